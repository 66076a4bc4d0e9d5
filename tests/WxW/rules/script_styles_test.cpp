#include "WxW/rules/script_styles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TextSource : public StyleSource {
public:
    explicit TextSource(std::string text) : text_(std::move(text)) {}
    int length() const override { return static_cast<int>(text_.size()); }
    int char_at(int position) const override {
        return position < length() ? static_cast<unsigned char>(text_[position]) : 0;
    }

private:
    std::string text_;
};

// One digit per character: the style the colouring gave it.
class StyleDigits : public StyleSink {
public:
    void style(int length, int style) override { digits.append(static_cast<size_t>(length), char('0' + style)); }
    std::string digits;
};

constexpr int kWidth = 16;
const char kNames[][kWidth] = {"<eof>", "<identifier>", "(", "TITLE", "SELECT", "END", "<descriptor>"};

std::string styles_of(const std::string& text) {
    static const KeywordSet keywords(kNames[0], kWidth, sizeof kNames / kWidth);
    EditToken tokens;
    TextSource source(text);
    StyleDigits sink;
    style_script(tokens, source, keywords, sink);
    return sink.digits;
}

TEST(ScriptStyles, EveryCharacterGetsTheStyleOfItsToken) {
    struct Case {
        const char* text;
        const char* styles;
    };
    const Case cases[] = {
        // a note from "!" to the end of the line, the next line plain again
        {"a = b ! note\nc", "00000044444440"},
        // nested braces are one comment; the text after it is plain
        {"{ a { b } c } d", "444444444444400"},
        // a "}" inside "/* */" inside "{" is comment text
        {"{ /* } */ x } y", "444444444444400"},
        // an unclosed quote ends with its line; the next line is styled anew
        {"'abc\nTITLE", "1111133333"},
        {"\"Heated\" x", "1111111100"},
        // keywords in any case; a longer word is not one
        {"title Title TITLES", "333330333330000000"},
        // a leading "_" is a token of its own, the rest an identifier
        {"_END", "0333"},
        // an unclosed comment runs to the end of the text
        {"x { open", "00444444"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(styles_of(c.text), c.styles) << c.text;
}

TEST(ScriptStyles, ANonTerminalNameIsNoKeyword) {
    EXPECT_EQ(styles_of("eof descriptor"), "00000000000000");
}

}  // namespace
