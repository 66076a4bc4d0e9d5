// Data tables: the list that keeps its tables in place, the linear, SMOOTH, BLOCK and
// SPLINE forms built by the modifiers and looked up through the interpolants.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/table.h"
#include "language/expressions/tree.h"

namespace {

using pde_test::failure_of;

// The modifiers' arguments are expression trees. A staged table evaluates its tree again later, so
// the trees are collected here and freed when the test ends, not after the call that used them.
struct Tables : ::testing::Test {
    pde_test::FakeRun run;
    TableList list;
    std::vector<Tree*> trees;

    ~Tables() override {
        for (Tree*& t : trees) Free_Tree(&t);
    }
    Tree* number(double x) {
        Tree* t = Tree::allocate();
        t->init_real(x);
        trees.push_back(t);
        return t;
    }
    // The arrays count from 1, so `values[0]` goes to `v[1]`.
    static void fill(DVector& v, const std::vector<double>& values) {
        v.resize(static_cast<int>(values.size()), 0);
        for (size_t i = 0; i < values.size(); ++i) v[static_cast<int>(i) + 1] = values[i];
    }
    Table& table_1d(const std::vector<double>& x, const std::vector<double>& v) {
        Table& t = *list.add(BString("t.tbl"));
        t.dimension = 1;
        fill(t.coordinates[1], x);
        fill(t.values1, v);
        return t;
    }
    // f(x, y) on the grid, stored [j][i].
    template <class F>
    Table& table_2d(const std::vector<double>& x, const std::vector<double>& y, F f) {
        Table& t = *list.add(BString("t.tbl"));
        t.dimension = 2;
        fill(t.coordinates[1], x);
        fill(t.coordinates[2], y);
        // Takes its extents from the coordinates, so both axes must be filled first and the values
        // written after.
        t.size_values();
        for (size_t j = 0; j < y.size(); ++j)
            for (size_t i = 0; i < x.size(); ++i) t.values2[static_cast<int>(j) + 1][static_cast<int>(i) + 1] = f(x[i], y[j]);
        return t;
    }
    // Takes the modifier as a plain number, so that codes without a name can be tried: 1 is
    // SMOOTH, 2 BLOCK, 4 SPLINE and 0 none.
    std::string error(Table& t, int code, Tree* a = nullptr, Tree* b = nullptr) {
        return failure_of([&] { t.modify(code, a, b, run); }).message;
    }
};

// Reads back the corner points of the interpolant that `modify` built, not the table's own data.
std::vector<std::pair<double, double>> points_of(const DLinearTable& t) {
    std::vector<std::pair<double, double>> p;
    for (int i = 1; i <= t.X.length(); ++i) p.emplace_back(t.X[i], t.F1[i]);
    return p;
}

TEST_F(Tables, AGrowingListKeepsItsTablesInPlace) {
    Table* first = list.add(BString("a.tbl"));
    first->dimension = 1;
    // Entry 1 is the second axis. `argument_code(1, 2)` below counts both table and axis from 1
    // and must find this 7.
    first->dependency[1] = 7;
    for (int n = 2; n <= 8; ++n) list.add(BString("b.tbl"));
    EXPECT_EQ(list.capacity(), 8);
    // Eight tables fill the list exactly, so the ninth forces it to grow, to 16. This is the
    // moment at which a list moving its records would invalidate `first`.
    Table* ninth = list.add(BString("c.tbl"));
    EXPECT_EQ(list.capacity(), 16);
    EXPECT_EQ(ninth->index, 9);
    EXPECT_EQ(list.table(1), first);   // the record the caller holds is the list's
    EXPECT_EQ(first->index, 1);
    EXPECT_EQ(std::string(first->name.c_str()), "a.tbl");
    EXPECT_EQ(list.argument_code(1, 2), 7);
    // Asking for a table past the end is allowed and gives 0 or null.
    EXPECT_EQ(list.argument_code(10, 1), 0);
    EXPECT_EQ(list.table(10), nullptr);
    Table::destruct(list);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
}

TEST_F(Tables, BlockGivesStepsWithRamps) {
    using Points = std::vector<std::pair<double, double>>;
    struct Case {
        std::vector<double> x, v;
        double fraction;   // < 0: BLOCK without an argument
        Points expected;
    };
    // Each value holds up to the next coordinate, where a ramp centred on it leads to the
    // following value. The ramp is as wide as the fraction times the interval before it: 0.5 of 0
    // to 10 is 5, so it runs from 7.5 to 12.5. Without an argument the result is that of 0.1, and
    // with 0 the ramp shrinks to two points at one place. A table of n points gives 2n - 1.
    const Case cases[] = {
        {{0, 1, 2}, {5, 7, 9}, -1, {{0, 5}, {0.95, 5}, {1.05, 7}, {1.95, 7}, {2.05, 9}}},
        {{0, 10}, {3, 4}, 0.5, {{0, 3}, {7.5, 3}, {12.5, 4}}},
        {{0, 1, 3}, {1, 2, 3}, 1, {{0, 1}, {0.5, 1}, {1.5, 2}, {2, 2}, {4, 3}}},
        {{0, 1, 3}, {1, 2, 3}, 0, {{0, 1}, {1, 1}, {1, 2}, {3, 2}, {3, 3}}},
    };
    for (const Case& c : cases) {
        Table& t = table_1d(c.x, c.v);
        t.modify(table_modifier::block, c.fraction < 0 ? nullptr : number(c.fraction), nullptr, run);
        Points got = points_of(*t.interpolation);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // The positions are computed and may be off by rounding, while the values are those of
            // the data and must match exactly.
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-12) << i;
            EXPECT_EQ(got[i].second, c.expected[i].second) << i;
        }
        EXPECT_EQ(t.values1[2], c.v[1]);   // the data as read stay
    }
    Table& steps = table_1d({0, 1, 2}, {5, 7, 9});
    steps.modify(table_modifier::block, nullptr, nullptr, run);
    EXPECT_DOUBLE_EQ(steps.lookup({0.5, 0, 0}, 0, 0), 5);
    EXPECT_DOUBLE_EQ(steps.lookup({1.5, 0, 0}, 0, 0), 7);
    // The middle of the ramp from 0.95 to 1.05, hence halfway between 5 and 7.
    EXPECT_DOUBLE_EQ(steps.lookup({1.0, 0, 0}, 0, 0), 6);
}

