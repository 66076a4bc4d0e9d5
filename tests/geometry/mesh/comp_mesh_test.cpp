/*
 * Tests the mesh that carries the solution coefficients: how nodes, cells and sides get their
 * numbers, how the value vectors grow with them, and how copying, deleting and compressing move
 * them. Most tests start from the two-triangle mesh, often at order 3, where a number exists on
 * each kind of entity. A Slot stands in for a variable of the run, linked by address once the
 * numbering is built. Loading an element then gathers a cell's numbers, side signs and values,
 * which is how the tests see the numbering from the cell's side.
 */
#include "geometry/mesh/comp_mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::list_of;
using mesh_test::make_f2t;
using Ints = std::vector<int>;

// Size of the factor an element holds for the cubic function of each side. Its sign tells whether
// the cell runs the side with or against the side's reference node.
constexpr double c = kCubicEdgeFactor;

struct CompMeshTest : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// One value vector linked as the run links its variables: a value per coefficient.
struct Slot {
    // The mesh holds the address of this vector after link(), so a linked Slot must stay where it
    // is.
    DVector u;
    void link(CompMesh& mesh) {
        u.resize(mesh.meshdof);
        u.fill(0);
        mesh.ucoflist = {&u};
        mesh.ucofnum.resize(0);
        mesh.ucofnum.push(mesh.ubasis_ndof);
    }
};

// Copies the three side factors, because the scratch element is loaded again with the next cell.
std::vector<double> factors_of(const Element& element) {
    return std::vector<double>(element.factors, element.factors + 3);
}

// ---- numbering of F2T ----

TEST_F(CompMeshTest, F2TIsNumberedNodesCellsThenSidesTwoPerSide) {
    struct Case {
        int order;
        int meshdof;
        Ints ecofix2;
    };
    // The totals are 4 nodes, then 4 + 5 sides = 9, then 4 + 2 cells + 5 * 2 = 16. An element
    // lists its vertices, the first dof of each side, the second dof of each side and the
    // interior. At order 3 cell 2 has sides 4, 5, 1: first dofs 5 + 2s = 13, 15, 7, second dofs 6
    // + 2s = 14, 16, 8, then its own dof 6.
    const Case cases[] = {
        {1, 4, {3, 2, 4}},
        {2, 9, {3, 2, 4, 8, 9, 5}},
        {3, 16, {3, 2, 4, 13, 15, 7, 14, 16, 8, 6}},
    };
    for (const Case& k : cases) {
        CompMesh mesh(nullptr, false, false);
        make_f2t(mesh, k.order);
        EXPECT_EQ(mesh.meshdof, k.meshdof) << k.order;
        mesh.load_element(mesh.scratch_element(), 2);
        EXPECT_EQ(list_of(mesh.scratch_element().ecofix), k.ecofix2) << k.order;
    }
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 3);
    EXPECT_EQ(list_of(mesh.nodecoflist[1]), (Ints{1, 2, 3, 4}));
    EXPECT_EQ(list_of(mesh.cellcoflist[1]), (Ints{5, 6}));
    EXPECT_EQ(list_of(mesh.sidecoflist[1]), (Ints{7, 9, 11, 13, 15}));
    EXPECT_EQ(list_of(mesh.sidecoflist[2]), (Ints{8, 10, 12, 14, 16}));
    Element& element = mesh.scratch_element();
    mesh.load_element(element, 2);
    // Cell 2 runs the shared side 3 -> 2, against its reference node 2.
    EXPECT_EQ(factors_of(element), (std::vector<double>{c, c, -c}));
    mesh.load_element(element, 1);
    EXPECT_EQ(factors_of(element), (std::vector<double>{c, c, c}));
    struct Flags {
        int coefficient;
        int flags;
        int owner;
    };
    // The owner alone is ambiguous: coefficients 1, 5 and 7 all name entity 1, which is a node, a
    // cell and a side. The flags have to tell these apart, and they also separate 7 from 8, the
    // two dofs of the same side.
    const Flags flags[] = {{1, 0x141, 1}, {7, 0x242, 1}, {8, 0x382, 1}, {5, 0x344, 1}, {16, 0x382, 5}};
    for (const Flags& f : flags) {
        EXPECT_EQ(mesh.ucofflags[f.coefficient], f.flags) << f.coefficient;
        EXPECT_EQ(mesh.ucofindex[f.coefficient], f.owner) << f.coefficient;
    }
}

