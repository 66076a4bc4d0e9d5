// Plot: one entry of the PLOTS, MONITORS, HISTORIES and SUMMARY sections, or one EXPORT
// or TRANSFER output (DataExport, data_export.h). The descriptor actions construct a
// plot of the statement's kind, set its options, list it in the run's PlotList and, in
// a modes run, copy it once per further mode with replicate; the dispatcher calls
// do_plot at every reporting point. The kinds are in plot_kinds.h.
//
// Other names of the fields in the descriptor actions: number = list_number,
// list_index = section_index, monitor = is_monitor, minmax = show_minmax, array_vs =
// array_form, matrix_arg = matrix_form, export = print, mesh = show_mesh, paint =
// painted, noheader = no_header, nolines = no_lines, notags = no_tags, notips =
// no_tips, integrate_kind = body_integral, modal_layout = mode_layout, transfer_version
// = version, fieldlines = field_line_count, contours = contour_count, penwidth =
// pen_width, print_grid = print_points, graphic_sizes / graphic_args = graphic_size /
// graphic_value, plotbase = plot_base, captions = titles, exprs = functions,
// arg_labels = function_labels, report_names = report_labels, levels (LEVELS) =
// level_list, range_min / range_max = range_lo / range_hi, format_place = format_loc,
// contour_fieldmap = lines_over, fieldmap = lines_only; of a history: history_kind =
// abscissa_kind, x_label = abscissa_label, vs_expr = abscissa_expr, has_vs =
// has_versus, start = after, window / window_min / window_max = window_width /
// window_lo / window_hi.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/output_file.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/bounds.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "language/expressions/tree_vector.h"
#include "output/plots/mesh_scene.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_view.h"
#include "run/stage_owner.h"

class Evaluator;
class FaceList;
class FDrawing;
class NVector;
class PDEData;
class PlotBase;
class PlotList;
struct JobVectors;
struct Tree;

// The style choices the descriptor and the run give a plot: the palette, the font and
// the text sizes. The drawing surface's style (plot_style) is made from them when the
// plot is drawn.
struct PlotStyleSettings {
    static constexpr double kSize1 = 35;     // text lines per list height: larger is smaller
    static constexpr double kSize2 = 45;
    static constexpr double kWidth1 = 2.5;
    static constexpr double kWidth2 = 4;
    static constexpr int32_t kDefaultMode = 3;
    static constexpr int32_t kResetMode = 6;     // set_mode(6) restores the default mode
    static constexpr int32_t kLineMode = 5;      // line and mesh plots: ELEVATION, GRID ( x ), histories

    uint8_t spectral = 1;        // palette value: the run's SPECTRAL_COLORS setting
    uint8_t palette_kind = 0;    // 0 colour, 1 MONO or GRAY, 2 BLACK
    int32_t font = 0;            // the run's plot font (FONT)
    int32_t font_family = 0;     // 1 SERIF, 0 SANSERIF
    int32_t font_style = 0;      // bits: 4 BOLD, 2 ITALIC
    double size1 = kSize1;
    double size2 = kSize2;
    double width1 = kWidth1;
    double width2 = kWidth2;
    int32_t mode = kDefaultMode;

    // Palette value and font given, the sizes from zeros (the defaults).
    void init(int palette_value, int run_font, int family, int style);
    // Mode 6 restores the default mode 3; any other mode is stored.
    void set_mode(int new_mode) { mode = new_mode == kResetMode ? kDefaultMode : new_mode; }
    // The drawing style of these choices: the palette kind and value, the face (the FONT
    // index when one is chosen, else the family: 0 sans serif, 1 serif), the style bits
    // as the weight, the sizes and widths, the tick mode.
    PlotStyle plot_style() const;
};

// The value range of one function: the specified bounds (none: +1e300 and -1e300), the
// data limits and where the data take them.
struct PlotRange {
    static constexpr double kNoLower = 1e300;
    static constexpr double kNoUpper = -1e300;

    double low = kNoLower;
    double data_min = 0;
    double high = kNoUpper;
    double data_max = 0;
    DPoint2 min_at;
    DPoint2 max_at;

