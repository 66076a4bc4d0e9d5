/*
 * Serves text character by character from a window of lines, where position p of lines_ is line
 * base_ + p of the input and last_ is the last line held. get_char takes put-back characters
 * first, then the current line, then calls next_line, which moves the window through shift_window
 * and read_window when the held lines run out. After open or load_lines no line is current yet, so
 * next_line or rewind must come before get_char. TextFileGroup keeps the files in a table and a
 * stack of positions to return to when an include ends.
 */
#include "baselib/runtime/text_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "baselib/runtime/coded_text.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"

namespace {

constexpr int kBytesPerLineGuess = 30;   // window capacity from the file size
constexpr int kGrowthDivisor = 5;
constexpr int kTextGrowth = 100;         // lines added at a time by load_text

void empty_text(BString& text) {
    if (text.text()) text.set_length(0);
}

// A user error at the line, located at its first character past the limit. The place
// names no file: the file may go before the error is shown (an include that fails to
// open is dropped), and the message names it.
[[noreturn]] void line_too_long(const char* name, int line) {
    TextLoc place;
    place.set(nullptr, line, BString::kMaxLength + 1, line, BString::kMaxLength + 1);
    place.parse_error(format_text("Line longer than %d characters in %s", BString::kMaxLength, name).c_str());
}

}  // namespace

// ---- TextLoc ----

void TextLoc::set(TextFile* f, int first_line, int first_column, int last_line, int last_column) {
    file = f;
    start_line = first_line;
    start_column = first_column;
    end_line = last_line;
    end_column = last_column;
}

// Only the file and the start are taken; the end keeps its old values until extend or end_here
// sets it.
void TextLoc::copy(const TextLoc& other) {
    file = other.file;
    start_line = other.start_line;
    start_column = other.start_column;
}

void TextLoc::extend(const TextLoc& other) {
    // A place has one file for both its ends, so an end in another file is ignored.
    if (file != other.file) return;
    end_line = other.end_line;
    end_column = other.end_column;
}

void TextLoc::start_here() {
    if (!file) return;
    start_line = file->line();
    // The column of the character read last: column_ is already one past it, and put-back
    // characters move it further back. After three characters of a line column_ is 4, which gives
    // 3, or 2 with one put back. TextFile::mark_start differs in giving the next character.
    start_column = file->column() - file->pushed_back() - 1;
}

void TextLoc::end_here() {
    if (!file) return;
    end_line = file->line();
    end_column = file->column() - file->pushed_back() - 1;
}

BString TextLoc::text() const { return file ? file->range_text(*this) : BString(""); }

// ---- TextLocVector ----

void TextLocVector::report(const TextLoc& place, FILE* stream) {
    TRACE("TextLocVector::report");
    if (!place.file) {
        std::fprintf(stream, "TextFile=%p\n", static_cast<void*>(nullptr));
        return;
    }
    std::fprintf(stream, "TextFile=%p (L%d,C%d) to (L%d,C%d) %s\n", static_cast<void*>(place.file), place.start_line,
                 place.start_column, place.end_line, place.end_column, place.file->path_ref().c_str());
}

void TextLocVector::create(int length, int capacity) {
    TRACE("TextLocVector::create");
    if (places_) rt_uncle("VECTOR NOT EMPTY");
    int n = std::max({length, capacity, 0});
    // Positions count from 1, so one more slot than the capacity is allocated.
    places_.reset(new TextLoc[n + 1]);
    length_ = std::max(length, 0);
    capacity_ = n;
}

void TextLocVector::resize(int length, int capacity) {
    TRACE("TextLocVector::resize");
    if (!places_) return create(length, capacity);
    int n = std::max(length, capacity);
    // Storage grows here but never shrinks; a smaller length only lowers length_.
    if (n > capacity_) {
        std::unique_ptr<TextLoc[]> places(new TextLoc[n + 1]);
        std::copy_n(places_.get(), capacity_ + 1, places.get());
        places_ = std::move(places);
        capacity_ = n;
    }
    length_ = std::max(length, 0);
}

int TextLocVector::push(const TextLoc& place) {
    // Both branches raise length_ by one before the store, so the result is the position of the
    // new place, counted from 1.
    if (length_ >= capacity_)
        resize(length_ + 1, capacity_ + kGrowth);
    else
        ++length_;
    places_[length_] = place;
    return length_;
}

