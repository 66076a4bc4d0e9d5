// The Jacobian of the current equation set: the element blocks of every live cell, the
// cell parts of the global equations and the constraint rows on the job's workers,
// staged per worker and entered in cell order (element blocks alone by the job's threads,
// each the rows of its share; anything else by the job thread); then the globals' own
// couplings and the boundary-condition rows on the job thread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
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
#include "language/descriptor/definition_record.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/formulation/cell_ranges.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/coupling.h"
#include "solve/solver/kept_stages.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/measure.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

namespace {

using assembly::is_zero;
using assembly::lives_in;
using assembly::region_tree;

// What one worker loads, in cell order: element blocks ("IM": rows of the row
// variable, columns of the column variable at the cell's coefficients) and the vectors
// of globals and constraints ("GM" a global's row, "IG" a global's column, "KM" a
// constraint's row), each with its two variables (for G and K their own numbers), its
// coefficients and its values (a block by rows); with the scale terms of the diagonal
// blocks (variable and squared dominant eigenvalue, in cell order) and the sign counts
// per variable.
struct StagedLoads {
    enum Kind : uint8_t { block, global_row, global_column, constraint_row };
    std::vector<Kind> kinds;
    std::vector<int> firsts, seconds, sizes, coefficients;
    std::vector<double> values;
    std::vector<int> scale_variables;
    std::vector<double> scale_terms;
    std::vector<int> pos_count, neg_count;

