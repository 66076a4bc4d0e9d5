/*
 * Exercises the serial side of DVector: searching, editing, reductions, arithmetic, random
 * filling, sorting, printing and reference views. Each test builds small vectors with make,
 * applies one call or a short chain, and compares the contents through values_of or the raised
 * message through raised_by. Positions are 1-based and 0 stands for not found; a count of 0 in a
 * reduction means the whole vector. Print tests compare complete file text, with addresses masked
 * because they change between runs.
 */
#include "baselib/containers/dvector.h"

#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/ran_table.h"
#include "support/capture.h"

using test_support::raised_by;
using test_support::TempFile;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

DVector make(std::vector<double> values) {
    DVector v;
    v.assign_array(values.data(), static_cast<int>(values.size()));
    return v;
}

std::vector<double> values_of(const DVector& v) { return std::vector<double>(v.begin(), v.end()); }

// Expected print text is built with the library's own formatter, so the print tests check layout
// and not how a number is written.
std::string number(int digits, double v) {
    BString text;
    format_number(text, digits, false, false, v);
    return text.c_str();
}

}  // namespace

TEST(DVector, SearchesUseExactEquality) {
    DVector empty;
    EXPECT_EQ(empty.find(1.0), 0);
    // Holds a NaN at 2, a negative zero at 4 and the value 2 twice, at 3 and 5, so that the start
    // of a search matters.
    DVector v = make({1, kNaN, 2, -0.0, 2});
    EXPECT_EQ(v.find(kNaN), 0);
    EXPECT_EQ(v.find(0.0), 4);            // 0 and -0 are equal
    EXPECT_EQ(v.find_from(4, 2.0), 5);    // the start comes first
    // A start below 1 is treated as 1, so the first 2 is found at position 3.
    EXPECT_EQ(v.find_from(-3, 2.0), 3);
    EXPECT_EQ(v.find_abs(-1.0), 1);
    EXPECT_EQ(v.find_or_push(kNaN), 6);   // a NaN is never found: always pushed
    // A zero is not stored and gives 0. NaN compares unequal to zero, so it is pushed and its
    // position 7 is returned.
    EXPECT_EQ(v.push_nonzero(0.0), 0);
    EXPECT_EQ(v.push_nonzero(kNaN), 7);
}

TEST(DVector, RemovingAndInsertingKeepsTheOrder) {
    DVector empty;
    // Popping an empty vector is allowed: it gives 0.0 and leaves the length at 0, so a caller
    // cannot tell this from a stored zero without checking the length.
    EXPECT_EQ(empty.pop(), 0.0);
    EXPECT_EQ(empty.pop_front(), 0.0);
    EXPECT_EQ(empty.length(), 0);
    DVector v = make({1, 2, 3});
    // Removing the last element is the edge case, as there is no other element to move into its
    // place.
    v.remove_swap(3);
    EXPECT_EQ(values_of(v), (std::vector<double>{1, 2}));
    // Position length + 1 is valid and appends.
    v.insert_at(3, 9);
    EXPECT_EQ(values_of(v), (std::vector<double>{1, 2, 9}));
    v.insert_at(1, 0);
    EXPECT_EQ(values_of(v), (std::vector<double>{0, 1, 2, 9}));
    // 2 is already present and is not inserted again; the other three land at the front, between 2
    // and 9, and at the end.
    v.insert_sorted(2);
    v.insert_sorted(-5);
    v.insert_sorted(5);
    v.insert_sorted(10);
    EXPECT_EQ(values_of(v), (std::vector<double>{-5, 0, 1, 2, 5, 9, 10}));
    DVector letters = make({1, 2, 3, 4});
    letters.keep_from(3);
    EXPECT_EQ(values_of(letters), (std::vector<double>{3, 4}));
    DVector zeros = make({0, 1, -0.0, 2, 0});
    zeros.remove_zeros();
    EXPECT_EQ(values_of(zeros), (std::vector<double>{1, 2}));
    DVector r;
    // The result follows the order of the first operand and holds each common value once, so the
    // repeated 1 appears a single time.
    r.intersect(make({1, 0, 2, 1}), make({2, 1}));
    EXPECT_EQ(values_of(r), (std::vector<double>{1, 2}));
}

