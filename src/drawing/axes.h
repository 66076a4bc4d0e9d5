// Axes, scales and level legends: the records and helpers behind the Drawing operations
// that turn a data range into a framed 2D plot area with ticks and labels, a value range
// into nice contour levels, and a level list into a legend (drawing.h declares the
// operations themselves: set_range, frame_axes, nice_levels, draw_level_legend, ...).
//
//     NiceStep step;
//     Drawing::nice_step(5, step, 0, 1, 0.01);   // step 0.1: levels 0 ... 10 x 0.1
//     DVector levels;
//     int n = Drawing::nice_levels(20, levels, true, false, lo, hi);
//
// On a logarithmic axis the drawing works in natural logarithms of the user values
// ("axis space"); the frame, margins and window are in axis space, data_range in user
// values.
#pragma once

#include <cstdint>

// A nice step for about n intervals of a range: level i is mantissa * power * i for i =
// first ... last; its label number is mantissa * i.
struct NiceStep {
    double mantissa = 0;   // 1, 2, 3 or 5, rescaled by powers of ten for labelling
    double power = 0;      // 10 to the exponent
    int32_t first = 0;
    int32_t last = 0;
    int32_t spare = 0;     // cleared, not used
    int32_t exponent = 0;
    int32_t minor = 0;     // minor divisions per step: 3 for mantissa 3, else 5; 1 degenerate

    double step() const { return mantissa * power; }
    double level(int i) const { return mantissa * power * i; }
};

// The decades of a logarithmic range and how densely levels fill each.
struct DecadeRange {
    int32_t first = 0;     // decimal exponents
    int32_t last = 0;
    int32_t density = 1;   // 1 to 4, a row of kLogLevels
};

// The levels within one decade by density 1 to 4: how many, their natural-log offsets
// from the decade's start (five-digit constants, as labels and levels must agree
// everywhere) and the digit a minor tick of that position shows.
struct LogLevelRow {
    int count;
    double offsets[9];
    int digits[9];
};
extern const LogLevelRow kLogLevels[5];   // row 0 unused

// The most levels nice_levels ever returns.
constexpr int kMaxNiceLevels = 64;

// The common decimal exponent of scaled legend values: for |x| > 999.999 the truncated
// log10 |x|; for 0 < |x| < 0.1 minus one minus the truncated |log10 |x||; else 0.
int scale_exponent(double x);
// x rounded to three significant digits (four when |x| is an exact power of ten).
double sig3_level(double x);
// 1-26 'a'-'z', 27-52 'A'-'Z', above 52 the character n + 44 (53 is 'a' again);
// '?' below 1.
char label_letter(int n);
// Below 10 '0' + n, 10-36 'A' onward, anything else 0.
char label_digit(int n);
// '0'-'9' for 0-9, 'A' onward above 9.
char hex_digit(int n);
