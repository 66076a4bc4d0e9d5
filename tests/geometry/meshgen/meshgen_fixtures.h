// Small computational meshes for the splitting and smoothing tests: builders of 1D and
// 2D meshes at an order, a field linked into a mesh as the interpolant of a function,
// the field's value at a point and its largest error in cells, and the conformity of a
// triangle mesh.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_fixtures.h"

namespace meshgen_test {

using Field = std::function<double(const DPoint3&)>;

// The options of the full check of a computational mesh: coefficients, warp flags,
// neighbours sharing their vertices, measures, sides and legs.
constexpr int kFullCheck = 319;

// Neighbours, sides with reference nodes and the numbering of the order.
inline void finish_2d(CompMesh& mesh, int order) {
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
    mesh.set_basis(2, order, 0);
    mesh.build_coefficients();
}

inline void make_comp_2d(CompMesh& mesh, std::initializer_list<DPoint3> points,
                         std::initializer_list<std::vector<int>> cells, int order = 1) {
    mesh_test::make_2d(mesh, points, cells);
    finish_2d(mesh, order);
}

// Line cells between consecutive points of xs.
inline void make_comp_1d(CompMesh& mesh, const std::vector<double>& xs, int order = 1) {
    mesh.select_basis(1, 1, 0);
    for (double x : xs) mesh.new_node({x, 0, 0}, 0);
    for (int i = 1; i < static_cast<int>(xs.size()); ++i) mesh.new_cell1d(i, i + 1, 1);
    mesh.resolve_nabors1();
    mesh.build_side_lists(false);
    mesh.set_basis(1, order, 0);
    mesh.build_coefficients();
}

// u becomes the mesh's one field, the interpolant of f cell by cell.
inline void link_field(CompMesh& mesh, DVector& u, const Field& f) {
    u.resize(mesh.meshdof);
    u.fill(0);
    mesh.ucoflist = {&u};
    mesh.ucofnum.resize(0);
    mesh.ucofnum.push(mesh.ubasis_ndof);
    Element& element = mesh.scratch_element();
    DVector nodal;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        mesh.load_element(element, c);
        nodal.resize(element.ndof);
        for (int d = 1; d <= element.ndof; ++d) {
            DPoint3 at;
            element.map_point(at, (*mesh.ubasis->nodes)[d].coord);
            nodal[d] = f(at);
        }
        element.get_tslice(nodal);
        element.scatter_tslice(u, element.ndof);
    }
}

// The field's value at a point of the mesh, through the first live cell that holds it.
inline double field_at(CompMesh& mesh, const DVector& u, const DPoint3& point) {
    Element& element = mesh.scratch_element();
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE) || mesh.straight_min_coordinate(c, point) < -1e-12) continue;
        mesh.load_element(element, c);
        element.locator.localize(point);
        return element.locator.interpolate_global(u);
    }
    return NAN;
}

// The largest difference between the field and f in the cells (every live cell when
// the list is empty), at each cell's dof points and its centroid (in 3D too).
inline double worst_dof_error(CompMesh& mesh, const DVector& u, const Field& f, const std::vector<int>& cells = {}) {
    std::vector<int> all;
    for (int c = 1; cells.empty() && c <= mesh.ncells; ++c)
        if (mesh.cellflags[c] & CellFlag::LIVE) all.push_back(c);
    Element& element = mesh.scratch_element();
    double worst = 0;
    for (int c : cells.empty() ? all : cells) {
        mesh.load_element(element, c);
        std::vector<DPoint3> points;
        for (int d = 1; d <= element.ndof; ++d) {
            DPoint3 at;
            element.map_point(at, (*mesh.ubasis->nodes)[d].coord);
            points.push_back(at);
        }
        DPoint3 centre{};
        const int corners = mesh.dim + 1;
        for (int k = 1; k <= corners; ++k) {
            centre.x += mesh.pos[mesh.nodix(c, k)].x / corners;
            centre.y += mesh.pos[mesh.nodix(c, k)].y / corners;
            centre.z += mesh.pos[mesh.nodix(c, k)].z / corners;
        }
        points.push_back(centre);
        for (const DPoint3& p : points) {
            element.locator.localize(p);
            worst = std::max(worst, std::fabs(element.locator.interpolate_global(u) - f(p)));
        }
    }
    return worst;
}

// Twice the signed area of triangle c.
inline double twice_area(const CoreMesh& mesh, int c) {
    const DPoint3& p = mesh.pos[mesh.nodix(c, 1)];
    const DPoint3& q = mesh.pos[mesh.nodix(c, 2)];
    const DPoint3& r = mesh.pos[mesh.nodix(c, 3)];
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

inline int live_cells(const CoreMesh& mesh) {
    int n = 0;
    for (int c = 1; c <= mesh.ncells; ++c) n += (mesh.cellflags[c] & CellFlag::LIVE) != 0;
    return n;
}

// Whether a live node other than p and q lies on the segment between them.
inline bool node_inside_side(const CoreMesh& mesh, int p, int q) {
    const DPoint3& a = mesh.pos[p];
    const DPoint3& b = mesh.pos[q];
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (n == p || n == q || !(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
        const DPoint3& x = mesh.pos[n];
        double cross = (b.x - a.x) * (x.y - a.y) - (b.y - a.y) * (x.x - a.x);
        double along = (b.x - a.x) * (x.x - a.x) + (b.y - a.y) * (x.y - a.y);
        double length2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        if (std::fabs(cross) <= 1e-12 * length2 && along > 0 && along < length2) return true;
    }
    return false;
}

// Every side of a live triangle is the side of exactly one other live cell, which
// names it back, or of none and then has no positive neighbour and no node inside it:
// no hanging node.
inline bool conforming(const CoreMesh& mesh) {
    namespace ln = local_numbering;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 3; ++k) {
            int p = mesh.nodix(c, ln::kTriangleSide[k][0]);
            int q = mesh.nodix(c, ln::kTriangleSide[k][1]);
            int other = 0, count = 0;
            for (int d = 1; d <= mesh.ncells; ++d)
                if (d != c && (mesh.cellflags[d] & CellFlag::LIVE) && mesh.local_side2(d, q, p)) other = d, ++count;
            int b = mesh.nabor(c, k);
            if (count > 1 || (count == 1 && (b != other || mesh.nabor_slot(b, c) == 0)) || (count == 0 && b > 0))
                return false;
            if (count == 0 && node_inside_side(mesh, p, q)) return false;
        }
    }
    return true;
}

}  // namespace meshgen_test
