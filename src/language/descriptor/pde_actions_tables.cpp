// The reduce actions of TABLE and TABLEDEF references and table modifiers. TABLE("file",
// names) defines one name from a TABLE file, TABLEDEF("file", name1, name2, ...) one
// name per DATA block of the file; SMOOTH, BLOCK or SPLINE in front of either says how
// the tables are interpolated. The reference opens the file and sets up its reader;
// the file is read and its tables finished when the reference is complete.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <memory>

#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/table.h"
#include "language/descriptor/table_reader.h"

using namespace pde_actions;

namespace {

TableReader& open_reader(PDEParserData& d) {
    if (!d.tablereader) exec_error("A TABLE reference without its reader");
    return *d.tablereader;
}

// ---- references ----

// 120: TABLE ( "file"
void start_table(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::start_table");
    PDEParserData& d = data_of(parser);
    v[0].text = v[2].text;
    TableList& list = d.table_list();
    Table* table = list.add(v[0].text);
    // The parse state holds the reader from now on, so that a file that fails to read
    // stays open while its error is shown.
    d.tablereader = std::make_shared<TableReader>(table);
    d.tablereader->bind(d.ctx, &list, v[0].loc);
    d.tablereader->open(v[0].text, &v[2].loc);
    v[0].tree = named_at(ops::tableval, table->index, nullptr, v[0].loc);
    v[0].count = table->index;
}

// 121: a name after the file name is the quantity the next axis stands for.
void table_override(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::table_override");
    const IDRecord* e = v[2].id;
    if (!e) return;
    int code = TableReader::dependency_code(*e);
    if (code == 0) v[2].loc.parse_error("Bad dependency selector");
    open_reader(data_of(parser)).name_dependency(code);   // a fourth name is dropped
}

// 122: TABLE ( name, TABLEDEF ( name
void file_name_expected(PDEParser&, PDEValue* v, int) { v[2].loc.parse_error("File Name Expected"); }

// 133: TABLEDEF ( "file"
void tabledef1(PDEParser& parser, PDEValue* v, int n) {
    TRACE("PDEParserActions::tabledef1");
    start_table(parser, v, n);
    v[0].index2 = 0;
}

// 134: each name of a TABLEDEF is defined by the next DATA block of the file; the first
// by the table the reference made.
void tabledef_names(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::tabledef_names");
    PDEParserData& d = data_of(parser);
    if (!v[2].id) return;
    TableReader& reader = open_reader(d);
    int number = v[0].count;
    if (v[0].index2 > 0) {
        TableList& list = d.table_list();
        BString name(list[number].name);
        Table* table = list.add(name);
        reader.add_target(*table);
        number = table->index;
    }
    v[0].index2 += 1;
    PDEValue reference;
    reference.loc = v[2].loc;
    reference.tree = named_at(ops::tableval, number, nullptr, v[2].loc);
    d.define_table(v[2], reference);
}

// ---- modifiers ----

// 128: SMOOTH ( s )
void smoothmod(PDEParser&, PDEValue* v, int) {
    TRACE("PDEParserActions::smoothmod");
    v[0].count = table_modifier::smooth;
    v[0].tree = take_tree(v[2]);
}

// 129: SMOOTH ( s1 , s2 )
void smoothmod2(PDEParser&, PDEValue* v, int) {
    TRACE("PDEParserActions::smoothmod2");
    v[0].count = table_modifier::smooth;
    v[0].tree = take_tree(v[2]);
    v[0].aux = take_tree(v[4]);
}

// 130: BLOCK
void block_default(PDEParser&, PDEValue* v, int) {
    v[0].count = table_modifier::block;
    v[0].tree = real_at(Table::kDefaultBlock, v[0].loc);
}

// 131: BLOCK ( f )
void block_fraction(PDEParser&, PDEValue* v, int) {
    v[0].count = table_modifier::block;
    v[0].tree = take_tree(v[2]);
}

// 132: SPLINE
void spline(PDEParser&, PDEValue* v, int) { v[0].count = table_modifier::spline; }

// ---- definitions ----

// 89: name = TABLE ( ... )
void tableq(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::tableq");
    PDEParserData& d = data_of(parser);
    PDEParserData::no_modifier(v[1]);
    d.complete_table(v[1], v[2]);
    d.define_table(v[0], v[2]);
}

// 90: name = modifier TABLE ( ... )
void modtableq(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::tableq");
    PDEParserData& d = data_of(parser);
    d.complete_table(v[2], v[3]);
    d.define_table(v[0], v[3]);
}

// 68: TABLEDEF ( ... ) in DEFINITIONS
void process_tabledef(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::process_tabledef");
    PDEValue none;
    data_of(parser).complete_table(none, v[1]);
    Free_Tree(&v[1].tree);   // each name has a node of its own
}

// 69: modifier TABLEDEF ( ... ); the tables' place starts at the modifier.
void modtabledefx(PDEParser& parser, PDEValue* v, int) {
    TRACE("PDEParserActions::modtabledefx");
    PDEValue& reference = v[2];
    reference.loc.start_line = v[1].loc.start_line;
    reference.loc.start_column = v[1].loc.start_column;
    data_of(parser).complete_table(v[1], reference);
    Free_Tree(&reference.tree);
}

}  // namespace

void install_table_actions(PDEActionTable& table) {
    table.set(68, process_tabledef);
    table.set(69, modtabledefx);
    table.set(89, tableq);
    table.set(90, modtableq);
    table.set(120, start_table);
    table.set(121, table_override);
    table.set(122, file_name_expected);
    table.set(128, smoothmod);
    table.set(129, smoothmod2);
    table.set(130, block_default);
    table.set(131, block_fraction);
    table.set(132, spline);
    table.set(133, tabledef1);
    table.set(134, tabledef_names);
}
