// Common subexpressions and the whole-tree scans of the formulation: time-derivative
// splits, the coefficient of a variable derivative, constant replacements, variable
// search, angle-flag propagation and plane coefficients.
#include <algorithm>
#include <utility>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/pointer_vector.h"
#include "baselib/runtime/rt_exception.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "language/expressions/tree_walk.h"

// ---- common subexpressions ----

namespace {

// Finds and numbers repeated subexpressions, and makes the whole-tree rewrites and searches by
// which a formulation is taken apart. Sharing takes two steps in this order: find_duplicates turns
// later copies of an expression into subref nodes pointing at the first, then link_common numbers
// each target and turns it into a subdef. The three time-derivative passes share their rules for
// sums and other nodes, and each reports by a bool whether it met a term of its kind, which
// decides the side of a sum that is set to 0. Nodes are rewritten in place, so the pointers held
// by their parents stay valid.
bool is_conditional(int op) { return op == ops::ifthen || op == ops::swageif || op == ops::rampif; }
// Leaf k, or null beyond the node's leaves: slots past nleaf hold no trees.
Tree* leaf_or_null(Tree* t, int k) { return k <= t->nleaf ? t->leaf(k) : nullptr; }
// Nodes with such a value can be matched only as a whole, since find_match does not look below
// them.
bool holds_collection(const Tree* t) {
    return t->valclass == vclass::Array || t->valclass == vclass::Matrix || t->valclass == vclass::Tensor;
}

}  // namespace

// Leaves are searched before the node itself is compared, and the search stops when it meets the
// target by address. Getting the target back therefore means that no equal tree comes earlier,
// which find_duplicates relies on to keep the first copy. Of a conditional only leaf 3 is
// searched, so that nothing in leaf 1 or 2 becomes the shared copy for a node outside them.
Tree* Tree::find_match(Tree* root, const Tree* target) {
    if (!root) return nullptr;
    if (root == target) return root;
    if (root->nleaf > 0) {
        if (is_conditional(root->op)) {
            if (Tree* m = find_match(leaf_or_null(root, 3), target)) return m;
        } else if (root->op != ops::valop && root->op != ops::evalop && root->op != ops::cylspec &&
                   !holds_collection(root)) {
            for (int k = 1; k <= root->nleaf; ++k)
                if (Tree* m = find_match(root->leaf(k), target)) return m;
        }
    }
    return same_tree(root, target) ? root : nullptr;
}

// root is the region in which a copy may be found, and node the part being checked. For a product
// of two equal sums a+b, the left sum finds itself and stays, while the right one finds the left
// and becomes a subref to it.
void Tree::find_duplicates(Tree* root, Tree* node) {
    if (!root || !node) return;
    switch (node->op) {
        case ops::ifthen: case ops::swageif: case ops::rampif: {
            Tree* first = leaf_or_null(node, 1);
            Tree* second = leaf_or_null(node, 2);
            // Each branch is a region of its own, so an expression in one branch is not replaced
            // by a reference into the other or to a place outside both.
            find_duplicates(first, first);
            find_duplicates(second, second);
            return;
        }
        case ops::valop: case ops::evalop: case ops::fuzzdif: case ops::integral: case ops::bintegral: {
            Tree* first = leaf_or_null(node, 1);
            find_duplicates(first, first);
            return;
        }
        case ops::sumop: {
            // The summed leaf is checked only against itself, so nothing in it becomes a reference
            // to a place outside the sum.
            Tree* summed = leaf_or_null(node, 3);
            find_duplicates(summed, summed);
            return;
        }
        default:
            break;
    }
    if (node->nleaf == 0) return;
    // Leaves go first, so small repeats are replaced before the node above them is compared, and
    // by then its own leaves may already be subrefs. Nodes without leaves have returned above and
    // are not shared.
    for (int k = 1; k <= node->nleaf; ++k) find_duplicates(root, node->leaf(k));
    if (node->op == ops::realzero || node->op == ops::realval) return;
    Tree* match = find_match(root, node);
    if (!match || match == node) return;
    // The leaves are freed before left is overwritten, which would lose them. From here on left
    // points at a tree that also hangs from its own parent, so freeing it through the subref as
    // well would free it twice.
    free_leaves(node);
    set_op(node, ops::subref);
    node->left = match;
    node->right = nullptr;
    node->extra = nullptr;
    node->index = 0;
    node->dc1 = node->dc2 = node->dc3 = node->du1 = 0;
}

