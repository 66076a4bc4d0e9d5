// Residual: the boundary-condition tables of a mesh and, on them, the right-hand side
// of the master system (minus the residual of every equation, so that a linear step
// solves Jacobian x correction = right-hand side).
//
//     Residual::tabulate_bcs(run, false);   // once per mesh, before the first assembly
//
// The tables live in the run context: the value, natural and explicit sides with their
// entries (vbcsides / vbcsidemap, nbcsides / nbcsidemap, xbcsides / xbcsidemap), the
// periodic sides, the value and natural legs of 3D meshes, the point-condition nodes
// (pointbcnodes / pointbcmap), vbccofs (the coefficients with value-like conditions and
// the variables concerned), on request cofvbc, and the rigid coefficients of mesh
// movers. An entry packs the field variable above bit 16 and the condition number in
// the low 16 bits. A mesh change clears the run's bcs_tabulated flag.
#pragma once

#include <cstdint>

class Evaluator;
class PDEData;
class SolutionSet;

namespace Residual {

// An entry of a side, leg or point table.
constexpr int kEntryVariableShift = 16;
constexpr int kEntryConditionMask = 0xFFFF;
inline int32_t bc_entry(int variable, int condition) { return variable << kEntryVariableShift | condition; }
inline int entry_variable(int32_t entry) { return entry >> kEntryVariableShift; }
inline int entry_condition(int32_t entry) { return entry & kEntryConditionMask; }

// Builds every table and sets the boundary flags of nodes, sides and cells; with
// with_cofvbc also cofvbc, the value condition that fixes each coefficient. Nothing is
// done while the run's tables are tabulated.
void tabulate_bcs(PDEData& run, bool with_cofvbc);
// The rigid coefficients of the mesh movers: those a mover does not solve for.
void tabulate_rigid_coefs(PDEData& run);

// The right-hand side of the master system for the current equation set at the set and
// time: the cell integrals on the job's workers, then the global, constraint and
// boundary-condition rows; with reduce the value rows are condensed, with scale the
// rows scaled. Without the run's full_residual only the sources enter.
void build_residual(PDEData& run, SolutionSet& set, bool reduce, bool scale, double time);
// The boundary-condition rows: natural sides ("I-", halved between two regions where
// the variable lives), value sides ("B-", times the equation scale, once per cell of
// the side) and point conditions at joints.
void sideNBC_residual(PDEData& run, Evaluator& e);
void sideVBC_residual(PDEData& run, Evaluator& e);
void pointBC_residual(PDEData& run, Evaluator& e);
// The legs of 3D meshes: natural conditions along a leg ("I-", on one cell) and value
// rows at its dofs ("B-", times the equation scale, in every cell around it).
void legNBC_residual(PDEData& run, Evaluator& e);
void legVBC_residual(PDEData& run, Evaluator& e);
// The image rows of the periodic maps' coefficient pairs folded into their masters';
// a mesh mover's tie row holds the gap of its image to the map of its master.
void periodicBC_residual(PDEData& run, const SolutionSet& set);
// The rows of the contact ties as link_noncontacts builds them: the image row folded
// into its coefficient's, the tie row the difference of the two values times the kept
// diagonal.
void noncontact_rhs(PDEData& run, const SolutionSet& set);
// The sign of every field equation of the set whose sign is still 0: that of its time
// derivative, minus its upwind diffusion, or its upwind velocity across a value side,
// in the first live cell of each region.
void equation_signs(PDEData& run, Evaluator& e);
// Clears the rows of the rigid coefficients and their values in the current solution.
void clear_rigid(PDEData& run);

}  // namespace Residual
