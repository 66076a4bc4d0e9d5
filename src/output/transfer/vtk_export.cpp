// VTK exports: the run's mesh, linearised into straight cells, with the items at its
// nodes, as a legacy ASCII unstructured grid. A node shared by several materials is
// written once per material, so that values may jump across material interfaces.
// VTK and VTKLIN write the same file. A legacy file holds one dataset, so a MERGE of
// several writes gives numbered files rather than a second dataset in one file.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/output_file.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_ops.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "output/transfer/data_export.h"
#include "output/transfer/export_mesh.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"

namespace {

using export_text::write_items;

constexpr int kValuesPerLine = 10;
constexpr int kVectorsPerLine = 5;
constexpr int kHeaderLimit = 255;   // a legacy header line holds at most 256 characters
constexpr double kClamp = 1e37;

// The VTK cell type of a straight geometry basis.
int vtk_cell_type(int basis) {
    switch (basis) {
        case basis_id::line2: return 3;
        case basis_id::line3: return 21;
        case basis_id::tri3: return 5;
        case basis_id::tri6: return 22;
        case basis_id::tet4: return 10;
        case basis_id::tet10: return 24;
        default: return 0;
    }
}

// The second header line: version, descriptor path and title in one line of at most
// 255 characters, the closing double quote included.
std::string header_line(const PDEData& run) {
    const DefinitionRecord* definitions = run.parse_link ? run.parse_link->definitions() : nullptr;
    std::string path = run.job_thread ? run.job_thread->descriptor_path.c_str()
                                      : format_text("%s%s.pde", run.script_folder.c_str(), run.script_name.c_str());
    std::string line = format_text("%s %s %s", global_data().short_title.c_str(), path.c_str(),
                                   definitions ? definitions->title.c_str() : "");
    for (char& c : line)
        if (static_cast<unsigned char>(c) < ' ' || c == 127) c = ' ';
    if (line.size() > kHeaderLimit - 1) line.resize(kHeaderLimit - 1);
    return line + "\"";
}

// A node of the plot mesh as one point of one material.
struct MaterialPoint {
    int material;
    int node;
};

// The points in material order, nodes in node order within a material.
std::vector<MaterialPoint> number_points(const PlotMesh& mesh) {
    // The nodes of the live cells by material, from the lowest material up, each once
    // (a node's stamp is the last material that took it); then sorted within each.
    int lowest = INT32_MAX;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (mesh.cellflags[c] & CellFlag::LIVE) lowest = std::min(lowest, mesh.cellmat[c]);
    std::vector<std::vector<int>> nodes_of;
    std::vector<std::vector<bool>> taken;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        const size_t m = static_cast<size_t>(mesh.cellmat[c] - lowest);
        if (m >= nodes_of.size()) nodes_of.resize(m + 1), taken.resize(m + 1);
        if (taken[m].empty()) taken[m].assign(static_cast<size_t>(mesh.nnodes) + 1, false);
        for (int k = 1; k <= mesh.dim + 1; ++k) {
            const int n = mesh.nodix(c, k);
            if (taken[m][static_cast<size_t>(n)]) continue;
            taken[m][static_cast<size_t>(n)] = true;
            nodes_of[m].push_back(n);
        }
    }
    std::vector<MaterialPoint> points;
    for (size_t m = 0; m < nodes_of.size(); ++m) {
        std::vector<int>& nodes = nodes_of[m];
        std::sort(nodes.begin(), nodes.end());
        for (int n : nodes) points.push_back({static_cast<int>(m) + lowest, n});
    }
    return points;
}

// The point numbers (from 0) of each node, by material: a node's points are few (one
// per material of its cells), so a short scan finds each.
class PointIndex {
public:
    PointIndex(const std::vector<MaterialPoint>& points, int nodes) : first_(static_cast<size_t>(nodes) + 2, 0) {
        for (const MaterialPoint& p : points) ++first_[static_cast<size_t>(p.node) + 1];
        for (size_t n = 1; n < first_.size(); ++n) first_[n] += first_[n - 1];
        entries_.resize(points.size());
        std::vector<int> next(first_.begin(), first_.end() - 1);
        for (size_t i = 0; i < points.size(); ++i)
            entries_[static_cast<size_t>(next[static_cast<size_t>(points[i].node)]++)] = {points[i].material,
                                                                                        static_cast<int>(i)};
    }
    int number(int material, int node) const {
        for (int j = first_[static_cast<size_t>(node)]; j < first_[static_cast<size_t>(node) + 1]; ++j)
            if (entries_[static_cast<size_t>(j)].material == material) return entries_[static_cast<size_t>(j)].point;
        return static_cast<int>(entries_.size());
    }

private:
    struct Entry {
        int material;
        int point;
    };
    std::vector<int> first_;   // by node: where its entries start
    std::vector<Entry> entries_;
};

