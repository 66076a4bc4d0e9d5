// The selections the grid stage settles before it sizes the run and numbers the mesh:
// the stage's error limits and order (Control::check_select_override) and the order of
// every field variable (Control::order_selection), both run again at every solve; then
// the run's sizes (Control::sizes), the mesh's links to the run's coefficient vectors
// (Control::ulinks) and the stored initial mesh steps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "output/transfer/data_export.h"
#include "output/transfer/transfer_reader.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/time_solve.h"

namespace {

constexpr int kMaxOrder = 3;
constexpr double kMaxCells = 2147483647;   // the largest cell limit a 32-bit count holds

// Nodes of the Lagrange simplex and basis table ids, by dimension and order (1 to 3).
constexpr int kCoefficients[4][4] = {{0, 0, 0, 0}, {0, 2, 3, 4}, {0, 3, 6, 10}, {0, 4, 10, 20}};
constexpr int kBasisIds[4][4] = {{0, 0, 0, 0}, {0, 1, 2, 3}, {0, 4, 5, 7}, {0, 8, 9, 10}};

// The override parameters, in the order of PDEData::override_index.
enum Override { kErrlim, kXerrlim, kTerrlim, kOrder, kRegrid, kCellLimit };

// The value of an override parameter at the run's stage, with the tree evaluated.
struct OverrideValue {
    bool defined = false;
    double value = 0;
    const Tree* tree = nullptr;
};

OverrideValue override_value(const PDEData& run, Evaluator& evaluator, Override which) {
    OverrideValue v;
    const int number = run.override_index[which];
    if (number <= 0) return v;
    v.defined = true;
    v.value = evaluator.eval_param(number, &v.tree);
    return v;
}

// An error limit of the stage: its definition's value, else the fallback; a value that
// is not positive is the fallback too.
double stage_limit(const OverrideValue& v, double fallback) {
    double limit = v.defined ? v.value : fallback;
    return limit > 0 ? limit : fallback;
}

// The stage's error limit: above 0, else refused at the definition's place, as a
// constant ERRLIM is refused by the parse.
double stage_errlim(const OverrideValue& v) {
    if (!(v.value > 0)) tree_parse_error(v.tree, "ERRLIM: value out of range (above 0)");
    return v.value;
}

// The stage's cell limit: a count of 1 or more.
int32_t stage_cell_limit(const OverrideValue& v) {
    const double limit = std::trunc(v.value);
    if (!(limit >= 1)) tree_parse_error(v.tree, "CELL_LIMIT: value out of range (1 or more)");
    return static_cast<int32_t>(std::min(limit, kMaxCells));
}

// The stage's order: a whole number from 1 to 3, else "Illegal Polynomial Order" at the
// definition's place.
int stage_order(const OverrideValue& v) {
    const double order = std::trunc(v.value);
    if (order != v.value || order < 1 || order > kMaxOrder) tree_parse_error(v.tree, "Illegal Polynomial Order");
    return static_cast<int>(order);
}

// The order a variable asks for itself (ORDER qualifier, else its interpolation), 0 none.
int own_order(const PDEData& run, int variable) {
    const DefinitionRecord& definitions = *run.parse_link->definitions();
    if (variable >= static_cast<int>(definitions.variables.size())) return 0;
    const VariableSettings& settings = definitions.variables[variable];
    return settings.order > 0 ? settings.order : settings.interpolation;
}

}  // namespace

