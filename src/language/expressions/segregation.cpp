// Term segregation: a classified equation tree is rewritten so that its top node is a
// segregation node whose leaves hold the sums of the terms of each kind: kkkrhs
// (terms on the unknowns, the rest), kkktime (with and without time derivatives),
// kkkord (space-derivative orders 2 or 3, 1, 0) and kkkxyz (flux terms by derivative
// coordinate). The splitters read the class bytes the classifier stored; the slots
// of a kkkord node may be empty.
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/modifier.h"
#include "language/expressions/modifier_scopes.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"

using namespace tree_build;

namespace {

constexpr const char* kWho = "Expression Analyzer";

enum class Split { rhs, time, order };

int split_op(Split kind) {
    return kind == Split::rhs ? ops::kkkrhs : kind == Split::time ? ops::kkktime : ops::kkkord;
}
bool is_split(const Tree* t, Split kind) { return is(t, split_op(kind)); }
int slot_count(Split kind) { return kind == Split::order ? 3 : 2; }

// The slot a term belongs in: 1 where the predicate holds (on the unknowns, with a time
// derivative) and 2 otherwise; by order, 1 for orders 2 and 3, 2 for 1, 3 for 0.
int slot_of(const Tree* t, Split kind) {
    switch (kind) {
        case Split::rhs: return t->rhsclass == Varex ? 1 : 2;
        case Split::time: return t->Torder != 0 ? 1 : 2;
        default: return t->Xorder >= 2 ? 1 : t->Xorder == 1 ? 2 : 3;
    }
}

// The plain sum of a segregation node's parts, empty slots left out.
Tree* collapse(Tree* s) {
    Tree* sum = nullptr;
    for (int k = 1; k <= s->nleaf; ++k) {
        Tree* part = s->leaf(k);
        s->leaf(k) = nullptr;
        if (part) sum = sum ? at(add(sum, part), s) : part;
    }
    if (!sum) sum = real(0, s);
    Tree::delete_node(s);
    return sum;
}

Tree* collapse_if(Tree* t, Split kind) { return is_split(t, kind) ? collapse(t) : t; }

// slot o t, where an empty slot holds nothing: t, or -t for a difference.
Tree* join(Tree* slot, Tree* t, int op) {
    if (!slot) return op == ops::subop ? neg(t) : t;
    return binary(op, slot, t);
}

// A new segregation node with the term in its slot and the other slots empty.
Tree* split_node(Split kind, const Tree* place) {
    Tree* s = leaf_op(split_op(kind), place);
    s->left = s->right = s->extra = nullptr;
    return s;
}

// -S(x, y) becomes S(-x, -y).
Tree* push_negation(Tree* negation) {
    Tree* s = negation->left;
    negation->left = nullptr;
    Tree::delete_node(negation);
    for (int k = 1; k <= s->nleaf; ++k)
        if (s->leaf(k)) s->leaf(k) = neg(s->leaf(k));
    return s;
}

// u(S(x, y)) becomes S(u(x), u(y)), each new node a copy of u's header.
Tree* push_unary(Tree* node) {
    Tree* s = node->left;
    node->left = nullptr;
    bool first = true;
    for (int k = 1; k <= s->nleaf; ++k) {
        Tree* part = s->leaf(k);
        if (!part) continue;
        Tree* u = first ? node : Tree::copy_node(node);
        first = false;
        u->left = part;
        s->leaf(k) = u;
    }
    if (first) Tree::delete_node(node);
    return s;
}

}  // namespace

namespace {

// The addition step of a sum or difference whose leaves have been split.
Tree* addition_step(Tree* node, Split kind) {
    int op = node->op;
    Tree* a = node->left;
    Tree* b = node->right;
    bool sa = is_split(a, kind);
    bool sb = is_split(b, kind);
    int n = slot_count(kind);
    if (sa && sb) {
        for (int k = 1; k <= n; ++k) {
            Tree* bk = b->leaf(k);
            b->leaf(k) = nullptr;
            if (bk) a->leaf(k) = join(a->leaf(k), bk, op);
        }
        node->left = nullptr;
        Free_Tree(&node);   // frees b, emptied
        return a;
    }
    if (sa) {
        int k = slot_of(b, kind);
        a->leaf(k) = join(a->leaf(k), b, op);
        node->left = node->right = nullptr;
        Tree::delete_node(node);
        return a;
    }
    if (sb) {
        int j = slot_of(a, kind);
        for (int k = 1; k <= n; ++k) {
            Tree* bk = b->leaf(k);
            if (k == j) {
                b->leaf(k) = bk ? binary(op, a, bk) : a;
            } else if (bk && op == ops::subop) {
                b->leaf(k) = neg(bk);
            }
        }
        node->left = node->right = nullptr;
        Tree::delete_node(node);
        return b;
    }
    int ja = slot_of(a, kind);
    int jb = slot_of(b, kind);
    if (ja == jb) return node;
    Tree* s = split_node(kind, node);
    s->leaf(ja) = a;
    s->leaf(jb) = op == ops::subop ? neg(b) : b;
    node->left = node->right = nullptr;
    Tree::delete_node(node);
    return s;
}

}  // namespace

Tree* Modifier::segregate_rhs_addop(Tree* node) {
    TRACE_OWNED("Modifier::segregate_rhs_addop", thread);
    return addition_step(node, Split::rhs);
}

Tree* Modifier::segregate_torder_addop(Tree* node) {
    TRACE_OWNED("Modifier::segregate_torder_addop", thread);
    return addition_step(node, Split::time);
}

