// A run context without a job and the master system it owns, mapped by hand the way the
// coefficient mapping maps it (I rows node by node, then B, G, K), with the job log
// captured and small readers of what the system holds.
#pragma once

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "run/pde_data.h"
#include "solve/solver/master_matrix.h"
#include "support/sparse_matrices.h"

namespace master_test {

// One unknown: its block letter, variable and node (G, K: its own number).
struct Unknown {
    char kind;
    int var;
    int node;
};

using Entry = std::tuple<int, int, double>;

struct MasterSystem {
    PDEData run{nullptr, BString("master"), BString("/tmp/"), 1, false};
    MasterMatrix& mm = *run.master_matrix;
    sparse_test::ThreadLogCapture log;

    MasterSystem() { mm.set_strategy(run.strategy); }

    // fields field variables over `nodes` nodes, then the globals and constraints.
    void map(int fields, int nodes, int globals, int constraints, std::initializer_list<Unknown> unknowns) {
        mm.clear_map();
        mm.size_map(fields, nodes, globals, constraints);
        for (const Unknown& u : unknowns) mm.map_entry(u.kind, u.var, u.node);
        mm.map_matrix();
    }
    // n interior rows of variable 1 at nodes 1..n.
    void map_interior(int n) {
        mm.clear_map();
        mm.size_map(1, n, 0, 0);
        for (int k = 1; k <= n; ++k) mm.map_entry('I', 1, k);
        mm.map_matrix();
    }
    // Every stored entry, row by row.
    std::vector<Entry> entries() const {
        std::vector<Entry> out;
        for (int i = 1; i <= mm.matrix.nrow(); ++i) {
            const LDVector& r = mm.matrix.row(i);
            for (int p = 1; p <= r.count(); ++p) out.emplace_back(i, r.first(p), r.second(p));
        }
        return out;
    }
    std::vector<double> rhs() const { return sparse_test::values_of(mm.rhs); }
    std::vector<double> solution() const { return sparse_test::values_of(mm.solution); }
    void set_rhs(std::vector<double> values) {
        for (size_t k = 0; k < values.size(); ++k) mm.rhs[static_cast<int>(k) + 1] = values[k];
    }
};

inline LVector nodes_of(std::initializer_list<int> nodes) {
    LVector v;
    for (int n : nodes) v.push(n);
    return v;
}

// A square element matrix given row by row.
inline DMatrix element_of(std::initializer_list<std::initializer_list<double>> rows) {
    const int n = static_cast<int>(rows.size());
    DMatrix e;
    e.Create(n, n, 0);
    int i = 0;
    for (const auto& row : rows) {
        ++i;
        int j = 0;
        for (double v : row) e(i, ++j) = v;
    }
    return e;
}

// Occurrences of a text in another.
inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace master_test
