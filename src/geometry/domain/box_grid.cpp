#include "geometry/domain/box_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"

namespace {
constexpr double kExtentMargin = 0.002;   // of the box size, added to each extent
constexpr double kOriginMargin = 0.001;   // of the box size, below the box's minimum corner
constexpr int kKeyBits = 8;
constexpr int kKeyMask = 0xff;
constexpr int kKeysPerLine = 10;
constexpr int kKeyBytes = 3;

// The boxes along an extent, counted in double: a size far below the extent needs more
// boxes than any int holds (or than a double, when the quotient overflows).
double boxes_along(double extent, double size) {
    return std::floor((extent + kExtentMargin * size) / size) + 1;
}

// The enlarged size when t boxes are too many: the factor t / 50 is formed in single
// precision. A count beyond a float's range (or an infinite one) comes from a size
// negligible beside the largest extent, and the enlarged size is that extent / 50.
double enlarged(double size, double t, double largest) {
    if (t <= std::numeric_limits<float>::max())
        return size * static_cast<double>(static_cast<float>(t) / static_cast<float>(BoxGrid::kMaxBoxes));
    return largest / BoxGrid::kMaxBoxes;
}

// The integer part of q as a 16-bit value; a quotient beyond that range (or not a
// number) is held at the range's end, so that no cast overflows.
int truncated_index(double q) {
    if (!(q > INT16_MIN)) return INT16_MIN;
    if (q > INT16_MAX) return INT16_MAX;
    return static_cast<int>(q);
}

int pack_key(int ix, int iy, int iz) { return ix | (iy << kKeyBits) | (iz << (2 * kKeyBits)); }

}  // namespace

double BoxGrid::build(const DRect3& box, int reach_boxes, double size) {
    TRACE("BoxGrid::build");
    const double extents[3] = {box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0};
    // A box size that is not positive, or a box that is inverted or not finite, would
    // never reach 50 boxes an axis: an internal fault of the caller.
    if (!(size > 0) || !std::isfinite(size)) exec_error("BoxGrid::build needs a positive box size");
    for (double e : extents)
        if (!(e >= 0) || !std::isfinite(e)) exec_error("BoxGrid::build needs a finite box");
    clear();
    const double largest = std::max({extents[0], extents[1], extents[2]});
    double d = size;
    double counts[3];
    for (;;) {
        for (int a = 0; a < 3; ++a) counts[a] = boxes_along(extents[a], d);
        double t = std::max({counts[0], counts[1], counts[2]});
        if (t <= kMaxBoxes) break;
        d = enlarged(d, t, largest);
    }
    origin = DPoint3{box.x0 - kOriginMargin * d, box.y0 - kOriginMargin * d, box.z0 - kOriginMargin * d};
    delta = d;
    nx = static_cast<int>(counts[0]);   // each at most 50 now
    ny = static_cast<int>(counts[1]);
    nz = static_cast<int>(counts[2]);
    boxes_.Resize(nx * ny * nz, 0);
    boxes_.set_name("BoxGrid");
    hits_.clear();
    hit_slots_.clear();
    hit_marks_.assign(static_cast<size_t>(nx) * ny * nz + 1, 0);
    hit_round_ = 1;
    reach = reach_boxes;
    return d;
}

int BoxGrid::axis_index(double v, double lower) const {
    return truncated_index((v - lower) / delta) + 1;
}

// The indices are checked before the key keeps their low 8 bits: box 257 would pass
// for box 1.
int BoxGrid::point_key(const DPoint3& point, const char* where) const {
    int ix = axis_index(point.x, origin.x);
    int iy = axis_index(point.y, origin.y);
    int iz = axis_index(point.z, origin.z);
    check_indices(ix, iy, iz, where);
    return pack_key(ix, iy, iz);
}

void BoxGrid::check_indices(int ix, int iy, int iz, const char* where) const {
    if (ix < 1 || ix > nx) index_error(ix, nx, where, "x box");
    if (iy < 1 || iy > ny) index_error(iy, ny, where, "y box");
    if (iz < 1 || iz > nz) index_error(iz, nz, where, "z box");
}

int BoxGrid::box_key(const DPoint3& point) const { return point_key(point, "BoxGrid::box_key"); }

LVector& BoxGrid::box_of_key(int key, const char* where) {
    int ix = key & kKeyMask;
    int iy = (key >> kKeyBits) & kKeyMask;
    int iz = (key >> (2 * kKeyBits)) & kKeyMask;
    // A key of another grid would land in another box or outside the table.
    check_indices(ix, iy, iz, where);
    return boxes_[slot(ix, iy, iz)];
}

int BoxGrid::insert(int id, const DPoint3& point) {
    int key = point_key(point, "BoxGrid::insert");
    box_of_key(key, "BoxGrid::insert").push(id);
    return key;
}

