// Periodic boundaries through the real Calydor8n: a mapping that cannot be inverted
// stops the run at the mapping, a boundary whose image is missing stops at the
// boundary, a square periodic in x solves to the periodic solution, with the mesh
// refined across its periodic sides where the error asks for it, and so does a rod
// periodic in x.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/file_text.h"
#include "support/printed_values.h"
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
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        Outcome outcome = run_descriptor(folder.path("run"), "job.pde", square(c.clause), {});
        EXPECT_NE(outcome.output.find(c.printed), std::string::npos) << c.what << "\n" << outcome.output;
        EXPECT_EQ(outcome.output.find("--DONE-- "), std::string::npos) << c.what;
        EXPECT_EQ(outcome.status, 3) << c.what;
    }
    // The singular mapping is reported at the clause.
    test_support::TempFolder folder;
    Outcome outcome = run_descriptor(folder.path("run"), "job.pde", square("PERIODIC(0,y)"), {});
    EXPECT_NE(outcome.output.find("***** Line 6 Col"), std::string::npos) << outcome.output;
}

// -div(grad(u)) = 5 pi^2 sin(2 pi x) sin(pi y) on the unit square, u = 0 at y = 0 and 1,
// the left side the master of the right: u = sin(2 pi x) sin(pi y), 1 at (0.25, 0.5).
// The source alone does not fix u on x = 0 and 1, so only the periodic ties make it 0 there.
std::string periodic_square(const std::string& select) {
    return "TITLE 'job'\nSELECT\n" + select +
           "VARIABLES\n  u\nEQUATIONS\n  -div(grad(u)) = 5*pi^2*sin(2*pi*x)*sin(pi*y)\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) VALUE(u) = 0 LINE TO (1,0) NATURAL(u) = 0 LINE TO (1,1) VALUE(u) = 0 LINE TO (0,1)"
           " NATURAL(u) = 0 PERIODIC(x+1,y) LINE TO CLOSE\n"
           "PLOTS\n  SUMMARY PRINT REPORT(VAL(u, 0.25, 0.5)) AS \"quarter\" REPORT(VAL(u, 0.75, 0.5)) AS \"three\"\nEND\n";
}

double reported(const std::string& print, const std::string& name) {
    return test_support::first_value_after(print, name);
}

// The grid count of the last GRID line of the job log, 0 when there is none.
int last_grid(const std::string& log) {
    static const std::regex line("GRID ([0-9]+) Nodes=");
    int grid = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        grid = std::stoi((*it)[1]);
    return grid;
}

// At orders 2 and 3 with the run's own error limit, and at order 2 with a limit the
// first grids do not meet, so that the mesh is refined across the periodic sides
// (splits and merges that leave a side without its image stop the run).
TEST(PeriodicProgram, ASquarePeriodicInXSolves) {
    struct Case {
        const char* select;
        bool regrids;
    };
    const Case cases[] = {
        {"  ORDER = 2\n", false},
        {"  ORDER = 3\n", false},
        {"  ORDER = 2\n  ERRLIM = 1e-5\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        test_support::TempFolder folder;
        const std::string root = folder.path("run");
        Outcome outcome = run_descriptor(root, "job.pde", periodic_square(c.select), {});
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("--DONE-- "), std::string::npos) << outcome.output;
        const std::string output = test_support::descriptor_folder(root) + "/job_output/";
        const std::string print = test_support::read_file(output + "job.p01");
        EXPECT_NEAR(reported(print, "quarter"), 1, 1e-3) << print;
        EXPECT_NEAR(reported(print, "three"), -1, 1e-3) << print;
        const std::string log = test_support::read_file(output + "job_log.txt");
        // The ties leave the system nonsymmetric only in their rows: each solve still
        // reaches its tolerance, the first one too.
        EXPECT_EQ(log.find("Flag=CG Terminated"), std::string::npos) << log;
        const int grids = last_grid(log);
        if (c.regrids)
            EXPECT_GT(grids, 1);
        else
            EXPECT_GE(grids, 1);
    }
}

// -u'' + u = (4 pi^2 + 1) sin(2 pi x) on the rod [0,1], its left point the master of its
// right one: only the periodic tie gives u = sin(2 pi x) (free ends would give the rod
// no slope there, and cos(2 pi x) would solve with them), 0 at both ends, 1 at 0.25.
TEST(PeriodicProgram, ARodPeriodicInXSolves) {
    test_support::TempFolder folder;
    const std::string root = folder.path("run");
    Outcome outcome = run_descriptor(
        root, "job.pde",
        "TITLE 'job'\nCOORDINATES cartesian1\nVARIABLES u\nEQUATIONS -div(grad(u)) + u = (4*pi^2 + 1)*sin(2*pi*x)\n"
        "BOUNDARIES\nREGION 1\n  START(0) POINT PERIODIC(x+1) LINE TO (1)\n"
        "PLOTS\n  SUMMARY PRINT REPORT(VAL(u, 0)) AS \"left\" REPORT(VAL(u, 0.25)) AS \"quarter\""
        " REPORT(VAL(u, 1)) AS \"right\"\nEND\n",
        {});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("--DONE-- "), std::string::npos) << outcome.output;
    const std::string print = test_support::read_file(test_support::descriptor_folder(root) + "/job_output/job.p01");
    EXPECT_NEAR(reported(print, "left"), 0, 1e-3) << print;
    EXPECT_NEAR(reported(print, "quarter"), 1, 1e-3) << print;
    EXPECT_NEAR(reported(print, "right"), 0, 1e-3) << print;
    const std::string log = test_support::read_file(test_support::descriptor_folder(root) + "/job_output/job_log.txt");
    EXPECT_EQ(log.find("Flag=CG Terminated"), std::string::npos) << log;
}

}  // namespace