    void clear() {
        kinds.clear(), firsts.clear(), seconds.clear(), sizes.clear(), coefficients.clear(), values.clear();
        scale_variables.clear(), scale_terms.clear();
    }
    void reset(int variables) {
        clear();
        pos_count.assign(static_cast<size_t>(variables) + 1, 0);
        neg_count.assign(static_cast<size_t>(variables) + 1, 0);
    }
    size_t values_held() const { return values.capacity(); }
    void add(int v, int w, const LVector& nodes, const DMatrix& m) {
        const int n = m.rows();
        start(block, v, w, nodes, n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) values.push_back(m(i, j));
    }
    void add(Kind kind, int a, int b, const LVector& nodes, const DVector& v) {
        start(kind, a, b, nodes, v.length());
        for (int i = 1; i <= v.length(); ++i) values.push_back(v[i]);
    }

private:
    void start(Kind kind, int a, int b, const LVector& nodes, int n) {
        kinds.push_back(kind), firsts.push_back(a), seconds.push_back(b), sizes.push_back(n);
        for (int i = 1; i <= n; ++i) coefficients.push_back(nodes[i]);
    }
};

// The per-cell work of one worker, reused from cell to cell.
struct CellWork {
    DMatrix block, time_block, global_block;
    DMatrix motion_blocks[3], source_blocks[3];
    DVector column;
};

struct MatrixFrame {
    PDEData* run;
    SolutionSet* set;
    double time;
    std::vector<StagedLoads>& staged;   // by worker number
};

int variable_count(const PDEData& run) { return run.uset->values.length() + run.uset->globals.length(); }

void add_into(DMatrix& block, const DMatrix& more) {
    for (int i = 1; i <= block.rows(); ++i)
        for (int j = 1; j <= block.columns(); ++j) block(i, j) += more(i, j);
}

// Variable v moves the mesh along a coordinate.
bool is_mover(const PDEData& run, int v) {
    const std::vector<int> movers = assembly::mesh_movers(run);
    return std::find(movers.begin(), movers.end(), v) != movers.end();
}

// A moving mesh: the mover of each coordinate of the cell that lives in region r, 0
// where the coordinate stays or the mover is not solved in the set.
void cell_movers(const PDEData& run, int r, int movers[3]) {
    const DefinitionRecord& definitions = *run.parse_link->definitions();
    for (int c = 1; c <= 3; ++c) {
        const int m = c <= run.comp_mesh->dim ? definitions.moving_variable[c] : 0;
        movers[c - 1] = m > 0 && lives_in(run, m, r) && assembly::set_position(run, m) > 0 ? m : 0;
    }
}

void subtract_from(DMatrix& block, const DMatrix& less) {
    for (int i = 1; i <= block.rows(); ++i)
        for (int j = 1; j <= block.columns(); ++j) block(i, j) -= less(i, j);
}

// The motion blocks of field equation eq (variable v, not a mover) on the loaded cell:
// moving a node along coordinate c changes the cell's volume element, by the node's
// basis derivative along c, under the equation's integrals: the space part less the
// source (the residual's sign) and, with TMOVEJ, the time part. The time part holds
// the rates, which do not change with a node's position: its block takes no weight.
void motion_matrix(PDEData& run, Evaluator& e, int v, const Equation& eq, int r, CellWork& work,
                   StagedLoads& out) {
    int movers[3];
    cell_movers(run, r, movers);
    DMatrix* blocks = work.motion_blocks;
    DMatrix* sources = work.source_blocks;
    e.motion_jacobian(blocks[0], movers[0] > 0, blocks[1], movers[1] > 0, blocks[2], movers[2] > 0,
                      region_tree(eq.space_galerkin, r));
    const Tree* source = region_tree(eq.source, r);
    if (!is_zero(source)) {
        e.motion_jacobian(sources[0], movers[0] > 0, sources[1], movers[1] > 0, sources[2], movers[2] > 0, source);
        for (int c = 0; c < 3; ++c)
            if (movers[c] > 0) subtract_from(blocks[c], sources[c]);
    }
    for (int c = 0; c < 3; ++c)
        if (movers[c] > 0) out.add(v, movers[c], e.element.ecofix, blocks[c]);
    const Tree* time = region_tree(eq.time_galerkin, r);
    if (!run.tmovej || !eq.time_dependent || !run.time_residual || is_zero(time)) return;
    e.motion_jacobian(blocks[0], movers[0] > 0, blocks[1], movers[1] > 0, blocks[2], movers[2] > 0, time);
    for (int c = 0; c < 3; ++c)
        if (movers[c] > 0) out.add(v, movers[c], e.element.ecofix, blocks[c]);
}

// The blocks of field equation eq (variable v) on the loaded cell of region r.
void field_matrix(PDEData& run, Evaluator& e, int v, const Equation& eq, int r, CellWork& work, StagedLoads& out,
                  int thread_index) {
    if (!lives_in(run, v, r)) return;
    if (eq.point_equation) {
        if (FILE* file = find_thread_context(thread_index)->error_file)
            std::fprintf(file, "SKIPPING POINT EQUATION %d VARIABLE %d\n", eq.index, v);
        return;
    }
    DMatrix &block = work.block, &time_block = work.time_block;
    // The same test functions as the residual's: the equation's time flag and sign.
    if (eq.upwind && r <= eq.upwind_velocity.count())
        e.upwind_weights(region_tree(eq.upwind_diffusion, r), eq.upwind_velocity[r], eq.time_dependent != 0, eq.sign);
    const int fields = assembly::field_count(run);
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
        out.scale_variables.push_back(v);
        out.scale_terms.push_back(lambda * lambda);
        ++(lambda > 0 ? out.pos_count : out.neg_count)[static_cast<size_t>(v)];
    }
    if (run.moving && run.movejac && !is_mover(run, v)) motion_matrix(run, e, v, eq, r, work, out);
}