    // All eight numbers 0.
    void zero() { *this = PlotRange{0, 0, 0, 0, {}, {}}; }
};

class Plot {
public:
    static constexpr uint8_t kVersion = 8;

    Plot();
    virtual ~Plot();
    Plot(const Plot&) = delete;
    Plot& operator=(const Plot&) = delete;

    // The second stage of every kind's constructor: the kind, the run and the run's
    // plot defaults.
    void Plot_init(int kind, PDEData* run);
    // A new plot of the same kind for mode `copy`, with the settings the descriptor
    // gave this one; source is this plot. Kinds without a class raise the internal
    // error "Unknown plot kind in Plot::replicate".
    std::unique_ptr<Plot> replicate(int copy) const;
    // Draws or writes the plot at a reporting point with two evaluators bound to the
    // current solution; draw is set when it is drawn for display.
    virtual void do_plot(bool draw, Evaluator& first, Evaluator& second) = 0;

    // ---- the plot list ----

    // Appends to the run's list and returns the new count, the plot's number.
    static int push(PlotList& list, std::unique_ptr<Plot> plot);
    // Capacity max(count, capacity), the plots kept; count set.
    static void resize(PlotList& list, int count, int capacity);
    // The curves, abscissas and draw counts of the stage histories (plot numbers in
    // stage_histories) into save, before the run context of a stage goes.
    static void save_histories(const PlotList& list, JobVectors& save, const NVector& stage_histories);
    // The saved data back into the new run's stage histories; a code that no longer
    // names a history able to hold it raises "Inconsistent History Restore".
    static void restore_histories(PlotList& list, const JobVectors& save, const NVector& stage_histories);

    PDEData* run = nullptr;            // the run context (plots die with it)
    int16_t thread_index = 0;          // the creating thread
    bool on_surface = false;
    bool alt_frame = false;
    bool export_flag = false;
    bool array_form = false;
    bool trace = false;
    bool show_minmax = false;
    uint8_t version = kVersion;
    bool dropout = false;
    bool lines_over = false;
    bool lines_only = false;
    bool fixed_range = false;
    uint8_t flux_spacing = 1;
    bool has_format = false;
    bool integrate = false;
    bool is_monitor = false;
    bool label_cells = false;
    bool label_nodes = false;
    bool matrix_form = false;
    bool merge = false;
    bool no_header = false;
    bool no_lines = false;
    bool norm = false;
    bool no_tags = false;
    bool no_tips = false;
    bool painted = false;
    bool paint_regions = false;
    bool print = false;                // PRINT or EXPORT
    bool print_only = false;
    bool show_mesh = false;
    bool has_versus = false;
    bool body_integral = false;
    uint8_t mode_layout = 0;           // histories of a modes run: 0, 1 modes as functions, 2 as ATs
    int16_t log_limit = 0;
    int16_t field_line_count = 0;
    uint16_t contour_count = 0;
    uint16_t print_points[3] = {};     // 0: the plot base's own counts
    int16_t list_number = 0;           // number in the run's PlotList
    uint16_t mode = 0;                 // eigenmode of this copy; 0 in a run without modes
    int16_t section_index = 0;         // position in its section's list
    uint16_t pane = 0;                 // 0: no pane
    uint16_t pen_width = 0;
    int16_t font = 0;
    uint16_t graphic_size[graphic_format::kCount] = {};    // PNG, SVG, JPEG, EMF, EPS; 0 not asked
    uint16_t graphic_value[graphic_format::kCount] = {};
    int32_t draw_count = 0;
    int32_t file_record = 0;           // record number in the plot file; 0 not written
    PlotBase* plot_base = nullptr;     // shared, not owned
    StageOwner<FDrawing> drawing;      // made with the drawing surface
    int32_t kind = 0;
    PlotStyleSettings style;
    PlotStyle page_style;              // the drawing's style, made from style at each set-up
    uint8_t log_axes = 0;              // 1 X, 2 Y, 4 value axis
    double window[4] = {};
    TextLoc statement_loc;
    TextLoc format_loc;
    BString output_name;
    BString file_name;
    BString format;
    BStringVector titles;              // the title first
    DVector level_list;
    PlotView view;
    PlotRange range;
    Tree* range_lo = nullptr;          // owned
    Tree* range_hi = nullptr;          // owned
    PlotRange range2;
    PlotRange range3;
    BStringVector report_labels;
    TreeVector2 report_exprs;
    TreeVector2 report_values;
    TreeVector functions;
    TreeVector2 function_forms;
    BStringVector function_labels;
    TreeVector at_exprs;
    BStringVector at_labels;
    IVector at_nodes;                  // per AT point a mesh node, 0 to evaluate
    BString abscissa_label;
    Tree* abscissa_expr = nullptr;     // owned
    DVector print_times;
    DPoint3Vector at_points;
    LVector fit_list;
    DVector2 function_data;
    DVector integrals;
    DVector levels;
    StageOwner<FaceList> faces;
    ViewPoint viewpoint;               // the view of the latest 3D drawing, made from view
    // Set once the user turned the plot's pane: the drawings keep the turned viewpoint
    // instead of making it again from view.
    bool viewpoint_turned = false;
    Bounds box3d;                      // the 3D box of the latest surface drawing
    const Plot* source = nullptr;      // the plot this one was copied from
    // Work areas of the kinds' drawing.
    LVector2 work_lists;
    LVector work_list;
    bool work_flag = false;
    DPoint2Vector work_points;
    DRect3 work_box;
    // Set by the clause actions: STAGES, ACUMESH, and the times of EXPORT ONLY.
    bool stages = false;
    bool acumesh = false;
    TreeVector zoom_trees;             // owned: the ZOOM window the plot base points at
    DVector export_only;
    // Set once the run has told the user why a PNG or JPEG of this plot is not written.
    bool bitmap_noted = false;
    bool emf_noted = false;            // the note that EMF is not written was given

