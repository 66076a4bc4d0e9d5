// LoopStack: the open REPEAT loops of a descriptor, innermost last. An entry keeps the
// loop variable's name, its current value, start, step and end, and the place after
// the loop header where reading resumes for the next pass.
#pragma once

#include <memory>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/text_loc.h"

class LoopStack {
public:
    static constexpr int kGrowth = 32;

    struct Entry {
        BString name;
        double current = 0;
        double start = 0;
        double step = 0;
        double end = 0;
        TextLoc place;
    };

    LoopStack() = default;
    ~LoopStack() { release(); }
    LoopStack(const LoopStack&) = delete;
    LoopStack& operator=(const LoopStack&) = delete;

    // A new innermost entry with current = start; returns its 1-based number. The slot
    // array grows by 32 slots when full.
    int push(const BString& name, const TextLoc& place, double start, double step, double end);
    // Deletes the innermost entry.
    void pop();
    // Deletes every entry and frees the slots.
    void release();

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    // Entry i, 1 to count.
    Entry& operator[](int i) { return *entries_[i]; }
    const Entry& operator[](int i) const { return *entries_[i]; }
    Entry& top() { return *entries_[count_]; }

private:
    int count_ = 0;
    int capacity_ = 0;
    std::unique_ptr<std::unique_ptr<Entry>[]> entries_;   // slots 1 to capacity
};
