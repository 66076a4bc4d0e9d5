// The basis functions of the hierarchical bases and their derivatives. Every function
// is a constant times a product of at most three linear forms of the barycentric
// coordinates (Lk; La and Lb; La, Lb and Lb − La; three coordinates), so each
// derivative is the exact product rule over those forms: no differencing.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dof_code.h"
#include "baselib/containers/dvector.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/local_numbering.h"

namespace {

// A linear form of the barycentric coordinates: its value at the point and its
// gradient with respect to the independent coordinates.
struct LinearForm {
    double value = 0;
    double grad[3] = {};
};

// One basis function: scale × the product of count forms.
struct Term {
    double scale = 1;
    int count = 0;
    LinearForm forms[3];
};

// Coordinate k (1-based) of a simplex of the dimension: the last one is 1 minus the others.
LinearForm coordinate(int k, int dim, const BasisPoint& at) {
    LinearForm form;
    form.value = at.coord[k - 1];
    for (int i = 0; i < dim; ++i) form.grad[i] = k == dim + 1 ? -1 : (i == k - 1 ? 1 : 0);
    return form;
}

LinearForm difference(const LinearForm& b, const LinearForm& a) {
    LinearForm form;
    form.value = b.value - a.value;
    for (int i = 0; i < 3; ++i) form.grad[i] = b.grad[i] - a.grad[i];
    return form;
}

Term term_of(const BasisDesc& basis, int16_t code, const BasisPoint& at) {
    int dim = basis.dim;
    int number = dof_code::number(code);
    Term term;
    if (dof_code::entity(code) == dof_code::kVertex) {
        term.count = 1;
        term.forms[0] = coordinate(number, dim, at);
        return term;
    }
    int a, b;
    if (basis_edge_ends(dim, code, a, b)) {
        term.forms[0] = coordinate(a, dim, at);
        term.forms[1] = coordinate(b, dim, at);
        if (dof_code::degree(code) == 2) {
            term.scale = 4;   // 4·La·Lb
            term.count = 2;
            return term;
        }
        // c·La·Lb·(Lb − La); the line's interior is always oriented from vertex 1 to 2
        term.scale = dim == 1 ? kCubicEdgeFactor : at.factor[number - 1];
        term.forms[2] = difference(term.forms[1], term.forms[0]);
        term.count = 3;
        return term;
    }
    // 27 × the triangle's three coordinates, or those of a tetrahedron face (all but Lk)
    term.scale = 27;
    for (int k = 1; k <= dim + 1; ++k)
        if (dim != 3 || k != number) term.forms[term.count++] = coordinate(k, dim, at);
    return term;
}

// The value alone of function `code`, with the arithmetic of term_derivative without
// directions (the same product in the same order), but without building the forms'
// gradients: the values are asked for far more often than the derivatives.
double value_of(const BasisDesc& basis, int16_t code, const BasisPoint& at) {
    const int dim = basis.dim;
    const int number = dof_code::number(code);
    const double* c = at.coord;
    if (dof_code::entity(code) == dof_code::kVertex) return 1.0 * (1.0 * c[number - 1]);
    int a, b;
    if (basis_edge_ends(dim, code, a, b)) {
        const double la = c[a - 1], lb = c[b - 1];
        if (dof_code::degree(code) == 2) return 4.0 * ((1.0 * la) * lb);
        const double scale = dim == 1 ? kCubicEdgeFactor : at.factor[number - 1];
        return scale * (((1.0 * la) * lb) * (lb - la));
    }
    double product = 1;
    for (int k = 1; k <= dim + 1; ++k)
        if (dim != 3 || k != number) product *= c[k - 1];
    return 27.0 * product;
}

// The derivative of the product of the forms not in `used` along the directions (0 =
// d/dp, 1 = d/dq, 2 = d/dr): each direction differentiates one distinct form.
double product_derivative(const Term& term, const int* directions, int count, unsigned used) {
    if (count == 0) {
        double product = 1;
        for (int a = 0; a < term.count; ++a)
            if (!(used & (1u << a))) product *= term.forms[a].value;
        return product;
    }
    double sum = 0;
    for (int a = 0; a < term.count; ++a) {
        if (used & (1u << a)) continue;
        double g = term.forms[a].grad[directions[0]];
        if (g != 0) sum += g * product_derivative(term, directions + 1, count - 1, used | (1u << a));
    }
    return sum;
}

double term_derivative(const Term& term, const int* directions, int count) {
    return term.scale * product_derivative(term, directions, count, 0);
}

void check_basis(const BasisDesc& basis) {
    if (basis.id >= 0 && basis.id < kBasisKinds) return;
    std::string message = format_text("ILLEGAL BASIS ID=%d", basis.id);
    ThreadContext* context = find_thread_context(-1);
    if (context->message_buffer) std::snprintf(context->message_buffer.get(), kMessageBufferSize, "%s", message.c_str());
    exec_error(message.c_str());
}

// out[j] = the derivative of function j along the directions, for every dof.
void fill_derivative(DVector& out, const BasisDesc& basis, const BasisPoint& at, std::initializer_list<int> directions) {
    check_basis(basis);
    out.resize(basis.ndof);
    int count = static_cast<int>(directions.size());
    for (int j = 1; j <= basis.ndof; ++j)
        out[j] = term_derivative(term_of(basis, basis.dofs[j - 1], at), directions.begin(), count);
}

}  // namespace

