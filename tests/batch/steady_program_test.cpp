// Steady descriptors solved by the real Calydor8n, as a user runs them: the job log's
// lines of the grid loop, the stages and the end of the run, the console's last line and
// the exit status.
#include <gtest/gtest.h>

#include <cstdio>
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

// Poisson on the unit square with u = x^2 + 3y^2 on its border: every basis holds the
// solution, so that one grid meets ERRLIM.
std::string unit_square(const std::string& select, const std::string& sections = "") {
    return "TITLE 'plate'\nSELECT\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\nEQUATIONS\n  -div(grad(u)) = -8\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n" +
           sections + "END\n";
}

// The same with a source the linear basis resolves only on refined meshes.
std::string coarse_square(const std::string& select) {
    return unit_square("  ORDER = 1\n  NGRID = 3\n  ERRLIM = 1e-4\n" + select);
}

class SteadyProgram : public testing::Test {
protected:
    Outcome run(const std::string& name, const std::string& text, std::vector<std::string> switches = {}) {
        write_file(work() + "/" + name + ".pde", text);
        return run_file(name, switches);
    }
    Outcome run_file(const std::string& name, std::vector<std::string> switches = {}) {
        std::filesystem::create_directories(folder_.path("home"));
        switches.push_back(name + ".pde");
        return test_support::ProgramRun(switches, folder_.path("home"), work()).wait();
    }
    std::string work() {
        std::filesystem::create_directories(folder_.path("work"));
        return folder_.path("work");
    }
    std::string output_file(const std::string& name, const std::string& suffix) {
        return read_file(work() + "/" + name + "_output/" + name + suffix);
    }
    std::string job_log(const std::string& name) { return output_file(name, "_log.txt"); }
    std::string debug(const std::string& name) { return output_file(name, "_debug.txt"); }

    test_support::TempFolder folder_;
};