Tree* Modifier::segregate_xorder_addop(Tree* node) {
    TRACE_OWNED("Modifier::segregate_xorder_addop", thread);
    if (node->op == ops::subop) {
        // a - b becomes a + (-b); a split b takes the negation into its slots, so that
        // it stays a split node.
        Tree* negated = neg(node->right);
        node->right = is_split(negated->left, Split::order) ? push_negation(negated) : negated;
        Tree::set_op(node, ops::addop);
    }
    return addition_step(node, Split::order);
}

namespace {

// The parts of a product or quotient whose leaves have been split.
Tree* split_product(Tree* node, Split kind) {
    Tree*& a = node->left;
    Tree*& b = node->right;
    bool sa = is_split(a, kind);
    bool sb = is_split(b, kind);
    if (kind == Split::order) {
        if (node->op == ops::mulop) {
            if (!sa && sb && a->Xorder == 0) return Tree::distribute_left(node);
            if (sa && !sb && b->Xorder == 0) return Tree::distribute_right(node);
        } else {
            b = collapse_if(b, kind);
            if (sa) return Tree::distribute_right(node);
        }
    } else if (node->op == ops::mulop) {
        if (!sa && sb && slot_of(a, kind) != 1) return Tree::distribute_left(node);
        if (sa && !sb && slot_of(b, kind) != 1) return Tree::distribute_right(node);
    } else if (sa && !sb && slot_of(b, kind) != 1) {
        return Tree::distribute_right(node);
    }
    a = collapse_if(a, kind);
    b = collapse_if(b, kind);
    return node;
}

}  // namespace

// The splitters share one walk; kind chooses the predicate and the node.
namespace {

struct Splitter {
    Modifier& m;
    Split kind;

    Tree* split(Tree* t) {
        if (!t) return t;
        RecursionDepthScope nesting(m.depth);
        if (t->group > weirdops) Tree::illegal_op(t, kWho);
        switch (t->group) {
            case leafops: case vectorops: return t;
            case unops:
                if (t->op == ops::negateop) {
                    t->left = split(t->left);
                    return is_split(t->left, kind) ? push_negation(t) : t;
                }
                t->left = collapse_if(t->left, kind);
                return t;
            case binops:
                switch (t->op) {
                    case ops::addop: case ops::subop:
                        t->left = split(t->left);
                        t->right = split(t->right);
                        return addition(t);
                    case ops::mulop: case ops::divop:
                        t->left = split(t->left);
                        t->right = split(t->right);
                        return split_product(t, kind);
                    default:
                        t->left = collapse_if(t->left, kind);
                        if (kind != Split::order) t->right = collapse_if(t->right, kind);
                        return t;
                }
            case integrops:
                if (kind != Split::rhs) Tree::illegal_op(t, kWho);
                t->left = split(t->left);
                return is_split(t->left, kind) ? push_unary(t) : t;
            case derivops:
                if (kind != Split::time) return t;
                t->left = split(t->left);
                return is_split(t->left, kind) ? push_unary(t) : t;
            case complexops:
                if (kind != Split::time) return t;
                return complex_time(t);
            default:
                switch (t->op) {
                    case ops::ifthen: case ops::swageif: case ops::rampif: case ops::floorop: case ops::ceilop:
                    case ops::pointval: case ops::nodexyz: case ops::sumop: case ops::evalop:
                        return t;
                    default:
                        Tree::illegal_op(t, kWho);
                }
        }
    }

    Tree* addition(Tree* t) {
        switch (kind) {
            case Split::rhs: return m.segregate_rhs_addop(t);
            case Split::time: return m.segregate_torder_addop(t);
            default: return m.segregate_xorder_addop(t);
        }
    }

    Tree* complex_time(Tree* t) {
        switch (t->op) {
            case ops::complexval:
                t->left = split(t->left);
                t->right = split(t->right);
                return m.segregate_torder_addop(t);
            case ops::cexpop2: case ops::cargop2: case ops::clog2: case ops::cabs2: case ops::csqrtop2:
                Tree::illegal_op(t, "Invalid Complex segregation");
            case ops::realpart: case ops::imagpart:
                t->left = split(t->left);
                return is_split(t->left, kind) ? push_unary(t) : t;
            case ops::complex0:
                return t;
            default:   // the split stays under the operator
                t->left = split(t->left);
                return t;
        }
    }
};

}  // namespace

Tree* Modifier::segregate_rhs(Tree* tree) {
    TRACE_OWNED("Modifier::segregate_rhs", thread);
    return Splitter{*this, Split::rhs}.split(tree);
}

Tree* Modifier::segregate_torder(Tree* tree) {
    TRACE_OWNED("Modifier::segregate_torder", thread);
    return Splitter{*this, Split::time}.split(tree);
}

Tree* Modifier::segregate_xorder(Tree* tree) {
    TRACE_OWNED("Modifier::segregate_xorder", thread);
    return Splitter{*this, Split::order}.split(tree);
}

void Modifier::segregate_coord(Tree* term, Tree* out, int selector, bool negate) {
    TRACE_OWNED("Modifier::segregate_coord", thread);
    if (!term) return;
    switch (term->op) {
        case ops::negateop: segregate_coord(term->left, out, selector, !negate); return;
        case ops::addop:
            segregate_coord(term->left, out, selector, negate);
            segregate_coord(term->right, out, selector, negate);
            return;
        case ops::subop:
            segregate_coord(term->left, out, selector, negate);
            segregate_coord(term->right, out, selector, !negate);
            return;
        default: break;
    }
    int c = 0;
    if (term->op == ops::deriv) {
        c = term->dc1;
    } else {
        const Tree* factor = Tree::find_deriv_factor(term, selector);
        c = factor ? factor->dc1 : 0;
    }
    if (c < 1 || c > 3) return;
    // The term is linked, not copied: the caller's tree and out share it.
    Tree*& slot = out->leaf(c);
    slot = join(slot, term, negate ? ops::subop : ops::addop);
}