// The cubic side function of the shared side, coefficient 8 = 1 and all others 0, seen
// from both cells along that side. Sides made without reference nodes (a mesh built at
// a lower order) get them when the order becomes 3: without them both cells took +c and
// the field jumped from -0.87298 to +0.87298 across the side.
TEST_F(CompMeshTest, TheCubicSideFunctionIsContinuousAcrossTheSharedSide) {
    // Covers both ways to a cubic mesh: numbered at order 3 with reference nodes from the start,
    // or built linear without them and raised to order 3 afterwards.
    for (bool refs_at_grid_time : {true, false}) {
        CompMesh mesh(nullptr, false, false);
        mesh_test::make_two_triangles(mesh);
        mesh.resolve_nabors2();
        mesh.build_side_lists(refs_at_grid_time);
        mesh.set_basis(2, refs_at_grid_time ? 3 : 1, 0);
        mesh.build_coefficients();
        if (!refs_at_grid_time) {
            const BasisDesc& linear = *mesh.ubasis;
            mesh.set_basis(2, 3, 0);
            mesh.convert_coefficients(linear, *mesh.ubasis);
            EXPECT_TRUE(mesh.validsiderefs);
            EXPECT_EQ(mesh.nsides, 5) << "the sides stay";
            // The reference node of the shared side is 2, where cell 1 begins it when it runs from
            // 2 to 3.
            EXPECT_EQ(mesh.srefnode[1], 2);
        }
        Slot slot;
        slot.link(mesh);
        slot.u[8] = 1;
        Element& element = mesh.scratch_element();
        for (double t : {0.1, 0.3, 0.5, 0.9}) {
            DPoint3 along{1 - t, t, 0};   // from node 2 towards node 3
            double seen[2];
            for (int cell : {1, 2}) {
                // The same scratch element is loaded for each cell in turn, so the value has to be
                // read before the other cell is loaded.
                mesh.load_element(element, cell);
                element.locator.localize(along);
                seen[cell - 1] = element.locator.interpolate_global(slot.u);
            }
            EXPECT_NEAR(seen[0], seen[1], 1e-12) << "t=" << t << " refs " << refs_at_grid_time;
            // The function along the side is c times both end weights times their difference, so
            // it is zero at both ends and in the middle and changes sign there. At t = 0.3 it is c
            // * 0.7 * 0.3 * (0.3 - 0.7) = -0.084 c.
            EXPECT_NEAR(seen[0], c * (1 - t) * t * (t - (1 - t)), 1e-12) << t;
        }
        // The check above uses c itself and would move along with it; this one pins the value at t
        // = 0.3 to a fixed number.
        mesh.load_element(element, 1);
        element.locator.localize({0.7, 0.3, 0});
        EXPECT_NEAR(element.locator.interpolate_global(slot.u), -0.87298, 1e-5);
    }
}

// Numbering a cubic mesh with the lists of a linear one: no number for the higher dofs.
TEST_F(CompMeshTest, AnElementWithoutANumberForEveryDofIsRefused) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 1);
    mesh.set_basis(2, 3, 0);
    // The linear lists hold numbers for the 3 vertices, but tri10 has 10 dofs. Loading must raise
    // and not return an element with gaps in its numbers.
    std::string message = test_support::raised_by([&] { mesh.load_element(mesh.scratch_element(), 1); });
    EXPECT_NE(message.find("Coefficient list mismatch"), std::string::npos) << message;
}

// ---- entity operations ----

