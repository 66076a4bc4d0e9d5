// LinePath: the one-dimensional plot mesh of an ELEVATION or 1D GRID plot, and the
// builders that make it from a plot base's path. A node stands for a point of the path:
// its abscissa is the distance from the path's first point (a 1D grid plot: the node's
// own x) and its physical point is where the plotted functions are evaluated. A cell
// joins two nodes and names the computational cell that holds it; runs of linked cells
// are drawn as one polyline, gaps of the path (outside the domain) separate them.
//
//     if (plotbase::validate_1d_plotmesh(base, mesh, e)) {
//         const LinePath& path = *base.line_path;   // nodes in ascending abscissa
//         ...
//     }
//
// Node and cell numbers start at 1. The path is owned by the plot base and rebuilt by
// the first validation after the base goes stale.
#pragma once

#include <cstdint>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"

class CoreMesh;
class Evaluator;
class PDEData;
class PlotBase;

// runmark of a node.
namespace run_mark {
constexpr uint8_t kSkipped = 0;   // in no cell: not drawn
constexpr uint8_t kInside = 1;
constexpr uint8_t kFirst = 2;     // first node of a run
constexpr uint8_t kLast = 3;      // last node of a run
}  // namespace run_mark

struct LinePath {
    // ---- nodes ----
    DVector abscissa;        // s of each node
    DPoint3Vector refpos;    // the physical point
    LVector bdid;            // 1 for a node placed on a region or mesh boundary
    LVector kmap;            // build data: the cell holding the node, -nearest outside
    LVector rmap;            // build data: that cell's region, 0 outside
    BVector runmark;
    // ---- cells ----
    LVector first;           // first node
    LVector second;          // second node
    LVector refcell;         // the computational cell the functions are evaluated in
    BVector refside;         // local side of refcell on a boundary path; 0 elsewhere
    LVector next;            // the next cell along the path, 0 none
    LVector previous;        // the previous cell, 0 none

    int node_count() const { return abscissa.length(); }
    int cell_count() const { return first.length(); }
    // A node at abscissa s standing for point p, not in any cell; returns its number.
    int add_node(double s, const DPoint3& p, int cell, int region);
    // A cell from node a to node b evaluated in computational cell c; returns its number.
    int add_cell(int a, int b, int c);
    // Splits cell c at a new node: c keeps its first node, a new cell from the node to
    // c's old second node follows it, with c's reference cell and side. Returns the
    // new cell.
    int split_cell(int c, int node);
    // Nodes renumbered in ascending abscissa (ties keep their order), cells renumbered
    // through it; nodes of pathnodes too.
    void order_nodes(LVector& pathnodes);
    // Nodes in no cell dropped, the others renumbered in order.
    void drop_loose_nodes(LVector& pathnodes);
    // runmark from the cell links: 1, 2 at the first node of a run, 3 at its last.
    void mark_runs();
};

namespace plotbase {

// The straight path FROM/TO of the base: epoint1, epoint2, edir, eleng, the axis tag
// of a path near an axis and the planes that contain it. Equal points raise "ZERO
// Length Plot Axis" at the plot statement.
void fromtopoints(PlotBase& base, Evaluator& e);
// The cells a straight path may meet marked in cellmarks (and their nodes and sides).
void map_lineplot_cells(PlotBase& base, const CoreMesh& mesh);
// The straight path sampled at order x npointx intervals, split at region crossings
// and ordered; nothing when the product is at most 1 or no cell is met.
void skewer_cells_overlay(PlotBase& base, CoreMesh& mesh, Evaluator& e);
// The live cells of a 1D mesh as the path (a 1D GRID plot).
void plotgrid_1d(PlotBase& base, const CoreMesh& mesh);
// The path along boundary loop onloop of a 2D domain (boundary_path.cpp): the mesh
// sides of each edge kept by the region selection, cut into cells of at most eleng /
// npointx; an edge whose sides no cell takes raises "Plot path selects no cells!".
// Returns the node count.
int trace_loop(PlotBase& base, CoreMesh& mesh);
// Widens the x range of fitbox by one node at point p, abscissa s.
void boxer1(PlotBase& base, const DPoint3& p, double s);
// The abscissa drawn for node v: the distance or a coordinate of its point, by the
// axis tag; its natural logarithm when asked.
double plot_spot(const PlotBase& base, int v, bool logarithmic);
// 'x' or 'y', the axis of a cylindrical problem; 0 in other coordinates.
char cylinder_axis(const PDEData* run);
// Up-to-date path of a 1D plot base: true when it holds a path with at least two nodes
// and a cell. FROM/TO in a 1D problem is clipped to the mesh; without it the whole
// mesh is the path.
bool validate_1d_plotmesh(PlotBase& base, CoreMesh& mesh, Evaluator& e);

}  // namespace plotbase

class Drawing;
struct PlotRange;
class DVector2;
class DPoint2Vector;
class TreeVector2;

namespace plotbase {

// One value vector per plotted function at the nodes of the path, each node evaluated
// in the first cell that holds it, with the form of that cell's region; the data range
// takes the extremes and the abscissas where they are. Evaluation errors are raised at
// the failing expression; other is the evaluator across a jump boundary.
bool build_lineout_data(PlotBase& base, CoreMesh& mesh, DVector2& data, PlotRange& range, const TreeVector2& forms,
                        Evaluator& e, Evaluator& other);
// The data of a 1D GRID plot: node numbers 1..n, each node's abscissa the value of
// the coordinate expression there; the range only grows (0 to n).
void build_meshplot1(PlotBase& base, CoreMesh& mesh, DVector2& data, PlotRange& range, const TreeVector2& forms,
                     Evaluator& e);
// The curves against the abscissa, one colour and tag per function, broken where the
// path is; values under a logarithmic value axis are raised to the floor; carets at
// the joints of a boundary path, at caret_height.
void show_lineout(PlotBase& base, Drawing& d, DVector2& data, DPoint2Vector& placed, bool no_tags, bool log_values,
                  double floor, double caret_height);

}  // namespace plotbase
