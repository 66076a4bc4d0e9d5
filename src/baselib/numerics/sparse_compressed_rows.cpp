// CompressedRows and CompressedFactor: the copies and the products and solves over them.
// Each loop is the one of the SparseMatrix operation it stands for, over the flat arrays.
#include "baselib/numerics/sparse_compressed_rows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"

namespace {

// The LU solves let the job check in after every this many rows, as the factor's own do.
constexpr int kCheckInRows = 256;
// The longest row length whose products are written out without a loop: past it the
// loop's own work is small beside the row's.
constexpr int kMaxUnrolledLength = 9;
// The rows a triangular sweep orders by level at a time.
constexpr int kSweepBlockRows = 4096;
// From this many rows on a sweep is cut into tiles that a pool can share out; below,
// a tile's work is too short for the hand-over between threads to pay.
constexpr int kTiledSweepRows = 40000;
// A tile spans this many levels, with about kTileLevelRows rows of each: on a grid's
// factor a patch of the grid, whose rows read few of the cache lines that the tiles
// beside it write. Smaller tiles gave a pool more tiles to share but a hand-over for
// too little work; longer ones kept too few tiles side by side.
constexpr int kTileSide = 32;
constexpr int kTileLevelRows = 20;
// At most this many tiles: the flags of one pooled sweep are kept on the caller's stack.
constexpr int kMaxTiles = 4096;
constexpr int kMaxTilePieces = 64;

bool in_part(CompressedRows::Part part, int row, int column) {
    switch (part) {
        case CompressedRows::Part::Lower: return column < row;
        case CompressedRows::Part::Upper: return column > row;
        default: return true;
    }
}

// The record of one pooled product, on the caller's stack.
struct ProductTask {
    const CompressedRows* rows;
    double* y;
    const double* x;
};

void multiply_kernel(void* data, int first, int last, int, int) {
    const ProductTask& t = *static_cast<const ProductTask*>(data);
    t.rows->multiply_range(t.y, t.x, first, last);
}

void gather_kernel(void* data, int first, int last, int, int) {
    const ProductTask& t = *static_cast<const ProductTask*>(data);
    t.rows->gather_range(t.y, t.x, first, last);
}

// The level of every row over the whole sweep (one more than the highest of the rows
// it names, which the sweep takes before it); returns the highest.
int levels_of(const CompressedRows& rows, bool forward, std::vector<int32_t>& level) {
    const int n = rows.rows();
    const int32_t* c = rows.column();
    level.assign(static_cast<size_t>(n) + 1, 0);
    int levels = 0;
    for (int step = 1; step <= n; ++step) {
        const int i = forward ? step : n + 1 - step;
        int highest = 0;
        for (int p = rows.begin(i); p < rows.end(i); ++p) highest = std::max(highest, level[c[p]]);
        level[i] = highest + 1;
        levels = std::max(levels, level[i]);
    }
    return levels;
}

// The steps 1..n sorted by level (a counting sort: in step order within a level).
template <class LevelOf>
std::vector<int32_t> steps_by_level(int n, int levels, LevelOf level_of) {
    std::vector<int32_t> first(static_cast<size_t>(levels) + 2, 0), sorted(static_cast<size_t>(n) + 1, 0);
    for (int step = 1; step <= n; ++step) ++first[level_of(step) + 1];
    first[1] = 1;
    for (int l = 2; l <= levels + 1; ++l) first[l] += first[l - 1];
    for (int step = 1; step <= n; ++step) sorted[first[level_of(step)]++] = step;
    return sorted;
}

void run_rows(ServiceKernel kernel, const CompressedRows& rows, DVector& y, const DVector& x,
              ServiceThreadVector* pool, void (CompressedRows::*serial)(double*, const double*, int, int) const) {
    sparse::size_vector(y, rows.rows());
    if (x.length() != rows.columns()) throw_length_error(x.length(), rows.columns());
    if (rows.rows() == 0) return;
    if (!pool || pool->worker_count() < 2) return (rows.*serial)(y.data(), x.data(), 1, rows.rows());
    ProductTask task{&rows, y.data(), x.data()};
    pool->parallel_service(kernel, &task, rows.rows(), "SparseMatrix::mvthread");
}

}  // namespace

