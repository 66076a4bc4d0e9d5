// VectorRecord: the record and family operations shared by every 1-based vector
// family (LVector, IVector, DVector, the point vectors, ...). Element i is data()[i];
// element 0 is allocated and zeroed but never used. One 32-bit word packs a 4-bit
// reference flag and a 28-bit capacity. Storage is charged to the thread that
// allocates it and credited to the thread that frees it. A reference view (flag 1)
// points into another record's storage and refuses to grow or be released.
//
// A family is a class deriving from VectorRecord<T, Family> that provides
//     static constexpr FamilyNames kNames = FAMILY_NAMES("LVector");
//     static void print_element(FILE*, int width, T);      (for the tabular prints)
//     static void print_hex_element(FILE*, int width, T);  (for print_hex)
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"

// The texts a family carries: its name, the trace names of its lifecycle operations
// and its two refusals.
struct FamilyNames {
    const char* family;
    const char* create;
    const char* resize;
    const char* release;
    const char* reference_resize;
    const char* reference_release;
};

#define FAMILY_NAMES(family)                                                                     \
    FamilyNames {                                                                                \
        family, family "::create", family "::resize", family "::release",                      \
            "Illegal " family " Reference Resize", "Illegal " family " Reference Release"      \
    }

namespace container {

constexpr int kIndexOrigin = 1;
constexpr int kGrowthDivisor = 4;
constexpr int kGrowthAddend = 8;
constexpr int64_t kMaxCapacity = (int64_t{1} << 27) - 1;   // the signed 28-bit capacity field

// growth on push: capacity * (divisor + 1) / divisor + addend
int grown_capacity(int capacity, const char* where);
// Raises a Length Error when a size does not fit the capacity field or is negative.
void check_size(int64_t length, int64_t capacity, const char* where);
// Adds bytes (negative: credits) to a context's memory counter.
inline void charge(ThreadContext* context, int64_t bytes) {
    context->memory.fetch_add(bytes, std::memory_order_relaxed);
}
// The "%*s| " continuation of a printed row under a name.
void print_continuation(FILE* file, const char* name);

}  // namespace container

template <class T, class Family>
class VectorRecord {
public:
    using value_type = T;

    VectorRecord() = default;
    explicit VectorRecord(int length) { create(length, length); }
    VectorRecord(int length, const char* name) : name_(name) { create(length, length); }
    // Moves the whole record (storage, sizes, flag, name, owner); the source is left empty.
    VectorRecord(VectorRecord&& other) noexcept { take_record(other); }
    VectorRecord& operator=(VectorRecord&& other) noexcept {
        if (this != &other) {
            destroy();
            take_record(other);
        }
        return *this;
    }
    VectorRecord(const VectorRecord&) = delete;
    VectorRecord& operator=(const VectorRecord&) = delete;
    ~VectorRecord() { destroy(); }

    // ---- lifecycle ----

    // New zeroed storage for max(length, capacity) elements.
    void create(int length, int capacity) {
        int n = std::max(length, capacity);
        container::check_size(length, n, Family::kNames.create);
        if (is_ref()) clear_view();
        free_storage();
        if (n > 0) allocate(n, Family::kNames.create);
        length_ = length;
        set_word(0, std::max(n, 0));
    }
    // Sets the length, growing the storage to exactly max(length, capacity); never shrinks.
    void resize(int length, int capacity = 0) {
        if (ref_flag() != 0) refuse_resize(length, capacity);
        int n = std::max(length, capacity);
        container::check_size(length, n, Family::kNames.resize);
        if (this->capacity() == 0) return create(length, n);
        if (this->capacity() < n) grow(n);
        length_ = length;
    }
    // Frees the storage; name and owner stay.
    void release() {
        if (ref_flag() != 0) rt_trap(Family::kNames.reference_release);
        free_storage();
    }
    void set_owner(int index) { owner_ = static_cast<int16_t>(index); }

