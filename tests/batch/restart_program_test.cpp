// Mesh imports through the real Calydor8n: a second run of a descriptor takes the mesh
// the first one stored while nothing that made it has changed, a RESTART starts from
// the restart file's mesh, solution, time and histories, and a stored mesh that does
// not fit the domain is refused at the RESTART statement or passed over for a
// generated mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/file_text.h"
#include "support/plate_descriptor.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::unit_square;
using test_support::write_file;

const char* const kSummary = "PLOTS\n  SUMMARY PRINT REPORT(VAL(u, 0.3, 0.6)) AS 'v' REPORT(INTEGRAL(u)) AS 'I'\n";

// The unit square with lines added at the start of its region, and its summary.
std::string plate(const std::string& select, const std::string& region = "", const std::string& sections = kSummary) {
    std::string text = unit_square("  NGRID = 7\n" + select, sections);
    text.insert(text.find("  REGION 1\n") + 11, region);
    return text;
}

// The plate with a clause on the boundary path after its first side.
std::string on_path(const std::string& clause) {
    std::string text = plate("");
    const std::string side = "LINE TO (1,0) ";
    text.insert(text.find(side) + side.size(), clause + " LINE ");
    return text;
}

// "GRID 1 Nodes=... Cells=..." of a job log, empty when there is none.
std::string grid_line(const std::string& log) {
    std::smatch found;
    static const std::regex line("GRID 1 Nodes=[0-9]+ Cells=[0-9]+");
    return std::regex_search(log, found, line) ? found.str() : std::string();
}

class MeshImportProgram : public test_support::PlateProgram {
protected:
    std::string log() { return read_file(output("plate_log.txt")); }
    std::string debug() { return read_file(output("plate_debug.txt")); }
    // The value printed after "name=" in the first print file.
    double reported(const std::string& file, const std::string& name) {
        const std::string print = read_file(output(file));
        const size_t at = print.find(" " + name + "=");
        EXPECT_NE(at, std::string::npos) << print;
        return at == std::string::npos ? NAN : std::strtod(print.c_str() + at + name.size() + 2, nullptr);
    }
};

