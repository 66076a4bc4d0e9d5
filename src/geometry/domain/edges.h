// Edges: the boundary segments of the domain between two joints, each a straight line,
// a circular or elliptic arc, a cubic spline piece, a vertical line or cylinder arc of
// the layered 3D domain, or a piece of an implicit curve. They live in the domain's
// EdgeList, numbered from 1 in the order of creation. An edge that drops out of the
// domain is marked dead; only the merging of duplicate edges removes one, and the later
// edges then move down one number (their bases keep the numbers they were made with).
// Every constructor first looks for an edge between the same joints with the same
// geometry and returns it instead, as -number when it runs the other way.
//
// The creating operations are static members of Edge that take the list they add to
// (Edge::make_line_edge, Edge::make_arc_edge, ...). The arc record's operations are
// written Arc::..., the cubic record's Cubic::... (Arc and Cubic name the records).
// The geometric questions of one finished edge (edge_geometry.cpp) dispatch on its
// shape: where a point lands on it, which point lies at an arc length, how far along or
// away a point is, whether a ray from a point crosses it, where a segment or another
// edge meets it, how much it curves and what cell size its feature table asks for. Two
// of them go by other names in the mesh code: the arc length from joint 1 to a point is
// Edge::distance_along (the mesh code's length_at_point) and the segment test is
// Edge::segment_hits (its intersect_segment); one operation each, under the first names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/numerics/bounds.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "geometry/domain/joints.h"
#include "geometry/domain/owned_list.h"

class Domain;
class Drawing;
class EdgeList;
class Metric;
class Modifier;
class PlanEvaluator;
class RKtrace;
struct Tree;

// Shape codes; keep in step with kEdgeShapeNames.
enum EdgeShape : int32_t {
    shape_line = 0,
    shape_arc = 1,        // circular arc, rx = ry
    shape_erc = 2,        // elliptic arc, optionally tilted
    shape_cubic = 3,      // cubic spline piece
    shape_vline = 4,      // straight 3D segment (vertical edges of a layered domain)
    shape_implicit = 5,   // piece of the level curve F(x, y) = level
    shape_bad = 6,        // no edge is made with this code
    shape_arc3 = 7,       // arc about the x or y axis of a cylindrical 3D system
};
inline constexpr const char* kEdgeShapeNames[] = {"line", "arc", "erc", "cubic", "vline", "implicit", "BAD", "arc3"};
// The shape's name; "BAD" for a code outside the table.
const char* edge_shape_name(int shape);

// Bits of Edge::flags.
enum EdgeFlag : uint32_t {
    edge_alive = 1,
    edge_feature = 2,
    edge_curve = 4,      // arc, arc3, implicit, fillet and warped edges; not cubics
    edge_jump = 8,
    edge_periodic = 16,  // a periodic image recorded
    edge_fillet = 32,
    edge_bevel = 64,
    edge_hour = 128,
};

// The arc specifications of Edge::make_arc_edge.
enum ArcKind : int {
    arc_three_points = 0,   // circle through j1, j2 and j3, from j1 to j2
    arc_about_centre = 1,   // circle or ellipse about a centre, tilted by an angle in degrees
    arc_radius = 2,         // circle of a signed radius through j1 and j2
    arc_rotated = 3,        // j1 rotated about a centre by an angle in radians
};

// nx * x + ny * y + c = 0 with (nx, ny) the unit normal; the direction from joint 1 to
// joint 2 is (-ny, nx).
struct LineRecord {
    double nx = 0;
    double ny = 0;
    double c = 0;
};

struct SegmentRecord {
    DPoint3 start;
    DPoint3 end;
};

// Arc, erc and arc3 geometry. Angles are parametric ellipse angles: the point at angle
// t is centre + R(tilt) (rx cos t, ry sin t).
struct ArcRecord {
    char axis = 'z';        // 'z' for plane arcs, 'x' or 'y' for arc3
    double cx = 0;
    double cy = 0;
    double cz = 0;
    double tilt_cos = 1;
    double tilt_sin = 0;
    double rx = 0;
    double ry = 0;
    double r3 = 0;          // the cylinder radius of an arc3
    double start = 0;       // start angle
    double sweep = 0;       // signed, radians
    double tilt = 0;        // radians
    uint8_t tilted = 0;
    uint8_t degenerate = 0;

