// Building, copying, comparing and freeing expression trees.
#include "language/expressions/tree.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/tree_errors.h"
#include "language/expressions/tree_names.h"
#include "language/expressions/tree_walk.h"

// ---- allocation and initialisers ----

Tree* Tree::allocate() { return new Tree(); }

void Tree::init(int code) {
    uint8_t stored = clamp_op(code);
    *this = Tree();
    op = stored;
    group = TreeOpTable[stored].Group;
    nleaf = TreeOpTable[stored].Leaves;
}

void Tree::init_undef() { init(ops::undef); }

void Tree::init_index(int code, int number) {
    init(code);
    index = static_cast<int16_t>(number);
}

void Tree::init_index(int code, int number, bool keep_place) {
    std::shared_ptr<const TextLoc> place = keep_place ? where : nullptr;
    init_index(code, number);
    where = std::move(place);
}

void Tree::init_name(int code, const BString* name) {
    init(code);
    refname = name;
}

void Tree::init_index_name(int code, int number, const BString* name) {
    init_index(code, number);
    refname = name;
}

void Tree::init_at(int code, std::shared_ptr<const TextLoc> place) {
    init(code);
    where = std::move(place);
}

void Tree::CoordTag(int coordinate) {
    init_index(ops::coordop, coordinate);
    const TreeNames* names = thread_tree_names();
    refname = names ? names->coordinate_name(coordinate) : nullptr;
}

void Tree::init_real(double value) {
    init(ops::realval);
    val = value;
}

void Tree::init_real_at(std::shared_ptr<const TextLoc> place, double value) {
    init_real(value);
    where = std::move(place);
}

namespace {

Tree* new_real(double value) {
    Tree* node = Tree::allocate();
    node->init_real(value);
    return node;
}

}  // namespace

void Tree::init_vector_const(double x, double y, double z) {
    init_vector(new_real(x), new_real(y), new_real(z));
}

void Tree::init_vector(Tree* x, Tree* y, Tree* z) {
    init(ops::vector);
    left = x;
    right = y;
    extra = z;
}

void Tree::init_point(const DPoint3& p) {
    init(ops::pointval);
    left = new_real(p.x);
    right = new_real(p.y);
    extra = new_real(p.z);
}

void Tree::init_point_at(const DPoint3& p, std::shared_ptr<const TextLoc> place) {
    init_point(p);
    where = std::move(place);
}

// ---- constructors and setters ----

Tree* Tree::new_node(Tree* leaf, int code) {
    Tree* node = allocate();
    node->init(code);
    node->left = leaf;
    if (leaf) {
        node->rhsclass = leaf->rhsclass;
        node->valclass = leaf->valclass;
        node->Xorder = leaf->Xorder;
        node->Torder = leaf->Torder;
        node->where = leaf->where;
    }
    return node;
}

Tree* Tree::new_node_index(Tree* leaf, int code, int32_t number) {
    Tree* node = new_node(leaf, code);
    node->index = number;
    return node;
}

void Tree::set_op(Tree* node, int code) {
    if (!node) invalid_tree_address(node);
    node->op = clamp_op(code);
    node->group = TreeOpTable[node->op].Group;
    node->nleaf = TreeOpTable[node->op].Leaves;
}

void Tree::set_op_index(Tree* node, int code, int32_t number) {
    set_op(node, code);
    node->index = number;
}

// ---- copies and counts ----

namespace {

struct CopyStep {
    const Tree* source;
    Tree* copy;
};

// Pairs every node of a source tree with its copy, walking both together.
std::unordered_map<const Tree*, Tree*> pair_nodes(const Tree* source, Tree* copy) {
    std::unordered_map<const Tree*, Tree*> pairs;
    WalkStack<CopyStep> pending;
    pending.push({source, copy});
    while (!pending.empty()) {
        CopyStep step = pending.pop();
        pairs.emplace(step.source, step.copy);
        for (int k = 1; k <= step.source->nleaf; ++k)
            if (step.source->leaf(k)) pending.push({step.source->leaf(k), step.copy->leaf(k)});
    }
    return pairs;
}

}  // namespace

Tree* Tree::copy_tree(const Tree* tree) {
    if (!tree) return nullptr;
    Tree* copy = copy_node(tree);
    std::vector<Tree*> references;
    WalkStack<CopyStep> pending;
    pending.push({tree, copy});
    while (!pending.empty()) {
        CopyStep step = pending.pop();
        if (step.copy->op == ops::subref) references.push_back(step.copy);
        for (int k = 1; k <= step.source->nleaf; ++k) {
            const Tree* leaf = step.source->leaf(k);
            if (!leaf) continue;
            Tree* leaf_copy = copy_node(leaf);
            step.copy->leaf(k) = leaf_copy;
            pending.push({leaf, leaf_copy});
        }
    }
    if (references.empty()) return copy;
    // A reference must not point into the source when its definition was copied too:
    // freeing the source would leave it dangling.
    std::unordered_map<const Tree*, Tree*> pairs = pair_nodes(tree, copy);
    for (Tree* reference : references) {
        auto found = pairs.find(reference->left);
        if (found != pairs.end()) reference->left = found->second;
    }
    return copy;
}

