// MINIMIZE and MAXIMIZE runs as a batch user sees them: the trial log of the search,
// the value it reaches, the plots drawn once at its end, and an objective that is not
// finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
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

// Each run() hands over its descriptor under the name fit.pde, and the tests then read the job log
// and the print files back from fit_output in the work folder. All runs of one test share that
// folder, so a test that runs twice must clear it in between.
class OptimizeProgram : public testing::Test {
protected:
    Outcome run(const std::string& text) {
        return test_support::run_in(folder_.path("home"), work(), "fit.pde", text);
    }
    std::string work() { return folder_.path("work"); }
    std::string output(const std::string& file) { return work() + "/fit_output/" + file; }
    // Directory order is unspecified, so a caller may rely on files[0] only after checking that
    // there is exactly one. A missing fit_output makes the iterator throw.
    std::vector<std::string> print_files() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(work() + "/fit_output"))
            if (entry.path().extension() == ".p01") names.push_back(entry.path().filename().string());
        return names;
    }

    test_support::TempFolder folder_;
};

// u = a (x^2 + 3 y^2) on the unit square; the target is the solution at a = 3.
std::string fitted(const std::string& objective) {
    // The Laplacian of u is 2a + 6a = 8a, hence the source -8*a. The squared misfit integrates to
    // (8/3)(a - 3)^2, which is zero only at a = 3.
    return "TITLE 'fit'\nSELECT\n  DIRECT\n  NGRID = 4\nVARIABLES\n  u\n"
           "DEFINITIONS\n  target = 3*(x^2 + 3*y^2)\n" + objective + "\n  VS a(1, 1)\n"
           "EQUATIONS\n  -div(grad(u)) = -8*a\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) VALUE(u) = a*(x^2 + 3*y^2) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "PLOTS\n  SUMMARY PRINT REPORT(a)\nEND\n";
}

struct Step {
    int number;
    double fmin, fmax;
};

std::vector<Step> steps_of(const std::string& log) {
    std::vector<Step> steps;
    // The \S+ groups also take inf or nan, which strtod can read.
    const std::regex line("End Optimization Step (\\d+)  Fmin=(\\S+) Fmax=(\\S+)");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        steps.push_back({std::stoi((*it)[1]), std::strtod((*it)[2].str().c_str(), nullptr),
                         std::strtod((*it)[3].str().c_str(), nullptr)});
    return steps;
}

double reported_a(const std::string& print) {
    const size_t at = print.find("\n a=");
    // The 4 skips the matched "\n a=". NAN for a missing report makes the caller's EXPECT_NEAR
    // fail.
    return at == std::string::npos ? NAN : std::strtod(print.c_str() + at + 4, nullptr);
}

TEST_F(OptimizeProgram, MinimizeAndMaximizeReachTheOptimumAndDrawThePlotsOnceAtTheEnd) {
    struct Case {
        const char* objective;
        double best_value;   // of the minimised function: -g for MAXIMIZE g
    };
    const Case cases[] = {
        {"MINIMIZE INTEGRAL((u - target)^2)", 0},
        {"MAXIMIZE 5 - INTEGRAL((u - target)^2)", -5},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(fitted(c.objective));
        ASSERT_EQ(outcome.status, 0) << c.objective << outcome.output;
        EXPECT_NE(outcome.output.find("--DONE--"), std::string::npos) << c.objective;
        const std::string log = read_file(output("fit_log.txt"));
        const std::vector<Step> steps = steps_of(log);
        // Stops here on a short log, since steps.back() below needs at least one step.
        ASSERT_GT(steps.size(), 4u) << c.objective << log;
        for (size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(steps[k].number, static_cast<int>(k + 1)) << c.objective;
        // A misfit within 1e-6 puts a within about 6.1e-4 of 3, inside the 1e-3 allowed for the
        // reported value.
        EXPECT_NEAR(steps.back().fmin, c.best_value, 1e-6) << c.objective;
        EXPECT_NE(log.find("Optimization Converged: Final Solve at A="), std::string::npos) << c.objective << log;
        // One summary, drawn after the last trial.
        const std::vector<std::string> files = print_files();
        ASSERT_EQ(files.size(), 1u) << c.objective;
        // The file carries the number of the last step: after 7 steps it is fit_7.p01.
        EXPECT_EQ(files[0], "fit_" + std::to_string(steps.size()) + ".p01") << c.objective;
        EXPECT_NEAR(reported_a(read_file(output(files[0]))), 3, 1e-3) << c.objective;
        // Otherwise the next case would also count this one's print file.
        std::filesystem::remove_all(work());
    }
}

TEST_F(OptimizeProgram, AnObjectiveThatIsNotFiniteEndsTheRun) {
    // INTEGRAL(u) is 4a/3, so at a = 1 the product is about 1.3e600, far above the largest double,
    // although each literal fits.
    Outcome outcome = run(fitted("MINIMIZE 1e300*INTEGRAL(u)*1e300"));
    EXPECT_NE(outcome.output.find("The objective is not a finite number (inf) at optimization step 1\n"),
              std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
}

}  // namespace
