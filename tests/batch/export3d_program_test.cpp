// The VTK, Tecplot and AcuMesh exports of 3D runs, run by the real Calydor8n as a user
// runs them: the unit cube with an exact quadratic solution writes its linearised
// tetrahedra, which python3's meshio reads back with the exact values and the cube's
// volume; the files do not depend on the worker count; Tecplot zones are named after
// their region and layer, and AcuMesh cell lines tag the faces on extrusion surfaces.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::run_descriptor;

// The unit cube with u = 1 + x^2 + 2y^2 + 3z^2 on all its faces, which the quadratic
// and cubic elements hold exactly.
std::string cube(const std::string& select, const std::string& plots) {
    return "TITLE 'cube'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 4\n  DIRECT = ON\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  exact = 1 + x^2 + 2*y^2 + 3*z^2\nEQUATIONS\n  -div(grad(u)) = -12\n"
           "EXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n  SURFACE 'top' z = 1\nBOUNDARIES\n"
           "  SURFACE 'bottom' VALUE(u) = exact\n  SURFACE 'top' VALUE(u) = exact\n  REGION 'box'\n"
           "    START 'outer' (0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n" +
           plots + "END\n";
}

struct CubeRun {
    Outcome outcome;
    std::string output;   // the run's output folder, with a slash
};

CubeRun run_cube(const std::string& root, const std::string& text, const std::vector<std::string>& switches = {}) {
    CubeRun run;
    run.outcome = run_descriptor(root, "cube.pde", text, switches);
    run.output = test_support::descriptor_folder(root) + "/cube_output/";
    return run;
}

// The cell count of the last GRID line of the run's log.
int logged_cells(const std::string& log) {
    const size_t at = log.rfind("Cells=");
    return at == std::string::npos ? -1 : std::stoi(log.substr(at + 6));
}

std::string command_output(const std::string& command) { return test_support::checked_output(command); }

// meshio's view of a VTK file: the cell kinds with their counts, the largest relative
// error of u against the exact solution, the total volume of the cells and the
// smallest cell volume (all positive when every piece keeps its orientation).
const char* const kVtkReader =
    "import sys, meshio, numpy\n"
    "m = meshio.read(sys.argv[1])\n"
    "p = m.points.astype(float)\n"
    "u = m.point_data['u'].reshape(-1)\n"
    "exact = 1 + p[:, 0]**2 + 2*p[:, 1]**2 + 3*p[:, 2]**2\n"
    "kinds = sorted((b.type, len(b.data)) for b in m.cells)\n"
    "vols = []\n"
    "for b in m.cells:\n"
    "    t = p[b.data]\n"
    "    vols.append(numpy.linalg.det(numpy.stack([t[:, 1] - t[:, 0], t[:, 2] - t[:, 0], t[:, 3] - t[:, 0]], axis=1)) / 6)\n"
    "v = numpy.concatenate(vols)\n"
    "print(kinds, numpy.max(numpy.abs(u - exact) / exact) < 1e-5, abs(v.sum() - 1) < 1e-5, v.min() > 0)\n";

// ORDER 2 splits every tetrahedron into 8 straight ones, ORDER 3 into 27; the values at
// the points are the exact solution to single precision, and the pieces fill the cube.
// VTK and VTKLIN write the same file.
TEST(Export3DProgram, VtkWritesTheLinearisedTetrahedraWithTheExactValues) {
    if (!test_support::meshio_present()) GTEST_SKIP() << "python3 meshio is not installed";
    for (int order : {2, 3}) {
        test_support::TempFolder folder;
        const CubeRun run = run_cube(folder.path("run"), cube("  ORDER = " + std::to_string(order) + "\n", "  VTK(u)\n  VTKLIN(u)\n"));
        ASSERT_NE(run.outcome.output.find("--DONE--"), std::string::npos) << order << run.outcome.output;
        EXPECT_EQ(run.outcome.status, 0) << order;
        const int cells = logged_cells(read_file(run.output + "cube_log.txt"));
        ASSERT_GT(cells, 0) << order;
        const std::string script = folder.path("read.py");
        test_support::write_file(script, kVtkReader);
        const std::string printed =
            command_output(test_support::system_python() + " " + script + " " + run.output + "cube_01.vtk 2>&1");
        EXPECT_EQ(printed, "[('tetra', " + std::to_string(cells * order * order * order) + ")] True True True\n") << order;
        const std::string vtk = read_file(run.output + "cube_01.vtk");
        EXPECT_NE(vtk.find("\nCELL_TYPES "), std::string::npos);
        EXPECT_EQ(vtk, read_file(run.output + "cube_02.vtk")) << order;
    }
}

