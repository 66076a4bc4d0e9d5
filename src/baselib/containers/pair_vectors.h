// The pair vectors: sequences of (int, value) pairs kept in two parallel 1-based arrays,
// position 0 of both spare. LDVector holds (index, double) pairs: each row of the sparse
// matrix is one, ordered by column. LLVector holds (int, int) and LBVector (int, byte)
// pairs. Their growth does not refuse reference views; instead each release checks that
// nothing was stored into the spare position 0 and refuses to free storage that was.
// LDVector2 and LLVector2 are ragged tables of them. The same unit holds LClist, a ring
// list of ints that keeps the most recent values up to its capacity.
//
// The storage operations are create, the growth (LDVector::xresize, LLVector::xresize,
// LBVector::resize; the name resize also serves the nested tables) and release.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/nested_vector.h"
#include "baselib/runtime/trace_stack.h"
#include "baselib/containers/vector_record.h"

// The storage and the operations every pair family shares. A family derives from
// PairVector<Second, Family> and provides
//     static constexpr FamilyNames kNames;       (the trace names of its storage operations)
//     static constexpr bool kTraced;              (storage operations enter the trace stack)
//     static bool spare_written(int32_t& first0, Second& second0);   (true: refuse release)
//     static const char* kSpareError;             (the text raised for a written spare)
//     static void print_pair(FILE*, int width, int32_t first, Second second);
template <class Second, class Family>
class PairVector {
public:
    PairVector() = default;
    // Moves the whole record (arrays, count, size word, name, owner); the source is left empty.
    PairVector(PairVector&& other) noexcept { take_whole(other); }
    PairVector& operator=(PairVector&& other) noexcept {
        if (this != &other) {
            destroy();
            take_whole(other);
        }
        return *this;
    }
    PairVector(const PairVector&) = delete;
    PairVector& operator=(const PairVector&) = delete;
    // A written spare position is logged here instead of raised: a destructor must not throw.
    ~PairVector() { destroy(); }

    // ---- storage ----

    // New zeroed arrays for max(count, capacity) pairs.
    void create(int count, int capacity) {
        if constexpr (Family::kTraced) {
            TraceScope trace(Family::kNames.create, -1);
            create_in(trace.context(), count, capacity);
        } else {
            create_in(nullptr, count, capacity);
        }
    }
    // Grows to at least max(count, capacity) pairs keeping them; never shrinks; sets the count.
    void resize(int count, int capacity) {
        if constexpr (Family::kTraced) {
            TraceScope trace(Family::kNames.resize, -1);
            grow_in(trace.context(), count, capacity);
        } else {
            grow_in(nullptr, count, capacity);
        }
    }
    // Frees both arrays after checking the spare position 0; count 0 afterwards.
    void release() {
        if constexpr (Family::kTraced) {
            TraceScope trace(Family::kNames.release, -1);
            release_in(trace.context());
        } else {
            release_in(nullptr);
        }
    }
    void set_owner(int index) { owner_ = static_cast<int16_t>(index); }

    // ---- pairs ----

    // Copies the count and the pairs, growing when this capacity is below the other's count.
    Family& assign(const PairVector& other) {
        if (this == &other) return self();
        if (capacity() < other.count_) resize(other.count_, other.capacity());
        if (other.count_ > 0) {
            std::copy_n(other.first_ + 1, other.count_, first_ + 1);
            std::copy_n(other.second_ + 1, other.count_, second_ + 1);
        }
        count_ = other.count_;
        return self();
    }
    int push(int32_t first, Second second) {
        if (count_ >= capacity()) resize(count_, container::grown_capacity(capacity(), Family::kNames.resize));
        ++count_;
        first_[count_] = first;
        second_[count_] = second;
        return count_;
    }
    // Inserts at a position, moving the later pairs up; past the end it appends.
    void insert_at(int position, int32_t first, Second second) {
        if (position < 1) index_error(position, count_, Family::kNames.family, "insert_at");
        if (position > count_) {
            push(first, second);
            return;
        }
        int last = count_;
        push(first_[last], second_[last]);
        std::copy_backward(first_ + position, first_ + last, first_ + last + 1);
        std::copy_backward(second_ + position, second_ + last, second_ + last + 1);
        first_[position] = first;
        second_[position] = second;
    }
    // Removes the pair at a position keeping the order; outside 1..count nothing happens.
    void remove_at(int position) {
        if (position < 1 || position > count_) return;
        std::copy(first_ + position + 1, first_ + count_ + 1, first_ + position);
        std::copy(second_ + position + 1, second_ + count_ + 1, second_ + position);
        --count_;
    }
    // The title line, then rows "%5u | " of up to per_row pairs; an empty vector still
    // writes the label of row 1.
    void print(FILE* file, const char* title, int width, int per_row) const {
        std::fprintf(file, "\n        %s\n", title ? title : "");
        per_row = std::max(per_row, 1);
        int i = 1;
        do {
            std::fprintf(file, "%5u | ", static_cast<unsigned>(i));
            for (int j = i; j < i + per_row && j <= count_; ++j) Family::print_pair(file, width, first_[j], second_[j]);
            std::fputc('\n', file);
            i += per_row;
        } while (i <= count_);
    }

