// DxfConverter, reading: groups, sections, the layer table and the entity readers that
// fill the text and segment tables. Attaching, joining and the script writer are in
// dxf_converter_script.cpp.
#include "output/transfer/dxf_converter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "baselib/runtime/rt_exception.h"
#include "run/front_end.h"

namespace {

constexpr int kInputBuffer = 32768;
constexpr int kOutputBuffer = 32768;
constexpr double kFar = 1e37;         // the extent's starting bounds
constexpr double kMergeShare = 1e-4;  // suggested merge distance: a share of the extent
constexpr int kRealChars = 28;        // a real value is read from its first 28 characters
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180;
constexpr double kQuarterTurn = kPi / 2;

using CodeRanges = std::vector<DxfCodeRange>;

bool in_ranges(const CodeRanges& ranges, int16_t code) {
    return std::any_of(ranges.begin(), ranges.end(), [code](const auto& r) { return code >= r.first && code <= r.last; });
}

// The codes whose value line is a real, an integer, or an integer kept as a real; all
// other values are strings.
const CodeRanges kRealCodes = {{10, 59}, {140, 149}, {210, 239}, {1010, 1059}};
const CodeRanges kIntegerCodes = {{60, 79}, {90, 99}, {170, 179}, {1060, 1079}};
const CodeRanges kIntegerRealCodes = {{280, 289}, {370, 389}, {400, 409}};

// The codes each entity reader passes over: any code neither used nor listed here ends
// the entity, and the group is read again as the start of what follows.
const CodeRanges kTextIgnored = {{5, 7}, {11, 11}, {21, 21}, {31, 31}, {60, 60}, {62, 62}, {67, 67},
                                 {71, 72}, {100, 100}, {210, 210}, {220, 220}, {230, 230}, {330, 330}};
const CodeRanges kLineIgnored = {{5, 7}, {38, 39}, {60, 60}, {62, 62}, {67, 67}, {71, 72},
                                 {100, 100}, {210, 210}, {220, 220}, {230, 230}, {330, 330}};
const CodeRanges kPolylineIgnored = {{5, 7}, {10, 11}, {20, 21}, {30, 31}, {38, 39}, {60, 60}, {62, 62},
                                     {66, 67}, {71, 72}, {100, 100}, {210, 210}, {220, 220}, {230, 230},
                                     {330, 330}};
const CodeRanges kVertexIgnored = {{5, 6}, {8, 8}, {50, 50}, {62, 62}, {70, 70}};
const CodeRanges kLwpolylineIgnored = {{5, 7}, {11, 11}, {21, 21}, {31, 31}, {38, 39}, {43, 43}, {60, 60},
                                       {62, 62}, {67, 67}, {71, 72}, {100, 100}, {210, 210}, {220, 220},
                                       {230, 230}, {330, 330}};
const CodeRanges kArcIgnored = {{5, 7}, {11, 11}, {21, 21}, {31, 31}, {38, 39}, {60, 60}, {62, 62}, {67, 67},
                                {71, 72}, {100, 100}, {210, 210}, {220, 220}, {230, 230}, {330, 330}};
const CodeRanges kEllipseIgnored = kLineIgnored;

// Layer names are compared as CAD programs compare them, without regard to case.
bool same_nocase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string upper_first_word(const std::string& text) {
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return "";
    size_t end = text.find_first_of(" \t(", at);
    std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

}  // namespace

void DxfConverter::set_names(const char* base, const char* folder, const char* extension) {
    std::string stem = std::string(folder ? folder : "") + (base ? base : "");
    std::string ext = extension ? extension : "";
    input_path_ = stem + ".dxf";
    output_path_ = stem + (ext.find('.') == std::string::npos ? "." : "") + ext;
}

int DxfConverter::ask_merge_distance(double& value) {
    return Get_Double(nullptr, value, "Input", "Enter a minimum separation for merging points:");
}

int DxfConverter::convert() {
    reset();
    if (!open_files()) return 1;
    read_sections();
    input_.close();
    attach_texts();
    join_segments();
    write_script();
    output_.close_write();
    return error_ ? 1 : 0;
}

void DxfConverter::reset() {
    error_ = false;
    pushed_back_ = false;
    line_number_ = 0;
    xmin_ = ymin_ = kFar;
    xmax_ = ymax_ = -kFar;
    x_range_ = y_range_ = extent_ = 0;
    merge_distance_ = 0;
    layer_names_.clear();
    layer_count_ = layer_list_size_ = 0;
    layer_table_counted_ = false;
    texts_.clear();
    segments_.clear();
    layer0_segments_ = 0;
}

// Both files or neither: a script is only created once its drawing is open.
bool DxfConverter::open_files() {
    if (!input_.open(kInputBuffer, input_path_.c_str())) {
        Dialog::warndlg("Can't open file", input_path_.c_str());
        return false;
    }
    try {
        output_.create(kOutputBuffer, output_path_.c_str());
    } catch (const RTException&) {
        input_.close();
        Dialog::warndlg("Can't Open PDE Output File", output_path_.c_str());
        return false;
    }
    return true;
}

// ---- groups and points ----

// False at the end of the input. A line longer than a string holds is cut; what follows
// on it reads as the next line, which the format then refuses or passes over.
bool DxfConverter::read_group() {
    if (pushed_back_) {
        pushed_back_ = false;
        return true;
    }
    if (input_.at_end()) return false;
    BString line;
    bool too_long = false;
    input_.read_line(line, &too_long);
    ++line_number_;
    if (line.empty() && input_.at_end()) return false;
    group_.code = static_cast<int16_t>(std::strtol(line.c_str(), nullptr, 10));
    input_.read_line(line, &too_long);
    ++line_number_;
    group_.text.assign(line.c_str(), static_cast<size_t>(line.length()));
    if (in_ranges(kRealCodes, group_.code)) {
        group_.real = std::strtod(group_.text.substr(0, kRealChars).c_str(), nullptr);
    } else if (in_ranges(kIntegerCodes, group_.code)) {
        group_.integer = static_cast<int16_t>(std::strtol(group_.text.c_str(), nullptr, 10));
    } else if (in_ranges(kIntegerRealCodes, group_.code)) {
        group_.real = static_cast<int16_t>(std::strtol(group_.text.c_str(), nullptr, 10));
    }
    return true;
}

// At a group 10: x, then the group 20 that must follow (y) and the 30 that may (z).
bool DxfConverter::read_point(Point& p) {
    p = Point{group_.real, 0, 0};
    if (!read_group() || group_.code != 20) {
        dxf_error("Invalid Y-coord code");
        return false;
    }
    p.y = group_.real;
    if (read_group()) {
        if (group_.code == 30) p.z = group_.real;
        else push_back();
    }
    grow_extent(p);
    return true;
}

void DxfConverter::dxf_error(const char* message) {
    Dialog::warndlg("DXF ERROR", format_text("%s\nat line %d", message, line_number_).c_str());
    error_ = true;
}

// Every point of the geometry widens the extent, whether or not the file gave its z:
// the merge distance that joins touching entities is a share of it.
void DxfConverter::grow_extent(const Point& p) {
    xmin_ = std::min(xmin_, p.x);
    xmax_ = std::max(xmax_, p.x);
    ymin_ = std::min(ymin_, p.y);
    ymax_ = std::max(ymax_, p.y);
    x_range_ = std::max(x_range_, xmax_ - xmin_);
    y_range_ = std::max(y_range_, ymax_ - ymin_);
    extent_ = std::max(x_range_, y_range_);
    merge_distance_ = extent_ * kMergeShare;
}

// ---- sections ----

namespace {
constexpr int kEndOfInput = -1;
}

void DxfConverter::read_sections() {
    while (!error_) {
        int code = next_section();
        if (code == kEndOfInput || error_) return;
        if (code == 2) {
            if (group_.text == "TABLES") read_tables();
            else if (group_.text == "ENTITIES") read_entities();
            continue;   // any other section is passed over by the search for the next
        }
        if (group_.text != "EOF") dxf_error("Illegal Group ID");
        if (code == 0) return;
    }
}

// The code of the group after the next "SECTION", 0 at "EOF", kEndOfInput at the end
// of the input.
int DxfConverter::next_section() {
    while (!error_ && read_group()) {
        if (is_word(0, "SECTION")) return read_group() ? group_.code : kEndOfInput;
        if (is_word(0, "EOF")) return 0;
    }
    return kEndOfInput;
}

void DxfConverter::read_tables() {
    while (!error_ && read_group()) {
        if (is_word(0, "ENDSEC")) return;
        if (!is_word(0, "TABLE")) continue;
        if (!read_group()) return;
        if (is_word(2, "LAYER")) read_layer_table();
    }
}

// The count (the table's first group 70; each entry's own 70 holds its flags) sizes the
// name list; each group 2 is the next name.
void DxfConverter::read_layer_table() {
    while (!error_ && read_group()) {
        if (is_word(0, "ENDTAB")) return;
        if (is_word(0, "ENDSEC")) {
            push_back();
            return;
        }
        if (group_.code == 70 && !layer_table_counted_) {
            layer_table_counted_ = true;
            layer_count_ = layer_list_size_ = std::max<int>(group_.integer, 0);
            layer_names_.clear();
        } else if (group_.code == 2) {
            add_layer_name(group_.text);
        }
    }
}

// A name "0_..." is drawn on layer 0 and is no region of its own.
void DxfConverter::add_layer_name(const std::string& name) {
    if (name.size() > 1 && name.compare(0, 2, "0_") == 0) {
        --layer_count_;
        return;
    }
    if (static_cast<int>(layer_names_.size()) < layer_list_size_) layer_names_.push_back(name);
}

int DxfConverter::layer_index(const std::string& name) const {
    if (!name.empty() && name[0] == '0') return 0;
    for (size_t i = 0; i < layer_names_.size(); ++i)
        if (same_nocase(layer_names_[i], name)) return static_cast<int>(i);
    return -1;
}

// ---- entities ----

void DxfConverter::read_entities() {
    while (!error_ && read_group()) {
        if (group_.code != 0) continue;
        const std::string& name = group_.text;
        if (name == "ENDSEC") return;
        if (name == "TEXT") read_text();
        else if (name == "MTEXT") read_mtext();
        else if (name == "LINE") read_line_entity();
        else if (name == "POLYLINE") read_polyline();
        else if (name == "LWPOLYLINE") read_lwpolyline();
        else if (name == "ARC" || name == "CIRCLE") read_arc();
        else if (name == "ELLIPSE") read_ellipse();
    }
}

// Reads the groups of one entity: use takes a group the entity knows and returns false
// for any other; a code neither used nor ignored ends the entity and is read again.
template <class Use>
void DxfConverter::read_entity_groups(const CodeRanges& ignored, Use use) {
    while (!error_ && read_group()) {
        if (use() || in_ranges(ignored, group_.code)) continue;
        push_back();
        return;
    }
}

void DxfConverter::read_text() {
    Text text;
    read_entity_groups(kTextIgnored, [&] {
        switch (group_.code) {
        case 1: text.text = group_.text; return true;
        case 8: text.layer = layer_index(group_.text); return true;
        case 10: text.at.x = group_.real; return true;
        case 20: text.at.y = group_.real; return true;
        case 30: text.at.z = group_.real; return true;
        case 40: text.height = group_.real; return true;
        case 41: case 50: case 51: return true;
        default: return false;
        }
    });
    add_text(text);
}

void DxfConverter::read_mtext() {
    Text text;
    bool escaped = false;
    read_entity_groups(kTextIgnored, [&] {
        switch (group_.code) {
        case 1:
            add_mtext_chunk(text, escaped);
            if (!text.text.empty()) add_text(text);
            text.text.clear();
            return true;
        case 3: add_mtext_chunk(text, escaped); return true;
        case 8: text.layer = layer_index(group_.text); return true;
        case 10: text.at.x = group_.real; return true;
        case 20: text.at.y = group_.real; return true;
        case 30: text.at.z = group_.real; return true;
        case 40: text.height = group_.real; return true;
        case 41: case 50: case 51: return true;
        default: return false;
        }
    });
}

// A paragraph break ("\P") ends a text; the rest goes on a new one just below it, so
// the lines keep their order. A backslash before any other character copies it; an
// escape may span two chunks.
void DxfConverter::add_mtext_chunk(Text& text, bool& escaped) {
    for (char c : group_.text) {
        if (!escaped && c == '\\') {
            escaped = true;
            continue;
        }
        if (escaped && c == 'P') {
            add_text(text);
            text.text.clear();
            text.at.y -= 1e-6 * y_range_;
        } else {
            text.text.push_back(c);
        }
        escaped = false;
    }
}

void DxfConverter::read_line_entity() {
    Point start, end;
    int layer = 0;
    read_entity_groups(kLineIgnored, [&] {
        switch (group_.code) {
        case 8: layer = layer_index(group_.text); return true;
        case 10: start.x = group_.real; return true;
        case 20: start.y = group_.real; return true;
        case 30: start.z = group_.real; return true;
        case 11: end.x = group_.real; return true;
        case 21: end.y = group_.real; return true;
        case 31: end.z = group_.real; return true;
        case 40: case 41: return true;
        default: return false;
        }
    });
    grow_extent(start);
    grow_extent(end);
    add_line(start, end, layer, 0);
}

// A POLYLINE is its header, then its VERTEX entities up to the first other entity (its
// SEQEND), which is read again by the entity loop.
void DxfConverter::read_polyline() {
    int layer = 0;
    bool closed = false;
    read_entity_groups(kPolylineIgnored, [&] {
        switch (group_.code) {
        case 8: layer = layer_index(group_.text); return true;
        case 70: closed = group_.integer & 1; return true;
        case 40: case 41: return true;
        default: return false;
        }
    });
    std::vector<Vertex> vertices;
    while (!error_ && read_group()) {
        if (group_.code != 0) continue;   // what a vertex reader left unread
        if (group_.text != "VERTEX") {
            push_back();
            break;
        }
        read_vertex(vertices);
    }
    join_earlier(add_chain(vertices, closed, layer), false);
}

// A vertex without a point (group 10) adds nothing.
void DxfConverter::read_vertex(std::vector<Vertex>& vertices) {
    Vertex vertex;
    bool placed = false;
    read_entity_groups(kVertexIgnored, [&] {
        switch (group_.code) {
        case 10: placed = read_point(vertex.at); return true;
        case 42: vertex.bulge = group_.real; return true;
        case 40: case 41: return true;
        default: return false;
        }
    });
    if (placed) vertices.push_back(vertex);
}

void DxfConverter::read_lwpolyline() {
    int layer = 0;
    bool closed = false;
    std::vector<Vertex> vertices;
    read_entity_groups(kLwpolylineIgnored, [&] {
        switch (group_.code) {
        case 8: layer = layer_index(group_.text); return true;
        case 70: closed = group_.integer & 1; return true;
        case 90:
            vertices.reserve(static_cast<size_t>(std::clamp<int>(group_.integer, 0, kMaxSegments + 1)));
            return true;
        case 10: {
            Vertex vertex;
            if (read_point(vertex.at)) vertices.push_back(vertex);
            return true;
        }
        case 42:
            if (!vertices.empty()) vertices.back().bulge = group_.real;
            return true;
        default: return false;
        }
    });
    join_earlier(add_chain(vertices, closed, layer), true);
}

void DxfConverter::read_arc() {
    Point centre;
    double radius = 0, from = 0, to = 360;
    int layer = 0;
    read_entity_groups(kArcIgnored, [&] {
        switch (group_.code) {
        case 8: layer = layer_index(group_.text); return true;
        case 10: centre.x = group_.real; return true;
        case 20: centre.y = group_.real; return true;
        case 30: centre.z = group_.real; return true;
        case 40: radius = group_.real; return true;
        case 50: from = group_.real; return true;
        case 51: to = group_.real; return true;
        default: return false;
        }
    });
    // Angles are taken within one turn first, so that a whole circle ends exactly where it starts.
    auto on_circle = [&](double degrees) {
        double a = std::fmod(degrees, 360.0) * kDegree;
        return Point{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), 0};
    };
    Point start = on_circle(from);
    Point end = on_circle(to);
    double sweep = to - from;
    if (sweep < 0) sweep += 360;
    grow_extent(start);
    grow_extent(end);
    add_arc(start, end, centre, radius, sweep, 1, layer, 0);
}

