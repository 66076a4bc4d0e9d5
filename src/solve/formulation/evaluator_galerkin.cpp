// Galerkin vectors and Jacobian matrices of one cell: the weak-form trees that the
// equation analysis builds, summed over the loaded quadrature points into the element
// vector (one entry per test function) and the element matrix (rows test functions,
// columns trial functions) of a volume, side or leg term, with the couplings to global
// unknowns and the blocks of a moving mesh.
#include <algorithm>
#include <cmath>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/evaluator_work.h"

using evaluator_work::PointLoop;
using evaluator_work::RootScope;
using evaluator_work::TangentScope;
using evaluator_work::WorkMatrix;
using evaluator_work::WorkVector;

namespace {

constexpr const char* kSizeMismatch = "VOL_JACOBIAN Array size mismatch";
constexpr int kCoordinateOfRadius = 4;   // s1 = 4, 5 name the radius and angle, not weights
constexpr int kCoordinateOfAngle = 5;

void set_single(DVector& out, double value) {
    out.resize(1);
    out[1] = value;
}

// Reads a as a full-length array, so a caller can loop over the test functions without asking how
// long a is. With a = {7}, entries 1, 2 and 3 are all 7; with a empty they are 0. For longer
// arrays i must lie within a, since there is no range check here.
double element_of(const DVector& a, int i) {
    int n = a.length();
    return n == 1 ? a[1] : n == 0 ? 0 : a[i];
}

void zero(DVector& out, int n) {
    out.resize(n);
    out.fill(0);
}

void zero(DMatrix& m, int rows, int columns) {
    if (m.rows() != rows || m.columns() != columns) m.Resize(rows, columns, rows);
    m.fill(0);
}

// The comparison with 0 is exact, so a tiny rounding residue or a NaN counts as nonzero.
// vol_jacobian uses this to let a block of an unexpected shape pass when it carries nothing.
bool all_zero(const DMatrix& m) {
    for (int i = 1; i <= m.rows(); ++i)
        for (int j = 1; j <= m.columns(); ++j)
            if (m(i, j) != 0) return false;
    return true;
}

// m += w a over a's block; m grows to a's shape first when a is larger.
void add_weighted(DMatrix& m, const DMatrix& a, double w) {
    // Each dimension grows separately and neither shrinks: a 6x1 m and a 1x6 a give a 6x6 m.
    // Unlike combine, nothing is spread here, so a 1x1 a added to a 6x6 m changes entry (1, 1)
    // alone.
    if (a.rows() > m.rows() || a.columns() > m.columns()) {
        int rows = std::max(m.rows(), a.rows());
        int columns = std::max(m.columns(), a.columns());
        m.Reshape(rows, columns, rows);
    }
    for (int i = 1; i <= a.rows(); ++i)
        for (int j = 1; j <= a.columns(); ++j) m(i, j) += w * a(i, j);
}

// The factor of a boundary point that s1 selects: the weight, or a component of the
// weighted normal (tangent, at leg points); others give 0.
double point_factor(const PointWeights* at, int s1) {
    if (!at) return 0;
    switch (s1) {
        case 0: return at->weight;
        case 1: return at->normal.x;
        case 2: return at->normal.y;
        case 3: return at->normal.z;
        default: return 0;
    }
}

}  // namespace

// ---- volume Galerkin vectors ----

