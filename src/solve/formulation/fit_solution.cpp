// FIT, SAVE and LUMP: the least-squares projection of an expression onto the mesh's
// basis, solved by the iterative solver; nodal averaging of an expression; and the cell
// averages, computed on the job's worker pool.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "baselib/numerics/solver_strategy.h"
#include "baselib/numerics/sparse_cg.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "run/pde_data.h"
#include "solve/formulation/cell_ranges.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/evaluator_work.h"
#include "solve/formulation/fit_support.h"
#include "solve/formulation/fit_system.h"
#include "solve/solver/loading.h"
#include "solve/solver/solution_set.h"

namespace {

constexpr double kPi = 3.141592653589793;   // the smoothing weight's own constant
constexpr int kCheckpointEvery = 65536;     // cells between interrupt polls of the right-hand side
constexpr int kExtraIterations = 500;       // the fit's limit: floor(sqrt(n)) + 500
constexpr double kDefaultOvershoot = 1e-4;  // OVERSHOOT not positive
constexpr double kEigenOvershoot = 1e-6;    // in an eigenvalue run

// A tree node over a shared tree, for one call: the child is borrowed, never freed.
class BorrowedNode {
public:
    BorrowedNode(int op, const Tree* child, int index = 0) : node_(Tree::allocate()) {
        node_->init(op);
        node_->index = index;
        node_->left = const_cast<Tree*>(child);
    }
    ~BorrowedNode() {
        node_->left = nullptr;
        Free_Tree(&node_);
    }
    BorrowedNode(const BorrowedNode&) = delete;
    BorrowedNode& operator=(const BorrowedNode&) = delete;
    Tree* get() const { return node_; }

private:
    Tree* node_;
};

// The fit forms over the mesh basis: the mass form, the smoothing form (the sum of the
// gradient products) and the boundary smoothing form (the normal derivative on a side).
struct FitForms {
    explicit FitForms(int dimension) {
        mass = integral(basis(0));
        smoothing = nullptr;
        for (int k = 1; k <= dimension; ++k) {
            Tree* term = integral(basis(k), k);
            smoothing = smoothing ? join(ops::addop, smoothing, term) : term;
        }
        Tree* gradient = Tree::allocate();
        gradient->init(ops::vector);
        gradient->valclass = vclass::Vector;
        gradient->left = basis(1);
        gradient->right = dimension >= 2 ? basis(2) : nullptr;
        gradient->extra = dimension >= 3 ? basis(3) : nullptr;
        Tree* normal = Tree::new_node(gradient, ops::vncomp);
        boundary = Tree::new_node(normal, ops::bintegral);
    }
    ~FitForms() {
        Free_Tree(&mass);
        Free_Tree(&smoothing);
        Free_Tree(&boundary);
    }
    FitForms(const FitForms&) = delete;
    FitForms& operator=(const FitForms&) = delete;

    static Tree* basis(int derivative) {
        Tree* t = Tree::allocate();
        t->init(ops::febasis);
        t->dc1 = static_cast<uint8_t>(derivative);
        return t;
    }
    static Tree* integral(Tree* inner, int derivative = 0) {
        Tree* t = Tree::new_node(inner, ops::integral);
        t->index = BaseWate;
        t->dc1 = static_cast<uint8_t>(derivative);
        return t;
    }
    static Tree* join(int op, Tree* a, Tree* b) {
        Tree* t = Tree::new_node(a, op);
        t->right = b;
        return t;
    }

