/*
 * These tests pin down the counted string type and the free functions around it: hashing, number
 * formatting, path splitting and printing. Positions count from 1 throughout, and a search that
 * finds nothing returns 0. Many tests reuse one string through a chain of edits, so each
 * expectation depends on the calls before it. The table-driven tests build fresh strings per case
 * and print the input on failure.
 */
#include "baselib/runtime/bstring.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;

// The limit is the largest usable length: a multiple of 16 less one place for the terminator.
// Length 16 needs 17 bytes, so it gets 32 and a limit of 31. The longest text, 65519, already sits
// on such a step, since 4095 * 16 - 1 = 65519.
TEST(BString, BuffersComeInStepsOfSixteen) {
    struct Case { int length; int limit; };
    const Case cases[] = {{0, 15}, {15, 15}, {16, 31}, {31, 31}, {32, 47}, {65519, 65519}};
    for (const auto& c : cases) {
        BString s(c.length, 0);
        EXPECT_EQ(s.limit(), c.limit) << c.length;
        EXPECT_EQ(s.length(), c.length);
    }
}

TEST(BString, OverlongTextsRaiseALengthError) {
    LogCapture log;
    ErrorFileCapture err;
    EXPECT_THROW(BString(65520, 0), RTException);
    EXPECT_THROW(BString(65535, 0), RTException);
    BString s(std::string(65000, 'x').c_str());
    // 65000 + 600 = 65600 passes the maximum of 65519. The append must refuse before it touches
    // the text, as the unchanged length shows.
    EXPECT_THROW(s.append_text(std::string(600, 'y').c_str(), 0), RTException);
    EXPECT_EQ(s.length(), 65000);
    BString full(std::string(65519, 'z').c_str());
    EXPECT_THROW(full.append_char('!'), RTException);
    EXPECT_EQ(full.length(), 65519);
}

TEST(BString, CompareOrdersByLengthFirst) {
    // A shorter text sorts first whatever its characters are; characters decide only between equal
    // lengths. Sorted containers that use this order are therefore not alphabetical.
    EXPECT_LT(BString("b").compare(BString("aa")), 0);
    EXPECT_GT(BString("ab").compare(BString("aa")), 0);
    EXPECT_EQ(BString("ab").compare(BString("ab")), 0);
    EXPECT_EQ(BString("AbC").compare_nocase(BString("aBc")), 0);
    EXPECT_LT(BString("b").compare_nocase(BString("AA")), 0);
    EXPECT_GT(BString("b").compare_text("aa"), 0);   // plain character order
    EXPECT_EQ(BString("Plate").compare_text_nocase("PLATE"), 0);
}

TEST(BString, Hashes) {
    // With h = 2h ^ c the steps are 97, then 194 ^ 98 = 160, then 320 ^ 99 = 291.
    EXPECT_EQ(BString("abc").hash(), 291u);
    EXPECT_EQ(BString("").hash(), 0u);
    EXPECT_EQ(text_hash("abc"), 291u);
    // The seed is not doubled along with the running hash: starting from 5 with the same step
    // would give 10 ^ 97 instead.
    EXPECT_EQ(text_hash_seeded("a", 5), 5u ^ 97u);
    // fold: h = 2h ^ c, then h ^ (h >> 16)
    uint32_t h = ((97u * 2) ^ 98u);
    EXPECT_EQ(text_hash_fold("ab"), h ^ (h >> 16));
    EXPECT_EQ(text_hash_fold_seeded("a", 1), (97u ^ 1u) ^ ((97u ^ 1u) >> 16));
}

TEST(BString, EditingAndSearching) {
    BString s("  x  ");
    s.trim();
    EXPECT_STREQ(s.c_str(), "x");
    BString blanks("   ");
    blanks.trim();
    // A text of blanks only shrinks to one blank, not to an empty text.
    EXPECT_STREQ(blanks.c_str(), " ");

    BString t("hello world");
    // Position 6 is the blank, and a count past the end is cut to what is there. Position 0, in
    // the next erase, lies outside the text and changes nothing.
    t.erase(6, 100);
    EXPECT_STREQ(t.c_str(), "hello");
    t.erase(0, 2);
    EXPECT_STREQ(t.c_str(), "hello");
    // Position 6 is one past the last character of "hello", so this insertion appends.
    t.insert(BString(", you"), 6);
    EXPECT_STREQ(t.c_str(), "hello, you");
    t.insert(BString(">"), 1);
    EXPECT_STREQ(t.c_str(), ">hello, you");
    t.remove_first("ll");
    EXPECT_STREQ(t.c_str(), ">heo, you");
    t.replace_char('o', '0');
    EXPECT_STREQ(t.c_str(), ">he0, y0u");
    EXPECT_EQ(t.find("y0"), 7);
    EXPECT_EQ(t.find("zz"), 0);
    // An empty pattern matches at position 1, even though 0 is the answer for no match.
    EXPECT_EQ(t.find_bstring(BString()), 1);
    EXPECT_EQ(BString("Plate.PDE").find_nocase(BString(".pde")), 6);
    EXPECT_EQ(BString("ab").find_nocase(BString("abc")), 0);
    EXPECT_EQ(BString("ab").find_nocase(BString()), 1);
    t.upper();
    EXPECT_STREQ(t.c_str(), ">HE0, Y0U");
    t.lower();
    EXPECT_STREQ(t.c_str(), ">he0, y0u");
}

