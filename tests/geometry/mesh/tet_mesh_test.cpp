/*
 * Checks tetrahedral meshes against results that can be worked out by hand: volumes and point
 * coordinates in one cell, point search and links in a unit cube cut into six cells (K6), and
 * boundary lists on finer grids. The link tests build up in stages: nodes and cells first, then
 * neighbours across faces, then the numbered sides and legs, and last the lists per domain face.
 * Several tests damage one of these stages on purpose and expect the mesh code to report it.
 * Cells, nodes, sides and legs are numbered from 1, so a 0 in a link table means there is none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "baselib/numerics/planes.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/finder.h"
#include "geometry/mesh/locator.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/mesh/tet_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::TestMesh;
using tet_test::k6_node;

// The mesh tables are set up before the first test runs. Each test gets its own box, and meshes
// take it as a bare pointer from box.get(); as a fixture member it outlives the meshes declared
// inside the test body.
struct TetMesh : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
    std::unique_ptr<Domain> box = tet_test::box_domain();
};

// Counts entries of the neighbour table, not faces: an inner face counts twice, once from each
// cell, while a boundary face, whose entry is 0, adds nothing.
int positive_nabors(const CoreMesh& mesh) {
    int count = 0;
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 4; ++k) count += mesh.nabor(c, k) > 0;
    return count;
}

// ---- geometry ----

TEST_F(TetMesh, VolumesAndScaleOfSimpleTetrahedra) {
    const DPoint3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    EXPECT_DOUBLE_EQ(CoreMesh::tet_volume(o, x, y, z), 1.0 / 6);
    // Swapping two vertices reverses the orientation, so the sign carries the vertex order and the
    // size stays 1/6.
    EXPECT_DOUBLE_EQ(CoreMesh::tet_volume(o, x, z, y), -1.0 / 6);

    // A regular tetrahedron of edge s whose vertex scales are s: the ideal cell.
    TestMesh mesh;
    mesh.select_basis(3, 1, 0);
    const double s = 0.3;
    mesh_test::add_nodes(mesh, {{0, 0, 0},
                                {s, 0, 0},
                                {s / 2, s * std::sqrt(3.0) / 2, 0},
                                {s / 2, s * std::sqrt(3.0) / 6, s * std::sqrt(2.0 / 3)}});
    mesh.new_cell3d(1, 2, 3, 4, 1);
    mesh.scaled = true;
    mesh.nodescale.resize(mesh.nnodes);
    for (int n = 1; n <= 4; ++n) mesh.nodescale[n] = s;
    EXPECT_NEAR(mesh.cell_volume3(1), s * s * s / (6 * std::sqrt(2.0)), 1e-15);
    // The expected value differs from 1 by about 1e-5, far more than the tolerance, so a result of
    // exactly 1 would fail here.
    EXPECT_NEAR(mesh.cell_scale(1, mesh.cell_volume3(1)), 1.0000095901, 1e-10);
}

TEST_F(TetMesh, VolumeCoordinatesOfPointsInACell) {
    TestMesh mesh;
    mesh.select_basis(3, 1, 0);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    mesh.new_cell3d(1, 2, 3, 4, 1);
    Element element;
    mesh.load_element(element, 0);
    Locator& locator = element.locator;
    struct Case {
        DPoint3 point;
        double smallest;
    };
    // The coordinates of (x, y, z) in this cell are 1-x-y-z, x, y and z. For (1, 1, 1) the first
    // is 1-3 = -2, the smallest; for (-0.5, 0.2, 0.2) the first is 1.1 and x = -0.5 is the
    // smallest. A negative minimum means the point is outside.
    const Case cases[] = {{{0, 0, 0}, 0}, {{0.25, 0.25, 0.25}, 0.25}, {{1, 1, 1}, -2}, {{-0.5, 0.2, 0.2}, -0.5}};
    for (const Case& c : cases) {
        // cell_min_coordinate takes no point argument and reads it from the locator, so it has to
        // be stored there before the call.
        locator.point = c.point;
        EXPECT_NEAR(mesh.tet_coordinates(1, c.point, locator), c.smallest, 1e-15);
        EXPECT_NEAR(mesh.cell_min_coordinate(1, locator), c.smallest, 1e-15);
        EXPECT_NEAR(mesh.straight_min_coordinate(1, c.point), c.smallest, 1e-15);
    }
    locator.point = {0.1, 0.2, 0.3};
    mesh.cell_min_coordinate(1, locator);
    // p is the coordinate of the first vertex, 1-0.1-0.2-0.3 = 0.4, and s that of the fourth, the
    // point's z.
    EXPECT_NEAR(locator.p, 0.4, 1e-15);
    EXPECT_NEAR(locator.s, 0.3, 1e-15);
    // The reference coordinates leave out the first volume coordinate's partner: of
    // (0.4, 0.1, 0.2, 0.3) the first three count.
    EXPECT_NEAR(mesh.cell_min_reference_coordinate(1, locator), 0.1, 1e-12);
}

// A curved cell is measured by localising the point in the loaded cell; with straight
// legs it answers as the straight test does.
TEST_F(TetMesh, ACurvedTetrahedronIsMeasuredInItsLoadedCell) {
    TestMesh mesh;
    mesh.curved = true;
    mesh.select_basis(3, 2, 2);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    mesh.new_cell3d(1, 2, 3, 4, 1);
    mesh.resolve_nabors3(0);
    mesh.build_leg_lists(false);
    mesh.cellflags[1] |= CellFlag::WARPED;
    // Two elements keep the curved and the straight measurement apart: each works on its own
    // locator, so neither can pass by reading what the other left behind.
    Element element, straight;
    mesh.load_element(element, 0);
    mesh.load_element(straight, 0);
    // One point inside, with smallest coordinate 0.1, and one outside, where it is 1-0.6-0.6-0.2 =
    // -0.4.
    for (const DPoint3& p : {DPoint3{0.1, 0.2, 0.3}, DPoint3{0.6, 0.6, 0.2}}) {
        element.locator.point = p;
        double curved = mesh.cell_min_coordinate(1, element.locator);
        // The locator belongs to element, so measuring cell 1 must leave that cell loaded there.
        EXPECT_EQ(element.cell, 1);
        EXPECT_NEAR(curved, mesh.tet_coordinates(1, p, straight.locator), 1e-9);
    }
}

TEST_F(TetMesh, TrianglesAndFacePlanesOfTheFront) {
    const DPoint3 K{0, 0, 0}, L{1, 0, 0}, M{0, 1, 0};
    Plane plane;
    plane.Plane_points(K, L, M);
    struct Case {
        DPoint3 P;
        double tol;
        bool inside;
    };
    // The last two rows use one point, 1e-4 outside edge KL. Tolerance 0.1 accepts it, but 0.001
    // refuses it although it is larger than 1e-4: the tolerance is not a plain distance from the
    // edge.
    const Case cases[] = {
        {{0.2, 0.2, 0}, 0, true},          {{0.2, 0.2, 5}, 0, true},   // seen along the normal
        {{2, 2, 0}, 0, false},             {{0.5, -1e-4, 0}, 0.1, true},
        {{0.5, -1e-4, 0}, 0.001, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CoreMesh::point_in_triangle3d(K, L, M, c.P, plane, c.tol), c.inside) << c.P.x << "," << c.P.y;

    // The four faces of the corner tetrahedron, each facing inwards.
    const DPoint3 T{0, 0, 1};
    Plane faces[4];
    faces[0].Plane_points(L, M, T);
    faces[1].Plane_points(K, T, M);
    faces[2].Plane_points(K, L, T);
    faces[3].Plane_points(K, M, L);
    // The corner order above does not settle which way each normal points. The inner point (0.25,
    // 0.25, 0.25) decides: where its distance is negative, the plane is rebuilt with two corners
    // swapped, which turns the normal round.
    for (Plane& f : faces)
        if (f.distance({0.25, 0.25, 0.25}) < 0) {
            // The corners are copied out first because the next call rewrites the plane they come
            // from.
            const DPoint3 a = f.p0, b = f.p1, c = f.p2;
            f.Plane_points(a, c, b);
        }
    auto smallest = [&](const DPoint3& P) {
        return CoreMesh::min_face_distance4(faces[0], faces[1], faces[2], faces[3], P);
    };
    EXPECT_GT(smallest({0.25, 0.25, 0.25}), 0);
    EXPECT_NEAR(smallest({0.2, 0.2, 0}), 0, 1e-15);
    // Only the face in z = 0 has this point behind it, at height -0.5. The expected value
    // multiplies that height by the plane's A, so the result is a weighted distance.
    EXPECT_NEAR(smallest({0.2, 0.2, -0.5}), -0.5 * faces[3].A, 1e-15);
}

TEST_F(TetMesh, TheFinderPlacesPointsOfK6InTheirCells) {
    TestMesh mesh;
    tet_test::make_linked_grid(mesh, box.get(), 1);
    // The centre is computed through scratch, so the coordinates checked in element's locator are
    // those the finder put there.
    Element scratch, element;
    for (int c = 1; c <= mesh.ncells; ++c) {
        DPoint3 centre = mesh.map_to_cell(c, scratch);
        EXPECT_EQ(mesh.finder().find_cell(element.locator, centre, true, 0, 0, 1e-9), c) << "cell " << c;
        EXPECT_NEAR(element.locator.min_coordinate(3), 0.25, 1e-12);
    }
    // x = 1.5 lies outside the unit box, and a negative result says that no cell holds the point.
    EXPECT_LT(mesh.finder().find_cell(element.locator, {1.5, 0.5, 0.5}, true, 0, 0, 1e-9), 0);
}

// ---- links of K6 ----

TEST_F(TetMesh, K6HasNineteenLegsEighteenSidesAndSixInnerLinks) {
    TestMesh mesh;
    tet_test::make_cube_grid(mesh, 1);
    mesh.domain = box.get();
    mesh.resolve_nabors3(0);
    EXPECT_TRUE(mesh.validnabors);
    EXPECT_EQ(positive_nabors(mesh), 12);   // each inner face seen from both cells
    mesh.build_side_lists(false);
    mesh.build_leg_lists(true);
    // 12 cube edges, 6 face diagonals and the diagonal through the cube.
    EXPECT_EQ(mesh.nlegs, 19);
    // Six cells have 24 faces. The 12 on the cube's surface belong to one cell and the other 12
    // pair up into 6 inner sides, giving 12 + 6 = 18.
    EXPECT_EQ(mesh.nsides, 18);
    int boundary = 0;
    // Face ids run from 1 to 6, so entry 0 stays unused. The two ASSERTs on sbdid below stop the
    // test before a bad id could index outside this array.
    int per_face[7] = {};
    for (int s = 1; s <= mesh.nsides; ++s) {
        // A side with no second cell lies on the boundary; the others must be Interior and carry
        // no face to check.
        if (mesh.sidecells(s, 2) != 0) {
            EXPECT_EQ(mesh.sidekind[s], NodeKind::Interior) << "side " << s;
            continue;
        }
        ++boundary;
        EXPECT_EQ(mesh.sidekind[s], NodeKind::Face) << "side " << s;
        ASSERT_GE(mesh.sbdid[s], 1);
        ASSERT_LE(mesh.sbdid[s], 6);
        ++per_face[mesh.sbdid[s]];
        // The id is the face that holds the side's three nodes.
        int c = mesh.sidecells(s, 1);
        int k = mesh.side_slot(c, s);
        int a, b, d;
        mesh.cell_face_vertices(a, b, d, c, k);
        // Ids pair up by axis, 1 and 2 for x, 3 and 4 for y, 5 and 6 for z, with the odd one at 0
        // and the even one at 1. Id 4 thus gives axis 1 and at = 1, the face y = 1.
        int axis = mesh.sbdid[s] <= 2 ? 0 : mesh.sbdid[s] <= 4 ? 1 : 2;
        double at = mesh.sbdid[s] % 2 == 1 ? 0 : 1;
        for (int n : {a, b, d}) EXPECT_EQ(axis == 0 ? mesh.pos[n].x : axis == 1 ? mesh.pos[n].y : mesh.pos[n].z, at);
    }
    EXPECT_EQ(boundary, 12);
    for (int f = 1; f <= 6; ++f) EXPECT_EQ(per_face[f], 2) << "face " << f;
    // The diagonal is held by all six cells, a cube edge by one or two.
    int diagonal = 0;
    for (int g = 1; g <= mesh.nlegs; ++g)
        if (mesh.legcells[g].length() == 6) diagonal = g;
    ASSERT_GT(diagonal, 0);
    EXPECT_EQ(mesh.legkind[diagonal], NodeKind::Interior);
    for (int c = 1; c <= mesh.ncells; ++c) EXPECT_TRUE(mesh.cellflags[c] & CellFlag::BOUNDING);
    // With this off, complaints are gathered in paused, which must still be empty after both
    // checks.
    mesh.stop_on_pause = false;
    EXPECT_EQ(mesh.check_mesh("K6", 319), nullptr);
    EXPECT_EQ(mesh.check_mesh("K6", 831), nullptr);
    EXPECT_TRUE(mesh.paused.empty());
}

TEST_F(TetMesh, ASingleTetrahedronHasSixLegsOfOneCell) {
    TestMesh mesh;
    mesh.select_basis(3, 1, 0);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    mesh.new_cell3d(1, 2, 3, 4, 1);
    mesh.resolve_nabors3(0);
    mesh.build_leg_lists(true);
    ASSERT_EQ(mesh.nlegs, 6);
    for (int g = 1; g <= 6; ++g) {
        EXPECT_EQ(mesh_test::list_of(mesh.legcells[g]), std::vector<int>{1});
        int p, q;
        // With a single cell, the legs are numbered in the cell's own order, so g serves both as
        // leg number and as the cell's leg slot. The reference node is the first end that the slot
        // gives.
        mesh.cell_leg_vertices(p, q, 1, g);
        EXPECT_EQ(mesh.lrefnode[g], p);
    }
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(mesh.nabor(1, k), 0);
}

// The face tags a mesh builder leaves on the cells name the boundary faces.
TEST_F(TetMesh, FaceTagsGiveTheBoundaryIds) {
    TestMesh mesh;
    tet_test::make_cube_grid(mesh, 1);
    mesh.domain = box.get();
    mesh.resolve_nabors3(0);
    mesh.has_sbdid_tags = true;
    mesh.sbdid_tags.Resize(mesh.ncells, 4, mesh.ncells);
    // 0 stands for an untagged face, so the table is cleared before the one tag is set.
    mesh.sbdid_tags.fill(0);
    mesh.sbdid_tags(3, 2) = 4;
    mesh.build_side_lists(false);
    int s = mesh.sidix(3, 2);
    EXPECT_EQ(mesh.sbdid[s], 4);
    EXPECT_EQ(mesh.sidekind[s], NodeKind::Face);
    EXPECT_TRUE(mesh.cellflags[3] & CellFlag::BOUNDING);
    // Cell 1 also has faces on the cube's surface, but its tags are 0. With tags switched on, the
    // side lists follow them and leave the cell unflagged.
    EXPECT_FALSE(mesh.cellflags[1] & CellFlag::BOUNDING);
}

TEST_F(TetMesh, CommonFaceOfThreeNodes) {
    TestMesh mesh;
    tet_test::make_linked_grid(mesh, box.get(), 1);
    const int o = k6_node(0, 0, 0), x = k6_node(1, 0, 0), xy = k6_node(1, 1, 0), xz = k6_node(1, 0, 1),
              top = k6_node(1, 1, 1);
    auto cell_of = [&](int a, int b, int c) { return mesh.common_cell3(a, b, c); };
    EXPECT_EQ(mesh.common_face(o, x, xy, cell_of(o, x, xy)), tet_test::box_face(2, 0));
    EXPECT_EQ(mesh.common_face(x, xy, top, cell_of(x, xy, top)), tet_test::box_face(0, 1));
    // Three corners that no face holds, and an inner face.
    int c = cell_of(o, x, top);
    // Some cell does hold these three nodes, so the 0 expected next is an answer about the domain
    // face and not the result of a failed cell search.
    ASSERT_GT(c, 0);
    EXPECT_EQ(mesh.common_face(o, x, top, c), 0);
    // o and top are opposite corners of the cube and share no domain face, so a triangle that
    // holds both lies inside.
    EXPECT_EQ(mesh.common_face(o, xz, top, cell_of(o, xz, top)), 0);
}

// ---- the leg traps of the check ----

TEST_F(TetMesh, CorruptedLegLinksAreTrapped) {
    struct Case {
        const char* what;
        std::function<void(CoreMesh&)> corrupt;
        const char* message;
        const char* written;
    };
    auto leg_on_edge = [](CoreMesh& m) {
        for (int g = 1; g <= m.nlegs; ++g)
            if (m.legkind[g] == NodeKind::Edge) return g;
        return 0;
    };
    // Each row breaks one link and names the message that must come back, plus text for the error
    // file, or null where that is not compared. The reference node row relies on the slot
    // numbering: a cell's leg 1 does not touch its vertex 1, so that vertex is a wrong reference.
    const Case cases[] = {
        {"a legix entry 0", [](CoreMesh& m) { m.legix(2, 4) = 0; }, "BAD CELL/LEG LINKS!",
         "CELL 2 LEG 4(0) IS EMPTY\n"},
        {"a leg twice in one cell", [](CoreMesh& m) { m.legix(1, 1) = m.legix(1, 2); }, "2 LEGS WITH BAD DATA!",
         "DUPLICATED\n"},
        {"a reference node off the leg",
         [](CoreMesh& m) { m.lrefnode[m.legix(1, 1)] = m.nodix(1, 1); }, "1 LEGS WITH BAD DATA!",
         "BAD LEG REFNODES LEG"},
        {"a leg on a domain edge marked Face",
         [&](CoreMesh& m) { m.legkind[leg_on_edge(m)] = NodeKind::Face; }, "BAD CELL/LEG LINKS!",
         "EDGE TAGS DISAGREE (K6)\n"},
        {"a leg that misses a cell of its nodes", [](CoreMesh& m) { m.remove_legcell(m.legix(1, 3), 1); },
         "BAD CELL/LEG LINKS!", nullptr},
    };
    for (const Case& c : cases) {
        // A new mesh for every row, so that one corruption cannot set off the trap meant for
        // another.
        CompMesh mesh(nullptr, false, false);
        tet_test::make_linked_grid(mesh, box.get(), 1);
        c.corrupt(mesh);
        mesh_test::JobLogSilence quiet;
        test_support::LogCapture log;
        test_support::ErrorFileCapture errors;
        // The qualified name runs the CoreMesh version of the check even though the object is a
        // CompMesh.
        const char* message = mesh.CoreMesh::check_mesh("K6", 0x3F);
        // This must stop the test on null, because the next line builds a std::string from the
        // pointer.
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_NE(std::string(message).find(c.message), std::string::npos) << c.what << ": " << message;
        if (c.written) {
            EXPECT_NE(errors.text().find(c.written), std::string::npos) << c.what << ":\n" << errors.text();
        }
    }
}

TEST_F(TetMesh, ThreeCellsOnOneFaceAreReported) {
    TestMesh mesh;
    tet_test::make_cube_grid(mesh, 1);
    mesh.stop_on_pause = false;
    // A third cell on the inner face that cells 1 and 2 share.
    const int p = k6_node(0, 0, 0), q = k6_node(1, 0, 0), r = k6_node(1, 1, 1);
    // The new node sits at y = -1, outside the cube, so the extra cell shares only the three
    // chosen nodes with the grid.
    int w = mesh.new_node({0.5, -1, 0.5}, 0);
    mesh.new_cell3d(p, q, r, w, 1);
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    mesh_test::JobLogSilence quiet;
    mesh.resolve_nabors3(0);
    ASSERT_FALSE(mesh.paused.empty());
    for (const std::string& message : mesh.paused) {
        // rfind with position 0 can only match at the start, which makes this a prefix test.
        EXPECT_EQ(message.rfind("Too Many Neighbors for (", 0), 0u) << message;
        for (int n : {p, q, r}) EXPECT_NE(message.find(std::to_string(n)), std::string::npos) << message;
    }
    EXPECT_EQ(mesh.paused.size(), 3u);   // once from each of the three cells
}

TEST_F(TetMesh, AFaceWhoseOtherCellHoldsItTheSameWayFails) {
    TestMesh mesh;
    mesh.select_basis(3, 1, 0);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}});
    mesh.new_cell3d(1, 2, 3, 4, 1);
    // Node 5 lies below the face and node 4 above it, so the same vertex order gives this cell
    // volume -1/6. Proper neighbours run through their common face in opposite directions.
    mesh.new_cell3d(1, 2, 3, 5, 1);   // inverted: it holds face (1, 2, 3) as cell 1 does
    std::string message = test_support::raised_by([&] { mesh.resolve_nabors3(0); });
    EXPECT_NE(message.find("Neighbor Failure"), std::string::npos) << message;
}

// ---- the boundary lists of a meshed box ----

TEST_F(TetMesh, FaceListsOfAMeshedBox) {
    CompMesh mesh(nullptr, false, false);
    tet_test::make_linked_grid(mesh, box.get(), 3);
    mesh.build_jnodelist();
    mesh.build_fnodelist();
    mesh.build_fsidelist();
    mesh.build_fleglist();
    ASSERT_EQ(mesh.fnodelist.length(), 6);
    for (int f = 1; f <= 6; ++f) {
        const LVector& nodes = mesh.fnodelist[f];
        // 16 nodes a face, each once; the 12 of its rim first.
        EXPECT_EQ(nodes.length(), 16) << "face " << f;
        for (int i = 1; i <= nodes.length(); ++i) {
            int n = nodes[i];
            // find gives the first position of n, so a node listed twice would fail at its second
            // entry.
            EXPECT_EQ(nodes.find(n), i) << "face " << f << " node " << n;
            EXPECT_EQ(mesh.nodekind[n] == NodeKind::Face, i > 12) << "face " << f << " entry " << i;
            // The id is compared only for nodes inside a face; a rim node lies on more than one
            // face, so its id cannot be expected to be f.
            EXPECT_TRUE(mesh.nodekind[n] != NodeKind::Face || mesh.nbdid[n] == f);
        }
        // 3 x 3 squares of two triangles.
        EXPECT_EQ(mesh.fsidelist[f].length(), 18) << "face " << f;
        for (int s : mesh.fsidelist[f]) EXPECT_EQ(mesh.sbdid[s], f);
    }
    // A leg on a domain edge is on the lists of both faces of the edge.
    for (int g = 1; g <= mesh.nlegs; ++g) {
        if (mesh.legkind[g] != NodeKind::Edge) continue;
        const LVector& faces = box->edges[mesh.lbdid[g]].faces;
        // The comparison works both ways: the leg must be on the lists of its edge's faces and
        // absent from those of the other faces.
        for (int f = 1; f <= 6; ++f) EXPECT_EQ(mesh.fleglist[f].find(g) != 0, faces.find(f) != 0) << "leg " << g;
    }
}

// The breadth-first growth expands every entry, the last one too: with a face's rim
// cut down to one corner, the face nodes next to it are still found.
TEST_F(TetMesh, FaceNodesNextToTheLastEntryAreListed) {
    CompMesh mesh(nullptr, false, false);
    tet_test::make_linked_grid(mesh, box.get(), 2);
    mesh.build_jnodelist();
    mesh.build_enodelist();
    const int bottom = tet_test::box_face(2, 0);
    // The edge lists have to exist before they can be cut down, and build_fnodelist has to come
    // after the cut, since it starts each face from the nodes of its edges.
    for (int e = 1; e <= mesh.enodelist.length(); ++e) mesh.enodelist[e].resize(0);
    mesh.enodelist[tet_test::x_edge(0, 0)].push(tet_test::grid_node(0, 0, 0, 2));
    mesh.build_fnodelist();
    // The corner is the only starting entry and therefore also the last. Its neighbour across the
    // square's diagonal, (1, 1, 0), is the one node inside the bottom face; the other bottom
    // neighbours lie on domain edges and are not added.
    EXPECT_EQ(mesh_test::list_of(mesh.fnodelist[bottom]),
              (std::vector<int>{tet_test::grid_node(0, 0, 0, 2), tet_test::grid_node(1, 1, 0, 2)}));
}

}  // namespace
