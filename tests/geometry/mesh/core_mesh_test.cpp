/*
 * Tests the storage and the links beneath the computational mesh: growth by chunks, making and
 * deleting nodes, cells, sides and legs, and the lists that tie them together. Entities are
 * numbered from 1, and 0 stands for none. Deleting marks a row dead and unlinks it, while the row
 * itself stays until the mesh is compressed, so the tests look at live bits and dead counts as
 * well as at lengths. The later tests cover local numbering inside a cell, the surroundings of a
 * node, collapsing an edge and the printed reports.
 */
#include "geometry/mesh/core_mesh.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::list_of;
using mesh_test::row_of;
using mesh_test::TestMesh;
using Ints = std::vector<int>;

// ---- growth ----

// One node at a time: the capacity grows by whole chunks, and the chunk doubles in the
// growth that takes the capacity past 32 chunks.
TEST(MeshStore, NodesGrowByChunksThatDoubleBeyondThirtyTwo) {
    struct Case {
        int nodes;
        int capacity;
        int chunk;
    };
    // 524288 is 32 * 16384. The next node still adds one old chunk, giving 540672, and the chunk
    // doubles in that same growth. The last case ends on 589824 = 18 * 32768, a whole number of
    // new chunks, which 540672 + 32768 = 573440 would not be.
    const Case cases[] = {
        {1, 16384, 16384},        {16384, 16384, 16384},    {16385, 32768, 16384},
        {524288, 524288, 16384},  {524289, 540672, 32768},  {540673, 589824, 32768},
    };
    TestMesh mesh;
    // All cases share one mesh that only grows, so they must stay in ascending order of nodes.
    for (const Case& c : cases) {
        while (mesh.nnodes < c.nodes) mesh.new_node({1.0 * mesh.nnodes, 0, 0}, 0);
        EXPECT_EQ(mesh.maxnodes, c.capacity) << c.nodes;
        EXPECT_EQ(mesh.nodechunk, c.chunk) << c.nodes;
        EXPECT_EQ(mesh.pos.length(), c.nodes);
        EXPECT_EQ(mesh.nodecells.length(), c.nodes);
        EXPECT_EQ(mesh.pos.capacity(), c.capacity);
    }
    // Each node takes the count before it as its x, so node 540673 has 540672. That it is still
    // there shows that the last growth wrote the position into the right row.
    EXPECT_EQ(mesh.pos[540673].x, 540672.0);
}

TEST(MeshStore, GrowthKeepsTheCountAndRoundsTheReserve) {
    TestMesh mesh;
    // The basis comes first because it fixes the width of the cell tables: nabor has 3 columns for
    // triangles.
    mesh.select_basis(2, 1, 0);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The first argument is a count, the second a reserve. A count of 2 below the present 3 does
    // not drop a node, and a reserve of 40000 is rounded up to 3 * 16384 = 49152.
    mesh.more_nodes(2, 40000);
    EXPECT_EQ(mesh.nnodes, 3);
    EXPECT_EQ(mesh.maxnodes, 49152);
    EXPECT_EQ(mesh.nbdid.capacity(), 49152);
    // Asking for a count makes that many rows at once, and one past a chunk takes two chunks. For
    // the legs below, the same figure given as a reserve raises the capacity and leaves the count
    // at 0.
    mesh.more_cells(16385, 0);
    mesh.more_sides(1, 0);
    mesh.more_legs(0, 16385);
    EXPECT_EQ(mesh.ncells, 16385);
    EXPECT_EQ(mesh.maxcells, 32768);
    EXPECT_EQ(mesh.nodix.rows(), 16385);
    EXPECT_EQ(mesh.nabor.columns(), 3);
    EXPECT_EQ(mesh.maxsides, 16384);
    EXPECT_EQ(mesh.sidecells.rows(), 1);
    EXPECT_EQ(mesh.nlegs, 0);
    EXPECT_EQ(mesh.maxlegs, 32768);
}

// ---- creation ----

