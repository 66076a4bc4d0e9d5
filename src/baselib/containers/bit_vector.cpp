/*
 * Manages a growable bit set on 32-bit words, along with a word scan that also serves bare arrays.
 * Storage changes go through allocate, resize and free_storage, which keep the thread's memory
 * charge and the capacity packed in word_ in step with data_. The word count is worked out from
 * that capacity, so the two must change together. Single-bit set and clear grow the vector when
 * needed, while the logical operations share combine, which never grows it.
 */
#include "baselib/containers/bit_vector.h"

#include <algorithm>
#include <cstring>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "baselib/containers/vector_record.h"

namespace {

// Bit numbers run from 0 to bits inclusive, hence the extra word: 31 needs 1 word, 32 needs 2.
int words_for(int bits) { return bits / BitVector::kWordBits + 1; }

// The smallest set bit from i up to last: bit by bit to a word boundary, then a word at a time.
int scan_words(const uint32_t* words, int i, int last, int none) {
    if (last < 0) return none;
    i = std::max(i, 0);
    for (; (i & 31) != 0; ++i) {
        if (i > last) return none;
        if (bit_test(words, i)) return i;
    }
    for (int w = i >> 5; w <= last >> 5; ++w) {
        uint32_t word = words[w];
        if (word == 0) continue;
        // Bit 0 is the top bit, so the count of leading zeros is the lowest bit number in the
        // word; zero words are skipped above because the builtin is undefined for 0. Word 1 =
        // 0x00100000 gives 32 + 11 = 43, which counts as none when last is 40.
        int candidate = w * 32 + __builtin_clz(word);
        return candidate > last ? none : candidate;
    }
    return none;
}

}  // namespace

uint32_t bit_field(uint32_t word, int first, int last) {
    if (first < 0 || last > 31 || first > last) return 0;
    int width = last - first + 1;
    uint32_t shifted = word >> (31 - last);
    // A full word is returned unmasked because shifting 1u by 32 is undefined. For 0x12345678,
    // bits 4 to 7 give 0x12 & 0xF = 2.
    return width == 32 ? shifted : shifted & ((1u << width) - 1);
}

// With after = -1, a set bit 0 gives the same result as an empty range.
int bit_next_set(const uint32_t* words, int after, int last) { return scan_words(words, after + 1, last, 0); }

// ---- storage ----

BitVector& BitVector::operator=(BitVector&& other) noexcept {
    if (this != &other) {
        release();
        take(other);
    }
    return *this;
}

// Overwrites data_ without freeing it, so this record must hold no storage: it is either new or
// just released. The other record keeps its flag bits, name and owner but drops to capacity 0.
void BitVector::take(BitVector& other) {
    data_ = other.data_;
    length_ = other.length_;
    word_ = other.word_;
    name_ = other.name_;
    owner_ = other.owner_;
    other.data_ = nullptr;
    other.length_ = 0;
    other.word_ &= 0xF;
}

void BitVector::allocate(int bits, const char* where) {
    container::check_size(bits, bits, where);
    int words = words_for(bits);
    ThreadContext* context = thread_context(-1, where);
    data_ = new uint32_t[words]();
    container::charge(context, int64_t{words} * kWordBytes);
    // The capacity is rounded up to the last bit of the last word: 40 bits take 2 words and give
    // 63.
    set_capacity(words * kWordBits - 1);
}

void BitVector::free_storage() {
    if (!data_) return;
    ThreadContext* context = thread_context(-1, "BitVector::release");
    // The word count depends on data_ and the capacity, so the charge is given back before either
    // is reset.
    container::charge(context, -int64_t{words()} * kWordBytes);
    delete[] data_;
    data_ = nullptr;
    set_capacity(0);
}

void BitVector::create(int length, int capacity) {
    TRACE("BitVector::create");
    int n = std::max(length, capacity);
    free_storage();   // a record that still holds storage would leak it
    if (n > 0) allocate(n, "BitVector::create");
    length_ = length;
}

void BitVector::resize(int length, int capacity) {
    TRACE("BitVector::resize");
    int n = std::max(length, capacity);
    if (!data_) {
        create(length, n);
        return;
    }
    if (this->capacity() < n) {
        container::check_size(n, n, "BitVector::resize");
        int old_words = words();
        int new_words = words_for(n);
        ThreadContext* context = thread_context(-1, "BitVector::resize");
        // The new block starts at zero, so bits beyond the copied words are clear. Both blocks
        // stay charged until the old one is deleted.
        auto* data = new uint32_t[new_words]();
        std::copy_n(data_, old_words, data);
        container::charge(context, int64_t{new_words} * kWordBytes);
        delete[] data_;
        container::charge(context, -int64_t{old_words} * kWordBytes);
        data_ = data;
        set_capacity(new_words * kWordBits - 1);
    }
    // A smaller length leaves the words as they are: test reads the bits above it as clear, but
    // they show again if the length grows back without a clear_all.
    length_ = length;
}

void BitVector::release() {
    // Records with neither storage nor length, such as moved-from ones being destroyed, leave
    // before the trace entry.
    if (!data_ && length_ == 0) return;
    TRACE("BitVector::release");
    free_storage();
    length_ = 0;
}

// ---- bits ----

void BitVector::set(int i) {
    if (i < 0) index_error(i, length_, "BitVector", "set");
    if (i > length_ || !data_) resize(std::max(i, length_), std::max(i, 1));   // bit 0 of an empty vector needs a word
    bit_set(data_, i);
}

void BitVector::clear(int i) {
    if (i < 0) index_error(i, length_, "BitVector", "clear");
    // Clearing a bit beyond the length extends the vector too: clear(40) at length 10 leaves
    // length 40.
    if (i > length_ || !data_) resize(std::max(i, length_), std::max(i, 1));   // bit 0 of an empty vector needs a word
    bit_clear(data_, i);
}

