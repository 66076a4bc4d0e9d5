#include "output/plots/do_plot.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/tree.h"
#include "output/plots/line_path.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/solver/eigen_solver.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/time_state.h"

namespace {

// Two evaluators bound to the current mesh, solution and time, given back in reverse
// order of taking however the pass ends.
class EvaluatorPair {
public:
    explicit EvaluatorPair(PDEData& run)
        : first_(Evaluator::get_bound_evaluator(run.comp_mesh.get(), run.uset.get(), run.slot_index, run.time)),
          second_(Evaluator::get_bound_evaluator(run.comp_mesh.get(), run.uset.get(), run.slot_index, run.time)) {
        // A pooled evaluator keeps whatever run its last user left it with, none after
        // the spatial measure's FIT validation.
        first_.attach(&run);
        second_.attach(&run);
    }
    ~EvaluatorPair() noexcept(false) {
        Evaluator::release_evaluator(second_);
        Evaluator::release_evaluator(first_);
    }
    EvaluatorPair(const EvaluatorPair&) = delete;
    EvaluatorPair& operator=(const EvaluatorPair&) = delete;
    Evaluator& first() { return first_; }
    Evaluator& second() { return second_; }

private:
    Evaluator& first_;
    Evaluator& second_;
};

// The run's plot lock for one pass; released on every way out.
class PlotLock {
public:
    // A lock held elsewhere (a front-end redraw) is waited for with the gauge showing
    // the wait over the plots to come.
    PlotLock(PDEData& run, const char* owner, int plots) : run_(run), owner_(owner) {
        if (run_.plot_lock.try_lock(owner_, run_.slot_index)) return;
        job_window::progress_start(run_, "Wait for Plot Action", plots, false);
        run_.plot_lock.lock(owner_, run_.slot_index);
    }
    ~PlotLock() { run_.plot_lock.unlock(owner_); }
    PlotLock(const PlotLock&) = delete;
    PlotLock& operator=(const PlotLock&) = delete;

private:
    PDEData& run_;
    const char* owner_;
};

// The plot panel shows the plots' panes (plots true) or the monitors' before the first
// pass of the other group; a time-dependent run shows every pane once and keeps them.
void show_pane_group(PDEData& run, bool plots) {
    bool& shown = plots ? run.plots_shown : run.monitors_shown;
    if (shown) return;
    if (run.time_dependent) {
        job_window::display_all(run);
        run.plots_shown = run.monitors_shown = true;
        return;
    }
    job_window::display_plot_group(run, plots ? run.plot_panes : run.monitor_panes);
    run.plots_shown = plots;
    run.monitors_shown = !plots;
}

// A modes run shows one group at a time, time-dependent or not.
void show_eig_group(PDEData& run, bool plots) {
    if (plots ? run.plots_shown : run.monitors_shown) return;
    job_window::display_plot_group(run, plots ? run.plot_panes : run.monitor_panes);
    run.plots_shown = plots;
    run.monitors_shown = !plots;
}

Plot& plot_at(PDEData& run, const NVector& list, int k) { return run.plots->at(list[k]); }

bool drawn_by_show_plots(int kind) {
    return (kind >= plot_kind::elevation && kind <= plot_kind::modal_summary) ||
           (kind >= plot_kind::gl_grid && kind <= plot_kind::gl_surface);
}

// The group of records of the listed plots in the plot file, closed by a 16-bit 0.
void write_group(PDEData& run, const NVector& list, int count) {
    if (!run.plot_file || run.plot_file->state() != BFile::writing) return;
    run.put_group(static_cast<uint16_t>(count));
    for (int k = 1; k <= list.length(); ++k) plot_at(run, list, k).write_pgx();
    run.plot_file->write_ushort(0);
    run.plot_file->flush();
}

void pause_after_plots(PDEData& run) {
    if (run.pauseplots) Dialog::askok(global_data().short_title.c_str(), "Pause");
}

// A "Timing: " line to the job thread's log file, with the timing switch only.
void timing_line(const PDEData& run, const char* format, int64_t started) {
    if (!report_flags::timing()) return;
    const int ms = static_cast<int>(GlobalData::clock_ms() - started);
    if (FILE* file = find_thread_context(run.slot_index)->error_file) std::fprintf(file, format, ms);
}

bool uses_plot_mesh(int kind) {
    using namespace plot_kind;
    return kind == grid_xy || kind == contour || kind == surface || kind == vector;
}

bool uses_path(int kind) { return kind == plot_kind::elevation || kind == plot_kind::mesh_count; }

// FIT records of this level and above depend on the mode shown.
constexpr int kStaleFitLevel = 3;

// Both evaluators on mode m's set at time 0.
void bind_mode(PDEData& run, EvaluatorPair& evaluators, int m) {
    SolutionSet* set = &(*run.eigu)[m];
    evaluators.first().set_solution(set, 0);
    evaluators.second().set_solution(set, 0);
}

// The listed plots of mode m, each drawn with the mode current and both evaluators on
// its set; mode 0 draws the plots that belong to no mode. Returns how many were drawn.
int draw_mode(PDEData& run, const NVector& list, EvaluatorPair& evaluators, int m, bool draw) {
    if (m > 0) {
        run.current_mode = m;
        Fit::invalidate_fits(run, kStaleFitLevel, nullptr);
        if (run.plot_bases) PlotBase::invalidate_ongrids(*run.plot_bases);
        bind_mode(run, evaluators, m);
    }
    int drawn = 0;
    for (int k = 1; k <= list.length(); ++k) {
        Plot& plot = plot_at(run, list, k);
        if (plot.mode != m) continue;
        if (plot_kind::is_file_export(plot.kind)) plot.statement_loc.parse_error("Export in plotlist");
        plot.do_plot(draw, evaluators.first(), evaluators.second());
        job_window::progress_increment(run, 1);
        ++drawn;
    }
    return drawn;
}

// Every mode's plots, then those of no mode.
int draw_modes(PDEData& run, const NVector& list, EvaluatorPair& evaluators, bool draw) {
    int drawn = 0;
    for (int m = 1; m <= run.modes; ++m) drawn += draw_mode(run, list, evaluators, m, draw);
    run.current_mode = 0;
    return drawn + draw_mode(run, list, evaluators, 0, draw);
}

void write_mode_records(PDEData& run, const NVector& list) {
    for (int m : {-1, 0}) {
        for (int mode = m < 0 ? 1 : 0; m < 0 ? mode <= run.modes : mode == 0; ++mode)
            for (int k = 1; k <= list.length(); ++k) {
                Plot& plot = plot_at(run, list, k);
                if (plot.mode == mode) plot.write_pgx();
            }
    }
}

// ---- the eigenvalue page ----

NVector as_numbers(const LVector& list) {
    NVector numbers;
    for (int i = 1; i <= list.length(); ++i) numbers.push(static_cast<uint16_t>(list[i]));
    return numbers;
}

constexpr const char* kEigenTitle = "Eigenvalues:";

// A report value that refers to the eigenvalue, a variable, the mode number or a FIT or
// integral record (whose records are computed again on each mode's values) changes from
// mode to mode.
bool mode_dependent(const Tree* t) {
    if (!t) return false;
    switch (t->op) {
        case ops::Rlambda: case ops::Ilambda: case ops::Lambda: case ops::varble: case ops::mode:
        case ops::fitfun: case ops::SAVE: case ops::jelem: case ops::LUMP: case ops::globalmin:
        case ops::globalmax: case ops::areaint: case ops::volint: case ops::surfint: case ops::bdryint:
        case ops::gminspot: case ops::gmaxspot: case ops::valop: case ops::Edgedistop:
            return true;
        default:
            break;
    }
    return (t->nleaf >= 1 && mode_dependent(t->left)) || (t->nleaf >= 2 && mode_dependent(t->right)) ||
           (t->nleaf >= 3 && mode_dependent(t->extra));
}

bool report_mode_dependent(const Plot& summary, int r) {
    if (r > summary.report_values.count()) return false;
    for (int j = 1; j <= summary.report_values[r].count(); ++j)
        if (mode_dependent(summary.report_values[r][j])) return true;
    return false;
}

// "label=v1,v2" with the run's value format.
std::string report_text(const Plot& summary, int r, Evaluator& e) {
    std::string line = summary.report_labels[r].c_str();
    BString value;
    const int values = r <= summary.report_values.count() ? summary.report_values[r].count() : 0;
    for (int j = 1; j <= values; ++j) {
        line += j == 1 ? "=" : ",";
        summary.run->format_value(value, summary.report_values[r][j], e);
        line += value.c_str();
    }
    return line;
}

std::string eigenvalue_text(const PDEData& run, int mode) {
    BString number;
    format_number(number, run.digits, false, true, run.eigvalr[mode]);
    if (!run.complex_eigenvalues) return number.c_str();
    std::string text = std::string("(") + number.c_str() + ",";
    format_number(number, run.digits, false, true, run.eigvali[mode]);
    return text + number.c_str() + ")";
}

// The header (title, date, version) and the footer (status line) of the page.
void page_labels(const PDEData& run, FDrawing& d, const PlotStyle& style) {
    const DefinitionRecord* definitions = run.parse_link ? run.parse_link->definitions() : nullptr;
    d.select_list(3);
    d.set_window_xy(false, 0, 0, 1, 2);
    d.unclip();
    d.txfont(static_cast<int>(style.width1), 0, 0);
    d.txcolor(style.text_colour, 0);
    d.txcenter(0, 0);
    d.print_xy(definitions ? definitions->title.c_str() : "", 0, 0.3);
    d.txcenter(1, 0);
    d.print_xy(run.run_date.c_str(), 1, 1);
    d.print_xy(global_data().version_line.c_str(), 1, 0);
    d.select_list(4);
    d.set_window_xy(false, 0, 0, 1, 3);
    d.unclip();
    d.txfont(static_cast<int>(style.width2), 0, 0);
    d.txcolor(style.text_colour, 0);
    d.txcenter(0, 0);
    BString status;
    DoPlot::status_line(run, status);
    d.print_xy(status.c_str(), 0, 2);
}

// The mode lines of the page, in columns of the window's height.
class ModeLines {
public:
    ModeLines(FDrawing& d, double first, int size) : d_(d), first_(first), y_(first), size_(size) {}
    void put(const std::string& text) {
        d_.print_xy(text.c_str(), x_, y_);
        y_ -= 1;
        if (y_ < 1) {
            y_ = first_;
            x_ += size_ / 2;
        }
    }

private:
    FDrawing& d_;
    double first_;
    double y_;
    double x_ = 1;
    int size_;
};

// The page's data list with the run's eigenvalue summary plot: its title, the reports
// that are the same for every mode, then per mode the others.
void summary_page(PDEData& run, Plot& summary, FDrawing& d, int size, Evaluator& e, FILE* print) {
    const char* title = summary.titles.length() > 0 ? summary.titles[1].c_str() : "";
    d.print_xy(title, 1, size - 2);
    double y = size - 4;
    bool numbered = false, any_fixed = false;
    for (int r = 1; r <= summary.report_labels.length(); ++r) {
        if (report_mode_dependent(summary, r)) {
            numbered = true;
            continue;
        }
        const std::string line = report_text(summary, r, e);
        d.print_xy(line.c_str(), 1, y);
        if (print) std::fprintf(print, " %s\n", line.c_str());
        y -= 1;
        any_fixed = true;
    }
    if (any_fixed) y -= 1;
    ModeLines lines(d, y, size);
    const NVector fits = as_numbers(summary.fit_list);
    for (int n = 1; n <= run.modes; ++n) {
        std::string line = numbered ? format_text("Mode %3d: ", n) : "";
        run.current_mode = n;
        e.set_solution(&(*run.eigu)[n], 0);
        Fit::invalidate_fits(run, kStaleFitLevel, nullptr);
        if (fits.length() > 0) Fit::validate_fits(run, fits, e, false);
        for (int r = 1; r <= summary.report_labels.length(); ++r)
            if (report_mode_dependent(summary, r)) line += report_text(summary, r, e) + "  ";
        if (print) std::fprintf(print, " %s\n", line.c_str());
        lines.put(line);
    }
    run.current_mode = 0;
}

void plain_page(PDEData& run, FDrawing& d, int size) {
    d.print_xy(kEigenTitle, 1, size - 2);
    ModeLines lines(d, size - 3, size);
    for (int n = 1; n <= run.modes; ++n) lines.put(format_text("Mode %3d: ", n) + eigenvalue_text(run, n));
}

// The eigenvalue page's record in the plot file: list base 1, list 1, mode 0, drawn
// once, its title and no kind word after the 0 of field 6.
void write_page_record(PDEData& run, FDrawing& d) {
    if (!run.plot_file || run.plot_file->state() != BFile::writing) return;
    if (FILE* log = find_thread_context(run.slot_index)->error_file) std::fprintf(log, "DUMP PLOT %d %s\n", 1, kEigenTitle);
    BFile& stream = *run.plot_file;
    stream.write_ushort(1);
    stream.write_ushort(1);
    stream.write_ushort(0);
    stream.write_ushort(1);
    stream.write_text(kEigenTitle);
    stream.write_ushort(0);
    d.writeplot(stream, 1);
}

}  // namespace

