// The parse state's plot requests: listing plots, exports and histories in the run,
// new plot bases and plot-time entries, graphic files and plot arguments. The PLOTS,
// MONITORS and HISTORIES actions (pde_actions_plots.cpp) call them; what they build
// belongs to the run from the moment it is listed.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "baselib/containers/byte_vectors.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/drawing.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/plot_link.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_ops.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/plot_selectors.h"

namespace {

// Plot numbers are 16-bit in the plots and in the section lists.
constexpr int kMaxPlots = INT16_MAX;
constexpr int kMonitorSection = 1;

}  // namespace

PlotLink& PDEParserData::plots_of_run() const {
    PlotLink* link = ctx ? ctx->plot_link() : nullptr;
    if (!link) exec_error("Plot requests of a run without plot lists are not available in this build");
    return *link;
}

PlotBase* PDEParserData::new_plotbase(int points, bool splittable, const TextLoc& place) {
    PlotLink& link = plots_of_run();
    curplotbase = PlotBase::push(link.plot_bases(), link.run());
    curplotbase->pbinit(points, splittable, place);
    if (curplot) curplot->plot_base = curplotbase;
    return curplotbase;
}

int PDEParserData::new_plottime() {
    PlotTimeList& times = plots_of_run().plot_times();
    int index = times.add_entry(plotkind == kMonitorSection);
    curplottime = &times[index];
    return index;
}

namespace {

// Steps 1 and 2 of every listing: the plot joins the run's list under its number and
// becomes current; the pending arguments of the last plot are gone.
int enter_plot(PDEParserData& d, std::unique_ptr<Plot> plot, const TextLoc& place) {
    PlotList& list = d.plots_of_run().plots();
    if (list.count() >= kMaxPlots) place.parse_error("Too many plots");
    Plot* p = plot.get();
    int n = Plot::push(list, std::move(plot));
    p->list_number = static_cast<int16_t>(n);
    p->statement_loc = place;
    d.curplot = p;
    d.unlisted.reset();
    d.vscount = 0;
    d.plotargs.release(true);
    d.plotlabels.release(true);
    return n;
}

// In a time-dependent problem every plot belongs to the time clause in force.
PlotTimeEntry* time_entry(PDEParserData& d, const TextLoc& place) {
    if (!d.ctx->record().time_dependent) return nullptr;
    if (!d.curplottime) place.parse_error("No Plot Time Specified");
    return d.curplottime;
}

// The plot joins a section list and records its position there.
void join_section(PDEParserData& d, PlotSection which, int n) {
    NVector& list = d.plots_of_run().section_list(which);
    list.push(static_cast<uint16_t>(n));
    d.curplot->section_index = static_cast<int16_t>(list.length());
}

// Step 3 of the plot and history forms: monitor or plot by the section kind.
void join_monitors_or_plots(PDEParserData& d, int n) {
    d.curplot->is_monitor = d.plotkind == kMonitorSection;
    join_section(d, d.curplot->is_monitor ? PlotSection::monitors : PlotSection::plots, n);
}

}  // namespace

int PDEParserData::list_plot(std::unique_ptr<Plot> plot, const TextLoc& place) {
    int n = enter_plot(*this, std::move(plot), place);
    join_monitors_or_plots(*this, n);
    if (PlotTimeEntry* entry = time_entry(*this, place)) entry->plots.push(static_cast<uint16_t>(n));
    if (plots_of_run().desktop() && n > PlotList::kMaxPanes)
        place.parse_error("Too many plot panes.\nTry using non-GUI version Calydor8n.");
    return n;
}

int PDEParserData::list_export(std::unique_ptr<Plot> plot, const TextLoc& place) {
    int n = enter_plot(*this, std::move(plot), place);
    join_section(*this, PlotSection::exports, n);
    if (PlotTimeEntry* entry = time_entry(*this, place)) entry->exports.push(static_cast<uint16_t>(n));
    return n;
}

int PDEParserData::list_history(std::unique_ptr<Plot> plot, const TextLoc& place) {
    auto* history = dynamic_cast<HistoryPlot*>(plot.get());
    int n = enter_plot(*this, std::move(plot), place);
    join_monitors_or_plots(*this, n);
    NVector& histories = plots_of_run().section_list(PlotSection::histories);
    histories.push(static_cast<uint16_t>(n));
    if (history && history->abscissa_kind == 'S')
        plots_of_run().section_list(PlotSection::stage_histories).push(static_cast<uint16_t>(n));
    if (PlotTimeEntry* entry = time_entry(*this, place)) entry->plots.push(static_cast<uint16_t>(n));
    return n;
}

void PDEParserData::hold_unlisted(std::unique_ptr<Plot> plot) {
    unlisted = std::shared_ptr<Plot>(std::move(plot));
    curplot = unlisted.get();
    curplotbase = nullptr;
    vscount = 0;
    plotargs.release(true);
    plotlabels.release(true);
}

