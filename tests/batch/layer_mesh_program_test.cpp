// The 3D mesh of a layered descriptor through the real Calydor8n, as a user runs it: the
// layers are filled with tetrahedra, the job log says the mesh is complete, the debug
// file holds the final grid report and the stage's time, and the run goes on to solve
// on that mesh. The stored mesh, and a mesh named by TRANSFERMESH, are imported by later
// runs. A periodic box stops before its layers are filled, and so does a wall face with
// no area.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;


std::string layered(const std::string& extrusion) {
    return "TITLE 'job'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 6\n  REGRID = OFF\n  PRINT(GRID)\nVARIABLES u\n"
           "EQUATIONS div(grad(u)) = 0\n" +
           extrusion +
           "\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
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
// every layer, report the mesh and the stage's time, and are solved on it.
TEST(LayerMeshProgram, ALayeredBoxMeshesAndSolves) {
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
        EXPECT_EQ(run.outcome.output.rfind("START  box\n<00>.\n--DONE-- ", 0), 0u) << c.what << run.outcome.output;
        EXPECT_EQ(run.outcome.status, 0) << c.what;
        EXPECT_NE(run.log.find("Mesh Generation Complete"), std::string::npos) << c.what << "\n" << run.log;
        static const std::regex timing("\n3D MESH GENERATION TIME [0-9]+ MS\n");
        EXPECT_TRUE(std::regex_search(run.debug, timing)) << c.what;
        const std::map<int, int> cells = cells_by_region(run.debug);
        ASSERT_EQ(static_cast<int>(cells.size()), c.regions) << c.what << "\n" << run.debug.substr(0, 3000);
        for (const auto& [region, count] : cells) EXPECT_GT(count, 100) << c.what << " region " << region;
    }
}

// A NODE POINT of the plan inside the box stands as a vertical edge through the layer:
// the box meshes and solves.
TEST(LayerMeshProgram, ABoxWithANodePointInsideMeshes) {
    const std::string text =
        "TITLE 'job'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 4\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\n"
        "EXTRUSION z = 0, 1\nBOUNDARIES\n  SURFACE 1 VALUE(u) = 0\n  REGION 1\n"
        "    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n  NODE POINT (0.5,0.5)\nEND\n";
    MeshRun run = run_text("box", text);
    EXPECT_NE(run.outcome.output.find("--DONE--"), std::string::npos) << run.outcome.output;
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_NE(run.log.find("Mesh Generation Complete"), std::string::npos) << run.log;
}

// The example chip block meshes (its void die layer around the chip gets no cells),
// solves, and draws its cut-plane contours and its 3D mesh view.
TEST(LayerMeshProgram, TheChipBlockExampleMeshes) {
    const std::string text = test_support::read_file(std::string(CALYDOR_EXAMPLES) + "/chip_block.pde");
    ASSERT_FALSE(text.empty());
    MeshRun run = run_text("chip_block", text);
    EXPECT_EQ(run.outcome.output.rfind("START  chip_block\n<00>.\n--DONE-- ", 0), 0u) << run.outcome.output;
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_NE(run.log.find("Mesh Generation Complete"), std::string::npos) << run.log;
}

// The numbers of a block of the stored mesh: its count and each row's fields, up to the
// next block's header.
struct XfrBlock {
    int count = -1;
    std::vector<std::vector<long>> rows;
};

XfrBlock xfr_block(const std::string& text, const std::string& name) {
    XfrBlock block;
    const std::regex header("\n ([0-9]+) " + name + " [^\n]*\n");
    std::smatch found;
    if (!std::regex_search(text, found, header)) return block;
    block.count = std::stoi(found[1]);
    std::istringstream lines(text.substr(found.position(0) + found.length(0)));
    std::string line;
    while (static_cast<int>(block.rows.size()) < block.count && std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<long> row;
        for (long v; fields >> v;) row.push_back(v);
        block.rows.push_back(row);
    }
    return block;
}

