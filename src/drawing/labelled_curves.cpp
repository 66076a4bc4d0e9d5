// Curves in axis space with labels placed along them, masked runs of curves, and the
// painting of a triangle in the colour bands of a level list.
#include "drawing/labelled_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"

namespace {

constexpr double kRandomRange = 2147483648.0;   // 2^31: the generator's numbers as 31-bit words
constexpr uint32_t kSegmentBits = 0x7FFF;
constexpr int kFractionShift = 15;
constexpr uint32_t kFractionBits = 7;
constexpr double kFractionStep = 0.125;         // eight places along a segment
constexpr double kFarAway = 100;                // squared text heights
constexpr double kRestOffset = 0.001;           // of the band step, below the level

// On a logarithmic axis v must be above zero: 0 gives minus infinity and a negative value NaN, and
// neither is caught here.
double axis_value(bool logarithmic, double v) { return logarithmic ? std::log(v) : v; }

void check_lengths(const DVector& x, const DVector& y) {
    if (x.length() != y.length()) rt_trap(format_text("LENGTH ERROR (%d,%d)", x.length(), y.length()).c_str());
}

// t is the weight of prev: from prev.z = 10 to cur.z = 30 with level 25, t = 5 / 20 = 0.25, so the
// point lies three quarters of the way to cur. The two z values must differ, which paint_triangle
// ensures by calling only for ends on different sides of the level.
DPoint3 crossing(const DPoint3& prev, const DPoint3& cur, double level) {
    double t = (cur.z - level) / (cur.z - prev.z);
    return DPoint3{prev.x * t + cur.x * (1 - t), prev.y * t + cur.y * (1 - t), level};
}

}  // namespace

// ---- points in axis space ----

void Drawing::axis_points(DPoint2Vector& result, const DVector& x, const DVector& y) {
    check_lengths(x, y);
    int n = x.length();
    result.resize(n);
    for (int i = 1; i <= n; ++i) result[i] = DPoint2{axis_value(log_x, x[i]), axis_value(log_y, y[i])};
}

void Drawing::axis_points_of(DPoint2Vector& result, const DPoint2Vector& points) {
    int n = points.length();
    result.resize(n);
    for (int i = 1; i <= n; ++i) result[i] = DPoint2{axis_value(log_x, points[i].x), axis_value(log_y, points[i].y)};
}

// ---- curves ----

void Drawing::curve_xy(const DVector& x, const DVector& y, DPoint2Vector& placed, const char* text) {
    DPoint2Vector points;
    axis_points(points, x, y);
    if (text)
        labeled_poly(points, placed, text);
    else
        poly(points);
}

void Drawing::curve_points(const DPoint2Vector& points, DPoint2Vector& placed, const char* text) {
    const DPoint2Vector* drawn = &points;
    DPoint2Vector converted;
    // On two linear axes the caller's vector is drawn as it is, without a copy.
    if (log_x || log_y) {
        axis_points_of(converted, points);
        drawn = &converted;
    }
    if (text)
        labeled_poly(*drawn, placed, text);
    else
        poly(*drawn);
}

void Drawing::curve_labeled(const DVector& x, const DVector& y, DPoint2Vector& placed, const char* text,
                            const BVector& mask) {
    DPoint2Vector points;
    axis_points(points, x, y);
    DPoint2Vector run;
    int n = std::min(points.length(), mask.length());
    for (int i = 1; i <= n; ++i) {
        uint8_t m = mask[i];
        // A kLast point joins its run and then closes it, while a kSkip point is left out and
        // closes the run before it. Five points with only the third marked, as kSkip, give the
        // runs 1-2 and 4-5, each with its own label.
        if (m != curve_mask::kSkip) run.push(points[i]);
        if (m == curve_mask::kSkip || m == curve_mask::kLast) {
            labeled_poly(run, placed, text);
            run.resize(0);
        }
    }
    // Draws the tail after the last break; if the curve ended on a break the run is empty and
    // labeled_poly returns at once.
    labeled_poly(run, placed, text);
}

void Drawing::curve_masked(const DPoint2Vector& points, DPoint2Vector& placed, const char* text,
                           const BVector& mask) {
    DPoint2Vector run;
    int n = std::min(points.length(), mask.length());
    for (int i = 1; i <= n; ++i) {
        uint8_t m = mask[i];
        // Points are converted as they join the run, so skipped ones never reach the logarithm.
        if (m != curve_mask::kSkip) run.push(DPoint2{axis_value(log_x, points[i].x), axis_value(log_y, points[i].y)});
        if (m == curve_mask::kSkip || m == curve_mask::kLast) {
            labeled_poly(run, placed, text);
            run.resize(0);
        }
    }
    labeled_poly(run, placed, text);
}

