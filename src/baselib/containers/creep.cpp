/*
 * Searches for a minimum by moving the worst of n + 1 trial vertices, using nothing but objective
 * values. Each pass of minimize ranks the vertices by values, measures the simplex and hands the
 * worst vertex to step_once, which replaces it or shrinks the whole simplex towards the best one.
 * Both methods share simplex, values and lowest, so the ranking must set lowest before step_once
 * compares trial points with it. The stopping tests use figures from that ranking and step, not a
 * fresh ranking.
 */
#include "baselib/containers/creep.h"

#include <algorithm>
#include <cmath>

#include "baselib/runtime/trace_stack.h"

namespace {

// Coefficients of the trial points, each a combination of the centroid c and a vertex.
constexpr double kReflectCentroid = 1.9, kReflectHighest = -0.9;    // 1.9 c - 0.9 h
constexpr double kExpandCentroid = -0.8, kExpandReflected = 1.8;    // -0.8 c + 1.8 r
constexpr double kContractCentroid = 0.4, kContractHighest = 0.6;   // 0.4 c + 0.6 h
constexpr double kShrink = 0.5;                                     // 0.5 lo + 0.5 v
constexpr double kNoSecond = -1e30;

}  // namespace

Creep::Creep() { simplex.create(0, 0); }

double Creep::evaluate(const DVector& point) {
    ++evaluations;
    return objective(point);
}

double Creep::minimize(DVector& point, int max_evaluations, double step, double value_tolerance,
                       double size_tolerance) {
    TRACE("Creep::minimize");
    int n = point.length();
    evaluations = 1;
    if (n == 0) {
        lowest = evaluate(point);
        size = spread = 0;
        return spread;
    }
    for (DVector* v : {&centroid, &reflected, &expanded, &contracted})
        if (v->length() != n) v->resize(n, -1);
    simplex.Resize(n + 1, 0);
    simplex[n + 1].assign(point);
    // The vertices average to the start point: start (0, 0) with step 2 gives (-1, 0), (0, -1) and
    // (1, 1).
    for (int i = 1; i <= n; ++i) {
        simplex[i].assign(point);
        simplex[i][i] -= step / 2;
        simplex[n + 1][i] += step / 2;
    }
    if (values.length() != n + 1) values.resize(n + 1, -1);
    for (int i = 1; i <= n + 1; ++i) values[i] = evaluate(simplex[i]);

    int lo = 1;
    double h = 0;
    for (;;) {
        // Ranking: the first of equal values keeps its rank.
        int hi = 1;
        lo = 1;
        h = values[1];
        lowest = values[1];
        double second = kNoSecond;
        for (int i = 2; i <= n + 1; ++i) {
            double v = values[i];
            if (v > h) {
                // The old highest value becomes the runner-up. Values 3, 7, 5 give second 3 at the
                // 7, and the 5 then raises second to 5.
                second = h;
                h = v;
                hi = i;
            } else {
                second = std::max(second, v);
                if (v < lowest) {
                    lowest = v;
                    lo = i;
                }
            }
        }
        size = 0;
        for (int k = 1; k <= n; ++k) {
            double d = simplex[hi][k] - simplex[lo][k];
            size += d * d;
        }
        h = step_once(n, hi, lo, h, second);
        if (evaluations >= max_evaluations) break;
        if (h - lowest <= value_tolerance) break;
        if (size <= size_tolerance * size_tolerance) break;
    }
    size = std::sqrt(size);
    point.assign(simplex[lo]);
    spread = h - lowest;
    return spread;
}

double Creep::step_once(int n, int hi, int lo, double h, double second) {
    for (int k = 1; k <= n; ++k) {
        double total = 0;
        for (int i = 1; i <= n + 1; ++i) total += simplex[i][k];
        centroid[k] = (total - simplex[hi][k]) / n;
    }
    reflected.twosum_serial(centroid, simplex[hi], kReflectCentroid, kReflectHighest);
    double fr = evaluate(reflected);
    if (fr < lowest) {
        expanded.twosum_serial(centroid, reflected, kExpandCentroid, kExpandReflected);
        double fe = evaluate(expanded);
        // The expanded point is measured against lowest, not against fr: with lowest 5, fr 2 and
        // fe 4 the expanded point is stored.
        bool take_expanded = fe < lowest;
        simplex[hi].assign(take_expanded ? expanded : reflected);
        values[hi] = take_expanded ? fe : fr;
        return h;
    }
    if (fr < second) {
        simplex[hi].assign(reflected);
        values[hi] = fr;
        return h;
    }
    // A reflection between second and h would still be the highest vertex, so it only serves as
    // the nearer end for the contraction. values[hi] can wait, because the contraction or the
    // shrink below stores a new one.
    if (fr < h) {
        simplex[hi].assign(reflected);
        h = fr;
    }
    contracted.twosum_serial(centroid, simplex[hi], kContractCentroid, kContractHighest);
    double fc = evaluate(contracted);
    if (fc < h) {
        simplex[hi].assign(contracted);
        values[hi] = fc;
        return h;
    }
    // A shrink costs n evaluations in one step, so a run can pass its budget here. Vertex lo stays
    // put and keeps its value.
    for (int i = 1; i <= n + 1; ++i) {
        if (i == lo) continue;
        simplex[i].twosum_serial(simplex[lo], simplex[i], kShrink, kShrink);
        values[i] = evaluate(simplex[i]);
    }
    return h;
}
