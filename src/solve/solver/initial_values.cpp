// The initial values of a stage: the globals evaluated, the field variables projected
// cell by cell onto the mesh's coefficients, or the variables of an earlier run taken
// over from its restart file.
#include "solve/solver/initial_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/tree.h"
#include "output/transfer/transfer_reader.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/cell_ranges.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

namespace {

constexpr int kStaleFitLevel = 3;
constexpr int kBlockCells = 65536;   // the cells whose local coefficients are staged at a time
constexpr int kImportGaugeSteps = 10;

const Tree* region_form(const TreeVector2& forms, int v, int r) {
    if (v < 1 || v > forms.count()) return nullptr;
    const TreeVector& regions = forms[v];
    return r >= 1 && r <= regions.count() ? regions[r] : nullptr;
}

// A global has one initial value: that of the first region that has it analysed.
const Tree* global_initial(const Formulas& f, int v) {
    for (int r = 1; v <= f.initial_value_forms.count() && r <= f.initial_value_forms[v].count(); ++r)
        if (const Tree* t = region_form(f.initial_value_forms, v, r)) return t;
    return v <= f.initial_values.count() ? f.initial_values[v] : nullptr;
}

int moving_coordinate(PDEData& run, int v) {
    const std::vector<VariableSettings>& settings = run.parse_link->definitions()->variables;
    return v >= 1 && static_cast<size_t>(v) < settings.size() ? settings[static_cast<size_t>(v)].moving_coordinate : 0;
}

// The order a variable is projected at; without one every order class.
int variable_order(const PDEData& run, int v) {
    const int order = v <= run.vorder.length() ? run.vorder[v] : 0;
    return order > 0 ? order : 3;
}

int order_class(const CompMesh& mesh, int k) { return (mesh.ucofflags[k] >> 8) & 3; }

// A formula of zero, as the analysis leaves a variable without an initial value: its
// value is 0 wherever it is taken.
bool zero_formula(const Tree* t) { return !t || (t->op == ops::realzero && t->valclass == vclass::Scalar); }

bool refers_to_variable(const Tree* t, const NVector& all_variables) {
    return t && Tree::find_var(const_cast<Tree*>(t), all_variables) != nullptr;
}

// The projection of the field variables: per variable and coefficient the sum of the
// cells' local coefficients and their number. The cells' local coefficients are found on
// the job's workers, each over a range of cells; the sums are then taken on the calling
// thread in cell order, as one thread would take them.
class Projection {
public:
    Projection(PDEData& run, Evaluator& e)
        : run_(run), e_(e), mesh_(*run.comp_mesh), f_(*run.formulas), set_(*e.solution), fields_(set_.values.length()) {
        for (int v = 1; v <= run.formulas->variable_count(); ++v) all_variables_.push(static_cast<uint16_t>(v));
        movers_.assign(static_cast<size_t>(fields_) + 1, 0);
        for (int v = 1; v <= fields_; ++v) movers_[static_cast<size_t>(v)] = moving_coordinate(run, v);
    }

    // One pass over the live cells; whether any formula evaluated refers to a variable.
    bool pass() {
        const size_t width = static_cast<size_t>(mesh_.meshdof) + 1;
        sums_.assign(static_cast<size_t>(fields_) + 1, std::vector<double>(width, 0.0));
        counts_.assign(sums_.size(), std::vector<int>(width, 0));
        e_.attach_mesh(mesh_);
        std::vector<CellValues> staged(static_cast<size_t>(cell_ranges::block_stage_count(mesh_.ncells, kBlockCells)));
        bool dependent = false;
        cell_ranges::run_in_blocks(
            e_, mesh_, mesh_.ncells, kBlockCells, "initial values",
            [&](Evaluator& w, int first, int last, int stage) {
                CellValues& out = staged[static_cast<size_t>(stage)];
                out.clear();
                Scratch scratch;
                for (int c = first; c <= last; ++c)
                    if (mesh_.cellflags[c] & CellFlag::LIVE) cell(w, c, scratch, out);
            },
            [&](int stages) {
                for (int k = 0; k < stages; ++k) {
                    add(staged[static_cast<size_t>(k)]);
                    dependent = dependent || staged[static_cast<size_t>(k)].dependent;
                }
            });
        store();
        return dependent;
    }

private:
    // The local coefficients of a range of cells, cell after cell: each cell's number of
    // dofs, its coefficient numbers, then its values variable by variable.
    struct CellValues {
        std::vector<int> dofs, coefficients;
        std::vector<double> values;
        bool dependent = false;   // a formula evaluated refers to a variable

