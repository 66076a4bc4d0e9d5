// FrontMesh: the working mesh of the advancing-front mesher, a CoreMesh whose cells are
// the faces of a closed front. Every front node stands for a node of the target mesh (its
// parent), which receives the cells the front makes. A triangle front (dimension 2)
// fills a volume with tetrahedra: its faces are oriented with their normals towards the
// part not yet meshed, two faces on one edge run through it in opposite directions, and
// closing a taco (two faces folded towards each other about an edge) writes one
// tetrahedron into the target (front_mesh3.cpp, front_hits.cpp, front_tacos.cpp). On a
// plane front the cells are directed segments (two nodes a cell, dimension 1) with the region on
// their left; neighbour 1 of a segment is its successor, the segment that starts at its
// end node, and neighbour 2 its predecessor. Every node of a closed plane front has
// exactly two segments in its cell list, one ending and one starting there.
//
//     FrontMesh front(&run, false, reject_facelink, 1.75, 0.0);
//     front.target = &mesh;
//     front.select_basis(1, 1, 1);
//     int a = front.new_node(position, 0);
//     front.parent[a] = mesh_node;
//     ... segments through new_frontcell, then resolve_nabors1 ...
//
// The front belongs to the job thread that meshes; nothing here locks.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/containers/bit_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_matrices.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/pair_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/planes.h"
#include "geometry/domain/box_grid.h"
#include "geometry/mesh/border_order.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/meshgen/live_boxes.h"

class CompMesh;
class PDEData;
class PlanEvaluator;

// Two front faces on one edge: (a, b, c) and (c, b, d), tips a and d, the edge b-c in
// the direction it runs in face 1.
struct Taco {
    double angle = 0;
    int32_t tip_a = 0;
    int32_t edge_b = 0;
    int32_t edge_c = 0;
    int32_t tip_d = 0;
    int32_t cell1 = 0;     // 0 when none was found
    int32_t cell2 = 0;
    uint8_t side1 = 0;     // slot of face 2 in face 1: the local number of a
    uint8_t side2 = 0;     // slot of face 1 in face 2: the local number of d
};

// What the target's spacing look-ups take: a region's border list, its border boxes and
// the evaluator of the spacing formulas; the features are the front's bspace_work.
struct FrontSpacing {
    const LDVector* border = nullptr;   // null: the target's default spacing
    BoxGrid* grid = nullptr;
    PlanEvaluator* evaluator = nullptr;
};

class FrontMesh : public CoreMesh {
public:
    // An empty front of the run (context may be null): mesh kind 3, the near factor 0.5,
    // min_hit 1, region, counters, sheet tags and the kept-apart pair 0.
    FrontMesh(const std::unique_ptr<PDEData>* context, bool boxes_built, bool check_faces, double max_taco_angle,
              double min_taco_angle);
    ~FrontMesh() override;

    // ---- entity operations: the parents follow the nodes ----
    void more_nodes(int n, int reserve) override;
    int new_node(const DPoint3& pos, int bdid) override;
    // The parent moves with the node; node compression moves parents through here.
    void copy_node(int dst, int src) override;
    // The "| Parent " column of the node reports.
    int print_node_extra(FILE* file, int n, bool header) override;
    void test_interrupt() override;
    void pause_quit(const char* message, int allow_continue) override;

    // A new live cell of the front's region; its nodes and links are the caller's.
    int new_frontcell();
    // What the front's segment index must see again: a segment made, rewired or killed,
    // a node moved. A compression renumbers everything and counts in numbering.
    void touch_cell(int s) { touched_cells.push_back(s); }
    void touch_node(int n) { touched_nodes.push_back(n); }
    // Node compression, then cell compression, of a plane front; true when any entity
    // moved. Parents and periodic images move with their nodes.
    bool front_compress2();

    // ---- plane fronts ----

    // Removes segment s = (p, q) and its first node p from the chain: the segment that
    // ended at p now ends at q and is followed by the one that started at q, which
    // become q's two segments. A loop of one segment dies whole.
    void remove(int s);
    // Examines the nodes in order (0 and below skipped): a live node without segments
    // dies; a node between two nodes of the same parent, not periodic images of each
    // other, goes with both its segments (a two-segment loop or a spike) once a target
    // cell lies on their mesh edge (before, they are a slit still to be meshed); otherwise
    // a segment whose other end has the node's own parent goes.
    void null_check(int a, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0);

    // Whether a and b are images of each other: a periodic pair, or two distinct front
    // nodes of one pinch group (the copies of a border node that the region's border
    // passes more than once).
    bool images(int a, int b) const;

