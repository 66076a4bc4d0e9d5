// The status table of a steady run: the job's name and times, then the stage, the mesh
// and its unknowns, the memory, the spatial errors, the pending table error and the
// equation set being solved. The linear and Newton steps update rows in place through
// the row numbers kept in the run's SteadyState.
#include <cstdio>
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/parse_context.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/steady_status.h"

namespace {

// A kind letter of the largest-error record that holds no location.
constexpr uint8_t kNoLocation = 'x';

std::string integer_text(long long value) { return format_text("%lld", value); }
std::string real_text(double value) { return format_text("%.7g", value); }

// The largest-error row: 'G' for a global variable, 'V' for a field variable.
bool has_location(const MaxErrRecord& record) { return record.tag != 0 && record.tag != kNoLocation; }
std::string max_error_label(const MaxErrRecord& record) {
    return format_text("Max Xerr(%c%d)", record.tag == 'G' ? 'G' : 'V', record.first);
}

std::string set_label(int current_set) {
    if (current_set == 0) return "";
    if (current_set < 0) return "Final set";
    return "PDE set";
}

}  // namespace

namespace CGSolve {

std::vector<StatusRow> steady_status_rows(PDEData& run) {
    SteadyState& steady = run.steady;
    SteadyState::Rows& rows = steady.rows;
    const ParseRecord& record = run.parse_link->record();
    int nodes = 0, cells = 0, dofs = 0;
    run.mesh_counts(nodes, cells, dofs);
    const long long unknowns =
        static_cast<long long>(dofs) * record.variable_count + record.global_count + record.problem.constraint_count;
    const long long memory = run.job_thread ? run.job_thread->memory_kib(false) : 0;

    std::vector<StatusRow> table;
    if (run.stage_count > 0) table.push_back({"Stage", integer_text(run.stage), &rows.stage});
    table.push_back({"Grid", integer_text(steady.grid_number), &rows.grid});
    table.push_back({"Nodes", integer_text(nodes), &rows.nodes});
    table.push_back({cells >= run.cell_limit ? "Cells>Limit" : "Cells", integer_text(cells), &rows.cells});
    table.push_back({"DOF", integer_text(dofs), &rows.dof});
    table.push_back({"Unknowns", integer_text(unknowns), &rows.unknowns});
    table.push_back({"Mem(KiB)", integer_text(memory), &rows.memory});
    table.push_back({"RMS Xerr", real_text(run.rms_error), &rows.rms});
    if (has_location(steady.space_error_record))
        table.push_back({max_error_label(steady.space_error_record), real_text(steady.space_error_record.maximum),
                         &rows.max});
    if (record.problem.resolves.length() > 0)
        table.push_back({"Resolve Err", real_text(steady.resolve_error), &rows.resolve});
    if (run.table_error_code > 0) table.push_back({"TABLE RANGE Error", "", nullptr});
    std::string set_value = steady.current_set > 0 ? integer_text(steady.current_set) : "";
    table.push_back({set_label(steady.current_set), set_value, &rows.set});
    return table;
}

void ss_status(PDEData& run) {
    TRACE("CGSolve::ss_status");
    run.steady.rows = SteadyState::Rows{};
    job_window::clear_status_rows(run, 1);
    job_window::report_status_row(run, 0, run.script_name.c_str(), "");
    run.show_times(0, 1);
    for (const StatusRow& row : steady_status_rows(run)) {
        int number = job_window::report_status_row(run, 0, row.label.c_str(), row.value.c_str());
        if (row.number) *row.number = number;
    }
}

}  // namespace CGSolve