namespace {

// The stale 2D plot bases of a plot pass, each with the first plot that uses it.
struct MeshPass {
    PDEData* run;
    std::vector<PlotBase*> bases;
    std::vector<Plot*> plots;
};

// Validates bases first..last on the calling thread (a worker or the job thread) with an
// evaluator of its own; each base is worked on by this thread alone, so the meshes do
// not depend on how the bases are shared out.
void plotbasethread(void* data, int first, int last, int, int thread_index) {
    MeshPass& pass = *static_cast<MeshPass*>(data);
    PDEData& run = *pass.run;
    for (int i = first; i <= last; ++i) {
        PlotBase& base = *pass.bases[static_cast<size_t>(i - 1)];
        EvaluatorScope taken(thread_index);
        Evaluator& e = taken.get();
        e.attach(&run);
        e.attach_mesh(*run.comp_mesh);
        e.set_solution(run.uset.get(), run.time);
        base.thread = static_cast<int16_t>(thread_index);
        base.plotlink = pass.plots[static_cast<size_t>(i - 1)];
        base.validate_plotmesh(*run.comp_mesh, e);
    }
}

// One base per worker with DOPLOTTHREADS, else in turn on the job thread; the bases
// then belong to the job thread again, which draws them.
void build_plot_meshes(PDEData& run, MeshPass& pass) {
    const int count = static_cast<int>(pass.bases.size());
    if (count == 0) return;
    ServiceThreadVector* pool = run.doplotthreads && run.job_thread ? run.job_thread->pool.get() : nullptr;
    if (pool && pool->worker_count() > 1 && count > 1)
        pool->sequential_service(plotbasethread, &pass, count, "plotbasethread");
    else
        plotbasethread(&pass, 1, count, 0, run.slot_index);
    for (PlotBase* base : pass.bases) base->thread = run.slot_index;
}

}  // namespace