    // The offset of a point from the centre in the untilted ellipse frame.
    DPoint2 frame_offset(double x, double y) const;
    // The parametric angle of a point, in [0, 2 pi).
    double point_angle(double x, double y) const;
    // The point's angle less the start angle, folded into [-pi, pi].
    double folded_angle(double x, double y) const;
    // The plane point at parametric angle t.
    DPoint2 point_at(double t) const;
    // Start angle of a and sweep from a to b, the shorter way round.
    void set_angles(const DPoint3& a, const DPoint3& b);
    // The circle or ellipse about the centre through p1 and p2, from p1 to p2, tilted by
    // an angle in radians (arc kind 1, ArcKind::arc_about_centre); returns the shape,
    // shape_arc or shape_erc. Marks the record degenerate when two axis-parallel radii
    // cannot be told apart; "Bad Arc. No ellipse passes through the given points." at
    // the place.
    int centre_two(const DPoint3& p1, const DPoint3& p2, const DPoint2& centre, double tilt, const TextLoc& place);
    // The circle of a signed radius from p1 to p2 (arc kind 2), its centre on the left
    // of p1->p2 for a positive radius; a radius short of half the chord by more than
    // fuzz is "Radius too small for distance." at the place.
    void radius_two(const DPoint3& p1, const DPoint3& p2, double radius, double fuzz, const TextLoc& place);
    // 0 off the arc, 1 at its start, 2 at its end, 3 inside, with the tolerance a
    // fraction of the sweep (negative: the arc narrowed). Sweeps beyond pi are judged
    // on the angle measured round the sweep's way, so the far half of a long arc is on
    // it too.
    int classify(double x, double y, double tolerance) const;
    // The point's angle from the start, measured in the sweep's sense (positive along
    // the arc) and, on a sweep beyond pi, round the sweep's way for the far half.
    double sweep_angle(double x, double y) const;
    // Grows the x and y ranges of the box by the extreme points in x and y that lie
    // on the arc.
    void extremes(DRect3& box) const;
    // Elliptic arc length over the signed angle theta from the start angle: 3-point
    // Gauss-Legendre rules on pieces of a fixed angular step from the start, short
    // enough against the axis ratio that the length grows with theta (one rule over a
    // long sweep of a flat ellipse does not, and then has no inverse). Exact for a
    // circle.
    double ellipse_length(double theta) const;
    // The angle from the start, signed like the sweep and at most the sweep, whose
    // elliptic length is the given length: Newton steps kept within [0, |sweep|],
    // bisecting when a step leaves it, until a step is below 1e-6 or after 100 steps.
    double ellipse_angle(double length) const;
};
using Arc = ArcRecord;

// A cubic spline piece: P(s) = (1-u) P0 + u P1 + L^2/6 [((1-u)^3 - (1-u)) M0 + (u^3 - u) M1]
// with u = s/L, s in [0, L]. The domain's spline fit fills it. The evaluator asks for
// the signed distance and the normal at each boundary quadrature point, often twice for
// the same point, from the job's workers at once: the last query and its answers are
// kept per thread, keyed by the record's identity, never in the shared record.
struct CubicRecord {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    double m0x = 0;
    double m0y = 0;
    double m1x = 0;
    double m1y = 0;
    double span = 0;          // L
    double inverse_span = 0;  // 1/L
    uint64_t identity = 0;    // new at every set; the key of the per-thread query

    // End points, end second derivatives and span; answers kept for an earlier
    // geometry are no longer used.
    void set(const DPoint2& p0, const DPoint2& p1, const DPoint2& m0, const DPoint2& m1, double length);
    DPoint2 point(double s) const;
    // dP/ds.
    DPoint2 derivative(double s) const;
    // The parameter s in [0, L] of the nearest curve point: the best of 16 samples, then
    // a golden-section search between the samples on either side of it, until the two
    // interior points are within 1e-9 L, so that a point on the curve is found on it to
    // well within the point tolerance. (Without the samples the search can settle in a
    // second, farther local minimum of a bent piece.)
    double nearest_param(const DPoint2& p) const;
    DPoint2 project(const DPoint2& p) const;
    double distance(const DPoint2& p) const;
    // The number of times the curve crosses the horizontal ray from p towards -x, under
    // the half-open rule of Edge::crossing.
    int crossings(const DPoint2& p) const;
    // The distance to the nearest point, negative when (nearest - p) x tangent < 0.
    double signed_distance(const DPoint2& p) const;
    // The unit normal (tangent y, -tangent x, 0) at the nearest point.
    DPoint3 normal(const DPoint2& p) const;
    // 1/|P''| at the nearest point; 1e37 where P'' vanishes.
    double radius(const DPoint2& p) const;
    // The x and y ranges of the curve: its ends and the turning points of x(u), y(u).
    void extent(DRect3& box) const;
};
using Cubic = CubicRecord;

