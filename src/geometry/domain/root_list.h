// RootList: the real roots of a polynomial of degree three or less that lie on a
// parameter interval, as the curve questions of the edges ask for them (where a cubic
// edge turns in x or y, where a segment meets an ellipse). A root t is kept only when
// -lomargin < t < 1 + himargin, bounds excluded; each add_ appends the roots it keeps in
// the order found. The roots live in the record itself, so the point-location loops
// that ask for them never allocate.
#pragma once

class RootList {
public:
    // Two cubic solves without a clear in between; one more root is an internal error.
    static constexpr int kCapacity = 6;

    // a t + b = 0 (nothing when a = 0).
    void add_linear(double a, double b);
    // a t^2 + b t + c = 0; linear when a is 0 or below 1e-6 |b|. A double root is
    // appended twice.
    void add_quadratic(double a, double b, double c);
    // a t^3 + b t^2 + c t + d = 0; quadratic when a is 0 or below 1e-6 of |b| or |c|.
    void add_cubic(double a, double b, double c, double d);

    int count() const { return count_; }
    // Root i, 1-based.
    double operator[](int i) const;
    void clear() { count_ = 0; }

    double lomargin = 0;
    double himargin = 0;

private:
    void add(double t);

    double roots_[kCapacity] = {};
    int count_ = 0;
};
