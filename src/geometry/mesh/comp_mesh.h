// CompMesh: the computational mesh, the CoreMesh on which a run is solved. Every node,
// side, leg and cell to which the interpolation basis gives degrees of freedom holds
// global coefficient numbers, one nested list per dof index of each entity kind; the
// mesh records the kind and owner of every number and keeps the run's value vectors
// (one per slot, linked by run control) as long as the numbering:
//
//     mesh.set_basis(2, 3, 0);            // bases first
//     ... the mesh generator fills the geometry ...
//     mesh.build_coefficients();          // numbers 1..meshdof
//     mesh.ucoflist = {&u};               // run control links its vectors
//     mesh.ucofnum.push(mesh.ubasis_ndof);
//
// New entities take new numbers at the end, deleted ones leave dead numbers until
// mesh_compress; a change of basis renumbers with convert_coefficients, keeping the
// values of the dofs both bases share, and refinement gives new dofs values through
// interpolate_split. The mesh also keeps the node and side lists of the domain's
// joints and edges, the images of paired sides and the arrays the reconnection keeps
// per cell. It belongs to the run's job thread; nothing here locks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "baselib/containers/bit_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/containers/tri_quality.h"
#include "baselib/numerics/simple_vectors.h"
#include "baselib/numerics/tet_quality.h"
#include "baselib/runtime/bstring_vector.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "run/stage_owner.h"

class DomainSpec;
class Evaluator;
class IntPairList;
class PlanEvaluator;
struct PurgeWork;
struct Periodic;
class SettledNodes;

// The entity kinds of coefficients (bits 0-2 of ucofflags), as the dof codes name them.
namespace CofKind {
constexpr int Dead = 0;
constexpr int Node = 1;
constexpr int Side = 2;
constexpr int Leg = 3;
constexpr int Cell = 4;
}  // namespace CofKind

// The kind names of the reports, indexed by the kind.
extern const char* const kCofKindNames[5];

// Where a long renumbering shows its progress. The batch program has no gauge; a front
// end with one hands it to the mesh.
class MeshGauge {
public:
    virtual ~MeshGauge() = default;
    virtual void start(const char* caption, int maximum) = 0;
    virtual void increment(int step) = 0;
    // Sets the gauge to a value; the refinement pass also sets it idle when it ends.
    virtual void update(int value) {}
    virtual void idle() {}
};

class CompMesh : public CoreMesh {
public:
    static constexpr int kElementListSize = 4;
    static constexpr int kCheckCoefficients = 0x100;   // check_mesh option
    static constexpr int kCheckPeriodics = 0x200;      // check_mesh option

    // An empty mesh of the run (context may be null): every list empty, meshdof 0, the
    // coefficient chunk 16384, node scales and side images kept as asked.
    CompMesh(const std::unique_ptr<PDEData>* context, bool node_scales, bool side_images);
    ~CompMesh() override;

    // ---- set-up ----

    // Order 0 takes the DEFAULTORDER preference; a geometry order of 0 or less becomes
    // the order, at most 2. Rebinds the mesh's elements. A cubic 2D basis on a mesh whose
    // sides have no reference nodes gets them, so that both cells of a side agree on the
    // sign of its antisymmetric functions.
    void set_basis(int dimension, int order, int geometry_order);
    // This mesh becomes a geometric copy of source (no coefficients: build_coefficients
    // numbers the copy); a nonzero check level runs check_mesh with it as the options.
    void copy_mesh(const CoreMesh& source, int check_level);

    // ---- entity operations: the coefficients follow ----
    void more_cells(int n, int reserve) override;
    void more_nodes(int n, int reserve) override;
    void more_sides(int n, int reserve) override;
    void more_legs(int n, int reserve) override;
    int new_cell(int region) override;
    int new_node(const DPoint3& pos, int bdid) override;
    int new_side(int cell1, int cell2) override;
    int new_leg(int cell1, int cell2) override;
    // The target takes the source's numbers and the source's entries become 0.
    void copy_cell(int dst, int src) override;
    void copy_node(int dst, int src) override;
    void copy_side(int dst, int src) override;
    void copy_leg(int dst, int src) override;
    // The entity's coefficients die; their numbers stay until mesh_compress.
    void delete_cell(int c) override;
    void delete_node(int n) override;
    void delete_side(int s) override;
    void delete_leg(int l) override;

    // ---- cells in Elements ----

    // CoreMesh's load, then the orientation factors of the antisymmetric functions and
    // the coefficient number of every dof ("Coefficient list mismatch" when the lists do
    // not give one per dof).
    void load_element(Element& element, int c) override;
    // Grows the list by one element holding cell c with its values gathered.
    void append_element(int c, ElementList& list) override;
    void append_elements(const LVector& cells, ElementList& list);
    // The list emptied first.
    void load_cell_element(int c, ElementList& list) override;
    void load_cell_pair(int first, int second, ElementList& list) override;
    void load_elements(const LVector& cells, ElementList& list) override;

    // The periodic map under local side k of cell c when its domain entity is the
    // image of a periodic pair, else 0.
    int side_boundary_tag(int c, int k) const override;
    void test_interrupt() override;
    // Hands a mesh fault to the run; without a run context it goes no further.
    void pause_quit(const char* message, int allow_continue) override;

    // Merges two nodes, keeping a boundary node (0, nothing merged, when both are on
    // the boundary); the survivor.
    int merge_node_pair2(int node, int other, int first_cell, int second_cell, LVector& cells);

