// The descriptor lexer over real script files: terminals, payloads and places, the
// lexical errors, "#" directives, include files and coded text.
#include <gtest/gtest.h>

#include <cinttypes>
#include <string>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/coded_text.h"
#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/pde_grammar.h"
#include "language/expressions/tree.h"
#include "support/capture.h"

namespace {

using pde_test::failure_of;
using pde_test::ParseFixture;

// "<terminal> payload line:column", the payload being the name or keyword, the string,
// the integer, the real or the tag of a character.
std::string describe(const PDEValue& v) {
    // The terminal's printed name comes from the grammar's symbol table, indexed by kind, so the
    // expected texts below use the grammar's spelling, as in "<neq>".
    std::string s = pde_grammar::kSymbolNames[v.kind];
    switch (v.kind) {
    case pde_terminal::integer: s += " " + std::to_string(v.count); break;
    case pde_terminal::real: {
        char text[40];
        // Seventeen significant digits tell any two doubles apart, so a conversion that is off in
        // the last bit shows up as different text.
        std::snprintf(text, sizeof text, " %.17g", v.number);
        s += text;
        break;
    }
    case pde_terminal::character: s += std::string(" ") + static_cast<char>(v.tag); break;
    // The end of the input has no place worth comparing, so it returns before the columns are
    // added.
    case pde_terminal::eof: return s;
    default:
        // Operators carry no text and print only their name and place, as in "<leq> 1:2-3".
        if (!v.text.empty()) s += std::string(" ") + v.text.c_str();
        break;
    }
    // Only the start line is printed; the end is given as a column alone.
    return s + " " + std::to_string(v.loc.start_line) + ":" + std::to_string(v.loc.start_column) + "-" +
           std::to_string(v.loc.end_column);
}

// Opens the text as the script and describes each token until the end. The limit of 50 makes a
// lexer that never reaches eof fail the comparison instead of hanging the test.
std::vector<std::string> tokens(ParseFixture& f, const std::string& text) {
    f.open(text);
    std::vector<std::string> out;
    for (int i = 0; i < 50; ++i) {
        int t = f.next();
        if (t == pde_terminal::eof) break;
        out.push_back(describe(f.value()));
    }
    return out;
}

struct LexCase {
    const char* input;
    std::vector<std::string> expected;
};

// Some cases differ by a single character. "a<>b" is one <neq>, but a blank inside splits it into
// <ltn> and <gtr>. 2147483647 is the largest 32-bit integer, and one more turns into a float.
// "#PLOTS" gives a plain character and a keyword, while "# 3" gives <sharp>. Both comment styles
// nest: in "{ a { b } c } d" the first closing brace ends only the inner comment, so the first
// token is D at column 15. Names are upper-cased, but strings keep their case, and their columns
// include the quotes.
TEST(PDELexer, TerminalsTextsAndPlaces) {
    const LexCase cases[] = {
        {"a<>b", {"<identifier> A 1:1-1", "<neq> 1:2-3", "<identifier> B 1:4-4"}},
        {"a/=b", {"<identifier> A 1:1-1", "<neq> 1:2-3", "<identifier> B 1:4-4"}},
        {"a< >b", {"<identifier> A 1:1-1", "<ltn> 1:2-2", "<gtr> 1:4-4", "<identifier> B 1:5-5"}},
        {"a<=b>=c", {"<identifier> A 1:1-1", "<leq> 1:2-3", "<identifier> B 1:4-4", "<geq> 1:5-6",
                     "<identifier> C 1:7-7"}},
        {"**", {"<timestimes> 1:1-2"}},
        {"*+", {"<timesplus> 1:1-2"}},
        {"//", {"<divdiv> 1:1-2"}},
        {"1..5", {"<integer> 1 1:1-1", "<.> 1:2-2", "<.> 1:3-3", "<integer> 5 1:4-4"}},
        {"0x1F", {"<integer> 31 1:1-4"}},
        {"2147483647", {"<integer> 2147483647 1:1-10"}},
        {"2147483648", {"<float> 2147483648 1:1-10"}},
        {"9999999999999999999", {"<float> 1e+19 1:1-19"}},
        {"2.5e3 .5", {"<float> 2500 1:1-5", "<float> 0.5 1:7-8"}},
        {"{ a { b } c } d", {"<identifier> D 1:15-15"}},
        {"/* a /* b */ */ d", {"<identifier> D 1:17-17"}},
        {"{ a\n b } d", {"<identifier> D 2:6-6"}},
        {"a ! the rest\nb", {"<identifier> A 1:1-1", "<identifier> B 2:1-1"}},
        {"#PLOTS", {"<character> # 1:1-1", "PLOTS PLOTS 1:2-6"}},
        {"# 3", {"<sharp> 1:1-1", "<integer> 3 1:3-3"}},
        {"plots PLOTS Plots", {"PLOTS PLOTS 1:1-5", "PLOTS PLOTS 1:7-11", "PLOTS PLOTS 1:13-17"}},
        {"'Mixed \"Case\"' \"it's\"", {"<string> Mixed \"Case\" 1:1-14", "<string> it's 1:16-21"}},
        {"sin(x)", {"<func.ident> SIN 1:1-3", "<(> 1:4-4", "<identifier> X 1:5-5", "<)> 1:6-6"}},
        {"$%&:;@[]^|~", {"<dollar> 1:1-1", "<percent> 1:2-2", "<and> 1:3-3", "<:> 1:4-4", "<semicolon> 1:5-5",
                         "<at> 1:6-6", "<[> 1:7-7", "<]> 1:8-8", "<^> 1:9-9", "<or> 1:10-10", "<tilde> 1:11-11"}},
        {"? \\", {"<character> ? 1:1-1", "<character> \\ 1:3-3"}},
    };
    for (const LexCase& c : cases) {
        // A new fixture for each case keeps the columns and undeclared names of one input out of
        // the next.
        ParseFixture f;
        EXPECT_EQ(tokens(f, c.input), c.expected) << c.input;
    }
}

// The message is a prefix of the expected text; line and column are the start of the token that
// fails.
struct ErrorCase {
    const char* input;
    const char* message;
    int line, column;
};

// Nearly every input begins with a good token and fails at column 3, which shows that the error is
// placed at the bad token. An unclosed string or comment is reported where it opens, not where the
// text runs out. The digit limits matter as well: the 19 digits of the previous test become a
// float, while the 20 digits here overflow.
TEST(PDELexer, LexicalErrorsAtTheToken) {
    const ErrorCase cases[] = {
        {"a 'open", "Un-terminated String", 1, 3},
        {"a 'tab\there'", "Un-terminated String", 1, 3},   // a control character ends a string
        {"a { never closed", "Un-terminated Comment", 1, 3},
        {"a /* never closed", "Un-terminated Comment", 1, 3},
        {"x 12345678901234567890", "Integer Overflow (>9 digits)", 1, 3},
        {"x 0x10000000000000000", "Integer Overflow (>9 digits)", 1, 3},   // 17 hex digits
        {"x 2e", "Illegal Character", 1, 3},
        {"x }", "Illegal Character", 1, 3},
        {"x 1e400", "Number Out of Range", 1, 3},
        {"x 1e-400", "Number Out of Range", 1, 3},
    };
    for (const ErrorCase& c : cases) {
        ParseFixture f;
        f.open(c.input);
        pde_test::Failure e = failure_of([&] {
            // Reading goes on until a token fails. The count and the eof check end the loop if
            // none does.
            for (int i = 0; i < 10 && f.next() != pde_terminal::eof; ++i) {
            }
        });
        // Only the start is compared, because the message may go on after the expected words.
        EXPECT_EQ(e.message.substr(0, std::string(c.message).size()), c.message) << c.input << ": " << e.message;
        EXPECT_EQ(e.line, c.line) << c.input;
        EXPECT_EQ(e.column, c.column) << c.input;
        // A code left in the reader would still be there for whatever is read after the error.
        EXPECT_EQ(f.data.token.error(), 0) << "the reader's error code is reset: " << c.input;
    }
}

// The long digits are the nearest doubles themselves: 1.5e300 has no exact binary form and prints
// as 1.5000000000000001e+300. A conversion that lost accuracy by repeated scaling would print
// other digits.
TEST(PDELexer, ExponentsNearTheLimitConvertExactly) {
    ParseFixture f;
    EXPECT_EQ(tokens(f, "1.5e300 2e-300"), (std::vector<std::string>{"<float> 1.5000000000000001e+300 1:1-7",
                                                                      "<float> 2.0000000000000001e-300 1:9-14"}));
}

// One spelling can give different terminals depending on its entry in the global table at the time
// of reading. A FunctionParameter becomes <ufunc.ident>, and a Parameter is told by its value: a
// point gives <point.ident>, a string tree <string.ident>. Names without an entry, PI among them,
// are plain identifiers.
TEST(PDELexer, NamesAreClassifiedByWhatTheyDenoteNow) {
    ParseFixture f;
    SymTable& global = *f.run.nest.table(1);
    // Entries are stored in upper case because the lexer upper-cases a name before looking it up,
    // so "f" in the script finds "F".
    auto* user = static_cast<IDRecord*>(global.insert(new IDRecord(BString("F"))));
    user->kind = idkind::FunctionParameter;
    auto* point = static_cast<IDRecord*>(global.insert(new IDRecord(BString("P"))));
    point->kind = idkind::Parameter;
    point->value = Tree::allocate();
    point->value->init(ops::pointval);
    point->value->valclass = vclass::Point;
    auto* text = static_cast<IDRecord*>(global.insert(new IDRecord(BString("S"))));
    text->kind = idkind::Parameter;
    text->value = Tree::allocate();
    text->value->init(ops::treestring);
    EXPECT_EQ(tokens(f, "f p s pi u u"),
              (std::vector<std::string>{"<ufunc.ident> F 1:1-1", "<point.ident> P 1:3-3", "<string.ident> S 1:5-5",
                                        "<identifier> PI 1:7-8", "<identifier> U 1:10-10", "<identifier> U 1:12-12"}));
    f.open("u u");
    f.next();
    IDRecord* first = f.value().id;
    // An undeclared name still gets an entry: its kind is Nullid and its value a zero tree, so
    // code that follows the value finds a node there.
    EXPECT_EQ(first->kind, idkind::Nullid);
    ASSERT_NE(first->value, nullptr);
    EXPECT_EQ(first->value->op, ops::realzero);
    f.next();
    EXPECT_NE(f.value().id, first) << "an undeclared name is a fresh entry each time it is read";
    // The test allocated these value trees itself and frees them once the last read that looks at
    // them is done.
    Free_Tree(&point->value);
    Free_Tree(&text->value);
}

// "v" is first read while it has no entry. The declaration is inserted afterwards, so the held
// token is out of date until readsymbol looks the name up again and changes both its terminal and
// its id.
TEST(PDELexer, ARereadClassifiesTheHeldNameAgain) {
    ParseFixture f;
    f.open("v");
    EXPECT_EQ(f.next(), pde_terminal::identifier);
    auto* entry = static_cast<IDRecord*>(f.run.nest.table(1)->insert(new IDRecord(BString("V"))));
    entry->kind = idkind::FunctionParameter;
    EXPECT_EQ(f.data.readsymbol(1, 1), pde_terminal::ufunc_ident);
    EXPECT_EQ(f.value().id, entry);
}

TEST(PDELexer, KeywordTableOfTheParse) {
    ParseFixture f;
    f.open("plots");
    EXPECT_EQ(f.data.lastspecial, 43);
    EXPECT_EQ(f.data.keyhash.length(), 193);
    // Upper or lower case does not matter here: "plots" is disabled and "Plots" enables the same
    // keyword again.
    f.data.disable_name("plots");
    EXPECT_EQ(f.next(), pde_terminal::identifier);
    // Opening the same script again starts from its first token. The keyword state is not rebuilt,
    // which is why the name is still an identifier until enable_name is called.
    f.data.initialize((f.scripts.path() + "main.pde").c_str());
    EXPECT_EQ(f.next(), pde_terminal::identifier) << "a disabled keyword stays disabled for this parse";
    f.data.enable_name("Plots");
    f.data.initialize((f.scripts.path() + "main.pde").c_str());
    EXPECT_EQ(f.next(), pde_grammar::symbol_number("PLOTS"));
    // The second fixture is opened while the first is alive, so a keyword table shared between
    // parses would show here.
    ParseFixture other;
    other.open("plots");
    EXPECT_EQ(other.next(), pde_grammar::symbol_number("PLOTS")) << "another parse keeps its own keywords";
}

TEST(PDELexer, InitializeOnAMissingFileLeavesNoFiles) {
    ParseFixture f;
    EXPECT_FALSE(f.data.initialize((f.scripts.path() + "absent.pde").c_str()));
    // The file list itself must exist after the failure, since its count is read through the
    // pointer.
    EXPECT_EQ(f.data.files->count(), 0);
}

TEST(PDELexer, TextPreludeIsReadFirst) {
    ParseFixture f;
    f.open("c");
    // The prelude is handed over after the script is opened and must still come before the
    // script's own "c".
    f.data.text_prelude("a b ");
    std::vector<std::string> names;
    while (f.next() != pde_terminal::eof) names.push_back(f.value().text.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
}

// ---- includes ----

std::vector<std::string> names_of(ParseFixture& f) {
    std::vector<std::string> out;
    for (int i = 0; i < 50; ++i) {
        int t = f.next();
        if (t == pde_terminal::eof) break;
        out.push_back(f.value().text.c_str());
    }
    return out;
}

// The order shows each return to the including file. A comes from the script, B from one.inc, D
// from two.inc and F from three.inc, then E, C and G follow as each file resumes right after its
// directive. The directive works in either case and with either quote.
TEST(PDELexer, IncludesNestAndReturnAfterTheDirective) {
    ParseFixture f;
    f.scripts.write("sub/one.inc", "b #include 'two.inc' c");   // found beside the including file
    f.scripts.write("sub/two.inc", "d #INCLUDE \"three.inc\" e");
    f.scripts.write("three.inc", "f");                           // found in the script's folder
    f.open("a #INCLUDE 'sub/one.inc' g");
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"A", "B", "D", "F", "E", "C", "G"}));
}

