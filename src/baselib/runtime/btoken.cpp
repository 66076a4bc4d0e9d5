/*
 * Splits text into tokens with a table that gives each byte one class; the declaring methods fill
 * this table before reading starts. get skips white characters, lets the class of the next byte
 * choose a scanner and returns the token kind, while the scanners leave the text or value in
 * members. Comments come back as tokens of their own, and their nesting is kept on a small stack
 * that can be saved and restored as one word. Bad input is recorded in error_ and does not stop
 * the scan. ReadToken presets the classes and feeds characters from a file.
 */
#include "baselib/runtime/btoken.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

constexpr int kByteValues = 256;
constexpr int kMaxRadix = 16;
constexpr int kMinRadix = 2;
constexpr int kDepthMask = 0xF;
constexpr int kKindBits = 4;
constexpr int kDescriptorBytes = 8;

// Indexed by token kind, so the order here must match the kind values.
constexpr const char* kKindNames[] = {"<null>", "<eof>", "<ident>", "<int>", "<char>", "<string>", "<real>",
                                      "<comment>"};

// Reals are converted in the C locale whatever locale the program runs in.
locale_t c_locale() {
    // Created once and kept for the life of the program. In a locale with a decimal comma, plain
    // strtod would stop at the point of 1.5 and give 1.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

bool is_decimal(int c) { return c >= '0' && c <= '9'; }

}  // namespace

BToken::BToken() {
    // A byte nobody declares stays SPECIAL and is returned as a CHAR token by itself.
    std::fill(std::begin(classes_), std::end(classes_), static_cast<int>(SPECIAL));
    classes_[0] = EOF_CLASS;
    for (int c = '0'; c <= '9'; ++c) classes_[c] = DIG;
}

const char* BToken::kind_name(int kind) {
    return kind >= NULL_TOKEN && kind <= COMMENT ? kKindNames[kind] : kKindNames[NULL_TOKEN];
}

// ---- class declarations ----

// The end-of-input byte keeps its class: every scanning loop stops on it.
void BToken::declare(int c, int cls) {
    // A later declaration replaces an earlier class, whereas add_identifier and add_white refuse a
    // byte that already has another use.
    c &= 0xFF;
    if (c == 0) {
        error_ = CLASS_CONFLICT;
        return;
    }
    classes_[c] = cls;
}

void BToken::add_identifier(int c) {
    switch (char_class(c)) {
    // ID1 may continue an identifier but not start one. A digit becomes DIGID, which still starts
    // a number but may also continue an identifier: a1 is one identifier, while 1a in radix 10 is
    // the integer 1 and then a.
    case SPECIAL: declare(c, ID1); break;
    case DIG: declare(c, DIGID); break;
    case ID0:
    case ID1:
    case DIGID: break;
    default: error_ = CLASS_CONFLICT;
    }
}

void BToken::add_white(int c) {
    int cls = char_class(c);
    if (cls == SPECIAL)
        declare(c, WHITE);
    else if (cls != WHITE)
        error_ = CLASS_CONFLICT;
}

void BToken::set_identifier_classes() {
    // The table is written directly, so earlier declarations of letters and digits are lost; call
    // this before declaring other uses for them. Which bytes count as letters depends on the
    // current C locale.
    for (int c = 1; c < kByteValues; ++c)
        if (std::isalpha(c)) classes_[c] = ID0;
    for (int c = '0'; c <= '9'; ++c) classes_[c] = DIGID;
    add_identifier_char('_');
}

void BToken::add_identifier_chars(int from, int to) {
    from = std::clamp(from, 0, kByteValues - 1);
    // A reversed range shrinks to its first character: from 90 to 65 covers just 90.
    to = std::clamp(std::max(to, from), 0, kByteValues - 1);
    for (int c = from; c <= to; ++c) add_identifier(c);
}

void BToken::add_identifier_string(const char* text) {
    for (const char* p = text; p && *p; ++p) add_identifier(static_cast<unsigned char>(*p));
}

void BToken::set_letter_range(int from, int to) {
    from = std::clamp(from, 0, kByteValues - 1);
    to = std::clamp(std::max(to, from), 0, kByteValues - 1);
    for (int c = from; c <= to; ++c) declare(c, ID0);
}

