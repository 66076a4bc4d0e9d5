/*
 * Prints a packed dof code as text; the entity field has three bits, so the eight-letter table
 * covers each possible value.
 */
#include "baselib/containers/dof_code.h"

void print_dof_code(FILE* file, int16_t code) {
    static constexpr char kEntity[8] = {'.', 'N', 'S', 'L', 'C', '?', '?', '?'};
    char entity = kEntity[dof_code::entity(code)];
    std::fprintf(file, dof_code::antisymmetric(code) ? "(%c%d,s%d,o%d)A" : "(%c%d,s%d,o%d) ", entity,
                 dof_code::number(code), dof_code::index(code), dof_code::degree(code));
}
