// REPEAT loops read from script text by the lexer, with the REPEAT and ENDREPEAT
// actions run where the grammar would run them; SUM, MINIMIZE and MAXIMIZE, ASK USER
// and the closing checks of a descriptor run directly on their values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_parser.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"

namespace {

using pde_test::failure_of;

// A run whose number entry answers with a fixed number, as a user would.
class AnsweringRun : public pde_test::FakeRun {
public:
    // Keeps the prompt and the offered value before it may replace that value, so a test can see
    // both the start value and the result. With answers false the value goes back as it came.
    void ask_number(double& value, const BString& prompt) override {
        asked = prompt.c_str();
        shown = value;
        if (answers) value = answer;
    }
    bool answers = false;
    double answer = 0;
    double shown = -1;
    std::string asked;
};

// Values of one production; the trees an action did not take over are freed with them
// (an action that fails leaves its values' trees behind).
struct Values {
    PDEValue v[8];
    ~Values() {
        // All eight are freed, so a tree that an action keeps must no longer hang on its value, or
        // it would be freed twice.
        for (PDEValue& value : v) Free_Tree(&value.tree);
    }
};

// Members are built in the order written: data takes the address of run and parser takes data, so
// moving one above what it uses would hand on an object not yet built.
struct Bench {
    pde_test::ScriptFolder scripts;
    AnsweringRun run;
    PDEParserData data{&run};
    PDEParser parser{data};
    ParsedProblem& problem = run.parsed.problem;

    Bench() {
        run.folder = scripts.path();
        data.values.grow(4);
    }
    void open(const std::string& text) {
        std::string path = scripts.write("main.pde", text);
        if (!data.initialize(path.c_str())) throw RTException("cannot open the test script", 1);
        data.files->current_file()->set_listing(nullptr);   // no echo of the lines read
    }
    // n is the index of the last value, not their number: six values, v[0] to v[5], go with n = 5.
    // The results tested here are read back from v[0].
    void run_action(int action, PDEValue* v, int n) { PDEActionTable::program().run(parser, action, v, n); }
    PDEValue& token() { return data.values[1]; }
    int next() { return data.readsymbol(1, 0); }
    bool is_word(const char* w) { return token().text == w; }
    // The token as a value of the grammar: numbers become trees.
    void take(PDEValue& to) {
        to.clear();
        to.kind = token().kind;
        to.loc = token().loc;
        to.id = token().id;
        to.text = token().text;
        if (to.kind == pde_terminal::integer || to.kind == pde_terminal::real) {
            to.tree = Tree::allocate();
            to.tree->init_real(to.kind == pde_terminal::integer ? token().count : token().number);
        }
    }

