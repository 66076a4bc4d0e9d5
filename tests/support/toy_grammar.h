// A toy grammar with hand-made LALR tables, for the parser engine's tests and fuzz
// target. Terminals: 1 <eof>, 2 'a', 3 '+'; nonterminals 4 E, 5 T, 6 O.
//     1: E -> E '+' T      2: E -> T      3: T -> 'a' O      4: O -> <empty>
// accept: E <eof>. The tables use a shift-reduce entry in every state but 3, and
// state 3 reduces O -> <empty> by default for the lookaheads '+' and <eof>.
#pragma once

#include <cstdint>

#include "baselib/runtime/parser.h"

namespace toy_grammar {

enum Symbol : int { kEmpty = 0, kEof = 1, kA = 2, kPlus = 3, kE = 4, kT = 5, kO = 6 };

inline constexpr char kNames[][Parser::kNameLength] = {"<empty>", "<eof>", "a", "+", "E", "T", "O"};

// row 0 unused: tables are numbered from 1
inline constexpr ParserProduction kProductions[] = {
    {0, 0, 0},
    {1, 3, kE},   // E -> E + T
    {2, 1, kE},   // E -> T
    {3, 2, kT},   // T -> a O
    {4, 0, kO},   // O -> <empty>
};

// entry count, shift-reduce count, lookahead set, default production, first entry
inline constexpr ParserState kStates[] = {
    {0, 0, 0, 0, 0},
    {3, 1, 0, 0, 0},   // 1: T shift-reduce 2; E goto 2; a shift 3
    {2, 1, 0, 0, 3},   // 2: <eof> accept; + shift 4
    {1, 1, 1, 4, 5},   // 3: O shift-reduce 3; default O -> <empty> on + and <eof>
    {2, 1, 0, 0, 6},   // 4: T shift-reduce 1; a shift 3
};

inline constexpr uint16_t kEntrySymbols[] = {kT, kE, kA, kEof, kPlus, kO, kT, kA};
inline constexpr uint16_t kEntryValues[] = {2, 2, 3, 0, 4, 3, 1, 3};

// set 1: bits 1 (<eof>) and 3 ('+') of word 0
inline constexpr uint32_t kLookaheadSets[Parser::kSetWords] = {0x50000000u, 0, 0, 0, 0, 0, 0, 0};

inline constexpr ParserCounts kCounts = {4, 4, 0, 3, 9, 1, 8, 4, 3, 6};

}  // namespace toy_grammar

// The engine with the toy tables; a derived parser adds tokens and actions.
class ToyGrammarParser : public Parser {
public:
    ToyGrammarParser() {
        grammar_name_ = "Toy";
        counts_ = toy_grammar::kCounts;
        symbol_names_ = toy_grammar::kNames;
        productions_ = toy_grammar::kProductions;
        states_ = toy_grammar::kStates;
        entry_symbols_ = toy_grammar::kEntrySymbols;
        entry_values_ = toy_grammar::kEntryValues;
        lookahead_sets_ = toy_grammar::kLookaheadSets;
    }
};