// ---- CompressedRows ----

// The storage goes too: a solver keeps its copies only while it solves.
void CompressedRows::clear() {
    rows_ = columns_ = common_length_ = 0;
    std::vector<int32_t>(2, 0).swap(start_);
    std::vector<int32_t>(1, 0).swap(column_);
    std::vector<double>(1, 0.0).swap(value_);
}

void CompressedRows::size_rows(int rows, int columns) {
    rows_ = std::max(rows, 0);
    columns_ = columns;
    start_.assign(static_cast<size_t>(rows_) + 2, 0);
}

// start_[i] holds row i's entry count: the running sums make it the row's first
// position, counting from 1, and start_[rows + 1] one past the last.
void CompressedRows::finish_starts() {
    constexpr int64_t kMostEntries = std::numeric_limits<int32_t>::max();
    int rows_of_length[kMaxUnrolledLength + 1] = {};
    for (int i = 1; i <= rows_; ++i)
        if (start_[i] <= kMaxUnrolledLength) ++rows_of_length[start_[i]];
    common_length_ = 0;
    for (int length = 1; length <= kMaxUnrolledLength; ++length)
        if (rows_of_length[length] > rows_of_length[common_length_]) common_length_ = length;
    int64_t total = 1;
    for (int i = 1; i <= rows_ + 1; ++i) {
        const int64_t count = start_[i];
        start_[i] = static_cast<int32_t>(total);
        total += count;
        if (total > kMostEntries)
            length_error(static_cast<long>(total), static_cast<long>(kMostEntries), "CompressedRows");
    }
    column_.resize(static_cast<size_t>(start_[rows_ + 1]));
    value_.resize(column_.size());
}

// The whole rows are copied as blocks; a part is picked entry by entry.
void CompressedRows::assign(const SparseMatrix& a, Part part, int limit) {
    if (limit <= 0) limit = a.ncol();
    size_rows(a.nrow(), a.ncol());
    const bool whole = part == Part::Whole;
    for (int i = 1; i <= rows_; ++i) {
        const LDVector& r = a.row(i);
        const int n = sparse::entries_upto(r, limit);
        if (whole) {
            start_[i] = n;
            continue;
        }
        for (int p = 1; p <= n; ++p) start_[i] += in_part(part, i, r.first(p)) ? 1 : 0;
    }
    finish_starts();
    for (int i = 1; i <= rows_; ++i) {
        const LDVector& r = a.row(i);
        int q = start_[i];
        if (whole) {
            const int n = start_[i + 1] - q;
            std::copy_n(r.firsts() + 1, n, column_.data() + q);
            std::copy_n(r.seconds() + 1, n, value_.data() + q);
            continue;
        }
        const int n = sparse::entries_upto(r, limit);
        for (int p = 1; p <= n; ++p) {
            if (!in_part(part, i, r.first(p))) continue;
            column_[q] = r.first(p);
            value_[q++] = r.second(p);
        }
    }
}

void CompressedRows::assign_transpose(const SparseMatrix& a, Part part, int limit) {
    const int n = a.nrow();
    if (limit <= 0) {
        for (int i = 1; i <= n; ++i) {
            const LDVector& r = a.row(i);
            if (r.count() > 0 && r.first(r.count()) > n) throw_size_mismatch();
        }
        limit = n;
    }
    size_rows(limit, n);
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = a.row(i);
        const int last = sparse::entries_upto(r, limit);
        for (int p = 1; p <= last; ++p)
            if (r.first(p) >= 1 && in_part(part, i, r.first(p))) ++start_[r.first(p)];
    }
    finish_starts();
    std::vector<int32_t> next(start_.begin(), start_.end());
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = a.row(i);
        const int last = sparse::entries_upto(r, limit);
        for (int p = 1; p <= last; ++p) {
            const int j = r.first(p);
            if (j < 1 || !in_part(part, i, j)) continue;   // no column has a number below 1
            const int q = next[j]++;
            column_[q] = i;
            value_[q] = r.second(p);
        }
    }
}

