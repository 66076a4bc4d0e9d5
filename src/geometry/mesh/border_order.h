// BorderOrder: the border boxes of a region's 3D spacing look-ups read in the order of
// their pairs' values at each box's centre, so that a look-up reads only the pairs that
// can still give the least value. The value of a pair (p, spacing) at a point x is
// growth * |x - p| + spacing; at a point a distance r from the centre it is at least the
// value at the centre less growth * r, so once the centre values, read in ascending
// order, pass the least found so far by more than growth * r, no later pair can lower
// it. The result is the least over the box's whole list to the last bit, as
// CoreMesh::boxed_bspace_feature finds it.
//
// A box's list is sorted in place when the box is first read (the lists are sets to
// every other reader); the order holds while the border nodes stay where they were then
// (the front fill moves only interior nodes, and the driver asks for a new order after
// each stretch of the mesh all the same).
//
//     BorderOrder order;
//     order.build(mesh, region);             // after mesh.build_border_boxes(region)
//     double h = order.least(point, mesh.default_spacing);
//     h = features_spacing(mesh, point, features, evaluator, h);
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/pair_vectors.h"
#include "baselib/numerics/points.h"

class BoxGrid;
class CoreMesh;
class PlanEvaluator;

class BorderOrder {
public:
    // Takes the region's border list and border boxes; ready() stays false when the
    // region has no boxes or the run asks for the full search of the list (DOFULLBORDER).
    void build(CoreMesh& mesh, int region);
    bool ready() const { return grid_ != nullptr; }
    // Whether the order was built from this border list and these boxes.
    bool serves(const LDVector* border, const BoxGrid* grid) const {
        return grid_ != nullptr && border == border_ && grid == grid_;
    }
    // The least of h and the value at the point of every pair its box lists.
    double least(const DPoint3& point, double h);
    // Forgets the region (ready() becomes false).
    void clear();
    // The lists are sorted again on their next look-ups: for after nodes have moved.
    void reorder() { std::fill(ordered_.begin(), ordered_.end(), 0); }

private:
    // The pair's value at the centre; +infinity for a list entry without a node, or
    // whose value is not a number (neither ever lowers the least).
    double centre_value(int index, const DPoint3& centre) const;
    // Sorts the list of the box of the key by centre_value.
    void order_box(int slot, int key);
    DPoint3 centre_of(int key) const;
    // The key of the point's box, the point clamped to the grid (as BoxGrid::gather).
    int box_key(const DPoint3& point) const;

    const CoreMesh* mesh_ = nullptr;
    const LDVector* border_ = nullptr;
    BoxGrid* grid_ = nullptr;
    double growth_ = 0;
    double inverse_growth_ = 0;
    std::vector<uint8_t> ordered_;                 // per slot: 1 once its list is sorted
    std::vector<std::pair<double, int32_t>> work_;   // a list's values while it is sorted
};

// The spacing at the point from the border term h of the 3D look-up: the smaller of h and
// the spacings of the features, as boxed_bspace_feature ends its look-up.
double features_spacing(const CoreMesh& mesh, const DPoint3& point, const NVector& features,
                        PlanEvaluator& evaluator, double h);
// GROW3D of the mesh's run (its late default without one) and whether the run asks for
// the full search of the border list.
double border_growth3(const CoreMesh& mesh);
bool full_border_search(const CoreMesh& mesh);
