// The shared tables of the bases at fixed reference points: built under a once flag per
// (basis, rule kind, point count, place), per (basis, node basis) and per basis for the
// centroid, so that the first thread to ask builds them and every later one only reads.
#include "geometry/mesh/basis_tabulation.h"

#include <algorithm>
#include <mutex>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dof_code.h"
#include "baselib/containers/dvector.h"
#include "solve/formulation/quadrature_rules.h"

namespace {

constexpr int kRuleKinds = 4;         // point, line, triangle, tetrahedron
constexpr int kMostRulePoints = 15;   // the largest rule the system selects
constexpr int kMostDofs = 20;

// One shared table and the points it was asked for (before any placing), which a later
// request must repeat to be given it.
struct Slot {
    std::once_flag once;
    std::unique_ptr<BasisTabulation> table;
    std::unique_ptr<double[]> asked;
    int count = 0;
};

Slot rule_slots[kBasisKinds][kRuleKinds][kMostRulePoints + 1][kRulePlaces];
Slot node_slots[kBasisKinds][kBasisKinds];
Slot centroid_slots[kBasisKinds];

bool known_basis(const BasisDesc& basis) { return basis.id >= 0 && basis.id < kBasisKinds; }

// The factor of a cubic edge function of a triangle or tetrahedron; the line's interior
// function is always oriented from vertex 1 to 2.
int factor_slot_of(const BasisDesc& basis, int16_t code) {
    int a, b;
    if (basis.dim == 1 || dof_code::degree(code) != 3 || !basis_edge_ends(basis.dim, code, a, b)) return -1;
    return dof_code::number(code) - 1;
}

// Whether the count points asked(i) (i = 1 to count, four coordinates each) are those
// the slot was built for.
template <class Asked>
bool asked_for(const Slot& slot, int count, Asked&& asked) {
    if (slot.count != count) return false;
    for (int i = 1; i <= count; ++i) {
        const double* point = asked(i);
        for (int k = 0; k < 4; ++k)
            if (slot.asked[4 * (i - 1) + k] != point[k]) return false;
    }
    return true;
}

// The tables in the slot, built on first use at the asked points placed by place(i, out);
// null unless the points asked are those the slot was built for.
template <class Asked, class Place>
const BasisTabulation* shared(Slot& slot, const BasisDesc& basis, int count, Asked&& asked, Place&& place) {
    std::call_once(slot.once, [&] {
        slot.asked = std::make_unique<double[]>(4 * count);
        auto placed = std::make_unique<double[]>(4 * count);
        for (int i = 1; i <= count; ++i) {
            for (int k = 0; k < 4; ++k) slot.asked[4 * (i - 1) + k] = asked(i)[k];
            place(i, &placed[4 * (i - 1)]);
        }
        slot.table = std::make_unique<BasisTabulation>(basis, placed.get(), count);
        slot.count = count;
    });
    return asked_for(slot, count, asked) ? slot.table.get() : nullptr;
}

void copy_point(double* out, const double* from) {
    for (int k = 0; k < 4; ++k) out[k] = from[k];
}

}  // namespace

// ---- placing rule points ----

void place_rule_point(double out[4], const QuadratureRule& rule, int i, int place, int dim) {
    const double* given = rule.points[i].coord;
    if (place == kCellPlace) {
        for (int k = 0; k < 4; ++k) out[k] = given[k];
        return;
    }
    if (place <= side_place(4)) {
        for (int k = 0; k < 4; ++k) out[k] = 0;
        for (int k = 0, g = 0; k <= dim; ++k)
            if (k != place - 1) out[k] = given[g++];
        return;
    }
    // Legs 1 to 3 lie in the face opposite vertex 4, legs 4 to 6 join vertex 4.
    double a = given[0];
    double b = given[1];
    const double legs[7][4] = {{0, 0, 0, 0},         {0, a, b, 1 - a - b}, {a, 0, b, 1 - a - b},
                               {a, b, 0, 1 - a - b}, {a, 0, 0, 1 - a},     {0, a, 0, 1 - a},
                               {0, 0, a, 1 - a}};
    for (int k = 0; k < 4; ++k) out[k] = legs[place - leg_place(0)][k];
}

// ---- one table ----