void Evaluator::eval_vg(DVector& out, const Tree* tree) {
    // Starting from a single 0 makes a null tree or a zero leaf a valid operand: combine and
    // vol_galerkin read one value as applying to every test function.
    set_single(out, 0);
    if (!tree) return;
    // The caller's node is put back at the end, so after a subtree is done current_node names the
    // enclosing operator again.
    const Tree* caller = current_node;
    current_node = tree;
    switch (tree->op) {
        case ops::realzero: break;
        case ops::realval: out[1] = tree->val; break;
        case ops::negateop: case ops::passive: case ops::square: case ops::abs:
            eval_vg(out, tree->left);
            // These operators act entry by entry on the operand's vector: {2, -3} becomes {-2, 3}
            // under negateop, {4, 9} under square and {2, 3} under abs, while passive leaves it as
            // it is.
            for (double& v : out) v = tree->op == ops::negateop ? -v
                                      : tree->op == ops::square ? v * v
                                      : tree->op == ops::abs    ? std::fabs(v)
                                                                : v;
            break;
        case ops::addop: case ops::subop: {
            eval_vg(out, tree->left);
            // The right operand needs its own vector because out already holds the left one, and
            // the recursive call overwrites whatever vector it is given.
            WorkVector work(*this);
            DVector& second = work.get();
            eval_vg(second, tree->right);
            combine(out, second, tree->op == ops::subop ? -1.0 : 1.0, tree);
            break;
        }
        case ops::integral: {
            // The integrand is one number at the current point, and the dependence on the test
            // function comes wholly from the weights. A value of 3 with weights {0.5, -0.5} gives
            // {1.5, -1.5}.
            double value = eval(tree->left);
            galerkin_weights(out, tree);
            for (double& v : out) v *= value;
            break;
        }
        default: illegal_operator(tree);
    }
    current_node = caller;
}

// out += sign * b, over the longer of the two: a single value applies to every element
// and an empty array counts as zero; arrays of different lengths do not combine.
void Evaluator::combine(DVector& out, const DVector& b, double sign, const Tree* node) {
    int na = out.length();
    int nb = b.length();
    if (na > 1 && nb > 1 && na != nb) vector_mismatch(node, out, b);
    if (nb > na) {
        // The single value is saved before the resize and then spread over the new length. With
        // out = {2}, b = {1, 4, 5} and sign -1, out becomes {2, 2, 2} and then {1, -2, -3}.
        double value = na == 1 ? out[1] : 0;
        out.resize(nb);
        out.fill(value);
    }
    if (nb == 0) return;
    for (int i = 1; i <= out.length(); ++i) out[i] += sign * element_of(b, i);
}

void Evaluator::vol_galerkin(DVector& out, const Tree* tree) {
    // Computes out[j] as the sum over the points of weight times g[j], where g is what eval_vg
    // returns at that point. A single-valued g adds the same amount to every entry: two points of
    // weight 0.5 with g = {2} give 2 in each.
    int n = element.ndof;
    zero(out, n);
    PointLoop loop(*this, tree);
    WorkVector work(*this);
    DVector& g = work.get();
    for (int i = 1; i <= volume_count; ++i) {
        // The visit must come before eval_vg, which evaluates the tree at the point the loop has
        // just made current.
        loop.visit(volume_points, volume_data, i);
        eval_vg(g, tree);
        double w = volume_data[i].weight;
        if (g.length() == 0) continue;
        for (int j = 1; j <= n; ++j) out[j] += w * element_of(g, j);
    }
}

// ---- side and leg Galerkin vectors ----

double Evaluator::eval_sg(const Tree* tree) {
    // Returns one number per boundary point, without the test function, which boundary_galerkin
    // multiplies in afterwards. The quadrature weight enters through the bintegral case, so the
    // caller does not apply it again.
    if (!tree) return 0;
    switch (tree->op) {
        case ops::realzero: return 0;
        case ops::realval: return tree->val;
        case ops::negateop: return -eval_sg(tree->left);
        case ops::passive: return eval_sg(tree->left);
        case ops::addop: return eval_sg(tree->left) + eval_sg(tree->right);
        case ops::subop: return eval_sg(tree->left) - eval_sg(tree->right);
        case ops::bintegral: {
            int s1 = tree->dc1;
            // The radius and angle are refused by name, taken from the run's own coordinate names
            // when it has one and from the defaults otherwise. Any other s1 above 3 gives 0 before
            // the integrand is evaluated.
            if (s1 == kCoordinateOfRadius || s1 == kCoordinateOfAngle) {
                const BString* name = run ? run->tree_names.coordinate_name(s1) : nullptr;
                exec_error(format_text("Illegal coordinate \"%s\" in eval_sg",
                                       name ? name->c_str() : default_coordinate_name(s1))
                               .c_str());
            }
            if (s1 > 3) return 0;
            return eval(tree->left) * point_factor(current_point, s1);
        }
        default: illegal_operator(tree);
    }
}

