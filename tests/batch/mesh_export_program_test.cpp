// The VTK and Tecplot exports of solved runs through the real Calydor8n, read back by
// small readers of the two formats written here (and by python3's meshio when it is
// installed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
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
using test_support::meshio_present;
using test_support::system_python;
using test_support::exact;
using test_support::Outcome;
using test_support::read_file;
using test_support::unit_square;
using test_support::write_file;



// The same square with its right half a second material (k = 2 there).
std::string two_materials(const std::string& sections) {
    // The equation does not contain k, so u = x^2 + 3*y^2, whose Laplacian is 2 + 6 = 8, solves it
    // in both halves. Only exported items that mention k can tell the materials apart.
    return "TITLE 'plate'\nSELECT\n  DIRECT\n  NGRID = 4\nVARIABLES\n  u\nDEFINITIONS\n  k = 1\n"
           "EQUATIONS\n  div(grad(u)) = 8\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) VALUE(u) = x^2 + 3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "  REGION 2\n    k = 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n" +
           sections + "END\n";
}

// A legacy VTK unstructured grid as its format defines it.
struct VtkFile {
    std::vector<std::string> header;   // the first three lines
    // Three coordinates a point even for a plane mesh, as the format requires.
    std::vector<std::array<double, 3>> points;
    // The vertices are indices into points, counted from 0.
    std::vector<std::vector<int>> cells;
    std::vector<int> types;
    // Keyed by the name after SCALARS, one value per point. A name met twice keeps the later
    // values.
    std::map<std::string, std::vector<double>> point_scalars;
    // One material number per cell, in the order of cells.
    std::vector<int> materials;
    // Stays false on every early return of read_vtk, so a test must check it before it relies on
    // the other fields.
    bool sound = false;
};

// After three free lines the text is read word by word, and the first keyword or count out of
// place returns the file as read so far, not sound. VECTORS blocks are not understood: one between
// the scalars and CELL_DATA makes the file unsound, which is why the vector test goes through
// meshio.
VtkFile read_vtk(const std::string& text) {
    VtkFile file;
    std::istringstream in(text);
    std::string line;
    // Read as whole lines because the title holds blanks; the format gives words a meaning only
    // from the fourth line on.
    for (int i = 0; i < 3 && std::getline(in, line); ++i) file.header.push_back(line);
    std::string word;
    int n = 0;
    // Takes the next word even when it is the wrong one, so a failed expectation cannot be
    // retried. The chains of || below rely on being evaluated from left to right.
    auto expect = [&](const char* w) { return (in >> word) && word == w; };
    if (!expect("DATASET") || !expect("UNSTRUCTURED_GRID") || !expect("POINTS") || !(in >> n) || !expect("float"))
        return file;
    file.points.resize(n);
    for (auto& p : file.points) in >> p[0] >> p[1] >> p[2];
    int cells = 0, size = 0;
    // The second number, the length of the whole list, is only stepped over: each row starts with
    // its own vertex count.
    if (!expect("CELLS") || !(in >> cells >> size)) return file;
    for (int c = 0; c < cells; ++c) {
        int k = 0;
        in >> k;
        std::vector<int> vertices(k);
        for (int& v : vertices) in >> v;
        file.cells.push_back(vertices);
    }
    // From here n is the count of the current section and has to agree with the cells, later the
    // points, already read.
    if (!expect("CELL_TYPES") || !(in >> n) || n != cells) return file;
    file.types.resize(n);
    for (int& t : file.types) in >> t;
    if (!expect("POINT_DATA") || !(in >> n) || n != static_cast<int>(file.points.size())) return file;
    // The word that ends this loop is already consumed and stays in word, where the CELL_DATA
    // check after the loop picks it up.
    while (in >> word && word == "SCALARS") {
        std::string name;
        in >> name >> word;
        // The number type was just read into word and dropped. A name with blanks is caught here:
        // "SCALARS u + 1 float" would give the name u and the type +, and then 1 where
        // LOOKUP_TABLE has to stand.
        if (!expect("LOOKUP_TABLE") || !expect("default")) return file;
        std::vector<double>& values = file.point_scalars[name];
        values.resize(n);
        for (double& v : values) in >> v;
    }
    if (word != "CELL_DATA" || !(in >> n) || n != cells) return file;
    if (!expect("SCALARS") || !expect("material") || !expect("int") || !expect("LOOKUP_TABLE") || !expect("default"))
        return file;
    file.materials.resize(n);
    for (int& m : file.materials) in >> m;
    // A failed read leaves the stream failed, so this one test covers every number since the first
    // point. Text after the last material is not looked at.
    file.sound = static_cast<bool>(in);
    return file;
}

