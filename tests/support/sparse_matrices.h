// Test helpers for the sparse matrix suites: matrices written as lists of rows, rows
// read back as lists, the thread's log file captured, and raised messages collected.
#pragma once

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "baselib/numerics/sparse_matrix.h"
#include "support/capture.h"

namespace sparse_test {

using Row = std::vector<std::pair<int, double>>;

// Row i of the matrix is rows[i - 1], entries appended in the order given.
inline void set_rows(SparseMatrix& m, int ncol, const std::vector<Row>& rows) {
    int n = static_cast<int>(rows.size());
    m.resize1(n, ncol, -1);
    m.empty_rows();
    for (int i = 1; i <= n; ++i)
        for (auto [c, v] : rows[i - 1]) m.row(i).push(c, v);
}

inline Row row_of(const SparseMatrix& m, int i) {
    Row out;
    const LDVector& r = m.row(i);
    for (int p = 1; p <= r.count(); ++p) out.emplace_back(r.first(p), r.second(p));
    return out;
}

inline std::vector<Row> rows_of(const SparseMatrix& m) {
    std::vector<Row> out;
    for (int i = 1; i <= m.nrow(); ++i) out.push_back(row_of(m, i));
    return out;
}

inline DVector vector_of(std::vector<double> values) {
    DVector v;
    v.assign_array(values.data(), static_cast<int>(values.size()));
    return v;
}

inline std::vector<double> values_of(const DVector& v) { return std::vector<double>(v.begin(), v.end()); }

// A random n x m matrix with about density * m entries a row, values in (-1, 1).
inline void random_matrix(SparseMatrix& a, int n, int m, double density, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(-1, 1), coin(0, 1);
    a.resize1(n, m, -1);
    a.empty_rows();
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j)
            if (coin(generator) < density) a.row(i).push(j, value(generator));
}

inline DVector random_vector(int n, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(-1, 1);
    DVector v(n);
    for (int i = 1; i <= n; ++i) v[i] = value(generator);
    return v;
}

// Sends the calling thread's log file (where the matrix diagnostics go) to a
// temporary file while in scope.
class ThreadLogCapture {
public:
    ThreadLogCapture() : context_(find_thread_context(-1)), saved_(context_->job_log) {
        context_->job_log = file_.get();
    }
    ~ThreadLogCapture() { context_->job_log = saved_; }
    std::string text() const { return file_.text(); }

private:
    ThreadContext* context_;
    FILE* saved_;
    test_support::TempFile file_;
};

// The message the call raised, "" when it returned; the logs are kept out of the output.
inline std::string raised_by(const std::function<void()>& call) {
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    try {
        call();
    } catch (const RTException& e) {
        return e.message() ? e.message() : "";
    }
    return "";
}

}  // namespace sparse_test
