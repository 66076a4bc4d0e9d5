// MasterMatrix: the report of a singular system, the condition and eigenvalue displays
// (DEBUG MXCOND, MXMODES) and the text dumps of the blocks, the right-hand side and the
// solution. All of them write to the job log.
#include <lapacke.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "baselib/containers/lapack_threads.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "solve/solver/master_matrix.h"

namespace {

// Writes diagnostics of the assembled system to a log. The text dumps share one scheme: selector
// letters choose among the groups I, B, G and K, and the rows of each group come from the counts
// n_i, n_b, n_m, n_g and n_k. The two numeric displays expand the sparse matrix into a dense
// workspace, which LAPACK then overwrites, so each display expands it afresh. When LAPACK returns
// a positive code, they call the singular report, which itself dumps the whole matrix. The order
// of the letters here is the index order of the word and heading tables and of the first and count
// arrays below.
constexpr char kGroups[] = {'I', 'B', 'G', 'K'};
const char* const kGroupWords[] = {"Interior", "Boundary", "Global", "Constraint"};
const char* const kRhsHeadings[] = {"== I rhs ==", "== B rhs ==", "== G rhs ==", "== K rhs =="};
const char* const kSolutionHeadings[] = {"== uI ==", "== uB ==", "== uG ==", "== uK =="};

// Whether a selector letter takes a group: '*' all, M the I and B groups.
bool selects(char letter, char group) {
    return letter == '*' || letter == group || (letter == 'M' && (group == 'I' || group == 'B'));
}

// Letter k of a selector; a missing letter selects everything.
char selector_letter(const char* selector, int k) {
    // The length test keeps a short selector from being read past its end: "I" gives 'I' and then
    // '*', so a dump shows II, IB, IG and IK.
    return selector && std::strlen(selector) > static_cast<size_t>(k) ? selector[k] : '*';
}

// The sixteen blocks II .. KK in order, each selected by its two letters; print takes
// (first row, first column, rows, columns, heading).
template <class PrintBlock>
void for_each_block(const int first[4], const int count[4], char rows, char columns, PrintBlock print) {
    // Selector "MG" passes only r = 0 and 1 with c = 2, so IG and BG are printed, in that order.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            if (!selects(rows, kGroups[r]) || !selects(columns, kGroups[c])) continue;
            // The heading lives for one pass of the loop, so print must use the pointer before it
            // returns.
            const std::string heading = format_text("== %c%c matrix ==\n== %s to %s Couplings ==", kGroups[r],
                                                    kGroups[c], kGroupWords[r], kGroupWords[c]);
            print(first[r], first[c], count[r], count[c], heading.c_str());
        }
}

}  // namespace

// ---- the workspace ----

void SolveWorkspace::construct(int n) {
    dense.Create(n, n, 0);
    real.create(n, n);
    imaginary.create(n, n);
    pivots.create(n, n);
}

void SolveWorkspace::release() {
    dense.Release();
    real.release();
    imaginary.release();
    pivots.release();
}

// Exchange sort by ascending modulus; signs do not count, so 3, -2, 0.5 becomes 0.5, -2, 3. It
// covers real.length() entries, so both vectors must already be resized to the order of the
// matrix.
void SolveWorkspace::sort_eigenvalues() {
    auto modulus = [this](int k) { return std::hypot(real[k], imaginary[k]); };
    for (int j = 1; j < real.length(); ++j)
        for (int k = j + 1; k <= real.length(); ++k)
            if (modulus(k) < modulus(j)) {
                // Both parts move together, so that entry k of the two vectors remains one
                // eigenvalue.
                std::swap(real[j], real[k]);
                std::swap(imaginary[j], imaginary[k]);
            }
}

// ---- the singular report ----

void MasterMatrix::singular_trap(int row) {
    // Names the variable and node that own the row, dumps every block if there is a log, then
    // passes the message to confirm. The dump comes first so that it is in the log whatever
    // confirm does next.
    TRACE_OWNED("MasterMatrix::singular_trap", thread_index);
    int var = 0, node = 0;
    row_owner(row, var, node);
    // An owner outside var_names leaves the name empty: with var 0 and node 0, row 12 reads "row
    // 12 (.0)".
    const char* name = var >= 1 && var <= var_names.length() ? var_names[var].c_str() : "";
    const std::string message = format_text("Matrix is singular at row %d (%s.%d): \n", row, name, node);
    if (FILE* log = job_log()) {
        const std::string title = std::string(16, '>') + " ERROR\n" + message;
        print_matrix(log, title.c_str(), "**");
    }
    confirm(message.c_str());
}

