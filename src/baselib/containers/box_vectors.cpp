/*
 * Writes the coordinates of one box as text, minimum corner before maximum, each number formatted
 * by number_text with the caller's digits.
 */
#include "baselib/containers/box_vectors.h"

#include "baselib/runtime/number_text.h"

void DRect2Vector::print_point(FILE* file, int digits, const DRect2& b) {
    std::fprintf(file, "%s,", number_text(digits, b.x0).c_str());
    std::fprintf(file, "%s, ", number_text(digits, b.y0).c_str());
    std::fprintf(file, "%s,", number_text(digits, b.x1).c_str());
    // This closes a parenthesis the function does not open itself, and ends the line, so one call
    // finishes one row.
    std::fprintf(file, "%s)\n", number_text(digits, b.y1).c_str());
}

void DRect3Vector::print_point(FILE* file, int digits, const DRect3& b) {
    std::fprintf(file, "%s,", number_text(digits, b.x0).c_str());
    std::fprintf(file, "%s,", number_text(digits, b.y0).c_str());
    std::fprintf(file, "%s, ", number_text(digits, b.z0).c_str());
    std::fprintf(file, "%s,", number_text(digits, b.x1).c_str());
    std::fprintf(file, "%s,", number_text(digits, b.y1).c_str());
    std::fprintf(file, "%s)\n", number_text(digits, b.z1).c_str());
}
