// The reduce actions of boundary segments: LINE and SPLINE chains, LIST segments,
// arcs by centre and angle, centre and end point, radius, or three points, implicit
// CURVE segments, the periodic maps that may precede a segment, and FILLET and BEVEL.
// Each edge made is logged into the current path (PDEParserData::log_seg), which
// stamps the path's conditions and spacing on it; the current joint then moves to the
// segment's end.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "geometry/domain/layered_domain.h"
#include "geometry/domain/implicit_edges.h"
#include "geometry/domain/rk_trace.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"

using namespace pde_actions;

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 180 / std::numbers::pi;
// A further arc on the same centre may sweep at most this many radians.
constexpr double kMaxFurtherSweep = 3.14;
// An ANGLE arc is cut into at most this many edges.
constexpr int kMaxArcPieces = 1000;

// Bits of an implicit segment's flag word.
constexpr int kByPlusX = 1, kByMinusX = 2, kByPlusY = 4, kByMinusY = 8, kAdaptCurve = 16, kCurve = 32;

DomainSpec& domain_of(PDEParserData& d) { return d.run_domain(); }

double arc_break(PDEParserData& d) {
    RunLink* link = d.ctx ? d.ctx->run_link() : nullptr;
    return link ? link->selectors().arcbreak : SelectorValues{}.arcbreak;
}

// The joint at the far end of a signed edge.
int far_joint(const Domain& domain, int edge) {
    const Edge& e = domain.edges[std::abs(edge)];
    return edge > 0 ? e.j2 : e.j1;
}

// ---- lines and splines ----

void segment_start(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.apply_pointbcs(d.curjoint);
    BString keyword(v[0].text);
    keyword.upper();
    d.inspline = keyword == "SPLINE";
}

// Without feature induction a repeated point is a joint of its own: the edge to it
// would have no length, and the shortest edge sets every cell size.
void refuse_repeated_point(const Domain& domain, int from, int to, const TextLoc& place) {
    if (domain.joints[to].near_point(domain.joints[from].pos, domain.bounds.lock))
        place.parse_error("The point repeats the one before it: the segment has no length");
}

void line_piece(PDEParserData& d, PDEValue& chain, const PDEValue& to, bool first) {
    int b = d.curjoint, a = to.count;
    if (a == b) return;
    DomainSpec& domain = domain_of(d);
    refuse_repeated_point(domain, b, a, to.loc);
    int e = 0;
    if (d.inspline) {
        e = Edge::new_edge(domain.edges, b, a, d.segname.c_str());
        if (first) {
            d.listjoints.resize(0);
            d.listedges.resize(0);
            d.listjoints.push(b);
        }
        d.listjoints.push(a);
        d.listedges.push(e);
        domain.curved = 1;
    } else {
        e = Edge::make_line_edge(domain.edges, b, a, &domain.bounds, d.segname.c_str());
    }
    d.log_seg(e, to.loc);
    d.curjoint = a;
    chain.count = e;
}

void first_line_piece(PDEParser& parser, PDEValue* v, int) { line_piece(data_of(parser), v[0], v[1], true); }
void next_line_piece(PDEParser& parser, PDEValue* v, int) { line_piece(data_of(parser), v[0], v[1], false); }

// The end of a SPLINE chain fits its edges with cubic pieces.
void line_chain_end(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    if (!d.inspline) return;
    d.inspline = false;
    domain_of(d).make_spline_edges(d.listjoints, d.listedges);
    d.listjoints.resize(0);
    d.listedges.resize(0);
}

void array_list(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.bdryarray(v[3], v[5], d.inspline);
}

void matrix_list(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.bdrymatrix(v[3], d.inspline);
}

// ---- arcs ----

[[noreturn]] void bad_arc(const TextLoc& loc) { loc.parse_error("BAD ARC SPECIFICATION"); }

// The ROTATE angle as the arc construction takes it, in degrees.
double tilt_degrees(const PDEParserData& d, double tilt) { return d.degrees ? tilt : tilt * kDegreesPerRadian; }

