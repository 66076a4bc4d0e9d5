// The partner evaluator of a contact side and its linked side integrals, and the ties
// that keep the variables without a jump continuous across a contact.
#include "solve/solver/contact_rows.h"

#include <algorithm>

#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"
#include "solve/formulation/evaluator_work.h"
#include "solve/formulation/fit_support.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/coupling.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

namespace assembly {

using evaluator_work::PointLoop;
using evaluator_work::TangentScope;
using evaluator_work::WorkVector;

// The partner comes from the same thread index as e. partner_ refers into taken_, so taken_ must
// stay declared before it in the class.
ContactPartner::ContactPartner(Evaluator& e) : own_(e), taken_(e.thread_index), partner_(taken_.get()) {
    partner_.attach(e.run);
    if (e.element.mesh) partner_.attach_mesh(*e.element.mesh);
    partner_.set_solution(e.solution, e.time);
}

// Must run before galerkin or jacobian on the same side k, since both read links_ by point number.
// The links point into the partner's side points, so loading another cell there makes them stale.
void ContactPartner::link(CompMesh& mesh, int c, int k, int p) {
    partner_side_ = mesh.nabor_slot(p, -c);
    // The neighbour is looked up under the negated cell number -c; slot 0 means p has no such
    // side, and the link is refused.
    if (partner_side_ == 0) exec_error("Failed Periodic/Jump Image Match");
    // Bound again on each link, because the first evaluator may have been given another solution
    // or time since construction.
    partner_.set_solution(own_.solution, own_.time);
    load_cell(partner_, mesh, p);
    partner_.surface_weights();
    // The two cells number their side points each its own way: pair them by place.
    links_.assign(static_cast<size_t>(own_.side_count) + 1, nullptr);
    for (int j = 1; j <= own_.side_count; ++j)
        links_[static_cast<size_t>(j)] = fit_support::nearest_point(partner_.side_points[partner_side_],
                                                                    partner_.side_count, own_.side_points[k][j].point);
}

// The result refers to a member that the next call overwrites, so a caller needing two sides at
// once must copy it.
const LVector& ContactPartner::partner_coefficients(CompMesh& mesh, int s) {
    const LVector& own = own_.element.ecofix;
    jcofix_.resize(own.length());
    jcofix_.fill(0);
    // A side number beyond the image table reads as 0 and is refused like a side without an image.
    const int t = s <= mesh.sideimage.length() ? mesh.sideimage[s] : 0;
    if (t <= 0) exec_error("Failed Periodic/Jump Image Match");
    mesh.find_images(pairs_, s, t, 0);
    for (int i = 1; i <= own.length(); ++i)
        for (int q = 1; q <= pairs_.count(); ++q) {
            // A pair may hold the dof at either end: with the pair (12, 40), dof 12 gets 40 and
            // dof 40 gets 12. The first match wins, and a dof in no pair keeps 0.
            if (pairs_[q].key == own[i])
                jcofix_[i] = pairs_[q].value;
            else if (pairs_[q].value == own[i])
                jcofix_[i] = pairs_[q].key;
            if (jcofix_[i] != 0) break;
        }
    return jcofix_;
}

// Entry i sums, over the side points, the tree's value times basis function i, all at the first
// evaluator's points; the partner enters only through jump_partner.
void ContactPartner::galerkin(DVector& out, const Tree* tree, int k) {
    Evaluator& e = own_;
    const int n = e.element.ndof;
    out.resize(n);
    out.fill(0);
    TangentScope tangent(e, k, 0);
    PointLoop loop(e, tree);
    Locator* was = e.jump_partner;
    for (int j = 1; j <= e.side_count; ++j) {
        loop.visit(e.side_points[k], e.side_data[k], j);
        e.jump_partner = links_[static_cast<size_t>(j)];
        const double value = e.eval_sg(tree);
        // The basis is computed here only if evaluating the tree has not already done so at this
        // point.
        if (!e.locator->basis_ready) e.locator->eval_basis();
        const DVector& phi = e.locator->b;
        for (int i = 1; i <= n; ++i) out[i] += value * phi[i];
    }
    // Puts back the earlier link, so later evaluations do not read the last side point's partner.
    e.jump_partner = was;
}

// Adds the outer product of the basis values (rows) and the derivatives from eval_sj (columns) at
// each point, using the links as galerkin does.
void ContactPartner::jacobian(DMatrix& m, const Tree* tree, int k) {
    Evaluator& e = own_;
    const int n = e.element.ndof;
    if (m.rows() != n || m.columns() != n) m.Resize(n, n, n);
    // Resize is skipped when the shape already fits, so a reused matrix still holds old sums until
    // cleared here.
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) m(r, c) = 0;
    TangentScope tangent(e, k, 0);
    PointLoop loop(e, tree);
    WorkVector work(e);
    DVector& a = work.get();
    Locator* was = e.jump_partner;
    for (int j = 1; j <= e.side_count; ++j) {
        loop.visit(e.side_points[k], e.side_data[k], j);
        e.jump_partner = links_[static_cast<size_t>(j)];
        e.eval_sj(a, tree);
        if (!e.locator->basis_ready) e.locator->eval_basis();
        const DVector& phi = e.locator->b;
        // Derivatives past the cell's dofs are dropped; if there are fewer, the remaining columns
        // stay zero.
        const int columns = std::min(a.length(), n);
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= columns; ++c) m(r, c) += phi[r] * a[c];
    }
    e.jump_partner = was;
}

}  // namespace assembly

