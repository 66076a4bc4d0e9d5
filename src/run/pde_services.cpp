// The services of the run context that the mesh, solver and plot code call all through
// a run: interrupt tests, the pause question, job-log lines, table errors, the plot
// group record, fonts, DEBUG switches, the tag map and the running error maximum.
#include <cmath>
#include <cstring>
#include <optional>
#include <strings.h>
#include <string>

#include "baselib/runtime/bthread.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/table.h"
#include "output/plots/status_mesh.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"

namespace {

// The report names the table by its file (a tabulated table by "Internal").
TableFacts facts_of_table(const Table* table) { return TableFacts{table->name.c_str(), table->dimension}; }

}  // namespace

// check_table_error goes through this pointer and accepts null in it, reporting then with an empty
// TableFacts. The file_name handed back points into the table's own name, so it holds just as long
// as that table lives unchanged.
TableFacts (*table_facts)(const Table* table) = facts_of_table;

// Returns quietly when there is nothing to obey and otherwise leaves by an exception, so a caller
// must be ready to unwind from here. A stop signal is looked at first, then the console, then the
// request word, which the console poll may just have written.
void PDEData::test_interrupt(int caller) {
    TRACE_OWNED("PDEData::test_interrupt", caller);
    if (!job_thread) return;
    job_thread->take_stop_signal();
    job_window::poll_console_interrupt(*this, caller);
    std::atomic<int>& word = job_thread->request_word;
    int request = test_interrupt_flag(&word);
    // Other values stay in the word untouched.
    if (request != kRequestClose && request != kRequestStopNow) return;
    // Taken, so that the same request does not raise twice; a request written since
    // the read stays for the next test.
    int expected = request;
    word.compare_exchange_strong(expected, kRequestTaken);
    // The choice follows the value read above, not what the word holds now. If stop-now was read
    // and a close arrived before the exchange, stop-now is thrown and the close is met at the next
    // test. throw_close must not return, or a close would run on into throw_stopnow.
    if (request == kRequestClose) throw_close();
    throw_stopnow();
}

void PDEData::check_interrupt() { test_interrupt(current_thread_index(slot_index)); }

void PDEData::checkpoint() {
    // The times come first because the interrupt test may throw and would then skip them.
    show_times(time_row, 0);
    check_interrupt();
}

// With a user to ask, the dialog decides and continue_allowed is not looked at. A BATCH child or a
// silent run has nobody to ask: it goes on if that is allowed, and otherwise logs the message and
// throws stop_exec.
void PDEData::pause_quit(const char* message, bool continue_allowed) {
    TRACE_OWNED("PDEData::pause_quit", slot_index);
    if (!batch_child && !global_data().silent) {
        DoPlot::JobWait waiting(*this);   // the status pane may be turned meanwhile
        Dialog::pause_quit(script_name.c_str(), message);
        return;
    }
    if (continue_allowed) return;
    log_elapsed_time(message);
    throw RTException(message, stop_exec);
}

// Row 0 asks for a new place in the status pane and keeps the row handed back in time_row; another
// row refreshes the one already there. Without a job thread or in a batch program nothing is shown
// or stored.
void PDEData::show_times(int row, int flag) {
    if (global_data().batch_program || !job_thread) return;
    uint64_t elapsed = static_cast<uint64_t>(GlobalData::clock_ms() - job_thread->job_start);
    uint64_t cpu = static_cast<uint64_t>(platform::cpu_milliseconds() - job_thread->job_cpu_start);
    // A refresh needs the clock to have moved: with 1500 ms shown last, a call at 1500 returns
    // here and one at 1501 goes on. Row 0 passes whatever the clock says.
    if (row != 0 && elapsed <= job_thread->last_elapsed_shown.load()) return;
    // put_group writes this stored value, so a plot record carries the time of the last report and
    // not that of its own writing.
    job_thread->last_elapsed_shown = elapsed;
    job_thread->last_cpu_shown = cpu;
    BString elapsed_text, cpu_text;
    GlobalData::format_elapsed(elapsed_text, elapsed);
    GlobalData::format_elapsed(cpu_text, cpu);
    int first = 0;
    {
        // The job thread waits for the rows the main thread hands back (a worker's
        // report is no wait of the job).
        std::optional<DoPlot::JobWait> waiting;
        if (is_thread_at(slot_index)) waiting.emplace(*this);
        first = job_window::report_times(*this, row, elapsed_text, cpu_text, flag);
    }
    if (row == 0) time_row = first;
}