void CompressedRows::assign_rows(const CompressedRows& source, const std::vector<int32_t>& order) {
    size_rows(source.rows_, source.columns_);
    for (int k = 1; k <= rows_; ++k) start_[k] = source.end(order[k]) - source.begin(order[k]);
    finish_starts();
    for (int k = 1; k <= rows_; ++k) {
        const int from = source.begin(order[k]), to = source.end(order[k]);
        std::copy(source.column_.begin() + from, source.column_.begin() + to, column_.begin() + start_[k]);
        std::copy(source.value_.begin() + from, source.value_.begin() + to, value_.begin() + start_[k]);
    }
}

void CompressedRows::multiply(DVector& y, const DVector& x, ServiceThreadVector* pool) const {
    run_rows(multiply_kernel, *this, y, x, pool, &CompressedRows::multiply_range);
}

// The common length is a constant of the kernel: its rows take one test and no loop,
// whose count, test and branch per entry cost a row of five entries about a tenth of
// its time. Each sum adds the same terms in the same order either way.
void CompressedRows::multiply_range(double* y, const double* x, int first, int last) const {
    switch (common_length_) {
        case 1: return multiply_rows<1>(y, x, first, last);
        case 2: return multiply_rows<2>(y, x, first, last);
        case 3: return multiply_rows<3>(y, x, first, last);
        case 4: return multiply_rows<4>(y, x, first, last);
        case 5: return multiply_rows<5>(y, x, first, last);
        case 6: return multiply_rows<6>(y, x, first, last);
        case 7: return multiply_rows<7>(y, x, first, last);
        case 8: return multiply_rows<8>(y, x, first, last);
        case 9: return multiply_rows<9>(y, x, first, last);
        default: return multiply_rows<0>(y, x, first, last);
    }
}

// Written out rather than through row_sum: the empty row's zero must stay apart from
// the other rows' sums (sparse::store_zero).
template <int length>
void CompressedRows::multiply_rows(double* y, const double* x, int first, int last) const {
    static_assert(length <= kMaxUnrolledLength);
    const int32_t* start = start_.data();
    const int32_t* c = column_.data();
    const double* v = value_.data();
    for (int i = first; i <= last; ++i) {
        const int begin = start[i], end = start[i + 1];
        if constexpr (length > 0) {
            if (end - begin == length) {
                y[i] = static_cast<double>(fixed_sum<length>(c + begin, v + begin, x));
                continue;
            }
        }
        if (begin == end) {
            sparse::store_zero(y + i);
            continue;
        }
        // a row that is not empty has an entry at begin: the loop runs at least once
        long double sum = 0;
        int p = begin;
        do sum += static_cast<long double>(v[p]) * x[c[p]];
        while (++p < end);
        y[i] = static_cast<double>(sum);
    }
}

void CompressedRows::gather_transpose(DVector& y, const DVector& x, ServiceThreadVector* pool) const {
    run_rows(gather_kernel, *this, y, x, pool, &CompressedRows::gather_range);
}

void CompressedRows::gather_range(double* y, const double* x, int first, int last) const {
    const int32_t* c = column_.data();
    const double* v = value_.data();
    for (int j = first; j <= last; ++j) {
        double sum = 0;
        for (int p = start_[j], end = start_[j + 1]; p < end; ++p) sum += v[p] * x[c[p]];
        y[j] = sum;
    }
}

// ---- CompressedFactor ----

void CompressedFactor::Sweep::assign(const CompressedRows& rows, bool forward, bool pooled) {
    tile_start.clear();
    wait_start.clear();
    waits_for.clear();
    claim_order.clear();
    serial.reset();
    if (pooled && rows.rows() >= kTiledSweepRows)
        order_by_tiles(rows, forward);
    else
        order_by_blocks(rows, forward);
    entries.assign_rows(rows, row);
    if (tile_start.empty()) return;
    find_waits();
    serial = std::make_unique<Sweep>();
    serial->assign(rows, forward, false);
}

