// The bulges of the curved legs of a tetrahedral mesh: a leg on a curved domain edge
// bends to the point halfway along the edge between its ends (by the length of a traced
// path, which on an unevenly parametrised curve is not the parameter midpoint), a leg
// on a curved face to its midpoint pushed onto the face.
#include <cmath>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {

constexpr int kPathPoints = 8;
constexpr int kPathCapacity = 17;

DPoint3 midpoint(const DPoint3& a, const DPoint3& b) { return point_math::scaled(add(a, b), 0.5); }

// The local number (1 .. 6) of leg l in cell c; 0 when the cell does not list it.
int local_leg(const CoreMesh& mesh, int c, int l) {
    for (int k = 1; k <= 6; ++k)
        if (mesh.legix(c, k) == l) return k;
    return 0;
}

}  // namespace

void CompMesh::trace_path(int a, int b, int e, DVector& dist, DPoint3Vector& px, Evaluator& evaluator) {
    dist.set_name("dist");
    px.set_name("px");
    dist.resize(kPathPoints, kPathCapacity);
    px.resize(kPathPoints, kPathCapacity);
    const DPoint3 &A = pos[a], &B = pos[b];
    px[1] = A;
    px[kPathPoints] = B;
    Edge& edge = domain->edges[e];
    const double scale = a <= nodescale.length() ? nodescale[a] : 0;
    for (int k = 1; k <= kPathPoints - 2; ++k) {
        DPoint3 point = add(A, point_math::scaled(sub(B, A), k / 7.0));
        if (edge.shape != shape_arc3) {
            domain->lift_to_edge(e, point, evaluator);
        } else {
            for (int f : edge.faces) {
                const Face& face = domain->faces[f];
                if (face.alive && face.shape == face_sidewall)
                    domain->push_to_surface(point, face.surface_fn, face.gradient_fn, evaluator, scale);
            }
        }
        px[k + 1] = point;
    }
    dist[1] = 0;
    for (int j = 2; j <= kPathPoints; ++j) dist[j] = dist[j - 1] + distance(px[j], px[j - 1]);
}

void CompMesh::push_to_edge_3d(DPoint3& out, int a, int b, int e, DVector& dist, DPoint3Vector& px,
                               Evaluator& evaluator) {
    if (dim != 3) exec_error("call to push_to_edge_3d is not 3D!");
    trace_path(a, b, e, dist, px, evaluator);
    const double half = dist[kPathPoints] / 2;
    int j = 2;
    while (j < kPathPoints && dist[j] < half) ++j;
    const double span = dist[j] - dist[j - 1];
    const double w = span > 0 ? (half - dist[j - 1]) / span : 0;
    out = add(px[j - 1], point_math::scaled(sub(px[j], px[j - 1]), w));
}

void CompMesh::midsides3(Evaluator& evaluator) {
    TRACE_OWNED("CompMesh::midsides3", thread);
    if (!domain || !curved || gorder <= 1) return;
    bulge.set_name("bulge");
    if (bulge.length() < nlegs) bulge.resize(nlegs, maxlegs);
    DVector dist;
    DPoint3Vector px;
    for (int i = 1; i <= nlegs; ++i) {
        if (!(legflags[i] & LegFlag::LIVE) || !(legflags[i] & LegFlag::WARPED)) continue;
        if (legcells[i].length() == 0) continue;
        const int c = legcells[i][1];
        const int k = local_leg(*this, c, i);
        if (k == 0) continue;
        int p = 0, q = 0;
        cell_leg_vertices(p, q, c, k);
        load_element(evaluator.element, c);
        const DPoint3 M = midpoint(pos[p], pos[q]);
        DPoint3 out = M;
        if (const int t = shared_edge(p, q); t > 0) {
            push_to_edge_3d(out, p, q, t, dist, px, evaluator);
        } else if (const int f = shared_face(p, q); f > 0) {
            const Face& face = domain->faces[f];
            const double scale = p <= nodescale.length() ? (nodescale[p] + nodescale[q]) / 2 : 0;
            domain->push_to_surface(out, face.surface_fn, face.gradient_fn, evaluator, scale);
        }
        bulge[i] = sub(out, M);
    }
}