    // Whether a live cell of the target holds mesh nodes a and b (true without a target).
    bool edge_meshed(int a, int b) const;
    // The segment that ends at node n and the one that starts there; 0 when missing.
    int incoming(int n) const;
    int outgoing(int n) const;

    // ---- triangle fronts: records (front_mesh3.cpp) ----

    // The node arrays to the node count (and the box keys when the boxes are built);
    // the cell arrays to the cell count. Callers call them after adding entities.
    void node_resize();
    void cell_resize();
    // Node, then cell compression of a triangle front: the face tags and records, the
    // parents and box keys move with their entities, the rings are rebuilt. True when
    // any entity moved.
    bool front_compress3();
    // Builds the node boxes over the box and enters every node.
    void build_boxes(const DRect3& box, int reach, double size);
    // Enters node n into the boxes (when built) and keeps its key.
    void box_node(int n);
    // The three-byte key of node n as a BoxGrid key.
    int node_key(int n) const;
    // Repairs box keys and box lists that disagree with the positions, with a report
    // to the thread's log.
    void check_node_boxes();
    // The connected pieces of the front: nodes and cells of each; the live node count.
    int build_chains(LVector2& nodechain, LVector2& cellchain);
    // Removes a face of the node together with one of opposite orientation on the same
    // three nodes, recording their tag pair; true when a pair went.
    bool check_facing_cells(int node, LVector& tags);
    // The face's plane and corners from its nodes (live faces only).
    void face_data(int cell);
    void nodal_face_data(int node);
    // Orders the node's faces around it and rebuilds its ring.
    void rebuild_vertex(int node);

    // The constructing thread's log file, or null.
    FILE* log_file() const;

    // ---- hits and crossings (front_hits.cpp) ----

    // The ray parameter of the one-sided hit of the face, or reach when none.
    double hit_cell(int cell, const DPoint3& origin, const DPoint3& dir, double reach, double tol);
    // The faces ahead of a face's centroid along dir, or of a node along its advance
    // direction; into hitcells and hitdist (distances over the scale).
    void find_hits_k(int cell, const DPoint3& dir, double scale);
    void find_hits(int node);
    // List 1: the node's faces; list 2: the other faces of its ring nodes.
    void near_cells(int node, LVector2& record, const LVector& ring);
    // Whether a front edge near the gathered boxes pierces the triangle (a, b, c) or
    // (a, b, point). Without node boxes every live node is examined.
    bool cut_cell(int a, int b, int c);
    bool cut_cellp(int a, int b, const DPoint3& point);

    // ---- tacos (front_tacos.cpp) ----

    void rebuild_tacos(int cell);
    void build_tacos();
    double create_taco(Taco& taco, int a, int b, int c, int d);
    bool pick_taco(Taco& taco);
    // The taco at local edge k of face f.
    void fill_taco(Taco& taco, int face, int edge);
    // do_tacos' candidates by (angle, face, edge): queue_taco enters a flagged edge
    // while the pass runs; next_taco gives what pick_taco's scan would pick.
    struct TacoEntry {
        double angle;
        int32_t face;
        int32_t edge;
    };
    void queue_taco(int face, int edge);
    // Writes an edge's taco angle and flag, queueing a flagged edge.
    void set_taco(int face, int edge, double angle, bool flag);
    // Whether the heap holds an entry of the edge with its present angle (set when one
    // is pushed, cleared when the angle changes or that entry leaves), so that an edge
    // whose angle did not change is not entered again.
    uint8_t& queued(int face, int edge);
    std::vector<uint8_t> taco_queued;
    bool next_taco(Taco& taco);
    bool valid_taco(Taco& taco);
    int link_taco(Taco& taco, const FrontSpacing& spacing, bool split);
    // Writes the taco's tetrahedron and turns its faces into the other two sides, with
    // the side tags, face records and taco data (no tests).
    void close_taco(const Taco& taco);
    int simple_taco(int a, int b, int c, int d);
    bool pinchout(Taco& taco);
    void propagate_renode(int cell, int old_node, int new_node);
    int do_tacos(const FrontSpacing& spacing, bool split);

    // ---- the link check, the long-leg split (front_link_check.cpp, front_long_legs.cpp)
    // ---- and the node records kept in time linear in a node's faces (front_mesh3.cpp) ----

