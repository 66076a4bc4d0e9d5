// CoreMesh: the geometric simplex mesh of the system (segments in 1D, triangles in 2D,
// tetrahedra in 3D). It holds four kinds of entity, nodes, cells, sides and legs, in
// growable, named, 1-based per-entity arrays, with the dimension, the interpolation and
// geometry bases and the switches that say which optional arrays are kept. Every other
// mesh operation works on these arrays; this family creates, copies, deletes, links,
// looks up and compresses the entities.
//
// Entity numbers start at 1 and 0 means "none" in every reference. A cell has dim + 1
// vertices; local side k lies opposite local vertex k (local_numbering.h). A neighbour
// entry is the cell across a side (> 0), the domain boundary (0), or -c, a link to cell
// c across a periodic or jump boundary where the two cells keep separate sides.
// Deleting an entity clears its LIVE bit (a deleted cell is also unlinked from its
// neighbours, its sides, legs and vertices); the rows stay until mesh_compress
// renumbers every kind densely in the old order and rewrites every reference.
//
// CoreMesh is abstract: the computational, front and plot meshes derive from it and
// extend the virtual entity operations so that their own per-entity arrays stay in step;
// the base calls its entity operations virtually wherever one uses another. The hooks
// that later operations call (element loads, split and merge hooks, the check, the
// prints' extra columns) join the virtual table with those operations, and so does
// placing a Locator at a node (locate_at_node, which the evaluator knows as
// eval_at_node). A mesh belongs to the job thread that builds it; nothing here locks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "baselib/containers/bit_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_matrices.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/pair_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"
#include "geometry/domain/box_grid.h"

class CoreMesh;
class DebugMesh;
class Domain;
class Evaluator;
class TreeVector;
struct Tree;
class Drawing;
struct ViewPoint;
class Element;
class ElementList;
class Finder;
class Locator;
class PDEData;
class PlanEvaluator;
struct BasisDesc;
struct Plane;

// Flag words; bit 0x01 is LIVE in every kind.
namespace NodeFlag {
constexpr uint8_t LIVE = 0x01;
constexpr uint8_t VBC = 0x02;      // value condition
constexpr uint8_t NBC = 0x04;      // natural condition
constexpr uint8_t JBC = 0x08;      // jump boundary
constexpr uint8_t PBC = 0x10;      // periodic boundary
constexpr uint8_t FROZEN = 0x20;
}  // namespace NodeFlag

namespace CellFlag {
constexpr uint16_t LIVE = 0x01;
constexpr uint16_t BOUNDING = 0x02;   // has a side on the domain boundary
constexpr uint16_t SPLITTED = 0x04;
constexpr uint16_t MERGED = 0x08;
constexpr uint16_t WARPED = 0x10;     // curved cell
constexpr uint16_t CONST = 0x20;
constexpr uint16_t SVAR = 0x40;
constexpr uint16_t BC = 0x80;
constexpr uint16_t JUMP = 0x100;      // the jump mark of the cell report
}  // namespace CellFlag

namespace SideFlag {
constexpr uint8_t LIVE = 0x01;
constexpr uint8_t VBC = 0x02;
constexpr uint8_t NBC = 0x04;
constexpr uint8_t JBC = 0x08;
constexpr uint8_t PBC = 0x10;
constexpr uint8_t XBC = 0x20;
constexpr uint8_t WARPED = 0x40;   // curved side
constexpr uint8_t FEATURE = 0x80;
}  // namespace SideFlag

namespace LegFlag {
constexpr uint8_t LIVE = 0x01;
constexpr uint8_t VBC = 0x02;
constexpr uint8_t NBC = 0x04;
constexpr uint8_t DBC = 0x08;
constexpr uint8_t JBC = 0x10;
constexpr uint8_t PBC = 0x20;
constexpr uint8_t WARPED = 0x40;
}  // namespace LegFlag

// The kind of a node, side or leg: where on the domain it lies.
namespace NodeKind {
enum : uint8_t { Interior = 0, Joint = 1, Edge = 2, Face = 3, External = 4, Pboundary = 5 };
}

// What the mesh needs of the scratch Element and the Finder it owns, which the element
// and point-search code supply: the Element is fitted to the mesh again whenever the
// bases change, and the Finder is rebuilt before its next use once the cells have been
// renumbered. A mesh without them skips both.
class MeshAttachments {
public:
    virtual ~MeshAttachments() = default;
    // select_basis changed the mesh's bases.
    virtual void rebind_element(CoreMesh& mesh) = 0;
    // cell_compress renumbered the cells.
    virtual void mark_finder_stale() = 0;
};

// The scratch Element and the Finder of a new mesh (finder.cpp); the mesh is not read.
std::unique_ptr<MeshAttachments> make_mesh_attachments(CoreMesh& mesh);

// The working record of one nesting level of the split, merge and reconnection
// operators (push_splitstack): the cells around an axis and their links and flags.
struct CellEnvironment {
    CellEnvironment() {
        kcells.set_name("kcells");
        lcells.set_name("lcells");
        llegs.set_name("llegs");
        leftnab.set_name("leftnab");
        rightnab.set_name("rightnab");
        kflags.set_name("kflags");
        lflags.set_name("lflags");
    }
    int32_t item = 0;   // the axis leg, or the side, cell or node the level works on
    LVector kcells, lcells, llegs, leftnab, rightnab, kflags, lflags;
};

// One image of a split on a periodic or contact boundary: pair j says that local side
// sideA[j] of cellA[j] and local side sideB[j] of cellB[j] are the two halves of the
// split side (1-based, at most two pairs).
struct BoundarySplit {
    uint8_t sides = 0;
    uint8_t pindex = 0;
    int32_t axis[2] = {};
    int32_t cellA[3] = {}, cellB[3] = {};
    uint8_t sideA[3] = {}, sideB[3] = {};

    void clear() { *this = BoundarySplit(); }
    // One more pair; a third is a fault of the split records.
    void add_sides(int cell_a, int side_a, int cell_b, int side_b);
    // The end nodes of the leg whose split this image records (3D).
    void set_axis(int node1, int node2) {
        axis[0] = node1;
        axis[1] = node2;
    }
};

// The images of the latest boundary split, image 1 the most recent (count in use).
struct BoundarySplitList {
    uint8_t count = 1;
    BoundarySplit image[6];

    // Clears images 0 to n; the count becomes 1.
    void reset(int n);
    // Moves images 1 to min(n, count) up by one, clears image 1 and counts one more.
    void push_image(int n);
};

// The surfaces that smoothing keeps a surface mesh on: per region its surface function
// and gradient, the evaluator, and the domain that pushes points onto them.
struct SmoothingSurfaces {
    const TreeVector* surfaces = nullptr;
    const TreeVector* gradients = nullptr;
    Evaluator* evaluator = nullptr;
    Domain* domain = nullptr;
};

class CoreMesh {
public:
    static constexpr int kChunk = 16384;        // first growth chunk of every kind
    static constexpr int kChunksBeforeDoubling = 32;

