// SLinearTable: the single-precision twin of DLinearTable (linear_table.h), the same
// grid table of one to three axes and the same operations over floats, for data kept
// in SVectors. Beside it stand three index sorts over a caller's ordering and a sign
// function.
#pragma once

#include "baselib/containers/float_vector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/linear_table.h"
#include "baselib/containers/point_records.h"

struct STableTraits {
    using Real = float;
    using Vector = SVector;
    using Vector2 = SVector2;
    using Vector3 = SVector3;
    using Point = SPoint3;
    static constexpr int kAxisDigits = 10;
    static constexpr int kDataDigits = 7;
    static float x_of(const SPoint3& p) { return p.x; }
    static float y_of(const SPoint3& p) { return p.y; }
    static float z_of(const SPoint3& p) { return p.z; }
    static void log_below(float c, float first, float gap, float buffer);
    static void log_above(float c, float last, float buffer);
};

class SLinearTable : public LinearTable<STableTraits> {};

// The ordering the index sorts follow: after (a, b) is true when element a must come
// after element b.
struct IndexOrder {
    virtual bool after(int a, int b) const = 0;
    virtual ~IndexOrder() = default;
};

// Each sets index to 1..n and permutes it so that index[1], index[2], ... lists the
// elements in order. The exchange sort swaps into each position j - 1 (j = 2..n) every
// later element that must come before it; the insertion sort moves each new element
// down past those that must come after it; the heap sort is the shared index heap sort.
void sort_index_exchange(LVector& index, int n, const IndexOrder& order);
void sort_index_insertion(LVector& index, int n, const IndexOrder& order);
void sort_index_heap(LVector& index, int n, const IndexOrder& order);

// -1, 0 or 1 for a negative, zero or positive value (0 for a NaN).
int sign_of(double value);
