// Plot meshes of solved runs: the descriptor goes through the parse, grid and analysis
// stages, the steady steps solve it, and the plot bases of its PLOTS section are
// validated as a plot would validate them before drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_list.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/steady_fixture.h"

namespace {

using analysis_fixture::raised;

// Along the boundary u takes the values of x^2 + 3*y^2, whose Laplacian is 2 + 6 = 8. With k = 1
// that is the right side of the equation job() writes, so the same formula is the solution inside
// the square too, and tests can compare against it.
const char* const kSquare = "  REGION 1\n    START(0,0) VALUE(u)=x^2+3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
// Region 2, of its own material, covers the right half.
const char* const kTwoMaterials =
    "  REGION 1\n    START(0,0) VALUE(u)=x^2+3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
    "  REGION 2\n    k = 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n";
// The arc runs from (1,0) to (0,1) about the origin, so its points satisfy hypot(x, y) = 1, which
// the curved case uses to count the nodes on it.
const char* const kQuarterDisc =
    "  REGION 1\n    START(0,0) VALUE(u)=x^2+3*y^2 LINE TO (1,0) ARC(CENTER=0,0) TO (0,1) LINE TO CLOSE\n";

// The fragments are pasted in as they stand with nothing added between them, so each non-empty one
// has to end in its own newline. Text in select follows NGRID and DIRECT, and definitions follow k
// = 1.
std::string job(const std::string& select, const std::string& boundaries, const std::string& plots,
                const std::string& coordinates = "", const std::string& definitions = "") {
    return "TITLE 'plots'\n" + coordinates + "SELECT\n  NGRID=4\n  DIRECT=ON\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  k = 1\n" + definitions + "EQUATIONS\n  div(k*grad(u)) = 8\nBOUNDARIES\n" +
           boundaries +
           "PLOTS\n" + plots + "END\n";
}

// The order matters: the run is prepared first, the initial values are set next, and the evaluator
// is bound to the run only then. The equation is linear in u, so one linear solve takes the place
// of an iteration.
void solve(PDEData& run) {
    steady_fixture::prepare(run);
    InitialVal::initial_val(run, 0);
    fit_fixture::BoundEvaluator bound(run);
    CGSolve::do_linear(run, true, bound.e, 1);
}

// Plots are numbered from 1 in the order of the PLOTS section.
PlotBase& base_of(PDEData& run, int plot) { return *run.plots->at(plot).plot_base; }

// The plot base of a plot validated with an evaluator of the job thread.
PlotMesh& validated(PDEData& run, int plot) {
    PlotBase& base = base_of(run, plot);
    // The tests call the validation directly, so the link from the base back to its plot is set
    // here first.
    base.plotlink = &run.plots->at(plot);
    fit_fixture::BoundEvaluator bound(run);
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function has
    // to return a reference.
    EXPECT_TRUE(base.validate_plotmesh(*run.comp_mesh, bound.e));
    // The base keeps ownership of the mesh. The reference holds only until pmesh is assigned
    // again, so take a new one after anything that rebuilds the base.
    return *base.pmesh;
}

// Only the three corner nodes enter, so a cell with curved sides would be measured as its straight
// triangle. Plot meshes are already linear when they get here.
double cell_area(const CoreMesh& mesh, int c) {
    const DPoint3& a = mesh.pos[mesh.nodix(c, 1)];
    return a.triangle_area_xy(mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)]);
}

double total_area(const CoreMesh& mesh) {
    double sum = 0;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (mesh.cellflags[c] & CellFlag::LIVE) sum += cell_area(mesh, c);
    return sum;
}

// Numbers up to ncells can include cells that are not live, so the expected size of a plot mesh is
// worked out from this count and not from ncells.
int live_cells(const CoreMesh& mesh) {
    int n = 0;
    for (int c = 1; c <= mesh.ncells; ++c) n += (mesh.cellflags[c] & CellFlag::LIVE) ? 1 : 0;
    return n;
}

const TreeVector& forms_of(PDEData& run, int plot) { return run.plots->at(plot).function_forms[1]; }