void DoPlot::get_mesh_list(PDEData& run, const NVector& list, const char* caption, Evaluator& e) {
    TRACE_OWNED("DoPlot::get_mesh_list", run.slot_index);
    NVector bases;
    NVector forms;   // per base: 1 a path, 2 a plot mesh
    std::vector<Plot*> first_plots;
    for (int k = 1; k <= list.length(); ++k) {
        Plot& plot = plot_at(run, list, k);
        const PlotBase* base = plot.plot_base;
        if (!base || base->pvalid) continue;
        const bool stale = (uses_plot_mesh(plot.kind) && !base->matrixgrid) || (uses_path(plot.kind) && !base->arraygrid);
        if (!stale) continue;
        bool listed = false;
        for (int i = 1; i <= bases.length(); ++i) listed = listed || bases[i] == base->pbasenum;
        if (listed) continue;
        bases.push(static_cast<uint16_t>(base->pbasenum));
        forms.push(uses_path(plot.kind) ? 1 : 2);
        first_plots.push_back(&plot);
    }
    job_window::progress_start(run, caption, bases.length() + list.length(), false);
    // Without PREPLOT each plot builds its base when it is drawn.
    if (!run.preplot) return;
    MeshPass pass{&run, {}, {}};
    for (int i = 1; i <= bases.length(); ++i) {
        PlotBase& base = *(*run.plot_bases)[bases[i]];
        Plot* plot = first_plots[static_cast<size_t>(i - 1)];
        if (forms[i] == 2) {
            pass.bases.push_back(&base);
            pass.plots.push_back(plot);
            continue;
        }
        base.plotlink = plot;
        plotbase::validate_1d_plotmesh(base, *run.comp_mesh, e);
    }
    build_plot_meshes(run, pass);
}

