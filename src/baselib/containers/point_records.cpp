/*
 * Prints the small point records as parenthesized tuples, the float ones through one shared helper
 * and the integer ones directly with a field width.
 */
#include "baselib/containers/point_records.h"

#include <initializer_list>

#include "baselib/runtime/number_text.h"

namespace {

// A null prefix prints as empty text and a null suffix is skipped, since neither may reach the C
// output functions.
void print_coordinates(FILE* file, const char* prefix, const char* suffix, int digits,
                       std::initializer_list<float> coordinates) {
    std::fprintf(file, "%s(", prefix ? prefix : "");
    size_t k = 0;
    // k is raised before the comparison, so the last coordinate takes the closing format: of two,
    // the first sees 1 < 2 and gets a comma.
    for (float v : coordinates)
        std::fprintf(file, ++k < coordinates.size() ? "%s," : "%s) ", number_text(digits, v).c_str());
    if (suffix) std::fputs(suffix, file);
}

}  // namespace

void SPoint::print(FILE* file, const char* prefix, const char* suffix, int digits) const {
    print_coordinates(file, prefix, suffix, digits, {x, y});
}

void SPoint3::print(FILE* file, const char* prefix, const char* suffix, int digits) const {
    print_coordinates(file, prefix, suffix, digits, {x, y, z});
}

void SPoint4::print(FILE* file, const char* prefix, const char* suffix, int digits) const {
    print_coordinates(file, prefix, suffix, digits, {x, y, z, w});
}

void LPoint::print(FILE* file, const char* title, int width) const {
    std::fprintf(file, "%s(%*d,%*d)", title ? title : "", width, x, width, y);
}

void LPoint3::print(FILE* file, const char* title, int width) const {
    std::fprintf(file, "%s(%*d,%*d,%*d)", title ? title : "", width, x, width, y, width, z);
}
