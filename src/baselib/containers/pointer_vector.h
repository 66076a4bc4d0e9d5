// PVector: a growable 1-based vector of untyped pointers to objects it does not own
// (distinct tree nodes, per-section lists of the parser, lists of the run shell and the
// domain). The lightest family: its storage is not charged to any thread, its operations
// are not traced and a reference view is not refused. Searches report absence with -1.
// Position 0 is spare and stays null; a release finds it written and refuses.
// PVector2 is a ragged table of them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/containers/nested_vector.h"

class PVector {
public:
    PVector() = default;
    PVector(PVector&& other) noexcept { take_record(other); }
    PVector& operator=(PVector&& other) noexcept;
    PVector(const PVector&) = delete;
    PVector& operator=(const PVector&) = delete;
    // A written position 0 is logged here instead of raised.
    ~PVector();

    // max(count, capacity) + 1 null pointers when that is at least 1, else no storage.
    void create(int count, int capacity);
    // Grows to at least max(count, capacity), keeping the pointers; never shrinks.
    void resize(int count, int capacity);
    // Frees the storage; raises "PVector zero store!" (storage kept) when position 0 was
    // written.
    void release();
    void set_owner(int index) { owner_ = static_cast<int16_t>(index); }

    void fill(void* pointer);
    PVector& assign(const PVector& other);
    int push(void* pointer);
    // 0 for null; else the position of the pointer, else the first null position takes
    // it, else a push.
    int find_or_push(void* pointer);
    // The last pointer, removed; null when empty.
    void* pop();
    // Position of the first occurrence; -1 when absent.
    int find(const void* pointer) const;
    // Removes the first occurrence keeping the order and returns its position; -1 when absent.
    int remove(const void* pointer);
    // Removes a position keeping the order and returns the new count; -1 outside 1..count.
    int remove_at(int position);
    // The title line, then rows "%5u | " of up to per_line "%8p " pointers; an empty
    // vector still writes the label of row 1.
    void print(FILE* file, const char* title, int per_line) const;
    // The title, then rows of "%8p " pointers under it; an empty vector writes the title
    // and a newline, or nothing when the title is empty or ends with ']'.
    void print_row(FILE* file, const char* title, int per_line) const;

    void*& operator[](int i) { return data_[i]; }
    void* operator[](int i) const { return data_[i]; }
    void** data() { return data_; }
    int length() const { return count_; }
    int count() const { return count_; }
    int capacity() const { return static_cast<int>(static_cast<int32_t>(word_) >> 4); }
    int ref_flag() const { return static_cast<int>(static_cast<int32_t>(word_ << 28) >> 28); }
    const char* name() const { return name_; }
    void set_name(const char* name) { name_ = name; }
    int owner() const { return owner_; }

private:
    void set_capacity(int capacity) { word_ = (static_cast<uint32_t>(capacity) << 4) | (word_ & 0xf); }
    void destroy();
    void free_storage();
    void take_record(PVector& other);

    void** data_ = nullptr;
    int count_ = 0;
    uint32_t word_ = 0;   // reference flag in the low 4 bits, capacity above
    const char* name_ = nullptr;
    int16_t owner_ = -1;
};

// PVector2: create, create_like, Resize, assign, push_empty, push_copy, resize_like,
// resize_all, Release, fill_all and clear_all over PVector elements; no prints.
class PVector2 : public NestedVector<PVector, PVector2> {
public:
    static constexpr const char* kName = "PVector2";
    static constexpr const char* kResizeName = "PVector2::Resize";
};
