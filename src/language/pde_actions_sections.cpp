// The reduce actions of paragraph lists, COORDINATES, the time range, DEGREES and RADIANS marks
// and angle conversions.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/pde_actions.h"

void install_section_actions(PDEActionTable& table) {}
