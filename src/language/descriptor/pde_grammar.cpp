/*
 * Gives the number of a symbol by a linear, case-sensitive search through kSymbolNames.
 */
#include "language/descriptor/pde_grammar.h"

#include <cstring>

namespace pde_grammar {

int symbol_number(const char* name) {
    for (int s = 0; s < kSymbolCount; ++s)
        if (std::strcmp(kSymbolNames[s], name) == 0) return s;
    // Symbol 0 is valid, so a miss has to be -1.
    return -1;
}

}  // namespace pde_grammar