void TextLocVector::release() {
    places_.reset();
    length_ = 0;
    capacity_ = 0;
}

// ---- TextFile: opening and the window ----

TextFile::TextFile() : owner_(current_thread_index(-1)) {}

TextFile::~TextFile() { TRACE_OWNED("TextFile::destruct", owner_); }

void TextFile::push_line(const BString& line) {
    // This runs only once the length has reached the capacity, so the request works out as length
    // plus growth_: 3000 lines with a growth of 600 give 3600. It may pass max_lines_, which a
    // window kept by hold_from needs.
    if (lines_.length() >= lines_.capacity())
        lines_.resize(lines_.length(), std::max(std::min(lines_.capacity() + growth_, max_lines_),
                                                lines_.length() + growth_));
    lines_.push(line);
}

// Reads lines behind the held ones until the file ends or the window is full.
void TextFile::read_window(int limit) {
    BString line;
    bool too_long = false;
    while (reader_.state() == BFile::reading && lines_.length() < limit) {
        reader_.read_line(line, &too_long);
        // The failing line has not been pushed yet, hence the 1 added to the lines before it.
        if (too_long) line_too_long(path_.c_str(), base_ + lines_.length() + 1);
        push_line(line);
    }
    // Still reading means that the limit stopped the loop, so the reader stays open for the next
    // window.
    more_ = reader_.state() == BFile::reading;
    if (reader_.state() == BFile::at_eof) reader_.close();
    last_ = base_ + lines_.length();
}

bool TextFile::open(const char* path, int max_lines) {
    // The hold is a line number of the previous text and means nothing in the new one.
    hold_line_ = 0;
    if (reader_.state() != BFile::closed) reader_.close();
    if (!reader_.open(buffer_size_, path)) return false;
    path_ = path;
    max_lines_ = std::max(max_lines, kMinWindowLines);
    // A file of 90000 bytes gives a guess of 3000 lines and, below, a growth of 600. max_lines_
    // was raised to at least kMinWindowLines first because clamp needs its lower bound not to
    // exceed the upper one.
    int64_t guess = reader_.file_size() / kBytesPerLineGuess;
    int capacity = static_cast<int>(std::clamp<int64_t>(guess, kMinWindowLines, max_lines_));
    lines_.release(true);
    lines_.create(0, capacity);
    growth_ = std::max(capacity / kGrowthDivisor, kMinWindowLines);
    valid_ = true;
    base_ = 0;
    line_ = 0;
    column_ = 1;
    read_window(max_lines_);
    return true;
}

bool TextFile::open_start(const char* path, int max_lines) {
    if (!open(path, max_lines)) return false;
    // Empty lines at the end of the file are dropped; in a window they are not the end.
    if (!more_) {
        int n = lines_.length();
        while (n > 0 && lines_[n].empty()) --n;
        lines_.resize(n, 0);
        last_ = base_ + n;
    }
    // Stepping back to before the first line lets next_line enter it, listing included. An empty
    // file still counts as opened: next_line returns 0 and get_char then gives 0.
    line_ = base_;
    column_ = 1;
    coded_ = false;
    big_blocks_ = false;
    empty_text(pushback_);
    empty_text(coded_pushback_);
    next_line();
    return true;
}

bool TextFile::load_lines(const char* name, const BStringVector& lines) {
    path_ = name ? name : "";
    if (reader_.state() != BFile::closed) reader_.close();
    // With nothing more to read, next_line ends after these lines instead of turning to the
    // reader.
    more_ = false;
    lines_.release(true);
    lines_.create(0, std::max(lines.length(), 1));
    for (int i = 1; i <= lines.length(); ++i) lines_.push(lines[i]);
    base_ = 0;
    last_ = lines_.length();
    line_ = 0;
    column_ = 1;
    valid_ = true;
    return true;
}