TEST(DVector, SumsExtremesAndNorms) {
    struct Case {
        std::vector<double> values;
        int selector;
        double norm;
    };
    // Selectors 1 and 0 give the mean of the absolute values, 2 the root mean square, 4 the fourth
    // root of the mean fourth power, and 9 the largest absolute value here. The rows for 8, 3 and
    // 5 use elements of one magnitude, so the expected norm is that magnitude.
    const Case cases[] = {
        {{3, 4}, 1, 3.5},
        {{3, 4}, 2, std::sqrt(12.5)},
        {{3, 4}, 4, std::sqrt(std::sqrt((81.0 + 256.0) / 2))},
        {{1, -1}, 8, 1},
        {{-1, -1}, 3, 1},
        {{2, 2, 2}, 5, 2},
        {{-5, 2}, 9, 5},
        {{-5, 2}, 0, 3.5},
        {{}, 2, 0},
    };
    for (const Case& c : cases) {
        DVector v = make(c.values);
        // The tolerance is relative, so for the empty vector it is 0 and the norm must be exactly
        // 0.
        EXPECT_NEAR(v.norm(c.selector, 0), c.norm, 1e-15 * c.norm) << c.selector;
    }
    DVector v = make({-5, 2, 1e16, 1, -1e16});
    EXPECT_EQ(v.total(), -2.0);                  // extended: the 1 survives
    // The count keeps the huge elements out: only -5 and 2 are read, giving 5 here and (5 + 2) / 2
    // = 3.5 below.
    EXPECT_EQ(v.max_abs(2), 5.0);
    EXPECT_EQ(v.mean_abs(2), 3.5);
    EXPECT_EQ(make({3, 4}).rms(0), std::sqrt(12.5));
    EXPECT_EQ(make({3, 4}).selfdot_serial(1), 9.0);
    EXPECT_EQ(make({1, 2}).dot_serial(make({3, 4}), 0), 11.0);
    DVector empty;
    EXPECT_EQ(empty.mean_abs(0), 0.0);
    EXPECT_EQ(empty.rms(0), 0.0);
    // With no elements the minimum is larger than the maximum, which a caller can use to recognise
    // an empty vector.
    EXPECT_EQ(empty.bounds(), std::make_pair(DBL_MAX, -DBL_MAX));
    EXPECT_EQ(make({2, -1, 7}).bounds(), std::make_pair(-1.0, 7.0));
    MinMaxAt at;
    // Both extremes occur twice; the first position is reported for each.
    make({3, 1, 5, 1, 5}).min_max_at(at, false);
    EXPECT_EQ(at.index_min, 2);
    EXPECT_EQ(at.index_max, 3);
    make({0, 9}).min_max_at(at, true);
    EXPECT_EQ(at.index_min, 1);
    EXPECT_EQ(at.max, 9.0);
    // A count beyond the length would read storage that is not the vector's.
    EXPECT_EQ(raised_by([] { make({1, 2}).rms(3); }), "Length Error 3:2 in DVector::rms");
    EXPECT_EQ(raised_by([] { make({1, 2}).norm(2, 5); }), "Length Error 5:2 in DVector::norm");
}

