// The reduce actions of DEFINITIONS, named values, user functions and STAGED values.
// Each definition becomes a parameter of the run's list and a symbol entry that later
// references find; inside a REGION or LAYER block a definition is stored as that
// block's override.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "baselib/runtime/sym_table.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/tree_builders.h"

using namespace pde_actions;

namespace {

// The check runs before the count goes up, so a tenth argument is accepted and an eleventh is
// refused.
constexpr int kMaxFunctionArguments = 10;
// A BY ... TO list longer than this is refused rather than filling memory.
constexpr int kMaxListValues = 100000;

// These names limit staging in the SELECT section alone; in DEFINITIONS a staged name has to be
// new instead. The comparison is exact, so the spelling here must match the entry's stored name.
const char* const kStageableSelectors[] = {"ERRLIM", "XERRLIM", "TERRLIM", "REGRID", "CELL_LIMIT", "ORDER"};

// The entry a definition names: the one of the outermost table, else the token's own.
IDRecord* defined_entry(PDEParserData& d, const PDEValue& name) {
    if (!name.id) return nullptr;
    // An inner block may hold an entry of its own under the same name. Looking in the outermost
    // table first makes an override reach the parameter that the global definition created.
    IDRecord* global = pde_symbols::find(d.global_table(), name.id->name());
    return global ? global : name.id;
}

SymTable& innermost(PDEParserData& d) {
    // The result is dropped; the call is made for its effect on the scopes before their depth is
    // read.
    d.global_table();
    return *d.scopes->table(d.scopes->depth());
}

// A null entry and an entry still of kind Nullid both count as new. Callers that go on to use the
// entry must therefore test for null themselves.
bool is_known(const IDRecord* e) { return e && e->kind != idkind::Nullid; }

bool is_command_line_name(PDEParserData& d, const IDRecord* e) {
    // The list counts from 1. A match means that the script's own definition of the name gives way
    // to the one from the command line.
    const BStringVector& names = definitions_of(d).command_names;
    for (int i = 1; i <= names.length(); ++i)
        if (names[i] == e->name()) return true;
    return false;
}

void drop_forward(DefinitionRecord& defs, int number) {
    // A number that is not in the list leaves it unchanged, so callers need not check first.
    auto& list = defs.forward;
    list.erase(std::remove(list.begin(), list.end(), number), list.end());
}

// A new definition of the entry in the innermost table: its parameter number.
int new_definition(PDEParserData& d, IDRecord*& entry) {
    // The entry is passed by reference because declare may hand back a different one. Callers must
    // go on with the updated entry, not with the one the token carried.
    entry = d.declare(entry, innermost(d));
    return definitions_of(d).add_parameter(entry);
}

// Simplified and classified as the definitions are stored.
void prepare(PDEParserData& d, Tree*& tree) {
    // The region is set before any classifying. Simplifying can replace the root, which is why the
    // tree comes in by reference and is classified again afterwards.
    d.analyzer->region = d.curregion;
    d.analyzer->classify_value(tree, vclass::Scalar);
    uint8_t changed = 0;
    d.analyzer->simplify_in_place(tree, changed);
    d.analyzer->classify_rhs(tree);
    d.analyzer->classify_value(tree, vclass::Scalar);
}

// ---- section and declarations ----

void definitions_section(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    DefinitionRecord& defs = definitions_of(d);
    d.build_coords();
    // Region 0 stands for the global definitions. The routines below test curregion against it to
    // tell a new definition from a block's override.
    d.curregion = 0;
    d.analyzer->simpflag = 0;
    d.section = pde_section::definitions;
    // The command line's definitions are read first, in their order, so that they
    // stand against the script's own.
    for (int i = defs.command_texts.length(); i >= 1; --i) {
        // The walk goes from the last text to the first: with texts A and B, B is handed over
        // first and A second, so that A ends up in front. The added newline keeps two texts from
        // running together.
        BString text;
        text.assign_concat(defs.command_texts[i].c_str(), "\n");
        d.text_prelude(text.c_str());
    }
}

void declaration(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    DefinitionRecord& defs = definitions_of(d);
    IDRecord* e = defined_entry(d, v[0]);
    if (d.curregion != 0) v[0].loc.parse_error("Only redefinitions of known names\ncan appear here.");
    if (is_known(e)) {
        // Leaving here keeps the value from the command line; the placeholder below would
        // otherwise hide it.
        if (is_command_line_name(d, e)) return;
        v[0].loc.parse_error("Name has already been defined");
    }
    int number = new_definition(d, e);
    // The undef node marks a name that is declared but has no value yet. define_expression
    // recognises it later and fills in the same parameter instead of reporting a duplicate.
    Tree* undef = node_at(ops::undef, v[0].loc);
    defs.parameters[number].valclass = vclass::Unknown;
    e->set_entry(idkind::Parameter, number, 0, 0, undef);
    defs.parameters.define(number, 0, 0, undef);
    defs.forward.push_back(number);
    v[0].id = e;
}

// ---- expressions ----

// name = tree in a named material block: the material's value of the definition. A
// new name is declared without a global value, as a declaration is.
void define_in_material(PDEParserData& d, PDEValue& name, IDRecord* e, Tree* tree) {
    // The holder owns the tree until release, so an error raised on the way does not leak it.
    tree_build::Held held(tree);
    DefinitionRecord& defs = definitions_of(d);
    int number = 0;
    if (!is_known(e)) {
        // Other materials may give no value, so the global slot gets an undef placeholder and the
        // number joins the forward list. A later global definition can still fill it.
        number = new_definition(d, e);
        Tree* undef = node_at(ops::undef, name.loc);
        defs.parameters[number].valclass = vclass::Unknown;
        e->set_entry(idkind::Parameter, number, 0, 0, undef);
        defs.parameters.define(number, 0, 0, undef);
        defs.forward.push_back(number);
    } else if (e->kind == idkind::Parameter && !d.materialparams[d.curmaterial].find(e->index)) {
        // A material takes one value per parameter. If parameter 7 is already in this material's
        // list, a second value is an error, while another material still accepts 7 because it has
        // its own list.
        number = e->index;
    } else {
        name.loc.parse_error("Name has already been defined");
    }
    // The two lists run in parallel: the value at a position belongs to the parameter number at
    // that position. Both pushes must stay together.
    d.materialparams[d.curmaterial].push(number);
    d.materialvalues[d.curmaterial].push(held.release());
    name.id = e;
}

}  // namespace

