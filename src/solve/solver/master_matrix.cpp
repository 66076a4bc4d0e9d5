// MasterMatrix: construction, the solver settings, the row mapping, the block lists and
// the transfers between the system and the fields.
#include "solve/solver/master_matrix.h"

#include <algorithm>
#include <cstring>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"

namespace {

// v grows to n elements when shorter, the new ones 0.
void ensure_length(DVector& v, int n) {
    const int old = v.length();
    if (old >= n) return;
    v.resize(n, 0);
    for (int i = old + 1; i <= n; ++i) v[i] = 0;
}

}  // namespace

// The strategy is handed the address of solve_pool_, not a pool, so a pool that set_strategy picks
// later is seen through the same pointer. The object must therefore stay where it was built for as
// long as the run uses the strategy.
MasterMatrix::MasterMatrix(PDEData* run) : run_(run) {
    thread_index = static_cast<int16_t>(current_thread_index(-1));
    if (run_) fallback = run_->fallback != 0;
    if (run_) run_->strategy.Bv = &solve_pool_;
}

// The pointer in the strategy is taken back only while it still names this object: a second system
// built for the same run replaces it, and must not lose its own entry when this one goes.
MasterMatrix::~MasterMatrix() {
    clear_views();
    if (run_ && run_->strategy.Bv == &solve_pool_) run_->strategy.Bv = nullptr;
}

void MasterMatrix::release() {
    // The views alias rhs and solution, so they are dropped before those vectors give up their
    // storage.
    clear_views();
    matrix.release();
    nonsymmetric.release();
    bb.release();
    ib.release();
    dense.Release();
    for (DVector* v : {&rhs, &solution, &product, &solution_unscaled, &row_scale, &col_scale, &var_ranges,
                       &global_ranges, &equation_scales, &b_values_})
        v->release();
    row_map.Release(true);
    global_rows.release();
    constraint_rows.release();
    row_node.release();
    row_var.release();
    node_blocks.release();
    merged_blocks.release();
    n_i = n_b = n_g = n_k = n_m = n_t = k_offset = 0;
    system_changed = true;
}

// Looks up the thread recorded at construction rather than the calling one, so a call from another
// thread still writes to the log of the job that built the system.
FILE* MasterMatrix::job_log() const { return find_thread_context(thread_index)->job_log; }

void MasterMatrix::set_strategy(SolverStrategy& strategy) {
    // The address is kept, not a copy: the strategy must outlive its use here, while the settings
    // copied below stay as they were at this call.
    strategy_ = &strategy;
    direct = strategy.direct;
    use_lapack = strategy.MKL;
    direct_limit = strategy.directlimit;
    direct_blimit = strategy.spare;
    block_limit = strategy.lublocksize;
    var_names.copy(strategy.Vnames);
    if (run_) fallback = run_->fallback != 0;
    ServiceThreadVector* pool = run_ && run_->job_thread ? run_->job_thread->pool.get() : nullptr;
    // A pool of one worker counts as none, so the solves see either null or at least two workers.
    solve_pool_ = pool && pool->worker_count() >= 2 ? pool : nullptr;
    system_changed = true;
}

void MasterMatrix::clear_views() {
    for (DVector* v : {&rhs_i, &rhs_b, &rhs_g, &rhs_k, &rhs_m, &u_i, &u_b, &u_g, &u_k, &u_m}) v->clear_view();
}

// The row map and the global and constraint row lists are left as they were, so map() would still
// answer with old rows; size_map has to follow before the first map_entry.
void MasterMatrix::clear_map() {
    TRACE_OWNED("MasterMatrix::clear_map", thread_index);
    clear_views();
    matrix.empty_rows();
    nonsymmetric.empty_rows();
    bb.empty_rows();
    ib.empty_rows();
    n_i = n_b = n_g = n_k = n_m = n_t = k_offset = 0;
    i_block_count = mesh_block_count = g_block = k_block = merged_g_block = merged_k_block = 0;
    row_node.resize(0);
    row_var.resize(0);
    node_blocks.resize(0);
    merged_blocks.resize(0);
    var_ranges.resize(0);
    global_ranges.resize(0);
    equation_scales.resize(0);
    bi_coupled = reduced = scaled = nonsymmetric_copy = false;
    system_changed = true;
}

// Variables are numbered fields first, then globals, then constraints. With 2 fields, 100
// coefficients, 1 global and 1 constraint, row_map gets four lists of lengths 100, 100, 1 and 1;
// the global is variable 3 and the constraint variable 4.
void MasterMatrix::size_map(int fields, int coefficients, int globals, int constraints) {
    const int variables = fields + globals + constraints;
    row_map.create(variables, variables);
    for (int v = 1; v <= variables; ++v) {
        const int n = v <= fields ? coefficients : 1;
        row_map[v].create(n, n);
    }
    global_rows.create(globals, globals);
    constraint_rows.create(constraints, constraints);
}

