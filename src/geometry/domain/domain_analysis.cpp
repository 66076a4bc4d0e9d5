// The domain analysis of the grid stage: from the paths as the descriptor drew them to
// a topology the mesher can trust. Every edge learns the region on each side and dies
// when it bounds nothing, the joints learn their regions and conditions and drop out
// with their edges, the regions get their materials; a 1D domain gets the same in a
// reduced form. The 2D build's own steps (the review, the history points) are in
// domain_build.cpp.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/box_tree.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/region_search.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/modifier.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/bc_sets.h"

namespace {

// The probes of tag_edges: attempt j takes the points at 0.4971 L - j b and 0.5029 L +
// j b along an edge of length L, b = 0.03801 L, and looks beside them at a distance of
// at most b, and at most 0.37408 of their distance from any other edge.
constexpr double kProbeStep = 0.03801;
constexpr double kFirstProbe = 0.4971;
constexpr double kSecondProbe = 0.5029;
constexpr double kGapShare = 0.37408;
constexpr int kProbeAttempts = 5;
// Edge boxes of the probe-distance grid are widened by this share of the domain's
// extent: an edge left out of a search then lies so far beyond the search's reach that
// it could not have shortened the probe distance, rounding included.
constexpr double kBoxMargin = 1e-5;

DPoint2 plane(const DPoint3& p) { return {p.x, p.y}; }

// The edges near two probe points: every edge's search box, widened, in a box tree, so
// that the probe distance asks only the edges that could shorten it.
class NearEdges {
public:
    explicit NearEdges(const Domain& d) : d_(d), boxes_(widened_boxes(d)), tree_(boxes_) {}

    // b, shortened to 0.37408 of the distance of the nearer probe point from every
    // edge but e: edges farther than b / 0.37408 from both points leave it as it is.
    double probe_distance(int e, const DPoint2& p1, const DPoint2& p2, double b) {
        double reach = b / kGapShare;
        DRect3 around{std::min(p1.x, p2.x) - reach, std::min(p1.y, p2.y) - reach, 0,
                      std::max(p1.x, p2.x) + reach, std::max(p1.y, p2.y) + reach, 0};
        tree_.gather(around, near_);
        double d = b;
        DPoint3 foot;
        for (int k : near_) {
            if (k == e) continue;
            const Edge& other = d_.edges[k];
            double gap = std::min(other.distance_to(DPoint3{p1.x, p1.y, 0}, foot, 0),
                                  other.distance_to(DPoint3{p2.x, p2.y, 0}, foot, 0));
            d = std::min(d, kGapShare * gap);
        }
        return d;
    }

private:
    static std::vector<DRect3> widened_boxes(const Domain& d) {
        const DRect3& extent = d.bounds.box;
        double size = std::max({d.bounds.max_range, extent.x1 - extent.x0, extent.y1 - extent.y0, 0.0});
        double margin = kBoxMargin * (size > 0 ? size : 1);
        std::vector<DRect3> boxes(d.edges.count() + 1);
        for (int e = 1; e <= d.edges.count(); ++e) {
            const DRect3 b = search_box(d.edges[e]);
            boxes[e] = DRect3{b.x0 - margin, b.y0 - margin, 0, b.x1 + margin, b.y1 + margin, 0};
        }
        return boxes;
    }