// A cell made on a row that held another cell starts without neighbours, sides or legs
// and with only its LIVE bit; sides, legs and nodes start just as clean.
TEST(MeshStore, NewEntitiesStartClean) {
    TestMesh mesh;
    mesh.select_basis(2, 1, 0);
    mesh.validsides = mesh.validlegs = true;
    // Makes side 9 and leg 9 exist, so that the entries written below name real rows when the cell
    // is deleted.
    mesh.more_sides(9, 0);
    mesh.more_legs(9, 0);
    int first = mesh.new_cell(3);
    // Dirties the row on purpose. Anything new_cell fails to reset would show up as a 9 or as a
    // stray flag bit.
    for (int k = 1; k <= 3; ++k) mesh.nabor(first, k) = mesh.sidix(first, k) = 9;
    mesh.legix.fill_row(first, 9);
    mesh.cellflags[first] = 0xff;
    // Counts of 0 delete all entities, and the compression brings ncells back to 0, so the next
    // cell is made on the dirtied row 1.
    mesh.prune_mesh(0, 0, 0);
    mesh.cell_compress(0);
    ASSERT_EQ(mesh.ncells, 0);
    int c = mesh.new_cell(4);
    ASSERT_EQ(c, 1);
    EXPECT_EQ(row_of(mesh.nabor, c), Ints({0, 0, 0}));
    EXPECT_EQ(row_of(mesh.sidix, c), Ints({0, 0, 0}));
    EXPECT_EQ(row_of(mesh.legix, c), Ints({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(mesh.cellflags[c], CellFlag::LIVE);
    EXPECT_EQ(mesh.cellreg[c], 4);

    int s = mesh.new_side(2, 0);
    EXPECT_EQ(row_of(mesh.sidecells, s), Ints({2, 0}));
    EXPECT_EQ(mesh.sideflags[s], SideFlag::LIVE);
    EXPECT_EQ(mesh.sidekind[s], NodeKind::Interior);
    // The same cell given twice is entered in the leg's list once.
    int l = mesh.new_leg(5, 5);
    EXPECT_EQ(list_of(mesh.legcells[l]), Ints({5}));
    EXPECT_EQ(mesh.legflags[l], LegFlag::LIVE);
    int n = mesh.new_node({1, 2, 3}, 7);
    EXPECT_EQ(mesh.nodeflags[n], NodeFlag::LIVE);
    EXPECT_EQ(mesh.nodekind[n], NodeKind::Interior);
    EXPECT_EQ(mesh.nbdid[n], 7);
    EXPECT_EQ(mesh.nodecells[n].length(), 0);
}

TEST(MeshStore, MakeNodeMatchesStrictlyWithinTheTolerance) {
    struct Case {
        DPoint3 point;
        int count;
        double tol;
        int node;
    };
    // A count of 0 searches all nodes, and another count stops the search after that many. Node 0
    // in the last column means no match.
    const Case cases[] = {
        {{0, 0, 0}, 0, 0.0, 0},      // tolerance 0 never matches
        {{1e-9, 0, 0}, 0, 1e-6, 1},  // within the tolerance on every axis
        {{1e-6, 0, 0}, 0, 1e-6, 0},  // at the tolerance: no match
        {{1, 0, 0}, 1, 1e-6, 0},     // only node 1 is searched
        {{1, 0, 0}, 2, 1e-6, 2},
        {{1, 0, 1}, 0, 1e-6, 0},     // z counts too
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}});
        int n = mesh.make_node(c.point, c.count, c.tol);
        // Without a match a new node is made, and with two nodes present it is number 3. The node
        // count tells a match from a new node in the same way.
        EXPECT_EQ(n, c.node ? c.node : 3) << c.point.x << "," << c.point.z << " count " << c.count;
        EXPECT_EQ(mesh.nnodes, c.node ? 2 : 3);
    }
    TestMesh empty;
    // With no node to compare there can be no match, however wide the tolerance, so node 1 is
    // made.
    EXPECT_EQ(empty.make_node({5, 5, 0}, 0, 1.0), 1);
    EXPECT_EQ(empty.pos[1].x, 5.0);
}

// A boundary node is found only among the nodes of its kind and boundary id.
TEST(MeshStore, BoundaryNodesMatchTheirKindAndId) {
    TestMesh mesh;
    const DPoint3 p{0.5, 0.5, 0};
    const DPoint3 tol{1e-6, 1e-6, 1e-6};
    int face = mesh.find_face_node(p, 7, tol, 0);
    int edge = mesh.find_edge_node(p, 8, tol, 0);
    EXPECT_EQ(mesh.nodekind[face], NodeKind::Face);
    EXPECT_EQ(mesh.nbdid[face], 7);
    // The point already has a face node with id 7 and an edge node with id 8. Neither will do, one
    // for its kind and the other for its id, so a third node is made at the same place.
    int again = mesh.find_edge_node(p, 7, tol, 0);
    EXPECT_NE(again, face);
    EXPECT_NE(again, edge);
    EXPECT_EQ(mesh.nodekind[again], NodeKind::Edge);
    EXPECT_EQ(mesh.nbdid[again], 7);
    // Off by 1e-7 in y, within the tolerance of 1e-6, so the existing edge node is returned.
    EXPECT_EQ(mesh.find_edge_node({0.5, 0.5 + 1e-7, 0}, 8, tol, 0), edge);
    EXPECT_EQ(mesh.find_face_node(p, 7, tol, 0), face);
    int joint = mesh.find_joint_node(p, 7, tol, 0);
    EXPECT_EQ(mesh.nodekind[joint], NodeKind::Joint);
    // Face 7, edge 8, edge 7 and joint 7; the two repeated searches added none.
    EXPECT_EQ(mesh.nnodes, 4);
}

