// Axis frames of 2D plots: the data range and its frame, margins and window, and the
// linear and logarithmic axes with their ticks and tick labels.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/axes.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kSmallestSpan = 1e-9;      // of the larger limit on a linear axis
constexpr double kRangeMargin = 0.05;       // set_range_margin widens by 5% each side
// A linear axis makes its major ticks twice this long; a logarithmic one uses it for both kinds.
constexpr double kTickLength = 0.2;         // of a text line
// Of a text line: how far outside the frame rounding may push a tick that is still drawn.
constexpr double kTickTolerance = 0.01;
// Of a step: nice_step keeps a level this far beyond the range, so that rounding does not drop one
// lying on the limit.
constexpr double kAxisSlack = 0.01;
constexpr int kLabelDigits = 6;
constexpr int kLogAxisLevels = 10;

// The style's settings, or the defaults for a drawing without a style.
const PlotStyle& style_of(const PlotStyle* style) {
    static const PlotStyle defaults;
    return style ? *style : defaults;
}

// The plot map stores floats, whose largest value is about 3.4e38; clamping first keeps the
// conversion of a huge double in range.
float plot_map_word(double v) { return static_cast<float>(std::clamp(v, -1e37, 1e37)); }

// The span of one axis: at least a decade on a logarithmic axis, at least a billionth
// of the larger limit on a linear one, 1 for nothing at all.
double axis_span(double lo, double hi, bool logarithmic) {
    double span = hi - lo;
    // Limits 5 and 5 give 5e-9 on a linear axis. On a logarithmic one, where lo and hi are natural
    // logarithms, equal limits give 2.3026. Limits 0 and 0 leave 0, which the next line turns into
    // 1.
    span = logarithmic ? std::max(span, kLn10) : std::max(span, kSmallestSpan * std::max(std::fabs(lo), std::fabs(hi)));
    return span == 0 ? 1 : span;
}

// The limits widened by 5% of their span, in logarithms when asked and possible.
void widen(double& lo, double& hi, bool logarithmic) {
    // A lower limit of 0 or less has no logarithm, so it is widened linearly. In logarithms 1 to
    // 100 grows by 0.05 * 4.605 each side, to about 0.794 to 125.9; linearly 0 to 10 becomes -0.5
    // to 10.5.
    if (logarithmic && lo > 0) {
        double d = std::log(hi) - std::log(lo);
        lo = std::exp(std::log(lo) - kRangeMargin * d);
        hi = std::exp(std::log(hi) + kRangeMargin * d);
        return;
    }
    double d = hi - lo;
    lo -= kRangeMargin * d;
    hi += kRangeMargin * d;
}

// A tick label: 6 significant digits, trailing zeros and leading blanks removed.
BString tick_label(double value) {
    BString text;
    format_number(text, kLabelDigits, true, false, value);
    const char* start = text.c_str();
    while (*start == ' ') ++start;
    BString label;
    label.assign_text(start, 0);
    return label;
}

}  // namespace

// ---- ranges and frames ----

