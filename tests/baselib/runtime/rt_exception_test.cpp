/*
 * Checks how an RTException is built, logged, copied and reported, and how the trap functions
 * raise one. Constructing an exception writes to the log, and the traps also write to the error
 * file, so the tests capture both and then compare the captured text with what the exception
 * carries. Addresses differ from run to run and are masked where a whole line is compared. The
 * errno of a system error is taken at construction, which makes the order of those steps part of
 * the test.
 */
#include "baselib/runtime/rt_exception.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "baselib/runtime/trace_stack.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;
using test_support::TempFile;

namespace {

// Gives what report writes to the file it is handed. The log is captured as well because report
// sends its header there too.
std::string report_text(const RTException& e) {
    TempFile file;
    LogCapture log;
    e.report(file.get(), "Tester");
    return file.text();
}

void operation_a() {
    TRACE("A");
    // The percent sign checks that the text is written as it stands and not used as a format
    // string.
    rt_trap("50% done");
}

// Calling it with 3 nests three entries of B with A on top, and A then raises. With 0 or less it
// just returns.
void operation_b(int depth) {
    TRACE("B");
    if (depth > 1) operation_b(depth - 1);
    if (depth == 1) operation_a();
}

}  // namespace

TEST(RTException, ReportNamesTheCategoryAsTheTableSays) {
    struct Case { int category; const char* first_line; };
    // Category 1 is reported without a name, and 7, which has no row of its own, takes the name of
    // the end row, "no_more". Just the start of the line is compared, as addresses follow.
    const Case cases[] = {
        {1, "Tester Catches RTException (1,"},
        {2, "Tester Catches RTException sys_err(2,"},
        {100, "Tester Catches RTException stop_parse(100,"},
        {108, "Tester Catches RTException stop_now(108,"},
        {255, "Tester Catches RTException stop_quit(255,"},
        {7, "Tester Catches RTException no_more(7,"},
    };
    for (const auto& c : cases) {
        LogCapture quiet;
        RTException e = RTException::RTException_category(c.category);
        EXPECT_EQ(report_text(e).rfind(c.first_line, 0), 0u) << c.category;
    }
}

TEST(RTException, ReportWritesMessageAndTracebackAfterTheHeader) {
    LogCapture quiet;
    RTException e("disk full", stop_exec);
    std::string text = mask_addresses(report_text(e));
    EXPECT_EQ(text, "Tester Catches RTException (1,%p,%p)\nerrmsg: disk full\nTraceback:\n" +
                        std::string(e.traceback()) + "\n");
}

// The log gets the header twice: once as a stamped log line, hence the blank before "Tester", and
// once as plain text at the start of a line, because the log is also the file handed in.
TEST(RTException, ReportToTheLogStreamWritesTheHeaderTwice) {
    LogCapture log;
    RTException e = RTException::RTException_category(101);
    e.report(log_stream(), "Tester");
    std::string text = mask_addresses(log.text());
    EXPECT_NE(text.find(" Tester Catches RTException stop_close(101,%p,%p)\n"), std::string::npos);
    EXPECT_NE(text.find("\nTester Catches RTException stop_close(101,%p,%p)\n"), std::string::npos);
}

TEST(RTException, ConstructionIsLogged) {
    LogCapture log;
    RTException e("bad size", stop_parse);
    std::string text = mask_addresses(log.text());
    // The match at position 0 shows that this line has no thread and time stamp in front, unlike a
    // line from log_message.
    EXPECT_EQ(text.rfind("Construct RTException (Cat 100) Thread 0 msg=%p bad size\n", 0), 0u) << text;
    EXPECT_NE(text.find("  Trace " + std::string(e.traceback()) + "\n"), std::string::npos);
    EXPECT_STREQ(e.message(), "bad size");
}

TEST(RTException, SystemErrorCarriesTheErrnoOfConstruction) {
    LogCapture log;
    errno = ENOENT;
    RTException e("Cannot open t.tbl", sys_err);
    // errno is wiped after construction, so the checks pass only if the number and its text were
    // taken in the constructor. A caller may therefore make other system calls before reading
    // them.
    errno = 0;
    EXPECT_EQ(e.saved_errno(), ENOENT);
    EXPECT_EQ(std::string(e.message()), std::string("Cannot open t.tbl\n") + std::strerror(ENOENT));
    EXPECT_NE(log.text().find("Construct RTException sys_err 2 Thread 0\n"), std::string::npos);
}