    const Domain& d_;
    std::vector<DRect3> boxes_;
    BoxTree tree_;
    std::vector<int> near_;
};

enum class Side { none, left, right };

// One attempt of tag_edges at an edge: the regions on either side, or which side's two
// probes disagreed and where the first of them lay.
struct ProbeResult {
    Side failed = Side::none;
    int left = 0;
    int right = 0;
    int other = 0;   // the second probe's region of the side that failed
    DPoint2 mark;
};

ProbeResult probe_edge(const Domain& d, int e, int attempt, NearEdges& near, const RegionSearch& search) {
    const Edge& edge = d.edges[e];
    const double L = edge.length;
    const double b = kProbeStep * L;
    DPoint2 p1, p2;
    edge.point_at_length(p1, kFirstProbe * L - attempt * b);
    edge.point_at_length(p2, kSecondProbe * L + attempt * b);
    const double dist = near.probe_distance(e, p1, p2, b);
    double dx = p2.x - p1.x, dy = p2.y - p1.y;
    double chord = std::hypot(dx, dy);
    DPoint2 n{-dy / chord, dx / chord};   // a quarter turn counter-clockwise: the left
    ProbeResult r;
    DPoint2 left1{p1.x + dist * n.x, p1.y + dist * n.y}, left2{p2.x + dist * n.x, p2.y + dist * n.y};
    r.left = search.find_region(left1);
    int left_other = search.find_region(left2);
    if (r.left != left_other) return ProbeResult{Side::left, r.left, 0, left_other, left1};
    DPoint2 right1{p1.x - dist * n.x, p1.y - dist * n.y}, right2{p2.x - dist * n.x, p2.y - dist * n.y};
    r.right = search.find_region(right1);
    int right_other = search.find_region(right2);
    if (r.right != right_other) return ProbeResult{Side::right, r.left, r.right, right_other, right1};
    return r;
}

void write_failure(const Domain& d, int e, const ProbeResult& r) {
    ThreadContext* context = find_thread_context(d.owner);
    FILE* debug = context ? context->error_file : nullptr;
    if (!debug) return;
    if (r.failed == Side::left)
        std::fprintf(debug, "Tag_Edge %d Left FAILS (%d,%d)\n", e, r.left, r.other);
    else
        std::fprintf(debug, "Tag_Edge %d Right FAILS (%d,%d)\n", e, r.right, r.other);
}

// Both sides found: the edge's regions, and whether it still bounds anything.
void settle_sides(Edge& edge, const ProbeResult& r, bool ghost_boundaries) {
    edge.leftregion = r.left;
    edge.rightregion = r.right;
    edge.regions.push_nonzero2(r.left, r.right);
    if (r.left == 0 && r.right == 0) {
        edge.flags &= ~static_cast<uint32_t>(edge_alive);
    } else if (r.left == r.right) {
        if (ghost_boundaries) edge.flags |= edge_feature;
        if (!(edge.flags & edge_feature)) edge.flags &= ~static_cast<uint32_t>(edge_alive);
    }
}

bool is_live(const Edge& edge) { return (edge.flags & edge_alive) != 0; }

}  // namespace

// ---- the run's formulations ----

DomainFormulas Domain::run_formulas() const {
    DomainFormulas f;
    if (!run || !run->parse_link) return f;
    RunParseLink& link = *run->parse_link;
    f.bc_sets = &link.record().problem.bc_sets;
    f.variables = link.record().variable_count;
    f.definitions = link.definitions();
    f.analysis = link.analysis_context();
    f.region_reconnect = link.record().reconnect.enabled;
    f.metric = run->metric ? run->metric.get() : &link.metric();
    return f;
}

// ---- the builds ----

int Domain::build_1d_domain(const DomainFormulas& formulas, PlanEvaluator* evaluator) {
    TRACE_OWNED("Domain::build_1d_domain", owner);
    BCSetTable none;
    BCSetTable& table = formulas.bc_sets ? *formulas.bc_sets : none;
    split_edges();
    merge_edges(table, formulas.variables);
    // A later region takes both sides of an edge it shares with an earlier one.
    for (int r = 1; r <= regions.count(); ++r) {
        if (regions[r].kind != includereg) continue;
        for (int l : regions[r].loops)
            for (int e : loops[std::abs(l)].edges) {
                Edge& edge = edges[std::abs(e)];
                edge.regions.push_nonzero(r);
                edge.leftregion = edge.rightregion = r;
            }
    }
    for (int j = 1; j <= joints.count(); ++j) joints[j].edges.resize(0);
    for (int e = 1; e <= edges.count(); ++e) {
        const Edge& edge = edges[e];
        for (int j : {edge.j1, edge.j2}) {
            joints[j].edges.find_or_push(e);
            joints[j].regions.merge_nonzero(edge.regions);
        }
    }
    fill_varactive(false);
    map_jumps1(table);
    if (periodic_count() > 0) {
        if (!evaluator) exec_error("The periodic mappings of a 1D domain need an evaluator.");
        get_periodic_transforms(1, *evaluator);
        periodic_joints();
    }
    return 1;
}

