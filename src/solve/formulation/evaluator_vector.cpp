// Vector and complex values: the evaluation forms beside the scalar one. A vector value
// is three doubles (the components a dimension does not use are 0) returned with its
// kind, 1 for a vector and 8 for a coordinate point (0: a scalar, in x); a complex value
// is (real, imaginary) with kind 2. The vector operators in scalar context (components,
// lengths, dot and cross products, NORMAL and TANGENTIAL at a boundary point) and the
// analytic cylinder surface are here too.
#include <cmath>

#include "baselib/containers/complex_number.h"
#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/edges.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/evaluator_work.h"
#include "solve/formulation/plain_formula.h"

using evaluator_work::RootScope;

namespace {

// The gap is measured against the sum of both branches' sizes, so for nearly equal values it
// allows about 0.2 percent of either one. Two zero branches pass, since the test is a strict
// greater-than.
constexpr double kDiscontinuity = 0.001;   // relative gap of two IF branches that is refused
constexpr int kSubexpressionStep = 8;
constexpr int kScalarKind = 0;
constexpr int kVectorKind = vclass::Vector;
constexpr int kComplexKind = vclass::Complex;
constexpr int kPointKind = vclass::Point;

// Keeps the node under evaluation for the evaluator's reports.
class NodeScope {
public:
    // The evaluator's pointer is held by reference and its former value kept, so nested
    // evaluations unwind to the enclosing node, also when an error leaves by exception.
    NodeScope(const Tree*& current, const Tree* node) : current_(current), was_(current) { current_ = node; }
    ~NodeScope() { current_ = was_; }
    NodeScope(const NodeScope&) = delete;
    NodeScope& operator=(const NodeScope&) = delete;

private:
    const Tree*& current_;
    const Tree* was_;
};

DPoint3 as_point(const double v[3]) { return DPoint3{v[0], v[1], v[2]}; }

// The principal square root, its imaginary part with the sign of im.
DComplex complex_root(double re, double im) {
    // For 3 + 4i, r is 5 and the root is 2 + 1i; for -3 - 4i it is 1 - 2i. In exact arithmetic r
    // is at least |re|, so fmax only catches a difference that rounding has pushed just below
    // zero, which would make sqrt return NaN. An im of 0 takes the positive sign: -4 gives 2i.
    double r = std::hypot(re, im);
    double imaginary = std::sqrt(std::fmax(0.0, (r - re) / 2));
    return DComplex{std::sqrt(std::fmax(0.0, (re + r) / 2)), im < 0 ? -imaginary : imaginary};
}

// Halving the logarithm of the squared modulus saves a square root. The angle comes from atan2, so
// it lies between -pi and pi and the quadrant is kept: -1 + 0i gives (0, pi).
DComplex complex_logarithm(double re, double im) { return DComplex{0.5 * std::log(re * re + im * im), std::atan2(im, re)}; }

DComplex complex_exponential(double re, double im) {
    double e = std::exp(re);
    return DComplex{e * std::cos(im), e * std::sin(im)};
}

}  // namespace

// ---- vectors ----

int Evaluator::eval_vec(DPoint3& out, const Tree* node) {
    // A null node reports a scalar and leaves out untouched, so a caller that goes on to use the
    // value must have initialised it.
    if (!node) return kScalarKind;
    NodeScope scope(current_node, node);
    switch (node->valclass) {
        // A scalar tree is accepted here and its kind returned; refusing it is left to callers
        // that need a real vector, as vector_argument and the unary operators do.
        case vclass::Scalar: out = DPoint3{eval(node), 0, 0}; return kScalarKind;
        case vclass::Vector: case vclass::Point: return vector_node(out, node);
        default: illegal_operator(node);
    }
}

