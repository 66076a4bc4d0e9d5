#include "geometry/domain/region_search.h"

#include <algorithm>
#include <cstdlib>

#include "geometry/domain/domain.h"

namespace {
// Bands per edge entry of a region, and the most bands a region gets.
constexpr int kMaxBands = 1 << 16;
constexpr double kEverywhere = 1e300;
}  // namespace

DRect3 search_box(const Edge& edge) {
    switch (edge.shape) {
        case shape_line:
        case shape_arc:
        case shape_erc:
        case shape_cubic:
        case shape_vline:
            return edge.curve_box();
        default:
            return DRect3{-kEverywhere, -kEverywhere, 0, kEverywhere, kEverywhere, 0};
    }
}

// floor((y - y0) / height) clamped to the bands: rounding keeps it monotone in y, so an
// entry listed from band(low) to band(high) is listed in the band of every y between.
int RegionSearch::Bands::band(double y) const {
    double at = (y - y0) / height;
    if (!(at > 0)) return 0;
    return at >= count ? count - 1 : static_cast<int>(at);
}

RegionSearch::RegionSearch(const Domain& domain) : domain_(domain), bands_(domain.regions.count() + 1) {
    for (int r = 1; r <= domain.regions.count(); ++r) build_bands(r);
    for (int r = domain.regions.count(); r >= 1; --r)
        if (domain.regions[r].kind == includereg) ordinary_.push_back(r);
}

void RegionSearch::build_bands(int region) {
    const Region& r = domain_.regions[region];
    const double fuzz = domain_.bounds.fuzz;
    int entries = 0;
    for (int l : r.loops) entries += domain_.loops[std::abs(l)].edges.length();
    Bands& b = bands_[region];
    b.count = std::clamp(entries, 1, kMaxBands);
    b.y0 = r.box.y0;
    double extent = r.box.y1 - r.box.y0;
    b.height = extent > 0 ? extent / b.count : 1;
    b.entries.assign(b.count, {});
    for (int l : r.loops)
        for (int e : domain_.loops[std::abs(l)].edges) {
            const DRect3 box = search_box(domain_.edges[std::abs(e)]);
            for (int i = b.band(box.y0 - fuzz); i <= b.band(box.y1 + fuzz); ++i) b.entries[i].push_back(std::abs(e));
        }
}

// Domain::test_region with only the entries of the point's band: an edge whose box,
// widened by fuzz, lies above or below the point answers -1 there and counts nothing.
int RegionSearch::test_region(const DPoint2& point, int region) const {
    const Region& r = domain_.regions[region];
    const DRect3& box = r.box;
    if (r.loops.empty() || point.x < box.x0 || point.x > box.x1 || point.y < box.y0 || point.y > box.y1) return -1;
    const Bands& b = bands_[region];
    int crossings = 0;
    for (int e : b.entries[b.band(point.y)]) {
        int answer = domain_.edges[e].crossing(point, domain_.bounds.fuzz);
        if (answer == 0) return 0;
        if (answer > 0) ++crossings;
    }
    return crossings % 2 ? 1 : -1;
}

int RegionSearch::find_region(const DPoint2& point) const {
    if (!domain_.exclude_regions.empty()) {
        for (int r : domain_.exclude_regions) {
            int answer = test_region(point, r);
            if (answer == 1) return 0;
            if (answer == 0) break;
        }
    }
    for (int r : ordinary_)
        if (test_region(point, r) >= 0) return r;
    return 0;
}
