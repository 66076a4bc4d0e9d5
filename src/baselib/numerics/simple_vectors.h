// Growable arrays of fixed-size records for the mesh code: NamedSimpleVector holds the
// cell records of the computational mesh (twenty-five 8-byte fields each), SimpleVector
// the records of the mesh relaxation work area and of the advancing front's cell store.
// Elements are 1-based (slot 0 exists and is not used); the storage only grows, keeps
// every slot it had (also those beyond a shortened length) and starts each new slot at
// zero. Plain records: no reference flag, no owner, and their storage is not charged to
// any thread.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

// A growable 1-based array of trivially copyable records.
template <class Item>
class SimpleVector {
    static_assert(std::is_trivially_copyable_v<Item>, "SimpleVector holds plain records");

public:
    SimpleVector() = default;
    SimpleVector(const SimpleVector&) = delete;
    SimpleVector& operator=(const SimpleVector&) = delete;

    // Length n; with m = max(n, c), grows to m + 1 slots when the capacity is below m,
    // copying every old slot whole; never shrinks.
    void resize(int n, int c) {
        int m = std::max(n, c);
        if (capacity_ < m) {
            auto grown = std::make_unique<Item[]>(m + 1);   // zeroed
            if (data_) std::copy_n(data_.get(), capacity_ + 1, grown.get());
            data_ = std::move(grown);
            capacity_ = m;
        }
        length_ = n;
    }
    // Frees the storage and clears length and capacity.
    void release() {
        data_.reset();
        length_ = 0;
        capacity_ = 0;
    }

    Item& operator[](int i) { return data_[i]; }
    const Item& operator[](int i) const { return data_[i]; }
    int length() const { return length_; }
    int capacity() const { return capacity_; }

protected:
    // Empties the record and allocates m + 1 zeroed slots for m = max(n, c) > 0.
    void init_storage(int n, int c) {
        release();
        int m = std::max(n, c);
        if (m > 0) data_ = std::make_unique<Item[]>(m + 1);
        capacity_ = std::max(m, 0);
        length_ = n;
    }

private:
    int length_ = 0;
    int capacity_ = 0;
    std::unique_ptr<Item[]> data_;
};

// The cell store of the computational mesh: SimpleVector of cell records with a name and
// the tail copy. A cell record is twenty-five 8-byte fields, numbered from 1.
template <class Cell>
class NamedSimpleVector : public SimpleVector<Cell> {
public:
    static constexpr int kFields = 25;
    static constexpr int kFieldBytes = 8;
    static constexpr int kFirstTailField = 16;   // copy_tails copies fields 16..25
    static_assert(sizeof(Cell) == kFields * kFieldBytes, "a cell record has twenty-five 8-byte fields");

    // Clears the record, then allocates as resize would.
    void init(int n, int c) { this->init_storage(n, c); }
    // Sets the name and sizes the (cleared) record.
    void create(int n, int c, const char* name) {
        name_ = name;
        this->resize(n, c);
    }
    // Sized to the other's length and capacity, then for every element of the other its
    // fields 16 to 25 copied into this vector's element; fields 1 to 15 stay.
    void copy_tails(const NamedSimpleVector& other) {
        this->resize(other.length(), other.capacity());
        constexpr size_t offset = (kFirstTailField - 1) * kFieldBytes;
        constexpr size_t bytes = (kFields - kFirstTailField + 1) * kFieldBytes;
        for (int i = 1; i <= other.length(); ++i)
            std::memcpy(reinterpret_cast<unsigned char*>(&(*this)[i]) + offset,
                        reinterpret_cast<const unsigned char*>(&other[i]) + offset, bytes);
    }
    const char* name() const { return name_; }

private:
    const char* name_ = nullptr;
};
