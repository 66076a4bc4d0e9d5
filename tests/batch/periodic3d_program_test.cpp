// Layered boxes with periodic walls through the real Calydor8n: the unit box between
// z = 0 and z = 1 whose wall at x = 1 is the master of the wall at x = 0, u = 0 on the
// bottom and natural elsewhere. The error of the quadratic and cubic solutions falls
// with the grid at the rate of their order, and for sin(2 pi x) only the periodic tie
// gives the right answer: free walls would leave it no slope there. A box periodic in z
// (its top surface the image of its bottom one) likewise, with u = 0 on the wall x = 0.
// With regridding on, the cells on the periodic walls split with their images and the
// answer converges.
#include <gtest/gtest.h>

#include <cmath>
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

// The unit box periodic in z between z = 0 and 1 (one layer, or two meeting at z = 0.5):
// u = sin(2 pi z)*sin(pi x/2), 0 on the wall x = 0 and natural on the other walls, where
// its normal slope is 0. Without the tie of the top to the bottom, natural conditions
// there would leave it no slope in z.
std::string zperiodic_box(const std::string& surfaces, int order, int ngrid) {
    return "TITLE 'pbox'\nCOORDINATES cartesian3\nSELECT\n  ORDER = " + std::to_string(order) +
           "\n  NGRID = " + std::to_string(ngrid) +
           "\n  REGRID = OFF\nVARIABLES\n  u\nDEFINITIONS\n  exact = sin(2*pi*z)*sin(pi*x/2)\n"
           "  err = SQRT(INTEGRAL((u - exact)^2))\nEQUATIONS\n  -div(grad(u)) = (4*pi^2 + pi^2/4)*exact\n"
           "PERIODIC EXTRUSION z = " + surfaces + "\nBOUNDARIES\n  REGION 'box'\n"
           "    START(0,1) VALUE(u) = 0 LINE TO (0,0) NATURAL(u) = 0 LINE TO (1,0) TO (1,1) TO CLOSE\n"
           "PLOTS\n  SUMMARY PRINT REPORT(err)\nEND\n";
}

// The run's error norm; the run must end done. The job log goes to log when asked for.
double error_norm_of(const std::string& text, std::string* log = nullptr) {
    test_support::TempFolder folder;
    const std::string root = folder.path("run");
    const Outcome outcome = run_descriptor(root, "pbox.pde", text, {});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output.rfind("START  pbox\n<00>.", 0), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find("\n--DONE-- "), std::string::npos) << outcome.output;
    const std::string output = test_support::descriptor_folder(root) + "/pbox_output/";
    if (log) *log = test_support::read_file(output + "pbox_log.txt");
    return test_support::first_value_after(test_support::read_file(output + "pbox.p01"), "err");
}

double error_norm(const std::string& along_x, int order, int ngrid, const std::string& regrid = "REGRID = OFF",
                  std::string* log = nullptr) {
    return error_norm_of(periodic_box(along_x, order, ngrid, regrid), log);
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

TEST(Periodic3DProgram, TheErrorOfABoxPeriodicInZFallsWithItsOrder) {
    struct Case {
        const char* surfaces;
        int order, coarse, fine;
        double least_fall;   // of the error norm when the grid is halved
    };
    const Case cases[] = {
        {"0, 1", 2, 6, 12, 6},
        {"0, 0.5, 1", 2, 4, 8, 6},
        {"0, 1", 3, 4, 8, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.surfaces) + " order " + std::to_string(c.order));
        const double coarse = error_norm_of(zperiodic_box(c.surfaces, c.order, c.coarse));
        const double fine = error_norm_of(zperiodic_box(c.surfaces, c.order, c.fine));
        EXPECT_GT(fine, 0);
        EXPECT_GT(coarse, c.least_fall * fine) << coarse << " " << fine;
    }
}

