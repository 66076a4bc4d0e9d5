// Solves that cannot give an answer, run by the real Calydor8n as a user runs them: the
// run ends at once with the cause on the console, exit status 3, instead of regridding
// an unconverged solution, stepping a blown-up one for ever, or solving a system that
// leaves its solution free. Each table names the console line a case ends with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::write_file;

struct Case {
    const char* what;
    std::string text;
    const char* console;   // the console's line, or the part of it that says why
    int status;
};

class SolverFailures : public testing::Test {
protected:
    Outcome run(const std::string& text) {
        std::filesystem::create_directories(folder_.path("home"));
        std::filesystem::create_directories(folder_.path("work"));
        write_file(folder_.path("work") + "/case.pde", text);
        return test_support::ProgramRun({"case.pde"}, folder_.path("home"), folder_.path("work")).wait();
    }
    std::string job_log() { return read_file(folder_.path("work") + "/case_output/case_log.txt"); }

    // Runs each case: its console line, its exit status, no internal-error text; the
    // job log of the case goes to check.
    template <class Check>
    void run_cases(const std::vector<Case>& cases, Check check) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Outcome outcome = run(c.text);
            EXPECT_NE(outcome.output.find(c.console), std::string::npos) << outcome.output;
            EXPECT_EQ(outcome.output.find("internal processing error"), std::string::npos) << outcome.output;
            EXPECT_EQ(outcome.status, c.status) << outcome.output;
            check(c, job_log());
        }
    }

    test_support::TempFolder folder_;
};

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The backward heat equation on a coarse fixed mesh: every mode grows, the fastest
// beyond any number within the TIME range.
std::string backward_heat(const std::string& select) {
    return "TITLE 'backward heat'\nSELECT\n  NGRID = 4\n  ORDER = 1\n  REGRID = OFF\n" + select +
           "VARIABLES\n  u\nINITIAL VALUES\n  u = sin(pi*x)*sin(pi*y)\nEQUATIONS\n  -div(grad(u)) = dt(u)\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "TIME 0 TO 10\nEND\n";
}

// A steady descriptor on the unit square with one equation (on line 5 without a
// SELECT section) and the conditions of its border, then more regions.
std::string square(const std::string& equation, const std::string& conditions, const std::string& more = "",
                   const std::string& select = "") {
    return "TITLE 'square'\n" + (select.empty() ? "" : "SELECT\n" + select) + "VARIABLES\n  u\nEQUATIONS\n  " +
           equation + "\nBOUNDARIES\n  REGION 1\n    START(0,0) " + conditions +
           " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n" + more + "END\n";
}

// The membrane of the unit square with its boundary conditions.
std::string membrane(const std::string& select, const std::string& conditions) {
    return "TITLE 'membrane'\nSELECT\n  MODES = 3\n" + select +
           "VARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + lambda*u = 0\nBOUNDARIES\n  REGION 1\n    START(0,0) " +
           conditions + "\nEND\n";
}

// A solution that grows without bound fails its steps until they fall below the cut
// limit, and the run says why; a fixed step fails at once. A set whose solve failed on
// the first grid ends the run there, as the last solve of a run does, without the
// refinements of the grid limit.
TEST_F(SolverFailures, ASolveThatDivergesEndsTheRunWithItsCause) {
    const std::string bracket = read_file(std::string(CALYDOR_EXAMPLES) + "/bracket_nonlinear.pde");
    ASSERT_NE(bracket.find("NEWTON = 60"), std::string::npos);
    const std::vector<Case> cases = {
        {"the backward heat equation", backward_heat(""),
         "Solution is not finite after time 0.399604: the timestep has fallen below halt threshold.", 3},
        {"the backward heat equation with a fixed step", backward_heat("  FIXDT = ON\n  DELTAT = 0.01\n"),
         "Solution is not finite after time 0.4: a fixed step cannot be retried.", 3},
        {"the bracket with three Newton steps", replaced(bracket, "NEWTON = 60", "NEWTON = 3"),
         "Solution not converged: Newton limit", 3},
        {"a linear solve at its iteration limit",
         square("div(grad(u)) + 4 = 0", "VALUE(u) = 0", "", "  ITERATE = 2\n  ORDER = 1\n"),
         "Solution not converged: CG iteration Limit", 3},
    };
    run_cases(cases, [](const Case& c, const std::string& log) {
        EXPECT_EQ(log.find("--DONE--"), std::string::npos) << log;
        if (std::string(c.console).find("after time 0.399604") != std::string::npos) {
            EXPECT_GT(count(log, "STEP FAILED at Dt="), 20) << log;
        }
        if (std::string(c.console).find("not converged") != std::string::npos) {
            EXPECT_EQ(count(log, "Failed Solves="), 1) << log;
            EXPECT_EQ(log.find("GRID 2 "), std::string::npos) << log;
        }
    });
}

