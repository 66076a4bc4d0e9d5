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

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "run/stage_owner.h"
#include "solve/formulation/cell_ranges.h"

class CompMesh;
class CoreMesh;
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

// The text of the mesh exports, formatted on the job's workers and written in order:
//
//     export_text::write_items(f, e, mesh, count, [&](std::string& text, int i) {
//         export_text::append(text, " %g", value[i]);
//     });
namespace export_text {

// Appends the text of one printf format of at most 63 characters.
template <class... Values>
void append(std::string& text, const char* format, Values... values) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    text.append(buffer, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1)));
}

constexpr int kBlockItems = 65536;   // the items whose text is held at a time

// The text of items 1..count, format(text, i) appending item i's, formatted by ranges of
// items (cell_ranges.h) with e's pool and written to f in item order, a block at a time:
// the bytes are those of formatting the items one after another.
template <class Format>
void write_items(FILE* f, const Evaluator& e, CoreMesh& mesh, int count, Format format) {
    std::vector<std::string> texts(static_cast<size_t>(cell_ranges::block_stage_count(count, kBlockItems)));
    cell_ranges::run_in_blocks(
        e, mesh, count, kBlockItems, "export text",
        [&](Evaluator&, int first, int last, int stage) {
            std::string& text = texts[static_cast<size_t>(stage)];
            text.clear();
            for (int i = first; i <= last; ++i) format(text, i);
        },
        [&](int stages) {
            for (int k = 0; k < stages; ++k) {
                const std::string& text = texts[static_cast<size_t>(k)];
                std::fwrite(text.data(), 1, text.size(), f);
            }
        });
}

}  // namespace export_text
