// CDF exports through the real Calydor8n, read back with ncdump (netcdf-bin): the grid
// of a steady run in floats and in doubles, the missing value outside a ring, one
// record per plot time, stage or mode, one file per stage when each stage is parsed
// again, and the exports the run refuses. Each case runs in a folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/plate_descriptor.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::command_output;
using test_support::exact;
using test_support::Outcome;
using test_support::tool_present;
using test_support::unit_square;

const char* const kNoNcdump = "ncdump (netcdf-bin) is not installed: the CDF files are not read back";
// The missing value, 1e37 in single precision, as ncdump prints a float.
bool missing(double value) { return std::fabs(value / 1e37 - 1) < 1e-6; }

std::string ncdump(const std::string& arguments) { return command_output("ncdump " + arguments + " 2>&1"); }

// The values of one variable in the data section of ncdump's text, in file order.
std::vector<double> values_of(const std::string& dump, const std::string& name) {
    std::vector<double> values;
    const size_t data = dump.find("\ndata:\n");
    if (data == std::string::npos) return values;
    const std::string head = "\n " + name + " =";
    size_t at = dump.find(head, data);
    if (at == std::string::npos) return values;
    at += head.size();
    std::string body = dump.substr(at, dump.find(';', at) - at);
    for (char& c : body)
        if (c == ',') c = ' ';
    std::istringstream in(body);
    for (std::string word; in >> word;) values.push_back(std::strtod(word.c_str(), nullptr));
    return values;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Poisson on the ring between the radii 0.5 and 1 with u = x^2 + 3y^2 on both rims.
std::string ring(const std::string& plots) {
    return "TITLE 'ring'\nSELECT\n  DIRECT\n  ORDER = 3\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\n"
           "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n"
           "  REGION 1\n    START(1,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
           "  EXCLUDE\n    START(0.5,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n" +
           plots + "END\n";
}

// u = (1 + t)(x^2 + 3y^2), which the quadratic basis and the backward differences
// hold exactly.
std::string growing(const std::string& plots) {
    return "TITLE 'grow'\nSELECT\n  ORDER = 2\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\n"
           "INITIAL VALUES\n  u = exact\nEQUATIONS\n  dt(u) = div(grad(u)) + exact - 8*(1+t)\nBOUNDARIES\n"
           "  REGION 1\n    START(0,0) VALUE(u) = exact*(1+t) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "TIME 0 TO 1\nPLOTS\n  FOR T = 0.2 BY 0.2 TO 1\n" +
           plots + "END\n";
}

class CdfProgram : public testing::Test {
protected:
    // Runs the descriptor as plate.pde in the case's own folder.
    Outcome run(const std::string& folder, const std::string& text, std::vector<std::string> switches = {}) {
        std::filesystem::create_directories(folder_.path(folder + "/home"));
        std::filesystem::create_directories(work(folder));
        test_support::write_file(work(folder) + "/plate.pde", text);
        switches.push_back("plate.pde");
        return test_support::ProgramRun(switches, folder_.path(folder + "/home"), work(folder)).wait();
    }
    std::string work(const std::string& folder) { return folder_.path(folder + "/work"); }
    std::string output(const std::string& folder, const std::string& name) {
        return work(folder) + "/plate_output/" + name;
    }

    test_support::TempFolder folder_;
};

// Two dimensions of 11 over the unit square, u over both with the second coordinate
// fastest; a 272-byte header, then 11 + 11 + 121 values of the value type. The range
// is that of the values; the missing value is 1e37 in single precision in both.
TEST_F(CdfProgram, TheSquareAtElevenPointsHoldsTheSolutionInFloatsOrDoubles) {
    struct Case {
        const char* select;
        const char* type;
        int element;
    };
    const Case cases[] = {{"", "float", 4}, {"  CDFDOUBLE\n", "double", 8}};
    const bool readable = tool_present("ncdump");
    for (const Case& c : cases) {
        const std::string folder = c.type;
        Outcome outcome = run(folder, unit_square(c.select, "PLOTS\n  CDF(u) POINTS=11 FILE='small.cdf'\n"));
        ASSERT_TRUE(has(outcome.output, "--DONE--")) << outcome.output;
        const std::string file = output(folder, "small.cdf");
        ASSERT_TRUE(std::filesystem::exists(file)) << outcome.output;
        EXPECT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(272 + c.element * (11 + 11 + 121))) << c.type;
        EXPECT_EQ(test_support::read_file(file).substr(0, 4), std::string("CDF\x01", 4));
        if (!readable) continue;
        const std::string header = ncdump("-h " + file);
        const std::string type = c.type;
        for (const std::string& line : std::vector<std::string>{"\tX = 11 ;\n", "\tY = 11 ;\n", "\t" + type + " X(X) ;\n",
                                        "\t" + type + " Y(Y) ;\n", "\t" + type + " u(X, Y) ;\n",
                                        "\t\tu:valid_range = 0., 4. ;\n",
                                        "\t\tu:missing_value = 9.99999993381581e+36 ;\n", "\t\t:title = \"plate\" ;\n"})
            EXPECT_TRUE(has(header, line)) << line << header;
        const std::string dump = ncdump("-v u " + file);
        const std::vector<double> u = values_of(dump, "u");
        ASSERT_EQ(u.size(), 121u) << dump;
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 10; ++j)
                EXPECT_NEAR(u[static_cast<size_t>(11 * i + j)], exact(i / 10.0, j / 10.0), 1e-6) << i << "," << j;
    }
    if (!readable) GTEST_SKIP() << kNoNcdump;
}