TEST(DVector, SerialArithmetic) {
    DVector v = make({0.0, -2.0});
    v.negate_values();
    EXPECT_TRUE(std::signbit(v[1]));
    // abs_values clears the sign of -0.0, unlike abs with a pool argument, which changes only
    // elements below 0. The two are not interchangeable where the sign of zero matters.
    v.abs_values();
    EXPECT_FALSE(std::signbit(v[1]));
    EXPECT_EQ(values_of(make({1, 2}).add_scaled(make({10, 20}), 0.5)), (std::vector<double>{6, 12}));
    EXPECT_EQ(values_of(make({1, 2}).sub_scaled(make({10, 20}), 0.5)), (std::vector<double>{-4, -8}));
    // set_scaled keeps the target's length and ignores the third operand element, whereas
    // assign_scaled below takes the operand's length and can grow an empty target.
    EXPECT_EQ(values_of(make({1, 2}).set_scaled(make({10, 20, 30}), 2)), (std::vector<double>{20, 40}));
    EXPECT_EQ(values_of(make({1, 2}).const_minus(5)), (std::vector<double>{4, 3}));
    EXPECT_EQ(values_of(make({2, 4}).div_const(2)), (std::vector<double>{1, 2}));
    DVector self = make({1, 2, 3});
    // Source and target are the same vector, so sizing the target must not disturb the elements
    // still to be read.
    self.assign_scaled(self, 3);
    EXPECT_EQ(values_of(self), (std::vector<double>{3, 6, 9}));
    DVector grown;
    grown.assign_scaled(make({1, 2}), -1);
    EXPECT_EQ(values_of(grown), (std::vector<double>{-1, -2}));
    DVector r;
    r.recip_from(make({0, 2}));
    // The reciprocal of zero is replaced by the finite 1e300, so no infinity enters later
    // arithmetic.
    EXPECT_EQ(values_of(r), (std::vector<double>{1e300, 0.5}));
    r.sqrt_from(make({4, 9}));
    EXPECT_EQ(values_of(r), (std::vector<double>{2, 3}));
    r.sqrt_abs_from(make({-16}));
    EXPECT_EQ(values_of(r), (std::vector<double>{4}));
    // An operand longer than the target is accepted and its extra element ignored; a shorter one
    // raises, as the next line shows. The pool form add behaves differently and resizes the
    // target.
    EXPECT_EQ(values_of(make({1, 2}).add_vec(make({1, 1, 1}))), (std::vector<double>{2, 3}));
    EXPECT_EQ(raised_by([] { make({1, 2}).mul_vec(make({1})); }), "Length Error 1:2 in DVector::multiply");
}

TEST(DVector, SquareRootsTrapOnTheFirstElementThatIsNotPositive) {
    // NaN is included because it must trap as well, although a plain test for being below zero is
    // false for it.
    for (double bad : {-1.0, kNaN}) {
        DVector v = make({4, 9, bad, 16});
        EXPECT_EQ(raised_by([&] { v.sqrt_values(); }), "Negative Square Root");
        // The work is done in place and stops at the third element, so a caller that catches the
        // error holds a partly converted vector: 2 in front, 16 untouched at the end.
        EXPECT_EQ(v[1], 2.0);   // the elements before it are replaced
        EXPECT_EQ(v[4], 16.0);
    }
    DVector r;
    EXPECT_EQ(raised_by([&] { r.sqrt_from(make({1, -4})); }), "Negative Square Root");
}

TEST(DVector, SubVectorsMustFitFromTheirStart) {
    DVector v = make({0, 0, 0, 0});
    v.set_sub(make({1, 2}), 3);
    EXPECT_EQ(values_of(v), (std::vector<double>{0, 0, 1, 2}));
    v.add_sub(make({5, 5}), 2);
    EXPECT_EQ(values_of(v), (std::vector<double>{0, 5, 6, 2}));
    // Two elements starting at 4 would end at 5 in a vector of 4, and 0 and -2 lie before the
    // first position. The comparison after the loop shows that a refused call writes nothing.
    for (int k : {4, 0, -2}) {
        EXPECT_EQ(raised_by([&] { v.set_sub(make({7, 7}), k); }), "Subvector overrun") << k;
        EXPECT_EQ(raised_by([&] { v.add_sub(make({7, 7}), k); }), "Subvector overrun") << k;
    }
    EXPECT_EQ(values_of(v), (std::vector<double>{0, 5, 6, 2}));
}