// Both helpers run a whole descriptor through run_script and do their work inside its callback,
// since the PDEData they look at is handed over there. Solving comes before any validation because
// the plots draw the solved u.
class PlotMeshJob : public steady_fixture::SteadyJob {
protected:
    // Runs the descriptor, solves it and hands the run to the look.
    void solved(const std::string& text, const std::function<void(PDEData&)>& look) {
        // A fatal assertion inside the look only leaves that lambda. This assertion is separate:
        // it fails when run_script itself reports failure, and then prints what was raised.
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            solve(run);
            look(run);
        }))) << raised();
    }
    // What validating plot 1 raises.
    std::string validation_error(const std::string& text) {
        // Stays empty if the validation raises nothing. Searching an empty string for the expected
        // text gives npos, so a missing error fails the caller's check.
        std::string message;
        EXPECT_TRUE(run_script(text, [&](PDEData& run) {
            solve(run);
            // Caught inside the callback, so the expected error does not reach run_script and the
            // run still counts as successful.
            try {
                validated(run, 1);
            } catch (const RTException& e) {
                message = e.message() ? e.message() : "";
            }
        })) << raised();
        return message;
    }
};

// ---- windows ----

TEST_F(PlotMeshJob, AZoomBesideTheDomainRaisesAtTheZoom) {
    // The third number of ZOOM is the size in both directions: ZOOM(2,0,1) covers x from 2 to 3
    // and y from 0 to 1, which misses the unit square in x only. The second case misses it in y
    // only, so each axis has its own message.
    struct Case {
        const char* zoom;
        const char* message;
    } cases[] = {
        {"ZOOM(2,0,1)", "Empty ZOOM Box(X)"},
        {"ZOOM(0,2,1)", "Empty ZOOM Box(Y)"},
    };
    for (const Case& c : cases)
        EXPECT_NE(validation_error(job("", kSquare, std::string("  CONTOUR(u) ") + c.zoom + "\n")).find(c.message),
                  std::string::npos)
            << c.zoom;
}

TEST_F(PlotMeshJob, TheKeepBoxWidensTheWindowByFivePercent) {
    solved(job("", kSquare, "  CONTOUR(u) ZOOM\n  CONTOUR(u) ZOOM(0.25,0.25,0.5)\n"), [](PDEData& run) {
        validated(run, 1);
        const PlotBase& whole = base_of(run, 1);
        EXPECT_DOUBLE_EQ(whole.zoombox.x0, 0);
        EXPECT_DOUBLE_EQ(whole.zoombox.x1, 1);
        EXPECT_DOUBLE_EQ(whole.keepbox.x0, -0.05);
        EXPECT_DOUBLE_EQ(whole.keepbox.y1, 1.05);
        EXPECT_NEAR(total_area(*whole.pmesh), 1, 1e-12);

        PlotMesh& zoomed = validated(run, 2);
        const PlotBase& window = base_of(run, 2);
        EXPECT_DOUBLE_EQ(window.keepbox.x0, 0.225);
        EXPECT_DOUBLE_EQ(window.keepbox.x1, 0.775);
        // Trimmed: every cell reaches into the keep box, and the copy is smaller.
        for (int c = 1; c <= zoomed.ncells; ++c) {
            // A corner inside the box is enough. Otherwise a side must cross the box, since a cell
            // can overlap it with all three corners outside.
            bool reaches = false;
            for (int k = 1; k <= 3; ++k) reaches = reaches || window.keepbox.contains(zoomed.pos[zoomed.nodix(c, k)]);
            DPoint2 a, b;
            for (int k = 1; k <= 3 && !reaches; ++k) {
                const DPoint3& p = zoomed.pos[zoomed.nodix(c, k)];
                // k % 3 + 1 steps 1 to 2, 2 to 3 and 3 back to 1, so the three sides close the
                // triangle.
                const DPoint3& q = zoomed.pos[zoomed.nodix(c, k % 3 + 1)];
                // A result of 4 is taken as the segment missing the box altogether; any other
                // result means that part of the side lies in it.
                reaches = window.keepbox.clip_segment(a, b, {p.x, p.y}, {q.x, q.y}) != 4;
            }
            EXPECT_TRUE(reaches) << c;
        }
        // The keep box covers 0.55 * 0.55 = 0.3025 of the unit square. Cells straddling its edge
        // add to that, so the bound is loose and only shows that outer cells were dropped.
        EXPECT_LT(total_area(zoomed), 0.9);
    });
}

