// The TABLE file reader: files written into a descriptor's folder, read into the run's
// tables, and the errors with their places in the table file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/table.h"
#include "language/descriptor/table_reader.h"

namespace {

using pde_test::failure_of;

// Holds what a reading needs: a folder for the files, a run with its names, and the list receiving
// the tables. The reader is given pointers to the run and the list, and being declared after them
// it is destroyed before them.
struct TableFile : ::testing::Test {
    pde_test::ScriptFolder scripts;
    pde_test::FakeRun run;
    TableList list;
    std::unique_ptr<TableReader> reader;   // kept: a failed reading's file is its error's place
    TextLoc statement;

    TableFile() {
        run.folder = scripts.path();
        run.build_coordinates(0);   // X and Y
        // A place no table file here produces, with no file attached, so an error at 7:12 can be
        // told from one inside the table.
        statement.set(nullptr, 7, 12, 7, 20);
    }
    // A name of the descriptor: kind and index.
    void declare(const char* name, int kind, int index) {
        // Tests declare names in capitals and the files use them in small letters: an axis `u`
        // finds the entry `U`.
        auto* entry = new IDRecord(BString(name));
        entry->kind = kind;
        entry->index = static_cast<uint16_t>(index);
        run.nest.table(1)->insert(entry);
    }
    // Reads the file into `targets` tables (a TABLEDEF of that many names), the
    // statement naming the dependencies given; the first table.
    Table& read(const std::string& text, int targets = 1, std::initializer_list<int> named = {},
                const char* name = "t.tbl") {
        scripts.write(name, text);
        return read_named(name, targets, named);
    }
    Table& read_named(const char* name, int targets = 1, std::initializer_list<int> named = {}) {
        // Targets and named dependencies are given before `read`, which depends on both: it checks
        // the number of DATA blocks against the targets and lets a named dependency replace the
        // axis name. The file must be open by then as well.
        Table* first = list.add(BString(name));
        reader = std::make_unique<TableReader>(first);
        reader->bind(&run, &list, statement);
        // Starts at 2 because the first table was handed over in the constructor. The further
        // targets carry the same file name.
        for (int k = 2; k <= targets; ++k) reader->add_target(*list.add(BString(name)));
        for (int code : named) reader->name_dependency(code);
        reader->open(BString(name));
        reader->read();
        // The reference stays good when more tables are added, because the list keeps its tables
        // in place as it grows.
        return *first;
    }
    std::string path(const char* name = "t.tbl") const { return scripts.path() + name; }
};

const char* kRepair = "\nPlease EXIT Calydor to repair the file.";

TEST_F(TableFile, ErrorsNameTheirPlaceInTheTableFile) {
    struct Case {
        const char* text;
        std::string message;
        int line, column;
    };
    // The column is the one just past the symbol that reveals the fault: in `x 3 0 2 1` the
    // falling 1 is in column 9 and the error at 10. An axis is checked once its count is read, so
    // the unknown `w` is reported in column 4, after the 2. Data positions run with x fastest: the
    // fifth value of a 2 by 2 grid would be the first of a third row, [3][1].
    const Case cases[] = {
        {"x 3 0 1 2\nDATA 5 7 9 11", std::string("Too many data points [4] of [3]") + kRepair, 2, 14},
        {"x 2 0 1 y 2 0 1 DATA 1 2 3 4 5", std::string("Too many data points [3][1] of [2][2]") + kRepair, 1, 31},
        {"x 2 0 1 y 2 0 1 u 2 0 1 DATA 1 2 3 4 5 6 7 8 9",
         std::string("Too many data points [3][1][1] of [2][2][2]") + kRepair, 1, 47},
        {"x 3 0 2 1 DATA 1 2 3", "Table coordinates must be monotonic increasing.", 1, 10},
        {"x 3 0 1 DATA 1 2 3", "Wrong Number of Coordinate Points\nPlease EXIT Calydor to repair the file.", 1, 13},
        {"x 2 0 1 y 3 0 1 u 2", "Wrong Number of Coordinate Points\nPlease EXIT Calydor to repair the file.", 1, 20},
        {"x 3 0 1 2 3 DATA", "Too Many Coordinate Points", 1, 12},
        {"x 3.0 0 1 2 DATA 1 2 3", "Illegal Symbol", 1, 6},
        {"DATA 1 2", "Illegal Symbol", 1, 5},
        {"x 2 0 1 DATA 1 2\nx 2 0 1", "Illegal Symbol", 2, 2},
        {"x 2 0 1 DATA 1 ; 2", "Illegal Character", 1, 17},
        {"x 2 0 1 DATA 1 12345678901234567890", "Integer Overflow (>9 digits)", 1, 36},
        {"w 2 0 1 DATA 1 2", "UNDEFINED NAME", 1, 4},
        {"s 2 0 1 DATA 1 2", "Unknown Dependency", 1, 4},
        {"phi 2 0 1 DATA 1 2", "Unknown Dependency", 1, 6},
    };
    // U is a valid dependency. S and PHI are known names that cannot be one, a string and a
    // coordinate of index 5, so they give "Unknown Dependency", whereas the undeclared `w` gives
    // "UNDEFINED NAME".
    declare("U", idkind::Variable, 1);
    declare("S", idkind::String, 1);
    declare("PHI", idkind::Coordinate, 5);
    for (const Case& c : cases) {
        // Empties the list, so that a table left half read by the previous case is gone before the
        // next is added.
        Table::destruct(list);
        pde_test::Failure f = failure_of([&] { read(c.text); });
        EXPECT_EQ(f.message, c.message) << c.text;
        EXPECT_EQ(f.line, c.line) << c.text;
        EXPECT_EQ(f.column, c.column) << c.text;
    }
}

// A single point leaves no interval to interpolate in, so a count of 1 is treated as having no
// data even though a value follows.
TEST_F(TableFile, APointCountBelowTwoHasNoDataAndQuotesTheFile) {
    pde_test::Failure f = failure_of([&] { read("x 1 0 DATA 5"); });
    EXPECT_EQ(f.message, "Table <" + path() + "> Has NO DATA\nPlease EXIT Calydor and repair it.");
    try {
        // Reads again with the kept reader because the file of the place is taken from the
        // exception itself, not from the message, line and column that `failure_of` reports.
        reader->read();
    } catch (const RTException& e) {
        ASSERT_TRUE(e.place() && e.place()->file);
        EXPECT_EQ(std::string(e.place()->file->path_ref().c_str()), path());   // the table file, not the descriptor
    }
}

// Faults of earlier readers: each of these files was taken with a silent loss, an
// overrun or an allocation sized by the file.
TEST_F(TableFile, RefusesWhatTheGridCannotHold) {
    // All 4096 x points are written out, since too few would bring the wrong-number error first.
    // The y count of 4097 then makes 4096 * 4097 = 16781312 points, 4096 above the limit, and is
    // refused before the y points are read.
    std::string wide = "x 4096";
    for (int i = 1; i <= 4096; ++i) wide += " " + std::to_string(i);
    wide += " y 4097 0";
    struct Case {
        std::string text;
        int targets;
        std::string message;
    };
    // Both ends of the counts are tested: blocks against targets, and values against the grid when
    // a block ends, either at the next DATA or at the end of the file. The 9999999999999999999 is
    // beyond a signed 64-bit integer but within an unsigned one, and the message must still quote
    // it in full.
    const Case cases[] = {
        {"x 2 0 1 y 2 0 1 u 2 0 1 v 2 0 1 DATA", 1, std::string("Too many TABLE coordinates (at most 3)") + kRepair},
        {"x 2 0 1 DATA 1 2 DATA 3 4", 1, std::string("Too many DATA blocks [2] of [1]") + kRepair},
        {"x 2 0 1 DATA 1 2", 2, std::string("Too few DATA blocks [1] of [2]") + kRepair},
        {"x 3 0 1 2 DATA 5 7", 1, std::string("Too few data points [2] of [3]") + kRepair},
        {"x 2 0 1 y 2 0 1 DATA 1 2 3 DATA 1 2 3 4", 2, std::string("Too few data points [3] of [4]") + kRepair},
        {"x 99999999999 0 1", 1, std::string("Too many table points [99999999999] of at most [16777216]") + kRepair},
        {"x 9999999999999999999 0", 1,
         std::string("Too many table points [9999999999999999999] of at most [16777216]") + kRepair},
        {wide, 1, std::string("Too many table points [16781312] of at most [16777216]") + kRepair},
    };
    declare("U", idkind::Variable, 1);
    declare("V", idkind::Variable, 2);
    for (const Case& c : cases)
        EXPECT_EQ(failure_of([&] { read(c.text, c.targets); }).message, c.message) << c.text.substr(0, 40);
}

TEST_F(TableFile, OneTwoAndThreeAxesLookUpLinearly) {
    declare("U", idkind::Variable, 1);
    struct Case {
        const char* text;
        int dimension;
        // Quantity codes, one per axis and 0 for an unused one: 1 is x, 2 is y, and the variable U
        // of index 1 is 5.
        int codes[3];
        DPoint3 at;
        double value;
    };
    // Hand-worked values. At 1.75 the last interval gives 7 + 0.75 * (9 - 7) = 8.5. The four
    // values of the 2D table are stored with x running fastest, so the second belongs to (1, 0)
    // and the third to (0, 10). The cube at its centre gives 1 + 0.5 + 1 + 2 = 4.5.
    const Case cases[] = {
        {"x 3 0 1 2 DATA 5 7 9", 1, {1, 0, 0}, {0.5, 0, 0}, 6},
        {"x 3 0 1 2 DATA 5 7 9", 1, {1, 0, 0}, {1.75, 0, 0}, 8.5},
        {"x 2 0 1 y 2 0 10 DATA 1 2 3 4", 2, {1, 2, 0}, {1, 0, 0}, 2},
        {"x 2 0 1 y 2 0 10 DATA 1 2 3 4", 2, {1, 2, 0}, {0, 10, 0}, 3},
        {"x 2 0 1 y 2 0 10 DATA 1 2 3 4", 2, {1, 2, 0}, {0.5, 5, 0}, 2.5},
        // f = 1 + x + 2y + 4u on the unit cube
        {"x 2 0 1 y 2 0 1 u 2 0 1 DATA 1 2 3 4 5 6 7 8", 3, {1, 2, 5}, {0.5, 0.5, 0.5}, 4.5},
        {"x 2 0 1 y 2 0 1 u 2 0 1 DATA 1 2 3 4 5 6 7 8", 3, {1, 2, 5}, {1, 0, 1}, 6},
    };
    for (const Case& c : cases) {
        Table& t = read(c.text);
        EXPECT_EQ(t.dimension, c.dimension) << c.text;
        // Axes count from 0 in `dependency` but from 1 in `coordinates`.
        for (int a = 0; a < 3; ++a) EXPECT_EQ(t.dependency[a], c.codes[a]) << c.text << " axis " << a + 1;
        // A table just read holds data alone. Even the plain linear form has to be built by
        // `modify` before `lookup` can be used.
        t.modify(table_modifier::none, nullptr, nullptr, run);
        EXPECT_DOUBLE_EQ(t.lookup(c.at, 0, 0), c.value) << c.text;
    }
}

TEST_F(TableFile, NumbersSignsCommentsAndKeywordCase) {
    struct Case {
        const char* text;
        double first, last;   // the first coordinate's two values, or the data
        bool data;
    };
    // Signs may be repeated and multiply out, so `- - 3` is 3 and `+ - 2.5` is -2.5. Comments in
    // braces nest. A count may be written in hexadecimal, as 0x2, although 3.0 was refused as a
    // count above. Equal neighbours pass because coordinates need only not fall.
    const Case cases[] = {
        {"x 2 0 1 DATA - - 3 + - 2.5", 3, -2.5, true},
        {"x 2 0 1 data 1 2", 1, 2, true},
        {"x 2 0 1 Data 1 2", 1, 2, true},
        {"x 2 { a {nested} comment } 0 /* another */ 1 ! to the end\nDATA 1 2", 0, 1, false},
        {"'x' 2 0 1 DATA 1 2", 0, 1, false},
        {"x 0x2 0 1e1 DATA 1 2", 0, 10, false},
        {"x 3 0 1 1 DATA 1 2 3", 0, 1, false},   // equal coordinates are accepted
        // all 64 bits of an unsigned integer are magnitude
        {"x 2 0 9999999999999999999 DATA 1 2", 0, 9999999999999999999.0, false},
    };
    for (const Case& c : cases) {
        Table& t = read(c.text);
        // Rows testing the number forms look at the data; the others look at the x axis. Both
        // arrays count from 1.
        const DVector& v = c.data ? t.values1 : t.coordinates[1];
        ASSERT_GE(v.length(), 2) << c.text;
        EXPECT_EQ(v[1], c.first) << c.text;
        EXPECT_EQ(v[v.length()], c.last) << c.text;
    }
}

TEST_F(TableFile, AxisNamesGiveTheirQuantities) {
    declare("U", idkind::Variable, 2);
    declare("P", idkind::Parameter, 3);
    struct Case {
        const char* text;
        std::initializer_list<int> named;
        int code;
    };
    // The code is built from the kind and the index: a variable is 4 plus its index, so U with
    // index 2 gives 6, and a parameter is 100 plus its index, so P with index 3 gives 103. A code
    // named in the statement is taken without regard to the axis name.
    const Case cases[] = {
        {"x 2 0 1 DATA 1 2", {}, 1},
        {"y 2 0 1 DATA 1 2", {}, 2},
        {"u 2 0 1 DATA 1 2", {}, 6},
        {"p 2 0 1 DATA 1 2", {}, 103},
        {"x 2 0 1 DATA 1 2", {2}, 2},     // the statement's name wins
        {"w 2 0 1 DATA 1 2", {6}, 6},     // an unknown name is fine once the statement names it
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.text, 1, c.named).dependency[0], c.code) << c.text;
    // None of the axes above was time, so the run must not have been marked.
    EXPECT_FALSE(run.parsed.time_dependent);
}