// Dispatches on the operator group. The tree's valclass was settled before evaluation, and most
// branches return it as the kind instead of working the kind out again.
int Evaluator::vector_node(DPoint3& out, const Tree* node) {
    switch (node->group) {
        case leafops: {
            // A definition of a vector; no stage offset, unlike the scalar leaf.
            if (node->op != ops::param && node->op != ops::stageparam) illegal_operator(node);
            const ParameterList* list = parameters();
            if (!list) raise_error(node, "UNDEFINED PARAM");
            // The definition is looked up for the element's region, so the same leaf can give
            // different vectors in different regions. The kind reported is the leaf's own class,
            // not the one this call returns.
            eval_vec(out, list->get(node->index, element.region));
            return node->valclass;
        }
        case unops: {
            if (node->op != ops::negateop && node->op != ops::passive) illegal_operator(node);
            // The operand must evaluate to a vector proper: a coordinate point is refused here,
            // even under the passive operator.
            if (eval_vec(out, node->left) != kVectorKind) illegal_operator(node);
            if (node->op == ops::negateop) out = point_math::scaled(out, -1);
            return node->valclass;
        }
        case binops: return vector_binop(out, node);
        case vectorops: return vector_group(out, node);
        case weirdops: return vector_special(out, node);
        default: illegal_operator(node);
    }
}

int Evaluator::vector_binop(DPoint3& out, const Tree* node) {
    // A missing operand gets class -1, which matches none of the accepted pairs and so ends in the
    // illegal operator report. The accepted pairs are scalar times vector, vector times or divided
    // by scalar, and the sum or difference of two vectors or two points.
    int a = node->left ? node->left->valclass : -1;
    int b = node->right ? node->right->valclass : -1;
    int op = node->op;
    if (a == vclass::Scalar && b == vclass::Vector && op == ops::mulop) {
        double s = eval(node->left);
        eval_vec(out, node->right);
        out = point_math::scaled(out, s);
    } else if (a == vclass::Vector && b == vclass::Scalar && (op == ops::mulop || op == ops::divop)) {
        eval_vec(out, node->left);
        double s = eval(node->right);
        out = point_math::scaled(out, op == ops::mulop ? s : 1 / s);
    } else if (a == b && (a == vclass::Vector || a == vclass::Point) && (op == ops::addop || op == ops::subop)) {
        DPoint3 second;
        // Points must go through eval_point, which is told how many coordinates the problem has.
        // The kind returned is the class given to the node, so the difference of two points is
        // whatever class the tree assigned to it.
        if (a == vclass::Vector) {
            eval_vec(out, node->left);
            eval_vec(second, node->right);
        } else {
            eval_point(out, node->left, problem_dimension());
            eval_point(second, node->right, problem_dimension());
        }
        out = op == ops::addop ? point_math::add(out, second) : point_math::sub(out, second);
    } else {
        illegal_operator(node);
    }
    return node->valclass;
}

int Evaluator::vector_group(DPoint3& out, const Tree* node) {
    // Clearing first is what makes the null vector case complete and leaves 0 in any component
    // that a literal vector omits.
    out = DPoint3{};
    switch (node->op) {
        case ops::vector: {
            // All the components present are checked before the first is evaluated, so a wrong
            // class is reported ahead of any error that evaluating a component might raise.
            for (int k = 1; k <= 3; ++k) {
                const Tree* component = node->leaf(k);
                if (!component) continue;
                if (component->valclass != vclass::Scalar) raise_error(node, "Vector requires scalar components");
            }
            out.x = eval(node->left);
            if (node->right) out.y = eval(node->right);
            if (node->extra) out.z = eval(node->extra);
            return node->valclass;
        }
        case ops::nullvector: return node->valclass;
        case ops::unormop:
            // A normal already set is used as it stands; only otherwise is face_normal asked to
            // supply one, and its failure means the point has no boundary to refer to.
            if (!locator->normal_set && !locator->face_normal())
                raise_error(node, "NORMAL must be Evaluated on a Boundary.");
            out = as_point(locator->normal);
            return node->valclass;
        case ops::vtcomp: {
            if (!locator->normal_set && !locator->face_normal())
                raise_error(node, "TANGENTIAL must be Evaluated on a Boundary.");
            const Tree* argument = node->left;
            if (!argument || argument->nleaf != 3) illegal_operator(node);
            DPoint3 v;
            int kind = eval_vec(v, argument);
            DPoint3 n = as_point(locator->normal);
            // Takes away the part of v along the normal and keeps a vector, where the scalar form
            // of this operator gives a number. With v = (3, 4, 0) and n = (0, 1, 0) the dot
            // product is 4 and the result (3, 0, 0). This relies on n having unit length. No
            // tangent sign is applied here.
            out = point_math::add_scaled(v, -point_math::dot(n, v), n);
            return kind;
        }
        default: illegal_operator(node);
    }
}

