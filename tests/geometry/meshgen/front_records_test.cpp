// The triangle front's searches and records: one-sided ray hits of a face, the crossing
// tests with and without node boxes, compression, the connected pieces, the repair of
// the node boxes and the removal of coincident faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "geometry/mesh/element.h"
#include "geometry/meshgen/front_crossing.h"
#include "geometry/meshgen/front_shell_fixtures.h"
#include "support/capture.h"

namespace {

struct FrontRecords : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// Face 1 of the tetrahedral shell is (0,0,0), (1,0,0), (0,1,0) facing +z.
TEST_F(FrontRecords, OneSidedHitsOfAFace) {
    struct Case {
        const char* what;
        DPoint3 origin, dir;
        double reach, hit;
    };
    const Case cases[] = {
        {"from the side it faces", {0.2, 0.2, 1}, {0, 0, -1}, 3, 1},
        {"from behind", {0.2, 0.2, -1}, {0, 0, 1}, 3, 3},
        {"at the origin's own plane", {0.2, 0.2, 1e-7}, {0, 0, -1}, 1, 1},
        {"0.4 barycentric units outside", {1.2, 0.2, 1}, {0, 0, -1}, 3, 1},
        {"0.6 barycentric units outside", {1.4, 0.2, 1}, {0, 0, -1}, 3, 3},
    };
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::tetrahedron());
    ASSERT_EQ(front.facedata[1].N.z, 1);
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(front.hit_cell(1, c.origin, c.dir, c.reach, 0.5), c.hit) << c.what;
}

// The triangle of front nodes 1, 2, 3 at (0,0,0), (1,0,0), (0,1,0) and one front edge
// from node 4 to node 5; the crossing tests with the node boxes and without them.
TEST_F(FrontRecords, CrossingTests) {
    struct Case {
        const char* what;
        DPoint3 m, k;
        int parent_m;
        bool cut, cutp;
    };
    const Case cases[] = {
        {"an edge through the triangle", {0.25, 0.25, 0.5}, {0.25, 0.25, -0.5}, 4, true, true},
        {"an edge ending just short of it", {0.25, 0.25, 0.5}, {0.25, 0.25, 0.03}, 4, true, false},
        {"an edge in its plane", {0.2, 0.2, 0}, {0.4, 0.3, 0}, 4, true, false},
        {"a copy of a corner", {0.25, 0.25, 0.5}, {0.25, 0.25, -0.5}, 1, false, false},
        {"an edge beside it", {1.5, 1.5, 0.5}, {1.5, 1.5, -0.5}, 4, false, false},
    };
    for (bool boxes : {false, true})
        for (const Case& c : cases) {
            FrontMesh front(nullptr, false, false, 3, 0.1);
            front.select_basis(2, 1, 0);
            for (const DPoint3& p : {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}, c.m, c.k}) {
                const int n = front.new_node(p, 0);
                front.parent[n] = n;
            }
            front.parent[4] = c.parent_m;
            front.node_resize();
            front.nearset[4].push(5);
            front.nearset[5].push(4);
            if (boxes) {
                front.build_boxes(DRect3{-1, -1, -1, 2, 2, 2}, 1, 0.5);
                front.nodeboxes.gather(DPoint3{0.3, 0.3, 0}, true);
            }
            const std::string what = std::string(c.what) + (boxes ? ", boxes" : ", no boxes");
            EXPECT_EQ(front.cut_cell(1, 2, 3), c.cut) << what;
            EXPECT_EQ(front.cut_cellp(1, 2, front.pos[3]), c.cutp) << what;
        }
}

