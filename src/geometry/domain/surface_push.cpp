// Domain::push_to_surface: a point made between mesh nodes is put back onto the zero set
// of a surface function F, along the unit gradient of F: the step doubles and changes
// side until F changes sign, then the bracket is bisected; without a sign change the
// point takes the vertical correction of a surface patch z - h(x, y). A wall (F without
// z) has no vertical correction: its search goes on doubling for longer instead.
// Domain::lift_to_edge puts a point onto a 3D edge that lies on a surface patch.
#include <cmath>
#include <string>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/faces.h"
#include "geometry/domain/plan_evaluator.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_ops.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/plain_formula.h"

using namespace point_math;

namespace {

constexpr double kStepShare = 0.001;        // first step and displacement growth, of the scale
constexpr int kDisplacementLimit = 100;     // random displacements before giving up
constexpr int kBracketTrials = 13;
constexpr int kWallBracketTrials = 40;    // a wall has no vertical correction to fall back on
constexpr int kBisections = 40;
constexpr double kBracketTolerance = 1e-7;  // bisection ends below this share of the scale

// The gradient at the point, or false when it cannot be computed there: a component
// that is not finite, or a quotient or square root the evaluator had to substitute.
// The surfaces of a revolution read the point's radius and angle about the axis, which
// the evaluator does not place for a mesh of Cartesian nodes: they go with the point.
void place_about_axis(Evaluator& evaluator, const DPoint3& point, int axis) {
    if (axis && evaluator.locator) evaluator.locator->at_point_about_axis(point, axis);
}

bool gradient_at(DPoint3& g, const Tree* gradient, Evaluator& evaluator, const DPoint3& point, int axis) {
    constexpr uint8_t kSubstituted = Evaluator::kTinyDivisor | Evaluator::kNegativeRoot;
    evaluator.status &= static_cast<uint8_t>(~kSubstituted);
    place_about_axis(evaluator, point, axis);
    evaluator.eval_vec_root_p(g, gradient, point);
    bool finite = std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.z);
    return finite && !(evaluator.status & kSubstituted);
}

double value_at(const Tree* surface, Evaluator& evaluator, const DPoint3& point, int axis) {
    place_about_axis(evaluator, point, axis);
    return evaluator.eval_root_p3(surface, point);
}

// F does not change with z: its gradient's third component is the constant zero.
bool is_wall(const Tree* gradient) {
    if (gradient->op == ops::cubicg) return true;   // the wall over a cubic edge
    if (gradient->op != ops::vector) return false;
    const Tree* z = gradient->leaf(3);
    return z && (z->op == ops::realzero || (z->op == ops::realval && z->val == 0));
}

// Most points come from a step along the surface and lie close to it: one Newton step
// along u then lands within the final bracket of the bisection. When F changes sign
// across that bracket, centred on the Newton point, the point is there, as the
// bisection would have left it; otherwise the search runs as usual. The bracket's ends
// go to ends; false when there is no step to take.
bool newton_step(DPoint3& x, DPoint3* ends, const DPoint3& start, double f0, double slope, const DPoint3& u,
                 double scale) {
    const double half = 0.5 * kBracketTolerance * scale;
    if (!(slope > 0) || !(half > 0)) return false;
    x = add_scaled(start, -f0 / slope, u);
    ends[0] = add_scaled(x, -half, u);
    ends[1] = add_scaled(x, half, u);
    return true;
}

bool changes_sign(double below, double above) {
    return std::isfinite(below) && std::isfinite(above) && (below < 0) != (above < 0);
}

bool newton_lands(DPoint3& point, const DPoint3& start, double f0, double slope, const DPoint3& u,
                  const Tree* surface, Evaluator& evaluator, double scale, int axis) {
    DPoint3 x, ends[2];
    if (!newton_step(x, ends, start, f0, slope, u, scale)) return false;
    double values[2];
    if (axis) {
        for (int k = 0; k < 2; ++k) values[k] = value_at(surface, evaluator, ends[k], axis);
    } else {
        evaluator.eval_root_p3_each(surface, ends, values, 2);
    }
    if (!changes_sign(values[0], values[1])) return false;
    point = x;
    return true;
}

