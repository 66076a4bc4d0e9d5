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
#include "support/printed_values.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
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

std::string drum_modes(int modes, const std::string& more = "", const std::string& sections = "") {
    return drum("  MODES = " + std::to_string(modes) + "\n  ORDER = 2\n  NGRID = 15\n" + more, sections);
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

// An integral or a global extreme of a mode is reported on its mode's line, from that
// mode's values: the first mode, sin(pi x) sin(pi y) scaled to a peak of 1, has the
// integral of u^2 equal to 1/4. Such reports were printed once, above the modes, from
// values left by whatever was evaluated last (0 on one worker).
TEST_F(EigenProgram, EachModesIntegralsAreReportedOnItsLine) {
    for (const char* threads : {"  THREADS = 1\n", "  THREADS = 4\n"}) {
        Outcome outcome = run("drum", drum_modes(1, threads,
                                                 "PLOTS\n  SUMMARY PRINT REPORT(INTEGRAL(u^2)) AS \"norm\"\n"
                                                 "    REPORT(GLOBALMAX(abs(u))) AS \"peak\"\n"));
        const std::string printed = output_file("drum", ".p00");
        std::smatch line;
        ASSERT_TRUE(std::regex_search(printed, line, std::regex(" Mode   1: norm= ([0-9.]+)  peak= ([0-9.]+)")))
            << threads << printed;
        EXPECT_NEAR(std::stod(line[1]), 0.25, 2e-3) << threads << printed;
        EXPECT_NEAR(std::stod(line[2]), 1.0, 2e-3) << threads << printed;
        EXPECT_EQ(outcome.status, 0) << outcome.output;
    }
}

// The drum's six lowest modes (10 pi^2 twice at the end) on both drivers and from each
// kind of start vector. ONEINIT starts one vector at the constant, the others at random:
// six equal start vectors would leave only the first mode.
TEST_F(EigenProgram, SixModesOnBothDriversFromEveryKindOfStart) {
    const char* drivers[] = {"", "  FORCE_RGG\n"};
    const char* starts[] = {"", "  ONEINIT\n", "  TRIGINIT\n"};
    for (const char* driver : drivers)
        for (const char* start : starts) {
            const std::string select = std::string(driver) + start;
            Outcome outcome = run("drum", drum_modes(6, select));
            const std::string file = output_file("drum", "_eigen.txt");
            expect_near_relative(eigenvalues(file), {2 * kPi2, 5 * kPi2, 5 * kPi2, 8 * kPi2, 10 * kPi2, 10 * kPi2},
                                 1e-3, select + file);
            EXPECT_EQ(outcome.status, 0) << select << outcome.output;
        }
}

// The L-shaped membrane's first eigenvalue approaches 9.6397238440219 as ERRLIM falls.
TEST_F(EigenProgram, TheLShapesFirstEigenvalueApproachesItsPublishedValueAsErrlimFalls) {
    constexpr double kPublished = 9.6397238440219;
    double last_error = 1;
    for (const char* errlim : {"1e-2", "1e-3", "1e-4"}) {
        const std::string text = "TITLE 'lshape'\nSELECT\n  MODES = 1\n  ORDER = 2\n  ERRLIM = " + std::string(errlim) +
                                 "\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + lambda*u = 0\nBOUNDARIES\n  REGION 1\n"
                                 "    START(-1,-1) VALUE(u) = 0 LINE TO (0,-1) TO (0,0) TO (1,0) TO (1,1) TO (-1,1) TO CLOSE\n"
                                 "END\n";
        run("lshape", text);
        const std::vector<double> values = eigenvalues(output_file("lshape", "_eigen.txt"));
        ASSERT_EQ(values.size(), 1u) << errlim;
        const double error = std::fabs(values[0] / kPublished - 1);
        EXPECT_LT(error, last_error) << errlim << ": " << values[0];
        last_error = error;
    }
    EXPECT_LT(last_error, 5e-5);
}

// The subspace has min(2 MODES, MODES + 8) vectors, one solve each per pass; passes stop
// when the eigenvalues settle, after one pass with EIGITERATE 0 and after at most 21
// otherwise.
TEST_F(EigenProgram, PassesSolveEverySubspaceVectorAndStopAtTheirLimit) {
    struct Case {
        const char* select;
        int solves;
        int passes;       // pass lines in all; 0: not checked
        int last_pass;    // the largest pass number
    };
    const Case cases[] = {
        {"  MODES = 3\n  NGRID = 10\n", 6, 0, 0},
        {"  MODES = 10\n  NGRID = 10\n", 18, 0, 0},
        {"  MODES = 2\n  NGRID = 5\n  ORDER = 1\n  ERRLIM = 1e-3\n  EIGITERATE = 0\n", 4, 0, 1},
        {"  MODES = 2\n  NGRID = 10\n  XERRLIM = 1e-14\n  REGRID = OFF\n", 4, 21, 21},
    };
    for (const Case& c : cases) {
        Outcome outcome = run("drum", drum(c.select));
        const std::string log = job_log("drum");
        const std::vector<PassLine> passes = pass_lines(log);
        ASSERT_FALSE(passes.empty()) << c.select << log;
        int last = 0;
        for (const PassLine& p : passes) {
            EXPECT_EQ(p.solves, c.solves) << c.select;
            last = std::max(last, p.pass);
        }
        if (c.passes > 0) { EXPECT_EQ(static_cast<int>(passes.size()), c.passes) << c.select; }
        if (c.last_pass > 0) { EXPECT_EQ(last, c.last_pass) << c.select << log; }
        if (c.last_pass == 1) { EXPECT_EQ(static_cast<int>(passes.size()), count(log, " GRID ")) << log; }
        EXPECT_EQ(outcome.status, 0) << c.select << outcome.output;
    }
}

// A staged run writes one eigenvalue file per stage; the second stage starts from the
// first one's modes and eigenvalues, which have settled: one pass. A refined grid whose
// modes settle at once does one pass too.
TEST_F(EigenProgram, EachStageWritesItsFileAndSettledModesTakeOnePass) {
    Outcome outcome = run("plate", drum("  MODES = 2\n  ORDER = 2\n  NGRID = 10\n  STAGES = 2\n  AUTOSTAGE\n"));
    const std::string log = job_log("plate");
    for (const char* suffix : {"_eigen_1.txt", "_eigen_2.txt"}) {
        expect_near_relative(eigenvalues(output_file("plate", suffix)), {2 * kPi2, 5 * kPi2}, 1e-3, suffix);
        EXPECT_TRUE(std::filesystem::exists(output_path("plate", suffix))) << suffix;
    }
    EXPECT_FALSE(std::filesystem::exists(output_path("plate", "_eigen.txt")));
    const size_t second = log.find("END STAGE 1");
    ASSERT_NE(second, std::string::npos) << log;
    const std::vector<PassLine> stage2 = pass_lines(log.substr(second));
    ASSERT_EQ(stage2.size(), 1u) << log;
    EXPECT_EQ(stage2[0].pass, 1);
    // Stage 1 refines: its later grids each stop after their first pass.
    const std::vector<PassLine> stage1 = pass_lines(log.substr(0, second));
    EXPECT_EQ(stage1.back().pass, 1) << log;
    EXPECT_EQ(outcome.status, 0) << outcome.output;
}

// Two fields turned into each other (u by v, v by -u) have the eigenvalues
// (m^2 + n^2) pi^2 +- 10 i. The complex driver writes them as pairs; the real driver
// lists each conjugate pair positive first and reports real parts only, as for a
// problem whose eigenvalues are all real; its imaginary parts are 0 for real modes.
TEST_F(EigenProgram, ConjugatePairsAndRealModesOnBothDrivers) {
    const std::string spin =
        "TITLE 'spin'\nSELECT\n  MODES = 4\n  ORDER = 2\n  NGRID = 10\n  FORCE_RGG\nVARIABLES\n  u\n  v\n"
        "EQUATIONS\n  u: div(grad(u)) + lambda*u + 10*v = 0\n  v: div(grad(v)) + lambda*v - 10*u = 0\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 VALUE(v) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "PLOTS\n  SUMMARY EXPORT\n    REPORT(lambda)\n    REPORT(ilambda)\nEND\n";
    run("spin", spin);
    static const std::regex pairs(" Mode   1: lambda= 19\\.7[0-9]*  ilambda= 9\\.99[0-9]*  \n"
                                  " Mode   2: lambda= 19\\.7[0-9]*  ilambda=-9\\.99[0-9]*  \n"
                                  " Mode   3: lambda= 49\\.3[0-9]*  ilambda= 9\\.99[0-9]*  \n"
                                  " Mode   4: lambda= 49\\.3[0-9]*  ilambda=-9\\.99[0-9]*  \n");
    const std::string printed = read_file(work() + "/spin_output/spin.p00");
    EXPECT_TRUE(std::regex_search(printed, pairs)) << printed;
    EXPECT_EQ(eigenvalues(output_file("spin", "_eigen.txt")).size(), 4u) << output_file("spin", "_eigen.txt");

    std::string complex_spin = spin;
    complex_spin.replace(complex_spin.find("  FORCE_RGG\n"), 12, "");
    run("spin", complex_spin);
    static const std::regex complex_lines("\nEIGENVALUES\n(   [1-4]: \\( (19\\.7|49\\.3)[0-9]*,[- ](10\\.0|9\\.99)[0-9]*\\)\n){4}");
    EXPECT_TRUE(std::regex_search(output_file("spin", "_eigen.txt"), complex_lines)) << output_file("spin", "_eigen.txt");
    // Without COMPLEX variables every variable is a complex unknown of its own.
    EXPECT_NE(output_file("spin", "_debug.txt").find(", ncomplex=2, nreal=0\n"), std::string::npos);

    const std::string real_drum = drum("  MODES = 2\n  ORDER = 2\n  NGRID = 10\n  FORCE_RGG\n",
                                       "PLOTS\n  SUMMARY EXPORT\n    REPORT(ilambda)\n");
    run("drum", real_drum);
    const std::string drum_printed = read_file(work() + "/drum_output/drum.p00");
    EXPECT_NE(drum_printed.find(" Mode   1: ilambda= 0.000000  \n Mode   2: ilambda= 0.000000  \n"), std::string::npos)
        << drum_printed;
}

// The end of a job writes one restart file per mode, each with the mode's eigenvalue as
// the global item "lambda".
TEST_F(EigenProgram, EveryModeHasItsRestartFileWithItsEigenvalue) {
    run("drum", drum_modes(4));
    const std::vector<double> values = eigenvalues(output_file("drum", "_eigen.txt"));
    ASSERT_EQ(values.size(), 4u);
    static const std::regex lambda("\n lambda = *([-+.0-9eE]+) *\n");
    for (int mode = 1; mode <= 4; ++mode) {
        const std::string file = output_file("drum", "_mode" + std::to_string(mode) + "_restart.xfr");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(file, found, lambda)) << mode << file.substr(0, 400);
        EXPECT_NEAR(std::stod(found[1]) / values[static_cast<size_t>(mode - 1)], 1, 1e-6) << mode;
        EXPECT_NE(file.find("\n Mode " + std::to_string(mode) + "\n"), std::string::npos) << mode;
    }
    EXPECT_FALSE(std::filesystem::exists(output_path("drum", "_restart.xfr")));
    EXPECT_FALSE(std::filesystem::exists(output_path("drum", "_mode5_restart.xfr")));
}

