/*
 * Checks the table that describes each operator by its numeric code, and the small functions that
 * look up names in it and in related lists. Lookups through functions such as op_name accept codes
 * beyond the table and answer from its last row. The tests that index TreeOpTable directly have no
 * such fallback and stay within 0 to 211. Nothing is modified, so the tests do not depend on their
 * order.
 */
#include "language/expressions/tree_ops.h"

#include <gtest/gtest.h>

#include <string>

// Code 211 is the catch-all row itself, 212 is the first code past the table, and 1000 does not
// fit in a byte.
TEST(TreeOpTable, CodesAboveTheLastLegalOneReadTheCatchAllRow) {
    for (int code : {211, 212, 255, 1000}) {
        EXPECT_STREQ(op_name(code), "lastop") << code;
        EXPECT_STREQ(trap_name(code), "Illegal op") << code;
        EXPECT_STREQ(print_symbol(code), "!@#$%") << code;
        EXPECT_EQ(tree_op_row(code).Group, weirdops) << code;
        EXPECT_EQ(tree_op_row(code).Leaves, 0) << code;
        EXPECT_EQ(clamp_op(code), ops::lastop) << code;
    }
}

TEST(TreeOpTable, ExactlyNineOperatorsCommute) {
    std::string commuting;
    // Names are collected in code order, so the expected text fixes both which operators commute
    // and their sequence; a blank follows each name, the last included.
    for (int code = 0; code < kTreeOpCount; ++code)
        if (op_commutes(code)) commuting += std::string(op_name(code)) + " ";
    EXPECT_EQ(commuting, "addop mulop minop maxop equop neqop logor logand vdot ");
}

TEST(TreeOpTable, GroupsCoverTheirCodeRanges) {
    struct Range { int first, last; OpGroup group; };
    // Both ends are inclusive and each range starts one past the end of the one before, so the
    // eight ranges cover 0 to 211 without gaps.
    const Range ranges[] = {{0, 69, leafops},     {70, 112, unops},      {113, 137, binops},
                            {138, 139, integrops}, {140, 144, derivops},  {145, 159, complexops},
                            {160, 182, vectorops}, {183, 211, weirdops}};
    for (const Range& r : ranges)
        for (int code = r.first; code <= r.last; ++code) EXPECT_EQ(TreeOpTable[code].Group, r.group) << code;
}

TEST(TreeOpTable, NamesKeptAsTheSystemWritesThem) {
    struct Case { int code; const char* op; const char* trap; const char* symbol; int leaves; };
    const Case cases[] = {
        {ops::bdryint, "bdryint", "Boundary Integal", "Bintegral", 0},
        {ops::cothhop, "cothhop", "Coth", "Coth", 1},
        {ops::Rlambda, "%Rlambda", "Real Eigenvalue", "RLambda", 0},
        {ops::geqop, "geqop", "Greater", ">=", 2},
        {ops::gtrop, "gtrop", "Greater", ">", 2},
        {ops::ltnop, "ltnop", "Less", "<", 2},
        {ops::leqop, "leqop", "Less", "<=", 2},
        {ops::realval, "realval", "Real Value", " ", 0},
        {ops::vector, "vector", "Vector", " ", 3},
        {ops::subref, "subref", "CSE Reference", "CSERef", 0},
        {ops::fuzzdif, "fuzzdif", "D(Fuzz)", "fuzzdif", 2},
        {ops::bzposop, "bzposop", "Zboundary", "Zboundary", 1},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(op_name(c.code), c.op) << c.code;
        EXPECT_STREQ(trap_name(c.code), c.trap) << c.code;
        EXPECT_STREQ(print_symbol(c.code), c.symbol) << c.code;
        EXPECT_EQ(TreeOpTable[c.code].Leaves, c.leaves) << c.code;
    }
}

TEST(TreeOpTable, ClassNamesFallBackAboveTheirRanges) {
    EXPECT_STREQ(value_class_name(vclass::Point), "Point");
    EXPECT_STREQ(value_class_name(10), "Unknown");
    EXPECT_STREQ(rhs_class_name(Lamdex), "Lamdex");
    EXPECT_STREQ(rhs_class_name(5), "BADRHS");
    EXPECT_STREQ(rhs_class_name(200), "BADRHS");
    EXPECT_STREQ(group_name(weirdops), "weirdops");
    EXPECT_STREQ(group_name(8), "BADGROUP");
    EXPECT_STREQ(weight_kind_name(UpWate), "UpWate");
    EXPECT_STREQ(default_coordinate_name(5), "PHI");
    EXPECT_STREQ(default_coordinate_name(kTimeCoordinate), "T");
}
