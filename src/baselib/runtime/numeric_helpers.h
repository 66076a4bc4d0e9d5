// Small numeric and byte helpers shared across the system: exact powers of two and
// ten (the number formatter builds its rounding terms with power_of_10), an integer
// power with an overflow guard, first-match searches, bit and byte reversal.
#pragma once

#include <cstdint>

// 2^n for n in 0..31; "BAD POWER OF 2" above.
uint32_t power_of_2(uint16_t n);
// 2^n as a double, for any n.
double power_of_2_real(uint16_t n);
// 10^n by table and halving; magnitudes beyond the double range give inf or 0.
double power_of_10(int16_t n);
// x^n by repeated squaring; a negative n whose power is too small to invert gives
// -1e300 or 1e300 by the power's sign.
double int_power(double x, int32_t n);

// 1-based index of the first of elements 1..count equal to the value; 0 when none.
int find_first_byte(const uint8_t* array, uint8_t value, int count);
int find_first_short(const int16_t* array, int16_t value, int count);
int find_first_int(const int32_t* array, int32_t value, int count);

uint32_t reverse_bits(uint32_t value);
// Reverses the first n characters in place.
void reverse_text(char* text, int n);
// Reverses the bytes of each of n 32-bit words, or of n 16-bit words, in place.
void swap_bytes_4(void* data, uint16_t n);
void swap_bytes_2(void* data, uint16_t n);