TEST(MeshStore, CellsOnVerticesAddTheirMeasure) {
    TestMesh plane;
    mesh_test::make_two_triangles(plane);
    EXPECT_EQ(list_of(plane.nodecells[2]), Ints({1, 2}));
    EXPECT_EQ(list_of(plane.nodecells[4]), Ints({2}));
    EXPECT_DOUBLE_EQ(plane.total_measure, 1.0);
    TestMesh solid;
    solid.select_basis(3, 1, 0);
    mesh_test::add_nodes(solid, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    solid.new_cell3d(1, 2, 3, 4, 1);
    // The same tetrahedron with two vertices exchanged has volume -1/6, so the sum with the first
    // one is zero. The total is signed, and an inverted cell lowers it.
    solid.new_cell3d(1, 3, 2, 4, 1);
    EXPECT_DOUBLE_EQ(solid.total_measure, 0.0);
    solid.new_cell3d(1, 2, 3, 4, 1);
    EXPECT_DOUBLE_EQ(solid.total_measure, 1.0 / 6);
    TestMesh line;
    line.select_basis(1, 1, 0);
    mesh_test::add_nodes(line, {{0, 0, 0}, {1, 0, 0}});
    int c = line.new_cell1d(1, 2, 5);
    EXPECT_EQ(row_of(line.nodix, c), Ints({1, 2}));
    EXPECT_EQ(line.cellreg[c], 5);
    EXPECT_EQ(list_of(line.nodecells[2]), Ints({1}));
}

// ---- bases ----

TEST(MeshStore, SelectBasisChoosesBothBasesAndRebindsTheElement) {
    struct Case {
        int dim, order, gorder;
        bool moving;
        int ubasis, xbasis, gorder_taken;
        bool curved;
    };
    // A gorder of 0 follows the order up to 2. On a moving mesh the third case is raised from 1 to
    // 2, while the one-dimensional case keeps 1. The mesh counts as curved in the cases where the
    // geometry order taken is 2.
    const Case cases[] = {
        {2, 3, 0, false, basis_id::tri10, basis_id::tri6, 2, true},
        {2, 2, 1, false, basis_id::tri6, basis_id::tri3, 1, false},
        {2, 3, 1, true, basis_id::tri10, basis_id::tri6, 2, true},
        {1, 3, 1, true, basis_id::line4, basis_id::line2, 1, false},
        {3, 1, 0, false, basis_id::tet4, basis_id::tet4, 1, false},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        auto* record = new mesh_test::RecordingAttachments;
        // The mesh takes ownership of the record; the raw pointer is kept to read what was
        // recorded.
        mesh.attachments.reset(record);
        mesh.moving = c.moving;
        // Sides and legs exist before the basis is chosen, so a curved basis has something to size
        // its bulge array by: 5 entries, one per side, in the curved 2D cases.
        mesh.more_sides(5, 0);
        mesh.more_legs(7, 0);
        mesh.select_basis(c.dim, c.order, c.gorder);
        SCOPED_TRACE(mesh.ubasis->name);
        EXPECT_EQ(mesh.ubasis->id, c.ubasis);
        EXPECT_EQ(mesh.xbasis->id, c.xbasis);
        EXPECT_EQ(mesh.vbasis->id, linear_basis[c.dim]);
        EXPECT_EQ(mesh.gorder, c.gorder_taken);
        EXPECT_EQ(mesh.curved, c.curved);
        EXPECT_EQ(mesh.ubasis_ndof, basis_descs[c.ubasis].ndof);
        EXPECT_EQ(mesh.nverts, c.dim + 1);
        EXPECT_EQ(mesh.nodix.columns(), c.dim + 1);
        // The fourth power of the vertex count: 16 on a line, 81 for triangles, 256 for
        // tetrahedra.
        EXPECT_EQ(mesh.nodecell_limit, (c.dim + 1) * (c.dim + 1) * (c.dim + 1) * (c.dim + 1));
        int bulges = !c.curved ? 0 : c.dim == 2 ? 5 : c.dim == 3 ? 7 : 0;
        EXPECT_EQ(mesh.bulge.length(), bulges);
        // Choosing a basis must notify the attachments exactly once and with the new basis, or
        // they would go on with the old one.
        ASSERT_EQ(record->rebound.size(), 1u);
        EXPECT_EQ(record->rebound[0], mesh.ubasis);
    }
}

// ---- deletion ----

// Deleting a cell unlinks it from its neighbour, its sides and its vertices' cell lists.
TEST(MeshStore, DeleteCellUnlinksTheCellEverywhere) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh_test::build_sides(mesh);
    // Taken before the deletion, while cell 1 can still name its sides.
    int shared = mesh.sidix(1, 1);
    ASSERT_EQ(row_of(mesh.sidecells, shared), Ints({1, 2}));
    mesh.delete_cell(1);
    EXPECT_EQ(mesh.deadcells, 1);
    EXPECT_EQ(row_of(mesh.nabor, 2), Ints({0, 0, 0}));
    EXPECT_EQ(row_of(mesh.nodix, 1), Ints({0, 0, 0}));
    // The cell that is left moves into the first slot, so a side with one cell has it there and 0
    // in the second.
    EXPECT_EQ(row_of(mesh.sidecells, shared), Ints({2, 0}));
    EXPECT_EQ(mesh.cellflags[1], 0);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(mesh.nodecells[n].find(1), 0) << "node " << n;
    EXPECT_EQ(list_of(mesh.nodecells[2]), Ints({2}));
}

// A number above the cell count names no row: nothing is counted or unlinked.
TEST(MeshStore, DeleteCellBeyondTheCountDoesNothing) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh_test::build_sides(mesh);
    // One above the count, zero, a negative number, and one far beyond the storage. The number has
    // to be tested before any table is read with it.
    for (int c : {3, 0, -1, 100 * mesh.maxcells}) mesh.delete_cell(c);
    EXPECT_EQ(mesh.deadcells, 0);
    EXPECT_EQ(row_of(mesh.sidecells, mesh.sidix(1, 1)), Ints({1, 2}));
    EXPECT_EQ(mesh.cellflags[2], CellFlag::LIVE);
}

TEST(MeshStore, ExpungeKillsWhatOnlyTheCellUsed) {
    TestMesh one;
    mesh_test::make_2d(one, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    mesh_test::build_sides(one);
    ASSERT_EQ(one.nsides, 3);
    // With a single cell nothing else holds the nodes and sides, so all of them die with it.
    // delete_cell, in contrast, leaves the nodes alive.
    one.expunge(1);
    EXPECT_EQ(one.deadnodes, 3);
    EXPECT_EQ(one.deadsides, 3);
    EXPECT_EQ(one.cellflags[1] & CellFlag::LIVE, 0);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(one.nodeflags[n] & NodeFlag::LIVE, 0);
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(one.sideflags[s] & SideFlag::LIVE, 0);

    TestMesh two;
    mesh_test::make_two_triangles(two);
    mesh_test::build_sides(two);
    // Nodes 2 and 3 and the shared side are still used by cell 1 and stay; node 4 and two sides
    // had no other user.
    two.expunge(2);
    EXPECT_EQ(two.deadnodes, 1);   // node 4
    EXPECT_EQ(two.deadsides, 2);   // the two outer sides of cell 2
    EXPECT_EQ(two.nodeflags[4] & NodeFlag::LIVE, 0);
    EXPECT_EQ(list_of(two.nodecells[3]), Ints({1}));
    EXPECT_EQ(row_of(two.nabor, 1), Ints({0, 0, 0}));
}

TEST(MeshStore, PruneDeletesOnlyAboveTheCounts) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh_test::build_sides(mesh);
    // The arguments are the counts of cells, sides and legs to keep. These equal the present
    // counts, so nothing lies above them.
    mesh.prune_mesh(2, 5, 0);
    EXPECT_EQ(mesh.deadcells + mesh.deadsides, 0);
    // Keeps cell 1 and sides 1 to 3, so cell 2 and sides 4 and 5 are deleted.
    mesh.prune_mesh(1, 3, 0);
    EXPECT_EQ(mesh.deadcells, 1);
    EXPECT_EQ(mesh.deadsides, 2);
    EXPECT_EQ(mesh.ncells, 2);   // the rows stay until compression
    EXPECT_EQ(mesh.cellflags[2] & CellFlag::LIVE, 0);
    EXPECT_EQ(mesh.sideflags[3] & SideFlag::LIVE, SideFlag::LIVE);
}

