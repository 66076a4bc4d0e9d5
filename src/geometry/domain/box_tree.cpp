/*
 * Splits item numbers into a binary tree of x-y rectangles and finds overlaps by walking it. The
 * constructor fills order_, and build partitions it in place, so that each node owns one
 * contiguous range; gather descends from node 0 and tests single items only in leaves. The tree
 * keeps a reference to the caller's boxes, which must outlive it unchanged.
 */
#include "geometry/domain/box_tree.h"

#include <algorithm>

namespace {

constexpr double kEmpty = 1e300;

bool meet(const DRect3& a, const DRect3& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

void take_in(DRect3& into, const DRect3& box) {
    into.x0 = std::min(into.x0, box.x0);
    into.y0 = std::min(into.y0, box.y0);
    into.x1 = std::max(into.x1, box.x1);
    into.y1 = std::max(into.y1, box.y1);
}

}  // namespace

BoxTree::BoxTree(const std::vector<DRect3>& boxes) : boxes_(boxes) {
    for (int i = 1; i < static_cast<int>(boxes.size()); ++i) order_.push_back(i);
    if (!order_.empty()) build(0, static_cast<int>(order_.size()));
}

int BoxTree::build(int first, int last) {
    int at = static_cast<int>(nodes_.size());
    nodes_.push_back(Node{});
    DRect3 box{kEmpty, kEmpty, 0, -kEmpty, -kEmpty, 0};
    for (int i = first; i < last; ++i) take_in(box, boxes_[order_[i]]);
    nodes_[at].box = box;
    nodes_[at].first = first;
    nodes_[at].last = last;
    if (last - first <= kLeafSize) return at;
    bool along_x = box.x1 - box.x0 >= box.y1 - box.y0;
    auto centre = [&](int id) {
        const DRect3& b = boxes_[id];
        return along_x ? b.x0 + b.x1 : b.y0 + b.y1;
    };
    int middle = first + (last - first) / 2;
    // Only membership of the halves matters, so no full sort is needed; 9 items split into 4 and
    // 5.
    std::nth_element(order_.begin() + first, order_.begin() + middle, order_.begin() + last,
                     [&](int a, int b) { return centre(a) < centre(b); });
    int left = build(first, middle);
    int right = build(middle, last);
    // Indexed afresh, since the recursive calls append to nodes_ and may move it.
    nodes_[at].left = left;
    nodes_[at].right = right;
    return at;
}

void BoxTree::gather(const DRect3& box, std::vector<int>& ids) const {
    ids.clear();
    if (nodes_.empty()) return;
    // The stack is a member reused between calls, so one tree takes one gather at a time.
    stack_.clear();
    stack_.push_back(0);
    while (!stack_.empty()) {
        const Node& node = nodes_[stack_.back()];
        stack_.pop_back();
        if (!meet(node.box, box)) continue;
        if (node.left < 0) {
            for (int i = node.first; i < node.last; ++i)
                if (meet(boxes_[order_[i]], box)) ids.push_back(order_[i]);
            continue;
        }
        stack_.push_back(node.left);
        stack_.push_back(node.right);
    }
}
