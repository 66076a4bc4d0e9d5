#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"

namespace {

using mesh_test::list_of;
using mesh_test::TestMesh;
using Ints = std::vector<int>;

// Node 1 at the origin and nodes 2 to count + 1 around it, with the triangles given (in
// that order, so that node 1 lists them so), linked.
void fan_mesh(TestMesh& mesh, int count, const std::vector<Ints>& cells) {
    mesh.select_basis(2, 1, 0);
    mesh.new_node({0, 0, 0}, 0);
    for (int i = 0; i < count; ++i) mesh.new_node({std::cos(0.5 * i), std::sin(0.5 * i), 0}, 0);
    for (const Ints& c : cells) mesh.new_cell2d(c[0], c[1], c[2], 1);
    mesh.resolve_nabors2();
}

LVector values_of(const Ints& per_cell) {
    LVector values;
    values.resize(static_cast<int>(per_cell.size()) + 1);
    for (size_t c = 0; c < per_cell.size(); ++c) values[static_cast<int>(c) + 1] = per_cell[c];
    return values;
}

Ints values_around(const CoreMesh& mesh, int n, const LVector& values) {
    Ints around;
    for (int c : list_of(mesh.nodecells[n])) around.push_back(values[c]);
    return around;
}

// The walk around node 1 from each candidate in list order; a fan that closes early
// goes on with the first cell still missing, so a bow-tie keeps every cell once.
TEST(NodeRings, OrderingWalksTheNeighboursAroundTheNode) {
    struct Case {
        const char* what;
        int ring_nodes;
        std::vector<Ints> cells;
        int status;
        Ints ring;
        int end_link;
    };
    const Case cases[] = {
        {"interior, listed out of order", 4, {{1, 2, 3}, {1, 4, 5}, {1, 3, 4}, {1, 5, 2}}, 1, {1, 3, 2, 4}, 1},
        {"boundary, listed from the far end", 4, {{1, 4, 5}, {1, 3, 4}, {1, 2, 3}}, 1, {3, 2, 1}, 0},
        {"bow-tie of two closed fans",
         6,
         {{1, 2, 3}, {1, 5, 6}, {1, 3, 4}, {1, 4, 2}, {1, 6, 7}, {1, 7, 5}},
         1,
         {1, 3, 4, 2, 5, 6},
         2},
        {"bow-tie of two open fans", 6, {{1, 2, 3}, {1, 3, 4}, {1, 5, 6}, {1, 6, 7}}, -1, {1, 2, 3, 4}, 0},
        {"one cell", 2, {{1, 2, 3}}, 1, {1}, 0},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        fan_mesh(mesh, c.ring_nodes, c.cells);
        int end_link = 99;
        EXPECT_EQ(mesh.order_node_cells(1, end_link), c.status) << c.what;
        EXPECT_EQ(list_of(mesh.nodecells[1]), c.ring) << c.what;
        EXPECT_EQ(end_link, c.end_link) << c.what;
    }
    TestMesh lone;
    fan_mesh(lone, 2, {});
    int end_link = 99;
    EXPECT_EQ(lone.order_node_cells(1, end_link), 0);
    EXPECT_EQ(end_link, 0);
}

// The ring of five cells around node 1 rotates to start where the value changes.
TEST(NodeRings, CheckRotatesTheRingToAChangeOfValue) {
    struct Case {
        Ints values, rotated;
    };
    const Case cases[] = {
        {{1, 1, 2, 2, 1}, {2, 2, 1, 1, 1}},
        {{3, 3, 3, 3, 3}, {3, 3, 3, 3, 3}},
        {{1, 2, 2, 1, 1}, {2, 2, 1, 1, 1}},
        {{1, 2, 3, 4, 2}, {1, 2, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        fan_mesh(mesh, 5, {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 2}});
        LVector values = values_of(c.values);
        mesh.check_node_ring(1, values);
        EXPECT_EQ(values_around(mesh, 1, values), c.rotated) << testing::PrintToString(c.values);
    }
}

TEST(NodeRings, NodeRingAsksForOneRunOfEachValue) {
    struct Case {
        const char* what;
        int ring_nodes;
        std::vector<Ints> cells;
        Ints values;
        int broken;
    };
    const std::vector<Ints> square = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2}};
    const Case cases[] = {
        {"alternating", 4, square, {1, 2, 1, 2}, 1},
        {"two runs", 4, square, {1, 1, 2, 2}, 0},
        {"a run across the start", 4, square, {1, 2, 2, 1}, 0},
        {"one value", 4, square, {5, 5, 5, 5}, 0},
        {"cannot be ordered", 6, {{1, 2, 3}, {1, 3, 4}, {1, 5, 6}, {1, 6, 7}}, {1, 1, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        fan_mesh(mesh, c.ring_nodes, c.cells);
        EXPECT_EQ(mesh.node_ring(1, values_of(c.values)), c.broken) << c.what;
    }
}

// A node beside a jump boundary: its fan ends at the link to the cell across, here
// cell 1. The ring is ordered all the same, and its values form runs.
TEST(NodeRings, RingEndingAtAJumpLinkIsOrdered) {
    TestMesh mesh;
    fan_mesh(mesh, 6, {{5, 6, 7}, {1, 2, 3}, {1, 3, 4}});
    mesh.nabor(3, 2) = -1;   // cell 3 across its side (4, 1)
    mesh.nabor(1, 1) = -3;
    int end_link = 0;
    EXPECT_EQ(mesh.order_node_cells(1, end_link), 1);
    EXPECT_EQ(end_link, -1);
    EXPECT_EQ(list_of(mesh.nodecells[1]), (Ints{2, 3}));
    EXPECT_EQ(mesh.node_ring(1, values_of({7, 1, 2})), 0);
}

// The inside measures of the point searches: the coordinates of a point in a segment
// or a triangle, the first belonging to vertex 1, and the smallest of them.
TEST(CellCoordinates, LineAndTriangleCoordinates) {
    TestMesh line;
    line.select_basis(1, 1, 0);
    mesh_test::add_nodes(line, {{0, 0, 0}, {2, 0, 0}});
    line.new_cell1d(1, 2, 1);
    struct LineCase {
        DPoint3 point;
        double first, second, smallest;
    };
    const LineCase on_line[] = {
        {{0.5, 0, 0}, 0.75, 0.25, 0.25},
        {{0, 0, 0}, 1, 0, 0},
        {{3, 0, 0}, -0.5, 1.5, -0.5},
        {{1, 7, 0}, 0.5, 0.5, 0.5},
    };
    for (const LineCase& c : on_line) {
        double out[2];
        EXPECT_DOUBLE_EQ(line.in_line2(1, c.point, out), c.smallest) << c.point.x;
        EXPECT_DOUBLE_EQ(out[0], c.first) << c.point.x;
        EXPECT_DOUBLE_EQ(out[1], c.second) << c.point.x;
    }
    TestMesh triangle;
    mesh_test::make_2d(triangle, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    struct TriangleCase {
        DPoint3 point;
        double coords[3];
        double smallest;
    };
    const TriangleCase in_triangle[] = {
        {{0.25, 0.25, 0}, {0.5, 0.25, 0.25}, 0.25},
        {{1, 0, 0}, {0, 1, 0}, 0},
        {{1, 1, 0}, {-1, 1, 1}, -1},
    };
    for (const TriangleCase& c : in_triangle) {
        double out[3];
        EXPECT_DOUBLE_EQ(triangle.cell_min_barycentric(1, c.point, out), c.smallest) << c.point.x << "," << c.point.y;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.coords[i], 1e-15) << i;
    }
}

}  // namespace
