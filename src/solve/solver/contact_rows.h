// The rows of a contact side: the flux of a CONTACT condition reads the solution on both
// sides of the boundary (JUMP), so the cell across is loaded beside the cell of the side
// and every integration point is linked to the partner's point at the same place.
#pragma once

#include <vector>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "language/descriptor/int_pair_list.h"
#include "solve/formulation/evaluator.h"

class CompMesh;
struct PDEData;
class Tree;

namespace assembly {

// A second evaluator of the run's thread for the cell across a contact side, bound to the
// first one's mesh, solution and time.
class ContactPartner {
public:
    explicit ContactPartner(Evaluator& e);
    // Cell c (loaded in e with its surface points) faces partner cell p across its local
    // side k: p is loaded with its surface points and each side point of c is linked to
    // p's side point at the same position. Refuses a p that does not face c.
    void link(CompMesh& mesh, int c, int k, int p);
    // The partner coefficient of each of c's dofs on the side (0 off the side), from the
    // coefficient pairs of the two image sides.
    const LVector& partner_coefficients(CompMesh& mesh, int s);

    // The side Galerkin integral and Jacobian of the tree over side k of e's cell, each
    // point reading the partner's linked point.
    void galerkin(DVector& out, const Tree* tree, int k);
    void jacobian(DMatrix& m, const Tree* tree, int k);

private:
    Evaluator& own_;
    EvaluatorScope taken_;
    Evaluator& partner_;
    int partner_side_ = 0;
    std::vector<Locator*> links_;
    IntPairList pairs_;
    LVector jcofix_;
};

}  // namespace assembly