    Tree* mass;
    Tree* smoothing;
    Tree* boundary;
};

double effective_errlim(const PDEData& run) { return run.active_errlim >= 0 ? run.active_errlim : run.errlim; }
double effective_overshoot(const PDEData& run) {
    if (run.overshoot > 0) return run.overshoot;
    return run.eigenvalue ? kEigenOvershoot : kDefaultOvershoot;
}

void timing_line(const PDEData& run, const std::string& line) {
    if (!report_flags::timing()) return;
    if (FILE* file = find_thread_context(run.slot_index)->error_file) std::fputs(line.c_str(), file);
}

bool variable_lives(const PDEData& run, int variable, int region) {
    if (variable <= 0 || variable > run.varactive.length()) return true;
    const BVector& codes = run.varactive[variable];
    return region < 1 || region > codes.length() || codes[region] == 1;
}

// The fit rows of the coefficients where a value-like condition fixes the variable.
template <class Visit>
void for_fixed_rows(const PDEData& run, const FitSystem& system, int variable, Visit visit) {
    const VariableSetList& sets = run.vbccofs;
    for (int s = 1; s <= sets.count(); ++s) {
        const int k = sets.id(s);
        if (k < 1 || k > system.rows.length() || !sets.test(s, variable)) continue;
        if (const int row = system.rows[k]; row > 0) visit(row, k);
    }
}

bool all_zero(const LDVector& row) {
    for (int j = 1; j <= row.length(); ++j)
        if (row.second(j) != 0) return false;
    return true;
}

// A fit of a variable keeps the coefficients its value conditions fix (unit rows whose
// values the fit imposes) and those no cell of its regions reaches.
void fix_variable_rows(const PDEData& run, FitSystem& system, int variable) {
    for_fixed_rows(run, system, variable, [&](int row, int) { system.matrix.set_unit_row(row, 1); });
    for (int row = 1; row <= system.coefficients.length(); ++row)
        if (all_zero(system.matrix.row(row))) system.matrix.set_unit_row(row, 1);
}

void load_cell(Evaluator& e, CoreMesh& mesh, int c) {
    mesh.load_element(e.element, c);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
    e.volume_weights();
}

// The rows of the cell's local dofs in the fit system.
void map_rows(LVector& local, const Element& element, const FitSystem& system) {
    local.resize(element.ndof);
    for (int j = 1; j <= element.ndof; ++j) local[j] = system.rows[element.ecofix[j]];
}

// The region's tree: one entry serves every cell, else one per region.
const Tree* fit_tree(const TreeVector* trees, int region, const Tree* place) {
    if (!trees || trees->count() == 0) return place;
    if (trees->count() == 1) return (*trees)[1] ? (*trees)[1] : place;
    const Tree* t = region >= 1 && region <= trees->count() ? (*trees)[region] : nullptr;
    return t ? t : place;
}

// s = (integral of w over the cell / cell area / pi)^2.
double smoothing_weight(Evaluator& e, const Tree* weight) {
    double area = e.element.cell_area(0);
    if (area == 0) return 0;
    double s = e.vol_integrate(weight, true) / area / kPi;
    return s * s;
}

void scale(DMatrix& m, double s) {
    for (int r = 1; r <= m.rows(); ++r)
        for (int c = 1; c <= m.columns(); ++c) m(r, c) *= s;
}

// The element blocks of a range of cells, in the order they are met: each block's
// size, its rows (local map) and its values by rows.
struct StagedBlocks {
    std::vector<int> sizes, rows;
    std::vector<double> values;

    void clear() { sizes.clear(), rows.clear(), values.clear(); }
    void add(const LVector& local, const DMatrix& m) {
        const int n = m.rows();
        sizes.push_back(n);
        for (int i = 1; i <= n; ++i) rows.push_back(local[i]);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) values.push_back(m(i, j));
    }
    // The blocks into the fit matrix, in their order.
    void load(FitSystem& system, LVector& local, DMatrix& m) const {
        size_t at_row = 0, at_value = 0;
        for (const int n : sizes) {
            local.resize(n);
            m.Resize(n, n, n);
            for (int i = 1; i <= n; ++i) local[i] = rows[at_row++];
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) m(i, j) = values[at_value++];
            system.matrix.Load_Mapped_Block(local, m);
        }
    }
};

void add_smoothing(Evaluator& e, CoreMesh& mesh, const FitForms& forms, const Tree* weight, bool boundary,
                   const LVector& local, DMatrix& m, StagedBlocks& out) {
    double s = smoothing_weight(e, weight);
    if (s == 0) return;
    e.vol_jacobian(m, forms.smoothing);
    scale(m, s);
    out.add(local, m);
    if (!boundary || !mesh.validsides) return;
    int c = e.element.cell;
    bool surfaces_loaded = false;
    for (int k = 1; k <= mesh.dim + 1; ++k) {
        int side = mesh.sidix(c, k);
        if (side <= 0 || mesh.sbdid[side] <= 0) continue;
        if (!surfaces_loaded) {
            e.surface_weights();
            surfaces_loaded = true;
        }
        e.surf_jacobian(m, forms.boundary, k);
        scale(m, -s);
        out.add(local, m);
    }
}