// The number of edges an ANGLE arc is cut into: the fewest whose sweep is at most
// ARCBREAK pi each.
int arc_pieces(double angle, double arcbreak, const TextLoc& loc) {
    if (!(arcbreak > 0)) loc.parse_error("ARCBREAK must be greater than zero");
    // From 1 on one edge could sweep half a turn or more, or a whole turn from a joint
    // back to itself.
    if (!(arcbreak < 1)) loc.parse_error("ARCBREAK must be less than one");
    double most = arcbreak * std::numbers::pi;
    double estimate = std::ceil(std::fabs(angle) / most);
    if (!(estimate <= kMaxArcPieces))
        loc.parse_error(format_text("The arc needs more than %d edges at this ARCBREAK", kMaxArcPieces).c_str());
    int n = std::max(1, static_cast<int>(estimate));
    while (n > 1 && std::fabs(angle / (n - 1)) <= most) --n;
    while (std::fabs(angle / n) > most) ++n;
    return n;
}

void arc_by_angle(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    double a = d.stageize(v[2]);
    if (a == 0) return;
    if (d.degrees) a *= kRadiansPerDegree;
    const TextLoc& keyword = v[1].loc;
    int n = arc_pieces(a, arc_break(d), keyword);
    DomainSpec& domain = domain_of(d);
    for (int k = 1; k <= n; ++k) {
        int e = Edge::make_arc_edge(domain.edges, d.curjoint, 0, 0, arc_rotated, v[0].pair, 0, a / n, &domain.bounds,
                                    keyword, d.segname.c_str());
        if (e == 0) bad_arc(keyword);
        d.log_seg(e, v[2].loc);
        d.curjoint = far_joint(domain, e);
        v[0].count = e;
    }
}

// The arc about the centre from the current joint to the end joint; the edge, or 0
// when the end is the current joint.
int centre_arc(PDEParserData& d, const DPoint2& centre, double tilt, int end, const TextLoc& bad_place) {
    if (end == d.curjoint) return 0;
    DomainSpec& domain = domain_of(d);
    int e = Edge::make_arc_edge(domain.edges, d.curjoint, end, 0, arc_about_centre, centre, 0, tilt_degrees(d, tilt),
                                &domain.bounds, bad_place, d.segname.c_str());
    if (e == 0) bad_arc(bad_place);
    return e;
}

void finish_arc(PDEParserData& d, PDEValue& seg, int e, const PDEValue& to) {
    d.log_seg(e, to.loc);
    d.curjoint = to.count;
    seg.count = e;
}

void arc_to_point(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int e = centre_arc(d, v[0].pair, v[0].number, v[1].count, v[0].loc);
    if (e) finish_arc(d, v[0], e, v[1]);
}

void arc_by_radius(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    DomainSpec& domain = domain_of(d);
    int e = Edge::make_arc_edge(domain.edges, d.curjoint, v[1].count, 0, arc_radius, DPoint2{0, 0}, v[0].number, 0,
                                &domain.bounds, v[0].loc, d.segname.c_str());
    if (e == 0) bad_arc(v[0].loc);
    finish_arc(d, v[0], e, v[1]);
}

// A further arc on the centre of the segment's last arc edge (the head's centre when
// the segment has made none).
void further_arc_to(PDEParserData& d, PDEValue& seg, const PDEValue& to) {
    DomainSpec& domain = domain_of(d);
    DPoint2 centre = seg.pair;
    if (seg.count != 0) {
        const ArcRecord& previous = domain.edges[std::abs(seg.count)].arc;
        centre = DPoint2{previous.cx, previous.cy};
    }
    int e = centre_arc(d, centre, seg.number, to.count, to.loc);
    if (!e) return;
    if (std::fabs(domain.edges[std::abs(e)].arc.sweep) > kMaxFurtherSweep) bad_arc(to.loc);
    finish_arc(d, seg, e, to);
}

void further_arc(PDEParser& parser, PDEValue* v, int) { further_arc_to(data_of(parser), v[0], v[1]); }

void arc_through_points(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    DomainSpec& domain = domain_of(d);
    int e = Edge::make_arc_edge(domain.edges, d.curjoint, v[1].count, v[2].count, arc_three_points, DPoint2{0, 0}, 0, 0,
                                &domain.bounds, v[1].loc, d.segname.c_str());
    if (e == 0) bad_arc(v[1].loc);
    d.log_seg(e, v[2].loc);
    d.curjoint = v[1].count;
    v[0].count = e;
    v[0].number = 0;
    domain.curved = 1;
    further_arc_to(d, v[0], v[2]);
}

// ---- implicit curves ----

void curve_equation(PDEParser&, PDEValue* v, int) {
    Tree* left = take_tree(v[2]);
    Tree* t = node_at(ops::subop, v[0].loc);
    t->left = left;
    t->right = take_tree(v[3]);
    v[0].tree = t;
    v[0].count = kCurve;
}

