// The vector kernels of the Krylov iteration: reductions whose result does not depend on
// the pool, within rounding of the serial DVector sums, and the fused Orthomin pass and
// scaled product, whose elements are those of the separate operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baselib/numerics/sparse_cg_kernels.h"
#include "baselib/numerics/sparse_compressed_rows.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/runtime/service_threads.h"
#include "support/grid_matrices.h"
#include "support/sparse_matrices.h"

using sparse_test::raised_by;
using sparse_test::random_vector;
using sparse_test::vector_of;

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_bits(const DVector& a, const DVector& b) {
    return a.length() == b.length() &&
           (a.length() == 0 || std::memcmp(a.begin(), b.begin(), sizeof(double) * a.length()) == 0);
}

// No pool, and pools of 1 (the serial path), 2, 3 and 8 workers.
class KrylovKernels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int workers : {1, 2, 3, 8})
            pools_.push_back(std::make_unique<ServiceThreadVector>(workers, stdout, stdout));
    }
    static void TearDownTestSuite() { pools_.clear(); }
    static std::vector<ServiceThreadVector*> pools() {
        std::vector<ServiceThreadVector*> all{nullptr};
        for (const auto& pool : pools_) all.push_back(pool.get());
        return all;
    }
    // The product and dot through the copy by row lengths, serial and on every pool, give
    // the bits of the row-order product of the compressed rows.
    static void expect_grouped_product_as_rows(const CompressedRows& copy, const krylov::LaneRows& grouped,
                                               const DVector& x, const DVector& d, const DVector& p,
                                               const std::string& what) {
        DVector expected;
        const double expected_dot = krylov::scaled_product_dot(expected, copy, x, d, p, nullptr);
        for (ServiceThreadVector* pool : pools()) {
            const int workers = pool ? pool->worker_count() : 0;
            DVector y;
            EXPECT_TRUE(same_bits(krylov::scaled_product_dot(y, copy, x, d, p, pool, &grouped), expected_dot))
                << what << " on " << workers;
            EXPECT_TRUE(same_bits(y, expected)) << what << " on " << workers;
        }
    }
    static std::vector<std::unique_ptr<ServiceThreadVector>> pools_;
};
std::vector<std::unique_ptr<ServiceThreadVector>> KrylovKernels::pools_;

}  // namespace

TEST_F(KrylovKernels, ReductionsAreTheSameOnEveryPoolAndCloseToTheSerialSums) {
    // lengths below one lane, at a lane's end, of many lanes, and beyond the most lanes
    for (int n : {0, 1, 7, 256, 257, 5000, 100003}) {
        const DVector u = random_vector(n, 61), v = random_vector(n, 62);
        const double dot = krylov::dot(u, v, nullptr);
        const double norm = krylov::norm(u, 4, 0, nullptr);
        const double head = krylov::norm(u, 4, n / 2, nullptr);
        EXPECT_NEAR(dot, u.dot_serial(v, 0), 1e-13 * (1 + std::fabs(dot))) << n;
        EXPECT_NEAR(norm, u.norm(4, 0), 1e-14 * norm) << n;
        EXPECT_NEAR(head, u.norm(4, n / 2), 1e-14 * head) << n;
        for (ServiceThreadVector* pool : pools()) {
            const int workers = pool ? pool->worker_count() : 0;
            EXPECT_TRUE(same_bits(krylov::dot(u, v, pool), dot)) << n << " on " << workers;
            EXPECT_TRUE(same_bits(krylov::norm(u, 4, 0, pool), norm)) << n << " on " << workers;
            EXPECT_TRUE(same_bits(krylov::norm(u, 4, n / 2, pool), head)) << n << " on " << workers;
        }
    }
    // extended sums: 1e16 + 1 - 1e16 is not lost within a lane
    EXPECT_EQ(krylov::dot(vector_of({1e16, 1, -1e16}), vector_of({1, 1, 1}), nullptr), 1.0);
    // the other norm kinds are DVector::norm's
    const DVector w = vector_of({3, -4});
    EXPECT_EQ(krylov::norm(w, 2, 0, nullptr), w.norm(2, 0));
    EXPECT_EQ(raised_by([&] { krylov::dot(w, vector_of({1}), nullptr); }), "Length Error 2:1 in DVector::dot");
    EXPECT_EQ(raised_by([&] { krylov::norm(w, 4, 3, nullptr); }), "Length Error 3:2 in DVector::norm");
}

