/*
 * Prints integer points as an optional title and parenthesised coordinates padded to width; a null
 * title prints nothing.
 */
#include "baselib/point_records.h"

void LPoint::print(FILE* file, const char* title, int width) const {
    std::fprintf(file, "%s(%*d,%*d)", title ? title : "", width, x, width, y);
}

void LPoint3::print(FILE* file, const char* title, int width) const {
    std::fprintf(file, "%s(%*d,%*d,%*d)", title ? title : "", width, x, width, y, width, z);
}
