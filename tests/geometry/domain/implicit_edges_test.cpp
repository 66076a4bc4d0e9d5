// Implicit edges: curves F(x, y) = level traced between two joints, the questions the
// edge geometry answers from the trace, the errors at the joints, the reuse of a curve
// drawn twice, pieces of a traced curve, and the tracer's radius of curvature.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <thread>

#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "geometry/domain/rk_trace.h"
#include "language/expressions/simplifier_fixtures.h"
#include "solve/formulation/evaluator.h"

namespace {
using domain_test::joint;
using domain_test::raised;
using domain_test::Raised;
using tree_test::add;
using tree_test::mul;
using tree_test::real;
using tree_test::sub;
using tree_test::X;
using tree_test::Y;
constexpr double pi = std::numbers::pi;
constexpr int kCurve = 32, kAdaptCurve = 16, kIncreasingX = 1, kIncreasingY = 4, kDecreasingY = 8;

Tree* square(Tree* t) { return mul(t, Tree::copy_tree(t)); }
// x^2 + y^2 - r^2.
Tree* circle(double r) { return sub(add(square(X()), square(Y())), real(r * r)); }

double distance(DPoint2 a, DPoint2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct ImplicitEdges : testing::Test {
    Domain d{nullptr};
    Modifier analysis{nullptr, 0, 0};
    Evaluator evaluator;
    void SetUp() override {
        d.dim = 2;
        evaluator.attach(nullptr);
    }
    int at(DPoint2 p, int line) {
        int j = joint(d, p.x, p.y);
        d.joints[j].loc.start_line = line;
        return j;
    }
    // The curve (taken) from a joint at a (line 1) to one at b (line 2).
    int curve(Tree* f, DPoint2 a, DPoint2 b, int flags = kCurve, const char* name = "") {
        struct Held {
            Tree* t;
            ~Held() { Free_Tree(&t); }
        } held{f};
        int j1 = at(a, 1), j2 = at(b, 2);
        return Edge::make_implicit_edge(d.edges, j1, j2, f, flags, &d.bounds, name, analysis, evaluator);
    }
    const RKtrace& trace(int e) { return *d.edges[std::abs(e)].curve.tracer; }
};

TEST_F(ImplicitEdges, AQuarterCircleAndItsQuestions) {
    const Edge& e = d.edges[curve(circle(1), {1, 0}, {0, 1})];
    EXPECT_EQ(e.shape, shape_implicit);
    EXPECT_TRUE(e.flags & edge_curve);
    EXPECT_NEAR(e.length, pi / 2, 1e-3);
    const RKtrace& t = trace(e.number);
    EXPECT_GE(t.total_turning(), 0.9 * pi / 2);
    EXPECT_LE(t.total_turning(), pi / 2);
    // The trace starts and ends exactly at the joints, which its box holds.
    EXPECT_EQ(distance(t.points[1], {1, 0}), 0);
    EXPECT_EQ(distance(t.points[t.count()], {0, 1}), 0);
    EXPECT_EQ(e.bbox.x0, 0);
    EXPECT_EQ(e.bbox.x1, 1);
    EXPECT_EQ(e.bbox.y1, 1);

    DPoint2 p;
    e.point_at_length(p, 0);
    EXPECT_LT(distance(p, {1, 0}), 1e-9);
    e.point_at_length(p, 10);
    EXPECT_LT(distance(p, {0, 1}), 1e-9);
    e.point_at_length(p, pi / 4);
    EXPECT_LT(distance(p, {std::sqrt(0.5), std::sqrt(0.5)}), 1e-3);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-6);
    Raised r = raised([&] { e.point_at_length(p, -1); });
    EXPECT_EQ(r.category, 1);
    EXPECT_NE(r.message.find("Point not found in RKtrace::find"), std::string::npos) << r.message;

    // One Newton step onto the curve, through the caller's evaluator.
    DPoint2 near{0.6 * 1.01, 0.8 * 1.01};
    e.project_point(near, &evaluator);
    EXPECT_NEAR(std::hypot(near.x, near.y), 1, 1e-3);

    // Distances read the nearest traced point: within a step of the true values.
    const double step = e.length / (t.count() - 1) * 1.5;
    EXPECT_NEAR(e.distance_along({std::cos(0.5), std::sin(0.5)}), 0.5, step);
    DPoint3 nearest;
    EXPECT_NEAR(e.distance_to({std::sqrt(0.5), std::sqrt(0.5), 0}, nearest, 0), 0, step);
    EXPECT_NEAR(e.distance_to({1.2, 0, 0}, nearest, 0), 0.2, 1e-12);
    EXPECT_NEAR(e.feature_size({0, 1}), 0, 0);   // no feature table yet

    // The ray towards -x meets the arc left of (1, 0.5), not left of (0.5, 0.5).
    EXPECT_EQ(e.crossing({1, 0.5}, d.bounds.fuzz), 1);
    EXPECT_EQ(e.crossing({0.5, 0.5}, d.bounds.fuzz), -1);
    EXPECT_EQ(e.crossing({1, 1.5}, d.bounds.fuzz), -1);
    EXPECT_NEAR(t.radius({0.6, 0.8}), 1, 1e-2);
}

// A question asked on another thread goes through that thread's own evaluator; without
// one it is refused rather than sharing the tracing evaluator of the domain's thread.
TEST_F(ImplicitEdges, OtherThreadsAskThroughTheirOwnEvaluator) {
    const Edge& e = d.edges[curve(circle(1), {1, 0}, {0, 1})];
    DPoint2 own{0.7, 0.7}, shared{0.7, 0.7};
    Raised refused;
    std::thread worker([&] {
        Evaluator mine;
        mine.attach(nullptr);
        e.point_at_length(own, pi / 4, &mine);
        refused = raised([&] { e.project_point(shared); });
    });
    worker.join();
    EXPECT_LT(distance(own, {std::sqrt(0.5), std::sqrt(0.5)}), 1e-3);
    EXPECT_EQ(refused.category, 1);
    EXPECT_NE(refused.message.find("without an evaluator"), std::string::npos) << refused.message;
}

// The direction codes choose the way round from (1, 0) to (0, 1): y increasing (and x,
// which does not change at the start) go counter-clockwise; y decreasing leaves
// downwards and arrives after three quarters.
TEST_F(ImplicitEdges, DirectionCodesChooseTheWayRound) {
    struct Case {
        int code;
        double length;
        double second_y_sign;
    };
    const Case cases[] = {
        {0, pi / 2, 1},
        {kIncreasingY, pi / 2, 1},
        {kIncreasingX, pi / 2, 1},
        {kDecreasingY, 3 * pi / 2, -1},
    };
    for (const Case& c : cases) {
        const Edge& e = d.edges[std::abs(curve(circle(1), {1, 0}, {0, 1}, kCurve | c.code))];
        const RKtrace& t = trace(e.number);
        EXPECT_NEAR(e.length, c.length, 2e-3) << c.code;
        EXPECT_GT(t.points[2].y * c.second_y_sign, 0) << c.code;
        EXPECT_EQ(distance(t.points[t.count()], {0, 1}), 0) << c.code;
    }
}

// The error, its line (1 the start joint, 2 the end joint), and the edge not added.
struct Failure {
    std::string message;
    int line = 0;
};
Failure failure_of(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const RTException& e) {
        return {e.message() ? e.message() : "", e.place() ? e.place()->start_line : 0};
    }
    return {"(no error)", 0};
}

