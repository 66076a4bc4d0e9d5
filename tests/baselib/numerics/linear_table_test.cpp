/*
 * Checks tables that interpolate linearly along one, two or three axes, mostly in double
 * precision, against a separate reference, functions the table can hold exactly and values worked
 * by hand. Fixture builds a table together with a plain copy of its data, from which reference()
 * computes the expected value. A look-up may be given a Search, which receives the range flags and
 * outside coordinates and is then read by local_spacing and mean_axis_value; the table itself
 * keeps hints from earlier look-ups, and these must not alter a result. Further tests refine, copy
 * and print tables, share one among threads, and check the index sorts and sign_of.
 */
#include "baselib/numerics/linear_table.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "baselib/numerics/single_table.h"
#include "baselib/runtime/service_threads.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;
using test_support::raised_by;

namespace {

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Table axes count from 1, so values[0] goes to axis[1].
void set_axis(DVector& axis, const std::vector<double>& values) {
    axis.resize(static_cast<int>(values.size()), 0);
    for (size_t i = 0; i < values.size(); ++i) axis[static_cast<int>(i) + 1] = values[i];
}

// An independent multilinear reference: the cell by a plain scan, the weights of the
// corners as products of the per-axis fractions.
struct Cell {
    // Counts from 1 like the table axes. The fraction is 0 at the lower node of the cell and 1 at
    // the upper one.
    int index;
    double fraction;
};
// Both ends of a cell are inclusive and the first match wins, so an inner node is the upper end of
// the cell below: 0.0 in kX gives index 1, fraction 1. The index is at most the node count less
// one, so index + 1 is a node as well. A point outside records a failure and returns the first
// cell only so that the caller can go on.
Cell cell_of(const std::vector<double>& axis, double c) {
    for (size_t i = 0; i + 1 < axis.size(); ++i)
        if (axis[i] <= c && c <= axis[i + 1])
            return {static_cast<int>(i) + 1, (c - axis[i]) / (axis[i + 1] - axis[i])};
    ADD_FAILURE() << "point outside the grid";
    return {1, 0};
}

// The spacing is uneven and the axes have 6, 4 and 3 nodes, so a mixed-up axis or a wrong cell
// width shows in the results.
const std::vector<double> kX = {-1.0, 0.0, 0.5, 2.0, 2.25, 4.0};
const std::vector<double> kY = {10.0, 11.0, 13.5, 14.0};
const std::vector<double> kZ = {0.0, 0.1, 0.3};

// A table of the given dimension over kX, kY, kZ with random data, and the same data
// as f(i, j, k) for the reference.
struct Fixture {
    DLinearTable table;
    std::vector<double> data;
    // The full counts are only a start: the constructor sets those of unused axes to 1 before the
    // data is sized, and at() and reference() rely on the reduced values.
    int nx = static_cast<int>(kX.size());
    int ny = static_cast<int>(kY.size());
    int nz = static_cast<int>(kZ.size());

    // The seed is fixed, so fixtures of the same dimension hold the same data on every run.
    explicit Fixture(int dimension, unsigned seed = 7) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> value(-5, 5);
        table.dimension = dimension;
        set_axis(table.X, kX);
        if (dimension >= 2) set_axis(table.Y, kY);
        if (dimension >= 3) set_axis(table.Z, kZ);
        if (dimension < 2) ny = 1;
        if (dimension < 3) nz = 1;
        table.set_sizes(nx, ny, nz);
        data.resize(static_cast<size_t>(nx * ny * nz));
        for (int k = 1; k <= nz; ++k)
            for (int j = 1; j <= ny; ++j)
                for (int i = 1; i <= nx; ++i) {
                    double v = value(random);
                    at(i, j, k) = v;
                    if (dimension == 1) table.F1[i] = v;
                    if (dimension == 2) table.F2[j][i] = v;
                    if (dimension == 3) table.F3[k][j][i] = v;
                }
    }
    // X runs fastest, then Y, then Z: with 6 X nodes, (2, 3, 1) is element 2 * 6 + 1 = 13. The
    // order does not have to match the table's own storage, as the constructor fills both by
    // index.
    double& at(int i, int j, int k) { return data[static_cast<size_t>(((k - 1) * ny + (j - 1)) * nx + (i - 1))]; }

