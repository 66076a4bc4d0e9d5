// Smoothing of a freshly generated triangle mesh: its interior nodes move half way
// towards a target per pass (the weighted centroids of their cells, the ideal apexes of
// the sides around them, or the minimum of the side potential of RelaxWorkspace) until
// the RMS move is small, and one sweep of diagonal flips and bisections of oversized
// cells improves the connections. Boundary nodes never move. On the surface of a
// layered domain the targets and the moved nodes are pushed back onto the surface.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/ran_table.h"
#include "geometry/domain/domain.h"
#include "language/expressions/tree.h"
#include "solve/formulation/evaluator.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/meshgen/relax_workspace.h"
#include "run/global_data.h"
#include "run/pde_data.h"

namespace pm = point_math;

namespace {

constexpr int kStretchPasses = 40;
constexpr int kRelaxMeshPasses = 40;
constexpr int kApexIterations = 50;       // ortho2's fixed point: a bound, it converges in a few
constexpr double kApexStep = 0.55;        // of the spacing
constexpr double kApexUnscaled = 0.866025;
constexpr double kApexTolerance = 0.01;
constexpr int kRelaxPasses = 20;
constexpr double kMoveShare = 0.5;        // of the way to the target, per pass
constexpr double kRelaxFactor = 1.0;
constexpr double kOversize = 2.0;         // a side longer than this times the mean node scale
constexpr double kFlipDiagonal = 0.8;     // the new diagonal must be shorter than this share

// Vertices are numbered from 1, so the step wraps 3 to 1: next_vertex(3) is 3 % 3 + 1 = 1, and
// applied twice it gives 2.
constexpr int next_vertex(int k) { return k % 3 + 1; }

// FROZEN is not looked at here; the passes that honour it test it themselves.
bool movable(const CoreMesh& m, int n) {
    return (m.nodeflags[n] & NodeFlag::LIVE) && m.nodekind[n] == NodeKind::Interior;
}

// An empty list means unscaled smoothing: moves are then measured in lengths of the mesh itself,
// or in a spacing of 1.
bool has_scales(const DVector& scales) { return scales.length() > 0; }

// Twice the signed area of triangle c in the x-y plane.
double twice_area(const CoreMesh& m, int c) {
    const DPoint3& p = m.pos[m.nodix(c, 1)];
    const DPoint3& q = m.pos[m.nodix(c, 2)];
    const DPoint3& r = m.pos[m.nodix(c, 3)];
    return pm::product_difference(q.x - p.x, r.y - p.y, q.y - p.y, r.x - p.x);
}

// Called after node n has been moved, so that the caller can put it back. A cell of zero area
// fails too, a node without live cells passes, and the test looks at the x-y projection even on a
// surface.
bool keeps_cells_upright(const CoreMesh& m, int n) {
    for (int c : m.nodecells[n])
        if (c > 0 && (m.cellflags[c] & CellFlag::LIVE) && twice_area(m, c) <= 0) return false;
    return true;
}

// An empty list matches no region, so by default nothing is skipped.
bool listed(const LVector& regions, int region) { return regions.length() > 0 && regions.find(region) > 0; }

// A timing line in milliseconds to the thread's file while the TIMING switch is on.
class SmoothingClock {
public:
    SmoothingClock() : on_(report_flags::timing()), start_(on_ ? GlobalData::elapsed_ms(0) : 0) {}
    int ms() const { return static_cast<int>(GlobalData::elapsed_ms(start_)); }
    bool on() const { return on_; }

private:
    // Must stay declared before start_, whose initialiser reads it: members are initialised in the
    // order of declaration.
    bool on_;
    uint32_t start_;
};

}  // namespace

// Only method 1 uses skipped_regions, and method 3 ignores the surfaces as well. A method outside
// 1 to 3 leaves the mesh as it is.
void CoreMesh::smooth_mesh(int method, const DVector& scales, double tolerance, const LVector& skipped_regions,
                           const SmoothingSurfaces* surfaces) {
    switch (method) {
        case 1: stretch_mesh(scales, skipped_regions, tolerance, surfaces); break;
        case 2:
            // The gradients are not required here: without them entry_of gives null, and
            // relax_mesh moves the nodes without pushing them onto a surface.
            if (!surfaces || !surfaces->surfaces || !surfaces->evaluator || !surfaces->domain)
                exec_error("Mesh relaxation on a surface needs the surface functions");
            relax_mesh(scales, *surfaces, tolerance);
            break;
        // Region 0 stands for the whole mesh.
        case 3: relax2(0, scales, tolerance); break;
        default: break;
    }
}

