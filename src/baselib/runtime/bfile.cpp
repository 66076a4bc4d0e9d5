/*
 * Reads or writes one file through a single buffer, with state_ deciding which calls are accepted.
 * A file starts with open or create and ends with close after reading or close_write after
 * writing. While reading, count_ is the number of valid bytes in the buffer and refill replaces
 * them; while writing, it is the buffer's capacity and flush_buffer empties it. In both, position_
 * is the next place in the buffer and file_offset_ the file position reached by the transfers,
 * from which tell works out the caller's place. Binary values pass through read_value and
 * write_value, which apply swap_.
 */
#include "baselib/runtime/bfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/runtime/output_file.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/rt_exception.h"

namespace {

constexpr int kMachineByteOrder = 0;        // little-endian
constexpr bool kLineEndIsCRLF = false;      // Linux ends text lines with LF alone
constexpr mode_t kCreateMode = 0644;        // rw-r--r--
constexpr int kLineStartCapacity = 16;

void reverse_bytes(void* value, int size) {
    auto* bytes = static_cast<unsigned char*>(value);
    std::reverse(bytes, bytes + size);
}

}  // namespace

BFile::BFile() = default;

BFile::BFile(BFile&& other) noexcept { take(other); }

BFile& BFile::operator=(BFile&& other) noexcept {
    // The old object is destroyed and rebuilt in place, so an unfinished output it held is
    // discarded. Self-assignment must skip this, or the file would be lost before take could move
    // it.
    if (this != &other) {
        this->~BFile();
        new (this) BFile();
        take(other);
    }
    return *this;
}

