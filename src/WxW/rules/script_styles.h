// The script editor's colouring: EditToken cuts the editor's text into tokens with the
// descriptor's own character classes, and style_script gives every character a style
// (plain, string, keyword, comment). The text comes through StyleSource, so the
// colouring runs without a window: the editor hands in its control, a test a string.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "baselib/runtime/btoken.h"

// The styles of the editor's control that the colouring writes.
namespace script_style {
constexpr int kPlain = 0;
constexpr int kString = 1;
constexpr int kKeyword = 3;
constexpr int kComment = 4;   // plus the nesting count left open after the comment
}  // namespace script_style

class StyleSource {
public:
    virtual ~StyleSource() = default;
    virtual int length() const = 0;
    // The byte at the position; 0 at the end of the text.
    virtual int char_at(int position) const = 0;
};

// Receives the styles in text order, as the control's SetStyling does.
class StyleSink {
public:
    virtual ~StyleSink() = default;
    virtual void style(int length, int style) = 0;
};

// The descriptor's keywords, compared without regard to letter case.
class KeywordSet {
public:
    // The names that begin with a letter, from the first such name of the table on.
    KeywordSet(const char* first_name, int name_width, int count);
    bool contains(std::string_view word) const;

private:
    std::unordered_set<std::string> folded_;
    mutable std::string scratch_;   // grown once, reused by every lookup
};

class EditToken : public BToken {
public:
    EditToken();
    // Binds the tokenizer to a text and the range [start, end) and clears the comment
    // nesting.
    void reset(const StyleSource& source, int start, int end);
    int position() const { return position_; }
    int token_start() const { return token_start_; }
    int token_end() const { return token_end_; }   // the last character of the token

protected:
    int read_char() override;
    void unread_char(int c) override;
    void begin_hook() override { token_start_ = position_ - 1; }
    void end_hook() override { token_end_ = position_ - 1; }

private:
    const StyleSource* source_ = nullptr;
    int position_ = 0;
    int end_ = 0;
    int token_start_ = 0;
    int token_end_ = 0;
};

// Styles the whole text from position 0.
void style_script(EditToken& tokens, const StyleSource& source, const KeywordSet& keywords, StyleSink& sink);