    // Sums the 2, 4 or 8 corners of the cell. An unused axis adds a single corner of weight 1, and
    // its coordinate is ignored, so callers may pass anything for it.
    double reference(double x, double y, double z) {
        Cell cx = cell_of(kX, x);
        Cell cy = ny > 1 ? cell_of(kY, y) : Cell{1, 0};
        Cell cz = nz > 1 ? cell_of(kZ, z) : Cell{1, 0};
        double sum = 0;
        for (int dk = 0; dk <= (nz > 1 ? 1 : 0); ++dk)
            for (int dj = 0; dj <= (ny > 1 ? 1 : 0); ++dj)
                for (int di = 0; di <= 1; ++di) {
                    double w = (di ? cx.fraction : 1 - cx.fraction) * (ny > 1 ? (dj ? cy.fraction : 1 - cy.fraction) : 1) *
                               (nz > 1 ? (dk ? cz.fraction : 1 - cz.fraction) : 1);
                    sum += w * at(cx.index + di, cy.index + dj, cz.index + dk);
                }
        return sum;
    }
};

}  // namespace

TEST(DLinearTable, AgreesWithMultilinearInterpolationInsideTheGrid) {
    for (int dimension = 1; dimension <= 3; ++dimension) {
        Fixture f(dimension);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> ux(kX.front(), kX.back()), uy(kY.front(), kY.back()),
            uz(kZ.front(), kZ.back());
        LogCapture log;
        // One Search serves all the points, so each look-up starts from whatever the one before
        // left in it.
        DLinearTable::Search search;
        for (int n = 0; n < 400; ++n) {   // points in random order: the hints walk both ways
            double x = ux(random), y = uy(random), z = uz(random);
            EXPECT_NEAR(f.table.evaluate(x, y, z, search), f.reference(x, y, z), 1e-12)
                << dimension << ": " << x << "," << y;
        }
        for (double x : kX)   // every node yields its datum
            for (double y : (dimension >= 2 ? kY : std::vector<double>{0}))
                EXPECT_NEAR(f.table.evaluate(DPoint3{x, y, kZ[1]}, search), f.reference(x, y, kZ[1]), 1e-13);
        // The nodes at both ends of the axes were looked up too, so a point exactly on the border
        // counts as inside.
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(search.range_flags, 0);
    }
}

TEST(DLinearTable, OutsideTheGridContinuesTheEdgeAndReportsBeyondHalfACell) {
    Fixture f(1);
    struct Case {
        double x;
        double value;
        bool reported;
        const char* line;
    };
    // first cell 1 wide (buffer 0.5), last cell 1.75 wide (buffer 0.875)
    const Case cases[] = {
        {-1.4, f.at(1, 1, 1), false, ""},
        {-1.6, f.at(1, 1, 1), true, "DLinearTable FAILED: Reference=-1.6 Bottom=-1 gap=0.6 buffer=0.5\n"},
        {4.8, f.at(6, 1, 1), false, ""},
        {5.5, f.at(6, 1, 1), true, "DLinearTable FAILED: Reference=5.5 Top=4 buffer=0.875\n"},
    };
    for (const Case& c : cases) {
        // The flags add up over the life of a Search, so each case needs its own.
        DLinearTable::Search search;
        LogCapture log;
        EXPECT_EQ(f.table.evaluate(c.x, 0, 0, search), c.value) << c.x;
        EXPECT_EQ(search.range_flags, c.reported ? 1 : 0) << c.x;
        // The coordinate is recorded only when the point is reported; inside the buffer the field
        // keeps its zero.
        EXPECT_EQ(search.outside_x, c.reported ? c.x : 0) << c.x;
        std::string text = log.text();
        EXPECT_EQ(count_of(text, "FAILED"), c.reported ? 1 : 0) << text;
        if (c.reported) {
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        }
    }
}

TEST(DLinearTable, OutsideOneAxisOfAPlaneUsesTheEndRow) {
    Fixture f(2);
    LogCapture log;
    double x = 0.3;
    // With y beyond the last row, x is still interpolated, but along that row alone.
    double end_row = f.reference(x, kY.back(), 0);
    DLinearTable::Search search;
    EXPECT_NEAR(f.table.evaluate(x, 20, 0, search), end_row, 1e-13);
    // X has flag 1 and Y has flag 2. The buffer of 0.25 is half of the last Y cell, 13.5 to 14.
    EXPECT_EQ(search.range_flags, 2);
    EXPECT_EQ(search.outside_y, 20);
    EXPECT_EQ(count_of(log.text(), "DLinearTable FAILED: Reference=20 Top=14 buffer=0.25"), 1);
    // one line per axis that falls out: here both; the record keeps the earlier flags
    f.table.evaluate(-3, 9, 0, search);
    EXPECT_EQ(search.range_flags, 3);
    // -3 is 2 below the X axis and 9 is 1 below the Y axis, both more than the buffer of 0.5.
    EXPECT_EQ(count_of(log.text(), "Bottom="), 2);
}