// The entries of a range of cells (coefficient and value pairs), in the order met.
struct StagedEntries {
    std::vector<int> coefficients;
    std::vector<double> values;

    void clear() { coefficients.clear(), values.clear(); }
    void add(int k, double v) { coefficients.push_back(k), values.push_back(v); }
};

// The cells of one block of staged element blocks or entries.
constexpr int kBlockCells = 65536;

}  // namespace

void Fit::fit_matrix(PDEData& run, FitSystem& system, int region, const Tree* weight, Evaluator& e, int variable,
                     bool boundary) {
    CoreMesh& mesh = *e.element.mesh;
    Loading::map_region_coefficients(run, system.matrix, system.coefficients, system.rows, region);
    system.matrix.fill_values(0);
    FitForms forms(mesh.dim);
    // The blocks on the job's workers, loaded in cell order.
    std::vector<StagedBlocks> staged(static_cast<size_t>(cell_ranges::block_stage_count(mesh.ncells, kBlockCells)));
    LVector local;
    DMatrix m;
    cell_ranges::run_in_blocks(
        e, mesh, mesh.ncells, kBlockCells, "fit matrix",
        [&](Evaluator& w, int first, int last, int stage) {
            StagedBlocks& out = staged[static_cast<size_t>(stage)];
            out.clear();
            LVector cell_rows;
            DMatrix block;
            for (int c = first; c <= last; ++c) {
                if (!mesh.cell_selected(c, region) || !variable_lives(run, variable, mesh.cellreg[c])) continue;
                load_cell(w, mesh, c);
                map_rows(cell_rows, w.element, system);
                w.vol_jacobian(block, forms.mass);
                out.add(cell_rows, block);
                if (weight) add_smoothing(w, mesh, forms, weight, boundary, cell_rows, block, out);
            }
        },
        [&](int stages) {
            for (int k = 0; k < stages; ++k) staged[static_cast<size_t>(k)].load(system, local, m);
        });
    if (variable > 0) fix_variable_rows(run, system, variable);
}

void Fit::fit(PDEData& run, FitSystem& system, DVector& result, int region, Evaluator& e, const TreeVector& trees,
              int variable, bool impose, const Tree* place) {
    int64_t started = clock_ms();
    CoreMesh& mesh = *e.element.mesh;
    int n = system.coefficients.length();
    DVector rhs;
    rhs.resize(n);
    rhs.fill(0);
    // The cells' vectors on the job's workers; added in cell order.
    std::vector<StagedEntries> staged(static_cast<size_t>(cell_ranges::block_stage_count(mesh.ncells, kBlockCells)));
    cell_ranges::run_in_blocks(
        e, mesh, mesh.ncells, kBlockCells, "fit",
        [&](Evaluator& w, int first, int last, int stage) {
            StagedEntries& out = staged[static_cast<size_t>(stage)];
            out.clear();
            DVector g;
            for (int c = first; c <= last; ++c) {
                if (c % kCheckpointEvery == 0) run.checkpoint();
                if (!mesh.cell_selected(c, region) || !variable_lives(run, variable, mesh.cellreg[c])) continue;
                load_cell(w, mesh, c);
                BorrowedNode integrand(ops::integral, fit_tree(&trees, mesh.cellreg[c], place), BaseWate);
                w.vol_galerkin(g, integrand.get());
                for (int j = 1; j <= w.element.ndof && j <= g.length(); ++j) {
                    out.add(w.element.ecofix[j], g[j]);
                }
            }
        },
        [&](int stages) {
            for (int k = 0; k < stages; ++k) {
                const StagedEntries& entries = staged[static_cast<size_t>(k)];
                for (size_t i = 0; i < entries.values.size(); ++i) {
                    const int row = system.rows[entries.coefficients[i]];
                    if (row > 0) rhs[row] += entries.values[i];
                }
            }
        });
    if (variable > 0 && impose) {
        const DVector& current = e.solution->values[variable];
        for_fixed_rows(run, system, variable, [&](int row, int k) { rhs[row] = current[k]; });
    }
    timing_line(run, format_text("Timing: Fit RHS ms=%d\n", static_cast<int>(clock_ms() - started)));
    SolverStrategy strategy(nullptr, nullptr, nullptr);
    strategy.set_limits(static_cast<int>(std::floor(std::sqrt(static_cast<double>(n)))) + kExtraIterations,
                        effective_errlim(run) * effective_overshoot(run), 0);
    SparseCG solver;
    solver.set_strategy(strategy);
    solver.set_matrix(&system.matrix, "Fit");
    DVector solution;
    int status = solver.cg(solution, rhs);
    timing_line(run, format_text("Timing: Fit %d CG Iterations DOF=%d ms=%d\n", solver.count(), n,
                                 static_cast<int>(clock_ms() - started)));
    if (status != SolverStatus::Ok) {
        std::string message = format_text("FIT solution failed: %s", SparseCG::flag_name(status));
        run.log_line(message.c_str());
        tree_node_error(place, message.c_str());
    }
    for (int i = 1; i <= n; ++i) result[system.coefficients[i]] = solution[i];
}

