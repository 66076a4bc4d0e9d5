// The advance of one node of a triangle front on the cube shell: the vertex data, the
// walk of one spacing, the free apex, the tests that refuse a step (each leaving the
// front and the target as they were) and the boundaries at which a step is taken.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "geometry/meshgen/cube_front_fixtures.h"

namespace {

using front_test::ShellFront;

// The unit cube of 8 x 8 squares a face with scale and spacing 0.125, prepared.
struct Cube {
    explicit Cube(int n = 8, double size = 1) : s(front_test::cube_shell(n, size, sides), size / n, size, sides) {
        s.mesh.default_spacing = size / n;
        s.prepare();
    }
    int node_at(const DPoint3& p) {
        FrontMesh& f = s.front();
        for (int k = 1; k <= f.nnodes; ++k)
            if (point_math::distance(f.pos[k], p) < 1e-12) return k;
        return 0;
    }
    // A front face off the shell, turned up (+z), its nodes on new target nodes.
    void floating_face(const DPoint3& a, const DPoint3& b, const DPoint3& c) {
        FrontMesh& f = s.front();
        int nodes[3];
        const DPoint3 at[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            nodes[i] = f.new_node(at[i], 0);
            f.node_resize();
            f.parent[nodes[i]] = s.mesh.new_node(at[i], 0);
            f.nodescale[nodes[i]] = 0.125;
            f.box_node(nodes[i]);
        }
        const int face = f.new_cell2d(nodes[0], nodes[1], nodes[2], 1);
        f.cell_resize();
        f.face_data(face);
        for (int n : nodes) f.rebuild_vertex(n);
    }
    std::vector<int> sides;
    ShellFront s;
};

TEST(FrontAdvance3, SolidAnglesOfTheCubeShell) {
    struct Case {
        const char* where;
        DPoint3 at;
        double solid_angle;
    };
    const Case cases[] = {
        {"inside a face", {0.5, 0.5, 0}, 0.5},
        {"on an edge", {0.5, 0, 0}, 0.25},
        {"at a corner", {0, 0, 0}, 0.125},
        {"at the opposite corner", {1, 1, 1}, 0.125},
    };
    Cube cube;
    for (const Case& c : cases) {
        const int n = cube.node_at(c.at);
        ASSERT_GT(n, 0) << c.where;
        EXPECT_NEAR(cube.s.front().solidang[n], c.solid_angle, 1e-3) << c.where;
    }
}

TEST(FrontAdvance3, TheWalkCoversOneConstantSpacing) {
    for (double h : {0.125, 1e-3, 1e3}) {
        Cube cube;
        cube.s.mesh.default_spacing = h;
        DPoint3 end;
        const double walked = cube.s.front().integrate_scale(end, {0.5, 0.5, 0}, {0, 0, 1}, h);
        EXPECT_NEAR(walked, h, 0.05 * h) << h;
        EXPECT_DOUBLE_EQ(end.z, walked) << h;
    }
}

TEST(FrontAdvance3, TheSolidAngleLimitOfAnAdvance) {
    struct Case {
        double solid_angle;
        int advanced;
    };
    for (const Case& c : {Case{0.667, 1}, Case{0.6671, 0}}) {
        Cube cube;
        const int n = cube.node_at({0.5, 0.5, 0});
        cube.s.front().solidang[n] = c.solid_angle;
        EXPECT_EQ(cube.s.front().advance3d(n, false), c.advanced) << c.solid_angle;
    }
}

// A free target node on the advance direction beyond the proposed point, the step 0.25:
// at z = 0.3 the way through it is 0.3 + 0.05, exactly 1.4 steps in double arithmetic.
TEST(FrontAdvance3, AFreeNodeIsTakenOnlyCloserThanOnePointFourSteps) {
    struct Case {
        double z;
        bool taken;
    };
    for (const Case& c : {Case{0.3, false}, Case{0.29, true}}) {
        Cube cube;
        FrontMesh& f = cube.s.front();
        const int n = cube.node_at({0.5, 0.5, 0});
        f.protoscale[n] = 0.25;
        f.protopos[n] = {0.5, 0.5, 0.25};
        const int free = cube.s.mesh.new_node({0.5, 0.5, c.z}, 0);
        LVector free_nodes;
        free_nodes.push(free);
        f.free_nodes = &free_nodes;
        const int nodes_before = cube.s.mesh.nnodes;
        ASSERT_EQ(f.advance3d(n, false), 1) << c.z;
        EXPECT_EQ(f.parent[n] == free, c.taken) << c.z;
        EXPECT_EQ(free_nodes.length(), c.taken ? 0 : 1) << c.z;
        EXPECT_EQ(cube.s.mesh.nnodes, nodes_before + (c.taken ? 0 : 1)) << c.z;
        EXPECT_DOUBLE_EQ(f.pos[n].z, c.taken ? c.z : 0.25) << c.z;
    }
}

// What a refused advance must leave as it was.
struct Snapshot {
    std::vector<double> coordinates;
    int faces, target_nodes, target_cells;
    explicit Snapshot(ShellFront& s) {
        FrontMesh& f = s.front();
        for (int k = 1; k <= f.nnodes; ++k) coordinates.insert(coordinates.end(), {f.pos[k].x, f.pos[k].y, f.pos[k].z});
        faces = f.ncells;
        target_nodes = s.mesh.nnodes;
        target_cells = s.mesh.ncells;
    }
    bool operator==(const Snapshot& o) const {
        return coordinates == o.coordinates && faces == o.faces && target_nodes == o.target_nodes &&
               target_cells == o.target_cells;
    }
};

TEST(FrontAdvance3, RefusedAdvancesChangeNothing) {
    struct Case {
        const char* what;
        int n;            // squares a face
        double size;      // of the cube
        DPoint3 node;
        std::function<void(Cube&, int)> setup;
        int near_rejects;
    };
    const Case cases[] = {
        {"the nearest hit below min_hit", 2, 1, {0.5, 0.5, 0},
         [](Cube& c, int n) {
             FrontMesh& f = c.s.front();
             f.protoscale[n] = 0.45;   // the top 2.22 steps away
             f.protopos[n] = {0.5, 0.5, 0.45};
             f.min_hit = 2.5;
         },
         0},
        {"a hit at 1.75 steps with a free apex", 2, 0.875, {0.4375, 0.4375, 0},
         [](Cube& c, int n) {
             FrontMesh& f = c.s.front();
             f.protoscale[n] = 0.5;
             f.protopos[n] = {0.4375, 0.4375, 0.5};
             static LVector free_nodes;
             free_nodes.resize(0);
             free_nodes.push(c.s.mesh.new_node({0.4375, 0.4375, 0.25}, 0));
             f.free_nodes = &free_nodes;
         },
         0},
        {"a face whose tetrahedron would be too flat", 8, 1, {0.5, 0.5, 0},
         [](Cube& c, int n) { c.s.front().protopos[n] = {0.5, 0.5, 5e-4}; }, 0},
        {"a face just ahead of the proposed point", 8, 1, {0.5, 0.5, 0},
         [](Cube& c, int) { c.floating_face({0.4, 0.4, 0.17}, {0.6, 0.4, 0.17}, {0.5, 0.6, 0.17}); }, 1},
        {"a front edge through the new faces", 8, 1, {0.5, 0.5, 0},
         [](Cube& c, int) { c.floating_face({0.52, 0.5, 0.03}, {0.9, 0.45, 0.03}, {0.9, 0.5, 0.03}); }, 0},
        // as a fin's node is left once its faces closed: moved, it would leave a mesh
        // node without cells and count as progress in every link pass
        {"a node that no front face holds", 8, 1, {0.5, 0.5, 0},
         [](Cube& c, int n) { c.s.front().nodecells[n].resize(0); }, 0},
    };
    for (const Case& c : cases) {
        Cube cube(c.n, c.size);
        const int n = cube.node_at(c.node);
        ASSERT_GT(n, 0) << c.what;
        c.setup(cube, n);
        const Snapshot before(cube.s);
        EXPECT_EQ(cube.s.front().advance3d(n, false), 0) << c.what;
        EXPECT_TRUE(Snapshot(cube.s) == before) << c.what;
        EXPECT_EQ(cube.s.front().near_rejects, c.near_rejects) << c.what;
    }
}

TEST(FrontAdvance3, TheBoundariesOfTheHitTests) {
    struct Case {
        const char* what;
        double size;           // of the 2 x 2 cube
        double step;           // protoscale set by hand
        double spacing;        // the default spacing
        bool free_apex;        // a free node half way up
        int advanced;
    };
    const Case cases[] = {
        // c = 2 is close: the spacing at the node (4) sizes the volume test and refuses.
        {"a hit at exactly two steps", 1, 0.5, 4, false, 0},
        {"a hit beyond two steps keeps the step", 1, 0.49, 4, false, 1},
        {"a hit just beyond 1.75 steps with a free apex", 0.88, 0.5, 0.44, true, 1},
    };
    for (const Case& c : cases) {
        Cube cube(2, c.size);
        FrontMesh& f = cube.s.front();
        cube.s.mesh.default_spacing = c.spacing;
        const int n = cube.node_at({c.size / 2, c.size / 2, 0});
        ASSERT_GT(n, 0) << c.what;
        f.protoscale[n] = c.step;
        f.protopos[n] = {c.size / 2, c.size / 2, c.step};
        LVector free_nodes;
        if (c.free_apex) free_nodes.push(cube.s.mesh.new_node({c.size / 2, c.size / 2, 0.25}, 0));
        f.free_nodes = &free_nodes;
        EXPECT_EQ(f.advance3d(n, false), c.advanced) << c.what;
        if (c.free_apex && c.advanced) { EXPECT_EQ(free_nodes.length(), 0) << c.what; }
    }
    // The nearest hit at exactly min_hit does not stop the advance.
    Cube cube;
    FrontMesh& f = cube.s.front();
    const int n = cube.node_at({0.5, 0.5, 0});
    f.find_hits(n);
    double c = 1e300;
    for (double d : f.hitdist) c = std::min(c, d);
    f.min_hit = c;
    EXPECT_EQ(f.advance3d(n, false), 1);
}

// One advance of a face node: a tetrahedron on each of its faces and the new node, the
// node moved there, its faces' tags handed to the cells' sides opposite the apex.
TEST(FrontAdvance3, AnAdvanceMakesOneCellAFace) {
    Cube cube;
    FrontMesh& f = cube.s.front();
    const int n = cube.node_at({0.5, 0.5, 0});
    const DPoint3 proposed = f.protopos[n];
    const int faces = f.nodecells[n].length();
    ASSERT_EQ(f.advance3d(n, false), 1);
    CompMesh& mesh = cube.s.mesh;
    EXPECT_EQ(mesh.ncells, faces);
    EXPECT_EQ(f.parent[n], mesh.nnodes);
    EXPECT_EQ(f.pos[n].z, proposed.z);
    for (int c = 1; c <= mesh.ncells; ++c) {
        EXPECT_GT(mesh.tet_volume_of_nodes(mesh.nodix(c, 1), mesh.nodix(c, 2), mesh.nodix(c, 3), mesh.nodix(c, 4)), 0);
        EXPECT_EQ(mesh.nodix(c, 4), mesh.nnodes);
        EXPECT_EQ(mesh.sbdid_tags(c, 4), 5);   // the side z = 0 of the box
    }
    for (int face : f.nodecells[n]) EXPECT_EQ(f.facetag[face], 0);
}

}  // namespace
