// Descriptors with TABLE, TABLEDEF and TABULATE definitions read by the parser: the
// tables their names stand for and how those look values up, the errors of the table
// files with their places in those files, and the errors of the statements with their
// places in the descriptor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "language/descriptor/definitions_fixture.h"
#include "language/descriptor/table.h"

namespace {

using pde_test::DefinitionParse;

std::string descriptor(const std::string& body) { return "TITLE 'tables'\n" + body + "\nEND\n"; }

// What a failed parse said, where, and in which file.
struct Raised {
    // These defaults stay when nothing is thrown, so a parse that wrongly succeeds shows up as
    // "(no error)" in a message comparison. Line and column also stay 0 when the exception carries
    // no place.
    std::string message = "(no error)";
    int line = 0;
    int column = 0;
    std::string file;
};

// Use a fresh object for each descriptor: read() fills `raised` only on failure and never resets
// it, so an error from an earlier read would still be there after a later success.
struct TableParse : DefinitionParse {
    Raised raised;

    // Parses the descriptor with the table files written beside it first; false (the
    // error in `raised`) when the parse fails.
    bool read(const std::string& body, std::initializer_list<std::pair<const char*, const char*>> files = {}) {
        // The files must exist before parse() runs, because the table statements open them while
        // the descriptor is being read.
        for (const auto& f : files) scripts.write(f.first, f.second);
        try {
            parse(descriptor(body));
            return true;
        } catch (const RTException& e) {
            // A std::string must not be built from a null pointer, so an exception without a text
            // gives an empty message.
            raised.message = e.message() ? e.message() : "";
            // Both the place and the file inside it may be null; line, column and file then keep
            // their defaults.
            if (const TextLoc* at = e.place()) {
                raised.line = at->start_line;
                raised.column = at->start_column;
                // The place of an error in a table file lies in the file its reader holds.
                if (at->file) raised.file = at->file->path_ref().c_str();
            }
            return false;
        }
    }
    // The cast is to a reference, so a list of another type throws std::bad_cast instead of giving
    // a null to check.
    TableList& tables() { return dynamic_cast<TableList&>(*run.defs.parameters.tables()); }
    // The table a name is defined by.
    Table& table_of(const char* name) {
        // A table name's definition is a tree whose op is tableval and whose index selects the
        // table in the run's list. Anything else, an unknown name included, throws, so a test
        // stops here rather than reading an unrelated table.
        IDRecord* e = entry(name);
        if (!e || !e->value || e->value->op != ops::tableval) throw RTException("not a table name", 1);
        return tables()[e->value->index];
    }
    // The arguments go by the table's own axis order, not by the names x, y and z. For a table
    // declared over u, y, x the first argument is u. Axes a table does not have are left at 0.
    double at(const char* name, double x, double y = 0, double z = 0) { return table_of(name).lookup(DPoint3{x, y, z}, 0, 0); }
    // The two parts are joined with nothing between them, so scripts.path() has to bring its own
    // trailing separator.
    std::string path(const char* file) const { return scripts.path() + file; }
};

std::string values_of(const DVector& v) {
    std::string s;
    // DVector counts from 1. %g keeps six significant digits, so a computed 0.95 compares equal as
    // text despite rounding in its last bits; an empty vector gives an empty string.
    for (int i = 1; i <= v.length(); ++i) s += (i > 1 ? " " : "") + format_text("%g", v[i]);
    return s;
}

// This is appended to the messages about wrong counts of data or DATA blocks; the one about
// coordinate order comes without it.
const char* kRepair = "\nPlease EXIT Calydor to repair the file.";

// The message names the table file too: its line and column are not the descriptor's.
TEST(PDETableActions, TableFileErrorsArePlacedInTheTableFile) {
    struct Case {
        const char* file;
        std::string message;
        int line, column;
    };
    // Where one item breaks the rule, the column is the one just past it: in "DATA 5 7 9 11" the
    // extra 11 fills columns 12 and 13, so 14 is expected. In the 2 by 2 table the fifth value
    // would open a third row, hence [3][1].
    const Case cases[] = {
        {"x 3 0 1 2\nDATA 5 7 9 11", std::string("Too many data points [4] of [3]") + kRepair, 2, 14},
        {"x 2 0 1 y 2 0 1 DATA 1 2 3 4 5", std::string("Too many data points [3][1] of [2][2]") + kRepair, 1, 31},
        {"x 3 0 2 1 DATA 5 7 9", "Table coordinates must be monotonic increasing.", 1, 10},
        {"x 3 0 1 2 DATA 5 7", std::string("Too few data points [2] of [3]") + kRepair, 1, 20},
        {"x 2 0 1 DATA 5 7 DATA 1 2", std::string("Too many DATA blocks [2] of [1]") + kRepair, 1, 22},
    };
    for (const Case& c : cases) {
        TableParse p;
        EXPECT_FALSE(p.read("DEFINITIONS u0 = TABLE(\"t.tbl\", x)", {{"t.tbl", c.file}})) << c.file;
        EXPECT_EQ(p.raised.message, p.path("t.tbl") + ": " + c.message) << c.file;
        EXPECT_EQ(p.raised.line, c.line) << c.file;
        EXPECT_EQ(p.raised.column, c.column) << c.file;
        EXPECT_EQ(p.raised.file, p.path("t.tbl")) << c.file;
    }
    // A single point along x counts as no data even though a value follows it. The case stands
    // apart from the list because its text holds the file's path a second time, which is known
    // only once the parse object exists.
    TableParse no_data;
    EXPECT_FALSE(no_data.read("DEFINITIONS u0 = TABLE(\"t.tbl\", x)", {{"t.tbl", "x 1 0 DATA 5"}}));
    EXPECT_EQ(no_data.raised.message, no_data.path("t.tbl") + ": Table <" + no_data.path("t.tbl") +
                                          "> Has NO DATA\nPlease EXIT Calydor and repair it.");
}

// Unlike the places in table files, these columns point at the start of a token. It may be the
// token after the faulty one: in BLOCK(2) TABLE(...) the fraction is at column 24, but the error
// is placed at 27, where TABLE begins.
TEST(PDETableActions, StatementErrorsArePlacedInTheDescriptor) {
    struct Case {
        const char* body;
        std::string message;
        int line, column;
    };
    // Some limits worth knowing: equal neighbours such as 1, 1 are not ascending. The point limit
    // applies to the product of the axes, 5000 * 5000 = 25000000, and is reported at y, the axis
    // that exceeds it. The 3D spline error expects 0, 0, the defaults of Raised.
    const Case cases[] = {
        {"DEFINITIONS u0 = TABLE(\"none.tbl\")", "Missing TABLE File ", 2, 24},
        {"DEFINITIONS u0 = SMOOTH(1, 2) TABLE(\"none.tbl\")", "Missing TABLE File ", 2, 37},
        {"DEFINITIONS A = ARRAY [0]  k = TABULATE VERSUS x(A) : x", "Empty List", 2, 48},
        {"DEFINITIONS f = 1  u0 = TABLE(f)", "File Name Expected", 2, 31},
        {"DEFINITIONS TABLEDEF(f, a)", "File Name Expected", 2, 22},
        {"DEFINITIONS u0 = TABLE(\"t.tbl\", pi)", "Bad dependency selector", 2, 33},
        {"DEFINITIONS u0 = BLOCK TABLE(\"t2.tbl\")", "Only 1D Tables can be BLOCKed", 2, 24},
        {"DEFINITIONS u0 = BLOCK(2) TABLE(\"t.tbl\")", "The BLOCK fraction must lie between 0 and 1", 2, 27},
        {"VARIABLES u\nDEFINITIONS u0 = SMOOTH(u) TABLE(\"t.tbl\")", "A Constant value is required", 3, 28},
        {"DEFINITIONS k = TABULATE VERSUS x(0, 1, 1) : x", "Table Coordinates must be ascending", 2, 33},
        {"DEFINITIONS k = TABULATE VERSUS x(0, y) : x", "A Constant value is required", 2, 35},
        {"DEFINITIONS k = TABULATE VERSUS w(0, 1) : w", std::string("Surrogate TABLE coordinates must be known names\n"
                                                             "(In order that value may later be computed.)"), 2, 33},
        {"DEFINITIONS A = ARRAY (1, 2)  k = TABULATE VERSUS A(0, 1) : 1", "Bad dependency selector", 2, 51},
        {"DEFINITIONS k = TABULATE VERSUS x(0, 1) FOR x(0, 1) : x", "Duplicate Table Coordinate Name", 2, 45},
        {"COORDINATES CARTESIAN3\nVARIABLES u\nDEFINITIONS k = TABULATE VERSUS x(0, 1) FOR y(0, 1) FOR z(0, 1) FOR u(0, 1) : x",
         "Too many TABLE coordinates (at most 3)", 4, 69},
        {"DEFINITIONS k = TABULATE VERSUS x(0, 1, 2, 3) : LIST(1, 2, 3, 4, 5)", "Wrong number of entries.", 2, 54},
        {"DEFINITIONS k = TABULATE VERSUS x(0, 1) : LIST((1, 2), (3, 4))",
         "Data dimensionality does not match declaration.", 2, 48},
        {"DEFINITIONS k = TABULATE VERSUS x(0, 1) FOR y(0, 1) : LIST((1, 2), (3, 4, 5))",
         "Incompatible Row Length (2 : 3)", 2, 69},
        {"DEFINITIONS k = TABULATE VERSUS x(0, 1) FOR y(0, 1, 2) : LIST((1, 2), (3, 4))", "Wrong number of entries.",
         2, 63},
        {"DEFINITIONS c = 2  B = ARRAY (1, c*x)  k = TABULATE VERSUS x(B) : x", "A Constant value is required", 2, 62},
        {"DEFINITIONS a = 2  k = TABULATE VERSUS x(a) : x", "Name is not an ARRAY", 2, 42},
        {"VARIABLES u\nDEFINITIONS k = TABULATE VERSUS x(0, 1) : u", "A Constant value is required", 3, 43},
        {"DEFINITIONS k = TABULATE VERSUS x(1 BY 1 TO 5000) FOR y(1 BY 1 TO 5000) : x",
         "Too many table points [25000000] of at most [16777216]", 2, 55},
        {"COORDINATES CARTESIAN3\nDEFINITIONS k = SPLINE TABULATE VERSUS x(0, 1) FOR y(0, 1) FOR z(0, 1) : x",
         "3D Spline Tables are not supported", 0, 0},
    };
    for (const Case& c : cases) {
        TableParse p;
        // Both files are written for every case, whether its body uses them or not, while none.tbl
        // is never written, which is what makes it missing.
        EXPECT_FALSE(p.read(c.body, {{"t.tbl", "x 3 0 1 2 DATA 5 7 9"}, {"t2.tbl", "x 2 0 1 y 2 0 1 DATA 1 2 3 4"}}))
            << c.body;
        // The trailing blank marks a message that ends in a path known only at run time. back()
        // needs a non-empty string, so a new case must have a message.
        if (c.message.back() == ' ')   // the missing file's name follows
            EXPECT_EQ(p.raised.message, c.message + p.path("none.tbl")) << c.body;
        else
            EXPECT_EQ(p.raised.message, c.message) << c.body;
        EXPECT_EQ(p.raised.line, c.line) << c.body;
        EXPECT_EQ(p.raised.column, c.column) << c.body;
    }
}

TEST(PDETableActions, TableFilesLookUpTheirValues) {
    TableParse p;
    // two.tbl also checks the file syntax: a remark in braces, a remark from ! to the end of the
    // line, and the keyword data in lower case.
    ASSERT_TRUE(p.read("VARIABLES u\n"
                       "DEFINITIONS\n"
                       "  a = TABLE(\"one.tbl\")\n"
                       "  b = TABLE(\"two.tbl\")\n"
                       "  c = TABLE(\"three.tbl\", x, y, u)\n"
                       "  d = TABLE(\"one.tbl\", y)\n",
                       {{"one.tbl", "x 3 0 1 2 DATA 5 7 9"},
                        {"two.tbl", "{ two axes } x 2 0 1 y 2 0 10 ! values\n data 1 2 3 4"},
                        {"three.tbl", "p 2 0 1 q 2 0 1 r 2 0 1 DATA 0 1 2 3 4 5 6 7"}}))
        << p.raised.message;
    // Interpolation is linear between neighbours: 0.5 lies halfway from 5 to 7, and 1.75 gives 7 +
    // 0.75 * 2 = 8.5. At the centre of a cell the result is the mean of its corners, 2.5 for
    // values 1 to 4 and 3.5 for 0 to 7.
    EXPECT_DOUBLE_EQ(p.at("a", 0.5), 6);
    EXPECT_DOUBLE_EQ(p.at("a", 1.75), 8.5);
    EXPECT_DOUBLE_EQ(p.at("b", 0.5, 5), 2.5);
    EXPECT_DOUBLE_EQ(p.at("b", 1, 10), 4);
    EXPECT_DOUBLE_EQ(p.at("c", 0.5, 0.5, 0.5), 3.5);
    // The names after the file name say what the axes are: x, y, then u (4 + its number).
    const Table& c = p.table_of("c");
    EXPECT_EQ(c.dimension, 3);
    EXPECT_EQ(c.dependency[0], 1);
    EXPECT_EQ(c.dependency[1], 2);
    EXPECT_EQ(c.dependency[2], 5);
    // The same file serves a and d; the selector y in the statement overrides the axis name x
    // written in the file.
    EXPECT_EQ(p.table_of("d").dependency[0], 2);
    EXPECT_EQ(p.table_of("a").name, BString(p.path("one.tbl").c_str()));
}

TEST(PDETableActions, ModifiersShapeTheInterpolation) {
    TableParse p;
    ASSERT_TRUE(p.read("DEFINITIONS\n"
                       "  w = 0.25\n"
                       "  plain = TABLE(\"s.tbl\")\n"
                       "  unchanged = SMOOTH(0) TABLE(\"s.tbl\")\n"
                       "  smoothed = SMOOTH(w) TABLE(\"s.tbl\")\n"
                       "  steps = BLOCK TABLE(\"b.tbl\")\n"
                       "  wide = BLOCK(0.5) TABLE(\"b2.tbl\")\n"
                       "  bend = SPLINE TABLE(\"s.tbl\")\n",
                       {{"s.tbl", "x 5 0 1 2 3 4 DATA 0 1 4 9 16"},
                        {"b.tbl", "x 3 0 1 2 DATA 5 7 9"},
                        {"b2.tbl", "x 2 0 10 DATA 3 4"}}))
        << p.raised.message;
    // A smoothing distance of 0 must leave the data exactly as a table without a modifier has
    // them.
    EXPECT_EQ(values_of(p.table_of("unchanged").interpolation->F1), "0 1 4 9 16");
    EXPECT_EQ(values_of(p.table_of("plain").interpolation->F1), "0 1 4 9 16");
    // A distance given by a definition smooths: the inner values move, the ends stay.
    const DVector& smoothed = p.table_of("smoothed").interpolation->F1;
    EXPECT_EQ(smoothed[1], 0);
    EXPECT_EQ(smoothed[5], 16);
    EXPECT_GT(std::fabs(smoothed[3] - 4), 1e-3);
    const DLinearTable& steps = *p.table_of("steps").interpolation;
    // BLOCK turns n points into 2n - 1: a value is held, then ramps to the next across a band
    // centred on the next coordinate. With spacing 1 the default band is 0.1 wide, so 5 holds up
    // to 0.95 and 7 is reached at 1.05.
    EXPECT_EQ(values_of(steps.X), "0 0.95 1.05 1.95 2.05");
    EXPECT_EQ(values_of(steps.F1), "5 5 7 7 9");
    const DLinearTable& wide = *p.table_of("wide").interpolation;
    // The fraction scales with the spacing: 0.5 of 10 is a band 5 wide around 10, from 7.5 to
    // 12.5. The last value is therefore reached only beyond the last coordinate of the file.
    EXPECT_EQ(values_of(wide.X), "0 7.5 12.5");
    EXPECT_EQ(values_of(wide.F1), "3 3 4");
    // The spline passes through the squares and bends below their chords between.
    EXPECT_TRUE(p.table_of("bend").spline_flag);
    EXPECT_NEAR(p.at("bend", 3), 9, 1e-9);
    // The chord from 4 to 9 is 6.5 at this point and the square is 6.25, so the bound of 6.4 fails
    // if the lookup falls back to linear interpolation.
    EXPECT_LT(p.at("bend", 2.5), 6.4);
}

TEST(PDETableActions, TabledefDefinesOneNamePerDataBlock) {
    TableParse p;
    ASSERT_TRUE(p.read("DEFINITIONS\n"
                       "  TABLEDEF(\"two.tbl\", lo, hi)\n"
                       "  BLOCK TABLEDEF(\"two.tbl\", blo, bhi)\n"
                       "  n = 1\n",
                       {{"two.tbl", "x 3 0 1 2 DATA 1 2 3 DATA 10 20 30"}}))
        << p.raised.message;
    // Names take the DATA blocks in order: lo reads 1 2 3 and hi reads 10 20 30, giving 2.5 and 25
    // halfway between the last two points.
    EXPECT_DOUBLE_EQ(p.at("lo", 1.5), 2.5);
    EXPECT_DOUBLE_EQ(p.at("hi", 1.5), 25);
    // Two names from one file are still two tables with their own indexes; what they have in
    // common is the file name and the axis values.
    EXPECT_NE(p.table_of("lo").index, p.table_of("hi").index);
    EXPECT_EQ(p.table_of("hi").name, p.table_of("lo").name);
    EXPECT_EQ(values_of(p.table_of("hi").coordinates[1]), "0 1 2");
    // The modifier before TABLEDEF reaches the tables of both names, not just the first.
    EXPECT_EQ(values_of(p.table_of("bhi").interpolation->F1), "10 10 20 20 30");
    EXPECT_EQ(values_of(p.table_of("blo").interpolation->F1), "1 1 2 2 3");
    EXPECT_EQ(p.dump("n"), " 1");   // the definitions go on after the tables
}

TEST(PDETableActions, TabulateEvaluatesItsExpressionAtEveryGridPoint) {
    TableParse p;
    ASSERT_TRUE(p.read("VARIABLES u\n"
                       "DEFINITIONS\n"
                       "  k = TABULATE VERSUS x(0, 1, 2) FOR y(0, 1, 2, 3) : x + 10*y\n"
                       "  c = 3  g = c*x\n"
                       "  h = TABULATE VERSUS x(0 BY 0.25 TO 1) : g + 1\n"
                       "  s = TABULATE FOR u(1, 2) FOR y(5, 6) FOR x(0, 1) : u*100 + y*10 + x\n"
                       "  M = MATRIX [2, 3] ((1, 2, 3), (4, 5, 6))\n"
                       "  A = ARRAY (0, 2, 4)\n"
                       "  l = TABULATE VERSUS x(A) : LIST(1, 3, 7)\n"
                       "  q = TABULATE VERSUS x(0, 1) FOR y(0, 1) : LIST((1, 2), (3, 4))\n"
                       "  after = x\n"))
        << p.raised.message;
    const Table& k = p.table_of("k");
    ASSERT_EQ(k.dimension, 2);
    // This has to be an ASSERT, since the loop below indexes four rows and would run past a
    // shorter list.
    ASSERT_EQ(k.values2.length(), 4);
    std::string rows;
    for (int j = 1; j <= 4; ++j) rows += "(" + values_of(k.values2[j]) + ")";
    // The first coordinate runs within a row and the second picks the row, so values2[2] holds y =
    // 1 for x = 0, 1, 2: 10 11 12.
    EXPECT_EQ(rows, "(0 1 2)(10 11 12)(20 21 22)(30 31 32)");
    EXPECT_EQ(k.dependency[0], 1);
    EXPECT_EQ(k.dependency[1], 2);
    EXPECT_EQ(k.name, "Internal");
    // A definition of the coordinate is evaluated at the table's points too.
    EXPECT_EQ(values_of(p.table_of("h").coordinates[1]), "0 0.25 0.5 0.75 1");
    // g stands for 3*x, so the point 0.25 gives 0.75 + 1 = 1.75; a g fixed before the table was
    // built could not vary along the row.
    EXPECT_EQ(values_of(p.table_of("h").values1), "1 1.75 2.5 3.25 4");
    const Table& s = p.table_of("s");
    EXPECT_EQ(s.dependency[0], 5);   // the variable u
    // The indexes run from the last declared axis to the first, [x][y][u], so this is 2*100 + 5*10
    // + 1 = 251.
    EXPECT_EQ(s.values3[2][1][2], 251);   // x = 1, y = 5, u = 2
    // Here the order is that of the declaration, u, y, x: 150 + 55 + 0.5 = 205.5.
    EXPECT_DOUBLE_EQ(p.at("s", 1.5, 5.5, 0.5), 205.5);
    EXPECT_EQ(values_of(p.table_of("l").coordinates[1]), "0 2 4");
    // The points come from array A and the values from the LIST, paired by position: 3 lies
    // halfway between 2 and 4, so the result is halfway between 3 and 7.
    EXPECT_DOUBLE_EQ(p.at("l", 3), 5);
    // An earlier MATRIX's row length does not bind the rows of a LIST.
    EXPECT_NEAR(p.at("q", 0.5, 0.5), 2.5, 1e-9);
    EXPECT_NE(k.index, p.table_of("h").index);
    // The coordinate names leave with the table: x is the coordinate again.
    EXPECT_EQ(p.dump("after"), "X");
}

// Time is table code 4 whichever way it is named; its coordinate number would read as
// the second variable.
TEST(PDETableActions, TimeIsTheFourthDependency) {
    TableParse p;
    ASSERT_TRUE(p.read("VARIABLES u, v\n"
                       "DEFINITIONS\n"
                       "  a = t\n"
                       "  k = TABULATE VERSUS t(0, 1) : 2*t\n"
                       "  f = TABLE(\"t.tbl\", t)\n",
                       {{"t.tbl", "x 2 0 1 DATA 3 4"}}))
        << p.raised.message;
    // Variables are numbered from 5 up, so 4 cannot be mistaken for u or v. For f, the selector t
    // again replaces the axis name x of the file.
    EXPECT_EQ(p.table_of("k").dependency[0], 4);
    EXPECT_EQ(values_of(p.table_of("k").values1), "0 2");
    EXPECT_EQ(p.table_of("f").dependency[0], 4);
}

}  // namespace
