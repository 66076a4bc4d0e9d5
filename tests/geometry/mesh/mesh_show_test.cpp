// The mesh drawn into a drawing: each side once (or every side of a region's cells),
// curved sides in four pieces through the cell's geometry, filled cells and the refusal
// of region 0, an empty mesh; and the 3D outline, the frame of the box with its axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "drawing/drawing.h"
#include "drawing/drawing_fixture.h"
#include "drawing/page_list.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/mesh/tet_fixtures.h"
#include "support/capture.h"

namespace {

using drawing_test::Record;

class MeshShow : public testing::Test {
protected:
    static void SetUpTestSuite() { init_mesh_tables_once(); }
    void SetUp() override {
        style.init(PlotStyle::kColourScale, 0, 0, 0);
        drawing.style = &style;
        drawing.select_list(PageList::data_list);
        drawing.set_range(0, false, 0, -1, -1, 4, 4);
        drawn();   // the range's records out of the way
    }
    std::vector<Record> drawn() {
        DrawList& list = *drawing.page->list(PageList::data_list);
        list.swap();
        return drawing_test::display_records(list);
    }
    static int count(const std::vector<Record>& records, int op) {
        int n = 0;
        for (const Record& r : records) n += r.op == op;
        return n;
    }
    PlotStyle style;
    Drawing drawing;
    mesh_test::TestMesh mesh;
};

// A 3 by 2 grid: 12 cells, 12 nodes, 23 sides.
TEST_F(MeshShow, OutlinesDrawEachSideOnceOrEverySideOfTheRegionsCells) {
    struct Case {
        int region;
        int draws;
    };
    const Case cases[] = {{0, 23}, {1, 36}, {2, 0}};
    mesh_test::make_grid(mesh, 3, 2, 0.1);
    for (const Case& c : cases) {
        mesh.draw_mesh(drawing, mesh.pos, mesh.cellreg, c.region, false, 1);
        EXPECT_EQ(count(drawn(), DLdraw), c.draws) << c.region;
    }
}

TEST_F(MeshShow, ACurvedCellsSidesHaveFourPiecesThroughItsGeometry) {
    const DPoint3 bulge{0.1, 0.1, 0};
    mesh_test::make_curved_triangle(mesh, bulge);
    mesh.draw_mesh(drawing, mesh.pos, mesh.cellreg, 0, false, 1);
    const std::vector<Record> records = drawn();
    EXPECT_EQ(count(records, DLdraw), 12);
    // Side 1, from (1,0) to (0,1): its middle piece ends at the chord's middle moved by
    // the bulge.
    std::vector<const Record*> draws;
    for (const Record& r : records)
        if (r.op == DLdraw) draws.push_back(&r);
    const SPoint middle = drawing.map_point(DPoint2{0.5 + bulge.x, 0.5 + bulge.y});
    EXPECT_NEAR(draws[1]->f(0), middle.x, 1e-6);
    EXPECT_NEAR(draws[1]->f(1), middle.y, 1e-6);
}

TEST_F(MeshShow, FilledCellsTakeTheirValuesColoursAndRegionZeroIsRefused) {
    mesh_test::make_grid(mesh, 1, 1, 0);
    mesh.draw_mesh(drawing, mesh.pos, mesh.cellreg, 0, true, 1);
    EXPECT_EQ(count(drawn(), DLpolyfill), 2);
    mesh.cellreg[2] = 0;
    test_support::LogCapture quiet;
    try {
        mesh.draw_mesh(drawing, mesh.pos, mesh.cellreg, 0, true, 1);
        FAIL() << "a cell of region 0 was filled";
    } catch (const RTException& e) {
        EXPECT_NE(std::string(e.message()).find("ZERO REGION"), std::string::npos) << e.message();
    }
}

TEST_F(MeshShow, AMeshWithoutNodesDrawsNothing) {
    mesh.select_basis(2, 1, 0);
    mesh.show_mesh(drawing, DRect2{0, 0, 1, 1}, "x", "y", mesh.cellreg, false);
    EXPECT_TRUE(drawn().empty());
}

// The 3D outline is the box's frame: its edges, the three axis names and the box values.
TEST_F(MeshShow, TheOutlineOfATetrahedralMeshIsItsBoxFrameWithTheAxisNames) {
    std::unique_ptr<Domain> cube = tet_test::box_domain();
    tet_test::make_linked_grid(mesh, cube.get(), 2);
    ViewPoint view;
    mesh.draw_outline(drawing, mesh.bbox, view, "X", "Y", "Z");
    const std::vector<Record> records = drawn();
    EXPECT_GE(count(records, DLline), 9);
    std::vector<std::string> names;
    for (const Record& r : records) {
        if (r.op != DLprint) continue;
        std::string text;
        for (uint32_t word : r.data)
            for (int b = 0; b < 4; ++b)
                if (char ch = static_cast<char>(word >> (8 * b) & 0xFF)) text += ch;
        names.push_back(text);
    }
    // The names and the end values of the mesh's own box, 0 to 1 on each axis.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {" 0", " 0", " 0", " 1", " 1", " 1", "X", "Y", "Z"};
    EXPECT_EQ(names, expected);
    mesh.domain = nullptr;
}

}  // namespace
