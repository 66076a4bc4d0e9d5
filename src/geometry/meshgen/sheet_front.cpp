// NodeFront2d on the surfaces of a layered domain: the curvature limit of the local
// size (a cell may turn through at most GRIDARC degrees of the surface), and the regions
// that follow the surface below, whose cells are copies of that surface's cells lifted
// onto this one.
#include <algorithm>
#include <cmath>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/plane_front.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include <numbers>
#include <string>
#include "solve/formulation/evaluator.h"
#include "solve/formulation/plain_formula.h"

using namespace point_math;

namespace {

constexpr double kDefaultGridArc = 25;     // degrees, where the run sets none
constexpr double kProbeStep = 0.01;        // of the size: the second differences' step
constexpr int kProbeDirections = 4;        // 0, 45, 90 and 135 degrees

// The unit vectors of the probe directions, worked out once.
const DPoint2 kProbeAxes[kProbeDirections] = {
    {std::cos(0.0), std::sin(0.0)},
    {std::cos(std::numbers::pi / 4), std::sin(std::numbers::pi / 4)},
    {std::cos(2 * std::numbers::pi / 4), std::sin(2 * std::numbers::pi / 4)},
    {std::cos(3 * std::numbers::pi / 4), std::sin(3 * std::numbers::pi / 4)},
};

bool constant_zero(const Tree* t) { return t && (t->op == ops::realzero || (t->op == ops::realval && t->val == 0)); }

bool finite(const DPoint3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A point of the plan at height 0, along direction k from at: below it by delta, or
// above it.
DPoint3 probe_below(const DPoint2& at, double delta, int k) {
    return DPoint3{at.x - delta * kProbeAxes[k].x, at.y - delta * kProbeAxes[k].y, 0};
}
DPoint3 probe_above(const DPoint2& at, double delta, int k) {
    return DPoint3{at.x + delta * kProbeAxes[k].x, at.y + delta * kProbeAxes[k].y, 0};
}

// The points whose heights a size query needs: the point itself, then its probes below
// and above it in every direction. Made as one list: this is the dearest loop of a
// curved surface's mesh, and an array filled after its construction is written twice.
struct Probes {
    static_assert(kProbeDirections == 4, "the list names every direction");
    static constexpr int kCount = 1 + 2 * kProbeDirections;
    Probes(const DPoint2& at, double delta)
        : points{{at.x, at.y, 0},
                 probe_below(at, delta, 0), probe_above(at, delta, 0),
                 probe_below(at, delta, 1), probe_above(at, delta, 1),
                 probe_below(at, delta, 2), probe_above(at, delta, 2),
                 probe_below(at, delta, 3), probe_above(at, delta, 3)} {}
    DPoint3 points[kCount];
};

// A size query's surface values from the compiled surface and gradient, as the evaluator
// would give them: the heights in one pass of the steps, then the gradient at the point
// on the surface. They read only the point and cannot fail, so the evaluator's entries
// are not needed. False when they are not compiled or refuse a point.
bool compiled_heights(double* heights, DPoint3& g, const Tree* surface_fn, const Tree* surface_grad,
                      const Probes& probes, const Evaluator& evaluator) {
    const PlainFormulaTable* compiled = evaluator.plain_formulas;
    const PlainFormula* surface = compiled ? compiled->scalar(surface_fn) : nullptr;
    const PlainFormula* gradient = compiled ? compiled->vector(surface_grad) : nullptr;
    if (!surface || !gradient || !surface->values(probes.points, heights, Probes::kCount)) return false;
    const DPoint3& at = probes.points[0];
    return gradient->vector_value(DPoint3{at.x, at.y, -heights[0]}, g);
}

// The same values through the evaluator's entries; false, before the probes, where the
// height or the gradient at the point is not finite.
bool evaluated_heights(double* heights, DPoint3& g, const Tree* surface_fn, const Tree* surface_grad,
                       const Probes& probes, Evaluator& evaluator) {
    const DPoint3& at = probes.points[0];
    heights[0] = evaluator.eval_root_p2(surface_fn, DPoint2{at.x, at.y});
    evaluator.eval_vec_root_p(g, surface_grad, DPoint3{at.x, at.y, -heights[0]});
    if (!finite(g) || !std::isfinite(heights[0])) return false;
    DPoint2 plan[Probes::kCount - 1];
    for (int k = 1; k < Probes::kCount; ++k) plan[k - 1] = DPoint2{probes.points[k].x, probes.points[k].y};
    evaluator.eval_root_p2_each(surface_fn, plan, heights + 1, Probes::kCount - 1);
    return true;
}

}  // namespace

bool NodeFront2d::curves(int r) const {
    if (!surface_fn || !surface_grad || !surface_curv) return false;
    if (r <= domain->tablesurface.length() && domain->tablesurface[r]) return false;
    return !(constant_zero(surface_curv->leaf(1)) && constant_zero(surface_curv->leaf(3)));
}

bool NodeFront2d::local_curvature_limit(double& size, const DPoint3& point, Evaluator& evaluator) {
    const DPoint2 at{point.x, point.y};
    DPoint3 g;
    try {
        const double delta = kProbeStep * size;
        const Probes probes(at, delta);
        double heights[Probes::kCount];
        const bool found = compiled_heights(heights, g, surface_fn, surface_grad, probes, evaluator) ||
                           evaluated_heights(heights, g, surface_fn, surface_grad, probes, evaluator);
        if (!found || !finite(g) || !std::isfinite(heights[0])) return false;
        const double f0 = heights[0];
        const double length = norm(g);
        if (length > 0) g = scaled(g, 1 / length);
        const PDEData* job = run();
        const double limit = (job && job->gridarc > 0 ? job->gridarc : kDefaultGridArc) * std::numbers::pi / 180;
        // The curvature along a direction is the bend over the slope factor D^1.5, at
        // least 1: without that factor it is a bound in floating point too (rounding
        // keeps order). When no bound reaches the limit the size stays, and the powers,
        // much the dearest part of the probes, are not needed.
        double bends[kProbeDirections], spans[kProbeDirections], slopes[kProbeDirections];
        double bound = 0;
        for (int k = 0; k < kProbeDirections; ++k) {
            const DPoint2& d = kProbeAxes[k];
            const double below = heights[1 + 2 * k], above = heights[2 + 2 * k];
            slopes[k] = (below - above) * 0.5 / delta;
            const double tilt = g.x * d.x + g.y * d.y;
            bends[k] = std::fabs((2 * f0 - below - above) / (delta * delta));
            spans[k] = std::sqrt(g.z * g.z + tilt * tilt);
            const double most = bends[k] * spans[k];
            if (most > bound) bound = most;
        }
        if (!(bound > limit / size)) return true;
        double kappa = 0;
        for (int k = 0; k < kProbeDirections; ++k) {
            const double D = slopes[k] * slopes[k] + 1;
            const double k_d = bends[k] / std::pow(D, 1.5) * spans[k];
            if (std::isfinite(k_d)) kappa = std::max(kappa, k_d);
        }
        if (kappa > limit / size) size = std::min(size, limit / kappa);
    } catch (const RTException&) {
        return false;
    }
    return true;
}

void NodeFront2d::align_sheet(int sheet, int r, Evaluator& evaluator) {
    CompMesh& here = *mesh;
    const CompMesh* below = here.sheet_below;
    if (!below || !below->domain) exec_error("A surface region that follows the surface below needs its mesh");
    const Domain& source = *below->domain;
    // The border: each edge taken from the surface below has that edge's nodes.
    LVector map(below->nnodes, "nodemap");
    for (int e = 1; e <= domain->edges.count() && e <= here.enodelist.length(); ++e) {
        const Edge& edge = domain->edges[e];
        if (!(edge.flags & edge_alive) || edge.below <= 0 || edge.below > below->enodelist.length()) continue;
        const LVector& from = below->enodelist[edge.below];
        const LVector& to = here.enodelist[e];
        if (from.length() != to.length()) exec_error("Boundary Mismatch");
        for (int i = 1; i <= from.length(); ++i) map[from[i]] = to[i];
    }
    const int source_region = domain->regions[r].below;
    const bool lifted = domain->merged_regions.find(r) <= 0 || domain->bifurc_regions.find(r) > 0;
    for (int n = 1; n <= below->nnodes; ++n) {
        if (!(below->nodeflags[n] & NodeFlag::LIVE) || below->nodekind[n] != NodeKind::Interior) continue;
        if (below->nbdid[n] != source_region) continue;
        DPoint3 p = below->pos[n];
        // A region merged in the layer between keeps the lower surface's heights.
        if (lifted && domain->merged_regions.find(r) <= 0) {
            const double F = evaluator.eval_root_p3(surface_fn, p);
            const double Fz = evaluator.eval_root_p3(surface_grad->leaf(3), p);
            if (Fz != 0 && std::isfinite(F / Fz)) p.z -= F / Fz;
        }
        const int m = here.new_node(p, r);
        here.nodekind[m] = NodeKind::Interior;
        if (here.scaled) here.nodescale[m] = below->scaled ? below->nodescale[n] : 0;
        map[n] = m;
    }
    const bool curved = here.volume_curved != 0;
    for (int c = 1; c <= below->ncells; ++c) {
        if (!(below->cellflags[c] & CellFlag::LIVE) || below->cellreg[c] != source_region) continue;
        const int a = map[below->nodix(c, 1)], b = map[below->nodix(c, 2)], d = map[below->nodix(c, 3)];
        if (a <= 0 || b <= 0 || d <= 0) exec_error("Boundary Mismatch");
        here.new_cell2d(a, b, d, r);
        if (!curved || !here.layered) continue;
        const DPoint3 &p = here.pos[a], &q = here.pos[b], &t = here.pos[d];
        for (const DPoint3& x : {scaled(add(p, q), 0.5), scaled(add(q, t), 0.5), scaled(add(t, p), 0.5),
                                 scaled(add(add(p, q), t), 1.0 / 3)})
            test_crossing(source.sheetreg[source_region], surface_fn, x, sheet - 1, evaluator);
    }
}

void NodeFront2d::test_crossing(const Tree* lower, const Tree* upper, const DPoint3& point, int layer,
                                Evaluator& evaluator) {
    const DPoint2 at{point.x, point.y};
    const double a = -evaluator.eval_root_p2(lower, at);
    const double b = -evaluator.eval_root_p2(upper, at);
    if (a > b && mesh->layered) {
        DPoint3 x{point.x, point.y, a};
        std::string difference = format_text("%g", a - b);
        mesh->layered->cross_layers(layer, x, "are crossed", difference.c_str());
    }
}
