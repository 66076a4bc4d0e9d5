// The 3D mesh of a layered descriptor through the real Calydor8n, as a user runs it: the
// layers are filled with tetrahedra, the job log says the mesh is complete, the debug
// file holds the final grid report and the stage's time, and the run stops after the
// mesh since the 3D solve is not in this build. A periodic box stops before its layers
// are filled.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

const char* const kSolveStop = "***** Error: \n3D problems are meshed but not solved in this build.\nRun Halted.\n";

std::string layered(const std::string& extrusion) {
    return "TITLE 'job'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 6\n  PRINT(GRID)\nVARIABLES u\n"
           "EQUATIONS div(grad(u)) = 0\n" +
           extrusion + "\nBOUNDARIES\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

struct MeshRun {
    Outcome outcome;
    std::string log;
    std::string debug;
};

MeshRun run_text(const std::string& name, const std::string& text) {
    test_support::TempFolder folder;
    MeshRun run;
    run.outcome = run_descriptor(folder.path("run"), name + ".pde", text, {});
    const std::string output = test_support::descriptor_folder(folder.path("run")) + "/" + name + "_output/";
    run.log = test_support::read_file(output + name + "_log.txt");
    run.debug = test_support::read_file(output + name + "_debug.txt");
    return run;
}

// The live cells of the final grid report by region.
std::map<int, int> cells_by_region(const std::string& debug) {
    std::map<int, int> counts;
    const size_t start = debug.find(" FINAL 3D 3D GRID REPORT(");
    if (start == std::string::npos) return counts;
    const size_t end = debug.find(" DEAD CELLS", start);
    const std::string report = debug.substr(start, end == std::string::npos ? std::string::npos : end - start);
    static const std::regex row("\n +[0-9]+ \\|[^|\n]*\\|[^|\n]*\\|[^|\n]*\\|[^|\n]*\\|[^|\n]*\\| +([0-9]+) +[0-9]+ \\|");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), row); it != std::sregex_iterator(); ++it)
        ++counts[std::stoi((*it)[1])];
    return counts;
}

// The box between z = 0 and z = 1 and the stack of two layers: both mesh, with cells in
// every layer, report the mesh and the stage's time, and stop after the mesh.
TEST(LayerMeshProgram, ALayeredBoxMeshesAndStopsAfterItsMesh) {
    struct Case {
        const char* what;
        const char* extrusion;
        int regions;
    };
    const Case cases[] = {
        {"one layer", "EXTRUSION z = 0, 1", 1},
        {"two layers", "EXTRUSION z = 0, 0.5, 1", 2},
    };
    for (const Case& c : cases) {
        MeshRun run = run_text("box", layered(c.extrusion));
        EXPECT_EQ(run.outcome.output, std::string("START  box\n") + kSolveStop) << c.what;
        EXPECT_EQ(run.outcome.status, 3) << c.what;
        EXPECT_NE(run.log.find("Mesh Generation Complete"), std::string::npos) << c.what << "\n" << run.log;
        static const std::regex timing("\n3D MESH GENERATION TIME [0-9]+ MS\n");
        EXPECT_TRUE(std::regex_search(run.debug, timing)) << c.what;
        const std::map<int, int> cells = cells_by_region(run.debug);
        ASSERT_EQ(static_cast<int>(cells.size()), c.regions) << c.what << "\n" << run.debug.substr(0, 3000);
        for (const auto& [region, count] : cells) EXPECT_GT(count, 100) << c.what << " region " << region;
    }
}

// The example chip block meshes (its void die layer around the chip gets no cells) and
// stops after its mesh.
TEST(LayerMeshProgram, TheChipBlockExampleMeshes) {
    const std::string text = test_support::read_file(std::string(CALYDOR_EXAMPLES) + "/chip_block.pde");
    ASSERT_FALSE(text.empty());
    MeshRun run = run_text("chip_block", text);
    EXPECT_EQ(run.outcome.output, std::string("START  chip_block\n") + kSolveStop);
    EXPECT_EQ(run.outcome.status, 3);
    EXPECT_NE(run.log.find("Mesh Generation Complete"), std::string::npos) << run.log;
}

// A box periodic in z, or in x across its walls: the images of the periodic faces are not
// built, and the run stops before its layers are filled.
TEST(LayerMeshProgram, APeriodicBoxStopsBeforeItsLayersAreFilled) {
    const std::string periodic_walls =
        "TITLE 'job'\nCOORDINATES cartesian3\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\nEXTRUSION z = 0, 1\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) PERIODIC(x+1,y,z) LINE TO CLOSE\nEND\n";
    const std::string cases[] = {layered("PERIODIC EXTRUSION z = 0, 1"), periodic_walls};
    for (const std::string& text : cases) {
        MeshRun run = run_text("job", text);
        EXPECT_EQ(run.outcome.output,
                  "START  job\n***** Error: \nPeriodic walls and surfaces of 3D meshes are not available in this "
                  "build.\nRun Halted.\n")
            << text;
        EXPECT_EQ(run.outcome.status, 3);
        EXPECT_EQ(run.log.find("Mesh Generation Complete"), std::string::npos);
    }
}

}  // namespace