    // ---- set-up, labels and ranges (plot_setup.cpp) ----

    // The first step of every do_plot: mode, draw count, fits, plot window, range trees,
    // pen width. Raises "No Pbase!" without a plot base and "Zero Range Specified!" at
    // the upper bound when the two bounds are equal.
    void plot_setup(bool draw, Evaluator& first, Evaluator& second);
    // plot_setup for a plot drawn over the plot mesh: links the plot base to this plot
    // and validates its mesh. False when the plot selects no cells: the empty page is
    // drawn (unless the plot only prints) and the caller returns.
    bool setup_mesh_plot(bool draw, Evaluator& first, Evaluator& second);
    // setup_mesh_plot, then the first function's values over the plot mesh, the window
    // and the integral of a value-surface plot (SURFACE, GLSURFACE). False when there is
    // nothing to draw: the empty page or the crash page is drawn.
    bool setup_value_surface(bool draw, Evaluator& first, Evaluator& second);
    // The header list (title, run date, version) and the footer list (status line,
    // the reports when with_reports is set, the integrals).
    void plot_labels(bool with_reports, Evaluator& e);
    // Widens range to the data and to a minimum width of 1e-4 of its magnitude and
    // applies the log floor; returns the adjusted level count.
    int ranger(PlotRange& range, int levels) const;
    // Clears each log bit of the first `axes` axes (X, Y, value) whose minimum is not
    // above 0, with a warning.
    void check_logs(int axes, double x_min, double y_min, double value_min);
    // Appends the position of every AT point to at_points.
    void get_atpoints(Evaluator& e);
    // The substitute pages: "EMPTY PLOT DOMAIN" on the data list, "ARITHMETIC ERROR" on
    // the list selected.
    void empty_plot(FDrawing& d);
    void plot_crash(FDrawing& d);

    // ---- records and graphic files (plot_records.cpp) ----

    // The plot's record in the run's plot file: four words, the title, 1 and the kind,
    // then the four saved lists with the ids 4n to 4n + 3 (n = file_record).
    void write_pgx();
    // The EPS and SVG files the plot asks for, named after the plot and its drawing.
    void check_bmp();

    // ---- print files and FORMAT lines (print_files.cpp) ----

