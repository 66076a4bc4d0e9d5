// ExportMesh: the run's computational mesh copied into a plot mesh of straight cells
// for the exports that write a mesh with nodal values (Tecplot, VTK). A higher-order
// or curved mesh is linearised into sub-cells first, so a P3 triangle becomes nine.
// Values are evaluated at a plot node through its plot cell's computational cell.
//
//     ExportMesh linear(export_plot, *run->comp_mesh);
//     int region = linear.place(cell, node, e);        // e's cell loaded, node localised
//     double v = linear.value(e.eval_root(tree), name);
//
// The copy belongs to the export and goes with it; the plot base's own plot mesh, which
// other plots of an equal domain may share, is not touched.
#pragma once

#include <string>

#include "run/stage_owner.h"

class CompMesh;
class Evaluator;
class PDEData;
class Plot;
class PlotMesh;

class ExportMesh {
public:
    // The copy of the whole mesh, linearised with the mesh's interpolation basis.
    ExportMesh(Plot& plot, CompMesh& mesh);
    ~ExportMesh();
    ExportMesh(const ExportMesh&) = delete;
    ExportMesh& operator=(const ExportMesh&) = delete;

    PlotMesh& mesh() { return *mesh_; }
    // The largest extent of the box around the computational mesh's nodes.
    double largest_extent() const;
    // Loads the computational cell of plot cell c into e and localises plot node n's
    // reference point in it; the cell's region, which picks the item's form. With
    // off_axis a point closer to the symmetry axis of a cylindrical system than the
    // domain's point tolerance is taken at that distance (where 1/r is finite).
    int place(int c, int n, Evaluator& e, bool off_axis = false);
    // A value bound for the file: a value that is not a number becomes 0, logged once
    // per item and write with the item's name.
    double value(double v, const std::string& item);

private:
    PDEData& run_;
    CompMesh& source_;
    StageOwner<PlotMesh> mesh_;
    std::string last_logged_;
};

// A line to the debug file of the calling job's thread.
void export_log(PDEData& run, const std::string& line);
