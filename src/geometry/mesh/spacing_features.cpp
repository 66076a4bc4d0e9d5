// The wanted cell size (spacing) at a point of the mesh: the mesh's default spacing,
// the spacing of a region's border nodes grown linearly with the distance from them,
// and the mesh-spacing controls (feature ids) that apply there. A feature id names one
// MESH_SPACING or MESH_DENSITY entry of the descriptor: its constant value, or its
// formula evaluated at the point when the value is 0. In 3D a box grid over a region's
// border list keeps each look-up to the pairs that can matter in the point's box.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <limits>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/border_order.h"
#include "geometry/mesh/border_tree.h"
#include "geometry/mesh/core_mesh.h"
#include "language/descriptor/parse_context.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {

// The smallest spacing of the features at the point, or start for an empty list. Ids is
// any range of feature ids (the caller's own list: nothing is copied per point).
template <typename Ids>
double feature_spacing(const PDEData* run, const DPoint3& point, const Ids& ids, PlanEvaluator& evaluator,
                       double start) {
    if (ids.begin() == ids.end() || !run || !run->parse_link) return start;
    const ParseRecord& record = run->parse_link->record();
    double h = start;
    for (int id : ids) {
        if (id < 1 || id > record.spacing_trees.count()) continue;
        double s = id <= record.spacing_values.length() ? record.spacing_values[id] : 0;
        if (s == 0) s = evaluator.eval_root_p2(record.spacing_trees[id], DPoint2{point.x, point.y});
        h = std::min(h, s);
    }
    return h;
}

// GROW2D, or its late default where the run has none.
double growth_of(const PDEData* run) { return run && run->grow2d > 0 ? run->grow2d : 0.25; }

double distance(const DPoint3& p, const DPoint3& point) {
    return std::sqrt((p.x - point.x) * (p.x - point.x) + (p.y - point.y) * (p.y - point.y) +
                     (p.z - point.z) * (p.z - point.z));
}

// The running answer of bspace_feature: the smallest GROW2D * d + s so far and the two
// smallest distances. Every term is taken the same way whatever finds it, so the index
// and the plain scan agree to the bit.
struct NearestTerms {
    double h;
    double nearest = 1e37, second = 1e37;
    double mean_bound = -1;   // a lower bound of the mean that the search stopped at, or -1

    void take(double growth, double d, double s) {
        h = std::min(h, growth * d + s);
        if (d < nearest) {
            second = nearest;
            nearest = d;
        } else if (d < second) {
            second = d;
        }
    }
};

// The bucket column or row of a coordinate, clamped to the grid (NaN to the first).
int bucket_of(double v, double origin, double cell, int n) {
    const double b = std::floor((v - origin) / cell);
    if (!(b > 0)) return 0;
    return b >= n - 1 ? n - 1 : static_cast<int>(b);
}

void take_bucket(const CoreMesh::BorderIndex& index, int i, int j, const DPoint3& point, double growth,
                 NearestTerms& terms) {
    const int b = j * index.nx + i;
    for (int e = index.first[b]; e < index.first[b + 1]; ++e) {
        const CoreMesh::BorderIndex::Entry& entry = index.entries[e];
        terms.take(growth, distance(entry.at, point), entry.s);
    }
}

