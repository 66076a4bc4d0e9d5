// The level legend of contour and painted plots: header lines, the levels with their
// letters or colour boxes, the data extremes and the common scale, one text row per
// user unit of the legend's own window.
#include <algorithm>
#include <cmath>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/axes.h"
#include "drawing/drawing.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"

namespace {

constexpr int kDefaultDigits = 5;
constexpr double kDigitsRound = 2.999999;
constexpr double kValueColumn = 0.4;        // of the legend width, beside the header
constexpr double kSecondColumn = 0.6;       // where the legend of a second plot starts
constexpr double kLargestRounded = 1e9;

// Significant digits that tell the levels apart: log10 of the largest magnitude over
// the smallest spacing, plus three. Spacings are taken by size, so that levels written
// in descending order count as ascending ones; levels that do not differ keep 5.
int legend_digits(const DVector& levels) {
    int n = levels.length();
    if (n < 2) return kDefaultDigits;
    double g = std::max(std::fabs(levels[1]), std::fabs(levels[n]));
    double t = std::min({std::fabs((levels[n] - levels[1]) / (n - 1)), std::fabs(levels[2] - levels[1]),
                         std::fabs(levels[n] - levels[n - 1])});
    double d = std::log10(g / t) + kDigitsRound;
    return t > 0 && std::isfinite(d) ? static_cast<int>(d) : kDefaultDigits;
}

// The value rounded at digits - e decimals, then formatted: digits + 3 significant
// digits without trailing zeros for a value of its own exponent, else digits with zeros.
BString legend_text(int digits, int e, double value) {
    double q = std::pow(10.0, digits - e);
    if (std::fabs(value * q) < kLargestRounded) value = std::round(value * q) / q;
    BString text;
    if (e != 0)
        format_number(text, digits + 3, true, false, value);
    else
        format_number(text, digits, false, false, value);
    return text;
}

}  // namespace

void Drawing::legend_row(const char* name, int digits, int e, double y, double x, double value_column,
                         double value) {
    txcenter(0, 0);
    print(DPoint2{x, y}, name);
    txcenter(1, 0);
    print(DPoint2{value_column, y}, legend_text(digits, e, value).c_str());
}

void Drawing::legend_value(int digits, int e, double y, double value_column, double value) {
    txcenter(1, 0.5);
    print(DPoint2{value_column, y}, legend_text(digits, e, value).c_str());
}

void Drawing::draw_level_legend(const DVector& levels, bool show_minmax, bool per_value_exponent, bool painted,
                                const BStringVector& header, double min, double max, int plot_number) {
    TRACE("Drawing::draw_level_legend");
    static const PlotStyle defaults;
    const PlotStyle& s = style ? *style : defaults;
    const uint16_t black = process_palette().black;
    int n = levels.length();
    int k = n - 1;
    int h = header.length();
    double g = n > 0 ? std::max(std::fabs(levels[1]), std::fabs(levels[n])) : 0;
    int digits = legend_digits(levels);
    int scale_e = 0;
    double scale = 1;
    if (per_value_exponent) {
        digits = kDefaultDigits;
    } else {
        scale_e = scale_exponent(g);
        scale = 1 / std::pow(10.0, scale_e);
        digits = std::max(digits, kDefaultDigits);
    }
    // The exponent a row's value is rounded and formatted with.
    auto row_e = [&](double value) { return per_value_exponent ? scale_exponent(value) : 0; };

    double rows = n + h + (show_minmax ? 4 : 2) + (scale_e != 0 ? 2 : 0);
    rows = std::max<double>(rows, s.size2);
    double width = rows / 2;
    set_window_xy(false, 0, 0, width, rows);
    txfont(static_cast<int>(rows), s.weight, 0);
    txcolor(s.text_colour, 0);
    txcenter(0, 0);
    double y = rows - 2;

    double x = 1;
    double column_limit = kValueColumn * width;
    if (plot_number < 2) {
        for (int i = 1; i <= h; ++i, y -= 1) print(DPoint2{1, y}, header[i].c_str());
        pencolor(black);
        line_xy(1, y + 0.5, width, y + 0.5);
    } else {
        y -= h;
        x = kSecondColumn * width;
        column_limit = width;
    }
    y -= 1;
    double vc = std::min(column_limit, x + digits + 4);

    if (show_minmax) {
        legend_row("max", digits, row_e(max), y, x, vc, max * scale);
        y -= 1;
    }
    if (painted && n > 0) {
        y += 0.5;
        pencolor(black);
        line_xy(x + 2, y, x + 3, y);
        legend_value(digits, row_e(levels[n]), y, vc, levels[n] * scale);
        y -= 1;
        for (int i = k; i >= 1; --i, y -= 1) {
            int c = PlotStyle::color_index(style, i, k);
            color(c, c);
            rectfill(DRect2{x, y, x + 2, y + 1});
            pencolor(black);
            line_xy(x + 2, y, x + 3, y);
            legend_value(digits, row_e(levels[i]), y, vc, levels[i] * scale);
        }
        y -= 0.5;
    } else if (!painted) {
        for (int i = n; i >= 1; --i, y -= 1) {
            txcolor(PlotStyle::color_index(style, i, n), 0);
            BString name;
            if (plot_number > 0)
                name.assign_text(format_text("%d%c :", plot_number, label_letter(i)).c_str(), 0);
            else
                name.assign_text(format_text("%c :", label_letter(i)).c_str(), 0);
            legend_row(name.c_str(), digits, row_e(levels[i]), y, x, vc, levels[i] * scale);
        }
    }
    txcolor(s.text_colour, 0);
    if (show_minmax) {
        legend_row("min", digits, row_e(min), y, x, vc, min * scale);
        y -= 1;
    }
    txcenter(0, 0);
    if (scale_e != 0) print(DPoint2{x, y - 1}, format_text("Scale = E%d", scale_e).c_str());
}
