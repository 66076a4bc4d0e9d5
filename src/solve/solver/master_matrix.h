// MasterMatrix: the global linear system of one run. One sparse matrix over every
// unknown, ordered in four row blocks, with its right-hand side, its solution, the map
// from (variable, node) to row, the block-size lists of the block preconditioners and
// the row and column scales. Rows are numbered from 1 in the order they are mapped:
//
//     I  1 .. I          a field variable at a node without a value condition
//     B  I+1 .. M        a field variable at a node with one (M = I + B)
//     G  M+1 .. M+G      a global variable
//     K  M+G+1 .. T      a constraint multiplier
//
// The coefficient mapping maps all I rows node by node, then all B rows, then G, then K;
// the block lists are only right in that order. Each assembly clears the values, loads
// (the loads serialise on the matrix's lock: the assembly workers call them at once),
// condenses the B block where it can and scales; each residual loads the right-hand
// side and eliminates the condensed B unknowns; then solve.
//
// Load codes: two letters, the row block and the column block out of I, B, M (I and B),
// G, K, and an optional third letter '-' that negates every value ("IM", "IM-", "BM",
// "KM", "MG"); load_submatrix also takes the '-' in second place.
//
// How the system drives the iterative solver (SparseCG) and the dense solvers:
//  - DIRECT_BLIMIT is the strategy's `spare` (default 50; 20 until set_strategy), the
//    LAPACK switch its `MKL` and DIRECT_LIMIT its `directlimit`. Below DIRECT_BLIMIT a
//    system, and a condensed B block, is solved densely.
//  - Dense solutions factor and solve through the LAPACK LU of DMatrix (dgetrf and
//    dgetrs, which stand for dgesv), or its Crout LU with LAPACK switched off.
//  - Constraint rows always stay in the system with their right-hand side in `rhs`: no
//    separate constraint right-hand side is kept.
//  - The block size limit (lublocksize, SELECT BLOCKPRECON) starts at 0: no merged list.
//  - The solver starts every solve from 0 and sizes its solution to the right-hand side;
//    it is handed owned vectors only, never one of the views.
//  - The method is chosen by the symmetry of the system actually solved, the scaled
//    one: the solver tests it when it sets up for a strategy that leaves the method
//    open or asks for Orthomin (row factors of opposite signs, unequal row scaling or
//    negated constraint rows make a symmetric I block nonsymmetric). reduce's own
//    symmetry test decides the condensation only.
//  - The preconditioner is kept while the system is unchanged: the solver is set up
//    again only after the matrix, the mapping or the strategy changed, or after a
//    FALLBACK retry ran with settings of its own, and even then builds it again only
//    when the matrix was written since (its stamp) or the preconditioner's settings
//    changed: the solves of one assembly, of the subspace iteration and of time steps
//    that keep their matrix share one factor.
//  - FALLBACK is the run's own selector, read at every set_strategy. Its retry runs
//    Vandenberg with 4 times the iteration limit (BInv over the node blocks where
//    BlockInv was asked), not after an interrupt; its last resort, the preconditioner
//    applied to the right-hand side, is SparseCG::apply_precon. Status texts are
//    SparseCG::flag_name.
#pragma once

#include <cstdio>
#include <memory>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/locks.h"
#include "baselib/numerics/solver_strategy.h"
#include "baselib/numerics/sparse_cg.h"
#include "solve/solver/free_constants.h"
#include "solve/solver/fsparse_matrix.h"

class PDEData;

// The scratch of the condition and eigenvalue displays, made and freed around each use.
struct SolveWorkspace {
    void construct(int n);
    void release();
    // Orders the eigenvalues by increasing modulus, real and imaginary parts together.
    void sort_eigenvalues();

    DMatrix dense;
    DVector real;
    DVector imaginary;
    LVector pivots;
};

class MasterMatrix {
public:
    static constexpr int kDirectLimit = 20000;
    static constexpr int kConstructedBlimit = 20;
    static constexpr double kSymmetryTolerance = 1e-6;

    // run may be null (a system of no run: no hooks, no run switches, no dialogs).
    explicit MasterMatrix(PDEData* run = nullptr);
    ~MasterMatrix();
    MasterMatrix(const MasterMatrix&) = delete;
    MasterMatrix& operator=(const MasterMatrix&) = delete;

    // ---- set-up and mapping (job thread, no lock) ----