TEST_F(KrylovKernels, OrthominPassGivesTheElementsOfTheSeparateOperations) {
    const int n = 12345;
    const DVector x0 = random_vector(n, 71), r0 = random_vector(n, 72), p = random_vector(n, 73),
                  q = random_vector(n, 74);
    const double alpha = 0.37;
    for (int norm_length : {n, 1000}) {
        DVector x_expected, r_expected;
        x_expected.copy(x0, nullptr).addw(p, alpha, nullptr);
        r_expected.copy(r0, nullptr).subw(q, alpha, nullptr);
        krylov::OrthominUpdate first{};
        for (ServiceThreadVector* pool : pools()) {
            const int workers = pool ? pool->worker_count() : 0;
            DVector x, r;
            x.copy(x0, nullptr);
            r.copy(r0, nullptr);
            const krylov::OrthominUpdate update = krylov::orthomin_update(x, r, p, q, alpha, norm_length, pool);
            EXPECT_TRUE(same_bits(x, x_expected)) << workers;
            EXPECT_TRUE(same_bits(r, r_expected)) << workers;
            EXPECT_TRUE(same_bits(update.rho, krylov::dot(r, r, nullptr))) << workers;
            EXPECT_TRUE(same_bits(update.rnorm, krylov::norm(r, 4, norm_length, nullptr))) << workers;
            EXPECT_TRUE(same_bits(update.xnorm, krylov::norm(x, 4, norm_length, nullptr))) << workers;
            if (pool == nullptr) first = update;
            EXPECT_TRUE(same_bits(update.rho, first.rho) && same_bits(update.rnorm, first.rnorm)) << workers;
        }
    }
    DVector x, r(n - 1);
    x.copy(x0, nullptr);
    EXPECT_EQ(raised_by([&] { krylov::orthomin_update(x, r, p, q, alpha, n, nullptr); }),
              "Length Error 12345:12344 in DVector::subw");
}

TEST_F(KrylovKernels, ProductAndZaxpyAreTheMatrixAndVectorOperationsBitForBit) {
    // a grid of enough rows to be shared out; an empty row must come out +0 and a row
    // of stored zeros as its sum gives it
    SparseMatrix a;
    sparse_test::grid_matrix(a, 100, 4, 0.3);
    std::vector<sparse_test::Row> rows = sparse_test::rows_of(a);
    const int n = static_cast<int>(rows.size());
    rows[9].clear();
    for (auto& entry : rows[500]) entry.second = 0;
    sparse_test::set_rows(a, n, rows);
    CompressedRows copy;
    copy.assign(a);
    DVector x = random_vector(n, 91);
    x[11] = -1;
    const DVector r = random_vector(n, 92);
    DVector product, zaxpy;
    copy.multiply(product, x, nullptr);
    zaxpy.zaxpy(r, x, 0.7, nullptr);
    for (ServiceThreadVector* pool : pools()) {
        const int workers = pool ? pool->worker_count() : 0;
        DVector y, z;
        krylov::product(y, copy, x, pool);
        krylov::zaxpy(z, r, x, 0.7, pool);
        EXPECT_TRUE(same_bits(y, product)) << workers;
        EXPECT_TRUE(same_bits(z, zaxpy)) << workers;
        // in place, as the iteration updates its direction
        z.copy(x, nullptr);
        krylov::zaxpy(z, r, z, 0.7, pool);
        EXPECT_TRUE(same_bits(z, zaxpy)) << workers;
    }
    DVector y, short_vector(n - 1);
    EXPECT_EQ(raised_by([&] { krylov::product(y, copy, short_vector, nullptr); }), "VECTOR LENGTH ERROR");
    EXPECT_EQ(raised_by([&] { krylov::zaxpy(y, r, short_vector, 0.7, nullptr); }),
              "Length Error 10000:9999 in DVector::twosum");
}