TEST(DLinearTable, FirstDerivativesOfAMultilinearFunctionAreExact) {
    // f = 1 + 2x - 3y + 0.5z + xy - 2xz + yz x: multilinear, so the table holds it exactly
    auto fn = [](double x, double y, double z) { return 1 + 2 * x - 3 * y + 0.5 * z + x * y - 2 * x * z + x * y * z; };
    auto dfx = [](double, double y, double z) { return 2 + y - 2 * z + y * z; };
    auto dfy = [](double x, double, double z) { return -3 + x + x * z; };
    auto dfz = [](double x, double y, double) { return 0.5 - 2 * x + x * y; };
    Fixture f(3);
    // Replaces the random data in the table only. The fixture's own copy keeps the old numbers, so
    // reference() must not be used in this test.
    for (int k = 1; k <= f.nz; ++k)
        for (int j = 1; j <= f.ny; ++j)
            for (int i = 1; i <= f.nx; ++i) f.table.F3[k][j][i] = fn(kX[i - 1], kY[j - 1], kZ[k - 1]);
    const DPoint3 points[] = {{0.2, 10.5, 0.05}, {3.0, 13.9, 0.25}, {-0.7, 12.0, 0.2}};
    for (const DPoint3& p : points) {
        // The derivative's second argument numbers the axis: 1 for X, 2 for Y, 3 for Z.
        EXPECT_NEAR(f.table.evaluate(p), fn(p.x, p.y, p.z), 1e-11);
        EXPECT_NEAR(f.table.derivative(p, 1), dfx(p.x, p.y, p.z), 1e-11);
        EXPECT_NEAR(f.table.derivative(p, 2), dfy(p.x, p.y, p.z), 1e-11);
        EXPECT_NEAR(f.table.derivative(p, 3), dfz(p.x, p.y, p.z), 1e-11);
    }
    LogCapture log;
    // outside an axis the derivative along it is 0; along X outside Z it is that of the end plane
    EXPECT_EQ(f.table.derivative(DPoint3{0.2, 10.5, 2.0}, 3), 0);
    EXPECT_NEAR(f.table.derivative(DPoint3{0.2, 10.5, 2.0}, 1), dfx(0.2, 10.5, 0.3), 1e-11);
    EXPECT_EQ(f.table.derivative(DPoint3{9.0, 10.5, 0.1}, 1), 0);
}

TEST(DLinearTable, TwoDimensionalDerivativesOutsideAnAxis) {
    Fixture f(2);
    LogCapture log;
    // along X at a point outside Y: the slope of the end row
    double expected = (f.at(3, 4, 1) - f.at(2, 4, 1)) / (kX[2] - kX[1]);
    EXPECT_NEAR(f.table.derivative(DPoint3{0.25, 30, 0}, 1), expected, 1e-13);
    EXPECT_EQ(f.table.derivative(DPoint3{0.25, 30, 0}, 2), 0);
    // y = 13 lies in the cell from 11 to 13.5, so the slope is the difference of its two rows over
    // 2.5.
    EXPECT_NEAR(f.table.derivative(DPoint3{0.25, 13, 0}, 2),
                (f.reference(0.25, 13.5, 0) - f.reference(0.25, 11, 0)) / 2.5, 1e-12);
}

TEST(DLinearTable, ANodeBelongsToTheCellBelowItWhateverCameBefore) {
    // The slopes change at the inner nodes, so the slope at a node shows the cell chosen.
    DLinearTable line;
    line.dimension = 1;
    set_axis(line.X, {0, 1, 2, 3});
    set_axis(line.F1, {0, 1, 0, 5});
    struct Node {
        double x;
        double slope;
    };
    // The cells have slopes 1, -1 and 5. Node 1 must give 1 and not -1, and node 2 must give -1
    // and not 5; node 0 has no cell below it and takes the first.
    const Node nodes[] = {{0, 1}, {1, 1}, {2, -1}, {3, 5}};
    const double before[] = {0.5, 1.5, 2.5, -1, 4, 1, 2};   // each cell, both outsides, nodes
    LogCapture log;
    for (const Node& node : nodes)
        for (double b : before) {
            // No Search is passed, so the only thing that can carry over to the next call is the
            // hint inside the table.
            line.evaluate(b, 0, 0);
            EXPECT_DOUBLE_EQ(line.derivative(DPoint3{node.x, 0, 0}, 1), node.slope) << node.x << " after " << b;
            line.derivative(DPoint3{b, 0, 0}, 1);   // a derivative leaves its cell unraised
            EXPECT_DOUBLE_EQ(line.derivative(DPoint3{node.x, 0, 0}, 1), node.slope) << node.x << " after " << b;
        }

    // on a plane both axes follow the rule: +2 then -4 along X, +1 then -1 along Y
    DLinearTable plane;
    plane.dimension = 2;
    set_axis(plane.X, {0, 1, 2});
    set_axis(plane.Y, {0, 1, 2});
    plane.set_sizes(3, 3, 0);
    const double along_x[] = {0, 2, -2};
    const double along_y[] = {0, 1, 0};
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) plane.F2[j][i] = along_x[i - 1] + along_y[j - 1];
    // One starting point in each of the four cells. The slopes at (1, 1) must come from the lower
    // cell on both axes whichever was visited last.
    for (const DPoint3& b : {DPoint3{0.5, 0.5, 0}, DPoint3{1.5, 1.5, 0}, DPoint3{1.5, 0.5, 0}, DPoint3{0.5, 1.5, 0}}) {
        plane.evaluate(b);
        EXPECT_DOUBLE_EQ(plane.derivative(DPoint3{1, 1, 0}, 1), 2) << b.x << "," << b.y;
        EXPECT_DOUBLE_EQ(plane.derivative(DPoint3{1, 1, 0}, 2), 1) << b.x << "," << b.y;
    }
}