// The file without its second line, which names the descriptor's folder.
std::string without_header_path(const std::string& text) {
    const size_t first = text.find('\n');
    if (first == std::string::npos) return text;
    return text.substr(0, first + 1) + text.substr(text.find('\n', first + 1) + 1);
}

// On curved quadratic cells (the unit cylinder) the pieces' new nodes lie on the curved
// rim, so the tetrahedra fill the cylinder's volume pi but for the polygon's shortfall
// (about 0.4%; straight pieces between the corners would miss more than 2%), and no
// point lies outside it.
TEST(Export3DProgram, VtkPiecesOfCurvedCellsLieOnTheirCurve) {
    if (!test_support::meshio_present()) GTEST_SKIP() << "python3 meshio is not installed";
    test_support::TempFolder folder;
    const std::string text =
        "TITLE 'cylinder'\nCOORDINATES cartesian3\nSELECT\n  ORDER = 2\n  NGRID = 6\nVARIABLES\n  u\n"
        "EQUATIONS\n  -div(grad(u)) = -12\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n  SURFACE 'top' z = 1\n"
        "BOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 3*z^2\n  SURFACE 'top' VALUE(u) = 3*z^2\n  REGION 'disk'\n"
        "    START 'rim' (1,0) VALUE(u) = 3*z^2 ARC(CENTER=0,0) ANGLE=360\nPLOTS\n  VTK(u)\nEND\n";
    const CubeRun run = run_cube(folder.path("run"), text);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    const std::string script = folder.path("volume.py");
    test_support::write_file(script,
                             "import sys, math, meshio, numpy\nm = meshio.read(sys.argv[1])\np = m.points.astype(float)\n"
                             "t = p[m.cells[0].data]\n"
                             "v = numpy.linalg.det(numpy.stack([t[:, 1] - t[:, 0], t[:, 2] - t[:, 0], t[:, 3] - t[:, 0]], axis=1)) / 6\n"
                             "r = numpy.sqrt(p[:, 0]**2 + p[:, 1]**2)\n"
                             "print(abs(v.sum() - math.pi) < 0.02, v.min() > 0, r.max() < 1 + 1e-6)\n");
    EXPECT_EQ(command_output(test_support::system_python() + " " + script + " " + run.output + "cube_01.vtk 2>&1"),
              "True True True\n");
}

// The same run on one worker and on eight writes the same bytes (the VTK header names
// the run's own folder).
TEST(Export3DProgram, TheExportsDoNotDependOnTheWorkerCount) {
    std::map<int, std::array<std::string, 2>> files;
    for (int threads : {1, 8}) {
        test_support::TempFolder folder;
        const CubeRun run = run_cube(folder.path("run"), cube("  ORDER = 2\n  THREADS = " + std::to_string(threads) + "\n",
                                                          "  VTK(u)\n  TECPLOT(u)\n"));
        ASSERT_EQ(run.outcome.status, 0) << threads << run.outcome.output;
        files[threads] = {without_header_path(read_file(run.output + "cube_01.vtk")), read_file(run.output + "cube_02.tec")};
    }
    EXPECT_GT(files[1][0].size(), 1000u);
    EXPECT_GT(files[1][1].size(), 1000u);
    EXPECT_TRUE(files[1][0] == files[8][0]);
    EXPECT_TRUE(files[1][1] == files[8][1]);
}

// One zone per material, titled with the base region's name and its layer's own name:
// the substrate under the plate and the chip is material 1 (the chip, met last, names
// it), the die material 2. meshio reads the file.
TEST(Export3DProgram, TecplotZonesOfALayeredDomainNameTheirRegionAndLayer) {
    test_support::TempFolder folder;
    std::string text = read_file(std::string(CALYDOR_EXAMPLES) + "/chip_block.pde");
    text.replace(text.find("  GRID(x,y,z)\n"), 0, "  TECPLOT(temp)\n");
    const Outcome outcome = run_descriptor(folder.path("run"), "chip.pde", text, {});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string tec = read_file(test_support::descriptor_folder(folder.path("run")) + "/chip_output/chip_01.tec");
    std::vector<std::string> titles;
    for (size_t at = tec.find("ZONE "); at != std::string::npos; at = tec.find("ZONE ", at + 1)) {
        const std::string line = tec.substr(at, tec.find('\n', at) - at);
        EXPECT_NE(line.find(" ET=TETRAHEDRON F=FEPOINT T=\""), std::string::npos) << line;
        titles.push_back(line.substr(line.find("T=\"") + 3));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"chip/substrate\"", "chip/die\""}));
    if (!test_support::meshio_present()) return;
    const std::string counted =
        command_output(test_support::system_python() +
                       " -c \"import sys, meshio; m = meshio.read(sys.argv[1], 'tecplot'); print(sorted(set(b.type for b in m.cells)))\" " +
                       test_support::descriptor_folder(folder.path("run")) + "/chip_output/chip_01.tec 2>&1");
    EXPECT_EQ(counted, "['tetra']\n");
}

