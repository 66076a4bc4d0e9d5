// The point vector families: the common record of 1-based vectors holding small
// coordinate records. DPoint2Vector, DPoint3Vector, DPoint4Vector hold the geometry of
// the domain, the mesh and the plots; SPointVector, SPoint3Vector, SPoint4Vector plot
// and drawing coordinates; LPointVector, LPoint3Vector device coordinates and face
// triples. Besides the lifecycle, copying, pushing and popping of the record they order
// by one coordinate (sort_index), print one point per row and, in some families, find
// or push a point within a tolerance. The nested DPoint2Vector2, DPoint3Vector2,
// DPoint4Vector2, DPoint2Vector3, LPointVector2 and LPoint3Vector2 are ragged tables of them.
#pragma once

#include <cstdio>

#include "baselib/containers/index_heap_sort.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/nested_vector.h"
#include "baselib/containers/point_records.h"
#include "baselib/numerics/points.h"
#include "baselib/containers/vector_record.h"

class DVector;

// A point family derives from PointVector<Point, Family> and provides, besides kNames,
//     static void print_point(FILE*, int digits, const Point&);   (a row after "%5u (")
template <class T, class Family>
class PointVector : public VectorRecord<T, Family> {
    using Base = VectorRecord<T, Family>;

public:
    using Base::Base;
    using Base::length;
    using Base::operator[];

    // Pushes the other's points; the result of the last push, or the other's length
    // when it has none.
    int append(const PointVector& other) {
        int n = other.length();
        int result = n;
        for (int i = 1; i <= n; ++i) result = this->push(other[i]);
        return result;
    }
    // The permutation ordering the points by x (axis 1) or by y (any other axis).
    void sort_index(LVector& index, int axis) const {
        if (axis == 1)
            heap_sort_index(index, length(), [this](int a, int b) { return (*this)[a].x < (*this)[b].x; });
        else
            heap_sort_index(index, length(), [this](int a, int b) { return (*this)[a].y < (*this)[b].y; });
    }
    // The title line, then "%5u (" and the point on each row: digits are the significant
    // digits of the number texts, or the field width in the integer families.
    void print(FILE* file, const char* title, int digits) const {
        std::fprintf(file, "\n        %s\n", title ? title : "");
        print_rows(file, digits);
    }
    // Only the families that have it offer print_name, in their own form.
    void print_name(FILE*, const char*, const char*) const = delete;

protected:
    void print_rows(FILE* file, int digits) const {
        for (int i = 1; i <= length(); ++i) {
            std::fprintf(file, "%5u (", static_cast<unsigned>(i));
            Family::print_point(file, digits, (*this)[i]);
        }
    }
    // "%s <family>(%d,%d,%p)%s", with no separate form for a reference vector.
    void print_family_name(FILE* file, const char* prefix, const char* suffix) const {
        std::fprintf(file, "%s %s(%d,%d,%p)%s", prefix ? prefix : "", Family::kNames.family, length(),
                     this->capacity(), static_cast<const void*>(this->data()), suffix ? suffix : "");
    }
    // Linear interpolation between the neighbours whose parameters bracket t; blend(a, b, s)
    // is b s + a (1 - s) component by component.
    template <class Parameters, class Blend>
    T interpolate_points(const Parameters& parameters, int* hint, double t, Blend blend) const {
        int n = length();
        if (n == 1 || t < parameters[1]) return (*this)[1];
        if (t > parameters[n]) return (*this)[n];
        int b = parameters.bracket_hint(t, hint);
        double s = (t - parameters[b]) / (parameters[b + 1] - parameters[b]);
        return blend((*this)[b], (*this)[b + 1], s);
    }
    // The index of the first point that matches, else push(point).
    template <class Match>
    int find_or_push_matching(const T& point, Match match) {
        for (int i = 1; i <= length(); ++i)
            if (match((*this)[i])) return i;
        return this->push(point);
    }
};

class DPoint2Vector : public PointVector<DPoint2, DPoint2Vector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("DPoint2Vector");
    using PointVector::PointVector;
    static void print_point(FILE* file, int digits, const DPoint2& p);

    // The first point within the tolerance in both coordinates (strictly), else a push.
    int find_or_push(const DPoint2& point, double tolerance);
    void print_name(FILE* file, const char* prefix, const char* suffix) const {
        print_family_name(file, prefix, suffix);
    }
    // "        %s [%d]\n" (title, length), then the rows of print.
    void print_count(FILE* file, const char* title, int digits) const;
};