// The four directives build part2.inc from the stage, part4.inc from a number, and pa.inc twice,
// from the string definition with and without the dollar sign.
TEST(PDELexer, IncludeNamesAreBuiltFromStringsDefinitionsAndTheStage) {
    ParseFixture f;
    f.run.stage = 2;
    SymTable& global = *f.run.nest.table(1);
    auto* base = static_cast<IDRecord*>(global.insert(new IDRecord(BString("BASE"))));
    base->kind = idkind::Parameter;
    BString text("pa");
    base->value = Tree::allocate();
    base->value->init_name(ops::treestring, &text);
    auto* four = static_cast<IDRecord*>(global.insert(new IDRecord(BString("FOUR"))));
    four->kind = idkind::Parameter;
    four->value = Tree::allocate();
    // The number is cut to 4, not rounded: rounding would ask for part5.inc, which is never
    // written.
    four->value->init_real(4.7);
    f.scripts.write("part2.inc", "x");
    f.scripts.write("part4.inc", "y");
    f.scripts.write("pa.inc", "z");
    f.open("#INCLUDE 'part' + $STAGE + '.inc'\n#include 'part' + $four + '.inc'\n#include base + '.inc'\n"
           "#include $base + '.inc'");
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"X", "Y", "Z", "Z"}));
    Free_Tree(&base->value);
    Free_Tree(&four->value);
}

