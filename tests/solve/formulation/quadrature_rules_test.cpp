/*
 * Checks the tables of quadrature points and weights for points, lines, triangles and tetrahedra,
 * which are kinds 0 to 3. A rule is filled either through select, which leaves a matching rule
 * alone, or directly through construct. Points and weights count from 1, while the barycentric
 * coordinates inside a point count from 0. The tests cover reselection, refused requests, storage
 * order and the printed form.
 */
#include "solve/formulation/quadrature_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capture.h"

namespace {

// A rule's points sum to 1 each, with the last coordinate computed from the others.
void expect_barycentric(const QuadratureRule& rule) {
    // A rule of kind k uses coordinates 0 to k, so a triangle sums three of them and its fourth
    // must be exactly 0.
    for (int i = 1; i <= rule.count(); ++i) {
        const double* c = rule.points[i].coord;
        double sum = 0;
        for (int k = 0; k <= rule.kind; ++k) sum += c[k];
        EXPECT_DOUBLE_EQ(sum, 1) << "point " << i;
        for (int k = rule.kind + 1; k < 4; ++k) EXPECT_EQ(c[k], 0) << "point " << i;
    }
}

TEST(QuadratureRule, SelectionKeepsOrReplacesTheRule) {
    QuadratureRule rule;
    EXPECT_EQ(rule.kind, 0);
    EXPECT_EQ(rule.count(), 0);

    // The same kind and count again changes nothing: a weight changed by hand stays.
    rule.select(2, 7);
    // The value 99 is a marker: filling the tables again would overwrite it.
    rule.weights[1] = 99;
    rule.select(2, 7);
    EXPECT_EQ(rule.weights[1], 99);

    // Another kind with the same count is a new rule.
    rule.select(2, 4);
    // Both rules have four points, so a comparison by count alone would wrongly keep the
    // triangle's.
    rule.select(1, 4);
    EXPECT_EQ(rule.kind, 1);
    ASSERT_EQ(rule.count(), 4);
    EXPECT_DOUBLE_EQ(rule.points[1].coord[0], 0.06943184420297371);
    EXPECT_DOUBLE_EQ(rule.points[4].coord[0], 1 - 0.06943184420297371);
    expect_barycentric(rule);

    // A negative kind is ignored.
    rule.select(-1, 3);
    EXPECT_EQ(rule.kind, 1);
    EXPECT_EQ(rule.count(), 4);

    // A point rule has one point of weight 1 whatever it is asked for.
    rule.select(0, 5);
    ASSERT_EQ(rule.count(), 1);
    EXPECT_EQ(rule.points[1].coord[0], 1);
    EXPECT_EQ(rule.weights[1], 1);
}

TEST(QuadratureRule, ACountWithoutARuleIsRefusedAfterTheTablesAreSized) {
    struct Case {
        int kind, count;
    };
    const Case cases[] = {{1, 6}, {2, 6}, {3, 4}, {2, 0}};
    for (const Case& c : cases) {
        QuadratureRule rule;
        std::string message = test_support::raised_by([&] { rule.select(c.kind, c.count); });
        EXPECT_NE(message.find("Illegal Quadrature selector"), std::string::npos) << c.kind << " " << c.count;
        // The refused kind and count stay in the rule after the error, so neither shows that its
        // points were filled.
        EXPECT_EQ(rule.kind, c.kind);
        EXPECT_EQ(rule.count(), c.count);
    }
}

// Storage order and the mirrored half of the line rules.
TEST(QuadratureRule, PointsInStorageOrder) {
    QuadratureRule line;
    line.construct(1, 5);
    EXPECT_DOUBLE_EQ(line.points[3].coord[0], 0.5);
    EXPECT_DOUBLE_EQ(line.weights[3], 0.284444444444445);
    // The second coordinate is 1 minus the first, and that subtraction can round, hence a
    // tolerance instead of the table's exact digits.
    EXPECT_NEAR(line.points[5].coord[1], 0.04691007703067002, 1e-16);
    EXPECT_DOUBLE_EQ(line.weights[5], line.weights[1]);
    for (int i = 2; i <= 5; ++i) EXPECT_LT(line.points[i - 1].coord[0], line.points[i].coord[0]);

    QuadratureRule triangle;
    triangle.construct(2, 4);
    // A weight may be negative: this centre point has -0.5625, and the other three bring the sum
    // to 1.
    EXPECT_DOUBLE_EQ(triangle.weights[1], -0.5625);
    EXPECT_DOUBLE_EQ(triangle.points[2].coord[0], 0.6);
    EXPECT_DOUBLE_EQ(triangle.points[2].coord[2], 0.2);
    expect_barycentric(triangle);

    QuadratureRule tet;
    tet.construct(3, 15);
    EXPECT_DOUBLE_EQ(tet.weights[1], 0.11851851851851852);
    EXPECT_DOUBLE_EQ(tet.points[3].coord[0], 0.724086765841831);
    EXPECT_NEAR(tet.points[15].coord[3], 0.05635083268962915, 1e-15);
    expect_barycentric(tet);
}

TEST(QuadratureRule, PrintWritesEachPointWithItsWeight) {
    struct Case {
        int kind, count;
        const char* first_line;
    };
    // Numbers print to six significant digits, and a point rule prints its weight without
    // coordinates.
    const Case cases[] = {
        {0, 1, " W=1\n"},
        {1, 2, "QUADAC[1]=(0.211325,0.788675) W=0.5\n"},
        {2, 3, "QUADAC[1]=(0.166667,0.166667,0.666667) W=0.333333\n"},
        {3, 5, "QUADAC[1]=(0.25,0.25,0.25,0.25) W=-0.8\n"},
    };
    for (const Case& c : cases) {
        QuadratureRule rule;
        rule.select(c.kind, c.count);
        test_support::TempFile file;
        rule.print(file.get());
        std::string text = file.text();
        // Without a newline, find gives npos, adding 1 wraps to 0, and the empty string fails the
        // comparison.
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.first_line);
        size_t lines = 0;
        for (char ch : text) lines += ch == '\n';
        EXPECT_EQ(lines, static_cast<size_t>(rule.count())) << text;
    }
}

}  // namespace
