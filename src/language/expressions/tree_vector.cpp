// Tree vectors: growth, release with or without the trees, copies and prints.
#include "language/expressions/tree_vector.h"

#include <algorithm>
#include <utility>

#include "baselib/runtime/rt_exception.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"

namespace {

constexpr int kNestGrowthDivisor = 4;   // growth of the lists of lists: capacity * 5 / 4 + 8
constexpr int kNestGrowthAddend = 8;

}  // namespace

// ---- TreeVector ----

void TreeVector::create(int n, int capacity) {
    if (capacity_ > 0 || items_) tree_internal_error("NEW treeVECTOR ALREADY ALLOCATED");
    int size = std::max(n, capacity);
    // One extra slot makes index size valid, since numbering starts at 1. With n and capacity both
    // 0 no array is made, and the first push allocates it.
    if (size > 0) items_ = std::make_unique<Tree*[]>(size + 1);
    capacity_ = std::max(size, 0);
    count_ = n;
}

// Callers pass a capacity above the present one. All capacity_ + 1 slots move, including slot 0
// and those past count, and only pointers are copied, so every tree keeps its address. The slots
// added are null because make_unique zeroes the array.
void TreeVector::grow(int capacity) {
    auto items = std::make_unique<Tree*[]>(capacity + 1);
    if (items_) std::copy_n(items_.get(), capacity_ + 1, items.get());
    items_ = std::move(items);
    capacity_ = capacity;
}

void TreeVector::resize(int n, int capacity) {
    int size = std::max(n, capacity);
    if (capacity_ < size) grow(size);
    count_ = n;
}

void TreeVector::replace(int i, Tree* tree) {
    if (i < 1 || i > count_) return;
    // The old tree goes before the new one is stored, so the argument must not be the tree already
    // in slot i or a part of it.
    Free_Tree(&items_[i]);
    items_[i] = tree;
}

int TreeVector::push(Tree* tree) {
    // An empty list has capacity 0, so its first push allocates 10 usable slots and the eleventh
    // push grows it to 20.
    if (count_ >= capacity_) {
        spare_ = 0;
        grow(capacity_ + kGrowth);
    }
    items_[++count_] = tree;
    return count_;
}

// With free_trees false only the pointer array goes, and the trees stay with whoever else holds
// them. Either way the list is back in the state create accepts; spare_ keeps its value.
void TreeVector::release(bool free_trees) {
    if (items_ && free_trees)
        for (int i = 1; i <= count_; ++i) Free_Tree(&items_[i]);
    items_.reset();
    count_ = 0;
    capacity_ = 0;
}

void TreeVector::copy(const TreeVector& other) {
    // Without this test a self-copy would free the very trees it is about to read.
    if (this == &other) return;
    release(true);
    // create raises an error on a list that has storage, so the release above has to come first.
    // Capacity becomes exactly other's count, so the next push grows the array.
    create(other.count_, 0);
    for (int i = 1; i <= other.count_; ++i) items_[i] = Tree::copy_tree(other.items_[i]);
}

void TreeVector::take(TreeVector& other) {
    if (this == &other) return;
    release(true);
    // Moving the unique_ptr nulls only the pointer. The count and capacity must be zeroed too, or
    // a later push on other would see free room and write through a null array.
    count_ = std::exchange(other.count_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    items_ = std::move(other.items_);
    spare_ = std::exchange(other.spare_, 0);
}

void TreeVector::print(FILE* file, const char* name) const {
    for (int i = 1; i <= count_; ++i)
        Tree::print_tree(items_[i], file, format_text("%s[%d]", name ? name : "", i).c_str());
}

// ---- lists of lists ----

template <class Element>
void TreeVectorNest<Element>::create(int n, int capacity) {
    if (capacity_ > 0 || items_) tree_internal_error("NEW treeVECTOR ALREADY ALLOCATED");
    int size = std::max(n, capacity);
    if (size > 0) items_ = std::make_unique<Element[]>(size + 1);
    capacity_ = std::max(size, 0);
    count_ = n;
}

template <class Element>
void TreeVectorNest<Element>::grow(int capacity) {
    // Elements own their arrays and cannot be copied, so each is taken over by its new slot. The
    // old array then holds only emptied elements, and destroying it frees no tree. References to
    // elements from before the growth are invalid afterwards.
    auto items = std::make_unique<Element[]>(capacity + 1);
    if (items_)
        for (int i = 0; i <= capacity_; ++i) items[i].take(items_[i]);
    items_ = std::move(items);
    capacity_ = capacity;
}

template <class Element>
void TreeVectorNest<Element>::resize(int n, int capacity) {
    int size = std::max(n, capacity);
    if (capacity_ < size) grow(size);
    count_ = n;
}

template <class Element>
void TreeVectorNest<Element>::release(bool free_trees) {
    // Elements beyond count are released the same way, so that release(false) never
    // frees a tree the caller still holds.
    if (items_)
        for (int i = 1; i <= capacity_; ++i) items_[i].release(free_trees);
    // Destroying the array runs each element's destructor, which calls release(true). The loop
    // above has already emptied the elements, so that call finds nothing left to free.
    items_.reset();
    count_ = 0;
    capacity_ = 0;
}

template <class Element>
void TreeVectorNest<Element>::take(TreeVectorNest& other) {
    if (this == &other) return;
    release(true);
    count_ = std::exchange(other.count_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    items_ = std::move(other.items_);
    spare_ = std::exchange(other.spare_, 0);
}

// The member definitions live in this file and the header declares these instantiations extern, so
// a nest of another element type needs its own line here.
template class TreeVectorNest<TreeVector>;
template class TreeVectorNest<TreeVector2>;

int TreeVector2::push() {
    if (count_ >= capacity_) {
        spare_ = 0;
        // Multiplying before dividing keeps the fraction until the end: capacities run 0, 8, 18,
        // 30. The addend is what lets an empty list grow at all.
        grow(capacity_ * (kNestGrowthDivisor + 1) / kNestGrowthDivisor + kNestGrowthAddend);
    }
    return ++count_;
}

void TreeVector2::copy(const TreeVector2& other) {
    if (this == &other) return;
    release(true);
    create(other.count_, 0);
    for (int j = 1; j <= other.count_; ++j) items_[j].copy(other.items_[j]);
}

void TreeVector2::print(FILE* file, const char* name) const {
    const char* title = name ? name : "";
    std::fprintf(file, "%s(%d)\n", title, count_);
    for (int j = 1; j <= count_; ++j) {
        std::string label = format_text("%s[%d]", title, j);
        std::fprintf(file, "%s(%d)\n", label.c_str(), items_[j].count());
        items_[j].print(file, label.c_str());
    }
}

// Labels nest through the three print methods: for name "N" the first element gives "N[1] : 2",
// then TreeVector2 prints "N[1](2)" and "N[1][1](k)", and the trees follow under "N[1][1][1]" and
// so on.
void TreeVector3::print(FILE* file, const char* name) const {
    const char* title = name ? name : "";
    for (int j = 1; j <= count_; ++j) {
        std::string label = format_text("%s[%d]", title, j);
        std::fprintf(file, "%s : %d\n", label.c_str(), items_[j].count());
        items_[j].print(file, label.c_str());
    }
}
