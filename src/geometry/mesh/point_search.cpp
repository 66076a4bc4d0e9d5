// The point search of CoreMesh: a directed walk from a start cell through the neighbour
// links to the cell that holds a point, and the ring search it falls back on. Both load
// cells into the locator's Element and judge the point by its smallest reference
// coordinate (at least 0 inside, negative outside).
#include <algorithm>
#include <utility>
#include <vector>

#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/locator.h"
#include "run/global_data.h"

namespace {

// The cells the directed walk passed, the latest kPassed of them: a cycle sends the
// walk to the ring search. A fixed array, so a walk allocates nothing.
class PassedCells {
public:
    static constexpr int kPassed = 100;
    bool holds(int cell) const { return std::find(cells_, cells_ + count_, cell) != cells_ + count_; }
    // A full list forgets its oldest entry.
    void add(int cell) {
        if (count_ < kPassed) {
            cells_[count_++] = cell;
            return;
        }
        cells_[oldest_] = cell;
        oldest_ = (oldest_ + 1) % kPassed;
    }

private:
    int cells_[kPassed] = {};
    int count_ = 0;
    int oldest_ = 0;
};

// The local slots 1..n in ascending order of their coordinates, ties in slot order (an
// insertion sort: at most four, and nothing to allocate).
void sort_slots(int order[4], int n, const double c[4]) {
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && c[order[j] - 1] < c[order[j - 1] - 1]; --j) std::swap(order[j], order[j - 1]);
}

}  // namespace

int CoreMesh::search_cell(const DPoint3& P, int start, Locator& locator, int /*spare*/, double tol) {
    if (start < 1) return 0;
    const double eps = global_data().epsilon;
    Element& element = *locator.element;
    PassedCells passed;
    int a = start;
    // Every cell at most once unless the walk cycles: a longer walk is lost.
    for (int steps = 0;; ++steps) {
        passed.add(a);
        load_element(element, a);
        locator.localize(P);
        int n = element.dim + 1;
        const double c[4] = {locator.p, locator.q, locator.r, locator.s};
        int order[4] = {1, 2, 3, 4};
        sort_slots(order, n, c);
        double f = c[order[0] - 1];
        // Leave through the side where the point lies furthest outside, when a cell is
        // there; a periodic or jump link only when the mesh lets the search cross it.
        int next = 0;
        for (int i = 0; i < n - 1 && next == 0; ++i) {
            int k = order[i];
            if (!(c[k - 1] < -eps)) break;
            int l = nabor(a, k);
            if (l < 0 && side_boundary_tag(a, k) == 0) l = -l;
            if (l > 0) next = l;
        }
        if (next == 0) return f > -eps || f > -tol ? a : -a;
        if (passed.holds(next) || steps >= ncells) return walk_cells(P, a, locator, tol);
        a = next;
    }
}

namespace {

// The neighbours of the ring's cells, each once: positive links, and links -c that the
// mesh lets the search cross.
void next_ring(const CoreMesh& mesh, const std::vector<int>& ring, std::vector<int>& out) {
    out.clear();
    for (int cell : ring)
        for (int k = 1; k <= mesh.nabor.columns(); ++k) {
            int l = mesh.nabor(cell, k);
            if (l < 0 && mesh.side_boundary_tag(cell, k) == 0) l = -l;
            if (l > 0 && std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
        }
}

}  // namespace

int CoreMesh::walk_cells(const DPoint3& P, int start, Locator& locator, double tol) {
    constexpr int kRings = 4;
    if (start < 1) return 0;
    Element& element = *locator.element;
    auto holds = [&](int cell) {
        load_element(element, cell);
        locator.localize(P);
        return locator.min_coordinate(element.dim) > -tol;
    };
    if (holds(start)) return start;
    std::vector<int> ring{start};
    std::vector<int> next;
    for (int pass = 1; pass <= kRings; ++pass) {
        next_ring(*this, ring, next);
        ring.swap(next);
        for (int cell : ring)
            if (holds(cell)) return cell;
    }
    return -start;
}
