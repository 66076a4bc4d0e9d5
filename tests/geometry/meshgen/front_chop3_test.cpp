// Chopping and splitting a triangle front: the front edge whose middle lies on a closing
// leg is split in the front and in the target, faces met from both sides are matched
// and their nodes split into one copy per sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "geometry/domain/domain.h"
#include "geometry/meshgen/cube_front_fixtures.h"
#include "support/capture.h"

namespace {

using front_test::ShellFront;

int node_at(FrontMesh& f, const DPoint3& p) {
    for (int k = 1; k <= f.nnodes; ++k)
        if (point_math::distance(f.pos[k], p) < 1e-12) return k;
    return 0;
}

// The edge (0.5, 0.5, 0)-(0.625, 0.5, 0) of the cube's bottom, held by one tetrahedron
// of the target, and a closing leg across it from (0.5625, 0.375, z) to
// (0.5625, 0.625, z): L = 0.25, e = 0.125, the leg's middle z above the edge's.
struct Crossing {
    explicit Crossing(double z) : s(front_test::cube_shell(8, 1, sides), 0.125, 1) {
        s.mesh.default_spacing = 0.125;
        s.prepare();
        FrontMesh& f = s.front();
        u = node_at(f, {0.5, 0.5, 0});
        v = node_at(f, {0.625, 0.5, 0});
        const int w = node_at(f, {0.625, 0.625, 0});
        const int apex = s.mesh.new_node({0.55, 0.55, 0.1}, 0);
        s.mesh.new_cell3d(f.parent[u], f.parent[w], f.parent[v], apex, 1);
        taco.tip_a = floating({0.5625, 0.375, z});
        taco.tip_d = floating({0.5625, 0.625, z});
    }
    int floating(const DPoint3& at) {
        FrontMesh& f = s.front();
        const int n = f.new_node(at, 0);
        f.node_resize();
        f.parent[n] = s.mesh.new_node(at, 0);
        f.box_node(n);
        return n;
    }
    std::vector<int> sides;
    ShellFront s;
    int u = 0, v = 0;
    Taco taco;
};

TEST(FrontChop3, AnEdgeAcrossTheClosingLegIsSplit) {
    struct Case {
        const char* what;
        double z;
        bool on_one_face;   // both ends on one domain face
        bool boxed;         // found through the node boxes
        bool split;
    };
    const Case cases[] = {
        {"the middles 0.012 apart", 0.012, false, false, true},
        {"the middles 0.012 apart, boxed", 0.012, false, true, true},
        {"exactly a tenth of the edge apart", 0.0125, false, false, false},
        {"exactly a tenth of the edge apart, boxed", 0.0125, false, true, false},
        {"an edge of one domain face", 0.012, true, false, false},
    };
    for (const Case& c : cases) {
        Crossing x(c.z);
        FrontMesh& f = x.s.front();
        Domain domain(x.s.run.get());
        if (c.on_one_face) {
            x.s.mesh.domain = &domain;
            for (int n : {x.u, x.v}) {
                x.s.mesh.nodekind[f.parent[n]] = NodeKind::Face;
                x.s.mesh.nbdid[f.parent[n]] = 5;
            }
        }
        const int nodes = f.nnodes, faces = f.ncells, target_nodes = x.s.mesh.nnodes;
        // The search of the node boxes that chopup allows (the longest edge given)
        // splits what the scan of every face splits.
        f.chop_edge_limit = c.boxed ? 0.125 * std::sqrt(2.0) : 0;
        const int n = f.split_crossing_edge(x.taco);
        EXPECT_EQ(n > 0, c.split) << c.what;
        EXPECT_EQ(f.nnodes, nodes + (c.split ? 1 : 0)) << c.what;
        EXPECT_EQ(f.ncells, faces + (c.split ? 2 : 0)) << c.what;
        EXPECT_EQ(x.s.mesh.nnodes, target_nodes + (c.split ? 1 : 0)) << c.what;
        x.s.mesh.domain = nullptr;
        if (!c.split) continue;
        EXPECT_DOUBLE_EQ(f.pos[n].x, 0.5625) << c.what;
        EXPECT_EQ(f.parent[n], x.s.mesh.nnodes) << c.what;
        EXPECT_EQ(x.s.mesh.ncells, 2) << c.what;   // the leg's one cell, halved
        EXPECT_EQ(f.nodecells[n].length(), 4) << c.what;
    }
}

// Two unit tetrahedra on the face z = 0, the second below it, each with its faces turned
// into it: the face z = 0 is met from both sides.
front_test::Shell glued_tetrahedra(bool third_copy) {
    front_test::Shell s{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}},
                        {{1, 2, 3}, {1, 4, 2}, {1, 3, 4}, {2, 4, 3}, {1, 3, 2}, {1, 2, 5}, {1, 5, 3}, {2, 3, 5}}};
    if (third_copy) s.faces.push_back({1, 3, 2});
    return s;
}