int PDEParserData::exportmods(const char* name, double size, double second, const TextLoc& place) {
    int format = graphic_format::find(name);
    if (format < 0) return 1;
    // Sizes and second numbers are 16-bit: a value outside would wrap into another size.
    double width = std::trunc(size);
    double value = std::trunc(second);
    if (!(width >= 0 && width <= UINT16_MAX)) place.parse_error(name, ": value out of range");
    if (!(value >= 0 && value <= UINT16_MAX)) place.parse_error(name, ": value out of range");
    // The vector pages have a smallest readable width (0 asks for no file).
    const bool page = format == graphic_format::eps || format == graphic_format::svg;
    if (page && width > 0 && width < Drawing::kSmallestPageWidth)
        place.parse_error(format_text("%s: page width below %d", name, Drawing::kSmallestPageWidth).c_str());
    curplot->graphic_size[format] = static_cast<uint16_t>(width);
    curplot->graphic_value[format] = static_cast<uint16_t>(value);
    return 0;
}

void PDEParserData::list_plot_arg(Tree* tree, const BString& label, const TextLoc& place) {
    Plot& p = *curplot;
    int value_class = analyzer ? analyzer->classify_value(tree, vclass::Scalar) : tree->valclass;
    auto append = [&p](Tree* t, const char* a, const char* b = nullptr, const char* c = nullptr) {
        BString text;
        text.assign_concat(a, b, c);
        p.functions.push(t);
        p.function_labels.push(text);
    };
    if (value_class == vclass::Complex) {
        append(Tree::new_node(Tree::copy_tree(tree), ops::realpart), "Re(", label.c_str(), ")");
        append(Tree::new_node(tree, ops::imagpart), "Im(", label.c_str(), ")");
        return;
    }
    if (value_class == vclass::Vector) {
        int dimension = ctx->coordinate_dimension();
        const BStringVector& names = ctx->coordinate_names();
        const int components[3] = {ops::vxcomp, ops::vycomp, ops::vzcomp};
        int count = std::max(1, std::min(dimension, 3));
        bool keep_whole = (p.kind == plot_kind::vtk || p.kind == plot_kind::vtk_linear) &&
                          plots_of_run().plot_selectors().vtk_vectors;
        for (int c = 1; c <= count; ++c) {
            bool last = c == count && !keep_whole;
            Tree* part = Tree::new_node(last ? tree : Tree::copy_tree(tree), components[c - 1]);
            if (analyzer) analyzer->classify_value(part, vclass::Scalar);
            append(part, label.c_str(), ".", names[c].c_str());
        }
        if (keep_whole) append(tree, label.c_str());
        return;
    }
    if (value_class == vclass::Array && (tree->op == ops::varrayref || tree->op == ops::garrayref)) {
        split_variable_array(tree, label, place);
        return;
    }
    if (value_class == vclass::Array && tree->op == ops::arrayref) {
        // An array definition: the plot draws the array over its VS abscissa. The VS
        // clauses' own limit stands (a third array VS clause is refused there).
        p.array_form = true;
        if (curplotbase) curplotbase->arraygrid = true;
    }
    name_edge_distances(tree);
    append(tree, label.c_str());
}

// An array of variables plots each element as a scalar of its own, labelled
// "label(i)"; the elements are the variables the array declared, "name_1" to "name_n".
void PDEParserData::split_variable_array(Tree* tree, const BString& label, const TextLoc& place) {
    Plot& p = *curplot;
    int op = tree->op == ops::varrayref ? ops::varble : ops::globalvar;
    int count = tree->jdat;
    const char* array_name = tree->refname ? tree->refname->c_str() : label.c_str();
    if (count < 1) {
        Free_Tree(&tree);
        place.parse_error("Undefined Name: ", array_name);
    }
    for (int i = 1; i <= count; ++i) {
        BString element_name(format_text("%s_%d", array_name, i).c_str());
        IDRecord* element = pde_symbols::find(global_table(), element_name);
        if (!element) {
            Free_Tree(&tree);
            place.parse_error("Undefined Name: ", element_name.c_str());
        }
        Tree* t = i == count ? tree : Tree::copy_tree(tree);
        t->init_index(op, element->index, true);
        t->refname = &element->name();
        t->valclass = vclass::Scalar;
        BString text(format_text("%s(%d)", label.c_str(), i).c_str());
        p.functions.push(t);
        p.function_labels.push(text);
    }
}

// An EDGE_DISTANCE without a boundary of its own measures from the boundary the
// plot lies on (the last ON name).
void PDEParserData::name_edge_distances(const Tree* tree) {
    if (!tree) return;
    if (tree->op == ops::Edgedistop) {
        DefinitionRecord* records = ctx ? ctx->definitions() : nullptr;
        if (!records || segname.empty() || tree->index < 1 || tree->index > records->fits.count()) return;
        Fit& fit = records->fits[tree->index];
        if (fit.names.length() > 0) return;
        fit.names.push(segname);
        fit.names_used.resize(fit.names.length() + 1, 0);
        return;
    }
    if (tree->group == leafops) return;
    for (int k = 1; k <= tree->nleaf; ++k) name_edge_distances(tree->leaf(k));
}
