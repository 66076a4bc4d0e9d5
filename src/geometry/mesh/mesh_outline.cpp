// The outline of a mesh drawn as the small map beside line plots: the domain boundary
// and the region interfaces of a 2D mesh, the cells of a 1D mesh.
#include "baselib/runtime/error_raisers.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"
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

}  // namespace

void CoreMesh::draw_outline(Drawing& drawing, const DRect3& box) {
    (void)box;
    if (dim == 3) fatal_error("The outline of a 3D mesh is not available in this build.");
    drawing.pencolor(outline_colour(drawing));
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