TEST_F(ImplicitEdges, ErrorsAtTheJoints) {
    // x y, and (x^2 + y^2 - 1)(x^2 + y^2 - 4), and x^2 - y^2 - 1.
    auto cross = [] { return mul(X(), Y()); };
    auto rings = [] { return mul(circle(1), circle(2)); };
    auto hyperbola = [] { return sub(sub(square(X()), square(Y())), real(1)); };
    struct Case {
        const char* what;
        std::function<Tree*()> f;
        DPoint2 a, b;
        int flags;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"start off the curve", [] { return circle(1); }, {1.5, 0}, {0, 1}, kCurve, "Start point is not on the curve.", 1},
        {"end off the curve", [] { return circle(1); }, {1, 0}, {0, 1.5}, kCurve, "End point is not on the curve.", 2},
        {"end off the level through the start", [] { return circle(0); }, {1.5, 0}, {0, 1}, kAdaptCurve,
         "End point is not on the curve.", 2},
        {"a singular start", cross, {0, 0}, {1, 0}, kCurve,
         "Cannot follow curve from a singularity.\n(Function and its derivatives are all zero)", 1},
        // The right branch runs outwards for ever; the unit circle laps without meeting
        // the outer ring.
        {"a branch that never comes back", hyperbola, {1, 0}, {-1, 0}, kCurve | kIncreasingY,
         "End point is not reached along the curve.", 2},
        {"a ring that never meets the other", rings, {1, 0}, {2, 0}, kCurve | kIncreasingY,
         "End point is not reached along the curve.", 2},
    };
    for (const Case& c : cases) {
        int before = d.edges.count();
        Failure f = failure_of([&] { curve(c.f(), c.a, c.b, c.flags); });
        EXPECT_EQ(f.message, c.message) << c.what;
        EXPECT_EQ(f.line, c.line) << c.what;
        EXPECT_EQ(d.edges.count(), before) << c.what;
    }
}

