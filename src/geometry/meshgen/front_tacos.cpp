// FrontMesh, triangle fronts: tacos. Two front faces (a, b, c) and (c, b, d) on the edge
// b-c fold towards each other by their taco angle (pi when flat, 0 when lying on each
// other). Closing one writes the tetrahedron (a, b, c, d) into the target and turns the
// two faces into (a, b, d) and (a, d, c): the front loses the ridge b-c and gains the
// leg a-d. do_tacos closes the candidates in increasing angle order until none is left,
// taking them from a heap in the order of pick_taco's scan of every face.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/front_crossing.h"
#include "geometry/meshgen/front_mesh.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"

using namespace point_math;

namespace {

// A new leg longer than this many spacings is split at its midpoint.
constexpr double kLongLeg = 1.8;
// How far outside a new face, in barycentric units, an edge node's ray still hits it.
constexpr double kRayTolerance = 0.1;

int next_slot(int k) { return k % 3 + 1; }
int after_next_slot(int k) { return (k + 1) % 3 + 1; }

// The node of cell c that is neither u nor v.
int third_node(const CoreMesh& mesh, int c, int u, int v) {
    for (int k = 1; k <= 3; ++k) {
        const int n = mesh.nodix(c, k);
        if (n != u && n != v) return n;
    }
    return 0;
}

// Which of the taco's tests leave out a node, by its parent: the crossing test of the
// new face (a, c, d) those of a, c and d, that of (a, d, b) those of a, d and b, the
// clearance test all four.
struct TacoExclusions {
    static constexpr int kFaceC = 1;
    static constexpr int kFaceB = 2;
    static constexpr int kBoth = kFaceC | kFaceB;
    int pa, pb, pc, pd;
    int of(int p) const {
        if (p == pa || p == pd) return kBoth;
        return (p == pc ? kFaceC : 0) | (p == pb ? kFaceB : 0);
    }
};

// A ball about the points where a test can find something: a point at most reach times
// an edge's length from the edge's node can be such a point only when the node lies
// within radius + reach * length of the centre.
struct ReachBall {
    DPoint3 centre;
    double radius = 0;
    double reach = 1;

    // Whether every point within reach * r of p lies outside the ball, with margins
    // that keep rounding out of the answer.
    bool beyond(const DPoint3& p, double r) const {
        const double slack = 1e-9 * (std::abs(p.x) + std::abs(p.y) + std::abs(p.z) + radius + r);
        const double limit = (radius + reach * r) * (1 + 1e-6) + slack;
        return point_math::norm2(point_math::sub(p, centre)) > limit * limit;
    }
};

// The taco's admissibility tests over the front's edges: the new faces (a, c, d) and
// (a, d, b) may not be pierced by a front edge (cut_cell's rules), nor may an edge pass
// through the leg's clearance body, the ellipsoid of points whose distances to the foci
// F1, F2 sum to under 0.999 L. Each edge is tested from its lower-numbered node.
//
// A node whose ring edges to higher-numbered nodes are none longer than r can only
// reach some tests. A crossing point of a new face lies in its plane, on the edge
// lengthened by a tenth at each end, so within 1.1 r of the node, and within the corner
// distance of the face's centre. A clearance point lies on the edge, within r of the
// node, inside the slabs about the leg and within 0.4995 L of its middle. The margins
// keep rounding out of every answer.
class TacoTests {
public:
    static constexpr unsigned kFaceC = 1, kFaceB = 2, kClearance = 4, kAll = 7;

    TacoTests(const FrontMesh& front, const Taco& taco, double q)
        : front_(front),
          A_(front.pos[taco.tip_a]),
          D_(front.pos[taco.tip_d]),
          L_(distance(A_, D_)),
          F1_(add_scaled(A_, 0.5 - q, sub(D_, A_))),
          F2_(add_scaled(A_, 0.5 + q, sub(D_, A_))),
          slabs_(A_, D_, q),
          out_{front.parent[taco.tip_a], front.parent[taco.edge_b], front.parent[taco.edge_c],
               front.parent[taco.tip_d]} {
        face_c_.set(A_, front.pos[taco.edge_c], D_, true);
        face_b_.set(A_, D_, front.pos[taco.edge_b], true);
        ball_c_ = {face_c_.centre, std::sqrt(face_c_.reach2), 1.1};
        ball_b_ = {face_b_.centre, std::sqrt(face_b_.reach2), 1.1};
        ball_clear_ = {scaled(add(A_, D_), 0.5), 0.4995 * L_, 1};
    }

