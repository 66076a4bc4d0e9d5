// The debug views drawn into a drawing of their own: what each view draws and labels,
// the "%d(%d)" labels of flag 2, the node path kept across a reset, and the views that
// draw nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/draw_list.h"
#include "drawing/drawing.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "geometry/mesh/element.h"
#include "geometry/meshgen/front_shell_fixtures.h"
#include "output/plots/debug_mesh.h"

namespace {

struct Drawn {
    int lines = 0;
    std::vector<std::string> labels;
    std::vector<int> pens;   // the pen colour before each line
};

class DebugViews : public testing::Test {
protected:
    static void SetUpTestSuite() { init_mesh_tables_once(); }
    void SetUp() override {
        style.init(0, 0, 1, 4);
        drawing.style = &style;
        views.init();
        views.drawing = &drawing;
        views.viewpoint = &view;
    }
    // The data list's lines and texts since the last look.
    Drawn data_list() {
        Drawn seen;
        DrawList* list = drawing.page->list(PageList::data_list);
        list->swap();
        list->rewind();
        int pen = 0;
        for (;;) {
            uint32_t count = 0;
            const int op = list->get_header(count);
            if (op == DLend) break;
            if (op == DLprint) {
                BString text;
                list->get_text(text, count);
                seen.labels.push_back(text.c_str());
                continue;
            }
            if (op == DLpencolorop && count >= 1) {
                pen = static_cast<int>(list->get());
                list->skip(count - 1);
                continue;
            }
            if (op == DLline) {
                ++seen.lines;
                seen.pens.push_back(pen);
            }
            list->skip(count);
        }
        return seen;
    }
    static bool has(const Drawn& d, const std::string& label) {
        for (const std::string& l : d.labels)
            if (l == label) return true;
        return false;
    }
    PlotStyle style;
    Drawing drawing;
    ViewPoint view;
    DebugMesh views;
};

TEST_F(DebugViews, ANodeWithItsNeighbours) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::octahedron());
    views.show_node(&front, 1, "Incomplete Bounding Mesh", nullptr, false);
    const Drawn seen = data_list();
    // Node 1, (1, 0, 0), has the four neighbours (0, +-1, 0) and (0, 0, +-1).
    int red_lines = 0;
    for (int pen : seen.pens) red_lines += pen == process_palette().red;
    EXPECT_EQ(red_lines, 4);
    for (const char* l : {"1", "3", "4", "5", "6"}) EXPECT_TRUE(has(seen, l)) << l;
    EXPECT_EQ(views.kind, 2);
}

// The frame labels the first node of each side it draws; the taco's own labels are the
// blue ones, of its nodes without LIVE only.
TEST_F(DebugViews, ATacoOfFourNodesLabelsOnlyTheDeadOnes) {
    struct Case {
        const char* what;
        int dead;
        int flags;
        int blue_labels;
        const char* label;
    };
    const Case cases[] = {{"all live", 0, 0, 0, nullptr}, {"tip d dead", 6, 0, 1, "6"}, {"with the parents", 6, 2, 1, "6(6)"}};
    for (const Case& c : cases) {
        FrontMesh front(nullptr, false, false, 3, 0.1);
        CompMesh target(nullptr, false, false);
        front_test::fill_front(front, target, front_test::octahedron());
        if (c.dead) front.nodeflags[c.dead] &= static_cast<uint8_t>(~NodeFlag::LIVE);
        // The taco on the edge 1-3 between tips 5 and 6.
        const int a = 5, d = 6;
        const int f1 = front.common_cell3(a, 1, 3);
        const int b = front.nodix(f1, front.node_slot(f1, a) % 3 + 1);
        views.show_four_nodes(&front, a, b, b == 1 ? 3 : 1, d, "split", false, c.flags);
        EXPECT_EQ(views.kind, 5) << c.what;
        EXPECT_EQ(views.taco.cell1, f1) << c.what;
        // The texts after the blue text colour are the taco's labels.
        DrawList* list = drawing.page->list(PageList::data_list);
        list->swap();
        list->rewind();
        bool blue = false;
        std::vector<std::string> taco_labels;
        for (;;) {
            uint32_t count = 0;
            const int op = list->get_header(count);
            if (op == DLend) break;
            if (op == DLtxcolor) {
                blue = count >= 1 && static_cast<int>(list->get()) == process_palette().blue;
                if (count > 1) list->skip(count - 1);
                continue;
            }
            if (op == DLprint && blue) {
                BString text;
                list->get_text(text, count);
                taco_labels.push_back(text.c_str());
                continue;
            }
            list->skip(count);
        }
        ASSERT_EQ(static_cast<int>(taco_labels.size()), c.blue_labels) << c.what;
        if (c.label) { EXPECT_EQ(taco_labels[0], c.label) << c.what; }
    }
}

