// The text of the TRANSFER writer's large blocks (nodes, sides, cells, coefficients),
// made in memory and written a large buffer at a time instead of one fprintf per field. A
// number takes exactly the text format_number gives it and an integer that of "%d",
// so the files are the same as when they were printed field by field.
//
// BlockWriter cuts the records of a block into fixed ranges, formats the ranges on the
// job's worker pool (or on the caller alone) into a buffer each, and writes the
// buffers in range order: the file does not depend on the worker count.
//
//     BlockWriter writer(file, pool, thread_index);
//     const char* refused = writer.write(mesh.nnodes, kNodeLimit, [&](TextBlock& text, int first, int last) {
//         for (int n = first; n <= last; ++n) {
//             char* out = text.room(kNodeLimit);
//             out = field_chars(out, n);
//             ...
//             text.end(out);
//         }
//     });
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/runtime/bstring.h"

class ServiceThreadVector;

// The most characters of an int's "%d" text and the separator before it.
constexpr size_t kIntChars = 12;

// The "%d" text of value at out; returns its end (at most kIntChars - 1 characters).
inline char* int_chars(char* out, int value) { return std::to_chars(out, out + kIntChars, value).ptr; }

// " %d": a separating blank, then the value.
inline char* field_chars(char* out, int value) {
    *out++ = ' ';
    return int_chars(out, value);
}

// A growing buffer of text, written record by record through a plain pointer: room(n)
// gives the place for up to n characters, end(at) keeps those written up to at. (A
// pointer in a local variable stays in a register; characters stored through the
// buffer's own members would make the compiler read them again after every store.)
class TextBlock {
public:
    void clear() {
        used_ = 0;
        refused_ = nullptr;
    }
    // Room for at least n more characters.
    void reserve_more(size_t n) {
        if (capacity_ - used_ < n) grow(used_ + n);
    }
    char* room(size_t n) {
        reserve_more(n);
        return text_.get() + used_;
    }
    void end(const char* at) { used_ = static_cast<size_t>(at - text_.get()); }

    // Marks the block refused for a value that is not finite, the first name kept.
    void refuse(const char* what) {
        if (!refused_) refused_ = what;
    }
    // The first value refused, null when none was.
    const char* refused() const { return refused_; }
    const char* data() const { return text_.get(); }
    size_t size() const { return used_; }

private:
    void grow(size_t least);

    std::unique_ptr<char[]> text_;
    size_t used_ = 0;
    size_t capacity_ = 0;
    const char* refused_ = nullptr;
};

// format_number's text of a value bound for a file that must be readable: a value that
// is not finite writes nothing and refuses the block with what.
char* finite_chars(char* out, TextBlock& text, int digits, bool trim, double value, const char* what);

// A failed write to the block writer's file: the system's error number.
struct BlockWriteFailure {
    int error_number;
};

class BlockWriter {
public:
    // Records per range: large enough that a range costs far more than its hand-out,
    // small enough that the ranges of a block share the workers evenly.
    static constexpr int kRangeRecords = 4096;
    // Ranges formatted before they are written, which bounds the memory of a block.
    static constexpr int kRangesPerRound = 64;

    // With a null pool, or one of fewer than two workers, the caller formats alone.
    BlockWriter(FILE* file, ServiceThreadVector* pool, int thread_index);

    // Formats records 1..count by format(text, first, last), which writes records
    // first..last to text (at most record_limit characters each), and writes the text
    // to the file in record order. Returns the first value refused in record order,
    // null when none was; the write stops at the range that holds it, the ranges before
    // it written. A failed write raises BlockWriteFailure.
    template <class Format>
    const char* write(int count, size_t record_limit, const Format& format) {
        Round<Format> round{&format, &blocks_, 0, count};
        return write_rounds(count, record_limit, &format_ranges<Format>, &round, &round.first_record);
    }
    // Writes text to the file as it is; raises BlockWriteFailure when it fails.
    void put(const TextBlock& text);

private:
    // One round of ranges: the ranges' first record, the block's last.
    template <class Format>
    struct Round {
        const Format* format;
        std::vector<TextBlock>* blocks;
        int first_record;
        int count;
    };

    // Items first..last of a round: range i formats into block i.
    template <class Format>
    static void format_ranges(void* data, int first, int last, int, int) {
        Round<Format>& round = *static_cast<Round<Format>*>(data);
        for (int i = first; i <= last; ++i) {
            TextBlock& text = (*round.blocks)[static_cast<size_t>(i)];
            text.clear();
            const int from = round.first_record + (i - 1) * kRangeRecords;
            (*round.format)(text, from, std::min(from + kRangeRecords - 1, round.count));
        }
    }

    using RangeKernel = void (*)(void* data, int first, int last, int worker, int thread_index);
    const char* write_rounds(int count, size_t record_limit, RangeKernel kernel, void* round, int* first_record);

    FILE* file_;
    ServiceThreadVector* pool_;
    int thread_index_;
    std::vector<TextBlock> blocks_;   // 1-based: entry i holds range i of a round
};