TEST_F(CompMeshTest, NewEntitiesTakeTheNextNumbersAndDeletedOnesLeaveDeadNumbers) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 3);
    Slot slot;
    slot.link(mesh);
    // A mark on the last existing number, to show that the vector keeps its values while it grows
    // to 19 entries.
    slot.u[16] = 4;
    int n = mesh.new_node({2, 2, 0}, 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(mesh.nodecoflist[1][5], 17);
    // The side takes two numbers at order 3. Entities made after the first numbering simply
    // continue the count, so 17 is a node and 18 and 19 a side, outside the order nodes, cells,
    // sides.
    int s = mesh.new_side(2, 0);
    EXPECT_EQ((Ints{mesh.sidecoflist[1][s], mesh.sidecoflist[2][s]}), (Ints{18, 19}));
    EXPECT_EQ(mesh.meshdof, 19);
    EXPECT_EQ(slot.u.length(), 19);
    EXPECT_EQ(slot.u[19], 0);
    EXPECT_EQ(slot.u[16], 4);
    EXPECT_EQ(mesh.ucofflags[19], 0x382);
    EXPECT_EQ(mesh.ucofindex[19], s);
    mesh.delete_side(s);
    mesh.delete_cell(2);
    EXPECT_EQ(mesh.meshdof, 19) << "dead numbers count until compression";
    // 6 was the interior dof of cell 2; 18 and 19 belonged to the deleted side. Number 17 lies
    // between them and must keep its owner, node 5.
    for (int dead : {6, 18, 19}) {
        EXPECT_EQ(mesh.ucofflags[dead], 0) << dead;
        EXPECT_EQ(mesh.ucofindex[dead], 0) << dead;
    }
    EXPECT_EQ(mesh.cellcoflist[1][2], 6) << "the entry stays with the dead cell";
    EXPECT_EQ(mesh.ucofindex[17], 5);
}

TEST_F(CompMeshTest, ACopiedCellTakesTheNumbersAndTheSourceHoldsNone) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 3);
    mesh.measure[2] = 0.5;
    // The target comes first: cell 2 is copied into row 1. Its number 6 moves along and the source
    // entry becomes 0, so that one number never has two holders. copy_node below works the same
    // way.
    mesh.copy_cell(1, 2);
    EXPECT_EQ(mesh.cellcoflist[1][1], 6);
    EXPECT_EQ(mesh.cellcoflist[1][2], 0);
    EXPECT_EQ(mesh.measure[1], 0.5);
    mesh.copy_node(1, 4);
    EXPECT_EQ(mesh.nodecoflist[1][1], 4);
    EXPECT_EQ(mesh.nodecoflist[1][4], 0);
}

// With the reconnection arrays on, the cell records of the reconnection follow the
// cells (the node and leg mark sets are kept in 3D only) and move down with them.
TEST_F(CompMeshTest, TheReconnectionArraysFollowTheCells) {
    CompMesh mesh(nullptr, false, false);
    // Switched on before the first cell is made, so the arrays are in step with the cells from the
    // start.
    mesh.reconnect_arrays = true;
    make_f2t(mesh, 1);
    EXPECT_EQ(mesh.circles.length(), 2);
    EXPECT_EQ(mesh.xcircles.length(), 2);
    EXPECT_EQ(mesh.refarea.length(), 2);
    EXPECT_EQ(mesh.revalcells.length(), 2);
    EXPECT_STREQ(mesh.relinkedcells.name(), "relinkedcells");
    EXPECT_EQ(mesh.spheres.length(), 0);
    EXPECT_EQ(mesh.revalnodes.length(), 0);
    // Marks on cell 2. After cell 1 is deleted and the mesh compressed, cell 2 is row 1 and both
    // marks must be found there.
    mesh.refarea[2] = 0.5;
    mesh.circles[2].area = 0.25;
    mesh.delete_cell(1);
    mesh.mesh_compress(0, false);
    ASSERT_EQ(mesh.ncells, 1);
    EXPECT_EQ(mesh.circles.length(), 1);
    EXPECT_EQ(mesh.refarea[1], 0.5);
    EXPECT_EQ(mesh.circles[1].area, 0.25);
}