TEST_F(PlotMeshJob, ARegridStalesEveryBaseANewSolutionOnlyTheDeformedOnes) {
    solved(job("", kSquare, "  CONTOUR(u)\n  CONTOUR(u) ON GRID(x,y)\n"), [](PDEData& run) {
        validated(run, 1);
        validated(run, 2);
        PlotBase::invalidate_ongrids(*run.plot_bases);
        EXPECT_TRUE(base_of(run, 1).pvalid);
        EXPECT_FALSE(base_of(run, 2).pvalid);
        // Made valid again so that the next call has a flag to clear on both bases; otherwise base
        // 2 would pass the last check with its old state.
        validated(run, 2);
        PlotBase::invalidate_plotmeshes(*run.plot_bases);
        EXPECT_FALSE(base_of(run, 1).pvalid);
        EXPECT_FALSE(base_of(run, 2).pvalid);
    });
}

// ---- plot meshes ----

TEST_F(PlotMeshJob, PlotMeshesOfEveryBasisPassTheMeshChecks) {
    // The number of pieces is the square of the order: a side divided into p parts cuts a triangle
    // into p * p smaller ones, giving 1, 4 and 9.
    struct Case {
        const char* name;
        const char* select;
        const char* boundaries;
        int pieces;          // sub-cells per computational cell
        bool straight;       // the areas add up to the unit square's
    } cases[] = {
        {"P1", "  ORDER=1\n", kSquare, 1, true},
        {"P2", "  ORDER=2\n", kSquare, 4, true},
        {"P3", "  ORDER=3\n", kSquare, 9, true},
        {"curved P2", "  ORDER=2\n", kQuarterDisc, 4, false},
        {"two materials", "  ORDER=2\n", kTwoMaterials, 4, true},
    };
    for (const Case& c : cases) {
        solved(job(c.select, c.boundaries, "  GRID(x,y,0)\n"), [&](PDEData& run) {
            PlotMesh& plot = validated(run, 1);
            // A null result means that no check found anything to report; the flags ask for
            // positive areas and for neighbours that share their side.
            EXPECT_EQ(plot.check_mesh("plot mesh test", 0x08 | 0x10 | 0x01), nullptr) << c.name;
            EXPECT_EQ(plot.ncells, c.pieces * live_cells(*run.comp_mesh)) << c.name;
            EXPECT_EQ(plot.ubasis->id, basis_id::tri3) << c.name;
            // Plot data are evaluated through the reference cell, and a zero there makes
            // build_contour_data raise an error.
            for (int i = 1; i <= plot.ncells; ++i) EXPECT_GT(plot.REFCELL[i], 0) << c.name;
            // Straight pieces cannot fill the disc exactly, so the curved case skips the area and
            // counts nodes on the arc. The return leaves only this lambda, and the loop goes on
            // with the next case.
            if (c.straight) {
                EXPECT_NEAR(total_area(plot), 1, 1e-12) << c.name;
                return;
            }
            // The new side nodes lie on the arc: one between each two of the arc's nodes.
            auto on_arc = [](const CoreMesh& m) {
                int count = 0;
                for (int n = 1; n <= m.nnodes; ++n) count += std::fabs(std::hypot(m.pos[n].x, m.pos[n].y) - 1) < 1e-9;
                return count;
            };
            // n nodes along the arc leave n - 1 gaps and each gap gains one node, so 5 nodes would
            // become 2 * 5 - 1 = 9. A new node placed on the chord would have a radius below 1 and
            // be left out of the count.
            EXPECT_EQ(on_arc(plot), 2 * on_arc(*run.comp_mesh) - 1) << c.name;
        });
    }
}

TEST_F(PlotMeshJob, RefinementFollowsTheSampleCount) {
    solved(job("  ORDER=1\n", kSquare, "  GRID(x,y,0)\n  CONTOUR(u) POINTS=10\n"), [](PDEData& run) {
        // With linear cells and no sample count to meet, neither linearisation nor refinement adds
        // anything, so there is one plot cell for each live cell.
        EXPECT_EQ(validated(run, 1).ncells, live_cells(*run.comp_mesh));
        PlotMesh& refined = validated(run, 2);
        // Cells of at most (1.1 / 10)^2 / 2, the keep box's extent over the count.
        for (int c = 1; c <= refined.ncells; ++c) EXPECT_LE(cell_area(refined, c), 0.5 * 0.11 * 0.11) << c;
        // The area limit is 0.5 * 0.11 * 0.11 = 0.00605, so covering the unit square takes at
        // least 166 cells. The check for 100 shows that refinement really ran.
        EXPECT_GT(refined.ncells, 100);
        EXPECT_NEAR(total_area(refined), 1, 1e-12);
        EXPECT_EQ(refined.check_mesh("refined", 0x08 | 0x10 | 0x01), nullptr);
    });
}

