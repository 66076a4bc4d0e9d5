// The CDF export: the values of a list of expressions on a regular grid over the plot
// domain's box, as a netCDF classic file (cdf_writer.h). A coordinate variable per
// axis, one variable per item over the axes (the last axis fastest), and in a time,
// staged or modes run an unlimited record dimension with one record per write. Each
// item carries "valid_range", the smallest and largest value written so far, and
// "missing_value", which the points outside the mesh hold.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "output/transfer/cdf_writer.h"
#include "output/transfer/data_export.h"
#include "output/transfer/table_export.h"
#include "run/front_end.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"

namespace {

// A CDF file that could not be made or completed stops the run, with its name and the
// system's reason; the file of that name stays as it was.
[[noreturn]] void raise_cdf_failure(const char* text, const BString& path, const CDF& writer) {
    throw RTException(format_text("%s %s: %s", text, path.c_str(), writer.error_text().c_str()).c_str(), stop_exec);
}

constexpr double kSearchTolerance = 0.01;
constexpr float kMissing = 1e37f;       // the value of a point outside the mesh
constexpr double kRangeShare = 0.99;    // the first valid_range: +-0.99 of the missing value
constexpr int kTimeName = 6;            // the run's name of time among its coordinate names

// A run parsed again for each stage makes its exports again, so a file kept under one
// name would be created anew by each stage.
bool rebuilt_each_stage(const PDEData& run) {
    return run.stagegrid || (run.parse_link && run.parse_link->record().staged_time);
}

// The record dimension's name: none in a run of one steady solve.
std::string record_name(const PDEData& run) {
    if (run.time_dependent)
        return run.coordinate_names.length() >= kTimeName ? run.coordinate_names[kTimeName].c_str() : "T";
    if (run.stage_count > 1) return "Stage";
    if (run.eigenvalue) return "Mode";
    return "";
}

double record_value(const PDEData& run) {
    if (run.time_dependent) return run.time;
    if (run.stage_count > 1) return run.stage;
    return run.current_mode;
}

bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

// The grid of the export over its box: point counts (1 for an axis not present), the
// low corner and the steps, the coordinate names.
struct DataExport::CdfGrid {
    int axes = 1;
    int count[3] = {1, 1, 1};
    double low[3] = {};
    double step[3] = {};
    std::string names[3];
    int type = CDF::nc_float;

