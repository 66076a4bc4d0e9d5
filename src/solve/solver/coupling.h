// Coupling: the Jacobian of the current equation set in the master system, the
// derivative of the residual that Residual::build_residual loads, with the equation
// scale of every variable ("bige": the root mean square over the cells of the dominant
// eigenvalue of the variable's diagonal element block, negative when most cells give a
// negative one).
//
//     Coupling::build_matrix(run, *run.uset, run.time);
//
// The cells are integrated on the job's workers, one contiguous range each; every
// worker stages its element blocks, the rows and columns of the global equations and
// the constraint rows with its scale sums, and the job thread enters them range after
// range, so that every worker count gives the same bits. The globals' own couplings,
// the value, natural and point condition rows follow on the job thread, then the
// condensation and the scaling.
#pragma once

class DMatrix;
class Evaluator;
class PDEData;
class SolutionSet;
class SparseMatrix;

namespace Coupling {

void build_matrix(PDEData& run, SolutionSet& set, double time);
// The boundary-condition blocks: natural sides ("IM", halved between two regions where
// the variable lives), value rows at the dofs of each value side ("BM", times the
// equation scale, boundary columns only) and point conditions at joints.
void sideNBC_matrix(PDEData& run, Evaluator& e);
void sideVBC_matrix(PDEData& run, Evaluator& e);
void pointBC_matrix(PDEData& run, Evaluator& e);
// The legs of 3D meshes: natural conditions along a leg ("II", on one cell) and value
// rows at its dofs ("BM", "BG", in every cell around it).
void legNBC_matrix(PDEData& run, Evaluator& e);
void legVBC_matrix(PDEData& run, Evaluator& e);
// The ties of the periodic maps' coefficient pairs.
void periodicBC_matrix(PDEData& run);
// The ties of the coefficients a contact duplicates, for the variables that do not
// jump there: each image row folded into its coefficient's and made the tie; the
// returned diagonals are kept for the residual (nonjumpwate).
void link_noncontacts(PDEData& run);
// A point equation in the current set stops the assembly: its rows are not built.
void point_matrix(PDEData& run);
// The derivatives of the global equations of the set by the globals ("GG"), with
// their time parts in a time-dependent run.
void global_global(PDEData& run, Evaluator& e);
// The rows of the rigid coefficients of mesh movers keep only their diagonal, the
// equation scale, as the residual clears them.
void clear_rigid_coefs(PDEData& run);
// Fills the JACOBIAN(u, v) records: entry j of each is the diagonal entry (j, j) of the
// matrix, for every node j of the mesh; the records become valid.
void get_jdiag(PDEData& run, const SparseMatrix& matrix, int u, int v);
// The dominant eigenvalue of a square block by power iteration from 1, -1, 1, ... (at
// most 100 steps, to a relative 0.001).
double dominant_eigenvalue(const DMatrix& block);

}  // namespace Coupling
