// NodeFront2d: the front's data, the local target size and the geometric tests that
// every front operation uses (the distance walk, the free distance to the front, the
// segment validation, the closing partner and the turning measure), and the progress
// total.
#include "geometry/meshgen/plane_front.h"

#include <algorithm>
#include <cmath>

#include "baselib/numerics/exact_predicates.h"
#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {

constexpr double kWalkStep = 0.05;          // integrate_scale's step, of the local size
constexpr double kCurvatureReach = 0.55;    // the curvature limit applies beyond this share of the size
constexpr double kFocusSpread = 0.25001;    // the foci's w = sqrt(0.25001 - (ratio / 2)^2)
constexpr double kEllipseShare = 0.999;     // the major axis of the rejection ellipse, of L
constexpr double kCloseReach = 3;           // close_node's starting distance, of |Xn - Xp|

DPoint3 unit_or_zero(const DPoint3& v) {
    double length = norm(v);
    return length > 0 ? scaled(v, 1 / length) : v;
}

DPoint3 mix(const DPoint3& a, double wa, const DPoint3& b, double wb) { return add(scaled(a, wa), scaled(b, wb)); }

// Whether y lies strictly inside the triangle (a, b, c), either orientation.
bool strictly_inside(const DPoint2& a, const DPoint2& b, const DPoint2& c, const DPoint2& y) {
    double whole = orient2d(a, b, c);
    if (whole == 0) return false;
    double sign = whole > 0 ? 1 : -1;
    return sign * orient2d(a, b, y) > 0 && sign * orient2d(b, c, y) > 0 && sign * orient2d(c, a, y) > 0;
}

}  // namespace

NodeFront2d::NodeFront2d(const std::unique_ptr<PDEData>* run_slot, CompMesh* target, Domain* owner_domain,
                         double value1, double value2)
    : NodeFront(run_slot, target, owner_domain, false, value1, value2), has_domain(owner_domain != nullptr) {
    linkable.set_name("linkable");
    vcosine.set_name("vcosine");
    vscale.set_name("vscale");
    protodir.set_name("protodir");
    vnorm.set_name("vnorm");
    nearcells.set_name("nearcells");
    set_mapping(DPoint3{0, 0, 1}, DPoint3{0, 1, 0});
}

NodeFront2d::~NodeFront2d() = default;

// ---- data ----

void NodeFront2d::node_resize() {
    const int n = front->nnodes;
    const int capacity = std::max(n, front->maxnodes);
    auto fit = [n, capacity](auto& v) {
        if (v.length() != n || v.capacity() < capacity) v.resize(n, capacity);
    };
    fit(front->parent);
    fit(protodir);
    fit(vnorm);
    fit(vcosine);
    fit(vscale);
    fit(linkable);
    if (nearcells.length() < n) nearcells.Resize(n, capacity);
}

int NodeFront2d::new_frontnode(const DPoint3& point, Evaluator& evaluator, double scale) {
    DPoint3 at = point;
    push_to_region_surface(at, evaluator, scale);
    int n = front->new_node(at, region);
    node_resize();
    return n;
}

int NodeFront2d::parent_of(int n) const { return front->parent[n]; }

int NodeFront2d::previous_node(int n) const {
    int s = front->incoming(n);
    return s ? front->nodix(s, 1) : 0;
}

int NodeFront2d::next_node(int n) const {
    int s = front->outgoing(n);
    return s ? front->nodix(s, 2) : 0;
}

int NodeFront2d::live_front_nodes() const {
    int live = 0;
    for (int i = 1; i <= front->nnodes; ++i) live += (front->nodeflags[i] & NodeFlag::LIVE) != 0;
    return live;
}

// ---- the surface ----

void NodeFront2d::push_to_region_surface(DPoint3& point, Evaluator& evaluator, double scale) {
    if (domain && surface_fn && surface_grad) domain->push_to_surface(point, surface_fn, surface_grad, evaluator, scale);
}

DPoint3 NodeFront2d::unit_normal_at(const DPoint3& point, Evaluator& evaluator) {
    if (!surface_grad) return plane_normal;
    DPoint3 g;
    evaluator.eval_vec_root_p(g, surface_grad, point);
    return unit_or_zero(g);
}

// ---- the target size ----

double NodeFront2d::size_floor() const { return kSizeFloor * domain_size; }

