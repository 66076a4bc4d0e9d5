#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "run/pde_data.h"

namespace {

using mesh_test::list_of;
using mesh_test::row_of;
using mesh_test::TestMesh;
using Ints = std::vector<int>;

std::unique_ptr<PDEData> make_run() {
    return std::make_unique<PDEData>(nullptr, BString("plate"), BString("/tmp/"), 1, false);
}

// A strip of four triangles along x: (1,2,3), (3,2,4), (3,4,5), (5,4,6).
void make_strip(CoreMesh& mesh) {
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}},
                       {{1, 2, 3}, {3, 2, 4}, {3, 4, 5}, {5, 4, 6}});
}

TEST(MeshCompression, AMeshWithoutDeadEntitiesIsLeftAlone) {
    TestMesh mesh;
    make_strip(mesh);
    mesh_test::build_sides(mesh);
    std::vector<Ints> nodix, nabor, sidix;
    for (int c = 1; c <= 4; ++c) {
        nodix.push_back(row_of(mesh.nodix, c));
        nabor.push_back(row_of(mesh.nabor, c));
        sidix.push_back(row_of(mesh.sidix, c));
    }
    EXPECT_FALSE(mesh.node_compress(0));
    EXPECT_FALSE(mesh.cell_compress(0));
    EXPECT_FALSE(mesh.side_compress(0));
    EXPECT_FALSE(mesh.leg_compress(0));
    EXPECT_FALSE(mesh.mesh_compress(0, false));
    EXPECT_EQ(mesh.nnodes, 6);
    EXPECT_EQ(mesh.ncells, 4);
    EXPECT_EQ(mesh.nsides, 9);
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(row_of(mesh.nodix, c), nodix[c - 1]);
        EXPECT_EQ(row_of(mesh.nabor, c), nabor[c - 1]);
        EXPECT_EQ(row_of(mesh.sidix, c), sidix[c - 1]);
    }
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(mesh.noderemap[j], j);
}

// Two triangles, the first deleted: the survivor becomes cell 1, the shared side keeps
// it in slot 1, the sides only the deleted cell used go, and every vertex lists the
// survivor once.
TEST(MeshCompression, TheSurvivorOfTwoTrianglesIsListedOnce) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh_test::build_sides(mesh);
    ASSERT_EQ(mesh.nsides, 5);
    int shared = mesh.sidix(1, 1);
    mesh.delete_cell(1);
    EXPECT_TRUE(mesh.mesh_compress(0, false));
    ASSERT_EQ(mesh.ncells, 1);
    EXPECT_EQ(row_of(mesh.nodix, 1), Ints({3, 2, 4}));
    EXPECT_EQ(row_of(mesh.nabor, 1), Ints({0, 0, 0}));
    EXPECT_EQ(mesh.cellflags[1], CellFlag::LIVE);
    EXPECT_EQ(mesh.deadcells, 0);
    EXPECT_EQ(mesh.nsides, 3);
    int kept = mesh.sidix(1, 3);
    EXPECT_EQ(kept, mesh.sideremap[shared]);
    EXPECT_EQ(row_of(mesh.sidecells, kept), Ints({1, 0}));
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(mesh.sidecells(mesh.sidix(1, k), 1), 1);
    for (int n = 2; n <= 4; ++n) EXPECT_EQ(list_of(mesh.nodecells[n]), Ints({1})) << "node " << n;
    EXPECT_EQ(mesh.nodecells[1].length(), 0);
    EXPECT_EQ(Ints({mesh.cellremap[1], mesh.cellremap[2]}), Ints({0, 1}));
}

// The compression calls each kind's delete once more on the entities it drops; once
// they are gone, no count of dead entities may stay behind (a refinement compresses
// while any count is positive, and the mesh check reports them).
TEST(MeshCompression, NothingIsCountedDeadAfterTheCompression) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh_test::build_sides(mesh);
    mesh.delete_cell(1);
    mesh.delete_node(1);   // a vertex of cell 1 only
    EXPECT_TRUE(mesh.mesh_compress(0, false));
    ASSERT_EQ(mesh.nnodes, 3);
    ASSERT_EQ(mesh.nsides, 3);
    EXPECT_EQ(mesh.deadcells, 0);
    EXPECT_EQ(mesh.deadnodes, 0);
    EXPECT_EQ(mesh.deadsides, 0);
    EXPECT_EQ(mesh.deadlegs, 0);
}

