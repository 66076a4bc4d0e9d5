// The TABLE export: the values of a list of expressions on a regular grid over the
// plot domain, as the ".tbl" text file that TABLE definitions read back. Without a
// FORMAT the file holds the axis blocks and one DATA block per item; with a FORMAT one
// line per grid point. Points that no cell holds get the value 0.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "geometry/mesh/locator.h"
#include "output/plots/plot_base.h"
#include "output/transfer/data_export.h"
#include "output/transfer/table_export.h"
#include "run/front_end.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kDigits = 12;
constexpr int kWidth = 15;
constexpr int kPerLine = 5;
constexpr double kBlockTolerance = 0.01;    // the cell search of the axis-and-block layout
constexpr double kFormatTolerance = 0.1;    // the cell search of FORMAT lines

double axis_of(const DRect3& box, int axis, bool high) {
    const double low_side[3] = {box.x0, box.y0, box.z0};
    const double high_side[3] = {box.x1, box.y1, box.z1};
    return high ? high_side[axis] : low_side[axis];
}

}  // namespace

// The box of a cell's vertices widened so that it holds every point whose smallest
// reference coordinate exceeds -tolerance: on a straight cell that region is the cell
// scaled by 1 + 3 tolerance about its centre; the curved sides of a warped cell stray
// from their chords by at most their bulge, and the margin takes twice that.
DRect3 CellBoxGrid::cell_box(int c) const {
    DRect3 box;
    box.reset();
    for (int k = 1; k <= mesh_.nverts; ++k) box.add_point(mesh_.pos[mesh_.nodix(c, k)]);
    double reach = (2 * tolerance_ + 1e-9) * std::hypot(box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0);
    const bool bulged = mesh_.dim == 2 && mesh_.curved && mesh_.validsides && (mesh_.cellflags[c] & CellFlag::WARPED);
    for (int k = 1; bulged && k <= mesh_.dim + 1; ++k) {
        int s = mesh_.sidix(c, k);
        if (s >= 1 && s <= mesh_.bulge.length()) reach += 2 * std::hypot(mesh_.bulge[s].x, mesh_.bulge[s].y);
    }
    box.x0 -= reach, box.y0 -= reach, box.z0 -= reach;
    box.x1 += reach, box.y1 += reach, box.z1 += reach;
    return box;
}

CellBoxGrid::CellBoxGrid(CoreMesh& mesh, double tolerance) : mesh_(mesh), tolerance_(tolerance) {
    auto live = [&](int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; };
    int cells = 0;
    all_.reset();
    for (int c = 1; c <= mesh.ncells; ++c)
        if (live(c)) {
            all_.merge(cell_box(c));
            ++cells;
        }
    if (cells == 0) return;
    // About one bucket per cell over the axes the mesh spans.
    const int axes = std::clamp(mesh.dim, 1, 3);
    double content = 1;
    for (int axis = 0; axis < axes; ++axis) content *= axis_of(all_, axis, true) - axis_of(all_, axis, false);
    const double size = std::pow(content / cells, 1.0 / axes);
    int total = 1;
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = axis_of(all_, axis, true) - axis_of(all_, axis, false);
        const bool used = axis < axes && size > 0 && extent > 0;
        count_[axis] = used ? std::clamp(static_cast<int>(std::ceil(extent / size)), 1, 4096) : 1;
        size_[axis] = used ? extent / count_[axis] : 1;
        total *= count_[axis];
    }
    // Two more passes (the boxes are cheaper to make again than to keep): the bucket
    // counts, then the lists.
    first_.assign(static_cast<size_t>(total) + 1, 0);
    for (int c = 1; c <= mesh.ncells; ++c)
        if (live(c)) each_bucket(cell_box(c), [&](int b) { ++first_[static_cast<size_t>(b) + 1]; });
    for (int b = 0; b < total; ++b) first_[static_cast<size_t>(b) + 1] += first_[static_cast<size_t>(b)];
    cells_.resize(static_cast<size_t>(first_[static_cast<size_t>(total)]));
    std::vector<int> fill(first_.begin(), first_.end() - 1);
    for (int c = 1; c <= mesh.ncells; ++c)
        if (live(c)) each_bucket(cell_box(c), [&](int b) { cells_[static_cast<size_t>(fill[b]++)] = c; });
}

