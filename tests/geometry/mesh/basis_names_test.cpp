#include <gtest/gtest.h>

#include <string>

#include "language/expressions/tree_fixtures.h"
#include "run/pde_data.h"

namespace {

using tree_test::Owned;
using tree_test::dump;
using tree_test::leaf;
using tree_test::notation;

// A basis leaf of a run's tree prints as its basis, in the dump and in the notation.
TEST(BasisNames, ABasisLeafPrintsAsItsBasis) {
    PDEData run(nullptr, BString("plate"), BString("/tmp/"), 1, false);
    run.install_tree_names();
    struct Case {
        int basis;
        const char* name;
    };
    const Case cases[] = {{0, "no_basis"}, {2, "line3"}, {7, "tri10"}, {10, "tet20"}, {11, "Beta"}};
    for (const Case& c : cases) {
        Owned basis(leaf(ops::febasis, c.basis));
        EXPECT_NE(dump(basis.get()).find(c.name), std::string::npos) << dump(basis.get());
        EXPECT_EQ(notation(basis.get()), c.name);
    }
    Owned derivative(leaf(ops::febasis, 5));
    derivative->dc1 = 1;
    EXPECT_EQ(notation(derivative.get()), "tri6.X");
    run.remove_tree_names();
}

}  // namespace
