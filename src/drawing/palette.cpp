/*
 * Builds the process palette and answers colour questions by name, by components and by index.
 * palette_init pushes the colours into one vector, and the position of each push becomes the index
 * that display lists store, while the two scales hold such indices instead of colours. Name
 * lookups go through palette_find, whose fallback is the black sentinel row, so callers need no
 * error path.
 */
#include "drawing/palette.h"

#include <strings.h>

#include <iterator>
#include <string_view>

namespace {

struct Rgb {
    uint8_t red, green, blue;
};

// The colour scale, dark red through red, orange, yellow, green, cyan and blue to magenta.
constexpr Rgb kColourScale[] = {
    {150, 0, 0},   {155, 0, 0},   {160, 0, 0},   {165, 0, 0},   {170, 0, 0},   {175, 0, 0},   {180, 0, 0},
    {185, 0, 0},   {190, 0, 0},   {195, 0, 0},   {200, 0, 0},   {202, 10, 0},  {204, 20, 0},  {204, 30, 0},
    {204, 40, 0},  {204, 50, 0},  {204, 60, 0},  {204, 65, 0},  {204, 70, 0},  {204, 75, 0},  {204, 80, 0},
    {204, 85, 0},  {204, 90, 0},  {204, 95, 0},  {204, 100, 0}, {204, 105, 0}, {204, 110, 0}, {204, 115, 0},
    {204, 120, 0}, {204, 126, 0}, {204, 132, 0}, {204, 138, 0}, {204, 144, 0}, {204, 150, 0}, {204, 156, 0},
    {204, 162, 0}, {204, 168, 0}, {204, 174, 0}, {204, 180, 0}, {204, 185, 0}, {204, 190, 0}, {204, 192, 0},
    {204, 195, 0}, {204, 199, 0}, {204, 204, 0}, {195, 204, 0}, {187, 204, 0}, {178, 204, 0}, {170, 204, 0},
    {161, 204, 0}, {153, 204, 0}, {144, 204, 0}, {136, 204, 0}, {127, 204, 0}, {119, 204, 0}, {110, 204, 0},
    {102, 204, 0}, {93, 204, 0},  {85, 204, 0},  {76, 204, 0},  {68, 204, 0},  {34, 204, 0},  {0, 204, 0},
    {0, 204, 17},  {0, 204, 34},  {0, 204, 51},  {0, 204, 68},  {0, 204, 76},  {0, 204, 85},  {0, 204, 103},
    {0, 204, 122}, {0, 204, 131}, {0, 204, 140}, {0, 205, 152}, {0, 207, 165}, {0, 205, 173}, {0, 204, 182},
    {0, 204, 194}, {0, 204, 206}, {0, 204, 210}, {0, 204, 215}, {0, 204, 222}, {0, 204, 230}, {0, 204, 242},
    {0, 204, 255}, {0, 196, 242}, {0, 189, 230}, {0, 179, 230}, {0, 170, 230}, {0, 157, 230}, {0, 145, 230},
    {0, 133, 230}, {0, 122, 230}, {0, 112, 230}, {0, 102, 230}, {0, 92, 230},  {0, 82, 230},  {0, 72, 230},
    {0, 63, 230},  {3, 55, 230},  {6, 47, 230},  {3, 23, 230},  {0, 0, 230},   {0, 17, 230},  {0, 34, 230},
    {26, 17, 230}, {52, 0, 230},  {67, 0, 230},  {82, 0, 230},  {97, 0, 230},  {113, 0, 230}, {120, 0, 230},
    {128, 0, 230}, {135, 0, 230}, {143, 0, 230}, {156, 0, 230}, {170, 0, 230}, {178, 0, 230}, {187, 0, 230},
    {195, 0, 230}, {204, 0, 230}, {211, 0, 230}, {218, 0, 230}, {224, 0, 230}, {230, 0, 230}, {236, 0, 236},
    {242, 0, 242},
};
static_assert(std::size(kColourScale) == 127);

// The gray scale, light to dark: (g, g, g).
constexpr uint8_t kGrayScale[] = {212, 209, 205, 201, 197, 193, 189, 185, 180, 175, 170, 165, 160, 155, 150, 145,
                                  139, 133, 127, 121, 115, 109, 103, 97,  91,  85,  79,  73,  67,  62,  57,  52};
static_assert(std::size(kGrayScale) == 32);

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kLightYellow = 0xFFFFFF64u;

// The table's rows up to and including the sentinel, counted once.
int colour_name_rows() {
    // The static local is initialised once, even when several threads arrive together. The scan
    // has no bound besides the sentinel, so the table must keep its "NoMore" row.
    static const int rows = [] {
        int n = 0;
        while (std::string_view(kColourNames[n].name) != "NoMore") ++n;
        return n + 1;
    }();
    return rows;
}

// The vector stores signed words; the casts keep the bit pattern, though an opaque colour such as
// 0xFFFF0000 is negative there.
uint16_t push_colour(Palette& palette, uint32_t colour) {
    return static_cast<uint16_t>(palette.colours.push(static_cast<int32_t>(colour)));
}

// Alpha and green stay in place while the outer two bytes change sides: 0xFFCC6600 becomes
// 0xFF0066CC.
uint32_t exchange_red_blue(uint32_t colour) {
    return (colour & 0xFF00FF00u) | (colour & 0xFF) << 16 | (colour >> 16 & 0xFF);
}

}  // namespace

