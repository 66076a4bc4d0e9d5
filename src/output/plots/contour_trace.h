// ContourTracer: contour lines and field lines over a 2D mesh of straight triangles
// that carries one value per node. A contour line is followed from one crossed side to
// the next as one polyline; a field line follows the gradient of the cells' linear
// interpolants from a seed point. The cell marks say which cells a line of the current
// level (or field line) has crossed already, so each cell is crossed once per level.
//
//     ContourTracer tracer(mesh, values);
//     tracer.trace_level(0.5, [&](const DPoint2Vector& line, int phase) { draw(line); });
//
// Local side k of a triangle lies opposite vertex k; its two vertices in side order
// are vertices k + 1 and k + 2 (cyclically), which run counter-clockwise on a
// counter-clockwise cell. A negative neighbour -n links to cell n across an interface
// where the two cells keep separate nodes at the same places.
#pragma once

#include <functional>

#include "baselib/containers/bit_vector.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"

class CoreMesh;

class ContourTracer {
public:
    static constexpr int kPointCapacity = 500;     // first capacity of the point list
    static constexpr int kInterruptCells = 4096;   // the mesh's interrupt test every so many cells
    static constexpr int kInterfaceLow = -2000000; // second open pass: interface sides start lines too

    // phase 0: a line of the open passes (from the boundary or an interface); 1: a
    // line of the closed pass.
    using LineSink = std::function<void(const DPoint2Vector& line, int phase)>;

    // The tracer reads the mesh's nodes, cells and links and the values, both kept by
    // the caller while it is used.
    ContourTracer(CoreMesh& mesh, const DVector& values);

    // Every line of the level: the open lines (two passes over the cells, the first
    // from domain boundary sides, the second from interface sides too), then the closed
    // lines. Each line of at least one point is handed to the sink, then emptied.
    void trace_level(double level, const LineSink& sink);
    // One contour line from side `side` of cell c, whose side vertices in side order
    // are a then b: empty when c is marked or the side is not crossed.
    void trace_contour(DPoint2Vector& points, int a, int b, int c, double level, int side);

    // The side through which a field line from p in cell c starts: the number of the
    // first smallest barycentric coordinate of p in c; 0 when there is none (not a
    // number). The marks are cleared for the new line.
    int field_entry_side(int c, const DPoint2& p);
    // The field line from seed p in cell c, entered through side `side` whose vertices
    // in side order are a and b; the seed is its first point.
    void trace_field(DPoint2Vector& points, int a, int b, int c, int side, const DPoint2& p);

    // The points of the line being traced, reused from line to line, and a work list
    // of the caller's.
    DPoint2Vector points;
    DPoint2Vector work;
    // One bit per cell: crossed by the current level or field line.
    BitVector marks;

private:
    bool above(int node) const { return !(values_[node] < level_); }
    bool crossed(int a, int b) const { return above(a) != above(b); }
    DPoint2 position(int node) const;
    bool live(int c) const;
    void clear_marks();
    // A neighbour of c across its local side k that a line may enter, with the side of
    // the neighbour that faces c; false at the boundary or a dead or missing cell.
    bool enter_neighbour(int c, int k, int& next, int& next_side, bool& interface) const;
    // The field line passes through vertex `pivot` of c along direction D: the next
    // cell and its entry side vertices, false when none is hit.
    bool pass_vertex(int c, int pivot, const DPoint2& D, int& next, int& a, int& b, int& side) const;

    CoreMesh& mesh_;
    const DVector& values_;
    double level_ = 0;
};

// The crossing of segment S0-S1 with the ray R + t D: false without writing when they
// are parallel (e^2 <= 1e-10 |S1 - S0|^2 |D|^2, e = cross(S1 - S0, D)); else s (0 at S0,
// 1 at S1), t and the point are written and the answer is tolerance < s < 1 - tolerance.
bool segment_ray_crossing(const DPoint2& S0, const DPoint2& S1, const DPoint2& R, const DPoint2& D, DPoint2& point,
                          double& s, double tolerance, double& t);