// ---- periodic images ----

TEST(MeshStore, ImagePairsNameEachOther) {
    TestMesh mesh;
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // Asked before any pair has been set. The answer must be 0, although the mesh does not hold an
    // entry per node yet.
    EXPECT_EQ(mesh.is_image_pair(1, 3), 0);
    mesh.set_image_pair(1, 3);
    EXPECT_TRUE(mesh.has_images);
    EXPECT_EQ(mesh.nodeimage.length(), 3);
    EXPECT_EQ(mesh.is_image_pair(1, 3), 1);
    EXPECT_EQ(mesh.is_image_pair(3, 1), 1);
    // Node 1 still names 3, but 3 now names 2. A pair holds only if both entries agree.
    mesh.nodeimage[3] = 2;
    EXPECT_EQ(mesh.is_image_pair(1, 3), 0);
    // Once the images exist, a new node gets its own entry, 0 for no partner, so the array keeps
    // up with the nodes.
    int n = mesh.new_node({3, 0, 0}, 0);
    EXPECT_EQ(mesh.nodeimage[n], 0);
}

// ---- neighbours, sides and legs ----

TEST(MeshLinks, SideAndLegCellLists) {
    struct Case {
        Ints pair;
        int old, replacement;
        Ints left;
        int count;
    };
    // A replacement of 0 removes the cell and the other one moves to the first slot. The result is
    // the number of cells left, so an old cell that is not found leaves the pair alone and gives
    // 2.
    const Case cases[] = {
        {{4, 5}, 4, 0, {5, 0}, 1}, {{5, 4}, 4, 0, {5, 0}, 1}, {{4, 0}, 4, 0, {0, 0}, 0},
        {{4, 5}, 5, 6, {4, 6}, 2}, {{4, 5}, 7, 0, {4, 5}, 2},
    };
    TestMesh mesh;
    int s = mesh.new_side(0, 0);
    for (const Case& c : cases) {
        mesh.set_sidecell(s, c.pair[0], c.pair[1]);
        EXPECT_EQ(mesh.fix_sidecell(s, c.old, c.replacement), c.count);
        EXPECT_EQ(row_of(mesh.sidecells, s), c.left) << c.pair[0] << "," << c.pair[1] << " " << c.old;
    }
    EXPECT_EQ(mesh.fix_sidecell(0, 1, 2), 0);
    mesh.set_sidecell(s, 4, 5);
    // Both slots are taken, so a third cell is ignored and displaces neither.
    mesh.add_sidecell(s, 6);
    EXPECT_EQ(row_of(mesh.sidecells, s), Ints({4, 5}));
    // With the first slot empty, adding 5 changes nothing because it is already in the second; 6
    // then fills the gap.
    mesh.set_sidecell(s, 0, 5);
    mesh.add_sidecell(s, 5);
    mesh.add_sidecell(s, 6);
    EXPECT_EQ(row_of(mesh.sidecells, s), Ints({6, 5}));

    int l = mesh.new_leg(1, 2);
    // The leg starts with cells 1 and 2, so the repeated 2 is not entered again.
    for (int c : {3, 2, 4}) mesh.add_legcell(l, c);
    EXPECT_EQ(list_of(mesh.legcells[l]), Ints({1, 2, 3, 4}));
    mesh.fix_legcell(l, 1, 0);   // the last cell takes its place
    EXPECT_EQ(list_of(mesh.legcells[l]), Ints({4, 2, 3}));
    mesh.fix_legcell(l, 2, 9);
    // Cell 7 is not in the list, so nothing is replaced and 8 is not appended.
    mesh.fix_legcell(l, 7, 8);
    EXPECT_EQ(list_of(mesh.legcells[l]), Ints({4, 9, 3}));
    mesh.remove_legcell(l, 4);
    EXPECT_EQ(list_of(mesh.legcells[l]), Ints({9, 3}));
    // Only leg 1 exists. A leg number beyond the count raises an error and is not ignored.
    std::string message = test_support::raised_by([&] { mesh.add_legcell(2, 1); });
    EXPECT_NE(message.find("BAD LEGCELL"), std::string::npos) << message;
}