// growth: whole chunks of 16384 past the capacity
TEST_F(CompMeshTest, TheValueVectorsGrowByWholeChunks) {
    CompMesh mesh(nullptr, false, false);
    // At order 1 each node has one number, so in this mesh without cells meshdof equals the node
    // count.
    mesh.set_basis(2, 1, 0);
    for (int i = 0; i < 20000; ++i) mesh.new_node({double(i), 0, 0}, 0);
    Slot slot;
    mesh.ucoflist = {&slot.u};
    mesh.build_coefficients();
    EXPECT_EQ(mesh.meshdof, 20000);
    // 20000 values do not fit one chunk of 16384, so two are reserved.
    EXPECT_EQ(mesh.coefficient_capacity, 32768);
    EXPECT_EQ(slot.u.length(), 20000);
    EXPECT_STREQ(slot.u.name(), "ucof");
    while (mesh.meshdof < 32768) mesh.new_node({0, 1, 0}, 0);
    // The 32768th number still fits exactly; the next one starts a third chunk, 3 * 16384 = 49152.
    EXPECT_EQ(mesh.coefficient_capacity, 32768);
    mesh.new_node({0, 2, 0}, 0);
    EXPECT_EQ(mesh.meshdof, 32769);
    EXPECT_EQ(mesh.coefficient_capacity, 49152);
    EXPECT_EQ(mesh.coefficient_chunk, 16384);
    EXPECT_GE(slot.u.capacity(), 49152);
    EXPECT_EQ(slot.u.length(), 32769);
}

TEST_F(CompMeshTest, SetBasisFillsInTheOrders) {
    // A gorder of 0 or below is filled in from the order but stops at 2: order 3 gives 2 and order
    // 1 gives 1. A positive gorder is kept, as in the third case.
    struct Case {
        int order, gorder;
        int expected_order, expected_gorder;
        const char* basis;
    };
    // The default order is the DEFAULTORDER preference, 3 without one.
    const Case cases[] = {
        {0, 0, 3, 2, "tri10"}, {1, 0, 1, 1, "tri3"}, {3, 1, 3, 1, "tri10"}, {2, -1, 2, 2, "tri6"},
    };
    for (const Case& k : cases) {
        CompMesh mesh(nullptr, false, false);
        mesh.set_basis(2, k.order, k.gorder);
        EXPECT_EQ(mesh.order, k.expected_order) << k.order << "," << k.gorder;
        EXPECT_EQ(mesh.gorder, k.expected_gorder) << k.order << "," << k.gorder;
        EXPECT_STREQ(mesh.ubasis->name, k.basis);
        // The elements count from 1, and each must be bound to the new basis: one left on the old
        // basis would not match the numbers of the mesh.
        for (int i = 1; i <= CompMesh::kElementListSize; ++i) EXPECT_EQ(mesh.elements[i].ubasis, mesh.ubasis);
    }
}

// The copy numbers afresh; its images came without their partners, so is_image_pair
// read past an empty array.
TEST_F(CompMeshTest, ACopyHasTheImagePartnersButNoNumbers) {
    CompMesh source(nullptr, false, true);
    make_f2t(source, 2);
    source.set_image_pair(1, 4);
    // Built with the last flag false where the source has true, so the flags tested below can come
    // only from copy_mesh.
    CompMesh copy(nullptr, false, false);
    copy.copy_mesh(source, 0);
    EXPECT_TRUE(copy.has_images);
    EXPECT_TRUE(copy.has_sideimages);
    EXPECT_EQ(copy.is_image_pair(1, 4), 1);
    EXPECT_EQ(copy.is_image_pair(4, 2), 0);
    EXPECT_EQ(copy.meshdof, 0);
    EXPECT_EQ(copy.nodecoflist.length(), 0);
    // 4 nodes and 5 sides at order 2 make 9, the same count as in the source, but numbered by the
    // copy itself.
    copy.build_coefficients();
    EXPECT_EQ(copy.meshdof, 9);
}

