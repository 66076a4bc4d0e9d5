/*
 * Turns a coordinate system keyword into the names, symbols and metric trees the equations are
 * written with. set_coordinates picks the system and fills the name list; build_coords then
 * registers coordinates, derivatives and vector components in the symbol table and has the scale
 * factors and unit vector derivatives built as trees. define_time adds the time coordinate
 * separately, after build_coords. MetricTrees owns the trees, while its record only points to
 * them, so clearing or moving the holder also resets the record.
 */
#include "solve/formulation/metric.h"

#include <cmath>
#include <iterator>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/sym_table.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"
#include "language/expressions/tree_ops.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kLengthCoordinate = 7;   // the index of "@DL" and "@DLL"

struct SystemRow {
    const char* keyword;
    int dimension;
    int family;
    int system;
    // Index into the coordinate names, used to form the names of mixed derivatives in the 3D
    // cylinders: 2 for YCYLINDER3 gives DRY and DYR.
    int axis;
    const char* names[3];   // null: the names stay X, Y, Z and given names are not applied
};

// The keywords of the COORDINATES section, one row each.
constexpr SystemRow kSystems[] = {
    {"CARTESIAN1", 1, Metric::Cartesian, Metric::Cartesian1, 0, {"X", "Y", "Z"}},
    {"CARTESIAN2", 2, Metric::Cartesian, Metric::Cartesian2, 0, {"X", "Y", "Z"}},
    {"CARTESIAN3", 3, Metric::Cartesian, Metric::Cartesian3, 0, {"X", "Y", "Z"}},
    {"CYLINDER1", 1, Metric::Cylindrical, Metric::Cylinder1, 1, {"R", "PHI", "Z"}},
    {"CYLINDER2", 2, Metric::Cylindrical, Metric::XCylinder, 1, {"Z", "R", "PHI"}},
    {"XCYLINDER", 2, Metric::Cylindrical, Metric::XCylinder, 1, {"Z", "R", "PHI"}},
    {"XCYLINDER2", 2, Metric::Cylindrical, Metric::XCylinder, 1, {"Z", "R", "PHI"}},
    {"YCYLINDER", 2, Metric::Cylindrical, Metric::YCylinder, 2, {"R", "Z", "PHI"}},
    {"YCYLINDER2", 2, Metric::Cylindrical, Metric::YCylinder, 2, {"R", "Z", "PHI"}},
    {"CYLINDER3", 3, Metric::Cylindrical, Metric::XCylinder3, 1, {nullptr, nullptr, nullptr}},
    {"XCYLINDER3", 3, Metric::Cylindrical, Metric::XCylinder3, 1, {nullptr, nullptr, nullptr}},
    {"YCYLINDER3", 3, Metric::Cylindrical, Metric::YCylinder3, 2, {nullptr, nullptr, nullptr}},
    {"SPHERE1", 1, Metric::Spherical, Metric::Sphere1, 0, {"R", "THETA", "PHI"}},
    {"SPHERE2", 2, Metric::Spherical, Metric::Sphere2, 0, {"R", "THETA", "PHI"}},
    {"SPHERE3", 3, Metric::Spherical, Metric::Sphere3, 0, {"R", "THETA", "PHI"}},
};

// Slot 0 is a filler, because coordinate numbers start at 1. The list must reach kTimeName, the
// last slot that set_coordinates copies.
constexpr const char* kDefaultNames[] = {"", "X", "Y", "Z", "R", "PHI", "T"};

// An angle in [0, 2 pi).
double angle(double y, double x) {
    // atan2 returns values from -pi to pi, so the lower half turn is moved up: y = -1, x = 0 gives
    // -pi/2, which becomes 3 pi/2.
    double a = std::atan2(y, x);
    return a < 0 ? a + kTwoPi : a;
}

void add_derivative(SymTable& table, const BString& name, int i, int j) {
    pde_symbols::add_operator(table, name.c_str(), ops::deriv, i, j, argmask::One, 0, 0, idkind::DifferentialOp);
}

void add_component(SymTable& table, const BString& name, int op) {
    pde_symbols::add_operator(table, name.c_str(), op, 0, 0, argmask::One, 0, 0, idkind::Function);
}

