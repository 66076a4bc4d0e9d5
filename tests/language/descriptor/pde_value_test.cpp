// The descriptor parser's semantic values: clearing frees nothing, the parser's move
// takes over texts and tree lists, and growing the stack keeps every field.
#include "language/descriptor/pde_value.h"

#include <gtest/gtest.h>

#include "language/expressions/tree.h"

namespace {

Tree* real_tree(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}

// A value with every field set; its trees are owned by the caller's list.
void fill(PDEValue& v, std::vector<Tree*>& made) {
    v.kind = PDEValue::kText;
    v.tag = '(';
    v.flag = 2;
    v.loc.set(nullptr, 3, 4, 5, 6);
    v.tree = made.emplace_back(real_tree(1));
    v.aux = made.emplace_back(real_tree(2));
    v.text = "name";
    v.number = 1.5;
    v.count = 7;
    v.index2 = 8;
    v.pair = {9, 10};
    v.number2 = 11;
    v.trees.push(real_tree(3));
    v.rows.push();
    v.rows[1].push(real_tree(4));
    v.numbers.push(12);
    v.numbers2.push(13);
}

void free_all(std::vector<Tree*>& made) {
    for (Tree*& t : made) Free_Tree(&t);
}

}  // namespace

// The action that consumed a value owns its trees: clear forgets them, and the value's
// destruction afterwards frees nothing of them.
TEST(PDEValue, ClearEmptiesEveryFieldAndFreesNothing) {
    std::vector<Tree*> made;
    {
        PDEValue v;
        fill(v, made);
        made.push_back(v.trees[1]);
        made.push_back(v.rows[1][1]);
        int text_limit = v.text.limit();
        v.clear();
        EXPECT_EQ(v.kind, 0);
        EXPECT_EQ(v.tag, 0);
        EXPECT_EQ(v.flag, 0);
        EXPECT_EQ(v.loc.start_line, 0);
        EXPECT_EQ(v.loc.end_column, 0);
        EXPECT_EQ(v.tree, nullptr);
        EXPECT_EQ(v.aux, nullptr);
        EXPECT_EQ(v.text.length(), 0);
        EXPECT_EQ(v.text.limit(), text_limit);
        EXPECT_EQ(v.number, 0);
        EXPECT_EQ(v.count, 0);
        EXPECT_EQ(v.index2, 0);
        EXPECT_EQ(v.pair.x, 0);
        EXPECT_EQ(v.number2, 0);
        EXPECT_EQ(v.trees.count(), 0);
        EXPECT_EQ(v.rows.count(), 0);
        EXPECT_EQ(v.rows[1].count(), 0);
        EXPECT_EQ(v.numbers.length(), 0);
        EXPECT_EQ(v.numbers2.length(), 0);
    }
    for (Tree* t : made) EXPECT_EQ(t->op, ops::realval);   // still alive
    free_all(made);
}

TEST(PDEValue, TheParsersMoveLeavesIndex2AndTheNumberLists) {
    std::vector<Tree*> made;
    PDEValue from, to;
    fill(from, made);
    to.move_from(from);
    EXPECT_EQ(to.kind, PDEValue::kText);
    EXPECT_EQ(to.tag, '(');
    EXPECT_EQ(to.flag, 2);
    EXPECT_EQ(to.loc.end_column, 6);
    EXPECT_EQ(to.tree, made[0]);
    EXPECT_EQ(to.aux, made[1]);
    EXPECT_EQ(to.text, "name");
    EXPECT_EQ(to.number, 1.5);
    EXPECT_EQ(to.count, 7);
    EXPECT_EQ(to.pair.y, 10);
    EXPECT_EQ(to.number2, 11);
    EXPECT_EQ(to.trees.count(), 1);
    EXPECT_EQ(to.rows.count(), 1);
    EXPECT_EQ(to.index2, 0);
    EXPECT_EQ(to.numbers.length(), 0);
    EXPECT_EQ(from.tree, nullptr);
    EXPECT_EQ(from.aux, nullptr);
    EXPECT_TRUE(from.text.empty());
    EXPECT_EQ(from.trees.count(), 0);
    EXPECT_EQ(from.rows.count(), 0);
    EXPECT_EQ(from.index2, 8);
    EXPECT_EQ(from.numbers.length(), 1);
    EXPECT_EQ(from.numbers2.length(), 1);
    free_all(made);
}

// A coordinate range or a definition index on the stack survives the stack's growth.
TEST(PDEValueStack, GrowingKeepsEveryFieldOfEveryValue) {
    std::vector<Tree*> made;
    PDEValueStack stack;
    stack.grow(3);
    for (int i = 0; i <= 3; ++i) {
        fill(stack[i], made);
        stack[i].count = i;
    }
    stack.grow(203);
    EXPECT_EQ(stack.capacity(), 203);
    for (int i = 0; i <= 3; ++i) {
        EXPECT_EQ(stack[i].count, i);
        EXPECT_EQ(stack[i].index2, 8);
        EXPECT_EQ(stack[i].text, "name");
        EXPECT_EQ(stack[i].tree, made[2 * i]);
        EXPECT_EQ(stack[i].trees.count(), 1);
        EXPECT_EQ(stack[i].rows[1].count(), 1);
        ASSERT_EQ(stack[i].numbers.length(), 1);
        EXPECT_EQ(stack[i].numbers[1], 12);
        EXPECT_EQ(stack[i].numbers2[1], 13);
    }
    EXPECT_EQ(stack[203].kind, 0);
    stack.grow(10);   // smaller: nothing changes
    EXPECT_EQ(stack.capacity(), 203);
    stack.release();
    EXPECT_EQ(stack.capacity(), 0);
    free_all(made);
}
