#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/meshgen/ring_triangulation.h"

namespace {

struct RingTriangulation : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// The nodes of a plane mesh at the points, in order: the ring 1..n.
LVector ring_of(CompMesh& mesh, const std::vector<DPoint3>& points) {
    mesh.select_basis(2, 1, 0);
    LVector ring;
    for (const DPoint3& p : points) ring.push(mesh.new_node(p, 0));
    return ring;
}

std::vector<DPoint3> regular_ring(int n) {
    std::vector<DPoint3> points;
    for (int i = 0; i < n; ++i) points.push_back({std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n), 0});
    return points;
}

double area_of(const CompMesh& mesh, int a, int b, int c) {
    const DPoint3 &p = mesh.pos[a], &q = mesh.pos[b], &r = mesh.pos[c];
    return 0.5 * ((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
}

double polygon_area(const std::vector<DPoint3>& points) {
    double twice = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const DPoint3 &p = points[i], &q = points[(i + 1) % points.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return twice / 2;
}

// Whether some chosen triangle has both nodes, i.e. uses the edge between them.
bool uses_edge(const PurgeWork& work, int a, int b) {
    for (int t = 1; t <= work.triangles; ++t) {
        int found = 0;
        for (int k = 1; k <= 3; ++k) found += work.cutnodes(t, k) == a || work.cutnodes(t, k) == b;
        if (found == 2) return true;
    }
    return false;
}

// Regular rings on the unit circle: n - 2 counter-clockwise triangles that tile the
// ring, with the shortest diagonals d(j) = 2 sin(j pi / n) that keep the triangles
// from being thin: for the hexagon the inner triangle of short diagonals (the fan has
// two short and one long), from the heptagon on short ones with the fewest long ones.
TEST_F(RingTriangulation, RegularRingsGetTheShortestDiagonals) {
    auto d = [](int j, int n) { return 2 * std::sin(j * M_PI / n); };
    auto rms = [](std::vector<double> lengths) {
        double sum = 0;
        for (double l : lengths) sum += l * l;
        return std::sqrt(sum / lengths.size());
    };
    struct Case {
        int n;
        double cut;
    };
    const Case cases[] = {
        {3, 0},
        {4, d(2, 4)},
        {5, d(2, 5)},
        {6, d(2, 6)},
        {7, rms({d(2, 7), d(2, 7), d(2, 7), d(3, 7)})},
        {8, rms({d(2, 8), d(2, 8), d(2, 8), d(2, 8), d(4, 8)})},
        {9, rms({d(2, 9), d(2, 9), d(2, 9), d(2, 9), d(3, 9), d(4, 9)})},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        std::vector<DPoint3> points = regular_ring(c.n);
        LVector ring = ring_of(mesh, points);
        PurgeWork work;
        ASSERT_EQ(mesh.cut_ring(work, 0, ring, 2, nullptr, false), c.n - 2) << c.n;
        EXPECT_EQ(work.triangles, c.n - 2);
        EXPECT_NEAR(work.cut_length, c.cut, 1e-12) << c.n;
        double total = 0, longest = 0;
        for (int t = 1; t <= work.triangles; ++t) {
            double a = area_of(mesh, work.cutnodes(t, 1), work.cutnodes(t, 2), work.cutnodes(t, 3));
            EXPECT_GT(a, 0) << c.n << " triangle " << t;
            total += a;
            longest = std::max(longest, work.cutdist[t]);
        }
        EXPECT_NEAR(total, polygon_area(points), 1e-12) << c.n << ": the triangles tile the ring";
        EXPECT_EQ(work.longest_cut, longest);
    }
}

// Mode 0 takes the mesh's dimension. More than nine nodes is no triangulation.
TEST_F(RingTriangulation, ModesAndRingSizes) {
    CompMesh plane(nullptr, false, false);
    LVector hexagon = ring_of(plane, regular_ring(6));
    PurgeWork work;
    EXPECT_EQ(plane.cut_ring(work, 0, hexagon, 0, nullptr, false), 4);

    CompMesh big(nullptr, false, false);
    LVector ten = ring_of(big, regular_ring(10));
    EXPECT_EQ(big.cut_ring(work, 0, ten, 2, nullptr, false), 0);
    EXPECT_EQ(work.triangles, 0);
    EXPECT_EQ(work.cut_length, 1e300);

    // In space the triangles are measured over the apex: seen from an apex above the
    // counter-clockwise ring, every triangle is turned over.
    for (int mode : {3, 0}) {
        CompMesh solid(nullptr, false, false);
        LVector ring = ring_of(solid, regular_ring(6));
        solid.select_basis(3, 1, 0);
        const int below = solid.new_node({0, 0, -1}, 0), above = solid.new_node({0, 0, 1}, 0);
        EXPECT_EQ(solid.cut_ring(work, below, ring, mode, nullptr, false), 4) << "mode " << mode;
        EXPECT_EQ(solid.cut_ring(work, above, ring, mode, nullptr, false), 0) << "mode " << mode;
    }
}

// Rings that are not regular. The measure is the signed area in ring order, so a
// triangulation that turns a triangle over is never taken unless forced, and one whose
// smallest triangle is within a tenth of its largest is too thin.
TEST_F(RingTriangulation, OnlyValidTriangulationsQualify) {
    struct Case {
        const char* what;
        std::vector<DPoint3> points;
        std::vector<int> excluded;   // 256 i + k
        bool force;
        int triangles;
        double cut;
    };
    const Case cases[] = {
        // A dart, reflex at its third node: the short diagonal (2, 4) lies outside it.
        {"reflex ring", {{0, 0, 0}, {10, -1, 0}, {9, 0, 0}, {10, 1, 0}}, {}, false, 2, 9},
        // The short diagonal (2, 4) would leave a triangle of 0.5 beside one of 9.
        {"thin triangle", {{0, 0, 0}, {9, -1, 0}, {9.5, 0, 0}, {9, 1, 0}}, {}, false, 2, 9.5},
        {"excluded diagonal", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {256 * 1 + 3}, false, 2, std::sqrt(2)},
        {"excluded the other way round", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {256 * 3 + 1}, false, 2,
         std::sqrt(2)},
        {"both diagonals excluded", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {256 * 1 + 3, 256 * 2 + 4}, false,
         0, 1e300},
        // Crossed: each triangulation has a triangle of either sign.
        {"bow tie", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, {}, false, 0, 1e300},
        {"bow tie forced", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, {}, true, 2, 2},
        {"clockwise ring", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {}, false, 0, 1e300},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        LVector ring = ring_of(mesh, c.points);
        LVector excluded;
        for (int code : c.excluded) excluded.push(code);
        PurgeWork work;
        EXPECT_EQ(mesh.cut_ring(work, 0, ring, 2, &excluded, c.force), c.triangles) << c.what;
        EXPECT_NEAR(work.cut_length, c.cut, 1e-12) << c.what;
        if (c.excluded.size() == 1) { EXPECT_FALSE(uses_edge(work, ring[1], ring[3])) << c.what; }
        bool negative = false;
        for (int t = 1; t <= work.triangles; ++t)
            negative |= area_of(mesh, work.cutnodes(t, 1), work.cutnodes(t, 2), work.cutnodes(t, 3)) < 0;
        EXPECT_EQ(negative, c.force) << c.what;
    }
}

// Cut lengths within 0.1 % of each other are a tie that the smaller spread of the
// triangle measures breaks, whichever comes first; beyond it the shorter cut wins. The
// rhombus (-1, 0), (0, -0.5), (1, 0), (0, b): the diagonal (1, 3) is 2 long with
// triangles 0.5 and b, the diagonal (2, 4) is 0.5 + b long with two equal triangles.
TEST_F(RingTriangulation, ANearTieGoesToTheSmallerSpread) {
    struct Case {
        double b;
        double cut;
    };
    const Case cases[] = {
        {1.501, 2.001},   // 0.05 % longer, no spread: taken
        {1.504, 2},       // 0.2 % longer: the shorter cut stays
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        LVector ring = ring_of(mesh, {{-1, 0, 0}, {0, -0.5, 0}, {1, 0, 0}, {0, c.b, 0}});
        PurgeWork work;
        ASSERT_EQ(mesh.cut_ring(work, 0, ring, 2, nullptr, false), 2) << c.b;
        EXPECT_NEAR(work.cut_length, c.cut, 1e-12) << c.b;
    }
}

// ---- rings around a leg ----

// The ring at the points on a 3D mesh with the apex below it at (0, 0, -1): the apex.
int ring_in_space(CompMesh& mesh, LVector& ring, const std::vector<DPoint3>& points) {
    ring = ring_of(mesh, points);
    mesh.select_basis(3, 1, 0);
    return mesh.new_node({0, 0, -1}, 0);
}

double volume_over(const CompMesh& mesh, int apex, int a, int b, int c) {
    return CoreMesh::tet_volume(mesh.pos[a], mesh.pos[c], mesh.pos[b], mesh.pos[apex]);
}

// Regular rings of 3 to 9 nodes around a leg: n - 2 triangles with the shortest
// diagonals, as in the plane, each making an upright cell with the apex; the cells
// fill the pyramid over the ring.
TEST_F(RingTriangulation, RegularRingsAroundALeg) {
    for (int n = 3; n <= 9; ++n) {
        CompMesh plane(nullptr, false, false);
        LVector flat = ring_of(plane, regular_ring(n));
        PurgeWork expected;
        ASSERT_EQ(plane.cut_ring(expected, 0, flat, 2, nullptr, false), n - 2);

        CompMesh mesh(nullptr, false, false);
        LVector ring;
        const int apex = ring_in_space(mesh, ring, regular_ring(n));
        PurgeWork work;
        ASSERT_EQ(mesh.cut_ring(work, apex, ring, 3, nullptr, false), n - 2) << n;
        EXPECT_NEAR(work.cut_length, expected.cut_length, 1e-12) << n;
        double total = 0;
        for (int t = 1; t <= work.triangles; ++t) {
            const double v = volume_over(mesh, apex, work.cutnodes(t, 1), work.cutnodes(t, 2), work.cutnodes(t, 3));
            EXPECT_GT(v, 0) << n << " triangle " << t;
            EXPECT_NEAR(work.cutvol[t], v, 1e-15) << n << " triangle " << t;
            total += v;
        }
        EXPECT_NEAR(total, polygon_area(regular_ring(n)) / 3, 1e-12) << n;
    }
}

// Within 0.1 % the smaller spread of the cell volumes wins, as of the areas in the
// plane (the rhombus of ANearTieGoesToTheSmallerSpread).
TEST_F(RingTriangulation, ANearTieAroundALegGoesToTheSmallerVolumeSpread) {
    struct Case {
        double b;
        double cut;
    };
    const Case cases[] = {{1.501, 2.001}, {1.504, 2}};
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        LVector ring;
        const int apex = ring_in_space(mesh, ring, {{-1, 0, 0}, {0, -0.5, 0}, {1, 0, 0}, {0, c.b, 0}});
        PurgeWork work;
        ASSERT_EQ(mesh.cut_ring(work, apex, ring, 3, nullptr, false), 2) << c.b;
        EXPECT_NEAR(work.cut_length, c.cut, 1e-12) << c.b;
    }
}

// A diagonal whose two nodes share a cell of the mesh already is kept by the
// triangulation, even where it is longer or excluded; across a reflex corner the
// shared cell lies outside the ring and binds nothing.
TEST_F(RingTriangulation, ALegBetweenRingNodesIsKept) {
    const std::vector<DPoint3> rhombus = {{-1, 0, 0}, {0, -0.8, 0}, {1, 0, 0}, {0, 0.8, 0}};
    const std::vector<DPoint3> dart = {{0, 0, 0}, {10, -1, 0}, {9, 0, 0}, {10, 1, 0}};
    struct Case {
        const char* what;
        std::vector<DPoint3> points;
        int joined;          // 256 i + k: a cell holds ring nodes i and k (0: none)
        int excluded;        // 256 i + k, or 0
        int triangles;
        double cut;
        std::vector<int> linked;
    };
    const Case cases[] = {
        {"no cell joins ring nodes", rhombus, 0, 0, 2, 1.6, {}},
        {"a cell joins nodes 1 and 3", rhombus, 256 * 1 + 3, 0, 2, 2, {256 * 1 + 3}},
        {"joined and excluded", rhombus, 256 * 1 + 3, 256 * 3 + 1, 2, 2, {256 * 1 + 3}},
        {"joined across the reflex corner 3", dart, 256 * 2 + 4, 0, 2, 9, {}},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        LVector ring;
        const int apex = ring_in_space(mesh, ring, c.points);
        if (c.joined) {
            const int far1 = mesh.new_node({20, 20, 20}, 0), far2 = mesh.new_node({21, 20, 20}, 0);
            mesh.new_cell3d(ring[c.joined / 256], ring[c.joined % 256], far1, far2, 1);
        }
        LVector excluded;
        if (c.excluded) excluded.push(c.excluded);
        PurgeWork work;
        EXPECT_EQ(mesh.cut_ring(work, apex, ring, 3, &excluded, false), c.triangles) << c.what;
        EXPECT_NEAR(work.cut_length, c.cut, 1e-12) << c.what;
        EXPECT_EQ(mesh_test::list_of(work.linked), c.linked) << c.what;
        EXPECT_EQ(excluded.length(), c.linked.empty() && c.excluded ? 1 : 0) << c.what;
        for (int i = 1; i <= work.linked.length(); ++i) {
            EXPECT_EQ(work.nlink1[i], ring[work.linked[i] / 256]) << c.what;
            EXPECT_EQ(work.nlink2[i], ring[work.linked[i] % 256]) << c.what;
        }
    }
}

}  // namespace