    // ---- split hooks (geometry/meshgen/comp_mesh_split_hooks.cpp) ----
    // The old cells with their values go into the element list before a split; after
    // it the new dofs take the old field's values, the new cells share the estimate
    // (split_factor each), carry SPLITTED and get their splitnode records.
    void split_load_cell(int c) override;
    void fix_split1(int a, int b) override;
    void split_load_cells2(int a, int d) override;
    double fix_split2(int a, const int* ra, int d, const int* rd, int e, int b) override;
    // Cross-links the halves of a split across an image side (image_splits.cpp).
    void split_fix_links2() override;
    // Tetrahedra (comp_mesh_split_hooks3.cpp): the ring cells are loaded, one element
    // per ring position, before a leg split; each cut then recomputes the dofs its masks
    // name in J and K from J's old element and records the split (16 * far end slot +
    // new node slot; 18 for K).
    void split_load_cells3(const LVector& cells) override;
    void fix_split3(int J, const int* node_rotation, const int* leg_rotation, int mask_j, int K, int mask_k,
                    int i) override;
    // Splits each tetrahedron with two self-linked faces (its neighbour entry -c on
    // both) at the leg between the vertices opposite them, pass after pass until a pass
    // splits nothing; a cell whose leg cannot be split is left and not tried again
    // (two_face_splits.cpp). The number of splits.
    int split_two_face_cells();
    // Splits the image legs of a leg split on periodic walls (tet_image_splits.cpp),
    // then ties the new halves across the walls.
    void subdivide_image3(CellEnvironment& env) override;
    // Every recorded new half B faces the new half recorded with the partner of its A
    // ("Unmatchable Split Image" when there is none; "Btrace axis nodes disagree!" when
    // B no longer starts at the far end of its split leg).
    void tie_split_halves(const std::vector<BoundarySplit>& made);
    // The vertex of the partner face across local face k of cell c (a periodic or
    // contact partner) at the image of node n; 0 when there is none.
    int image_node(int n, int c, int k) const;
    // Cells c and p become partners across their local faces kc and kp.
    void tie_image_faces(int c, int kc, int p, int kp);
    // After cell `to` took faces of cell `from`, the partner sides across periodic or
    // contact links name `to`.
    void retie_moved_faces(int from, int to);
    // The periodic map of the wall that side s lies on, and in master whether the side
    // is on the map's master wall; 0 off periodic walls (a contact side, say).
    int periodic_wall_map(int s, bool* master = nullptr) const;
    // Both halves of every pair go into the element list (2i - 1 the survivor's, 2i the
    // removed one's); after pair i is joined the survivor's dofs of the mask take the
    // old field's values from the half each point lies in (or nearer), and its estimate
    // adds the removed cell's.
    void load_merge_pairs3(const LVector& survivors, const LVector& removed);
    void interpolate_merge3(int a, int mask, int b, int i);

    // ---- merge hooks (comp_mesh_merge.cpp) ----
    // The old cells with their values go into the element list before a merge; after
    // it the survivors' changed dofs take the old field's values, each survivor adds
    // the estimate of the cell it took, pops its splitnode record and carries MERGED.
    void load_merge_pair1(int first, int second) override;
    double interpolate_merge1(int survivor, int removed) override;
    void load_merge_cells2(int a, int b, int c, int d) override;
    void interpolate_merge2(int node, int s1, const int* r1, int s2, const int* r2, int m2, int m1) override;

    // ---- the refinement pass (geometry/meshgen/refine.cpp) ----
    // Merges the cells whose estimate lies far below the merge threshold, then splits
    // the largest estimates first while any is over the split threshold and the live
    // cells do not exceed the limit. The merges plus the split calls: > 0 when the mesh
    // changed. The estimates are in measure.
    int refine(int cell_limit, bool allow_merge, double split_threshold, double merge_threshold);
    // The live cells whose value is over the split threshold, plus those not over it
    // but below the merge threshold.
    int count_refine_candidates(const DVector& values, double split_threshold, double merge_threshold) const;
    // The size scale of node n from the spacing features around it, while the run
    // reconnects its mesh; nothing otherwise.
    void update_nodescale(int n, PlanEvaluator& evaluator);

    // ---- merging (geometry/meshgen/cell_merging.cpp, unsplit.cpp) ----
    // Undo the last split of a cell when every cell of that split is live, not split
    // in this pass and not over the threshold: 1D the number of merges (0 or 1); 2D 0,
    // 1 (a boundary node removed) or 2 (an interior node, or a boundary node and its
    // image across a periodic or contact side, removed).
    int merge_cell1(int c, double threshold);
    int merge_cell2(int c, double threshold);
    // 3D (tet_merging.cpp): undoes the last split of tetrahedron c, joining every cell
    // around the split leg (F, M) back with its partner; the number of cells merged
    // away, 0 when the split's cells are not all live, unsplit in this pass, within the
    // threshold and recorded as that split's halves.
    int merge_split3(int c, double threshold);
    // The split legs that must merge with legs[at], whose ring is env: its images
    // across the periodic or contact faces of the ring join the list (their images in
    // turn when their rings are checked); false when an image cannot be found or there
    // are more than a corner edge of two periodic walls has.
    bool collect_image_legs(std::vector<std::pair<int, int>>& legs, size_t at, const CellEnvironment& env);
    // After the merges of a leg and its images, each survivor's faces across a wall
    // name the survivor that took their old partner, and the sides are each other's
    // images again.
    void retie_merged_faces(const std::vector<std::pair<int, int>>& absorbed);
    // Whether every cell around the leg (far end F, split node M) can go back with its
    // partner across the face opposite F: the ring in env.kcells, the partners in
    // env.lcells, closure the ring's (1 closed, 0 one open chain).
    bool check_leg_merge3(int F, int M, CellEnvironment& env, int& closure, double threshold);
    // Joins removed[i] into survivors[i] for every i, removing the split node and its
    // legs and sides ("Merge Pairs don't match", "Bad Cell Pair"); the number of pairs.
    int merge_pairs(const LVector& survivors, const LVector& removed);
    void join_pair_entities(int a, const int* r, const int* LP, int b, int x);
    // Whether node x can go: its two (2D: two or four) cells live, not over the
    // threshold, each with x named by its top splitnode record. In 2D the cell list is
    // left in ring order, the split's first child first.
    bool merge_check1(int x, double threshold) const;
    bool merge_check2(int x, double threshold);
    // Remove the node of an interior side split with its four cells, or of a boundary
    // side split with its two: the cells of the split's first and second children stay.
    void unsplit_interior_side2(int m);
    void unsplit_boundary_side2(int m);
    // Removes the boundary node x and its image y across a periodic or contact side,
    // then links the two survivors to each other (image_splits.cpp).
    void unsplit_image_pair(int x, int y);

