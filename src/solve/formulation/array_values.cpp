// ARRAY and MATRIX evaluation: the element-wise functions and arithmetic of arrays and
// matrices, the matrix products and the solves of // (A // B is A times the inverse of
// B, an array // a matrix the solution x of M x = array).
#include "solve/formulation/array_values.h"

#include <cmath>
#include <string>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/work_pools.h"
#include "baselib/numerics/special_functions.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"

namespace {

// Largest argument EXP accepts; exp of it is about 1e300, still finite in a double. The negated
// value is the lower cut, below which EXP yields 0.
constexpr double kExpLimit = 690.7755279;
// Smallest value passed to the logarithms, so a zero argument gives a large negative number
// instead of minus infinity.
constexpr double kLogFloor = 1e-300;
// ASIN and ACOS accept magnitudes up to this bound, so that an argument pushed slightly past 1 by
// rounding does not stop the run; the excess is clamped away before the call.
constexpr double kArcSlack = 1.00001;
constexpr int kScalar = vclass::Scalar;
constexpr int kArray = vclass::Array;
constexpr int kMatrix = vclass::Matrix;

// Does not return. The switches below end in a call of this from their default case and have no
// return after it, so the attribute must stay true.
[[noreturn]] void fail(const Tree* node, const char* message) { tree_node_error(node, message); }

// "text" followed by "(%g)" of the value, as one message.
[[noreturn]] void fail_value(const Tree* node, const char* text, double x) {
    std::string message = std::string(text) + format_text("(%g)", x);
    fail(node, message.c_str());
}

// Raises x to an integer power by repeated squaring: square runs through x, x^2, x^4 and so on,
// and is multiplied into result where the matching bit of the exponent is set. For n = -3 the
// magnitude is 3, binary 11, so result becomes x, then x^3, and 1 / x^3 is returned. For n = 0 the
// loop does not run and the result is 1, even for x = 0.
double int_power(double x, int n) {
    bool reciprocal = n < 0;
    // The negation is done in unsigned arithmetic because the magnitude of the most negative int
    // does not fit in an int.
    unsigned m = reciprocal ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    double result = 1, square = x;
    for (; m; m >>= 1) {
        if (m & 1) result *= square;
        square *= square;
    }
    return reciprocal ? 1 / result : result;
}

// Orders 0 and 1 go to their own routines and other orders to the general one. The default case
// stands for beskop, so a caller must pass one of the four Bessel operators; element_unop does.
double bessel(int op, int n, double x) {
    switch (op) {
        case ops::besjop: return n == 0 ? bessel_j0(x) : n == 1 ? bessel_j1(x) : bessel_jn(n, x);
        case ops::besyop: return n == 0 ? bessel_y0(x) : n == 1 ? bessel_y1(x) : bessel_yn(n, x);
        case ops::besiop: return n == 0 ? bessel_i0(x) : n == 1 ? bessel_i1(x) : bessel_in(n, x);
        default: return n == 0 ? bessel_k0(x) : n == 1 ? bessel_k1(x) : bessel_kn(n, x);
    }
}

// The element function of a unary operator; illegal names the evaluator in the message
// of an operator it does not know.
double element_unop(const Tree* node, double x, const char* illegal) {
    // For some operators node->index carries an integer argument: the exponent of intpower, the
    // order of a Bessel function, the first argument of Expint. The failures are raised at the
    // operator node itself.
    switch (node->op) {
        case ops::negateop: return -x;
        case ops::intpower: return int_power(x, node->index);
        case ops::square: return x * x;
        case ops::sqrt:
            if (x < 0) fail_value(node, "Square Root of Negative Number ", x);
            return std::sqrt(x);
        case ops::abs: return std::fabs(x);
        case ops::asinop:
        case ops::acosop: {
            if (std::fabs(x) > kArcSlack)
                fail(node, node->op == ops::asinop ? "ASIN Argument Out of Range" : "ACOS Argument Out of Range");
            // Brings the tolerated overshoot back into [-1, 1], where asin and acos are defined:
            // 1.000005 passes the test above and is evaluated as 1.
            double c = std::fmax(-1.0, std::fmin(1.0, x));
            return node->op == ops::asinop ? std::asin(c) : std::acos(c);
        }
        case ops::atanop: return std::atan(x);
        case ops::sinop: return std::sin(x);
        case ops::cosop: return std::cos(x);
        case ops::tanop: return std::tan(x);
        case ops::sinhop: return std::sinh(x);
        case ops::coshop: return std::cosh(x);
        case ops::tanhop: return std::tanh(x);
        case ops::sechop: return 1 / std::cosh(x);
        case ops::cothhop: return std::cosh(x) / std::sinh(x);
        case ops::cschop: return 1 / std::sinh(x);
        case ops::besjop: case ops::besyop: case ops::besiop: case ops::beskop:
            return bessel(node->op, node->index, x);
        case ops::erfcop: return erfc_approx(x);
        case ops::erfop: return 1 - erfc_approx(x);
        case ops::expop:
            if (x > kExpLimit) {
                std::string message = "Argument of EXP is too large " + format_text("(%g)", x) + "\nMaximum allowed is 690";
                fail(node, message.c_str());
            }
            // A large negative argument yields exactly 0 and is not an error, unlike a large
            // positive one.
            return x < -kExpLimit ? 0 : std::exp(x);
        case ops::log10op:
        case ops::logop: {
            bool ten = node->op == ops::log10op;
            if (x < 0) fail_value(node, ten ? "Log10 of Negative Number " : "Log of Negative Number ", x);
            // Zero is accepted and raised to the floor: LOG10 of 0 gives about -300 and LOG of 0
            // about -690.8. Negative values have already failed above.
            double y = x > kLogFloor ? x : kLogFloor;
            return ten ? std::log10(y) : std::log(y);
        }
        case ops::recipop:
            if (x == 0) fail(node, "Reciprocal of Zero");
            return 1 / x;
        // Zero counts as positive here, so the result is -1 or 1 and not 0; the step function
        // below likewise gives 1 at zero.
        case ops::signop: return x < 0 ? -1 : 1;
        case ops::ustepf: return x < 0 ? 0 : 1;
        case ops::gamma:
            if (x <= 0) fail(node, "GAMMA Argument Out of Range");
            return gamma_fn(x);
        case ops::eifun:
            if (x <= 0) fail(node, "EXPINT Argument Out of Range");
            return Ei(x);
        case ops::expint:
            if (x <= 0) fail(node, "EXPINT Argument Out of Range");
            return Expint(node->index, x);
        default: fail(node, illegal);
    }
}

// A negative base is allowed with a whole exponent, where the power is real: -2 to the 3 gives -8,
// while -8 to the 0.5 fails. Place is the tree node the error is reported at.
double checked_power(const Tree* place, double a, double b) {
    if (a < 0 && b != std::trunc(b)) fail(place, "Fractional Power of Negative Number");
    return std::pow(a, b);
}

// a op b of the array operators; failures at place (the right operand).
double element_binop(int op, double a, double b, const Tree* place, const char* illegal) {
    switch (op) {
        case ops::addop: return a + b;
        case ops::subop: return a - b;
        case ops::mulop: return a * b;
        case ops::divop:
            if (b == 0) fail(place, "Divide by zero");
            return a / b;
        case ops::modop: return std::fmod(a, b);
        case ops::powerop: return checked_power(place, a, b);
        case ops::atan2op: return std::atan2(a, b);
        case ops::atan2piop: return angle_of(a, b);
        case ops::minop: return a < b ? a : b;
        case ops::maxop: return a > b ? a : b;
        // A ramp set by two values: 0 when a is negative, 1 when neither is negative, and a / (a -
        // b) between. With a = 1 and b = -3 it gives 1 / 4 = 0.25. The divisor cannot be zero,
        // since a is at least 0 and b below 0 when it is reached.
        case ops::urampf: return a < 0 ? 0 : b < 0 ? a / (a - b) : 1;
        case ops::gammai:
            if (a <= 0) fail(place, "GAMMA Argument Out of Range");
            // A negative second argument is treated as 0.
            return upper_gamma(a, b > 0 ? b : 0);
        default: fail(place, illegal);
    }
}

// Finds the parameters through the evaluator's run and its parse link. A missing run, link or
// definition record is reported at the node, so callers may index the returned list without
// testing it.
const ParameterList& parameter_list(Evaluator& evaluator, const Tree* node) {
    const PDEData* run = evaluator.run;
    const DefinitionRecord* definitions = run && run->parse_link ? run->parse_link->definitions() : nullptr;
    if (!definitions) fail(node, "UNDEFINED PARAM");
    return definitions->parameters;
}

// The element trees of ARRAY definition n for the evaluator's region: the region's
// own where it has them, else the default list.
const TreeVector& array_elements(Evaluator& evaluator, const Parameter& p) {
    int region = evaluator.element.region;
    // Regions are numbered from 1, and region 0, which the evaluations at a given point set, falls
    // through to the default list. So does a region whose own list is empty: with lists for 3
    // regions and none filled in for region 2, region 2 uses the default.
    if (region >= 1 && region <= p.compartment_elements.count() && p.compartment_elements[region].count() > 0)
        return p.compartment_elements[region];
    return p.elements;
}

// Chooses the rows of a MATRIX definition by the same region rule as array_elements.
const TreeVector2& matrix_rows(Evaluator& evaluator, const Parameter& p) {
    int region = evaluator.element.region;
    if (region >= 1 && region <= p.compartment_matrices.count() && p.compartment_matrices[region].count() > 0)
        return p.compartment_matrices[region];
    return p.matrix;
}

void resize_vector(DVector& v, int n) {
    v.resize(n, n);
}

void resize_matrix(DMatrix& m, int rows, int columns) { m.Create(rows, columns, rows); }

// The inverse of a square matrix into inverse; false when it is singular.
bool invert(const DMatrix& m, DMatrix& inverse) {
    // The matrix must be square, which the callers check first. It is copied and the copy inverted
    // in place, so m keeps its values; inverse must be a different object, because it is resized
    // before m is read. An empty matrix is reported as a failure.
    int n = m.rows();
    resize_matrix(inverse, n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) inverse(i, j) = m(i, j);
    WorkPool pool;
    return n > 0 && inverse.invert(pool) != 0;
}

// An absent operand counts as a scalar, so the binary operators can choose their case without
// testing for null.
int value_kind(const Tree* t) { return t ? t->valclass : kScalar; }

}  // namespace

