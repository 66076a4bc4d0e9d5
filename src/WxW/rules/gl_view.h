// The arithmetic of the OpenGL canvas: the perspective fitted to a plot's bounding box,
// the view state that the keys, the mouse and the spin timer change, the read-back of
// the canvas image into bytes, the check of the vertex numbers of the indexed records
// and the reset of OpenGL's error state. Plain functions and records, so that they are
// tested without a display.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gl_view {

constexpr float kStartZoom = 1.3f;
constexpr float kZoomStep = 1.1f;
constexpr float kSpinShortest = 1;      // milliseconds between spin steps
constexpr float kSpinLongest = 1000;

// What the user turns, shifts and scales; it lives as long as the canvas.
struct View {
    float zoom = kStartZoom;
    float yrot = 5;      // degrees about the vertical axis
    float xrot = 300;    // degrees about the horizontal axis
    float spin_interval = 100;   // milliseconds
    float xpan = 0;
    float ypan = 0;
};

// The perspective of a box: its largest range R, its centre, the eye distance
// d = 2 R + z maximum and the near and far planes 0.5 d and 50 d. A box that is empty
// (minima above maxima) or not finite stands for the unit cube; R is at least 1e-30 of
// the box's magnitude (1 for a point at the origin), and a distance that would not be
// positive (a box far below z = 0) is 2 R.
struct Fit {
    double range = 1;
    double centre[3] = {0.5, 0.5, 0.5};
    float distance = 3;
    float near_plane = 1.5f;
    float far_plane = 150;
};
Fit fit_box(const double minimum[3], const double maximum[3]);

// fmod(360 + angle, 360): the angle a paint stores back.
float reduce_angle(float angle);

// n > 0 multiplies the zoom by 1.1 n times, n < 0 divides it |n| times, 0 sets 1.3.
void zoom_steps(View& view, int n);

// Key codes of the toolkit that the canvas reads (its arrows and keypad arrows).
struct KeyCodes {
    int left, right, up, down;
    int pad_left, pad_right, pad_up, pad_down;
    int space, escape;
};

// What a key does to the view: passed on, a repaint, the spin timer started or
// stopped, or restarted with the new interval (a repaint each time).
enum class KeyEffect { kPass, kRefresh, kToggleSpin, kRestartSpin };
KeyEffect apply_key(View& view, int code, bool shift, bool control, bool alt, bool spinning, const KeyCodes& keys);

// A drag with the left button by (dx, dy) pixels: a turn of half a degree a pixel, or
// with Shift a shift of 0.0125 view units a pixel.
void drag(View& view, int dx, int dy, bool shift);
// One step of the spin timer.
void spin_step(View& view);
// The timer's period: the interval in whole milliseconds.
int spin_period(const View& view);

// A channel of the canvas image read back as an integer (2^31 - 1 full) as a byte.
int colour_byte(int value);

// Whether every vertex number of an indexed record lies in 1 to the table's length:
// a cell or line with another number is left out of the picture.
bool vertices_known(const unsigned* numbers, int count, int vertex_count);

// Reads errors from the source until it gives 0: each new code is logged once as
// "OpenGL error %d"; a code that comes back twice in a row logs "OpenGL error state
// couldn't be reset." and ends the check. Returns the messages logged.
std::vector<std::string> check_errors(const std::function<int()>& next_error,
                                      const std::function<void(const std::string&)>& log);

}  // namespace gl_view
