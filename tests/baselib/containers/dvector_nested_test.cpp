/*
 * Checks nested vectors (DVector2, and DVector3 in one case) on small literal tables:
 * member-by-member arithmetic, pool calls against serial ones, roots and clearing, and the print
 * layouts. Most tests push one vector through a chain of in-place calls, so a later expectation
 * depends on each step before it. Indices start at 1, for members and for elements. The print
 * tests build their expected text with DVector::print_row, which keeps number formatting out of
 * the comparison.
 */
#include "baselib/containers/dvector_nested.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "baselib/runtime/service_threads.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

namespace {

// Members with the given values.
DVector2 make(std::initializer_list<std::initializer_list<double>> members) {
    DVector2 v;
    for (const auto& m : members) {
        v.push_empty();
        // Indexing is 1-based, so v[v.length()] is the member just pushed.
        for (double x : m) v[v.length()].push(x);
    }
    return v;
}

template <class F>
std::string raised(F f) {
    // Both captures must be in place before f runs, so that whatever it reports while raising is
    // collected here. Only RTException is caught; another exception type would leave the helper
    // and fail the test.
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

TEST(DVector2, MemberwiseArithmeticAndFusedForms) {
    DVector2 a = make({{1, 2}, {3}});
    DVector2 b = make({{10, 20}, {30}});
    a.add_vec(b);
    EXPECT_EQ(a[1][2], 22);
    a.mul_const(2.0);
    EXPECT_EQ(a[2][1], 66);
    a.negate_values();
    EXPECT_EQ(a[1][1], -22);
    DVector2 s;
    s.set_diff(b, a);
    // a[2][1] went 3, 33, 66, -66 through the calls above, so b - a is 30 + 66 = 96.
    EXPECT_EQ(s[2][1], 96);
    DVector2 z;
    z.zaxpy(b, b, 0.5);   // z = 0.5 b + b
    EXPECT_EQ(z.length(), 2);
    EXPECT_EQ(z[1][2], 30);
    z.twosum(a, b, 1.0, 2.0);
    EXPECT_EQ(z[2][1], -6);
    z.fill(7.0);
    EXPECT_EQ(z[1][1], 7);
    EXPECT_EQ(z[2][1], 7);
    DVector2 one = make({{1}});
    // The count of members is compared here, one against two, before lengths of single members
    // matter.
    EXPECT_NE(raised([&] { a.add_vec(one); }).find("Length Error 1:2 in DVector2::add_vec"), std::string::npos);
}

TEST(DVector2, NestedZaxpyStopsAtTheFirstUnequalPair) {
    DVector2 x = make({{1, 1}, {1, 1}, {1}});
    DVector2 y = make({{2, 2}, {2}, {2}});
    DVector2 z;
    // The first pair has two elements on each side and is computed; the second has 2 against 1 and
    // raises from the DVector call underneath. There is no rollback: z[1] keeps its result and
    // z[2] exists but is empty.
    EXPECT_EQ(raised([&] { z.zaxpy(x, y, 1.0); }), "Length Error 1:2 in DVector::twosum");
    EXPECT_EQ(z[1].length(), 2);
    EXPECT_EQ(z[1][1], 3);
    EXPECT_EQ(z[2].length(), 0);
    DVector3 deep;
    DVector3 dx;
    dx.push_copy(make({{1, 2}}));
    deep.zaxpy(dx, dx, 2.0);
    EXPECT_EQ(deep[1][1][2], 6);
}

TEST(DVector2, PoolFormsMatchTheSerialOnesMemberByMember) {
    ServiceThreadVector pool(3, stdout, stdout);
    DVector2 a = make({{1, 2, 3, 4, 5}, {6, 7}, {}});
    DVector2 c1, c2;
    c1.copy(a, &pool);
    c2.copy(a, nullptr);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(c1[i].length(), a[i].length()) << i;
        EXPECT_TRUE(c1[i].equal(c2[i])) << i;
    }
    DVector2 s;
    s.sum(a, c1, &pool);
    EXPECT_EQ(s[1][5], 10);
    // s is 2a at this point, so halving gives a back, subtracting a gives zeros, and adding 1
    // after the negation gives 1.
    s.mulc(0.5, &pool);
    EXPECT_EQ(s[2][2], 7);
    s.sub(a, &pool);
    EXPECT_EQ(s[1][3], 0);
    s.negate(&pool);
    s.addc(1.0, &pool);
    EXPECT_EQ(s[2][1], 1);
}

TEST(DVector2, SquareRootsAndClearingKeepShape) {
    DVector2 a = make({{4, 9}, {16}});
    DVector2 r;
    r.sqrt_from(a);
    EXPECT_EQ(r[1][2], 3);
    a.sqrt_values();
    EXPECT_EQ(a[2][1], 4);
    DVector2 bad = make({{-1}});
    EXPECT_EQ(raised([&] { bad.sqrt_values(); }), "Negative Square Root");
    // The address is taken before clearing, to show that clear_all empties the members but keeps
    // their storage.
    const double* storage = a[1].data();
    a.clear_all();
    EXPECT_EQ(a.length(), 2);
    EXPECT_EQ(a[1].length(), 0);
    EXPECT_EQ(a[1].data(), storage);
}

TEST(DVector2, ColumnPrintTransposesTheMembers) {
    DVector2 a = make({{1.5, 2.5}, {}});
    TempFile shown, expected;
    a.print_columns(shown.get(), "v", 4, 10);
    DVector r1, r2;
    // Printed row j holds element j of each member. The second member is empty, so its column is
    // filled with 0.
    r1.push2(1.5, 0);
    r2.push2(2.5, 0);
    std::fputs("v(2)\n", expected.get());
    r1.print_row(expected.get(), "v[*][1]", 4, 10);
    r2.print_row(expected.get(), "v[*][2]", 4, 10);
    EXPECT_EQ(shown.text(), expected.text());
    TempFile header;
    DVector2 empty = make({{}, {}});
    empty.print_columns(header.get(), "e", 4, 10);
    EXPECT_EQ(header.text(), "e(2)\n");
}

TEST(DVector2, RowPrintMarksEmptyMembersWithDots) {
    DVector2 a = make({{1}, {}, {}, {}, {2}});
    TempFile file;
    a.print_rows(file.get(), "r", 2, 5);
    TempFile expected;
    std::fputs("r(5)\n", expected.get());
    a[1].print_row(expected.get(), "r[1]", 2, 5);
    // Three empty members in a row give a single line of dots.
    std::fputs("...\n", expected.get());
    a[5].print_row(expected.get(), "r[5]", 2, 5);
    EXPECT_EQ(file.text(), expected.text());
    TempFile name;
    a.print_name(name.get(), "p", "");
    EXPECT_EQ(test_support::mask_addresses(name.text()), "p DVector2(5,8,%p)");
}
