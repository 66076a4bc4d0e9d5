// The reduce actions of BOUNDARIES IMPORT OBJ and FILE.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/pde_actions.h"

void install_import_actions(PDEActionTable& table) {}
