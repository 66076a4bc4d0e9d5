/*
 * Follows contour lines and field lines through a triangle mesh, cell by cell, for a function
 * given by its values at the nodes. Both tracers enter a cell through a known side, find the exit
 * side, add a point there and step to the neighbour. They share one set of cell marks, which ends
 * a line at a cell already passed and so bounds its length. The marks must be cleared beforehand:
 * trace_level does this once per level, and field_entry_side does it before a field line.
 */
#include "output/plots/contour_trace.h"

#include <algorithm>

#include "geometry/mesh/core_mesh.h"

namespace {

constexpr double kFieldTolerance = 1e-4;   // side parameters this close to an end meet a vertex

// Vertex k + 1 and k + 2 of a triangle, cyclically: the side order of local side k.
int next_slot(int k) { return k % 3 + 1; }
// Side k lies opposite vertex k. For k = 1 the two helpers give 2 and 3, for k = 3 they give 1 and
// 2.
int prev_slot(int k) { return (k + 1) % 3 + 1; }

DPoint2 blend(double w, const DPoint2& to, const DPoint2& from) {
    return DPoint2{w * to.x + (1 - w) * from.x, w * to.y + (1 - w) * from.y};
}

}  // namespace

bool segment_ray_crossing(const DPoint2& S0, const DPoint2& S1, const DPoint2& R, const DPoint2& D, DPoint2& point,
                          double& s, double tolerance, double& t) {
    const double ex = S1.x - S0.x;
    const double ey = S1.y - S0.y;
    const double e = ex * D.y - ey * D.x;
    // The test is relative to both lengths, so it does not depend on the mesh scale; it rejects
    // near-parallel lines as well as a zero segment or direction. The outputs are left untouched
    // in that case.
    if (e * e <= 1e-10 * (ex * ex + ey * ey) * (D.x * D.x + D.y * D.y)) return false;
    const double rx = R.x - S0.x;
    const double ry = R.y - S0.y;
    // s runs from 0 at S0 to 1 at S1, and t counts in units of D from R. For a segment (0,0)-(2,0)
    // and a ray from (1,-1) along (0,1), s is 0.5 and t is 1. Both are set even when the result is
    // false for an s outside the limits, and trace_field uses them to recognise corners. A
    // negative t is not rejected here.
    s = (rx * D.y - ry * D.x) / e;
    t = (rx * ey - ry * ex) / e;
    point = DPoint2{S0.x + s * ex, S0.y + s * ey};
    return tolerance < s && s < 1 - tolerance;
}

ContourTracer::ContourTracer(CoreMesh& mesh, const DVector& values) : mesh_(mesh), values_(values) {
    points.set_name("contour points");
    points.create(0, kPointCapacity);
    marks.set_name("cell marks");
}

DPoint2 ContourTracer::position(int node) const { return DPoint2{mesh_.pos[node].x, mesh_.pos[node].y}; }

bool ContourTracer::live(int c) const { return (mesh_.cellflags[c] & CellFlag::LIVE) != 0; }

void ContourTracer::clear_marks() {
    marks.resize(mesh_.ncells, mesh_.ncells);
    marks.clear_all();
}

bool ContourTracer::enter_neighbour(int c, int k, int& next, int& next_side, bool& interface) const {
    // Zero means no neighbour, and a negative number is a cell across an interface: -7 leads to
    // cell 7, which in turn lists this cell as -c.
    const int n = mesh_.nabor(c, k);
    interface = n < 0;
    if (n == 0) return false;
    next = interface ? -n : n;
    if (next > mesh_.ncells || !live(next)) return false;
    next_side = mesh_.nabor_slot(next, interface ? -c : c);
    return next_side != 0;
}

// ---- contour lines ----