    // ---- reference views ----

    // Makes this (empty) record a view of count elements of other, from element first.
    void make_view(VectorRecord& other, int first, int count) {
        free_storage();
        data_ = other.data_ + (first - 1);
        length_ = count;
        set_word(1, count);
    }
    // Unmakes a view: data null, sizes 0, flag 0.
    void clear_view() {
        data_ = nullptr;
        length_ = 0;
        word_ = 0;
    }

    // ---- copying, filling, moving ----

    Family& assign(const VectorRecord& other) {
        if (this == &other) return self();
        if (capacity() < other.length_) resize(other.length_, other.capacity());
        if (other.length_ > 0) std::copy_n(other.data_ + 1, other.length_, data_ + 1);
        length_ = other.length_;
        return self();
    }
    Family& move_from(VectorRecord& other) {
        if (this == &other) return self();
        if (capacity() > 0) release();
        data_ = other.data_;
        length_ = other.length_;
        word_ = other.word_;
        other.clear_view();
        return self();
    }
    void fill(T value) { std::fill_n(begin(), length_, value); }
    void assign_array(const T* values, int n) {
        if (length_ != n) resize(n, 0);
        std::copy_n(values, n, data_ + 1);
    }

    // ---- adding and removing ----

    int push(T value) {
        int n = length_ + 1;
        if (n > capacity()) resize(length_, container::grown_capacity(capacity(), Family::kNames.resize));
        data_[n] = value;
        length_ = n;
        return n;
    }
    int push2(T a, T b) { return push(a), push(b); }
    int push3(T a, T b, T c) { return push(a), push(b), push(c); }
    int push4(T a, T b, T c, T d) { return push(a), push(b), push(c), push(d); }
    int push5(T a, T b, T c, T d, T e) { return push(a), push(b), push(c), push(d), push(e); }
    void append(const VectorRecord& other) {
        int n = other.length_;
        for (int i = 1; i <= n; ++i) push(other.data_[i]);
    }
    int find_or_push(T value) {
        int at = find(value);
        return at ? at : push(value);
    }
    int push_nonzero(T value) { return value == T{} ? 0 : find_or_push(value); }
    void push_nonzero2(T a, T b) { push_nonzero(a), push_nonzero(b); }
    void push_nonzero3(T a, T b, T c) { push_nonzero(a), push_nonzero(b), push_nonzero(c); }
    void merge_nonzero(const VectorRecord& other) {
        int n = other.length_;
        for (int i = 1; i <= n; ++i) push_nonzero(other.data_[i]);
    }
    T pop() { return length_ > 0 ? data_[length_--] : T{}; }
    T pop_front() {
        if (length_ <= 0) return T{};
        T first = data_[1];
        std::copy(data_ + 2, data_ + length_ + 1, data_ + 1);
        --length_;
        return first;
    }
    void insert_at(int index, T value) {
        if (index < 1) index_error(index, length_, Family::kNames.family, "insert_at");
        if (index > length_) {
            push(value);
            return;
        }
        int last = length_;
        push(data_[last]);
        std::copy_backward(data_ + index, data_ + last, data_ + last + 1);
        data_[index] = value;
    }
    void remove_at(int index) {
        if (index < 1 || index > length_) return;
        std::copy(data_ + index + 1, data_ + length_ + 1, data_ + index);
        --length_;
    }
    void remove_value(T value) { remove_at(find(value)); }
    void remove_swap(T value) {
        int at = find(value);
        if (at == 0) return;
        data_[at] = data_[length_];
        --length_;
    }
    void keep_from(int start) {
        if (start < 1 || start > length_) return;
        std::copy(data_ + start, data_ + length_ + 1, data_ + 1);
        length_ = length_ - start + 1;
    }
    void remove_zeros() {
        int kept = 0;
        for (int i = 1; i <= length_; ++i)
            if (!(data_[i] == T{})) data_[++kept] = data_[i];
        length_ = kept;
    }

