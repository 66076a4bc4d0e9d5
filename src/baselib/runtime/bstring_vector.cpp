/*
 * Keeps lists of texts in arrays counted from 1: an array has one slot more than its capacity, and
 * slot 0 stays outside the list, so an index of 0 can mean not found. Storage grows through
 * resize, which passes the entries to a larger array with take. The list of lists follows the same
 * scheme with move in place of take. The history stores its texts in an ordinary list and tracks
 * the newest position, overwriting the oldest text once the list has reached its size.
 */
#include "baselib/runtime/bstring_vector.h"

#include <algorithm>
#include <string>

#include "baselib/runtime/rt_exception.h"

namespace {

constexpr int kMaxEntries = 1 << 27;

// growth on push: capacity * 5/4 + 10
int grown(int capacity) {
    // Multiplying before dividing keeps the fraction until the end: a vector pushed to from
    // nothing gets capacities 10, 22 and 37, from 0 + 10, 50 / 4 + 10 and 110 / 4 + 10.
    long next = static_cast<long>(capacity) * 5 / 4 + 10;
    if (next > kMaxEntries) length_error(next, kMaxEntries, "BStringVector::push");
    return static_cast<int>(next);
}

}  // namespace

void BStringVector::create(int length, int capacity) {
    // The larger argument sets the storage, so a length above the capacity still fits. A negative
    // length counts as 0, but two negative arguments are an error.
    int n = std::max(length, capacity);
    if (n < 0 || n > kMaxEntries) length_error(n, kMaxEntries, "BStringVector::create");
    entries_.reset(new BString[n + 1]);
    capacity_ = n;
    length_ = std::max(length, 0);
}

void BStringVector::grow_to(int capacity) {
    std::unique_ptr<BString[]> entries(new BString[capacity + 1]);
    // Only entries within the length go over; text left in slots past it is dropped with the old
    // array.
    for (int i = 1; i <= length_; ++i) entries[i].take(entries_[i]);
    entries_ = std::move(entries);
    capacity_ = capacity;
}

void BStringVector::resize(int length, int capacity) {
    if (!entries_) return create(length, capacity);
    int n = std::max(length, capacity);
    if (n > kMaxEntries) length_error(n, kMaxEntries, "BStringVector::resize");
    // Storage is never reduced here, so resize(0, 0) empties the list and keeps its capacity.
    // Entries cut off this way keep their text and show again if the length is raised within that
    // capacity.
    if (n > capacity_) grow_to(n);
    length_ = std::max(length, 0);
}

void BStringVector::release(bool free_buffers) {
    // Slots past the length may hold text too, so abandon goes through the whole capacity before
    // the array is deleted.
    if (entries_ && !free_buffers)
        for (int i = 0; i <= capacity_; ++i) entries_[i].abandon();
    entries_.reset();
    length_ = 0;
    capacity_ = 0;
}

void BStringVector::copy(const BStringVector& other) {
    if (this == &other) return;
    // Existing storage is reused when the other list's entries fit in it.
    if (!entries_ || capacity_ < other.length_) resize(other.length_, other.capacity_);
    for (int i = 1; i <= other.length_; ++i) entries_[i].assign(other.entries_[i]);
    length_ = other.length_;
}

void BStringVector::move(BStringVector& other) {
    // Without this test a move onto itself would end with length and capacity set to 0.
    if (this == &other) return;
    entries_ = std::move(other.entries_);
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.length_ = 0;
    other.capacity_ = 0;
}

int BStringVector::push(const BString& text) {
    if (length_ >= capacity_) {
        BString copy(text);   // the text may be one of this vector's entries
        resize(length_, grown(capacity_));
        entries_[++length_].take(copy);
        return length_;
    }
    // With a free slot no array is replaced, so the text stays valid here even when it is an entry
    // of this vector.
    entries_[++length_].assign(text);
    return length_;
}

int BStringVector::push_text(const char* text) { return push(BString(text)); }

