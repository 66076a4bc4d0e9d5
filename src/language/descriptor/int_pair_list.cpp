/*
 * Keeps the pairs in one array searched from the front, so the earliest pair with a key decides a
 * lookup.
 */
#include "language/descriptor/int_pair_list.h"

#include <algorithm>

int IntPairList::add(int key, int value) {
    for (int i = 0; i < count_; ++i)
        if (pairs_[i].key == key && pairs_[i].value == value) return i + 1;
    // With (5, 7) and (5, 0) stored, adding (5, 7) has already returned 1 above; adding (5, 9)
    // fills the open pair here and returns 2.
    for (int i = 0; i < count_; ++i) {
        if (pairs_[i].key == key && pairs_[i].value == 0) {
            pairs_[i].value = value;
            return i + 1;
        }
    }
    if (count_ >= capacity_) grow();
    pairs_[count_] = Pair{key, value};
    return ++count_;
}

int IntPairList::lookup(int key) const {
    for (int i = 0; i < count_; ++i)
        if (pairs_[i].key == key) return pairs_[i].value;
    return 0;
}

void IntPairList::grow() {
    // Integer arithmetic: capacity goes from 0 to 100, 225, then 381.
    int capacity = capacity_ * 5 / 4 + kGrowthStep;
    std::unique_ptr<Pair[]> pairs(new Pair[capacity]());
    if (pairs_) std::copy_n(pairs_.get(), count_, pairs.get());
    pairs_ = std::move(pairs);
    capacity_ = capacity;
}

void IntPairList::release() {
    pairs_.reset();
    count_ = 0;
    capacity_ = 0;
}
