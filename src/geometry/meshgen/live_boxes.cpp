/*
 * Keeps an array of live nodes for each box, and a table by node that locates a node's single
 * entry. Through that table a reach is written without a search, and a removal can correct the
 * index of the entry it moves. A node entered twice gives up its place until the next clear, and
 * its reaches stay infinite.
 */
#include "geometry/meshgen/live_boxes.h"

#include "geometry/domain/box_grid.h"
#include "geometry/mesh/core_mesh.h"

void LiveBoxes::build(const BoxGrid& grid, const CoreMesh& mesh, const std::vector<double>& reaches) {
    clear();
    active_ = true;
    boxes_.resize(static_cast<size_t>(grid.slot_count()) + 1);
    places_.assign(static_cast<size_t>(mesh.nnodes) + 1, Place{});
    for (int x = 1; x <= grid.nx; ++x)
        for (int y = 1; y <= grid.ny; ++y)
            for (int z = 1; z <= grid.nz; ++z) {
                // The key packs 8 bits per coordinate, so x and y must not exceed 255: (3, 2, 1)
                // gives 3 + 512 + 65536 = 66051.
                const int slot = grid.key_slot(x | y << 8 | z << 16);
                for (int n : grid.box(x, y, z)) {
                    if (n < 1 || n > mesh.nnodes || !(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
                    const size_t at = static_cast<size_t>(n);
                    add(slot, n, mesh.pos[n], at < reaches.size() ? reaches[at] : kUnknownReach);
                }
            }
}

void LiveBoxes::clear() {
    for (std::vector<Entry>& entries : boxes_) entries.clear();
    places_.clear();
    active_ = false;
}

LiveBoxes::Place& LiveBoxes::place(int node) {
    const size_t at = static_cast<size_t>(node);
    // Growth invalidates references to places taken earlier.
    if (places_.size() <= at) places_.resize(2 * at + 1, Place{});
    return places_[at];
}

void LiveBoxes::add(int slot, int node, const DPoint3& at, double reach) {
    std::vector<Entry>& entries = box(slot);
    Place& p = place(node);
    if (p.slot == 0) {
        p = {slot, static_cast<int32_t>(entries.size())};
    } else if (p.slot != kSeveral) {
        // set_reach can no longer find this entry, so a finite reach left here would go stale.
        boxes_[static_cast<size_t>(p.slot)][static_cast<size_t>(p.index)].reach = kUnknownReach;
        p.slot = kSeveral;
    }
    entries.push_back({at, p.slot == kSeveral ? kUnknownReach : reach, node});
}

void LiveBoxes::set_reach(int node, double reach) {
    if (!active_) return;
    const Place& p = place(node);
    if (p.slot > 0) boxes_[static_cast<size_t>(p.slot)][static_cast<size_t>(p.index)].reach = reach;
}

void LiveBoxes::drop(int slot, size_t i) {
    std::vector<Entry>& entries = box(slot);
    Place& gone = place(entries[i].node);
    // The kSeveral mark outlives the drop, since the table doesn't know where the other entries
    // are.
    if (gone.slot != kSeveral) gone = Place{};
    if (i + 1 < entries.size()) {
        // Index i now holds an entry not yet visited by a forward walk, which must test i again.
        entries[i] = entries.back();
        Place& moved = place(entries[i].node);
        if (moved.slot != kSeveral) moved.index = static_cast<int32_t>(i);
    }
    entries.pop_back();
}