// Tecplot ASCII point format: the header lines, then the zones with their node and
// element rows.
struct TecZone {
    // The whole ZONE line, from which the tests pick the title and the element type.
    std::string header;
    std::string solution_time;   // the SOLUTIONTIME line, when present
    // One row per node: the coordinates, then the value of each exported item.
    std::vector<std::vector<double>> nodes;
    // Node numbers as the file gives them, counted from 1 within the zone, unlike the cells of a
    // VtkFile.
    std::vector<std::vector<int>> elements;
};
struct TecFile {
    // Both are kept as complete lines, with their TITLE= and VARIABLES= prefixes.
    std::string title, variables;
    std::vector<TecZone> zones;
    int header_count = 0;   // TITLE lines met
};

// Stops at the first word that is not a number, so a line of text gives an empty or short row. The
// tests' checks on row sizes catch that.
std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> values;
    std::istringstream in(line);
    for (double v; in >> v;) values.push_back(v);
    return values;
}

// Each pass of the loop handles the line in hand: a TITLE line also takes the line below it as the
// variables, and a ZONE line takes all its node and element rows. Any other line is passed over
// without complaint.
TecFile read_tecplot(const std::string& text) {
    TecFile file;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (in || !line.empty()) {
        if (line.rfind("TITLE=", 0) == 0) {
            file.title = line;
            ++file.header_count;
            std::getline(in, file.variables);
        } else if (line.rfind("ZONE ", 0) == 0) {
            TecZone zone;
            zone.header = line;
            int n = 0, e = 0;
            // A header of another shape leaves the counts at 0, which gives a zone without rows
            // instead of an error.
            std::sscanf(line.c_str(), "ZONE N=%d E=%d", &n, &e);
            // SOLUTIONTIME is optional. When the next line is something else it is already the
            // first node row, so the position is kept to return to it.
            std::streampos at = in.tellg();
            std::getline(in, line);
            if (line.rfind("SOLUTIONTIME=", 0) == 0)
                zone.solution_time = line;
            else
                in.seekg(at);
            // The count is tested before the read, so the loop ends without swallowing the first
            // element row.
            for (int i = 0; i < n && std::getline(in, line); ++i) zone.nodes.push_back(numbers_of(line));
            for (int i = 0; i < e && std::getline(in, line); ++i) {
                std::vector<int> element;
                for (double v : numbers_of(line)) element.push_back(static_cast<int>(v));
                zone.elements.push_back(element);
            }
            file.zones.push_back(zone);
        }
        line.clear();
        if (!std::getline(in, line)) break;
    }
    return file;
}

class MeshExportProgram : public test_support::PlateProgram {
protected:
    // Reads the file afresh at each call, so it has to be called after the run it is to describe.
    std::string debug_file() { return read_file(output("plate_debug.txt")); }
};

