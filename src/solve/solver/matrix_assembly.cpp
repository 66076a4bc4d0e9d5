// The Jacobian of the current equation set: the element blocks of every live cell on
// the job's workers, staged per worker and entered on the job thread in cell order.
#include <cmath>
#include <cstdio>
#include <vector>

#include "baselib/containers/dense_matrix.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/service_threads.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/coupling.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/measure.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

namespace {

using assembly::is_zero;
using assembly::lives_in;
using assembly::region_tree;

// The element blocks of one worker in cell order (row variable, column variable, the
// cell's coefficients and the block by rows), with its scale sums per variable.
struct StagedBlocks {
    std::vector<int> rows, columns, sizes, coefficients;
    std::vector<double> values;
    std::vector<double> scale_sum;
    std::vector<int> pos_count, neg_count;

    void reset(int variables) {
        rows.clear(), columns.clear(), sizes.clear(), coefficients.clear(), values.clear();
        scale_sum.assign(static_cast<size_t>(variables) + 1, 0.0);
        pos_count.assign(static_cast<size_t>(variables) + 1, 0);
        neg_count.assign(static_cast<size_t>(variables) + 1, 0);
    }
    void add(int v, int w, const LVector& nodes, const DMatrix& block) {
        const int n = block.rows();
        rows.push_back(v), columns.push_back(w), sizes.push_back(n);
        for (int i = 1; i <= n; ++i) coefficients.push_back(nodes[i]);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) values.push_back(block(i, j));
    }
};

struct MatrixFrame {
    PDEData* run;
    SolutionSet* set;
    double time;
    std::vector<StagedBlocks> staged;   // by worker number
};

int variable_count(const PDEData& run) { return run.uset->values.length() + run.uset->globals.length(); }

void add_into(DMatrix& block, const DMatrix& more) {
    for (int i = 1; i <= block.rows(); ++i)
        for (int j = 1; j <= block.columns(); ++j) block(i, j) += more(i, j);
}

// The blocks of field equation eq (variable v) on the loaded cell of region r.
void field_matrix(PDEData& run, Evaluator& e, int v, const Equation& eq, int r, DMatrix& block, DMatrix& time_block,
                  StagedBlocks& out) {
    if (!lives_in(run, v, r) || eq.point_equation) return;
    // The same test functions as the residual's: the equation's time flag and sign.
    if (eq.upwind && r <= eq.upwind_velocity.count())
        e.upwind_weights(region_tree(eq.upwind_diffusion, r), eq.upwind_velocity[r], eq.time_dependent != 0, eq.sign);
    const int fields = run.uset->values.length();
    for (int i = 1; i <= run.active_count; ++i) {
        const int w = run.active_variables[i];
        if (w > fields || !lives_in(run, w, r)) continue;
        const Tree* time_tree = eq.time_dependent ? region_tree(eq.time_jacobian, r, w) : nullptr;
        const bool timed = !is_zero(time_tree);
        if (timed) e.vol_jacobian(time_block, time_tree);
        const Tree* tree = region_tree(eq.space_jacobian, r, w);
        if (!is_zero(tree)) {
            e.vol_jacobian(block, tree);
            if (timed) add_into(block, time_block);
        } else if (timed) {
            block.assign(time_block);
        } else {
            continue;
        }
        out.add(v, w, e.element.ecofix, block);
        if (w != v) continue;
        const double lambda = Coupling::dominant_eigenvalue(block);
        out.scale_sum[static_cast<size_t>(v)] += lambda * lambda;
        ++(lambda > 0 ? out.pos_count : out.neg_count)[static_cast<size_t>(v)];
    }
}

