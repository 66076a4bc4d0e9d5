// The parse-time analysis as a user meets it: Calydor8n -P on small descriptors whose
// integrals, constants and selectors the analysis of the parse has to handle. A parse
// that succeeds shows the job's start line alone and ends with status 0; a parse error
// shows its place and text and ends with status 3.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;

// The parts of a one-variable descriptor over the unit square whose edge is named
// 'rim'; the equation names the definition a, which each descriptor defines.
struct Parts {
    const char* select = "";
    const char* definitions = "  a = 1\n";
    const char* after_equations = "";
    const char* plots = "";
};

std::string descriptor(const Parts& p) {
    return std::string("TITLE 'analysis'\n") + (*p.select ? "SELECT\n" : "") + p.select +
           "COORDINATES cartesian2\nVARIABLES\n  u\nDEFINITIONS\n" + p.definitions +
           "EQUATIONS\n  div(grad(u)) + 4*a = 0\n" + p.after_equations +
           "BOUNDARIES\n  REGION 1\n    START 'rim' (0,0)\n    VALUE(u) = 0\n"
           "    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n  CONTOUR(u)\n" + p.plots + "END\n";
}

class AnalysisProgram : public testing::Test {
protected:
    Outcome parse(const Parts& parts) {
        return test_support::run_descriptor(folder_.path("run"), "job.pde", descriptor(parts));
    }
    static std::string parsed() { return "START  job\n"; }
    static std::string failed(const std::string& error) { return "START  job\n***** " + error + " \n\n"; }

    test_support::TempFolder folder_;
};

// Integrals whose integrand is or holds a constant get their records like any other:
// the record code looks into the leaves of a node only, never into a constant's value.
TEST_F(AnalysisProgram, IntegralsOfConstantsParse) {
    const Parts cases[] = {
        {.plots = "  REPORT INTEGRAL(1)\n"},
        {.plots = "  REPORT INTEGRAL(2^3)\n"},
        {.plots = "  REPORT AREA_INTEGRAL(0.5)\n"},
        {.plots = "  REPORT INTEGRAL(1, 1)\n"},
        {.plots = "  REPORT BINTEGRAL(1)\n"},
        {.plots = "  REPORT BINTEGRAL(1, 'rim')\n"},
        {.plots = "  REPORT SQRT(INTEGRAL((u - 1)^2))\n"},
        {.plots = "  REPORT INTEGRAL(u^2 + 1)\n"},
        {.plots = "  REPORT INTEGRAL(INTEGRAL(1)*u)\n"},
        {.plots = "  REPORT INTEGRAL(INTEGRAL(INTEGRAL(2)))\n"},
        {.definitions = "  a = 1\n  area = INTEGRAL(1)\n  mean = INTEGRAL(u)/area\n", .plots = "  REPORT mean\n"},
        {.definitions = "  a = INTEGRAL(1)\n"},
        {.definitions = "  a = 1\n  f(p) = INTEGRAL(p*u) + INTEGRAL(3)\n", .plots = "  REPORT f(2)\n"},
        {.definitions = "  a\n", .after_equations = "MINIMIZE INTEGRAL((u - 0.1)^2) VS a(1, 0.5)\n"},
        {.definitions = "  a\n", .after_equations = "MAXIMIZE INTEGRAL(1) - INTEGRAL(u^2) VS a(1, 0.5)\n"},
    };
    for (const Parts& c : cases) {
        Outcome outcome = parse(c);
        EXPECT_EQ(outcome.output, parsed()) << descriptor(c);
        EXPECT_EQ(outcome.status, 0) << descriptor(c);
    }
}

// STAGE is a constant of the stage being parsed, the first in a parse: it folds in a
// SELECT value and in a '$' label, directly and through definitions, and the folded
// number is the stage's (an ARRAY sized by it shows the size it was given).
TEST_F(AnalysisProgram, StageFoldsAsTheNumberOfTheStageBeingParsed) {
    struct Case {
        Parts parts;
        std::string output;
        int status;
    };
    const char* staged = "  STAGES = 3\n";
    const Case cases[] = {
        {{.select = "  STAGES = 3\n  NGRID = 8*2^(STAGE - 1)\n"}, parsed(), 0},
        {{.select = staged, .plots = "  CONTOUR(u) AS 'stage ' + $STAGE\n"}, parsed(), 0},
        {{.select = staged, .definitions = "  a = 1\n  n = 10*STAGE\n", .plots = "  CONTOUR(u) AS 'n ' + $n\n"},
         parsed(), 0},
        {{.select = staged, .definitions = "  a = STAGED(1, 2, 3)\n  k = ARRAY[STAGE + 1](1, 2)\n"}, parsed(), 0},
        {{.select = staged, .definitions = "  a = 1\n  n = 2*STAGE\n  k = ARRAY[n](1, 2, 3)\n"},
         failed("Line 10 Col 16: Incompatible ARRAY Length (2 : 3)"), 3},
    };
    for (const Case& c : cases) {
        Outcome outcome = parse(c.parts);
        EXPECT_EQ(outcome.output, c.output) << descriptor(c.parts);
        EXPECT_EQ(outcome.status, c.status) << descriptor(c.parts);
    }
}

// DONTSIMPLIFY keeps the descriptor's formulas as written; the numbers the parse needs
// are still worked out from their constants.
TEST_F(AnalysisProgram, ConstantsFoldWhateverTheSimplifierSwitches) {
    const char* selects[] = {"  DONTSIMPLIFY\n", "  DOMULMUL OFF\n", "  DODIVDIV\n"};
    for (const char* select : selects) {
        std::string selected = std::string(select) + "  NGRID = 2*5\n";
        Parts c{.select = selected.c_str(),
                .definitions = "  a = 2*3\n  k = ARRAY[2/2 + 1](1, 2)\n  b = k[2/2 + 1]*u\n",
                .plots = "  CONTOUR(u) AS 'a ' + $a\n  REPORT INTEGRAL(2*3)\n"};
        Outcome outcome = parse(c);
        EXPECT_EQ(outcome.output, parsed()) << descriptor(c);
        EXPECT_EQ(outcome.status, 0) << descriptor(c);
    }
}

}  // namespace
