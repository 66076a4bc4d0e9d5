// The simplifier under test: a Modifier bound to a fake run context whose SELECT
// switches the test sets, with the fake job names of tree_fixtures.h installed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "language/expressions/analysis_context.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree_fixtures.h"

namespace tree_test {

class FakeRun : public AnalysisContext {
public:
    bool dontsimplify = false;
    bool domulmul = false;
    bool dodivdiv = false;
    bool dont_simplify() const override { return dontsimplify; }
    bool do_mulmul() const override { return domulmul; }
    bool do_divdiv() const override { return dodivdiv; }
};

class SimplifierFixture : public ::testing::Test {
protected:
    FakeNames names;
    TreeNamesScope scope{&names};
    FakeRun run;
    AnalysisContext* context = &run;
    Modifier modifier{&context, 0, 0};

    // The simplified tree, owned by the caller.
    Owned simplify(Tree* t, uint8_t* changed = nullptr) {
        uint8_t scratch = 0;
        return Owned(modifier.simplify(t, changed ? *changed : scratch));
    }
    // The descriptor notation of the simplified tree.
    std::string simplified(Tree* t) { return notation(simplify(t).get()); }
};

// Builders of the common shapes.
inline Tree* add(Tree* a, Tree* b) { return bin(ops::addop, a, b); }
inline Tree* sub(Tree* a, Tree* b) { return bin(ops::subop, a, b); }
inline Tree* mul(Tree* a, Tree* b) { return bin(ops::mulop, a, b); }
inline Tree* quo(Tree* a, Tree* b) { return bin(ops::divop, a, b); }
inline Tree* neg(Tree* a) { return un(ops::negateop, a); }
inline Tree* pow_real(Tree* a, Tree* b) { return bin(ops::powerop, a, b); }
inline Tree* pow_int(Tree* a, int n) { return Tree::new_node_index(a, ops::intpower, n); }
inline Tree* X() { return coord(1); }
inline Tree* Y() { return coord(2); }
inline Tree* Z() { return coord(3); }
inline Tree* u() { return var("u", 1); }
inline Tree* v() { return var("v", 2); }
inline Tree* zero() { return leaf(ops::realzero); }

}  // namespace tree_test