TEST_F(MeshImportProgram, ASecondRunTakesTheStoredMeshWhileNothingThatMadeItHasChanged) {
    enum Expect { kImported, kRefused, kNotRead };
    struct Case {
        const char* what;
        std::string first, second;
        Expect outcome;
        const char* reason;   // of a refusal, in the debug file
    } cases[] = {
        {"unchanged", plate(""), plate(""), kImported, ""},
        {"NGRID changed", plate(""), plate("  NGRID = 8\n"), kRefused, "Different NGRID"},
        {"GROW2D 1.25", plate("  GROW2D = 1.25\n"), plate("  GROW2D = 1.25\n"), kImported, ""},
        {"GROW2D 1.3, not a multiple of 1/1024", plate("  GROW2D = 1.3\n"), plate("  GROW2D = 1.3\n"), kImported, ""},
        {"GROW2D changed", plate("  GROW2D = 1.25\n"), plate("  GROW2D = 1.3\n"), kRefused, "Different GRID2D"},
        {"a control within 1e-4", plate("", "    MESH_SPACING = 1.0\n"), plate("", "    MESH_SPACING = 1.00005\n"),
         kImported, ""},
        {"a control changed", plate("", "    MESH_SPACING = 1.0\n"), plate("", "    MESH_SPACING = 1.001\n"), kRefused,
         "Mesh Controls Differ"},
        {"a control that is not constant", plate("", "    MESH_SPACING = 0.5 + 0.1*x\n"),
         plate("", "    MESH_SPACING = 0.5 + 0.1*x\n"), kRefused, "Dynamic Mesh Control not Importable"},
        {"a control moved to a boundary path", plate("", "    MESH_SPACING = 1.0\n"), on_path("MESH_SPACING = 1.0"),
         kRefused, "Mesh control locations Differ"},
        {"AUTOMESH OFF", plate(""), plate("  AUTOMESH OFF\n"), kNotRead, ""},
        {"STAGEGRID", plate(""), plate("  STAGES = 1\n  STAGEGRID\n"), kNotRead, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(work() + "/plate_output");
        ASSERT_EQ(run(c.first).status, 0);
        const std::string first = grid_line(log());
        ASSERT_FALSE(first.empty()) << log();
        const Outcome second = run(c.second);
        ASSERT_EQ(second.status, 0) << second.output;
        const std::string seen = log();
        EXPECT_EQ(seen.find("Mesh Import Complete") != std::string::npos, c.outcome == kImported) << seen;
        EXPECT_EQ(seen.find("Mesh Import Failed") != std::string::npos, c.outcome == kRefused) << seen;
        EXPECT_EQ(seen.find("Mesh Generation Complete") != std::string::npos, c.outcome != kImported) << seen;
        EXPECT_EQ(seen.find("Mesh dump written") != std::string::npos, c.outcome != kImported) << seen;
        EXPECT_EQ(debug().find("IMPORTMESH(") != std::string::npos, c.outcome != kNotRead);
        if (c.outcome == kImported) { EXPECT_EQ(grid_line(seen), first); }
        if (c.outcome == kRefused) {
            EXPECT_NE(debug().find(std::string("MESH IMPORT ABORTED: ") + c.reason), std::string::npos) << debug();
        }
        EXPECT_NEAR(reported("plate.p01", "v"), test_support::exact(0.3, 0.6), 1e-6);
    }
}

// A stored initial mesh edited by hand: border lists for more regions than the domain
// has are a mismatch like any other (the run generates its mesh), a file without
// border lists cannot be imported, and without a FLAGS line the growth rates are not
// compared.
TEST_F(MeshImportProgram, AnEditedStoredMeshIsTakenOrPassedOverByWhatItHolds) {
    struct Case {
        const char* what;
        const char* from;   // replaced in the stored file
        const char* to;
        std::string second;
        const char* refusal;   // in the debug file; empty: imported
    } cases[] = {
        {"border lists for two regions", " 1 BORDERS\n", " 2 BORDERS\n", plate(""),
         "MESH IMPORT ABORTED: Incompatible region count"},
        {"no border lists", " 1 BORDERS\n", " 0 BORDERS\n", plate(""), "ABORT IMPORT, IMPORT_BSCALE FAILED\n"},
        {"no FLAGS line, GROW2D changed", " 5 FLAGS 1 0 256 256 0\n", "", plate("  GROW2D = 0.3\n"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(work() + "/plate_output");
        ASSERT_EQ(run(plate("")).status, 0);
        const std::string stored = output("plate_initialmesh.xfr");
        std::string text = read_file(stored);
        const size_t at = text.find(c.from), end = text.find("0 ENDFILE");
        ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
        // The list of a second region, empty, for the file to read.
        if (std::string(c.to) == " 2 BORDERS\n") text.insert(end, " 0 BNODES 2\n\n 0 BSCALE 2\n");
        text.replace(at, std::string(c.from).size(), c.to);
        write_file(stored, text);
        const Outcome second = run(c.second);
        EXPECT_EQ(second.status, 0) << second.output;
        const bool imported = *c.refusal == 0;
        EXPECT_EQ(log().find("Mesh Import Complete") != std::string::npos, imported) << log();
        EXPECT_EQ(log().find("Mesh Import Failed") != std::string::npos, !imported) << log();
        if (!imported) { EXPECT_NE(debug().find(c.refusal), std::string::npos) << debug(); }
    }
}

TEST_F(MeshImportProgram, ARestartStartsFromTheRestartFilesMeshAndSolution) {
    ASSERT_EQ(run(plate("  NGRID = 5\n", "", kSummary)).status, 0);
    const std::string first = grid_line(log());
    // The domain, the equation and the mesh source of a second descriptor.
    std::string restart = plate("", "", kSummary);
    restart.insert(restart.find("EQUATIONS"), "  RESTART\n");
    const Outcome outcome = run(restart);
    ASSERT_EQ(outcome.status, 0) << outcome.output << log();
    EXPECT_NE(log().find("Mesh Import Complete"), std::string::npos) << log();
    EXPECT_EQ(log().find("Mesh dump written"), std::string::npos) << log();
    EXPECT_EQ(grid_line(log()), first);
    EXPECT_NEAR(reported("plate.p01", "v"), test_support::exact(0.3, 0.6), 1e-6);
    EXPECT_NEAR(reported("plate.p01", "I"), 4.0 / 3, 1e-6);
}

TEST_F(MeshImportProgram, ARestartThatDoesNotFitTheRunIsRefusedAtItsStatement) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"a joint moved", "TITLE 'plate'\nSELECT\n  DIRECT\nVARIABLES\n  u\nDEFINITIONS\n  RESTART\nEQUATIONS\n"
                          "  -div(grad(u)) = -8\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = x^2 + 3*y^2 LINE "
                          "TO (1,0) TO (1.2,1) TO (0,1) TO CLOSE\nEND\n",
         "Joint Positions Don't Match\nTransferred mesh does not match local domain!\n"
         "(Boundary descriptions must match exactly.)"},
        {"the variable renamed", "TITLE 'plate'\nSELECT\n  DIRECT\nVARIABLES\n  w\nDEFINITIONS\n  RESTART\nEQUATIONS\n"
                                 "  -div(grad(w)) = -8\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(w) = x^2 + 3*y^2 "
                                 "LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n",
         "Variable lists don't match."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(work() + "/plate_output");
        ASSERT_EQ(run(plate("")).status, 0);
        const Outcome outcome = run(c.text);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        EXPECT_NE(outcome.output.find("Line 7 Col 3: "), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.status, 3);
    }
}

// The plate with its region and its boundary path named.
std::string named_plate(const std::string& region, const std::string& path, const std::string& definitions = "") {
    std::string text = plate("");
    text.replace(text.find("REGION 1"), 8, "REGION " + region);
    text.replace(text.find("START(0,0)"), 10, "START " + path + " (0,0)");
    text.insert(text.find("EQUATIONS"), definitions);
    return text;
}

// Names that hold double quotes and backslashes: the stored initial mesh is taken by the
// next run, a RESTART starts from the restart file and a TRANSFER input evaluates the
// field that file stores, each with the answer of the first run.
TEST_F(MeshImportProgram, NamesWithQuotesAndBackslashesAreReadBackFromTheStoredFiles) {
    struct Case {
        const char* what;
        const char* region;   // as the descriptor writes them
        const char* path;
        const char* stored;   // the region's name in the file, between its quotes
    } cases[] = {
        {"a quote inside", "'a\"b'", "'r\"im'", "a\"\"b"},
        {"quotes only", "'\"\"'", "'\"'", "\"\"\"\""},
        {"backslashes", "'c:\\dir\\'", "'\\'", "c:\\dir\\"},
        {"a single quote and a quote at the end", "\"it's\"", "'rim\"'", "it's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(work() + "/plate_output");
        ASSERT_EQ(run(named_plate(c.region, c.path)).status, 0);
        const std::string first = grid_line(log());
        const std::string stored = read_file(output("plate_initialmesh.xfr"));
        EXPECT_NE(stored.find(std::string(" \"") + c.stored + "\" ("), std::string::npos) << stored.substr(0, 1200);
        ASSERT_EQ(run(named_plate(c.region, c.path)).status, 0);
        EXPECT_NE(log().find("Mesh Import Complete"), std::string::npos) << log() << debug();
        EXPECT_EQ(grid_line(log()), first);
        EXPECT_NEAR(reported("plate.p01", "v"), test_support::exact(0.3, 0.6), 1e-6);
        const Outcome restart = run(named_plate(c.region, c.path, "  RESTART\n"));
        ASSERT_EQ(restart.status, 0) << restart.output;
        EXPECT_NE(log().find("Mesh Import Complete"), std::string::npos) << log();
        EXPECT_EQ(grid_line(log()), first);
        EXPECT_NEAR(reported("plate.p01", "v"), test_support::exact(0.3, 0.6), 1e-6);
        std::string use = unit_square("", "PLOTS\n  SUMMARY PRINT REPORT(VAL(uold, 0.3, 0.6)) AS 'v'\n");
        use.insert(use.find("EQUATIONS"), "  TRANSFER('plate_output/plate_restart.xfr', uold)\n");
        const Outcome transfer = test_support::run_in(folder_.path("home"), work(), "use.pde", use);
        ASSERT_EQ(transfer.status, 0) << transfer.output;
        const std::string print = read_file(work() + "/use_output/use.p01");
        const size_t at = print.find(" v=");
        ASSERT_NE(at, std::string::npos) << print;
        EXPECT_NEAR(std::strtod(print.c_str() + at + 3, nullptr), test_support::exact(0.3, 0.6), 1e-6);
    }
}

// A square with an arc for its right side, its mesh named by TRANSFERMESH: the joints,
// the edges and their shapes and arcs must be the stored ones; under MOVING the joints
// may have moved.
std::string arc_square(const std::string& select, const std::string& path, bool transfer) {
    return "TITLE 'plate'\nSELECT\n  DIRECT\n  NGRID = 5\n" + select + "VARIABLES\n  u\nDEFINITIONS\n" +
           (transfer ? "  TRANSFERMESH('source.xfr')\n" : "") +
           "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) VALUE(u) = x^2 + 3*y^2 LINE TO " + path + "\nEND\n";
}

TEST_F(MeshImportProgram, AMeshSourceMustBeTheMeshOfTheDomain) {
    const char* const kArc = "(1,0) ARC(CENTER=1,0.5) TO (1,1) LINE TO (0,1) TO CLOSE";
    ASSERT_EQ(run(arc_square("", kArc, false)).status, 0);
    std::filesystem::copy_file(output("plate_initialmesh.xfr"), work() + "/source.xfr");
    const std::string stored = grid_line(log());
    struct Case {
        const char* what;
        const char* select;
        const char* path;
        const char* refusal;   // empty: imported
    } cases[] = {
        {"the same domain", "", kArc, ""},
        {"the arc's centre moved", "", "(1,0) ARC(CENTER=1.1,0.5) TO (1,1) LINE TO (0,1) TO CLOSE", "Arc Centers Differ"},
        {"a line for the arc", "", "(1,0) TO (1,1) LINE TO (0,1) TO CLOSE", "Edge Shapes Differ"},
        {"a joint more", "", "(1,0) ARC(CENTER=1,0.5) TO (1,1) LINE TO (0.5,1) TO (0,1) TO CLOSE",
         "Different Number of Joints"},
        {"a joint moved", "", "(1,0) ARC(CENTER=1,0.5) TO (1,1) LINE TO (0,1.05) TO CLOSE",
         "Joint Positions Don't Match"},
        {"a joint moved, MOVING", "  MOVING\n", "(1,0) ARC(CENTER=1,0.5) TO (1,1) LINE TO (0,1.05) TO CLOSE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = run(arc_square(c.select, c.path, true));
        if (*c.refusal == 0) {
            EXPECT_EQ(outcome.status, 0) << outcome.output;
            EXPECT_NE(log().find("Mesh Import Complete"), std::string::npos) << log();
            EXPECT_EQ(grid_line(log()), stored);
            continue;
        }
        EXPECT_NE(outcome.output.find(std::string("Line 8 Col 3: ") + c.refusal +
                                      "\nTransferred mesh does not match local domain!\n"),
                  std::string::npos)
            << outcome.output;
        EXPECT_EQ(outcome.status, 3);
    }
}

// Heat flowing so slowly that a wrong start would show at the end: u = x^2 + 3y^2 +
// 8kt solves dt(u) = k div(grad(u)) exactly.
std::string heat(const std::string& select, const std::string& definitions, const char* initial, const char* end,
                 const std::string& histories) {
    return "TITLE 'heat'\nSELECT\n  DIRECT\n  NGRID = 5\n" + select + "VARIABLES\n  u (threshold=0.1)\nDEFINITIONS\n"
           "  k = 0.01\n  exact = x^2 + 3*y^2 + 8*k*t\n" + definitions + "INITIAL VALUES\n  u = " + initial +
           "\nEQUATIONS\n  dt(u) = k*div(grad(u))\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nTIME 0 TO " + end +
           "\nPLOTS\n  FOR T = ENDTIME\n  SUMMARY PRINT REPORT(VAL(u, 0.3, 0.6)) AS 'v'\nHISTORIES\n"
           "  HISTORY(VAL(u,0.3,0.6))\n" + histories + "END\n";
}

// The number after the keyword of a TRANSFER file's block header " <n> <keyword> <m>".
int header_count(const std::string& text, const std::string& keyword) {
    const size_t at = text.find(" " + keyword + " ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + keyword.size() + 2);
}

TEST_F(MeshImportProgram, ATimeRunRestartsAtTheStoredTimeWithItsHistories) {
    // No DELTAT: the run starts at its default first step and grows it, so only the
    // step it would take next can be the stored one.
    ASSERT_EQ(run(heat("", "", "x^2 + 3*y^2", "0.5", "")).status, 0);
    const std::string stored = read_file(output("plate_restart.xfr"));
    const int samples = header_count(stored, "HISTORIES");
    ASSERT_GT(samples, 1);
    const size_t deltat = stored.find(" DELTAT = ");
    ASSERT_NE(deltat, std::string::npos) << stored.substr(0, 400);
    const double stored_step = std::strtod(stored.c_str() + deltat + 10, nullptr);
    std::smatch first_step;
    const std::string first_log = log();
    ASSERT_TRUE(std::regex_search(first_log, first_step, std::regex("Step [0-9]+ Time= ([0-9.]+) Dt= ([0-9.e+-]+)")));
    EXPECT_GT(stored_step, 10 * std::strtod(first_step[2].str().c_str(), nullptr)) << stored.substr(0, 400);
    // A zero start: only the stored solution can give the exact value at the end.
    const Outcome outcome = run(heat("", "  RESTART\n", "0", "1", "  HISTORY(VAL(u,0.5,0.5))\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output << log();
    EXPECT_NEAR(reported("plate_1.p01", "v"), test_support::exact(0.3, 0.6) + 0.08, 5e-3);
    // The steps start at the stored TIME with the stored step x RESTART_DTCUT (the
    // first line of the log comes after the start-up, a step of the same size; the
    // log gives four digits).
    std::smatch step;
    const std::string seen = log();
    ASSERT_TRUE(std::regex_search(seen, step, std::regex("Step [0-9]+ Time= ([0-9.]+) Dt= ([0-9.e+-]+)"))) << seen;
    const double end = std::strtod(step[1].str().c_str(), nullptr), dt = std::strtod(step[2].str().c_str(), nullptr);
    EXPECT_NEAR(dt, 0.01 * stored_step, 1e-3 * dt);
    EXPECT_NEAR(end, 0.5 + 2 * dt, 2e-3 * dt);
    // The history of both runs goes on; the new one starts at the restart with zeros.
    const std::string written = read_file(output("plate_restart.xfr"));
    EXPECT_GT(header_count(written, "HISTORIES"), samples);
    const size_t twin = written.find("'VAL(u,0.3,0.6)'"), fresh = written.find("'VAL(u,0.5,0.5)'");
    ASSERT_NE(twin, std::string::npos) << written;
    ASSERT_NE(fresh, std::string::npos) << written;
    EXPECT_NE(written.find(" 1 HISTORY 0 0.5 "), std::string::npos) << written;
    const char* at = written.c_str() + fresh + std::string("'VAL(u,0.5,0.5)'").size();
    for (int k = 0; k < samples; ++k) EXPECT_EQ(std::strtod(at, const_cast<char**>(&at)), 0) << "sample " << k;
    EXPECT_NEAR(std::strtod(at, nullptr), test_support::exact(0.5, 0.5) + 0.04, 1e-2);
    const char* old = written.c_str() + twin + std::string("'VAL(u,0.3,0.6)'").size();
    EXPECT_NE(std::strtod(old, nullptr), 0);
}

}  // namespace