void adaptive_curve(PDEParser&, PDEValue* v, int) {
    v[0].tree = take_tree(v[3]);
    v[0].count = kAdaptCurve;
}

void by_clause(PDEParser&, PDEValue* v, int) { v[0].count = v[2].count; }

void by_direction(PDEValue* v, bool plus) {
    const IDRecord* e = v[1].id;
    int coordinate = e && e->kind == idkind::Coordinate ? e->index : 0;
    if (coordinate != 1 && coordinate != 2) v[1].loc.parse_error("Coordinate name required");
    v[0].count = coordinate == 1 ? (plus ? kByPlusX : kByMinusX) : (plus ? kByPlusY : kByMinusY);
}

// The traced points at which a curve that turns by T in all is cut into
// int(2T/pi + 1) pieces of equal turning, each turning less than a quarter turn: for
// each share k T/n the first point after the last cut whose turning reaches it, never
// the trace's end.
std::vector<DPoint2> turning_cuts(const RKtrace& trace) {
    std::vector<DPoint2> cuts;
    const double total = trace.total_turning();
    const int pieces = static_cast<int>(2 * total / std::numbers::pi + 1);
    const int n = trace.count();
    int i = 1;
    for (int k = 1; k < pieces; ++k) {
        const double share = k * total / pieces;
        while (i < n && trace.turning[i] < share) ++i;
        if (i >= n) break;
        cuts.push_back(trace.points[i]);
        ++i;
    }
    return cuts;
}

// Cuts a new traced edge at its turning cuts: a new joint at each, the part up to it
// a piece of its own (logged in order along the path), the edge itself traced again
// from the last cut to its end.
void cut_by_turning(PDEParserData& d, int edge, const TextLoc& end_place) {
    DomainSpec& domain = domain_of(d);
    const std::vector<DPoint2> cuts = turning_cuts(*domain.edges[edge].curve.tracer);
    if (cuts.empty()) return;
    const double z = domain.edges[edge].joint1().pos.z;
    int from = domain.edges[edge].j1;
    for (const DPoint2& at : cuts) {
        int joint = domain.joints.new_joint(DPoint3{at.x, at.y, z}, d.axis);
        domain.joints[joint].loc = end_place;
        d.log_seg(Edge::segment_implicit_edge(domain.edges, from, joint, edge), end_place);
        from = joint;
    }
    Edge& rest = domain.edges[edge];
    rest.j1 = from;
    rest.length = rest.remake_icurve(from, rest.j2);
    rest.bound_box();
}

// One traced piece of the curve in the segment's value, from the current joint to the
// end point, cut into pieces of less than a quarter turn when it is new.
void traced_piece(PDEParserData& d, const PDEValue& curve, int flags, const PDEValue& to) {
    if (to.count == d.curjoint) to.loc.parse_error("Starting and ending a curve at the same point is ambiguous.");
    DomainSpec& domain = domain_of(d);
    PlanEvaluator* evaluator = d.ctx ? d.ctx->plan_evaluator() : nullptr;
    if (!evaluator) evaluator = run_curve_evaluator(domain);
    if (!evaluator) exec_error("Implicit curves are traced through the run's evaluator, and this parse has none");
    const int before = domain.edges.count();
    int e = Edge::make_implicit_edge(domain.edges, d.curjoint, to.count, curve.tree, flags, &domain.bounds,
                                     d.segname.c_str(), *d.analyzer, *evaluator);
    if (e > before) cut_by_turning(d, e, to.loc);
    d.log_seg(e, to.loc);
    d.curjoint = to.count;
    domain.curved = 1;
}

void traced_curve(PDEParser& parser, PDEValue* v, int) {
    v[0].count |= v[1].count;
    traced_piece(data_of(parser), v[0], v[0].count, v[2]);
}

void further_traced_curve(PDEParser& parser, PDEValue* v, int) { traced_piece(data_of(parser), v[0], v[0].count, v[1]); }

// ---- periodic maps ----

Tree* coordinate_image(PDEParserData& d, int coordinate, const TextLoc& loc) {
    return named_at(ops::coordop, coordinate, &d.ctx->coordinate_names()[coordinate], loc);
}