namespace {

// Look-ups by the workers of a pool in one shared table, each point's results in its
// own slot: the value, the three slopes and the range flags of that look-up alone.
struct SharedLookups {
    // The table and the points are borrowed and must outlive the work; the two vectors below must
    // already have one element per point, because the workers only assign to them.
    const DLinearTable* table;
    const std::vector<DPoint3>* points;
    std::vector<std::array<double, 4>> results;
    // Whole ints, because neighbouring elements can then be written by different threads at once.
    // A std::vector<bool> packs its bits and would not allow that.
    std::vector<int> flags;
};

// n counts from 1, as the pool hands out its ranges, so the vectors are indexed with n - 1.
void look_up(SharedLookups& work, int n) {
    const DPoint3& p = (*work.points)[static_cast<size_t>(n - 1)];
    // A local Search keeps the threads apart and keeps the flags of other points out of this one's
    // result.
    DLinearTable::Search search;
    std::array<double, 4>& r = work.results[static_cast<size_t>(n - 1)];
    r[0] = work.table->evaluate(p, search);
    for (int axis = 1; axis <= 3; ++axis) r[static_cast<size_t>(axis)] = work.table->derivative(p, axis, search);
    // Read last, so that the flags cover the derivatives as well as the value.
    work.flags[static_cast<size_t>(n - 1)] = search.range_flags;
}

// Has the signature the pool expects. The range includes both ends, data must point to a
// SharedLookups, and the last two arguments are not needed.
void look_up_range(void* data, int first, int last, int, int) {
    for (int n = first; n <= last; ++n) look_up(*static_cast<SharedLookups*>(data), n);
}

}  // namespace

TEST(DLinearTable, WorkersLookUpInOneTableAtOnce) {
    Fixture f(3);
    // Random points, with nodes of X among them and some far above X.
    const int count = 3000;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> ux(kX.front(), kX.back()), uy(kY.front(), kY.back()),
        uz(kZ.front(), kZ.back());
    std::vector<DPoint3> points;
    for (int n = 0; n < count; ++n) {
        DPoint3 p{ux(random), uy(random), uz(random)};
        // The slope at a node depends on the cell chosen, so these points would expose a hint left
        // by another thread that changed the choice.
        if (n % 10 == 0) p.x = kX[static_cast<size_t>(n / 10) % kX.size()];
        // Comes after the node assignment and overrides it where both apply, as at n = 0. 6.0 lies
        // past 4 plus the buffer of 0.875, so the look-up is flagged.
        if (n % 17 == 0) p.x = 6.0;
        points.push_back(p);
    }
    auto fresh = [&](const DLinearTable& table) {
        // The result points into the table and the points, and has its slots sized and zeroed
        // before a worker touches them.
        return SharedLookups{&table, &points, std::vector<std::array<double, 4>>(count), std::vector<int>(count)};
    };
    LogCapture log;
    // The answers of a copy asked one point at a time, last point first.
    DLinearTable alone;
    alone.copy(f.table);
    SharedLookups expected = fresh(alone);
    // Running backwards gives each look-up a different predecessor than a forward pass would.
    for (int n = count; n >= 1; --n) look_up(expected, n);

    ServiceThreadVector pool(4, stdout, stdout);
    SharedLookups shared = fresh(f.table);
    // The later rounds start with the hints the earlier ones left in the table.
    for (int round = 1; round <= 3; ++round) {
        pool.parallel_service(look_up_range, &shared, count, "table look-ups");
        for (int n = 0; n < count; ++n) {
            const DPoint3& p = points[static_cast<size_t>(n)];
            // The doubles are compared exactly: the same cell and the same arithmetic must give
            // the same bits whichever thread did the work.
            ASSERT_EQ(shared.results[static_cast<size_t>(n)], expected.results[static_cast<size_t>(n)])
                << "round " << round << " at " << p.x << "," << p.y << "," << p.z;
            // Y and Z are drawn from within their axes, so X is the only axis that can raise a
            // flag. None of the nodes is 6.0, which makes the exact comparison a sure test.
            ASSERT_EQ(shared.flags[static_cast<size_t>(n)], p.x == 6.0 ? 1 : 0) << n;
        }
    }
}