void BitVector::set_bits(std::initializer_list<int> bits) {
    for (int i : bits) set(i);
}

void BitVector::clear_bits(std::initializer_list<int> bits) {
    for (int i : bits) clear(i);
}

void BitVector::set_range(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, length_);
    if (!data_ || first > last) return;
    int fw = first >> 5, lw = last >> 5;
    uint32_t head = kTailMasks[first & 31];
    // For bits 5 to 40, head is 0x07FFFFFF in word 0 and tail is 0xFF800000 (bits 0 to 8) in word
    // 1. When last ends a word, entry 32 is 0 and tail covers the whole word.
    uint32_t tail = ~kTailMasks[(last & 31) + 1];
    if (fw == lw) {
        data_[fw] |= head & tail;
        return;
    }
    data_[fw] |= head;
    for (int w = fw + 1; w < lw; ++w) data_[w] = 0xFFFFFFFFu;
    data_[lw] |= tail;
}

void BitVector::clear_all() {
    if (data_) std::fill_n(data_, words(), 0u);
}

void BitVector::fill_words(uint32_t pattern) {
    if (data_) std::fill_n(data_, words(), pattern);
}

void BitVector::assign(const BitVector& other) {
    if (this == &other) return;
    if (length_ != other.length_) resize(other.length_, other.capacity());
    if (!data_) return;
    // Length 40 copies 2 words; a source without storage copies none. The words after them are
    // zeroed so that no earlier bits of this vector survive.
    int copied = other.data_ && other.length_ >= 0 ? std::min(other.length_ / kWordBits + 1, words()) : 0;
    std::copy_n(other.data_, copied, data_);
    std::fill(data_ + copied, data_ + words(), 0u);
}

void BitVector::move_from(BitVector& other) {
    if (this == &other) return;
    free_storage();
    data_ = other.data_;
    length_ = other.length_;
    // The capacity must travel with the storage it describes. Unlike take, this leaves the
    // record's own name and owner in place.
    word_ = other.word_;
    other.data_ = nullptr;
    other.length_ = 0;
    other.word_ = 0;
}

template <class F>
uint32_t BitVector::combine(const BitVector& other, F f) {
    if (other.length_ <= 0 || length_ < 0 || !data_) return 0;
    int n = length_ / kWordBits + 1;
    // The loop reads n words of the other vector, so its storage counts here, not its length;
    // without storage it has 0 words and fails this check.
    if (other.words() < n) rt_trap(format_text("Incompatible Length %d::%d in BitVector", length_, other.length_).c_str());
    uint32_t any = 0;
    for (int w = 0; w < n; ++w) any |= data_[w] = f(data_[w], other.data_[w]);
    return any;
}

void BitVector::or_with(const BitVector& o) { combine(o, [](uint32_t a, uint32_t b) { return a | b; }); }
void BitVector::and_with(const BitVector& o) { combine(o, [](uint32_t a, uint32_t b) { return a & b; }); }
void BitVector::xor_with(const BitVector& o) { combine(o, [](uint32_t a, uint32_t b) { return a ^ b; }); }
void BitVector::and_not(const BitVector& o) { combine(o, [](uint32_t a, uint32_t b) { return a & ~b; }); }
void BitVector::not_and(const BitVector& o) { combine(o, [](uint32_t a, uint32_t b) { return b & ~a; }); }
uint32_t BitVector::and_any(const BitVector& o) { return combine(o, [](uint32_t a, uint32_t b) { return a & b; }); }

int BitVector::count() const {
    if (length_ <= 0 || !data_) return 0;
    int total = 0;
    for (int w = 0; w <= length_ / kWordBits; ++w) {
        uint32_t word = data_[w];
        if (word == 0) continue;
        total += word == 0xFFFFFFFFu ? kWordBits : __builtin_popcount(word);
    }
    return total;
}

int BitVector::next_set(int after, int none) const {
    if (!data_) return none;
    // The search begins at after + 1, so after = -1 is needed to include bit 0.
    return scan_words(data_, after + 1, length_, none);
}

void BitVector::print(FILE* file, const char* title) const {
    std::fprintf(file, "    %d %s\n", count(), title ? title : "");
    if (length_ <= 0 || !data_) return;
    int n = length_ / kWordBits + 1;
    for (int row = 0; row < n; row += kRowWords) {
        std::fprintf(file, "%5u | ", static_cast<unsigned>(row * kWordBits));
        // The leftmost hex digit holds the lowest bit numbers; with 10 words to a row, the second
        // row is labelled 320.
        for (int w = row; w < std::min(row + kRowWords, n); ++w) std::fprintf(file, " %08x", data_[w]);
        std::fputc('\n', file);
    }
}

void BitVector::print_set(FILE* file, const char* title) const {
    std::fprintf(file, " %s ", title ? title : "");
    int listed = 0;
    // The scan starts past bit 0, which leaves 0 free as the end mark, so bit 0 is not listed.
    for (int i = next_set(0, 0); i != 0; i = next_set(i, 0)) {
        std::fprintf(file, " %7d", i);
        if (++listed % 10 == 0) std::fputc('\n', file);
    }
    std::fputc('\n', file);
}

// ---- BitVector2 ----

void BitVector2::fill_all(uint32_t pattern) {
    for (int i = 1; i <= length(); ++i) (*this)[i].fill_words(pattern);
}

void BitVector2::print(FILE* file, const char* title) const {
    // The formatted title is a temporary that lives until the call ends, so its pointer stays
    // valid while the element prints.
    for (int i = 1; i <= length(); ++i) (*this)[i].print(file, format_text("%s[%d]", title ? title : "", i).c_str());
}
