// Tree: the expression node. Every formula of a descriptor (definitions, equations,
// boundary conditions, plot expressions) is a tree of these, one heap node each, over
// the operator table of tree_ops.h. A node owns the leaves in its slots 1 to nleaf; a
// subref points at its subdef without owning it. Built and rewritten in tree.cpp,
// printed in tree_print.cpp, scanned and shared in tree_scan.cpp.
//
// A node is allocated with Tree::allocate (or new_node) and filled by an initialiser;
// Free_Tree frees a whole tree. The node record is 64 bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "language/expressions/tree_ops.h"

class BString;
class NVector;
class PVector;
struct DPoint3;
struct TextLoc;

struct Tree {
    uint8_t op = ops::undef;        // operator code, the row of TreeOpTable
    uint8_t group = leafops;        // copied from the table whenever op is set
    uint8_t nleaf = 0;              // leaf slots in use, copied from the table
    uint8_t bitflags = 0;           // tree_flag bits
    uint8_t rhsclass = NoRHSclass;  // written by the classifier
    uint8_t valclass = vclass::Scalar;
    uint8_t Xorder = 0;             // space-derivative order
    uint8_t Torder = 0;             // time-derivative order
    int32_t index = 0;              // operator-specific number
    uint8_t dc1 = 0, dc2 = 0, dc3 = 0;  // coordinates of pending derivatives; 0 = none
    uint8_t du1 = 0;                // variable of a pending derivative; 0 = none
    // The place in the descriptor the node came from; null for a node made without
    // script text.
    std::shared_ptr<const TextLoc> where;
    const BString* refname = nullptr;   // the name referred to; owned elsewhere
    // The three slots: leaves for a node with leaves, values for a leaf operator.
    union {
        Tree* left = nullptr;
        double val;
        struct {
            int32_t idat;
            int32_t jdat;
        };
        void* cubicp;   // spline data; owned elsewhere
    };
    union {
        Tree* right = nullptr;
        int32_t kdat;
    };
    Tree* extra = nullptr;

    // ---- allocation and initialisers ----

    // A new node initialised as undef.
    static Tree* allocate();

    // Each initialiser sets op (codes above 210 store 211), group and nleaf from the
    // table, and every other field to zero, null or an empty place, except what its
    // arguments give.
    void init_undef();
    void init(int op);
    // The index is read as a signed 16-bit number (40000 stores -25536).
    void init_index(int op, int index);
    // Re-initialises in place: as init_index, but the place stays.
    void init_index(int op, int index, bool keep_place);
    void init_name(int op, const BString* name);
    void init_index_name(int op, int index, const BString* name);
    void init_at(int op, std::shared_ptr<const TextLoc> place);
    // A coordop of coordinate n, named from the calling thread's job.
    void CoordTag(int coordinate);
    // A realval, also for 0 (only make_real chooses realzero).
    void init_real(double value);
    void init_real_at(std::shared_ptr<const TextLoc> place, double value);
    // A vector of three new realval leaves, or over three given trees.
    void init_vector_const(double x, double y, double z);
    void init_vector(Tree* x, Tree* y, Tree* z);
    // A pointval of three new realval leaves of x, y and z.
    void init_point(const DPoint3& p);
    void init_point_at(const DPoint3& p, std::shared_ptr<const TextLoc> place);

    // ---- constructors and setters ----

    // A new node of op over the leaf; a non-null leaf lends its classes and place.
    static Tree* new_node(Tree* leaf, int op);
    // As new_node, with the full 32-bit index.
    static Tree* new_node_index(Tree* leaf, int op, int32_t index);
    // Sets op, group and nleaf; leaves and all other fields stay.
    static void set_op(Tree* node, int op);
    static void set_op_index(Tree* node, int op, int32_t index);

    // ---- copies and counts ----

    // Deep copy; null gives null. References whose definition lies inside the copied
    // tree point at the copy's definition; others keep pointing where they did.
    static Tree* copy_tree(const Tree* tree);
    // One node with all fields, sharing its leaves.
    static Tree* copy_node(const Tree* node);
    static int count_nodes(const Tree* tree);

    // ---- freeing and restructuring ----

    // Frees every leaf and keeps the node; the slots become null.
    static void free_leaves(Tree* node);
    // Deletes the node alone, leaving its leaves to the caller; returns null.
    static Tree* delete_node(Tree* node);
    // Frees the leaves and makes the node realzero (x == 0) or realval x; index, the
    // classes and the place stay.
    static void make_real(Tree* node, double x);
    // Keeps leaf k, frees the others and the node, returns leaf k.
    static Tree* select_leaf(Tree* node, int k);
    // u(a o b) becomes u(a) o u(b); returns the former leaf.
    static Tree* distribute_unary(Tree* node);
    // o(p, R(x, y, z)) becomes R(o(p, x), o(p', y), o(p'', z)) with copies of p.
    static Tree* distribute_left(Tree* node);
    // o(L(x, y, z), p) becomes L(o(x, p), o(y, p'), o(z, p'')).
    static Tree* distribute_right(Tree* node);
    // A three-leaf node becomes (a + b) + c, a two-leaf one a + b.
    static Tree* sum_leaves(Tree* node);