// The push of most points, a computable gradient and a Newton step that lands, from the
// compiled surface and gradient alone, as the evaluator would give their values. They
// read only the point and cannot fail, so this needs no trace or evaluator entry, the
// dearer part of so short a push. False, with the point as it was, when they are not
// compiled, refuse a point, or the step does not land: the full search then runs.
bool compiled_push(DPoint3& point, const Tree* surface, const Tree* gradient, Evaluator& evaluator, double scale) {
    const PlainFormulaTable* compiled = evaluator.plain_formulas;
    const PlainFormula* value = compiled ? compiled->scalar(surface) : nullptr;
    const PlainFormula* slope = compiled ? compiled->vector(gradient) : nullptr;
    DPoint3 g;
    double f0 = 0;
    if (!value || !slope || !slope->vector_value(point, g) || !value->value(point, f0)) return false;
    if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.z)) return false;
    // As gradient_at leaves them after a computable gradient.
    evaluator.status &= static_cast<uint8_t>(~(Evaluator::kTinyDivisor | Evaluator::kNegativeRoot));
    if (f0 == 0) return true;
    const double length = norm(g);
    const DPoint3 u = length > 0 ? scaled(g, 1 / length) : g;
    DPoint3 x, ends[2];
    double values[2];
    if (!newton_step(x, ends, point, f0, length, u, scale) || !value->values(ends, values, 2)) return false;
    if (!changes_sign(values[0], values[1])) return false;
    point = x;
    return true;
}

}  // namespace

void Domain::push_to_surface(DPoint3& point, const Tree* surface, const Tree* gradient, Evaluator& evaluator,
                             double scale) {
    // A compiled gradient is a literal vector, never a bad one.
    if (compiled_push(point, surface, gradient, evaluator, scale)) return;
    TRACE_OWNED("Domain::push_to_surface", owner);
    if (!gradient || (gradient->op != ops::vector && gradient->op != ops::cubicg))
        tree_parse_error(surface, "Bad Gradient");
    const DPoint3 start = point;
    double step = kStepShare * scale;
    DPoint3 g;
    for (int tries = 0; !gradient_at(g, gradient, evaluator, point, axial); ++tries) {
        if (tries == kDisplacementLimit)
            tree_parse_error(surface, format_text("Surface gradient is not computable near (%g,%g,%g)", start.x,
                                                  start.y, start.z).c_str());
        RanTable& random = process_random_table();
        double r1 = random.ranf(), r2 = random.ranf(), r3 = random.ranf();
        point = add(start, scaled(DPoint3{r3, r2, r1}, step));
        step += kStepShare * scale;
    }
    double length = norm(g);
    DPoint3 u = length > 0 ? scaled(g, 1 / length) : g;
    point = start;
    double f0 = value_at(surface, evaluator, start, axial);
    if (f0 == 0) return;
    if (newton_lands(point, start, f0, length, u, surface, evaluator, scale, axial)) return;
    double f = f0;
    const int trials = is_wall(gradient) ? kWallBracketTrials : kBracketTrials;
    for (int trial = 1; trial <= trials; ++trial) {
        point = add_scaled(start, step, u);
        f = value_at(surface, evaluator, point, axial);
        if (f == 0) return;
        if ((f < 0) != (f0 < 0)) break;
        if (trial < trials) step *= -2;
    }
    if ((f < 0) == (f0 < 0)) {
        // No bracket: the vertical correction of a surface patch.
        evaluator.status = 0;
        point.z -= value_at(surface, evaluator, point, axial);
        return;
    }
    DPoint3 low = f0 < 0 ? start : point;
    DPoint3 high = f0 < 0 ? point : start;
    for (int k = 0; k < kBisections; ++k) {
        point = scaled(add(low, high), 0.5);
        f = value_at(surface, evaluator, point, axial);
        if (f == 0) return;
        if (f < 0)
            low = point;
        else
            high = point;
        if (distance(low, high) <= kBracketTolerance * scale) return;
    }
}

bool Domain::lift_to_edge(int e, DPoint3& point, PlanEvaluator& evaluator) {
    const Edge& edge = edges[e];
    if (edge.shape == shape_vline || axial) return false;
    // The 3D edge carries the plan curve of the plan edge it derives from.
    DPoint2 at{point.x, point.y};
    edge.project_point(at, &evaluator);
    point.x = at.x;
    point.y = at.y;
    const Face* patch = nullptr;
    for (int f : edge.faces) {
        const int k = std::abs(f);
        if (k >= 1 && k <= faces.count() && faces[k].alive && faces[k].shape == face_patch) patch = &faces[k];
    }
    if (!patch || !patch->surface_fn || !patch->gradient_fn || patch->gradient_fn->op != ops::vector) return false;
    const double F = evaluator.eval_root_p3(patch->surface_fn, point);
    const double Fz = evaluator.eval_root_p3(patch->gradient_fn->leaf(3), point);
    if (Fz != 0) point.z -= F / Fz;
    bounds.add_point(point);
    return true;
}
