/*
 * Takes square roots member by member through DVector, and prints a family transposed, gathering
 * element i of each member into one row.
 */
#include "baselib/containers/dvector_nested.h"

#include <algorithm>

#include "baselib/runtime/rt_exception.h"

void DVector2::sqrt_values() {
    each([](DVector& e) { e.sqrt_values(); });
}

void DVector2::sqrt_from(const DVector2& x) {
    Resize(x.length(), x.capacity());
    for (int i = 1; i <= length(); ++i) (*this)[i].sqrt_from(x[i]);
}

void DVector2::print_columns(FILE* file, const char* name, int digits, int per_line) const {
    int count = length();
    DVector row(count);
    int longest = 0;
    for (int j = 1; j <= count; ++j) longest = std::max(longest, (*this)[j].length());
    std::fprintf(file, "%s(%d)\n", name ? name : "", count);
    for (int i = 1; i <= longest; ++i) {
        // Members of lengths 3 and 1 give three rows; rows 2 and 3 carry 0 for the second member.
        for (int j = 1; j <= count; ++j) row[j] = i <= (*this)[j].length() ? (*this)[j][i] : 0.0;
        row.print_row(file, format_text("%s[*][%d]", name ? name : "", i).c_str(), digits, per_line);
    }
}
