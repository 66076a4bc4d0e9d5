// The share of its parent's error estimate that each child of a split takes. Every
// refinement pass sets it (to 0.25) before it splits; it is 0 until the first pass. One
// value for the process, read by the split hooks of every mesh.
#pragma once

namespace meshgen {

double split_factor();
void set_split_factor(double factor);

}  // namespace meshgen