double NodeFront2d::border_spacing(const DPoint3& point, Evaluator& evaluator, double& mean_distance) const {
    static const LDVector no_border;
    const bool listed = region >= 1 && region <= mesh->borders.length();
    const LDVector& border = listed ? mesh->borders[region] : no_border;
    // A region's list is whole before its first size is asked and stays so until the
    // next generation (a new front); each region keeps its own index.
    CoreMesh::BorderIndex* index = nullptr;
    if (listed) {
        if (border_indexes.size() <= static_cast<size_t>(region)) border_indexes.resize(mesh->borders.length() + 1);
        index = &border_indexes[region];
        if (index->list != &border || index->count != border.count()) mesh->build_border_index(border, *index);
    }
    // The mean distance serves the curvature limit only.
    PlanEvaluator& sizes = size_evaluator ? *size_evaluator : evaluator;
    return mesh->bspace_feature(point, border, features, sizes, curvature_limiting ? &mean_distance : nullptr, index,
                                kCurvatureReach);
}

bool NodeFront2d::fspace_feature2(double& size, const DPoint3& point, Evaluator& evaluator) {
    double mean = 0;
    double s = border_spacing(point, evaluator, mean);
    bool ok = true;
    if (curvature_limiting && mean > kCurvatureReach * s) ok = local_curvature_limit(s, point, evaluator);
    if (ok) s = std::min(s, size_cap * largest_border_scale);
    // A zero, negative or undefined size would give zero-length steps.
    size = s > size_floor() ? s : size_floor();
    return ok;
}

double NodeFront2d::integrate_scale(const DPoint3& start, const DPoint3& direction, DPoint3& end,
                                    Evaluator& evaluator, double start_size) {
    TRACE_OWNED("NodeFront2d::integrate_scale", trace_owner);
    double h = std::max(start_size, size_floor());
    DPoint3 x = start;
    end = start;
    // A front corner of a face with no area (a wall between surfaces that nearly meet)
    // has no direction to walk: the walk would never reach its length.
    if (!(norm2(direction) > 0)) return 0;
    double sum = 0;
    for (;;) {
        DPoint3 before = x;
        double step = kWalkStep * h;
        x = add_scaled(before, step, direction);
        double next = 0;
        if (!fspace_feature2(next, x, evaluator)) {
            // The size cannot be had there: a shorter step ends the walk.
            bool found = false;
            for (int k = 0; k < kHalvingLimit && !found; ++k) {
                step *= 0.5;
                x = add_scaled(before, step, direction);
                found = fspace_feature2(next, x, evaluator);
            }
            if (found)
                push_to_region_surface(x, evaluator, next);
            else
                x = before;
            break;
        }
        push_to_region_surface(x, evaluator, next);
        const double moved = distance(x, before);
        // A step the surface pushes back to where it started ends the walk.
        if (!(moved > 0)) break;
        sum += moved / ((h + next) / 2);
        if (!(sum < 1)) break;
        h = next;
    }
    end = x;
    return distance(x, start);
}

// ---- geometric tests ----

double NodeFront2d::hit_wall(int n, const DPoint3& direction, int other, double limit) const {
    const FrontMesh& f = *front;
    DPoint2 origin = mapped_point(f.pos[n]);
    DPoint2 u = mapped_point(direction);
    double length = std::sqrt(norm2(u));
    if (length > 0) u = DPoint2{u.x / length, u.y / length};
    DPoint3 in_plane = add(scaled(plane_axis1, u.x), scaled(plane_axis2, u.y));
    double along = dot(direction, in_plane);
    int own = f.parent[n];
    int skipped = other > 0 ? f.parent[other] : -1;
    double r = limit;
    auto meet = [&](int s) {
        int a = f.nodix(s, 1), b = f.nodix(s, 2);
        int pa = f.parent[a], pb = f.parent[b];
        if (pa == own || pb == own || pa == skipped || pb == skipped) return true;
        DPoint2 A = mapped_point(f.pos[a]);
        DPoint2 ab = sub(mapped_point(f.pos[b]), A);
        double c = cross(ab, u);
        if (c == 0) return true;
        double lambda = cross(sub(origin, A), u) / c;
        if (!(lambda > 0 && lambda < 1)) return true;
        DPoint2 q{A.x + lambda * ab.x, A.y + lambda * ab.y};
        DPoint2 nq = sub(q, origin);
        if (dot(nq, u) > 0) r = std::min(r, std::sqrt(norm2(nq)) / along);
        return true;
    };
    // A meeting shortens the reach only when it is nearer than limit x along.
    double reach = limit * along;
    if (along > 0 && std::isfinite(reach) && segment_index.sync(*front, *this)) {
        segment_index.for_each_near(DPoint2{origin.x - reach, origin.y - reach},
                                    DPoint2{origin.x + reach, origin.y + reach}, f, meet);
        return r;
    }
    for (int s = 1; s <= f.ncells; ++s)
        if (f.cellflags[s] & CellFlag::LIVE) meet(s);
    return r;
}

