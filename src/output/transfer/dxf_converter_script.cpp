// DxfConverter, from the tables to the script: condition texts attached to the segment
// nearest to them, segments joined into chains, and the descriptor written region by
// region, one path per chain.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

#include "baselib/runtime/rt_exception.h"
#include "output/transfer/dxf_converter.h"

namespace {

constexpr int kAttachPasses = 100;      // pass m takes texts closer than m text heights
constexpr double kLeastMerge = 1e-6;    // the merge distance entered is kept within these
constexpr double kMostMerge = 0.01;     // shares of the extent
constexpr int kDigits = 8;
constexpr double kDegree = std::numbers::pi / 180;
constexpr double kTurn = 2 * std::numbers::pi;

// The texts from which on layer-0 texts are written after the boundaries.
bool is_trailer_keyword(const std::string& text) {
    for (std::string keyword : {"TIME", "MONITORS", "PLOTS", "HISTORIES"})
        if (text.size() == keyword.size() && std::equal(text.begin(), text.end(), keyword.begin(), [](char t, char k) {
                return std::toupper(static_cast<unsigned char>(t)) == k;
            }))
            return true;
    return false;
}

double distance3(double dx, double dy, double dz) { return std::sqrt(dx * dx + dy * dy + dz * dz); }

// The direction of (x, y) in [0, 2 pi).
double direction(double x, double y) {
    double a = std::atan2(y, x);
    return a < 0 ? a + kTurn : a;
}

// Whether direction d lies strictly inside the counter-clockwise turn from `from` that
// is `sweep` long (0 < sweep <= 2 pi).
bool inside_turn(double d, double from, double sweep) {
    double past = std::fmod(d - from + 2 * kTurn, kTurn);
    return past > 0 && past < sweep;
}

// ---- attaching texts ----

// The first pass m (1 to kAttachPasses) at which a text this far from its nearest
// segment is taken, 0 when none is.
int first_pass(double nearest, double height) {
    if (!(nearest < kAttachPasses * height)) return 0;
    int m = std::max(1, static_cast<int>(nearest / height) - 1);
    while (!(nearest < m * height)) ++m;
    return m;
}

}  // namespace

// Pass m (1 to 100) gives each condition text to the first segment of its layer closer
// than m text heights, so that a text goes to a near segment before a farther one. A
// text's pass is the one its nearest segment falls in: found first, it costs each text
// two looks at the segments instead of one for every pass. A text without a height is
// never taken.
void DxfConverter::attach_texts() {
    for (Text& text : texts_) {
        if (!(text.boundary || text.point) || text.layer < 0 || !(text.height > 0)) continue;
        double nearest = std::numeric_limits<double>::infinity();
        for (const Segment& segment : segments_)
            if (segment.layer == text.layer) nearest = std::min(nearest, distance(text.at, segment));
        int pass = first_pass(nearest, text.height);
        if (pass == 0) continue;
        for (size_t s = 0; s < segments_.size(); ++s) {
            const Segment& segment = segments_[s];
            if (segment.layer != text.layer || !(distance(text.at, segment) < pass * text.height)) continue;
            text.segment = segment.ellipse_head ? segment.ellipse_head : static_cast<int>(s + 1);
            break;
        }
    }
}

