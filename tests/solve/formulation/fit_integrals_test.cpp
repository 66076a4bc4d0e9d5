// The scalar records read off an analysed descriptor on a mesh of its domain: volume
// and boundary integrals (an interface once, half from each side; the cylinder weight),
// the global extrema, VAL near and outside the domain, the EDGE_DISTANCE table and the
// boundary positions, each through the definition a user writes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "language/expressions/tree.h"
#include "run/run_stages.h"
#include "solve/formulation/fit_fixture.h"

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using analysis_fixture::kLeftRight;
using analysis_fixture::raised;
using fit_fixture::quad_mesh;
using fit_fixture::value_of;

namespace {

constexpr double kPi = 3.141592653589793;
const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

struct Expected {
    const char* name;
    double value;
};

TEST_F(AnalysisJob, IntegralsOfTheSplitSquare) {
    std::string text = descriptor("", "  u\n",
                                  "  whole = INTEGRAL(1)\n  half = INTEGRAL(1, 'left')\n  xy = INTEGRAL(x*y)\n"
                                  "  rim = BINTEGRAL(1)\n  ux = INTEGRAL(u)\n",
                                  "  div(grad(u)) = 0\n", kLeftRight);
    const Expected expected[] = {{"whole", 1}, {"half", 0.5}, {"xy", 0.25}, {"rim", 5}, {"ux", 0.5}};
    std::vector<double> got;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 4, 4, 2);
        fit_fixture::interpolate_u(run, [](const DPoint3& p) { return p.x; });
        for (const Expected& x : expected) got.push_back(value_of(run, x.name));
    }))) << raised();
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k].value, 1e-12) << expected[k].name;
}

// The integral weight about the axis is 2 pi r: the volume factor r alone gives 1.5.
TEST_F(AnalysisJob, CylinderIntegralsTakeTheIntegralWeight) {
    std::string text =
        "TITLE 'cylinder'\nCOORDINATES\n  XCYLINDER('Z', 'R')\nVARIABLES\n  u\nDEFINITIONS\n  v = INTEGRAL(1)\n"
        "EQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n  REGION 1\n"
        "    START(0,1) VALUE(u)=0 LINE TO (1,1) TO (1,2) TO (0,2) TO CLOSE\nEND\n";
    double v = 0;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, {DPoint3{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 3, 3, 2);
        v = value_of(run, "v");
    }))) << raised();
    EXPECT_NEAR(v, 3 * kPi, 1e-9);
}

// The split square with a contact on x = 1/2: each half is meshed with nodes of its own
// and the cells on the two sides of the interface are linked across it, as a contact
// boundary is meshed.
void contact_mesh(PDEData& run, int n) {
    CompMesh& mesh = quad_mesh(run, {DPoint3{0, 0, 0}, {0.5, 0, 0}, {0.5, 1, 0}, {0, 1, 0}}, n, 2 * n, 1);
    int left_cells = mesh.ncells;
    // The right half, appended with nodes of its own: quad_mesh makes a fresh mesh, so
    // its nodes and cells are copied across.
    int first_node = mesh.nnodes;
    for (int j = 0; j <= 2 * n; ++j)
        for (int i = 0; i <= n; ++i) {
            DPoint3 p{0.5 + 0.5 * i / n, static_cast<double>(j) / (2 * n), 0};
            int node = mesh.new_node(p, 0);
            if (int joint = fit_fixture::joint_at(*run.plain_domain, p)) {
                mesh.nodekind[node] = NodeKind::Joint;
                mesh.nbdid[node] = joint;
            } else if (int edge = fit_fixture::edge_at(*run.plain_domain, p)) {
                mesh.nodekind[node] = NodeKind::Edge;
                mesh.nbdid[node] = edge;
            }
        }
    for (int j = 0; j < 2 * n; ++j)
        for (int i = 0; i < n; ++i) {
            int a = first_node + j * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
            mesh.new_cell2d(a, b, c, 2);
            mesh.new_cell2d(c, b, d, 2);
        }
    mesh.resolve_nabors2();
    // Each side on x = 1/2 of a left cell faces the right cell with the same end points.
    for (int c = 1; c <= left_cells; ++c)
        for (int k = 1; k <= 3; ++k) {
            int p, q;
            mesh.cell_side_vertices(p, q, c, k);
            if (mesh.pos[p].x != 0.5 || mesh.pos[q].x != 0.5) continue;
            for (int r = left_cells + 1; r <= mesh.ncells; ++r) {
                int k2 = mesh.match_side_points(r, mesh.pos[p], mesh.pos[q], 1e-12);
                if (k2 == 0) continue;
                mesh.nabor(c, k) = -r;
                mesh.nabor(r, k2) = -c;
            }
        }
    mesh.validsides = false;
    mesh.build_side_lists(true);
    mesh.coefficients_built = false;
    mesh.build_coefficients();
    run.uset->values[1].resize(mesh.meshdof, 0);
}