// An ellipse is cut into pieces of at most a quarter turn of its parameter, each an
// elliptic arc about the centre. An axis ratio of exactly 1 gives circular pieces, which
// carry their sweep like any circular arc.
void DxfConverter::read_ellipse() {
    Point centre, major;
    double ratio = 1, from = 0, to = 2 * kPi;
    int layer = 0;
    read_entity_groups(kEllipseIgnored, [&] {
        switch (group_.code) {
        case 8: layer = layer_index(group_.text); return true;
        case 10: centre.x = group_.real; return true;
        case 20: centre.y = group_.real; return true;
        case 30: centre.z = group_.real; return true;
        case 11: major.x = group_.real; return true;
        case 21: major.y = group_.real; return true;
        case 31: major.z = group_.real; return true;
        case 40: ratio = group_.real; return true;
        case 41: from = group_.real; return true;
        case 42: to = group_.real; return true;
        default: return false;
        }
    });
    double theta = std::atan2(major.y, major.x);
    if (theta < 0) theta += 2 * kPi;
    if (theta > kPi) theta -= 2 * kPi;
    double a = std::sqrt(major.x * major.x + major.y * major.y + major.z * major.z);
    double b = a * ratio;
    if (to < from) to += 2 * kPi;   // the parameter runs counter-clockwise through 0
    double cut = std::floor((0.9999 * kQuarterTurn + (to - from)) / kQuarterTurn);
    int pieces = std::isfinite(cut) ? static_cast<int>(std::clamp(cut, 0.0, kMaxSegments + 1.0)) : 0;
    auto at = [&](double t) {
        double u = a * std::cos(t), v = b * std::sin(t);
        return Point{centre.x + u * std::cos(theta) - v * std::sin(theta),
                     centre.y + u * std::sin(theta) + v * std::cos(theta), 0};
    };
    double step = pieces > 0 ? (to - from) / pieces : 0;
    bool circular = ratio == 1;
    Point previous = at(from);
    grow_extent(previous);
    int first = 0, last = 0;
    for (int k = 1; k <= pieces && !error_; ++k) {
        Point next = at(from + k * step);
        grow_extent(next);
        double angle = circular ? step / kDegree : theta / kDegree;
        last = add_arc(previous, next, centre, a, angle, ratio, layer, last);
        if (last == 0) break;
        if (first == 0) first = last;
        segments_[static_cast<size_t>(last - 1)].ellipse_head = first;
        previous = next;
    }
    join_earlier(first, false);
}