// ---- arrays ----

namespace arrays {

// Evaluates a tree into result and returns the kind found: 0 for a null tree, which leaves result
// untouched, and for a scalar, which becomes an array of length 1. Array trees are handed on by
// operator group, and the operator functions call back here for their operands, so the recursion
// follows the expression tree down to array references.
int eval_array(Evaluator& evaluator, DVector& result, const Tree* tree) {
    TRACE_OWNED("arrays::eval_array", evaluator.thread_index);
    if (!tree) return 0;
    switch (tree->valclass) {
        case kScalar: {
            double x = evaluator.eval(tree);
            resize_vector(result, 1);
            result[1] = x;
            return 0;
        }
        case kArray: break;
        default: Tree::illegal_op(tree, "Array Evaluator");
    }
    switch (tree->group) {
        case leafops: {
            if (tree->op != ops::arrayref) Tree::illegal_op(tree, "Array Evaluator");
            const Parameter& p = parameter_list(evaluator, tree)[tree->index];
            const TreeVector& elements = array_elements(evaluator, p);
            // A definition without an element list is given by an expression, and that expression
            // is evaluated in its place; the locked tree takes precedence over the definition when
            // there is one.
            if (elements.count() == 0) return eval_array(evaluator, result, p.locked ? p.locked : p.definition);
            int n = elements.count();
            resize_vector(result, n);
            for (int i = 1; i <= n; ++i) result[i] = evaluator.eval(elements[i]);
            return kArray;
        }
        case unops: return array_unop(evaluator, result, tree);
        case binops: return array_binop(evaluator, result, tree);
        default:
            if (tree->op != ops::ifthen) Tree::illegal_op(tree, "Array Evaluator");
            // The condition is a scalar in tree->extra. Just the chosen branch is evaluated, so an
            // error that the other branch would raise does not occur.
            double condition = evaluator.eval(tree->extra);
            return eval_array(evaluator, result, condition != 0 ? tree->left : tree->right);
    }
}

// Moves the evaluator to the given point before evaluating. The region is set to 0 so that array
// references take their default element lists. Neither the point nor the region is put back
// afterwards, so a caller that needs the earlier ones must save them.
int eval_array_at(Evaluator& evaluator, DVector& result, const Tree* tree, const DPoint3& point) {
    TRACE_OWNED("arrays::eval_array(p)", evaluator.thread_index);
    evaluator.locator->point = point;
    evaluator.element.region = 0;
    return eval_array(evaluator, result, tree);
}

// Evaluates the operand into result and then replaces the elements one by one, so no second array
// is needed.
int array_unop(Evaluator& evaluator, DVector& result, const Tree* node) {
    int kind = eval_array(evaluator, result, node->left);
    for (int i = 1; i <= result.length(); ++i) result[i] = element_unop(node, result[i], "Illegal ARRAY Operator");
    return kind;
}

// Chooses the case by the kinds of the two operands. Pairs with a matrix come first, as they are
// products or solves with their own length rules; the later cases work element by element and
// leave their values in result.
int array_binop(Evaluator& evaluator, DVector& result, const Tree* node) {
    const Tree* a = node->left;
    const Tree* b = node->right;
    int left = value_kind(a), right = value_kind(b);
    if (left == kMatrix) {
        if (right != kArray) fail(node, "unimplemented");
        DMatrix m;
        int kind = Matrices::eval_matrix(evaluator, m, a);
        DVector x;
        eval_array(evaluator, x, b);
        // The product needs one array element per matrix column: a 2 by 3 matrix takes an array of
        // length 3 and gives one of length 2.
        if (x.length() != m.columns()) fail(b, "Array Length Mismatch");
        if (node->op != ops::mulmulop) fail(b, "Illegal ARRAY Operator");
        m.times_vector(result, x);
        resize_vector(result, m.rows());
        return kind;
    }
    if (left == kArray && right == kMatrix) {
        if (node->op != ops::divdivop) fail(b, "Illegal ARRAY Operator");
        DVector x;
        eval_array(evaluator, x, a);
        DMatrix m;
        Matrices::eval_matrix(evaluator, m, b);
        // Squareness is tested before the length and before invert, which relies on it.
        if (m.rows() != m.columns()) fail(b, "Matrix must be square");
        if (x.length() != m.rows()) fail(b, "Array Length Mismatch");
        DMatrix inverse;
        if (!invert(m, inverse)) fail(node, "Matrix inverse failed");
        // The solution of M x = array is formed as the inverse of M times the array. For M =
        // diag(2, 4) and the array (2, 8) it is (1, 2).
        inverse.times_vector(result, x);
        return kArray;
    }
    if (left == kArray) {
        int kind = eval_array(evaluator, result, a);
        if (right == kArray) {
            // The right operand needs its own array because result already holds the left one. The
            // lengths must agree, and an array of length 1 is not stretched to fit.
            DVector y;
            eval_array(evaluator, y, b);
            if (y.length() != result.length()) fail(b, "Array Length Mismatch");
            for (int i = 1; i <= result.length(); ++i)
                result[i] = element_binop(node->op, result[i], y[i], b, "Illegal ARRAY Operator");
        } else if (right == kScalar) {
            double s = evaluator.eval(b);
            for (int i = 1; i <= result.length(); ++i)
                result[i] = element_binop(node->op, result[i], s, b, "Illegal ARRAY Operator");
        }
        return kind;
    }
    if (right == kArray) {
        int kind = eval_array(evaluator, result, b);
        if (left == kScalar) {
            // The scalar stays the first argument, since subtraction, division and powers depend
            // on the order: 10 - (1, 2) gives (9, 8).
            double s = evaluator.eval(a);
            for (int i = 1; i <= result.length(); ++i)
                result[i] = element_binop(node->op, s, result[i], b, "Illegal ARRAY Operator");
        }
        return kind;
    }
    return 9;
}

}  // namespace arrays