namespace {

// All four parts are needed for a push; if one is absent, stretch_mesh works as on a flat mesh.
bool on_surfaces(const SmoothingSurfaces* s) { return s && s->surfaces && s->gradients && s->evaluator && s->domain; }

// The list counts from 1, so region 0 and regions past its end give null, which push_onto takes as
// nothing to do.
const Tree* entry_of(const TreeVector* list, int r) { return list && r >= 1 && r <= list->count() ? (*list)[r] : nullptr; }

// The point onto the surface of region r; a region without one leaves it.
void push_onto(const SmoothingSurfaces& s, int r, DPoint3& point, double spacing) {
    const Tree* surface = entry_of(s.surfaces, r);
    const Tree* gradient = entry_of(s.gradients, r);
    if (surface && gradient) s.domain->push_to_surface(point, surface, gradient, *s.evaluator, spacing);
}

// A node where several regions meet takes the region of its first listed cell. A node without
// cells gives 0, for which no surface is found.
int first_cell_region(const CoreMesh& m, int n) {
    return m.nodecells[n].length() > 0 ? m.cellreg[m.nodecells[n][1]] : 0;
}

}  // namespace

// Each pass first sums the targets from the positions at its start, then moves the nodes in place.
// The sums therefore do not depend on the node order, but the upright test of a node already sees
// the earlier moves of that pass.
void CoreMesh::stretch_mesh(const DVector& scales, const LVector& skipped_regions, double tolerance,
                            const SmoothingSurfaces* surfaces) {
    const bool surface_mode = on_surfaces(surfaces);
    SmoothingClock clock;
    // Nodes and cells count from 1; entry 0 of these arrays stays unused.
    std::vector<DPoint3> targets(static_cast<size_t>(nnodes) + 1);
    std::vector<double> weights(static_cast<size_t>(nnodes) + 1);
    std::vector<char> skipcell(static_cast<size_t>(ncells) + 1);
    // A skipped cell draws no vertex, but a vertex it shares with other cells still moves by their
    // centroids. A node with skipped cells only ends with weight 0 and stays.
    for (int c = 1; c <= ncells; ++c)
        skipcell[c] = (cellflags[c] & CellFlag::LIVE) && listed(skipped_regions, cellreg[c]);
    bool scaled_moves = has_scales(scales);
    for (int pass = 1; pass <= kStretchPasses; ++pass) {
        std::fill(targets.begin(), targets.end(), DPoint3{});
        std::fill(weights.begin(), weights.end(), 0.0);
        // Each vertex is drawn to its cell's centroid by the squared distance to it.
        double S = 0;
        for (int c = 1; c <= ncells; ++c) {
            if (!(cellflags[c] & CellFlag::LIVE) || skipcell[c]) continue;
            DPoint3 centre = pm::scaled(pm::add(pm::add(pos[nodix(c, 1)], pos[nodix(c, 2)]), pos[nodix(c, 3)]), 1.0 / 3);
            // The centroid of three points on a curved surface lies off it, so it is pushed back
            // before the distances are taken.
            if (surface_mode) push_onto(*surfaces, cellreg[c], centre, smallest_scale(c, scales));
            for (int k = 1; k <= 3; ++k) {
                int n = nodix(c, k);
                // The squared distance makes far centroids win, which evens out the cells: a node
                // at 0 between centroids at -1 and 2 has weights 1 and 4, so its target is (-1 +
                // 8) / 5 = 1.4 and it moves to 0.7.
                double d = pm::norm2(pm::sub(pos[n], centre));
                targets[n] = pm::add_scaled(targets[n], d, centre);
                weights[n] += d;
                S += d;
            }
        }
        // A typical length of the cells, used below to measure the moves when no scales are given.
        // The divisor is ncells, with dead and skipped cells included.
        double rms = ncells > 0 ? std::sqrt(S / ncells) : 0;
        double M = 0;
        int count = 0;
        for (int n = 1; n <= nnodes; ++n) {
            // The weight test also guards the division by weights[n] on the next line.
            if (!movable(*this, n) || (nodeflags[n] & NodeFlag::FROZEN) || weights[n] <= 0) continue;
            DPoint3 target = pm::scaled(targets[n], 1 / weights[n]);
            const double spacing = scaled_moves && n <= scales.length() ? scales[n] : 0;
            const int region = surface_mode ? first_cell_region(*this, n) : 0;
            if (surface_mode) push_onto(*surfaces, region, target, spacing);
            DPoint3 delta = pm::sub(target, pos[n]);
            DPoint3 old = pos[n];
            pos[n] = pm::add_scaled(old, kMoveShare, delta);
            // Half way between two points of a curved surface is off the surface again, hence a
            // second push after the one of the target.
            if (surface_mode) push_onto(*surfaces, region, pos[n], spacing);
            // A refused move is left out of M and count, so nodes that cannot move do not hold off
            // the stop test.
            if (!keeps_cells_upright(*this, n)) {
                pos[n] = old;
                continue;
            }
            double h = scaled_moves && n <= scales.length() ? scales[n] : 0;
            // The whole way to the target is measured, not the half taken: with h = 0.1 and a
            // delta of 0.02 the node adds 0.04, a relative move of 0.2.
            M += h > 0 ? pm::norm2(delta) / (h * h) : pm::norm2(delta);
            ++count;
        }
        double m = count > 0 ? std::sqrt(M / count) : 0;
        // Makes the measure relative, so that the tolerance means the same for a small and a large
        // domain. With scales the division by h has already done this.
        if (!scaled_moves && rms > 0) m /= rms;
        // With no node moved m is 0, which ends the passes for a tolerance of 0 or more.
        if (m <= tolerance) break;
    }
    if (clock.on())
        if (FILE* own = thread_file()) std::fprintf(own, "Stretch_Mesh ms=%d\n", clock.ms());
}