    // ---- comparing and reporting ----

    // Same structure and values; commutative operators match their leaves either way.
    static bool same_tree(const Tree* a, const Tree* b);
    // "%s has encountered\nan ILLEGAL OPERATOR (%s)" at the node's place.
    [[noreturn]] static void illegal_op(const Tree* node, const char* who);

    // ---- printers ----

    // prefix, the tree in descriptor notation ("Null" for none), suffix.
    static void pretty_print(const Tree* tree, FILE* file, const char* prefix, const char* suffix);
    // heading, the sideways dump, and a line of 40 dashes.
    static void print_tree(const Tree* tree, FILE* file, const char* heading);
    // source, then the names of coordinates c1, c2, c3 and of variable u where not 0.
    static void dlabel(BString& destination, const char* source, int c1, int c2, int c3, int u);
    // One-line printers, each ending with the caller's text.
    static void print_op(const Tree* node, FILE* file, const char* text, bool with_address);
    static void print_op_code(int code, FILE* file, const char* text);
    static void print_rhs_class_code(int code, FILE* file, const char* text);
    static void print_rhs_class(const Tree* node, FILE* file, const char* text);
    static void print_value_class(const Tree* node, FILE* file, const char* text);
    static void print_classes(const Tree* node, FILE* file, const char* text);
    static void print_group(const Tree* node, FILE* file, const char* text);
    static void print_flags(const Tree* node, FILE* file, const char* text);
    static void print_summary(const Tree* node, FILE* file, const char* text);
    // The address of the node and the position of each field within it.
    static void print_layout(const Tree* node, FILE* file);

    // ---- common subexpressions and scans ----

    // Turns each later occurrence of a subtree equal to an earlier one into a subref.
    static void find_duplicates(Tree* root, Tree* node);
    // Numbers the subtrees that subrefs point at in the caller's table (in order of
    // first reference, from 1; an emptied slot is reused) and makes each a subdef.
    static constexpr int kMaxSubexpressions = 32766;
    static void link_common(Tree* tree, PVector& table);
    // The first subtree of root equal to target, or null.
    static Tree* find_match(Tree* root, const Tree* target);
    // Time-derivative passes over an equation; each rewrites in place.
    static bool check_time_derivs(Tree* tree);
    static bool split_static(Tree* tree);
    static bool strip_time_derivs(Tree* tree);
    // Rewrites a linear expression in the derivative (c1, c2) of a variable into its
    // coefficient; true when the tree held it.
    static bool coefficient_of(Tree* tree, int variable, int c1, int c2);
    static void basis_to_constants(Tree* tree);
    static void lambda_to_constants(Tree* tree);
    static void set_stage_value(Tree* tree, double value);
    // The first variable-like node whose index is in the set, or null.
    static Tree* find_var(Tree* tree, const NVector& set);
    static Tree* find_deriv_factor(Tree* tree, int variable);
    // The largest nleaf of any vector node, 0 when none.
    static int vector_size(const Tree* tree);
    // Propagates DEGREES and RADIANS upwards; returns the OR of the flag bits.
    static int mark_angles(Tree* tree);
    // Adds the coefficients of a plane a*x + b*y + c*z + d (elements 1 to 4) of a sum
    // of terms, each times sign.
    static void planar_coefficients(Tree* tree, double* coefficients, double sign);

    // ---- slots ----

    // Leaf k (1 to 3).
    Tree*& leaf(int k) { return k == 1 ? left : k == 2 ? right : extra; }
    Tree* leaf(int k) const { return k == 1 ? left : k == 2 ? right : extra; }
};

static_assert(sizeof(Tree) == 64, "the parameter summary counts 64 bytes per node");

// Frees a tree and sets the pointer to null; a node with an illegal operator is
// logged ("Free_Tree %p ILLEGAL OP=%d\n") and kept.
void Free_Tree(Tree** tree);
// "Invalid Tree Address %p" as an internal error.
[[noreturn]] void invalid_tree_address(const void* pointer);
// Count of the nodes two trees of the same shape share; "Trees don't match in
// Find_Duplicate_Links" when their operators differ at a pair of distinct nodes.
int Find_Duplicate_Links(const Tree* a, const Tree* b);
