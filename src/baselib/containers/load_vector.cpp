#include "baselib/containers/load_vector.h"

#include <algorithm>
#include <cstring>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/containers/vector_record.h"

static_assert(sizeof(LoadEntry) == 24, "a load entry is a pointer, a kind and an 8-byte value");

LoadVector::~LoadVector() {
    if (!data_) return;
    if (spare_written()) log_message("%s\n", "LoadVector zero store!");
    free_storage(thread_context(owner_, "LoadVector::release"));
}

// A record that already holds storage frees it first, so that nothing leaks.
void LoadVector::Create(int length, int capacity) {
    int n = std::max(length, capacity);
    container::check_size(length, n, "LoadVector::Create");
    if (data_) free_storage(thread_context(owner_, "LoadVector::release"));
    n = std::max(n, 0);
    ThreadContext* context = thread_context(-1, "LoadVector::Create");
    owner_ = context->index;
    data_ = new LoadEntry[n + 1]();
    container::charge(context, storage_bytes(n));
    length_ = length;
    set_capacity(n);
}

// Growth keys on the storage, not on the capacity: Create(0, 0) holds entry 0 alone.
void LoadVector::Resize(int length, int capacity) {
    int n = std::max(length, capacity);
    container::check_size(length, n, "LoadVector::Resize");
    if (!data_) return Create(length, n);
    int old = this->capacity();
    if (old < n) {
        ThreadContext* context = thread_context(owner_, "LoadVector::Resize");
        owner_ = context->index;
        LoadEntry* data = new LoadEntry[n + 1]();
        container::charge(context, storage_bytes(n));
        for (int i = 0; i <= old; ++i) {
            data[i] = data_[i];
            data_[i].target = nullptr;
        }
        delete[] data_;
        container::charge(context, -storage_bytes(old));
        data_ = data;
        set_capacity(n);
    }
    length_ = length;
}

void LoadVector::release() {
    if (data_) {
        ThreadContext* context = thread_context(owner_, "LoadVector::release");
        if (spare_written()) rt_uncle("LoadVector zero store!");
        free_storage(context);
    }
    reset_record();
}

void LoadVector::free_storage(ThreadContext* context) {
    delete[] data_;
    container::charge(context, -storage_bytes(capacity()));
    reset_record();
}

void LoadVector::reset_record() {
    data_ = nullptr;
    length_ = 0;
    set_capacity(0);
}

LoadVector& LoadVector::assign(const LoadVector& other) {
    if (this == &other) return *this;
    if (capacity() < other.length_ || !data_) Resize(other.length_, other.capacity());
    if (other.length_ > 0) std::copy_n(other.data_ + 1, other.length_, data_ + 1);
    length_ = other.length_;
    return *this;
}

int LoadVector::push_entry(void* target, int32_t kind) {
    if (!data_ || length_ >= capacity())
        Resize(length_, container::grown_capacity(capacity(), "LoadVector::Resize"));
    LoadEntry& entry = data_[++length_];
    entry.target = target;
    entry.kind = kind;
    return length_;
}

template <class V>
int LoadVector::push_value(void* target, int32_t kind, V value) {
    int n = push_entry(target, kind);
    std::memcpy(data_[n].value, &value, sizeof value);
    return n;
}

int LoadVector::push_char(void* target, int value) { return push_value(target, load_char, static_cast<uint8_t>(value)); }
int LoadVector::push_short(void* target, int value) {
    return push_value(target, load_short, static_cast<uint16_t>(value));
}
int LoadVector::push_int(void* target, int32_t value) { return push_value(target, load_int, value); }
int LoadVector::push_byte(void* target, int value) { return push_value(target, load_byte, static_cast<uint8_t>(value)); }
int LoadVector::push_double(void* target, double value) { return push_value(target, load_double, value); }

namespace {
// Bytes a kind writes; 0 for an unknown kind.
size_t store_width(int32_t kind) {
    switch (kind) {
        case load_char:
        case load_byte: return 1;
        case load_short: return 2;
        case load_int: return 4;
        case load_double: return 8;
        default: return 0;
    }
}
}  // namespace

void LoadVector::store_all() const {
    for (int i = 1; i <= length_; ++i) {
        const LoadEntry& entry = data_[i];
        if (size_t width = store_width(entry.kind)) std::memcpy(entry.target, entry.value, width);
    }
}

void LoadVector::print(FILE* file, const char* title) const {
    std::fprintf(file, "\n        %s\n", title ? title : "");
    for (int i = 1; i <= length_; ++i) {
        const LoadEntry& entry = data_[i];
        std::fprintf(file, "%5u | %8p ", static_cast<unsigned>(i), entry.target);
        switch (entry.kind) {
            case load_char:
            case load_byte: std::fprintf(file, "%8d ", entry.value[0]); break;
            case load_short: {
                uint16_t v;
                std::memcpy(&v, entry.value, sizeof v);
                std::fprintf(file, "%8d ", v);
                break;
            }
            case load_int: {
                int32_t v;
                std::memcpy(&v, entry.value, sizeof v);
                std::fprintf(file, "%8d ", v);
                break;
            }
            case load_double: {
                double v;
                std::memcpy(&v, entry.value, sizeof v);
                std::fprintf(file, "%8g ", v);
                break;
            }
            default: break;
        }
        std::fputc('\n', file);
    }
}
