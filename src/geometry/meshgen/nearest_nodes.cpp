#include "geometry/meshgen/nearest_nodes.h"

#include <algorithm>
#include <cmath>

#include "geometry/mesh/core_mesh.h"

namespace {

constexpr double kNodesPerBox = 2;
constexpr int kMaxBoxesPerAxis = 1024;

double distance2(const DPoint3& a, const DPoint3& b) {
    const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

bool live(const CoreMesh& m, int n) { return (m.nodeflags[n] & NodeFlag::LIVE) != 0; }

}  // namespace

NearestNodes::NearestNodes(const CoreMesh& mesh) : mesh_(mesh) {
    int count = 0;
    DPoint3 high{};
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!live(mesh, n)) continue;
        const DPoint3& p = mesh.pos[n];
        if (count == 0) low_ = high = p;
        low_ = DPoint3{std::min(low_.x, p.x), std::min(low_.y, p.y), std::min(low_.z, p.z)};
        high = DPoint3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        ++count;
    }
    if (count == 0) return;
    const double dx = high.x - low_.x, dy = high.y - low_.y, dz = high.z - low_.z;
    const double extent = std::max({dx, dy, dz});
    // Boxes over the two largest extents (a surface mesh is nearly flat); the third
    // axis gets as many as its extent asks for.
    const double sorted[3] = {dx, dy, dz};
    double a = std::max({sorted[0], sorted[1], sorted[2]});
    double b = sorted[0] + sorted[1] + sorted[2] - a - std::min({sorted[0], sorted[1], sorted[2]});
    double area = a * std::max(b, a * 1e-3);
    size_ = extent > 0 ? std::sqrt(area * kNodesPerBox / count) : 1;
    if (!(size_ > 0)) size_ = extent > 0 ? extent : 1;
    auto boxes = [&](double d) { return std::clamp(static_cast<int>(d / size_) + 1, 1, kMaxBoxesPerAxis); };
    nx_ = boxes(dx);
    ny_ = boxes(dy);
    nz_ = boxes(dz);
    const size_t total = static_cast<size_t>(nx_) * ny_ * nz_;
    std::vector<int> counts(total + 1, 0);
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!live(mesh, n)) continue;
        int i, j, k;
        axis_index(mesh.pos[n], i, j, k);
        ++counts[box_of(i, j, k) + 1];
    }
    for (size_t b2 = 1; b2 <= total; ++b2) counts[b2] += counts[b2 - 1];
    first_ = counts;
    nodes_.assign(count, 0);
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!live(mesh, n)) continue;
        int i, j, k;
        axis_index(mesh.pos[n], i, j, k);
        nodes_[counts[box_of(i, j, k)]++] = n;
    }
}

void NearestNodes::axis_index(const DPoint3& p, int& i, int& j, int& k) const {
    i = std::clamp(static_cast<int>((p.x - low_.x) / size_), 0, nx_ - 1);
    j = std::clamp(static_cast<int>((p.y - low_.y) / size_), 0, ny_ - 1);
    k = std::clamp(static_cast<int>((p.z - low_.z) / size_), 0, nz_ - 1);
}

int NearestNodes::find(const DPoint3& point) const {
    if (nodes_.empty()) return 0;
    int ci, cj, ck;
    axis_index(point, ci, cj, ck);
    int best = 0;
    double best2 = 0;
    const int widest = std::max({nx_, ny_, nz_});
    for (int shell = 0; shell <= widest; ++shell) {
        for (int k = std::max(0, ck - shell); k <= std::min(nz_ - 1, ck + shell); ++k)
            for (int j = std::max(0, cj - shell); j <= std::min(ny_ - 1, cj + shell); ++j)
                for (int i = std::max(0, ci - shell); i <= std::min(nx_ - 1, ci + shell); ++i) {
                    if (std::max({std::abs(i - ci), std::abs(j - cj), std::abs(k - ck)}) != shell) continue;
                    const int b = box_of(i, j, k);
                    for (int e = first_[b]; e < first_[b + 1]; ++e) {
                        const int n = nodes_[e];
                        const double d2 = distance2(point, mesh_.pos[n]);
                        if (best == 0 || d2 < best2 || (d2 == best2 && n < best)) {
                            best = n;
                            best2 = d2;
                        }
                    }
                }
        // Every node beyond this shell lies at least shell boxes from the point's box.
        if (best > 0) {
            const double reach = shell * size_;
            if (reach * reach > best2) break;
        }
    }
    return best;
}

int NearestNodes::scan(const CoreMesh& mesh, const DPoint3& point) {
    int best = 0;
    double best2 = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!live(mesh, n)) continue;
        const double d2 = distance2(point, mesh.pos[n]);
        if (best == 0 || d2 < best2) {
            best = n;
            best2 = d2;
        }
    }
    return best;
}
