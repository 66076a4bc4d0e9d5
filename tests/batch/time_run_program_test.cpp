// Time-dependent descriptors run by the real Calydor8n, as a user runs them: the step
// lines of the job log, the values a SUMMARY prints at its times, and the end of the run.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/printed_values.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::values_after;
using test_support::write_file;

// Heat flow on the unit square from one sine mode: u = exp(-2 pi^2 t) sin(pi x) sin(pi y).
std::string heat(const std::string& select, const std::string& time = "TIME 0 TO 0.1\n",
                 const std::string& plots = "PLOTS\n  FOR T = 0.05 BY 0.05 TO 0.1\n"
                                            "    SUMMARY PRINT MERGE REPORT(VAL(u, 0.5, 0.5)) AS \"uc\"\n") {
    return "TITLE 'heat'\nSELECT\n  ORDER = 2\n  ERRLIM = 1e-4\n" + select +
           "VARIABLES\n  u\nINITIAL VALUES\n  u = sin(pi*x)*sin(pi*y)\nEQUATIONS\n  dt(u) = div(grad(u))\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n" +
           time + plots + "END\n";
}

// A problem of one global variable on the unit square: the equation, its time range
// and the values printed at its end.
std::string global_ode(const std::string& select, const std::string& variable, const std::string& initial,
                       const std::string& equation, const std::string& time, const std::string& reports) {
    return "TITLE 'ode'\nSELECT\n" + select + "VARIABLES\nGLOBAL VARIABLES\n  " + variable +
           "\nINITIAL VALUES\n  g = " + initial + "\nEQUATIONS\n  g: " + equation +
           "\nBOUNDARIES\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n" + time +
           "\nPLOTS\n  FOR T = 0.5 BY 0.5 TO 1\n    SUMMARY PRINT MERGE " + reports + "\nEND\n";
}

// Every print file of a run's output folder, one after the other.
std::string all_print_files(const std::string& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        // The print files are numbered .p01, .p02 ...
        if (extension.size() == 4 && extension.compare(0, 2, ".p") == 0 && std::isdigit(extension[2]))
            all += read_file(entry.path().string());
    }
    return all;
}

class TimeRunProgram : public testing::Test {
protected:
    Outcome run(const std::string& name, const std::string& text) {
        return test_support::run_in(folder_.path("home"), work(), name + ".pde", text);
    }
    std::string work() { return folder_.path("work"); }
    std::string output_folder(const std::string& name) { return work() + "/" + name + "_output"; }
    std::string job_log(const std::string& name) {
        return read_file(output_folder(name) + "/" + name + "_log.txt");
    }
    std::string debug_file(const std::string& name) {
        return read_file(output_folder(name) + "/" + name + "_debug.txt");
    }
    std::string print_files(const std::string& name) { return all_print_files(output_folder(name)); }

    test_support::TempFolder folder_;
};

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The step lines of the job log, the two printed values and the decay they show: the
// error the step control leaves falls with TERRLIM, and halving TERRLIM takes more steps.
// The control holds the error of each step near TERRLIM (the estimate is 9/4 of the true
// local error), so the error at t = 0.1 is the sum over the steps: at ERRLIM 1e-4 the 35
// steps at the limit leave uc(0.1) 2.2e-3 low and the rate 1.3e-3 high (the mesh's own
// error is below 1e-5), and TERRLIM 1e-5 brings both within 1e-3.
TEST_F(TimeRunProgram, HeatFlowDecaysAtTheRateOfItsMode) {
    const double pi2 = std::numbers::pi * std::numbers::pi;
    struct Case {
        const char* select;
        double tolerance;   // relative, of the decay rate and of uc(0.1)
    } cases[] = {{"", 3e-3}, {"  TERRLIM = 5e-5\n", 2e-3}, {"  TERRLIM = 1e-5\n", 1e-3}};
    std::vector<int> steps;
    std::vector<double> errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        Outcome outcome = run("heat", heat(c.select));
        const std::string log = job_log("heat");
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_NE(log.find("Step 2 Time="), std::string::npos) << log;
        EXPECT_NE(log.find("--DONE-- "), std::string::npos) << log;
        steps.push_back(count(log, " Step "));
        const std::vector<double> uc = values_after(print_files("heat"), "uc");
        ASSERT_EQ(uc.size(), 2u) << print_files("heat");
        const double rate = std::log(uc[0] / uc[1]) / 0.05;
        EXPECT_NEAR(rate / (2 * pi2), 1, c.tolerance) << rate;
        EXPECT_NEAR(uc[1] / std::exp(-0.2 * pi2), 1, c.tolerance) << uc[1];
        errors.push_back(std::fabs(uc[1] - std::exp(-0.2 * pi2)));
        std::filesystem::remove_all(output_folder("heat"));
    }
    const double ratio = static_cast<double>(steps[1]) / steps[0];
    EXPECT_GT(ratio, 1.05);
    EXPECT_LT(ratio, 1.4);
    EXPECT_LT(errors[1], errors[0]);
    EXPECT_LT(errors[2], errors[1]);
}