// The cell count is checked against the one in the job log, and each point's value against the
// exact solution at the point's own coordinates, so the test does not depend on how the mesh
// happens to be laid out.
TEST_F(MeshExportProgram, AVtkFileHoldsTheLinearisedMeshAndTheValuesAtItsNodes) {
    struct Case {
        const char* order;
        int sub_cells;      // straight triangles per computational cell
        const char* item;   // a linear u is not exact: its order-1 case writes the definition
    };
    // An order-n cell is cut into n*n straight triangles. The quadratic solution lies within
    // elements of order 2 and 3, so there u itself can be compared with it.
    const Case cases[] = {{"1", 1, "exact"}, {"2", 4, "u"}, {"3", 9, "u"}};
    for (const Case& c : cases) {
        Outcome outcome = run(unit_square(std::string("  ORDER = ") + c.order + "\n  REGRID = OFF\n",
                                          std::string("PLOTS\n  VTK(") + c.item + ")\n"),
                              {"-TM"});
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        const std::string text = read_file(output("plate_01.vtk"));
        const VtkFile file = read_vtk(text);
        ASSERT_TRUE(file.sound) << text.substr(0, 2000);
        EXPECT_EQ(file.header[0], "# vtk DataFile Version 3.0");
        EXPECT_EQ(file.header[1].back(), '"');
        // With its line end the title then fills at most the 256 characters that the legacy format
        // allows.
        EXPECT_LE(file.header[1].size(), 255u);
        EXPECT_NE(file.header[1].find(work() + "/plate.pde plate\""), std::string::npos) << file.header[1];
        EXPECT_EQ(file.header[2], "ASCII");
        std::smatch cells;
        const std::string log = read_file(output("plate_log.txt"));
        ASSERT_TRUE(std::regex_search(log, cells, std::regex(R"(Cells=(\d+))"))) << log;
        // If the log says 50 cells, the file has to hold 50, 200 and 450 triangles at orders 1, 2
        // and 3.
        EXPECT_EQ(file.cells.size(), static_cast<size_t>(c.sub_cells * std::stoi(cells[1]))) << c.order;
        // 5 is VTK's code for a triangle.
        for (int type : file.types) EXPECT_EQ(type, 5);
        for (const std::vector<int>& cell : file.cells) {
            ASSERT_EQ(cell.size(), 3u);
            for (int v : cell) ASSERT_TRUE(v >= 0 && v < static_cast<int>(file.points.size()));
        }
        const std::vector<double>& u = file.point_scalars.at(c.item);
        for (size_t i = 0; i < file.points.size(); ++i) {
            const double want = exact(file.points[i][0], file.points[i][1]);
            // Relative above 1 and absolute below: where the exact value is 4 the error may reach
            // 4e-5, at the origin 1e-5.
            EXPECT_NEAR(u[i], want, 1e-5 * std::max(1.0, want)) << c.order << " point " << i;
        }
        EXPECT_EQ(std::set<int>(file.materials.begin(), file.materials.end()), std::set<int>{1});
        EXPECT_NE(debug_file().find("VTKLIN_EXPORT tri3 nodespercell=3\n"), std::string::npos) << debug_file();
    }
}