// The names in the scripts differ in what the global table holds: NOBODY has no entry, NUMBER is a
// parameter without a string value, and VARIABLE has a value that depends on a variable, so it
// cannot become part of a file name.
TEST(PDELexer, IncludeErrors) {
    struct Case {
        const char* script;
        std::string message;
    } cases[] = {
        {"#INCLUDE 'absent.inc'", "Missing Include File\n"},
        {"#INCLUDE nobody", "Unknown Identifier"},
        {"#INCLUDE number", "String Identifier Required"},
        {"#INCLUDE $variable", "A Constant value is required"},
    };
    for (const Case& c : cases) {
        ParseFixture f;
        SymTable& global = *f.run.nest.table(1);
        auto* number = static_cast<IDRecord*>(global.insert(new IDRecord(BString("NUMBER"))));
        number->kind = idkind::Parameter;
        auto* variable = static_cast<IDRecord*>(global.insert(new IDRecord(BString("VARIABLE"))));
        variable->kind = idkind::Parameter;
        variable->value = Tree::allocate();
        // A reference to variable 1 has no value while the script is being read, which makes
        // $variable fail as not constant.
        variable->value->init_index(ops::varble, 1);
        f.open(c.script);
        pde_test::Failure e = failure_of([&] { f.next(); });
        EXPECT_EQ(e.message.substr(0, c.message.size()), c.message) << c.script;
        // Only the missing file case has a path to show, and that path must be the one in the
        // script's folder, not the name as written.
        if (c.message.rfind("Missing", 0) == 0) {
            EXPECT_NE(e.message.find(f.scripts.path() + "absent.inc"), std::string::npos) << "the resolved path";
        }
        Free_Tree(&variable->value);
    }
}

