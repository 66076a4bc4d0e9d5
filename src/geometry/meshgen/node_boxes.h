// The first of a mesh's nodes 1 .. count that lies within a tolerance of a point on every
// axis, found through a grid of plan boxes instead of a scan of every node: the nodes
// are sorted by their plan position into square boxes of about two nodes each, and only
// the boxes that meet the tolerance's square are searched. The node found is the one
// CoreMesh::make_node's scan in number order finds (the lowest number that matches), so
// a mesh built with either is the same; a tolerance wider than a few boxes falls back to
// that scan.
#pragma once

#include <vector>

#include "baselib/numerics/points.h"

class CoreMesh;

class NodeBoxes {
public:
    // Nodes 1 .. count of the mesh as they are now, live or not, as make_node searches
    // them; their positions are copied, so the mesh may grow while the boxes are used.
    NodeBoxes(const CoreMesh& mesh, int count);
    // The lowest numbered node p with |where - p| < tol on each axis; 0 when none.
    int find(const DPoint3& where, double tol) const;

private:
    // The box index of a plan coordinate, clamped to the grid.
    int column(double x) const;
    int row(double y) const;
    int scan(const DPoint3& where, double tol) const;

    double x0_ = 0, y0_ = 0;
    double size_ = 1;
    int nx_ = 0, ny_ = 0;
    std::vector<int> first_;        // per box: its first entry, and one past the last box
    std::vector<int> nodes_;        // node numbers box by box, ascending within a box
    std::vector<DPoint3> points_;   // their positions, in the same order
    std::vector<DPoint3> by_number_;   // the positions in node order, for the scan
};
