/*
 * Does the canvas's arithmetic on plain records, with OpenGL's error source and the log passed in
 * as functions. fit_box derives the eye distance and clipping planes from a plot's box, while
 * keys, drags and spin steps change a View that the caller owns. Key handling reports its outcome
 * as a KeyEffect, leaving repaints and the timer to the caller. Angles may grow freely here, since
 * reduce_angle brings them back into one turn.
 */
#include "WxW/rules/gl_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gl_view {

namespace {

constexpr float kPanStep = 0.05f;       // a key's shift
constexpr float kDragPan = 0.25f * 0.05f;   // a pixel's shift with Shift held
constexpr float kDragTurn = 0.5f;       // a pixel's turn, degrees
constexpr float kSpinStep = 4;          // degrees a timer step
constexpr float kSpinFactor = 1.2f;
constexpr double kSmallestRange = 1e-30;   // of the box's magnitude

// The finiteness test comes first because comparisons with NaN are false, so minimum > maximum
// alone would let a NaN through. Equal bounds are accepted: a flat box or a single point is
// usable.
bool usable(const double minimum[3], const double maximum[3]) {
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(minimum[k]) || !std::isfinite(maximum[k]) || minimum[k] > maximum[k]) return false;
    return true;
}

}  // namespace

Fit fit_box(const double minimum[3], const double maximum[3]) {
    static const double unit_low[3] = {0, 0, 0}, unit_high[3] = {1, 1, 1};
    const bool fine = usable(minimum, maximum);
    const double* low = fine ? minimum : unit_low;
    const double* high = fine ? maximum : unit_high;
    double range = 0, magnitude = 0;
    for (int k = 0; k < 3; ++k) {
        // The largest side sets the range, while the magnitude records how far the box's
        // coordinates lie from zero, which the minimum range for a point needs.
        range = std::max(range, high[k] - low[k]);
        magnitude = std::max({magnitude, std::fabs(low[k]), std::fabs(high[k])});
    }
    // A point gets a range of its own, so that the eye stands off it.
    range = std::max(range, kSmallestRange * magnitude);
    // This is reached with 0 for a point at the origin, whose magnitude is 0 as well; without it
    // the distance and both planes would be 0.
    if (range == 0) range = 1;
    Fit fit;
    fit.range = range;
    for (int k = 0; k < 3; ++k) fit.centre[k] = (low[k] + high[k]) / 2;
    // For the unit cube this is 2 * 1 + 1 = 3, giving planes at 1.5 and 150, the same values as
    // Fit's defaults.
    fit.distance = static_cast<float>(2 * range + high[2]);
    // A box far below z = 0 would put the eye behind it: it stands off by 2 R instead.
    if (!(fit.distance > 0)) fit.distance = static_cast<float>(2 * range);
    fit.near_plane = 0.5f * fit.distance;
    fit.far_plane = 50 * fit.distance;
    return fit;
}

// The added turn brings small negative angles into range: -4 becomes 356, and 365 becomes 5.
float reduce_angle(float angle) { return std::fmod(360 + angle, 360.0f); }

void zoom_steps(View& view, int n) {
    if (n == 0) view.zoom = kStartZoom;
    // At most one of the two loops runs, as a negative n fails the first condition and a positive
    // n the second; 0 skips both and leaves the reset value.
    for (int k = 0; k < n; ++k) view.zoom *= kZoomStep;
    for (int k = 0; k < -n; ++k) view.zoom /= kZoomStep;
}