// To a line: the distance to the 3D segment. To an arc: the radial distance to the
// curve where the point's direction from the centre lies within the arc, otherwise the
// distance to the nearer end.
double DxfConverter::distance(const Point& p, const Segment& s) const {
    if (s.kind == line_kind) {
        double ux = s.end.x - s.start.x, uy = s.end.y - s.start.y, uz = s.end.z - s.start.z;
        double length2 = ux * ux + uy * uy + uz * uz;
        double t = 0;
        if (length2 > 0)
            t = std::clamp(((p.x - s.start.x) * ux + (p.y - s.start.y) * uy + (p.z - s.start.z) * uz) / length2, 0.0, 1.0);
        return distance3(p.x - s.start.x - t * ux, p.y - s.start.y - t * uy, p.z - s.start.z - t * uz);
    }
    double dx = p.x - s.centre.x, dy = p.y - s.centre.y;
    double d = direction(dx, dy);
    double from = direction(s.start.x - s.centre.x, s.start.y - s.centre.y);
    double to = direction(s.end.x - s.centre.x, s.end.y - s.centre.y);
    bool inside;
    if (s.kind == arc_kind && s.angle != 0) {
        // the arc turns by its signed sweep from its start
        double sweep = std::min(std::fabs(s.angle) * kDegree, kTurn);
        inside = sweep >= kTurn ? true : s.angle > 0 ? inside_turn(d, from, sweep) : inside_turn(d, to, sweep);
    } else {
        // an arc written by its end point takes the shorter way round
        double ccw = std::fmod(to - from + kTurn, kTurn);
        inside = ccw <= kTurn / 2 ? inside_turn(d, from, ccw) : inside_turn(d, to, kTurn - ccw);
    }
    if (!inside)
        return std::min(distance3(p.x - s.start.x, p.y - s.start.y, p.z - s.start.z),
                        distance3(p.x - s.end.x, p.y - s.end.y, p.z - s.end.z));
    if (s.kind == ellipse_kind) {   // into the frame of the ellipse's axes
        double c = std::cos(s.angle * kDegree), n = std::sin(s.angle * kDegree);
        double x = dx * c + dy * n, y = dy * c - dx * n;
        dx = x;
        dy = y;
    }
    double v = std::hypot(dx, dy);
    double r = s.radius, q = s.radius * s.ratio;
    double scale = std::sqrt(r * r * dy * dy + q * q * dx * dx);
    if (!(scale > 0)) return v;
    return std::fabs(v * (1 - r * q / scale));
}

// ---- joining ----

// The user's merge distance, kept within shares of the extent; then each chain is
// extended while another segment of its layer starts (or, turned round, ends) at its
// open end.
void DxfConverter::join_segments() {
    double value = merge_distance_;
    if (ask_merge_distance(value) != 0)
        merge_distance_ = std::min(std::max(value, extent_ * kLeastMerge), extent_ * kMostMerge);
    for (int i = 1; i <= static_cast<int>(segments_.size()); ++i) {
        int a = i;
        while (segments_[static_cast<size_t>(a - 1)].after == 0) {
            int b = next_in_chain(a);
            if (b == 0) break;
            segments_[static_cast<size_t>(a - 1)].after = b;
            segments_[static_cast<size_t>(b - 1)].before = a;
            a = b;
        }
    }
}

// The segment to follow a: the first of its layer without a predecessor that starts at
// a's end, else the first segment standing alone that ends there, turned round. 0 when
// there is none.
int DxfConverter::next_in_chain(int a) {
    const Segment& end = segments_[static_cast<size_t>(a - 1)];
    auto near = [&](const Point& p) {
        return distance3(p.x - end.end.x, p.y - end.end.y, p.z - end.end.z) < merge_distance_;
    };
    auto free_start = [&](const Segment& b, int index) { return index != a && b.layer == end.layer && b.before == 0; };
    for (size_t k = 0; k < segments_.size(); ++k)
        if (free_start(segments_[k], static_cast<int>(k + 1)) && near(segments_[k].start)) return static_cast<int>(k + 1);
    for (size_t k = 0; k < segments_.size(); ++k) {
        // only a segment on its own is turned round: turning one piece of a chain would cut it
        Segment& b = segments_[k];
        if (free_start(b, static_cast<int>(k + 1)) && b.after == 0 && near(b.end)) {
            std::swap(b.start, b.end);
            if (b.kind == arc_kind) b.angle = -b.angle;
            return static_cast<int>(k + 1);
        }
    }
    return 0;
}

// ---- the script ----

void DxfConverter::write_script() {
    size_t trailer = trailer_start();
    write_header(trailer);
    put("BOUNDARIES\n");
    int number = 0;
    for (int k = 0; k < layer_count_; ++k) {
        if (k == 0 && layer0_segments_ == 0) continue;
        write_region(k, ++number);
    }
    for (size_t t = trailer; t < texts_.size(); ++t) {
        const Text& text = texts_[t];
        if (text.layer == 0 && !text.boundary && !text.point) put(text.text + "\n");
    }
    put("END\n");
}

