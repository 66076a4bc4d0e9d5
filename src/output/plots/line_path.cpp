// The one-dimensional plot mesh: its node and cell operations, the straight-path and
// grid-path builders and the validation that picks between them.
#include "output/plots/line_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "baselib/numerics/segments.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/finder.h"
#include "output/plots/plot_base.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"

namespace {

// Axis tags of the abscissa.
constexpr int kDistanceTag = 0;
constexpr int kNodeTag = 8;                  // a 1D grid plot: the node's own x
constexpr double kAxisCosine = 0.95;         // a path this close to an axis takes its tag
constexpr double kEndTolerance = 1e-4;       // locating FROM and TO
constexpr double kSampleTolerance = 0.001;   // locating samples and cell midpoints
constexpr double kBracketShare = 1e-6;       // bisection ends below this share of the segment
constexpr double kWalkTolerance = 1e-6;      // locating the midpoints of a bisection
// Cells examined between two calls of the run's checkpoint in the marking loop.
constexpr int kCheckInterval = 4096;

DPoint3 add(const DPoint3& a, const DPoint3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
DPoint3 sub(const DPoint3& a, const DPoint3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
DPoint3 scaled(const DPoint3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
double dot(const DPoint3& a, const DPoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const DPoint3& a) { return std::sqrt(dot(a, a)); }
DPoint3 midpoint(const DPoint3& a, const DPoint3& b) { return scaled(add(a, b), 0.5); }

bool cell_live(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

// The tolerance is 0 for a mesh without a domain, which makes the comparisons built on it exact.
double mesh_fuzz(const CoreMesh& mesh) { return mesh.domain ? mesh.domain->bounds.fuzz : 0; }

bool listed(const NVector& list, int value) {
    for (int i = 1; i <= list.length(); ++i)
        if (list[i] == value) return true;
    return false;
}

// The centre of a cell's vertices.
DPoint3 centroid(const CoreMesh& mesh, int c) {
    DPoint3 sum{0, 0, 0};
    const int vertices = mesh.dim + 1;
    for (int k = 1; k <= vertices; ++k) sum = add(sum, mesh.pos[mesh.nodix(c, k)]);
    return scaled(sum, 1.0 / vertices);
}

// Locates points of the path in the marked cells of the computational mesh. A point in
// a cell that is not marked, or found nowhere, lies outside.
class PathLocator {
public:
    // The finder is built before the first search, because find goes straight to it. The cell
    // marks must also be set by then, since find and nearest_marked filter by them.
    PathLocator(PlotBase& base, CoreMesh& mesh, Evaluator& e) : base_(base), mesh_(mesh), e_(e) {
        Finder::build_finder(mesh_.finder(), mesh_, "Skewer_Cells_Overlay");
    }
    // The evaluator's loaded cell is let go when the locator leaves scope, on an early exit too.
    ~PathLocator() { e_.unload_cell(); }

    // The cell holding p (> 0), minus the nearest marked cell outside, 0 for none.
    int find(const DPoint3& p, double tolerance, int region_hint) {
        // The sign of the answer carries the meaning: 12 says p is in marked cell 12, -12 that p
        // is outside with cell 12 the nearest. If cell 12 is not marked, both turn into 0.
        int c = mesh_.finder().find_cell(e_.element.locator, p, true, 0, region_hint, tolerance);
        if (c > 0 && base_.cellmarks.test(c)) return c;
        if (c < 0 && base_.cellmarks.test(-c)) return c;
        return 0;
    }
    // Negative and zero answers both give region 0, so "outside" behaves as a region of its own
    // wherever two regions are compared.
    int region(int c) const { return c > 0 ? mesh_.cellreg[c] : 0; }
    // The marked cell whose centre is nearest p (the search found no cell at all).
    int nearest_marked(const DPoint3& p) const {
        // This is a linear scan over the whole mesh, used when a search answers 0. At equal
        // distances the lower cell number wins, and 0 comes back if no cell is marked.
        int best = 0;
        double best_distance = 0;
        for (int c = 1; c <= mesh_.ncells; ++c) {
            if (!base_.cellmarks.test(c)) continue;
            double d = length(sub(centroid(mesh_, c), p));
            if (best == 0 || d < best_distance) {
                best = c;
                best_distance = d;
            }
        }
        return best;
    }
    // The cell a search answer stands for: itself, the nearest cell outside.
    int reference(int found, const DPoint3& p) const { return found != 0 ? std::abs(found) : nearest_marked(p); }

    // Bisects between p1 (of region d) and p2 until the bracket is below kBracketShare
    // of its first length; the last midpoint, its abscissa and its cell come back.
    DPoint3 bracket(DPoint3 p1, DPoint3 p2, double b, double c, int d, double& abscissa, int& cell) {
        // The limit is relative to the first length, so the number of halvings does not depend on
        // the path's scale: 2^-19 is about 1.9e-6 and 2^-20 about 9.5e-7, so 20 halvings pass
        // 1e-6.
        const double limit = kBracketShare * length(sub(p2, p1));
        DPoint3 m = midpoint(p1, p2);
        abscissa = 0.5 * (b + c);
        cell = 0;
        // The body runs at least once, so even a bracket of zero length yields a midpoint and a
        // cell.
        do {
            m = midpoint(p1, p2);
            abscissa = 0.5 * (b + c);
            cell = find(m, kWalkTolerance, d > 0 ? d : 0);
            // p1 stays on the side of region d and p2 on the other, so the bracket keeps a change
            // of region between them. The last midpoint may fall on either side, so the cell
            // handed back can belong to d, to the neighbour, or be negative or 0 outside.
            if (region(cell) == d) {
                p1 = m;
                b = abscissa;
            } else {
                p2 = m;
                c = abscissa;
            }
        } while (length(sub(p2, p1)) > limit);
        return m;
    }

private:
    PlotBase& base_;
    CoreMesh& mesh_;
    Evaluator& e_;
};

// Where a straight path enters the marked cells: the end itself when inside, else
// the crossing between the end and the segment point nearest the nearest cell.
DPoint3 path_end(PlotBase& base, CoreMesh& mesh, PathLocator& at, const DPoint3& end, int hint, bool entry,
                 int& region) {
    // An end inside a marked cell is kept unchanged, and the region it reports serves the caller
    // as the hint for later searches.
    const int found = at.find(end, kEndTolerance, hint);
    if (found > 0) {
        region = at.region(found);
        return end;
    }
    const int nearest = at.reference(found, end);
    region = nearest > 0 ? mesh.cellreg[nearest] : 0;
    // With no marked cell to aim at there is no crossing to look for, and the end is returned as
    // given.
    if (nearest == 0) return end;
    DPoint3 closest;
    // The bisection needs a second point on the path itself, so the centre of the nearest cell is
    // projected onto the segment FROM to TO.
    closest_point_on_segment(closest, centroid(mesh, nearest), base.epoint1, base.epoint2);
    double abscissa = 0;
    int cell = 0;
    // For the entry the bracket starts at the outside end, hence region 0. For the exit it starts
    // at the projected point and follows the region of the nearest cell outwards.
    if (entry) return at.bracket(end, closest, 0, 1, 0, abscissa, cell);
    return at.bracket(closest, end, 0, 1, region, abscissa, cell);
}

// One sample node: located, its cell and region recorded, fitbox widened when inside.
int sample_node(PlotBase& base, LinePath& path, PathLocator& at, double s, const DPoint3& p, int hint) {
    // The node's stored cell keeps the sign of the search: positive inside, negative outside
    // beside that cell. After a node in cell 12, a sample found nowhere is stored with -12 and
    // region 0.
    int found = at.find(p, kSampleTolerance, hint);
    // No cell at all: the sample stands outside, beside its neighbour's cell.
    if (found == 0 && path.node_count() > 0) found = -std::abs(path.kmap[path.node_count()]);
    // Samples outside do not widen the box, so the axis range covers the part of the path that
    // lies in marked cells.
    if (found > 0) plotbase::boxer1(base, p, s);
    return path.add_node(s, p, found, at.region(found));
}

// Samples A to B at n intervals; cells join samples of which one lies inside.
void overlay_1d(PlotBase& base, CoreMesh& mesh, LinePath& path, PathLocator& at, int n) {
    int hint = 0;
    // The entry is found first because its region is the hint for locating the exit and all the
    // samples after it.
    const DPoint3 a = path_end(base, mesh, at, base.epoint1, 0, true, hint);
    int ignored = 0;
    const DPoint3 b = path_end(base, mesh, at, base.epoint2, hint, false, ignored);
    const double span = length(sub(b, a));
    if (span == 0) return;
    sample_node(base, path, at, 0, a, hint);
    int last_cell = 0;
    for (int k = 1; k <= n; ++k) {
        // There are n + 1 samples for n intervals. With a span of 2 and n = 4, s runs 0, 0.5, 1,
        // 1.5, 2 and t is 0.25, 0.5, 0.75, 1 for the last four.
        const double s = span * k / n;
        const double t = s / span;
        const int before = path.node_count();
        const int d = sample_node(base, path, at, s, add(scaled(a, 1 - t), scaled(b, t)), hint);
        // Two outside samples in a row make no cell. A node left without a cell this way is
        // removed later by drop_loose_nodes.
        if (path.kmap[before] <= 0 && path.kmap[d] <= 0) {
            last_cell = 0;   // a gap: the next cell starts a new run
            continue;
        }
        // The plot cell is tied to the mesh cell at its middle, not at an end, since an end may
        // lie on the border of two mesh cells. If the middle is outside, the nearest marked cell
        // stands in.
        const DPoint3 middle = midpoint(path.refpos[before], path.refpos[d]);
        int found = at.find(middle, kSampleTolerance, hint);
        int reference = at.reference(found, middle);
        if (reference == 0) reference = std::abs(path.kmap[path.kmap[d] > 0 ? d : before]);
        const int c = path.add_cell(before, d, reference);
        // Cells are chained within a run; a zero in previous or next marks where a run starts or
        // stops, which mark_runs depends on.
        if (last_cell != 0) {
            path.next[last_cell] = c;
            path.previous[c] = last_cell;
        }
        last_cell = c;
        // A sample outside takes the midpoint's cell; one inside keeps its own, so that a
        // midpoint on a region border does not carry the crossing on to the next cell.
        if (path.kmap[d] <= 0) {
            path.kmap[d] = found != 0 ? found : -reference;
            path.rmap[d] = at.region(found);
        }
    }
}

// A node moved onto the crossing of a boundary.
void place_on_boundary(LinePath& path, int v, double s, const DPoint3& p) {
    // The node's cell and region are left as they were. The flag in bdid shows that it already
    // sits on a crossing, and pull_boundaries_1d will not move it again.
    path.abscissa[v] = s;
    path.refpos[v] = p;
    path.bdid[v] = 1;
}

// Plot cells whose ends lie in different regions (outside counting as region 0) are
// split at the crossing, or have their outside end moved onto it.
void pull_boundaries_1d(PlotBase& base, LinePath& path, PathLocator& at) {
    base.pathnodes.resize(0);
    base.pathnodes.push(1);
    // The count is taken before the loop because split_cell appends cells, and the new pieces are
    // not to be visited.
    const int cells = path.cell_count();
    int last = 0;
    for (int c = 1; c <= cells; ++c) {
        last = c;
        const int i = path.first[c];
        const int j = path.second[c];
        // The regions of the two ends decide alone; a cell whose ends agree is not searched for
        // crossings in between.
        if (path.rmap[i] == path.rmap[j]) continue;
        double s = 0;
        int k = 0;
        // The search starts from i with i's own region, so m is where the path leaves that region.
        const DPoint3 m = at.bracket(path.refpos[i], path.refpos[j], path.abscissa[i], path.abscissa[j],
                                     path.rmap[i], s, k);
        // An outside node shared by two cells can be moved once. If the cell before has already
        // placed it on its exit, this cell gets a new node for the re-entry through the split
        // below.
        if (path.bdid[i] == 0 && path.rmap[i] == 0) {
            place_on_boundary(path, i, s, m);
            base.pathnodes.push(i);
        } else if (path.bdid[j] == 0 && path.rmap[j] == 0) {
            place_on_boundary(path, j, s, m);
            base.pathnodes.push(j);
        } else {
            // Between two inside regions, say 1 and 2, neither end may move, so a node is added at
            // the crossing and the cell becomes two.
            const int v = path.add_node(s, m, k, at.region(k));
            path.bdid[v] = 1;
            path.split_cell(c, v);
            base.pathnodes.push(v);
        }
    }
    if (last != 0) base.pathnodes.push(path.second[last]);
}

// A coarse filter: it asks for vertices on both sides of the plane in pcoef and for some overlap
// with the length of the path. A cell can pass and still be missed by the segment; the finder
// settles that for each sample.
bool vertex_counts_straddle(const PlotBase& base, const CoreMesh& mesh, int c, double t) {
    int above = 0, below = 0, before_end = 0, after_start = 0;
    for (int k = 1; k <= mesh.dim + 1; ++k) {
        const DPoint3& v = mesh.pos[mesh.nodix(c, k)];
        const double g = base.pcoef[1] * v.x + base.pcoef[2] * v.y + base.pcoef[3] * v.z + base.pcoef[4];
        // The tolerance lets a vertex on the plane count for both sides. With values 0, 0.5 and
        // 0.7 and t = 0.01 the cell passes, since 0 >= -0.01 and 0 < 0.01; with t = 0 nothing is
        // below and it fails.
        if (g >= -t) ++above;
        if (g < t) ++below;
        // The distance of the vertex along the path, measured from FROM; edir has to be a unit
        // vector for the comparison with eleng to hold.
        const double p = dot(sub(v, base.epoint1), base.edir);
        if (p >= -t) ++after_start;
        if (p <= base.eleng + t) ++before_end;
    }
    return above > 0 && below > 0 && after_start > 0 && before_end > 0;
}

// In one dimension this is an overlap of two intervals, whichever way the path or the cell runs.
// Touching at a single point counts, and t is not used.
bool cell_met(const PlotBase& base, const CoreMesh& mesh, int c, double t) {
    if (mesh.dim == 1) {
        const double lo = std::min(base.epoint1.x, base.epoint2.x);
        const double hi = std::max(base.epoint1.x, base.epoint2.x);
        const double x1 = mesh.pos[mesh.nodix(c, 1)].x;
        const double x2 = mesh.pos[mesh.nodix(c, 2)].x;
        return std::max(x1, x2) >= lo && hi >= std::min(x1, x2);
    }
    return vertex_counts_straddle(base, mesh, c, t);
}

void reset_marks(BitVector& marks, int count) {
    marks.resize(count, count);
    marks.clear_all();
}

// The nodes of the computational mesh in no live cell are not plotted; the others are
// numbered in order.
std::vector<int> live_node_numbers(const CoreMesh& mesh) {
    // A first pass flags the nodes of live cells, a second turns the flags into running numbers; 0
    // means not plotted. If node 2 of 4 is in no live cell, the numbers are 1, 0, 2, 3.
    std::vector<int> number(static_cast<size_t>(mesh.nnodes) + 1, 0);
    for (int c = 1; c <= mesh.ncells; ++c)
        if (cell_live(mesh, c))
            for (int k = 1; k <= 2; ++k) number[static_cast<size_t>(mesh.nodix(c, k))] = 1;
    int next = 0;
    for (int n = 1; n <= mesh.nnodes; ++n)
        if (number[static_cast<size_t>(n)] != 0) number[static_cast<size_t>(n)] = ++next;
    return number;
}

// Links each cell to the cell that starts where it ends, on a path ordered by abscissa.
void link_by_nodes(LinePath& path) {
    // Indexed by node, with 0 for a node at which no cell starts. The cells must run from the
    // lower to the higher abscissa, or ends and starts will not meet.
    std::vector<int> starting(static_cast<size_t>(path.node_count()) + 1, 0);
    for (int c = 1; c <= path.cell_count(); ++c) starting[static_cast<size_t>(path.first[c])] = c;
    for (int c = 1; c <= path.cell_count(); ++c) {
        const int n = starting[static_cast<size_t>(path.second[c])];
        path.next[c] = n;
        if (n != 0) path.previous[n] = c;
    }
}

}  // namespace

// ---- the path record ----

int LinePath::add_node(double s, const DPoint3& p, int cell, int region) {
    // The six node arrays run in parallel and must grow together; the new length is the 1-based
    // number of the node. The run mark is provisional until mark_runs.
    abscissa.push(s);
    refpos.push(p);
    bdid.push(0);
    kmap.push(cell);
    rmap.push(region);
    runmark.push(run_mark::kInside);
    return abscissa.length();
}

// The cell arrays are parallel in the same way. A new cell has no neighbours, and linking it is up
// to the caller.
int LinePath::add_cell(int a, int b, int c) {
    first.push(a);
    second.push(b);
    refcell.push(c);
    refside.push(0);
    next.push(0);
    previous.push(0);
    return first.length();
}

int LinePath::split_cell(int c, int node) {
    // The old end is handed to the new cell before second[c] is overwritten. Splitting cell 3
    // (nodes 5 to 6, followed by cell 4) at node 9 into new cell 8 gives 3 as 5 to 9, 8 as 9 to 6,
    // and the chain 3, 8, 4. From then on cell numbers no longer follow the path; next and
    // previous do.
    const int made = add_cell(node, second[c], refcell[c]);
    refside[made] = refside[c];
    second[c] = node;
    const int after = next[c];
    next[made] = after;
    if (after != 0) previous[after] = made;
    previous[made] = c;
    next[c] = made;
    return made;
}

namespace {

// Every node field rewritten through old_of (new number -> old number).
void renumber_nodes(LinePath& path, const std::vector<int>& old_of, LVector& pathnodes) {
    const int n = static_cast<int>(old_of.size());
    // The inverse table: old_of {1, 3, 4} gives new numbers 1, 2, 3 to nodes 1, 3, 4 and leaves 0
    // for node 2. A node left out must therefore not be used by a cell.
    std::vector<int> new_of(static_cast<size_t>(path.node_count()) + 1, 0);
    for (int i = 0; i < n; ++i) new_of[static_cast<size_t>(old_of[static_cast<size_t>(i)])] = i + 1;
    LinePath sorted;
    for (int i = 0; i < n; ++i) {
        const int o = old_of[static_cast<size_t>(i)];
        sorted.add_node(path.abscissa[o], path.refpos[o], path.kmap[o], path.rmap[o]);
        // add_node clears the boundary flag, so it is copied across separately. The run marks are
        // not copied, and mark_runs has to follow a renumbering.
        sorted.bdid[i + 1] = path.bdid[o];
    }
    path.abscissa.move_from(sorted.abscissa);
    path.refpos.move_from(sorted.refpos);
    path.bdid.move_from(sorted.bdid);
    path.kmap.move_from(sorted.kmap);
    path.rmap.move_from(sorted.rmap);
    path.runmark.move_from(sorted.runmark);
    for (int c = 1; c <= path.cell_count(); ++c) {
        path.first[c] = new_of[static_cast<size_t>(path.first[c])];
        path.second[c] = new_of[static_cast<size_t>(path.second[c])];
    }
    // The list holds node numbers as well and would point at the wrong nodes if it kept the old
    // ones.
    for (int i = 1; i <= pathnodes.length(); ++i) pathnodes[i] = new_of[static_cast<size_t>(pathnodes[i])];
}

}  // namespace

void LinePath::order_nodes(LVector& pathnodes) {
    std::vector<int> old_of(static_cast<size_t>(node_count()));
    std::iota(old_of.begin(), old_of.end(), 1);
    // Nodes made by splits sit at the end of the arrays; abscissas 0, 1, 2, 0.5 give the order 1,
    // 4, 2, 3. The sort is stable, so nodes at the same abscissa keep their order of creation.
    std::stable_sort(old_of.begin(), old_of.end(), [this](int a, int b) { return abscissa[a] < abscissa[b]; });
    renumber_nodes(*this, old_of, pathnodes);
}

void LinePath::drop_loose_nodes(LVector& pathnodes) {
    std::vector<bool> used(static_cast<size_t>(node_count()) + 1, false);
    for (int c = 1; c <= cell_count(); ++c) used[static_cast<size_t>(first[c])] = used[static_cast<size_t>(second[c])] = true;
    std::vector<int> old_of;
    for (int v = 1; v <= node_count(); ++v)
        if (used[static_cast<size_t>(v)]) old_of.push_back(v);
    // If every node is used, the numbers stand and nothing needs rewriting.
    if (static_cast<int>(old_of.size()) == node_count()) return;
    renumber_nodes(*this, old_of, pathnodes);
}

void LinePath::mark_runs() {
    // Nodes start as skipped, those touched by a cell are raised to inside, and the ends of the
    // chains are marked last so that they override it. The links between cells must be final by
    // this point.
    runmark.fill(run_mark::kSkipped);
    for (int c = 1; c <= cell_count(); ++c) {
        runmark[first[c]] = std::max(runmark[first[c]], run_mark::kInside);
        runmark[second[c]] = std::max(runmark[second[c]], run_mark::kInside);
    }
    for (int c = 1; c <= cell_count(); ++c) {
        if (previous[c] == 0) runmark[first[c]] = run_mark::kFirst;
        if (next[c] == 0) runmark[second[c]] = run_mark::kLast;
    }
}

// ---- builders ----

namespace plotbase {

// Evaluates FROM and TO and derives what the cell tests need: the unit direction, the length and
// the planes through the path. Without a mesh, two dimensions are assumed.
void fromtopoints(PlotBase& base, Evaluator& e) {
    TRACE_OWNED("PlotBase::fromtopoints", base.thread);
    const int dim = e.element.mesh ? e.element.mesh->dim : 2;
    base.epoint1 = DPoint3{0, 0, 0};
    base.epoint2 = DPoint3{0, 0, 0};
    e.eval_point(base.epoint1, base.fromtree, dim);
    e.eval_point(base.epoint2, base.totree, dim);
    base.edir = sub(base.epoint2, base.epoint1);
    base.eleng = length(base.edir);
    // A zero length is reported here because the next line divides by it.
    if (base.eleng == 0) base.place.parse_error("ZERO Length Plot Axis");
    base.edir = scaled(base.edir, 1 / base.eleng);
    const DPoint3& d = base.edir;
    // For a unit vector at most one component can exceed 0.95, since 0.95 squared is already
    // 0.9025; so at most one of these tests sets a tag. The limit corresponds to about 18 degrees
    // off the axis.
    if (std::fabs(d.x) > kAxisCosine) base.axistag = 1;
    if (std::fabs(d.y) > kAxisCosine) base.axistag = 2;
    if (dim == 3 && std::fabs(d.z) > kAxisCosine) base.axistag = 3;
    // The normal in the plane: a direction of (0.6, 0.8) gives (0.8, -0.6). Being of unit length,
    // it makes the plane's value a signed distance that can be compared with the mesh tolerance.
    DPoint3 u{d.y, -d.x, 0};
    if (dim == 3) {
        // The smallest component of d is the one left out of u. Its square is at most 1/3, so the
        // root is taken of at least 2/3 and the division stays well conditioned. For d = (0, 0,
        // 1), u is (0, 1, 0).
        const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        if (ax <= ay && ax <= az)
            u = scaled(DPoint3{0, d.z, -d.y}, 1 / std::sqrt(1 - d.x * d.x));
        else if (ay <= az)
            u = scaled(DPoint3{-d.z, 0, d.x}, 1 / std::sqrt(1 - d.y * d.y));
        else
            u = scaled(DPoint3{d.y, -d.x, 0}, 1 / std::sqrt(1 - d.z * d.z));
        // The cross product of d and u gives a second unit normal; the two planes meet in the line
        // of the path.
        const DPoint3 w{d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x};
        base.qcoef[1] = w.x;
        base.qcoef[2] = w.y;
        base.qcoef[3] = w.z;
        base.qcoef[4] = -dot(w, base.epoint1);
    }
    base.pcoef[1] = u.x;
    base.pcoef[2] = u.y;
    base.pcoef[3] = u.z;
    // The constant term puts FROM on the plane, where the value is 0.
    base.pcoef[4] = -dot(u, base.epoint1);
}

void map_lineplot_cells(PlotBase& base, const CoreMesh& mesh) {
    TRACE_OWNED("PlotBase::map_lineplot_cells", base.thread);
    reset_marks(base.nodemarks, mesh.nnodes);
    reset_marks(base.cellmarks, mesh.ncells);
    reset_marks(base.sidemarks, mesh.nsides);
    reset_marks(base.legmarks, mesh.nlegs);
    const double t = mesh_fuzz(mesh);
    PDEData* run = base.pdelink;
    for (int c = 1; c <= mesh.ncells; ++c) {
        // The checkpoint comes before the filters, so long stretches of skipped cells still reach
        // it.
        if (c % kCheckInterval == 0 && run) run->checkpoint();
        if (!cell_live(mesh, c)) continue;
        // An empty region list means no restriction.
        if (base.OnRegion.length() > 0 && !listed(base.OnRegion, mesh.cellreg[c])) continue;
        if (!cell_met(base, mesh, c, t)) continue;
        base.cellmarks.set(c);
        for (int k = 1; k <= mesh.dim + 1; ++k) {
            base.nodemarks.set(mesh.nodix(c, k));
            // Side numbers are read only when the mesh says they are valid; otherwise the side
            // marks stay clear.
            if (mesh.dim > 1 && mesh.validsides) base.sidemarks.set(mesh.sidix(c, k));
        }
    }
    if (run) run->checkpoint();
}

void skewer_cells_overlay(PlotBase& base, CoreMesh& mesh, Evaluator& e) {
    TRACE_OWNED("PlotBase::skewer_cells_overlay", base.thread);
    // A new, empty path is in place before the early return below, so the caller finds a path with
    // no nodes and reports the plot as not valid.
    base.line_path = make_stage<LinePath>();
    base.pathnodes.resize(0);
    map_lineplot_cells(base, mesh);
    bool any = false;
    for (int c = 1; c <= mesh.ncells && !any; ++c) any = base.cellmarks.test(c);
    // The sampling follows the order of the elements: order 2 with 50 points gives 100 intervals.
    const int n = mesh.order * base.npointx;
    if (!any || n <= 1) return;
    LinePath& path = *base.line_path;
    PathLocator at(base, mesh, e);
    overlay_1d(base, mesh, path, at, n);
    // The steps depend on their order. Loose nodes go first, so that node 1, which opens the
    // boundary list, belongs to a cell; the crossings then append nodes out of order, so sorting
    // follows; sorting resets the run marks, so these come last.
    path.drop_loose_nodes(base.pathnodes);
    pull_boundaries_1d(base, path, at);
    path.order_nodes(base.pathnodes);
    path.mark_runs();
}

void plotgrid_1d(PlotBase& base, const CoreMesh& mesh) {
    TRACE_OWNED("PlotBase::plotgrid_1d", base.thread);
    base.line_path = make_stage<LinePath>();
    base.pathnodes.resize(0);
    LinePath& path = *base.line_path;
    const std::vector<int> number = live_node_numbers(mesh);
    // Grid nodes carry no cell or region, and their abscissa is x itself rather than a distance.
    for (int v = 1; v <= mesh.nnodes; ++v)
        if (number[static_cast<size_t>(v)] != 0) path.add_node(mesh.pos[v].x, mesh.pos[v], 0, 0);
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!cell_live(mesh, c)) continue;
        int a = number[static_cast<size_t>(mesh.nodix(c, 1))];
        int b = number[static_cast<size_t>(mesh.nodix(c, 2))];
        // The ends are swapped where needed so that each cell runs towards larger x, which
        // link_by_nodes relies on.
        if (path.abscissa[a] > path.abscissa[b]) std::swap(a, b);
        path.add_cell(a, b, c);
    }
    path.order_nodes(base.pathnodes);
    link_by_nodes(path);
    path.mark_runs();
}

// Takes the same quantity that plot_spot later draws along the axis, so box and curve agree; for
// the node tag the abscissa there is already x.
void boxer1(PlotBase& base, const DPoint3& p, double s) {
    double value = 0;
    switch (base.axistag) {
        case kDistanceTag: value = s; break;
        case 1:
        case kNodeTag: value = p.x; break;
        case 2: value = p.y; break;
        case 3: value = p.z; break;
        default: exec_error("Illegal Axis Tag");
    }
    base.fitbox.x0 = std::min(base.fitbox.x0, value);
    base.fitbox.x1 = std::max(base.fitbox.x1, value);
}

double plot_spot(const PlotBase& base, int v, bool logarithmic) {
    const LinePath& path = *base.line_path;
    double value = 0;
    switch (base.axistag) {
        case kDistanceTag:
        case kNodeTag: value = path.abscissa[v]; break;
        case 1: value = path.refpos[v].x; break;
        case 2: value = path.refpos[v].y; break;
        case 3: value = path.refpos[v].z; break;
        default: exec_error("Illegal Axis Tag");
    }
    // The logarithm needs a positive value: std::log gives minus infinity for 0 and NaN below it.
    return logarithmic ? std::log(value) : value;
}

namespace {

// A 1D problem: FROM/TO clipped to the mesh, or the whole mesh without it.
void clip_to_1d_mesh(PlotBase& base, const CoreMesh& mesh) {
    double lo = 0, hi = 0;
    bool any = false;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if ((mesh.nodeflags[n] & NodeFlag::LIVE) == 0) continue;
        const double x = mesh.pos[n].x;
        lo = any ? std::min(lo, x) : x;
        hi = any ? std::max(hi, x) : x;
        any = true;
    }
    // The ends are only drawn inwards: FROM 0 and TO 10 on a mesh from 2 to 8 become 2 and 8, with
    // a length of 6. An end within the mesh stays put.
    if (base.fromto) {
        if (lo > base.epoint1.x) base.epoint1.x = lo;
        if (hi < base.epoint2.x) base.epoint2.x = hi;
    } else {
        base.edir = DPoint3{1, 0, 0};
        base.epoint1.x = lo;
        base.epoint2.x = hi;
    }
    // The length is taken again because the ends may have moved since fromtopoints.
    base.eleng = length(sub(base.epoint2, base.epoint1));
    base.fitbox.x0 = base.epoint1.x;
    base.fitbox.y0 = 0;
    base.fitbox.x1 = base.epoint2.x;
    base.fitbox.y1 = 0;
    base.zoombox.set_corners(DPoint3{base.epoint1.x, 0, 0}, DPoint3{base.epoint2.x, 0, 0});
    base.axistag = 1;
}

// On the axis of a cylindrical problem the radius is raised to the mesh's fuzz.
void off_axis1(PlotBase& base, const CoreMesh& mesh, char axis) {
    // Only the stored position is raised: with a fuzz of 1e-6 a radius of 0 becomes 1e-6, while
    // the abscissa keeps its value.
    const double t = mesh_fuzz(mesh);
    LinePath& path = *base.line_path;
    for (int v = 1; v <= path.node_count(); ++v) {
        if (axis == 'x') path.refpos[v].y = std::max(path.refpos[v].y, t);
        if (axis == 'y') path.refpos[v].x = std::max(path.refpos[v].x, t);
    }
}

void set_axis_label(PlotBase& base, const PDEData* run) {
    if (base.axistag == kNodeTag) return;
    // The coordinate's name is used only if the run has one for this axis; a missing run or a
    // short list falls back to the distance label.
    if (base.axistag >= 1 && base.axistag <= 3 && run && run->coordinate_names.length() >= base.axistag)
        base.axlabel = run->coordinate_names[base.axistag];
    else
        base.axlabel = "Distance";
}

}  // namespace

// A result of 0 means there is no cylinder axis to care for, and also covers a missing run or
// parse link.
char cylinder_axis(const PDEData* run) { return run && run->parse_link ? run->parse_link->record().axis : 0; }

bool validate_1d_plotmesh(PlotBase& base, CoreMesh& mesh, Evaluator& e) {
    base.thread = static_cast<int16_t>(find_thread_context(-1)->index);
    TRACE_OWNED("PlotBase::validate_1d_plotmesh", base.thread);
    // A path once found valid is reused as it is; pvalid has to be cleared for a change in the
    // plot or mesh to take effect.
    if (base.pvalid) return true;
    const int64_t started = GlobalData::clock_ms();
    base.line_path.reset();
    base.fitbox = DRect2{PlotBase::kEmptyLow, PlotBase::kEmptyLow, PlotBase::kEmptyHigh, PlotBase::kEmptyHigh};
    // The points are evaluated before the clipping, which narrows them in place.
    if (base.fromto) fromtopoints(base, e);
    if (mesh.dim == 1) clip_to_1d_mesh(base, mesh);
    // The cast gives null for a mesh that is not a CompMesh, hence the test before the progress
    // step at the end.
    base.refmesh = dynamic_cast<CompMesh*>(&mesh);
    // A loop takes precedence over a grid plot, and a grid plot over the straight path. The chosen
    // builder must leave a path in line_path, which is dereferenced right after.
    if (base.onloop != 0)
        trace_loop(base, mesh);
    else if (base.gridplot)
        plotgrid_1d(base, mesh);
    else
        skewer_cells_overlay(base, mesh, e);
    const LinePath& path = *base.line_path;
    if (report_flags::timing())
        if (FILE* log = find_thread_context(-1)->error_file)
            std::fprintf(log, "Timing: LINE PATH %d nodes=%d ms\n", path.node_count(),
                         static_cast<int>(GlobalData::clock_ms() - started));
    // A curve needs at least two nodes and a cell. Otherwise pvalid stays false and the next call
    // builds the path afresh.
    base.pvalid = path.node_count() > 1 && path.cell_count() > 0;
    if (!base.pvalid) return false;
    const char axis = cylinder_axis(base.pdelink);
    // The positions are raised after the path is built, so the cell searches have worked with the
    // true ones.
    if (axis != 0) off_axis1(base, mesh, axis);
    set_axis_label(base, base.pdelink);
    if (base.refmesh && base.refmesh->run()) job_window::progress_increment(*base.refmesh->run(), 1);
    return true;
}

}  // namespace plotbase