// Gives the first match, or 0, which callers test directly as a condition.
int BStringVector::find(const BString& text) const {
    for (int i = 1; i <= length_; ++i)
        if (entries_[i].compare(text) == 0) return i;
    return 0;
}

int BStringVector::find_nocase(const BString& text) const {
    for (int i = 1; i <= length_; ++i)
        if (entries_[i].compare_nocase(text) == 0) return i;
    return 0;
}

int BStringVector::find_or_push(const BString& text) {
    // A text not yet in the list fills the first entry of length 0, such as one left by blank,
    // before the list is lengthened. The other entries keep their positions.
    if (int at = find(text)) return at;
    for (int i = 1; i <= length_; ++i)
        if (entries_[i].length() == 0) {
            entries_[i].assign(text);
            return i;
        }
    return push(text);
}

void BStringVector::merge(const BStringVector& other) {
    int n = other.length_;
    for (int i = 1; i <= n; ++i) find_or_push(BString(other.entries_[i]));
}

void BStringVector::insert_sorted(const BString& text) {
    if (find(text)) return;
    BString copy(text);
    // The list must already be in compare order. For b into {a, c}, at stops at 2; push adds a
    // slot at the end, the loop moves c from 2 to 3, and slot 2 takes b.
    int at = 1;
    while (at <= length_ && entries_[at].compare(copy) <= 0) ++at;
    push(copy);
    for (int i = length_; i > at; --i) entries_[i].take(entries_[i - 1]);
    entries_[at].take(copy);
}

void BStringVector::remove(const BString& text) {
    if (int at = find(text)) remove_at(at);
}

void BStringVector::remove_at(int index) {
    if (index < 1 || index > length_) return;
    entries_[index].release();
    // Later entries move down by one, so positions held by callers change; blank is the way to
    // clear a text without that.
    for (int i = index; i < length_; ++i) entries_[i].take(entries_[i + 1]);
    entries_[length_].release();
    --length_;
}

void BStringVector::blank(const BString& text) {
    if (int at = find(text)) entries_[at].set_length(0);
}

void BStringVector::swap(int i, int j) {
    if (i < 1 || j < 1 || i > length_ || j > length_ || i == j) return;
    BString keep;
    keep.take(entries_[i]);
    entries_[i].take(entries_[j]);
    entries_[j].take(keep);
}

void BStringVector::fill(const BString& text) {
    for (int i = 1; i <= length_; ++i) entries_[i].assign(text);
}

void BStringVector::sort() {
    // Exchange sort: after the round for i, slot i holds the smallest text from i onwards. {c, a,
    // b} becomes {a, c, b}, then {a, b, c}. The number of compares grows with the square of the
    // length.
    for (int i = 1; i < length_; ++i)
        for (int j = i + 1; j <= length_; ++j)
            if (entries_[j].compare(entries_[i]) < 0) swap(i, j);
}

void BStringVector::print(FILE* file, const char* name, const char* suffix) const {
    std::fprintf(file, "\n        %s(%d)\n", name ? name : "", length_);
    // No newline is added after an entry; the suffix has to supply it.
    for (int i = 1; i <= length_; ++i)
        std::fprintf(file, "%5u | %s%s", static_cast<unsigned>(i), entries_[i].c_str(), suffix ? suffix : "");
}

void BStringVector::print_debug(FILE* file, const char* prefix, const char* suffix) const {
    if (prefix) std::fputs(prefix, file);
    std::fprintf(file, "(%d,%d,%p)", length_, capacity_, static_cast<void*>(entries_.get()));
    std::fputs(suffix ? suffix : "\n", file);
}

// ---- BStringVector2 ----

void BStringVector2::create(int length, int capacity) {
    int n = std::max(length, capacity);
    if (n < 0 || n > kMaxEntries) length_error(n, kMaxEntries, "BStringVector2::create");
    entries_.reset(new BStringVector[n + 1]);
    capacity_ = n;
    length_ = std::max(length, 0);
}

