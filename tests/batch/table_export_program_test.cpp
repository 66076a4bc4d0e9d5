// TABLE exports of a steady run through the real Calydor8n: the axis-and-block layout
// read back by a small reader of the layout and by the program's own TABLE definition,
// the points outside a ring-shaped domain, the FORMAT lines and the grid sizes the
// descriptor may ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::write_file;

double exact(double x, double y) { return x * x + 3 * y * y; }

// A table file as its reader sees it: the comment header skipped, each axis's name and
// coordinates, each DATA block's values in row order.
struct TableFile {
    std::vector<std::string> axis_names;
    std::vector<std::vector<double>> axes;
    std::vector<std::vector<double>> blocks;
};

TableFile read_table(const std::string& text) {
    TableFile table;
    size_t at = 0;
    if (text.compare(0, 2, "{\n") == 0) at = text.find("\n}\n") + 3;
    std::istringstream in(text.substr(at));
    std::string word;
    std::vector<double>* numbers = nullptr;
    while (in >> word) {
        if (word == "DATA") {
            in >> word;   // "{"
            while (in >> word && word != "}") {}
            table.blocks.emplace_back();
            numbers = &table.blocks.back();
        } else if (std::isalpha(static_cast<unsigned char>(word[0]))) {
            int count = 0;
            in >> count;
            table.axis_names.push_back(word);
            table.axes.emplace_back();
            for (int k = 0; k < count && in >> word; ++k) table.axes.back().push_back(std::strtod(word.c_str(), nullptr));
        } else if (numbers) {
            numbers->push_back(std::strtod(word.c_str(), nullptr));
        }
    }
    return table;
}

// Poisson with u = x^2 + 3y^2 on its border, which the cubic basis holds exactly: on the
// unit square, or on the ring between the radii 0.5 and 1.
std::string problem(const std::string& name, const std::string& boundaries, const std::string& plots,
                    const std::string& definitions = "") {
    return "TITLE '" + name + "'\nSELECT\n  DIRECT = ON\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\n" +
           definitions + "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n" + boundaries + "PLOTS\n" + plots + "END\n";
}

const char* const kSquare =
    "  REGION 1\n    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
const char* const kRing =
    "  REGION 1\n    START(1,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
    "  EXCLUDE\n    START(0.5,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n";

class TableProgram : public testing::Test {
protected:
    Outcome run(const std::string& name, const std::string& text, bool parse_only = false) {
        write_file(work() + "/" + name + ".pde", text);
        std::filesystem::create_directories(folder_.path("home"));
        std::vector<std::string> arguments;
        if (parse_only) arguments.push_back("-P");
        arguments.push_back(name + ".pde");
        return test_support::ProgramRun(arguments, folder_.path("home"), work()).wait();
    }
    std::string work() {
        std::filesystem::create_directories(folder_.path("work"));
        return folder_.path("work");
    }
    std::string table_text(const std::string& name) { return read_file(work() + "/" + name + "_output/" + name + "_01.tbl"); }

    test_support::TempFolder folder_;
};

// The default CONTOURGRID of 101 over the square: the coordinates are the grid's, the
// values the solution's; a second descriptor reading the file through TABLE gets the
// same values back at the grid points.
TEST_F(TableProgram, TheTableOfTheSquareHoldsTheSolutionAndReadsBack) {
    Outcome outcome = run("plate", problem("plate", kSquare, "  TABLE(u)\n"));
    ASSERT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
    const std::string text = table_text("plate");
    ASSERT_EQ(text.compare(0, 2, "{\n"), 0) << text.substr(0, 300);
    TableFile table = read_table(text);
    ASSERT_EQ(table.axis_names, (std::vector<std::string>{"X", "Y"}));
    for (const std::vector<double>& axis : table.axes) {
        ASSERT_EQ(axis.size(), 101u);
        for (int i = 0; i < 101; ++i) EXPECT_NEAR(axis[i], i / 100.0, 1e-12) << i;
    }
    ASSERT_EQ(table.blocks.size(), 1u);
    ASSERT_EQ(table.blocks[0].size(), 101u * 101u);
    for (int j = 0; j < 101; ++j)
        for (int i = 0; i < 101; ++i)
            ASSERT_NEAR(table.blocks[0][j * 101 + i], exact(i / 100.0, j / 100.0), 1e-10) << i << "," << j;

    std::filesystem::copy_file(work() + "/plate_output/plate_01.tbl", work() + "/plate_01.tbl");
    Outcome reader = run("reader", problem("reader", kSquare, "  TABLE(t - exact)\n",
                                           "  t = TABLE(\"plate_01.tbl\", x, y)\n"));
    ASSERT_NE(reader.output.find("--DONE--"), std::string::npos) << reader.output;
    TableFile differences = read_table(table_text("reader"));
    ASSERT_EQ(differences.blocks.size(), 1u);
    ASSERT_EQ(differences.blocks[0].size(), 101u * 101u);
    for (size_t k = 0; k < differences.blocks[0].size(); ++k) ASSERT_NEAR(differences.blocks[0][k], 0, 1e-10) << k;
}

