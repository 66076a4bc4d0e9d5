// The implicit edges: pieces of a curve F(x, y) = level between two joints, traced once
// by the edge's tracer (RKtrace) when the descriptor is read. The first piece of a
// curve builds its trees and sets the tracer up; further pieces of the same curve take
// the first's trees and settings and trace between points of it.
#include <algorithm>
#include <cmath>

#include "geometry/domain/implicit_edges.h"

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/domain/rk_trace.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kDirectionBits = 15;   // the direction code of the curve flags
constexpr int kAdaptiveLevel = 16;   // ADAPT CURVE: the level through the start joint
// A trace that has not met its target gives up beyond this multiple of the range.
constexpr double kRangeLimitFactor = 100;

double distance_3d(const DPoint3& a, const DPoint3& b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

DPoint2 plane(const DPoint3& p) { return {p.x, p.y}; }

// How far one Newton step onto the curve moves the point.
double push_distance(const RKtrace& tracer, PlanEvaluator& evaluator, const DPoint3& point) {
    double x = point.x, y = point.y;
    tracer.push_to_curve(evaluator, x, y);
    return std::hypot(x - point.x, y - point.y);
}

// Keeps the analysis object's inlining switch, restored when the scope ends.
class InliningScope {
public:
    explicit InliningScope(Modifier& analysis) : analysis_(analysis), saved_(analysis.inlinefuncs) {
        analysis.inlinefuncs = 1;
    }
    InliningScope(const InliningScope&) = delete;
    InliningScope& operator=(const InliningScope&) = delete;
    ~InliningScope() { analysis_.inlinefuncs = saved_; }

private:
    Modifier& analysis_;
    uint8_t saved_;
};

// F with parameters and user functions inlined, its simplified copy and the derivatives
// by the first and the second coordinate, all classified as scalars.
void build_trees(CurveRecord& curve, const Tree* tree, Modifier& analysis) {
    InliningScope inlining(analysis);
    curve.f = Tree::copy_tree(tree);
    analysis.copy_params_in_place(curve.f);
    curve.f_simplified = Tree::copy_tree(curve.f);
    uint8_t changed = 0;
    analysis.simplify_in_place(curve.f_simplified, changed);
    analysis.classify_rhs(curve.f_simplified);
    analysis.classify_value(curve.f_simplified, vclass::Scalar);
    curve.dfdx = analysis.differentiate(Tree::copy_tree(curve.f_simplified), 1);
    curve.dfdy = analysis.differentiate(Tree::copy_tree(curve.f_simplified), 2);
    for (Tree* t : {curve.dfdx, curve.dfdy}) {
        analysis.classify_rhs(t);
        analysis.classify_value(t, vclass::Scalar);
    }
}

// An implicit edge other than `made` between the same joints on the same curve, signed
// by direction; 0 when there is none.
int find_same_curve(const EdgeList& list, const Edge& made, double tolerance) {
    for (int i = 1; i <= list.count(); ++i) {
        const Edge& e = list[i];
        if (i == made.number || e.shape != shape_implicit) continue;
        if (int order = made.duplicates(e, tolerance)) return order * e.number;
    }
    return 0;
}

// The new edge (the last of the list) gives way to an existing one on the same curve,
// which takes its name; the existing edge's signed number, or the new edge's.
int keep_or_reuse(EdgeList& list, int made, double tolerance, const char* name) {
    int found = find_same_curve(list, list[made], tolerance);
    if (found == 0) return made;
    list.remove(made);
    if (name && *name) list[std::abs(found)].names.push_text(name);
    return found;
}

// The edge under construction is not added when its tracing fails.
template <class Build>
void build_or_remove(EdgeList& list, int made, Build build) {
    try {
        build(list[made]);
    } catch (...) {
        list.remove(made);
        throw;
    }
}

}  // namespace

PlanEvaluator* run_curve_evaluator(const Domain& domain) {
    return domain.run ? domain.run->evaluator.get() : nullptr;
}

