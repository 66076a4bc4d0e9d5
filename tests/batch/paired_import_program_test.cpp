// Second runs of periodic and contact descriptors through the real Calydor8n: each
// takes the mesh the first run stored, with its ties across the periodic or contact
// boundary, and solves to the first run's values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_text.h"
#include "support/printed_values.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

double reported(const std::string& print, const std::string& name) {
    return test_support::first_value_after(print, name);
}

// -div(grad(u)) = 5 pi^2 sin(2 pi x) sin(pi y) on the unit square, the left side the
// master of the right: only the periodic ties make u = sin(2 pi x) sin(pi y). A small
// ERRLIM refines the imported mesh across its periodic sides.
std::string square(const std::string& select) {
    return "TITLE 'job'\nSELECT\n" + select +
           "VARIABLES\n  u\nEQUATIONS\n  -div(grad(u)) = 5*pi^2*sin(2*pi*x)*sin(pi*y)\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) NATURAL(u) = 0 LINE TO (1,1)"
           " VALUE(u) = 0 LINE TO (0,1) NATURAL(u) = 0 PERIODIC(x+1,y) LINE TO CLOSE\n"
           "PLOTS\n  SUMMARY PRINT REPORT(VAL(u, 0.25, 0.5)) AS \"a\" REPORT(VAL(u, 0.75, 0.5)) AS \"b\"\nEND\n";
}

// u = 1 at x = 0 and 0 at x = 2, CONTACT(u) = -JUMP(u) on x = 1: 5/6 at x = 0.5, 1/6 at
// x = 1.5.
const char* const kContact =
    "TITLE 'job'\nSELECT\n  REGRID = OFF\n  ORDER = 3\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n"
    "  REGION 1\n    START(0,0) NATURAL(u)=0 LINE TO (1,0) CONTACT(u) = -JUMP(u) LINE TO (1,1) NATURAL(u)=0"
    " LINE TO (0,1) VALUE(u)=1 LINE TO CLOSE\n"
    "  REGION 2\n    START(1,0) NATURAL(u)=0 LINE TO (2,0) VALUE(u)=0 LINE TO (2,1) NATURAL(u)=0 LINE TO (1,1)"
    " LINE TO CLOSE\n"
    "PLOTS\n  SUMMARY PRINT REPORT(VAL(u, 0.5, 0.5)) AS \"a\" REPORT(VAL(u, 1.5, 0.5)) AS \"b\"\nEND\n";

// -u'' + u = (4 pi^2 + 1) sin(2 pi x) on the rod [0,1], its left point the master of its
// right one: u = sin(2 pi x), whose slope at the ends only the periodic tie gives.
const char* const kRod =
    "TITLE 'job'\nCOORDINATES cartesian1\nVARIABLES u\nEQUATIONS -div(grad(u)) + u = (4*pi^2 + 1)*sin(2*pi*x)\n"
    "BOUNDARIES\nREGION 1\n  START(0) POINT PERIODIC(x+1) LINE TO (1)\n"
    "PLOTS\n  SUMMARY PRINT REPORT(VAL(u, 0.25)) AS \"a\" REPORT(VAL(u, 0.75)) AS \"b\"\nEND\n";

// Two slabs of a rod, CONTACT(u) = -JUMP(u) at x = 1, u = 1 at 0 and 0 at 2: slopes of
// -1/3, 2/3 at x = 1 from the left.
const char* const kSlabs =
    "TITLE 'job'\nCOORDINATES cartesian1\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\nBOUNDARIES\n"
    "REGION 1\n  START(0) POINT VALUE(u) = 1 LINE TO (1) POINT CONTACT(u) = -JUMP(u)\n"
    "REGION 2\n  START(1) LINE TO (2) POINT VALUE(u) = 0\n"
    "PLOTS\n  SUMMARY PRINT REPORT(VAL(u, 0.5)) AS \"a\" REPORT(VAL(u, 1.5)) AS \"b\"\nEND\n";

TEST(PairedImportProgram, ASecondRunTakesTheStoredMeshWithItsTies) {
    struct Case {
        const char* what;
        std::string descriptor;
        double a, b;        // the values the descriptor's solution has
        double tolerance;   // of the solution
    };
    const Case cases[] = {
        {"a square periodic in x", square("  ORDER = 2\n"), 1, -1, 1e-3},
        {"a square periodic in x, regridded", square("  ORDER = 3\n  ERRLIM = 1e-5\n"), 1, -1, 1e-4},
        {"two squares with a contact", kContact, 5.0 / 6, 1.0 / 6, 1e-6},
        {"a rod periodic in x", kRod, 1, -1, 1e-3},
        {"two slabs with a contact", kSlabs, 5.0 / 6, 1.0 / 6, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempFolder folder;
        const std::string root = folder.path("run");
        const std::string output = test_support::descriptor_folder(root) + "/job_output/";
        double first[2] = {}, second[2] = {};
        bool solved = true;
        for (double* values : {first, second}) {
            std::filesystem::remove(output + "job.p01");
            const Outcome outcome = run_descriptor(root, "job.pde", c.descriptor, {});
            EXPECT_EQ(outcome.status, 0) << outcome.output;
            solved = solved && outcome.status == 0;
            const std::string print = test_support::read_file(output + "job.p01");
            values[0] = reported(print, "a");
            values[1] = reported(print, "b");
        }
        if (!solved) continue;
        const std::string log = test_support::read_file(output + "job_log.txt");
        EXPECT_NE(log.find("Mesh Import Complete"), std::string::npos) << log;
        EXPECT_EQ(log.find("Mesh Import Failed"), std::string::npos) << log;
        EXPECT_NEAR(first[0], c.a, c.tolerance);
        EXPECT_NEAR(first[1], c.b, c.tolerance);
        EXPECT_NEAR(second[0], first[0], 1e-9);
        EXPECT_NEAR(second[1], first[1], 1e-9);
    }
}

}  // namespace
