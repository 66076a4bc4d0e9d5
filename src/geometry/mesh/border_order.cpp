#include "geometry/mesh/border_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry/domain/box_grid.h"
#include "geometry/mesh/core_mesh.h"

namespace {

// The break of the ordered read and the squared reach leave these shares of the sizes
// compared, far above the rounding of the values and of the distances.
constexpr double kBreakMargin = 1e-12;
constexpr double kSquareMargin = 1e-9;

// The box index of a coordinate as the grid's own look-up truncates it.
int truncated_index(double q) {
    if (!(q > INT16_MIN)) return INT16_MIN;
    if (q > INT16_MAX) return INT16_MAX;
    return static_cast<int>(q);
}

// The distance as the mesh's own look-up takes it, term for term.
double distance(const DPoint3& p, const DPoint3& point) {
    return std::sqrt((p.x - point.x) * (p.x - point.x) + (p.y - point.y) * (p.y - point.y) +
                     (p.z - point.z) * (p.z - point.z));
}

}  // namespace

void BorderOrder::build(CoreMesh& mesh, int region) {
    clear();
    if (region < 1 || region > mesh.borders.length() || region > mesh.boxes.count()) return;
    BoxGrid& grid = mesh.boxes[region];
    if (grid.nx == 0 || full_border_search(mesh)) return;
    mesh_ = &mesh;
    border_ = &mesh.borders[region];
    grid_ = &grid;
    growth_ = border_growth3(mesh);
    inverse_growth_ = 1 / growth_;
    ordered_.assign(static_cast<size_t>(grid.slot_count()) + 1, 0);
}

void BorderOrder::clear() {
    mesh_ = nullptr;
    border_ = nullptr;
    grid_ = nullptr;
    ordered_ = {};
    work_ = {};
}

DPoint3 BorderOrder::centre_of(int key) const {
    const int i = key & 0xFF, j = key >> 8 & 0xFF, k = key >> 16 & 0xFF;
    const BoxGrid& g = *grid_;
    return DPoint3{g.origin.x + (i - 0.5) * g.delta, g.origin.y + (j - 0.5) * g.delta,
                   g.origin.z + (k - 0.5) * g.delta};
}

int BorderOrder::box_key(const DPoint3& point) const {
    const BoxGrid& g = *grid_;
    const double values[3] = {point.x, point.y, point.z};
    const double lower[3] = {g.origin.x, g.origin.y, g.origin.z};
    const int boxes[3] = {g.nx, g.ny, g.nz};
    int at[3];
    for (int a = 0; a < 3; ++a) at[a] = std::clamp(truncated_index((values[a] - lower[a]) / g.delta) + 1, 1, boxes[a]);
    return at[0] | at[1] << 8 | at[2] << 16;
}

double BorderOrder::centre_value(int index, const DPoint3& centre) const {
    const int n = border_->first(index);
    if (n <= 0) return std::numeric_limits<double>::infinity();
    const double value = growth_ * distance(mesh_->pos[n], centre) + border_->second(index);
    return std::isnan(value) ? std::numeric_limits<double>::infinity() : value;
}

void BorderOrder::order_box(int slot, int key) {
    const DPoint3 centre = centre_of(key);
    LVector& listed = grid_->box_list(key & 0xFF, key >> 8 & 0xFF, key >> 16 & 0xFF);
    work_.clear();
    for (int i : listed) work_.emplace_back(centre_value(i, centre), i);
    std::sort(work_.begin(), work_.end());
    for (int k = 1; k <= listed.length(); ++k) listed[k] = work_[static_cast<size_t>(k) - 1].second;
    ordered_[static_cast<size_t>(slot)] = 1;
}

double BorderOrder::least(const DPoint3& point, double h) {
    const int key = box_key(point);
    const int slot = grid_->key_slot(key);
    if (!ordered_[static_cast<size_t>(slot)]) order_box(slot, key);
    const DPoint3 centre = centre_of(key);
    const double lift = growth_ * distance(point, centre);
    const LVector& listed = grid_->box_list(key & 0xFF, key >> 8 & 0xFF, key >> 16 & 0xFF);
    for (int i : listed) {
        // Every later pair is at least its centre value less the lift at the point (the
        // value is taken as the sort took it, to the bit).
        const double at_centre = centre_value(i, centre);
        if (at_centre - lift > h + kBreakMargin * (std::fabs(at_centre) + lift + std::fabs(h))) break;
        const int n = border_->first(i);
        if (n <= 0) continue;
        const double spacing = border_->second(i);
        if (!(spacing < h)) continue;
        // Only a pair within (h - spacing) / growth of the point can lower h: the squares
        // sort out the others before the root is taken.
        const DPoint3& p = mesh_->pos[n];
        const double dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
        const double reach = (h - spacing + kBreakMargin * std::fabs(h)) * inverse_growth_;
        if (dx * dx + dy * dy + dz * dz > reach * reach * (1 + kSquareMargin)) continue;
        h = std::min(h, growth_ * distance(p, point) + spacing);
    }
    return h;
}