// An edge the clearance slabs pass over never comes inside the leg's clearance body
// (its closest point to the leg is outside the ellipsoid), and the slabs pass over most
// edges away from the leg: random legs, bodies of every width and edges about them.
TEST_F(FrontRecords, ClearanceSlabsPassOnlyEdgesClearOfTheBody) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    auto point = [&](double r) { return DPoint3{r * unit(random), r * unit(random), r * unit(random)}; };
    int culled = 0, inside = 0, beyond = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        const DPoint3 A = point(1), D = point(1);
        const double L = point_math::distance(A, D);
        const double o = 0.25 * std::abs(unit(random));
        const double q = std::sqrt(0.25001 - o * o);
        const DPoint3 F1 = point_math::add_scaled(A, 0.5 - q, point_math::sub(D, A));
        const DPoint3 F2 = point_math::add_scaled(A, 0.5 + q, point_math::sub(D, A));
        const ClearanceSlabs slabs(A, D, q);
        const DPoint3 middle = point_math::scaled(point_math::add(A, D), 0.5);
        const DPoint3 P = point_math::add(middle, point(0.6 * L)), K = point_math::add(middle, point(0.6 * L));
        DPoint3 on_leg, X;
        segment_segment_closest(on_leg, A, D, X, P, K);
        const bool in_body = point_math::distance(X, F1) + point_math::distance(X, F2) < 0.999 * L;
        inside += in_body;
        const bool apart = ClearanceSlabs::apart(slabs.place(P), slabs.place(K));
        ASSERT_EQ(slabs.apart_from(slabs.place(P), K), apart) << trial;
        // A node beyond a slab by more than the edge's length: no edge from it reaches.
        const double r = point_math::distance(P, K) * (1 + 0.5 * std::abs(unit(random)));
        if (slabs.beyond(P, r)) {
            ++beyond;
            ASSERT_FALSE(in_body) << trial;
        }
        if (!apart) continue;
        ++culled;
        ASSERT_FALSE(in_body) << trial;
    }
    EXPECT_GT(inside, 1000);
    EXPECT_GT(culled, 50000);
    EXPECT_GT(beyond, 5000);
}

// A ray that passes outside a triangle's ball never hits the triangle within the
// tolerance: random triangles, one-sided rays from about them and tolerances up to a
// half.
TEST_F(FrontRecords, RaysOutsideATrianglesBallMissIt) {
    std::mt19937 random(13);
    std::uniform_real_distribution<double> unit(-1, 1);
    auto point = [&](double r) { return DPoint3{r * unit(random), r * unit(random), r * unit(random)}; };
    int missed = 0, hit = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        TriPlane triangle;
        const DPoint3 a = point(1), b = point(1), c = point(1);
        if (!triangle.Plane_points(a, b, c)) continue;
        const double tolerance = 0.5 * std::abs(unit(random));
        const TriangleBall ball(a, b, c, tolerance);
        const DPoint3 from = point(3);
        DPoint3 dir = point_math::sub(point_math::add(a, point(1.5)), from);
        dir = point_math::scaled(dir, 1 / point_math::norm(dir));
        const bool hits = triangle.ray_hit(from, dir, true, 100, tolerance) < 100;
        hit += hits;
        if (!ball.missed_by(from, dir)) continue;
        ++missed;
        ASSERT_FALSE(hits) << trial;
    }
    EXPECT_GT(hit, 10000);
    EXPECT_GT(missed, 10000);
}

// An edge whose ends lie on one side of the plane, neither ten times as far as the
// other, meets the plane outside the edge lengthened by a tenth at each end.
TEST_F(FrontRecords, AnEdgeFarOnOneSideMeetsThePlaneOffTheLengthenedEdge) {
    std::mt19937 random(9);
    std::uniform_real_distribution<double> unit(-1, 1);
    int far = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        const double scale = std::pow(10.0, 3 * unit(random));
        const double sm = scale * unit(random), sk = scale * unit(random) * (trial % 2 ? 1 : 12);
        if (!EdgeCrossing::far_on_one_side(sm, sk)) continue;
        ++far;
        const double t = -sk / (sm - sk);
        ASSERT_FALSE(t > -0.1 && t < 1.1) << sm << " " << sk;
    }
    // The boundary cases: ten times as far is passed over, eleven times is not.
    EXPECT_TRUE(EdgeCrossing::far_on_one_side(1, 10));
    EXPECT_TRUE(EdgeCrossing::far_on_one_side(-10, -1));
    EXPECT_FALSE(EdgeCrossing::far_on_one_side(1, 11));
    EXPECT_FALSE(EdgeCrossing::far_on_one_side(1, -1));
    EXPECT_FALSE(EdgeCrossing::far_on_one_side(0, 1));
    EXPECT_GT(far, 50000);
}