// ---- matrices ----

namespace Matrices {

// The matrix counterpart of arrays::eval_array, with the same return values and the same recursion
// through the operator functions. A scalar becomes a 1 by 1 matrix with return value 0, and a null
// tree leaves result untouched.
int eval_matrix(Evaluator& evaluator, DMatrix& result, const Tree* tree) {
    TRACE_OWNED("Matrices::eval_matrix", evaluator.thread_index);
    if (!tree) return 0;
    switch (tree->valclass) {
        case kScalar: {
            double x = evaluator.eval(tree);
            resize_matrix(result, 1, 1);
            result(1, 1) = x;
            return 0;
        }
        case kMatrix: break;
        default: Tree::illegal_op(tree, "Matrix Evaluator");
    }
    switch (tree->group) {
        case leafops: {
            if (tree->op != ops::matrixref) Tree::illegal_op(tree, "Matrix Evaluator");
            const Parameter& p = parameter_list(evaluator, tree)[tree->index];
            const TreeVector2& rows = matrix_rows(evaluator, p);
            if (rows.count() == 0) return eval_matrix(evaluator, result, p.locked ? p.locked : p.definition);
            // The column count is taken from the first row and used for all of them, so the rows
            // of a definition must have equal lengths.
            int n = rows.count(), m = rows[1].count();
            resize_matrix(result, n, m);
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= m; ++j) result(i, j) = evaluator.eval(rows[i][j]);
            return kMatrix;
        }
        case unops: return matrix_unop(evaluator, result, tree);
        case binops: return matrix_binop(evaluator, result, tree);
        default:
            if (tree->op != ops::ifthen) Tree::illegal_op(tree, "Matrix Evaluator");
            double condition = evaluator.eval(tree->extra);
            return eval_matrix(evaluator, result, condition != 0 ? tree->left : tree->right);
    }
}