// Around the contact square the boundary integral of 1 is 5: the interface is the
// boundary of both halves, each side half from each of its cells.
TEST_F(AnalysisJob, AContactInterfaceCountsOnce) {
    std::string text = descriptor("", "  u\n", "  rim = BINTEGRAL(1)\n", "  div(grad(u)) = 0\n",
                                  "  REGION 'left'\n    START(0,0) VALUE(u)=0 LINE TO (0.5,0)"
                                  " CONTACT(u)=0 LINE TO (0.5,1) VALUE(u)=0 LINE TO (0,1) TO CLOSE\n"
                                  "  REGION 'right'\n    START(0.5,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0.5,1)"
                                  " CONTACT(u)=0 LINE TO CLOSE\n");
    double rim = 0;
    int linked = 0;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        contact_mesh(run, 2);
        CompMesh& mesh = *run.comp_mesh;
        for (int c = 1; c <= mesh.ncells; ++c)
            for (int k = 1; k <= 3; ++k) linked += mesh.nabor(c, k) < 0;
        rim = value_of(run, "rim");
    }))) << raised();
    EXPECT_EQ(linked, 8);
    EXPECT_NEAR(rim, 5, 1e-12);
}

// GLOBALMAX(x) is reached at a node on x = 1, and GLOBALMIN(u) at the basis node
// nearest to u's minimum.
TEST_F(AnalysisJob, GlobalExtremaAndTheirLocations) {
    std::string text = descriptor("", "  u\n",
                                  "  top = GLOBALMAX(x)\n  where = GLOBALMAX_X(x)\n  low = GLOBALMIN(u)\n",
                                  "  div(grad(u)) = 0\n", kLeftRight);
    double top = 0, where = 0, low = 0;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 4, 4, 2);
        fit_fixture::interpolate_u(run, [](const DPoint3& p) { return (p.x - 0.3) * (p.x - 0.3) - 1; });
        top = value_of(run, "top");
        where = value_of(run, "where");
        low = value_of(run, "low");
    }))) << raised();
    EXPECT_EQ(top, 1);
    EXPECT_EQ(where, 1);
    // The quadratic basis nodes lie at multiples of 1/8: the nearest to 0.3 is 0.25.
    EXPECT_NEAR(low, 0.05 * 0.05 - 1, 1e-12);
}

// VAL just outside a boundary cell takes the nearest cell's value; half a cell out fails
// at the expression.
TEST_F(AnalysisJob, ValueAtAPointNearAndOutsideTheDomain) {
    struct Case {
        const char* point;
        double value;
        const char* message;
    };
    // The cells are 1/4 wide: 5 % of a cell is 0.0125, half a cell 0.125.
    const Case cases[] = {
        {"0.3, 0.6", 0.3 * 0.6, ""},
        {"1.0125, 0.5", 1.0125 * 0.5, ""},
        {"1.125, 0.5", 0, "Evaluation point(1.125,0.5,0) is outside domain"},
    };
    for (const Case& c : cases) {
        std::string text = descriptor("", "  u\n", std::string("  p = VAL(x*y, ") + c.point + ")\n",
                                      "  div(grad(u)) = 0\n", kLeftRight);
        double v = 0;
        std::string message;
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            quad_mesh(run, kSquare, 4, 4, 2);
            try {
                v = value_of(run, "p");
            } catch (const RTException& e) {
                message = e.message() ? e.message() : "";
            }
        }))) << raised();
        EXPECT_EQ(message, c.message) << c.point;
        if (!*c.message) { EXPECT_NEAR(v, c.value, 1e-12) << c.point; }
    }
}

