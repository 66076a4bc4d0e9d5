// Histories of staged and time-dependent runs as a batch user reads them: the print
// files of STAGE_HISTORY over the stages (with and without a re-parse per stage) and
// of a time history of two functions at three AT points.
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

class HistoryProgram : public testing::Test {
protected:
    Outcome run(const std::string& name, const std::string& text) {
        name_ = name;
        return test_support::run_in(folder_.path("home"), work(), name + ".pde", text);
    }
    std::string work() { return folder_.path("work"); }
    std::string output(const std::string& file) { return work() + "/" + name_ + "_output/" + file; }

    test_support::TempFolder folder_;
    std::string name_;
};

// The numbers that follow a text in the print file.
std::vector<double> numbers_after(const std::string& text, const std::string& mark, int count) {
    std::vector<double> values;
    const size_t at = text.find(mark);
    if (at == std::string::npos) return values;
    std::istringstream in(text.substr(at + mark.size()));
    double v = 0;
    for (int i = 0; i < count && in >> v; ++i) values.push_back(v);
    return values;
}

// u = a (x^2 + 3 y^2) with a = STAGE^2, solved exactly: INTEGRAL(u) = 4 a / 3.
std::string staged_square(const std::string& select) {
    return "TITLE 'sweep'\nSELECT\n  STAGES = 3\n  DIRECT\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  a = STAGE^2\n  exact = a*(x^2 + 3*y^2)\n"
           "EQUATIONS\n  -div(grad(u)) = -8*a\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "PLOTS\n  STAGE_HISTORY(INTEGRAL(u)) PRINT\nEND\n";
}

TEST_F(HistoryProgram, AStageHistoryHoldsOneSamplePerStageWithAndWithoutReparsing) {
    struct Case {
        const char* what;
        const char* select;
    };
    const Case cases[] = {{"the stages on one parse", ""}, {"a parse and a mesh per stage", "  STAGEGRID\n"}};
    for (const Case& c : cases) {
        Outcome outcome = run("sweep", staged_square(c.select));
        ASSERT_EQ(outcome.status, 0) << c.what << outcome.output;
        EXPECT_NE(outcome.output.find("--DONE--"), std::string::npos) << c.what << outcome.output;
        const std::string printed = read_file(output("sweep.p01"));
        ASSERT_NE(printed.find("\n Stage  3\n"), std::string::npos) << c.what << printed;
        EXPECT_EQ(numbers_after(printed, "\n Stage  3\n", 3), (std::vector<double>{1, 2, 3})) << c.what;
        const std::vector<double> values = numbers_after(printed, "\n DATA { INTEGRAL(u) : INTEGRAL(u) }\n", 3);
        ASSERT_EQ(values.size(), 3u) << c.what << printed;
        for (int s = 1; s <= 3; ++s) EXPECT_NEAR(values[s - 1], 4.0 / 3 * s * s, 1e-8) << c.what << " stage " << s;
        std::filesystem::remove_all(work());
    }
}

// Without a STAGES selector the run takes its stage count from the STAGED values of its
// definitions: STAGED(1, 4, 9) runs three stages, and their history has three samples.
// A declared STAGES stands; one the values cannot fill is refused where they end.
TEST_F(HistoryProgram, StagedValuesGiveTheStageCountWhenNoneIsDeclared) {
    auto descriptor = [](const std::string& select, const char* values) {
        std::string text = staged_square(select);
        text.replace(text.find("  STAGES = 3\n"), 13, "");
        text.replace(text.find("STAGE^2"), 7, std::string("STAGED(") + values + ")");
        return text;
    };
    struct Case {
        const char* select;
        int stages;
    };
    const Case cases[] = {{"", 3}, {"  STAGES = 2\n", 2}};
    for (const Case& c : cases) {
        Outcome outcome = run("sweep", descriptor(c.select, "1, 4, 9"));
        ASSERT_EQ(outcome.status, 0) << c.select << outcome.output;
        const std::string log = read_file(output("sweep_log.txt"));
        const std::string last = "END STAGE " + std::to_string(c.stages) + "\n";
        EXPECT_NE(log.find(last), std::string::npos) << c.select << log;
        EXPECT_EQ(log.find("END STAGE " + std::to_string(c.stages + 1)), std::string::npos) << c.select << log;
        const std::string printed = read_file(output("sweep.p01"));
        const std::vector<double> values = numbers_after(printed, "\n DATA { INTEGRAL(u) : INTEGRAL(u) }\n", 4);
        ASSERT_EQ(values.size(), static_cast<size_t>(c.stages)) << c.select << printed;
        for (int s = 1; s <= c.stages; ++s) EXPECT_NEAR(values[s - 1], 4.0 / 3 * s * s, 1e-8) << c.select << s;
        std::filesystem::remove_all(work());
    }
    Outcome refused = run("sweep", descriptor("  STAGES = 3\n", "1, 4"));
    EXPECT_NE(refused.output.find("Not Enough STAGE Values."), std::string::npos) << refused.output;
    EXPECT_EQ(refused.status, 3);
}

