/*
 * Holds each open loop in its own heap entry behind a growable slot array, so growth moves only
 * pointers and a reference to an entry lasts until that entry is popped or released.
 */
#include "language/descriptor/loop_stack.h"

#include <utility>

int LoopStack::push(const BString& name, const TextLoc& place, double start, double step, double end) {
    if (count_ + 1 > capacity_) {
        int capacity = capacity_ + kGrowth;
        // One slot beyond the capacity, as slot 0 stays empty: the first push allocates 33 slots
        // for entries 1 to 32.
        auto slots = std::make_unique<std::unique_ptr<Entry>[]>(capacity + 1);
        for (int i = 1; i <= capacity_; ++i) slots[i] = std::move(entries_[i]);
        entries_ = std::move(slots);
        capacity_ = capacity;
    }
    auto entry = std::make_unique<Entry>();
    entry->name = name;
    entry->current = start;
    entry->start = start;
    entry->step = step;
    entry->end = end;
    entry->place = place;
    entries_[++count_] = std::move(entry);
    return count_;
}

void LoopStack::pop() {
    if (count_ < 1) return;
    entries_[count_].reset();
    --count_;
}

void LoopStack::release() {
    entries_.reset();
    count_ = 0;
    capacity_ = 0;
}