namespace assembly {

// Walks the duplicated coefficients of the contacts, in the same order for the matrix and
// the residual: visit(q, a, i, u) for each coefficient a with its image i and each field
// variable u of the set that does not jump there.
template <class Visit>
void for_each_noncontact(const PDEData& run, Visit&& visit) {
    const VariableSetList& sets = run.nonjumpcofs;
    for (int q = 1; q <= sets.count(); ++q) {
        const int a = sets.id(q), i = run.nonjumpimages[q];
        // A zero image means there is nothing to tie this coefficient to.
        if (i == 0) continue;
        for (int k = 1; k <= run.active_count; ++k) {
            const int u = run.active_variables[k];
            if (u <= field_count(run) && sets.test(q, u)) visit(q, a, i, u);
        }
    }
}

}  // namespace assembly

namespace Coupling {

// Run this before noncontact_rhs, which reads the weights stored here. Combinations the walk skips
// keep weight 0.
void link_noncontacts(PDEData& run) {
    MasterMatrix& mm = *run.master_matrix;
    const int fields = assembly::field_count(run);
    run.nonjumpwate.Resize(run.nonjumpcofs.count(), 0);
    for (int q = 1; q <= run.nonjumpwate.length(); ++q) {
        run.nonjumpwate[q].resize(fields);
        run.nonjumpwate[q].fill(0);
    }
    assembly::for_each_noncontact(run, [&](int q, int a, int i, int u) {
        run.nonjumpwate[q][u] = mm.combine_rows(a, i, u, run.slot_index, 1.0);
    });
}

}  // namespace Coupling

namespace Residual {

// Repeats the matrix's row folding on the right-hand side, and passes the present mismatch times
// the stored weight: values 3.0 and 2.5 with weight 4 give 2.0.
void noncontact_rhs(PDEData& run, const SolutionSet& set) {
    MasterMatrix& mm = *run.master_matrix;
    assembly::for_each_noncontact(run, [&](int q, int a, int i, int u) {
        // A weight outside the stored table counts as 0: the mismatch term drops out, but the rows
        // are still combined.
        const double w = q <= run.nonjumpwate.length() && u <= run.nonjumpwate[q].length() ? run.nonjumpwate[q][u] : 0;
        const DVector& values = set.values[u];
        mm.combine_rhs(a, i, u, run.slot_index, 1.0, (values[a] - values[i]) * w);
    });
}

}  // namespace Residual
