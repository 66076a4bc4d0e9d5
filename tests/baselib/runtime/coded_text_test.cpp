/*
 * These tests check the reading of coded text, in which blocks of characters are stored as numbers
 * raised to a power modulo a key. The test holds the matching private exponent, encodes its own
 * samples with an independent 128-bit reference, and lets the file object decode them. The text
 * must be loaded before set_coding(), because the keys are checked against the header number that
 * opens it. The modular arithmetic is also tested on its own, as are unusable keys and the rule
 * that decoded text stays out of extracts and messages.
 */
#include "baselib/runtime/coded_text.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/text_file.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;

namespace {

using u128 = unsigned __int128;

// ---- an independent reference: 128-bit modular arithmetic by doubling ----

u128 add_mod(u128 x, u128 y, u128 m) { return x >= m - y ? x - (m - y) : x + y; }

// Multiplies by doubling and adding, so that no intermediate value exceeds 128 bits. The first
// reduction of a is needed because add_mod relies on operands below m. For 5 * 3 mod 7, r becomes
// 5, a becomes 3, and 5 + 3 reduces to 1.
u128 mul_mod(u128 a, u128 b, u128 m) {
    u128 r = 0;
    a %= m;
    for (; b != 0; b >>= 1) {
        if (b & 1) r = add_mod(r, a, m);
        a = add_mod(a, a, m);
    }
    return r;
}

u128 pow_mod(u128 b, u128 e, u128 m) {
    // Starting from 1 % m rather than 1 gives the right answer, 0, for modulus 1. The modulus must
    // not be zero.
    u128 r = 1 % m;
    for (b %= m; e != 0; e >>= 1) {
        if (e & 1) r = mul_mod(r, b, m);
        b = mul_mod(b, b, m);
    }
    return r;
}

// A Miller-Rabin test with the first twelve primes as bases, which is known to be exact for every
// 64-bit number. Trial division by the same primes comes first and settles small n.
bool is_prime(uint64_t n) {
    if (n < 2) return false;
    for (uint64_t p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37})
        if (n % p == 0) return n == p;
    uint64_t d = n - 1;
    int s = 0;
    // Writes n - 1 as d * 2^s with d odd; for 41 that is 5 * 2^3. The loop below then squares at
    // most s - 1 times in search of n - 1.
    for (; d % 2 == 0; d /= 2) ++s;
    for (uint64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
        u128 x = pow_mod(a, d, n);
        if (x == 1 || x == n - 1) continue;
        bool composite = true;
        for (int r = 1; r < s && composite; ++r) {
            x = mul_mod(x, x, n);
            if (x == n - 1) composite = false;
        }
        if (composite) return false;
    }
    return true;
}

// The first prime from start whose predecessor shares no factor with the exponent.
uint64_t prime_from(uint64_t start, uint64_t exponent) {
    // Setting the low bit makes the start odd, so steps of two visit only odd numbers. The
    // remainder test proves that no factor is shared only because the exponents used are prime.
    for (uint64_t n = start | 1;; n += 2)
        if ((n - 1) % exponent != 0 && is_prime(n)) return n;
}

// The inverse of a small prime e modulo phi, without overflowing 128 bits.
u128 inverse_small(u128 e, u128 phi) {
    // Looks for a k that makes k * phi + 1 divisible by e, but works from phi = a * e + r so that
    // the large product is never formed. For e = 3 and phi = 20, a is 6 and r is 2; k = 1 gives 6
    // + 1 = 7, and 3 * 7 = 21 leaves 1. Zero means that no inverse was found.
    u128 a = phi / e, r = phi % e;
    for (u128 k = 1; k < e; ++k)
        if ((k * r + 1) % e == 0) return k * a + (k * r + 1) / e;
    return 0;
}

std::string hex(u128 v, int digits) {
    std::string s(static_cast<size_t>(digits), '0');
    // Digits are filled in from the right, so short values are padded with zeros and anything
    // above the given width is dropped.
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = "0123456789ABCDEF"[v & 15];
    return s;
}

// Keys made by the test itself: small blocks use a modulus of two 13-bit primes, big
// blocks one of two 64-bit primes.
struct SmallKey {
    uint32_t e = 1009, m = 0, d = 0;
    SmallKey() {
        uint64_t p = prime_from(5003, e), q = prime_from(7001, e);
        // The product, at least 5003 * 7001 = 35026003, is above 2^24, so any block of three bytes
        // is smaller than the modulus and can be recovered. It also fits in 32 bits.
        m = static_cast<uint32_t>(p * q);
        d = static_cast<uint32_t>(inverse_small(e, u128{p - 1} * (q - 1)));
    }
};

struct BigKey {
    uint32_t e = 0x0101;
    u128 n = 0, d = 0;
    BigKey() {
        // Both primes are large enough for their product to exceed 2^127. A block of 16 ASCII
        // characters stays below that, because its top byte is under 0x80.
        uint64_t p = prime_from(0xC000000000000001ull, e), q = prime_from(0xB600000000000001ull, e);
        n = u128{p} * q;
        d = inverse_small(e, u128{p - 1} * (q - 1));
    }
};