// The couplings of global equation eq (global number g) on the loaded cell of region
// r: its row against the field variables of the set, and the column of g in their
// equations.
void global_matrix(PDEData& run, Evaluator& e, int g, const Equation& eq, int r, CellWork& work,
                   StagedLoads& out) {
    const EquationList& equations = run.formulas->equations;
    const int fields = assembly::field_count(run), n = e.element.ndof;
    const BitVector* regions = e.region_set;
    for (int i = 1; i <= run.active_count; ++i) {
        const int w = run.active_variables[i];
        if (w > fields || !lives_in(run, w, r)) continue;
        const Tree* row = region_tree(eq.space_jacobian, r, w);
        if (!is_zero(row)) {
            e.global_field_jacobian(work.column, row, &eq.flag_vregions);
            e.region_set = regions;
            if (work.column.length() == n) out.add(StagedLoads::global_row, g, w, e.element.ecofix, work.column);
        }
        const Tree* column = region_tree(equations[run.active_equations[i]].space_jacobian, r, fields + g);
        if (is_zero(column)) continue;
        e.field_global_jacobian(work.global_block, column);
        work.column.resize(n);
        for (int k = 1; k <= n; ++k) work.column[k] = work.global_block(k, 1);
        out.add(StagedLoads::global_column, w, g, e.element.ecofix, work.column);
    }
}

// The rows of the constraints the set maps, on a cell of region r that one touches:
// each constraint's derivative by each field variable of the set living there.
void constraint_matrix(PDEData& run, Evaluator& e, int r, CellWork& work, StagedLoads& out) {
    assembly::for_each_constraint_derivative(run, e, r, work.column, [&](int, int row, int v, const DVector& d) {
        out.add(StagedLoads::constraint_row, row, v, e.element.ecofix, d);
    });
}

// The timing lines go to the job log while the timing switch is on.
FILE* timing_file(int thread_index) {
    return report_flags::timing() ? find_thread_context(thread_index)->job_log : nullptr;
}
int since(int64_t started) { return static_cast<int>(clock_ms() - started); }
// A line of the job's timing: the milliseconds since started.
void timing_line(int thread_index, const char* format, int64_t started) {
    if (FILE* file = timing_file(thread_index)) std::fprintf(file, format, since(started));
}

void partial_matrix(void* data, int first, int last, int worker, int thread_index) {
    const int64_t started = clock_ms();
    auto& frame = *static_cast<MatrixFrame*>(data);
    PDEData& run = *frame.run;
    StagedLoads& out = frame.staged[static_cast<size_t>(worker)];
    out.reset(variable_count(run));
    if (last < first) return;
    CompMesh& mesh = *run.comp_mesh;
    const EquationList& equations = run.formulas->equations;
    const int fields = assembly::field_count(run);
    const bool constraints = run.kval.length() > 0;
    CellWork work;
    assembly::for_each_live_cell(run, frame.set, frame.time, first, last, thread_index, 0xFFF,
                                 "PARTIAL_MATRIX: %s\nEVALUATING", [&](Evaluator& e, int c, int r) {
        if (mesh.cellflags[c] & CellFlag::BOUNDING) e.surface_weights();
        for (int i = 1; i <= run.active_count; ++i) {
            const int v = run.active_variables[i];
            const Equation& eq = equations[run.active_equations[i]];
            if (v > fields)
                global_matrix(run, e, v - fields, eq, r, work, out);
            else if (run.unrestricted || (v <= run.cofcount.length() && run.cofcount[v] > 0))
                field_matrix(run, e, v, eq, r, work, out, thread_index);
        }
        if (constraints && (mesh.cellflags[c] & CellFlag::CONST)) constraint_matrix(run, e, r, work, out);
    });
    if (FILE* file = timing_file(thread_index))
        std::fprintf(file, "Thread %d PARTIAL MATRIX %d ms\n", worker, since(started));
}

// The worker entry: its cells, timed.
void build_matrix_callback(void* data, int first, int last, int worker, int thread_index) {
    const int64_t started = clock_ms();
    partial_matrix(data, first, last, worker, thread_index);
    if (FILE* file = timing_file(thread_index))
        std::fprintf(file, "Thread %d MatrixThread[%d,%d] %d ms\n", worker, first, last, since(started));
}

