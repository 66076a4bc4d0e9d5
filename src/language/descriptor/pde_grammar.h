// The descriptor grammar's parse tables in the format of the parser engine (symbol
// names, productions, states, entries and lookahead sets), written at build time from
// descriptor_grammar.txt by the table generator in language/tablegen. PDEParser binds
// them to the engine; the lexer takes the keyword texts from the symbol names. The
// terminal numbers of the token classes and punctuation are named here as well.
#pragma once

#include <cstdint>

#include "baselib/runtime/parser.h"

namespace pde_grammar {

constexpr int kSymbolCount = 463;        // symbols 0 to 462
constexpr int kHighestTerminal = 236;
constexpr int kProductionCount = 827;
constexpr int kHighestAction = 485;
constexpr int kStartSymbol = 237;        // <descriptor>

extern const char kSymbolNames[][Parser::kNameLength];   // by symbol number
extern const ParserProduction kProductions[];             // from 1
extern const ParserState kStates[];                       // from 1
extern const uint16_t kEntrySymbols[];
extern const uint16_t kEntryValues[];
extern const uint32_t kLookaheadSets[];                   // set k at words 8 (k - 1) to 8 k - 1
extern const ParserCounts kCounts;

// The number of the symbol with this name ("DEFINITIONS", "<identifier>"), or -1.
int symbol_number(const char* name);

}  // namespace pde_grammar

// Terminal numbers of the token classes and punctuation (keywords follow from 44).
// Keep in step with the symbols of descriptor_grammar.txt.
namespace pde_terminal {
enum : int {
    empty = 0,          // <empty>: an INCLUDE or DECODE directive without a file name
    eof = 1,
    identifier = 2,
    integer = 3,
    character = 4,
    string = 5,
    real = 6,           // <float>
    bang = 7,
    sharp = 8,
    dollar = 9,
    percent = 10,
    and_sign = 11,      // <and>
    open_paren = 12,    // <(>
    close_paren = 13,   // <)>
    times = 14,
    plus = 15,
    comma = 16,
    minus = 17,
    period = 18,        // <.>
    divide = 19,
    colon = 20,         // <:>
    semicolon = 21,
    ltn = 22,
    equal = 23,
    gtr = 24,
    question = 25,
    at = 26,
    open_bracket = 27,  // <[>
    back = 28,
    close_bracket = 29, // <]>
    caret = 30,         // <^>
    or_sign = 31,       // <or>
    tilde = 32,
    power = 33,
    neq = 34,
    leq = 35,
    geq = 36,
    timesplus = 37,
    timestimes = 38,
    divdiv = 39,
    func_ident = 40,
    ufunc_ident = 41,
    point_ident = 42,
    string_ident = 43,
    last_special = 43,  // the last terminal that is not a keyword
};
}  // namespace pde_terminal