void partial_matrix(void* data, int first, int last, int worker, int thread_index) {
    auto& frame = *static_cast<MatrixFrame*>(data);
    PDEData& run = *frame.run;
    StagedBlocks& out = frame.staged[static_cast<size_t>(worker)];
    out.reset(variable_count(run));
    if (last < first) return;
    CompMesh& mesh = *run.comp_mesh;
    const EquationList& equations = run.formulas->equations;
    const int fields = run.uset->values.length();
    EvaluatorScope taken(thread_index);
    Evaluator& e = taken.get();
    e.attach(&run);
    e.attach_mesh(mesh);
    e.set_solution(frame.set, frame.time);
    DMatrix block, time_block;
    try {
        for (int c = first; c <= last; ++c) {
            if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
            if (((c - first + 1) & run.progress_mask) == 0) run.test_interrupt(thread_index);
            assembly::load_cell(e, mesh, c);
            const int r = mesh.cellreg[c];
            for (int i = 1; i <= run.active_count; ++i) {
                const int v = run.active_variables[i];
                if (v > fields) continue;
                if (run.unrestricted || (v <= run.cofcount.length() && run.cofcount[v] > 0))
                    field_matrix(run, e, v, equations[run.active_equations[i]], r, block, time_block, out);
            }
            if ((c & 0xFFF) == 0) run.checkpoint();
        }
    } catch (const RTException& error) {
        assembly::report_failure(run, e, thread_index, "PARTIAL_MATRIX: %s\nEVALUATING", error);
        throw;
    }
}

// The staged blocks of every worker, worker after worker, and their scale sums.
void enter_staged(PDEData& run, const std::vector<StagedBlocks>& staged) {
    MasterMatrix& mm = *run.master_matrix;
    LVector nodes;
    DMatrix block;
    for (const StagedBlocks& s : staged) {
        size_t at_node = 0, at_value = 0;
        Locker hold(mm.lock, "Partial_Matrix", run.slot_index);
        for (size_t k = 0; k < s.rows.size(); ++k) {
            const int n = s.sizes[k];
            nodes.resize(n);
            block.Resize(n, n, n);
            for (int i = 1; i <= n; ++i) nodes[i] = s.coefficients[at_node++];
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) block(i, j) = s.values[at_value++];
            mm.load_submatrix_held("IM", nodes, block, s.rows[k], s.columns[k]);
        }
    }
    BMutex merge;
    Locker hold(merge, "Partial_matrix", run.slot_index);
    for (const StagedBlocks& s : staged)
        for (size_t v = 1; v < s.scale_sum.size(); ++v) {
            run.bige[static_cast<int>(v)] += s.scale_sum[v];
            run.pose[static_cast<int>(v)] += s.pos_count[v];
            run.nege[static_cast<int>(v)] += s.neg_count[v];
        }
}

void cell_matrices(PDEData& run, SolutionSet& set, double time) {
    const int cells = run.comp_mesh->ncells;
    ServiceThreadVector* pool = run.job_thread ? run.job_thread->pool.get() : nullptr;
    MatrixFrame frame{&run, &set, time, {}};
    frame.staged.resize(static_cast<size_t>(pool ? pool->worker_count() : 0) + 1);
    run.failed_node = run.failed_root = nullptr;
    if (pool)
        pool->parallel_service(partial_matrix, &frame, cells, "matrixthread");
    else
        partial_matrix(&frame, 1, cells, 0, run.slot_index);
    run.checkpoint();
    enter_staged(run, frame.staged);
}

// 2^G cells between progress steps, G = log2 of the larger of 33 and a hundredth of
// the cells.
int progress_mask(int cells) {
    const int g = static_cast<int>(std::log2(std::max(33.0, 0.01 * cells)));
    return (1 << g) - 1;
}

// The job's timing lines go to the thread's error file while the timing switch is on.
FILE* timing_file(const PDEData& run) {
    return report_flags::timing() ? find_thread_context(run.slot_index)->error_file : nullptr;
}
int since(int64_t started) { return static_cast<int>(clock_ms() - started); }

void refuse_unbuilt(const PDEData& run) {
    const EquationList& equations = run.formulas->equations;
    for (int i = 1; i <= run.active_count; ++i) {
        const Equation& eq = equations[run.active_equations[i]];
        if (eq.point_equation) exec_error(format_text("EQUATION %d IS A POINT EQUATION!\n", eq.index).c_str());
        if (eq.kind == equation_kind::global)
            exec_error("The matrix of global equations is not available in this build.");
    }
    for (int q = 1; q <= equations.count(); ++q)
        if (equations[q].kind == equation_kind::constraint)
            exec_error("The matrix rows of constraints are not available in this build.");
}

}  // namespace

