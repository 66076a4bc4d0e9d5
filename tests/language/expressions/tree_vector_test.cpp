/*
 * Checks the growing lists of trees at three levels: a list, a table of lists and a list of
 * tables. Positions count from 1, and count (entries in use) is kept apart from capacity (slots
 * allocated). A list owns its trees unless it is released with false, copy duplicates them, and
 * take moves them and leaves the source empty.
 */
#include "language/expressions/tree_vector.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib/runtime/rt_exception.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_fixtures.h"

using namespace tree_test;

TEST(TreeVector, PushGrowsByTen) {
    TreeVector list;
    EXPECT_EQ(list.push(real(1)), 1);
    EXPECT_EQ(list.capacity(), 10);
    // Fills the first ten slots exactly. The eleventh push adds ten more, and the entries already
    // there must survive the move. push returns the position of the new entry.
    for (int i = 2; i <= 10; ++i) list.push(real(i));
    EXPECT_EQ(list.capacity(), 10);
    EXPECT_EQ(list.push(real(11)), 11);
    EXPECT_EQ(list.capacity(), 20);
    EXPECT_EQ(list[11]->val, 11);
    EXPECT_EQ(list[1]->val, 1);
    EXPECT_EQ(list[0], nullptr);
}

TEST(TreeVector, CreateOnlyWithoutStorage) {
    TreeVector list;
    list.create(3, 5);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.capacity(), 5);
    // Slot 5 is past the count but within the capacity, and reads as null.
    EXPECT_EQ(list[5], nullptr);
    try {
        list.create(1, 1);
        FAIL() << "no error";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "NEW treeVECTOR ALREADY ALLOCATED");
    }
    list.release(true);
    // Once the storage is released, create is allowed again. A capacity below the count is raised
    // to it, so 0 becomes 2.
    list.create(2, 0);
    EXPECT_EQ(list.capacity(), 2);
}

TEST(TreeVector, ResizeNeverShrinks) {
    TreeVector list;
    list.push(real(1));
    list.push(real(2));
    // Sets the count too: positions 3 to 30 now count as entries although they are null.
    list.resize(30, 0);
    EXPECT_EQ(list.capacity(), 30);
    EXPECT_EQ(list.count(), 30);
    EXPECT_EQ(list[2]->val, 2);
    EXPECT_EQ(list[30], nullptr);
    // Lowers the count but keeps the 30 slots.
    list.resize(2, 0);
    EXPECT_EQ(list.capacity(), 30);
    EXPECT_EQ(list.count(), 2);
}

TEST(TreeVector, ReplaceWithinCountOnly) {
    TreeVector list;
    list.push(real(1));
    list.replace(1, real(5));
    EXPECT_EQ(list[1]->val, 5);
    Owned outside(real(9));
    list.replace(2, outside.get());   // beyond count: the tree stays with the caller
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list[2], nullptr);
}

TEST(TreeVector, ReleaseWithoutTreesLeavesThemAlive) {
    // Declared before the list, so the list is destroyed first. Having dropped its pointer by
    // then, it cannot free the tree a second time.
    Owned kept(real(3));
    TreeVector list;
    list.push(kept.get());
    list.release(false);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_FALSE(list.has_storage());
    EXPECT_EQ(kept->val, 3);   // still alive: the sanitizer tree checks it
}

TEST(TreeVector, CopyIsDeepAndTakeEmptiesTheOther) {
    TreeVector a;
    a.push(bin(ops::addop, var("a", 1), real(1)));
    a.push(var("b", 2));
    TreeVector b;
    // The target already holds a tree. copy replaces it, so the count ends at 2 and not 3.
    b.push(real(7));
    b.copy(a);
    EXPECT_EQ(b.count(), 2);
    EXPECT_NE(b[1], a[1]);
    EXPECT_TRUE(Tree::same_tree(b[1], a[1]));
    TreeVector c;
    c.take(a);
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(a.count(), 0);
    EXPECT_FALSE(a.has_storage());
}

TEST(TreeVector, PrintDumpsEachTreeUnderItsIndex) {
    TreeVector list;
    list.push(var("a", 1));
    list.push(nullptr);
    test_support::TempFile file;
    list.print(file.get(), "terms");
    const std::string dashes = "----------------------------------------\n";
    EXPECT_EQ(file.text(), "terms[1]\n|        a\n" + dashes + "terms[2]\n|   (null)\n" + dashes);
}

TEST(TreeVector2, PushGrowsByAQuarterAndEight) {
    TreeVector2 table;
    EXPECT_EQ(table.push(), 1);
    EXPECT_EQ(table.capacity(), 8);
    table[1].push(real(1));
    // The capacity grows by a quarter of itself plus 8: from 0 to 8, then at the ninth push to 8 +
    // 2 + 8 = 18. push without an argument adds an empty list.
    for (int i = 2; i <= 8; ++i) table.push();
    EXPECT_EQ(table.push(), 9);
    EXPECT_EQ(table.capacity(), 18);
    EXPECT_EQ(table[1][1]->val, 1);   // the element moved with its trees
    EXPECT_EQ(table[9].count(), 0);
}

TEST(TreeVector2, CreateCopyTakeAndRelease) {
    TreeVector2 a;
    a.create(2, 0);
    a[1].push(var("a", 1));
    a[2].push(real(2));
    a[2].push(real(3));
    try {
        a.create(1, 0);
        FAIL() << "no error";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "NEW treeVECTOR ALREADY ALLOCATED");
    }
    TreeVector2 b;
    b.copy(a);
    EXPECT_EQ(b.count(), 2);
    EXPECT_EQ(b[2].count(), 2);
    EXPECT_NE(b[2][2], a[2][2]);
    EXPECT_EQ(b[2][2]->val, 3);
    TreeVector2 c;
    c.take(b);
    EXPECT_EQ(b.count(), 0);
    EXPECT_EQ(c[1].count(), 1);

    Owned kept(real(4));
    TreeVector2 d;
    d.push();
    d[1].push(kept.get());
    // The false must reach the inner lists as well, because the tree in d[1] belongs to kept.
    d.release(false);
    EXPECT_EQ(kept->val, 4);
}

TEST(TreeVector2, Print) {
    TreeVector2 table;
    table.push();
    table.push();
    table[2].push(var("a", 1));
    test_support::TempFile file;
    table.print(file.get(), "rows");
    // An empty inner list still prints its line with count 0, and trees follow only where there
    // are some.
    EXPECT_EQ(file.text(),
              "rows(2)\nrows[1](0)\nrows[2](1)\nrows[2][1]\n|        a\n----------------------------------------\n");
}

TEST(TreeVector3, ListsOfTables) {
    TreeVector3 cube;
    cube.create(1, 0);
    cube[1].push();
    cube[1][1].push(var("a", 1));
    // The table at position 1 must keep its trees when the outer storage grows.
    cube.resize(3, 0);
    EXPECT_EQ(cube.capacity(), 3);
    EXPECT_EQ(cube[1][1][1]->refname->c_str(), std::string("a"));
    test_support::TempFile file;
    // Brings the count back to 1 so that the two empty tables are not printed.
    cube.resize(1, 0);
    cube.print(file.get(), "L");
    EXPECT_EQ(file.text(), "L[1] : 1\nL[1](1)\nL[1][1](1)\nL[1][1][1]\n|        a\n"
                           "----------------------------------------\n");
    TreeVector3 other;
    other.take(cube);
    EXPECT_EQ(cube.count(), 0);
    EXPECT_EQ(other.count(), 1);
}
