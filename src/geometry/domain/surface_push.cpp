// Domain::push_to_surface: a point made between mesh nodes is put back onto the zero set
// of a surface function F, along the unit gradient of F: the step doubles and changes
// side until F changes sign, then the bracket is bisected; without a sign change the
// point takes the vertical correction of a surface patch z - h(x, y).
#include <cmath>
#include <string>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_ops.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {

constexpr double kStepShare = 0.001;        // first step and displacement growth, of the scale
constexpr int kDisplacementLimit = 100;     // random displacements before giving up
constexpr int kBracketTrials = 13;
constexpr int kBisections = 40;
constexpr double kBracketTolerance = 1e-7;  // bisection ends below this share of the scale

// The gradient at the point, or false when it cannot be computed there: a component
// that is not finite, or a quotient or square root the evaluator had to substitute.
bool gradient_at(DPoint3& g, const Tree* gradient, Evaluator& evaluator, const DPoint3& point) {
    constexpr uint8_t kSubstituted = Evaluator::kTinyDivisor | Evaluator::kNegativeRoot;
    evaluator.status &= static_cast<uint8_t>(~kSubstituted);
    evaluator.eval_vec_root_p(g, gradient, point);
    bool finite = std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.z);
    return finite && !(evaluator.status & kSubstituted);
}

double value_at(const Tree* surface, Evaluator& evaluator, const DPoint3& point) {
    return evaluator.eval_root_p3(surface, point);
}

}  // namespace

void Domain::push_to_surface(DPoint3& point, const Tree* surface, const Tree* gradient, Evaluator& evaluator,
                             double scale) {
    TRACE_OWNED("Domain::push_to_surface", owner);
    if (!gradient || (gradient->op != ops::vector && gradient->op != ops::cubicg))
        tree_parse_error(surface, "Bad Gradient");
    const DPoint3 start = point;
    double step = kStepShare * scale;
    DPoint3 g;
    for (int tries = 0; !gradient_at(g, gradient, evaluator, point); ++tries) {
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
    double f0 = value_at(surface, evaluator, start);
    if (f0 == 0) return;
    double f = f0;
    for (int trial = 1; trial <= kBracketTrials; ++trial) {
        point = add_scaled(start, step, u);
        f = value_at(surface, evaluator, point);
        if (f == 0) return;
        if ((f < 0) != (f0 < 0)) break;
        if (trial < kBracketTrials) step *= -2;
    }
    if ((f < 0) == (f0 < 0)) {
        // No bracket: the vertical correction of a surface patch.
        evaluator.status = 0;
        point.z -= value_at(surface, evaluator, point);
        return;
    }
    DPoint3 low = f0 < 0 ? start : point;
    DPoint3 high = f0 < 0 ? point : start;
    for (int k = 0; k < kBisections; ++k) {
        point = scaled(add(low, high), 0.5);
        f = value_at(surface, evaluator, point);
        if (f == 0) return;
        if (f < 0)
            low = point;
        else
            high = point;
        if (distance(low, high) <= kBracketTolerance * scale) return;
    }
}
