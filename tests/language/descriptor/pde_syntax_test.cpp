// The descriptor grammar end to end on token streams: well-formed descriptors are
// accepted with the reductions the conflict resolutions imply, and malformed ones are
// refused with the syntax-error texts and the log line of the descriptor language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/pde_token_stream.h"
#include "support/capture.h"

namespace {

const char* const kHeatFlow =
    "TITLE 'heat_flow_in_a_plate'\n"
    "SELECT errlim = 1e-4 ngrid = 10 spectral_colors ON\n"
    "COORDINATES cartesian2\n"
    "VARIABLES u\n"
    "DEFINITIONS\n"
    "  k = 1\n"
    "  source = 4 * sin ( x ) + exp ( - y ^ 2 )\n"
    "  flux = - k * grad ( u )\n"
    "EQUATIONS\n"
    "  u : div ( k * grad ( u ) ) + source = 0\n"
    "BOUNDARIES\n"
    "  REGION 1\n"
    "    START ( 0 , 0 ) VALUE ( u ) = 0\n"
    "    LINE TO ( 1 , 0 ) TO ( 1 , 1 )\n"
    "    NATURAL ( u ) = 0 ARC ( CENTER = 0 , 1 ) TO ( 0 , 2 )\n"
    "    LINE TO CLOSE\n"
    "PLOTS\n"
    "  CONTOUR ( u )\n"
    "  ELEVATION ( u ) FROM ( 0 , 0 ) TO ( 1 , 1 )\n"
    "  VECTOR ( flux )\n"
    "END\n";

// The message of the parse error a text raises, "" when it is accepted.
std::string error_of(pde_test::StreamParser& p, const std::string& text) {
    test_support::ErrorFileCapture errors;
    try {
        p.parse(text);
    } catch (const RTException& e) {
        return e.message();
    }
    return "";
}

std::string error_of(const std::string& text) {
    pde_test::StreamParser p;
    p.data.user_functions.insert("f");
    return error_of(p, text);
}

std::vector<int> productions_of(const std::string& text) {
    pde_test::StreamParser p;
    EXPECT_TRUE(p.parse(text)) << text;
    return p.productions();
}

// Where the first of two productions is reduced before the second.
bool before(const std::vector<int>& list, int first, int second) {
    auto a = std::find(list.begin(), list.end(), first);
    auto b = std::find(list.begin(), list.end(), second);
    return a != list.end() && b != list.end() && a < b;
}

}  // namespace

TEST(PDESyntax, AcceptsWellFormedDescriptors) {
    test_support::LogCapture log;
    const char* const texts[] = {
        kHeatFlow,
        "TITLE 'a' END",
        "TITLE 'a' END 3",
        "TITLE 'a' END 'b'",
        "TITLE 'a' END .",
        "TITLE 'a' END END",
        "TITLE 'a'",   // the grammar allows a script without END; its action refuses it
        "BATCH 'a.pde' , 'b.pde' ; 'c' SELECT delay = 2 END",
        "VARIABLES u v ( threshold = 0.1 ) w = ARRAY [ 3 ] REPEAT i = 1 TO 3 q ENDREPEAT END",
        "DEFINITIONS a = 1 , b = a ** 2 c = a *+ b // 2 d = IF a > 1 AND b < 2 THEN 1 ELSE 2 END",
        "DEFINITIONS m = MATRIX ( ( 1 , 2 ) , ( 3 , 4 ) ) t = TABLE ( 'data.tbl' ) END",
        "INITIAL VALUES u = 0 EQUATIONS u : dt ( u ) = div ( grad ( u ) ) TIME 0 TO 1 END",
        "MONITORS GRID ( x , y ) PLOTS SURFACE ( u ) EXPORT HISTORY ( u ) AT ( 0 , 0 ) SUMMARY REPORT ( u ) END",
    };
    for (const char* text : texts) {
        pde_test::StreamParser p;
        EXPECT_TRUE(p.parse(text)) << text;
    }
}

// Each resolution by shifting has a meaning a script writer sees.
TEST(PDESyntax, ConflictsResolveAsTheScriptWriterExpects) {
    // An ELSE belongs to the nearest IF: the inner IF reduces with its ELSE (807)
    // before the outer one reduces without (806).
    auto nested = productions_of("DEFINITIONS a = IF x > 0 THEN IF y > 0 THEN 1 ELSE 2 END");
    EXPECT_TRUE(before(nested, 807, 806));
    // A + after a complete equation continues it: one equation (264) for the whole sum.
    auto sum = productions_of("EQUATIONS u = 0 + 1 END");
    EXPECT_EQ(std::count(sum.begin(), sum.end(), 264), 1);
    EXPECT_TRUE(before(sum, 685, 264));   // <expression> -> <expression> + <vterm>
    // TIME right after COORDINATES names the time coordinate (104) instead of opening a
    // time range.
    auto coords = productions_of("COORDINATES cartesian2 TIME ( 't' ) END");
    EXPECT_NE(std::find(coords.begin(), coords.end(), 104), coords.end());
    // Two stars are <timestimes> (696 in an expression, 731 in a simple expression),
    // never a power (700, 735).
    for (const char* text : {"DEFINITIONS a = 2 ** 3 END", "SELECT ngrid = 2 ** 3 END"}) {
        auto stars = productions_of(text);
        int products = std::count(stars.begin(), stars.end(), 696) + std::count(stars.begin(), stars.end(), 731);
        int powers = std::count(stars.begin(), stars.end(), 700) + std::count(stars.begin(), stars.end(), 735);
        EXPECT_EQ(products, 1) << text;
        EXPECT_EQ(powers, 0) << text;
    }
}

