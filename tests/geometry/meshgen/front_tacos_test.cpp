// Closing tacos on hand-made closed fronts: shells filled by do_tacos alone end with no
// live front node and positive tetrahedra that pass the mesh check; the taco data, the
// pick order, the kept-apart pair, the coincident faces and the pinch-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "geometry/mesh/element.h"
#include "geometry/meshgen/front_shell_fixtures.h"
#include "run/global_data.h"
#include "support/capture.h"

namespace {

using front_test::checked;
using front_test::Shell;

struct FrontTacos : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

int live_nodes(const FrontMesh& front) {
    int count = 0;
    for (int n = 1; n <= front.nnodes; ++n) count += (front.nodeflags[n] & NodeFlag::LIVE) != 0;
    return count;
}

double target_volume(CompMesh& target, double& smallest) {
    double sum = 0;
    smallest = 1e300;
    for (int c = 1; c <= target.ncells; ++c) {
        const double v = CoreMesh::tet_volume(target.pos[target.nodix(c, 1)], target.pos[target.nodix(c, 2)],
                                              target.pos[target.nodix(c, 3)], target.pos[target.nodix(c, 4)]);
        sum += v;
        smallest = std::min(smallest, v);
    }
    return sum;
}

TEST_F(FrontTacos, ShellsFillByTacosAlone) {
    struct Case {
        const char* what;
        Shell shell;
        double max_angle, min_angle;
        int fewest, most;
        double volume;
    };
    const Case cases[] = {
        {"tetrahedron", front_test::tetrahedron(), 3, 0.1, 1, 1, 1.0 / 6},
        {"octahedron, cavity settings", front_test::octahedron(), 3, 0.1, 4, 4, 4.0 / 3},
        {"unit cube of K6's faces", front_test::k6_cube(), 3, 0.1, 5, 6, 1},
    };
    for (const Case& c : cases) {
        FrontMesh front(nullptr, false, false, c.max_angle, c.min_angle);
        CompMesh target(nullptr, false, false);
        front_test::fill_front(front, target, c.shell);
        const int made = front.do_tacos(FrontSpacing{}, false);
        EXPECT_GE(made, c.fewest) << c.what;
        EXPECT_LE(made, c.most) << c.what;
        EXPECT_EQ(target.ncells, made) << c.what;
        EXPECT_EQ(live_nodes(front), 0) << c.what;
        double smallest = 0;
        EXPECT_NEAR(target_volume(target, smallest), c.volume, 1e-12) << c.what;
        EXPECT_GT(smallest, 0) << c.what;
        EXPECT_EQ(checked(target), nullptr) << c.what;
    }
}

// One tetrahedron closes the tetrahedral shell: its four sides take the four face tags.
TEST_F(FrontTacos, TheTetrahedronTakesTheFourFaceTags) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    const Shell shell = front_test::tetrahedron();
    front_test::fill_front(front, target, shell);
    ASSERT_EQ(front.do_tacos(FrontSpacing{}, false), 1);
    std::set<int> tags;
    for (int k = 1; k <= 4; ++k) tags.insert(target.sbdid_tags(1, k));
    EXPECT_EQ(tags, (std::set<int>{1, 2, 3, 4}));
    // Each face's tag is on the side that faces it: the side opposite the vertex the
    // face does not hold.
    for (int k = 1; k <= 4; ++k) {
        const auto& face = shell.faces[target.sbdid_tags(1, k) - 1];
        EXPECT_EQ(std::count(face.begin(), face.end(), target.nodix(1, k)), 0) << "side " << k;
    }
    // Both coincident pairs were recorded once each.
    EXPECT_EQ(target.facing_pairs.count() + front.facing_pairs.count(), 2);
}

// With the layer front's settings the octahedron's dihedral angles (1.9106) are no
// candidates; the cavity settings close it around one diagonal.
TEST_F(FrontTacos, TheOctahedronByTheSettings) {
    {
        FrontMesh front(nullptr, false, false, 1.75, 0);
        CompMesh target(nullptr, false, false);
        front_test::fill_front(front, target, front_test::octahedron());
        EXPECT_EQ(front.do_tacos(FrontSpacing{}, false), 0);
        EXPECT_EQ(target.ncells, 0);
        EXPECT_NEAR(front.tacoangle(1, 1), std::acos(-1.0 / 3), 1e-12);
    }
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::octahedron());
    ASSERT_EQ(front.do_tacos(FrontSpacing{}, false), 4);
    // The two nodes every tetrahedron holds: the diagonal.
    int shared = 0;
    for (int n = 1; n <= target.nnodes; ++n) {
        int holders = 0;
        for (int c = 1; c <= target.ncells; ++c) holders += target.node_slot(c, n) > 0;
        shared += holders == 4;
    }
    EXPECT_EQ(shared, 2);
}

