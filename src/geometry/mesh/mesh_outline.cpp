// The outline of a mesh drawn as the small map beside line plots: the domain boundary
// and the region interfaces of a 2D mesh, the cells of a 1D mesh, the box frame with
// its axes of a 3D mesh.
#include "baselib/numerics/bounds.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"

namespace ln = local_numbering;

namespace {

int outline_colour(const Drawing& drawing) { return drawing.style ? drawing.style->axis_colour : 1; }

DPoint2 plane(const DPoint3& p) { return DPoint2{p.x, p.y}; }

bool cell_live(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

// A side is drawn when nothing lies across it in the same region: the domain boundary,
// a periodic or jump link (negative), or a neighbour of another region.
bool outline_side(const CoreMesh& mesh, int c, int k) {
    const int across = mesh.nabor(c, k);
    return across < 1 || mesh.cellreg[across] != mesh.cellreg[c];
}

// The frame of the box widened to the mesh's, seen from the view, with the axis names.
void draw_frame3d(Drawing& drawing, const DRect3& box, const DRect3& mesh_box, ViewPoint& view, const char* x_name,
                  const char* y_name, const char* z_name) {
    Bounds scene;
    scene.clear_box();
    scene.add_rect(box);
    scene.add_rect(mesh_box);
    scene.update();
    drawing.set_box3d(scene, 0, true, true, 0, 1.1);
    drawing.set_window(drawing.frame, true);
    drawing.set_view(view);
    drawing.draw_box3d_axes(mesh_box, x_name, y_name, z_name, false);
}

}  // namespace

void CoreMesh::draw_outline(Drawing& drawing, const DRect3& box, ViewPoint& view, const char* x_name,
                            const char* y_name, const char* z_name) {
    drawing.pencolor(outline_colour(drawing));
    if (dim == 3) {
        draw_frame3d(drawing, box, bbox, view, x_name, y_name, z_name);
        return;
    }
    const DRect2 extent{bbox.x0, bbox.y0, bbox.x1, bbox.y1};
    drawing.set_range_margin(extent, 0, dim == 2);
    for (int c = 1; c <= ncells; ++c) {
        if (!cell_live(*this, c)) continue;
        if (dim == 1) {
            drawing.line(plane(pos[nodix(c, 1)]), plane(pos[nodix(c, 2)]));
            continue;
        }
        for (int k = 1; k <= 3; ++k)
            if (outline_side(*this, c, k)) draw_side_outline(drawing, c, k);
    }
}

void CoreMesh::draw_side_outline(Drawing& drawing, int c, int k) {
    drawing.pencolor(outline_colour(drawing));
    const DPoint3& p = pos[nodix(c, ln::kTriangleSide[k][0])];
    const DPoint3& q = pos[nodix(c, ln::kTriangleSide[k][1])];
    const bool warped = (cellflags[c] & CellFlag::WARPED) != 0;
    const BasisDesc* basis = warped ? xbasis : vbasis;
    if (!basis || basis->id == basis_id::tri3) {
        drawing.line(plane(p), plane(q));
        return;
    }
    Element& element = scratch_element();
    load_element(element, c);
    // The reference midpoint of side k: half of each of its two vertices (coordinate
    // v - 1 belongs to vertex v).
    double coords[4] = {0, 0, 0, 0};
    coords[ln::kTriangleSide[k][0] - 1] = 0.5;
    coords[ln::kTriangleSide[k][1] - 1] = 0.5;
    DPoint3 middle;
    element.map_point(middle, coords);
    drawing.line(plane(p), plane(middle));
    drawing.line(plane(middle), plane(q));
}
