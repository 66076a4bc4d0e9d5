/*
 * These tests check the scanner that cuts text into identifiers, numbers, strings, comments and
 * single characters. Most of them load a text into a file object, attach a token reader and call
 * get() until the end of input, comparing kinds, values, places and the error code. An error does
 * not stop the scan: it stays readable after later good tokens, and a newer error replaces it.
 * Further tests cover pushing a token back, resuming inside open comments, changing character
 * classes and reading from a stream.
 */
#include "baselib/runtime/btoken.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/script_token.h"
#include "support/temp_folder.h"

using test_support::TempFolder;

namespace {

// One token as "kind text line:start-end".
std::string describe(const ScriptToken& t, int kind) {
    std::string text;
    switch (kind) {
    case BToken::IDENT: text = t.token_text().c_str(); break;
    case BToken::INT: text = std::to_string(t.int_value()) + (t.token_char() == 'x' ? "x" : ""); break;
    case BToken::CHAR: text = std::string(1, t.token_char()); break;
    case BToken::STRING: text = t.string_text().c_str(); break;
    case BToken::REAL: text = std::to_string(t.real_value()); break;
    default: break;
    }
    std::string place = std::to_string(t.place.start_line) + ":" + std::to_string(t.place.start_column) + "-" +
                        std::to_string(t.place.end_column);
    return std::string(BToken::kind_name(kind)) + (text.empty() ? "" : " " + text) + " " + place;
}

struct Scan {
    std::vector<std::string> tokens;
    int error;
};

Scan scan(const char* input) {
    TextFile file;
    file.load_text(input);
    // The reader works on the file through a pointer, so the file is declared first and outlives
    // it.
    ScriptToken t(&file);
    Scan s;
    // The bound keeps a scanner that never reaches the end of input from hanging the test; such a
    // run shows up as a wrong token list.
    for (int guard = 0; guard < 100; ++guard) {
        int kind = t.get();
        if (kind == BToken::EOF_TOKEN) break;
        s.tokens.push_back(describe(t, kind));
    }
    s.error = t.error();
    return s;
}

}  // namespace

TEST(BToken, CutsTextIntoTokensWithTheirPlaces) {
    struct Case { const char* input; std::vector<std::string> tokens; int error; };
    // One dot after digits makes a real, but two leave the integer alone, so "1..5" gives four
    // tokens. An exponent without digits still yields the real before it, together with an error.
    // A string ends at the line break, so in the broken case the closing quote on the next line
    // opens a second string. A stray closing brace is delivered as a character and reports the
    // same code as a bad exponent.
    const Case cases[] = {
        {"0x1F", {"<int> 31x 1:1-4"}, 0},
        {"12x", {"<int> 12 1:1-2", "<ident> x 1:3-3"}, 0},
        {"0xG", {"<int> 0x 1:1-2", "<ident> G 1:3-3"}, 0},
        {"1..5", {"<int> 1 1:1-1", "<char> . 1:2-2", "<char> . 1:3-3", "<int> 5 1:4-4"}, 0},
        {"a.. .5", {"<ident> a 1:1-1", "<char> . 1:2-2", "<char> . 1:3-3", "<real> 0.500000 1:5-6"}, 0},
        {".5", {"<real> 0.500000 1:1-2"}, 0},
        {"1.", {"<real> 1.000000 1:1-2"}, 0},
        {"1e5 1.e5", {"<real> 100000.000000 1:1-3", "<real> 100000.000000 1:5-8"}, 0},
        {"1e x", {"<real> 1.000000 1:1-2", "<ident> x 1:4-4"}, BToken::BAD_EXPONENT},
        {"a_1 b2", {"<ident> a_1 1:1-3", "<ident> b2 1:5-6"}, 0},
        {"{ a { b } c } d", {"<comment> 1:1-13", "<ident> d 1:15-15"}, 0},
        {"/* { */ x", {"<comment> 1:1-9"}, 0},          // the brace comment stays open to the end
        {"{ a", {"<comment> 1:1-3"}, 0},
        {"x ! note\ny", {"<ident> x 1:1-1", "<comment> 1:3-9", "<ident> y 2:1-1"}, 0},   // to the line end
        {"'abc\ndef'", {"<string> abc 1:1-5", "<ident> def 2:1-3", "<string> 2:4-5"}, BToken::STRING_BROKEN},
        {"\"it's\"", {"<string> it's 1:1-6"}, 0},
        {"}", {"<char> } 1:1-1"}, BToken::BAD_EXPONENT},   // a stray closer
        {"a\n  b", {"<ident> a 1:1-1", "<ident> b 2:3-3"}, 0},
    };
    for (const auto& c : cases) {
        Scan s = scan(c.input);
        EXPECT_EQ(s.tokens, c.tokens) << c.input;
        EXPECT_EQ(s.error, c.error) << c.input;
    }
}