BasisTabulation::BasisTabulation(const BasisDesc& basis, const double* coords, int count)
    : basis_(&basis), count_(count), ndof_(basis.ndof), dim_(basis.dim), seconds_(basis.dim * (basis.dim + 1) / 2) {
    for (int j = 1; j <= ndof_ && j <= kMostDofs; ++j) {
        slots_[j - 1] = static_cast<int8_t>(factor_slot_of(basis, basis.dofs[j - 1]));
        oriented_ = oriented_ || slots_[j - 1] >= 0;
    }
    coords_ = std::make_unique<double[]>(4 * count_);
    values_ = std::make_unique<double[]>(ndof_ * count_);
    derivatives_ = std::make_unique<double[]>(ndof_ * dim_ * count_);
    second_ = std::make_unique<double[]>(ndof_ * seconds_ * count_);
    DVector value;
    DMatrix derivative;
    DVector seconds[6];
    for (int i = 1; i <= count_; ++i) {
        BasisPoint at;
        for (int k = 0; k < 4; ++k) coords_[4 * (i - 1) + k] = at.coord[k] = coords[4 * (i - 1) + k];
        basis_values(value, basis, at);
        basis_derivatives(derivative, basis, at);
        if (dim_ == 1) basis_second_1d(seconds[0], basis, at);
        if (dim_ == 2) basis_second_2d(seconds[0], seconds[1], seconds[2], basis, at);
        if (dim_ == 3)
            basis_second_3d(seconds[0], seconds[1], seconds[2], seconds[3], seconds[4], seconds[5], basis, at);
        for (int j = 1; j <= ndof_; ++j) {
            values_[ndof_ * (i - 1) + j - 1] = value[j];
            for (int k = 0; k < dim_; ++k) derivatives_[ndof_ * (dim_ * (i - 1) + k) + j - 1] = derivative(k + 1, j);
            for (int k = 0; k < seconds_; ++k) second_[ndof_ * (seconds_ * (i - 1) + k) + j - 1] = seconds[k][j];
        }
    }
    const size_t row = static_cast<size_t>(ndof_) * static_cast<size_t>(dim_);
    constant_derivatives_ = !oriented_ && count_ > 0;
    for (int i = 2; i <= count_ && constant_derivatives_; ++i)
        constant_derivatives_ = std::equal(&derivatives_[0], &derivatives_[row], &derivatives_[row * (i - 1)]);
}

bool BasisTabulation::serves(const double factors[6]) const {
    if (!oriented_ || !factors) return true;
    for (int j = 0; j < ndof_; ++j) {
        int slot = slots_[j];
        if (slot >= 0 && factors[slot] != kCubicEdgeFactor && factors[slot] != -kCubicEdgeFactor) return false;
    }
    return true;
}

// n entries of a row of the tables to out[0 .. n - 1], negated where the cell's factor is.
void BasisTabulation::copy_row(double* out, const double* from, const double factors[6]) const {
    if (!oriented_ || !factors) {
        for (int j = 0; j < ndof_; ++j) out[j] = from[j];
        return;
    }
    for (int j = 0; j < ndof_; ++j) {
        int slot = slots_[j];
        out[j] = slot >= 0 && factors[slot] < 0 ? -from[j] : from[j];
    }
}

void BasisTabulation::copy_values(DVector& out, int i, const double factors[6]) const {
    if (out.length() != ndof_) out.resize(ndof_);
    if (ndof_ > 0) copy_row(&out[1], &values_[ndof_ * (i - 1)], factors);
}

void BasisTabulation::copy_derivatives(DMatrix& out, int i, const double factors[6]) const {
    if (out.rows() != dim_ || out.columns() != ndof_) out.Resize(dim_, ndof_, 0);
    if (ndof_ == 0) return;
    for (int k = 1; k <= dim_; ++k) copy_row(&out(k, 1), &derivatives_[ndof_ * (dim_ * (i - 1) + k - 1)], factors);
}

void BasisTabulation::copy_second(DVector* const outs[6], int i, const double factors[6]) const {
    for (int k = 0; k < seconds_; ++k) {
        DVector& out = *outs[k];
        if (out.length() != ndof_) out.resize(ndof_);
        if (ndof_ > 0) copy_row(&out[1], &second_[ndof_ * (seconds_ * (i - 1) + k)], factors);
    }
}

// ---- the shared tables ----

const BasisTabulation* rule_tabulation(const BasisDesc& basis, const QuadratureRule& rule, int place) {
    int count = rule.count();
    if (!known_basis(basis) || rule.kind < 0 || rule.kind >= kRuleKinds || count < 1 || count > kMostRulePoints ||
        place < 0 || place >= kRulePlaces || rule.points.count() < count)
        return nullptr;
    return shared(
        rule_slots[basis.id][rule.kind][count][place], basis, count, [&](int i) { return rule.points[i].coord; },
        [&](int i, double* out) { place_rule_point(out, rule, i, place, basis.dim); });
}

const BasisTabulation* node_tabulation(const BasisDesc& basis, const BasisDesc& node_basis) {
    if (!known_basis(basis) || !known_basis(node_basis) || !node_basis.nodes || node_basis.nodes->count() < 1)
        return nullptr;
    const PointTable& nodes = *node_basis.nodes;
    auto node = [&](int d) { return nodes[d].coord; };
    return shared(node_slots[basis.id][node_basis.id], basis, nodes.count(), node,
                  [&](int d, double* out) { copy_point(out, node(d)); });
}

const BasisTabulation* centroid_tabulation(const BasisDesc& basis) {
    if (!known_basis(basis) || basis.dim < 1 || basis.dim > 3) return nullptr;
    auto centroid = [&](int) { return ref_centroids[basis.dim].coord; };
    return shared(centroid_slots[basis.id], basis, 1, centroid,
                  [&](int i, double* out) { copy_point(out, centroid(i)); });
}