Tree* Tree::copy_node(const Tree* node) {
    if (!node) return nullptr;
    Tree* copy = allocate();
    *copy = *node;
    return copy;
}

int Tree::count_nodes(const Tree* tree) {
    if (!tree) return 0;
    int count = 0;
    WalkStack<const Tree*> pending;
    pending.push(tree);
    while (!pending.empty()) {
        const Tree* node = pending.pop();
        ++count;
        for (int k = 1; k <= node->nleaf; ++k)
            if (node->leaf(k)) pending.push(node->leaf(k));
    }
    return count;
}

// ---- freeing ----

namespace {

bool freeable(Tree* node, ThreadContext*& context) {
    if (node->op <= ops::kLastLegal) return true;
    if (!context) context = find_thread_context(-1);
    log_message("Free_Tree %p ILLEGAL OP=%d\n", static_cast<void*>(node), node->op);
    FILE* job_log = context ? context->job_log : nullptr;
    if (job_log) std::fprintf(job_log, "Free_Tree %p ILLEGAL OP=%d\n", static_cast<void*>(node), node->op);
    if (context && context->trace) context->trace->dump(job_log ? job_log : log_stream() ? log_stream() : stderr);
    return false;
}

}  // namespace

// Freeing takes no trace entry and cannot raise: trees are freed by destructors, also
// while an error unwinds a trace stack that is full. The nodes waiting to be freed are
// kept in a list of their own, so a tree of any depth frees in the same stack space. A
// node with an illegal operator is kept with everything below it, and so is the
// pointer to it.
void Free_Tree(Tree** tree) {
    if (!*tree) return;
    ThreadContext* context = nullptr;   // looked up for a report only
    if (!freeable(*tree, context)) return;
    WalkStack<Tree*> pending;
    pending.push(*tree);
    *tree = nullptr;
    while (!pending.empty()) {
        Tree* node = pending.pop();
        for (int k = 1; k <= node->nleaf; ++k) {
            Tree*& slot = node->leaf(k);
            if (!slot || !freeable(slot, context)) continue;
            pending.push(slot);
            slot = nullptr;
        }
        delete node;
    }
}

void Tree::free_leaves(Tree* node) {
    if (!node) return;
    for (int k = 1; k <= node->nleaf; ++k) Free_Tree(&node->leaf(k));
}

Tree* Tree::delete_node(Tree* node) {
    if (!node) return nullptr;
    node->nleaf = 0;
    delete node;
    return nullptr;
}

void invalid_tree_address(const void* pointer) {
    tree_internal_error(format_text("Invalid Tree Address %p", pointer).c_str());
}

// ---- in-place restructuring ----

void Tree::make_real(Tree* node, double x) {
    if (!node) invalid_tree_address(node);
    free_leaves(node);
    node->nleaf = 0;
    node->group = leafops;
    node->dc1 = node->dc2 = node->dc3 = node->du1 = 0;
    node->op = x == 0 ? ops::realzero : ops::realval;
    node->right = nullptr;
    node->extra = nullptr;
    node->val = x;
}

Tree* Tree::select_leaf(Tree* node, int k) {
    if (!node) invalid_tree_address(node);
    if (k < 1 || k > node->nleaf) tree_node_error(node, "Illegal Leaf Selector");
    Tree* kept = node->leaf(k);
    node->leaf(k) = nullptr;
    free_leaves(node);
    delete_node(node);
    return kept;
}

Tree* Tree::distribute_unary(Tree* node) {
    if (!node) invalid_tree_address(node);
    Tree* inner = node->left;
    if (!inner || inner->nleaf != 2) return node;
    for (int k = 1; k <= 2; ++k) {
        // Each new node carries the whole operator: its exponent or derivative
        // coordinates, not the first coordinate alone.
        Tree* part = new_node_index(inner->leaf(k), node->op, node->index);
        part->dc1 = node->dc1;
        part->dc2 = node->dc2;
        part->dc3 = node->dc3;
        part->du1 = node->du1;
        inner->leaf(k) = part;
    }
    node->left = nullptr;
    delete_node(node);
    return inner;
}

namespace {

// o over (first, second), with o's index; the new node takes its classes from first.
Tree* operator_over(const Tree* model, Tree* first, Tree* second) {
    Tree* node = Tree::new_node_index(first, model->op, model->index);
    node->right = second;
    return node;
}

}  // namespace

