// DRect2Vector and DRect3Vector: vectors of the double-precision boxes, built like the
// point vectors (lifecycle, copying, pushing, popping, inserting and removing), with
// print_name and a one-box-per-row print: "index (minimum corner, maximum corner)".
// pop and pop_front of an empty vector return an all-zero box; insert_at past the last
// element appends.
#pragma once

#include <cstdio>

#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"

class DRect2Vector : public PointVector<DRect2, DRect2Vector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("DRect2Vector");
    using PointVector::PointVector;
    static void print_point(FILE* file, int digits, const DRect2& box);
    void print_name(FILE* file, const char* prefix, const char* suffix) const {
        print_family_name(file, prefix, suffix);
    }
    void sort_index(LVector&, int) const = delete;
};

class DRect3Vector : public PointVector<DRect3, DRect3Vector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("DRect3Vector");
    using PointVector::PointVector;
    static void print_point(FILE* file, int digits, const DRect3& box);
    // "%s DRect3Vector(%d,%d,%p)%s": title, length, capacity, storage address, tail.
    // print_name is the same print under the name every vector family shares.
    void print_header(FILE* file, const char* title, const char* tail) const {
        print_family_name(file, title, tail);
    }
    void print_name(FILE* file, const char* prefix, const char* suffix) const { print_header(file, prefix, suffix); }
    // push of two to five boxes in order, or of another vector's boxes: push2 .. push5
    // and append under the one name. Each returns the new length.
    using PointVector::push;
    int push(const DRect3& a, const DRect3& b) { return push2(a, b); }
    int push(const DRect3& a, const DRect3& b, const DRect3& c) { return push3(a, b, c); }
    int push(const DRect3& a, const DRect3& b, const DRect3& c, const DRect3& d) { return push4(a, b, c, d); }
    int push(const DRect3& a, const DRect3& b, const DRect3& c, const DRect3& d, const DRect3& e) {
        return push5(a, b, c, d, e);
    }
    int push(const DRect3Vector& other) { return append(other); }
    void sort_index(LVector&, int) const = delete;
};