int Edge::make_implicit_edge(EdgeList& list, int j1, int j2, const Tree* f, int curve_flags, Bounds* bounds,
                             const char* name, Modifier& analysis, PlanEvaluator& evaluator) {
    TRACE_OWNED("Edge::make_implicit_edge", list.owner);
    if (!f) exec_error("Edge::make_implicit_edge: no curve function");
    int n = new_edge(list, j1, j2, name);
    build_or_remove(list, n, [&](Edge& e) {
        e.flags |= edge_curve;
        e.shape = shape_implicit;
        // CURVE(a = b) traces a = b itself; only ADAPT CURVE follows the level through
        // its start.
        e.curve.levelflag = (curve_flags & kAdaptiveLevel) ? 1 : 0;
        e.curve.tracer = std::make_unique<RKtrace>();
        e.curve.tracer->direction = curve_flags & kDirectionBits;
        const double tolerance = bounds ? bounds->gridlock : 0;
        const double range = bounds ? bounds->max_range : 0;
        e.length = e.make_icurve(j1, j2, f, tolerance, range, analysis, evaluator);
        e.bound_box();
    });
    int kept = keep_or_reuse(list, n, bounds ? bounds->fuzz : 0, name);
    if (kept != n) return kept;
    Edge& e = list[n];
    if (bounds) {
        bounds->shortseg = std::min(bounds->shortseg, e.length);
        bounds->add_xy(e.bbox.x0, e.bbox.y0);
        bounds->add_xy(e.bbox.x1, e.bbox.y1);
    }
    return n;
}

int Edge::segment_implicit_edge(EdgeList& list, int j1, int j2, int source) {
    TRACE_OWNED("Edge::segment_implicit_edge", list.owner);
    if (list[source].shape != shape_implicit || !list[source].curve.tracer)
        exec_error("Edge::segment_implicit_edge: the source is no traced curve");
    int n = new_edge(list, j1, j2, list[source].names);
    build_or_remove(list, n, [&](Edge& e) {
        e.flags |= edge_curve;
        e.shape = shape_implicit;
        e.length = e.segment_icurve(j1, j2, list[source].curve);
        // Every query of point location reads the edge's box first: the piece gets the
        // box of its own trace.
        e.bound_box();
    });
    return keep_or_reuse(list, n, 0, nullptr);
}

double Edge::make_icurve(int a, int b, const Tree* tree, double tolerance, double range, Modifier& analysis,
                         PlanEvaluator& evaluator) {
    TRACE_OWNED("Edge::make_icurve", owner);
    const Joint& start = (*joints)[a];
    const Joint& end = (*joints)[b];
    build_trees(curve, tree, analysis);
    RKtrace& tracer = *curve.tracer;
    curve.bind_trees();
    tracer.setevaluator(&evaluator);
    // The error control works at a fraction of the edge's size.
    const double d = distance_3d(start.pos, end.pos);
    tracer.setscale(d, d);
    tracer.range_limit = kRangeLimitFactor * std::max(range, d);
    if (curve.levelflag) {
        tracer.level = evaluator.eval_root_p2(curve.f_simplified, plane(start.pos));
    } else {
        tracer.level = 0;
        if (push_distance(tracer, evaluator, start.pos) > tolerance) start.loc.parse_error("Start point is not on the curve.");
    }
    if (!tracer.setflip(plane(start.pos)))
        start.loc.parse_error("Cannot follow curve from a singularity.\n(Function and its derivatives are all zero)");
    if (push_distance(tracer, evaluator, end.pos) > tolerance) end.loc.parse_error("End point is not on the curve.");
    if (!tracer.integrate_to(plane(start.pos), plane(end.pos)))
        end.loc.parse_error("End point is not reached along the curve.");
    return tracer.last_s();
}

double Edge::remake_icurve(int a, int b) {
    TRACE_OWNED("Edge::remake_icurve", owner);
    if (!curve.tracer) exec_error("Edge::remake_icurve: the edge has no tracer");
    const Joint& end = (*joints)[b];
    if (!curve.tracer->integrate_to(plane((*joints)[a].pos), plane(end.pos)))
        end.loc.parse_error("End point is not reached along the curve.");
    return curve.tracer->last_s();
}

double Edge::segment_icurve(int a, int b, const CurveRecord& source) {
    TRACE_OWNED("Edge::segment_icurve", owner);
    curve.copy(source, false);
    return remake_icurve(a, b);
}
