// The TRANSFER files of a steady run through the real Calydor8n: the stored initial
// mesh and the restart file at the end of the job, read back by a small reader of the
// file format written here (independent of the program's own writer).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::write_file;

// One token of a TRANSFER file with the line it starts on. Comments ("{ }" nested,
// "/* */" and "!" to the end of the line) are dropped; strings lose their quotes; a
// minus sign is a token of its own.
struct Token {
    enum Kind { Name, Number, String, Char } kind;
    std::string text;
    int line;
};

std::vector<Token> tokenize(const std::string& text) {
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    auto advance = [&](size_t to) {
        for (; i < to && i < text.size(); ++i) line += text[i] == '\n';
    };
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            advance(i + 1);
        } else if (c == '{') {
            int depth = 0;
            size_t j = i;
            for (; j < text.size(); ++j) {
                depth += text[j] == '{';
                depth -= text[j] == '}';
                if (depth == 0) break;
            }
            advance(j + 1);
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            advance(text.find("*/", i + 2) + 2);
        } else if (c == '!') {
            advance(text.find('\n', i));
        } else if (c == '"' || c == '\'') {
            size_t end = text.find(c, i + 1);
            tokens.push_back({Token::String, text.substr(i + 1, end - i - 1), line});
            advance(end + 1);
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
            tokens.push_back({Token::Name, text.substr(i, j - i), line});
            advance(j);
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            char* end = nullptr;
            std::strtod(text.c_str() + i, &end);
            size_t j = static_cast<size_t>(end - text.c_str());
            tokens.push_back({Token::Number, text.substr(i, j - i), line});
            advance(j);
        } else {
            tokens.push_back({Token::Char, std::string(1, c), line});
            advance(i + 1);
        }
    }
    return tokens;
}

// The file as its reader sees it: header values by keyword, the rows of the line-based
// blocks (NODES, CELLS, COEFFICIENTS of material 1) as numbers.
struct TransferFile {
    std::string version;
    std::map<std::string, int> counts;   // the count before each block keyword
    std::vector<std::string> variables;
    std::vector<std::vector<double>> nodes;
    std::map<int, std::vector<double>> coefficients;   // material 1's, by coefficient number
    std::map<int, std::map<int, std::vector<double>>> materials;   // every material's
    bool has_coefficients = false;
    bool ended = false;
};

// The numbers of one row: a minus-sign token applies to the number after it.
std::vector<double> row_numbers(const std::vector<Token>& tokens, size_t& i) {
    std::vector<double> row;
    const int line = tokens[i].line;
    double sign = 1;
    for (; i < tokens.size() && tokens[i].line == line; ++i) {
        if (tokens[i].kind == Token::Char && tokens[i].text == "-") sign = -sign;
        if (tokens[i].kind != Token::Number) continue;
        row.push_back(sign * std::strtod(tokens[i].text.c_str(), nullptr));
        sign = 1;
    }
    return row;
}

// Skips the rest of the given line.
void skip_line(const std::vector<Token>& tokens, size_t& i, int line) {
    while (i < tokens.size() && tokens[i].line == line) ++i;
}

TransferFile read_transfer(const std::string& text) {
    TransferFile file;
    std::vector<Token> t = tokenize(text);
    size_t i = 0;
    if (t.size() < 2 || t[0].text != "Calydor") return file;
    file.version = t[1].text;
    skip_line(t, i, t[0].line);
    while (i + 1 < t.size()) {
        if (t[i].kind != Token::Number || t[i + 1].kind != Token::Name) {
            ++i;
            continue;
        }
        const int count = std::atoi(t[i].text.c_str());
        const std::string keyword = t[i + 1].text;
        const int header = t[i].line;
        file.counts[keyword] = count;
        i += 2;
        if (keyword == "ENDFILE") {
            file.ended = true;
            break;
        }
        if (keyword == "VARIABLES") {
            for (int k = 0; k < count; ++k) file.variables.push_back(t[i++].text);
        } else if (keyword == "NODES" || keyword == "SIDES" || keyword == "CELLS" || keyword == "COEFFICIENTS") {
            const bool coefficients = keyword == "COEFFICIENTS";
            const int material = coefficients ? std::atoi(t[i].text.c_str()) : 0;
            file.has_coefficients = file.has_coefficients || coefficients;
            skip_line(t, i, header);
            for (int k = 0; k < count; ++k) {
                std::vector<double> row = row_numbers(t, i);
                if (keyword == "NODES") file.nodes.push_back(row);
                if (coefficients) file.materials[material][static_cast<int>(row[0])] = row;
                if (coefficients && material == 1) file.coefficients[static_cast<int>(row[0])] = row;
            }
        } else if (keyword == "JOINTS" || keyword == "EDGES" || keyword == "REGIONS") {
            skip_line(t, i, header);
            for (int k = 0; k < count; ++k) {
                while (i < t.size() && t[i].text != ")") ++i;
                ++i;
            }
        }
    }
    return file;
}