    // An empty mesh: every array empty and named, counts and capacities 0, chunks
    // 16384, switches off except keep_history, which follows the run's history switch.
    // context is where the run context lives (PDEData::context_slot); null for none.
    explicit CoreMesh(const std::unique_ptr<PDEData>* context);
    virtual ~CoreMesh();
    CoreMesh(const CoreMesh&) = delete;
    CoreMesh& operator=(const CoreMesh&) = delete;

    // The run context, or null.
    PDEData* run() const;

    // ---- bases ----

    // Selects the interpolation basis of (dim, order) and the geometry basis of
    // (dim, gorder); gorder 0, or a moving mesh above 1D, takes min(order, 2). Reshapes
    // nodix and nabor, sizes the bulges of a curved mesh, rebinds the Element.
    void select_basis(int dim, int order, int gorder);
    // Copies the header, the switches and the entity arrays of another mesh (not
    // curveall, keep_history, sbdid tags, drawleg, images, splitnode, axibulge).
    virtual void copy_header(const CoreMesh& other);

    // ---- growth: count max(n, count), room for max(that, reserve) ----
    virtual void more_nodes(int n, int reserve);
    virtual void more_cells(int n, int reserve);
    virtual void more_sides(int n, int reserve);
    virtual void more_legs(int n, int reserve);

    // ---- creation; each returns the new entity ----

    // A live interior node at pos with boundary id bdid and no cells.
    virtual int new_node(const DPoint3& pos, int bdid);
    // The first of nodes 1..count (0: all) strictly within tol of pos on every axis,
    // dead nodes included; else a new node.
    virtual int make_node(const DPoint3& pos, int count, double tol);
    // make_node among the Joint, Edge or Face nodes with boundary id id, with a tolerance
    // per axis; a new node gets that kind and id.
    int find_joint_node(const DPoint3& pos, int id, const DPoint3& tol, int count);
    int find_edge_node(const DPoint3& pos, int id, const DPoint3& tol, int count);
    int find_face_node(const DPoint3& pos, int id, const DPoint3& tol, int count);
    // A live cell of the region without neighbours, sides or legs; nodix and cellmat are
    // the caller's to write.
    virtual int new_cell(int region);
    virtual int new_side(int cell1, int cell2);
    virtual int new_leg(int cell1, int cell2);
    // Cells on given vertices, registered with each vertex; the 2D and 3D forms add the
    // cell's area or signed volume to total_measure.
    int new_cell1d(int p, int q, int region);
    virtual int new_cell2d(int p, int q, int r, int region);
    virtual int new_cell3d(int p, int q, int r, int t, int region);

    // ---- copies from row src to row dst < src (compression) ----
    virtual void copy_node(int dst, int src);
    virtual void copy_cell(int dst, int src);
    virtual void copy_side(int dst, int src);
    virtual void copy_leg(int dst, int src);

    // ---- deletion ----
    virtual void delete_node(int n);
    virtual void delete_side(int s);
    virtual void delete_leg(int l);
    // Kills cell c (1..ncells; other numbers do nothing): takes it out of its vertices'
    // cell lists, its neighbours' rows, its sides' pairs and its legs' lists, and clears
    // its vertices, neighbours, flags, region and material.
    virtual void delete_cell(int c);
    // Kills cell c and every node, side and leg that only it used.
    virtual void expunge(int c);
    // Deletes the cells above ncells, the sides above nsides and the legs above nlegs.
    void prune_mesh(int ncells, int nsides, int nlegs);

    // ---- periodic images ----
    void set_image_pair(int a, int b);
    int is_image_pair(int a, int b) const;

    // ---- compression: true when any entity moved to a lower row ----
    // Nodes, cells, then sides and legs while they are kept; clears the run's coefficient
    // map and boundary tabulation. The options and the verbose switch are the derived
    // mesh's: the base hands the options on to the four kinds.
    virtual bool mesh_compress(int options, bool verbose);
    virtual bool node_compress(int options);
    virtual bool cell_compress(int options);
    virtual bool side_compress(int options);
    virtual bool leg_compress(int options);

    // ---- reports ----

    // The header line, the counts and one shape line per entity array.
    virtual void mesh_summary(FILE* file, const char* title);
    // "%s\nMesh is tangled near (%g,%g,%g)!" to the log with the trace chain, then to
    // pause_quit; clears trapping. Returns the message (the thread's message buffer).
    const char* report_tangle(const char* text, const DPoint3& point);
    // Hands a mesh fault to the run: the derived mesh decides whether it stops.
    virtual void pause_quit(const char* message, int code) = 0;

    // ---- cells of sides and legs ----
    void set_sidecell(int s, int c1, int c2);
    // The first slot of s holding old takes replacement; an empty slot 1 takes slot 2.
    // Returns the number of cells left (0 for s = 0).
    int fix_sidecell(int s, int old, int replacement);
    // Puts c into the first empty slot of s unless it is there; a full pair stays.
    void add_sidecell(int s, int c);
    int cell_side_bdid(int c, int k) const;
    // sbdid of the side; a positive id also sets its kind (Joint, Edge, Face by dim).
    void set_cell_side_bdid(int c, int k, int id);
    void set_leg_bdid(int c, int k, int kind, int id);
    // Adds c (> 0) to leg l's cells unless present; l outside 1..nlegs is fatal.
    void add_legcell(int l, int c);
    void remove_legcell(int l, int c);
    // Replaces old by replacement; 0 removes old, the last cell taking its place.
    void fix_legcell(int l, int old, int replacement);

    // ---- neighbours ----
    // Slots 1 to 4 of c, each only where the value is positive.
    void set_nabors(int c, int a, int b, int d, int e);
    // Slots 1 and 2 always, 3 above 1D, 4 above 2D.
    void set_all_nabors(int c, int a, int b, int d, int e);
    // The first slot of c holding old takes replacement; for c < 0 the link -old of cell
    // -c becomes -replacement. Nothing for c = 0 or no match.
    void replace_nabor(int c, int old, int replacement);
    // replace_nabor where a missing entry is fatal ("BAD NEIGHBOR PATCH"); c = 0 is
    // the boundary and changes nothing.
    void patch_nabor(int c, int old, int replacement);
    // The neighbour row of |c| to the log with the patch that failed.
    void dbfix(int c, int old, int replacement);
    // The first local slot of c whose neighbour is b, or 0; its side (nabor_side).
    int nabor_slot(int c, int b) const;
    int nabor_side(int c, int b) const;

    // ---- vertices and legs of cells ----
    int node_slot(int c, int n) const;
    // The local side of c that is side s, or 0.
    int side_slot(int c, int s) const;
    // The first slot holding old takes replacement; the slot, or 0.
    int replace_cell_node(int c, int old, int replacement);
    int replace_cell_leg(int c, int old, int replacement);
    // The first two, three or four vertices, each only where positive.
    void set_cell_nodes2(int c, int p, int q);
    void set_cell_nodes3(int c, int p, int q, int r);
    void set_cell_nodes4(int c, int p, int q, int r, int t);
    int leg_slot(int c, int l) const;

