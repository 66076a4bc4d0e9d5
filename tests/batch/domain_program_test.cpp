// Domain clauses through the real Calydor8n with the parse-only switch, as a user runs
// them: an ARCBREAK that would let one arc edge sweep half a turn or more, or a whole
// turn from a joint back to itself, is refused at the arc it would cut.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

std::string circle_with_arcbreak(const std::string& arcbreak) {
    return "TITLE 'circle'\n"
           "SELECT ARCBREAK=" + arcbreak + "\n"
           "VARIABLES u\n"
           "EQUATIONS div(grad(u)) + 4 = 0\n"
           "BOUNDARIES\n"
           "REGION 1\n"
           "  START(1,0) VALUE(u)=0 ARC(CENTER=0,0) ANGLE=360\n"
           "END\n";
}

TEST(DomainProgram, ArcbreakStaysBetweenZeroAndOne) {
    struct Case {
        const char* arcbreak;
        std::string printed;   // after the START line
        int status;
    };
    const Case cases[] = {
        {"0.99", "", 0},
        {"0.5", "", 0},
        {"1", "***** Line 7 Col 41: ARCBREAK must be less than one \n\n", 3},
        {"2", "***** Line 7 Col 41: ARCBREAK must be less than one \n\n", 3},
        {"0", "***** Line 7 Col 41: ARCBREAK must be greater than zero \n\n", 3},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        Outcome outcome = run_descriptor(folder.path("run"), "circle.pde", circle_with_arcbreak(c.arcbreak));
        EXPECT_EQ(outcome.output, "START  circle\n" + c.printed) << c.arcbreak;
        EXPECT_EQ(outcome.status, c.status) << c.arcbreak;
    }
}

}  // namespace