// Relinking a node's faces links them as the pairwise search of naborize2 does, also
// where four faces meet on an edge (the last in the node's list wins), whatever the
// order of the node's list; the faces ordered around a node and its ring are those of
// the mesh's own walk.
TEST_F(FrontRecords, RelinkingLinksAsThePairwiseSearch) {
    // Two tetrahedral shells on the edge from (0,0,0) to (1,0,0), two of the four faces
    // there running it one way and two the other.
    const front_test::Shell bow_tie{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}},
                                    {{1, 2, 3}, {2, 1, 4}, {2, 4, 3}, {1, 3, 4}, {1, 2, 5}, {2, 1, 6}, {2, 6, 5}, {1, 5, 6}}};
    // A tetrahedral shell with two more faces on the nodes of one of its faces, one each
    // way: the sides away from a node are linked among the faces on the same three nodes.
    const front_test::Shell doubled{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                    {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}, {1, 2, 3}, {1, 3, 2}}};
    struct Case {
        const char* what;
        front_test::Shell shell;
        bool orient;
    };
    const Case cases[] = {{"tetrahedron", front_test::tetrahedron(), true},
                          {"sphere", front_test::sphere(5, 8), true},
                          {"two shells on one edge", bow_tie, false},
                          {"three faces on one triangle", doubled, false}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        FrontMesh by_pairs(nullptr, false, false, 3, 0.1), relinked(nullptr, false, false, 3, 0.1);
        CompMesh target1(nullptr, false, false), target2(nullptr, false, false);
        front_test::fill_front(by_pairs, target1, c.shell, c.orient);
        front_test::fill_front(relinked, target2, c.shell, c.orient);
        for (int trial = 0; trial < 4; ++trial) {
            for (int n = 1; n <= by_pairs.nnodes; ++n) {
                std::vector<int> order(by_pairs.nodecells[n].begin(), by_pairs.nodecells[n].end());
                std::shuffle(order.begin(), order.end(), random);
                for (size_t i = 0; i < order.size(); ++i)
                    by_pairs.nodecells[n][static_cast<int>(i) + 1] = relinked.nodecells[n][static_cast<int>(i) + 1] = order[i];
            }
            for (int f = 1; f <= by_pairs.ncells; ++f)
                for (int k = 1; k <= 3; ++k) by_pairs.nabor(f, k) = relinked.nabor(f, k) = 0;
            for (int n = 1; n <= by_pairs.nnodes; ++n) {
                by_pairs.naborize2(n);
                relinked.relink_faces(n);
            }
            int differing = 0;
            for (int f = 1; f <= by_pairs.ncells; ++f)
                for (int k = 1; k <= 3; ++k) differing += by_pairs.nabor(f, k) != relinked.nabor(f, k);
            EXPECT_EQ(differing, 0) << c.what << ", trial " << trial;
            // A node's faces in order around it and its ring, as the mesh's own walk
            // and ring give them.
            for (int n = 1; n <= by_pairs.nnodes; ++n) {
                int end_link = 0;
                by_pairs.order_node_cells(n, end_link);
                LVector ring;
                by_pairs.node_nabors(ring, n);
                relinked.rebuild_vertex(n);
                const std::vector<int> walked(by_pairs.nodecells[n].begin(), by_pairs.nodecells[n].end());
                EXPECT_EQ(std::vector<int>(relinked.nodecells[n].begin(), relinked.nodecells[n].end()), walked)
                    << c.what << ", node " << n;
                EXPECT_EQ(std::vector<int>(relinked.nearset[n].begin(), relinked.nearset[n].end()),
                          std::vector<int>(ring.begin(), ring.end()))
                    << c.what << ", node " << n;
            }
        }
    }
}

// The first face of a's list that b's and c's lists hold too, as the mesh's own search
// finds it, whatever the order of the lists: for the corners of every face, for the
// ends of every edge with a third node on it or off it, and with a node repeated.
TEST_F(FrontRecords, SharedFaceIsTheMeshSearchs) {
    const front_test::Shell doubled{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                    {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}, {1, 2, 3}, {1, 3, 2}}};
    struct Case {
        const char* what;
        front_test::Shell shell;
        bool orient;
    };
    const Case cases[] = {{"sphere", front_test::sphere(5, 8), true}, {"three faces on one triangle", doubled, false}};
    std::mt19937 random(11);
    for (const Case& c : cases) {
        FrontMesh front(nullptr, false, false, 3, 0.1);
        CompMesh target(nullptr, false, false);
        front_test::fill_front(front, target, c.shell, c.orient);
        for (int trial = 0; trial < 3; ++trial) {
            for (int n = 1; n <= front.nnodes; ++n) {
                std::vector<int> order(front.nodecells[n].begin(), front.nodecells[n].end());
                std::shuffle(order.begin(), order.end(), random);
                for (size_t i = 0; i < order.size(); ++i) front.nodecells[n][static_cast<int>(i) + 1] = order[i];
            }
            int found = 0, differing = 0;
            for (int a = 1; a <= front.nnodes; ++a)
                for (int b = 1; b <= front.nnodes; ++b)
                    for (int d = 1; d <= front.nnodes; ++d) {
                        const int expected = front.common_cell3(a, b, d);
                        found += expected > 0;
                        differing += front.first_shared_face(a, b, d) != expected;
                    }
            EXPECT_EQ(differing, 0) << c.what << ", trial " << trial;
            EXPECT_GT(found, 0) << c.what;
        }
    }
}

