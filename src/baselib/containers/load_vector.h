// LoadVector: a list of deferred stores. While a descriptor's selectors are read, each
// setting is recorded as (target address, kind, value) instead of being written; the run
// control applies the whole list with store_all at its grid and solve stages, in the
// order of recording, so a later store to one target wins. Entry 0 is spare; a write
// into it is reported when the vector is released.
#pragma once

#include <cstdint>
#include <cstdio>

struct ThreadContext;

// Kinds of a load entry; char and byte are stored alike.
enum LoadKind : int32_t {
    load_char = 0,
    load_short = 1,
    load_int = 2,
    load_byte = 3,
    load_double = 4,
};

struct LoadEntry {
    void* target = nullptr;
    int32_t kind = 0;
    unsigned char value[8] = {};   // the low bytes hold the value as its kind says
};

class LoadVector {
public:
    LoadVector() = default;
    LoadVector(const LoadVector&) = delete;
    LoadVector& operator=(const LoadVector&) = delete;
    // Releases; a write into entry 0 is logged here instead of raised.
    ~LoadVector();

    // Storage for max(length, capacity) + 1 entries, at least entry 0, with null targets.
    void Create(int length, int capacity);
    // Grows to at least max(length, capacity) entries keeping them; sets the length.
    void Resize(int length, int capacity);
    // Frees the storage; raises "LoadVector zero store!" (storage kept) when entry 0's
    // target was written.
    void release();
    LoadVector& assign(const LoadVector& other);

    // Appends an entry with the target and kind (its value as the storage held it).
    int push_entry(void* target, int32_t kind);
    int push_char(void* target, int value);
    int push_short(void* target, int value);
    int push_int(void* target, int32_t value);
    int push_byte(void* target, int value);
    int push_double(void* target, double value);
    // Writes every entry's value into its target, entries 1 to length in order; entries
    // of an unknown kind are skipped. The entries stay.
    void store_all() const;
    // The title line, then "%5u | %8p " and the value of each entry.
    void print(FILE* file, const char* title) const;

    LoadEntry& operator[](int i) { return data_[i]; }
    const LoadEntry& operator[](int i) const { return data_[i]; }
    LoadEntry* data() { return data_; }
    int length() const { return length_; }
    int capacity() const { return static_cast<int>(static_cast<int32_t>(word_) >> 4); }
    int ref_flag() const { return static_cast<int>(static_cast<int32_t>(word_ << 28) >> 28); }
    const char* name() const { return name_; }
    void set_name(const char* name) { name_ = name; }
    int owner() const { return owner_; }
    static int64_t storage_bytes(int capacity) { return (int64_t{capacity} + 1) * int64_t{sizeof(LoadEntry)}; }

private:
    void set_capacity(int capacity) { word_ = (static_cast<uint32_t>(capacity) << 4) | (word_ & 0xf); }
    bool spare_written() const { return data_ && data_[0].target != nullptr; }
    void free_storage(ThreadContext* context);
    void reset_record();
    template <class V>
    int push_value(void* target, int32_t kind, V value);

    LoadEntry* data_ = nullptr;
    int length_ = 0;
    uint32_t word_ = 0;   // reference flag in the low 4 bits, capacity above
    const char* name_ = nullptr;
    int16_t owner_ = -1;
};
