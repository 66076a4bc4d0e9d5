// FrontMesh: the working mesh of the advancing-front mesher, a CoreMesh whose cells are
// the faces of a closed front. Every front node stands for a node of the target mesh (its
// parent), which receives the cells the front makes. This build holds the plane front:
// the cells are directed segments (two nodes a cell, dimension 1) with the region on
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

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/containers/integer_vectors.h"
#include "geometry/mesh/core_mesh.h"

class CompMesh;
class PDEData;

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
    bool debug_front = false;           // DEBUG FRONTMESH of the run
    std::vector<int32_t> touched_cells;
    std::vector<int32_t> touched_nodes;
    uint32_t numbering = 0;
};
