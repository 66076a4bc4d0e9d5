// The reduce actions of EQUATIONS and the end of EQUATIONS, INITIAL VALUES, CONSTRAINTS,
// RESOLVE and FRONT.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/pde_actions.h"

void install_equation_actions(PDEActionTable& table) {}