    // Replaces triangle T by the three triangles that join its sides to node m (inside
    // T, without cells yet); neighbour links and node cell lists only, before sides
    // exist (geometry/meshgen/node_insertion.cpp).
    void split_at_node2(int cell, int node);
    // Replaces tetrahedron T by the four that join its faces to node m (inside T,
    // without cells yet), T keeping its face 4 (geometry/meshgen/tet_relink.cpp).
    void split_at_node3(int cell, int node);
    // Joins node m of region R by legs to the nodes a and b (0: none): the cells around
    // m and those the segments to a and b cross are grown until their boundary faces m
    // and are replaced by the cells joining m to that boundary. False, with the mesh
    // unchanged, when the growth meets the region's boundary or would lose a node
    // (geometry/meshgen/edge_leg_recovery.cpp).
    bool connect_node3(int m, int a, int b, int R);
    // The nodes around the leg (A, B) in ring order, from the cells around it and the
    // local number of the leg in each ("Bad Node Ring", "Broken Node Ring!").
    void leg_node_ring(LVector& ring, int A, int B, const LVector& cells, const LVector& legs);
    // The pairs of ring positions j < k, not neighbours on the ring, whose nodes share a
    // domain face, as j * 256 + k.
    void ring_face_pairs(LVector& pairs, const LVector& ring);
    // Links the listed cells whose faces without a neighbour hold the same nodes in
    // opposite orientations.
    void link_free_faces(const LVector& cells);
    // After the 3D front: the ends of the shortest leg of every flat cell (measure not
    // positive, shortest leg below 0.1 times its longest) are merged, the mesh checked
    // after each merge and compressed after all. The number of merges.
    int merge_check();

    // ---- reconnection of a moving mesh ----
    // Driver (geometry/meshgen/reconnect_driver.cpp). Runs RECONNECT_PASSES passes of
    // the run's operator kinds, in the run's order, each candidate by descending weight;
    // the number of operations that succeeded. A mesh that changed is compressed and
    // checked. evaluator serves the spacing look-ups.
    int do_reconnections(PlanEvaluator& evaluator);
    // Appends one candidate; the queue's new length.
    int queue_reconnect(int kind, int entity, double weight);
    // queue_reconnect unless blocked or the weight is at most 1.
    void queue_reconnect_if(bool blocked, int kind, int entity, double weight);
    // The queue to the thread's log, from the highest weight down or in queue order.
    void print_priorities(bool sorted, const char* title) const;
    // "Reconnect <kind> <count> Rejects <tag>" for a nonzero tag.
    static void print_rejects(FILE* file, int tag, int kind, int count);
    void push_splitnode(int cell, int child, int local_vertex);
    // An operator changed cell c: c, its vertices and its sides (3D legs) go into the
    // relinked sets and its reconnection data is refreshed.
    void mark_relinked(int c, PlanEvaluator& evaluator);
    // The scanners: each empties the queue, evaluates the entities of the pass (those
    // in the re-evaluation set, and relinked ones before its last member) and queues
    // the accepted ones with a weight above 1, then sorts reconnect_order.
    void evaluate_swaps();
    void evaluate_splits();
    void evaluate_inserts();
    void evaluate_purges();
    void evaluate_recenters();

    // Reconnection data and preparation (geometry/meshgen/reconnect_2d_data.cpp).
    // The border spacing lists of the regions from the domain edges, limited on curved
    // sides by BULGESCALE.
    void prepare_reconnect_2d(PlanEvaluator& evaluator);
    // circles, xcircles and refarea sized and filled for every live cell.
    void prepare_cells_2d(PlanEvaluator& evaluator);
    // One cell's metrics now and one step ahead, its vertices' scales and its
    // reference area, when its region reconnects.
    void get_cell_reconnect_data_2d(int c, PlanEvaluator& evaluator);
    // Whether the run reconnects and the region of cell c has operator op switched on
    // (reconnect_op code; 0: any of them).
    bool region_reconnects(int c, int op) const;

    // Evaluators (geometry/meshgen/reconnect_2d_evaluators.cpp): a RejectTag, and on
    // RECONNECTOK the candidate's weight.
    int evaluate_swapside(double& weight, int side);
    int evaluate_splitside(double& weight, int side);
    int evaluate_purge_2dnode(double& weight, int node);
    int evaluate_insert_2dnode(double& weight, int cell);
    int evaluate_recenter_2dnode(double& weight, int node);

    // Operators: a RejectTag, RECONNECTOK when the mesh changed; a refusal leaves the
    // mesh as it was. Sides and cells (geometry/meshgen/reconnect_2d_sides.cpp):
    int swap_side(int side, PlanEvaluator& evaluator);
    int split_side(int side, PlanEvaluator& evaluator);
    int insert_2dnode(int cell);
    // Re-triangulates the patch of cells (K, b, c) around a new node at K's centroid;
    // ring is (V, Q1, P1, P2, Q2).
    void insert_patch_node(const int cells[3], const int ring[5]);
    // Nodes (geometry/meshgen/reconnect_2d_nodes.cpp):
    int purge_2dnode(int node, PlanEvaluator& evaluator);
    int recenter_2dnode(int node, PlanEvaluator& evaluator);

