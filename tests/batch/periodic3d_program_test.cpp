// Layered boxes with periodic walls through the real Calydor8n: the unit box between
// z = 0 and z = 1 whose wall at x = 1 is the master of the wall at x = 0, u = 0 on the
// bottom and natural elsewhere. The error of the quadratic and cubic solutions falls
// with the grid at the rate of their order, and for sin(2 pi x) only the periodic tie
// gives the right answer: free walls would leave it no slope there. With regridding on,
// the cells on the periodic walls split with their images and the answer converges.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/printed_values.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

std::string periodic_box(const std::string& along_x, int order, int ngrid, const std::string& regrid = "REGRID = OFF") {
    return "TITLE 'pbox'\nCOORDINATES cartesian3\nSELECT\n  ORDER = " + std::to_string(order) +
           "\n  NGRID = " + std::to_string(ngrid) + "\n  " + regrid +
           "\nVARIABLES\n  u\nDEFINITIONS\n  exact = " + along_x +
           "*sin(pi*z/2)\n  err = SQRT(INTEGRAL((u - exact)^2))\nEQUATIONS\n"
           "  -div(grad(u)) = (4*pi^2 + pi^2/4)*exact\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n"
           "  SURFACE 'top' z = 1\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n  REGION 'box'\n"
           "    START 'outer' (0,0) LINE TO (1,0) PERIODIC(x-1,y,z) LINE TO (1,1) NATURAL(u)=0 LINE TO (0,1) "
           "TO CLOSE\nPLOTS\n  SUMMARY PRINT REPORT(err)\nEND\n";
}

// The run's error norm; the run must end done. The job log goes to log when asked for.
double error_norm(const std::string& along_x, int order, int ngrid, const std::string& regrid = "REGRID = OFF",
                  std::string* log = nullptr) {
    test_support::TempFolder folder;
    const std::string root = folder.path("run");
    const Outcome outcome = run_descriptor(root, "pbox.pde", periodic_box(along_x, order, ngrid, regrid), {});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output.rfind("START  pbox\n<00>.", 0), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find("\n--DONE-- "), std::string::npos) << outcome.output;
    const std::string output = test_support::descriptor_folder(root) + "/pbox_output/";
    if (log) *log = test_support::read_file(output + "pbox_log.txt");
    return test_support::first_value_after(test_support::read_file(output + "pbox.p01"), "err");
}

// The RMS errors of the "GRID %d Nodes=" lines of a job log, in order.
std::vector<double> grid_errors(const std::string& log) {
    std::vector<double> errors;
    const std::regex line("GRID [0-9]+ Nodes=[0-9]+ Cells=[0-9]+ DOF=[0-9]+ RMS ERR= ([0-9.eE+-]+)");
    for (std::sregex_iterator at(log.begin(), log.end(), line), end; at != end; ++at)
        errors.push_back(std::stod((*at)[1]));
    return errors;
}

TEST(Periodic3DProgram, TheErrorOfAPeriodicBoxFallsWithItsOrder) {
    struct Case {
        const char* along_x;
        int order, coarse, fine;
        double least_fall;   // of the error norm when the grid is halved
    };
    const Case cases[] = {
        {"cos(2*pi*x)", 2, 6, 12, 6},
        {"sin(2*pi*x)", 2, 6, 12, 6},
        {"sin(2*pi*x)", 3, 4, 8, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.along_x) + " order " + std::to_string(c.order));
        const double coarse = error_norm(c.along_x, c.order, c.coarse);
        const double fine = error_norm(c.along_x, c.order, c.fine);
        EXPECT_GT(fine, 0);
        EXPECT_GT(coarse, c.least_fall * fine) << coarse << " " << fine;
    }
}

// Regridding splits cells on the walls with their images: the run makes several grids with
// a falling error estimate and ends far nearer the exact periodic answer than its first
// grid alone.
TEST(Periodic3DProgram, APeriodicBoxRegridsTowardsTheExactAnswer) {
    const double one_grid = error_norm("sin(2*pi*x)", 2, 4);
    std::string log;
    const double regridded = error_norm("sin(2*pi*x)", 2, 4, "ERRLIM = 1e-3", &log);
    const std::vector<double> errors = grid_errors(log);
    ASSERT_GE(errors.size(), 3u) << log;
    for (size_t k = 1; k < errors.size(); ++k) EXPECT_LT(errors[k], errors[k - 1]) << "grid " << k + 1;
    EXPECT_LE(errors.back(), 1e-3);
    EXPECT_GT(regridded, 0);
    EXPECT_LT(regridded, one_grid / 10) << one_grid << " " << regridded;
}

// A second run of the same descriptor imports the stored periodic mesh, pairs its walls
// again and gives the same answer.
TEST(Periodic3DProgram, ASecondRunImportsThePairedMesh) {
    test_support::TempFolder folder;
    const std::string root = folder.path("run");
    const std::string output = test_support::descriptor_folder(root) + "/pbox_output/";
    std::string printed[2];
    for (int run = 0; run < 2; ++run) {
        const Outcome outcome = run_descriptor(root, "pbox.pde", periodic_box("sin(2*pi*x)", 2, 6), {});
        EXPECT_EQ(outcome.output.rfind("START  pbox\n<00>.\n--DONE-- ", 0), 0u) << outcome.output;
        const std::string print = test_support::read_file(output + "pbox.p01");
        printed[run] = print.substr(print.find(" err="), 20);
    }
    EXPECT_EQ(printed[1], printed[0]);
    EXPECT_NE(test_support::read_file(output + "pbox_log.txt").find("Mesh Import Complete"), std::string::npos);
}

}  // namespace
