// Jacobians of curved (quadratic) tetrahedra. A curved cell's legs carry a bulge, the
// offset of the leg's midpoint from the straight midpoint; the quadratic map's
// Jacobian at a vertex then differs from the straight one by the bulges of the legs at
// that vertex. The ratio of the straight Jacobian to the smallest vertex Jacobian says
// how much the curved cell distorts: 1 for a straight cell, large or 100 (folded)
// when a bulge pulls a vertex's corner flat.
#include <algorithm>

#include "baselib/numerics/point_math.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace ln = local_numbering;
namespace pm = point_math;

namespace {

constexpr double kFolded = 100;   // the ratio of a cell whose corner Jacobian is not positive

// The bulge of the leg joining local vertices p and q of cell c; zero for p = q or a
// cell without the leg.
DPoint3 bulge_between(const CompMesh& m, int c, int p, int q) {
    if (p == q || !m.validlegs || m.bulge.length() == 0) return {};
    const int leg = m.legix(c, ln::kLegOfPair[p][q]);
    return leg > 0 && leg <= m.bulge.length() ? m.bulge[leg] : DPoint3{};
}

}  // namespace

double CompMesh::nodal_jacobian(int c, int vertex) const {
    const DPoint3& X4 = pos[nodix(c, 4)];
    DPoint3 D[4];
    for (int j = 1; j <= 3; ++j) {
        D[j] = pm::sub(pos[nodix(c, j)], X4);
        if (vertex >= 1)
            D[j] = pm::add_scaled(D[j], 4, pm::sub(bulge_between(*this, c, vertex, j), bulge_between(*this, c, vertex, 4)));
    }
    return pm::dot(D[2], pm::cross(D[1], D[3]));
}

double CompMesh::jacobian_ratio(int c) {
    if (!(cellflags[c] & CellFlag::WARPED)) return 1;
    const double J0 = nodal_jacobian(c, 0);
    double smallest = 1e300;
    for (int k = 1; k <= dim + 1; ++k) smallest = std::min(smallest, nodal_jacobian(c, k));
    return smallest > 0 ? J0 / smallest : kFolded;
}

double CompMesh::leg_jacobian_ratio(int a, int b, int leg) {
    double ratio = 1;
    for (int c : legcells[leg]) {
        if (c <= 0 || !(cellflags[c] & CellFlag::WARPED)) continue;
        const double J0 = nodal_jacobian(c, 0);
        const double Je = std::min(nodal_jacobian(c, node_slot(c, a)), nodal_jacobian(c, node_slot(c, b)));
        if (Je > 0)
            ratio = std::max(ratio, J0 / Je);
        else
            ratio = kFolded;
    }
    return ratio;
}

bool CompMesh::max_jacobian_ratio(const LVector& cells, double& out) {
    out = 1;
    bool curved = false;
    for (int c : cells) {
        if (c <= 0 || !(cellflags[c] & CellFlag::WARPED)) continue;
        curved = true;
        out = std::max(out, jacobian_ratio(c));
    }
    return curved;
}
