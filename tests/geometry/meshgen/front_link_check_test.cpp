// The front's link check and the split of long legs on hand-made closed fronts: fills
// with DEBUG LINKCHECK on report nothing, a tetrahedron turned inside out by hand and a
// front node inside a tetrahedron are reported (the node once), and a fill whose new
// legs are longer than the spacing splits them and still fills the shell exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "baselib/runtime/bstring.h"
#include "geometry/mesh/element.h"
#include "geometry/meshgen/front_shell_fixtures.h"
#include "output/plots/debug_mesh.h"
#include "run/pde_data.h"
#include "support/capture.h"

namespace {

using front_test::checked;
using front_test::Shell;

struct FrontLinkCheck : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
    // A run with DEBUG LINKCHECK on, as a descriptor's DEBUG section sets it.
    void SetUp() override {
        run = std::make_unique<PDEData>(nullptr, BString("front"), BString(""), 1, true);
        run->add_debug_switch("LINKCHECK", 0, 1);
    }
    std::unique_ptr<PDEData> run;
};

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

int live_nodes(const FrontMesh& front) {
    int count = 0;
    for (int n = 1; n <= front.nnodes; ++n) count += (front.nodeflags[n] & NodeFlag::LIVE) != 0;
    return count;
}

double target_volume(const CompMesh& target, double& smallest) {
    double sum = 0;
    smallest = 1e300;
    for (int c = 1; c <= target.ncells; ++c) {
        const double v = target.tet_volume_of_nodes(target.nodix(c, 1), target.nodix(c, 2), target.nodix(c, 3),
                                                    target.nodix(c, 4));
        sum += v;
        smallest = std::min(smallest, v);
    }
    return sum;
}

// The volume a convex shell encloses: the tetrahedra from its centre to its faces.
double shell_volume(const Shell& shell) {
    const DPoint3 g = front_test::centre_of(shell);
    double sum = 0;
    for (auto [p, q, r] : shell.faces)
        sum += std::abs(CoreMesh::tet_volume(g, shell.nodes[p - 1], shell.nodes[q - 1], shell.nodes[r - 1]));
    return sum;
}

// Whether every boundary side of the target carries one of the shell's face tags and
// every inner side none.
bool tags_on_the_boundary_only(const CompMesh& target, int faces) {
    for (int c = 1; c <= target.ncells; ++c)
        for (int k = 1; k <= 4; ++k) {
            const int tag = target.sbdid_tags(c, k);
            if (target.nabor(c, k) > 0 ? tag != 0 : (tag < 1 || tag > faces)) return false;
        }
    return true;
}

// Fills with the cavity settings report nothing, with the long legs split or not; a
// split leaves a target node more than the shell has, and the tetrahedra still fill
// the shell exactly, the shell's face tags on the boundary sides only.
TEST_F(FrontLinkCheck, FillsReportNothingAndSplitLongLegs) {
    struct Case {
        const char* what;
        Shell shell;
        double spacing;
        bool split;
        bool splits;   // whether any leg is long enough
        bool boxes;
    };
    const Case cases[] = {
        {"tetrahedron", front_test::tetrahedron(), 1, true, false, false},
        {"octahedron, no split", front_test::octahedron(), 1, false, false, false},
        {"octahedron, its diagonal split", front_test::octahedron(), 1, true, true, false},
        {"unit cube of K6's faces", front_test::k6_cube(), 0.5, true, true, false},
        {"sphere", front_test::sphere(6, 10), 0.7, true, true, false},
        {"sphere, node boxes", front_test::sphere(6, 10), 0.7, true, true, true},
    };
    for (const Case& c : cases) {
        FrontMesh front(&run, false, false, 3, 0.1);
        CompMesh target(nullptr, false, false);
        front_test::fill_front(front, target, c.shell);
        if (c.boxes) front.build_boxes(DRect3{-1, -1, -1, 1, 1, 1}, 1, 0.5);
        target.default_spacing = c.spacing;
        test_support::ErrorFileCapture log;
        const int made = front.do_tacos(FrontSpacing{}, c.split);
        EXPECT_GT(made, 0) << c.what;
        EXPECT_EQ(log.text().find("ILLEGAL LINK"), std::string::npos) << c.what << "\n" << log.text();
        EXPECT_EQ(live_nodes(front), 0) << c.what;
        const int added = target.nnodes - static_cast<int>(c.shell.nodes.size());
        EXPECT_EQ(added > 0, c.splits) << c.what;
        double smallest = 0;
        EXPECT_NEAR(target_volume(target, smallest), shell_volume(c.shell), 1e-12) << c.what;
        EXPECT_GT(smallest, 0) << c.what;
        EXPECT_EQ(checked(target), nullptr) << c.what;
        EXPECT_TRUE(tags_on_the_boundary_only(target, static_cast<int>(c.shell.faces.size()))) << c.what;
    }
}