    // With DEBUG LINKCHECK, after each change to the target: reports the target's flat
    // or inverted tetrahedra of the region, and each front node found inside one (each
    // node and cell once), to the thread's log and the debug view centred on node.
    // name names the operation in the messages.
    void link_check(const char* name, int node);
    // Whether the run asks for the link check (DEBUG LINKCHECK).
    bool link_checking() const;
    // Splits the leg a-d that closing the taco made at its midpoint, in the front and in
    // the target: the front node there stands for the target's new node. The new node.
    int split_long_leg(const Taco& taco, const FrontSpacing& spacing);
    // The target's spacing at the point: the boxed look-up when the front keeps boxes,
    // else the full one; the target's default spacing without a border list.
    double spacing_at(const FrontSpacing& spacing, const DPoint3& at) const;
    // The neighbours among the node's faces, linked as naborize2 links them (of several
    // faces across one edge, the one last in the node's list), in time about linear in
    // their count: a node can gather hundreds of faces while a shell closes.
    void relink_faces(int node);
    struct FaceSide {
        int32_t from, to;       // the side's nodes in the face's direction
        int32_t position;       // the face's place in the node's list
        int32_t face;
        int32_t slot;
    };
    std::vector<FaceSide> relink_work;
    // One edge of the node's faces while they are relinked: its sides by direction
    // (lower to higher node, higher to lower, both ends one node), the latest listed and
    // the latest of another list place before it.
    struct EdgeRecord {
        uint64_t edge;          // the two nodes, the lower first
        int32_t latest[3];
        int32_t earlier[3];
    };
    std::vector<EdgeRecord> relink_edges;
    std::vector<int32_t> relink_table;      // hash slots: record number + 1, 0 empty
    std::vector<int32_t> relink_edge_of;    // each side's record
    // The record of the edge, made when new.
    int32_t edge_record(uint64_t edge);
    // check_facing_cells' steps: the first face of the node's list with a coincident
    // face of opposite orientation and the first such partner in the list (found
    // through the faces sorted by their nodes, or by a search of every pair when a face
    // repeats a node); the removal of the two with the record of their tags.
    bool first_facing_pair(int node, int& f, int& g);
    bool first_facing_pair_by_search(int node, int& f, int& g);
    void remove_facing_pair(int f, int g, LVector& tags);
    struct FaceKey {
        std::array<int32_t, 3> nodes;
        int32_t position;
    };
    std::vector<FaceKey> facing_work;
    // Whether a face of the node's list may have such a partner (true also for a face
    // that repeats a node): a hash table of the faces' keys, in time linear in them.
    bool any_facing_face(int node);
    std::vector<FaceKey> facing_table;
    // rebuild_vertex's steps, in time linear in the node's faces: the node's faces in
    // order around it, as order_node_cells orders them, and its ring in the order
    // node_nabors gives it. Both mark what they saw with a stamp.
    void order_faces(int node);
    void ring_of(LVector& ring, int node);
    uint32_t next_stamp();
    // common_cell3 (the first face of a's list that b's and c's lists hold too) in time
    // linear in the three lists: a taco's tips can gather a hundred faces.
    int first_shared_face(int a, int b, int c);
    std::vector<int32_t> order_work;
    // Per node, the longest of its ring edges to higher-numbered nodes, as its ring was
    // last built by rebuild_vertex; the taco tests pass over a node whose edges cannot
    // reach the taco. Trusted only while do_tacos runs (ring_reach_kept), which builds
    // every ring first and changes rings and adds nodes only through rebuild_vertex.
    std::vector<double> ring_reach;
    bool ring_reach_kept = false;
    // The same reaches beside the live nodes of each box while do_tacos runs.
    LiveBoxes live_boxes;
    // Writes the node's ring reach, in live_boxes too.
    void set_ring_reach(int node, double reach);
    // Per node, up to kRingUp ring nodes of higher number with their positions, in ring
    // order, as rebuild_vertex last built them while do_tacos runs: the taco test walks
    // these edges without looking up their far ends. ring_up_count is kRingUpNone for a
    // node whose list is not kept (or would be longer).
    struct RingEdge {
        DPoint3 at;
        int32_t node;
    };
    static constexpr int kRingUp = 8;
    static constexpr uint8_t kRingUpNone = 0xFF;
    std::vector<RingEdge> ring_up;          // kRingUp slots a node
    std::vector<uint8_t> ring_up_count;
    std::vector<uint32_t> face_stamp;
    std::vector<uint32_t> node_stamp;
    uint32_t stamp = 0;

    // ---- vertex data, the advance and the tunnel (front_vertex3.cpp, front_advance3.cpp) ----