// Vertices past the end of the scales are passed over; 0 means that no spacing is known.
double CoreMesh::smallest_scale(int c, const DVector& scales) const {
    if (!has_scales(scales)) return 0;
    double h = 1e300;
    for (int k = 1; k <= 3; ++k)
        if (nodix(c, k) <= scales.length()) h = std::min(h, scales[nodix(c, k)]);
    return h < 1e300 ? h : 0;
}

// Adds the apex for side a-b to sum, multiplied by its weight, and returns that weight, which the
// caller must add to its own total to form the mean. A side of zero length adds nothing and
// returns 0.
double CoreMesh::ortho2(DPoint3& sum, const DPoint3& a, const DPoint3& b, const Tree* surface, const Tree* gradient,
                        double h, const SmoothingSurfaces& on) {
    const double L = pm::distance(a, b);
    if (L == 0) return 0;
    DPoint3 m = pm::scaled(pm::add(a, b), 0.5);
    if (surface && gradient) on.domain->push_to_surface(m, surface, gradient, *on.evaluator, h);
    // The z axis serves as the normal where the region has no gradient, as in a flat mesh.
    DPoint3 g{0, 0, 1};
    if (gradient) on.evaluator->eval_vec_root_p(g, gradient, m);
    // s multiplies a vector about as long as the side, so dividing by L makes the first height
    // about 0.55 h when the normal has unit length.
    double s = h > 0 ? kApexStep * h / L : kApexUnscaled / L;
    // Sides with a finer spacing pull harder: h = 0.1 weighs 10 against 1 for h = 1.
    const double w = h > 0 ? 1 / h : 1;
    // Across the side within the surface's tangent plane.
    const DPoint3 across = pm::cross(g, pm::sub(b, a));
    RanTable& random = process_random_table();
    DPoint3 q = m;
    double E = L;
    // Balances the apex height D against the length E. On a flat surface a step multiplies D by E
    // / V and turns E into V, so D * E is kept and both approach the root of the first height
    // times L: from 0.55 and L = 1 the height settles near 0.74.
    for (int k = 0; k < kApexIterations; ++k) {
        q = pm::add_scaled(m, s, across);
        if (surface && gradient) on.domain->push_to_surface(q, surface, gradient, *on.evaluator, h);
        const double D = pm::distance(q, m);
        // A draw between 0 and 1 keeps u between 0.4 and 0.6. The result therefore depends on the
        // state of the random table and can differ slightly between calls with equal arguments.
        const double u = 0.2 * random.ranf() + 0.4;
        const double V = (1 - u) * D + u * E;
        // Written as a negation so that a V that is not a number stops the loop as well as zero,
        // before the division by V.
        if (!(V > 0)) break;
        s *= E / V;
        if (kApexTolerance * V > std::fabs(E - V)) break;
        E = V;
    }
    // q is the last point evaluated; the final correction of s is not applied to it, which matters
    // little once E and V agree within one percent.
    sum = pm::add_scaled(sum, w, q);
    return w;
}