namespace {

// The subdef that takes the target's place; its one leaf is the target's former self.
void make_definition(Tree* target, int number) {
    // The target's contents move to a copy while the target keeps its address, because its parent,
    // the subrefs and the table all refer to it by that address.
    Tree* former = Tree::copy_node(target);
    Tree::set_op(target, ops::subdef);
    target->left = former;
    target->right = nullptr;
    target->extra = nullptr;
    target->index = number;
    target->dc1 = target->dc2 = target->dc3 = target->du1 = 0;
}

void link_walk(Tree* t, PVector& table, int depth) {
    if (!t) return;
    for (int k = 1; k <= t->nleaf; ++k) link_walk(t->leaf(k), table, depth + 1);
    if (t->op != ops::subref) return;
    if (!t->left) tree_internal_error(format_text("%*sINVALID SUBREF", depth, "").c_str());
    // This is asked before find_or_push, after which every target would look known. With two
    // subrefs to one target, the first enters it and makes the subdef; the second gets the same
    // number and leaves the target alone.
    bool added = table.find(t->left) < 0;
    int number = table.find_or_push(t->left);
    t->index = number;
    if (number > Tree::kMaxSubexpressions) tree_node_error(t, "Common Subexpression Table has Overflowed.");
    // Every target new to the table becomes a definition, also one placed in a slot
    // that was emptied: the evaluator computes only subdefs.
    if (added) make_definition(t->left, number);
}

}  // namespace

// The table belongs to the caller, so numbering carries on across trees linked with the same
// table.
void Tree::link_common(Tree* tree, PVector& table) { link_walk(tree, table, 0); }

// Walks two trees of the same shape side by side and counts the places where both hold the very
// same node. Everything below a shared node is shared too, so a shared sum of two nodes without
// leaves counts as 3. Two nulls count as 0.
int Find_Duplicate_Links(const Tree* a, const Tree* b) {
    if (!a && !b) return 0;
    if (!a || !b || (a != b && a->op != b->op)) tree_internal_error("Trees don't match in Find_Duplicate_Links");
    int shared = a == b ? 1 : 0;
    for (int k = 1; k <= a->nleaf; ++k) shared += Find_Duplicate_Links(a->leaf(k), b->leaf(k));
    return shared;
}

// ---- time-derivative passes ----

namespace {

bool has_time(const Tree* t) { return t->dc1 == kTimeCoordinate || t->dc2 == kTimeCoordinate; }

// Drops the time coordinate of a quantity: from dc1 (dc2 moves down) or from dc2.
void drop_time(Tree* t) {
    // Only one time coordinate is taken out. With time in both slots the second moves down and dc1
    // still reads time afterwards, which is how the callers detect a second time derivative.
    if (t->dc1 == kTimeCoordinate) {
        t->dc1 = t->dc2;
        t->dc2 = 0;
    } else if (t->dc2 == kTimeCoordinate) {
        t->dc2 = 0;
    }
}

// Time in dc1 or dc2 becomes the dot form of the quantity.
void fold_time(Tree* t, int dot_op) {
    if (!has_time(t)) return;
    // Noted before drop_time changes dc1. With x in dc1 and time in dc2 the node becomes the dot
    // form with x still in dc1, and no error is raised.
    bool first = t->dc1 == kTimeCoordinate;
    drop_time(t);
    Tree::set_op(t, dot_op);
    if (first && t->dc1 == kTimeCoordinate) tree_node_error(t, "Illegal Second Time Derivative");
}

using Pass = bool (*)(Tree*);

// addop and subop: both sides; when one side alone reports, the other becomes 0.
bool pass_sum(Tree* t, Pass pass) {
    // Both sides are passed before either is cleared, since a pass also rewrites what it walks
    // through. If neither side reports, both stay and the caller decides about the whole sum.
    bool a = t->left ? pass(t->left) : false;
    bool b = t->right ? pass(t->right) : false;
    if (a && !b && t->right) Tree::make_real(t->right, 0);
    if (b && !a && t->left) Tree::make_real(t->left, 0);
    return a || b;
}

// The rules shared by the three passes for the nodes they do not treat themselves.
bool pass_common(Tree* t, Pass pass) {
    if (t->op == ops::addop || t->op == ops::subop) return pass_sum(t, pass);
    if (t->op == ops::negateop) return t->left ? pass(t->left) : false;
    // The first leaf to report ends the loop, so the leaves after it are not passed.
    for (int k = 1; k <= t->nleaf; ++k)
        if (t->leaf(k) && pass(t->leaf(k))) return true;
    return false;
}

// The calls are kept out of the || expression, which would skip the right side and its rewrites
// once the left had reported.
bool pass_both(Tree* t, Pass pass) {
    bool a = t->left ? pass(t->left) : false;
    bool b = t->right ? pass(t->right) : false;
    return a || b;
}

}  // namespace