    // The volume of the regular tetrahedron of edge 1: the volume tests ask for 0.01 of
    // it times the cube of the step or spacing in question.
    static constexpr double kRegularTetVolume = 0.11785;
    // The target's spacing at the point through the front's own spacing data.
    double spacing_at(const DPoint3& point) const { return spacing_at(spacing, point); }
    // Walks from start along the unit direction, in steps of a twentieth of the latest
    // spacing, until one spacing has been covered as the local spacing measures it; the
    // end point in out, its distance from start returned.
    double integrate_scale(DPoint3& out, const DPoint3& start, const DPoint3& dir, double scale);
    // The node's ring, and for a live node with more than two ring nodes its advance
    // direction, proposed position and step, and the solid angle of the unmeshed side
    // as a fraction of the sphere (0.5 on a flat front).
    void vertex_data(int node);
    // Moves the node into the volume onto a new target node (or a free one of the
    // domain), one tetrahedron on each of its faces; with tunnel set a thin gap ahead may
    // be bridged instead. 1 when it advanced, the tunnel's result, else 0 with the front
    // and the target unchanged.
    int advance3d(int node, bool tunnel);
    // Bridges a face of the node and a facing front face with the three tetrahedra of a
    // prism; true when made.
    bool advance_tunnel(int node);
    // Front nodes that stand for one target node become one.
    void merge_parents();

    // ---- sheet links and chopping (sheet_links3.cpp, front_chop3.cpp) ----

    // Fills the thin prisms between faces of the two sheet tags; the tetrahedra made.
    int sheet_links();
    // The prism between face f (from its node k) and face g (from its node m).
    int sheet_link(int f, int k, int g, int m);
    void sheet_link_failed(int pattern);
    // sheet_links' examination of face j across its edges, looking for faces of the
    // other tag; the tetrahedra made.
    int link_sheet_face(int j, int other);
    // Splits the front edges that lie across the closing legs of the taco candidates;
    // the edges split.
    int chopup();
    bool chop_taco(Taco& taco);
    // The new front node of the edge split for the taco, or 0.
    int split_crossing_edge(Taco& taco);
    int split_crossing_edge4(int a, int b, int c, int d);

    FrontSpacing spacing;               // the spacing data of the advance and the chopping
    // The region's border boxes in value order for the boxed look-ups of the fill (built
    // by the driver over its region; a cache the const look-ups fill as they go).
    mutable BorderOrder border_order;
    // While chopup runs: the longest front edge, so that split_crossing_edge may search
    // the node boxes; 0 (every face scanned) otherwise.
    double chop_edge_limit = 0;
    LVector vertex_work;                // the ring nodes an advance refreshes
    // Target nodes the advance may take as apexes (a used one leaves the list): the
    // domain's free-node list, null while the domain keeps none.
    LVector* free_nodes = nullptr;

    // ---- the record ----
    int16_t trace_thread = 0;           // the constructing thread
    CompMesh* target = nullptr;         // receives the cells and new nodes; not owned
    int32_t region = 0;
    double near_factor = 0.5;
    double min_hit = 1.0;
    double max_taco_angle = 0;
    double min_taco_angle = 0;
    int32_t reserved[4] = {};           // the driver's own
    int32_t near_rejects = 0;
    int32_t sheet_tag1 = 0;
    int32_t sheet_tag2 = 0;
    int32_t keep_apart1 = 0;
    int32_t keep_apart2 = 0;
    bool boxes_built = false;
    bool check_faces = false;
    LVector parent;                     // the target node each front node stands for
    LVector pinch;                      // the pinch group of each front node; 0 for none
    NVector bspace_work;                // the features handed to the spacing look-ups
    DPoint3Vector protodir;             // unit advance direction of each node
    DPoint3Vector protopos;             // proposed new position
    DVector solidang;                   // opening at the node, a fraction of the sphere
    DVector protoscale;                 // proposed step
    LVector2 nearset;                   // each node's ring, in order around it
    std::vector<TriPlane> facedata;     // each face's plane and corners, 1-based
    LVector facetag;                    // tag each face hands to its tetrahedron's side
    DMatrix tacoangle;                  // taco angle at local edges 1 to 3
    BVector linkable;
    BMatrix tacoflag;                   // taco candidate at local edges 1 to 3
    LLVector reported;
    BitVector cellmark;                 // faces already tested in this search
    BoxGrid nodeboxes;
    BVector nodeboxloc;                 // three bytes a node: its box x, y, z
    LVector renodeset;
    LVector2 nearcells;
    LVector hitcells;
    DVector hitdist;
    LVector work_cells;                 // scratch of the taco operations
    std::vector<TacoEntry> taco_queue;  // do_tacos' heap of flagged edges
    bool taco_queue_on = false;
    bool debug_front = false;           // DEBUG FRONTMESH of the run
    std::vector<int32_t> touched_cells;
    std::vector<int32_t> touched_nodes;
    uint32_t numbering = 0;
};
