// The 2D mesh drawn into a drawing: every live cell as its outline (each interior side
// once) or filled with the colour of its value, straight or curved. The status pane
// shows the mesh this way while it is made and refined.
#include <algorithm>

#include "baselib/runtime/error_raisers.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/locator.h"

namespace ln = local_numbering;

namespace {

// A curved side is drawn through the points at a quarter, a half and three quarters.
constexpr double kSidePieces[] = {0.25, 0.5, 0.75};
// The outline of a filled cell: all three sides.
constexpr int kAllSides = 7;

DPoint2 plane(const DPoint3& p) { return DPoint2{p.x, p.y}; }

bool live(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }
bool warped(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::WARPED) != 0; }

int largest_value(const LVector& values) {
    int n = 0;
    for (int i = 1; i <= values.length(); ++i) n = std::max(n, static_cast<int>(values[i]));
    return n;
}

int cell_colour(const Drawing& drawing, const LVector& values, int c, int n) {
    const int value = c <= values.length() ? values[c] : 0;
    return PlotStyle::color_index(drawing.style, value, n);
}

// Reference coordinates of the point t of the way from vertex a to vertex b (coordinate
// v - 1 belongs to vertex v).
void side_coordinates(double out[4], int a, int b, double t) {
    double from[4] = {0, 0, 0, 0}, to[4] = {0, 0, 0, 0};
    from[a - 1] = 1;
    to[b - 1] = 1;
    lerp_coordinates(out, from, to, t);
}

DPoint2 side_point(Element& element, int a, int b, double t) {
    double coords[4];
    side_coordinates(coords, a, b, t);
    DPoint3 p;
    element.map_point(p, coords);
    return plane(p);
}

// An interior side once, from its higher-numbered cell; boundary and jump sides always;
// every side of the cell when a region is given.
bool side_drawn(const CoreMesh& mesh, int c, int k, int region) { return region > 0 || mesh.nabor(c, k) < c; }

void outline_cell(CoreMesh& mesh, Drawing& drawing, const DPoint3Vector& positions, int c, int region) {
    Element& element = mesh.scratch_element();
    const bool curved = warped(mesh, c);
    if (curved) mesh.load_element(element, c);
    for (int k = 1; k <= 3; ++k) {
        if (!side_drawn(mesh, c, k, region)) continue;
        const int a = ln::kTriangleSide[k][0], b = ln::kTriangleSide[k][1];
        drawing.move(plane(positions[mesh.nodix(c, a)]));
        if (curved)
            for (double t : kSidePieces) drawing.draw(side_point(element, a, b, t));
        drawing.draw(plane(positions[mesh.nodix(c, b)]));
    }
}

void fill_cell(CoreMesh& mesh, Drawing& drawing, const DPoint3Vector& positions, int c, int colour) {
    const int edge = drawing.style ? drawing.style->axis_colour : 1;
    const DPoint2 p1 = plane(positions[mesh.nodix(c, 1)]);
    const DPoint2 p2 = plane(positions[mesh.nodix(c, 2)]);
    const DPoint2 p3 = plane(positions[mesh.nodix(c, 3)]);
    if (mesh.curved && warped(mesh, c)) {
        Element& element = mesh.scratch_element();
        mesh.load_element(element, c);
        const DPoint2 ring[6] = {p1, side_point(element, 1, 2, 0.5), p2, side_point(element, 2, 3, 0.5),
                                 p3, side_point(element, 3, 1, 0.5)};
        drawing.fill_curved_triangle(ring, colour, edge, kAllSides);
    } else {
        drawing.fill_triangle(p1, p2, p3, colour, edge, kAllSides);
    }
}

}  // namespace

void CoreMesh::draw_mesh(Drawing& drawing, const DPoint3Vector& positions, const LVector& values, int region,
                         bool fill, int n) {
    for (int c = 1; c <= ncells; ++c) {
        if (!live(*this, c)) continue;
        if (region != 0 && cellreg[c] != region) continue;
        const int colour = cell_colour(drawing, values, c, n);
        if (fill) {
            if (cellreg[c] == 0) exec_error("ZERO REGION");
            fill_cell(*this, drawing, positions, c, colour);
        } else {
            drawing.pencolor(colour);
            outline_cell(*this, drawing, positions, c, region);
        }
    }
}

void CoreMesh::show_mesh(Drawing& drawing, const DRect2& box, const char* x_name, const char* y_name,
                         const LVector& values, bool fill) {
    if (nnodes < 1) return;
    drawing.frame_axes(box, 0, true, x_name, y_name);
    drawing.pencolor(drawing.style ? drawing.style->axis_colour : 1);
    draw_mesh(drawing, pos, values, 0, fill, largest_value(values));
}