// ---- SAVE ----

void Fit::do_save(DVector& result, Evaluator& e) const {
    auto& mesh = dynamic_cast<CompMesh&>(*e.element.mesh);
    int dofs = mesh.meshdof;
    result.resize(dofs);
    result.fill(0);
    std::vector<uint16_t> counts(static_cast<size_t>(dofs) + 1, 0);
    // A SAVE without an order of its own keeps every dof of the mesh's basis.
    int highest = parameter > 0 ? parameter : mesh.order;
    // The cells' local coefficients on the job's workers; summed in cell order.
    std::vector<StagedEntries> staged(static_cast<size_t>(cell_ranges::block_stage_count(mesh.ncells, kBlockCells)));
    cell_ranges::run_in_blocks(
        e, mesh, mesh.ncells, kBlockCells, "save",
        [&](Evaluator& w, int first, int last, int stage) {
            StagedEntries& out = staged[static_cast<size_t>(stage)];
            out.clear();
            DVector nodal;
            for (int c = first; c <= last; ++c) {
                if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
                mesh.load_element(w.element, c);
                w.element.clear_sources();
                w.locator = &w.element.locator;
                w.load_slices();
                const Tree* tree = fit_support::region_form(*this, mesh.cellreg[c]);
                int n = w.element.ndof;
                nodal.resize(n);
                const PointTables nodes = w.element.node_tables();
                for (int j = 1; j <= n; ++j) {
                    // At the basis's own dof positions, where load_rhs interpolates: the cell's
                    // orientation factors already make the antisymmetric functions of a side agree
                    // with its neighbour's, and the side's points are the same set seen from either cell.
                    w.element.locator.at_point(nodes, j, (*w.element.ubasis->nodes)[j].coord);
                    nodal[j] = w.eval_root(tree);
                }
                w.element.get_tslice(nodal);
                for (int j = 1; j <= n; ++j) {
                    int k = w.element.ecofix[j];
                    if (k < 1 || ((mesh.ucofflags[k] >> 8) & 3) > highest) continue;
                    out.add(k, w.element.tslice[j]);
                }
            }
        },
        [&](int stages) {
            for (int stage = 0; stage < stages; ++stage) {
                const StagedEntries& entries = staged[static_cast<size_t>(stage)];
                for (size_t i = 0; i < entries.values.size(); ++i) {
                    const int k = entries.coefficients[i];
                    result[k] += entries.values[i];
                    ++counts[static_cast<size_t>(k)];
                }
            }
        });
    for (int k = 1; k <= dofs; ++k)
        if (counts[k] > 0) result[k] /= counts[k];
}

// ---- LUMP ----

void Fit::lump_cells(DVector& result, Evaluator& e) const {
    CoreMesh& mesh = *e.element.mesh;
    if (result.length() != mesh.ncells) result.resize(mesh.ncells);
    cell_ranges::run(e, mesh, mesh.ncells, "dolumpthread", [&](Evaluator& w, int first, int last, int) {
        for (int c = first; c <= last; ++c) {
            if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
            load_cell(w, mesh, c);
            double area = w.element.cell_area(0);
            double integral = w.vol_integrate(fit_support::region_form(*this, mesh.cellreg[c]), true);
            result[c] = area != 0 ? integral / area : 0;
        }
    });
}