// Kind 8 keeps its node path in the record; the reset leaves it, and the next
// neighbourhood view draws it closed.
TEST_F(DebugViews, TheNodePathOutlivesTheReset) {
    CompMesh mesh(nullptr, false, false);
    tet_test::make_cube_grid(mesh, 1);
    mesh.resolve_nabors3(0);
    LVector cells, path;
    cells.push(1);
    cells.push(2);
    for (int n : {1, 2, 4}) path.push(n);
    views.show_lists(&mesh, 3, cells, path, "Empty Cell", 1, false);
    Drawn seen = data_list();
    int green = 0;
    for (int pen : seen.pens) green += pen == process_palette().green;
    EXPECT_EQ(green, 2);   // an open path
    views.reset();
    EXPECT_EQ(views.node_path.length(), 3);
    views.mesh1 = &mesh;
    views.focus_cell = 1;
    views.draw_view();
    seen = data_list();
    green = 0;
    int last_green = 0;
    for (int pen : seen.pens)
        if (pen == process_palette().green) ++green;
    for (size_t i = seen.pens.size(); i-- > 0 && seen.pens[i] == process_palette().green;) ++last_green;
    EXPECT_EQ(last_green, 3);   // the path closed back to its first node
    EXPECT_GE(green, 3);
}

// The whole front with its face normals; a redraw draws the same view again.
TEST_F(DebugViews, AMeshWithItsNormalsAndItsRedraw) {
    FrontMesh front(nullptr, false, false, 3, 0.1);
    CompMesh target(nullptr, false, false);
    front_test::fill_front(front, target, front_test::octahedron());
    views.show_mesh(&front, "Mesh Construction Has Failed", false, 1, 0.5);
    const Drawn first = data_list();
    int green = 0, orange = 0, marks = 0;
    for (int pen : first.pens) green += pen == process_palette().green, orange += pen == process_palette().orange;
    for (const std::string& l : first.labels) marks += l == "x";
    EXPECT_EQ(green, 8);    // one normal a face
    EXPECT_EQ(marks, 8);
    EXPECT_EQ(orange, 1);   // the scale bar
    views.redraw();
    const Drawn again = data_list();
    EXPECT_EQ(again.lines, first.lines);
    EXPECT_EQ(again.labels, first.labels);
}

TEST_F(DebugViews, EmptyViewsDrawNothing) {
    CompMesh mesh(nullptr, false, false);
    mesh.select_basis(3, 1, 0);
    views.show_mesh(&mesh, "empty", false, 1, 1);
    // A box with an empty x range.
    EXPECT_FALSE(views.show_shell(&mesh, DRect3{1, 0, 0, 1, 1, 1}, process_palette().gray50, "flat", 0));
    // A neighbourhood view with neither a focus cell nor marked nodes.
    views.mesh1 = &mesh;
    views.draw_view();
    LVector none;
    views.show_lists(&mesh, 0, none, none, "none", 1, false);
    const Drawn seen = data_list();
    EXPECT_EQ(seen.lines, 0);
    EXPECT_TRUE(seen.labels.empty());
}

}  // namespace