void periodic_map(PDEParser& parser, PDEValue* v, int images) {
    PDEParserData& d = data_of(parser);
    Tree* x = take_tree(v[2]);
    Tree* y = images >= 2 ? take_tree(v[3]) : coordinate_image(d, 2, v[0].loc);
    Tree* z = images >= 3 ? take_tree(v[4]) : coordinate_image(d, 3, v[0].loc);
    int sign = v[0].number < 0 ? -1 : 1;
    d.curperiodic = d.new_periodic(x, y, z, v[0].loc, sign);
    v[0].count = d.curperiodic;
}

Periodic& current_map(PDEParserData& d, const TextLoc& loc) {
    if (d.curperiodic <= 0) loc.parse_error("MAP must follow PERIODIC or ANTIPERIODIC");
    return domain_of(d).plist[d.curperiodic];
}

void map_variable(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int variable = d.forcevar(v[2]);
    Periodic& map = current_map(d, v[2].loc);
    if (variable < 1 || variable > map.mapped.length()) v[2].loc.parse_error("The name of a VARIABLE is required");
    if (map.mapped[variable]) v[2].loc.parse_error("Duplicate Periodic Map");
    map.mapped[variable] = 1;
    d.mapindex = variable;
    v[0].count = variable;
}

// The current map entry continues into the variable with the weight.
void set_entry(PDEParserData& d, int target, double weight, const TextLoc& loc) {
    Periodic& map = current_map(d, loc);
    if (d.mapindex < 1 || d.mapindex > map.varmap.length()) return;
    map.varmap[d.mapindex] = static_cast<uint16_t>(target);
    map.perwate[d.mapindex] = weight;
}

void map_source_name(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    const IDRecord* e = v[0].id;
    if (e && e->kind == idkind::Parameter) {
        Tree* definition = Tree::copy_tree(definitions_of(d).parameters.get(e->index, 0));
        double weight = d.constize(definition, v[0].loc, false);
        set_entry(d, d.mapindex, weight, v[0].loc);
        return;
    }
    set_entry(d, d.forcevar(v[0]), 1, v[0].loc);
}

// A number is the weight of the variable's continuation into itself.
void map_source_number(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    double weight = v[0].tree ? d.constize(v[0], false) : v[0].number;
    set_entry(d, d.mapindex, weight, v[0].loc);
}

void map_source_negated(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    Periodic& map = current_map(d, v[0].loc);
    if (d.mapindex >= 1 && d.mapindex <= map.perwate.length()) map.perwate[d.mapindex] = -map.perwate[d.mapindex];
}

// ---- fillets and bevels ----

void fillet(PDEParser& parser, PDEValue* v, int, int kind_bit) {
    PDEParserData& d = data_of(parser);
    double size = d.stageize(v[1]);
    d.bevlet(kind_bit, v[0].loc, size);
    if (kind_bit == PDEParserData::kFilletBit) domain_of(d).curved = 1;
}

}  // namespace

void install_segment_actions(PDEActionTable& table) {
    table.set(241, line_chain_end);
    table.set(242, first_line_piece);
    table.set(243, next_line_piece);
    table.set(244, array_list);
    table.set(245, matrix_list);
    table.set(246, arc_by_angle);
    table.set(247, arc_to_point);
    table.set(248, arc_by_radius);
    table.set(249, arc_through_points);
    table.set(250, further_arc);
    table.set(251, traced_curve);
    table.set(252, further_traced_curve);
    table.set(253, curve_equation);
    table.set(254, adaptive_curve);
    table.set(255, by_clause);
    table.set(256, [](PDEParser&, PDEValue* v, int) { by_direction(v, true); });
    table.set(257, [](PDEParser&, PDEValue* v, int) { by_direction(v, false); });
    table.set(258, segment_start);
    table.set(259, [](PDEParser& p, PDEValue* v, int) { periodic_map(p, v, 1); });
    table.set(260, [](PDEParser& p, PDEValue* v, int) { periodic_map(p, v, 2); });
    table.set(261, [](PDEParser& p, PDEValue* v, int) { periodic_map(p, v, 3); });
    table.set(262, map_variable);
    table.set(263, map_source_name);
    table.set(264, map_source_number);
    table.set(265, map_source_negated);
    table.set(266, [](PDEParser&, PDEValue* v, int) { v[0].number = 1; });
    table.set(267, [](PDEParser&, PDEValue* v, int) { v[0].number = -1; });
    table.set(268, [](PDEParser& p, PDEValue* v, int n) { fillet(p, v, n, PDEParserData::kFilletBit); });
    table.set(269, [](PDEParser& p, PDEValue* v, int n) { fillet(p, v, n, PDEParserData::kBevelBit); });
}