// An implicit curve: the level flag, the tracer with its trace, the trees F (parameters
// inlined), F simplified, dF/dx and dF/dy, owned, and the creating thread. The tracer
// reads the simplified F and the derivatives of its own record.
struct CurveRecord {
    CurveRecord();
    CurveRecord(const CurveRecord&) = delete;
    CurveRecord& operator=(const CurveRecord&) = delete;
    ~CurveRecord();
    // Deep copies of the other's trees and flags, and of its tracer's settings, with
    // the trace when asked; the tracer reads the copied trees.
    void copy(const CurveRecord& other, bool with_trace = true);
    // Points the tracer at this record's trees.
    void bind_trees();

    uint8_t levelflag = 0;   // the traced level is F at the start joint
    std::unique_ptr<RKtrace> tracer;
    Tree* f = nullptr;
    Tree* f_simplified = nullptr;
    Tree* dfdx = nullptr;
    Tree* dfdy = nullptr;
    int32_t owner = 0;
};

// Feature points of an edge with their distance "D" along it and the cell size "S"
// wanted there, D ascending.
struct FeatureTable {
    DPoint3Vector points;
    DVector distances;
    DVector sizes;
};

struct Edge {
    static constexpr const char* kListName = "EdgeList";
    static constexpr int kPeriodicSlots = 2;

    int32_t owner = 0;          // the creating thread
    uint32_t flags = edge_alive;
    int32_t shape = shape_line;
    int32_t number = 0;
    int32_t bcset = 0;
    int32_t layer = 0;          // 3D edges; 0 in 2D
    int32_t sheet = 0;
    BStringVector names;        // boundary names given to the edge
    TextLoc loc;
    int32_t j1 = 0;
    int32_t j2 = 0;
    const JointList* joints = nullptr;
    double length = 0;          // arc length
    int32_t merge = 0;          // the shared 3D edge recorded on a surface edge
    int32_t below = 0;          // a surface edge laid out as this edge of the surface below
    int32_t source = 0;         // the 2D edge a surface copy was made from
    int32_t leftregion = 0;     // seen from joint 1 towards joint 2
    int32_t rightregion = 0;
    LVector regions;
    int32_t sides = 0;
    int32_t pmaster[kPeriodicSlots] = {};   // periodic maps under which the edge is an image
    int32_t pimage = 0;         // on an image edge: its direct periodic master edge,
    int32_t pimage_map = 0;     // and the map that leads from it
    DRect3 bbox;                // only the x and y ranges are filled
    DPoint3 midpoint;           // of a vline or arc3
    LVector faces;
    NVector spaces;
    LVector bases;              // base edges this one derives from; its own number at creation
    LVector bloops;             // boundary loops that hold the edge
    LVector splitbases;         // base numbers gathered when the edge is split
    FeatureTable featuretable;
    LineRecord line;
    SegmentRecord segment;
    ArcRecord arc;
    CubicRecord cubic;
    CurveRecord curve;

    // ---- creation; each returns the edge's number, negative for a found edge that
    // runs the other way ----