    // ---- node cell lists ----
    // Adds c (> 0) to node n's cells unless present; n outside 1..nnodes is fatal. A list
    // longer than nodecell_limit records n in crowded_node.
    void new_nodecell(int n, int c);
    void new_nodecells(int n, std::initializer_list<int> cells);
    void remove_nodecell(int n, int c);
    // The first old in n's cells becomes replacement; absent: "Bad Nodecell Patch".
    void patch_nodecell(int n, int old, int replacement);
    void get_nodecells(LVector& list, int n) const;
    void set_nodecells(int n, const LVector& list);
    // Adds n's nonzero cells to the list, each once.
    void merge_nodecells(LVector& list, int n) const;

    // ---- common cells, through the node cell lists; a node 0 gives 0 ----
    int first_common_cell(int a, int b) const;
    int common_cell(int a, int b) const;
    int last_common_cell(int a, int b) const;
    int common_cell3(int a, int b, int c) const;
    int last_common_cell3(int a, int b, int c) const;
    // The list becomes the cells of both (all three) nodes in a's order; the count.
    int edge_cells(LVector& list, int a, int b) const;
    int face_cells(LVector& list, int a, int b, int c) const;

    // ---- local sides, faces and legs by node numbers ----
    // The side of triangle c running p -> q in the cell's orientation, or 0.
    int local_side2(int c, int p, int q) const;
    int local_side2_either(int c, int p, int q) const;
    int find_side2(int c, int p, int q) const;
    // The face of tetrahedron c whose vertex triple is (a, b, d) up to rotation, or 0.
    int local_face3(int c, int a, int b, int d) const;
    int local_face3_either(int c, int a, int b, int d) const;
    int find_face3(int c, int a, int b, int d) const;
    // The first cell of side s with the end nodes of s in that cell; 0 when none.
    int side_cell_local(int s, int& p, int& q) const;
    // The side of triangle c whose ends lie within tol of P and Q, either way round.
    int match_side_points(int c, const DPoint3& P, const DPoint3& Q, double tol) const;

    // ---- vertex and leg look-ups ----
    void cell_side_vertices(int& p, int& q, int c, int k) const;
    double side_length(int c, int k) const;
    void cell_face_vertices(int& a, int& b, int& d, int c, int k) const;
    // The nodes of local side k ("snodes"): two in 2D, three in 3D.
    void side_nodes(LVector& list, int c, int k) const;
    void cell_leg_vertices(int& p, int& q, int c, int k) const;
    double leg_length(int c, int k) const;
    void cell_face_legs(int& l1, int& l2, int& l3, int c, int k) const;
    // The legs of face k ("slegs"); empty below 3D.
    void face_legs(LVector& list, int c, int k) const;
    // The end nodes of side s (2D) or leg l through their first cell; untouched when the
    // cell does not list them.
    void side_vertices(int& p, int& q, int s) const;
    void leg_vertices(int& p, int& q, int l) const;
    // The local entity bits of side k or leg k: its vertices, itself, and in 3D the
    // legs of a face (bits 0-3 vertices, 4-7 sides, 8-13 legs).
    int side_entity_mask(int k) const;
    int leg_entity_mask(int k) const;

    // ---- neighbourhoods ----
    // The nodes joined to n by a cell edge, each once.
    void node_nabors(LVector& list, int n) const;
    // 2D: the sides from n to each node of nodes (null: node_nabors).
    void side_ring(LVector& list, int n, const LVector* nodes) const;
    // 2D: the sides of n's cells that touch n, each once.
    void node_sides(LVector& list, int n) const;
    // The first side at n other than exclude on domain edge id; 0 if none.
    int edge_nabor_side(int n, int id, LVector& list, int exclude) const;
    // 3D: the faces opposite n in its cells, and n's local slots there.
    void node_shell_faces(LVector& faces, LVector& slots, int n) const;
    // bbox over the live nodes.
    void bounding_box();

    // Merges the two nodes through collapse_edge, keeping the one on the boundary;
    // 0, nothing merged, when both are. The survivor.
    int merge_node_pair(int node, int other, LVector& cells, LVector& edge);

    // 2D: node gone merges into node keep; a and b are the two cells of the edge
    // (keep, gone) and die; cells is a work list (filled when empty).
    void collapse_edge2(int keep, int gone, int a, int b, LVector& cells);

    // ---- cell splitting (geometry/meshgen/cell_splitting.cpp) ----
    static constexpr int kNestLimit = 20;
    // What a side split made: the new node, the estimate the split hook returned, and
    // the new cells beside the neighbour d and the cell a.
    struct SideSplit {
        int node = 0;
        double estimate = 0;
        int new_of_d = 0;
        int new_of_a = 0;
    };
    // By dimension: split_cell1 in 1D, bisect2 allowing boundary sides in 2D,
    // subdivide3 in 3D. The new node, 0 when nothing was split. "BAD BASIS" for another
    // dimension.
    int split_cell(int c);
    // Splits a line cell at its midpoint; the new node. The new cell lies beyond it.
    int split_cell1(int c);
    // Splits triangle a across its side sa at the side's (curved) midpoint and, for
    // d > 0, triangle d across its side sd, the one facing a; d <= 0 splits a alone.
    SideSplit split_cell2(int a, int sa, int d, int sd);
    // Conforming longest-side bisection of cell c: neighbours whose own longest side is
    // another one are bisected first. The new node of c's split, or 0 without change.
    int bisect2(int c, bool allow_boundary);
    // Splits cell a alone across its local side i, a periodic or contact side, then the
    // cell across that side's image, and links the halves; the new node of a's split.
    int split_with_image(int a, int i);
    // Bisects the interior side joining two nodes; 0 when they share none.
    int bisect_side2(int x1, int x2);
    // The local side of c to bisect (1..3), or 0: the longest eligible one, or one
    // facing the preferred neighbour that is longer than 0.8 times the longest.
    int longest_side(int c, int preferred, bool allow_boundary) const;
    // BOUNDING and WARPED of triangle c from its sides of kind Edge.
    void fix_bflag2(int c);
    // Adds the squared length of each side's bulge to lengths[1..3].
    void add_side_bulges(double lengths[4], int c) const;
    // Enters one nesting level; its record, lists emptied, item set. More than
    // kNestLimit levels: "SplitNest Overflow".
    CellEnvironment& push_splitstack(int item);
    void pop_splitstack();
    // 2 x signed area / (0.866 / 3 x the sum of the squared sides): 1 for an
    // equilateral triangle, negative for a clockwise one.
    double triangle_shape(int n1, int n2, int n3) const;

