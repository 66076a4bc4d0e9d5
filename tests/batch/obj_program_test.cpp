// OBJ models run by the real Calydor8n as a user runs them: a unit cube of one object
// with the groups top, bottom and sides is meshed and solved to "--DONE--", also from
// the starter script written for it; a model that cannot be read is a warning; an
// object without a material set is asked about, and a material parameter it leaves
// undefined stops the grid stage; a side that three triangles of a group share is
// reported in the process log while the import goes on; a shell with open fins stops
// the grid stage with the front's error, and one with a closed fin is filled, both in
// bounded time.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// The unit cube: the top and bottom quads, then the four walls in one group.
const char* const kCube =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "o Box\ng top\nf 5 6 7 8\n"
    "o Box\ng bottom\nf 1 4 3 2\n"
    "o Box\ng sides\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

// The starter script's form for the cube, without plots.
std::string cube_descriptor(const std::string& materials, const std::string& model = "cube.obj") {
    return "Title \"Import OBJ mesh 'cube.obj'\"\n\nCoordinates Cartesian3\n\nVariables U\n\nMaterials\n" + materials +
           "\nBoundary Conditions\n  'top' : value(u) = 1\n  'bottom' : value(u) = 0\n  'sides' : nobc(u)\n"
           "  'Default' : nobc(u)\n\nEquations\n  u: div(k*grad(u))=0\n\nBoundaries\n  Import OBJ '" +
           model + "'\n\nEnd\n";
}

const char* const kMaterials = "  'Box' : k = 1\n  'Default' : k = 0.1\n";

struct ModelRun {
    Outcome outcome;
    std::string log;       // the job log
    std::string process;   // the process log
};

// The run is killed when it takes longer than the limit (its status is then 128 + 9).
ModelRun run_model(const TempFolder& root, const std::string& model, const std::string& descriptor,
                   std::chrono::seconds limit = std::chrono::seconds(600)) {
    const std::string work = test_support::descriptor_folder(root.path(""));
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(root.path("home"));
    write_file(work + "/cube.obj", model);
    write_file(work + "/cube.pde", descriptor);
    ModelRun run;
    test_support::ProgramRun program({"cube.pde"}, root.path("home"), work);
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ended && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!ended) ::kill(program.pid(), SIGKILL);
    });
    run.outcome = program.wait();
    ended = true;
    watchdog.join();
    run.log = read_file(work + "/cube_output/cube_log.txt");
    run.process = read_file(root.path("home") + "/Calydor8user/C8console_debug.txt");
    return run;
}

TEST(ObjProgram, TheCubeIsMeshedAndSolved) {
    TempFolder root;
    const ModelRun run = run_model(root, kCube, cube_descriptor(kMaterials));
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_NE(run.outcome.output.find("--DONE--"), std::string::npos) << run.outcome.output;
    EXPECT_NE(run.log.find("Mesh Generation Complete"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("--DONE--"), std::string::npos) << run.log;
}

// The walls without a group: the script leaves them natural, and u = 2 - z.
TEST(ObjProgram, TheStarterScriptOfTheCubeRuns) {
    TempFolder root;
    const char* const cube =
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
        "o Box\ng top\nf 5 6 7 8\n"
        "o Box\ng bottom\nf 1 4 3 2\n"
        "o Box\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    const std::string work = test_support::descriptor_folder(root.path(""));
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(root.path("home"));
    write_file(work + "/cube.obj", cube);
    const Outcome written = test_support::ProgramRun({"cube.obj"}, root.path("home"), work, OBJ_SCRIPT_PROGRAM).wait();
    ASSERT_EQ(written.status, 0) << written.output << written.errors;
    const std::string script = read_file(work + "/cube.pde");
    EXPECT_NE(script.find("  'Unnamed_Group_1' : nobc(u) ! this group"), std::string::npos) << script;
    const Outcome run = test_support::ProgramRun({"cube.pde"}, root.path("home"), work).wait();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("--DONE--"), std::string::npos) << run.output;
}

// A model the reader refuses (here a blank line) is the same warning as a missing file,
// and the run is no OBJ run.
TEST(ObjProgram, AModelThatCannotBeReadIsAWarning) {
    struct Case {
        const char* what;
        std::string model;
        const char* named;
    };
    const Case cases[] = {
        {"a missing file", kCube, "none.obj"},
        {"a blank line", std::string(kCube) + "\n", "cube.obj"},
    };
    for (const Case& c : cases) {
        TempFolder root;
        const ModelRun run = run_model(root, c.model, cube_descriptor(kMaterials, c.named));
        const std::string warning = std::string("Warning: Read Error: Error reading OBJ file : ") + c.named + "\n";
        EXPECT_NE(run.outcome.output.find(warning), std::string::npos) << c.what << "\n" << run.outcome.output;
        EXPECT_EQ(run.log.find("Mesh Generation Complete"), std::string::npos) << c.what;
        EXPECT_NE(run.outcome.status, 0) << c.what;
    }
}

