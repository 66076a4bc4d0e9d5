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

class PDEData;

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

}  // namespace Residual