    // ---- tetrahedron splitting (geometry/meshgen/leg_split.cpp) ----
    // What build_leg_environment answers when no cell holds both nodes of the leg (or a
    // listed cell lacks one): lower than any count of open chains can make it.
    static constexpr int kNoLegRing = -1000;
    // The local leg of cell c to split: the longest (a curved leg counts longer by its
    // bulge; ties to the lower number), or the leg joining the preferred ends when it
    // is longer than 0.8 times the longest. a and b its ends in leg table order.
    virtual int longest_leg(int c, int& a, int& b, double& length, int prefer_a, int prefer_b);
    // The shortest leg, ties to the lower number.
    int shortest_leg(int c, int& a, int& b, double& length) const;
    // The cells around the leg (a, b) in ring order into env (a 0 between two open
    // chains): 1 for a closed ring, 0 for one open chain, 1 - n for n open chains,
    // kNoLegRing when no cell holds both nodes.
    int build_leg_environment(int a, int b, CellEnvironment& env);
    // Splits every cell of the ring env (built for (a, b)) at the leg's midpoint, on the
    // curve of a curved leg; the new node.
    int split_cell3(int a, int b, CellEnvironment& env);
    // build_leg_environment, then split_cell3; 0 without change when the ring cannot be
    // built.
    int split_leg_by_nodes(int a, int b, CellEnvironment& env);
    // Refines cell c by splitting its longest leg; below the SPLITNEST depth the ring
    // cells whose own longest leg is another one are refined first. The new node, 0
    // when nothing was split. image: the split's periodic images follow.
    int subdivide3(int c, int image);
    // " LEG %d " and, for a curved leg, its bulge.
    void print_leg_bulge(FILE* file, int c, int k) const;
    // 3D split hooks, empty here: before the split, the cells of the ring; after it,
    // old cell J (read through its rotation) and new cell K with the local entities of
    // each that the split made or changed, at ring position i; after a subdivision,
    // the split's periodic images.
    virtual void split_load_cells3(const LVector& cells) {}
    virtual void fix_split3(int J, const int* node_rotation, const int* leg_rotation, int mask_j, int K, int mask_k,
                            int i) {}
    virtual void subdivide_image3(CellEnvironment& env) {}
    // One ring cell of a leg split as its rotation reads it: slots r[1] (the first end
    // a) to r[4], the nodes c3 and c4 off the leg, the local legs LP[1..6] that play
    // reference legs 1 to 6, and where it stands in its chain.
    struct RingCut {
        const int* node_rotation = nullptr;
        const int* leg_rotation = nullptr;
        int r[5] = {};
        int LP[7] = {};
        int c3 = 0, c4 = 0;
        bool first = false, last = false, closes_right = false, closes_left = false;
    };

    // ---- saved faces and legs of a re-meshed group of cells (geometry/meshgen/tet_relink.cpp) ----
    // The first saved face with these nodes in this cyclic order (not reversed), or 0.
    int find_saved_face(int a, int b, int c) const;
    // The first saved leg of the two nodes in either order, or 0.
    int find_saved_leg(int a, int b) const;
    // Saves a face (side, neighbour, new-entity flag) or a leg; 0, writing nothing, when
    // it is saved already, else its row.
    int save_side_bdid(int a, int b, int c, int side, int neighbour, int flag);
    int save_leg_bdid(int a, int b, int leg, int flag);
    // Face k of cell c with its side and neighbour, and its three legs.
    void save_side_bdids(int c, int k);
    // Every face of the listed cells whose neighbour is not listed, with its boundary tag.
    void save_cell_side_bdids(const LVector& cells);
    // Every face and leg of the listed cells; the positions processed plus one.
    int save_cells_bdids(const LVector& cells);
    // The listed cells take the boundary tags and neighbours of their saved faces; the
    // neighbours point back.
    void relink_saved_faces(const LVector& cells);
    // The listed new cells take the sides, neighbours and legs of their saved faces and
    // legs; a saved entity marked new sets its bit in flags[i] (when given).
    void relink_cells3(const LVector& cells, LVector* flags);

    // ---- cell merging (geometry/meshgen/cell_merging.cpp) ----
    // Removes 1D node x between its two cells: the cell before it takes the cell after
    // it, which dies with x. Returns 1.
    int merge_node1(int x, double threshold);
    // Moves the first entry of node n's cell list to the end.
    void rotate_nodecells(int n);
    // Merge hooks: empty here; a computational mesh carries its values over. Before a
    // 1D merge, the cell before the node and the one after it.
    virtual void load_merge_pair1(int first, int second) {}
    // After it: survivor took removed's place; the survivor's new estimate.
    virtual double interpolate_merge1(int survivor, int removed) { return 0; }
    // Before a 2D node removal: the cells around the node (b = c = 0 at the boundary).
    virtual void load_merge_cells2(int a, int b, int c, int d) {}
    // After it: survivor s1 (rotation row r1, its merged side at r1[1]) took removed m1,
    // survivor s2 (0 at the boundary) took m2.
    virtual void interpolate_merge2(int node, int s1, const int* r1, int s2, const int* r2, int m2, int m1) {}

    // ---- split hooks: empty here; a computational mesh carries its values over ----
    // 1D, before the split: the cell to load with its values.
    virtual void split_load_cell(int c) {}
    // 1D, after cell a gave the new cell b beyond the new node.
    virtual void fix_split1(int a, int b) {}
    // 2D, before a side split: the cell a and its neighbour d (d <= 0: a alone).
    virtual void split_load_cells2(int a, int d) {}
    // 2D, after split_cell2 split a into (a, b) and d into (d, e) (e = 0 for d <= 0);
    // ra and rd are the rotation rows of the split sides (rd null for d <= 0). The
    // estimate the new cells carry.
    virtual double fix_split2(int a, const int* ra, int d, const int* rd, int e, int b) { return 0; }
    // 2D, after a cell and its image across a periodic or contact side were split, with
    // the cell's halves in image 2 of bsplits and the image's in image 1.
    virtual void split_fix_links2() {}

