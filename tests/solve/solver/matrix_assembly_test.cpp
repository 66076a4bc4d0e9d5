// The Jacobian of analysed descriptors on meshes of their domains, built as a Newton
// step builds it: against the stiffness matrix of the Laplacian, against finite
// differences of the residual (in a time step too), across worker counts, and its value
// rows.
#include "solve/solver/coupling.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/service_threads.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/int_pair_list.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/tied_columns.h"
#include "solve/solver/time_step_fixture.h"

namespace {

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using fit_fixture::quad_mesh;

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{1, 1, 0}, DPoint3{0, 1, 0}};
const char* const kUnscaled = "  SCALING=0\n  FULLBMATRIX\n";

MasterMatrix& map_u(PDEData& run) {
    run.active_variables.resize(0);
    run.active_variables.push(1);
    run.active_equations.resize(0);
    run.active_equations.push(1);
    run.active_count = 1;
    run.bcs_tabulated = false;
    Loading::map_active_coefficients(run);
    Loading::map_master(run);
    return *run.master_matrix;
}

std::string square(const char* conditions) {
    return std::string("  REGION 1\n    START(0,0) ") + conditions + " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
}

// Pseudo-random values of u in [-1, 1].
void random_u(PDEData& run, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(-1, 1);
    DVector& u = run.uset->values[1];
    for (int k = 1; k <= u.length(); ++k) u[k] = value(generator);
}

// The P1 Laplacian on a grid of right triangles: -1 along an interior grid line, -1/2
// along the boundary, 0 across the diagonals, the diagonal the negative row sum; the
// matrix is that up to its sign, so every row sums to 0 without conditions.
TEST_F(AnalysisJob, ThePoissonMatrixIsTheStiffnessMatrix) {
    std::string text = descriptor(kUnscaled, "  u\n", "", "  div(grad(u)) + 1 = 0\n", square("NATURAL(u)=0"));
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        CompMesh& mesh = quad_mesh(run, kSquare, 2, 2, 1);
        MasterMatrix& mm = map_u(run);
        Coupling::build_matrix(run, *run.uset, 0);
        const int n = mesh.nnodes;
        auto row_of = [&](int node) { return mm.row_map[1][mesh.nodecoflist[1][node]]; };
        const double sign = mm.matrix.get(row_of(5), row_of(5)) > 0 ? 1 : -1;
        for (int p = 1; p <= n; ++p) {
            double off = 0;
            for (int q = 1; q <= n; ++q) {
                if (q == p) continue;
                const DPoint3 a = mesh.pos[p], b = mesh.pos[q];
                const bool along_x = std::fabs(a.y - b.y) < 1e-12 && std::fabs(std::fabs(a.x - b.x) - 0.5) < 1e-12;
                const bool along_y = std::fabs(a.x - b.x) < 1e-12 && std::fabs(std::fabs(a.y - b.y) - 0.5) < 1e-12;
                const bool on_boundary = (along_x && (a.y == 0 || a.y == 1)) || (along_y && (a.x == 0 || a.x == 1));
                const double k = along_x || along_y ? (on_boundary ? -0.5 : -1.0) : 0.0;
                off += k;
                EXPECT_NEAR(mm.matrix.get(row_of(p), row_of(q)), sign * k, 1e-13) << p << "," << q;
            }
            EXPECT_NEAR(mm.matrix.get(row_of(p), row_of(p)), -sign * off, 1e-13) << p;
        }
    })));
}

// The set of every field and global equation of the descriptor, by variable, with
// each field variable sized to the mesh, mapped.
MasterMatrix& map_all(PDEData& run) {
    const EquationList& equations = run.formulas->equations;
    const int fields = run.formulas->field_count(), globals = run.formulas->global_count();
    run.uset->size(fields, globals, false, nullptr);
    for (int v = 1; v <= fields; ++v) {
        run.uset->values[v].resize(run.comp_mesh->meshdof);
        run.uset->values[v].fill(0);
    }
    run.active_variables.resize(0);
    run.active_equations.resize(0);
    for (int v = 1; v <= fields + globals; ++v)
        for (int q = 1; q <= equations.count(); ++q)
            if (equations[q].kind != equation_kind::constraint && equations[q].variable == v) {
                run.active_variables.push(static_cast<uint16_t>(v));
                run.active_equations.push(static_cast<uint16_t>(q));
                break;
            }
    run.active_count = run.active_variables.length();
    int constraints = 0;   // as the grid stage sizes them
    for (int q = 1; q <= equations.count(); ++q) constraints += equations[q].kind == equation_kind::constraint;
    run.kval.resize(constraints);
    run.bcs_tabulated = run.coefficients_mapped = false;
    Loading::map_active_coefficients(run);
    Loading::map_master(run);
    return *run.master_matrix;
}