void NodeFront2d::vertex_data(int n, Evaluator& evaluator) {
    corner_data(n, evaluator);
    if (n <= linkable.length() && linkable[n] && !std::isnan(vcosine[n])) corners.push(Corner{vcosine[n], n});
}

void NodeFront2d::corner_data(int n, Evaluator& evaluator) {
    const FrontMesh& f = *front;
    if (!(f.nodeflags[n] & NodeFlag::LIVE)) return;
    int p = previous_node(n), q = next_node(n);
    if (p == 0 || q == 0) return;
    if (f.images(p, q)) {
        vcosine[n] = -1;
        return;
    }
    // Two neighbours that stand for one mesh node (a loop of two, a feature line laid
    // out as one interval) close nothing at n: a triangle there would repeat a node.
    if (f.parent[p] == f.parent[q]) {
        vcosine[n] = -1;
        linkable[n] = 0;
        return;
    }
    DPoint3 up = unit_or_zero(sub(f.pos[p], f.pos[n]));
    DPoint3 un = unit_or_zero(sub(f.pos[q], f.pos[n]));
    vcosine[n] = dot(up, un);
    if (dot(cross(un, up), plane_normal) < kReflexTolerance) {
        vcosine[n] = -2;
        return;
    }
    DPoint3 middle = scaled(add(f.pos[p], f.pos[q]), 0.5);
    double size = 0;
    fspace_feature2(size, middle, evaluator);
    vscale[n] = std::max(std::min({f.nodescale[p], f.nodescale[q], size}), size_floor());
    vnorm[n] = unit_normal_at(middle, evaluator);
    protodir[n] = unit_or_zero(cross(vnorm[n], unit_or_zero(sub(un, up))));
    linkable[n] = 1;
}

bool NodeFront2d::validate(const DPoint3& P, const DPoint3& Q, int skip1, int skip2, int skip3, int skip4) const {
    const FrontMesh& f = *front;
    double length = distance(P, Q);
    double w = std::sqrt(kFocusSpread - (link_ratio / 2) * (link_ratio / 2));
    DPoint3 focus1 = mix(Q, 0.5 - w, P, 0.5 + w);
    DPoint3 focus2 = mix(Q, 0.5 + w, P, 0.5 - w);
    auto clear_of = [&](int s) {
        if (s == skip1 || s == skip2 || s == skip3 || s == skip4) return true;
        DPoint3 on_candidate, z;
        double gap = segment_segment_closest(on_candidate, P, Q, z, f.pos[f.nodix(s, 1)], f.pos[f.nodix(s, 2)]);
        if (gap >= length) return true;
        return !(kEllipseShare * length > distance(z, focus1) + distance(z, focus2));
    };
    // Only segments closer than the candidate's length can block it; the mapping is a
    // projection, so they lie in the candidate's mapped box grown by that length.
    if (std::isfinite(length) && segment_index.sync(*front, *this)) {
        DPoint2 a = mapped_point(P), b = mapped_point(Q);
        bool clear = true;
        segment_index.for_each_near(DPoint2{std::min(a.x, b.x) - length, std::min(a.y, b.y) - length},
                                    DPoint2{std::max(a.x, b.x) + length, std::max(a.y, b.y) + length}, f,
                                    [&](int s) { return clear = clear_of(s); });
        return clear;
    }
    for (int s = 1; s <= f.ncells; ++s)
        if ((f.cellflags[s] & CellFlag::LIVE) && !clear_of(s)) return false;
    return true;
}