    // Reconnection data of a tetrahedral mesh (geometry/meshgen/reconnect3d_data.cpp).
    // The border spacing lists and boxes of the regions from the legs on the domain
    // faces, limited on curved faces by BULGESCALE.
    void prepare_reconnect_3d(PlanEvaluator& evaluator);
    // spheres sized and filled for every live cell.
    void prepare_cells_3d(PlanEvaluator& evaluator);
    // The quality record of cell c and the scales of its vertices (capped through the
    // cell's error with CELLSCALE), when its region reconnects.
    void get_cell_reconnect_data_3d(int c, PlanEvaluator& evaluator);
    // The quality record of cell c, made when the cell has none yet.
    const TetQuality& quality_of(int c);
    // The largest Ratio of the cells' quality records; longest: their longest leg.
    double get_max_ratio(const LVector& cells, double& longest) const;
    // Whether the node lies on a curved domain face or edge (a joint: on any at it);
    // boundary_id receives its nbdid.
    bool node_on_curved_boundary(int node, int& boundary_id) const;

    // Evaluators of a tetrahedral mesh (geometry/meshgen/reconnect3d_evaluators.cpp).
    int evaluate_splitleg(double& weight, int leg);
    int evaluate_swapleg(double& weight, int leg);
    int evaluate_purge_3dnode(double& weight, int node);
    int evaluate_insert_3dnode(double& weight, int cell);
    int evaluate_recenter_3dnode(double& weight, int node);
    // FLAGOFF unless every cell's region has operator op; a dead cell is fatal, the
    // report naming the entity by name.
    int region_switch_check(const LVector& cells, int op, const char* name, int entity);
    // The nodes joined to both a and b, without a and b.
    void ring_nodes(LVector& list, int a, int b);

    // Operators of a tetrahedral mesh: a RejectTag, RECONNECTOK when the mesh changed; a
    // refusal leaves the mesh as it was. Legs (geometry/meshgen/reconnect3d_legs.cpp):
    int split_leg(int leg, PlanEvaluator& evaluator);
    // Re-meshes the closed ring of cells around an interior leg without it.
    int swap_leg(int leg, PlanEvaluator& evaluator);
    // Links the listed new cells among themselves across their free faces and gives
    // them their missing legs; flags[i] gets the bits of what cell i received.
    void inner_links(const LVector& cells, LVector& flags);
    // Nodes (geometry/meshgen/reconnect3d_nodes.cpp): the node moved to the weighted
    // centre of its neighbours (within its domain face or edge).
    int recenter_3dnode(int node, PlanEvaluator& evaluator);
    // Cavities filled again without a node or around a new one
    // (geometry/meshgen/reconnect3d_cavities.cpp).
    int purge_3dnode(int node, PlanEvaluator& evaluator);
    int insert_3dnode(int cell, PlanEvaluator& evaluator);
    // The first node x of the list such that (a, b, x) in this cyclic order is a face
    // of one of the cells; 0 when none is.
    int find_ring_node(int a, int b, const LVector& nodes, const LVector& cells) const;
    // With DEBUG FRONTVOLUME: "BAD FILLED AREA" and a view of the new cells when one of
    // them is far smaller than the old cells' mean.
    void report_thin_fill(const LVector& old_cells, const LVector& new_cells);
    // Scratch of the 3D reconnection: neighbour lists, a cavity's boundary nodes, the
    // saved cell lists of its nodes, the faces and legs to delete on success.
    LVector near1, near2, cavity_nodes, sdump, ldump;

    // Ring triangulation (geometry/meshgen/ring_triangulation.cpp). The triangulation of
    // the ring (at most 9 nodes) with the shortest diagonals whose triangles are all
    // valid (mode 2 or 3, 0 for the mesh dimension); excluded diagonals are skipped and
    // force accepts any triangulation. The triangle count, 0 for none.
    int cut_ring(PurgeWork& work, int apex, const LVector& ring, int mode, LVector* excluded, bool force);
    // Removes the interior leg (a, b) of a linked tetrahedral mesh: the closed ring of
    // at most nine nodes around it is triangulated (cut_ring, no diagonal on a domain
    // face) and each triangle gives one cell towards a and one towards b. Refused,
    // leaving the mesh as it was, when the ring's cut is longer than factor times the
    // ends' mean scale S, a new cell's volume is below a fifth of the regular cell of
    // edge S, or a cut would make a leg removed before (removed_leg1/2). The pair
    // joins the removed legs (geometry/meshgen/leg_removal.cpp).
    bool remove_leg(int a, int b, double factor);

    // ---- clean-up of a block filled by the 3D front (geometry/meshgen/tet_cleanup.cpp) ----
    // A block is the region number that the interior nodes made in it carry in nbdid
    // and its cells in cellreg; block 0 is the whole mesh.
    // Removes the longest leg of every interior node whose squared length over the two
    // scales exceeds ratio^2; the number removed.
    int scan_legs_3d(int block, double ratio);
    // Dissolves the cells that are inverted or flat (two opposite legs closer than 0.4
    // times the shortest leg) by removing one of their legs not on a domain face; the
    // number of removals.
    int scan_flat_cells(int block);
    // At most 20 sweeps of RelaxWorkspace::relax_pass3 over the block's interior nodes
    // until the RMS move (in factor times each node's scale) is within the tolerance.
    void relax3(int block, double tolerance, double factor);
    // relax3 for method 6 (the run's RELAX3 value); any other method does nothing.
    void do_relax3(int method, int block, double tolerance, double factor);
    // The clean-up of region R after the front filled it: one relaxation, then up to
    // ten passes of new node scales from R's border boxes (with the sizing features and
    // the evaluator of the spacing formulas), flat-cell scan, relaxation, long-leg scan
    // with the limit 1.4 - 0.025 x pass and relaxation, while a pass fixes something.
    // Ends at once on the run's stop code; a mesh that changed is compressed. The
    // number of passes made.
    int relax_hooks3(int region, const NVector& features, PlanEvaluator& evaluator);
    // The two ends of every leg remove_leg removed, position by position; the clean-up
    // empties them each pass.
    LVector removed_leg1;
    LVector removed_leg2;

