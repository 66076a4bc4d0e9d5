/*
 * Implements the larger methods of a sparse row of (index, value) pairs and of a ring of ints. The
 * LDVector methods work on positions 1 to count() and leave storage growth to the base template.
 * set_sorted, bracket, bracket_hint and locate need the indexes in ascending order, which
 * sort_by_index establishes and sort_by_value can break. The LClist methods share head_ and tail_,
 * where head_ 0 means empty and next and previous wrap positions at capacity_.
 */
#include "baselib/containers/pair_vectors.h"

#include <cmath>
#include <vector>

#include "baselib/containers/index_heap_sort.h"
#include "baselib/runtime/number_text.h"

namespace {
// Above this many pairs ahead of the hint, locate bisects instead of stepping.
constexpr int kLocateWalkLimit = 10;
}  // namespace

// ---- LDVector ----

bool LDVector::spare_written(int32_t& first0, double& second0) {
    if (first0 == 0 && second0 == 0) return false;   // a NaN compares unequal: written
    first0 = 0;
    second0 = 0;
    return true;
}

void LDVector::print_pair(FILE* file, int digits, int32_t first, double second) {
    std::fprintf(file, " (%6d)%s", first, number_text(digits, second).c_str());
}

// The release comes first, so a written spare position is raised before other is touched. Only the
// arrays, count and size word move; both vectors keep their own name and owner.
LDVector& LDVector::move_from(LDVector& other) {
    if (this == &other) return *this;
    release();
    take_record(other);
    return *this;
}

// Scaling a vector by itself works in place, because assign returns at once for the same object.
LDVector& LDVector::assign_scaled(const LDVector& other, double w) {
    assign(other);
    for (int i = 1; i <= count(); ++i) second(i) *= w;
    return *this;
}

void LDVector::negate_values() {
    for (int i = 1; i <= count(); ++i) second(i) = -second(i);
}

// Stops at the first index not below the sought one. With indexes 2, 5, 9: 5 replaces at position
// 2, 7 is inserted at 3, and 12 is pushed at 4.
int LDVector::set_sorted(int32_t index, double value) {
    for (int i = 1; i <= count(); ++i) {
        if (first(i) == index) {
            second(i) = value;
            return i;
        }
        if (first(i) > index) {
            insert_at(i, index, value);
            return i;
        }
    }
    return push(index, value);
}

// Index 0 marks a free pair, so it cannot serve as a real key: asking for 0 returns an existing
// free pair with its value unchanged.
int LDVector::find_or_push(int32_t index, double value) {
    if (int at = find(index)) return at;
    if (int free = find(0)) {
        second(free) = value;
        first(free) = index;
        return free;
    }
    return push(index, value);
}

double LDVector::sum() const {
    double total = 0;
    for (int i = 1; i <= count(); ++i) total += second(i);
    return total;
}

double LDVector::sum_abs() const {
    double total = 0;
    for (int i = 1; i <= count(); ++i) total += std::fabs(second(i));
    return total;
}

// The squares are summed unscaled, so a value beyond about 1.3e154 in size makes the result
// infinite.
double LDVector::norm2() const {
    double total = 0;
    for (int i = 1; i <= count(); ++i) total += second(i) * second(i);
    return std::sqrt(total);
}

// Equal indexes may change their relative order: 2a, 2b, 1 becomes 1, 2b, 2a.
void LDVector::sort_by_index() {
    exchange_sort([this](int i) { return first(i); });
}

void LDVector::sort_by_value() {
    exchange_sort([this](int i) { return second(i); });
}

void LDVector::sort_index_by_value(LVector& permutation) const {
    heap_sort_index(permutation, count(), [this](int a, int b) { return second(a) < second(b); });
}

// An index outside the range yields the nearer end, not 0, so a caller must compare first() at the
// result to know whether the index is present.
int LDVector::bracket(int32_t index, int low, int high) const {
    if (count() == 0) return 0;
    if (low <= 0) low = 1;
    if (high <= 0) high = count();
    if (!(first(low) < index)) return low;
    if (!(index < first(high))) return high;
    // Here first(low) <= index < first(high) holds on every pass. For 25 in 10, 20, 30, 40, middle
    // 2 raises low to 2, middle 3 lowers high to 3, and 2 is returned.
    while (high - low > 1) {
        int middle = (low + high) / 2;
        if (index < first(middle))
            high = middle;
        else
            low = middle;
    }
    return low;
}

