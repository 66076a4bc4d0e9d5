// DomainSpec: the layered 3D domain. A 3D problem is a 2D plan (the Domain part, with
// its regions, loops, edges and joints) extruded between surfaces z = h(x, y) numbered
// 1 to n from the bottom; layer L lies between surfaces L and L+1. Regions may exist in
// some layers only, be given on some surfaces, be void in a layer or merged in a layer
// (the layer has no thickness there). The descriptor's EXTRUSION clauses fill the plan
// and the added fields; the 3D mesh generation then runs sheet_funs, domain_inclusions,
// mix_domains, domain_surface and sheet_continuity in that order, which make one plain
// 2D Domain per surface and per layer with the surface heights at every joint.
//
// A region's surface function is held as F (the formula z - h); the height at (x, y) is
// -F evaluated in the plane. Per-surface vectors have n elements, per-layer vectors n-1,
// per-region vectors are indexed by the plan region, per-edge vectors by the plan edge.
//
// domain_surface runs the 2D analysis of the copied domains (Domain::domain_analysis2);
// its steps before and after are public so that they can be run on their own.
//
// Not in this build, and raising a clear error when reached: the debug and status
// drawings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baselib/containers/bit_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "geometry/domain/domain.h"

class CompMesh;
class CoreMesh;
class FrontMesh;
class NodeFront3d;
class Evaluator;
struct Edge;
struct FeatureTable;
class LayeredLookups;
class Modifier;
class PlanEvaluator;
class PVector;

// What sheet_funs takes of the run's selectors.
struct SurfaceSelectors {
    // The run's common-subexpression table when the selector is on; null when off.
    PVector* common_subexpressions = nullptr;
    // REGULAR_MESH: taken by a surface all of whose regions are table surfaces.
    uint8_t regular_mesh = 0;
};

class DomainSpec : public Domain {
public:
    static constexpr double kContinuityFraction = 0.001;   // of the z range of the plan
    static constexpr int kTraceDepth = 10;                 // trace chain of a report

    // The Domain part, then every added field empty, the three flags false, not axial.
    explicit DomainSpec(PDEData* run_context);
    ~DomainSpec() override;

    // ---- the 3D pipeline ----

    // Per surface: the surface domain with its per-region surface functions, gradients
    // and second derivatives; from the second surface on a layer domain too. The
    // analysis object is bound to the run (its parameters); the function of a region
    // merged in the layer below is the one the lower surface has there, so the two
    // coincide.
    // "Layer-dependent surface definition is illegal" at the formula's place.
    void sheet_funs(Modifier& analysis, const SurfaceSelectors& selectors);
    // The plan regions, loops, edges and joints of surface domain k and layer domain
    // k-1, in their sel_ lists; the regions themselves are copied in.
    void domain_inclusions(int k, PlanEvaluator& evaluator);
    // An empty step: it changes nothing.
    void mix_domains(int k);
    // Copies the selection into layer domain k-1 and surface domain k, analyses them,
    // then set_heights and mark_surface_regions.
    void domain_surface(int k, PlanEvaluator& evaluator);
    // Every live joint of every surface against every region around it.
    void sheet_continuity(PlanEvaluator& evaluator);
    // The stack of analysed surface and layer domains as one 3D domain, into D (a
    // fresh domain, layered_topology.cpp): per surface its joints (shared where a
    // surface joint lies within the lock sizes of one made before, or is merged with
    // the surface below), edges (shared with the coinciding edge of the surface below),
    // loops and patches; per layer its vertical edges, sidewalls and bricks; then the
    // links, live entities, conditions, materials, periodicity, jumps and active
    // variables. The cross-surface maps are filled on the way; more than 65535
    // entities of a kind are refused.
    void build_3d_domain(Domain& D, PlanEvaluator& evaluator);

    // ---- the surface meshes (geometry/meshgen/sheet_meshes.cpp) ----

