#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/mesh/tet_fixtures.h"
#include "run/pde_data.h"
#include "support/capture.h"

namespace {

namespace ln = local_numbering;
using mesh_test::TestMesh;
using tet_test::k6_node;

struct LegSplit : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
    std::unique_ptr<Domain> box = tet_test::box_domain();
};

// The leg joining two nodes, or 0.
int leg_between(const CoreMesh& mesh, int p, int q) {
    int c = mesh.first_common_cell(p, q);
    if (c == 0) return 0;
    int i = mesh.node_slot(c, p), j = mesh.node_slot(c, q);
    return mesh.legix(c, ln::kLegOfPair[i][j]);
}

int split_leg(CoreMesh& mesh, int a, int b) {
    CellEnvironment& env = mesh.push_splitstack(0);
    int m = mesh.split_leg_by_nodes(a, b, env);
    mesh.pop_splitstack();
    return m;
}

const char* quiet_check(CoreMesh& mesh, int options) {
    mesh_test::JobLogSilence quiet;
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    return mesh.check_mesh("SPLIT", options);
}

// Every face of a live cell is held by two cells, or by one when all three of its
// nodes lie on one face of the box.
void expect_conforming(CoreMesh& mesh) {
    LVector cells;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 4; ++k) {
            int a, b, d;
            mesh.cell_face_vertices(a, b, d, c, k);
            int n = mesh.face_cells(cells, a, b, d);
            if (n == 2) continue;
            ASSERT_EQ(n, 1) << "cell " << c << " face " << k;
            bool on_box = false;
            for (double DPoint3::*axis : {&DPoint3::x, &DPoint3::y, &DPoint3::z})
                for (double at : {0.0, 1.0})
                    on_box = on_box || (mesh.pos[a].*axis == at && mesh.pos[b].*axis == at && mesh.pos[d].*axis == at);
            ASSERT_TRUE(on_box) << "cell " << c << " face " << k << " has one cell inside the box";
        }
    }
}

// ---- the leg choice and the rotations ----

TEST_F(LegSplit, LongestLegPrefersALegOverEightTenthsOfTheLongest) {
    TestMesh mesh;
    mesh.select_basis(3, 1, 0);
    const double x3 = 0.58, y3 = std::sqrt(0.85 * 0.85 - 0.58 * 0.58);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {x3, y3, 0}, {0.5, 0.2, 0.1}});
    mesh.new_cell3d(1, 2, 3, 4, 1);
    int a, b;
    double length;
    EXPECT_EQ(mesh.longest_leg(1, a, b, length, 0, 0), 3);
    EXPECT_DOUBLE_EQ(length, 1);
    EXPECT_EQ(mesh.longest_leg(1, a, b, length, 1, 3), 2);   // (3,1), 0.85 of the longest
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(mesh.longest_leg(1, a, b, length, 2, 3), 3);   // (2,3), 0.75: the longest wins

    // Ties go to the lowest leg number.
    TestMesh corner;
    corner.select_basis(3, 1, 0);
    mesh_test::add_nodes(corner, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    corner.new_cell3d(1, 2, 3, 4, 1);
    EXPECT_EQ(corner.longest_leg(1, a, b, length, 0, 0), 1);
    EXPECT_EQ(corner.shortest_leg(1, a, b, length), 2);
    EXPECT_DOUBLE_EQ(length, 1);
}

TEST_F(LegSplit, RotationsAreTheEvenPermutationsThatCarryLegThree) {
    const ln::TetRotation& r13 = ln::kTetRotations.of[1][3];
    EXPECT_EQ(std::vector<int>(r13.nodes + 1, r13.nodes + 11), (std::vector<int>{1, 3, 4, 2, 10, 8, 6, 7, 5, 9}));
    EXPECT_EQ(std::vector<int>(r13.legs + 1, r13.legs + 7), (std::vector<int>{6, 4, 2, 3, 1, 5}));
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            const ln::TetRotation& r = ln::kTetRotations.of[i][j];
            if (i == j) {
                EXPECT_EQ(r.nodes[1], 0);
                continue;
            }
            EXPECT_EQ(r.nodes[1], i);
            EXPECT_EQ(r.nodes[2], j);
            int inversions = 0;
            for (int u = 1; u <= 4; ++u)
                for (int v = u + 1; v <= 4; ++v) inversions += r.nodes[u] > r.nodes[v];
            EXPECT_EQ(inversions % 2, 0) << i << "," << j;
            EXPECT_EQ(r.legs[3], ln::kLegOfPair[i][j]);
            for (int k = 1; k <= 6; ++k)
                EXPECT_EQ(r.legs[k], ln::kLegOfPair[r.nodes[ln::kTetLeg[k][0]]][r.nodes[ln::kTetLeg[k][1]]]);
        }
}