void Drawing::set_range(int flags, bool equal, int extra, double x0, double y0, double x1, double y1) {
    TRACE("Drawing::set_range");
    (void)extra;
    // The limits may come in either order. Once they are sorted, testing the lower one is enough
    // to decide whether an axis can be logarithmic.
    data_range = DRect2{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    frame = data_range;
    log_x = log_y = 0;
    log_flags = 0;
    if (flags & kLogX) {
        if (data_range.x0 <= 0) {
            warning("Negative X reverts to linear scale");
            if (FILE* log = log_stream()) std::fprintf(log, "%s\n", "Negative X reverts to linear scale");
        } else {
            log_x = 1;
            log_flags |= kLogX;
            frame.x0 = std::log(data_range.x0);
            frame.x1 = std::log(data_range.x1);
        }
    }
    if (flags & kLogY) {
        if (data_range.y0 <= 0) {
            warning("Negative Y reverts to linear scale");
            if (FILE* log = log_stream()) std::fprintf(log, "%s\n", "Negative Y reverts to linear scale");
        } else {
            log_y = 1;
            log_flags |= kLogY;
            frame.y0 = std::log(data_range.y0);
            frame.y1 = std::log(data_range.y1);
        }
    }
    // The frame is rebuilt around its centre, because axis_span or equal may enlarge a span. A
    // logarithmic axis from 10 to 10 has centre and span 2.3026, so it runs from 1.1513 to 3.4539
    // and data_range becomes about 3.16 to 31.6.
    frame_centre = DPoint2{(frame.x0 + frame.x1) / 2, (frame.y0 + frame.y1) / 2};
    double sx = axis_span(frame.x0, frame.x1, log_x);
    double sy = axis_span(frame.y0, frame.y1, log_y);
    // Spans are comparable only between two axes of the same kind. Linear ranges 0 to 10 and 0 to
    // 2 both get span 10, so y runs from -4 to 6.
    if (equal && log_x == log_y) sx = sy = std::max(sx, sy);
    frame_size = DPoint2{sx, sy};
    frame = DRect2{frame_centre.x - sx / 2, frame_centre.y - sy / 2, frame_centre.x + sx / 2, frame_centre.y + sy / 2};
    // Taken back from the frame, so that the tick functions look for levels over the enlarged
    // range too.
    data_range = frame;
    if (log_x) data_range.x0 = std::exp(frame.x0), data_range.x1 = std::exp(frame.x1);
    if (log_y) data_range.y0 = std::exp(frame.y0), data_range.y1 = std::exp(frame.y1);
    // set_margins widens margin_window in place, so it has to start as the bare frame each time.
    margin_window = frame;
    set_margins();
    list().setplotmap(static_cast<uint8_t>(flags), plot_map_word(window.x0), plot_map_word(window.y0),
                      plot_map_word(window.w), plot_map_word(window.h));
}

void Drawing::set_range_rect(const DRect2& rect, int flags, bool equal, int extra) {
    set_range(flags, equal, extra, rect.x0, rect.y0, rect.x1, rect.y1);
}

void Drawing::set_range_margin(const DRect2& rect, int flags, bool equal) {
    DRect2 r = rect;
    widen(r.x0, r.x1, flags & kLogX);
    widen(r.y0, r.y1, flags & kLogY);
    set_range(flags, equal, 1, r.x0, r.y0, r.x1, r.y1);
}

void Drawing::set_margins() {
    const PlotStyle& s = style_of(style);
    double a = 1.0 / s.size1;
    double b = 1.0 / s.size2;
    // The margins are fractions of the frame. With size1 and size2 both 20, the left one is 0.3 of
    // the width when the y labels are turned and 0.2 otherwise, and the right one is 0.05. The
    // condition must match the one for turned labels in y_axis_setup, and the bottom margin's the
    // one in x_axis_setup.
    double left = ((s.y_label_flag || log_y) ? 4 * b + 2 * a : 2 * b + 2 * a) * frame_size.x;
    double bottom = ((s.x_label_flag || log_x) ? 4 * b + 2 * a : 2 * b + 2 * a) * frame_size.y;
    margin_window.x0 -= left;
    margin_window.y0 -= bottom;
    margin_window.x1 += a * frame_size.x;
    margin_window.y1 += a * frame_size.y;
    set_window(margin_window, true);
}

// Needs the frame and margins of an earlier set_range. The x axis goes first: it sets the text
// colour in which the y title is then drawn.
void Drawing::draw_axes(const char* x_title, const char* y_title) {
    TRACE("Drawing::draw_axes");
    pencolor(style_of(style).axis_colour);
    rect(frame);
    if (log_x)
        x_axis_log(x_title);
    else
        x_axis_linear(x_title);
    if (log_y)
        y_axis_log(y_title);
    else
        y_axis_linear(y_title);
}

void Drawing::frame_axes(const DRect2& rect, int flags, bool equal, const char* x_title, const char* y_title) {
    set_range_margin(rect, flags, equal);
    draw_axes(x_title, y_title);
}

void Drawing::graph_xy(const DVector& x, const DVector& y, int flags, bool equal, const char* x_title,
                       const char* y_title) {
    if (x.empty()) return;
    auto [ymin, ymax] = y.bounds();
    // Only the first and last x are looked at, so x should run in one direction, up or down;
    // set_range sorts the two.
    set_range(flags, equal, 0, x[1], ymin, x[x.length()], ymax);
    draw_axes(x_title, y_title);
    pencolor(style_of(style).curve_colour);
    // In axis space, so that the curve follows a logarithmic axis as well.
    poly_vectors_log(x, y, log_flags);
}

// ---- axes ----

namespace {

// What sets the x and the y axis apart when they are set up: the angle of text that
// runs along the axis, where its title stands, and how the tick labels sit, turned
// across the axis or along it.
struct AxisLook {
    int along;            // font angle of the title and of tick labels along the axis
    int across;           // font angle of tick labels turned across it
    DPoint2 title_at;
    DPoint2 along_anchor; // of tick labels along the axis
    bool turned;          // the tick labels are turned across the axis
};

// One text line as a fraction of each side of the frame: a frame of 100 by 2 with size1 20 gives 5
// and 0.1.
DPoint2 text_line(const PlotStyle& s, const DPoint2& frame_size) {
    return DPoint2{frame_size.x / s.size1, frame_size.y / s.size1};
}

// The title in the text font, then the tick-label font and anchor.
void set_up_axis(Drawing& d, const char* title, const AxisLook& look) {
    // The title goes first, since the font and anchor set below stay in force for the tick labels
    // printed later. Without a title they are still set.
    if (title) {
        d.text_font(look.along);
        d.txcenter(0.5, 0);
        d.print(look.title_at, title);
    }
    if (look.turned) {
        d.large_font(look.across);
        d.txcenter(1, 0.5);
    } else {
        d.large_font(look.along);
        d.txcenter(look.along_anchor.x, look.along_anchor.y);
    }
}

}  // namespace

// Sets char_size, from which the axis functions take label distances and tick lengths, so it has
// to run before they use it.
void Drawing::x_axis_setup(const char* title) {
    const PlotStyle& s = style_of(style);
    txcolor(s.text_colour, 0);
    char_size = text_line(s, frame_size);
    const DPoint2 title_at{frame_centre.x, margin_window.y0 + 0.2 * char_size.y};
    set_up_axis(*this, title, AxisLook{0, 90, title_at, DPoint2{0.5, 1}, s.x_label_flag || log_x});
}

void Drawing::y_axis_setup(const char* title) {
    const PlotStyle& s = style_of(style);
    char_size = text_line(s, frame_size);
    const DPoint2 title_at{margin_window.x0 + 1.2 * char_size.x, frame_centre.y};
    set_up_axis(*this, title, AxisLook{90, 0, title_at, DPoint2{0.5, 0}, s.y_label_flag || log_y});
}

// On a linear axis data_range and frame hold the same limits, so levels found from data_range
// serve directly as positions in the frame.
void Drawing::x_axis_linear(const char* title) {
    const PlotStyle& s = style_of(style);
    x_axis_setup(title);
    NiceStep r;
    nice_step(s.x_count, r, data_range.x0, data_range.x1, kAxisSlack);
    pencolor(s.axis_colour);
    txcolor(s.text_colour, 0);
    double factor = r.power;
    // Outside exponents -1 to 2 the power is printed once at the end of the axis and the labels
    // leave it out. With x_count 5, a range of 0 to 50000 gives mantissa 5 and exponent 3: "e3" is
    // printed and the labels run 0, 5 ... 50.
    if (r.exponent < -1 || r.exponent > 2) {
        print(DPoint2{frame.x1, frame.y0 - 2 * char_size.y}, format_text("e%d", r.exponent).c_str());
        factor = 1;
    }
    for (int i = r.first; i <= r.last; ++i)
        print(DPoint2{r.level(i), frame.y0 - 0.5 * char_size.y}, tick_label(r.mantissa * factor * i).c_str());
    double t = kTickLength * char_size.y;
    double eps = kTickTolerance * char_size.x;
    DPoint2 major{0, 2 * t}, minor{0, t};
    // Starts one step before the first labelled level, because minor ticks may lie between the
    // frame's edge and that level.
    for (int i = r.first - 1; i <= r.last; ++i) {
        double x = r.level(i);
        if (x - frame.x0 > -eps) tick_major(s.mode, DPoint2{x, frame.y0}, DPoint2{x, frame.y1}, major);
        if (s.x_minor <= 0 || r.minor <= 1) continue;
        // r.minor divisions need one tick fewer: a step of 500 with 5 divisions has them at 100,
        // 200, 300 and 400 past the level. Both frame edges are tested, as the first and last
        // steps can overrun them.
        for (int j = 2; j <= r.minor; ++j) {
            x += r.step() / r.minor;
            if (-eps < x - frame.x0 && x - frame.x1 < eps)
                tick_minor(s.mode, DPoint2{x, frame.y0}, DPoint2{x, frame.y1}, minor);
        }
    }
}

// Follows x_axis_linear with the directions exchanged: tick length is measured in char_size.x and
// the tolerance in char_size.y.
void Drawing::y_axis_linear(const char* title) {
    const PlotStyle& s = style_of(style);
    y_axis_setup(title);
    NiceStep r;
    nice_step(s.y_count, r, data_range.y0, data_range.y1, kAxisSlack);
    pencolor(s.axis_colour);
    txcolor(s.text_colour, 0);
    double factor = r.power;
    if (r.exponent < -1 || r.exponent > 2) {
        print(DPoint2{frame.x0 - 3 * char_size.x, frame.y1}, format_text("e%d", r.exponent).c_str());
        factor = 1;
    }
    for (int i = r.first; i <= r.last; ++i)
        print(DPoint2{frame.x0 - 0.5 * char_size.x, r.level(i)}, tick_label(r.mantissa * factor * i).c_str());
    double t = kTickLength * char_size.x;
    double eps = kTickTolerance * char_size.y;
    DPoint2 major{2 * t, 0}, minor{t, 0};
    for (int i = r.first - 1; i <= r.last; ++i) {
        double y = r.level(i);
        if (y - frame.y0 > -eps) tick_major(s.mode, DPoint2{frame.x0, y}, DPoint2{frame.x1, y}, major);
        if (s.y_minor <= 0 || r.minor <= 1) continue;
        for (int j = 2; j <= r.minor; ++j) {
            y += r.step() / r.minor;
            if (-eps < y - frame.y0 && y - frame.y1 < eps)
                tick_minor(s.mode, DPoint2{frame.x0, y}, DPoint2{frame.x1, y}, minor);
        }
    }
}

void Drawing::x_axis_log(const char* title) {
    const PlotStyle& s = style_of(style);
    x_axis_setup(title);
    DecadeRange r;
    // The range is extended to whole decades, so the outer ones may lie outside the frame. For 15
    // to 550 they are 1 to 3: 10 and 1000 fail the test below, 100 gets its label, and the minor
    // ticks at 20 to 90 and 200 to 500 are still drawn.
    log_decades(kLogAxisLevels, r, frame.x0, frame.x1);
    txcolor(s.text_colour, 0);
    pencolor(s.axis_colour);
    const LogLevelRow& row = kLogLevels[r.density];
    double label_y = frame.y0 - 0.5 * char_size.y;
    DPoint2 tick{0, kTickLength * char_size.y};
    for (int d = r.first; d <= r.last; ++d) {
        double x = d * kLn10;
        if (frame.x0 <= x && x <= frame.x1) {
            print(DPoint2{x, label_y}, format_text("1e%d", d).c_str());
            tick_major(s.mode, DPoint2{x, frame.y0}, DPoint2{x, frame.y1}, tick);
        }
        // Position 0 of a row is the decade itself, already handled as the major tick.
        for (int j = 1; j < row.count; ++j) {
            double xj = x + row.offsets[j];
            if (xj < frame.x0 || xj > frame.x1) continue;
            if (row.digits[j] > 0) print(DPoint2{xj, label_y}, format_text("%d", row.digits[j]).c_str());
            tick_minor(s.mode, DPoint2{xj, frame.y0}, DPoint2{xj, frame.y1}, tick);
        }
    }
}

void Drawing::y_axis_log(const char* title) {
    const PlotStyle& s = style_of(style);
    y_axis_setup(title);
    DecadeRange r;
    log_decades(kLogAxisLevels, r, frame.y0, frame.y1);
    txcolor(s.text_colour, 0);
    pencolor(s.axis_colour);
    const LogLevelRow& row = kLogLevels[r.density];
    double label_x = frame.x0 - 0.5 * char_size.x;
    DPoint2 tick{kTickLength * char_size.x, 0};
    for (int d = r.first; d <= r.last; ++d) {
        double y = d * kLn10;
        if (frame.y0 <= y && y <= frame.y1) {
            print(DPoint2{label_x, y}, format_text("1e%d", d).c_str());
            tick_major(s.mode, DPoint2{frame.x0, y}, DPoint2{frame.x1, y}, tick);
        }
        for (int j = 1; j < row.count; ++j) {
            double yj = y + row.offsets[j];
            if (yj < frame.y0 || yj > frame.y1) continue;
            if (row.digits[j] > 0) print(DPoint2{label_x, yj}, format_text("%d", row.digits[j]).c_str());
            tick_minor(s.mode, DPoint2{frame.x0, yj}, DPoint2{frame.x1, yj}, tick);
        }
    }
}

// ---- ticks ----

namespace {

DPoint2 plus(const DPoint2& p, const DPoint2& v) { return DPoint2{p.x + v.x, p.y + v.y}; }
DPoint2 minus(const DPoint2& p, const DPoint2& v) { return DPoint2{p.x - v.x, p.y - v.y}; }

}  // namespace

// v points from p into the frame. Modes 4 and 5 draw a line right across it, starting and ending v
// inside the edges for 4 and v outside them for 5. Other modes give a major tick the minor shape.
void Drawing::tick_major(int mode, const DPoint2& p, const DPoint2& q, const DPoint2& v) {
    switch (mode) {
    case 4: line(plus(p, v), minus(q, v)); break;
    case 5: line(minus(p, v), plus(q, v)); break;
    default: tick_minor(mode, p, q, v);
    }
}

// p and q lie on opposite edges. Modes 0 and 1 draw inward, from p alone or from both; 2 and 3 do
// the same outward. 4 and 5 take the minor ticks of 1 and 3, and an unknown mode draws nothing.
void Drawing::tick_minor(int mode, const DPoint2& p, const DPoint2& q, const DPoint2& v) {
    switch (mode) {
    case 0: line(p, plus(p, v)); break;
    case 1:
    case 4:
        line(p, plus(p, v));
        line(q, minus(q, v));
        break;
    case 2: line(p, minus(p, v)); break;
    case 3:
    case 5:
        line(p, minus(p, v));
        line(q, plus(q, v));
        break;
    default: break;
    }
}
