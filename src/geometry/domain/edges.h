// Edges: the boundary segments of the domain between two joints, each a straight line,
// a circular or elliptic arc, a cubic spline piece, a vertical line or cylinder arc of
// the layered 3D domain, or a piece of an implicit curve. They live in the domain's
// EdgeList, numbered from 1 and never removed (a dropped edge is marked dead). Every
// constructor first looks for an edge between the same joints with the same geometry
// and returns it instead, as -number when it runs the other way.
//
// The creating operations are static members of Edge that take the list they add to
// (Edge::make_line_edge, Edge::make_arc_edge, ...). The arc record's operations are
// written Arc::..., the cubic record's Cubic::... (Arc and Cubic name the records).
// Two questions of the edge geometry that is still to come go by other names in the
// mesh code: the arc length from joint 1 to a point is Edge::distance_along (the mesh
// code's length_at_point) and the segment test is Edge::segment_hits (its
// intersect_segment); one operation each, under the first names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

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
class EdgeList;
class Metric;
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
    // 0 off the arc, 1 at its start, 2 at its end, 3 inside, with the tolerance a
    // fraction of the sweep (negative: the arc narrowed). Sweeps beyond pi are judged
    // on the angle measured round the sweep's way, so the far half of a long arc is on
    // it too.
    int classify(double x, double y, double tolerance) const;
    // Grows the x and y ranges of the box by the extreme points in x and y that lie
    // on the arc.
    void extremes(DRect3& box) const;
    // Elliptic arc length over angle theta from the start angle (one 3-point
    // Gauss-Legendre rule; exact for a circle).
    double ellipse_length(double theta) const;
};
using Arc = ArcRecord;

// A cubic spline piece: P(s) = (1-u) P0 + u P1 + L^2/6 [((1-u)^3 - (1-u)) M0 + (u^3 - u) M1]
// with u = s/L, s in [0, L]. The domain's spline fit fills it.
struct CubicRecord {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    double m0x = 0;
    double m0y = 0;
    double m1x = 0;
    double m1y = 0;
    double query_x = 1e300;   // the last query point
    double query_y = 1e300;
    double near_x = 0;        // the nearest curve point to it
    double near_y = 0;
    double tangent_x = 0;
    double tangent_y = 0;
    double span = 0;          // L
    double inverse_span = 0;  // 1/L
    double near_param = 0;
    double signed_distance = 0;

    // End points, end second derivatives and span; the cached query point is cleared.
    void set(const DPoint2& p0, const DPoint2& p1, const DPoint2& m0, const DPoint2& m1, double length);
    DPoint2 point(double s) const;
};
using Cubic = CubicRecord;

// An implicit curve: the level flag, the trees F (parameters inlined), F simplified,
// dF/dx and dF/dy, owned, and the creating thread. The tracer joins it with the curve
// tracing.
struct CurveRecord {
    CurveRecord() = default;
    CurveRecord(const CurveRecord&) = delete;
    CurveRecord& operator=(const CurveRecord&) = delete;
    ~CurveRecord();
    // Deep copies of the other's trees and flags.
    void copy(const CurveRecord& other);

    uint8_t levelflag = 0;   // the traced level is F at the start joint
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
    // An arc by one of the ArcKind specifications, finished by finish_arc_edge. 0 when
    // the numbers given are not finite (no arc at all).
    static int make_arc_edge(EdgeList& list, int j1, int j2, int j3, int kind, const DPoint2& centre, double radius,
                             double angle, Bounds* bounds, const TextLoc& place, const char* name);
    static int finish_arc_edge(EdgeList& list, int j1, int j2, int shape, const ArcRecord& arc, Bounds* bounds,
                               const TextLoc& place, const char* name);
    static int make_implicit_edge(EdgeList& list, int j1, int j2, const Tree* f, int curve_flags, Bounds* bounds,
                                  const char* name);
    static int segment_implicit_edge(EdgeList& list, int j1, int j2, int source);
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
    // Records a periodic map in the first free of two slots and sets the periodic flag;
    // "Too Many Periodic Images" at loc for a third distinct map.
    void add_image(int map);
    int has_face(int f) const { return faces.find(f) ? f : 0; }

    // ---- geometry the construction needs ----

    // The box of the two joints, with the extreme points of an arc or erc on it.
    void bound_box();
    double ellipse_length(double theta) const { return arc.ellipse_length(theta); }
    // The curve's point halfway along it (lines, arcs, ercs and cubics; the chord's
    // midpoint otherwise).
    DPoint2 mid_curve_point() const;
    // +1 when the other edge is the same curve between the same joints, -1 when it is
    // the same curve run the other way, 0 otherwise. Lines compare joints; arcs and ercs
    // their centre and radii, their mid-arc point and their oriented sweep; cubics
    // their mid-curve point; all within the tolerance (a length). Implicit curves
    // compare their trees; vlines and arc3 edges are never duplicates.
    int duplicates(const Edge& other, double tolerance) const;

    // ---- reports ----

    void print_edge(FILE* file, const Domain& domain) const;
    // "%s\n" with the title, then every edge.
    static void print(const EdgeList& list, FILE* file, const char* title, const Domain& domain);
    // "EDGE %d FEATURE TABLE (%d points):\n" and one row a point.
    void show_featuretable(FILE* file) const;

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
