// Metric: the coordinate system of one problem. It turns the system keyword of the
// descriptor's COORDINATES section into a dimension, a family, a system code and a
// cylinder axis with the default coordinate names, registers the coordinate names,
// derivative operators ("DX", "DXY", ...), component functions ("XCOMP", "XYCOMP", ...)
// and the time coordinate in the descriptor's symbol table, and converts points
// between Cartesian and the system's own coordinates. It also holds the scale factors
// of the system and the derivatives of its unit vectors as expression trees, which the
// expansion of GRAD, DIV, CURL and vector derivatives reads (coordinate_metric()).
//
// The coordinate names live in the run context, as a list of ten entries: 1 to 3 the
// problem's coordinates, 4 and 5 R and PHI of the 3D cylindrical systems, 6 time.
#pragma once

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/numerics/points.h"
#include "language/expressions/coordinate_metric.h"

class SymTable;
struct Tree;

// The metric trees of a system: the CoordinateMetric record and the trees it points
// at, owned here. Moving hands the trees over; copies are not made.
class MetricTrees {
public:
    MetricTrees() = default;
    MetricTrees(const MetricTrees&) = delete;
    MetricTrees& operator=(const MetricTrees&) = delete;
    MetricTrees(MetricTrees&& other) noexcept { take(other); }
    MetricTrees& operator=(MetricTrees&& other) noexcept {
        if (this != &other) {
            clear();
            take(other);
        }
        return *this;
    }
    ~MetricTrees() { clear(); }

    // Frees the trees; the record becomes the Cartesian one.
    void clear();
    // Keeps a tree; returns it.
    Tree* own(Tree* t);

    CoordinateMetric record;

private:
    void take(MetricTrees& other);
    static constexpr int kMaxOwned = 24;
    Tree* owned_[kMaxOwned] = {};
    int count_ = 0;
};

class Metric {
public:
    static constexpr int kNameSlots = 10;
    static constexpr int kTimeName = 6;
    // System codes.
    enum System : int {
        NoSystem = 0, Cartesian1 = 1, Cartesian2 = 2, Cartesian3 = 3, Cylinder1 = 4, XCylinder = 5,
        YCylinder = 6, XCylinder3 = 7, YCylinder3 = 8, Sphere1 = 9, Sphere2 = 10, Sphere3 = 11,
        FirstUserMetric = 12, LastUserMetric = 14,
    };
    enum Family : int { NoFamily = 0, Cartesian = 1, Cylindrical = 2, Spherical = 3 };

    // Every field zero (init); the trees are freed.
    Metric() = default;
    void init() { *this = Metric(); }
    // No work: the trees live as long as the record.
    void release() {}

    // Selects the system of the keyword (compared without case: the lexer upper-cases
    // names) and applies up to three given names; the names list is reset to X, Y, Z,
    // R, PHI, T first. The dimension, or 0 for a keyword that names no system.
    int set_coordinates(const BString& keyword, const BStringVector& given, BStringVector& names);
    // Registers coordinates, derivative operators, component functions and DT in the
    // table (CARTESIAN2 when no system was selected). given_count is the number of
    // names given with the keyword; names repeated beyond it become "C3" and the like.
    void build_coords(SymTable& table, int given_count, BStringVector& names);
    // Builds the scale factors h1 to h3, their products, the volume factor, the
    // integral weight and the unit-vector derivatives of the selected system, each
    // simplified (build_coords calls it last).
    void build_trees();
    // What the vector-operator expansion reads of the system.
    const CoordinateMetric& coordinate_metric() const { return trees_.record; }
    // Registers the time coordinate (name 6) once per build, and its derivative
    // operator when the name is not "T".
    void define_time(SymTable& table, const BStringVector& names);
    // The prefix followed by the names of coordinates i, j and k; a zero ends the list.
    static BString derivative_name(const char* prefix, int i, int j, int k, const BStringVector& names);
    DPoint3 to_coords(const DPoint3& p) const;
    DPoint3 to_cartesian(const DPoint3& p) const;

    bool built = false;
    bool time_defined = false;
    int dimension = 0;
    int family = NoFamily;
    int system = NoSystem;
    int axis = 0;   // cylinder axis: 1 X, 2 Y

private:
    void set_scale_factors();
    void set_unit_derivatives();
    void register_derivatives(SymTable& table, const BStringVector& names) const;
    void register_rotation_names(SymTable& table, const BStringVector& names) const;
    static void register_components(SymTable& table, const BStringVector& names);

    MetricTrees trees_;
};
