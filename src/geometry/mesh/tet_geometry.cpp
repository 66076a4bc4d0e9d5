// Tetrahedron geometry of CoreMesh: signed volumes of four points, four nodes or a
// cell, the volume coordinates of a point in a straight or curved tetrahedron (the
// inside test of the point search), and the triangle and face-plane measures the 3D
// front works with.
#include <cmath>

#include "baselib/numerics/planes.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/locator.h"

namespace {

DPoint3 minus(const DPoint3& p, const DPoint3& q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }

DPoint3 cross(const DPoint3& u, const DPoint3& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

double dot(const DPoint3& u, const DPoint3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

}  // namespace

double CoreMesh::tet_volume(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d) {
    return dot(minus(d, a), cross(minus(b, a), minus(c, a))) / 6;
}

double CoreMesh::tet_volume_of_nodes(int p, int q, int r, int t) const {
    return tet_volume(pos[p], pos[q], pos[r], pos[t]);
}

double CoreMesh::cell_volume3(int c) const {
    return tet_volume_of_nodes(nodix(c, 1), nodix(c, 2), nodix(c, 3), nodix(c, 4));
}

double CoreMesh::tet_coordinates(int c, const DPoint3& point, Locator& locator) const {
    double coords[4];
    double smallest = tet_min_barycentric(coords, pos[nodix(c, 1)], pos[nodix(c, 2)], pos[nodix(c, 3)],
                                          pos[nodix(c, 4)], point);
    locator.set_coordinates(coords);
    return smallest;
}

double CoreMesh::curved_tet_min_coordinate(int c, Locator& locator) {
    load_element(*locator.element, c);
    locator.localize(locator.point);
    return locator.min_coordinate(3);
}

// The first three coordinates only: on a tetrahedron the fourth follows from them, and
// a cell of another shape is measured by the three it has.
double CoreMesh::cell_min_reference_coordinate(int c, Locator& locator) {
    load_element(*locator.element, c);
    locator.localize(locator.point);
    return std::fmin(locator.p, std::fmin(locator.q, locator.r));
}

bool CoreMesh::point_in_triangle3d(const DPoint3& K, const DPoint3& L, const DPoint3& M, const DPoint3& P,
                                   const Plane& plane, double tol) {
    const double limit = tol * tol * plane.A;
    const DPoint3* corners[4] = {&K, &L, &M, &K};
    for (int i = 0; i < 3; ++i) {
        const DPoint3& from = *corners[i];
        const DPoint3& to = *corners[i + 1];
        if (dot(cross(minus(P, from), minus(to, from)), plane.N) > limit) return false;
    }
    return true;
}

double CoreMesh::min_face_distance4(const Plane& plane1, const Plane& plane2, const Plane& plane3,
                                    const Plane& plane4, const DPoint3& P) {
    double smallest = plane1.distance(P) * plane1.A;
    for (const Plane* plane : {&plane2, &plane3, &plane4}) {
        double d = plane->distance(P) * plane->A;
        if (d < smallest) smallest = d;
    }
    return smallest;
}
