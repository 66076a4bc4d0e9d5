// The plot kinds and the keyword tables of plot options: the kind numbers that fix a
// plot's class, section and drawing; the graphic-file formats in the order of a plot's
// graphic_size and graphic_value pairs; and the axis keywords that set its log-scale
// bits. The descriptor actions, the plot records and the dispatcher all read these.
#pragma once

#include <cstdint>

namespace plot_kind {

// Kind numbers. Kind 9 names no plot; 13 to 19 are the data exports.
enum Kind : int {
    none = 0,
    elevation = 1,      // ELEVATION: values along a path
    mesh_count = 2,     // mesh form with one expression, "Mesh Node Count"
    grid_xy = 3,        // GRID (x, y)
    grid_2d_scene = 4,  // GRID (x, y, z) in a 2D problem: the mesh as a 3D scene
    grid_3d = 5,        // GRID (x, y, z) in a 3D problem
    contour = 6,        // CONTOUR and its field-line forms
    surface = 7,        // SURFACE
    vector = 8,         // VECTOR
    unused = 9,
    history = 10,       // HISTORY, TIME_HISTORY, STAGE_HISTORY
    summary = 11,       // SUMMARY, first form
    modal_summary = 12, // SUMMARY, second form (MODAL SUMMARY), always listed
    cdf = 13,           // netCDF export
    tecplot = 14,       // TECPLOT and ACUMESH
    table = 15,         // TABLE
    transfer = 16,      // TRANSFER, TRANSFER6, TRANSFER7
    vtk = 17,
    vtk_linear = 18,    // VTKLIN
    restart = 19,       // the restart TRANSFER file
    gl_grid = 20,       // GLGRID
    gl_contour = 21,    // GLCONTOUR
    gl_surface = 22,    // GLSURFACE
};

constexpr int kFirstExport = cdf;
constexpr int kLastExport = restart;
constexpr int kLastKind = gl_surface;

// One row per kind: its number, the class that draws it and the trace name of its
// drawing operation; null names for kinds without a class.
struct KindRow {
    int kind;
    const char* class_name;
    const char* draw_trace;
};

// Indexed by kind number, 0 to kLastKind.
inline constexpr KindRow kKinds[] = {
    {none, nullptr, nullptr},
    {elevation, "ElevationPlot", "Plot::do_plot(ElevationPlot)"},
    {mesh_count, "MeshPlot", "Plot::do_plot(MeshPlot)"},
    {grid_xy, "MeshPlot", "Plot::do_plot(MeshPlot)"},
    {grid_2d_scene, "MeshPlot", "Plot::do_plot(MeshPlot)"},
    {grid_3d, "MeshPlot", "Plot::do_plot(MeshPlot)"},
    {contour, "ContourPlot", "Plot::do_plot(ContourPlot)"},
    {surface, "SurfacePlot", "Plot::do_plot(SurfacePlot)"},
    {vector, "VectorPlot", "Plot::do_plot(VectorPlot)"},
    {unused, nullptr, nullptr},
    {history, "HistoryPlot", "Plot::do_plot(HistoryPlot)"},
    {summary, "SummaryPlot", "Plot::do_plot(SummaryPlot)"},
    {modal_summary, "SummaryPlot", "Plot::do_plot(SummaryPlot)"},
    {cdf, "DataExport", "DataExport::do_plot"},
    {tecplot, "DataExport", "DataExport::do_plot"},
    {table, "DataExport", "DataExport::do_plot"},
    {transfer, "DataExport", "DataExport::do_plot"},
    {vtk, "DataExport", "DataExport::do_plot"},
    {vtk_linear, "DataExport", "DataExport::do_plot"},
    {restart, "DataExport", "DataExport::do_plot"},
    {gl_grid, "GLMeshPlot", "Plot::do_plot(GLMeshPlot)"},
    {gl_contour, "GLContourPlot", "Plot::do_plot(GLContourPlot)"},
    {gl_surface, "GLSurfacePlot", "Plot::do_plot(GLSurfacePlot)"},
};

// A kind number that has a class.
inline bool has_class(int kind) { return kind > 0 && kind <= kLastKind && kKinds[kind].class_name != nullptr; }
// The data exports 13 to 19.
inline bool is_export(int kind) { return kind >= kFirstExport && kind <= kLastExport; }
// The export kinds that have no pane and no plot-file record: 13 to 18.
inline bool is_file_export(int kind) { return kind >= kFirstExport && kind < restart; }
// Kinds whose value axis is Y, so that LOG sets bit 2 rather than bit 4.
inline bool value_axis_is_y(int kind) { return kind == elevation || kind == history; }

}  // namespace plot_kind

namespace graphic_format {

// The graphic files a plot may ask for, in the order of its graphic_size and
// graphic_value pairs.
enum Format : int { png = 0, svg = 1, jpeg = 2, emf = 3, eps = 4 };
constexpr int kCount = 5;
constexpr uint16_t kBareSize = 2048;   // the keyword alone

struct FormatRow {
    const char* name;
    int format;
};

// Names compared without regard to case; JPG and JPEG share the JPEG pair.
inline constexpr FormatRow kFormats[] = {
    {"PNG", png}, {"SVG", svg}, {"JPG", jpeg}, {"JPEG", jpeg}, {"EMF", emf}, {"EPS", eps},
};

// The format of a name, or -1 for a name that is none.
int find(const char* name);

}  // namespace graphic_format

namespace log_axes {

// Log-scale bits of a plot: 1 X, 2 Y, 4 the value axis (Z).
constexpr uint8_t kX = 1;
constexpr uint8_t kY = 2;
constexpr uint8_t kZ = 4;
// Stands for "the value axis": bit 2 for kinds 1 and 10, bit 4 for the others.
constexpr int kValueAxis = -1;

struct AxisRow {
    const char* keyword;
    int bits;
};

inline constexpr AxisRow kAxes[] = {
    {"LOG", kValueAxis},  {"LINLOG", kValueAxis}, {"LINLIN", 0},    {"LINLINLIN", 0},
    {"LOGLIN", 1},        {"LOGLINLIN", 1},       {"LINLOGLIN", 2}, {"LOGLOGLIN", 3},
    {"LINLINLOG", 4},     {"LOGLINLOG", 5},       {"LINLOGLOG", 6}, {"LOGLOG", 7},
    {"LOGLOGLOG", 7},
};

// The bits a keyword (any case) sets on a plot of the given kind; -1 when the keyword
// is no axis keyword.
int bits_for(const char* keyword, int kind);

}  // namespace log_axes
