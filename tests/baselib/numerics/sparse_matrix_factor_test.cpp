// The incomplete factorisations and their solves: Cholesky against dense references,
// the Crout LU against a plain transcription of its column sweep (bit for bit), the
// transposed solves, the fill-in builders and the Gauss-Seidel solves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "baselib/numerics/dtensor3.h"
#include "baselib/numerics/sparse_matrix.h"
#include "support/grid_matrices.h"
#include "support/sparse_matrices.h"

using sparse_test::grid_matrix;
using sparse_test::raised_by;
using sparse_test::random_vector;
using sparse_test::Row;
using sparse_test::row_of;
using sparse_test::rows_of;
using sparse_test::set_rows;
using sparse_test::ThreadLogCapture;
using sparse_test::vector_of;

namespace {

using Dense = std::vector<std::vector<double>>;

// Copies the square part into zero-based storage, so matrix column c lands at d[i - 1][c - 1]. A
// stored zero and an absent entry both come out as 0. Columns must not exceed nrow(), since each
// dense row is only that long.
Dense dense_of(const SparseMatrix& a) {
    Dense d(a.nrow(), std::vector<double>(a.nrow(), 0.0));
    for (int i = 1; i <= a.nrow(); ++i)
        for (auto [c, v] : row_of(a, i)) d[i - 1][c - 1] = v;
    return d;
}

// DVector counts from 1 and the dense rows from 0, hence the + 1 on the index of x. The vector
// returned counts from 0 again.
std::vector<double> times(const Dense& a, const DVector& x) {
    std::vector<double> y(a.size(), 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a.size(); ++j) y[i] += a[i][j] * x[static_cast<int>(j) + 1];
    return y;
}

Dense transposed(const Dense& a) {
    Dense t(a.size(), std::vector<double>(a.size()));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a.size(); ++j) t[j][i] = a[i][j];
    return t;
}

// Checks the residual a x - b instead of x itself, so no separate solution is needed to judge a
// solve. The tolerance is absolute, and b must not have more entries than a has rows.
void expect_solves(const Dense& a, const DVector& x, const DVector& b, double tolerance) {
    std::vector<double> ax = times(a, x);
    for (int i = 1; i <= b.length(); ++i) EXPECT_NEAR(ax[i - 1], b[i], tolerance) << "row " << i;
}

// The terms in i make each row different, so a mixed-up index changes a result. With (-1.5, 4,
// -0.5), row 2 is -1.48, 4.2, -0.54. The first row has no lower entry and the last no upper one,
// and columns are pushed in ascending order.
std::vector<Row> tridiagonal(int n, double lower, double diag, double upper) {
    std::vector<Row> rows;
    for (int i = 1; i <= n; ++i) {
        Row r;
        if (i > 1) r.push_back({i - 1, lower + 0.01 * i});
        r.push_back({i, diag + 0.1 * i});
        if (i < n) r.push_back({i + 1, upper - 0.02 * i});
        rows.push_back(r);
    }
    return rows;
}

