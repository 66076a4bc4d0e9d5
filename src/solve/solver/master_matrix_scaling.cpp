// MasterMatrix: the row and column scaling of the system. The solved system is
// (Dr A Dc) y = Dr b with u = Dc y; a negative row factor turns a whole equation round.
#include <cmath>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/trace_stack.h"
#include "solve/solver/master_matrix.h"

namespace {

constexpr int kLiuPasses = 100;
constexpr double kLiuDeviation = 0.001;

// The factor a scaling digit gives a variable of range r and equation scale q:
// 1, sqrt(r), r, sqrt(r / |q|), r / |q|.
double digit_factor(int digit, double r, double q) {
    switch (digit) {
        case 0: return 1;
        case 1: return std::sqrt(r);
        case 2: return r;
        case 3: return std::sqrt(r / std::fabs(q));
        default: return r / std::fabs(q);
    }
}

double entry_of(const DVector& v, int i, double otherwise) { return i >= 1 && i <= v.length() ? v[i] : otherwise; }

// 1 / sqrt(largest); a row or column with nothing in the block is left as it is.
double balance(double largest) { return largest > 0 ? 1 / std::sqrt(largest) : 1; }

}  // namespace

void MasterMatrix::scale_factors(const DVector& ranges, const DVector& global_scales, const DVector& scales,
                                 int selector) {
    TRACE_OWNED("MasterMatrix::scale_factors", thread_index);
    var_ranges.assign(ranges);
    global_ranges.assign(global_scales);
    equation_scales.assign(scales);
    scaled = selector != 0;
    row_scale.resize(n_t);
    col_scale.resize(n_t);
    const int a = std::abs(selector), right_digit = a % 10, left_digit = a / 10;
    if (right_digit > 4) rt_trap("Illegal right scaling selector");
    if (left_digit > 4) rt_trap("Illegal left scaling selector");

    // Per field variable: the left (row) and right (column) factor.
    const int fields = ranges.length();
    std::vector<double> left(static_cast<size_t>(fields) + 1, 1.0), right(left);
    for (int v = 1; v <= fields; ++v) {
        const double r = ranges[v], q = entry_of(scales, v, 1);
        right[v] = digit_factor(right_digit, r, q);
        left[v] = digit_factor(left_digit, r, q);
        if (q < 0) left[v] = -left[v];
    }
    auto factor_of = [&](const std::vector<double>& f, int row) {
        const int v = row_var[row];
        return v >= 1 && v <= fields ? f[static_cast<size_t>(v)] : 1.0;
    };

    if (selector < 0) {
        LiuEquilibration();
    } else {
        for (int r = 1; r <= n_i; ++r) {
            row_scale[r] = factor_of(left, r);
            col_scale[r] = factor_of(right, r);
        }
    }
    for (int r = n_i + 1; r <= n_m; ++r) {
        const double f = factor_of(right, r);
        col_scale[r] = f;
        row_scale[r] = matrix.get(r, r) < 0 ? -f : f;
    }
    for (int r = n_m + 1; r <= k_offset; ++r) {
        double f = 1;
        const double norm = std::sqrt(matrix.row_sum_squares(r, 0));
        if (scaled && norm > 0) f = std::pow(10.0, -std::trunc(std::log10(std::sqrt(norm))));
        row_scale[r] = col_scale[r] = f;
    }
    for (int r = k_offset + 1; r <= n_t; ++r) {
        row_scale[r] = -1;
        col_scale[r] = 1;
    }
}

// Passes over the I x I block, each scaling row j and column j in turn by the inverse
// square roots of their largest magnitudes (as scaled so far), until no factor of a
// pass is farther than 0.001 from 1 or 100 passes have run. The block gets its own
// values back afterwards: apply_scaling does the scaling proper.
int MasterMatrix::LiuEquilibration() {
    TRACE_OWNED("MasterMatrix::LiuEquilibration", thread_index);
    const int n = n_i;
    FILE* log = job_log();
    const int64_t start = clock_ms();
    // The I rows' values, to be put back exactly.
    std::vector<double> kept;
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = matrix.row(i);
        for (int p = 1; p <= r.count(); ++p) kept.push_back(r.second(p));
    }
    matrix.cross_index();
    for (int i = 1; i <= n; ++i) row_scale[i] = col_scale[i] = 1;
    int pass = 0;
    const int handle = matrix.progress_start("Equilibration", kLiuPasses);
    for (double deviation = 1; deviation > kLiuDeviation && pass < kLiuPasses;) {
        ++pass;
        deviation = 0;
        for (int j = 1; j <= n; ++j) {
            const double fr = balance(matrix.row_norm(j, 0, 1, n));
            const double fc = balance(matrix.column_norm(j, 0, 1, n));
            matrix.scale_row_entries(j, 1, n, fr);
            matrix.scale_column_entries(j, 1, n, fc);
            row_scale[j] *= fr;
            col_scale[j] *= fc;
            deviation = std::max(deviation, std::max(std::fabs(1 - fc), std::fabs(1 - fr)));
        }
        if (log) std::fprintf(log, "pass %d Dmx=%g  %d MS\n", pass, deviation, static_cast<int>(clock_ms() - start));
        matrix.progress_update(handle, pass);
    }
    matrix.progress_start_default(handle);
    if (log) std::fprintf(log, "Equilibration Done %d Passes\n", pass);
    size_t k = 0;
    for (int i = 1; i <= n; ++i) {
        LDVector& r = matrix.row(i);
        for (int p = 1; p <= r.count(); ++p) r.second(p) = kept[k++];
    }
    for (int i = 1; i <= n; ++i) {
        const int v = row_var[i];
        if (entry_of(equation_scales, v, 1) < 0) row_scale[i] = -row_scale[i];
    }
    return n;
}

void MasterMatrix::apply_scaling() {
    TRACE_OWNED("MasterMatrix::apply_scaling", thread_index);
    if (n_t == 0) return;
    matrix.row_scale_range(row_scale, 0, 0, 0, 0);
    matrix.column_scale_range(col_scale, 0, 0, 0, 0);
    system_changed = true;
}

void MasterMatrix::remove_scaling() {
    if (n_t == 0) return;
    matrix.row_scale(row_scale, 0, 0, 0, 0);
    matrix.column_scale(col_scale, 0, 0, 0, 0);
    system_changed = true;
}

void MasterMatrix::scale_rhs() {
    if (n_t > 0) rhs.mul_vec(row_scale);
}

void MasterMatrix::unscale_rhs() {
    if (n_t > 0) rhs.div_vec(row_scale);
}

void MasterMatrix::unscale_solution() {
    if (n_t > 0) solution.mul_vec(col_scale);
}

void MasterMatrix::residual(bool plain) {
    TRACE_OWNED("MasterMatrix::residual", thread_index);
    if (n_t == 0) return;
    if (plain) {
        matrix.multiply(product, solution);
        rhs.sub_vec(product);
        return;
    }
    solution_unscaled.assign(solution);
    solution_unscaled.div_vec(col_scale);
    matrix.multiply(product, solution_unscaled);
    rhs.sub_vec(product);
    rhs.div_vec(row_scale);
}