// Rows are taken in blocks of kSweepBlockRows rows in the sweep's direction, and within
// a block by level, counting only what a row waits for in its block (the blocks before
// it are solved by then); a counting sort keeps the rows of one level in sweep order.
// Levels over the whole matrix would give a level more rows, but scatter each level
// over the whole of the vectors, which costs more than it gains once they leave the
// cache: a block keeps a level's rows within a few grid lines of each other.
void CompressedFactor::Sweep::order_by_blocks(const CompressedRows& rows, bool forward) {
    const int n = rows.rows();
    const int32_t* c = rows.column();
    // the row at a step of the sweep, and the step of a row
    auto row_at = [&](int step) { return forward ? step : n + 1 - step; };
    auto step_of = row_at;
    std::vector<int32_t> level(static_cast<size_t>(n) + 1, 0), next;
    row.assign(static_cast<size_t>(n) + 1, 0);
    for (int from = 1; from <= n; from += kSweepBlockRows) {
        const int to = std::min(n, from + kSweepBlockRows - 1);
        int levels = 0;
        for (int step = from; step <= to; ++step) {
            const int i = row_at(step);
            int highest = 0;
            for (int p = rows.begin(i); p < rows.end(i); ++p)
                if (step_of(c[p]) >= from) highest = std::max(highest, level[c[p]]);
            level[i] = highest + 1;
            levels = std::max(levels, level[i]);
        }
        next.assign(static_cast<size_t>(levels) + 2, 0);
        for (int step = from; step <= to; ++step) ++next[level[row_at(step)] + 1];
        next[1] = from;
        for (int l = 2; l <= levels + 1; ++l) next[l] += next[l - 1];
        for (int step = from; step <= to; ++step) row[next[level[row_at(step)]]++] = row_at(step);
    }
}

// A row's level is one more than the highest of the rows it names, over the whole
// matrix. The steps are cut into pieces of consecutive steps and the levels into
// groups of kTileSide; a tile is the rows of one piece in one group. A row names only
// rows of earlier steps and lower levels, so a tile waits only for tiles of its own or
// an earlier piece in its own or an earlier group. The tiles are stored piece by piece,
// which a serial sweep runs in turn, keeping to a few stretches of the vectors at a
// time; a pool takes them by the sum of group and piece, which puts side by side the
// tiles that do not wait for each other. Within a tile the rows go by level, then step.
void CompressedFactor::Sweep::order_by_tiles(const CompressedRows& rows, bool forward) {
    const int n = rows.rows();
    auto row_at = [&](int step) { return forward ? step : n + 1 - step; };
    std::vector<int32_t> level;
    const int levels = levels_of(rows, forward, level);
    // A piece of a grid's factor lives through about half the levels, so it has about
    // 2 n / (levels pieces) rows of each.
    const int pieces = std::clamp(2 * (n / levels) / kTileLevelRows, 2, kMaxTilePieces);
    int side = kTileSide;
    while (int64_t{(levels + side - 1) / side} * pieces > kMaxTiles) side *= 2;
    const int groups = (levels + side - 1) / side;
    auto tile_key = [&](int step) {
        const int piece = static_cast<int>(int64_t{step - 1} * pieces / n);
        return piece * groups + (level[row_at(step)] - 1) / side;
    };
    std::vector<int32_t> count(static_cast<size_t>(groups) * pieces, 0);
    for (int step = 1; step <= n; ++step) ++count[tile_key(step)];
    // the tiles that have rows, their first positions, and the order a pool takes them in
    std::vector<int32_t> position(count.size(), 0);
    tile_start.clear();
    claim_order.clear();
    std::vector<int32_t> diagonal;
    int next = 1;
    for (int key = 0; key < static_cast<int>(count.size()); ++key) {
        if (count[key] == 0) continue;
        position[key] = next;
        next += count[key];
        claim_order.push_back(static_cast<int32_t>(tile_start.size()));
        diagonal.push_back(key / groups + key % groups);
        tile_start.push_back(position[key]);
    }
    tile_start.push_back(next);
    std::stable_sort(claim_order.begin(), claim_order.end(),
                     [&](int a, int b) { return diagonal[a] < diagonal[b]; });
    // the steps by level, then into their tiles
    const std::vector<int32_t> by_level = steps_by_level(n, levels, [&](int step) { return level[row_at(step)]; });
    row.assign(static_cast<size_t>(n) + 1, 0);
    for (int k = 1; k <= n; ++k) row[position[tile_key(by_level[k])]++] = row_at(by_level[k]);
}