template <class Visit>
void CellBoxGrid::each_bucket(const DRect3& box, Visit visit) const {
    int from[3], to[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double origin = axis_of(all_, axis, false);
        auto index = [&](double at) {
            return std::clamp(static_cast<int>((at - origin) / size_[axis]), 0, count_[axis] - 1);
        };
        from[axis] = index(axis_of(box, axis, false));
        to[axis] = index(axis_of(box, axis, true));
    }
    for (int k = from[2]; k <= to[2]; ++k)
        for (int j = from[1]; j <= to[1]; ++j)
            for (int i = from[0]; i <= to[0]; ++i) visit((k * count_[1] + j) * count_[0] + i);
}

int CellBoxGrid::bucket_of(const DPoint3& point) const {
    const double place[3] = {point.x, point.y, point.z};
    int bucket = 0;
    for (int axis = 2; axis >= 0; --axis) {
        const double low = axis_of(all_, axis, false);
        if (!(place[axis] >= low && place[axis] <= axis_of(all_, axis, true))) return -1;
        const int i = std::clamp(static_cast<int>((place[axis] - low) / size_[axis]), 0, count_[axis] - 1);
        bucket = bucket * count_[axis] + i;
    }
    return bucket;
}

int CellBoxGrid::holding_cell(Locator& locator, const DPoint3& point) const {
    if (first_.empty()) return 0;
    const int bucket = bucket_of(point);
    if (bucket < 0) return 0;
    for (int k = first_[static_cast<size_t>(bucket)]; k < first_[static_cast<size_t>(bucket) + 1]; ++k) {
        const int c = cells_[static_cast<size_t>(k)];
        locator.point = point;
        if (mesh_.cell_min_coordinate(c, locator) > -tolerance_) return c;
    }
    return 0;
}

TablePoints::TablePoints(CompMesh& mesh, double tolerance)
    : mesh_(mesh), tolerance_(tolerance), near_(mesh, tolerance) {
    Finder::build_finder(mesh.finder(), mesh, "table_export");
}

int TablePoints::locate(Evaluator& e, const DPoint3& point) {
    Locator& locator = e.element.locator;
    int c = mesh_.finder().find_cell(locator, point, false, 0, 0, tolerance_);
    if (c <= 0) c = near_.holding_cell(locator, point);
    if (c > 0) load(e, c, point);
    return c;
}

void TablePoints::load(Evaluator& e, int c, const DPoint3& point) {
    mesh_.load_element(e.element, c);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
    e.element.locator.localize(point);
}

// The grid of the export: counts and steps per axis, the point of an index triple.
struct DataExport::TableGrid {
    int count[3] = {1, 1, 1};
    double low[3] = {};
    double step[3] = {};

    int points() const { return count[0] * count[1] * count[2]; }
    double coordinate(int axis, int i) const { return low[axis] + i * step[axis]; }
    DPoint3 point(int i, int j, int k) const { return {coordinate(0, i), coordinate(1, j), coordinate(2, k)}; }
};

namespace {

// One number of an axis or a row: twelve digits in a field of 15, five to a line.
class NumberLines {
public:
    explicit NumberLines(FILE* file) : file_(file) {}
    void put(double value) {
        format_number(text_, kDigits, false, false, value);
        std::fprintf(file_, "%*s", kWidth, text_.c_str());
        if (++on_line_ == kPerLine) end_line();
    }
    // Ends a line that holds numbers.
    void end_line() {
        if (on_line_ > 0) std::fputc('\n', file_);
        on_line_ = 0;
    }

private:
    FILE* file_;
    BString text_;
    int on_line_ = 0;
};

}  // namespace

