// The search for a field variable that nothing fixes: the connected parts of each
// variable's rows, the product of the system with the constant on each part, and the
// located error that names the variable and the regions of the part.
#include "solve/solver/free_constants.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "language/expressions/tree_errors.h"
#include "run/pde_data.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/solution_set.h"

namespace {

// The constant counts as free when |A e| sums to at most this part of |A| e: far above
// the rounding of the row sums of a stiffness matrix (about 1e-15), far below the part
// of the smallest reaction, boundary or coupling term a mesh of a million cells gives.
constexpr double kFreeTolerance = 1e-11;

// Union by the smaller root, paths halved: the parts of the rows of one variable.
class RowParts {
public:
    explicit RowParts(int rows) : parent_(static_cast<size_t>(rows) + 1) {
        std::iota(parent_.begin(), parent_.end(), 0);
    }
    int root(int r) {
        while (parent_[static_cast<size_t>(r)] != r) {
            parent_[static_cast<size_t>(r)] = parent_[static_cast<size_t>(parent_[static_cast<size_t>(r)])];
            r = parent_[static_cast<size_t>(r)];
        }
        return r;
    }
    void join(int a, int b) {
        a = root(a), b = root(b);
        if (a != b) parent_[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> parent_;
};

bool row_of(const MasterMatrix& mm, int r, int var) { return r >= 1 && r <= mm.n_m && mm.row_var[r] == var; }

// The regions of the live cells that hold a coefficient of the part.
std::vector<int> regions_of(const PDEData& run, const MasterMatrix& mm, const std::vector<int>& rows) {
    CompMesh& mesh = *run.comp_mesh;
    std::vector<char> in_part(static_cast<size_t>(mesh.meshdof) + 1, 0);
    for (int r : rows) {
        const int k = mm.row_node[r];
        if (k >= 1 && k <= mesh.meshdof) in_part[static_cast<size_t>(k)] = 1;
    }
    std::vector<int> regions;
    Element& element = mesh.scratch_element();
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        const int region = mesh.cellreg[c];
        if (std::find(regions.begin(), regions.end(), region) != regions.end()) continue;
        mesh.load_element(element, c);
        for (int i = 1; i <= element.ecofix.length(); ++i) {
            const int k = element.ecofix[i];
            if (k >= 1 && k <= mesh.meshdof && in_part[static_cast<size_t>(k)]) {
                regions.push_back(region);
                break;
            }
        }
    }
    std::sort(regions.begin(), regions.end());
    return regions;
}

// The rows of the part at vertices: the bases are hierarchical, so that a constant is
// its value at the vertices and 0 in every higher coefficient.
std::vector<int> vertex_rows(const MasterMatrix& mm, const CompMesh& mesh, const std::vector<int>& rows) {
    std::vector<int> vertices;
    for (int r : rows) {
        const int k = mm.row_node[r];
        if (k >= 1 && k <= mesh.meshdof && (mesh.ucofflags[k] & 7) == CofKind::Node) vertices.push_back(r);
    }
    return vertices;
}

const Equation* equation_of(const PDEData& run, int var) {
    const EquationList& equations = run.formulas->equations;
    for (int i = 1; i <= run.active_count; ++i) {
        const Equation& e = equations[run.active_equations[i]];
        if (e.variable == var) return &e;
    }
    return nullptr;
}

}  // namespace

namespace FreeConstants {

std::vector<std::vector<int>> connected_parts(const MasterMatrix& mm, int var) {
    RowParts parts(mm.n_m);
    for (int r = 1; r <= mm.n_m; ++r) {
        if (!row_of(mm, r, var)) continue;
        const LDVector& row = mm.matrix.row(r);
        for (int j = 1; j <= row.count(); ++j)
            if (row.second(j) != 0 && row_of(mm, row.first(j), var)) parts.join(r, row.first(j));
    }
    std::vector<std::vector<int>> found;
    std::vector<int> part_of_root(static_cast<size_t>(mm.n_m) + 1, -1);
    for (int r = 1; r <= mm.n_m; ++r) {
        if (!row_of(mm, r, var)) continue;
        int& part = part_of_root[static_cast<size_t>(parts.root(r))];
        if (part < 0) {
            part = static_cast<int>(found.size());
            found.emplace_back();
        }
        found[static_cast<size_t>(part)].push_back(r);
    }
    return found;
}

std::vector<bool> constants_left_free(const MasterMatrix& mm, const std::vector<std::vector<int>>& parts) {
    // Every row is read once for all the parts: a variable without couplings between
    // its rows has a part per row.
    std::vector<int> part_of(static_cast<size_t>(mm.n_t) + 1, -1);
    for (size_t p = 0; p < parts.size(); ++p)
        for (int r : parts[p]) part_of[static_cast<size_t>(r)] = static_cast<int>(p);
    std::vector<double> image(parts.size(), 0.0), size(parts.size(), 0.0);
    struct RowSum {
        int part;
        double sum, magnitude;
    };
    std::vector<RowSum> sums;
    for (int r = 1; r <= mm.n_t; ++r) {
        const LDVector& row = mm.matrix.row(r);
        sums.clear();
        for (int j = 1; j <= row.count(); ++j) {
            const int c = row.first(j);
            const int p = c >= 1 && c <= mm.n_t ? part_of[static_cast<size_t>(c)] : -1;
            if (p < 0) continue;
            auto s = std::find_if(sums.begin(), sums.end(), [p](const RowSum& x) { return x.part == p; });
            if (s == sums.end()) s = sums.insert(sums.end(), RowSum{p, 0, 0});
            s->sum += row.second(j);
            s->magnitude += std::fabs(row.second(j));
        }
        for (const RowSum& x : sums) {
            image[static_cast<size_t>(x.part)] += std::fabs(x.sum);
            size[static_cast<size_t>(x.part)] += x.magnitude;
        }
    }
    std::vector<bool> left_free(parts.size());
    for (size_t p = 0; p < parts.size(); ++p) left_free[p] = size[p] > 0 && image[p] <= kFreeTolerance * size[p];
    return left_free;
}

bool leaves_constant_free(const MasterMatrix& mm, const std::vector<int>& rows) {
    return constants_left_free(mm, {rows})[0];
}

FreePart find(const PDEData& run) {
    const MasterMatrix& mm = *run.master_matrix;
    const CompMesh& mesh = *run.comp_mesh;
    const int fields = run.uset ? run.uset->values.length() : 0;
    for (int i = 1; i <= run.active_count; ++i) {
        const int v = run.active_variables[i];
        if (v < 1 || v > fields) continue;
        std::vector<std::vector<int>> parts = connected_parts(mm, v), vertices;
        for (const std::vector<int>& rows : parts) vertices.push_back(vertex_rows(mm, mesh, rows));
        const std::vector<bool> left_free = constants_left_free(mm, vertices);
        for (size_t p = 0; p < parts.size(); ++p) {
            if (!left_free[p]) continue;
            FreePart part;
            part.variable = v;
            part.regions = regions_of(run, mm, parts[p]);
            part.rows = std::move(parts[p]);
            return part;
        }
    }
    return {};
}

void refuse(const PDEData& run, const FreePart& part) {
    const Formulas& formulas = *run.formulas;
    std::string regions;
    for (int r : part.regions) regions += (regions.empty() ? "" : ", ") + formulas.region_text(r);
    const std::string message =
        format_text("No value condition fixes %s in %s: the equations leave it free up to a constant",
                    formulas.variable_name(part.variable), regions.c_str());
    const Equation* equation = equation_of(run, part.variable);
    tree_node_error(equation ? equation->tree : nullptr, message.c_str());
}

}  // namespace FreeConstants