// The octahedron's first taco closes on the diagonal of length 2, over 1.8 spacings:
// its midpoint, the centre, becomes a node of the front (entered in its node box) and
// of the target at once.
TEST_F(FrontLinkCheck, TheSplitNodeStandsForTheTargetsMidpoint) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::octahedron());
    front.build_boxes(DRect3{-1, -1, -1, 1, 1, 1}, 1, 0.5);
    front.build_tacos();
    Taco taco;
    ASSERT_TRUE(front.pick_taco(taco));
    ASSERT_EQ(front.link_taco(taco, FrontSpacing{}, true), 1);
    ASSERT_EQ(front.nnodes, 7);
    ASSERT_EQ(target.nnodes, 7);
    EXPECT_EQ(front.parent[7], 7);
    EXPECT_EQ(front.node_key(7), front.nodeboxes.box_key(front.pos[7]));
    for (double x : {front.pos[7].x, front.pos[7].y, front.pos[7].z, target.pos[7].x, target.pos[7].y, target.pos[7].z})
        EXPECT_EQ(x, 0);
    // The tetrahedron was cut in two about the diagonal, and the two new faces of the
    // front on it into four, each of them on the new node.
    EXPECT_EQ(target.ncells, 2);
    EXPECT_EQ(front.nodecells[7].length(), 4);
    for (int f : front.nodecells[7]) {
        EXPECT_TRUE(front.cellflags[f] & CellFlag::LIVE) << f;
        for (int k = 1; k <= 3; ++k) EXPECT_GT(front.nabor(f, k), 0) << f;
        EXPECT_EQ(front.facedata[f].p0.x, front.pos[front.nodix(f, 1)].x) << f;
    }
    double smallest = 0;
    EXPECT_NEAR(target_volume(target, smallest), 1.0 / 3, 1e-15);
    EXPECT_NEAR(smallest, 1.0 / 6, 1e-15);
}

// A tetrahedron turned inside out by hand is reported with its volume and nodes, and
// the view of the cell asks its question.
TEST_F(FrontLinkCheck, AnInvertedCellIsReported) {
    FrontMesh front(&run, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::octahedron());
    ASSERT_EQ(front.do_tacos(FrontSpacing{}, false), 4);
    std::swap(target.nodix(2, 3), target.nodix(2, 4));
    const int n1 = target.nodix(2, 1), n2 = target.nodix(2, 2), n3 = target.nodix(2, 3), n4 = target.nodix(2, 4);
    test_support::ErrorFileCapture log;
    front.link_check("TACO", 1);
    const std::string text = log.text();
    EXPECT_NE(text.find("TACO ILLEGAL LINK!\nCELL 2(" + std::to_string(n1) + "," + std::to_string(n2) + "," +
                        std::to_string(n3) + "," + std::to_string(n4) + ")\nHAS NEGATIVE VOLUME -0.333333\n"),
              std::string::npos)
        << text;
    char nodes[64];
    std::snprintf(nodes, sizeof nodes, " %5d(%g,%g,%g)", n1, target.pos[n1].x, target.pos[n1].y, target.pos[n1].z);
    EXPECT_NE(text.find(nodes), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "ILLEGAL LINK"), 1) << text;
}

// During a fill, a front node inside a tetrahedron of the region is reported once,
// however often the check runs, and the node view is shown; a cell of another region
// is not looked at.
TEST_F(FrontLinkCheck, ANodeInsideACellIsReportedOnce) {
    FrontMesh front(&run, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::octahedron());
    // A small tetrahedron of new target nodes about front node 1 at (1, 0, 0).
    const int corners[4] = {target.new_node(DPoint3{0.9, -0.1, -0.1}, 0), target.new_node(DPoint3{1.3, -0.1, -0.1}, 0),
                            target.new_node(DPoint3{0.9, 0.3, -0.1}, 0), target.new_node(DPoint3{0.9, -0.1, 0.3}, 0)};
    const int cell = target.new_cell3d(corners[0], corners[1], corners[2], corners[3], 1);
    target.new_cell3d(corners[0], corners[1], corners[2], corners[3], 2);
    DebugMesh views;
    views.init();
    front.debug_mesh = &views;
    test_support::ErrorFileCapture log;
    ASSERT_EQ(front.do_tacos(FrontSpacing{}, false), 4);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "ILLEGAL LINK"), 1) << text;
    EXPECT_NE(text.find("\nTACO ILLEGAL LINK!\nNODE 1(P1) IS INSIDE CELL " + std::to_string(cell) + "\n(" +
                        std::to_string(corners[0]) + "," + std::to_string(corners[1]) + "," +
                        std::to_string(corners[2]) + "," + std::to_string(corners[3]) + ")\nPLANE DISTANCES=("),
              std::string::npos)
        << text;
    EXPECT_EQ(views.kind, 2);
    EXPECT_EQ(views.mesh2, &front);
    front.debug_mesh = nullptr;
}

}  // namespace