    // The surface meshes of the stack from the bottom up, bounding the layers of the
    // 3D domain built (the volume mesh's): the cell sizes of every surface with those
    // of the edges of its neighbours mixed in, the edge nodes (taken from the surface
    // below where an edge follows it), the same nodes on the edges two surfaces share,
    // each surface's mesh, the layer volumes ("Domain is Empty!" when they add up to
    // nothing), the refinement where two surfaces come close, then the layers filled
    // (mesh_layers). With REGULAR_MESH every
    // surface is tabled on one grid first (table_sheets); with ALIGN_MESH and curved
    // cells the first surface's mesh is bend-adapted (broken_sheets); layer regions of
    // no thickness pinch out (check_pinchouts).
    int newmesh3(CompMesh& volume, Domain& built, Evaluator& evaluator, Modifier& analysis,
                              bool curved_volume);
    // The number of regions of surface s that bound an ordinary 3D region; the others
    // become void. Their spacing lists take those of the faces and 3D regions, the
    // edges those of the surface and layer edges they derive from.
    int surface_density(int s);
    // A merged region of surface s is meshed when its region on surface s - 1 is.
    bool lower_included(int s, const Region& region);
    // Surface domain s ready for its mesh: edges and joints that touch no ordinary
    // region die; from the second surface on, an edge beside a region that follows the
    // surface below is matched to its edge there ("Can't Align Edge ..." when none is).
    void surface_domain(int s);
    // An axial extrusion: the mesh's nodes to Cartesian coordinates.
    void rotate_surface_nodes(CompMesh& mesh);
    // An axial extrusion: the surface functions of the 3D domain in the angle and radius.
    void rotate_sheetfuns(Domain& D, Modifier& analysis);
    // The volume of layer l: over the upper surface's triangles whose centre lies in an
    // ordinary region of the layer, the plan area times the thickness there.
    double layer_volume(int l, PlanEvaluator& evaluator);
    // Layer l's ordinary regions that pinch out (sheet_pinchout) become pinchedreg.
    void check_pinchouts(int l, PlanEvaluator& evaluator);
    // Layer region r pinches out when every upper edge beside it is a 3D edge shared with
    // the surface below, the two surfaces' boundary nodes there pair up (each lower node
    // with the nearest upper one; pairs beyond gridlock but within 5 % of both scales are
    // snapped, farther ones stop the job with "Boundary Node Pinchout Mismatch ...") and
    // the two surfaces lie within gridlock of each other inside. The upper surface's
    // mesh there then becomes a copy of the lower one's and its face merges into the
    // lower face (pinchouts.cpp). Whether it pinched out.
    bool sheet_pinchout(int l, int r, PlanEvaluator& evaluator);
    // REGULAR_MESH: every surface as a linear table on one common grid (the plan's box
    // ends, the coordinates of the surfaces' linear tables inside it, gaps wider than
    // 1.2 of the NGRID spacing filled, values within 0.1 of it of the last kept
    // dropped), appended to the run's tables as "<script>_sheet<s>.tbl"; each surface's
    // grid heights are tied onto the surface below where they lie less than gridlock
    // above it, and its regions' surface functions look the table up
    // (table_sheets.cpp). A table that is not linear shows "NOT A LINEAR TABLE!" and
    // gives no coordinates.
    void table_sheets(PlanEvaluator& evaluator, Modifier& analysis);
    // Its steps: surface s's heights on the grid, the ties between the surfaces' grid
    // heights, and surface s's table and functions.
    void grid_heights(int s, const DVector& X, const DVector& Y, PlanEvaluator& evaluator);
    void tie_grid_heights();
    void table_surface_functions(int s, Modifier& analysis);
    // ALIGN_MESH with curved cells, right after the first surface's mesh
    // (bend_adaptation.cpp): its triangles over which some layer's surface bends by more
    // than BEND_FRACTION of the layer's thickness are bisected, in passes until none is
    // or the mesh has twice its nodes; then its node sizes are graded again (GROW2D),
    // sides longer than 1.5 of their ends' mean size split (up to the same limit), and
    // every other surface takes its edge nodes lifted onto itself. In a domain review or
    // with DEBUG(DOMAIN) the job pauses with "Bend-Adapted Mesh".
    void broken_sheets(PlanEvaluator& evaluator);
    double bend_value(const CompMesh& M, int c, PlanEvaluator& evaluator);
    int region_on_sheet(int s, int r);
    int edge_on_sheet(int s, int e);
    void settle_new_nodes(CompMesh& M, int first, PlanEvaluator& evaluator);
    void grade_node_scales(CompMesh& M);
    void split_long_sides(CompMesh& M, int start, PlanEvaluator& evaluator);
    void lift_edge_nodes(int s, PlanEvaluator& evaluator);
    // The sizes of feature table e lowered to those of the other edge grown by the rate
    // over the distance, and to the other edge's size at its nearest point when both
    // derive from the same plan edge (e_base).
    static void infer_edge_scale(FeatureTable& e, int e_base, const Edge& other, double rate);
    // The edges of surfaces s and s+1 graded against each other (GROW2D); an edge that
    // follows the one below takes its smallest sizes both ways.
    void mix_edge_scale(int s);
    // First pass: the node lists of every 3D edge that surfaces s and s+1 share get the
    // same count and positions (the shorter list gains nodes; with equal counts the
    // lower surface's positions go up, or the upper's down).
    void align_edges(int s, bool upward);
    // Second pass, after the proximity splits: where the k-th nodes of the two lists
    // part, the longer segment's cell is split (at most 10 times at one position) and a
    // new node near its partner moves onto it. The lists must end agreeing in count:
    // otherwise an internal error names the 3D edge.
    void align_edges(int s);
    // At most five passes of proximity_pass over the layers while any splits.
    int proximity(int n, Evaluator& evaluator, double rate);
    // The interior nodes of surfaces s and s+1 onto their surfaces, their scales
    // lowered to the distance to the other surface's nearest node times the rate plus
    // that node's scale, then every triangle above 0.866 of its squared mean corner
    // scale split; crossing surfaces report "are crossed". The number of splits.
    int proximity_pass(int s, Evaluator& evaluator, double rate);
    CompMesh& sheet_mesh(int s);
    void destroy_sheet_meshes();