// The cells of chunk k of chunks over 1..cells, as the pool's one-chunk-per-worker cut
// gives them: cells / chunks + 1 each, the last ones shorter or empty.
void chunk_cells(int k, int chunks, int cells, int& first, int& last) {
    const int64_t size = cells / chunks;
    int64_t from = 1, to = 0;
    for (int i = 1; i <= k; ++i) {
        if (i > 1) from = to + 1;
        to = std::min<int64_t>(from + size, cells);
    }
    first = static_cast<int>(from);
    last = static_cast<int>(to);
}

// The chunks of the pool's cut, one per worker, each built by whichever thread takes it
// first, the job thread too: a worker that a loaded machine leaves without a core no
// longer holds the assembly up while the job thread waits. Chunk k stages into stage k
// and logs as worker k, so the matrix and the timing lines are those of one chunk per
// worker. Every chunk runs to its end or its own failure; the highest failing chunk's
// error is raised, as the pool raises the highest failing worker's.
struct ChunkWork {
    MatrixFrame* frame;
    int cells, chunks;
    std::vector<std::exception_ptr> errors;   // by chunk, 1 up
};

void matrix_chunks(void* data, int first_item, int last_item, int, int thread_index) {
    auto& work = *static_cast<ChunkWork*>(data);
    // A cell pass met in the chunk's formulas runs on this thread, as in a worker.
    cell_ranges::detail::InRange marked;
    for (int k = first_item; k <= last_item; ++k) {
        int first = 0, last = 0;
        chunk_cells(k, work.chunks, work.cells, first, last);
        try {
            build_matrix_callback(work.frame, first, last, k, thread_index);
        } catch (...) {
            work.errors[static_cast<size_t>(k)] = std::current_exception();
        }
    }
}

void build_chunks(ServiceThreadVector& pool, MatrixFrame& frame, int cells) {
    const int chunks = pool.worker_count();
    ChunkWork work{&frame, cells, chunks, std::vector<std::exception_ptr>(static_cast<size_t>(chunks) + 1)};
    pool.shared_service(matrix_chunks, &work, chunks, "matrixthread");
    for (int k = chunks; k >= 1; --k)
        if (work.errors[static_cast<size_t>(k)]) std::rethrow_exception(work.errors[static_cast<size_t>(k)]);
}

// One staged vector into the matrix (each load takes the lock).
void enter_vector(MasterMatrix& mm, StagedLoads::Kind kind, int a, int b, const LVector& nodes,
                  const DVector& values, int thread) {
    static const char* const codes[] = {"IM", "GM", "IG", "KM"};
    mm.load_subvector(codes[kind], nodes, values, a, b, thread);
}

// The number of staged loads, -1 when one of them is not an element block.
int block_count(const std::vector<StagedLoads>& staged) {
    int count = 0;
    for (const StagedLoads& s : staged)
        for (StagedLoads::Kind kind : s.kinds) {
            if (kind != StagedLoads::block) return -1;
            ++count;
        }
    return count;
}

struct RowShare {
    MasterMatrix* mm;
    const std::vector<StagedLoads>* staged;
    int shares;   // of the rows 1..mm->n_i
};

// The rows of shares first_share..last_share of every staged block, worker after worker
// and block after block.
void enter_block_rows(void* data, int first_share, int last_share, int, int) {
    const RowShare& share = *static_cast<const RowShare*>(data);
    const int rows = share.mm->n_i;
    const int first = static_cast<int>(int64_t{first_share - 1} * rows / share.shares) + 1;
    const int last = static_cast<int>(int64_t{last_share} * rows / share.shares);
    for (const StagedLoads& s : *share.staged) {
        size_t at_node = 0, at_value = 0;
        for (size_t k = 0; k < s.kinds.size(); ++k) {
            const int n = s.sizes[k];
            share.mm->load_interior_rows(s.coefficients.data() + at_node, n, s.values.data() + at_value, s.firsts[k],
                                         s.seconds[k], first, last);
            at_node += static_cast<size_t>(n);
            at_value += static_cast<size_t>(n) * static_cast<size_t>(n);
        }
    }
}

