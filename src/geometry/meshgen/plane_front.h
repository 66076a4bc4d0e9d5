// NodeFront2d: the plane advancing-front mesher. One region at a time, its border is a
// front of directed segments in the front mesh, with the region on the left of each
// (counter-clockwise seen along the mapping normal). Each pass picks the front node with
// the sharpest convex corner and closes a tiny front, cuts off the corner, links across
// the front to a near front node or fixed point, or advances into the region by one or
// two new points, until nothing is left. Triangles are made only in the computational
// mesh, on the parents of the front nodes; new points are pushed onto the region's
// surface, and the target size comes from the region's border spacing and features.
//
//     NodeFront2d mesher(&run, &mesh, &domain, 0, 0);
//     ... the region's border becomes the front (activation) ...
//     mesher.surface_fn = domain.sheetreg[r];      // and the gradient and curvature
//     bool closed = mesher.growfront2("label", r, evaluator);
//
// The mesher runs on the job thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <queue>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "geometry/meshgen/front_base.h"
#include "geometry/meshgen/front_index.h"
#include "language/expressions/tree_vector.h"

class Evaluator;
class PlanEvaluator;

class NodeFront2d : public NodeFront {
public:
    static constexpr double kCloseFactor = 1.42;        // close_link's reach
    static constexpr double kAdvanceThreshold = -0.999; // advance2d's double-advance limit
    static constexpr double kReflexTolerance = -1e-9;   // below it a corner is reflex
    // Sizes are floored at this fraction of the domain size, so that a zero or failing
    // size cannot stall the front on zero-length steps.
    static constexpr double kSizeFloor = 1e-6;
    static constexpr int kHalvingLimit = 30;            // integrate_scale's step halvings

    // The base with front kind 0, the mapping the identity on x and y (normal (0, 0, 1),
    // second axis (0, 1, 0)); link ratio 1, size cap factor 100.
    NodeFront2d(const std::unique_ptr<PDEData>* context, CompMesh* mesh, Domain* domain, double value1,
                double value2);
    ~NodeFront2d() override;

    // ---- data, sizes and geometric tests ----

    // The front's parents and the per-node arrays to the front's node count.
    void node_resize();
    // A front node at the point pushed onto the region surface, with the region as its
    // boundary id.
    int new_frontnode(const DPoint3& point, Evaluator& evaluator, double scale);
    // Where the sizing features are evaluated when not through the front's own
    // evaluator: a wall laid flat for the front gives one that takes each point back to
    // its place on the wall. Not owned.
    PlanEvaluator* size_evaluator = nullptr;
    // The target size at the point: the border spacing and features, capped at the size
    // cap factor times the largest border scale and floored. False when the size could
    // not be had.
    bool fspace_feature2(double& size, const DPoint3& point, Evaluator& evaluator);
    // The curvature limit of the size on a curved surface (sheet_front.cpp): the
    // largest normal curvature of four plan directions, from second differences over
    // 0.01 of the size, lowers the size to GRIDARC (radians) over it. False, the size
    // unchanged, when the surface cannot be evaluated there.
    bool local_curvature_limit(double& size, const DPoint3& point, Evaluator& evaluator);
    // Region r of a surface takes the cells of its region on the surface below
    // (sheet_front.cpp): the border through the edges taken from below ("Boundary
    // Mismatch" when their node counts differ), the interior nodes lifted onto this
    // surface by one Newton step in z (kept where the region is merged in the layer
    // between), and with curved cells a crossing test at the copied cells.
    void align_sheet(int sheet, int r, Evaluator& evaluator);
    // "are crossed" for the layer when the lower surface lies above the upper one at the
    // point, with the difference of the heights.
    void test_crossing(const Tree* lower, const Tree* upper, const DPoint3& point, int layer, Evaluator& evaluator);
    // The distance from start along the unit direction that makes one local cell size,
    // walked in steps of 0.05 of the size; end receives the end point.
    double integrate_scale(const DPoint3& start, const DPoint3& direction, DPoint3& end, Evaluator& evaluator,
                           double start_size);
    // How far front node n can travel along the direction before it meets the front
    // (segments at the parents of n and of other skipped), at most limit.
    double hit_wall(int n, const DPoint3& direction, int other, double limit) const;
    // vcosine, vscale, vnorm, protodir and linkable of a live front node.
    void vertex_data(int n, Evaluator& evaluator);
    void corner_data(int n, Evaluator& evaluator);
    // Whether the candidate segment P-Q keeps clear of every live front segment but the
    // skipped ones: none may come inside the ellipse on P-Q that the link ratio sets.
    bool validate(const DPoint3& P, const DPoint3& Q, int skip1, int skip2, int skip3, int skip4) const;
    // A front node (> 0) or a fixed point (the negated mesh node) close to node n at X,
    // between its neighbours at Xn and Xp; 0 when none qualifies.
    int close_node(const DPoint3& X, const DPoint3& Xn, const DPoint3& Xp, int n, int previous, int next) const;
    // The turning (c, s) at node n from the segment of a and b that ends at n to the one
    // that starts there.
    void legangle2(double& c, double& s, int n, int a, int b) const;
    // The progress total: the areas of the domain's ordinary regions by the trapezoid
    // rule over their edges' node lists.
    void estimate_area();