void BToken::set_letters(const char* text) {
    for (const char* p = text; p && *p; ++p) declare(static_cast<unsigned char>(*p), ID0);
}

void BToken::set_white_classes() {
    for (int c = 1; c < kByteValues; ++c)
        if (std::isspace(c)) add_white(c);
}

void BToken::add_white_range(int from, int to) {
    from = std::clamp(from, 0, kByteValues - 1);
    to = std::clamp(std::max(to, from), 0, kByteValues - 1);
    for (int c = from; c <= to; ++c) add_white(c);
}

void BToken::add_white_chars(const char* text) {
    for (const char* p = text; p && *p; ++p) add_white(static_cast<unsigned char>(*p));
}

void BToken::default_classes() {
    set_identifier_classes();
    set_white_classes();
}

void BToken::set_quote(int c) {
    // A stored quote of 0 means the place is free. There is room for two quote characters; a third
    // is a conflict.
    if (quote1_ == 0) {
        quote1_ = static_cast<char>(c);
        declare(c, SQUOTE1);
    } else if (quote2_ == 0) {
        quote2_ = static_cast<char>(c);
        declare(c, SQUOTE2);
    } else {
        error_ = CLASS_CONFLICT;
    }
}

void BToken::set_block_comment(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    auto at = [text](size_t i) { return static_cast<unsigned char>(text[i]); };
    // Two characters are a one-byte opener and closer, as in {}. Four are a two-byte opener and
    // closer, as in (**). One pair of each length can be declared.
    if (n == 2 && !block2_) {
        declare(at(0), C1A);
        declare(at(1), C1B);
        block2_ = true;
    } else if (n == 4 && !block4_) {
        // A byte has room for one class only, so a character with two roles needs a combined
        // class. In (**) the star is both second and third, giving C2BC, while the brackets get
        // C2A and C2D.
        if (at(0) == at(3)) {
            declare(at(0), C2AD);
        } else {
            declare(at(0), C2A);
            declare(at(3), C2D);
        }
        if (at(1) == at(2)) {
            declare(at(1), C2BC);
        } else {
            declare(at(1), C2B);
            declare(at(2), C2C);
        }
        block4_ = true;
    } else {
        error_ = CLASS_CONFLICT;
    }
}