// The final plots are one group of the plot file: the eigenvalue page's record (list
// base 1, list 1, mode 0, drawn once, "Eigenvalues:", then 0 and no kind word) and one
// record per mode's copy of each plot. The monitors write no records.
TEST_F(EigenProgram, ThePlotFileHoldsTheEigenvaluePageAndEachModesPlots) {
    run("drum", drum("  MODES = 2\n  ORDER = 2\n  NGRID = 10\n  BUSYMONITOR\n",
                     "MONITORS\n  ELEVATION(u) FROM (0,0.5) TO (1,0.5)\n"
                     "PLOTS\n  ELEVATION(u) FROM (0,0.5) TO (1,0.5)\n  SUMMARY\n    REPORT(lambda)\n"));
    const std::string plot_file = output_file("drum", ".pg8");
    auto u16 = [](int value) { return std::string{static_cast<char>(value & 255), static_cast<char>(value >> 8)}; };
    const std::string group_end = u16(3) + u16(0);
    const std::string page = u16(1) + u16(1) + u16(0) + u16(1) + u16(12) + "Eigenvalues:" + u16(0);
    EXPECT_NE(plot_file.find(group_end + page), std::string::npos);
    EXPECT_EQ(count(plot_file, "Eigenvalues:"), 1);
    EXPECT_NE(output_file("drum", "_debug.txt").find("DUMP PLOT 1 Eigenvalues:\n"), std::string::npos);
}

