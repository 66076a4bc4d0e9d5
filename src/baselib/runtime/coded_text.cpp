#include "baselib/runtime/coded_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_file.h"

namespace {

constexpr int kWordBits = 32;
constexpr uint32_t kBigBlockFlag = 1u << 26;       // header bit 26: big blocks
constexpr uint32_t kHeaderKeyMask = (1u << 25) - 1; // header bits 0-24 make the key
constexpr int kSmallBlockChars = 3;
constexpr int kBigBlockWords = 4;
constexpr int kBigBlockChars = 16;

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- 32-bit modular power ----

uint32_t mod_pow(uint32_t base, uint32_t exponent, uint32_t modulus) {
    if (modulus < 2) return 0;
    uint64_t m = modulus;
    uint64_t b = base % m;
    uint64_t d = 1;
    while (d < exponent) d <<= 1;
    uint64_t r = 1;
    for (; d != 0; d >>= 1) {
        r = r * r % m;
        if (exponent & d) r = r * b % m;
    }
    return static_cast<uint32_t>(r % m);
}

// ---- BigNumber ----

void BigNumber::trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

bool BigNumber::set_hex(const char* text) {
    limbs_.clear();
    if (!text || !*text) return false;
    size_t n = std::strlen(text);
    std::vector<uint32_t> limbs((n + 7) / 8, 0);
    for (size_t i = 0; i < n; ++i) {
        int v = hex_value(static_cast<unsigned char>(text[n - 1 - i]));
        if (v < 0) return false;
        limbs[i / 8] |= static_cast<uint32_t>(v) << (4 * (i % 8));
    }
    limbs_ = std::move(limbs);
    trim();
    return true;
}

void BigNumber::set_words(const uint32_t* words, int n) {
    limbs_.assign(static_cast<size_t>(std::max(n, 0)), 0);
    for (int i = 0; i < n; ++i) limbs_[static_cast<size_t>(i)] = words[n - 1 - i];
    trim();
}

void BigNumber::get_words(uint32_t* words, int n) const {
    for (int i = 0; i < n; ++i) {
        size_t limb = static_cast<size_t>(n - 1 - i);
        words[i] = limb < limbs_.size() ? limbs_[limb] : 0;
    }
}

int BigNumber::bit_length() const {
    if (limbs_.empty()) return 0;
    int top = kWordBits - __builtin_clz(limbs_.back());
    return static_cast<int>(limbs_.size() - 1) * kWordBits + top;
}

bool BigNumber::bit(int i) const {
    size_t limb = static_cast<size_t>(i / kWordBits);
    return limb < limbs_.size() && ((limbs_[limb] >> (i % kWordBits)) & 1u);
}

int BigNumber::compare(const BigNumber& other) const {
    if (limbs_.size() != other.limbs_.size()) return limbs_.size() < other.limbs_.size() ? -1 : 1;
    for (size_t i = limbs_.size(); i-- > 0;)
        if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    return 0;
}

bool BigNumber::below(uint32_t value) const {
    return limbs_.empty() || (limbs_.size() == 1 && limbs_[0] < value);
}

void BigNumber::shift_in_bit(bool b) {
    uint32_t carry = b ? 1u : 0u;
    for (uint32_t& limb : limbs_) {
        uint32_t next = limb >> (kWordBits - 1);
        limb = (limb << 1) | carry;
        carry = next;
    }
    if (carry) limbs_.push_back(carry);
}

void BigNumber::subtract(const BigNumber& other) {
    int64_t borrow = 0;
    for (size_t i = 0; i < limbs_.size(); ++i) {
        int64_t d = int64_t{limbs_[i]} - borrow - (i < other.limbs_.size() ? int64_t{other.limbs_[i]} : 0);
        borrow = d < 0 ? 1 : 0;
        limbs_[i] = static_cast<uint32_t>(d + (borrow << kWordBits));
    }
    trim();
}

// (a * b) mod m: the schoolbook product, reduced bit by bit from the top.
BigNumber BigNumber::multiply_mod(const BigNumber& a, const BigNumber& b, const BigNumber& m) {
    BigNumber product;
    product.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
    for (size_t i = 0; i < a.limbs_.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.limbs_.size(); ++j) {
            uint64_t t = uint64_t{a.limbs_[i]} * b.limbs_[j] + product.limbs_[i + j] + carry;
            product.limbs_[i + j] = static_cast<uint32_t>(t);
            carry = t >> kWordBits;
        }
        product.limbs_[i + b.limbs_.size()] = static_cast<uint32_t>(carry);
    }
    product.trim();
    BigNumber r;
    for (int i = product.bit_length() - 1; i >= 0; --i) {
        r.shift_in_bit(product.bit(i));
        if (r.compare(m) >= 0) r.subtract(m);
    }
    return r;
}

