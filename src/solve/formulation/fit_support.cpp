// Shared pieces of the FIT and integral computations: cell admission, regional trees,
// contact point pairing, the EDGE_DISTANCE table and the boundary-side index.
#include "solve/formulation/fit_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/locator.h"
#include "language/expressions/tree.h"

// Works with fill_buckets: the value picks one bucket, and only that bucket's sides are tested.
// The list ascends in scan order, so the first hit is also the first in the whole index. Null
// means no bucket list, a value outside the indexed range, or a gap between sides.
const FitSideIndex::Side* FitSideIndex::first_spanning(double value) const {
    if (buckets.empty()) return nullptr;
    double offset = (value - origin) / width;
    // The negated test also turns away a NaN offset, which must not reach the cast to size_t
    // below.
    if (!(offset >= 0) || offset > static_cast<double>(buckets.size())) return nullptr;
    // A value at the very top of the range has an offset equal to the bucket count; with origin 0,
    // width 2 and three buckets, 6 gives 3 and is moved back to bucket 2.
    size_t b = std::min(static_cast<size_t>(offset), buckets.size() - 1);
    for (int32_t k : buckets[b]) {
        const Side& s = sides[k];
        if (value >= s.low && value <= s.high) return &s;
    }
    return nullptr;
}

namespace fit_support {

bool present(const Tree* t) { return t && t->op != ops::realzero; }

// The range test on c comes first because it guards the read of cellflags. With a non-empty set, a
// region number beyond the set's length is refused.
bool takes_part(const Fit& fit, const CoreMesh& mesh, int c) {
    if (c < 1 || c > mesh.ncells || !(mesh.cellflags[c] & CellFlag::LIVE)) return false;
    const BitVector& regions = fit.selected_regions;
    if (regions.length() == 0) return true;
    int r = mesh.cellreg[c];
    return r >= 1 && r <= regions.length() && regions.test(r);
}

const Tree* region_form(const Fit& fit, int region) {
    if (region >= 1 && region <= fit.regional.count() && fit.regional[region]) return fit.regional[region];
    return fit.expression;
}

// Squared distances are enough, since only their order matters. A tie keeps the lower index, and a
// count of zero gives null. The result points into the list itself.
Locator* nearest_point(LocatorList& list, int count, const DPoint3& position) {
    Locator* best = nullptr;
    double best_distance = std::numeric_limits<double>::max();
    for (int j = 1; j <= count; ++j) {
        const DPoint3& p = list[j].point;
        double d = (p.x - position.x) * (p.x - position.x) + (p.y - position.y) * (p.y - position.y) +
                   (p.z - position.z) * (p.z - position.z);
        if (d < best_distance) {
            best_distance = d;
            best = &list[j];
        }
    }
    return best;
}

// The key is ordered, so (a, b) and (b, a) are separate entries; a caller that accepts either
// direction must look up both.
const SideSums::Entry* SideSums::find(int a, int b) const {
    auto it = entries_.find(key(a, b));
    return it == entries_.end() ? nullptr : &it->second;
}

namespace {

// The signed segments the table follows: the record's path, else every selected one.
std::vector<int> table_segments(const Fit& fit) {
    std::vector<int> segments;
    if (fit.path) {
        for (int k = 1; k <= fit.path->length(); ++k) segments.push_back((*fit.path)[k]);
        return segments;
    }
    for (int e = 1; e <= fit.selected_boundaries.length(); ++e)
        if (fit.selected_boundaries.test(e)) segments.push_back(e);
    return segments;
}

}  // namespace

void distance_table(Fit& fit, CoreMesh& core, const SideSums& sums, FitOutcome& out) {
    // The old table is emptied before the early returns, so a mesh without a domain leaves an
    // empty table and a zero length.
    fit.distances.resize(0);
    fit.distance_sides.clear();
    fit.distance_positions.clear();
    out.value = 0;
    auto* mesh = dynamic_cast<CompMesh*>(&core);
    if (!mesh || !mesh->domain) return;
    mesh->build_jnodelist();
    mesh->build_enodelist();
    for (int signed_segment : table_segments(fit)) {
        int e = std::abs(signed_segment);
        if (e < 1 || e > mesh->enodelist.length()) continue;
        const LVector& nodes = mesh->enodelist[e];
        int n = nodes.length();
        // A segment of n nodes has n - 1 sides. With nodes 5, 8, 9, a positive segment visits 5-8
        // and 8-9, a negative one 9-8 and 8-5.
        for (int i = 1; i < n; ++i) {
            // A path runs a negative segment from its second joint to its first.
            int a = signed_segment > 0 ? nodes[i] : nodes[n - i + 1];
            int b = signed_segment > 0 ? nodes[i + 1] : nodes[n - i];
            // A side between two cells that both take part is listed from each, each
            // with half its integral.
            const SideSums::Entry* along = sums.find(a, b);
            const SideSums::Entry* against = sums.find(b, a);
            if (!along && !against) continue;
            out.value += (along ? along->integral : 0) + (against ? against->integral : 0);
            // The entry that runs with the path is preferred. The flag stored below is true only
            // when the side was found solely in the opposite direction.
            const SideSums::Entry& listed = along ? *along : *against;
            fit.distances.push(out.value);
            fit.distance_sides.push_back({listed.cell, listed.side, along == nullptr});
            // Taken after the push, so positions count from 1. A side met twice keeps its latest
            // position.
            int32_t position = static_cast<int32_t>(fit.distance_sides.size());
            fit.distance_positions[side_key(listed.cell, listed.side)] = position;
        }
    }
}

// ---- the boundary-side index ----

namespace {

// With along_x set, sides are filed by their y range, otherwise by x: the coordinate given in the
// search, not the one sought.
void collect_sides(const Fit& fit, const CoreMesh& mesh, FitSideIndex& index, bool along_x) {
    const BitVector& selected = fit.selected_boundaries;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!takes_part(fit, mesh, c) || !mesh.validsides) continue;
        for (int k = 1; k <= 3; ++k) {
            int s = mesh.sidix(c, k);
            int id = s > 0 ? mesh.sbdid[s] : 0;
            if (id <= 0 || id > selected.length() || !selected.test(id)) continue;
            int p, q;
            mesh.cell_side_vertices(p, q, c, k);
            FitSideIndex::Side side;
            side.q = mesh.pos[p];
            side.r = mesh.pos[q];
            double u = along_x ? side.q.y : side.q.x;
            double v = along_x ? side.r.y : side.r.x;
            side.low = std::min(u, v);
            side.high = std::max(u, v);
            side.curved = (mesh.sideflags[s] & SideFlag::WARPED) != 0;
            index.sides.push_back(side);
        }
    }
}