void DoPlot::show_plots(PDEData& run, const NVector& list) {
    TRACE_OWNED("DoPlot::show_plots", run.slot_index);
    if (!run.plots) return;
    const int64_t started = GlobalData::clock_ms();
    {
        EvaluatorPair evaluators(run);
        PlotLock lock(run, "show_plots", list.length());
        show_pane_group(run, true);
        get_mesh_list(run, list, "Plots", evaluators.first());
        int drawn = 0;
        for (int k = 1; k <= list.length(); ++k) {
            Plot& plot = plot_at(run, list, k);
            if (plot_kind::is_file_export(plot.kind)) plot.statement_loc.parse_error("Export in plotlist");
            if (!drawn_by_show_plots(plot.kind)) exec_error("Plot type not handled in Show_Plots!");
            plot.do_plot(true, evaluators.first(), evaluators.second());
            job_window::progress_increment(run, 1);
            ++drawn;
        }
        if (drawn > 0) write_group(run, list, drawn);
        pause_after_plots(run);
    }
    timing_line(run, "Timing: SHOW_PLOTS TIME=%d MS\n", started);
}

uint32_t DoPlot::show_monitors(PDEData& run, const NVector& list, uint32_t interval) {
    TRACE_OWNED("DoPlot::show_monitors", run.slot_index);
    if (!run.plots || list.length() == 0) return 0;
    if (GlobalData::elapsed_ms(run.last_monitor_ms) < interval && !run.busymonitor) return 0;
    PlotLock lock(run, "show_monitors", list.length());
    const uint32_t started = GlobalData::elapsed_ms(0);
    EvaluatorPair evaluators(run);
    show_pane_group(run, false);
    get_mesh_list(run, list, "Monitors", evaluators.first());
    const bool hard = run.plot_select.hard_monitor;
    for (int k = 1; k <= list.length(); ++k) {
        plot_at(run, list, k).do_plot(hard, evaluators.first(), evaluators.second());
        job_window::progress_increment(run, 1);
    }
    const uint32_t took = GlobalData::elapsed_ms(started);
    run.last_monitor_ms = GlobalData::elapsed_ms(0);
    if (hard) write_group(run, list, list.length());
    return took;
}

