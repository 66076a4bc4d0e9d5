// The OpenGL records of Drawing: a surface's bounding box with its outline and axis
// letters, coloured indexed triangles and lines, and plain line lists. They go into the
// page's data list whatever list is current, for the panes that draw with OpenGL.
#include <algorithm>

#include "drawing/draw_list.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/drawing.h"

namespace {

constexpr int kGlLines = 1;       // the primitive modes of DLglBegin
constexpr int kGlTriangles = 4;
constexpr float kOutlineGray = 0.75f;
constexpr double kBoxWidening = 0.1;   // of each range, on each side
constexpr double kLetterSize = 0.05;   // of the largest range

void put_colour(DrawList& list, float grey) {
    list.put_header(DLglColor4, 4);
    list.put4(grey, grey, grey, grey);
}

void put_count_header(DrawList& list, int op, int64_t entries, int words) {
    list.put_header(op, static_cast<uint32_t>(entries * words));
}

// The box's twelve edges, then the letters X and Y in its bottom plane and Z in its
// back plane, as point pairs: widened box w, centre c of the box before widening, letter
// size s.
SPoint3Vector box_outline(const DRect3& w, const DPoint3& c, double s) {
    const double h = s / 2;
    SPoint3Vector points;
    auto line = [&points](double x0, double y0, double z0, double x1, double y1, double z1) {
        points.push(SPoint3{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(z0)});
        points.push(SPoint3{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(z1)});
    };
    for (double z : {w.z0, w.z1}) {
        line(w.x0, w.y0, z, w.x1, w.y0, z);
        line(w.x1, w.y0, z, w.x1, w.y1, z);
        line(w.x1, w.y1, z, w.x0, w.y1, z);
        line(w.x0, w.y1, z, w.x0, w.y0, z);
    }
    const double corners[4][2] = {{w.x0, w.y0}, {w.x1, w.y0}, {w.x1, w.y1}, {w.x0, w.y1}};
    for (const auto& k : corners) line(k[0], k[1], w.z0, k[0], k[1], w.z1);
    // X below the middle of the front edge.
    line(c.x - h, w.y0 - s, w.z0, c.x + h, w.y0 - 2 * s, w.z0);
    line(c.x + h, w.y0 - s, w.z0, c.x - h, w.y0 - 2 * s, w.z0);
    // Y left of the middle of the left edge.
    line(w.x0 - s, c.y - h, w.z0, w.x0 - 1.5 * s, c.y, w.z0);
    line(w.x0 - s, c.y + h, w.z0, w.x0 - 1.5 * s, c.y, w.z0);
    line(w.x0 - 1.5 * s, c.y, w.z0, w.x0 - 2 * s, c.y, w.z0);
    // Z beside the vertical edge, in the back plane.
    line(w.x0 - 2 * s, w.y1, c.z - h, w.x0 - 2 * s, w.y1, c.z + h);
    line(w.x0 - 2 * s, w.y1, c.z + h, w.x0 - s, w.y1, c.z - h);
    line(w.x0 - s, w.y1, c.z - h, w.x0 - s, w.y1, c.z + h);
    return points;
}

}  // namespace

DrawList& Drawing::gl_list() {
    if (!page || !page->DataList) rt_trap("An OpenGL record needs a page");
    return *page->DataList;
}

void Drawing::gl_box(DRect3& box) {
    DrawList& list = gl_list();
    list.put_header(DLglBoundBox, 6);
    for (double v : {box.x0, box.x1, box.y0, box.y1, box.z0, box.z1}) list.put_float(static_cast<float>(v));
    const DPoint3 centre{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2, (box.z0 + box.z1) / 2};
    const DPoint3 range{box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0};
    const double letter = kLetterSize * std::max({range.x, range.y, range.z});
    box.x0 -= kBoxWidening * range.x, box.x1 += kBoxWidening * range.x;
    box.y0 -= kBoxWidening * range.y, box.y1 += kBoxWidening * range.y;
    box.z0 -= kBoxWidening * range.z, box.z1 += kBoxWidening * range.z;
    put_colour(list, kOutlineGray);
    list.glBegin(kGlLines);
    const SPoint3Vector outline = box_outline(box, centre, letter);
    put_count_header(list, DLglLineList, outline.length(), 3);
    list.put_points3(outline);
    list.put_header(DLglEnd, 0);
}

void Drawing::gl_triangles(const SPoint4Vector& vertices, const LPoint3Vector& cells) {
    DrawList& list = gl_list();
    list.glBegin(kGlTriangles);
    put_count_header(list, DLglColorIndexedVerts, vertices.length(), 4);
    list.put_points4(vertices);
    put_count_header(list, DLglVertIndexedCells, cells.length(), 3);
    list.put_triples(cells);
    list.put_header(DLglEnd, 0);
}

void Drawing::gl_lines(const LPointVector& pairs) {
    DrawList& list = gl_list();
    put_colour(list, 0);
    list.glBegin(kGlLines);
    put_count_header(list, DLglVertIndexedLines, pairs.length(), 2);
    list.put_pairs(pairs);
    list.put_header(DLglEnd, 0);
}

void Drawing::gl_line_list(const SPoint3Vector& points) {
    DrawList& list = gl_list();
    put_colour(list, kOutlineGray);
    list.glBegin(kGlLines);
    put_count_header(list, DLglLineList, points.length(), 3);
    list.put_points3(points);
    list.put_header(DLglEnd, 0);
}