    // Reads the script to its end, running the REPEAT header and ENDREPEAT actions, and
    // returns the body words with each loop index's value where a word is "$".
    std::string read_loops() {
        std::string words;
        int t = next();
        while (t != pde_terminal::eof) {
            if (is_word("REPEAT")) {
                t = read_header();
                // read_header has already read the token after the header; a next() here would
                // drop the first word of the body.
                continue;
            }
            if (is_word("END")) break;
            if (is_word("ENDREPEAT")) {
                PDEValue v[1];
                take(v[0]);
                // Nothing here goes back to the body. The action has to leave the reader at the
                // body's start or past the loop, and the next() below reads on from there.
                run_action(482, v, 0);
            } else if (token().kind == pde_terminal::identifier && token().id &&
                       token().id->kind == idkind::RepeatVariable) {
                char text[32];
                std::snprintf(text, sizeof text, "%g ", problem.loops[token().id->index].current);
                words += text;
            } else {
                words += std::string(token().text.c_str()) + " ";
            }
            t = next();
        }
        return words;
    }
    // A number, with its sign.
    void read_number(PDEValue& to) {
        next();
        bool negative = token().kind == pde_terminal::minus;
        if (negative) next();
        take(to);
        if (negative && to.tree) to.tree->val = -to.tree->val;
    }
    // REPEAT name = a TO b [BY c] or REPEAT name = a BY c TO b; the token after the
    // header is left current.
    int read_header() {
        // Held in Values because the action may throw, as it does for BY 0, and the number trees
        // must still be freed.
        Values values;
        PDEValue* v = values.v;
        take(v[0]);
        next();
        take(v[1]);
        next();
        take(v[2]);
        read_number(v[3]);
        next();
        take(v[4]);
        read_number(v[5]);
        next();
        int action = 479;
        if (is_word("TO") || is_word("BY")) {
            // The first keyword tells the order of the last two numbers: 3 BY -1 TO 1 gives 480
            // with v[5] = -1 and v[7] = 1, while 1 TO 2 BY 0.5 gives 481 with v[5] = 2 and v[7] =
            // 0.5.
            action = v[4].text == "BY" ? 480 : 481;
            take(v[6]);
            read_number(v[7]);
            next();
        }
        run_action(action, v, action == 479 ? 5 : 7);
        // The parser classifies a held name again after the reduction.
        if (token().kind == pde_terminal::identifier) data.readsymbol(1, 1);
        // Taken from the token again, after the second readsymbol, so the caller sees the name as
        // it stands once the index exists.
        return token().kind;
    }
};

struct Loops : Bench, ::testing::Test {};

TEST_F(Loops, ABodyIsReadOncePerValueOfTheIndex) {
    struct Case {
        const char* header;
        const char* read;
    };
    // The end value is included, and the body is read at least once: 5 TO 1 still gives one pass
    // with 5. A negative BY counts down through 3, 2 and 1.
    const Case cases[] = {
        {"REPEAT i = 1 TO 3", "A 1 A 2 A 3 "},
        {"REPEAT i = 3 BY -1 TO 1", "A 3 A 2 A 1 "},
        {"REPEAT i = 1 TO 2 BY 0.5", "A 1 A 1.5 A 2 "},
        {"REPEAT i = 5 TO 1", "A 5 "},
    };
    for (const Case& c : cases) {
        Bench b;
        b.open(std::string(c.header) + "\n  a i\nENDREPEAT\nEND\n");
        EXPECT_EQ(b.read_loops(), c.read) << c.header;
        EXPECT_EQ(b.problem.loops.count(), 0) << c.header;
    }
}

TEST_F(Loops, TenthStepsReachTheEndWithinRounding) {
    open("REPEAT x = 0 BY 0.1 TO 1\n a\nENDREPEAT\nEND\n");
    std::string words = read_loops();
    int count = 0;
    for (size_t p = words.find('A'); p != std::string::npos; p = words.find('A', p + 1)) ++count;
    // 0, 0.1 and so on up to 1 are 11 values. Ten additions of 0.1 in binary give slightly less
    // than 1, so the last pass must not hang on exact equality with the end.
    EXPECT_EQ(count, 11);
}

TEST_F(Loops, NestedLoopsAndTheIndexNameAfterTheLoop) {
    // The inner header is run again on each outer pass, giving j = 1, 3 twice. In the last loop
    // the body's i is read before the header action defines the index, so its 7 depends on the
    // second readsymbol in read_header.
    open("REPEAT i = 1 TO 2\n REPEAT j = 1 TO 3 BY 2\n  i j\n ENDREPEAT\nENDREPEAT\n"
         "REPEAT i = 7 TO 7 i ENDREPEAT\nEND\n");
    EXPECT_EQ(read_loops(), "1 1 1 3 2 1 2 3 7 ");
    EXPECT_EQ(data.scopes->depth(), 1) << "every loop's table is closed";
}

TEST_F(Loops, ALoopLongerThanTheTextWindowIsReadAgain) {
    std::string body;
    // 500 lines more than the window holds, so the body's start is out of it when ENDREPEAT is
    // reached.
    const int lines = TextFile::kWindowLines + 500;
    body.reserve(lines * 2);
    for (int i = 0; i < lines; ++i) body += "a\n";
    open("REPEAT i = 1 TO 2\n" + body + "ENDREPEAT\nEND\n");
    std::string words = read_loops();
    EXPECT_EQ(words.size(), 2u * 2 * lines);
}

TEST_F(Loops, BothEndsOfALoopMustBeInOneFile) {
    scripts.write("body.pde", "a\nENDREPEAT\n");
    open("REPEAT i = 1 TO 2\n#INCLUDE \"body.pde\"\nEND\n");
    pde_test::Failure f = failure_of([&] { read_loops(); });
    EXPECT_EQ(f.message, "ENDREPEAT must be in the file of its REPEAT");
    EXPECT_EQ(f.line, 2);
}

TEST_F(Loops, Errors) {
    struct Case {
        const char* script;
        const char* message;
        int line;
    };
    // The last script reuses i while the outer loop is still open; once a loop is closed its name
    // is free again, as the nested test shows.
    const Case cases[] = {
        {"a\nENDREPEAT\n", "ENDREPEAT has no matching REPEAT", 2},
        {"REPEAT i = 1 BY 0 TO 3\n", "Loop Increment is ZERO", 1},
        {"REPEAT i = 1 TO 3\n REPEAT i = 1 TO 2\n", "Name has already been defined", 2},
    };
    for (const Case& c : cases) {
        Bench b;
        b.open(c.script);
        pde_test::Failure f = failure_of([&] { b.read_loops(); });
        EXPECT_EQ(f.message, c.message) << c.script;
        EXPECT_EQ(f.line, c.line) << c.script;
    }
}

TEST_F(Loops, TheClosingChecks) {
    PDEValue end[2];
    end[1].loc.set(nullptr, 9, 1, 9, 3);
    struct Case {
        const char* what;
        std::function<void(Bench&)> before;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"no BOUNDARIES", [](Bench&) {}, "No BOUNDARIES Specified", 9},
        {"an open loop",
         [](Bench& b) {
             // Without this the missing BOUNDARIES would be an error too, and the case would not
             // test the loop alone.
             b.data.boundaries = true;
             b.open("REPEAT i = 1 TO 3\n a\n");
             b.next();
             b.read_header();
         },
         "Unclosed REPEAT loop", 1},
        {"all in place", [](Bench& b) { b.data.boundaries = true; }, "(no error)", 0},
    };
    for (const Case& c : cases) {
        Bench b;
        c.before(b);
        pde_test::Failure f = failure_of([&] { b.run_action(1, end, 1); });
        EXPECT_EQ(f.message, c.message) << c.what;
        EXPECT_EQ(f.line, c.line) << c.what;
    }
}

