// TextLoc: a place in script text (file, start and end line and column). Every token,
// tree node and parse error of the descriptor front end carries one; an RTException
// of category stop_parse holds a copy. TextLocVector is a growable 1-based list of
// places (the domain keeps the places of its boundary segments in one).
#pragma once

#include <cstdio>
#include <memory>

#include "baselib/runtime/bstring.h"

class TextFile;

// Lines and columns are kept in 32 bits so that places beyond line 65535 of a long
// data file stay right.
struct TextLoc {
    TextFile* file = nullptr;   // null: no place
    int start_column = 0;
    int start_line = 0;
    int end_column = 0;
    int end_line = 0;

    // clear and reset: no file, all four numbers 0.
    void clear() { *this = TextLoc{}; }
    void reset() { clear(); }
    void set(TextFile* f, int first_line, int first_column, int last_line, int last_column);
    // Takes the other's file and start; the end stays.
    void copy(const TextLoc& other);
    // The end becomes the other's end when both are in the same file.
    void extend(const TextLoc& other);
    // Start := the place of the last character read from the file (the tokenizers'
    // begin hook); end_here likewise for the end (their end hook).
    void start_here();
    void end_here();
    // The text of the place (TextFile::range_text).
    BString text() const;

    // A parse or evaluation error at this place: logs, fills the thread's error slot
    // and throws it (category stop_parse). Declared with the other raisers.
    [[noreturn]] void parse_error(const char* message, const char* message2 = nullptr,
                                  const char* message3 = nullptr) const;
};

class TextLocVector {
public:
    static constexpr int kGrowth = 8;

    TextLocVector() = default;
    TextLocVector(const TextLocVector&) = delete;
    TextLocVector& operator=(const TextLocVector&) = delete;

    // "TextFile=%p (L%d,C%d) to (L%d,C%d) %s\n", or "TextFile=%p\n" without a file.
    static void report(const TextLoc& place, FILE* stream);
    void create(int length, int capacity);
    void resize(int length, int capacity);
    int push(const TextLoc& place);
    void release();

    int length() const { return length_; }
    int capacity() const { return capacity_; }
    TextLoc& operator[](int i) { return places_[i]; }
    const TextLoc& operator[](int i) const { return places_[i]; }

private:
    int length_ = 0;
    int capacity_ = 0;
    std::unique_ptr<TextLoc[]> places_;
};