void Evaluator::surf_galerkin(DVector& out, const Tree* tree, int side) {
    // The number indexes the point and weight lists, which are used from 1, so it has to be
    // checked before either is touched. The trailing 0 passed below stands for no leg;
    // leg_galerkin passes 0 for the side in the same way.
    if (side < 1 || side > kSidePointLists) exec_error("Illegal side number");
    boundary_galerkin(out, tree, side_points[side], side_data[side], side_count, side, 0);
}

void Evaluator::leg_galerkin(DVector& out, const Tree* tree, int leg) {
    if (leg < 1 || leg > kLegPointLists) exec_error("Illegal leg number");
    boundary_galerkin(out, tree, leg_points[leg], leg_data[leg], leg_count, 0, leg);
}

void Evaluator::boundary_galerkin(DVector& out, const Tree* tree, LocatorList& points,
                                  const std::vector<PointWeights>& weights, int count, int side, int leg) {
    int n = element.ndof;
    zero(out, n);
    TangentScope tangent(*this, side, leg);
    PointLoop loop(*this, tree);
    for (int j = 1; j <= count; ++j) {
        loop.visit(points, weights, j);
        double value = eval_sg(tree);
        // Evaluating the tree may already have prepared the basis at this point, so it is computed
        // only when the locator says it is not ready. phi is read after this check and belongs to
        // the current point only.
        if (!locator->basis_ready) locator->eval_basis();
        const DVector& phi = locator->b;
        for (int i = 1; i <= n; ++i) out[i] += value * phi[i];
    }
}

// ---- volume Jacobians ----

void Evaluator::colrow(DMatrix& m, const DVector& column, const DVector& row) {
    // Forms the outer product, with rows from column and columns from row: {1, 2} and {3, 4, 5}
    // give the rows {3, 4, 5} and {6, 8, 10}. Storage is resized only when the shape changes,
    // which suits a work matrix refilled at every point.
    int rows = column.length();
    int columns = row.length();
    if (m.rows() != rows || m.columns() != columns) m.Resize(rows, columns, rows);
    m.set_name("JM");
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) m(i, j) = column[i] * row[j];
}

void Evaluator::eval_vj(DMatrix& out, const Tree* tree) {
    const Tree* caller = current_node;
    current_node = tree;
    // A null tree is handled as a zero. Boundary integrals also give a 1x1 zero, because they add
    // nothing to a volume term; eval_sj does the reverse and gives zero for volume integrals.
    switch (tree ? tree->op : static_cast<int>(ops::realzero)) {
        case ops::realzero: case ops::bintegral: zero(out, 1, 1); break;
        case ops::realval:
            zero(out, 1, 1);
            out(1, 1) = tree->val;
            break;
        case ops::negateop:
            eval_vj(out, tree->left);
            out.negate_values();
            break;
        case ops::passive: eval_vj(out, tree->left); break;
        case ops::addop: case ops::subop: {
            eval_vj(out, tree->left);
            const double sign = tree->op == ops::subop ? -1.0 : 1.0;
            // An integral on the right is by far the simplest operand to accumulate directly, so
            // it skips the second matrix. The result is the same as evaluating it separately and
            // adding it with the sign.
            if (tree->right && tree->right->op == ops::integral) {
                add_integral_jacobian(out, tree->right, sign);
                break;
            }
            WorkMatrix work(*this);
            DMatrix& second = work.get();
            eval_vj(second, tree->right);
            add_weighted(out, second, sign);
            break;
        }
        case ops::integral: {
            WorkVector tests(*this), trials(*this);
            // The tests supply the rows and eval_ba supplies the integrand's trial-function
            // entries, so entry (r, c) is test weight r times trial entry c.
            galerkin_weights(tests.get(), tree);
            eval_ba(trials.get(), tree->left);
            colrow(out, tests.get(), trials.get());
            break;
        }
        default: illegal_operator(tree);
    }
    current_node = caller;
}

