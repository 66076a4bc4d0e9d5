// The nearest live node of a mesh to a point, by a box search: the live nodes sorted
// into a grid of cubic boxes of about two nodes each, searched in growing shells of
// boxes until no nearer node can lie beyond. Among nodes at the same distance the one
// of the lowest number is found, as a scan of all nodes in order finds it.
#pragma once

#include <vector>

#include "baselib/numerics/points.h"

class CoreMesh;

class NearestNodes {
public:
    // The live nodes of the mesh as they are now; the mesh must outlive the search.
    explicit NearestNodes(const CoreMesh& mesh);
    // The nearest live node, 0 when the mesh has none.
    int find(const DPoint3& point) const;
    // The same by a scan of all nodes (the reference of the box search).
    static int scan(const CoreMesh& mesh, const DPoint3& point);

private:
    int box_of(int i, int j, int k) const { return (k * ny_ + j) * nx_ + i; }
    void axis_index(const DPoint3& p, int& i, int& j, int& k) const;

    const CoreMesh& mesh_;
    DPoint3 low_{};
    double size_ = 1;
    int nx_ = 0, ny_ = 0, nz_ = 0;
    std::vector<int> first_;   // per box: its first entry in nodes_, and one past the last box
    std::vector<int> nodes_;   // node numbers box by box, ascending within a box
};
