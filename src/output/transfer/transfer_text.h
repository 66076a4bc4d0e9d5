// The text of the TRANSFER writer's large blocks (nodes, sides, cells, coefficients),
// made in memory and written in large pieces instead of one fprintf per field. A
// number takes exactly the text format_number gives it and an integer that of "%d",
// so the files are the same as when they were printed field by field.
//
// BlockWriter cuts the records of a block into fixed ranges, formats the ranges on the
// job's worker pool (or on the caller alone) into a buffer each, and writes the
// buffers in range order: the file does not depend on the worker count.
//
//     BlockWriter writer(file, pool, thread_index);
//     const char* refused = writer.write(mesh.nnodes, kNodeLimit, [&](TextBlock& text, int first, int last) {
//         for (int n = first; n <= last; ++n) { text.put(' '); text.put_int(n); ... }
//     });
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

class ServiceThreadVector;

// The most characters format_number writes for a double: the sign, 18 mantissa
// positions and an exponent of five.
constexpr size_t kNumberChars = 32;
// The most characters of an int's "%d" text and the separator before it.
constexpr size_t kIntChars = 12;

// Writes the text of format_number(text, digits, trim, false, value) at out and returns
// the end of what it wrote (at most kNumberChars characters, no terminating zero). It
// takes the same steps in the same order, so every value gives the same characters,
// rounding included.
char* format_number_chars(char* out, int digits, bool trim, double value);

// A growing buffer of text. The put functions make room as they go; a caller that
// reserves for its records beforehand keeps the formatting free of allocation.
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
    void put(char c) {
        reserve_more(1);
        text_[used_++] = c;
    }
    void put(std::string_view text) {
        reserve_more(text.size());
        std::copy(text.begin(), text.end(), text_.get() + used_);
        used_ += text.size();
    }
    // The "%d" text of value.
    void put_int(int value) {
        reserve_more(kIntChars);
        used_ = static_cast<size_t>(std::to_chars(text_.get() + used_, text_.get() + capacity_, value).ptr - text_.get());
    }
    // " %d": a separating blank, then the value.
    void put_field(int value) {
        put(' ');
        put_int(value);
    }
    // The text format_number gives value with these digits.
    void put_number(double value, int digits, bool trim) {
        reserve_more(kNumberChars);
        used_ = static_cast<size_t>(format_number_chars(text_.get() + used_, digits, trim, value) - text_.get());
    }
    // put_number of a value bound for a file that must be readable: a value that is
    // not finite writes nothing and refuses the block, with what names the first.
    void put_finite(double value, int digits, bool trim, const char* what);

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