BString joined(const char* a, const BString& b, const char* c = "", const char* d = "") {
    BString text;
    text.assign_concat(a, b.c_str(), c, d);
    return text;
}

}  // namespace

// Returns the dimension, or 0 for an unknown keyword. In that case the names are still reset to
// the defaults, while family, system and axis keep their earlier values. The given names must not
// be the same object as names, which is overwritten first.
int Metric::set_coordinates(const BString& keyword, const BStringVector& given, BStringVector& names) {
    names.resize(kNameSlots, kNameSlots);
    for (int k = 1; k <= kTimeName; ++k) names[k] = kDefaultNames[k];
    const SystemRow* row = nullptr;
    for (const SystemRow& r : kSystems)
        if (keyword.compare_text_nocase(r.keyword) == 0) row = &r;
    if (!row) {
        dimension = 0;
        return 0;
    }
    dimension = row->dimension;
    family = row->family;
    system = row->system;
    axis = row->axis;
    // The 3D cylinders skip this and keep X, Y, Z. Elsewhere given names replace the defaults from
    // the front: XCYLINDER with A and B ends up with A, B, PHI.
    if (row->names[0]) {
        for (int k = 1; k <= 3; ++k) names[k] = row->names[k - 1];
        for (int k = 1; k <= given.length() && k <= 3; ++k) names[k] = given[k];
    }
    return dimension;
}

// Joins the prefix and the names of the coordinates up to the first zero index: D with 1, 2, 0
// gives DXY under the default names.
BString Metric::derivative_name(const char* prefix, int i, int j, int k, const BStringVector& names) {
    BString text(prefix);
    for (int c : {i, j, k}) {
        if (c == 0) break;
        text.append(names[c]);
    }
    return text;
}

// Registers only the coordinates the dimension has. Mixed derivatives are entered in both orders,
// so DXY and DYX are both known. The names are read as they stand, so they must be set before this
// call.
void Metric::register_derivatives(SymTable& table, const BStringVector& names) const {
    pde_symbols::add_coordinate(table, names[1].c_str(), 1);
    add_derivative(table, derivative_name("D", 1, 0, 0, names), 1, 0);
    add_derivative(table, derivative_name("D", 1, 1, 0, names), 1, 1);
    if (dimension >= 2) {
        pde_symbols::add_coordinate(table, names[2].c_str(), 2);
        add_derivative(table, derivative_name("D", 2, 0, 0, names), 2, 0);
        add_derivative(table, derivative_name("D", 1, 2, 0, names), 1, 2);
        add_derivative(table, derivative_name("D", 2, 1, 0, names), 2, 1);
        add_derivative(table, derivative_name("D", 2, 2, 0, names), 2, 2);
        // The length derivatives have fixed names, independent of the coordinate names, and exist
        // only from two dimensions on.
        add_derivative(table, "@DL", kLengthCoordinate, 0);
        add_derivative(table, "@DLL", kLengthCoordinate, kLengthCoordinate);
    }
    if (dimension >= 3) {
        pde_symbols::add_coordinate(table, names[3].c_str(), 3);
        add_derivative(table, derivative_name("D", 3, 0, 0, names), 3, 0);
        add_derivative(table, derivative_name("D", 1, 3, 0, names), 1, 3);
        add_derivative(table, derivative_name("D", 3, 1, 0, names), 3, 1);
        add_derivative(table, derivative_name("D", 2, 3, 0, names), 2, 3);
        add_derivative(table, derivative_name("D", 3, 2, 0, names), 3, 2);
        add_derivative(table, derivative_name("D", 3, 3, 0, names), 3, 3);
    }
}

// Adds R and PHI as coordinates 4 and 5 on top of X, Y, Z. With axis 1 the mixed names are DRX,
// DXR, DXPHI and DPHIX. Trees that use these derivatives carry the direction numbers 4 and 5,
// which Formulas::axialize_deriv rewrites.
void Metric::register_rotation_names(SymTable& table, const BStringVector& names) const {
    pde_symbols::add_coordinate(table, names[4].c_str(), 4);
    pde_symbols::add_coordinate(table, names[5].c_str(), 5);
    const BString& a = names[axis];
    add_derivative(table, "DR", 4, 0);
    add_derivative(table, "DPHI", 5, 0);
    add_derivative(table, "DRR", 4, 4);
    add_derivative(table, joined("DR", a), 4, axis);
    add_derivative(table, joined("D", a, "R"), axis, 4);
    add_derivative(table, "DRPHI", 4, 5);
    add_derivative(table, "DPHIR", 5, 4);
    add_derivative(table, joined("D", a, "PHI"), axis, 5);
    add_derivative(table, joined("DPHI", a), 5, axis);
    add_derivative(table, "DPHIPHI", 5, 5);
}

