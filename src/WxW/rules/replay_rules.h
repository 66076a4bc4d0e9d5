// The arithmetic of the on-screen replay of display lists: pen width scaling, the
// combined colour word, the font's pixel height, the placement of a text and the name
// of a bitmap export. Plain functions, so that they are tested without a display.
//
// Lists may come from plot files, so the values are kept in range here: a font size
// below 1/8 counts as 1/8 and device coordinates are limited to what the toolkit's
// drawing (24.8 fixed point) can hold.
#pragma once

#include <string>

namespace replay_rules {

// Pen styles of DLpenstyleop and DLcolorop6.
enum PenStyle { kSolid = 0, kLongDash = 1, kShortDash = 2, kDotDash = 3 };
// Any style number other than 1 to 3 draws solid.
PenStyle pen_style(int style);

// (max(W, H) + 0.499) / 1024: the page is drawn for a 1024-pixel page.
float width_scale(int width, int height);
// max(1, trunc(width x scale)).
int scaled_pen_width(int width, float scale);

// The DLcolorop6 word: colour index in bits 0-15, style in 16-23, width in 24-31. A
// dashed pen is always 1 wide; a width of 0 counts as 1.
struct ColourWord {
    int index = 0;
    int style = 0;
    int width = 1;
};
ColourWord colour_word(unsigned word);

// Pixel height of a font whose size counts text lines per viewport height: trunc(
// height / size + 0.499) kept to 16 bits, at least 1; a size below 1/8 (or not a
// number) counts as 1/8.
int font_pixel_height(int viewport_height, float size);

// The top-left corner of a text of w x h pixels drawn at (x, y) with alignment (p, q)
// (the fractions of the width left of the point and of the height below it) and the
// text direction's cosine c and sine s.
struct Spot {
    int x = 0;
    int y = 0;
};
Spot text_corner(int x, int y, int w, int h, float p, float q, float c, float s);

// A device coordinate limited to +-2^22 pixels; 0 for not a number.
int device_coordinate(double value);

// Bitmap export kinds.
constexpr int kPng = 4;
constexpr int kJpeg = 5;
// The name with ".jpg" (JPEG) or ".png" (any other kind) appended, unless the name
// already holds that extension anywhere, in any case.
std::string bitmap_file_name(const std::string& name, int kind);

}  // namespace replay_rules
