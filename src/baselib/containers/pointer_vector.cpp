/*
 * Manages a heap array of pointers in which elements occupy positions 1 to count and position 0 is
 * a sentinel tested when the storage is given up. Growth from push, find_or_push and assign goes
 * through resize, which may move the array, so addresses into it do not survive these calls.
 * Removal only lowers the count; capacity falls only when the storage is freed or taken by a move.
 */
#include "baselib/containers/pointer_vector.h"

#include <algorithm>
#include <cstring>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/containers/vector_record.h"

PVector& PVector::operator=(PVector&& other) noexcept {
    if (this != &other) {
        destroy();
        take_record(other);
    }
    return *this;
}

PVector::~PVector() { destroy(); }

// Serves the destructor and move assignment, neither of which may let an exception out, so a
// written position 0 is only logged.
void PVector::destroy() {
    if (data_ && data_[0]) log_message("%s\n", "PVector zero store!");
    free_storage();
}

void PVector::create(int count, int capacity) {
    int n = std::max(count, capacity);
    container::check_size(count, n, "PVector::create");
    free_storage();
    if (n >= 1) {
        // The trailing parentheses zero the array, which sets the sentinel and makes unused
        // positions read as null.
        data_ = new void*[n + 1]();
        set_capacity(n);
    }
    count_ = count;
}

void PVector::resize(int count, int capacity) {
    int n = std::max(count, capacity);
    container::check_size(count, n, "PVector::resize");
    if (!data_) return create(count, n);
    int old = this->capacity();
    if (old < n) {
        void** data = new void*[n + 1]();
        // One more than the old capacity, so position 0 moves too and a stray write there is still
        // detected later.
        std::copy_n(data_, old + 1, data);
        delete[] data_;
        data_ = data;
        set_capacity(n);
    }
    count_ = count;
}

// Position 0 is tested whole: an aligned pointer often has a zero low-order byte.
void PVector::release() {
    if (data_ && data_[0]) rt_uncle("PVector zero store!");
    free_storage();
}

void PVector::free_storage() {
    delete[] data_;
    data_ = nullptr;
    count_ = 0;
    set_capacity(0);
}

// Overwrites data_ without freeing it, so this vector must hold no storage on entry. The source
// ends empty with capacity 0.
void PVector::take_record(PVector& other) {
    data_ = other.data_;
    count_ = other.count_;
    word_ = other.word_;
    name_ = other.name_;
    owner_ = other.owner_;
    other.data_ = nullptr;
    other.count_ = 0;
    other.word_ = 0;
}

void PVector::fill(void* pointer) {
    for (int i = 1; i <= count_; ++i) data_[i] = pointer;
}

PVector& PVector::assign(const PVector& other) {
    if (this == &other) return *this;
    if (capacity() < other.count_) resize(other.count_, other.capacity());
    if (other.count_ > 0) std::copy_n(other.data_ + 1, other.count_, data_ + 1);
    count_ = other.count_;
    return *this;
}

int PVector::push(void* pointer) {
    if (count_ >= capacity()) resize(count_, container::grown_capacity(capacity(), "PVector::resize"));
    data_[++count_] = pointer;
    return count_;
}

int PVector::find_or_push(void* pointer) {
    if (!pointer) return 0;
    int at = find(pointer);
    if (at > 0) return at;
    // Reuses a gap before growing: with A, null, B stored, adding C returns 2 and the count stays
    // 3.
    int free = find(nullptr);
    if (free > 0) {
        data_[free] = pointer;
        return free;
    }
    return push(pointer);
}

void* PVector::pop() { return count_ > 0 ? data_[count_--] : nullptr; }

int PVector::find(const void* pointer) const {
    for (int i = 1; i <= count_; ++i)
        if (data_[i] == pointer) return i;
    return -1;
}

int PVector::remove(const void* pointer) {
    int at = find(pointer);
    if (at < 0) return -1;
    // With four pointers and a match at 2, positions 3 and 4 shift to 2 and 3, then position 4 is
    // nulled and the count becomes 3.
    std::copy(data_ + at + 1, data_ + count_ + 1, data_ + at);
    data_[count_--] = nullptr;
    return at;
}

int PVector::remove_at(int position) {
    if (position < 1 || position > count_) return -1;
    std::copy(data_ + position + 1, data_ + count_ + 1, data_ + position);
    return --count_;
}

void PVector::print(FILE* file, const char* title, int per_line) const {
    std::fprintf(file, "\n        %s\n", title ? title : "");
    per_line = std::max(per_line, 1);
    int i = 1;
    do {
        std::fprintf(file, "%5u | ", static_cast<unsigned>(i));
        for (int j = i; j < i + per_line && j <= count_; ++j) std::fprintf(file, "%8p ", data_[j]);
        std::fputc('\n', file);
        i += per_line;
    } while (i <= count_);
}

void PVector::print_row(FILE* file, const char* title, int per_line) const {
    const char* name = title ? title : "";
    if (count_ == 0) {
        size_t n = std::strlen(name);
        if (n > 0 && name[n - 1] != ']') std::fprintf(file, "%s\n", name);
        return;
    }
    std::fputs(name, file);
    per_line = std::max(per_line, 1);
    for (int i = 1; i <= count_; i += per_line) {
        // Rows after the first need a lead-in; seven pointers at three per line start rows at 1, 4
        // and 7.
        if (i > 1) container::print_continuation(file, name);
        for (int j = i; j < i + per_line && j <= count_; ++j) std::fprintf(file, "%8p ", data_[j]);
        std::fputc('\n', file);
    }
}