// Compression keeps each surviving face's tag and record and each node's parent and box
// key with the renumbered entity.
TEST_F(FrontRecords, CompressionKeepsTheRecords) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::two_tetrahedra(5), false);
    front.build_boxes(DRect3{0, 0, 0, 6, 1, 1}, 0, 0.5);
    for (int f = 1; f <= 4; ++f) front.cellflags[f] &= static_cast<uint16_t>(~CellFlag::LIVE);
    for (int n = 1; n <= 4; ++n) front.nodeflags[n] &= static_cast<uint8_t>(~NodeFlag::LIVE);
    front.front_compress3();
    ASSERT_EQ(front.nnodes, 4);
    ASSERT_EQ(front.ncells, 4);
    for (int f = 1; f <= 4; ++f) {
        EXPECT_EQ(front.facetag[f], f + 4) << f;
        EXPECT_EQ(front.facedata[f].p0.x, front.pos[front.nodix(f, 1)].x) << f;
        EXPECT_EQ(front.facedata[f].p2.z, front.pos[front.nodix(f, 3)].z) << f;
    }
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(front.parent[n], n + 4) << n;
        EXPECT_EQ(front.node_key(n), front.nodeboxes.box_key(front.pos[n])) << n;
        EXPECT_EQ(front.nearset[n].length(), 3) << n;
    }
    // The boxes list the new numbers only.
    int listed = 0;
    for (int x = 1; x <= front.nodeboxes.nx; ++x)
        for (int y = 1; y <= front.nodeboxes.ny; ++y)
            for (int z = 1; z <= front.nodeboxes.nz; ++z)
                for (int n : front.nodeboxes.box(x, y, z)) {
                    EXPECT_TRUE(n >= 1 && n <= 4) << n;
                    ++listed;
                }
    EXPECT_EQ(listed, 4);
}

TEST_F(FrontRecords, TwoShellsAreTwoChains) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::two_tetrahedra(5), false);
    LVector2 nodechain, cellchain;
    EXPECT_EQ(front.build_chains(nodechain, cellchain), 8);
    ASSERT_EQ(nodechain.length(), 2);
    ASSERT_EQ(cellchain.length(), 2);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(nodechain[k].length(), 4);
        EXPECT_EQ(cellchain[k].length(), 4);
        for (int n : nodechain[k]) EXPECT_EQ((n - 1) / 4 + 1, k);
        for (int c : cellchain[k]) EXPECT_EQ((c - 1) / 4 + 1, k);
    }
    // A front without live nodes has no chain.
    for (int n = 1; n <= front.nnodes; ++n) front.nodeflags[n] &= static_cast<uint8_t>(~NodeFlag::LIVE);
    EXPECT_EQ(front.build_chains(nodechain, cellchain), 0);
    EXPECT_EQ(nodechain.length(), 0);
    EXPECT_EQ(cellchain.length(), 0);
}

// Nodes 1 and 2 listed one after the other in a far box go back to their own box; a
// node moved without its key gets its key corrected.
TEST_F(FrontRecords, NodeBoxesAreRepaired) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::two_tetrahedra(5), false);
    front.build_boxes(DRect3{0, 0, 0, 6, 1, 1}, 0, 0.5);
    const int home = front.node_key(1);
    ASSERT_EQ(front.node_key(2), front.nodeboxes.box_key(front.pos[2]));
    auto box_of = [&](int key) -> LVector& { return front.nodeboxes.box_list(key & 0xFF, key >> 8 & 0xFF, key >> 16 & 0xFF); };
    LVector& far = box_of(front.node_key(6));
    for (int n : {1, 2}) {
        box_of(front.node_key(n)).remove_value(n);
        far.push(n);
    }
    front.pos[3] = front.pos[7];   // the key of node 3 now names the wrong box
    test_support::ErrorFileCapture log;
    front.check_node_boxes();
    const std::string text = log.text();
    EXPECT_NE(text.find("NODE 1 IS IN WRONG BOX! ("), std::string::npos) << text;
    EXPECT_NE(text.find("NODE 2 IS IN WRONG BOX! ("), std::string::npos) << text;
    EXPECT_NE(text.find("NODE 3 BOXID MISMATCH\n"), std::string::npos) << text;
    EXPECT_NE(text.find("nodeboxloc"), std::string::npos) << text;
    EXPECT_EQ(far.find(1), 0);
    EXPECT_EQ(far.find(2), 0);
    EXPECT_GT(box_of(home).find(1), 0);
    EXPECT_GT(box_of(front.node_key(2)).find(2), 0);
    EXPECT_EQ(front.node_key(3), front.nodeboxes.box_key(front.pos[7]));
}

