// TextFile: one script, include, TABLE or TRANSFER file held in memory as a window of
// lines, read character by character with a line and column, a two-level pushback, an
// optional listing of every line read, and the reader of coded text. TextFileGroup
// holds the files of one parse and follows include nesting.
//
//     TextFileGroup group;
//     group.nest_file("job.pde", nullptr);   // the main script
//     group.reset(listing);
//     tokenizer reads group.current_file()->get_char_coded() ...
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/runtime/bfile.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/text_loc.h"

struct CodingNumbers;

class TextFile {
public:
    static constexpr int kDefaultBufferSize = 32768;
    static constexpr int kWindowLines = 65536;    // lines held per include
    static constexpr int kMinWindowLines = 100;
    static constexpr int kKeptLines = 5;          // lines kept when the window moves on

    TextFile();
    // TextFile::destruct: closes the reader and frees what the file owns.
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void set_buffer_size(int bytes) { buffer_size_ = bytes; }
    void set_escape_char(char c) { reader_.set_escape_char(c); }
    void set_listing(FILE* stream) { listing_ = stream; }
    FILE* listing() const { return listing_; }

    // Opens and reads the first window of at most max_lines lines; false when the
    // file cannot be opened, or is not a regular file (not_regular() then tells). A
    // line longer than BString::kMaxLength is a parse error at its line.
    bool open(const char* path, int max_lines);
    // open, drops empty lines at the end, and reads the first line.
    bool open_start(const char* path, int max_lines);
    // Lines from memory instead of a file.
    bool load_lines(const char* name, const BStringVector& lines);
    // Splits the text at LF into lines and reads the first; returns the line index.
    int load_text(const char* text);
    bool set_name(const char* name);
    void close();
    // Writes the held lines (the whole file when it is windowed) through a temporary
    // file that replaces the path; false when writing fails.
    bool save();
    bool save_as(const char* path);

    // Next line; 0 at the end of the input, else the held position of the line.
    int next_line();
    // Back to the first held line, in plain mode with empty pushbacks.
    int rewind();
    int get_char();
    int get_nonblank();
    // The next character, decoded in coded mode.
    int get_char_coded();
    // Puts a character back: onto the coded pushback in coded mode, else the plain one.
    void unget_char(int c);
    void unget_plain(int c);

    // Coded text: switches coded mode on with the key numbers (hexadecimal texts for
    // the big ones) after reading the section header; clear_coded_pushback leaves it.
    void set_coding(uint32_t small_exponent, uint32_t small_modulus, const char* big_exponent,
                    const char* big_modulus);
    void clear_coded_pushback();
    // A number of plain text from its first character; the first non-digit is put back.
    uint32_t read_number(int first, bool hexadecimal);
    bool coded() const { return coded_; }
    // Coded text has been read from this file: its decoded text must not be shown.
    bool holds_coded_text() const { return held_coded_; }

    // The point place of the next character to read.
    TextLoc here();
    void mark_start(TextLoc& place);
    void mark_end(TextLoc& place);
    // Reading goes on at the line and column; characters put back are dropped, since
    // they followed the old position. The line must be held.
    void seek(int line, int column);
    // Lines from this one on stay held when the window moves on, however many they
    // are, so that a seek back to it stays possible (0 releases the hold).
    void hold_from(int line) { hold_line_ = line; }
    int held_from() const { return hold_line_; }
    BString range_text(const TextLoc& place) const;
    BString extract(int line) const;
    void replace(int line, const BString& text);

    BString path() const { return path_; }
    const BString& path_ref() const { return path_; }
    const BStringVector& lines() const { return lines_; }
    int line() const { return line_; }
    int column() const { return column_; }
    int base() const { return base_; }
    int last() const { return last_; }
    bool valid() const { return valid_; }
    // The last open found a device or a pipe, which is never read (BFile::open).
    bool not_regular() const { return reader_.not_regular(); }
    bool more_to_read() const { return more_; }
    // Characters waiting in the two pushbacks.
    int pushed_back() const { return pushback_.length() + coded_pushback_.length(); }

private:
    // Reads lines behind the held ones until the file ends or limit lines are held.
    void read_window(int limit);
    void shift_window();
    void push_line(const BString& line);
    bool write_held_lines(BFile& writer);
    bool write_merged(BFile& writer);
    int held_position(int line, const char* refusal) const;
    int pop_pushback(BString& pushback);
    int decode_small(uint32_t number);
    int decode_big(int first);

    uint32_t header_key_ = 0;
    uint32_t small_exponent_ = 0;
    uint32_t small_modulus_ = 0;
    int buffer_size_ = kDefaultBufferSize;
    BString path_;
    int column_ = 1;
    int line_ = 0;
    int base_ = 0;
    int last_ = 0;
    BStringVector lines_;
    BFile reader_;
    BFile writer_;
    bool valid_ = true;
    bool more_ = false;
    bool coded_ = false;
    bool big_blocks_ = false;
    bool held_coded_ = false;
    BString pushback_;
    BString coded_pushback_;
    FILE* listing_ = nullptr;
    std::unique_ptr<CodingNumbers> numbers_;
    int max_lines_ = kWindowLines;
    int growth_ = kMinWindowLines;
    int hold_line_ = 0;
    int owner_ = -1;
};

class TextFileGroup {
public:
    static constexpr int kMaxFiles = 100;
    static constexpr int kMaxDepth = 100;

    TextFileGroup();
    // TextFileGroup::destruct: deletes every file, the last first.
    ~TextFileGroup();
    TextFileGroup(const TextFileGroup&) = delete;
    TextFileGroup& operator=(const TextFileGroup&) = delete;

    // Rewinds every file; the main script becomes current with the listing stream.
    void reset(FILE* listing);
    // Makes the named file current as an include: a file of the table, or a new one
    // from the lines given or read from the path. False when it cannot be opened, or
    // is not a regular file (not_regular() then tells). An include of a file on the
    // include path, or past the limits, is a parse error.
    bool nest_file(const char* name, const BStringVector* lines);
    bool not_regular() const { return not_regular_; }
    // Back to the including file; false when the main file itself has ended.
    bool pop_file();

    TextFile* current_file() const { return current_file_; }
    int depth() const { return depth_; }
    int count() const { return count_; }
    int current() const { return current_; }
    TextFile* file(int position) const { return files_[position].get(); }

private:
    bool on_include_path(int position) const;
    [[noreturn]] void include_error(const char* message, const char* name) const;

    int depth_ = 0;
    int count_ = 0;
    int current_ = 0;
    int return_stack_[kMaxDepth + 1] = {};
    std::unique_ptr<TextFile> files_[kMaxFiles + 1];
    TextFile* current_file_ = nullptr;
    bool not_regular_ = false;
    int owner_ = -1;
};
