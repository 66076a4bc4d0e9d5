// Domain: the geometric description of one problem domain. It owns the joints, edges,
// loops and regions, the Bounds with the merging tolerances, the names of regions,
// layers and extrusion surfaces, the surface formulas and the derived lists (excluded
// regions, material map, jump entities). The descriptor's boundary clauses fill it
// while the script is parsed; the grid stage then builds its 1D or 2D topology
// (domain_analysis.cpp, domain_build.cpp): the regions on either side of every edge,
// the conditions on the joints (domain_bcs.cpp) and the materials (materials.cpp). It answers the name,
// region and boundary-condition look-ups of the rest of the system, writes the text
// report of the whole domain and draws its 2D debug views (domain_drawing.cpp).
//
// The faces of a 3D domain (faces.h) are its patches on the extrusion surfaces and its
// sidewalls; the layered build (layered_topology.cpp) makes them.
//
// Not in this build, and raising a clear error when called: the 3D debug drawing and
// the marked point, which need the drawing's 3D view and axes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/numerics/bounds.h"
#include "baselib/numerics/linear_table.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "geometry/domain/edges.h"
#include "geometry/domain/faces.h"
#include "geometry/domain/joints.h"
#include "geometry/domain/periodic_maps.h"
#include "geometry/domain/regions.h"
#include "language/expressions/tree_vector.h"

class AnalysisContext;
class BCSetTable;
class DefinitionRecord;
class Evaluator;
class ParameterList;
class Metric;
class PDEData;
class PlanEvaluator;
class Drawing;
class Table;
struct Tree;
struct ViewPoint;

// Entity kinds of the shared-entity look-ups.
enum DomainEntity : int {
    domain_joint = 1,
    domain_edge = 2,
    domain_face = 3,
};

// What the domain analysis takes of the run's formulations: the BC set table and the
// number of field variables its sets cover, and the definitions (parameters and the
// variables' settings) with the analysis context the parse bound them to. A part that
// is null is not there (a domain without a run has no conditions and no parameters).
struct DomainFormulas {
    BCSetTable* bc_sets = nullptr;
    int variables = 0;
    const DefinitionRecord* definitions = nullptr;
    AnalysisContext* const* analysis = nullptr;
    // The problem reconnects its mesh (a RECONNECT list was read): regions and layers
    // carry their own switches.
    bool region_reconnect = false;
    // The run's coordinate system; null without a run.
    const Metric* metric = nullptr;
};

// opening, then each number as "%d ", then ")".
void print_number_list(FILE* file, const char* opening, const LVector& numbers);

class Domain {
public:
    static constexpr int kDefaultFeatureInduction = 2;

    // Every list empty, the bounds' box emptied and its tolerances reset,
    // feature_induction 2, the thread the run context's; the name copied when given.
    explicit Domain(PDEData* run_context, const char* domain_name = nullptr);
    virtual ~Domain();
    Domain(const Domain&) = delete;
    Domain& operator=(const Domain&) = delete;

    // The scalars and the whole bounds of the other domain, a copy of each of its
    // joints, edges, loops, regions and faces in order, then its excluded regions, joint nodes
    // and material map (not axial, nsheets or nmaterials).
    void copy(const Domain& other);
    // The same scalars and the bounds only; nsheets = the count of own sheetnames.
    void short_copy(const Domain& other);

    // ---- point location; read-only, so the job's workers may ask at once ----

    // 1 inside the region, 0 within the point tolerance fuzz of one of its edges, -1
    // outside: -1 at once outside the region's box (bound_regions) or without loops;
    // otherwise the ray crossings of the edges of all its loops (Edge::crossing), odd
    // inside.
    int test_region(const DPoint2& point, int region) const;
    // The first answer 0 or 1 of test_region over exclude_regions, else -1.
    int exclude_point(const DPoint2& point) const;
    // The ordinary region that holds the point, tried from the last one down, so that a
    // point on the edge between two belongs to the later; 0 when none does or the point
    // lies strictly inside an excluded region.
    int find_region(const DPoint2& point) const;
    int find_region(double x, double y) const;
    // The point itself, then moved by (dx, 0), (0, dy), (-dx, 0), (0, -dy): the first
    // region found.
    int find_region(const DPoint2& point, double dx, double dy) const;

    // ---- names and numbers; 0 when nothing matches, names compared ignoring case ----

