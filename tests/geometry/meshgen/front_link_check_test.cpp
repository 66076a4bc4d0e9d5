// The front's link check on hand-made closed fronts: fills with DEBUG LINKCHECK on
// report nothing, a tetrahedron turned inside out by hand and a front node inside a
// tetrahedron are reported (the node once).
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

// Fills with the cavity settings report nothing.
TEST_F(FrontLinkCheck, FillsReportNothing) {
    struct Case {
        const char* what;
        Shell shell;
    };
    const Case cases[] = {
        {"tetrahedron", front_test::tetrahedron()},
        {"octahedron", front_test::octahedron()},
        {"unit cube of K6's faces", front_test::k6_cube()},
        {"sphere", front_test::sphere(6, 10)},
    };
    for (const Case& c : cases) {
        FrontMesh front(&run, false, false, 3, 0.1);
        CompMesh target(nullptr, false, false);
        front_test::fill_front(front, target, c.shell);
        test_support::ErrorFileCapture log;
        EXPECT_GT(front.do_tacos(FrontSpacing{}, false), 0) << c.what;
        EXPECT_EQ(log.text().find("ILLEGAL LINK"), std::string::npos) << c.what << "\n" << log.text();
        EXPECT_EQ(live_nodes(front), 0) << c.what;
    }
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
