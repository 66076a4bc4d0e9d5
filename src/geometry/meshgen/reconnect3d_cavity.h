// CavityFill: the re-meshing of a cavity of a tetrahedral mesh that the leg swap, the
// node purge and the node insertion share. The operator names the cavity's boundary
// faces; each becomes a face of a triangle front whose nodes stand for the mesh nodes,
// and the front's tacos fill the cavity with new cells, numbered after the counts the
// fill recorded. Until the operator accepts, everything can be undone: the cells, sides
// and legs made since are pruned and the saved node cell lists put back.
//
//     CavityFill fill(mesh, evaluator, kcells[1], 0.1);
//     fill.save_node_cells(nodes);
//     for (...) fill.add_cell_face(c, k);   // saves the face, makes its front face
//     if (!fill.close() || !fill.run_tacos()) return fill.roll_back();
//     fill.take_new_cells(lcells, lflags);    // relinked to the saved faces and legs
#pragma once

#include <vector>

#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/pair_vectors.h"
#include "geometry/meshgen/front_mesh.h"

class CompMesh;
class PlanEvaluator;

class CavityFill {
public:
    // Records the mesh's counts and empties the saved face and leg lists (room for
    // cavity_cells of each); the front takes the region of first_cell.
    CavityFill(CompMesh& mesh, PlanEvaluator& evaluator, int first_cell, int cavity_cells, double min_taco_angle);

    // Copies the cell lists of the nodes, to be put back by a roll-back.
    void save_node_cells(const LVector& nodes);
    void restore_node_cells();
    // The front node of mesh node m, made at its position with its scale on first use.
    int front_node(int m);
    // A front face on three mesh nodes in this order (the normal into the cavity).
    void add_face(int a, int b, int c);
    // Saves face k of cell c with its side, neighbour and legs, and makes its front face.
    void add_cell_face(int c, int k);
    // Links the front faces, sizes the front, builds its boxes and face records; false
    // when a face is left without a neighbour.
    bool close();
    // do_tacos until it makes nothing; true when no front node is left live.
    bool run_tacos();
    // Prunes what the fill made, puts the node cell lists back: BADRECONNECT.
    int roll_back();
    // The cells the fill made, with the region and material of the first cavity cell,
    // and a zero mask each.
    void new_cells(LVector& cells, LVector& masks) const;

    CompMesh& mesh;
    FrontMesh front;
    FrontSpacing spacing;
    LDVector border;                 // (mesh node, scale) of every front node
    int cells0 = 0, sides0 = 0, legs0 = 0, nodes0 = 0;   // the counts before the fill

private:
    int first_cell_ = 0;
    DRect3 box_;
    LVector saved_nodes_;
    std::vector<LVector> saved_cells_;
};
