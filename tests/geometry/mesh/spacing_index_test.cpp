// The border index of bspace_feature against the plain scan of the border list: on
// random lists and points the spacing and the mean of the two nearest distances are
// the same numbers, whatever the shape of the border.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"

namespace {

using mesh_test::TestMesh;

class NoFormulas : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override {
        ADD_FAILURE() << "no spacing formula is asked for";
        return 0;
    }
};

struct Answer {
    double h;
    double mean;
};

// The reference: every pair of the list, without a run (GROW2D's default 0.25).
Answer scan(const CoreMesh& mesh, const LDVector& border, const DPoint3& point) {
    double h = mesh.default_spacing, nearest = 1e37, second = 1e37;
    for (int i = 1; i <= border.count(); ++i) {
        const int n = border.first(i);
        if (n <= 0) continue;
        const DPoint3& p = mesh.pos[n];
        const double d = std::sqrt((p.x - point.x) * (p.x - point.x) + (p.y - point.y) * (p.y - point.y) +
                                   (p.z - point.z) * (p.z - point.z));
        h = std::min(h, 0.25 * d + border.second(i));
        if (d < nearest) {
            second = nearest;
            nearest = d;
        } else if (d < second) {
            second = d;
        }
    }
    return {h, (nearest + second) / 2};
}

enum class Shape { Circle, Scatter, Line, OnePoint, Coincident, FarAway, Empty };

// The border nodes of the shape; a few list entries are 0 (unused pairs), and the
// spacings vary by the factor spread.
void make_border(TestMesh& mesh, LDVector& border, Shape shape, int count, double spread, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < count; ++k) {
        const double t = unit(random);
        DPoint3 p{};
        switch (shape) {
            case Shape::Circle: p = {std::cos(6.283185307179586 * t), std::sin(6.283185307179586 * t), 0}; break;
            case Shape::Scatter: p = {unit(random), 2 * unit(random), 0}; break;
            case Shape::Line: p = {3 * t, 0.5, 0}; break;
            case Shape::OnePoint: p = {0.25, 0.75, 0}; break;
            case Shape::Coincident: p = {k % 2 ? 0.5 : 0.25, 0.5, 0}; break;
            case Shape::FarAway: p = {1e6 + t, -2e6 + unit(random), 0}; break;
            case Shape::Empty: return;
        }
        const int n = mesh.new_node(p, 0);
        border.push(k % 17 == 5 ? 0 : n, 0.01 * (1 + spread * unit(random)));
    }
}

TEST(BorderIndex, AnswersAsThePlainScan) {
    struct Case {
        Shape shape;
        int count;
        double spread;
        double default_spacing;
    };
    const Case cases[] = {
        {Shape::Circle, 2000, 0.5, 0.05},   {Shape::Circle, 300, 20, 1e37},   {Shape::Scatter, 1500, 3, 0.2},
        {Shape::Line, 800, 1, 0.1},         {Shape::OnePoint, 1, 0, 0.1},     {Shape::Coincident, 40, 2, 0.1},
        {Shape::FarAway, 600, 1, 0.05},     {Shape::Empty, 0, 0, 0.1},        {Shape::Scatter, 2, 0, 1e37},
    };
    std::mt19937 random(20261227);
    NoFormulas evaluator;
    const NVector no_features;
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.default_spacing = c.default_spacing;
        LDVector border;
        make_border(mesh, border, c.shape, c.count, c.spread, random);
        CoreMesh::BorderIndex index;
        mesh.build_border_index(border, index);
        ASSERT_TRUE(index.usable);
        // Points about the border's box and well beyond it, and the border nodes themselves.
        const DPoint3 corner = c.shape == Shape::FarAway ? DPoint3{1e6, -2e6, 0} : DPoint3{0, 0, 0};
        std::uniform_real_distribution<double> around(-4, 4);
        for (int k = 0; k < 400; ++k) {
            DPoint3 point{corner.x + around(random), corner.y + around(random), k % 5 == 0 ? 0.01 : 0};
            if (k % 7 == 0 && mesh.nnodes > 0) point = mesh.pos[1 + k % mesh.nnodes];
            const Answer expected = scan(mesh, border, point);
            double mean = 0;
            const double h = mesh.bspace_feature(point, border, no_features, evaluator, &mean, &index);
            EXPECT_EQ(h, expected.h) << static_cast<int>(c.shape) << " at " << point.x << ", " << point.y;
            EXPECT_EQ(mean, expected.mean) << static_cast<int>(c.shape) << " at " << point.x << ", " << point.y;
            EXPECT_EQ(mesh.bspace_feature(point, border, no_features, evaluator, nullptr, &index), expected.h);
        }
    }
}

// An index no longer matching its list (another list, or the list grown since) is not
// used: the answer is the scan's.
TEST(BorderIndex, OfAnotherOrChangedListIsNotUsed) {
    std::mt19937 random(7);
    NoFormulas evaluator;
    const NVector no_features;
    TestMesh mesh;
    mesh.default_spacing = 1e37;
    LDVector border, other;
    make_border(mesh, border, Shape::Circle, 100, 1, random);
    CoreMesh::BorderIndex index;
    mesh.build_border_index(border, index);
    other.push(mesh.new_node({5, 5, 0}, 0), 0.001);
    border.push(other.first(1), 0.001);
    const DPoint3 point{5, 5.5, 0};
    for (const LDVector* list : {&border, &other}) {
        double mean = 0;
        const double h = mesh.bspace_feature(point, *list, no_features, evaluator, &mean, &index);
        const Answer expected = scan(mesh, *list, point);
        EXPECT_EQ(h, expected.h);
        EXPECT_EQ(mean, expected.mean);
        EXPECT_EQ(h, 0.25 * 0.5 + 0.001);
    }
}

// A border node at an infinite position leaves the index unusable; the scan answers.
TEST(BorderIndex, NonFinitePositionFallsBackToTheScan) {
    NoFormulas evaluator;
    const NVector no_features;
    TestMesh mesh;
    mesh.default_spacing = 1;
    LDVector border;
    border.push(mesh.new_node({0, 0, 0}, 0), 0.1);
    border.push(mesh.new_node({INFINITY, 0, 0}, 0), 0.1);
    CoreMesh::BorderIndex index;
    mesh.build_border_index(border, index);
    EXPECT_FALSE(index.usable);
    double mean = 0;
    EXPECT_EQ(mesh.bspace_feature(DPoint3{1, 0, 0}, border, no_features, evaluator, &mean, &index), 0.25 + 0.1);
    EXPECT_EQ(mean, scan(mesh, border, DPoint3{1, 0, 0}).mean);
}

}  // namespace