// The column sweep of the Crout factor written out as stated, visiting every row above
// and below each column: the oracle for the factor's values and pivots.
void reference_ilu(const SparseMatrix& a, SparseMatrix& f, std::vector<double>& d) {
    const int n = a.nrow();
    // The factor takes over the pattern of a, so a position found in f.row(k) is also valid in
    // a.row(k). The two subtractions from a below depend on that.
    f.copy_structure(a);
    d.assign(n + 1, 0.0);
    // While column c is being worked on, work[k] for k <= c holds the value of U at (k, c),
    // including places the pattern does not store. Index 0 is unused, as in d.
    std::vector<double> work(n + 1, 0.0);
    for (int c = 1; c <= n; ++c) {
        for (int k = 1; k <= c; ++k) {
            LDVector& r = f.row(k);
            // A row that ends before column c contributes an exact 0. This differs from a row that
            // reaches past c but has no entry there, which goes through the sum below.
            if (r.count() == 0 || r.first(r.count()) < c) {
                work[k] = 0;
                continue;
            }
            // Sums accumulate in long double and are rounded once, in the cast to double. Rounding
            // earlier could change the last bits, and the results are compared with EXPECT_EQ.
            long double s = 0;
            // Stops at the diagonal of row k: the entries left of it are multipliers finished in
            // earlier columns, and their work values were set earlier in this same loop over k.
            for (int p = 1; p <= r.count() && r.first(p) < k; ++p)
                s += static_cast<long double>(r.second(p)) * work[r.first(p)];
            double value = 0;
            int position = f.find(k, c, value);
            if (position) {
                r.second(position) = static_cast<double>(a.row(k).second(position) - s);
                work[k] = r.second(position);
            } else {
                // No place is stored for (k, c), so the value is dropped from the factor but kept
                // in work, where later rows of this column still use it.
                work[k] = static_cast<double>(-s);
            }
        }
        // The loop above ends with k = c, so work[c] is the diagonal of U. It has to be set before
        // the rows below are divided by it.
        d[c] = work[c];
        for (int rr = c + 1; rr <= n; ++rr) {
            LDVector& r = f.row(rr);
            // Columns ascend, so a row whose first column lies right of c has no entry in c, nor
            // any multiplier for the sum.
            if (r.count() == 0 || r.first(1) > c) continue;
            long double s = 0;
            for (int p = 1; p <= r.count() && r.first(p) < c; ++p)
                s += static_cast<long double>(r.second(p)) * work[r.first(p)];
            double value = 0;
            int position = f.find(rr, c, value);
            // Only stored positions get a multiplier. A value for an unstored one is discarded,
            // unlike above the diagonal, where work keeps it for the current column.
            if (position) r.second(position) = static_cast<double>((a.row(rr).second(position) - s) / d[c]);
        }
    }
}

// A matrix that records its progress captions and can ask for a stop.
class Recorder : public SparseMatrix {
public:
    // Returns the number of events so far as the handle, so the value differs from call to call
    // until the list is cleared.
    int progress_start(const char* caption, int) override {
        events.push_back(std::string("start ") + caption);
        return static_cast<int>(events.size());
    }
    // Each reset counts as the end of a phase whatever its argument, which lets the tests check
    // that a started phase is closed again.
    void progress_start_default(int) override { events.push_back("end"); }
    bool stop_requested() override { return stop; }
    std::vector<std::string> events;
    bool stop = false;
};

}  // namespace

// ---- incomplete Cholesky ----

TEST(IncompleteCholesky, DiagonalPivotsAreRaisedByOnePercent) {
    // The pivot is 4 * 1.01 = 4.04, and the factor stores the reciprocal of its root on the
    // diagonal, not the root. The solves and the rowdot formula further down build on this layout.
    SparseMatrix a, f;
    set_rows(a, 3, {{{1, 4}}, {{2, 4}}, {{3, 4}}});
    ASSERT_TRUE(f.ic_factor(a, 0));
    for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(f.get(i, i), 1 / std::sqrt(4.04));
}

TEST(IncompleteCholesky, NegativePivotIsTakenOnlyAboveTheLimitRow) {
    // Chosen so that raising by one percent gives -2. With its sign turned the pivot becomes 2,
    // and the stored diagonal 1 / sqrt(2).
    const double a33 = -2 / 1.01;
    const double expected = 1 / std::sqrt(-static_cast<double>(1.01L * a33));
    struct Case {
        int limit;
        bool succeeds;
    };
    // Row 3 lies above limit 2, so its negative pivot is accepted. With limit 3 it does not. Limit
    // 0 refuses it as well, although 3 > 0, so zero switches the acceptance off instead of opening
    // it to all rows.
    for (Case c : {Case{2, true}, Case{3, false}, Case{0, false}}) {
        SparseMatrix a, f;
        set_rows(a, 3, {{{1, 4}}, {{2, 4}}, {{3, a33}}});
        EXPECT_EQ(f.ic_factor(a, c.limit), c.succeeds) << "limit " << c.limit;
        if (c.succeeds) {
            EXPECT_NEAR(f.get(3, 3), 1 / std::sqrt(2.0), 1e-15);
            EXPECT_DOUBLE_EQ(f.get(3, 3), expected);
        }
    }
}