// Reports terms whose basis carried a time derivative. Variables turn into their dot form but
// report nothing, so in a sum of such a variable term and a time-differentiated basis term the
// variable term becomes 0.
bool Tree::check_time_derivs(Tree* t) {
    if (!t) return false;
    switch (t->op) {
        case ops::varble: fold_time(t, ops::vardot); return false;
        case ops::globalvar: fold_time(t, ops::globaldot); return false;
        case ops::febasis: {
            if (!has_time(t)) return false;
            bool first = t->dc1 == kTimeCoordinate;
            drop_time(t);
            if (first && t->dc1 == kTimeCoordinate) tree_node_error(t, "Illegal Second Time Derivative");
            // The basis times the time weight: mulop(dotwate, basis).
            Tree* basis = copy_node(t);
            Tree* weight = allocate();
            weight->init_at(ops::dotwate, t->where);
            // The node itself becomes the product, so its parent needs no change. The copy used as
            // the right factor is taken after drop_time and before the fields here are reset, so
            // it keeps the remaining derivatives without the time.
            set_op_index(t, ops::mulop, 0);
            t->refname = nullptr;
            t->dc1 = t->dc2 = t->dc3 = t->du1 = 0;
            t->left = weight;
            t->right = basis;
            t->extra = nullptr;
            return true;
        }
        case ops::mulop: return pass_both(t, check_time_derivs);
        default: return pass_common(t, check_time_derivs);
    }
}

bool Tree::split_static(Tree* t) {
    if (!t) return false;
    switch (t->op) {
        case ops::varble: fold_time(t, ops::vardot); return false;
        case ops::globalvar: fold_time(t, ops::globaldot); return false;
        // The counterpart of check_time_derivs: a basis without time in dc1 reports, so in f *
        // basis + g * (basis with time in dc1) the second term becomes 0.
        case ops::febasis: return t->dc1 != kTimeCoordinate;
        case ops::mulop: return pass_both(t, split_static);
        default: return pass_common(t, split_static);
    }
}

bool Tree::strip_time_derivs(Tree* t) {
    if (!t) return false;
    switch (t->op) {
        case ops::varble: case ops::globalvar: case ops::febasis:
            if (!has_time(t)) return false;
            if (t->op != ops::febasis && t->dc1 == kTimeCoordinate && t->dc2 == kTimeCoordinate)
                tree_node_error(t, "Illegal Second Time Derivative");
            drop_time(t);
            return true;
        // A dot form goes back to the plain quantity without reporting, unlike a time coordinate
        // removed from a derivative slot above.
        case ops::vardot: set_op(t, ops::varble); return false;
        case ops::globaldot: set_op(t, ops::globalvar); return false;
        case ops::mulop: {
            bool a = t->left ? strip_time_derivs(t->left) : false;
            bool b = t->right ? strip_time_derivs(t->right) : false;
            if (a && b) tree_node_error(t, "Illegal Product of Time Derivatives");
            return a || b;
        }
        default: return pass_common(t, strip_time_derivs);
    }
}