// Coded text of small blocks: the header, then one number per three characters.
std::string code_small(const SmallKey& key, uint32_t header, const std::string& text) {
    // The low 25 bits of the header, raised to the public exponent, give a mask that is combined
    // by XOR with every number after it. The reader derives the same mask and removes it before
    // taking the power.
    uint32_t header_key = mod_pow(header & 0x1FFFFFF, key.e, key.m);
    std::string out = hex(header, 8) + "\n";
    for (size_t i = 0; i < text.size(); i += 3) {
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k)
            v = (v << 8) | static_cast<unsigned char>(i + k < text.size() ? text[i + k] : ' ');
        out += hex(static_cast<uint32_t>(pow_mod(v, key.d, key.m)) ^ header_key, 8) + (i % 9 == 6 ? "\n" : " ");
    }
    return out;
}

std::string code_big(const BigKey& key, const SmallKey& small, uint32_t header, const std::string& text) {
    uint32_t header_key = mod_pow(header & 0x1FFFFFF, small.e, small.m);
    std::string out = hex(header, 8) + "\n";
    for (size_t i = 0; i < text.size(); i += 16) {
        u128 x = 0;
        for (int w = 0; w < 4; ++w) {
            uint32_t word = 0;
            // Within a word the first character is the lowest byte, while the words themselves run
            // from the highest down. "DEFI" becomes 0x49464544 and forms the top of the block.
            for (int b = 3; b >= 0; --b) {
                size_t at = i + static_cast<size_t>(4 * w + b);
                word = (word << 8) | static_cast<unsigned char>(at < text.size() ? text[at] : ' ');
            }
            x = (x << 32) | word;
        }
        u128 y = pow_mod(x, key.d, key.n);
        for (int w = 3; w >= 0; --w) out += hex(static_cast<uint32_t>(y >> (32 * w)) ^ header_key, 8) + (w == 2 ? "\n" : " ");
    }
    return out;
}

// The same call also delivers plain characters once the coded part has ended, so this helper can
// read across that boundary.
std::string decode(TextFile& file, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char>(file.get_char_coded()));
    return text;
}

}  // namespace

TEST(ModPow, SmallPowers) {
    struct Case { uint32_t b, e, m, r; };
    // A modulus of 0 or 1 gives 0 even for exponent 0. The last case uses operands close to 2^32,
    // whose products need 64 bits, and takes its expected value from the reference.
    const Case cases[] = {
        {3, 5, 7, 5}, {10, 0, 7, 1}, {10, 1, 7, 3}, {2, 0, 1, 0}, {5, 3, 0, 0}, {5, 3, 1, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFBu, static_cast<uint32_t>(pow_mod(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFBu))},
    };
    for (const auto& c : cases) EXPECT_EQ(mod_pow(c.b, c.e, c.m), c.r) << c.b << "^" << c.e << " mod " << c.m;
}

TEST(BigNumber, WordsAndHexTextRoundTrip) {
    BigNumber n;
    EXPECT_FALSE(n.set_hex(""));
    EXPECT_FALSE(n.set_hex("12G4"));
    ASSERT_TRUE(n.set_hex("0001deadBEEF0000000000000000000A"));
    uint32_t words[4];
    n.get_words(words, 4);
    EXPECT_EQ(words[0], 0x0001DEADu);
    EXPECT_EQ(words[1], 0xBEEF0000u);
    EXPECT_EQ(words[3], 0x0000000Au);
    const uint32_t small[4] = {0, 0, 0, 7};
    n.set_words(small, 4);
    // The array is filled with nines so that a word left unwritten would be noticed.
    uint32_t out[4] = {9, 9, 9, 9};
    n.get_words(out, 4);   // the words above the number's highest are zero
    EXPECT_EQ(out[0] | out[1] | out[2], 0u);
    EXPECT_EQ(out[3], 7u);
}

TEST(BigNumber, ModularPowerMatchesAReference) {
    // The fixed seed makes each run use the same numbers, so a failing trial can be repeated.
    std::mt19937_64 random(12345);
    BigKey key;
    BigNumber m, e, y, x;
    ASSERT_TRUE(m.set_hex(hex(key.n, 32).c_str()));
    for (int trial = 0; trial < 20; ++trial) {
        u128 base = ((u128{random()} << 64) | random()) % key.n;
        // Trials alternate between the full-length private exponent and one of at most 16 bits, so
        // both long and short exponents are covered.
        u128 exponent = trial % 2 ? u128{random() & 0xFFFF} : key.d;
        ASSERT_TRUE(y.set_hex(hex(base, 32).c_str()));
        ASSERT_TRUE(e.set_hex(hex(exponent, 32).c_str()));
        BigNumber::mod_pow(x, y, e, m);
        uint32_t w[4];
        x.get_words(w, 4);
        u128 got = (u128{w[0]} << 96) | (u128{w[1]} << 64) | (u128{w[2]} << 32) | w[3];
        EXPECT_TRUE(got == pow_mod(base, exponent, key.n)) << trial;
    }
    BigNumber zero;
    BigNumber::mod_pow(x, y, e, zero);
    EXPECT_TRUE(x.is_zero());
}