// ---- rings and splits on K6 ----

TEST_F(LegSplit, TheRingAroundALeg) {
    TestMesh mesh;
    tet_test::make_linked_grid(mesh, box.get(), 1);
    CellEnvironment& env = mesh.push_splitstack(0);
    const int o = k6_node(0, 0, 0), top = k6_node(1, 1, 1), x = k6_node(1, 0, 0), y = k6_node(0, 1, 0);
    EXPECT_EQ(mesh.build_leg_environment(o, top, env), 1);
    EXPECT_EQ(env.kcells.length(), 6);
    // Each cell's left neighbour is the next one, round to the first.
    for (int i = 1; i <= 6; ++i) {
        int c = env.kcells[i];
        EXPECT_EQ(mesh.nabor(c, env.leftnab[i]), env.kcells[i % 6 + 1]);
        EXPECT_EQ(mesh.nabor(c, env.rightnab[i]), env.kcells[(i + 4) % 6 + 1]);
        int p, q;
        mesh.cell_leg_vertices(p, q, c, env.llegs[i]);
        EXPECT_TRUE((p == o && q == top) || (p == top && q == o));
    }
    EXPECT_EQ(mesh.build_leg_environment(o, x, env), 0);   // a cube edge: one open chain
    EXPECT_EQ(env.kcells.length(), 2);
    EXPECT_EQ(mesh.build_leg_environment(x, y, env), CoreMesh::kNoLegRing);   // no cell holds both
    // Two cells taken out of the diagonal's ring leave two chains.
    mesh.build_leg_environment(o, top, env);
    int first = env.kcells[1], fourth = env.kcells[4];
    mesh.delete_cell(first);
    mesh.delete_cell(fourth);
    EXPECT_EQ(mesh.build_leg_environment(o, top, env), -1);
    EXPECT_EQ(std::count(env.kcells.begin(), env.kcells.end(), 0), 1);
    mesh.pop_splitstack();
}

TEST_F(LegSplit, LegNodeRingOfTheDiagonal) {
    CompMesh mesh(nullptr, false, false);
    tet_test::make_linked_grid(mesh, box.get(), 1);
    CellEnvironment& env = mesh.push_splitstack(0);
    const int o = k6_node(0, 0, 0), top = k6_node(1, 1, 1);
    mesh.build_leg_environment(o, top, env);
    LVector ring;
    mesh.leg_node_ring(ring, o, top, env.kcells, env.llegs);
    ASSERT_EQ(ring.length(), 6);
    LVector around;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_NE(ring[i], o);
        EXPECT_NE(ring[i], top);
        EXPECT_EQ(ring.find(ring[i]), i);
        int next = ring[i % 6 + 1];
        // Consecutive ring nodes and the two leg ends make one of the ring's cells.
        int c = mesh.common_cell3(ring[i], next, o);
        EXPECT_TRUE(c > 0 && mesh.node_slot(c, top) > 0) << i;
    }

    struct Case {
        const char* what;
        int A, B;
        bool shuffle;
        const char* error;
    };
    const Case cases[] = {{"ends that are not the leg's", k6_node(1, 0, 0), k6_node(0, 1, 0), false, "Bad Node Ring"},
                          {"cells out of ring order", o, top, true, "Broken Node Ring!"}};
    for (const Case& c : cases) {
        LVector cells, legs;
        cells.assign(env.kcells);
        legs.assign(env.llegs);
        if (c.shuffle) {
            std::swap(cells[2], cells[4]);
            std::swap(legs[2], legs[4]);
        }
        std::string message = test_support::raised_by([&] { mesh.leg_node_ring(ring, c.A, c.B, cells, legs); });
        EXPECT_NE(message.find(c.error), std::string::npos) << c.what << ": " << message;
    }
    mesh.pop_splitstack();
}

