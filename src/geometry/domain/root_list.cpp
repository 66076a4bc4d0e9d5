#include "geometry/domain/root_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "baselib/numerics/special_functions.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"

namespace {
// A leading coefficient this small against the next ones drops a degree.
constexpr double kNegligibleLead = 1e-6;

// The real cube root, with the sign of its argument.
double signed_cube_root(double a) {
    double magnitude = std::fabs(a);
    double root = cube_root(magnitude, std::sqrt(magnitude));
    return a < 0 ? -root : root;
}
}  // namespace

double RootList::operator[](int i) const {
    if (i < 1 || i > count_) index_error(i, count_, "RootList", "roots");
    return roots_[i - 1];
}

void RootList::add(double t) {
    if (!(-lomargin < t && t < 1 + himargin)) return;
    if (count_ == kCapacity) exec_error("RootList: more roots than the list holds");
    roots_[count_++] = t;
}

void RootList::add_linear(double a, double b) {
    if (a != 0) add(-b / a);
}

void RootList::add_quadratic(double a, double b, double c) {
    if (a == 0 || std::fabs(a) < kNegligibleLead * std::fabs(b)) {
        add_linear(b, c);
        return;
    }
    double disc = b * b - 4 * a * c;
    if (disc < 0) return;
    // The root of larger magnitude from the sum without cancellation, the other from
    // the product of the two; appended in the order (-b - sqrt)/2a, (-b + sqrt)/2a.
    double root = std::sqrt(disc);
    double q = b >= 0 ? -(b + root) / 2 : (root - b) / 2;
    double far = q / a;
    double near = q != 0 ? c / q : far;
    double first = b >= 0 ? far : near;
    double second = b >= 0 ? near : far;
    add(first);
    add(second);
}

void RootList::add_cubic(double a, double b, double c, double d) {
    if (a == 0 || std::fabs(a) < kNegligibleLead * std::fabs(b) || std::fabs(a) < kNegligibleLead * std::fabs(c)) {
        add_quadratic(b, c, d);
        return;
    }
    double f = b / (3 * a);
    double r = ((c / a) * (b / a) - 3 * d / a) / 6 - f * f * f;
    double q = c / (3 * a) - f * f;
    double discriminant = r * r + q * q * q;
    if (discriminant > 0) {
        double root = std::sqrt(discriminant);
        add(signed_cube_root(r + root) + signed_cube_root(r - root) - f);
    } else if (discriminant < 0) {
        double s = std::sqrt(std::fabs(q));
        double theta = std::acos(std::clamp(r / (s * s * s), -1.0, 1.0)) / 3;
        const double root3 = std::numbers::sqrt3;
        add(2 * s * std::cos(theta) - f);
        add(-(s * std::cos(theta) + f) - root3 * s * std::sin(theta));
        add(root3 * s * std::sin(theta) - (s * std::cos(theta) + f));
    } else {
        double u = signed_cube_root(r);
        add(2 * u - f);
        add(-u - f);
    }
}