int Evaluator::vector_special(DPoint3& out, const Tree* node) {
    switch (node->op) {
        case ops::ifthen: {
            // With index 0 only the chosen branch is evaluated, so the other may be undefined at
            // this point. Any other index evaluates both and demands that they agree.
            if (node->index == 0) return eval_vec(out, eval(node->extra) != 0 ? node->left : node->right);
            DPoint3 then_value, else_value;
            int then_kind = eval_vec(then_value, node->left);
            int else_kind = eval_vec(else_value, node->right);
            // Branches (1, 0, 0) and (1.001, 0, 0) differ by 0.001, under the limit of 0.002001,
            // and pass; (1, 0, 0) and (1.01, 0, 0) differ by 0.01 against 0.00201 and are refused.
            // The kinds must agree as well.
            double gap = point_math::distance(then_value, else_value);
            if (gap > kDiscontinuity * (point_math::norm(then_value) + point_math::norm(else_value)) ||
                then_kind != else_kind)
                tree_parse_error(node, "Discontinuous conditional in Jacobian");
            bool then_branch = eval(node->extra) != 0;
            out = then_branch ? then_value : else_value;
            return then_branch ? then_kind : else_kind;
        }
        case ops::pointval: case ops::movepoint:
            eval_point(out, node, problem_dimension());
            return kPointKind;
        // Evaluates a shared subexpression and keeps it under its index for the references that
        // follow. The definition must be evaluated before them at the same point, or they read
        // what an earlier evaluation left in the slot.
        case ops::subdef: {
            int kind = eval_vec(out, node->left);
            store_vector(node->index, out);
            return kind;
        }
        case ops::subref:
            // Slots count from 1. An index beyond what has been stored so far reads as the zero
            // vector instead of going out of range.
            out = node->index >= 1 && node->index <= vector_subexpressions.length() ? vector_subexpressions[node->index]
                                                                                     : DPoint3{};
            return kVectorKind;
        case ops::cubicg: {
            // The gradient of the wall over a cubic edge: the curve's unit normal at the
            // nearest curve point.
            const Cubic* cubic = static_cast<const Cubic*>(node->cubicp);
            if (!cubic) illegal_operator(node);
            // Only x and y of the current point enter, so the locator must already stand at the
            // point wanted.
            out = cubic->normal(DPoint2{locator->point.x, locator->point.y});
            return kVectorKind;
        }
        default: illegal_operator(node);
    }
}

void Evaluator::store_vector(int slot, const DPoint3& value) {
    // Slot numbers below 1 mean there is nothing to keep, and the value is dropped.
    if (slot < 1) return;
    // The second figure passed to resize is the next multiple of eight above the slot: slot 5 asks
    // for 8, slot 8 for 16 and slot 17 for 24. Growing in steps avoids a resize for each new
    // subexpression.
    if (vector_subexpressions.length() < slot)
        vector_subexpressions.resize(slot, (slot / kSubexpressionStep + 1) * kSubexpressionStep);
    vector_subexpressions[slot] = value;
}

int Evaluator::problem_dimension() const {
    // The run's coordinate dimension takes precedence over the element's own. Without a run the
    // element decides, and with neither known all three coordinates are evaluated.
    if (run && run->parse_link) return run->parse_link->coordinate_dimension();
    return element.dim > 0 ? element.dim : 3;
}