    // ---- access ----

    int32_t& first(int i) { return first_[i]; }
    int32_t first(int i) const { return first_[i]; }
    Second& second(int i) { return second_[i]; }
    Second second(int i) const { return second_[i]; }
    int32_t* firsts() { return first_; }
    Second* seconds() { return second_; }
    const int32_t* firsts() const { return first_; }
    const Second* seconds() const { return second_; }
    int count() const { return count_; }
    int length() const { return count_; }
    int capacity() const { return static_cast<int>(static_cast<int32_t>(word_) >> 4); }
    int ref_flag() const { return static_cast<int>(static_cast<int32_t>(word_ << 28) >> 28); }
    const char* name() const { return name_; }
    void set_name(const char* name) { name_ = name; }
    int owner() const { return owner_; }
    static int64_t storage_bytes(int capacity) {
        return (int64_t{capacity} + 1) * int64_t{sizeof(int32_t) + sizeof(Second)};
    }

protected:
    Family& self() { return static_cast<Family&>(*this); }
    // Position of the first pair matching, 0 when none.
    template <class Match>
    int find_where(Match match) const {
        for (int i = 1; i <= count_; ++i)
            if (match(first_[i], second_[i])) return i;
        return 0;
    }
    int find_first_of(int32_t first) const {
        return find_where([first](int32_t f, Second) { return f == first; });
    }
    // Exchange sort ascending by the key of each position, carrying the partner array.
    template <class Key>
    void exchange_sort(Key key) {
        for (int i = 1; i < count_; ++i)
            for (int j = i + 1; j <= count_; ++j)
                if (key(j) < key(i)) {
                    std::swap(first_[i], first_[j]);
                    std::swap(second_[i], second_[j]);
                }
    }
    void set_count(int count) { count_ = count; }
    // Takes over the other's arrays, count and size word; the other is left empty.
    void take_record(PairVector& other) {
        first_ = other.first_;
        second_ = other.second_;
        count_ = other.count_;
        word_ = other.word_;
        other.first_ = nullptr;
        other.second_ = nullptr;
        other.count_ = 0;
        other.word_ = 0;
    }

private:
    // Owner hint of the storage operations: -1 for create and for traced families.
    int grow_hint() const { return Family::kTraced ? -1 : owner_; }
    ThreadContext* context_for(ThreadContext* traced, int hint, const char* name) {
        ThreadContext* context = traced ? traced : thread_context(hint, name);
        if constexpr (!Family::kTraced) owner_ = context->index;
        return context;
    }
    void create_in(ThreadContext* traced, int count, int capacity) {
        int n = std::max(count, capacity);
        container::check_size(count, n, Family::kNames.create);
        if (first_) free_arrays(thread_context_for(owner_));
        if (n >= 1) {
            ThreadContext* context = context_for(traced, -1, Family::kNames.create);
            first_ = new int32_t[n + 1]();
            second_ = new Second[n + 1]();
            container::charge(context, storage_bytes(n));
        }
        count_ = count;
        set_capacity(std::max(n, 0));
    }
    void grow_in(ThreadContext* traced, int count, int capacity) {
        int n = std::max(count, capacity);
        container::check_size(count, n, Family::kNames.resize);
        if (!first_) return create_in(traced, count, n);
        int old = this->capacity();
        if (old < n) {
            ThreadContext* context = context_for(traced, grow_hint(), Family::kNames.resize);
            int32_t* first = new int32_t[n + 1]();
            Second* second = new Second[n + 1]();
            container::charge(context, storage_bytes(n));
            std::copy_n(first_, old + 1, first);
            std::copy_n(second_, old + 1, second);
            delete[] first_;
            delete[] second_;
            container::charge(context, -storage_bytes(old));
            first_ = first;
            second_ = second;
            set_capacity(n);
        }
        count_ = count;
    }
    void release_in(ThreadContext* traced) {
        if (first_) {
            ThreadContext* context = traced ? traced : thread_context(owner_, Family::kNames.release);
            if (Family::spare_written(first_[0], second_[0])) rt_uncle(Family::kSpareError);
            free_arrays(context);
        }
        count_ = 0;
    }
    void destroy() {
        if (!first_) return;
        if (Family::spare_written(first_[0], second_[0])) log_message("%s\n", Family::kSpareError);
        free_arrays(thread_context_for(owner_));
        count_ = 0;
    }
    void free_arrays(ThreadContext* context) {
        delete[] first_;
        delete[] second_;
        container::charge(context, -storage_bytes(capacity()));
        first_ = nullptr;
        second_ = nullptr;
        set_capacity(0);
    }
    void take_whole(PairVector& other) {
        name_ = other.name_;
        owner_ = other.owner_;
        take_record(other);
    }
    void set_capacity(int capacity) { word_ = (static_cast<uint32_t>(capacity) << 4) | (word_ & 0xf); }

