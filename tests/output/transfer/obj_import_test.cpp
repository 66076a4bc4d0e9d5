// OBJ models meshed and solved as jobs through the real parse, grid, analysis and run
// stages: u = z on boxes of one and two objects (with and without REFINEOBJ), the
// regions and faces the objects and groups become, and the model faults and missing
// sets that stop the grid stage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/faces.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/run_stages.h"
#include "solve/formulation/analysis_fixture.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/solution_set.h"
#include "support/temp_folder.h"

namespace {

using analysis_fixture::analysed;
using analysis_fixture::look;
using analysis_fixture::solve_then_look;

// ---- models ----

// The six faces of a box, each named by its group: bottom, top, then the walls at
// y = y0, x = x1, y = y1, x = x0. Corners are numbered from first + 1.
struct BoxFaces {
    const char* bottom = "bottom";
    const char* top = "top";
    const char* walls[4] = {"sides", "sides", "sides", "sides"};
};

std::string box(const char* object, double z0, double z1, const BoxFaces& g, int first) {
    std::string text;
    for (double z : {z0, z1})
        for (const char* xy : {"0 0", "1 0", "1 1", "0 1"}) text += "v " + std::string(xy) + " " + std::to_string(z) + "\n";
    // outward corners of each face, 1-based in the box
    const int faces[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
    const char* names[6] = {g.bottom, g.top, g.walls[0], g.walls[1], g.walls[2], g.walls[3]};
    for (int f = 0; f < 6; ++f) {
        text += "o " + std::string(object) + "\ng " + names[f] + "\nf";
        for (int k : faces[f]) text += " " + std::to_string(first + k);
        text += "\n";
    }
    return text;
}

// A descriptor for the model at path: u: div(k*grad(u)) = 0 with the conditions and
// materials given.
std::string descriptor(const std::string& path, const std::string& select, const std::string& materials,
                       const std::string& conditions) {
    return "Title 'obj'\nCoordinates Cartesian3\nSelect\n  ORDER = 1\n" + select + "Variables\n  u\nMaterials\n" +
           materials + "Boundary Conditions\n" + conditions + "Equations\n  u: div(k*grad(u)) = 0\nBoundaries\n" +
           "  Import OBJ '" + path + "'\nEnd\n";
}

const char* const kBoxMaterial = "  'Box' : k = 1\n";
const char* const kUpright = "  'top' : value(u) = 1\n  'bottom' : value(u) = 0\n  'sides' : nobc(u)\n";

// The largest |u - z| over the mesh's nodes.
double error_from_z(PDEData& run) {
    const CompMesh& mesh = *run.comp_mesh;
    double largest = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
        largest = std::max(largest, std::fabs(run.uset->values[1][mesh.nodecoflist[1][n]] - mesh.pos[n].z));
    }
    return largest;
}

struct Solved {
    bool ran = false;
    double error = -1;
    int cells = 0;
    int regions = 0;
};

class ObjJob : public analysis_fixture::AnalysisJob {
protected:
    void SetUp() override {
        AnalysisJob::SetUp();
        init_mesh_tables_once();
        run_stages().gridgen = Control::do_gridgen;
        run_stages().runjob = solve_then_look;
    }
    std::string model(const std::string& text) { return models_.write("m.obj", text); }
    Solved solve(const std::string& text) {
        Solved s;
        s.ran = run_script(text, fit_fixture::reported([&](PDEData& run) {
            s.error = error_from_z(run);
            s.cells = run.comp_mesh->live_cells();
            s.regions = run.plain_domain->regions.count();
        }));
        return s;
    }

