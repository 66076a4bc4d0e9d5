// Descriptors whose faults are the user's, run through the real Calydor8n: each stops
// with one located line "***** Line L Col C: ..." at the statement to mend, exit status
// 3, and none of the internal-error text. Descriptors that are sound after all (1D
// regions given in either direction) are solved, and the stand-ins that write nothing
// say so.
#include <gtest/gtest.h>

#include <filesystem>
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

constexpr const char* kInternalError = "An internal processing error has occurred";

// A file of the run's output folder, as run_descriptor lays it out under the root.
std::string output_file(const test_support::TempFolder& folder, const std::string& name, const std::string& file) {
    return test_support::descriptor_folder(folder.path("run")) + "/" + name + "_output/" + file;
}

// The unit square held at 0 with its own SELECT lines and equation; NGRID = 1 meshes it
// with two cubic cells, which leave 4 unknowns free.
std::string square(const std::string& select, const std::string& equation) {
    return "TITLE 'case'\nSELECT\n" + select + "  NGRID = 1\n  REGRID = OFF\nVARIABLES\n  u\nEQUATIONS\n  " + equation +
           "\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

constexpr const char* kPoisson = "div(grad(u)) + 4 = 0";
constexpr const char* kDrum = "div(grad(u)) + lambda*u = 0";

TEST(UserErrorsProgram, ADescriptorsFaultIsRefusedAtItsPlace) {
    struct Case {
        std::string descriptor;
        const char* line;   // the console line, without its trailing blank
    };
    const Case cases[] = {
        // Backward differences have orders 1 to 3.
        {square("  TORDER = 7\n", kPoisson), "***** Line 3 Col 3: TORDER: value out of range (1 to 3)"},
        {square("  TORDER = 0\n", kPoisson), "***** Line 3 Col 3: TORDER: value out of range (1 to 3)"},
        // More modes than the value conditions leave unknowns free: found before the solve.
        {square("  MODES = 5\n", kDrum),
         "***** Line 3 Col 3: MODES=5 is more than the 4 unknowns the value conditions leave free"},
        // Far more modes than the mesh has unknowns: found before the mode vectors are made.
        {square("  MODES = 100000\n", kDrum),
         "***** Line 3 Col 3: MODES=100000 is more than the 16 unknowns of the mesh"},
        {square("  MODES = 4\n  SUBSPACE = 2\n", kDrum), "***** Line 4 Col 3: SUBSPACE=2 is smaller than MODES=4"},
        // A term without the variable has no place in an eigenvalue problem.
        {square("  MODES = 2\n", "div(grad(u)) + lambda*u + 1 = 0"),
         "***** Line 9 Col 33: An eigenvalue equation cannot have a source term: every term must hold a variable"},
        {square("  MODES = 2\n", "div(grad(u)) + lambda*(u + x) = 0"),
         "***** Line 9 Col 35: An eigenvalue equation cannot have a source term: every term must hold a variable"},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        Outcome outcome = test_support::run_descriptor(folder.path("run"), "case.pde", c.descriptor, {});
        const std::string line = std::string(c.line) + " \n";
        EXPECT_NE(outcome.output.find(line), std::string::npos) << c.line << "\n" << outcome.output;
        EXPECT_EQ(outcome.output.find(kInternalError), std::string::npos) << c.line << "\n" << outcome.output;
        EXPECT_EQ(outcome.errors.find(kInternalError), std::string::npos) << c.line << "\n" << outcome.errors;
        EXPECT_EQ(outcome.status, 3) << c.line;
    }
}

// At the largest count the value conditions allow, the modes are solved.
TEST(UserErrorsProgram, AsManyModesAsFreeUnknownsAreSolved) {
    test_support::TempFolder folder;
    Outcome outcome = test_support::run_descriptor(folder.path("run"), "case.pde", square("  MODES = 4\n", kDrum), {});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    const std::string eigenvalues = read_file(output_file(folder, "case", "case_eigen.txt"));
    EXPECT_NE(eigenvalues.find("   4: "), std::string::npos) << eigenvalues;
}

// u'' = -2 on [0, 3], u = 0 at x = 0 and at x = 2, natural at x = 3: u = x (2 - x) on
// [0, 2] and -(x - 2)(x - 4) beyond, 0.75 at 0.5, 1.5 and 2.5. The regions meet end to
// end whichever way each is given.
TEST(UserErrorsProgram, RegionsOfA1DDomainMayRunEitherWay) {
    auto rod = [](const char* first, const char* second, const char* third) {
        return std::string("TITLE 'rod'\nCOORDINATES cartesian1\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 2 = 0\n") +
               "BOUNDARIES\n  REGION 1\n    " + first + "\n  REGION 2\n    " + second + "\n  REGION 3\n    " + third +
               "\nPLOTS\n  SUMMARY PRINT REPORT(VAL(u, 0.5)) AS \"a\" REPORT(VAL(u, 1.5)) AS \"b\"" +
               " REPORT(VAL(u, 2.5)) AS \"c\"\nEND\n";
    };
    struct Case {
        const char* what;
        std::string descriptor;
    };
    const Case cases[] = {
        {"all forward", rod("START(0) POINT VALUE(u)=0 LINE TO (1)", "START(1) LINE TO (2) POINT VALUE(u)=0",
                            "START(2) LINE TO (3)")},
        {"the last backward", rod("START(0) POINT VALUE(u)=0 LINE TO (1)", "START(1) LINE TO (2) POINT VALUE(u)=0",
                                  "START(3) LINE TO (2)")},
        {"the middle backward", rod("START(0) POINT VALUE(u)=0 LINE TO (1)",
                                    "START(2) POINT VALUE(u)=0 LINE TO (1)", "START(2) LINE TO (3)")},
        {"all backward", rod("START(1) LINE TO (0) POINT VALUE(u)=0", "START(2) POINT VALUE(u)=0 LINE TO (1)",
                             "START(3) LINE TO (2)")},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        Outcome outcome = test_support::run_descriptor(folder.path("run"), "rod.pde", c.descriptor, {});
        ASSERT_EQ(outcome.status, 0) << c.what << "\n" << outcome.output;
        const std::string printed = read_file(output_file(folder, "rod", "rod.p01"));
        for (const char* label : {"a", "b", "c"}) {
            const std::vector<double> values = values_after(printed, label);
            ASSERT_EQ(values.size(), 1u) << c.what << " " << label << "\n" << printed;
            EXPECT_NEAR(values[0], 0.75, 1e-6) << c.what << " " << label;
        }
    }
}

// EMF keeps its size and writes no file: the job log says so once for each plot that
// asks for it, and the run goes on to its end with the EPS page it also asked for.
TEST(UserErrorsProgram, AnEmfGraphicIsNotedOncePerPlot) {
    test_support::TempFolder folder;
    const std::string text =
        "TITLE 'plate'\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n"
        "    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "PLOTS\n  CONTOUR(u) EMF\n  CONTOUR(u) EMF(800) EPS\n  CONTOUR(u)\nEND\n";
    Outcome outcome = test_support::run_descriptor(folder.path("run"), "plate.pde", text, {});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string log = read_file(output_file(folder, "plate", "plate_log.txt"));
    const std::string note = "EMF graphics are not written; EPS and SVG are written here.";
    size_t notes = 0;
    for (size_t at = log.find(note); at != std::string::npos; at = log.find(note, at + 1)) ++notes;
    EXPECT_EQ(notes, 2u) << log;
    EXPECT_TRUE(std::filesystem::exists(output_file(folder, "plate", "plate_02.eps")));
    for (const auto& entry : std::filesystem::directory_iterator(output_file(folder, "plate", "")))
        EXPECT_NE(entry.path().extension(), ".emf") << entry.path();
}

}  // namespace