void DoPlot::do_exports(PDEData& run, const NVector& list) {
    TRACE_OWNED("DoPlot::do_exports", run.slot_index);
    if (!run.plots || list.length() == 0) return;
    EvaluatorPair evaluators(run);
    if (!run.eigenvalue) {
        for (int k = 1; k <= list.length(); ++k)
            plot_at(run, list, k).do_plot(true, evaluators.first(), evaluators.second());
        return;
    }
    // Each mode's copies, with the mode current; a copy writes through its source's
    // output and counts its writes there, so that the copies share one file sequence.
    for (int m = 1; m <= run.modes; ++m) {
        run.current_mode = m;
        Fit::invalidate_fits(run, kStaleFitLevel, nullptr);
        bind_mode(run, evaluators, m);
        for (int k = 1; k <= list.length(); ++k) {
            Plot& plot = plot_at(run, list, k);
            if (plot.mode != m) continue;
            // The source is a plot of the run's own list.
            Plot* source = const_cast<Plot*>(plot.source);
            if (source) {
                plot.draw_count = source->draw_count;
                plot.output_name = source->output_name;
            }
            plot.do_plot(true, evaluators.first(), evaluators.second());
            if (source) source->draw_count = plot.draw_count;
        }
    }
    run.current_mode = 0;
}

