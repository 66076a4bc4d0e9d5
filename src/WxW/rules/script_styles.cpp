/*
 * Splits script text into tokens and reports a style for each stretch of it. style_script resets
 * the tokenizer, pulls tokens until the text ends, and looks identifiers up in the KeywordSet.
 * Words are folded to upper case both when stored and when looked up, so the two sides must keep
 * using fold_into.
 */
#include "WxW/rules/script_styles.h"

#include <cctype>
#include <cstring>

namespace {

void fold_into(std::string_view word, std::string& folded) {
    folded.assign(word);
    // toupper is undefined for negative values, so bytes above 0x7F go through unsigned char.
    for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool begins_with_letter(const char* name) { return std::isalpha(static_cast<unsigned char>(name[0])) != 0; }

}  // namespace

KeywordSet::KeywordSet(const char* first_name, int name_width, int count) {
    int first = 0;
    while (first < count && !begins_with_letter(first_name + first * name_width)) ++first;
    std::string folded;
    for (int i = first; i < count; ++i) {
        const char* name = first_name + i * name_width;
        if (!begins_with_letter(name)) continue;   // the grammar's <non-terminal> names
        // A name that fills its whole slot may have no terminating zero, so the width bounds the
        // length.
        fold_into(std::string_view(name, strnlen(name, name_width)), folded);
        folded_.insert(folded);
    }
}

bool KeywordSet::contains(std::string_view word) const {
    // The shared scratch_ makes this const lookup unfit for concurrent calls on one set.
    fold_into(word, scratch_);
    return folded_.count(scratch_) != 0;
}

EditToken::EditToken() {
    set_identifier_classes();
    set_white_classes();
    set_quote('\'');
    set_quote('"');
    set_block_comment("{}");
    set_block_comment("/**/");
    set_line_comment("!");
}

void EditToken::reset(const StyleSource& source, int start, int end) {
    // Only the address is kept, so the source must outlive the reading of its tokens.
    source_ = &source;
    position_ = start;
    end_ = end;
    token_start_ = token_end_ = start;
    set_nesting_state(0);
}

// Past the range a blank; at the text's end the source gives 0.
int EditToken::read_char() {
    // The position equal to end_ is still read, which lets the source's closing 0 reach the
    // tokenizer.
    if (position_ > end_) return ' ';
    return source_->char_at(position_++);
}

void EditToken::unread_char(int) { --position_; }

void style_script(EditToken& tokens, const StyleSource& source, const KeywordSet& keywords, StyleSink& sink) {
    int length = source.length();
    tokens.reset(source, 0, length);
    int styled = 0;
    while (tokens.position() < length) {
        int kind = tokens.get();
        if (kind == BToken::EOF_TOKEN) break;
        int start = tokens.token_start();
        int end = tokens.token_end();
        // Characters skipped between tokens are styled too, since the sink gets lengths and no
        // positions. With 3 characters styled and a token at 4 to 6, the gap gets 1 and the token
        // 3, and styled becomes 7.
        if (start > styled) sink.style(start - styled, script_style::kPlain);
        int style = script_style::kPlain;
        if (kind == BToken::IDENT) {
            const BString& word = tokens.token_text();
            if (keywords.contains(std::string_view(word.c_str(), word.length()))) style = script_style::kKeyword;
        } else if (kind == BToken::STRING) {
            style = script_style::kString;
        } else if (kind == BToken::COMMENT) {
            // A comment that leaves one level open gets style 5, a fully closed one 4.
            style = script_style::kComment + tokens.comment_depth();
        }
        // A comment or string left open at the end of the text stops at its end.
        if (end >= length) end = length - 1;
        if (end >= start) sink.style(end - start + 1, style);
        styled = end + 1;
    }
    // Covers what follows the last token, so the lengths add up to the whole text.
    if (styled < length) sink.style(length - styled, script_style::kPlain);
}