// " %g" of the value: the shortest of fixed and exponent forms at six digits, as printf
// writes it.
void append_real(std::string& text, float value) {
    char buffer[32];
    buffer[0] = ' ';
    const auto end =
        std::to_chars(buffer + 1, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6).ptr;
    text.append(buffer, static_cast<size_t>(end - buffer));
}

// " %d" of the value.
void append_integer(std::string& text, int value) {
    char buffer[16];
    buffer[0] = ' ';
    const auto end = std::to_chars(buffer + 1, buffer + sizeof buffer, value).ptr;
    text.append(buffer, static_cast<size_t>(end - buffer));
}

// The first live cell of the node's list with the material.
int cell_of_material(const PlotMesh& mesh, int node, int material) {
    const LVector& cells = mesh.nodecells[node];
    for (int i = 1; i <= cells.length(); ++i) {
        const int c = cells[i];
        if (c > 0 && (mesh.cellflags[c] & CellFlag::LIVE) && mesh.cellmat[c] == material) return c;
    }
    return 0;
}

// Clamped to single precision, and 0 below the threshold.
float cleaned(double value, double threshold) {
    const float single = static_cast<float>(std::clamp(value, -kClamp, kClamp));
    return std::fabs(single) < threshold ? 0.0f : single;
}

// The item name as one word: blanks and non-printing characters become '_'.
std::string vtk_name(const BString& name) {
    std::string word = name.c_str();
    for (char& c : word)
        if (static_cast<unsigned char>(c) <= ' ' || c == 127) c = '_';
    return word.empty() ? std::string("_") : word;
}

// What an item evaluates to decides, not how it is written: grad(u), a definition of
// a vector and -grad(u) are vectors only once the analysis has expanded them into the
// forms the regions evaluate (index 1 on; index 0 is the item as written).
bool evaluates_to_vector(const std::vector<const Tree*>& forms) {
    for (size_t r = forms.size() > 1 ? 1 : 0; r < forms.size(); ++r)
        if (forms[r]) return forms[r]->valclass == vclass::Vector;
    return false;
}

// " %d" for items 1..count, ten to a line.
template <class Value>
void write_integer_rows(FILE* f, const Evaluator& e, CoreMesh& mesh, int count, Value value) {
    write_items(f, e, mesh, count, [&](std::string& text, int i) {
        append_integer(text, value(i));
        if (i % kValuesPerLine == 0 || i == count) text += '\n';
    });
}

}  // namespace

// The item at a node of a cell, evaluated in the cell's computational cell; a vector
// item's components, a scalar in x. The values are as evaluated: ExportMesh::value
// makes them fit for the file.
DPoint3 DataExport::item_value(ExportMesh& linear, const TransferItem& item, int cell, int node, bool vector,
                               Evaluator& e) {
    const Tree* form = item.form(linear.place(cell, node, e));
    if (!vector) return DPoint3{e.eval_root(form), 0, 0};
    DPoint3 v;
    e.eval_vec_root(v, form);
    return v;
}

bool DataExport::vtk_export(Evaluator& e) {
    TRACE_OWNED("DataExport::vtk_export", thread_index);
    return vtklin_export(e);
}

