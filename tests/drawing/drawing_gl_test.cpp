// The OpenGL records of a drawing: the bounding box with its outline and letters, the
// indexed triangles and lines, and the line lists, always in the page's data list; and
// the independent decoder's reading of them from a saved list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "drawing/draw_list.h"
#include "drawing/drawing.h"
#include "drawing_fixture.h"
#include "support/temp_folder.h"

namespace {

using drawing_test::display_records;
using drawing_test::Record;

std::vector<Record> data_records(Drawing& d) {
    d.page->swap_lists();
    return display_records(*d.page->DataList);
}

std::vector<int> ops_of(const std::vector<Record>& records) {
    std::vector<int> ops;
    for (const Record& r : records) ops.push_back(r.op);
    return ops;
}

std::vector<float> floats_of(const Record& r) {
    std::vector<float> values;
    for (size_t i = 0; i < r.data.size(); ++i) values.push_back(r.f(i));
    return values;
}

// The box's record holds it as given; the caller's box comes back widened by a tenth
// of each range; the outline is the twelve edges of the widened box and the letters
// sized by a twentieth of the largest range, placed from the centre of the given box.
TEST(DrawingGl, TheBoxRecordsTheGivenBoxThenWidensItAndOutlinesIt) {
    Drawing d;
    d.select_list(PageList::label_list);   // the records go to the data list all the same
    DRect3 box{0, 0, 0, 10, 20, 30};
    d.gl_box(box);
    EXPECT_DOUBLE_EQ(box.x0, -1);
    EXPECT_DOUBLE_EQ(box.y0, -2);
    EXPECT_DOUBLE_EQ(box.z0, -3);
    EXPECT_DOUBLE_EQ(box.x1, 11);
    EXPECT_DOUBLE_EQ(box.y1, 22);
    EXPECT_DOUBLE_EQ(box.z1, 33);
    EXPECT_TRUE(d.page->LabelList->load_words() == 0);

    const std::vector<Record> records = data_records(d);
    ASSERT_EQ(ops_of(records), (std::vector<int>{DLglBoundBox, DLglColor4, DLglBegin, DLglLineList, DLglEnd}));
    EXPECT_EQ(floats_of(records[0]), (std::vector<float>{0, 10, 0, 20, 0, 30}));
    EXPECT_EQ(floats_of(records[1]), (std::vector<float>{0.75f, 0.75f, 0.75f, 0.75f}));
    EXPECT_EQ(records[2].data, (std::vector<uint32_t>{1}));
    const std::vector<float> points = floats_of(records[3]);
    ASSERT_EQ(points.size(), 20u * 2 * 3) << "12 edges and 2 + 3 + 3 letter strokes";
    struct Line {
        int index;
        float a[3], b[3];
    };
    // s = 1.5, h = 0.75, centre (5, 10, 15).
    const Line lines[] = {
        {0, {-1, -2, -3}, {11, -2, -3}},            // the first bottom edge
        {4, {-1, -2, 33}, {11, -2, 33}},            // the first top edge
        {8, {-1, -2, -3}, {-1, -2, 33}},            // the first vertical edge
        {12, {4.25f, -3.5f, -3}, {5.75f, -5, -3}},  // X
        {14, {-2.5f, 9.25f, -3}, {-3.25f, 10, -3}}, // Y
        {16, {-3.25f, 10, -3}, {-4, 10, -3}},
        {17, {-4, 22, 14.25f}, {-4, 22, 15.75f}},   // Z in the back plane
        {19, {-2.5f, 22, 14.25f}, {-2.5f, 22, 15.75f}},
    };
    for (const Line& line : lines) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(points[6 * line.index + k], line.a[k]) << line.index;
            EXPECT_FLOAT_EQ(points[6 * line.index + 3 + k], line.b[k]) << line.index;
        }
    }
}

TEST(DrawingGl, TrianglesLinesAndLineListsHaveTheirRecordForms) {
    SPoint4Vector vertices;
    vertices.push(SPoint4{0, 0, 1, 7});
    vertices.push(SPoint4{1, 0, 2, 9});
    vertices.push(SPoint4{0, 1, 3, 11});
    LPoint3Vector cells;
    cells.push(LPoint3{1, 2, 3});
    LPointVector pairs;
    pairs.push(LPoint{1, 2});
    pairs.push(LPoint{2, 3});
    SPoint3Vector no_points;

    Drawing d;
    d.select_list(PageList::footer_list);
    d.gl_triangles(vertices, cells);
    d.gl_lines(pairs);
    d.gl_line_list(no_points);
    const std::vector<Record> records = data_records(d);
    ASSERT_EQ(ops_of(records), (std::vector<int>{DLglBegin, DLglColorIndexedVerts, DLglVertIndexedCells, DLglEnd,
                                                 DLglColor4, DLglBegin, DLglVertIndexedLines, DLglEnd, DLglColor4,
                                                 DLglBegin, DLglLineList, DLglEnd}));
    EXPECT_EQ(records[0].data, (std::vector<uint32_t>{4}));
    ASSERT_EQ(records[1].data.size(), 12u);
    EXPECT_FLOAT_EQ(records[1].f(6), 2);
    EXPECT_EQ(records[1].data[7], 9u) << "the colour index is an integer word";
    EXPECT_EQ(records[2].data, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(floats_of(records[4]), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(records[6].data, (std::vector<uint32_t>{1, 2, 2, 3}));
    EXPECT_EQ(floats_of(records[8]), (std::vector<float>{0.75f, 0.75f, 0.75f, 0.75f}));
    EXPECT_TRUE(records[10].data.empty());
}

TEST(DrawingGl, TheDecoderReadsTheOpenGlRecords) {
    SPoint4Vector vertices;
    vertices.push(SPoint4{0.5f, 0, 1.25f, 7});
    vertices.push(SPoint4{1, 0, 2, 9});
    LPoint3Vector cells;
    cells.push(LPoint3{1, 2, 2});
    LPointVector pairs;
    pairs.push(LPoint{2, 1});
    Drawing d;
    DRect3 box{0, 0, 0, 1, 2, 3};
    d.gl_box(box);
    d.gl_triangles(vertices, cells);
    d.gl_lines(pairs);
    d.page->swap_lists();
    test_support::TempFolder folder;
    const std::string path = folder.path("gl.bin");
    {
        BFile out;
        out.create(drawing_test::kFileBuffer, path.c_str());
        DrawList::write_list(d.page->DataList.get(), out, 12);
        out.close_write();
    }
    auto run = drawing_test::run_tool("python3 " DRAWING_TEST_DIR "/saved_list_decoder.py " + path);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "list 12\n"
              "DLglBoundBox 6 short 0 1 0 2 0 3\n"
              "DLglColor4 4 short 0.75 0.75 0.75 0.75\n"
              "DLglBegin 1 short 1\n"
              "DLglLineList 120 short\n"
              "DLglEnd 0 short\n"
              "DLglBegin 1 short 4\n"
              "DLglColorIndexedVerts 8 short 2 entries: 0.5 0 1.25 7; 1 0 2 9\n"
              "DLglVertIndexedCells 3 short 1 entries: 1 2 2\n"
              "DLglEnd 0 short\n"
              "DLglColor4 4 short 0 0 0 0\n"
              "DLglBegin 1 short 1\n"
              "DLglVertIndexedLines 2 short 1 entries: 2 1\n"
              "DLglEnd 0 short\n"
              "end\n");
}

}  // namespace