TEST_F(TableFile, AnAxisNamedByTheTimeCoordinateMakesTheRunTimeDependent) {
    // Makes sure that T is not declared beforehand, so that the entry found after the reading can
    // only have come from it.
    ASSERT_EQ(pde_symbols::find(*run.nest.table(1), BString("T")), nullptr);
    Table& t = read("t 2 0 1 DATA 1 2");
    EXPECT_EQ(t.dependency[0], 4);
    EXPECT_TRUE(run.parsed.time_dependent);
    IDRecord* time = pde_symbols::find(*run.nest.table(1), BString("T"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->kind, idkind::Coordinate);
    // The entry added by the first reading is now in the name table; the result must be the same
    // code 4 by this other route.
    EXPECT_EQ(read("T 2 0 1 DATA 1 2").dependency[0], 4);   // now found as a coordinate
}

TEST_F(TableFile, TwoDataBlocksFillTwoTablesOnOneGrid) {
    // The grid is written once and both tables receive it. Each DATA block fills the next target
    // in the order they were added.
    Table& a = read("x 3 0 1 2 y 2 0 5\nDATA 1 2 3 4 5 6\nDATA 10 20 30 40 50 60", 2);
    Table& b = list[2];
    for (Table* t : {&a, &b}) {
        EXPECT_EQ(t->dimension, 2);
        EXPECT_EQ(t->coordinates[1].length(), 3);
        EXPECT_EQ(t->coordinates[2][2], 5);
        EXPECT_EQ(t->dependency[1], 2);
    }
    // Values are indexed by y first, then x, while the file runs through x first. In the second
    // block 20 is therefore at [1][2] and 40, the first value of the second row, at [2][1].
    EXPECT_EQ(a.values2[2][3], 6);
    EXPECT_EQ(b.values2[1][2], 20);
    EXPECT_EQ(b.values2[2][1], 40);
}

TEST_F(TableFile, TheDescriptorsFolderComesBeforeTheWorkingFolder) {
    pde_test::ScriptFolder working;
    std::filesystem::path saved = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it has to be put back, or later tests
    // would run in this one.
    std::filesystem::current_path(working.path());
    working.write("t.tbl", "x 2 0 1 DATA 100 200");
    working.write("only_here.tbl", "x 2 0 1 DATA 7 8");
    scripts.write("t.tbl", "x 2 0 1 DATA 1 2");
    Table& near = read_named("t.tbl");
    EXPECT_EQ(near.values1[1], 1);
    // The table's name becomes the full path when the file was found in the descriptor's folder,
    // and stays as given when it came from the working folder.
    EXPECT_EQ(std::string(near.name.c_str()), path());
    Table& far = read_named("only_here.tbl");
    EXPECT_EQ(far.values1[1], 7);
    EXPECT_EQ(std::string(far.name.c_str()), "only_here.tbl");
    pde_test::Failure missing = failure_of([&] { read_named("none.tbl"); });
    std::filesystem::current_path(saved);
    // With neither folder holding the file, the message names the path in the descriptor's folder.
    // No table file is open to point into, so the place is that of the statement.
    EXPECT_EQ(missing.message, "Missing TABLE File " + path("none.tbl"));
    EXPECT_EQ(missing.line, 7);   // at the statement
    EXPECT_EQ(missing.column, 12);
}

TEST_F(TableFile, NoNameTableNoReading) {
    // This run never gets `build_coordinates`, so it has no name table. The file exists and opens;
    // the error comes from `read`, which needs names to look up its axes.
    pde_test::FakeRun bare;
    Table* t = list.add(BString("t.tbl"));
    scripts.write("t.tbl", "x 2 0 1 DATA 1 2");
    bare.folder = scripts.path();
    reader = std::make_unique<TableReader>(t);
    reader->bind(&bare, &list, statement);
    reader->open(BString("t.tbl"));
    EXPECT_EQ(failure_of([&] { reader->read(); }).message, "NO NAME TABLE SELECTED.");
}

}  // namespace