// ---- element lists ----

TEST_F(CompMeshTest, ElementListsHoldTheCellsWithTheirValues) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 2);
    Slot slot;
    slot.link(mesh);
    // Each value is ten times its number, so the values of an element show which numbers it
    // gathered: 3, 2, 4, 8, 9, 5 for cell 2.
    for (int i = 1; i <= mesh.meshdof; ++i) slot.u[i] = 10 * i;
    ElementList list;
    // The list keeps the order of the arguments, cell 2 first. The single load further down reuses
    // the list and must leave one element, not three.
    mesh.load_cell_pair(2, 1, list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[1].cell, 2);
    EXPECT_EQ(list[2].cell, 1);
    EXPECT_EQ(std::vector<double>(list[1].values[1].begin(), list[1].values[1].end()),
              (std::vector<double>{30, 20, 40, 80, 90, 50}));
    mesh.load_cell_element(1, list);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list[1].cell, 1);
    list.destruct();
}

// ---- hooks ----

// The square domain under F2T; edge 4 (x = 0) is the image of edge 2 under map 1.
TEST_F(CompMeshTest, ASideOnAPeriodicImageEdgeIsTaggedWithItsMap) {
    Domain domain{nullptr};
    int loop = domain_test::line_loop(domain, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    domain_test::region_of(domain, loop);
    Edge::joinings(domain.edges, domain.joints);
    domain.edges[4].pimage = 2;
    domain.edges[4].pimage_map = 1;
    CompMesh mesh(nullptr, false, false);
    mesh_test::make_two_triangles(mesh);
    mesh.domain = &domain;
    // The loop runs round the square, the mesh nodes do not: node 3 at (0, 1) is joint 4 and node
    // 4 at (1, 1) is joint 3. Entry 0 is unused, as nodes count from 1.
    const int joint_of_node[5] = {0, 1, 2, 4, 3};
    for (int n = 1; n <= 4; ++n) {
        mesh.nodekind[n] = NodeKind::Joint;
        mesh.nbdid[n] = joint_of_node[n];
    }
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
    struct Case {
        int cell, local, tag;
    };
    // Cell 1's side 2 runs from node 3 to node 1 along x = 0, which is edge 4, so it has tag 1.
    // Side 1 of cell 2 lies on edge 2, the partner, which carries no image mark and gives 0. The
    // others are the shared interior side and the two edges without an image.
    const Case cases[] = {{1, 2, 1}, {1, 3, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}};
    for (const Case& k : cases) EXPECT_EQ(mesh.side_boundary_tag(k.cell, k.local), k.tag) << k.cell << "/" << k.local;
}

// A 2 by 2 grid: node 5 in the middle, the others on the boundary.
TEST_F(CompMeshTest, MergingTwoNodesKeepsTheBoundaryNode) {
    struct Case {
        int node, other, survivor;
    };
    // The boundary node survives in whichever order the two are given. Nodes 2 and 4 are both on
    // the boundary, so the merge is refused with 0.
    const Case cases[] = {{5, 2, 2}, {2, 5, 2}, {2, 4, 0}};
    for (const Case& k : cases) {
        CompMesh mesh(nullptr, false, false);
        mesh_test::make_grid(mesh, 2, 2, 0);
        for (int n = 1; n <= 9; ++n) mesh.nodekind[n] = n == 5 ? NodeKind::Interior : NodeKind::Edge;
        LVector cells, edge;
        EXPECT_EQ(mesh.merge_node_pair(k.node, k.other, cells, edge), k.survivor) << k.node << "," << k.other;
        bool merged = k.survivor != 0;
        // Node 5 is the one that disappears in both merges, and it must still be live after the
        // refusal.
        EXPECT_EQ((mesh.nodeflags[5] & NodeFlag::LIVE) == 0, merged) << k.node << "," << k.other;
    }
}

}  // namespace