// The box's generated mesh is stored beside its outputs with one row per face of the
// domain, the mesh's legs, and four nodes, sides and neighbours and six legs a cell; a
// second run imports it instead of meshing again, and a run with another NGRID refuses
// it and meshes.
TEST(LayerMeshProgram, TheBoxsMeshIsStoredAndASecondRunImportsIt) {
    test_support::TempFolder folder;
    const std::string output = test_support::descriptor_folder(folder.path("run")) + "/box_output/";
    const Outcome first = run_descriptor(folder.path("run"), "box.pde", layered("EXTRUSION z = 0, 1"), {});
    EXPECT_EQ(first.status, 0) << first.output;
    const std::string log = test_support::read_file(output + "box_log.txt");
    EXPECT_NE(log.find("Mesh dump written to"), std::string::npos) << log;
    const std::string debug = test_support::read_file(output + "box_debug.txt");
    std::smatch counts;
    static const std::regex report("\n ?([0-9]+) NODES +([0-9]+) CELLS +([0-9]+) SIDES +([0-9]+) LEGS\n");
    std::string last;
    for (auto it = std::sregex_iterator(debug.begin(), debug.end(), report); it != std::sregex_iterator(); ++it)
        last = (*it)[0];
    ASSERT_TRUE(std::regex_search(last, counts, report)) << debug.substr(0, 2000);

    const std::string xfr = test_support::read_file(output + "box_initialmesh.xfr");
    const XfrBlock faces = xfr_block(xfr, "FACES");
    EXPECT_EQ(faces.count, 6);
    for (size_t f = 0; f < faces.rows.size(); ++f) EXPECT_EQ(faces.rows[f].front(), static_cast<long>(f + 1));
    const long nodes = xfr_block(xfr, "NODES").count, sides = xfr_block(xfr, "SIDES").count;
    const XfrBlock legs = xfr_block(xfr, "LEGS");
    const XfrBlock cells = xfr_block(xfr, "CELLS");
    EXPECT_EQ(nodes, std::stol(counts[1]));
    EXPECT_EQ(cells.count, std::stoi(counts[2]));
    EXPECT_EQ(sides, std::stol(counts[3]));
    EXPECT_EQ(legs.count, std::stoi(counts[4]));
    EXPECT_EQ(static_cast<int>(legs.rows.size()), legs.count);
    ASSERT_EQ(static_cast<int>(cells.rows.size()), cells.count);
    // # flags, 4 nodes, 4 sides, 6 legs, 4 neighbours, region and material.
    for (const std::vector<long>& row : cells.rows) {
        ASSERT_EQ(row.size(), 22u) << "cell " << row.front();
        for (int k = 2; k < 6; ++k) EXPECT_TRUE(row[k] >= 1 && row[k] <= nodes) << "cell " << row[0];
        for (int k = 6; k < 10; ++k) EXPECT_TRUE(row[k] >= 1 && row[k] <= sides) << "cell " << row[0];
        for (int k = 10; k < 16; ++k) EXPECT_TRUE(row[k] >= 1 && row[k] <= legs.count) << "cell " << row[0];
        for (int k = 16; k < 20; ++k) EXPECT_TRUE(row[k] >= 0 && row[k] <= cells.count) << "cell " << row[0];
    }

    const Outcome second = run_descriptor(folder.path("run"), "box.pde", layered("EXTRUSION z = 0, 1"), {});
    // The same lines, the clock time of "--DONE--" aside.
    EXPECT_EQ(second.output.substr(0, second.output.find("--DONE--")), first.output.substr(0, first.output.find("--DONE--")));
    EXPECT_EQ(second.status, first.status);
    std::string again = test_support::read_file(output + "box_log.txt");
    EXPECT_NE(again.find("Mesh Import Complete"), std::string::npos) << again;
    EXPECT_EQ(again.find("Mesh Generation Complete"), std::string::npos) << again;
    EXPECT_EQ(again.find("Mesh dump written to"), std::string::npos) << again;
    const std::string imported = test_support::read_file(output + "box_debug.txt");
    EXPECT_EQ(imported.find("Abort Transfer"), std::string::npos);
    EXPECT_NE(imported.find(" " + std::string(counts[1]) + " NODES"), std::string::npos) << "the stored mesh's size";
    EXPECT_NE(imported.find(" " + std::string(counts[2]) + " CELLS"), std::string::npos) << "the stored mesh's size";

    std::string other = layered("EXTRUSION z = 0, 1");
    other.replace(other.find("NGRID = 6"), 9, "NGRID = 5");
    const Outcome third = run_descriptor(folder.path("run"), "box.pde", other, {});
    EXPECT_EQ(third.status, first.status);
    again = test_support::read_file(output + "box_log.txt");
    const size_t failed = again.find("Mesh Import Failed");
    EXPECT_NE(failed, std::string::npos) << again;
    EXPECT_GT(again.find("Mesh Generation Complete"), failed) << again;
    EXPECT_NE(test_support::read_file(output + "box_debug.txt").find("MESH IMPORT ABORTED: Different NGRID"),
              std::string::npos);
}

