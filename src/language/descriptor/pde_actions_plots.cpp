// The reduce actions of PLOTS, MONITORS and HISTORIES: the section heads, the time
// clauses, the plot and export headers, the completion of a plot and its qualifiers.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
// Values read at parse time are reduced to numbers (constize); the boxes, ranges and
// paths that a plot evaluates when it is drawn are kept as trees.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_file.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_grammar.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_value.h"
#include "language/descriptor/plot_link.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_ops.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/plot_selectors.h"

namespace {

constexpr int kMonitorSection = 1;
constexpr int kPlotSection = 2;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kUnboundedFrame = 1e300;
constexpr int kMaxArrayVs = 2;           // a third array-valued VS clause is refused
constexpr int kTransferVersion = 8;      // the program's major version
constexpr double kMaxTag = 1e9;          // region tags are 32-bit
constexpr const char* kSummaryCaption = "SUMMARY";
PDEParserData& data(PDEParser& parser) { return parser.data(); }
PlotLink& link(PDEParser& parser) { return parser.data().plots_of_run(); }

// The number of a value: its tree reduced to a constant, else the literal it holds.
double number_of(PDEParserData& d, PDEValue& value) {
    if (value.tree) return d.constize(value, false);
    return value.kind == pde_terminal::integer ? value.count : value.number;
}

// A number that must fit a field of the given range; "%s: value out of range" else.
double bounded(PDEParserData& d, PDEValue& value, double low, double high, const char* name) {
    double x = std::trunc(number_of(d, value));
    if (!(x >= low && x <= high)) value.loc.parse_error(name, ": value out of range");
    return x;
}

// The tree of a value, taken over from it.
Tree* take_tree(PDEValue& value) {
    Tree* t = value.tree;
    value.tree = nullptr;
    return t;
}

void free_into(Tree*& slot, Tree* tree) {
    if (slot) Free_Tree(&slot);
    slot = tree;
}

const RunSelectors* run_selectors(PDEParserData& d) {
    RunLink* run = d.ctx ? d.ctx->run_link() : nullptr;
    return run ? &run->selectors() : nullptr;
}

bool eigenvalue_run(PDEParserData& d) {
    const RunSelectors* s = run_selectors(d);
    return s && s->eigenvalue && s->modes > 0;
}

Plot& current_plot(PDEParserData& d) {
    if (!d.curplot) exec_error("A plot qualifier without a plot");
    return *d.curplot;
}

// The text of a value's place, or its own text when it has none (a test value).
BString place_text(const PDEValue& value) {
    if (value.loc.file) return value.loc.text();
    return value.text;
}

// The text of a whole clause, its first value to its last.
BString clause_text(const PDEValue* v, int n) {
    if (!v[0].loc.file) return v[0].text;
    TextLoc whole = v[0].loc;
    whole.extend(v[n].loc);
    return whole.text();
}

// The name of an identifier value in upper case.
BString upper_name(const PDEValue& value) {
    BString name(PDEParserData::value_name(value));
    name.upper();
    return name;
}

// A string value's text; a name stands for its own text.
BString string_of(const PDEValue& value) {
    if (value.kind == pde_terminal::identifier) return PDEParserData::value_name(value);
    return value.text;
}

// ---- section heads ----

void start_plot_section(PDEParserData& d, int kind) {
    d.plotkind = kind;
    d.curregion = 0;
    d.curplottime = nullptr;
    d.section = pde_section::plots;
}

// 299: PLOTS.
void plots_head(PDEParser& parser, PDEValue*, int) {
    start_plot_section(data(parser), kPlotSection);
    link(parser).bound_regions();
    link(parser).plot_times().last_time = 0;
}

// 300: MONITORS; the last plot time stays.
void monitors_head(PDEParser& parser, PDEValue*, int) {
    start_plot_section(data(parser), kMonitorSection);
    link(parser).bound_regions();
}

// 386: HISTORIES; without any time clause yet, the end time is the one time.
void histories_head(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    d.plotkind = kPlotSection;
    PlotTimeList& times = link(parser).plot_times();
    if (times.count() > 0) return;
    d.new_plottime();
    const RunSelectors* s = run_selectors(d);
    d.curplottime->add_time(s ? s->endtime : 0, times.last_time, v[0].loc);
}

// ---- time clauses ----

PlotTimeEntry& time_clause(PDEParserData& d) {
    if (!d.curplottime) exec_error("A plot time without a time clause");
    return *d.curplottime;
}

// 382: FOR name = value: CYCLE, TIME or the time coordinate's name.
void for_name(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    BString name = upper_name(v[1]);
    BString time_name(d.ctx->coordinate_names()[kTimeCoordinate]);
    time_name.upper();
    d.new_plottime();
    if (name.compare_text_nocase("CYCLE") == 0) {
        d.curplottime->set_cycle(number_of(d, v[2]), v[2].loc);
    } else if (name.compare_text_nocase("TIME") == 0 || name.compare(time_name) == 0) {
        d.curplottime->add_time(number_of(d, v[2]), link(parser).plot_times().last_time, v[2].loc);
    } else {
        v[1].loc.parse_error("Illegal name ", PDEParserData::value_name(v[1]).c_str());
    }
}

// 383: FOR TIME = value.
void for_time(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    d.new_plottime();
    d.curplottime->add_time(number_of(d, v[2]), link(parser).plot_times().last_time, v[2].loc);
}

// 384: a further time of the list.
void next_time(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    time_clause(d).add_time(number_of(d, v[1]), link(parser).plot_times().last_time, v[1].loc);
}

// 385: BY step TO end.
void time_range(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    PlotTimeEntry& entry = time_clause(d);
    double step = number_of(d, v[2]);
    double end = number_of(d, v[4]);
    entry.add_range(step, end, link(parser).plot_times().last_time, v[1].loc);
}

// ---- summaries ----

void summary_plot(PDEParser& parser, PDEValue* v, int kind, const char* caption) {
    PDEParserData& d = data(parser);
    PlotLink& run = link(parser);
    std::unique_ptr<Plot> plot = make_plot(kind, run.run());
    plot->titles.push_text(caption);
    if (kind == plot_kind::summary && eigenvalue_run(d)) {
        // The run's summary page; a second one is kept aside and changes nothing.
        plot->statement_loc = v[0].loc;
        Plot* p = plot.get();
        if (run.take_summary(plot)) {
            d.curplot = p;
            d.curplotbase = nullptr;
            d.unlisted.reset();
        } else {
            d.hold_unlisted(std::move(plot));
        }
        return;
    }
    d.list_plot(std::move(plot), v[0].loc);
    d.new_plotbase(0, false, v[0].loc);
}

void summary(PDEParser& parser, PDEValue* v, int) { summary_plot(parser, v, plot_kind::summary, kSummaryCaption); }
void summary_titled(PDEParser& parser, PDEValue* v, int) {
    summary_plot(parser, v, plot_kind::summary, string_of(v[2]).c_str());
}
void modal_summary(PDEParser& parser, PDEValue* v, int) {
    summary_plot(parser, v, plot_kind::modal_summary, kSummaryCaption);
}
void modal_summary_titled(PDEParser& parser, PDEValue* v, int) {
    summary_plot(parser, v, plot_kind::modal_summary, string_of(v[3]).c_str());
}

// The expression of a plot becomes a pending argument with its text.
void pend_argument(PDEParserData& d, PDEValue& value) {
    BString text = place_text(value);
    d.plotargs.push(take_tree(value));
    d.plotlabels.push(text);
}

// ---- plots of values ----

int value_class_of(PDEParserData& d, Tree* tree) {
    return d.analyzer ? d.analyzer->classify_value(tree, vclass::Scalar) : tree->valclass;
}

// The plot's function list becomes the one function, and its caption and label lists
// the function's text: the caption is the plot's title in its legend and its record.
void start_plotlist(Plot& p, Tree* f, const BString& label) {
    p.functions.push(f);
    p.titles.push(label);
    p.function_labels.push(label);
}

// A 2D plot of one function, or of two on one plot: its plot base, integrals and
// functions; a matrix function takes a matrix partner only.
void plot2d_spec(PDEParserData& d, Tree* f, Tree* g, const BString& label, const TextLoc& place) {
    Plot& p = current_plot(d);
    const PlotSelectors& s = d.plots_of_run().plot_selectors();
    p.plot_base = d.new_plotbase(p.kind == plot_kind::contour ? s.contour_grid : s.surface_grid, true, place);
    if (s.plot_integrate) {
        p.integrate = true;
        p.body_integral = true;
    }
    start_plotlist(p, f, label);
    if (g) p.functions.push(g);
    if (value_class_of(d, f) == vclass::Matrix) {
        if (g && value_class_of(d, g) != vclass::Matrix) place.parse_error("Incompatible Plot functions");
        p.matrix_form = true;
        p.plot_base->matrixgrid = true;
    }
}

// CONTOUR, FIELDMAP and SURFACE of one value: a complex value plots its two parts, a
// two-component vector its components.
void start_2d_plot(PDEParserData& d, PDEValue& keyword, PDEValue& argument) {
    d.argtext = place_text(argument);
    Tree* a = take_tree(argument);
    int value_class = value_class_of(d, a);
    if (value_class == vclass::Complex) {
        plot2d_spec(d, Tree::new_node(Tree::copy_tree(a), ops::realpart), Tree::new_node(a, ops::imagpart), d.argtext,
                    argument.loc);
    } else if (value_class == vclass::Vector) {
        if (a->op == ops::vector && a->extra) {
            Free_Tree(&a);
            argument.loc.parse_error("Scalar or two-component Vector Argument Required");
        }
        plot2d_spec(d, Tree::new_node(Tree::copy_tree(a), ops::vxcomp), Tree::new_node(a, ops::vycomp), d.argtext,
                    argument.loc);
    } else {
        plot2d_spec(d, a, nullptr, d.argtext, keyword.loc);
    }
}

Plot& new_plot(PDEParser& parser, int kind, const TextLoc& place) {
    PDEParserData& d = data(parser);
    d.list_plot(make_plot(kind, link(parser).run()), place);
    return *d.curplot;
}

// 316, 318, 319, 321: CONTOUR, CONTOUR FIELDMAP, FIELDMAP and SURFACE ( value ).
void contour(PDEParser& parser, PDEValue* v, int) {
    new_plot(parser, plot_kind::contour, v[0].loc);
    start_2d_plot(data(parser), v[0], v[2]);
}
void contour_fieldmap(PDEParser& parser, PDEValue* v, int) {
    new_plot(parser, plot_kind::contour, v[0].loc).lines_over = true;
    start_2d_plot(data(parser), v[0], v[3]);
}
void fieldmap(PDEParser& parser, PDEValue* v, int) {
    new_plot(parser, plot_kind::contour, v[0].loc).lines_only = true;
    start_2d_plot(data(parser), v[0], v[2]);
}
void surface(PDEParser& parser, PDEValue* v, int) {
    new_plot(parser, plot_kind::surface, v[0].loc);
    start_2d_plot(data(parser), v[0], v[2]);
}

// 317: CONTOUR ( a , b ): two functions on one plot.
void contour_pair(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    new_plot(parser, plot_kind::contour, v[0].loc);
    d.argtext = place_text(v[2]);
    Tree* a = take_tree(v[2]);
    Tree* b = take_tree(v[4]);
    plot2d_spec(d, a, b, d.argtext, v[0].loc);
}

// 320: GLCONTOUR ( c ) of a scalar.
void gl_contour(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    if (value_class_of(d, v[2].tree) != vclass::Scalar) v[2].loc.parse_error("Illegal Expression for GLContour");
    Plot& p = new_plot(parser, plot_kind::gl_contour, v[0].loc);
    d.new_plotbase(0, false, v[0].loc);
    BString text = place_text(v[2]);
    start_plotlist(p, take_tree(v[2]), text);
}

// 322: GLSURFACE ( c ).
void gl_surface(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = new_plot(parser, plot_kind::gl_surface, v[0].loc);
    d.new_plotbase(0, false, v[0].loc);
    BString text = place_text(v[2]);
    start_plotlist(p, take_tree(v[2]), text);
}

int ngrid(PDEParserData& d) {
    const RunSelectors* s = run_selectors(d);
    return s ? s->ngrid : 0;
}

// The mesh plots paint their cells and regions by the run's defaults.
void grid_defaults(PDEParserData& d, Plot& p) {
    const PlotSelectors& s = d.plots_of_run().plot_selectors();
    p.plot_base->gridplot = true;
    if (s.paint_grid) p.painted = true;
    if (s.paint_regions) {
        p.plot_base->byregion = true;
        p.paint_regions = true;
    }
}

// The coordinate expressions of a mesh plot from the values at first, first + 2, ...;
// the first one's text is the title.
void grid_functions(Plot& p, PDEValue* v, int first, int count) {
    for (int i = 0; i < count; ++i) {
        PDEValue& value = v[first + 2 * i];
        BString text = place_text(value);
        if (i == 0) {
            start_plotlist(p, take_tree(value), text);
            continue;
        }
        p.functions.push(take_tree(value));
        p.function_labels.push(text);
    }
}

// 323: GRID ( x ): the mesh node count.
void grid_count(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = new_plot(parser, plot_kind::mesh_count, v[0].loc);
    p.style.set_mode(PlotStyleSettings::kLineMode);
    PlotBase* base = d.new_plotbase(ngrid(d), false, v[0].loc);
    d.argtext = place_text(v[2]);
    p.functions.push(take_tree(v[2]));
    p.function_labels.push_text("Mesh Node Count");
    p.titles.push_text("Mesh Node Count");
    base->axistag = PlotBase::kMeshCountAxis;
    base->axlabel = d.argtext;
    base->gridplot = true;
}

// 324: GRID ( x , y ).
void grid_xy(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = new_plot(parser, plot_kind::grid_xy, v[0].loc);
    d.new_plotbase(ngrid(d), false, v[0].loc);
    grid_defaults(d, p);
    grid_functions(p, v, 2, 2);
}

// 325: GRID ( x , y , z ): a scene of the 2D mesh, or the 3D mesh.
void grid_xyz(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    int kind = d.ctx->coordinate_dimension() == 2 ? plot_kind::grid_2d_scene : plot_kind::grid_3d;
    Plot& p = new_plot(parser, kind, v[0].loc);
    d.new_plotbase(0, false, v[0].loc);
    grid_defaults(d, p);
    grid_functions(p, v, 2, 3);
}

// 326: GLGRID ( x , y , z ).
void gl_grid(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = new_plot(parser, plot_kind::gl_grid, v[0].loc);
    d.new_plotbase(0, false, v[0].loc);
    grid_defaults(d, p);
    grid_functions(p, v, 2, 3);
}

PlotBase& vector_base(PDEParserData& d, const TextLoc& place) {
    PlotBase* base = d.new_plotbase(d.plots_of_run().plot_selectors().vector_grid, true, place);
    base->vectors = true;
    return *base;
}

// 327: VECTOR ( a , b ): the vector of its two components.
void vector_pair(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = new_plot(parser, plot_kind::vector, v[0].loc);
    vector_base(d, v[0].loc);
    BString text = place_text(v[2]);
    Tree* a = take_tree(v[2]);
    Tree* b = take_tree(v[4]);
    Tree* vector = tree_build::binary(ops::vector, a, b);
    vector->where = pde_actions::place_of(v[0].loc);
    start_plotlist(p, vector, text);
}

// 328: VECTOR ( v ).
void vector_value(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = new_plot(parser, plot_kind::vector, v[0].loc);
    vector_base(d, v[0].loc);
    BString text = place_text(v[2]);
    start_plotlist(p, take_tree(v[2]), text);
}

// 315: ELEVATION ( : its plot base with the ELEVATIONGRID count.
void elevation_header(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = new_plot(parser, plot_kind::elevation, v[0].loc);
    p.style.set_mode(PlotStyleSettings::kLineMode);
    const PlotSelectors& s = link(parser).plot_selectors();
    p.plot_base = d.new_plotbase(s.elevation_grid, true, v[0].loc);
    if (s.plot_integrate) {
        p.integrate = true;
        p.body_integral = true;
    }
}

// 313: the first value of an ELEVATION, also its caption.
void elevation_first(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    d.argtext = place_text(v[1]);
    current_plot(d).titles.push(d.argtext);
    pend_argument(d, v[1]);
}

// 314: a further value.
void elevation_next(PDEParser& parser, PDEValue* v, int) { pend_argument(data(parser), v[2]); }

// 310: the closing parenthesis: no ON name stands any longer.
void elevation_close(PDEParser& parser, PDEValue*, int) { data(parser).segname = BString(); }

// ---- REPORT clauses ----

// A new report row of the current plot with its name; a name in one pair of
// parentheses loses them. Its row number.
int repstr(Plot& p, const BString& text, bool strip) {
    BString name(text);
    int length = name.length();
    if (strip && length > 1 && name.c_str()[0] == '(' && name.c_str()[length - 1] == ')') {
        BString inner;
        inner.assign_sub(name, 2, length - 2);
        name = inner;
    }
    p.report_labels.push(name);
    p.report_exprs.push();
    return p.report_labels.length();
}

// 303: REPORT e.
void report_value(PDEParser& parser, PDEValue* v, int) {
    Plot& p = current_plot(data(parser));
    int row = repstr(p, place_text(v[1]), true);
    p.report_exprs[row].push(take_tree(v[1]));
}

// 304: REPORT e AS "name".
void report_named(PDEParser& parser, PDEValue* v, int) {
    Plot& p = current_plot(data(parser));
    int row = repstr(p, string_of(v[3]), false);
    p.report_exprs[row].push(take_tree(v[1]));
}

// 305, 306: REPORT "text": a text line without values.
void report_text(PDEParser& parser, PDEValue* v, int) { repstr(current_plot(data(parser)), string_of(v[1]), false); }
void report_text_bracketed(PDEParser& parser, PDEValue* v, int) {
    repstr(current_plot(data(parser)), string_of(v[2]), false);
}

// 308: REPORT ( e1 opens a row of several values; its number stays in the value.
void report_open(PDEParser& parser, PDEValue* v, int) {
    Plot& p = current_plot(data(parser));
    int row = repstr(p, place_text(v[2]), true);
    p.report_exprs[row].push(take_tree(v[2]));
    v[0].count = row;
}

// 309: , e adds to the row and its name.
void report_more(PDEParser& parser, PDEValue* v, int) {
    Plot& p = current_plot(data(parser));
    int row = v[0].count;
    if (row < 1 || row > p.report_labels.length()) exec_error("A REPORT value without its row");
    BString text = place_text(v[2]);
    p.report_labels[row].append_text(", ", 2);
    p.report_labels[row].append(text);
    p.report_exprs[row].push(take_tree(v[2]));
}

// 307: ) AS "name" renames the row.
void report_rename(PDEParser& parser, PDEValue* v, int) {
    Plot& p = current_plot(data(parser));
    int row = v[0].count;
    if (row < 1 || row > p.report_labels.length()) exec_error("A REPORT value without its row");
    p.report_labels[row] = string_of(v[3]);
}

// ---- histories ----

HistoryPlot& current_history(PDEParserData& d) {
    auto* history = dynamic_cast<HistoryPlot*>(d.curplot);
    if (!history) exec_error("A history clause without a history");
    return *history;
}

void check_history_allowed(PDEParserData& d, const TextLoc& place) {
    const ParseRecord& r = d.ctx->record();
    // SELECT STAGES stages a run whose definitions need not read the stage.
    const RunSelectors* s = run_selectors(d);
    const bool staged = r.stage_dependent || (s && s->stage_count > 1);
    if (!r.time_dependent && !staged) place.parse_error("Problem is neither time dependent nor staged.");
}

// 393, 394, 395: HISTORY, TIME_HISTORY, STAGE_HISTORY carry their letter.
void history_auto(PDEParser&, PDEValue* v, int) { v[0].count = 'X'; }
void history_time(PDEParser&, PDEValue* v, int) { v[0].count = 'T'; }
void history_stage(PDEParser&, PDEValue* v, int) { v[0].count = 'S'; }

// 391: header ( e: the new history with its first value.
void history_first(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    check_history_allowed(d, v[0].loc);
    std::unique_ptr<Plot> plot = make_plot(plot_kind::history, link(parser).run());
    auto& h = static_cast<HistoryPlot&>(*plot);
    char letter = static_cast<char>(v[0].count);
    if (letter != 'T' && letter != 'S') letter = d.ctx->record().time_dependent ? 'T' : 'S';
    h.abscissa_kind = letter;
    d.list_history(std::move(plot), v[0].loc);
    h.abscissa_label = letter == 'T' ? "Time" : "Stage";
    h.style.set_mode(PlotStyleSettings::kLineMode);
    d.new_plotbase(0, false, v[0].loc);
    BString text = place_text(v[2]);
    h.titles.push(text);
    const RunSelectors* s = run_selectors(d);
    h.window_width = s ? s->history_window : 0;
    d.list_plot_arg(take_tree(v[2]), text, v[2].loc);
}

// 392: a further value.
void history_next(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    check_history_allowed(d, v[1].loc);
    current_history(d);
    BString text = place_text(v[2]);
    d.list_plot_arg(take_tree(v[2]), text, v[2].loc);
}

// 396, 397: an AT point: its tree, its number and its text.
void at_point(PDEParser& parser, PDEValue* v, int n) {
    HistoryPlot& h = current_history(data(parser));
    PDEValue& point = v[n];
    h.at_exprs.push(take_tree(point));
    h.at_nodes.push(static_cast<int16_t>(point.count));
    h.at_labels.push(place_text(point));
}

// 387: WINDOW ( a , b ); 388: WINDOW = width; 389: START = value.
void history_window_range(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    HistoryPlot& h = current_history(d);
    h.window_lo = number_of(d, v[3]);
    h.window_hi = number_of(d, v[4]);
}
void history_window_width(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    current_history(d).window_width = number_of(d, v[2]);
}
void history_start(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    current_history(d).after = number_of(d, v[2]);
}

// 390: VS e: the abscissa of the history.
void history_versus(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    HistoryPlot& h = current_history(d);
    h.abscissa_label = place_text(v[2]);
    free_into(h.abscissa_expr, take_tree(v[2]));
    h.has_versus = true;
}

// 302: the history is complete: its shared plot base and its value store; in an
// eigenvalue run the modes are its functions (with AT points) or its columns.
void complete_history(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    HistoryPlot& h = current_history(d);
    if (h.plot_base) {
        h.plot_base = PlotBase::assign_plotbase(link(parser).plot_bases());
        d.curplotbase = h.plot_base;
    }
    h.mode_layout = 0;
    int rows = h.functions.count();
    int columns = h.at_exprs.count();
    if (eigenvalue_run(d)) {
        int modes = run_selectors(d)->modes;
        if (columns > 0) {
            if (rows != 1)
                v[1].loc.parse_error(
                    "Plot is too complex.\nEither Modes, Functions and ATs must have one or zero selections.");
            h.mode_layout = 1;
            rows = modes;
        } else {
            h.mode_layout = 2;
            columns = modes;
        }
    }
    h.size_values(rows, columns);
}

// ---- exports ----

// An export header: its kind, its settings on the new export and the sample count of
// its plot base.
struct ExportHeader {
    const char* word;
    int kind;
    int version;
    bool merge;
    bool acumesh;
    int32_t PlotSelectors::*points;   // null: 0 points
};

constexpr ExportHeader kExportHeaders[] = {
    {"CDF", plot_kind::cdf, 0, false, false, &PlotSelectors::cdf_grid},
    {"TECPLOT", plot_kind::tecplot, 0, true, false, nullptr},
    {"ACUMESH", plot_kind::tecplot, 0, true, true, nullptr},
    {"VTK", plot_kind::vtk, 0, false, false, nullptr},
    {"VTKLIN", plot_kind::vtk_linear, 0, false, false, nullptr},
    {"TABLE", plot_kind::table, 0, false, false, &PlotSelectors::contour_grid},
    {"TRANSFER", plot_kind::transfer, kTransferVersion, false, false, &PlotSelectors::contour_grid},
    {"TRANSFER6", plot_kind::transfer, 6, false, false, &PlotSelectors::contour_grid},
};

// The header of a word; headers the export forms do not support yet (TRANSFER7,
// TRANSFERMESH) are refused instead of leaving an export of kind 0.
const ExportHeader& export_header(const PDEValue& header) {
    BString word(header.text);
    word.upper();
    for (const ExportHeader& h : kExportHeaders)
        if (word.compare_text_nocase(h.word) == 0) return h;
    header.loc.parse_error("Unrecognized plot control");
}

void start_export(PDEParser& parser, const ExportHeader& h, const TextLoc& place) {
    PDEParserData& d = data(parser);
    PlotLink& run = link(parser);
    std::unique_ptr<Plot> plot = make_plot(h.kind, run.run());
    if (h.kind == plot_kind::tecplot || h.kind == plot_kind::vtk || h.kind == plot_kind::vtk_linear) plot->merge = h.merge;
    plot->acumesh = h.acumesh;
    if (h.version) plot->version = static_cast<uint8_t>(h.version);
    d.list_export(std::move(plot), place);
    int points = h.points ? run.plot_selectors().*h.points : 0;
    d.new_plotbase(points, false, place);
}

// 333: EXPORT RESTART.
void export_restart(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    PlotLink& run = link(parser);
    d.list_export(make_plot(plot_kind::restart, run.run()), v[0].loc);
    d.curplot->file_name = run.restart_file_name();
    d.curplotbase = nullptr;
}

// 334: header ( expression.
void export_first(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    start_export(parser, export_header(v[0]), v[0].loc);
    d.argtext = place_text(v[2]);
    d.curplot->titles.push(d.argtext);
    pend_argument(d, v[2]);
}

// 335: header ( with no expression: only TRANSFER.
void export_empty(PDEParser& parser, PDEValue* v, int) {
    const ExportHeader& h = export_header(v[0]);
    BString word(v[0].text);
    word.upper();
    if (word.compare_text_nocase("TRANSFER") != 0) v[0].loc.parse_error("Unrecognized plot control");
    start_export(parser, h, v[0].loc);
}

// 336: a further expression of an export.
void export_next(PDEParser& parser, PDEValue* v, int) { pend_argument(data(parser), v[2]); }

// ---- output qualifiers ----

// 342, 343, 344: EXPORT, PRINT and PRINTONLY with their point counts.
void export_tag(PDEParser& parser, PDEValue*, int) { current_plot(data(parser)).print = true; }
void export_tag_points(PDEParser& parser, PDEValue* v, int n) {
    PDEParserData& d = data(parser);
    Plot& p = current_plot(d);
    p.print = true;
    double first = bounded(d, v[2], 0, UINT16_MAX, "EXPORT");
    double second = n >= 5 ? bounded(d, v[4], 0, UINT16_MAX, "EXPORT") : first;
    p.print_points[0] = static_cast<uint16_t>(first);
    p.print_points[1] = static_cast<uint16_t>(second);
    p.print_points[2] = 0;
}
// 345: PRINTONLY (the tag's own action comes next).
void print_only(PDEParser& parser, PDEValue*, int) { current_plot(data(parser)).print_only = true; }

// 337: EXPORT ONLY ( times ).
void export_only(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = current_plot(d);
    PDEValue& list = v[3];
    auto take = [&](Tree*& tree, const TextLoc& place) {
        double t = d.constize(tree, place, false);
        link(parser).insert_critical_time(t);
        p.export_only.push(t);
    };
    if (list.trees.count() > 0) {
        for (int i = 1; i <= list.trees.count(); ++i) take(list.trees[i], list.loc);
        list.trees.release(true);
    } else if (list.tree) {
        take(list.tree, list.loc);
    } else {
        double t = number_of(d, list);
        link(parser).insert_critical_time(t);
        p.export_only.push(t);
    }
}

// Whether a path names one of the files the descriptor was read from.
bool names_script_file(const PDEParserData& d, const std::filesystem::path& target) {
    if (!d.files) return false;
    std::error_code ec;
    for (int i = 1; i <= d.files->count(); ++i) {
        TextFile* f = d.files->file(i);
        if (!f) continue;
        std::filesystem::path own = std::filesystem::weakly_canonical(f->path().c_str(), ec);
        if (!ec && own == target) return true;
    }
    return false;
}

// 338: FILE = "name", only for a plot that writes a file. A name that would overwrite
// the descriptor or one of its include files is refused; a name outside the script
// folder is allowed and its resolved path logged.
void file_name(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = current_plot(d);
    bool graphic = false;
    for (uint16_t size : p.graphic_size) graphic = graphic || size != 0;
    if (!p.print && !graphic && !plot_kind::is_export(p.kind)) v[0].loc.parse_error("No EXPORT has been specified");
    BString name = string_of(v[1]);
    std::filesystem::path given(name.c_str());
    std::filesystem::path full = given.is_absolute() ? given : std::filesystem::path(d.ctx->script_folder().c_str()) / given;
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(full, ec);
    if (ec) resolved = full.lexically_normal();
    if (names_script_file(d, resolved)) v[1].loc.parse_error("FILE may not name the descriptor or one of its include files");
    bool outside = given.is_absolute();
    for (const auto& part : given) outside = outside || part == "..";
    if (outside) log_message("FILE %s writes to %s\n", name.c_str(), resolved.string().c_str());
    p.file_name = name;
}

// 339: FORMAT = "text".
void format_text_of(PDEParser& parser, PDEValue* v, int) {
    Plot& p = current_plot(data(parser));
    p.format = string_of(v[1]);
    p.has_format = true;
    p.format_loc = v[1].loc;
}

// 340: MERGE.
void merge(PDEParser& parser, PDEValue*, int) { current_plot(data(parser)).merge = true; }

// 341: AS "title": the first caption.
void title_as(PDEParser& parser, PDEValue* v, int) {
    Plot& p = current_plot(data(parser));
    BString title = string_of(v[1]);
    if (p.titles.length() == 0)
        p.titles.push(title);
    else
        p.titles[1] = title;
}

// ---- keyword qualifiers ----

PlotBase* current_base(PDEParserData& d) { return d.curplotbase; }

bool paints_regions(int kind) {
    return kind == plot_kind::grid_xy || kind == plot_kind::grid_3d || kind == plot_kind::gl_grid;
}

// The keyword switches; false for a word that is none of them.
bool keyword_switch(PDEParserData& d, Plot& p, const BString& word) {
    auto is = [&word](const char* w) { return word.compare_text_nocase(w) == 0; };
    PlotBase* base = current_base(d);
    if (is("INTEGRATE")) {
        p.integrate = true;
    } else if (is("AREA_INTEGRATE") || is("LINE_INTEGRATE")) {
        p.integrate = true;
        p.body_integral = false;
    } else if (is("SURF_INTEGRATE") || is("VOL_INTEGRATE")) {
        p.integrate = true;
        p.body_integral = true;
    } else if (is("MONO") || is("GRAY")) {
        p.style.palette_kind = 1;
    } else if (is("BLACK")) {
        p.style.palette_kind = 2;
    } else if (is("MESH")) {
        p.show_mesh = true;
    } else if (is("NORM")) {
        p.norm = true;
    } else if (is("DROPOUT")) {
        p.dropout = true;
    } else if (is("LABELNODES")) {
        p.label_nodes = true;
    } else if (is("LABELCELLS")) {
        p.label_cells = true;
    } else if (is("NOTIPS")) {
        p.no_tips = true;
    } else if (is("PAINTED") || is("PAINT")) {
        p.painted = true;
    } else if (is("NOPAINT")) {
        p.painted = false;
    } else if (is("NOLINES")) {
        p.no_lines = true;
    } else if (is("STAGES")) {
        p.stages = true;
    } else if (is("PAINTREGIONS") || is("PAINTMATERIALS")) {
        if (!paints_regions(p.kind)) return true;
        bool regions = is("PAINTREGIONS");
        if (base) base->byregion = regions;
        p.painted = true;
        p.paint_regions = regions;
    } else if (is("MERGE")) {
        p.merge = true;
    } else if (is("NOMERGE")) {
        p.merge = false;
    } else if (is("NOHEADER")) {
        p.no_header = true;
    } else if (is("NOMINMAX")) {
        p.show_minmax = false;
    } else if (is("NOTAGS")) {
        p.no_tags = true;
    } else if (is("TRACE") || is("TRACES")) {
        p.trace = true;
    } else if (is("FLUX_SPACING")) {
        p.flux_spacing = 1;
    } else {
        int format = graphic_format::find(word.c_str());
        int bits = log_axes::bits_for(word.c_str(), p.kind);
        if (format >= 0) {
            p.graphic_size[format] = graphic_format::kBareSize;
        } else if (bits >= 0) {
            p.log_axes = static_cast<uint8_t>(bits);
        } else {
            return false;
        }
    }
    return true;
}

// 353: a bare name after a plot.
void keyword(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    BString word = upper_name(v[0]);
    if (!keyword_switch(d, current_plot(d), word))
        v[0].loc.parse_error("Illegal Name ", PDEParserData::value_name(v[0]).c_str());
}

// 354: name ( value ): LOG with its limit, or a graphic file of that size.
void name_value(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = current_plot(d);
    BString word = upper_name(v[0]);
    if (word.compare_text_nocase("LOG") == 0) {
        p.log_axes = static_cast<uint8_t>(log_axes::bits_for("LOG", p.kind));
        p.log_limit = static_cast<int16_t>(bounded(d, v[2], INT16_MIN, INT16_MAX, "LOG"));
        return;
    }
    if (d.exportmods(word.c_str(), number_of(d, v[2]), 1, v[2].loc) != 0) v[0].loc.parse_error("Illegal Name");
}

// 355: name ( size , second ).
void name_two_values(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    BString word = upper_name(v[0]);
    double size = number_of(d, v[2]);
    double second = number_of(d, v[3]);
    if (d.exportmods(word.c_str(), size, second, v[2].loc) != 0) v[0].loc.parse_error("Illegal Name");
}

// 356: name = value.
void name_setting(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = current_plot(d);
    BString word = upper_name(v[0]);
    auto is = [&word](const char* w) { return word.compare_text_nocase(w) == 0; };
    if (is("CONTOURS") || is("LEVELS")) {
        p.contour_count = static_cast<uint16_t>(bounded(d, v[2], 0, UINT16_MAX, word.c_str()));
    } else if (is("FIELDLINES")) {
        p.field_line_count = static_cast<int16_t>(bounded(d, v[2], 0, INT16_MAX, word.c_str()));
    } else if (is("PENWIDTH")) {
        p.pen_width = static_cast<uint16_t>(bounded(d, v[2], 0, UINT16_MAX, word.c_str()));
    } else if (is("FLUX_SPACING")) {
        p.flux_spacing = static_cast<uint8_t>(bounded(d, v[2], 0, UINT8_MAX, word.c_str()));
    } else if (is("FONT")) {
        p.font = static_cast<int16_t>(bounded(d, v[2], INT16_MIN, INT16_MAX, word.c_str()));
    } else {
        v[0].loc.parse_error("Illegal Name");
    }
}

// 357: name = ON or OFF: FLUX_SPACING only.
void name_onoff(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    BString word = upper_name(v[0]);
    if (word.compare_text_nocase("FLUX_SPACING") != 0) v[0].loc.parse_error("Illegal Name");
    current_plot(d).flux_spacing = v[2].number != 0 ? 1 : 0;
}

// ---- boxes, views, ranges, points and levels ----

// 346: ZOOM alone: fit the plot.
void zoom_fit(PDEParser& parser, PDEValue*, int) {
    if (PlotBase* base = current_base(data(parser))) {
        base->zoomed = true;
        base->zoomfit = true;
    }
}

// 347, 348, 349: ZOOM with a window: x, y and a square, or x, y, w, h, or six values.
// The plot owns the window's trees; its plot base points at them.
void zoom_window(PDEParser& parser, PDEValue* v, int n) {
    PDEParserData& d = data(parser);
    Plot& p = current_plot(d);
    PlotBase* base = current_base(d);
    int values = n - 2;   // ZOOM ( v ... )
    Tree* t[6] = {};
    for (int i = 0; i < values; ++i) {
        t[i] = take_tree(v[2 + i]);
        if (t[i]) p.zoom_trees.push(t[i]);
    }
    if (!base) return;
    base->zxtree = t[0];
    base->zytree = t[1];
    if (values == 3) {
        base->zdxtree = t[2];
        base->zdytree = t[2];
    } else if (values == 4) {
        base->zdxtree = t[2];
        base->zdytree = t[3];
    } else {
        base->zztree = t[2];
        base->zdxtree = t[3];
        base->zdytree = t[4];
        base->zdztree = t[5];
    }
    base->zoomed = true;
    base->fullgrid = false;
    base->zoomplace = v[0].loc;
    p.titles.push(clause_text(v, n));
}

// An angle in degrees; a value marked RADIANS is converted.
double degrees_of(PDEParserData& d, PDEValue& value) {
    bool radians = value.tree && (value.tree->bitflags & tree_flag::RADIANS);
    double a = number_of(d, value);
    return radians ? a * kDegreesPerRadian : a;
}

// 350: VIEWPOINT ( x , y , elevation ).
void viewpoint(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    double x = number_of(d, v[2]);
    double y = number_of(d, v[3]);
    double a = degrees_of(d, v[4]);
    current_plot(d).view.set_eye(x, y, a);
}

// 351, 352: VIEWANGLE ( azimuth , elevation ) at distance 3, or with the distance.
void viewangle(PDEParser& parser, PDEValue* v, int n) {
    PDEParserData& d = data(parser);
    bool with_distance = n >= 5;
    double r = with_distance ? number_of(d, v[2]) : PlotView::kDefaultDistance;
    int first = with_distance ? 3 : 2;
    double a = degrees_of(d, v[first]);
    double b = degrees_of(d, v[first + 1]);
    current_plot(d).view.set_polar(r, a, b);
}

// 362, 363: FRAME ( x , y , w , h ) with an unbounded z, or six values.
void frame(PDEParser& parser, PDEValue* v, int n) {
    PDEParserData& d = data(parser);
    bool three = n >= 8;
    double x = number_of(d, v[2]);
    double y = number_of(d, v[3]);
    double z = three ? number_of(d, v[4]) : -kUnboundedFrame;
    double w = number_of(d, v[three ? 5 : 4]);
    double h = number_of(d, v[three ? 6 : 5]);
    double depth = three ? number_of(d, v[7]) : 0;
    PlotBase* base = current_base(d);
    if (!base) return;
    base->framebox = DRect3{x, y, z, x + w, y + h, three ? z + depth : kUnboundedFrame};
    base->framed = true;
}

// 378 to 381: RANGE and FIXED RANGE; the bounds are trees of the plot.
void plot_range(PDEParser& parser, PDEValue* v, int, int first, bool fixed) {
    Plot& p = current_plot(data(parser));
    free_into(p.range_lo, take_tree(v[first]));
    free_into(p.range_hi, take_tree(v[first + 1]));
    if (fixed) p.fixed_range = true;
}
void range_a(PDEParser& parser, PDEValue* v, int n) { plot_range(parser, v, n, 2, false); }
void range_b(PDEParser& parser, PDEValue* v, int n) { plot_range(parser, v, n, 3, false); }
void fixed_range_a(PDEParser& parser, PDEValue* v, int n) { plot_range(parser, v, n, 3, true); }
void fixed_range_b(PDEParser& parser, PDEValue* v, int n) { plot_range(parser, v, n, 4, true); }

// 374 to 377: POINTS = n, ( n ), ( n , m ), ( n , m , k ) on the plot base.
constexpr double kMaxPoints = 1e6;
void points(PDEParser& parser, PDEValue* v, int n, int first, int count) {
    PDEParserData& d = data(parser);
    int32_t counts[3] = {};
    for (int i = 0; i < count; ++i) {
        counts[i] = static_cast<int32_t>(bounded(d, v[first + i], 1, kMaxPoints, "POINTS"));
        if (counts[i] == 1) {
            d.single_points = v[first + i].loc;
            d.single_points_plot = d.curplot;
        }
    }
    (void)n;
    PlotBase* base = current_base(d);
    if (!base) return;
    base->npointx = counts[0];
    if (count > 1) base->npointy = counts[1];
    if (count > 2) base->npointz = counts[2];
}
void points_bare(PDEParser& parser, PDEValue* v, int n) { points(parser, v, n, 2, 1); }
void points_one(PDEParser& parser, PDEValue* v, int n) { points(parser, v, n, 3, 1); }
void points_two(PDEParser& parser, PDEValue* v, int n) { points(parser, v, n, 3, 2); }
void points_three(PDEParser& parser, PDEValue* v, int n) { points(parser, v, n, 3, 3); }

// 372, 373: LEVELS = v, and each further value.
void level(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    current_plot(d).level_list.push(number_of(d, v[1]));
}

// 312: VS e: an array value gives the plot its abscissa; two at most.
void versus(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = current_plot(d);
    PDEValue& e = v[2];
    int value_class = d.analyzer ? d.analyzer->classify_value(e.tree, vclass::Scalar) : e.tree->valclass;
    if (value_class == vclass::Matrix) e.loc.parse_error("Unsupported PLOT Form");
    if (value_class != vclass::Array) {
        Free_Tree(&e.tree);
        return;
    }
    if (d.vscount >= kMaxArrayVs) e.loc.parse_error("Too many VS clauses");
    p.array_form = true;
    PlotBase* base = current_base(d);
    BString text = place_text(e);
    Tree* tree = take_tree(e);
    if (!base) {
        Free_Tree(&tree);
    } else {
        base->arraygrid = true;
        if (d.vscount == 0) {
            free_into(base->xtree, tree);
            base->axlabel = text;
        } else {
            free_into(base->ytree, tree);
            base->aylabel = text;
        }
    }
    ++d.vscount;
}

// ---- ON clauses and paths ----

PlotBase& base_of(PDEParserData& d, const TextLoc& place) {
    if (!d.curplotbase) place.parse_error("Illegal PLOT Qualifier");
    return *d.curplotbase;
}

void add_once(NVector& list, int number) {
    if (number != 0 && !list.find(static_cast<uint16_t>(number))) list.push(static_cast<uint16_t>(number));
}

// The text appended to the plot's last caption.
void extend_caption(Plot& p, const BString& text) {
    if (p.titles.length() == 0) p.titles.push(BString());
    p.titles[p.titles.length()].append(text);
}

bool three_d(PDEParserData& d) { return d.ctx->coordinate_dimension() == 3; }

void exclusive_with_path(const PlotBase& base, const TextLoc& place) {
    if (base.fromto) place.parse_error("FROM and ON are mutually exclusive");
}

// 358: ON "name": a boundary path, a region, or in 3D a surface or a layer.
void on_name(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    PlotLink& run = link(parser);
    Plot& p = current_plot(d);
    PlotBase& base = base_of(d, v[0].loc);
    BString name = string_of(v[1]);
    BString caption;
    caption.assign_concat("ON ", name.c_str());
    p.titles.push(caption);
    d.segname = name;
    if (int loop = run.find_loop(name)) {
        if (base.onloop != 0) v[0].loc.parse_error("Conflicting Boundary Names");
        base.onloop = loop;
    } else if (int region = run.find_region_name(name)) {
        add_once(base.OnRegion, region);
    } else if (int sheet = three_d(d) ? run.find_sheet_name(name) : 0) {
        base.onsurface = sheet;
        base.set_flat_plane();
    } else if (int layer = three_d(d) ? run.find_layer_name(name) : 0) {
        add_once(base.OnLayer, layer);
    } else {
        std::string message = format_text("Unknown Name: %s", name.c_str());
        v[1].loc.parse_error(message.c_str());
    }
}

// 366: ON REGION, ON LAYER and their plurals open a caption.
void on_list_head(PDEParser& parser, PDEValue* v, int n) {
    BString caption = clause_text(v, n);
    caption.append_char(' ');
    current_plot(data(parser)).titles.push(caption);
}

// 364: a region by its tag.
void on_region_number(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    PlotLink& run = link(parser);
    PlotBase& base = base_of(d, v[1].loc);
    BString text = place_text(v[1]);
    double tag = number_of(d, v[1]);
    int region = std::fabs(tag) < kMaxTag ? run.find_region_tag(static_cast<int>(tag)) : 0;
    if (region < 1 || region > run.region_count()) v[1].loc.parse_error("Bad REGION number.");
    exclusive_with_path(base, v[1].loc);
    add_once(base.OnRegion, region);
    base.zoombox = run.region_box(region);
    extend_caption(current_plot(d), text);
}

// 365: a region by its name.
void on_region_name(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    PlotBase& base = base_of(d, v[1].loc);
    BString name = string_of(v[1]);
    extend_caption(current_plot(d), name);
    exclusive_with_path(base, v[1].loc);
    int region = link(parser).find_region_name(name);
    if (region == 0) v[1].loc.parse_error("Unknown REGION name.");
    add_once(base.OnRegion, region);
}

// 367: a layer by its number, in 3D only.
void on_layer_number(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    if (!three_d(d)) v[1].loc.parse_error("Illegal PLOT Qualifier");
    PlotBase& base = base_of(d, v[1].loc);
    BString text = place_text(v[1]);
    double layer = number_of(d, v[1]);
    if (!(layer >= 1 && layer < link(parser).surface_count())) v[1].loc.parse_error("Bad LAYER number.");
    add_once(base.OnLayer, static_cast<int>(layer));
    extend_caption(current_plot(d), text);
}

// 368: a layer by its name, in 3D only.
void on_layer_name(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    BString name = string_of(v[1]);
    extend_caption(current_plot(d), name);
    if (!three_d(d)) v[1].loc.parse_error("Illegal PLOT Qualifier");
    PlotBase& base = base_of(d, v[1].loc);
    int layer = link(parser).find_layer_name(name);
    if (layer == 0) v[1].loc.parse_error("Unknown LAYER name.");
    add_once(base.OnLayer, layer);
}

// 369: ON SURFACE "name": the plot lies flat on that surface.
void on_surface_name(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    PlotBase& base = base_of(d, v[0].loc);
    BString name = string_of(v[2]);
    BString caption;
    caption.assign_concat("ON SURFACE ", name.c_str());
    current_plot(d).titles.push(caption);
    base.onsurface = link(parser).find_sheet_name(name);
    if (base.onsurface == 0) v[2].loc.parse_error("Unknown SURFACE name.");
    base.set_flat_plane();
}

// 370: ON SURFACE n.
void on_surface_number(PDEParser& parser, PDEValue* v, int n) {
    PDEParserData& d = data(parser);
    PlotBase& base = base_of(d, v[0].loc);
    BString caption = clause_text(v, n);
    double surface = number_of(d, v[2]);
    if (!(surface >= 1 && surface <= link(parser).surface_count())) v[2].loc.parse_error("Bad SURFACE number.");
    base.onsurface = static_cast<int32_t>(surface);
    current_plot(d).titles.push(caption);
}

// 311: FROM p TO q: the path of an ELEVATION.
void from_to(PDEParser& parser, PDEValue* v, int n) {
    PDEParserData& d = data(parser);
    PlotBase& base = base_of(d, v[1].loc);
    if (base.OnRegion.length() > 0 || base.onsurface != 0) v[1].loc.parse_error("FROM and ON are mutually exclusive");
    BString caption = clause_text(v + 1, n - 1);
    free_into(base.fromtree, take_tree(v[2]));
    free_into(base.totree, take_tree(v[4]));
    base.fromto = true;
    current_plot(d).titles.push(caption);
}

// 360, 361: ON GRID ( x , y [, z] ): the plot base takes the coordinate expressions.
void on_grid(PDEParser& parser, PDEValue* v, int n) {
    PDEParserData& d = data(parser);
    PlotBase& base = base_of(d, v[0].loc);
    BString caption = clause_text(v, n);
    free_into(base.gonxtree, take_tree(v[3]));
    free_into(base.gonytree, take_tree(v[5]));
    if (n >= 8) free_into(base.gonztree, take_tree(v[7]));
    current_plot(d).titles.push(caption);
}

// 359, 371: ON a = b and ON SURFACE a = b: the plot lies on the cut surface a - b = 0,
// kept as its implicit function with the gradient, both at the place of b.
void cut_surface(PDEParserData& d, PDEValue* v, int n, PDEValue& a, PDEValue& b) {
    Plot& p = current_plot(d);
    PlotBase& base = base_of(d, v[0].loc);
    BString caption = clause_text(v, n);
    Tree* difference = tree_build::sub(take_tree(a), take_tree(b));
    Tree* function = nullptr;
    Tree* gradient = nullptr;
    d.analyzer->surface_function(difference, function, gradient);
    auto place = pde_actions::place_of(b.loc);
    if (function) function->where = place;
    if (gradient) gradient->where = place;
    free_into(base.cutplanetree, function);
    free_into(base.cutplanenormal, gradient);
    base.oncutplane = true;
    base.fullgrid = false;
    p.titles.push(caption);
}
void on_cut(PDEParser& parser, PDEValue* v, int n) { cut_surface(data(parser), v, n, v[1], v[3]); }
void on_surface_cut(PDEParser& parser, PDEValue* v, int n) { cut_surface(data(parser), v, n, v[2], v[4]); }

// ---- completion ----

bool localised_to_2d(const Plot& p, const PlotBase& base) {
    switch (p.kind) {
        case plot_kind::elevation:
        case plot_kind::grid_3d:
        case plot_kind::summary:
        case plot_kind::modal_summary:
        case plot_kind::gl_grid:
        case plot_kind::gl_contour: return true;
        default: break;
    }
    return base.arraygrid || p.matrix_form || base.onsurface != 0 || base.oncutplane;
}

// A table export, and a contour, surface or vector plot that prints its grid, step
// from the first point to the last in count - 1 steps: a single point is refused at
// the POINTS that asked for it. Other plots keep POINTS 1.
void check_grid_points(PDEParserData& d, const Plot& p) {
    const bool grid_print = p.print && (p.kind == plot_kind::contour || p.kind == plot_kind::surface ||
                                        p.kind == plot_kind::vector);
    const bool single = d.single_points_plot == &p;
    d.single_points_plot = nullptr;
    if (single && (p.kind == plot_kind::table || grid_print)) d.single_points.parse_error("POINTS", ": value out of range");
}

// 301: the plot is complete: its arguments, its shared plot base, the placement checks
// and, in an eigenvalue run, a copy per further mode.
void complete_plot(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data(parser);
    Plot& p = current_plot(d);
    check_grid_points(d, p);
    for (int i = 1; i <= d.plotargs.count(); ++i) {
        Tree* t = d.plotargs[i];
        d.plotargs[i] = nullptr;
        d.list_plot_arg(t, d.plotlabels[i], v[1].loc);
    }
    d.plotargs.release(true);
    d.plotlabels.release(true);
    if (p.plot_base) {
        PlotBase* shared = PlotBase::assign_plotbase(link(parser).plot_bases());
        p.plot_base = shared;
        d.curplotbase = shared;
        if (!plot_kind::is_file_export(p.kind)) {
            int dimension = d.ctx->coordinate_dimension();
            if (dimension > 1 && p.kind == plot_kind::elevation && shared->onloop == 0 && !shared->fromto &&
                !shared->arraygrid)
                v[1].loc.parse_error("ELEVATION has no path specification");
            if (dimension == 3 && !localised_to_2d(p, *shared)) v[1].loc.parse_error("2D Localization Required");
        }
    }
    if (!eigenvalue_run(d) || p.kind == plot_kind::summary || d.unlisted) return;
    const RunSelectors& s = *run_selectors(d);
    Plot* original = &p;
    original->mode = 1;
    for (int mode = 2; mode <= s.modes; ++mode) {
        std::unique_ptr<Plot> copy = original->replicate(mode);
        TextLoc place = original->statement_loc;
        if (plot_kind::is_export(original->kind))
            d.list_export(std::move(copy), place);
        else
            d.list_plot(std::move(copy), place);
    }
}

}  // namespace