// dg/dt = -g from 1 follows e^-t; the time integral of 1 is the time itself.
TEST_F(TimeRunProgram, AGlobalOdeDecaysAndItsTimeIntegralGrows) {
    Outcome outcome = run("ode", global_ode("  ERRLIM = 1e-5\n", "g", "1", "dt(g) = -g", "TIME 0 TO 1",
                                            "REPORT(g) AS \"g\" REPORT(TIME_INTEGRAL(1)) AS \"ti\""));
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    const std::string printed = print_files("ode");
    const std::vector<double> g = values_after(printed, "g"), ti = values_after(printed, "ti");
    ASSERT_EQ(g.size(), 2u) << printed;
    ASSERT_EQ(ti.size(), 2u) << printed;
    EXPECT_NEAR(g[0] / std::exp(-0.5), 1, 1e-3);
    EXPECT_NEAR(g[1] / std::exp(-1.0), 1, 1e-3);
    EXPECT_NEAR(ti[0], 0.5, 1e-6);
    EXPECT_NEAR(ti[1], 1.0, 1e-6);
}

// Fixed steps of g' = 3t^2 - (g - t^3), whose solution from 0 is t^3: halving the step
// divides the error at t = 1 by 2^TORDER.
TEST_F(TimeRunProgram, FixedStepsConvergeAtTheOrderOfTheBackwardDifferences) {
    for (int order = 1; order <= 3; ++order) {
        SCOPED_TRACE(order);
        std::vector<double> errors;
        for (const char* step : {"0.1", "0.05", "0.025"}) {
            const std::string select = "  FIXDT\n  TORDER = " + std::to_string(order) + "\n";
            Outcome outcome = run("cubic", global_ode(select, "g (THRESHOLD=1)", "0", "dt(g) = 3*t^2 - (g - t^3)",
                                                      std::string("TIME 0 TO 1 BY ") + step, "REPORT(g - t^3) AS \"err\""));
            EXPECT_EQ(outcome.status, 0) << outcome.output;
            const std::vector<double> err = values_after(print_files("cubic"), "err");
            ASSERT_EQ(err.size(), 2u);
            errors.push_back(std::fabs(err[1]));
            EXPECT_EQ(job_log("cubic").find("STEP FAILED"), std::string::npos);
            std::filesystem::remove_all(output_folder("cubic"));
        }
        for (size_t k = 1; k < errors.size(); ++k) EXPECT_NEAR(std::log2(errors[k - 1] / errors[k]), order, 0.15);
    }
}