// Works as arrays::eval_array_at does: point and region are overwritten in the evaluator and stay
// so after the call.
int eval_matrix_at(Evaluator& evaluator, DMatrix& result, const Tree* tree, const DPoint3& point) {
    TRACE_OWNED("Matrices::eval_matrix(p)", evaluator.thread_index);
    evaluator.locator->point = point;
    evaluator.element.region = 0;
    return eval_matrix(evaluator, result, tree);
}

// Transpose and inverse work on the matrix as a whole; other operators are applied to the elements
// in place.
int matrix_unop(Evaluator& evaluator, DMatrix& result, const Tree* node) {
    eval_matrix(evaluator, result, node->left);
    if (node->op == ops::transposop) {
        // The transpose is built in a second matrix, because its shape differs when the operand is
        // not square and writing in place would overwrite elements still to be read. A 2 by 3
        // operand gives a 3 by 2 result, with element (1, 3) moved to (3, 1).
        DMatrix t;
        resize_matrix(t, result.columns(), result.rows());
        for (int i = 1; i <= result.rows(); ++i)
            for (int j = 1; j <= result.columns(); ++j) t(j, i) = result(i, j);
        result = std::move(t);
        return kMatrix;
    }
    if (node->op == ops::invertop) {
        DMatrix inverse;
        // The shape test stands first so that invert is not called on a matrix that is not square.
        // Both failures give the same message.
        if (result.rows() != result.columns() || !invert(result, inverse)) fail(node, "Matrix inverse failed.");
        result = std::move(inverse);
        return kMatrix;
    }
    for (int i = 1; i <= result.rows(); ++i)
        for (int j = 1; j <= result.columns(); ++j)
            result(i, j) = element_unop(node, result(i, j), "Illegal MATRIX Operator");
    return kMatrix;
}