// A mesh named by TRANSFERMESH: the box's stored mesh is taken, one whose border lists
// were cut off stops the run with "Mesh Import Failed", without the 2D form's line end
// before the batch program's blank.
TEST(LayerMeshProgram, ANamedMeshIsImportedAndOneWithoutBorderListsStopsTheRun) {
    test_support::TempFolder folder;
    const std::string run_folder = folder.path("run");
    const std::string output = test_support::descriptor_folder(run_folder) + "/box_output/";
    const Outcome first = run_descriptor(run_folder, "box.pde", layered("EXTRUSION z = 0, 1"), {});
    const std::string stored = test_support::read_file(output + "box_initialmesh.xfr");
    const size_t borders = stored.find(" BORDERS\n");
    ASSERT_NE(borders, std::string::npos);
    test_support::write_file(test_support::descriptor_folder(run_folder) + "/cut.xfr",
                             stored.substr(0, stored.rfind('\n', borders) + 1) + "0 ENDFILE\n");
    auto named = [](const std::string& file) {
        std::string text = layered("EXTRUSION z = 0, 1");
        text.replace(text.find("EQUATIONS"), 0, "DEFINITIONS\n  TRANSFERMESH('" + file + "')\n");
        return text;
    };
    const Outcome taken = run_descriptor(run_folder, "named.pde", named("box_output/box_initialmesh.xfr"), {});
    EXPECT_EQ(taken.status, first.status);
    const std::string log =
        test_support::read_file(test_support::descriptor_folder(run_folder) + "/named_output/named_log.txt");
    EXPECT_NE(log.find("Mesh Import Complete"), std::string::npos) << log;

    const Outcome cut = run_descriptor(run_folder, "named.pde", named("cut.xfr"), {});
    EXPECT_EQ(cut.status, 3);
    EXPECT_NE(cut.output.find(": Mesh Import Failed \n"), std::string::npos) << cut.output;
}

// Two surfaces closer than the merge distance along z only, which does not merge them:
// the wall between them has no area at one end. After the merge reports the face's
// front cannot close, and the run stops with the failure (it used to walk for ever from
// a corner with no direction).
TEST(LayerMeshProgram, AWallBetweenSurfacesThatNearlyMeetStopsTheRun) {
    const std::string text =
        "TITLE 'job'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 6\n  ZMERGEDIST = 0.001\nVARIABLES u\n"
        "EQUATIONS div(grad(u)) = 0\nEXTRUSION z = 0, 0.5, 0.5+0.00001*x, 1\nBOUNDARIES\n  SURFACE 1 VALUE(u) = 0\n"
        "  SURFACE 4 VALUE(u) = 1\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    MeshRun run = run_text("job", text);
    EXPECT_NE(run.outcome.output.find("Surfaces 2 and 3 merge mid-segment"), std::string::npos) << run.outcome.output;
    EXPECT_NE(run.outcome.output.find("Frontal Mesh Not Closed"), std::string::npos) << run.outcome.output;
    EXPECT_NE(run.outcome.output.find("Mesh Generation Failed"), std::string::npos) << run.outcome.output;
    EXPECT_EQ(run.outcome.status, 3);
}

}  // namespace
