// BoxGrid: a uniform grid of cubic boxes laid over a bounding box, each box holding a
// list of item ids (node numbers as a rule), so that the items near a point are found
// without a search of all items. The mesh model and the mesh generator build one per
// use and keep it current while items move or are renumbered; BoxGridArray is the
// growable array of grids a mesh carries.
//
// A box key packs the 1-based box indices of a point: ix in bits 0-7, iy in bits 8-15,
// iz in bits 16-23. Only gather clamps a point to the grid; insert, box_key and move
// refuse a point outside the box the grid was built over.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"

class BoxGrid {
public:
    static constexpr int kMaxBoxes = 50;   // boxes along one axis at most

    BoxGrid() = default;
    BoxGrid(BoxGrid&&) noexcept = default;
    BoxGrid& operator=(BoxGrid&&) noexcept = default;
    BoxGrid(const BoxGrid&) = delete;
    BoxGrid& operator=(const BoxGrid&) = delete;

    // Sizes the grid over the box with boxes of the given size, enlarged until no axis
    // needs more than 50 boxes; empties every box, stores reach, returns the size used.
    double build(const DRect3& box, int reach, double size);
    // Appends the id to the list of the point's box (duplicates allowed); the key.
    int insert(int id, const DPoint3& point);
    // insert, but only an id that is not 0 and not yet in that box.
    int insert_unique(int id, const DPoint3& point);
    // The key of the point's box.
    int box_key(const DPoint3& point) const;
    // When the point's key differs from old_key, moves the id from the old box (the
    // others keep their order) to the end of the new one. Returns the new key.
    int move(int id, int old_key, const DPoint3& point);
    // Adds to hits (emptied first when clear is set) the point's own box list, then
    // every box list within reach boxes of it, each list once. The key of the point's
    // box, the point clamped to the grid.
    int gather(const DPoint3& point, bool clear);
    // Replaces every id i by map[i] and drops the ids whose new number is 0 or less.
    void renumber(const LVector& map);
    // Releases the box lists and the hit table; nx becomes 0 (an empty grid).
    void clear();
    // clear, and the containers' own storage too.
    void destruct();
    // "%s (%d,%d,%d) DELTA=%g\n", then the box lists under "BOXES".
    void print(FILE* file, const char* title) const;

    // The ids of box (ix, iy, iz), each 1..n.
    const LVector& box(int ix, int iy, int iz) const { return boxes_[slot(ix, iy, iz)]; }
    // The same list to repair: the front's box check moves ids between boxes.
    LVector& box_list(int ix, int iy, int iz) { return boxes_[slot(ix, iy, iz)]; }
    const std::vector<const LVector*>& hits() const { return hits_; }
    // The slot of each of the hits' boxes, in the same order, and the slot of a key:
    // slots run from 1 to slot_count(), so that a user may keep a record per box.
    const std::vector<int32_t>& hit_slots() const { return hit_slots_; }
    int slot_count() const { return nx * ny * nz; }
    int key_slot(int key) const { return slot(key & 0xFF, key >> 8 & 0xFF, key >> 16 & 0xFF); }

    // The mesh generator's byte list of keys, three bytes a node: the title, then ten
    // entries to a line, each line opened by "\n %d|", each entry " (%d,%d,%d)".
    static void print_keys(FILE* file, const char* title, const BVector& keys);
    // One three-byte key as "(%d,%d,%d)".
    static std::string key_text(const uint8_t* key);

    int32_t reach = 0;
    int32_t nx = 0;
    int32_t ny = 0;
    int32_t nz = 0;
    double delta = 0;
    DPoint3 origin;   // lower corner of box (1,1,1)

private:
    int slot(int ix, int iy, int iz) const { return ((ix - 1) * ny + (iy - 1)) * nz + iz; }
    // The unclamped 1-based index of a coordinate on an axis (within 16 bits).
    int axis_index(double v, double lower) const;
    // The key of the point's box; raises for a point outside the grid.
    int point_key(const DPoint3& point, const char* where) const;
    void check_indices(int ix, int iy, int iz, const char* where) const;
    LVector& box_of_key(int key, const char* where);

    // Empties the hits and starts a new round of marks.
    void start_hit_round();

    std::vector<const LVector*> hits_;
    std::vector<int32_t> hit_slots_;
    // Per box slot: the gather round that last added the box to the hits.
    std::vector<uint32_t> hit_marks_;
    uint32_t hit_round_ = 1;
    LVector2 boxes_;   // nx * ny * nz lists, box (ix, iy, iz) at slot()
};

// A growable 1-based array of grids with 16-bit count and capacity.
class BoxGridArray {
public:
    BoxGridArray() = default;
    BoxGridArray(const BoxGridArray&) = delete;
    BoxGridArray& operator=(const BoxGridArray&) = delete;
    ~BoxGridArray() { clear(); }

    // The capacity becomes the larger of the two; the grids 1..count move into the
    // new array, then count is set.
    void resize(int count, int capacity);
    // Clears every grid from the last to the first and frees the array.
    void clear();

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    BoxGrid& operator[](int i) { return grids_[i]; }

private:
    uint16_t count_ = 0;
    uint16_t capacity_ = 0;
    std::unique_ptr<BoxGrid[]> grids_;
};