// An assembly of element blocks alone enters them on the pool, each thread (the caller
// too) the rows of a share it takes: a row takes its entries in the order of the blocks
// however the rows are shared, so the matrix has the bits the serial entry gives. Every
// share reads all the blocks, so there are as many as threads. False when it cannot.
bool enter_blocks_by_rows(PDEData& run, const std::vector<StagedLoads>& staged) {
    ServiceThreadVector* pool = run.job_thread ? run.job_thread->pool.get() : nullptr;
    MasterMatrix& mm = *run.master_matrix;
    if (!pool || pool->worker_count() < 2 || mm.n_i < 1) return false;
    const int blocks = block_count(staged);
    if (blocks < 1) return false;
    Locker hold(mm.lock, "Partial_Matrix", run.slot_index);
    mm.matrix_changed();
    RowShare share{&mm, &staged, std::min(mm.n_i, pool->worker_count() + 1)};
    pool->shared_service(enter_block_rows, &share, share.shares, "matrixrows");
    return true;
}

// The serial entry: every load in order, the element blocks under one hold of the
// lock for each run of them.
void enter_serially(MasterMatrix& mm, const std::vector<StagedLoads>& staged, int slot) {
    LVector nodes;
    DMatrix block;
    DVector vector;
    for (const StagedLoads& s : staged) {
        size_t at_node = 0, at_value = 0, k = 0;
        auto take_nodes = [&](int n) {
            nodes.resize(n);
            for (int i = 1; i <= n; ++i) nodes[i] = s.coefficients[at_node++];
        };
        while (k < s.kinds.size()) {
            if (s.kinds[k] != StagedLoads::block) {
                const int n = s.sizes[k];
                take_nodes(n);
                vector.resize(n);
                for (int i = 1; i <= n; ++i) vector[i] = s.values[at_value++];
                enter_vector(mm, s.kinds[k], s.firsts[k], s.seconds[k], nodes, vector, slot);
                ++k;
                continue;
            }
            Locker hold(mm.lock, "Partial_Matrix", slot);
            for (; k < s.kinds.size() && s.kinds[k] == StagedLoads::block; ++k) {
                const int n = s.sizes[k];
                take_nodes(n);
                block.Resize(n, n, n);
                for (int i = 1; i <= n; ++i)
                    for (int j = 1; j <= n; ++j) block(i, j) = s.values[at_value++];
                mm.load_submatrix_held("IM", nodes, block, s.firsts[k], s.seconds[k]);
            }
        }
    }
}

// The scale terms and sign counts of every worker, in cell order.
void merge_scale_terms(PDEData& run, const std::vector<StagedLoads>& staged) {
    BMutex merge;
    Locker hold(merge, "Partial_matrix", run.slot_index);
    for (const StagedLoads& s : staged) {
        for (size_t k = 0; k < s.scale_terms.size(); ++k) run.bige[s.scale_variables[k]] += s.scale_terms[k];
        for (size_t v = 1; v < s.pos_count.size(); ++v) {
            run.pose[static_cast<int>(v)] += s.pos_count[v];
            run.nege[static_cast<int>(v)] += s.neg_count[v];
        }
    }
}

// The staged loads of every worker, worker after worker, and their scale terms, so
// that the sums come out in cell order whatever the number of workers.
void enter_staged(PDEData& run, const std::vector<StagedLoads>& staged) {
    if (!enter_blocks_by_rows(run, staged)) enter_serially(*run.master_matrix, staged, run.slot_index);
    merge_scale_terms(run, staged);
}

