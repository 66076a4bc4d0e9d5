// TABLE values at the current point, the entries of an indexed table (t[i]), and the
// values read from TRANSFER files. A table is looked up at the values of its own axis
// keys (a coordinate, the time, a variable or a definition) unless a point is given; a
// look-up outside the table still returns the table's value there and leaves the range
// error for the run context to report.
#include <cmath>

#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "language/descriptor/table.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "output/transfer/transfer_reader.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr double kTransferTolerance = 0.001;
constexpr double kTransferNudge = 0.001;   // of the way to the current cell's centre

}  // namespace

// Look-ups write only what a table shares by design between the workers that read it
// (its search hints, which are atomic, and the spline's clamping of its own argument).
Table& Evaluator::table_record(const Tree* node) {
    const ParameterList* list = parameters();
    const ParameterTables* tables = list ? list->tables() : nullptr;
    if (!tables || node->index < 1 || node->index > tables->count()) raise_error(node, "Illegal Table Reference");
    return const_cast<Table&>(*tables->table(node->index));
}

double Evaluator::eval_table(const Tree* node, const DPoint3* point) {
    Table& table = table_record(node);
    if (table.spline_flag && table.dimension == 3) raise_error(node, "3D Spline not implemented");
    DPoint3 at;
    if (point) {
        at = *point;
    } else {
        double keys[Table::kAxes] = {};
        for (int k = 0; k < Table::kAxes; ++k) keys[k] = table.dependency[k] ? coord_key(table.dependency[k]) : 0;
        at = DPoint3{keys[0], keys[1], keys[2]};
    }
    Table::LookupRange range;
    double value = table.lookup(at, node->dc1, node->dc2, range);
    if (range.outside > 0 && run && run->check_tables)
        run->set_table_error(range.outside, range.point.x, range.point.y, range.point.z, &table,
                             error_root ? error_root : node);
    return value;
}

double Evaluator::table_entry(const Tree* node) {
    Table& table = table_record(node);
    if (table.spline_flag) raise_error(node, "Illegal Table Reference");
    int index[Table::kAxes] = {};
    for (int k = 1; k <= table.dimension && k <= Table::kAxes; ++k) {
        double i = std::trunc(eval(node->leaf(k)));
        if (!(i >= 1 && i <= table.points(k))) raise_error(node, "Illegal Index");
        index[k - 1] = static_cast<int>(i);
    }
    switch (table.dimension) {
        case 1: return table.values1[index[0]];
        case 2: return table.values2[index[1]][index[0]];
        case 3: return table.values3[index[2]][index[1]][index[0]];
        default: raise_error(node, "Illegal Table Reference");
    }
}

// An imported item at the current point: a global item's stored value, a field item
// interpolated in the reader's own mesh. Each thread has its own element for the
// readers' meshes; the readers themselves are only read.
double Evaluator::eval_transfer(const Tree* node, bool nudge) {
    const int number = node->index;
    if (!run || number < 1 || number > static_cast<int>(run->transfers.size()))
        raise_error(node, "Illegal TRANSFER Reference");
    const Transfer& reader = *run->transfers[static_cast<size_t>(number - 1)];
    const int item = node->idat;
    if (item < 1 || item > reader.nitems) raise_error(node, "No Data For This Name");
    if (!reader.isfieldvar[static_cast<size_t>(item - 1)]) return reader.gdata[static_cast<size_t>(item - 1)];
    thread_local Element scratch;
    if (scratch.mesh != reader.mesh.get() || scratch.ubasis != reader.mesh->ubasis) scratch.attach(*reader.mesh);
    // The nudged point only chooses the cell (the one on the current cell's side of a
    // border between cells); the value is the one at the point itself.
    const DPoint3 at = locator ? locator->point : DPoint3{};
    DPoint3 point = at;
    if (nudge && element.cell > 0) {
        element.centroid();
        point.x += (element.center.x - point.x) * kTransferNudge;
        point.y += (element.center.y - point.y) * kTransferNudge;
        point.z += (element.center.z - point.z) * kTransferNudge;
    }
    Finder& finder = reader.mesh->finder();
    int cell = finder.find_cell(scratch.locator, point, true, 0, 0, kTransferTolerance);
    if (cell <= 0 && nudge) cell = finder.find_cell(scratch.locator, at, true, 0, 0, kTransferTolerance);
    if (cell <= 0) {
        if (run->job_thread)
            run->job_thread->log_line(format_text("TRANSFER %d, ITEM %d, basis %s, tag=(%d,%d,%d,%d)\n", number, item,
                                                  reader.mesh->ubasis->name, node->dc1, node->dc2, node->dc3, node->du1)
                                          .c_str());
        raise_error(node, format_text("Evaluation Point (%g, %g, %g)\n is Outside TRANSFER Mesh", at.x, at.y, at.z)
                              .c_str());
    }
    reader.mesh->load_element(scratch, cell);
    scratch.locator.localize(at);
    reader.load_tslice(scratch, item, cell);
    return scratch.locator.interpolate_derivative(node->dc1, node->dc2, node->dc3, scratch.tslice);
}