    int32_t* first_ = nullptr;
    Second* second_ = nullptr;
    int count_ = 0;
    uint32_t word_ = 0;   // reference flag in the low 4 bits (carried, never set), capacity above
    const char* name_ = nullptr;
    int16_t owner_ = -1;
};

// The operations LLVector and LBVector share beyond the common ones: pairs compared whole.
template <class Second, class Family>
class KeyedPairVector : public PairVector<Second, Family> {
    using Base = PairVector<Second, Family>;

public:
    // Pushes every pair of the other vector.
    void append(const KeyedPairVector& other) {
        for (int i = 1; i <= other.count(); ++i) this->push(other.first(i), other.second(i));
    }
    // Into a vector ordered by first: nothing when the first is present, else in order.
    void insert_sorted(int32_t first, Second second) {
        for (int i = 1; i <= this->count(); ++i) {
            if (this->first(i) == first) return;
            if (this->first(i) > first) {
                this->insert_at(i, first, second);
                return;
            }
        }
        this->push(first, second);
    }
    // Removes the first pair equal to (first, second).
    void remove_pair(int32_t first, Second second) { this->remove_at(find_pair(first, second)); }
    int find_first(int32_t first) const { return this->find_first_of(first); }
    int find_second(Second second) const {
        return this->find_where([second](int32_t, Second s) { return s == second; });
    }
    int find_pair(int32_t first, Second second) const {
        return this->find_where([first, second](int32_t f, Second s) { return f == first && s == second; });
    }
    // Exchange sort ascending by first, carrying the seconds.
    void sort_by_first() {
        this->exchange_sort([this](int i) { return this->first(i); });
    }

protected:
    int find_or_push_pair(int32_t first, Second second) {
        int at = find_pair(first, second);
        return at ? at : this->push(first, second);
    }
};

// LDVector: (index, value) pairs; a sparse-matrix row ordered by index.
class LDVector : public PairVector<double, LDVector> {
public:
    static constexpr FamilyNames kNames = {"LDVector",           "LDVector::create",
                                           "LDVector::xresize",  "LDVector::release",
                                           "",                   ""};
    static constexpr bool kTraced = false;
    static constexpr const char* kSpareError = "LDVector[0] corrupt!";
    // A nonzero index or value (NaN included) at position 0; both are cleared so that a
    // second release succeeds.
    static bool spare_written(int32_t& first0, double& second0);
    // " (%6d)%s": the index, then the value with the given significant digits.
    static void print_pair(FILE* file, int digits, int32_t first, double second);

    void xresize(int count, int capacity) { resize(count, capacity); }
    // Releases this vector's storage and takes over the other's; the other is left empty.
    LDVector& move_from(LDVector& other);
    // assign with every value multiplied by w.
    LDVector& assign_scaled(const LDVector& other, double w);
    void negate_values();

    // On a vector ordered by index: replaces the value of an equal index, else inserts
    // the pair in order; returns its position.
    int set_sorted(int32_t index, double value);
    // Removes the first pair with the index.
    void remove_first(int32_t index) { remove_at(find(index)); }
    int find(int32_t index) const { return find_first_of(index); }
    // The position of the index (value unchanged), else the first free pair (index 0)
    // takes (index, value), else a push.
    int find_or_push(int32_t index, double value);

    double sum() const;
    double sum_abs() const;
    // Square root of the sum of squares; 0 when empty.
    double norm2() const;

    void sort_by_index();
    void sort_by_value();
    // The permutation ordering the values ascending (an index heap sort).
    void sort_index_by_value(LVector& permutation) const;

    // Interval search on the indexes (low 0: 1, high 0: the count); 0 when empty.
    int bracket(int32_t index, int low, int high) const;
    // bracket that first tries the interval at the hint and stores the result there.
    int bracket_hint(int32_t index, int* hint) const;
    // Hinted look-up on a vector ordered by index: sets the hint to the last position
    // whose index is at most the sought one (0 below the first, the count above the last),
    // stepping from the hint or bisecting when more than 10 pairs lie ahead, and tells
    // whether the index is there. A hint past the sought index starts again from 0.
    bool locate(int32_t index, int& hint) const;
};