void BToken::set_line_comment(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    auto at = [text](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (n == 1 && !line1_) {
        declare(at(0), CEOL1);
        line1_ = true;
    } else if (n == 2 && !line2_) {
        // The same limit applies here: a doubled character gets the combined class CEOL2AB, and
        // two different ones get a class each.
        if (at(0) == at(1)) {
            declare(at(0), CEOL2AB);
        } else {
            declare(at(0), CEOL2A);
            declare(at(1), CEOL2B);
        }
        line2_ = true;
    } else {
        error_ = CLASS_CONFLICT;
    }
}

// Without this call .5 is read as the character . and the integer 5. 1.5 is a real either way,
// because scan_number checks for the point itself.
void BToken::set_period() { declare('.', PERIOD); }

void BToken::set_descriptor_char(int c) {
    descriptor_ = static_cast<char>(c);
    declare(c, DESC);
}

void BToken::set_radix(int radix) { radix_ = std::clamp(radix, kMinRadix, kMaxRadix); }

// ---- nesting state ----

int BToken::nesting_state() const {
    // The low four bits hold the depth and each level adds four more: a comment of kind 2 inside
    // one of kind 1 gives 2 + (1 << 4) + (2 << 8) = 530. A 32-bit word has room for seven levels.
    uint32_t word = static_cast<uint32_t>(depth_) & kDepthMask;
    for (int k = 1; k <= depth_; ++k)
        word |= (static_cast<uint32_t>(comments_[k]) & kDepthMask) << (kKindBits * k);
    return static_cast<int>(word);
}

void BToken::set_nesting_state(int word) {
    auto bits = static_cast<uint32_t>(word);
    // The depth is limited because it indexes comments_, and the word may claim up to 15 levels.
    depth_ = std::min(static_cast<int>(bits & kDepthMask), kMaxCommentDepth);
    for (int k = 1; k <= kMaxCommentDepth; ++k) comments_[k] = static_cast<int>((bits >> (kKindBits * k)) & kDepthMask);
}

// ---- reading ----

int BToken::get() {
    // A token pushed back is returned again with its values untouched; nothing is read and the
    // hooks are not called.
    if (pushed_back_) {
        pushed_back_ = false;
        return kind_;
    }
    // skip_comment runs until the depth is 0, so a depth above 0 here comes from
    // set_nesting_state: the input starts inside a comment. The 0 passed on means no new opener.
    if (depth_ > 0) {
        begin_hook();
        skip_comment(0);
        end_hook();
        return kind_;
    }
    int c, cls;
    do {
        // The mask keeps the table index within 0 to 255 whatever int read_char returns.
        c = read_char() & 0xFF;
        cls = classes_[c];
    } while (cls == WHITE);
    begin_hook();
    if (c == 0) {
        end_hook();
        return kind_ = EOF_TOKEN;
    }
    // Holds the first character, so for a string it tells which quote was used. scan_number
    // replaces it.
    token_char_ = static_cast<char>(c);
    // The default when no scanner takes over, as with a comment opener whose second character does
    // not follow.
    kind_ = CHAR;
    switch (cls) {
    case ID0: scan_identifier(c); break;
    case DIG:
    case DIGID: scan_number(c); break;
    case SQUOTE1:
    case SQUOTE2: scan_string(c); break;
    case PERIOD: {
        int next = read_char() & 0xFF;
        unread_char(next);
        // Two periods in a row are two period tokens, so that 1..5 is 1 . . 5.
        bool second_of_pair = period_pair_;
        // The second period clears the flag, so periods pair off from the left: ...5 gives two
        // period tokens and then the real .5.
        period_pair_ = !second_of_pair && next == '.';
        if (!second_of_pair && (classes_[next] == DIG || classes_[next] == DIGID)) {
            // Sets what scan_number would have left for a leading 0, so .5 is converted as 0.5.
            int_value_ = 0;
            decimal_integer_ = true;
            mantissa_.assign("0");
            scan_fraction();
        }
        break;
    }
    case C1A: skip_comment(1); break;
    case C1B: error_ = BAD_EXPONENT; break;
    case C2A:
    case C2AD: {
        int next = read_char() & 0xFF;
        if (classes_[next] == C2B || classes_[next] == C2BC)
            skip_comment(2);
        else
            unread_char(next);
        break;
    }
    case CEOL1: skip_line(); break;
    case CEOL2A:
    case CEOL2AB: {
        int next = read_char() & 0xFF;
        if (classes_[next] == (cls == CEOL2A ? CEOL2B : CEOL2AB))
            skip_line();
        else
            unread_char(next);
        break;
    }
    case DESC: scan_descriptor(); break;
    default: break;
    }
    end_hook();
    return kind_;
}

void BToken::push_comment(int kind) {
    if (depth_ >= kMaxCommentDepth) {
        error_ = COMMENT_TOO_DEEP;   // the opener stays comment text
        return;
    }
    comments_[++depth_] = kind;
}

int BToken::skip_comment(int opener) {
    kind_ = COMMENT;
    if (opener != 0) push_comment(opener);
    while (depth_ > 0) {
        int c = read_char() & 0xFF;
        if (c == 0) {
            // The zero is put back so that the next get returns EOF_TOKEN after this comment.
            unread_char(0);   // a comment left open ends with the input
            depth_ = 0;
            break;
        }
        switch (classes_[c]) {
        case C1A: push_comment(1); break;
        case C1B:
            // A closer counts only for the innermost open comment; the closer of the other form is
            // plain comment text.
            if (comments_[depth_] == 1) --depth_;
            break;
        case C2A:
        case C2AD: {
            int next = read_char() & 0xFF;
            if (classes_[next] == C2B || classes_[next] == C2BC)
                push_comment(2);
            else
                unread_char(next);
            break;
        }
        case C2C:
        case C2BC:
            if (comments_[depth_] == 2) {
                // The second character is put back when it does not close, since it may begin the
                // real closer: in **) the first star is followed by a star, and the second one
                // then closes.
                int next = read_char() & 0xFF;
                if (classes_[next] == C2D || classes_[next] == C2AD)
                    --depth_;
                else
                    unread_char(next);
            }
            break;
        default: break;
        }
    }
    return kind_;
}

void BToken::skip_line() {
    kind_ = COMMENT;
    int c;
    // The newline is consumed as part of the comment.
    do c = read_char() & 0xFF;
    while (c != '\n' && c != 0);
}

void BToken::scan_identifier(int c) {
    // The buffer is reused, so an identifier's text lasts only until the next identifier is
    // scanned. Strings have their own buffer.
    if (!token_text_.text()) token_text_.init(0, 16);
    token_text_.set_length(0);
    token_text_.append_char(static_cast<char>(c));
    for (;;) {
        int next = read_char() & 0xFF;
        int cls = classes_[next];
        if (cls != ID0 && cls != ID1 && cls != DIGID) {
            unread_char(next);
            break;
        }
        // Past the limit the text is cut, but the rest of the identifier is still consumed, so it
        // does not turn into another token.
        if (token_text_.length() < BString::kMaxLength)
            token_text_.append_char(static_cast<char>(next));
        else
            error_ = TEXT_TOO_LONG;
    }
    kind_ = IDENT;
}

int BToken::digit_value(int c, int radix) const {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < radix ? v : -1;
}

void BToken::scan_number(int c) {
    kind_ = INT;
    token_char_ = ' ';
    int radix = radix_;
    // Decimal digits are also collected as text in mantissa_, because a real is converted from the
    // text and not from the integer value.
    decimal_integer_ = radix == 10;
    uint64_t value = static_cast<uint64_t>(std::max(digit_value(c, kMaxRadix), 0));
    // Leading zeros are not counted: 007 has one significant digit.
    int significant = c != '0' ? 1 : 0;
    mantissa_.assign(1, static_cast<char>(c));
    bool overflow = false;
    for (;;) {
        int next = read_char() & 0xFF;
        int d = digit_value(next, radix);
        if (d >= 0) {
            if (d != 0 || significant > 0) ++significant;
            // A value beyond 64 bits (17 hexadecimal digits) is refused like a long one.
            if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(radix)) overflow = true;
            // Unsigned arithmetic wraps after an overflow; the loop goes on so that the whole
            // number is consumed.
            value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
            if (decimal_integer_) mantissa_.push_back(static_cast<char>(next));
            continue;
        }
        int_value_ = static_cast<int64_t>(value);
        // In 0x1F the 0 leaves value at 0, x switches to radix 16, and 1 and F give 31.
        // token_char_ then tells that the number was written in hexadecimal.
        if ((next == 'x' || next == 'X') && value == 0) {
            token_char_ = 'x';
            radix = kMaxRadix;
            significant = 0;
            decimal_integer_ = false;
            continue;
        }
        // One more character decides: 1.. leaves the integer 1, while a single point makes a real
        // even without digits after it.
        if (next == '.') {
            int after = read_char() & 0xFF;
            unread_char(after);
            if (after == '.') {
                unread_char('.');   // 1..5 is 1 followed by two periods
                break;
            }
            scan_fraction();
            return;
        }
        unread_char(next);
        // In radix 16 an e was already taken as a digit above, so there an exponent can only
        // follow a point.
        if (next == 'e' || next == 'E') {
            scan_fraction();
            return;
        }
        break;
    }
    // Reals have returned before this test. A decimal one with a long integer part is not refused,
    // as mantissa_ holds all its digits.
    if (significant > kMaxSignificantDigits || overflow) error_ = INT_TOO_LONG;
}

