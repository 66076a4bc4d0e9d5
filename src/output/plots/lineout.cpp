// Values along a one-dimensional plot path: the plotted functions evaluated at the path
// nodes, the data of a 1D GRID plot, and the curves drawn over the abscissa.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "baselib/containers/dvector_nested.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/axes.h"
#include "drawing/drawing.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "geometry/mesh/core_mesh.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_vector.h"
#include "output/plots/line_path.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

// The range starts inverted, so the first value evaluated replaces both ends: a first value of 5
// gives data_min = data_max = 5. A NaN fails both comparisons in widen_range and leaves the range
// as it was.
constexpr double kNoMinimum = static_cast<double>(1e37f);
constexpr double kNoMaximum = static_cast<double>(-1e37f);
// Counted in node numbers, not evaluations: the check comes at nodes 4096, 8192 and so on, and a
// shorter path never reaches it.
constexpr int kCheckInterval = 4096;

// The form of a function for a region: the region's own, else the first.
const Tree* region_form(const TreeVector2& forms, int k, int region) {
    // Null here, or from an empty list, means that there is no form to evaluate.
    if (k > forms.count()) return nullptr;
    const TreeVector& list = forms[k];
    // With two forms in the list, region 3 or region 0 falls through to list[1]; so does a region
    // whose own entry is null.
    if (region >= 1 && region <= list.count() && list[region]) return list[region];
    return list.count() > 0 ? list[1] : nullptr;
}

// The cell with its coefficients, ready to be localised in.
void load_cell(Evaluator& e, CoreMesh& mesh, int c) {
    mesh.load_element(e.element, c);
    e.element.clear_sources();
    // The evaluator's locator is the one inside its own element, so a later localize on
    // e.element.locator moves the point that e.locator refers to.
    e.locator = &e.element.locator;
    e.load_slices();
}

// On a boundary path along a contact side the cell across is loaded in the second
// evaluator, whose locator JUMP reads; null elsewhere.
Locator* contact_partner(CoreMesh& mesh, const LinePath& path, int c, Evaluator& other) {
    const int cell = path.refcell[c];
    // refside may be shorter than the cell list; a cell beyond its end counts as having no side,
    // which makes the result null.
    const int k = c <= path.refside.length() ? path.refside[c] : 0;
    const int s = k > 0 ? mesh.sidix(cell, k) : 0;
    // Only a negative link passes the test below: nabor -12 gives across = 12, while an ordinary
    // link of 12 gives -12 and is refused.
    const int across = k > 0 ? -mesh.nabor(cell, k) : 0;
    if (s <= 0 || across <= 0 || !(mesh.sideflags[s] & SideFlag::JBC)) return nullptr;
    // The link back from the other cell is negative too, hence the search for -cell; its slot is
    // the local number of the shared side as seen from across.
    const int facing = mesh.nabor_slot(across, -cell);
    if (facing == 0) return nullptr;
    load_cell(other, mesh, across);
    other.element.locator.side = static_cast<uint8_t>(facing);
    return &other.element.locator;
}

// The direction of travel along the cell and the normal the evaluator gives NORMAL():
// on a straight path the normal of its plane, on a boundary path the outward one.
void set_directions(const PlotBase& base, const LinePath& path, int c, Locator& at) {
    const DPoint3& p = path.refpos[path.first[c]];
    const DPoint3& q = path.refpos[path.second[c]];
    const DPoint3 t{q.x - p.x, q.y - p.y, q.z - p.z};
    // Not normalised here: the tangent, and the in-plane normals made from it, have the length of
    // the cell.
    at.set_tangent(t);
    // For t = (1, 0), rightnormal gives (0, -1), to the right of travel; otherwise the normal is
    // (0, 1), to the left.
    if (base.fromto)
        at.set_normal(DPoint3{base.pcoef[1], base.pcoef[2], base.pcoef[3]});
    else if (base.rightnormal)
        at.set_normal(DPoint3{t.y, -t.x, 0});
    else
        at.set_normal(DPoint3{-t.y, t.x, 0});
}

