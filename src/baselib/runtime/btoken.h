// BToken: the one tokenizer of the system. A table gives every byte a character
// class, and get() cuts the characters into identifiers, integers (decimal or
// hexadecimal), reals, quoted strings, single characters and comments (which nest).
// Derived classes say where characters come from (read_char / unread_char) and may
// note where each token starts and ends (begin_hook / end_hook). ReadToken reads a
// stdio stream (the preferences file).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "baselib/runtime/bstring.h"

class BToken {
public:
    // Character classes.
    enum CharClass : int {
        EOF_CLASS = 0, SPECIAL = 1, WHITE = 2, ID0 = 3, ID1 = 4, DIG = 5, DIGID = 6, SQUOTE1 = 7, SQUOTE2 = 8,
        PERIOD = 9, C1A = 10, C1B = 11, C2A = 12, C2B = 13, C2C = 14, C2D = 15, C2AD = 16, C2BC = 17,
        CEOL1 = 18, CEOL2A = 19, CEOL2B = 20, CEOL2AB = 21, DESC = 22,
    };
    // Token kinds; kind_name gives "<null>", "<eof>", "<ident>", ...
    enum Kind : int { NULL_TOKEN = 0, EOF_TOKEN = 1, IDENT = 2, INT = 3, CHAR = 4, STRING = 5, REAL = 6, COMMENT = 7 };
    // Error codes; the tokenizer sets them and never clears them.
    enum Error : int {
        NO_ERROR = 0,
        STRING_BROKEN = 1,     // a string ended by a control character
        INT_TOO_LONG = 3,      // an integer with more than 19 significant digits
        CLASS_CONFLICT = 4,    // a class declaration that conflicts with a character's class
        BAD_EXPONENT = 5,      // an exponent without digits, or a stray comment closer
        COMMENT_TOO_DEEP = 6,  // a block comment opened inside kMaxCommentDepth others
        REAL_OUT_OF_RANGE = 7, // a real too large (or too small) for a double
        TEXT_TOO_LONG = 8,     // an identifier or string longer than a BString holds (cut there)
    };
    static constexpr int kMaxCommentDepth = 7;
    static constexpr int kMaxSignificantDigits = 19;

    BToken();
    virtual ~BToken() = default;

    // ---- class declarations ----
    void set_identifier_classes();
    void add_identifier_chars(int from, int to);
    void add_identifier_char(int c) { add_identifier_chars(c, c); }
    void add_identifier_string(const char* text);
    void set_letter_range(int from, int to);
    void set_letters(const char* text);
    void set_white_classes();
    void add_white_char(int c) { add_white_range(c, c); }
    void add_white_range(int from, int to);
    void add_white_chars(const char* text);
    void default_classes();
    void set_quote(int c);
    void set_block_comment(const char* text);
    void set_line_comment(const char* text);
    void set_period();
    void set_descriptor_char(int c);
    void set_radix(int radix);

    // ---- reading ----
    int get();
    void unget() { pushed_back_ = true; }
    // Open block comments packed in one word: bits 0-3 the depth, bits 4k..4k+3 the
    // kind of the comment at level k.
    int nesting_state() const;
    void set_nesting_state(int word);

    static const char* kind_name(int kind);

    const BString& token_text() const { return token_text_; }
    const BString& string_text() const { return string_text_; }
    char token_char() const { return token_char_; }
    int64_t int_value() const { return int_value_; }
    double real_value() const { return real_value_; }
    int error() const { return error_; }
    void set_error(int code) { error_ = code; }
    int kind() const { return kind_; }
    int comment_depth() const { return depth_; }
    int char_class(int c) const { return classes_[c & 0xFF]; }

protected:
    // The next character, 0 at the end of input.
    virtual int read_char() = 0;
    // Puts a character back; at most two in a row.
    virtual void unread_char(int c) = 0;
    virtual void begin_hook() {}
    virtual void end_hook() {}

private:
    void declare(int c, int cls);
    void add_identifier(int c);
    void add_white(int c);
    int skip_comment(int opener);
    void push_comment(int kind);
    void skip_line();
    void scan_identifier(int c);
    void scan_number(int c);
    void scan_fraction();
    void convert_real();
    void scan_string(int quote);
    void scan_descriptor();
    int digit_value(int c, int radix) const;

    BString token_text_;
    BString string_text_;
    char token_char_ = 0;
    int64_t int_value_ = 0;
    double real_value_ = 0;
    int error_ = NO_ERROR;
    int kind_ = NULL_TOKEN;
    int depth_ = 0;
    int radix_ = 10;
    int comments_[kMaxCommentDepth + 1] = {};
    char quote1_ = 0, quote2_ = 0;
    char descriptor_ = 0;
    bool block2_ = false, block4_ = false, line1_ = false, line2_ = false;
    bool pushed_back_ = false;
    bool period_pair_ = false;   // the last token was a period followed by a period
    int classes_[256];
    // Scratch texts of the number scanner: grown, never freed per token.
    std::string mantissa_;
    std::string exponent_;
    bool decimal_integer_ = true;
};

class ReadToken : public BToken {
public:
    // Style letter (either case): 'P' the comment "(**)", 'C' "/**/" and "//", 'D' the
    // descriptor set ("{}", "/**/" and "!"); any other letter no comments.
    explicit ReadToken(char style);
    // Does not close the stream.
    ~ReadToken() override = default;
    bool open(const char* path);
    bool close();

protected:
    int read_char() override;
    void unread_char(int c) override;

private:
    static constexpr int kPushback = 4;
    FILE* stream_ = nullptr;
    int pushed_[kPushback] = {};
    int count_ = 0;
};