// The digits after the point and the exponent; then the value, converted exactly.
void BToken::scan_fraction() {
    kind_ = REAL;
    if (decimal_integer_)
        mantissa_ += '.';
    else
        mantissa_.assign("0.");   // a hexadecimal integer part is added in convert_real
    int c;
    for (c = read_char() & 0xFF; is_decimal(c); c = read_char() & 0xFF) mantissa_.push_back(static_cast<char>(c));
    exponent_.clear();
    if (c == 'e' || c == 'E') {
        int s = read_char() & 0xFF;
        if (s == '-' || s == '+') {
            exponent_.push_back(static_cast<char>(s));
            s = read_char() & 0xFF;
        }
        // For 1.5e+x the e and the sign are consumed, x is put back, and the value is 1.5 with the
        // error set.
        if (!is_decimal(s)) {
            error_ = BAD_EXPONENT;
            exponent_.clear();
            unread_char(s);
        } else {
            for (; is_decimal(s); s = read_char() & 0xFF) exponent_.push_back(static_cast<char>(s));
            unread_char(s);
        }
    } else {
        unread_char(c);
    }
    convert_real();
}

void BToken::convert_real() {
    if (!exponent_.empty()) mantissa_.append("e").append(exponent_);
    // strtod sets errno on a range error but does not clear it on success.
    errno = 0;
    double value = strtod_l(mantissa_.c_str(), nullptr, c_locale());
    bool range = errno == ERANGE;
    if (!decimal_integer_) {
        // A hexadecimal integer part: value * 10^e + fraction * 10^e.
        mantissa_.assign("1e").append(exponent_.empty() ? "0" : exponent_);
        errno = 0;
        // For 0x10.5e1 the text 0.5e1 gives 5 and the scale is 10, so the result is 5 + 16 * 10 =
        // 165. The digits after the point are decimal even here.
        double scale = strtod_l(mantissa_.c_str(), nullptr, c_locale());
        range = range || errno == ERANGE;
        // The unsigned cast keeps an integer part of 2^63 or more positive.
        value += static_cast<double>(static_cast<uint64_t>(int_value_)) * scale;
    }
    // ERANGE alone is not treated as an error, since it may come with a tiny but nonzero result,
    // which is kept. 1e999 becomes DBL_MAX and 1e-400 becomes 0, both with the error set.
    if (std::isinf(value)) {
        error_ = REAL_OUT_OF_RANGE;
        value = DBL_MAX;
    } else if (range && value == 0) {
        error_ = REAL_OUT_OF_RANGE;   // a nonzero value below the smallest double
    }
    real_value_ = value;
}