void PDEData::log_line(const char* text) {
    if (job_thread) job_thread->log_line(text);
}

void PDEData::log_elapsed_time(const char* text) {
    if (job_thread) job_thread->log_elapsed_time(text);
}

// Before there is a mesh all three counts are 0, so the grid line and the plot group can be
// written at any stage.
void PDEData::mesh_counts(int& nodes, int& cells, int& dofs) const {
    nodes = comp_mesh ? comp_mesh->live_nodes() : 0;
    cells = comp_mesh ? comp_mesh->live_cells() : 0;
    dofs = comp_mesh ? comp_mesh->meshdof : 0;
}

void PDEData::log_gridstep() {
    TRACE_OWNED("PDEData::log_gridstep", slot_index);
    int nodes, cells, dofs;
    mesh_counts(nodes, cells, dofs);
    BString rms, maximum;
    format_number_default(rms, rms_error);
    format_number_default(maximum, max_error);
    long memory = job_thread ? static_cast<long>(job_thread->memory_kib(false)) : 0;
    std::string line = format_text("GRID %d Nodes=%d Cells=%d DOF=%d RMS ERR=%s MAX ERR=%s MEM(KiB)=%ld\n", grid,
                                   nodes, cells, dofs, rms.c_str(), maximum.c_str(), memory);
    ThreadContext* context = trace_scope_.context();
    // The buffer gets the line cut to kMessageBufferSize with its closing null, while the log
    // below gets it whole.
    if (context->message_buffer) std::snprintf(context->message_buffer.get(), kMessageBufferSize, "%s", line.c_str());
    log_elapsed_time(line.c_str());
    if (global_data().batch_program) batch_progress(progress_dots);
}

// Writes one bracket for each group that has counts: groups {12, 9}, {} and {7} come out as
// "(12,9)(7)". The lists count from 1, and an empty group is skipped before its first entry is
// read. No line end is written.
void PDEData::log_cg_counts() {
    FILE* log = job_thread ? job_thread->job_log() : nullptr;
    if (!log || iteration_counts.length() == 0) return;
    std::fprintf(log, " %s=", solver_label.c_str());
    for (int g = 1; g <= iteration_counts.length(); ++g) {
        const NVector& counts = iteration_counts[g];
        if (counts.length() == 0) continue;
        std::fprintf(log, "(%d", counts[1]);
        for (int i = 2; i <= counts.length(); ++i) std::fprintf(log, ",%d", counts[i]);
        std::fputs(")", log);
    }
}

void PDEData::set_table_error(int code, double x, double y, double z, const Table* table, const Tree* tree) {
    // Held over all the fields, so that two threads reporting at once cannot leave the point of
    // one with the table of the other. The later report replaces the earlier.
    Locker hold(table_error_lock, "set_table_error", current_thread_index(-1));
    table_error_code = code;
    table_error_point[0] = x;
    table_error_point[1] = y;
    table_error_point[2] = z;
    table_error_table = table;
    table_error_tree = tree;
}

void PDEData::clear_table_error() {
    table_error_code = 0;
    table_error_point[0] = table_error_point[1] = table_error_point[2] = 0;
    table_error_table = nullptr;
    table_error_tree = nullptr;
}

// Turns an error noted earlier by set_table_error into a raised one, tied to the stored tree. A
// code of 0 or below means that nothing is pending.
void PDEData::check_table_error() {
    TRACE_OWNED("PDEData::check_table_error", slot_index);
    if (table_error_code <= 0) return;
    TableFacts facts = table_facts && table_error_table ? table_facts(table_error_table) : TableFacts{};
    const double* p = table_error_point;
    std::string message = std::string("Bad TABLE reference ") + "\nin file " + (facts.file_name ? facts.file_name : "");
    // Only as many coordinates are printed as the table has dimensions: with dimension 2 the point
    // (3, 4.5, 0) reads "(3,4.5)". Any value other than 1 or 2 prints three.
    switch (facts.dimension) {
        case 1: message += format_text("\n\nPoint (%g) is outside defined table range.\n", p[0]); break;
        case 2: message += format_text("\n\nPoint (%g,%g) is outside defined table range.\n", p[0], p[1]); break;
        default: message += format_text("\n\nPoint (%g,%g,%g) is outside defined table range.\n", p[0], p[1], p[2]);
    }
    // Null text writes just the time columns. The message follows by hand because it has several
    // lines, which log_line would run together into one.
    log_elapsed_time(nullptr);
    if (FILE* log = job_thread ? job_thread->job_log() : nullptr) {
        std::fputs(message.c_str(), log);
        std::fputs("\n", log);
        std::fflush(log);
    }
    // Cleared before the raise, so that the next check does not report the same reference again.
    // clear_table_error would not do here, since it also drops the tree that the next line needs.
    table_error_code = 0;
    tree_parse_error(table_error_tree, message.c_str());
}