    // ---- planar smoothing (geometry/meshgen/mesh_smoothing.cpp) ----
    static constexpr double kSmoothingTolerance = 0.01;   // the RMS move the 2D mesher smooths to
    // Interior nodes only move; scales is the nodescale array or empty. Method 1
    // stretch_mesh, 2 relax_mesh (it needs the surfaces), 3 relax2 over every region;
    // any other method does nothing. With surfaces the moved nodes stay on them.
    void smooth_mesh(int method, const DVector& scales, double tolerance, const LVector& skipped_regions,
                     const SmoothingSurfaces* surfaces = nullptr);
    // At most 40 passes towards the weighted centroids of the cells around each node,
    // until the RMS move is within the tolerance; a move that would invert one of the
    // node's cells is undone. Cells of the skipped regions are left out. With surfaces
    // the centroids and the moved nodes are pushed onto their region's surface.
    void stretch_mesh(const DVector& scales, const LVector& skipped_regions, double tolerance,
                      const SmoothingSurfaces* surfaces = nullptr);
    // At most 40 passes towards the ideal apexes of the sides facing each node on its
    // region's surface (ortho2), the nodes pushed back onto the surface after each move,
    // until the root of the summed squared moves is within the tolerance times the
    // diagonal of the box of the moved nodes; a move that would invert a cell is undone.
    void relax_mesh(const DVector& scales, const SmoothingSurfaces& surfaces, double tolerance);
    // Adds to the sum the apex over the side a-b on the surface at 0.55 of the spacing h
    // (0.866 of the side without one), weighted 1/h (1): its weight, 0 for a side of no
    // length.
    static double ortho2(DPoint3& sum, const DPoint3& a, const DPoint3& b, const Tree* surface, const Tree* gradient,
                         double h, const SmoothingSurfaces& surfaces);
    // The smallest of the scales of cell c's corners; 0 without scales.
    double smallest_scale(int c, const DVector& scales) const;
    // Tetrahedra, at most 101 passes: the interior nodes of the region (every one for
    // region 0) move half way towards the centroids of their cells weighted by the
    // squared distance in the cells' scale, a move being limited to half the distance to
    // the nearest neighbour (region >= 1) and halved up to four times when it would
    // invert one of the node's cells, until the RMS move in each node's own scale is
    // below the tolerance.
    void stretch_mesh3(int region, const DVector& scales, double tolerance);
    // At most 20 passes of RelaxWorkspace::relax_pass2 over the interior nodes of the
    // region (0: all) until the RMS scaled move is within the tolerance.
    void relax2(int region, const DVector& scales, double tolerance);
    // One sweep over the cells: bisects a cell longer than twice its mean node scale,
    // else flips a side whose flip gives a shorter diagonal and better matched areas.
    // The number of cells bisected or flipped. Works before the side lists exist.
    int scan_legs2(const LVector& skipped_regions);
    // Flips the side shared by triangles a and b, opposite a's local vertex i and b's
    // local vertex k, to join the two apexes.
    void swap_diagonal2(int a, int i, int b, int k);

    // ---- spacing (spacing_features.cpp) ----
    // The spacing of the mesh-spacing controls at a boundary node: those of its edge, the
    // edge's regions and faces, of its face and the face's two regions, or of its joint's
    // regions and edges; the default spacing when
    // none applies (External and Pboundary nodes). An Interior node is an internal fault.
    double border_feature(int node, PlanEvaluator& evaluator) const;
    // A uniform bucket grid over the border pairs of one list (node position, spacing s),
    // so that bspace_feature visits only the buckets near the point. It copies the
    // positions and spacings of the time: rebuild it when the list or its nodes change.
    struct BorderIndex {
        struct Entry {
            DPoint3 at;
            double s;
        };
        const LDVector* list = nullptr;   // the list it was built from, and its count then
        int count = -1;
        bool usable = false;              // false: a position is not finite; the list is scanned
        double x0 = 0, y0 = 0, cell = 1;  // the grid's corner and bucket width
        int nx = 0, ny = 0;
        double smallest_spacing = 0;
        std::vector<int> first;           // bucket b holds entries[first[b] .. first[b + 1] - 1]
        std::vector<Entry> entries;
    };
    void build_border_index(const LDVector& border, BorderIndex& index) const;
    // The spacing at a point: the default spacing, GROW2D * d + s over the border pairs
    // (node, spacing s) at distance d, and the features' spacings there. out, when given,
    // receives the mean of the two smallest distances (1e37 standing for a missing one).
    // With a usable index of the list the answer is the same, found without a full scan.
    // With a positive mean share and the index, the search may stop once the mean is sure
    // to exceed that share of the spacing: out then receives a lower bound above it.
    double bspace_feature(const DPoint3& point, const LDVector& border, const NVector& features,
                          PlanEvaluator& evaluator, double* out, const BorderIndex* index = nullptr,
                          double mean_share = 0) const;
    // The same spacing in 3D, GROW3D * d + s over the border pairs that the point's box of
    // the grid lists (build_border_boxes); the full search of the list when the grid has
    // no boxes or DOFULLBORDER is on. The grid's hit list is the scratch of the call.
    double boxed_bspace_feature(const DPoint3& point, const LDVector& border, BoxGrid& grid, const NVector& features,
                                PlanEvaluator& evaluator) const;
    // Fills the box grid of the region (boxes[region]) from its border list so that each
    // box lists every pair that can give the smallest spacing somewhere in the box, and
    // the two nearest to its centre; the box size, or 0 for an empty list.
    double build_border_boxes(int region);

    // ---- cells in an Element (cell_geometry.cpp) ----
    // Binds the element when it belongs to another mesh or basis; for c > 0 loads the
    // cell's region, curvature, neighbours, vertices, sides and legs, then its geometry
    // and straight measure.
    virtual void load_element(Element& element, int c);
    // The physical centre of cell c; the element's value array is the workspace.
    virtual DPoint3 map_to_cell(int c, Element& element);
    // The length, area or volume of cell c, through the element.
    virtual double cell_measure(int c, Element& element);
    // The measure relative to that of the ideal cell of the vertices' desired size
    // (nodescale); 0 without scales.
    virtual double cell_scale(int c, double measure);
    // Element lists of a derived mesh: a cell loaded with its values appended, the list
    // emptied first for the other three. Nothing here.
    virtual void append_element(int c, ElementList& list) {}
    virtual void load_elements(const LVector& cells, ElementList& list) {}
    virtual void load_cell_element(int c, ElementList& list) {}
    virtual void load_cell_pair(int first, int second, ElementList& list) {}
    // Nonzero where the point search must not cross the periodic or jump link of local
    // side k of cell c; the base mesh has no such tags.
    virtual int side_boundary_tag(int c, int k) const { return 0; }
    // The smallest reference coordinate of the locator's point in cell c, the inside
    // test of the point search; the locator receives the coordinates. "Bad Cell Type
    // (%s)" for a cell without a geometry.
    double cell_min_coordinate(int c, Locator& locator);
    // The same for a straight cell; "Bad Cell Geometry (%s)" for any other.
    double straight_min_coordinate(int c, const DPoint3& point);
    // Places the locator at node n in cell c (0: the first of n's cells of the highest
    // region) and returns the cell, or 0 when n has no cell there.
    virtual int locate_at_node(Locator& locator, int n, int c);

    // ---- point search (point_search.cpp) ----
    // The cell that holds P within tol by a walk through the neighbours from start, or
    // -c with c the nearest cell reached when P lies outside the mesh. spare is unused.
    int search_cell(const DPoint3& P, int start, Locator& locator, int spare, double tol);
    // The ring search of at most four rings around start, with the same result.
    int walk_cells(const DPoint3& P, int start, Locator& locator, double tol);

    // The scratch Element and the Finder of the mesh (finder.cpp).
    Element& scratch_element();
    Finder& finder();

    // ---- outline (mesh_outline.cpp) ----
    // The range of the drawing set to the mesh's box widened by 5%, then the outline: in
    // 2D the domain boundary and the region interfaces, in 1D every cell as a segment. A
    // 3D mesh draws the frame of box and its own box seen from view, with the mesh's box
    // values and the three axis names.
    void draw_outline(Drawing& drawing, const DRect3& box, ViewPoint& view, const char* x_name, const char* y_name,
                      const char* z_name);
    // Local side k of triangle c: one line, or two through the side's midpoint on a
    // curved cell.
    void draw_side_outline(Drawing& drawing, int c, int k);