namespace {

constexpr double kAtTolerance = 0.01;   // the search of an AT point's cell

// The form of a function for a region: the region's own, else the first.
const Tree* history_form(const TreeVector& forms, int region) {
    if (region >= 1 && region <= forms.count() && forms[region]) return forms[region];
    return forms.count() > 0 ? forms[1] : nullptr;
}

// One sample of each function (each mode with the modes as functions) at each AT
// point, evaluated in the cell that holds the point; 0 outside the mesh.
void sample_at_points(PDEData& run, HistoryPlot& history, Evaluator& e) {
    CompMesh* mesh = run.comp_mesh.get();
    const int dimension = run.parse_link ? run.parse_link->record().dimension : 2;
    const bool modes_as_functions = history.mode_layout == 1;
    const int functions = modes_as_functions ? run.modes : history.function_forms.count();
    if (mesh) Finder::build_finder(mesh->finder(), *mesh, "DoPlot");
    for (int t = 1; t <= history.at_exprs.count(); ++t) {
        DPoint3 point;
        const int node = t <= history.at_nodes.length() ? history.at_nodes[t] : 0;
        if (node != 0 && mesh && node <= mesh->nnodes)
            point = mesh->pos[node];
        else
            e.eval_point(point, history.at_exprs[t], dimension);
        int cell = 0;
        if (mesh && mesh->ncells > 0) {
            cell = std::abs(mesh->finder().find_cell(e.element.locator, point, true, 0, 0, kAtTolerance));
            if (cell > 0) {
                mesh->load_element(e.element, cell);
                e.element.clear_sources();
                e.locator = &e.element.locator;
                e.load_slices();
                e.element.locator.localize(point);
            }
        }
        for (int j = 1; j <= functions; ++j) {
            if (modes_as_functions) run.current_mode = j;
            const int f = modes_as_functions ? 1 : j;
            const Tree* form = f <= history.function_forms.count()
                                   ? history_form(history.function_forms[f], mesh && cell > 0 ? mesh->cellreg[cell] : 0)
                                   : nullptr;
            history.values[j][t].push(cell > 0 && form ? e.eval_root(form) : 0);
        }
        e.unload_cell();
    }
}

// One sample of each function (of each mode, with the modes as AT points).
void sample_functions(PDEData& run, HistoryPlot& history, Evaluator& e) {
    const int modes = history.mode_layout == 2 ? run.modes : 1;
    for (int j = 1; j <= history.function_forms.count(); ++j) {
        for (int k = 1; k <= modes; ++k) {
            if (history.mode_layout == 2) run.current_mode = k;
            const Tree* form = history.function_forms[j].count() > 0 ? history.function_forms[j][1] : nullptr;
            history.values[j][k].push(form ? e.eval_root(form) : 0);
        }
    }
}

}  // namespace

void DoPlot::history_point(PDEData& run, SolutionSet* set, Evaluator& e, char kind, double abscissa) {
    TRACE_OWNED("DoPlot::history_point", run.slot_index);
    e.set_solution(set, run.time);
    if (!run.plots || run.history_list.length() == 0) return;
    PlotLock lock(run, "history_point", run.history_list.length());
    if (kind == 'T') run.history_times.push(abscissa);
    for (int h = 1; h <= run.history_list.length(); ++h) {
        auto* history = dynamic_cast<HistoryPlot*>(&plot_at(run, run.history_list, h));
        if (!history || history->abscissa_kind != kind) continue;
        if (history->fit_list.length() > 0) {
            NVector fits;
            for (int i = 1; i <= history->fit_list.length(); ++i) fits.push(static_cast<uint16_t>(history->fit_list[i]));
            Fit::validate_fits(run, fits, e, false);
        }
        if (history->at_exprs.count() > 0) {
            sample_at_points(run, *history, e);
        } else {
            sample_functions(run, *history, e);
        }
        if (history->has_versus && history->abscissa_expr)
            history->abscissa.push(e.eval_root(history->abscissa_expr));
        else if (kind == 'S')
            history->abscissa.push(static_cast<double>(run.stage));
    }
}

void DoPlot::status_line(const PDEData& run, BString& out) {
    int nodes = 0, cells = 0, dofs = 0;
    run.mesh_counts(nodes, cells, dofs);
    std::string line = std::string(run.script_name.c_str()) + ":  ";
    BString number;
    if (run.time_dependent) {
        line += format_text("Cycle=%d", run.cycle);
        format_number(number, 6, false, true, run.time);
        line += std::string("  Time=") + number.c_str();
        // The step lives with the time stepper; DELTAT is only the first step asked for.
        format_number(number, 6, false, true, run.time_state ? run.time_state->dt : run.deltat);
        line += std::string("  dt=") + number.c_str();
    } else {
        line += format_text("Grid#%d", run.grid);
    }
    line += format_text("  P%d", run.order);
    format_number(number, 6, true, false, run.rms_error);
    line += format_text("  Nodes=%d Cells=%d RMS Err=", nodes, cells) + number.c_str();
    out.assign_text(line.c_str(), 0);
}

