/*
 * Checks the state of a Modifier as it is built, after a reset, and when it has no run context.
 * The object holds a pointer to the caller's context pointer, so it follows the caller when the
 * context is exchanged. A reset binds it to a new context, region and stage and clears the flags,
 * counters and argument classes, but leaves the FIT list for the caller to read.
 */
#include <gtest/gtest.h>

#include "baselib/runtime/thread_table.h"
#include "language/expressions/modifier.h"
#include "language/expressions/simplifier_fixtures.h"

using namespace tree_test;

namespace {

TEST(Modifier, StartsEmptyAndBoundToTheCallersContextPointer) {
    FakeRun first;
    AnalysisContext* context = &first;
    Modifier modifier(&context, 7, 2);
    EXPECT_EQ(modifier.region, 7);
    EXPECT_EQ(modifier.stage, 2);
    EXPECT_EQ(modifier.calldepth, 0);
    EXPECT_EQ(modifier.depth, 0);
    EXPECT_EQ(modifier.nintercept, 0);
    EXPECT_EQ(modifier.inlinefuncs, 0);
    EXPECT_EQ(modifier.markparams, 0);
    EXPECT_EQ(modifier.fitlist.length(), 0);
    EXPECT_EQ(modifier.argclasses.length(), 0);
    EXPECT_EQ(modifier.classcalls.length(), 0);
    // The modifier takes the index of the thread context that a lookup with -1 gives at this
    // moment.
    EXPECT_EQ(modifier.thread, find_thread_context(-1)->index);
    EXPECT_EQ(modifier.context(), &first);
    // A context replaced behind the object is seen at once.
    FakeRun second;
    context = &second;
    EXPECT_EQ(modifier.context(), &second);
}

TEST(Modifier, ResetClearsTheCallStateButKeepsTheFitList) {
    Modifier modifier(nullptr, 0, 0);
    // A null address is accepted and reads as no context, so the object can exist before a run
    // does.
    EXPECT_EQ(modifier.context(), nullptr);
    modifier.fitlist.push(3);
    modifier.classcalls.push(5);
    // An inner list has to exist before entry 1 can be written, as the lists count from 1.
    modifier.argclasses.push_empty();
    modifier.argclasses[1].push(Varex);
    modifier.inlinefuncs = modifier.markparams = modifier.simpflag = 1;
    modifier.calldepth = 4;
    modifier.depth = 9;
    modifier.nintercept = 2;
    modifier.iparams[1] = modifier.ivars[2] = modifier.icoords[3] = 8;
    FakeRun run;
    AnalysisContext* context = &run;
    modifier.reset(&context, 3, 1);
    EXPECT_EQ(modifier.context(), &run);
    EXPECT_EQ(modifier.region, 3);
    EXPECT_EQ(modifier.stage, 1);
    EXPECT_EQ(modifier.inlinefuncs + modifier.markparams + modifier.simpflag, 0);
    EXPECT_EQ(modifier.calldepth + modifier.depth + modifier.nintercept, 0);
    EXPECT_EQ(modifier.iparams[1] + modifier.ivars[2] + modifier.icoords[3], 0);
    EXPECT_EQ(modifier.classcalls.length(), 0);
    EXPECT_EQ(modifier.argclasses.length(), 0);
    EXPECT_GE(modifier.argclasses.capacity(), 1);   // storage kept for the next pass
    ASSERT_EQ(modifier.fitlist.length(), 1);
    EXPECT_EQ(modifier.fitlist[1], 3);
}

// Without a run context every SELECT switch reads as off.
TEST(Modifier, WithoutARunContextTheSwitchesAreOff) {
    FakeNames names;
    // With no run to supply them, the names for printing the tree come from this scope, which has
    // to outlive the notation call.
    TreeNamesScope scope(&names);
    Modifier modifier(nullptr, 0, 0);
    uint8_t changed = 0;
    // The factor u, common to both products, is not pulled out here.
    Owned sum(modifier.simplify(add(mul(X(), u()), mul(Y(), u())), changed));
    EXPECT_EQ(notation(sum.get()), "(X*u)+(Y*u)");
}

}  // namespace
