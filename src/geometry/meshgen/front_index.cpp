// FrontSegmentIndex: building the grid from the front, and keeping it in step with the
// segments and nodes the front reports as changed.
#include "geometry/meshgen/front_index.h"

#include <algorithm>
#include <cmath>

#include "baselib/numerics/point_math.h"
#include "geometry/meshgen/front_base.h"

namespace {

// Upper limit on columns times rows: 4194304 buckets. build doubles the bucket side until the grid
// fits.
constexpr size_t kMostBuckets = size_t{1} << 22;
constexpr double kBucketsPerSegment = 2;   // bucket side, in mean segment lengths
constexpr double kAxisTolerance = 1e-12;

// Lengths and boxes in mapped coordinates are taken as plane distances, which needs unit,
// perpendicular axes. A zero axis fails, since its square differs from 1 by 1, and so does NaN,
// since the comparisons are then false.
bool orthonormal(const NodeFront& mapping) {
    using point_math::dot;
    const DPoint3& a = mapping.plane_axis1;
    const DPoint3& b = mapping.plane_axis2;
    return std::fabs(dot(a, a) - 1) < kAxisTolerance && std::fabs(dot(b, b) - 1) < kAxisTolerance &&
           std::fabs(dot(a, b)) < kAxisTolerance;
}

// The last element fills the gap, so the list's order is not kept. A value that is absent leaves
// the list as it was.
void drop_value(std::vector<int32_t>& list, int32_t value) {
    auto at = std::find(list.begin(), list.end(), value);
    if (at == list.end()) return;
    *at = list.back();
    list.pop_back();
}

}  // namespace

bool FrontSegmentIndex::live(const FrontMesh& front, int s) const {
    return s >= 1 && s <= front.ncells && (front.cellflags[s] & CellFlag::LIVE);
}

// A build empties both touched lists, so the loops below then have nothing to do. Only invalidate
// or a new front numbering leads to a rebuild; a changed mapping alone is not noticed here.
bool FrontSegmentIndex::sync(FrontMesh& front, const NodeFront& mapping) {
    if (!built_ || numbering_ != front.numbering) build(front, mapping);
    if (!usable_) return false;
    // Rewired segments first, so that a moved node finds its segments under their
    // present ends.
    for (int32_t s : front.touched_cells) reenter(front, mapping, s);
    for (int32_t n : front.touched_nodes) {
        if (n < 1 || static_cast<size_t>(n) >= node_segments_.size()) continue;
        // A copy, because reenter removes from and appends to this very list.
        std::vector<int32_t> segments = node_segments_[n];
        for (int32_t s : segments) reenter(front, mapping, s);
    }
    front.touched_cells.clear();
    front.touched_nodes.clear();
    return true;
}

// Two passes: the first finds the bounds and mean length that size the grid, the second enters the
// segments. built_ is set even when the mapping is unusable, so sync does not rebuild at each
// call.
void FrontSegmentIndex::build(FrontMesh& front, const NodeFront& mapping) {
    built_ = true;
    numbering_ = front.numbering;
    front.touched_cells.clear();
    front.touched_nodes.clear();
    usable_ = orthonormal(mapping);
    buckets_.clear();
    entered_.assign(static_cast<size_t>(front.ncells) + 1, Box{});
    ends_.assign(2 * (static_cast<size_t>(front.ncells) + 1), 0);
    node_segments_.assign(static_cast<size_t>(front.nnodes) + 1, {});
    seen_.assign(static_cast<size_t>(front.ncells) + 1, 0u);
    query_ = 0;
    if (!usable_) return;
    DPoint2 lo{1e300, 1e300}, hi{-1e300, -1e300};
    double total = 0;
    int count = 0;
    for (int s = 1; s <= front.ncells; ++s) {
        if (!live(front, s)) continue;
        DPoint2 a = mapping.mapped_point(front.pos[front.nodix(s, 1)]);
        DPoint2 b = mapping.mapped_point(front.pos[front.nodix(s, 2)]);
        lo = DPoint2{std::min({lo.x, a.x, b.x}), std::min({lo.y, a.y, b.y})};
        hi = DPoint2{std::max({hi.x, a.x, b.x}), std::max({hi.y, a.y, b.y})};
        total += std::hypot(b.x - a.x, b.y - a.y);
        ++count;
    }
    if (count == 0) {
        origin_ = DPoint2{};
        bucket_ = 1;
        columns_ = rows_ = 1;
    } else {
        double extent = std::max(hi.x - lo.x, hi.y - lo.y);
        // With 100 segments of total length 50 the side is 2 * 0.5 = 1. The extent term keeps it
        // positive when the segments have no length but lie apart, and holds each count near 1e9
        // at most, so the product below fits 64 bits.
        bucket_ = std::max(kBucketsPerSegment * total / count, extent * 1e-9);
        if (!(bucket_ > 0)) bucket_ = 1;
        // The added 1 gives a flat extent one bucket: 10 by 4 with side 1 makes 11 * 5 = 55.
        auto cells_along = [&](double length) { return static_cast<size_t>(length / bucket_) + 1; };
        while (cells_along(hi.x - lo.x) * cells_along(hi.y - lo.y) > kMostBuckets) bucket_ *= 2;
        origin_ = lo;
        columns_ = static_cast<int>(cells_along(hi.x - lo.x));
        rows_ = static_cast<int>(cells_along(hi.y - lo.y));
    }
    buckets_.assign(static_cast<size_t>(columns_) * rows_, {});
    for (int s = 1; s <= front.ncells; ++s)
        if (live(front, s)) enter(front, mapping, s);
}

