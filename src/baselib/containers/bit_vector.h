// BitVector: the flag set of the system, one bit per entity number packed 32 to a
// word (per-cell, per-node and per-link marks such as "revalcells"). Bit i lives in
// word i / 32 under the mask 0x80000000 >> (i mod 32). The length is the highest valid
// bit number; storage only grows, in whole words, charged to the calling thread. Bits
// beyond the length grow the vector when set and read as clear. BitVector2 is a
// 1-based vector of BitVectors; the bit_* functions apply the same bit order to a bare
// array of words (the parser engine's lookahead sets).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "baselib/containers/nested_vector.h"

// Single-bit masks: entry k is 0x80000000 >> k. Tail masks: entry k (0 to 32) is
// 0xFFFFFFFF >> k, the bits from k to the end of a word.
namespace bits_detail {
constexpr std::array<uint32_t, 32> bit_masks() {
    std::array<uint32_t, 32> t{};
    for (int k = 0; k < 32; ++k) t[k] = 0x80000000u >> k;
    return t;
}
constexpr std::array<uint32_t, 33> tail_masks() {
    std::array<uint32_t, 33> t{};
    for (int k = 0; k < 32; ++k) t[k] = 0xFFFFFFFFu >> k;
    return t;   // entry 32 stays 0
}
}  // namespace bits_detail
inline constexpr std::array<uint32_t, 32> kBitMasks = bits_detail::bit_masks();
inline constexpr std::array<uint32_t, 33> kTailMasks = bits_detail::tail_masks();

inline bool bit_test(const uint32_t* words, int i) { return (words[i >> 5] & kBitMasks[i & 31]) != 0; }
inline void bit_set(uint32_t* words, int i) { words[i >> 5] |= kBitMasks[i & 31]; }
inline void bit_clear(uint32_t* words, int i) { words[i >> 5] &= ~kBitMasks[i & 31]; }
// Bits first to last of one word (0 the most significant), shifted down so that bit
// last becomes the least significant.
uint32_t bit_field(uint32_t word, int first, int last);
// The smallest set bit i with after < i <= last; 0 when none.
int bit_next_set(const uint32_t* words, int after, int last);

class BitVector {
public:
    static constexpr int kWordBits = 32;
    static constexpr int kWordBytes = 4;
    static constexpr int kRowWords = 10;   // words per printed row

    BitVector() = default;
    // Moves the whole record, name and owner included (the nested vector's growth).
    BitVector(BitVector&& other) noexcept { take(other); }
    BitVector& operator=(BitVector&& other) noexcept;
    BitVector(const BitVector&) = delete;
    BitVector& operator=(const BitVector&) = delete;
    ~BitVector() { release(); }

    // Storage for bits up to max(length, capacity); the length becomes length.
    void create(int length, int capacity);
    // Grows the storage to hold max(length, capacity) bits, never shrinks; sets the length.
    void resize(int length, int capacity);
    void release();

    bool test(int i) const { return i >= 0 && i <= length_ && data_ && bit_test(data_, i); }
    void set(int i);
    void clear(int i);
    void set_to(int i, bool state) { state ? set(i) : clear(i); }
    // set_bits (n, i1, ..., in) and clear_bits: the count is the list's own.
    void set_bits(std::initializer_list<int> bits);
    void clear_bits(std::initializer_list<int> bits);
    // Sets bits first to last (both clipped to 0 and the length).
    void set_range(int first, int last);
    // Zeroes every storage word, beyond the length too.
    void clear_all();
    void fill_words(uint32_t pattern);
    void assign(const BitVector& other);
    // Takes the other's storage, length, capacity and flag; the other is left empty.
    void move_from(BitVector& other);

    // Word-wise over words 0 to length / 32; nothing when the other's length is 0 or
    // less. An other vector with fewer words raises "Incompatible Length %d::%d in BitVector".
    void or_with(const BitVector& other);
    void and_with(const BitVector& other);
    void xor_with(const BitVector& other);
    void and_not(const BitVector& other);   // this &= ~other
    void not_and(const BitVector& other);   // this = other & ~this
    uint32_t and_any(const BitVector& other);   // this &= other; the OR of the words

    int count() const;
    // The smallest set bit i with after < i <= length; none when there is none.
    int next_set(int after, int none) const;
    void print(FILE* file, const char* title) const;
    void print_set(FILE* file, const char* title) const;

    int length() const { return length_; }
    // The highest bit number the storage holds; 0 without storage.
    int capacity() const { return static_cast<int>(word_ >> 4); }
    int words() const { return data_ ? capacity() / kWordBits + 1 : 0; }
    int ref_flag() const { return static_cast<int>(word_ & 0xF); }
    uint32_t* data() { return data_; }
    const uint32_t* data() const { return data_; }
    const char* name() const { return name_; }
    void set_name(const char* name) { name_ = name; }
    int owner() const { return owner_; }
    void set_owner(int index) { owner_ = static_cast<int16_t>(index); }

private:
    void take(BitVector& other);
    void allocate(int bits, const char* where);
    void free_storage();
    void set_capacity(int bits) { word_ = (static_cast<uint32_t>(bits) << 4) | (word_ & 0xF); }
    template <class F>
    uint32_t combine(const BitVector& other, F f);

    uint32_t* data_ = nullptr;
    int length_ = 0;
    uint32_t word_ = 0;   // reference flag in the low 4 bits, capacity above
    const char* name_ = nullptr;
    int16_t owner_ = -1;
};

class BitVector2 : private NestedVector<BitVector, BitVector2> {
    using Base = NestedVector<BitVector, BitVector2>;
    friend Base;

public:
    static constexpr const char* kName = "BitVector2";
    static constexpr const char* kResizeName = "BitVector2::Resize";

    using Base::create;
    using Base::Release;
    using Base::Resize;
    using Base::resize_all;
    using Base::push_empty;
    using Base::push_copy;
    using Base::operator[];
    using Base::length;
    using Base::capacity;
    using Base::name;
    using Base::set_name;
    using Base::owner;
    using Base::set_owner;

    // The other's shape, element by element; no bits are copied.
    void create_like(const BitVector2& other) { Base::create_like(other); }
    void resize_like(const BitVector2& other) { Base::resize_like(other); }
    BitVector2& assign(const BitVector2& other) { return Base::assign(other); }
    // fill_words on every element 1 to length that has storage.
    void fill_all(uint32_t pattern);
    // BitVector::print of every element under "%s[%d]".
    void print(FILE* file, const char* title) const;
};
