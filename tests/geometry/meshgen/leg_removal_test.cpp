#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/mesh/tet_fixtures.h"
#include "geometry/meshgen/tet_cleanup_fixtures.h"

namespace {

namespace ln = local_numbering;
using cleanup_test::kBottom;
using cleanup_test::kTop;
using cleanup_test::ring_node;

struct LegRemoval : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

const char* quiet_check(CompMesh& mesh) {
    mesh_test::JobLogSilence quiet;
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    return mesh.check_mesh("REMOVE_LEG", 0x19);
}

std::vector<std::vector<int>> cell_rows(const CompMesh& mesh) {
    std::vector<std::vector<int>> rows;
    for (int c = 1; c <= mesh.ncells; ++c) {
        std::vector<int> row = mesh_test::row_of(mesh.nodix, c);
        row.push_back(mesh.cellflags[c]);
        for (int k = 1; k <= 4; ++k) row.push_back(mesh.nabor(c, k));
        rows.push_back(row);
    }
    return rows;
}

int cells_on(const CompMesh& mesh, int a, int b) {
    LVector cells;
    return mesh.edge_cells(cells, a, b);
}

// One table of bipyramids around the leg between the apexes (0, 0, +-height). The
// octahedron (four ring nodes at radius 1, height 1) with scales 1.5 and factor 2
// loses its diagonal to an equatorial one; the other rows change one thing.
TEST_F(LegRemoval, TheLegBetweenTheApexesOfABipyramid) {
    struct Case {
        const char* what;
        int ring;
        double height;
        double scale;
        double factor;
        bool on_one_face;   // ring nodes 1 and 3 lie on one domain face
        bool removed;
        int live_cells;
    };
    const Case cases[] = {
        {"octahedron", 4, 1, 1.5, 2, false, true, 4},
        {"ring of 3: two cells for three", 3, 1, 1.5, 2, false, true, 2},
        {"ring of 9", 9, 1, 0.8, 2, false, true, 14},
        {"ring of 10", 10, 1, 1.5, 2, false, false, 10},
        {"the only cuts join two nodes of one face", 4, 1, 1.5, 2, true, false, 4},
        {"cut longer than factor x scale", 4, 1, 0.99, 2, false, false, 4},
        {"a new cell below a fifth of the regular one", 4, 1, 2.5, 2, false, false, 4},
    };
    std::unique_ptr<Domain> box = tet_test::box_domain();
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_bipyramid(mesh, c.ring, 1, c.height, c.scale);
        if (c.on_one_face) {
            // Node 3 pulled in next to the leg leaves the cut (2, 4) a thin triangle,
            // and nodes 1 and 3 lie on the face x = 0 of the box.
            mesh.domain = box.get();
            mesh.pos[ring_node(3)] = {-0.05, 0, 0};
            for (int i : {1, 3}) {
                mesh.nodekind[ring_node(i)] = NodeKind::Face;
                mesh.nbdid[ring_node(i)] = tet_test::box_face(0, 0);
            }
        }
        const double volume = tet_test::live_volume(mesh);
        const auto before = cell_rows(mesh);
        ASSERT_EQ(mesh.remove_leg(kTop, kBottom, c.factor), c.removed) << c.what;
        int live = 0;
        for (int k = 1; k <= mesh.ncells; ++k) live += (mesh.cellflags[k] & CellFlag::LIVE) != 0;
        EXPECT_EQ(live, c.live_cells) << c.what;
        EXPECT_NEAR(tet_test::live_volume(mesh), volume, 1e-12) << c.what;
        EXPECT_EQ(mesh.splitnest, 0) << c.what;
        if (!c.removed) {
            EXPECT_EQ(cell_rows(mesh), before) << c.what << ": the mesh is unchanged";
            EXPECT_EQ(mesh.removed_leg1.length(), 0) << c.what;
            continue;
        }
        EXPECT_EQ(cells_on(mesh, kTop, kBottom), 0) << c.what;
        EXPECT_EQ(mesh.ncells, std::max(c.ring, 2 * (c.ring - 2))) << c.what << ": ring cells are reused";
        EXPECT_EQ(quiet_check(mesh), nullptr) << c.what;
        for (int k = 1; k <= mesh.ncells; ++k)
            if (mesh.cellflags[k] & CellFlag::LIVE) { EXPECT_GT(mesh.cell_volume3(k), 0) << c.what << " cell " << k; }
        ASSERT_EQ(mesh.removed_leg1.length(), 1) << c.what;
        EXPECT_EQ(std::min(mesh.removed_leg1[1], mesh.removed_leg2[1]), kTop) << c.what;
        EXPECT_EQ(std::max(mesh.removed_leg1[1], mesh.removed_leg2[1]), kBottom) << c.what;
    }
}