void BStringVector2::resize(int length, int capacity) {
    if (!entries_) return create(length, capacity);
    int n = std::max(length, capacity);
    if (n > kMaxEntries) length_error(n, kMaxEntries, "BStringVector2::resize");
    if (n > capacity_) {
        std::unique_ptr<BStringVector[]> entries(new BStringVector[n + 1]);
        // move leaves the old inner list without an array, so deleting the old outer array frees
        // nothing the new one uses.
        for (int i = 1; i <= length_; ++i) entries[i].move(entries_[i]);
        entries_ = std::move(entries);
        capacity_ = n;
    }
    length_ = std::max(length, 0);
}

void BStringVector2::release(bool free_buffers) {
    // The destructor of an inner list calls release(true), so the flag must reach the inner lists
    // before the array is deleted.
    if (entries_)
        for (int i = 0; i <= capacity_; ++i) entries_[i].release(free_buffers);
    entries_.reset();
    length_ = 0;
    capacity_ = 0;
}

int BStringVector2::push(const BStringVector& vector) {
    if (length_ >= capacity_) resize(length_, grown(capacity_));
    entries_[++length_].copy(vector);
    return length_;
}

void BStringVector2::print(FILE* file, const char* name) const {
    std::fprintf(file, "\n %s\n", name ? name : "");
    for (int i = 1; i <= length_; ++i) {
        std::fprintf(file, "  %s[%d]\n", name ? name : "", i);
        entries_[i].print(file, name, "\n");
    }
}

// ---- BStringHistory ----

BStringHistory::BStringHistory(int size, int length, int capacity) : size_(size) {
    // Both numbers only reserve storage: 5 and 3 give 5 slots, and the resize then sets the length
    // to 0.
    texts_.create(length, capacity);
    texts_.resize(0, 0);
}

int BStringHistory::position_of(int i) const {
    // With size 5 and newest 2, i = 3 gives 0, which wraps to 5. The caller keeps i within 1 to
    // the length.
    int position = newest_ - i + 1;
    return position <= 0 ? position + size_ : position;
}

int BStringHistory::push(const BString& text, bool allow_duplicates) {
    if (size_ <= 0) return 0;
    // The text may be an entry of the ring itself, as returned by at, and the steps below shift or
    // overwrite entries.
    BString copy(text);
    int found = allow_duplicates ? 0 : texts_.find(copy);
    if (found && found == newest_) return newest_;
    // True when the ring is full and its newest text is not in the last slot, so slot order is no
    // longer age order. Otherwise the found entry can simply be removed and pushed again at the
    // end.
    bool wrapped = texts_.length() >= size_ && newest_ != texts_.length();
    if (found && !wrapped) {
        texts_.remove_at(found);
        if (newest_ >= found) --newest_;
    } else if (found) {
        // Move the found entry to the newest position: newer entries shift back one.
        for (int p = found; p != newest_;) {
            // With size 4, slots {e, b, c, d}, newest 1 and c pushed, slot 3 takes d, slot 4 takes
            // e, and slot 1 then takes c: {c, b, d, e}.
            int next = p == size_ ? 1 : p + 1;
            texts_[p].take(texts_[next]);
            p = next;
        }
        texts_[newest_].take(copy);
        return newest_;
    }
    if (texts_.length() < size_) {
        newest_ = texts_.push(copy);
        return newest_;
    }
    // In a full ring the slot after the newest holds the oldest text, which is replaced.
    newest_ = newest_ == size_ ? 1 : newest_ + 1;
    texts_[newest_].take(copy);
    return newest_;
}

const BString& BStringHistory::at(int i) const {
    if (i < 1 || i > texts_.length()) return empty_;
    return texts_[position_of(i)];
}

void BStringHistory::print(FILE* file, const char* name, const char* suffix) const {
    // The first listing is in slot order, the second runs from newest to oldest.
    texts_.print(file, name, suffix);
    std::fprintf(file, "\n        %s(%d) FILO ORDER\n", name ? name : "", texts_.length());
    for (int i = 1; i <= texts_.length(); ++i)
        std::fprintf(file, "%5u | %s%s", static_cast<unsigned>(i), at(i).c_str(), suffix ? suffix : "");
}