// The texts of the job log and the debug file: the pass lines with their blanks, the
// complex pairing of the variables and the solved vectors with DEBUG(MODES=2).
TEST_F(EigenProgram, PassLinesVariablePairingAndSolvedVectorsAreLogged) {
    run("drum", drum("  MODES = 1\n  NGRID = 5\n  REGRID = OFF\n  DEBUG(MODES=2)\n"));
    const std::string debug = output_file("drum", "_debug.txt");
    EXPECT_NE(debug.find("Var 1 U Real\n"), std::string::npos);
    static const std::regex dofs("DOF=([0-9]+) ");
    std::smatch found;
    const std::string log = job_log("drum");
    ASSERT_TRUE(std::regex_search(log, found, dofs)) << log;
    EXPECT_NE(debug.find("Meshdof=" + std::string(found[1]) + ", ncomplex=1, nreal=0\n"), std::string::npos);
    EXPECT_NE(debug.find("SOLVED EIGU[1]\n"), std::string::npos);
    EXPECT_NE(debug.find("SOLVED EIGU[2]\n"), std::string::npos);
    // The first pass compares with the start eigenvalues, 1.
    static const std::regex first_pass("\\|  Pass 1 Lambda Err=(0\\.95[0-9]*)  [A-Za-z]+=\\([0-9]+,[0-9]+\\)\n");
    ASSERT_TRUE(std::regex_search(log, found, first_pass)) << log;
    EXPECT_NE(debug.find(" Pass 1 Lambda Err=" + std::string(found[1]) + " \n"), std::string::npos);

    const std::string wave =
        "TITLE 'wave'\nSELECT\n  MODES = 1\n  NGRID = 5\n  REGRID = OFF\nVARIABLES\n  psi = COMPLEX(pr, pim)\n"
        "EQUATIONS\n  psi: div(grad(psi)) + lambda*psi = 0\nBOUNDARIES\n  REGION 1\n"
        "    START(0,0) VALUE(psi) = complex(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    run("wave", wave);
    const std::string paired = output_file("wave", "_debug.txt");
    EXPECT_NE(paired.find("Var 1 PR Complex RePart=1 ImPart=2\nVar 2 PIM Complex RePart=1 ImPart=0\n"),
              std::string::npos)
        << paired;
    EXPECT_NE(paired.find(", ncomplex=1, nreal=0\n"), std::string::npos);

    // A global variable is a complex unknown of its own too: F + G of them.
    run("glob",
        "TITLE 'glob'\nSELECT\n  MODES = 1\n  NGRID = 5\n  REGRID = OFF\nVARIABLES\n  u\nGLOBAL VARIABLES\n  g\n"
        "EQUATIONS\n  u: div(grad(u)) + lambda*u = 0\n  g: g - integral(u) = 0\nBOUNDARIES\n  REGION 1\n"
        "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n");
    const std::string global = output_file("glob", "_debug.txt");
    EXPECT_NE(global.find("Var 1 U Real\nVar 2 G Real\n"), std::string::npos) << global.substr(0, 3000);
    EXPECT_NE(global.find(", ncomplex=2, nreal=0\n"), std::string::npos);
}

