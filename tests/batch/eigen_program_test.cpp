// Eigenvalue descriptors solved by the real Calydor8n: the eigenvalue file, the pass
// lines of the job log, the start vectors, both drivers, the staged and refined runs,
// the per-mode restart files and the plot file's eigenvalue page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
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

constexpr double kPi2 = std::numbers::pi * std::numbers::pi;

// The drum: div(grad(u)) + lambda*u = 0 on the unit square, u = 0 on its border; its
// eigenvalues are (m^2 + n^2) pi^2.
std::string drum(const std::string& select, const std::string& sections = "") {
    return "TITLE 'drum'\nSELECT\n" + select +
           "VARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + lambda*u = 0\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n" +
           sections + "END\n";
}

std::string drum_modes(int modes, const std::string& more = "") {
    return drum("  MODES = " + std::to_string(modes) + "\n  ORDER = 2\n  NGRID = 15\n" + more);
}

class EigenProgram : public testing::Test {
protected:
    Outcome run(const std::string& name, const std::string& text, std::vector<std::string> switches = {}) {
        write_file(work() + "/" + name + ".pde", text);
        std::filesystem::create_directories(folder_.path("home"));
        switches.push_back(name + ".pde");
        return test_support::ProgramRun(switches, folder_.path("home"), work()).wait();
    }
    std::string work() {
        std::filesystem::create_directories(folder_.path("work"));
        return folder_.path("work");
    }
    std::string output_path(const std::string& name, const std::string& suffix) {
        return work() + "/" + name + "_output/" + name + suffix;
    }
    std::string output_file(const std::string& name, const std::string& suffix) {
        return read_file(output_path(name, suffix));
    }
    std::string job_log(const std::string& name) { return output_file(name, "_log.txt"); }

    test_support::TempFolder folder_;
};

// The values of the "%4d: %s" lines of an eigenvalue file, checked in order from 1.
std::vector<double> eigenvalues(const std::string& file) {
    static const std::regex line("\n *([0-9]+): *([-+.0-9eE]+)(?=\n)");
    std::vector<double> values;
    for (std::sregex_iterator it(file.begin(), file.end(), line), end; it != end; ++it) {
        if (std::stoi((*it)[1]) != static_cast<int>(values.size()) + 1) break;
        values.push_back(std::stod((*it)[2]));
    }
    return values;
}

void expect_near_relative(const std::vector<double>& values, const std::vector<double>& exact, double tolerance,
                          const std::string& context) {
    ASSERT_EQ(values.size(), exact.size()) << context;
    for (size_t i = 0; i < exact.size(); ++i)
        EXPECT_NEAR(values[i] / exact[i], 1.0, tolerance) << context << " mode " << i + 1 << ": " << values[i];
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The pass lines of the job log: for each, the pass number and the number of solves in
// its iteration counts (one per subspace vector).
struct PassLine {
    int pass;
    int solves;
};
std::vector<PassLine> pass_lines(const std::string& log) {
    static const std::regex line(" Pass ([0-9]+) Lambda Err=[^ ]+  [^=]*=\\(([0-9,]*)\\)\n");
    std::vector<PassLine> passes;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        const std::string counts = (*it)[2];
        passes.push_back({std::stoi((*it)[1]), count(counts, ",") + 1});
    }
    return passes;
}

TEST_F(EigenProgram, TheDrumsFourLowestModesGoToTheEigenvalueFile) {
    Outcome outcome = run("drum", drum_modes(4));
    const std::string file = output_file("drum", "_eigen.txt");
    static const std::regex layout("drum\\.pde  [0-9:]+ [0-9/]+\n\nEIGENVALUES\n(   [1-4]: [^\n]+\n){4}");
    EXPECT_TRUE(std::regex_match(file, layout)) << file;
    expect_near_relative(eigenvalues(file), {2 * kPi2, 5 * kPi2, 5 * kPi2, 8 * kPi2}, 1e-3, file);
    const std::string log = job_log("drum");
    EXPECT_NE(log.find(" Pass 1 Lambda Err="), std::string::npos) << log;
    EXPECT_EQ(log.rfind("--DONE-- "), log.find("--DONE-- ")) << log;
    EXPECT_NE(log.find("--DONE-- "), std::string::npos) << log;
    EXPECT_EQ(outcome.status, 0) << outcome.output;
}

}  // namespace