// A symmetric tridiagonal matrix has no fill when factored, so the incomplete factor must agree
// with the full Cholesky factor up to rounding.
TEST(IncompleteCholesky, TridiagonalEqualsDenseCholeskyOfTheRaisedMatrix) {
    const int n = 12;
    SparseMatrix a, f;
    std::vector<Row> rows;
    for (int i = 1; i <= n; ++i) {
        Row r;
        if (i > 1) r.push_back({i - 1, -1.0 - 0.01 * i});
        r.push_back({i, 4.0 + 0.1 * i});
        // The i + 1 mirrors the lower entry of the next row: row 1 holds -1.02 at column 2, and
        // row 2 holds -1.02 at column 1. Without it the matrix would not be symmetric.
        if (i < n) r.push_back({i + 1, -1.0 - 0.01 * (i + 1)});
        rows.push_back(r);
    }
    set_rows(a, n, rows);
    ASSERT_TRUE(f.ic_factor(a, 0));

    Dense m = dense_of(a);
    // Only the diagonal is raised, as the factorisation does. The dense factor and the solve check
    // below both use this raised matrix, not a.
    for (int i = 0; i < n; ++i) m[i][i] *= 1.01;
    Dense l(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = m[i][j];
            for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
            l[i][j] = i == j ? std::sqrt(s) : s / l[j][j];
        }
    // The factor keeps 1 / l(i,i) on the diagonal, L below it and the transpose of L above it.
    // With zero-based l, the entry at (i, i + 1) is therefore l[i][i - 1], the mirror of the one
    // below.
    for (int i = 1; i <= n; ++i) {
        EXPECT_NEAR(f.get(i, i), 1 / l[i - 1][i - 1], 1e-14);
        if (i > 1) {
            EXPECT_NEAR(f.get(i, i - 1), l[i - 1][i - 2], 1e-14);
        }
        if (i < n) {
            EXPECT_NEAR(f.get(i, i + 1), l[i][i - 1], 1e-14);
        }
    }
    // The solve inverts L L^T = A + 0.01 diag(A).
    DVector b = random_vector(n, 7), x;
    f.ic_solve(x, b);
    expect_solves(m, x, b, 1e-12);
}

TEST(IncompleteCholesky, GridFactorMatchesADenseIncompleteFactorOnThePattern) {
    SparseMatrix a, f;
    grid_matrix(a, 5, 4, 0);
    ASSERT_TRUE(f.ic_factor(a, 0));
    const int n = a.nrow();
    Dense m = dense_of(a);
    Dense l(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            // Skipping the zeros of the matrix leaves l at 0 there, so dropped fill adds nothing
            // to later sums. That makes this dense loop an incomplete factorisation.
            if (m[i][j] == 0) continue;
            double s = (i == j ? 1.01 : 1.0) * m[i][j];
            for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
            l[i][j] = i == j ? std::sqrt(s) : s / l[j][j];
        }
    for (int i = 1; i <= n; ++i)
        for (auto [c, v] : row_of(f, i)) {
            // Three cases for one stored entry: the reciprocal on the diagonal, L to its left, and
            // the mirrored element of L to its right.
            double expected = c == i ? 1 / l[i - 1][i - 1] : c < i ? l[i - 1][c - 1] : l[c - 1][i - 1];
            EXPECT_NEAR(v, expected, 1e-14) << i << "," << c;
        }
    // forward then backward: x = (L L^T)^-1 b
    Dense llt(n, std::vector<double>(n, 0.0));
    // On a grid the dropped fill makes L L^T differ from the raised matrix, so the solve is
    // checked against the product of the factors and not against a.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) llt[i][j] += l[i][k] * l[j][k];
    DVector b = random_vector(n, 3), x, y;
    f.ic_solve(x, b);
    expect_solves(llt, x, b, 1e-12);
    // Runs the two halves by hand to show that together they amount to ic_solve. The vector is
    // both result and right-hand side, so each half must cope with overwriting its own input, and
    // forward has to come before backward.
    y.assign(b);
    f.forward_solve(y, y);   // in place
    f.backward_solve(y, y);
    for (int i = 1; i <= n; ++i) EXPECT_DOUBLE_EQ(y[i], x[i]);
}