        void clear() { dofs.clear(), coefficients.clear(), values.clear(), dependent = false; }
    };
    // A worker's per-cell work, reused from cell to cell.
    struct Scratch {
        DVector2 nodal;
        LVector dofs;
    };

    void cell(Evaluator& e, int c, Scratch& scratch, CellValues& out) const {
        Element& element = e.element;
        mesh_.load_element(element, c);
        element.clear_sources();
        const int r = mesh_.cellreg[c], ndof = element.ndof;
        out.dofs.push_back(ndof);
        for (int d = 1; d <= ndof; ++d) out.coefficients.push_back(element.ecofix[d]);
        // A cell where no variable has a formula (a field without initial values, away
        // from the value conditions) starts at zero: there is nothing to evaluate, and
        // zero values project to zero coefficients.
        if (!evaluates_any(element, r)) {
            out.values.insert(out.values.end(), static_cast<size_t>(fields_) * static_cast<size_t>(ndof), 0.0);
            return;
        }
        e.locator = &element.locator;
        e.load_slices();
        element.centroid();
        DVector2& nodal = scratch.nodal;
        nodal.Resize(fields_, 0);
        scratch.dofs.resize(ndof);
        for (int v = 1; v <= fields_; ++v) nodal[v].resize(ndof);
        const PointTables nodes = element.node_tables();
        bool all_zero = true;
        for (int d = 1; d <= ndof; ++d) {
            scratch.dofs[d] = d;
            // At the basis's own dof positions, where load_rhs interpolates: the cell's
            // orientation factors already make the antisymmetric functions of a side agree
            // with its neighbour's, and the side's points are the same set seen from either cell.
            e.locator->at_point(nodes, d, (*element.ubasis->nodes)[d].coord);
            for (int v = 1; v <= fields_; ++v) {
                nodal[v][d] = value(e, v, r, element.ecofix[d], out.dependent);
                all_zero = all_zero && nodal[v][d] == 0;
            }
        }
        if (all_zero) {
            out.values.insert(out.values.end(), static_cast<size_t>(fields_) * static_cast<size_t>(ndof), 0.0);
            return;
        }
        element.load_rhs(nodal, scratch.dofs);
        for (int v = 1; v <= fields_; ++v)
            for (int d = 1; d <= ndof; ++d) out.values.push_back(element.values[v][d]);
    }

    // Whether a variable on a coefficient of the loaded cell of region r has a formula
    // other than zero to evaluate, or takes a coordinate.
    bool evaluates_any(const Element& element, int r) const {
        for (int v = 1; v <= fields_; ++v) {
            if (movers_[static_cast<size_t>(v)]) return true;
            for (int d = 1; d <= element.ndof; ++d)
                if (!zero_formula(formula(v, r, element.ecofix[d]))) return true;
        }
        return false;
    }

    // The cells' local coefficients into the sums, in the order of the cells.
    void add(const CellValues& cells) {
        size_t at = 0, value_at = 0;
        for (const int ndof : cells.dofs) {
            const int* coefficients = &cells.coefficients[at];
            for (int v = 1; v <= fields_; ++v)
                for (int d = 0; d < ndof; ++d) {
                    const int k = coefficients[d];
                    double& sum = sums_[static_cast<size_t>(v)][static_cast<size_t>(k)];
                    const double value = cells.values[value_at++];
                    sum = order_class(mesh_, k) > variable_order(run_, v) ? 0 : sum + value;
                    ++counts_[static_cast<size_t>(v)][static_cast<size_t>(k)];
                }
            at += static_cast<size_t>(ndof);
        }
    }

    // The starting value of v at the evaluator's locator, on coefficient k of a cell of
    // region r; dependent is set when its formula refers to a variable.
    double value(Evaluator& e, int v, int r, int k, bool& dependent) const {
        if (const int axis = movers_[static_cast<size_t>(v)]) {
            const DPoint3& p = e.locator->point;
            return axis == 1 ? p.x : axis == 2 ? p.y : p.z;
        }
        const Tree* t = formula(v, r, k);
        if (zero_formula(t)) return 0;
        if (refers_to_variable(t, all_variables_)) dependent = true;
        return e.eval_root(t);
    }