// All three components are registered whatever the dimension, so the three names must differ by
// now; build_coords settles that beforehand.
void Metric::register_components(SymTable& table, const BStringVector& names) {
    constexpr int kVectorOps[] = {ops::vxcomp, ops::vycomp, ops::vzcomp};
    for (int k = 1; k <= 3; ++k) add_component(table, joined("", names[k], "COMP"), kVectorOps[k - 1]);
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 3; ++j)
            add_component(table, joined("", names[k], names[j].c_str(), "COMP"), ops::txxcomp + 3 * (k - 1) + (j - 1));
    constexpr const char* kStandard[] = {"XCOMP", "YCOMP", "ZCOMP"};
    // A standard name is added only when it is free. In XCYLINDER the names are Z, R, PHI, so
    // ZCOMP already means the first component and keeps that meaning.
    for (int k = 0; k < 3; ++k)
        if (!pde_symbols::find(table, BString(kStandard[k]))) add_component(table, kStandard[k], kVectorOps[k]);
}

// Runs the whole setup on a symbol table; given_count tells how many leading names came from the
// user. Without a chosen system it falls back to CARTESIAN2.
void Metric::build_coords(SymTable& table, int given_count, BStringVector& names) {
    if (system == NoSystem) {
        BStringVector given;
        given.create(0, 3);
        // The user's names are copied out first, because set_coordinates resets the list it is
        // given.
        for (int k = 1; k <= given_count && k <= 3 && k <= names.length(); ++k) given.push(names[k]);
        set_coordinates("CARTESIAN2", given, names);
    }
    if (system >= FirstUserMetric && system <= LastUserMetric) exec_error("USER METRIC UNIMPLEMENTED");
    register_derivatives(table, names);
    if (system == XCylinder3 || system == YCylinder3) register_rotation_names(table, names);
    // Lets define_time register the time coordinate again after each rebuild.
    time_defined = false;
    // Only default names are changed, and only when they repeat an earlier one. With X and Z given
    // in two dimensions, the third default Z clashes with the second name and becomes C3, so its
    // component is C3COMP. This has to happen before the components are registered.
    for (int k = given_count + 1; k <= 3; ++k) {
        for (int j = 1; j < k; ++j) {
            if (names[k] == names[j]) {
                names[k].assign_concat("C", BString().assign_int(k).c_str());
                break;
            }
        }
    }
    register_components(table, names);
    add_derivative(table, derivative_name("D", kTimeName, 0, 0, names), kTimeName, 0);
    built = true;
    build_trees();
}

// Acts once after each build_coords; later calls return at once.
void Metric::define_time(SymTable& table, const BStringVector& names) {
    if (time_defined) return;
    pde_symbols::add_coordinate(table, names[kTimeName].c_str(), kTimeName);
    // For the name T the derivative is not added here, since build_coords already adds one from
    // the time name it finds.
    if (!(names[kTimeName] == "T")) add_derivative(table, derivative_name("D", kTimeName, 0, 0, names), kTimeName, 0);
    time_defined = true;
}

// Maps a Cartesian point to the system's own coordinates. For XCYLINDER (1, 3, 4) becomes (1, 5,
// 0.927): the axial position, the distance from the axis and the angle in radians.
DPoint3 Metric::to_coords(const DPoint3& p) const {
    switch (system) {
    case XCylinder:
    case XCylinder3: return {p.x, std::sqrt(p.y * p.y + p.z * p.z), angle(p.z, p.y)};
    case YCylinder:
    case YCylinder3: return {std::sqrt(p.x * p.x + p.z * p.z), p.y, angle(p.z, p.x)};
    case Sphere2:
    case Sphere3:
        // The polar angle is measured from the y axis. Its first argument is a square root and so
        // not negative, which keeps the angle between 0 and pi.
        return {std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), angle(std::sqrt(p.x * p.x + p.z * p.z), p.y),
                angle(p.z, p.x)};
    default: return p;
    }
}