TEST_F(LegSplit, SplittingTheDiagonalAndACubeEdgeOfK6) {
    struct Case {
        const char* what;
        int a, b;
        int cells, legs, sides, nodes;
        std::vector<int> new_boundary_ids;   // of the sides the split made on the box
    };
    const Case cases[] = {
        {"the interior diagonal, a closed ring of 6", k6_node(0, 0, 0), k6_node(1, 1, 1), 12, 26, 30, 9, {}},
        {"the cube edge (0,0,0)-(1,0,0), an open chain of 2", k6_node(0, 0, 0), k6_node(1, 0, 0), 8, 23, 23, 9,
         {tet_test::box_face(1, 0), tet_test::box_face(2, 0)}},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        tet_test::make_linked_grid(mesh, box.get(), 1);
        mesh.stop_on_pause = false;
        const int ref = mesh.lrefnode[leg_between(mesh, c.a, c.b)];
        int m = split_leg(mesh, c.a, c.b);
        EXPECT_EQ(m, 9) << c.what;
        EXPECT_EQ(mesh.ncells, c.cells) << c.what;
        EXPECT_EQ(mesh.nlegs, c.legs) << c.what;
        EXPECT_EQ(mesh.nsides, c.sides) << c.what;
        EXPECT_EQ(mesh.nnodes, c.nodes) << c.what;
        EXPECT_NEAR(tet_test::live_volume(mesh), 1, 1e-15) << c.what;
        for (int k = 1; k <= mesh.ncells; ++k) EXPECT_GT(mesh.cell_volume3(k), 0) << c.what << " cell " << k;
        EXPECT_EQ(quiet_check(mesh, 319), nullptr) << c.what;
        expect_conforming(mesh);
        std::vector<int> ids;
        for (int s = 19; s <= mesh.nsides; ++s)
            if (mesh.sidecells(s, 2) == 0) ids.push_back(mesh.sbdid[s]);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.new_boundary_ids) << c.what;
        // The new node takes the leg's place on the boundary.
        int axis = leg_between(mesh, c.a, m);
        EXPECT_EQ(mesh.nodekind[m], mesh.legkind[axis]) << c.what;
        // Each half keeps its reference node on the side the old leg had it.
        EXPECT_EQ(mesh.lrefnode[axis], ref == c.a ? c.a : m) << c.what;
        EXPECT_EQ(mesh.lrefnode[leg_between(mesh, m, c.b)], ref == c.a ? m : c.b) << c.what;
    }
}

TEST_F(LegSplit, ACurvedLegPutsTheNewNodeOnItsCurve) {
    TestMesh mesh;
    mesh.curved = true;
    tet_test::make_linked_grid(mesh, box.get(), 1, 2);
    const int a = k6_node(0, 0, 0), b = k6_node(1, 0, 0);
    int axis = leg_between(mesh, a, b);
    const DPoint3 B{0, -0.08, -0.04};
    mesh.bulge[axis] = B;
    mesh.legflags[axis] |= LegFlag::WARPED;
    int m = split_leg(mesh, a, b);
    EXPECT_DOUBLE_EQ(mesh.pos[m].x, 0.5);
    EXPECT_DOUBLE_EQ(mesh.pos[m].y, B.y);
    EXPECT_DOUBLE_EQ(mesh.pos[m].z, B.z);
    for (int half : {leg_between(mesh, a, m), leg_between(mesh, m, b)}) {
        EXPECT_TRUE(mesh.legflags[half] & LegFlag::WARPED);
        EXPECT_DOUBLE_EQ(mesh.bulge[half].y, B.y / 4);
        EXPECT_DOUBLE_EQ(mesh.bulge[half].z, B.z / 4);
        for (int c : mesh.legcells[half]) EXPECT_TRUE(mesh.cellflags[c] & CellFlag::WARPED);
    }
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    int c = mesh.legcells[axis][1];
    mesh.print_leg_bulge(file, c, mesh.leg_slot(c, axis));
    std::fclose(file);
    std::string printed(text, size);
    std::free(text);
    EXPECT_EQ(printed.rfind(" LEG " + std::to_string(axis) + " BULGE", 0), 0u) << printed;
}

TEST_F(LegSplit, FaultsOfASplitAreInternalErrors) {
    // A ring built for one leg, split as another.
    TestMesh mesh;
    tet_test::make_linked_grid(mesh, box.get(), 1);
    CellEnvironment& env = mesh.push_splitstack(0);
    mesh.build_leg_environment(k6_node(0, 0, 0), k6_node(1, 1, 1), env);
    std::string message =
        test_support::raised_by([&] { mesh.split_cell3(k6_node(0, 0, 0), k6_node(1, 1, 0), env); });
    EXPECT_NE(message.find("SPLIT_CELL3 ROTATION ERROR"), std::string::npos) << message;
    mesh.pop_splitstack();

    // A face diagonal of the bottom whose leg says it lies on face 1.
    CompMesh comp(nullptr, false, false);
    tet_test::make_linked_grid(comp, box.get(), 1);
    const int a = k6_node(0, 0, 0), b = k6_node(1, 1, 0);
    int leg = leg_between(comp, a, b);
    comp.legkind[leg] = NodeKind::Face;
    comp.lbdid[leg] = 1;
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    try {
        split_leg(comp, a, b);
        ADD_FAILURE() << "the split went through";
    } catch (const RTException& e) {
        EXPECT_NE(std::string(e.message()).find("FACE NODE DISAGREES WITH LEG KIND"), std::string::npos)
            << e.message();
    }
    EXPECT_NE(errors.text().find("Split node 9 between nodes (1,4) Faces (5,1)\n"), std::string::npos)
        << errors.text();
}