    // ---- mesh drawing (mesh_show.cpp) ----
    // Every live cell (only region's when it is not 0) from the positions: filled in
    // the colour of its value among n, or outlined in it, each interior side once
    // (every side of the region's cells with a region given); curved cells follow their
    // geometry. A filled cell of region 0 is an internal error ("ZERO REGION").
    void draw_mesh(Drawing& drawing, const DPoint3Vector& positions, const LVector& values, int region, bool fill,
                   int n);
    // The box framed with the axis names, then every cell from the mesh's positions;
    // nothing for a mesh without nodes.
    void show_mesh(Drawing& drawing, const DRect2& box, const char* x_name, const char* y_name,
                   const LVector& values, bool fill);

    // ---- sides and boundary ids (mesh_sides.cpp; the 3D look-ups: leg_lists.cpp) ----
    // Creates every side of the live cells: a cell makes the sides it meets first and
    // shares those of an earlier neighbour; a negative (periodic or jump) link gives each
    // cell its own side. refs keeps the reference nodes (srefnode, 2D). Then infer_sbdid.
    void build_side_lists(bool refs);
    // The boundary kind, id and curvature of the sides of cell c; nothing without a domain.
    void infer_sbdid(int c);
    // 3D: the ids from the cell's face tags when the mesh keeps them, else from the sides.
    void infer_sbdid3(int c);
    // The domain edge shared by the boundary entities of nodes p and q, or 0; of two
    // edges that join the same two joints, the one nearer the middle of p and q.
    int shared_edge(int p, int q) const;
    // c is live and, for sel > 0, of region sel; for sel < 0, of material -sel.
    bool cell_selected(int c, int sel) const;

    // ---- neighbour resolution ----
    // 1D: the neighbours of every segment through the cell lists of its end nodes; two
    // segments that meet with the same orientation are fatal ("Bad 1D Nabors").
    void resolve_nabors1();
    // Positions along a segment of the length from 0 to it ("dist") with the spacing at
    // each ("scal"), graded at the growth from the start and end spacings and capped by
    // the middle one (spacings x, y, z; a start or end at most 0 takes the middle), at
    // least nmin intervals (geometry/meshgen/table_walls.cpp).
    static void spreadout(DVector& dist, DVector& scal, const DPoint3& spacings, int nmin, double length,
                          double growth);
    // 2D: drops the cells with a repeated vertex, then links every pair of cells that
    // share a side with opposite orientation. Returns the boundary sides of live cells.
    int resolve_nabors2();
    // 2D: links the cells of node n's list that share a side with opposite orientation.
    void naborize2(int n);
    // Merges node gone into node keep: the cells of both go to keep, the cells of the
    // edge (keep, gone) leave every list and die, the neighbours around keep are linked
    // again (across sides in 2D, faces in 3D) and gone dies. cells and edge are work lists (cells filled when
    // empty). Returns keep.
    int collapse_edge(int keep, int gone, LVector& cells, LVector& edge);

    // ---- tetrahedral meshes: legs, faces and boundary ids (leg_lists.cpp) ----
    // Creates every leg (edge) of the live cells: a cell shares the legs of an earlier
    // cell on the same two nodes and makes the others; refs keeps their reference
    // nodes (lrefnode, the first end). Each cell's boundary flags follow (fix_bflag3).
    void build_leg_lists(bool refs);
    // The boundary kinds, ids and curvature of the legs and faces of tetrahedron c, and
    // its BOUNDING and WARPED flags from them; nothing without a domain.
    void fix_bflag3(int c);
    // The domain face shared by the boundary entities of nodes p and q, or 0.
    int shared_face(int p, int q) const;
    // The domain face the boundary face (p, q, r) of cell c lies on: 0 when there is
    // none, -1 ("Ambiguous Common_Face") when it cannot be decided.
    int common_face(int p, int q, int r, int c);
    // Of several faces of one layer surface that hold p, q and r, the one over the plan
    // region the face lies in; 0 when that cannot be told.
    int surface_face(int p, int q, int r, const LVector& candidates);
    // The domain face on which every node of the list lies, or 0.
    int boundary_list_face(const LVector& nodes) const;

    // ---- tetrahedral meshes: neighbours (face_nabors.cpp) ----
    // Links the live cells of the region (0: every region) across their faces, through
    // the cells common to each face's three nodes.
    void resolve_nabors3(int region);
    // The neighbours across the four faces of cell c; work is a list to reuse. A face of
    // more than two cells is reported ("Too Many Neighbors for (%d,%d,%d)"); a face
    // whose other cell does not hold it reversed is fatal ("Neighbor Failure").
    void find_face_nabors(int c, LVector& work);
    // find_face_nabors for every cell of node n.
    void nabor_node_cells(int n, LVector& work);
    void renabor_node(int n);
    // edge_cells and face_cells read through the vertex rows: the cells of a's list that
    // have b (and c) among their vertices, in a's order; the count.
    int edge_cells_by_vertices(LVector& list, int a, int b) const;
    int face_cells_by_vertices(LVector& list, int a, int b, int c) const;
    // The cells of each face of tetrahedron c (as face_cells_by_vertices finds them from
    // the face's first node): how many, whether c is one, and another one.
    struct FaceCells {
        int count = 0;
        int other = 0;
        bool self = false;
    };
    void cells_on_faces(int c, FaceCells faces[5]) const;

    // ---- tetrahedron geometry (tet_geometry.cpp) ----
    // ((d - a) . ((b - a) x (c - a))) / 6: positive when d lies on the side the normal
    // of (a, b, c) points to.
    static double tet_volume(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d);
    double tet_volume_of_nodes(int p, int q, int r, int t) const;
    double cell_volume3(int c) const;
    // The four volume coordinates of the point in straight tetrahedron c into the
    // locator; the smallest.
    double tet_coordinates(int c, const DPoint3& point, Locator& locator) const;
    // The smallest volume coordinate of the locator's point in curved tetrahedron c,
    // localised in the loaded cell.
    double curved_tet_min_coordinate(int c, Locator& locator);
    // The smallest of the three reference coordinates of the locator's point in cell c.
    double cell_min_reference_coordinate(int c, Locator& locator);
    // Whether P lies in triangle (K, L, M) seen along the plane's normal, within tol.
    static bool point_in_triangle3d(const DPoint3& K, const DPoint3& L, const DPoint3& M, const DPoint3& P,
                                    const Plane& plane, double tol);
    // The smallest signed distance of P from the four planes, each times its area.
    static double min_face_distance4(const Plane& plane1, const Plane& plane2, const Plane& plane3,
                                     const Plane& plane4, const DPoint3& P);