    // A new line-shaped edge with bases = {own number}, alive, the name kept when not
    // empty; no geometry and no reuse.
    static int new_edge(EdgeList& list, int j1, int j2, const char* name);
    static int new_edge(EdgeList& list, int j1, int j2, const BStringVector& names);
    static int make_line_edge(EdgeList& list, int j1, int j2, Bounds* bounds, const char* name);
    // A vline in a Cartesian problem, an arc3 about the axis of joint 1's tag otherwise.
    static int make_vline_edge(EdgeList& list, int j1, int j2, Bounds* bounds, const char* name,
                               const Metric* metric);
    // The reuse and the making of make_vline_edge on their own: the first edge of the
    // list of the wanted shape between the two joints, signed by its direction (0 when
    // none); and a new one without looking.
    static int find_vline_edge(const EdgeList& list, int j1, int j2);
    static int new_vline_edge(EdgeList& list, int j1, int j2, Bounds* bounds, const char* name,
                              const Metric* metric);
    // An arc by one of the ArcKind specifications, finished by finish_arc_edge. 0 when
    // the numbers given are not finite (no arc at all).
    static int make_arc_edge(EdgeList& list, int j1, int j2, int j3, int kind, const DPoint2& centre, double radius,
                             double angle, Bounds* bounds, const TextLoc& place, const char* name);
    static int finish_arc_edge(EdgeList& list, int j1, int j2, int shape, const ArcRecord& arc, Bounds* bounds,
                               const TextLoc& place, const char* name);
    // A piece of the curve F = level from j1 to j2, traced (implicit_edges.cpp). The
    // curve flags hold the direction code in their low four bits; bit 16 (ADAPT CURVE)
    // makes the level that of F at j1, else the level is 0 and j1 must lie on F = 0.
    // The analysis inlines and differentiates F; the evaluator traces it. An existing
    // implicit edge between the same joints on the same curve (Edge::duplicates) is
    // returned instead.
    static int make_implicit_edge(EdgeList& list, int j1, int j2, const Tree* f, int curve_flags, Bounds* bounds,
                                  const char* name, Modifier& analysis, PlanEvaluator& evaluator);
    // A further piece of the source edge's curve, between two points on it, traced
    // with the source's settings; an existing implicit edge between the same joints on
    // the same curve is returned instead.
    static int segment_implicit_edge(EdgeList& list, int j1, int j2, int source);
    // Builds the curve's trees, sets the tracer up and traces from j1 to j2; the length.
    // Parse errors at the joints: "Start point is not on the curve.", "Cannot follow
    // curve from a singularity..." and "End point is not on the curve." (beyond the
    // tolerance, a length), and "End point is not reached along the curve." for a
    // trace that stops before it passes j2: after more than 10^5 steps, a length of
    // 100 times the range (the larger of the domain's and the joints' distance), or a
    // gradient that is not a number.
    double make_icurve(int j1, int j2, const Tree* tree, double tolerance, double range, Modifier& analysis,
                       PlanEvaluator& evaluator);
    // Traces again with the same settings between new joints; the new length.
    double remake_icurve(int j1, int j2);
    // Takes the source's trees and flags and its tracer's settings without the trace,
    // and traces from j1 to j2; the length.
    double segment_icurve(int j1, int j2, const CurveRecord& source);
    // A new edge between the source's joints with a copy of its data (not its layer,
    // merge, source, sides, bloops, splitbases or feature table).
    static int copy_edge(EdgeList& list, const Edge& source);
    // The same copy between the joints j1 and j2 of the list's own joint list (a copy
    // into another domain, whose joints are numbered anew).
    static int copy_edge(EdgeList& list, const Edge& source, int j1, int j2);

    // ---- changes ----

    // Cuts the edge at a joint on it: the new edge (returned) is the first piece, from
    // j1 to the joint; the edge keeps its number as the second piece.
    static int split(EdgeList& list, int edge, int joint, Bounds* bounds);
    // Rebuilds every joint's sorted edge list from the edges.
    static void joinings(EdgeList& list, JointList& joints);
    // Makes the edge the straight line between its joints: shape, line record, length
    // and box.
    void set_line();
    // Records a periodic map in the first free of two slots and sets the periodic flag;
    // "Too Many Periodic Images" at loc for a third distinct map.
    void add_image(int map);
    int has_face(int f) const { return faces.find(f) ? f : 0; }

    // ---- geometry the construction needs ----

