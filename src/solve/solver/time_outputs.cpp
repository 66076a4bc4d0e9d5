// What a time run shows while it runs: the MONITORS and PLOTS groups drawn when their
// cycle or listed time has come, the step and retry lines of the job log, and the
// time-dependent status table.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/number_text.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_list.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/time_solve.h"
#include "solve/solver/time_state.h"

namespace {

constexpr int kDrawEverything = 107;   // a stop level above this draws every group at once
constexpr double kOutputReach = 0.01;  // a listed time is due within this part of a step
// Compared with the number of field variables, not with the index: with 5 variables the label is
// "V3 ", with 12 it is "V3".
constexpr int kTrailingBlankLimit = 9;

std::string integer_text(long long value) { return format_text("%lld", value); }
std::string real_text(double value) { return format_text("%.7g", value); }

// The iteration counts of the linear solves, as PDEData::log_cg_counts writes them.
std::string cg_counts(const PDEData& run) {
    // Without counts the result is empty, so the step line runs straight on to its memory figure.
    if (run.iteration_counts.length() == 0) return "";
    std::string text = format_text(" %s=", run.solver_label.c_str());
    for (int g = 1; g <= run.iteration_counts.length(); ++g) {
        const NVector& counts = run.iteration_counts[g];
        // A group without counts leaves no empty brackets, so the position of a bracket is not
        // always its group number. Counts 12, 15 for group 1, none for group 2 and 9 for group 3
        // give "(12,15)(9)".
        if (counts.length() == 0) continue;
        text += format_text("(%d", counts[1]);
        for (int i = 2; i <= counts.length(); ++i) text += format_text(",%d", counts[i]);
        text += ")";
    }
    return text;
}

void draw_entry(PDEData& run, const PlotTimeEntry& entry) {
    if (entry.is_monitor) {
        DoPlot::show_monitors(run, entry.plots, 0);
        return;
    }
    DoPlot::show_plots(run, entry.plots);
    DoPlot::do_exports(run, entry.exports);
}

// Does nothing when there is no job thread or it has no open log.
void flush_log(const PDEData& run) {
    if (FILE* log = run.job_thread ? run.job_thread->job_log() : nullptr) std::fflush(log);
}

}  // namespace