// The order and widths of these writes are the layout of the record; no field names go with them.
// Whatever reads the group must change together with this method.
void PDEData::put_group(uint16_t plot_count) {
    if (!plot_file) return;
    int nodes, cells, dofs;
    mesh_counts(nodes, cells, dofs);
    uint64_t elapsed = job_thread ? job_thread->last_elapsed_shown.load() : 0;
    plot_file->write_int(nodes);
    plot_file->write_int(cells);
    plot_file->write_double(rms_error);
    plot_file->write_double(time);
    plot_file->write_int(cycle);
    // Keeps the low 32 bits of the milliseconds: 4294967297 is written as 1, and from 2147483648
    // (about 24.9 days) the stored number is negative.
    plot_file->write_int(static_cast<int32_t>(static_cast<uint32_t>(elapsed)));
    plot_file->write_ushort(static_cast<uint16_t>(stage_count > 0 ? stage : 0));
    plot_file->write_ushort(static_cast<uint16_t>(grid));
    plot_file->write_ushort(plot_count);
    plot_file->write_ushort(0);
}

// Case does not matter, so "times" sets code 1. A null or unknown name leaves the font as it was.
void PDEData::namedfont(const char* name) {
    static constexpr const char* kFonts[] = {"Arial", "Times", "Courier"};   // codes 0, 1, 2
    if (!name) return;
    for (int code = 0; code < 3; ++code) {
        if (strcasecmp(name, kFonts[code]) == 0) {
            plot_font = code;
            return;
        }
    }
}

// The three lists run in parallel, one entry in each per switch; getdbflag reads them with one
// index up to debug_count, so they must grow together.
void PDEData::add_debug_switch(const char* name, int cycle_qualifier, int value) {
    debug_names.push_text(name);
    debug_cycles.push(cycle_qualifier);
    debug_values.push(value);
    debug_count = debug_names.length();
}

// The last entry that fits wins, as the loop does not stop at a match. A switch set to 1 with
// qualifier 0 and then to 3 with qualifier 5 gives 3 in cycle 5 and 1 in the others; entered the
// other way round it gives 1 throughout. An unknown name gives 0, the same as a switch set to 0.
int32_t PDEData::getdbflag(const char* name) const {
    int32_t result = 0;
    if (!name) return result;
    for (int i = 1; i <= debug_count; ++i) {
        if (debug_names[i].compare_text_nocase(name) != 0) continue;
        if (debug_cycles[i] == 0 || debug_cycles[i] == cycle) result = debug_values[i];
    }
    return result;
}

uint16_t PDEData::find_tag_index(uint16_t tag) const {
    // The shortest of the count and the two lists ends the search, and the first of several equal
    // tags is taken. Entries count from 1.
    for (int i = 1; i <= tag_count && i <= tag_keys.length() && i <= tag_entries.length(); ++i)
        if (tag_keys[i] == tag) return tag_entries[i];
    return 0;
}

// Keeps the largest magnitude with the place it came from: at a maximum of 0.5 the value -0.8 is
// taken and stored as 0.8, and a second 0.8 is refused, so the first place stays.
bool MaxErrRecord::update(uint8_t new_tag, int new_first, int new_second, double value, bool report) {
    double size = std::fabs(value);
    // Written as a negated test so that a NaN, which compares false with everything, is refused
    // too and cannot stick as the maximum.
    if (!(size > maximum)) return false;
    maximum = size;
    tag = new_tag;
    first = new_first;
    second = new_second;
    if (report) {
        if (FILE* file = find_thread_context(-1)->error_file)
            std::fprintf(file, "-- reset Maxerr=%g %c %d %d\n", maximum, tag, first, second);
    }
    return true;
}
