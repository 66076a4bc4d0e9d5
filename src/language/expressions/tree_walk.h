// Tree walks that do not recurse level by level. A descriptor can hold a sum of tens of
// thousands of terms, one tree level each, and a walk that took one call frame (or one
// trace entry) per level would run out of either.
//
// WalkStack holds the pending work of such a walk. Its first entries live inside the
// object, so the walks of the small trees that make up most of a run allocate nothing;
// a deep or wide tree spills into the heap.
//
// visit_leaves_first visits every node of a tree after its leaves (post-order) with an
// explicit stack.
//
// walk_left_chain serves the recursive walks of the analysis, whose rules are easiest
// to read as recursion: it takes the one shape a descriptor makes deep, a chain of
// binary operators down the first leaves (a + b + c + ... or a*b*c*...), in a loop.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "language/expressions/tree.h"

template <class Item, std::size_t InlineCount = 64>
class WalkStack {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    void push(const Item& item) {
        if (size_ < InlineCount)
            inline_[size_] = item;
        else
            spilled_.push_back(item);
        ++size_;
    }

    Item& top() { return size_ <= InlineCount ? inline_[size_ - 1] : spilled_.back(); }

    Item pop() {
        Item item = top();
        if (size_ > InlineCount) spilled_.pop_back();
        --size_;
        return item;
    }

private:
    std::array<Item, InlineCount> inline_;   // filled by push; never read before
    std::vector<Item> spilled_;
    std::size_t size_ = 0;
};

// A node with two leaves of the binary group: a link of a chain.
inline bool binary_link(const Tree* t) { return t && t->group == binops && t->nleaf == 2; }

// Walks the chain of links (is_link) that starts at top, itself a link, down the first
// leaves: leaf(slot) for the first leaf of the lowest link, then for each link from the
// lowest up, leaf(slot) for its second leaf and merge(link). That is the order a
// recursive walk that treats both leaves and then the node would take; the links stay
// in place.
template <class IsLink, class Leaf, class Merge>
void walk_left_chain(Tree* top, IsLink is_link, Leaf leaf, Merge merge) {
    WalkStack<Tree*> links;
    for (Tree* t = top; is_link(t); t = t->left) links.push(t);
    leaf(links.top()->left);
    while (!links.empty()) {
        Tree* link = links.pop();
        leaf(link->right);
        merge(link);
    }
}

// Calls visit(node) for every node of the tree, each after the leaves in its slots 1 to
// nleaf, in slot order. visit may rewrite the node it is given (its leaves are done).
template <class Node, class Visit>
void visit_leaves_first(Node* tree, Visit visit) {
    if (!tree) return;
    struct Open {
        Node* node;
        int next_leaf;
    };
    WalkStack<Open> open;
    open.push({tree, 1});
    while (!open.empty()) {
        Open& top = open.top();
        if (top.next_leaf <= top.node->nleaf) {
            Node* leaf = top.node->leaf(top.next_leaf++);
            if (leaf) open.push({leaf, 1});
            continue;
        }
        Node* node = top.node;
        open.pop();
        visit(node);
    }
}