namespace TimeSolve {

// Moves each timed entry's next_time past the times at or before t, so it changes the schedule
// that due_entries reads. Called before the outputs of t are drawn, it would drop a time equal to
// t. The scan stops at the first later time and so relies on ascending lists: times 1, 2, 5 with t
// = 2 leave next_time at 3 and offer 5.
double next_plot_time(PlotTimeList& list, double t, double time_end) {
    double next = time_end;
    for (int i = 1; i <= list.count(); ++i) {
        PlotTimeEntry& entry = list[i];
        // Entries scheduled by cycle put no bound on the step.
        if (entry.cycle > 0) continue;
        if (entry.next_time < 1) entry.next_time = 1;
        while (entry.next_time <= entry.times.length() && entry.times[entry.next_time] <= t) ++entry.next_time;
        // The minimum starts from time_end, so a time listed beyond the end of the run is never
        // returned.
        if (entry.next_time <= entry.times.length()) next = std::min(next, entry.times[entry.next_time]);
    }
    return next;
}

// Not a mere query: an entry that has come due is advanced here, so a second call with the same
// arguments can give a different list. The indices returned are 1-based and in schedule order.
std::vector<DueEntry> due_entries(PlotTimeList& list, int cycle, bool monitors_only, double t, double dt,
                                  bool stop_all) {
    std::vector<DueEntry> due;
    for (int i = 1; i <= list.count(); ++i) {
        PlotTimeEntry& entry = list[i];
        if (entry.cycle > 0) {
            // A monitor drawn this way keeps its next_cycle, so its regular turn still comes.
            // Entries that are not monitors go on to the ordinary test even when monitors_only is
            // set.
            if (entry.is_monitor && monitors_only) {
                due.push_back({i, true});
            } else if (cycle >= entry.next_cycle || stop_all) {
                due.push_back({i, entry.is_monitor});
                // Counted from the old due cycle, not from the present one. With an interval of 5
                // and next_cycle at 5, a call at cycle 12 moves it to 10, and the entry is due
                // again at the next call.
                entry.next_cycle += entry.cycle;
            }
            continue;
        }
        if (entry.next_time < 1) entry.next_time = 1;
        // A list that is used up yields nothing more, not even for monitors_only or stop_all.
        if (entry.next_time > entry.times.length()) continue;
        if (entry.is_monitor && monitors_only) {
            due.push_back({i, true});
        } else if (t + kOutputReach * dt > entry.times[entry.next_time] || stop_all) {
            due.push_back({i, entry.is_monitor});
            // One listed time is used up per call. With dt = 0.5 and t = 1.996 the reach is 0.005,
            // so time 2 counts as due; advancing here keeps next_plot_time from offering 2 again
            // as a time to land on.
            ++entry.next_time;
        }
    }
    return due;
}

void show_timeplots(PDEData& run, int cycle, bool monitors_only, double t, double dt) {
    if (!run.plot_times) return;
    if (run.plot_bases) PlotBase::invalidate_ongrids(*run.plot_bases);
    // The drawing runs with run.time set to t; the caller's value is put back at the end.
    const double saved = run.time;
    run.time = t;
    // Read once, so that a stop request arriving during the call cannot treat some entries
    // differently from others.
    const bool stop_all = run.stop_code.load() > kDrawEverything;
    const std::vector<DueEntry> due = due_entries(*run.plot_times, cycle, monitors_only, t, dt, stop_all);
    for (const DueEntry& d : due) draw_entry(run, (*run.plot_times)[d.entry]);
    // The histories are drawn once per call however many entries were due, and not at all when
    // none was.
    if (!due.empty() && run.autohist && run.history_list.length() > 0)
        DoPlot::show_monitors(run, run.history_list, 0);
    run.time = saved;
}

// Leaves next_cycle and next_time untouched, so the regular schedule goes on as if nothing had
// been drawn. The plots are made at run.time as it stands.
void forceplots(PDEData& run) {
    if (!run.plot_times) return;
    for (int i = 1; i <= run.plot_times->count(); ++i) {
        const PlotTimeEntry& entry = (*run.plot_times)[i];
        if (entry.is_monitor) continue;
        DoPlot::show_plots(run, entry.plots);
        DoPlot::do_exports(run, entry.exports);
    }
}

std::string error_label(char tag, int index, int field_count) {
    switch (tag) {
        case 'C': return format_text(field_count <= kTrailingBlankLimit ? "V%d " : "V%d", index);
        case 'G': return format_text("G%d", index);
        case 'x': return "Vol";
        case 's': return "Skw";
        // Any other tag, 'r' included, leaves the brackets of the step line empty.
        default: return "";
    }
}

std::string step_line(const StepLineFacts& f) {
    std::string line = format_text("Step %d Time=", f.cycle);
    line += format_text("%s Dt=", number_text_default(f.time).c_str());
    line += format_text("%s Nodes=%d Cells=%d DOF=%d RMS ERR=", number_text_default(f.dt).c_str(), f.nodes, f.cells,
                        f.dofs);
    line += format_text("%s MAX ERR=%s", number_text_default(f.rms_error).c_str(),
                        number_text_default(f.max_error).c_str());
    line += format_text(" TIME ERR(%s)=%s", error_label(f.tag, f.variable, f.field_count).c_str(),
                        number_text_default(f.time_error).c_str());
    // The counts bring their own leading blank, so none is added here.
    line += f.counts;
    line += format_text(" MEM(KiB)=%d", f.memory_kib);
    return line;
}

void log_step(PDEData& run) {
    const TimeState& ts = *run.time_state;
    StepLineFacts f;
    f.cycle = run.cycle;
    f.time = ts.time_new;
    f.dt = ts.dt;
    run.mesh_counts(f.nodes, f.cells, f.dofs);
    f.rms_error = run.rms_error;
    f.max_error = ts.max_cell_error;
    f.tag = static_cast<char>(ts.time_error_record.tag);
    f.variable = ts.time_error_record.first;
    f.field_count = run.uset->values.length();
    // The figure logged is the RMS time error, while the label beside it names the place of the
    // largest one.
    f.time_error = ts.rms_time_error;
    f.counts = cg_counts(run);
    f.memory_kib = run.job_thread ? static_cast<int>(run.job_thread->memory_kib(false)) : 0;
    run.log_elapsed_time((step_line(f) + "\n").c_str());
    // Flushed at once, so that the line can be read in the log while the run goes on.
    flush_log(run);
}

void log_retry(PDEData& run, double old_dt, double new_dt) {
    run.log_elapsed_time(format_text("STEP FAILED at Dt=%s. RETRY at Dt=%s\n", number_text_default(old_dt).c_str(),
                                     number_text_default(new_dt).c_str())
                             .c_str());
    flush_log(run);
}

// A mesh exactly at the limit already gets the "Cells>Limit" label.
const char* cells_label(int cells, int cell_limit) { return cells >= cell_limit ? "Cells>Limit" : "Cells"; }

std::string time_error_label(char tag, int index) {
    switch (tag) {
        case 'C': return format_text("Max Terr(%c%d)", 'V', index);
        case 'x': return "Max Terr(Vol)";
        case 's': return "Max Terr(Skew)";
        case 'r': return "Grow Limit";
        // Other tags are printed as they are: 'G' with index 2 gives "Max Terr(G2)".
        default: return format_text("Max Terr(%c%d)", tag, index);
    }
}

void tr_status(PDEData& run) {
    TRACE("TimeSolve::tr_status");
    // Before the run starts (the run sizing) the table shows a state of no steps yet.
    static const TimeState kNotStarted;
    const TimeState& ts = run.time_state ? *run.time_state : kNotStarted;
    const ParseRecord& record = run.parse_link->record();
    int nodes = 0, cells = 0, dofs = 0;
    run.mesh_counts(nodes, cells, dofs);
    // Widened before the multiplication, since 3,000,000 DOF times 1000 variables would overflow
    // an int. The globals and the entries of kval are added once, not per DOF.
    const long long unknowns =
        static_cast<long long>(dofs) * record.variable_count + record.global_count + run.kval.length();
    const long long memory = run.job_thread ? run.job_thread->memory_kib(false) : 0;
    struct Row {
        std::string label, value;
    };
    std::vector<Row> rows;
    if (run.stage_count > 0) rows.push_back({"Stage", integer_text(run.stage)});
    rows.push_back({"Cycle", integer_text(run.cycle)});
    rows.push_back({"Time", real_text(ts.time_new)});
    rows.push_back({"Dt", real_text(ts.dt)});
    rows.push_back({"Nodes", integer_text(nodes)});
    rows.push_back({cells_label(cells, run.cell_limit), integer_text(cells)});
    rows.push_back({"DOF", integer_text(dofs)});
    rows.push_back({"Unknowns", integer_text(unknowns)});
    rows.push_back({"Mem(KiB)", integer_text(memory)});
    rows.push_back({"RMS Xerr", real_text(run.rms_error)});
    const MaxErrRecord& space = run.steady.space_error_record;
    // Tag 'C' is shown as V, as in the time error labels.
    rows.push_back({format_text("Max Xerr(%c%d)", space.tag == 'C' ? 'V' : static_cast<char>(space.tag), space.first),
                    real_text(space.maximum)});
    rows.push_back({"RMS Terr", real_text(ts.rms_time_error)});
    const MaxErrRecord& terr = ts.time_error_record;
    // Unlike the step line of the log, this row gives the largest error itself, next to its place.
    rows.push_back({time_error_label(static_cast<char>(terr.tag), terr.first), real_text(terr.maximum)});
    if (ts.solver_failed) rows.push_back({ts.failure_text.c_str(), ""});
    if (run.table_error_code > 0) rows.push_back({"TABLE RANGE Error", ""});
    if (ts.retry_row) rows.push_back({"STEP FAILED. RETRY", ""});
    // A positive set number is shown with its value, a negative one reads "Final set" with no
    // value, and zero adds no row.
    if (ts.current_set != 0) rows.push_back({ts.current_set > 0 ? "PDE set" : "Final set",
                                             ts.current_set > 0 ? integer_text(ts.current_set) : ""});
    // The old rows go only after all the new ones have been gathered; the script name and the
    // times then come ahead of them.
    job_window::clear_status_rows(run, 1);
    job_window::report_status_row(run, 0, run.script_name.c_str(), "");
    run.show_times(0, 1);
    for (const Row& row : rows) job_window::report_status_row(run, 0, row.label.c_str(), row.value.c_str());
}

}  // namespace TimeSolve
