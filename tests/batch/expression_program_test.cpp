// Runs the real Calydor8n with the parse-only switch on descriptors whose expressions are
// the point: the errors of the expression code, each printed with its line and column.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

// A descriptor of the unit square with the given sections before its BOUNDARIES and
// the given line in its region.
std::string descriptor(const std::string& sections, const std::string& condition = "    VALUE(u) = 0\n") {
    return "TITLE 'terms'\n" + sections + "BOUNDARIES\n  REGION 'box'\n    START(0,0)\n" + condition +
           "    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

class ExpressionProgram : public testing::Test {
protected:
    // A run in a fresh HOME and working folder of its own.
    Outcome parse(const std::string& text) {
        return run_descriptor(folder_.path("run" + std::to_string(++runs_)), "terms.pde", text);
    }

    test_support::TempFolder folder_;
    int runs_ = 0;
};

// The errors raised by the expression code while a descriptor is parsed carry the place
// of the node they are about.
TEST_F(ExpressionProgram, ExpressionErrorsArePrintedWithTheirPlace) {
    struct Case {
        const char* sections;
        const char* condition;
        const char* printed;
    };
    const Case cases[] = {
        {"DEFINITIONS\n  a = 1/0\n", "", "***** Line 3 Col 8: DIVIDE BY ZERO! \n"},
        {"VARIABLES\n  u\nDEFINITIONS\n  a = u/(2 - 2)\n", "", "***** Line 5 Col 8: DIVIDE BY ZERO! \n"},
        {"VARIABLES\n  u\nDEFINITIONS\n  a = u**2\n", "",
         "***** Line 5 Col 8: Version 6 and later allow only ^ as the exponentiation operator. \n"},
        {"DEFINITIONS\n  a = arcsin(2)\n", "", "***** Line 3 Col 7: ASIN Argument Out of Range \n"},
        {"DEFINITIONS\n  a = vector(1, 2) + complex(1, 2)\n", "",
         "***** Line 3 Col 20: The Add Operation is undefined for the pair (Vector,Complex)\n \n"},
        {"DEFINITIONS\n  a = MAGNITUDE(vector(complex(1, 2), 1))\n", "",
         "***** Line 3 Col 24: Vector components must be scalar \n"},
        {"VARIABLES\n  c = COMPLEX(cr, ci)\nEQUATIONS\n  c: div(grad(c)) = 0\n", "    VALUE(c) = 3\n",
         "***** Line 9 Col 16: Complex value required \n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = parse(descriptor(c.sections, c.condition));
        EXPECT_EQ(outcome.output, std::string("START  terms\n") + c.printed + "\n") << c.sections;
        EXPECT_EQ(outcome.status, 3) << c.sections;
    }
}

}  // namespace
