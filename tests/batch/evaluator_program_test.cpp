// Constants the parse works out with the evaluator, as a user meets them: Calydor8n -P
// on a unit-square Poisson descriptor with one change each. Functions the simplifier
// leaves (GAMMAF) and SUMs get their values; a value out of a selector's range, or an
// evaluation that fails, stops the parse at the formula's line with status 3, the
// failing node and the whole formula written to the job's debug file.
#include <gtest/gtest.h>

#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;

struct Parts {
    const char* select = "";
    const char* definitions = "";
};

// SELECT on line 2, DEFINITIONS (when given) from line 7 on.
std::string descriptor(const Parts& p) {
    return std::string("TITLE 'constants'\nSELECT\n") + p.select +
           "COORDINATES cartesian2\nVARIABLES\n  u\nDEFINITIONS\n" + p.definitions +
           "EQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n    START(0,0)\n    VALUE(u) = 0\n"
           "    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n  CONTOUR(u)\nEND\n";
}

class EvaluatorProgram : public testing::Test {
protected:
    Outcome parse(const Parts& parts) {
        return test_support::run_descriptor(root(), "job.pde", descriptor(parts));
    }
    std::string root() const { return folder_.path("run"); }
    // The job's debug file, in its output folder.
    std::string debug_file() const {
        return test_support::read_file(test_support::descriptor_folder(root()) + "/job_output/job_debug.txt");
    }
    static std::string parsed() { return "START  job\n"; }
    static std::string failed(const std::string& error) { return "START  job\n***** " + error + " \n\n"; }

    test_support::TempFolder folder_;
};

TEST_F(EvaluatorProgram, ConstantsTheSimplifierLeavesAreEvaluated) {
    struct Case {
        Parts parts;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {{.select = "  NGRID = GAMMAF(4)\n"}, parsed(), 0},
        {{.select = "  NGRID = GAMMAF(20)\n"}, failed("Line 3 Col 3: NGRID: value out of range"), 3},
        {{.select = "  ERRLIM = 1e-3*GAMMAF(2)\n"}, parsed(), 0},
        {{.select = "  NGRID = SUM(i, 1, 4, i)\n"}, parsed(), 0},
        {{.definitions = "  g = TABULATE VS x(0 BY 0.5 TO 1) : SUM(i, 1, 3, x*i)\n"}, parsed(), 0},
        {{.definitions = "  n = SUM(i, 1, 2, 1)\n  k = ARRAY[n](1, 2)\n"}, parsed(), 0},
        {{.definitions = "  n = SUM(i, 1, 3, 1)\n  k = ARRAY[n](1, 2)\n"},
         failed("Line 8 Col 16: Incompatible ARRAY Length (3 : 2)"), 3},
    };
    for (const Case& c : cases) {
        Outcome outcome = parse(c.parts);
        EXPECT_EQ(outcome.output, c.output) << descriptor(c.parts);
        EXPECT_EQ(outcome.status, c.status) << descriptor(c.parts);
    }
}

// A node that fails deep in a formula stops the parse at the formula's own line; the
// debug file holds the failing node and the formula it belongs to.
TEST_F(EvaluatorProgram, AFailingNodeIsReportedAtItsFormula) {
    Outcome outcome = parse({.select = "  NGRID = 2 +\n    GAMMAF(-1)\n"});
    EXPECT_EQ(outcome.output, failed("Line 3 Col 13: Illegal Function Argument"));
    EXPECT_EQ(outcome.status, 3);
    std::string debug = debug_file();
    size_t node = debug.find("Illegal Function Argument\nEVALUATING: ");
    size_t formula = debug.find("IN CONTEXT: ");
    EXPECT_NE(node, std::string::npos) << debug;
    EXPECT_NE(formula, std::string::npos) << debug;
    EXPECT_LT(node, formula) << debug;
}

}  // namespace