// An eigenvalue file that cannot be written ends the run with the error, and so does a
// subspace of fewer vectors than the modes asked for.
TEST_F(EigenProgram, AnEigenvalueFileThatCannotBeOpenedOrTooSmallASubspaceIsAnError) {
    std::filesystem::create_directories(output_path("drum", "_eigen.txt"));
    Outcome outcome = run("drum", drum("  MODES = 1\n  NGRID = 5\n  REGRID = OFF\n"));
    EXPECT_NE(outcome.output.find("Can't open Eigenvalue File"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.status, 0);

    outcome = run("small", drum("  MODES = 4\n  SUBSPACE = 2\n  NGRID = 5\n"));
    EXPECT_NE(outcome.output.find("SUBSPACE=2 is smaller than MODES=4"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.status, 0);
}

// An export of a modes run is written once per mode, from the mode's set with the mode
// current.
TEST_F(EigenProgram, AnExportIsWrittenForEachMode) {
    run("drum", drum("  MODES = 2\n  ORDER = 2\n  NGRID = 8\n", "PLOTS\n  TRANSFER(u, lambda)\n"));
    const std::vector<double> values = eigenvalues(output_file("drum", "_eigen.txt"));
    ASSERT_EQ(values.size(), 2u);
    static const std::regex lambda("\n lambda = *([-+.0-9eE]+) *\n");
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work() + "/drum_output")) {
        const std::string name = entry.path().filename().string();
        if (name.find("restart") != std::string::npos || entry.path().extension() != ".xfr") continue;
        for (int mode = 1; mode <= 2; ++mode) {
            if (name.find("_mode" + std::to_string(mode) + ".xfr") == std::string::npos) continue;
            const std::string file = read_file(entry.path().string());
            std::smatch found;
            ASSERT_TRUE(std::regex_search(file, found, lambda)) << name;
            EXPECT_NEAR(std::stod(found[1]) / values[static_cast<size_t>(mode - 1)], 1, 1e-6) << name;
            ++written;
        }
    }
    EXPECT_EQ(written, 2);
}

