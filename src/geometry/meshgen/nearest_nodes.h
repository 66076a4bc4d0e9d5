// The nearest live node of a surface mesh to a point, by a box search: the live nodes
// sorted by their plan position into a grid of square boxes of about two nodes each,
// searched in growing rings of boxes until no nearer node can lie beyond (a node k rings
// out is at least k - 1 box widths away in the plan, and so in space). Among nodes at
// the same distance the one of the lowest number is found, as a scan of all nodes in
// order finds it.
#pragma once

#include <vector>

#include "baselib/numerics/points.h"

class CoreMesh;

class NearestNodes {
public:
    // The live nodes of the mesh as they are now; the mesh must outlive the search.
    explicit NearestNodes(const CoreMesh& mesh);
    // The nearest live node, 0 when the mesh has none. With a reach, the search stops
    // once no node within it is left unseen: 0 when none lies within it.
    int find(const DPoint3& point, double reach = 1e300) const;
    // The same by a scan of all nodes (the reference of the box search).
    static int scan(const CoreMesh& mesh, const DPoint3& point);

private:
    int column(double x) const;
    int row(double y) const;
    // The nodes of box (i, j) against the best so far.
    void take_box(int i, int j, const DPoint3& point, int& best, double& best2) const;

    const CoreMesh& mesh_;
    double x0_ = 0, y0_ = 0;
    double size_ = 1;
    int nx_ = 0, ny_ = 0;
    std::vector<int> first_;   // per box: its first entry in nodes_, and one past the last box
    std::vector<int> nodes_;   // node numbers box by box, ascending within a box
};