    // ---- Jacobians of curved tetrahedra (geometry/meshgen/tet_jacobians.cpp) ----
    // The Jacobian determinant of the quadratic map of tetrahedron c at local vertex
    // 1..4, or of its straight map for vertex 0 (six times the straight volume).
    double nodal_jacobian(int c, int vertex) const;
    // The straight Jacobian over the smallest vertex Jacobian of a WARPED cell (100 when
    // that is not positive); 1 for a straight cell.
    double jacobian_ratio(int c) override;
    // The largest ratio, at the leg's two ends, over the WARPED cells of leg l (with
    // the ends a and b); 1 when there is none, 100 once an end is not positive.
    double leg_jacobian_ratio(int a, int b, int leg);
    // out: the largest jacobian_ratio of the WARPED cells of the list (1 for none);
    // whether the list held one.
    bool max_jacobian_ratio(const LVector& cells, double& out);

    // Periodic repair after motion (geometry/meshgen/periodic_reconnect.cpp). Checks the
    // crosswise links of every periodic side pair ("PERIODIC MISMATCH...") and moves
    // cells that are obtuse at a periodic side to the other image.
    void reconnect_2d_periodics();
    // Cell a, apex opposite its periodic side sa, moves across onto cell b's side sb.
    void relink_2d_periodic(int a, int sa, int b, int sb, const Periodic& map);
    // reconnect_2d_periodics on a 2D mesh; nothing otherwise.
    void reconnect_periodics();

    // ---- coefficient numbering ----

    // The next number for dof index of the entity; the value vectors grow with it.
    int new_coeff(int kind, int index, int entity);
    void free_coeff(int number);
    // Numbers every live node, then cell, side and leg; once per mesh.
    void build_coefficients();
    // The count of numbers build_coefficients gives the live mesh with the present
    // basis, known before the linked vectors are sized.
    int coefficient_total() const;
    // Renumbers for the new basis (already selected), keeping the values of the dofs
    // both bases have; the others start at 0.
    void convert_coefficients(const BasisDesc& old_basis, const BasisDesc& new_basis);
    // The local dofs (of degree up to highest) on the entities of the mask: bits 0-3
    // vertices, 4-7 sides, 8-13 legs, 0x4000 the interior. The count.
    int select_dofs(LVector& list, int mask, int highest_degree) const;
    // The reference position of local dof a as cell c sees it: mirrored along its side
    // or leg when the cell runs that way against the reference node (flipped set).
    const RefPoint& dof_coefficient(int a, int c, const BasisDesc* basis = nullptr, int* flipped = nullptr) const;
    // The numbers of every dof on the closure of local side or leg k of cell c.
    void side_coefficients(LVector& list, int c, int k);
    void leg_coefficients(LVector& list, int c, int k);
    // New values for the dofs of the new cells that their masks select, sampled from
    // the old elements (all for old_element 0, else that one, or old_element to old_last);
    // measures receives each new cell's measure. False when a dof lay more than 0.1
    // outside every old cell.
    bool interpolate_split(const LVector& cells, const LVector& masks, DVector& measures, ElementList& old_elements,
                           int old_element, int old_last = 0);

    // ---- mesh generation (geometry/meshgen/mesh_generation.cpp) ----
    // The 1D mesh of the run's domain: its cell-size features at NGRID, the boundary
    // nodes and the line cells. The next job state, PDEGridded.
    int grid1d();
    // The 2D mesh of the run's domain: its cell-size features at NGRID, the boundary
    // nodes and the region fronts (newmesh2), the reports and the full check. The next
    // job state, PDEGridded; "Mesh Generation Failed" when a region cannot be meshed.
    int grid2d();
    // The 3D mesh of the run's layered domain (grid3d.cpp): the new 3D domain that the
    // run owns and the mesh works on, from the surface and layer domains, with the
    // mesh's image flag and node lists sized to it and, with PRINT(DOMAIN), its
    // report; then the volume mesh of its layers (DomainSpec::newmesh3), the contact
    // boundaries split, the full check ("Mesh Generation Failed" when it fails, the
    // report in the debug file), the reports and the stage's time. The next job state,
    // PDEGridded.
    int grid3d();
    // The 3D mesh of the run's OBJ model (obj_mesh.cpp): a new 3D domain with a region
    // per object and a face per group, each region's shell from the model's triangles
    // (refined with REFINEOBJ) filled by the 3D front, then the domain edges, the sides
    // and legs and the full check. The next job state, PDEGridded.
    int obj_mesh();
    // The full check of a generated 3D mesh: "Mesh Generation Failed" when it fails, with
    // the check's report in the debug file.
    void check_generated_3d();
    // The 2D mesh of the domain from its boundary nodes (surface 0, or the extrusion
    // surface of a layered domain that this mesh's domain is): every region's front, the
    // materials, the relaxation of the kind (RELAX2's value) when the run's RELAX2 is
    // on, the run's basis, the sides, the curved boundary bulges and the boundary
    // lists. False when the mesher failed.
    bool newmesh2(int ngrid, const char* title, int relax_kind, bool relax_flag, int surface, Evaluator& evaluator);