TEST(MeshLinks, NeighbourReplacements) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    // An entry may be negative. It is a link of another kind to the same cell, so 2 and -2 have to
    // be told apart.
    mesh.set_all_nabors(1, 2, -2, 2, 0);
    mesh.replace_nabor(-1, 2, 5);   // only the link -2 becomes -5
    EXPECT_EQ(row_of(mesh.nabor, 1), Ints({2, -5, 2}));
    mesh.replace_nabor(1, 2, 6);    // the first 2 only
    EXPECT_EQ(row_of(mesh.nabor, 1), Ints({6, -5, 2}));
    // Cell 0 and a neighbour that is not found are both accepted and change nothing. patch_nabor
    // below is stricter and raises when the old neighbour is missing.
    mesh.replace_nabor(0, 2, 6);
    mesh.replace_nabor(1, 9, 6);
    EXPECT_EQ(row_of(mesh.nabor, 1), Ints({6, -5, 2}));
    // 0 and -1 leave their slots as they are, so only slot 2 is set to 7. The fourth value has no
    // slot in a triangle.
    mesh.set_nabors(1, 0, 7, -1, 4);
    EXPECT_EQ(row_of(mesh.nabor, 1), Ints({6, 7, 2}));
    EXPECT_EQ(mesh.nabor_slot(1, 2), 3);
    EXPECT_EQ(mesh.nabor_slot(1, 9), 0);
    EXPECT_EQ(mesh.nabor_slot(-1, 2), 0);

    // Cell 0, the boundary beside a swapped diagonal, takes no patch.
    mesh.patch_nabor(0, 1, 2);
    EXPECT_EQ(row_of(mesh.nabor, 1), Ints({6, 7, 2}));
    mesh.set_all_nabors(1, 6, -5, 2, 0);
    // A negative cell asks for the negative link, so -5 is found and stays negative as -3.
    mesh.patch_nabor(-1, 5, 3);
    EXPECT_EQ(row_of(mesh.nabor, 1), Ints({6, -3, 2}));
    std::string log;
    // Cell 1 has no neighbour 8. The cell, the change and the three present entries go to the log
    // before the error is raised.
    std::string message = mesh_test::raised_logging([&] { mesh.patch_nabor(1, 8, 3); }, log);
    EXPECT_NE(message.find("BAD NEIGHBOR PATCH"), std::string::npos) << message;
    EXPECT_NE(log.find("FIX_NABOR cell 1  from 8 to 3 was(6,-3,2)\n"), std::string::npos) << log;
}

TEST(MeshLinks, NodeCellLists) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh.new_nodecell(1, 2);
    // A repeated cell is entered once, and cell 0 is not entered at all.
    mesh.new_nodecell(1, 2);
    mesh.new_nodecell(1, 0);
    EXPECT_EQ(list_of(mesh.nodecells[1]), Ints({1, 2}));
    // Node 4 already has cell 2. The new cells follow in the order given, the second 5 being
    // dropped.
    mesh.new_nodecells(4, {5, 1, 5});
    EXPECT_EQ(list_of(mesh.nodecells[4]), Ints({2, 5, 1}));
    mesh.patch_nodecell(4, 5, 6);
    EXPECT_EQ(list_of(mesh.nodecells[4]), Ints({2, 6, 1}));
    mesh.remove_nodecell(4, 6);
    EXPECT_EQ(list_of(mesh.nodecells[4]), Ints({2, 1}));
    EXPECT_EQ(mesh.crowded_node, 0);
    // For triangles the limit is 81. Node 3 already has 2 cells, and 81 more take it past the
    // limit. The node is then remembered as crowded, but no error is raised. Starting at 10 avoids
    // cells that are already listed.
    for (int c = 10; c < 10 + mesh.nodecell_limit; ++c) mesh.new_nodecell(3, c);
    EXPECT_EQ(mesh.crowded_node, 3);

    // Cell 7 is not at node 4. The text of the error also goes to the pause of the mesh.
    std::string message = test_support::raised_by([&] { mesh.patch_nodecell(4, 7, 8); });
    EXPECT_EQ(message, "Bad Nodecell Patch");
    EXPECT_EQ(mesh.paused, std::vector<std::string>{"Bad Nodecell Patch"});
    std::string log;
    // The mesh has 4 nodes, so node 5 has no list to add to.
    message = mesh_test::raised_logging([&] { mesh.new_nodecell(5, 1); }, log);
    EXPECT_NE(message.find("BAD NODECELL"), std::string::npos) << message;
    EXPECT_NE(log.find("NEW_NODECELL NODE 5 CELL 1\n"), std::string::npos) << log;
}

TEST(MeshLinks, CommonCellsOfNodes) {
    TestMesh mesh;
    // A strip of three triangles: the edge 2-3 lies in cells 1 and 2, the edge 2-4 in cells 2 and
    // 3.
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}},
                       {{1, 2, 3}, {3, 2, 4}, {2, 5, 4}});
    LVector list;
    // Two cells share this edge, so searching from the front gives 1 and from the back 2. The
    // order of the two nodes makes no difference.
    EXPECT_EQ(mesh.first_common_cell(2, 3), 1);
    EXPECT_EQ(mesh.common_cell(3, 2), 1);
    EXPECT_EQ(mesh.last_common_cell(2, 3), 2);
    EXPECT_EQ(mesh.common_cell(2, 0), 0);
    EXPECT_EQ(mesh.common_cell3(2, 4, 5), 3);
    EXPECT_EQ(mesh.last_common_cell3(2, 3, 4), 2);
    EXPECT_EQ(mesh.common_cell3(1, 4, 5), 0);
    EXPECT_EQ(mesh.edge_cells(list, 2, 4), 2);
    EXPECT_EQ(list_of(list), Ints({2, 3}));
    // No cell holds both nodes. The cells found by the call before must be cleared from the list.
    EXPECT_EQ(mesh.edge_cells(list, 1, 5), 0);
    EXPECT_EQ(list.length(), 0);
    EXPECT_EQ(mesh.face_cells(list, 4, 2, 3), 1);
    EXPECT_EQ(list_of(list), Ints({2}));
    LVector merged;
    merged.push(3);
    // Cells already in the list keep their place: node 2 has cells 1, 2 and 3, and since 3 is
    // there, 1 and 2 are appended.
    mesh.merge_nodecells(merged, 2);
    EXPECT_EQ(list_of(merged), Ints({3, 1, 2}));
}

// ---- local numbering ----

