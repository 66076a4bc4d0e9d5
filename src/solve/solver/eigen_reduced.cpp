// The reduced problems of an eigenvalue pass: the operators projected onto the block Y
// of solved vectors, the small dense pencil solved and sorted by magnitude, and the
// block replaced by the expanded modes X = Y V, in real arithmetic (QZ) or complex
// arithmetic (zggev, with the real and imaginary part variables of each COMPLEX
// variable paired into one complex unknown).
//
// The products and dot products of one vector of the block do not depend on those of
// another: they are shared out to the job's threads vector by vector, each vector's
// sums taken in the same order as on one thread, so the pencil does not depend on the
// worker count. The sources of each vector are built one after another, each residual
// on the job's workers itself.
//
// An eigenvalue whose denominator (QZ's beta, zggev's beta) is 0 is infinite: it carries
// no mode of the problem, only a direction the projected pencil cannot resolve (a block
// of dependent vectors gives one). It sorts after every finite eigenvalue, so that the
// modes listed are finite ones, and the job log says how many were sorted out.
#include <complex>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "baselib/containers/lapack_threads.h"
#include "baselib/numerics/qz_solver.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "baselib/runtime/service_threads.h"
#include "solve/solver/eigen_solver.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

static_assert(sizeof(DComplex) == sizeof(std::complex<double>), "zggev reads DComplex storage");

namespace {

constexpr double kConjugateTolerance = 1e-9;   // real parts of a pair agree to this, relative
constexpr int kMapValuesPerLine = 20;

double infinity() { return std::numeric_limits<double>::infinity(); }

FILE* debug_file(const PDEData& run) { return run.job_thread ? run.job_thread->debug_file() : nullptr; }

double dot(const DVector& a, const DVector& b, int n) {
    double sum = 0;
    for (int r = 1; r <= n; ++r) sum += a[r] * b[r];
    return sum;
}

// body(k, worker) for k = 1..count, shared out to the job's threads (worker 0 the
// caller, 1.. the pool's workers); on the caller alone without a pool.
template <class Body>
void each_vector(PDEData& run, int count, const char* label, Body body) {
    ServiceThreadVector* pool = run.job_thread ? run.job_thread->pool.get() : nullptr;
    if (!pool || pool->worker_count() < 1 || count < 2) {
        for (int k = 1; k <= count; ++k) body(k, 0);
        return;
    }
    auto kernel = [](void* data, int first, int last, int worker, int) {
        Body& each = *static_cast<Body*>(data);
        for (int k = first; k <= last; ++k) each(k, worker);
    };
    pool->shared_service(kernel, &body, count, label);
}

int thread_count(const PDEData& run) {
    const ServiceThreadVector* pool = run.job_thread ? run.job_thread->pool.get() : nullptr;
    return pool ? pool->worker_count() + 1 : 1;
}

int field_count(const PDEData& run) { return (*run.eigu)[1].values.length(); }

// The sources of mode set j in the master right-hand side (scaled, value rows reduced).
void mode_sources(PDEData& run, int j) {
    run.current_mode = j;
    Residual::build_residual(run, (*run.eigu)[j], true, true, 0);
}

// Mode i from the expanded vector W_i: unscaled, renormalised so that its largest I
// entry is F (the field variable count), and written into mode set i.
void store_mode(PDEData& run, int i) {
    EigenState& s = Eigensol::state(run);
    MasterMatrix& mm = *run.master_matrix;
    DVector& w = s.subspace_w[i];
    for (int r = 1; r <= mm.n_t; ++r) w[r] *= mm.col_scale[r];
    if (run.renormalize) {
        double largest = 0;
        for (int r = 1; r <= mm.n_i; ++r) largest = std::max(largest, std::fabs(w[r]));
        if (largest != 0) {
            const double factor = field_count(run) / largest;
            for (int r = 1; r <= mm.n_t; ++r) w[r] *= factor;
        }
    }
    SolutionSet& set = (*run.eigu)[i];
    mm.scatter(set.values, set.globals, s.scratch, w);
}

// The number of infinite eigenvalues sorted out, logged when there are any.
void note_infinite(PDEData& run, int count, int n) {
    EigenState& s = Eigensol::state(run);
    s.infinite = count;
    if (count == 0) return;
    run.log_elapsed_time(
        format_text("Infinite eigenvalues: %d of %d sorted last, not modes\n", count, n).c_str());
}

// Columns of a matrix permuted: column k of the result is column order[k].
template <class Matrix>
void permute_columns(Matrix& v, const LVector& order, int n) {
    using Value = std::remove_reference_t<decltype(v(1, 1))>;
    std::vector<Value> row(static_cast<size_t>(n));
    for (int i = 1; i <= v.rows(); ++i) {
        for (int k = 1; k <= n; ++k) row[static_cast<size_t>(k - 1)] = v(i, order[k]);
        for (int k = 1; k <= n; ++k) v(i, k) = row[static_cast<size_t>(k - 1)];
    }
}

template <class Vector>
void permute(Vector& x, const LVector& order, int n) {
    using Value = std::remove_reference_t<decltype(x[1])>;
    std::vector<Value> copy(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) copy[static_cast<size_t>(k - 1)] = x[order[k]];
    for (int k = 1; k <= n; ++k) x[k] = copy[static_cast<size_t>(k - 1)];
}

template <class Matrix>
void swap_columns(Matrix& v, int a, int b) {
    for (int i = 1; i <= v.rows(); ++i) std::swap(v(i, a), v(i, b));
}

void print_map(FILE* file, const char* title, const LVector& map) {
    std::fprintf(file, "%s\n", title);
    for (int k = 1; k <= map.length(); ++k) {
        std::fprintf(file, "%7d", map[k]);
        if (k % kMapValuesPerLine == 0 || k == map.length()) std::fputc('\n', file);
    }
}

// The variable records of the parse: whether v is one part of a COMPLEX variable, and
// its partners.
const ParsedVariable* variable_record(const PDEData& run, int v) {
    const std::vector<ParsedVariable>& variables = run.parse_link->record().variables;
    return v >= 1 && static_cast<size_t>(v) < variables.size() ? &variables[static_cast<size_t>(v)] : nullptr;
}

}  // namespace