    // ---- rings of cells around a node (2D) ----
    // Orders node n's cell list into a ring by walking from cell to cell across the
    // sides at n; a fan that closes before every cell is in the ring goes on with the
    // first listed cell not yet in it. Returns 1 when ordered, with end_link the
    // neighbour entry after the last cell (the first cell around an interior node, 0 at
    // the boundary, a negative link at a periodic or jump side); 0 for a node without
    // cells and -1 when no starting cell reaches every cell (end_link 0, list unchanged).
    int order_node_cells(int n, int& end_link);
    // Rotates n's (ordered) list to start where values[cell] changes, when it changes.
    void check_node_ring(int n, const LVector& values);
    // 0 when around n every value of values[cell] occupies one run of cells; 1 when a
    // value comes back after another or the cells cannot be ordered.
    int node_ring(int n, const LVector& values);
    // The coordinates of a point in a line cell (in_line2) or a triangle cell, the first
    // belonging to vertex 1, into out; returns the smallest.
    double in_line2(int c, const DPoint3& point, double out[2]) const;
    double cell_min_barycentric(int c, const DPoint3& point, double out[3]) const;

    // ---- the consistency check and its traps ----
    // Checks that the arrays agree (the option bits below; 0x100 and 0x200 belong to
    // the computational mesh) and returns the message of the first trap that fires, or
    // null when every requested check passes. Arms trapping. caller names the stage in
    // the leg boundary-tag messages. Always: the vertex lists against the node cell
    // lists and back. 0x10: neighbour links, reciprocal (0x01: sharing dim vertices)
    // and agreeing with the shared vertices; 0x08: positive cell measures; 0x80: no two
    // live nodes within 1e-6 of the box diagonal; 0x02: side links (0x20: warp flags;
    // 0x04 also those of the legs of each face); 0x04: leg links.
    virtual const char* check_mesh(const char* caller, int options);
    // The traps: each reports the fault and returns its message; while trapping is
    // clear they do nothing and return null. text, when given, ends the report. The
    // first group also hands the message to pause_quit through report_tangle.
    const char* trapnabor(int cell, int nabor_value, const char* text);
    const char* trapnodix(int cell, int node, bool dead, const char* text);
    const char* trapnodecell(int node, int cell, const char* text);
    const char* trapdupnodecell(int node, int cell, const char* text);
    const char* trapmidnode(int node, bool midnode, const char* text);
    const char* trapskewnode(int cell, int node, int other, const char* text);
    const char* trapdupnode(int node, int other);
    // The list traps log their message in the job log; only traparea clears trapping,
    // and it reports only while areatrap is set too (its count line is always written).
    const char* traparea(const LVector& list, const char* text);
    const char* trapbadside(const LVector& list, const char* text);
    const char* trapbowtie(const LVector& list, const char* text);
    const char* trapbdid(const LVector& list, const char* text);
    const char* trapbadleg(const LVector& list, const char* kind, const char* text);

    // ---- mesh reports: rows to the given stream; the listings write their dead counts
    // and the area line to the calling thread's own file ----
    // One row of cell |cell| (a neighbour entry may be negative; 0 or above ncells is
    // ILLEGAL) with its measure, which it returns; counts it in deadcells or in the
    // report statistics. The hint is the owning thread, -1 when not known.
    double print_cell(FILE* file, int cell, int16_t thread_hint);
    // One row of a node; below 1 only the number, without a newline.
    void print_node_ref(FILE* file, int node);
    void print_side(FILE* file, int side);
    // The leg's end vertices are shown as refcell numbers them (refcell 0: its first cell).
    void print_leg(FILE* file, int leg, int refcell);
    // The column headers; each returns its width, the length of the listing's dash lines.
    int print_cell_header(FILE* file);
    int print_node_header(FILE* file);
    int print_side_header(FILE* file);
    int print_leg_header(FILE* file);
    // A header and one row per entity.
    void print_cell_rows(FILE* file, std::initializer_list<int> cells);
    void print_node(FILE* file, std::initializer_list<int> nodes);
    void print_side_rows(FILE* file, std::initializer_list<int> sides);
    void print_leg_rows(FILE* file, std::initializer_list<int> legs);
    void print_cell_list(FILE* file, const LVector& list);
    void print_node_list(FILE* file, const LVector& list);
    void print_side_list(FILE* file, const LVector& list);
    void print_leg_list(FILE* file, const LVector& list, int refcell);
    // The entries of one row of a sidix or legix matrix.
    void print_sides_of_cell(FILE* file, const LMatrix& matrix, int row);
    void print_legs_of_cell(FILE* file, const LMatrix& matrix, int row);
    // Full listings; region 0 lists every entity.
    void print_cells(FILE* file, int region);
    void print_nodes(FILE* file, int region);
    void print_sides(FILE* file);
    void print_legs(FILE* file);
    // The cell and every node, neighbour, side and leg it links to.
    void print_cell_links(FILE* file, int cell);
    // The listed cells with their neighbours, and the nodes, sides and legs of them all.
    void print_cell_patch(FILE* file, const LVector& list);
    // The whole grid report: title line, counts and every listing.
    void print_mesh(FILE* file, const char* title, int region);
    // The names of the entity's flags, in bit order.
    void print_nodeflags(FILE* file, int n) const;
    void print_cellflags(FILE* file, int c) const;
    void print_sideflags(FILE* file, int s) const;
    void print_legflags(FILE* file, int l) const;
    // " Interior " ... " Pboundary "; nothing for other values. The entity forms add the
    // boundary id (none for an Interior leg), " =0= " for entity 0.
    static void print_kind_name(FILE* file, int kind);
    void print_node_kind(FILE* file, int n) const;
    void print_side_kind(FILE* file, int s) const;
    void print_leg_kind(FILE* file, int l) const;

    // Columns a derived mesh adds to the reports; empty here. With header set they print
    // the column heads and return their width.
    virtual void print_extra(FILE* file, const char* title);
    virtual int print_cell_extra(FILE* file, int c, bool header);
    virtual int print_node_extra(FILE* file, int n, bool header);
    virtual void print_nodes_extra(FILE* file);
    virtual int print_side_extra(FILE* file, int s, bool header);
    virtual int print_leg_extra(FILE* file, int l, bool header);
    // Polls the run for an interrupt during long mesh loops; nothing here.
    virtual void test_interrupt();
    // How much the curved map of cell c distorts it; the computational mesh measures it,
    // a plain mesh has none (0).
    virtual double jacobian_ratio(int c) { return 0; }

    // ---- debug printers ----
    void print_cell_nodes(FILE* file, const char* title, int c) const;
    void print_nodecells(FILE* file, int n) const;
    static void print_pair_record(FILE* file, const char* title, const int nodes[4], int cell1, int local1,
                                  int cell2, int local2, double area);

