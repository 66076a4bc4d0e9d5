// Loading: the coefficient mapping of a run. The unknowns of the discrete problem are the
// mesh's coefficients, one set per field variable, plus the global variables and the
// constraint multipliers; the mapping decides which (variable, coefficient) pairs are
// unknowns of the equation set being solved and in which block of the master system
// (MasterMatrix's I, B, G or K rows) each one stands.
//
//     Loading::map_active_coefficients(run);   // once per mesh
//     Loading::map_master(run);                // before every assembly of a new set
//
// What the mapping reads of the run:
//  - the mesh's coefficient numbering: the element lists, the node and side coefficient
//    lists and each coefficient's code (kind, order level in bits 8-9);
//  - each variable's code in each region (varactive: 1 active, 0 INACTIVE, 2 EXPLICIT)
//    and the regions' EXPLICIT expressions;
//  - the boundary-condition tables: the explicit sides (xbcsides, the entries of each in
//    xbcsidemap: variable << 16 | condition number) and vbccofs;
//  - the current equation set (active_variables), each variable's order (vorder; 0 or
//    none: the mesh's order) and gvaractive (2: an EXPLICIT global);
//  - the counts: field variables and globals as the solution set uset holds them, the
//    constraints as many as kval holds.
// The tables come from the tabulation of the boundary conditions (Residual::tabulate_bcs),
// which the mapping asks for when the mesh has none yet.
#pragma once

class LVector;
class PDEData;
class SparseMatrix;

namespace Loading {

// Classifies every (field variable, coefficient) pair as active, inactive or explicit:
// explicit wins over active and active over inactive, whatever the order of the cells.
// Nothing is done for an unrestricted run or when the mesh is classified already.
void map_active_coefficients(PDEData& run);

// Maps the master system's rows for the current equation set: every active pair of a
// field variable of the set whose order it uses, coefficient by coefficient, as an I
// row, or as a B row when it carries a value-like condition; then the globals of the
// set (but EXPLICIT ones), then the constraints.
void map_master(PDEData& run);

// The local numbering of the coefficients of one region for a FIT system: list[i] is
// the mesh coefficient of row i and map[k] the row of coefficient k (0: outside), and
// the pattern holds a zero entry for every pair of coefficients of a selected cell.
// The selector is a region (> 0), minus a material (< 0) or 0 for every live cell, when
// the numbering is the mesh's own.
void map_region_coefficients(PDEData& run, SparseMatrix& pattern, LVector& list, LVector& map, int selector);

}  // namespace Loading
