// The selections the grid stage settles before it sizes the run and numbers the mesh:
// the stage's error limits and order (Control::check_select_override) and the order of
// every field variable (Control::order_selection). Both run again at every solve.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"

namespace {

constexpr int kMaxOrder = 3;

// Nodes of the Lagrange simplex and basis table ids, by dimension and order (1 to 3).
constexpr int kCoefficients[4][4] = {{0, 0, 0, 0}, {0, 2, 3, 4}, {0, 3, 6, 10}, {0, 4, 10, 20}};
constexpr int kBasisIds[4][4] = {{0, 0, 0, 0}, {0, 1, 2, 3}, {0, 4, 5, 7}, {0, 8, 9, 10}};

// Keep in step with PDEData::override_index.
constexpr const char* kOverrideNames[] = {"ERRLIM", "XERRLIM", "TERRLIM", "ORDER", "REGRID", "CELL_LIMIT"};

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
    for (int k = 0; k < 6; ++k)
        if (run.override_index[k] > 0)
            parse_error(format_text("Definitions of %s are not available in this build", kOverrideNames[k]).c_str());
    run.active_errlim = run.errlim;
    if (run.xerrlim <= 0) run.xerrlim = run.active_errlim;
    if (run.terrlim <= 0) run.terrlim = run.active_errlim;
    run.active_order = run.order;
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

// The eigenvalue solution sets of a run: SUBSPACE, else min(2 * MODES, MODES + 8).
int eigen_sets(const PDEData& run) {
    if (run.subspace != 0) return run.subspace;
    return std::min(2 * run.modes, run.modes + kExtraEigenSets);
}

}  // namespace

namespace Control {

void sizes(PDEData& run) {
    TRACE("Control::sizes");
    const ParseRecord& record = run.parse_link->record();
    const int solved = record.variable_count + record.global_count + record.problem.constraint_count;
    run.bige.resize(solved);
    run.rnorm.resize(solved);
    run.kval.resize(record.problem.constraint_count);
    if (run.time_dependent) {
        if (run.changelim < 0) run.changelim = kTimeChangeLimit;
    } else {
        if (run.eigenvalue) {
            run.eigvalr.resize(eigen_sets(run));
            run.eigvali.resize(eigen_sets(run));
        }
        if (run.changelim < 0) run.changelim = kSteadyChangeLimit;
    }
    if (run.overshoot <= 0) run.overshoot = run.eigenvalue ? run.eigen_tolerance : run.steady_tolerance;
    if (run.degradecg < 0) run.degradecg = kDefaultDegradeCG;
}

}  // namespace Control

namespace {

void debug_text(PDEData& run, const char* text) {
    FILE* debug = run.job_thread ? run.job_thread->debug_file() : nullptr;
    if (debug) std::fputs(text, debug);
}

}  // namespace

namespace Control {

// The stored initial mesh of an earlier run of the descriptor is not read yet: the
// TRANSFER reader is missing, so the run generates its mesh.
void stored_initial_mesh(PDEData& run) {
    if (!run.automesh || run.stagegrid) {
        debug_text(run, "NO AUTOREAD\n");
        return;
    }
    std::string path = std::string(run.script_folder.c_str()) + run.script_name.c_str() + "_initialmesh.xfr";
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored))
        debug_text(run, "Stored initial mesh not read: the TRANSFER reader is not available in this build\n");
}

void mesh_dump(PDEData& run) {
    TRACE("Control::mesh_dump");
    debug_text(run, "Stored initial mesh not written: the TRANSFER writer is not available in this build\n");
}

}  // namespace Control