int Evaluator::eval_vec_root(DPoint3& out, const Tree* node) {
    // Errors raised below are reported against this tree; the previous root returns when the scope
    // ends, so root evaluations may nest.
    RootScope root(error_root, node);
    return eval_vec(out, node);
}

int Evaluator::eval_vec_root_p(DPoint3& out, const Tree* node, const DPoint3& point) {
    // A compiled vector, as vector_group evaluates a literal one; a refused component
    // sends the whole vector to the tree.
    if (const PlainFormula* formula = plain_formulas ? plain_formulas->vector(node) : nullptr) {
        // The formula reads the locator's point, so the point has to be set before the formula is
        // tried. Inside a cell it must be localized as well; without one there are only the bare
        // coordinates to store.
        if (has_cell())
            locator->localize(point);
        else
            locator->point = point;
        if (formula->vector_value(locator->point, out)) return node->valclass;
    }
    TRACE_OWNED("Evaluator::eval_vec_root(p)", thread_index);
    // Reached both when there is no compiled form and when one refused. In the first case the
    // point has not been set yet, so this step cannot be dropped in favour of the one above.
    if (has_cell())
        locator->localize(point);
    else
        locator->point = point;
    return eval_vec_root(out, node);
}

// ---- vector operators in scalar context ----

double Evaluator::vscalar(const Tree* node) {
    NodeScope scope(current_node, node);
    // The element's dimension picks the rules, not the problem's. A dimension outside 1 to 3 gives
    // 0 without looking at the operator.
    switch (element.dim) {
        case 1: return vscalar_1d(node);
        case 2: return vscalar_2d(node);
        case 3: return vscalar_3d(node);
        default: return 0;
    }
}

// A component of a literal vector evaluates that component alone.
double Evaluator::component(const Tree* argument, int k) {
    // Skipping the other components saves work and keeps an error in one of them from spoiling
    // this one. A component that was left out counts as 0.
    if (argument && argument->op == ops::vector) {
        const Tree* leaf = argument->leaf(k);
        return leaf ? eval(leaf) : 0;
    }
    DPoint3 v;
    eval_vec(v, argument);
    // Here k is 1, 2 or 3; anything but 1 and 2 reads z. The kind is not checked, so a scalar
    // argument supplies its value as the x component.
    return k == 1 ? v.x : k == 2 ? v.y : v.z;
}

// The argument's vector, which must be of one of the kinds given.
DPoint3 Evaluator::vector_argument(const Tree* node, const Tree* argument, bool point_too) {
    DPoint3 v;
    int kind = eval_vec(v, argument);
    // A point passes only where the caller allows it. The report names the argument in 3D and the
    // operator's own node in other dimensions.
    if (kind != kVectorKind && !(point_too && kind == kPointKind))
        raise_error(element.dim == 3 ? argument : node, "A Vector Value is required.");
    return v;
}

double Evaluator::vscalar_2d(const Tree* node) {
    const Tree* argument = node->left;
    switch (node->op) {
        case ops::vxcomp: return component(argument, 1);
        case ops::vycomp: return component(argument, 2);
        case ops::vncomp: {
            DPoint3 v = vector_argument(node, argument, false);
            if (!locator->normal_set && !locator->face_normal())
                raise_error(node, "NORMAL must be Evaluated on a Boundary.");
            // Uses the two in-plane components only. With normal (0, 1) and v = (3, 4) the result
            // is 4.
            return locator->normal[0] * v.x + locator->normal[1] * v.y;
        }
        case ops::vtcomp: {
            DPoint3 v = vector_argument(node, argument, false);
            if (!locator->tangent_set && !locator->edge_tangent())
                raise_error(node, "TANGENTIAL must be Evaluated on a Boundary.");
            // The sign turns the locator's tangent to the direction of the side or leg loop in
            // progress; outside such a loop it is 1.
            return (locator->tangent[0] * v.x + locator->tangent[1] * v.y) * tangent_sign;
        }
        case ops::vecleng: case ops::vecleng2: {
            // A length may also be taken of a coordinate point, as the distance from the origin in
            // the plane.
            DPoint3 v = vector_argument(node, argument, true);
            double square = v.x * v.x + v.y * v.y;
            return node->op == ops::vecleng ? std::sqrt(square) : square;
        }
        case ops::vdot: case ops::vcross: {
            DPoint3 a, b;
            eval_vec(a, node->left);
            eval_vec(b, node->right);
            // The cross product is the single component perpendicular to the plane, so operand
            // order matters: (1, 0) with (0, 1) gives 1, and swapped gives -1.
            return node->op == ops::vdot ? a.x * b.x + a.y * b.y : a.x * b.y - a.y * b.x;
        }
        default: illegal_operator(node);
    }
}