    // Builds output_name: FILE when given, else the descriptor's name with the section
    // number (numbering 1: after the extension, 2: after "_", 0: none), then the run
    // suffix unless no_suffix, then the extension.
    void print_file_name(const char* extension, bool no_suffix, int numbering, int sequence);
    // The print file (".p") and the table file (".tbl"), made for writing or, merged
    // from the second print on, for appending (output_file.h); one that cannot be made
    // stops the run with "Can't open Export FILE" and its name and reason.
    std::unique_ptr<OutputFile> get_print_file(int sequence);
    std::unique_ptr<OutputFile> get_table_file(int sequence);
    // The batch program has no status pad: 0.
    int report_filename();
    // The "{" ... "}" block, unless NOHEADER.
    void print_header(FILE* file, int values);
    // The header line naming the fields of a FORMAT.
    void print_prototype(FILE* file, const BString& line_format, const TextLoc& place, int values);
    // One FORMAT line; an escape naming a value that does not exist raises "Illegal
    // Argument Index" at place.
    void print_point(FILE* file, const DPoint3& p, const DPoint3& q, const DVector& values,
                     const BString& line_format, double dist, double at_time, const TextLoc& place, bool exterior);

    // ---- summaries (summary_plot.cpp) ----

    // Draws the report page and writes its print file.
    void summary_plot(Evaluator& e);

    // ---- contour plots (contour_plot.cpp) ----

    // Legend, axes and contours (or bands) of one expression; count > 0 asks for that
    // many automatic levels written into levels, count <= 0 draws the explicit levels.
    // overlays: the expressions drawn over this one (0 or 1).
    void contour_plot(const double plot_window[4], PlotRange& r, const DVector& values, DVector& level_values,
                      int count, int overlays, Evaluator& e);
    // The overlaid expression's legend and contour lines, without new axes.
    void add_contour_plot(const double plot_window[4], PlotRange& r, const DVector& values, DVector& level_values,
                          int count);
    // The integral of nodal values over the plot mesh (over the body of revolution with
    // SURF_INTEGRATE or VOL_INTEGRATE in a cylindrical system, weighted on a surface).
    double integrate_2dplot(const DVector& values, const DVector& surface_weights);
    // Appends count field-line start points along a domain loop to at_points.
    void get_loop_points(int loop, int count, Evaluator& e);

    // ---- surface plots (surface_plot.cpp) ----

    // Legend, 3D box and the projected surface of function_data[1]; count > 0 asks for
    // that many automatic levels written into levels, count <= 0 draws the explicit
    // levels of level_source.
    void surface_plot(const DVector& level_source, int count);
    // The levels and the level legend of a surface into the label list: the explicit
    // levels of level_source, two levels for MESH, else count automatic (log) levels.
    void surface_legend(const DVector& level_source, bool explicit_levels, int count);
    // Projects the plot-mesh triangles through the viewpoint and draws them far to near.
    void show_surface(const DVector& values, const DVector& level_values, const PlotRange& r);
    // Legend and OpenGL records of function_data[1] (glsurface_plot.cpp): the values
    // scaled to the larger plane extent, coloured by level class, inside their box.
    void glsurface_plot(const DVector& level_source, int count);
    // Legend and OpenGL records of the plotted expression on the surface cells
    // (glcontour_plot.cpp): each face split into four coloured triangles, vertices by
    // region so that values may jump between regions, and the outlines unless NOLINES.
    // count > 0 asks for that many automatic levels written into level_values; count
    // <= 0 colours by the explicit levels in level_values.
    void glcontour_plot(const std::vector<DoPlot::SurfaceFace>& surface, Evaluator& e, DVector& level_values,
                        int count);
    // viewpoint := the plot's view, else the run's default view, else the default.
    void make_viewpoint();
    // "viewpoint(x,y,elevation)" of the eye, four digits each.
    static void view_string(BString& text, const ViewPoint& v);
    // Main thread, while the pane's panel holds the run's plot action lock: the plot
    // drawn again into its pane for the viewpoint the pane was turned to (a SURFACE
    // plot, or the stored face scene of a 3D GRID plot; any other kind is refused with a
    // pause question). A fault is logged and shown, and the pane is redrawn all the
    // same. The batch program never calls it.
    void redo_plot(void* pane_window);
    void redo_face_scene(FDrawing& d);