TEST_F(Tables, BlockRefusesWhatWouldFoldItsAxis) {
    const std::string outside = "The BLOCK fraction must lie between 0 and 1";
    // At 1.5 the ramps on unit intervals would run from 0.25 to 1.75 and from 1.25 to 2.75. They
    // overlap, and the positions would no longer rise.
    EXPECT_EQ(error(table_1d({0, 1, 2}, {1, 2, 3}), 2, number(1.5)), outside);
    EXPECT_EQ(error(table_1d({0, 1, 2}, {1, 2, 3}), 2, number(-0.1)), outside);
    EXPECT_EQ(error(table_1d({0}, {1}), 2), "Only tables of two or more points can be BLOCKed");
    EXPECT_EQ(error(table_2d({0, 1}, {0, 1}, [](double x, double y) { return x + y; }), 2),
              "Only 1D Tables can be BLOCKed");
}

// With a distance of 0 the terms with second differences vanish and the equation is s = r, so the
// result is compared exactly. The 2D case leaves out the second argument.
TEST_F(Tables, SmoothOfZeroLeavesTheDataAsRead) {
    Table& one = table_1d({0, 0.5, 2, 3}, {1, -4, 9, 2});
    one.modify(table_modifier::smooth, number(0), nullptr, run);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(one.interpolation->F1[i], one.values1[i]);
    Table& two = table_2d({0, 1, 3}, {0, 2, 3}, [](double x, double y) { return std::sin(x) * y; });
    two.modify(table_modifier::smooth, number(0), nullptr, run);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(two.interpolation->F2[j][i], two.values2[j][i]);
}

// The smoothed values solve s - dx^2 s_xx - dy^2 s_yy = r where they move, by the
// three-point differences on the unequal spacing.
double second_difference(const DVector& axis, int i, double below, double at, double above) {
    // The change of slope at point `i` over the mean of its two spacings. With equal spacing h it
    // becomes (below - 2 at + above) / h^2. It reads both neighbours, so `i` must not be an end.
    double hm = axis[i] - axis[i - 1], hp = axis[i + 1] - axis[i];
    return 2 * ((above - at) / hp - (at - below) / hm) / (hm + hp);
}