void DoPlot::eig_list(PDEData& run, bool write_record) {
    TRACE_OWNED("DoPlot::eig_list", run.slot_index);
    Evaluator& e = Evaluator::get_bound_evaluator(run.comp_mesh.get(), &(*run.eigu)[1], run.slot_index, 0);
    // A pooled evaluator keeps whatever run its last user left it with: the summary's
    // reports of LAMBDA read the eigenvalues through the run.
    e.attach(&run);
    std::unique_ptr<OutputFile> out;
    FILE* print = nullptr;
    try {
        Plot* summary = run.eig_summary.get();
        EigenState& eigen = Eigensol::state(run);
        FDrawing* d = nullptr;
        const PlotStyle* style = nullptr;
        int size = 0;
        if (summary) {
            if (!summary->drawing) summary->drawing = make_stage<FDrawing>();
            summary->page_style = summary->style.plot_style();
            summary->drawing->style = &summary->page_style;
            d = summary->drawing.get();
            style = &summary->page_style;
            size = summary->font > 0 ? summary->font : static_cast<int>(style->size1);
            if (summary->print) {
                out = summary->get_print_file(summary->draw_count);
                print = out->stream();
                summary->print_header(print, 0);
            }
        } else {
            if (!eigen.drawing) {
                eigen.drawing = make_stage<FDrawing>();
                eigen.style.init(0, 1, 0, 0);
                eigen.drawing->style = &eigen.style;
            }
            d = eigen.drawing.get();
            style = &eigen.style;
            size = static_cast<int>(style->size1);
        }
        // Pane 1 shows the eigenvalue page.
        job_window::set_pane_caption(run, 1, "Eigenvalues");
        page_labels(run, *d, *style);
        d->select_list(1);
        d->sized_font(size, 0);
        d->set_window_xy(false, 0, 0, size, size);
        d->txcolor(style->text_colour, 0);
        d->txcenter(0, 0);
        if (summary)
            summary_page(run, *summary, *d, size, e, print);
        else
            plain_page(run, *d, size);
        d->swap_redraw();
        if (out) out->commit_or_raise();
        print = nullptr;
        if (write_record) write_page_record(run, *d);
    } catch (...) {
        Evaluator::release_evaluator(e);
        throw;
    }
    Evaluator::release_evaluator(e);
}

void DoPlot::show_eig_monitors(PDEData& run) {
    TRACE_OWNED("DoPlot::show_eig_monitors", run.slot_index);
    if (!run.plots) return;
    EvaluatorPair evaluators(run);
    PlotLock lock(run, "show_eig_monitors", run.monitor_list.length());
    if (run.monitor_list.length() == 0) return;
    // HARDMONITOR is off in a modes run: the monitors write no records.
    show_eig_group(run, false);
    eig_list(run, false);
    get_mesh_list(run, run.monitor_list, "Monitors", evaluators.first());
    draw_modes(run, run.monitor_list, evaluators, false);
}

void DoPlot::show_eig_plots(PDEData& run) {
    TRACE_OWNED("DoPlot::show_eig_plots", run.slot_index);
    EvaluatorPair evaluators(run);
    PlotLock lock(run, "show_eig_plots", run.plot_list.length());
    show_eig_group(run, true);
    const bool file = run.plot_file && run.plot_file->state() == BFile::writing;
    // The page and one record per listed plot: the plot pane group.
    if (file) run.put_group(static_cast<uint16_t>(run.plot_panes.length()));
    eig_list(run, true);
    const NVector empty;
    const NVector& list = run.plots ? run.plot_list : empty;
    get_mesh_list(run, list, "Plots", evaluators.first());
    const int records = 1 + draw_modes(run, list, evaluators, true);
    if (records != run.plot_panes.length())
        exec_error(format_text("Eigenvalue plot group of %d records written as %d", run.plot_panes.length(), records)
                       .c_str());
    if (file) {
        write_mode_records(run, list);
        run.plot_file->write_ushort(0);
        run.plot_file->flush();
    }
    pause_after_plots(run);
}
