// The cubic edges of a SPLINE path: natural cubic splines x(s) and y(s) through the
// path's joints, whose parameter s is brought to the arc length of the curve by
// repeated fits, each measuring the length of the one before.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "run/pde_data.h"

namespace {

constexpr int kMaxPasses = 10;
constexpr int kChordsPerPiece = 40;
constexpr double kLengthTolerance = 1e-6;   // of the whole length, between two passes

struct SplineFit {
    DVector x, y;     // the joints
    DVector s;        // the parameter at each joint
    DVector x2, y2;   // the second derivatives of x(s) and y(s) there

    void fit() {
        x.spline_setup(x2, s);
        y.spline_setup(y2, s);
    }

    // The cumulative arc lengths of the fitted curve at the joints, each piece summed
    // over equal parameter steps.
    void measure(DVector& lengths) const {
        int n = s.length();
        lengths.resize(n, n);
        lengths[1] = 0;
        int hint = 1;
        for (int i = 1; i < n; ++i) {
            double step = (s[i + 1] - s[i]) / kChordsPerPiece;
            double px = x[i], py = y[i], sum = 0;
            for (int m = 1; m <= kChordsPerPiece; ++m) {
                double t = s[i] + step * m;
                double qx = x.spline_eval(x2, s, &hint, t), qy = y.spline_eval(y2, s, &hint, t);
                sum += std::hypot(qx - px, qy - py);
                px = qx;
                py = qy;
            }
            lengths[i + 1] = lengths[i] + sum;
        }
    }
};

void pause_job(PDEData* run, const char* message) {
    // A domain without a run stops as a silent run does.
    if (!run) throw RTException(message, stop_exec);
    run->pause_quit(message, false);
}

}  // namespace

void Domain::make_spline_edges(const LVector& path_joints, const LVector& path_edges) {
    TRACE_OWNED("Domain::make_spline_edges", owner);
    int n = path_joints.length();
    if (n < 2) return;
    if (path_edges.length() != n - 1) exec_error("Domain::make_spline_edges: the path's edges do not join its joints");
    SplineFit f;
    f.x.resize(n, n);
    f.y.resize(n, n);
    f.s.resize(n, n);
    for (int i = 1; i <= n; ++i) {
        Joint& joint = joints[path_joints[i]];
        f.x[i] = joint.pos.x;
        f.y[i] = joint.pos.y;
        if (i > 1 && i < n) joint.flags |= joint_spline;
        f.s[i] = i == 1 ? 0 : f.s[i - 1] + std::hypot(f.x[i] - f.x[i - 1], f.y[i] - f.y[i - 1]);
    }
    DVector lengths;
    bool settled = false;
    for (int pass = 1; pass <= kMaxPasses && !settled; ++pass) {
        f.fit();
        f.measure(lengths);
        double before = f.s[n];
        f.s.assign(lengths);
        settled = std::fabs(before - lengths[n]) <= kLengthTolerance * before;
    }
    if (!settled) pause_job(run, "Build_Spline Can't Converge on Length");
    // The second derivatives of the final parameter, so that the pieces meet with one
    // slope and one curvature.
    f.fit();
    for (int i = 1; i < n; ++i) {
        Edge& e = edges[std::abs(path_edges[i])];
        DPoint2 p0{f.x[i], f.y[i]}, p1{f.x[i + 1], f.y[i + 1]};
        DPoint2 m0{f.x2[i], f.y2[i]}, m1{f.x2[i + 1], f.y2[i + 1]};
        double span = f.s[i + 1] - f.s[i];
        e.shape = shape_cubic;
        e.length = span;
        if (e.j1 == path_joints[i] && e.j2 == path_joints[i + 1])
            e.cubic.set(p0, p1, m0, m1, span);
        else if (e.j1 == path_joints[i + 1] && e.j2 == path_joints[i])
            e.cubic.set(p1, p0, m1, m0, span);
        else
            exec_error("Domain::make_spline_edges: the path's edges do not join its joints");
        e.bound_box();
        bounds.shortseg = std::min(bounds.shortseg, span);
    }
}
