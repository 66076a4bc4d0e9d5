// InitialVal: the starting state of a stage in the run's current solution (uset): the
// initial values of the descriptor's variables projected onto the mesh, value conditions
// imposed on the coefficients they fix, or the variables of an earlier run.
//
//     InitialVal::initial_val(run, run.starttime);   // before the solver shell starts
//
// A field variable's coefficients are found cell by cell: the initial value (a mesh
// mover: its coordinate; a coefficient fixed by a value condition: the condition's
// value) at the reference position of every dof of the cell, turned into the cell's
// coefficients, then averaged over the cells that share each coefficient. Coefficients
// above a variable's order are 0.
#pragma once

#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/text_loc.h"

class Evaluator;
class PDEData;

namespace InitialVal {

// The variables of an earlier run as a restart import supplies them: one item per
// variable, the field variables first, each with its name and either its coefficient
// vector or its global value, and the coefficient numbering of the mesh they belong to.
struct ImportedVariable {
    BString name;
    bool field = true;
    DVector values;             // a field variable's coefficients
    double global_value = 0;
};
struct VariableImport {
    std::vector<ImportedVariable> items;
    LVector2 nodecoflist;
    LVector2 sidecoflist;
    LVector2 legcoflist;
    LVector2 cellcoflist;
    TextLoc place;              // where the descriptor asks for the import
};

// The starting state of the stage at time t: projected initial values in the first
// stage, with STAGEGRID or REINITIALIZE; otherwise the previous stage's solution stays.
// The FIT records are revalidated on the new state in every case.
void initial_val(PDEData& run, double t);
// The initial values of the globals and the projection of the field variables, in the
// evaluator's solution set; a second pass when the values refer to variables or the
// mesh moves, so that it sees the values of the first.
void init_ss(PDEData& run, Evaluator& e);
// The initial time derivatives of a time-dependent run into the evaluator's set: the
// globals' formulas, and the field variables' projected like the initial values, 0 for
// a variable without one (time_initial_values.cpp).
void init_dt(PDEData& run, Evaluator& e);
// The initial refinement of a time run after projection pass number pass: when the
// projected values miss the initial values by more than XERRLIM (the relative square
// integral of f - u), the mesh is refined by each cell's miss; true when it was, within
// INITGRIDLIMIT passes, CELL_LIMIT and ten times the cells before the first pass.
bool refine_initial(PDEData& run, Evaluator& e, int pass, int cells_before);
// SMOOTHINIT: each ordinary field variable's values refitted through the fit matrix
// smoothed with weight SMOOTHDIST (a tenth of the cells' size when not given), the
// coefficients its value conditions fix keeping their values. Returns 1.
int smoothinit(PDEData& run, Evaluator& e);
// The start eigenvalues and start vectors of an eigenvalue run, in the mode sets; the
// evaluator is left on the first (eigen_start_vectors.cpp).
void init_eigen(PDEData& run, Evaluator& e);
// Takes the variables of the import into uset and its coefficient numbering into the
// mesh: "Variable lists don't match." at the import's place when the import's variables
// are not the run's, by number, name and kind.
void importvars(PDEData& run, const VariableImport& import);

}  // namespace InitialVal