TEST_F(KrylovKernels, ScaledProductGivesTheProductScaleAndDotOfTheSeparateOperations) {
    // a grid of several lanes with an empty row, a row of stored zeros and a negative
    // scale, whose products and signed zeros must come out as the separate passes give
    SparseMatrix a;
    sparse_test::grid_matrix(a, 37, 4, 0.3);
    std::vector<sparse_test::Row> rows = sparse_test::rows_of(a);
    const int n = static_cast<int>(rows.size());
    rows[9].clear();
    for (auto& entry : rows[500]) entry.second = 0;
    sparse_test::set_rows(a, n, rows);
    CompressedRows copy;
    copy.assign(a);
    const DVector x = random_vector(n, 81), p = random_vector(n, 82);
    DVector d = random_vector(n, 83);
    d[10] = -2;
    d[501] = -0.5;
    DVector w, expected;
    copy.multiply(w, x, nullptr);
    expected.prod(w, d, nullptr);
    const double expected_dot = krylov::dot(p, expected, nullptr);
    for (ServiceThreadVector* pool : pools()) {
        const int workers = pool ? pool->worker_count() : 0;
        DVector y;
        EXPECT_TRUE(same_bits(krylov::scaled_product_dot(y, copy, x, d, p, pool), expected_dot)) << workers;
        EXPECT_TRUE(same_bits(y, expected)) << workers;
    }
    DVector y, short_vector(n - 1);
    EXPECT_EQ(raised_by([&] { krylov::scaled_product_dot(y, copy, short_vector, d, p, nullptr); }),
              "VECTOR LENGTH ERROR");
    EXPECT_EQ(raised_by([&] { krylov::scaled_product_dot(y, copy, x, short_vector, p, nullptr); }),
              "Length Error 1369:1368 in DVector::prod");
    EXPECT_EQ(raised_by([&] { krylov::scaled_product_dot(y, copy, x, d, short_vector, nullptr); }),
              "Length Error 1368:1369 in DVector::dot");
}


TEST_F(KrylovKernels, ScaledProductByRowLengthsGivesTheProductInRowOrder) {
    // rows of every length from empty to beyond the unrolled ones, mixed within each lane
    // as an irregular mesh mixes them, and a negative scale on an empty row
    SparseMatrix a;
    const int n = 3000;
    std::vector<sparse_test::Row> rows(n);
    for (int i = 1; i <= n; ++i) {
        const int length = (i * 7 + i / 5) % 16;
        for (int k = 0; k < length; ++k) {
            const int column = 1 + (i + 37 * k + k * k) % n;
            rows[i - 1].push_back({column, 0.25 * ((i + k) % 9) - 1});
        }
        std::sort(rows[i - 1].begin(), rows[i - 1].end());
        rows[i - 1].erase(std::unique(rows[i - 1].begin(), rows[i - 1].end(),
                                      [](const auto& e, const auto& f) { return e.first == f.first; }),
                          rows[i - 1].end());
    }
    rows[15].clear();
    sparse_test::set_rows(a, n, rows);
    CompressedRows copy;
    copy.assign(a);
    krylov::LaneRows grouped;
    grouped.assign(copy);
    const DVector x = random_vector(n, 91), p = random_vector(n, 92);
    DVector d = random_vector(n, 93);
    d[16] = -1.5;   // row 16 is empty
    ASSERT_EQ(copy.end(16) - copy.begin(16), 0);
    expect_grouped_product_as_rows(copy, grouped, x, d, p, "row 16 empty");
}

