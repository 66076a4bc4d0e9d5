// The cell-size features of a 1D or 2D domain: the size wanted at every joint
// (Joint::featuresize) and the feature table of every edge (sample points with their
// distance along the edge and the size wanted there). The mesh generator lays out the
// boundary nodes from them, so they fix the resolution of every mesh.
//
// Every size search asks only for the boundaries that can still lower the size: an edge
// or a joint at distance d changes a size s only while d * aspect < s (gaps) or
// d * growth < s (smoothing), so the searches gather the edges and joints whose boxes
// meet the square of that radius from a box tree, in ascending number, and give the
// same sizes as a scan of every edge and joint (full_feature_search forces the scan).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/box_tree.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/domain/region_search.h"
#include "geometry/domain/rk_trace.h"
#include "language/descriptor/parse_context.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFirstIntervals = 15;        // the first sampling: fifteen intervals
constexpr int kMaxSamples = 2000;
constexpr double kTableEndGap = 0.001;     // the last sample stops this many spacings short
constexpr double kNearMissFraction = 1e-4; // of the edge's length
constexpr double kSplitRatio = 0.1;        // a sample interval may span 0.1 of its size
constexpr double kControlFloor = 1e-6;     // of max_cell: the smallest size of any kind
constexpr double kNoControl = 1e300;
constexpr double kSharpTurnCosine = 0.5;   // turns beyond 60 degrees halve the size
constexpr double kCurvatureStep = 0.001;   // of the edge length: the cross-edge probes' step

// The late defaults of the grid stage, for a domain that has no run to read them from.
constexpr double kDefaultGridArc = 25;
constexpr double kDefaultAspect = 2;
constexpr double kDefaultGrowth = 0.25;