// The angle about an edge: pi between coplanar faces, 0 between faces lying on each
// other; an angle at either limit is no candidate, nor a taco of the kept-apart pair.
TEST_F(FrontTacos, TacoAnglesAndCandidates) {
    // A square pyramid: the base's two triangles are coplanar about its diagonal (1, 3).
    Shell pyramid{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}},
                  {{1, 2, 3}, {1, 3, 4}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 1, 5}}};
    // Two triangles on the same three nodes, one the other turned over.
    Shell pillow{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 2}}};
    {
        FrontMesh front(nullptr, false, false, 3, 0.1);
        CompMesh target(nullptr, false, false);
        front_test::fill_front(front, target, pyramid);
        front.build_tacos();
        const int k = front.node_slot(1, 2);   // face 1's edge 1-3 is opposite node 2
        EXPECT_DOUBLE_EQ(front.tacoangle(1, k), std::numbers::pi);
        EXPECT_FALSE(front.tacoflag(1, k));
    }
    {
        FrontMesh front(nullptr, false, false, 3, 0.1);
        CompMesh target(nullptr, false, false);
        target.select_basis(3, 1, 0);
        front.target = &target;
        front.select_basis(2, 1, 0);
        for (const DPoint3& p : pillow.nodes) front.new_node(p, 0);
        front.new_cell2d(1, 2, 3, 1);
        front.new_cell2d(1, 3, 2, 1);
        front.resolve_nabors2();
        front.node_resize();
        front.cell_resize();
        for (int f = 1; f <= 2; ++f) front.face_data(f);
        front.build_tacos();
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(front.tacoangle(1, k), 0) << k;
    }
    // The tetrahedron's angles at the limits, and its kept-apart pair.
    struct Case {
        const char* what;
        bool at_max, at_min;
        int keep1, keep2;
    };
    const Case cases[] = {{"at max_taco_angle", true, false, 0, 0},
                          {"at min_taco_angle", false, true, 0, 0},
                          {"tips kept apart", false, false, 4, 1}};
    for (const Case& c : cases) {
        FrontMesh front(nullptr, false, false, 3, 0.1);
        CompMesh target(nullptr, false, false);
        front_test::fill_front(front, target, front_test::tetrahedron());
        front.build_tacos();
        // Face 1 is (1, 2, 3) turned to face node 4; its edge 2-3 has tips 1 and 4.
        const int k = front.node_slot(1, 1);
        const double angle = front.tacoangle(1, k);
        if (c.at_max) front.max_taco_angle = angle;
        if (c.at_min) front.min_taco_angle = angle;
        front.keep_apart1 = c.keep1;
        front.keep_apart2 = c.keep2;
        front.build_tacos();
        EXPECT_FALSE(front.tacoflag(1, k)) << c.what;
        const int g = front.nabor(1, k);
        EXPECT_FALSE(front.tacoflag(g, front.nabor_slot(g, 1))) << c.what;
        if (c.keep1) {
            // Other edges are still candidates.
            EXPECT_TRUE(front.tacoflag(1, k % 3 + 1)) << c.what;
        }
    }
}

// Of equal smallest angles the lower face, then the lower edge, is picked; with no live
// face nothing is.
TEST_F(FrontTacos, PickOrderOfEqualAngles) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::octahedron());
    front.build_tacos();
    for (int f = 1; f <= front.ncells; ++f)
        for (int k = 1; k <= 3; ++k) front.tacoangle(f, k) = 1.0, front.tacoflag(f, k) = 1;
    front.tacoangle(5, 3) = front.tacoangle(3, 2) = front.tacoangle(3, 3) = 0.5;
    Taco taco;
    ASSERT_TRUE(front.pick_taco(taco));
    EXPECT_EQ(taco.cell1, 3);
    EXPECT_EQ(taco.side1, 2);
    EXPECT_EQ(taco.tip_a, front.nodix(3, 2));
    EXPECT_EQ(taco.cell2, front.nabor(3, 2));
    EXPECT_EQ(front.nodix(taco.cell2, taco.side2), taco.tip_d);
    for (int f = 1; f <= front.ncells; ++f) front.cellflags[f] &= static_cast<uint16_t>(~CellFlag::LIVE);
    EXPECT_FALSE(front.pick_taco(taco));
    EXPECT_EQ(taco.cell1, 0);
    EXPECT_EQ(front.do_tacos(FrontSpacing{}, false), 0);
}

