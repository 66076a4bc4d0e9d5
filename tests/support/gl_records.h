// The OpenGL records of one plot's data list as tests/drawing/saved_list_decoder.py
// prints them, one record a line ("op count form <rest>"), read back into numbers.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

struct GlVertex {
    double x, y, z;
    int colour;
};

struct GlRecords {
    std::vector<double> box;
    std::vector<GlVertex> vertices;
    std::vector<std::vector<int>> cells;
    std::vector<std::vector<int>> lines;   // the vertex pairs of DLglVertIndexedLines
    bool has_line_record = false;
    int line_list_words = -1;              // the last DLglLineList's count
    size_t decoded_lines = 0;              // every line the decoder printed
};

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "op count form <rest>": the rest after the form word.
inline std::string rest_of(const std::string& line) {
    std::istringstream in(line);
    std::string op, count, form;
    in >> op >> count >> form;
    std::string rest;
    std::getline(in, rest);
    return rest;
}

// "N entries: a b c; d e f" as rows of numbers.
inline std::vector<std::vector<double>> entries_of(const std::string& rest) {
    std::vector<std::vector<double>> rows;
    const size_t colon = rest.find(':');
    if (colon == std::string::npos) return rows;
    std::istringstream in(rest.substr(colon + 1));
    for (std::string entry; std::getline(in, entry, ';');) {
        std::istringstream values(entry);
        std::vector<double> row;
        for (double v; values >> v;) row.push_back(v);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

inline std::vector<int> as_ints(const std::vector<double>& row) { return std::vector<int>(row.begin(), row.end()); }

inline GlRecords read_gl_records(const std::string& decoded) {
    GlRecords r;
    const std::vector<std::string> lines = lines_of(decoded);
    r.decoded_lines = lines.size();
    for (const std::string& line : lines) {
        const std::string rest = rest_of(line);
        if (line.rfind("DLglBoundBox ", 0) == 0) {
            std::istringstream in(rest);
            for (double v; in >> v;) r.box.push_back(v);
        } else if (line.rfind("DLglColorIndexedVerts ", 0) == 0) {
            for (const auto& row : entries_of(rest))
                r.vertices.push_back(GlVertex{row.at(0), row.at(1), row.at(2), static_cast<int>(row.at(3))});
        } else if (line.rfind("DLglVertIndexedCells ", 0) == 0) {
            for (const auto& row : entries_of(rest)) r.cells.push_back(as_ints(row));
        } else if (line.rfind("DLglVertIndexedLines ", 0) == 0) {
            r.has_line_record = true;
            for (const auto& row : entries_of(rest)) r.lines.push_back(as_ints(row));
        } else if (line.rfind("DLglLineList ", 0) == 0) {
            r.line_list_words = std::atoi(line.c_str() + 13);
        }
    }
    return r;
}

}  // namespace test_support