// LLVector: (int, int) pairs.
class LLVector : public KeyedPairVector<int32_t, LLVector> {
public:
    static constexpr FamilyNames kNames = {"LLVector",          "LLVector::create",
                                           "LLVector::xresize", "LLVector::release",
                                           "",                  ""};
    static constexpr bool kTraced = false;
    static constexpr const char* kSpareError = "LLVector zero store!";
    static bool spare_written(int32_t& first0, int32_t& second0) { return first0 != 0 || second0 != 0; }
    static void print_pair(FILE* file, int width, int32_t first, int32_t second) {
        std::fprintf(file, " (%*d %*d)", width, first, width, second);
    }

    void xresize(int count, int capacity) { resize(count, capacity); }
    // Pushes the pair unless it is present.
    void push_unique(int32_t first, int32_t second) { find_or_push_pair(first, second); }
};

// LBVector: (int, unsigned byte) pairs, such as the (cell, face) pairs of 3D plot
// surfaces. Its storage operations are traced.
class LBVector : public KeyedPairVector<uint8_t, LBVector> {
public:
    static constexpr FamilyNames kNames = {"LBVector",         "LBVector::create",
                                           "LBVector::resize", "LBVector::release",
                                           "",                 ""};
    static constexpr bool kTraced = true;
    static constexpr const char* kSpareError = "LBVector zero store!";
    static bool spare_written(int32_t& first0, uint8_t& second0) { return first0 != 0 || second0 != 0; }
    static void print_pair(FILE* file, int width, int32_t first, uint8_t second) {
        std::fprintf(file, " (%*d %3d)", width, first, second);
    }

    // The position of the pair, else a push.
    int find_or_push(int32_t first, uint8_t second) { return find_or_push_pair(first, second); }
};

// The nested pair tables: create, create_like, Resize, resize_like, resize_all, Release,
// assign, push_empty, push_copy and a print of each element under "%s[%d]".
template <class Element, class Family>
class NestedPairVector : public NestedVector<Element, Family> {
public:
    void print(FILE* file, const char* title, int width, int per_row) const {
        for (int i = 1; i <= this->length(); ++i)
            (*this)[i].print(file, format_text("%s[%d]", title ? title : "", i).c_str(), width, per_row);
    }
};

class LDVector2 : public NestedPairVector<LDVector, LDVector2> {
public:
    static constexpr const char* kName = "LDVector2";
    static constexpr const char* kResizeName = "LDVector2::Resize";
};

class LLVector2 : public NestedPairVector<LLVector, LLVector2> {
public:
    static constexpr const char* kName = "LLVector2";
    static constexpr const char* kResizeName = "LLVector2::Resize";
};

// LClist: a ring of ints holding the most recent values; a push into a full list drops
// the oldest. Positions run 1..capacity; head is the oldest value (0: empty), tail the
// newest. Its storage is not charged.
class LClist {
public:
    LClist() = default;
    LClist(const LClist&) = delete;
    LClist& operator=(const LClist&) = delete;

    // Storage for capacity values (none for capacity <= 0); the list is empty.
    void create(int capacity);
    void release();
    // Empties the list, keeping storage of the same capacity, else makes it anew.
    void reset(int capacity);
    // Raises "Illegal LClist Not Allocated" on a list without storage.
    void push(int value);
    void push2(int a, int b) { push(a), push(b); }
    void push3(int a, int b, int c) { push(a), push(b), push(c); }
    // The newest value, removed; 0 when empty.
    int pop_newest();
    // The oldest value, removed; 0 when empty. Taking the only value empties the list.
    int pop_oldest();
    // Pushes the other's values from its oldest to its newest; the other is unchanged.
    void append(const LClist& other);
    int count() const;
    // Rank (1 = oldest) of the first occurrence; 0 when absent.
    int find(int value) const;
    // The title line, then the values oldest first as "%*d", without a final newline.
    void print(FILE* file, const char* title, int width) const;

    int head() const { return head_; }
    int tail() const { return tail_; }
    int capacity() const { return capacity_; }
    // The value of a given rank (1 = oldest).
    int at_rank(int rank) const;

private:
    int next(int position) const { return position == capacity_ ? 1 : position + 1; }
    int previous(int position) const { return position == 1 ? capacity_ : position - 1; }

    int head_ = 0;
    int tail_ = 0;
    int capacity_ = 0;
    std::unique_ptr<int[]> items_;
};