// ---- refinement of one cell ----

TEST_F(LegSplit, SubdivideRefinesTheRingFirstBelowTheNestingLimit) {
    // K6 with its corner (1,0,0) pulled out to (2.5,0,0): the two cells at that corner
    // would rather split their leg from the origin to it than the diagonal of cell 3.
    struct Case {
        int splitnest;
        int new_nodes;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 2}}) {
        auto run = std::make_unique<PDEData>(nullptr, BString("split"), BString("/tmp/"), 1, true);
        run->splitnest = c.splitnest;
        TestMesh mesh(&run);
        tet_test::make_linked_grid(mesh, box.get(), 1);
        mesh.stop_on_pause = false;
        const int o = k6_node(0, 0, 0), x = k6_node(1, 0, 0), top = k6_node(1, 1, 1);
        mesh.pos[x].x = 2.5;
        ASSERT_EQ(mesh.node_slot(3, x), 0);
        EXPECT_GT(mesh.subdivide3(3, 1), 0);
        EXPECT_EQ(mesh.nnodes - 8, c.new_nodes) << "SPLITNEST " << c.splitnest;
        EXPECT_EQ(leg_between(mesh, o, top), 0);
        EXPECT_EQ(leg_between(mesh, o, x) == 0, c.new_nodes == 2);
        EXPECT_EQ(quiet_check(mesh, 319), nullptr);
        EXPECT_EQ(mesh.splitnest, 0);
    }
}

TEST_F(LegSplit, RandomSubdivisionsKeepTheMeshConforming) {
    TestMesh mesh;
    tet_test::make_linked_grid(mesh, box.get(), 1);
    mesh.stop_on_pause = false;
    std::mt19937 random(5);
    for (int i = 0; i < 200; ++i) {
        std::uniform_int_distribution<int> pick(1, mesh.ncells);
        int c = pick(random);
        ASSERT_GT(mesh.split_cell(c), 0) << "call " << i << " cell " << c;
    }
    EXPECT_NEAR(tet_test::live_volume(mesh), 1, 1e-13);
    expect_conforming(mesh);
    EXPECT_EQ(quiet_check(mesh, 319), nullptr);
    EXPECT_EQ(mesh.splitnest, 0);
}

// ---- the star split, the collapse and the save lists ----

TEST_F(LegSplit, StarSplitOfATetrahedronAtItsCentroid) {
    CompMesh mesh(nullptr, false, false);
    tet_test::make_cube_grid(mesh, 1);
    mesh.resolve_nabors3(0);
    const int T = 1;
    const int x = mesh.nodix(T, 1), y = mesh.nodix(T, 2), z = mesh.nodix(T, 3), w = mesh.nodix(T, 4);
    int outer[5] = {0};
    for (int k = 1; k <= 4; ++k) outer[k] = mesh.nabor(T, k);
    DPoint3 centre = mesh.map_to_cell(T, mesh.scratch_element());
    int m = mesh.new_node(centre, 0);
    mesh.split_at_node3(T, m);
    const int L = 7, O = 8, R = 9;
    ASSERT_EQ(mesh.ncells, 9);
    struct Expected {
        int cell;
        std::vector<int> nodes, nabors;
    };
    const Expected cells[] = {{L, {y, w, z, m}, {O, T, R, outer[1]}},
                              {O, {z, w, x, m}, {R, T, L, outer[2]}},
                              {R, {x, w, y, m}, {L, T, O, outer[3]}},
                              {T, {x, y, z, m}, {L, O, R, outer[4]}}};
    for (const Expected& e : cells) {
        EXPECT_EQ(mesh_test::row_of(mesh.nodix, e.cell), e.nodes) << "cell " << e.cell;
        EXPECT_EQ(mesh_test::row_of(mesh.nabor, e.cell), e.nabors) << "cell " << e.cell;
        EXPECT_NEAR(mesh.cell_volume3(e.cell), 1.0 / 24, 1e-15) << "cell " << e.cell;
    }
    // Each old neighbour now names exactly one of the four.
    for (int k = 1; k <= 4; ++k) {
        if (outer[k] <= 0) continue;
        int named = 0;
        for (int j = 1; j <= 4; ++j) named += mesh.nabor(outer[k], j) == T || mesh.nabor(outer[k], j) >= L;
        EXPECT_EQ(named, 1) << "neighbour " << outer[k];
    }
    EXPECT_EQ(mesh.CoreMesh::check_mesh("STAR", 0x19), nullptr);
}

