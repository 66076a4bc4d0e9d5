// Small drawings in the ASCII exchange format of CAD programs, group by group, for the
// tests of the drawing converter: a layer table, then the entities, each written with
// the groups a CAD program writes for it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace test_support::dxf {

inline std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// One group: the code right-aligned in three places, as CAD programs write it.
inline std::string group(int code, const std::string& value) {
    char text[8];
    std::snprintf(text, sizeof text, "%3d", code);
    return std::string(text) + "\n" + value + "\n";
}
inline std::string group(int code, double value) { return group(code, number(value)); }

// The layer table: its count, then layer 0 and the names given, each entry with its own
// flags (a group 70 of its own, which is not the count).
inline std::string layer_table(const std::vector<std::string>& names) {
    std::string t = group(0, "SECTION") + group(2, "TABLES") + group(0, "TABLE") + group(2, "LAYER") +
                    group(70, std::to_string(names.size() + 1));
    t += group(0, "LAYER") + group(2, "0") + group(70, "0");
    for (const std::string& name : names) t += group(0, "LAYER") + group(2, name) + group(70, "0") + group(62, "7");
    return t + group(0, "ENDTAB") + group(0, "ENDSEC");
}

inline std::string drawing(const std::vector<std::string>& layers, const std::string& entities) {
    return group(0, "SECTION") + group(2, "HEADER") + group(9, "$ACADVER") + group(1, "AC1009") + group(0, "ENDSEC") +
           layer_table(layers) + group(0, "SECTION") + group(2, "ENTITIES") + entities + group(0, "ENDSEC") +
           group(0, "EOF");
}

inline std::string line(const std::string& layer, double x0, double y0, double x1, double y1) {
    return group(0, "LINE") + group(8, layer) + group(10, x0) + group(20, y0) + group(30, 0.0) + group(11, x1) +
           group(21, y1) + group(31, 0.0);
}

struct Vertex {
    double x, y, bulge;
};

// Points without z, as CAD programs write lightweight polylines.
inline std::string lwpolyline(const std::string& layer, const std::vector<Vertex>& vertices, bool closed) {
    std::string t = group(0, "LWPOLYLINE") + group(8, layer) + group(90, std::to_string(vertices.size())) +
                    group(70, closed ? "1" : "0");
    for (const Vertex& v : vertices) {
        t += group(10, v.x) + group(20, v.y);
        if (v.bulge != 0) t += group(42, v.bulge);
    }
    return t;
}

inline std::string polyline(const std::string& layer, const std::vector<Vertex>& vertices, bool closed) {
    std::string t = group(0, "POLYLINE") + group(8, layer) + group(66, "1") + group(70, closed ? "1" : "0");
    for (const Vertex& v : vertices) {
        t += group(0, "VERTEX") + group(8, layer) + group(10, v.x) + group(20, v.y) + group(30, 0.0);
        if (v.bulge != 0) t += group(42, v.bulge);
    }
    return t + group(0, "SEQEND") + group(8, layer);
}

inline std::string circle(const std::string& layer, double x, double y, double r) {
    return group(0, "CIRCLE") + group(8, layer) + group(10, x) + group(20, y) + group(40, r);
}

inline std::string arc(const std::string& layer, double x, double y, double r, double from, double to) {
    return group(0, "ARC") + group(8, layer) + group(10, x) + group(20, y) + group(40, r) + group(50, from) +
           group(51, to);
}

inline std::string ellipse(const std::string& layer, double x, double y, double mx, double my, double ratio, double from,
                    double to) {
    return group(0, "ELLIPSE") + group(8, layer) + group(10, x) + group(20, y) + group(30, 0.0) + group(11, mx) +
           group(21, my) + group(31, 0.0) + group(40, ratio) + group(41, from) + group(42, to);
}

inline std::string text(const std::string& layer, double x, double y, double height, const std::string& words) {
    return group(0, "TEXT") + group(8, layer) + group(10, x) + group(20, y) + group(30, 0.0) + group(40, height) +
           group(1, words);
}

inline std::string mtext(const std::string& layer, double x, double y, double height, const std::string& words) {
    return group(0, "MTEXT") + group(8, layer) + group(10, x) + group(20, y) + group(40, height) + group(71, "1") +
           group(1, words);
}

}  // namespace test_support::dxf
