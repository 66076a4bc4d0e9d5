// Thin gaps of a triangle front: a slab whose top and bottom face each other across less
// than the spacing is bridged by tunnels of three tetrahedra, or, when its two sides are
// tagged sheets, linked prism by prism; the chopping of edges that lie across closing
// legs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "geometry/meshgen/cube_front_fixtures.h"

namespace {

using front_test::ShellFront;

int live_faces(const FrontMesh& f) {
    int live = 0;
    for (int c = 1; c <= f.ncells; ++c) live += (f.cellflags[c] & CellFlag::LIVE) != 0;
    return live;
}

int node_at(FrontMesh& f, const DPoint3& p) {
    for (int k = 1; k <= f.nnodes; ++k)
        if (point_math::distance(f.pos[k], p) < 1e-12) return k;
    return 0;
}

double target_volume(const CompMesh& mesh) {
    double sum = 0;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (mesh.cellflags[c] & CellFlag::LIVE)
            sum += mesh.tet_volume_of_nodes(mesh.nodix(c, 1), mesh.nodix(c, 2), mesh.nodix(c, 3), mesh.nodix(c, 4));
    return sum;
}

// The slab [0, 1]^2 x [0, t] of 8 x 8 squares on top and bottom, scale and spacing 0.125.
struct Slab {
    explicit Slab(double t) : s(front_test::box_shell({8, 8, 1}, {1, 1, t}, sides), 0.125, 1, sides) {
        s.mesh.default_spacing = 0.125;
        s.prepare();
    }
    std::vector<int> sides;
    ShellFront s;
};

// The step of the bottom node is set to 0.125, the slab 0.7 steps thick.
TEST(FrontTunnels, FacingFacesCloseBelowTheStepAreBridged) {
    struct Case {
        const char* what;
        DPoint3 node;
        bool bridged;
    };
    const Case cases[] = {
        {"inside the slab", {0.5, 0.5, 0}, true},
        {"beside the wall: the wall joins the pairs", {0.125, 0.5, 0}, false},
    };
    for (const Case& c : cases) {
        Slab slab(0.7 * 0.125);
        FrontMesh& f = slab.s.front();
        const int n = node_at(f, c.node);
        ASSERT_GT(n, 0) << c.what;
        f.protoscale[n] = 0.125;
        f.protopos[n] = {c.node.x, c.node.y, 0.125};
        f.min_hit = 0.5;
        const int faces = live_faces(f), allocated = f.ncells;
        EXPECT_EQ(f.advance_tunnel(n), c.bridged) << c.what;
        if (!c.bridged) {
            EXPECT_EQ(slab.s.mesh.ncells, 0) << c.what;
            EXPECT_EQ(f.ncells, allocated) << c.what;
            continue;
        }
        EXPECT_EQ(slab.s.mesh.ncells, 3) << c.what;
        EXPECT_EQ(f.ncells, allocated + 6) << c.what;
        EXPECT_EQ(live_faces(f), faces + 4) << c.what;
        EXPECT_NEAR(target_volume(slab.s.mesh), 0.5 * 0.125 * 0.125 * 0.7 * 0.125, 1e-15) << c.what;
    }
}

// The wedge [0, 1]^2 between z = 0 and the top z = 0.175 x, 8 x 8 squares on each, its
// top and bottom sharing the nodes of the fold x = 0: 0.175 steps apart one column from
// the fold, 0.7 four columns from it.
front_test::Shell wedge() {
    constexpr int n = 8;
    constexpr double h = 1.0 / n, slope = 0.175;
    front_test::Shell shell;
    auto add = [&](double x, double y, double z) {
        shell.nodes.push_back({x, y, z});
        return static_cast<int>(shell.nodes.size());
    };
    int bottom[n + 1][n + 1], top[n + 1][n + 1];
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            bottom[i][j] = add(i * h, j * h, 0);
            top[i][j] = i == 0 ? bottom[i][j] : add(i * h, j * h, slope * i * h);
        }
    auto quad = [&](int p, int q, int r, int t) {
        if (p != q) shell.faces.push_back({p, q, r});
        if (r != t) shell.faces.push_back({p, r, t});
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            quad(bottom[i][j], bottom[i + 1][j], bottom[i + 1][j + 1], bottom[i][j + 1]);
            quad(top[i][j], top[i + 1][j], top[i + 1][j + 1], top[i][j + 1]);
        }
    for (int j = 0; j < n; ++j) quad(bottom[n][j], bottom[n][j + 1], top[n][j + 1], top[n][j]);
    for (int j : {0, n})
        for (int i = 0; i < n; ++i) quad(top[i][j], bottom[i][j], bottom[i + 1][j], top[i + 1][j]);
    return shell;
}