// Pseudo-random values of every field variable and global of the set in [-1, 1].
void random_values(SolutionSet& set, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(-1, 1);
    for (int v = 1; v <= set.values.length(); ++v)
        for (double& x : set.values[v]) x = value(generator);
    for (double& g : set.globals) g = value(generator);
}

// A time-dependent descriptor is differentiated inside a second-order step: the three
// earlier levels hold values of their own, and the rates of the new level follow its
// values through the step's weights, as a Newton step of the time run changes them.
constexpr int kStepOrder = 2;

void start_time_levels(PDEData& run) {
    if (!run.time_dependent) return;
    time_step_test::start_step(run, kStepOrder);
    unsigned seed = 21;
    for (SolutionSet* level : {run.usetn.get(), run.usetm.get(), run.usetl.get()}) {
        level->copy_from(*run.uset, nullptr);
        random_values(*level, seed++);
    }
    TimeSolve::size_time(run);
}

// The time of the assembly, with the rates of the values when in a step.
double at_values(PDEData& run) {
    if (!run.time_state) return 0;
    TimeSolve::set_udot(run, kStepOrder);
    return run.time_state->time_new;
}

// Every row of the residual, scaled as the matrix's rows are, the integrals of the
// equations taken again at the values.
std::vector<double> all_rows(PDEData& run) {
    MasterMatrix& mm = *run.master_matrix;
    Fit::invalidate_fits(run, 1, nullptr);
    Residual::build_residual(run, *run.uset, false, true, at_values(run));
    return std::vector<double>(&mm.rhs[1], &mm.rhs[1] + mm.n_t);
}

// Column j of the Jacobian is (rhs(u) - rhs(u + eps e_j)) / eps in every row, for the
// columns of every field variable and global (eps = 1e-7 times the variable's range).
void expect_jacobian_of_residual(PDEData& run) {
    MasterMatrix& mm = map_all(run);
    random_values(*run.uset, 11);
    start_time_levels(run);
    Fit::invalidate_fits(run, 1, nullptr);
    Coupling::build_matrix(run, *run.uset, at_values(run));
    const std::vector<double> base = all_rows(run);
    const double largest = tied_columns::largest_entry(mm);
    auto expect_column = [&](double& value, double range, int column, const std::string& what) {
        const double eps = 1e-7 * range, saved = value;
        value += eps;
        const std::vector<double> moved = all_rows(run);
        value = saved;
        for (int r = 1; r <= mm.n_t; ++r) {
            const double difference = (base[static_cast<size_t>(r - 1)] - moved[static_cast<size_t>(r - 1)]) / eps;
            ASSERT_NEAR(mm.matrix.get(r, column), difference, 1e-6 * largest) << "row " << r << " " << what;
        }
    };
    const int fields = run.uset->values.length();
    for (int v = 1; v <= fields; ++v) {
        DVector& u = run.uset->values[v];
        for (int k = 1; k <= u.length(); ++k)
            if (const int column = mm.row_map[v][k])
                expect_column(u[k], run.urange[v], column, "variable " + std::to_string(v) + " coefficient " +
                                                               std::to_string(k));
    }
    for (int g = 1; g <= run.uset->globals.length(); ++g)
        if (const int column = mm.row_map[fields + g][1])
            expect_column(run.uset->globals[g], run.grange[g], column, "global " + std::to_string(g));
}

// One refinement of the cells at the corner (0, 0): the coefficients of the new nodes
// follow those of the old ones, so that node and coefficient numbers part.
void refine_at_origin(PDEData& run) {
    CompMesh& mesh = *run.comp_mesh;
    mesh.measure.resize(mesh.ncells);
    mesh.measure.fill(0);
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 3; ++k)
            if (mesh.pos[mesh.nodix(c, k)].x == 0 && mesh.pos[mesh.nodix(c, k)].y == 0) mesh.measure[c] = 1;
    ASSERT_GT(mesh.refine(1 << 20, false, 0.5, 0), 0);
}