TEST(MeshLocalNumbering, TriangleSidesAndTetrahedronFaces) {
    TestMesh tri;
    mesh_test::make_2d(tri, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    struct Case {
        int p, q, side, either;
    };
    // Side k lies opposite vertex k and runs counterclockwise, so side 1 goes from 2 to 3. The
    // strict lookup gives 0 for the reversed pair, which the other one accepts; a repeated node is
    // no side for either.
    const Case sides[] = {{2, 3, 1, 1}, {3, 1, 2, 2}, {1, 2, 3, 3}, {3, 2, 0, 1}, {1, 3, 0, 2}, {1, 1, 0, 0}};
    for (const Case& c : sides) {
        EXPECT_EQ(tri.local_side2(1, c.p, c.q), c.side) << c.p << "," << c.q;
        EXPECT_EQ(tri.local_side2_either(1, c.p, c.q), c.either) << c.p << "," << c.q;
    }
    EXPECT_EQ(tri.local_side2(0, 2, 3), 0);

    TestMesh tet;
    tet.select_basis(3, 1, 0);
    mesh_test::add_nodes(tet, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    tet.new_cell3d(1, 2, 3, 4, 1);
    struct FaceCase {
        int a, b, d, face, either;
    };
    // Face k lies opposite vertex k. Any rotation of its three nodes gives the same face, while
    // exchanging two of them reverses it and gives 0 in the strict lookup. A set with a repeated
    // node matches no face.
    const FaceCase faces[] = {{1, 2, 3, 4, 4}, {2, 3, 1, 4, 4}, {3, 1, 2, 4, 4}, {1, 3, 2, 0, 4},
                              {2, 4, 3, 1, 1}, {3, 2, 4, 1, 1}, {1, 3, 4, 2, 2}, {4, 2, 1, 3, 3},
                              {1, 2, 4, 0, 3}, {1, 2, 2, 0, 0}};
    for (const FaceCase& f : faces) {
        EXPECT_EQ(tet.local_face3(1, f.a, f.b, f.d), f.face) << f.a << f.b << f.d;
        EXPECT_EQ(tet.local_face3_either(1, f.a, f.b, f.d), f.either) << f.a << f.b << f.d;
    }
}

TEST(MeshLocalNumbering, EntityMasks) {
    struct Case {
        int dim;
        bool leg;
        int k;
        int mask;
    };
    // A mask joins the entity's own bit with those of its parts. In 2D side 1 is 0x10 with
    // vertices 2 and 3, so 0x16. In 3D leg 1 is 0x100 with the same vertices, so 0x106, and face 4
    // is 0x80 with vertices 1 to 3 (0x7) and legs 1 to 3 (0x700), so 0x787.
    const Case cases[] = {
        {1, false, 1, 0x1},    {1, false, 2, 0x2},    {2, false, 1, 0x16},  {2, false, 2, 0x25},
        {2, false, 3, 0x43},   {3, false, 1, 0x311E}, {3, false, 4, 0x787}, {3, true, 4, 0x809},
        {3, true, 1, 0x106},   {3, true, 6, 0x200C},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.select_basis(c.dim, 1, 0);
        int mask = c.leg ? mesh.leg_entity_mask(c.k) : mesh.side_entity_mask(c.k);
        EXPECT_EQ(mask, c.mask) << c.dim << "D " << (c.leg ? "leg " : "side ") << c.k;
    }
    TestMesh none;
    // Without a basis the mesh has no dimension, and the mask is empty.
    EXPECT_EQ(none.side_entity_mask(1), 0);
}

TEST(MeshLocalNumbering, VerticesOfSidesFacesAndLegs) {
    TestMesh tri;
    mesh_test::make_two_triangles(tri);
    mesh_test::build_sides(tri);
    int p = 0, q = 0;
    tri.cell_side_vertices(p, q, 2, 3);
    EXPECT_EQ(Ints({p, q}), Ints({3, 2}));
    EXPECT_DOUBLE_EQ(tri.side_length(2, 3), std::sqrt(2.0));
    int shared = tri.sidix(1, 1);
    EXPECT_EQ(tri.nabor_side(2, 1), shared);
    // The lookup is directed: cell 2 runs the shared side from 3 to 2, so the pair 2, 3 is not
    // found in it.
    EXPECT_EQ(tri.find_side2(2, 3, 2), shared);
    EXPECT_EQ(tri.find_side2(2, 2, 3), 0);
    tri.side_vertices(p, q, shared);
    EXPECT_EQ(Ints({p, q}), Ints({2, 3}));   // through the cell in slot 1
    EXPECT_EQ(tri.side_cell_local(shared, p, q), 1);
    LVector nodes;
    tri.side_nodes(nodes, 2, 1);
    EXPECT_EQ(list_of(nodes), Ints({2, 4}));
    EXPECT_STREQ(nodes.name(), "snodes");
    // Q is 1e-9 off the vertex in z. It matches with a tolerance of 1e-6 and fails with 1e-10 at
    // the end, which shows that z is compared.
    const DPoint3 P{1, 0, 0}, Q{0, 1, 1e-9};
    EXPECT_EQ(tri.match_side_points(1, P, Q, 1e-6), 1);
    EXPECT_EQ(tri.match_side_points(1, Q, P, 1e-6), 1);
    EXPECT_EQ(tri.match_side_points(1, {0, 0, 0}, Q, 1e-6), 2);
    EXPECT_EQ(tri.match_side_points(1, P, {0, 0, 0}, 1e-6), 3);
    EXPECT_EQ(tri.match_side_points(1, P, {1, 1, 0}, 1e-6), 0);
    EXPECT_EQ(tri.match_side_points(1, P, Q, 1e-10), 0);

    TestMesh tet;
    tet.select_basis(3, 1, 0);
    tet.validlegs = true;
    mesh_test::add_nodes(tet, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    int c = tet.new_cell3d(1, 2, 3, 4, 1);
    // The legs are numbered in local order here, so leg k of the mesh is also leg k of the cell.
    for (int k = 1; k <= 6; ++k) tet.legix(c, k) = tet.new_leg(c, 0);
    int a = 0, b = 0, d = 0;
    tet.cell_face_vertices(a, b, d, c, 2);
    EXPECT_EQ(Ints({a, b, d}), Ints({1, 3, 4}));
    tet.cell_leg_vertices(p, q, c, 5);
    EXPECT_EQ(Ints({p, q}), Ints({4, 2}));
    EXPECT_DOUBLE_EQ(tet.leg_length(c, 5), std::sqrt(2.0));
    LVector legs;
    // Face 3 has vertices 1, 2 and 4, and its legs are those that do not touch vertex 3: 5 from 4
    // to 2, 3 from 1 to 2 and 4 from 4 to 1.
    tet.face_legs(legs, c, 3);
    EXPECT_EQ(list_of(legs), Ints({5, 3, 4}));
    tet.leg_vertices(p, q, 4);
    EXPECT_EQ(Ints({p, q}), Ints({4, 1}));
    EXPECT_EQ(tet.leg_slot(c, 6), 6);
    EXPECT_EQ(tet.replace_cell_leg(c, 6, 9), 6);
    EXPECT_EQ(tet.replace_cell_node(c, 3, 8), 3);
    EXPECT_EQ(tet.node_slot(c, 8), 3);
    // Fills the list again, so that the call on the triangle mesh has something to clear.
    tet.face_legs(legs, c, 3);
    tri.face_legs(legs, 1, 1);
    EXPECT_EQ(legs.length(), 0);
}

// ---- neighbourhoods ----

TEST(MeshNeighbourhoods, NodesAndSidesAroundANode) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh_test::build_sides(mesh);
    LVector list;
    mesh.node_nabors(list, 2);
    EXPECT_EQ(list_of(list), Ints({3, 1, 4}));   // cell 1 from slot 2: 3, 1; cell 2 from slot 2: 4, 3
    mesh.node_sides(list, 2);
    EXPECT_EQ(list_of(list), Ints({mesh.sidix(1, 1), mesh.sidix(1, 3), mesh.sidix(2, 1)}));
    // Without a list of nodes the ring holds the same sides in the same order as node_sides.
    mesh.side_ring(list, 2, nullptr);
    EXPECT_EQ(list_of(list), Ints({mesh.sidix(1, 1), mesh.sidix(1, 3), mesh.sidix(2, 1)}));
    LVector only;
    // The extra list restricts the ring by the node at the far end: from node 3 the side to node 4
    // is left, which is side 2 of cell 2.
    only.push(4);
    mesh.side_ring(list, 3, &only);
    EXPECT_EQ(list_of(list), Ints({mesh.sidix(2, 2)}));
    int edge_side = mesh.sidix(2, 1);
    mesh.sidekind[edge_side] = NodeKind::Edge;
    mesh.sbdid[edge_side] = 4;
    // Looks for a side at node 2 lying on edge 4. The last argument is a side to leave out, which
    // lets a walk along the edge go on without turning back; when the one match is excluded, the
    // result is 0.
    EXPECT_EQ(mesh.edge_nabor_side(2, 4, list, 0), edge_side);
    EXPECT_EQ(mesh.edge_nabor_side(2, 4, list, edge_side), 0);
    EXPECT_EQ(mesh.edge_nabor_side(2, 3, list, 0), 0);
    // Setting the boundary id through the cell also changes the kind of the side, which was not
    // set by hand here.
    mesh.set_cell_side_bdid(2, 2, 6);
    EXPECT_EQ(mesh.cell_side_bdid(2, 2), 6);
    EXPECT_EQ(mesh.sidekind[mesh.sidix(2, 2)], NodeKind::Edge);

    mesh.bounding_box();
    EXPECT_EQ(mesh.bbox.x1, 1.0);
    EXPECT_EQ(mesh.bbox.y0, 0.0);
    mesh.delete_node(4);
    // The dead node still has a row and a position. Were it counted, x1 would become 5.
    mesh.pos[4] = {5, 5, 0};
    mesh.bounding_box();
    EXPECT_EQ(mesh.bbox.x1, 1.0);
    TestMesh empty;
    empty.bounding_box();
    // With no node to include, the box stays inverted, its lower bounds huge and its upper bounds
    // hugely negative, so any point added would replace both.
    EXPECT_EQ(empty.bbox.x0, 1e300);
    EXPECT_EQ(empty.bbox.z1, -1e300);
}

TEST(MeshNeighbourhoods, ShellFacesOfANode) {
    TestMesh tet;
    tet.select_basis(3, 1, 0);
    tet.validsides = true;
    mesh_test::add_nodes(tet, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    int a = tet.new_cell3d(1, 2, 3, 4, 1);
    int b = tet.new_cell3d(2, 3, 4, 5, 1);
    // The faces are numbered by hand, 1 to 4 for the first cell and 5 to 8 for the second, so a
    // result tells both the cell and the local slot.
    for (int k = 1; k <= 4; ++k) {
        tet.sidix(a, k) = k;
        tet.sidix(b, k) = 4 + k;
    }
    LVector faces, slots;
    // The shell of a node is made of the faces opposite to it in the cells around it. Node 3 is
    // vertex 3 of the first cell, giving face 3, and vertex 2 of the second, giving face 4 + 2 =
    // 6.
    tet.node_shell_faces(faces, slots, 3);
    EXPECT_EQ(list_of(faces), Ints({3, 6}));
    EXPECT_EQ(list_of(slots), Ints({3, 2}));
    TestMesh flat;
    mesh_test::make_two_triangles(flat);
    // An old entry that must be gone afterwards: on a triangle mesh both lists come back empty.
    faces.push(1);
    flat.node_shell_faces(faces, slots, 2);
    EXPECT_EQ(faces.length() + slots.length(), 0);
}

// Square (0,0),(1,0),(0,1),(1,1) with centre node 5: merging 5 into 2 kills the two
// cells of the edge 2-5 and links the cells beside them.
TEST(MeshNeighbourhoods, CollapseEdgeRelinksTheCellsBeside) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.5, 0}},
                       {{1, 2, 5}, {2, 4, 5}, {4, 3, 5}, {3, 1, 5}});
    mesh_test::link_nabors(mesh);
    // Side 1 of cell 1 is the edge 2-5 with cell 2 beyond it, side 2 leads to cell 4, and side 3
    // is boundary.
    ASSERT_EQ(row_of(mesh.nabor, 1), Ints({2, 4, 0}));
    LVector cells;
    mesh.collapse_edge2(2, 5, 1, 2, cells);
    EXPECT_EQ(mesh.nodeflags[5] & NodeFlag::LIVE, 0);
    EXPECT_EQ(mesh.deadnodes, 1);
    EXPECT_EQ(mesh.cellflags[1] & CellFlag::LIVE, 0);
    EXPECT_EQ(mesh.cellflags[2] & CellFlag::LIVE, 0);
    EXPECT_EQ(row_of(mesh.nodix, 3), Ints({4, 3, 2}));
    EXPECT_EQ(row_of(mesh.nodix, 4), Ints({3, 1, 2}));
    // Side 2 of cell 3 led to cell 2. Now that cell 2 is gone, cell 3 takes over what lay beyond
    // it, here the boundary, so the entry is 0. Cell 4 does the same on its side 1 in place of
    // cell 1.
    EXPECT_EQ(row_of(mesh.nabor, 3), Ints({4, 0, 0}));
    EXPECT_EQ(row_of(mesh.nabor, 4), Ints({0, 3, 0}));
    EXPECT_EQ(list_of(mesh.nodecells[2]), Ints({3, 4}));
    EXPECT_EQ(list_of(mesh.nodecells[1]), Ints({4}));
    EXPECT_EQ(list_of(mesh.nodecells[4]), Ints({3}));
    EXPECT_EQ(list_of(mesh.nodecells[3]), Ints({3, 4}));
}