// The mesh is built by hand, without a run, so the starting triangle is known: area 0.5 and
// reference cell 7.
TEST(PlotMeshRefinement, StopsAfterTenPassesWithThePiecesInTheirParentsCell) {
    init_mesh_tables_once();
    PlotMesh plot(nullptr, 2, nullptr);
    const int a = plot.new_node({0, 0, 0}, 0), b = plot.new_node({1, 0, 0}, 0), c = plot.new_node({0, 1, 0}, 0);
    plot.REFCELL[plot.new_cell2d(a, b, c, 1)] = 7;
    PlotBase base(nullptr, 1);
    // Asks for cells of about 5e-9. Ten halvings of 0.5 only get down to about 4.9e-4, so the
    // limit on passes has to end the refinement.
    const double size = 1e-4;
    base.refine_2d_plotmesh(plot, size);
    // Every cell is still larger than the size asks: the passes ran out first.
    for (int k = 1; k <= plot.ncells; ++k) EXPECT_GT(std::fabs(cell_area(plot, k)), 0.5 * size * size) << k;
    // 1024 is 2^10, the count reached if each of ten passes at least doubles the number of cells.
    EXPECT_GE(plot.ncells, 1024);
    EXPECT_EQ(plot.check_mesh("refined", 0x08 | 0x10 | 0x01), nullptr);
    // The pieces keep their parent's reference cell, the new nodes their place.
    for (int k = 1; k <= plot.ncells; ++k) EXPECT_EQ(plot.REFCELL[k], 7) << k;
    for (int n = 1; n <= plot.nnodes; ++n) EXPECT_EQ(plot.REFPOS[n].x, plot.pos[n].x) << n;
}

TEST_F(PlotMeshJob, OnRegionCopiesExactlyTheListedRegionsCells) {
    solved(job("", kTwoMaterials, "  GRID(x,y,0) ON REGION 2\n"), [](PDEData& run) {
        PlotMesh& plot = validated(run, 1);
        const CompMesh& mesh = *run.comp_mesh;
        // Sets, because several plot cells can come from one computational cell. The comparison
        // then holds whatever the number of pieces, and it catches missing cells as well as extra
        // ones.
        std::set<int> copied, wanted;
        for (int i = 1; i <= plot.ncells; ++i) copied.insert(plot.REFCELL[i]);
        for (int c = 1; c <= mesh.ncells; ++c)
            if ((mesh.cellflags[c] & CellFlag::LIVE) && mesh.cellreg[c] == 2) wanted.insert(c);
        EXPECT_EQ(copied, wanted);
        // Region 2 is the strip from x = 0.5 to 1 at full height, so its area is 0.5.
        EXPECT_NEAR(total_area(plot), 0.5, 1e-12);
    });
}

