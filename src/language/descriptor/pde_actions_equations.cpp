// The reduce actions of EQUATIONS and the end of EQUATIONS, INITIAL VALUES, CONSTRAINTS,
// RESOLVE and FRONT. RESOLVE and FRONT requests become records of the run's FIT list,
// listed in the order of the descriptor.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/pde_value.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_ops.h"

namespace {

PDEParserData& data_of(PDEParser& parser) { return parser.data(); }
ParsedProblem& problem_of(PDEParser& parser) { return parser.data().ctx->record().problem; }
int variable_total(PDEParser& parser) { return parser.data().ctx->record().named_variables.count(); }

// A positive MODES selector makes the problem an eigenvalue problem.
bool eigenvalue_problem(PDEParser& parser) {
    RunLink* link = parser.data().ctx->run_link();
    return link && link->selectors().eigenvalue;
}

// Sizes a per-variable flag vector to the variables and clears it.
void clear_flags(BVector& flags, int n) {
    flags.resize(n, n);
    for (int i = 1; i <= n; ++i) flags[i] = 0;
}

// The place of a whole production: the first value's start to the last one's end.
TextLoc span(const PDEValue& first, const PDEValue& last) {
    TextLoc place = first.loc;
    place.extend(last.loc);
    return place;
}

// ---- section starts ----

void start_equations(PDEParser& parser, int section, int kind, const TextLoc& loc) {
    PDEParserData& d = data_of(parser);
    ParsedProblem& p = problem_of(parser);
    d.build_coords();
    d.section = section;
    int group = d.open_equation_group(kind, loc);
    (kind == group_kind::initial ? p.initial_groups : p.group_sequence).push(static_cast<uint16_t>(group));
    clear_flags(d.eqdefined, variable_total(parser));
    clear_flags(d.eqdefined_before, variable_total(parser));
}

// 159, 161: EQUATIONS, EULERIAN EQUATIONS.
void equations_header(PDEParser& parser, PDEValue* v, int) {
    start_equations(parser, pde_section::equations, group_kind::primary, v[0].loc);
    data_of(parser).eqtimedep = false;
    problem_of(parser).lagrangian = false;
}

// 160: LAGRANGIAN EQUATIONS.
void lagrangian_header(PDEParser& parser, PDEValue* v, int n) {
    equations_header(parser, v, n);
    problem_of(parser).lagrangian = true;
}

// 162: INITIAL EQUATIONS.
void initial_equations_header(PDEParser& parser, PDEValue* v, int) {
    start_equations(parser, pde_section::initial_equations, group_kind::initial, v[0].loc);
}

// ---- the equation list ----

// 149: the equation's value passes into the list's value.
void list_equation(PDEParser& parser, PDEValue* v, int) { data_of(parser).equalst(v[0], v[1]); }

// A THEN or FINALLY block starts a new group of the section. The variables of the
// finished group keep their equations for the completeness check; in the new group
// each variable may have its equation again.
void next_group(PDEParser& parser, PDEValue& keyword, int kind, int section) {
    PDEParserData& d = data_of(parser);
    ParsedProblem& p = problem_of(parser);
    d.eqtimedep = false;
    const EquationGroup* current = static_cast<const EquationGroup*>(d.eqset);
    if (!current || current->size() == 0) keyword.loc.parse_error("Empty Equation List");
    if (kind == group_kind::then_block && eigenvalue_problem(parser))
        keyword.loc.parse_error("'THEN' equations are illegal\nin eigenvalue problems");
    d.section = section;
    int group = d.open_equation_group(kind, keyword.loc);
    p.group_sequence.push(static_cast<uint16_t>(group));
    if (kind == group_kind::then_block && d.eqrepeat) p.iteration_groups.push(static_cast<uint16_t>(group));
    int n = variable_total(parser);
    if (d.eqdefined_before.length() < n) clear_flags(d.eqdefined_before, n);
    for (int i = 1; i <= n && i <= d.eqdefined.length(); ++i)
        if (d.eqdefined[i]) d.eqdefined_before[i] = 1;
    clear_flags(d.eqdefined, n);
}

void then_group(PDEParser& parser, PDEValue* v, int) {
    next_group(parser, v[1], group_kind::then_block, pde_section::then_equations);
}

void finally_group(PDEParser& parser, PDEValue* v, int) {
    next_group(parser, v[1], group_kind::finally_block, pde_section::finally_equations);
}

void second_equal_sign(PDEParser&, PDEValue* v, int) {
    v[1].loc.parse_error("Second Equal Sign\nDid you omit an equation tag?");
}

void start_iteration(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    d.eqrepeat = true;
    problem_of(parser).iteration_groups.find_or_push(static_cast<uint16_t>(d.eqsetindex));
}

void end_iteration(PDEParser& parser, PDEValue*, int) { data_of(parser).eqrepeat = false; }

// ---- equations ----

// 155: an equation without a tag, in a problem of one variable.
void untagged_equation(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    TextLoc place = span(v[0], v[1]);
    if (variable_total(parser) != 1)
        place.parse_error("Each equation must identify its primary variable\n with the prefix 'variable_name :'");
    if (d.eqdefined.length() >= 1 && d.eqdefined[1]) place.parse_error("Too Many Equations");
    d.nexteq(1, v[0], v[1], place, 0, false, false);
    d.eqtimedep = false;
}

// 156: an equation tagged with its variable; a complex variable gets one equation per
// part, a vector variable one per component present.
void tagged_equation(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    ParseRecord& r = d.ctx->record();
    IDRecord* tag = v[0].id;
    const TextLoc& place = v[0].loc;
    int kind = tag ? tag->kind : idkind::Nullid;
    if (kind == idkind::Variable || kind == idkind::Global) {
        d.nexteq(tag->index, v[1], v[2], place, 0, false, false);
    } else if (kind == idkind::ComplexVariable) {
        int real = tag->index;
        int imaginary = real < static_cast<int>(r.variables.size()) ? r.variables[real].partner : 0;
        d.nexteq(real, v[1], v[2], place, ops::realpart, true, false);
        d.nexteq(imaginary, v[1], v[2], place, ops::imagpart, false, false);
    } else if (kind == idkind::VectorVariable) {
        int last = 0;
        for (int i = 1; i <= 3; ++i)
            if (tag->component_flags[i]) last = i;
        for (int i = 1; i <= last; ++i) {
            if (!tag->component_flags[i]) continue;
            d.nexteq(tag->component_flags[i], v[1], v[2], place, d.compops[i - 1], i != last, true);
        }
    } else {
        place.parse_error("The name of a VARIABLE is required");
    }
    d.eqtimedep = false;
}

bool tag_allowed(int section) {
    return section == pde_section::equations || section == pde_section::then_equations ||
           section == pde_section::finally_equations || section == pde_section::initial_equations;
}

// 157: name ":".
void equation_tag(PDEParser& parser, PDEValue* v, int) {
    if (!tag_allowed(data_of(parser).section)) v[1].loc.parse_error("This construct is not allowed here");
}

// 158: name "[" i "]" ":": the tag is the element variable.
void indexed_equation_tag(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (!tag_allowed(d.section)) v[4].loc.parse_error("This construct is not allowed here");
    if (!d.indexed_var(v[0], v[2])) v[0].loc.parse_error("Variable Array name required");
}

// 16: the end of an equation section: every variable has its equation.
void equations_end(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (d.section == pde_section::initial_equations) return;
    const ParseRecord& r = d.ctx->record();
    for (int i = 1; i <= r.named_variables.count(); ++i) {
        bool now = i <= d.eqdefined.length() && d.eqdefined[i];
        bool before = i <= d.eqdefined_before.length() && d.eqdefined_before[i];
        if (!now && !before)
            v[0].loc.parse_error(
                format_text("Variable %s is not associated with any Equation.", r.named_variables[i].name.c_str())
                    .c_str());
    }
}

// ---- constraints ----

void constraints_header(PDEParser& parser, PDEValue*, int) { data_of(parser).section = pde_section::constraints; }

// integral = value: a constraint equation whose multiplier is the unknown after the
// variables and the constraints before it.
void constraint(PDEParser& parser, PDEValue& integral, PDEValue& value) {
    PDEParserData& d = data_of(parser);
    ParseRecord& r = d.ctx->record();
    ParsedProblem& p = r.problem;
    if (!PDEParserData::is_integral_sum(integral.tree)) integral.loc.parse_error("Only Integrals may be constrained");
    Tree* tree = Tree::allocate();
    tree->init_at(ops::subop, std::make_shared<const TextLoc>(value.loc));
    tree->left = integral.tree;
    tree->right = value.tree;
    integral.tree = value.tree = nullptr;
    int equation = p.equations.add(equation_kind::constraint);
    p.equations.set_tree(equation, tree);
    p.constraint_equations.push(static_cast<uint16_t>(equation));
    ++p.constraint_count;
    int multiplier = r.named_variables.count() + p.constraint_count;
    p.equations[equation].variable = multiplier;
    p.equations[equation].group = d.eqsetindex;
    if (r.variable_names.length() < multiplier) r.variable_names.resize(multiplier, multiplier + 8);
    r.variable_names[multiplier] = BString(format_text("%s%d", "Cx", p.constraint_count).c_str());
}

void first_constraint(PDEParser& parser, PDEValue* v, int) { constraint(parser, v[1], v[2]); }
void next_constraint(PDEParser& parser, PDEValue* v, int) { constraint(parser, v[2], v[3]); }

// ---- initial values ----

void initial_header(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    d.build_coords();
    d.section = pde_section::initial_values;
}

// Marks of an initial-value item: the variable's own value, or its time derivative.
constexpr uint8_t kIndexedItem = 'I';
constexpr uint8_t kRateItem = 'D';

// 144: item = value. A time derivative item gives the variable's initial rate.
void initial_value(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    ParseRecord& r = d.ctx->record();
    ParsedProblem& p = r.problem;
    IDRecord* item = v[0].id;
    int kind = item ? item->kind : idkind::Nullid;
    bool rate = v[0].tag == kRateItem;
    Tree* tree = v[2].tree;
    if (kind == idkind::Variable || kind == idkind::Global) {
        p.define_initial_value(item->index, tree, rate);
    } else if (kind == idkind::ComplexVariable) {
        int real = item->index;
        int imaginary = real < static_cast<int>(r.variables.size()) ? r.variables[real].partner : 0;
        Tree* copy = Tree::copy_tree(tree);
        p.define_initial_value(real, Tree::new_node(tree, ops::realpart), rate);
        p.define_initial_value(imaginary, Tree::new_node(copy, ops::imagpart), rate);
    } else if (kind == idkind::VectorVariable) {
        bool first = true;
        for (int i = 1; i <= 3; ++i) {
            if (!item->component_flags[i]) continue;
            Tree* part = first ? tree : Tree::copy_tree(tree);
            first = false;
            p.define_initial_value(item->component_flags[i], Tree::new_node(part, d.compops[i - 1]), rate);
        }
        if (first) Free_Tree(&tree);
    } else {
        v[0].loc.parse_error("The name of a VARIABLE is required");
    }
    v[2].tree = nullptr;
    if (rate && !p.first_rate_place.file) p.first_rate_place = v[0].loc;
}

// 145: LAMBDA = value.
void initial_eigenvalue(PDEParser& parser, PDEValue* v, int) {
    ParsedProblem& p = problem_of(parser);
    Free_Tree(&p.initial_eigenvalue);
    p.initial_eigenvalue = v[2].tree;
    v[2].tree = nullptr;
}

// 146: name "[" i "]": the element variable of a variable array.
void indexed_initial_item(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    v[0].tag = kIndexedItem;
    IDRecord* entry = v[0].id;
    if (!entry || (entry->kind != idkind::VariableArray && entry->kind != idkind::GlobalArray))
        v[0].loc.parse_error("The name of a VARIABLE is required");
    d.indexed_var(v[0], v[2]);
}

// 147: dt(item): the item's time derivative.
void rate_initial_item(PDEParser& parser, PDEValue* v, int) {
    const IDRecord* f = v[0].id;
    if (!f || f->index != ops::deriv || f->deriv1 != kTimeCoordinate)
        v[0].loc.parse_error("Illegal Function reference");
    data_of(parser).equalst(v[0], v[2]);
    v[0].tag = kRateItem;
}

// ---- RESOLVE and FRONT ----

FitList& fits_of(PDEParser& parser) {
    DefinitionRecord* defs = parser.data().ctx->definitions();
    if (!defs) exec_error("RESOLVE and FRONT need the run's definition record");
    return defs->fits;
}

// A weight is simplified and classified as definitions are.
void prepare_weight(PDEParserData& d, Tree*& tree) {
    if (!tree) return;
    uint8_t changed = 0;
    d.analyzer->simplify_in_place(tree, changed);
    d.analyzer->classify_rhs(tree);
    d.analyzer->classify_value(tree, vclass::Scalar);
}

// A record of its own for a request, with the key of the given one and no names.
int own_record(FitList& fits, int record) {
    const Fit& from = fits[record];
    int index = fits.grow();
    Fit& fit = fits[index];
    fit.kind = from.kind;
    fit.expression = Tree::copy_tree(from.expression);
    fit.second = Tree::copy_tree(from.second);
    fit.parameter = from.parameter;
    fit.number = from.number;
    fit.names.create(0, 0);
    return index;
}

// A request shares a record only with requests over the whole domain: a record that
// an earlier request limited by ON names is not used for another.
void file_resolve(PDEParser& parser, PDEValue& request, int record) {
    FitList& fits = fits_of(parser);
    if (fits[record].names.length() > 0) record = own_record(fits, record);
    problem_of(parser).resolves.push(static_cast<uint16_t>(record));
    request.count = record;
    data_of(parser).section = pde_section::resolve;
}

// 166: ( f ): a RESOLVE record of f.
void resolve_request(PDEParser& parser, PDEValue* v, int) {
    Tree* f = v[1].tree;
    v[1].tree = nullptr;
    file_resolve(parser, v[0], fits_of(parser).find_numbered(f, 0, ops::resolfun, 0));
}

// 167: ( f , w ): a RESOLVE record of f weighted by w.
void weighted_resolve_request(PDEParser& parser, PDEValue* v, int) {
    prepare_weight(data_of(parser), v[2].tree);
    Tree* f = v[1].tree;
    Tree* w = v[2].tree;
    v[1].tree = v[2].tree = nullptr;
    file_resolve(parser, v[0], fits_of(parser).find_pair(f, w, ops::resolfun));
}

// Whether an earlier request than the last listed uses the record.
bool shared_with_earlier(const NVector& requests, int record) {
    for (int i = 1; i < requests.length(); ++i)
        if (requests[i] == record) return true;
    return false;
}

// 168, 169, 170: ON name, ON REGION name, ON LAYER name join one selector list. The
// first name of a request whose record an earlier request shares gives the request
// a record of its own, so that the earlier one is not limited by it.
void resolve_selector(PDEParser& parser, PDEValue& request, const PDEValue& name) {
    FitList& fits = fits_of(parser);
    NVector& requests = problem_of(parser).resolves;
    if (fits[request.count].names.length() == 0 && shared_with_earlier(requests, request.count)) {
        request.count = own_record(fits, request.count);
        requests[requests.length()] = static_cast<uint16_t>(request.count);
    }
    Fit& fit = fits[request.count];
    fit.names.push(name.text);
    fit.names_used.resize(fit.names.length() + 1, 0);
    if (!fit.selector_place.file) fit.selector_place = name.loc;
}

void resolve_on(PDEParser& parser, PDEValue* v, int) { resolve_selector(parser, v[0], v[2]); }
void resolve_on_region(PDEParser& parser, PDEValue* v, int) { resolve_selector(parser, v[0], v[3]); }

// 171: ( f , w ): a FRONT record; the weight is prepared in the record.
void front_request(PDEParser& parser, PDEValue* v, int) {
    FitList& fits = fits_of(parser);
    Tree* f = v[1].tree;
    Tree* w = v[2].tree;
    v[1].tree = v[2].tree = nullptr;
    int record = fits.find_pair(f, w, ops::Frontop);
    problem_of(parser).fronts.push(static_cast<uint16_t>(record));
    v[0].count = record;
    prepare_weight(data_of(parser), fits[record].second);
}

}  // namespace

void install_equation_actions(PDEActionTable& table) {
    table.set(16, equations_end);
    table.set(143, initial_header);
    table.set(144, initial_value);
    table.set(145, initial_eigenvalue);
    table.set(146, indexed_initial_item);
    table.set(147, rate_initial_item);
    table.set(149, list_equation);
    table.set(150, then_group);
    table.set(151, finally_group);
    table.set(152, second_equal_sign);
    table.set(153, start_iteration);
    table.set(154, end_iteration);
    table.set(155, untagged_equation);
    table.set(156, tagged_equation);
    table.set(157, equation_tag);
    table.set(158, indexed_equation_tag);
    table.set(159, equations_header);
    table.set(160, lagrangian_header);
    table.set(161, equations_header);
    table.set(162, initial_equations_header);
    table.set(163, constraints_header);
    table.set(164, first_constraint);
    table.set(165, next_constraint);
    table.set(166, resolve_request);
    table.set(167, weighted_resolve_request);
    table.set(168, resolve_on);
    table.set(169, resolve_on_region);
    table.set(170, resolve_on_region);
    table.set(171, front_request);
}