// One bucket per side over the range of the sides; each side is listed in every bucket
// its range meets, so that a bucket's list, in scan order, holds every side that can
// span a value in it.
void fill_buckets(FitSideIndex& index) {
    if (index.sides.empty()) return;
    double low = index.sides[0].low, high = index.sides[0].high;
    for (const auto& s : index.sides) {
        low = std::min(low, s.low);
        high = std::max(high, s.high);
    }
    size_t count = index.sides.size();
    index.origin = low;
    // When every side lies at one coordinate the range is zero; a width of 1 avoids dividing by
    // zero and puts them all in bucket 0.
    index.width = high > low ? (high - low) / static_cast<double>(count) : 1;
    index.buckets.assign(count, {});
    auto bucket_of = [&](double x) {
        double offset = (x - index.origin) / index.width;
        return std::min(static_cast<size_t>(std::max(offset, 0.0)), count - 1);
    };
    // Sides spanning 0-1, 1-4 and 4-6 give width 2. The first goes to bucket 0, the second to 0, 1
    // and 2, the third to 2. A search for 4 reads bucket 2 and returns the second side.
    for (size_t k = 0; k < count; ++k) {
        size_t first = bucket_of(index.sides[k].low), last = bucket_of(index.sides[k].high);
        for (size_t b = first; b <= last; ++b) index.buckets[b].push_back(static_cast<int32_t>(k));
    }
}

// The address alone would not reveal a mesh object whose cells, sides or nodes have changed in
// number since the build, hence the counts.
bool index_fits(const FitSideIndex* index, const CoreMesh& mesh) {
    return index && index->mesh == &mesh && index->cells == mesh.ncells && index->sides_count == mesh.nsides &&
           index->nodes == mesh.nnodes;
}

}  // namespace

std::shared_ptr<const FitSideIndex> side_index(Fit& fit, CoreMesh& mesh) {
    // Held through the whole build, so simultaneous callers wait and then share one index instead
    // of each building their own.
    std::lock_guard<std::mutex> guard(fit.position_lock);
    if (index_fits(fit.position_index.get(), mesh)) return fit.position_index;
    auto index = std::make_shared<FitSideIndex>();
    index->mesh = &mesh;
    index->cells = mesh.ncells;
    index->sides_count = mesh.nsides;
    index->nodes = mesh.nnodes;
    collect_sides(fit, mesh, *index, fit.kind == ops::bxposop);
    // Must follow collect_sides, because the number of buckets and their width come from the
    // collected sides. The index is stored in the record only once it is complete.
    fill_buckets(*index);
    fit.position_index = index;
    return index;
}

}  // namespace fit_support
