/*
 * Checks single-precision vectors, and vectors nested two and three deep, against results
 * recomputed in the test with the same rounding. Elements are numbered from 1, so loops and index
 * checks start there. Arithmetic is run once through a thread pool and once with a null pool:
 * elementwise results must match bit for bit, while sums may differ slightly because the order of
 * addition changes. Failing calls go through a helper that returns the exception's message for
 * comparison.
 */
#include "baselib/containers/float_vector.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <string>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/dvector.h"
#include "baselib/runtime/service_threads.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

namespace {

SVector make(std::initializer_list<float> values) {
    SVector v;
    for (float x : values) v.push(x);
    return v;
}

SVector ramp(int n, float scale) {
    SVector v;
    for (int i = 1; i <= n; ++i) v.push(scale * std::sin(static_cast<float>(i)));
    return v;
}

// Returns the message of the RTException that f raises, or an empty string if f returns normally,
// so a comparison with an expected message also fails when nothing was raised. The captures last
// for the duration of the call.
template <class F>
std::string raised(F f) {
    LogCapture log;
    ErrorFileCapture err;
    try {
        f();
    } catch (const RTException& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(SVector, FillStepsAddsTheStepInFloatAndEndsExactly) {
    SVector v = make({7, 7});
    // Ten running values from 0 and the end value make 11 elements, replacing the two old ones.
    EXPECT_EQ(v.fill_steps(0.0f, 0.1f, 1.0f), 11);
    float running = 0;
    for (int i = 1; i <= 10; ++i) {
        // 0.1f is inexact, so the repeated float addition drifts; computing i * 0.1f instead could
        // miss these exact comparisons.
        EXPECT_EQ(v[i], running) << i;
        running += 0.1f;
    }
    EXPECT_EQ(v[11], 1.0f);
}

TEST(SVector, PoolPathsAgreeWithTheSerialOnes) {
    ServiceThreadVector pool(3, stdout, stdout);
    SVector u = ramp(1000, 1.5f);
    SVector v = ramp(1000, -0.25f);
    // float products are exact in double: the paths differ only by the order of sums
    EXPECT_NEAR(u.dot(v, 0, &pool), u.dot(v, 0, nullptr), 1e-12);
    // Repeating the pool call must give the identical double, so partial sums may not be combined
    // in order of thread completion.
    EXPECT_EQ(u.dot(v, 0, &pool), u.dot(v, 0, &pool));
    EXPECT_NEAR(u.selfdot(0, &pool), u.selfdot(0, nullptr), 1e-4);
    EXPECT_EQ(u.selfdot(10, nullptr), u.selfdot_serial(10));

    SVector a, b;
    a.sum(u, v, &pool);
    b.sum(u, v, nullptr);
    EXPECT_TRUE(a.equal(b));
    a.divc(4.0f, &pool);
    b.divc(4.0f, nullptr);
    EXPECT_TRUE(a.equal(b));
    EXPECT_EQ(a[7], (u[7] + v[7]) / 4.0f);
    a.addw(u, 0.5f, &pool);
    b.addw(u, 0.5f, nullptr);
    EXPECT_TRUE(a.equal(b));
    SVector t1, t2;
    t1.threesum(u, v, a, 0.5f, 2.0f, &pool);
    t2.threesum(u, v, a, 0.5f, 2.0f, nullptr);
    EXPECT_TRUE(t1.equal(t2));
    // The sum is formed in double from left to right and rounded to float once, at the store.
    EXPECT_EQ(t1[3], static_cast<float>((double(u[3]) + 0.5 * double(v[3])) + 2.0 * double(a[3])));
}

TEST(SVector, ZaxpyWithNormsStoresFloatsAndSumsInDouble) {
    ServiceThreadVector pool(2, stdout, stdout);
    SVector y = make({1, 2, 3});
    SVector x = make({0.1f, 0.2f, 0.3f});
    const float a = 3;
    SVector z1, z2;
    double nz1, nax1, nz2, nax2;
    double returned = z1.zaxpy(nz1, nax1, y, x, a, &pool);
    z2.zaxpy(nz2, nax2, y, x, a, nullptr);
    EXPECT_EQ(returned, nax1);
    double sum_ax = 0, sum_z = 0;
    for (int i = 1; i <= 3; ++i) {
        double d = double(x[i]) * double(a);
        EXPECT_EQ(z1[i], static_cast<float>(y[i] + d));
        sum_ax += d * d;
        // The square is rounded to float before it enters the double sum, unlike d * d above,
        // which stays in double.
        float square = z1[i] * z1[i];
        sum_z += square;
    }
    EXPECT_EQ(nax2, std::sqrt(sum_ax));
    EXPECT_EQ(nz2, std::sqrt(sum_z));
    EXPECT_NEAR(nax1, nax2, 1e-15);
    EXPECT_TRUE(z1.equal(z2));
    SVector shorter = make({1, 2});
    // The serial zaxpy reports a length mismatch under the name twosum.
    EXPECT_EQ(raised([&] { z1.zaxpy_serial(y, shorter, a); }), "Length Error 3:2 in SVector::twosum");
    EXPECT_EQ(raised([&] { z1.threesum_serial(y, x, shorter, a, a); }), "Length Error 3:2 in SVector::threesum");
}

TEST(SVector, RangeFormsTouchOnlyTheirRange) {
    SVector src = make({1, 2, 3, 4, 5, 6});
    SVector dst = make({0, 0, 0, 0, 0, 0});
    SVector::swap_copy_range(dst, src, 3, 5);
    EXPECT_EQ(dst[2], 0);
    EXPECT_EQ(dst[6], 0);
    EXPECT_EQ(dst[4], container::byte_swapped(4.0f));
    // Negating 0 would give -0.0f, which still compares equal to 0; the sign bit check below is
    // what exposes a stray write.
    SVector::negate_range(dst, 6, 5);   // an empty slice
    EXPECT_EQ(dst[6], 0);
    EXPECT_FALSE(std::signbit(dst[6]));
}

TEST(SVector, ExtremesAndNorms) {
    SMinMaxAt record{9, 9, 1, 1};
    SVector empty;
    // With false the old record is discarded even for an empty vector, leaving index 0 and
    // inverted limits that the first real value replaces.
    empty.min_max_at(record, false);
    EXPECT_EQ(record.index_min, 0);
    EXPECT_EQ(record.index_max, 0);
    EXPECT_EQ(record.min, FLT_MAX);
    EXPECT_EQ(record.max, -FLT_MAX);
    // The minimum 1 occurs at positions 2 and 3; the first one is reported.
    make({2, 1, 1, 5}).min_max_at(record, false);
    EXPECT_EQ(record.index_min, 2);
    EXPECT_EQ(record.min, 1);
    EXPECT_EQ(record.index_max, 4);
    // With true the record is merged: -7 replaces the minimum 1, and the maximum 5 stays.
    make({-7}).min_max_at(record, true);
    EXPECT_EQ(record.min, -7);
    EXPECT_EQ(record.max, 5);
    SVector v = make({3, 4});
    // The norm averages before taking the root: (9 + 16) / 2 = 12.5. Order 9 yields the largest
    // magnitude instead.
    EXPECT_DOUBLE_EQ(v.norm(2, 0), std::sqrt(12.5));
    EXPECT_EQ(make({-5, 2}).norm(9, 0), 5);
    EXPECT_DOUBLE_EQ(make({-1, -1}).norm(3, 0), 1);
    EXPECT_EQ(v.total(), 7);
    EXPECT_EQ(v.mean_abs(0), 3.5);
    EXPECT_EQ(empty.rms(0), 0);
}

TEST(SVector, ElementsPrintWithoutSeparatorsAndViewsRefuseResize) {
    TempFile file;
    make({1.5f, -2}).print_values(file.get(), 4, 10);
    BString a, b;
    format_number(a, 4, false, false, 1.5);
    format_number(b, 4, false, false, -2);
    EXPECT_EQ(file.text(), std::string(a.c_str()) + b.c_str() + "\n");
    SVector owner = make({1, 2, 3});
    SVector view;
    view.make_view(owner, 2, 2);
    EXPECT_EQ(raised([&] { view.resize(5, 0); }), "Illegal SVector Reference Resize");
    view.clear_view();
}

TEST(SVector2, MemberwiseFormsWithFloatConstants) {
    ServiceThreadVector pool(2, stdout, stdout);
    SVector2 a;
    a.push_copy(make({1, 2}));
    a.push_copy(make({3}));
    SVector2 b;
    b.copy(a, &pool);
    b.mulc(2.0f, &pool);
    EXPECT_EQ(b[1][2], 4);
    b.add_const(0.5f);
    EXPECT_EQ(b[2][1], 6.5f);
    SVector2 z;
    // Here the first operand is scaled: 2 * a[1][1] + b[1][1] = 2 * 1 + 2.5 = 4.5. This differs
    // from SVector::zaxpy above, where the scaled vector comes second.
    z.zaxpy(a, b, 2.0f);
    EXPECT_EQ(z[1][1], 4.5f);
    b.fill(1.25f);
    EXPECT_EQ(b[2][1], 1.25f);
    SVector3 deep;
    deep.push_copy(a);
    deep.mul_const(3.0f);
    EXPECT_EQ(deep[1][2][1], 9);
}

TEST(SVector, CopyFromDVectorRoundsToSinglePrecision) {
    DVector d;
    d.push(1.0 / 3.0);
    // Beyond the float range, so it arrives as infinity.
    d.push(1e300);
    d.push(-2.5);
    SVector s;
    // Four old elements, one more than the source has, show that the copy also shortens the
    // target.
    s.push(7.0f);
    s.push(8.0f);
    s.push(9.0f);
    s.push(10.0f);
    copy_dvector_to_svector(s, d);
    EXPECT_EQ(s.length(), 3);
    EXPECT_EQ(s[1], static_cast<float>(1.0 / 3.0));
    EXPECT_TRUE(std::isinf(s[2]));
    EXPECT_EQ(s[3], -2.5f);
    SVector empty;
    copy_dvector_to_svector(empty, d);
    EXPECT_EQ(empty.capacity(), d.capacity());
}