TEST(CodedText, SmallBlocksDecodeAndZeroEndsTheCodedText) {
    SmallKey key;
    std::string secret = "TITLE 'x' ";
    TextFile file;
    file.load_text((code_small(key, 0x123, secret) + " 0 tail").c_str());
    file.set_coding(key.e, key.m, "", "");
    EXPECT_TRUE(file.coded());
    // Ten characters fill four blocks of three, and the last block is completed with two blanks.
    EXPECT_EQ(decode(file, 12), secret + "  ");   // padded to whole blocks
    EXPECT_EQ(file.get_char_coded(), ' ');       // the 0 block
    EXPECT_FALSE(file.coded());
    EXPECT_EQ(decode(file, 5), " tail");
}

TEST(CodedText, BigBlocksDecodeSixteenCharactersInOrder) {
    SmallKey small;
    BigKey key;
    std::string secret = "DEFINITIONS k = 3.5  EQUATIONS u";
    TextFile file;
    // The bit 0x4000000 in the header selects big blocks. It lies above the 25 bits used for the
    // mask, so the mask comes from 0x4567 alone.
    file.load_text((code_big(key, small, 0x4000000 | 0x4567, secret) + "\n#uncoded").c_str());
    file.set_coding(small.e, small.m, hex(key.e, 4).c_str(), hex(key.n, 32).c_str());
    EXPECT_EQ(decode(file, 5), secret.substr(0, 5));
    file.unget_char(secret[4]);   // put back during coded reading: out again before the next block
    // The text has 32 characters, exactly two blocks, so no padding stands between it and the
    // plain text that follows.
    EXPECT_EQ(decode(file, secret.size() - 4), secret.substr(4));
    // Text that is no block ends the coded text instead of decoding for ever.
    EXPECT_EQ(file.get_char_coded(), ' ');
    EXPECT_FALSE(file.coded());
    EXPECT_EQ(decode(file, 8), "#uncoded");
}

TEST(CodedText, ABlockStartingWithNulDeliversItFirst) {
    SmallKey key;
    TextFile file;
    // The explicit length is needed because the text starts with a zero byte. The block's top byte
    // is therefore 0, and it has to arrive as a character instead of being taken for the end of
    // the coded text.
    file.load_text(code_small(key, 7, std::string("\0ab", 3)).c_str());
    file.set_coding(key.e, key.m, "", "");
    EXPECT_EQ(file.get_char_coded(), 0);
    EXPECT_EQ(decode(file, 2), "ab");
}

TEST(CodedText, UnusableKeysAreRejected) {
    LogCapture quiet;
    ErrorFileCapture errors;
    struct Case { uint32_t modulus; const char* big_exponent; const char* big_modulus; const char* header; };
    // The first two cases fail on the small modulus. The others use a header that asks for big
    // blocks and fail on the big key: modulus 1, no modulus, a bad digit in the exponent, and a
    // modulus that is too long.
    const Case cases[] = {
        {0, "", "", "1"},
        {1, "", "", "1"},
        {1000003, "0101", "1", "4000001"},
        {1000003, "0101", "", "4000001"},
        {1000003, "01x1", "FFFFFFFF", "4000001"},
        {1000003, "0101", "1FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "4000001"},   // over 128 bits
    };
    for (const auto& c : cases) {
        TextFile file;
        file.load_text(c.header);
        EXPECT_THROW(file.set_coding(3, c.modulus, c.big_exponent, c.big_modulus), RTException) << c.modulus;
        // A rejected key must leave the file in plain mode, so the failed call has no lasting
        // effect on reading.
        EXPECT_FALSE(file.coded());
    }
}

TEST(CodedText, DecodedTextIsNeitherExtractedNorShownInErrors) {
    LogCapture log;
    ErrorFileCapture errors;
    SmallKey key;
    TextFile file;
    file.set_name("secret.pde");
    file.load_text(code_small(key, 0x55, "hidden").c_str());
    file.set_coding(key.e, key.m, "", "");
    EXPECT_EQ(decode(file, 6), "hidden");
    try {
        file.extract(1);
        FAIL() << "extract must be refused in coded text";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Can\t EXTRACT from encrypted text");
    }
    try {
        file.here().parse_error("Unknown name ", "hidden");
        FAIL();
    } catch (const RTException& e) {
        // The second argument can hold decoded source text, so in coded text the message keeps
        // just its fixed part.
        EXPECT_STREQ(e.message(), "Unknown name ");
    }
    // The raised message is only one way out: the log and the error file are searched as well.
    EXPECT_EQ(log.text().find("hidden"), std::string::npos);
    EXPECT_EQ(errors.text().find("hidden"), std::string::npos);
}
