// The reduce actions of SELECT, DEBUG, PRINT and RECONNECT items, ON and OFF.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
// The items are applied to the run's selector record (selectors.h) through the job's
// run link; RECONNECT lists go to the parse state's reconnection options.
#include <cmath>
#include <cstring>

#include "baselib/runtime/error_raisers.h"
#include "geometry/domain/layered_domain.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_grammar.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/pde_value.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"

namespace {

constexpr int kAliasTime = 4;
constexpr double kDegreesPerRadian = 57.29577951308232;

PDEParserData& data_of(PDEParser& parser) { return parser.data(); }

RunLink& link_of(PDEParser& parser) {
    PDEParserData& d = parser.data();
    RunLink* link = d.ctx ? d.ctx->run_link() : nullptr;
    if (!link) exec_error("The parse has no job to take its SELECT items");
    return *link;
}

SelectTarget target_of(PDEParser& parser) {
    PDEParserData& d = data_of(parser);
    int mode = d.section == pde_section::initial_select ? 2 : 1;
    int staged = d.ctx ? d.ctx->record().staged_values : 0;
    return SelectTarget{link_of(parser).selectors(), mode, staged};
}

const char* name_of(const PDEValue& v) { return PDEParserData::value_name(v).c_str(); }

// The number of an item's value: a literal's number, or its constant tree.
double number_of(PDEParser& parser, PDEValue& v) {
    if (v.tree) return data_of(parser).constize(v, false);
    if (v.kind == pde_terminal::integer) return v.count;
    return v.number;
}

bool is_error_limit(const char* name) {
    return std::strcmp(name, "ERRLIM") == 0 || std::strcmp(name, "XERRLIM") == 0 || std::strcmp(name, "TERRLIM") == 0;
}

// ERRLIM, XERRLIM and TERRLIM are definitions of their names, not selector values, so
// that a limit may depend on the stage or on parameters: the grid stage and every solve
// evaluate them (Control::check_select_override). A constant that is not finite is
// refused here, as the numeric selectors refuse theirs, and so is an ERRLIM that is not
// positive: no cell error could meet it, and the refinement would clamp every error to
// it and stop after the first grid. XERRLIM and TERRLIM of 0 or less mean ERRLIM.
bool error_limit(PDEParser& parser, PDEValue& name, PDEValue& value) {
    const char* text = name_of(name);
    if (!is_error_limit(text)) return false;
    PDEParserData& d = data_of(parser);
    DefinitionRecord& definitions = pde_actions::definitions_of(d);
    SymTable& global = d.global_table();
    if (pde_symbols::find(global, BString(text))) name.loc.parse_error("Name has already been defined");
    double number = 0;
    Tree* tree = value.tree ? pde_actions::take_tree(value) : pde_actions::real_at(number_of(parser, value), value.loc);
    tree_build::Held held(tree);
    if (d.if_constant(tree, number)) {
        if (!std::isfinite(number)) value.loc.parse_error(format_text("%s: value out of range", text).c_str());
        if (std::strcmp(text, "ERRLIM") == 0 && !(number > 0))
            value.loc.parse_error("ERRLIM: value out of range (above 0)");
    }
    d.analyzer->classify_value(tree, vclass::Scalar);
    IDRecord* entry = name.id ? name.id : d.new_undeclared(BString(text), name.loc);
    entry = d.declare(entry, global);
    int parameter = definitions.add_parameter(entry);
    definitions.parameters[parameter].valclass = tree->valclass;
    entry->set_entry(idkind::Parameter, parameter, 0, 0, tree);
    definitions.parameters.define(parameter, 0, 0, held.release());
    name.id = entry;
    return true;
}

// After a numeric item: a positive MODES makes the problem an eigenvalue problem, whose
// equations may use LAMBDA; MODES = 0 makes it an ordinary one again.
// The merge distances and the fuzz distance belong to the run's domain: they take effect
// at once, for the joints read after them and for every tolerance derived later.
void domain_tolerance(PDEParser& parser, const char* name, double x) {
    const bool merge = std::strcmp(name, "MERGEDIST") == 0;
    const bool axis[3] = {std::strcmp(name, "XMERGEDIST") == 0, std::strcmp(name, "YMERGEDIST") == 0,
                          std::strcmp(name, "ZMERGEDIST") == 0};
    const bool fuzz = std::strcmp(name, "FUZZDIST") == 0;
    if (!merge && !axis[0] && !axis[1] && !axis[2] && !fuzz) return;
    ParseContext* ctx = data_of(parser).ctx;
    DomainSpec* domain = ctx ? ctx->domain_spec() : nullptr;
    if (!domain || !std::isfinite(x)) return;
    Bounds& bounds = domain->bounds;
    if (merge) {
        bounds.usergridlock = x;
        bounds.userlock = DPoint3{x, x, x};
    }
    if (axis[0]) bounds.userlock.x = x;
    if (axis[1]) bounds.userlock.y = x;
    if (axis[2]) bounds.userlock.z = x;
    if (fuzz) bounds.minfuzz = x;
    bounds.set_fuzz();
}

void note_modes(PDEParser& parser) {
    ParseContext* ctx = data_of(parser).ctx;
    if (DefinitionRecord* definitions = ctx ? ctx->definitions() : nullptr)
        definitions->modal = link_of(parser).selectors().eigenvalue;
}

// 20, 21: SELECT and INITIAL SELECT.
void select_start(PDEParser& parser, PDEValue*, int) { data_of(parser).section = pde_section::select; }
void initial_select_start(PDEParser& parser, PDEValue*, int) {
    data_of(parser).section = pde_section::initial_select;
}

// 22: a name alone is ON.
void select_name(PDEParser& parser, PDEValue* v, int) {
    SelectTarget t = target_of(parser);
    Switches::selectonoff(t, name_of(v[1]), 1, v[1].loc);
}

// 23: name [=] ON or OFF.
void select_onoff(PDEParser& parser, PDEValue* v, int) {
    SelectTarget t = target_of(parser);
    Switches::selectonoff(t, name_of(v[1]), v[2].number != 0 ? 1 : 0, v[1].loc);
}

// 24: name = expression, evaluated now.
void select_expression(PDEParser& parser, PDEValue* v, int) {
    const char* name = name_of(v[1]);
    if (error_limit(parser, v[1], v[3])) return;
    SelectTarget t = target_of(parser);
    double x = data_of(parser).constize(v[3], false);
    Switches::selectvalue(t, name, x, v[1].loc);
    domain_tolerance(parser, name, x);
    note_modes(parser);
}

// 25: name [=] "text": only FONT takes a text.
void select_text(PDEParser& parser, PDEValue* v, int) {
    if (std::strcmp(name_of(v[1]), "FONT") != 0) v[1].loc.parse_error("BAD SELECT ITEM");
    link_of(parser).named_font(v[2].text.c_str());
}

// 26: DELTAT = expression.
void select_deltat(PDEParser& parser, PDEValue* v, int) {
    double x = data_of(parser).constize(v[3], false);
    if (!std::isfinite(x)) v[1].loc.parse_error("DELTAT: value out of range");
    if (!(x > 0)) v[1].loc.parse_error("DELTAT: value out of range (above 0)");
    link_of(parser).selectors().deltat = x;
}

// 27: name number, without "=": only ERRLIM of the error limits takes this form.
void select_literal(PDEParser& parser, PDEValue* v, int) {
    const char* name = name_of(v[1]);
    if (std::strcmp(name, "ERRLIM") == 0 && error_limit(parser, v[1], v[2])) return;
    SelectTarget t = target_of(parser);
    const double x = number_of(parser, v[2]);
    Switches::selectvalue(t, name, x, v[1].loc);
    domain_tolerance(parser, name, x);
    note_modes(parser);
}

// 29: ALIAS (X, Y, Z or T) [=] "text"; other names are ignored.
void select_alias(PDEParser& parser, PDEValue* v, int) {
    static const char* const kAxes[] = {"X", "Y", "Z", "T"};
    const char* name = name_of(v[3]);
    for (int axis = 1; axis <= kAliasTime; ++axis)
        if (std::strcmp(name, kAxes[axis - 1]) == 0) link_of(parser).set_axis_name(axis, v[5].text.c_str());
}

// An angle in degrees; a value marked RADIANS is converted.
double degrees_of(PDEParser& parser, PDEValue& v) {
    bool radians = v.tree && (v.tree->bitflags & tree_flag::RADIANS);
    double a = number_of(parser, v);
    return radians ? a * kDegreesPerRadian : a;
}

// A view value the plots can draw with.
double view_value(const PDEValue& item, double x, const char* keyword) {
    if (!std::isfinite(x)) item.loc.parse_error(format_text("%s: value out of range", keyword).c_str());
    return x;
}

// 30: VIEWPOINT ( x , y , elevation ): the run's default view.
void select_viewpoint(PDEParser& parser, PDEValue* v, int) {
    double x = view_value(v[1], number_of(parser, v[3]), "VIEWPOINT");
    double y = view_value(v[1], number_of(parser, v[4]), "VIEWPOINT");
    double a = view_value(v[1], degrees_of(parser, v[5]), "VIEWPOINT");
    link_of(parser).selectors().default_view.set_eye(x, y, a);
}

// 31, 32: VIEWANGLE ( azimuth , elevation ) at the default distance, or
// VIEWANGLE ( distance , azimuth , elevation ).
void view_angles(PDEParser& parser, PDEValue* v, double distance, int first) {
    double a = view_value(v[1], degrees_of(parser, v[first]), "VIEWANGLE");
    double b = view_value(v[1], degrees_of(parser, v[first + 1]), "VIEWANGLE");
    link_of(parser).selectors().default_view.set_polar(distance, a, b);
}
void select_viewangle(PDEParser& parser, PDEValue* v, int) { view_angles(parser, v, PlotView::kDefaultDistance, 3); }
void select_viewangle_distance(PDEParser& parser, PDEValue* v, int) {
    view_angles(parser, v, view_value(v[1], number_of(parser, v[3]), "VIEWANGLE"), 4);
}

// 33: ALIGN_MESH.
void select_align_mesh(PDEParser& parser, PDEValue*, int) { link_of(parser).selectors().align_mesh = true; }

// 34, 35: a DEBUG name, or name = integer.
void debug_value(PDEParser& parser, const char* name, int value) {
    RunLink& link = link_of(parser);
    link.add_debug_switch(name, 0, value);
    Switches::debug_flag(link.selectors(), name, value);
}
void debug_name(PDEParser& parser, PDEValue* v, int) { debug_value(parser, name_of(v[1]), 1); }
void debug_assigned(PDEParser& parser, PDEValue* v, int) { debug_value(parser, name_of(v[1]), v[3].count); }

// 36: the DEBUG or PRINT name, an identifier or one of the keywords allowed there.
void debug_ident(PDEParser&, PDEValue* v, int) {
    if (v[0].id) v[0].text = v[0].id->name();
}

// 37: a cycle range (first, last) of the name opened just before it.
void debug_cycles(PDEParser& parser, PDEValue* v, int) {
    const PDEValue& name = v[-1];
    link_of(parser).add_debug_switch(name_of(name), v[1].count, v[3].count);
}

// 38: a PRINT name.
void print_name(PDEParser& parser, PDEValue* v, int) { Switches::print_item(link_of(parser).selectors(), name_of(v[1])); }

// 39: RECONNECT ( opens a list: the mesh is reconnected instead of regridded, and
// outside a region the problem starts from no reconnection at all.
void reconnect_start(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    ReconnectSettings& settings = d.ctx->record().reconnect;
    settings.enabled = true;
    if (RunLink* link = d.ctx->run_link()) link->selectors().regrid = 0;
    if (d.curregion == 0)
        for (bool& on : settings.on) on = false;
}

// 40, 41: a word of the list, or ON or OFF.
void reconnect_word(PDEParser& parser, PDEValue* v, int) {
    data_of(parser).reconnect_option(PDEParserData::value_name(v[1]), v[1].loc);
}
void reconnect_onoff(PDEParser& parser, PDEValue* v, int) {
    data_of(parser).reconnect_option(BString(v[1].number != 0 ? "ON" : "OFF"), v[1].loc);
}

// 43, 44, 46: ON and OFF, and ON or OFF as a value tree.
void on_value(PDEParser&, PDEValue* v, int) { v[0].number = 1; }
void off_value(PDEParser&, PDEValue* v, int) { v[0].number = 0; }
void onoff_tree(PDEParser&, PDEValue* v, int) {
    Free_Tree(&v[0].tree);
    v[0].tree = tree_build::real(v[0].number);
}

}  // namespace

void install_select_actions(PDEActionTable& table) {
    table.set(20, select_start);
    table.set(21, initial_select_start);
    table.set(22, select_name);
    table.set(23, select_onoff);
    table.set(24, select_expression);
    table.set(25, select_text);
    table.set(26, select_deltat);
    table.set(27, select_literal);
    table.set(29, select_alias);
    table.set(30, select_viewpoint);
    table.set(31, select_viewangle);
    table.set(32, select_viewangle_distance);
    table.set(33, select_align_mesh);
    table.set(34, debug_name);
    table.set(35, debug_assigned);
    table.set(36, debug_ident);
    table.set(37, debug_cycles);
    table.set(38, print_name);
    table.set(39, reconnect_start);
    table.set(40, reconnect_word);
    table.set(41, reconnect_onoff);
    table.set(43, on_value);
    table.set(44, off_value);
    table.set(46, onoff_tree);
}