    // ---- the volume mesh of the layers (geometry/meshgen/layer_nodes.cpp) ----

    // The nodes of surface mesh s into the volume mesh (nodeassign of the surface mesh
    // maps them): a node within 0.001 of its nearest corner distance of a node copied
    // from an earlier surface is that node, else a new node of the 3D joint, edge or
    // face the surface's entity maps to, entered in its joint and edge node lists. A
    // region with both shared and new nodes is "are partially merged". The 3D edges take
    // the feature tables of the surface's edges, sizes lowered to their nodes grown by
    // GROW3D.
    void copy_surface_nodes(CompMesh& volume, int s);
    // After the surface meshes: every surface's nodes copied, the edge node lists in
    // order, the default cell size of the 3D domain, the layers from the bottom up
    // (periodic walls and surfaces are not in this build);
    // then the surface and wall meshes go, nodes without cells go ("EMPTY CELL" when two
    // nodes nearly coincide), the cells take their materials and the mesh is finished
    // for the solver (PRINT(GRID) reports it as "MESHER3").
    void mesh_layers(CompMesh& volume, Evaluator& evaluator);
    // Set by tests that read the surface and wall meshes, which the finished mesh no
    // longer has: the mesher stops at the first layer's regions with "The layers are
    // left unfilled.".
    bool stop_before_fill = false;
    // Layer l: the nodes of its vertical edges, the meshes of its live sidewalls that
    // are not periodic images ("Mesh Generation Failed" when one cannot be meshed; with
    // REGULAR_MESH the columned walls are not in this build), then each ordinary region
    // filled with tetrahedra by a 3D front over its bounding shell.
    void grid_layer(CompMesh& volume, int l, Evaluator& evaluator);
    // Layer l's vertical edge v when it is a periodic image: its nodes placed at the map
    // of its master's ("Periodic vertical edge mismatch!" when the counts differ).
    void place_periodic_vedge(CompMesh& volume, int v);
    // Image sidewall f: its master's mesh carried over by the map and pushed onto f
    // ("Periodic faces don't match!" when a push goes too far), turned when the two
    // faces are referenced with the same sign.
    void mirror_face_mesh(int f, Domain& D, CompMesh& volume, Evaluator& evaluator);
    // One region of layer l: the shell's faces made the front ("Incomplete Bounding
    // Mesh" when it is not closed), the fill, the extra nodes of fixed points inserted
    // ("Unlinked Node at (%g,%g,%g)!" when no cell holds one), the links and the
    // clean-up.
    void fill_region(CompMesh& volume, int l, int r, const std::string& layer_label, Evaluator& evaluator);
    void activate_shell(NodeFront3d& filler, CompMesh& volume, int l, int R);
    void fixpoint_edge_nodes(CompMesh& volume, NodeFront3d& filler, int l, LVector& extra, LVector& edges);
    void fixpoint_joint_nodes(CompMesh& volume, int l, LVector& extra, PlanEvaluator& evaluator);
    void check_shell_closed(FrontMesh& front);
    void insert_extra_node(CompMesh& volume, int node);
    // Each interior node of the vertical edges listed (edges inside region R) joined by
    // legs to its neighbours along the edge, so that the edge's node list can be walked;
    // an edge without interior node whose ends have no leg gets one at its middle
    // (geometry/meshgen/edge_leg_recovery.cpp).
    void connect_edge_nodes(CompMesh& volume, const LVector& edges, int R);
    void add_middle_node(CompMesh& volume, int e);
    void drop_unused_nodes(CompMesh& volume);
    void check_empty_cells(CompMesh& volume);
    void finish_volume_mesh(CompMesh& volume, Evaluator& evaluator);
    // The height of the surface at the point's plan position, from the region there.
    static double sheet_height(const Domain& surface, const DPoint3& p, PlanEvaluator& evaluator);
    bool shows_layers(const CompMesh& volume) const;
    // The surface above layer l: l + 1, or 1 for the last layer of a full revolution.
    int upper_sheet(int l) const;
    // Whether surface k closes a revolution through a full turn (its angle above 0.999
    // of the turn).
    bool closes_revolution(int k) const;
    // "Layer %d '%s'" (or "Layer %d  " without a name) and "Region %d '%s'".
    std::string layer_name(int l) const;
    static std::string region_name(const Region& R);
    // The triangle mesh of live sidewall f (geometry/meshgen/wall_meshes.cpp): its
    // boundary the volume nodes on its loop's edges, walked along each signed edge, the
    // inside grown by the plane front mapped along the wall's mean normal under the name
    // "FACE %d". 1 when the front closed, else 0.
    int mesh_face(int f, CompMesh& volume, Evaluator& evaluator);
    // REGULAR_MESH: the mesh of live sidewall f of layer l as columns of nodes
    // (table_walls.cpp): the bottom, top and vertical node lists of its loop, a column
    // graded (growth 1.2) from each bottom node to the top node above it, neighbouring
    // columns zipped from the bottom ("SIDEWALL LOOP IS NOT CLOSED!" when the bottom and
    // the first vertical list start apart); "MONITOR 4b TableFace 3D_DOMAIN" checks it.
    int table_face(int f, CompMesh& volume, int l, Evaluator& evaluator);
    static void zip_columns(CompMesh& mesh, const std::vector<int>& bottom, const std::vector<int>& top,
                            const std::vector<int>& up, const std::vector<int>& down, double fuzz);
    static void zip_pair(CompMesh& mesh, const std::vector<int>& left, const std::vector<int>& right);
    static void face_triangles_along(CompMesh& mesh, const DPoint3& normal);
    // Adds the gradient at the point to the sum; the sum's z.
    static double avg_normal(DPoint3& sum, const Tree* gradient, const DPoint3& point, Evaluator& evaluator);