TEST(DVector, FusedSerialFormsCheckTheirOperands) {
    DVector z;
    z.twosum_serial(make({1, 2}), make({10, 20}), 2, 0.5);
    EXPECT_EQ(values_of(z), (std::vector<double>{7, 14}));
    // With two factors the first operand is taken as it is: 1 + 2*1 + 3*2 = 9. With three, each
    // operand has its own: 2*1 + 3*1 + 4*2 = 13.
    z.threesum_serial(make({1, 2}), make({1, 1}), make({2, 2}), 2, 3);
    EXPECT_EQ(values_of(z), (std::vector<double>{9, 10}));
    z.threesum_serial(make({1, 2}), make({1, 1}), make({2, 2}), 2, 3, 4);
    EXPECT_EQ(values_of(z), (std::vector<double>{13, 15}));
    EXPECT_EQ(raised_by([&] { z.zaxpy_serial(make({1, 2}), make({1}), 1); }), "Length Error 2:1 in DVector::twosum");
    EXPECT_EQ(raised_by([&] { z.threesum_serial(make({1}), make({1}), make({1, 2}), 1, 1); }),
              "Length Error 1:2 in DVector::threesum");
}

TEST(DVector, RandomFillDrawsOnePerElementInOrder) {
    // b is a twin of a with the same seed. It is advanced once per element, so an extra, missing
    // or reordered draw in fill_random would break the equality from that point on.
    RanTable a, b;
    a.seed(11);
    b.seed(11);
    DVector v(5);
    v.fill_random(a, 0, 1);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(v[i], b.ranf()) << i;
    // The sequence continues without reseeding. A draw r is mapped to low + r * (high - low), here
    // -2 + 4r, which stays below 2.
    v.fill_random(a, -2, 2);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(v[i], -2 + b.ranf() * 4) << i;
        EXPECT_TRUE(v[i] >= -2 && v[i] < 2);
    }
}