void Drawing::labeled_poly(const DPoint2Vector& points, DPoint2Vector& placed, const char* text) {
    int n = points.length();
    if (n < 2) return;
    poly(points);
    if (!text) return;
    RanTable& random = label_random ? *label_random : process_random_table();
    DPoint2 candidate;
    for (int attempt = 1; attempt <= kLabelTries; ++attempt) {
        uint32_t r = static_cast<uint32_t>(random.ranf() * kRandomRange);
        // The low 15 bits choose the segment's end point s in 2..n, the next three a place along
        // it. With n = 5 and r = 32775 the low bits are 7, so s = 7 % 4 + 2 = 5, and the next bits
        // are 1, so c = 1.5 * 0.125 = 0.1875.
        int s = static_cast<int>((r & kSegmentBits) % static_cast<uint32_t>(n - 1)) + 2;
        double c = (((r >> kFractionShift) & kFractionBits) + 0.5) * kFractionStep;
        candidate = DPoint2{points[s - 1].x * c + points[s].x * (1 - c), points[s - 1].y * c + points[s].y * (1 - c)};
        double nearest = kFarAway;
        for (int i = 1; i <= placed.length(); ++i) {
            double dx = (placed[i].x - candidate.x) / char_size.x;
            double dy = (placed[i].y - candidate.y) / char_size.y;
            nearest = std::min(nearest, dx * dx + dy * dy);
        }
        // When every try lands too close to an earlier label, the loop runs out and the last
        // candidate is printed all the same.
        if (placed.empty() || nearest >= kLabelSpacing2) break;
    }
    txcenter(0.5, 0.5);
    print(candidate, text);
    placed.push(candidate);
}

// ---- contour bands ----

void Drawing::paint_triangle(const DPoint2& p1, const DPoint2& p2, const DPoint2& p3, const DVector& levels,
                             bool no_floor, double value1, double value2, double value3) {
    int n = levels.length();
    if (n == 0) return;
    double vmax = std::max({value1, value2, value3});
    // With levels in rising order, this finds the highest one not above the largest corner value,
    // since higher bands would be empty; it stops at 1 for a triangle below all levels.
    int k = n;
    while (k > 1 && levels[k] > vmax) --k;
    band_poly.resize(0, 3);
    band_poly.push3(DPoint3{p1.x, p1.y, value1}, DPoint3{p2.x, p2.y, value2}, DPoint3{p3.x, p3.y, value3});
    double level = levels[k];
    double step = k < n ? levels[k + 1] - levels[k] : levels[k];
    for (;;) {
        fill_poly.resize(0);
        rest_poly.resize(0);
        int m = band_poly.length();
        for (int j = 1; j <= m; ++j) {
            const DPoint3& prev = band_poly[j == 1 ? m : j - 1];
            const DPoint3& cur = band_poly[j];
            if ((prev.z > level) != (cur.z > level)) {
                DPoint3 x = crossing(prev, cur, level);
                fill_poly.push(DPoint2{x.x, x.y});
                // The cut point goes to both pieces, here with a value just under the level. With
                // levels 10, 20, 30 and a top corner of 25, the first cut is at 20 with step 10,
                // so it carries 19.99 and counts as above 10 in the next pass.
                rest_poly.push(DPoint3{x.x, x.y, level - kRestOffset * step});
            }
            if (cur.z > level)
                fill_poly.push(DPoint2{cur.x, cur.y});
            else
                rest_poly.push(cur);
        }
        if (!fill_poly.empty()) {
            fill_poly.push(fill_poly[1]);
            // The part above the highest level is never painted.
            if (k < n) {
                int c = PlotStyle::color_index(style, k, n - 1);
                color(c, c);
                polyfill(fill_poly);
            }
        }
        bool nothing_lower = rest_poly.empty();
        if (!nothing_lower) band_poly.assign(rest_poly);
        if (--k == 0) break;
        level = levels[k];
        step = levels[k + 1] - levels[k];
        // band_poly still holds the piece just handled, so going on would paint it again in a
        // lower band's colour.
        if (nothing_lower) return;
    }
    // What remains lies at or below the lowest level and shares the first band's colour unless
    // no_floor leaves it out.
    if (rest_poly.empty() || no_floor) return;
    fill_poly.resize(0);
    for (int i = 1; i <= rest_poly.length(); ++i) fill_poly.push(DPoint2{rest_poly[i].x, rest_poly[i].y});
    int c = PlotStyle::color_index(style, 1, n - 1);
    color(c, c);
    polyfill(fill_poly);
}