// An exception made from a category alone has null for message and traceback, so callers must be
// ready for null pointers. System errors differ: their message is the text for errno, and they
// carry a traceback.
TEST(RTException, CategoryOnlyFormsCarryNoTextsExceptForSystemErrors) {
    LogCapture log;
    RTException close = RTException::RTException_category(stop_close);
    EXPECT_EQ(close.message(), nullptr);
    EXPECT_EQ(close.traceback(), nullptr);
    EXPECT_NE(log.text().find("Construct RTException (Cat 101) Thread 0\n"), std::string::npos);

    errno = EACCES;
    RTException sys = RTException::RTException_category(sys_err);
    EXPECT_STREQ(sys.message(), std::strerror(EACCES));
    EXPECT_NE(sys.traceback(), nullptr);
}

TEST(RTException, FromKeepsTheOriginAsTraceback) {
    LogCapture log;
    RTException e = RTException::RTException_from(nullptr, "worker 3", stop_exec);
    // A null message is turned into an empty text here, whereas the form with just a category
    // leaves it null.
    EXPECT_STREQ(e.message(), "");
    EXPECT_STREQ(e.traceback(), "worker 3");
    EXPECT_NE(log.text().find("Construct RTException (1)\nFrom worker 3\n"), std::string::npos);
}

TEST(RTException, ClearEmptiesOnlyThisCopy) {
    LogCapture log;
    RTException a("kept", stop_exec);
    // The copy has the same texts as the original, so clearing it must not take them away from the
    // other holder.
    RTException b = a;
    b.clear();
    EXPECT_EQ(b.category(), 0);
    EXPECT_EQ(b.message(), nullptr);
    EXPECT_STREQ(a.message(), "kept");
}

TEST(RTException, CategoryIndexFindsRowsOrTheEndRow) {
    EXPECT_EQ(rt_category_index(1), 0);
    EXPECT_EQ(rt_category_index(255), 2);
    EXPECT_EQ(rt_category_index(108), 11);
    // A category that is not in the table gives the index of the end row, not a negative number,
    // so the result can be used as an index without a check.
    EXPECT_EQ(rt_category_index(7), 12);
}

TEST(Traps, TrapWritesTextVerbatimAndTheTracebackFoldsRepeats) {
    LogCapture log;
    ErrorFileCapture err;
    try {
        operation_b(3);
        FAIL() << "no trap";
    } catch (const RTException& e) {
        EXPECT_EQ(e.category(), stop_exec);
        EXPECT_STREQ(e.message(), "50% done");
        std::string traceback = e.traceback();
        // The traceback folds neighbouring equal entries into one line with a count, so three
        // calls of B become "(  3)Called from B". The error file lists them one by one instead.
        EXPECT_EQ(traceback.rfind("-----Called from A\n(  3)Called from B\n", 0), 0u) << traceback;
    }
    EXPECT_EQ(err.text().rfind("TRAP: 50% done\n<-A <-B <-B <-B ", 0), 0u) << err.text();
    EXPECT_EQ(log.text().rfind("TRAP: 50% done\n", 0), 0u);
}

TEST(Traps, UncleLogsThroughTheLogAndTheErrorFile) {
    LogCapture log;
    ErrorFileCapture err;
    EXPECT_THROW(rt_uncle("lock misuse"), RTException);
    EXPECT_EQ(err.text(), "UNCLE: lock misuse\n");
    // The blank before UNCLE comes from the stamp of a log line; the error file gets the bare
    // text.
    EXPECT_NE(log.text().find(" UNCLE: lock misuse\n"), std::string::npos);
}

TEST(Traps, RangeErrorTexts) {
    struct Case { std::function<void()> raise; const char* message; };
    // A null second name is printed as "(null)", but a null first name drops the whole part after
    // the size, even when the second name is given.
    const Case cases[] = {
        {[] { index_error(5, 4, "LVector", "cells"); }, "Index Error [5] of 4 in LVector (cells)"},
        {[] { index_error(0, 4, "LVector", nullptr); }, "Index Error [0] of 4 in LVector (null)"},
        {[] { index_error(-1, 0, nullptr, "cells"); }, "Index Error [-1] of 0"},
        {[] { length_error(3, 7, "DVector::add"); }, "Length Error 3:7 in DVector::add"},
    };
    LogCapture log;
    ErrorFileCapture err;
    for (const auto& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << c.message;
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), c.message);
        }
    }
}

// Raises long messages on eight threads at once and compares each with a text formatted from the
// thread's own values. A buffer shared between threads would mix them up, and the 3000 added
// characters make such a clash likelier. Mismatches are counted atomically and checked after the
// joins.
TEST(RTException, ConcurrentRaisersKeepTheirOwnMessages) {
    LogCapture log;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            ErrorFileCapture err;
            std::string mine = "thread " + std::to_string(t) + std::string(3000, 'x');
            for (int i = 0; i < 50; ++i) {
                try {
                    length_error(t, i, mine.c_str());
                } catch (const RTException& e) {
                    if (std::string(e.message()) != format_text("Length Error %d:%d in %s", t, i, mine.c_str()))
                        ++wrong;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}