// ---- segments and texts ----

// The next record, linked after before (when not 0); 0 when the table is full, which
// is an error that ends the reading.
int DxfConverter::new_segment(int layer, int before) {
    if (static_cast<int>(segments_.size()) >= kMaxSegments) {
        if (!error_) dxf_error("DXF Line buffer overflow!");
        return 0;
    }
    Segment s;
    s.layer = layer;
    s.before = before;
    segments_.push_back(s);
    int index = static_cast<int>(segments_.size());
    if (before) segments_[static_cast<size_t>(before - 1)].after = index;
    count_segment(layer);
    return index;
}

void DxfConverter::count_segment(int layer) {
    if (layer == 0) ++layer0_segments_;
}

int DxfConverter::add_line(const Point& p, const Point& q, int layer, int before) {
    int s = new_segment(layer, before);
    if (s == 0) return 0;
    Segment& line = segments_[static_cast<size_t>(s - 1)];
    line.start = p;
    line.end = q;
    line.kind = line_kind;
    return s;
}

int DxfConverter::add_arc(const Point& p, const Point& q, const Point& centre, double radius, double angle,
                          double ratio, int layer, int before) {
    int s = new_segment(layer, before);
    if (s == 0) return 0;
    Segment& arc = segments_[static_cast<size_t>(s - 1)];
    arc.start = p;
    arc.end = q;
    arc.centre = centre;
    arc.radius = radius;
    arc.angle = angle;
    arc.ratio = ratio;
    arc.kind = ratio == 1 ? arc_kind : ellipse_kind;
    return s;
}