void BToken::scan_string(int quote) {
    kind_ = STRING;
    if (!string_text_.text()) string_text_.init(0, 16);
    string_text_.set_length(0);
    for (;;) {
        int c = read_char() & 0xFF;
        // Only the quote that opened the string ends it; the other one is ordinary text. There is
        // no escape, so a doubled quote ends one string and starts the next.
        if (c == quote) break;
        // Control characters, tab and newline included, break the string, and the text read so far
        // is kept.
        if (c < ' ') {
            error_ = STRING_BROKEN;
            break;
        }
        if (string_text_.length() < BString::kMaxLength)
            string_text_.append_char(static_cast<char>(c));
        else
            error_ = TEXT_TOO_LONG;
    }
}

void BToken::scan_descriptor() {
    unsigned char bytes[kDescriptorBytes];
    // The eight bytes are the memory image of a double in the machine's own byte order, not text:
    // their classes are not looked at and a zero byte does not end the input.
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(read_char());
    std::memcpy(&real_value_, bytes, sizeof real_value_);
    kind_ = REAL;
}

// ---- ReadToken ----

ReadToken::ReadToken(char style) {
    default_classes();
    set_quote('\'');
    set_quote('"');
    // The letter works in either case; one other than P, C or D leaves comments undeclared.
    switch (std::toupper(static_cast<unsigned char>(style))) {
    case 'P': set_block_comment("(**)"); break;
    case 'C':
        set_block_comment("/**/");
        set_line_comment("//");
        break;
    case 'D':
        set_block_comment("{}");
        set_block_comment("/**/");
        set_line_comment("!");
        break;
    default: break;
    }
}

bool ReadToken::open(const char* path) {
    if (stream_) std::fclose(stream_);
    // Characters put back from an earlier file must not appear in the new one.
    count_ = 0;
    stream_ = std::fopen(path, "r");
    return stream_ != nullptr;
}

bool ReadToken::close() {
    if (!stream_) return false;
    bool closed = std::fclose(stream_) == 0;
    // Cleared even when fclose fails, because the stream may not be used after that call.
    stream_ = nullptr;
    return closed;
}

int ReadToken::read_char() {
    if (count_ > 0) return pushed_[--count_];
    if (!stream_) return 0;
    int c = std::fgetc(stream_);
    // 0 stands for the end of input throughout the scanner, so a zero byte in the file reads as
    // the end too.
    return c == EOF ? 0 : c;
}

// Kept here: a stream promises only one character of put-back.
void ReadToken::unread_char(int c) {
    // Last in, first out: after 1.. scan_number puts back two characters, the later one first, so
    // at least two places are needed. A character beyond the limit is dropped.
    if (count_ < kPushback) pushed_[count_++] = c;
}