// The tiles each tile's rows name, each once.
void CompressedFactor::Sweep::find_waits() {
    const int n = entries.rows();
    std::vector<int32_t> tile_of(static_cast<size_t>(n) + 1, 0), seen(static_cast<size_t>(tiles()), -1);
    for (int t = 0; t < tiles(); ++t)
        for (int k = tile_start[t]; k < tile_start[t + 1]; ++k) tile_of[row[k]] = t;
    std::vector<int32_t> rank(static_cast<size_t>(tiles()), 0);
    for (int r = 0; r < tiles(); ++r) rank[claim_order[r]] = r;
    const int32_t* c = entries.column();
    wait_start.assign(static_cast<size_t>(tiles()) + 1, 0);
    for (int t = 0; t < tiles(); ++t) {
        wait_start[t] = static_cast<int32_t>(waits_for.size());
        for (int k = tile_start[t]; k < tile_start[t + 1]; ++k)
            for (int p = entries.begin(k); p < entries.end(k); ++p) {
                const int u = tile_of[c[p]];
                if (u == t || seen[u] == t) continue;
                // a tile that waited for a later one would be solved too early, or wait
                // for ever on the pool
                if (u > t || rank[u] > rank[t]) rt_uncle("CompressedFactor: a sweep's tile waits for a later tile");
                seen[u] = t;
                waits_for.push_back(u);
            }
    }
    wait_start[tiles()] = static_cast<int32_t>(waits_for.size());
}

void CompressedFactor::Sweep::clear() {
    choice = PoolChoice();
    serial.reset();
    row.assign(1, 0);
    entries.clear();
    std::vector<int32_t>().swap(tile_start);
    std::vector<int32_t>().swap(wait_start);
    std::vector<int32_t>().swap(waits_for);
    std::vector<int32_t>().swap(claim_order);
}

void CompressedFactor::clear() {
    lower_.clear();
    upper_.clear();
    lower_columns_.clear();
    upper_columns_.clear();
    diagonal_.clear();
    rows_ = 0;
    hooks_ = nullptr;
}

void CompressedFactor::assign_cholesky(const SparseMatrix& f, bool pooled) {
    const int n = f.nrow();
    CompressedRows part;
    part.assign(f, CompressedRows::Part::Lower, n);
    lower_.assign(part, true, pooled);
    part.assign(f, CompressedRows::Part::Upper, n);
    upper_.assign(part, false, pooled);
    diagonal_.assign(static_cast<size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = f.row(i);
        const int p = sparse::position_from(r, i);
        if (p <= r.count() && r.first(p) == i) diagonal_[i] = r.second(p);
    }
    lower_columns_.clear();
    upper_columns_.clear();
    rows_ = n;
    hooks_ = nullptr;
}

void CompressedFactor::assign_lu(SparseMatrix& f, bool transposed, bool pooled) {
    assign_cholesky(f, pooled);
    if (transposed) {
        CompressedRows part;
        part.assign_transpose(f, CompressedRows::Part::Lower, f.nrow());
        lower_columns_.assign(part, false, pooled);
        part.assign_transpose(f, CompressedRows::Part::Upper, f.nrow());
        upper_columns_.assign(part, true, pooled);
    }
    hooks_ = &f;
}

struct CompressedFactor::SweepRun {
    const Sweep* sweep;
    Finish finish;
    Sums sums;
    double* out;
    const double* in;
    const double* scale;
    ServiceThreadVector* pool;
    std::atomic<uint32_t>* done;   // per tile, set once its rows are written
};