// Recomputes each lower and diagonal entry from the finished factor. This works because the
// formula for (i, c) uses only entries in columns before c, plus the diagonal of row c.
TEST(IncompleteCholesky, EveryEntryIsItsRowdotFormulaBitForBit) {
    // a pattern with holes whose lower and upper parts do not mirror each other, so the
    // rows of a sum share only some of their columns
    const int n = 400;
    std::vector<Row> rows(n);
    for (int i = 1; i <= n; ++i) {
        // Offsets run from large to small so that columns ascend. The modulus punches the holes:
        // row 2 loses column 1 because 2 * 7 + 1 = 15 is divisible by 3, while row 3 keeps column
        // 2 with the value -1.003.
        for (int d : {40, 17, 3, 1})
            if (i - d >= 1 && (i * 7 + d) % 3 != 0) rows[i - 1].push_back({i - d, -1.0 / d - 0.001 * (i % 5)});
        // The diagonal 10 far outweighs the lower entries of a row, which add up to less than 1.5
        // in size, so the pivots stay positive.
        rows[i - 1].push_back({i, 10});
        // Offset 2 occurs only above the diagonal: row 1 has column 3, but row 3 has no column 1.
        // Such an entry has no mirror in the matrix.
        for (int d : {2, 17})
            if (i + d <= n && (i + d) % 4 != 0) rows[i - 1].push_back({i + d, -0.5});
    }
    SparseMatrix a, f;
    set_rows(a, n, rows);
    ASSERT_TRUE(f.ic_factor(a, 0));
    for (int i = 1; i <= n; ++i)
        for (auto [c, v] : rows[i - 1]) {
            // Upper entries are left out because they take their value from the lower mirror, not
            // from this formula.
            if (c > i) continue;
            // Sums over the columns before c that rows c and i share. Row c goes first because
            // rowdot needs the limit column there, and its diagonal is present in each row.
            const long double s = f.rowdot(c, i, c);
            // f.get(c, c) is already a reciprocal, so the entry is multiplied by it. Dividing by
            // the root instead could round differently and break the exact comparison.
            const double expected = c < i ? static_cast<double>((v - s) * f.get(c, c))
                                          : 1 / std::sqrt(static_cast<double>(static_cast<long double>(1.01) * v - s));
            EXPECT_EQ(f.get(i, c), expected) << i << "," << c;
        }
}

TEST(IncompleteCholesky, MissingMirrorsAreInsertedOnlyForUpperEntries) {
    SparseMatrix a, f;
    set_rows(a, 3, {{{1, 4}, {3, 1}}, {{2, 4}}, {{3, 4}}});
    ASSERT_TRUE(f.ic_factor(a, 0));
    // The upper entry (1, 3) = 1 has no lower partner, so (3, 1) is inserted with value 0. The
    // upper value itself is not used: (1, 3) receives the factor's 0, and the pivot of row 3 stays
    // 4.04.
    EXPECT_EQ(row_of(f, 3), (Row{{1, 0.0}, {3, 1 / std::sqrt(4.04)}}));
    EXPECT_EQ(f.get(1, 3), 0.0);

    set_rows(a, 3, {{{1, 4}}, {{2, 4}}, {{1, 1}, {3, 4}}});
    ASSERT_TRUE(f.ic_factor(a, 0));
    // The other way round nothing is inserted: a lower entry without a partner leaves row 1 with
    // its diagonal alone. The entry itself is factored as 1 * 1 / sqrt(4.04).
    EXPECT_EQ(row_of(f, 1).size(), 1u);
    EXPECT_DOUBLE_EQ(f.get(3, 1), 1 / std::sqrt(4.04));
}