TEST(BToken, ConvertsRealsCorrectlyAndReportsThoseOutOfRange) {
    struct Case { const char* input; double value; int error; };
    // Values are compared exactly, so conversion must round just as the compiler does for the same
    // literal. Overflow is held at DBL_MAX and underflow gives 0, both with an error, while
    // "0e-400" is truly zero and gives none. In "0x10.5" only the integer part is hexadecimal: 16
    // plus five tenths.
    const Case cases[] = {
        {"0.1", 0.1, 0},
        {"2.5e-3", 2.5e-3, 0},
        {"123456789012345678901234.5", 123456789012345678901234.5, 0},   // an integer part past 19 digits
        {"1.7976931348623157e308", DBL_MAX, 0},
        {"4.9e-324", 4.9e-324, 0},
        {"1e299", 1e299, 0},
        {"1e300", 1e300, 0},
        {"1.5e301", 1.5e301, 0},
        {"1e400", DBL_MAX, BToken::REAL_OUT_OF_RANGE},
        {"1e-400", 0.0, BToken::REAL_OUT_OF_RANGE},
        {"0e-400", 0.0, 0},
        {"0x10.5", 16.5, 0},
    };
    for (const auto& c : cases) {
        TextFile file;
        file.load_text(c.input);
        ScriptToken t(&file);
        EXPECT_EQ(t.get(), BToken::REAL) << c.input;
        EXPECT_EQ(t.real_value(), c.value) << c.input;
        EXPECT_EQ(t.error(), c.error) << c.input;
    }
}

TEST(BToken, CountsSignificantDigitsOfIntegers) {
    struct Case { const char* input; int error; };
    // Decimal integers may have 19 significant digits and hexadecimal ones 16, which is 64 bits.
    // The token is still an integer when the limit is passed; only the error code tells.
    const Case cases[] = {
        {"1234567890123456789", 0},
        {"12345678901234567890", BToken::INT_TOO_LONG},
        {"0000000000001234567890123456789", 0},   // leading zeros do not count
        {"0x0000000000000000000000000001", 0},
        {"0xFFFFFFFFFFFFFFFF", 0},
        {"0x10000000000000000", BToken::INT_TOO_LONG},   // beyond 64 bits, not wrapped
        {"18446744073709551616", BToken::INT_TOO_LONG},
    };
    for (const auto& c : cases) {
        TextFile file;
        file.load_text(c.input);
        ScriptToken t(&file);
        EXPECT_EQ(t.get(), BToken::INT) << c.input;
        EXPECT_EQ(t.error(), c.error) << c.input;
    }
}

TEST(BToken, CommentsNestedTooDeeplyAreCappedWithAnError) {
    std::string input = std::string(9, '{') + " deep " + std::string(9, '}') + " x";
    Scan s = scan(input.c_str());
    // The two openers past the seventh are comment text: seven closers end the comment
    // and the other two are stray.
    ASSERT_EQ(s.tokens.size(), 4u);
    EXPECT_EQ(s.tokens[0].rfind("<comment>", 0), 0u);
    EXPECT_EQ(s.tokens[1].rfind("<char> }", 0), 0u);
    EXPECT_EQ(s.tokens[3].rfind("<ident> x", 0), 0u);
    EXPECT_EQ(s.error, BToken::BAD_EXPONENT);   // set last, by the stray closers

    TextFile file;
    file.load_text(input.c_str());
    ScriptToken t(&file);
    // Only one token is read here: the depth error is visible until the stray closers replace it.
    t.get();
    EXPECT_EQ(t.error(), BToken::COMMENT_TOO_DEEP);
}

