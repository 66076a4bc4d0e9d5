// CellBoxGrid: which live cells of a mesh can hold a point within a search tolerance.
// A uniform grid of about one bucket per cell over the mesh, each bucket listing the
// cells whose box, widened for the tolerance, meets it. The TABLE export builds one per
// write and asks it about the points that the box tree's walk places outside the mesh,
// so that such a point costs the few cells near it instead of a pass over every cell.
#pragma once

#include <vector>

#include "baselib/numerics/points.h"

class CoreMesh;
class Locator;

class CellBoxGrid {
public:
    // The tolerance bounds the smallest reference coordinate of a point a cell holds
    // from below (-tolerance).
    CellBoxGrid(CoreMesh& mesh, double tolerance);
    // A live cell that holds the point within the tolerance, 0 when none does; the
    // locator is left at the point in one of the cells tried.
    int holding_cell(Locator& locator, const DPoint3& point) const;

private:
    DRect3 cell_box(int c) const;
    int bucket_of(const DPoint3& point) const;
    // The buckets from the one of the box's low corner to the one of its high corner.
    template <class Visit>
    void each_bucket(const DRect3& box, Visit visit) const;

    CoreMesh& mesh_;
    double tolerance_;
    DRect3 all_;
    int count_[3] = {1, 1, 1};
    double size_[3] = {1, 1, 1};
    std::vector<int> first_;   // per bucket, where its cells start in cells_
    std::vector<int> cells_;
};