// Both tests run for every value, since the first one must set both ends. They are strict, so
// among equal extremes the abscissa visited first is kept.
void widen_range(PlotRange& range, double value, double abscissa) {
    if (value > range.data_max) {
        range.data_max = value;
        range.max_at = DPoint2{abscissa, 0};
    }
    if (value < range.data_min) {
        range.data_min = value;
        range.min_at = DPoint2{abscissa, 0};
    }
}

// An evaluation error is shown with the expression that failed and raised at its place.
[[noreturn]] void report_lineout_error(const RTException& error, const Tree* root, const Tree* context) {
    // No root means that the failure came outside an expression, for instance while a cell was
    // loaded, so the error goes on unchanged.
    if (!root) throw error;
    const char* message = error.message() ? error.message() : "";
    if (FILE* log = find_thread_context(-1)->error_file) {
        const std::string heading = format_text("build_lineout_data: %s\nEVALUATING", message);
        Tree::print_tree(root, log, heading.c_str());
        if (context && context != root) Tree::print_tree(context, log, "IN CONTEXT");
    }
    // An error already placed in the descriptor keeps its place.
    if (error.place()) throw error;
    tree_parse_error(root, message);
}

}  // namespace

namespace plotbase {

bool build_lineout_data(PlotBase& base, CoreMesh& mesh, DVector2& data, PlotRange& range, const TreeVector2& forms,
                        Evaluator& e, Evaluator& other) {
    base.thread = static_cast<int16_t>(find_thread_context(-1)->index);
    TRACE_OWNED("PlotBase::build_lineout_data", base.thread);
    const int64_t started = GlobalData::clock_ms();
    range.data_min = kNoMinimum;
    range.data_max = kNoMaximum;
    const LinePath& path = *base.line_path;
    const int functions = forms.count();
    const int nodes = path.node_count();
    data.Resize(functions, 0);
    for (int k = 1; k <= functions; ++k) {
        data[k].resize(nodes);
        // A node in no cell is never visited below: it keeps this 0 and has no part in the range.
        data[k].fill(0);
    }
    // Indexed by the node number, which starts at 1, hence the extra element. With cells (1,2) and
    // (2,3), node 2 is evaluated in the first cell only, with the form of that cell's region.
    std::vector<bool> done(static_cast<size_t>(nodes) + 1, false);
    // Kept outside the lambda so that the handler can still name the expression being evaluated
    // when the pass stopped.
    const Tree* evaluating = nullptr;
    // A fatal signal in the pass comes back here as an error of the pass.
    auto evaluate_nodes = [&] {
        for (int c = 1; c <= path.cell_count(); ++c) {
            const int cell = path.refcell[c];
            load_cell(e, mesh, cell);
            const int region = mesh.cellreg[cell];
            Locator* across = contact_partner(mesh, path, c, other);
            // Set anew for each cell, null included, so that a contact partner does not carry over
            // to a cell without one.
            e.jump_partner = across;
            for (int v : {path.first[c], path.second[c]}) {
                if (done[static_cast<size_t>(v)]) continue;
                e.element.locator.localize(path.refpos[v]);
                if (across) {
                    // The contact side is held across localize and put back, so it stays the one
                    // contact_partner found whatever localize does to it.
                    const uint8_t facing = across->side;
                    across->localize(path.refpos[v]);
                    across->side = facing;
                    e.element.locator.side = path.refside[c];
                }
                set_directions(base, path, c, e.element.locator);
                for (int k = 1; k <= functions; ++k) {
                    evaluating = region_form(forms, k, region);
                    const double value = e.eval_root(evaluating);
                    data[k][v] = value;
                    widen_range(range, value, path.abscissa[v]);
                }
                // Cleared so that an error from the checkpoint or from loading the next cell is
                // not blamed on the last expression.
                evaluating = nullptr;
                if (v % kCheckInterval == 0 && base.pdelink) base.pdelink->checkpoint();
                done[static_cast<size_t>(v)] = true;
            }
        }
    };
    try {
        // A nonzero result is thrown inside the try, so a signal takes the same cleanup and report
        // as an evaluation error.
        if (platform::run_with_recovery(evaluate_nodes, base.thread) != 0)
            throw platform::signal_error("PlotBase::build_lineout_data");
    } catch (const RTException& error) {
        // The cleanup has to come before the report, which never returns; jump_partner points into
        // the other evaluator's element and must not outlast the pass.
        e.unload_cell();
        e.jump_partner = nullptr;
        report_lineout_error(error, evaluating, e.current_node);
    }
    e.unload_cell();
    e.jump_partner = nullptr;
    if (report_flags::timing())
        if (FILE* log = find_thread_context(-1)->error_file)
            std::fprintf(log, "Timing: LINEOUT DATA %d nodes=%d ms\n", nodes, static_cast<int>(GlobalData::clock_ms() - started));
    return true;
}

void build_meshplot1(PlotBase& base, CoreMesh& mesh, DVector2& data, PlotRange& range, const TreeVector2& forms,
                     Evaluator& e) {
    base.thread = static_cast<int16_t>(find_thread_context(-1)->index);
    TRACE_OWNED("PlotBase::build_meshplot1", base.thread);
    LinePath& path = *base.line_path;
    const int nodes = path.node_count();
    std::vector<bool> done(static_cast<size_t>(nodes) + 1, false);
    for (int c = 1; c <= path.cell_count(); ++c) {
        const int cell = path.refcell[c];
        load_cell(e, mesh, cell);
        const Tree* form = region_form(forms, 1, mesh.cellreg[cell]);
        for (int v : {path.first[c], path.second[c]}) {
            if (done[static_cast<size_t>(v)]) continue;
            e.element.locator.localize(path.refpos[v]);
            // Overwrites the path's own abscissa, so later readers of the path see the coordinate
            // value instead of the original one. The done test keeps a second cell, perhaps with
            // another region's form, from replacing it.
            path.abscissa[v] = e.eval_root(form);
            done[static_cast<size_t>(v)] = true;
        }
    }
    e.unload_cell();
    data.Resize(1, 0);
    data[1].resize(nodes);
    for (int v = 1; v <= nodes; ++v) data[1][v] = v;
    // A low of 2 becomes 0 and a low of -1 stays; with 20 nodes a high of 5 becomes 20 and a high
    // of 50 stays.
    range.low = range.data_min = std::min(0.0, range.low);
    range.high = range.data_max = std::max(range.high, static_cast<double>(nodes));
}

void show_lineout(PlotBase& base, Drawing& d, DVector2& data, DPoint2Vector& placed, bool no_tags, bool log_values,
                  double floor, double caret_height) {
    TRACE_OWNED("PlotBase::show_lineout", base.thread);
    const LinePath& path = *base.line_path;
    const int nodes = path.node_count();
    DVector abscissa;
    abscissa.resize(nodes);
    // Plain abscissas for the curves even when the x axis is logarithmic; only the carets below
    // ask plot_spot for the logarithm.
    for (int v = 1; v <= nodes; ++v) abscissa[v] = plot_spot(base, v, false);
    d.clipwin(DRect2{d.window.x0, d.window.y0, d.window.x0 + d.window.w, d.window.y0 + d.window.h});
    const int functions = data.length();
    for (int k = 1; k <= functions; ++k) {
        const int colour = PlotStyle::color_index(d.style, k, functions);
        d.pencolor(colour);
        d.txcolor(colour, 1);
        // With no_tags the first character is already the terminator, so the tag is an empty
        // string.
        const char tag[2] = {no_tags ? '\0' : label_digit(k), '\0'};
        // A reference, so raising values to the floor changes the caller's data: with a floor of
        // 0.001, a stored 0 becomes 0.001.
        DVector& values = data[k];
        if (log_values)
            for (int v = 1; v <= values.length(); ++v) values[v] = std::max(values[v], floor);
        d.curve_labeled(abscissa, values, placed, tag, path.runmark);
    }
    // Clipping ends before the carets, so caret_height may lie outside the plot window.
    d.unclip();
    d.txcolor(process_palette().gray75, 0);
    const bool log_x = (d.log_flags & Drawing::kLogX) != 0;
    for (int i = 1; i <= base.jointnodes.length(); ++i)
        d.print_xy("^", plot_spot(base, base.jointnodes[i], log_x), caret_height);
}

}  // namespace plotbase