    // ---- searching ----

    int find(T value) const { return find_from(value, 1); }
    int find_from(T value, int start) const {
        int i = std::max(start, 1);
        // Eight entries at a time with no branch among them, which the compiler turns
        // into vector compares: a mesh node's cell list can run to a thousand entries.
        for (; i + 7 <= length_; i += 8) {
            unsigned any = 0;
            for (int j = 0; j < 8; ++j) any |= data_[i + j] == value;
            if (any) break;
        }
        for (; i <= length_; ++i)
            if (data_[i] == value) return i;
        return 0;
    }
    int find_abs(T value) const {
        for (int i = 1; i <= length_; ++i)
            if (magnitude(data_[i]) == magnitude(value)) return i;
        return 0;
    }

    // ---- printing ----

    void print_name(FILE* file, const char* prefix, const char* suffix) const {
        std::fprintf(file, ref_flag() > 0 ? "%s/Ref/(%d,%d,%p)%s" : "%s(%d,%d,%p)%s", prefix ? prefix : "", length_,
                     capacity(), static_cast<const void*>(data_), suffix ? suffix : "");
    }
    void print(FILE* file, const char* title, int width, int per_line) const {
        std::fprintf(file, "\n        %s\n", title ? title : "");
        per_line = std::max(per_line, 1);
        for (int i = 1; i <= length_; i += per_line) {
            std::fprintf(file, "%5u | ", static_cast<unsigned>(i));
            for (int j = i; j < i + per_line && j <= length_; ++j) Family::print_element(file, width, data_[j]);
            std::fputc('\n', file);
        }
    }
    void print_range(FILE* file, int first, int last, const char* title, int width, int per_line) const {
        std::fprintf(file, "\n        %s\n", title ? title : "");
        per_line = std::max(per_line, 1);
        for (int j = first, column = 0; j <= last; ++j) {
            if (column == 0) std::fprintf(file, "%5u | ", static_cast<unsigned>(j));
            Family::print_element(file, width, data_[j]);
            if (++column == per_line) {
                std::fputc('\n', file);
                column = 0;
            }
        }
    }
    void print_row(FILE* file, const char* name, int width, int per_line) const {
        print_rows_of(file, name, width, per_line, &Family::print_element);
    }
    void print_row_range(FILE* file, int first, int last, const char* name, int width, int per_line) const {
        if (last < first) return;
        std::fputs(name ? name : "", file);
        per_line = std::max(per_line, 1);
        for (int j = first, column = 0; j <= last; ++j) {
            if (column == 0) container::print_continuation(file, name);
            Family::print_element(file, width, data_[j]);
            if (++column == per_line) {
                std::fputc('\n', file);
                column = 0;
            }
        }
    }
    void print_hex(FILE* file, const char* name, int width, int per_line) const {
        print_rows_of(file, name, width, per_line, &Family::print_hex_element);
    }
    void print_plain(FILE* file, int width, int per_line) const {
        per_line = std::max(per_line, 1);
        for (int i = 1; i <= length_; i += per_line) {
            for (int j = i; j < i + per_line && j <= length_; ++j) Family::print_element(file, width, data_[j]);
            std::fputc('\n', file);
        }
    }

    // ---- access ----

