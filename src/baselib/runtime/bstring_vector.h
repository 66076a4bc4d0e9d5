// BStringVector: a 1-based, growable list of BStrings (script lines, names, column
// titles); BStringVector2 a 1-based list of such lists; BStringHistory a fixed-size
// ring of texts kept most recent first (the recent-files list).
#pragma once

#include <cstdio>
#include <memory>

#include "baselib/runtime/bstring.h"

class BStringVector {
public:
    BStringVector() = default;
    BStringVector(const BStringVector&) = delete;
    BStringVector& operator=(const BStringVector&) = delete;
    BStringVector(BStringVector&& other) noexcept { move(other); }
    BStringVector& operator=(BStringVector&& other) noexcept {
        if (this != &other) move(other);
        return *this;
    }
    ~BStringVector() { release(true); }

    void create(int length, int capacity);
    void resize(int length, int capacity);
    // With free_buffers clear, the entries' buffers are forgotten, not freed (they were
    // handed over to other owners).
    void release(bool free_buffers);
    void copy(const BStringVector& other);
    void move(BStringVector& other);

    int push(const BString& text);
    int push_text(const char* text);
    int find(const BString& text) const;
    int find_nocase(const BString& text) const;
    int find_or_push(const BString& text);
    void merge(const BStringVector& other);
    void insert_sorted(const BString& text);
    void remove(const BString& text);
    void remove_at(int index);
    void blank(const BString& text);
    void swap(int i, int j);
    void fill(const BString& text);
    void sort();

    void print(FILE* file, const char* name, const char* suffix) const;
    void print_debug(FILE* file, const char* prefix, const char* suffix) const;

    int length() const { return length_; }
    int capacity() const { return capacity_; }
    BString& operator[](int i) { return entries_[i]; }
    const BString& operator[](int i) const { return entries_[i]; }
    const char* name() const { return name_; }
    void set_name(const char* name) { name_ = name; }

private:
    void grow_to(int capacity);

    std::unique_ptr<BString[]> entries_;
    const char* name_ = nullptr;
    int length_ = 0;
    int capacity_ = 0;
};

class BStringVector2 {
public:
    BStringVector2() = default;
    BStringVector2(const BStringVector2&) = delete;
    BStringVector2& operator=(const BStringVector2&) = delete;
    ~BStringVector2() { release(true); }

    void create(int length, int capacity);
    void resize(int length, int capacity);
    void release(bool free_buffers);
    int push(const BStringVector& vector);
    void print(FILE* file, const char* name) const;

    int length() const { return length_; }
    int capacity() const { return capacity_; }
    BStringVector& operator[](int i) { return entries_[i]; }
    const BStringVector& operator[](int i) const { return entries_[i]; }

private:
    std::unique_ptr<BStringVector[]> entries_;
    int length_ = 0;
    int capacity_ = 0;
};

class BStringHistory {
public:
    BStringHistory(int size, int length, int capacity);

    // Makes the text the newest entry; returns the newest position.
    int push(const BString& text, bool allow_duplicates);
    // The i-th most recent entry (1: the newest); an empty text beyond the length.
    const BString& at(int i) const;
    void print(FILE* file, const char* name, const char* suffix) const;

    int length() const { return texts_.length(); }
    int size() const { return size_; }
    const BStringVector& texts() const { return texts_; }

private:
    int position_of(int i) const;

    BStringVector texts_;
    int size_;
    int newest_ = 0;
    BString empty_;
};