    // Frees every block and vector; the system is empty afterwards.
    void release();
    // Takes the run's solver settings: direct, use_lapack, direct_limit,
    // direct_blimit, the variable names, and the run's FALLBACK selector; and the job's
    // worker pool as it is now, for the iterative solves.
    void set_strategy(SolverStrategy& strategy);
    // Empties the mapping: rows (storage kept), counts, lists, views, scaling copies and
    // the flags of the last assembly.
    void clear_map();
    // Sizes the row map before a mapping: `coefficients` entries for each field variable
    // 1..fields, one entry for each global and constraint variable after them, all 0;
    // the global and constraint row lists sized to their counts.
    void size_map(int fields, int coefficients, int globals, int constraints);
    // Assigns the next row to (var, index) in block kind 'I', 'B', 'G' or 'K' (for G and
    // K the index is the global's or constraint's own number); returns it. Another kind
    // is the parse error "Map Illegal Block %c".
    int map_entry(char kind, int var, int index);
    // Closes a mapping: sizes the system, attaches the solver, makes the views, gives
    // every K row its diagonal and builds the block lists.
    void map_matrix();
    // The blocks of the I rows merged up to limit rows, then the B, G and K blocks.
    void merge_blocks(int limit);
    // Every stored value 0 (structure kept), the assembly flags and scaling copies
    // cleared: the start of every assembly.
    void clear_values();
    // rhs = 0: the start of every residual.
    void zero_rhs();
    // Marks the matrix as changed by a caller that edits it directly: the next
    // iterative solve builds its preconditioner again.
    void matrix_changed() { system_changed = true; }

    // ---- loads into the matrix (under the lock; thread: the caller's slot) ----

    // Element matrix e (n x n over nodes): rows map(r, nodes[i]) of the code's row
    // block, columns map(c, nodes[j]).
    void load_submatrix(const char* code, const LVector& nodes, const DMatrix& e, int r, int c, int thread);
    // The same without taking the lock, for a caller that holds it for a whole cell.
    void load_submatrix_held(const char* code, const LVector& nodes, const DMatrix& e, int r, int c);
    // The part in rows first_row..last_row of load_submatrix_held("IM", ...) of the n x n
    // block `values` (by rows) over nodes[0..n-1], for threads that share an assembly's
    // blocks out by rows: the caller holds the lock and marks the system changed, and
    // each row takes its entries in the order of the loads, as from one thread.
    void load_interior_rows(const int* nodes, int n, const double* values, int r, int c, int first_row,
                            int last_row);
    // Rows at row_nodes, columns at column_nodes.
    void mixed_load_submatrix(const char* code, const LVector& row_nodes, const LVector& column_nodes,
                              const DMatrix& e, int r, int c, int thread);
    // Column form: a column of a global (code "?G") or constraint ("?K") against mesh
    // rows, or a global row ("GM") or constraint row ("KM", with its transpose in the
    // interior columns) against mesh columns.
    void load_subvector(const char* code, const LVector& nodes, const DVector& v, int a, int b, int thread);
    // Row form: row map(row_var, node), columns map(column_var, nodes[i]).
    void load_subvector(const char* code, int node, const LVector& nodes, const DVector& v, int row_var,
                        int column_var, int thread);
    // One entry between the mesh unknowns of a at node and b at node, or globals.
    void load_element(const char* code, int node, int a, int b, int thread, double value);
    // Folds the image row into the node's row and ties the image unknown to factor times
    // the node's; both rows must be interior. Returns the image row's diagonal, else 0.
    double combine_rows(int node, int image, int var, int thread, double factor);
    double combine_rows(int node, int image, int var, int image_var, int thread, double factor);
    // Row map(var, node) becomes the diagonal value alone; the code's second letter
    // must be '*' or 'M'.
    void clear_row(const char* code, int node, int var, int thread, double value);

    // ---- loads into the right-hand side (under the lock) ----

    void load_rhs(const char* code, const LVector& nodes, const DVector& v, int var, int thread);
    void load_rhs(const char* code, int var, int node, int thread, double value);
    void clear_rhs(const char* code, int var, int node, int thread);
    void combine_rhs(int node, int image, int var, int thread, double factor, double new_value);
    void combine_rhs(int node, int image, int var, int image_var, int thread, double factor, double new_value);

    // ---- transfers between the system and the fields (no lock) ----

