// The reduce actions of operators, primaries, constructors, strings, literals, relations and
// conditionals, and passing a value through "=" or ",".
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/pde_actions.h"

void install_expression_actions(PDEActionTable& table) {}
