/*
 * Turns a coordinate system keyword into a dimension, family, system and axis, fills in the
 * coordinate names, enters the matching operators in a symbol table, and converts points to and
 * from Cartesian form. set_coordinates picks the system and names; build_coords then registers
 * coordinates, derivatives and vector and tensor components from them, choosing CARTESIAN2 itself
 * if no system was set. The time coordinate is added separately by define_time, once after each
 * build_coords. The name vector is passed through these steps and indexed from 1, so its slots
 * must agree with the coordinate indices given to the operators.
 */
#include "solve/metric.h"

#include <cmath>
#include <iterator>

#include "baselib/error_raisers.h"
#include "baselib/sym_table.h"
#include "language/pde_sym_table.h"
#include "language/tree_ops.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kLengthCoordinate = 7;   // the index of "@DL" and "@DLL"

struct SystemRow {
    const char* keyword;
    int dimension;
    int family;
    int system;
    // Index into the name vector of the coordinate that register_rotation_names pairs with R and
    // PHI; the rows holding 0 have systems that never reach it.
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

// The empty entry fills slot 0, as names count from 1. Slots 4 and 5 serve the rotation names and
// keep these defaults, because a table row or given names replace slots 1 to 3 only.
constexpr const char* kDefaultNames[] = {"", "X", "Y", "Z", "R", "PHI", "T"};

// An angle in [0, 2 pi).
double angle(double y, double x) {
    double a = std::atan2(y, x);
    // atan2 gives negative angles for y below 0, so (y, x) = (-1, 0) turns from -pi/2 into 3 pi/2.
    return a < 0 ? a + kTwoPi : a;
}

// i and j are coordinate indices in the order of the name; j = 0 marks a first derivative.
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

// Returns the dimension, or 0 for an unknown keyword; in that case the names are already back to
// the defaults, while family, system and axis keep their former values.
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
    if (row->names[0]) {
        for (int k = 1; k <= 3; ++k) names[k] = row->names[k - 1];
        // Given names replace the system's by position, and those past the third are ignored:
        // YCYLINDER with the single name RAD yields RAD, Z, PHI.
        for (int k = 1; k <= given.length() && k <= 3; ++k) names[k] = given[k];
    }
    return dimension;
}

// Appends names up to the first 0 index, so D with 1, 2, 0 and the names R, Z gives DRZ.
BString Metric::derivative_name(const char* prefix, int i, int j, int k, const BStringVector& names) {
    BString text(prefix);
    for (int c : {i, j, k}) {
        if (c == 0) break;
        text.append(names[c]);
    }
    return text;
}

// Only coordinates within the dimension are registered. Mixed derivatives go in under both orders,
// each with its own index pair.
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

// Adds R and PHI as coordinates 4 and 5 beside the three Cartesian ones. The derivative names
// spell out R and PHI, so slots 4 and 5 must hold those names to match. With axis 1 and the name
// X, the mixed pairs include DRX and DXR.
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

void Metric::register_components(SymTable& table, const BStringVector& names) {
    constexpr int kVectorOps[] = {ops::vxcomp, ops::vycomp, ops::vzcomp};
    for (int k = 1; k <= 3; ++k) add_component(table, joined("", names[k], "COMP"), kVectorOps[k - 1]);
    // Relies on the nine tensor operators being numbered consecutively, row by row: k = 2, j = 3
    // is txxcomp + 5.
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 3; ++j)
            add_component(table, joined("", names[k], names[j].c_str(), "COMP"), ops::txxcomp + 3 * (k - 1) + (j - 1));
    // The standard names serve as aliases by position where they are still free. With R, Z, PHI,
    // ZCOMP already means the second component and is kept, while XCOMP and YCOMP are added for
    // the first and second.
    constexpr const char* kStandard[] = {"XCOMP", "YCOMP", "ZCOMP"};
    for (int k = 0; k < 3; ++k)
        if (!pde_symbols::find(table, BString(kStandard[k]))) add_component(table, kStandard[k], kVectorOps[k]);
}

// given_count is how many leading names the user chose; only the names after them may be changed
// to resolve a clash.
void Metric::build_coords(SymTable& table, int given_count, BStringVector& names) {
    if (system == NoSystem) {
        // The names are copied first because set_coordinates resets the vector before it applies
        // the given ones.
        BStringVector given;
        given.create(0, 3);
        for (int k = 1; k <= given_count && k <= 3 && k <= names.length(); ++k) given.push(names[k]);
        set_coordinates("CARTESIAN2", given, names);
    }
    if (system >= FirstUserMetric && system <= LastUserMetric) exec_error("USER METRIC UNIMPLEMENTED");
    register_derivatives(table, names);
    if (system == XCylinder3 || system == YCylinder3) register_rotation_names(table, names);
    time_defined = false;
    // A default name that repeats an earlier one would give two components the same name. Given X
    // and Z in CARTESIAN2, the third name Z becomes C3, so ZCOMP stays with the second coordinate.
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
}

void Metric::define_time(SymTable& table, const BStringVector& names) {
    if (time_defined) return;
    pde_symbols::add_coordinate(table, names[kTimeName].c_str(), kTimeName);
    // build_coords has already registered the time derivative under the name held then, DT by
    // default; a different name such as TAU needs its own DTAU.
    if (!(names[kTimeName] == "T")) add_derivative(table, derivative_name("D", kTimeName, 0, 0, names), kTimeName, 0);
    time_defined = true;
}

// Results follow the order of the system's names. XCylinder takes (2, 3, 4) to Z = 2, R = 5, PHI =
// 0.927, and YCylinder takes (3, 2, 4) to R = 5, Z = 2, PHI = 0.927. The spheres measure THETA
// from the y axis, from 0 to pi since its first argument is a root, and PHI about that axis from x
// towards z.
DPoint3 Metric::to_coords(const DPoint3& p) const {
    switch (system) {
    case XCylinder:
    case XCylinder3: return {p.x, std::sqrt(p.y * p.y + p.z * p.z), angle(p.z, p.y)};
    case YCylinder:
    case YCylinder3: return {std::sqrt(p.x * p.x + p.z * p.z), p.y, angle(p.z, p.x)};
    case Sphere2:
    case Sphere3:
        return {std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), angle(std::sqrt(p.x * p.x + p.z * p.z), p.y),
                angle(p.z, p.x)};
    default: return p;
    }
}

// For the cylinders this inverts to_coords: p.z is the angle, and the radius is p.y about the x
// axis but p.x about the y axis. XCylinder takes (2, 5, 0.927) back to about (2, 3, 4).
DPoint3 Metric::to_cartesian(const DPoint3& p) const {
    switch (system) {
    case XCylinder:
    case XCylinder3: return {p.x, p.y * std::cos(p.z), p.y * std::sin(p.z)};
    case YCylinder:
    case YCylinder3: return {p.x * std::cos(p.z), p.y, p.x * std::sin(p.z)};
    default: return p;
    }
}