// ---- reports ----

TEST(MeshReports, TheSummaryOfAnEmptyMesh) {
    TestMesh mesh;
    test_support::TempFile file;
    mesh.mesh_summary(file.get(), "EMPTY");
    // Addresses differ from run to run, so they are replaced by %p before the text is compared.
    std::string text = test_support::mask_addresses(file.text());
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    // Two heading lines, then one line for each of the 24 arrays.
    ASSERT_EQ(lines.size(), 26u) << text;
    EXPECT_EQ(lines[0], " EMPTY  MESH_SUMMARY(%p)   gno_basis(0d) validsides=0 validlegs=0 validsiderefs=0 validlegrefs=0");
    EXPECT_EQ(lines[1], " CELLS=0 NODES=0 SIDES=0 LEGS=0");
    const char* labels[] = {"NODIX",     "NABOR",     "CELLFLAGS", "CELLREG",  "CELLMAT",  "SPLITNODE",
                            "SIDIX",     "LEGIX",     "POS",       "NODEFLAGS", "NODEKIND", "NBDID",
                            "NODECELLS", "SIDECELLS", "SIDEFLAGS", "SIDEKIND", "SBDID",    "LEGCELLS",
                            "LEGFLAGS",  "LEGKIND",   "LBDID",     "SREFNODE", "LREFNODE", "BULGE"};
    // rfind with position 0 can match only at the start of the line, so this tests for a prefix;
    // the rest of the line is left open.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(lines[i + 2].rfind(labels[i], 0), 0u) << lines[i + 2];
    EXPECT_EQ(lines[2], "NODIX(I 0,J 0,Ilim 0,Lim 0,%p)");
    EXPECT_EQ(lines[4], "CELLFLAGS(0,0,%p)");
}

