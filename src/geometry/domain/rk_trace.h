// RKtrace: the tracer of an implicit boundary curve F(x, y) = level. It integrates the
// tangent field (-Fy, Fx) of the level curves of F, with the arc length as a third
// equation, from a start point until the trace passes its target, and keeps the trace
// as a polyline with the arc length and the cumulative turning at every point. Later
// questions (a point at an arc length, the nearest traced point, crossings of a
// horizontal line, the curvature) read the trace plus one Newton step back onto the
// curve. The state is y = (x, y, s); the parameter t is not the arc length.
//
//     tracer.setfuntrees(f, fx, fy);  tracer.setevaluator(&evaluator);
//     tracer.setscale(D, D);          tracer.setflip(start);
//     bool reached = tracer.integrate_to(start, end);
#pragma once

#include <cstdint>

#include "baselib/containers/dvector.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"
#include "baselib/numerics/runge_kutta.h"

class PlanEvaluator;
struct Tree;

class RKtrace : public RungeKutta {
public:
    static constexpr int kEquations = 3;
    static constexpr double kFirstStep = 0.001;
    static constexpr double kTolerance = 1e-4;
    static constexpr double kLongestTrace = 1e6;   // t1 of integrate_to
    // A step is tested against the target when the target lies within twice its length;
    // it passes the target on an axis when the target's offsets from the step's ends
    // have opposite signs, up to this fraction of its length.
    static constexpr double kHaltReach = 2;
    static constexpr double kPassSlack = 1e-6;
    // ... and the target must lie within this fraction of the step's length from the
    // step's chord, which a step along the curve keeps to within its sagitta.
    static constexpr double kChordReach = 0.25;
    // A trace that does not meet its target stops after this many steps, or when its
    // length exceeds range_limit, rather than running on to t1.
    static constexpr int kStepLimit = 100000;
    // The turning, in radians, that one step of the trace may take.
    static constexpr double kStepTurning = 0.1;
    static constexpr double kStraightRadius = 1e37;

    // Direction codes.
    static constexpr int kIncreasingX = 1, kDecreasingX = 2, kIncreasingY = 4, kDecreasingY = 8;

    RKtrace();

    // The tangent field at (x, y, s), through the tracing evaluator.
    void derivs(const DVector& state, DVector& dydx, double at) override;
    // Ends the step at the target when it passes it; ends the trace when it has gone
    // too far or lost the curve.
    double halt() override;
    // Puts the new state back onto the curve and appends it to the trace.
    void normalize(DVector& state, double at) override;

    void setfuntrees(const Tree* f, const Tree* fx, const Tree* fy);
    // The evaluator of the tracing itself (the job's, on the thread that owns the
    // domain); questions asked later take the caller's.
    void setevaluator(PlanEvaluator* e) { evaluator = e; }
    // Error scales (a, b, sqrt(a^2 + b^2)).
    void setscale(double a, double b);
    // Chooses flip by the direction code; false when the gradient of F vanishes.
    bool setflip(const DPoint2& start);
    // Traces from the start over t0..t1, with a target until the trace passes it.
    // Whether it passed the target (always true without one).
    bool integrate0(const DPoint2& start, const DPoint2& target, bool with_target, double t0, double t1);
    bool integrate_to(const DPoint2& start, const DPoint2& target) {
        return integrate0(start, target, true, 0, kLongestTrace);
    }
    // The settings of the source (direction, level, flip, target, trees, evaluator,
    // box, error scales, range limit); with traces, also its tables.
    void copy(const RKtrace& source, bool with_traces);

    // ---- questions answered from the trace, through the caller's evaluator ----

    // One Newton step of the point onto the curve along the gradient; F - level before it.
    double push_to_curve(PlanEvaluator& e, double& x, double& y) const;
    // The point at arc length s: on the trace, pushed onto the curve; the end of the trace
    // beyond it. "Point not found in RKtrace::find" below 0 or for a length that is not a
    // number.
    void find(PlanEvaluator& e, DPoint2& out, double s) const;
    // The traced polyline's point at arc length s, clamped to the trace, not pushed.
    DPoint2 trace_point(double s) const;
    // The index of the nearest traced point (the first of equal ones).
    int locate(const DPoint2& p) const;
    // The number of times the trace crosses the horizontal ray from p towards -x, by the
    // half-open rule of the edges' ray test: a segment counts when one end has y >= p.y
    // and the other not and it meets the ray's level strictly left of p.
    int cross_yline(const DPoint2& p) const;
    // The radius of curvature near the point, from the parabola in s through three
    // traced points of distinct s about the nearest one; 1e37 for a straight or too
    // short trace.
    double radius(const DPoint2& p) const;

    int count() const { return points.length(); }
    // Arc length and cumulative turning at the end of the trace.
    double last_s() const { return stable.length() > 0 ? stable[stable.length()] : 0; }
    double total_turning() const { return turning.length() > 0 ? turning[turning.length()] : 0; }

    int32_t owner = 0;            // the creating thread
    int32_t direction = 0;        // direction code; any other value: the natural direction
    double level = 0;             // the value of F the curve keeps
    double flip = 0;              // +1 or -1 on the tangent
    DPoint2 target;
    bool has_target = false;
    const Tree* f = nullptr;      // owned by the edge's curve record, as are fx and fy
    const Tree* fx = nullptr;
    const Tree* fy = nullptr;
    PlanEvaluator* evaluator = nullptr;
    DRect2 box;                   // of the traced points
    DVector stable;               // arc length at each traced point, from 0
    DPoint2Vector points;         // the traced points, from the start
    DVector turning;              // cumulative absolute turning, from 0
    double range_limit = 0;       // a trace longer than this stops; 0 for no limit
    bool reached = false;         // the last trace passed its target

private:
    void tangent(double x, double y, double& dx, double& dy);
    bool lost() const;
    void append_turning();
    void limit_turning();
    int previous_distinct(int i) const;
    int next_distinct(int i) const;

    bool lost_curve_ = false;     // an evaluation of the last trace was not finite
};
