// LiveBoxes: while a taco pass runs, each node box's live nodes with their positions and
// ring reaches side by side, so that the taco test walks no dead node and passes over a
// node whose edges cannot reach the taco without looking anything else up. The front
// keeps it in step: a node entered into the boxes is entered here, a new ring reach is
// written here, and a dead node leaves its box when a walk meets it (a front node does
// not come alive again, and nodes do not move while the pass runs).
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "baselib/numerics/points.h"

class BoxGrid;
class CoreMesh;

class LiveBoxes {
public:
    // A reach not yet known: no test passes over the node.
    static constexpr double kUnknownReach = std::numeric_limits<double>::infinity();

    struct Entry {
        DPoint3 at;
        double reach;
        int32_t node;
    };

    // The live nodes 1 .. nnodes of every box of the grid, each with its reach (reaches
    // beyond the table unknown).
    void build(const BoxGrid& grid, const CoreMesh& mesh, const std::vector<double>& reaches);
    // Forgets everything; active() is false afterwards.
    void clear();
    bool active() const { return active_; }

    // Enters node n at the end of the box at slot.
    void add(int slot, int node, const DPoint3& at, double reach);
    // The node's reach in every entry of it.
    void set_reach(int node, double reach);
    // The entries of the box at slot.
    std::vector<Entry>& box(int slot) { return boxes_[static_cast<size_t>(slot)]; }
    // Removes entry i of the box at slot; the last entry takes its place.
    void drop(int slot, size_t i);

private:
    // Where a node's one entry is; slot 0 for none, kSeveral when it has more than one
    // (a box list may hold a node twice), whose entries then keep an unknown reach.
    struct Place {
        int32_t slot = 0;
        int32_t index = 0;
    };
    static constexpr int32_t kSeveral = -1;
    Place& place(int node);

    std::vector<std::vector<Entry>> boxes_;   // by box slot, 1-based
    std::vector<Place> places_;               // by node
    bool active_ = false;
};