    // The box of the two joints, with the extreme points of an arc or erc on it and
    // the turning points of a cubic.
    void bound_box();
    // The box bound_box would make now (x and y only). A split leaves the kept piece
    // the box of the whole edge, so a search over the pieces sizes them afresh.
    DRect3 curve_box() const;
    double ellipse_length(double theta) const { return arc.ellipse_length(theta); }
    double ellipse_angle(double length) const { return arc.ellipse_angle(length); }
    // The curve's point halfway along it (lines, arcs, ercs and cubics; on an implicit
    // curve the traced polyline's; the chord's midpoint otherwise).
    DPoint2 mid_curve_point() const;
    // +1 when the other edge is the same curve between the same joints, -1 when it is
    // the same curve run the other way, 0 otherwise. Lines compare joints; arcs and ercs
    // their centre and radii, their mid-arc point and their oriented sweep; cubics
    // their mid-curve point; all within the tolerance (a length). Implicit curves
    // compare their trees and their mid-curve points, within the larger of the
    // tolerance and 1 % of the shorter length (two traces of one curve differ by their
    // steps, and the two ways round a closed curve between the same joints are far
    // apart); vlines and arc3 edges are never duplicates.
    int duplicates(const Edge& other, double tolerance) const;

    // ---- geometry of the finished edge (edge_geometry.cpp) ----

    // Moves the point onto the curve: the foot of the perpendicular on a line, radially
    // onto an arc, by radial scaling in the ellipse's frame onto an erc (not the nearest
    // point), onto the nearest point of a cubic, by one Newton step onto an implicit
    // curve. "ILLEGAL CURVE TYPE" for a vline, arc3 or unknown shape. An implicit
    // curve is evaluated through the evaluator given, else through its tracer's (the
    // job's, which only the thread that owns the domain may use).
    void project_point(DPoint2& point, PlanEvaluator* evaluator = nullptr) const;
    // The point at arc length s from joint 1, s limited to [0, length] on lines, arcs
    // and ercs; on an implicit curve the traced point at s pushed onto the curve (past
    // the end, the end of the trace), the evaluator as for project_point; "BAD CURVE
    // TYPE" for any other shape than those, cubics and implicit curves.
    void point_at_length(DPoint2& out, double s, PlanEvaluator* evaluator = nullptr) const;
    // The same in 3D: up a vertical edge (linearly in z when both joints stand on one
    // plan point, else joint 1), round an arc3 from joint 1 about its axis by the arc
    // length over the radius, signed like the sweep; other shapes take the plan point
    // and leave out.z as it was.
    void point_at_length3(DPoint3& out, double s) const;
    // Arc length from joint 1 to the curve point that belongs to the point: the distance
    // from joint 1 on a line, r times the angle from the start on an arc, the signed
    // elliptic length on an erc, the nearest parameter on a cubic, the arc length at
    // the nearest traced point of an implicit curve. "BAD EDGE SHAPE" for a vline, arc3
    // or unknown shape.
    double distance_along(const DPoint2& point) const;
    // Distance from the edge, with the nearest point (z = 0): the foot on a line or the
    // projection on an arc or erc when they fall on the edge (widened by the tolerance,
    // a length), else the nearer joint by 2D distance. A cubic gives its nearest point,
    // an implicit curve its nearest traced point, a vline the nearer joint, an arc3 0
    // without a nearest point. "ILLEGAL SHAPE" for
    // the code "BAD" and codes above 7.
    double distance_to(const DPoint3& point, DPoint3& nearest, double tolerance) const;
    // The ray test of point location: 0 when the point lies within fuzz of the edge, +1
    // when the edge crosses the horizontal ray from the point towards -x an odd number of
    // times, -1 otherwise (also for vlines, arc3 edges and unknown shapes); an implicit
    // curve is its traced polyline, which starts and ends at its joints. One
    // half-open rule serves every shape, so that the edges of a closed boundary count a
    // ray through their joints or along a level stretch consistently: the curve is cut
    // into pieces along which y only rises or only falls, and a piece counts when one end
    // has y >= p.y and the other not and it meets the ray's level strictly left of p.
    // The ends of the edge are its joints' positions, exactly as its neighbours see them.
    // A point left of, below or above the edge's box (bound_box) is answered from the
    // box alone.
    int crossing(const DPoint2& point, double fuzz) const;
    // Where the segment P-Q meets a line, arc or erc edge: 0, 1 or 2 hits, the one
    // nearer joint 1 (along the edge) first; the list is sized to two points. A hit must
    // lie within [tolerance, 1 - tolerance] along the segment and on the arc narrowed
    // by the tolerance (a fraction of its sweep). Other shapes, and P = Q, give 0.
    int segment_hits(DPoint2Vector& hits, const DPoint2& p, const DPoint2& q, double tolerance) const;
    // Whether the other edge meets this one: a march along the other edge, from
    // tolerance * its length up to (1 - 2 tolerance) of it, in steps of a tenth that are
    // cut by ten around a hit down to a thousandth, each step's chord (a little
    // lengthened, so that the steps overlap) tested with segment_hits; a hit is refined
    // by projecting it onto this edge, the other, this and the other. 1 with that point
    // as the only entry of hits, else 0. Any shapes segment_hits answers meet, tilted
    // ellipses too.
    int intersect(DPoint2Vector& hits, const Edge& other, double tolerance) const;
    // The radius of curvature of an arc or erc at the point (the ellipse's at a point of
    // the arc).
    double ellipse_radius(const DPoint2& point) const;
    // The feature table's size at a distance along the edge: linear in the first
    // interval that holds it, else (and for tables of fewer than two rows) the last
    // size; 0 for an empty table.
    double feature_lookup(double distance) const;
    // feature_lookup at |distance_along(p)|.
    double feature_size(const DPoint2& point) const;
    // The table point interpolated in the same way (the last row past the table) into
    // out, and the interpolated size.
    double feature_point(const DPoint2& point, DPoint3& out) const;

