// Scalar evaluation: one double from an analysed tree at the evaluator's current point.
// The trees arrive analysed: derivatives expanded, vector operators split into
// components, conditionals and smoothing functions in their internal forms. The
// evaluator only interprets; the one write to a tree is the check flag of a conditional.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "baselib/containers/complex_number.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/numerics/special_functions.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/numeric_helpers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/edges.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/evaluator_work.h"
#include "solve/formulation/plain_formula.h"

using evaluator_work::RootScope;
using evaluator_work::SumScope;

namespace {

// Limits of the functions. The single-precision constants are those the results are
// compared with elsewhere, so they are held as floats.
constexpr double kExpLimit = 690.7755279;           // |x| beyond this: Exp is 0 or refused
constexpr double kLogFloor = 1e-300;                // logs of [0, 1e-300] are those of 1e-300
constexpr double kAsinSlack = 1.00001;              // Asin and Acos accept |x| up to this
constexpr double kHyperbolicZero = static_cast<double>(1e-37f);   // Coth and Csch are 0 within it
constexpr double kTinyRatio = 1e-300;               // |L| * this >= |R|: the divisor is too small
constexpr double kHugeQuotient = static_cast<double>(1e37f);      // ... and L/R becomes +-this * |L|
constexpr double kPulseEdge = 0.01;                 // edge width of Upulse per unit of its span
constexpr double kPulseSteepness = 4;
constexpr double kTwoOverRootPi = 1.1283791670955126;
constexpr double kDiscontinuity = 0.001;            // relative gap of two IF branches that warns
constexpr int kArgumentsPerCall = 16;               // a fargop index: function * 16 + argument
constexpr double kEvalTolerance = 0.001;            // how far outside a cell EVAL still finds it

// The smooth step Fuzz of the fuzz range F: A atan(K x) inside the range, A K = 1, and
// A atan(K F) = 0.5 to five places.
struct FuzzShape {
    double range, a, k;
};
FuzzShape fuzz_shape(double range) {
    double b = special::kPi * range / 4;
    double c = std::sqrt(b * b - range / 2);
    return {range, b - c, 1 / (b - c)};
}
const FuzzShape kFuzz = fuzz_shape(10);
// The clamped step (index 0) has its slope spread over a band eight times narrower.
constexpr double kClampedSlopeScale = 8;

// Restores the call stack and the argument frames when a call ends, an error included.
class CallScope {
public:
    CallScope(NVector& stack, DVector2& frames) : stack_(stack), frames_(frames), depth_(stack.length()) {}
    ~CallScope() {
        stack_.resize(depth_);
        frames_.Resize(depth_, 0);
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    NVector& stack_;
    DVector2& frames_;
    int depth_;
};

double ln_with_floor(double x) { return std::log(x > kLogFloor ? x : kLogFloor); }

double bessel(int op, int order, double x) {
    switch (op) {
        case ops::besjop: return order == 0 ? bessel_j0(x) : order == 1 ? bessel_j1(x) : bessel_jn(order, x);
        case ops::besyop: return order == 0 ? bessel_y0(x) : order == 1 ? bessel_y1(x) : bessel_yn(order, x);
        case ops::besiop: return order == 0 ? bessel_i0(x) : order == 1 ? bessel_i1(x) : bessel_in(order, x);
        default: return order == 0 ? bessel_k0(x) : order == 1 ? bessel_k1(x) : bessel_kn(order, x);
    }
}

bool relation(int op, double l, double r) {
    switch (op) {
        case ops::ltnop: return l < r;
        case ops::leqop: return l <= r;
        case ops::equop: return l == r;
        case ops::neqop: return !(l == r);
        case ops::geqop: return l >= r;
        default: return l > r;
    }
}

// The IF branches differ by more than the tolerance.
bool discontinuous(double a, double b) { return std::fabs(a - b) > kDiscontinuity * (std::fabs(a) + std::fabs(b)); }

}  // namespace

// ---- dispatch ----

double Evaluator::eval(const Tree* node) {
    if (!node) return 0;
    const Tree* caller = current_node;
    current_node = node;
    double value = eval_node(node);
    current_node = caller;
    return value;
}

double Evaluator::eval_node(const Tree* node) {
    if (node->valclass != vclass::Scalar) {
        // The out-of-plane component of a 2D vector, such as the z part of a curl.
        if (node->op == ops::vector && element.dim == 2 && has_cell()) return eval(node->extra);
        raise_error(node, "A Scalar Value is required.");
    }
    switch (node->group) {
        case leafops: return eval_leafop(node);
        case unops: return eval_unop(node, eval(node->left));
        case binops: {
            double left = eval(node->left);
            double right = eval(node->right);
            return eval_binop(node, left, right);
        }
        case integrops: return eval_integral(node);
        case complexops: return eval_complex_part(node);
        case vectorops: return vscalar(node);
        case weirdops: return eval_special(node);
        default: illegal_operator(node);
    }
}

// ---- one operand ----

double Evaluator::eval_unop(const Tree* node, double x) {
    switch (node->op) {
        case ops::negateop: return -x;
        case ops::intpower: return int_power(x, node->index);
        case ops::square: return x * x;
        case ops::sqrt:
            if (x >= 0) return std::sqrt(x);
            status |= kNegativeRoot;
            return -std::sqrt(-x);
        case ops::round: return std::round(x);   // half away from zero
        case ops::abs: return std::fabs(x);
        case ops::asinop:
            if (std::fabs(x) > kAsinSlack)
                raise_error(node, format_text("ASIN Argument Out of Range (%g)", x).c_str());
            return std::asin(std::fmax(-1.0, std::fmin(1.0, x)));
        case ops::acosop:
            if (std::fabs(x) > kAsinSlack)
                raise_error(node, format_text("ACOS Argument Out of Range (%g)", x).c_str());
            return std::acos(std::fmax(-1.0, std::fmin(1.0, x)));
        case ops::atanop: return std::atan(x);
        case ops::sinop: return std::sin(x);
        case ops::cosop: return std::cos(x);
        case ops::tanop: return std::tan(x);
        case ops::cotop: return std::tan(special::kPi / 2 - x);
        case ops::sinhop: return std::sinh(x);
        case ops::coshop: return std::cosh(x);
        case ops::tanhop: return std::tanh(x);
        case ops::sechop: return 1 / std::cosh(x);
        case ops::cothhop: return std::fabs(x) > kHyperbolicZero ? std::cosh(x) / std::sinh(x) : 0;
        case ops::cschop: return std::fabs(x) > kHyperbolicZero ? 1 / std::sinh(x) : 0;
        case ops::besjop: case ops::besyop: case ops::besiop: case ops::beskop:
            return bessel(node->op, node->index, x);
        case ops::erfcop: return erfc_approx(x);
        case ops::erfop: return 1 - erfc_approx(x);
        case ops::expop:
            if (x < -kExpLimit) return 0;
            if (x > kExpLimit)
                raise_error(node,
                            format_text("Argument of EXP is too large(%g)\nMaximum allowed is %g", x, kExpLimit).c_str());
            return std::exp(x);
        case ops::log10op:
            if (x < 0) raise_error(node, format_text("Log10 of negative number (%g)", x).c_str());
            return std::log10(x > kLogFloor ? x : kLogFloor);
        case ops::logop:
            if (x < 0) raise_error(node, format_text("Log of negative number (%g)", x).c_str());
            return ln_with_floor(x);
        case ops::recipop:
            if (x == 0) raise_error(node, "Reciprocal of Zero");
            return 1 / x;
        case ops::signop: return x < 0 ? -1 : 1;
        case ops::ustepf: return x < 0 ? 0 : 1;
        case ops::passive: return x;
        case ops::gamma:
            if (!(x > 0)) raise_error(node, "Illegal Function Argument");
            return gamma_fn(x);
        case ops::eifun:
            if (!(x > 0)) raise_error(node, "Illegal Function Argument");
            return Ei(x);
        case ops::expint:
            if (!(x > 0)) raise_error(node, "Illegal Function Argument");
            return Expint(node->index, x);
        case ops::randomf: return x * random_table().ranf();
        case ops::varrayix: return array_variable(node, x);
        case ops::garrayix: return array_global(node, x);
        case ops::arrayix: return array_element(node, x);
        default: illegal_operator(node);
    }
}

// ---- two operands ----

double Evaluator::eval_binop(const Tree* node, double l, double r) {
    switch (node->op) {
        case ops::addop: return l + r;
        case ops::subop: return l - r;
        case ops::mulop: return l * r;
        case ops::divop: return divide(node, l, r);
        case ops::modop: return std::fmod(l, r);
        case ops::powerop: return check_powerop(l, r);
        case ops::atan2op: return std::atan2(l, r);
        case ops::atan2piop: return angle_of(l, r);
        case ops::minop: return l < r ? l : r;
        case ops::maxop: return l > r ? l : r;
        case ops::urampf: return l < 0 ? 0 : r < 0 ? l / (l - r) : 1;
        case ops::upulsef: return eval_pulse(node, l, r);
        case ops::ltnop: case ops::leqop: case ops::equop: case ops::neqop: case ops::geqop: case ops::gtrop:
            return relation(node->op, l, r) ? 1 : 0;
        case ops::logor: return l > 0 || r > 0 ? 1 : 0;
        case ops::logand: return l > 0 && r > 0 ? 1 : 0;
        case ops::gammai:
            if (!(l > 0)) raise_error(node, "Illegal Function Argument");
            return upper_gamma(l, r > 0 ? r : 0);
        case ops::matrixix: return matrix_element(node, l, r);
        default: illegal_operator(node);
    }
}

// 0/x is 0, 0/0 included. A divisor too small for its numerator gives 1e37 |L| with the
// quotient's sign (the sign of L where R is 0), or "Divide by Zero" under DIVTRAP.
double Evaluator::divide(const Tree* node, double l, double r) {
    if (l == 0) return 0;
    if (std::fabs(l) * kTinyRatio >= std::fabs(r)) {
        status |= kTinyDivisor;
        if (!run || run->divtrap) raise_error(node, "Divide by Zero");
        double value = kHugeQuotient * l;
        return r < 0 ? -value : value;
    }
    return l / r;
}

double Evaluator::check_powerop(double base, double power) {
    if (base > 0) return std::pow(base, power);
    bool integer = power == std::trunc(power);
    if (power < 0) {
        if (base == 0) raise_error(current_node, "Negative Power of Zero");
        return integer ? std::pow(base, power) : fractional_power_value(base, power);
    }
    if (integer) return std::pow(base, power);
    return base == 0 ? 0 : fractional_power_value(base, power);
}

// A fractional power of a negative number is 0, five times for one taking of the
// evaluator; the sixth is refused.
double Evaluator::fractional_power_value(double base, double power) {
    if (FILE* file = find_thread_context(thread_index)->error_file)
        std::fprintf(file, "Fractional Power(%g) of Negative Number(%g)\n", power, base);
    if (++fractional_powers > kTolerablePowers) fractional_power(current_node, power, base);
    return 0;
}

// The arguments arrive shifted: L = t - t1 and R = t - t2 for a pulse from t1 to t2.
// The edges are erfc steps of width a = 0.01 (t2 - t1); the derivative form (s1 set)
// carries the arguments' derivatives in its third leaf and is the exact derivative of
// the value form.
double evaluator_work::pulse_value(double l, double r) {
    double a = kPulseEdge * (l - r);
    if (l < -a || r > a) return 0;
    if (l < a) return 0.5 * std::erfc(-kPulseSteepness * l / a);
    if (r > -a) return 0.5 * std::erfc(kPulseSteepness * r / a);
    return 1;
}

double Evaluator::eval_pulse(const Tree* node, double l, double r) {
    if (node->dc1 == 0) return evaluator_work::pulse_value(l, r);
    double a = kPulseEdge * (l - r);
    if (l < -a || r > a) return 0;
    bool rising = l < a;
    bool falling = !rising && r > -a;
    const Tree* slopes = node->extra;
    if (!rising && !falling) return 0;
    double edge = rising ? l : r;
    double slope = (2 / a) * kTwoOverRootPi * std::exp(-std::pow(kPulseSteepness * edge / a, 2));
    if (rising) return eval(slopes ? slopes->left : nullptr) * slope;
    return -eval(slopes ? slopes->right : nullptr) * slope;
}

// ---- integrals, complex values ----

// The value at the current point of an integration loop times the point's weight, or
// for a boundary integral times the factor its s1 selects (the weight, a component of
// the weighted normal, or nothing). Outside the loops there is no weight.
double Evaluator::eval_integral(const Tree* node) {
    // A Galerkin selector leaves the integrand to the weak-form terms.
    if (node->op == ops::integral && node->dc1 != 0) return 0;
    const PointWeights* at = current_point;
    if (node->op == ops::integral) return at ? at->weight * eval(node->left) : 0;
    double value = eval(node->left);
    switch (node->dc1) {
        case 0: return at ? at->weight * value : 0;
        case 1: return at ? at->normal.x * value : 0;
        case 2: return at ? at->normal.y * value : 0;
        case 3: return at ? at->normal.z * value : 0;
        default: return value;
    }
}

double Evaluator::eval_complex_part(const Tree* node) {
    switch (node->op) {
        case ops::cargop2: return std::atan2(eval(node->right), eval(node->left));
        case ops::cabs2: {
            double l = eval(node->left);
            double r = eval(node->right);
            return std::sqrt(l * l + r * r);
        }
        case ops::realpart: case ops::imagpart: case ops::cargop: case ops::cabsop: {
            DComplex z;
            eval_complex(z, node->left);
            if (node->op == ops::realpart) return z.re;
            if (node->op == ops::imagpart) return z.im;
            return node->op == ops::cargop ? std::atan2(z.im, z.re) : modulus(z);
        }
        default: illegal_operator(node);
    }
}

// ---- conditionals, smoothing, calls, sums, points ----

double Evaluator::eval_special(const Tree* node) {
    switch (node->op) {
        case ops::ifthen: return eval_ifthen(node);
        case ops::swageif: case ops::rampif: return eval_blend(node);
        case ops::fuzzop: return eval_fuzz(node);
        case ops::fuzzdif: return eval_fuzz_slope(node);
        case ops::floorop: return eval_floor(node);
        case ops::ceilop: return eval_ceiling(node);
        case ops::function: return eval_call(node);
        case ops::sumop: return eval_sum(node);
        case ops::evalop: return evalat(node);
        case ops::subdef: return eval_subdef(node);
        case ops::subref:
            return node->index >= 1 && node->index <= subexpressions.length() ? subexpressions[node->index] : 0;
        case ops::nodexyz: return eval_nodexyz(node);
        case ops::cubicf: {
            // The wall over a cubic edge: the distance from the edge's plan curve,
            // positive on the side its normal points to, as the wall of a line is. (The
            // record's signed distance counts the other side positive.)
            const Cubic* cubic = static_cast<const Cubic*>(node->cubicp);
            if (!cubic) illegal_operator(node);
            return -cubic->signed_distance(DPoint2{locator->point.x, locator->point.y});
        }
        case ops::cylspec: return zcylinder(node);
        case ops::bxposop: case ops::byposop: case ops::bzposop: return boundary_position_leaf(node);
        default: illegal_operator(node);
    }
}

// The check flag (the index) is set in Jacobian formulas: both branches are evaluated
// and a discontinuity between them is reported once per node and once per run. The
// flag and the run's mark are shared by every worker, so both change atomically.
double Evaluator::eval_ifthen(const Tree* node) {
    std::atomic_ref<int32_t> check(const_cast<Tree*>(node)->index);
    bool reported = run && run->discontinuity_reported.load(std::memory_order_relaxed);
    if (check.load(std::memory_order_relaxed) == 0 || reported)
        return eval(node->extra) != 0 ? eval(node->left) : eval(node->right);
    double then_value = eval(node->left);
    double else_value = eval(node->right);
    if (discontinuous(then_value, else_value)) {
        int32_t set = check.load(std::memory_order_relaxed);
        bool first_here = set != 0 && check.compare_exchange_strong(set, 0);
        bool first_in_run = !run || !run->discontinuity_reported.exchange(true);
        if (first_here && first_in_run) discontinuity_warning(node, then_value, else_value);
    }
    return eval(node->extra) != 0 ? then_value : else_value;
}

// Swage and Ramp arrive as a blend of the first and second leaf by the third.
double Evaluator::eval_blend(const Tree* node) {
    double f = eval(node->extra);
    if (f <= -0.5) return eval(node->left);
    if (f >= 0.5) return eval(node->right);
    return eval(node->right) * (0.5 + f) + eval(node->left) * (0.5 - f);
}

double evaluator_work::fuzz_step(double x, int index) {
    if (index == 0) return std::fmax(-0.5, std::fmin(0.5, x));
    if (std::fabs(x) < kFuzz.range) return kFuzz.a * std::atan(kFuzz.k * x);
    return x < 0 ? -0.5 : 0.5;
}

double Evaluator::eval_fuzz(const Tree* node) { return evaluator_work::fuzz_step(eval(node->left), node->index); }

// The slope of Fuzz times the derivative of its argument. With index 0 it is a smoothed
// slope of the clamp, spread over an eighth of the range.
double Evaluator::eval_fuzz_slope(const Tree* node) {
    double x = eval(node->left);
    return evaluator_work::fuzz_slope(x, eval(node->right), node->index);
}

double evaluator_work::fuzz_slope(double x, double d, int index) {
    if (index != 0) {
        if (std::fabs(x) > kFuzz.range) return 0;
        double kx = kFuzz.k * x;
        return d / (kx * kx + 1);
    }
    if (std::fabs(x) > kFuzz.range / kClampedSlopeScale) return 0;
    double kx = kClampedSlopeScale * kFuzz.k * x;
    return kClampedSlopeScale * d / (kx * kx + 1);
}

// The larger of g and a, rounded over the band |g - a| < s. Outside the band it is g
// above a and a below (at d = -s exactly too, where the rounding meets a). The
// derivative form (index set) has leaves (d, s, dd).
double Evaluator::eval_floor(const Tree* node) {
    if (node->index != 0) {
        double d = eval(node->left);
        double s = eval(node->right);
        double factor = evaluator_work::floor_factor(d, s);
        return factor == 0 ? 0 : factor * eval(node->extra);
    }
    double g = eval(node->left);
    double a = eval(node->right);
    return evaluator_work::floor_value(g, a, eval(node->extra));
}

double evaluator_work::floor_factor(double d, double s) {
    if (d < -s) return 0;
    return d < s ? (d / s + 1) * 0.5 : 1;
}

double evaluator_work::floor_value(double g, double a, double s) {
    double d = g - a;
    if (s > std::fabs(d)) return a + ((d - s) / (2 * s) + 1) * (s + d) / 2;
    return d > 0 ? g : a;
}

// The smaller of f and a, rounded over the band |f - a| < s; a above the band (at
// d = s exactly too), f below.
double Evaluator::eval_ceiling(const Tree* node) {
    if (node->index != 0) {
        double d = eval(node->left);
        double s = eval(node->right);
        double factor = evaluator_work::ceiling_factor(d, s);
        return factor == 0 ? 0 : factor * eval(node->extra);
    }
    double f = eval(node->left);
    double a = eval(node->right);
    return evaluator_work::ceiling_value(f, a, eval(node->extra));
}

double evaluator_work::ceiling_factor(double d, double s) {
    if (d < -s) return 1;
    return d < s ? (1 - d / s) * 0.5 : 0;
}

double evaluator_work::ceiling_value(double f, double a, double s) {
    double d = f - a;
    if (s > std::fabs(d)) return a + (d - s) / 2 * (1 - (s + d) / (2 * s));
    return d > 0 ? a : f;
}

// A call of descriptor function `index`: its arguments (a chain of argchain links) go
// into a frame of their own, then its definition for the region is evaluated. The
// call's number joins the call stack only once its arguments are in, so an argument
// that reads the same function's argument reads the caller's frame.
double Evaluator::eval_call(const Tree* node) {
    int depth = call_stack.length() + 1;
    if (depth > kMaxCallDepth) raise_error(node, "Recursive Evaluation");
    CallScope scope(call_stack, argument_frames);
    call_stack.push(0);
    if (argument_frames.length() < depth) argument_frames.Resize(depth, 0);
    argument_frames[depth].resize(0);
    for (const Tree* link = node->left; link; link = link->right) {
        double value = eval(link->left);
        DVector& frame = argument_frames[depth];   // a nested call may have moved the frames
        frame.push(value);
    }
    call_stack[depth] = static_cast<uint16_t>(node->index);
    const ParameterList* list = parameters();
    if (!list) raise_error(node, "UNDEFINED PARAM");
    return eval(list->get(node->index, element.region));
}

double Evaluator::eval_argument(const Tree* leaf) {
    int function = leaf->index / kArgumentsPerCall;
    int argument = leaf->index % kArgumentsPerCall;
    bool any_call = false;
    for (int k = call_stack.length(); k >= 1; --k) {
        if (call_stack[k] == 0) continue;
        any_call = true;
        if (call_stack[k] != function) continue;
        const DVector& frame = argument_frames[k];
        if (argument >= 1 && argument <= frame.length()) return frame[argument];
        break;
    }
    if (!any_call) {
        missing_argument = true;
        return 0;
    }
    if (FILE* file = find_thread_context(thread_index)->error_file)
        std::fprintf(file, "Illegal Argument Reference FID=%d NARG=%d\n", function, argument);
    exec_error("Illegal Argument Reference");
}

double Evaluator::eval_sum(const Tree* node) {
    int slot = node->index;
    if (slot < 1) illegal_operator(node);
    double from = std::trunc(eval(node->left));
    double to = std::trunc(eval(node->right));
    if (sum_values.length() < slot) {
        sum_values.resize(slot, 0);
        sum_active.resize(slot, 0);
    }
    SumScope scope(sum_active, slot);
    double total = 0;
    for (double i = from; i <= to; ++i) {
        sum_values[slot] = i;
        total += eval(node->extra);
    }
    return total;
}

double Evaluator::eval_subdef(const Tree* node) {
    double value = eval(node->left);
    int slot = node->index;
    if (slot < 1) return value;
    if (subexpressions.length() < slot)
        subexpressions.resize(slot, (slot / kSubexpressionStep + 1) * kSubexpressionStep);
    subexpressions[slot] = value;
    return value;
}

// A coordinate of a named point: its point expression's leaf of that coordinate.
double Evaluator::eval_nodexyz(const Tree* node) {
    const Tree* point = node->left;
    if (!point || node->index < 1 || node->index > 3) return 0;
    return eval(point->leaf(node->index));
}

// The value of the first leaf at the point of the second, in a second evaluator of the
// thread bound to the run's mesh with this one's solution and time. The cell holding
// the point (searched within 0.001) gives the region; a point outside the mesh has no
// cell there.
double Evaluator::evalat(const Tree* node) {
    EvaluatorScope taken(thread_index);
    Evaluator& there = taken.get();
    RootScope root(there.error_root, error_root);
    CompMesh* mesh = run ? run->comp_mesh.get() : nullptr;
    if (mesh && mesh->ubasis) there.attach_mesh(*mesh);
    there.set_solution(solution, time);
    there.unload_cell();
    there.element.region = 0;
    DPoint3 point;
    eval_point(point, node->right, 3);
    there.locator->point = point;
    if (mesh && mesh->ncells > 0 && there.element.attached) {
        // The search loads the cells it tries into the element.
        int cell = mesh->finder().find_cell(there.element.locator, point, true, 0, 0, kEvalTolerance);
        if (cell > 0) {
            mesh->load_element(there.element, cell);
            there.locator->localize(point);
        } else {
            there.unload_cell();
        }
    }
    return there.eval(node->left);
}

const BString* Evaluator::stringeval(const Tree* node) {
    if (node && node->op == ops::treestring) return node->refname;
    if (node && node->op == ops::ifthen) return stringeval(eval(node->extra) != 0 ? node->left : node->right);
    illegal_operator(node);
}

// ---- the top-level entries ----

// A compiled tree is plain arithmetic: it reads only the point and can neither fail nor
// fault, so it needs no error root, trace or recovery point.
bool Evaluator::plain_value(const Tree* node, double& value) const {
    const PlainFormula* formula = plain_formulas ? plain_formulas->scalar(node) : nullptr;
    return formula && formula->value(locator->point, value);
}

double Evaluator::eval_root(const Tree* node) {
    double value = 0;
    if (plain_value(node, value)) return value;
    TRACE_OWNED("Evaluator::eval_root", thread_index);
    RootScope root(error_root, node);
    int signal = platform::run_with_recovery([&] { value = eval(node); }, thread_index);
    if (signal) throw platform::signal_error("Evaluator::eval_root");
    return value;
}

double Evaluator::eval_root_p2(const Tree* node, const DPoint2& point) {
    locator->point = DPoint3{point.x, point.y, 0};
    return eval_root(node);
}

namespace {

// eval_root at each of count points, the values in that order. A compiled tree takes
// them in one pass, which leaves the last point current as the walk would, where
// batched allows it; a point it refuses sends every point through its own entry, which
// asks the tree where the compiled form refuses. Otherwise one entry serves all the
// points. place(p) makes p the current point as the caller's single entry does.
template <class Point, class Place>
void eval_root_each(Evaluator& evaluator, const Tree* node, const Point* points, double* values, int count,
                    bool batched, const Place& place) {
    const PlainFormulaTable* compiled = evaluator.plain_formulas;
    if (const PlainFormula* formula = compiled ? compiled->scalar(node) : nullptr) {
        if (batched && formula->values(points, values, count)) {
            if (count > 0) place(points[count - 1]);
            return;
        }
        for (int i = 0; i < count; ++i) {
            place(points[i]);
            values[i] = evaluator.eval_root(node);
        }
        return;
    }
    TRACE_OWNED("Evaluator::eval_root", evaluator.thread_index);
    RootScope root(evaluator.error_root, node);
    int signal = platform::run_with_recovery(
        [&] {
            for (int i = 0; i < count; ++i) {
                place(points[i]);
                values[i] = evaluator.eval(node);
            }
        },
        evaluator.thread_index);
    if (signal) throw platform::signal_error("Evaluator::eval_root");
}

}  // namespace

// A point of the plan is at height 0 and never located in the cell.
void Evaluator::eval_root_p2_each(const Tree* node, const DPoint2* points, double* values, int count) {
    auto place = [this](const DPoint2& p) { locator->point = DPoint3{p.x, p.y, 0}; };
    eval_root_each(*this, node, points, values, count, true, place);
}

// With a cell every point is located in it, which the compiled pass would skip.
void Evaluator::eval_root_p3_each(const Tree* node, const DPoint3* points, double* values, int count) {
    auto place = [this](const DPoint3& p) {
        if (has_cell())
            locator->localize(p);
        else
            locator->point = p;
    };
    eval_root_each(*this, node, points, values, count, !has_cell(), place);
}

double Evaluator::eval_root_p3(const Tree* node, const DPoint3& point) {
    if (has_cell())
        locator->localize(point);
    else
        locator->point = point;
    return eval_root(node);
}
