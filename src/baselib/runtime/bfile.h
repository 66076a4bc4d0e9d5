// BFile: the system's buffered file over a POSIX descriptor, opened either for reading
// or for writing. Bytes move through one heap buffer; on top sit typed binary values
// (little-endian unless the swap flag is set), strings as a 16-bit length and their
// bytes, and text lines ending in LF, CR or CR LF with an optional escape character
// that protects an 8-byte binary value inside a line. Plot files, display lists,
// exports and script text are all read and written through it.
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/runtime/bstring.h"

class OutputFile;

class BFile {
public:
    enum State : int { closed = 0, reading = 1, writing = 2, at_eof = 3, full = 4 };
    static constexpr int kBufferOnly = 1;       // kinds other than 0 hold the whole file in the buffer
    static constexpr int kSub = 26;             // SUB: the end-of-text byte
    static constexpr int kEscapedBytes = 8;     // bytes kept whole behind the escape character
    static constexpr int kMaxCounted = 65535;   // the 16-bit length of a stored string

    BFile();
    // Move construction (BFile::move): the other is left closed without a buffer.
    BFile(BFile&& other) noexcept;
    BFile& operator=(BFile&& other) noexcept;
    BFile(const BFile&) = delete;
    BFile& operator=(const BFile&) = delete;
    // A file being written that was not closed is left out (its temporary removed);
    // closes any other open descriptor.
    ~BFile();

    // Swap flag := the byte-order code (0 little-endian, 1 big-endian) is not this machine's.
    void set_swap(int byte_order);
    void set_swap_flag(bool swap) { swap_ = swap; }
    // Escape character of read_line; 0 switches it off.
    void set_escape_char(char c) { escape_ = c; }
    char escape_char() const { return escape_; }

    // Opens for reading; false (with the system's text in error_text) when the file
    // does not exist or cannot be opened, and false with not_regular() set when it is
    // not a regular file: a device or a pipe is never read, since its text might never
    // end (/dev/zero) or never come (the open of a pipe waits for a writer).
    bool open(int buffer_size, const char* path);
    // Creates for writing, through a temporary that takes the path's name at
    // close_write (output_file.h); failures raise.
    bool create(int buffer_size, const char* path);
    // Closes a file being read; nothing when closed.
    void close();
    // Writes what is buffered, closes and gives a created file its name; nothing when
    // closed. A failed write, now or earlier, or close raises and leaves no file.
    void close_write();
    void flush();
    bool at_end() const { return state_ == at_eof; }

    // Next byte; 0 on the call that finds the end, SUB (26) once at the end.
    int get_byte();
    // Copies up to count bytes; returns the number copied (0, with dest zeroed, at the end).
    int read(void* dest, int count);
    uint16_t read_ushort();
    int16_t read_short() { return static_cast<int16_t>(read_ushort()); }
    int32_t read_int();
    float read_float();
    double read_double();
    void read_bstring(BString& text);
    // One text line without its line end. A line longer than BString::kMaxLength
    // raises "Line longer than ..." unless too_long is given: *too_long is then set and
    // the line holds its first kMaxLength characters.
    void read_line(BString& line, bool* too_long = nullptr);

    int write(const void* source, int count);
    void put_char(int c);
    void write_short(int16_t value) { write_ushort(static_cast<uint16_t>(value)); }
    void write_ushort(uint16_t value);
    void write_int(int32_t value);
    void write_float(float value);
    void write_double(double value);
    // A 16-bit length, then the bytes (no terminator).
    void write_text(const char* text);
    void write_bstring(const BString& text);
    // The bytes alone.
    void write_raw(const BString& text);
    // The bytes, then the platform line end.
    void write_line(const char* text);
    void write_line(const BString& text);

    // Offset of the next byte to read or write.
    int64_t tell() const;
    // The current size of a file open for reading.
    int64_t file_size() const;
    void seek(int64_t offset);

    int state() const { return state_; }
    int kind() const { return kind_; }
    bool swap() const { return swap_; }
    const BString& path() const { return path_; }
    const BString& error_text() const { return error_text_; }
    bool not_regular() const { return not_regular_; }

private:
    void take(BFile& other);
    void check_state(bool accepted) const;
    void start(int buffer_size, const char* path);
    bool refill();
    void flush_buffer(const char* word);
    bool write_all(const char* bytes, int64_t count);
    void read_value(void* value, int size);
    void write_value(const void* value, int size);
    void write_length(size_t length);
    bool append_checked(BString& line, int c, bool* too_long);
    [[noreturn]] void system_error(const char* word, int error_number) const;

    int state_ = closed;
    int kind_ = 0;
    char escape_ = 0;
    bool swap_ = false;
    bool not_regular_ = false;
    int descriptor_ = -1;   // -1 when closed
    std::unique_ptr<OutputFile> output_;   // the file being created
    std::unique_ptr<char[]> buffer_;
    int buffer_size_ = 0;
    int count_ = 0;
    int position_ = 0;
    int64_t file_offset_ = 0;
    int64_t file_size_ = 0;
    BString path_;
    BString error_text_;
};
