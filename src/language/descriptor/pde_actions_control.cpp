// The reduce actions of the end of the script, SUM, ASK USER, REPEAT and ENDREPEAT, MINIMIZE and
// MAXIMIZE with their VS variables.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <algorithm>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/sym_table.h"
#include "baselib/runtime/text_file.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/pde_value.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_ops.h"

using pde_actions::definitions_of;

namespace {

PDEParserData& data_of(PDEParser& parser) { return parser.data(); }
ParsedProblem& problem_of(PDEParser& parser) { return parser.data().ctx->record().problem; }

// The end is widened by this fraction of the step, so that a step that does not add
// up exactly still reaches it.
constexpr double kLoopEndTolerance = 0.00001;

bool is_new_name(const IDRecord* entry) { return !entry || entry->kind == idkind::Nullid; }

// Opens the innermost table of a REPEAT or SUM index and enters the name there.
IDRecord* open_index(PDEParserData& d, PDEValue& name) {
    if (is_new_name(name.id)) {
        SymTable* table = d.scopes->nest();
        name.id = d.declare(name.id, *table);
        return name.id;
    }
    name.loc.parse_error("Name has already been defined");
}

// ---- REPEAT ----

// The open loops of a file keep its text held from the first of them on, so that
// ENDREPEAT can always seek back, however long the body.
void hold_loop_text(LoopStack& loops, TextFile* file) {
    if (!file) return;
    int first = 0;
    for (int i = 1; i <= loops.count(); ++i)
        if (loops[i].place.file == file && (first == 0 || loops[i].place.end_line < first))
            first = loops[i].place.end_line;
    file->hold_from(first);
}

void repeat_header(PDEParser& parser, PDEValue& name, PDEValue& start, PDEValue* step, PDEValue& end,
                   const TextLoc& resume) {
    PDEParserData& d = data_of(parser);
    LoopStack& loops = problem_of(parser).loops;
    if (!is_new_name(name.id)) name.loc.parse_error("Name has already been defined");
    double from = d.constize(start, false);
    double by = 1;
    if (step) {
        by = d.constize(*step, false);
        if (by == 0) step->loc.parse_error("Loop Increment is ZERO");
    }
    double to = d.constize(end, false);
    IDRecord* entry = open_index(d, name);
    int number = loops.push(entry->name(), resume, from, by, to);
    entry->set_entry(idkind::RepeatVariable, number, 0, 0, nullptr);
    hold_loop_text(loops, resume.file);
}

// 479: REPEAT name = start TO end.
void repeat_to(PDEParser& parser, PDEValue* v, int) { repeat_header(parser, v[1], v[3], nullptr, v[5], v[5].loc); }
// 480: REPEAT name = start BY step TO end.
void repeat_by_to(PDEParser& parser, PDEValue* v, int) { repeat_header(parser, v[1], v[3], &v[5], v[7], v[7].loc); }
// 481: REPEAT name = start TO end BY step: reading resumes after the step.
void repeat_to_by(PDEParser& parser, PDEValue* v, int) { repeat_header(parser, v[1], v[3], &v[7], v[5], v[7].loc); }

bool loop_finished(const LoopStack::Entry& loop) {
    double limit = loop.end + kLoopEndTolerance * loop.step;
    return loop.step > 0 ? loop.current > limit : loop.current < limit;
}

// 482: ENDREPEAT: the next pass reads the body again from the end of the header. Both
// ends of a loop must lie in one file: the header's place is a place of that file.
void end_repeat(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    LoopStack& loops = problem_of(parser).loops;
    if (loops.count() == 0) v[0].loc.parse_error("ENDREPEAT has no matching REPEAT");
    LoopStack::Entry& loop = loops.top();
    TextFile* file = loop.place.file;
    TextFile* reading = d.files ? d.files->current_file() : nullptr;
    if (!file || v[0].loc.file != file || (reading && reading != file))
        v[0].loc.parse_error("ENDREPEAT must be in the file of its REPEAT");
    loop.current += loop.step;
    if (loop_finished(loop)) {
        loops.pop();
        d.scopes->unnest();
        hold_loop_text(loops, file);
        return;
    }
    file->seek(loop.place.end_line, loop.place.end_column + 1);
}

// ---- SUM ----

// 468: SUM ( name , a , b ,
void sum_header(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.insum = true;
    IDRecord* entry = open_index(d, v[2]);
    ++d.sumdepth;
    entry->set_entry(idkind::SumVariable, d.sumdepth, 0, 0, nullptr);
    Tree* sum = Tree::allocate();
    sum->init_at(ops::sumop, std::make_shared<const TextLoc>(v[0].loc));
    sum->index = d.sumdepth;
    sum->left = v[3].tree;
    sum->right = v[4].tree;
    v[3].tree = v[4].tree = nullptr;
    v[0].tree = sum;
    problem_of(parser).sum_names.push(entry->name());
}

// 450: <sum.header> <conditional> ): the summand.
void sum_end(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (d.sumdepth == 0 || !v[0].tree) exec_error("Unmatched SUMEND");
    v[0].tree->extra = v[1].tree;
    v[1].tree = nullptr;
    d.scopes->unnest();
    d.insum = false;
}

// ---- MINIMIZE, MAXIMIZE ----

// 483: PDEParserActions::optexpr.
void objective(PDEParser& parser, PDEValue* v, int) {
    ParseRecord& r = data_of(parser).ctx->record();
    ParsedOptimiser& o = r.problem.optimiser;
    Tree* tree = v[1].tree;
    int direction = 0;
    if (v[0].text == "MAXIMIZE") {
        tree = Tree::new_node(tree, ops::negateop);
        direction = 1;
    } else if (!(v[0].text == "MINIMIZE")) {
        v[0].loc.parse_error("Illegal optimization");
    }
    v[1].tree = nullptr;
    Free_Tree(&o.objective);
    o.objective = tree;
    o.direction = direction;
    o.active = true;
    data_of(parser).declare_stage_count(ParsedProblem::kOptimiserStages);
}

// ---- VS design variables ----

// The definition a design variable names: a new one in the innermost table, or a
// definition already known (declared, and given its value here).
int design_definition(PDEParserData& d, DefinitionRecord& defs, PDEValue& name) {
    IDRecord* entry = name.id;
    if (is_new_name(entry)) {
        d.global_table();
        entry = d.declare(entry, *d.scopes->table(d.scopes->depth()));
        name.id = entry;
        int number = defs.add_parameter(entry);
        entry->set_entry(idkind::Parameter, number, 0, 0, nullptr);
        return number;
    }
    if (entry->kind != idkind::Parameter) name.loc.parse_error("Bad Identifier Class");
    return entry->index;
}

// 484, 485: name ( start , step [, low , high] ). The first parse of a run enters the
// variable into the optimiser's lists with its start; later parses read the
// optimiser's trial value for it.
void design_variable(PDEParser& parser, PDEValue* v, int n) {
    PDEParserData& d = data_of(parser);
    DefinitionRecord& defs = definitions_of(d);
    ParsedOptimiser& o = problem_of(parser).optimiser;
    int number = design_definition(d, defs, v[0]);
    auto& forward = defs.forward;
    forward.erase(std::remove(forward.begin(), forward.end(), number), forward.end());
    double start = d.constize(v[2], false);
    double step = d.constize(v[4], false);
    int position = o.position_of(number);
    double value = start;
    if (o.started && position > 0) {
        value = position <= o.trial.length() ? o.trial[position] : o.start[position];
    } else if (position == 0) {
        position = o.definitions.push(number);
        o.start.push(start);
        o.step.push(step);
        o.lower.push(-ParsedOptimiser::kNoBound);
        o.upper.push(ParsedOptimiser::kNoBound);
    }
    Tree* tree = Tree::allocate();
    tree->init_real_at(std::make_shared<const TextLoc>(v[2].loc), value);
    defs.parameters[number].valclass = vclass::Scalar;
    v[0].id->set_entry(idkind::Parameter, number, 0, 0, tree);
    defs.parameters.define(number, 0, 0, tree);
    if (n < 9) return;
    o.lower[position] = d.constize(v[6], false);
    o.upper[position] = d.constize(v[8], false);
    o.bounded.find_or_push(position);
}

// ---- ASK USER ----

// 454, 455: PDEParserActions::askuser: the number the user enters, or the start value.
void ask_user(PDEParser& parser, PDEValue* v, int n) {
    PDEParserData& d = data_of(parser);
    double value = n >= 6 ? d.constize(v[5], false) : 0;
    d.ctx->ask_number(value, v[3].text);
    Tree* t = Tree::allocate();
    t->init_real_at(std::make_shared<const TextLoc>(v[n].loc), value);
    Free_Tree(&v[3].tree);
    v[0].tree = t;
}

// ---- the end ----

// 5, 6: END [integer].
void end_key(PDEParser& parser, PDEValue* v, int n) {
    problem_of(parser).end_place = v[0].loc;
    v[0].count = n >= 1 ? v[1].count : 0;
}

// 1, 2: the closing checks.
void descriptor_end(PDEParser& parser, PDEValue* v, int) { data_of(parser).endup(v[1]); }

// 3: the text ended without END.
void descriptor_eof(PDEParser& parser, PDEValue* v, int) {
    if (data_of(parser).endrequired) v[1].loc.parse_error("Unexpected End of File");
}

}  // namespace

void install_control_actions(PDEActionTable& table) {
    table.set(1, descriptor_end);
    table.set(2, descriptor_end);
    table.set(3, descriptor_eof);
    table.set(5, end_key);
    table.set(6, end_key);
    table.set(450, sum_end);
    table.set(454, ask_user);
    table.set(455, ask_user);
    table.set(468, sum_header);
    table.set(479, repeat_to);
    table.set(480, repeat_by_to);
    table.set(481, repeat_to_by);
    table.set(482, end_repeat);
    table.set(483, objective);
    table.set(484, design_variable);
    table.set(485, design_variable);
}