TEST_F(AnalysisJob, TheJacobianIsTheDerivativeOfTheResidual) {
    struct Case {
        const char* name;
        const char* equation;
        std::string boundaries;
        const char* select = "";
        const char* variables = "  u\n";
        bool refined = false;
    } cases[] = {
        {"linear Poisson", "  div(grad(u)) + 1 = 0\n", square("VALUE(u)=0")},
        {"nonlinear conductivity", "  div((1+u^2)*grad(u)) + x = 0\n", square("VALUE(u)=0")},
        {"nonlinear flux outside", "  div(grad(u)) - u = 0\n", square("NATURAL(u)=u^2-x")},
        {"nonlinear value", "  div(grad(u)) + 1 = 0\n", square("VALUE(u)=x+0.2*u^2")},
        {"upwind convection, sign -1", "  div(grad(u)) + dot(vector(20,10), grad(u)) = 0\n", square("VALUE(u)=x"), "  UPWIND\n"},
        {"point value at a joint", "  div(grad(u)) - u = 0\n", square("POINT VALUE(u)=0.5*u^2+1 NATURAL(u)=u")},
        {"flux on an interface", "  div(grad(u)) - u = 0\n",
         "  REGION 'left'\n    START(0,0) VALUE(u)=0 LINE TO (0.5,0) NATURAL(u)=u^2+y LINE TO (0.5,1) VALUE(u)=0 "
         "LINE TO (0,1) TO CLOSE\n"
         "  REGION 'right'\n    START(0.5,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0.5,1) NATURAL(u)=u^2+y LINE TO CLOSE\n"},
        {"point value at a joint after a refinement", "  div(grad(u)) - u = 0\n",
         square("POINT VALUE(u)=0.5*u^2+1 NATURAL(u)=u"), "", "  u\n", true},
        // Value rows reach the value columns alone: u's value condition reads v where v
        // has one too.
        {"two coupled variables", "  u: div(grad(u)) - u*v = 0\n  v: div((1+u^2)*grad(v)) + u = 0\n",
         "  REGION 1\n    START(0,0) VALUE(u)=0.1*v VALUE(v)=x+0.2*u LINE TO (1,0) NATURAL(u)=u*v NATURAL(v)=u-v^2 "
         "LINE TO (1,1) TO (0,1) TO CLOSE\n", "", "  u v\n"},
        {"a global variable", "  u: div(grad(u)) + g*u = 0\n  g: g = INTEGRAL(u^2) + 1\n",
         square("VALUE(u)=x+g"), "", "  u\nGLOBAL VARIABLES\n  g\n"},
        {"a constraint", "  div(grad(u)) + x = 0\nCONSTRAINTS\n  INTEGRAL(u^2) = 1\n",
         square("NATURAL(u)=0"), "", "  u\n"},
        {"a time derivative with a coefficient of u", "  (1+u^2)*dt(u) = div((1+u^2)*grad(u)) + x\n",
         square("VALUE(u)=0.1*x") + "TIME 0 TO 1\n"},
        {"a global ordinary differential equation", "  u: dt(u) = div(grad(u)) + g\n  g: dt(g) = INTEGRAL(u^2) - g^2\n",
         square("VALUE(u)=x") + "TIME 0 TO 1\n", "", "  u\nGLOBAL VARIABLES\n  g\n"},
    };
    for (const Case& c : cases)
        for (int order : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " order " + std::to_string(order));
            std::string text = descriptor(std::string(kUnscaled) + c.select, c.variables, "", c.equation, c.boundaries);
            ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
                quad_mesh(run, kSquare, 2, 2, order);
                if (c.refined) refine_at_origin(run);
                expect_jacobian_of_residual(run);
            })));
        }
}

