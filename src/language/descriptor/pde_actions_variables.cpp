// The reduce actions of the VARIABLES and GLOBAL VARIABLES sections and of TITLE:
// plain, array, complex and vector variables, the moving-mesh coordinate variables and
// the qualifiers of a variable (threshold, error weight, order, interpolation).
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <cmath>

#include "language/expressions/modifier.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"

using namespace pde_actions;

namespace {

ParseRecord& record_of(PDEParser& parser) { return data_of(parser).ctx->record(); }

void title(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    definitions_of(d).title = v[1].text;
    d.curregion = 0;
    d.analyzer->simpflag = 0;
    d.section = pde_section::none;
}

void variables_paragraph(PDEParser&, PDEValue*, int) {}

void variables(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (record_of(parser).variable_count > 0) v[0].loc.parse_error("This SECTION may not be duplicated");
    d.section = pde_section::variables;
}

void global_variables(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (d.section != pde_section::variables) v[1].loc.parse_error("Section Must follow VARIABLES");
    d.section = pde_section::global_variables;
}

void declare_variable(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    IDRecord* e = v[0].id;
    if ((e && e->kind != idkind::Nullid) || (e && pde_symbols::find(d.global_table(), e->name())))
        v[0].loc.parse_error("Name has already been defined");
    d.newvar(v[0], v[0].loc);
    definitions_of(d).last_variable_place = v[0].loc;
}

VariableSettings& last_variable(PDEParser& parser) {
    return definitions_of(parser).variable(record_of(parser).last_variable);
}

void threshold_literal(PDEParser& parser, PDEValue* v, int) {
    VariableSettings& s = last_variable(parser);
    s.threshold = v[1].number;
    s.threshold_set = true;
}

void interpolation(PDEParser& parser, PDEValue* v, int) {
    const BString& q = v[1].id ? v[1].id->name() : v[1].text;
    int kind = q == "SIMPLEX" || q == "LINEAR" ? 1 : q == "QUADRATIC" ? 2 : q == "CUBIC" ? 3 : 0;
    if (kind == 0) v[1].loc.parse_error("Illegal Qualifier");
    last_variable(parser).interpolation = kind;
}

void named_qualifier(PDEParser& parser, PDEValue* v, int) {
    const BString& q = v[1].id ? v[1].id->name() : v[1].text;
    double value = data_of(parser).constize(v[2], false);
    VariableSettings& s = last_variable(parser);
    if (q == "THRESHOLD") {
        s.threshold_set = true;
        s.threshold = value;
    } else if (q == "ERRWEIGHT") {
        s.error_weight = value;
    } else if (q == "ORDER") {
        s.order = static_cast<int>(std::trunc(value));
    } else {
        v[1].loc.parse_error("Illegal Qualifier");
    }
}

// name = ARRAY [n]: the variable declared for the name becomes element 1, and
// elements 2 to n become variables of their own.
void variable_array(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    ParseRecord& r = record_of(parser);
    DefinitionRecord& defs = definitions_of(d);
    IDRecord* e = v[0].id;
    if (!e || (e->kind != idkind::Variable && e->kind != idkind::Global))
        v[0].loc.parse_error("Name has already been defined");
    int former = e->kind;
    int number = e->index;
    int n = static_cast<int>(std::trunc(d.constize(v[4], false)));
    // The array name keeps no placeholder of its own: element 1 takes the variable.
    Free_Tree(&e->value);
    e->kind = former == idkind::Variable ? idkind::VariableArray : idkind::GlobalArray;
    e->size = static_cast<uint16_t>(n);
    SymTable& global = d.global_table();
    int previous = number;
    for (int i = 1; i <= n; ++i) {
        BString name(format_text("%s_%d", e->name().c_str(), i).c_str());
        if (pde_symbols::find(global, name)) v[0].loc.parse_error("Name has already been defined");
        auto* element = static_cast<IDRecord*>(global.insert(new IDRecord(name)));
        if (i == 1) {
            Tree* zero = Tree::allocate();
            zero->init(ops::realzero);
            element->set_entry(former, number, 0, 0, zero);
            element->size = static_cast<uint16_t>(n);
            r.variable_names[number] = name;
            continue;
        }
        PDEValue value;
        value.id = element;
        int created = d.newvar(value, v[0].loc);
        VariableSettings before = defs.variable(previous);
        VariableSettings& now = defs.variable(created);
        now.threshold_set = before.threshold_set;
        now.threshold = before.threshold;
        previous = created;
    }
}

void complex_variable(PDEParser& parser, PDEValue* v, int) { data_of(parser).complexvars(v[0], v[4], v[6]); }

// The component values: names or numbers; a missing one is passed as none.
void vector_variable(PDEParser& parser, PDEValue* v, int n) {
    PDEValue* c[3] = {&v[4], n >= 7 ? &v[6] : nullptr, n >= 9 ? &v[8] : nullptr};
    data_of(parser).vectorvar(v[0], c[0], c[1], c[2]);
}

void move_warning(PDEParser& parser, PDEValue*, int) { data_of(parser).build_coords(); }

void moving_coordinate(PDEParser& parser, PDEValue* v, int) {
    IDRecord* c = v[4].id;
    if (!c || c->kind != idkind::Coordinate) v[4].loc.parse_error("Coordinate Name Required");
    DefinitionRecord& defs = definitions_of(parser);
    int variable = record_of(parser).last_variable;
    defs.variable(variable).moving_coordinate = c->index;
    if (c->index >= 1 && c->index <= 3) defs.moving_variable[c->index] = variable;
    defs.moving_mesh = true;
    // A mover declaration turns the mesh motion on, as SELECT MOVING does.
    if (RunLink* link = data_of(parser).ctx->run_link()) link->selectors().moving = 1;
}

}  // namespace

void install_variable_actions(PDEActionTable& table) {
    table.set(15, variables_paragraph);
    table.set(19, title);
    table.set(53, variables);
    table.set(54, global_variables);
    table.set(55, variable_array);
    table.set(56, complex_variable);
    table.set(57, vector_variable);
    table.set(58, vector_variable);
    table.set(59, vector_variable);
    table.set(60, moving_coordinate);
    table.set(61, declare_variable);
    table.set(62, threshold_literal);
    table.set(63, interpolation);
    table.set(64, named_qualifier);
    table.set(65, move_warning);
}