namespace Control {

void check_select_override(PDEData& run) {
    TRACE("Control::check_select_override");
    EvaluatorScope taken(run.slot_index);
    Evaluator& evaluator = taken.get();
    evaluator.attach(&run);
    OverrideValue errlim = override_value(run, evaluator, kErrlim);
    run.active_errlim = errlim.defined ? stage_errlim(errlim) : run.errlim;
    run.xerrlim = stage_limit(override_value(run, evaluator, kXerrlim), run.active_errlim);
    run.terrlim = stage_limit(override_value(run, evaluator, kTerrlim), run.active_errlim);
    OverrideValue order = override_value(run, evaluator, kOrder);
    run.active_order = order.defined ? stage_order(order) : run.order;
    OverrideValue regrid = override_value(run, evaluator, kRegrid);
    if (regrid.defined) run.regrid = regrid.value > 0 ? 1 : 0;
    OverrideValue cell_limit = override_value(run, evaluator, kCellLimit);
    if (cell_limit.defined) run.cell_limit = stage_cell_limit(cell_limit);
}

OrderChoice order_choice(int requested, int active, bool quadratic_limit) {
    OrderChoice choice;
    int effective = quadratic_limit ? std::min(requested, 2) : requested;
    choice.mixed = active > effective;
    choice.effective = choice.mixed ? effective : active;
    return choice;
}

int order_selection(PDEData& run) {
    TRACE("Control::order_selection");
    run.mixed_order = false;
    const int variables = run.parse_link ? run.parse_link->record().variable_count : 0;
    if (variables <= 0) return run.active_order;
    const int dimension = run.parse_link->record().dimension;
    if (dimension < 1 || dimension > 3) exec_error(format_text("ILLEGAL DIMENSION %d", dimension).c_str());
    run.vorder.resize(variables);
    run.vcofnum.resize(variables);
    run.vbasisid.resize(variables);
    int highest = 0;
    for (int v = 1; v <= variables; ++v) {
        int own = own_order(run, v);
        int requested = own > 0 ? own : run.active_order;
        if (requested < 1 || requested > kMaxOrder) parse_error("Illegal Polynomial Order");
        highest = std::max(highest, requested);
        run.vorder[v] = static_cast<uint8_t>(requested);
        run.vcofnum[v] = static_cast<uint8_t>(kCoefficients[dimension][requested]);
        run.vbasisid[v] = static_cast<uint8_t>(kBasisIds[dimension][requested]);
    }
    effective_orders(run);
    return highest;
}

void effective_orders(PDEData& run) {
    const int variables = run.vorder.length();
    run.mixed_order = false;
    run.effective_order.resize(variables);
    for (int v = 1; v <= variables; ++v) {
        // No declaration limits a variable to quadratic order in this build.
        OrderChoice choice = order_choice(run.vorder[v], run.active_order, false);
        run.effective_order[v] = static_cast<uint8_t>(choice.effective);
        if (choice.mixed) run.mixed_order = true;
    }
}

void settle_order(PDEData& run) {
    run.active_order = order_selection(run);
    effective_orders(run);
}

}  // namespace Control

namespace {

constexpr double kSteadyChangeLimit = 2;
constexpr double kTimeChangeLimit = 0.5;
constexpr double kDefaultDegradeCG = 100;
constexpr int kExtraEigenSets = 8;
// Status plots of the side panel: Progress, ConvStatus, NodeStatus and ErrorStatus,
// and TimeStatus in a time-dependent run.
constexpr int kStatusPlots = 15;
constexpr int kTimeStatusPlot = 16;

// The eigenvalue solution sets of a run: SUBSPACE, else min(2 * MODES, MODES + 8).
int eigen_sets(const PDEData& run) {
    if (run.subspace != 0) return run.subspace;
    return std::min(2 * run.modes, run.modes + kExtraEigenSets);
}

// The largest time of the descriptor's plot-time clauses, 0 without any.
double last_plot_time(const PDEData& run) {
    double last = 0;
    if (!run.plot_times) return last;
    const PlotTimeList& list = *run.plot_times;
    for (int i = 1; i <= list.count(); ++i) {
        const DVector& times = list[i].times;
        for (int k = 1; k <= times.length(); ++k) last = std::max(last, times[k]);
    }
    return last;
}

void size_time_sets(PDEData& run, int variables, int globals) {
    SolutionSet* sets[] = {run.usetl.get(), run.usetm.get(), run.usetn.get(), run.uset.get()};
    const char* names[] = {"usetl", "usetm", "usetn", "uset"};
    for (int k = 0; k < 4; ++k) sets[k]->size_named(variables, globals, true, &run.vcofnum, names[k]);
}

void size_eigen_sets(PDEData& run, int variables, int globals) {
    const int sets = eigen_sets(run);
    run.eigvalr.resize(sets);
    run.eigvali.resize(sets);
    if (run.eigu->count() == 0) run.eigu->create(sets);
    run.eigu->size_all(variables, globals, false, &run.vcofnum, "eigu");
}

}  // namespace