    // The first layer (surface) whose non-empty name equals the name.
    int find_layer_name(const BString& text) const;
    int find_sheet_name(const BString& text) const;
    // The first entry of regionnames equal to the name; empty entries take part.
    int find_region_name(const BString& text) const;
    // A tag match first, then a base match, then the number itself for an ordinary
    // region.
    int find_region_tag(int tag) const;
    // The label that messages use for a region in a layer ("Region 3", "Layer 2('top')
    // Region 3('core')"); the second form takes the region's own layer.
    void region_label(BString& label, int region, int layer) const;
    void region_label(BString& label, int region) const;

    // ---- shared entities, given as (DomainEntity kind, number) ----

    // Of several edges joining two joints, the one nearest the point near (the first
    // without a point).
    int shared_edge(int kind_a, int a, int kind_b, int b, const DPoint3* near = nullptr) const;
    int shared_face(int kind_a, int a, int kind_b, int b) const;
    // The number of faces all three entities share, left in common_faces.
    int common_face(int kind1, int n1, int kind2, int n2, int kind3, int n3);
    // The first signed entry of a region's face list whose magnitude is the face;
    // "Can't find face reference!" with OK and 0 when no region lists it.
    int get_face_reference(int face) const;

    // ---- edge surgery: the edge set before the topology is analysed ----

    // Cuts edge e at joint j on it (Edge::split): the new edge, returned, is the piece
    // from e's j1 to j, and e keeps the rest. In every loop +e becomes +new, +e and -e
    // becomes -e, -new. The new edge takes e's set and first periodic slot, and j records
    // that periodic map.
    int split_edge(int e, int j);
    // Cuts every edge at the joints that lie on it (farther than gridlock from its ends)
    // and at its crossings with other lines, arcs and ellipses, until nothing is cut.
    void split_edges();
    // Puts the signed keeper b in place of the signed duplicate a everywhere and removes
    // |a|: the keeper gains its bases, loops, names, spaces, periodic slot and BC set
    // (a clash of sets is bc_conflict at the duplicate's place, after the "BC Conflict
    // Edges" line in the job's debug file); loop entries of later edges move down one.
    // Joints' edge lists are left for the caller to rebuild.
    void replace_edge(int a, int b, BCSetTable& table, int nvars);
    // Merges every later duplicate of an edge (Edge::duplicates within fuzz) into it,
    // then, with CHECK_DUP_REGIONS on, refuses two ordinary regions bounded by the same
    // loops.
    void merge_edges(BCSetTable& table, int nvars);
    // Fits the edges of a SPLINE path (edge i from joint i to joint i + 1) with natural
    // cubic pieces whose spans are their arc lengths; the inner joints get the spline
    // flag. A parameter that has not settled after ten passes pauses the job with
    // "Build_Spline Can't Converge on Length" (a silent run stops with it).
    void make_spline_edges(const LVector& path_joints, const LVector& path_edges);
    // Replaces every FILLET edge by an arc tangent to the corner's two edges and every
    // BEVEL edge by a straight cut, moving the corner joints back along those edges.
    void filletize();

    // ---- topology build (domain_analysis.cpp; the 2D build's own steps in
    // domain_build.cpp) ----

    // The run's formulations: the BC sets, variable count and definitions of its parse;
    // all parts null without a run or a parse.
    DomainFormulas run_formulas() const;
    // The 2D domain: domain_analysis2, the jump edges, the domain review (DEBUG DOMAIN or
    // a review run: a pause for each ordinary region, then "Domain Boundaries"), the
    // history points, the periodic edge pairs and the run's table of active variables.
    // Returns 1.
    int build_2d_domain(Evaluator& evaluator, const DomainFormulas& formulas);
    // The 1D domain: the surgery, each edge's regions (a later region takes both sides
    // of an edge it shares), the joints' edges and regions, the table of active
    // variables, the jump joints and the periodic joint pairs (whose mappings need the
    // evaluator). Returns 1.
    int build_1d_domain(const DomainFormulas& formulas, PlanEvaluator* evaluator = nullptr);
    // The common 2D analysis, also of the surface and layer domains of a layered
    // domain: excluded regions, the cuts (with feature_induction above 0) and merges,
    // the joints' edges, region boxes, edge sides, joint conditions, materials, joint
    // regions and the live joints. The evaluator is the run's.
    void domain_analysis2(PlanEvaluator& evaluator, const DomainFormulas& formulas);
    // domain_analysis2 with the run's formulations.
    void domain_analysis2(PlanEvaluator& evaluator);
    // The left and right region of every edge from probes beside its middle; an edge
    // with no region on either side dies, and so does one with the same region on both
    // sides unless it is a feature (GHOST_BOUNDARIES makes it one). Probes that keep
    // disagreeing are shown and the job pauses with "Region searches disagree".
    void tag_edges();
    // Merges every edge's regions into its joints' regions; a fixed point also gets
    // the region that holds it.
    void find_reglist();
    // Every region's surface is the plane of the third coordinate: sheetreg, gradsheet
    // and curvsheet sized to the regions.
    void phoney_sheets();
    // Every AT point of the run's histories must lie in a region or within 1 % of the
    // domain's size of an edge, else "History point is outside domain." at the history.
    void check_history_points(Evaluator& evaluator);
    // The curve flag on every edge that holds a condition with a formula that is not
    // constant on a variable that moves the mesh.
    void warp_edges(const DomainFormulas& formulas);
    // A joint is live when a live edge ends at it; a fixed point outside every region
    // is "Fixed Point is Outside Domain!" at its place, inside one it is live.
    void qualify_joints();