    double coordinate(int axis, int i) const { return low[axis] + i * step[axis]; }
};

DataExport& DataExport::cdf_owner() {
    auto* owner = dynamic_cast<DataExport*>(const_cast<Plot*>(source));
    return owner ? *owner : *this;
}

DataExport::CdfGrid DataExport::cdf_grid(Evaluator& e, const CompMesh& mesh) {
    PlotBase& base = *plot_base;
    base.get_zoombox(e);
    DRect3 box = base.zoombox;
    if (!(box.x1 > box.x0)) box = mesh.bbox;
    const double lows[3] = {box.x0, box.y0, box.z0};
    const double highs[3] = {box.x1, box.y1, box.z1};
    int32_t* sizes[3] = {&base.npointx, &base.npointy, &base.npointz};
    CdfGrid grid;
    grid.axes = std::clamp(mesh.dim, 1, 3);
    grid.type = run->cdfdouble ? CDF::nc_double : CDF::nc_float;
    for (int axis = 0; axis < grid.axes; ++axis) {
        int n = *sizes[axis] > 0 ? *sizes[axis] : *sizes[0];
        n = std::max(n, 1);
        *sizes[axis] = n;
        grid.count[axis] = n;
        grid.low[axis] = lows[axis];
        // One point has no step: it lies at the low side.
        if (n > 1) grid.step[axis] = (highs[axis] - lows[axis]) / (n - 1);
        grid.names[axis] = axis < run->coordinate_names.length() ? run->coordinate_names[axis + 1].c_str() : "";
    }
    return grid;
}

// Every variable of a netCDF file has its own name: an item may not take the name of a
// coordinate, of the record dimension or of an item before it (names are compared as
// the descriptor compares them, in any case).
void DataExport::check_cdf_names(const std::vector<TransferItem>& items, const std::vector<std::string>& taken) const {
    std::vector<std::string> names = taken;
    for (const TransferItem& item : items) {
        const std::string name = item.name.c_str();
        for (const std::string& other : names)
            if (same_name(name, other))
                statement_loc.parse_error(format_text("CDF variable name %s is used twice", name.c_str()).c_str());
        names.push_back(name);
    }
}

bool DataExport::cdf_init(CDF& writer, const CdfGrid& grid, const std::vector<TransferItem>& items) {
    TRACE_OWNED("DataExport::cdf_init", thread_index);
    const std::string record = record_name(*run);
    std::vector<std::string> taken(grid.names, grid.names + grid.axes);
    if (!record.empty()) taken.push_back(record);
    check_cdf_names(items, taken);
    print_file_name(".cdf", !rebuilt_each_stage(*run), 2, draw_count);
    if (!writer.open(output_name.c_str())) raise_cdf_failure("Can't open CDF output file", output_name, writer);
    const DefinitionRecord* definitions = run->parse_link ? run->parse_link->definitions() : nullptr;
    writer.add_text(0, "title", definitions ? definitions->title.c_str() : "");
    std::vector<int> data_dimensions;
    if (!record.empty()) {
        const int d = writer.add_dimension(record.c_str(), 0);
        writer.add_variable(record.c_str(), grid.type, {d});
        data_dimensions.push_back(d);
    }
    for (int axis = 0; axis < grid.axes; ++axis) {
        const int d = writer.add_dimension(grid.names[axis].c_str(), grid.count[axis]);
        writer.add_variable(grid.names[axis].c_str(), grid.type, {d});
        data_dimensions.push_back(d);
    }
    const double missing = kMissing;
    for (const TransferItem& item : items) {
        const int v = writer.add_variable(item.name.c_str(), grid.type, data_dimensions);
        writer.add_doubles(v, "valid_range", -kRangeShare * missing, kRangeShare * missing);
        writer.add_doubles(v, "missing_value", missing);
        writer.item_variables.push_back(v);
        writer.item_minima.push_back(kMissing);
        writer.item_maxima.push_back(-kMissing);
    }
    if (!writer.write_header(0)) raise_cdf_failure("CDF Initialization Failure", output_name, writer);
    DVector axis_values;
    for (int axis = 0; axis < grid.axes; ++axis) {
        axis_values.resize(grid.count[axis], grid.count[axis]);
        for (int i = 0; i < grid.count[axis]; ++i) axis_values[i + 1] = grid.coordinate(axis, i);
        writer.put_values(grid.type, axis_values);
    }
    return true;
}

// Per item, x slowest, one vector over the fastest axis at a time. The cells found for
// the first item serve the others.
void DataExport::write_cdf_values(CDF& writer, const CdfGrid& grid, const std::vector<TransferItem>& items,
                                  CompMesh& mesh, Evaluator& e) {
    TablePoints search(mesh, kSearchTolerance);
    const int fast = grid.axes - 1;
    const int length = grid.count[fast];
    const int outer = grid.axes == 1 ? 1 : grid.count[0] * (grid.axes == 3 ? grid.count[1] : 1);   // vectors per item
    std::vector<int> held(static_cast<size_t>(outer) * static_cast<size_t>(length), -1);   // -1 not searched yet
    DVector row;
    row.resize(length, length);
    for (size_t k = 0; k < items.size(); ++k) {
        double& low = writer.item_minima[k];
        double& high = writer.item_maxima[k];
        size_t at = 0;
        for (int line = 0; line < outer; ++line) {
            for (int f = 0; f < length; ++f, ++at) {
                int index[3] = {0, 0, 0};
                if (grid.axes == 1) {
                    index[0] = f;
                } else {
                    index[fast] = f;
                    index[0] = grid.axes == 3 ? line / grid.count[1] : line;
                    if (grid.axes == 3) index[1] = line % grid.count[1];
                }
                const DPoint3 p{grid.coordinate(0, index[0]), grid.coordinate(1, index[1]),
                                grid.coordinate(2, index[2])};
                if (held[at] < 0)
                    held[at] = search.locate(e, p);
                else if (held[at] > 0)
                    search.load(e, held[at], p);
                double value = kMissing;
                if (held[at] > 0) {
                    const double exact = e.eval_root(items[k].form(mesh.cellreg[held[at]]));
                    // The range is that of the values as stored.
                    value = grid.type == CDF::nc_double ? exact : static_cast<float>(exact);
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
                row[f + 1] = value;
            }
            writer.put_values(grid.type, row);
            // Check in after each x line (2D) or x plane (3D).
            if (grid.axes < 3 || (line + 1) % grid.count[1] == 0) run->checkpoint();
        }
    }
}

bool DataExport::cdf_export(Evaluator& e) {
    TRACE_OWNED("DataExport::cdf_export", thread_index);
    CompMesh* mesh = run->comp_mesh.get();
    if (!mesh || !plot_base) return false;
    if (mesh->dim == 3 && plot_base->onsurface > 0) under_construction();
    DataExport& owner = cdf_owner();
    const CdfGrid grid = cdf_grid(e, *mesh);
    std::vector<TransferItem> items;
    collect_items(items);
    if (draw_count <= 1 || !owner.cdf) {
        owner.cdf = std::make_unique<CDF>();
        if (!cdf_init(*owner.cdf, grid, items)) {
            owner.cdf.reset();
            return false;
        }
    }
    CDF& writer = *owner.cdf;
    report_filename();
    const bool records = !record_name(*run).empty();
    if (records) {
        if (grid.type == CDF::nc_double)
            writer.put_double(record_value(*run));
        else
            writer.put_float(static_cast<float>(record_value(*run)));
    }
    write_cdf_values(writer, grid, items, *mesh, e);
    writer.flush();
    writer.set_rewrite();
    for (size_t k = 0; k < writer.item_variables.size(); ++k)
        writer.add_doubles(writer.item_variables[k], "valid_range", writer.item_minima[k], writer.item_maxima[k]);
    if (!writer.write_header(records ? draw_count : 0)) raise_cdf_failure("CDF Header Error", output_name, writer);
    return true;
}

void DataExport::close_cdf_files(PDEData& run) {
    if (!run.plots) return;
    const DataExport* failed = nullptr;
    for (int k = 1; k <= run.export_list.length(); ++k) {
        auto* data = dynamic_cast<DataExport*>(&run.plots->at(run.export_list[k]));
        if (!data || data->kind != plot_kind::cdf || data->source || !data->cdf) continue;
        CDF& writer = *data->cdf;
        // A write that failed was reported when it failed.
        const bool reported = writer.failed() || !writer.is_open();
        if (writer.close() || reported) continue;
        if (!failed) failed = data;
    }
    if (failed) raise_cdf_failure("CDF Header Error", failed->output_name, *failed->cdf);
}
