/*
 * Builds plots, gives them their run's defaults, copies them for further modes and releases what
 * they own. make_plot chooses the class from the kind number, and that class's constructor calls
 * Plot_init to take the defaults from the run. replicate goes through the same path and then
 * writes the original's settings over those defaults, so the copy's order matters: construct
 * first, assign after. Expression trees held by raw pointer belong to one plot each, which is why
 * replicate copies them and the destructor frees them.
 */
#include "output/plots/plot.h"

#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/tree.h"
#include "output/transfer/data_export.h"
#include "run/pde_data.h"

namespace {

Tree* copy_or_null(const Tree* tree) { return tree ? Tree::copy_tree(tree) : nullptr; }

// Takes the pointer by reference and leaves it null, so that a second call on the same field does
// nothing.
void free_tree(Tree*& tree) {
    if (tree) Free_Tree(&tree);
    tree = nullptr;
}

// Both parameters are references to arrays of exactly kCount entries, so an array of another
// length does not compile.
template <class T>
void copy_array(T (&to)[graphic_format::kCount], const T (&from)[graphic_format::kCount]) {
    for (int i = 0; i < graphic_format::kCount; ++i) to[i] = from[i];
}

}  // namespace

// ---- style and view ----

void PlotStyleSettings::init(int palette_value, int run_font, int family, int style_bits) {
    *this = PlotStyleSettings{};
    // The fields were just reset to their defaults, so a repeated call also undoes earlier changes
    // to the sizes, widths, mode and palette kind.
    spectral = static_cast<uint8_t>(palette_value);
    font = run_font;
    font_family = family;
    font_style = style_bits;
}

PlotStyle PlotStyleSettings::plot_style() const {
    PlotStyle made;
    // Font 0 means that none was chosen, and the family number is used in its place.
    made.init(palette_kind, spectral, font != 0 ? font : font_family, font_style);
    // The second width is passed before the first: the default settings hand over 35, 45, 4 and
    // 2.5.
    made.set_sizes(static_cast<float>(size1), static_cast<float>(size2), static_cast<float>(width2),
                   static_cast<float>(width1));
    made.set_mode(mode);
    return made;
}

// form records which way of giving the view is in force. The distance and azimuth of an earlier
// set_polar call stay stored, while the elevation is shared by both ways and is overwritten.
void PlotView::set_eye(double x, double y, double elevation_degrees) {
    form = eye_in_plane;
    eye_x = x;
    eye_y = y;
    elevation = elevation_degrees;
}

void PlotView::set_polar(double eye_distance, double azimuth_degrees, double elevation_degrees) {
    form = angles;
    distance = eye_distance;
    azimuth = azimuth_degrees;
    elevation = elevation_degrees;
}

// ---- construction ----

Plot::Plot() : thread_index(static_cast<int16_t>(find_thread_context(-1)->index)) { range3.zero(); }

// Only the trees held by raw pointer need freeing by hand. The face scene is released here too,
// ahead of the remaining members, which go after the body has run.
Plot::~Plot() {
    TRACE_OWNED("Plot::~Plot", thread_index);
    free_tree(range_lo);
    free_tree(range_hi);
    free_tree(abscissa_expr);
    faces.reset();
}

// Without a run the plot takes the values of a default PlotSelectors and font 0. Called from the
// constructor of each kind, so settings assigned to a plot afterwards replace these.
void Plot::Plot_init(int plot_kind, PDEData* run_context) {
    TRACE_OWNED("Plot::Plot_init", thread_index);
    run = run_context;
    kind = plot_kind;
    PlotSelectors defaults;
    const PlotSelectors& select = run ? run->plot_select : defaults;
    no_tips = select.no_tips;
    painted = select.painted;
    merge = select.print_merge;
    show_minmax = select.show_minmax;
    no_tags = select.no_tags;
    log_limit = static_cast<int16_t>(select.log_limit);
    contour_count = static_cast<uint16_t>(select.contours);
    pen_width = static_cast<uint16_t>(select.pen_width);
    style.init(select.thermal_colors ? 1 : 0, run ? run->plot_font : 0, select.font_family, select.font_style);
}

void Plot::unknown_kind() const { fatal_error(format_text("Unknown plot kind %d", kind).c_str()); }

// Several kinds share a class: the four grid kinds all give a MeshPlot, and the stored kind number
// is what still tells them apart.
std::unique_ptr<Plot> make_plot(int kind, PDEData* run) {
    using namespace plot_kind;
    switch (kind) {
        case elevation: return std::make_unique<ElevationPlot>(kind, run);
        case mesh_count:
        case grid_xy:
        case grid_2d_scene:
        case grid_3d: return std::make_unique<MeshPlot>(kind, run);
        case contour: return std::make_unique<ContourPlot>(kind, run);
        case surface: return std::make_unique<SurfacePlot>(kind, run);
        case vector: return std::make_unique<VectorPlot>(kind, run);
        case history: return std::make_unique<HistoryPlot>(kind, run);
        case summary:
        case modal_summary: return std::make_unique<SummaryPlot>(kind, run);
        case gl_grid: return std::make_unique<GLMeshPlot>(kind, run);
        case gl_contour: return std::make_unique<GLContourPlot>(kind, run);
        case gl_surface: return std::make_unique<GLSurfacePlot>(kind, run);
        default: break;
    }
    // The export kinds have no case above; one class serves them all, so they are recognised by
    // this test before the number is refused.
    if (is_export(kind)) return std::make_unique<DataExport>(kind, run);
    exec_error("Unknown plot kind in Plot::replicate");
}