void install_plot_actions(PDEActionTable& table) {
    table.set(299, plots_head);
    table.set(300, monitors_head);
    table.set(301, complete_plot);
    table.set(302, complete_history);
    table.set(303, report_value);
    table.set(304, report_named);
    table.set(305, report_text);
    table.set(306, report_text_bracketed);
    table.set(307, report_rename);
    table.set(308, report_open);
    table.set(309, report_more);
    table.set(310, elevation_close);
    table.set(311, from_to);
    table.set(312, versus);
    table.set(313, elevation_first);
    table.set(314, elevation_next);
    table.set(315, elevation_header);
    table.set(316, contour);
    table.set(317, contour_pair);
    table.set(318, contour_fieldmap);
    table.set(319, fieldmap);
    table.set(320, gl_contour);
    table.set(321, surface);
    table.set(322, gl_surface);
    table.set(323, grid_count);
    table.set(324, grid_xy);
    table.set(325, grid_xyz);
    table.set(326, gl_grid);
    table.set(327, vector_pair);
    table.set(328, vector_value);
    table.set(329, summary);
    table.set(330, summary_titled);
    table.set(331, modal_summary);
    table.set(332, modal_summary_titled);
    table.set(333, export_restart);
    table.set(334, export_first);
    table.set(335, export_empty);
    table.set(336, export_next);
    table.set(337, export_only);
    table.set(338, file_name);
    table.set(339, format_text_of);
    table.set(340, merge);
    table.set(341, title_as);
    table.set(342, export_tag);
    table.set(343, export_tag_points);
    table.set(344, export_tag_points);
    table.set(345, print_only);
    table.set(346, zoom_fit);
    table.set(347, zoom_window);
    table.set(348, zoom_window);
    table.set(349, zoom_window);
    table.set(350, viewpoint);
    table.set(351, viewangle);
    table.set(352, viewangle);
    table.set(353, keyword);
    table.set(354, name_value);
    table.set(355, name_two_values);
    table.set(356, name_setting);
    table.set(357, name_onoff);
    table.set(358, on_name);
    table.set(359, on_cut);
    table.set(360, on_grid);
    table.set(361, on_grid);
    table.set(362, frame);
    table.set(363, frame);
    table.set(364, on_region_number);
    table.set(365, on_region_name);
    table.set(366, on_list_head);
    table.set(367, on_layer_number);
    table.set(368, on_layer_name);
    table.set(369, on_surface_name);
    table.set(370, on_surface_number);
    table.set(371, on_surface_cut);
    table.set(372, level);
    table.set(373, level);
    table.set(374, points_bare);
    table.set(375, points_one);
    table.set(376, points_two);
    table.set(377, points_three);
    table.set(378, range_a);
    table.set(379, range_b);
    table.set(380, fixed_range_a);
    table.set(381, fixed_range_b);
    table.set(382, for_name);
    table.set(383, for_time);
    table.set(384, next_time);
    table.set(385, time_range);
    table.set(386, histories_head);
    table.set(387, history_window_range);
    table.set(388, history_window_width);
    table.set(389, history_start);
    table.set(390, history_versus);
    table.set(391, history_first);
    table.set(392, history_next);
    table.set(393, history_auto);
    table.set(394, history_time);
    table.set(395, history_stage);
    table.set(396, at_point);
    table.set(397, at_point);
}
