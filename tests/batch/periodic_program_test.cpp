// Periodic boundaries through the real Calydor8n: a mapping that cannot be inverted
// stops the run at the mapping, a boundary whose image is missing stops at the
// boundary, and a sound periodic square is paired and meshed before the run stops at
// the solve, which does not couple periodic boundaries in this build.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

// The unit square with u = 0 on its boundary and the periodic clause on its left side.
std::string square(const std::string& clause) {
    return "TITLE 'job'\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nBOUNDARIES\nREGION 1\n"
           "  START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) " +
           clause + " LINE TO CLOSE\nEND\n";
}

TEST(PeriodicProgram, MappingsAndTheirImages) {
    struct Case {
        const char* what;
        std::string clause;
        std::string printed;   // a part of the output
    };
    const Case cases[] = {
        {"a mapping that collapses x", "PERIODIC(0,y)",
         "Periodic Boundary Transformation is Singular\nTransformations must be invertible"},
        {"an image beyond the domain", "PERIODIC(x+2,y)", "No Matching Periodic point (0,"},
        {"the square periodic in x", "PERIODIC(x+1,y)", "Periodic boundaries are not available in this build."},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        Outcome outcome = run_descriptor(folder.path("run"), "job.pde", square(c.clause), {});
        EXPECT_NE(outcome.output.find(c.printed), std::string::npos) << c.what << "\n" << outcome.output;
        EXPECT_EQ(outcome.output.find("--DONE-- "), std::string::npos) << c.what;
        EXPECT_EQ(outcome.status, 3) << c.what;
    }
    // A periodic rod: its end points are paired, and the run stops before the solve.
    {
        test_support::TempFolder folder;
        Outcome outcome = run_descriptor(
            folder.path("run"), "job.pde",
            "TITLE 'job'\nCOORDINATES cartesian1\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nBOUNDARIES\n"
            "REGION 1\n  START(0) POINT PERIODIC(x+1) LINE TO (1)\nEND\n",
            {});
        EXPECT_NE(outcome.output.find("Periodic boundaries are not available in this build."), std::string::npos)
            << outcome.output;
        EXPECT_EQ(outcome.status, 3);
    }
    // The singular mapping is reported at the clause.
    test_support::TempFolder folder;
    Outcome outcome = run_descriptor(folder.path("run"), "job.pde", square("PERIODIC(0,y)"), {});
    EXPECT_NE(outcome.output.find("***** Line 6 Col"), std::string::npos) << outcome.output;
}

}  // namespace