TEST(BString, AssigningPiecesAndAppending) {
    BString whole("boundary region");
    BString part;
    part.assign_sub(whole, 10, 3);
    EXPECT_STREQ(part.c_str(), "reg");
    part.assign_sub(whole, 99, 3);
    EXPECT_STREQ(part.c_str(), "");
    // The span runs from position 1 up to the first delimiter, the blank at position 9, which is
    // not copied.
    EXPECT_EQ(part.assign_span(whole, 1, " ,"), 8);
    EXPECT_STREQ(part.c_str(), "boundary");
    part.assign_concat("a", nullptr, "b", "c");
    EXPECT_STREQ(part.c_str(), "abc");
    // Source and destination are the same object, so the copy must stop after the three characters
    // present at the start rather than follow the growing end.
    part.append(part);
    EXPECT_STREQ(part.c_str(), "abcabc");
    EXPECT_EQ(part.pop_char(), 'c');
    EXPECT_EQ(BString().pop_char(), 0);
    part.assign_hex_width(0x1f, 4);
    EXPECT_STREQ(part.c_str(), "001f");
    part.assign_int_width(-7, 4);
    EXPECT_STREQ(part.c_str(), "  -7");
    BString grown;
    for (int i = 0; i < 40; ++i) grown.append_char('q');
    EXPECT_EQ(grown.length(), 40);
    EXPECT_EQ(grown.limit(), 47);
    BString moved;
    // The buffer changes owner instead of being copied, which leaves the source with a null text
    // pointer.
    moved.take(grown);
    EXPECT_EQ(moved.length(), 40);
    EXPECT_EQ(grown.text(), nullptr);
}

