// PDEParserData: the semantic state of one descriptor parse. This is its parser side:
// the value stack, the link to the parser, the syntax-error count and the token
// source. The lexer (readsymbol) reads the next token into a value of the stack; the
// syntax-error report quotes the current token's text and place.
//
// readsymbol, token_text and token_loc are virtual so that the grammar tests can feed
// the parser a stream of terminals without a descriptor file.
#pragma once

#include "baselib/text_loc.h"
#include "language/pde_value.h"

class PDEParser;

class PDEParserData {
public:
    PDEParserData() = default;
    virtual ~PDEParserData() = default;
    PDEParserData(const PDEParserData&) = delete;
    PDEParserData& operator=(const PDEParserData&) = delete;

    // Reads the next token into the value at the position and returns its terminal
    // (also left in the value's kind). With flag 1 nothing is read: the name already
    // in the value (kind 2 and its id) is classified again.
    virtual int readsymbol(int position, int flag);
    // The text and the place of the token read last ("" and no place before the first).
    virtual const char* token_text() const { return ""; }
    virtual TextLoc token_loc() const { return TextLoc{}; }

    PDEValueStack values;          // the parser's semantic values
    PDEParser* parser = nullptr;   // set by the PDEParser constructor
    int errors = 0;                // syntax errors reported
};
