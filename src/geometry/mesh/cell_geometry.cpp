// Cells of CoreMesh in an Element: loading one cell's topology and vertex positions,
// the physical centre of a cell, its measure and its size relative to the desired one,
// the smallest reference coordinate of a point (the inside test of the point search),
// and placing a Locator at a node.
#include <cmath>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/locator.h"
#include "geometry/mesh/mesh_messages.h"

namespace {

// The ideal measure of a cell of side s: 0.433 s^2 for the equilateral triangle and
// 0.11785 s^3 for the regular tetrahedron, as their reciprocals.
constexpr double kPerEquilateralTriangle = 2.3094688221709005;
constexpr double kPerRegularTet = 8.485362749257531;

[[noreturn]] void raise_with_basis(const char* format, const BasisDesc& basis) {
    exec_error(mesh_messages::compose(find_thread_context(-1), format_text(format, basis.name)));
}

bool is_line(const BasisDesc& basis) { return basis.id >= basis_id::line2 && basis.id <= basis_id::line4; }

// The coordinates of the point in straight cell c (a line or a triangle by the basis)
// and their minimum. A line is measured from vertex 2 towards vertex 1, so that the
// first coordinate belongs to vertex 1 as in the basis.
double straight_coordinates(const CoreMesh& mesh, int c, const BasisDesc& basis, const DPoint3& point, double out[4]) {
    const LMatrix& v = mesh.nodix;
    out[0] = out[1] = out[2] = out[3] = 0;
    if (is_line(basis)) return segment_min_coordinate(out, mesh.pos[v(c, 2)], mesh.pos[v(c, 1)], point);
    return triangle_min_barycentric(out, mesh.pos[v(c, 1)], mesh.pos[v(c, 2)], mesh.pos[v(c, 3)], point);
}

}  // namespace

void CoreMesh::load_element(Element& element, int c) {
    if (element.mesh != this || !element.attached || element.ubasis != ubasis || element.xbasis != xbasis)
        element.attach(*this);
    if (c <= 0) return;
    element.cell = c;
    element.region = cellreg[c];
    element.curved = (cellflags[c] & CellFlag::WARPED) != 0;
    int n = element.dim + 1;
    for (int k = 1; k <= n; ++k) {
        element.enabor[k] = nabor(c, k);
        element.enodix[k] = nodix(c, k);
        element.esidix[k] = validsides ? sidix(c, k) : 0;
    }
    if (element.dim == 3)
        for (int k = 1; k <= 6; ++k) element.elegix[k] = validlegs ? legix(c, k) : 0;
    // Coefficients gathered for the last cell are not this cell's.
    element.clear_sources();
    element.load_geometry();
    element.straight_measure();
}

DPoint3 CoreMesh::map_to_cell(int c, Element& element) {
    BasisPoint at;
    for (int k = 0; k < 4; ++k) at.coord[k] = ref_centroids[dim].coord[k];
    DVector& value = element.xvalues;
    basis_values(value, *xbasis, at);
    DPoint3 centre;
    auto add = [&](double w, const DPoint3& p) {
        centre.x += w * p.x;
        centre.y += w * p.y;
        centre.z += w * p.z;
    };
    for (int i = 1; i <= nverts; ++i) add(value[i], pos[nodix(c, i)]);
    if (!(cellflags[c] & CellFlag::WARPED) || xbasis->ndof <= nverts) return centre;
    if (dim == 2 && validsides) {
        for (int k = 1; k <= 3; ++k)
            if (int s = sidix(c, k); s > 0 && s <= bulge.length()) add(value[3 + k], bulge[s]);
    } else if (dim == 3 && validlegs) {
        for (int k = 1; k <= 6; ++k)
            if (int l = legix(c, k); l > 0 && l <= bulge.length()) add(value[4 + k], bulge[l]);
    } else if (dim == 1 && c <= bulge.length()) {
        add(value[3], bulge[c]);
    }
    return centre;
}

double CoreMesh::cell_measure(int c, Element& element) {
    if (element.xbasis != xbasis) element.attach(*this);
    load_element(element, c);
    return element.cell_area(dim);
}

double CoreMesh::cell_scale(int c, double measure) {
    if (!scaled || nodix(c, 1) <= 0 || nodix(c, 2) <= 0) return 0;
    double sum = 0;
    int count = 0;
    for (int k = 1; k <= nverts; ++k) {
        int n = nodix(c, k);
        if (n > 0 && nodescale[n] > 0) {
            sum += nodescale[n];
            ++count;
        }
    }
    if (count == 0) return 0;
    double s = sum / count;
    switch (dim) {
        case 1: return measure / s;
        case 2: return measure * kPerEquilateralTriangle / (s * s);
        case 3: return measure * kPerRegularTet / (s * s * s);
        default: return 0;
    }
}

// Straight cells by their vertices (the locator's element is not loaded), curved
// triangles and tetrahedra by localising in the loaded cell.
double CoreMesh::cell_min_coordinate(int c, Locator& locator) {
    const BasisDesc& basis = cellflags[c] & CellFlag::WARPED ? *xbasis : *vbasis;
    if (is_line(basis) || basis.id == basis_id::tri3) {
        double coords[4];
        double m = straight_coordinates(*this, c, basis, locator.point, coords);
        locator.set_coordinates(coords);
        return m;
    }
    switch (basis.id) {
        case basis_id::tri6:
        case basis_id::tri9:
        case basis_id::tri10:
            load_element(*locator.element, c);
            locator.localize(locator.point);
            return locator.min_coordinate(2);
        case basis_id::tet4: return tet_coordinates(c, locator.point, locator);
        case basis_id::tet10:
        case basis_id::tet20: return curved_tet_min_coordinate(c, locator);
        default: raise_with_basis("Bad Cell Type (%s)", basis);
    }
}

double CoreMesh::straight_min_coordinate(int c, const DPoint3& point) {
    const BasisDesc& basis = cellflags[c] & CellFlag::WARPED ? *xbasis : *vbasis;
    double coords[4];
    if (is_line(basis) || basis.id == basis_id::tri3) return straight_coordinates(*this, c, basis, point, coords);
    if (basis.id == basis_id::tet4) {
        const LMatrix& v = nodix;
        return tet_min_barycentric(coords, pos[v(c, 1)], pos[v(c, 2)], pos[v(c, 3)], pos[v(c, 4)], point);
    }
    raise_with_basis("Bad Cell Geometry (%s)", basis);
}

int CoreMesh::locate_at_node(Locator& locator, int n, int c) {
    if (c == 0) {
        int best_region = 0;
        for (int e : nodecells[n])
            if (e > 0 && (c == 0 || cellreg[e] > best_region)) {
                c = e;
                best_region = cellreg[e];
            }
        if (c == 0) return 0;
    }
    load_element(*locator.element, c);
    int slot = node_slot(c, n);
    if (slot == 0) return 0;
    locator.at_reference_point((*vbasis->nodes)[slot].coord, pos[n]);
    // The placement clears the vertex slot; the caller reads it afterwards.
    locator.node = static_cast<uint8_t>(slot);
    return c;
}