TEST(PDESyntax, RefusesMalformedDescriptorsWithTheLanguagesTexts) {
    test_support::LogCapture log;
    struct Case { const char* text; const char* message; };
    const Case cases[] = {
        // nine entries, of which the first five hold two nonterminals: three names
        {"TITLE 123",
         "Calydor grammar does not allow '<integer>' in this location.\n"
         "Some of the 9 allowable symbols are:\n<string>\n<string.ident>\nCURRENT_DIRECTORY\n"},
        // three terminal entries: exactly those
        {"BOUNDARIES LIMITED 3",
         "Calydor grammar does not allow '<integer>' in this location.\n"
         "Allowable symbols are:\nEXCLUDE\nFEATURE\nREGION\n"},
        {"COORDINATES 3",
         "Calydor grammar does not allow '<integer>' in this location.\nAllowable symbols are:\n<identifier>\n"},
        {"TITLE 'a' CONDITION",
         "Calydor grammar does not allow 'CONDITION' in this location.\nAllowable symbols are:\n<plus>\n"},
        {"DEFINITIONS a = sin [ x ]",
         "Illegal symbol encountered in input:  <[>\nVersion 6 and later do not allow brackets in place of parens."},
        {"EQUATIONS u = 0 ]",
         "Illegal symbol encountered in input:  <]>\nVersion 6 and later do not allow brackets in place of parens."},
        {"TITLE sin", "The built-in function sin cannot be used here."},
        {"TITLE f", "The user-defined function f cannot be used here."},
        {"", "Calydor grammar does not allow '<eof>' in this location.\nSome of the 64 allowable symbols are:\n"},
    };
    for (const auto& c : cases) {
        std::string message = error_of(c.text);
        if (std::string(c.text).empty()) EXPECT_EQ(message.substr(0, std::strlen(c.message)), c.message);
        else EXPECT_EQ(message, c.message) << c.text;
    }
}

// Keywords and terminals that no production uses are errors wherever they stand.
TEST(PDESyntax, UnusedKeywordsAreAlwaysErrors) {
    test_support::LogCapture log;
    for (const char* word : {"CONDITION", "DIR", "DIRECTION", "EQUATION", "NEUMANN", "SPLINETABLE", "SPLINETABLEDEF",
                             "<character>", "<and>", "<at>", "<or>", "<tilde>", "@GRIDSIZE"}) {
        for (const char* context : {"", "DEFINITIONS a = ", "EQUATIONS u = "}) {
            std::string text = std::string(context) + word + " END";
            std::string message = error_of(text);
            EXPECT_EQ(message.find(std::string("Calydor grammar does not allow '") + word + "'"), 0u)
                << text << "\n" << message;
        }
    }
}

// The log line names the state, the token and the state's first entry; the parse
// state counts the error; the error's place is the offending token's; the same
// parser parses again afterwards.
TEST(PDESyntax, ASyntaxErrorIsLoggedCountedAndPlaced) {
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    pde_test::StreamParser p;
    try {
        p.parse("TITLE 'a'\nVARIABLES u\nDEFINITIONS k = 1 )");
        ADD_FAILURE() << "accepted";
    } catch (const RTException& e) {
        ASSERT_NE(e.place(), nullptr);
        EXPECT_EQ(e.place()->start_line, 3);
        EXPECT_EQ(e.place()->start_column, 5);
    }
    EXPECT_EQ(p.data.errors, 1);
    EXPECT_TRUE(std::regex_search(log.text(), std::regex(R"(ERROR in state \d+: GOT: 13\(<\)>\) WANTED: \d+\(\S+\)\n)")))
        << log.text();
    EXPECT_NE(error_of(p, "TITLE 123").find("ERROR"), 0u);
    EXPECT_EQ(p.data.errors, 2);
    EXPECT_TRUE(p.parse(kHeatFlow));
    EXPECT_EQ(p.data.errors, 2);
    EXPECT_TRUE(std::regex_search(log.text(), std::regex(R"(ERROR in state \d+: GOT: 3\(<integer>\) WANTED: 5\(<string>\)\n)")));
}