// Poisson on the unit square with u = x^2 + 3y^2 on its border, which the cubic basis
// holds exactly.
std::string unit_square(const std::string& select, const std::string& sections = "") {
    return "TITLE 'plate'\nSELECT\n  DIRECT = ON\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\nEQUATIONS\n  -div(grad(u)) = -8\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n" +
           sections + "END\n";
}

class TransferProgram : public testing::Test {
protected:
    Outcome run(const std::string& text) {
        write_file(work() + "/plate.pde", text);
        std::filesystem::create_directories(folder_.path("home"));
        return test_support::ProgramRun({"plate.pde"}, folder_.path("home"), work()).wait();
    }
    std::string work() {
        std::filesystem::create_directories(folder_.path("work"));
        return folder_.path("work");
    }
    std::string output(const std::string& suffix) { return work() + "/plate_output/plate" + suffix; }

    test_support::TempFolder folder_;
};

TEST_F(TransferProgram, TheStoredInitialMeshHoldsTheMeshAndNoQuantities) {
    Outcome outcome = run(unit_square("  NGRID = 5\n"));
    ASSERT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
    const std::string text = read_file(output("_initialmesh.xfr"));
    for (const char* line : {"\n Calydor v800 Transfer File\n", "\n 2 DIMENSIONS\n X\n Y\n", "\n 7 BASIS tri10\n",
                             "\n 10 CELLDOF\n", "\n 4 XBASIS tri3\n", "\n 5 FLAGS 1 0 256 256 0\n",
                             "\n 0 VARIABLES\n", "\n 0 MESHCONTROLS 4 "})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text.substr(0, 1200);
    ASSERT_GE(text.size(), 10u);
    EXPECT_EQ(text.substr(text.size() - 10), "0 ENDFILE\n");

    TransferFile file = read_transfer(text);
    EXPECT_EQ(file.version, "v800");
    EXPECT_TRUE(file.ended);
    EXPECT_FALSE(file.has_coefficients);
    std::smatch grid;
    const std::string log = read_file(output("_log.txt"));
    ASSERT_TRUE(std::regex_search(log, grid, std::regex("GRID 1 .*Nodes=([0-9]+)"))) << log;
    EXPECT_EQ(file.counts["NODES"], std::stoi(grid[1]));
    EXPECT_EQ(static_cast<int>(file.nodes.size()), file.counts["NODES"]);
    EXPECT_NE(log.find("Mesh dump written to " + output("_initialmesh.xfr")), std::string::npos) << log;
}