    // ---- boundary node layout (boundary_layout.cpp) ----
    // One Joint node per live joint of the domain, at the joint with its size; jnodelist
    // and the domain's joint_nodes (ascending) rebuilt.
    void assign_joint_nodes();
    // Lays out every live edge (sheet 0 for a 1D or 2D mesh), then the periodic images.
    // Must follow assign_joint_nodes. "Illegal Sheet Unification" for an edge that
    // continues an edge of the sheet below on sheet 0 or 1.
    void grid_edges(int sheet, PlanEvaluator& evaluator);
    // The node list of a surface edge that continues edge row of the surface below
    // (sheet_meshes.cpp): the first joint's node, a copy of every inner node of the
    // lower list moved onto this surface by one Newton step in z, the second joint's
    // node.
    void copy_enodelist(int edge, const CompMesh& lower, int row, PlanEvaluator& evaluator);
    // Every edge node numbered above first back onto its edge's plan curve and its
    // surface (after splits near the border).
    void fix_boundaries(int first, PlanEvaluator& evaluator);
    // The mesh of extrusion surface (from 1) of a layered domain, titled "Surface %d
    // '%s' Mesh" or "Surface %d Mesh"; the domain's bounds take its nodes. "Mesh
    // Generation Failed" when a region cannot be meshed.
    void grid_surface(int surface, Evaluator& evaluator);
    // The nodes of one edge from its feature table: round(sum of ds / size) intervals
    // of equal share, the joint nodes at both ends (they leave joint_nodes); "No Region
    // Attached to Edge" for an edge without regions.
    void edge_layout(int edge, PlanEvaluator& evaluator);
    // The nodes of one edge of a domain meshed on its mesh table (table_mesh.cpp): where
    // the edge crosses the grid lines (two crossings at a grid corner are one node
    // there), on the table's surface, inner nodes sized 1.4 times the table's local
    // spacing; the joint nodes at both ends leave joint_nodes.
    void edge_table(int edge);
    void table_edge_nodes(int edge, const std::vector<DPoint2>& points);
    // The triangles of a domain meshed on its mesh table: a node at every grid point
    // inside a region (a boundary node within 0.001 of the local grid diagonal is
    // reused), two triangles per grid square with nodes at its corners; "AFTER
    // TABLEMESH" checks the mesh.
    void tablemesh(const char* title);
    void table_triangles(const LVector2& nodemap);
    void refuse_unmeshed_boundary(int boundary);
    // The node lists of periodic image edges: the master's inner nodes carried over by
    // the map (in reverse when the image runs against it), each the image of its source
    // (mesh_periodics.cpp).
    void copy_periodics();
    // Ties every boundary cell of a periodic image edge to its partner on the master
    // edge: negated neighbours, mutual side images, cell pairs and reference nodes.
    // "IMAGE LIST MISMATCH" when the two edges' nodes do not correspond.
    void map_2d_periodics();
    // Null when every side image is mutual and every negated neighbour is returned; else
    // the trap message of the first fault. Arms trapping.
    const char* check_periodics();
    // Ties every side of each periodic face pair's master face to the image side its
    // map carries it onto; the legs of both faces get corresponding reference nodes.
    // "Periodic Face meshes don't match. Try a larger NGRID." when a side finds none.
    void map_3d_periodics();
    void map_periodic_face(int map, int F, int G, BitVector& marks);
    // Whether image side c is master side a carried by the map (corners within the
    // map's tolerance, in reversed order); with link the pairing is recorded, without it
    // the answer says whether it has been.
    bool match_3d_images(int a, int c, int map, bool link, BitVector& marks);
    void pair_leg_refs(int g, int x1, int x2, int l, int m1, int m2, BitVector& marks);
    // Whether sides i and j are recorded as partners under the map of the image face.
    bool match_3d_side(int i, int j);
    // The debug report of image side s and its master t that do not match under map.
    void bad_match3(int s, int t, int map, bool to_s);
    // p carried by periodic map number map (master to image) lies within 10 x the
    // domain's fuzz of q; without a map (0, a jump) p itself within the fuzz
    // (mesh_images.cpp).
    bool image_match(const DPoint3& p, const DPoint3& q, int map) const;
    // The pairs (master coefficient, image coefficient) of side s on a periodic image
    // edge and its partner t on the master edge under the map: side dofs first, then
    // node dofs; for map 0 the two coincident sides of a contact (in 1D the nodes
    // where their cells meet). "Failed Periodic/Jump Image Match" when the two do not
    // correspond.
    void find_images(IntPairList& pairs, int s, int t, int map);
    // Under a periodic map the pair of a leg's antisymmetric coefficient whose two legs
    // run against each other (their reference nodes do not correspond) has the image's
    // coefficient negated: the tie is then master = -image.
    void find_images3d(IntPairList& pairs, int s, int t, int map);
    bool legs_run_against(int l, const int S[3], int v, int g, const int T[3]) const;

    // ---- contact boundaries (mesh_contacts.cpp) ----
    // One split record: cell's local side faces the contact, where node old_node was
    // given the copy new_node.
    struct JumpSide {
        int cell, side, old_node, new_node;
    };
    struct RegionPair {
        int a, b;
    };
    // A node of a contact boundary and the copy its second group of cells moved to.
    struct NodePair {
        int old_node, new_node;
    };
    // Gives every node on a contact boundary a copy for the cells of one side, cuts
    // the links across (negated neighbours) and then fix_jumps. More than two groups
    // of cells at one node: "Intersecting Contact boundaries are not supported.", at
    // the joint's place for a joint node.
    void split_jumps();
    // The groups of node n's cells that a contact boundary parts (0 or 1: none);
    // groups[r] holds the cells of region regions[r], groupix[r] its group.
    int group_cells(int node, LVector2& groups, LVector& regions, LVector& groupix);
    int group_cells1d(int node, LVector2& groups, LVector& regions, LVector& groupix);
    int group_cells2d(int node, LVector2& groups, LVector& regions, LVector& groupix);
    int group_cells3d(int node, LVector2& groups, LVector& regions, LVector& groupix);
    // Node n's cells over the regions of the list (a cell of another region is left out).
    void group(int node, LVector2& groups, const LVector& regions) const;
    // Numbers the groups of the regions: a region joins the first group holding an
    // earlier region it is joined to, else opens a group. The group count.
    static int assign_groups(const LVector& regions, LVector& groupix, const std::vector<RegionPair>& joined);
    // The split records that fix_jumps works off; pop gives zeros (false) when empty.
    void push_jump_side(int c, int k, int old_node, int new_node);
    bool pop_jump_side(int& c, int& k, int& old_node, int& new_node);
    void print_modlist(FILE* file) const;
    // Each split record's cell gets a side of its own, the image of its partner's side;
    // in 3D the legs of the new side whose ends were split get their own copies too.
    void fix_jumps();
    void fix_jumps1d();
    void fix_jumps2d();
    void fix_jumps3d();
    // The cells around the edge (end1, end2) leave leg `leg` for a new copy of it, its
    // reference node the end that corresponds to the old leg's (image1 or image2, the
    // old leg's ends at the same places). The list holds those cells; the new leg.
    int clone_leg(int end1, int end2, int image1, int image2, int leg, LVector& cells);
    std::vector<JumpSide> jump_sides;
    std::vector<NodePair> jump_nodes;