// ---- coefficients and constant replacements ----

bool Tree::coefficient_of(Tree* t, int variable, int c1, int c2) {
    // The tree is rewritten until its value is the coefficient sought. For 3 * u_x + v, asked for
    // u with c1 = x and c2 = 0, u_x becomes 1 and v becomes 0, leaving 3 * 1 + 0. A result of
    // false means that nothing was changed.
    if (!t) return false;
    switch (t->op) {
        case ops::varble:
            // The slots must agree in order as well: a derivative stored as x, y is not found when
            // y, x is asked for.
            if (t->index != variable || t->dc1 != c1 || t->dc2 != c2) return false;
            make_real(t, 1);
            return true;
        case ops::negateop: case ops::divop:
            return coefficient_of(t->left, variable, c1, c2);
        case ops::addop: case ops::subop: {
            bool a = coefficient_of(t->left, variable, c1, c2);
            bool b = coefficient_of(t->right, variable, c1, c2);
            if (a && !b && t->right) make_real(t->right, 0);
            if (b && !a && t->left) make_real(t->left, 0);
            return a || b;
        }
        case ops::mulop: {
            bool a = coefficient_of(t->left, variable, c1, c2);
            bool b = coefficient_of(t->right, variable, c1, c2);
            return a || b;
        }
        default:
            return false;
    }
}

namespace {

template <class Visit>
void each_node(Tree* t, Visit visit) {
    visit_leaves_first(t, visit);
}

}  // namespace

void Tree::basis_to_constants(Tree* tree) {
    each_node(tree, [](Tree* t) {
        // The basis is treated as the constant 1, so one with a derivative coordinate in dc1
        // becomes 0.
        if (t->op == ops::febasis) make_real(t, t->dc1 == 0 ? 1 : 0);
    });
}

void Tree::lambda_to_constants(Tree* tree) {
    each_node(tree, [](Tree* t) {
        if (t->op == ops::Rlambda || t->op == ops::Lambda) make_real(t, 1);
        if (t->op == ops::Ilambda) make_real(t, 0);
    });
}

void Tree::set_stage_value(Tree* tree, double value) {
    each_node(tree, [value](Tree* t) {
        if (t->op == ops::stageval) make_real(t, value);
    });
}

// ---- searches ----

namespace {

bool is_variable_like(int op) {
    switch (op) {
        case ops::varble: case ops::vardot: case ops::globalvar: case ops::globaldot: case ops::jump:
        case ops::varrayref: case ops::errorval:
            return true;
        default:
            return false;
    }
}

// The index is tested against this before it is cast to 16 bits; otherwise 65537 would wrap to 1
// and be taken for variable 1.
constexpr int32_t kLargestSetNumber = 0xffff;   // the set holds 16-bit numbers

}  // namespace

// The nodes still to search wait on a list, the next on top, so that the leaves are
// searched in slot order at any depth.
Tree* Tree::find_var(Tree* tree, const NVector& set) {
    WalkStack<Tree*> pending;
    if (tree) pending.push(tree);
    while (!pending.empty()) {
        Tree* t = pending.pop();
        if (is_variable_like(t->op)) {
            bool listed =
                t->index >= 0 && t->index <= kLargestSetNumber && set.find(static_cast<uint16_t>(t->index)) > 0;
            if (listed) return t;
            // The search does not go below a variable-like node, listed or not, so a variable
            // inside the index of a varrayref is not found.
            continue;
        }
        for (int k = t->nleaf; k >= 1; --k)
            if (t->leaf(k)) pending.push(t->leaf(k));
    }
    return nullptr;
}