// do_tacos takes its candidates from a heap: it closes the same tacos in the same order
// as the loop over pick_taco's scan of every face.
TEST_F(FrontTacos, TheHeapClosesAsTheScan) {
    auto cells_of = [](const CompMesh& target) {
        std::vector<std::array<int, 4>> cells;
        for (int c = 1; c <= target.ncells; ++c)
            cells.push_back({target.nodix(c, 1), target.nodix(c, 2), target.nodix(c, 3), target.nodix(c, 4)});
        return cells;
    };
    const Shell shell = front_test::sphere(8, 12);
    FrontMesh heap(nullptr, false, false, 3.1, 0.1);
    CompMesh by_heap(nullptr, false, false);
    front_test::fill_front(heap, by_heap, shell);
    const int made = heap.do_tacos(FrontSpacing{}, false);
    EXPECT_GT(made, 100);

    FrontMesh scan(nullptr, false, false, 3.1, 0.1);
    CompMesh by_scan(nullptr, false, false);
    front_test::fill_front(scan, by_scan, shell);
    scan.build_tacos();
    Taco taco;
    while (scan.pick_taco(taco))
        if (scan.link_taco(taco, FrontSpacing{}, false) != 1) scan.tacoflag(taco.cell1, taco.side1) = 0;
    EXPECT_EQ(cells_of(by_heap), cells_of(by_scan));
}

// The leg a-d of the taco passes through the clearance body of the rule: an edge of
// the front, neither end standing for a taco node, whose closest point to the leg
// lies within the ellipsoid about the leg.
bool leg_blocked(const FrontMesh& front, const Taco& taco) {
    const DPoint3 A = front.pos[taco.tip_a], D = front.pos[taco.tip_d];
    const double L = point_math::distance(A, D);
    const double ha = front.facedata[taco.cell2].Plane::distance(A);
    const double hd = front.facedata[taco.cell1].Plane::distance(D);
    const double o = 0.5 * front.near_factor * std::min(L, std::min(ha, hd)) / L;
    const double q = std::sqrt(0.25001 - o * o);
    const DPoint3 F1 = point_math::add_scaled(A, 0.5 - q, point_math::sub(D, A));
    const DPoint3 F2 = point_math::add_scaled(A, 0.5 + q, point_math::sub(D, A));
    const std::set<int> four{front.parent[taco.tip_a], front.parent[taco.edge_b], front.parent[taco.edge_c],
                             front.parent[taco.tip_d]};
    for (int m = 1; m <= front.nnodes; ++m) {
        if (!(front.nodeflags[m] & NodeFlag::LIVE) || four.count(front.parent[m])) continue;
        for (int k : front.nearset[m]) {
            if (k <= m || four.count(front.parent[k])) continue;
            DPoint3 on_leg, X;
            const double gap = segment_segment_closest(on_leg, A, D, X, front.pos[m], front.pos[k]);
            if (gap < L && point_math::distance(X, F1) + point_math::distance(X, F2) < 0.999 * L) return true;
        }
    }
    return false;
}