// out += sign * (the block of the integral): each product goes straight into out, as
// the block's own entry times the sign would, where the shapes agree.
void Evaluator::add_integral_jacobian(DMatrix& out, const Tree* integral, double sign) {
    const Tree* caller = current_node;
    current_node = integral;
    WorkVector tests(*this), trials(*this);
    const DVector& column = tests.get();
    const DVector& row = trials.get();
    galerkin_weights(tests.get(), integral);
    eval_ba(trials.get(), integral->left);
    // Restored here, ahead of the early return, so that both ways out leave the caller's node in
    // place.
    current_node = caller;
    // column and row refer to the work vectors themselves, so their lengths mean something only
    // after the two calls above have filled them.
    const int rows = column.length(), columns = row.length();
    if (out.rows() == rows && out.columns() == columns) {
        for (int i = 1; i <= rows; ++i)
            for (int j = 1; j <= columns; ++j) out(i, j) += sign * (column[i] * row[j]);
        return;
    }
    // Reached when the shapes differ, for instance when the left operand was a 1x1 zero and the
    // integral is 6x6. The block is then built on its own and add_weighted enlarges out to hold
    // it.
    WorkMatrix work(*this);
    DMatrix& block = work.get();
    colrow(block, column, row);
    add_weighted(out, block, sign);
}

void Evaluator::vol_jacobian(DMatrix& m, const Tree* tree) {
    int n = element.ndof;
    zero(m, n, n);
    PointLoop loop(*this, tree);
    if (!tree || tree->op == ops::realzero) return;
    WorkMatrix work(*this);
    DMatrix& w = work.get();
    for (int i = 1; i <= volume_count; ++i) {
        loop.visit(volume_points, volume_data, i);
        eval_vj(w, tree);
        // Only a block with one column per trial function is summed. With n = 6, a 6x6 block is
        // added, a 6x1 block is passed over, and a 6x3 block raises the size mismatch unless all
        // its entries are zero.
        if (w.columns() == n) {
            double weight = volume_data[i].weight;
            for (int r = 1; r <= std::min(n, w.rows()); ++r)
                for (int c = 1; c <= n; ++c) m(r, c) += weight * w(r, c);
        } else if (w.columns() != 1 && !all_zero(w)) {
            jacobian_size_mismatch(tree, m, w);
        }
    }
}

void Evaluator::jacobian_size_mismatch(const Tree* tree, const DMatrix& m, const DMatrix& w) {
    // The tree and both matrices are written out before the error is raised, since raise_error
    // does not return. Without an error file only the error itself is reported.
    if (FILE* file = find_thread_context(thread_index)->error_file) {
        Tree::print_tree(tree, file, "VOL_JACOBIAN");
        std::fprintf(file, "%s\n", kSizeMismatch);
        m.print_table(file, "JM", 10, 10);
        w.print_table(file, "JW", 10, 10);
    }
    raise_error(tree, kSizeMismatch);
}

void Evaluator::field_global_jacobian(DMatrix& m, const Tree* tree) {
    // Starts as one column, with a row per test function, for the coupling to a global unknown.
    // Blocks are added over their own shape, so a block with more columns widens m instead of
    // raising an error as in vol_jacobian.
    zero(m, element.ndof, 1);
    PointLoop loop(*this, tree);
    if (!tree || tree->op == ops::realzero) return;
    WorkMatrix work(*this);
    DMatrix& w = work.get();
    for (int i = 1; i <= volume_count; ++i) {
        loop.visit(volume_points, volume_data, i);
        eval_vj(w, tree);
        add_weighted(m, w, volume_data[i].weight);
    }
}

// ---- side and leg Jacobians ----

void Evaluator::eval_sj(DVector& out, const Tree* tree) {
    // Gives the boundary integrand's entries per trial function at the current point, already
    // multiplied by the weight or normal component. The test-function factor is left to
    // boundary_jacobian.
    set_single(out, 0);
    if (!tree) return;
    const Tree* caller = current_node;
    current_node = tree;
    switch (tree->op) {
        case ops::realzero: case ops::integral: break;
        case ops::realval: out[1] = tree->val; break;
        case ops::negateop:
            eval_sj(out, tree->left);
            for (double& v : out) v = -v;
            break;
        case ops::passive: eval_sj(out, tree->left); break;
        case ops::addop: case ops::subop: {
            eval_sj(out, tree->left);
            // As in eval_vg, out holds the left operand while the right one is evaluated, and
            // combine spreads a single value over a longer partner.
            WorkVector work(*this);
            DVector& second = work.get();
            eval_sj(second, tree->right);
            combine(out, second, tree->op == ops::subop ? -1.0 : 1.0, tree);
            break;
        }
        case ops::bintegral: {
            eval_ba(out, tree->left);
            double factor = point_factor(current_point, tree->dc1);
            for (double& v : out) v *= factor;
            break;
        }
        default: illegal_operator(tree);
    }
    current_node = caller;
}