    // ---- reports ----

    void print_edge(FILE* file, const Domain& domain) const;
    // "%s\n" with the title, then every edge.
    static void print(const EdgeList& list, FILE* file, const char* title, const Domain& domain);
    // "EDGE %d FEATURE TABLE (%d points):\n" and one row a point.
    void show_featuretable(FILE* file) const;
    // The edge in space as 20 lines of equal arc length through the drawing's 3D view,
    // ending just short of joint 2, and "e<label>" at its middle for a label above 0;
    // nothing for an edge of no length (domain_drawing.cpp).
    void draw_edge(Drawing& drawing, int label) const;

    const Joint& joint1() const { return (*joints)[j1]; }
    const Joint& joint2() const { return (*joints)[j2]; }
};

class EdgeList {
public:
    static constexpr int kScratchPoints = 5;

    explicit EdgeList(JointList* joints = nullptr);

    int count() const { return list_.count(); }
    Edge& operator[](int i) { return list_.at(i); }
    const Edge& operator[](int i) const { return list_.at(i); }
    bool valid(int i) const { return list_.valid(i); }
    // Removes edge i; the later edges move down one place and their numbers drop by one.
    void remove(int i);
    // Removes, in one pass, every edge whose entry of drop (indexed by edge number, 0
    // unused) is set; the others keep their order and are numbered anew from 1.
    void remove_marked(const std::vector<uint8_t>& drop);
    JointList* joints() const { return joints_; }
    void set_joints(JointList* joints) { joints_ = joints; }

    int32_t owner = 0;        // the creating thread
    DPoint2Vector scratch;    // five 2D points of work space

private:
    friend struct Edge;
    int append(std::unique_ptr<Edge> edge) { return list_.append(std::move(edge)); }

    OwnedList<Edge> list_;
    JointList* joints_;
};

// Loops: the ordered, signed edge lists of the boundary paths (negative: the edge is
// run from joint 2 to joint 1).
struct Loop {
    static constexpr const char* kListName = "LoopList";

    int32_t number = 0;
    int32_t word = 0;     // zero at creation, copied with the loop
    int32_t layer = 0;
    int32_t sheet = 0;
    int32_t owner = 0;    // the creating thread
    BString name;
    LVector edges;        // signed edge numbers

    // "%dD Loop%5d %s has %4d Edges", sheet, layer and name, then the edges ten a line.
    void print(FILE* file, const char* text, int dimension) const;
};

class LoopList {
public:
    int new_loop();
    // Appends the signed edge unless it is 0 or already in the loop.
    void add_edge(int loop, int signed_edge);
    // The first loop whose non-empty name equals the name, ignoring case; else 0.
    int find_loop(const BString& name) const;
    // A new loop with the source's word, layer, sheet, name and edges.
    int copy_loop(const Loop& source);

    int count() const { return list_.count(); }
    Loop& operator[](int i) { return list_.at(i); }
    const Loop& operator[](int i) const { return list_.at(i); }
    bool valid(int i) const { return list_.valid(i); }

    int32_t owner = 0;

private:
    OwnedList<Loop> list_;
};