// The positions of the parts in the text, in order; npos for a part missing after the
// one before.
std::vector<size_t> positions(const std::string& text, const std::vector<std::string>& parts) {
    std::vector<size_t> at;
    size_t from = 0;
    for (const std::string& part : parts) {
        from = text.find(part, from);
        at.push_back(from);
        if (from == std::string::npos) break;
        from += part.size();
    }
    return at;
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The RMS errors of the GRID lines, in order.
std::vector<double> grid_errors(const std::string& log) {
    static const std::regex line("GRID [0-9]+ Nodes=[0-9]+ Cells=[0-9]+ DOF=[0-9]+ RMS ERR= *([-+.0-9e]+)");
    std::vector<double> errors;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        errors.push_back(std::stod((*it)[1]));
    return errors;
}

TEST_F(SteadyProgram, AUnitSquareSolvesOnOneGridAndEndsDone) {
    Outcome outcome = run("plate", unit_square(""));
    std::string log = job_log("plate");
    std::vector<size_t> at =
        positions(log, {"Mesh Generation Complete", " 4 Threads  Cubic (3) ", "GRID 1 Nodes=", "--DONE-- "});
    EXPECT_EQ(at.back(), log.rfind("--DONE-- ")) << log;
    EXPECT_NE(at.back(), std::string::npos) << log;
    EXPECT_EQ(count(log, "GRID 1 Nodes="), 1) << log;
    EXPECT_EQ(count(log, " Nodes="), 1) << log;
    static const std::regex done("START  plate\n[^]*\n--DONE-- [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9/]+\n");
    EXPECT_TRUE(std::regex_match(outcome.output, done)) << outcome.output;
    EXPECT_NE(debug("plate").find("LOG Threads=4 Order=3 Speed="), std::string::npos);
    EXPECT_EQ(outcome.status, 0);
}

// The grid loop refines while ERRLIM does not hold, each grid with a smaller RMS error;
// REGRID off keeps the first grid; in a BATCH child the regrid limit ends the loop
// without a question.
TEST_F(SteadyProgram, TheGridLoopRefinesUntilErrlimHoldsOrItsLimit) {
    Outcome refined = run("plate", coarse_square(""));
    std::vector<double> errors = grid_errors(job_log("plate"));
    ASSERT_GE(errors.size(), 3u) << job_log("plate");
    for (size_t k = 1; k < errors.size(); ++k) EXPECT_LT(errors[k], errors[k - 1]) << k;
    EXPECT_LE(errors.back(), 1e-4);
    EXPECT_LT(errors.size(), 10u);
    EXPECT_EQ(refined.status, 0);

    Outcome fixed = run("plate", coarse_square("  REGRID = OFF\n"));
    EXPECT_EQ(grid_errors(job_log("plate")).size(), 1u) << job_log("plate");
    EXPECT_EQ(fixed.status, 0);

    write_file(work() + "/limit.pde", coarse_square("  GRIDLIMIT = 3\n"));
    Outcome limited = run("list", "BATCH 'limit'\nEND\n");
    std::string log = job_log("list");
    EXPECT_EQ(grid_errors(log).size(), 3u) << log;
    std::vector<size_t> at = positions(log, {"GRID 3 Nodes=", "GRID LIMIT\n", "--DONE-- "});
    EXPECT_NE(at.back(), std::string::npos) << log;
    EXPECT_EQ(limited.output.find("Regrid Limit"), std::string::npos) << limited.output;
    EXPECT_EQ(limited.status, 0);
}

TEST_F(SteadyProgram, AStagedRunEndsEachStageAndThenIsDone) {
    Outcome outcome = run("plate", unit_square("  STAGES = 3\n"));
    std::string log = job_log("plate");
    std::vector<size_t> at = positions(log, {"GRID 1 Nodes=", "END STAGE 1\n", "GRID 1 Nodes=", "END STAGE 2\n",
                                             "GRID 1 Nodes=", "END STAGE 3\n", "--DONE-- "});
    EXPECT_NE(at.back(), std::string::npos) << log;
    EXPECT_EQ(count(log, "END STAGE"), 3) << log;
    EXPECT_EQ(outcome.output.find("Start Next Stage?"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.status, 0);
}

// Sets iterated to agreement are solved again from the first while they change by more
// than ERRLIM, each pass logged; coupled strongly enough to diverge, they stop at NEWTON
// passes with a line that says so, and the run goes on.
TEST_F(SteadyProgram, AnEquationIterationEndsWhenItAgreesOrAtItsPassLimit) {
    struct Case {
        const char* coupling;
        int passes;
        bool capped;
    };
    const Case cases[] = {{"1", 2, false}, {"100", 4, true}};
    for (const Case& c : cases) {
        std::string text = std::string("TITLE 'iter'\nSELECT\n  NEWTON = 4\nVARIABLES\n  u v\n") +
                           "EQUATIONS\nSTART_ITERATION\n  u: -div(grad(u)) = " + c.coupling + "*v + 1\nTHEN\n" +
                           "  v: -div(grad(v)) = " + c.coupling + "*u\nEND_ITERATION\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 VALUE(v) = 0"
                           " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
        Outcome outcome = run("plate", text);
        std::string log = job_log("plate");
        EXPECT_EQ(count(log, "EQUATION ITERATION "), c.passes + (c.capped ? 1 : 0)) << log;
        EXPECT_NE(log.find("EQUATION ITERATION " + std::to_string(c.passes) + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("EQUATION ITERATION did not converge in 4 passes") != std::string::npos, c.capped) << log;
        EXPECT_NE(log.find("--DONE-- "), std::string::npos) << log;
        EXPECT_EQ(outcome.status, 0) << c.coupling;
    }
}

// A solve that ends with a failed iterative solve, or a Newton loop at its limit, is no
// solution: the run ends there, on the console and in the job log, as a failed job,
// and writes no restart file.
TEST_F(SteadyProgram, ARunWhoseLastSolveFailedEndsNotConverged) {
    struct Case {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {unit_square("  ITERATE = 2\n"), "CG iteration Limit"},
        {"TITLE 'nl'\nSELECT\n  NEWTON = 1\nVARIABLES\n  u\nEQUATIONS\n  div((1 + u^2)*grad(u)) + 10 = 0\n"
         "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n",
         "Newton limit"},
    };
    for (const Case& c : cases) {
        Outcome outcome = run("plate", c.text);
        std::string message = std::string("Solution not converged: ") + c.reason + "\n";
        EXPECT_EQ(outcome.output.substr(outcome.output.size() - std::min(outcome.output.size(), message.size())),
                  message)
            << outcome.output;
        std::string log = job_log("plate");
        EXPECT_NE(log.find(message), std::string::npos) << log;
        EXPECT_EQ(log.find("--DONE--"), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(work() + "/plate_output/plate_restart.xfr")) << c.reason;
        EXPECT_EQ(outcome.status, 3) << c.reason;
    }
}

// Only the last solve counts, and only while the steps miss their own tolerance: early
// Newton steps whose iterative solves stopped short (at tolerances that follow the
// Newton error), and linear corrections of ten materials whose right-hand sides reach
// rounding level before the solver's relative residual test can pass, do not fail a
// run whose steps converged.
TEST_F(SteadyProgram, SolvesThatStopShortDoNotFailStepsThatConverged) {
    std::string strips = "TITLE 'strips'\nSELECT\n  ORDER = 2\n  NGRID = 150\n  DIRECT = ON\nVARIABLES\n  u\n"
                         "DEFINITIONS\n  k = 1\nEQUATIONS\n  div(k*grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n"
                         "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
    for (int i = 1; i < 10; ++i) {
        char region[160];
        std::snprintf(region, sizeof region,
                      "  REGION %d\n    k = %d\n    START(%g,0) LINE TO (%g,0) TO (%g,1) TO (%g,1) TO CLOSE\n", i + 1,
                      i + 1, i / 10.0, (i + 1) / 10.0, (i + 1) / 10.0, i / 10.0);
        strips += region;
    }
    strips += "END\n";
    const std::string bracket =
        "TITLE 'nl'\nSELECT\n  ORDER = 2\n  NGRID = 40\n  REGRID = OFF\nVARIABLES\n  t\nEQUATIONS\n"
        "  div((1 + 0.5*t^2)*grad(t)) = 0\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(t) = 0 LINE TO (2,0)\n"
        "    NATURAL(t) = 0 LINE TO (2,0.5) TO (0.5,0.5) TO (0.5,2)\n    VALUE(t) = 10 LINE TO (0,2)\n"
        "    NATURAL(t) = 0 LINE TO CLOSE\nEND\n";
    for (const std::string& text : {bracket, strips}) {
        Outcome outcome = run("plate", text);
        std::string log = job_log("plate");
        const size_t at = log.find("Failed Solves=");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_GT(std::stoi(log.substr(at + 14)), 0) << "the case needs solves that stop short\n" << log;
        EXPECT_NE(log.find("--DONE--"), std::string::npos) << log;
        EXPECT_EQ(outcome.status, 0) << outcome.output;
    }
}

// A flux with a coefficient that varies, written with the minus sign in front: the
// quadratic basis holds each exact solution, so the error is rounding.
TEST_F(SteadyProgram, AFluxWithAVaryingCoefficientSolvesWithTheSignInFront) {
    struct Case {
        const char* equation;
        const char* exact;
        const char* centre;
    };
    const Case cases[] = {
        {"-div(x*grad(u)) = -6*x", "x^2 + y^2", "2.500000"},
        {"-div((1+u)*grad(u)) = -2", "x + y", "2.000000"},
        {"div(x*grad(u)) = 6*x", "x^2 + y^2", "2.500000"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("TITLE 'flux'\nSELECT\n  ORDER = 2\nVARIABLES\n  u\n") +
                                 "DEFINITIONS\n  exact = " + c.exact + "\nEQUATIONS\n  " + c.equation +
                                 "\nBOUNDARIES\n  REGION 1\n    START(1,0) VALUE(u) = exact LINE TO (2,0) TO (2,1) TO "
                                 "(1,1) TO CLOSE\nPLOTS\n  SUMMARY PRINT REPORT(val(u,1.5,0.5)) AS \"centre\" "
                                 "REPORT(sqrt(integral((u-exact)^2))) AS \"error\"\nEND\n";
        Outcome outcome = run("flux", text);
        ASSERT_EQ(outcome.status, 0) << c.equation << "\n" << outcome.output;
        const std::string summary = output_file("flux", ".p01");
        EXPECT_NE(summary.find(std::string("centre=  ") + c.centre), std::string::npos)
            << c.equation << "\n" << summary;
        static const std::regex error_line("error= *([-+.0-9e]+)");
        std::smatch error;
        ASSERT_TRUE(std::regex_search(summary, error, error_line)) << summary;
        EXPECT_LT(std::stod(error[1]), 1e-10) << c.equation << "\n" << summary;
    }
}

}  // namespace