void ContourTracer::trace_level(double level, const LineSink& sink) {
    level_ = level;
    clear_marks();
    const int cells = mesh_.ncells;
    auto start_lines = [&](int c, bool open, int low, int phase) {
        // The mark is tested again for each side, because a line started from one side marks this
        // cell.
        for (int k = 1; k <= 3 && !marks.test(c); ++k) {
            const int n = mesh_.nabor(c, k);
            if (open && !(low <= n && n <= 0)) continue;
            const int a = mesh_.nodix(c, next_slot(k));
            const int b = mesh_.nodix(c, prev_slot(k));
            if (!crossed(a, b)) continue;
            trace_contour(points, a, b, c, level, k);
            // The sink gets the shared buffer, which is emptied right afterwards, so it must copy
            // whatever it wants to keep.
            if (points.length() > 0) sink(points, phase);
            points.resize(0);
        }
    };
    // Open lines are taken from their ends first, on outer sides and then on interface sides too.
    // Started from the middle, such a line would be followed in one direction and come out in
    // pieces. What is left for the last pass is closed lines, which stop on returning to their
    // marked first cell.
    for (int low : {0, kInterfaceLow}) {
        for (int c = 1; c <= cells; ++c) {
            if (!marks.test(c)) start_lines(c, true, low, 0);
            if (c % kInterruptCells == 0) mesh_.test_interrupt();
        }
    }
    for (int c = 1; c <= cells; ++c) {
        if (!marks.test(c)) start_lines(c, false, 0, 1);
        if (c % kInterruptCells == 0) mesh_.test_interrupt();
    }
}

void ContourTracer::trace_contour(DPoint2Vector& line, int a, int b, int c, double level, int side) {
    line.resize(0);
    level_ = level;
    if (marks.test(c) || !crossed(a, b)) return;
    // A is the end on the start value's side of the level, B the end on the other.
    const bool start_above = above(a);
    int A = a;
    int B = b;
    int d = side;
    const double t = (level - values_[a]) / (values_[b] - values_[a]);
    line.push(blend(t, position(b), position(a)));
    while (!marks.test(c)) {
        // The vertex opposite the entry side decides the exit. It replaces whichever end lies on
        // its own side of the level, so A and B still straddle the level. With level 5, A = 2, B =
        // 8 and o = 6, o replaces B and the point lies 0.75 of the way from A to o.
        const int o = mesh_.nodix(c, d);
        int exit_side;
        if (above(o) == start_above) {
            A = o;
            exit_side = next_slot(d);
        } else {
            B = o;
            exit_side = prev_slot(d);
        }
        const double vA = values_[A];
        const double vB = values_[B];
        const double w = vA == vB ? 0.5 : std::clamp((level - vA) / (vB - vA), 0.0, 1.0);
        line.push(blend(w, position(B), position(A)));
        marks.set(c);
        int n = 0;
        bool interface = false;
        if (!enter_neighbour(c, exit_side, n, d, interface)) return;
        if (interface) {
            // The other side keeps its own nodes at the same places, with its own values.
            const int first = mesh_.nodix(n, next_slot(d));
            const int second = mesh_.nodix(n, prev_slot(d));
            const double v1 = values_[first];
            const double v2 = values_[second];
            const double u = v1 == v2 ? 0.5 : (level - v1) / (v2 - v1);
            // If the level does not fall between the values on the far side, the line ends at the
            // interface.
            if (!(0 < u && u < 1)) return;
            line.push(blend(u, position(B), position(A)));
            A = first;
            B = second;
        }
        c = n;
    }
}

// ---- field lines ----

int ContourTracer::field_entry_side(int c, const DPoint2& p) {
    clear_marks();
    double coordinates[3];
    const double smallest = mesh_.cell_min_barycentric(c, DPoint3{p.x, p.y, 0}, coordinates);
    // The smallest barycentric coordinate belongs to the vertex opposite the nearest side in
    // relative terms, and that side is taken as the entry.
    for (int k = 1; k <= 3; ++k)
        if (coordinates[k - 1] == smallest) return k;
    return 0;
}

