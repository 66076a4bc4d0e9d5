// The nodes of a domain edge's node list in order along the edge. The key of a node is
// how far along the edge it lies: a chord from the first joint is not monotone along a
// closed edge (which comes back to its joint) or along a curve that turns back, so a
// plan curve is keyed by its own arc length.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"

namespace {

constexpr double kTurn = 2 * std::numbers::pi;

double distance3(const DPoint3& a, const DPoint3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The angle of p about the arc3's axis, from its first joint in the sense of its sweep,
// in [0, 2 pi).
double turned_angle(const Edge& edge, const DPoint3& p) {
    const DPoint3& a = edge.joint1().pos;
    auto angle = [&](const DPoint3& q) {
        if (edge.arc.axis == 'x') return std::atan2(q.z, q.y);
        if (edge.arc.axis == 'y') return std::atan2(q.z, q.x);
        return std::atan2(q.y - edge.arc.cy, q.x - edge.arc.cx);
    };
    double t = angle(p) - angle(a);
    if (edge.arc.sweep < 0) t = -t;
    t = std::fmod(t, kTurn);
    return t < 0 ? t + kTurn : t;
}

// The key of the second joint's node: the whole length of the edge.
double end_key(const Edge& edge) {
    if (edge.shape != shape_arc3) return edge.length;
    const double sweep = std::fabs(edge.arc.sweep);
    return sweep > 0 ? sweep : kTurn;
}

}  // namespace

void CompMesh::order_bnodes_one(int e, LVector& list) const {
    if (!domain || e < 1 || e > domain->edges.count()) return;
    const Edge& edge = domain->edges[e];
    if (!(edge.flags & edge_alive) || list.length() < 2) return;
    std::vector<std::pair<double, int>> keyed;
    keyed.reserve(list.length());
    bool first_seen = false;
    for (int node : list) {
        const DPoint3& p = pos[node];
        double key = 0;
        const bool joint = nodekind[node] == NodeKind::Joint;
        if (joint && nbdid[node] == edge.j1 && !first_seen) {
            first_seen = true;   // a closed edge meets its joint again at its end
        } else if (joint && nbdid[node] == edge.j2) {
            key = end_key(edge);
        } else if (edge.shape == shape_vline) {
            key = distance3(p, edge.joint1().pos);
        } else if (edge.shape == shape_arc3) {
            key = turned_angle(edge, p);
        } else {
            key = edge.distance_along(DPoint2{p.x, p.y});
        }
        keyed.emplace_back(key, node);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < static_cast<int>(keyed.size()); ++i) list[i + 1] = keyed[i].second;
}

void CompMesh::order_bnodes(LVector2& lists) const {
    for (int e = 1; e <= lists.length(); ++e) order_bnodes_one(e, lists[e]);
}