    // ---- the vertical edges of a layer (geometry/meshgen/vertical_edges.cpp) ----

    // Vertical edge v's feature table: at least 32 evenly spaced samples, each sized
    // by the base, the cell-size controls of v's spacing list and the growth (GROW2D)
    // from the scales of its two joints' nodes. Nothing for an edge of length 0.
    void vedge_scale(CompMesh& volume, int v, PlanEvaluator& evaluator, double base);
    // One sweep of grading vertical edge v against the live edges of its layer and of
    // the surfaces bounding it (a periodic partner is copied): the largest change of a
    // scale as a share of v's length.
    double mix_vedge_scale(CompMesh& volume, int v);
    // The interior nodes of vertical edge v, placed by the trapezoid count of its
    // table, appended to its node list, which is then put in order along v.
    void grid_vedge(CompMesh& volume, int v);
    // Steps of the layer mesher before its faces: base scales of the layer's vertical
    // edges (ASPECT and GRIDARC of the layer edges at each joint), sweeps of
    // mix_vedge_scale until none changes a scale by more than 0.01 of its edge's
    // length, then their nodes.
    void grid_vertical_edges(CompMesh& volume, int l, PlanEvaluator& evaluator);

    // ---- steps of build_3d_domain ----

    // The 3D joint that surface k's joint j shares with the surface below where a
    // region or edge at j is merged in the layer between (j takes the lower joint's
    // position); 0 otherwise.
    int test_merge_joint(int k, int j);
    // The 3D edge of surface k-1 that surface k's edge e shares, recorded as e's merge;
    // 0 when the two surfaces part along it. Crossings along the way are reported
    // ("are crossed"), and so is a meeting or parting in the middle ("merge
    // mid-segment").
    int find_edge_replica(int k, int e, PlanEvaluator& evaluator);
    // Whether the list holds an ordinary region of D; a number beyond D's regions is
    // "%s %d has referenced an illegal Region number..." at the place.
    bool test_reglist(const Domain& D, const LVector& list, const char* kind, int number,
                      const TextLoc& place) const;
    // The vertical edges and sidewalls of layer L: one vertical edge on every joint of
    // the layer's plan where the layer has height, one sidewall on every live layer
    // edge whose bottom and top chains of surface edges are not one edge.
    void sidewalls(Domain& D, int L, Modifier& analysis);
    // The chain of live surface edges that replicates layer edge e, from its first
    // joint to its second, into fragments (signed); false when there is none.
    bool list_fragments(LVector& fragments, const Domain& surface, const Domain& layer, int e,
                        const char* list_name) const;
    // Depth first along the candidates not yet on the path, from joint from to joint to.
    bool wander(LVector& path, int from, int to, const Domain& surface, const LVector& candidates) const;
    // The face on the 3D edges of the chain and on their joints.
    void face_tags(Domain& D, const Domain& surface, const LVector& chain, const NVector& edge_map, int f) const;
    // One brick per ordinary region of layer L, with the patches below and above it and
    // its sidewalls; void bricks take no side of a face.
    void find_bricks(Domain& D, int L);
    // Links the patches of surface k to the bricks of layer L by probes beside their
    // edges.
    void face_patches(Domain& D, int k, int L);
    // The surface edges a->b below and c->d above carry the same positive merge.
    static bool same_edge(const Domain& Sb, int a, int b, const Domain& St, int c, int d);
    // Pairs the bottom and the top surfaces of a z-periodic domain face by face.
    void domain_zperiodicity(Domain& D);

