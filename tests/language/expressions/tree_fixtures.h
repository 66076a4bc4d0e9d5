// Small builders for expression-tree tests: named variables and coordinates from a
// fake job name list, constants, operator nodes, an owning holder, and the printers'
// output as text.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "baselib/runtime/bstring.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_names.h"
#include "support/capture.h"

namespace tree_test {

// The job names the printers read: coordinates X, Y, Z, R, PHI, T unless replaced.
class FakeNames : public TreeNames {
public:
    FakeNames() {
        for (const char* name : {"", "X", "Y", "Z", "R", "PHI", "T"}) coordinates.emplace_back(name);
    }
    const BString* coordinate_name(int n) const override {
        return has_coordinates && n >= 1 && n < static_cast<int>(coordinates.size()) ? &coordinates[n] : nullptr;
    }
    const BString* variable_name(int n) const override { return lookup(variables, n); }
    const BString* function_name(int f) const override { return lookup(functions, f); }
    const BString* argument_name(int f, int a) const override { return f == 1 ? lookup(arguments, a) : nullptr; }
    const BString* sum_variable_name(int n) const override { return lookup(sums, n); }
    const char* basis_name(int n) const override { return n == 2 ? "Lagrange2" : nullptr; }
    bool show_coordinate_numbers() const override { return trees; }
    bool show_tree_addresses() const override { return addresses; }
    bool coord_suffix() const override { return suffix; }

    // Entry 0 of each list is unused.
    std::deque<BString> coordinates;
    std::deque<BString> variables{"", "u", "v"};
    std::deque<BString> functions{"", "F"};
    std::deque<BString> arguments{"a", "b"};
    std::deque<BString> sums{"", "I"};
    bool has_coordinates = true;
    bool trees = false;
    bool addresses = false;
    bool suffix = false;

private:
    static const BString* lookup(const std::deque<BString>& list, int n) {
        return n >= 0 && n < static_cast<int>(list.size()) ? &list[n] : nullptr;
    }
};

// Frees its tree on destruction.
struct TreeDeleter {
    void operator()(Tree* t) const { Free_Tree(&t); }
};
using Owned = std::unique_ptr<Tree, TreeDeleter>;

// Names used by the builders; they live for the whole test program.
inline const BString* name(const char* text) {
    static std::deque<BString> names;
    for (const BString& n : names)
        if (n == text) return &n;
    names.emplace_back(text);
    return &names.back();
}

inline Tree* real(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}
inline Tree* leaf(int op, int index = 0, const char* refname = nullptr) {
    Tree* t = Tree::allocate();
    t->init_index_name(op, index, refname ? name(refname) : nullptr);
    return t;
}
inline Tree* var(const char* n, int index) { return leaf(ops::varble, index, n); }
inline Tree* param(const char* n, int index = 1) { return leaf(ops::param, index, n); }
inline Tree* coord(int n) {
    Tree* t = Tree::allocate();
    t->CoordTag(n);
    return t;
}
inline Tree* un(int op, Tree* a) { return Tree::new_node(a, op); }
inline Tree* bin(int op, Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a, op);
    t->right = b;
    return t;
}
inline Tree* tri(int op, Tree* a, Tree* b, Tree* c) {
    Tree* t = bin(op, a, b);
    t->extra = c;
    return t;
}

// The descriptor notation of a tree.
inline std::string notation(const Tree* t) {
    test_support::TempFile file;
    Tree::pretty_print(t, file.get(), nullptr, nullptr);
    return file.text();
}
inline std::string dump(const Tree* t, const char* heading = nullptr) {
    test_support::TempFile file;
    Tree::print_tree(t, file.get(), heading);
    return file.text();
}

}  // namespace tree_test