// A number cannot start a file name. The directive then yields the empty terminal and raises no
// failure in the lexer.
TEST(PDELexer, AnIncludeWithoutANameIsTheEmptyTerminal) {
    ParseFixture f;
    f.open("#INCLUDE 3");
    EXPECT_EQ(f.next(), pde_terminal::empty);
}

// ---- coded text ----

// Small blocks: each number gives three characters; 0 ends the coded text.
std::string encode_small(const std::string& text, uint32_t header) {
    constexpr uint32_t kPrivate = 10282609;   // the inverse of the reader's exponent
    const uint32_t m = PDEParserData::kCodedSmallModulus;
    // The key depends only on the low 25 bits of the header, so the reader can derive it again
    // from the first number of the text.
    uint32_t key = mod_pow(header & 0x1FFFFFF, PDEParserData::kCodedSmallExponent, m);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", header);
    std::string out = hex;
    // Blanks fill the last block to three characters. "inner" gains one and makes two blocks,
    // while "secret words" has twelve and needs none; the extra blank only separates tokens.
    std::string padded = text;
    while (padded.size() % 3) padded += ' ';
    for (size_t i = 0; i < padded.size(); i += 3) {
        // Three characters are packed with the first one highest, so "sec" becomes 0x736563. The
        // casts to uint8_t stop a character above 127 from spreading its sign bit over the other
        // two.
        uint32_t v = (static_cast<uint8_t>(padded[i]) << 16) | (static_cast<uint8_t>(padded[i + 1]) << 8) |
                     static_cast<uint8_t>(padded[i + 2]);
        std::snprintf(hex, sizeof hex, " %X", mod_pow(v, kPrivate, m) ^ key);
        out += hex;
    }
    return out + " 0";
}

