/*
 * These tests cover the growable string list, the list of such lists, and the bounded history of
 * recent texts. Entries are numbered from 1, and the two helpers copy a container into standard
 * strings so that whole contents can be compared in one expectation. Most tests run a sequence of
 * changes on one object, so an inserted or reordered call alters every expectation after it.
 */
#include "baselib/runtime/bstring_vector.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/capture.h"

using test_support::TempFile;

namespace {

std::vector<std::string> texts(const BStringVector& v) {
    std::vector<std::string> out;
    for (int i = 1; i <= v.length(); ++i) out.push_back(v[i].c_str());
    return out;
}

// Position 1 is the newest entry, so the result reads from newest to oldest.
std::vector<std::string> recent(const BStringHistory& h) {
    std::vector<std::string> out;
    for (int i = 1; i <= h.length(); ++i) out.push_back(h.at(i).c_str());
    return out;
}

}  // namespace

TEST(BStringVector, PushGrowsByAQuarterPlusTen) {
    BStringVector v;
    std::vector<int> capacities;
    for (int i = 0; i < 30; ++i) {
        v.push_text(std::to_string(i).c_str());
        // Only changes of capacity are recorded. Each growth adds a quarter, rounded down, plus
        // ten: 0 to 10, then 10 + 2 + 10 = 22, then 22 + 5 + 10 = 37.
        if (capacities.empty() || capacities.back() != v.capacity()) capacities.push_back(v.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{10, 22, 37}));
    EXPECT_STREQ(v[30].c_str(), "29");
}

TEST(BStringVector, FindOrPushFillsTheFirstEmptyEntry) {
    BStringVector v;
    for (const char* t : {"a", "b", "", "d", "e"}) v.push_text(t);
    // An existing text gives its own position. A new one takes the first empty entry, here 3, and
    // is appended only when no empty entry is left, which is why "y" lands at 6.
    EXPECT_EQ(v.find_or_push(BString("z")), 3);
    EXPECT_EQ(v.find_or_push(BString("d")), 4);
    EXPECT_EQ(v.find_or_push(BString("y")), 6);
    EXPECT_EQ(v.find_nocase(BString("E")), 5);
    // Blanking empties the entry but keeps its place, so the positions of the others stay valid.
    v.blank(BString("a"));
    EXPECT_EQ(v[1].length(), 0);
}

TEST(BStringVector, SortedInsertionRemovalAndSwaps) {
    BStringVector v;
    for (const char* t : {"bb", "a", "ccc"}) v.insert_sorted(BString(t));
    // A text already present is not inserted again. The order is the string type's own, length
    // first, so "zz" later goes between "bb" and "ccc".
    v.insert_sorted(BString("a"));
    EXPECT_EQ(texts(v), (std::vector<std::string>{"a", "bb", "ccc"}));
    v.insert_sorted(BString("zz"));
    EXPECT_EQ(texts(v), (std::vector<std::string>{"a", "bb", "zz", "ccc"}));
    v.remove(BString("bb"));
    v.remove(BString("absent"));
    EXPECT_EQ(texts(v), (std::vector<std::string>{"a", "zz", "ccc"}));
    v.swap(1, 3);
    // Position 9 does not exist, and the call leaves the list as it was; remove_at(0) below
    // behaves the same way.
    v.swap(1, 9);
    EXPECT_EQ(texts(v), (std::vector<std::string>{"ccc", "zz", "a"}));
    v.sort();
    EXPECT_EQ(texts(v), (std::vector<std::string>{"a", "zz", "ccc"}));
    v.remove_at(1);
    v.remove_at(0);
    EXPECT_EQ(texts(v), (std::vector<std::string>{"zz", "ccc"}));
    BStringVector other;
    other.push_text("ccc");
    other.push_text("q");
    // Merging appends only the texts that are missing: "ccc" is already there, so just "q" is
    // added.
    v.merge(other);
    EXPECT_EQ(texts(v), (std::vector<std::string>{"zz", "ccc", "q"}));
    BStringVector copy;
    copy.copy(v);
    EXPECT_EQ(texts(copy), texts(v));
    v.push(v[1]);   // an entry of the vector itself, while it grows
    EXPECT_STREQ(v[v.length()].c_str(), "zz");
}

TEST(BStringVector, Prints) {
    BStringVector v;
    v.push_text("x");
    v.push_text("yy");
    TempFile file;
    v.print(file.get(), "names", "\n");
    EXPECT_EQ(file.text(), "\n        names(2)\n    1 | x\n    2 | yy\n");
    BStringVector2 nest;
    nest.push(v);
    TempFile nested;
    nest.print(nested.get(), "n");
    // The blank line after "n[1]" comes from the inner list, whose own output begins with a line
    // break.
    EXPECT_EQ(nested.text(), "\n n\n  n[1]\n\n        n(2)\n    1 | x\n    2 | yy\n");
}

TEST(BStringHistory, KeepsTheMostRecentFirst) {
    BStringHistory h(3, 0, 3);
    for (const char* t : {"a", "b", "c", "d"}) h.push(BString(t), false);
    EXPECT_EQ(recent(h), (std::vector<std::string>{"d", "c", "b"}));
    // A text already held moves to the front instead of being stored twice, so nothing is dropped.
    // Pushing the newest text again changes nothing.
    h.push(BString("b"), false);
    EXPECT_EQ(recent(h), (std::vector<std::string>{"b", "d", "c"}));
    h.push(BString("b"), false);
    EXPECT_EQ(recent(h), (std::vector<std::string>{"b", "d", "c"}));
}

TEST(BStringHistory, MovesAnEntryForwardBeforeTheRingWraps) {
    BStringHistory h(4, 0, 4);
    for (const char* t : {"a", "b", "c"}) h.push(BString(t), false);
    h.push(BString("a"), false);
    EXPECT_EQ(recent(h), (std::vector<std::string>{"a", "c", "b"}));
}

TEST(BStringHistory, DuplicatesAllowed) {
    BStringHistory h(3, 0, 3);
    for (const char* t : {"a", "b", "c"}) h.push(BString(t), true);
    // With duplicates allowed, "b" is added while an older "b" stays, and the oldest entry, "a",
    // falls out.
    h.push(BString("b"), true);
    EXPECT_EQ(recent(h), (std::vector<std::string>{"b", "c", "b"}));
    h.push(BString("b"), true);   // the oldest copy is the one replaced
    EXPECT_EQ(recent(h), (std::vector<std::string>{"b", "b", "c"}));
}

TEST(BStringHistory, AfterTwoRoundsTheNewestIsTheLastPushed) {
    BStringHistory h(3, 0, 3);
    // Six pushes fill the three places exactly twice, so the newest entry sits just before the
    // point where the ring wraps.
    for (int i = 0; i < 6; ++i) h.push(BString(std::to_string(i).c_str()), false);
    EXPECT_STREQ(h.at(1).c_str(), "5");
    // A position beyond the stored entries yields an empty text rather than an error.
    EXPECT_STREQ(h.at(9).c_str(), "");
}