// Visits the buckets in square rings of growing Chebyshev distance k around the point's
// bucket. The nodes beyond ring k are more than k - 1 bucket widths away (one width
// spare for rounding), so none can lower h once GROW2D times that bound plus the
// list's smallest spacing reaches it, nor change the two smallest distances once the
// bound reaches the second.
void take_near(const CoreMesh::BorderIndex& index, const DPoint3& point, double growth, bool distances,
               double mean_share, NearestTerms& terms) {
    if (index.entries.empty()) return;
    const int qi = bucket_of(point.x, index.x0, index.cell, index.nx);
    const int qj = bucket_of(point.y, index.y0, index.cell, index.ny);
    const int last = std::max({qi, index.nx - 1 - qi, qj, index.ny - 1 - qj});
    for (int k = 0; k <= last; ++k) {
        const int i0 = std::max(0, qi - k), i1 = std::min(index.nx - 1, qi + k);
        if (qj - k >= 0)
            for (int i = i0; i <= i1; ++i) take_bucket(index, i, qj - k, point, growth, terms);
        if (k > 0 && qj + k < index.ny)
            for (int i = i0; i <= i1; ++i) take_bucket(index, i, qj + k, point, growth, terms);
        if (k > 0) {
            const int j0 = std::max(0, qj - k + 1), j1 = std::min(index.ny - 1, qj + k - 1);
            if (qi - k >= 0)
                for (int j = j0; j <= j1; ++j) take_bucket(index, qi - k, j, point, growth, terms);
            if (qi + k < index.nx)
                for (int j = j0; j <= j1; ++j) take_bucket(index, qi + k, j, point, growth, terms);
        }
        const double beyond = std::max(0, k - 1) * index.cell;
        if (growth * beyond + index.smallest_spacing < terms.h) continue;
        if (!distances || beyond >= terms.second) return;
        // Neither distance can fall below the bound beyond; the spacing only falls: the
        // mean is sure to stay above the share of it.
        const double lower = (std::min(terms.nearest, beyond) + std::min(terms.second, beyond)) / 2;
        if (mean_share > 0 && lower > mean_share * terms.h) {
            terms.mean_bound = lower;
            return;
        }
    }
}

void add_ids(std::vector<int>& ids, const NVector& list) {
    for (int id : list)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

void add_region_ids(std::vector<int>& ids, const Domain& domain, int region) {
    if (region > 0 && region <= domain.regions.count()) add_ids(ids, domain.regions[region].spaces);
}

}  // namespace

double CoreMesh::border_feature(int node, PlanEvaluator& evaluator) const {
    TRACE_OWNED("CoreMesh::border_feature", thread);
    std::vector<int> ids;
    const int id = nbdid[node];
    switch (nodekind[node]) {
        case NodeKind::Interior: exec_error("Interior Node in Border_Feature!");
        case NodeKind::Edge:
            if (domain && id > 0 && id <= domain->edges.count()) {
                const Edge& edge = domain->edges[id];
                add_ids(ids, edge.spaces);
                for (int r : edge.regions) add_region_ids(ids, *domain, r);
                for (int f : edge.faces)
                    if (f > 0 && f <= domain->faces.count()) add_ids(ids, domain->faces[f].spaces);
            }
            break;
        case NodeKind::Joint:
            // The joint's own regions and edges.
            if (domain && id > 0 && id <= domain->joints.count()) {
                const Joint& joint = domain->joints[id];
                for (int r : joint.regions) add_region_ids(ids, *domain, r);
                for (int e : joint.edges)
                    if (e > 0 && e <= domain->edges.count()) add_ids(ids, domain->edges[e].spaces);
            }
            break;
        case NodeKind::Face:
            if (domain && id > 0 && id <= domain->faces.count()) {
                const Face& face = domain->faces[id];
                add_ids(ids, face.spaces);
                add_region_ids(ids, *domain, face.lreg);
                add_region_ids(ids, *domain, face.rreg);
            }
            break;
        default: break;   // External and Pboundary nodes have no features
    }
    return feature_spacing(run(), pos[node], ids, evaluator, default_spacing);
}

void CoreMesh::build_border_index(const LDVector& border, BorderIndex& index) const {
    index.list = &border;
    index.count = border.count();
    index.usable = false;
    index.first.clear();
    std::vector<BorderIndex::Entry> loose;
    double lo_x = 0, lo_y = 0, hi_x = 0, hi_y = 0;
    index.smallest_spacing = std::numeric_limits<double>::infinity();
    for (int i = 1; i <= border.count(); ++i) {
        const int n = border.first(i);
        if (n <= 0) continue;
        const DPoint3& p = pos[n];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
        if (loose.empty()) lo_x = hi_x = p.x, lo_y = hi_y = p.y;
        lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
        lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
        const double s = border.second(i);
        if (s < index.smallest_spacing) index.smallest_spacing = s;   // a NaN term never counts
        loose.push_back({p, s});
    }
    // About one border spacing per bucket along a border, at most some 4n buckets.
    const double n = static_cast<double>(std::max<size_t>(loose.size(), 1));
    const double wx = hi_x - lo_x, wy = hi_y - lo_y;
    double cell = std::max(2 * (wx + wy) / n, std::sqrt(wx * wy / (4 * n)));
    if (!(cell > 0) || !std::isfinite(cell)) cell = 1;
    index.x0 = lo_x, index.y0 = lo_y, index.cell = cell;
    index.nx = static_cast<int>(wx / cell) + 1, index.ny = static_cast<int>(wy / cell) + 1;
    // A counting sort of the entries by bucket.
    index.first.assign(static_cast<size_t>(index.nx) * index.ny + 1, 0);
    std::vector<int> buckets(loose.size());
    for (size_t e = 0; e < loose.size(); ++e) {
        buckets[e] = bucket_of(loose[e].at.y, lo_y, cell, index.ny) * index.nx + bucket_of(loose[e].at.x, lo_x, cell, index.nx);
        ++index.first[buckets[e] + 1];
    }
    for (size_t b = 1; b < index.first.size(); ++b) index.first[b] += index.first[b - 1];
    index.entries.resize(loose.size());
    std::vector<int> next(index.first.begin(), index.first.end() - 1);
    for (size_t e = 0; e < loose.size(); ++e) index.entries[next[buckets[e]]++] = loose[e];
    index.usable = true;
}