TEST_F(Tables, SmoothSolvesItsEquationWithTheEndsFixed) {
    Table& one = table_1d({0, 0.3, 1, 1.2, 2, 3.5}, {0, 4, -1, 3, 0, 2});
    one.modify(table_modifier::smooth, number(0.4), nullptr, run);
    const DVector& s = one.interpolation->F1;
    const DVector& x = one.coordinates[1];
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[6], 2);
    // The result is put back into the equation rather than compared with stored numbers. 0.16 is
    // the distance 0.4 squared; the ends are left out because they are held at their data.
    for (int i = 2; i <= 5; ++i)
        EXPECT_NEAR(s[i] - 0.16 * second_difference(x, i, s[i - 1], s[i], s[i + 1]), one.values1[i], 1e-4) << i;

    Table& two = table_2d({0, 1, 1.5, 3}, {0, 0.5, 2}, [](double x, double y) { return x * x - 3 * y + (x > 1 ? 2 : 0); });
    // The first distance acts along x and the second along y, which gives the squares 0.25 and
    // 0.64 below.
    two.modify(table_modifier::smooth, number(0.5), number(0.8), run);
    const DVector2& g = two.interpolation->F2;
    const DVector& xs = two.coordinates[1];
    const DVector& ys = two.coordinates[2];
    for (int j : {1, 3})
        for (int i : {1, 4}) EXPECT_EQ(g[j][i], two.values2[j][i]);   // corners
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) {
            // On an edge just the direction along that edge has two neighbours, so the equation
            // there has one second difference. A corner has none and keeps its value, as checked
            // above.
            bool along_x = i > 1 && i < 4, along_y = j > 1 && j < 3;
            if (!along_x && !along_y) continue;
            double lhs = g[j][i];
            if (along_x) lhs -= 0.25 * second_difference(xs, i, g[j][i - 1], g[j][i], g[j][i + 1]);
            if (along_y) lhs -= 0.64 * second_difference(ys, j, g[j - 1][i], g[j][i], g[j + 1][i]);
            EXPECT_NEAR(lhs, two.values2[j][i], 1e-4) << i << "," << j;
        }
}

TEST_F(Tables, SmoothOfDegenerateDataStaysFinite) {
    // Data that are zero throughout must come back as exact zeros.
    Table& zero = table_1d({0, 1, 2, 3}, {0, 0, 0, 0});
    zero.modify(table_modifier::smooth, number(1), nullptr, run);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(zero.interpolation->F1[i], 0);
    // Two equal coordinates make a spacing of 0, a divisor in the difference formula; the result
    // must hold no infinity or NaN.
    Table& repeated = table_1d({0, 1, 1, 2}, {1, 2, 5, 1});   // a step at x = 1
    repeated.modify(table_modifier::smooth, number(1), nullptr, run);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(std::isfinite(repeated.interpolation->F1[i])) << i;
    Table& cube = *list.add(BString("c"));
    cube.dimension = 3;
    EXPECT_EQ(error(cube, 1, number(1)), "3D Table smoothing is not implemented.");
}

TEST_F(Tables, AStagedTableIsSmoothedAgainFromItsData) {
    Table& t = table_1d({0, 1, 2, 3, 4}, {0, 5, 0, 5, 0});
    Tree* distance = number(0.5);
    t.modify(table_modifier::smooth, distance, nullptr, run);
    // Marks the table for `restage`, which builds the marked tables' interpolants again.
    t.staged = true;
    // Changed inside the tree the table was given, so `restage` has to evaluate that same tree
    // again to see it.
    distance->val = 1;   // the next stage's value
    list.restage(run);
    Table& fresh = table_1d({0, 1, 2, 3, 4}, {0, 5, 0, 5, 0});
    fresh.modify(table_modifier::smooth, number(1), nullptr, run);
    // Equality with a table smoothed once at distance 1 shows that the second smoothing began from
    // the data: starting from the values already smoothed at 0.5 would give another curve.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(t.interpolation->F1[i], fresh.interpolation->F1[i]) << i;
    EXPECT_EQ(t.values1[2], 5);
}

