// OwnedList<T>: the 1-based list of owned domain records (joints, regions, edges,
// loops). Records are allocated one by one and never move, so a reference to a record
// stays good while the list grows; the slot array grows by 32 slots when it is full.
// Slot 0 holds no record. Removing records moves the later ones down (their numbers
// change; the records themselves stay where they are).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "baselib/runtime/rt_exception.h"

template <class T>
class OwnedList {
public:
    static constexpr int kGrowth = 32;   // slots added when the list is full

    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;

    int count() const { return static_cast<int>(slots_.size()) - 1; }
    int capacity() const { return static_cast<int>(slots_.capacity()) - 1; }
    // Record i, 1..count; any other number is an index error.
    T& at(int i) { return *slots_[checked(i)]; }
    const T& at(int i) const { return *slots_[checked(i)]; }
    bool valid(int i) const { return i >= 1 && i <= count(); }

    // Appends a record and returns its number.
    int append(std::unique_ptr<T> record) {
        if (slots_.size() == slots_.capacity()) slots_.reserve(slots_.capacity() + kGrowth);
        slots_.push_back(std::move(record));
        return count();
    }
    // Removes record i; the later records move down one place.
    void remove(int i) { slots_.erase(slots_.begin() + checked(i)); }
    // Removes every record for which drop(record) holds, keeping the others in order.
    template <class Drop>
    void remove_if(Drop drop) {
        std::erase_if(slots_, [&](const std::unique_ptr<T>& slot) { return slot && drop(*slot); });
    }
    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        slots_.emplace_back();
    }

private:
    int checked(int i) const {
        if (i < 1 || i > count()) index_error(i, count(), T::kListName, "number");
        return i;
    }

    std::vector<std::unique_ptr<T>> slots_ = std::vector<std::unique_ptr<T>>(1);
};
