#include "baselib/runtime/parser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/toy_grammar.h"

namespace {

// Tokens from a text of 'a' and '+' characters; the value stack holds texts, and each
// action records its call and builds a bracketed text of its right-hand side.
class TextParser : public ToyGrammarParser {
public:
    struct Call { int action, position, length_less_one; };
    struct SyntaxError { int state, symbol, count, highest; std::vector<int> expected; };

    explicit TextParser(int increment = 100) : increment_(increment) {}

    void run(const std::string& input) {
        input_ = input;
        next_ = 0;
        calls.clear();
        rereads.clear();
        parse();
    }

    std::vector<Call> calls;
    std::vector<int> rereads;
    int reread_as = 0;   // the symbol a reread token becomes; 0 keeps it
    std::vector<SyntaxError> errors;
    std::string result;
    int resizes = 0;
    int releases = 0;

protected:
    int next_token(int position) override {
        char c = next_ < input_.size() ? input_[next_++] : '\0';
        values_.at(static_cast<size_t>(position)) = std::string(1, c ? c : '$');
        if (c == 'a') return toy_grammar::kA;
        if (c == '+') return toy_grammar::kPlus;
        return c == '\0' ? toy_grammar::kEof : 99;
    }
    void syntax_error(int state, int symbol, const uint16_t* expected, int count, int highest) override {
        errors.push_back({state, symbol, count, highest, std::vector<int>(expected, expected + count)});
    }
    void resize_values(int capacity) override {
        ++resizes;
        values_.resize(static_cast<size_t>(capacity) + 1);
    }
    void release_values() override {
        ++releases;
        values_.clear();
    }
    void copy_value(int to, int from) override { values_.at(to) = values_.at(from); }
    void clear_value(int position) override { values_.at(position).clear(); }
    void merge_location(int, int) override {}
    int stack_increment() override { return increment_; }
    int reread_token(int position) override {
        rereads.push_back(position);
        return reread_as;
    }
    void reduce(int action, int position, int length_less_one) override {
        calls.push_back({action, position, length_less_one});
        std::string text = "(";
        for (int i = position; i <= position + length_less_one; ++i) text += values_.at(i);
        values_.at(position) = text + ")";
        result = values_.at(position);
    }

private:
    int increment_;
    std::string input_;
    size_t next_ = 0;
    std::vector<std::string> values_;
};

}  // namespace

TEST(Parser, ToyGrammarAcceptsASumWithTheRightReductions) {
    TextParser parser;
    parser.run("a+a");
    EXPECT_FALSE(parser.error());
    EXPECT_TRUE(parser.errors.empty());
    // (action, top + 1 - length, length - 1): O -> <empty> at the set-aside '+' position,
    // then T -> a O, E -> T; the second a likewise; then E -> E + T.
    const std::vector<std::vector<int>> expected = {{4, 2, -1}, {3, 1, 1}, {2, 1, 0},
                                                    {4, 4, -1}, {3, 3, 1}, {1, 1, 2}};
    ASSERT_EQ(parser.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parser.calls[i].action, expected[i][0]) << i;
        EXPECT_EQ(parser.calls[i].position, expected[i][1]) << i;
        EXPECT_EQ(parser.calls[i].length_less_one, expected[i][2]) << i;
    }
    // The '+' set aside while O -> <empty> took its position is still there.
    EXPECT_EQ(parser.result, "(((a()))+(a()))");
    EXPECT_EQ(parser.capacity(), 0);
    EXPECT_EQ(parser.releases, 1);
}

TEST(Parser, AMovedSetAsideTokenIsReread) {
    TextParser parser;
    parser.run("a+a");
    // <eof> was set aside at position 4 and read again at 2; the '+' kept its position
    // but waited in the holding slot, so it is reread at 2 as well.
    EXPECT_EQ(parser.rereads, (std::vector<int>{2, 2}));
}

// The '+' held across O -> <empty> is read again as <eof>: the sum ends after its first
// term and the parse accepts.
TEST(Parser, ARereadTokenTakesTheSymbolItIsReadAs) {
    TextParser parser;
    parser.reread_as = toy_grammar::kEof;
    parser.run("a+a");
    EXPECT_FALSE(parser.error());
    ASSERT_EQ(parser.calls.size(), 3u);
    EXPECT_EQ(parser.calls.back().action, 2);
    EXPECT_EQ(parser.result, "((a()))");
}

TEST(Parser, EmptyInputIsASyntaxErrorInStateOneAtEof) {
    TextParser parser;
    parser.run("");
    EXPECT_TRUE(parser.error());
    ASSERT_EQ(parser.errors.size(), 1u);
    const auto& e = parser.errors[0];
    EXPECT_EQ(e.state, 1);
    EXPECT_EQ(e.symbol, toy_grammar::kEof);
    EXPECT_STREQ(parser.symbol_name(e.symbol), "<eof>");
    EXPECT_EQ(e.expected, (std::vector<int>{toy_grammar::kT, toy_grammar::kE, toy_grammar::kA}));
    EXPECT_EQ(e.highest, toy_grammar::kPlus);
    EXPECT_EQ(parser.capacity(), 0);
}

TEST(Parser, ParsesAgainAfterASyntaxError) {
    struct Case { const char* input; bool error; int state; };
    const Case cases[] = {
        {"a+", true, 4},     // <eof> where a is needed
        {"aa", true, 3},     // a second a where O is reduced only before + or <eof>
        {"a?a", true, 3},    // a token the grammar does not know
        {"a+a+a", false, 0},
        {"a", false, 0},
    };
    TextParser parser;
    for (const auto& c : cases) {
        parser.errors.clear();
        parser.run(c.input);
        EXPECT_EQ(parser.error(), c.error) << c.input;
        if (c.error) {
            ASSERT_EQ(parser.errors.size(), 1u) << c.input;
            EXPECT_EQ(parser.errors[0].state, c.state) << c.input;
        }
    }
}

TEST(Parser, StacksGrowByTheIncrementKeepingTheirEntries) {
    TextParser parser(1);
    parser.run("a+a+a+a");
    EXPECT_FALSE(parser.error());
    EXPECT_GE(parser.resizes, 4);
    EXPECT_EQ(parser.result, "(((((a()))+(a()))+(a()))+(a()))");
}

TEST(Parser, AFreshParserIsEmpty) {
    TextParser parser;
    EXPECT_FALSE(parser.set_flag(true));
    EXPECT_TRUE(parser.set_flag(false));
    EXPECT_STREQ(parser.grammar_name(), "Toy");
    EXPECT_STREQ(parser.symbol_name(99), "");
}