namespace Eigensol {

void magnitude_order(const DVector& magnitude, const BVector& infinite, int n, LVector& order) {
    order.resize(n);
    std::iota(&order[1], &order[1] + n, 1);
    std::stable_sort(&order[1], &order[1] + n, [&](int a, int b) {
        if (infinite[a] != infinite[b]) return infinite[b] != 0;
        return !infinite[a] && magnitude[a] < magnitude[b];
    });
}

// ---- real ----

void real_subspace(PDEData& run, DMatrix& a_r, DMatrix& b_r) {
    EigenState& s = state(run);
    MasterMatrix& mm = *run.master_matrix;
    const int nsub = run.eigu->count(), t = mm.n_t;
    run.full_residual = false;
    s.mode_rhs.Resize(nsub, 0);
    for (int j = 1; j <= nsub; ++j) {
        mode_sources(run, j);
        s.mode_rhs[j].assign(mm.rhs);
    }
    each_vector(run, nsub, "eigenproject", [&](int j, int) {
        mm.matrix.multiply(s.subspace_w[j], s.subspace_y[j]);
        for (int i = 1; i <= nsub; ++i) {
            a_r(i, j) = dot(s.subspace_y[i], s.subspace_w[j], t);
            b_r(i, j) = dot(s.subspace_y[i], s.mode_rhs[j], t);
        }
    });
}

void real_subeigs(PDEData& run, DComplexVector& evals, DMatrix& v, DMatrix& a_r, DMatrix& b_r, int n) {
    EigenState& s = state(run);
    DVector wr, wi, wd;
    wr.resize(n);
    wi.resize(n);
    wd.resize(n);
    s.emag.resize(n);
    s.etype.resize(n);
    evals.resize(n);
    int32_t failure = 0;
    QZSolver::solve(a_r, b_r, wr, wi, wd, true, v, &failure);
    if (failure > 0) exec_error("RGG failure");
    BVector infinite;
    infinite.resize(n);
    int infinite_count = 0;
    for (int i = 1; i <= n; ++i) {
        infinite[i] = wd[i] == 0;
        if (infinite[i]) {
            ++infinite_count;
        } else {
            wr[i] /= wd[i];
            wi[i] /= wd[i];
        }
        s.emag[i] = infinite[i] ? infinity() : std::sqrt(wr[i] * wr[i] + wi[i] * wi[i]);
        s.etype[i] = wi[i] == 0 ? 'R' : wi[i] > 0 ? 'P' : 'M';
    }
    LVector order;
    magnitude_order(s.emag, infinite, n, order);
    permute(wr, order, n);
    permute(wi, order, n);
    permute(s.emag, order, n);
    permute(s.etype, order, n);
    permute_columns(v, order, n);
    for (int i = 1; i < n; ++i) {
        const int j = i + 1;
        if (wi[i] < 0 && wi[j] > 0 && std::fabs(wr[i] - wr[j]) < kConjugateTolerance * std::fabs(wr[i])) {
            std::swap(wr[i], wr[j]);
            std::swap(wi[i], wi[j]);
            std::swap(s.emag[i], s.emag[j]);
            std::swap(s.etype[i], s.etype[j]);
            swap_columns(v, i, j);
        }
    }
    for (int i = 1; i <= n; ++i) evals[i] = s.emag[i] == infinity() ? DComplex{infinity(), 0} : DComplex{wr[i], wi[i]};
    note_infinite(run, infinite_count, n);
}

void real_eigexpand(PDEData& run, const DMatrix& v) {
    EigenState& s = state(run);
    const int nsub = run.eigu->count(), t = run.master_matrix->n_t;
    for (int i = 1; i <= nsub; ++i) s.subspace_w[i].resize(t);
    each_vector(run, nsub, "eigenexpand", [&](int i, int) {
        DVector& w = s.subspace_w[i];
        w.fill(0);
        for (int k = 1; k <= nsub; ++k) {
            const double c = v(k, i);
            const DVector& y = s.subspace_y[k];
            for (int r = 1; r <= t; ++r) w[r] += y[r] * c;
        }
    });
    for (int i = 1; i <= nsub; ++i) store_mode(run, i);
}

// ---- complex ----

void complex_remap(PDEData& run) {
    EigenState& s = state(run);
    const ParseRecord& record = run.parse_link->record();
    const int variables = record.variable_count + record.global_count;
    s.re2c.resize(variables);
    s.re2c.fill(0);
    s.im2c.resize(variables);
    s.im2c.fill(0);
    s.c2re.resize(0);
    s.c2im.resize(0);
    s.nc = 0;
    FILE* debug = debug_file(run);
    for (int v = 1; v <= variables; ++v) {
        const ParsedVariable* p = variable_record(run, v);
        const BString* name = run.tree_names.variable_name(v);
        if (debug) std::fprintf(debug, "Var %d %s ", v, name ? name->c_str() : "");
        if (!p || !p->complex) {
            if (debug) std::fputs("Real\n", debug);
            s.re2c[v] = ++s.nc;
            s.c2re.push(v);
            s.c2im.push(0);
            continue;
        }
        const int real_part = p->partner_base, imaginary_part = p->partner;
        if (debug) std::fprintf(debug, "Complex RePart=%d ImPart=%d\n", real_part, imaginary_part);
        if (imaginary_part > 0) {
            s.re2c[v] = ++s.nc;
            s.im2c[imaginary_part] = s.nc;
            s.c2re.push(v);
            s.c2im.push(imaginary_part);
        }
    }
    const int dofs = run.comp_mesh ? run.comp_mesh->meshdof : 0;
    if (debug) {
        print_map(debug, "Map Real var to Complex", s.re2c);
        print_map(debug, "Map Imag var to Complex", s.im2c);
        print_map(debug, "Map Complex var to Real", s.c2re);
        print_map(debug, "Map Complex var to Imag", s.c2im);
        std::fprintf(debug, "Meshdof=%d, ncomplex=%d, nreal=%d\n", dofs, s.nc, 0);
    }
    s.remap_re.resize_all(s.nc, dofs);
    s.remap_im.resize_all(s.nc, dofs);
    for (int c = 1; c <= s.nc; ++c) {
        s.remap_re[c].fill(0);
        s.remap_im[c].fill(0);
    }
    const MasterMatrix& mm = *run.master_matrix;
    for (int r = 1; r <= mm.n_m + mm.n_g; ++r) {
        const int v = mm.row_var[r], k = mm.row_node[r];
        if (v < 1 || v > variables || k < 1 || k > dofs) continue;
        const ParsedVariable* p = variable_record(run, v);
        if (!p || !p->complex || p->partner > 0)
            s.remap_re[s.re2c[v]][k] = r;
        else if (p->partner_base > 0)
            s.remap_im[s.im2c[v]][k] = r;
    }
}

void complex_extract(PDEData& run, DComplexVector& z, const DVector& x) {
    const EigenState& s = state(run);
    const int nc = s.nc, dofs = nc > 0 ? s.remap_re[1].length() : 0;
    z.resize(dofs * nc);
    z.fill(0.0, 0.0);
    for (int c = 1; c <= nc; ++c) {
        const LVector& re = s.remap_re[c];
        const LVector& im = s.remap_im[c];
        for (int k = 1; k <= dofs; ++k)
            z[(k - 1) * nc + c] = DComplex{re[k] > 0 ? x[re[k]] : 0, im[k] > 0 ? x[im[k]] : 0};
    }
}

void complex_scatter(PDEData& run, DVector& x, const DComplexVector& z) {
    const EigenState& s = state(run);
    const int nc = s.nc, dofs = nc > 0 ? s.remap_re[1].length() : 0;
    x.resize(run.master_matrix->n_t);
    x.fill(0);
    for (int c = 1; c <= nc; ++c) {
        const LVector& re = s.remap_re[c];
        const LVector& im = s.remap_im[c];
        for (int k = 1; k <= dofs; ++k) {
            const DComplex& value = z[(k - 1) * nc + c];
            if (re[k] > 0) x[re[k]] = value.re;
            if (im[k] > 0) x[im[k]] = value.im;
        }
    }
}

void complex_subspace(PDEData& run, DComplexMatrix& k_r, DComplexMatrix& m_r) {
    EigenState& s = state(run);
    MasterMatrix& mm = *run.master_matrix;
    const int nsub = run.eigu->count();
    s.complex_y.Resize(nsub, 0);
    run.full_residual = false;
    s.mode_rhs.Resize(nsub, 0);
    for (int j = 1; j <= nsub; ++j) {
        mode_sources(run, j);
        s.mode_rhs[j].assign(mm.rhs);
    }
    const int threads = thread_count(run);
    s.za.Resize(threads, 0);
    s.zb.Resize(threads, 0);
    each_vector(run, nsub, "eigenextract",
                [&](int j, int) { complex_extract(run, s.complex_y[j], s.subspace_y[j]); });
    each_vector(run, nsub, "eigenproject", [&](int j, int worker) {
        DComplexVector& za = s.za[worker + 1];
        DComplexVector& zb = s.zb[worker + 1];
        mm.matrix.multiply(s.subspace_w[j], s.subspace_y[j]);
        complex_extract(run, za, s.subspace_w[j]);
        complex_extract(run, zb, s.mode_rhs[j]);
        for (int i = 1; i <= nsub; ++i) {
            const DComplexVector& y = s.complex_y[i];
            DComplex k_sum, m_sum;
            for (int q = 1; q <= y.length(); ++q) {
                k_sum = k_sum + y[q] * za[q];
                m_sum = m_sum + y[q] * zb[q];
            }
            k_r(i, j) = k_sum;
            m_r(i, j) = m_sum;
        }
    });
}

void subeigs(PDEData& run, DComplexVector& evals, DComplexMatrix& v, DComplexMatrix& k_r, DComplexMatrix& m_r,
             int n) {
    DComplexVector alpha, beta;
    alpha.resize(n);
    beta.resize(n);
    evals.resize(n);
    if (k_r.rows() != n || k_r.columns() != n || m_r.rows() != n || m_r.columns() != n) rt_uncle("MATRIX DIMENSION ERROR");
    // zggev writes n x n vectors with leading dimension n.
    if (v.rows() != n || v.columns() != n) v.Create(n, n, 0);
    use_single_lapack_thread();
    auto as_lapack = [](DComplex* p) { return reinterpret_cast<std::complex<double>*>(p); };
    const lapack_int info = LAPACKE_zggev(LAPACK_ROW_MAJOR, 'N', 'V', n, as_lapack(k_r.storage()), n,
                                          as_lapack(m_r.storage()), n, as_lapack(&alpha[1]), as_lapack(&beta[1]),
                                          nullptr, n, as_lapack(v.storage()), n);
    if (info != 0) exec_error("ZGGEV failure");
    DVector magnitude;
    magnitude.resize(n);
    BVector infinite;
    infinite.resize(n);
    int infinite_count = 0;
    for (int i = 1; i <= n; ++i) {
        infinite[i] = beta[i].re == 0 && beta[i].im == 0;
        infinite_count += infinite[i];
        evals[i] = infinite[i] ? DComplex{infinity(), 0} : alpha[i] / beta[i];
        magnitude[i] = infinite[i] ? infinity() : modulus(evals[i]);
    }
    LVector order;
    magnitude_order(magnitude, infinite, n, order);
    permute(evals, order, n);
    permute_columns(v, order, n);
    note_infinite(run, infinite_count, n);
}

void complex_eigexpand(PDEData& run, const DComplexMatrix& v) {
    EigenState& s = state(run);
    const int nsub = run.eigu->count();
    const int length = nsub > 0 ? s.complex_y[1].length() : 0;
    s.complex_x.Resize(nsub, 0);
    each_vector(run, nsub, "eigenexpand", [&](int i, int) {
        DComplexVector& x = s.complex_x[i];
        x.resize(length);
        x.fill(0.0, 0.0);
        for (int k = 1; k <= nsub; ++k) {
            const DComplex c = v(k, i);
            const DComplexVector& y = s.complex_y[k];
            for (int q = 1; q <= length; ++q) x[q] = x[q] + y[q] * c;
        }
        complex_scatter(run, s.subspace_w[i], s.complex_x[i]);
    });
    for (int i = 1; i <= nsub; ++i) store_mode(run, i);
}

}  // namespace Eigensol