double distance3(const DPoint3& a, const DPoint3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

DPoint3 blend(const DPoint3& a, const DPoint3& b, double w) {
    return DPoint3{(1 - w) * a.x + w * b.x, (1 - w) * a.y + w * b.y, (1 - w) * a.z + w * b.z};
}

DPoint2 plan(const DPoint3& p) { return DPoint2{p.x, p.y}; }

// The SELECT values the features read, with the late defaults where unset.
struct FeatureSettings {
    double gridarc = kDefaultGridArc;
    double aspect = kDefaultAspect;
    double growth = kDefaultGrowth;
    double min_feature = 0;
    double zcurvature = 1;   // the weight of the surface curvature limit; 0 turns it off
};

FeatureSettings settings_of(const PDEData* run) {
    FeatureSettings s;
    if (!run) return s;
    if (run->gridarc > 0) s.gridarc = run->gridarc;
    if (run->aspect > 0) s.aspect = run->aspect;
    if (run->grow2d > 0) s.growth = run->grow2d;
    s.min_feature = run->min_feature;
    s.zcurvature = run->zcurvature;
    return s;
}

// The edges and joints near a point: box trees over the boxes of the edges' own curves
// (search_box: shapes that no box bounds are found everywhere) and the joints' positions.
class BoundarySearch {
public:
    explicit BoundarySearch(const Domain& d) : edge_boxes_(d.edges.count() + 1), joint_boxes_(d.joints.count() + 1) {
        for (int e = 1; e <= d.edges.count(); ++e) edge_boxes_[e] = search_box(d.edges[e]);
        for (int j = 1; j <= d.joints.count(); ++j) {
            const DPoint3& p = d.joints[j].pos;
            joint_boxes_[j] = DRect3{p.x, p.y, 0, p.x, p.y, 0};
        }
        edges_ = std::make_unique<BoxTree>(edge_boxes_);
        joints_ = std::make_unique<BoxTree>(joint_boxes_);
    }

    // The edges whose boxes come within the radius of the point (an infinite radius:
    // every edge), ascending.
    const std::vector<int>& edges_near(const Domain& d, const DPoint3& p, double radius) {
        found_.clear();
        if (!std::isfinite(radius) || d.full_feature_search) {
            for (int e = 1; e <= d.edges.count(); ++e) found_.push_back(e);
            return found_;
        }
        edges_->gather(square(p, radius), found_);
        std::sort(found_.begin(), found_.end());
        return found_;
    }
    // The joints within the radius of the box's x and y ranges, ascending.
    const std::vector<int>& joints_near(const Domain& d, const Edge& edge, double radius) {
        return joints_near(d, search_box(edge), radius);
    }
    const std::vector<int>& joints_near(const Domain& d, const DRect3& box, double radius) {
        found_.clear();
        if (!std::isfinite(radius) || d.full_feature_search) {
            for (int j = 1; j <= d.joints.count(); ++j) found_.push_back(j);
            return found_;
        }
        DRect3 wide{box.x0 - radius, box.y0 - radius, 0, box.x1 + radius, box.y1 + radius, 0};
        joints_->gather(wide, found_);
        std::sort(found_.begin(), found_.end());
        return found_;
    }

private:
    static DRect3 square(const DPoint3& p, double r) { return DRect3{p.x - r, p.y - r, 0, p.x + r, p.y + r, 0}; }

    std::vector<DRect3> edge_boxes_;
    std::vector<DRect3> joint_boxes_;
    std::unique_ptr<BoxTree> edges_;
    std::unique_ptr<BoxTree> joints_;
    std::vector<int> found_;
};

// The job's pause on a domain problem; without a run the problem stops the build.
void pause_job(PDEData* run, const std::string& message) {
    if (run) {
        run->pause_quit(message.c_str(), false);
        return;
    }
    throw RTException(message.c_str(), stop_exec);
}

// The radius of curvature at a point of a curved edge; 0 for the straight shapes.
double curve_radius(const Edge& edge, const DPoint2& point) {
    switch (edge.shape) {
        case shape_arc: return std::fabs(edge.arc.rx);
        case shape_arc3: return std::fabs(edge.arc.r3);
        case shape_erc: return edge.ellipse_radius(point);
        case shape_cubic: return edge.cubic.radius(point);
        case shape_implicit: return edge.curve.tracer ? edge.curve.tracer->radius(point) : 0;
        default: return 0;
    }
}

bool is_curved(const Edge& edge) { return edge.shape != shape_line && edge.shape != shape_vline; }

// bdry_feature over the candidate edges: the size at a point grows by at most the growth
// per unit distance from any other boundary's size, and a gap of width d to a boundary
// that does not touch the entity's joints allows at most d * aspect. The entity is an
// edge (> 0), minus a joint (< 0) or 0.
double limit_by_boundaries(const Domain& d, const DPoint3& point, int entity, double s, double growth,
                           const std::vector<int>& candidates) {
    int own_edge = entity > 0 ? entity : 0;
    int ends[2] = {0, 0};
    if (entity > 0) {
        ends[0] = d.edges[entity].j1;
        ends[1] = d.edges[entity].j2;
    } else if (entity < 0) {
        ends[0] = -entity;
    }
    for (int e : candidates) {
        const Edge& edge = d.edges[e];
        if (e == own_edge || !(edge.flags & edge_alive)) continue;
        DPoint3 nearest;
        double dist = edge.distance_to(point, nearest, d.bounds.fuzz);
        if (!(s > dist * growth)) continue;
        double t = edge.feature_size(plan(nearest)) + dist * growth;
        bool touches = false;
        for (int j : ends)
            if (j != 0 && (edge.j1 == j || edge.j2 == j)) touches = true;
        if (entity != 0 && !touches) t = std::min(t, dist * d.aspect);
        s = std::min(s, t);
    }
    return s;
}

// The sizes of the joints and the feature tables of the edges, with the search; the
// members of Domain reach them through this record.
class FeatureBuild {
public:
    FeatureBuild(Domain& d, PlanEvaluator& evaluator, int ngrid)
        : d_(d), evaluator_(evaluator), settings_(settings_of(d.run)), search_(d), regions_(d) {
        phi_ = std::min(settings_.gridarc * kPi / 180, kPi / 2);
        d_.aspect = settings_.aspect;
        d_.min_feature = d_.bounds.shortseg;
        d_.max_cell = d_.bounds.max_range / ngrid;
    }

    void run(int sheet) {
        joints_against_edges();
        joints_against_joints();
        periodic_partners();
        joints_against_own_edges();
        edge_ends();
        if (d_.run) d_.run->checkpoint();
        d_.resolve_features(evaluator_, sheet);
        smooth();
        floor_sizes();
    }

    // The boundary limit of bdry_feature through the search.
    double boundary_limit(const DPoint3& x, int entity, double s, double growth) {
        double radius = growth > 0 ? s / growth : INFINITY;
        return limit_by_boundaries(d_, x, entity, s, growth, search_.edges_near(d_, x, radius));
    }

private:
    // A gap from the joint to the point limits its size only when the point a hundredth of
    // the way towards it lies in a region.
    bool gap_in_region(const DPoint3& j, const DPoint3& toward) const {
        DPoint3 probe = blend(j, toward, 0.01);
        return regions_.find_region(DPoint2{probe.x, probe.y}) > 0;
    }

    // Every live joint against the other boundaries' edges (2D only).
    void joints_against_edges() {
        const double lock = std::max(d_.bounds.lock.x, d_.bounds.lock.y);
        for (int j = 1; j <= d_.joints.count(); ++j) {
            Joint& joint = d_.joints[j];
            if (!joint.alive) continue;
            double s = d_.max_cell;
            if (d_.dim > 1 && d_.edges.count() > 0) {
                for (int e : search_.edges_near(d_, joint.pos, std::max(s / d_.aspect, lock))) {
                    const Edge& edge = d_.edges[e];
                    if (!(edge.flags & edge_alive) || edge.j1 == j || edge.j2 == j) continue;
                    DPoint3 nearest;
                    double dist = edge.distance_to(joint.pos, nearest, d_.bounds.fuzz);
                    if (joint.near_point(nearest, d_.bounds.lock))
                        pause_job(d_.run, format_text("%s(%g, %g, %g) Dist=%g", "A Boundary Joint is too close to a Boundary",
                                                      joint.pos.x, joint.pos.y, joint.pos.z, dist));
                    if (s > dist * d_.aspect && gap_in_region(joint.pos, nearest)) s = dist * d_.aspect;
                }
            }
            joint.featuresize = s;
            d_.min_feature = std::min(d_.min_feature, s);
        }
    }

    void joints_against_joints() {
        for (int j = 1; j <= d_.joints.count(); ++j) {
            Joint& joint = d_.joints[j];
            if (!joint.alive) continue;
            double s = joint.featuresize;
            DRect3 at{joint.pos.x, joint.pos.y, 0, joint.pos.x, joint.pos.y, 0};
            for (int i : search_.joints_near(d_, at, s / d_.aspect)) {
                const Joint& other = d_.joints[i];
                if (i == j || !other.alive) continue;
                double dist = distance3(joint.pos, other.pos);
                if (s > dist * d_.aspect && gap_in_region(joint.pos, other.pos)) s = dist * d_.aspect;
            }
            joint.featuresize = s;
            d_.min_feature = std::min(d_.min_feature, s);
        }
    }

    void periodic_partners() {
        for (int j = 1; j <= d_.joints.count(); ++j) {
            Joint& joint = d_.joints[j];
            if (!joint.alive || joint.pimage <= 0) continue;
            Joint& partner = d_.joints[joint.pimage];
            double s = std::min(joint.featuresize, partner.featuresize);
            joint.featuresize = partner.featuresize = s;
        }
    }

    // A joint's size is at most half its only edge, the geometric mean of its two
    // shortest edges and aspect times the shortest.
    void joints_against_own_edges() {
        for (int j = 1; j <= d_.joints.count(); ++j) {
            Joint& joint = d_.joints[j];
            if (!joint.alive) continue;
            double f = 1e37, l = 1e37;
            int live_edges = 0;
            for (int e : joint.edges) {
                const Edge& edge = d_.edges[e];
                if (!(edge.flags & edge_alive)) continue;
                ++live_edges;
                if (edge.length < f) {
                    l = f;
                    f = edge.length;
                } else if (edge.length < l) {
                    l = edge.length;
                }
            }
            if (live_edges == 0) continue;
            double m = live_edges == 1 ? 0.5 * f : 1e37;
            joint.featuresize = std::min({joint.featuresize, m, std::sqrt(f * l), d_.aspect * f});
        }
    }

    void edge_ends() {
        for (int e = 1; e <= d_.edges.count(); ++e) {
            const Edge& edge = d_.edges[e];
            if (!(edge.flags & edge_alive)) continue;
            Joint& a_joint = d_.joints[edge.j1];
            Joint& b_joint = d_.joints[edge.j2];
            double a = a_joint.featuresize, b = b_joint.featuresize;
            if (edge.length != 0) {
                a = std::min(a, d_.aspect * edge.length);
                b = std::min(b, d_.aspect * edge.length);
            }
            for (int r : edge.regions) {
                a = std::min(a, d_.user_feature(a_joint.pos, r, e, evaluator_));
                b = std::min(b, d_.user_feature(b_joint.pos, r, e, evaluator_));
            }
            if (is_curved(edge)) {
                double ca = curve_radius(edge, plan(a_joint.pos)) * phi_;
                double cb = curve_radius(edge, plan(b_joint.pos)) * phi_;
                a = std::min(a, ca);
                b = std::min(b, cb);
                d_.min_feature = std::min({d_.min_feature, ca, cb});
            } else {
                d_.min_feature = std::min({d_.min_feature, a, b});
            }
            a_joint.featuresize = a;
            b_joint.featuresize = b;
        }
    }

    // Passes of the growth limit over every joint and sample until nothing changes.
    void smooth() {
        const double growth = settings_.growth;
        for (int pass = 1; pass <= d_.feature_induction; ++pass) {
            int changes = 0;
            for (int j = 1; j <= d_.joints.count(); ++j) {
                Joint& joint = d_.joints[j];
                if (!joint.alive) continue;
                double g = boundary_limit(joint.pos, -j, joint.featuresize, growth);
                if (joint.featuresize > g) {
                    joint.featuresize = g;
                    ++changes;
                }
            }
            for (int e = 1; e <= d_.edges.count(); ++e) {
                Edge& edge = d_.edges[e];
                if (!(edge.flags & edge_alive)) continue;
                FeatureTable& t = edge.featuretable;
                for (int i = 1; i <= t.sizes.length(); ++i) {
                    double h = boundary_limit(t.points[i], e, t.sizes[i], growth);
                    if (t.sizes[i] > h) {
                        t.sizes[i] = h;
                        ++changes;
                    }
                }
                if (d_.run) d_.run->checkpoint();
            }
            if (changes == 0) break;
        }
    }

    // MIN_FEATURE, and a size that a near miss the user let pass could leave at 0 never
    // goes below a millionth of the largest cell.
    void floor_sizes() {
        const double floor = std::max(settings_.min_feature, kControlFloor * d_.max_cell);
        for (int j = 1; j <= d_.joints.count(); ++j) d_.joints[j].featuresize = std::max(d_.joints[j].featuresize, floor);
        for (int e = 1; e <= d_.edges.count(); ++e) {
            Edge& edge = d_.edges[e];
            if (!(edge.flags & edge_alive)) continue;
            for (int i = 1; i <= edge.featuretable.sizes.length(); ++i)
                edge.featuretable.sizes[i] = std::max(edge.featuretable.sizes[i], floor);
        }
    }

    Domain& d_;
    PlanEvaluator& evaluator_;
    FeatureSettings settings_;
    BoundarySearch search_;
    RegionSearch regions_;
    double phi_ = 0;
};

// The working lists of one edge's table while it is refined.
struct SampleLists {
    std::vector<double> dist, size;
    std::vector<DPoint3> point;
    int count() const { return static_cast<int>(dist.size()); }
};

// The feature table of one edge: the first sampling, then rounds of sizing and
// splitting until every sample interval is short enough for its sizes.
class EdgeSampler {
public:
    EdgeSampler(Domain& d, PlanEvaluator& evaluator, BoundarySearch& search, const FeatureSettings& settings)
        : d_(d), evaluator_(evaluator), search_(search), growth_(settings.growth),
          phi0_(settings.gridarc * kPi / 180), zcurvature_(settings.zcurvature) {
        for (int j = 1; j <= d.joints.count(); ++j)
            if (d.joints[j].flags & joint_fixpoint) fixed_points_.push_back(j);
    }

    void sample(int e, int surface, int sheet) {
        const Edge& edge = d_.edges[e];
        largest_ = d_.max_cell;
        if (edge.shape == shape_arc) largest_ = std::min(d_.max_cell, std::fabs(edge.arc.rx) * phi0_);
        e_ = e;
        surface_ = surface;
        first_samples();
        while (true) {
            size_samples();
            if (sheet > 0) surface_curvature();
            halve_sharp_turns();
            bool split = split_samples();
            if (d_.run) d_.run->checkpoint();
            if (!split) break;
        }
    }

    const SampleLists& samples() const { return s_; }

private:
    // Fifteen intervals, or the distance of the nearest joint of another edge when that is
    // shorter (a joint nearer than 1e-4 of the length pauses the job); at least L/1999.
    void first_samples() {
        const Edge& edge = d_.edges[e_];
        const double length = edge.length;
        double h = length / kFirstIntervals;
        for (int j : search_.joints_near(d_, edge, h)) {
            const Joint& joint = d_.joints[j];
            if (j == edge.j1 || j == edge.j2 || !joint.alive) continue;
            DPoint3 nearest;
            double dist = edge.distance_to(joint.pos, nearest, d_.bounds.fuzz);
            if (!(dist < h)) continue;
            if (dist < kNearMissFraction * length)
                pause_job(d_.run, format_text("A near-miss boundary proximity at (%g, %g)\nDemands extremely dense meshing\nand may cause mesh generation failure.\n\nYou can use the MERGEDIST selector to control\nthe merging of nearby points.",
                                              nearest.x, nearest.y));
            h = dist;
        }
        int n = 0;
        double spacing = 0;
        if (length > 0 && length / std::max(h, 0.0) < kMaxSamples - 1) {
            int intervals = static_cast<int>(length / h);
            n = intervals + 1;
            spacing = length / intervals;
            if (n <= kFirstIntervals) {
                n = kFirstIntervals + 1;
                spacing = length / kFirstIntervals;
            }
        } else if (length > 0) {
            n = kMaxSamples;
            spacing = length / (kMaxSamples - 1);
        } else {
            n = kFirstIntervals + 1;
        }
        s_.dist.assign(n, 0);
        s_.size.assign(n, 0);
        s_.point.assign(n, DPoint3{});
        for (int i = 1; i < n; ++i) s_.dist[i - 1] = (i - 1) * spacing;
        s_.dist[n - 1] = length - kTableEndGap * spacing;
    }

    // The size at every sample: the largest cell, the growth from the end joints, the
    // curvature, the spacing controls of the edge's regions and the fixed points.
    void size_samples() {
        const Edge& edge = d_.edges[e_];
        const double length = edge.length;
        const double a = d_.joints[edge.j1].featuresize, b = d_.joints[edge.j2].featuresize;
        const Tree* surface_fn = surface_ <= d_.sheetreg.count() ? d_.sheetreg[surface_] : nullptr;
        for (int i = 0; i < s_.count(); ++i) {
            const double t = s_.dist[i];
            DPoint2 at;
            edge.point_at_length(at, t);
            double z = surface_fn ? evaluator_.eval_root_p2(surface_fn, at) : 0;
            DPoint3 p{at.x, at.y, -z};
            s_.point[i] = p;
            double size = std::min({largest_, a + growth_ * t, b + growth_ * (length - t)});
            if (edge.shape == shape_erc || edge.shape == shape_cubic || edge.shape == shape_implicit)
                size = std::min(size, phi0_ * curve_radius(edge, at));
            for (int r : edge.regions) size = std::min(size, d_.user_feature(p, r, e_, evaluator_));
            for (int j : fixed_points_) size = std::min(size, distance3(d_.joints[j].pos, p));
            s_.size[i] = size;
        }
    }

    // On a surface of a layered domain: the curvature of the surface across the edge, on
    // either side, limits the size to GRIDARC over it (weighted by ZCURVATURE), and to
    // half the distance to the next edge that way.
    void surface_curvature() {
        const Edge& edge = d_.edges[e_];
        if (!(zcurvature_ > 0)) return;
        if (surface_ <= d_.tablesurface.length() && d_.tablesurface[surface_]) return;
        const double delta = kCurvatureStep * edge.length;
        if (!(delta > 0)) return;
        for (int i = 0; i < s_.count(); ++i) {
            const double t = s_.dist[i];
            const bool last = i == s_.count() - 1;
            DPoint2 at, beyond;
            edge.point_at_length(at, t);
            edge.point_at_length(beyond, last ? t - delta : t + delta);
            const DPoint2 T{beyond.x - at.x, beyond.y - at.y};
            for (int side : {-1, 1}) {
                // A quarter turn clockwise, then anticlockwise.
                const DPoint2 probe{side * -T.y, side * T.x};
                const DPoint2 p1{at.x + probe.x, at.y + probe.y};
                const int r = d_.find_region(p1);
                if (r <= 0 || r > d_.sheetreg.count() || !d_.sheetreg[r] || !d_.gradsheet[r]) continue;
                const DPoint2 p2{2 * p1.x - at.x, 2 * p1.y - at.y};
                const DPoint2 p3{2 * p2.x - p1.x, 2 * p2.y - p1.y};
                const Tree* F = d_.sheetreg[r];
                const double F1 = evaluator_.eval_root_p2(F, p1), F2 = evaluator_.eval_root_p2(F, p2),
                             F3 = evaluator_.eval_root_p2(F, p3);
                const DPoint3 x1{p1.x, p1.y, -F1};
                const double gx = evaluator_.eval_root_p3(d_.gradsheet[r]->leaf(1), x1);
                const double gy = evaluator_.eval_root_p3(d_.gradsheet[r]->leaf(2), x1);
                const double B = std::sqrt(gx * gx + gy * gy + 1);
                const double D = gy * T.x - gx * T.y;
                const double E = std::sqrt(T.x * T.x + T.y * T.y + D * D);
                const double slope = (F3 - F1) / (2 * delta);
                const double kappa = std::fabs(F3 + F1 - 2 * F2) / (delta * delta) /
                                     std::pow(1 + slope * slope, 1.5) * E / (B * delta);
                if (!(kappa > 0) || !std::isfinite(kappa)) continue;
                double size = phi0_ / (kappa * zcurvature_);
                const double length = std::hypot(probe.x, probe.y);
                const DPoint2 reach{at.x + probe.x / length * s_.size[i], at.y + probe.y / length * s_.size[i]};
                size = std::min(size, 0.5 * d_.near_edge(e_, at, reach, kCurvatureStep));
                s_.size[i] = std::min(s_.size[i], size);
            }
        }
    }

    // A sample whose chords turn by more than 60 degrees gets half the size.
    void halve_sharp_turns() {
        for (int i = 1; i + 1 < s_.count(); ++i) {
            const DPoint3 &p = s_.point[i - 1], &q = s_.point[i], &r = s_.point[i + 1];
            DPoint3 u{q.x - p.x, q.y - p.y, q.z - p.z}, v{r.x - q.x, r.y - q.y, r.z - q.z};
            double dot = u.x * v.x + u.y * v.y + u.z * v.z;
            double lengths = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z) * std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (kSharpTurnCosine * lengths > dot) s_.size[i] *= 0.5;
        }
    }

    // One scan from the start: an interval whose chord exceeds half the smallest
    // feature and that spans more than 0.1 of its mean size (along the surface) gets a
    // sample at its middle, and the scan goes on with the right half. Whether it split.
    bool split_samples() {
        bool split = false;
        for (int i = 1; i < s_.count(); ++i) {
            const DPoint3 &p = s_.point[i - 1], &q = s_.point[i];
            DPoint3 chord{q.x - p.x, q.y - p.y, q.z - p.z};
            if (!(distance3(p, q) > 0.5 * d_.min_feature)) continue;
            double sigma = d_.threed_feature(blend(p, q, 0.5), chord, surface_, evaluator_);
            double ratio = (s_.dist[i] - s_.dist[i - 1]) / (sigma * (s_.size[i - 1] + s_.size[i]) / 2);
            if (!(ratio > kSplitRatio) || s_.count() > kMaxSamples - 1) continue;
            s_.dist.insert(s_.dist.begin() + i, (s_.dist[i - 1] + s_.dist[i]) / 2);
            s_.size.insert(s_.size.begin() + i, (s_.size[i - 1] + s_.size[i]) / 2);
            s_.point.insert(s_.point.begin() + i, blend(s_.point[i - 1], s_.point[i], 0.5));
            split = true;
        }
        return split;
    }

    Domain& d_;
    PlanEvaluator& evaluator_;
    BoundarySearch& search_;
    double growth_;
    double phi0_;
    double zcurvature_;
    double largest_ = 0;
    int e_ = 0;
    int surface_ = 0;
    std::vector<int> fixed_points_;   // the joints that are fixed points
    SampleLists s_;
};

}  // namespace