TEST(IncompleteCholesky, InPlaceGivesTheSameFactor) {
    SparseMatrix a, f, g;
    grid_matrix(a, 4, 4.5, 0);
    a.store(2, 9, 0, -0.25);   // an upper entry without its mirror
    ASSERT_TRUE(f.ic_factor(a, 0));
    // The factorisation overwrites its matrix, so it runs on a copy. The unmirrored entry stored
    // above makes it insert into rows it is working on, and the result must still be identical.
    g.copy_rows(a, 0, 0);
    ASSERT_TRUE(g.ic_factor_in_place(0));
    EXPECT_EQ(rows_of(g), rows_of(f));
}

TEST(IncompleteCholesky, FailuresReturnFalse) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
    };
    // Each case leaves some row without a usable pivot. An empty row and a row with only
    // off-diagonal entries both lack a diagonal, raising 0 by one percent still gives 0, and a NaN
    // compares false with everything, so a plain test for pivot <= 0 would not catch it.
    const Case cases[] = {
        {"empty row", {{{1, 4}}, {}, {{3, 4}}}},
        {"zero pivot", {{{1, 4}}, {{2, 0}}}},
        {"no diagonal", {{{1, 4}, {2, 1}}, {{1, 1}}}},
        {"NaN pivot", {{{1, NAN}}}},
    };
    for (const Case& c : cases) {
        SparseMatrix a, f;
        set_rows(a, static_cast<int>(c.rows.size()), c.rows);
        EXPECT_FALSE(f.ic_factor(a, 0)) << c.what;
    }
}

TEST(IncompleteCholesky, ReportsItsPhasesAndStopsWhenAsked) {
    SparseMatrix a;
    grid_matrix(a, 12, 4, 0);
    Recorder f;
    ASSERT_TRUE(f.ic_factor(a, 0));
    EXPECT_EQ(f.events, (std::vector<std::string>{"start Factoring", "end", "start Transpose", "end"}));
    // The recorder keeps adding to its list, so it must be emptied before the second run is
    // compared.
    f.events.clear();
    f.stop = true;
    EXPECT_FALSE(f.ic_factor(a, 0));
    // A requested stop changes the return value but not the sequence: both phases are still opened
    // and closed, so no progress display is left running.
    EXPECT_EQ(f.events, (std::vector<std::string>{"start Factoring", "end", "start Transpose", "end"}));
}

TEST(IncompleteCholesky, RowdotNeedsTheLimitColumnInTheFirstRow) {
    SparseMatrix f;
    // Row 3 has no column 2 and row 1 has no column 3. These gaps cause the two failures below.
    set_rows(f, 3, {{{1, 2}, {2, 3}}, {{1, 5}, {2, 7}, {3, 1}}, {{1, 1}, {3, 2}}});
    EXPECT_EQ(f.rowdot(2, 1, 2), 10.0L);   // columns below 2 in both rows: 5 * 2
    // Row 2 has columns 1 and 2 below the limit, row 3 only column 1, so the sum is 5 * 1. The 7
    // finds no partner.
    EXPECT_EQ(f.rowdot(2, 3, 3), 5.0L);
    ThreadLogCapture log;
    // The limit column is missing from row 3, the first argument. That row 2 has column 2 does not
    // help.
    EXPECT_EQ(raised_by([&] { f.rowdot(3, 2, 2); }), "NO ROWDOT ELEMENT");
    EXPECT_NE(log.text().find("NO ROWDOT ELEMENT, LISTI=2, COL=3, LIM=2\n"), std::string::npos) << log.text();
    EXPECT_EQ(raised_by([&] { f.rowdot(1, 2, 3); }), "NO ROWDOT ELEMENT");
}

TEST(IncompleteCholesky, SolveChecksTheLength) {
    SparseMatrix a, f;
    set_rows(a, 2, {{{1, 4}}, {{2, 4}}});
    ASSERT_TRUE(f.ic_factor(a, 0));
    DVector x, b = vector_of({1, 2, 3});
    ThreadLogCapture log;
    EXPECT_EQ(raised_by([&] { f.ic_solve(x, b); }), "VECTOR LENGTH ERROR");
}

// ---- incomplete LU ----