// Each node's last field is its coefficient number; the COEFFICIENTS row of that number
// holds the solution at the node, after refinement too (the nodes are then no longer the
// first coefficients).
TEST_F(TransferProgram, TheRestartFileHoldsTheSolutionAtEveryNode) {
    struct Case {
        const char* what;
        const char* select;
    } cases[] = {
        {"one grid", "  NGRID = 4\n"},
        {"refined", "  NGRID = 3\n  ORDER = 1\n  ERRLIM = 1e-3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = run(unit_square(c.select));
        ASSERT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
        TransferFile file = read_transfer(read_file(output("_restart.xfr")));
        EXPECT_TRUE(file.ended);
        EXPECT_EQ(file.variables, std::vector<std::string>{"U"});
        ASSERT_FALSE(file.nodes.empty());
        // The positions are written to 12 digits (10 decimals below 1): the exact value at
        // the written position differs from the one at the node by up to about 3e-10. The
        // linear basis is a few percent off, while a row looked up by the wrong number
        // is off by the order of the values.
        const double tolerance = std::string(c.what) == "one grid" ? 1e-9 : 0.05;
        for (const std::vector<double>& node : file.nodes) {
            const int number = static_cast<int>(node.back());
            ASSERT_EQ(file.coefficients.count(number), 1u) << number;
            const double x = node[1], y = node[2];
            EXPECT_NEAR(file.coefficients[number][1], x * x + 3 * y * y, tolerance) << x << "," << y;
        }
        EXPECT_FALSE(std::filesystem::exists(output("_restart.xfr.tmp")));
    }
}

// The exports of a PLOTS section are written at the end of the run: a TRANSFER export
// under its section number, a RESTART export numbered by its writes, beside the restart
// file of the job's end.
TEST_F(TransferProgram, TransferAndRestartExportsAreWrittenWithTheFinalPlots) {
    Outcome outcome = run(unit_square("  NGRID = 3\n", "PLOTS\n  EXPORT RESTART\n  TRANSFER(u, u+1)\n"));
    ASSERT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
    TransferFile items = read_transfer(read_file(output("_02.xfr")));
    EXPECT_EQ(items.variables, (std::vector<std::string>{"u", "u+1"}));
    ASSERT_FALSE(items.nodes.empty());
    for (const std::vector<double>& node : items.nodes) {
        const std::vector<double>& row = items.coefficients[static_cast<int>(node.back())];
        ASSERT_EQ(row.size(), 3u);
        EXPECT_NEAR(row[2] - row[1], 1, 1e-9);
    }
    TransferFile restart = read_transfer(read_file(output("_restart_1.xfr")));
    EXPECT_EQ(restart.variables, std::vector<std::string>{"U"});
    EXPECT_TRUE(restart.ended);
    EXPECT_TRUE(std::filesystem::exists(output("_restart.xfr")));
}

// Each material has its own COEFFICIENTS block; a node on the border between two is in
// both, with each material's value.
TEST_F(TransferProgram, ACoefficientOnAMaterialBorderIsWrittenForEachMaterial) {
    const std::string text =
        "TITLE 'plate'\nSELECT\n  NGRID = 3\n  DIRECT = ON\nVARIABLES\n  u\nDEFINITIONS\n  k = 1\n"
        "EQUATIONS\n  div(grad(u)) = 8\nBOUNDARIES\n  REGION 1\n"
        "    START(0,0) VALUE(u) = x^2 + 3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "  REGION 2\n    k = 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n"
        "PLOTS\n  TRANSFER(k*u)\nEND\n";
    Outcome outcome = run(text);
    ASSERT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
    TransferFile file = read_transfer(read_file(output("_01.xfr")));
    EXPECT_EQ(file.counts["MATERIALS"], 2);
    int shared = 0;
    for (const std::vector<double>& node : file.nodes) {
        const int number = static_cast<int>(node.back());
        const double x = node[1], y = node[2], u = x * x + 3 * y * y;
        const bool left = file.materials[1].count(number) == 1, right = file.materials[2].count(number) == 1;
        EXPECT_TRUE(left || right) << number;
        if (left) { EXPECT_NEAR(file.materials[1][number][1], u, 1e-9) << x << "," << y; }
        if (right) { EXPECT_NEAR(file.materials[2][number][1], 2 * u, 1e-9) << x << "," << y; }
        if (left && right) {
            EXPECT_NEAR(x, 0.5, 1e-9);
            ++shared;
        }
    }
    EXPECT_GE(shared, 2);
}

// The writer cuts the records of a block into ranges that the workers format in turn:
// the stored initial mesh, the restart file and a TRANSFER export are the same to the
// byte with one worker and with several, on meshes of more records than one range
// holds (4096).
TEST_F(TransferProgram, TheFilesAreTheSameAtAnyThreadCount) {
    struct Case {
        const char* what;
        const char* select;
        const char* rest;
        const char* big_block;   // a block of several ranges
    } cases[] = {
        {"linear cells, two variables", "  NGRID = 70\n  ORDER = 1\n  REGRID = OFF\n",
         "VARIABLES\n  u\n  v\nEQUATIONS\n  u: -div(grad(u)) = 1\n  v: -div(grad(v)) + v = u\n"
         "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 VALUE(v) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
         "PLOTS\n  TRANSFER(u, v, dx(u))\nEND\n",
         "CELLS"},
        {"curved cubic cells, two materials", "  NGRID = 50\n  ORDER = 3\n  REGRID = OFF\n",
         "VARIABLES\n  u\nDEFINITIONS\n  k = 1\nEQUATIONS\n  -div(k*grad(u)) = 1\nBOUNDARIES\n"
         "  REGION 1\n    START(1,0) VALUE(u) = 0 ARC(CENTER=0,0) ANGLE=360\n"
         "  REGION 2\n    k = 3\n    START(0.4,0) ARC(CENTER=0,0) ANGLE=360\nPLOTS\n  TRANSFER(u, k*dx(u))\nEND\n",
         "SIDES"},
    };
    const char* const files[] = {"_initialmesh.xfr", "_restart.xfr", "_01.xfr"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> serial;
        for (int threads : {1, 2, 8}) {
            std::filesystem::remove_all(work() + "/plate_output");
            const std::string text = "TITLE 'plate'\nSELECT\n  THREADS = " + std::to_string(threads) + "\n" +
                                     c.select + c.rest;
            Outcome outcome = run(text);
            ASSERT_NE(outcome.output.find("--DONE--"), std::string::npos) << threads << "\n" << outcome.output;
            for (const char* file : files) {
                const std::string written = read_file(output(file));
                if (threads == 1) {
                    serial[file] = written;
                    EXPECT_GT(read_transfer(written).counts[c.big_block], 4096) << file;
                    continue;
                }
                EXPECT_TRUE(written == serial[file]) << file << " differs with THREADS " << threads;
            }
        }
    }
}

// A run stopped before it has a solution (its source cannot be evaluated on the mesh)
// leaves no restart file.
TEST_F(TransferProgram, ARunWithoutASolutionWritesNoRestartFile) {
    std::string text = unit_square("");
    text.replace(text.find("= -8"), 4, "= -8 + ln(x - 2)");
    Outcome outcome = run(text);
    EXPECT_NE(outcome.output.find("Log of negative number"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    EXPECT_TRUE(std::filesystem::exists(output("_initialmesh.xfr")));
    EXPECT_FALSE(std::filesystem::exists(output("_restart.xfr")));
}

}  // namespace