void Domain::build_features(int ngrid, PlanEvaluator& evaluator, int sheet_number) {
    TRACE_OWNED("Domain::build_features", owner);
    if (run && run->feature_induction >= 0) feature_induction = run->feature_induction;
    FeatureBuild build(*this, evaluator, std::max(ngrid, 1));
    build.run(sheet_number);
}

void Domain::resolve_features(PlanEvaluator& evaluator, int sheet_number) {
    TRACE_OWNED("Domain::resolve_features", owner);
    BoundarySearch search(*this);
    EdgeSampler sampler(*this, evaluator, search, settings_of(run));
    for (int e = 1; e <= edges.count(); ++e) {
        Edge& edge = edges[e];
        if (!(edge.flags & edge_alive)) continue;
        int surface = edge.sides > 0 ? edge.sides : std::max(edge.leftregion, edge.rightregion);
        if (surface == 0) {
            edge.flags &= ~edge_alive;
            continue;
        }
        sampler.sample(e, surface, sheet_number);
        const SampleLists& s = sampler.samples();
        FeatureTable& t = edge.featuretable;
        t.sizes.set_name("fscale");
        t.distances.set_name("fdist");
        t.points.set_name("fpoint");
        t.sizes.resize(s.count());
        t.distances.resize(s.count());
        t.points.resize(s.count());
        for (int i = 1; i <= s.count(); ++i) {
            t.sizes[i] = s.size[i - 1];
            t.distances[i] = s.dist[i - 1];
            t.points[i] = s.point[i - 1];
        }
    }
}