namespace {

// The element-wise operators of two matrices and of a matrix and a scalar.
double matrix_element_op(int op, double a, double b, const Tree* place) {
    // Lists the operators allowed here, so those element_binop also knows, such as urampf and
    // gammai, are refused for matrices. Division is not in the list either, and the callers handle
    // it before coming here.
    switch (op) {
        case ops::addop: case ops::subop: case ops::mulop: case ops::modop: case ops::minop: case ops::maxop:
        case ops::powerop:
            return element_binop(op, a, b, place, "Illegal MATRIX Operator");
        default: fail(place, "Illegal MATRIX Operator");
    }
}

// On entry result holds the left operand, already evaluated by matrix_binop; on return it holds
// the value of the operation.
void matrix_by_matrix(Evaluator& evaluator, DMatrix& result, const Tree* node) {
    const Tree* b = node->right;
    DMatrix right;
    eval_matrix(evaluator, right, b);
    int op = node->op;
    if (op == ops::mulmulop) {
        // The inner dimensions must agree: 2 by 3 times 3 by 4 gives 2 by 4. The product goes into
        // a separate matrix because result is one of its factors.
        if (right.rows() != result.columns()) fail(b, "Matrix Dimension Mismatch");
        DMatrix product;
        product.set_product(result, right);
        result = std::move(product);
        return;
    }
    if (op == ops::divdivop) {
        // A // B = A B^-1: B square of A's column count.
        if (right.rows() != right.columns() || right.rows() != result.columns()) fail(b, "Matrix Dimension Mismatch");
        DMatrix inverse;
        if (!invert(right, inverse)) fail(node, "Matrix inverse failed");
        DMatrix product;
        product.set_product(result, inverse);
        result = std::move(product);
        return;
    }
    // What remains works element by element, so both shapes must be identical.
    if (right.rows() != result.rows() || right.columns() != result.columns()) fail(b, "Matrix Dimension Mismatch");
    for (int i = 1; i <= result.rows(); ++i)
        for (int j = 1; j <= result.columns(); ++j) {
            // A reference into result, so the assignments below replace the left operand's
            // element; y is read from the other matrix and stays unchanged.
            double& x = result(i, j);
            double y = right(i, j);
            switch (op) {
                case ops::divop: x = x / y; break;
                case ops::atan2op: x = std::atan2(x, y); break;
                case ops::atan2piop: x = angle_of(x, y); break;
                default: x = matrix_element_op(op, x, y, b); break;
            }
        }
}

}  // namespace

