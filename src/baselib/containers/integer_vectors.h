// The integer vector families: LVector (32-bit signed, the system's index container),
// IVector (16-bit codes), UVector (32-bit unsigned), L64Vector (64-bit), and the nested
// LVector2, LVector3 and LVector4 ragged tables.
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/containers/nested_vector.h"
#include "baselib/containers/scalar_vector.h"

class LVector : public ScalarVector<int32_t, LVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("LVector");
    using ScalarVector::ScalarVector;
    static void print_element(FILE* file, int width, int32_t v) { std::fprintf(file, "%*d", width, v); }
    static void print_hex_element(FILE* file, int width, int32_t v) {
        std::fprintf(file, "%*xh", width, static_cast<unsigned>(v));
    }
};

class IVector : public ScalarVector<int16_t, IVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("IVector");
    using ScalarVector::ScalarVector;
    static void print_element(FILE* file, int width, int16_t v) { std::fprintf(file, "%*d", width, v); }
    static void print_hex_element(FILE* file, int width, int16_t v) {
        std::fprintf(file, "%*xh", width, static_cast<unsigned>(static_cast<uint16_t>(v)));
    }
    // Rows of elements printed as degree-of-freedom codes.
    void print_codes(FILE* file, const char* title, int per_line) const;
};

class UVector : public ScalarVector<uint32_t, UVector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("UVector");
    using ScalarVector::ScalarVector;
    static void print_element(FILE* file, int width, uint32_t v) {
        std::fprintf(file, "%*d", width, static_cast<int>(v));
    }
    static void print_hex_element(FILE* file, int width, uint32_t v) { std::fprintf(file, "%*xh", width, v); }
};

class L64Vector : public ScalarVector<int64_t, L64Vector> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("L64Vector");
    using ScalarVector::ScalarVector;
    static void print_element(FILE* file, int width, int64_t v) {
        std::fprintf(file, "%*lld", width, static_cast<long long>(v));
    }
    // The low 32 bits of each element.
    static void print_hex_element(FILE* file, int width, int64_t v) {
        std::fprintf(file, "%*xh", width, static_cast<unsigned>(static_cast<uint64_t>(v) & 0xffffffffu));
    }
};

class LVector2 : public NestedVector<LVector, LVector2> {
public:
    static constexpr const char* kName = "LVector2";
    static constexpr const char* kResizeName = "LVector2::Resize";
};

class LVector3 : public NestedVector<LVector2, LVector3> {
public:
    static constexpr const char* kName = "LVector3";
    static constexpr const char* kResizeName = "LVector3::Resize";
};

class LVector4 : public NestedVector<LVector3, LVector4> {
public:
    static constexpr const char* kName = "LVector4";
    static constexpr const char* kResizeName = "LVector4::Resize";
};
