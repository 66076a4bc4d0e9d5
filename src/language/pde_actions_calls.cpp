// The reduce actions of function calls, JUMP, SIZEOF and CONST.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/pde_actions.h"

void install_call_actions(PDEActionTable& table) {}
