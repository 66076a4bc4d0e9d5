/*
 * Each test raises an error through one of the raisers and checks three outcomes: the exception
 * that arrives, the text in the log and the text in the error file. The fixture captures both
 * outputs, registers callbacks for the test's own Tree and loads a one-line source file for places
 * to point into. The desktop variant writes full reports, while the console variant reduces them
 * to one line.
 */
#include "baselib/runtime/error_raisers.h"

#include <gtest/gtest.h>
#include <string>

#include "baselib/runtime/text_file.h"
#include "baselib/runtime/thread_table.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;

// The tests' own expression node: only its place matters here.
struct Tree {
    TextLoc place;
};

namespace {

const TextLoc* place_of(const Tree* tree) { return &tree->place; }
void print_tree(const Tree*, FILE* file) { std::fputs("<tree>\n", file); }

// The parameter is a plain function pointer, so only lambdas without captures can be passed. If
// nothing is thrown, the failure is recorded and a default exception returned, which lets the
// caller's remaining checks run.
RTException caught(void (*raise)()) {
    try {
        raise();
    } catch (const RTException& e) {
        return e;
    }
    ADD_FAILURE() << "nothing was raised";
    return RTException();
}

class Raisers : public testing::Test {
protected:
    void SetUp() override {
        // The raisers reach a Tree only through these two callbacks, one giving its place and one
        // printing it.
        set_tree_services({place_of, print_tree});
        file_.set_name("job.pde");
        // Columns count from 1 and include the leading blanks, so abc covers columns 3 to 5 and
        // def covers 7 to 9.
        file_.load_text("  abc def\n");
    }
    // The variant outlives the fixture, so without this reset the console test would change the
    // reports that later tests expect.
    void TearDown() override { set_raiser_variant(RaiserVariant::desktop); }

    LogCapture log_;
    ErrorFileCapture errors_;
    TextFile file_;
};

// Carries the fixture's file into the lambdas given to caught, which cannot capture it. A test
// must set it before raising at a place.
TextFile* g_file = nullptr;

}  // namespace

TEST_F(Raisers, ParseErrorWithoutAPlaceJoinsItsMessages) {
    RTException e = caught([] { parse_error("one", "two", "three"); });
    EXPECT_EQ(e.category(), stop_parse);
    EXPECT_STREQ(e.message(), "onetwothree");
    ASSERT_NE(e.place(), nullptr);
    EXPECT_EQ(e.place()->file, nullptr);
    EXPECT_NE(log_.text().find("Parse_Error at Line 0 Col 0\n in file \n"), std::string::npos);
    EXPECT_EQ(find_thread_context(-1)->error.category(), stop_parse);   // the slot keeps the last error
}

TEST_F(Raisers, ParseErrorAtAPlaceWritesLineAndColumns) {
    g_file = &file_;
    RTException e = caught([] {
        TextLoc place;
        place.set(g_file, 1, 3, 1, 5);
        place.parse_error("Unknown name ", "abc");
    });
    EXPECT_STREQ(e.message(), "Unknown name abc");
    EXPECT_EQ(e.place()->start_column, 3);
    EXPECT_STREQ(e.place()->text().c_str(), "abc");
    std::string log = log_.text();
    EXPECT_NE(log.find("Parse_Error at Line 1 Col 3\n in file job.pde\n"), std::string::npos);
    EXPECT_NE(log.find("Parse_Error Catches RTException stop_parse(100,"), std::string::npos);
    std::string errors = errors_.text();
    // rfind with position 0 matches only at the start, so this is a prefix test. The heading of
    // the error file gives the column range and just the first message part; the joined message
    // follows later under errmsg.
    EXPECT_EQ(errors.rfind("Parse_Error at Line 1 Cols 3-5\n in file job.pde\nUnknown name \n", 0), 0u) << errors;
    EXPECT_NE(errors.find("errmsg: Unknown name abc\n"), std::string::npos);
}

TEST_F(Raisers, FatalAndExecErrorsComposeTheirTexts) {
    RTException fatal = caught([] { fatal_error("no mesh"); });
    EXPECT_EQ(fatal.category(), stop_exec);
    EXPECT_STREQ(fatal.message(), "Error: \nno mesh\nRun Halted.");
    EXPECT_NE(errors_.text().find("Fatal_Error Catches RTException (1,"), std::string::npos);
    RTException exec = caught([] { exec_error("bad node"); });
    EXPECT_STREQ(exec.message(),
                 "Error: bad node\nAn internal processing error has occurred.\n       Please contact Halvorn Inc.");
    EXPECT_NE(errors_.text().find("Exec_Error Catches RTException (1,"), std::string::npos);
}

TEST_F(Raisers, TreeErrorsGoToTheTreesPlaceOrRelayToExecError) {
    RTException none = caught([] { tree_parse_error(nullptr, "a", "b"); });
    EXPECT_EQ(none.category(), stop_parse);
    EXPECT_STREQ(none.message(), "ab");
    // This tree exists but its place names no file, so the error is relayed and ends as stop_exec.
    // The null tree above stays a parse error.
    RTException loose = caught([] {
        Tree tree;
        tree_parse_error(&tree, "a", "b");
    });
    EXPECT_EQ(loose.category(), stop_exec);
    EXPECT_EQ(std::string(loose.message()).rfind("Error: a\n", 0), 0u);
    EXPECT_NE(log_.text().find("Invalid Tree reference in Parse_Error (Relay to Exec_Error)\n"), std::string::npos);
    g_file = &file_;
    RTException placed = caught([] {
        Tree tree;
        tree.place.set(g_file, 1, 7, 1, 9);
        tree_parse_error(&tree, "bad ", "def");
    });
    EXPECT_EQ(placed.category(), stop_parse);
    EXPECT_EQ(placed.place()->start_column, 7);
}

TEST_F(Raisers, CloseAndStopRequestsCarryTheirCategories) {
    EXPECT_EQ(caught([] { throw_close(); }).category(), stop_close);
    EXPECT_EQ(caught([] { throw_stopnow(); }).category(), stop_now);
}

TEST_F(Raisers, ConsoleVariantsWriteOneLineAndNoReport) {
    set_raiser_variant(RaiserVariant::console);
    g_file = &file_;
    RTException e = caught([] {
        TextLoc place;
        place.set(g_file, 1, 3, 1, 5);
        place.parse_error("Unknown name", "abc");
    });
    EXPECT_EQ(e.category(), stop_parse);
    // Here the place becomes part of the message itself and the parts are joined with a space,
    // where the desktop variant joins them directly.
    EXPECT_STREQ(e.message(), "Line 1 Col 3: Unknown name abc\n");
    EXPECT_EQ(errors_.text(), "Line 1 Col 3: Unknown name abc\n");
    EXPECT_NE(log_.text().find("Line 1 Col 3: Unknown name abc\n"), std::string::npos);
    EXPECT_EQ(log_.text().find("Catches RTException"), std::string::npos);
    RTException tree = caught([] {
        Tree loose;
        tree_parse_error(&loose, "bad tree");
    });
    EXPECT_EQ(tree.category(), stop_exec);
    // The relay to exec_error still happens in this variant, but the tree is printed to the error
    // file in place of the log line about an invalid reference.
    EXPECT_NE(errors_.text().find("<tree>\n"), std::string::npos);
    EXPECT_EQ(log_.text().find("Invalid Tree reference"), std::string::npos);
    EXPECT_EQ(errors_.text().find("Catches RTException"), std::string::npos);
}
