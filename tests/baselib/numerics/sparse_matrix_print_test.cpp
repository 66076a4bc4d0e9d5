// The debug prints of the sparse matrix: row prints with their runs of dots, the named
// prints, dense tables, pattern, block and band maps, the fill line; and the prints of
// the single-precision points.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/number_text.h"
#include "baselib/containers/point_records.h"
#include "baselib/numerics/sparse_matrix.h"
#include "support/capture.h"
#include "support/sparse_matrices.h"

using sparse_test::Row;
using sparse_test::set_rows;
using test_support::mask_addresses;
using test_support::TempFile;

namespace {

// The prints write to a FILE*, so the output goes through a temporary file and is read back as
// text before that file object ends.
template <class Print>
std::string printed(Print print) {
    TempFile file;
    print(file.get());
    return file.text();
}

// One printed entry: the column in five places, the number right-aligned in ten, and a blank, 18
// characters when both fit. Going through number_text with the class's own digit count keeps the
// tests independent of how numbers are written.
std::string entry(int column, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%5d)%10s ", column, number_text(SparseMatrix::kDefaultDigits, value).c_str());
    return buffer;
}

// getline drops the line ends, so a closing newline adds no empty last element, while an empty
// line in between is kept. The line counts in the tests depend on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(SparseMatrixPrint, EmptyRowsBecomeARunOfDotsOnALineOfTheirOwn) {
    SparseMatrix a;
    set_rows(a, 5, {{{1, 2}}, {}, {}, {}, {{5, -1}}});
    // The three addresses vary from run to run, so mask_addresses turns them into @%p before the
    // comparison.
    auto row_header = [&](int i) { return "ROW " + std::to_string(i) + " OF 5 @%p MAP @%p DATA @%p\n"; };
    // Rows 2 to 4 are empty and give one dot each. The line break before the dots closes the
    // entries of row 1, and the one after them must come before the header of row 5.
    EXPECT_EQ(mask_addresses(printed([&](FILE* f) { a.print(f, "A"); })),
              "\nA\n" + row_header(1) + entry(1, 2) + "\n...\n" + row_header(5) + entry(5, -1) + "\n");
    // a print ending in dots closes their line
    EXPECT_EQ(printed([&](FILE* f) { a.print_block(f, 2, 1, 3, 5, "B"); }), "\nB\n...\n");
    // Zero rows requested: the title still appears, but no dot and no closing line.
    EXPECT_EQ(printed([&](FILE* f) { a.print_block(f, 1, 1, 0, 5, "C"); }), "\nC\n");
}

TEST(SparseMatrixPrint, FiveEntriesToALine) {
    SparseMatrix a;
    Row r;
    for (int c = 1; c <= 9; ++c) r.push_back({c, c * 1.5});
    set_rows(a, 9, {r, {}});
    int counter = 0;
    // The 7 is a number of columns, not the last one: starting at 2 it covers columns 2 to 8. Five
    // go on the first line and two on the next, below the row header in lines[0].
    std::string text = printed([&](FILE* f) { a.print_row_range(f, 1, 2, 7, &counter); });
    std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 3u) << text;
    std::string first, second;
    for (int c = 2; c <= 6; ++c) first += entry(c, c * 1.5);
    for (int c = 7; c <= 8; ++c) second += entry(c, c * 1.5);
    EXPECT_EQ(lines[1], first);
    EXPECT_EQ(lines[2], second);
    // out of range rows print nothing, a row without entries in range a dot
    EXPECT_EQ(printed([&](FILE* f) { a.print_row_range(f, 10, 1, 9, &counter); }), "");
    EXPECT_EQ(printed([&](FILE* f) { a.print_row(f, 2, &counter); }), ".");
    // The counter belongs to the caller and is carried from call to call. After the single dot it
    // stands at 1.
    EXPECT_EQ(counter, 1);
}

