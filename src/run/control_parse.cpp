// The parse stage of a job (state PDEDefined): the run header, the job log's START line,
// the presets of every run setting, the descriptor parse into the run context, the
// look-up of the parameters that override selectors, and the choice of the next state.
// Parse errors are not caught here: they leave as stop_parse for the state machine.
#include <cstdio>
#include <string>

#include "baselib/runtime/date_time.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/sym_table.h"
#include "baselib/runtime/text_file.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_sym_table.h"
#include "drawing/face_list.h"
#include "run/config.h"
#include "run/control_parse.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"

namespace {

// Keep in step with PDEData::override_index.
constexpr const char* kOverrideNames[] = {"ERRLIM", "XERRLIM", "TERRLIM", "ORDER", "REGRID", "CELL_LIMIT"};

// The coordinate name list's entries of the three coordinates and of time.
constexpr int kAxisEntries[] = {1, 2, 3, 6};

const Config* preferences() { return global_data().preferences; }

// Without loaded preferences a default-constructed Config supplies the value, so preset has a
// usable count in either case; preferred_order falls back the same way.
int preferred_threads() { return preferences() ? preferences()->threads : Config().threads; }
int preferred_order() { return preferences() ? preferences()->default_order : Config().default_order; }
// The preference alone is not enough: the program-wide no_autoload flag switches automatic meshes
// off even when the preference, or its default, asks for them.
bool preferred_automesh() {
    bool autoload = preferences() ? preferences()->autoload_mesh : Config().autoload_mesh;
    return autoload && !global_data().no_autoload;
}

}  // namespace

// do_parse calls this after a successful parse, when the descriptor's own settings are already in
// the run fields read here. Called before the parse, it would pass on the presets instead.
void Control::copy_plot_selectors(PDEData& run) {
    PlotSelectors& p = run.plot_select;
    p.contour_grid = run.contourgrid;
    p.surface_grid = run.surfacegrid;
    p.vector_grid = run.vectorgrid;
    p.elevation_grid = run.elevationgrid;
    p.cdf_grid = run.cdfgrid;
    p.contours = run.contours;
    p.log_limit = run.loglimit;
    p.pen_width = run.penwidth;
    p.no_tips = run.notips != 0;
    p.no_tags = run.notags != 0;
    p.painted = run.painted != 0;
    p.print_merge = run.printmerge != 0;
    p.show_minmax = run.nominmax != 0;
    p.thermal_colors = run.thermal_colors != 0;
    p.font_family = run.font_family;
    p.font_style = run.font_style;
    p.view = run.default_view;
    p.paint_grid = run.paintgrid != 0;
    // Curved faces of 3D scenes follow the run that draws now.
    FaceList::set_curved_faces(run.plotarcs != 0);
    p.paint_regions = run.paint_regions != 0;
    p.plot_integrate = run.plotintegrate != 0;
    p.vtk_vectors = run.vtk_vectors != 0;
    p.hard_monitor = run.hardmonitor != 0;
}

// One clock reading gives both the job's stamp and the header text, so the two agree. The year is
// cut to two digits: 7 March 2024 at 09:05:03 becomes "09:05:03 3/7/24". do_parse needs the result
// at once for the START line.
void Control::build_header(PDEData& run) {
    TRACE("Control::build_header");
    DateTime now;
    now.now(0);
    if (run.job_thread) run.job_thread->stamp_date = now;
    run.run_date = format_text("%02d:%02d:%02d %d/%d/%02d", now.hour, now.minute, now.second, now.month, now.day,
                               now.year % 100)
                       .c_str();
    run.run_header.assign_concat(run.script_name.c_str(), ".pde", "  ", run.run_date.c_str());
}

void Control::aliases(PDEData& run) {
    TRACE("Control::aliases");
    // The index k counts axes while the entry counts names in the coordinate list, and the two
    // part at time: axis_names[3] takes entry 6, not 4.
    for (int k = 0; k < 4; ++k) {
        int entry = kAxisEntries[k];
        // A name the parse has set is kept. The length test guards short lists: with three
        // coordinate names, entry 6 is skipped and axis_names[3] stays empty.
        if (run.axis_names[k].empty() && entry <= run.coordinate_names.length())
            run.axis_names[k] = run.coordinate_names[entry];
    }
}