Tree* Tree::distribute_left(Tree* node) {
    if (!node) invalid_tree_address(node);
    Tree* inner = node->right;
    if (!inner || inner->nleaf < 2) return node;
    Tree* operand = node->left;
    bool placed = false;
    for (int k = 1; k <= inner->nleaf; ++k) {
        Tree* slot = inner->leaf(k);
        if (!slot) continue;   // an empty slot stays empty
        if (!placed) {
            node->right = slot;
            inner->leaf(k) = node;
            placed = true;
        } else {
            inner->leaf(k) = operator_over(node, copy_tree(operand), slot);
        }
    }
    if (!placed) {
        node->right = nullptr;
        Free_Tree(&node);
    }
    return inner;
}

Tree* Tree::distribute_right(Tree* node) {
    if (!node) invalid_tree_address(node);
    Tree* inner = node->left;
    if (!inner || inner->nleaf < 2) return node;
    Tree* operand = node->right;
    bool placed = false;
    for (int k = 1; k <= inner->nleaf; ++k) {
        Tree* slot = inner->leaf(k);
        if (!slot) continue;
        if (!placed) {
            node->left = slot;
            inner->leaf(k) = node;
            placed = true;
        } else {
            inner->leaf(k) = operator_over(node, slot, copy_tree(operand));
        }
    }
    if (!placed) {
        node->left = nullptr;
        Free_Tree(&node);
    }
    return inner;
}

Tree* Tree::sum_leaves(Tree* node) {
    if (!node) invalid_tree_address(node);
    if (node->nleaf == 3) {
        Tree* third = node->extra;
        node->extra = nullptr;
        set_op(node, ops::addop);
        Tree* top = new_node(node, ops::addop);
        top->right = third;
        return top;
    }
    Free_Tree(&node->extra);
    set_op(node, ops::addop);
    return node;
}

// ---- equality ----

namespace {

bool same_text(const BString* a, const BString* b) {
    if (a == b) return true;
    const char* x = a ? a->c_str() : "";
    const char* y = b ? b->c_str() : "";
    int nx = a ? a->length() : 0;
    int ny = b ? b->length() : 0;
    return nx == ny && std::memcmp(x, y, nx) == 0;
}

// Leaf operators: the same operator on both sides.
bool same_leaf(const Tree* a, const Tree* b) {
    switch (a->op) {
        case ops::undef: case ops::realzero: case ops::stageval: case ops::voljac: case ops::Rlambda:
        case ops::Ilambda: case ops::mode: case ops::dotwate: case ops::scalesize: case ops::cellsize:
            return true;
        case ops::realval:
            return a->val == b->val;
        case ops::coordop: case ops::fargop: case ops::globalmin: case ops::globalmax: case ops::timemin:
        case ops::timemax: case ops::areaint: case ops::volint: case ops::surfint: case ops::bdryint:
        case ops::timeint: case ops::deltat: case ops::sumvar:
            return a->index == b->index;
        // The derivative coordinates of these were compared before.
        case ops::varble: case ops::vardot: case ops::globalvar: case ops::globaldot: case ops::jump:
        case ops::arrayref: case ops::matrixref: case ops::param: case ops::stageparam: case ops::febasis:
        case ops::tableval: case ops::fitfun: case ops::SAVE: case ops::LUMP: case ops::valop:
        case ops::errorval: case ops::gminspot: case ops::gmaxspot: case ops::tminspot: case ops::tmaxspot:
            return a->index == b->index;
        case ops::oldvarble: case ops::xferval:
            return a->index == b->index && a->idat == b->idat;
        case ops::treestring:
            return same_text(a->refname, b->refname);
        default:
            return false;
    }
}

// What the test of one pair of nodes decides before their leaves are looked at: the
// pair is equal or unequal, or it is equal when its leaf pairs are.
struct PairTest {
    enum Verdict { unequal, equal, leaves };
    Verdict verdict = unequal;
    int count = 0;              // leaf pairs to compare
    bool may_commute = false;   // when they differ, the first two may still match crosswise
    int chain_from = 0;         // leaf pairs from this one on are argument chains (0: none)
};

PairTest decided(bool equal) { return {equal ? PairTest::equal : PairTest::unequal}; }

PairTest leaf_pairs(int count, bool may_commute = false) {
    if (count == 0) return decided(true);
    return {PairTest::leaves, count, may_commute};
}

// The argument chains of two function calls are compared as far as both go: a chain
// ends at a missing link or a realzero. A chain that is not made of links is compared
// as a whole, its slots being no links to follow.
bool chain_ends(const Tree* x, const Tree* y) {
    return !x || !y || x->op == ops::realzero || y->op == ops::realzero;
}

PairTest test_weird(const Tree* a, const Tree* b) {
    switch (a->op) {
        case ops::ifthen: case ops::swageif: case ops::rampif:
        case ops::pointvec: case ops::pointval: case ops::sumop: case ops::cylspec:
            return leaf_pairs(3);
        case ops::evalop:
            return leaf_pairs(2);
        case ops::movepoint:
            return decided(a->index == b->index);
        case ops::nodexyz:
            return a->kdat == b->kdat ? leaf_pairs(1) : decided(false);
        case ops::function: {
            if (a->index != b->index || a->nleaf != b->nleaf) return decided(false);
            PairTest test = leaf_pairs(1);
            test.chain_from = 1;
            return test;
        }
        case ops::subref:
            return decided(a->left == b->left);
        default:
            return decided(false);
    }
}

bool indexed_unop(int op) {
    return op == ops::intpower || (op >= ops::besjop && op <= ops::beskop) || op == ops::arrayix;
}

// One pair of nodes; as_chain when the pair are links of two argument chains.
PairTest test_pair(const Tree* a, const Tree* b, bool as_chain) {
    if (as_chain) {
        if (chain_ends(a, b)) return decided(true);
        if (a->op == ops::argchain && b->op == ops::argchain) {
            PairTest test = leaf_pairs(2);
            test.chain_from = 2;
            return test;
        }
    }
    if (a == b) return decided(true);
    if (!a || !b) return decided(false);
    if (a->op != b->op) {
        if (a->op == ops::subref) return decided(a->left == b);
        if (b->op == ops::subref) return decided(b->left == a);
        return decided(false);
    }
    if (a->dc1 != b->dc1 || a->dc2 != b->dc2 || a->dc3 != b->dc3 || a->du1 != b->du1) return decided(false);
    switch (a->group) {
        case leafops:
            return decided(same_leaf(a, b));
        case unops:
            if (a->op == ops::randomf) return decided(false);
            if (indexed_unop(a->op) && a->index != b->index) return decided(false);
            return leaf_pairs(1);
        case binops:
            if (a->op == ops::matrixix) return a->index == b->index ? leaf_pairs(2) : decided(false);
            return leaf_pairs(2, op_commutes(a->op));
        case integrops:
            return a->index == b->index ? leaf_pairs(1) : decided(false);
        case derivops:
            return leaf_pairs(1);
        case complexops:
        case vectorops:
            if (a->op == ops::complex0 || a->op == ops::nullvector || a->op == ops::unormop) return decided(true);
            if (a->nleaf != b->nleaf) return decided(false);
            return leaf_pairs(a->nleaf, op_commutes(a->op));
        case weirdops:
            return test_weird(a, b);
        default:
            return decided(false);
    }
}

// A pair whose leaf pairs are being compared, next the one under way.
struct OpenPair {
    const Tree* a;
    const Tree* b;
    PairTest test;
    int next;
    bool crosswise;   // leaves 1 and 2 of b are taken the other way round