int BoxGrid::insert_unique(int id, const DPoint3& point) {
    int key = point_key(point, "BoxGrid::insert_unique");
    box_of_key(key, "BoxGrid::insert_unique").push_nonzero(id);
    return key;
}

int BoxGrid::move(int id, int old_key, const DPoint3& point) {
    int key = point_key(point, "BoxGrid::move");
    if (key == old_key) return key;
    LVector& target = box_of_key(key, "BoxGrid::move");
    LVector& old_box = box_of_key(old_key, "BoxGrid::move");
    if (old_box.find(id)) old_box.remove_value(id);
    target.push(id);
    return key;
}

int BoxGrid::gather(const DPoint3& point, bool clear_hits) {
    const double values[3] = {point.x, point.y, point.z};
    const double lower[3] = {origin.x, origin.y, origin.z};
    const int n[3] = {nx, ny, nz};
    int at[3];
    for (int a = 0; a < 3; ++a) {
        int i = truncated_index((values[a] - lower[a]) / delta) + 1;
        at[a] = std::clamp(i, 1, std::max(n[a], 1));
    }
    if (clear_hits) start_hit_round();
    // A box already among the hits carries the round's mark, so each list enters once
    // without a search of the hits.
    auto add = [this](int box) {
        uint32_t& mark = hit_marks_[static_cast<size_t>(box)];
        if (mark == hit_round_) return;
        mark = hit_round_;
        hits_.push_back(&boxes_[box]);
        hit_slots_.push_back(box);
    };
    if (nx == 0) return pack_key(at[0], at[1], at[2]);
    add(slot(at[0], at[1], at[2]));
    for (int ix = std::max(1, at[0] - reach); ix <= std::min(nx, at[0] + reach); ++ix)
        for (int iy = std::max(1, at[1] - reach); iy <= std::min(ny, at[1] + reach); ++iy)
            for (int iz = std::max(1, at[2] - reach); iz <= std::min(nz, at[2] + reach); ++iz)
                add(slot(ix, iy, iz));
    return pack_key(at[0], at[1], at[2]);
}

void BoxGrid::start_hit_round() {
    hits_.clear();
    hit_slots_.clear();
    if (++hit_round_ != 0) return;
    std::fill(hit_marks_.begin(), hit_marks_.end(), 0);
    hit_round_ = 1;
}

void BoxGrid::renumber(const LVector& map) {
    for (int b = 1; b <= boxes_.length(); ++b) {
        LVector& ids = boxes_[b];
        int kept = 0;
        for (int k = 1; k <= ids.length(); ++k) {
            int id = ids[k];
            if (id < 1 || id > map.length()) index_error(id, map.length(), "BoxGrid::renumber", "map");
            if (map[id] > 0) ids[++kept] = map[id];
        }
        while (ids.length() > kept) ids.pop();
    }
}

void BoxGrid::clear() {
    boxes_.Release(true);
    hits_.clear();
    hit_slots_.clear();
    hits_.shrink_to_fit();
    hit_marks_.clear();
    hit_marks_.shrink_to_fit();
    nx = 0;
}

void BoxGrid::destruct() {
    clear();
    ny = 0;
    nz = 0;
}

void BoxGrid::print(FILE* file, const char* title) const {
    std::fprintf(file, "%s (%d,%d,%d) DELTA=%g\n", title ? title : "", nx, ny, nz, delta);
    boxes_.print_rows(file, "BOXES", 6, kKeysPerLine);
}

void BoxGrid::print_keys(FILE* file, const char* title, const BVector& keys) {
    std::fputs(title ? title : "", file);
    int entries = keys.length() / kKeyBytes;
    for (int e = 1; e <= entries; ++e) {
        if ((e - 1) % kKeysPerLine == 0) std::fprintf(file, "\n %d|", e);
        const uint8_t* key = keys.data() + 1 + (e - 1) * kKeyBytes;
        std::fprintf(file, " %s", key_text(key).c_str());
    }
    std::fputc('\n', file);
}

std::string BoxGrid::key_text(const uint8_t* key) {
    return format_text("(%d,%d,%d)", key[0], key[1], key[2]);
}

void BoxGridArray::resize(int count, int capacity) {
    int wanted = std::max(count, capacity);
    if (count < 0 || wanted > UINT16_MAX) length_error(wanted, UINT16_MAX, "BoxGridArray::resize");
    if (wanted > capacity_ || !grids_) {
        auto grown = std::make_unique<BoxGrid[]>(wanted + 1);
        for (int i = 0; i <= std::min<int>(count_, wanted) && grids_; ++i) grown[i] = std::move(grids_[i]);
        grids_ = std::move(grown);
        capacity_ = static_cast<uint16_t>(wanted);
    }
    count_ = static_cast<uint16_t>(count);
}

void BoxGridArray::clear() {
    if (grids_)
        for (int i = capacity_; i >= 0; --i) grids_[i].destruct();
    grids_.reset();
    count_ = 0;
    capacity_ = 0;
}
