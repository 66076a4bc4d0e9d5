/*
 * Checks the merge, drop and dot-product routines on sparse vectors held as lists of (index,
 * value) pairs. Literal pairs go into an LDVector through make, a routine changes that list in
 * place, and pairs_of reads it back for an exact comparison. The randomized test does the same
 * sums in a std::map, whose ordering by index is also the order the lists must come out in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/numerics/sparse_vector.h"

namespace {

using Pairs = std::vector<std::pair<int, double>>;

// Pushes the pairs in the order given, without sorting; the tables below list them by rising
// index.
LDVector make(const Pairs& pairs) {
    LDVector v;
    for (auto [index, value] : pairs) v.push(index, value);
    return v;
}

Pairs pairs_of(const LDVector& v) {
    Pairs out;
    // Positions in an LDVector run from 1 to count() inclusive, so an empty list skips the loop.
    for (int p = 1; p <= v.count(); ++p) out.emplace_back(v.first(p), v.second(p));
    return out;
}

enum class Merge { add, add_scaled, sub, sub_scaled };

// Lets one table drive all four merges. Only sub_scaled passes on a result of its routine; add and
// sub ignore x, and their table rows hold 0 there.
double merge(Merge kind, LDVector& v, const LDVector& other, double x) {
    switch (kind) {
        case Merge::add: add_sparse(v, other); return 0;
        case Merge::add_scaled: add_scaled_sparse(v, other, x); return 0;
        case Merge::sub: sub_sparse(v, other); return 0;
        case Merge::sub_scaled: return sub_scaled_sparse(v, other, x);
    }
    return 0;
}

}  // namespace

TEST(SparseVector, MergesKeepOrderAndEveryPairOfBothLists) {
    struct Case {
        const char* what;
        Merge kind;
        Pairs v, other;
        double x;
        Pairs expected;
    };
    // In the scaled sum, index 3 becomes 1 + 0.5 * 2 = 2 and the new index 6 gets 0.5 * 1. In the
    // scaled difference, index 2 becomes 4 - 2 * 1 = 2, index 5 enters as 0 - 2 * 1 = -2, and 8 is
    // untouched.
    const Case cases[] = {
        {"interleaved sum", Merge::add, {{1, 1}, {3, 1}}, {{2, 5}, {3, 1}}, 0, {{1, 1}, {2, 5}, {3, 2}}},
        {"pair past the end of this", Merge::add, {{1, 1}}, {{4, 2}}, 0, {{1, 1}, {4, 2}}},
        {"several pairs past the end", Merge::add, {{2, 1}}, {{1, 1}, {5, 2}, {7, 3}}, 0, {{1, 1}, {2, 1}, {5, 2}, {7, 3}}},
        {"into an empty list", Merge::add, {}, {{3, 1}, {4, 2}}, 0, {{3, 1}, {4, 2}}},
        {"empty other", Merge::add, {{3, 1}}, {}, 0, {{3, 1}}},
        {"scaled sum", Merge::add_scaled, {{1, 1}, {3, 1}}, {{3, 2}, {6, 1}}, 0.5, {{1, 1}, {3, 2}, {6, 0.5}}},
        {"difference", Merge::sub, {{2, 4}}, {{1, 1}, {2, 1}, {9, 2}}, 0, {{1, -1}, {2, 3}, {9, -2}}},
        {"scaled difference", Merge::sub_scaled, {{2, 4}, {8, 1}}, {{2, 1}, {5, 1}}, 2, {{2, 2}, {5, -2}, {8, 1}}},
    };
    for (const auto& c : cases) {
        LDVector v = make(c.v);
        merge(c.kind, v, make(c.other), c.x);
        // Exact equality is fair here because the inputs and results are small integers and
        // halves, which a double holds exactly.
        EXPECT_EQ(pairs_of(v), c.expected) << c.what;
    }
}

TEST(SparseVector, ScaledDifferenceReturnsTheValueAtOthersLastIndex) {
    LDVector v = make({{2, 4}, {8, 1}});
    // The last index of the other list is 5, absent from v, so the result is 0 - 2 * 1 = -2 and
    // not the 1 stored at v's own last index 8.
    EXPECT_EQ(sub_scaled_sparse(v, make({{2, 1}, {5, 1}}), 2), -2);
    LDVector w = make({{1, 1}});
    EXPECT_EQ(sub_scaled_sparse(w, make({{1, 0.25}}), 2), 0.5);
    double none = sub_scaled_sparse(w, LDVector(), 2);
    EXPECT_EQ(none, 0);
    // An empty other list yields negative zero. It compares equal to 0, so only the sign bit shows
    // the difference.
    EXPECT_TRUE(std::signbit(none));
}

TEST(SparseVector, MergeOfAListWithItself) {
    LDVector v = make({{1, 1}, {4, 3}});
    // Both arguments are the same object, so the merge must not read a value it has already
    // overwritten: 1 and 3 must double exactly once.
    add_sparse(v, v);
    EXPECT_EQ(pairs_of(v), (Pairs{{1, 2}, {4, 6}}));
    sub_scaled_drop(v, v, 0.5, 1.5);   // each value halves: 1 goes, 3 stays
    EXPECT_EQ(pairs_of(v), (Pairs{{4, 3}}));
}

// A random pair of lists checked against a map-based sum: every position of the fill
// from the ends is exercised, growth included.
TEST(SparseVector, RandomMergesMatchAnOrderedMap) {
    // The fixed seed repeats the same trials on each run with a given standard library.
    std::mt19937 generator(12);
    std::uniform_int_distribution<int> index(1, 60), size(0, 25);
    std::uniform_real_distribution<double> value(-1, 1);
    for (int trial = 0; trial < 200; ++trial) {
        std::map<int, double> a, b;
        // A repeated index overwrites the earlier draw, so indices stay unique and the list may be
        // shorter than the drawn size. A size of 0 gives an empty list.
        for (int k = size(generator); k > 0; --k) a[index(generator)] = value(generator);
        for (int k = size(generator); k > 0; --k) b[index(generator)] = value(generator);
        LDVector v, other;
        for (auto [i, x] : a) v.push(i, x);
        for (auto [i, x] : b) other.push(i, x);
        const double w = 0.75;
        std::map<int, double> expected = a;
        // The result is compared exactly, so this expression must round as the routine does.
        for (auto [i, x] : b) expected[i] = a.count(i) ? a[i] + w * x : w * x;
        add_scaled_sparse(v, other, w);
        ASSERT_EQ(pairs_of(v), Pairs(expected.begin(), expected.end())) << "trial " << trial;

        // The same lists through the dropping form.
        const double tol = 0.3;
        LDVector d;
        for (auto [i, x] : a) d.push(i, x);
        // Starting from a copy of a keeps indices that b lacks, however small their values; only
        // indices found in b are tested against tol.
        std::map<int, double> kept = a;
        for (auto [i, x] : b) {
            if (a.count(i)) {
                double y = a[i] - w * x;
                // A value equal to the tolerance is dropped, and a new pair enters only when
                // strictly above it.
                if (std::fabs(y) <= tol)
                    kept.erase(i);
                else
                    kept[i] = y;
            } else if (std::fabs(w * x) > tol) {
                kept[i] = -(w * x);
            }
        }
        sub_scaled_drop(d, other, w, tol);
        ASSERT_EQ(pairs_of(d), Pairs(kept.begin(), kept.end())) << "trial " << trial;
    }
}

TEST(SparseVector, DropToleranceUpdate) {
    struct Case {
        const char* what;
        Pairs v, other;
        double a, tol;
        Pairs expected;
    };
    // In the third case indices 1 and 2 cancel to 0 and go, so the pair at 3 moves to the front
    // before -2 is added at index 4.
    const Case cases[] = {
        {"common index falls to the tolerance", {{2, 1}}, {{2, 0.75}}, 1, 0.5, {}},
        {"small new pair stays out", {{2, 1}}, {{1, 0.25}, {3, 0.5}}, 1, 0.3, {{2, 1}, {3, -0.5}}},
        {"gap closed at the head", {{1, 1}, {2, 1}, {3, 5}}, {{1, 1}, {2, 1}, {4, 2}}, 1, 0.1, {{3, 5}, {4, -2}}},
        {"pairs of this alone are kept however small", {{1, 1e-9}}, {{5, 1}}, 1, 0.1, {{1, 1e-9}, {5, -1}}},
    };
    for (const auto& c : cases) {
        LDVector v = make(c.v);
        sub_scaled_drop(v, make(c.other), c.a, c.tol);
        EXPECT_EQ(pairs_of(v), c.expected) << c.what;
    }
}

TEST(SparseVector, DotProductsAndSumOfSquares) {
    LDVector u = make({{1, 2}, {3, 4}});
    LDVector v = make({{1, 3}, {3, 5}});
    // The limit is an index: up to 2 only index 1 counts, 2 * 3 = 6, and up to 3 the product 4 * 5
    // = 20 joins it.
    EXPECT_EQ(dot_upto(u, v, 2), 6);
    EXPECT_EQ(dot_upto(u, v, 3), 26);
    EXPECT_EQ(dot_upto(u, make({{2, 7}}), 10), 0);
    EXPECT_EQ(sum_squares(u), 20);

    DVector d(4);
    for (int i = 1; i <= 4; ++i) d[i] = 10 * i;
    EXPECT_EQ(dot_dense(u, d, 1), 20);
    EXPECT_EQ(dot_dense(u, d, 3), 20 + 120);
    // Used as an index limit, that 2 shuts out the pair at index 3, hence 20 and not 140.
    EXPECT_EQ(dot_dense(u, d, 0), 20);   // limit 0 stands for the pair count, 2
    EXPECT_EQ(dot_dense(make({{2, 1}, {9, 1}}), d, 100), 20);   // nothing past the dense vector is read
}