// Every sum reads the out vector: the rows solved before this one. The rows of the
// entries' common length (when 1 to 4: a grid's factor has rows of two) are summed
// without a loop, over the arrays kept in locals.
template <CompressedFactor::Finish finish, CompressedFactor::Sums sums, int length>
void CompressedFactor::run_steps(const SweepRun& run, int first, int last) {
    const CompressedRows& e = run.sweep->entries;
    const int32_t* start = e.starts();
    const int32_t* c = e.column();
    const double* v = e.value();
    const int32_t* row = run.sweep->row.data();
    double* out = run.out;
    const double* in = run.in;
    const double* scale = run.scale;
    constexpr bool forward = sums == Sums::Forward;
    for (int k = first; k <= last; ++k) {
        const int i = row[k];
        const int begin = start[k];
        long double sum;
        if (length > 0 && start[k + 1] - begin == length)
            sum = forward ? CompressedRows::fixed_sum<length>(c + begin, v + begin, out)
                          : CompressedRows::fixed_sum_backward<length>(c + begin, v + begin, out);
        else
            sum = forward ? e.row_sum(k, out) : e.row_sum_backward(k, out);
        if constexpr (finish == Finish::Scaled)
            out[i] = static_cast<double>(scale[i] * (in[i] - sum));
        else if constexpr (finish == Finish::Plain)
            out[i] = static_cast<double>(in[i] - sum);
        else
            out[i] = static_cast<double>((in[i] - sum) / scale[i]);
    }
}

template <CompressedFactor::Finish finish, CompressedFactor::Sums sums>
void CompressedFactor::run_steps(const SweepRun& run, int first, int last) {
    switch (run.sweep->entries.common_length()) {
        case 1: return run_steps<finish, sums, 1>(run, first, last);
        case 2: return run_steps<finish, sums, 2>(run, first, last);
        case 3: return run_steps<finish, sums, 3>(run, first, last);
        case 4: return run_steps<finish, sums, 4>(run, first, last);
        default: return run_steps<finish, sums, 0>(run, first, last);
    }
}

void CompressedFactor::run_steps(const SweepRun& run, int first, int last) {
    const bool forward = run.sums == Sums::Forward;
    switch (run.finish) {
        case Finish::Scaled:
            return forward ? run_steps<Finish::Scaled, Sums::Forward>(run, first, last)
                           : run_steps<Finish::Scaled, Sums::Backward>(run, first, last);
        case Finish::Plain:
            return forward ? run_steps<Finish::Plain, Sums::Forward>(run, first, last)
                           : run_steps<Finish::Plain, Sums::Backward>(run, first, last);
        case Finish::Divided:
            return forward ? run_steps<Finish::Divided, Sums::Forward>(run, first, last)
                           : run_steps<Finish::Divided, Sums::Backward>(run, first, last);
    }
}

// Items are tiles, numbered from 1, claimed in order: the tiles a tile waits for were
// claimed before it by a thread that runs them, or the service has failed.
void CompressedFactor::tile_kernel(void* data, int first, int last, int, int) {
    const SweepRun& run = *static_cast<const SweepRun*>(data);
    const Sweep& s = *run.sweep;
    for (int item = first; item <= last; ++item) {
        const int t = s.claim_order[item - 1];
        for (int w = s.wait_start[t]; w < s.wait_start[t + 1]; ++w)
            if (!run.pool->await_flag(run.done[s.waits_for[w]])) return;
        run_steps(run, s.tile_start[t], s.tile_start[t + 1] - 1);
        run.done[t].store(1, std::memory_order_release);
    }
}