// K6 with its diagonal split and the new node pulled out past the top corner: the six
// cells at the top corner turn inside out with a leg much shorter than their longest.
void make_k6_with_flat_cells(CoreMesh& mesh) {
    tet_test::make_cube_grid(mesh, 1);
    mesh.resolve_nabors3(0);
    int m = split_leg(mesh, k6_node(0, 0, 0), k6_node(1, 1, 1));
    mesh.pos[m] = {1.02, 1.02, 1.02};
}

TEST_F(LegSplit, MergeCheckRemovesTheFlatCellsOfAShortLeg) {
    CompMesh mesh(nullptr, false, false);
    make_k6_with_flat_cells(mesh);
    int flat = 0;
    for (int c = 1; c <= mesh.ncells; ++c) flat += mesh.cell_volume3(c) <= 0;
    ASSERT_EQ(flat, 6);
    test_support::ErrorFileCapture errors;
    EXPECT_EQ(mesh.merge_check(), 1);
    // Compressed: K6 again.
    EXPECT_EQ(mesh.ncells, 6);
    EXPECT_EQ(mesh.nnodes, 8);
    EXPECT_NEAR(tet_test::live_volume(mesh), 1, 1e-15);
    EXPECT_EQ(mesh.CoreMesh::check_mesh("AFTER", 0x19), nullptr);
    EXPECT_EQ(errors.text().find("Nonreciprocal"), std::string::npos) << errors.text();
}

TEST_F(LegSplit, CollapseKillsTheEdgeCellsAndTheNodeOnce) {
    TestMesh mesh;
    make_k6_with_flat_cells(mesh);
    LVector cells, edge;
    int keep = k6_node(1, 1, 1);
    EXPECT_EQ(mesh.collapse_edge(keep, 9, cells, edge), keep);
    EXPECT_EQ(edge.length(), 6);
    EXPECT_EQ(mesh.deadnodes, 1);
    EXPECT_EQ(mesh.deadcells, 6);
    EXPECT_FALSE(mesh.nodeflags[9] & NodeFlag::LIVE);
    for (int c : edge) EXPECT_FALSE(mesh.cellflags[c] & CellFlag::LIVE);
    EXPECT_EQ(mesh.nodecells[keep].length(), 6);
    mesh.stop_on_pause = false;
    EXPECT_EQ(quiet_check(mesh, 0x19), nullptr);
}

TEST_F(LegSplit, SavedFacesAndLegsAreFoundByTheirNodes) {
    TestMesh mesh;
    tet_test::make_linked_grid(mesh, box.get(), 1);
    mesh.stop_on_pause = false;
    // Saving a face twice keeps the first row.
    LVector none;
    mesh.save_cells_bdids(none);
    EXPECT_EQ(mesh.save_side_bdid(1, 2, 3, 7, 4, 0), 1);
    EXPECT_EQ(mesh.save_side_bdid(2, 3, 1, 8, 5, 1), 0);
    EXPECT_EQ(mesh_test::row_of(mesh.sbdidsave, 1), (std::vector<int>{1, 2, 3, 7, 4, 0}));
    EXPECT_EQ(mesh.find_saved_face(3, 1, 2), 1);
    EXPECT_EQ(mesh.find_saved_face(3, 2, 1), 0);
    EXPECT_EQ(mesh.save_leg_bdid(5, 6, 9, 0), 1);
    EXPECT_EQ(mesh.save_leg_bdid(6, 5, 9, 0), 0);
    EXPECT_EQ(mesh.find_saved_leg(6, 5), 1);

    // Cell 1 goes and a cell on the same nodes, read from another vertex, takes its
    // place: it finds its faces and legs, and its neighbours point back to it.
    LVector group;
    group.push(1);
    mesh.save_cells_bdids(group);
    const int p = mesh.nodix(1, 1), q = mesh.nodix(1, 2), r = mesh.nodix(1, 3), t = mesh.nodix(1, 4);
    std::vector<int> sides_before, legs_before;
    for (int k = 1; k <= 4; ++k) sides_before.push_back(mesh.sidix(1, k));
    mesh.delete_cell(1);
    int c = mesh.new_cell3d(q, r, p, t, 1);   // an even turn of (p, q, r, t)
    LVector fresh;
    fresh.push(c);
    // Every saved entity marked new: the cell's mask gets the bits of its four faces
    // (4 to 7) and six legs (8 to 13).
    for (int row = 1; row <= mesh.sbdidsave.rows(); ++row) mesh.sbdidsave(row, 6) = 1;
    for (int row = 1; row <= mesh.lbdidsave.rows(); ++row) mesh.lbdidsave(row, 4) = 1;
    LVector masks;
    masks.push(0);
    mesh.relink_cells3(fresh, &masks);
    EXPECT_EQ(masks[1], 0x3FF0);
    for (int k = 1; k <= 4; ++k) EXPECT_GT(mesh.sidix(c, k), 0);
    for (int k = 1; k <= 6; ++k) EXPECT_GT(mesh.legix(c, k), 0);
    for (int k = 1; k <= 4; ++k)
        if (int h = mesh.nabor(c, k); h > 0) {
            EXPECT_GT(mesh.nabor_slot(h, c), 0);
        }
    EXPECT_EQ(quiet_check(mesh, 0x1F), nullptr);

    // A saved neighbour that does not hold the face reversed is reported, not changed.
    mesh.save_cells_bdids(none);
    int x, y, z;
    mesh.cell_face_vertices(x, y, z, c, 1);
    const int stranger = mesh.first_common_cell(k6_node(0, 0, 0), k6_node(0, 0, 1)) == c
                             ? mesh.last_common_cell(k6_node(0, 0, 0), k6_node(0, 0, 1))
                             : mesh.first_common_cell(k6_node(0, 0, 0), k6_node(0, 0, 1));
    ASSERT_EQ(mesh.local_face3(stranger, x, z, y), 0);
    mesh.save_side_bdid(x, y, z, mesh.sidix(c, 1), stranger, 0);
    std::vector<int> stranger_row = mesh_test::row_of(mesh.nabor, stranger);
    mesh.paused.clear();
    {
        mesh_test::JobLogSilence quiet;
        test_support::LogCapture log;
        test_support::ErrorFileCapture errors;
        mesh.trapping = true;
        mesh.relink_saved_faces(fresh);
    }
    ASSERT_EQ(mesh.paused.size(), 1u);
    EXPECT_EQ(mesh.paused[0].rfind("Cell " + std::to_string(c) + " Nabor " + std::to_string(stranger), 0), 0u)
        << mesh.paused[0];
    EXPECT_EQ(mesh_test::row_of(mesh.nabor, stranger), stranger_row);
}

