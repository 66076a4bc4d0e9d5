// NodeFront3d: the driver of the 3D advancing front. It fills one region of one layer with
// tetrahedra: the surface meshes of the region's faces become a closed front of
// triangles (activate_face), faces met from both sides and nodes where sheets touch
// are split (bifurcate), and growfront3 repeats link passes (tacos, chopping of long
// closing legs) and advance passes, lowering the exclusion range and the step factor
// between passes, until the front has closed. The front mesh does the geometric work;
// the tetrahedra go into the computational mesh on the parents of the front nodes.
//
//     NodeFront3d filler(&run, &mesh, &domain, true, 0, 0);
//     filler.activate_face(face_mesh, 0, face, reverse);   // each face of the region
//     filler.bifurcate(false);
//     bool closed = filler.growfront3("label", region, layer, evaluator);
//     filler.relax_hooks3(region);
//
// The driver runs on the job thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

#include "baselib/containers/bit_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "geometry/meshgen/front_base.h"

class CoreMesh;
class PlanEvaluator;

class NodeFront3d : public NodeFront {
public:
    // The exclusion range and the step factor change by these between passes.
    static constexpr double kRangeStep = 0.1;
    static constexpr double kStepShrink = 0.5;
    // At or below this range the passes end.
    static constexpr double kLastRange = 0.11;
    // The front node scales shrink by this with each stretch of the mesh.
    static constexpr double kScaleShrink = 0.9;
    // The stretch of the mesh in each coercion stops below this RMS move in node scales.
    static constexpr double kStretchTolerance = 0.001;
    // Interrupts are polled every this many triangles or advances.
    static constexpr int kPollEvery = 256;

    // The base with the kind flag (true: the front keeps node boxes); the front mesh is
    // a triangle surface.
    NodeFront3d(const std::unique_ptr<PDEData>* context, CompMesh* mesh, Domain* domain, bool front_kind,
                double value1, double value2);
    ~NodeFront3d() override;

    // The triangles of the face mesh (of region tag only when tag > 0) become front
    // faces with the face number, their nodes found or made in the front and the mesh;
    // reverse flips their orientation. With tag > 0 the face mesh is a surface mesh
    // whose nodes were copied into the mesh (nodeassign): the first such face is the
    // front's first interface face, the next its second; faces that meet a front face
    // the other way round leave the front, their face pair kept in the mesh.
    void activate_face(CoreMesh& face_mesh, int tag, int face, bool reverse);
    // Matches the triangles that face each other (raising "Error Bifurcating Cell ..."
    // on a second match) and splits their nodes into one copy per sheet; with vaporize
    // set, a pair on the first interface face is removed instead.
    void bifurcate(bool vaporize);
    // Fills the region; true when the run's stop code is 0 afterwards. A front that does
    // not close raises the stop code to stop_grids.
    bool growfront3(const char* label, int region, int layer, PlanEvaluator& evaluator);
    // The clean-up of the filled region when the run's RELAX3 switch is on (the
    // tetrahedral clean-up of the mesh with the region's sizing features and the
    // evaluator growfront3 was given); the passes made, 0 when off.
    int relax_hooks3(int region);
    // Link passes while one makes something: tacos, then the advances; the links made.
    int linkup(PlanEvaluator& evaluator);
    // Advances the active nodes, most enclosed (smallest solid angle x scale) first,
    // until none is active; the advances made.
    int do_advances(bool& tunnel);

    // The region's border list from the border bits, each mesh node with its scale.
    void build_border_scales(int region);
    // The region's border boxes, and the front's node boxes over the region.
    void build_border_boxes(int region);
    // Front nodes of one parent become one; the front follows the mesh positions, its
    // node scales shrink.
    void coerce_mesh();
    // The front's chains; the active count becomes the live node count.
    void special_fixes(int region);
    // Moves one sheet of node V's cells (taken from cells) into out; the cells left in
    // the list, or 0 when the walk round V found no next cell.
    int group_nodecells(LVector& out, LVector& cells, const LVector& matches, int node);
    // Removes the facing cells a and b from the front.
    void vaporize(int a, int b);

    // ---- the record ----
    int32_t active_count = 0;       // live front nodes of the last vertex pass
    int32_t counter1 = 0;
    int32_t counter2 = 0;
    BitVector border_bits;          // mesh nodes on activated faces
    LVector special_edge_nodes;     // front nodes on special domain edges
    LVector2 nested;
    LVector newcells;               // the front faces of the latest activation
    BVector active;                 // per front node: still to advance in this pass
    LVector matches;                // per front face: the face that faces it, or 0
    int32_t interface_face1 = 0;
    int32_t interface_face2 = 0;
    int32_t layer = 0;
    bool tunnel_objects = false;    // the front came from OBJ input

private:
    // The active node of smallest weight (lowest number on ties), 0 when none.
    int next_advance();
    double advance_weight(int node) const;
    void queue_node(int node);
    void queue_touched();
    FrontSpacing region_spacing(PlanEvaluator& evaluator);
    // Moves every cell of the sheet from node v to a new copy of it.
    void clone_node(int v, const LVector& sheet);
    void split_node(int v);
    // After vaporized pairs: both meshes compressed, the border list and the parents
    // carried through the renumbering.
    void compress_after_removal();
    // activate_face's steps: one corner's front and mesh nodes; the special-edge nodes;
    // the facing pairs of a surface region.
    void find_corner(CoreMesh& face_mesh, int n, int tag, int face, double K, int front_count, int mesh_count,
                     int& fn, int& m);
    void note_special_joint(int fn, int joint, int face);
    void note_special_edge(int fn, int e);
    void take_facing_pairs();
    // The failure of the region: the message, and the run's stop code raised.
    void report_unclosed(int layer_number, int region);
    bool shows_timing() const;
    void timing_line(const char* format, uint32_t started) const;

    struct Weighted {
        double weight;
        int node;
        bool operator<(const Weighted& o) const { return weight > o.weight || (weight == o.weight && node > o.node); }
    };
    std::priority_queue<Weighted> advance_queue;
    PlanEvaluator* evaluator_ = nullptr;
};