// The survivors keep their order; positive and negative links follow their cells, in
// the neighbour entries and in the cell pairs of the two sides of a periodic link.
TEST(MeshCompression, LinksFollowTheirCells) {
    TestMesh mesh;
    make_strip(mesh);
    mesh_test::build_sides(mesh);
    const int master = mesh.sidix(1, 2), image = mesh.sidix(4, 2);
    mesh.nabor(4, 2) = -1;   // a periodic link from cell 4 to cell 1
    mesh.nabor(1, 2) = -4;
    mesh.sidecells(image, 2) = -1;
    mesh.sidecells(master, 2) = -4;
    mesh.delete_cell(2);
    EXPECT_TRUE(mesh.cell_compress(0));
    ASSERT_EQ(mesh.ncells, 3);
    EXPECT_EQ(list_of(mesh.cellremap), Ints({1, 0, 2, 3}));
    EXPECT_EQ(row_of(mesh.nodix, 2), Ints({3, 4, 5}));
    EXPECT_EQ(row_of(mesh.nodix, 3), Ints({5, 4, 6}));
    EXPECT_EQ(row_of(mesh.nabor, 1), Ints({0, -3, 0}));
    EXPECT_EQ(row_of(mesh.nabor, 2), Ints({3, 0, 0}));
    EXPECT_EQ(row_of(mesh.nabor, 3), Ints({0, -1, 2}));
    EXPECT_EQ(row_of(mesh.sidecells, master), Ints({1, -3}));
    EXPECT_EQ(row_of(mesh.sidecells, image), Ints({3, -1}));
    EXPECT_EQ(list_of(mesh.nodecells[4]), Ints({2, 3}));
    EXPECT_EQ(list_of(mesh.nodecells[3]), Ints({1, 2}));
    EXPECT_EQ(mesh.cellflags[4] & CellFlag::LIVE, 0);   // the row above the count
}

// Nodes 3 and 6 die: the cells' vertices, the side reference nodes and the periodic
// image partners are renumbered, and two images still name each other.
TEST(MeshCompression, NodeReferencesAndImagesAreRenumbered) {
    TestMesh mesh;
    make_strip(mesh);
    mesh.new_node({5, 5, 0}, 0);
    mesh.new_node({6, 6, 0}, 0);   // nodes 7 and 8, in no cell
    mesh_test::build_sides(mesh);
    mesh.validsiderefs = true;
    mesh.srefnode.resize(mesh.nsides, mesh.maxsides);
    for (int s = 1; s <= mesh.nsides; ++s) mesh.srefnode[s] = 4;
    mesh.srefnode[2] = 8;
    mesh.set_image_pair(1, 8);
    mesh.set_image_pair(5, 7);
    mesh.expunge(4);   // node 6 goes with its only cell
    mesh.delete_node(3);
    EXPECT_TRUE(mesh.node_compress(0));
    ASSERT_EQ(mesh.nnodes, 6);
    EXPECT_EQ(list_of(mesh.noderemap), Ints({1, 2, 0, 3, 4, 0, 5, 6}));
    EXPECT_EQ(mesh.pos[6].x, 6.0);
    EXPECT_EQ(row_of(mesh.nodix, 2), Ints({0, 2, 3}));   // node 3 died under a live cell
    EXPECT_EQ(row_of(mesh.nodix, 3), Ints({0, 3, 4}));
    EXPECT_EQ(mesh.srefnode[1], 3);
    EXPECT_EQ(mesh.srefnode[2], 6);
    EXPECT_EQ(mesh.is_image_pair(1, 6), 1);
    EXPECT_EQ(mesh.is_image_pair(4, 5), 1);
    EXPECT_EQ(mesh.nodeimage.length(), 6);
    EXPECT_EQ(mesh.pos.length(), 6);
    EXPECT_EQ(mesh.nodecells.length(), 6);
}