// The octahedron's diagonal goes to four cells around an equatorial diagonal; every
// outer face keeps its one cell.
TEST_F(LegRemoval, TheOctahedronTurnsItsDiagonal) {
    CompMesh mesh(nullptr, true, false);
    cleanup_test::make_bipyramid(mesh, 4, 1, 1, 1.5);
    ASSERT_TRUE(mesh.remove_leg(kTop, kBottom, 2));
    const int across = cells_on(mesh, ring_node(1), ring_node(3)) + cells_on(mesh, ring_node(2), ring_node(4));
    EXPECT_EQ(across, 4);
    LVector cells;
    for (int i = 1; i <= 4; ++i)
        for (int apex : {kTop, kBottom})
            EXPECT_EQ(mesh.face_cells(cells, apex, ring_node(i), ring_node(i % 4 + 1)), 1) << i << " " << apex;
}

// A removal may not make a leg removed before: the flattened octahedron's short
// diagonal, once removed, is not made again when the new equatorial diagonal goes;
// with the record emptied (a new clean-up pass) it is.
TEST_F(LegRemoval, ARemovedLegIsNotMadeAgain) {
    CompMesh mesh(nullptr, true, false);
    cleanup_test::make_bipyramid(mesh, 4, 1, 0.8, 1.5);
    ASSERT_TRUE(mesh.remove_leg(kTop, kBottom, 2));
    int a = ring_node(1), b = ring_node(3);
    if (cells_on(mesh, a, b) == 0) a = ring_node(2), b = ring_node(4);
    ASSERT_EQ(cells_on(mesh, a, b), 4);
    const auto before = cell_rows(mesh);
    EXPECT_FALSE(mesh.remove_leg(a, b, 2));
    EXPECT_EQ(cell_rows(mesh), before);
    mesh.removed_leg1.resize(0);
    mesh.removed_leg2.resize(0);
    EXPECT_TRUE(mesh.remove_leg(a, b, 2));
    EXPECT_EQ(cells_on(mesh, kTop, kBottom), 4);
    EXPECT_EQ(quiet_check(mesh), nullptr);
}

// Only a closed ring of one region is re-triangulated.
TEST_F(LegRemoval, OpenOrMixedRingsStay) {
    struct Case {
        const char* what;
        bool open;
    };
    for (const Case& c : {Case{"an open ring", true}, Case{"two regions", false}}) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_bipyramid(mesh, 5, 1, 1, 1.5);
        if (c.open)
            mesh.delete_cell(1);
        else
            mesh.cellreg[2] = 2;
        const auto before = cell_rows(mesh);
        EXPECT_FALSE(mesh.remove_leg(kTop, kBottom, 2)) << c.what;
        EXPECT_EQ(cell_rows(mesh), before) << c.what;
        EXPECT_EQ(mesh.splitnest, 0) << c.what;
    }
}

// A ring of cells whose neighbour links go round in an order that their nodes do
// not follow is an inconsistent mesh: an internal error, the nesting level released.
TEST_F(LegRemoval, RingCellsOutOfOrderAreAnInternalError) {
    struct Case {
        std::vector<int> order;   // the cells round the leg as the links give them
        const char* error;
    };
    const Case cases[] = {
        {{1, 3, 2, 4, 5}, "Broken Node Ring!"},
        {{1, 2, 5, 4, 3}, "Can't Orient Node Ring!"},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_bipyramid(mesh, 5, 1, 1, 1.5);
        const size_t n = c.order.size();
        for (size_t i = 0; i < n; ++i) {
            const int cell = c.order[i], next = c.order[(i + 1) % n];
            const auto& here = ln::kTetRotations.of[mesh.node_slot(cell, kTop)][mesh.node_slot(cell, kBottom)];
            const auto& there = ln::kTetRotations.of[mesh.node_slot(next, kTop)][mesh.node_slot(next, kBottom)];
            mesh.nabor(cell, here.nodes[4]) = next;
            mesh.nabor(next, there.nodes[3]) = cell;
        }
        const std::string message = test_support::raised_by([&] { mesh.remove_leg(kTop, kBottom, 2); });
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
        EXPECT_EQ(mesh.splitnest, 0) << c.error;
    }
}

}  // namespace