TEST_F(LegSplit, FreeFacesLinkOnlyInOppositeOrientation) {
    struct Case {
        std::vector<int> second;   // the second cell; its face 4 holds nodes 1, 2, 3
        bool linked;
    };
    // Node 5 lies below the plane of 1, 2, 3, node 6 above it like node 4.
    const Case cases[] = {{{3, 2, 1, 5}, true}, {{2, 1, 3, 5}, true}, {{1, 2, 3, 6}, false}};
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        mesh.select_basis(3, 1, 0);
        mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.2, -1}, {0.2, 0.2, 1}});
        mesh.new_cell3d(1, 2, 3, 4, 1);
        mesh.new_cell3d(c.second[0], c.second[1], c.second[2], c.second[3], 1);
        LVector cells;
        cells.push(1);
        cells.push(2);
        mesh.link_free_faces(cells);
        EXPECT_EQ(mesh.nabor(1, 4), c.linked ? 2 : 0) << c.second[0] << c.second[1] << c.second[2];
        EXPECT_EQ(mesh.nabor(2, 4), c.linked ? 1 : 0);
    }
}

// A leg split of a computational mesh records its halves: each gets a quarter of its
// parent's estimate and SPLITTED, J the record 16 * (slot of the far end a) + (slot of
// the new node), K 18. merge_split3 joins the ring back, survivors summing the two
// estimates, unless a partner is over the threshold; the mesh is as before.
TEST_F(LegSplit, ASplitRecordsItsHalvesAndMergeSplitUndoesIt) {
    struct Case {
        const char* what;
        int a, b;
        int ring;
    };
    const Case cases[] = {
        {"the interior diagonal", k6_node(0, 0, 0), k6_node(1, 1, 1), 6},
        {"the cube edge (0,0,0)-(1,0,0)", k6_node(0, 0, 0), k6_node(1, 0, 0), 2},
    };
    for (const Case& k : cases) {
        CompMesh mesh(nullptr, false, false);
        tet_test::make_linked_grid(mesh, box.get(), 1);
        for (int c = 1; c <= mesh.ncells; ++c) mesh.measure[c] = c;
        mesh.split_factor = 0.25;
        CellEnvironment& env = mesh.push_splitstack(0);
        int m = mesh.split_leg_by_nodes(k.a, k.b, env);
        LVector ring, made;
        ring.assign(env.kcells);
        made.assign(env.lcells);
        mesh.pop_splitstack();
        ASSERT_EQ(m, 9) << k.what;
        ASSERT_EQ(ring.length(), k.ring) << k.what;
        for (int i = 1; i <= ring.length(); ++i) {
            int J = ring[i], K = made[i];
            EXPECT_DOUBLE_EQ(mesh.measure[J], 0.25 * J) << k.what;
            EXPECT_DOUBLE_EQ(mesh.measure[K], 0.25 * J) << k.what;
            EXPECT_TRUE(mesh.cellflags[J] & CellFlag::SPLITTED);
            EXPECT_TRUE(mesh.cellflags[K] & CellFlag::SPLITTED);
            ASSERT_EQ(mesh.splitnode[J].length(), 1);
            EXPECT_EQ(mesh.splitnode[J][1], 16 * mesh.node_slot(J, k.a) + mesh.node_slot(J, m)) << k.what;
            ASSERT_EQ(mesh.splitnode[K].length(), 1);
            EXPECT_EQ(mesh.splitnode[K][1], 18) << k.what;
            EXPECT_EQ(mesh.nodix(K, 1), k.b);
        }
        // Split in this pass: not merged.
        EXPECT_EQ(mesh.merge_split3(ring[1], 100), 0) << k.what;
        for (int c = 1; c <= mesh.ncells; ++c) mesh.cellflags[c] &= static_cast<uint16_t>(~CellFlag::SPLITTED);
        // A partner over the threshold holds the whole ring.
        double held = mesh.measure[made[ring.length()]];
        mesh.measure[made[ring.length()]] = 200;
        EXPECT_EQ(mesh.merge_split3(ring[1], 100), 0) << k.what;
        EXPECT_EQ(mesh.live_cells(), 6 + k.ring) << k.what;
        mesh.measure[made[ring.length()]] = held;
        // Entered from a new cell, the ring still goes back to the old cells.
        EXPECT_EQ(mesh.merge_split3(made[1], 100), k.ring) << k.what;
        EXPECT_EQ(mesh.live_cells(), 6) << k.what;
        for (int i = 1; i <= ring.length(); ++i) {
            int J = ring[i];
            EXPECT_TRUE(mesh.cellflags[J] & CellFlag::LIVE) << k.what;
            EXPECT_DOUBLE_EQ(mesh.measure[J], 0.5 * J) << k.what;
            EXPECT_EQ(mesh.splitnode[J].length(), 0) << k.what;
            EXPECT_NE(mesh.node_slot(J, k.b), 0) << k.what;
        }
        EXPECT_FALSE(mesh.nodeflags[m] & NodeFlag::LIVE);
        mesh.mesh_compress(319, false);
        EXPECT_EQ(mesh.ncells, 6) << k.what;
        EXPECT_EQ(mesh.nnodes, 8) << k.what;
        EXPECT_EQ(mesh.nlegs, 19) << k.what;
        EXPECT_EQ(mesh.nsides, 18) << k.what;
        EXPECT_NEAR(tet_test::live_volume(mesh), 1, 1e-15) << k.what;
        EXPECT_EQ(quiet_check(mesh, 319), nullptr) << k.what;
        expect_conforming(mesh);
    }
}