Palette& process_palette() {
    // The lambda fills a local palette first, so no caller sees a half-built one; threads that
    // come during the first call wait for it to finish.
    static Palette palette = [] {
        Palette made;
        palette_init(made);
        return made;
    }();
    return palette;
}

// The order of the pushes fixes the index numbers, and saved lists refer to colours by number, so
// a colour inserted or moved here would change how those lists look. The numbering starts at 1
// just when the palette comes in empty.
void palette_init(Palette& palette) {
    palette.black = push_colour(palette, 0xFF000000u);
    palette.white = push_colour(palette, 0xFFFFFFFFu);
    palette.red = push_colour(palette, 0xFFFF0000u);
    palette.orange = push_colour(palette, palette_named_rgb32("orange"));
    palette.yellow = push_colour(palette, kLightYellow);
    palette.green = push_colour(palette, 0xFF00FF00u);
    palette.cyan = push_colour(palette, 0xFF00FFFFu);
    palette.blue = push_colour(palette, 0xFF0000FFu);
    palette.magenta = push_colour(palette, 0xFFFF00FFu);
    palette.gray50 = push_colour(palette, palette_named_rgb32("gray50"));
    palette.gray60 = push_colour(palette, palette_named_rgb32("gray60"));
    palette.gray75 = push_colour(palette, palette_named_rgb32("gray75"));
    palette.gray90 = push_colour(palette, palette_named_rgb32("gray90"));
    // The scale vector receives the index of the pushed colour: after 13 fixed colours, entry 1
    // holds 14 and entry 127 holds 140. The grays then run from 141 to 172.
    for (const Rgb& c : kColourScale)
        palette.colour_scale.push(push_colour(palette, palette_rgb32(c.red, c.green, c.blue)));
    for (uint8_t g : kGrayScale) palette.gray_scale.push(push_colour(palette, palette_rgb32(g, g, g)));
    int n = palette.colours.length();
    // Done after the last push, so that both vectors have the same length and one index serves
    // either.
    palette.colours_bgr.resize(n);
    for (int k = 1; k <= n; ++k)
        palette.colours_bgr[k] = static_cast<int32_t>(exchange_red_blue(static_cast<uint32_t>(palette.colours[k])));
}

void palette_release(Palette& palette) {
    palette.colour_scale.release();
    palette.gray_scale.release();
    palette.colours.release();
    palette.colours_bgr.release();
}

int palette_find(const char* name) {
    int rows = colour_name_rows();
    int row = 0;
    // The loop leaves out the sentinel row, so a miss ends with row on it. A null name matches
    // nothing and ends there too.
    for (; row < rows - 1; ++row)
        if (name && ::strcasecmp(kColourNames[row].name, name) == 0) return row;
    return row;
}

void palette_rgb(const char* name, int& red, int& green, int& blue) {
    // The row is valid for every name, since a miss gives the sentinel, whose components are zero.
    const ColourName& row = kColourNames[palette_find(name)];
    red = row.red;
    green = row.green;
    blue = row.blue;
}

uint32_t palette_named_rgb32(const char* name) {
    int red, green, blue;
    palette_rgb(name, red, green, blue);
    return palette_rgb32(red, green, blue);
}

uint32_t palette_rgb32(int red, int green, int blue) {
    // Components wrap instead of being clamped: 256 becomes 0 and -1 becomes 255. The mask keeps
    // an oversized value from spilling into its neighbour.
    return kOpaque | (static_cast<uint32_t>(red) & 0xFF) << 16 | (static_cast<uint32_t>(green) & 0xFF) << 8 |
           (static_cast<uint32_t>(blue) & 0xFF);
}

int palette_push_named(Palette& palette, const char* name) { return push_colour(palette, palette_named_rgb32(name)); }

int palette_push_rgb(Palette& palette, int red, int green, int blue) {
    return push_colour(palette, palette_rgb32(red, green, blue));
}

uint32_t palette_rgb24_of(const Palette& palette, int index) {
    if (index < 1 || index > palette.colours.length()) return 0;   // black
    // Drops the alpha byte, which leaves the six hex digits that the SVG writer prints.
    return static_cast<uint32_t>(palette.colours[index]) & 0xFFFFFF;
}

void palette_rgb_of(const Palette& palette, int& red, int& green, int& blue, int index) {
    uint32_t rgb = palette_rgb24_of(palette, index);
    red = static_cast<int>(rgb >> 16 & 0xFF);
    green = static_cast<int>(rgb >> 8 & 0xFF);
    blue = static_cast<int>(rgb & 0xFF);
}