// A bulge is the tangent of a quarter of the arc's sweep, positive counter-clockwise;
// the arc keeps that signed sweep, since its end point alone would give the shorter way
// round, the wrong arc for a bulge of 1 or more.
int DxfConverter::add_bulge_segment(const Vertex& from, const Point& to, int layer, int before) {
    double beta = from.bulge;
    const Point& p = from.at;
    if (beta == 0) return add_line(p, to, layer, before);
    double lift = (1 - beta * beta) / (4 * beta);
    Point centre{(p.x + to.x) / 2 + lift * (p.y - to.y), (p.y + to.y) / 2 + lift * (to.x - p.x), 0};
    double radius = std::hypot(p.x - centre.x, p.y - centre.y);
    return add_arc(p, to, centre, radius, 4 * std::atan(beta) / kDegree, 1, layer, before);
}

// The pieces of one polyline, linked in order; a closed one ends with the closing piece
// back to the first vertex. The first piece, 0 when there is none.
int DxfConverter::add_chain(const std::vector<Vertex>& vertices, bool closed, int layer) {
    int first = 0, last = 0;
    for (size_t j = 1; j < vertices.size() && !error_; ++j) {
        last = add_bulge_segment(vertices[j - 1], vertices[j].at, layer, last);
        if (first == 0) first = last;
    }
    if (closed && vertices.size() > 1 && !error_) {
        last = add_bulge_segment(vertices.back(), vertices.front().at, layer, last);
        if (last) segments_[static_cast<size_t>(last - 1)].closing = true;
    }
    return first;
}

