/*
 * Masks byte vectors in place, prints bytes as characters and tests membership between 16-bit
 * vectors.
 */
#include "baselib/containers/byte_vectors.h"

void BVector::and_mask(uint8_t mask) {
    for (uint8_t& v : *this) v &= mask;
}

void BVector::clear_mask(uint8_t mask) {
    // The cast drops the high bits ~ gains by promotion to int: mask 0x05 gives 0xFA, turning 0x07
    // into 0x02.
    for (uint8_t& v : *this) v &= static_cast<uint8_t>(~mask);
}

void BVector::print_chars(FILE* file, const char* title) const {
    std::fprintf(file, "\n        %s\n", title ? title : "");
    for (uint8_t v : *this) std::fputc(v, file);
    std::fputc('\n', file);
}

bool NVector::same_members(const NVector& other) const {
    if (length() != other.length()) return false;
    for (uint16_t v : other)
        if (find(v) == 0) return false;
    return true;
}