// Along a fill of a dented sphere, each candidate taco is admissible exactly when no
// front edge pierces either new face and none blocks the leg: with every node's edges
// examined, with the nodes whose ring edges cannot reach the taco passed over (as
// do_tacos passes over them), and with do_tacos' walk of the live nodes of one node box
// about the whole shell, which drops the nodes that die and takes in the new ones.
TEST_F(FrontTacos, AdmissibleTacosAreUnpiercedAndClear) {
    Shell shell = front_test::sphere(10, 14);
    // Push one band in, so that legs across the shell pass close to the front.
    for (DPoint3& p : shell.nodes)
        if (std::abs(p.z) < 0.4 && p.x > 0) p = point_math::scaled(p, 0.55);
    struct Case {
        const char* what;
        bool reach_kept, boxed;
    };
    const Case cases[] = {{"every node examined", false, false},
                          {"nodes out of reach passed over", true, false},
                          {"live nodes of the boxes", true, true}};
    for (const Case& c : cases) {
        FrontMesh front(nullptr, false, false, 3.1, 0.1);
        CompMesh target(nullptr, false, false);
        front_test::fill_front(front, target, shell);
        front.build_tacos();
        front.ring_reach_kept = c.reach_kept;
        if (c.boxed) {
            front.build_boxes(DRect3{-1, -1, -1, 1, 1, 1}, 1, 2.5);
            ASSERT_EQ(front.nodeboxes.slot_count(), 1);
            front.live_boxes.build(front.nodeboxes, front, front.ring_reach);
        }
        int admitted = 0, pierced = 0, blocked = 0;
        Taco taco;
        while (front.pick_taco(taco)) {
            const bool cut = front.cut_cell(taco.tip_a, taco.edge_c, taco.tip_d) ||
                             front.cut_cell(taco.tip_a, taco.tip_d, taco.edge_b);
            const bool in_the_way = !cut && leg_blocked(front, taco);
            ASSERT_EQ(front.valid_taco(taco), !cut && !in_the_way)
                << c.what << ", taco at face " << taco.cell1 << " edge " << int(taco.side1);
            admitted += !cut && !in_the_way;
            pierced += cut;
            blocked += in_the_way;
            if (front.link_taco(taco, FrontSpacing{}, false) != 1) front.tacoflag(taco.cell1, taco.side1) = 0;
        }
        EXPECT_GT(admitted, 100) << c.what;
        EXPECT_GT(pierced, 0) << c.what;
        EXPECT_GT(blocked, 0) << c.what;
    }
}

// A tetrahedron with two small tents on two of its faces: the taco on edge 2-3 has tips
// 1 and 4, which the tents already join by a front edge, and neither face (1, 3, 4) nor
// (1, 4, 2) exists, so the pinch-out closes it with copies of 1 and 4.
Shell tented_tetrahedron() {
    const double t = 0.25;
    return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-t, 0.3, 0.3}, {0.3, -t, 0.3}},
            {{1, 2, 3}, {2, 3, 4}, {1, 3, 5}, {3, 4, 5}, {4, 1, 5}, {1, 4, 6}, {4, 2, 6}, {2, 1, 6}}};
}

TEST_F(FrontTacos, PinchOutMakesCopiesOfTheTips) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, tented_tetrahedron());
    front.build_tacos();
    ASSERT_GT(front.nearset[1].find(4), 0);
    const int nodes = front.nnodes;
    EXPECT_EQ(front.simple_taco(1, 2, 3, 4), 1);
    EXPECT_EQ(target.ncells, 1);
    ASSERT_EQ(front.nnodes, nodes + 2);
    // The copies, of 4 then of 1, stand for the same target nodes at the same places.
    EXPECT_EQ(front.parent[nodes + 1], front.parent[4]);
    EXPECT_EQ(front.parent[nodes + 2], front.parent[1]);
    EXPECT_EQ(front.pos[nodes + 1].z, 1);
    for (int n : {nodes + 1, nodes + 2}) EXPECT_GT(front.nodecells[n].length(), 0) << n;
    // Every live face still has three live neighbours that link back.
    for (int f = 1; f <= front.ncells; ++f) {
        if (!(front.cellflags[f] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 3; ++k) {
            const int g = front.nabor(f, k);
            ASSERT_GT(g, 0) << f;
            EXPECT_TRUE(front.cellflags[g] & CellFlag::LIVE) << f << " " << g;
            EXPECT_GT(front.nabor_slot(g, f), 0) << f << " " << g;
        }
    }
}

// When neither face on the tips' edge runs from tip a to tip d the pinch-out refuses
// with its message and makes nothing: no tetrahedron, no node copies.
TEST_F(FrontTacos, APinchOutThatCannotMatchMakesNothing) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, tented_tetrahedron());
    front.build_tacos();
    // Turn the face of the edge 4-1 that runs 1 -> 4 the other way round.
    LVector on_edge;
    front.edge_cells(on_edge, 4, 1);
    ASSERT_EQ(on_edge.length(), 2);
    for (int f : on_edge)
        if (front.local_side2(f, 1, 4)) {
            const int q = front.nodix(f, 2);
            front.nodix(f, 2) = front.nodix(f, 3);
            front.nodix(f, 3) = q;
        }
    const int nodes = front.nnodes;
    Taco taco;
    front.create_taco(taco, 1, 2, 3, 4);
    // The batch program's message box: to the job log and the console, answered at once.
    test_support::LogCapture log;
    const bool silent = global_data().silent;
    global_data().silent = true;
    EXPECT_FALSE(front.pinchout(taco));
    global_data().silent = silent;
    EXPECT_EQ(target.ncells, 0);
    EXPECT_EQ(front.nnodes, nodes);
}

}  // namespace