void BigNumber::mod_pow(BigNumber& x, const BigNumber& y, const BigNumber& e, const BigNumber& m) {
    if (m.below(2)) {
        x.limbs_.clear();
        return;
    }
    BigNumber one;
    one.limbs_ = {1};
    BigNumber base = multiply_mod(y, one, m);
    BigNumber r = one;
    for (int i = e.bit_length() - 1; i >= 0; --i) {
        r = multiply_mod(r, r, m);
        if (e.bit(i)) r = multiply_mod(r, base, m);
    }
    x = std::move(r);
}

// ---- the coded-text reader of TextFile ----

uint32_t TextFile::read_number(int first, bool hexadecimal) {
    uint32_t value = 0;
    int c = first;
    for (;;) {
        int digit = hexadecimal ? hex_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) break;
        value = value * (hexadecimal ? 16u : 10u) + static_cast<uint32_t>(digit);
        c = get_char();
    }
    unget_plain(c);
    return value;
}

void TextFile::set_coding(uint32_t small_exponent, uint32_t small_modulus, const char* big_exponent,
                          const char* big_modulus) {
    if (small_modulus < 2) rt_uncle("Coding modulus below 2");
    uint32_t header = read_number(get_nonblank(), true);
    bool big = (header & kBigBlockFlag) != 0;
    if (big) {
        auto numbers = std::make_unique<CodingNumbers>();
        if (!numbers->modulus.set_hex(big_modulus) || !numbers->exponent.set_hex(big_exponent) ||
            numbers->modulus.below(2) || numbers->modulus.bit_length() > CodingNumbers::kMaxModulusBits)
            rt_uncle("Invalid coding key");
        numbers_ = std::move(numbers);
    }
    coded_ = true;
    held_coded_ = true;
    big_blocks_ = big;
    small_exponent_ = small_exponent;
    small_modulus_ = small_modulus;
    if (coded_pushback_.text()) coded_pushback_.set_length(0);
    header_key_ = ::mod_pow(header & kHeaderKeyMask, small_exponent, small_modulus);
}

void TextFile::clear_coded_pushback() {
    coded_ = false;
    if (coded_pushback_.text()) coded_pushback_.set_length(0);
}

int TextFile::get_char_coded() {
    if (!coded_) return get_char();
    if (!coded_pushback_.empty()) return pop_pushback(coded_pushback_);
    int c = get_nonblank();
    if (c == 0) return 0;
    if (!big_blocks_) return decode_small(read_number(c, true));
    return decode_big(c);
}

// One number, three characters; the number 0 ends the coded text with a blank.
int TextFile::decode_small(uint32_t number) {
    if (number == 0) {
        coded_ = false;
        return ' ';
    }
    uint32_t v = ::mod_pow(number ^ header_key_, small_exponent_, small_modulus_);
    char chars[kSmallBlockChars] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    for (int k = kSmallBlockChars - 1; k >= 1; --k) coded_pushback_.append_char(chars[k]);
    return static_cast<unsigned char>(chars[0]);
}

// Four numbers, sixteen characters. A character that cannot start a block ends the
// coded text like the small blocks' 0, so stray text is not decoded for ever.
int TextFile::decode_big(int first) {
    if (hex_value(first) < 0) {
        coded_ = false;
        unget_plain(first);
        return ' ';
    }
    uint32_t words[kBigBlockWords];
    words[0] = read_number(first, true);
    for (int k = 1; k < kBigBlockWords; ++k) words[k] = read_number(get_nonblank(), true);
    for (uint32_t& w : words) w ^= header_key_;
    CodingNumbers& n = *numbers_;
    n.value.set_words(words, kBigBlockWords);
    BigNumber::mod_pow(n.result, n.value, n.exponent, n.modulus);
    n.result.get_words(words, kBigBlockWords);
    char chars[kBigBlockChars];
    for (int k = 0; k < kBigBlockChars; ++k) chars[k] = static_cast<char>(words[k / 4] >> (8 * (k % 4)));
    for (int k = kBigBlockChars - 1; k >= 1; --k) coded_pushback_.append_char(chars[k]);
    return static_cast<unsigned char>(chars[0]);
}
