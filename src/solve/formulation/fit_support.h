// What the computations of the FIT and integral records share: which cells take part,
// the tree a region evaluates, the pairing of contact-side points by position, the side
// sums behind the EDGE_DISTANCE table and the coordinate index of the boundary sides
// that XBOUNDARY and YBOUNDARY search.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "baselib/numerics/points.h"
#include "solve/formulation/fit_list.h"

class CoreMesh;
class Locator;
class LocatorList;

// The selected boundary sides of a position record in scan order (cell by cell, side
// by side), bucketed by the coordinate they span, for the mesh it was built on.
struct FitSideIndex {
    struct Side {
        DPoint3 q, r;           // the side's end nodes in the cell's order
        double low = 0, high = 0;   // the range of the given coordinate it spans
        bool curved = false;
    };
    // The first side in scan order whose range holds the value, or null.
    const Side* first_spanning(double value) const;

    const CoreMesh* mesh = nullptr;
    int32_t cells = 0, sides_count = 0, nodes = 0;   // the mesh's counts when built
    std::vector<Side> sides;
    double origin = 0, width = 1;   // of the buckets
    std::vector<std::vector<int32_t>> buckets;   // side positions, ascending
};

namespace fit_support {

// An analysed term that exists and is not the zero constant.
bool present(const Tree* t);
// A live cell whose region is in the record's region set (an empty set admits all).
bool takes_part(const Fit& fit, const CoreMesh& mesh, int c);
// The tree the record evaluates in a region: the region's analysed tree, else the
// record's own expression.
const Tree* region_form(const Fit& fit, int region);
// The point of the list (1..count) nearest to the position.
Locator* nearest_point(LocatorList& list, int count, const DPoint3& position);

// The boundary sides a 2D integral met, by their end nodes in the side's own order.
class SideSums {
public:
    struct Entry {
        double integral = 0;
        int32_t cell = 0;
        int32_t side = 0;
    };
    void add(int a, int b, const Entry& entry) { entries_[key(a, b)] = entry; }
    const Entry* find(int a, int b) const;

private:
    static uint64_t key(int a, int b) {
        return static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32 | static_cast<uint32_t>(b);
    }
    std::unordered_map<uint64_t, Entry> entries_;
};

// The EDGE_DISTANCE table of the record from the side sums, along its path (every
// selected boundary segment without one) in order; out.value is the path's length.
void distance_table(Fit& fit, CoreMesh& mesh, const SideSums& sums, FitOutcome& out);
// The key of a cell's side in the table's positions.
inline int64_t side_key(int cell, int side) { return static_cast<int64_t>(cell) * 8 + side; }

// The record's side index for the mesh, built when missing or made for another mesh.
// Shared, so that a worker keeps the index it searches while another replaces it.
std::shared_ptr<const FitSideIndex> side_index(Fit& fit, CoreMesh& mesh);

}  // namespace fit_support