// CURVE traces F = 0 itself; ADAPT CURVE the level of F through its start.
TEST_F(ImplicitEdges, AdaptiveCurvesFollowTheLevelThroughTheirStart) {
    const Edge& e = d.edges[curve(circle(0), {1.5, 0}, {0, 1.5}, kAdaptCurve)];
    EXPECT_NEAR(e.length, 1.5 * pi / 2, 2e-3);
    EXPECT_NEAR(trace(e.number).level, 2.25, 1e-12);
}

// The same curve drawn back between the same joints is the same edge, run the other
// way; the other way round the circle between them is a new edge.
TEST_F(ImplicitEdges, ACurveDrawnBackIsTheSameEdge) {
    int e = curve(circle(1), {1, 0}, {0, 1}, kCurve, "arc");
    int j1 = d.edges[e].j1, j2 = d.edges[e].j2;
    Tree* f = circle(1);
    int back = Edge::make_implicit_edge(d.edges, j2, j1, f, kCurve | kIncreasingX, &d.bounds, "back", analysis,
                                        evaluator);
    EXPECT_EQ(back, -e);
    EXPECT_EQ(d.edges.count(), 1);
    EXPECT_EQ(d.edges[e].names.length(), 2);
    int round = Edge::make_implicit_edge(d.edges, j2, j1, f, kCurve, &d.bounds, "", analysis, evaluator);
    Free_Tree(&f);
    EXPECT_EQ(round, 2);
    EXPECT_NEAR(d.edges[round].length, 3 * pi / 2, 3e-3);
}

// A half circle cut at its top: the piece to the cut and the rest traced again.
TEST_F(ImplicitEdges, PiecesOfATracedCurve) {
    int e = curve(circle(1), {1, 0}, {-1, 0});
    EXPECT_NEAR(d.edges[e].length, pi, 2e-3);
    int top = d.joints.new_joint(DPoint3{0, 1, 0}, 0);
    int piece = Edge::segment_implicit_edge(d.edges, d.edges[e].j1, top, e);
    Edge& rest = d.edges[e];
    rest.j1 = top;
    rest.length = rest.remake_icurve(top, rest.j2);
    rest.bound_box();
    for (int k : {piece, e}) {
        EXPECT_NEAR(d.edges[k].length, pi / 2, 1e-3) << k;
        EXPECT_LT(trace(k).total_turning(), pi / 2) << k;
    }
    EXPECT_EQ(d.edges[piece].bbox.x0, 0);
    EXPECT_EQ(d.edges[e].bbox.x1, 0);
    // A copy keeps its own trees and trace when the domain it came from is gone.
    Domain copy{nullptr};
    {
        Domain source{nullptr};
        source.copy(d);
        copy.copy(source);
    }
    const Edge& kept = copy.edges[piece];
    EXPECT_EQ(kept.length, d.edges[piece].length);
    DPoint2 p;
    kept.point_at_length(p, pi / 4);
    EXPECT_LT(distance(p, {std::sqrt(0.5), std::sqrt(0.5)}), 1e-3);
}

// The radius from three traced points of distinct arc length: 1e37 for a trace of two
// points, and a repeated point (a step that ended on the target) is passed over.
TEST(RKtrace, RadiusFromThreePointsOfDistinctLength) {
    RKtrace t;
    auto set = [&](std::initializer_list<DPoint2> points, std::initializer_list<double> lengths) {
        t.points.resize(0);
        t.stable.resize(0);
        for (const DPoint2& p : points) t.points.push(p);
        for (double s : lengths) t.stable.push(s);
    };
    set({{1, 0}, {0, 1}}, {0, pi / 2});
    EXPECT_EQ(t.radius({1, 0}), 1e37);
    // Three points of a circle of radius 2, the last one twice.
    const DPoint2 a{2, 0}, b{2 * std::cos(0.3), 2 * std::sin(0.3)}, c{2 * std::cos(0.6), 2 * std::sin(0.6)};
    set({a, b, c, c}, {0, 0.6, 1.2, 1.2});
    for (DPoint2 p : {a, b, c}) EXPECT_NEAR(t.radius(p), 2, 0.05) << p.x;
    set({a, a, b, c}, {0, 0, 0.6, 1.2});
    EXPECT_NEAR(t.radius(a), 2, 0.05);
    set({a, b, b}, {0, 0.6, 0.6});
    EXPECT_EQ(t.radius(b), 1e37);
}

}  // namespace