TEST_F(Loops, EndAndTheEndOfTheText) {
    PDEValue v[2];
    v[0].loc.set(nullptr, 12, 1, 12, 3);
    v[1].count = 4;
    run_action(6, v, 1);
    EXPECT_EQ(v[0].count, 4);
    EXPECT_EQ(problem.end_place.start_line, 12);
    run_action(5, v, 0);
    EXPECT_EQ(v[0].count, 0);
    v[1].loc.set(nullptr, 20, 1, 20, 1);
    EXPECT_EQ(failure_of([&] { run_action(3, v, 1); }).message, "(no error)");
    // The same call passes until an END is required; then the end of the text is an error at
    // v[1]'s place.
    data.endrequired = true;
    pde_test::Failure f = failure_of([&] { run_action(3, v, 1); });
    EXPECT_EQ(f.message, "Unexpected End of File");
    EXPECT_EQ(f.line, 20);
}

TEST_F(Loops, SumBuildsItsNodeAndClosesItsIndex) {
    open("S\n");
    next();
    PDEValue v[6];
    v[0].loc.set(nullptr, 3, 1, 3, 3);
    v[2].id = data.new_undeclared(BString("I"), v[0].loc);
    v[3].tree = tree_build::real(1);
    v[4].tree = tree_build::real(10);
    // Opens the sum: v[2] is the index name, v[3] and v[4] its bounds. The node is made now, with
    // its index giving its place in sum_names; the summand comes with action 450.
    run_action(468, v, 5);
    EXPECT_TRUE(data.insum);
    EXPECT_EQ(data.sumdepth, 1);
    ASSERT_TRUE(tree_build::is(v[0].tree, ops::sumop));
    EXPECT_EQ(v[0].tree->index, 1);
    IDRecord* index = pde_symbols::find(*data.scopes, BString("I"));
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->kind, idkind::SumVariable);
    v[1].tree = tree_build::leaf_op(ops::sumvar);
    run_action(450, v, 2);
    EXPECT_EQ(v[0].tree->left->val, 1);
    EXPECT_EQ(v[0].tree->right->val, 10);
    EXPECT_TRUE(tree_build::is(v[0].tree->extra, ops::sumvar));
    EXPECT_FALSE(data.insum);
    EXPECT_EQ(pde_symbols::find(*data.scopes, BString("I")), nullptr);
    EXPECT_STREQ(problem.sum_names[1].c_str(), "I");
    Free_Tree(&v[0].tree);
    Bench fresh;
    PDEValue w[3];
    EXPECT_NE(failure_of([&] { fresh.run_action(450, w, 2); }).message.find("Unmatched SUMEND"), std::string::npos);
}

TEST_F(Loops, ObjectivesOfTheOptimiser) {
    PDEValue v[2];
    v[0].text = "MAXIMIZE";
    v[1].tree = tree_build::real(3);
    run_action(483, v, 1);
    const ParsedOptimiser& o = problem.optimiser;
    EXPECT_TRUE(o.active);
    EXPECT_EQ(o.direction, 1);
    // Maximizing is held as the negated objective, so the 3 is wrapped in a negate node; MINIMIZE
    // below stores its 4 as it is.
    ASSERT_TRUE(tree_build::is(o.objective, ops::negateop));
    EXPECT_EQ(run.parsed.declared_stages, ParsedProblem::kOptimiserStages);
    v[0].text = "MINIMIZE";
    v[1].tree = tree_build::real(4);
    run_action(483, v, 1);
    EXPECT_EQ(o.direction, 0);
    EXPECT_EQ(o.objective->val, 4);
}

TEST_F(Loops, AskUserTakesTheEnteredNumberOrKeepsTheStartValue) {
    PDEValue v[7];
    v[3].text = "Width";
    v[5].tree = tree_build::real(2.5);
    v[6].loc.set(nullptr, 4, 30, 4, 30);
    // This form carries a start value in v[5]; action 454 below has none and offers 0.
    run_action(455, v, 6);
    EXPECT_EQ(v[0].tree->val, 2.5) << "no entry: the default stands";
    EXPECT_EQ(run.asked, "Width");
    EXPECT_EQ(v[0].tree->where->start_column, 30);
    Free_Tree(&v[0].tree);
    run.answers = true;
    run.answer = 7;
    run_action(454, v, 4);
    EXPECT_EQ(run.shown, 0);
    EXPECT_EQ(v[0].tree->val, 7);
    Free_Tree(&v[0].tree);
}

}  // namespace
