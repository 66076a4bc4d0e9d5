// The metric trees of the coordinate systems: scale factors, volume factors, integral
// weights and the derivatives of the unit vectors.
#include <gtest/gtest.h>

#include <string>

#include "baselib/runtime/bstring_vector.h"
#include "language/expressions/tree.h"
#include "solve/formulation/metric.h"
#include "support/capture.h"

namespace {

// Prints the tree to a temporary file with no names supplied and returns the text, so the tests
// compare a tree by its printed form. The leading space in front of printed numbers is part of
// that form, which is why the expected strings carry it.
std::string notation(const Tree* t) {
    test_support::TempFile file;
    Tree::pretty_print(t, file.get(), nullptr, nullptr);
    return file.text();
}

class MetricTrees : public ::testing::Test {
protected:
    // Empties the fixture's one metric before filling it again, so a result has to be read before
    // the next build replaces its trees.
    const CoordinateMetric& build(const char* keyword) {
        metric.init();
        BStringVector given;
        metric.set_coordinates(BString(keyword), given, names);
        metric.build_trees();
        return metric.coordinate_metric();
    }

    Metric metric;
    BStringVector names;
};

TEST_F(MetricTrees, ScaleFactorsOfTheCurvedSystems) {
    // Without a job the coordinates print by number.
    struct Case {
        const char* keyword;
        const char* h1;
        const char* h2;
        const char* h3;
        const char* volume;
        // Differs from the volume factor only for XCYLINDER and YCYLINDER, where a full turn, 2
        // pi, multiplies it and prints as 6.28319.
        const char* weight;
    };
    // The volume is the product of the three scale factors: for SPHERE2, 1 times c_1 times
    // c_1*Sin(c_2) gives Sqr(c_1)*Sin(c_2). SPHERE1 has its whole Sqr(c_1) in the second factor.
    const Case cases[] = {
        {"CARTESIAN2", " 1", " 1", " 1", " 1", " 1"},
        {"XCYLINDER3", " 1", " 1", " 1", " 1", " 1"},
        {"CYLINDER1", " 1", "c_1", " 1", "c_1", "c_1"},
        // (Z, R): R is coordinate 2.
        {"XCYLINDER", " 1", " 1", "c_2", "c_2", " 6.28319*c_2"},
        {"YCYLINDER", " 1", " 1", "c_1", "c_1", " 6.28319*c_1"},
        {"SPHERE1", " 1", "Sqr(c_1)", " 1", "Sqr(c_1)", "Sqr(c_1)"},
        {"SPHERE2", " 1", "c_1", "c_1*Sin(c_2)", "Sqr(c_1)*Sin(c_2)", "Sqr(c_1)*Sin(c_2)"},
    };
    for (const Case& c : cases) {
        const CoordinateMetric& m = build(c.keyword);
        EXPECT_EQ(notation(m.h[1]), c.h1) << c.keyword;
        EXPECT_EQ(notation(m.h[2]), c.h2) << c.keyword;
        EXPECT_EQ(notation(m.h[3]), c.h3) << c.keyword;
        EXPECT_EQ(notation(m.h123), c.volume) << c.keyword;
        EXPECT_EQ(notation(m.weight), c.weight) << c.keyword;
    }
    EXPECT_FALSE(build("CARTESIAN3").curvilinear());
}

TEST_F(MetricTrees, UnitVectorsOfTheCylinderTurnOnlyAlongTheAngle) {
    // The first index picks the unit vector and the second the coordinate it is differentiated
    // along. Here R is coordinate 2 and the angle coordinate 3.
    const CoordinateMetric& m = build("XCYLINDER");
    // d e_r/d phi = e_phi and d e_phi/d phi = -e_r.
    EXPECT_EQ(notation(m.unit_derivative[2][3]), "vector( 0, 0, 1)");
    EXPECT_EQ(notation(m.unit_derivative[3][3]), "vector( 0, -1, 0)");
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(m.unit_derivative[i][j]->op, ops::nullvector) << i << "," << j;
    // A coordinate varies when some unit vector turns along it, in step with the derivatives
    // checked above.
    EXPECT_FALSE(m.varies[1]);
    EXPECT_FALSE(m.varies[2]);
    EXPECT_TRUE(m.varies[3]);
    // d e_r/d theta = e_theta on the sphere.
    EXPECT_EQ(notation(build("SPHERE2").unit_derivative[1][2]), "vector( 0, 1, 0)");
    const CoordinateMetric& flat = build("CARTESIAN2");
    for (int j = 1; j <= 3; ++j) EXPECT_FALSE(flat.varies[j]);
}

TEST_F(MetricTrees, InitFreesTheTrees) {
    build("SPHERE2");
    metric.init();
    EXPECT_EQ(metric.coordinate_metric().h123, nullptr);
    EXPECT_FALSE(metric.coordinate_metric().curvilinear());
}

}  // namespace