// Value conditions all round and on the interface x = 1/2 of two regions: the B rows
// hold the value rows alone, with the unscaled equation scale once per cell side
// through the node: twice on the outer boundary, four times on the interface (its ends
// take two outer sides and one interface side of two cells).
TEST_F(AnalysisJob, AValueRowIsTheEquationScaleOncePerIncidence) {
    const std::string interface =
        "  REGION 'left'\n    START(0,0) VALUE(u)=0 LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n"
        "  REGION 'right'\n    START(0.5,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n";
    for (bool with_interface : {false, true}) {
        SCOPED_TRACE(with_interface ? "interface" : "square");
        std::string text = descriptor(kUnscaled, "  u\n", "", "  div(grad(u)) + 1 = 0\n",
                                      with_interface ? interface : square("VALUE(u)=0"));
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            CompMesh& mesh = quad_mesh(run, kSquare, 4, 4, 1);
            MasterMatrix& mm = map_u(run);
            Coupling::build_matrix(run, *run.uset, 0);
            ASSERT_NE(run.bige[1], 0);
            const int rows = mm.n_i + mm.n_b;
            for (int n = 1; n <= mesh.nnodes; ++n) {
                const int r = mm.row_map[1][mesh.nodecoflist[1][n]];
                if (r <= mm.n_i) continue;
                const DPoint3 p = mesh.pos[n];
                const bool on_interface = with_interface && std::fabs(p.x - 0.5) < 1e-12;
                const double incidences = on_interface ? 4 : 2;
                for (int c = 1; c <= rows; ++c)
                    EXPECT_NEAR(mm.matrix.get(r, c), c == r ? incidences * std::fabs(run.bige[1]) : 0.0, 1e-12)
                        << "node " << n << " column " << c;
            }
        })));
    }
}

// The workers stage their blocks and the job thread enters them in cell order: one
// worker, four and eight give the same bits, GROUPLOAD on or off.
TEST_F(AnalysisJob, OneWorkerAndFourGiveTheSameMatrix) {
    std::vector<double> entries[6];
    double scales[6] = {};
    int slot = 0;
    for (const char* group : {"", "  GROUPLOAD OFF\n"})
        for (int threads : {1, 4, 8}) {
            std::string select = std::string("  THREADS=") + std::to_string(threads) + "\n" + group;
            std::string text = descriptor(select, "  u\n", "", "  div((1+u^2)*grad(u)) + 1 = 0\n", square("VALUE(u)=0"));
            ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
                ASSERT_EQ(run.job_thread->pool->worker_count(), threads);
                quad_mesh(run, kSquare, 8, 8, 2);
                MasterMatrix& mm = map_u(run);
                random_u(run, 5);
                Coupling::build_matrix(run, *run.uset, 0);
                const int rows = mm.matrix.nrow();
                for (int r = 1; r <= rows; ++r)
                    for (int c = 1; c <= rows; ++c) entries[slot].push_back(mm.matrix.get(r, c));
                scales[slot] = run.bige[1];
            })));
            ++slot;
        }
    ASSERT_FALSE(entries[0].empty());
    for (int k = 1; k < 6; ++k) {
        EXPECT_EQ(entries[0], entries[k]) << "run " << k;
        EXPECT_EQ(scales[0], scales[k]);
    }
}

// Each worker's chunk of cells is built by whichever thread takes it first, the job
// thread included: a coefficient holding an integral over the mesh gives the one-worker
// matrix at four, and a coefficient that fails in the right half of the mesh (its cells
// in several chunks) raises its error at any worker count.
TEST_F(AnalysisJob, ChunksBuiltByAnyThreadGiveTheOneWorkerMatrixAndItsErrors) {
    struct Case {
        const char* definitions;
        bool fails;
    };
    const Case cases[] = {
        {"  k = 1 + INTEGRAL(x^2)\n", false},
        {"  k = 1 + ln(0.6 - x)\n", true},
    };
    for (const Case& c : cases) {
        std::vector<double> entries[2];
        for (int slot = 0; slot < 2; ++slot) {
            const int threads = slot == 0 ? 1 : 4;
            std::string select = std::string("  THREADS=") + std::to_string(threads) + "\n";
            std::string text = descriptor(select, "  u\n", c.definitions, "  div(k*grad(u)) + 1 = 0\n", square("VALUE(u)=0"));
            ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
                quad_mesh(run, kSquare, 8, 8, 2);
                MasterMatrix& mm = map_u(run);
                if (c.fails) {
                    try {
                        Coupling::build_matrix(run, *run.uset, 0);
                        ADD_FAILURE() << "no error at " << threads << " workers";
                    } catch (const RTException& error) {
                        EXPECT_EQ(std::string(error.message()).rfind("Log of negative number", 0), 0u)
                            << error.message();
                    }
                    return;
                }
                Coupling::build_matrix(run, *run.uset, 0);
                const int rows = mm.matrix.nrow();
                for (int r = 1; r <= rows; ++r)
                    for (int col = 1; col <= rows; ++col) entries[slot].push_back(mm.matrix.get(r, col));
            })));
        }
        EXPECT_EQ(entries[0], entries[1]) << c.definitions;
    }
}

