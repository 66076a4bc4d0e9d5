// IntPairList: a 1-based list of (key, value) integer pairs with find-or-add. A value
// of 0 marks a key whose value is not known yet: a later add of that key fills it.
// The domain, the mesh model and the solver keep their small maps in it.
#pragma once

#include <cstdint>
#include <memory>

class IntPairList {
public:
    struct Pair {
        int32_t key = 0;
        int32_t value = 0;
    };

    IntPairList() = default;
    IntPairList(const IntPairList&) = delete;
    IntPairList& operator=(const IntPairList&) = delete;

    // The index of the pair (key, value): an equal pair, else the first (key, 0) pair
    // now given the value, else a new pair appended.
    int add(int key, int value);
    // The value of the first pair with the key; 0 when there is none.
    int lookup(int key) const;
    // Capacity := capacity * 5/4 + 100; the new pairs are zero.
    void grow();
    void release();

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    // Pair i, 1 to count.
    const Pair& operator[](int i) const { return pairs_[i - 1]; }

private:
    static constexpr int kGrowthStep = 100;

    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<Pair[]> pairs_;
};