    test_support::TempFolder models_;
};


TEST_F(ObjJob, AUnitCubeSolvesToUEqualsZ) {
    const std::string path = model(box("Box", 0, 1, BoxFaces{}, 0));
    for (const char* refine : {"  REFINEOBJ = OFF\n", "  REFINEOBJ = ON\n"}) {
        const Solved s = solve(descriptor(path, refine, kBoxMaterial, kUpright));
        EXPECT_TRUE(s.ran) << refine << analysis_fixture::raised() << debug_text();
        EXPECT_EQ(s.regions, 1) << refine;
        EXPECT_GT(s.cells, 20) << refine;
        EXPECT_GE(s.error, 0) << refine;
        EXPECT_LT(s.error, 1e-10) << refine;
    }
}

// A box three times as tall as it is wide: its long sides are split while the scales
// grade from the short ends, which gives the volume more cells and the same answer.
TEST_F(ObjJob, RefinementOfALongBoxAddsCellsAndKeepsTheAnswer) {
    const std::string path = model(box("Box", 0, 3, BoxFaces{}, 0));
    const std::string conditions = "  'top' : value(u) = 3\n  'bottom' : value(u) = 0\n  'sides' : nobc(u)\n";
    Solved plain, refined;
    for (auto [select, into] : {std::pair{"  REFINEOBJ = OFF\n", &plain}, std::pair{"  REFINEOBJ = ON\n", &refined}}) {
        *into = solve(descriptor(path, select, kBoxMaterial, conditions));
        EXPECT_TRUE(into->ran) << select << analysis_fixture::raised() << debug_text();
        EXPECT_LT(into->error, 1e-10) << select;
        EXPECT_GE(into->error, 0) << select;
    }
    EXPECT_GT(refined.cells, plain.cells);
}

// Two boxes stacked on a shared group 'mid': one face with both regions, each box its
// own material, and u = z through both.
TEST_F(ObjJob, TwoObjectsSharingAGroupBecomeTwoRegionsOnOneFace) {
    BoxFaces lower, upper;
    lower.top = "mid";
    upper.bottom = "mid";
    const std::string text = box("Low", 0, 1, lower, 0) + box("High", 1, 2, upper, 8);
    const std::string path = model(text);
    const std::string materials = "  'Low' : k = 1\n  'High' : k = 1\n";
    const std::string conditions = "  'top' : value(u) = 2\n  'bottom' : value(u) = 0\n  'sides' : nobc(u)\n";
    int mid_left = -1, mid_right = -1;
    const bool ran = run_script(descriptor(path, "  REFINEOBJ = OFF\n", materials, conditions),
                                fit_fixture::reported([&](PDEData& run) {
                                    const Domain& d = *run.plain_domain;
                                    for (int f = 1; f <= d.faces.count(); ++f)
                                        if (d.faces[f].name == BString("mid")) {
                                            mid_left = d.faces[f].lreg;
                                            mid_right = d.faces[f].rreg;
                                        }
                                    EXPECT_EQ(d.regions.count(), 2);
                                    EXPECT_LT(error_from_z(run), 1e-10);
                                }));
    EXPECT_TRUE(ran) << analysis_fixture::raised() << debug_text();
    EXPECT_EQ(std::min(mid_left, mid_right), 1);
    EXPECT_EQ(std::max(mid_left, mid_right), 2);
}

// The grid stage stops, with the message in the job's debug file, on a face of three
// objects, on two condition sets met on one face, and on a material parameter that an
// object's region leaves undefined.
TEST_F(ObjJob, ModelFaultsAndMissingSetsStopTheGridStage) {
    BoxFaces lower, upper, third;
    lower.top = "mid";
    upper.bottom = "mid";
    third.bottom = "mid";
    struct Case {
        const char* what;
        std::string model;
        std::string materials;
        std::string conditions;
        const char* message;
    };
    const std::string three = box("Low", 0, 1, lower, 0) + box("High", 1, 2, upper, 8) + box("Third", 1, 2, third, 16);
    BoxFaces clash_low, clash_high;
    clash_low.top = "lowtop";
    clash_high.bottom = "highbottom";
    const std::string clash = box("Low", 0, 1, clash_low, 0) + box("High", 1, 2, clash_high, 8);
    const Case cases[] = {
        {"three objects on one group", three, "  'Low' : k = 1\n  'High' : k = 1\n  'Third' : k = 1\n", kUpright,
         "\nToo many regions on face!\n"},
        {"two condition sets on one face", clash, "  'Low' : k = 1\n  'High' : k = 1\n",
         std::string(kUpright) + "  'lowtop' : value(u) = 1\n  'highbottom' : value(u) = 2\n",
         "\nConflicting boundary conditions!\n"},
        {"a material parameter undefined in a region", box("Box", 0, 1, BoxFaces{}, 0) + box("Other", 1, 2, BoxFaces{}, 8),
         "  'Box' : k = 1\n", kUpright, "\nFailed to construct regions from OBJ file data\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(run_script(descriptor(model(c.model), "  REFINEOBJ = OFF\n", c.materials, c.conditions))) << c.what;
        EXPECT_NE(debug_text().find(c.message), std::string::npos) << c.what << "\n" << debug_text();
    }
}

}  // namespace
