// FrontMesh, triangle fronts: the vertex data of the advance. Each live node gets the
// direction it would move in (the mean normal of its faces, or the pull of a lopsided
// ring), the point one local spacing along it, that step, and the solid angle of the
// unmeshed side around it, by which the driver orders the advances.
#include <algorithm>
#include <cmath>

#include "baselib/numerics/point_math.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/front_mesh.h"

using namespace point_math;

namespace {

// Below this length of the mean normal the faces around a node disagree.
constexpr double kDisagreeingFaces = 0.8;
// Above this length of the mean ring direction the ring is lopsided.
constexpr double kLopsidedRing = 0.01;
// The ring direction is turned round when it runs this far against the normal.
constexpr double kAgainstNormal = -0.01;
// integrate_scale's step, of the latest spacing.
constexpr double kWalkStep = 0.05;

DPoint3 unit_or_zero(const DPoint3& v) {
    const double length = norm(v);
    return length > 0 ? point_math::scaled(v, 1 / length) : v;
}

}  // namespace

double FrontMesh::integrate_scale(DPoint3& out, const DPoint3& start, const DPoint3& dir, double scale) {
    out = start;
    double h = scale;
    // A spacing of no length would never cover anything: the walk stops where it is.
    for (double sum = 0; sum < 1 && h > 0;) {
        const DPoint3 step = point_math::scaled(dir, kWalkStep * h);
        out = add(out, step);
        const double g = spacing_at(out);
        sum += norm(step) / ((h + g) / 2);
        h = g;
    }
    return distance(out, start);
}

void FrontMesh::vertex_data(int node) {
    rebuild_vertex(node);
    if (node < 1 || node > nnodes || !(nodeflags[node] & NodeFlag::LIVE)) return;
    const LVector& ring = nearset[node];
    const int n = ring.length();
    if (n <= 2) return;
    const DPoint3& at = pos[node];
    DPoint3 e{0, 0, 0}, N{0, 0, 0};
    for (int r : ring) e = add(e, unit_or_zero(sub(pos[r], at)));
    e = point_math::scaled(e, 1.0 / n);
    const LVector& faces = nodecells[node];
    const int counted = std::min(n, faces.length());
    for (int k = 1; k <= counted; ++k) N = add(N, facedata[faces[k]].N);
    if (counted > 0) N = point_math::scaled(N, 1.0 / counted);
    DPoint3 dir = N;
    // Faces that disagree around a lopsided ring: the ring's pull, turned to the front.
    if (norm(N) <= kDisagreeingFaces && norm(e) > kLopsidedRing)
        dir = dot(e, N) < kAgainstNormal ? point_math::scaled(e, -1) : e;
    dir = unit_or_zero(dir);
    protodir[node] = dir;
    DPoint3 p;
    protoscale[node] = integrate_scale(p, at, dir, nodescale[node]);
    protopos[node] = p;
    double sum = 0;
    for (int k = 1; k <= n; ++k) {
        const DPoint3& rk = pos[ring[k]];
        const DPoint3& rn = pos[ring[k % n + 1]];
        const double term = at.solid_angle_fraction(p, rn, rk);
        sum += tet_volume(p, rn, rk, at) > 0 ? term : -term;
    }
    if (sum < 0) sum += 1;
    solidang[node] = sum;
    // The driver orders its advances by the solid angle: it must see the change.
    touch_node(node);
}
