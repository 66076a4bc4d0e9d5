// Tree vectors: TreeVector, the 1-based growable list of owned expression trees (the
// terms of an equation, plot expressions, ARRAY elements, per-region definitions);
// TreeVector2, a 1-based list of TreeVectors (a ragged table: MATRIX rows, per-layer
// definitions); TreeVector3, a list of TreeVector2s. Slot 0 exists and stays empty.
// Releasing a list may free its trees. Lists are embedded by value in their owners.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

struct Tree;

class TreeVector {
public:
    static constexpr int kGrowth = 10;   // push on a full list: capacity + 10

    TreeVector() = default;
    TreeVector(TreeVector&& other) noexcept { take(other); }
    TreeVector& operator=(TreeVector&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }
    TreeVector(const TreeVector&) = delete;
    TreeVector& operator=(const TreeVector&) = delete;
    ~TreeVector() { release(true); }

    // For a list without storage: max(n, cap) + 1 null slots, count n. A list that
    // has storage raises "NEW treeVECTOR ALREADY ALLOCATED".
    void create(int n, int capacity);
    // Grows to max(n, cap) when smaller (new slots null), never shrinks; count n.
    void resize(int n, int capacity);
    // Frees the tree in slot i (1 to count) and stores the new one; beyond count
    // nothing happens and the tree stays with the caller.
    void replace(int i, Tree* tree);
    // Appends; returns the new count.
    int push(Tree* tree);
    // Frees the trees in slots 1 to count when free_trees is set, and the array.
    void release(bool free_trees);
    // Releases this list with its trees and fills it with deep copies of other's.
    void copy(const TreeVector& other);
    // Releases this list with its trees and takes over other's array; other is empty.
    void take(TreeVector& other);
    // Dumps each tree under the heading "%s[%d]".
    void print(FILE* file, const char* name) const;

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    bool has_storage() const { return items_ != nullptr; }
    // Slot i; indices are not tested.
    Tree*& operator[](int i) { return items_[i]; }
    Tree* operator[](int i) const { return items_[i]; }

private:
    void grow(int capacity);

    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<Tree*[]> items_;
    uint64_t spare_ = 0;   // a word for the owner; cleared when push grows the array
};

// The shared lifecycle of the lists of lists.
template <class Element>
class TreeVectorNest {
public:
    TreeVectorNest() = default;
    TreeVectorNest(TreeVectorNest&& other) noexcept { take(other); }
    TreeVectorNest& operator=(TreeVectorNest&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }
    TreeVectorNest(const TreeVectorNest&) = delete;
    TreeVectorNest& operator=(const TreeVectorNest&) = delete;
    ~TreeVectorNest() { release(true); }

    // As TreeVector::create; the new elements are empty lists.
    void create(int n, int capacity);
    // Grows moving the element records (their arrays move with them); count n.
    void resize(int n, int capacity);
    // Releases every element with free_trees, then the array.
    void release(bool free_trees);
    void take(TreeVectorNest& other);

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    bool has_storage() const { return items_ != nullptr; }
    Element& operator[](int i) { return items_[i]; }
    const Element& operator[](int i) const { return items_[i]; }

protected:
    void grow(int capacity);

    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<Element[]> items_;
    uint64_t spare_ = 0;   // a word for the owner; cleared when push grows the array
};

class TreeVector2 : public TreeVectorNest<TreeVector> {
public:
    // Appends an empty element; a full list grows to capacity * 5 / 4 + 8. Returns
    // the new count.
    int push();
    // Releases this list with its trees and deep-copies other's elements.
    void copy(const TreeVector2& other);
    // "%s(%d)\n", then each element's label "%s[%d]" and count, then its trees.
    void print(FILE* file, const char* name) const;
};

class TreeVector3 : public TreeVectorNest<TreeVector2> {
public:
    // "%s : %d\n" with each element's label and count, then the element.
    void print(FILE* file, const char* name) const;
};

extern template class TreeVectorNest<TreeVector>;
extern template class TreeVectorNest<TreeVector2>;
