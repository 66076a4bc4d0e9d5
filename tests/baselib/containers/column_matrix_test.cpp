/*
 * Checks a dense matrix class that factors with row pivoting, solves, and can hand its column
 * updates to a pool of service threads. The central rule is that pooled and serial runs give
 * bit-identical results, so they are compared with memcmp and not with a tolerance. The global
 * minthread decides which updates go to the pool, and a per-thread call counter shows how many
 * did. Tests that change the threshold restore it through a scoped object.
 */
#include "baselib/containers/column_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/service_threads.h"
#include "support/capture.h"

using test_support::TempFile;

namespace {

// Factoring overwrites the matrix, so tests make equal copies by calling this again with the same
// size and seed.
DColMatrix random_columns(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    DColMatrix a;
    a.Create(n, n, 0);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= n; ++k) a.entry(i, k) = u(gen);
    return a;
}

// Restores the column-update threshold when a test ends.
struct Threshold {
    // The old value is saved before the new one is stored. The threshold is a global shared by the
    // whole program, and the destructor restores it even when a test returns early.
    explicit Threshold(int value) : saved(minthread.load()) { minthread = value; }
    ~Threshold() { minthread = saved; }
    int saved;
};

// The counter keeps growing over the thread's life, so only differences between two readings mean
// anything.
uint64_t calls() { return find_thread_context(-1)->calls; }

}  // namespace

TEST(DColMatrix, PooledFactorIsBitIdenticalToTheSerialOne) {
    Threshold threshold(50);
    // The matrices below keep a pointer to this pool. It is declared before them and is therefore
    // destroyed after them.
    ServiceThreadVector pool(2, stdout, stdout);
    const int n = 101;
    DColMatrix serial = random_columns(n, 7);
    DColMatrix pooled = random_columns(n, 7);
    pooled.set_pool(&pool);
    LVector p1, p2;
    uint64_t before = calls();
    EXPECT_EQ(serial.factor(p1), 0);
    uint64_t serial_calls = calls() - before;
    before = calls();
    EXPECT_EQ(pooled.factor(p2), 0);
    uint64_t pooled_calls = calls() - before;
    // The whole storage of n * n values is compared, which covers both factors; the pivots are
    // compared separately.
    EXPECT_EQ(std::memcmp(serial.storage(), pooled.storage(), sizeof(double) * n * n), 0);
    EXPECT_TRUE(p1.equal(p2));
    // steps 1 to 50 (column updates of 100 down to 51 elements) go to the pool, one
    // dispatch a step; with the threshold at 90, steps 1 to 10
    uint64_t dispatch_50 = pooled_calls - serial_calls;
    minthread = 90;
    DColMatrix ten_steps = random_columns(n, 7);
    ten_steps.set_pool(&pool);
    LVector p3;
    before = calls();
    ten_steps.factor(p3);
    uint64_t dispatch_90 = calls() - before - serial_calls;
    // Without this check the ratio below would also hold if nothing had been dispatched, as 0 = 5
    // * 0. The ratio itself is 50 steps against 10.
    EXPECT_GT(dispatch_90, 0u);
    EXPECT_EQ(dispatch_50, 5 * dispatch_90);
    // The comparison with the threshold is strict: an update of exactly 100 elements stays on the
    // calling thread.
    minthread = 100;   // the first update has 100 elements: nothing goes to the pool
    DColMatrix inline_steps = random_columns(n, 7);
    inline_steps.set_pool(&pool);
    LVector p4;
    before = calls();
    inline_steps.factor(p4);
    EXPECT_EQ(calls() - before, serial_calls);
}

TEST(DColMatrix, FactorPivotsOnTheLargestEntryAndReportsZeroColumns) {
    DColMatrix a;   // A = [[0, 1], [-1, 0]]
    a.Create(2, 2, 0);
    a.entry(1, 2) = 1;
    a.entry(2, 1) = -1;
    // The choice goes by magnitude: in column 1 the -1 of row 2 beats the 0 of row 1.
    EXPECT_EQ(a.pivot_index(1), 2);
    LVector pivots;
    EXPECT_EQ(a.factor(pivots), 0);
    EXPECT_EQ(pivots[1], 2);
    EXPECT_EQ(pivots[2], 2);

    DColMatrix z = random_columns(3, 4);
    // A zero column stays zero during elimination, because each update subtracts a multiple of its
    // own zero entry in the pivot row. The factor call returns that column's number, or 0 on
    // success.
    for (int i = 1; i <= 3; ++i) z.entry(i, 2) = 0;
    EXPECT_EQ(z.factor(pivots), 2);
    DColMatrix last = random_columns(3, 5);
    // The last column has no rows left to eliminate below it, so its zero pivot is a case of its
    // own.
    for (int i = 1; i <= 3; ++i) last.entry(i, 3) = 0;
    EXPECT_EQ(last.factor(pivots), 3);
}