// An AcuMesh zone: its nodes, and per cell its four vertices and four face tags.
struct AcuZone {
    std::vector<std::array<double, 3>> nodes;
    std::vector<std::array<int, 4>> cells, tags;
    int untagged_lines = 0;
};

AcuZone read_acumesh(const std::string& text) {
    AcuZone zone;
    std::istringstream in(text);
    std::string line;
    int nodes = 0, cells = 0;
    while (std::getline(in, line))
        if (line.rfind("ZONE ", 0) == 0) {
            std::sscanf(line.c_str(), "ZONE N=%d E=%d", &nodes, &cells);
            break;
        }
    for (int i = 0; i < nodes && std::getline(in, line); ++i) {
        std::array<double, 3> p{};
        std::istringstream(line) >> p[0] >> p[1] >> p[2];
        zone.nodes.push_back(p);
    }
    for (int i = 0; i < cells && std::getline(in, line); ++i) {
        std::array<int, 4> v{}, t{};
        const size_t colon = line.find(" : ");
        std::istringstream(line.substr(0, colon)) >> v[0] >> v[1] >> v[2] >> v[3];
        if (colon == std::string::npos)
            ++zone.untagged_lines;
        else
            std::istringstream(line.substr(colon + 3)) >> t[0] >> t[1] >> t[2] >> t[3];
        zone.cells.push_back(v);
        zone.tags.push_back(t);
    }
    return zone;
}

// With SURFTAGS each cell line ends with the surface number of each face that lies on an
// extrusion surface (face k opposite vertex k): the faces tagged 1 lie on z = 0, those
// tagged 2 on z = 1, and each set covers its unit square. Without SURFTAGS the lines end
// with the vertices.
TEST(Export3DProgram, AcumeshTagsTheFacesOnExtrusionSurfacesWithTheSurfaceNumber) {
    static constexpr int kFace[4][3] = {{1, 3, 2}, {0, 2, 3}, {0, 3, 1}, {0, 1, 2}};
    test_support::TempFolder folder;
    CubeRun run = run_cube(folder.path("on"), cube("  ORDER = 2\n", "  ACUMESH(u)\n"));
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    const AcuZone zone = read_acumesh(read_file(run.output + "cube_01.acu"));
    ASSERT_FALSE(zone.cells.empty());
    EXPECT_EQ(zone.untagged_lines, 0);
    double area[3] = {0, 0, 0};
    bool on_surface = true;
    for (size_t c = 0; c < zone.cells.size(); ++c)
        for (int k = 0; k < 4; ++k) {
            const int tag = zone.tags[c][k];
            ASSERT_GE(tag, 0);
            ASSERT_LE(tag, 2);
            if (tag == 0) continue;
            std::array<std::array<double, 3>, 3> p{};
            for (int j = 0; j < 3; ++j) {
                p[j] = zone.nodes[static_cast<size_t>(zone.cells[c][kFace[k][j]] - 1)];
                on_surface = on_surface && p[j][2] == (tag == 1 ? 0.0 : 1.0);
            }
            area[tag] += 0.5 * std::fabs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]));
        }
    EXPECT_TRUE(on_surface);
    EXPECT_NEAR(area[1], 1, 1e-5);
    EXPECT_NEAR(area[2], 1, 1e-5);

    run = run_cube(folder.path("off"), cube("  ORDER = 2\n  SURFTAGS = OFF\n", "  ACUMESH(u)\n"));
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    const AcuZone plain = read_acumesh(read_file(run.output + "cube_01.acu"));
    EXPECT_EQ(plain.untagged_lines, int(plain.cells.size()));
    EXPECT_EQ(plain.cells.size(), zone.cells.size());
}

// With -TM the three timing lines of the split appear in the run's debug file.
TEST(Export3DProgram, TheSplitOfTheTetrahedraLogsItsTimes) {
    test_support::TempFolder folder;
    const CubeRun run = run_cube(folder.path("run"), cube("  ORDER = 2\n", "  VTK(u)\n"), {"-TM"});
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    const std::string debug = read_file(run.output + "cube_debug.txt");
    for (const char* line : {"Timing: Pre-Linearize Compress ms=", "Timing: Primary Linearize ms=", "Timing: Total Linearize ms="})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\n" << debug;
}

}  // namespace