// Six series, two functions at three points, come back into their own places after
// every re-parse: u = a (x^2 + 3 y^2) is a, 1.75 a and a at the points, 2u twice that.
TEST_F(HistoryProgram, AStageHistoryAtThreePointsKeepsItsSixSeriesAcrossReparses) {
    std::string text = staged_square("  STAGEGRID\n");
    const std::string plain = "  STAGE_HISTORY(INTEGRAL(u)) PRINT\n";
    text.replace(text.find(plain), plain.size(), "  STAGE_HISTORY(u, 2*u) AT (0.5,0.5) (0.25,0.75) (1,0) PRINT\n");
    Outcome outcome = run("sweep", text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string printed = read_file(output("sweep.p01"));
    const struct {
        const char* label;
        const char* point;
        double factor;
    } series[] = {{"u", "0.5,0.5", 1},   {"u", "0.25,0.75", 1.75},   {"u", "1,0", 1},
                  {"2*u", "0.5,0.5", 2}, {"2*u", "0.25,0.75", 3.5}, {"2*u", "1,0", 2}};
    for (const auto& c : series) {
        const std::string header = std::string("\n DATA { u : ") + c.label + " AT (" + c.point + ") }\n";
        const std::vector<double> values = numbers_after(printed, header, 3);
        ASSERT_EQ(values.size(), 3u) << header << printed;
        for (int s = 1; s <= 3; ++s) EXPECT_NEAR(values[s - 1], c.factor * s * s, 1e-8) << header << " stage " << s;
    }
}

// u = STAGE everywhere, from its start to the end of each stage's time range.
std::string staged_heat(const std::string& histories) {
    return "TITLE 'staged heat'\nSELECT\n  STAGES = 3\n  DIRECT\n  NGRID = 2\nVARIABLES\n  u\n"
           "DEFINITIONS\n  a = STAGE\nINITIAL VALUES\n  u = a\nEQUATIONS\n  dt(u) = div(grad(u))\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = a LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "TIME 0 TO 1\nPLOTS\n  FOR t = 1\n" +
           histories + "END\n";
}

// Another descriptor reads the restart file of a staged time run. Its block of time
// samples gives every history in it one value per sample time, so a stage history,
// which has one sample per stage, has no place there.
TEST_F(HistoryProgram, TheRestartFileOfAStagedTimeRunReadsBackWithItsStageHistory) {
    const struct {
        const char* what;
        const char* histories;
        const char* block;   // the block's header, none without a time history
    } cases[] = {
        {"a time and a stage history", "    HISTORY(u) AT (0.5,0.5)\n    STAGE_HISTORY(INTEGRAL(u))\n", "\n 1 HISTORIES "},
        {"a stage history alone", "    STAGE_HISTORY(INTEGRAL(u))\n", nullptr},
    };
    const std::string reader =
        "TITLE 'use'\nSELECT\n  DIRECT\nVARIABLES\n  u\nDEFINITIONS\n"
        "  TRANSFER('heat_output/heat_restart.xfr', uold)\nEQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n"
        "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "PLOTS\n  SUMMARY PRINT REPORT(VAL(uold, 0.3, 0.6)) AS 'v'\nEND\n";
    for (const auto& c : cases) {
        Outcome outcome = run("heat", staged_heat(c.histories));
        ASSERT_EQ(outcome.status, 0) << c.what << outcome.output;
        const std::string restart = read_file(output("heat_restart.xfr"));
        if (c.block)
            EXPECT_NE(restart.find(c.block), std::string::npos) << c.what;
        else
            EXPECT_EQ(restart.find(" HISTORIES "), std::string::npos) << c.what;
        outcome = run("use", reader);
        ASSERT_EQ(outcome.status, 0) << c.what << outcome.output;
        const std::string printed = read_file(output("use.p01"));
        const size_t at = printed.find(" v=");
        ASSERT_NE(at, std::string::npos) << c.what << printed;
        EXPECT_NEAR(std::strtod(printed.c_str() + at + 3, nullptr), 3, 1e-6) << c.what;
        std::filesystem::remove_all(work());
    }
}

// u stays 1 from its start: the histories of u and 2u are 1 and 2 over [0, 1]. The
// restart file carries the history with its AT texts and series.
TEST_F(HistoryProgram, ATimeHistoryOfTwoFunctionsAtThreePointsPrintsSixIntegratedBlocks) {
    Outcome outcome = run("steady1", "TITLE 'flat'\nSELECT\n  DIRECT\n  NGRID = 2\nVARIABLES\n  u\n"
                                     "INITIAL VALUES\n  u = 1\nEQUATIONS\n  dt(u) = div(grad(u))\nBOUNDARIES\n"
                                     "  REGION 1\n    START(0,0) VALUE(u) = 1 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                                     "TIME 0 TO 1\nPLOTS\n  FOR t = 1\n"
                                     "    HISTORY(u, 2*u) AT (0.5,0.5) (0.25,0.75) (1,0) INTEGRATE PRINT\nEND\n");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string printed = read_file(output("steady1.p01"));
    // The abscissa is named after the time variable.
    ASSERT_NE(printed.find("\n T  "), std::string::npos) << printed;
    size_t at = 0;
    for (const char* label : {"u", "2*u"}) {
        for (const char* point : {"0.5,0.5", "0.25,0.75", "1,0"}) {
            const std::string header = std::string("\n DATA { u : ") + label + " AT (" + point + ") }\n";
            at = printed.find(header, at);
            ASSERT_NE(at, std::string::npos) << header << printed;
            at += header.size();
            const std::string line = printed.substr(at, printed.find('\n', at) - at);
            ASSERT_EQ(line.rfind("{ Integral=", 0), 0u) << line;
            EXPECT_NEAR(std::strtod(line.c_str() + 11, nullptr), label[0] == 'u' ? 1 : 2, 1e-6) << header;
        }
    }
    const std::string restart = read_file(output("steady1_restart.xfr"));
    EXPECT_NE(restart.find(" 1 HISTORIES "), std::string::npos) << restart.substr(0, 200);
    EXPECT_NE(restart.find("\n 2 HISTORY 3 -1e+37 0 0 0 1 0\n'(0.5,0.5)'\n'(0.25,0.75)'\n'(1,0)'\n'u'\n"),
              std::string::npos);
}

}  // namespace