namespace Control {

// The run's error limits and order are the stage's already (check_select_override and
// settle_order ran just before), and the late mesh defaults and the mesh basis are set
// by the grid stage: checking the overrides again here would put the active order back
// to the ORDER selector after the order of the variables raised it.
void sizes(PDEData& run) {
    TRACE("Control::sizes");
    const ParseRecord& record = run.parse_link->record();
    const int variables = record.variable_count;
    const int globals = record.global_count;
    const int constraints = record.problem.constraint_count;
    run.steady.regrid_limit = run.gridlimit;
    run.bige.resize(variables + globals + constraints);
    run.rnorm.resize(variables + globals + constraints);
    run.kval.resize(constraints);
    run.status_word = kStatusPlots;
    if (run.time_dependent) {
        size_time_sets(run, variables, globals);
        if (run.changelim < 0) run.changelim = kTimeChangeLimit;
        run.status_word |= kTimeStatusPlot;
        TimeSolve::tr_status(run);
    } else if (run.eigenvalue) {
        size_eigen_sets(run, variables, globals);
        if (run.changelim < 0) run.changelim = kSteadyChangeLimit;
    } else {
        run.uset->size_named(variables, globals, false, &run.vcofnum, "uset");
        // Equation sets iterated to agreement keep their own saved iterate.
        if (run.steady.iteration_list.length() > 0) CGSolve::analyze_iterations(run);
        if (run.changelim < 0) run.changelim = kSteadyChangeLimit;
        CGSolve::ss_status(run);
    }
    if (run.job_thread) job_window::resize_side_panel(run, run.status_word, run.job_thread->worker_count);
    if (run.endtime == 0) run.endtime = last_plot_time(run);
    if (run.overshoot <= 0) run.overshoot = run.eigenvalue ? run.eigen_tolerance : run.steady_tolerance;
    if (run.degradecg < 0) run.degradecg = kDefaultDegradeCG;
}

}  // namespace Control

namespace {

// The name of link entry: the variable's name and the suffix.
BString link_name(const PDEData& run, int variable, const char* suffix) {
    const BString* name = run.tree_names.variable_name(variable);
    BString text;
    text.assign_concat(name ? name->c_str() : "", suffix);
    return text;
}

void add_link(CompMesh& mesh, DVector& coefficients, const BString& name, int count, int variable, int axis = 0) {
    mesh.ucoflist.push_back(&coefficients);
    mesh.ucofid.push(name);
    mesh.ucofnum.push(count);
    mesh.varno.push(variable);
    mesh.ucofaxis.push(axis);
}

// The coordinate that variable v moves the mesh along, 0 when it moves none.
int moved_axis(const PDEData& run, int v) {
    const DefinitionRecord* definitions = run.parse_link ? run.parse_link->definitions() : nullptr;
    for (int c = 1; definitions && c <= 3; ++c)
        if (definitions->moving_variable[c] == v) return c;
    return 0;
}

// Each variable's coefficients at the four time levels and the rates of the current
// and the last one, in that order. A mover's four levels are node positions.
void time_links(PDEData& run, CompMesh& mesh, int variables) {
    static const char* const kSuffixes[] = {".P", ".N", ".M", ".L", ".T", ".TN"};
    constexpr int kValueLevels = 4;
    for (int v = 1; v <= variables; ++v) {
        DVector* levels[] = {&run.uset->values[v], &run.usetn->values[v], &run.usetm->values[v],
                             &run.usetl->values[v], &run.uset->rates[v],  &run.usetn->rates[v]};
        const int axis = moved_axis(run, v);
        mesh.firstu[v] = mesh.varno.length() + 1;
        for (int k = 0; k < 6; ++k)
            add_link(mesh, *levels[k], link_name(run, v, kSuffixes[k]), run.vcofnum[v], v,
                     k < kValueLevels ? axis : 0);
    }
    mesh.uav.resize(variables);
}

// Set by set, each variable's coefficients of the eigenvector, named "u#j".
void eigen_links(PDEData& run, CompMesh& mesh, int variables) {
    for (int j = 1; j <= run.eigu->count(); ++j)
        for (int v = 1; v <= variables; ++v) {
            if (j == 1) mesh.firstu[v] = mesh.varno.length() + 1;
            std::string suffix = format_text("#%d", j);
            add_link(mesh, (*run.eigu)[j].values[v], link_name(run, v, suffix.c_str()), run.vcofnum[v], v);
        }
}

void steady_links(PDEData& run, CompMesh& mesh, int variables) {
    for (int v = 1; v <= variables; ++v) {
        mesh.firstu[v] = v;
        add_link(mesh, run.uset->values[v], link_name(run, v, ""), run.vcofnum[v], v);
    }
}

}  // namespace

