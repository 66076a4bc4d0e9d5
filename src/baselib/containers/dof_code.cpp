#include "baselib/containers/dof_code.h"

void print_dof_code(FILE* file, int16_t code) {
    static constexpr char kEntity[8] = {'.', 'N', 'S', 'L', 'C', '?', '?', '?'};
    unsigned bits = static_cast<uint16_t>(code);
    char entity = kEntity[bits & 7u];
    int number = (bits >> 3) & 7u;
    int side = (bits >> 6) & 3u;
    int order = (bits >> 8) & 3u;
    std::fprintf(file, (bits & 0x400u) ? "(%c%d,s%d,o%d)A" : "(%c%d,s%d,o%d) ", entity, number, side, order);
}