int NodeFront2d::close_node(const DPoint3& X, const DPoint3& Xn, const DPoint3& Xp, int n, int previous,
                            int next) const {
    const FrontMesh& f = *front;
    double a = distance(Xn, Xp);
    double w = std::sqrt(kFocusSpread - 0.25);
    DPoint3 focus1 = mix(Xn, 0.5 + w, Xp, 0.5 - w);
    DPoint3 focus2 = mix(Xn, 0.5 - w, Xp, 0.5 + w);
    DPoint2 mx = mapped_point(X), mn = mapped_point(Xn), mp = mapped_point(Xp);
    auto qualifies = [&](const DPoint3& y) {
        return kEllipseShare * a > distance(y, focus1) + distance(y, focus2) ||
               strictly_inside(mx, mn, mp, mapped_point(y));
    };
    double best = kCloseReach * a;
    int best_node = 0;
    int own = f.parent[n], before = f.parent[previous], after = f.parent[next];
    auto consider = [&](int i) {
        if (!(f.nodeflags[i] & NodeFlag::LIVE)) return;
        int pi = f.parent[i];
        if (pi == own || pi == before || pi == after) return;
        double d = distance(f.pos[i], X);
        if (d < best && qualifies(f.pos[i])) {
            best = d;
            best_node = i;
        }
    };
    // Live front nodes are the ends of live segments: those within reach are ends of the
    // segments near X, taken in number order as the whole scan takes them.
    if (std::isfinite(best) && segment_index.sync(*front, *this)) {
        std::vector<int>& near = near_nodes;
        near.clear();
        segment_index.for_each_near(DPoint2{mx.x - best, mx.y - best}, DPoint2{mx.x + best, mx.y + best}, f,
                                    [&](int s) {
                                        near.push_back(f.nodix(s, 1));
                                        near.push_back(f.nodix(s, 2));
                                        return true;
                                    });
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (int i : near) consider(i);
    } else {
        for (int i = 1; i <= f.nnodes; ++i) consider(i);
    }
    int best_fixed = 0;
    // Only the fixed points of the region being meshed, still unlinked.
    for (int k = 1; k <= fixed_points.length(); ++k) {
        int m = fixed_points[k];
        if (m < 1 || m > mesh->nnodes) continue;
        double d = distance(mesh->pos[m], X);
        if (d < best && qualifies(mesh->pos[m])) {
            best = d;
            best_fixed = m;
        }
    }
    return best_fixed ? -best_fixed : best_node;
}

void NodeFront2d::legangle2(double& c, double& s, int n, int a, int b) const {
    const FrontMesh& f = *front;
    int in = f.nodix(a, 2) == n ? a : b;
    int out = in == a ? b : a;
    int p = f.nodix(in, 1), q = f.nodix(out, 2);
    if (f.images(p, q)) {
        c = -1;
        s = 0;
        return;
    }
    DPoint2 e1 = sub(plane_xy(f.pos[p]), plane_xy(f.pos[n]));
    DPoint2 e2 = sub(plane_xy(f.pos[q]), plane_xy(f.pos[n]));
    double l1 = std::sqrt(norm2(e1)), l2 = std::sqrt(norm2(e2));
    if (l1 > 0) e1 = DPoint2{e1.x / l1, e1.y / l1};
    if (l2 > 0) e2 = DPoint2{e2.x / l2, e2.y / l2};
    c = dot(e1, e2);
    s = e1.y * e2.x - e1.x * e2.y;
}

void NodeFront2d::estimate_area() {
    progress_total = 0;
    if (!domain) return;
    const Domain& d = *domain;
    for (int r = 1; r <= d.regions.count(); ++r) {
        if (d.regions[r].kind != includereg) continue;
        for (int e = 1; e <= d.edges.count(); ++e) {
            const Edge& edge = d.edges[e];
            if (!(edge.flags & edge_alive) || e > mesh->enodelist.length()) continue;
            double sign = edge.leftregion == r ? 1 : edge.rightregion == r ? -1 : 0;
            if (sign == 0) continue;
            const LVector& nodes = mesh->enodelist[e];
            double sum = 0;
            for (int k = 1; k < nodes.length(); ++k) {
                const DPoint3& a = mesh->pos[nodes[k]];
                const DPoint3& b = mesh->pos[nodes[k + 1]];
                sum += 0.5 * (b.y - a.y) * (b.x + a.x);
            }
            progress_total += sign * sum;
        }
    }
}
