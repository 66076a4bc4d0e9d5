// The single-precision and integer point records: SPoint, SPoint3, SPoint4 (plot and
// drawing coordinates) and LPoint, LPoint3 (device coordinates; the OBJ reader also keeps
// the vertex triples of faces in LPoint3). Plain records, zero when constructed. SPoint
// is the two-coordinate point that is elsewhere called SPoint2.
#pragma once

#include <cstdint>
#include <cstdio>

// The prints of the single-precision points: the prefix, "(", the coordinates by
// format_number to `digits` significant digits separated by ",", ") " and the suffix.
struct SPoint {
    float x = 0;
    float y = 0;

    void print(FILE* file, const char* prefix, const char* suffix, int digits) const;
};

struct SPoint3 {
    float x = 0;
    float y = 0;
    float z = 0;

    void print(FILE* file, const char* prefix, const char* suffix, int digits) const;
};

struct SPoint4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    void print(FILE* file, const char* prefix, const char* suffix, int digits) const;
};

struct LPoint {
    int32_t x = 0;
    int32_t y = 0;

    // "%s(%*d,%*d)": the title, then x and y in the given width; no newline.
    void print(FILE* file, const char* title, int width) const;
};

struct LPoint3 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    // "%s(%*d,%*d,%*d)"; no newline.
    void print(FILE* file, const char* title, int width) const;
};