// How far an export's field is from the mode of the TABLE file, up to a factor: the
// factor and the largest difference relative to the export's largest value, as the
// comparison script reads them off the two files.
struct Agreement {
    double scale;
    double residual;
};
Agreement agreement(const std::string& table, const std::string& arguments) {
    const std::string printed = test_support::command_output(test_support::system_python() + " " BATCH_TEST_DIR
                                                             "/mode_exports.py " + table + " " + arguments + " 2>&1");
    return {test_support::first_value_after(printed, "scale"), test_support::first_value_after(printed, "residual")};
}

// The one file of the output folder whose name holds every part.
std::string file_named(const std::string& folder, const std::vector<std::string>& parts) {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        bool all = name.find("restart") == std::string::npos;
        for (const std::string& part : parts) all = all && name.find(part) != std::string::npos;
        if (!all) continue;
        EXPECT_TRUE(found.empty()) << found << " and " << name;
        found = entry.path().string();
    }
    EXPECT_FALSE(found.empty()) << parts.back();
    return found;
}

// Every export of an eigenvalue run holds the mode it is written for, as the TABLE does:
// VTK and VTKLIN (one file per mode), TECPLOT (a zone per mode in one file), CDF (a record
// per mode) and TRANSFER (one file per mode, read back by a second run).
TEST_F(EigenProgram, EveryExportOfAModeHoldsThatMode) {
    if (!test_support::meshio_present() || !test_support::tool_present("ncdump"))
        GTEST_SKIP() << "python3 meshio and ncdump read the exports back";
    ASSERT_EQ(run("drum", drum_modes(2, "", "PLOTS\n  TABLE(u) POINTS=401 FILE='modes.tbl'\n  VTK(u)\n  VTKLIN(u)\n"
                                             "  TECPLOT(u)\n  CDF(u) POINTS=401\n  TRANSFER(u)\n"))
                  .status,
              0);
    const std::string folder = work() + "/drum_output";
    for (const std::string mode : {"1", "2"}) {
        const std::string table = folder + "/modes_mode" + mode + ".tbl";
        const std::string back = "back" + mode;
        ASSERT_EQ(run(back, "TITLE 'back'\nVARIABLES\n  v\nDEFINITIONS\n  TRANSFER('" +
                                file_named(folder, {"_mode" + mode + ".xfr"}) +
                                "', um)\nEQUATIONS\n  div(grad(v)) = 0\nBOUNDARIES\n  REGION 1\n    START(0,0) "
                                "VALUE(v) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                                "PLOTS\n  TABLE(um) POINTS=401 FILE='back.tbl'\nEND\n")
                      .status,
                  0)
            << mode;
        std::vector<std::string> exports;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".vtk" && entry.path().string().find("_mode" + mode) != std::string::npos)
                exports.push_back(entry.path().string() + " vtk");
        EXPECT_EQ(exports.size(), 2u) << "VTK and VTKLIN of mode " << mode;
        exports.push_back(file_named(folder, {".tec"}) + " tecplot " + mode);
        exports.push_back(file_named(folder, {".cdf"}) + " cdf " + mode);
        exports.push_back(work() + "/" + back + "_output/back.tbl table");
        for (const std::string& file : exports) {
            const Agreement found = agreement(table, file);
            EXPECT_NEAR(found.scale, 1, 1e-4) << file;
            EXPECT_LT(found.residual, 1e-4) << file;
        }
    }
}

}  // namespace