    const Tree* leaf_of_a() const { return a->leaf(next); }
    const Tree* leaf_of_b() const { return b->leaf(crosswise ? 3 - next : next); }
    bool leaf_as_chain() const { return test.chain_from > 0 && next >= test.chain_from; }
};

}  // namespace

// The pairs whose leaves are still to be compared wait on a list of their own, so that
// two trees of any depth compare in the same stack space.
bool Tree::same_tree(const Tree* a, const Tree* b) {
    WalkStack<OpenPair, 32> open;
    bool as_chain = false;
    for (;;) {
        PairTest test = test_pair(a, b, as_chain);
        bool equal = test.verdict == PairTest::equal;
        if (test.verdict == PairTest::leaves) {
            open.push({a, b, test, 1, false});
        } else {
            // Hand the verdict up to the open pairs until one has a leaf pair left to try.
            for (;;) {
                if (open.empty()) return equal;
                OpenPair& pair = open.top();
                if (equal && pair.next < pair.test.count) {
                    ++pair.next;
                    break;
                }
                if (!equal && pair.test.may_commute && !pair.crosswise) {
                    pair.crosswise = true;
                    pair.next = 1;
                    pair.test.count = 2;
                    break;
                }
                open.pop();
            }
        }
        const OpenPair& pair = open.top();
        a = pair.leaf_of_a();
        b = pair.leaf_of_b();
        as_chain = pair.leaf_as_chain();
    }
}

// ---- reports ----

void Tree::illegal_op(const Tree* node, const char* who) {
    std::string text = format_text("%s has encountered\nan ILLEGAL OPERATOR (%s)", who ? who : "",
                                   trap_name(node ? int{node->op} : int{ops::lastop}));
    ThreadContext* context = find_thread_context(-1);
    if (context && context->job_log) std::fprintf(context->job_log, "%s\n", text.c_str());
    tree_node_error(node, text.c_str());
}