void Domain::domain_analysis2(PlanEvaluator& evaluator) { domain_analysis2(evaluator, run_formulas()); }

void Domain::domain_analysis2(PlanEvaluator& evaluator, const DomainFormulas& formulas) {
    TRACE_OWNED("Domain::domain_analysis2", owner);
    BCSetTable none;
    BCSetTable& table = formulas.bc_sets ? *formulas.bc_sets : none;
    exclude_regions.resize(0);
    for (int r = 1; r <= regions.count(); ++r)
        if (regions[r].kind == excludereg) exclude_regions.push(r);
    get_periodic_transforms(2, evaluator);
    if (feature_induction > 0) split_edges();
    merge_edges(table, formulas.variables);
    Edge::joinings(edges, joints);
    bound_regions();
    tag_edges();
    joint_bcs(table, formulas.variables);
    if (formulas.definitions) {
        sort_materials(formulas.definitions->parameters);
    } else {
        ParameterList no_parameters;
        sort_materials(no_parameters);
    }
    find_reglist();
    qualify_joints();
}

// ---- edge sides ----

void Domain::tag_edges() {
    TRACE_OWNED("Domain::tag_edges", owner);
    const bool ghost_boundaries = run ? run->ghost_boundaries != 0 : SelectorValues{}.ghost_boundaries != 0;
    RegionSearch search(*this);
    NearEdges near(*this);
    for (int e = 1; e <= edges.count(); ++e) {
        Edge& edge = edges[e];
        edge.flags |= edge_alive;
        edge.regions.resize(0);
        ProbeResult r;
        for (int attempt = 1; attempt <= kProbeAttempts; ++attempt) {
            r = probe_edge(*this, e, attempt, near, search);
            if (r.failed == Side::none) break;
            write_failure(*this, e, r);
        }
        if (r.failed == Side::none) {
            settle_sides(edge, r, ghost_boundaries);
            continue;
        }
        show_point(DPoint3{r.mark.x, r.mark.y, 0}, r.failed == Side::left ? "x" : "o", "Region searches disagree");
    }
    // An edge of a region's loop that lies inside another region bounds nothing.
    for (int r = 1; r <= regions.count(); ++r)
        for (int l : regions[r].loops)
            for (int e : loops[std::abs(l)].edges) {
                Edge& edge = edges[std::abs(e)];
                if (!(edge.flags & edge_feature) && edge.leftregion == edge.rightregion && edge.leftregion != r)
                    edge.flags &= ~static_cast<uint32_t>(edge_alive);
            }
}

// ---- joints ----

void Domain::find_reglist() {
    TRACE_OWNED("Domain::find_reglist", owner);
    for (int j = 1; j <= joints.count(); ++j) {
        Joint& joint = joints[j];
        for (int e : joint.edges) joint.regions.merge_nonzero(edges[e].regions);
        if (joint.flags & joint_fixpoint) joint.regions.push_nonzero(find_region(plane(joint.pos)));
    }
}

void Domain::qualify_joints() {
    TRACE_OWNED("Domain::qualify_joints", owner);
    for (int j = 1; j <= joints.count(); ++j) {
        Joint& joint = joints[j];
        joint.alive = 0;
        for (int e : joint.edges) {
            const Edge& edge = edges[e];
            if (is_live(edge) && (edge.j1 == j || edge.j2 == j)) joint.alive = 1;
        }
        if (!(joint.flags & joint_fixpoint)) continue;
        if (find_region(plane(joint.pos)) == 0)
            joint.loc.parse_error("Fixed Point is Outside Domain!",
                                  "\nClick 'Controls|Domain Review' to examine domain.");
        joint.alive = 1;
    }
}