void cell_matrices(PDEData& run, SolutionSet& set, double time) {
    const int cells = run.comp_mesh->ncells;
    ServiceThreadVector* pool = run.job_thread ? run.job_thread->pool.get() : nullptr;
    KeptStages<StagedLoads> lease(pool ? pool->worker_count() + 1 : 1);
    MatrixFrame frame{&run, &set, time, lease.stages()};
    run.failed_node = run.failed_root = nullptr;
    // A pool of one worker would only hand the whole mesh over and wait: its worker's
    // share is built here, as worker 1, with the same stage and the same log lines.
    if (pool && pool->worker_count() >= 2)
        build_chunks(*pool, frame, cells);
    else
        build_matrix_callback(&frame, 1, cells, pool ? 1 : 0, run.slot_index);
    run.checkpoint();
    enter_staged(run, frame.staged);
}

// 2^G cells between progress steps, G = log2 of the larger of 33 and a hundredth of
// the cells.
int progress_mask(int cells) {
    const int g = static_cast<int>(std::log2(std::max(33.0, 0.01 * cells)));
    return (1 << g) - 1;
}

// The scaled system in the job log, with its stored entries and zeros.
void print_final_matrix(PDEData& run) {
    MasterMatrix& mm = *run.master_matrix;
    FILE* log = mm.job_log();
    if (!log) return;
    std::fprintf(log, "Final Matrix %d Elements %d Zeroes\n", mm.matrix.scaled_entries(), mm.matrix.scaled_zeros());
    mm.print_matrix(log, format_text("SCALED JACOBIAN cycle=%d", run.cycle).c_str(), "**");
}

}  // namespace