// Beside the fold the faces ahead of the node's faces share a node with them, or join
// rings that meet at the fold: nothing is bridged and nothing changes. Four columns out
// the nearest faces lie clear of the fold and are bridged.
TEST(FrontTunnels, FacesMeetingAtAFoldAreNotBridged) {
    struct Case {
        const char* what;
        DPoint3 node;
        bool bridged;
    };
    const Case cases[] = {
        {"one column from the fold", {0.125, 0.5, 0}, false},
        {"four columns from the fold", {0.5, 0.5, 0}, true},
    };
    for (const Case& c : cases) {
        ShellFront s(wedge(), 0.125, 1);
        s.mesh.default_spacing = 0.125;
        s.prepare();
        FrontMesh& f = s.front();
        const int n = node_at(f, c.node);
        ASSERT_GT(n, 0) << c.what;
        f.protoscale[n] = 0.125;
        f.protopos[n] = {c.node.x, c.node.y, 0.125};
        f.protodir[n] = {0, 0, 1};
        f.min_hit = 0.5;
        const int allocated = f.ncells, faces = live_faces(f);
        EXPECT_EQ(f.advance_tunnel(n), c.bridged) << c.what;
        EXPECT_EQ(s.mesh.ncells, c.bridged ? 3 : 0) << c.what;
        EXPECT_EQ(f.ncells, allocated + (c.bridged ? 6 : 0)) << c.what;
        EXPECT_EQ(live_faces(f), faces + (c.bridged ? 4 : 0)) << c.what;
    }
}

TEST(FrontTunnels, AnAdvanceTriesTheTunnelOnlyWhenAsked) {
    for (bool tunnel : {true, false}) {
        Slab slab(0.7 * 0.125);
        FrontMesh& f = slab.s.front();
        const int n = node_at(f, {0.5, 0.5, 0});
        f.protoscale[n] = 0.125;
        f.protopos[n] = {0.5, 0.5, 0.125};
        f.min_hit = 0.5;
        const int faces = f.nodecells[n].length();
        EXPECT_EQ(f.advance3d(n, tunnel), 1) << tunnel;
        // Without the tunnel the node steps half the gap: a cell on each of its faces.
        EXPECT_EQ(slab.s.mesh.ncells, tunnel ? 3 : faces) << tunnel;
    }
}

// Top (side 6) and bottom (side 5) of a slab 0.05 of the scale thick are the two sheets.
// The links start at the walls and move in as each linked prism turns its inner sides
// into front faces. A prism whose three sides turn the same way needs a node on a side
// first and is left, whole or in part, to the passes that follow.
TEST(FrontSheetLinks, TaggedSheetsAreLinkedPrismByPrism) {
    std::vector<int> sides;
    ShellFront s(front_test::box_shell({4, 4, 1}, {1, 1, 0.0125}, sides), 0.25, 1, sides);
    s.prepare();
    FrontMesh& f = s.front();
    f.sheet_tag1 = 6;
    f.sheet_tag2 = 5;
    const int made = f.sheet_links();
    EXPECT_GE(made, 3 * 30);
    EXPECT_LE(made, 3 * 32);
    for (int c = 1; c <= s.mesh.ncells; ++c)
        EXPECT_GT(s.mesh.tet_volume_of_nodes(s.mesh.nodix(c, 1), s.mesh.nodix(c, 2), s.mesh.nodix(c, 3),
                                             s.mesh.nodix(c, 4)),
                  0)
            << c;
    EXPECT_GT(target_volume(s.mesh), 0.0125 * 30 / 32);
}

// Each prism the links fill, face by face across the slab's top, is three tetrahedra that
// fill it exactly: the top triangle's area times the gap. A prism that needs a node on a
// side first gives two cells and is counted apart.
TEST(FrontSheetLinks, ALinkedPrismIsThreeCellsOfItsVolume) {
    std::vector<int> sides;
    const double gap = 0.0125;
    ShellFront s(front_test::box_shell({4, 4, 1}, {1, 1, gap}, sides), 0.25, 1, sides);
    s.prepare();
    FrontMesh& f = s.front();
    f.sheet_tag1 = 6;
    f.sheet_tag2 = 5;
    for (int n = 1; n <= f.nnodes; ++n) f.rebuild_vertex(n);
    f.build_tacos();
    const double prism = 0.5 * 0.25 * 0.25 * gap;
    int prisms = 0, split = 0;
    const int faces = f.ncells;
    for (int j = 1; j <= faces; ++j) {
        if (!(f.cellflags[j] & CellFlag::LIVE) || f.facetag[j] != 6) continue;
        const int cells = s.mesh.ncells;
        const double volume = target_volume(s.mesh);
        const int made = f.link_sheet_face(j, 5);
        if (made == 2) ++split;
        if (made != 3) continue;
        ++prisms;
        EXPECT_EQ(s.mesh.ncells - cells, 3) << j;
        EXPECT_NEAR(target_volume(s.mesh) - volume, prism, 1e-15) << j;
    }
    // One sweep links every one of the 32 top faces.
    EXPECT_EQ(prisms + split, 32);
    EXPECT_GE(prisms, 30);
}

