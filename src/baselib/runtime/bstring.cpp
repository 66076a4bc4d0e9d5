/*
 * Implements a counted text record on a zero-terminated heap buffer, plus text hashes, number
 * formatting and path splitting. Storage comes from make_buffer, reached through init when old
 * text may go and through reserve or ensure_limit when it must stay. Most edits end in assign_text
 * or append_text, which check the length, grow the buffer, move the bytes and put the terminator
 * back. A null buffer stands for the empty text, and length_ stays at or below limit_, which is
 * one less than the buffer's size. Number texts are built in a local array by format_number_chars
 * and then assigned; the only state shared between records is the default digit count.
 */
#include "baselib/runtime/bstring.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "baselib/runtime/numeric_helpers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"

namespace {

constexpr int kStorageStep = 16;   // buffers come in steps of 16 bytes
constexpr int kSubCapacity = 8;    // assign_sub gives a bufferless record this much

// Rounds up to a step and leaves room for the terminator: 15 gives 16 bytes, but 16 gives 32. The
// longest text, 65519, gives 65520 bytes, so the limit still fits in 16 bits.
int buffer_size(int wanted) { return (wanted + kStorageStep) / kStorageStep * kStorageStep; }

void check_length(int wanted) {
    if (wanted > BString::kMaxLength) length_error(wanted, BString::kMaxLength, "BString");
    if (wanted < 0) length_error(wanted, 0, "BString");
}

uint32_t rotate_left(uint32_t h) { return (h << 1) | (h >> 31); }

// Bytes compare as unsigned, so those above 127 sort after ASCII and toupper gets a value it
// accepts.
int compare_bytes(const char* a, const char* b, int n, bool nocase) {
    for (int i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (nocase) {
            x = static_cast<unsigned char>(std::toupper(x));
            y = static_cast<unsigned char>(std::toupper(y));
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace

BString::BString(int length, int capacity) { init(length, capacity); }

BString::BString(const char* text) {
    if (!text) return;
    int n = static_cast<int>(std::strlen(text));
    init(n, n);
    std::memcpy(text_, text, n);
}

// The copy takes over the other's limit as well as its text, so it has the same room to grow. A
// record without a buffer is copied as one without a buffer.
BString::BString(const BString& other) {
    if (!other.text_) return;
    init(other.length_, other.limit_);
    std::memcpy(text_, other.text_, other.length_);
}

// Replaces the buffer and keeps the old bytes with their terminator; length_ is left to the
// caller. The new block is allocated before the old one is freed, so a failed allocation leaves
// the text as it was. Pointers taken earlier from text() or c_str() no longer hold afterwards.
void BString::make_buffer(int size_wanted) {
    check_length(size_wanted);
    int size = buffer_size(size_wanted);
    char* buffer = new char[size]();
    if (text_) {
        std::memcpy(buffer, text_, std::min<int>(limit_ + 1, size));
        delete[] text_;
    }
    text_ = buffer;
    limit_ = static_cast<uint16_t>(size - 1);
}

// Drops the old text before allocating, so nothing is carried over and the bytes up to length are
// zero. Use reserve to keep the contents.
void BString::init(int length, int capacity) {
    int wanted = std::max(length, capacity);
    check_length(wanted);
    if (text_) {
        delete[] text_;
        text_ = nullptr;
    }
    limit_ = 0;
    make_buffer(wanted);
    length_ = static_cast<uint16_t>(std::max(length, 0));
    text_[length_] = '\0';
}

void BString::reserve(int length, int capacity) {
    int wanted = std::max(length, capacity);
    check_length(wanted);
    if (!text_ || wanted >= limit_) make_buffer(wanted);
    length_ = static_cast<uint16_t>(std::max(length, 0));
    text_[length_] = '\0';
}

// Grows only when the wanted length does not fit, and leaves length_ alone. A length over the
// maximum raises here, before the caller has moved a byte.
void BString::ensure_limit(int wanted) {
    check_length(wanted);
    if (!text_ || wanted > limit_) make_buffer(wanted);
}

void BString::release() {
    if (text_) {
        // A limit without a buffer breaks the record's invariant, so it is logged before the
        // fields are reset.
        delete[] text_;
    } else if (limit_ > 0) {
        log_message("BAD RELEASE BString(%p) LIMIT=%d ACCESS=%p", static_cast<void*>(this), limit_,
                    static_cast<void*>(nullptr));
    }
    text_ = nullptr;
    length_ = 0;
    limit_ = 0;
}

void BString::take(BString& other) {
    // Without this test, release would free the very buffer that is about to be taken over.
    if (this == &other) return;
    release();
    length_ = other.length_;
    limit_ = other.limit_;
    text_ = other.text_;
    other.length_ = 0;
    other.limit_ = 0;
    other.text_ = nullptr;
}

void BString::set_length(int length) {
    if (length < 0 || length > limit_) length_error(length, limit_, "BString::set_length");
    length_ = static_cast<uint16_t>(length);
    text_[length_] = '\0';
}

BString& BString::assign(const BString& other) {
    if (this == &other) return *this;
    // The length is passed on so that zero bytes inside the text survive. An empty source goes in
    // as -1, because assign_text reads 0 as a request to measure.
    return assign_text(other.text_ ? other.text_ : "", other.length_ ? other.length_ : -1);
}

// A length of 0 means measure up to the terminator; a null text or a negative length empties the
// record but keeps its buffer. The text may be a piece of this record's own buffer: it then fits
// within the limit, so nothing is reallocated, and memmove copes with the overlap.
BString& BString::assign_text(const char* text, int length) {
    if (!text || length < 0) {
        length_ = 0;
        if (text_) text_[0] = '\0';
        return *this;
    }
    size_t n = length == 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (n > static_cast<size_t>(kMaxLength)) length_error(static_cast<long>(n), kMaxLength, "BString::assign_text");
    ensure_limit(static_cast<int>(n));
    std::memmove(text_, text, n);
    length_ = static_cast<uint16_t>(n);
    text_[n] = '\0';
    return *this;
}

// The range is cut to what the source holds: from a text of 5, position 4 and count 10 give the
// last 2 characters. A position below 1 counts as 1, and one past the end gives an empty text.
BString& BString::assign_sub(const BString& other, int position, int count) {
    if (!text_) init(0, kSubCapacity);
    if (position < 1) position = 1;
    int available = other.length_ - position + 1;
    int n = std::clamp(count, 0, std::max(available, 0));
    // A count of 0 must not reach the calls below, where assign_text would measure and copy the
    // whole rest of the source.
    if (n == 0) return assign_text(nullptr, 0);
    if (this == &other) {
        std::string copy(other.text_ + position - 1, n);
        return assign_text(copy.c_str(), n);
    }
    return assign_text(other.text_ + position - 1, n);
}

// Copies from position up to, but not including, the first character found in stops, and returns
// the number copied. With "a,b;c", position 3 and stops ",;" the result is "b" and 1. A zero byte
// also ends the span, since strchr finds the terminator of stops.
int BString::assign_span(const BString& other, int position, const char* stops) {
    if (position < 1 || position > other.length_) {
        assign_sub(other, other.length_ + 1, 0);
        return 0;
    }
    int end = position;
    while (end <= other.length_ && !std::strchr(stops, other.text_[end - 1])) ++end;
    int n = end - position;
    assign_sub(other, position, n);
    return n;
}

BString& BString::assign_concat(const char* a, const char* b, const char* c, const char* d, const char* e,
                                const char* f) {
    // The parts are joined outside the record first, so any of them may point into this record's
    // own buffer.
    std::string all = a ? a : "";
    for (const char* part : {b, c, d, e, f})
        if (part) all += part;
    if (all.empty()) return assign_text(nullptr, 0);
    return assign_text(all.c_str(), static_cast<int>(all.size()));
}

BString& BString::append(const BString& other) {
    if (other.length_ == 0) return *this;
    // Appending to itself needs a copy, because growing in append_text can free the buffer the
    // source bytes are read from.
    if (this == &other) {
        std::string copy(other.text_, other.length_);
        return append_text(copy.c_str(), static_cast<int>(copy.size()));
    }
    return append_text(other.text_, other.length_);
}

// A length of 0 measures the text; a null text or a negative length adds nothing. The total is
// checked before the buffer is touched, so a text that is too long raises and leaves the old one
// whole.
BString& BString::append_text(const char* text, int length) {
    if (!text) return *this;
    size_t n = length == 0 ? std::strlen(text) : static_cast<size_t>(std::max(length, 0));
    if (n == 0) return *this;
    size_t total = length_ + n;
    if (total > static_cast<size_t>(kMaxLength)) length_error(static_cast<long>(total), kMaxLength, "BString::append");
    ensure_limit(static_cast<int>(total));
    std::memmove(text_ + length_, text, n);
    length_ = static_cast<uint16_t>(total);
    text_[length_] = '\0';
    return *this;
}

BString& BString::append_char(char c) {
    if (!text_ || length_ >= limit_) {
        check_length(length_ + 1);
        // Grows by one step, a limit of 15 becoming 31, and caps the request so that the last step
        // ends exactly at the maximum. The check above raises once the text is already that long.
        make_buffer(std::min(limit_ + kStorageStep, kMaxLength));
    }
    text_[length_++] = c;
    text_[length_] = '\0';
    return *this;
}

char BString::pop_char() {
    if (length_ == 0) return 0;
    char c = text_[--length_];
    text_[length_] = '\0';
    return c;
}

void BString::fill(char c) {
    if (length_ > 0) std::memset(text_, c, length_);
}

BString& BString::assign_int(int value) { return assign_text(format_text("%d", value).c_str(), 0); }
BString& BString::assign_int_width(int value, int width) {
    return assign_text(format_text("%*d", width, value).c_str(), 0);
}
BString& BString::assign_hex(unsigned value) { return assign_text(format_text("%x", value).c_str(), 0); }
BString& BString::assign_hex_width(unsigned value, int width) {
    // The precision equal to the width pads with zeros, where assign_int_width pads with blanks:
    // 0x1f at width 4 gives "001f".
    return assign_text(format_text("%*.*x", width, width, value).c_str(), 0);
}

// The length decides first, so "z" sorts before "aa". This is not dictionary order; compare_text
// gives that, but stops at the first zero byte.
int BString::compare(const BString& other) const {
    if (length_ != other.length_) return length_ < other.length_ ? -1 : 1;
    return compare_bytes(c_str(), other.c_str(), length_, false);
}

int BString::compare_nocase(const BString& other) const {
    if (length_ != other.length_) return length_ < other.length_ ? -1 : 1;
    return compare_bytes(c_str(), other.c_str(), length_, true);
}

int BString::compare_text(const char* text) const { return std::strcmp(c_str(), text ? text : ""); }

int BString::compare_text_nocase(const char* text) const {
    const char* a = c_str();
    const char* b = text ? text : "";
    // The count includes the terminator of the longer text. The shorter text is not read past its
    // end, because its terminator already differs there: "ab" against "ABC" stops at the third
    // byte with -1.
    size_t n = std::max(std::strlen(a), std::strlen(b)) + 1;
    return compare_bytes(a, b, static_cast<int>(n), true);
}

uint32_t BString::hash() const { return text_hash(c_str()); }
uint32_t BString::hash_seeded(uint32_t seed) const { return text_hash_seeded(c_str(), seed); }
uint32_t BString::hash_fold() const { return text_hash_fold(c_str()); }
uint32_t BString::hash_fold_seeded(uint32_t seed) const { return text_hash_fold_seeded(c_str(), seed); }

// Rotating keeps the bits of early characters in play: "ab" goes from 0x61 to 0xC2 ^ 0x62 = 0xA0.
// Hashing stops at the first zero byte, while compare covers the full length.
uint32_t text_hash(const char* text) {
    uint32_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) h = rotate_left(h) ^ *c;
    return h;
}

// The seed is mixed in once per character, so an empty text gives 0 whatever the seed, and a seed
// of 0 gives the same value as text_hash.
uint32_t text_hash_seeded(const char* text, uint32_t seed) {
    uint32_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        h = seed ^ rotate_left(h) ^ *c;
    return h;
}

// Shifts instead of rotating, so a character drops out once 32 more have followed. The last step
// brings the upper 16 bits into the lower ones.
uint32_t text_hash_fold(const char* text) {
    uint32_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) h = (h << 1) ^ *c;
    return h ^ (h >> 16);
}

uint32_t text_hash_fold_seeded(const char* text, uint32_t seed) {
    uint32_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) h = (h << 1) ^ seed ^ *c;
    return h ^ (h >> 16);
}

void BString::erase(int position, int count) {
    if (position < 1 || position > length_ || count <= 0) return;
    int n = std::min(count, length_ - position + 1);
    // The extra byte carries the terminator along: erasing 2 at position 3 of "abcdef" moves "ef"
    // and its zero, 3 bytes, and leaves "abef".
    std::memmove(text_ + position - 1, text_ + position - 1 + n, length_ - (position - 1 + n) + 1);
    length_ = static_cast<uint16_t>(length_ - n);
}

void BString::insert(const BString& other, int position) {
    if (position < 1 || position > length_ + 1 || other.length_ == 0) return;
    // The piece is copied first because other may be this record, whose buffer can be replaced and
    // whose bytes are shifted below. A position of length + 1 appends.
    std::string piece(other.text_, other.length_);
    int total = length_ + other.length_;
    ensure_limit(total);
    std::memmove(text_ + position - 1 + piece.size(), text_ + position - 1, length_ - (position - 1) + 1);
    std::memcpy(text_ + position - 1, piece.data(), piece.size());
    length_ = static_cast<uint16_t>(total);
}

void BString::remove_first(const char* text) {
    int at = find(text);
    // find reports 1 for a null or empty text, so the text itself has to be tested before it is
    // measured.
    if (at > 0 && text && *text) erase(at, static_cast<int>(std::strlen(text)));
}

// Strips blanks only, not tabs. Both scans stop short of the last remaining character, so a text
// of nothing but blanks becomes a single blank rather than empty.
void BString::trim() {
    if (length_ == 0) return;
    int end = length_;
    while (end > 1 && text_[end - 1] == ' ') --end;
    int start = 0;
    while (start < end - 1 && text_[start] == ' ') ++start;
    int n = end - start;
    std::memmove(text_, text_ + start, n);
    text_[n] = '\0';
    length_ = static_cast<uint16_t>(n);
}

void BString::replace_char(char from, char to) {
    if (from == to) return;
    for (int i = 0; i < length_; ++i)
        if (text_[i] == from) text_[i] = to;
}

// The result is 1-based, with 0 for no match; an empty or null text is found at 1.
int BString::find(const char* text) const {
    const char* at = std::strstr(c_str(), text ? text : "");
    return at ? static_cast<int>(at - c_str()) + 1 : 0;
}

int BString::find_bstring(const BString& other) const { return find(other.c_str()); }

int BString::find_nocase(const BString& other) const {
    if (other.length_ == 0) return 1;
    if (other.length_ > length_) return 0;
    for (int i = 0; i + other.length_ <= length_; ++i)
        if (compare_bytes(text_ + i, other.text_, other.length_, true) == 0) return i + 1;
    return 0;
}

// Reads an optional minus and then digits up to the first character that is none in this base:
// "-12x" in base 10 gives -12. Leading blanks or a plus sign end the scan at once and give 0. The
// sum is unsigned, so a large value wraps instead of overflowing: "ffffffff" in base 16 gives -1.
int BString::to_int(int base) const {
    const char* c = c_str();
    bool negative = *c == '-';
    if (negative) ++c;
    uint32_t value = 0;
    for (; *c >= '0'; ++c) {
        int digit;
        if (*c >= 'A' && *c <= 'F')
            digit = *c - 'A' + 10;
        else if (*c >= 'a' && *c <= 'f')
            digit = *c - 'a' + 10;
        else if (*c <= '9' + 7)
            digit = *c - '0';   // '0'..'9' and the seven characters after '9'
        else
            break;
        if (digit >= base) break;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    return static_cast<int>(negative ? 0u - value : value);
}

void BString::lower() {
    if (text_) text_lower(text_);
}
void BString::upper() {
    if (text_) text_upper(text_);
}

void text_lower(char* text) {
    for (; *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}
void text_upper(char* text) {
    for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

void BString::print_between(FILE* file, const char* prefix, const char* suffix) const {
    if (prefix) std::fputs(prefix, file);
    if (length_ > 0) std::fputs(text_, file);
    if (suffix) std::fputs(suffix, file);
}

void BString::print_line(FILE* file) const { std::fprintf(file, "%s\n", c_str()); }

// Pads on the right up to width; a longer text is printed whole, and the suffix follows the
// padding.
void BString::print_padded(FILE* file, int width, const char* suffix) const {
    std::fputs(c_str(), file);
    for (int i = length_; i < width; ++i) std::fputc(' ', file);
    if (suffix) std::fputs(suffix, file);
}

void BString::print_debug(FILE* file, const char* prefix, const char* suffix) const {
    if (prefix) std::fputs(prefix, file);
    std::fprintf(file, "(%d,%d,%p)%s", length_, limit_, static_cast<void*>(text_), c_str());
    // A null suffix means a line end here, unlike in print_between, where it means nothing; pass
    // "" to print none.
    std::fputs(suffix ? suffix : "\n", file);
}

// ---- number texts ----

namespace {

constexpr int kMaxDigits = 18;
// Bounds the scaling loops. Numbers below 1e-308 stop at that exponent with a mantissa under 1, so
// they show leading zeros.
constexpr int kMaxScaleSteps = 308;
std::atomic<int> default_digits{8};

// Counts the e, the sign and the digits: 3 for e+9, 4 for e-12, 5 for e+308.
int exponent_width(int e) {
    int magnitude = e < 0 ? -e : e;
    return magnitude <= 9 ? 3 : magnitude <= 99 ? 4 : 5;
}

// positions characters of the mantissa m from out: one digit per position, the point
// after point_after digits (none when that is not reached). The digits are cut from m,
// not rounded: the rounding term is already in m.
char* fill_digits(char* out, double m, int positions, int point_after) {
    int digits = 0;
    for (int written = 0; written < positions; ++written) {
        if (digits == point_after) {
            *out++ = '.';
            // Digits never count down to -1, so the point is written just once. It uses up a
            // position but not a digit.
            point_after = -1;
            continue;
        }
        // The clamp keeps each position to one character should floating-point error push m out of
        // the range 0 to 10.
        const int d = std::clamp(static_cast<int>(m), 0, 9);
        *out++ = static_cast<char>('0' + d);
        m = (m - d) * 10;
        ++digits;
    }
    return out;
}

// The end of the mantissa from begin to end with its trailing zeros dropped, when it
// has a point.
char* trim_zeros(char* begin, char* end) {
    if (std::find(begin, end, '.') == end) return end;
    while (end > begin && end[-1] == '0') --end;
    return end;
}

}  // namespace

// Scales the value to a mantissa m and a decimal exponent e, picks the fixed or exponent form,
// adds the rounding term and then cuts off the digits. A digits value outside 1 to 18 counts as
// 18, and the point takes one of those positions. With 8, 3.14159 gives "3.141590" and 1234567890
// gives "1.235e+9", each behind the sign column. Negative zero gets a blank there.
char* format_number_chars(char* out, int digits, bool trim, bool alternative, double value) {
    const int d = (digits < 1 || digits > kMaxDigits) ? kMaxDigits : digits;
    *out++ = std::signbit(value) && value != 0 ? '-' : ' ';
    if (std::isnan(value) || std::isinf(value)) {
        const char* word = std::isnan(value) ? "nan" : "inf";
        return std::copy(word, word + 3, out);
    }
    double m = std::fabs(value);
    int e = 0;
    if (m >= 1) {
        while (m >= 10 && e < kMaxScaleSteps) m /= 10, ++e;
    } else if (m > 0) {
        while (m < 1 && e > -kMaxScaleSteps) m *= 10, --e;
    }
    int w = exponent_width(e);
    // Whether the form is fixed is settled before the rounding: a rounding that carries
    // into a new leading digit changes only the exponent.
    const bool fixed = e + 1 < d && e <= 8 && e >= (alternative ? -2 : -3);
    // The rounding term adds half a unit of the last position shown. A mantissa field
    // always shows at least one digit, so the term never exceeds one half.
    int k;
    // The point takes a position, so with d = 8 and e = 0 there are 6 decimals, and 5 * 10^-7 is
    // half a unit of the last. A negative e shows leading zeros, which leave fewer mantissa digits
    // to round.
    if (fixed)
        k = e >= 0 ? d - 1 : std::max(d - 1 + e, 0);
    else
        k = alternative ? d - 1 : std::max(d - w - 1, 1);
    m += 5 * power_of_10(static_cast<int16_t>(-k));
    // Rounding can carry: 9.9999e9 with 8 digits becomes 10.0004, then 1.00004 with e = 10. The
    // exponent is now one character wider, so w is taken again and the mantissa gives up a
    // position: "1.00e+10".
    if (m >= 10) m /= 10, ++e;
    w = exponent_width(e);

    char* mantissa = out;
    if (fixed) {
        // Shifting the mantissa makes the leading zeros come out as ordinary digits: 0.012345 is
        // cut from 0.0123455 as "0.012345".
        if (e < 0) m /= power_of_10(static_cast<int16_t>(-e));
        out = fill_digits(mantissa, m, d, e < 0 ? 1 : e + 1);
        if (trim) out = trim_zeros(mantissa, out);
        // The point can come last, either because the digits filled the field, as in "1234567.",
        // or because trimming removed the zeros after it.
        if (out > mantissa && out[-1] == '.') --out;
        return out;
    }
    out = fill_digits(mantissa, m, alternative ? d : std::max(d - w, 1), 1);
    if (trim) out = trim_zeros(mantissa, out);
    *out++ = 'e';
    *out++ = e < 0 ? '-' : '+';
    // The exponent has at most three digits, so four characters are enough.
    return std::to_chars(out, out + 4, e < 0 ? -e : e).ptr;
}

void format_number(BString& target, int digits, bool trim, bool alternative, double value) {
    char text[kNumberChars + 1];
    *format_number_chars(text, digits, trim, alternative, value) = '\0';
    target.assign_text(text, 0);
}

void format_number_default(BString& target, double value) {
    format_number(target, default_digits.load(), false, false, value);
}

// Differs from format_number_default only in dropping trailing zeros; it does not ask for the
// alternative form.
void format_number_alt(BString& target, double value) {
    format_number(target, default_digits.load(), true, false, value);
}

// The count is stored unchecked; one outside 1 to 18 takes effect as 18 when a number is
// formatted. The swap is atomic, so a caller can put back the value it got.
int set_format_digits(int digits) { return default_digits.exchange(digits); }

// Right-aligns in width, which includes the sign column; a longer text is not cut.
void print_number(FILE* file, int digits, int width, double value) {
    BString text;
    format_number(text, digits, false, false, value);
    std::fprintf(file, "%*s", width, text.c_str());
}

void print_number_line(FILE* file, int digits, int width, double value) {
    BString text;
    format_number(text, digits, false, false, value);
    std::fprintf(file, "%*s\n", width, text.c_str());
}

// ---- paths ----

void split_path(const BString& path, BString& directory, BString& name, BString& extension, char separator) {
    // Working on a copy lets an output be the same record as path. "/lib.d/file.tar.gz" splits
    // into "/lib.d/", "file.tar" and ".gz"; trailing blanks are dropped first.
    std::string copy = path.c_str();
    while (!copy.empty() && copy.back() == ' ') copy.pop_back();
    std::string ext;
    if (!copy.empty() && copy.back() == '.') {
        ext = ".";
        copy.pop_back();
    } else if (!copy.empty() && copy.back() != separator) {
        for (int i = static_cast<int>(copy.size()) - 2; i >= 0; --i) {
            // Stopping at the separator keeps a point in a directory name from being taken for an
            // extension.
            if (copy[i] == separator) break;
            if (copy[i] == '.') {
                ext = copy.substr(i);
                copy.resize(i);
                break;
            }
        }
    }
    // A colon ends the directory too, so "c:name" gives "c:" and "name".
    size_t cut = copy.find_last_of(std::string(1, separator) + ":");
    std::string dir = cut == std::string::npos ? "" : copy.substr(0, cut + 1);
    directory.assign_text(dir.c_str(), static_cast<int>(dir.size()) ? static_cast<int>(dir.size()) : -1);
    std::string rest = copy.substr(dir.size());
    name.assign_text(rest.c_str(), rest.empty() ? -1 : static_cast<int>(rest.size()));
    extension.assign_text(ext.c_str(), ext.empty() ? -1 : static_cast<int>(ext.size()));
}