// What the file holds so far (the job log, still open).
std::string written(FILE* file) {
    std::fflush(file);
    std::ifstream in("/proc/self/fd/" + std::to_string(fileno(file)));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// DEBUG(TIMING) times the build in the job log, each worker's range too; PRINT(MATRIX)
// logs the scaled system with its count of stored entries.
TEST_F(AnalysisJob, TheBuildIsTimedAndThePrintedMatrixCounted) {
    const bool timing = report_flags::timing();
    std::string select = std::string(kUnscaled) + "  THREADS=2\n  DEBUG(TIMING)\n  PRINT(MATRIX)\n";
    std::string text = descriptor(select, "  u\n", "", "  div(grad(u)) + 1 = 0\n", square("VALUE(u)=0"));
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 2, 1, 1);   // four cells: some for each worker
        MasterMatrix& mm = map_u(run);
        ASSERT_NE(mm.job_log(), nullptr);
        Coupling::build_matrix(run, *run.uset, 0);
        const std::string log = written(mm.job_log());
        for (const char* line : {"Build_Matrix: Start Threads ", "Build_Matrix: End Threads ", "Build_Matrix: End BC's ",
                                 "Build_Matrix: Reduce ", "Exit Build_Matrix ", "Thread 1 MatrixThread[1,",
                                 "Thread 2 MatrixThread[", "SCALED JACOBIAN cycle=0"})
            EXPECT_NE(log.find(line), std::string::npos) << line;
        const std::string counted = format_text("Final Matrix %d Elements %d Zeroes\n", mm.matrix.scaled_entries(),
                                                mm.matrix.scaled_zeros());
        EXPECT_GT(mm.matrix.scaled_entries(), 0);
        EXPECT_NE(log.find(counted), std::string::npos) << counted;
    })));
    report_flags::set_timing(timing);
}


// The unit square meshed by the grid stage with its right side the image of its left.
// A Newton step moves each image coefficient with its master (weight 1), and the folded
// master rows and tie rows are built for that motion: moving a master and its images
// together changes the residual as the matrix columns of the master plus those of its
// images say, in every row (the tie rows stay 0). Columns outside the pairs are plain.
class PeriodicJob : public AnalysisJob {
protected:
    void SetUp() override {
        AnalysisJob::SetUp();
        init_mesh_tables_once();
        run_stages().gridgen = Control::do_gridgen;
    }
};

void expect_tied_jacobian_of_residual(PDEData& run) {
    map_all(run);
    const IntPairList& pairs = run.plain_domain->plist[1].coefficientpairs;
    ASSERT_GT(pairs.count(), 2);
    std::vector<std::vector<int>> tied(static_cast<size_t>(run.uset->values[1].length()) + 1);
    for (int q = 1; q <= pairs.count(); ++q) tied[static_cast<size_t>(pairs[q].key)].push_back(pairs[q].value);
    random_values(*run.uset, 11);
    Fit::invalidate_fits(run, 1, nullptr);
    Coupling::build_matrix(run, *run.uset, 0);
    tied_columns::expect_tied_columns(run, 1, tied, all_rows(run), all_rows);
}

TEST_F(PeriodicJob, ThePeriodicJacobianIsTheDerivativeOfTheResidual) {
    const std::string boundaries =
        "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) NATURAL(u)=0 LINE TO (1,1) VALUE(u)=0 LINE TO (0,1)"
        " NATURAL(u)=0 PERIODIC(x+1,y) LINE TO CLOSE\n";
    for (int order : {1, 2}) {
        SCOPED_TRACE("order " + std::to_string(order));
        const std::string select = std::string(kUnscaled) + "  NGRID=2\n  ORDER=" + std::to_string(order) + "\n";
        const std::string text = descriptor(select, "  u\n", "", "  div((1+u^2)*grad(u)) + x = 0\n", boundaries);
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            // The values and rules of the solve, which the analysis stage leaves unset.
            if (run.uset->values.length() < 1) run.uset->size(1, 0, false, nullptr);
            run.uset->values[1].resize(run.comp_mesh->meshdof, 0);
            run.order = order;
            Control::set_quadratures(run);
            expect_tied_jacobian_of_residual(run);
        })));
    }
}

}  // namespace