// Along the outer path of the square the table rises by each side's length (1/4) and
// ends at the path's length; a point on a listed side reads the distance in between.
TEST_F(AnalysisJob, EdgeDistanceRisesAlongThePath) {
    std::string text =
        "TITLE 'path'\nVARIABLES\n  u\nDEFINITIONS\n  d = EDGE_DISTANCE('outer')\nEQUATIONS\n  div(grad(u)) = 0\n"
        "BOUNDARIES\n  REGION 1\n    START 'outer' (0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    std::vector<double> table;
    double length = 0, middle = 0;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        CompMesh& mesh = quad_mesh(run, kSquare, 4, 4, 1);
        NVector all = fit_fixture::all_records(run);
        fit_fixture::BoundEvaluator bound(run);
        Fit::validate_fits(run, all, bound.e, false);
        const Fit& record = fit_fixture::fits(run)[1];
        for (int k = 1; k <= record.distances.length(); ++k) table.push_back(record.distances[k]);
        length = record.value;
        // The middle of the third side: cell 2 (the second of the first square) has no
        // bottom side, cell 1's side 3 runs from (0,0) to (0.25,0).
        const CellSide& third = record.distance_sides[2];
        mesh.load_element(bound.e.element, third.cell);
        double coords[4] = {0.5, 0.5, 0.5, 0};
        coords[third.side - 1] = 0;
        bound.e.element.locator.at_reference(coords);
        bound.e.element.locator.side = static_cast<uint8_t>(third.side);
        Tree* leaf = Tree::allocate();
        leaf->init(ops::Edgedistop);
        leaf->index = 1;
        middle = bound.e.eval_root(leaf);
        Free_Tree(&leaf);
    }))) << raised();
    ASSERT_EQ(table.size(), 16u);
    for (size_t k = 0; k < table.size(); ++k) EXPECT_NEAR(table[k], 0.25 * (k + 1), 1e-12) << k;
    EXPECT_NEAR(length, 4, 1e-12);
    EXPECT_NEAR(middle, 0.625, 1e-12);
}

// XBOUNDARY along the outer path at a height is the x of the first boundary side, in
// the order the cells are numbered, that spans the height. The cells are numbered from
// the slanted side (1,0)-(2,1) inwards, so it is that side's x, exact at every height.
TEST_F(AnalysisJob, BoundaryPositionOnASlantedSide) {
    std::string text =
        "TITLE 'slant'\nVARIABLES\n  u\nDEFINITIONS\n  b = XBOUNDARY('outer', 0.3)\n  c = XBOUNDARY('outer', 0.8)\n"
        "EQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n  REGION 1\n"
        "    START 'outer' (0,0) VALUE(u)=0 LINE TO (1,0) TO (2,1) TO (0,1) TO CLOSE\nEND\n";
    double b = 0, c = 0;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, {DPoint3{1, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 7, 5, 2);
        b = value_of(run, "b");
        c = value_of(run, "c");
    }))) << raised();
    EXPECT_NEAR(b, 1.3, 1e-12);
    EXPECT_NEAR(c, 1.8, 1e-12);
}

// On the arc of a half disc, meshed by the grid stage with curved cells, XBOUNDARY
// takes the straight side through the height and warns once per record that the
// curvature is ignored: the job log has the warning once for the two uses.
TEST_F(AnalysisJob, ABoundaryPositionInACurvedCellWarnsOnce) {
    run_stages().gridgen = Control::do_gridgen;
    std::string text =
        "TITLE 'arc'\nSELECT\n  NGRID = 6\nVARIABLES\n  u\nDEFINITIONS\n  b = XBOUNDARY('rim', 0.5)\n"
        "EQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n  REGION 1\n"
        "    START 'rim' (-1,0) VALUE(u)=0 LINE TO (1,0) ARC(CENTER=0,0) TO (0,1) ARC(CENTER=0,0) TO CLOSE\nEND\n";
    double first = 0, second = 0;
    int warnings = 0;
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        first = value_of(run, "b");
        second = value_of(run, "b");
        warnings = fit_fixture::fits(run)[1].warnings;
    }))) << raised();
    // A chord of the arc lies inside it, by less than a cell's bulge.
    EXPECT_NEAR(std::fabs(first), std::sqrt(0.75), 0.05);
    EXPECT_EQ(second, first);
    EXPECT_EQ(warnings, 1);
    std::string log = folder_.read("job_output/job_log.txt") + folder_.read("job_log.txt");
    // The job log writes a message on one line.
    const std::string warning = "XBOUNDARY may be inexact in curved cells. Cell curvature is ignored.";
    size_t at = log.find(warning);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(warning, at + 1), std::string::npos);
}

}  // namespace