KeyEffect apply_key(View& view, int code, bool shift, bool control, bool alt, bool spinning, const KeyCodes& keys) {
    // Modifiers are settled before any key is looked at, so Control or Alt combinations never
    // change the view.
    if (control) return KeyEffect::kPass;
    if (alt) return (code == 'S' || code == 'T' || code == 's' || code == 't') ? KeyEffect::kRefresh : KeyEffect::kPass;
    // Folding to upper case makes letters act alike with and without Shift. The original code is
    // kept for the toolkit's key codes further down.
    const int upper = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    switch (upper) {
        case 'Z': zoom_steps(view, 1); return KeyEffect::kRefresh;
        case 'M': zoom_steps(view, -1); return KeyEffect::kRefresh;
        case '0':
        case ')':
            // Shift+0 may arrive as '0' with the shift flag or as the character ')', and both
            // recentre the picture; a plain 0 resets the zoom instead.
            if (shift || code == ')')
                view.xpan = view.ypan = 0;
            else
                view.zoom = kStartZoom;
            return KeyEffect::kRefresh;
        case 'D': view.yrot += 1; return KeyEffect::kRefresh;
        case 'U': view.yrot -= 1; return KeyEffect::kRefresh;
        case 'R': view.xrot += 1; return KeyEffect::kRefresh;
        case 'L': view.xrot -= 1; return KeyEffect::kRefresh;
        case ',':
            if (!spinning) return KeyEffect::kRefresh;
            // A longer interval means a slower spin: 100 ms becomes 120. The caller is told to
            // restart the timer because the new interval has to reach it.
            view.spin_interval = std::min(kSpinLongest, view.spin_interval * kSpinFactor);
            return KeyEffect::kRestartSpin;
        case '.':
            if (!spinning) return KeyEffect::kRefresh;
            view.spin_interval = std::max(kSpinShortest, view.spin_interval / kSpinFactor);
            return KeyEffect::kRestartSpin;
        default: break;
    }
    // These codes are known only at run time, so they cannot be case labels. Shifts add up without
    // a limit here.
    if (code == keys.left || code == keys.pad_left) view.xpan -= kPanStep;
    else if (code == keys.right || code == keys.pad_right) view.xpan += kPanStep;
    else if (code == keys.up || code == keys.pad_up) view.ypan -= kPanStep;
    else if (code == keys.down || code == keys.pad_down) view.ypan += kPanStep;
    else if (code == keys.space || code == keys.escape) return KeyEffect::kToggleSpin;
    else return KeyEffect::kPass;
    return KeyEffect::kRefresh;
}

void drag(View& view, int dx, int dy, bool shift) {
    if (shift) {
        // With Shift, 40 pixels move the picture by 0.5; without it, they turn it by 20 degrees,
        // horizontal movement changing yrot and vertical movement xrot.
        view.xpan += dx * kDragPan;
        view.ypan += dy * kDragPan;
    } else {
        view.yrot += dx * kDragTurn;
        view.xrot += dy * kDragTurn;
    }
}

void spin_step(View& view) { view.yrot += kSpinStep; }

// The fraction is dropped, so 83.3 gives 83. The lower limit applied in apply_key keeps the
// speed-up key from bringing the period down to 0.
int spin_period(const View& view) { return static_cast<int>(view.spin_interval); }

// The scaling runs in double, where a full channel of 2147483647 comes out just above 255 and
// truncates to 255; 0 stays 0.
int colour_byte(int value) { return static_cast<int>(value / 143165500.0 * 17.0) & 0xFF; }

bool vertices_known(const unsigned* numbers, int count, int vertex_count) {
    // Numbers count from 1, so 0 is refused and vertex_count itself is valid. A record with a
    // count of 0 passes.
    for (int k = 0; k < count; ++k)
        if (numbers[k] < 1 || numbers[k] > static_cast<unsigned>(vertex_count)) return false;
    return true;
}

std::vector<std::string> check_errors(const std::function<int()>& next_error,
                                      const std::function<void(const std::string&)>& log) {
    std::vector<std::string> said;
    auto say = [&](const std::string& text) {
        said.push_back(text);
        log(text);
    };
    // Starting from 0 means the first error cannot look like a repeat, because the loop ends on a
    // code of 0 before comparing.
    int last = 0;
    for (int code; (code = next_error()) != 0;) {
        // Without this stop, a source that keeps returning the same error would hold the loop
        // forever. Codes 5, 5 log one error and the reset message; 5, 6, 5 logs three errors.
        if (code == last) {
            say("OpenGL error state couldn't be reset.");
            break;
        }
        char text[48];
        std::snprintf(text, sizeof text, "OpenGL error %d", code);
        say(text);
        last = code;
    }
    return said;
}

}  // namespace gl_view
