// The search for a variable the system leaves free up to a constant: the parts its
// entries connect, and which terms fix the constant of a part.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "solve/solver/free_constants.h"
#include "solve/solver/master_fixture.h"

namespace {

using master_test::element_of;
using master_test::MasterSystem;
using master_test::nodes_of;
using sparse_test::vector_of;

constexpr int u = 1, v = 2;

// The stiffness of a line element between two nodes of a variable.
void line(MasterSystem& s, int var, int a, int b) {
    s.mm.load_submatrix("IM", nodes_of({a, b}), element_of({{1, -1}, {-1, 1}}), var, var, 0);
}

// u interior at nodes 1..n, in the order of its nodes.
void interior_u(MasterSystem& s, int n, int constraints = 0) {
    s.mm.clear_map();
    s.mm.size_map(2, n, 0, constraints);
    for (int k = 1; k <= n; ++k) s.mm.map_entry('I', u, k);
    for (int k = 1; k <= constraints; ++k) s.mm.map_entry('K', 3, k);
    s.mm.map_matrix();
}

TEST(FreeConstants, EachPartOfAVariableIsFreeUnlessATermFixesIt) {
    struct Case {
        const char* what;
        std::function<void(MasterSystem&)> build;
        std::vector<std::vector<int>> parts;   // of u
        std::vector<bool> free;                // of each part
    };
    const Case cases[] = {
        {"a chain of elements with natural ends",
         [](MasterSystem& s) {
             interior_u(s, 3);
             line(s, u, 1, 2);
             line(s, u, 2, 3);
         },
         {{1, 2, 3}},
         {true}},
        {"two chains that share no node, an island beside the domain",
         [](MasterSystem& s) {
             interior_u(s, 4);
             line(s, u, 1, 2);
             line(s, u, 3, 4);
         },
         {{1, 2}, {3, 4}},
         {true, true}},
        {"a reaction term on one node",
         [](MasterSystem& s) {
             interior_u(s, 2);
             line(s, u, 1, 2);
             s.mm.load_element("IM", 2, u, u, 0, 0.25);
         },
         {{1, 2}},
         {false}},
        {"a reaction term alone, a part per node",
         [](MasterSystem& s) {
             interior_u(s, 3);
             for (int k = 1; k <= 3; ++k) s.mm.load_element("IM", k, u, u, 0, 1);
         },
         {{1}, {2}, {3}},
         {false, false, false}},
        {"a value condition at the last node",
         [](MasterSystem& s) {
             s.map(1, 3, 0, 0, {{'I', u, 1}, {'I', u, 2}, {'B', u, 3}});
             s.mm.load_submatrix("IM", nodes_of({1, 2, 3}), element_of({{1, -1, 0}, {-1, 2, -1}, {0, 0, 0}}), u, u,
                                 0);
             s.mm.load_element("BM", 3, u, u, 0, 1);
         },
         {{1, 2, 3}},
         {false}},
        {"a coupling into the rows of a second variable",
         [](MasterSystem& s) {
             s.map(2, 2, 0, 0, {{'I', u, 1}, {'I', v, 1}, {'I', u, 2}, {'I', v, 2}});
             line(s, u, 1, 2);
             s.mm.load_element("IM", 1, v, v, 0, 1);
             s.mm.load_element("IM", 2, v, v, 0, 1);
             s.mm.load_element("IM", 1, v, u, 0, -1);
         },
         {{1, 3}},
         {false}},
        {"a constraint on the values",
         [](MasterSystem& s) {
             interior_u(s, 2, 1);
             line(s, u, 1, 2);
             s.mm.load_subvector("KM", nodes_of({1, 2}), vector_of({0.5, 0.5}), 1, u, 0);
         },
         {{1, 2}},
         {false}},
    };
    for (const Case& c : cases) {
        MasterSystem s;
        c.build(s);
        const std::vector<std::vector<int>> parts = FreeConstants::connected_parts(s.mm, u);
        EXPECT_EQ(parts, c.parts) << c.what;
        for (size_t p = 0; p < parts.size() && p < c.free.size(); ++p)
            EXPECT_EQ(FreeConstants::leaves_constant_free(s.mm, parts[p]), c.free[p]) << c.what << ", part " << p;
        // all parts at once, as the search takes them
        EXPECT_EQ(FreeConstants::constants_left_free(s.mm, parts), c.free) << c.what;
    }
}

// A tie of an image node to its master (a periodic boundary) keeps a constant free: both
// take the same value. The tie of an antiperiodic one fixes it.
TEST(FreeConstants, APeriodicTieLeavesTheConstantFreeAndAnAntiperiodicOneFixesIt) {
    for (double factor : {1.0, -1.0}) {
        MasterSystem s;
        interior_u(s, 4);
        for (int k = 1; k < 4; ++k) line(s, u, k, k + 1);
        s.mm.combine_rows(1, 4, u, 0, factor);
        const std::vector<std::vector<int>> parts = FreeConstants::connected_parts(s.mm, u);
        ASSERT_EQ(parts.size(), 1u) << factor;
        EXPECT_EQ(FreeConstants::leaves_constant_free(s.mm, parts[0]), factor == 1.0) << factor;
    }
}

}  // namespace
