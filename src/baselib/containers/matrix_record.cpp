#include "baselib/containers/matrix_record.h"

namespace matrix {

int element_count(int rows, int columns, int row_limit, const char* where) {
    int64_t lim = int64_t{columns} * std::max(rows, row_limit);
    if (lim <= 0) return 0;
    if (lim > kMaxElements) length_error(static_cast<long>(lim), static_cast<long>(kMaxElements), where);
    if (lim / columns + 1 > kMaxRowLimit)
        length_error(static_cast<long>(lim / columns + 1), static_cast<long>(kMaxRowLimit), where);
    return static_cast<int>(lim);
}

void print_table_heading(FILE* file, int first, int last, int width) {
    std::fputs("       ", file);
    for (int j = first; j <= last; ++j) std::fprintf(file, "%*d", width + 1, j);
    std::fputs("\n       ", file);
    for (int j = first; j <= last; ++j)
        for (int k = 0; k <= width; ++k) std::fputc('=', file);
    std::fputc('\n', file);
}

}  // namespace matrix