    // The formula of v on coefficient k of a cell of region r: its value condition's
    // where it has one, else its initial value in the region; none gives 0.
    const Tree* formula(int v, int r, int k) const {
        if (v <= run_.cofvbc.length() && k <= run_.cofvbc[v].length() && run_.cofvbc[v][k] != 0) {
            const BoundaryCondition& bc = f_.bc_tables.conditions()[run_.cofvbc[v][k]];
            const int slot = bc.region_slot(r);
            return slot <= bc.values.count() ? bc.values[slot] : nullptr;
        }
        return region_form(f_.initial_value_forms, v, r);
    }

    void store() {
        for (int v = 1; v <= fields_; ++v) {
            DVector& u = set_.values[v];
            if (u.length() < mesh_.meshdof) u.resize(mesh_.meshdof);
            for (int k = 1; k <= mesh_.meshdof; ++k) {
                const int n = counts_[static_cast<size_t>(v)][static_cast<size_t>(k)];
                if (n > 0) u[k] = sums_[static_cast<size_t>(v)][static_cast<size_t>(k)] / n;
            }
        }
    }

    PDEData& run_;
    Evaluator& e_;
    CompMesh& mesh_;
    const Formulas& f_;
    SolutionSet& set_;
    const int fields_;
    NVector all_variables_;
    std::vector<int> movers_;
    std::vector<std::vector<double>> sums_;
    std::vector<std::vector<int>> counts_;
};

bool first_projection(const PDEData& run) {
    return run.stage < 2 || run.stagegrid || (run.time_dependent && run.stage_count > 0) || run.reinitialize;
}

bool moves(const PDEData& run) { return run.moving != 0; }

void revalidate_all(PDEData& run, Evaluator& e) {
    Fit::invalidate_fits(run, kStaleFitLevel, nullptr);
    NVector all;
    for (int k = 1; k <= run.formulas->fits.count(); ++k) all.push(static_cast<uint16_t>(k));
    Fit::validate_fits(run, all, e, false);
}

[[noreturn]] void mismatch(const InitialVal::VariableImport& import) { import.place.parse_error("Variable lists don't match."); }

bool same_name(const BString& a, const char* b) { return std::strcmp(a.c_str(), b ? b : "") == 0; }

// The values of one kind of entity carried from the file's coefficient numbers to the
// mesh's: the mesh is the file's, entity for entity, so each dof index of each entity
// names the same function in both.
void carry_values(const LVector2& local, const LVector2& stored, const std::vector<double>& from, DVector& to) {
    const int dofs = std::min(local.length(), stored.length());
    for (int k = 1; k <= dofs; ++k) {
        const int entities = std::min(local[k].length(), stored[k].length());
        for (int e = 1; e <= entities; ++e) {
            const int a = local[k][e], b = stored[k][e];
            if (a >= 1 && a <= to.length() && b >= 1 && static_cast<size_t>(b) < from.size())
                to[a] = from[static_cast<size_t>(b)];
        }
    }
}

// The restart reader's items as the run's variables, their values in the mesh's own
// numbering.
InitialVal::VariableImport restart_import(PDEData& run, const Transfer& reader) {
    InitialVal::VariableImport import;
    const CompMesh& mesh = *run.comp_mesh;
    const CompMesh& stored = *reader.mesh;
    for (int i = 0; i < reader.nitems; ++i) {
        InitialVal::ImportedVariable item;
        item.name = reader.varnames[static_cast<size_t>(i)].c_str();
        item.field = reader.isfieldvar[static_cast<size_t>(i)] != 0;
        if (item.field) {
            const std::vector<double>& values = reader.xdata[static_cast<size_t>(i)];
            item.values.resize(mesh.meshdof);
            item.values.fill(0);
            carry_values(mesh.nodecoflist, stored.nodecoflist, values, item.values);
            carry_values(mesh.sidecoflist, stored.sidecoflist, values, item.values);
            carry_values(mesh.legcoflist, stored.legcoflist, values, item.values);
            carry_values(mesh.cellcoflist, stored.cellcoflist, values, item.values);
        } else {
            item.global_value = reader.gdata[static_cast<size_t>(i)];
        }
        import.items.push_back(std::move(item));
    }
    import.nodecoflist.assign(mesh.nodecoflist);
    import.sidecoflist.assign(mesh.sidecoflist);
    import.legcoflist.assign(mesh.legcoflist);
    import.cellcoflist.assign(mesh.cellcoflist);
    import.place = reader.statement;
    return import;
}

}  // namespace

