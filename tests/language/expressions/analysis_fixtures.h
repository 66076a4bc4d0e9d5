// The classifier, the parameter list and the inliner under test: a fake run context
// with a parameter list, data-table codes, FIT trees, TRANSFER fields, global symbols
// and an optional evaluator, and small builders for definitions and calls.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "language/expressions/modifier.h"
#include "language/expressions/parameters.h"
#include "language/expressions/simplifier_fixtures.h"

namespace tree_test {

class FakeSymbol : public ParameterSymbol {
public:
    FakeSymbol(const char* name, Kind kind) : name_(name), kind_(kind) {}
    const BString& parameter_name() const override { return name_; }
    Kind parameter_kind() const override { return kind_; }
    const Tree* parameter_value() const override { return value.get(); }

    Owned value;   // the symbol's own value tree

private:
    BString name_;
    Kind kind_;
};

class FakeTables : public ParameterTables {
public:
    std::vector<std::array<int, 3>> codes;   // table n at n - 1
    int count() const override { return static_cast<int>(codes.size()); }
    int argument_code(int table, int k) const override { return codes[table - 1][k - 1]; }
    const Table* table(int n) const override { return reinterpret_cast<const Table*>(&codes[n - 1]); }
};

class AnalysisRun : public FakeRun {
public:
    ParameterList* list = nullptr;
    int dimensions = 2;
    int stage = 0;
    bool moving_mesh = false;
    bool complex_lambda = false;
    std::set<std::pair<int, int>> varying_fields;
    std::map<int, Owned> fits;                                // record -> its tree
    bool has_evaluator = false;
    double evaluated = 0;                                     // what the evaluator answers
    mutable int evaluations = 0;
    std::map<std::string, std::pair<int, int>> globals;       // name -> (kind, index)
    std::deque<BString> global_names;

    ParameterList* parameters() const override { return list; }
    int space_dimensions() const override { return dimensions; }
    int current_stage() const override { return stage; }
    bool jacobian_depends_on_unknowns() const override { return moving_mesh; }
    bool complex_eigenvalue() const override { return complex_lambda; }
    bool transfer_field_varies(int file, int field) const override { return varying_fields.count({file, field}) > 0; }
    Tree* fit_expression(int record) const override {
        auto found = fits.find(record);
        return found == fits.end() ? nullptr : found->second.get();
    }
    Tree* fit_region_tree(int record, int, int) const override { return fit_expression(record); }
    double evaluate(const Tree* tree, int region) const override {
        if (!has_evaluator) return AnalysisContext::evaluate(tree, region);
        ++evaluations;
        return evaluated;
    }
    bool find_global_symbol(const char* name, GlobalSymbol& entry) const override {
        auto found = globals.find(name);
        if (found == globals.end()) return false;
        entry.kind = found->second.first;
        entry.index = found->second.second;
        for (const BString& n : global_names)
            if (n == name) entry.name = &n;
        return true;
    }
    void add_global(const char* name, int kind, int index) {
        globals[name] = {kind, index};
        global_names.emplace_back(name);
    }
};

// Points the calling thread's job log at a temporary file while in scope.
class JobLogCapture {
public:
    JobLogCapture() : context_(find_thread_context(-1)), saved_(context_->job_log) { context_->job_log = file_.get(); }
    ~JobLogCapture() { context_->job_log = saved_; }
    std::string text() const { return file_.text(); }

private:
    ThreadContext* context_;
    FILE* saved_;
    test_support::TempFile file_;
};

class AnalysisFixture : public ::testing::Test {
protected:
    AnalysisFixture() {
        run.list = &list;
        list.bind_run(&context);
    }

    // A new parameter with a default definition (taken); returns its number.
    int define(const char* name, Tree* definition, ParameterSymbol::Kind kind = ParameterSymbol::plain) {
        symbols.emplace_back(name, kind);
        int number = list.add(&symbols.back());
        list.define(number, 0, 0, definition);
        return number;
    }
    FakeSymbol& symbol(int number) { return symbols[number - 1]; }
    // A user function with the body (whose arguments are fargop(number, k) nodes).
    int function(const char* name, Tree* body) { return define(name, body, ParameterSymbol::function); }
    // ARRAY and MATRIX definitions of their elements.
    int array(const char* name, std::vector<Tree*> elements) {
        int number = define(name, nullptr, ParameterSymbol::array);
        for (Tree* e : elements) list[number].elements.push(e);
        return number;
    }
    int matrix(const char* name, std::vector<std::vector<Tree*>> rows) {
        int number = define(name, nullptr, ParameterSymbol::matrix);
        for (auto& row : rows) {
            int r = list[number].matrix.push();
            for (Tree* e : row) list[number].matrix[r].push(e);
        }
        return number;
    }
    void set_tables(std::vector<std::array<int, 3>> codes) {
        auto tables = std::make_unique<FakeTables>();
        tables->codes = std::move(codes);
        list.set_tables(std::move(tables));
    }

    FakeNames names;
    TreeNamesScope scope{&names};
    AnalysisRun run;
    AnalysisContext* context = &run;
    std::deque<FakeSymbol> symbols;
    ParameterList list;
    Modifier modifier{&context, 0, 0};
};

// References and calls.
inline Tree* ref(int number, const char* name = "P") { return param(name, number); }
inline Tree* staged(int number, const char* name = "S") { return leaf(ops::stageparam, number, name); }
inline Tree* argument(int function, int k) { return leaf(ops::fargop, function * kArgumentsPerFunction + k); }
inline Tree* call(int function, std::vector<Tree*> arguments, const char* name = "F") {
    Tree* node = leaf(ops::function, function, name);
    Tree::set_op_index(node, ops::function, function);
    Tree** link = &node->left;
    for (Tree* a : arguments) {
        *link = Tree::new_node(a, ops::argchain);
        link = &(*link)->right;
    }
    return node;
}
inline Tree* lambda() { return leaf(ops::Lambda); }
inline Tree* vec(Tree* x, Tree* y, Tree* z = nullptr) {
    Tree* t = Tree::allocate();
    t->init_vector(x, y, z);
    return t;
}
inline Tree* vec3() { return vec(real(1), real(2), real(3)); }
inline Tree* tensor3() { return tri(ops::tensor, vec3(), vec3(), vec3()); }
inline Tree* deriv(Tree* leaf_tree, int c1, int c2 = 0) {
    Tree* d = un(ops::deriv, leaf_tree);
    d->dc1 = static_cast<uint8_t>(c1);
    d->dc2 = static_cast<uint8_t>(c2);
    return d;
}
// A variable u with pending derivatives.
inline Tree* u_d(int c1, int c2 = 0, int c3 = 0) {
    Tree* t = u();
    t->dc1 = static_cast<uint8_t>(c1);
    t->dc2 = static_cast<uint8_t>(c2);
    t->dc3 = static_cast<uint8_t>(c3);
    return t;
}

// The message of the RTException the call raises, "" when it raises none.
inline std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const RTException& e) {
        return e.message() ? e.message() : "";
    }
    return "";
}

}  // namespace tree_test