// A file being written that was never closed is incomplete: its temporary goes, and the
// file of its name stays as it was.
BFile::~BFile() {
    // While writing, descriptor_ is only a copy of the one output_ holds, so it is not closed here
    // as well.
    if (output_) {
        output_->discard();
    } else if (state_ != closed && descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void BFile::take(BFile& other) {
    state_ = other.state_;
    kind_ = other.kind_;
    escape_ = other.escape_;
    swap_ = other.swap_;
    descriptor_ = other.descriptor_;
    output_ = std::move(other.output_);
    buffer_ = std::move(other.buffer_);
    buffer_size_ = other.buffer_size_;
    count_ = other.count_;
    position_ = other.position_;
    file_offset_ = other.file_offset_;
    file_size_ = other.file_size_;
    path_ = other.path_;
    // The source must end up closed with no descriptor, or its destructor would close the file now
    // held by this object.
    other.state_ = closed;
    other.descriptor_ = -1;
    other.count_ = other.position_ = 0;
    other.file_offset_ = 0;
}

// open and create both clear swap_, so the byte order has to be set after them.
void BFile::set_swap(int byte_order) { swap_ = byte_order != kMachineByteOrder; }

void BFile::check_state(bool accepted) const {
    if (!accepted) rt_uncle(format_text("Illegal file state (%d)", state_).c_str());
}

void BFile::system_error(const char* word, int error_number) const {
    std::string text = format_text("%s: %s", word, path_.c_str());
    // A file that missed a write is not given its name.
    if (output_) output_->note_failure(error_number);
    // errno is set again just before the throw, because the formatting and note_failure above may
    // have changed it.
    errno = error_number;
    throw RTException(text.c_str(), sys_err);
}

// The checks and allocation shared by open and create.
void BFile::start(int buffer_size, const char* path) {
    check_state(state_ == closed);
    if (buffer_) rt_uncle("Duplicate buffer allocation");
    if (buffer_size < 1) rt_uncle(format_text("Illegal buffer size (%d)", buffer_size).c_str());
    path_ = path ? path : "";
}

// A path that cannot be opened gives false with the reason in error_text_; a failure of the first
// read, once the file is open, raises instead.
bool BFile::open(int buffer_size, const char* path) {
    start(buffer_size, path);
    not_regular_ = false;
    struct stat status {};
    if (::stat(path_.c_str(), &status) != 0) {
        error_text_ = platform::system_error_text(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {   // a folder opens but cannot be read
        error_text_ = platform::system_error_text(EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {   // tested before the open, which waits on a pipe
        error_text_ = "not a regular file";
        not_regular_ = true;
        return false;
    }
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_text_ = platform::system_error_text(errno);
        return false;
    }
    buffer_.reset(new (std::nothrow) char[buffer_size]());
    if (!buffer_) {
        ::close(fd);
        rt_uncle("Memory allocation failed");
    }
    // The descriptor and state are stored before the first read, so that if the read raises, the
    // destructor still closes the file.
    descriptor_ = fd;
    buffer_size_ = buffer_size;
    state_ = reading;
    kind_ = 0;
    swap_ = false;
    file_size_ = status.st_size;
    count_ = position_ = 0;
    file_offset_ = 0;
    ssize_t n;
    do n = ::read(descriptor_, buffer_.get(), buffer_size_);
    while (n < 0 && errno == EINTR);
    if (n < 0) system_error("Open", errno);
    // An empty file leaves count_ at 0 and the state at reading; the end is noticed only when the
    // next read calls refill.
    count_ = static_cast<int>(n);
    file_offset_ = n;
    return true;
}

// Failures raise here rather than return false. The output stays in a local until the buffer
// exists, and state_ becomes writing last, so a failure on the way leaves this object closed.
bool BFile::create(int buffer_size, const char* path) {
    start(buffer_size, path);
    auto output = std::make_unique<OutputFile>(path_.c_str(), kCreateMode);
    if (!output->create()) system_error("Create", errno);
    buffer_.reset(new (std::nothrow) char[buffer_size]());
    if (!buffer_) rt_uncle("Memory allocation failed");
    output_ = std::move(output);
    descriptor_ = output_->descriptor();
    buffer_size_ = buffer_size;
    kind_ = 0;
    swap_ = false;
    // No bytes are valid yet: count_ serves as the capacity that position_ is compared with in
    // write and put_char.
    count_ = buffer_size;
    position_ = 0;
    file_offset_ = 0;
    state_ = writing;
    return true;
}

void BFile::close() {
    if (state_ == closed) return;
    // A file being written is refused here and must go through close_write.
    check_state(state_ == reading || state_ == at_eof);
    int result = ::close(descriptor_);
    int error_number = errno;
    // The object is put into the closed state before the error is raised, so the destructor does
    // not close the same descriptor a second time.
    state_ = closed;
    descriptor_ = -1;
    buffer_.reset();
    if (result != 0) system_error("Close", error_number);
}

// Writes count bytes, going on after partial writes; false when the system takes no
// more bytes or fails (errno tells which: 0 for a write that took nothing).
bool BFile::write_all(const char* bytes, int64_t count) {
    while (count > 0) {
        ssize_t n = ::write(descriptor_, bytes, static_cast<size_t>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = 0;
            return false;
        }
        bytes += n;
        count -= n;
    }
    return true;
}

void BFile::close_write() {
    if (state_ == closed) return;
    // A full file is closed too: it is refused its name.
    check_state(state_ == writing || (state_ == full && output_));
    bool written = write_all(buffer_.get(), position_);
    if (written) file_offset_ += position_;
    else output_->note_failure(errno);
    position_ = 0;
    // The file takes its name here, once every byte is written.
    bool named = output_->commit();
    // Saved at once, since destroying output_ may change errno before the error is reported.
    int error_number = errno;
    output_.reset();
    state_ = closed;
    descriptor_ = -1;
    buffer_.reset();
    if (!named) system_error("Close", error_number);
}

// Empties a full buffer before more bytes go in.
void BFile::flush_buffer(const char* word) {
    // A nonzero kind has nothing behind its buffer to write to, so a full buffer is final; refill
    // treats the end of the buffer the same way.
    if (kind_ != 0) {
        state_ = full;
        return;
    }
    if (!write_all(buffer_.get(), position_)) {
        // Only a real system error raises. A write that took nothing leaves errno 0 and is
        // recorded as ENOSPC, and the full state then makes write return a short count.
        if (errno != 0) system_error(word, errno);
        output_->note_failure(ENOSPC);
        state_ = full;
        return;
    }
    file_offset_ += position_;
    position_ = 0;
}

void BFile::flush() {
    if (state_ == closed) return;
    check_state(state_ == writing);
    if (position_ > 0) flush_buffer("Write");
}

bool BFile::refill() {
    if (kind_ != 0) {
        state_ = at_eof;
        return false;
    }
    ssize_t n;
    do n = ::read(descriptor_, buffer_.get(), buffer_size_);
    while (n < 0 && errno == EINTR);
    if (n < 0) system_error("Read", errno);
    position_ = 0;
    count_ = static_cast<int>(n);
    if (n == 0) {
        state_ = at_eof;
        return false;
    }
    file_offset_ += n;
    return true;
}

// The call that discovers the end returns 0 and later calls return kSub. Either value can also be
// a byte of the file, so a caller that must tell them apart checks state_ after the call.
int BFile::get_byte() {
    if (state_ == at_eof) return kSub;
    check_state(state_ == reading);
    if (position_ >= count_ && !refill()) return 0;
    return static_cast<unsigned char>(buffer_[position_++]);
}

// Returns the number of bytes copied. When the end comes partway, the rest of dest is left
// untouched; it is zeroed only if the file was already at its end on entry.
int BFile::read(void* dest, int count) {
    auto* out = static_cast<char*>(dest);
    count = std::max(count, 0);
    if (state_ == at_eof) {
        std::memset(out, 0, static_cast<size_t>(count));
        return 0;
    }
    check_state(state_ == reading);
    int copied = 0;
    while (state_ == reading && copied < count) {
        if (position_ >= count_) {
            if (!refill()) break;
            continue;
        }
        int n = std::min(count_ - position_, count - copied);
        std::memcpy(out + copied, buffer_.get() + position_, static_cast<size_t>(n));
        position_ += n;
        copied += n;
    }
    return copied;
}

// A value cut short by the end of the file has its missing bytes zero.
void BFile::read_value(void* value, int size) {
    std::memset(value, 0, static_cast<size_t>(size));
    read(value, size);
    // The swap covers the zero padding too. An int cut to the bytes 01 02 becomes 01 02 00 00,
    // which is 513 unswapped, but 00 00 02 01 after the swap, which is 16908288.
    if (swap_) reverse_bytes(value, size);
}

uint16_t BFile::read_ushort() {
    uint16_t v;
    read_value(&v, sizeof v);
    return v;
}

int32_t BFile::read_int() {
    int32_t v;
    read_value(&v, sizeof v);
    return v;
}

float BFile::read_float() {
    float v;
    read_value(&v, sizeof v);
    return v;
}

double BFile::read_double() {
    double v;
    read_value(&v, sizeof v);
    return v;
}

void BFile::read_bstring(BString& text) {
    int n = read_ushort();
    if (n > BString::kMaxLength)
        throw RTException(format_text("String of %d bytes is too long in %s", n, path_.c_str()).c_str(), stop_exec);
    // The string is filled with zeros first, so text cut off by the end of the file keeps its
    // stated length n, with zero bytes at the end.
    std::string bytes(static_cast<size_t>(n), '\0');
    read(bytes.data(), n);
    if (!text.text()) text.init(0, kLineStartCapacity);
    text.set_length(0);
    if (n > 0) text.assign_text(bytes.data(), n);
}

// False when the line is full: reported through too_long when given, else raised.
bool BFile::append_checked(BString& line, int c, bool* too_long) {
    if (line.length() >= BString::kMaxLength) {
        if (!too_long)
            throw RTException(
                format_text("Line longer than %d characters in %s", BString::kMaxLength, path_.c_str()).c_str(),
                stop_exec);
        *too_long = true;
        return false;
    }
    line.append_char(static_cast<char>(c));
    return true;
}

// A last line without a line end is still returned: for a file holding just "ab" the first call
// gives "ab" and sets at_eof. With "ab" and a newline the state stays reading, and a second call
// gives an empty line and finds the end.
void BFile::read_line(BString& line, bool* too_long) {
    if (!line.text()) line.init(0, kLineStartCapacity);
    line.set_length(0);
    if (state_ == at_eof) return;
    check_state(state_ == reading);
    for (;;) {
        int c = get_byte();
        // get_byte returns 0 to 255, so escape_ is made unsigned to match codes above 127. The
        // kEscapedBytes bytes after an escape are copied unexamined, so a newline, zero or kSub
        // among them does not end the line.
        if (escape_ != 0 && c == static_cast<unsigned char>(escape_)) {
            if (!append_checked(line, c, too_long)) return;
            for (int k = 0; k < kEscapedBytes; ++k) {
                int b = get_byte();
                if (state_ != reading) break;   // the end of the file came first
                if (!append_checked(line, b, too_long)) return;
            }
            if (state_ != reading) return;
            continue;
        }
        // Zero stands both for a zero byte and for the end just found by get_byte; either ends the
        // line.
        if (c == '\n' || c == 0) return;
        // A kSub byte ends the text even when more bytes follow it in the file.
        if (c == kSub) {
            state_ = at_eof;
            return;
        }
        if (c == '\r') {
            int next = get_byte();
            // A lone CR also ends a line, so the byte after it goes back. The step back stays
            // inside the buffer even after a refill, because get_byte has just moved position_ to
            // at least 1. At the end of the file there is nothing to put back.
            if (state_ == reading && next != '\n') --position_;
            return;
        }
        if (!append_checked(line, c, too_long)) return;
    }
}

// Returns the number of bytes taken, below count only when the file becomes full. A full buffer is
// written out only when another byte needs room: with a buffer of 8, writing 20 bytes flushes
// twice and leaves 4 waiting.
int BFile::write(const void* source, int count) {
    check_state(state_ == writing);
    const auto* in = static_cast<const char*>(source);
    int taken = 0;
    count = std::max(count, 0);
    while (state_ == writing && taken < count) {
        if (position_ >= count_) {
            flush_buffer("Write");
            continue;
        }
        int n = std::min(count_ - position_, count - taken);
        std::memcpy(buffer_.get() + position_, in + taken, static_cast<size_t>(n));
        position_ += n;
        taken += n;
    }
    return taken;
}

void BFile::put_char(int c) {
    check_state(state_ == writing);
    if (position_ >= count_) flush_buffer("Write");
    // The flush may have made the file full, and the character is then dropped without an error.
    if (state_ == writing) buffer_[position_++] = static_cast<char>(c);
}

void BFile::write_value(const void* value, int size) {
    // Values are at most 8 bytes, the size of a double. The copy keeps the caller's value
    // unchanged when the bytes are reversed.
    unsigned char scratch[8];
    std::memcpy(scratch, value, static_cast<size_t>(size));
    if (swap_) reverse_bytes(scratch, size);
    write(scratch, size);
}

void BFile::write_ushort(uint16_t value) { write_value(&value, sizeof value); }
void BFile::write_int(int32_t value) { write_value(&value, sizeof value); }
void BFile::write_float(float value) { write_value(&value, sizeof value); }
void BFile::write_double(double value) { write_value(&value, sizeof value); }

// A longer text would be stored with a wrapped length and corrupt everything after it.
void BFile::write_length(size_t length) {
    if (length > static_cast<size_t>(kMaxCounted))
        rt_trap(format_text("Text of %zu bytes is too long for a counted string in %s", length, path_.c_str()).c_str());
    // The length goes through write_value, so it follows swap_ like any other number, as
    // read_bstring expects.
    write_ushort(static_cast<uint16_t>(length));
}

void BFile::write_text(const char* text) {
    if (!text) text = "";
    size_t n = std::strlen(text);
    write_length(n);
    write(text, static_cast<int>(n));
}

void BFile::write_bstring(const BString& text) {
    write_length(static_cast<size_t>(text.length()));
    if (text.length() > 0) write(text.text(), text.length());
}

// Writes the characters without a length in front, so read_bstring cannot read them back.
void BFile::write_raw(const BString& text) {
    if (text.length() > 0) write(text.text(), text.length());
}

void BFile::write_line(const char* text) {
    if (text) write(text, static_cast<int>(std::strlen(text)));
    if (kLineEndIsCRLF) put_char('\r');
    put_char('\n');
}

void BFile::write_line(const BString& text) {
    write_raw(text);
    if (kLineEndIsCRLF) put_char('\r');
    put_char('\n');
}

int64_t BFile::tell() const {
    if (kind_ != 0) rt_uncle("Illegal file kind");
    // file_offset_ is already at the end of the buffered block, so the unread part is taken off:
    // after a first block of 4096 bytes with 10 consumed, 4096 - 4096 + 10 gives 10.
    if (state_ == reading || state_ == at_eof) return file_offset_ - count_ + position_;
    check_state(state_ == writing);
    return file_offset_ + position_;
}

int64_t BFile::file_size() const {
    if (kind_ != 0) rt_uncle("Illegal file kind");
    check_state(state_ == reading);
    struct stat status {};
    // Asks the system for the size as it is now, not the file_size_ noted by open.
    if (::fstat(descriptor_, &status) != 0) system_error("Read", errno);
    return status.st_size;
}

void BFile::seek(int64_t offset) {
    check_state(state_ == reading || state_ == writing || state_ == at_eof);
    if (state_ == writing) {
        // Waiting bytes belong at the old position and must go out before the move. count_ is left
        // alone because it is the capacity while writing.
        if (!write_all(buffer_.get(), position_)) system_error("Seek", errno);
    } else if (state_ == reading) {
        // Dropping the buffered bytes makes the next read refill from the new offset.
        count_ = 0;
    } else if (offset < file_offset_) {
        // Only an offset below file_offset_ makes the file readable again; at or beyond it the
        // state stays at_eof.
        count_ = 0;
        state_ = reading;
    }
    position_ = 0;
    file_offset_ = offset;
    if (::lseek(descriptor_, offset, SEEK_SET) < 0) system_error("Seek", errno);
}
