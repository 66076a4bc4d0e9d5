/*
 * Checks the trace stack on local objects and, through TRACE scopes, on the running thread's own
 * stack. Entries are stored from the highest index down, so the newest is at top and the depth is
 * capacity minus top. The stack keeps pointers, not text, so a pushed name must stay in place
 * while its entry is in use. Tests on the thread's own stack must bring it back to its former
 * depth, because later tests share it.
 */
#include "baselib/runtime/trace_stack.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;

namespace {

const char kA[] = "A";
const char kB[] = "B";
const char kBAgain[] = "B";   // the same text at another address

void traced_raise() {
    TRACE("Tests::traced_raise");
    throw RTException::RTException_category(stop_close);
}

}  // namespace

TEST(TraceStack, FirstPushGrowsAnEmptyStackToSixtyFourSlots) {
    TraceStack stack;
    EXPECT_EQ(stack.capacity(), 0);
    EXPECT_STREQ(stack.chain_text(5), "*NO TRACEBACK DATA*");
    EXPECT_STREQ(stack.called_from_text(5), "*NO TRACEBACK DATA*");
    stack.push(kA);
    EXPECT_EQ(stack.capacity(), 64);
    EXPECT_EQ(stack.top(), 63);
    EXPECT_EQ(stack.entry(63), kA);
}

TEST(TraceStack, PushOnAFullStackMovesEntriesUpInOrder) {
    TraceStack stack;
    // Sized up front: growing the vector later could move the characters of short strings and
    // leave dangling pointers in the stack.
    std::vector<std::string> names(65);
    for (int i = 0; i < 64; ++i) {
        names[i] = "op" + std::to_string(i);
        stack.push(names[i].c_str());
    }
    EXPECT_EQ(stack.top(), 0);
    names[64] = "op64";
    stack.push(names[64].c_str());
    EXPECT_EQ(stack.capacity(), 128);
    EXPECT_EQ(stack.top(), 63);
    EXPECT_EQ(stack.entry(63), names[64].c_str());
    // The 64 old entries move from 0..63 to 64..127: names[0] ends at 127 and names[63] at 64,
    // just above the new entry.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(stack.entry(127 - i), names[i].c_str()) << i;
}

TEST(TraceStack, HoldsEightThousandOneHundredNinetyTwoEntriesAndNoMore) {
    LogCapture log;
    ErrorFileCapture err;
    TraceStack stack;
    for (int i = 0; i < TraceStack::kLimit; ++i) stack.push(kA);
    EXPECT_EQ(stack.depth(), 8192);
    try {
        stack.push(kB);
        FAIL() << "no overflow";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "TRACEBACK OVERFLOW.");
    }
    EXPECT_EQ(stack.depth(), 8192);
    EXPECT_EQ(stack.entry(stack.top()), kA);
}

TEST(TraceStack, LeavingMatchesNamesByAddressNotText) {
    LogCapture log;
    ErrorFileCapture err;
    TraceStack stack;
    stack.push(kA);
    stack.push(kB);
    try {
        stack.leave(kBAgain);
        FAIL() << "no stack error";
    } catch (const RTException& e) {
        EXPECT_EQ(mask_addresses(e.message()), "STACK ERROR LEAVING %p(%p)B\nTOP ENTRY IS (%p)B");
    }
    EXPECT_EQ(stack.depth(), 2);
    EXPECT_EQ(stack.entry(stack.top()), kB);
    stack.leave(kB);
    stack.leave(kA);
    EXPECT_EQ(stack.depth(), 0);
    // An emptied stack gives an empty text; the no-data text appears for a stack without any
    // capacity yet.
    EXPECT_STREQ(stack.chain_text(5), "");
}

TEST(TraceStack, TracebackFoldsRunsAndStopsAfterNPlusOneLines) {
    TraceStack stack;
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back("Op::n" + std::to_string(i));
    for (int i = 0; i < 3; ++i) stack.push(kB);
    stack.push(kA);
    EXPECT_STREQ(stack.traceback_text(), "-----Called from A\n(  3)Called from B\n");
    for (auto& n : names) stack.push(n.c_str());
    std::string text = stack.called_from_text(2);
    // A count of 2 gives three lines here, but two names in chain_text.
    EXPECT_EQ(text, "-----Called from Op::n19\n-----Called from Op::n18\n-----Called from Op::n17\n");
    EXPECT_STREQ(stack.chain_text(2), "<-Op::n19 <-Op::n18 ");
}

TEST(TraceStack, TextsStayBelowTheLimitWhateverTheNameLength) {
    TraceStack stack;
    std::string longname(700, 'n');
    // From the top: long, A, long. The chain takes 703 + 4 characters and the traceback 718 + 19;
    // the third entry would bring them to 1410 and 1455, and is left out whole, not cut.
    for (int i = 0; i < 3; ++i) stack.push(i == 1 ? kA : longname.c_str());
    std::string chain = stack.chain_text(3);
    EXPECT_EQ(chain, "<-" + longname + " <-A ");
    std::string traceback = stack.traceback_text();
    EXPECT_EQ(traceback, "-----Called from " + longname + "\n-----Called from A\n");
}

TEST(TraceStack, ANewThreadsStackCopiesItsCreators) {
    TraceStack creator;
    creator.push(kB);
    creator.push(kA);
    TraceStack copy(creator);
    EXPECT_EQ(copy.depth(), 2);
    EXPECT_EQ(copy.entry(copy.top()), kA);
    copy.leave(kA);
    EXPECT_EQ(creator.depth(), 2);
}

TEST(TraceScope, UnwindingLeavesTheThreadsStackAsItWas) {
    LogCapture log;
    TraceStack* stack = find_thread_context(-1)->trace;
    int depth = stack->depth();
    EXPECT_THROW(traced_raise(), RTException);
    EXPECT_EQ(stack->depth(), depth);
}

TEST(TraceScope, AMismatchDuringUnwindingIsLoggedNotFatal) {
    LogCapture log;
    TraceStack* stack = find_thread_context(-1)->trace;
    int depth = stack->depth();
    try {
        TRACE("Tests::scope");
        stack->push(kA);   // left behind by a faulty operation
        // The scope's destructor now finds A on top instead of its own name. An exception leaving
        // it during unwinding would call std::terminate, so the error is logged and both entries
        // stay.
        throw RTException::RTException_category(stop_close);
    } catch (const RTException&) {
    }
    EXPECT_NE(log.text().find("UNCLE: STACK ERROR LEAVING"), std::string::npos);
    stack->leave(kA);
    EXPECT_EQ(stack->depth(), depth + 1);   // the scope's own entry stayed, under A
    // Drops the stranded scope entry by setting top to capacity minus depth, for example 64 - 0 =
    // 64 on a 64-slot stack that was empty before.
    stack->restore_top(stack->capacity() - depth);
}

TEST(TraceStack, TraceAllListsEveryThreadsTraceback) {
    LogCapture log;
    test_support::TempFile file;
    {
        TRACE("Tests::trace_all");
        trace_all(file.get());
    }
    std::string text = mask_addresses(file.text());
    EXPECT_EQ(text.rfind("\n\n TRACE_ALL(", 0), 0u);
    // Matches only while this scope is the thread's sole entry: one left behind by an earlier test
    // would be listed before the Table line.
    EXPECT_NE(text.find("Thread 0\n-----Called from Tests::trace_all\nTable %p\n\n"), std::string::npos) << text;
}
