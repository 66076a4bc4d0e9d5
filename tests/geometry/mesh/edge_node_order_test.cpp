// The node list of a domain edge put in order along the edge: from its first joint's
// node to its second's, by arc length on a plan curve (a chord from the first joint
// turns back on an arc of more than a half turn), by height on a vertical edge.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "geometry/mesh/comp_mesh.h"

namespace {

using Ints = std::vector<int>;
constexpr double kPi = std::numbers::pi;

struct Layout {
    DPoint3 point;
    int kind;   // NodeKind
    int entity;
};

// The nodes made in the given order; the list holds them in that order.
LVector make_nodes(CompMesh& mesh, const std::vector<Layout>& nodes) {
    LVector list;
    for (const Layout& n : nodes) {
        const int node = mesh.new_node(n.point, n.entity);
        mesh.nodekind[node] = static_cast<uint8_t>(n.kind);
        list.push(node);
    }
    return list;
}

Ints as_ints(const LVector& list) { return Ints(list.begin(), list.end()); }

DPoint3 on_circle(double angle) { return DPoint3{std::cos(angle), std::sin(angle), 0}; }

// An arc from (1,0) turning 5/3 of pi about the origin: nodes at 60, 150 and 240
// degrees lie 1, 1.93 and 1.73 from its start, so the chord would put 240 before 150.
TEST(EdgeNodeOrder, AnArcTurningBackIsOrderedByArcLength) {
    Domain domain{nullptr};
    const int start = domain_test::joint(domain, 1, 0);
    const int e = Edge::make_arc_edge(domain.edges, start, 0, 0, arc_rotated, DPoint2{0, 0}, 0, 5 * kPi / 3,
                                      &domain.bounds, TextLoc{}, nullptr);
    const Edge& edge = domain.edges[e];
    CompMesh mesh{nullptr, false, false};
    mesh.domain = &domain;
    LVector list = make_nodes(mesh, {{on_circle(4 * kPi / 3), NodeKind::Edge, e},
                                     {edge.joint2().pos, NodeKind::Joint, edge.j2},
                                     {on_circle(kPi / 3), NodeKind::Edge, e},
                                     {edge.joint1().pos, NodeKind::Joint, edge.j1},
                                     {on_circle(5 * kPi / 6), NodeKind::Edge, e}});
    mesh.order_bnodes_one(e, list);
    EXPECT_EQ(as_ints(list), (Ints{4, 3, 5, 1, 2}));
}

// A vertical edge by the distance from its first joint, the joint nodes at the ends;
// a dead edge's list is left as it is.
TEST(EdgeNodeOrder, AVerticalEdgeIsOrderedUpwardsAndADeadEdgeIsLeftAlone) {
    Domain domain{nullptr};
    domain.dim = 3;
    const int bottom = domain.joints.new_joint(DPoint3{0, 0, 0}, 0);
    const int top = domain.joints.new_joint(DPoint3{0, 0, 2}, 0);
    const int v = Edge::new_vline_edge(domain.edges, bottom, top, &domain.bounds, "", nullptr);
    ASSERT_EQ(domain.edges[v].shape, shape_vline);
    CompMesh mesh{nullptr, false, false};
    mesh.domain = &domain;
    const std::vector<Layout> nodes = {{{0, 0, 1.5}, NodeKind::Edge, v},
                                       {{0, 0, 2}, NodeKind::Joint, top},
                                       {{0, 0, 0.5}, NodeKind::Edge, v},
                                       {{0, 0, 0}, NodeKind::Joint, bottom}};
    LVector list = make_nodes(mesh, nodes);
    mesh.order_bnodes_one(v, list);
    EXPECT_EQ(as_ints(list), (Ints{4, 3, 1, 2}));
    domain.edges[v].flags &= ~edge_alive;
    LVector dead = make_nodes(mesh, nodes);
    const Ints made = as_ints(dead);
    mesh.order_bnodes_one(v, dead);
    EXPECT_EQ(as_ints(dead), made);
}

}  // namespace