// A box periodic in x and in y, natural on top and bottom, with u = cos(pi z)(1 +
// 0.1 cos(2 pi x)) and a reaction term: the vertical edges at the four corners lie on two
// periodic walls each, and their legs are paired under both maps. The cubic leg
// functions of each pair must be tied with the sign their directions ask for: then the
// four corners carry one value (the solution is periodic) and its error falls with the
// grid at the cubic rate there too; tied with one sign they disagree and hardly converge.
std::string xy_periodic_box(int ngrid) {
    auto at = [](const char* x, const char* y) {
        return std::string("1e6*(VAL(u,") + x + "," + y + ",0.37) - VAL(exact," + x + "," + y + ",0.37))";
    };
    return "TITLE 'pbox'\nCOORDINATES cartesian3\nSELECT\n  ORDER = 3\n  NGRID = " + std::to_string(ngrid) +
           "\n  REGRID = OFF\nVARIABLES\n  u\nDEFINITIONS\n  exact = cos(pi*z)*(1 + 0.1*cos(2*pi*x))\n"
           "  err = SQRT(INTEGRAL((u - exact)^2))\nEQUATIONS\n"
           "  -div(grad(u)) + u = (pi^2 + 1)*exact + 0.4*pi^2*cos(pi*z)*cos(2*pi*x)\n"
           "EXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n  SURFACE 'top' z = 1\nBOUNDARIES\n  REGION 'box'\n"
           "    START(0,0) NATURAL(u)=0 LINE TO (1,0) PERIODIC(x-1,y,z) LINE TO (1,1) PERIODIC(x,y-1,z) LINE TO (0,1)"
           " NATURAL(u)=0 LINE TO CLOSE\nPLOTS\n  SUMMARY PRINT REPORT(err) REPORT(" + at("0", "0") + ") AS \"c00\" REPORT(" +
           at("1", "0") + ") AS \"c10\" REPORT(" + at("1", "1") + ") AS \"c11\" REPORT(" + at("0", "1") +
           ") AS \"c01\"\nEND\n";
}

TEST(Periodic3DProgram, CornerEdgesOfABoxPeriodicInXAndYAreTiedWithTheirDirections) {
    double corner_error[2] = {};
    for (int run = 0; run < 2; ++run) {
        const int ngrid = run == 0 ? 4 : 8;
        SCOPED_TRACE(ngrid);
        test_support::TempFolder folder;
        const std::string root = folder.path("run");
        const Outcome outcome = run_descriptor(root, "pbox.pde", xy_periodic_box(ngrid), {});
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        const std::string print =
            test_support::read_file(test_support::descriptor_folder(root) + "/pbox_output/pbox.p01");
        const double c00 = test_support::first_value_after(print, "c00");
        for (const char* corner : {"c10", "c11", "c01"})
            EXPECT_NEAR(test_support::first_value_after(print, corner), c00, 1e-3) << corner << "\n" << print;
        corner_error[run] = std::fabs(c00);
    }
    EXPECT_GT(corner_error[0], 16 * corner_error[1]) << corner_error[0] << " " << corner_error[1];
}

// A second run of the same descriptor imports the stored periodic mesh, pairs its walls
// (or its top and bottom surfaces) again and gives the same answer.
TEST(Periodic3DProgram, ASecondRunImportsThePairedMesh) {
    const std::string texts[] = {periodic_box("sin(2*pi*x)", 2, 6), zperiodic_box("0, 1", 2, 6)};
    for (const std::string& text : texts) {
        test_support::TempFolder folder;
        const std::string root = folder.path("run");
        const std::string output = test_support::descriptor_folder(root) + "/pbox_output/";
        std::string printed[2];
        for (int run = 0; run < 2; ++run) {
            const Outcome outcome = run_descriptor(root, "pbox.pde", text, {});
            EXPECT_EQ(outcome.output.rfind("START  pbox\n<00>.\n--DONE-- ", 0), 0u) << outcome.output;
            const std::string print = test_support::read_file(output + "pbox.p01");
            printed[run] = print.substr(print.find(" err="), 20);
        }
        EXPECT_EQ(printed[1], printed[0]);
        EXPECT_NE(test_support::read_file(output + "pbox_log.txt").find("Mesh Import Complete"), std::string::npos);
    }
}

}  // namespace