    // ---- edge node order (edge_node_order.cpp) ----
    // The node numbers of the list in order along domain edge e (nothing for a dead
    // edge): a vertical edge by the distance from its first joint, an arc3 by the angle
    // turned from its first joint (its second joint's node last), every other shape by
    // the arc length along the curve (Edge::distance_along), so that a closed edge or a
    // curve that turns back keeps its order; the first joint's node first and the
    // second's last. Equal keys keep their order.
    void order_bnodes_one(int e, LVector& list) const;
    // order_bnodes_one for every domain edge i on list i.
    void order_bnodes(LVector2& lists) const;

    // ---- curved legs of a tetrahedral mesh (curved_legs3.cpp) ----
    // The bulge of every live WARPED leg of a curved mesh: from the leg's midpoint to
    // the point halfway along the domain edge its ends share, else onto the domain
    // face they share; zero when they share neither. Nothing for straight cells.
    void midsides3(Evaluator& evaluator);
    // The point halfway along domain edge e between nodes a and b, by the length of
    // the path trace_path traces. "call to push_to_edge_3d is not 3D!" below 3D.
    void push_to_edge_3d(DPoint3& out, int a, int b, int e, DVector& dist, DPoint3Vector& px, Evaluator& evaluator);
    // Eight points from a to b, the six inner ones taken evenly along the chord and put
    // onto domain edge e (an arc3 onto each of the edge's live sidewalls in turn), into
    // px, with the length along the path to each into dist.
    void trace_path(int a, int b, int e, DVector& dist, DPoint3Vector& px, Evaluator& evaluator);

    // ---- 1D and 2D mesh construction (mesh_construction.cpp) ----
    // A line cell of the edge's left region between every two consecutive nodes of
    // every edge's node list, with neighbours and sides; the contact joints split.
    void oned_cells();
    // The bulge of every side on a curved domain edge: the side's midpoint projected
    // onto the curve, less the midpoint. Needs the sides and a curved mesh.
    void midsides2();

    // ---- domain boundary lists ----

    // The live joint nodes of every domain joint.
    void build_jnodelist();
    // The nodes along edge e from a node of its first joint to one of its second; a
    // walk that cannot connect them stops the grid stage.
    void one_enodelist(int e);
    void build_enodelist();
    // The sides between consecutive nodes of the edge's node list (every edge for 0).
    void build_esidelist(int edge);
    // The nodes of each domain face: those of its loops' edges, then the Face nodes on
    // it found breadth first through the cell edges; builds enodelist when unbuilt.
    void build_fnodelist();
    // The sides of kind Face of each domain face, in side order.
    void build_fsidelist();
    // The legs on each domain face, and those on each domain edge of the face.
    void build_fleglist();
    void clear_work_lists();
    void print_edgenodes(FILE* file, int edge, const char* label) const;

    // ---- check and compression ----

    // CoreMesh's check, then with option 0x100 the coefficient numbering; the message
    // of the first fault, null when the mesh passes.
    const char* check_mesh(const char* label, int options) override;
    const char* check_mesh(const char* label, int options, int report_level);
    bool mesh_compress(int options, bool verbose) override;
    bool cell_compress(int options) override;
    bool node_compress(int options) override;
    bool side_compress(int options) override;
    bool leg_compress(int options) override;
    // Traps: each writes to the thread's error file and, while trapping is set, hands its
    // message to the run without a continue and returns it; otherwise null.
    const char* trap_node_image(int node, int image);
    const char* trap_cell_image(int cell, int image);
    const char* trap_side_image(int side, int image);
    const char* trap_ulist(int slot);
    const char* trap_coefficient(const char* kind, int list, int entity, int number);
    const char* trap_meshdof(int live, int dead);
    // A refinement operator met a dead cell: always fatal.
    [[noreturn]] void report_dead_cell_reference(const char* name, int entity, int cell);

    // ---- reports ----
    void print_extra(FILE* file, const char* title) override;
    int print_cell_extra(FILE* file, int c, bool header) override;
    int print_node_extra(FILE* file, int n, bool header) override;
    void print_nodes_extra(FILE* file) override;
    int print_side_extra(FILE* file, int s, bool header) override;
    int print_leg_extra(FILE* file, int l, bool header) override;
    void print_sizes(const char* label) const;
    void print_coefficients(FILE* file) const;
    void print_dofs(FILE* file, int mask, int highest_degree) const;
    void print_cell_dofs(FILE* file, const LVector& cells, const LVector& masks, int highest_degree) const;
    void dof_labels(BStringVector& labels, int mask, int highest_degree) const;
    static void store_coefficient_values(std::span<DVector* const> slots, int number, const DVector& values);

    // The live entities, as the job log and the plot file report them.
    int live_nodes() const;
    int live_cells() const;