    // ---- picking, linking and advancing ----

    // Links the front of the region until nothing is left; false when front nodes
    // remain ("Frontal Mesh Not Closed") or the run has a stop code.
    bool growfront2(const char* label, int region, Evaluator& evaluator);
    // Passes of picking and linking while a pass links; the number of links.
    int linkup(Evaluator& evaluator);
    // The linkable live node with the largest vcosine (reflex ones never), the lowest
    // number on ties; best and live receive its vcosine and the live count.
    int pick_vertex(double& best, int& live) const;
    // The same pick from the pass's queue of corners, which vertex_data feeds; best
    // receives its vcosine.
    int next_pick(double& best);
    bool easy_links(int n, Evaluator& evaluator);
    bool link_vertex(int n, Evaluator& evaluator);
    bool close_link(int n, Evaluator& evaluator, double factor);
    bool advance2d(int n, Evaluator& evaluator, double threshold);

    // ---- the region driver ----

    // Meshes every ordinary region of the domain (sheet 0: a plane domain) and places
    // the fixed points; false when a region failed (the run's stop code is then at
    // least stop_grids) or a node of the mesh has no links.
    bool meshgen(const char* label, int sheet, Evaluator& evaluator);
    // Adds the border segment from mesh node a to mesh node b to the front, its front
    // nodes found or made within the tolerance; the tag is the segment's domain edge.
    void activate(int a, int b, int tag, double tolerance);
    // Gives every front node its two segments: a node the border passes more than once
    // is split into one copy per pass, each a pinch-group image of the others; false on
    // a broken border.
    bool bifurcate(Evaluator& evaluator);
    // Every live triangle side without a neighbour must join two boundary nodes.
    void check_nabors();
    // An interior node whose cells have at most one FROZEN node each.
    bool movable(int node) const;
    // One smoothing of the kind (1 stretch, 2 surfaces, 3 relax2), then up to five
    // rounds of node scales, leg scans and smoothing while the scans fix something;
    // the number of fixes. The surface lists are the regions' surfaces and gradients
    // (the domain's own in the second form).
    int relax_hooks(int argument, int kind, int flag, const TreeVector& surfaces, const TreeVector& gradients,
                    Evaluator& evaluator);
    int relax_hooks(int argument, int kind, int flag, Evaluator& evaluator);

    // The neighbours of front node n along the front.
    int previous_node(int n) const;
    int next_node(int n) const;