TEST(IncompleteLU, TridiagonalFactorsAreExactAndSolveBothWays) {
    // Tridiagonal again means no fill, so L U equals the matrix itself and both solves can be
    // checked against it and its transpose.
    const int n = 10;
    SparseMatrix a, f;
    set_rows(a, n, tridiagonal(n, -1.5, 4, -0.5));
    DVector d;
    ASSERT_TRUE(f.ilu_factor(a, d));
    Dense m = dense_of(a);
    DVector b = random_vector(n, 11), x;
    // The pivots come back in a vector of their own, and each solve needs the d that belongs to
    // its factor.
    f.ilu_solve(x, d, b);
    expect_solves(m, x, b, 1e-13);
    f.ilu_solve_transpose(x, d, b);
    expect_solves(transposed(m), x, b, 1e-13);
    // the pivots are the diagonal of U
    for (int i = 1; i <= n; ++i) EXPECT_EQ(d[i], f.get(i, i));
}

// EXPECT_EQ without tolerance makes this sensitive to the order and precision of the sums. A
// rearranged sweep that is equally accurate may still fail here.
TEST(IncompleteLU, ColumnSweepMatchesItsPlainTranscriptionBitForBit) {
    struct Case {
        const char* what;
        int n;
        double skew;
    };
    for (Case c : {Case{"symmetric grid", 7, 0.0}, Case{"convective grid", 9, 0.6}}) {
        SparseMatrix a, f, g;
        grid_matrix(a, c.n, 4.2, c.skew);
        // These two entries stretch row 3 to the right and row 45 to the left. In between, the
        // sweep meets columns the rows span but do not store, where values must be carried in the
        // work column without being kept.
        a.store(3, 40, 0, 0.3);    // a long upper reach
        a.store(45, 2, 0, -0.2);   // and a long lower one
        DVector d;
        std::vector<double> dr;
        ASSERT_TRUE(f.ilu_factor(a, d)) << c.what;
        reference_ilu(a, g, dr);
        EXPECT_EQ(rows_of(f), rows_of(g)) << c.what;
        for (int i = 1; i <= a.nrow(); ++i) EXPECT_EQ(d[i], dr[i]) << c.what << " pivot " << i;

        SparseMatrix h;
        // A fresh copy is factored in place, so a stays intact and the result can be compared with
        // the two-matrix form.
        h.copy_rows(a, 0, 0);
        DVector e;
        ASSERT_TRUE(h.ilu_factor_in_place(e));
        EXPECT_EQ(rows_of(h), rows_of(f)) << c.what;
    }
}

// A grid factor drops fill, so L U is not the matrix. The product is rebuilt from the stored
// factor, and the solves are checked against that.
TEST(IncompleteLU, TransposedSolveInvertsTheTransposedProduct) {
    SparseMatrix a, f;
    grid_matrix(a, 6, 4, 0.7);
    DVector d;
    ASSERT_TRUE(f.ilu_factor(a, d));
    const int n = a.nrow();
    // (L U) from the factor
    Dense lu(n, std::vector<double>(n, 0.0)), fl = dense_of(f);
    // L has an implied unit diagonal and U takes its diagonal from d. The sum stops at min(i, j)
    // because L is zero right of its diagonal and U is zero below its own.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int k = 0; k <= std::min(i, j); ++k) {
                double l = k == i ? 1.0 : fl[i][k];
                double u = k == j ? d[k + 1] : fl[k][j];
                if (k == j && k == i) u = d[k + 1];
                s += l * u;
            }
            lu[i][j] = s;
        }
    DVector b = random_vector(n, 5), x;
    f.ilu_solve(x, d, b);
    expect_solves(lu, x, b, 1e-12);
    f.ilu_solve_transpose(x, d, b);
    expect_solves(transposed(lu), x, b, 1e-12);
}

TEST(IncompleteLU, ZeroPivotFails) {
    SparseMatrix a, f;
    DVector d;
    set_rows(a, 2, {{{1, 0}, {2, 1}}, {{1, 1}, {2, 0}}});
    Recorder r;
    EXPECT_FALSE(r.ilu_factor(a, d));
    // The phase is closed even though the factorisation failed at the first pivot, which is 0 in
    // the matrix.
    EXPECT_EQ(r.events, (std::vector<std::string>{"start Factoring", "end"}));
    set_rows(a, 2, {{{1, 1}, {2, 1}}, {{1, 1}, {2, 1}}});   // singular: the second pivot is 0
    EXPECT_FALSE(f.ilu_factor(a, d));
}

