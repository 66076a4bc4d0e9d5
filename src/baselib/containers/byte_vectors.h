// The small-integer vector families, more compact than LVector for per-entity codes
// and flags: BVector (unsigned 8-bit kinds and flags), NVector (unsigned 16-bit indexes,
// maps and flag words), BoolVector (one byte per truth value), and the nested BVector2,
// NVector2 and NVector3. Values are taken modulo the element width, and every result
// wraps as the element type does.
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/containers/nested_vector.h"
#include "baselib/containers/scalar_vector.h"

class BVector : public ScalarVector<uint8_t, BVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("BVector");
    using ScalarVector::ScalarVector;
    static void print_element(FILE* file, int width, uint8_t v) { std::fprintf(file, "%*d", width, v); }
    static void print_hex_element(FILE* file, int width, uint8_t v) { std::fprintf(file, "%*xh", width, v); }

    // The plain value: an unsigned element has no sign to drop.
    int find_abs(uint8_t value) const { return find(value); }
    int equal(const BVector&) const = delete;

    // Every element &= mask.
    void and_mask(uint8_t mask);
    // Every element &= ~mask.
    void clear_mask(uint8_t mask);
    // The title line, then the elements as characters on one line.
    void print_chars(FILE* file, const char* title) const;
};

class NVector : public ScalarVector<uint16_t, NVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("NVector");
    using ScalarVector::ScalarVector;
    static void print_element(FILE* file, int width, uint16_t v) { std::fprintf(file, "%*d", width, v); }
    static void print_hex_element(FILE* file, int width, uint16_t v) { std::fprintf(file, "%*xh", width, v); }

    int find_abs(uint16_t value) const { return find(value); }
    int equal(const NVector&) const = delete;

    // True when the lengths agree and every element of other occurs somewhere in this
    // vector (repeats are not counted); two empty vectors are the same.
    bool same_members(const NVector& other) const;
};

// BoolVector: the lifecycle, copying, pushing, popping and printing of the common record,
// without searches, insertions or arithmetic.
class BoolVector : public VectorRecord<bool, BoolVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("BoolVector");
    using VectorRecord::VectorRecord;
    static void print_element(FILE* file, int width, bool v) { std::fprintf(file, "%*d", width, v ? 1 : 0); }
    static void print_hex_element(FILE* file, int width, bool v) { std::fprintf(file, "%*xh", width, v ? 1u : 0u); }

    int find_or_push(bool) = delete;
    int push_nonzero(bool) = delete;
    void push_nonzero2(bool, bool) = delete;
    void push_nonzero3(bool, bool, bool) = delete;
    void merge_nonzero(const BoolVector&) = delete;
    void insert_at(int, bool) = delete;
    void remove_at(int) = delete;
    void remove_value(bool) = delete;
    void remove_swap(bool) = delete;
    void keep_from(int) = delete;
    void remove_zeros() = delete;
    int find(bool) const = delete;
    int find_from(bool, int) const = delete;
    int find_abs(bool) const = delete;
};

class BVector2 : public NestedVector<BVector, BVector2> {
public:
    static constexpr const char* kName = "BVector2";
    static constexpr const char* kResizeName = "BVector2::Resize";
};

class NVector2 : public NestedVector<NVector, NVector2> {
public:
    static constexpr const char* kName = "NVector2";
    static constexpr const char* kResizeName = "NVector2::Resize";
};

// Entry (i, j) of a table of short rows; 0 where row i or its column j is missing.
inline int entry_or_zero(const NVector2& rows, int i, int j) {
    if (i < 1 || i > rows.length()) return 0;
    const NVector& row = rows[i];
    return j >= 1 && j <= row.length() ? row[j] : 0;
}

class NVector3 : public NestedVector<NVector2, NVector3> {
public:
    static constexpr const char* kName = "NVector3";
    static constexpr const char* kResizeName = "NVector3::Resize";
};