double CoreMesh::bspace_feature(const DPoint3& point, const LDVector& border, const NVector& features,
                                PlanEvaluator& evaluator, double* out, const BorderIndex* index,
                                double mean_share) const {
    const double growth = growth_of(run());
    NearestTerms terms{default_spacing};
    if (index && index->usable && index->list == &border && index->count == border.count()) {
        take_near(*index, point, growth, out != nullptr, mean_share, terms);
    } else {
        for (int i = 1; i <= border.count(); ++i) {
            const int n = border.first(i);
            if (n > 0) terms.take(growth, distance(pos[n], point), border.second(i));
        }
    }
    if (out) *out = terms.mean_bound >= 0 ? terms.mean_bound : (terms.nearest + terms.second) / 2;
    return feature_spacing(run(), point, features, evaluator, terms.h);
}

// ---- the border boxes of 3D spacing look-ups ----

namespace {

// GROW3D, or its late default where the run has none.
double growth3_of(const PDEData* run) { return run && run->grow3d > 0 ? run->grow3d : 0.25; }

bool full_border_search(const PDEData* run) { return run && run->dofullborder; }

// The centre of box (i, j, k) of the grid.
DPoint3 box_centre(const BoxGrid& grid, int i, int j, int k) {
    return DPoint3{grid.origin.x + (i - 0.5) * grid.delta, grid.origin.y + (j - 0.5) * grid.delta,
                   grid.origin.z + (k - 0.5) * grid.delta};
}

// The pairs of the list with a node, each with its list position.
std::vector<BorderTree::Pair> border_pairs(const CoreMesh& mesh, const LDVector& list) {
    std::vector<BorderTree::Pair> pairs;
    pairs.reserve(static_cast<size_t>(list.count()));
    for (int e = 1; e <= list.count(); ++e)
        if (list.first(e) > 0) pairs.push_back({mesh.pos[list.first(e)], list.second(e), e});
    return pairs;
}

// Sorts the list positions ascending without repeats. A box lists a few hundred
// positions out of a border list of any length: when their range is short beside their
// count, a bit a position over that range sorts them in one pass.
void sort_unique(std::vector<int32_t>& positions, std::vector<uint64_t>& bits) {
    if (positions.empty()) return;
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    const int32_t first = *low;
    const size_t words = (static_cast<size_t>(*high - first) >> 6) + 1;
    if (words > 8 * positions.size()) {
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        return;
    }
    bits.assign(words, 0);
    for (int32_t p : positions) {
        const auto offset = static_cast<uint32_t>(p - first);
        bits[offset >> 6] |= uint64_t{1} << (offset & 63);
    }
    positions.clear();
    for (size_t w = 0; w < words; ++w)
        for (uint64_t word = bits[w]; word != 0; word &= word - 1)
            positions.push_back(first + static_cast<int32_t>(64 * w + static_cast<size_t>(std::countr_zero(word))));
}

}  // namespace

double features_spacing(const CoreMesh& mesh, const DPoint3& point, const NVector& features,
                        PlanEvaluator& evaluator, double h) {
    return feature_spacing(mesh.run(), point, features, evaluator, h);
}