// Follows products and quotients downward and returns the deriv factor of the first link that has
// one. When the walk ends without one, the node it stopped at is overwritten with 0 and returned,
// so this search can change the tree. Null comes back only for a null tree.
Tree* Tree::find_deriv_factor(Tree* tree, int variable) {
    Tree* t = tree;
    while (t) {
        bool product = t->op == ops::mulop;
        bool quotient = t->op == ops::divop;
        if (!product && !quotient) break;
        Tree* l = t->left;
        Tree* r = t->right;
        bool l_deriv = l && l->op == ops::deriv;
        bool r_deriv = r && r->op == ops::deriv;
        if (product) {
            if (r_deriv && l && l->Xorder == 0) return r;
            if (l_deriv) {
                if (!r_deriv || r->Xorder == 0) return l;
                // Both factors are derivatives here. The right one is returned when it applies
                // directly to the wanted variable, otherwise the left one.
                const Tree* of = r->left;
                return of && of->op == ops::varble && of->index == variable ? r : l;
            }
            if (r_deriv) return r;
        } else {
            if (l_deriv) return l;
            if (r_deriv) return r;
        }
        // The left side is preferred; if it is a product or quotient, the right side is not
        // searched afterwards.
        if (l && (l->op == ops::mulop || l->op == ops::divop))
            t = l;
        else if (r && (r->op == ops::mulop || r->op == ops::divop))
            t = r;
        else
            break;
    }
    if (!t) return nullptr;
    make_real(t, 0);
    return t;
}

// Gives the largest number of components among the vector nodes, or 0 when the tree has none.
int Tree::vector_size(const Tree* t) {
    int size = 0;
    visit_leaves_first(t, [&size](const Tree* node) {
        if (node->op == ops::vector) size = std::max<int>(size, node->nleaf);
    });
    return size;
}

// A node's leaves are marked before the node, so their flags hold the angle marks of
// everything below them.
int Tree::mark_angles(Tree* t) {
    constexpr int kAngles = tree_flag::DEGREES | tree_flag::RADIANS;
    int all = 0;
    visit_leaves_first(t, [&all](Tree* node) {
        int below = 0;
        for (int k = 1; k <= node->nleaf; ++k)
            if (node->leaf(k)) below |= node->leaf(k)->bitflags;
        node->bitflags |= below & kAngles;
        // The result collects every flag bit in the tree, while the line above hands only the
        // angle marks upward; a mark such as DELETED stays on its own node.
        all |= node->bitflags;
    });
    return all;
}

namespace {

// Slots 1 to 3 of the coefficient array belong to the coordinates and slot 4 to the constant. Slot
// 0 is not touched, so the array needs five elements.
constexpr int kConstantTerm = 4;

bool is_constant(const Tree* t) { return t && (t->op == ops::realval || t->op == ops::realzero); }
double constant_of(const Tree* t) { return t->op == ops::realzero ? 0 : t->val; }
// Only the three Cartesian coordinates have a coefficient of their own.
bool is_plane_coordinate(const Tree* t) { return t && t->op == ops::coordop && t->index >= 1 && t->index <= 3; }

}  // namespace

// Values are added to the array, so the caller has to clear it first. sign carries the minus signs
// met on the way down: 2*x - (y - 3), with x and y as coordinates 1 and 2, adds 2 to slot 1, -1 to
// slot 2 and, the sign having flipped twice, +3 to slot 4.
void Tree::planar_coefficients(Tree* t, double* coefficients, double sign) {
    if (!t) tree_node_error(t, "Planar Surface Required");
    switch (t->op) {
        case ops::negateop: return planar_coefficients(t->left, coefficients, -sign);
        case ops::addop:
            planar_coefficients(t->left, coefficients, sign);
            return planar_coefficients(t->right, coefficients, sign);
        case ops::subop:
            planar_coefficients(t->left, coefficients, sign);
            return planar_coefficients(t->right, coefficients, -sign);
        case ops::realval: case ops::realzero: coefficients[kConstantTerm] += sign * constant_of(t); return;
        case ops::coordop:
            if (!is_plane_coordinate(t)) break;
            coefficients[t->index] += sign;
            return;
        case ops::mulop:
            // The factors are swapped in the tree itself, x*2 becoming 2*x, so that the one case
            // below serves both orders.
            if (is_plane_coordinate(t->left) && is_constant(t->right)) std::swap(t->left, t->right);
            if (is_constant(t->left) && is_plane_coordinate(t->right)) {
                coefficients[t->right->index] += sign * constant_of(t->left);
                return;
            }
            break;
        default:
            break;
    }
    tree_node_error(t, "Planar Surface Required");
}
