// The reduce actions of DEFINITIONS, named values, user functions and STAGED values.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/pde_actions.h"

#include "language/pde_value.h"

namespace {

// 74: a built-in function name on the left of a definition.
void builtin_redefinition(PDEParser&, PDEValue* v, int) {
    v[0].loc.parse_error("Attempting to redefine a built-in function name.");
}

}  // namespace

void install_definition_actions(PDEActionTable& table) { table.set(74, builtin_redefinition); }
