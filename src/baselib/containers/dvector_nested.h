// DVector2, DVector3 and DVector4: families of double vectors, one member per variable,
// block, layer or stage (DVector2 holds DVectors, DVector3 holds DVector2s, DVector4
// holds DVector3s). Members own their storage; growing the outer array moves member
// records, never their data. The first level adds the pool forms, square roots and a
// transposed print.
#pragma once

#include <cstdio>

#include "baselib/containers/dvector.h"
#include "baselib/containers/nested_numeric.h"

class DVector2 : public NestedParallel<DVector, DVector2> {
public:
    static constexpr const char* kName = "DVector2";
    static constexpr const char* kResizeName = "DVector2::Resize";

    // Square roots of every member ("Negative Square Root" as DVector::sqrt_values).
    void sqrt_values();
    // Takes x's count and capacity, member i the roots of x's member i.
    void sqrt_from(const DVector2& x);
    // "%s(%d)\n" (name, member count), then one row per element index i: element i of
    // every member (0 where a member is shorter) under "%s[*][%d]".
    void print_columns(FILE* file, const char* name, int digits, int per_line) const;
};

class DVector3 : public NestedNumeric<DVector2, DVector3> {
public:
    static constexpr const char* kName = "DVector3";
    static constexpr const char* kResizeName = "DVector3::Resize";
};

class DVector4 : public NestedNumeric<DVector3, DVector4> {
public:
    static constexpr const char* kName = "DVector4";
    static constexpr const char* kResizeName = "DVector4::Resize";
};
