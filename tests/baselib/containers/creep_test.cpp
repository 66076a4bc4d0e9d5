#include "baselib/containers/creep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A minimiser over a function given by the test, counting its calls.
class FunctionCreep : public Creep {
public:
    explicit FunctionCreep(std::function<double(const DVector&)> f) : f_(std::move(f)) {}
    double objective(const DVector& p) override {
        ++calls;
        return f_(p);
    }
    int calls = 0;

private:
    std::function<double(const DVector&)> f_;
};

DVector start(std::initializer_list<double> values) {
    DVector v;
    for (double x : values) v.push(x);
    return v;
}

}  // namespace

TEST(Creep, MinimisesAParabolaByTheValueTolerance) {
    FunctionCreep creep([](const DVector& p) { return (p[1] - 3) * (p[1] - 3); });
    DVector point = start({0});
    double spread = creep.minimize(point, 200, 1, 1e-12, 1e-12);
    EXPECT_LE(spread, 1e-12);
    EXPECT_EQ(spread, creep.spread);
    EXPECT_NEAR(point[1], 3, 1e-5);
    EXPECT_LT(creep.evaluations, 200);
    EXPECT_EQ(creep.evaluations, creep.calls + 1);
    EXPECT_GT(creep.size, 1e-12);   // it stopped by the values, not by the size
}

TEST(Creep, MinimisesTheRosenbrockFunction) {
    FunctionCreep creep([](const DVector& p) {
        double a = 1 - p[1], b = p[2] - p[1] * p[1];
        return a * a + 100 * b * b;
    });
    DVector point = start({-1.2, 1});
    creep.minimize(point, 5000, 0.5, 1e-16, 1e-10);
    EXPECT_LT(creep.lowest, 1e-12);
    EXPECT_NEAR(point[1], 1, 1e-6);
    EXPECT_NEAR(point[2], 1, 1e-6);
    EXPECT_LT(creep.evaluations, 5000);
}

TEST(Creep, ASmallBudgetStillMakesTheStartSimplexAndOneStep) {
    FunctionCreep creep([](const DVector& p) { return p[1] + 2 * p[2]; });
    DVector point = start({0, 0});
    creep.minimize(point, 1, 1, 0, 0);
    EXPECT_GE(creep.calls, 3 + 1);
    // The lowest start vertex: half a step below the start along the second axis.
    EXPECT_EQ(point[1], 0);
    EXPECT_EQ(point[2], -0.5);
    EXPECT_EQ(creep.lowest, -1);
}

TEST(Creep, AConstantObjectiveStopsAfterTheFirstStep) {
    FunctionCreep creep([](const DVector&) { return 4.0; });
    DVector point = start({1, 2, 3});
    double spread = creep.minimize(point, 1000, 1, 1e-9, 0);
    EXPECT_EQ(spread, 0);
    EXPECT_EQ(point[1], 0.5);
    EXPECT_EQ(point[2], 2);
    EXPECT_EQ(point[3], 3);
    // Start simplex (n + 1), then a reflection, a contraction and a shrink (n).
    EXPECT_EQ(creep.calls, 4 + 2 + 3);
}

TEST(Creep, AnEmptyStartPointIsEvaluatedOnce) {
    FunctionCreep creep([](const DVector&) { return 7.0; });
    DVector point;
    EXPECT_EQ(creep.minimize(point, 10, 1, 0, 0), 0);
    EXPECT_EQ(creep.calls, 1);
    EXPECT_EQ(creep.lowest, 7);
}