// A hint at or past the last pair has no next pair to compare with: the whole vector
// is searched.
int LDVector::bracket_hint(int32_t index, int* hint) const {
    if (!hint) return bracket(index, 0, 0);
    int h = *hint;
    if (h < 1 || h >= count()) return *hint = bracket(index, 0, 0);
    // Both ends count as inside: with 10, 20, 30 and hint 1, index 20 gives 1, while a full
    // bracket gives 2.
    if (first(h) <= index && index <= first(h + 1)) return h;
    if (index < first(h)) return *hint = bracket(index, 1, h);
    return *hint = bracket(index, h, 0);
}

bool LDVector::locate(int32_t index, int& hint) const {
    int n = count();
    if (n == 0 || index < first(1)) {
        hint = 0;
        return false;
    }
    if (index > first(n)) {
        hint = n;
        return false;
    }
    // A hint outside the vector or past the sought index would miss it.
    if (hint < 0 || hint > n || (hint >= 1 && first(hint) > index)) hint = 0;
    // The early exits leave first(1) <= index <= first(n), so both branches end on a valid
    // position. With 30 pairs, hint 25 steps and hint 3 bisects.
    if (n - hint > kLocateWalkLimit) {
        hint = bracket(index, hint, n);
    } else {
        if (hint == 0) hint = 1;
        while (hint < n && first(hint + 1) <= index) ++hint;
    }
    return first(hint) == index;
}

// ---- LClist ----

void LClist::create(int capacity) {
    items_.reset();
    capacity_ = 0;
    if (capacity > 0) {
        container::check_size(capacity, capacity, "LClist::create");
        // One extra slot keeps positions 1-based, leaving 0 free to mean empty.
        items_.reset(new int[capacity + 1]());
        capacity_ = capacity;
    }
    head_ = tail_ = 0;
}

void LClist::release() {
    items_.reset();
    capacity_ = head_ = tail_ = 0;
}

void LClist::reset(int capacity) {
    if (items_ && capacity == capacity_) {
        head_ = tail_ = 0;
        return;
    }
    release();
    create(capacity);
}

void LClist::push(int value) {
    if (head_ == 0) {
        if (!items_) rt_trap("Illegal LClist Not Allocated");
        items_[1] = value;
        head_ = tail_ = 1;
        return;
    }
    // In a full ring the tail lands on the oldest value, so the head must move on. With capacity 3
    // holding 1, 2, 3, pushing 4 overwrites position 1 and moves head_ to 2.
    tail_ = next(tail_);
    items_[tail_] = value;
    if (tail_ == head_) head_ = next(head_);
}

// A stored 0 looks the same as an empty list, so check count() first where 0 is a possible value.
int LClist::pop_newest() {
    if (head_ == 0) return 0;
    int value = items_[tail_];
    if (head_ == tail_)
        head_ = tail_ = 0;
    else
        tail_ = previous(tail_);
    return value;
}

int LClist::pop_oldest() {
    if (head_ == 0) return 0;
    int value = items_[head_];
    if (head_ == tail_)
        head_ = tail_ = 0;
    else
        head_ = next(head_);
    return value;
}

void LClist::append(const LClist& other) {
    // Taken first, so that appending a list to itself reads no value a push replaced.
    std::vector<int> values;
    for (int rank = 1; rank <= other.count(); ++rank) values.push_back(other.at_rank(rank));
    for (int v : values) push(v);
}

// A wrapped ring has its tail before its head: capacity 5, head 4, tail 2 gives -1, plus 5 is 4.
int LClist::count() const {
    if (head_ == 0) return 0;
    int n = tail_ - head_ + 1;
    return tail_ < head_ ? n + capacity_ : n;
}

// The rank must lie in 1..count(). With capacity 5 and head 4, rank 3 gives 6, which wraps to
// position 1.
int LClist::at_rank(int rank) const {
    int position = head_ + rank - 1;
    if (position > capacity_) position -= capacity_;
    return items_[position];
}

int LClist::find(int value) const {
    int n = count();
    for (int rank = 1; rank <= n; ++rank)
        if (at_rank(rank) == value) return rank;
    return 0;
}

void LClist::print(FILE* file, const char* title, int width) const {
    std::fprintf(file, "\n        %s\n", title ? title : "");
    int n = count();
    for (int rank = 1; rank <= n; ++rank) std::fprintf(file, "%*d", width, at_rank(rank));
}
