/*
 * Compares the pool path of DVector operations with the serial path, which a null pool selects,
 * over several worker counts. Element-wise operations must agree bit for bit. Reductions need not,
 * because each worker's partial is rounded to double before the partials are added, so they are
 * checked against the same slicing done by hand. The fixture keeps one pool per listed worker
 * count for the whole suite. Refused operands, reference views, empty slices and a pool of 30
 * workers cover the edges.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/service_threads.h"
#include "support/capture.h"

using test_support::raised_by;

namespace {

DVector make(std::vector<double> values) {
    DVector v;
    v.assign_array(values.data(), static_cast<int>(values.size()));
    return v;
}

// The same arguments give the same bits on each call, so the serial and the pooled run can start
// from separate but identical targets. The sine makes the values uneven enough for rounding
// differences to show.
DVector ramp(int n, double scale, double offset) {
    DVector v(n);
    for (int i = 1; i <= n; ++i) v[i] = scale * std::sin(i * 0.37 + offset) + 0.001 * i;
    return v;
}

// The resulting vectors are compared with ==, for which -0.0 equals 0.0. A test that cares about
// the sign of zero needs signbit or same_bits.
std::vector<double> values_of(const DVector& v) { return std::vector<double>(v.begin(), v.end()); }

// Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while NaNs with identical bits match.
// Length 0 is settled first, so memcmp is not handed the pointers of an empty vector.
bool same_bits(const DVector& a, const DVector& b) {
    return a.length() == b.length() && (a.length() == 0 || std::memcmp(a.begin(), b.begin(), sizeof(double) * a.length()) == 0);
}

// Each count is also an index into pools_, so a value above 8 needs a larger array there.
const int kWorkerCounts[] = {1, 2, 3, 4, 8};

}  // namespace

// One pool per worker count, shared by the tests of the suite.
class DVectorParallel : public ::testing::Test {
protected:
    // The pools are started once and reused, so tests share their workers and must leave them idle
    // when they end.
    static void SetUpTestSuite() {
        for (int workers : kWorkerCounts) pools_[workers] = std::make_unique<ServiceThreadVector>(workers, stdout, stdout);
    }
    static void TearDownTestSuite() {
        for (auto& pool : pools_) pool.reset();
    }
    // A count that is not in kWorkerCounts, such as 5, gives a null pointer. Operations would then
    // take the serial path and the test would pass without using a pool.
    static ServiceThreadVector* pool_of(int workers) { return pools_[workers].get(); }

private:
    // Indexed directly by worker count, which is why there are nine slots; 0, 5, 6 and 7 stay
    // null.
    static inline std::unique_ptr<ServiceThreadVector> pools_[9];
};

TEST_F(DVectorParallel, ElementWiseResultsAreTheSameOnEveryPathAndWorkerCount) {
    using Op = std::function<void(DVector& target, const DVector& a, const DVector& b, ServiceThreadVector* pool)>;
    struct Case {
        const char* name;
        // The target is passed in already filled: in-place operations such as mulc read it, while
        // sum and the like overwrite it. Operands an operation does not need are left unnamed in
        // its lambda.
        Op op;
    };
    const Case cases[] = {
        {"negate", [](DVector& t, const DVector&, const DVector&, ServiceThreadVector* p) { t.negate(p); }},
        {"abs", [](DVector& t, const DVector&, const DVector&, ServiceThreadVector* p) { t.abs(p); }},
        {"copy", [](DVector& t, const DVector& a, const DVector&, ServiceThreadVector* p) { t.copy(a, p); }},
        {"add", [](DVector& t, const DVector& a, const DVector&, ServiceThreadVector* p) { t.add(a, p); }},
        {"addw", [](DVector& t, const DVector& a, const DVector&, ServiceThreadVector* p) { t.addw(a, 0.3, p); }},
        {"addc", [](DVector& t, const DVector&, const DVector&, ServiceThreadVector* p) { t.addc(0.7, p); }},
        {"sub", [](DVector& t, const DVector& a, const DVector&, ServiceThreadVector* p) { t.sub(a, p); }},
        {"subw", [](DVector& t, const DVector& a, const DVector&, ServiceThreadVector* p) { t.subw(a, 1.1, p); }},
        {"subc", [](DVector& t, const DVector&, const DVector&, ServiceThreadVector* p) { t.subc(0.2, p); }},
        {"mul", [](DVector& t, const DVector& a, const DVector&, ServiceThreadVector* p) { t.mul(a, p); }},
        {"mulc", [](DVector& t, const DVector&, const DVector&, ServiceThreadVector* p) { t.mulc(-3.0, p); }},
        {"div", [](DVector& t, const DVector& a, const DVector&, ServiceThreadVector* p) { t.div(a, p); }},
        {"divc", [](DVector& t, const DVector&, const DVector&, ServiceThreadVector* p) { t.divc(7.0, p); }},
        {"sum", [](DVector& t, const DVector& a, const DVector& b, ServiceThreadVector* p) { t.sum(a, b, p); }},
        {"diff", [](DVector& t, const DVector& a, const DVector& b, ServiceThreadVector* p) { t.diff(a, b, p); }},
        {"prod", [](DVector& t, const DVector& a, const DVector& b, ServiceThreadVector* p) { t.prod(a, b, p); }},
        {"quot", [](DVector& t, const DVector& a, const DVector& b, ServiceThreadVector* p) { t.quot(a, b, p); }},
        {"zaxpy", [](DVector& t, const DVector& a, const DVector& b, ServiceThreadVector* p) { t.zaxpy(a, b, 0.1, p); }},
        {"twosum", [](DVector& t, const DVector& a, const DVector& b, ServiceThreadVector* p) { t.twosum(a, b, 0.3, -2, p); }},
        {"threesum", [](DVector& t, const DVector& a, const DVector& b, ServiceThreadVector* p) { t.threesum(a, b, a, 0.3, 1.7, p); }},
        {"threesum3",
         [](DVector& t, const DVector& a, const DVector& b, ServiceThreadVector* p) { t.threesum(a, b, b, 0.3, 1.7, -0.9, p); }},
    };
    // With up to 8 workers, the lengths 0, 1, 3 and 7 leave some workers without elements, and 100
    // does not divide evenly by 3 or 8.
    for (int length : {0, 1, 3, 7, 100}) {
        DVector a = ramp(length, 2.0, 0.1);
        DVector b = ramp(length, -1.5, 0.9);
        for (const Case& c : cases) {
            // The operation changes its target, so each run needs a fresh one; reusing it would
            // feed one result into the next.
            DVector serial = ramp(length, 1.0, 0.5);
            c.op(serial, a, b, nullptr);
            for (int workers : kWorkerCounts) {
                DVector pooled = ramp(length, 1.0, 0.5);
                c.op(pooled, a, b, pool_of(workers));
                EXPECT_TRUE(same_bits(serial, pooled)) << c.name << " length " << length << " workers " << workers;
            }
        }
    }
}

TEST_F(DVectorParallel, NegateFlipsTheSignOfZeroAndAbsKeepsIt) {
    for (ServiceThreadVector* pool : {static_cast<ServiceThreadVector*>(nullptr), pool_of(2)}) {
        DVector v = make({0.0, -2.0, 3.0});
        v.negate(pool);
        // The == comparison below cannot tell -0.0 from 0.0, so the sign is checked separately.
        EXPECT_TRUE(std::signbit(v[1]));
        EXPECT_EQ(values_of(v), (std::vector<double>{-0.0, 2.0, -3.0}));
        v.abs(pool);
        EXPECT_TRUE(std::signbit(v[1]));   // only elements below 0 change
        EXPECT_EQ(values_of(v), (std::vector<double>{-0.0, 2.0, 3.0}));
    }
}

TEST_F(DVectorParallel, TargetsAreSizedToTheOperandOnEveryPath) {
    for (ServiceThreadVector* pool : {static_cast<ServiceThreadVector*>(nullptr), pool_of(1), pool_of(4)}) {
        DVector x = make({1, 2, 3, 4, 5});
        DVector shorter = make({10, 20});
        // The target takes the operand's length: growing 2 to 5 gives 10+1, 20+2, then 0+3, 0+4,
        // 0+5. The longer vector below is cut from 7 to 5.
        shorter.add(x, pool);   // grown: the new elements start at 0
        EXPECT_EQ(values_of(shorter), (std::vector<double>{11, 22, 3, 4, 5}));
        DVector longer = make({1, 1, 1, 1, 1, 1, 1});
        longer.mul(x, pool);
        EXPECT_EQ(values_of(longer), (std::vector<double>{1, 2, 3, 4, 5}));
        DVector r;
        r.sum(x, x, pool);
        EXPECT_EQ(values_of(r), (std::vector<double>{2, 4, 6, 8, 10}));
        r.prod(x, x, pool);   // r may also be read: element i only
        EXPECT_EQ(values_of(r), (std::vector<double>{1, 4, 9, 16, 25}));
        // The target is also an operand. This works on a pool because element i of the result
        // depends on element i of the inputs alone: 4 + 2 = 6 at index 2.
        r.sum(r, x, pool);
        EXPECT_EQ(values_of(r), (std::vector<double>{2, 6, 12, 20, 30}));
        DVector z;
        z.zaxpy(x, x, 2.0, pool);
        EXPECT_EQ(values_of(z), (std::vector<double>{3, 6, 9, 12, 15}));
    }
}

TEST_F(DVectorParallel, ShortOperandsAreRefusedOnEveryPath) {
    DVector five = make({1, 2, 3, 4, 5});
    DVector four = make({1, 2, 3, 4});
    for (ServiceThreadVector* pool : {static_cast<ServiceThreadVector*>(nullptr), pool_of(4)}) {
        struct Case {
            const char* what;
            std::function<void()> call;
            const char* message;
        };
        // The message gives the two lengths in a fixed order. sum, quot and twosum report first
        // operand, then second; dot reports the argument's length before the vector's own. When a
        // count is passed, the count comes first, as in 6:4. Both zaxpy forms report under the
        // name twosum.
        const Case cases[] = {
            {"sum", [&] { DVector r; r.sum(five, four, pool); }, "Length Error 5:4 in DVector::sum"},
            {"quot", [&] { DVector r; r.quot(four, five, pool); }, "Length Error 4:5 in DVector::quot"},
            {"zaxpy", [&] { DVector z; z.zaxpy(five, four, 1.0, pool); }, "Length Error 5:4 in DVector::twosum"},
            {"zaxpy norms",
             [&] {
                 DVector z;
                 long double nz, nax;
                 z.zaxpy(nz, nax, five, four, 1.0, pool);
             },
             "Length Error 5:4 in DVector::twosum"},
            {"twosum", [&] { DVector z; z.twosum(four, five, 1, 1, pool); }, "Length Error 4:5 in DVector::twosum"},
            {"threesum", [&] { DVector z; z.threesum(five, five, four, 1, 1, pool); }, "Length Error 5:4 in DVector::threesum"},
            {"dot", [&] { five.dot(four, 0, pool); }, "Length Error 4:5 in DVector::dot"},
            {"dot n", [&] { four.dot(five, 5, pool); }, "Length Error 5:4 in DVector::dot"},
            {"selfdot n", [&] { four.selfdot(6, pool); }, "Length Error 6:4 in DVector::selfdot"},
        };
        for (const Case& c : cases) EXPECT_EQ(raised_by(c.call), c.message) << c.what << (pool ? " pool" : " serial");
    }
}

TEST_F(DVectorParallel, AReferenceViewOfAnotherLengthIsRefusedBeforeAnyWorkerStarts) {
    DVector storage = make({1, 2, 3, 4, 5, 6});
    DVector view;
    // The view covers elements 2 to 4 of storage. Adding four elements would require it to grow,
    // which a reference view refuses; the unchanged storage shows that nothing was written before
    // the refusal.
    view.make_view(storage, 2, 3);
    DVector x = make({9, 9, 9, 9});
    std::string message = raised_by([&] { view.add(x, pool_of(4)); });
    EXPECT_EQ(message, "Illegal DVector Reference Resize");
    EXPECT_EQ(values_of(storage), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    DVector same = make({1, 1, 1});
    view.add(same, pool_of(4));   // equal length: no resize, writes through the view
    EXPECT_EQ(values_of(storage), (std::vector<double>{1, 3, 4, 5, 5, 6}));
    // release() on a view raises, so views are detached with clear_view before they go out of
    // scope.
    view.clear_view();
}

TEST_F(DVectorParallel, ReductionsCombineWorkerPartialsInWorkerOrder) {
    DVector u = ramp(1001, 3.0, 0.2);
    DVector v = ramp(1001, 1e3, 1.3);
    // One worker is left out because it has a single slice and so must match the serial result,
    // which is checked further down.
    for (int workers : {2, 3, 4, 8}) {
        // The partial of each slice, rounded to double, summed in worker order.
        int chunk = 1001 / workers;
        long double dot = 0, self = 0;
        for (int w = 1, first = 1; w <= workers; ++w) {
            // The bounds are inclusive, so a slice holds chunk + 1 elements and the last one takes
            // what is left. With 8 workers chunk is 125: seven slices of 126 cover 1 to 882 and
            // the eighth covers 883 to 1001.
            int last = std::min(first + chunk, 1001);
            dot += DVector::dot_range(u, v, first, last);
            self += DVector::selfdot_range(u, first, last);
            first = last + 1;
        }
        EXPECT_EQ(u.dot(v, 0, pool_of(workers)), static_cast<double>(dot)) << workers;
        EXPECT_EQ(u.selfdot(0, pool_of(workers)), static_cast<double>(self)) << workers;
        // Repeating the call would expose a result that depends on which worker finishes first.
        for (int again = 0; again < 20; ++again) {
            EXPECT_EQ(u.dot(v, 0, pool_of(workers)), static_cast<double>(dot));
            EXPECT_EQ(u.selfdot(0, pool_of(workers)), static_cast<double>(self));
        }
    }
    // Serial: one extended sum, rounded once.
    EXPECT_EQ(u.dot(v, 0, nullptr), u.dot_serial(v, 0));
    EXPECT_EQ(u.selfdot(0, pool_of(1)), u.selfdot_serial(0));
    EXPECT_EQ(u.dot(v, 10, pool_of(4)), u.dot(v, 10, pool_of(4)));
    // Only a tolerance is possible against the serial sum, since rounding each partial can change
    // the last bits.
    EXPECT_NEAR(u.dot(v, 10, pool_of(4)), u.dot_serial(v, 10), 1e-9 * std::fabs(u.dot_serial(v, 10)));
}

TEST_F(DVectorParallel, ReductionsAccumulateInExtendedPrecision) {
    // In double 1e16 + 1 loses the 1; the 64-bit significand keeps it.
    DVector u = make({1e16, 1, -1e16});
    DVector ones = make({1, 1, 1});
    EXPECT_EQ(u.dot(ones, 0, nullptr), 1.0);
    EXPECT_EQ(u.dot(ones, 0, pool_of(4)), 1.0);   // one element per worker: the partials are exact
    // For three elements and three workers chunk is 1, so worker 1 takes two elements, worker 2
    // one and worker 3 none. The first partial becomes 1e16, and adding -1e16 leaves 0.
    EXPECT_EQ(u.dot(ones, 0, pool_of(3)), 0.0);   // worker 1 rounds 1e16 + 1 to double
    DVector w = make({1e8, 1, -1e8});
    EXPECT_EQ(w.selfdot(0, nullptr), 2e16 + 1);
}

TEST_F(DVectorParallel, EmptyAndShortVectorsOnALargerPool) {
    DVector empty;
    EXPECT_EQ(empty.selfdot(0, pool_of(4)), 0.0);
    EXPECT_EQ(empty.dot(empty, 0, pool_of(4)), 0.0);
    empty.mulc(2.0, pool_of(4));
    EXPECT_EQ(empty.length(), 0);
    DVector two = make({3, 4});
    EXPECT_EQ(two.selfdot(0, pool_of(8)), 25.0);
    // The count limits the sum to the first element: 3 * 3 = 9. A count of 0 means the whole
    // vector, as in the line above.
    EXPECT_EQ(two.selfdot(1, pool_of(8)), 9.0);
    EXPECT_EQ(values_of(two.divc(2.0, pool_of(8))), (std::vector<double>{1.5, 2}));
}

TEST_F(DVectorParallel, ZaxpyWithNormsGivesBothNorms) {
    DVector y = make({1, 2, 2});
    DVector x = make({0, 3, 4});
    for (ServiceThreadVector* pool : {static_cast<ServiceThreadVector*>(nullptr), pool_of(2), pool_of(4)}) {
        DVector z;
        // A norm cannot be negative, so -1 would reveal an output that was never written.
        long double norm_z = -1, norm_ax = -1;
        z.zaxpy(norm_z, norm_ax, y, x, 0.0, pool);
        EXPECT_EQ(values_of(z), values_of(y));
        EXPECT_EQ(norm_ax, 0.0L);
        EXPECT_EQ(norm_z, 3.0L);
        z.zaxpy(norm_z, norm_ax, y, x, 2.0, pool);
        // With factor 2 the scaled x is (0, 6, 8), whose norm is 10, and z is y plus that, with
        // squares 1 + 64 + 100 = 165.
        EXPECT_EQ(values_of(z), (std::vector<double>{1, 8, 10}));
        EXPECT_EQ(norm_ax, 10.0L);
        // The root is taken in double and then widened, so the returned norm must itself carry a
        // value rounded to double.
        EXPECT_EQ(norm_z, static_cast<long double>(std::sqrt(165.0)));
    }
}

TEST_F(DVectorParallel, PoolsOfMoreThanTwentyFourWorkersReduceSafely) {
    // For 200 elements chunk is 6 and slices hold 7: workers 1 to 28 cover 196 elements, worker 29
    // the last four, and worker 30 has none.
    ServiceThreadVector wide(30, stdout, stdout);
    DVector u = ramp(200, 1.0, 0.0);
    double first = u.selfdot(0, &wide);
    EXPECT_NEAR(first, u.selfdot_serial(0), 1e-12 * first);
    EXPECT_EQ(u.selfdot(0, &wide), first);
    DVector r;
    r.sum(u, u, &wide);
    // Doubling is exact in binary floating point, so plain equality holds for the last element.
    EXPECT_EQ(r[200], 2 * u[200]);
}