// A rod has one axis block, and its DATA block one row.
TEST_F(TableProgram, ATableOfARodHasOneAxis) {
    const std::string rod =
        "TITLE 'rod'\nCOORDINATES\n  CARTESIAN1\nSELECT\n  DIRECT = ON\nVARIABLES\n  u\nEQUATIONS\n"
        "  -div(grad(u)) = -2\nBOUNDARIES\n  REGION 1\n    START(0) POINT VALUE(u) = 0 LINE TO (1) POINT VALUE(u) = 1\n"
        "PLOTS\n  TABLE(u) POINTS=11\nEND\n";
    Outcome outcome = run("rod", rod);
    ASSERT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
    TableFile table = read_table(table_text("rod"));
    ASSERT_EQ(table.axis_names, std::vector<std::string>{"X"});
    ASSERT_EQ(table.blocks.size(), 1u);
    ASSERT_EQ(table.blocks[0].size(), 11u);
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(table.blocks[0][i], i * i / 100.0, 1e-10) << i;
}

// On the ring the grid over its box has points in the hole and beyond the rim: their
// values are exactly 0, where the points inside have the solution's.
TEST_F(TableProgram, PointsOutsideTheRingAreZero) {
    Outcome outcome = run("ring", problem("ring", kRing, "  TABLE(u)\n"));
    ASSERT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
    TableFile table = read_table(table_text("ring"));
    ASSERT_EQ(table.axes.size(), 2u);
    ASSERT_EQ(table.blocks.size(), 1u);
    const std::vector<double>& xs = table.axes[0];
    const std::vector<double>& ys = table.axes[1];
    ASSERT_EQ(table.blocks[0].size(), xs.size() * ys.size());
    int outside = 0, inside = 0;
    for (size_t j = 0; j < ys.size(); ++j)
        for (size_t i = 0; i < xs.size(); ++i) {
            const double r = std::hypot(xs[i], ys[j]), value = table.blocks[0][j * xs.size() + i];
            if (r < 0.45 || r > 1.05) {
                ASSERT_EQ(value, 0) << xs[i] << "," << ys[j];
                ++outside;
            } else if (r > 0.55 && r < 0.95) {
                ASSERT_NEAR(value, exact(xs[i], ys[j]), 1e-3) << xs[i] << "," << ys[j];
                ++inside;
            }
        }
    EXPECT_GT(outside, 3000);
    EXPECT_GT(inside, 3000);
}

// With a FORMAT each point has its line: x, y and the value, 0 outside the ring.
TEST_F(TableProgram, FormatLinesGiveEveryPointItsLine) {
    Outcome outcome = run("ring", problem("ring", kRing, "  TABLE(u) FORMAT \"#x #y #1\" POINTS=41\n"));
    ASSERT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
    const std::string text = table_text("ring");
    EXPECT_NE(text.find("\n<X>  <Y>  <u> \n}\n"), std::string::npos) << text.substr(0, 300);
    std::istringstream in(text.substr(text.find("\n}\n") + 3));
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        std::istringstream fields(line);
        double x = 0, y = 0, value = 0;
        ASSERT_TRUE(fields >> x >> y >> value) << line;
        const double r = std::hypot(x, y);
        if (r < 0.45 || r > 1.05) { EXPECT_EQ(value, 0) << line; }
        if (r > 0.55 && r < 0.95) { EXPECT_NEAR(value, exact(x, y), 1e-3) << line; }
    }
    EXPECT_EQ(lines, 41 * 41);
}

// A grid steps from its first point to its last: TABLE exports and plots that print
// their grid need two points on each axis, refused at the POINTS that asks for one in
// any order of the clauses; other plots keep a single point.
TEST_F(TableProgram, GridTablesNeedTwoPointsOnEachAxis) {
    struct Case {
        const char* plots;
        const char* refused;   // the place of the error, empty when the descriptor parses
    };
    const Case cases[] = {
        {"  TABLE(u) POINTS=1\n", "Line 14 Col 19: POINTS : value out of range"},
        {"  TABLE(u) POINTS=(50,1)\n", "Line 14 Col 22: POINTS : value out of range"},
        {"  CONTOUR(u) POINTS=1 PRINT\n", "Line 14 Col 21: POINTS : value out of range"},
        {"  CONTOUR(u) EXPORT POINTS=1\n", "Line 14 Col 28: POINTS : value out of range"},
        {"  TABLE(u) POINTS=2\n", ""},
        {"  CONTOUR(u) POINTS=1\n", ""},
        {"  ELEVATION(u) FROM (0,0) TO (1,1) POINTS=1 PRINT\n", ""},
    };
    for (const Case& c : cases) {
        Outcome outcome = run("plate", problem("plate", kSquare, c.plots), true);
        if (*c.refused) {
            EXPECT_NE(outcome.output.find(c.refused), std::string::npos) << c.plots << outcome.output;
            EXPECT_NE(outcome.status, 0) << c.plots;
        } else {
            EXPECT_EQ(outcome.output, "START  plate\n") << c.plots;
            EXPECT_EQ(outcome.status, 0) << c.plots;
        }
    }
}

}  // namespace
