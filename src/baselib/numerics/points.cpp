/*
 * Writes 2D, 3D and homogeneous points to a stream as bracketed, comma-separated coordinates
 * between a caller's prefix and suffix, either of which may be null.
 */
#include "baselib/numerics/points.h"

#include "baselib/runtime/number_text.h"

namespace {
// A null pointer given to fputs or to a %s conversion is undefined behaviour, so null becomes
// empty text.
const char* or_empty(const char* text) { return text ? text : ""; }
}  // namespace

void DPoint2::print(FILE* file, const char* prefix, const char* suffix, int digits) const {
    std::fprintf(file, "%s(", or_empty(prefix));
    std::fprintf(file, "%s,", number_text(digits, x).c_str());
    std::fprintf(file, "%s) ", number_text(digits, y).c_str());
    std::fputs(or_empty(suffix), file);
}

// Unlike the other two point types, no space follows the bracket, so the suffix must bring its own
// separator.
void DPoint3::print(FILE* file, const char* prefix, const char* suffix, int digits, int components) const {
    std::fprintf(file, "%s(", or_empty(prefix));
    std::fputs(number_text(digits, x).c_str(), file);
    // x is written even for a count of 0 or less; 2 gives (x,y), and anything above 2 gives all
    // three.
    if (components > 1) std::fprintf(file, ",%s", number_text(digits, y).c_str());
    if (components > 2) std::fprintf(file, ",%s", number_text(digits, z).c_str());
    std::fprintf(file, ")%s", or_empty(suffix));
}

void DPoint4::print(FILE* file, const char* prefix, const char* suffix, int digits) const {
    std::fprintf(file, "%s(", or_empty(prefix));
    std::fputs(number_text(digits, x).c_str(), file);
    std::fprintf(file, ",%s", number_text(digits, y).c_str());
    std::fprintf(file, ",%s", number_text(digits, z).c_str());
    std::fprintf(file, ",%s) ", number_text(digits, w).c_str());
    std::fputs(or_empty(suffix), file);
}
