// PDEToken: the tokenizer set up for descriptor text. Names of letters, digits and
// '_', the apostrophe and the double quote as quotes, "{}" and "/**/" block comments,
// "!" line comments and the period class; characters come from the current script
// file (decoded there in coded mode), and every token carries the file, line and
// column range of its text.
#pragma once

#include <cstdio>

#include "baselib/runtime/btoken.h"
#include "baselib/runtime/text_loc.h"

class TextFile;

class PDEToken : public BToken {
public:
    PDEToken();
    ~PDEToken() override = default;

    // The file read from now on; the listing stream (may be null) echoes its lines.
    void set_source(TextFile* file, FILE* listing);
    // Rebinds the reader to a file without touching its listing (the including file
    // when an include ends).
    void set_file(TextFile* file) { loc.file = file; }
    TextFile* file() const { return loc.file; }
    // Single characters of the current file, for the lexer's two-character operators
    // and include-name joins.
    int next_char() { return read_char(); }
    void put_back(int c) { unread_char(c); }
    // A block comment ran into the end of its file (cleared by take_open_comment).
    bool take_open_comment() {
        bool open = open_comment_;
        open_comment_ = false;
        return open;
    }

    TextLoc loc;   // the place of the current token

protected:
    int read_char() override;
    void unread_char(int c) override;
    void begin_hook() override { loc.start_here(); }
    void end_hook() override { loc.end_here(); }

private:
    bool open_comment_ = false;
};