TEST_F(PlotMeshJob, TwoMaterialsGetSeparateNodesAlongTheirInterface) {
    solved(job("", kTwoMaterials, "  CONTOUR(k) POINTS=4\n"), [](PDEData& run) {
        PlotMesh& plot = validated(run, 1);
        int negative = 0;
        for (int c = 1; c <= plot.ncells; ++c)
            for (int k = 1; k <= 3; ++k) {
                // The sign of the link carries the material: positive for a neighbour of the same
                // material, zero for no neighbour, and negative for a neighbour across an
                // interface, whose cell number is -d.
                const int d = plot.nabor(c, k);
                if (d >= 0) {
                    if (d > 0) { EXPECT_EQ(plot.cellmat[d], plot.cellmat[c]) << c; }
                    continue;
                }
                ++negative;
                EXPECT_NE(plot.cellmat[-d], plot.cellmat[c]) << c;
                // The link has to be mutual: cell -d must hold -c in one of its slots, negative as
                // well.
                EXPECT_EQ(plot.nabor_slot(-d, -c) > 0, true) << c;
            }
        // Without this the checks above would pass on a mesh where the interface links were lost
        // and none was negative.
        EXPECT_GT(negative, 0);
        // No node on the line x = 0.5 serves both materials.
        for (int n = 1; n <= plot.nnodes; ++n) {
            std::set<int> materials;
            for (int i = 1; i <= plot.nodecells[n].length(); ++i) materials.insert(plot.cellmat[plot.nodecells[n][i]]);
            EXPECT_EQ(materials.size(), 1u) << n;
        }
        // Each copy of an interface node keeps its own side's value.
        DVector data;
        PlotRange range;
        fit_fixture::BoundEvaluator bound(run);
        base_of(run, 1).build_contour_data(data, range, forms_of(run, 1), bound.e, false, false);
        for (int n = 1; n <= plot.nnodes; ++n) {
            // Any cell at the node will do, since the loop above found that all of them have the
            // same material.
            const int cell = plot.nodecells[n][1];
            EXPECT_DOUBLE_EQ(data[n], run.comp_mesh->cellreg[plot.REFCELL[cell]] == 2 ? 2 : 1) << n;
        }
        EXPECT_EQ(range.data_min, 1);
        EXPECT_EQ(range.data_max, 2);

        // The whole copy of the exports keeps shared interface nodes: each takes the
        // value of the lowest-numbered cell that holds it.
        PlotBase& base = base_of(run, 1);
        // Replaces the mesh the base owned, so plot from above must not be used past this point.
        base.pmesh = base.copy_pmesh(*run.comp_mesh, true);
        const PlotMesh& whole = *base.pmesh;
        base.build_contour_data(data, range, forms_of(run, 1), bound.e, false, false);
        int shared = 0;
        for (int n = 1; n <= whole.nnodes; ++n) {
            std::set<int> cells, materials;
            for (int i = 1; i <= whole.nodecells[n].length(); ++i) {
                cells.insert(whole.nodecells[n][i]);
                materials.insert(whole.cellmat[whole.nodecells[n][i]]);
            }
            shared += materials.size() > 1;
            // A std::set is ordered, so its first element is the lowest cell number, whatever
            // order nodecells lists them in.
            const int first = *cells.begin();
            EXPECT_DOUBLE_EQ(data[n], run.comp_mesh->cellreg[whole.REFCELL[first]] == 2 ? 2 : 1) << n;
        }
        // Shows that this copy does contain nodes used by both materials; otherwise the rule of
        // the lowest cell would not have been tested.
        EXPECT_GT(shared, 0);
    });
}

// ---- plot data ----

TEST_F(PlotMeshJob, PlotDataFollowTheReferenceCells) {
    solved(job("  ORDER=2\n", kSquare, "  CONTOUR(u)\n  CONTOUR(3)\n"), [](PDEData& run) {
        PlotMesh& plot = validated(run, 1);
        fit_fixture::BoundEvaluator bound(run);
        DVector data;
        PlotRange range;
        ASSERT_TRUE(base_of(run, 1).build_contour_data(data, range, forms_of(run, 1), bound.e, false, false));
        // The quadratic basis holds u = x^2 + 3y^2 exactly; each node is sampled a
        // thousandth of the way towards its cell's vertices.
        for (int n = 1; n <= plot.nnodes; ++n) {
            // The solution is compared at the reference position, the place in the computational
            // mesh where the node's value is taken, and not at the drawn position.
            const DPoint3& p = plot.REFPOS[n];
            EXPECT_NEAR(data[n], p.x * p.x + 3 * p.y * p.y, 1e-3) << n;
        }
        EXPECT_NEAR(range.data_max, 4, 1e-3);
        // The value is sampled slightly inside the cell, but the position reported is that of the
        // node itself, hence the much tighter tolerance here than for the value.
        EXPECT_NEAR(range.max_at.x, 1, 1e-12);
        EXPECT_NEAR(range.max_at.y, 1, 1e-12);
        DVector ones;
        ones.resize(plot.nnodes, plot.nnodes);
        ones.fill(1);
        // The integral of 1 is the area. The empty second vector leaves the integrand unweighted,
        // where the cylindrical test passes 2*pi*r.
        EXPECT_NEAR(plot.integrate_nodal(ones, DVector()), total_area(plot), 1e-14);

        // A constant: both extremes at the first node evaluated.
        PlotMesh& flat = validated(run, 2);
        ASSERT_TRUE(base_of(run, 2).build_contour_data(data, range, forms_of(run, 2), bound.e, false, false));
        EXPECT_EQ(range.data_min, 3);
        EXPECT_EQ(range.data_max, 3);
        // Later nodes only equal the first value and must not displace it, so both extremes stay
        // at the first corner of cell 1.
        const DPoint3& first = flat.pos[flat.nodix(1, 1)];
        EXPECT_EQ(range.min_at.x, first.x);
        EXPECT_EQ(range.min_at.y, first.y);
        EXPECT_EQ(range.max_at.x, first.x);
        EXPECT_EQ(range.max_at.y, first.y);

        // Breaks the map from plot cell to computational cell on purpose. It comes last because
        // the mesh is no good for further data after this.
        flat.REFCELL[2] = 0;
        try {
            base_of(run, 2).build_contour_data(data, range, forms_of(run, 2), bound.e, false, false);
            ADD_FAILURE() << "no error";
        } catch (const RTException& e) {
            EXPECT_NE(std::string(e.message()).find("Invalid Plot Cell Map"), std::string::npos) << e.message();
        }
    });
}