    // The tests that edges of a node at P, none longer than r, may still fail
    // (kAll for an unknown, infinite reach).
    unsigned reachable(const DPoint3& P, double r) const {
        const double slack = 1e-9 * (std::abs(P.x) + std::abs(P.y) + std::abs(P.z) + r);
        const double across = 1.1 * r * (1 + 1e-6) + slack;
        const bool c = !(std::abs(face_c_.plane.distance(P)) > across) & !ball_c_.beyond(P, r);
        const bool b = !(std::abs(face_b_.plane.distance(P)) > across) & !ball_b_.beyond(P, r);
        const bool clear = !ball_clear_.beyond(P, r) && !slabs_.beyond(P, r * (1 + 1e-6) + slack);
        return (c ? kFaceC : 0u) | (b ? kFaceB : 0u) | (clear ? kClearance : 0u);
    }

    // Whether an edge from node m at P to one of its ring nodes of higher number fails
    // a test among tests: from the ring itself, or from the kept list of those edges.
    bool refused_by(int m, const DPoint3& P, unsigned tests, const LVector& ring) const {
        return edges_refuse(m, P, tests, [&](auto edge) {
            for (int k : ring)
                if (k > m && edge(k, front_.pos[k])) return true;
            return false;
        });
    }
    bool refused_by(int m, const DPoint3& P, unsigned tests, const FrontMesh::RingEdge* begin,
                    const FrontMesh::RingEdge* end) const {
        return edges_refuse(m, P, tests, [&](auto edge) {
            for (const FrontMesh::RingEdge* e = begin; e != end; ++e)
                if (edge(e->node, e->at)) return true;
            return false;
        });
    }

private:
    template <typename Walk>
    bool edges_refuse(int m, const DPoint3& P, unsigned tests, Walk walk) const {
        const int from = out_.of(front_.parent[m]);
        // A test left out for the node is off for all its edges.
        if (from & TacoExclusions::kFaceC) tests &= ~kFaceC;
        if (from & TacoExclusions::kFaceB) tests &= ~kFaceB;
        if (from != 0) tests &= ~kClearance;
        if (tests == 0) return false;
        const double sc = face_c_.plane.distance(P), sb = face_b_.plane.distance(P);
        const ClearanceSlabs::Place at_m = (tests & kClearance) ? slabs_.place(P) : ClearanceSlabs::Place{};
        return walk([&](int k, const DPoint3& K) {
            // An edge far on one side of a plane, or apart from the body by a slab, is
            // passed over before the full tests and the far end's exclusions.
            const double kc = face_c_.plane.distance(K), kb = face_b_.plane.distance(K);
            const bool try_c = (tests & kFaceC) && !far_on_one_side(sc, kc);
            const bool try_b = (tests & kFaceB) && !far_on_one_side(sb, kb);
            const bool try_clear = (tests & kClearance) && !slabs_.apart_from(at_m, K);
            if (!(try_c | try_b | try_clear)) return false;
            const int to = out_.of(front_.parent[k]);
            if (try_c && !(to & TacoExclusions::kFaceC) && face_c_.pierces_at(P, sc, K, kc)) return true;
            if (try_b && !(to & TacoExclusions::kFaceB) && face_b_.pierces_at(P, sb, K, kb)) return true;
            return try_clear && to == 0 && in_body(P, K);
        });
    }

    // EdgeCrossing::far_on_one_side without branches: it runs for nearly every edge.
    static bool far_on_one_side(double sm, double sk) {
        const bool same = ((sm > 0) & (sk > 0)) | ((sm < 0) & (sk < 0));
        const double a = std::abs(sm), b = std::abs(sk);
        return same & (std::max(a, b) <= 10 * std::min(a, b));
    }
    bool in_body(const DPoint3& P, const DPoint3& K) const {
        DPoint3 on_leg, X;
        const double gap = segment_segment_closest(on_leg, A_, D_, X, P, K);
        return gap < L_ && distance(X, F1_) + distance(X, F2_) < 0.999 * L_;
    }