// The free membrane (eigenvalues 0, pi^2, pi^2) asks inverse iteration to solve with a
// stiffness that has no inverse: nothing in the eigenvalue drivers shifts it, so the run
// is refused with the cause, for both drivers. One fixed side makes it solvable.
TEST_F(SolverFailures, AnEigenvalueRunWithAFreeConstantIsRefused) {
    const char* refused =
        "***** Line 8 Col 29: No value condition fixes U in Region 1: the equations leave it free up to a constant";
    const std::string natural = "NATURAL(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE";
    const std::vector<Case> cases = {
        {"the free membrane", membrane("  FORCE_RGG = OFF\n", natural), refused, 3},
        {"the free membrane by the real driver", membrane("  FORCE_RGG = ON\n", natural), refused, 3},
        {"the membrane held on one side",
         membrane("  FORCE_RGG = OFF\n", "VALUE(u) = 0 LINE TO (1,0) NATURAL(u) = 0 LINE TO (1,1) TO (0,1) TO CLOSE"),
         "--DONE--", 0},
    };
    run_cases(cases, [&](const Case& c, const std::string&) {
        if (c.status != 0) return;
        const std::string eigen = read_file(folder_.path("work") + "/case_output/case_eigen.txt");
        // pi^2 / 4, the lowest mode of the side held at zero
        EXPECT_NE(eigen.find("   1:  2.4674"), std::string::npos) << eigen;
    });
}

// A variable that no value condition, reaction, boundary term or constraint fixes in a
// connected part of the domain is refused at its equation, naming the regions of that
// part; the same problems with a term that fixes the constant are solved. A nonlinear
// set is refused when its Newton steps fail and the last Jacobian leaves it free.
TEST_F(SolverFailures, AVariableThatNothingFixesIsRefusedAtItsEquation) {
    const std::string island = "  REGION 'island'\n    START(2,0) LINE TO (3,0) TO (3,1) TO (2,1) TO CLOSE\n";
    const std::vector<Case> cases = {
        {"a pure Neumann problem", square("div(grad(u)) + x - 0.5 = 0", "NATURAL(u) = 0"),
         "***** Line 5 Col 28: No value condition fixes U in Region 1: the equations leave it free up to a "
         "constant",
         3},
        {"an island without a condition", square("div(grad(u)) + 1 = 0", "VALUE(u) = 0", island),
         "***** Line 5 Col 22: No value condition fixes U in Region 2('island'): the equations leave it free up "
         "to a constant",
         3},
        {"a reaction term", square("div(grad(u)) - u + 1 = 0", "NATURAL(u) = 0"), "--DONE--", 0},
        {"a boundary term", square("div(grad(u)) + 1 = 0", "NATURAL(u) = -u"), "--DONE--", 0},
        {"a nonlinear reaction", square("div(grad(u)) - u^3 - u + 2 = 0", "NATURAL(u) = 0"), "--DONE--", 0},
        {"a nonlinear equation of the gradient alone, whose steps fail",
         square("div((1 + grad(u)^2)*grad(u)) + 1 = 0", "NATURAL(u) = 0", "", "  NEWTON = 5\n"),
         "***** Line 7 Col 38: No value condition fixes U in Region 1: the equations leave it free up to a "
         "constant",
         3},
        {"a value condition on the island too", square("div(grad(u)) + 1 = 0", "VALUE(u) = 0",
                                                      replaced(island, "START(2,0)", "START(2,0) VALUE(u) = 0")),
         "--DONE--", 0},
    };
    run_cases(cases, [](const Case& c, const std::string& log) {
        EXPECT_EQ(log.find("--DONE--") != std::string::npos, c.status == 0) << log;
    });
}

// A sum of 10^5 terms, a thousand lines of an equation, is analysed and solved as the
// short equation it simplifies to.
TEST_F(SolverFailures, AnEquationOfManyTermsIsSolved) {
    std::string terms;
    for (int line = 0; line < 1000; ++line) {
        terms += "   ";
        for (int k = 0; k < 100; ++k) terms += " +0*x";
        terms += "\n";
    }
    const std::vector<Case> cases = {
        {"a sum of 10^5 terms", square("div(grad(u)) + 4\n" + terms + "  = 0", "VALUE(u) = 0"), "--DONE--", 0},
    };
    run_cases(cases, [](const Case&, const std::string& log) {
        EXPECT_NE(log.find("GRID 1 "), std::string::npos) << log;
    });
}

}  // namespace