void Evaluator::surf_jacobian(DMatrix& m, const Tree* tree, int side) {
    if (side < 1 || side > kSidePointLists) exec_error("Illegal side number");
    boundary_jacobian(m, tree, side_points[side], side_data[side], side_count, side, 0);
}

void Evaluator::leg_jacobian(DMatrix& m, const Tree* tree, int leg) {
    if (leg < 1 || leg > kLegPointLists) exec_error("Illegal leg number");
    boundary_jacobian(m, tree, leg_points[leg], leg_data[leg], leg_count, 0, leg);
}

// m(j, k) grows by phi_j A_k: a single value A reaches column 1 only.
void Evaluator::boundary_jacobian(DMatrix& m, const Tree* tree, LocatorList& points,
                                  const std::vector<PointWeights>& weights, int count, int side, int leg) {
    int n = element.ndof;
    zero(m, n, n);
    TangentScope tangent(*this, side, leg);
    PointLoop loop(*this, tree);
    WorkVector work(*this);
    DVector& a = work.get();
    for (int j = 1; j <= count; ++j) {
        loop.visit(points, weights, j);
        eval_sj(a, tree);
        if (!locator->basis_ready) locator->eval_basis();
        const DVector& phi = locator->b;
        // Limits the columns to those a has and m can hold. With phi = {0.5, 0.25} and a = {2, 4},
        // a point adds the rows {1, 2} and {0.5, 1}.
        int columns = std::min(a.length(), n);
        for (int r = 1; r <= n; ++r)
            for (int k = 1; k <= columns; ++k) m(r, k) += phi[r] * a[k];
    }
}

// ---- global equations and mesh motion ----

void Evaluator::global_field_jacobian(DVector& out, const Tree* tree, const BitVector* regions) {
    // There is no point loop and no weight here: out is the row that eval_ba gives for the tree.
    // The region set is assigned first so that it is in place during that evaluation.
    region_set = regions;
    RootScope root(error_root, tree);
    eval_ba(out, tree);
}

void Evaluator::motion_jacobian(DMatrix& mx, bool use_x, DMatrix& my, bool use_y, DMatrix& mz, bool use_z,
                                const Tree* tree) {
    // Block c collects weight times g[r] times the slope of basis function k along axis c. That
    // slope is the relative rate at which the volume around the point changes when the mesh moves
    // along c by basis function k. The tree itself is evaluated, not differentiated.
    int n = element.ndof;
    // A null entry marks a direction that was not asked for; its matrix is neither cleared nor
    // resized.
    DMatrix* blocks[3] = {use_x ? &mx : nullptr, use_y ? &my : nullptr, use_z ? &mz : nullptr};
    for (DMatrix* m : blocks)
        if (m) zero(*m, n, n);
    PointLoop loop(*this, tree);
    if (!tree || tree->op == ops::realzero) return;
    WorkVector work(*this);
    DVector& g = work.get();
    for (int i = 1; i <= volume_count; ++i) {
        loop.visit(volume_points, volume_data, i);
        eval_vg(g, tree);
        if (g.length() == 0) continue;
        // The gradients are needed at the point just visited, so this runs inside the loop, and
        // only after an empty g has been ruled out.
        locator->eval_gradients();
        const DVector* gradients[3] = {&locator->bx, &locator->by, &locator->bz};
        double w = volume_data[i].weight;
        for (int c = 0; c < 3; ++c) {
            // A requested direction beyond the cell's dimension keeps its zero block, such as z in
            // a 2D cell. Otherwise a weight of 0.5, g[r] = 2 and a slope of 3 add 3 to entry (r,
            // k).
            if (!blocks[c] || c >= element.dim) continue;
            DMatrix& m = *blocks[c];
            const DVector& slope = *gradients[c];
            for (int r = 1; r <= n; ++r)
                for (int k = 1; k <= n; ++k) m(r, k) += w * element_of(g, r) * slope[k];
        }
    }
}