    // The variable and node (G, K: the global's or constraint's number) of a row.
    void row_owner(int row, int& var, int& node) const;
    // out (length T): mesh rows from fields[var][node], G and K rows from the global
    // and constraint values of their numbers.
    void gather(const DVector2& fields, const DVector& globals, const DVector& constraints, DVector& out) const;
    // Clears the fields, then writes every row of in to its unknown.
    void scatter(DVector2& fields, DVector& globals, DVector& constraints, const DVector& in) const;
    void scatter_add(DVector2& fields, DVector& globals, DVector& constraints, const DVector& in) const;

    // ---- scaling (job thread) ----

    // Row and column factors of all T rows from the variables' ranges and equation
    // scales and the selector (SCALING; EQUILIBRATE is -11).
    void scale_factors(const DVector& ranges, const DVector& global_ranges, const DVector& scales, int selector);
    // The iterative equilibration of the I block, leaving its factors in row_scale and
    // col_scale; returns I.
    int LiuEquilibration();
    // A := Dr A Dc, counting the stored entries and zeros; and back.
    void apply_scaling();
    void remove_scaling();
    void scale_rhs();
    void unscale_rhs();
    void unscale_solution();
    // plain: rhs -= A solution; else rhs = Dr^-1 (rhs - A Dc^-1 solution).
    void residual(bool plain);

    // ---- condensation and solution (job thread) ----

    // The symmetry tests and the condensation of the B block, once per assembly.
    void reduce(bool symmetrize);
    // The condensed B unknowns solved and eliminated from the right-hand side, once per
    // residual: 0 or positive, or negative (the failure counted) when neither the B
    // block's solver nor its dense solution succeeds.
    int reduce_rhs();
    // Solves for solution: 0 for an accepted solution; positive (the iterative solver's
    // status) when it stopped without meeting its acceptance rule, at the iteration limit
    // for one, leaving its last iterate; negative on failure: -3 for a singular or failed
    // dense solution, -5 (NotFinite) for a dense one that overflowed, else the iterative
    // solver's status.
    int solve(bool dump, int print_digits);
    // x = system^-1 b densely; 0 or -3. first_row is the master row before the system's
    // row 1, so that a singular report names the master row.
    int solve_direct(SparseMatrix& system, DVector& x, const DVector& b, int first_row);

    // ---- diagnostics (job log) ----

    // "Matrix is singular at row %d (%s.%d): \n", the whole system dumped under it, and
    // the question whether to go on (logged only in a run without dialogs).
    void singular_trap(int row);
    void show_condition(SolveWorkspace& workspace, const char* label, bool preconditioned);
    void show_modes(SolveWorkspace& workspace, const char* label, bool preconditioned);
    // selector: row group and column group, each I, B, G, K, M or '*'; T first: the
    // whole matrix.
    void print_matrix(FILE* file, const char* title, const char* selector);
    void print_rhs(FILE* file, const char* title, char letter) const;
    void print_solution(FILE* file, const char* title, char letter) const;

    // The job log of the thread that built the system (null without one).
    FILE* job_log() const;

    // Sets a solver up for this system as the system's own solver is set up: the
    // strategy, the node blocks (or the merged blocks), the constraint row limit and the
    // norm length without the constraint multipliers.
    void prepare_solver(SparseCG& s, const SolverStrategy& strategy, bool node_lists) const;
    // Takes a finished iterative solve as the system's own: its name, iteration count
    // and solution norm, and the job log's "CG it=" line.
    void record_solve(const char* name, int count, int itlimit, int status, double xnorm);

    // ---- flags (the assembly copies the run's switches at each assembly) ----
    int16_t thread_index = 0;
    bool bi_coupled = false;        // a B row holds an entry in an I column
    bool show_modes_flag = false;   // DEBUG MXMODES
    bool show_condition_flag = false;   // DEBUG MXCOND
    bool full_b_matrix = false;     // SELECT FULLBMATRIX: never condense
    bool reduced = false;           // the B block is condensed out
    bool scaled = false;            // the last scaling selector was nonzero
    bool labelled_dumps = false;    // SELECT MATRIXLABELS
    bool direct = false;
    bool nonsymmetric_copy = false;
    bool use_lapack = true;
    bool limit_warned = false;      // the DIRECT_LIMIT message was given for this system
    bool fallback = false;
    bool symmetric = false;         // reduce's finding on the unscaled system
    bool system_changed = true;     // the solver must be set up again
    int direct_limit = kDirectLimit;
    int direct_blimit = kConstructedBlimit;
    int block_limit = 0;            // lublocksize
    double last_xnorm = 0;

