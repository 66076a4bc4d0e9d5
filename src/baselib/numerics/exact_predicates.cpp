#include "baselib/numerics/exact_predicates.h"

#include <array>
#include <cmath>

namespace {

// Unit roundoff of double rounding to nearest, 2^-53.
constexpr double kEpsilon = 0x1p-53;
// Error bound of the two-term determinants below relative to the sum of the magnitudes
// of their terms (Shewchuk's bound A for the orientation test).
constexpr double kDeterminantBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;

// a + b = sum + error exactly.
void two_sum(double a, double b, double& sum, double& error) {
    sum = a + b;
    double b_virtual = sum - a;
    double a_virtual = sum - b_virtual;
    error = (a - a_virtual) + (b - b_virtual);
}

// a - b = difference + error exactly.
void two_diff(double a, double b, double& difference, double& error) {
    difference = a - b;
    double b_virtual = a - difference;
    double a_virtual = difference + b_virtual;
    error = (a - a_virtual) + (b_virtual - b);
}

// a * b = product + error exactly (barring underflow).
void two_product(double a, double b, double& product, double& error) {
    product = a * b;
    error = std::fma(a, b, -product);
}

// A sum of doubles kept exactly: nonoverlapping components in increasing magnitude with
// zeros removed (Shewchuk's expansions). Every add grows it by one component at most: a
// side value has 16 terms, the difference of two side values 32.
class Expansion {
public:
    void add(double b) {
        double q = b;
        int kept = 0;
        for (int i = 0; i < count_; ++i) {
            double sum, error;
            two_sum(q, parts_[i], sum, error);
            if (error != 0) parts_[kept++] = error;
            q = sum;
        }
        if (q != 0 || kept == 0) parts_[kept++] = q;
        count_ = kept;
    }
    // Adds (ah + al) * (bh + bl) * sign exactly.
    void add_product(double ah, double al, double bh, double bl, double sign) {
        add_two_product(ah * sign, bh);
        add_two_product(ah * sign, bl);
        add_two_product(al * sign, bh);
        add_two_product(al * sign, bl);
    }
    void subtract(const Expansion& other) {
        for (int i = 0; i < other.count_; ++i) add(-other.parts_[i]);
    }
    // The largest component carries the sign of the whole sum.
    int sign() const {
        double top = count_ > 0 ? parts_[count_ - 1] : 0;
        return top > 0 ? 1 : top < 0 ? -1 : 0;
    }
    // The sum rounded, smallest components first.
    double value() const {
        double sum = 0;
        for (int i = 0; i < count_; ++i) sum += parts_[i];
        return sum;
    }

private:
    void add_two_product(double a, double b) {
        double product, error;
        two_product(a, b, product, error);
        add(error);
        add(product);
    }

    std::array<double, 32> parts_{};
    int count_ = 0;
};

// A determinant left - right evaluated in floating point; certain when its sign cannot
// be changed by the rounding error of the two products and their difference.
struct FastDeterminant {
    double value;
    bool certain;
};

FastDeterminant fast_determinant(double left, double right) {
    double value = left - right;
    double magnitude;
    if (left > 0) {
        if (right <= 0) return {value, true};
        magnitude = left + right;
    } else if (left < 0) {
        if (right >= 0) return {value, true};
        magnitude = -left - right;
    } else {
        return {value, true};
    }
    double bound = kDeterminantBound * magnitude;
    return {value, value >= bound || -value >= bound};
}

// (b - a) x (c - a) exactly.
Expansion exact_orient(const DPoint2& a, const DPoint2& b, const DPoint2& c) {
    double bxh, bxl, byh, byl, cxh, cxl, cyh, cyl;
    two_diff(b.x, a.x, bxh, bxl);
    two_diff(b.y, a.y, byh, byl);
    two_diff(c.x, a.x, cxh, cxl);
    two_diff(c.y, a.y, cyh, cyl);
    Expansion e;
    e.add_product(bxh, bxl, cyh, cyl, 1);
    e.add_product(byh, byl, cxh, cxl, -1);
    return e;
}

// d x (p - c) exactly.
Expansion exact_side_along(const DPoint2& c, const DPoint2& d, const DPoint2& p) {
    double xh, xl, yh, yl;
    two_diff(p.x, c.x, xh, xl);
    two_diff(p.y, c.y, yh, yl);
    Expansion e;
    e.add_product(d.x, 0, yh, yl, 1);
    e.add_product(d.y, 0, xh, xl, -1);
    return e;
}

FastDeterminant fast_orient(const DPoint2& a, const DPoint2& b, const DPoint2& c) {
    return fast_determinant((b.x - a.x) * (c.y - a.y), (b.y - a.y) * (c.x - a.x));
}

FastDeterminant fast_side_along(const DPoint2& c, const DPoint2& d, const DPoint2& p) {
    return fast_determinant(d.x * (p.y - c.y), d.y * (p.x - c.x));
}

int sign_of(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The crossing fraction from the side values of a and b: the fast values when both
// signs are certain, else both exactly.
template <class Fast, class Exact>
CrossingFraction crossing(Fast fast, Exact exact) {
    FastDeterminant fa = fast(0);
    FastDeterminant fb = fast(1);
    if (fa.certain && fb.certain && fa.value != 0 && fb.value != 0)
        return {fa.value / (fa.value - fb.value), sign_of(fa.value), sign_of(fb.value)};
    Expansion ea = exact(0);
    Expansion eb = exact(1);
    double numerator = ea.value();
    double denominator = numerator;   // F(b) = 0 exactly: t is exactly 1
    if (eb.sign() != 0) {
        Expansion difference = ea;
        difference.subtract(eb);
        denominator = difference.value();
    }
    return {numerator / denominator, ea.sign(), eb.sign()};
}

}  // namespace

double orient2d(const DPoint2& a, const DPoint2& b, const DPoint2& c) {
    FastDeterminant fast = fast_orient(a, b, c);
    if (fast.certain) return fast.value;
    return exact_orient(a, b, c).value();
}

CrossingFraction crossing_of_line_through(const DPoint2& l0, const DPoint2& l1, const DPoint2& a,
                                          const DPoint2& b) {
    return crossing([&](int i) { return fast_orient(l0, l1, i == 0 ? a : b); },
                    [&](int i) { return exact_orient(l0, l1, i == 0 ? a : b); });
}

CrossingFraction crossing_of_line_along(const DPoint2& c, const DPoint2& d, const DPoint2& a, const DPoint2& b) {
    return crossing([&](int i) { return fast_side_along(c, d, i == 0 ? a : b); },
                    [&](int i) { return exact_side_along(c, d, i == 0 ? a : b); });
}
