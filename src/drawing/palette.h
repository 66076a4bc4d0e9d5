// Palette: what a colour index of a display list means. One palette serves the whole
// process: thirteen fixed colours, the 127-step colour scale and the 32-step gray scale,
// numbered in one index space from 1 (0 is never used):
//     1 black, 2 white, 3 red, 4 orange, 5 light yellow, 6 green, 7 cyan, 8 blue,
//     9 magenta, 10-13 gray50, gray60, gray75, gray90, 14-140 the colour scale,
//     141-172 the gray scale.
// It is built once, on the first call of process_palette, and only read afterwards, so
// every thread reads it without a lock. The colour names of the X Window System colour
// database name colours wherever colours are looked up by name.
#pragma once

#include <cstdint>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"

// One row of the colour-name table.
struct ColourName {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    const char* name;
};
// The colour database's rows in its order, ended by the row "NoMore" (0, 0, 0).
extern const ColourName kColourNames[];

struct Palette {
    uint16_t black = 0;
    uint16_t white = 0;
    uint16_t red = 0;
    uint16_t orange = 0;
    uint16_t yellow = 0;
    uint16_t green = 0;
    uint16_t cyan = 0;
    uint16_t blue = 0;
    uint16_t magenta = 0;
    uint16_t gray50 = 0;
    uint16_t gray60 = 0;
    uint16_t gray75 = 0;
    uint16_t gray90 = 0;
    NVector colour_scale;   // entry k: the index of colour-scale entry k (13 + k)
    NVector gray_scale;     // entry k: 140 + k
    LVector colours;        // by colour index, 0xFFRRGGBB
    LVector colours_bgr;    // the same as 0xFFBBGGRR, the form the window toolkit takes
};

// The process palette, built on first use.
Palette& process_palette();

// Builds the palette: the fixed colours, the colour scale, the gray scale, colours_bgr.
void palette_init(Palette& palette);
void palette_release(Palette& palette);
// The 0-based row of the first name equal to name ignoring case; the sentinel's row
// when none is.
int palette_find(const char* name);
// The name's red, green and blue (0, 0, 0 for a name not in the table).
void palette_rgb(const char* name, int& red, int& green, int& blue);
uint32_t palette_named_rgb32(const char* name);
// 0xFF000000 | red << 16 | green << 8 | blue, each cut to 8 bits.
uint32_t palette_rgb32(int red, int green, int blue);
// Appends a colour and returns its index.
int palette_push_named(Palette& palette, const char* name);
int palette_push_rgb(Palette& palette, int red, int green, int blue);
// The colour at an index as 0xRRGGBB. Lists may come from a file, so every index is
// checked: -1 (no colour chosen) and any index outside the palette give black.
uint32_t palette_rgb24_of(const Palette& palette, int index);
// The bytes of the colour at an index, checked as palette_rgb24_of.
void palette_rgb_of(const Palette& palette, int& red, int& green, int& blue, int index);