double Evaluator::vscalar_3d(const Tree* node) {
    const Tree* argument = node->left;
    switch (node->op) {
        case ops::vxcomp: return component(argument, 1);
        case ops::vycomp: return component(argument, 2);
        case ops::vzcomp: return component(argument, 3);
        case ops::vecleng: case ops::vecleng2: {
            // Unlike the 2D form, this refuses a coordinate point as the argument.
            double square = point_math::norm2(vector_argument(node, argument, false));
            return node->op == ops::vecleng ? std::sqrt(square) : square;
        }
        case ops::vncomp: {
            DPoint3 v = vector_argument(node, argument, false);
            // A normal that is already set serves even when no side is selected. Otherwise side 0
            // leaves no face to take a normal from, and the request is refused before face_normal
            // is called.
            if (!locator->normal_set) {
                if (locator->side == 0)
                    raise_error(node, "NORMAL() has been called, but it is unclear\nwhat reference surface is intended.");
                locator->face_normal();
            }
            return point_math::dot(as_point(locator->normal), v);
        }
        case ops::vtcomp: {
            DPoint3 v = vector_argument(node, argument, false);
            // A known tangent gives a signed component along the edge, so it is tried before the
            // surface form below, which can only give a size.
            if (locator->tangent_set || locator->edge_tangent())
                return point_math::dot(as_point(locator->tangent), v) * tangent_sign;
            if (locator->normal_set || locator->face_normal()) {
                DPoint3 n = as_point(locator->normal);
                // On a face without an edge direction the result is the length of v's projection
                // on the surface, times the tangent sign. With v = (3, 4, 12) and n = (0, 0, 1)
                // the remainder is (3, 4, 0) and the length 5.
                return point_math::norm(point_math::add_scaled(v, -point_math::dot(n, v), n)) * tangent_sign;
            }
            raise_error(node, "Tangential is Ambiguous");
        }
        case ops::vdot: {
            DPoint3 a, b;
            eval_vec(a, node->left);
            eval_vec(b, node->right);
            return point_math::dot(a, b);
        }
        default: illegal_operator(node);
    }
}

// In 1D a vector is its first component, which must be a scalar.
double Evaluator::first_component(const Tree* node, const Tree* argument) {
    // Accepts a literal vector, whose first component is taken, or a bare scalar tree. A null
    // argument or an empty first component is reported as an error.
    if (argument && argument->op == ops::vector) argument = argument->left;
    if (!argument || argument->valclass != vclass::Scalar) raise_error(node, "Vector requires scalar components");
    return eval(argument);
}

double Evaluator::vscalar_1d(const Tree* node) {
    switch (node->op) {
        case ops::vector: return first_component(node, node);
        case ops::vecleng: case ops::vxcomp: case ops::vncomp: return first_component(node, node->left);
        case ops::vecleng2: {
            // Held in a variable so that the argument is evaluated once, not twice.
            double x = first_component(node, node->left);
            return x * x;
        }
        case ops::vdot: return first_component(node, node->left) * first_component(node, node->right);
        default: return 0;
    }
}

// ---- complex values ----