TEST_F(Tables, SplinesPassThroughTheirData) {
    Table& line = table_1d({0, 1, 3, 4}, {1, 3, 7, 9});   // 1 + 2x
    line.modify(table_modifier::spline, nullptr, nullptr, run);
    EXPECT_TRUE(line.spline_flag);
    struct Case {
        double x;
        // Two derivative selectors: 0 for none, 1 for x, 2 for y. With both set the lookup gives a
        // second derivative.
        int s1, s2;
        double value;
    };
    // A straight line is its own spline: 1 + 2x is 5 at 2 and 8 at 3.5, its slope is 2 everywhere
    // and its second derivative 0.
    const Case cases[] = {{2, 0, 0, 5}, {3.5, 0, 0, 8}, {2.5, 1, 0, 2}, {0.5, 1, 1, 0}};
    for (const Case& c : cases) EXPECT_NEAR(line.lookup({c.x, 0, 0}, c.s1, c.s2), c.value, 1e-12) << c.x;

    // Uneven data with changes of direction: here the test is that the curve meets each data
    // point.
    Table& wavy = table_1d({0, 0.5, 1.5, 2, 3}, {0, 2, -1, 1, 4});
    wavy.modify(table_modifier::spline, nullptr, nullptr, run);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(wavy.lookup({wavy.coordinates[1][i], 0, 0}, 0, 0), wavy.values1[i], 1e-12);

    // a + b x + c y + d x y is its own tensor spline; unequal sides show the axes apart
    auto f = [](double x, double y) { return 1.5 - 2 * x + 0.5 * y + 0.25 * x * y; };
    Table& patch = table_2d({0, 1, 2.5, 3}, {-1, 0, 4}, f);
    patch.modify(table_modifier::spline, nullptr, nullptr, run);
    // Derivatives of `f` by hand at y = 2.5: along x it is -2 + 0.25y, along y 0.5 + 0.25x, the
    // mixed one 0.25 and the second along x 0. Swapped axes would show in the third and fourth
    // rows.
    const Case surface[] = {
        {0.7, 0, 0, f(0.7, 2.5)}, {2.9, 0, 0, f(2.9, 2.5)}, {1.2, 1, 0, -2 + 0.25 * 2.5},
        {1.2, 2, 0, 0.5 + 0.25 * 1.2}, {1.2, 1, 2, 0.25}, {1.2, 1, 1, 0},
    };
    for (const Case& c : surface) EXPECT_NEAR(patch.lookup({c.x, 2.5, 0}, c.s1, c.s2), c.value, 1e-5) << c.x << " " << c.s1 << c.s2;
}

TEST_F(Tables, ModifiersRefuseWhatTheyCannotBuild) {
    Table& cube = *list.add(BString("c"));
    cube.dimension = 3;
    // The cube has no data at all, yet the answer concerns its dimension, so that check comes
    // before the one for missing data.
    EXPECT_EQ(error(cube, 4), "3D Spline Tables are not supported");
    // A spline needs rising coordinates, whereas SMOOTH took the same repeated point at x = 1
    // above.
    EXPECT_EQ(error(table_1d({0, 1, 1, 2}, {1, 2, 3, 4}), 4), "SPLINE Table coordinates must be strictly increasing");
    EXPECT_EQ(error(table_1d({0, 1}, {1, 2}), 3), "Illegal table modifier");
    Table& empty = *list.add(BString("e.tbl"));
    EXPECT_EQ(error(empty, 0), "Table <e.tbl> Has NO DATA");
}

TEST_F(Tables, LinearTablesGiveSlopesAndCurvatures) {
    // The segments have slopes 1 and 3. At 1.5 the slope is 3, and at the middle point the second
    // derivative is the change of slope over the mean spacing, (3 - 1) / 1 = 2.
    Table& t = table_1d({0, 1, 2}, {0, 1, 4});
    t.modify(table_modifier::none, nullptr, nullptr, run);
    EXPECT_DOUBLE_EQ(t.lookup({0.5, 0, 0}, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(t.lookup({1.5, 0, 0}, 1, 0), 3);
    EXPECT_DOUBLE_EQ(t.lookup({1, 0, 0}, 1, 1), 2);
    EXPECT_EQ(t.lookup({1, 0, 0}, 2, 0), 0);   // no second axis
}

}  // namespace
