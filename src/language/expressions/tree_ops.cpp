// Name tables of the expression classes and groups.
#include "language/expressions/tree_ops.h"

namespace {

// Cells of the value-class, RHS-class, group and weight-kind name tables.
constexpr const char* kValueClassNames[] = {"Scalar", "Vector", "Complex", "CxVector", "Array",
                                            "Matrix", "Tensor", "String",  "Point",    "Unknown"};
constexpr const char* kRhsClassNames[] = {"NoRHSclass", "Constex", "Coordex", "Varex", "Lamdex", "BADRHS"};
constexpr const char* kGroupNames[] = {"leafops",    "unops",     "binops",   "integrops", "derivops",
                                       "complexops", "vectorops", "weirdops", "BADGROUP"};
constexpr const char* kWeightKindNames[] = {"Unwated", "BaseWate", "UpWate", "SumWate"};
constexpr const char* kDefaultCoordinateNames[] = {"?", "X", "Y", "Z", "R", "PHI", "T"};

template <int N>
const char* clamped(const char* const (&names)[N], int code) {
    return names[code < 0 || code >= N ? N - 1 : code];
}

}  // namespace

const char* value_class_name(int code) { return clamped(kValueClassNames, code); }
const char* rhs_class_name(int code) { return clamped(kRhsClassNames, code); }
const char* group_name(int code) { return clamped(kGroupNames, code); }

const char* weight_kind_name(int code) {
    // Weight kinds beyond the four known ones print as the value classes' catch-all.
    return code >= 0 && code <= SumWate ? kWeightKindNames[code] : "Unknown";
}

const char* default_coordinate_name(int number) {
    return number >= 0 && number <= kTimeCoordinate ? kDefaultCoordinateNames[number] : "?";
}
