// The reduce actions of PLOTS, MONITORS and HISTORIES.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/pde_actions.h"

void install_plot_actions(PDEActionTable& table) {}