// A node on the border of two materials is one point of each, with each one's value.
TEST_F(MeshExportProgram, InterfaceNodesAreWrittenOncePerMaterial) {
    // k*u jumps at the border while u does not: at (0.5,0), where u = 0.25, one point has to carry
    // 0.25 and the other 0.5.
    Outcome outcome = run(two_materials("PLOTS\n  VTK(k*u)\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const VtkFile file = read_vtk(read_file(output("plate_01.vtk")));
    ASSERT_TRUE(file.sound);
    EXPECT_EQ(std::set<int>(file.materials.begin(), file.materials.end()), (std::set<int>{1, 2}));
    std::map<std::pair<double, double>, int> seen;
    // Coordinates are compared exactly. This works because the two points of a border node are
    // printed with the same digits and so read back as equal numbers.
    for (const auto& p : file.points) ++seen[{p[0], p[1]}];
    int twice = 0;
    for (const auto& [at, count] : seen) {
        EXPECT_LE(count, 2);
        if (count == 2) {
            EXPECT_NEAR(at.first, 0.5, 1e-6);
            ++twice;
        }
    }
    // The border runs from (0.5,0) to (0.5,1), and its two ends are nodes of any mesh of the
    // plate.
    EXPECT_GE(twice, 2);
    // The item's name is one word of the file even with a blank in it.
    const std::vector<double>& ku = file.point_scalars.at("k*u");
    // A point takes its material from the cells that use it, which is well defined only because no
    // point is shared across the border. A point in no cell keeps 0 and is then expected to have
    // the value 0.
    std::vector<int> material_of(file.points.size(), 0);
    for (size_t c = 0; c < file.cells.size(); ++c)
        for (int v : file.cells[c]) material_of[v] = file.materials[c];
    for (size_t i = 0; i < file.points.size(); ++i)
        EXPECT_NEAR(ku[i], material_of[i] * exact(file.points[i][0], file.points[i][1]), 1e-4) << i;
}

TEST_F(MeshExportProgram, VtkAndVtklinWriteTheSameFileWithOneWordNamesAndAOneLineTitle) {
    Outcome outcome = run(unit_square("  ORDER = 2\n", "PLOTS\n  VTK(u + 1) FILE \"a.vtk\"\n  VTKLIN(u + 1) FILE \"b.vtk\"\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string a = read_file(output("a.vtk"));
    // Two empty texts would compare equal below, so the first has to hold something.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, read_file(output("b.vtk")));
    EXPECT_NE(a.find("SCALARS u_+_1 float\n"), std::string::npos);

    // A long title is cut so that the header line keeps within 255 characters.
    std::string text = unit_square("", "PLOTS\n  VTK(u)\n");
    // The 7 characters are the title with its quotes. 300 letters pass the limit by themselves,
    // however short the path before them is.
    text.replace(text.find("'plate'"), 7, "'" + std::string(300, 't') + "'");
    outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const VtkFile file = read_vtk(read_file(output("plate_01.vtk")));
    ASSERT_TRUE(file.sound);
    // Exactly 255: the cut uses all the room and still leaves the closing quote as the last
    // character.
    EXPECT_EQ(file.header[1].size(), 255u);
    EXPECT_EQ(file.header[1].back(), '"');
    EXPECT_EQ(file.header[2], "ASCII");
}

// A legacy VTK file holds one dataset: MERGE in a staged run still gives one complete
// file per write.
TEST_F(MeshExportProgram, AMergedVtkExportWritesNumberedFiles) {
    // Two stages make two writes, which show as the suffixes _1 and _2; the last check makes sure
    // that no file without a number is left beside them.
    Outcome outcome = run(unit_square("  STAGES = 2\n", "PLOTS\n  VTK(u) MERGE\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    for (const char* name : {"plate_01_1.vtk", "plate_01_2.vtk"}) {
        const VtkFile file = read_vtk(read_file(output(name)));
        EXPECT_TRUE(file.sound) << name;
        EXPECT_FALSE(file.points.empty()) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(output("plate_01.vtk")));
}

// A time run: the header once, then at each plot time one zone per material with its
// time and the material as its strand.
TEST_F(MeshExportProgram, ATimeRunGivesEachZoneItsSolutionTime) {
    // The title is 'heat' but the export is still plate_01.tec: the output is named after the
    // descriptor's file, not its title.
    const std::string text =
        "TITLE 'heat'\nSELECT\nVARIABLES\n  u (threshold = 0.01)\nDEFINITIONS\n  k = 1\n"
        "INITIAL VALUES\n  u = 0\nEQUATIONS\n  dt(u) = div(k*grad(u)) + 1\nBOUNDARIES\n  REGION 1\n"
        "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "  REGION 2\n    k = 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n"
        "TIME 0 TO 0.2\nPLOTS\n  FOR T = 0.1, 0.2\n    TECPLOT(u)\nEND\n";
    Outcome outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const TecFile file = read_tecplot(read_file(output("plate_01.tec")));
    EXPECT_EQ(file.header_count, 1);
    // Two plot times with two materials each.
    ASSERT_EQ(file.zones.size(), 4u);
    const char* times[] = {"0.1", "0.1", "0.2", "0.2"};
    for (size_t z = 0; z < file.zones.size(); ++z) {
        // Materials vary fastest: zones 0 to 3 are materials 1, 2, 1, 2 at the times 0.1, 0.1,
        // 0.2, 0.2.
        const int material = static_cast<int>(z % 2) + 1;
        const std::string title = "MATERIAL " + std::to_string(material) + " TIME=" + times[z];
        EXPECT_NE(file.zones[z].header.find(" T=\"" + title + "\""), std::string::npos) << file.zones[z].header;
        EXPECT_EQ(file.zones[z].solution_time,
                  std::string("SOLUTIONTIME=") + times[z] + " STRANDID=" + std::to_string(material));
        EXPECT_FALSE(file.zones[z].elements.empty());
    }
}

TEST_F(MeshExportProgram, MeshioReadsTheVtkAndTecplotFiles) {
    if (!meshio_present()) GTEST_SKIP() << "python3 meshio is not installed: the file is checked by the reader above";
    Outcome outcome = run(unit_square("  ORDER = 3\n", "PLOTS\n  VTK(u)\n  TECPLOT(u)\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string script = work() + "/read.py";
    // The script applies the same relative tolerance as the tests above and prints a single line:
    // the number of points, whether the values agree, the materials and the cell types.
    write_file(script,
               "import sys, meshio\nm = meshio.read(sys.argv[1])\n"
               "p = m.points\nu = m.point_data['u'].reshape(-1)\n"
               "err = max(abs(u[i] - (p[i][0]**2 + 3*p[i][1]**2)) / max(1.0, p[i][0]**2 + 3*p[i][1]**2) for i in range(len(p)))\n"
               "mats = set(int(v) for block in m.cell_data['material'] for v in block)\n"
               "kinds = set(b.type for b in m.cells)\n"
               "print(len(p), err < 1e-5, sorted(mats), sorted(kinds))\n");
    // Python's error output is merged in, so a traceback appears in the failed comparison instead
    // of getting lost.
    const std::string printed = command_output(system_python() + " " + script + " " + output("plate_01.vtk") + " 2>&1");
    const VtkFile file = read_vtk(read_file(output("plate_01.vtk")));
    EXPECT_EQ(printed, std::to_string(file.points.size()) + " True [1] ['triangle']\n");
    // The Tecplot file of the steady run: meshio reads its one zone.
    const TecFile tec = read_tecplot(read_file(output("plate_02.tec")));
    ASSERT_EQ(tec.zones.size(), 1u);
    const std::string zone = command_output(system_python() + " -c \"import sys, meshio; m = meshio.read(sys.argv[1], 'tecplot'); "
                                            "print(len(m.points), sum(len(b.data) for b in m.cells))\" " +
                                            output("plate_02.tec") + " 2>&1");
    EXPECT_EQ(zone, std::to_string(tec.zones[0].nodes.size()) + " " + std::to_string(tec.zones[0].elements.size()) + "\n");
}

// A vector item is written as VECTORS whatever form it takes in the descriptor: the
// gradient of the solution, a definition of it and its negation are vectors as much as
// a vector(...) literal, and each agrees with the exact gradient (2x, 6y) of
// u = x^2 + 3y^2 to the file's six digits. The components come first, as scalars.
// With VTK_VECTORS off only the components are written.
TEST_F(MeshExportProgram, AVectorItemIsWrittenAsVectorsWhateverItsForm) {
    if (!meshio_present()) GTEST_SKIP() << "python3 meshio is not installed";
    struct Item {
        const char* name;   // meshio's name: the item as written, blanks made '_'
        const char* x;      // the exact value in numpy terms of x and y
        const char* y;      // "-" for a scalar item
    };
    // Vectors are looked up under the item's own name, their components under that name with .X or
    // .Y added. The blank after a comma turns into '_', as in "vector(dx(u),_dy(u))".
    const Item items[] = {
        {"grad(u)", "2*x", "6*y"},
        {"grad(u).X", "2*x", "-"},
        {"grad(u).Y", "6*y", "-"},
        {"g", "2*x", "6*y"},
        {"vector(dx(u),_dy(u))", "2*x", "6*y"},
        {"-grad(u)", "-2*x", "-6*y"},
        {"-g.Y", "-6*y", "-"},
        {"vector(y,_-x)", "y", "-x"},
    };
    std::string text = unit_square("  ORDER = 2\n", "PLOTS\n  VTK(grad(u), g, vector(dx(u), dy(u)), -grad(u), -g, vector(y, -x))\n");
    // Replacing no characters inserts the definition of g right before EQUATIONS, so it joins
    // whichever section ends there.
    text.replace(text.find("EQUATIONS"), 0, "  g = grad(u)\n");
    Outcome outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string script = work() + "/vectors.py";
    // The arguments after the file come in threes: name, x and y. A vector is expected to have
    // three components with the third one 0, and counts as a vector only if meshio returns three
    // columns.
    write_file(script,
               "import sys, meshio, numpy\nm = meshio.read(sys.argv[1])\nx, y = m.points[:, 0], m.points[:, 1]\n"
               "args = sys.argv[2:]\n"
               "for name, ex, ey in zip(args[0::3], args[1::3], args[2::3]):\n"
               "    v = m.point_data[name]\n"
               "    want = eval(ex) if ey == '-' else numpy.stack([eval(ex), eval(ey), 0 * x], axis=1)\n"
               "    err = numpy.abs(v.reshape(want.shape) - want) / numpy.maximum(1, numpy.abs(want))\n"
               "    print(name, 'vector' if v.ndim == 2 and v.shape[1] == 3 else 'scalar', err.max() < 1e-5)\n");
    std::string command = system_python() + " " + script + " " + output("plate_01.vtk");
    std::string expected;
    for (const Item& item : items) {
        // The single quotes keep the shell from interpreting the parentheses and asterisks.
        command += std::string(" '") + item.name + "' '" + item.x + "' '" + item.y + "'";
        // Only a lone "-" marks a scalar. The "-x" of vector(y,_-x) starts with the same
        // character, so the second one has to be looked at too.
        expected += std::string(item.name) + (item.y[0] == '-' && !item.y[1] ? " scalar" : " vector") + " True\n";
    }
    EXPECT_EQ(command_output(command + " 2>&1"), expected);
    const std::string file = read_file(output("plate_01.vtk"));
    EXPECT_NE(file.find("\nVECTORS grad(u) float\n"), std::string::npos);
    EXPECT_NE(file.find("\nSCALARS grad(u).X float\nLOOKUP_TABLE default\n"), std::string::npos);

    outcome = run(unit_square("  ORDER = 2\n  VTK_VECTORS = OFF\n", "PLOTS\n  VTK(grad(u))\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const VtkFile components = read_vtk(read_file(output("plate_01.vtk")));
    // A sound result already shows that no VECTORS block stands among the point data, since
    // read_vtk would have stopped at it.
    ASSERT_TRUE(components.sound);
    std::set<std::string> names;
    for (const auto& [name, values] : components.point_scalars) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"grad(u).X", "grad(u).Y"}));
    // The tolerance is 1e-5 of 6, the largest value that 6*y takes on the unit square.
    const std::vector<double>& gy = components.point_scalars.at("grad(u).Y");
    for (size_t i = 0; i < components.points.size(); ++i)
        EXPECT_NEAR(gy[i], 6 * components.points[i][1], 1e-5 * 6) << i;
}

// A staged run appends each stage's zones to one file (MERGE, the TECPLOT default)
// after one header.
TEST_F(MeshExportProgram, TecplotWritesOneHeaderAndAZonePerMaterialAtEachWrite) {
    const std::string staged = "  STAGES = 2\n";
    Outcome outcome = run(unit_square(staged, "PLOTS\n  TECPLOT(u)\n"), {"-TM"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const TecFile file = read_tecplot(read_file(output("plate_01.tec")));
    EXPECT_EQ(file.header_count, 1);
    EXPECT_EQ(file.title, "TITLE=\"plate : u\"");
    EXPECT_EQ(file.variables, "VARIABLES=\"X\",\"Y\",\"u\"");
    // One material written at two stages gives two zones, with no time in their titles because the
    // run is not a time run.
    ASSERT_EQ(file.zones.size(), 2u);
    for (const TecZone& zone : file.zones) {
        EXPECT_NE(zone.header.find(" ET=TRIANGLE F=FEPOINT T=\"MATERIAL 1\""), std::string::npos) << zone.header;
        ASSERT_FALSE(zone.nodes.empty());
        for (const std::vector<double>& node : zone.nodes) {
            ASSERT_EQ(node.size(), 3u);
            EXPECT_NEAR(node[2], exact(node[0], node[1]), 5e-5);   // six digits of "%g"
        }
        for (const std::vector<int>& element : zone.elements) {
            ASSERT_EQ(element.size(), 3u);
            // Node numbers start at 1 here, so 0 is wrong and the node count itself is allowed.
            for (int v : element) EXPECT_TRUE(v >= 1 && v <= static_cast<int>(zone.nodes.size()));
        }
    }
    const std::string debug = debug_file();
    EXPECT_TRUE(std::regex_search(debug, std::regex(R"(Timing: TecPlot Linearize ms=\d+\n)"))) << debug;
}

TEST_F(MeshExportProgram, TecplotZonesFollowTheMaterials) {
    Outcome outcome = run(two_materials("PLOTS\n  TECPLOT(k*u)\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const TecFile file = read_tecplot(read_file(output("plate_01.tec")));
    ASSERT_EQ(file.zones.size(), 2u);
    for (int m = 1; m <= 2; ++m) {
        // Zones come in the order of the materials, so the zone at index m - 1 has k = m at each
        // of its nodes, those on the border included.
        const TecZone& zone = file.zones[m - 1];
        EXPECT_NE(zone.header.find(" T=\"MATERIAL " + std::to_string(m) + "\""), std::string::npos) << zone.header;
        for (const std::vector<double>& node : zone.nodes) EXPECT_NEAR(node[2], m * exact(node[0], node[1]), 1e-4);
    }
}

// At a node on the symmetry axis of a cylindrical problem the items are evaluated at the
// domain's point tolerance from it, where u/r is finite.
TEST_F(MeshExportProgram, TecplotEvaluatesOffTheSymmetryAxis) {
    // The coordinates are (z, r), so the first side, r = 0, is the axis. With u = 0 at z = 0, u =
    // 1 at z = 1 and no flux through r = 1, the solution is u = z.
    const std::string text =
        "TITLE 'cyl'\nCOORDINATES\n  XCYLINDER('Z','R')\nSELECT\n  DIRECT\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) LINE TO (1,0) VALUE(u) = 1 LINE TO (1,1) NATURAL(u) = 0 LINE TO (0,1)"
        " VALUE(u) = 0 LINE TO CLOSE\nPLOTS\n  TECPLOT(u/r)\nEND\n";
    Outcome outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const TecFile file = read_tecplot(read_file(output("plate_01.tec")));
    ASSERT_EQ(file.zones.size(), 1u);
    int on_axis = 0;
    for (const std::vector<double>& node : file.zones[0].nodes) {
        ASSERT_EQ(node.size(), 3u);
        EXPECT_TRUE(std::isfinite(node[2]));
        // The coordinate is still written as r = 0 although the item is evaluated beside the axis.
        // Nodes near z = 0 are left out because u, and with it u/r, goes to 0 there.
        if (node[1] == 0 && node[0] > 0.1) {
            ++on_axis;
            // Since u = z > 0.1 at these nodes, any distance from the axis below 1e-4 gives more
            // than 1e3.
            EXPECT_GT(node[2], 1e3) << "u/r at r = the point tolerance";
        }
    }
    // Without a node on the axis the checks in the loop would pass without testing anything.
    EXPECT_GT(on_axis, 0);
}

// The run stops there, with the file's name and the system's reason.
TEST_F(MeshExportProgram, AnUnopenableFileIsReported) {
    struct Case {
        const char* plot;
        const char* message;
        const char* file;
    };
    // Nothing creates the folder "missing", so opening either file has to fail.
    const Case cases[] = {
        {"VTK(u) FILE \"missing/x.vtk\"", "Can't Open VTK Output File", "missing/x.vtk"},
        {"TECPLOT(u) FILE \"missing/x.tec\"", "Can't Open TecPlot Output File", "missing/x.tec"},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(unit_square("", std::string("PLOTS\n  ") + c.plot + "\n"));
        // The message gives the full path: a relative FILE name is resolved against the run's work
        // folder.
        const std::string line =
            std::string("***** ") + c.message + " " + work() + "/" + c.file + ": No such file or directory\n";
        EXPECT_NE(outcome.output.find(line), std::string::npos) << c.plot << "\n" << outcome.output;
        EXPECT_EQ(outcome.status, 3) << c.plot;
    }
}

}  // namespace