    // ---- projection (surface_push.cpp) ----

    // Moves the point onto the zero set of the surface function along its unit gradient
    // (a vector tree, else "Bad Gradient" at the function), bracketing within 13 steps
    // from 0.001 x scale (40 on a wall, whose F has no z) and bisecting to 1e-7 x scale;
    // without a bracket its z takes the vertical correction of a surface patch z - h(x, y). Where the gradient cannot
    // be computed the point is displaced at random, at most 100 times.
    void push_to_surface(DPoint3& point, const Tree* surface, const Tree* gradient, Evaluator& evaluator,
                         double scale);
    // A point onto 3D edge e of this 3D domain: onto its plan curve, then one Newton
    // step in z onto the last live surface patch of its faces; the bounds take it. False,
    // the point unchanged, on a vertical edge, in an axial extrusion, or without a patch.
    bool lift_to_edge(int e, DPoint3& point, PlanEvaluator& evaluator);

    // ---- boundary conditions (domain_bcs.cpp) ----

    // "Domain Boundary Condition Conflict!..." for the variable, raised at the place.
    [[noreturn]] void bc_conflict(int variable, const TextLoc& place) const;
    // Every joint's set becomes its own merged with the sets of its live edges and of
    // its faces.
    void joint_bcs(BCSetTable& table, int nvars);
    // Every edge's set becomes its own merged with the sets of its faces (3D).
    void edge_bcs(BCSetTable& table, int nvars);
    // The condition of variable v on a boundary entity of the domain's dimension (a
    // joint in 1D, an edge in 2D, a face in 3D); 0 for an entity below 1 or without a
    // set. Two array reads, no search: called per boundary point during assembly.
    uint16_t find_surf_bc(int entity, int variable, const BCSetTable& table) const;
    uint16_t find_face_bc(int face, int variable, const BCSetTable& table) const;
    uint16_t find_edge_bc(int edge, int variable, const BCSetTable& table) const;
    uint16_t find_joint_bc(int joint, int variable, const BCSetTable& table) const;
    // The joints of a 1D domain and the edges of a 2D one that hold a jump (CONTACT)
    // condition: flagged and listed once in jump_joints or jump_edges. Such a joint
    // needs two regions, such a 2D edge a region on both sides, else "JUMP condition on
    // exterior boundary" at its place.
    void map_jumps1(const BCSetTable& table);
    void map_jumps2(const BCSetTable& table);
    // The faces of a 3D domain that hold a jump condition, flagged and listed once in
    // jump_faces (such a face needs a region on both sides, else "JUMP condition on
    // exterior boundary" at the place of its surface or path), then map_jumps2; an edge
    // of a jump face is flagged too.
    void map_jumps3(const BCSetTable& table, const TextLocVector* surface_places = nullptr);
    // The curve flag on every face that holds a condition with a formula that is not
    // constant on a variable that moves the mesh (the 3D warp_edges).
    void warp_faces(const DomainFormulas& formulas);

    // ---- derived data ----

    // Each region's box: the merged boxes of its loops' edges, widened by 0.001 of the
    // extent on each side.
    void bound_regions();
    // The material of every ordinary region: that of the first earlier one with the
    // same active variables and the same definition of every parameter, else a new
    // one; matmap and nmaterials follow (materials.cpp).
    void sort_materials(const ParameterList& parameters);

    // ---- cell-size features (size_features.cpp) ----