// The cylinder cases undo to_coords: (1, 5, 0.927) goes back to about (1, 3, 4).
DPoint3 Metric::to_cartesian(const DPoint3& p) const {
    switch (system) {
    case XCylinder:
    case XCylinder3: return {p.x, p.y * std::cos(p.z), p.y * std::sin(p.z)};
    case YCylinder:
    case YCylinder3: return {p.x * std::cos(p.z), p.y, p.x * std::sin(p.z)};
    default: return p;
    }
}

// ---- the metric trees ----

void MetricTrees::clear() {
    // The record is reset together with the trees, because its pointers refer to them.
    for (int k = 0; k < count_; ++k) Free_Tree(&owned_[k]);
    count_ = 0;
    record = CoordinateMetric();
}

// Registers the tree for release by clear and returns it, so a record field can be set in the same
// statement. The limit is tested before the write; a new metric tree may need a larger kMaxOwned.
Tree* MetricTrees::own(Tree* t) {
    if (count_ == kMaxOwned) tree_internal_error("Metric: too many metric trees");
    owned_[count_++] = t;
    return t;
}

// Moves the trees and the record over and leaves the other holder empty, so each tree keeps
// exactly one owner. Pointers held here before are overwritten, so the target is expected to be
// empty.
void MetricTrees::take(MetricTrees& other) {
    record = other.record;
    count_ = other.count_;
    for (int k = 0; k < count_; ++k) {
        owned_[k] = other.owned_[k];
        other.owned_[k] = nullptr;
    }
    other.count_ = 0;
    other.record = CoordinateMetric();
}

// Clearing first makes a rebuild possible. The scale factors must precede the unit derivatives,
// which differentiate them.
void Metric::build_trees() {
    trees_.clear();
    CoordinateMetric& m = trees_.record;
    // A metric without a family is treated as Cartesian in the record, so readers need no separate
    // case for it.
    m.family = family == NoFamily ? Cartesian : family;
    m.system = system;
    m.axis = axis;
    set_scale_factors();
    set_unit_derivatives();
}

// The scale factors by system. R is coordinate 1 except in XCYLINDER (Z, R), where it
// is coordinate 2; THETA is coordinate 2. The 3D cylinders work in X, Y, Z.
void Metric::set_scale_factors() {
    using namespace tree_build;
    CoordinateMetric& m = trees_.record;
    int r = system == XCylinder ? 2 : 1;
    // These are functions rather than shared trees because every use needs nodes of its own: each
    // finished tree is freed separately.
    auto R = [r] { return coordinate(r); };
    auto R2 = [R] { return unary(ops::square, R()); };
    auto sin_theta = [] { return unary(ops::sinop, coordinate(2)); };
    // An entry left null stands for a scale factor of 1 and is filled in after the switch.
    Tree* h[4] = {nullptr, nullptr, nullptr, nullptr};
    Tree *h12 = nullptr, *h13 = nullptr, *h23 = nullptr, *volume = nullptr, *weight = nullptr;
    switch (system) {
    case Cylinder1:
        h[2] = R();
        h12 = R(), h13 = real(1), h23 = R(), volume = R(), weight = R();
        break;
    case XCylinder:
    case YCylinder:
        h[3] = R();
        // The weight covers the full turn around the axis while the volume factor does not: at R =
        // 2 the volume factor is 2 and the weight 4 pi, about 12.57.
        h12 = real(1), h13 = R(), h23 = R(), volume = R(), weight = mul(real(kTwoPi), R());
        break;
    case Sphere1:
        // Both angular factors are put into h2 as R squared and h3 stays 1, so the product of the
        // three is still the volume factor.
        h[2] = R2();
        h12 = R2(), h13 = real(1), h23 = R2(), volume = R2(), weight = R2();
        break;
    case Sphere2:
    case Sphere3:
        h[2] = R();
        h[3] = mul(R(), sin_theta());
        h12 = R(), h13 = mul(R(), sin_theta()), h23 = mul(R2(), sin_theta());
        // The volume factor is the product of the scale factors, 1 * R * R sin(THETA). At R = 2
        // and THETA = pi/2 that is 2 * 2 = 4.
        volume = mul(R2(), sin_theta()), weight = mul(R2(), sin_theta());
        break;
    default:
        // Cartesian systems land here, and so do the 3D cylinders, which work in X, Y, Z and need
        // no scaling.
        h12 = real(1), h13 = real(1), h23 = real(1), volume = real(1), weight = real(1);
        break;
    }
    for (int k = 1; k <= 3; ++k) m.h[k] = trees_.own(h[k] ? h[k] : real(1));
    m.h12 = trees_.own(h12);
    m.h13 = trees_.own(h13);
    m.h23 = trees_.own(h23);
    m.h123 = trees_.own(volume);
    m.weight = trees_.own(weight);
}