double Domain::bdry_feature(const DPoint3& point, int entity, double size, double growth) const {
    std::vector<int> all;
    for (int e = 1; e <= edges.count(); ++e) all.push_back(e);
    return limit_by_boundaries(*this, point, entity, size, growth, all);
}

double Domain::user_feature(const DPoint3& point, int region, int edge, PlanEvaluator& evaluator) const {
    if (!run || !run->parse_link) return kNoControl;
    const ParseRecord& record = run->parse_link->record();
    const double floor = kControlFloor * max_cell;
    double result = kNoControl;
    auto apply = [&](int control) {
        if (control < 1 || control > record.spacing_trees.count()) return;
        double v = control <= record.spacing_values.length() ? record.spacing_values[control] : 0;
        if (v == 0) v = evaluator.eval_root_p2(record.spacing_trees[control], plan(point));
        result = std::min(result, v);
        if (v < floor) tree_parse_error(record.spacing_trees[control], "Mesh Control Size is too small!");
    };
    if (edge > 0)
        for (int c : edges[edge].spaces) apply(c);
    if (mesh_spacing > 0) apply(mesh_spacing);
    if (region > 0 && region <= regions.count())
        for (int c : regions[region].spaces) apply(c);
    return result;
}

double Domain::threed_feature(const DPoint3& point, const DPoint3& direction, int region,
                              PlanEvaluator& evaluator) const {
    if (region <= 0 || region > gradsheet.count() || !gradsheet[region]) return 1;
    const Tree* gradient = gradsheet[region];
    const DPoint2 aside{0.1 * direction.y, -0.1 * direction.x};
    const DPoint2 tries[3] = {plan(point), {point.x + aside.x, point.y + aside.y}, {point.x - aside.x, point.y - aside.y}};
    for (const DPoint2& at : tries) {
        try {
            double gx = evaluator.eval_root_p2(gradient->left, at);
            double gy = evaluator.eval_root_p2(gradient->right, at);
            double length2 = direction.x * direction.x + direction.y * direction.y;
            if (length2 == 0) return 1;
            double slope = gx * direction.x + gy * direction.y;
            return std::max(0.01, 1 / std::sqrt(1 + slope * slope / length2));
        } catch (const RTException& e) {
            // A stop request is no evaluation failure.
            if (e.category() == stop_close || e.category() == stop_now || e.category() == stop_quit) throw;
        }
    }
    tree_parse_error(region <= sheetreg.count() ? sheetreg[region] : nullptr,
                     format_text("Surface function is not computable\nat (%g,%g)", point.x, point.y).c_str());
}

double Domain::near_edge(int e, const DPoint2& p, const DPoint2& q, double tolerance) const {
    const Edge& edge = edges[e];
    const LVector& first = joints[edge.j1].edges;
    const LVector& second = joints[edge.j2].edges;
    DPoint2Vector hits;
    double nearest = 1e37;
    for (int k = 1; k <= edges.count(); ++k) {
        if (first.find(k) > 0 || second.find(k) > 0) continue;
        const int count = edges[k].segment_hits(hits, p, q, tolerance);
        for (int h = 1; h <= count; ++h) nearest = std::min(nearest, std::hypot(hits[h].x - p.x, hits[h].y - p.y));
    }
    return nearest;
}