// The place in the text table of the first layer-0 text that opens the trailer, or the
// table's end.
size_t DxfConverter::trailer_start() const {
    for (size_t t = 0; t < texts_.size(); ++t) {
        const Text& text = texts_[t];
        if (text.layer == 0 && !text.boundary && !text.point && is_trailer_keyword(text.text)) return t;
    }
    return texts_.size();
}

void DxfConverter::write_header(size_t trailer) {
    for (size_t t = 0; t < trailer; ++t) {
        const Text& text = texts_[t];
        if (text.layer == 0 && !text.boundary && !text.point) put(text.text + "\n");
    }
    put(format_text("SELECT MERGEDIST=%g\n", merge_distance_));
}

// A name holding the quote character would end the region's name early.
void DxfConverter::write_region(int k, int number) {
    std::string name = k < static_cast<int>(layer_names_.size()) ? layer_names_[static_cast<size_t>(k)] : "";
    std::replace(name.begin(), name.end(), quote_, '_');
    put(format_text("  REGION %d %c%s%c\n", number, quote_, name.c_str(), quote_));
    if (k > 0)
        for (const Text& text : texts_)
            if (text.layer == k && !text.boundary && !text.point) put("    " + text.text + "\n");
    for (int s = 1; s <= static_cast<int>(segments_.size()); ++s) {
        const Segment& segment = segments_[static_cast<size_t>(s - 1)];
        if (segment.layer == k && !segment.written) write_path(s);
    }
}

// The chain of segment first, from its head (the segment itself when the chain is a
// loop) to its end or back to its head.
void DxfConverter::write_path(int first) {
    const int limit = static_cast<int>(segments_.size());
    int head = first;
    for (int steps = 0; steps < limit; ++steps) {
        int before = segments_[static_cast<size_t>(head - 1)].before;
        if (before == 0) break;
        head = before;
        if (head == first) break;
    }
    const Segment& start = segments_[static_cast<size_t>(head - 1)];
    put("    start(" + number(start.start.x) + "," + number(start.start.y) + ")\n");
    int s = head;
    for (int steps = 0; steps < limit && s != 0; ++steps) {
        write_segment(s);
        s = segments_[static_cast<size_t>(s - 1)].after;
        if (s == head) break;
    }
}

// The segment's boundary texts before it, its point texts before or after it by the
// nearer end, then the segment itself.
void DxfConverter::write_segment(int s) {
    Segment& segment = segments_[static_cast<size_t>(s - 1)];
    const Text* after = nullptr;
    for (const Text& text : texts_) {
        if (text.segment != s) continue;
        if (text.boundary) {
            put("    " + text.text + "\n");
        } else if (text.point) {
            const Point& p = text.at;
            double to_start = distance3(p.x - segment.start.x, p.y - segment.start.y, p.z - segment.start.z);
            double to_end = distance3(p.x - segment.end.x, p.y - segment.end.y, p.z - segment.end.z);
            if (to_start < to_end) put("    " + text.text + "\n");
            else after = &text;
        }
    }
    std::string end = "to (" + number(segment.end.x) + "," + number(segment.end.y) + ")\n";
    std::string centre = "    arc(center=" + number(segment.centre.x) + "," + number(segment.centre.y);
    if (segment.kind == line_kind)
        put(segment.closing ? "    line to close\n" : "    line " + end);
    else if (segment.kind == arc_kind)
        put(centre + ") " + (segment.angle == 0 ? end : "angle=" + number(segment.angle) + "\n"));
    else
        put(centre + (segment.angle != 0 ? " rotate=" + number(segment.angle) : "") + ") " + end);
    if (after) put("    " + after->text + "\n");
    segment.written = true;
}

void DxfConverter::put(const std::string& line) { output_.write(line.data(), static_cast<int>(line.size())); }

std::string DxfConverter::number(double value) const {
    BString text;
    format_number(text, kDigits, true, false, value);
    return text.c_str();
}
