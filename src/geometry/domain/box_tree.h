// BoxTree: a static tree of boxes (a bounding-volume hierarchy) over the x and y ranges
// of a set of items, for the questions "which items' boxes meet this box" asked many
// times over a set that does not change. The items are split in two at the median of
// their box centres along the wider axis until a few are left, so a question costs
// about the depth of the tree plus the items found, however unevenly the boxes are
// sized or spread (edges along one curve, long sides beside short pieces), where a
// uniform grid fills a few cells with most of them.
#pragma once

#include <vector>

#include "baselib/numerics/points.h"

class BoxTree {
public:
    static constexpr int kLeafSize = 8;

    // The tree over the boxes of items 1 to count (boxes[0] unused).
    explicit BoxTree(const std::vector<DRect3>& boxes);

    // The items whose boxes meet the box (edges included), in no particular order.
    void gather(const DRect3& box, std::vector<int>& ids) const;

private:
    struct Node {
        DRect3 box;
        int first = 0;    // a leaf: items order_[first, last); else the children's nodes
        int last = 0;
        int left = -1;    // -1 for a leaf
        int right = -1;
    };

    int build(int first, int last);

    const std::vector<DRect3>& boxes_;
    std::vector<int> order_;
    std::vector<Node> nodes_;
    mutable std::vector<int> stack_;
};