    // ---- steps of domain_surface ----

    // The heights of the live joints and edge midpoints of the analysed surface domain
    // k; each height grows the plan's bounds. A jump between the two sides of an edge
    // is reported by discontinuous.
    void set_heights(int k, PlanEvaluator& evaluator);
    // bifurc_regions and merged_regions of surface domain k (k > 1).
    void mark_surface_regions(int k);

    // ---- copying and matching ----

    // Copies the selected plan joints, edges and loops into the target, with the
    // spacings and BC sets of layer L and surface k (0: none), maps the loop lists of
    // its regions, and copies the bounds and the excluded regions.
    void domain_copy(Domain& target, int layer, int sheet);
    // The edge in the target's sel_edges and its two joints in its sel_joints.
    void mark_edge(Domain& target, int edge) const;
    // The first joint of the list closer than the plan's fuzz to the joint, in the
    // plan (unmapped plan positions in an axial extrusion); 0 if none.
    int match_joint(const JointList& list, const Joint& joint) const;
    // The first edge of the list running from the match of the edge's first joint to
    // the match of its second; 0 if none.
    int match_edge(const EdgeList& list, const JointList& list_joints, const Edge& edge,
                   const JointList& edge_joints) const;
    // The first region of the list with the region's base; 0 if none.
    int match_region(const RegionList& list, const Region& region) const;

    // ---- reports ----

    // "Surface %d is discontinuous at (%g,%g) Z=%g <> %g, Err=%g\n" to the error file
    // with the trace chain, then the pause of the run (a run error without a run).
    void discontinuous(int sheet, const DPoint3& point, double other_height);
    // "Surfaces %d and %d %s at (%g,%g)\n", with the second text on a line of its own
    // when given, shown on layer domain k, then the pause of the run.
    void cross_layers(int k, const DPoint3& point, const char* text, const char* second_text);
    void show_sheets(const DPoint3& point);
    // The debug view of a surface or layer domain, titled "%s %d '%s' Domain" (or
    // "%s %d Domain" without a name), when the run reviews its domain or the DEBUG
    // switch "DOMAIN" is on; never in the batch program.
    void show_dbdomain(Domain& domain, const char* kind, int number, const BString& name, bool pause);