// Entry (i, j) is the derivative of unit vector i along coordinate j:
//   (1,1) = (0, -D2 h1/h2, -D3 h1/h3)  (1,2) = (0, D1 h2/h1, 0)            (1,3) = (0, 0, D1 h3/h1)
//   (2,1) = (D2 h1/h2, 0, 0)           (2,2) = (-D1 h2/h1, 0, -D3 h2/h3)   (2,3) = (0, 0, D2 h3/h2)
//   (3,1) = (D3 h1/h3, 0, 0)           (3,2) = (0, D3 h2/h3, 0)            (3,3) = (-D1 h3/h1, -D2 h3/h2, 0)
// Each is simplified; one that comes to zero is the null vector.
void Metric::set_unit_derivatives() {
    using namespace tree_build;
    CoordinateMetric& m = trees_.record;
    // The scale factors depend on coordinates alone, so the modifier is created without an
    // analysis or a region.
    Modifier analysis(nullptr, 0, 0);
    // D_a h_b / h_c, signed.
    auto term = [&](int sign, int a, int b, int c) -> Tree* {
        // Works on copies, because the scale factors belong to trees_ and are used by several
        // entries.
        Tree* q = quo(analysis.differentiate(copy(m.h[b]), a), copy(m.h[c]));
        return sign < 0 ? neg(q) : q;
    };
    auto zero = [] { return real(0); };
    Tree* entries[4][4] = {};
    // In YCYLINDER h3 is R, which is coordinate 1. Entry (1,3) then comes to (0, 0, 1) and entry
    // (3,3) to (-1, 0, 0); the other entries vanish.
    entries[1][1] = vector_of(zero(), term(-1, 2, 1, 2), term(-1, 3, 1, 3), nullptr);
    entries[1][2] = vector_of(zero(), term(1, 1, 2, 1), zero(), nullptr);
    entries[1][3] = vector_of(zero(), zero(), term(1, 1, 3, 1), nullptr);
    entries[2][1] = vector_of(term(1, 2, 1, 2), zero(), zero(), nullptr);
    entries[2][2] = vector_of(term(-1, 1, 2, 1), zero(), term(-1, 3, 2, 3), nullptr);
    entries[2][3] = vector_of(zero(), zero(), term(1, 2, 3, 2), nullptr);
    entries[3][1] = vector_of(term(1, 3, 1, 3), zero(), zero(), nullptr);
    entries[3][2] = vector_of(zero(), term(1, 3, 2, 3), zero(), nullptr);
    entries[3][3] = vector_of(term(-1, 1, 3, 1), term(-1, 2, 3, 2), zero(), nullptr);
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            uint8_t scratch = 0;
            Tree* e = analysis.simplify(entries[i][j], scratch);
            bool zero_vector = is(e, ops::nullvector);
            if (is(e, ops::vector)) {
                zero_vector = true;
                // The simplifier may leave a vector of zeros instead of a null vector, so the
                // components are tested one by one; an empty slot counts as zero.
                for (int k = 1; k <= e->nleaf; ++k) zero_vector = zero_vector && (!e->leaf(k) || is(e->leaf(k), ops::realzero));
            }
            if (zero_vector) {
                Free_Tree(&e);
                e = leaf_op(ops::nullvector);
                // The new node has not been through a classifier, so its value class is set by
                // hand.
                e->valclass = vclass::Vector;
            }
            m.unit_derivative[i][j] = trees_.own(e);
            // Marks coordinate j when at least one unit vector turns along it. In YCYLINDER that
            // is only coordinate 3, the angle; in Cartesian systems none is marked here.
            if (!zero_vector) m.varies[j] = 1;
        }
    }
}