// Ownership passes from the unique_ptr to the StageOwner, whose deleter destroys the plot through
// Plot's virtual destructor, so the derived class is cleaned up as well.
StageOwner<Plot> own_plot(std::unique_ptr<Plot> plot) {
    return StageOwner<Plot>(plot.release(), StageDelete<Plot>{[](Plot* p) { delete p; }});
}

// ---- per-mode copies ----

std::unique_ptr<Plot> Plot::replicate(int copy) const {
    TRACE_OWNED("Plot::replicate", thread_index);
    // The new plot already holds the run's defaults from Plot_init. A setting changed on this plot
    // reaches the copy only if it is assigned below, so a new descriptor setting needs its own
    // line here. Results such as the drawing, the face scene, the function data and the draw count
    // are left as in a new plot.
    std::unique_ptr<Plot> made = make_plot(kind, run);
    Plot& p = *made;
    p.export_flag = export_flag;
    p.array_form = array_form;
    p.trace = trace;
    p.show_minmax = show_minmax;
    p.version = version;
    p.dropout = dropout;
    p.fixed_range = fixed_range;
    p.has_format = has_format;
    p.integrate = integrate;
    p.is_monitor = is_monitor;
    p.matrix_form = matrix_form;
    p.merge = merge;
    p.no_header = no_header;
    p.norm = norm;
    p.no_tags = no_tags;
    p.no_tips = no_tips;
    p.painted = painted;
    p.paint_regions = paint_regions;
    p.print = print;
    p.print_only = print_only;
    p.show_mesh = show_mesh;
    p.has_versus = has_versus;
    p.body_integral = body_integral;
    p.log_limit = log_limit;
    p.contour_count = contour_count;
    for (int i = 0; i < 3; ++i) p.print_points[i] = print_points[i];
    p.list_number = list_number;
    p.section_index = section_index;
    p.pane = pane;
    copy_array(p.graphic_size, graphic_size);
    copy_array(p.graphic_value, graphic_value);
    p.log_axes = log_axes;
    // The pointer alone is copied: the original and its copies share one plot base, which none of
    // them frees.
    p.plot_base = plot_base;
    p.statement_loc = statement_loc;
    p.format_loc = format_loc;
    p.mode = static_cast<uint16_t>(copy);
    p.file_name = file_name;
    p.format = format;
    p.titles.copy(titles);
    p.level_list.assign(level_list);
    p.view = view;
    // Each destructor frees its own range trees, so sharing the pointer would free one tree twice.
    // An absent bound stays null.
    p.range_lo = copy_or_null(range_lo);
    p.range_hi = copy_or_null(range_hi);
    // The copy owns its trees: the expression lists are copied tree by tree.
    p.report_labels.copy(report_labels);
    p.report_exprs.copy(report_exprs);
    p.report_values.copy(report_values);
    p.functions.copy(functions);
    p.function_labels.copy(function_labels);
    p.at_exprs.copy(at_exprs);
    p.at_nodes.assign(at_nodes);
    p.abscissa_expr = copy_or_null(abscissa_expr);
    p.abscissa_label = abscissa_label;
    p.print_times.assign(print_times);
    p.style = style;
    p.stages = stages;
    p.acumesh = acumesh;
    p.export_only.assign(export_only);
    // A plain pointer back to the original that keeps nothing alive; it is valid only as long as
    // this plot exists.
    p.source = this;
    return made;
}

// ---- the kinds ----

ElevationPlot::ElevationPlot(int k, PDEData* r) { Plot_init(k, r); }
// Plot's constructor has already set thread_index when the body runs, and Plot_init needs it for
// its trace entry. The other kinds are built the same way.
MeshPlot::MeshPlot(int k, PDEData* r) { Plot_init(k, r); }
ContourPlot::ContourPlot(int k, PDEData* r) { Plot_init(k, r); }
SurfacePlot::SurfacePlot(int k, PDEData* r) { Plot_init(k, r); }
VectorPlot::VectorPlot(int k, PDEData* r) { Plot_init(k, r); }
HistoryPlot::HistoryPlot(int k, PDEData* r) { Plot_init(k, r); }
SummaryPlot::SummaryPlot(int k, PDEData* r) { Plot_init(k, r); }
GLMeshPlot::GLMeshPlot(int k, PDEData* r) { Plot_init(k, r); }
GLContourPlot::GLContourPlot(int k, PDEData* r) { Plot_init(k, r); }
GLSurfacePlot::GLSurfacePlot(int k, PDEData* r) { Plot_init(k, r); }


// Counts below 1 are raised to 1, so a history without AT points still has one slot per function.
// For 2 functions and 3 points, values becomes 2 by 3 lists of samples and curve_integrals 2
// vectors of 3 numbers.
void HistoryPlot::size_values(int rows, int columns) {
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    // The outer vector must have its rows before values[f] can be sized; curve_integrals follows
    // the same order.
    values.Resize(rows, 0);
    for (int f = 1; f <= rows; ++f) values[f].Resize(columns, 0);
    curve_integrals.Resize(rows, 0);
    for (int f = 1; f <= rows; ++f) curve_integrals[f].resize(columns, 0);
}