TEST(IncompleteLU, SolvesCheckTheLength) {
    SparseMatrix a, f;
    // One entry for two rows: a vector that is too short is refused, just as the Cholesky solve
    // refuses one that is too long.
    DVector d, x, b = vector_of({1});
    set_rows(a, 2, {{{1, 2}}, {{2, 2}}});
    ASSERT_TRUE(f.ilu_factor(a, d));
    ThreadLogCapture log;
    EXPECT_EQ(raised_by([&] { f.ilu_solve(x, d, b); }), "VECTOR LENGTH ERROR");
    EXPECT_EQ(raised_by([&] { f.ilu_solve_transpose(x, d, b); }), "VECTOR LENGTH ERROR");
}

// ---- fill-in ----

TEST(FillIn, ProfileFillTakesTheColumnsOfEarlierRowsWithinTheirSpan) {
    SparseMatrix a, f;
    set_rows(a, 4, {{{1, 1}, {3, 2}}, {{2, 3}}, {{1, 4}, {3, 5}}, {{2, 6}, {4, 7}}});
    Recorder r;
    r.fill_in(a);
    // Row 3 spans columns 1 to 3 and gains column 2 from row 2. Row 4 spans 2 to 4 and gains
    // column 3, but not column 1, which lies before its first entry. Row 1 stays without column 2,
    // since only later rows have it. New entries hold 0.
    EXPECT_EQ(rows_of(r), (std::vector<Row>{
                              {{1, 1}, {3, 2}},
                              {{2, 3}},
                              {{1, 4}, {2, 0}, {3, 5}},
                              {{2, 6}, {3, 0}, {4, 7}},
                          }));
    EXPECT_EQ(r.events, (std::vector<std::string>{"start Matrix Fill-in", "end"}));
    a.fill_in(a);   // in place
    EXPECT_EQ(rows_of(a), rows_of(r));
}

TEST(FillIn, LevelsFillTheArrowAtLevelOne) {
    // Rows 2 and 3 are linked only through row 1. Eliminating column 1 therefore couples them,
    // which creates (2, 3) and (3, 2) as fill of level one.
    const std::vector<Row> arrow = {{{1, 4}, {2, 1}, {3, 1}}, {{1, 1}, {2, 4}}, {{1, 1}, {3, 4}}};
    SparseMatrix a, f;
    set_rows(a, 3, arrow);
    f.fill_in_levels(a, 0);
    EXPECT_EQ(rows_of(f), arrow);
    // The same target is used again: the pattern is rebuilt from a, and level 0 returned just the
    // original entries.
    f.fill_in_levels(a, 1);
    EXPECT_EQ(rows_of(f), (std::vector<Row>{{{1, 4}, {2, 1}, {3, 1}}, {{1, 1}, {2, 4}, {3, 0}}, {{1, 1}, {2, 0}, {3, 4}}}));
    // fill between a row's first column and its diagonal
    set_rows(a, 3, {{{1, 1}, {2, 1}}, {{1, 1}, {2, 1}}, {{1, 1}, {3, 1}}});
    // Entry (3, 1) together with (1, 2) creates (3, 2). A limit of 5 adds nothing more, because no
    // row before the last reaches column 3.
    f.fill_in_levels(a, 5);
    EXPECT_EQ(rows_of(f), (std::vector<Row>{{{1, 1}, {2, 1}}, {{1, 1}, {2, 1}}, {{1, 1}, {2, 0}, {3, 1}}}));
}

// ---- Gauss-Seidel ----

TEST(GaussSeidel, DiagonalMatrixDividesByTheDiagonal) {
    SparseMatrix a;
    set_rows(a, 3, {{{1, 2}}, {{2, 4}}, {{3, -5}}});
    DVector x, b = vector_of({1, 2, 3});
    a.sgs_solve(x, b);
    // Without off-diagonal entries the sweeps reduce to b(i) / a(i, i), here 1 / 2, 2 / 4 and 3 /
    // -5. A diagonal matrix is its own transpose, so the transposed solve must return the same.
    EXPECT_EQ(sparse_test::values_of(x), (std::vector<double>{0.5, 0.5, -0.6}));
    a.sgs_solve_transpose(x, b);
    EXPECT_EQ(sparse_test::values_of(x), (std::vector<double>{0.5, 0.5, -0.6}));
}

