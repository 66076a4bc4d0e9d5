// FreeConstants: the search for a field variable that nothing fixes. When no value
// condition, no reaction or boundary term, no coupling and no constraint holds a
// variable in a connected part of the domain, the assembled system maps a constant on
// that part to zero: the equations leave the solution free up to that constant, the
// system is singular, and no solver gives an answer that means anything. A pure Neumann
// problem, an island region without any condition and the free membrane among the
// eigenvalue problems are such systems.
//
//     mm.find_free_constants = true;          // the next assembly searches
//     Coupling::build_matrix(run, set, time);
//     if (mm.free_part.variable > 0) FreeConstants::refuse(run, mm.free_part);
//
// The search reads the assembled system before its condensation and scaling. The bases
// are hierarchical: the constant of a variable is 1 in its rows at vertices and 0 in
// its higher coefficients.
#pragma once

#include <string>
#include <vector>

class MasterMatrix;
class PDEData;

namespace FreeConstants {

// A connected part of one field variable's rows on which the system leaves a constant
// free, and the regions that part covers.
struct FreePart {
    int variable = 0;
    std::vector<int> rows;
    std::vector<int> regions;
};

// The rows of variable var (1 .. n_m) in parts that the system's entries between them
// connect, each part ascending, the parts in the order of their first rows.
std::vector<std::vector<int>> connected_parts(const MasterMatrix& mm, int var);
// The system maps e, 1 on the given rows and 0 elsewhere, to zero: the sum over all
// rows of |A e| is at most a rounding's part of the sum of |A| e.
bool leaves_constant_free(const MasterMatrix& mm, const std::vector<int>& rows);
// The same for each of disjoint sets of rows, in one pass over the system.
std::vector<bool> constants_left_free(const MasterMatrix& mm, const std::vector<std::vector<int>>& parts);
// The first part of the active field variables that the assembled system leaves free,
// with its regions; none has no variable.
FreePart find(const PDEData& run);
// The located error at the variable's equation: "No value condition fixes %s in %s:
// the equations leave it free up to a constant" with the variable and the regions.
[[noreturn]] void refuse(const PDEData& run, const FreePart& part);

}  // namespace FreeConstants