// Pair lists that do not come from one split are internal faults of the merge.
TEST_F(LegSplit, MergePairsRefusesPairsThatAreNotTheHalvesOfOneSplit) {
    struct Case {
        const char* what;
        bool swap_halves;   // the new cells given as the survivors' partners out of order
        const char* message;
    };
    const Case cases[] = {
        {"a partner that is not across the split face", true, "Merge Pairs don't match"},
        {"a removed cell without the partner record", false, "Bad Cell Pair"},
    };
    for (const Case& k : cases) {
        CompMesh mesh(nullptr, false, false);
        tet_test::make_linked_grid(mesh, box.get(), 1);
        CellEnvironment& env = mesh.push_splitstack(0);
        ASSERT_GT(mesh.split_leg_by_nodes(k6_node(0, 0, 0), k6_node(1, 1, 1), env), 0);
        LVector survivors, removed;
        survivors.assign(env.kcells);
        removed.assign(env.lcells);
        mesh.pop_splitstack();
        if (k.swap_halves) std::swap(removed[1], removed[2]);
        else mesh.splitnode[removed[1]][1] = 17;
        std::string message = test_support::raised_by([&] { mesh.merge_pairs(survivors, removed); });
        EXPECT_NE(message.find(k.message), std::string::npos) << k.what << ": " << message;
    }
}