namespace InitialVal {

void initial_val(PDEData& run, double t) {
    const int64_t started = clock_ms();
    EvaluatorScope taken(run.slot_index);
    Evaluator& e = taken.get();
    e.attach(&run);
    e.attach_mesh(*run.comp_mesh);
    e.set_solution(run.uset.get(), t);
    // A restart takes the variables of the run that wrote the file; its mesh is the
    // file's already (the grid stage imported it).
    if (run.transfer && run.transfer->restart) {
        importvars(run, restart_import(run, *run.transfer));
        run.time = t;
    } else if (first_projection(run)) {
        run.time = t;
        if (run.eigenvalue) {
            init_eigen(run, e);
        } else {
            init_ss(run, e);
            if (run.time_dependent) init_dt(run, e);
        }
        run.cofvbc.Release(true);
    }
    revalidate_all(run, e);
    if (report_flags::timing())
        if (FILE* log = find_thread_context(run.slot_index)->job_log)
            std::fprintf(log, "Timing: Initial Values ms=%d\n", static_cast<int>(clock_ms() - started));
}

void init_ss(PDEData& run, Evaluator& e) {
    SolutionSet& set = *e.solution;
    const Formulas& f = *run.formulas;
    const int fields = set.values.length();
    e.unload_cell();
    for (int g = 1; g <= set.globals.length(); ++g) set.globals[g] = e.eval_root(global_initial(f, fields + g));
    if (fields == 0) return;
    Projection projection(run, e);
    const int cells_before = run.comp_mesh->live_cells();
    bool dependent = false;
    int pass = 0;
    // A time run refines the mesh where the projection misses the initial values, and
    // projects again on the refined mesh.
    do {
        ++pass;
        run.bcs_tabulated = false;
        Residual::tabulate_bcs(run, true);
        Fit::validate_fits(run, f.initial_fits, e, false);
        Fit::validate_fits(run, f.bc_fits, e, false);
        dependent = projection.pass() || dependent;
        run.check_interrupt();
    } while (refine_initial(run, e, pass, cells_before) && pass < run.initgridlimit &&
             run.stop_code.load() < stop_grids);
    // A second pass sees the values of the first.
    if (pass == 1 && (dependent || moves(run))) projection.pass();
    if (run.time_dependent && run.smoothinit) smoothinit(run, e);
}

void importvars(PDEData& run, const VariableImport& import) {
    SparseMatrix& gauge_owner = run.master_matrix->matrix;
    const int gauge = gauge_owner.progress_start("Import Variables", kImportGaugeSteps);
    SolutionSet& set = *run.uset;
    const int fields = set.values.length(), globals = set.globals.length();
    if (static_cast<int>(import.items.size()) != fields + globals) mismatch(import);
    for (int v = 1; v <= fields + globals; ++v) {
        const ImportedVariable& item = import.items[static_cast<size_t>(v - 1)];
        if (!same_name(item.name, run.formulas->variable_name(v)) || item.field != (v <= fields)) mismatch(import);
    }
    for (int v = 1; v <= fields; ++v) set.values[v].assign(import.items[static_cast<size_t>(v - 1)].values);
    for (int g = 1; g <= globals; ++g) set.globals[g] = import.items[static_cast<size_t>(fields + g - 1)].global_value;
    CompMesh& mesh = *run.comp_mesh;
    mesh.nodecoflist.assign(import.nodecoflist);
    mesh.sidecoflist.assign(import.sidecoflist);
    mesh.legcoflist.assign(import.legcoflist);
    mesh.cellcoflist.assign(import.cellcoflist);
    gauge_owner.progress_start_default(gauge);
}

}  // namespace InitialVal