// ---- the displays ----

bool MasterMatrix::expand_for_display(SolveWorkspace& workspace, bool preconditioned) {
    // Fills workspace.dense from the system matrix, or from the matrix the solver bundles when
    // preconditioned is set. On false nothing has been expanded, and the callers stop after ending
    // their progress display.
    if (!preconditioned) {
        matrix.to_dense(workspace.dense, 0);
        return true;
    }
    SparseMatrix copy;
    if (!solver.bundle_precon(copy)) return false;
    copy.to_dense(workspace.dense, 0);
    return true;
}

void MasterMatrix::show_condition(SolveWorkspace& workspace, const char* label, bool preconditioned) {
    TRACE_OWNED("MasterMatrix::show_condition", thread_index);
    FILE* log = job_log();
    int step = 0;
    // The total must match the updates below: norm, factorization and estimate, plus the expansion
    // when preconditioned.
    const int handle = matrix.progress_start("Condition #", preconditioned ? 4 : 3);
    if (!expand_for_display(workspace, preconditioned)) return matrix.progress_start_default(handle);
    if (preconditioned) matrix.progress_update(handle, ++step);
    DMatrix& d = workspace.dense;
    const int n = d.rows();
    // The storage read column by column is the matrix: the 1-norm sums its rows.
    double norm = 0;
    // The norm has to be taken before dgetrf, which replaces the entries with the LU factors,
    // while dgecon needs the norm of the unfactored matrix.
    for (int c = 1; c <= n; ++c) {
        double sum = 0;
        for (int i = 1; i <= n; ++i) sum += std::fabs(d(c, i));
        norm = std::max(norm, sum);
    }
    matrix.progress_update(handle, ++step);
    workspace.pivots.resize(n);
    use_single_lapack_thread();
    const int info = LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, d.storage(), n, &workspace.pivots[1]);
    if (info != 0 && log) std::fprintf(log, "DGETRF returns Ierr=%d\n", info);
    matrix.progress_update(handle, ++step);
    // A positive info is the index of a zero pivot. Partial pivoting exchanges LAPACK's rows and
    // never its columns, and LAPACK's column k is row k here, so info names a row of the system
    // directly.
    if (info > 0) singular_trap(info);
    double rc = 0;
    LAPACKE_dgecon(LAPACK_COL_MAJOR, 'O', n, d.storage(), n, norm, &rc);
    if (log) {
        std::fprintf(log, "%s Reciprocal condition number = %g  ", label, rc);
        // The reciprocal can be zero, as for a singular matrix, and then only the line is ended
        // instead of dividing by it.
        if (rc > 0)
            std::fprintf(log, "%s Condition number = %g\n", label, 1 / rc);
        else
            std::fputc('\n', log);
    }
    matrix.progress_update(handle, ++step);
    matrix.progress_start_default(handle);
}

void MasterMatrix::show_modes(SolveWorkspace& workspace, const char* label, bool preconditioned) {
    TRACE_OWNED("MasterMatrix::show_modes", thread_index);
    FILE* log = job_log();
    if (log) std::fprintf(log, "SHOW_MODES %s\n", label);
    int step = 0;
    const int handle = matrix.progress_start("Eigenvalues", preconditioned ? 4 : 3);
    if (!expand_for_display(workspace, preconditioned)) return matrix.progress_start_default(handle);
    if (preconditioned) matrix.progress_update(handle, ++step);
    DMatrix& d = workspace.dense;
    const int n = d.rows();
    workspace.real.resize(n);
    workspace.imaginary.resize(n);
    matrix.progress_update(handle, ++step);
    use_single_lapack_thread();
    // Only eigenvalues are asked for, hence the null vector arrays, whose leading dimension must
    // still be at least 1. A matrix and its transpose have the same eigenvalues, so the storage
    // order does not matter here. The contents of d are destroyed.
    const int info = LAPACKE_dgeev(LAPACK_COL_MAJOR, 'N', 'N', n, d.storage(), n, &workspace.real[1],
                                   &workspace.imaginary[1], nullptr, 1, nullptr, 1);
    if (info != 0 && log) std::fprintf(log, "DGEEV returns Ierr=%d\n", info);
    matrix.progress_update(handle, ++step);
    workspace.sort_eigenvalues();
    if (log) {
        workspace.real.print(log, "LambdaR", 10, 10);
        workspace.imaginary.print(log, "LambdaI", 10, 10);
    }
    matrix.progress_update(handle, ++step);
    matrix.progress_start_default(handle);
    if (info > 0) singular_trap(info);
}

// ---- dumps ----