// Zero stands for "no such parameter" and also covers a run without a parse link or with no open
// symbol table. An exception ends here too, as a dialog and a 0, so a failed look-up does not stop
// the parse stage.
uint16_t Control::find_magic(PDEData& run, const char* name) {
    TRACE("Control::find_magic");
    try {
        if (!run.parse_link) return 0;
        SymTableNest& nest = run.parse_link->symbol_nest();
        if (nest.depth() < 1) return 0;
        // The search covers table 1 alone; a name found solely in a deeper nest is not seen.
        IDRecord* entry = pde_symbols::find(*nest.table(1), BString(name));
        // A symbol of another kind with the same name counts as no parameter, since its index
        // would not number a parameter.
        bool parameter = entry && (entry->kind == idkind::Parameter || entry->kind == idkind::StagedParameter);
        return parameter ? entry->index : 0;
    } catch (...) {
        Dialog::askok(nullptr, "find_magic crash");
        return 0;
    }
}

// The settings are copied one by one, so a new run setting reaches batch children only if it gets
// a line here. preset calls this last and before the parse: the parent's values replace the
// defaults, and the child's descriptor can still change them.
void Control::batch_presets(PDEData& child, const PDEData& parent) {
    TRACE("Control::batch_presets");
    child.errlim = parent.errlim;
    child.active_errlim = parent.active_errlim;
    child.xerrlim = parent.xerrlim;
    child.terrlim = parent.terrlim;
    // The worker count belongs to the job thread and not to the run, so the copy needs a job on
    // both sides.
    if (child.job_thread && parent.job_thread) child.job_thread->set_worker_count(parent.job_thread->worker_count);
    child.active_order = parent.active_order;
    child.order = parent.order;
    child.upwind = parent.upwind;
    child.ngrid = parent.ngrid;
    child.gridarc = parent.gridarc;
    child.aspect = parent.aspect;
    child.grow2d = parent.grow2d;
    child.grow3d = parent.grow3d;
    child.automesh = parent.automesh;
    child.autotransfer = parent.autotransfer;
    child.relax2_switch = parent.relax2_switch;
    child.relax3_switch = parent.relax3_switch;
    child.notips = parent.notips;
    child.painted = parent.painted;
    child.paintgrid = parent.paintgrid;
    child.paint_regions = parent.paint_regions;
    child.preplot = parent.preplot;
    child.doplotthreads = parent.doplotthreads;
    child.prefer_speed = parent.prefer_speed;
    child.prefer_stability = parent.prefer_stability;
    child.rematrix = parent.rematrix;
    child.nrupfit = parent.nrupfit;
    child.newton = parent.newton;
    child.error_threshold = parent.error_threshold;
    child.error_weight = parent.error_weight;
    // The strategy is copied by member, not as a whole: members without a line in this function
    // keep what the child already holds.
    child.strategy.Method = parent.strategy.Method;
    child.strategy.Precon = parent.strategy.Precon;
    child.strategy.RT = parent.strategy.RT;
    child.strategy.bandwidth = parent.strategy.bandwidth;
    child.strategy.lublocksize = parent.strategy.lublocksize;
    child.strategy.directlimit = parent.strategy.directlimit;
    child.strategy.spare = parent.strategy.spare;
    child.strategy.MKL = parent.strategy.MKL;
    child.overshoot = parent.overshoot;
    child.degradecg = parent.degradecg;
    child.upfactor = parent.upfactor;
    child.iterate = parent.iterate;
    child.linupdate = parent.linupdate;
    child.torder = parent.torder;
    child.enorm = parent.enorm;
    child.contourgrid = parent.contourgrid;
    child.surfacegrid = parent.surfacegrid;
    child.vectorgrid = parent.vectorgrid;
    child.elevationgrid = parent.elevationgrid;
    child.contours = parent.contours;
    child.grey_scale = parent.grey_scale;
    child.loglimit = parent.loglimit;
    child.strategy.direct = parent.strategy.direct;
    child.fullbmatrix = parent.fullbmatrix;
    child.stagger = parent.stagger;
    child.control_mode = parent.control_mode;
    child.inherit_debug(parent);
}

// Runs before each parse, also when a later stage parses the descriptor again, so settings from
// the previous parse do not linger. The order matters: defaults first, then a batch parent's
// values over them.
void Control::preset(PDEData& run) {
    TRACE("Control::preset");
    run.flags[0] = 0;
    run.flags[1] = 0;
    run.time_dependent = false;
    for (BString& name : run.axis_names) name = "";
    run.preset_selectors(preferred_order(), preferred_automesh());
    run.plot_select = PlotSelectors();
    if (run.job_thread) run.job_thread->set_worker_count(preferred_threads());
    // Must follow preset_selectors, to take the order as the presets leave it.
    run.active_order = run.order;
    run.active_errlim = -1;
    // The parse link outlives a parse, so the symbols of the previous one are released here,
    // before parse_file nests a table for the next.
    if (run.parse_link) PDESymTable::release(run.parse_link->symbol_nest());
    run.obj_import.reset();
    run.steady_tolerance = 1e-4;
    run.eigen_tolerance = 1e-6;
    PDEThread* job = run.job_thread;
    // A batch child whose parent has no run context keeps the plain defaults.
    if (job && job->batch_child && job->parent && job->parent->run_context)
        batch_presets(run, *job->parent->run_context);
}

