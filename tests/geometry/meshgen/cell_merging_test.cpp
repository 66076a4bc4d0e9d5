#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "support/capture.h"

namespace {

using meshgen_test::Field;
using meshgen_test::kFullCheck;
using meshgen_test::live_cells;

constexpr int kNoLimit = 1000000;

struct CellMerging : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

void expect_sound(CompMesh& mesh, const std::string& what) {
    const char* fault = mesh.check_mesh("MERGE", kFullCheck);
    EXPECT_EQ(fault, nullptr) << what << ": " << (fault ? fault : "");
    if (mesh.dim == 2) {
        EXPECT_TRUE(meshgen_test::conforming(mesh)) << what;
    }
}

// The rows that describe the topology, to compare a mesh with itself later.
struct Topology {
    std::vector<std::vector<int>> nodix, nabor, sidix, sidecells;
    bool operator==(const Topology&) const = default;
};

Topology topology(const CompMesh& mesh) {
    Topology t;
    for (int c = 1; c <= mesh.ncells; ++c) {
        t.nodix.push_back(mesh_test::row_of(mesh.nodix, c));
        t.nabor.push_back(mesh_test::row_of(mesh.nabor, c));
        t.sidix.push_back(mesh_test::row_of(mesh.sidix, c));
    }
    for (int s = 1; s <= mesh.nsides; ++s) t.sidecells.push_back(mesh_test::row_of(mesh.sidecells, s));
    return t;
}

// A 3 by 3 grid of unit squares with its sides, numbered at the order.
void make_grid_mesh(CompMesh& mesh, int order) {
    mesh_test::make_grid(mesh, 3, 3, 0);
    mesh.build_side_lists(true);
    mesh.set_basis(2, order, 0);
    mesh.build_coefficients();
}

// One pass that splits the cells whose estimate is 1 (the others 0), then passes with
// every estimate 0 and merging allowed until the mesh stops changing.
void split_marked_cells(CompMesh& mesh, const std::vector<int>& marked) {
    mesh.measure.fill(0);
    for (int c : marked) mesh.measure[c] = 1;
    ASSERT_GT(mesh.refine(kNoLimit, false, 0.5, 0), 0);
}

int coarsen_fully(CompMesh& mesh) {
    int passes = 0;
    for (;;) {
        mesh.measure.fill(0);
        if (mesh.refine(kNoLimit, true, 0.5, 0.1) == 0) return passes;
        ++passes;
    }
}

// The middle square of the grid has neighbours on all four outer sides: undoing the
// split of its diagonal hands each survivor the outer neighbour and side of the cell
// it takes, and the survivors stay linked to each other across the merged side. The
// mesh comes back row for row.
TEST_F(CellMerging, AnInteriorUnsplitRestoresTheTwoOriginalCells) {
    CompMesh mesh(nullptr, false, false);
    make_grid_mesh(mesh, 1);
    Topology before = topology(mesh);
    split_marked_cells(mesh, {9});
    ASSERT_EQ(live_cells(mesh), 20) << "the diagonal is the longest side of both cells";
    mesh.measure.fill(0);
    EXPECT_EQ(mesh.refine(kNoLimit, true, 0.5, 0.1), 2) << "one interior node removed";
    EXPECT_EQ(live_cells(mesh), 18);
    expect_sound(mesh, "after the merge");
    EXPECT_TRUE(topology(mesh) == before);
    for (int c : {9, 10}) {
        EXPECT_TRUE(mesh.cellflags[c] & CellFlag::MERGED) << c;
        EXPECT_EQ(mesh.splitnode[c].length(), 0) << c;
    }
}

// A curved boundary side split and merged again: the merged side bulges by the removed
// node's offset from the straight midpoint, which is the old bulge.
TEST_F(CellMerging, ABoundaryUnsplitRestoresTheBulgeOfACurvedSide) {
    CompMesh mesh(nullptr, false, false);
    meshgen_test::make_comp_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, 2);
    int s = mesh.sidix(1, 1);
    mesh.set_cell_side_bdid(1, 1, 1);
    mesh.sideflags[s] |= SideFlag::WARPED;
    mesh.cellflags[1] |= CellFlag::WARPED;
    mesh.bulge[s] = {0.1, 0.05, 0};
    split_marked_cells(mesh, {1});
    ASSERT_EQ(live_cells(mesh), 2);
    mesh.measure.fill(0);
    EXPECT_EQ(mesh.refine(kNoLimit, true, 0.5, 0.1), 1) << "one boundary node removed";
    ASSERT_EQ(live_cells(mesh), 1);
    expect_sound(mesh, "after the merge");
    int merged = mesh.sidix(1, 1);
    EXPECT_NEAR(mesh.bulge[merged].x, 0.1, 1e-15);
    EXPECT_NEAR(mesh.bulge[merged].y, 0.05, 1e-15);
    EXPECT_EQ(mesh.sbdid[merged], 1);
    EXPECT_EQ(mesh.srefnode[merged] == 2 || mesh.srefnode[merged] == 3, true) << "an end of the side";
    EXPECT_TRUE(mesh.cellflags[1] & CellFlag::WARPED);
}