int MasterMatrix::map_entry(char kind, int var, int index) {
    if (kind != 'I' && kind != 'B' && kind != 'G' && kind != 'K')
        parse_error(format_text("Map Illegal Block %c", kind).c_str());
    if (var < 1 || var > row_map.length()) index_error(var, row_map.length(), "MasterMatrix::map_entry", "variable");
    LVector& rows = row_map[var];
    // A global or constraint has a single slot in row_map, so its index, which is its own number,
    // is not used as the slot but goes to row_node.
    const int slot = kind == 'I' || kind == 'B' ? index : 1;
    if (slot < 1 || slot > rows.length()) index_error(slot, rows.length(), "MasterMatrix::map_entry", "node");
    ++n_t;
    switch (kind) {
        case 'I': ++n_i, ++n_m; break;
        case 'B': ++n_b, ++n_m; break;
        case 'G':
            ++n_g;
            if (index < 1 || index > global_rows.length())
                index_error(index, global_rows.length(), "MasterMatrix::map_entry", "global");
            global_rows[index] = n_t;
            break;
        default:
            ++n_k;
            // This list is filled by the running count, not by index, so constraints must be
            // mapped in the order of their numbers for constraint_row(k) to find constraint k.
            if (n_k > constraint_rows.length())
                index_error(n_k, constraint_rows.length(), "MasterMatrix::map_entry", "constraint");
            constraint_rows[n_k] = n_t;
    }
    row_node.push(index);
    row_var.push(static_cast<uint16_t>(var));
    rows[slot] = n_t;
    return n_t;
}

// With I=5, B=2, G=1 and K=1, M is 7: the B view starts at element 6, G at 8 and K at 9, while the
// M view spans 1 to 7.
void MasterMatrix::make_views() {
    rhs_i.make_view(rhs, 1, n_i);
    rhs_b.make_view(rhs, n_i + 1, n_b);
    rhs_g.make_view(rhs, n_m + 1, n_g);
    rhs_k.make_view(rhs, n_m + n_g + 1, n_k);
    rhs_m.make_view(rhs, 1, n_m);
    u_i.make_view(solution, 1, n_i);
    u_b.make_view(solution, n_i + 1, n_b);
    u_g.make_view(solution, n_m + 1, n_g);
    u_k.make_view(solution, n_m + n_g + 1, n_k);
    u_m.make_view(solution, 1, n_m);
}

void MasterMatrix::map_matrix() {
    TRACE_OWNED("MasterMatrix::map_matrix", thread_index);
    // The vectors are resized below, which could leave views on their old storage; make_views sets
    // them again once the sizes are final.
    clear_views();
    system_changed = true;
    if (n_t == 0) return;
    matrix.resize1(n_t, n_t);
    rhs.resize(n_t);
    rhs.fill(0);
    solution.resize(n_t);
    solution.fill(0);
    matrix.link(run_);
    solver.set_matrix(&matrix, "Tmx");
    // gather and transfer tell G rows from K rows by this offset, so they need a mapping closed
    // here.
    k_offset = n_m + n_g;
    make_views();
    // The constraint block keeps its diagonal in the structure.
    for (int r = k_offset + 1; r <= n_t; ++r) matrix.store(r, r, 0, 0.0);
    build_node_blocks();
    if (block_limit > 0) merge_blocks(block_limit);
}

void MasterMatrix::build_node_blocks() {
    node_blocks.resize(0);
    i_block_count = mesh_block_count = g_block = k_block = 0;
    if (n_t == 0) return;
    for (int r = 1; r <= n_m; ++r) {
        if (r > 1 && row_node[r] == row_node[r - 1])
            ++node_blocks[node_blocks.length()];
        else
            node_blocks.push(1);
        if (r == n_i) i_block_count = node_blocks.length();
    }
    mesh_block_count = node_blocks.length();
    // The position of the block is kept; 0 means that the system has no such block.
    if (n_g > 0) g_block = node_blocks.push(static_cast<uint16_t>(n_g));
    if (n_k > 0) k_block = node_blocks.push(static_cast<uint16_t>(n_k));
    int64_t total = 0;
    for (int k = 1; k <= node_blocks.length(); ++k) total += node_blocks[k];
    // The sizes are stored in 16 bits, so this also catches one that wrapped: 70000 globals would
    // be stored as 4464 and the sum would fall short of T.
    if (total != n_t) exec_error("Blocking error");
}

