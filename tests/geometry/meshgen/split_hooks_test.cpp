#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/meshgen_fixtures.h"

namespace {

using meshgen_test::Field;
using meshgen_test::kFullCheck;

struct SplitHooks : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

int random_live_cell(const CompMesh& mesh, std::mt19937& random) {
    std::uniform_int_distribution<int> pick(1, mesh.ncells);
    for (;;)
        if (int c = pick(random); mesh.cellflags[c] & CellFlag::LIVE) return c;
}

// A field of the mesh's order survives any sequence of splits: at random points of the
// domain it keeps its values, through hierarchical coefficients on every new dof.
TEST_F(SplitHooks, SplitsNeverChangeAFieldOfTheMeshOrder) {
    struct Case {
        int dim;
        int order;
        const char* name;
        Field f;
    };
    const Case cases[] = {
        {2, 2, "x^2 + y", [](const DPoint3& p) { return p.x * p.x + p.y; }},
        {2, 3, "x^3", [](const DPoint3& p) { return p.x * p.x * p.x; }},
        {1, 2, "x^2 + 1", [](const DPoint3& p) { return p.x * p.x + 1; }},
        {1, 3, "x^3", [](const DPoint3& p) { return p.x * p.x * p.x; }},
    };
    for (const Case& k : cases) {
        CompMesh mesh(nullptr, false, false);
        mesh.split_factor = 0.25;   // as a refinement pass sets it before it splits
        double width = 3;
        if (k.dim == 2) {
            mesh_test::make_grid(mesh, 3, 3, 0.2);
            mesh.build_side_lists(true);
            mesh.set_basis(2, k.order, 0);
            mesh.build_coefficients();
        } else {
            meshgen_test::make_comp_1d(mesh, {0, 0.4, 1.3, 2.1, 3}, k.order);
        }
        DVector u;
        meshgen_test::link_field(mesh, u, k.f);
        std::mt19937 random(11);
        for (int i = 0; i < 25; ++i) mesh.split_cell(random_live_cell(mesh, random));
        EXPECT_GT(meshgen_test::live_cells(mesh), k.dim == 2 ? 40 : 25) << k.name;
        const char* fault = mesh.check_mesh("SPLIT", kFullCheck);
        EXPECT_EQ(fault, nullptr) << k.name << ": " << (fault ? fault : "");
        std::uniform_real_distribution<double> coordinate(0, width);
        double worst = 0;
        for (int i = 0; i < 100; ++i) {
            DPoint3 p{coordinate(random), k.dim == 2 ? coordinate(random) : 0, 0};
            worst = std::max(worst, std::fabs(meshgen_test::field_at(mesh, u, p) - k.f(p)));
        }
        EXPECT_LT(worst, 1e-12) << k.name << " in " << k.dim << "D at order " << k.order;
    }
}

// Run control links its vectors after the numbering, with no spare room: the first new
// number gives them the mesh's whole capacity, so later splits neither move nor copy
// them (a copy per new number made refinement quadratic in the mesh size).
TEST_F(SplitHooks, ALinkedVectorGrowsOnceForManySplits) {
    CompMesh mesh(nullptr, false, false);
    mesh_test::make_grid(mesh, 3, 3, 0.2);
    mesh.build_side_lists(true);
    mesh.set_basis(2, 3, 0);
    mesh.build_coefficients();
    DVector u;
    meshgen_test::link_field(mesh, u, [](const DPoint3& p) { return p.x; });
    ASSERT_EQ(u.capacity(), mesh.meshdof);
    ASSERT_GT(mesh.coefficient_capacity, mesh.meshdof + 200);
    mesh.split_cell(1);
    const double* storage = u.data();
    EXPECT_EQ(u.capacity(), mesh.coefficient_capacity);
    for (int c = 2; c <= 10; ++c) mesh.split_cell(c);
    EXPECT_EQ(u.data(), storage);
    EXPECT_EQ(u.length(), mesh.meshdof);
}

// The children of a split share the parent's estimate (a quarter each), carry SPLITTED
// and get their splitnode records, child * 16 + the new node's local vertex, whether or
// not the mesh keeps compression histories: a merge finds the cells through them.
TEST_F(SplitHooks, ChildrenCarryTheirShareAndTheirRecords) {
    struct Child {
        int cell;
        int number;
        double estimate;
    };
    struct Case {
        const char* what;
        std::function<void(CompMesh&)> build;
        std::vector<Child> children;
    };
    const Case cases[] = {
        {"an interior side",
         [](CompMesh& m) {
             meshgen_test::make_comp_2d(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {3, 2, 4}});
         },
         {{1, 1, 2}, {2, 2, 1}, {4, 3, 1}, {3, 4, 2}}},
        {"a boundary side", [](CompMesh& m) { meshgen_test::make_comp_2d(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}); },
         {{2, 1, 2}, {1, 2, 2}}},
        {"a line cell", [](CompMesh& m) { meshgen_test::make_comp_1d(m, {0, 1}); }, {{1, 1, 2}, {2, 2, 2}}},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        mesh.split_factor = 0.25;
        c.build(mesh);
        ASSERT_FALSE(mesh.keep_history);
        mesh.measure[1] = 8;
        if (mesh.ncells > 1) mesh.measure[2] = 4;
        int n = mesh.split_cell(1);
        ASSERT_GT(n, 0) << c.what;
        for (const Child& child : c.children) {
            int k = mesh.node_slot(child.cell, n);
            EXPECT_EQ(mesh.measure[child.cell], child.estimate) << c.what << " cell " << child.cell;
            EXPECT_TRUE(mesh.cellflags[child.cell] & CellFlag::SPLITTED) << c.what << " cell " << child.cell;
            ASSERT_EQ(mesh.splitnode[child.cell].length(), 1) << c.what << " cell " << child.cell;
            EXPECT_EQ(mesh.splitnode[child.cell][1], child.number * 16 + k) << c.what << " cell " << child.cell;
        }
    }
}

}  // namespace