// The estimates of a 1D split and its merge: each child takes a quarter of the parent's
// estimate, and the survivor the sum of both.
TEST_F(CellMerging, A1DMergeSumsTheChildrensEstimates) {
    CompMesh mesh(nullptr, false, false);
    meshgen_test::make_comp_1d(mesh, {0, 1, 2});
    split_marked_cells(mesh, {1});
    ASSERT_EQ(live_cells(mesh), 3);
    mesh.measure[1] = mesh.measure[3] = 0.25;   // as the split left them
    mesh.measure[2] = 0;
    EXPECT_EQ(mesh.refine(kNoLimit, true, 0.5, 0.3), 1);
    ASSERT_EQ(live_cells(mesh), 2);
    EXPECT_EQ(mesh.measure[1], 2 * 0.25 * 1);
    EXPECT_EQ(mesh_test::row_of(mesh.nodix, 1), (std::vector<int>{1, 2}));
    expect_sound(mesh, "after the merge");
}

// What never merges: a cell split in the current pass, a cell never split, and the
// four cells of an interior split when one of them is over the threshold.
TEST_F(CellMerging, OnlyCellsOfARecordedSplitBelowTheThresholdMerge) {
    struct Case {
        const char* what;
        std::function<int(CompMesh&)> merge;   // the merges made
    };
    const Case cases[] = {
        {"a cell split in this pass",
         [](CompMesh& m) {
             m.split_factor = 0.25;
             m.split_cell(9);
             return m.merge_cell2(9, 1e30) + m.merge_cell2(m.ncells, 1e30);
         }},
        {"a cell never split", [](CompMesh& m) { return m.refine(kNoLimit, true, 0.5, 0.1); }},
        {"one of four cells over the threshold",
         [](CompMesh& m) {
             split_marked_cells(m, {9});
             m.measure.fill(0);
             m.measure[m.ncells] = 0.3;
             return m.refine(kNoLimit, true, 0.5, 0.1);
         }},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        make_grid_mesh(mesh, 1);
        mesh.measure.fill(0);
        EXPECT_EQ(c.merge(mesh), 0) << c.what;
        EXPECT_EQ(mesh.deadcells, 0) << c.what;
        expect_sound(mesh, c.what);
    }
}