    T& operator[](int i) { return data_[i]; }
    const T& operator[](int i) const { return data_[i]; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_ ? data_ + 1 : nullptr; }
    T* end() { return data_ ? data_ + 1 + length_ : nullptr; }
    const T* begin() const { return data_ ? data_ + 1 : nullptr; }
    const T* end() const { return data_ ? data_ + 1 + length_ : nullptr; }
    int length() const { return length_; }
    int capacity() const { return static_cast<int>(static_cast<int32_t>(word_) >> 4); }
    int ref_flag() const { return static_cast<int>(static_cast<int32_t>(word_ << 28) >> 28); }
    bool is_ref() const { return ref_flag() > 0; }
    bool empty() const { return length_ == 0; }
    const char* name() const { return name_; }
    void set_name(const char* name) { name_ = name; }
    int owner() const { return owner_; }
    // Bytes a storage of the given capacity costs, element 0 included.
    static int64_t storage_bytes(int capacity) { return (int64_t{capacity} + 1) * int64_t{sizeof(T)}; }

protected:
    Family& self() { return static_cast<Family&>(*this); }
    // Sets the length within the capacity (for family operations that fill in place).
    void set_length(int length) { length_ = length; }

private:
    static auto magnitude(T value) {
        if constexpr (std::is_unsigned_v<T>)
            return value > static_cast<T>(std::numeric_limits<std::make_signed_t<T>>::max())
                       ? static_cast<T>(T{} - value)
                       : value;
        else if constexpr (std::is_arithmetic_v<T>)
            return value < T{} ? static_cast<T>(T{} - value) : value;
        else
            return value;
    }
    void set_word(int flag, int capacity) { word_ = (static_cast<uint32_t>(capacity) << 4) | (flag & 0xf); }
    void allocate(int n, const char* trace_name) {
        ThreadContext* context = thread_context(owner_, trace_name);
        owner_ = context->index;
        data_ = new T[n + 1]();
        container::charge(context, storage_bytes(n));
    }
    void grow(int n) {
        ThreadContext* context = thread_context(owner_, Family::kNames.resize);
        owner_ = context->index;
        T* data = new T[n + 1]();
        container::charge(context, storage_bytes(n));
        std::copy_n(data_, capacity() + 1, data);
        delete[] data_;
        container::charge(context, -storage_bytes(capacity()));
        data_ = data;
        set_word(0, n);
    }
    // Frees owned storage and empties the record.
    void free_storage() {
        if (ref_flag() == 0 && capacity() > 0) {
            ThreadContext* context = thread_context(owner_, Family::kNames.release);
            delete[] data_;
            container::charge(context, -storage_bytes(capacity()));
        }
        data_ = nullptr;
        length_ = 0;
        set_word(ref_flag(), 0);
    }
    // A destructor must not throw: a view that was not cleared is logged and forgotten.
    void destroy() {
        if (ref_flag() != 0) {
            log_message("%s\n", Family::kNames.reference_release);
            clear_view();
            return;
        }
        free_storage();
    }
    [[noreturn]] void refuse_resize(int length, int capacity) const {
        log_message("RESIZE %p %s(%d,%d) was (%d,%d,%p) REF=%d\n", static_cast<const void*>(this),
                    name_ ? name_ : "", length, capacity, length_, this->capacity(), static_cast<const void*>(data_),
                    ref_flag());
        rt_trap(Family::kNames.reference_resize);
    }
    void take_record(VectorRecord& other) {
        data_ = other.data_;
        length_ = other.length_;
        word_ = other.word_;
        name_ = other.name_;
        owner_ = other.owner_;
        other.data_ = nullptr;
        other.length_ = 0;
        other.word_ = 0;
    }
    template <class Printer>
    void print_rows_of(FILE* file, const char* name, int width, int per_line, Printer print_one) const {
        std::fputs(name ? name : "", file);
        if (length_ == 0) {
            std::fputc('\n', file);
            return;
        }
        per_line = std::max(per_line, 1);
        for (int i = 1; i <= length_; i += per_line) {
            if (i > 1) container::print_continuation(file, name);
            for (int j = i; j < i + per_line && j <= length_; ++j) print_one(file, width, data_[j]);
            std::fputc('\n', file);
        }
    }

    T* data_ = nullptr;
    int length_ = 0;
    uint32_t word_ = 0;   // reference flag in the low 4 bits, capacity above
    const char* name_ = nullptr;
    int16_t owner_ = -1;
};