TEST(SparseMatrixPrint, MappedPrintNamesVariablesAndNodesAndSkipsZeros) {
    SparseMatrix a;
    // The zeros in rows 1 and 2 are stored entries, so skipping them depends on their value and
    // not on the pattern. Row 2 still gets its header although nothing follows it.
    set_rows(a, 3, {{{1, 2}, {2, 0}, {3, 1}}, {{2, 0}}, {{1, 4}}});
    NVector var_of;
    var_of.push(1), var_of.push(2), var_of.push(1);
    LVector node_of;
    // The map is one entry shorter than the matrix, so row and column 3 are printed as U alone,
    // without a node number.
    node_of.push(7), node_of.push(7);   // row 3 has no node
    BStringVector names;
    names.push_text("U"), names.push_text("V");
    // Expected numbers come from the same formatting routine as the print, so only layout and
    // names are under test.
    const std::string two = number_text_default(2), one = number_text_default(1), four = number_text_default(4);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "\nM\nROW 1 (U.7): \n%8s(U.7) %8s(U) \nROW 2 (V.7): \nROW 3 (U): \n%8s(U.7) \n", two.c_str(),
                  one.c_str(), four.c_str());
    EXPECT_EQ(printed([&](FILE* f) { a.print_mapped(f, var_of, node_of, names, "M"); }), expected);
}

TEST(SparseMatrixPrint, DenseTableAndPatternRows) {
    SparseMatrix a;
    // Entry (1, 1) is absent. The dense table fills the gap with a formatted 0, whereas the
    // pattern print lists only the stored columns and shows no values.
    set_rows(a, 2, {{{2, 3}}, {{1, 1}, {2, 2}}});
    const std::string z = number_text_default(0), one = number_text_default(1), two = number_text_default(2),
                      three = number_text_default(3);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "\nD\n                 1         2    \n------------------------------\n"
                  "     1 | %10s %10s \n     2 | %10s %10s \n",
                  z.c_str(), three.c_str(), one.c_str(), two.c_str());
    EXPECT_EQ(printed([&](FILE* f) { a.print_dense(f, 1, 2, "D"); }), expected);
    EXPECT_EQ(printed([&](FILE* f) { a.print_pattern_rows(f, "P"); }), "\nP\nROW 1\n    2 \nROW 2\n    1     2 \n");
}

TEST(SparseMatrixPrint, PatternMapOfTwoHundredRowsUsesTwoElementsPerCharacter) {
    SparseMatrix a;
    std::vector<Row> rows;
    // Row 3 stores a 0 on its diagonal. It shares a character with row 4, whose 1 still produces
    // the X.
    for (int i = 1; i <= 200; ++i) rows.push_back({{i, i == 3 ? 0.0 : 1.0}});
    set_rows(a, 200, rows);
    std::vector<std::string> lines = lines_of(printed([&](FILE* f) { a.print_pattern_map(f, "P"); }));
    // Three heading lines, the first of them empty, and 200 / 2 = 100 map lines. The loop below
    // starts at index 3 for that reason.
    ASSERT_EQ(lines.size(), 103u);
    EXPECT_EQ(lines[2], "(Each X represents 2 elements)");
    EXPECT_EQ(lines[3], "X" + std::string(99, ' '));
    EXPECT_EQ(lines[4], " X" + std::string(98, ' '));   // rows 3 and 4: the last entry decides
    for (size_t k = 3; k < lines.size(); ++k) EXPECT_EQ(lines[k].size(), 100u);
    SparseMatrix odd;
    // 201 rows without entries: the division by 2 drops the remainder, so the map still has 100
    // lines.
    set_rows(odd, 201, std::vector<Row>(201));
    EXPECT_EQ(lines_of(printed([&](FILE* f) { odd.print_pattern_map(f, "P"); })).size(), 3u + 100);
}

TEST(SparseMatrixPrint, BandMapOfATridiagonalMatrix) {
    SparseMatrix a;
    set_rows(a, 3, {{{1, 2}, {2, 1}}, {{1, 1}, {2, 2}, {3, 1}}, {{2, 1}, {3, 2}}});
    // The numbers give how far a row reaches left and right of its diagonal, drawn as O between
    // the X marks. Row 1 reaches 0 to the left and 1 to the right, and it is indented by one place
    // so that the diagonals line up.
    EXPECT_EQ(printed([&](FILE* f) { a.print_band_map(f, "B"); }),
              "\nB\n(1 elements per column)\n    1|    0   OX  +1\n    2|   -1  XOX  +1\n    3|   -1  XO   +0\n");
}

