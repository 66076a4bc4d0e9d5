// The drawing, integrals and print file of a plot over a one-dimensional path (an
// ELEVATION, or the 1D GRID plot), called by their do_plot after the path is valid and
// its data are evaluated (line_path.h).
#pragma once

class DVector;
class DVector2;
class Plot;
class PlotBase;
struct LinePath;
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

}  // namespace plot_lines