TEST(DVector, SortingAndIndexSorting) {
    DVector v = make({3, 1, 2});
    LVector idx;
    v.sort_index(idx);
    // Entry i is the position of the i-th smallest element: the 1 is at 2, the 2 at 3, the 3 at 1.
    // v itself stays unsorted, which the sort_with call below relies on.
    EXPECT_EQ(std::vector<int>(idx.begin(), idx.end()), (std::vector<int>{2, 3, 1}));
    DVector w = make({30, 10, 20});
    // v is sorted and w undergoes the same moves, so pairs such as 3 and 30 stay together.
    v.sort_with(w);
    EXPECT_EQ(values_of(v), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(values_of(w), (std::vector<double>{10, 20, 30}));
}

TEST(DVector, PrintLayouts) {
    DVector v = make({1, 2, 3, 4, 5, 6, 7});
    const int digits = 3;
    // Slot 0 is unused so that e[i] matches the 1-based v[i].
    std::string e[8];
    for (int i = 1; i <= 7; ++i) e[i] = " " + number(digits, v[i]);
    {
        TempFile f;
        v.print(f.get(), "Title", digits, 3);
        // The number before the bar is the position of the first element in the line. The last
        // argument of print sets how many elements a line holds.
        EXPECT_EQ(f.text(), "\n        Title\n    1 | " + e[1] + e[2] + e[3] + "\n    4 | " + e[4] + e[5] + e[6] +
                                "\n    7 | " + e[7] + "\n");
    }
    {
        TempFile f;
        v.print_row(f.get(), "ab", digits, 4);
        EXPECT_EQ(f.text(), "ab" + e[1] + e[2] + e[3] + e[4] + "\n  | " + e[5] + e[6] + e[7] + "\n");
    }
    {
        TempFile f;
        v.print_range(f.get(), 2, 4, "R", digits, 2);
        // Unlike print, the range forms end without a newline, so the caller has to finish the
        // line.
        EXPECT_EQ(f.text(), "\n        R\n    2 | " + e[2] + e[3] + "\n    4 | " + e[4]);
    }
    {
        TempFile f;
        // A range whose start lies after its end prints nothing, not even the label, so the
        // expected text comes from the second call alone.
        v.print_row_range(f.get(), 5, 3, "x", digits, 2);
        v.print_row_range(f.get(), 1, 3, "x", digits, 2);
        EXPECT_EQ(f.text(), "x | " + e[1] + e[2] + "\n | " + e[3]);
    }
    {
        TempFile f;
        make({1, 2}).print_values(f.get(), digits, 1);
        EXPECT_EQ(f.text(), e[1] + "\n" + e[2] + "\n");
    }
    {
        TempFile f;
        DVector storage = make({1, 2, 3});
        DVector view;
        view.make_view(storage, 2, 2);
        view.print_name(f.get(), "<", ">");
        storage.print_name(f.get(), "<", ">");
        view.clear_view();
        // A view is marked with /Ref/ and shows its own length of 2, not the 3 of the storage
        // behind it.
        EXPECT_EQ(test_support::mask_addresses(f.text()), "</Ref/(2,2,%p)><(3,3,%p)>");
    }
}

TEST(DVector, LabelledAndTaggedPrints) {
    // The digit setting outlives the test, so the previous value is kept and put back at the end.
    int saved = set_format_digits(4);
    DVector v = make({1.5, -2, 3});
    LVector idx, num;
    // idx selects the name and num supplies the number. Element 1 has idx 2 and num 7, hence V.7.
    // Index 9 lies beyond the two names, so the third label has only its number.
    idx.assign_array(std::vector<int>{2, 1, 9}.data(), 3);
    num.assign_array(std::vector<int>{7, 8, 9}.data(), 3);
    BStringVector names;
    names.push_text("U");
    names.push_text("V");
    BString t1, t2, t3;
    format_number_default(t1, 1.5);
    format_number_default(t2, -2);
    format_number_default(t3, 3);
    // Values are right-aligned to 8 characters, and longer text is not cut.
    auto field = [](const BString& t) {
        std::string s = t.c_str();
        return std::string(s.size() < 8 ? 8 - s.size() : 0, ' ') + s;
    };
    {
        TempFile f;
        v.print_labelled(f.get(), 0, 0, idx, num, names, "Values");
        EXPECT_EQ(f.text(), "Values\n(V.7) " + field(t1) + "\n(U.8) " + field(t2) + "\n(.9) " + field(t3) + "\n");
    }
    {
        TempFile f;
        // The end 9 is limited to the vector's length of 3. Tags count from 1 at the start of the
        // range, so element 2 is n1.
        v.print_tagged(f.get(), 2, 9, "n", "Tagged");
        EXPECT_EQ(f.text(), "Tagged\n(n1) " + field(t2) + "\n(n2) " + field(t3) + "\n");
    }
    set_format_digits(saved);
}

TEST(DVector, ReferenceViewRefusals) {
    DVector storage = make({1, 2, 3});
    DVector view;
    view.make_view(storage, 1, 2);
    // The refuse calls raise with the requested sizes first and the view's present state after
    // "was". The view remains attached after each refusal, so it can be reused below and still has
    // to be cleared at the end.
    EXPECT_EQ(test_support::mask_addresses(raised_by([&] { view.refuse_create(5, 6); })), "CREATE DVECTORREF(5,6) was(2,2,%p)");
    EXPECT_EQ(test_support::mask_addresses(raised_by([&] { view.refuse_resize(4, 4); })), "RESIZE DVECTORREF(4,4) was(2,2,%p)");
    EXPECT_EQ(test_support::mask_addresses(raised_by([&] { view.refuse_release(); })), "RELEASE DVECTORREF was(2,2,%p)");
    EXPECT_EQ(raised_by([&] { view.resize(5, 5); }), "Illegal DVector Reference Resize");
    EXPECT_EQ(raised_by([&] { view.release(); }), "Illegal DVector Reference Release");
    view.clear_view();
}
