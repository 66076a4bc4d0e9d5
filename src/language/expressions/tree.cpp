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

// Copies the nodes below a copy, collecting the copied subrefs.
void copy_leaves(const Tree* source, Tree* copy, std::vector<Tree*>& references) {
    if (copy->op == ops::subref) references.push_back(copy);
    for (int k = 1; k <= source->nleaf; ++k) {
        const Tree* leaf = source->leaf(k);
        if (!leaf) continue;
        Tree* leaf_copy = Tree::copy_node(leaf);
        copy->leaf(k) = leaf_copy;
        copy_leaves(leaf, leaf_copy, references);
    }
}

void pair_nodes(const Tree* source, Tree* copy, std::unordered_map<const Tree*, Tree*>& pairs) {
    pairs.emplace(source, copy);
    for (int k = 1; k <= source->nleaf; ++k)
        if (source->leaf(k)) pair_nodes(source->leaf(k), copy->leaf(k), pairs);
}

}  // namespace

Tree* Tree::copy_tree(const Tree* tree) {
    if (!tree) return nullptr;
    Tree* copy = copy_node(tree);
    std::vector<Tree*> references;
    copy_leaves(tree, copy, references);
    if (references.empty()) return copy;
    // A reference must not point into the source when its definition was copied too:
    // freeing the source would leave it dangling.
    std::unordered_map<const Tree*, Tree*> pairs;
    pair_nodes(tree, copy, pairs);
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
    int count = 1;
    for (int k = 1; k <= tree->nleaf; ++k) count += count_nodes(tree->leaf(k));
    return count;
}

// ---- freeing ----

void Free_Tree(Tree** tree) {
    TRACE("Free_Tree");
    Tree* node = *tree;
    if (!node) return;
    if (node->op > ops::kLastLegal) {
        log_message("Free_Tree %p ILLEGAL OP=%d\n", static_cast<void*>(node), node->op);
        ThreadContext* context = trace_scope_.context();
        FILE* job_log = context ? context->job_log : nullptr;
        if (job_log) std::fprintf(job_log, "Free_Tree %p ILLEGAL OP=%d\n", static_cast<void*>(node), node->op);
        if (context && context->trace) context->trace->dump(job_log ? job_log : log_stream() ? log_stream() : stderr);
        return;
    }
    for (int k = 1; k <= node->nleaf; ++k) Free_Tree(&node->leaf(k));
    delete node;
    *tree = nullptr;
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

bool commuted(const Tree* a, const Tree* b) {
    return op_commutes(a->op) && Tree::same_tree(a->left, b->right) && Tree::same_tree(a->right, b->left);
}

bool same_leaves(const Tree* a, const Tree* b, int count) {
    for (int k = 1; k <= count; ++k)
        if (!Tree::same_tree(a->leaf(k), b->leaf(k))) return false;
    return true;
}

// Two function calls: the arguments of their argchain links, as far as both go.
bool same_arguments(const Tree* x, const Tree* y) {
    while (x && y && x->op != ops::realzero && y->op != ops::realzero) {
        // A chain that is not made of links is compared as a whole: its slots are no
        // links to follow.
        if (x->op != ops::argchain || y->op != ops::argchain) return Tree::same_tree(x, y);
        if (!Tree::same_tree(x->left, y->left)) return false;
        x = x->right;
        y = y->right;
    }
    return true;
}

bool same_weird(const Tree* a, const Tree* b) {
    switch (a->op) {
        case ops::ifthen: case ops::swageif: case ops::rampif:
            return Tree::same_tree(a->extra, b->extra) && same_leaves(a, b, 2);
        case ops::pointvec: case ops::pointval: case ops::sumop: case ops::cylspec:
            return same_leaves(a, b, 3);
        case ops::evalop:
            return same_leaves(a, b, 2);
        case ops::movepoint:
            return a->index == b->index;
        case ops::nodexyz:
            return Tree::same_tree(a->left, b->left) && a->kdat == b->kdat;
        case ops::function:
            return a->index == b->index && a->nleaf == b->nleaf && same_arguments(a->left, b->left);
        case ops::subref:
            return a->left == b->left;
        default:
            return false;
    }
}

}  // namespace

bool Tree::same_tree(const Tree* a, const Tree* b) {
    for (;;) {
        if (a == b) return true;
        if (!a || !b) return false;
        if (a->op != b->op) {
            if (a->op == ops::subref) return a->left == b;
            if (b->op == ops::subref) return b->left == a;
            return false;
        }
        if (a->dc1 != b->dc1 || a->dc2 != b->dc2 || a->dc3 != b->dc3 || a->du1 != b->du1) return false;
        switch (a->group) {
            case leafops:
                return same_leaf(a, b);
            case unops:
                if (a->op == ops::randomf) return false;
                if ((a->op == ops::intpower || (a->op >= ops::besjop && a->op <= ops::beskop) ||
                     a->op == ops::arrayix) &&
                    a->index != b->index)
                    return false;
                break;
            case binops:
                if (a->op == ops::matrixix) {
                    if (a->index != b->index || !same_tree(a->left, b->left)) return false;
                    a = a->right;
                    b = b->right;
                    continue;
                }
                return (same_tree(a->left, b->left) && same_tree(a->right, b->right)) || commuted(a, b);
            case integrops:
                if (a->index != b->index) return false;
                break;
            case derivops:
                break;
            case complexops:
            case vectorops:
                if (a->op == ops::complex0 || a->op == ops::nullvector || a->op == ops::unormop) return true;
                if (a->nleaf != b->nleaf) return false;
                return same_leaves(a, b, a->nleaf) || commuted(a, b);
            case weirdops:
                return same_weird(a, b);
            default:
                return false;
        }
        a = a->left;
        b = b->left;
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
