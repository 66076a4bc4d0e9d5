// The print form of a degree-of-freedom code of the finite-element basis tables: the
// entity letter, then the code's number, side and order fields.
#pragma once

#include <cstdint>
#include <cstdio>

// "(%c%d,s%d,o%d) ", or "(%c%d,s%d,o%d)A" when bit 0x400 is set.
void print_dof_code(FILE* file, int16_t code);