TEST(MeshReports, ATangleGoesToTheLogAndThePause) {
    TestMesh mesh;
    // With the stop switched off, the pause just records its text and the test can go on. trapping
    // is set so that its clearing by the report can be seen.
    mesh.stop_on_pause = false;
    mesh.trapping = true;
    test_support::LogCapture log;
    // The place of the tangle is added to the caller's text. The same full message is returned and
    // handed to the pause, and the log also receives the name of the reporting function.
    std::string message = mesh.report_tangle("Cell 3 Inverted", {0.5, 0.25, 0});
    EXPECT_EQ(message, "Cell 3 Inverted\nMesh is tangled near (0.5,0.25,0)!");
    EXPECT_EQ(mesh.paused, std::vector<std::string>{message});
    EXPECT_FALSE(mesh.trapping);
    EXPECT_NE(log.text().find("Mesh is tangled near (0.5,0.25,0)!\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("<-CoreMesh::report_tangle"), std::string::npos) << log.text();
}

TEST(MeshReports, DebugPrinters) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    test_support::TempFile file;
    mesh.print_cell_nodes(file.get(), "cell", 2);
    mesh.print_nodecells(file.get(), 3);
    const int nodes[4] = {1, 2, 3, 4};
    // Called without a mesh: the record is printed from its arguments alone.
    CoreMesh::print_pair_record(file.get(), "PAIR", nodes, 1, 1, 2, 3, 0.5);
    // The three outputs are compared as one string, so the column widths and the line breaks count
    // as well.
    EXPECT_EQ(file.text(), "  cell      3     2     4\n NODECELLS:     1     2\nPAIR (1,2,3,4) (1,1) (2,3) A=0.5\n");
}

}  // namespace