    // ---- the record ----
    // A surface mesh of a layered domain: the mesh of the surface below (for the edges
    // and regions that continue it), the layered domain, and whether the volume mesh
    // has curved cells. Set by DomainSpec::newmesh3; not owned.
    const CompMesh* sheet_below = nullptr;
    DomainSpec* layered = nullptr;
    uint8_t volume_curved = 0;
    uint8_t compmesh_debug = 0;
    uint8_t refine_debug = 0;
    LVector2 nodecoflist;
    DPoint3Vector nodevel;              // while moving
    LVector2 cellcoflist;
    DVector measure;
    double split_factor = 0;            // each child's share of the estimate; set by refine
    DTransformVector circles;           // 2D, with the reconnection arrays
    DTransformVector xcircles;
    NamedSimpleVector<TetQuality> spheres;   // 3D, with the reconnection arrays
    DVector refarea;                    // 2D, with the reconnection arrays
    LVector2 sidecoflist;
    LVector sideimage;                  // while has_sideimages
    LVector2 legcoflist;
    int32_t meshdof = 0;                // numbers issued, live and dead
    int32_t coefficient_capacity = 0;
    int32_t coefficient_chunk = kChunk;
    std::vector<DVector*> ucoflist;     // the run's value vectors, one per slot; not owned
    IVector ucofflags;                  // kind | index << 6 | degree << 8; 0 when dead
    LVector ucofindex;                  // owning entity; 0 when dead
    BStringVector ucofid;               // slot names
    LVector ucofnum;                    // dofs gathered and scattered per slot
    NVector firstu;                     // per variable
    NVector varno;                      // per slot
    NVector ucofaxis;                   // per slot: the coordinate a mover's time level places the nodes along, else 0
    DVector uav;                        // per variable
    LVector2 jnodelist;
    LVector2 enodelist;
    // A surface mesh of a layered domain: the volume node each of its nodes was copied
    // to (-1 for a node not copied).
    LVector nodeassign;
    LVector2 fnodelist;
    LVector2 esidelist;
    LVector2 fsidelist;
    LVector2 fleglist;
    // Domain edges the reconnection detached a side from: their nodes may no longer be
    // walked from joint to joint, and a broken walk is reported instead of stopping.
    LVector relinked_edges;
    bool has_sideimages = false;
    bool periodic = false;              // set by the mesh drivers for a domain with periodic maps
    bool coefficients_built = false;
    bool reconnect_arrays = false;
    DVector2 vslices;
    LVector dof_selection;
    DVector point_basis;                // the old basis at one point of interpolate_split
    BitVector revalcells, relinkedcells;     // with the reconnection arrays
    BitVector revalnodes, relinkednodes;     // grown with the mesh in 3D only
    BitVector revallinks, relinkedlegs;      // per side in 2D, per leg in 3D
    int32_t nlinks = 0;                      // the links the two link sets cover
    // The reconnection queue, 1-based, one entry per candidate; reconnect_order sorts
    // the weights ascending.
    DVector reconnect_weights;
    LVector reconnect_kinds;
    LVector reconnect_items;
    LVector reconnect_order;
    int32_t reconnect_cycle = 0;             // the driver's pass, kept after it returns
    uint8_t reconnecting = 0;                // while the driver runs
    // Per region, the bucket grid of its border list (borders) for the node scales;
    // prepare_reconnect_2d builds them with the lists. Used only while the driver runs:
    // the grid copies the border nodes' positions, which the motion changes between calls.
    std::vector<BorderIndex> border_indexes;
    LVector snodes;
    LVector slegs;
    ElementList elements;               // the cells the refinement hooks load
    LVector klist;                      // the cells a split hook recomputes
    LVector flist;                      // and the entity mask of each
    DVector split_measures;             // their measures, as interpolate_split leaves them
    MeshGauge* gauge = nullptr;         // not owned

private:
    void size_own_cell_arrays();
    void size_own_node_arrays();
    void size_own_side_arrays();
    void size_own_leg_arrays();
    // The coefficient lists, entity count, capacity and liveness of a kind.
    LVector2& lists_of(int kind);
    int count_of(int kind) const;
    int capacity_of(int kind) const;
    bool entity_live(int kind, int entity) const;
    void issue_coefficients(int kind, int entity);
    void kill_coefficients(int kind, int entity);
    void move_coefficients(int kind, int dst, int src);
    int ucof_degree(int kind, int index) const;
    void grow_value_vectors(int n);
    void number_kind(int kind, int dofs);
    void convert_kind(int kind, const LVector2& old_lists, int old_dofs, int new_dofs,
                      const std::vector<DVector>& old_values);
    void fill_side_refnodes();
    void copy_computational_arrays(const CompMesh& source);
    bool walk_edge(int e, int start, int j2, LVector& list, BitVector& visited);
    bool on_boundary_side(int p, int q, int e) const;
    const char* check_coefficients();
    void renumber_coefficients();
    void remap_lists(int kind, const LVector& xmap);
    FILE* error_file() const;
    void map_periodic_edge(const Periodic& map, int master, int image);
    void pair_periodic_sides(int c, int kc, int p, int kp, int u, int h);
    void split_node(int n, const LVector& second, const LVector& before, const LVector& regions,
                    const LVector& groupix);
    void split_jump_side(int c, int i);
    void give_legs_new_refs();
    void find_images1d(IntPairList& pairs, int s, int t, int map);
    void rescale_block(int region, const NVector& features, PlanEvaluator& evaluator,
                       std::vector<DPoint3>& scaled_at);
    void relax3_settled(int block, double tolerance, double factor, SettledNodes& settled);
    void write_trace(FILE* file) const;
    const char* finish_trap(const char* message);
};

// The run's own mesh: node scales and side images kept.
StageOwner<CompMesh> make_run_mesh(const std::unique_ptr<PDEData>* context);
// The periodic end points of a 1D mesh tied across (mesh_construction.cpp): negated
// neighbours, mutual end side images and cell pairs; also for an imported mesh.
void pair_periodic_points(CompMesh& mesh);
