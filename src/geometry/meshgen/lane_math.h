// Lane arithmetic of the 3D clean-up: four doubles worked on at once, each lane rounding
// exactly as the same expression on one double, so that work spread over lanes gives
// the same numbers bit for bit. Users compile without contraction (no fused
// multiply-add where the scalar code has none).
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

// Two copies of a hot function, one for processors with fused multiply-add. clang does
// not take the attribute on a member defined outside its class, so a clang build (the
// fuzz tree) keeps the one plain copy, which rounds the same.
#if defined(__clang__)
#define FMA_CLONES
#else
#define FMA_CLONES [[gnu::target_clones("fma", "default")]]
#endif

namespace lane_math {

using Lanes = double __attribute__((vector_size(32)));
using LaneMask = long long __attribute__((vector_size(32)));

// out = four doubles of a from position i on.
[[gnu::always_inline]] inline void load(Lanes& out, const std::vector<double>& a, size_t i) {
    std::memcpy(&out, &a[i], sizeof out);
}

// out = a*b - c*d lane by lane, as point_math::product_difference rounds it.
[[gnu::always_inline]] inline void product_difference(const Lanes& a, const Lanes& b, const Lanes& c,
                                                      const Lanes& d, Lanes& out) {
    const Lanes cd = c * d;
    Lanes error, difference;
    for (int l = 0; l < 4; ++l) {
        error[l] = std::fma(-c[l], d[l], cd[l]);
        difference[l] = std::fma(a[l], b[l], -cd[l]);
    }
    out = difference + error;
}

// (x, y, z) = u x v lane by lane, as point_math::cross.
[[gnu::always_inline]] inline void cross(const Lanes& ux, const Lanes& uy, const Lanes& uz, const Lanes& vx,
                                         const Lanes& vy, const Lanes& vz, Lanes& x, Lanes& y, Lanes& z) {
    product_difference(uy, vz, uz, vy, x);
    product_difference(uz, vx, ux, vz, y);
    product_difference(ux, vy, uy, vx, z);
}

// out = the square root of each lane.
[[gnu::always_inline]] inline void sqrt(const Lanes& a, Lanes& out) {
    for (int l = 0; l < 4; ++l) out[l] = std::sqrt(a[l]);
}

}  // namespace lane_math