TEST(ObjProgram, AnObjectWithoutAMaterialSetIsAskedAbout) {
    TempFolder root;
    // yes, the default, goes on; the conductivity is then undefined in the region
    const ModelRun run = run_model(root, kCube, cube_descriptor("  'Other' : k = 1\n"));
    const std::string& out = run.outcome.output;
    EXPECT_NE(out.find("OBJ mesh contains an object name \"Box\"\nthat does not correspond to a defined Material Set "
                       "name.\n\nContinue anyway?"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("K is undefined in material \"Box\"\nProvide a definition in that material or a default material"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Failed to construct regions from OBJ file data"), std::string::npos) << out;
    EXPECT_NE(run.outcome.status, 0);
}

// Three triangles of the walls' group on one side of the cube (two fins stand out of
// the wall at x = 1 along its lower side): the side is reported with each triangle and
// vertex, and the import goes on to the shells, where two more objects on the group
// 'top' stop it before the broken shell is filled.
TEST(ObjProgram, ASideOfThreeTrianglesIsReportedAndTheImportGoesOn) {
    TempFolder root;
    // the quads' centres are numbered after the "v" lines: the fins' corners are 9 and 10
    const std::string model = std::string(kCube) + "v 2 0.5 0\nv 2 0.5 0.5\nf 2 9 3\nf 3 10 2\n" +
                              "o Lid\ng top\nf 5 6 7\no Cap\ng top\nf 5 7 8\n";
    const ModelRun run = run_model(root, model, cube_descriptor(std::string(kMaterials) + "  'Lid' : k = 1\n  'Cap' : k = 1\n"));
    const std::string& log = run.process;
    EXPECT_NE(log.find("OBJ file error - XYcells found 3 faces sharing a leg :\n"), std::string::npos) << log;
    EXPECT_NE(log.find("    f 17 (2,9,3)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("    f 18 (3,10,2)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("          v 9 (2,0.5,0)\n"), std::string::npos) << log;
    EXPECT_NE(run.outcome.output.find("Too many regions on face!"), std::string::npos) << run.outcome.output;
}

// A fin is a triangle of the walls' group standing on the lower side of the wall at
// x = 1 (corners 2 and 3), so that three or more triangles share that side. The shell
// cannot be filled: the run stops with the front's error, exit status 3, well within
// the limit (a front that grew without end would be killed there), and a clean cube
// still meshes (TheCubeIsMeshedAndSolved).
TEST(ObjProgram, AShellWithOpenFinsStopsTheGridStageInBoundedTime) {
    struct Case {
        const char* what;
        const char* fins;     // appended to the cube
        const char* message;  // in the console output
    };
    const Case cases[] = {
        {"an open fin outward", "v 2 0.5 0\nf 2 9 3\n", "Illegal Face Mesh (k2=0)"},
        {"an open fin outward, turned", "v 2 0.5 0\nf 3 9 2\n", "Illegal Face Mesh (k2=0)"},
        {"an open fin inward", "v 0.5 0.5 0.4\nf 2 9 3\n", "Illegal Face Mesh (k2=0)"},
        {"two open fins outward", "v 2 0.5 0\nv 2 0.5 0.5\nf 2 9 3\nf 3 10 2\n", "Illegal Face Mesh (k2=0)"},
        {"a fin of two faces outward", "v 2 0.5 0\nf 2 9 3\nf 3 9 2\n", "Mesh Generation Failed"},
    };
    for (const Case& c : cases) {
        TempFolder root;
        const auto started = std::chrono::steady_clock::now();
        const ModelRun run = run_model(root, std::string(kCube) + c.fins, cube_descriptor(kMaterials),
                                       std::chrono::seconds(60));
        const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        EXPECT_LT(took.count(), 60) << c.what;
        EXPECT_EQ(run.outcome.status, 3) << c.what << "\n" << run.outcome.output;
        EXPECT_NE(run.outcome.output.find(c.message), std::string::npos) << c.what << "\n" << run.outcome.output;
        EXPECT_EQ(run.outcome.output.find("--DONE--"), std::string::npos) << c.what;
        EXPECT_EQ(run.log.find("Mesh Generation Complete"), std::string::npos) << c.what << "\n" << run.log;
    }
}

// A closed fin: a tent of four triangles inside the cube on the lower side of the wall
// at y = 1 (corners 3 and 4), its top at the centre of the top quad (vertex 10). The
// tent's faces close among themselves and leave a front node without faces; advancing
// it made a new mesh node in every link pass, so the pass never ended and the mesh grew
// until the machine ran out of memory. The fill now ends.
TEST(ObjProgram, AShellWithAClosedFinIsFilledInBoundedTime) {
    TempFolder root;
    const std::string model = std::string(kCube) + "v 0.9 0.7 0.44\nf 4 9 3\nf 3 10 4\nf 9 10 3\nf 4 10 9\n";
    std::string descriptor = cube_descriptor(kMaterials);
    descriptor.insert(descriptor.find("Variables"), "Select\n  REGRID = OFF\n\n");
    const auto started = std::chrono::steady_clock::now();
    const ModelRun run = run_model(root, model, descriptor, std::chrono::seconds(60));
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    EXPECT_LT(took.count(), 60);
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_NE(run.log.find("Mesh Generation Complete"), std::string::npos) << run.log;
    EXPECT_NE(run.process.find("OBJ file error - XYcells found 3 faces sharing a leg :\n"), std::string::npos) << run.process;
}

}  // namespace
