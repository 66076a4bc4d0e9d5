// Small helpers shared by the reduce-action families of expressions, calls, variables,
// definitions and arrays: the parse state and definition record of a parser, nodes
// made at a value's place, and moving a value into the left side of a production.
#pragma once

#include <memory>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/text_loc.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_value.h"
#include "language/expressions/tree.h"

namespace pde_actions {

inline PDEParserData& data_of(PDEParser& parser) { return parser.data(); }

// The run's definition record; a run without one cannot keep definitions.
inline DefinitionRecord& definitions_of(PDEParserData& d) {
    DefinitionRecord* record = d.ctx ? d.ctx->definitions() : nullptr;
    if (!record) exec_error("Definitions are not available in this build");
    return *record;
}
inline DefinitionRecord& definitions_of(PDEParser& parser) { return definitions_of(parser.data()); }

inline std::shared_ptr<const TextLoc> place_of(const TextLoc& loc) { return std::make_shared<const TextLoc>(loc); }

// A node of the operator at the place.
inline Tree* node_at(int op, const TextLoc& loc) {
    Tree* t = Tree::allocate();
    t->init_at(op, place_of(loc));
    return t;
}
inline Tree* real_at(double value, const TextLoc& loc) {
    Tree* t = Tree::allocate();
    t->init_real_at(place_of(loc), value);
    return t;
}
// A node recording a symbol: its number and name.
inline Tree* named_at(int op, int index, const BString* name, const TextLoc& loc) {
    Tree* t = node_at(op, loc);
    t->index = index;
    t->refname = name;
    return t;
}

// The later value moves into the left side; the range starts where the left side's did.
inline void move_keeping_start(PDEValue& to, PDEValue& from) {
    TextLoc loc = to.loc;
    loc.end_line = from.loc.end_line;
    loc.end_column = from.loc.end_column;
    to.move_from(from);
    to.loc = loc;
}

// name = tree: the definition, global or for the block being read. The tree is taken.
void define_expression(PDEParserData& d, PDEValue& name, Tree* tree);

// Takes the tree out of a value.
inline Tree* take_tree(PDEValue& v) {
    Tree* t = v.tree;
    v.tree = nullptr;
    return t;
}

// After a parse that failed: frees the trees the values on the stack still hold (a
// table modifier's second argument is the only one in aux). Every tree a value holds
// is its own until an action takes it over, so nothing else refers to them.
inline void release_value_trees(PDEValueStack& values) {
    for (int i = 0; i <= values.capacity(); ++i) {
        Free_Tree(&values[i].tree);
        Free_Tree(&values[i].aux);
    }
}

}  // namespace pde_actions