class DPoint3Vector : public PointVector<DPoint3, DPoint3Vector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("DPoint3Vector");
    using PointVector::PointVector;
    static void print_point(FILE* file, int digits, const DPoint3& p);

    // The first point within the tolerance in all three coordinates (strictly), else a push.
    int find_or_push(const DPoint3& point, double tolerance);
    // The point at parameter t along the polyline of the points, which carry the ascending
    // parameters (one each); the end points outside. The hint is that of
    // DVector::bracket_hint and may be null.
    DPoint3 interpolate(const DVector& parameters, int* hint, double t) const;
    void print_name(FILE* file, const char* prefix, const char* suffix) const {
        print_family_name(file, prefix, suffix);
    }
};

class DPoint4Vector : public PointVector<DPoint4, DPoint4Vector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("DPoint4Vector");
    using PointVector::PointVector;
    // One point spans three lines: x,y,z / ,w / ).
    static void print_point(FILE* file, int digits, const DPoint4& p);
    // As DPoint3Vector::interpolate, over all four components.
    DPoint4 interpolate(const DVector& parameters, int* hint, double t) const;
};

class SPointVector : public PointVector<SPoint, SPointVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("SPointVector");
    using PointVector::PointVector;
    static void print_point(FILE* file, int digits, const SPoint& p);

    // The first point whose single-precision differences are at most the tolerance, else
    // a push; a tolerance of 0 finds exact duplicates.
    int find_or_push(const SPoint& point, float tolerance);
};

class SPoint3Vector : public PointVector<SPoint3, SPoint3Vector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("SPoint3Vector");
    using PointVector::PointVector;
    static void print_point(FILE* file, int digits, const SPoint3& p);
};

class SPoint4Vector : public PointVector<SPoint4, SPoint4Vector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("SPoint4Vector");
    using PointVector::PointVector;
    static void print_point(FILE* file, int digits, const SPoint4& p);

    // As SPointVector::find_or_push, over x, y, z and w.
    int find_or_push(const SPoint4& point, float tolerance);
};

class LPointVector : public PointVector<LPoint, LPointVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("LPointVector");
    using PointVector::PointVector;
    static void print_point(FILE* file, int width, const LPoint& p);
};

class LPoint3Vector : public PointVector<LPoint3, LPoint3Vector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("LPoint3Vector");
    using PointVector::PointVector;
    static void print_point(FILE* file, int width, const LPoint3& p);

    // The first point equal in all three components, else a push.
    int find_or_push(const LPoint3& point);
};

// The nested point vectors: the nested pattern without arithmetic and with prints of
// their own.
template <class Element, class Family>
class NestedPointVector : public NestedVector<Element, Family> {
    using Base = NestedVector<Element, Family>;

public:
    // Each element's print under "%s[%d]"; no line of its own.
    void print(FILE* file, const char* title, int digits) const {
        for (int i = 1; i <= this->length(); ++i)
            (*this)[i].print(file, format_text("%s[%d]", title ? title : "", i).c_str(), digits);
    }
    // Lowers the length by one (not below 0) and returns it.
    int pop() {
        if (this->length() > 0) this->Resize(this->length() - 1, 0);
        return this->length();
    }
};

class DPoint2Vector2 : public NestedPointVector<DPoint2Vector, DPoint2Vector2> {
public:
    static constexpr const char* kName = "DPoint2Vector2";
    static constexpr const char* kResizeName = "DPoint2Vector2::Resize";
};

class DPoint3Vector2 : public NestedPointVector<DPoint3Vector, DPoint3Vector2> {
public:
    static constexpr const char* kName = "DPoint3Vector2";
    static constexpr const char* kResizeName = "DPoint3Vector2::Resize";
};

class DPoint4Vector2 : public NestedPointVector<DPoint4Vector, DPoint4Vector2> {
public:
    static constexpr const char* kName = "DPoint4Vector2";
    static constexpr const char* kResizeName = "DPoint4Vector2::Resize";
};

class DPoint2Vector3 : public NestedPointVector<DPoint2Vector2, DPoint2Vector3> {
public:
    static constexpr const char* kName = "DPoint2Vector3";
    static constexpr const char* kResizeName = "DPoint2Vector3::Resize";
    // fill_all of every element.
    void fill_all(const DPoint2& point) {
        for (int i = 1; i <= length(); ++i) (*this)[i].fill_all(point);
    }
};

class LPointVector2 : public NestedPointVector<LPointVector, LPointVector2> {
public:
    static constexpr const char* kName = "LPointVector2";
    static constexpr const char* kResizeName = "LPointVector2::Resize";
};

class LPoint3Vector2 : public NestedPointVector<LPoint3Vector, LPoint3Vector2> {
public:
    static constexpr const char* kName = "LPoint3Vector2";
    static constexpr const char* kResizeName = "LPoint3Vector2::Resize";
};