// name = tree: the definition, global or for the block being read. The tree is taken.
void pde_actions::define_expression(PDEParserData& d, PDEValue& name, Tree* tree) {
    DefinitionRecord& defs = definitions_of(d);
    // The tree is not yet in a holder here, because prepare may replace its root and a holder made
    // earlier would keep the old pointer.
    try {
        prepare(d, tree);
    } catch (...) {
        Free_Tree(&tree);   // a refused definition's tree belongs to nobody
        throw;
    }
    tree_build::Held held(tree);
    IDRecord* e = defined_entry(d, name);
    if (!e) name.loc.parse_error("Name has already been defined");
    // The material test comes before the region test, so inside a material block the value goes to
    // the material's lists whatever curregion holds.
    if (d.inmaterial) {
        define_in_material(d, name, e, held.release());
        return;
    }
    // An override needs an existing name of kind Parameter, so a name whose global value made it
    // an array or matrix is refused. define returns true when this region and layer already have a
    // value, which is reported as a duplicate.
    if (d.curregion != 0) {
        if (!is_known(e)) d.undefined_name(e, name.loc);
        if (e->kind != idkind::Parameter) name.loc.parse_error("This name cannot be redefined");
        if (defs.parameters.define(e->index, d.curregion, d.curlayer, held.release()))
            name.loc.parse_error("Name has already been defined");
        name.id = e;
        return;
    }
    int number = 0;
    if (is_known(e)) {
        // This test has to come before the duplicate check, or a script that repeats a command
        // line name would fail. The holder disposes of the unused tree.
        if (is_command_line_name(d, e)) {
            name.id = e;
            return;   // the command line's definition, read first, stands
        }
        // A known name may be defined in two cases: its global tree is still the undef
        // placeholder, or the reader is in a default block and the number is on the forward list.
        const Tree* global = e->kind == idkind::Parameter ? defs.parameters[e->index].definition : nullptr;
        bool declared_only = global && global->op == ops::undef;
        bool forward = d.indefault && e->kind == idkind::Parameter &&
                       std::find(defs.forward.begin(), defs.forward.end(), e->index) != defs.forward.end();
        if (!declared_only && !forward) name.loc.parse_error("Name has already been defined");
        // The old number is used again, so references already made to the parameter stay valid.
        number = e->index;
        drop_forward(defs, number);
    } else {
        number = new_definition(d, e);
    }
    Parameter& p = defs.parameters[number];
    p.valclass = tree->valclass;
    // The class of the value decides the entry's kind, but the index is the parameter number in
    // all three cases. inner_definition relies on that.
    int kind = idkind::Parameter;
    if (tree->valclass == vclass::Array) kind = idkind::ArrayName;
    else if (tree->valclass == vclass::Matrix) kind = idkind::MatrixName;
    e->set_entry(kind, number, 0, 0, tree);
    // The list takes the tree over and the entry keeps a plain pointer to the same one. Release
    // comes last because the lines above still read the tree.
    defs.parameters.define(number, 0, 0, held.release());
    name.id = e;
}