    // ---- the added fields ----

    uint8_t bifurcate_all = 0;   // SELECT ALIGN_MESH: every region shared with the surface below
    uint8_t has_merges = 0;      // some region or edge is merged in some layer
    uint8_t has_sheets = 0;      // at least one surface was declared
    LVector2 voidregs;           // per layer: plan regions void in the layer
    LVector2 bifurcregs;         // per layer: plan regions whose layer cells are bifurcated
    LVector2 mergeregs;          // per layer: plan regions where the layer has no thickness
    DomainList sheet_domains;
    DomainList layer_domains;
    TextLocVector sheetlocs;     // where each surface was declared
    // The surface meshes, 1-based by surface (slot 0 unused); made by newmesh3.
    std::vector<std::unique_ptr<CompMesh>> sheet_meshes;
    // Per surface: the number of its regions that bound an ordinary 3D region.
    LVector regioncount;
    // Per surface: surface-domain joint, edge, loop and region -> 3D joint, edge, loop, face.
    NVector2 sheetjointmap;
    NVector2 sheetedgemap;
    NVector2 sheetloopmap;
    NVector2 sheetfacemap;
    NVector2 layeregmap;         // per layer: layer-domain region -> 3D region
    NVector2 edgefacemap;        // per layer: layer-domain edge -> sidewall face
    BitVector2 layermap;         // per region: bit L, the region exists in layer L
    BitVector2 sheetmap;         // per region: bit k, the region is given on surface k
    NVector2 regspaces;          // spacing lists: numbers of mesh-spacing features
    NVector2 layerspaces;
    NVector2 sheetspaces;
    NVector3 layerregspaces;
    NVector3 sheetregspaces;
    NVector3 layeredgespaces;
    NVector3 sheetedgespaces;
    NVector sheetbc;             // BC sets
    NVector2 sheetregbc;
    NVector2 layeredgebc;
    NVector2 sheetedgebc;
    NVector2 bmerge;             // per layer and edge: the plan edge is merged in the layer
    LVector2 reginactive;        // variable lists
    LVector2 regexplicit;
    LVector3 layerreginactive;
    LVector3 layerregexplicit;
    BVector2 layerregpurge;      // per layer and region: the reconnection switches
    BVector2 layerreginsert;
    BVector2 layerregsplit;
    BVector2 layerregswap;
    BVector2 layerregrecenter;
    // An axial extrusion: the largest angle of the surfaces' joints, raised by the 3D
    // build.
    double max_sweep = 0;

private:
    // BC-set combination: when one set is 0 or both are equal, the other. Two different
    // sets make the set that holds both, interned in the run's table (a domain without a
    // run has no sets to combine).
    int combine_sets(int a, int b);
    // The brick takes the five reconnection switches of plan region base in layer L.
    void layer_reconnect_switches(Region& brick, int L, int base) const;
    // same_edge through the build's look-ups.
    bool same_indexed_edge(const Domain& Sb, int a, int b, const Domain& St, int c, int d) const;
    // The first live edge of surface k-1 whose joints map to the 3D joints A and B.
    int replica_below(int k, int A, int B);
    void surface_joints(Domain& D, int k);
    void surface_edges(Domain& D, int k, PlanEvaluator& evaluator);
    void surface_loops(Domain& D, int k);
    void surface_patches(Domain& D, int k);
    void link_surface_edges(Domain& D, int k);
    // The regions on either side of each face enter its edges and their joints.
    void link_face_regions(Domain& D);
    void isolated_fixed_points(Domain& D);
    void settle_edge_regions(Domain& D);
    void settle_live_entities(Domain& D);
    void active_variables(Domain& D, int variables);
    void vertical_edge_spacings(Domain& D);
    // The lower edge is merged in the layer, or a region of the upper one is.
    bool edge_merged_below(int k, const Edge& lower, const Domain& S, const Edge& upper) const;
    // The 31 samples along the upper edge: true when the two surfaces stay within
    // gridlock of each other; crossings and mid-edge meetings are reported.
    bool sample_replica(int k, const Edge& lower, const Edge& upper, PlanEvaluator& evaluator,
                        const char* second_text);
    [[noreturn]] void failed_sidewall(int layer, int surface, int segment);
    void brick_sidewalls(Domain& D, int L);
    static bool loop_touches(const Domain& D, int loop, const int (&corners)[4]);
    static void enter_wall(Domain& D, int f, int brick, int side, const int (&corners)[4]);
    // The message to the job's error file, then raised at the top surface's place.
    [[noreturn]] void zperiodic_mismatch(const std::string& message) const;
    const TextLoc& top_surface_place() const;
    void pair_zperiodic_loops(Domain& D, int bottom_loop, int top_loop);
    // A domain whose sel_ lists are being filled, with the joints, edges and loops they
    // already hold, so each goes in once without a search of the list.
    struct Selection;
    // Copies plan region r into the target (base r) with its loops and their edges and
    // joints in the sel_ lists; the target's surface trees follow the new number.
    void include_region(Selection& target, int r);
    // The fixed points of the plan on a surface domain (and the layer domain below it).
    void include_fixed_points(Selection& surface, Selection* layer, PlanEvaluator& evaluator);
    // The formula of surface k as declared; null beyond the surfaces.
    const Tree* surface_formula(int k) const;
    // The surface whose function surface k takes in plan region r: k itself, or the
    // surface below every layer in a row in which r is merged.
    int coinciding_surface(int k, int r) const;
    // Whether plan region r is listed for layer L in one of the per-layer lists.
    static bool listed(const LVector2& lists, int layer, int r);
    // The height of surface domain X's region r at (x, y): -F_r.
    static double height(const Domain& surface, int r, const DPoint2& point, PlanEvaluator& evaluator);
    // The message to the run's pause, or a run error without a run.
    void pause(const char* message);

