// Small helpers of the domain tests: a 2D domain without a run context, joints and
// line paths added the way the descriptor's boundary clauses add them, cubic edges as
// the spline fit makes them, the text of a report, and the message and category of an
// error.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "geometry/domain/domain.h"

namespace domain_test {

inline int joint(Domain& d, double x, double y) { return d.joints.add_joint(DPoint3{x, y, 0}, d.bounds, 0); }

// A closed LINE path through the points, back to the first; the loop's number.
inline int line_loop(Domain& d, const std::vector<DPoint2>& points) {
    int loop = d.loops.new_loop();
    int first = joint(d, points[0].x, points[0].y);
    int at = first;
    for (size_t i = 1; i <= points.size(); ++i) {
        int next = i < points.size() ? joint(d, points[i].x, points[i].y) : first;
        if (next == at) continue;
        d.loops.add_edge(loop, Edge::make_line_edge(d.edges, at, next, &d.bounds, nullptr));
        at = next;
    }
    return loop;
}

// A region of the loop, as a region header with one closed path makes it.
inline int region_of(Domain& d, int loop) {
    int r = d.regions.new_region(includereg, 0, 1);
    d.regions[r].loops.push(loop);
    return r;
}

// A cubic edge between two joints as the spline fit fills it: the record from the
// joints' positions and the end second derivatives, the span as its length, its box.
inline int cubic_edge(Domain& d, int j1, int j2, const DPoint2& m0, const DPoint2& m1, double span) {
    int e = Edge::new_edge(d.edges, j1, j2, nullptr);
    Edge& edge = d.edges[e];
    edge.shape = shape_cubic;
    const DPoint3& a = edge.joint1().pos;
    const DPoint3& b = edge.joint2().pos;
    edge.cubic.set(DPoint2{a.x, a.y}, DPoint2{b.x, b.y}, m0, m1, span);
    edge.length = span;
    edge.bound_box();
    return e;
}

// What a report writes.
inline std::string printed(const std::function<void(FILE*)>& print) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    print(file);
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

struct Raised {
    int category = 0;
    std::string message;
};

// The error an operation raises; category 0 when it raises none.
inline Raised raised(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const RTException& e) {
        return {e.category(), e.message() ? e.message() : ""};
    }
    return {};
}

inline int count_of(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

}  // namespace domain_test