// Grid points in the hole and beyond the rim hold the missing value, which stays out
// of valid_range; the points inside hold the solution.
TEST_F(CdfProgram, PointsOutsideARingHoldTheMissingValue) {
    Outcome outcome = run("ring", ring("PLOTS\n  CDF(u) POINTS=21\n"));
    ASSERT_TRUE(has(outcome.output, "--DONE--")) << outcome.output;
    if (!tool_present("ncdump")) GTEST_SKIP() << kNoNcdump;
    const std::string dump = ncdump(output("ring", "plate_01.cdf"));
    const std::vector<double> u = values_of(dump, "u");
    ASSERT_EQ(u.size(), 21u * 21u) << dump;
    int outside = 0, inside = 0;
    double low = 1e300, high = -1e300;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            const double x = -1 + 0.1 * i, y = -1 + 0.1 * j, r = std::hypot(x, y);
            const double value = u[static_cast<size_t>(21 * i + j)];
            if (!missing(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
            if (r < 0.49 || r > 1.01) {
                EXPECT_TRUE(missing(value)) << value << " at " << x << "," << y;
                ++outside;
            } else if (r > 0.51 && r < 0.99) {
                EXPECT_NEAR(value, exact(x, y), 1e-4) << x << "," << y;
                ++inside;
            }
        }
    EXPECT_GT(outside, 100);
    EXPECT_GT(inside, 100);
    const std::string head = "u:valid_range = ";
    const size_t at = dump.find(head);
    ASSERT_NE(at, std::string::npos) << dump;
    char* rest = nullptr;
    const double range_low = std::strtod(dump.c_str() + at + head.size(), &rest);
    const double range_high = std::strtod(rest + 1, nullptr);
    // ncdump prints the floats with seven digits.
    EXPECT_NEAR(range_low, low, 1e-6 * std::fabs(low)) << dump.substr(0, 600);
    EXPECT_NEAR(range_high, high, 1e-6 * std::fabs(high)) << dump.substr(0, 600);
    EXPECT_NEAR(range_high, 3, 1e-4);
}

// One record per plot time along the unlimited time dimension; valid_range covers
// all five.
TEST_F(CdfProgram, FivePlotTimesAreFiveRecords) {
    Outcome outcome = run("time", growing("    CDF(u) POINTS=5\n"));
    ASSERT_TRUE(has(outcome.output, "--DONE--")) << outcome.output;
    if (!tool_present("ncdump")) GTEST_SKIP() << kNoNcdump;
    const std::string dump = ncdump(output("time", "plate_01.cdf"));
    EXPECT_TRUE(has(dump, "\tT = UNLIMITED ; // (5 currently)\n")) << dump;
    EXPECT_TRUE(has(dump, "\tfloat u(T, X, Y) ;\n")) << dump;
    EXPECT_TRUE(has(dump, "\t\tu:valid_range = 0., 8. ;\n")) << dump;
    const std::vector<double> times = values_of(dump, "T");
    ASSERT_EQ(times.size(), 5u) << dump;
    const std::vector<double> u = values_of(dump, "u");
    ASSERT_EQ(u.size(), 5u * 25u) << dump;
    for (int record = 0; record < 5; ++record) {
        const double t = 0.2 * (record + 1);
        EXPECT_NEAR(times[static_cast<size_t>(record)], t, 1e-6);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                EXPECT_NEAR(u[static_cast<size_t>(25 * record + 5 * i + j)], (1 + t) * exact(i / 4.0, j / 4.0), 1e-4)
                    << t << ": " << i << "," << j;
    }
}

// The stages of a run are records of one file, which stays open from stage to stage;
// a run parsed again for each stage (STAGEGRID) writes a file per stage, each with the
// record of its stage.
TEST_F(CdfProgram, StagesAreRecordsOfOneFileOrOneFileEach) {
    struct Case {
        const char* select;
        std::vector<std::string> files;   // each with one record per stage listed
        std::vector<std::vector<double>> stages;
    };
    const Case cases[] = {
        {"  STAGES = 2\n", {"plate_01.cdf"}, {{1, 2}}},
        {"  STAGES = 2\n  STAGEGRID\n", {"plate_01_1.cdf", "plate_01_2.cdf"}, {{1}, {2}}},
    };
    const bool readable = tool_present("ncdump");
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = "stages" + std::to_string(++n);
        const std::string text = test_support::unit_square(c.select, "PLOTS\n  CDF(u*s) POINTS=3\n");
        const std::string staged = text.substr(0, text.find("EQUATIONS")) + "  s = STAGED(1, 2)\n" +
                                   text.substr(text.find("EQUATIONS"));
        Outcome outcome = run(folder, staged);
        ASSERT_TRUE(has(outcome.output, "--DONE--")) << outcome.output;
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(work(folder) + "/plate_output"))
            if (entry.path().extension() == ".cdf") written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.files) << c.select;
        for (size_t f = 0; readable && f < c.files.size() && f < written.size(); ++f) {
            const std::string dump = ncdump(output(folder, c.files[f]));
            EXPECT_EQ(values_of(dump, "Stage"), c.stages[f]) << dump;
            const std::vector<double> u = values_of(dump, "u\\*s");
            ASSERT_EQ(u.size(), 9 * c.stages[f].size()) << dump;
            for (size_t record = 0; record < c.stages[f].size(); ++record)
                EXPECT_NEAR(u[9 * record + 8], c.stages[f][record] * exact(1, 1), 1e-6) << c.files[f];
        }
    }
    if (!readable) GTEST_SKIP() << kNoNcdump;
}