// The driver links the sheets before its first pass and closes what is left.
TEST(FrontSheetLinks, TheDriverFillsASlabBetweenSheets) {
    std::vector<int> sides;
    ShellFront s(front_test::box_shell({4, 4, 1}, {1, 1, 0.0125}, sides), 0.25, 1, sides);
    s.front().sheet_tag1 = 6;
    s.front().sheet_tag2 = 5;
    EXPECT_TRUE(s.grow());
    EXPECT_EQ(s.live_front_nodes(), 0);
    EXPECT_NEAR(target_volume(s.mesh), 0.0125, 1e-14);
}

TEST(FrontSheetLinks, UntaggedOrThickSlabsAreLeftAlone) {
    struct Case {
        const char* what;
        double thickness;
        int tag1, tag2;
    };
    const Case cases[] = {
        {"no sheet tags", 0.0125, 0, 0},
        {"a gap of 0.2 of the scale", 0.05, 6, 5},
    };
    for (const Case& c : cases) {
        std::vector<int> sides;
        ShellFront s(front_test::box_shell({4, 4, 1}, {1, 1, c.thickness}, sides), 0.25, 1, sides);
        s.prepare();
        s.front().sheet_tag1 = c.tag1;
        s.front().sheet_tag2 = c.tag2;
        EXPECT_EQ(s.front().sheet_links(), 0) << c.what;
        EXPECT_EQ(s.mesh.ncells, 0) << c.what;
    }
}

// A bottom face with one edge on the rim y = 0 (its two nodes joined to the nodes above
// them by the wall) and the top face above it, handed over from the node whose partner
// links are asked for: the rim edge e-d leaves h's partner unjoined, the rim edge d-h
// leaves e's.
TEST(FrontSheetLinks, AMissingPartnerLinkStopsTheRun) {
    struct Case {
        bool rim_ends_at_d;   // the rim edge is e-d (else d-h)
        const char* message;
    };
    for (const Case& c : {Case{true, "MISSING 2-2 LINK"}, Case{false, "MISSING 3-3 LINK"}}) {
        std::vector<int> sides;
        ShellFront s(front_test::box_shell({4, 4, 1}, {1, 1, 0.0125}, sides), 0.25, 1, sides);
        s.prepare();
        FrontMesh& f = s.front();
        auto on_rim = [&](int n) { return f.pos[n].y == 0; };
        auto above = [&](int n, int face) {
            for (int k = 1; k <= 3; ++k) {
                const int m = f.nodix(face, k);
                if (f.pos[m].x == f.pos[n].x && f.pos[m].y == f.pos[n].y) return k;
            }
            return 0;
        };
        int bottom = 0, k = 0, top = 0;
        for (int g = 1; g <= f.ncells && !top; ++g) {
            if (f.facetag[g] != 5) continue;
            for (int j = 1; j <= 3 && !top; ++j) {
                const int d = f.nodix(g, j), h = f.nodix(g, j % 3 + 1), e = f.nodix(g, (j + 1) % 3 + 1);
                const bool wanted = c.rim_ends_at_d ? on_rim(e) && on_rim(d) && !on_rim(h)
                                                    : on_rim(d) && on_rim(h) && !on_rim(e);
                if (!wanted) continue;
                for (int t = 1; t <= f.ncells; ++t)
                    if (f.facetag[t] == 6 && above(d, t) && above(h, t) && above(e, t)) bottom = g, k = j, top = t;
            }
        }
        ASSERT_GT(top, 0) << c.message;
        std::string message;
        try {
            f.sheet_link(bottom, k, top, above(f.nodix(bottom, k), top));
        } catch (const RTException& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << c.message << ": " << message;
    }
}

// A prism whose links could not all be made stops the run with its pattern word, three
// hexadecimal digits, leading zeros kept. (No slab of facing sheets between walls, of 1
// to 4 squares a side, reaches it: their prisms all link.)
TEST(FrontSheetLinks, AFailedPrismLinkStopsTheRunWithItsPattern) {
    struct Case {
        int pattern;
        const char* message;
    };
    const Case cases[] = {
        {0x212, "SHEET_LINK 212 FAILED!"},
        {0x012, "SHEET_LINK 012 FAILED!"},
    };
    for (const Case& c : cases) {
        std::vector<int> sides;
        ShellFront s(front_test::box_shell({1, 1, 1}, {1, 1, 0.0125}, sides), 0.25, 1, sides);
        std::string message;
        try {
            s.front().sheet_link_failed(c.pattern);
        } catch (const RTException& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << c.message << ": " << message;
    }
}

}  // namespace
