// The reduce actions of materials, boundary-condition groups and kinds, EXPLICIT.
// A BC statement takes effect at once through the parse state's BC methods, or,
// inside a named BC group, is recorded in the group and replayed where it is used.
// Materials and groups are looked up when used, ignoring case; their headers match
// names exactly.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/tree_builders.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/metric.h"

using namespace pde_actions;

namespace {

// Index of the name in the list (exact, or ignoring case), else 0.
int find_name(const BStringVector& names, const BString& name, bool ignore_case) {
    for (int i = 1; i <= names.length(); ++i)
        if (ignore_case ? names[i].compare_nocase(name) == 0 : names[i] == name) return i;
    return 0;
}

bool moves_mesh(PDEParserData& d, int variable) { return definitions_of(d).variable(variable).moving_coordinate != 0; }

// The variables a name stands for: a variable, the elements of an array, the two
// parts of a complex variable, the components of a vector variable.
std::vector<int> variables_of(const IDRecord* e) {
    std::vector<int> list;
    switch (e->kind) {
        case idkind::Variable: list.push_back(e->index); break;
        case idkind::VariableArray:
            for (int k = 0; k < e->size; ++k) list.push_back(e->index + k);
            break;
        case idkind::ComplexVariable: list = {e->index, e->index + 1}; break;
        case idkind::VectorVariable:
            for (int i = 1; i <= 3; ++i)
                if (e->component_flags[i]) list.push_back(e->component_flags[i]);
            break;
        default: break;
    }
    return list;
}

// Grows a tree list to n slots, the new ones empty.
void grow_slots(TreeVector& list, int n) {
    if (list.count() < n) list.resize(n, n);
}

// Stores the tree in slot i of the list, freeing the one it replaces.
void store_tree(TreeVector& list, int i, Tree* tree) {
    grow_slots(list, i);
    list.replace(i, tree);
}

// A region's own lists are kept while a region is read.
Region& current_region(PDEParserData& d, const TextLoc& loc, const char* what) {
    if (d.curregion <= 0) loc.parse_error(format_text("%s must be given inside a REGION", what).c_str());
    return d.run_domain().regions[d.curregion];
}

// ---- material and BC group headers ----

// 141: "name": opens a material block; "DEFAULT" the default block.
void material_header(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    const BString& name = v[0].text;
    if (name.compare_nocase(BString("DEFAULT")) == 0) {
        d.inmaterial = false;
        d.indefault = true;
        d.materialsread = true;
        return;
    }
    d.inmaterial = true;
    d.indefault = false;
    int m = find_name(d.materialnames, name, false);
    if (m == 0) {
        m = d.materialnames.push(name);
        d.materialparams.Resize(m, 0);
        d.materialparams[m].resize(0, 0);
        while (d.materialvalues.count() < m) d.materialvalues.push();
    }
    d.curmaterial = m;
}

// 142: "name": opens a BC group.
void bc_group_header(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.inbcdef = true;
    int g = find_name(d.bcdefnames, v[0].text, false);
    if (g == 0) {
        g = d.bcdefnames.push(v[0].text);
        d.bcdeflists.Resize(g, 0);
        d.bcdeflists[g].resize(0, 0);
        d.bcdefitems.resize(g + 1);
        while (d.bcdefvalues.count() < g) d.bcdefvalues.push();
    }
    d.curbcdef = g;
}

// Records a condition in the open group; the tree is taken.
void record_in_group(PDEParserData& d, int kind, IDRecord* entry, Tree* tree) {
    int g = d.curbcdef;
    d.bcdeflists[g].push(kind);
    d.bcdefitems[g].push_back(entry);
    d.bcdefvalues[g].push(tree);
}

// ---- uses ----

// 209: USE MATERIAL "name" in a region or layer block.
void use_material(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int m = find_name(d.materialnames, v[2].text, true);
    if (m == 0) v[2].loc.parse_error("Undefined Material Name");
    ParameterList& params = definitions_of(d).parameters;
    const LVector& numbers = d.materialparams[m];
    const TreeVector& values = d.materialvalues[m];
    for (int i = 1; i <= numbers.length(); ++i)
        params.define(numbers[i], d.curregion, d.curlayer, Tree::copy_tree(values[i]));
}

// 224: USE BC "name": the group's conditions in order, at the name.
void use_bc(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int g = find_name(d.bcdefnames, v[2].text, true);
    if (g == 0) v[2].loc.parse_error("Undefined BC Group Name");
    const LVector& kinds = d.bcdeflists[g];
    for (int i = 1; i <= kinds.length(); ++i) {
        IDRecord* entry = d.bcdefitems[g][i - 1];
        const Tree* value = d.bcdefvalues[g][i];
        if (kinds[i] == bc_kind::none)
            d.setbc(entry->index, 0, v[2].loc);
        else
            d.applybc(kinds[i], entry, value ? Tree::copy_tree(value) : nullptr, v[2].loc);
    }
}

// ---- BC statements ----

// 221: kind(v) = value.
void bc_statement(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (d.ctx->record().dimension == 1)
        v[0].loc.parse_error("1D scripts support only POINT boundary conditions.\nDid you omit the POINT qualifier?");
    Tree* value = take_tree(v[2]);
    if (d.inbcdef)
        record_in_group(d, v[0].count, v[0].id, value);
    else
        d.applybc(v[0].count, v[0].id, value, v[0].loc);
}

// 222: NOBC(v).
void nobc(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int variable = d.forcevar(v[2]);
    if (d.inbcdef)
        record_in_group(d, bc_kind::none, v[2].id, nullptr);
    else
        d.setbc(variable, 0, v[0].loc);
}

// 223: FREEZE(v): a fixed value 0 for a variable that moves the mesh.
void freeze(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int variable = d.forcevar(v[2]);
    if (!moves_mesh(d, variable)) v[2].loc.parse_error("Variable is not a Mesh Mover");
    Tree* zero = node_at(ops::realzero, v[0].loc);
    if (d.inbcdef)
        record_in_group(d, bc_kind::fixed, v[2].id, zero);
    else
        d.applybc(bc_kind::fixed, v[2].id, zero, v[0].loc);
}

// 225: BC(v) ...
void general_bc(PDEParser&, PDEValue* v, int) { v[0].loc.parse_error("This function is not currently supported."); }

// The left side of a BC kind: the kind and the variable's entry.
void set_kind(PDEParser& parser, PDEValue* v, int kind) {
    data_of(parser).forcevar(v[2]);
    v[0].count = kind;
    v[0].id = v[2].id;
}

void natural_kind(PDEParser& parser, PDEValue* v, int) { set_kind(parser, v, bc_kind::natural); }
void value_kind(PDEParser& parser, PDEValue* v, int) { set_kind(parser, v, bc_kind::value); }
void contact_kind(PDEParser& parser, PDEValue* v, int) {
    set_kind(parser, v, bc_kind::jump);
    data_of(parser).ctx->record().contact_conditions = true;
}
void explicit_kind(PDEParser& parser, PDEValue* v, int) {
    set_kind(parser, v, bc_kind::explicit_value);
    data_of(parser).ctx->record().explicit_variables = true;
}

// A velocity condition moves the mesh: a variable that does not move it is refused,
// so that no statement is left without its kind.
void velocity_of(PDEParser& parser, PDEValue* v) {
    PDEParserData& d = data_of(parser);
    int variable = d.forcevar(v[2]);
    if (!moves_mesh(d, variable)) v[2].loc.parse_error("Variable is not a Mesh Mover");
    set_kind(parser, v, bc_kind::velocity);
    BVector& marks = d.ctx->record().velocity_conditions;
    if (marks.length() < variable) {
        int old = marks.length();
        marks.resize(variable, variable);
        for (int i = old + 1; i <= variable; ++i) marks[i] = 0;
    }
    marks[variable] = 1;
}

// 229: VELOCITY(v).
void velocity_kind(PDEParser& parser, PDEValue* v, int) { velocity_of(parser, v); }

// 230: the time derivative of v, as VELOCITY(v).
void derivative_kind(PDEParser& parser, PDEValue* v, int) {
    const IDRecord* f = v[0].id;
    bool time_derivative =
        f && f->kind == idkind::DifferentialOp && f->deriv1 == Metric::kTimeName && f->deriv2 == 0;
    if (!time_derivative) v[0].loc.parse_error("Illegal Symbol");
    velocity_of(parser, v);
}

// 237: name[index] of an array variable.
void indexed_variable(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (!d.indexed_var(v[0], v[2])) v[0].loc.parse_error("Variable Array name required");
    Free_Tree(&v[2].tree);
}

// 240: MERGE: the layer whose BCs merge into the segments that follow.
void merge_request(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    d.mergbcid.push(static_cast<uint16_t>(d.curlayer));
}

// ---- INACTIVE and EXPLICIT ----

// 211, 212: one INACTIVE name, at position k.
void inactive_name(PDEParser& parser, PDEValue& name) {
    PDEParserData& d = data_of(parser);
    d.forcevar(name);
    d.ctx->record().inactive_variables = true;
    Region& region = current_region(d, name.loc, "INACTIVE");
    DomainSpec& domain = d.run_domain();
    for (int x : variables_of(name.id)) {
        if (d.curlayer > 0) {
            domain.layerreginactive[d.curlayer][d.curregion].push(x);
            continue;
        }
        if (x <= region.bytes.length()) region.bytes[x] = 0;
        domain.reginactive[d.curregion].push(x);
    }
}
void inactive_after_list(PDEParser& parser, PDEValue* v, int) { inactive_name(parser, v[1]); }
void inactive_after_comma(PDEParser& parser, PDEValue* v, int) { inactive_name(parser, v[2]); }

// 210: EXPLICIT(v) = value in a region or layer block.
void explicit_redefinition(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int variable = d.forcevar(v[2]);
    d.ctx->record().explicit_variables = true;
    if (v[2].id->kind != idkind::Variable) v[0].loc.parse_error("Illegal EXPLICIT variable");
    tree_build::Held value(take_tree(v[5]));
    Region& region = current_region(d, v[0].loc, "EXPLICIT");
    DomainSpec& domain = d.run_domain();
    if (d.curlayer > 0) {
        domain.layerregexplicit[d.curlayer][d.curregion].push(variable);
        return;
    }
    store_tree(region.explicit_trees, variable, value.release());
    if (variable <= region.bytes.length()) region.bytes[variable] = 2;
    domain.regexplicit[d.curregion].push(variable);
}

// 148: EXPLICIT(g) = value after the equations, for a global variable. Globals are
// numbered among the variables in the order of declaration, so the global's slot is
// its position among the globals.
void explicit_equation(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    ParseRecord& r = d.ctx->record();
    r.explicit_variables = true;
    const IDRecord* e = v[3].id;
    if (!e || e->kind != idkind::Global) v[1].loc.parse_error("Illegal EXPLICIT variable");
    int g = 0;
    for (int i = 1; i <= e->index && i <= r.named_variables.count(); ++i)
        if (r.named_variables[i].kind == 2) ++g;
    if (g < 1) v[1].loc.parse_error("Illegal EXPLICIT variable");
    int n = std::max(r.global_count, g);
    if (r.gvaractive.length() < n) {
        int old = r.gvaractive.length();
        r.gvaractive.resize(n, n);
        for (int i = old + 1; i <= n; ++i) r.gvaractive[i] = 0;
    }
    r.gvaractive[g] = 2;
    grow_slots(r.gexpliciteq, n);
    store_tree(r.gexpliciteq, g, take_tree(v[6]));
}

}  // namespace

void install_material_actions(PDEActionTable& table) {
    table.set(141, material_header);
    table.set(142, bc_group_header);
    table.set(148, explicit_equation);
    table.set(209, use_material);
    table.set(210, explicit_redefinition);
    table.set(211, inactive_after_list);
    table.set(212, inactive_after_comma);
    table.set(221, bc_statement);
    table.set(222, nobc);
    table.set(223, freeze);
    table.set(224, use_bc);
    table.set(225, general_bc);
    table.set(226, natural_kind);
    table.set(227, value_kind);
    table.set(228, contact_kind);
    table.set(229, velocity_kind);
    table.set(230, derivative_kind);
    table.set(231, explicit_kind);
    table.set(237, indexed_variable);
    table.set(240, merge_request);
}