    [[noreturn]] void cannot_align(int s, int e);
    // A new volume node made from joint node i of surface mesh s: its 3D joint's node,
    // on every live edge at the joint; vertical edges rising from a joint that a region
    // meets more than once around it are marked (edge_hour).
    void take_joint_node(CompMesh& volume, int s, int i, int node);
    // A fresh mesh for sidewall f (node scales kept, triangles in 3D) meshed by
    // mesh_face; "Mesh Generation Failed" when its front does not close.
    void mesh_wall(CompMesh& volume, int f, Evaluator& evaluator);
    // Face f's mesh made new and empty: node scales kept, triangles in 3D.
    void new_wall_mesh(CompMesh& volume, int f);
    static void turn_triangles(CompMesh& mesh);
    bool job_regular_mesh() const;
    static double largest_angle(const Domain& surface);
    FILE* debug_file_of_owner() const;
    [[noreturn]] void pinchout_mismatch(int l, const DPoint3& lower, const DPoint3& upper);
    void merge_pinched_faces(int l, int r, int rb, int rt);
    static void feature_point(const Edge& edge, const DPoint3& p, double& t, DPoint3& q, double& scale);
    static void copy_inner_nodes(CompMesh& to, const LVector& target, const CompMesh& from, const LVector& source);
    static void lengthen_list(CompMesh& to, LVector& target, const CompMesh& from, const LVector& source, int edge);
    void match_split_edges(int s, CompMesh& L, int i, CompMesh& U, int j, int E);
    static void split_edge_segment(CompMesh& mesh, int e, int k, const DPoint3& partner, double reach);
    int close_scales(CompMesh& M, int sheet, const CompMesh& other, int other_sheet, Evaluator& evaluator,
                     double rate, const char* region_label);
    void report_crossing(int l, int node, const DPoint3& p, double lower_z, double upper_z, int region,
                         int layer_region, int kind, const char* region_label, const Domain& far, int far_region);

    Domain* built_ = nullptr;          // the 3D domain of the running surface meshes
    bool reconnect_regions_ = false;   // the build copies the layers' reconnection switches
    const Metric* metric_ = nullptr;   // the build's coordinate system
    // The keyed look-ups of the running 3D build; null outside it.
    std::unique_ptr<LayeredLookups> lookups_;
};