TEST_F(PlotMeshJob, CylindricalPlotMeshesStayOffTheAxisAndIntegrateTheBody) {
    solved(job("", kSquare, "  CONTOUR(u)\n", "COORDINATES XCYLINDER('X','Y')\n"), [](PDEData& run) {
        PlotMesh& plot = validated(run, 1);
        // The square has a side on y = 0, which is the axis of rotation in these coordinates. The
        // reference points must keep at least this distance from it.
        const double fuzz = run.comp_mesh->domain->bounds.fuzz;
        ASSERT_GT(fuzz, 0);
        DVector ones, radius;
        ones.resize(plot.nnodes, plot.nnodes);
        radius.resize(plot.nnodes, plot.nnodes);
        for (int n = 1; n <= plot.nnodes; ++n) {
            EXPECT_GE(plot.REFPOS[n].y, fuzz) << n;
            ones[n] = 1;
            // The circumference at radius y, so the integral over the square is that of 2*pi*y for
            // y from 0 to 1, which is pi.
            radius[n] = 2 * M_PI * plot.pos[n].y;
        }
        // The unit square turned about the x axis: a cylinder of radius 1 and length 1,
        // less the sliver the axis correction lifts off the axis (REFPOS measures).
        EXPECT_NEAR(plot.integrate_nodal(ones, radius), M_PI, 10 * fuzz);
    });
}

TEST_F(PlotMeshJob, AMatrixIsLaidAlongXAndItsVsArraysMustMatchIt) {
    const std::string definitions =
        "  M = MATRIX((1, 2), (3, 4), (5, 6))\n  Row = MATRIX((1, 2, 3))\n"
        "  xs = ARRAY(0, 1, 2)\n  ys = ARRAY(0, 0.5)\n  short = ARRAY(1, 2)\n";
    // The first plot fits its arrays and the second has a matrix of a single row. The third gives
    // 2 values for the 3 rows along x, and the fourth gives 3 values for the 2 columns along y.
    const std::string plots =
        "  CONTOUR(M) VS xs VS ys\n  CONTOUR(Row)\n  CONTOUR(M) VS short VS ys\n  CONTOUR(M) VS xs VS xs\n";
    solved(job("", kSquare, plots, "", definitions), [](PDEData& run) {
        fit_fixture::BoundEvaluator bound(run);
        DVector data;
        PlotRange range;
        PlotBase& lattice = base_of(run, 1);
        ASSERT_TRUE(lattice.validate_plotmesh(*run.comp_mesh, bound.e));
        // The lattice is read only after this call, which is also where arrays of the wrong length
        // are refused.
        ASSERT_TRUE(lattice.build_contour_data(data, range, forms_of(run, 1), bound.e, false, false));
        // 3 rows along x: 3 columns of 2 nodes, 4 triangles; M(i, j) at (xs[i], ys[j]).
        const PlotMesh& plot = *lattice.pmesh;
        ASSERT_EQ(plot.nnodes, 6);
        EXPECT_EQ(plot.ncells, 4);
        const double xs[] = {0, 1, 2}, ys[] = {0, 0.5};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) {
                // Nodes are numbered up each column of constant x before moving to the next: i =
                // 2, j = 1 gives node 3 at (1, 0), and its value is 2 * 1 + 1 = 3, the entry M(2,
                // 1).
                const int n = (i - 1) * 2 + j;
                EXPECT_EQ(plot.pos[n].x, xs[i - 1]) << n;
                EXPECT_EQ(plot.pos[n].y, ys[j - 1]) << n;
                EXPECT_EQ(data[n], 2 * (i - 1) + j) << n;
            }
        for (int c = 1; c <= plot.ncells; ++c) EXPECT_GT(cell_area(plot, c), 0) << c;
        EXPECT_EQ(range.data_min, 1);
        EXPECT_EQ(range.data_max, 6);

        // A single row spans no area to contour. That is reported by returning false, while the
        // mismatched arrays below raise an error.
        EXPECT_FALSE(base_of(run, 2).build_contour_data(data, range, forms_of(run, 2), bound.e, false, false));
        struct Case {
            int plot;
            const char* message;
        } cases[] = {
            {3, "VS array of 2 values against a matrix of 3 rows"},
            {4, "VS array of 3 values against a matrix of 2 columns"},
        };
        for (const Case& c : cases) {
            std::string message;
            try {
                base_of(run, c.plot).build_contour_data(data, range, forms_of(run, c.plot), bound.e, false, false);
            } catch (const RTException& e) {
                message = e.message() ? e.message() : "";
            }
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    });
}