TEST(DLinearTable, CurvatureIsTheNodeSecondDifferenceBlendedAcrossTheCell) {
    // For x^3 the node second difference at node k is 2 (A[k-1] + A[k] + A[k+1]).
    auto s = [](int k) { return 2 * (kX[k - 2] + kX[k - 1] + kX[k]); };
    DLinearTable t;
    t.dimension = 1;
    set_axis(t.X, kX);
    t.set_sizes(static_cast<int>(kX.size()), 0, 0);
    for (int i = 1; i <= t.X.length(); ++i) t.F1[i] = std::pow(kX[i - 1], 3);
    struct Case {
        double x;
        double expected;
    };
    // An end node has no second difference, so the first and last cells take the one of their
    // inner node unchanged. At 1.0, a third of the way through cell 3, the blend is 5 * 2/3 + 9.5
    // * 1/3 = 6.5.
    const Case cases[] = {
        {-0.9, s(2)},                                            // first cell: constant
        {-0.1, s(2)},
        {3.5, s(5)},                                             // last cell: constant
        {1.0, (1 - (1.0 - 0.5) / 1.5) * s(3) + (0.5 / 1.5) * s(4)},   // cell 3 blends nodes 3 and 4
        {2.1, (1 - 0.1 / 0.25) * s(4) + (0.1 / 0.25) * s(5)},
    };
    for (const Case& c : cases) EXPECT_NEAR(t.curvature(DPoint3{c.x, 0, 0}, 1), c.expected, 1e-12) << c.x;
    LogCapture log;
    EXPECT_EQ(t.curvature(DPoint3{-5, 0, 0}, 1), 0);   // outside

    // a quadratic on a plane: the second differences are exact along both axes
    Fixture f(2);
    // x * x + 3 * y * y has the second differences 2 and 6 at each inner node however uneven the
    // spacing, so blending them changes nothing.
    for (int j = 1; j <= f.ny; ++j)
        for (int i = 1; i <= f.nx; ++i) f.table.F2[j][i] = kX[i - 1] * kX[i - 1] + 3 * kY[j - 1] * kY[j - 1];
    for (const DPoint3& p : {DPoint3{0.2, 10.5, 0}, DPoint3{3.0, 13.9, 0}, DPoint3{2.1, 12, 0}}) {
        EXPECT_NEAR(f.table.curvature(p, 1), 2, 1e-10);
        EXPECT_NEAR(f.table.curvature(p, 2), 6, 1e-10);
    }
    // an axis of two nodes has no second difference
    DLinearTable two;
    two.dimension = 1;
    set_axis(two.X, {0, 1});
    set_axis(two.F1, {3, 5});
    // Neither node has two neighbours, so the answer is 0 and not an error.
    EXPECT_EQ(two.curvature(DPoint3{0.5, 0, 0}, 1), 0);
}