TEST(BString, ToIntReadsDigitsOfTheBase) {
    struct Case { const char* text; int base; int value; };
    // Conversion stops at the first character that is no digit of the base, so "12x" gives 12 and
    // "8" in base 8 gives 0. The colon follows '9' in ASCII and counts as ten in base 16: 9 * 16 +
    // 10 = 154.
    const Case cases[] = {
        {"1f", 16, 31}, {"-10", 16, -16}, {"12x", 10, 12}, {"FF", 16, 255}, {"9:", 16, 9 * 16 + 10},
        {"", 10, 0}, {"-", 10, 0}, {"777", 8, 511}, {"8", 8, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(BString(c.text).to_int(c.base), c.value) << c.text;
}

TEST(FormatNumber, FixedAndExponentForms) {
    struct Case { double value; int digits; bool trim; bool alt; const char* text; };
    // The first character is the sign or a blank, and the digit count is the width of the rest,
    // including point and exponent. Rounding can lengthen the exponent: 9.9999999e9 becomes
    // 1.00e+10, which has one decimal fewer than an e+9 form. The alternative form leaves the
    // exponent out of the width, so "1.234568" alone fills the eight places. Trimming drops
    // trailing zeros but keeps the point before an exponent.
    const Case cases[] = {
        {3.14159265, 8, false, false, " 3.141593"},
        {123.456, 8, false, false, " 123.4560"},
        {1234567, 8, false, false, " 1234567"},
        {12345678, 8, false, false, " 1.235e+7"},
        {0.005, 8, false, false, " 0.005000"},
        {0.0005, 8, false, false, " 5.000e-4"},
        {-2.5e-7, 8, false, false, "-2.500e-7"},
        {9.99999999, 8, false, false, " 10.00000"},
        {1e100, 8, false, false, " 1.0e+100"},
        {0, 8, false, false, " 0.000000"},
        {10, 8, true, false, " 10"},
        {0.5, 8, true, false, " 0.5"},
        {1e-10, 8, true, false, " 1.e-10"},
        {0, 8, true, false, " 0"},
        {12345678, 8, false, true, " 1.234568e+7"},
        {0.005, 8, false, true, " 5.000000e-3"},
        {0.99999999, 8, false, false, " 1.000000"},
        {9.9999999e9, 8, false, false, " 1.00e+10"},
        {1.5, 0, false, false, " 1.5000000000000000"},
    };
    for (const auto& c : cases) {
        BString s;
        format_number(s, c.digits, c.trim, c.alt, c.value);
        EXPECT_STREQ(s.c_str(), c.text) << c.value << " D=" << c.digits;
    }
}

TEST(FormatNumber, NarrowFieldsStillRoundToTheDigitShown) {
    struct Case { double value; int digits; const char* text; };
    // When mantissa digit and exponent alone exceed the width, the field grows instead of being
    // cut: 1e+100 takes six places even when five were asked for.
    const Case cases[] = {
        {1e100, 6, " 1e+100"}, {1e100, 5, " 1e+100"}, {1.6e100, 6, " 2e+100"}, {4e12, 5, " 4e+12"},
        {0.005, 3, " 0.0"},
    };
    for (const auto& c : cases) {
        BString s;
        format_number(s, c.digits, false, false, c.value);
        EXPECT_STREQ(s.c_str(), c.text) << c.value << " D=" << c.digits;
    }
}

TEST(FormatNumber, ExtremesAndNonNumbers) {
    BString s;
    format_number(s, 8, false, false, 1e-310);
    std::string tiny = s.c_str();
    // The exponent stays at -308 for a subnormal value, so the mantissa falls below one: 1e-310 is
    // 0.01e-308.
    EXPECT_EQ(tiny.substr(tiny.size() - 5), "e-308") << tiny;
    EXPECT_EQ(tiny.substr(0, 3), " 0.") << tiny;
    format_number(s, 8, false, false, std::numeric_limits<double>::infinity());
    EXPECT_STREQ(s.c_str(), " inf");
    format_number(s, 8, false, false, -std::numeric_limits<double>::infinity());
    EXPECT_STREQ(s.c_str(), "-inf");
    format_number(s, 8, false, false, std::nan(""));
    EXPECT_STREQ(s.c_str(), " nan");
    format_number(s, 8, false, false, 1.7e308);
    EXPECT_STREQ(s.c_str(), " 1.7e+308");
}

TEST(FormatNumber, DefaultDigitsCanBeChanged) {
    BString s;
    // The default is shared state, so the old value is kept here and put back at the end;
    // otherwise later formatting would run with 4 digits.
    int old = set_format_digits(4);
    format_number_default(s, 3.14159);
    EXPECT_STREQ(s.c_str(), " 3.14");
    format_number_alt(s, 2.5);
    EXPECT_STREQ(s.c_str(), " 2.5");
    EXPECT_EQ(set_format_digits(old), 4);
}

TEST(SplitPath, SplitsDirectoryNameAndExtension) {
    struct Case { const char* path; const char* dir; const char* name; const char* ext; };
    // The directory keeps its closing separator or colon, and the extension keeps its dot. A dot
    // inside the directory part does not start an extension, and trailing blanks are dropped.
    const Case cases[] = {
        {"/data/job/plate.pde", "/data/job/", "plate", ".pde"},
        {"notes", "", "notes", ""},
        {"a.b/c", "a.b/", "c", ""},
        {"plate.pde  ", "", "plate", ".pde"},
        {"dir/", "dir/", "", ""},
        {"file.", "", "file", "."},
        {"c:run.pde", "c:", "run", ".pde"},
        {".hidden", "", "", ".hidden"},
    };
    for (const auto& c : cases) {
        BString dir, name, ext;
        split_path(BString(c.path), dir, name, ext, '/');
        EXPECT_STREQ(dir.c_str(), c.dir) << c.path;
        EXPECT_STREQ(name.c_str(), c.name) << c.path;
        EXPECT_STREQ(ext.c_str(), c.ext) << c.path;
    }
}

TEST(BString, Prints) {
    test_support::TempFile file;
    BString("abc").print_padded(file.get(), 5, "|");
    BString().print_line(file.get());
    BString("x").print_between(file.get(), "<", ">");
    // The number takes four places, "2.00", and is set right-aligned in a field of eight.
    print_number(file.get(), 4, 8, 2.0);
    EXPECT_EQ(file.text(), "abc  |\n<x>    2.00");
}