TEST(SparseMatrixPrint, BlockMapCountsEntriesAndClampsLargeCounts) {
    SparseMatrix a;
    std::vector<Row> rows;
    for (int i = 1; i <= 10; ++i) {
        Row r;
        // Rows and columns 1 to 8 are completely filled, so the first block holds 8 * 8 = 64
        // entries, too many for a single character.
        for (int c = 1; c <= 10; ++c)
            if (i <= 8 && c <= 8) r.push_back({c, 1.0});
        if (i == 9) r = {{9, 1}, {10, 1}};
        // The entry in column 1 lies in the lower left block and is the 1 of the last map line.
        // The other three entries of rows 9 and 10 make the 3.
        if (i == 10) r = {{1, 1}, {10, 1}};
        rows.push_back(r);
    }
    set_rows(a, 10, rows);
    NVector sizes;
    // The size 0 block has no rows, yet it keeps a line and a column of dots in the map, so
    // positions still match the list of sizes.
    sizes.push(8), sizes.push(0), sizes.push(2);
    std::vector<std::string> lines = lines_of(printed([&](FILE* f) { a.print_block_map(f, "M", sizes); }));
    ASSERT_GE(lines.size(), 3u);
    // Counted from the end, so the test does not depend on how many lines come before the map.
    // Large counts end at Z, and a block without entries shows a dot.
    EXPECT_EQ(lines[lines.size() - 3], "( 8) Z..");   // 64 entries
    EXPECT_EQ(lines[lines.size() - 2], "( 0) ...");
    EXPECT_EQ(lines[lines.size() - 1], "( 2) 1.3");
    EXPECT_EQ(lines[lines.size() - 4], "Matrix Block Map (Showing number of nonzero entries in each block)");
}

TEST(SparseMatrixPrint, FillLineAndMatricesWithoutRows) {
    SparseMatrix a;
    set_rows(a, 3, {{{1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {2, 1}}, {{2, 1}, {3, 1}}});
    // N2 is the full square, 3 * 3, and Fill the number of stored entries, 3 + 2 + 2.
    EXPECT_EQ(printed([&](FILE* f) { a.print_fill(f, "F"); }), "\nF N2=9 Fill=7\n");
    SparseMatrix none;
    // Without rows the fill line is left out together with its title, while the other two prints
    // still write theirs.
    EXPECT_EQ(printed([&](FILE* f) { none.print_fill(f, "F"); }), "");
    EXPECT_EQ(printed([&](FILE* f) { none.print(f, "T"); }), "\nT\n");
    EXPECT_EQ(printed([&](FILE* f) { none.print_band_map(f, "T"); }), "\nT\n");
}

TEST(SparseMatrixPrint, BlocksThroughTheirMaps) {
    SparseMatrix a;
    set_rows(a, 3, {{{1, 1}, {3, 2}}, {{2, 3}}, {{1, 4}, {3, 5}}});
    LVector2 maps;
    maps.Resize(2, 0);
    // Block 1 collects rows and columns 1 and 3, block 2 only number 2. Inside a block they are
    // numbered anew from 1.
    maps[1].push(1), maps[1].push(3);
    maps[2].push(2);
    std::string text = mask_addresses(printed([&](FILE* f) { a.print_blocks(f, maps, "S"); }));
    // Column 3 of the matrix appears as column 2 of the block, with the value 2 from (1, 3). The
    // header counts the two rows of the block, not the three of the matrix.
    EXPECT_NE(text.find("\nS[1][1]\nROW 1 OF 2 @%p MAP @%p DATA @%p\n" + entry(1, 1) + entry(2, 2)), std::string::npos)
        << text;
    // Neither row 1 nor row 3 has an entry in column 2, so the block consists of one dot for each.
    EXPECT_NE(text.find("\nS[1][2]\n..\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nS[2][2]\nROW 1 OF 1 @%p MAP @%p DATA @%p\n" + entry(1, 3)), std::string::npos) << text;
}

TEST(PointPrint, CoordinatesInParentheses) {
    // The coordinates are exactly representable in single precision, so widening them to double
    // gives the same text as the expected values.
    SPoint p{1.5f, -2};
    SPoint3 q{1, 2, 3};
    SPoint4 r{1, 2, 3, 4};
    auto n = [](double v) { return number_text(4, v); };
    EXPECT_EQ(printed([&](FILE* f) { p.print(f, "p", "\n", 4); }), "p(" + n(1.5) + "," + n(-2) + ") \n");
    EXPECT_EQ(printed([&](FILE* f) { q.print(f, "", "", 4); }), "(" + n(1) + "," + n(2) + "," + n(3) + ") ");
    // The closing text contains a percent sign and must come out unchanged, which shows that it is
    // not interpreted as a format.
    EXPECT_EQ(printed([&](FILE* f) { r.print(f, "r", "%d", 4); }),
              "r(" + n(1) + "," + n(2) + "," + n(3) + "," + n(4) + ") %d");
}
