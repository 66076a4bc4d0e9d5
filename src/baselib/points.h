// The double-precision point and box records of the numerical library: DPoint2, DPoint3,
// DPoint4 (homogeneous points keep the weight in w), DRect2 and DRect3 (minimum corner,
// then maximum corner). Plain records, copied whole and zero when constructed; the
// geometry code adds its operations to them.
#pragma once

#include <cstdio>

struct DPoint2 {
    double x = 0;
    double y = 0;

    // prefix "(" x "," y ") " suffix, the numbers with the given significant digits.
    void print(FILE* file, const char* prefix, const char* suffix, int digits) const;
};

struct DPoint3 {
    double x = 0;
    double y = 0;
    double z = 0;

    // prefix "(" x ["," y ["," z]] ")" suffix: the first `components` coordinates.
    void print(FILE* file, const char* prefix, const char* suffix, int digits, int components) const;
};

struct DPoint4 {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 0;

    // prefix "(" x "," y "," z "," w ") " suffix.
    void print(FILE* file, const char* prefix, const char* suffix, int digits) const;
};

struct DRect2 {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

struct DRect3 {
    double x0 = 0;
    double y0 = 0;
    double z0 = 0;
    double x1 = 0;
    double y1 = 0;
    double z1 = 0;
};
