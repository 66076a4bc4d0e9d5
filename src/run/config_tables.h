// The LALR(1) tables of the grammar "Config", made by tools/lalr_tables.py from
// its grammar file; do not edit by hand. Rows of each table start at 1 (row 0 unused).
#pragma once

#include <cstdint>

#include "baselib/runtime/parser.h"

namespace config_grammar {

inline constexpr const char* kGrammarName = "Config";

enum Symbol : int {
    kEmpty = 0,   // <empty>
    kEof = 1,   // <eof>
    kIdent = 2,   // <ident>
    kInteger = 3,   // <integer>
    kString = 4,   // <string>
    kLeftBracket = 5,   // [
    kRightBracket = 6,   // ]
    kMinus = 7,   // <minus>
    kKwAtan2 = 8,   // ATAN2
    kKwTransfermeshtime = 9,   // TRANSFERMESHTIME
    kKwEditfont = 10,   // EDITFONT
    kKwEditcolors = 11,   // EDITCOLORS
    kKwWindow = 12,   // WINDOW
    kKwDir = 13,   // DIR
    kKwThreads = 14,   // THREADS
    kKwDefaultorder = 15,   // DEFAULTORDER
    kKwConsolidateOutput = 16,   // CONSOLIDATE_OUTPUT
    kKwAutoloadmesh = 17,   // AUTOLOADMESH
    kKwAutotransfer = 18,   // AUTOTRANSFER
    kKwAutobackup = 19,   // AUTOBACKUP
    kKwRememberwindow = 20,   // REMEMBERWINDOW
    kKwRecentfiles = 21,   // RECENTFILES
    kKwColors = 22,   // COLORS
    kConfig = 23,   // <config>
    kChapters = 24,   // <chapters>
    kChapter = 25,   // <chapter>
    kNumber = 26,   // <number>
    kColor = 27,   // <color>
    kRecentfiles = 28,   // <recentfiles>
    kColortable = 29,   // <colortable>
    kBadChapter = 30,   // <bad.chapter>
};

enum Action : int {
    kNoAction = 0,
    kActionAtan2 = 1,
    kActionTransferMeshTime = 2,
    kActionEditFont = 3,
    kActionEditColors = 4,
    kActionWindow = 5,
    kActionDir = 6,
    kActionThreads = 7,
    kActionDefaultOrder = 8,
    kActionConsolidateOutput = 9,
    kActionAutoloadMesh = 10,
    kActionAutotransfer = 11,
    kActionAutobackup = 12,
    kActionRememberWindow = 13,
    kActionRecentFile = 14,
    kActionColor = 15,
    kActionInteger = 16,
    kActionNegative = 17,
};

inline constexpr char kNames[][Parser::kNameLength] = {
    "<empty>",
    "<eof>",
    "<ident>",
    "<integer>",
    "<string>",
    "[",
    "]",
    "<minus>",
    "ATAN2",
    "TRANSFERMESHTIME",
    "EDITFONT",
    "EDITCOLORS",
    "WINDOW",
    "DIR",
    "THREADS",
    "DEFAULTORDER",
    "CONSOLIDATE_OUTPUT",
    "AUTOLOADMESH",
    "AUTOTRANSFER",
    "AUTOBACKUP",
    "REMEMBERWINDOW",
    "RECENTFILES",
    "COLORS",
    "<config>",
    "<chapters>",
    "<chapter>",
    "<number>",
    "<color>",
    "<recentfiles>",
    "<colortable>",
    "<bad.chapter>",
};

// action, right-hand side length, left-hand side
inline constexpr ParserProduction kProductions[] = {
    {0, 0, 0},
    {0, 2, kConfig},   // 1: <config> -> <chapters> <eof>
    {0, 1, kChapters},   // 2: <chapters> -> <chapter>
    {0, 2, kChapters},   // 3: <chapters> -> <chapters> <chapter>
    {1, 3, kChapter},   // 4: <chapter> -> [ ATAN2 ]
    {2, 3, kChapter},   // 5: <chapter> -> [ TRANSFERMESHTIME ]
    {3, 7, kChapter},   // 6: <chapter> -> [ EDITFONT ] <number> <number> <number> <string>
    {4, 8, kChapter},   // 7: <chapter> -> [ EDITCOLORS ] <color> <color> <color> <color> <color>
    {5, 7, kChapter},   // 8: <chapter> -> [ WINDOW ] <number> <number> <number> <number>
    {6, 4, kChapter},   // 9: <chapter> -> [ DIR ] <string>
    {7, 4, kChapter},   // 10: <chapter> -> [ THREADS ] <number>
    {8, 4, kChapter},   // 11: <chapter> -> [ DEFAULTORDER ] <number>
    {9, 4, kChapter},   // 12: <chapter> -> [ CONSOLIDATE_OUTPUT ] <number>
    {10, 4, kChapter},   // 13: <chapter> -> [ AUTOLOADMESH ] <number>
    {11, 4, kChapter},   // 14: <chapter> -> [ AUTOTRANSFER ] <number>
    {12, 4, kChapter},   // 15: <chapter> -> [ AUTOBACKUP ] <number>
    {13, 4, kChapter},   // 16: <chapter> -> [ REMEMBERWINDOW ] <number>
    {0, 1, kChapter},   // 17: <chapter> -> <recentfiles>
    {0, 1, kChapter},   // 18: <chapter> -> <colortable>
    {0, 1, kChapter},   // 19: <chapter> -> <bad.chapter>
    {0, 4, kRecentfiles},   // 20: <recentfiles> -> [ RECENTFILES ] <number>
    {14, 2, kRecentfiles},   // 21: <recentfiles> -> <recentfiles> <string>
    {0, 4, kColortable},   // 22: <colortable> -> [ COLORS ] <number>
    {0, 2, kColortable},   // 23: <colortable> -> <colortable> <color>
    {0, 3, kBadChapter},   // 24: <bad.chapter> -> [ <ident> ]
    {0, 2, kBadChapter},   // 25: <bad.chapter> -> <bad.chapter> <number>
    {0, 2, kBadChapter},   // 26: <bad.chapter> -> <bad.chapter> <string>
    {15, 3, kColor},   // 27: <color> -> <number> <number> <number>
    {16, 1, kNumber},   // 28: <number> -> <integer>
    {17, 2, kNumber},   // 29: <number> -> <minus> <integer>
};

// entry count, shift-reduce entries, lookahead set, default production, first entry
inline constexpr ParserState kStates[] = {
    {0, 0, 0, 0, 0},
    {6, 1, 0, 0, 0},   // 1: <config> -> . <chapters> <eof>; <chapters> -> . <chapter>; <chapters> -> . <chapters> <chapter> ...
    {16, 0, 0, 0, 6},   // 2: <chapter> -> [ . ATAN2 ]; <chapter> -> [ . TRANSFERMESHTIME ]; <chapter> -> [ . EDITFONT ] <number> <number> <number> <string> ...
    {6, 2, 0, 0, 22},   // 3: <config> -> <chapters> . <eof>; <chapters> -> <chapters> . <chapter>
    {1, 1, 1, 17, 28},   // 4: <chapter> -> <recentfiles> .; <recentfiles> -> <recentfiles> . <string>
    {4, 2, 1, 18, 29},   // 5: <chapter> -> <colortable> .; <colortable> -> <colortable> . <color>
    {4, 3, 1, 19, 33},   // 6: <chapter> -> <bad.chapter> .; <bad.chapter> -> <bad.chapter> . <number>; <bad.chapter> -> <bad.chapter> . <string>
    {1, 1, 0, 0, 37},   // 7: <bad.chapter> -> [ <ident> . ]
    {1, 1, 0, 0, 38},   // 8: <chapter> -> [ ATAN2 . ]
    {1, 1, 0, 0, 39},   // 9: <chapter> -> [ TRANSFERMESHTIME . ]
    {1, 0, 0, 0, 40},   // 10: <chapter> -> [ EDITFONT . ] <number> <number> <number> <string>
    {1, 0, 0, 0, 41},   // 11: <chapter> -> [ EDITCOLORS . ] <color> <color> <color> <color> <color>
    {1, 0, 0, 0, 42},   // 12: <chapter> -> [ WINDOW . ] <number> <number> <number> <number>
    {1, 0, 0, 0, 43},   // 13: <chapter> -> [ DIR . ] <string>
    {1, 0, 0, 0, 44},   // 14: <chapter> -> [ THREADS . ] <number>
    {1, 0, 0, 0, 45},   // 15: <chapter> -> [ DEFAULTORDER . ] <number>
    {1, 0, 0, 0, 46},   // 16: <chapter> -> [ CONSOLIDATE_OUTPUT . ] <number>
    {1, 0, 0, 0, 47},   // 17: <chapter> -> [ AUTOLOADMESH . ] <number>
    {1, 0, 0, 0, 48},   // 18: <chapter> -> [ AUTOTRANSFER . ] <number>
    {1, 0, 0, 0, 49},   // 19: <chapter> -> [ AUTOBACKUP . ] <number>
    {1, 0, 0, 0, 50},   // 20: <chapter> -> [ REMEMBERWINDOW . ] <number>
    {1, 0, 0, 0, 51},   // 21: <recentfiles> -> [ RECENTFILES . ] <number>
    {1, 0, 0, 0, 52},   // 22: <colortable> -> [ COLORS . ] <number>
    {1, 1, 0, 0, 53},   // 23: <number> -> <minus> . <integer>
    {3, 1, 0, 0, 54},   // 24: <color> -> <number> . <number> <number>
    {3, 1, 0, 0, 57},   // 25: <chapter> -> [ EDITFONT ] . <number> <number> <number> <string>
    {4, 1, 0, 0, 60},   // 26: <chapter> -> [ EDITCOLORS ] . <color> <color> <color> <color> <color>
    {3, 1, 0, 0, 64},   // 27: <chapter> -> [ WINDOW ] . <number> <number> <number> <number>
    {1, 1, 0, 0, 67},   // 28: <chapter> -> [ DIR ] . <string>
    {3, 2, 0, 0, 68},   // 29: <chapter> -> [ THREADS ] . <number>
    {3, 2, 0, 0, 71},   // 30: <chapter> -> [ DEFAULTORDER ] . <number>
    {3, 2, 0, 0, 74},   // 31: <chapter> -> [ CONSOLIDATE_OUTPUT ] . <number>
    {3, 2, 0, 0, 77},   // 32: <chapter> -> [ AUTOLOADMESH ] . <number>
    {3, 2, 0, 0, 80},   // 33: <chapter> -> [ AUTOTRANSFER ] . <number>
    {3, 2, 0, 0, 83},   // 34: <chapter> -> [ AUTOBACKUP ] . <number>
    {3, 2, 0, 0, 86},   // 35: <chapter> -> [ REMEMBERWINDOW ] . <number>
    {3, 2, 0, 0, 89},   // 36: <recentfiles> -> [ RECENTFILES ] . <number>
    {3, 2, 0, 0, 92},   // 37: <colortable> -> [ COLORS ] . <number>
    {3, 2, 0, 0, 95},   // 38: <color> -> <number> <number> . <number>
    {3, 1, 0, 0, 98},   // 39: <chapter> -> [ EDITFONT ] <number> . <number> <number> <string>
    {4, 1, 0, 0, 101},   // 40: <chapter> -> [ EDITCOLORS ] <color> . <color> <color> <color> <color>
    {3, 1, 0, 0, 105},   // 41: <chapter> -> [ WINDOW ] <number> . <number> <number> <number>
    {3, 1, 0, 0, 108},   // 42: <chapter> -> [ EDITFONT ] <number> <number> . <number> <string>
    {4, 1, 0, 0, 111},   // 43: <chapter> -> [ EDITCOLORS ] <color> <color> . <color> <color> <color>
    {3, 1, 0, 0, 115},   // 44: <chapter> -> [ WINDOW ] <number> <number> . <number> <number>
    {1, 1, 0, 0, 118},   // 45: <chapter> -> [ EDITFONT ] <number> <number> <number> . <string>
    {4, 1, 0, 0, 119},   // 46: <chapter> -> [ EDITCOLORS ] <color> <color> <color> . <color> <color>
    {3, 2, 0, 0, 123},   // 47: <chapter> -> [ WINDOW ] <number> <number> <number> . <number>
    {4, 2, 0, 0, 126},   // 48: <chapter> -> [ EDITCOLORS ] <color> <color> <color> <color> . <color>
};

inline constexpr uint16_t kEntrySymbols[] = {
    kChapter, kLeftBracket, kChapters, kRecentfiles, kColortable, kBadChapter,   // 1
    kIdent, kKwAtan2, kKwTransfermeshtime, kKwEditfont, kKwEditcolors, kKwWindow, kKwDir, kKwThreads, kKwDefaultorder, kKwConsolidateOutput, kKwAutoloadmesh, kKwAutotransfer, kKwAutobackup, kKwRememberwindow, kKwRecentfiles, kKwColors,   // 2
    kEof, kChapter, kLeftBracket, kRecentfiles, kColortable, kBadChapter,   // 3
    kString,   // 4
    kInteger, kColor, kMinus, kNumber,   // 5
    kInteger, kString, kNumber, kMinus,   // 6
    kRightBracket,   // 7
    kRightBracket,   // 8
    kRightBracket,   // 9
    kRightBracket,   // 10
    kRightBracket,   // 11
    kRightBracket,   // 12
    kRightBracket,   // 13
    kRightBracket,   // 14
    kRightBracket,   // 15
    kRightBracket,   // 16
    kRightBracket,   // 17
    kRightBracket,   // 18
    kRightBracket,   // 19
    kRightBracket,   // 20
    kRightBracket,   // 21
    kRightBracket,   // 22
    kInteger,   // 23
    kInteger, kMinus, kNumber,   // 24
    kInteger, kMinus, kNumber,   // 25
    kInteger, kMinus, kNumber, kColor,   // 26
    kInteger, kMinus, kNumber,   // 27
    kString,   // 28
    kInteger, kNumber, kMinus,   // 29
    kInteger, kNumber, kMinus,   // 30
    kInteger, kNumber, kMinus,   // 31
    kInteger, kNumber, kMinus,   // 32
    kInteger, kNumber, kMinus,   // 33
    kInteger, kNumber, kMinus,   // 34
    kInteger, kNumber, kMinus,   // 35
    kInteger, kNumber, kMinus,   // 36
    kInteger, kNumber, kMinus,   // 37
    kInteger, kNumber, kMinus,   // 38
    kInteger, kMinus, kNumber,   // 39
    kInteger, kMinus, kNumber, kColor,   // 40
    kInteger, kMinus, kNumber,   // 41
    kInteger, kMinus, kNumber,   // 42
    kInteger, kMinus, kNumber, kColor,   // 43
    kInteger, kMinus, kNumber,   // 44
    kString,   // 45
    kInteger, kMinus, kNumber, kColor,   // 46
    kInteger, kNumber, kMinus,   // 47
    kInteger, kColor, kMinus, kNumber,   // 48
};

inline constexpr uint16_t kEntryValues[] = {
    2, 2, 3, 4, 5, 6,   // 1
    7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,   // 2
    0, 3, 2, 4, 5, 6,   // 3
    21,   // 4
    28, 23, 23, 24,   // 5
    28, 26, 25, 23,   // 6
    24,   // 7
    4,   // 8
    5,   // 9
    25,   // 10
    26,   // 11
    27,   // 12
    28,   // 13
    29,   // 14
    30,   // 15
    31,   // 16
    32,   // 17
    33,   // 18
    34,   // 19
    35,   // 20
    36,   // 21
    37,   // 22
    29,   // 23
    28, 23, 38,   // 24
    28, 23, 39,   // 25
    28, 23, 24, 40,   // 26
    28, 23, 41,   // 27
    9,   // 28
    28, 10, 23,   // 29
    28, 11, 23,   // 30
    28, 12, 23,   // 31
    28, 13, 23,   // 32
    28, 14, 23,   // 33
    28, 15, 23,   // 34
    28, 16, 23,   // 35
    28, 20, 23,   // 36
    28, 22, 23,   // 37
    28, 27, 23,   // 38
    28, 23, 42,   // 39
    28, 23, 24, 43,   // 40
    28, 23, 44,   // 41
    28, 23, 45,   // 42
    28, 23, 24, 46,   // 43
    28, 23, 47,   // 44
    6,   // 45
    28, 23, 24, 48,   // 46
    28, 8, 23,   // 47
    28, 7, 23, 24,   // 48
};

inline constexpr uint32_t kLookaheadSets[] = {
    0x44000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u,
};

inline constexpr ParserCounts kCounts = {48, 29, 198, 8, 131, 1, 1, 17, 22, 30};

}  // namespace config_grammar