TEST(DColMatrix, DaxpyWithAndWithoutPool) {
    ServiceThreadVector pool(3, stdout, stdout);
    double x[11], y1[11], y2[11];
    for (int i = 0; i <= 10; ++i) x[i] = i, y1[i] = y2[i] = 100 + i;
    DColMatrix m;
    m.daxpy(10, x, y1, &pool, 0.5);
    daxpy_serial(10, x, y2, 0.5);
    // Pooled and serial updates must agree in all 11 values. The last one is 110 + 0.5 * 10 = 115.
    EXPECT_EQ(std::memcmp(y1, y2, sizeof y1), 0);
    EXPECT_EQ(y1[0], 100);
    EXPECT_EQ(y1[10], 115);
}

TEST(DColMatrix, PrintShowsTheRepresentedMatrix) {
    DColMatrix a;
    a.Create(2, 2, 0);
    // A single entry off the diagonal makes the matrix unsymmetric, so printing the stored columns
    // as rows would not match the plain matrix.
    a.entry(1, 2) = 5;
    TempFile shown, expected;
    a.print(shown.get(), "A", 3, 5);
    DMatrix plain;
    plain.Create(2, 2, 0);
    plain(1, 2) = 5;
    plain.print_table(expected.get(), "A", 3, 5);
    EXPECT_EQ(shown.text(), expected.text());
}

TEST(DColMatrix, FactorSolveInterchangesRowsAndSolves) {
    DColMatrix a;   // A = [[0, 1], [-1, 0]]: x = (-b2, b1)
    a.Create(2, 2, 0);
    a.entry(1, 2) = 1;
    a.entry(2, 1) = -1;
    DVector b;
    b.push2(3, 5);
    LVector pivots;
    // The solution replaces the right-hand side. Row 1 gives x2 = 3, and row 2 gives -x1 = 5, so
    // x1 = -5.
    EXPECT_EQ(a.factor_solve(b, pivots), 0);
    EXPECT_EQ(b[1], -5);
    EXPECT_EQ(b[2], 3);

    DColMatrix z = random_columns(3, 4);
    for (int i = 1; i <= 3; ++i) z.entry(i, 2) = 0;
    DVector c;
    c.push3(1, 2, 3);
    // With a zero column the call returns its number, and the right-hand side still has the values
    // it came with.
    EXPECT_EQ(z.factor_solve(c, pivots), 2);
    EXPECT_EQ(c[1], 1);
    EXPECT_EQ(c[3], 3);
}

TEST(DColMatrix, PooledFactorSolveIsBitIdenticalAndSolves) {
    Threshold threshold(50);
    ServiceThreadVector pool(2, stdout, stdout);
    const int n = 101;
    DColMatrix a = random_columns(n, 11);
    DVector solution;
    for (int i = 1; i <= n; ++i) solution.push(std::sin(i));
    DVector b;
    for (int i = 1; i <= n; ++i) {
        double s = 0;
        // The product uses a, which is not factored, so the right-hand side belongs to the
        // original matrix.
        for (int k = 1; k <= n; ++k) s += a.entry(i, k) * solution[k];
        b.push(s);
    }
    DColMatrix serial = random_columns(n, 11);
    DColMatrix pooled = random_columns(n, 11);
    pooled.set_pool(&pool);
    DVector x1, x2;
    x1.assign(b);
    x2.assign(b);
    LVector p1, p2;
    EXPECT_EQ(serial.factor_solve(x1, p1), 0);
    EXPECT_EQ(pooled.factor_solve(x2, p2), 0);
    // Element 0 is skipped because the vectors count from 1. Once both solutions are equal bit for
    // bit, checking x1 against the known solution covers x2 as well.
    EXPECT_EQ(std::memcmp(x1.data() + 1, x2.data() + 1, sizeof(double) * n), 0);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(x1[i], solution[i], 1e-10) << i;
}
