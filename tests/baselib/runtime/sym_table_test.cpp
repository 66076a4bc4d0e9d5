/*
 * Checks a height-balanced symbol tree and a nest of such trees by inserting entries and then
 * reading back their shape, lookups and dump. Nodes made with new pass to the table, which deletes
 * them on a duplicate insert or a clear. The entry destructor counts those deletions in one
 * counter shared by the tests, so a test that reads it must set it to zero first.
 */
#include "baselib/runtime/sym_table.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

namespace {

int g_deleted = 0;

// A derived entry, destroyed as itself by the table.
struct Entry : SymNode {
    // Takes the hash separately from the name, so a test can fix the order of nodes or force equal
    // hashes.
    Entry(const char* name, uint32_t hash) : SymNode(BString(name), hash) {}
    explicit Entry(const char* name) : SymNode(BString(name)) {}
    ~Entry() override { ++g_deleted; }
};

// The height of a subtree, checking every balance on the way.
int checked_height(const SymNode* node, bool& consistent) {
    // An empty side has height 0, so a leaf has height 1 and must be marked even.
    if (!node) return 0;
    int less = checked_height(node->less(), consistent);
    int greater = checked_height(node->greater(), consistent);
    int expected = less == greater ? SymNode::even : (less > greater ? SymNode::less_high : SymNode::greater_high);
    // The flag is only ever cleared, so one bad node anywhere in the tree is still known at the
    // root.
    if (std::abs(less - greater) > 1 || node->balance() != expected) consistent = false;
    return 1 + std::max(less, greater);
}

}  // namespace

TEST(SymTable, StaysBalancedWhateverTheInsertionOrder) {
    const int n = 1000;
    for (int order = 0; order < 3; ++order) {
        SymTable table;
        for (int i = 0; i < n; ++i) {
            // 379 and 1000 share no factor, so the third order runs 0, 379, 758, 137 and so on,
            // reaching every key once.
            int k = order == 0 ? i : (order == 1 ? n - 1 - i : (i * 379) % n);
            std::string name = "v" + std::to_string(k);
            table.insert(new Entry(name.c_str(), static_cast<uint32_t>(k)));
        }
        bool consistent = true;
        int height = checked_height(table.root(), consistent);
        EXPECT_TRUE(consistent) << order;
        EXPECT_LE(height, 15) << order;   // 1.44 log2(n) for a height-balanced tree
        for (int k = 0; k < n; k += 37) {
            std::string name = "v" + std::to_string(k);
            ASSERT_NE(table.find(BString(name.c_str()), static_cast<uint32_t>(k)), nullptr) << name;
        }
        // The entry v1 was stored with hash 1, so a matching name alone must not find it.
        EXPECT_EQ(table.find(BString("v1"), 2), nullptr);
    }
}

TEST(SymTable, EqualHashesAreOrderedByName) {
    SymTable table;
    SymNode* longer = table.insert(new Entry("alpha", 7));
    SymNode* shorter = table.insert(new Entry("zed", 7));
    EXPECT_EQ(table.find(BString("alpha"), 7), longer);
    EXPECT_EQ(table.find(BString("zed"), 7), shorter);
    EXPECT_EQ(longer->less(), shorter);   // the shorter name compares less
}

TEST(SymTable, InsertingAPresentNameKeepsTheFirstNode) {
    g_deleted = 0;
    SymTable table;
    SymNode* first = table.insert(new Entry("x"));
    SymNode* again = table.insert(new Entry("x"));
    EXPECT_EQ(again, first);
    // The insert itself deleted the rejected node, so a caller must go on with the returned
    // pointer, not the one passed in.
    EXPECT_EQ(g_deleted, 1);
    table.clear();
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(table.root(), nullptr);
}

TEST(SymTable, DumpWritesOneLinePerNode) {
    SymTable table;
    // b becomes the root and a, with the smaller hash, its less child, so the dump writes the
    // parent first.
    table.insert(new Entry("b", 2));
    table.insert(new Entry("a", 1));
    TempFile out;
    SymNode::dump(table.root(), out.get(), 0);
    std::string text = test_support::mask_addresses(out.text());
    // null children print as "(nil)" padded to the address width
    EXPECT_EQ(text, "%p hash=       2  (%p,   %p)  0 1  %p|b\n%p hash=       1  (   %p,   %p)  1 0  %p|a\n");
}

TEST(SymTableNest, FindsTheInnermostDefinition) {
    SymTableNest nest;
    EXPECT_EQ(nest.unnest(), nullptr);
    EXPECT_EQ(nest.depth(), 0);
    SymTable* outer = nest.nest();
    SymNode* outer_x = outer->insert(new Entry("x"));
    SymTable* inner = nest.nest();
    SymNode* inner_x = inner->insert(new Entry("x"));
    EXPECT_EQ(nest.find(BString("x"), BString("x").hash()), inner_x);
    // The table returned is the one that is now innermost, not the one left.
    EXPECT_EQ(nest.unnest(), outer);
    EXPECT_EQ(nest.find(BString("x"), BString("x").hash()), outer_x);
}

TEST(SymTableNest, GrowsByTenAndReleasesWithEntries) {
    SymTableNest nest;
    SymTable* tables[11];
    for (int i = 0; i < 10; ++i) tables[i] = nest.nest();
    EXPECT_EQ(nest.capacity(), 10);
    tables[10] = nest.nest();
    EXPECT_EQ(nest.capacity(), 20);
    // Tables are numbered from 1, and growing the storage must not change their pointers.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(nest.table(i + 1), tables[i]);
    LogCapture quiet;
    ErrorFileCapture errors;
    // A release without force is refused while tables are nested, and the forced one after it must
    // still work.
    EXPECT_THROW(nest.release(false), RTException);
    nest.release(true);
    EXPECT_EQ(nest.depth(), 0);
    EXPECT_EQ(nest.capacity(), 0);
    nest.release(false);   // without storage: silent
    EXPECT_NE(nest.nest(), nullptr);
    EXPECT_EQ(nest.depth(), 1);
    try {
        nest.resize();
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "RESIZE SymTableNest");
    }
}