int Evaluator::eval_complex(DComplex& out, const Tree* node) {
    // Scalars are not promoted here: a caller with a scalar operand must build the complex value
    // itself, as complex_binop does.
    if (!node || node->valclass != vclass::Complex) illegal_operator(node);
    NodeScope scope(current_node, node);
    switch (node->group) {
        case leafops:
            if (node->op != ops::Lambda) illegal_operator(node);
            out = DComplex{eigenvalue(false), eigenvalue(true)};
            break;
        case unops: {
            DComplex z;
            if (eval_complex(z, node->left) != kComplexKind) illegal_operator(node);
            switch (node->op) {
                case ops::negateop: out = -z; break;
                case ops::square: out = z * z; break;
                case ops::passive: out = z; break;
                default: illegal_operator(node);
            }
            break;
        }
        case binops: complex_binop(out, node); break;
        case complexops: complex_group(out, node); break;
        case weirdops: return complex_special(out, node);
        default: illegal_operator(node);
    }
    return kComplexKind;
}

void Evaluator::complex_binop(DComplex& out, const Tree* node) {
    int a = node->left ? node->left->valclass : -1;
    int b = node->right ? node->right->valclass : -1;
    // A scalar operand is widened to a complex number with imaginary part 0, so that the operators
    // below need one form each. The left operand is evaluated before the right in all three cases.
    DComplex l, r;
    if (a == vclass::Scalar && b == vclass::Complex) {
        l = DComplex{eval(node->left), 0};
        eval_complex(r, node->right);
    } else if (a == vclass::Complex && b == vclass::Scalar) {
        eval_complex(l, node->left);
        r = DComplex{eval(node->right), 0};
    } else if (a == vclass::Complex && b == vclass::Complex) {
        eval_complex(l, node->left);
        eval_complex(r, node->right);
    } else {
        illegal_operator(node);
    }
    switch (node->op) {
        case ops::addop: out = l + r; return;
        case ops::subop: out = l - r; return;
        case ops::mulop: out = l * r; return;
        case ops::divop:
            if (b == vclass::Scalar) {
                // With a real divisor each part is divided directly, which avoids squaring the
                // divisor.
                out = DComplex{l.re / r.re, l.im / r.re};
            } else {
                double d = r.re * r.re + r.im * r.im;
                // For (1 + 2i) / (3 + 4i), d is 25, the second factor 0.12 - 0.16i and the
                // quotient 0.44 + 0.08i.
                out = l * DComplex{r.re / d, -r.im / d};   // l conj(r) / |r|^2
            }
            return;
        default: illegal_operator(node);
    }
}

void Evaluator::complex_group(DComplex& out, const Tree* node) {
    // Serves the operators with one complex operand. Those ending in 2 hold the real and imaginary
    // parts as two scalar trees and skip this step.
    auto complex_leaf = [&] {
        DComplex z;
        eval_complex(z, node->left);
        return z;
    };
    switch (node->op) {
        case ops::complex0: out = DComplex{}; return;
        case ops::complexval: out = DComplex{eval(node->left), eval(node->right)}; return;
        case ops::cexpop: {
            DComplex z = complex_leaf();
            out = complex_exponential(z.re, z.im);
            return;
        }
        case ops::cexpop2: {
            // Evaluated in a statement of its own because C++ does not fix the order in which
            // function arguments are evaluated; this way the left tree always comes first.
            double re = eval(node->left);
            out = complex_exponential(re, eval(node->right));
            return;
        }
        case ops::conjg: {
            DComplex z = complex_leaf();
            out = DComplex{z.re, -z.im};
            return;
        }
        case ops::clogop: {
            DComplex z = complex_leaf();
            out = complex_logarithm(z.re, z.im);
            return;
        }
        case ops::clog2: {
            double re = eval(node->left);
            out = complex_logarithm(re, eval(node->right));
            return;
        }
        case ops::csqrtop: {
            DComplex z = complex_leaf();
            out = complex_root(z.re, z.im);
            return;
        }
        case ops::csqrtop2: {
            double re = eval(node->left);
            out = complex_root(re, eval(node->right));
            return;
        }
        default: illegal_operator(node);
    }
}