int TextFile::load_text(const char* text) {
    if (reader_.state() != BFile::closed) reader_.close();
    more_ = false;
    lines_.release(true);
    lines_.create(0, kTextGrowth);
    const char* start = text ? text : "";
    for (;;) {
        // A line feed at the very end starts one more, empty line: "a\nb\n" becomes three lines.
        // Empty or null text becomes one empty line, so there is a first line to read in every
        // case.
        const char* end = std::strchr(start, '\n');
        size_t n = end ? static_cast<size_t>(end - start) : std::strlen(start);
        if (n > static_cast<size_t>(BString::kMaxLength)) line_too_long(path_.c_str(), lines_.length() + 1);
        if (lines_.length() >= lines_.capacity()) lines_.resize(lines_.length(), lines_.capacity() + kTextGrowth);
        BString line(0, static_cast<int>(n));
        if (n > 0) line.assign_text(start, static_cast<int>(n));
        lines_.push(line);
        if (!end) break;
        start = end + 1;
    }
    base_ = 0;
    last_ = lines_.length();
    line_ = 0;
    column_ = 1;
    valid_ = true;
    return next_line();
}

bool TextFile::set_name(const char* name) {
    path_ = name ? name : "";
    lines_.release(true);
    lines_.create(0, 0);
    base_ = last_ = line_ = 0;
    column_ = 1;
    return true;
}

void TextFile::close() {
    lines_.release(true);
    if (reader_.state() != BFile::closed) reader_.close();
    more_ = false;
    valid_ = false;
    base_ = last_ = line_ = 0;
    column_ = 1;
}

void TextFile::shift_window() {
    int held = lines_.length();
    int keep = std::min(kKeptLines, held);
    // A held line keeps itself and every line after it; a whole new window follows.
    if (hold_line_ > base_) keep = std::max(keep, std::min(held, last_ - hold_line_ + 1));
    // Lines move towards the front in rising order, so none is overwritten before it has been
    // moved itself.
    for (int k = 1; k <= keep; ++k) lines_[k].take(lines_[held - keep + k]);
    lines_.resize(keep, 0);
    // This needs last_ as it was for the old window, and read_window then derives the new last_
    // from base_.
    base_ = last_ - keep;
    read_window(keep + max_lines_ - std::min(keep, kKeptLines));
}

int TextFile::next_line() {
    // The test is repeated because a new window may bring no lines; more_ is then false and the
    // input has ended. line_ and column_ stay unchanged in that case.
    while (line_ - base_ >= lines_.length()) {
        if (!more_) return 0;
        shift_window();
    }
    column_ = 1;
    ++line_;
    int position = line_ - base_;
    if (listing_) {
        std::fprintf(listing_, "%5d| %s\n", line_, lines_[position].c_str());
        std::fflush(listing_);
    }
    return position;
}

int TextFile::rewind() {
    // The first held line is the first of the file only while base_ is 0, which is why nest_file
    // opens a file again once its window has moved.
    line_ = base_;
    column_ = 1;
    coded_ = false;
    big_blocks_ = false;
    empty_text(pushback_);
    empty_text(coded_pushback_);
    last_ = base_ + lines_.length();
    return next_line();
}

// ---- TextFile: saving ----

bool TextFile::write_held_lines(BFile& writer) {
    for (int k = 1; k <= lines_.length(); ++k) {
        writer.write_line(lines_[k]);
        // The state is tested after each line so that a failed write stops the saving at once.
        if (writer.state() != BFile::writing) return false;
    }
    return true;
}

// A windowed file holds only some of its lines: the others come from the file itself.
bool TextFile::write_merged(BFile& writer) {
    BFile original;
    // The second reader must treat the file as the first one did, or its line count k would not
    // match the held line numbers.
    original.set_escape_char(reader_.escape_char());
    if (!original.open(buffer_size_, path_.c_str())) return false;
    BString line;
    int k = 0;
    while (original.state() == BFile::reading) {
        original.read_line(line);
        ++k;
        bool held = k > base_ && k <= last_;
        // A file that ends with a line end yields a last empty line; writing it would add a line
        // to the file. A held line is written even when it is empty.
        if (!held && original.at_end() && line.empty()) break;   // the file's last line end
        writer.write_line(held ? lines_[k - base_] : line);
        if (writer.state() != BFile::writing) return false;
    }
    original.close();
    // A file that ends before the last held line no longer matches the window, and the save is
    // reported as failed.
    return k >= last_;
}

