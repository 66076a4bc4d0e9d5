// The integer matrix families: BMatrix (unsigned 8-bit flags and codes), NMatrix
// (unsigned 16-bit numbers) and LMatrix (signed 32-bit indexes, with a second table
// print in hexadecimal). Row-major, both indexes from 1.
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/containers/matrix_record.h"

class BMatrix : public MatrixRecord<uint8_t, BMatrix> {
public:
    static constexpr MatrixNames kNames = MATRIX_NAMES("BMatrix");
    using MatrixRecord::MatrixRecord;
    static void print_element(FILE* file, int width, uint8_t v) { std::fprintf(file, " %*d", width, v); }
};

class NMatrix : public MatrixRecord<uint16_t, NMatrix> {
public:
    static constexpr MatrixNames kNames = MATRIX_NAMES("NMatrix");
    using MatrixRecord::MatrixRecord;
    static void print_element(FILE* file, int width, uint16_t v) { std::fprintf(file, " %*d", width, v); }
};

class LMatrix : public MatrixRecord<int32_t, LMatrix> {
public:
    static constexpr MatrixNames kNames = MATRIX_NAMES("LMatrix");
    using MatrixRecord::MatrixRecord;
    static void print_element(FILE* file, int width, int32_t v) { std::fprintf(file, " %*d", width, v); }
    // The table print with each element as " %*x".
    void print_table_hex(FILE* file, const char* title, int width, int per_line) const {
        print_table_with(file, title, width, per_line, [](FILE* f, int w, int32_t v) {
            std::fprintf(f, " %*x", w, static_cast<unsigned>(v));
        });
    }
};