    // The wanted cell size at every live joint (featuresize) and the feature table of
    // every live edge of a 1D or 2D domain: max_cell = maxrange / ngrid, limited by the
    // gaps to other boundaries (ASPECT), the curvature (GRIDARC), the mesh-spacing
    // controls and the fixed points, then smoothed so that no size grows faster than
    // GROW2D per unit distance from another boundary's size; every size at least
    // MIN_FEATURE and 1e-6 of max_cell. sheet is 0 for a plain domain. A joint within the
    // lock sizes of another edge pauses the job ("A Boundary Joint is too close to a
    // Boundary").
    void build_features(int ngrid, PlanEvaluator& evaluator, int sheet);
    // The feature table of every live edge (an edge with no region on either side dies):
    // 16 to 2000 samples from its first joint to 0.001 of a spacing short of its second,
    // split until every interval spans at most 0.1 of its mean size.
    // The distance from p to the nearest point where the segment p-q meets an edge
    // that does not end at edge e's joints; 1e37 when none does.
    double near_edge(int e, const DPoint2& p, const DPoint2& q, double tolerance) const;
    void resolve_features(PlanEvaluator& evaluator, int sheet);
    // The size at a point limited by the other boundaries: by their sizes grown by
    // growth per unit distance, and by aspect times the gap to an edge that does not
    // touch the entity's joints. The entity is an edge (> 0), minus a joint (< 0) or 0.
    double bdry_feature(const DPoint3& point, int entity, double size, double growth) const;
    // The smallest mesh-spacing control at the point: those of the edge, the domain's
    // own and those of the region; 1e300 when none applies. A control below 1e-6 of
    // max_cell is "Mesh Control Size is too small!" at its place.
    double user_feature(const DPoint3& point, int region, int edge, PlanEvaluator& evaluator) const;
    // The cosine of the slope of the region's surface along a plan direction, at least
    // 0.01; 1 for region 0.
    double threed_feature(const DPoint3& point, const DPoint3& direction, int region, PlanEvaluator& evaluator) const;

    // ---- reports and views ----

    // "%s %s " with the two texts, the counts line, the bounds, the extrusion surfaces,
    // then every region, loop, edge and joint.
    void print_domain(FILE* file, const char* text_a, const char* text_b) const;
    void show_edge(Drawing& drawing, int edge, int colour, bool labels) const;
    void show_domain(Drawing& drawing, int colour, bool labels) const;
    void show_region(Drawing& drawing, int region, bool labels) const;
    // The 3D view from the view point: the box with its axes, then the edges of each
    // surface of a layered domain in a colour of its own (of its own edges otherwise).
    void show_domain3d(Drawing& drawing, ViewPoint& view) const;
    // The domain in the job's status view; the batch program has none.
    void show_status(const char* title, int first, int second, const DPoint3* point) const;
    // A domain problem at a point: drawn with the mark into the run's debug drawing when
    // the run holds one, then the job pauses with the message (PDEData::pause_quit; a
    // silent run, a batch child or a domain without a run stops with it) and AUTOTRANSFER
    // is switched off.
    void show_point(const DPoint3& point, const char* mark, const char* message) const;

    // ---- what the records ask of the domain ----

    // Coordinate name i of the problem: 1 to 3 its coordinates, 4 and 5 radius and angle
    // of the 3D cylindrical systems ("X", "Y", "Z", "R", "PHI" without a run context).
    const char* coordinate_name(int i) const;
    int periodic_count() const { return plist.count(); }
    int face_count() const { return faces.count(); }
    // The master of an image entity under a periodic map, from the map's pairs of that
    // kind; 0 before the pairing or when there is none.
    int periodic_master(int map, int kind, int entity) const;
    // The map's variable continuation line, named from the run's variables.
    void print_periodic_map(FILE* file, int map) const;

    // ---- periodic pairing (periodic_pairs.cpp) ----

    // "Warp To" (master to image) of every map: the affine map through the mapping's
    // values at the origin and the unit points, in the first d rows; "Warp From" its
    // inverse. A singular map raises at the mapping formula.
    void get_periodic_transforms(int d, PlanEvaluator& evaluator);
    // The first joint within fuzz of the image of joint j under the map (out), 0 when none.
    int periodic_joint(int j, int map, DPoint3& out, double* found_distance = nullptr) const;
    // The joint pairs (master, image) of every map, the root joints and every image's
    // direct master (pimage) through the chains of maps.
    void periodic_joints();
    // periodic_joints, then the edge pairs, root edges and chains likewise.
    void periodic_edges();
    // periodic_edges, then the face pairs of a 3D domain: every face with a periodic
    // master map finds its image face, whose joints are the images of its joints;
    // "Periodic Boundaries Don't Match\n" with "No Matching Face." when none is.
    void periodic_faces();
    // Lowers the feature sizes of each paired edge to its partner's at the mapped points.
    void mix_periodics();

