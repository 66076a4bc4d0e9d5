// BorderTree: the border pairs of one region (node position, spacing) in a tree of
// bounding boxes, for the searches that fill the border boxes of the 3D spacing
// look-ups. The value of a pair at a point is growth * distance + spacing, the border
// spacing grown out to the point; every subtree knows its box, its smallest spacing and
// its lowest list position, so a search skips the subtrees that cannot hold an answer.
// The answers are those of a scan of the whole list, ties included.
//
//     BorderTree tree;
//     tree.build(std::move(pairs), growth);
//     BorderTree::Least best = tree.least(centre, BorderTree::kAll);
//     tree.collect(centre, best.value + allowance, half, listed);
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "baselib/numerics/points.h"

class BorderTree {
public:
    struct Pair {
        DPoint3 at;
        double spacing = 0;
        int32_t index = 0;   // position in the border list
    };
    // The smallest value and the lowest list position that has it; index 0 when no
    // pair was eligible.
    struct Least {
        double value = std::numeric_limits<double>::infinity();
        int32_t index = 0;
    };
    static constexpr int32_t kAll = std::numeric_limits<int32_t>::max();

    // Builds the tree over the pairs (their order does not matter).
    void build(std::vector<Pair> pairs, double growth);
    // The least value at the point among the pairs of list position below `below`.
    Least least(const DPoint3& point, int32_t below) const;
    // Appends to out the list position of every pair whose value at the point is below
    // limit or that lies in the cube point +- half (bounds included), in no order.
    void collect(const DPoint3& point, double limit, double half, std::vector<int32_t>& out) const;

private:
    struct Node {
        DPoint3 lo, hi;          // the box of the subtree's pairs
        double spacing = 0;      // their smallest spacing
        int32_t lowest = 0;      // their lowest list position
        int32_t begin = 0, end = 0;
        int32_t left = -1, right = -1;
    };
    int32_t make_node(int32_t begin, int32_t end);
    // The squared distance from the point to the node's box.
    static double box_distance2(const Node& node, const DPoint3& point);
    // A collect's limit with what tells, without a square root, that a pair or subtree
    // at a squared distance with a spacing cannot come below it (false when unsure).
    struct Limit {
        Limit(double limit, double growth);
        bool beaten(double distance2, double spacing) const;
        double value;
        double inverse = 0;
        bool usable = false;
    };
    // growth * (distance from the point to the node's box) + its smallest spacing: no
    // pair of the subtree has a smaller value, in floating point too.
    double bound(const Node& node, const DPoint3& point) const;
    double value(const Pair& pair, const DPoint3& point) const;
    void least_in(int32_t node, const DPoint3& point, int32_t below, Least& best) const;
    void collect_in(int32_t node, const DPoint3& point, const Limit& limit, double half,
                    std::vector<int32_t>& out) const;

    std::vector<Pair> pairs_;
    std::vector<Node> nodes_;
    double growth_ = 0;
};