// An earlier open end of the same layer at the new chain's first point leads into it
// (the first such end, so that no two chains lead into one).
void DxfConverter::join_earlier(int first, bool open_closing) {
    if (first == 0) return;
    Segment& head = segments_[static_cast<size_t>(first - 1)];
    for (int s = 1; s < first && head.before == 0; ++s) {
        Segment& earlier = segments_[static_cast<size_t>(s - 1)];
        if (earlier.layer != head.layer || earlier.after != 0) continue;
        if (std::hypot(earlier.end.x - head.start.x, earlier.end.y - head.start.y, earlier.end.z - head.start.z) >=
            merge_distance_)
            continue;
        earlier.after = first;
        head.before = s;
        if (open_closing) earlier.closing = false;
    }
}

// Texts are kept in descending order of y; a text at the height of an earlier one
// follows it.
void DxfConverter::add_text(const Text& text) {
    if (static_cast<int>(texts_.size()) >= kMaxTexts) throw RTException("DXF conversion buffer overflow", stop_exec);
    Text record = text;
    std::string word = upper_first_word(record.text);
    record.boundary = word == "VALUE" || word == "NATURAL" || word == "LOAD";
    record.point = word == "POINT";
    auto at = std::upper_bound(texts_.begin(), texts_.end(), record.at.y,
                               [](double y, const Text& t) { return y > t.at.y; });
    texts_.insert(at, std::move(record));
}