namespace Coupling {

double dominant_eigenvalue(const DMatrix& block) {
    const int n = block.rows();
    if (n == 0) return 0;
    std::vector<double> x(static_cast<size_t>(n) + 1), y(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) x[static_cast<size_t>(i)] = i % 2 == 1 ? 1.0 : -1.0;
    double lambda = 0;
    for (int step = 1; step <= 100; ++step) {
        double xx = 0, xy = 0, yy = 0;
        for (int i = 1; i <= n; ++i) {
            double s = 0;
            for (int j = 1; j <= n; ++j) s += block(i, j) * x[static_cast<size_t>(j)];
            y[static_cast<size_t>(i)] = s;
            xx += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
            xy += x[static_cast<size_t>(i)] * s;
            yy += s * s;
        }
        const double next = xx > 0 ? xy / xx : 0;
        if (yy == 0) return 0;
        const double norm = std::sqrt(yy);
        for (int i = 1; i <= n; ++i) x[static_cast<size_t>(i)] = y[static_cast<size_t>(i)] / norm;
        const bool settled = std::fabs(next - lambda) <= 0.001 * std::fabs(next);
        lambda = next;
        if (settled) break;
    }
    return lambda;
}

void build_matrix(PDEData& run, SolutionSet& set, double time) {
    refuse_unbuilt(run);
    const int64_t started = clock_ms();
    Residual::tabulate_bcs(run, false);
    MasterMatrix& mm = *run.master_matrix;
    mm.full_b_matrix = run.fullbmatrix;
    mm.labelled_dumps = run.matrixlabels;
    EvaluatorScope taken(run.slot_index);
    Evaluator& e = taken.get();
    e.attach(&run);
    e.attach_mesh(*run.comp_mesh);
    e.set_solution(&set, time);
    Fit::validate_fits(run, run.formulas->equation_fits, e, false);
    Measure::get_range(run, set);
    mm.clear_values();
    const int gauge = mm.matrix.progress_start("Build Matrix", run.comp_mesh->ncells);
    Residual::equation_signs(run, e);
    const int variables = variable_count(run);
    run.bige.resize(variables);
    run.bige.fill(0);
    run.pose.resize(variables);
    run.pose.fill(0);
    run.nege.resize(variables);
    run.nege.fill(0);
    const int cells = run.comp_mesh->ncells;
    run.progress_mask = progress_mask(cells);
    if (FILE* file = timing_file(run)) std::fprintf(file, "Build_Matrix: Start Threads %d ms\n", since(started));
    cell_matrices(run, set, time);
    for (int i = 1; i <= run.active_count; ++i) {
        const int v = run.active_variables[i];
        const double scale = std::sqrt(run.bige[v] / std::max(cells, 1));
        run.bige[v] = run.nege[v] > run.pose[v] ? -scale : scale;
    }
    if (run.nbcsides.length() > 0) sideNBC_matrix(run, e);
    if (run.vbcsides.length() > 0) sideVBC_matrix(run, e);
    if (run.pointbcnodes.length() > 0) pointBC_matrix(run, e);
    mm.reduce(run.symmetrize);
    mm.scale_factors(run.scalerange ? run.urange : run.umean, run.scalerange ? run.grange : run.gmean, run.bige,
                     run.scaling);
    mm.matrix.progress_start_default(gauge);
    const int scaling_gauge = mm.matrix.progress_start("Scale Matrix", 10);
    mm.apply_scaling();
    mm.matrix.progress_start_default(scaling_gauge);
    if (FILE* file = timing_file(run)) std::fprintf(file, "Exit Build_Matrix %d ms\n", since(started));
    run.check_table_error();
}

}  // namespace Coupling
