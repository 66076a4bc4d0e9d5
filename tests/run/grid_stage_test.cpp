// The grid stage run on descriptors in a job: the stage's error limits, order, regrid
// switch and cell limit from their definitions at every stage, the run's sizes by
// problem kind, the mesh's links to the run's coefficient vectors and the steady status
// table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"
#include "output/plots/plot_list.h"
#include "run/control_parse.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/steady_status.h"
#include "solve/solver/solution_set.h"

namespace {

using grid_test::grid_stage;

// One region from 0 to 1. With the NGRID = 10 that rod() selects, the status table test below
// counts 10 cells and 11 nodes on it.
constexpr const char* kRodBoundary = "  REGION 1\n    START(0) LINE TO (1)\n";

// A rod of the variables and equations, with the SELECT lines and the sections after
// the boundaries.
std::string rod(const std::string& select, const std::string& variables = "  u\n",
                const std::string& equations = "  div(grad(u)) = 0\n", const std::string& after = "") {
    // The arguments are pasted in as they stand, so each must hold whole lines ending in a
    // newline. Text passed as variables may also open a further section, which is how the tests
    // add DEFINITIONS and GLOBAL VARIABLES ahead of EQUATIONS.
    return "TITLE 'rod'\nCOORDINATES cartesian1\nSELECT\n  NGRID = 10\n" + select + "VARIABLES\n" + variables +
           "EQUATIONS\n" + equations + "BOUNDARIES\n" + kRodBoundary + after + "END\n";
}

// Gives these tests a group name of their own; run_job comes from the base fixture.
class GridStage : public grid_test::GridJob {};

// The defaulted comparison is exact, doubles included, so expected limits must come out bit for
// bit. The field order matters as well: stage_values and the case tables fill the struct by
// position.
struct StageValues {
    double errlim = 0, xerrlim = 0, terrlim = 0;
    int order = 0, regrid = 0, cell_limit = 0;
    bool operator==(const StageValues&) const = default;
};

StageValues stage_values(const PDEData& run) {
    // The error limit and the order are read from the run's active_ fields, the other four from
    // fields of plain name. Keep the order of StageValues here, since two swapped doubles would
    // still compile.
    return {run.active_errlim, run.xerrlim, run.terrlim, run.active_order, run.regrid, run.cell_limit};
}

// GoogleTest finds this operator through the argument's type and uses it to print both sides of a
// failed comparison; without it the report would show raw bytes.
std::ostream& operator<<(std::ostream& out, const StageValues& v) {
    return out << "{" << v.errlim << ", " << v.xerrlim << ", " << v.terrlim << ", " << v.order << ", " << v.regrid
               << ", " << v.cell_limit << "}";
}

// The overrides are evaluated again at every stage: a staged run that keeps its parse
// takes stage 2's own limits, not those of stage 1.
TEST_F(GridStage, OverridesTakeEachStagesValue) {
    // The cell limit expected when the descriptor selects none.
    constexpr int kCells = 40000000;
    // At stage 2, ERRLIM = 1e-3/stage gives 5e-4 and XERRLIM = 1e-2*stage gives 2e-2. A limit left
    // out, or TERRLIM = 0, takes the value of ERRLIM at that stage. CELL_LIMIT = 900.7 is cut to
    // 900, not rounded to 901.
    struct Case {
        const char* select;
        StageValues first, second;
    } cases[] = {
        {"", {0.002, 0.002, 0.002, 3, 1, kCells}, {0.002, 0.002, 0.002, 3, 1, kCells}},
        {"  STAGES = 2\n  ERRLIM = 1e-3/stage\n", {1e-3, 1e-3, 1e-3, 3, 1, kCells}, {5e-4, 5e-4, 5e-4, 3, 1, kCells}},
        {"  ERRLIM 0.01\n", {0.01, 0.01, 0.01, 3, 1, kCells}, {0.01, 0.01, 0.01, 3, 1, kCells}},
        {"  STAGES = 2\n  ERRLIM = 1e-3/stage\n  XERRLIM = 1e-2*stage\n  TERRLIM = 0\n",
         {1e-3, 1e-2, 1e-3, 3, 1, kCells}, {5e-4, 2e-2, 5e-4, 3, 1, kCells}},
        {"  ERRLIM = STAGED(1e-2, 1e-3)\n", {1e-2, 1e-2, 1e-2, 3, 1, kCells}, {1e-3, 1e-3, 1e-3, 3, 1, kCells}},
        {"  ORDER = STAGED(1, 3)\n  REGRID = STAGED(1, 0)\n  CELL_LIMIT = STAGED(500, 900.7)\n",
         {0.002, 0.002, 0.002, 1, 1, 500}, {0.002, 0.002, 0.002, 3, 0, 900}},
    };
    for (const auto& c : cases) {
        std::string stopped;
        StageValues first, second;
        // The values are copied out inside the callback and compared after the job, so a mismatch
        // in one row does not keep the later rows from running. A job that fails ends the whole
        // test, because ASSERT_TRUE returns.
        ASSERT_TRUE(run_job(rod(c.select), [&](PDEData& run) {
            stopped = grid_stage(run);
            first = stage_values(run);
            // The stage is moved by hand and the overrides alone are evaluated again; grid_stage
            // is not called a second time. The STAGED rows without a STAGES line therefore also
            // reach their second value.
            run.stage = 2;
            Control::check_select_override(run);
            second = stage_values(run);
        })) << c.select;
        EXPECT_EQ(stopped, "") << c.select;
        EXPECT_EQ(first, c.first) << c.select;
        EXPECT_EQ(second, c.second) << c.select;
    }
}

// XERRLIM and TERRLIM read by name stand for the stage's limits: when the descriptor
// defines only ERRLIM, both are its value, not the ERRLIM selector's.
TEST_F(GridStage, ErrorLimitsReadByNameFollowErrlim) {
    // The rows cover no ERRLIM at all, the selector form without an equals sign, a definition, and
    // an expression: 2*5e-4 gives 1e-3 for XERRLIM, while TERRLIM keeps its own 1e-5.
    struct Case {
        const char* select;
        double xerrlim, terrlim;
    } cases[] = {
        {"", 0.002, 0.002},
        {"  ERRLIM 0.01\n", 0.01, 0.01},
        {"  ERRLIM = 1e-3\n", 1e-3, 1e-3},
        {"  ERRLIM = 2*5e-4\n  TERRLIM = 1e-5\n", 1e-3, 1e-5},
    };
    // Reading the limits through two definitions tests the names as a descriptor's expressions see
    // them, not the fields of the run.
    const char* variables = "  u\nDEFINITIONS\n  xl = XERRLIM\n  tl = TERRLIM\n";
    for (const auto& c : cases) {
        double xl = 0, tl = 0;
        ASSERT_TRUE(run_job(rod(c.select, variables), [&](PDEData& run) {
            // The lookup uses upper case although the descriptor writes xl and tl. No grid stage
            // is run first, so the names must already give the limits at this point.
            xl = run.evaluator->eval_param(Control::find_magic(run, "XL"));
            tl = run.evaluator->eval_param(Control::find_magic(run, "TL"));
        })) << c.select;
        EXPECT_DOUBLE_EQ(xl, c.xerrlim) << c.select;
        EXPECT_DOUBLE_EQ(tl, c.terrlim) << c.select;
    }
}

// An order that is not a whole number from 1 to 3 is refused where the value stands,
// in the stage that takes it.
TEST_F(GridStage, IllegalStagedOrdersAreRefused) {
    // Each row expects a message from one stage and an empty string from the other. STAGED(2, 2.5)
    // shows that a bad second value does not stop stage 1.
    struct Case {
        const char* order;
        const char* first, * second;
    } cases[] = {
        {"STAGED(1.5, 2)", "Illegal Polynomial Order", ""},
        {"STAGED(4, 2)", "Illegal Polynomial Order", ""},
        {"STAGED(0, 2)", "Illegal Polynomial Order", ""},
        {"STAGED(2, 2.5)", "", "Illegal Polynomial Order"},
    };
    for (const auto& c : cases) {
        std::string first, second;
        ASSERT_TRUE(run_job(rod(std::string("  STAGES = 2\n  ORDER = ") + c.order + "\n"), [&](PDEData& run) {
            first = grid_stage(run);
            // Once stage 1 is refused there is no stage 2 to try; second stays empty, as the first
            // three rows expect.
            if (!first.empty()) return;
            run.stage = 2;
            // grid_stage hands back its stop message as a string, but this direct call throws, so
            // the exception is turned into text for the same kind of comparison.
            try {
                Control::check_select_override(run);
            } catch (const RTException& e) {
                second = e.message();
            }
        })) << c.order;
        EXPECT_EQ(first, c.first) << c.order;
        EXPECT_EQ(second, c.second) << c.order;
    }
}

// What the sizing gives each kind of problem, and the defaults it fills where the
// descriptor left them unset.
TEST_F(GridStage, TheRunIsSizedByItsKind) {
    const std::string heat = "  div(grad(u)) = dt(u)\n";
    const std::string time_range = "TIME 0 TO 3\n";
    // The expected ENDTIME is 2.5, the greatest of these times, though it is neither the last one
    // listed nor the end of the time range, 3.
    const std::string plots = "PLOTS\n  FOR t = 0.5, 2.5, 1  ELEVATION(u)\n";
    const std::string global = "  u\nGLOBAL VARIABLES\n  g\n";
    // One variable, one global and one constraint make the three entries expected in bige and
    // rnorm; the constraint alone gives the single kval entry.
    const std::string with_global = "  u: div(grad(u)) = g\n  g: g = integral(u)\nCONSTRAINTS\n  integral(u) = 1\n";
    // Fields with initialisers come last so that rows for a single variable can leave them out. A
    // time range alone leaves endtime at 0: it is filled from the plot times, and a selected
    // ENDTIME of 5 wins over them.
    struct Case {
        const char* what;
        std::string text;
        int status_word, regrid_limit, sets;   // sets: eigenvector sets, else time levels sized
        double endtime, mergerr;
        int solved = 1, constraints = 0;       // bige and rnorm entries, kval entries
    } cases[] = {
        {"steady", rod("  GRIDLIMIT = 4\n"), 15, 4, 1, 0, 0.01},
        {"a global and a constraint", rod("", global, with_global), 15, 10, 1, 0, 0.01, 3, 1},
        {"time-dependent", rod("  MERGERR = 0.2\n", "  u\n", heat, time_range), 31, 10, 4, 0, 0.2},
        {"ENDTIME from the plot times", rod("", "  u\n", heat, time_range + plots), 31, 10, 4, 2.5, 0.01},
        {"ENDTIME selected", rod("  ENDTIME = 5\n", "  u\n", heat, time_range + plots), 31, 10, 4, 5, 0.01},
        {"MODES 10", rod("  MODES = 10\n", "  u\n", "  div(grad(u)) + lambda*u = 0\n"), 15, 10, 18, 0, 0.01},
    };
    for (const auto& c : cases) {
        // endtime and mergerr start at -1 because 0 is an expected endtime; a value that was not
        // copied cannot pass for it.
        struct Seen {
            std::string stopped;
            int status_word = 0, regrid_limit = 0, sets = 0, values = 0, rates = 0;
            int bige = 0, rnorm = 0, kval = 0, globals = 0;
            double endtime = -1, mergerr = -1;
        } seen;
        ASSERT_TRUE(run_job(c.text, [&](PDEData& run) {
            seen.stopped = grid_stage(run);
            seen.status_word = run.status_word;
            seen.regrid_limit = run.steady.regrid_limit;
            seen.endtime = run.endtime;
            seen.mergerr = run.mergerr;
            seen.bige = run.bige.length();
            seen.rnorm = run.rnorm.length();
            seen.kval = run.kval.length();
            seen.globals = run.uset->globals.length();
            // An eigenvalue run is measured through eigu instead of the time levels. Indexing is
            // from 1, so the count is also the index of the last set, and rates stays 0.
            if (run.eigenvalue) {
                seen.sets = run.eigu->count();
                seen.values = (*run.eigu)[seen.sets].values.length();
            } else {
                // Adds one for each level whose values list has its single variable. A steady run
                // sizes one of the four, a time-dependent run all four.
                for (SolutionSet* set : {run.uset.get(), run.usetn.get(), run.usetm.get(), run.usetl.get()})
                    seen.sets += set->values.length() == 1;
                seen.values = run.uset->values.length();
                seen.rates = run.uset->rates.length();
            }
        })) << c.what;
        EXPECT_EQ(seen.stopped, "") << c.what;
        EXPECT_EQ(seen.status_word, c.status_word) << c.what;
        EXPECT_EQ(seen.regrid_limit, c.regrid_limit) << c.what;
        EXPECT_EQ(seen.sets, c.sets) << c.what;
        EXPECT_EQ(seen.values, 1) << c.what;
        EXPECT_EQ(seen.rates, c.status_word == 31 ? 1 : 0) << c.what;
        EXPECT_DOUBLE_EQ(seen.endtime, c.endtime) << c.what;
        EXPECT_DOUBLE_EQ(seen.mergerr, c.mergerr) << c.what;
        EXPECT_EQ(seen.bige, c.solved) << c.what;
        EXPECT_EQ(seen.rnorm, c.solved) << c.what;
        EXPECT_EQ(seen.kval, c.constraints) << c.what;
        // What remains of the solved entries after the one variable and the constraints: 3 - 1 - 1
        // = 1 with the global, 1 - 1 - 0 = 0 in the other rows.
        EXPECT_EQ(seen.globals, c.solved - 1 - c.constraints) << c.what;
    }
}

// The mesh links every coefficient vector the run solves for, under the names the
// plots and exports use, and the numbering sizes each to the mesh's coefficients.
TEST_F(GridStage, TheMeshLinksTheRunsCoefficientVectors) {
    const std::string two = "  u\n  v\n";
    const std::string steady = "  u: div(grad(u)) = 0\n  v: div(grad(v)) = u\n";
    const std::string heat = "  u: div(grad(u)) = dt(u)\n  v: div(grad(v)) = dt(v)\n";
    const std::string modes = "  u: div(grad(u)) + lambda*u = 0\n  v: div(grad(v)) + lambda*v = 0\n";
    // firstu holds the position of a variable's first vector in the linked list, counted from 1.
    // In time each variable links six vectors in a row, so V starts at 7. Modes are grouped by set
    // instead, so varno alternates 1, 2, 1, 2 and V starts at 2.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        std::vector<int> firstu, varno;
    } cases[] = {
        {"steady", rod("", two, steady), {"U", "V"}, {1, 2}, {1, 2}},
        {"time-dependent",
         rod("", two, heat, "TIME 0 TO 1\n"),
         {"U.P", "U.N", "U.M", "U.L", "U.T", "U.TN", "V.P", "V.N", "V.M", "V.L", "V.T", "V.TN"},
         {1, 7},
         {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
        {"MODES 1", rod("  MODES = 1\n", two, modes), {"U#1", "V#1", "U#2", "V#2"}, {1, 2}, {1, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        struct Seen {
            std::string stopped;
            std::vector<std::string> names;
            std::vector<int> firstu, varno, counts;
            bool sized = true;
            int uav = -1;
        } seen;
        ASSERT_TRUE(run_job(c.text, [&](PDEData& run) {
            seen.stopped = grid_stage(run);
            const CompMesh& mesh = *run.comp_mesh;
            for (int i = 1; i <= mesh.ucofid.length(); ++i) seen.names.push_back(mesh.ucofid[i].c_str());
            for (int v = 1; v <= mesh.firstu.length(); ++v) seen.firstu.push_back(mesh.firstu[v]);
            for (int i = 1; i <= mesh.varno.length(); ++i) seen.varno.push_back(mesh.varno[i]);
            for (int i = 1; i <= mesh.ucofnum.length(); ++i) seen.counts.push_back(mesh.ucofnum[i]);
            // ucoflist holds pointers to the vectors themselves, so this checks their real lengths
            // against the mesh's coefficient count.
            for (const DVector* vector : mesh.ucoflist) seen.sized = seen.sized && vector->length() == mesh.meshdof;
            seen.uav = mesh.uav.length();
        })) << c.what;
        EXPECT_EQ(seen.stopped, "") << c.what;
        EXPECT_EQ(seen.names, c.names) << c.what;
        EXPECT_EQ(seen.firstu, c.firstu) << c.what;
        EXPECT_EQ(seen.varno, c.varno) << c.what;
        // A cubic on an interval has four coefficients, and every linked vector must report that
        // number per cell.
        EXPECT_EQ(seen.counts, std::vector<int>(c.names.size(), 4)) << c.what;   // cubic rod cells
        EXPECT_TRUE(seen.sized) << c.what;
        // uav has one entry per variable in the time-dependent run and none otherwise. Wrapping
        // the literal in std::string compares the text rather than two pointers.
        EXPECT_EQ(seen.uav, c.what == std::string("time-dependent") ? 2 : 0) << c.what;
    }
}

// The steady status table of the meshed rod (11 nodes, 10 cells, 31 cubic
// coefficients); the batch program keeps no table, so no row number is kept.
TEST_F(GridStage, TheSteadyStatusTableShowsTheRun) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // Cubic cells sharing their end nodes give 3*10 + 1 = 31 coefficients, and two variables give
    // 62 unknowns. The Stage row appears with STAGES = 2, and ten cells at a limit of 10 change
    // the Cells label to Cells>Limit. The list closes with a blank row.
    struct Case {
        const char* what;
        std::string text;
        Rows rows;   // Mem(KiB) is compared by label only
    } cases[] = {
        {"one variable",
         rod(""),
         {{"Grid", "0"}, {"Nodes", "11"}, {"Cells", "10"}, {"DOF", "31"}, {"Unknowns", "31"}, {"Mem(KiB)", ""},
          {"RMS Xerr", "0"}, {"", ""}}},
        {"two stages, two variables and the cell limit reached",
         rod("  STAGES = 2\n  CELL_LIMIT = 10\n", "  u\n  v\n", "  u: div(grad(u)) = 0\n  v: div(grad(v)) = u\n"),
         {{"Stage", "1"}, {"Grid", "0"}, {"Nodes", "11"}, {"Cells>Limit", "10"}, {"DOF", "31"}, {"Unknowns", "62"},
          {"Mem(KiB)", ""}, {"RMS Xerr", "0"}, {"", ""}}},
    };
    for (const auto& c : cases) {
        std::string stopped;
        Rows rows;
        // Filled with ones so that the zeros checked at the end must have come from the run.
        SteadyState::Rows numbers{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        ASSERT_TRUE(run_job(c.text, [&](PDEData& run) {
            stopped = grid_stage(run);
            // The status call comes first, so the row numbers copied next are those it leaves
            // behind; the labels and values are then fetched separately.
            CGSolve::ss_status(run);
            numbers = run.steady.rows;
            for (const CGSolve::StatusRow& row : CGSolve::steady_status_rows(run))
                rows.emplace_back(row.label, row.label == "Mem(KiB)" ? "" : row.value);
        })) << c.what;
        EXPECT_EQ(stopped, "") << c.what;
        EXPECT_EQ(rows, c.rows) << c.what;
        EXPECT_EQ(numbers.grid + numbers.nodes + numbers.cells + numbers.memory + numbers.set, 0) << c.what;
    }
}

}  // namespace