// The direction of Orthomin with the diagonal split and its scaled copy for the next
// product: p = r + beta p in place and w = D p, as zaxpy and then prod give them, with
// scales whose products round, a negative one, and infinities.
TEST_F(KrylovKernels, ScaledDirectionIsZaxpyAndThenProdBitForBit) {
    const int n = 9001;
    const DVector r = random_vector(n, 93), p0 = random_vector(n, 94);
    DVector d = random_vector(n, 95);
    d[5] = -1.0 / 3;
    d[6] = 1e308;
    DVector expected_p, expected_w;
    expected_p.zaxpy(r, p0, 0.3, nullptr);
    expected_w.prod(expected_p, d, nullptr);
    for (ServiceThreadVector* pool : pools()) {
        const int workers = pool ? pool->worker_count() : 0;
        DVector p, w;
        p.copy(p0, nullptr);
        krylov::zaxpy_scaled(p, w, r, p, 0.3, d, pool);
        EXPECT_TRUE(same_bits(p, expected_p)) << workers;
        EXPECT_TRUE(same_bits(w, expected_w)) << workers;
    }
    DVector p, w, short_vector(n - 1);
    EXPECT_EQ(raised_by([&] { krylov::zaxpy_scaled(p, w, r, p0, 0.3, short_vector, nullptr); }),
              "Length Error 9001:9000 in DVector::prod");
}

// The dots of the product by row lengths are summed four lanes side by side: every
// lane's sum must still be its own, whether the lanes fill whole fours or leave one to
// three over, and whether the lanes are of one length or two.
TEST_F(KrylovKernels, ScaledProductByRowLengthsGivesTheRowOrderDotForEveryLaneCount) {
    struct Case { int side; int lanes; };
    const Case cases[] = {
        {20, 1},     // 400 rows: one lane
        {32, 4},     // 1024 rows: one four, lanes of one length
        {38, 5},     // 1444 rows: a four and one over, lanes of two lengths
        {42, 6},     // two over
        {45, 7},     // three over
        {300, 256},  // the most lanes
    };
    for (const Case& c : cases) {
        SparseMatrix a;
        sparse_test::grid_matrix(a, c.side, 4, 0.3);
        CompressedRows copy;
        copy.assign(a);
        krylov::LaneRows grouped;
        grouped.assign(copy);
        const int n = copy.rows();
        ASSERT_EQ(std::clamp(n / krylov::kLaneElements, 1, krylov::kMaxLanes), c.lanes) << n;
        const DVector x = random_vector(n, 101), p = random_vector(n, 102), d = random_vector(n, 103);
        expect_grouped_product_as_rows(copy, grouped, x, d, p, std::to_string(n));
    }
}

// The copy by row lengths keeps a row's columns as 16-bit offsets from the row when
// every one fits, and as column numbers in groups of wide rows otherwise; either way a
// product reads the same x. Rows 1 and n reach the farthest, one up and one down, and
// share their lanes with rows of their length that are not wide.
TEST_F(KrylovKernels, ScaledProductByRowLengthsReadsTheSameColumnsAsOffsetsOrNumbers) {
    struct Case { int far_offset; int wide_rows; };
    const int n = 40000;
    const Case cases[] = {
        {krylov::LaneRows::kMaxOffset, 0},       // the largest offset
        {krylov::LaneRows::kMaxOffset + 1, 2},   // one beyond it
        {n - 1, 2},                              // from the first row to the last
    };
    for (const Case& c : cases) {
        SparseMatrix a;
        std::vector<sparse_test::Row> rows(n);
        for (int i = 1; i <= n; ++i) {
            if (i > 1) rows[i - 1].push_back({i - 1, -1});
            rows[i - 1].push_back({i, 2.5});
            if (i < n) rows[i - 1].push_back({i + 1, -1});
        }
        rows[0].push_back({1 + c.far_offset, 0.75});
        rows[n - 1].insert(rows[n - 1].begin(), {n - c.far_offset, -0.5});
        sparse_test::set_rows(a, n, rows);
        CompressedRows copy;
        copy.assign(a);
        krylov::LaneRows grouped;
        grouped.assign(copy);
        const int lanes = std::clamp(n / krylov::kLaneElements, 1, krylov::kMaxLanes);
        int wide_rows = 0;
        for (int g = 0; g < grouped.lane_first(lanes + 1); ++g)
            if (grouped.groups()[g].wide) wide_rows += grouped.groups()[g].last - grouped.groups()[g].first;
        EXPECT_EQ(wide_rows, c.wide_rows) << c.far_offset;
        const DVector x = random_vector(n, 111), p = random_vector(n, 112), d = random_vector(n, 113);
        expect_grouped_product_as_rows(copy, grouped, x, d, p, std::to_string(c.far_offset));
    }
}