// ---- plot coordinates ----

TEST_F(PlotMeshJob, ADeformedGridByXAndYLeavesEveryNodeInPlace) {
    // Both plots ask for the same number of points so that their meshes refine alike and node n of
    // one can be compared with node n of the other.
    solved(job("", kSquare, "  CONTOUR(u) POINTS=4\n  CONTOUR(u) POINTS=4 ON GRID(x,y)\n"), [](PDEData& run) {
        PlotMesh& plain = validated(run, 1);
        PlotMesh& moved = validated(run, 2);
        ASSERT_EQ(plain.nnodes, moved.nnodes);
        for (int n = 1; n <= plain.nnodes; ++n) {
            EXPECT_NEAR(moved.pos[n].x, plain.pos[n].x, 1e-14) << n;
            EXPECT_NEAR(moved.pos[n].y, plain.pos[n].y, 1e-14) << n;
        }
        EXPECT_NEAR(base_of(run, 2).zoombox.x1, 1, 1e-14);
        // The window of a plot on a deformed grid is not widened: the plain plot of the same
        // square has its keep box start at -0.05.
        EXPECT_NEAR(base_of(run, 2).keepbox.y0, 0, 1e-14);
    });
}

TEST_F(PlotMeshJob, AVectorPlotWithTwoPointsGetsAThreeByThreeGrid) {
    solved(job("  ORDER=2\n", kSquare, "  VECTOR(grad(u)) POINTS=2\n"), [](PDEData& run) {
        PlotMesh& plot = validated(run, 1);
        const PlotBase& base = base_of(run, 1);
        EXPECT_DOUBLE_EQ(base.vxspace, 1);
        EXPECT_DOUBLE_EQ(base.vyspace, 1);
        // Of (-0.5, 0.5, 1.5) x (-0.5, 0.5, 1.5) only the centre lies in the square.
        ASSERT_EQ(base.vectorpoints.length(), 1);
        EXPECT_DOUBLE_EQ(base.vectorpoints[1].x, 0.5);
        EXPECT_DOUBLE_EQ(base.vectorpoints[1].y, 0.5);
        // The cell found to hold the arrow's point must also be marked.
        EXPECT_TRUE(base.cellmarks.test(base.vectorcells[1]));
        // The vector at every node, exactly at its reference point: grad(x^2 + 3y^2).
        DPoint2Vector arrows;
        PlotRange range;
        fit_fixture::BoundEvaluator bound(run);
        ASSERT_TRUE(base_of(run, 1).build_vector_data(*run.comp_mesh, arrows, range, forms_of(run, 1), bound.e));
        for (int n = 1; n <= plot.nnodes; ++n) {
            EXPECT_NEAR(arrows[n].x, 2 * plot.REFPOS[n].x, 1e-9) << n;
            EXPECT_NEAR(arrows[n].y, 6 * plot.REFPOS[n].y, 1e-9) << n;
        }
        // The longest arrow is at (1,1), where the gradient is (2, 6) and its length is sqrt(40),
        // about 6.32. The shortest is at the origin, where the gradient vanishes.
        EXPECT_NEAR(range.data_max, std::hypot(2, 6), 1e-9);
        EXPECT_NEAR(range.data_min, 0, 1e-9);
    });
}

// ---- validation ----