    PDEData* run;
    int8_t dim = 0;
    int16_t owner = 0;              // the creating thread
    BString name;                   // empty for the members of a DomainList
    double min_feature = 0;
    double max_cell = 0;
    double aspect = 0;
    uint8_t regular = 0;
    uint8_t curved = 0;
    uint8_t axial = 0;              // printed "Axial"
    int32_t nmaterials = 0;
    int32_t nsheets = 0;
    int32_t feature_induction = kDefaultFeatureInduction;
    int32_t zperiodic = 0;          // printed "ZPeriodic"
    JointList joints;
    EdgeList edges;                 // its joint link is this domain's joints
    LoopList loops;
    RegionList regions;
    DomainFaceList faces;
    PeriodicList plist;
    Bounds bounds;
    LVector exclude_regions;        // the regions of kind excludereg
    LVector matmap;                 // material of every region
    LVector jump_joints;
    LVector jump_edges;
    LVector jump_faces;
    LVector common_faces;           // result and scratch list of common_face
    LVector face_work;
    LVector vedge;
    // A layered mesh has vertical edges marked edge_hour (a region meets their bottom
    // joint more than once around it).
    uint8_t hour_edges = 0;
    LVector vface;
    LVector bifurc_regions;
    LVector merged_regions;
    LVector sel_joints;
    LVector sel_edges;
    LVector sel_loops;
    LVector joint_nodes;            // ascending
    int32_t sheet = 0;
    BString sheet_name;
    BString layer_name;
    Tree* sheet_fn = nullptr;       // owned copy of the surface formula
    int32_t mesh_spacing = 0;
    TreeVector sheetreg;            // per region: surface function, gradient, second derivatives
    TreeVector gradsheet;
    TreeVector curvsheet;
    BVector tablesurface;
    TextLoc sheet_loc;
    BStringVector regionnames;
    BStringVector layernames;
    BStringVector sheetnames;
    TreeVector sheetfuns;           // surface formula of every extrusion surface
    DVector axiangle;
    const Table* sheet_table = nullptr;
    // The surface table block: a table surface re-expressed on the common grid of a
    // REGULAR_MESH run (two axes, one row of heights "f2" per y value). With `regular`
    // set and two axes the domain is meshed on this grid (edge_table, tablemesh).
    DLinearTable surface_block;
    bool table_mode() const { return regular && surface_block.dimension == 2; }
    // The feature searches scan every edge and joint instead of those near enough to
    // lower a size (the check of the limited searches).
    bool full_feature_search = false;

    // The run's table of active variables: one byte list per variable, one byte per
    // region, from the regions' byte lists; in 2D the globals' list is sized too.
    void fill_varactive(bool with_globals) const;

private:
    void draw_marked_point(const DPoint3& point, const char* mark) const;
    // The domain review of the 2D build: a pause per ordinary region, then one for the
    // whole domain; drawn only into the run's debug drawing.
    void review_domain() const;
    // Where a jump on the face was given: its surface's declaration (from the places
    // given), else the path of its first loop edge.
    const TextLoc& jump_place(const Face& face, const TextLocVector* surface_places) const;
    int edge_between(int a, int b, const DPoint3* near) const;
    int periodic_image_edge(int i, int map, int a, int b) const;
    double periodic_feature(const Edge& edge, const DPoint3& point) const;
    // The face list of an entity: a joint's or an edge's faces.
    const LVector& entity_faces(int kind, int number) const;
    bool entity_has_face(int kind, int number, int face) const;
};

// A growable 1-based list of owned domains (the surface and layer domains of a layered
// 3D domain).
class DomainList {
public:
    static constexpr int kGrowth = 32;

    DomainList() = default;
    DomainList(const DomainList&) = delete;
    DomainList& operator=(const DomainList&) = delete;
    ~DomainList() = default;

    // Appends a new plain domain with the run context and no name; its number.
    int add_domain(PDEData* run_context);
    int count() const { return static_cast<int>(domains_.size()); }
    Domain& operator[](int i);

private:
    std::vector<std::unique_ptr<Domain>> domains_;
};
