// The downhill-simplex search of an optimisation run: the first simplex about the
// start point, the ordering of the vertices, the candidate of each phase and the
// advance on each objective value.
#include "run/optimizer.h"

#include <algorithm>

#include "language/descriptor/parsed_problem.h"

namespace {

constexpr double kNoNextHighest = -1e30;

}  // namespace

void Optimizer::reset() {
    highest = lowest = next_highest = 0;
    n = vertex_count = 0;
    started_once = countdown = skip = repeats = 0;
    started = phase = 0;
    final_trial = false;
    for (DVector* v : {&values, &centroid, &reflected, &expanded, &contracted, &last_point, &current_point,
                       &start_point, &scales, &lower, &upper})
        v->resize(0);
    simplex.Resize(0, 0);
    variable_ids.resize(0);
    bounded.resize(0);
}

void Optimizer::take_variables(const ParsedOptimiser& parsed) {
    variable_ids.assign(parsed.definitions);
    start_point.assign(parsed.start);
    scales.assign(parsed.step);
    lower.assign(parsed.lower);
    upper.assign(parsed.upper);
    bounded.assign(parsed.bounded);
    maximise = parsed.direction == 1;
}

void Optimizer::start(double f_tolerance, double p_tolerance) {
    n = variable_ids.length();
    vertex_count = n + 1;
    function_tolerance = f_tolerance;
    point_tolerance2 = p_tolerance * p_tolerance;
    for (DVector* v : {&centroid, &reflected, &expanded, &contracted, &current_point}) {
        v->resize(n);
        v->fill(0);
    }
    values.resize(vertex_count);
    values.fill(0);
    simplex.Resize(vertex_count, 0);
    DVector& top = simplex[vertex_count];
    top.resize(n);
    for (int j = 1; j <= n; ++j) top[j] = start_point[j] / scales[j];
    for (int i = 1; i <= n; ++i) {
        simplex[i].assign(top);
        simplex[i][i] -= initial_step;
        top[i] += initial_step;
    }
    phase = kEvaluate;
    countdown = vertex_count;
    skip = 0;
    repeats = 0;
    last_point.resize(0);
    started = 1;
    started_once = 1;
}

// Strict comparisons: among equal values the lowest-numbered vertex keeps its role. The
// test for the lowest is not nested in the one for the next-highest.
void Optimizer::order() {
    highest = lowest = next_highest = 1;
    highest_value = lowest_value = values[1];
    next_highest_value = kNoNextHighest;
    for (int i = 2; i <= vertex_count; ++i) {
        const double v = values[i];
        if (v > highest_value) {
            next_highest = highest;
            next_highest_value = highest_value;
            highest = i;
            highest_value = v;
            continue;
        }
        if (v > next_highest_value) {
            next_highest = i;
            next_highest_value = v;
        }
        if (v < lowest_value) {
            lowest = i;
            lowest_value = v;
        }
    }
    spread = 0;
    for (int j = 1; j <= n; ++j) {
        const double d = simplex[highest][j] - simplex[lowest][j];
        spread += d * d;
    }
    for (int j = 1; j <= n; ++j) {
        double sum = 0;
        for (int i = 1; i <= vertex_count; ++i) sum += simplex[i][j];
        centroid[j] = (sum - simplex[highest][j]) / n;
    }
}

void Optimizer::trial_point(const DVector& scaled, DVector& point) const {
    point.resize(n);
    for (int j = 1; j <= n; ++j) point[j] = scaled[j] * scales[j];
    for (int k = 1; k <= bounded.length(); ++k) {
        const int j = bounded[k];
        point[j] = std::clamp(point[j], lower[j], upper[j]);
    }
}

void Optimizer::current(DVector& point) {
    order();
    // The vertices of phase 1 are tried within the ranges too: a start on a bound
    // would otherwise solve outside the range.
    if (phase == kEvaluate && countdown > 0) {
        trial_point(simplex[countdown], point);
        return;
    }
    const DVector& high = simplex[highest];
    const DVector* candidate = &reflected;
    if (phase == kExpand) {
        for (int j = 1; j <= n; ++j) expanded[j] = one_minus_expansion * centroid[j] + expansion * reflected[j];
        candidate = &expanded;
    } else if (phase == kContract) {
        for (int j = 1; j <= n; ++j) contracted[j] = one_minus_contraction * centroid[j] + contraction * high[j];
        candidate = &contracted;
    } else {
        for (int j = 1; j <= n; ++j) reflected[j] = one_plus_reflection * centroid[j] - reflection * high[j];
    }
    trial_point(*candidate, point);
    bool same = point.length() == last_point.length();
    for (int j = 1; same && j <= n; ++j) same = point[j] == last_point[j];
    repeats = same ? repeats + 1 : 0;
    last_point.assign(point);
}

void Optimizer::count_down() {
    --countdown;
    if (countdown > 0 && countdown == skip) --countdown;
    if (countdown <= 0) phase = kReflect;
}

void Optimizer::replace_highest(const DVector& point, double value) {
    simplex[highest].assign(point);
    values[highest] = value;
}

// Every vertex but the lowest moves half way to it; the moved ones are evaluated
// again before the next reflection. The countdown starts past the lowest vertex,
// whose value is known.
void Optimizer::shrink() {
    const DVector& best = simplex[lowest];
    for (int i = 1; i <= vertex_count; ++i) {
        if (i == lowest) continue;
        for (int j = 1; j <= n; ++j) simplex[i][j] = shrink_best * best[j] + shrink_moved * simplex[i][j];
    }
    skip = lowest;
    countdown = vertex_count;
    if (countdown == skip) --countdown;
    phase = kEvaluate;
}

void Optimizer::next(double f) {
    switch (phase) {
        case kEvaluate:
            values[countdown] = f;
            count_down();
            return;
        case kReflect:
            reflected_value = f;
            if (f < lowest_value) {
                phase = kExpand;
            } else if (f < next_highest_value) {
                replace_highest(reflected, f);
            } else {
                if (f < highest_value) replace_highest(reflected, f);
                phase = kContract;
            }
            return;
        case kExpand:
            expanded_value = f;
            if (f < lowest_value)
                replace_highest(expanded, f);
            else
                replace_highest(reflected, reflected_value);
            phase = kReflect;
            return;
        case kContract:
            contracted_value = f;
            if (f < highest_value) {
                replace_highest(contracted, f);
                phase = kReflect;
            } else {
                shrink();
            }
            return;
        default: return;
    }
}

// While vertices wait for their values (the first pass, or the pass after a shrink)
// the ordering is not that of the search: a vertex holding 0 would end it at once.
bool Optimizer::converged() const {
    if (phase == kEvaluate) return false;
    return function_tolerance > highest_value - lowest_value || spread < point_tolerance2 || repeats > 2;
}

void Optimizer::best(DVector& point) const { trial_point(simplex[lowest], point); }