// With the run's history switch on, a moved entity remembers its former numbers.
TEST(MeshCompression, HistoryRecordsFormerNumbers) {
    std::unique_ptr<PDEData> run = make_run();
    run->compress_history = 1;
    TestMesh mesh(&run);
    ASSERT_TRUE(mesh.keep_history);
    mesh.select_basis(2, 1, 0);
    for (int i = 1; i <= 7; ++i) mesh.new_node({1.0 * i, 0, 0}, 0);
    for (int i = 1; i <= 3; ++i) mesh.new_cell(1);
    mesh.delete_node(2);
    mesh.delete_node(4);
    mesh.delete_cell(1);
    mesh.mesh_compress(0, false);
    EXPECT_EQ(list_of(mesh.node_history[5]), Ints({7}));
    EXPECT_EQ(list_of(mesh.node_history[2]), Ints({3}));
    EXPECT_EQ(mesh.node_history[1].length(), 0);
    EXPECT_EQ(list_of(mesh.cell_history[2]), Ints({3}));
    mesh.delete_node(1);
    mesh.mesh_compress(0, false);
    EXPECT_EQ(list_of(mesh.node_history[4]), Ints({7, 5}));
    int fresh = mesh.new_node({9, 9, 0}, 0);
    EXPECT_EQ(mesh.node_history[fresh].length(), 0);

    TestMesh without;
    EXPECT_FALSE(without.keep_history);
}

// The next assembly must rebuild its coefficient map and boundary tabulation, and the
// Finder must be rebuilt before its next use.
TEST(MeshCompression, CompressionMarksWhatMustBeRebuilt) {
    std::unique_ptr<PDEData> run = make_run();
    run->coefficients_mapped = true;
    run->bcs_tabulated = true;
    TestMesh mesh(&run);
    auto* record = new mesh_test::RecordingAttachments;
    mesh.attachments.reset(record);
    mesh_test::make_two_triangles(mesh);
    mesh.mesh_compress(0, false);
    EXPECT_FALSE(run->coefficients_mapped);
    EXPECT_FALSE(run->bcs_tabulated);
    EXPECT_EQ(record->stale, 1);
}

// A leg whose cells all died goes; a mesh without legs leaves leg compression alone.
TEST(MeshCompression, LegsOfDeadCellsGo) {
    TestMesh mesh;
    mesh.select_basis(3, 1, 0);
    mesh.validlegs = true;
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    int a = mesh.new_cell3d(1, 2, 3, 4, 1);
    int b = mesh.new_cell3d(2, 3, 4, 5, 1);
    for (int k = 1; k <= 6; ++k) mesh.legix(a, k) = mesh.new_leg(a, 0);
    int shared = mesh.legix(a, 1);   // nodes 2-3: leg 1 of a, leg 3 of b
    mesh.add_legcell(shared, b);
    for (int k = 1; k <= 6; ++k) mesh.legix(b, k) = k == 3 ? shared : mesh.new_leg(b, 0);
    mesh.cellflags[a] &= static_cast<uint16_t>(~CellFlag::LIVE);   // dead without unlinking, as a collapse leaves it
    EXPECT_TRUE(mesh.cell_compress(0));
    for (int k = 2; k <= 6; ++k) EXPECT_EQ(mesh.legflags[k] & LegFlag::LIVE, 0) << "leg " << k;
    EXPECT_EQ(list_of(mesh.legcells[shared]), Ints({1}));
    EXPECT_TRUE(mesh.leg_compress(0));
    EXPECT_EQ(mesh.nlegs, 6);
    EXPECT_EQ(row_of(mesh.legix, 1), Ints({2, 3, 1, 4, 5, 6}));
    EXPECT_EQ(list_of(mesh.legremap), Ints({1, 0, 0, 0, 0, 0, 2, 3, 4, 5, 6}));

    TestMesh flat;
    mesh_test::make_two_triangles(flat);
    EXPECT_FALSE(flat.leg_compress(0));
    EXPECT_EQ(flat.legremap.length(), 0);
    EXPECT_EQ(flat.legremap.name(), nullptr);
}

TEST(MeshCompression, CopyHeaderTakesTheArraysButNotTheImages) {
    TestMesh source;
    mesh_test::make_two_triangles(source);
    mesh_test::build_sides(source);
    source.set_image_pair(1, 4);
    source.curveall = true;
    TestMesh copy;
    copy.copy_header(source);
    EXPECT_EQ(copy.ncells, 2);
    EXPECT_EQ(copy.nsides, 5);
    EXPECT_EQ(copy.ubasis, source.ubasis);
    EXPECT_TRUE(copy.validsides);
    EXPECT_EQ(row_of(copy.nodix, 2), Ints({3, 2, 4}));
    EXPECT_EQ(row_of(copy.sidix, 2), row_of(source.sidix, 2));
    EXPECT_EQ(list_of(copy.nodecells[2]), Ints({1, 2}));
    EXPECT_EQ(copy.pos[4].y, 1.0);
    EXPECT_FALSE(copy.has_images);
    EXPECT_FALSE(copy.curveall);
    EXPECT_EQ(copy.is_image_pair(1, 4), 0);
}

}  // namespace