// The halves of a split boundary side must both face the boundary or both face
// periodic partners that agree on the image of the removed node; other links mean the
// split records or the links are broken. The partners here are the triangles
// (4, 5, 6) and (6, 5, 7) beside the split one.
TEST_F(CellMerging, TheHalvesOfABoundarySplitFaceTheBoundaryOrConsistentImages) {
    struct Link {
        int partner;        // the half's entry: a cell, or -cell across a periodic side
        int partner_slot;   // the partner's slot that links back, 0 for none
    };
    struct Case {
        const char* what;
        Link second_child, first_child;
        const char* raised;
    };
    const Case cases[] = {
        {"a half facing an ordinary cell", {2, 0}, {0, 0}, "Interior boundary split"},
        {"one half facing a partner, the other the boundary", {0, 0}, {-2, 3}, "Interior boundary split"},
        {"partners that disagree on the node's image", {-2, 3}, {-3, 1}, "Garbled Periodic Images"},
        {"partners that agree on an image that was never split", {-2, 3}, {-2, 2}, ""},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        meshgen_test::make_comp_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {6, 1, 0}},
                                   {{1, 2, 3}, {4, 5, 6}, {6, 5, 7}});
        split_marked_cells(mesh, {1});
        int x = mesh.nnodes;
        int h = mesh.splitnode[1][1] >> 4 == 1 ? 1 : mesh.ncells;   // the first child
        int g = h == 1 ? mesh.ncells : 1;
        int v = mesh.node_slot(g, x), w = mesh.node_slot(h, x);
        mesh.nabor(g, v % 3 + 1) = c.second_child.partner;
        mesh.nabor(h, (w + 1) % 3 + 1) = c.first_child.partner;
        if (c.second_child.partner_slot) mesh.nabor(-c.second_child.partner, c.second_child.partner_slot) = -g;
        if (c.first_child.partner_slot) mesh.nabor(-c.first_child.partner, c.first_child.partner_slot) = -h;
        mesh.measure.fill(0);
        int merges = -1;
        std::string raised = test_support::raised_by([&] { merges = mesh.refine(kNoLimit, true, 0.5, 0.1); });
        if (*c.raised) {
            EXPECT_NE(raised.find(std::string("Error: ") + c.raised + "\n"), std::string::npos) << c.what << ": " << raised;
        } else {
            EXPECT_EQ(raised, "") << c.what;
            EXPECT_EQ(merges, 0) << c.what;
        }
    }
}

TEST_F(CellMerging, RotatingANodesCellsMovesTheFirstToTheEnd) {
    CompMesh mesh(nullptr, false, false);
    make_grid_mesh(mesh, 1);
    int n = 6;   // an interior node of six cells
    std::vector<int> before = mesh_test::list_of(mesh.nodecells[n]);
    ASSERT_EQ(before.size(), 6u);
    mesh.rotate_nodecells(n);
    std::rotate(before.begin(), before.begin() + 1, before.end());
    EXPECT_EQ(mesh_test::list_of(mesh.nodecells[n]), before);
}

// A field of the mesh's order is unchanged by refinement and coarsening passes, in 1D
// and 2D, and the coarsening comes back to the starting mesh.
TEST_F(CellMerging, RefineAndCoarsenKeepAFieldOfTheMeshOrder) {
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
        if (k.dim == 2) {
            mesh_test::make_grid(mesh, 3, 3, 0.2);
            mesh.build_side_lists(true);
            mesh.set_basis(2, k.order, 0);
            mesh.build_coefficients();
        } else {
            meshgen_test::make_comp_1d(mesh, {0, 0.4, 1.3, 2.1, 3}, k.order);
        }
        int start = live_cells(mesh);
        DVector u;
        meshgen_test::link_field(mesh, u, k.f);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> coordinate(0, 3);
        auto worst_error = [&] {
            double worst = 0;
            for (int i = 0; i < 100; ++i) {
                DPoint3 p{coordinate(random), k.dim == 2 ? coordinate(random) : 0, 0};
                worst = std::max(worst, std::fabs(meshgen_test::field_at(mesh, u, p) - k.f(p)));
            }
            return worst;
        };
        for (int pass = 0; pass < 3; ++pass) {
            mesh.measure.fill(0);
            for (int c = 1; c <= mesh.ncells; c += 3) mesh.measure[c] = 1;
            mesh.refine(kNoLimit, false, 0.5, 0);
        }
        EXPECT_GT(live_cells(mesh), start) << k.name;
        EXPECT_LT(worst_error(), 1e-12) << k.name << " in " << k.dim << "D refined";
        coarsen_fully(mesh);
        EXPECT_EQ(live_cells(mesh), start) << k.name << " in " << k.dim << "D";
        expect_sound(mesh, k.name);
        EXPECT_LT(worst_error(), 1e-12) << k.name << " in " << k.dim << "D coarsened";
    }
}

}  // namespace