bool TextFile::save() {
    // The writer replaces the file only once every line is written (output_file.h); a
    // device or a pipe is written in place.
    bool windowed = base_ > 0 || more_;
    bool written = false;
    try {
        writer_.create(buffer_size_, path_.c_str());
        written = windowed ? write_merged(writer_) : write_held_lines(writer_);
        // The state is checked once more because close_write puts the new content in place.
        written = written && writer_.state() == BFile::writing;
        if (written) writer_.close_write();
    } catch (const RTException&) {
        written = false;   // logged where it was raised; the caller learns it from the result
    }
    // A writer left open is incomplete: dropping it removes its temporary.
    if (writer_.state() != BFile::closed) writer_ = BFile();
    if (!written) return false;
    if (!windowed) base_ = 0;
    valid_ = true;
    return true;
}

bool TextFile::save_as(const char* path) {
    path_ = path ? path : "";
    return save();
}

// ---- TextFile: reading characters ----

int TextFile::pop_pushback(BString& pushback) { return static_cast<unsigned char>(pushback.pop_char()); }

int TextFile::get_char() {
    if (!pushback_.empty()) return pop_pushback(pushback_);
    if (line_ <= base_) return 0;
    for (;;) {
        const BString& text = lines_[line_ - base_];
        // The line end is delivered as a character of its own: for "ab" columns 1 and 2 give the
        // letters, column 3 gives the line feed, and column 4 leads to the next line.
        if (column_ == text.length() + 1 && text.length() > 0) {   // an empty line yields nothing
            ++column_;
            return '\n';
        }
        if (column_ <= text.length()) return static_cast<unsigned char>(text.at(column_++));
        // At the end of the input the column stays past the line, so further calls return 0 again.
        if (next_line() == 0) return 0;
    }
}

int TextFile::get_nonblank() {
    int c;
    // Line feeds count as space, so the search runs on across lines; 0 ends it at the end of the
    // input.
    do c = get_char();
    while (c != 0 && std::isspace(c));
    return c;
}

// line_ and column_ do not move back; the functions that make places subtract pushed_back()
// instead.
void TextFile::unget_char(int c) {
    if (coded_)
        coded_pushback_.append_char(static_cast<char>(c));
    else
        pushback_.append_char(static_cast<char>(c));
}

void TextFile::unget_plain(int c) { pushback_.append_char(static_cast<char>(c)); }

// ---- TextFile: places ----

TextLoc TextFile::here() {
    int column = column_ - pushed_back();
    TextLoc place;
    place.set(this, line_, column, line_, column);
    return place;
}

void TextFile::mark_start(TextLoc& place) {
    place.file = this;
    place.start_line = line_;
    place.start_column = column_ - pushed_back();
}

void TextFile::mark_end(TextLoc& place) {
    place.file = this;
    place.end_line = line_;
    place.end_column = column_ - pushed_back();
}

int TextFile::held_position(int line, const char* refusal) const {
    // Line base_ itself is the one just before the window, so the first line that can be reached
    // is base_ + 1, at position 1.
    if (line <= base_ || line > last_ || line - base_ > lines_.length()) rt_uncle(refusal);
    return line - base_;
}

void TextFile::seek(int line, int column) {
    held_position(line, "SEEK outside buffer.");
    // The position is set without next_line, so a line visited again is not listed a second time.
    line_ = line;
    column_ = column;
    empty_text(pushback_);
}

BString TextFile::range_text(const TextLoc& place) const {
    BString result(0, 16);
    // Only the end line is read, and start_column is taken as a column of it. In "let x", columns
    // 5 to 6 give "x" and a space for the line end. A line outside the window gives an empty text
    // rather than an error.
    int line = place.end_line;
    if (line <= base_ || line > last_ || line - base_ > lines_.length()) return result;
    const BString& text = lines_[line - base_];
    for (int column = std::max(place.start_column, 1); column <= place.end_column; ++column) {
        if (column > text.length()) {
            result.append_char(' ');   // the line end
            break;
        }
        result.append_char(text.at(column));
    }
    return result;
}

BString TextFile::extract(int line) const {
    if (coded_) rt_uncle("Can\t EXTRACT from encrypted text");
    return lines_[held_position(line, "EXTRACT outside buffer.")];
}

