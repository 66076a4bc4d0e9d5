// FaceList: a 3D scene of coloured flat and curved (six-point quadratic) triangles,
// drawn into a Drawing with the painter's method: the faces are projected through the
// drawing's 3D view, ordered from far to near and painted as filled, outlined polygons.
// A curved face whose surface turns away from the eye is cut at its silhouette and only
// its visible piece is painted; faces seen from behind can be left out.
//
//     FaceList scene;
//     int a = scene.add_point(p1), b = scene.add_point(p2), c = scene.add_point(p3);
//     scene.add_triangle(a, b, c, colour);
//     scene.compute_normals();
//     scene.draw(drawing, viewpoint, true);   // any number of times, any viewpoint
//
// Indices are 1-based. A face counts as seen from the front when its normal points away
// from the eye. One thread builds and draws a scene; it has no lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/bounds.h"
#include "baselib/numerics/dtransform.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/bstring.h"

class Drawing;
struct ViewPoint;

class FaceList {
public:
    // A face's corners shift one place in split_silhouette at most this often.
    static constexpr int kCornerCount = 3;
    // A corner or face is seen from behind below this facing value.
    static constexpr double kBackFacing = -0.01;

    FaceList();

    // Whether curved faces are drawn curved (the process-wide PLOTARCS selector; on by
    // default). When off every six-point face is drawn as its flat triangle.
    static bool curved_faces();
    static void set_curved_faces(bool on);

    // Empties points, faces and their indices (not the side points) and reserves room.
    void reserve(int point_count, int face_count, int side_count);
    // Empties points, side points and faces; the box stays.
    void clear();
    void reset_box() { box.clear_box(); }
    void set_ranges(double x0, double y0, double z0, double x1, double y1, double z1);
    void set_axis_names(const char* x, const char* y, const char* z);

    // The point's index; the box grows to hold it.
    int add_point(const DPoint3& p);
    int add_point2(const DPoint3& p);
    // A flat face of three corner indices; returns its number.
    int add_triangle(int a, int b, int c, int colour);
    // A curved face: corners a, b, c and side points d (between b and c), e (between c
    // and a), f (between a and b), indices of side_points.
    int add_triangle6(int a, int b, int c, int d, int e, int f, int colour);
    int face_count() const { return face_colour.length(); }

    // Normals, curved sides and the final face kinds; once after the faces are added.
    void compute_normals();
    // Box update, view, projection, window, box axes, then draw_faces.
    void draw(Drawing& drawing, ViewPoint& viewpoint, bool hide);
    // Orders and paints the faces; with hide, faces seen from behind are left out.
    void draw_faces(Drawing& drawing, bool hide);

    // The scene point at barycentric (b1, b2, b3) of a face (quadratic on a curved one).
    DPoint3 face_point(int face, double b1, double b2, double b3) const;
    // The smallest barycentric coordinate of a projected point in a face (improved by
    // Newton steps on a curved one); b gets the coordinates.
    double locate(const DPoint2& point, int face, DPoint3& b) const;
    // True when face a may be painted after face b (it is not behind b where they meet).
    bool draws_after(int a, int b) const;
    // Projection, facing values and silhouette pieces for the current view.
    void project();
    // Cuts face at its silhouette (front corners f = 1 or 2); returns the piece number.
    int split_silhouette(int face, int front);

    // ---- the scene ----
    DPoint3Vector points;
    DPoint3Vector side_points;
    BVector side_curved;
    std::array<LVector, 3> corners;
    std::array<LVector, 3> sides;   // one entry per face; 0 for a flat face
    BVector face_kind;              // 0 flat, 1 curved
    NVector face_colour;
    LVector face_regions;           // region record of the cell that gave each face
    NVector colour_set;             // distinct colours in order of first use
    std::array<DPoint3Vector, 3> normals;
    Bounds box;
    BString axis_names[3];

    // ---- per draw ----
    std::array<DVector, 3> facing;
    DVector depth;
    DPoint2Vector proj_points;
    DPoint2Vector proj_sides;
    LVector piece_of;
    BVector hidden;
    DVector face_depth;
    std::vector<DRect2> face_box;
    LVector order;
    LVector pieces;
    std::array<LVector, 4> piece_corners;   // into piece_points; the fourth 0 for three corners
    std::array<LVector, 4> piece_sides;     // into piece_sides_pts
    DPoint2Vector piece_points;
    DPoint2Vector piece_sides_pts;
    DPoint3 eye;
    const DTransform* view = nullptr;

private:
    void rotate_corners(int face);
    void refine_order();
    void paint_face(Drawing& drawing, int face, DPoint2Vector& outline) const;
    void edge_points(DPoint2Vector& outline, const DPoint2& a, const DPoint2& b, int side) const;
};
