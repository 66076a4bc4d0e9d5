// TRANSFER inputs through the real Calydor8n: a second descriptor reads the restart
// file of a first one and evaluates the stored field, and the references that cannot
// be served stop the parse with their message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::write_file;

// Poisson on a rectangle with u = x^2 + 3y^2 on its border, solved exactly.
std::string plate(const std::string& select, const std::string& definitions, const std::string& sections,
                  double width = 1) {
    const std::string w = std::to_string(width);
    return "TITLE 'plate'\nSELECT\n  DIRECT=ON\n" + select + "VARIABLES\n  u\nDEFINITIONS\n" + definitions +
           "EQUATIONS\n  div(grad(u)) = 8\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = x^2 + 3*y^2 LINE TO (" + w +
           ",0) TO (" + w + ",1) TO (0,1) TO CLOSE\n" + sections + "END\n";
}

const char* const kTransfer = "  TRANSFER('plate_output/plate_restart.xfr', uold)\n";

class TransferInputProgram : public testing::Test {
protected:
    Outcome run(const std::string& name, const std::string& text) {
        return test_support::run_in(folder_.path("home"), work(), name + ".pde", text);
    }
    std::string work() { return folder_.path("work"); }
    std::string output(const std::string& name, const std::string& file) {
        return work() + "/" + name + "_output/" + file;
    }
    // The value printed after "name=" in the job's first print file.
    double reported(const std::string& job, const std::string& name) {
        const std::string print = read_file(output(job, job + ".p01"));
        const size_t at = print.find(" " + name + "=");
        EXPECT_NE(at, std::string::npos) << print;
        return at == std::string::npos ? NAN : std::strtod(print.c_str() + at + name.size() + 2, nullptr);
    }

    test_support::TempFolder folder_;
};

TEST_F(TransferInputProgram, AStoredFieldIsEvaluatedOnAnotherMesh) {
    ASSERT_EQ(run("plate", plate("", "", "")).status, 0);
    ASSERT_TRUE(std::filesystem::exists(output("plate", "plate_restart.xfr")));
    // Errors scaled by 10^6 keep eight digits in the six decimals of the print file.
    Outcome outcome = run("use", plate("  NGRID=7\n", kTransfer,
                                       "PLOTS\n  SUMMARY PRINT REPORT(VAL(uold, 0.3, 0.6)) AS 'v'"
                                       " REPORT(INTEGRAL(uold)) AS 'I'"
                                       " REPORT(1e6*(VAL(uold, 0.3, 0.6) - 1.17)) AS 'ev'"
                                       " REPORT(1e6*(INTEGRAL(uold) - 4/3)) AS 'eI'\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output << read_file(output("use", "use_log.txt"));
    EXPECT_NEAR(reported("use", "v"), 1.17, 1e-6);
    EXPECT_NEAR(reported("use", "I"), 4.0 / 3, 1e-6);
    EXPECT_NEAR(reported("use", "ev"), 0, 1e-2);
    EXPECT_NEAR(reported("use", "eI"), 0, 1e-2);
}

// A coefficient on the border between two materials carries each material's value:
// beside the border each side reads its own material's field, the cubic side
// coefficients of the border too, which the second material sees reversed.
TEST_F(TransferInputProgram, EachMaterialReadsItsOwnValuesOnTheBorderBetweenThem) {
    const std::string two =
        "TITLE 'plate'\nSELECT\n  NGRID = 3\n  DIRECT = ON\nVARIABLES\n  u\nDEFINITIONS\n  k = 1\n"
        "EQUATIONS\n  div(grad(u)) = 8\nBOUNDARIES\n  REGION 1\n"
        "    START(0,0) VALUE(u) = x^2 + 3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "  REGION 2\n    k = 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n"
        "PLOTS\n  TRANSFER(k*u)\nEND\n";
    ASSERT_EQ(run("plate", two).status, 0);
    Outcome outcome = run("use", plate("", "  TRANSFER('plate_output/plate_01.xfr', ku)\n",
                                       "PLOTS\n  SUMMARY PRINT REPORT(1e6*(VAL(ku, 0.49, 0.5) - 0.9901)) AS 'left'"
                                       " REPORT(1e6*(VAL(ku, 0.51, 0.5) - 2.0202)) AS 'right'"
                                       " REPORT(1e6*(VAL(ku, 0.51, 0.1) - 0.5802)) AS 'low'\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output << read_file(output("use", "use_log.txt"));
    EXPECT_NEAR(reported("use", "left"), 0, 1e-2);
    EXPECT_NEAR(reported("use", "right"), 0, 1e-2);
    EXPECT_NEAR(reported("use", "low"), 0, 1e-2);
}

TEST_F(TransferInputProgram, ReferencesThatCannotBeServedStopWithTheirMessage) {
    ASSERT_EQ(run("plate", plate("", "", "")).status, 0);
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"a point outside the stored mesh",
         plate("", kTransfer, "PLOTS\n  SUMMARY PRINT REPORT(VAL(uold, 1.5, 0.5)) AS 'v'\n", 2),
         "Evaluation Point (1.5, 0.5, 0)\n is Outside TRANSFER Mesh"},
        {"a second name", plate("", "  TRANSFER('plate_output/plate_restart.xfr', uold, vold)\n", ""),
         "No Data For This Name"},
        {"a missing file", plate("", "  TRANSFER('nowhere.xfr', uold)\n", ""), "Missing Transfer File: "},
        {"a second mesh source",
         plate("", "  TRANSFERMESH('plate_output/plate_restart.xfr', a)\n"
                   "  TRANSFERMESH('plate_output/plate_restart.xfr', b)\n", ""),
         "Conflicting Mesh Transfers"},
        {"a mesh source of another domain",
         plate("", "  TRANSFERMESH('plate_output/plate_restart.xfr', a)\n", "", 2),
         "Joint Positions Don't Match\nTransferred mesh does not match local domain!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = run("use", c.text);
        const std::string seen = outcome.output + read_file(output("use", "use_log.txt"));
        EXPECT_NE(seen.find(c.message), std::string::npos) << seen;
        EXPECT_NE(outcome.status, 0);
    }
}

}  // namespace