// The refinement pass on tetrahedra: an estimate of 100 times the threshold is clamped
// to 16.16 times it, so its cells split three generations deep and end at 0.2525 times
// it; with a cell limit below the live count nothing splits but the recorded splits
// still merge back.
TEST_F(LegSplit, TheRefinementPassClampsAndHonoursTheCellLimit) {
    CompMesh mesh(nullptr, false, false);
    tet_test::make_linked_grid(mesh, box.get(), 1);
    mesh.measure.fill(0);
    mesh.measure[1] = 100;
    EXPECT_GT(mesh.refine(1000000, false, 1, 0), 0);
    std::vector<double> carried;
    for (int c = 1; c <= mesh.ncells; ++c)
        if ((mesh.cellflags[c] & CellFlag::LIVE) && mesh.measure[c] > 0) carried.push_back(mesh.measure[c]);
    ASSERT_FALSE(carried.empty());
    for (double e : carried) EXPECT_NEAR(e, 1.01 / 0.0625 / 64, 1e-12);
    EXPECT_EQ(quiet_check(mesh, 319), nullptr);
    const int refined = mesh.live_cells();
    mesh.measure.fill(0);
    mesh.measure[1] = 100;
    const int merges = mesh.refine(1, true, 1, 0.01);
    EXPECT_GT(merges, 0);
    EXPECT_LT(mesh.live_cells(), refined);
    EXPECT_EQ(quiet_check(mesh, 319), nullptr);
    EXPECT_NEAR(tet_test::live_volume(mesh), 1, 1e-14);
}

// Two tetrahedra that touch along their longest leg only: the leg's cells form two
// open chains, so neither can be split; the pass leaves the mesh as it is and reports
// no change.
TEST_F(LegSplit, ALegOfTwoOpenChainsIsNotSplitNorCounted) {
    CompMesh mesh(nullptr, false, false);
    mesh.select_basis(3, 1, 0);
    const DPoint3 points[] = {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 0.5, 1}, {1, -1, 0}, {1, -0.5, -1}};
    for (const DPoint3& p : points) mesh.new_node(p, 0);
    for (std::array<int, 4> v : {std::array<int, 4>{1, 2, 3, 4}, std::array<int, 4>{1, 2, 5, 6}}) {
        if (CoreMesh::tet_volume(mesh.pos[v[0]], mesh.pos[v[1]], mesh.pos[v[2]], mesh.pos[v[3]]) < 0)
            std::swap(v[2], v[3]);
        mesh.new_cell3d(v[0], v[1], v[2], v[3], 1);
    }
    mesh.resolve_nabors3(0);
    mesh.build_side_lists(false);
    mesh.build_leg_lists(true);
    mesh.measure.fill(1);
    EXPECT_EQ(mesh.refine(1000, false, 0.5, 0), 0);
    EXPECT_EQ(mesh.ncells, 2);
    EXPECT_EQ(mesh.nnodes, 6);
}

struct FixedSpacing : PlanEvaluator {
    double eval_root_p2(const Tree*, const DPoint2&) override { return 0; }
};

// While the mesh is reconnected, the scale of every node of the box (edge and face
// nodes with their domain entities' features) follows the spacing; the new node of a
// split on a box face too.
TEST_F(LegSplit, NodeScalesOfATetrahedralMeshFollowTheSpacing) {
    CompMesh mesh(nullptr, false, false);
    tet_test::make_linked_grid(mesh, box.get(), 1);
    int on_face = split_leg(mesh, k6_node(0, 0, 0), k6_node(1, 1, 0));
    int on_edge = split_leg(mesh, k6_node(0, 0, 0), k6_node(1, 0, 0));
    ASSERT_GT(on_face, 0);
    ASSERT_GT(on_edge, 0);
    mesh.nodescale.resize(mesh.nnodes);
    mesh.nodescale.fill(7);
    mesh.default_spacing = 0.5;
    mesh.reconnect_arrays = true;
    FixedSpacing evaluator;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        mesh.update_nodescale(n, evaluator);
        EXPECT_EQ(mesh.nodescale[n], 0.5) << "node " << n;
    }
    EXPECT_EQ(mesh.nodekind[on_face], NodeKind::Face);
    EXPECT_EQ(mesh.nodekind[on_edge], NodeKind::Edge);
}

TEST_F(LegSplit, AFaceOnTwoDomainFacesIsAmbiguous) {
    TestMesh mesh;
    tet_test::make_linked_grid(mesh, box.get(), 2);
    // Three nodes along the edge where faces 3 and 5 meet.
    const int a = tet_test::grid_node(0, 0, 0, 2), b = tet_test::grid_node(1, 0, 0, 2),
              c = tet_test::grid_node(2, 0, 0, 2);
    test_support::LogCapture log;
    mesh_test::JobLogSilence quiet;
    EXPECT_EQ(mesh.common_face(a, b, c, mesh.first_common_cell(a, b)), -1);
    EXPECT_NE(log.text().find("Ambiguous Common_Face (1,2,3)"), std::string::npos) << log.text();
}

}  // namespace