TEST(BToken, AnOpenCommentEndsWithTheInput) {
    TextFile file;
    file.load_text("{ never closed");
    ScriptToken t(&file);
    EXPECT_EQ(t.get(), BToken::COMMENT);
    EXPECT_EQ(t.get(), BToken::EOF_TOKEN);
    // Reaching the end of input clears the nesting, so the depth is 0 although no closer was seen.
    EXPECT_EQ(t.comment_depth(), 0);
}

TEST(BToken, UngetReturnsTheSameTokenAgain) {
    TextFile file;
    file.load_text("name 42");
    ScriptToken t(&file);
    EXPECT_EQ(t.get(), BToken::IDENT);
    // The token goes back as a whole, and the next get() returns it with its text intact before
    // the scan moves on to the number.
    t.unget();
    EXPECT_EQ(t.get(), BToken::IDENT);
    EXPECT_STREQ(t.token_text().c_str(), "name");
    EXPECT_EQ(t.get(), BToken::INT);
    EXPECT_EQ(t.int_value(), 42);
}

TEST(BToken, ANestingStateResumesInsideComments) {
    TextFile first;
    first.load_text("{ a /* b");
    ScriptToken t(&first);
    EXPECT_EQ(t.get(), BToken::COMMENT);
    EXPECT_EQ(t.get(), BToken::EOF_TOKEN);
    // The input ended inside both comments; the editor keeps the state of each line.
    int word = 2 | (1 << 4) | (2 << 8);
    TextFile second;
    second.load_text("} still */ more } x");
    ScriptToken resumed(&second);
    resumed.set_nesting_state(word);
    EXPECT_EQ(resumed.nesting_state(), word);
    EXPECT_EQ(resumed.get(), BToken::COMMENT);
    EXPECT_EQ(resumed.get(), BToken::IDENT);
    EXPECT_STREQ(resumed.token_text().c_str(), "x");
}

TEST(BToken, ConflictingDeclarationsAreRejected) {
    ReadToken t('x');
    EXPECT_EQ(t.error(), 0);
    t.set_quote('`');   // a third quote
    EXPECT_EQ(t.error(), BToken::CLASS_CONFLICT);
    // The code persists until it is cleared, so it is reset here; otherwise the next check would
    // pass on the old conflict.
    t.set_error(0);
    t.add_white_char('a');   // a letter cannot become white space
    EXPECT_EQ(t.error(), BToken::CLASS_CONFLICT);
    EXPECT_EQ(t.char_class('a'), BToken::ID0);
    t.set_error(0);
    t.set_letters(std::string(1, '\0').c_str());
    // If byte 0 became a letter, the scanner would take the end of input for part of a name.
    t.set_letter_range(0, 0);   // the end-of-input byte keeps its class
    EXPECT_EQ(t.char_class(0), BToken::EOF_CLASS);
}

TEST(ReadToken, ReadsAStreamWithTwoCharactersOfPutBack) {
    TempFolder folder;
    std::string path = folder.write("prefs", "threads = 4 (* note *) ratio 1..5 'x'\n");
    ReadToken t('p');
    ASSERT_TRUE(t.open(path.c_str()));
    std::vector<int> kinds;
    for (int kind = t.get(); kind != BToken::EOF_TOKEN; kind = t.get()) kinds.push_back(kind);
    // "1..5" is what needs two characters of put back: after the 1 the reader has to see both dots
    // before it knows that the integer stands alone, and then it must deliver each dot as its own
    // token.
    EXPECT_EQ(kinds, (std::vector<int>{BToken::IDENT, BToken::CHAR, BToken::INT, BToken::COMMENT, BToken::IDENT,
                                       BToken::INT, BToken::CHAR, BToken::CHAR, BToken::INT, BToken::STRING}));
    EXPECT_TRUE(t.close());
    // A second close finds nothing open and reports false, as does opening a path that does not
    // exist.
    EXPECT_FALSE(t.close());
    EXPECT_FALSE(t.open(folder.path("missing").c_str()));
}