bool DataExport::vtklin_export(Evaluator& e) {
    TRACE_OWNED("DataExport::vtklin_export", thread_index);
    CompMesh& cmesh = *run->comp_mesh;
    ExportMesh linear(*this, cmesh);
    PlotMesh& mesh = linear.mesh();
    const int per_cell = mesh.dim + 1;
    const BasisDesc& straight = basis_descs[linear_basis[mesh.dim]];
    export_log(*run, format_text("VTKLIN_EXPORT %s nodespercell=%d\n", straight.name, per_cell));
    print_file_name(".vtk", false, 2, draw_count);
    report_filename();
    OutputFile out(output_name.c_str());
    out.create_or_raise("Can't Open VTK Output File");
    FILE* f = out.stream();
    std::fputs("# vtk DataFile Version 3.0\n", f);
    std::fprintf(f, "%s\n", header_line(*run).c_str());
    std::fputs("ASCII\n", f);
    const std::vector<MaterialPoint> points = number_points(mesh);
    const double extent_cutoff = sp_cutoff * linear.largest_extent();
    const int point_count = static_cast<int>(points.size());
    std::fprintf(f, "DATASET UNSTRUCTURED_GRID\nPOINTS %d float\n", point_count);
    write_items(f, e, cmesh, point_count, [&](std::string& text, int i) {
        const DPoint3& at = mesh.pos[points[static_cast<size_t>(i - 1)].node];
        append_real(text, cleaned(at.x, extent_cutoff));
        append_real(text, cleaned(at.y, extent_cutoff));
        append_real(text, cleaned(at.z, extent_cutoff));
        text += '\n';
    });
    LVector cells;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (mesh.cellflags[c] & CellFlag::LIVE) cells.push(c);
    std::fprintf(f, "CELLS %d %d\n", cells.length(), cells.length() * (per_cell + 1));
    const PointIndex index(points, mesh.nnodes);
    write_items(f, e, cmesh, cells.length(), [&](std::string& text, int i) {
        const int c = cells[i];
        append_integer(text, per_cell);
        for (int k = 1; k <= per_cell; ++k) append_integer(text, index.number(mesh.cellmat[c], mesh.nodix(c, k)));
        text += '\n';
    });
    const int type = vtk_cell_type(straight.id);
    std::fprintf(f, "CELL_TYPES %d\n", cells.length());
    write_integer_rows(f, e, cmesh, cells.length(), [&](int) { return type; });
    std::vector<TransferItem> items;
    collect_items(items);
    std::fprintf(f, "POINT_DATA %d\n", point_count);
    // Per point: its place in its material's run (from 1), and whether it ends the run.
    std::vector<int> place_in_run(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        place_in_run[i] = i > 0 && points[i - 1].material == points[i].material ? place_in_run[i - 1] + 1 : 1;
    auto ends_run = [&](size_t i) { return i + 1 == points.size() || points[i + 1].material != points[i].material; };
    std::vector<DPoint3> values(points.size());
    std::vector<double> thresholds(points.size());
    for (const TransferItem& item : items) {
        const bool vector = run->plot_select.vtk_vectors && evaluates_to_vector(item.forms);
        if (vector)
            std::fprintf(f, "VECTORS %s float\n", vtk_name(item.name).c_str());
        else
            std::fprintf(f, "SCALARS %s float\nLOOKUP_TABLE default\n", vtk_name(item.name).c_str());
        // The points' values on the job's workers; then, in point order, each made fit for
        // the file and the cleaning threshold of the largest so far.
        cell_ranges::run(e, cmesh, point_count, "vtk values", [&](Evaluator& w, int first, int last, int) {
            for (int j = first; j <= last; ++j) {
                const MaterialPoint& p = points[static_cast<size_t>(j - 1)];
                const int cell = cell_of_material(mesh, p.node, p.material);
                values[static_cast<size_t>(j - 1)] = item_value(linear, item, cell, p.node, vector, w);
            }
        });
        const std::string name = item.name.c_str();
        double largest = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            DPoint3& value = values[i];
            if (vector)
                value = DPoint3{linear.value(value.x, name), linear.value(value.y, name), linear.value(value.z, name)};
            else
                value = DPoint3{linear.value(value.x, name), 0, 0};
            const double size = vector ? std::sqrt(value.x * value.x + value.y * value.y + value.z * value.z)
                                       : std::fabs(value.x);
            largest = std::max(largest, size);
            thresholds[i] = sp_cutoff * largest;
        }
        write_items(f, e, cmesh, point_count, [&](std::string& text, int j) {
            const size_t i = static_cast<size_t>(j - 1);
            const DPoint3& value = values[i];
            const double threshold = thresholds[i];
            if (vector) {
                append_real(text, cleaned(value.x, threshold));
                append_real(text, cleaned(value.y, threshold));
                append_real(text, cleaned(value.z, threshold));
                text += "  ";
                if (place_in_run[i] % kVectorsPerLine == 0) text += '\n';
            } else {
                append_real(text, cleaned(value.x, threshold));
                if (place_in_run[i] % kValuesPerLine == 0) text += '\n';
            }
            if (ends_run(i)) text += '\n';
        });
        run->checkpoint();
    }
    std::fprintf(f, "CELL_DATA %d\nSCALARS material int\nLOOKUP_TABLE default\n", cells.length());
    write_integer_rows(f, e, cmesh, cells.length(), [&](int i) { return mesh.cellmat[cells[i]]; });
    out.commit_or_raise();
    return true;
}
