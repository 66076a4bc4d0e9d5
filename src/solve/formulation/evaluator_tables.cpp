// TABLE values at the current point, the entries of an indexed table (t[i]), and the
// values read from TRANSFER files. A table is looked up at the values of its own axis
// keys (a coordinate, the time, a variable or a definition) unless a point is given; a
// look-up outside the table still returns the table's value there and leaves the range
// error for the run context to report.
#include <cmath>

#include "language/descriptor/table.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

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

double Evaluator::eval_transfer(const Tree* node, bool) {
    raise_error(node, "TRANSFER data is not available in this build");
}