namespace {

void expression_definition(PDEParser& parser, PDEValue* v, int) {
    define_expression(data_of(parser), v[0], take_tree(v[2]));
    // Moving v[2] into v[0] overwrites the id, so it is saved and put back. The count of 0 tells
    // cascade that this definition is an expression.
    IDRecord* e = v[0].id;
    move_keeping_start(v[0], v[2]);
    v[0].id = e;
    v[0].count = 0;
}

void onoff_definition(PDEParser& parser, PDEValue* v, int) {
    // Any text other than OFF gives 1, so the grammar must let nothing but the two switch words
    // through.
    double value = v[2].text == "OFF" ? 0 : 1;
    define_expression(data_of(parser), v[0], real_at(value, v[2].loc));
    v[0].count = 0;
}

void bare_redefinition(PDEParser& parser, PDEValue* v, int) {
    // A name standing alone means the same as name = ON.
    define_expression(data_of(parser), v[0], real_at(1, v[0].loc));
    v[0].count = 0;
}

// ---- strings ----

void define_string(PDEParserData& d, PDEValue& name, const BString& text) {
    DefinitionRecord& defs = definitions_of(d);
    if (d.curregion != 0) name.loc.parse_error("This definition must appear in the DEFINITIONS section");
    IDRecord* e = defined_entry(d, name);
    // A name that was merely declared counts as known here, so a string cannot fill in an earlier
    // declaration.
    if (!e || is_known(e)) name.loc.parse_error("Name has already been defined");
    int number = new_definition(d, e);
    Tree* t = node_at(ops::treestring, name.loc);
    // The node refers to text kept by the definition record, since the caller's string ends with
    // the reduction.
    t->refname = defs.keep_text(text);
    t->valclass = vclass::String;
    defs.parameters[number].valclass = vclass::String;
    e->set_entry(idkind::Parameter, number, 0, 0, t);
    defs.parameters.define(number, 0, 0, t);
    name.id = e;
    // The text and the count of 2 are what cascade reads when this string is assigned on to
    // another name.
    name.text = text;
    name.count = 2;
}

void string_definition(PDEParser& parser, PDEValue* v, int) {
    BString text(v[2].text);
    define_string(data_of(parser), v[0], text);
}

void term_definition(PDEParser& parser, PDEValue* v, int) {
    BString text(v[3].text);
    define_string(data_of(parser), v[0], text);
}

void directory_definition(PDEParser& parser, PDEValue* v, int) {
    // The overload with an error code is used so that a failure becomes a parse error at the
    // keyword, not a filesystem exception.
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    if (error) v[2].loc.parse_error("The working directory cannot be read");
    // With the closing slash a file name can be appended directly.
    folder += "/";
    define_string(data_of(parser), v[0], BString(folder.c_str()));
}

// ---- points ----

void define_point(PDEParserData& d, PDEValue& name, PDEValue& point, bool movable) {
    DefinitionRecord& defs = definitions_of(d);
    if (d.curregion != 0) name.loc.parse_error("This definition must appear in the DEFINITIONS section");
    IDRecord* e = defined_entry(d, name);
    if (!e || is_known(e)) name.loc.parse_error("Name has already been defined");
    int number = new_definition(d, e);
    // The tree is taken after the checks, so a refused definition leaves it with the point value.
    Tree* t = take_tree(point);
    t->valclass = vclass::Point;
    defs.parameters[number].valclass = vclass::Point;
    defs.parameters[number].movable_point = movable;
    e->set_entry(idkind::Parameter, number, 0, 0, t);
    // The point's flag goes to the entry as well as to the name's value, where cascade finds it
    // again. The count of 1 marks a point.
    e->size = point.flag;
    defs.parameters.define(number, 0, 0, t);
    uint8_t coordinates = point.flag;
    name.id = e;
    name.flag = coordinates;
    name.count = 1;
    name.index2 = number;
}

void point_definition(PDEParser& parser, PDEValue* v, int) { define_point(data_of(parser), v[0], v[3], false); }
void movable_point_definition(PDEParser& parser, PDEValue* v, int) {
    define_point(data_of(parser), v[0], v[4], true);
}

// ---- cascades ----

// What the inner definition of a cascade stored for its name, where it is read.
const Tree* inner_definition(PDEParserData& d, const PDEValue& inner) {
    const IDRecord* e = inner.id;
    if (!e) return nullptr;
    if (e->kind != idkind::Parameter && e->kind != idkind::ArrayName && e->kind != idkind::MatrixName) return e->value;
    // The lookup uses the current region and layer. For a = b = 3 inside region 2, b has just been
    // stored for region 2, and reading it there gives a the 3 and not b's global value.
    return definitions_of(d).parameters.get_at(e->index, d.curregion, d.curlayer);
}

void cascade(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    PDEValue& inner = v[2];
    // The count left by the inner definition selects the case: 0 expression, 1 point, 2 string.
    // Trees are copied because the outer definition takes ownership of its own.
    switch (inner.count) {
        case 0: define_expression(d, v[0], Tree::copy_tree(inner_definition(d, inner))); v[0].count = 0; return;
        case 2: {
            BString text(inner.text);
            define_string(d, v[0], text);
            return;
        }
        case 1: {
            PDEValue point;
            point.tree = Tree::copy_tree(inner.id ? inner.id->value : nullptr);
            point.flag = inner.flag;
            // The outer name is an ordinary point even when the inner one was movable.
            define_point(d, v[0], point, false);
            return;
        }
        default: inner.loc.parse_error("This definition cannot be cascaded.");
    }
}

// ---- user functions ----

void function_header(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    DefinitionRecord& defs = definitions_of(d);
    IDRecord* e = v[0].id;
    // Inside a block the function must already exist, and its parameter number is reused. Either
    // way v[0].count carries the number on to the argument and body routines.
    if (d.curregion != 0) {
        if (!is_known(e)) d.undefined_name(e, v[0].loc);
        if (e->kind != idkind::FunctionParameter) v[0].loc.parse_error("This name cannot be redefined");
        v[0].count = e->index;
    } else {
        if (!e || is_known(e)) v[0].loc.parse_error("Name has already been defined");
        int number = new_definition(d, e);
        e->set_entry(idkind::FunctionParameter, number, 0, 0, nullptr);
        v[0].id = e;
        v[0].count = number;
        UserFunction f;
        f.name = e->name();
        f.number = number;
        defs.functions.push_back(f);
    }
    // The arguments live in a table of their own in both cases; the body closes it.
    d.scopes->nest();
    // The floor stays at the new table while the arguments are read; argument_list_end sets it
    // back to 1 before the body.
    d.scope_floor = d.scopes->depth();
    d.nargs = 0;
    d.infunction = true;
}

void function_argument(PDEParser& parser, PDEValue& function, PDEValue& argument) {
    PDEParserData& d = data_of(parser);
    IDRecord* a = argument.id;
    SymTable& own = innermost(d);
    // The search in the function's own table catches a repeated argument, as in f(x, x).
    if (!a || is_known(a) || pde_symbols::find(own, a->name())) argument.loc.parse_error("Name has already been defined");
    if (d.nargs >= kMaxFunctionArguments) argument.loc.parse_error("Too many Function arguments");
    a = d.declare(a, own);
    ++d.nargs;
    int number = function.count;
    // The index is built from the function's number and the argument's position, counted from 1,
    // so nargs must go up first.
    a->set_entry(idkind::FunctionArgument, function_argument_index(number, d.nargs, nullptr), 0, 0, nullptr);
    UserFunction* f = definitions_of(d).function(number);
    // Names are recorded for the global definition alone; an override would otherwise append them
    // a second time.
    if (f && d.curregion == 0) f->arguments.push_back(definitions_of(d).keep_text(a->name()));
}

void first_argument(PDEParser& parser, PDEValue* v, int) { function_argument(parser, v[0], v[1]); }
void next_argument(PDEParser& parser, PDEValue* v, int) { function_argument(parser, v[0], v[2]); }

void argument_list_end(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    // The function's entry keeps its argument count in deriv1; the limit of ten fits the byte.
    if (v[0].id) v[0].id->deriv1 = static_cast<uint8_t>(d.nargs);
    d.scope_floor = 1;
}

void function_body(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    DefinitionRecord& defs = definitions_of(d);
    int number = v[0].count;
    if (number <= 0) v[0].loc.parse_error("BAD DEFINITION");
    Tree* body = take_tree(v[2]);
    uint8_t changed = 0;
    d.analyzer->simplify_in_place(body, changed);
    tree_build::Held held(body);
    d.analyzer->classify_rhs(body);
    d.analyzer->classify_value(body, vclass::Scalar);
    // Three arguments give the mask 1 << 2, which is 4. No arguments, or nine or ten, give 0.
    IDRecord* e = v[0].id;
    // The mask has one bit per count up to 8; longer lists are checked by count.
    if (e) e->arg_mask = d.nargs >= 1 && d.nargs <= 8 ? static_cast<uint8_t>(1u << (d.nargs - 1)) : 0;
    // The list owns the body from here on. The entry points to the global body, and an override
    // leaves that pointer alone.
    defs.parameters.define(number, d.curregion, d.curlayer, held.release());
    if (e && d.curregion == 0) e->value = body;
    // These lines undo what function_header set up. The unnest must match its nest, or later
    // definitions would land in the argument table.
    d.nargs = 0;
    d.scopes->unnest();
    d.scope_floor = 1;
    d.infunction = false;
    v[0].tree = nullptr;
}

// ---- staged values ----

bool stageable(const BString& name) {
    for (const char* s : kStageableSelectors)
        if (name == s) return true;
    return false;
}

// One more stage value of the entry: a record of its own holding the value.
void add_stage_value(PDEParserData& d, IDRecord* e, PDEValue& value, bool first) {
    DefinitionRecord& defs = definitions_of(d);
    int number = defs.add_parameter(e);
    Tree* t;
    // A text without a tree becomes a string node; anything else is taken as an expression.
    if (value.kind == PDEValue::kText && !value.tree) {
        t = node_at(ops::treestring, value.loc);
        t->refname = defs.keep_text(value.text);
        t->valclass = vclass::String;
    } else {
        t = take_tree(value);
        d.analyzer->classify_value(t, vclass::Scalar);
    }
    defs.parameters[number].valclass = t->valclass;
    defs.parameters.define(number, 0, 0, t);
    // The first value sets the entry's kind and index, and later values change just e->value.
    // After three values the index still names the first record while e->value is the third tree,
    // which stage_range needs as its starting point.
    if (first) e->set_entry(idkind::StagedParameter, number, 0, 0, t);
    else e->value = t;
    ++d.stagecount;
}

void first_stage_value(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    ParseRecord& r = d.ctx->record();
    if (r.time_dependent) v[2].loc.parse_error("Time Dependent Problems Cannot Be Staged.");
    if (d.section != pde_section::select && d.section != pde_section::definitions)
        v[2].loc.parse_error("This Construct is not allowed here.");
    IDRecord* e = defined_entry(d, v[0]);
    if (!e || is_known(e)) v[0].loc.parse_error("Name has already been defined");
    if (d.section == pde_section::select) {
        if (!stageable(e->name())) v[0].loc.parse_error("This Selector cannot be staged");
        // A constant first value for ORDER also sets the polynomial order, cut to a whole number.
        // It is read here because add_stage_value takes the tree away.
        if (e->name() == "ORDER") {
            double order = 0;
            if (d.if_constant(v[4].tree, order)) definitions_of(d).polynomial_order = static_cast<int>(order);
        }
    }
    e = d.declare(e, innermost(d));
    v[0].id = e;
    // The count restarts with each staged name, because stage_list_end compares it with the
    // declared number.
    d.stagecount = 0;
    add_stage_value(d, e, v[4], true);
    v[0].number = 0;
}

void next_stage_value(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (!v[0].id || v[0].id->kind != idkind::StagedParameter) return;
    add_stage_value(d, v[0].id, v[2], false);
}

void stage_range(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    IDRecord* e = v[0].id;
    if (!e || e->kind != idkind::StagedParameter) return;
    double last = 0;
    // The range continues from the value stored last, so that value must be constant.
    if (!d.if_constant(e->value, last)) v[0].loc.parse_error("A Constant value is required");
    TextLoc step_place = v[2].loc;
    double step = d.constize(v[2], false);
    double end = d.constize(v[4], false);
    // A zero step has to be refused before the division below.
    if (step == 0) step_place.parse_error("Zero step");
    // A tenth of a step of slack keeps rounding from losing the end value. From 1 BY 1 TO 3 the
    // limit is 3.1, so 2 and 3 are added and 4 stops the loop. From 3 BY -1 TO 1 it is 0.9, which
    // adds 2 and 1.
    double limit = end + 0.1 * step;
    // A step that points away from the end gives a span below 1, and the loop then adds nothing.
    double span = (limit - last) / step;
    if (span > kMaxListValues)
        step_place.parse_error(format_text("A BY ... TO list may hold at most %d values", kMaxListValues).c_str());
    for (int k = 1;; ++k) {
        // Counting starts at k = 1 because the starting value is already stored. Multiplying
        // instead of adding up keeps rounding errors from growing along the list.
        double x = last + k * step;
        if (step > 0 ? x > limit : x < limit) break;
        PDEValue value;
        value.tree = real_at(x, v[2].loc);
        add_stage_value(d, e, value, false);
    }
}

void stage_list_end(PDEParserData& d, const TextLoc& close) {
    ParseRecord& r = d.ctx->record();
    // The check applies when a stage count was declared; too few values are an error, while extra
    // values pass.
    if (d.declared_stage_count() > 0 && d.stagecount < d.declared_stage_count())
        close.parse_error("Not Enough STAGE Values.");
    // The run keeps the length of the shortest list, with 0 meaning none so far. Lists of 5 and
    // then 3 values give 3.
    if (r.staged_values == 0 || r.staged_values > d.stagecount) r.staged_values = d.stagecount;
    r.stage_dependent = true;
}

void definition_stages_end(PDEParser& parser, PDEValue* v, int) { stage_list_end(data_of(parser), v[1].loc); }
void select_stages_end(PDEParser& parser, PDEValue* v, int) { stage_list_end(data_of(parser), v[2].loc); }

// 74: a built-in function name on the left of a definition.
void builtin_redefinition(PDEParser&, PDEValue* v, int) {
    v[0].loc.parse_error("Attempting to redefine a built-in function name.");
}

}  // namespace

void install_definition_actions(PDEActionTable& table) {
    // The numbers are those of the grammar's productions, and each routine reads its values by
    // position. Entries 79 and 82 both define strings, yet one takes the text from v[2] and the
    // other from v[3], so a change in the grammar must be matched here.
    table.set(28, select_stages_end);
    table.set(66, definitions_section);
    table.set(70, declaration);
    table.set(71, function_body);
    table.set(72, definition_stages_end);
    table.set(74, builtin_redefinition);
    table.set(76, point_definition);
    table.set(77, movable_point_definition);
    table.set(78, expression_definition);
    table.set(79, string_definition);
    table.set(80, onoff_definition);
    table.set(81, directory_definition);
    table.set(82, term_definition);
    table.set(91, cascade);
    table.set(93, argument_list_end);
    table.set(94, first_argument);
    table.set(95, next_argument);
    table.set(96, function_header);
    table.set(97, first_stage_value);
    table.set(98, next_stage_value);
    table.set(99, stage_range);
    table.set(208, bare_redefinition);
}
