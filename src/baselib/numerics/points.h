// The double-precision point and box records of the numerical library: DPoint2, DPoint3,
// DPoint4 (homogeneous points keep the weight in w), DRect2 and DRect3 (minimum corner,
// then maximum corner). Plain records, copied whole and zero when constructed, with the
// geometry operations that belong to one point or box: the triangle measures of a corner
// (planes.cpp), the solid angle at a corner (tet_quality.cpp), the distance from a
// segment's line (segments.cpp) and the box operations (boxes.cpp; the clipping of
// DRect2 in rectangles.cpp, shared with the other rectangles).
#pragma once

#include <cstdio>

struct DPoint2 {
    double x = 0;
    double y = 0;

    // prefix "(" x "," y ") " suffix, the numbers with the given significant digits.
    void print(FILE* file, const char* prefix, const char* suffix, int digits) const;
    // Signed distance of this point from the infinite line through a and b, positive on
    // the left of a->b; |this - a| when a = b.
    double line_distance(const DPoint2& a, const DPoint2& b) const;
};

struct DPoint3 {
    double x = 0;
    double y = 0;
    double z = 0;

    // prefix "(" x ["," y ["," z]] ")" suffix: the first `components` coordinates (z only
    // for more than two).
    void print(FILE* file, const char* prefix, const char* suffix, int digits, int components) const;

    // With this point as the first corner p0 of the triangle p0, p1, p2:
    // the signed area of its x-y projection, positive counter-clockwise seen from +z
    // (exact sign);
    double triangle_area_xy(const DPoint3& p1, const DPoint3& p2) const;
    // its area;
    double triangle_area_3d(const DPoint3& p1, const DPoint3& p2) const;
    // ((p1 - p0) x (p2 - p0)) . direction.
    double triangle_normal_along(const DPoint3& p1, const DPoint3& p2, const DPoint3& direction) const;
    // The solid angle at this corner of the tetrahedron (this, b, c, d) as a fraction of
    // the whole sphere; 0 when two of the edges from this corner are nearly collinear.
    double solid_angle_fraction(const DPoint3& b, const DPoint3& c, const DPoint3& d) const;
};

struct DPoint4 {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 0;

    // prefix "(" x "," y "," z "," w ") " suffix.
    void print(FILE* file, const char* prefix, const char* suffix, int digits) const;
};

// Boxes: the bounds belong to the box. reset makes the empty box (minima +1e300, maxima
// -1e300), so that the first point added sets both corners; the grow operations work
// per axis with min and max.
struct DRect2 {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    void reset();
    void add_point(const DPoint2& p);
    void merge(const DRect2& other);
    bool contains(const DPoint2& p) const { return contains_xy(p.x, p.y); }
    // x and y of a space point.
    bool contains(const DPoint3& p) const { return contains_xy(p.x, p.y); }
    bool contains_xy(double x, double y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
    // text "(" x0 "," y0 "," x1 "," y1 ") " tail, with the given significant digits.
    void print(FILE* file, const char* text, const char* tail, int digits) const;
    // name " (" x0 "," y0 ") (" x1 "," y1 ")" tail, with the default number texts.
    void print_corners(FILE* file, const char* name, const char* tail) const;
    // Clips the segment p0-p1 to the box, first along x, then along y, into out0-out1.
    // Returns 0 (nothing moved), 1 (out0 moved onto the boundary), 2 (out1 moved),
    // 3 (both), or 4 when no part lies in the box (the outputs are then not to be used).
    int clip_segment(DPoint2& out0, DPoint2& out1, const DPoint2& p0, const DPoint2& p1) const;
};

struct DRect3 {
    double x0 = 0;
    double y0 = 0;
    double z0 = 0;
    double x1 = 0;
    double y1 = 0;
    double z1 = 0;

    void reset();
    void set_corners(const DPoint3& minimum, const DPoint3& maximum);
    // The x and y ranges of the rectangle; z unchanged.
    void set_xy(const DRect2& rectangle);
    void add_point(const DPoint3& p);
    // Grows the x and y ranges only.
    void add_xy(const DPoint2& p);
    void merge(const DRect3& other);
    bool contains(const DPoint3& p) const { return contains_xyz(p.x, p.y, p.z); }
    bool contains_xyz(double x, double y, double z) const {
        return x0 <= x && x <= x1 && y0 <= y && y <= y1 && z0 <= z && z <= z1;
    }
    // name " (" x0 "," y0 "," z0 ") (" x1 "," y1 "," z1 ")" tail, default number texts.
    void print(FILE* file, const char* name, const char* tail) const;
};