// The LU solves check in after every kCheckInRows rows; on the pool the caller checks
// in as often after the sweep, so that the job hears from a solve as many times.
void CompressedFactor::sweep(const Sweep& s, Finish finish, Sums sums, double* out, const double* in,
                             const double* scale, ServiceThreadVector* pool, bool checks_in) const {
    const int n = rows_;
    SparseMatrix* hooks = checks_in ? hooks_ : nullptr;
    SweepRun run{&s, finish, sums, out, in, scale, pool, nullptr};
    if (s.tiles() > 0 && pool && pool->worker_count() >= 2) {
        // At 10^5 rows on a loaded machine the pooled sweeps took 1.2 to 2.5 ms where the
        // caller alone took 0.6 (and the pool 0.3 when the machine was quieter).
        const bool pooled = s.choice.pooled_next(pool);
        const auto start = std::chrono::steady_clock::now();
        if (pooled) {
            std::atomic<uint32_t> done[kMaxTiles];
            for (int t = 0; t < s.tiles(); ++t) done[t].store(0, std::memory_order_relaxed);
            run.done = done;
            pool->shared_service(tile_kernel, &run, s.tiles(), "CompressedFactor::sweep");
            if (hooks)
                for (int k = kCheckInRows; k <= n; k += kCheckInRows) hooks->check_in();
        } else {
            run.sweep = &s.serial_order();
            run_serially(run, hooks);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        s.choice.record(pooled, took.count());
        return;
    }
    run.sweep = &s.serial_order();
    run_serially(run, hooks);
}

void CompressedFactor::run_serially(const SweepRun& run, SparseMatrix* hooks) const {
    const int n = rows_;
    if (!hooks) return run_steps(run, 1, n);
    for (int first = 1; first <= n; first += kCheckInRows) {
        const int last = std::min(n, first + kCheckInRows - 1);
        run_steps(run, first, last);
        if (last % kCheckInRows == 0) hooks->check_in();
    }
}

// The sums run in increasing column order, the diagonal apart.
void CompressedFactor::forward_solve(DVector& y, const DVector& b, ServiceThreadVector* pool) const {
    const int n = rows();
    if (b.length() < n) throw_length_error(b.length(), n);
    sparse::size_vector(y, b.length());
    sweep(lower_, Finish::Scaled, Sums::Forward, y.data(), b.data(), diagonal_.data(), pool, false);
}

void CompressedFactor::backward_solve(DVector& x, const DVector& y, ServiceThreadVector* pool) const {
    const int n = rows();
    if (y.length() < n) throw_length_error(y.length(), n);
    sparse::size_vector(x, y.length());
    sweep(upper_, Finish::Scaled, Sums::Forward, x.data(), y.data(), diagonal_.data(), pool, false);
}

void CompressedFactor::ic_solve(DVector& x, const DVector& b, ServiceThreadVector* pool) const {
    if (b.length() != rows()) throw_length_error(b.length(), rows());
    sparse::size_vector(x, b.length());
    forward_solve(x, b, pool);
    backward_solve(x, x, pool);
}

void CompressedFactor::check_solve(DVector& x, const DVector& b, const DVector* d) const {
    if (b.length() != rows()) throw_length_error(b.length(), rows());
    sparse::size_vector(x, rows());
    if (d && d->length() < rows()) throw_length_error(d->length(), rows());
}

void CompressedFactor::ilu_solve(DVector& x, const DVector& d, const DVector& b, ServiceThreadVector* pool) const {
    check_solve(x, b, &d);
    sweep(lower_, Finish::Plain, Sums::Forward, x.data(), b.data(), nullptr, pool, true);
    sweep(upper_, Finish::Divided, Sums::Forward, x.data(), x.data(), d.data(), pool, true);
}

// U^T: row i of the upper columns holds U(k, i) for k < i in increasing k, the order in
// which the factor's own solve adds them up; L^T: the lower columns, added from the last
// row up.
void CompressedFactor::ilu_solve_transpose(DVector& x, const DVector& d, const DVector& b,
                                           ServiceThreadVector* pool) const {
    check_solve(x, b, &d);
    const int n = rows();
    if (upper_columns_.entries.rows() != n || lower_columns_.entries.rows() != n)
        rt_uncle("CompressedFactor: the transposed solve needs the factor's columns");
    sweep(upper_columns_, Finish::Divided, Sums::Forward, x.data(), b.data(), d.data(), pool, true);
    sweep(lower_columns_, Finish::Plain, Sums::Backward, x.data(), x.data(), nullptr, pool, true);
}