// The direction of one Orthomin step made in the pass of the next step's product gives
// the bits of the two passes in turn: p = r + beta p and w = D p, then q = D (A w) and
// p.q. The product reads w up to the farthest column of each lane's rows; a row that
// reaches far up (a wide one) or far down, rows of mixed lengths, an empty row and one
// lane or many each must find w made before it is read.
TEST_F(KrylovKernels, DirectionMadeInTheProductPassIsTheTwoPassesBitForBit) {
    struct Case { int n; int far_offset; };
    const Case cases[] = {
        {300, 0},                                  // one lane, no far entries
        {3000, 2000},                              // lanes of mixed rows, far within offsets
        {40000, krylov::LaneRows::kMaxOffset + 1}, // wide rows up from row 1 and down from row n
        {40000, 39999},                            // the first row reads the last column
    };
    for (const Case& c : cases) {
        SparseMatrix a;
        std::vector<sparse_test::Row> rows(c.n);
        for (int i = 1; i <= c.n; ++i) {
            const int length = (i * 7 + i / 5) % 9;
            for (int k = 0; k < length; ++k) rows[i - 1].push_back({1 + (i - 1 + k * k) % c.n, 0.25 * ((i + k) % 9) - 1});
            if (c.far_offset > 0 && i == 1) rows[0].push_back({1 + c.far_offset, 0.75});
            if (c.far_offset > 0 && i == c.n) rows[i - 1].push_back({c.n - c.far_offset, -0.5});
            std::sort(rows[i - 1].begin(), rows[i - 1].end());
            rows[i - 1].erase(std::unique(rows[i - 1].begin(), rows[i - 1].end(),
                                          [](const auto& e, const auto& f) { return e.first == f.first; }),
                              rows[i - 1].end());
        }
        rows[15].clear();
        sparse_test::set_rows(a, c.n, rows);
        CompressedRows copy;
        copy.assign(a);
        krylov::LaneRows grouped;
        grouped.assign(copy);
        const DVector r = random_vector(c.n, 121), p0 = random_vector(c.n, 122), d = random_vector(c.n, 123);
        const double beta = 0.37;
        DVector p_two, w_two, q_two;
        p_two.copy(p0, nullptr);
        krylov::zaxpy_scaled(p_two, w_two, r, p_two, beta, d, nullptr);
        const double dot_two = krylov::scaled_product_dot(q_two, copy, w_two, d, p_two, nullptr, &grouped);
        DVector p_one, w_one, q_one;
        p_one.copy(p0, nullptr);
        const double dot_one = krylov::direction_product_dot(p_one, w_one, q_one, r, beta, d, grouped);
        const std::string what = std::to_string(c.n) + "/" + std::to_string(c.far_offset);
        EXPECT_TRUE(same_bits(p_one, p_two)) << what;
        EXPECT_TRUE(same_bits(w_one, w_two)) << what;
        EXPECT_TRUE(same_bits(q_one, q_two)) << what;
        EXPECT_TRUE(same_bits(dot_one, dot_two)) << what;
    }
    DVector p = random_vector(100, 1), w, q, short_vector(99);
    SparseMatrix a;
    sparse_test::grid_matrix(a, 10, 3, 0.3);
    CompressedRows copy;
    copy.assign(a);
    krylov::LaneRows grouped;
    grouped.assign(copy);
    EXPECT_EQ(raised_by([&] { krylov::direction_product_dot(p, w, q, p, 0.5, short_vector, grouped); }),
              "Length Error 100:99 in DVector::prod");
}
