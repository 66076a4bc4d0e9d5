// The LALR(1) tables of the grammar "Table", made by tools/lalr_tables.py from
// its grammar file; do not edit by hand. Rows of each table start at 1 (row 0 unused).
#pragma once

#include <cstdint>

#include "baselib/runtime/parser.h"

namespace table_grammar {

inline constexpr const char* kGrammarName = "Table";

enum Symbol : int {
    kEmpty = 0,   // <empty>
    kEof = 1,   // <eof>
    kIdent = 2,   // <ident>
    kInteger = 3,   // <integer>
    kString = 4,   // <string>
    kFloat = 5,   // <float>
    kPlus = 6,   // <plus>
    kMinus = 7,   // <minus>
    kKwData = 8,   // DATA
    kTable = 9,   // <table>
    kCoordata = 10,   // <coordata>
    kCoords = 11,   // <coords>
    kData = 12,   // <data>
    kCoord = 13,   // <coord>
    kNumber = 14,   // <number>
};

enum Action : int {
    kNoAction = 0,
    kActionEnd = 1,
    kActionStartAxis = 2,
    kActionAddCoordinate = 3,
    kActionStartData = 4,
    kActionAddValue = 5,
    kActionInteger = 6,
    kActionNegate = 7,
};

inline constexpr char kNames[][Parser::kNameLength] = {
    "<empty>",
    "<eof>",
    "<ident>",
    "<integer>",
    "<string>",
    "<float>",
    "<plus>",
    "<minus>",
    "DATA",
    "<table>",
    "<coordata>",
    "<coords>",
    "<data>",
    "<coord>",
    "<number>",
};

// action, right-hand side length, left-hand side
inline constexpr ParserProduction kProductions[] = {
    {0, 0, 0},
    {1, 2, kTable},   // 1: <table> -> <coordata> <eof>
    {0, 2, kCoordata},   // 2: <coordata> -> <coords> <data>
    {0, 2, kCoordata},   // 3: <coordata> -> <coordata> <data>
    {0, 1, kCoords},   // 4: <coords> -> <coord>
    {0, 2, kCoords},   // 5: <coords> -> <coords> <coord>
    {2, 2, kCoord},   // 6: <coord> -> <ident> <integer>
    {2, 2, kCoord},   // 7: <coord> -> <string> <integer>
    {3, 2, kCoord},   // 8: <coord> -> <coord> <number>
    {4, 1, kData},   // 9: <data> -> DATA
    {5, 2, kData},   // 10: <data> -> <data> <number>
    {6, 1, kNumber},   // 11: <number> -> <integer>
    {0, 1, kNumber},   // 12: <number> -> <float>
    {0, 2, kNumber},   // 13: <number> -> <plus> <number>
    {7, 2, kNumber},   // 14: <number> -> <minus> <number>
};

// entry count, shift-reduce entries, lookahead set, default production, first entry
inline constexpr ParserState kStates[] = {
    {0, 0, 0, 0, 0},
    {5, 0, 0, 0, 0},   // 1: <table> -> . <coordata> <eof>; <coordata> -> . <coords> <data>; <coordata> -> . <coordata> <data> ...
    {1, 1, 0, 0, 5},   // 2: <coord> -> <ident> . <integer>
    {1, 1, 0, 0, 6},   // 3: <coord> -> <string> . <integer>
    {3, 2, 0, 0, 7},   // 4: <table> -> <coordata> . <eof>; <coordata> -> <coordata> . <data>
    {5, 1, 0, 0, 10},   // 5: <coordata> -> <coords> . <data>; <coords> -> <coords> . <coord>
    {5, 3, 1, 4, 15},   // 6: <coords> -> <coord> .; <coord> -> <coord> . <number>
    {5, 3, 2, 3, 20},   // 7: <coordata> -> <coordata> <data> .; <data> -> <data> . <number>
    {5, 3, 2, 2, 25},   // 8: <coordata> -> <coords> <data> .; <data> -> <data> . <number>
    {5, 3, 1, 5, 30},   // 9: <coords> -> <coords> <coord> .; <coord> -> <coord> . <number>
    {5, 3, 0, 0, 35},   // 10: <number> -> <plus> . <number>
    {5, 3, 0, 0, 40},   // 11: <number> -> <minus> . <number>
};

inline constexpr uint16_t kEntrySymbols[] = {
    kIdent, kString, kCoordata, kCoords, kCoord,   // 1
    kInteger,   // 2
    kInteger,   // 3
    kEof, kKwData, kData,   // 4
    kKwData, kIdent, kString, kData, kCoord,   // 5
    kInteger, kFloat, kNumber, kPlus, kMinus,   // 6
    kInteger, kFloat, kNumber, kPlus, kMinus,   // 7
    kInteger, kFloat, kNumber, kPlus, kMinus,   // 8
    kInteger, kFloat, kNumber, kPlus, kMinus,   // 9
    kInteger, kFloat, kNumber, kPlus, kMinus,   // 10
    kInteger, kFloat, kNumber, kPlus, kMinus,   // 11
};

inline constexpr uint16_t kEntryValues[] = {
    2, 3, 4, 5, 6,   // 1
    6,   // 2
    7,   // 3
    0, 9, 7,   // 4
    9, 2, 3, 8, 9,   // 5
    11, 12, 8, 10, 11,   // 6
    11, 12, 10, 10, 11,   // 7
    11, 12, 10, 10, 11,   // 8
    11, 12, 8, 10, 11,   // 9
    11, 12, 13, 10, 11,   // 10
    11, 12, 14, 10, 11,   // 11
};

inline constexpr uint32_t kLookaheadSets[] = {
    0x28800000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u,
    0x40800000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u,
};

inline constexpr ParserCounts kCounts = {11, 14, 65, 6, 46, 2, 1, 7, 8, 14};

}  // namespace table_grammar