void MasterMatrix::merge_blocks(int limit) {
    TRACE_OWNED("MasterMatrix::merge_blocks", thread_index);
    merged_blocks.resize(0);
    merged_g_block = merged_k_block = 0;
    if (n_t == 0 || limit == 0) return;
    if (n_m > 0) {
        int running = 0;
        for (int k = 1; k <= i_block_count; ++k) {
            const int size = node_blocks[k];
            if (running + size <= limit) {
                running += size;
                continue;
            }
            // Without the test, a first block larger than the limit would push an empty block
            // ahead of itself.
            if (running > 0) merged_blocks.push(static_cast<uint16_t>(running));
            running = size;
        }
        if (running > 0) merged_blocks.push(static_cast<uint16_t>(running));
        for (int k = i_block_count + 1; k <= mesh_block_count; ++k) merged_blocks.push(node_blocks[k]);
    }
    if (n_g > 0) merged_g_block = merged_blocks.push(static_cast<uint16_t>(n_g));
    if (n_k > 0) merged_k_block = merged_blocks.push(static_cast<uint16_t>(n_k));
    int64_t total = 0;
    for (int k = 1; k <= merged_blocks.length(); ++k) total += merged_blocks[k];
    if (debug_matrices()) {
        if (FILE* log = job_log()) {
            merged_blocks.print(log, "Pblocksizes", 6, 10);
            std::fprintf(log, "Merge_blocks T=%d block total=%d\n", n_t, static_cast<int>(total));
        }
    }
    // Checked after the debug print, so the log already shows the sizes when the sum is wrong.
    if (total != n_t) exec_error("Blocking error");
}

void MasterMatrix::clear_values() {
    TRACE_OWNED("MasterMatrix::clear_values", thread_index);
    for (FSparseMatrix* m : {&matrix, &nonsymmetric, &bb, &ib})
        if (m->has_rows()) m->fill_values(0);
    // The values these flags described are gone, so the next assembly must condense and scale
    // afresh.
    reduced = bi_coupled = scaled = nonsymmetric_copy = false;
    var_ranges.resize(0);
    global_ranges.resize(0);
    equation_scales.resize(0);
    system_changed = true;
}

void MasterMatrix::zero_rhs() { rhs.fill(0); }

bool MasterMatrix::dialogs() const {
    return run_ && run_->job_thread && !run_->batch_child && !global_data().silent;
}

void MasterMatrix::confirm(const char* message) {
    if (dialogs()) return Dialog::pause_quit("Error", message);
    FILE* log = job_log();
    if (!log) return;
    std::fputs(message, log);
    // The empty message is tested first, because strlen minus 1 would otherwise index before its
    // start; it logs a bare newline.
    if (!*message || message[std::strlen(message) - 1] != '\n') std::fputc('\n', log);
}

bool MasterMatrix::debug_matrices() const { return run_ && run_->run_bytes[run_byte::matrices] != 0; }

// ---- the map ----

int MasterMatrix::map(int var, int node) const {
    if (var < 1 || var > row_map.length()) return 0;
    const LVector& rows = row_map[var];
    return node >= 1 && node <= rows.length() ? rows[node] : 0;
}

int MasterMatrix::global_row(int g) const { return g >= 1 && g <= global_rows.length() ? global_rows[g] : 0; }

int MasterMatrix::constraint_row(int k) const {
    return k >= 1 && k <= constraint_rows.length() ? constraint_rows[k] : 0;
}

// ---- transfers ----

void MasterMatrix::row_owner(int row, int& var, int& node) const {
    var = row >= 1 && row <= row_var.length() ? row_var[row] : 0;
    node = row >= 1 && row <= row_node.length() ? row_node[row] : 0;
}

void MasterMatrix::gather(const DVector2& fields, const DVector& globals, const DVector& constraints,
                          DVector& out) const {
    out.resize(n_t);
    for (int r = 1; r <= n_t; ++r) {
        const int v = row_var[r], n = row_node[r];
        // Mesh rows take their source by variable, G and K rows from one shared vector by their
        // own number. A source that is absent or too short gives 0 instead of an error.
        const DVector* source = r <= n_m ? (v <= fields.length() ? &fields[v] : nullptr)
                                         : (r <= k_offset ? &globals : &constraints);
        out[r] = source && n >= 1 && n <= source->length() ? (*source)[n] : 0;
    }
}

void MasterMatrix::scatter(DVector2& fields, DVector& globals, DVector& constraints, const DVector& in) const {
    // Field coefficients without a row end up 0, whereas globals and constraints without one keep
    // their old values, since just the fields are cleared.
    for (int v = 1; v <= fields.length(); ++v) fields[v].fill(0);
    transfer(fields, globals, constraints, in, false);
}

void MasterMatrix::scatter_add(DVector2& fields, DVector& globals, DVector& constraints, const DVector& in) const {
    transfer(fields, globals, constraints, in, true);
}

void MasterMatrix::transfer(DVector2& fields, DVector& globals, DVector& constraints, const DVector& in,
                            bool add) const {
    for (int r = 1; r <= n_t; ++r) {
        const int v = row_var[r], n = row_node[r];
        // The variable is tested for mesh rows alone: G and K rows are stored by number, and their
        // variable numbers lie beyond the fields.
        if (r <= n_m && v > fields.length()) continue;
        DVector& target = r <= n_m ? fields[v] : r <= k_offset ? globals : constraints;
        // Growing comes before the access, and the new elements are 0, so adding to an element
        // that did not exist yet gives just in[r].
        ensure_length(target, n);
        target[n] = add ? target[n] + in[r] : in[r];
    }
}