// ---- surfaces and moving boundaries ----

void Domain::phoney_sheets() {
    TRACE_OWNED("Domain::phoney_sheets", owner);
    AnalysisContext* const* context = run && run->parse_link ? run->parse_link->analysis_context() : nullptr;
    Modifier analysis(context, 0, 0);
    const int n = regions.count();
    for (TreeVector* trees : {&sheetreg, &gradsheet, &curvsheet}) trees->resize(n, 0);
    for (int i = 1; i <= n; ++i) {
        Tree* plane_function = Tree::allocate();
        plane_function->CoordTag(3);
        Tree* gradient = analysis.gradient3(plane_function);
        sheetreg.replace(i, plane_function);
        gradsheet.replace(i, gradient);
        curvsheet.replace(i, analysis.curvature3(gradient));
    }
}

namespace {

// Whether the set holds a condition with a formula that is not constant on a variable
// that moves the mesh: the boundary it lies on moves, and is curved from then on.
bool moving_condition(const NVector& set, const BCSetTable& table, const std::vector<VariableSettings>& settings,
                      Modifier& analysis) {
    for (int v = 1; v <= set.length(); ++v) {
        if (set[v] == 0) continue;
        BoundaryCondition& condition = const_cast<BCSetTable&>(table).conditions()[set[v]];
        int variable = condition.variable;
        bool moving = variable >= 1 && variable < static_cast<int>(settings.size()) &&
                      settings[variable].moving_coordinate > 0;
        if (moving && analysis.classify_rhs(condition.tree) != Constex) return true;
    }
    return false;
}

}  // namespace

void Domain::warp_edges(const DomainFormulas& formulas) {
    TRACE_OWNED("Domain::warp_edges", owner);
    if (!formulas.bc_sets || !formulas.definitions) return;
    const BCSetTable& table = *formulas.bc_sets;
    Modifier analysis(formulas.analysis, 0, 0);
    for (int e = 1; e <= edges.count(); ++e) {
        Edge& edge = edges[e];
        if (edge.bcset <= 0) continue;
        if (moving_condition(table.set(edge.bcset), table, formulas.definitions->variables, analysis))
            edge.flags |= edge_curve;
    }
}

void Domain::warp_faces(const DomainFormulas& formulas) {
    TRACE_OWNED("Domain::warp_faces", owner);
    if (!formulas.bc_sets || !formulas.definitions) return;
    const BCSetTable& table = *formulas.bc_sets;
    Modifier analysis(formulas.analysis, 0, 0);
    for (int f = 1; f <= faces.count(); ++f) {
        Face& face = faces[f];
        if (face.bcset <= 0) continue;
        if (!moving_condition(table.set(face.bcset), table, formulas.definitions->variables, analysis)) continue;
        face.curve = 1;
        for (int l : face.loops)
            for (int e : loops[std::abs(l)].edges) edges[std::abs(e)].flags |= edge_curve;
    }
}

// ---- the run's table of active variables ----

void Domain::fill_varactive(bool with_globals) const {
    if (!run || !run->parse_link) return;
    const ParseRecord& record = run->parse_link->record();
    const int variables = record.named_variables.count();
    const int n = regions.count();
    if (with_globals) {
        run->gvaractive.assign(record.gvaractive);
        int old = run->gvaractive.length();
        run->gvaractive.resize(record.global_count, 0);
        for (int g = old + 1; g <= record.global_count; ++g) run->gvaractive[g] = 0;
    }
    run->varactive.Resize(variables, variables);
    for (int v = 1; v <= variables; ++v) {
        BVector& row = run->varactive[v];
        row.resize(n, 0);
        for (int r = 1; r <= n; ++r) {
            const BVector& bytes = regions[r].bytes;
            row[r] = v <= bytes.length() ? bytes[v] : 0;
        }
    }
}
