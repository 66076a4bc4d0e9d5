// CellBoxGrid: which live cells of a mesh can hold a point within a search tolerance.
// A uniform grid of about one bucket per cell over the mesh, each bucket listing the
// cells whose box, widened for the tolerance, meets it. The TABLE export builds one per
// write and asks it about the points that the box tree's walk places outside the mesh,
// so that such a point costs the few cells near it instead of a pass over every cell.
#pragma once

#include <vector>

#include "baselib/numerics/points.h"

class CompMesh;
class CoreMesh;
class Evaluator;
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

// The search of one export: the box tree's walk first, and for the points it places
// outside the mesh the cells near them, so that the answer is whether any cell holds
// the point within the tolerance. The TABLE and CDF exports make one per write.
class TablePoints {
public:
    TablePoints(CompMesh& mesh, double tolerance);
    // The cell that holds the point, loaded into the evaluator with its coefficients and
    // the point localised in it; 0 for a point outside the mesh.
    int locate(Evaluator& e, const DPoint3& point);
    // The point in a cell found before.
    void load(Evaluator& e, int c, const DPoint3& point);

private:
    CompMesh& mesh_;
    double tolerance_;
    CellBoxGrid near_;
};
