// Coded script text: the arithmetic behind the coded-text reader of TextFile. Small
// blocks are one 32-bit number turned into three characters by a modular power of
// 32-bit integers; big blocks are four numbers forming one 128-bit value turned into
// sixteen characters by a modular power of BigNumbers. BigNumber is the small
// multiple-precision layer this needs: hexadecimal text in, 32-bit words in and out,
// and the modular power.
#pragma once

#include <cstdint>
#include <vector>

// b to the e modulo m by left-to-right square-and-multiply, exact for every 32-bit
// modulus; 0 for a modulus below 2.
uint32_t mod_pow(uint32_t base, uint32_t exponent, uint32_t modulus);

class BigNumber {
public:
    BigNumber() = default;

    // From hexadecimal digits (either case); false, leaving 0, for an empty text or
    // any other character.
    bool set_hex(const char* text);
    // From n 32-bit words, the most significant first.
    void set_words(const uint32_t* words, int n);
    // Into n 32-bit words, the most significant first; words above the number's
    // highest are 0, and only the lowest n words are kept.
    void get_words(uint32_t* words, int n) const;
    // x := y to the e modulo m; 0 when m is below 2.
    static void mod_pow(BigNumber& x, const BigNumber& y, const BigNumber& e, const BigNumber& m);

    bool is_zero() const { return limbs_.empty(); }
    int bit_length() const;
    // -1, 0 or 1 as this is below, equal to or above other.
    int compare(const BigNumber& other) const;
    bool below(uint32_t value) const;

private:
    void trim();
    bool bit(int i) const;
    static BigNumber multiply_mod(const BigNumber& a, const BigNumber& b, const BigNumber& m);
    void shift_in_bit(bool b);
    void subtract(const BigNumber& other);   // requires other <= this

    std::vector<uint32_t> limbs_;   // least significant first, no leading zero limbs
};

// The numbers of a file's big blocks: created by TextFile::set_coding, freed with the file.
struct CodingNumbers {
    static constexpr int kMaxModulusBits = 128;
    BigNumber exponent;
    BigNumber modulus;
    BigNumber value;
    BigNumber result;
};