    // ---- the record ----
    bool has_domain = false;
    bool curvature_limiting = false;
    int surface_sheet = 0;   // the surface of a layered domain being meshed; 0 for a plane domain
    double link_ratio = 1.0;
    double size_cap = 100.0;
    double largest_border_scale = 1e37;
    BVector linkable;
    DVector vcosine;
    DVector vscale;
    DPoint3Vector protodir;
    DPoint3Vector vnorm;
    LVector2 nearcells;
    // The live segments by place, for the clearance tests; kept in step by the queries.
    mutable FrontSegmentIndex segment_index;
    // The corners vertex_data made linkable, sharpest first (lowest number on ties); an
    // entry is stale once its node died, was made unlinkable or changed its vcosine.
    struct Corner {
        double vcosine;
        int node;
        bool operator<(const Corner& o) const { return vcosine < o.vcosine || (vcosine == o.vcosine && node > o.node); }
    };
    std::priority_queue<Corner> corners;
    mutable std::vector<int> near_nodes;   // close_node's candidates
    // The fixed points of the region being meshed that no front has linked yet (a copy:
    // the domain's list stays whole).
    LVector fixed_points;
    // Per region, the domain edges of its border.
    LVector2 borderedges;
    // A mesh node at which a new triangle ran along a side a live cell already used
    // the same way (cells laid over cells); 0 when none.
    int32_t overlap_node = 0;

private:
    // The spacing at the point from the region's border list (the mesh's borders) and
    // sizing features; under the curvature limit mean_distance receives the mean of the
    // two smallest distances to the border nodes (else it is left as it was).
    double border_spacing(const DPoint3& point, Evaluator& evaluator, double& mean_distance) const;
    // Per region, the bucket grid of its border list, built at its first use.
    mutable std::vector<CoreMesh::BorderIndex> border_indexes;
    double size_floor() const;
    DPoint3 unit_normal_at(const DPoint3& point, Evaluator& evaluator);
    void push_to_region_surface(DPoint3& point, Evaluator& evaluator, double scale);
    // The parent of a front node.
    int parent_of(int n) const;
    // Whether triangle (a, b, c) of mesh nodes has three distinct nodes and positive
    // area in the plane coordinates.
    bool good_triangle(int a, int b, int c) const;
    // Triangle (a, b, c) of mesh nodes in the region, with the overlap record.
    void make_triangle(int a, int b, int c);
    // A mesh node at the point with the region as boundary id and the scale.
    int new_mesh_node(const DPoint3& point, double scale);
    // Front node n now stands for mesh node m at its position with the scale.
    void move_front_node(int n, int m, double scale);
    void kill_segment(int s);
    // Two triangles over the quadrilateral (n, q, d, p) split by one of its diagonals:
    // n-d when its triangles are both positive and it is the shorter (or the only good
    // one), else p-q; false when neither diagonal gives two positive triangles.
    bool split_quad(int n, int q, int d, int p);
    bool easy_next_side(int n, int p, int q, int p2, int q2, int sp, int sq, Evaluator& evaluator);
    bool easy_previous_side(int n, int p, int q, int p2, int q2, int sp, int sq, Evaluator& evaluator);
    bool link_fixed_point(int n, int x, double factor, Evaluator& evaluator);
    bool link_front_node(int n, int m, double factor, Evaluator& evaluator);
    // Whether the point X lies clear inside the corner at front node n between its
    // neighbours p and q (each side of the link keeps a positive area).
    bool clear_of_wedge(int n, int p, int q, const DPoint3& X) const;
    bool single_advance(int n, double& step, Evaluator& evaluator);
    bool double_advance(int n, double step, Evaluator& evaluator);
    void refresh(std::initializer_list<int> nodes, Evaluator& evaluator);
    int live_front_nodes() const;
    // The gridding debug level, the run's DEBUG switch GRID: above 1 the front pauses
    // when a region is done.
    int grid_debug_level() const;
    void report_overlap();
    // ---- the region driver's steps ----
    void start_region(int r);
    // The region's surface is curved: it has a surface, a gradient and curvatures of
    // which the first or the third is not zero, and it is not a table surface.
    bool curves(int r) const;
    void collect_border(int r);
    void activate_border(int r);
    // Pairs the segments at node v; false when a segment finds no partner.
    bool pair_segments(int v, Evaluator& evaluator);
    // Moves pinch copy v 1e-9 of its wedge into the wedge of its segments t and u.
    void offset_copy(int v, int t, int u, Evaluator& evaluator);
    bool mesh_region(int r, const char* label, int sheet, Evaluator& evaluator);
    void place_fixed_points();
    // Inserts fixed point m into cell c whose smallest coordinate of m is at slot k.
    void insert_fixed_point(int c, int m, const double coordinates[3]);
    // Splits triangle c and the cell across its local side k through node m.
    void split_side_at(int c, int k, int m);
    bool check_links(int sheet);
    [[noreturn]] void raise_unlinked(int m);
    int pause_on_mesh() const;
    void report_unclosed(int remaining);
};
