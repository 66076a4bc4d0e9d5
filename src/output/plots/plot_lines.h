// The drawing, integrals and print file of a plot over a one-dimensional path (an
// ELEVATION, or the 1D GRID plot), called by their do_plot after the path is valid and
// its data are evaluated (line_path.h).
#pragma once

class DVector;
class DVector2;
class Evaluator;
class Plot;
class PlotBase;
struct LinePath;
struct DRect2;
struct PlotRange;

namespace plot_lines {

// The page: the path map and key (lineout_labeling), axes over the path's abscissa
// range and the data range, the curves and the path labels under the axis.
void elevation(Plot& plot, PlotRange& range, DVector2& data);
// The label list: the mesh outline with the path numbered, the titles and the key.
void lineout_labeling(Plot& plot, PlotBase& base);
// One integral per curve along the path; over the body of revolution in a
// cylindrical problem when the plot asks for it.
void integrate_1dplot(Plot& plot, DVector& integrals, const DVector2& data);
// The integral of the linear interpolant of values over the path's cells, times that
// of weights when there are weights.
double integrate_nodal(const LinePath& path, const DVector& values, const DVector& weights);
// The print file: the abscissas and each curve's values, at the path nodes or at the
// plot's count of print points, or one FORMAT line per point.
void print_lineout(Plot& plot, const DVector2& data, const DVector& integrals);

// ---- curves against a common abscissa (array_plot.cpp) ----

// The integral of y (1-based, at least two values) over the abscissas x: parabolas
// through successive triples, a trapezoid for a last single interval.
double simpsint(const DVector& x, const double* y);
// Axes over rect with a 5% margin (a flat range: 1e-4 of its value unless RANGE gives
// a lower bound), clipped to their frame, then the curves: curve i in colour i of
// colours, tagged by the digit 1 at group_position and its letter at curve_position
// (0: no such character); NOTAGS tags none.
void line_plot(Plot& plot, const DRect2& rect, const DVector& x, const DVector2& curves, const char* x_title,
               int group_position, int curve_position, int colours);
// More curves on the axes of line_plot: the group character given, curve i in colour
// colour_offset + i of colours.
void add_line_plot(Plot& plot, const DVector& x, const DVector2& curves, char group, int group_position,
                   int curve_position, int colour_offset, int colours);
// An ELEVATION of ARRAY values: each array a curve against the VERSUS array or, without
// one, the index 1..n of the first; arrays of another length raise "ARRAYS are
// different length (%d : %d)" at the plot. Prints and integrates the arrays when asked.
void array_plot(Plot& plot, PlotRange& range, Evaluator& e);

}  // namespace plot_lines