// A HALT condition that holds ends the run solved after drawing the plots once more.
TEST_F(TimeRunProgram, AHaltConditionEndsTheRunWithItsMessage) {
    Outcome outcome = run("halt", global_ode("", "g", "1", "dt(g) = -g", "TIME 0 TO 1 HALT g < 0.5",
                                             "REPORT(g) AS \"g\""));
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    const std::string log = job_log("halt");
    EXPECT_NE(log.find("| Halt on User Condition\n"), std::string::npos) << log;
    EXPECT_NE(log.find("--DONE-- "), std::string::npos) << log;
    const std::vector<double> g = values_after(print_files("halt"), "g");
    ASSERT_EQ(g.size(), 2u);
    EXPECT_LT(g[1], 0.5);
    EXPECT_GT(g[1], 0.45);
}

// A peak the first mesh cannot carry is refined before the run starts, where the
// projection misses it; without REGRID the run starts on the first mesh.
TEST_F(TimeRunProgram, AnInitialValueTheMeshMissesIsRefinedBeforeTheFirstStep) {
    auto cells_of_first_step = [&](const std::string& select) {
        const std::string text = "TITLE 'peak'\nSELECT\n  ORDER = 1\n  NGRID = 4\n" + select +
                                 "VARIABLES\n  u\nINITIAL VALUES\n  u = exp(-200*((x-0.5)^2 + (y-0.5)^2))\n"
                                 "EQUATIONS\n  dt(u) = div(grad(u))\nBOUNDARIES\n  REGION 1\n"
                                 "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                                 "TIME 0 TO 0.001\nPLOTS\n  FOR T = 0.001\n    SUMMARY REPORT(INTEGRAL(u)) AS \"mass\"\nEND\n";
        Outcome outcome = run("peak", text);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        const std::string log = job_log("peak");
        std::smatch m;
        const std::regex first("Step 2 Time=[^\n]* Cells=([0-9]+)");
        std::filesystem::remove_all(output_folder("peak"));
        return std::regex_search(log, m, first) ? std::stoi(m[1]) : 0;
    };
    const int unrefined = cells_of_first_step("  REGRID = OFF\n");
    EXPECT_GT(unrefined, 0);
    EXPECT_GT(cells_of_first_step(""), 4 * unrefined);
}