bool ContourTracer::pass_vertex(int c, int pivot, const DPoint2& D, int& next, int& a, int& b, int& side) const {
    const DPoint2 F = position(pivot);
    const LVector& cells = mesh_.nodecells[pivot];
    for (int i = 1; i <= cells.length(); ++i) {
        const int f = cells[i];
        if (f == c || f <= 0) continue;
        const int k = mesh_.node_slot(f, pivot);
        if (k == 0) continue;
        DPoint2 hit;
        double s = 0, t = 0;
        const DPoint2 S0 = position(mesh_.nodix(f, next_slot(k)));
        const DPoint2 S1 = position(mesh_.nodix(f, prev_slot(k)));
        // The cell that continues the line is the one whose side opposite the pivot is hit by the
        // ray going forward.
        if (!segment_ray_crossing(S0, S1, F, D, hit, s, kFieldTolerance, t) || !(t > 0)) continue;
        next = f;
        // The cell is presented as if entered through a side that has the pivot as its a end,
        // which is the arrangement trace_field expects.
        side = prev_slot(k);
        a = pivot;
        b = mesh_.nodix(f, next_slot(k));
        return true;
    }
    return false;
}

void ContourTracer::trace_field(DPoint2Vector& line, int a, int b, int c, int side, const DPoint2& p) {
    line.resize(0);
    DPoint2 A = position(a);
    DPoint2 B = position(b);
    DPoint2 P = p;
    int d = side;
    double sign = 1;
    bool first_cell = true;
    line.push(P);
    while (!marks.test(c)) {
        const int g = mesh_.nodix(c, d);
        const DPoint2 G = position(g);
        const double da = values_[a] - values_[g];
        const double db = values_[b] - values_[g];
        const DPoint2 eA{A.x - G.x, A.y - G.y};
        const DPoint2 eB{B.x - G.x, B.y - G.y};
        // The direction is chosen once, in the first cell, and kept, so that the line does not
        // turn back on itself later.
        if (first_cell && da * db > 0) sign = da < 0 ? 1 : -1;   // g highest: climb; lowest: descend
        first_cell = false;
        // This is the cell's gradient times twice its area, enough for a direction. With eA =
        // (1,0), eB = (0,1) and da = db = -1 it is (-1,-1), which points from side ab towards g.
        const DPoint2 D{sign * (da * eB.y - db * eA.y), sign * (db * eA.x - da * eB.x)};
        DPoint2 X1, X2;
        double s1 = 0, t1 = 0, s2 = 0, t2 = 0;
        // Only crossings ahead count: from a seed inside the first cell the line through
        // it may cross both sides, one of them behind the seed.
        const bool hit1 = segment_ray_crossing(B, G, P, D, X1, s1, kFieldTolerance, t1) && t1 > 0;
        const bool hit2 = segment_ray_crossing(A, G, P, D, X2, s2, kFieldTolerance, t2) && t2 > 0;
        int exit_side = 0;
        if (hit1 && !hit2)
            exit_side = next_slot(d);
        else if (hit2 && !hit1)
            exit_side = prev_slot(d);
        else if (0 < s2 && s2 < kFieldTolerance && t2 > 0)
            exit_side = prev_slot(d);
        else if (0 < s1 && s1 < kFieldTolerance && t1 > 0)
            exit_side = next_slot(d);
        if (exit_side == 0) {
            int pivot = 0;
            // Both sides end at G, so s near 1 means the ray meets G, while a negative s means it
            // passes beyond B or A. G is tested last and overrides the other two.
            if (s1 < 0 && t1 > 0) pivot = b;
            if (s2 < 0 && t2 > 0) pivot = a;
            if (s2 > 1 - kFieldTolerance || s1 > 1 - kFieldTolerance) pivot = g;
            int f = 0;
            // Without a corner to pass through, or a cell beyond it, the line ends at its last
            // point.
            if (pivot == 0 || !pass_vertex(c, pivot, D, f, a, b, d)) return;
            marks.set(c);
            P = position(pivot);
            line.push(P);
            A = position(a);
            B = position(b);
            c = f;
            continue;
        }
        if (exit_side == next_slot(d)) {
            A = G;
            a = g;
            P = X1;
        } else {
            B = G;
            b = g;
            P = X2;
        }
        line.push(P);
        marks.set(c);
        int n = 0;
        bool interface = false;
        if (!enter_neighbour(c, exit_side, n, d, interface)) return;
        if (interface) {
            // The cell across the interface has its own nodes and values. A and B stay as they
            // are, since the nodes lie at the same places.
            a = mesh_.nodix(n, next_slot(d));
            b = mesh_.nodix(n, prev_slot(d));
        }
        c = n;
    }
}
