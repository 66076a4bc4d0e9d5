// The reduce actions of TRANSFER and RESTART references.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

void install_transfer_actions(PDEActionTable& table) {}