int Control::parse_file(PDEData& run) {
    TRACE("Control::parse_file");
    PDEThread* job = run.job_thread;
    // The parser objects are built once and reused when a later stage parses again. Each needs the
    // one before it: the data takes the link, the engine takes the data. run.parser is a plain
    // pointer to the engine that parser_engine holds.
    if (!run.parser_data) {
        run.parse_link = make_stage<RunParseLink>(run);
        run.parser_data = make_stage<PDEParserData>(run.parse_link.get());
        run.parser_engine = make_stage<PDEParser>(*run.parser_data);
        run.parser = run.parser_engine.get();
    }
    BString path = job ? job->descriptor_path : BString("");
    // A descriptor that cannot be opened leaves before preset, so the run's settings stay as they
    // were.
    if (!run.parser_data->initialize(path.c_str())) {
        if (!run.batch_child && !global_data().silent) {
            std::string text = std::string("Can't Open File: ") + path.c_str();
            Dialog::warndlg("ERROR", text.c_str());
        }
        return PDEClose;
    }
    // Has to come before the parse, or it would wipe out what the descriptor selects.
    preset(run);
    FILE* listing = job ? job->debug_file() : nullptr;
    PDEParserData& data = *run.parser_data;
    data.files->current_file()->set_listing(listing);
    run.parse_link->symbol_nest().nest();
    data.files->reset(listing);
    // Set after the reset, so that the token reads from the file that is current from then on.
    data.token.set_file(data.files->current_file());
    // The parser data is reused between stages, so the count of an earlier parse must not carry
    // over.
    data.errors = 0;
    // A descriptor's text ends at END: a text that stops before it was cut short.
    data.endrequired = true;
    // Between preset and parse: a first stage drops any earlier search, while a later trial hands
    // its variables, bounds and current point to the record for the parse to use.
    Control::seed_optimiser(run);
    try {
        run.parser->parse();
    } catch (...) {
        // Trees the actions left on the value stack belong to no definition.
        pde_actions::release_value_trees(data.values);
        // The bare rethrow passes the same exception on to the caller after the clean-up.
        throw;
    }
    return PDEParsed;
}

int Control::do_parse(PDEData& run) {
    TRACE("Control::do_parse");
    build_header(run);
    PDEThread* job = run.job_thread;
    // A staged or optimising run can come back here for each stage; the stage test keeps START to
    // one line per run.
    if (run.stage <= 1 && job && job->job_log()) {
        std::fprintf(job->job_log(), "\nSTART %s%s\n", run.script_folder.c_str(), run.run_header.c_str());
        if (report_flags::flush()) std::fflush(job->job_log());
    }
    int result = parse_file(run);
    // The flag comes from the parse record, so it is taken only after a complete parse.
    // do_finalplots and do_nextstage later read it to tell a search from a plain run.
    if (result == PDEParsed) Control::note_optimisation(run);
    // The position in the name list is the position in override_index: a parameter called ORDER
    // puts its number in override_index[3]. The bound 6 must match the length of the list.
    for (int k = 0; k < 6; ++k) run.override_index[k] = find_magic(run, kOverrideNames[k]);
    // The worker count SELECT THREADS chose, within the thread limit like every count;
    // a count above it is taken as the limit, and the job log says so once.
    if (job && run.threads > 0) {
        // Replaces the count that preset took from the preferences or the batch parent; with
        // run.threads at 0 that count stands.
        job->set_worker_count(run.threads);
        if (job->worker_count < run.threads && run.stage <= 1)
            run.log_line(format_text("THREADS = %d is above the thread limit: the run takes %d workers\n", run.threads,
                                     job->worker_count)
                             .c_str());
    }
    // The batch list is tested first, so a batch descriptor goes on to its runs even in a
    // parse-only program. Both tests also come before the parse result is looked at.
    if (job && job->batch_list) return PDEBatchrun;
    if (global_data().parse_only) return PDEDone;
    if (result != PDEParsed) return result;
    // Waits for the parse, because preset emptied the names and the descriptor's own must take
    // precedence.
    aliases(run);
    Control::copy_plot_selectors(run);
    // Reached only by a run that goes on to be solved: batch lists, parse-only runs and failed
    // opens have returned and open no plot file here.
    if (job) job->open_plot_file();
    initialize_plots(run);
    return PDEParsed;
}
