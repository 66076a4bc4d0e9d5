/*
 * Finds the live mesh node closest to a point, using a plan grid built once by the constructor.
 * The constructor counts the nodes per box, turns the counts into offsets and fills one array with
 * the node numbers; the searches only read it. find visits rings of boxes around the point, and
 * take_box compares true distances in space. Positions are read from the mesh at search time, so a
 * node moved after construction may sit in the wrong box and the grid must then be built anew.
 */
#include "geometry/meshgen/nearest_nodes.h"

#include <algorithm>
#include <cmath>

#include "geometry/mesh/core_mesh.h"

namespace {

constexpr double kNodesPerBox = 2;
constexpr int kMaxBoxesPerAxis = 4096;

double distance2(const DPoint3& a, const DPoint3& b) {
    const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

bool live(const CoreMesh& m, int n) { return (m.nodeflags[n] & NodeFlag::LIVE) != 0; }

}  // namespace

NearestNodes::NearestNodes(const CoreMesh& mesh) : mesh_(mesh) {
    int count = 0;
    double x1 = 0, y1 = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!live(mesh, n)) continue;
        const DPoint3& p = mesh.pos[n];
        if (count == 0) {
            x0_ = x1 = p.x;
            y0_ = y1 = p.y;
        }
        x0_ = std::min(x0_, p.x);
        y0_ = std::min(y0_, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
        ++count;
    }
    // Leaves nodes_ empty and the grid without boxes, which find tests before it computes a box.
    if (count == 0) return;
    const double dx = x1 - x0_, dy = y1 - y0_;
    const double longest = std::max(dx, dy);
    // Boxes of about two nodes each over the plan extent (a line of nodes: over its length).
    const double area = std::max(dx * dy, longest * longest * 1e-6);
    // For 50 nodes over 10 by 10 the size is sqrt(100 * 2 / 50) = 2. If all nodes coincide in the
    // plan, one box of size 1 holds them.
    size_ = longest > 0 ? std::max(std::sqrt(area * kNodesPerBox / count), longest / kMaxBoxesPerAxis) : 1;
    nx_ = std::min(static_cast<int>(dx / size_) + 1, kMaxBoxesPerAxis);
    ny_ = std::min(static_cast<int>(dy / size_) + 1, kMaxBoxesPerAxis);
    std::vector<int> counts(static_cast<size_t>(nx_) * ny_ + 1, 0);
    auto box_of = [&](const DPoint3& p) { return row(p.y) * nx_ + column(p.x); };
    for (int n = 1; n <= mesh.nnodes; ++n)
        if (live(mesh, n)) ++counts[box_of(mesh.pos[n]) + 1];
    // Counts of 2, 0 and 3 were stored one place up as 0, 2, 0, 3 and become the offsets 0, 2, 2,
    // 5.
    for (size_t b = 1; b < counts.size(); ++b) counts[b] += counts[b - 1];
    // Copied before the fill below, which advances counts as write positions.
    first_ = counts;
    nodes_.assign(count, 0);
    for (int n = 1; n <= mesh.nnodes; ++n)
        if (live(mesh, n)) nodes_[counts[box_of(mesh.pos[n])]++] = n;
}

int NearestNodes::column(double x) const { return std::clamp(static_cast<int>((x - x0_) / size_), 0, nx_ - 1); }

int NearestNodes::row(double y) const { return std::clamp(static_cast<int>((y - y0_) / size_), 0, ny_ - 1); }

void NearestNodes::take_box(int i, int j, const DPoint3& point, int& best, double& best2) const {
    const int b = j * nx_ + i;
    for (int e = first_[b]; e < first_[b + 1]; ++e) {
        const int n = nodes_[e];
        const double d2 = distance2(point, mesh_.pos[n]);
        // Boxes are not visited in node order, so equal distances need the explicit choice of the
        // lower number.
        if (best == 0 || d2 < best2 || (d2 == best2 && n < best)) {
            best = n;
            best2 = d2;
        }
    }
}

int NearestNodes::find(const DPoint3& point, double limit) const {
    if (nodes_.empty()) return 0;
    // A point outside the grid searches from the nearest box; the rings' bound counts
    // from there, so it stays a lower bound of the plan distance.
    const int ci = column(point.x), cj = row(point.y);
    int best = 0;
    double best2 = 0;
    const int widest = std::max(nx_, ny_);
    for (int k = 0; k <= widest; ++k) {
        const int i0 = ci - k, i1 = ci + k, j0 = cj - k, j1 = cj + k;
        for (int i = std::max(0, i0); i <= std::min(nx_ - 1, i1); ++i) {
            if (j0 >= 0) take_box(i, j0, point, best, best2);
            if (k > 0 && j1 < ny_) take_box(i, j1, point, best, best2);
        }
        // The rows above included the corners, so the columns leave them out.
        for (int j = std::max(0, j0 + 1); j <= std::min(ny_ - 1, j1 - 1); ++j) {
            if (i0 >= 0) take_box(i0, j, point, best, best2);
            if (k > 0 && i1 < nx_) take_box(i1, j, point, best, best2);
        }
        // A node beyond ring k lies more than k box widths away in the plan.
        const double reach = k * size_;
        // Strictly greater, so that a node of lower number at exactly the same distance is still
        // met.
        if (best > 0 && reach * reach > best2) break;
        if (reach > limit) break;
    }
    return best > 0 && best2 <= limit * limit ? best : 0;
}

int NearestNodes::scan(const CoreMesh& mesh, const DPoint3& point) {
    int best = 0;
    double best2 = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!live(mesh, n)) continue;
        const double d2 = distance2(point, mesh.pos[n]);
        // Strictly less keeps the lowest number among equals.
        if (best == 0 || d2 < best2) {
            best = n;
            best2 = d2;
        }
    }
    return best;
}