    // ---- vector plots (vector_plot.cpp) ----

    // Axes, arrows coloured by magnitude class, the boundary and the magnitude legend.
    void vector_plot(const double plot_window[4], const PlotRange& r, const DPoint2Vector& vectors,
                     DVector& level_values, int classes);

    // ---- mesh plots (mesh_plot.cpp) ----

    // The 2D grid of the two coordinate data vectors, window from their ranges unless
    // the base is zoomed or framed.
    void mesh_plot(double plot_window[4], const DVector2& data, const PlotRange& x_range, const PlotRange& y_range);

    // ---- the 2D grid print (print_2dplot.cpp) ----

    // The values on a regular grid over the window, one line of FORMAT per point or,
    // without FORMAT, the axis blocks and the rows of values 1; a point outside every
    // cell prints 0.
    void print_2dplotx(const double plot_window[4], const DVector2& data, int function_count,
                       const DPoint2Vector& components, int component_count, Evaluator& e);
    void print_2dplot(const double plot_window[4], const DVector2& data, int function_count, Evaluator& e);
    void print_vector_table(const double plot_window[4], const DPoint2Vector& components, Evaluator& e);

protected:
    // The levels of one contour drawing into level_values; the count.
    int contour_levels(const double plot_window[4], PlotRange& r, DVector& level_values, int count, bool paint);
    // A kind its class does not draw (a kind number no statement makes): an internal
    // error.
    [[noreturn]] void unknown_kind() const;
};

// A new plot of the class of a kind (DataExport for 13 to 19) for the run; kinds
// without a class raise "Unknown plot kind in Plot::replicate".
std::unique_ptr<Plot> make_plot(int kind, PDEData* run);
// A plot owned the way the run context owns its objects (the eigenvalue summary).
StageOwner<Plot> own_plot(std::unique_ptr<Plot> plot);
// The name, enclosed in double quotes when it holds one of "+-*()".
std::string quote_name(const BString& name);
// out := in scaled by factor about its centre.
void scale_rect(DRect2& out, const DRect2& in, double factor);

// The kinds drawn from a plot mesh keep one nested curve vector.
class ElevationPlot : public Plot {
public:
    ElevationPlot(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
    DVector2 curves;
};

class MeshPlot : public Plot {
public:
    MeshPlot(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
    // GRID ( x , y ): do_plot's 2D form (mesh_plot.cpp).
    void do_grid_xy(bool draw, Evaluator& first, Evaluator& second);
    // GRID ( x , y , z ): the mesh's 3D scene (mesh_plot3d.cpp).
    void do_grid_3d(bool draw, Evaluator& first, Evaluator& second);
    DVector2 curves;
};

class ContourPlot : public Plot {
public:
    ContourPlot(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
};

class SurfacePlot : public Plot {
public:
    SurfacePlot(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
};

class VectorPlot : public Plot {
public:
    VectorPlot(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
    DPoint2Vector arrows;
};

class HistoryPlot : public Plot {
public:
    static constexpr double kNoStart = static_cast<double>(-1e37f);   // the float -1e37 widened

    HistoryPlot(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
    // The value store of `rows` functions by `columns` AT points, each at least 1.
    void size_values(int rows, int columns);

    char abscissa_kind = 'X';          // 'T' time, 'S' stage, 'X' automatic
    DVector abscissa;
    DVector3 values;                   // per function, per AT point, the sampled values
    DVector2 curve_integrals;          // per function, one integral per AT point
    double after = kNoStart;
    double window_width = 0;
    double window_lo = 0;
    double window_hi = 0;
};

class SummaryPlot : public Plot {
public:
    SummaryPlot(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
};

class GLMeshPlot : public Plot {
public:
    GLMeshPlot(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
    // The OpenGL records of the surface cells displaced by the three coordinate
    // expressions, coloured by region or material (glmesh_plot.cpp).
    void glmesh_plot(const std::vector<DoPlot::SurfaceFace>& surface, Evaluator& e);
};

class GLContourPlot : public Plot {
public:
    GLContourPlot(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
};

class GLSurfacePlot : public Plot {
public:
    GLSurfacePlot(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
};