TEST(FrontBifurcate, FacingTrianglesAreMatchedAndTheirNodesSplit) {
    ShellFront s(glued_tetrahedra(false), 1, 2, {}, false);
    s.filler->bifurcate(false);
    FrontMesh& f = s.front();
    EXPECT_EQ(f.nnodes, 8);
    EXPECT_EQ(s.filler->matches[1], 5);
    EXPECT_EQ(s.filler->matches[5], 1);
    // Each copy keeps the faces of one tetrahedron: three at a node of the glued face.
    for (int n = 1; n <= f.nnodes; ++n) EXPECT_EQ(f.nodecells[n].length(), 3) << n;
    for (int n = 6; n <= 8; ++n) EXPECT_EQ(f.parent[n], f.parent[n - 5]) << n;
    EXPECT_TRUE(s.grow());
    EXPECT_EQ(s.mesh.ncells, 2);
    EXPECT_EQ(s.live_front_nodes(), 0);
}

TEST(FrontBifurcate, ATriangleMatchedTwiceIsAnError) {
    ShellFront s(glued_tetrahedra(true), 1, 2, {}, false);
    std::string message;
    try {
        s.filler->bifurcate(false);
    } catch (const RTException& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("Error Bifurcating Cell 1 Match 5\nand Cell 9 Match 0"), std::string::npos) << message;
}

// The glued face as the first interface face, vaporizing asked for: the pair goes and
// the two tetrahedra make one front, the double pyramid, without copies of nodes.
TEST(FrontBifurcate, APairOnTheFirstInterfaceFaceIsVaporized) {
    std::vector<int> tags(8, 1);
    tags[0] = tags[4] = 7;
    ShellFront s(glued_tetrahedra(false), 1, 2, tags, false);
    s.filler->interface_face1 = 7;
    s.filler->bifurcate(true);
    FrontMesh& f = s.front();
    EXPECT_EQ(f.nnodes, 5);
    EXPECT_EQ(f.ncells, 6);
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(f.parent[n], n) << n;
    EXPECT_TRUE(s.grow());
    EXPECT_EQ(s.live_front_nodes(), 0);
    double volume = 0;
    for (int c = 1; c <= s.mesh.ncells; ++c)
        volume += s.mesh.tet_volume_of_nodes(s.mesh.nodix(c, 1), s.mesh.nodix(c, 2), s.mesh.nodix(c, 3),
                                             s.mesh.nodix(c, 4));
    EXPECT_NEAR(volume, 1.0 / 3, 1e-12);
}

// After a vaporized pair the front and the mesh are compressed: a live front node whose
// mesh node went with the compression is reported and left without a parent, while the
// others follow their nodes' new numbers.
TEST(FrontBifurcate, AFrontNodeWhoseMeshNodeWentIsReported) {
    std::vector<int> tags(8, 1);
    tags[0] = tags[4] = 7;
    ShellFront s(glued_tetrahedra(false), 1, 2, tags, false);
    s.filler->interface_face1 = 7;
    FrontMesh& f = s.front();
    // The apex above the glued face loses its mesh node, as a mesh changed under the
    // front would leave it.
    s.mesh.nodeflags[f.parent[4]] &= static_cast<uint8_t>(~NodeFlag::LIVE);
    test_support::ErrorFileCapture file;
    s.filler->bifurcate(true);
    EXPECT_NE(file.text().find("Lost Parent 4(4)"), std::string::npos) << file.text();
    EXPECT_EQ(f.parent[4], 0);
    EXPECT_EQ(s.mesh.nnodes, 4);
    EXPECT_EQ(f.parent[5], 4);   // the apex below, renumbered
    for (int n : {1, 2, 3}) EXPECT_EQ(f.parent[n], n) << n;
}

// Two facing triangles and nothing else: the walk round a node finds no cell after the
// first but its match, so the node is left as it is.
TEST(FrontBifurcate, ANodeOfAHangingEdgeIsNotCloned) {
    const front_test::Shell pillow{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 2}}};
    ShellFront s(pillow, 1, 2, {}, false);
    test_support::ErrorFileCapture file;
    s.filler->bifurcate(false);
    EXPECT_EQ(s.front().nnodes, 3);
    EXPECT_NE(file.text().find("NO MATCHING CELL FOR NODE 1!\nAssume hanging edge and don't clone node!\n"),
              std::string::npos)
        << file.text();
}

}  // namespace