TEST_F(PlotMeshJob, AValidBaseDoesNoWork) {
    solved(job("", kSquare, "  CONTOUR(u)\n"), [](PDEData& run) {
        PlotMesh* first = &validated(run, 1);
        // The same address shows that the second validation kept the mesh instead of building
        // another.
        EXPECT_EQ(&validated(run, 1), first);
        PlotBase& base = base_of(run, 1);
        base.pvalid = false;
        // A base that holds a matrix lattice keeps its mesh even when marked stale, so validation
        // must succeed and leave the pointer as it was.
        base.matrixgrid = true;
        fit_fixture::BoundEvaluator bound(run);
        EXPECT_TRUE(base.validate_plotmesh(*run.comp_mesh, bound.e));
        EXPECT_EQ(base.pmesh.get(), first);
    });
}

TEST_F(PlotMeshJob, A2DPlotFormInA1DProblemIsRefused) {
    // Written out in full because job() has no form for this: its boundaries are 2D outlines,
    // while a 1D region is bounded by points.
    const std::string text =
        "TITLE 'line'\nCOORDINATES CARTESIAN1\nSELECT\n  NGRID=4\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 8\n"
        "BOUNDARIES\n  REGION 1\n    START(0) POINT VALUE(u)=0 LINE TO (1) POINT VALUE(u)=0\nPLOTS\n  CONTOUR(u)\nEND\n";
    EXPECT_NE(validation_error(text).find("This Plot Form is not supported in 1D"), std::string::npos);
}

// ---- the plot-mesh pass ----

TEST_F(PlotMeshJob, PlotMeshesDoNotDependOnTheWorkerCount) {
    // The plots cover different routes through mesh building: plain refinement, a trimmed window,
    // arrow points, a single region, separated materials and a deformed grid.
    const std::string plots =
        "  CONTOUR(u) POINTS=5\n  CONTOUR(u) POINTS=7 ZOOM(0.2,0.2,0.5)\n  VECTOR(grad(u)) POINTS=6\n"
        "  CONTOUR(u) ON REGION 2\n  CONTOUR(k) POINTS=9\n  CONTOUR(u) POINTS=4 ON GRID(x+0.1*y,y)\n";
    // Every number of every base's plot mesh and of its contour data, base by base.
    auto meshes = [&](int threads) {
        std::vector<double> numbers;
        solved(job("  ORDER=2\n  THREADS=" + std::to_string(threads) + "\n", kTwoMaterials, plots), [&](PDEData& run) {
            NVector list;
            for (int k = 1; k <= run.plots->count(); ++k) list.push(static_cast<uint16_t>(k));
            fit_fixture::BoundEvaluator bound(run);
            // All the bases go through the mesh pass in one call, so that with 8 threads the work
            // can be shared out. The numbers are then gathered on this thread in plot order, which
            // keeps the two lists comparable.
            DoPlot::get_mesh_list(run, list, "Plots", bound.e);
            for (int k = 1; k <= run.plots->count(); ++k) {
                PlotBase& base = base_of(run, k);
                ASSERT_TRUE(base.pvalid) << k;
                // Whichever worker built the mesh, the base has to be back with the run's own slot
                // when the pass ends.
                EXPECT_EQ(base.thread, run.slot_index) << k;
                const PlotMesh& plot = *base.pmesh;
                for (int n = 1; n <= plot.nnodes; ++n)
                    numbers.insert(numbers.end(), {plot.pos[n].x, plot.pos[n].y, plot.REFPOS[n].x, plot.REFPOS[n].y});
                for (int c = 1; c <= plot.ncells; ++c)
                    numbers.insert(numbers.end(), {double(plot.REFCELL[c]), double(plot.nodix(c, 1)),
                                                   double(plot.nodix(c, 2)), double(plot.nodix(c, 3)),
                                                   double(plot.nabor(c, 1)), double(plot.nabor(c, 2))});
                // Vector plots contribute their mesh only, as the contour data below do not apply
                // to them.
                if (base.vectors) continue;
                DVector data;
                PlotRange range;
                base.build_contour_data(data, range, forms_of(run, k), bound.e, false, false);
                for (int n = 1; n <= data.length(); ++n) numbers.push_back(data[n]);
            }
        });
        return numbers;
    };
    const std::vector<double> one = meshes(1);
    // Two empty lists would compare equal, so this makes sure that the first run really delivered
    // numbers.
    ASSERT_GT(one.size(), 1000u);
    // An exact comparison with no tolerance: the order of nodes and cells and each coordinate and
    // value must match to the last bit, not just describe an equivalent mesh.
    EXPECT_TRUE(one == meshes(8));
}

}  // namespace