TEST(DLinearTable, RefusalsNameTheFault) {
    Fixture two(2);
    Fixture three(3);
    Fixture one(1);
    DLinearTable four;
    four.dimension = 4;
    // Keeps its initial dimension of 0, which is answered with 0 and is not refused like dimension
    // 4.
    DLinearTable empty;
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // An empty message means that nothing was raised. On a solid, axis 4 is refused as a wrong
    // derivative although curvature is not available there for a valid axis either, so the axis is
    // judged first.
    const Case cases[] = {
        {[&] { three.table.curvature(DPoint3{}, 1); }, "3D Table Curvature not implemented"},
        {[&] { three.table.curvature(DPoint3{}, 4); }, "WRONG DERIVATIVE"},
        {[&] { two.table.derivative(DPoint3{}, 3); }, "WRONG DERIVATIVE"},
        {[&] { one.table.curvature(DPoint3{}, 2); }, "WRONG DERIVATIVE"},
        {[&] { two.table.curvature(DPoint3{}, 3); }, "WRONG DERIVATIVE"},
        {[&] { four.evaluate(DPoint3{}); }, "Illegal Dimensionality"},
        {[&] { four.derivative(DPoint3{}, 1); }, "Illegal Dimensionality"},
        {[&] { four.curvature(DPoint3{}, 1); }, "Illegal Dimensionality"},
        {[&] { one.table.insert_y(1, 0.01); }, "insert_y bad dimension"},
        {[&] { three.table.merge(one.table, 0.01); }, "unimplemented Table Merge"},
        {[&] { empty.evaluate(DPoint3{}); }, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(raised_by(c.call), c.message) << c.message;
    EXPECT_EQ(empty.evaluate(DPoint3{1, 2, 3}), 0);
    EXPECT_EQ(empty.derivative(DPoint3{1, 2, 3}, 1), 0);
    EXPECT_EQ(empty.curvature(DPoint3{1, 2, 3}, 1), 0);
    EXPECT_EQ(three.table.X.length(), 6);   // the refused merge changed nothing
}

TEST(DLinearTable, LocalSpacingInterpolatesCellWidthsBetweenMidpoints) {
    // widths 1, 2, 4 at midpoints 0.5, 2, 5
    DLinearTable t;
    t.dimension = 1;
    set_axis(t.X, {0, 1, 3, 7});
    set_axis(t.F1, {0, 0, 0, 0});
    struct Case {
        double x;
        double spacing;
    };
    // Up to the first midpoint and past the last the end widths hold, also outside the axis.
    // Between them the width is linear: 0.8 is 0.3 of the 1.5 from midpoint 0.5 to 2, giving 1 +
    // 0.3 / 1.5 = 1.2.
    const Case cases[] = {
        {0.2, 1}, {0.8, 1.2}, {1.25, 1.5}, {2.5, 2 + 2 * 0.5 / 3}, {4, 2 + 2 * 2.0 / 3}, {6, 4}, {-0.3, 1}, {7.2, 4},
    };
    LogCapture log;
    for (const Case& c : cases) {
        DLinearTable::Search search;
        // Must come first: local_spacing takes no coordinate and works from what this look-up left
        // in the Search.
        t.evaluate(c.x, 0, 0, search);
        EXPECT_NEAR(t.local_spacing(search), c.spacing, 1e-14) << c.x;
        // The 99 is the answer for a table without an axis and must not appear here; the empty
        // table below does return its 7.
        EXPECT_NEAR(t.mean_axis_value(search, 99), c.spacing, 1e-14) << c.x;
    }
    DLinearTable::Search search;
    Fixture plane(2);
    plane.table.evaluate(0.25, 10.2, 0, search);   // X: on the midpoint of cell 2 (width 0.5); Y: first cell (width 1)
    // On a plane the spacings of the two axes are averaged. 10.2 lies below the first Y midpoint,
    // 10.5, so Y gives its full first width.
    EXPECT_NEAR(plane.table.local_spacing(search), (0.5 + 1.0) / 2, 1e-14);
    Fixture solid(3);
    solid.table.evaluate(0.25, 13.9, 0.2, search);
    EXPECT_NEAR(solid.table.local_spacing(search), 0.5, 1e-14);   // the X spacing alone
    DLinearTable empty;
    DLinearTable::Search nothing;
    EXPECT_EQ(empty.mean_axis_value(nothing, 7), 7);
    EXPECT_EQ(empty.local_spacing(nothing), 0);
}

TEST(DLinearTable, MergeRefinesTheGridKeepingTheInterpolant) {
    Fixture f(1);
    DLinearTable before;
    // merge changes the table in place, so the old interpolant has to be kept in a copy.
    before.copy(f.table);
    DLinearTable other;
    other.dimension = 1;
    // 0.25 and 3 are new; 2.01 lies within 0.01 * 5 of node 2; -1 and 4 are nodes
    set_axis(other.X, {-1, 0.25, 2.01, 3, 4});
    LogCapture log;
    f.table.merge(other, 0.01);
    ASSERT_EQ(f.table.X.length(), 8);
    const double expected_axis[] = {-1, 0, 0.25, 0.5, 2, 2.25, 3, 4};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(f.table.X[i], expected_axis[i - 1]);
    // A new node receives the value interpolated at its place, so the broken line through the
    // nodes stays the same.
    for (double x = -1; x <= 4; x += 0.05) EXPECT_NEAR(f.table.evaluate(x, 0, 0), before.evaluate(x, 0, 0), 1e-12);

    // a zero tolerance never duplicates an existing node
    f.table.merge(other, 0);
    // The other four coordinates now equal existing nodes exactly and are skipped even with no
    // tolerance.
    EXPECT_EQ(f.table.X.length(), 9);   // only 2.01 is new now
    // Two equal nodes would form a cell of zero width, and dividing by it would give values that
    // are not finite.
    for (double x = -1; x <= 4; x += 0.05) EXPECT_TRUE(std::isfinite(f.table.evaluate(x, 0, 0))) << x;

    // a plane gains columns and rows, each holding the interpolated values
    Fixture p(2);
    DLinearTable plane_before;
    plane_before.copy(p.table);
    DLinearTable grid;
    grid.dimension = 2;
    // Only the axes of the second table are filled in; merging takes coordinates from it and no
    // data.
    set_axis(grid.X, {1.0});
    set_axis(grid.Y, {10.4, 12.0, 15.0});
    p.table.merge(grid, 0.001);
    EXPECT_EQ(p.table.X.length(), 7);
    EXPECT_EQ(p.table.Y.length(), 7);   // 15 lies outside: a new last row repeating the edge
    EXPECT_EQ(p.table.F2.length(), 7);
    // New columns must reach the new rows as well as the old ones, or the rows would differ in
    // length.
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(p.table.F2[j].length(), 7);
    for (double y = 10; y <= 14; y += 0.3)
        for (double x = -1; x <= 4; x += 0.3)
            EXPECT_NEAR(p.table.evaluate(x, y, 0), plane_before.evaluate(x, y, 0), 1e-12) << x << "," << y;
}

TEST(DLinearTable, DegenerateAxesAndSolidRefinementStayInBounds) {
    // an axis of one coordinate has no cell: the value is its datum on either side
    DLinearTable point;
    point.dimension = 1;
    set_axis(point.X, {2});
    set_axis(point.F1, {7});
    // Below, on and above the only coordinate. A fraction across a cell cannot be formed here, as
    // there is no width to divide by.
    for (double x : {1.0, 2.0, 3.0}) EXPECT_EQ(point.evaluate(x, 0, 0), 7) << x;
    EXPECT_EQ(point.derivative(DPoint3{3, 0, 0}, 1), 0);

    // a new X node of a 3D table reaches every row of every plane
    Fixture f(3);
    DLinearTable before;
    before.copy(f.table);
    f.table.insert_x(1.0, 0.001);
    ASSERT_EQ(f.table.X.length(), 7);
    // Goes through each plane and row, since one row left at 6 values would be read past its end
    // in the new last cell.
    for (int k = 1; k <= f.table.F3.length(); ++k)
        for (int j = 1; j <= f.table.F3[k].length(); ++j) EXPECT_EQ(f.table.F3[k][j].length(), 7);
    for (double x = -1; x <= 4; x += 0.3)
        EXPECT_NEAR(f.table.evaluate(x, 12, 0.2), before.evaluate(x, 12, 0.2), 1e-12) << x;
}

TEST(DLinearTable, SizingCopyingAndPrinting) {
    DLinearTable t;
    t.dimension = 2;
    // The first argument is the length of a row and the second the number of rows; data is
    // addressed as F2[row][column].
    t.set_sizes(3, 2, 0);
    t.F2[1][3] = 5;
    t.set_sizes(4, 3, 0);
    // Growing keeps the old values in place and fills the new elements with 0.
    EXPECT_EQ(t.F2[1][3], 5);
    EXPECT_EQ(t.F2[1][4], 0);
    EXPECT_EQ(t.F2[3].length(), 4);
    t.F2[1].resize(2, 0);   // a shortened row regrows zero-filled
    t.set_sizes(4, 3, 0);
    EXPECT_EQ(t.F2[1][3], 0);

    Fixture f(2);
    LogCapture log;
    f.table.evaluate(100, 100, 0);
    // A look-up above the axis leaves the hint at the node count, 6, which is one more than the
    // number of cells.
    ASSERT_EQ(f.table.hint_x.load(), 6u);
    DLinearTable c;
    c.copy(f.table);
    EXPECT_EQ(c.dimension, 2);
    EXPECT_EQ(c.hint_x.load(), 0u);   // the hints are not copied
    // The two tables start from different hints, yet the results must be identical.
    EXPECT_EQ(c.evaluate(0.3, 11.2, 0), f.table.evaluate(0.3, 11.2, 0));

    DLinearTable line;
    line.dimension = 1;
    set_axis(line.X, {0, 0.5});
    set_axis(line.F1, {1.0 / 3, 2});
    TempFile out;
    line.print(out.get(), "TABLE T\n");
    // the container prints of the axes and data, through format_number with 10 digits
    EXPECT_EQ(out.text(), "TABLE T\n\n        X\n    1 |   0.00000000  0.50000000\n\n        F1\n    1 |   0.33333333  2.00000000\n");
    TempFile bad;
    DLinearTable empty;
    empty.print(bad.get(), "T");
    // An unusable dimension replaces the whole output, so not even the title is printed.
    EXPECT_EQ(bad.text(), "ILLEGAL TABLE DIMENSION 0\n");
}

TEST(SLinearTable, FollowsTheSameRulesInSinglePrecision) {
    SLinearTable t;
    t.dimension = 2;
    const float xs[] = {0, 1, 3};
    const float ys[] = {0, 2};
    t.X.resize(3, 0);
    t.Y.resize(2, 0);
    for (int i = 1; i <= 3; ++i) t.X[i] = xs[i - 1];
    for (int j = 1; j <= 2; ++j) t.Y[j] = ys[j - 1];
    t.set_sizes(3, 2, 0);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) t.F2[j][i] = 2 * xs[i - 1] + 3 * ys[j - 1];   // a plane: exact
    // 2 * 2.5 + 3 * 1.5 = 9.5.
    EXPECT_FLOAT_EQ(t.evaluate(SPoint3{2.5f, 1.5f, 0}), 9.5f);
    EXPECT_FLOAT_EQ(t.derivative(SPoint3{2.5f, 1.5f, 0}, 1), 2.0f);
    EXPECT_FLOAT_EQ(t.derivative(SPoint3{2.5f, 1.5f, 0}, 2), 3.0f);
    LogCapture log;
    SLinearTable::Search search;
    // X is held at its last node: 2 * 3 + 3 * 1 = 9. 4.5 lies 1.5 past the end, more than the
    // buffer of 1, half of the last cell.
    EXPECT_FLOAT_EQ(t.evaluate(SPoint3{4.5f, 1, 0}, search), 9.0f);
    EXPECT_NE(log.text().find("SLinearTable FAILED: Reference=4.5 Top=3 buffer=1\n"), std::string::npos);
    EXPECT_EQ(search.range_flags, 1);
    EXPECT_FLOAT_EQ(search.outside_x, 4.5f);
    EXPECT_EQ(raised_by([&] { t.derivative(SPoint3{}, 3); }), "WRONG DERIVATIVE");
}

namespace {

// Compares positions counted from 1 by their keys. Equal keys are not after one another in either
// order, so ties may be left as they are. The keys are held by reference and must outlive the
// object.
struct ByKey : IndexOrder {
    explicit ByKey(const std::vector<double>& k) : keys(k) {}
    bool after(int a, int b) const override { return keys[static_cast<size_t>(a - 1)] > keys[static_cast<size_t>(b - 1)]; }
    const std::vector<double>& keys;
};

}  // namespace

TEST(SLinearTable, IndexSortsOrderByTheCallersRule) {
    // Covers nothing to sort, a single element, repeated keys, keys already in order and keys in
    // reverse.
    const std::vector<std::vector<double>> inputs = {
        {}, {4}, {3, 1, 2}, {5, 5, 1, 9, 0, 5, -2, 7}, {1, 2, 3, 4, 5}, {9, 7, 5, 3, 1, 0},
    };
    using Sort = void (*)(LVector&, int, const IndexOrder&);
    const Sort sorts[] = {sort_index_exchange, sort_index_insertion, sort_index_heap};
    for (const auto& keys : inputs)
        for (Sort sort : sorts) {
            LVector index;
            // The index starts with a wrong length and a stray 77, so a sort has to size and fill
            // it without relying on what was there.
            index.resize(2, 0);
            index[1] = 77;
            int n = static_cast<int>(keys.size());
            sort(index, n, ByKey(keys));
            ASSERT_EQ(index.length(), n);
            std::vector<int> seen(static_cast<size_t>(n) + 1, 0);
            for (int i = 1; i <= n; ++i) {
                // These are assertions because the value is used as a subscript just below; a
                // value out of range must end the test before that.
                ASSERT_GE(index[i], 1);
                ASSERT_LE(index[i], n);
                ++seen[static_cast<size_t>(index[i])];
                if (i > 1) {
                    // Equal neighbours are accepted, so the order among ties is left open.
                    EXPECT_LE(keys[static_cast<size_t>(index[i - 1] - 1)], keys[static_cast<size_t>(index[i] - 1)]);
                }
            }
            // Together with the range check this proves a permutation: no position is lost or
            // repeated.
            for (int i = 1; i <= n; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], 1);
        }
    // Negative zero counts as zero, and so does NaN, which is neither above nor below it.
    const struct {
        double v;
        int sign;
    } signs[] = {{-2.5, -1}, {0.0, 0}, {-0.0, 0}, {1e-300, 1}, {NAN, 0}};
    for (const auto& c : signs) EXPECT_EQ(sign_of(c.v), c.sign) << c.v;
}
