// The iterative solves of a run on the job's worker pool: the same descriptor run with
// THREADS 1, 2 and 8 logs the same solves (iterations, stops, solution norms), the same
// linear steps, eigenvalue passes and GRID lines, and writes the same eigenvalues. The
// systems are large enough for the pool to take them (the products and vector kernels
// from 3000 rows, the tiled sweeps of the incomplete factor from 40000).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::read_file;
using test_support::write_file;

std::string square(const std::string& select, const std::string& equation, const std::string& value) {
    return "TITLE 'threads'\nSELECT\n" + select + "  REGRID = OFF\n  AUTOMESH OFF\nVARIABLES\n  u\nEQUATIONS\n  " +
           equation + "\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = " + value +
           " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

// The lines of a job log that tell what the solves did, without the clock columns and
// the memory figure.
std::string solve_lines(const std::string& log) {
    static const std::regex kept("(CG it=[^\n]*|Linear Step [^\n]*|Pass [0-9]+ Lambda Err=[^\n]*|GRID [0-9]+ [^\n]*)");
    static const std::regex memory(" MEM\\(KiB\\)=[0-9]+");
    std::string lines;
    for (std::sregex_iterator it(log.begin(), log.end(), kept), end; it != end; ++it)
        lines += std::regex_replace(it->str(), memory, "") + "\n";
    return lines;
}

}  // namespace

TEST(ThreadedSolveProgram, EveryWorkerCountLogsTheSameSolves) {
    struct Case {
        const char* what;
        std::string descriptor;
        const char* eigenvalue_file;   // the eigenvalues, as written (null: none)
    };
    const Case cases[] = {
        {"Poisson, incomplete Cholesky of 44000 rows",
         square("  ORDER = 1\n  NGRID = 200\n", "-div(grad(u)) = 2*pi^2*sin(pi*x)*sin(pi*y)", "0"), nullptr},
        {"Poisson at order 2, the diagonal",
         square("  ORDER = 2\n  NGRID = 45\n  DIPRECON = ON\n", "-div(grad(u)) = 2*pi^2*sin(pi*x)*sin(pi*y)", "0"),
         nullptr},
        {"convection and diffusion by Lanczos with the diagonal",
         square("  ORDER = 1\n  NGRID = 70\n  LANCZOS = ON\n  DIPRECON = ON\n", "-div(grad(u)) + 20*dx(u) = 1", "0"),
         nullptr},
        {"the drum's modes, the diagonal",
         square("  MODES = 3\n  ORDER = 2\n  NGRID = 30\n  DIPRECON = ON\n", "div(grad(u)) + lambda*u = 0", "0"),
         "_eigen.txt"},
    };
    for (const Case& c : cases) {
        std::string first_lines, first_values;
        for (int threads : {1, 2, 8}) {
            test_support::TempFolder folder;
            const std::string work = folder.path("work");
            std::filesystem::create_directories(work);
            std::filesystem::create_directories(folder.path("home"));
            const std::string select = "SELECT\n  THREADS = " + std::to_string(threads) + "\n";
            std::string text = c.descriptor;
            text.replace(text.find("SELECT\n"), 7, select);
            write_file(work + "/threads.pde", text);
            const auto outcome = test_support::ProgramRun({"threads.pde"}, folder.path("home"), work).wait();
            ASSERT_EQ(outcome.status, 0) << c.what << " THREADS " << threads << "\n" << outcome.output;
            const std::string lines = solve_lines(read_file(work + "/threads_output/threads_log.txt"));
            ASSERT_NE(lines.find("CG it="), std::string::npos) << c.what << "\n" << lines;
            // the eigenvalues, after the heading with the time of the run
            std::string values = c.eigenvalue_file ? read_file(work + "/threads_output/threads" + c.eigenvalue_file) : "";
            values.erase(0, values.find("EIGENVALUES"));
            if (threads == 1) {
                first_lines = lines;
                first_values = values;
                continue;
            }
            EXPECT_EQ(lines, first_lines) << c.what << " THREADS " << threads;
            EXPECT_EQ(values, first_values) << c.what << " THREADS " << threads;
        }
    }
}