int Evaluator::complex_special(DComplex& out, const Tree* node) {
    switch (node->op) {
        case ops::ifthen: {
            if (node->index == 0) return eval_complex(out, eval(node->extra) != 0 ? node->left : node->right);
            DComplex then_value, else_value;
            int then_kind = eval_complex(then_value, node->left);
            int else_kind = eval_complex(else_value, node->right);
            // The same agreement test as for vectors, with the modulus as the measure: it limits
            // the difference in the complex plane, not in each part separately.
            if (modulus(then_value - else_value) > kDiscontinuity * (modulus(then_value) + modulus(else_value)) ||
                then_kind != else_kind)
                tree_parse_error(node, "Discontinuous conditional in Jacobian");
            bool then_branch = eval(node->extra) != 0;
            out = then_branch ? then_value : else_value;
            return then_branch ? then_kind : else_kind;
        }
        case ops::subdef: {
            eval_complex(out, node->left);
            // Complex subexpressions share the vector slots, with the real part in x and the
            // imaginary part in y. An index must therefore not serve both a vector and a complex
            // definition in one evaluation.
            store_vector(node->index, DPoint3{out.re, out.im, 0});
            return kComplexKind;
        }
        case ops::subref: {
            DPoint3 stored = node->index >= 1 && node->index <= vector_subexpressions.length()
                                 ? vector_subexpressions[node->index]
                                 : DPoint3{};
            out = DComplex{stored.x, stored.y};
            return kComplexKind;
        }
        default: illegal_operator(node);
    }
}

void Evaluator::eval_complex_root(DComplex& out, const Tree* node) {
    RootScope root(error_root, node);
    eval_complex(out, node);
}

// ---- the cylinder surface ----

// z = c (d . u) + z0 + g sqrt(R^2 - h^2) over the axis through (x0, y0) along the unit
// (ux, uy), h the distance from the axis line. The surface curves down away from the
// axis on the upper branch: both pure second derivatives are negative there.
double Evaluator::zcylinder(const Tree* node) {
    DPoint3 origin, axis, shape;
    // All three operands are read with three coordinates, whatever the problem's dimension,
    // because they carry parameters: the axis origin with its height, the axis direction, and the
    // radius, slope and branch factor.
    eval_point(origin, node->left, 3);
    eval_point(axis, node->right, 3);
    eval_point(shape, node->extra, 3);
    double ux = axis.x, uy = axis.y;
    double radius = shape.x, slope = shape.y, branch = shape.z;
    double dx = locator->point.x - origin.x;
    double dy = locator->point.y - origin.y;
    // A signed distance, positive to the left of the axis direction. The sign drops out of the
    // height but is needed in the first derivatives.
    double h = dy * ux - dx * uy;
    double f = radius * radius - h * h;
    double a = 0, l = 0, hp = 0;
    // On or beyond the radius there is no arc: a, l and hp stay 0, which leaves the sloping axis
    // line as the height, its slope as the first derivatives and 0 as the second ones. The test
    // also keeps 1 / a finite.
    if (f > 0) {
        a = std::sqrt(f);
        l = branch / a;
        hp = h / a;
    }
    // This is g times the derivative of h / a with respect to h, shared by all the second
    // derivatives. Since h changes by -uy along x and by ux along y, each one multiplies it by two
    // of these factors and a sign.
    double bend = (hp * hp + 1) * l;
    int s1 = node->dc1, s2 = node->dc2;
    // With radius 5, axis (1, 0), slope 0, branch 1 and a point 3 off the axis, h is 3 and a is 4.
    // The height is then 4 above the origin, the y derivative -0.75 and the second y derivative
    // -0.390625.
    if (s1 == 0) return slope * (dx * ux + dy * uy) + origin.z + branch * a;
    if (s2 == 0) return s1 == 1 ? ux * slope + hp * uy * branch : s1 == 2 ? uy * slope - hp * ux * branch : 0;
    if (s1 == 1 && s2 == 1) return -uy * uy * bend;
    if (s1 == 2 && s2 == 2) return -ux * ux * bend;
    if ((s1 == 1 && s2 == 2) || (s1 == 2 && s2 == 1)) return ux * uy * bend;
    return 0;
}