// Every side opposite an interior vertex proposes an apex through ortho2, and the vertex moves
// towards the weighted mean of these proposals. As in stretch_mesh, a pass collects all targets
// before it moves a node.
void CoreMesh::relax_mesh(const DVector& scales, const SmoothingSurfaces& on, double tolerance) {
    SmoothingClock clock;
    std::vector<DPoint3> targets(static_cast<size_t>(nnodes) + 1);
    std::vector<double> weights(static_cast<size_t>(nnodes) + 1);
    const bool scaled_moves = has_scales(scales);
    // Without scales the spacing stays 1, so that every side gets weight 1 in ortho2.
    double e = 1;
    // The box of the moved nodes starts empty and grows over the passes.
    DRect3 box{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (int pass = 1; pass <= kRelaxMeshPasses; ++pass) {
        std::fill(targets.begin(), targets.end(), DPoint3{});
        std::fill(weights.begin(), weights.end(), 0.0);
        for (int c = 1; c <= ncells; ++c) {
            if (!(cellflags[c] & CellFlag::LIVE)) continue;
            if (scaled_moves) {
                double sum = 0;
                for (int k = 1; k <= 3; ++k) sum += nodix(c, k) <= scales.length() ? scales[nodix(c, k)] : 0;
                e = sum / 3;
            }
            const Tree* surface = entry_of(on.surfaces, cellreg[c]);
            const Tree* gradient = entry_of(on.gradients, cellreg[c]);
            for (int k = 1; k <= 3; ++k) {
                const int v = nodix(c, k);
                if (nodekind[v] != NodeKind::Interior) continue;
                // The order matters: in a cell with positive area the vector ortho2 builds from a
                // to b points to the side of v. For a = (0,0), b = (1,0) and the normal +z it is
                // +y, where v lies.
                const int a = nodix(c, next_vertex(k)), b = nodix(c, next_vertex(next_vertex(k)));
                weights[v] += ortho2(targets[v], pos[a], pos[b], surface, gradient, e, on);
            }
        }
        double M = 0;
        for (int n = 1; n <= nnodes; ++n) {
            if (!movable(*this, n) || (nodeflags[n] & NodeFlag::FROZEN) || weights[n] <= 0) continue;
            const DPoint3 old = pos[n];
            // The box takes the positions before the moves and is never reset, so the diagonal,
            // and with it the allowed move, cannot shrink from pass to pass.
            box = DRect3{std::min(box.x0, old.x), std::min(box.y0, old.y), std::min(box.z0, old.z),
                         std::max(box.x1, old.x), std::max(box.y1, old.y), std::max(box.z1, old.z)};
            const DPoint3 delta = pm::sub(pm::scaled(targets[n], 1 / weights[n]), old);
            pos[n] = pm::add_scaled(old, kMoveShare, delta);
            push_onto(on, first_cell_region(*this, n), pos[n], scaled_moves && n <= scales.length() ? scales[n] : e);
            if (!keeps_cells_upright(*this, n)) {
                pos[n] = old;
                continue;
            }
            M += pm::norm2(delta);
        }
        // The box is still inverted when no node qualified; the diagonal is then 0, as is M, and
        // the loop ends.
        const double diagonal = box.x1 >= box.x0 ? std::sqrt((box.x1 - box.x0) * (box.x1 - box.x0) +
                                                                 (box.y1 - box.y0) * (box.y1 - box.y0) +
                                                                 (box.z1 - box.z0) * (box.z1 - box.z0))
                                                     : 0;
        // M is a sum and is not divided by the node count: 100 nodes that each want to move 0.01
        // give 0.1 here.
        if (std::sqrt(M) <= tolerance * diagonal) break;
    }
    if (clock.on())
        if (FILE* own = thread_file()) std::fprintf(own, "Relax_Mesh ms=%d\n", clock.ms());
}

// Unlike the other two methods, this one moves each node at once, so later nodes of the same pass
// already see the new positions. Region 0 takes all regions.
void CoreMesh::relax2(int region, const DVector& scales, double tolerance) {
    SmoothingClock clock;
    RelaxWorkspace relax(2, 4.0);
    relax.mesh = this;
    if (PDEData* r = run()) r->debug.relax = coremesh_debug;
    const DVector* sizes = has_scales(scales) ? &scales : nullptr;
    for (int pass = 1; pass <= kRelaxPasses; ++pass) {
        double M = 0;
        int count = 0;
        for (int n = 1; n <= nnodes; ++n) {
            if (!movable(*this, n) || (region != 0 && nbdid[n] != region)) continue;
            DPoint3 old = pos[n];
            relax.relax_pass2(n, sizes, kRelaxFactor);
            // A scales list that is not empty must reach every moved node, as the entry is read
            // without a length test. An entry of 0 or less counts as 1.
            double h = sizes && scales[n] > 0 ? scales[n] : 1;
            M += pm::norm2(pm::sub(pos[n], old)) / (h * h);
            ++count;
        }
        // A positive M implies a count of at least 1, which guards the division.
        double m = M > 0 ? std::sqrt(M / count) : 0;
        test_interrupt();
        if (m <= tolerance) break;
    }
    if (clock.on())
        if (FILE* own = thread_file()) std::fprintf(own, "RELAX2 = %d MS\n", clock.ms());
}

namespace {

constexpr int kStretch3Passes = 101;
constexpr int kStretch3Halvings = 4;      // a move that inverts a cell is halved up to four times
constexpr double kNoNeighbour = 1e37f;    // the distance limit before any neighbour is met

// The live cells around each moving node, as node quadruples read once: the stretch
// moves nodes only, so the cells stay the same while it runs.
class NodeTetrahedra {
public:
    NodeTetrahedra(const CoreMesh& m, const std::vector<int>& nodes)
        : m_(m), first_(static_cast<size_t>(m.nnodes) + 1, 0), count_(static_cast<size_t>(m.nnodes) + 1, 0) {
        for (int n : nodes) {
            // The quadruples of all nodes lie in one array; first_ and count_ mark the stretch of
            // each node.
            first_[static_cast<size_t>(n)] = static_cast<int>(quads_.size());
            for (int c : m.nodecells[n])
                if (c > 0 && (m.cellflags[c] & CellFlag::LIVE))
                    quads_.push_back({m.nodix(c, 1), m.nodix(c, 2), m.nodix(c, 3), m.nodix(c, 4)});
            count_[static_cast<size_t>(n)] = static_cast<int>(quads_.size()) - first_[static_cast<size_t>(n)];
        }
    }
    // Whether every live cell of node n keeps a positive volume (CoreMesh::cell_volume3).
    bool upright(int n) const {
        // A node that was not in the constructor's list has count 0 and passes.
        const auto first = quads_.begin() + first_[static_cast<size_t>(n)];
        for (auto q = first; q != first + count_[static_cast<size_t>(n)]; ++q)
            if (!(CoreMesh::tet_volume(m_.pos[(*q)[0]], m_.pos[(*q)[1]], m_.pos[(*q)[2]], m_.pos[(*q)[3]]) > 0))
                return false;
        return true;
    }

private:
    // A reference, so upright sees the current positions while only the connections are stored.
    const CoreMesh& m_;
    std::vector<int> first_;
    std::vector<int> count_;
    std::vector<std::array<int, 4>> quads_;
};

double scale_at(const DVector& scales, int n) { return n <= scales.length() ? scales[n] : 0; }

}  // namespace

// The counterpart of stretch_mesh for tetrahedra: nodes are drawn to the centroids of their cells
// by squared distance, but a move that inverts a cell is shortened before it is given up.
void CoreMesh::stretch_mesh3(int region, const DVector& scales, double tolerance) {
    SmoothingClock clock;
    std::vector<int> docells, donodes;
    for (int c = 1; c <= ncells; ++c)
        if ((cellflags[c] & CellFlag::LIVE) && (region <= 0 || cellreg[c] == region)) docells.push_back(c);
    for (int n = 1; n <= nnodes; ++n)
        if (movable(*this, n) && (region <= 0 || nbdid[n] == region)) donodes.push_back(n);
    // In one region a node moves at most half way to its nearest neighbour a pass.
    std::vector<double> dlimit(static_cast<size_t>(nnodes) + 1, 0.0);
    // Measured once, before the first pass. Without a region the limits stay 0, which switches the
    // limiting off below.
    if (region >= 1) {
        LVector nabors;
        for (int n : donodes) {
            double nearest = kNoNeighbour;
            node_nabors(nabors, n);
            for (int m : nabors) nearest = std::min(nearest, pm::distance(pos[n], pos[m]));
            dlimit[n] = nearest;
        }
    }
    // The scales do not change while the mesh stretches: each cell's nodes and squared
    // mean scale are read once.
    struct StretchCell {
        int nodes[4];
        double R;
    };
    std::vector<StretchCell> cells;
    cells.reserve(docells.size());
    for (int c : docells) {
        StretchCell cell{};
        double mean = 0;
        for (int k = 1; k <= 4; ++k) {
            cell.nodes[k - 1] = nodix(c, k);
            mean += scale_at(scales, nodix(c, k));
        }
        mean *= 0.25;
        // The mean is squared because it divides a squared distance. A cell without scales gets 1,
        // so its plain distances count.
        cell.R = mean > 0 ? mean * mean : 1;
        cells.push_back(cell);
    }
    const NodeTetrahedra tetrahedra(*this, donodes);
    std::vector<DPoint3> pnew(static_cast<size_t>(nnodes) + 1);
    std::vector<double> wr(static_cast<size_t>(nnodes) + 1);
    for (int pass = 1; pass <= kStretch3Passes; ++pass) {
        // Only moving nodes are cleared; the sums that cells add to other nodes are never read.
        for (int n : donodes) pnew[n] = DPoint3{}, wr[n] = 0;
        for (const StretchCell& cell : cells) {
            DPoint3 centre{};
            for (int n : cell.nodes) centre = pm::add(centre, pos[n]);
            centre = pm::scaled(centre, 0.25);
            for (int n : cell.nodes) {
                // With a mean scale of 0.2, R is 0.04, and a vertex 0.1 from the centroid gets the
                // weight 0.01 / 0.04 = 0.25.
                const double t = pm::norm2(pm::sub(centre, pos[n])) / cell.R;
                pnew[n] = pm::add_scaled(pnew[n], t, centre);
                wr[n] += t;
            }
        }
        // Each move is measured in its node's own scale, so that the stop test does
        // not depend on the size of the domain.
        double M = 0;
        int moved = 0;
        for (int n : donodes) {
            if (wr[n] == 0) continue;
            DPoint3 delta = pm::sub(pm::scaled(pnew[n], 1 / wr[n]), pos[n]);
            const double L = pm::norm(delta);
            const double half_limit = 0.5 * dlimit[n];
            // With a nearest neighbour at 0.4, a delta of 0.5 is cut to 0.2, of which the first
            // try takes half, 0.1.
            if (half_limit > 0 && L > half_limit) delta = pm::scaled(delta, half_limit / L);
            const double h = scale_at(scales, n);
            // Counted before the upright test, so a node that is put back still adds to M.
            M += pm::norm2(delta) / (h > 0 ? h * h : 1);
            ++moved;
            const DPoint3 old = pos[n];
            double share = kMoveShare;
            pos[n] = pm::add_scaled(old, share, delta);
            // The shares tried are 0.5, 0.25, 0.125, 0.0625 and 0.03125; if a cell is still
            // inverted at the last, the node returns to its old place.
            for (int halving = 0; !tetrahedra.upright(n); ++halving) {
                if (halving == kStretch3Halvings) {
                    pos[n] = old;
                    break;
                }
                share *= 0.5;
                pos[n] = pm::add_scaled(old, share, delta);
            }
        }
        if (moved == 0 || std::sqrt(M / moved) < tolerance) break;
    }
    if (clock.on())
        if (FILE* own = thread_file()) std::fprintf(own, "Timing: Stretch_Mesh ms=%d\n", clock.ms());
}

// One sweep that bisects a cell that is too long for its node scales or else flips at most one of
// its sides. Returns the number of changes made.
int CoreMesh::scan_legs2(const LVector& skipped_regions) {
    int count = 0;
    // Fixed before the loop, so cells added by bisect2 are not visited in this sweep.
    int last = ncells;
    for (int c = 1; c <= last; ++c) {
        if (!(cellflags[c] & CellFlag::LIVE) || listed(skipped_regions, cellreg[c])) continue;
        const DPoint3& p1 = pos[nodix(c, 1)];
        const DPoint3& p2 = pos[nodix(c, 2)];
        const DPoint3& p3 = pos[nodix(c, 3)];
        double longest = std::max({pm::distance(p2, p3), pm::distance(p3, p1), pm::distance(p1, p2)});
        if (scaled && nodescale.length() >= nnodes) {
            double mean = (nodescale[nodix(c, 1)] + nodescale[nodix(c, 2)] + nodescale[nodix(c, 3)]) / 3;
            // With three node scales of 0.1, a cell is bisected once its longest side exceeds 0.2.
            if (longest > kOversize * mean) {
                if (FILE* own = thread_file()) std::fprintf(own, "SUBDIVIDE %d\n", c);
                int before = ncells;
                bisect2(c, true);
                // A grown cell count is the sign that the bisection took place; otherwise the cell
                // goes on to the flip test.
                if (ncells > before) {
                    ++count;
                    continue;
                }
            }
        }
        for (int j = 1; j <= 3; ++j) {
            int w = nabor(c, j);
            int B = nodix(c, next_vertex(j));
            int E = nodix(c, next_vertex(next_vertex(j)));
            if (w <= 0 || shared_edge(B, E) != 0) continue;
            // A side between two frozen nodes is kept as it is.
            if ((nodeflags[B] & NodeFlag::FROZEN) && (nodeflags[E] & NodeFlag::FROZEN)) continue;
            int k = nabor_slot(w, c);
            const DPoint3& A = pos[nodix(c, j)];
            const DPoint3& D = pos[nodix(w, k)];
            const DPoint3& PB = pos[B];
            const DPoint3& PE = pos[E];
            // The margin also stops a pair from flipping back and forth: after a flip the old
            // diagonal is the longer one and cannot pass this test.
            if (pm::distance(D, A) >= kFlipDiagonal * pm::distance(PE, PB)) continue;
            // B and E on opposite sides of the line A-D: both flipped cells are upright.
            DPoint3 ba = pm::sub(PB, A), bd = pm::sub(PB, D), ea = pm::sub(PE, A), ed = pm::sub(PE, D);
            if (pm::dot(pm::cross(ba, bd), pm::cross(ea, ed)) >= 0) continue;
            // Twice the areas of the present cells A-B-E and D-B-E; a3 and a4 are those of A-D-E
            // and A-D-B after a flip.
            double a1 = pm::norm(pm::cross(ba, ea)), a2 = pm::norm(pm::cross(bd, ed));
            double a3 = pm::norm(pm::cross(ea, ed)), a4 = pm::norm(pm::cross(ba, bd));
            // 0 for equal areas and near 1 for very uneven ones: areas of 1 and 4 give |0.25 - 1|
            // = 0.75.
            double now = std::fabs(std::min(a1, a2) / std::max(a1, a2) - 1);
            double flipped = std::fabs(std::min(a3, a4) / std::max(a3, a4) - 1);
            // The flip must make the two areas more even. The negated form also refuses it when a
            // quotient is not a number.
            if (!(now > flipped)) continue;
            swap_diagonal2(c, j, w, k);
            ++count;
            // The flip has changed the vertices and neighbours of c, so its remaining sides are
            // left for another sweep.
            break;
        }
    }
    return count;
}

// Cells a = (P, X, Y) and b = (Q, Y, X) share side X-Y, and become a = (P, X, Q) and b = (Q, Y,
// P), which share P-Q. Slots i of a and k of b must face each other across that side. Both cells
// keep their direction of rotation.
void CoreMesh::swap_diagonal2(int a, int i, int b, int k) {
    int i1 = next_vertex(i), i2 = next_vertex(i1);
    int k1 = next_vertex(k), k2 = next_vertex(k1);
    int P = nodix(a, i), Q = nodix(b, k);
    int X = nodix(a, i1), Y = nodix(a, i2);
    // The outer neighbours across Y-P and X-Q, read before the links are overwritten. Side Y-P
    // passes from a to b and X-Q from b to a.
    int o = nabor(a, i1);
    int m = nabor(b, k1);
    nodix(a, i2) = Q;
    nabor(a, i) = m;
    nabor(a, i1) = b;
    nodix(b, k2) = P;
    nabor(b, k) = o;
    nabor(b, k1) = a;
    // The cells outside must point back to the new owner of their side, or the neighbour links
    // would no longer agree in both directions.
    patch_nabor(o, a, b);
    patch_nabor(m, b, a);
    // a has lost Y and b has lost X, while P and Q each gain a cell. keeps_cells_upright depends
    // on these lists.
    remove_nodecell(Y, a);
    remove_nodecell(X, b);
    new_nodecell(P, b);
    new_nodecell(Q, a);
}
