// FrontSegmentIndex: a bucket grid of the live segments of a plane front, in the front's
// mapped coordinates, so that the mesher's clearance tests (NodeFront2d::validate and
// hit_wall) look at the segments near a candidate instead of the whole front. The front
// reports every segment it makes or rewires and every node it moves
// (FrontMesh::touch_cell, touch_node); the index takes those reports before each query
// and is built again after a compression renumbers the front.
//
//     index.sync(front, mapping);
//     index.for_each_near(lo, hi, [&](int s) { ... });   // every live segment once
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "baselib/numerics/points.h"

class FrontMesh;
class NodeFront;

class FrontSegmentIndex {
public:
    void invalidate() { built_ = false; }
    // Brings the index up to date with the front; false when it cannot serve (a mapping
    // that is not an orthonormal projection), and the caller scans the whole front.
    bool sync(FrontMesh& front, const NodeFront& mapping);
    // Calls visit(s) once for every live segment whose mapped box meets the box lo-hi,
    // while visit returns true.
    template <class Visit>
    void for_each_near(const DPoint2& lo, const DPoint2& hi, const FrontMesh& front, Visit&& visit) const;

private:
    struct Box {
        int i0 = 0, j0 = 0, i1 = -1, j1 = -1;
    };
    void build(FrontMesh& front, const NodeFront& mapping);
    void enter(const FrontMesh& front, const NodeFront& mapping, int s);
    void take_out(int s);
    void reenter(const FrontMesh& front, const NodeFront& mapping, int s);
    Box box_of(const DPoint2& lo, const DPoint2& hi) const;
    int column(double x) const;
    int row(double y) const;
    bool live(const FrontMesh& front, int s) const;

    bool built_ = false;
    uint32_t numbering_ = 0;            // the front's numbering it was built on
    bool usable_ = false;
    DPoint2 origin_{};
    double bucket_ = 1;
    int columns_ = 1, rows_ = 1;
    std::vector<std::vector<int32_t>> buckets_;
    std::vector<Box> entered_;                      // per segment; empty when not entered
    std::vector<int32_t> ends_;                     // per segment, the two nodes it was entered with
    std::vector<std::vector<int32_t>> node_segments_;   // per node, the segments entered with it
    mutable std::vector<uint32_t> seen_;            // per segment, the query that last visited it
    mutable uint32_t query_ = 0;
};

#include "geometry/meshgen/front_mesh.h"

template <class Visit>
void FrontSegmentIndex::for_each_near(const DPoint2& lo, const DPoint2& hi, const FrontMesh& front,
                                      Visit&& visit) const {
    if (++query_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0u);
        query_ = 1;
    }
    Box b = box_of(lo, hi);
    for (int j = b.j0; j <= b.j1; ++j)
        for (int i = b.i0; i <= b.i1; ++i)
            for (int32_t s : buckets_[static_cast<size_t>(j) * columns_ + i]) {
                if (seen_[s] == query_) continue;
                seen_[s] = query_;
                if (live(front, s) && !visit(static_cast<int>(s))) return;
            }
}