namespace Coupling {

double dominant_eigenvalue(const DMatrix& block) {
    const int n = block.rows();
    if (n == 0) return 0;
    // An element block fits the arrays on the stack (a cell has at most 20 dofs).
    // The block is read row by row from a plain copy: the steps go through it often.
    constexpr int kOnStack = 64;
    double x_stack[kOnStack + 1], y_stack[kOnStack + 1], a_stack[kOnStack * kOnStack];
    std::vector<double> x_heap, y_heap, a_heap;
    const size_t size = static_cast<size_t>(n);
    if (n > kOnStack) x_heap.resize(size + 1), y_heap.resize(size + 1), a_heap.resize(size * size);
    double* x = n > kOnStack ? x_heap.data() : x_stack;
    double* y = n > kOnStack ? y_heap.data() : y_stack;
    double* a = n > kOnStack ? a_heap.data() : a_stack;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) a[static_cast<size_t>(i - 1) * size + static_cast<size_t>(j - 1)] = block(i, j);
    for (int i = 1; i <= n; ++i) x[static_cast<size_t>(i)] = i % 2 == 1 ? 1.0 : -1.0;
    double lambda = 0;
    for (int step = 1; step <= 100; ++step) {
        double xx = 0, xy = 0, yy = 0;
        for (int i = 1; i <= n; ++i) {
            const double* row = a + static_cast<size_t>(i - 1) * size;
            double s = 0;
            for (int j = 1; j <= n; ++j) s += row[j - 1] * x[static_cast<size_t>(j)];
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

void point_matrix(PDEData& run) {
    const EquationList& equations = run.formulas->equations;
    for (int i = 1; i <= run.active_count; ++i) {
        const Equation& eq = equations[run.active_equations[i]];
        if (eq.point_equation) exec_error(format_text("EQUATION %d IS A POINT EQUATION!\n", eq.index).c_str());
    }
}

void global_global(PDEData& run, Evaluator& e) {
    const EquationList& equations = run.formulas->equations;
    MasterMatrix& mm = *run.master_matrix;
    const int fields = assembly::field_count(run);
    e.unload_cell();
    for (int i = 1; i <= run.active_count; ++i) {
        const int g = run.active_variables[i] - fields;
        if (g < 1) continue;
        const Equation& eq = equations[run.active_equations[i]];
        for (int j = 1; j <= run.active_count; ++j) {
            const int h = run.active_variables[j] - fields;
            if (h < 1) continue;
            if (h <= eq.global_jacobian.count() && !is_zero(eq.global_jacobian[h]))
                mm.load_element("GG", 0, g, h, run.slot_index, e.eval_root(eq.global_jacobian[h]));
            if (run.time_dependent && h <= eq.global_time_jacobian.count() && !is_zero(eq.global_time_jacobian[h]))
                mm.load_element("GG", 0, g, h, run.slot_index, e.eval_root(eq.global_time_jacobian[h]));
        }
    }
}

void clear_rigid_coefs(PDEData& run) {
    MasterMatrix& mm = *run.master_matrix;
    const VariableSetList& sets = run.rigid_coefficients;
    for (int s = 1; s <= sets.count(); ++s)
        for (int i = 1; i <= run.active_count; ++i) {
            const int u = run.active_variables[i];
            if (sets.test(s, u)) mm.clear_row("MM", sets.id(s), u, run.slot_index, run.bige[u]);
        }
}

void get_jdiag(PDEData& run, const SparseMatrix& matrix, int u, int v) {
    FitList& fits = run.formulas->fits;
    const int n = run.comp_mesh->nnodes;
    for (int k = 1; k <= fits.count(); ++k) {
        Fit& fit = fits[k];
        if (fit.kind != ops::jelem || fit.variables[0] != u || fit.variables[1] != v) continue;
        fit.vector.set_name("fitcof");
        fit.vector.resize(n);
        for (int j = 1; j <= n; ++j) fit.vector[j] = j <= matrix.nrow() ? matrix.get(j, j) : 0.0;
        fit.valid = 1;
    }
}

void build_matrix(PDEData& run, SolutionSet& set, double time) {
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
    timing_line(run.slot_index, "Build_Matrix: Start Threads %d ms\n", started);
    cell_matrices(run, set, time);
    timing_line(run.slot_index, "Build_Matrix: End Threads %d ms\n", started);
    for (int i = 1; i <= run.active_count; ++i) {
        const int v = run.active_variables[i];
        const double scale = std::sqrt(run.bige[v] / std::max(cells, 1));
        run.bige[v] = run.nege[v] > run.pose[v] ? -scale : scale;
    }
    if (run.formulas->point_equations > 0) point_matrix(run);
    if (assembly::global_count(run) > 0) global_global(run, e);
    if (run.nbcsides.length() > 0) sideNBC_matrix(run, e);
    if (run.vbcsides.length() > 0) sideVBC_matrix(run, e);
    if (run.nbclegs.length() > 0) legNBC_matrix(run, e);
    if (run.vbclegs.length() > 0) legVBC_matrix(run, e);
    if (run.pointbcnodes.length() > 0) pointBC_matrix(run, e);
    if (run.plain_domain && run.plain_domain->periodic_count() > 0) periodicBC_matrix(run);
    if (run.moving) clear_rigid_coefs(run);
    if (run.nonjumpcofs.count() > 0) link_noncontacts(run);
    timing_line(run.slot_index, "Build_Matrix: End BC's %d ms\n", started);
    if (mm.find_free_constants) {
        mm.find_free_constants = false;
        mm.free_part = FreeConstants::find(run);
    }
    mm.reduce(run.symmetrize);
    timing_line(run.slot_index, "Build_Matrix: Reduce %d ms\n", started);
    mm.scale_factors(run.scalerange ? run.urange : run.umean, run.scalerange ? run.grange : run.gmean, run.bige,
                     run.scaling);
    mm.matrix.progress_start_default(gauge);
    const int scaling_gauge = mm.matrix.progress_start("Scale Matrix", 10);
    mm.apply_scaling();
    mm.matrix.progress_start_default(scaling_gauge);
    if (run.getdbflag("COUPLING") || run.print_matrix) print_final_matrix(run);
    timing_line(run.slot_index, "Exit Build_Matrix %d ms\n", started);
    run.check_table_error();
}

}  // namespace Coupling