// A modes run writes one record per mode; the copies of the export for the later modes
// write through the first one's file.
TEST_F(CdfProgram, EachModeIsARecordOfOneFile) {
    const std::string drum =
        "TITLE 'drum'\nSELECT\n  MODES = 2\n  ORDER = 2\n  NGRID = 10\nVARIABLES\n  u\n"
        "EQUATIONS\n  div(grad(u)) + lambda*u = 0\nBOUNDARIES\n"
        "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "PLOTS\n  CDF(u) POINTS=5\nEND\n";
    Outcome outcome = run("modes", drum);
    ASSERT_TRUE(has(outcome.output, "--DONE--")) << outcome.output;
    if (!tool_present("ncdump")) GTEST_SKIP() << kNoNcdump;
    const std::string dump = ncdump(output("modes", "plate_01.cdf"));
    EXPECT_TRUE(has(dump, "\tMode = UNLIMITED ; // (2 currently)\n")) << dump;
    EXPECT_EQ(values_of(dump, "Mode"), (std::vector<double>{1, 2})) << dump;
    const std::vector<double> u = values_of(dump, "u");
    ASSERT_EQ(u.size(), 2u * 25u) << dump;
    // The first mode, sin(pi x) sin(pi y) up to its scale, is largest at the centre;
    // the second changes sign across one midline.
    EXPECT_GT(std::fabs(u[12]), 0.5 * std::fabs(u[6]) + 1e-3);
    EXPECT_LT(u[25 + 6] * u[25 + 18] + u[25 + 8] * u[25 + 16], 0) << dump;
}

// What the run refuses, each stopping a silent run with status 3 before it is done: an
// item named like a coordinate, the time or another item (two variables of one name); a
// file that cannot be created; a grid whose item is too large for the format; a file
// that takes no bytes.
TEST_F(CdfProgram, RefusedExportsStopTheRunWithTheirMessage) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {unit_square("", "PLOTS\n  CDF(x)\n"), "CDF variable name x is used twice"},
        {unit_square("", "PLOTS\n  CDF(u, y)\n"), "CDF variable name y is used twice"},
        {unit_square("", "PLOTS\n  CDF(u, u)\n"), "CDF variable name u is used twice"},
        {growing("    CDF(u, t)\n"), "CDF variable name t is used twice"},
        {unit_square("", "PLOTS\n  CDF(u) FILE='missing/u.cdf'\n"), "Can't open CDF output file"},
        {unit_square("", "PLOTS\n  CDF(u) POINTS=40000\n"), "CDF Initialization Failure"},
        {unit_square("", "PLOTS\n  CDF(u) FILE='/dev/full'\n"), "CDF Header Error"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = "refused" + std::to_string(++n);
        Outcome outcome = run(folder, c.text, {"-S"});
        EXPECT_EQ(outcome.status, 3) << c.message << "\n" << outcome.output;
        EXPECT_TRUE(has(outcome.output, c.message)) << c.message << "\n" << outcome.output;
        EXPECT_FALSE(has(outcome.output, "--DONE--")) << c.message << "\n" << outcome.output;
    }
}

// Without -S too a full disk stops the run, with the file and the reason on the console
// and in the job log.
TEST_F(CdfProgram, AFullDiskStopsTheRunWithTheFileAndTheReason) {
    Outcome outcome = run("full", unit_square("", "PLOTS\n  CDF(u) FILE='/dev/full'\n"));
    const std::string line = "***** CDF Header Error /dev/full: No space left on device";
    EXPECT_TRUE(has(outcome.output, line)) << outcome.output;
    EXPECT_EQ(outcome.status, 3);
    EXPECT_TRUE(has(test_support::read_file(output("full", "plate_log.txt")), line));
}

}  // namespace