    const FrontMesh& front_;
    const DPoint3 A_, D_;
    const double L_;
    const DPoint3 F1_, F2_;
    // The body lies within 0.4995 L of the leg's middle along the leg and within its
    // half-width across it: an edge whose ends both lie beyond one of three slabs about
    // the leg, on the same side, cannot come inside. The slabs are a little wider than
    // the body, so that no rounding lets a culled edge in.
    const ClearanceSlabs slabs_;
    const TacoExclusions out_;
    EdgeCrossing face_c_, face_b_;
    ReachBall ball_c_, ball_b_, ball_clear_;
};

// A timing line in milliseconds to the thread's file while the TIMING switch is on.
void timing_line(const FrontMesh& front, const char* format, uint32_t started) {
    if (!report_flags::timing()) return;
    if (FILE* own = front.log_file()) std::fprintf(own, format, static_cast<int>(GlobalData::elapsed_ms(started)));
}

}  // namespace

void FrontMesh::rebuild_tacos(int f) {
    if (!(cellflags[f] & CellFlag::LIVE)) return;
    for (int k = 1; k <= 3; ++k) {
        const int g = nabor(f, k);
        if (g <= 0) {
            if (FILE* log = log_file()) print_mesh(log, "Illegal Face Mesh (k2=0)", 0);
            exec_error("Illegal Face Mesh (k2=0)");
        }
        const int b = nodix(f, next_slot(k)), c = nodix(f, after_next_slot(k));
        // f's slot in g: the local number of g's node off the shared edge.
        const int e = node_slot(g, third_node(*this, g, b, c));
        const DPoint3 axis = sub(pos[b], pos[c]);
        const double angle = facedata[f].angle_to(facedata[g], axis);
        if (angle < 0) exec_error("Negative Taco Angle");
        bool flag = min_taco_angle < angle && angle < max_taco_angle;
        const int tip_f = nodix(f, k);
        const int tip_g = e > 0 ? nodix(g, e) : 0;
        if (keep_apart1 > 0 && ((tip_f == keep_apart1 && tip_g == keep_apart2) ||
                                (tip_f == keep_apart2 && tip_g == keep_apart1)))
            flag = false;
        set_taco(f, k, angle, flag);
        if (e > 0) set_taco(g, e, angle, flag);
    }
}

void FrontMesh::build_tacos() {
    cell_resize();
    for (int f = 1; f <= ncells; ++f) {
        if (!(cellflags[f] & CellFlag::LIVE)) continue;
        rebuild_tacos(f);
        if (f % 4096 == 0) {
            test_interrupt();
            if (PDEData* r = run()) r->checkpoint();
        }
    }
}

double FrontMesh::create_taco(Taco& taco, int a, int b, int c, int d) {
    taco.tip_a = a;
    taco.edge_b = b;
    taco.edge_c = c;
    taco.tip_d = d;
    taco.cell1 = common_cell3(a, b, c);
    taco.cell2 = common_cell3(c, b, d);
    if (taco.cell1 <= 0 || taco.cell2 <= 0) exec_error("No Common Cell in create_taco");
    taco.side1 = static_cast<uint8_t>(node_slot(taco.cell1, a));
    taco.side2 = static_cast<uint8_t>(node_slot(taco.cell2, d));
    taco.angle = tacoangle(taco.cell1, taco.side1);
    return taco.angle;
}