    // ---- sizes and block bookkeeping ----
    int n_i = 0, n_b = 0, n_g = 0, n_k = 0, n_m = 0, n_t = 0;
    int k_offset = 0;
    int i_block_count = 0, mesh_block_count = 0, g_block = 0, k_block = 0;
    int merged_g_block = 0, merged_k_block = 0;
    // What the last solve did: "Direct" with 0 iterations, or the iterative solver's
    // name and count.
    BString solve_name;
    int solve_count = 0;
    int b_solve_failures = 0;       // residuals whose B block could not be solved
    // Set by a driver before an assembly: that assembly looks for a variable the system
    // leaves free up to a constant and leaves what it found in free_part (variable 0:
    // nothing), then clears the request.
    bool find_free_constants = false;
    FreeConstants::FreePart free_part;

    // ---- blocks and maps ----
    BMutex lock;
    FSparseMatrix matrix;           // "Tmx"
    FSparseMatrix nonsymmetric;
    FSparseMatrix bb;               // "BBmx"
    FSparseMatrix ib;
    DMatrix dense;
    LVector pivots;
    LVector2 row_map;               // per variable number: the row of each node, 0 unmapped
    LVector global_rows;
    LVector constraint_rows;
    LVector row_node;
    NVector row_var;
    NVector node_blocks;
    NVector merged_blocks;          // "Pblocksizes"
    SparseCG solver;
    SparseCG b_solver;

    // ---- vectors; the views alias rhs and solution and are remade by map_matrix ----
    DVector rhs, rhs_i, rhs_b, rhs_g, rhs_k, rhs_m;
    DVector solution, u_i, u_b, u_g, u_k, u_m;
    DVector product, solution_unscaled;
    DVector row_scale, col_scale;
    DVector var_ranges, global_ranges, equation_scales;
    BStringVector var_names;

private:
    void build_node_blocks();
    void clear_views();
    void make_views();
    void transfer(DVector2& fields, DVector& globals, DVector& constraints, const DVector& in, bool add) const;
    // The row of var at node; 0 when unmapped or outside the map.
    int map(int var, int node) const;
    int global_row(int g) const;
    int constraint_row(int k) const;
    int block_row(char letter, int var, int node) const;
    // The bodies of the loads, called with the lock held.
    void submatrix_rows(const char* code, const LVector& row_nodes, const LVector& column_nodes, const DMatrix& e,
                        int r, int c);
    double tie(int row, int image_row, double factor);
    void add_rhs(int row, double value);
    // The B-block's own solution into b_values; its status.
    int solve_b_block(DVector& b_values);
    // The iterative path of solve.
    int solve_iterative();
    void set_up_solver(const SolverStrategy& strategy, bool node_lists);
    int run_solver();
    int fallback_retry(int status);
    // A message the user confirms, or only logs in a run without dialogs.
    void confirm(const char* message);
    bool dialogs() const;
    bool debug_matrices() const;
    void print_plain(FILE* file, const SparseMatrix& m, const char* prefix, const char* title,
                     const char* selector) const;
    void print_labelled(FILE* file, const char* title, const char* selector) const;
    void print_vector(FILE* file, const DVector& v, const char* title, char letter, const char* const headings[4])
        const;
    // The system expanded column by column into the workspace (preconditioned: through
    // the solver's preconditioner); false when the preconditioned form cannot be made.
    bool expand_for_display(SolveWorkspace& workspace, bool preconditioned);

    PDEData* run_ = nullptr;
    // The job's worker pool (of two workers or more) for the iterative solves: the run's
    // solver settings name this place as theirs for as long as the system lives.
    ServiceThreadVector* solve_pool_ = nullptr;
    SolverStrategy own_strategy_{nullptr, nullptr, nullptr};
    SolverStrategy* strategy_ = &own_strategy_;
    std::unique_ptr<SolverStrategy> b_strategy_;
    std::unique_ptr<SolverStrategy> retry_strategy_;
    DVector b_values_;              // the B block's solution, owned for the solver
    LVector tie_columns_;           // the interior columns of the image row being tied
};
