// The reduce actions of TABULATE definitions and coordinate ranges. A TABULATE builds a
// table inside the descriptor: name = TABULATE VERSUS x(values) FOR y(values) :
// expression, or the same with LIST(values) or LIST((row), ...) giving the data. The
// coordinate names are known quantities; inside the definition they stand for the
// table's arguments. The coordinate ranges also serve the VERSUS forms of ARRAY and
// MATRIX definitions.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <cstdint>

#include "baselib/runtime/sym_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/table.h"
#include "language/descriptor/table_reader.h"

using namespace pde_actions;

namespace {

constexpr const char* kInternalName = "Internal";   // the name of every tabulated table

Table& tabulated(PDEParserData& d) {
    if (!d.curtable) exec_error("A TABULATE definition without its table");
    return *d.curtable;
}

// The grid may not outgrow what a table file may declare.
void check_points(const Table& t, int more, const TextLoc& place) {
    auto points = static_cast<uint64_t>(more);
    for (int a = 1; a <= t.dimension; ++a) points *= static_cast<uint64_t>(t.points(a));
    if (points > TableReader::kMaxPoints)
        place.parse_error(format_text("Too many table points [%llu] of at most [%llu]",
                                      static_cast<unsigned long long>(points),
                                      static_cast<unsigned long long>(TableReader::kMaxPoints))
                              .c_str());
}

// ---- the reference ----

// 123: TABULATE
void start_tabulate(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::start_tabulate");
    PDEParserData& d = data_of(parser);
    Table* t = d.table_list().add(BString(kInternalName));
    t->place = v[0].loc;
    d.curtable = t;
    v[0].tree = named_at(ops::tableval, t->index, nullptr, v[0].loc);
    v[0].count = t->index;
    // The coordinate names declared next live in a table of their own.
    d.global_table();
    d.scopes->nest();
    d.nargs = 0;
    for (int j = 1; j < PDEParserData::kTableSlots; ++j) {
        d.tablesources[j] = nullptr;
        d.tablenames[j] = nullptr;
    }
    d.tablecoords = true;
    // The sizes of an earlier ARRAY or MATRIX do not bind the rows of a LIST here.
    d.arraylen = 0;
    d.matrixcols = 0;
}

// 124: VERSUS or FOR a coordinate range
void start_tabulate_vs(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::start_tabulate_vs");
    Table& t = tabulated(data_of(parser));
    PDEValue& range = v[2];
    DVector& values = range.numbers;
    if (t.dimension >= Table::kAxes) range.loc.parse_error("Too many TABLE coordinates (at most 3)");
    if (values.length() == 0) range.loc.parse_error("Empty List");
    for (int i = 2; i <= values.length(); ++i)
        if (values[i - 1] >= values[i]) range.loc.parse_error("Table Coordinates must be ascending");
    check_points(t, values.length(), range.loc);
    t.dimension += 1;
    t.coordinates[t.dimension].move_from(values);
}

// ---- coordinate ranges ----

// The values of an ARRAY definition, each a constant.
void array_values(PDEParserData& d, const PDEValue& array, DVector& values) {
    const IDRecord* e = array.id;
    if (!e || e->kind != idkind::ArrayName) array.loc.parse_error("Name is not an ARRAY");
    const TreeVector& elements = definitions_of(d).parameters[e->index].elements;
    values.resize(elements.count(), 0);
    for (int i = 1; i <= elements.count(); ++i) {
        double x = 0;
        if (!elements[i] || !d.if_constant(elements[i], x)) array.loc.parse_error("A Constant value is required");
        values[i] = x;
    }
}

// 125: name ( values )
void coordrange_list(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::coordrange_list");
    PDEParserData& d = data_of(parser);
    d.tabulation_arg(v[0]);
    TreeVector& list = v[2].trees;
    DVector& values = v[0].numbers;
    values.resize(list.count(), 0);
    for (int i = 1; i <= list.count(); ++i) values[i] = d.constize(list[i], v[2].loc, false);
    list.release(true);
}

// 126: name ( array )
void coordrange_array_map(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::coordrange_array_map");
    PDEParserData& d = data_of(parser);
    d.tabulation_arg(v[0]);
    array_values(d, v[2], v[0].numbers);
}

// 127: array (the coordinate and the array have one name)
void coordrange_array(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::coordrange_array");
    PDEParserData& d = data_of(parser);
    d.tabulation_arg(v[0]);
    array_values(d, v[0], v[0].numbers);
}

// ---- definitions ----

// 83: name = TABULATE ... : expression
void assign_tabulate(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::assign_tabulate");
    PDEParserData& d = data_of(parser);
    PDEParserData::no_modifier(v[1]);
    d.process_tabulate(v[1], v[2], v[4]);
    d.define_table(v[0], v[2]);
}

// 84: name = modifier TABULATE ... : expression
void assign_modtabulate(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::assign_modtabulate");
    PDEParserData& d = data_of(parser);
    d.process_tabulate(v[2], v[3], v[5]);
    d.define_table(v[0], v[3]);
}

// 85: name = TABULATE ... : LIST ( values )
void assign_tabulatelist(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::assign_tabulatelist");
    PDEParserData& d = data_of(parser);
    PDEParserData::no_modifier(v[1]);
    d.process_tabulatelist(v[1], v[2], v[6]);
    d.define_table(v[0], v[2]);
}

// 86: name = modifier TABULATE ... : LIST ( values )
void assign_modtabulatelist(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::assign_modtabulatelist");
    PDEParserData& d = data_of(parser);
    d.process_tabulatelist(v[2], v[3], v[7]);
    d.define_table(v[0], v[3]);
}

// 87: name = TABULATE ... : LIST ( (row), (row), ... )
void assign_tabulategrid(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::assign_tabulategrid");
    PDEParserData& d = data_of(parser);
    PDEParserData::no_modifier(v[1]);
    d.process_tabulategrid(v[1], v[2], v[6]);
    d.define_table(v[0], v[2]);
}

// 88: name = modifier TABULATE ... : LIST ( (row), (row), ... )
void assign_modtabulategrid(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::assign_modtabulategrid");
    PDEParserData& d = data_of(parser);
    d.process_tabulategrid(v[2], v[3], v[7]);
    d.define_table(v[0], v[3]);
}

}  // namespace

void install_tabulate_actions(PDEActionTable& table) {
    table.set(83, assign_tabulate);
    table.set(84, assign_modtabulate);
    table.set(85, assign_tabulatelist);
    table.set(86, assign_modtabulatelist);
    table.set(87, assign_tabulategrid);
    table.set(88, assign_modtabulategrid);
    table.set(123, start_tabulate);
    table.set(124, start_tabulate_vs);
    table.set(125, coordrange_list);
    table.set(126, coordrange_array_map);
    table.set(127, coordrange_array);
}