bool FrontMesh::pick_taco(Taco& taco) {
    double least = 1e300;
    int face = 0, edge = 0;
    for (int f = 1; f <= ncells; ++f) {
        if (!(cellflags[f] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 3; ++k)
            if (tacoflag(f, k) && tacoangle(f, k) < least) least = tacoangle(f, k), face = f, edge = k;
    }
    taco.cell1 = face;
    taco.side1 = static_cast<uint8_t>(edge);
    if (face == 0) return false;
    fill_taco(taco, face, edge);
    return true;
}

void FrontMesh::fill_taco(Taco& taco, int face, int edge) {
    taco.cell1 = face;
    taco.side1 = static_cast<uint8_t>(edge);
    taco.tip_a = nodix(face, edge);
    taco.edge_b = nodix(face, next_slot(edge));
    taco.edge_c = nodix(face, after_next_slot(edge));
    taco.cell2 = nabor(face, edge);
    taco.tip_d = third_node(*this, taco.cell2, taco.edge_b, taco.edge_c);
    taco.side2 = static_cast<uint8_t>(node_slot(taco.cell2, taco.tip_d));
    taco.angle = tacoangle(face, edge);
}

namespace {

// The heap keeps its least (angle, face, edge) on top, the order of pick_taco's scan.
bool later(const FrontMesh::TacoEntry& x, const FrontMesh::TacoEntry& y) {
    if (x.angle != y.angle) return x.angle > y.angle;
    if (x.face != y.face) return x.face > y.face;
    return x.edge > y.edge;
}

}  // namespace

void FrontMesh::set_taco(int face, int edge, double angle, bool flag) {
    // A new angle leaves the heap's entries of the edge stale.
    if (tacoangle(face, edge) != angle && taco_queue_on) queued(face, edge) = 0;
    tacoangle(face, edge) = angle;
    tacoflag(face, edge) = flag;
    if (flag) queue_taco(face, edge);
}

uint8_t& FrontMesh::queued(int face, int edge) {
    const size_t at = 4 * static_cast<size_t>(face) + static_cast<size_t>(edge);
    if (taco_queued.size() <= at) taco_queued.resize(4 * (static_cast<size_t>(std::max(face, maxcells)) + 1), 0);
    return taco_queued[at];
}

void FrontMesh::queue_taco(int face, int edge) {
    if (!taco_queue_on) return;
    // An entry of the same angle is still in the heap: it stands for this one.
    uint8_t& in_heap = queued(face, edge);
    if (in_heap) return;
    in_heap = 1;
    taco_queue.push_back({tacoangle(face, edge), face, edge});
    std::push_heap(taco_queue.begin(), taco_queue.end(), later);
}

bool FrontMesh::next_taco(Taco& taco) {
    // An entry is stale once its face died, its flag was cleared or its angle changed;
    // every flag that rebuild_tacos sets is queued again, so the least live entry is
    // the scan's pick.
    while (!taco_queue.empty()) {
        const TacoEntry& top = taco_queue.front();
        if ((cellflags[top.face] & CellFlag::LIVE) && tacoflag(top.face, top.edge) &&
            tacoangle(top.face, top.edge) == top.angle) {
            fill_taco(taco, top.face, top.edge);
            return true;
        }
        if (tacoangle(top.face, top.edge) == top.angle) queued(top.face, top.edge) = 0;
        std::pop_heap(taco_queue.begin(), taco_queue.end(), later);
        taco_queue.pop_back();
    }
    taco.cell1 = 0;
    taco.side1 = 0;
    return false;
}

bool FrontMesh::valid_taco(Taco& taco) {
    const int a = taco.tip_a, b = taco.edge_b, c = taco.edge_c, d = taco.tip_d;
    if (boxes_built) {
        nodeboxes.gather(pos[a], true);
        nodeboxes.gather(pos[d], false);
    }
    const DPoint3 A = pos[a], D = pos[d];
    const double L = distance(A, D);
    const double ha = facedata[taco.cell2].Plane::distance(A);
    const double hd = facedata[taco.cell1].Plane::distance(D);
    const double o = 0.5 * near_factor * std::min(L, std::min(ha, hd)) / L;
    const double q = std::sqrt(0.25001 - o * o);
    // The leg's clearance body is about o L wide.
    const int pa = parent[a], pb = parent[b], pc = parent[c], pd = parent[d];
    if (check_faces && target) {
        LVector four;
        for (int p : {pa, pb, pc, pd}) four.push(p);
        if (target->boundary_list_face(four) >= 1) return false;
    }
    const TacoTests tests(*this, taco, q);
    // The answer does not depend on the order of the walk.
    const bool reach_kept = ring_reach_kept;
    auto refuses = [&](int m, const DPoint3& P, double r) {
        const unsigned reachable = tests.reachable(P, r);
        if (reachable == 0) return false;
        const size_t at = static_cast<size_t>(m);
        if (reach_kept && at < ring_up_count.size() && ring_up_count[at] != kRingUpNone) {
            const RingEdge* up = &ring_up[at * kRingUp];
            return tests.refused_by(m, P, reachable, up, up + ring_up_count[at]);
        }
        return tests.refused_by(m, P, reachable, nearset[m]);
    };
    auto reach_of = [&](int m) {
        const size_t at = static_cast<size_t>(m);
        return reach_kept && at < ring_reach.size() ? ring_reach[at] : LiveBoxes::kUnknownReach;
    };
    if (boxes_built && live_boxes.active()) {
        for (int slot : nodeboxes.hit_slots()) {
            std::vector<LiveBoxes::Entry>& entries = live_boxes.box(slot);
            for (size_t i = 0; i < entries.size();) {
                const LiveBoxes::Entry& e = entries[i];
                // A dead node leaves its box for good.
                if (!(nodeflags[e.node] & NodeFlag::LIVE)) {
                    live_boxes.drop(slot, i);
                    continue;
                }
                ++i;
                if (refuses(e.node, e.at, e.reach)) return false;
            }
        }
    } else if (boxes_built) {
        for (const LVector* box : nodeboxes.hits())
            for (int m : *box)
                if (m >= 1 && m <= nnodes && (nodeflags[m] & NodeFlag::LIVE) && refuses(m, pos[m], reach_of(m)))
                    return false;
    } else {
        for (int m = 1; m <= nnodes; ++m)
            if ((nodeflags[m] & NodeFlag::LIVE) && refuses(m, pos[m], reach_of(m))) return false;
    }
    return true;
}

namespace {

// Whether the one-sided ray from node from towards each ring node of it (but the
// taco's own) hits the triangle (p, q, r) within reach.
bool ring_ray_hits(FrontMesh& front, int from, int skip1, int skip2, int skip3, const DPoint3& p, const DPoint3& q,
                   const DPoint3& r, double reach) {
    TriPlane triangle;
    triangle.Plane_points(p, q, r);
    // A one-sided hit needs the ray's origin in front of the face: from behind it no
    // ray hits, and a ray that stays clear of the face's ball misses it.
    if (triangle.Plane::distance(front.pos[from]) <= 0) return false;
    const TriangleBall ball(p, q, r, kRayTolerance);
    for (int v : front.nearset[from]) {
        if (v == skip1 || v == skip2 || v == skip3) continue;
        DPoint3 dir = sub(front.pos[v], front.pos[from]);
        const double length = norm(dir);
        if (length > 0) dir = point_math::scaled(dir, 1 / length);
        if (ball.missed_by(front.pos[from], dir)) continue;
        if (triangle.ray_hit(front.pos[from], dir, true, reach, kRayTolerance) < reach) return true;
    }
    return false;
}

}  // namespace

double FrontMesh::spacing_at(const FrontSpacing& spacing, const DPoint3& at) const {
    if (!spacing.border || !spacing.evaluator) return target->default_spacing;
    if (boxes_built && spacing.grid) {
        if (border_order.serves(spacing.border, spacing.grid))
            return features_spacing(*target, at, bspace_work, *spacing.evaluator,
                                    border_order.least(at, target->default_spacing));
        return target->boxed_bspace_feature(at, *spacing.border, *spacing.grid, bspace_work, *spacing.evaluator);
    }
    return target->bspace_feature(at, *spacing.border, bspace_work, *spacing.evaluator, nullptr);
}

int FrontMesh::link_taco(Taco& taco, const FrontSpacing& spacing, bool split) {
    TRACE_OWNED("FrontMesh::link_taco", trace_thread);
    const int a = taco.tip_a, b = taco.edge_b, c = taco.edge_c, d = taco.tip_d;
    const int pa = parent[a], pd = parent[d];
    if (taco.cell1 == 0) {
        taco.cell1 = common_cell3(a, b, c);
        taco.cell2 = common_cell3(b, d, c);
        if (taco.cell1 <= 0 || taco.cell2 <= 0) exec_error("Bad Link Cells");
        taco.side1 = static_cast<uint8_t>(node_slot(taco.cell1, a));
        taco.side2 = static_cast<uint8_t>(node_slot(taco.cell2, d));
    }
    const bool ringed = nearset[a].find(d) > 0;
    // No leg along a domain face unless the front has it already.
    if (check_faces && target->shared_face(pa, pd) >= 1 && !ringed) return 0;
    const double L = distance(pos[a], pos[d]);
    const double s = spacing_at(spacing, point_math::scaled(add(pos[a], pos[d]), 0.5));
    double h = s;
    if (target->scaled && pa <= target->nodescale.length() && pd <= target->nodescale.length())
        h = std::min({h, target->nodescale[pa], target->nodescale[pd]});
    if (ring_ray_hits(*this, b, a, d, c, pos[a], pos[c], pos[d], 100 * s)) return 0;
    if (ring_ray_hits(*this, c, a, d, b, pos[a], pos[d], pos[b], 100 * s)) return 0;
    if (!valid_taco(taco)) return 0;
    if (ringed && first_shared_face(a, c, d) == 0 && first_shared_face(a, d, b) == 0) return pinchout(taco) ? 1 : 0;
    close_taco(taco);
    const int f1 = taco.cell1, f2 = taco.cell2;
    // A face removed with a coincident one has no slot left.
    const bool both_live = (cellflags[f1] & CellFlag::LIVE) && (cellflags[f2] & CellFlag::LIVE);
    const int y = both_live ? nabor_slot(f1, f2) : 0, z = both_live ? nabor_slot(f2, f1) : 0;
    if (split && L > kLongLeg * h && y > 0 && z > 0) split_long_leg(taco, spacing);
    if (link_checking()) link_check("TACO", c);
    return 1;
}

void FrontMesh::close_taco(const Taco& taco) {
    const int a = taco.tip_a, b = taco.edge_b, c = taco.edge_c, d = taco.tip_d;
    const int f1 = taco.cell1, f2 = taco.cell2;
    const int cell = target->new_cell3d(parent[a], parent[b], parent[c], parent[d], region);
    // The faces already on the tetrahedron's two new sides.
    const int eb = first_shared_face(a, d, b);
    const int ec = first_shared_face(a, c, d);
    const int tag1 = facetag[f1], tag2 = facetag[f2];
    const int tag_b = eb > 0 ? facetag[eb] : 0, tag_c = ec > 0 ? facetag[ec] : 0;
    set_cell_nodes3(f1, a, b, d);
    set_cell_nodes3(f2, a, d, c);
    new_nodecell(a, f2);
    new_nodecell(d, f1);
    remove_nodecell(c, f1);
    remove_nodecell(b, f2);
    relink_faces(a);
    relink_faces(d);
    // A coincident pair can only be a new face with eb or ec; the faces beside them are
    // the ones that may be linked anew.
    int beside[12] = {};
    int listed = 0;
    for (int f : {f1, f2, eb, ec})
        if (f > 0)
            for (int k = 1; k <= 3; ++k) beside[listed++] = nabor(f, k);
    const bool facing = check_facing_cells(a, facetag);
    if (target->has_sbdid_tags) {
        target->sbdid_tags(cell, 1) = static_cast<int16_t>(tag2);
        target->sbdid_tags(cell, 4) = static_cast<int16_t>(tag1);
        facetag[f1] = facetag[f2] = 0;
        if (eb > 0) target->sbdid_tags(cell, 3) = static_cast<int16_t>(tag_b), facetag[eb] = 0;
        if (ec > 0) target->sbdid_tags(cell, 2) = static_cast<int16_t>(tag_c), facetag[ec] = 0;
    }
    face_data(f1);
    face_data(f2);
    rebuild_tacos(f1);
    rebuild_tacos(f2);
    // A removed coincident pair gave the faces beside it new neighbours: their angles
    // about those edges are new too.
    if (facing)
        for (int i = 0; i < listed; ++i)
            if (beside[i] > 0 && beside[i] != f1 && beside[i] != f2) rebuild_tacos(beside[i]);
    for (int n : {a, b, c, d}) rebuild_vertex(n);
}

int FrontMesh::simple_taco(int a, int b, int c, int d) {
    Taco taco;
    create_taco(taco, a, b, c, d);
    if (nearset[a].find(d) > 0 && common_cell3(a, c, d) == 0 && common_cell3(a, d, b) == 0)
        return pinchout(taco) ? 1 : 0;
    close_taco(taco);
    return 1;
}

bool FrontMesh::pinchout(Taco& taco) {
    TRACE_OWNED("FrontMesh::pinchout", trace_thread);
    const int a = taco.tip_a, b = taco.edge_b, c = taco.edge_c, d = taco.tip_d;
    const int f1 = taco.cell1, f2 = taco.cell2;
    if (edge_cells(work_cells, d, a) == 0) return false;
    int p = work_cells[1];
    int q = work_cells.length() > 1 ? work_cells[2] : 0;
    if (f1 <= 0 || f2 <= 0) exec_error("No Common Cell");
    // The face on d-a that runs from a to d is matched before anything is made, so a
    // refused pinch-out leaves the front and the target as they were.
    int r = local_side2(p, a, d);
    if (r == 0 && q > 0) {
        r = local_side2(q, a, d);
        std::swap(p, q);
    }
    if (r == 0) {
        Dialog::askok("ERROR", "CAN'T MATCH PRIOR CELLS");
        return false;
    }
    const int x = nodix(p, r);
    const int cell = target->new_cell3d(parent[a], parent[b], parent[c], parent[d], region);
    if (target->has_sbdid_tags) {
        target->sbdid_tags(cell, 4) = static_cast<int16_t>(facetag[f1]);
        target->sbdid_tags(cell, 1) = static_cast<int16_t>(facetag[f2]);
        facetag[f1] = facetag[f2] = 0;
    }
    const int d2 = new_node(pos[d], nbdid[d]);
    const int a2 = new_node(pos[a], nbdid[a]);
    node_resize();
    parent[d2] = parent[d];
    parent[a2] = parent[a];
    if (scaled) nodescale[d2] = nodescale[d], nodescale[a2] = nodescale[a];
    box_node(d2);
    box_node(a2);
    const int tc = nabor(f1, node_slot(f1, c));
    const int sa = node_slot(f1, a);
    const int wb = nabor(f2, node_slot(f2, b));
    const int sb = node_slot(f2, b);
    const int sd = node_slot(f2, d);
    // Face 2 becomes the tetrahedron's side (a', b, d'), face 1 its side (a, d, c).
    remove_nodecell(c, f2);
    remove_nodecell(b, f1);
    replace_cell_node(f2, c, a2);
    replace_cell_node(f2, d, d2);
    remove_nodecell(d, f2);
    remove_nodecell(a, f2);
    new_nodecell(a2, f2);
    new_nodecell(d2, f2);
    replace_cell_node(f1, b, d);
    new_nodecell(d, f1);
    nabor(f2, sd) = tc;
    replace_nabor(tc, f1, f2);
    nabor(f2, sb) = p;
    nabor(p, r) = f2;
    nabor(f1, sa) = wb;
    replace_nabor(wb, f2, f1);
    nabor(f1, node_slot(f1, c)) = q;
    replace_nabor(q, p, f1);
    renodeset.resize(0);
    propagate_renode(f2, d, d2);
    propagate_renode(f2, a, a2);
    facetag[f1] = facetag[f2] = 0;
    for (int n : {c, b, d, a, d2, a2, x}) relink_faces(n);
    check_facing_cells(c, facetag);
    for (int f : {f1, f2, p}) face_data(f);
    for (int f : {f1, f2, p}) rebuild_tacos(f);
    for (int n : renodeset) rebuild_vertex(n);
    if (link_checking()) link_check("PINCHOUT", c);
    return true;
}

void FrontMesh::propagate_renode(int cell, int old_node, int new_node) {
    for (int k = 1; k <= 3; ++k) {
        renodeset.find_or_push(nodix(cell, k));
        const int next = nabor(cell, k);
        if (next <= 0 || !node_slot(next, old_node)) continue;
        replace_cell_node(next, old_node, new_node);
        remove_nodecell(old_node, next);
        new_nodecell(new_node, next);
        propagate_renode(next, old_node, new_node);
    }
}

int FrontMesh::do_tacos(const FrontSpacing& spacing, bool split) {
    TRACE_OWNED("FrontMesh::do_tacos", trace_thread);
    const uint32_t started = GlobalData::elapsed_ms(0);
    node_resize();
    cell_resize();
    taco_queue.clear();
    taco_queue.reserve(static_cast<size_t>(6) * ncells + 16);
    std::fill(taco_queued.begin(), taco_queued.end(), 0);
    taco_queue_on = true;
    // The pass's own records end with it, also when it raises.
    struct PassRecords {
        FrontMesh& front;
        ~PassRecords() {
            front.taco_queue_on = false;
            front.ring_reach_kept = false;
            front.live_boxes.clear();
            front.taco_queue.clear();
        }
    } records{*this};
    build_tacos();
    std::fill(ring_up_count.begin(), ring_up_count.end(), kRingUpNone);
    for (int n = 1; n <= nnodes; ++n) rebuild_vertex(n);
    ring_reach_kept = true;
    if (boxes_built) live_boxes.build(nodeboxes, *this, ring_reach);
    timing_line(*this, "BUILD_TACOS TIME %d MS\n", started);
    int made = 0;
    uint8_t attempts = 0;
    for (;;) {
        if (attempts == 0) test_interrupt();
        Taco taco;
        if (!next_taco(taco)) break;
        if (taco.angle < max_taco_angle) {
            ++attempts;
            if (link_taco(taco, spacing, split) == 1) {
                ++made;
                continue;
            }
        }
        tacoflag(taco.cell1, taco.side1) = 0;
    }
    timing_line(*this, "LINK_TACO TIME = %d MS\n", started);
    return made;
}