void MasterMatrix::print_matrix(FILE* file, const char* title, const char* selector) {
    if (!file) return;
    // The labelled form prints matrix alone; the plain form also prints the nonsymmetric copy when
    // one is kept.
    if (labelled_dumps) return print_labelled(file, title, selector);
    if (!nonsymmetric_copy) return print_plain(file, matrix, "", title, selector);
    print_plain(file, matrix, "SYMMETRIZED ", title, selector);
    print_plain(file, nonsymmetric, "NONSYMMETRIC ", title, selector);
}

void MasterMatrix::print_plain(FILE* file, const SparseMatrix& m, const char* prefix, const char* title,
                               const char* selector) const {
    const char rows = selector_letter(selector, 0), columns = selector_letter(selector, 1);
    std::fprintf(file, "\n%s %s MATRIX %c%c length=%d\n", prefix, title, rows, columns, m.nrow());
    std::fprintf(file, "I=%d B=%d M=%d G=%d K=%d T=%d\n", n_i, n_b, n_m, n_g, n_k, n_t);
    // T is no group letter and would select no block, so it is taken here, and the whole matrix is
    // printed whatever the column letter.
    if (rows == 'T') return m.print(file, "== T matrix ==");
    // With n_i = 5, n_b = 2, n_m = 7, n_g = 1 and n_k = 2 the groups start at rows 1, 6, 8 and 9.
    // The loads number their rows in the same way, so the two must change together.
    const int first[4] = {1, n_i + 1, n_m + 1, n_m + n_g + 1}, count[4] = {n_i, n_b, n_g, n_k};
    for_each_block(first, count, rows, columns, [&](int fr, int fc, int nr, int nc, const char* heading) {
        m.print_block(file, fr, fc, nr, nc, heading);
    });
}

void MasterMatrix::print_labelled(FILE* file, const char* title, const char* selector) const {
    const char rows = selector_letter(selector, 0), columns = selector_letter(selector, 1);
    std::fprintf(file, "\n%s MATRIX %c%c length=%d\n", title, rows, columns, matrix.nrow());
    std::fprintf(file, "I=%d B=%d M=%d G=%d K=%d T=%d\n", n_i, n_b, n_m, n_g, n_k, n_t);
    if (rows == 'T') return matrix.print_mapped(file, row_var, row_node, var_names, "== T matrix ==");
    const int first[4] = {1, n_i + 1, n_m + 1, n_m + n_g + 1}, count[4] = {n_i, n_b, n_g, n_k};
    for_each_block(first, count, rows, columns, [&](int fr, int fc, int nr, int nc, const char* heading) {
        matrix.print_mapped_block(file, fr, fc, nr, nc, row_var, row_node, var_names, heading);
    });
}

void MasterMatrix::print_rhs(FILE* file, const char* title, char letter) const {
    print_vector(file, rhs, title, letter, kRhsHeadings);
}

void MasterMatrix::print_solution(FILE* file, const char* title, char letter) const {
    print_vector(file, solution, title, letter, kSolutionHeadings);
}

// Prints the selected groups of a vector under the given headings, which must follow the order I,
// B, G, K. Labels are used only when labelled_dumps is set and the vector reaches the end of the
// group.
void MasterMatrix::print_vector(FILE* file, const DVector& v, const char* title, char letter,
                                const char* const headings[4]) const {
    if (!file) return;
    std::fprintf(file, "\n%s %c\n", title, letter);
    const int first[4] = {1, n_i + 1, n_m + 1, n_m + n_g + 1}, count[4] = {n_i, n_b, n_g, n_k};
    LVector variables;
    if (labelled_dumps)
        for (int r = 1; r <= row_var.length(); ++r) variables.push(row_var[r]);
    for (int g = 0; g < 4; ++g) {
        if (!selects(letter, kGroups[g])) continue;
        // An empty group gives last = first - 1.
        const int last = first[g] + count[g] - 1;
        // A vector shorter than the system is cut at its own end: for a group in rows 6 to 7 and a
        // length of 6, only row 6 is printed, without labels.
        if (!labelled_dumps || v.length() < last) {
            v.print_range(file, first[g], std::min(last, v.length()), headings[g], 10, 10);
        } else if (count[g] == 0) {
            std::fprintf(file, "%s\n", headings[g]);
        } else if (g < 2) {
            v.print_labelled(file, first[g], last, variables, row_node, var_names, headings[g]);
        } else {
            v.print_tagged(file, first[g], last, g == 2 ? "Global " : "Constr", headings[g]);
        }
    }
    std::fputc('\n', file);
}
