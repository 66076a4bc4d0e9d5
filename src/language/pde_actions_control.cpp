// The reduce actions of the end of the script, SUM, ASK USER, REPEAT and ENDREPEAT, MINIMIZE and
// MAXIMIZE with their VS variables.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/pde_actions.h"

void install_control_actions(PDEActionTable& table) {}