TEST(GaussSeidel, SolvesWithTheSymmetricSplittingAndItsTranspose) {
    SparseMatrix a;
    grid_matrix(a, 4, 5, 0.5);
    const int n = a.nrow();
    // The solve applies the inverse of the splitting, not of a. The two differ by L D^-1 U, so
    // comparing with a itself would fail.
    Dense m = dense_of(a), sgs(n, std::vector<double>(n, 0.0));
    // M = (D + L) D^-1 (D + U)
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k <= std::min(i, j); ++k) sgs[i][j] += m[i][k] * m[k][j] / m[k][k];
    DVector b = random_vector(n, 9), x;
    a.sgs_solve(x, b);
    expect_solves(sgs, x, b, 1e-12);
    a.sgs_solve_transpose(x, b);
    expect_solves(transposed(sgs), x, b, 1e-12);
}

TEST(GaussSeidel, OneBlockGivesTheBlockInverseTimesB) {
    SparseMatrix a;
    set_rows(a, 2, {{{1, 2}, {2, 1}}, {{1, 1}, {2, 3}}});
    DTensor3 inverse;
    inverse.create(1, 2, 2, 1);
    // The inverse of [[2, 1], [1, 3]], whose determinant is 5. The caller supplies the inverted
    // blocks. With b = (1, 2) the result is 0.6 - 0.4 = 0.2 and -0.2 + 0.8 = 0.6.
    inverse(1, 1) = 0.6, inverse(1, 2) = -0.2, inverse(2, 1) = -0.2, inverse(2, 2) = 0.4;
    DVector x, b = vector_of({1, 2});
    a.bsgs_solve(x, inverse, b);
    EXPECT_NEAR(x[1], 0.2, 1e-15);
    EXPECT_NEAR(x[2], 0.6, 1e-15);
}

TEST(GaussSeidel, BlockSolveMatchesThePointSolveForBlocksOfOne) {
    SparseMatrix a;
    grid_matrix(a, 4, 5, 0.3);
    const int n = a.nrow();
    DTensor3 inverse;
    inverse.create(n, 1, 1, n);
    // With blocks of one, the first index runs through the matrix rows and each inverse is a plain
    // reciprocal. Multiplying by a rounded reciprocal need not give the same last bit as a
    // division, hence the tolerance at the end.
    for (int k = 1; k <= n; ++k) inverse(k, 1) = 1 / a.get(k, k);
    DVector b = random_vector(n, 4), x, y;
    a.bsgs_solve(x, inverse, b);
    a.sgs_solve(y, b);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(x[i], y[i], 1e-14);
}

TEST(GaussSeidel, Refusals) {
    SparseMatrix a;
    // Row 2 has an entry but not on the diagonal, so both the position lookup and the solve that
    // needs it must raise.
    set_rows(a, 2, {{{1, 2}}, {{1, 1}}});
    DVector x, b = vector_of({1, 2});
    DTensor3 inverse;
    inverse.create(2, 1, 1, 2);
    EXPECT_EQ(raised_by([&] { a.diagonal_positions(); }), "No Diagonal Element");
    EXPECT_EQ(raised_by([&] { a.sgs_solve(x, b); }), "No Diagonal Element");
    // The diagonal is complete now, so the next error can only come from the transposed block
    // solve itself.
    set_rows(a, 2, {{{1, 2}}, {{2, 1}}});
    EXPECT_EQ(raised_by([&] { a.bsgs_solvet(x, inverse, b); }), "bsgs_solvet not implemented");
    ThreadLogCapture log;
    b = vector_of({1, 2, 3});
    EXPECT_EQ(raised_by([&] { a.sgs_solve(x, b); }), "VECTOR LENGTH ERROR");
}
