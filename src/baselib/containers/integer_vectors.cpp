#include "baselib/containers/integer_vectors.h"

#include <algorithm>

#include "baselib/containers/dof_code.h"

void IVector::print_codes(FILE* file, const char* title, int per_line) const {
    std::fprintf(file, "\n        %s\n", title ? title : "");
    per_line = std::max(per_line, 1);
    for (int i = 1; i <= length(); i += per_line) {
        std::fprintf(file, "%5u | ", static_cast<unsigned>(i));
        for (int j = i; j < i + per_line && j <= length(); ++j) print_dof_code(file, (*this)[j]);
        std::fputc('\n', file);
    }
}