TEST(PDELexer, CodedTextIsDecodedNotListedAndNeverShown) {
    ParseFixture f;
    test_support::TempFile listing;
    f.open("a #CODED\n" + encode_small("secret words", 0x123) + "\n#UNCODED\nb\n");
    // The listing is attached after opening and before the first token is read, so it can receive
    // the lines as reading goes on.
    f.data.token.file()->set_listing(listing.get());
    EXPECT_EQ(f.next(), pde_terminal::identifier);
    EXPECT_EQ(f.next(), pde_terminal::identifier);
    EXPECT_STREQ(f.value().text.c_str(), "SECRET");
    // reading_coded follows the current position and drops again after #UNCODED, while has_coded
    // records that the script contained coded text at all.
    EXPECT_TRUE(f.run.parsed.reading_coded);
    EXPECT_TRUE(f.run.parsed.has_coded);
    EXPECT_STREQ(f.data.token_text(), "(coded text)") << "a syntax error must not quote coded text";
    EXPECT_STREQ(PDEParserData::shown_text("SECRET", f.value().loc).c_str(), "(coded text)");
    // Reading to the end takes in the rest of the coded words and then B, which is plain text
    // again.
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"WORDS", "B"}));
    EXPECT_FALSE(f.run.parsed.reading_coded);
    std::string listed = listing.text();
    EXPECT_NE(listed.find("| b"), std::string::npos) << listed;
    // The listing must not hold the coded form either. The first four characters are the header
    // "123" and a blank, so the six taken here begin the first coded block.
    EXPECT_EQ(listed.find(encode_small("secret words", 0x123).substr(4, 6)), std::string::npos) << listed;
}

// The file holds just the header and blocks, without a #CODED line: #DECODE itself turns decoding
// on for the file, and "b" after the directive is read as plain text.
TEST(PDELexer, DecodeIncludesACodedFile) {
    ParseFixture f;
    f.scripts.write("hidden.inc", encode_small("inner", 0x77));
    f.open("a #DECODE 'hidden.inc' b");
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"A", "INNER", "B"}));
    EXPECT_TRUE(f.run.parsed.has_coded);
}

}  // namespace