bool DataExport::table_export(Evaluator& e) {
    TRACE_OWNED("DataExport::table_export", thread_index);
    CompMesh* mesh = run->comp_mesh.get();
    if (!mesh || !plot_base) return false;
    PlotBase& base = *plot_base;
    base.get_zoombox(e);
    if (mesh->dim == 3 && base.onsurface > 0) {
        Dialog::warndlg(nullptr, "TABLE on Surface not yet implemented.");
        return false;
    }
    DRect3 box = base.zoombox;
    if (!(box.x1 > box.x0)) box = mesh->bbox;
    const TableGrid grid = table_grid(box, mesh->dim);
    std::vector<TransferItem> items;
    collect_items(items);
    std::unique_ptr<OutputFile> out = get_table_file(draw_count);
    FILE* file = out->stream();
    report_filename();
    if (!(merge && draw_count > 1)) print_header(file, 0);
    if (has_format)
        write_table_lines(file, items, grid, *mesh, e);
    else
        write_table_blocks(file, items, grid, *mesh, e);
    out->commit_or_raise();
    return true;
}

DataExport::TableGrid DataExport::table_grid(const DRect3& box, int dim) const {
    const int32_t given[3] = {plot_base->npointx, plot_base->npointy, plot_base->npointz};
    TableGrid grid;
    for (int axis = 0; axis < std::clamp(dim, 1, 3); ++axis) {
        int n = print_points[axis] > 0 ? print_points[axis] : given[axis];
        if (n < 1 && axis > 0) n = grid.count[0];
        grid.count[axis] = std::max(n, 1);
        grid.low[axis] = axis_of(box, axis, false);
        // One point has no step: it lies at the low side.
        if (grid.count[axis] > 1) grid.step[axis] = (axis_of(box, axis, true) - grid.low[axis]) / (grid.count[axis] - 1);
    }
    return grid;
}

// The axis blocks, then per item its DATA block: the rows of values, an empty line
// after each. The cells found for the first item serve the others.
void DataExport::write_table_blocks(FILE* f, const std::vector<TransferItem>& items, const TableGrid& grid,
                                    CompMesh& mesh, Evaluator& e) {
    const int dim = std::clamp(mesh.dim, 1, 3);
    NumberLines numbers(f);
    for (int axis = 0; axis < dim; ++axis) {
        const char* name = axis < run->coordinate_names.length() ? run->coordinate_names[axis + 1].c_str() : "";
        std::fprintf(f, "\n %s %d\n", name, grid.count[axis]);
        for (int i = 0; i < grid.count[axis]; ++i) numbers.put(grid.coordinate(axis, i));
        numbers.end_line();
    }
    TablePoints search(mesh, kBlockTolerance);
    std::vector<int> held(static_cast<size_t>(grid.points()), -1);   // -1 not searched yet
    for (const TransferItem& item : items) {
        std::fprintf(f, "\n DATA { %s }\n", item.name.c_str());
        size_t at = 0;
        for (int k = 0; k < grid.count[2]; ++k)
            for (int j = 0; j < grid.count[1]; ++j) {
                for (int i = 0; i < grid.count[0]; ++i, ++at) {
                    const DPoint3 p = grid.point(i, j, k);
                    if (held[at] < 0)
                        held[at] = search.locate(e, p);
                    else if (held[at] > 0)
                        search.load(e, held[at], p);
                    numbers.put(held[at] > 0 ? e.eval_root(item.form(mesh.cellreg[held[at]])) : 0.0);
                }
                numbers.end_line();
                std::fputc('\n', f);
                run->checkpoint();
            }
    }
}

// One FORMAT line per grid point with the values of every item; a point outside the
// mesh has zero values, and with DROPOUT its line is marked exterior.
void DataExport::write_table_lines(FILE* f, const std::vector<TransferItem>& items, const TableGrid& grid,
                                   CompMesh& mesh, Evaluator& e) {
    TablePoints search(mesh, kFormatTolerance);
    const int count = static_cast<int>(items.size());
    DVector values;
    values.resize(count, count);
    for (int k = 0; k < grid.count[2]; ++k)
        for (int j = 0; j < grid.count[1]; ++j) {
            for (int i = 0; i < grid.count[0]; ++i) {
                const DPoint3 p = grid.point(i, j, k);
                const int c = search.locate(e, p);
                for (int q = 1; q <= count; ++q)
                    values[q] = c > 0 ? e.eval_root(items[static_cast<size_t>(q - 1)].form(mesh.cellreg[c])) : 0.0;
                print_point(f, p, p, values, format, 0, run->time, format_loc, dropout && c <= 0);
            }
            run->checkpoint();
        }
}
