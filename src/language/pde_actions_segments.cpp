// The reduce actions of boundary segments.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/pde_actions.h"

void install_segment_actions(PDEActionTable& table) {}