    // ---- header ----
    Domain* domain = nullptr;
    const std::unique_ptr<PDEData>* context = nullptr;
    uint8_t coremesh_debug = 0;
    DebugMesh* debug_mesh = nullptr;
    int16_t thread = 0;
    int32_t mesh_kind = 0;              // 1 CompMesh, 2 PlotMesh, 3 FrontMesh
    const BasisDesc* ubasis = nullptr;  // interpolation
    const BasisDesc* xbasis = nullptr;  // geometry
    const BasisDesc* vbasis = nullptr;  // vertices only
    int32_t nnodes = 0;
    int32_t ncells = 0;
    int32_t nsides = 0;
    int32_t nlegs = 0;
    int32_t nverts = 0;
    int32_t ubasis_ndof = 0;
    int32_t xbasis_ndof = 0;
    int32_t dim = 0;
    int32_t maxdim = 0;
    int32_t ncelllegs = 0;
    int32_t order = 0;
    int32_t gorder = 0;
    int32_t maxnodes = 0;
    int32_t maxcells = 0;
    int32_t maxsides = 0;
    int32_t maxlegs = 0;
    int32_t nodechunk = kChunk;
    int32_t cellchunk = kChunk;
    int32_t sidechunk = kChunk;
    int32_t legchunk = kChunk;
    int32_t deadcells = 0;
    int32_t deadnodes = 0;
    int32_t deadsides = 0;
    int32_t deadlegs = 0;
    DRect3 bbox;
    bool curvegrid = false;
    bool curved = false;
    bool curveall = false;
    bool moving = false;
    bool scaled = false;
    bool keep_history = false;
    bool validnabors = false;
    bool validsides = false;
    bool validsiderefs = false;
    bool validlegs = false;
    bool validlegrefs = false;
    bool has_sbdid_tags = false;
    bool has_drawleg = false;
    bool has_images = false;
    int8_t axis = 0;                    // 'x' or 'y' on an axisymmetric mesh

    // ---- cells ----
    LMatrix nodix;          // dim + 1 vertices
    LMatrix nabor;          // dim + 1 neighbours
    NVector cellflags;
    LVector cellreg;
    LVector cellmat;
    NVector2 splitnode;     // kept by the computational mesh
    LMatrix sidix;          // dim + 1 sides, while validsides
    LMatrix legix;          // 6 legs, while validlegs
    LVector2 cell_history;  // while keep_history
    // ---- sides and legs ----
    DPoint3Vector bulge;    // per side in 2D, per leg in 3D (legs are not built in 2D), while curved
    DPoint2Vector axibulge; // per leg, while axis is set
    // ---- nodes ----
    LVector nodeimage;      // while has_images
    DPoint3Vector pos;
    BVector nodeflags;
    BVector nodekind;
    LVector nbdid;
    LVector2 nodecells;
    DVector nodescale;      // while scaled
    LVector2 node_history;  // while keep_history
    // ---- sides ----
    LMatrix sidecells;      // 2 cells; slot 1 is filled first
    BVector sideflags;
    BVector sidekind;
    LVector sbdid;
    // ---- legs ----
    LVector2 legcells;
    BVector legflags;
    BVector legkind;
    LVector lbdid;
    BitVector drawleg;      // while has_drawleg
    LVector srefnode;       // 2D, while validsiderefs
    LVector lrefnode;       // while validlegrefs
    NMatrix sbdid_tags;     // dim + 1 tags, while has_sbdid_tags
    LMatrix sbdidsave;      // saved faces: 3 nodes, side (or tag), neighbour, new flag
    LMatrix lbdidsave;      // saved legs: 2 nodes, leg, new flag

    // ---- further members ----
    bool trapping = false;
    bool areatrap = true;                // traparea reports while this and trapping are set
    double total_measure = 0;
    int32_t nodecell_limit = 0;          // (dim + 1)^4
    int32_t crowded_node = 0;
    double default_spacing = 0;
    LDVector2 borders;
    bool borders_boxed = false;
    LLVector facing_pairs;
    double report_total = 0;
    double report_min = 0;
    double report_max = 0;
    int32_t report_min_cell = 0;
    int32_t report_max_cell = 0;
    double report_sumsq = 0;
    int32_t report_live = 0;
    int32_t splitnest = 0;                           // nesting depth of the split operators
    std::unique_ptr<CellEnvironment[]> splitstack;   // kNestLimit + 1 records, made on first use
    BoundarySplitList bsplits;                       // the halves of the latest boundary split

    // ---- work members ----
    LVector cellremap;
    LVector noderemap;
    LVector sideremap;
    LVector legremap;
    LVector orderlcells;    // the ring being built by order_node_cells
    // build_leg_environment's scratch, per cell around the leg: the axis's local leg,
    // the positions of the left and right neighbours among those cells (0: off the
    // leg), the local vertices opposite the faces to them, and the positions without
    // a left or a right neighbour.
    LVector gklegs, leftix, rightix, lnab, rnab, noleft, noright;
    BoxGridArray boxes;
    // The scratch Element and the Finder, made with the mesh.
    std::unique_ptr<MeshAttachments> attachments = make_mesh_attachments(*this);

protected:
    // Sets every array of the kind to count entries within the kind's capacity.
    void size_node_arrays(int count);
    void size_cell_arrays(int count);
    void size_side_arrays(int count);
    void size_leg_arrays(int count);

private:
    // The calling thread's own file (its error file), or null.
    FILE* thread_file() const;
    // The measure of cell c by the mesh's geometry, as the check and the reports take it.
    double scratch_cell_area(int c);
    bool boundary_entity_dead(int node) const;
    // The steps of check_mesh and the parts of the trap reports.
    const char* check_nabor_reciprocity(int options);
    const char* check_vertex_lists();
    const char* check_node_cell_lists();
    const char* check_measures(LVector& bad);
    const char* check_side_nabors();
    const char* check_face_nabors();
    const char* check_coincident_nodes();
    const char* check_side_links(int options, LVector& bad);
    void check_side_of_cell(int s, int c, int options, LVector& bad);
    void check_side_refnode(int s, LVector& bad);
    const char* check_cell_legs(const char* caller, int options, LVector& bad);
    bool check_leg_cell_list(int l, int g, LVector& common, LVector& bad);
    void check_leg_tags(int l, int g, const char* caller, LVector& bad);
    const char* check_leg_cells(LVector& bad);
    void check_leg_refnode(int g, LVector& bad);
    void write_trace(FILE* file) const;
    FILE* open_trap_report(const char* message);
    void close_trap_report(FILE* own, const char* text);
    DPoint3 cell_centre(int c) const;
    const char* trap_node_and_cell(const char* message, int node, int cell, const char* text);
    const char* trap_cell_list(const std::string& message, const LVector& list, const char* text);
    bool node_in_region(int n, int region) const;
    void print_leg_ends(FILE* file, int leg, int refcell);
    bool history_switch() const;
    int find_boundary_node(const DPoint3& pos, int kind, int id, const DPoint3& tol, int count);
    void kill_dying_cell(int cell, int slot);
    void remap_node_references();
    void link_back(int c, int neighbour, int x, int y, int z);
    int split_axis_leg(int a, int b, int m, int axis, DPoint3& axis_bulge);
    void split_ring_cell(int a, int b, int m, int I, const DPoint3& axis_bulge, CellEnvironment& env, int i);
    void split_ring_entities(int J, int K, int m, int I, const RingCut& rc, const DPoint3& axis_bulge,
                             CellEnvironment& env, int i);
};