bool basis_edge_ends(int dim, int16_t code, int& a, int& b) {
    int entity = dof_code::entity(code);
    int number = dof_code::number(code);
    if (dim == 1 && entity == dof_code::kCell) {
        a = 1;
        b = 2;
        return true;
    }
    if (dim == 2 && entity == dof_code::kSide && dof_code::degree(code) > 1 && number >= 1 && number <= 3) {
        a = local_numbering::kTriangleSide[number][0];
        b = local_numbering::kTriangleSide[number][1];
        return true;
    }
    if (dim == 3 && entity == dof_code::kLeg && number >= 1 && number <= 6) {
        a = local_numbering::kTetLeg[number][0];
        b = local_numbering::kTetLeg[number][1];
        return true;
    }
    return false;
}

void basis_values(DVector& out, const BasisDesc& basis, const BasisPoint& at) {
    check_basis(basis);
    out.resize(basis.ndof);
    for (int j = 1; j <= basis.ndof; ++j) out[j] = value_of(basis, basis.dofs[j - 1], at);
}

void basis_derivatives(DMatrix& out, const BasisDesc& basis, const BasisPoint& at) {
    check_basis(basis);
    out.Resize(basis.dim, basis.ndof, 0);
    for (int j = 1; j <= basis.ndof; ++j) {
        Term term = term_of(basis, basis.dofs[j - 1], at);
        for (int i = 0; i < basis.dim; ++i) out(i + 1, j) = term_derivative(term, &i, 1);
    }
}

void basis_second_1d(DVector& pp, const BasisDesc& basis, const BasisPoint& at) {
    fill_derivative(pp, basis, at, {0, 0});
}

void basis_second_2d(DVector& pp, DVector& pq, DVector& qq, const BasisDesc& basis, const BasisPoint& at) {
    fill_derivative(pp, basis, at, {0, 0});
    fill_derivative(pq, basis, at, {0, 1});
    fill_derivative(qq, basis, at, {1, 1});
}

void basis_second_3d(DVector& pp, DVector& pq, DVector& pr, DVector& qq, DVector& qr, DVector& rr,
                     const BasisDesc& basis, const BasisPoint& at) {
    fill_derivative(pp, basis, at, {0, 0});
    fill_derivative(pq, basis, at, {0, 1});
    fill_derivative(pr, basis, at, {0, 2});
    fill_derivative(qq, basis, at, {1, 1});
    fill_derivative(qr, basis, at, {1, 2});
    fill_derivative(rr, basis, at, {2, 2});
}

void basis_third_1d(DVector& ppp, const BasisDesc& basis, const BasisPoint& at) {
    fill_derivative(ppp, basis, at, {0, 0, 0});
}

void basis_third_2d(DVector& ppp, DVector& ppq, DVector& pqq, DVector& qqq, const BasisDesc& basis,
                    const BasisPoint& at) {
    fill_derivative(ppp, basis, at, {0, 0, 0});
    fill_derivative(ppq, basis, at, {0, 0, 1});
    fill_derivative(pqq, basis, at, {0, 1, 1});
    fill_derivative(qqq, basis, at, {1, 1, 1});
}

void basis_third_3d(DVector& ppp, DVector& ppq, DVector& ppr, DVector& pqq, DVector& pqr, DVector& prr,
                    DVector& qqq, DVector& qqr, DVector& qrr, DVector& rrr, const BasisDesc& basis,
                    const BasisPoint& at) {
    fill_derivative(ppp, basis, at, {0, 0, 0});
    fill_derivative(ppq, basis, at, {0, 0, 1});
    fill_derivative(ppr, basis, at, {0, 0, 2});
    fill_derivative(pqq, basis, at, {0, 1, 1});
    fill_derivative(pqr, basis, at, {0, 1, 2});
    fill_derivative(prr, basis, at, {0, 2, 2});
    fill_derivative(qqq, basis, at, {1, 1, 1});
    fill_derivative(qqr, basis, at, {1, 1, 2});
    fill_derivative(qrr, basis, at, {1, 2, 2});
    fill_derivative(rrr, basis, at, {2, 2, 2});
}

double basis_value_of(int dof, const BasisDesc& basis, const BasisPoint& at) {
    check_basis(basis);
    return value_of(basis, basis.dofs[dof - 1], at);
}