// Positions beyond the grid fall in its border columns: with origin 0, side 1 and 11 columns, -3
// gives 0 and 25.4 gives 10. Segments and queries are clamped alike, so overlapping boxes still
// share a bucket after nodes move outside the first bounds.
int FrontSegmentIndex::column(double x) const {
    double i = std::floor((x - origin_.x) / bucket_);
    if (!(i > 0)) return 0;   // NaN included
    return i >= columns_ - 1 ? columns_ - 1 : static_cast<int>(i);
}

int FrontSegmentIndex::row(double y) const {
    double j = std::floor((y - origin_.y) / bucket_);
    if (!(j > 0)) return 0;
    return j >= rows_ - 1 ? rows_ - 1 : static_cast<int>(j);
}

FrontSegmentIndex::Box FrontSegmentIndex::box_of(const DPoint2& lo, const DPoint2& hi) const {
    return Box{column(lo.x), row(lo.y), column(hi.x), row(hi.y)};
}

// Expects s not to be entered already; reenter takes it out first.
void FrontSegmentIndex::enter(const FrontMesh& front, const NodeFront& mapping, int s) {
    size_t slot = static_cast<size_t>(s);
    if (slot >= entered_.size()) {
        entered_.resize(slot + 1, Box{});
        ends_.resize(2 * (slot + 1), 0);
        seen_.resize(slot + 1, 0u);
    }
    int a = front.nodix(s, 1), b = front.nodix(s, 2);
    DPoint2 pa = mapping.mapped_point(front.pos[a]);
    DPoint2 pb = mapping.mapped_point(front.pos[b]);
    Box box = box_of(DPoint2{std::min(pa.x, pb.x), std::min(pa.y, pb.y)},
                     DPoint2{std::max(pa.x, pb.x), std::max(pa.y, pb.y)});
    for (int j = box.j0; j <= box.j1; ++j)
        for (int i = box.i0; i <= box.i1; ++i) buckets_[static_cast<size_t>(j) * columns_ + i].push_back(s);
    // Box and ends are recorded as entered, because the front may have moved or rewired them by
    // the time take_out needs them.
    entered_[slot] = box;
    ends_[2 * slot] = a;
    ends_[2 * slot + 1] = b;
    size_t most = static_cast<size_t>(std::max(a, b));
    if (most >= node_segments_.size()) node_segments_.resize(most + 1);
    node_segments_[a].push_back(s);
    if (b != a) node_segments_[b].push_back(s);
}

// Works from the recorded box and ends alone. Both are reset afterwards, so a second call for the
// same segment does nothing.
void FrontSegmentIndex::take_out(int s) {
    size_t slot = static_cast<size_t>(s);
    if (slot >= entered_.size()) return;
    Box& box = entered_[slot];
    for (int j = box.j0; j <= box.j1; ++j)
        for (int i = box.i0; i <= box.i1; ++i) drop_value(buckets_[static_cast<size_t>(j) * columns_ + i], s);
    box = Box{};
    for (int k = 0; k < 2; ++k) {
        int32_t n = ends_[2 * slot + k];
        if (n >= 1 && static_cast<size_t>(n) < node_segments_.size()) drop_value(node_segments_[n], s);
        ends_[2 * slot + k] = 0;
    }
}

// A segment no longer live is taken out and stays out.
void FrontSegmentIndex::reenter(const FrontMesh& front, const NodeFront& mapping, int s) {
    if (s < 1) return;
    take_out(s);
    if (live(front, s)) enter(front, mapping, s);
}