// Combines matrix with matrix, matrix with scalar, or scalar with matrix. An array on the left is
// an error, and when neither operand is a matrix the function returns 0 without touching result.
int matrix_binop(Evaluator& evaluator, DMatrix& result, const Tree* node) {
    const Tree* a = node->left;
    const Tree* b = node->right;
    int left = value_kind(a), right = value_kind(b);
    if (left == kArray) fail(a, "What?");
    if (left == kMatrix) {
        eval_matrix(evaluator, result, a);
        if (right == kMatrix) {
            matrix_by_matrix(evaluator, result, node);
        } else if (right == kScalar) {
            double s = evaluator.eval(b);
            // The divisor is the same for all elements, so one test before the loop is enough.
            // Division is then done directly in the loop, as matrix_element_op refuses it.
            if (node->op == ops::divop && s == 0) fail(b, "Divide by zero");
            for (int i = 1; i <= result.rows(); ++i)
                for (int j = 1; j <= result.columns(); ++j)
                    result(i, j) = node->op == ops::divop ? result(i, j) / s : matrix_element_op(node->op, result(i, j), s, b);
        }
        return kMatrix;
    }
    if (left == kScalar && right == kMatrix) {
        double s = evaluator.eval(a);
        eval_matrix(evaluator, result, b);
        for (int i = 1; i <= result.rows(); ++i)
            for (int j = 1; j <= result.columns(); ++j) {
                double& x = result(i, j);
                // With the scalar on the left just the four basic operations are accepted, and the
                // scalar remains the first operand: 1 - M gives 1 - x for an element x. Powers,
                // minimum, maximum and modulus, which are allowed with the scalar on the right,
                // fail here.
                switch (node->op) {
                    case ops::addop: x = s + x; break;
                    case ops::subop: x = s - x; break;
                    case ops::mulop: x = s * x; break;
                    case ops::divop: x = s / x; break;
                    default: fail(b, "Illegal MATRIX Operator");
                }
            }
        return kMatrix;
    }
    return 0;
}

}  // namespace Matrices