double border_growth3(const CoreMesh& mesh) { return growth3_of(mesh.run()); }

bool full_border_search(const CoreMesh& mesh) { return full_border_search(mesh.run()); }

double CoreMesh::boxed_bspace_feature(const DPoint3& point, const LDVector& border, BoxGrid& grid,
                                      const NVector& features, PlanEvaluator& evaluator) const {
    if (grid.nx == 0 || full_border_search(run())) return bspace_feature(point, border, features, evaluator, nullptr);
    const double growth = growth3_of(run());
    double h = default_spacing;
    grid.gather(point, true);
    if (grid.hits().size() != 1) exec_error("Too Many Border Boxes");
    for (int i : *grid.hits().front()) {
        const int n = border.first(i);
        if (n > 0) h = std::min(h, growth * distance(pos[n], point) + border.second(i));
    }
    return feature_spacing(run(), point, features, evaluator, h);
}

double CoreMesh::build_border_boxes(int region) {
    TRACE_OWNED("CoreMesh::build_border_boxes", thread);
    if (region < 1 || region > borders.length() || borders[region].count() == 0) return 0;
    const LDVector& list = borders[region];
    borders_boxed = false;
    DRect3 box;
    bool first = true;
    double sum = 0;
    int listed = 0;
    for (int i = 1; i <= list.count(); ++i) {
        const int n = list.first(i);
        if (n <= 0) continue;
        const DPoint3& p = pos[n];
        if (first) box = DRect3{p.x, p.y, p.z, p.x, p.y, p.z}, first = false;
        box.x0 = std::min(box.x0, p.x), box.x1 = std::max(box.x1, p.x);
        box.y0 = std::min(box.y0, p.y), box.y1 = std::max(box.y1, p.y);
        box.z0 = std::min(box.z0, p.z), box.z1 = std::max(box.z1, p.z);
        sum += list.second(i);
        ++listed;
    }
    if (listed == 0) return 0;
    // Border spacings of 0 leave no mean to size the boxes by: the grid then takes the
    // extent's fiftieth, and one unit for a list of one point.
    double start = sum / listed;
    if (!(start > 0)) start = std::max({box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0}) / BoxGrid::kMaxBoxes;
    if (!(start > 0)) start = 1;
    if (boxes.count() < region) boxes.resize(region, region);
    BoxGrid& grid = boxes[region];
    const double s = grid.build(box, 0, start);
    const bool timing = report_flags::timing();
    const uint32_t started = timing ? GlobalData::elapsed_ms(0) : 0;
    const double growth = growth3_of(run());
    // A point of a box lies within sqrt(3) s / 2 of its centre, so a pair whose value at
    // the centre exceeds the centre's smallest by sqrt(3) G s or more is beaten
    // everywhere in the box.
    const double allowance = std::sqrt(3.0) * growth * s;
    BorderTree tree;
    tree.build(border_pairs(*this, list), growth);
    std::vector<int32_t> chosen;
    std::vector<uint64_t> bits;
    for (int i = 1; i <= grid.nx; ++i)
        for (int j = 1; j <= grid.ny; ++j)
            for (int k = 1; k <= grid.nz; ++k) {
                const DPoint3 c = box_centre(grid, i, j, k);
                chosen.clear();
                // The pair of least value (the first of equals in list order) and the
                // one it took the lead from in a scan of the list: the least of those
                // before it.
                const BorderTree::Least holder = tree.least(c, BorderTree::kAll);
                const double least = std::min(default_spacing, holder.value);
                tree.collect(c, least + allowance, s / 2, chosen);
                if (holder.index) {
                    chosen.push_back(holder.index);
                    const BorderTree::Least runner_up = tree.least(c, holder.index);
                    if (runner_up.index) chosen.push_back(runner_up.index);
                }
                sort_unique(chosen, bits);
                // The centre's own box, without finding it again for every entry.
                LVector& listed_here = grid.box_list(i, j, k);
                for (int e : chosen) listed_here.push(e);
            }
    if (timing)
        if (FILE* own = thread_file())
            std::fprintf(own, "borderboxes TIME = %d MS\n", static_cast<int>(GlobalData::elapsed_ms(started)));
    borders_boxed = true;
    return s;
}
