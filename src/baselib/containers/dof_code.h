// The degree-of-freedom code of the finite-element basis tables: one positive 16-bit
// word per dof giving its entity kind (bits 0-2: 1 vertex, 2 side or face, 3 leg,
// 4 cell interior), the entity's local number in the cell (bits 3-5), the dof's index
// within the entity (bits 6-7), its degree (bits 8-9) and the antisymmetric flag
// (bit 10: the function changes sign when its side or leg is traversed the other way).
// The fields are read and built here, and printed in the one print form of a code.
#pragma once

#include <cstdint>
#include <cstdio>

namespace dof_code {

constexpr int kVertex = 1;
constexpr int kSide = 2;   // a side in 2D, a face in 3D
constexpr int kLeg = 3;
constexpr int kCell = 4;
constexpr unsigned kAntisymmetric = 0x400;

constexpr int16_t make(int entity, int number, int index, int degree, bool antisymmetric = false) {
    return static_cast<int16_t>(entity | number << 3 | index << 6 | degree << 8 | (antisymmetric ? kAntisymmetric : 0));
}
constexpr int entity(int16_t code) { return static_cast<uint16_t>(code) & 7; }
constexpr int number(int16_t code) { return (static_cast<uint16_t>(code) >> 3) & 7; }
constexpr int index(int16_t code) { return (static_cast<uint16_t>(code) >> 6) & 3; }
constexpr int degree(int16_t code) { return (static_cast<uint16_t>(code) >> 8) & 3; }
constexpr bool antisymmetric(int16_t code) { return (static_cast<uint16_t>(code) & kAntisymmetric) != 0; }

}  // namespace dof_code

// "(%c%d,s%d,o%d) " with the entity letter from ".NSLC", the number, the index and the
// degree; "(%c%d,s%d,o%d)A" (no trailing blank) for an antisymmetric code.
void print_dof_code(FILE* file, int16_t code);