// Two faces on the same three nodes the other way round go together with the nodes
// they leave bare; their tag pair is recorded once, however often it is removed.
TEST_F(FrontRecords, CoincidentFacesAreRemoved) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    front.select_basis(2, 1, 0);
    for (const DPoint3& p : {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}}) front.new_node(p, 0);
    for (int round = 1; round <= 2; ++round) {
        const int f = front.new_cell2d(1, 2, 3, 1);
        const int g = front.new_cell2d(1, 3, 2, 1);
        for (int n = 1; n <= 3; ++n) front.nodeflags[n] |= NodeFlag::LIVE;
        front.cell_resize();
        front.facetag[f] = 7;
        front.facetag[g] = 9;
        EXPECT_TRUE(front.check_facing_cells(1, front.facetag)) << round;
        EXPECT_FALSE(front.cellflags[f] & CellFlag::LIVE);
        EXPECT_FALSE(front.cellflags[g] & CellFlag::LIVE);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_FALSE(front.nodeflags[n] & NodeFlag::LIVE) << n;
            EXPECT_EQ(front.nodecells[n].length(), 0) << n;
        }
        ASSERT_EQ(front.facing_pairs.count(), 1) << round;
        EXPECT_EQ(front.facing_pairs.first(1), 7);
        EXPECT_EQ(front.facing_pairs.second(1), 9);
    }
    EXPECT_FALSE(front.check_facing_cells(1, front.facetag));
}

// Of several coincident pairs on a node, the first face of the node's list that has a
// partner goes first, with its first partner in the list, whatever the list's order;
// the tag pairs are recorded in that order.
TEST_F(FrontRecords, CoincidentPairsGoInListOrder) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 20; ++trial) {
        FrontMesh front(nullptr, false, false, 3, 0.1);
        front.select_basis(2, 1, 0);
        for (int k = 0; k < 6; ++k) front.new_node(DPoint3{std::cos(k * 1.0), std::sin(k * 1.0), 0.1 * k}, 0);
        // Around node 1: (1,2,3) twice against (1,3,2) and (3,2,1), (1,4,5) against
        // (5,4,1), and (1,5,6) alone.
        for (auto [p, q, r] : {std::array<int, 3>{1, 2, 3}, {1, 3, 2}, {1, 2, 3}, {3, 2, 1}, {1, 4, 5}, {5, 4, 1}, {1, 5, 6}})
            front.new_cell2d(p, q, r, 1);
        front.cell_resize();
        for (int f = 1; f <= front.ncells; ++f) front.facetag[f] = 10 * f;
        LVector& list = front.nodecells[1];
        std::vector<int> order(list.begin(), list.end());
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i = 0; i < order.size(); ++i) list[static_cast<int>(i) + 1] = order[i];
        int f = 0, g = 0, f2 = 0, g2 = 0;
        ASSERT_TRUE(front.first_facing_pair(1, f, g)) << trial;
        ASSERT_TRUE(front.first_facing_pair_by_search(1, f2, g2)) << trial;
        EXPECT_EQ(f, f2) << trial;
        EXPECT_EQ(g, g2) << trial;
        EXPECT_TRUE(front.check_facing_cells(1, front.facetag)) << trial;
        // Three pairs go; (1,5,6) stays.
        EXPECT_EQ(front.facing_pairs.count(), 3) << trial;
        EXPECT_EQ(front.nodecells[1].length(), 1) << trial;
        EXPECT_EQ(front.facing_pairs.first(1), 10 * f) << trial;
        EXPECT_EQ(front.facing_pairs.second(1), 10 * g) << trial;
    }
}

}  // namespace