// Initial values that lie in the space of the mesh's basis are its projection to
// rounding, at every order: u = t + p solves dt(u) = div(grad(u) - grad(p)) + 1 with its
// own value on the border, and at t = 0 the run reports the largest difference, and that
// of SAVE(p), which projects alike.
TEST_F(TimeRunProgram, InitialValuesOfTheBasisSpaceAreProjectedExactly) {
    struct Case {
        int order;
        const char* p;
    } cases[] = {
        {1, "1 + 2*x - 3*y"},
        {2, "2*x - y + 1"},
        {2, "x^2 + x*y - 2*y^2 + x"},
        {3, "x^2 + x*y - 2*y^2"},
        {3, "x^3 + 2*x^2*y - x*y^2 + 3*y^3 - x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.order) + ": " + c.p);
        const std::string text = "TITLE 'exact'\nSELECT\n  ORDER = " + std::to_string(c.order) +
                                 "\nVARIABLES\n  u\nDEFINITIONS\n  p = " + c.p +
                                 "\n  s = SAVE(p)\nINITIAL VALUES\n  u = p\nEQUATIONS\n  dt(u) = div(grad(u) - grad(p)) + 1\n"
                                 "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = t + p LINE TO (1,0) TO (1,1) TO (0,1) "
                                 "TO CLOSE\nTIME 0 TO 1e-4\nPLOTS\n  FOR t = 0\n    SUMMARY PRINT "
                                 "REPORT(GLOBALMAX(ABS(u - (t + p)))) AS \"miss\" REPORT(GLOBALMAX(ABS(s - p))) AS \"saved\"\nEND\n";
        Outcome outcome = run("exact", text);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        const std::vector<double> miss = values_after(print_files("exact"), "miss");
        ASSERT_EQ(miss.size(), 1u) << print_files("exact");
        EXPECT_LE(miss[0], 1e-12);
        EXPECT_LE(test_support::first_value_after(print_files("exact"), "saved"), 1e-12);
        std::filesystem::remove_all(output_folder("exact"));
    }
}

// The iterative solver's limit, floor(sqrt(T)) + 1000 for a system of order T, follows
// the mesh as the run regrids between steps.
TEST_F(TimeRunProgram, TheIterationLimitFollowsTheRegriddedSystem) {
    const std::string text = "TITLE 'peak'\nSELECT\n  ORDER = 1\n  NGRID = 4\nVARIABLES\n  u\nINITIAL VALUES\n"
                             "  u = exp(-200*((x-0.5)^2 + (y-0.5)^2))\nEQUATIONS\n  dt(u) = div(grad(u))\n"
                             "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                             "TIME 0 TO 0.001\nEND\n";
    Outcome outcome = run("peak", text);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    const std::string log = job_log("peak");
    static const std::regex limit("itlimit=([0-9]+)");
    std::vector<int> limits;
    for (std::sregex_iterator it(log.begin(), log.end(), limit), end; it != end; ++it)
        if (limits.empty() || limits.back() != std::stoi((*it)[1])) limits.push_back(std::stoi((*it)[1]));
    ASSERT_GT(limits.size(), 1u) << log;
    EXPECT_GT(limits.front(), 1000);
    EXPECT_GT(limits.back(), limits.front());
}

// SMOOTHINIT refits a step u = ustep(x - 0.5) through the fit smoothed over SMOOTHDIST,
// as u - (SMOOTHDIST/pi)^2 div(grad(u)) = step smooths it: 0.1 from the jump the values
// are 0.5 e^(-0.1 pi / SMOOTHDIST) and 1 less that, and the mass stays. A value condition
// keeps its value and spreads into the interior. Printed at t = 0, before the first step.
TEST_F(TimeRunProgram, SmoothedInitialValuesSpreadAJumpAndKeepTheirValueConditions) {
    const double spread = 0.5 * std::exp(-0.1 * std::numbers::pi / 0.5);
    struct Case {
        const char* select;
        const char* left_side;   // the clause of the side x = 0
        double left, right;      // u at (0.4, 0.5) and (0.6, 0.5)
        double tolerance;
    } cases[] = {
        {"", "", 0, 1, 1e-9},
        {"  SMOOTHINIT\n", "", 0, 1, 5e-2},
        {"  SMOOTHDIST = 0.5\n", "", spread, 1 - spread, 2e-2},
    };
    auto text = [](const std::string& select, const std::string& left_side) {
        return "TITLE 'smooth'\nSELECT\n  ORDER = 1\n" + select +
               "VARIABLES\n  u\nINITIAL VALUES\n  u = ustep(x - 0.5)\nEQUATIONS\n  dt(u) = 1e-6*div(grad(u))\n"
               "BOUNDARIES\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) " +
               left_side +
               "TO CLOSE\nTIME 0 TO 1e-3\nPLOTS\n  FOR T = 0 BY 1e-3 TO 1e-3\n    SUMMARY PRINT MERGE"
               " REPORT(VAL(u, 0.4, 0.5)) AS \"left\" REPORT(VAL(u, 0.6, 0.5)) AS \"right\""
               " REPORT(INTEGRAL(u)) AS \"mass\" REPORT(VAL(u, 0, 0.5) - 1) AS \"edge\""
               " REPORT(VAL(u, 0.05, 0.5)) AS \"inside\"\nEND\n";
    };
    auto first_value = [&](const char* label) {
        const std::vector<double> values = values_after(print_files("smooth"), label);
        return values.empty() ? std::nan("") : values.front();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        Outcome outcome = run("smooth", text(c.select, c.left_side));
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_NEAR(first_value("left"), c.left, c.tolerance);
        EXPECT_NEAR(first_value("right"), c.right, c.tolerance);
        EXPECT_NEAR(first_value("mass"), 0.5, 5e-3);
        std::filesystem::remove_all(output_folder("smooth"));
    }
    // With INITGRIDLIMIT 1 the mesh is refined after the last projection, and the fit
    // must keep the value conditions of the refined mesh.
    for (const char* select : {"  SMOOTHDIST = 0.5\n", "  SMOOTHDIST = 0.5\n  INITGRIDLIMIT = 1\n"}) {
        SCOPED_TRACE(select);
        Outcome outcome = run("smooth", text(select, "VALUE(u) = 1 LINE "));
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_NEAR(first_value("edge"), 0, 1e-7);   // to the fit solver's tolerance
        EXPECT_GT(first_value("inside"), 0.5);
        EXPECT_LT(first_value("inside"), 0.95);
        std::filesystem::remove_all(output_folder("smooth"));
    }
}

// A source that switches on at t = 0.5 fails the step across it: the step is retried
// smaller, with the lines of the job log and the debug file, and the run still follows
// the solution, 20 + (e^-0.5 - 20) e^-0.5 at t = 1. The debug file holds the start-up,
// Newton and time-error lines of the steps.
TEST_F(TimeRunProgram, AStepAcrossASwitchedSourceIsRetriedSmaller) {
    Outcome outcome = run("jump", global_ode("  ERRLIM = 1e-4\n", "g", "1", "dt(g) = -g + 20*ustep(t - 0.5)",
                                             "TIME 0 TO 1", "REPORT(g) AS \"g\""));
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    const std::string log = job_log("jump"), debug = debug_file("jump");
    static const std::regex retry("STEP FAILED at Dt= [0-9.e-]+\\. RETRY at Dt= [0-9.e-]+\n");
    EXPECT_TRUE(std::regex_search(log, retry)) << log;
    static const std::regex retry_debug("STEP FAILED - Retry at DT=[0-9.e-]+\n\n");
    EXPECT_TRUE(std::regex_search(debug, retry_debug));
    for (const char* line : {"STARTUP HALF-STEP TIME (0,0.0001) DTP=0.0001\n", "SECOND HALF-STEP TIME (",
                             "STARTUP WHOLE-STEP TIME (", "EQset 1 Linear Step 1 of 1 DNORM=", "\nCYCLE 3 TIME (",
                             "CYCLE 3 Max Time Err=", "Global 1(G)\nRMS Time Errors: "})
        EXPECT_NE(debug.find(line), std::string::npos) << line;
    const std::vector<double> g = values_after(print_files("jump"), "g");
    ASSERT_EQ(g.size(), 2u);
    const double exact = 20 + (std::exp(-0.5) - 20) * std::exp(-0.5);
    EXPECT_NEAR(g[1] / exact, 1, 2e-3);
}

// Heat from a source in a square held at 0 settles to the steady value 0.294685 at the
// centre. From a zero start and from a faint bump the second-order whole step of the
// start-up barely changes the two half steps' result (the second half step must move
// with the source as the first does), so the start-up takes a few retries through the
// layer the source makes at the boundary, far from the halt threshold.
TEST_F(TimeRunProgram, HeatFromASourceStartsUpAndSettlesAtTheSteadyValue) {
    for (const char* initial : {"", "INITIAL VALUES u = 1e-3*x*(1-x)*y*(1-y)\n", "INITIAL VALUES u = 0\n"}) {
        SCOPED_TRACE(initial);
        const std::string text = std::string("TITLE 'job'\nVARIABLES u\n") + initial +
                                 "EQUATIONS div(grad(u)) + 4 = dt(u)\nBOUNDARIES\nREGION 1\n"
                                 "  START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                                 "TIME 0 TO 1\nPLOTS\n FOR T = 1\n SUMMARY PRINT REPORT(VAL(u,0.5,0.5)) AS 'uc'\nEND\n";
        Outcome outcome = run("job", text);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        const std::string log = job_log("job");
        EXPECT_LE(count(log, "STEP FAILED at Dt="), 6) << log;
        const std::string debug = debug_file("job");
        static const std::regex whole(
            "STARTUP WHOLE-STEP TIME [^\n]*\nEQset 1 Linear Step 1 of 1 DNORM=([-+.0-9eE]+)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(debug, m, whole)) << debug;
        EXPECT_LT(std::stod(m[1]), 5e-4);
        EXPECT_NE(log.find("--DONE-- "), std::string::npos) << log;
        const std::vector<double> uc = values_after(print_files("job"), "uc");
        ASSERT_EQ(uc.size(), 1u) << print_files("job");
        EXPECT_NEAR(uc[0], 0.294685, 1e-3);
        std::filesystem::remove_all(output_folder("job"));
    }
}

// A descriptor on the unit square with one variable u, reported at the centre at the
// given times.
std::string centre_run(const std::string& select, const std::string& variable, const std::string& initial,
                       const std::string& equation, const std::string& border, const std::string& time,
                       const std::string& at) {
    return "TITLE 'matrix'\nSELECT\n" + select + "VARIABLES\n  " + variable + "\nINITIAL VALUES\n  u = " + initial +
           "\nEQUATIONS\n  " + equation + "\nBOUNDARIES\n  REGION 1\n    START(0,0) " + border +
           "LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n" + time + "\nPLOTS\n  FOR T = " + at +
           "\n    SUMMARY PRINT MERGE REPORT(VAL(u, 0.5, 0.5)) AS \"uc\"\nEND\n";
}

// The step lines of a job log from the step number to the time error, without the
// elapsed times, the iteration counts and the memory.
std::vector<std::string> step_lines(const std::string& log) {
    static const std::regex line("Step [0-9]+ Time=[^\n]*TIME ERR[^=]*= *[-+.0-9eE]+");
    std::vector<std::string> lines;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) lines.push_back(it->str());
    return lines;
}

// A step takes the matrix of the step before only where assembling it again would give
// the same matrix. Each run here changes its matrix between steps, and a matrix kept
// would take it off its closed form:
//  - (1 + 10t) dt(u) = div(grad(u)), a coefficient of time, in fixed steps:
//    u = exp(-2 pi^2 ln(1 + 10t) / 10) sin(pi x) sin(pi y);
//  - u dt(u) = -1 from 1, a coefficient of the unknown, in fixed steps: u = sqrt(1 - 2t);
//  - dt(u) = -u from 1 in fixed steps, with the shorter ones that land on the output
//    times: u = e^-t;
//  - a peak spreading in fixed steps on a mesh that is refined and merged between them:
//    u = 1 / (1 + 800t) at the centre, while the border is far in its tail.
TEST_F(TimeRunProgram, AStepWhoseMatrixChangedAssemblesItAgain) {
    const double pi2 = std::numbers::pi * std::numbers::pi;
    const char* fixed = "u (THRESHOLD=1)";
    const char* held = "VALUE(u) = 0 ";
    struct Case {
        const char* name;
        std::string text;
        double exact;
        double tolerance;   // relative
        bool remeshed = false;   // the mesh changes between the steps of one size
    } cases[] = {
        {"time", centre_run("  ORDER = 2\n  FIXDT\n  REGRID = OFF\n", "u", "sin(pi*x)*sin(pi*y)",
                            "(1 + 10*t)*dt(u) = div(grad(u))", held, "TIME 0 TO 0.1 BY 0.002", "0.1"),
         std::exp(-2 * pi2 * std::log(2.0) / 10), 5e-3},
        {"unknown", centre_run("  FIXDT\n  REGRID = OFF\n", fixed, "1", "u*dt(u) = -1", "", "TIME 0 TO 0.4 BY 0.02",
                               "0.4"),
         std::sqrt(0.2), 1e-2},
        {"steps", centre_run("  FIXDT\n", fixed, "1", "dt(u) = -u", "", "TIME 0 TO 1 BY 0.1", "0.25 0.5 0.75 1"),
         std::exp(-1.0), 1e-2},
        {"mesh", centre_run("  ORDER = 2\n  ERRLIM = 1e-3\n  FIXDT\n", "u", "exp(-200*((x-0.5)^2 + (y-0.5)^2))",
                            "dt(u) = div(grad(u))", held, "TIME 0 TO 0.005 BY 1e-4", "0.005"),
         0.2, 1e-3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = run("matrix", c.text);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        const std::vector<double> uc = values_after(print_files("matrix"), "uc");
        ASSERT_FALSE(uc.empty()) << print_files("matrix");
        EXPECT_NEAR(uc.back() / c.exact, 1, c.tolerance) << uc.back();
        if (c.remeshed) {
            static const std::regex cells("Dt= 1\\.000e-4 [^\n]*Cells=([0-9]+)");
            const std::string log = job_log("matrix");
            std::vector<int> counts;
            for (std::sregex_iterator it(log.begin(), log.end(), cells), end; it != end; ++it)
                counts.push_back(std::stoi((*it)[1]));
            ASSERT_GT(counts.size(), 2u) << log;
            EXPECT_NE(counts[1], counts.back());
        }
        std::filesystem::remove_all(output_folder("matrix"));
    }
}

// A linear run whose matrix refers to nothing that changes keeps it between steps of one
// size: it assembles fewer times than it steps (the timing lines of -TM), and its steps
// and printed values are those of the same run with a diffusivity of 1 + 1e-300 t, which
// is 1 to the last bit but refers to the time, and so is assembled at every step.
TEST_F(TimeRunProgram, AMatrixKeptBetweenStepsGivesTheRunOfOneAssembledAtEveryStep) {
    struct Run {
        std::vector<std::string> steps;
        std::vector<double> printed;
        int assemblies = 0;
    };
    auto run_heat = [&](const std::string& equation) {
        const std::string text = centre_run("  ORDER = 2\n  ERRLIM = 1e-4\n", "u", "sin(pi*x)*sin(pi*y)", equation,
                                            "VALUE(u) = 0 ", "TIME 0 TO 0.1", "0.05 0.1");
        Outcome outcome = test_support::run_in(folder_.path("home"), work(), "kept.pde", text, {"-TM"});
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        const std::string log = job_log("kept");
        Run r{step_lines(log), values_after(print_files("kept"), "uc"), count(log, "Exit Build_Matrix")};
        std::filesystem::remove_all(output_folder("kept"));
        return r;
    };
    const Run kept = run_heat("dt(u) = div(grad(u))");
    const Run assembled = run_heat("dt(u) = div((1 + 1e-300*t)*grad(u))");
    ASSERT_GT(kept.steps.size(), 10u);
    EXPECT_LT(kept.assemblies, static_cast<int>(kept.steps.size()));
    EXPECT_GE(assembled.assemblies, static_cast<int>(assembled.steps.size()));
    EXPECT_EQ(kept.steps, assembled.steps);
    ASSERT_EQ(kept.printed.size(), 2u);
    EXPECT_EQ(kept.printed, assembled.printed);
}

// Fixed steps far too long for the equation are taken, each with the question whether
// to go on.
TEST_F(TimeRunProgram, AFixedStepWithALargeErrorAsksWhetherToGoOn) {
    Outcome outcome = run("big", global_ode("  FIXDT\n", "g", "1", "dt(g) = -200*g", "TIME 0 TO 1 BY 0.1",
                                            "REPORT(g) AS \"g\""));
    EXPECT_NE(outcome.output.find("big: Step error is very large.\nContinuing may produce\nInaccurate results."),
              std::string::npos)
        << outcome.output;
    EXPECT_EQ(job_log("big").find("STEP FAILED"), std::string::npos);
    EXPECT_NE(job_log("big").find("Step 10 Time= 1.000000 Dt= 0.100000 "), std::string::npos);
}

// The decay of one smooth mode, u = exp(-5 pi^2 t / 4) sin(pi x / 2) sin(pi y) on
// [0,2]x[0,1], beside the steady problem whose solution is that mode: the time run
// refines no further than the mode asks of the steady run, its first steps hold, and its
// centre value is within the mesh's error (ten times ERRLIM) and the error each step's
// control allows, summed over the steps: the control holds each step's estimate near
// ERRLIM, and the estimate is 9/4 of the true local error.
struct Decay {
    int order;
    const char* errlim;
};
void PrintTo(const Decay& d, std::ostream* out) { *out << "ORDER " << d.order << " ERRLIM " << d.errlim; }

class SmoothDecayProgram : public testing::TestWithParam<Decay> {
protected:
    Outcome run(const std::string& name, const std::string& text) {
        return test_support::run_in(folder_.path("home"), folder_.path("work"), name + ".pde", text);
    }
    std::string job_log(const std::string& name) {
        return read_file(folder_.path("work") + "/" + name + "_output/" + name + "_log.txt");
    }
    std::string descriptor(const std::string& title, const std::string& equation, const std::string& more) {
        return "TITLE '" + title + "'\nSELECT\n  ORDER = " + std::to_string(GetParam().order) +
               "\n  NGRID = 10\n  ERRLIM = " + GetParam().errlim + "\nVARIABLES\n  u\n" + more.substr(0, more.find('|')) +
               "EQUATIONS\n  " + equation + "\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 "
               "LINE TO (2,0) TO (2,1) TO (0,1) TO CLOSE\n" + more.substr(more.find('|') + 1) + "END\n";
    }

    test_support::TempFolder folder_;
};

// The count after "Cells=" on the last line of the log that holds the label.
int last_cells(const std::string& log, const std::string& label) {
    const std::regex line(label + "[^\n]* Cells=([0-9]+)");
    int cells = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) cells = std::stoi((*it)[1]);
    return cells;
}

TEST_P(SmoothDecayProgram, RefinesAsTheSteadyModeAsksAndKeepsItsValue) {
    const double errlim = std::stod(GetParam().errlim);
    ASSERT_EQ(run("steady", descriptor("steady", "div(grad(u)) + 5*PI^2/4*SIN(PI*x/2)*SIN(PI*y) = 0", "|")).status, 0);
    const int steady = last_cells(job_log("steady"), "GRID");
    ASSERT_GT(steady, 0) << job_log("steady");

    Outcome outcome = run("decay", descriptor("decay", "dt(u) = div(grad(u))",
                                              "INITIAL VALUES\n  u = SIN(PI*x/2)*SIN(PI*y)\n|TIME 0 TO 0.1\n"
                                              "PLOTS\n  FOR t = 0.1\n    SUMMARY PRINT REPORT(VAL(u, 1, 0.5)) AS \"uc\"\n"));
    const std::string log = job_log("decay");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(log.find("--DONE-- "), std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_EQ(log.find("RETRY"), std::string::npos);
    const int cells = last_cells(log, " Step ");
    EXPECT_LE(cells, 3 * steady) << "steady " << steady;
    const int steps = count(log, " Step ");
    const std::vector<double> uc = values_after(all_print_files(folder_.path("work") + "/decay_output"), "uc");
    ASSERT_EQ(uc.size(), 1u);
    const double exact = std::exp(-5 * std::numbers::pi * std::numbers::pi / 4 * 0.1);
    EXPECT_NEAR(uc[0] / exact, 1, 10 * errlim + 4.0 / 9 * steps * errlim) << steps << " steps";
}

// ORDER 1 at ERRLIM 1e-5 takes 2 10^5 cells and minutes, and its initial refinement
// stops at ten times the first mesh's cells, whose projection of the mode is then 7e-4
// low; it is left out.
INSTANTIATE_TEST_SUITE_P(OrdersAndLimits, SmoothDecayProgram,
                         testing::Values(Decay{1, "1e-3"}, Decay{1, "1e-4"}, Decay{2, "1e-3"},
                                         Decay{2, "1e-4"}, Decay{2, "1e-5"}, Decay{3, "1e-3"}, Decay{3, "1e-4"},
                                         Decay{3, "1e-5"}),
                         [](const testing::TestParamInfo<Decay>& info) {
                             std::string name = "Order" + std::to_string(info.param.order) + "Errlim" + info.param.errlim;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