namespace Control {

void ulinks(PDEData& run) {
    TRACE("Control::ulinks");
    CompMesh& mesh = *run.comp_mesh;
    const int variables = run.parse_link->record().variable_count;
    mesh.ucoflist.clear();
    mesh.ucofid.resize(0, 0);
    mesh.ucofnum.resize(0);
    mesh.varno.resize(0);
    mesh.ucofaxis.resize(0);
    mesh.firstu.resize(variables);
    for (int v = 1; v <= variables; ++v) mesh.firstu[v] = 0;
    if (run.time_dependent) time_links(run, mesh, variables);
    else if (run.eigenvalue) eigen_links(run, mesh, variables);
    else steady_links(run, mesh, variables);
}

}  // namespace Control

namespace {

void debug_text(PDEData& run, const char* text) {
    FILE* debug = run.job_thread ? run.job_thread->debug_file() : nullptr;
    if (debug) std::fputs(text, debug);
}

}  // namespace

namespace Control {

// The stored initial mesh of an earlier run of the descriptor, when it is there and
// readable, becomes the run's second mesh source. A file that cannot be read is
// passed over: the mesh is generated.
void stored_initial_mesh(PDEData& run) {
    TRACE("Control::stored_initial_mesh");
    run.stored_mesh = nullptr;
    if (!run.automesh || run.stagegrid) {
        debug_text(run, "NO AUTOREAD\n");
        return;
    }
    const PDEThread* job = run.job_thread;
    BString path, found;
    path.assign_concat(run.script_folder.c_str(), job && job->consolidate ? job->output_subfolder.c_str() : "",
                       run.script_name.c_str(), "_initialmesh.xfr");
    if (!run.parse_link || !run.parse_link->locate_file(path, found)) return;
    Transfer& reader = run.parse_link->new_transfer();
    reader.mesh_transfer = true;
    run.stored_mesh = &reader;
    try {
        if (!reader.open(found.c_str())) {
            run.stored_mesh = nullptr;
            return;
        }
    } catch (const RTException& error) {
        debug_text(run, format_text("Abort Transfer: %s\n", error.message() ? error.message() : "").c_str());
        run.stored_mesh = nullptr;
        return;
    } catch (...) {
        debug_text(run, format_text("Abort Transfer: %s\n", reader.message().c_str()).c_str());
        run.stored_mesh = nullptr;
        return;
    }
    reader.restart = true;
}

// The generated mesh with its domain and no quantities, for a later run of the
// descriptor to start from.
void mesh_dump(PDEData& run) {
    TRACE("Control::mesh_dump");
    if (!run.evaluator) return;
    // until the 3D writer lands
    if (run.comp_mesh && run.comp_mesh->dim == 3) return;
    DataExport dump(plot_kind::restart, &run);
    dump.file_name.assign_text((std::string(run.script_name.c_str()) + "_initialmesh.xfr").c_str(), 0);
    dump.sp_cutoff = run.sp_cutoff;
    if (dump.transfer_export(*run.evaluator))
        run.log_line(format_text("Mesh dump written to %s\n", dump.output_name.c_str()).c_str());
}

}  // namespace Control
