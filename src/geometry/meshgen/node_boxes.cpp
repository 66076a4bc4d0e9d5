#include "geometry/meshgen/node_boxes.h"

#include <algorithm>
#include <cmath>

#include "geometry/mesh/core_mesh.h"

namespace {

constexpr double kNodesPerBox = 2;
constexpr int kMaxBoxesPerAxis = 4096;
// A tolerance square over more boxes than this is searched by the scan instead.
constexpr long kMaxBoxesSearched = 64;

bool within(const DPoint3& where, const DPoint3& p, double tol) {
    return std::fabs(where.x - p.x) < tol && std::fabs(where.y - p.y) < tol && std::fabs(where.z - p.z) < tol;
}

int clamped_box(double t, int boxes) {
    if (!(t > 0)) return 0;
    if (t >= boxes - 1) return boxes - 1;
    return static_cast<int>(t);
}

}  // namespace

NodeBoxes::NodeBoxes(const CoreMesh& mesh, int count) {
    count = std::clamp(count, 0, mesh.nnodes);
    by_number_.reserve(count);
    for (int n = 1; n <= count; ++n) by_number_.push_back(mesh.pos[n]);
    if (count == 0) return;
    double x1 = by_number_[0].x, y1 = by_number_[0].y;
    x0_ = x1;
    y0_ = y1;
    for (const DPoint3& p : by_number_) {
        x0_ = std::min(x0_, p.x);
        y0_ = std::min(y0_, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    const double dx = x1 - x0_, dy = y1 - y0_;
    const double longest = std::max(dx, dy);
    // Boxes of about two nodes each over the plan extent (a line of nodes: over its length).
    const double area = std::max(dx * dy, longest * longest * 1e-6);
    size_ = longest > 0 ? std::max(std::sqrt(area * kNodesPerBox / count), longest / kMaxBoxesPerAxis) : 1;
    if (!std::isfinite(size_) || !(size_ > 0)) size_ = 1;
    nx_ = std::min(static_cast<int>(dx / size_) + 1, kMaxBoxesPerAxis);
    ny_ = std::min(static_cast<int>(dy / size_) + 1, kMaxBoxesPerAxis);
    std::vector<int> counts(static_cast<size_t>(nx_) * ny_ + 1, 0);
    auto box_of = [&](const DPoint3& p) { return static_cast<size_t>(row(p.y)) * nx_ + column(p.x); };
    for (const DPoint3& p : by_number_) ++counts[box_of(p) + 1];
    for (size_t b = 1; b < counts.size(); ++b) counts[b] += counts[b - 1];
    first_ = counts;
    nodes_.assign(count, 0);
    points_.assign(count, DPoint3{});
    for (int n = 1; n <= count; ++n) {
        const int slot = counts[box_of(by_number_[n - 1])]++;
        nodes_[slot] = n;
        points_[slot] = by_number_[n - 1];
    }
}

// The cast comes after the clamp, so a point far outside the grid (or a huge tolerance)
// cannot overflow it; a clamped index is still monotone in the coordinate, so every node
// within the tolerance lies in the boxes between the two corners' indices.
// A coordinate that is not a number goes to box 0: it matches no point anyway.
int NodeBoxes::column(double x) const { return clamped_box((x - x0_) / size_, nx_); }

int NodeBoxes::row(double y) const { return clamped_box((y - y0_) / size_, ny_); }

int NodeBoxes::scan(const DPoint3& where, double tol) const {
    for (size_t i = 0; i < by_number_.size(); ++i)
        if (within(where, by_number_[i], tol)) return static_cast<int>(i) + 1;
    return 0;
}

int NodeBoxes::find(const DPoint3& where, double tol) const {
    if (nodes_.empty() || !(tol > 0)) return 0;
    const double lo_x = where.x - tol, hi_x = where.x + tol, lo_y = where.y - tol, hi_y = where.y + tol;
    if (!std::isfinite(lo_x) || !std::isfinite(hi_x) || !std::isfinite(lo_y) || !std::isfinite(hi_y))
        return scan(where, tol);
    const int i0 = column(lo_x), i1 = column(hi_x), j0 = row(lo_y), j1 = row(hi_y);
    if (static_cast<long>(i1 - i0 + 1) * (j1 - j0 + 1) > kMaxBoxesSearched) return scan(where, tol);
    int best = 0;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const size_t b = static_cast<size_t>(j) * nx_ + i;
            // Ascending within a box: the first match is the box's lowest.
            for (int k = first_[b]; k < first_[b + 1]; ++k) {
                if (best && nodes_[k] >= best) break;
                if (within(where, points_[k], tol)) {
                    best = nodes_[k];
                    break;
                }
            }
        }
    return best;
}