void TextFile::replace(int line, const BString& text) {
    if (coded_) rt_uncle("Can\t REPLACE in encrypted text");
    // The change lives in the window alone: save writes it to the file, and it is lost once
    // shift_window drops the line.
    lines_[held_position(line, "REPLACE outside buffer.")] = text;
}

// ---- TextFileGroup ----

TextFileGroup::TextFileGroup() : owner_(current_thread_index(-1)) {}

TextFileGroup::~TextFileGroup() {
    TRACE_OWNED("TextFileGroup::destruct", owner_);
    for (int i = count_; i >= 1; --i) files_[i].reset();
}

void TextFileGroup::reset(FILE* listing) {
    TRACE_OWNED("TextFileGroup::reset", owner_);
    // The stream must be set before the rewind, which reads the first line and lists it. Only the
    // first file gets it.
    if (count_ >= 1) files_[1]->set_listing(listing);
    for (int i = 1; i <= count_; ++i) files_[i]->rewind();
    if (count_ >= 1) {
        current_ = 1;
        current_file_ = files_[1].get();
    }
    depth_ = 1;
}

bool TextFileGroup::on_include_path(int position) const {
    // After the main file has ended, current_ still names it; the depth of 0 tells that nothing is
    // being read, so it may be opened again.
    if (depth_ == 0) return false;
    if (position == current_) return true;
    // Slot 0 is left out because it holds the position that was current before the main file.
    for (int d = 1; d < depth_; ++d)
        if (return_stack_[d] == position) return true;
    return false;
}

void TextFileGroup::include_error(const char* message, const char* name) const {
    TextLoc place = current_file_ ? current_file_->here() : TextLoc{};
    place.parse_error(message, name);
}

bool TextFileGroup::nest_file(const char* name, const BStringVector* lines) {
    TRACE_OWNED("TextFileGroup::nest_file", owner_);
    not_regular_ = false;
    BString wanted(name ? name : "");
    int found = 0;
    // Names are compared as written, so two spellings of one path are two files. For a file
    // already in the table, lines passed by the caller are not used.
    for (int i = count_; i >= 1 && found == 0; --i)
        if (files_[i]->path_ref().compare(wanted) == 0) found = i;
    if (found != 0 && on_include_path(found)) include_error("Recursive Include File\n", wanted.c_str());
    if (depth_ >= kMaxDepth) include_error("Include Files Nested Too Deeply\n", wanted.c_str());
    if (found != 0) {
        TextFile* file = files_[found].get();
        // A window that has moved on no longer holds the start: read the file again.
        if (file->base() > 0) {
            if (!file->open_start(file->path_ref().c_str(), TextFile::kWindowLines)) {
                not_regular_ = file->not_regular();
                return false;
            }
        } else {
            file->rewind();
        }
        return_stack_[depth_++] = current_;
        current_ = found;
        current_file_ = file;
        return true;
    }
    if (count_ >= kMaxFiles) include_error("Too Many Include Files\n", wanted.c_str());
    auto file = std::make_unique<TextFile>();
    // load_lines makes no line current, so rewind follows to read the first one; open_start does
    // that itself.
    bool opened = lines ? file->load_lines(wanted.c_str(), *lines) && file->rewind() >= 0
                        : file->open_start(wanted.c_str(), TextFile::kWindowLines);
    // Nothing in the group has changed up to here, so after a failure the including file is still
    // current.
    if (!opened) {
        not_regular_ = file->not_regular();
        return false;
    }
    // The main file stores 0 in slot 0 and sets the depth to 1; its first include stores 1 in slot
    // 1 and sets it to 2. pop_file then lowers the depth to 1 and finds the main file in slot 1.
    return_stack_[depth_++] = current_;
    files_[++count_] = std::move(file);
    current_ = count_;
    current_file_ = files_[count_].get();
    return true;
}

bool TextFileGroup::pop_file() {
    TRACE_OWNED("TextFileGroup::pop_file", owner_);
    if (depth_ > 0) --depth_;
    // When the main file ends, current_ and current_file_ keep pointing at it. An included file
    // stays in the table, ready to be rewound by a later include.
    if (depth_ < 1) return false;
    current_ = return_stack_[depth_];
    current_file_ = files_[current_].get();
    return true;
}
