// EdgeCrossing: whether a front edge pierces a triangle that a front operation is about
// to make. The crossing tests of the front (front_hits.cpp) run one over the gathered
// nodes; the taco's admissibility test runs two of them and its clearance test in one
// walk (front_tacos.cpp), where ClearanceSlabs passes over the edges that cannot come
// near the new leg.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "baselib/numerics/planes.h"
#include "baselib/numerics/point_math.h"
#include "geometry/mesh/core_mesh.h"

struct EdgeCrossing {
    Plane plane;
    DPoint3 p, q, r;
    DPoint3 centre;        // the corners' mean
    double reach2 = 0;     // the largest squared distance from it to a corner
    bool in_plane = true;  // cut_cell's rules, else cut_cellp's

    // in_plane: the segment lengthened by a tenth at each end, an edge lying in the
    // plane tested at its midpoint, tolerance 0.1; otherwise the ends strictly apart
    // and tolerance 0.01.
    void set(const DPoint3& a, const DPoint3& b, const DPoint3& c, bool lengthened) {
        using namespace point_math;
        plane.from_points(a, b, c);
        p = a, q = b, r = c;
        in_plane = lengthened;
        centre = scaled(add(add(a, b), c), 1.0 / 3);
        reach2 = std::max({norm2(sub(a, centre)), norm2(sub(b, centre)), norm2(sub(c, centre))});
    }

    // Whether the edge from m (at plane distance sm) to k pierces the triangle.
    bool pierces(const DPoint3& m, double sm, const DPoint3& k) const {
        const double sk = plane.distance(k);
        return !(in_plane && far_on_one_side(sm, sk)) && pierces_at(m, sm, k, sk);
    }
    // Whether the ends of an edge at plane distances sm and sk lie on one side, neither
    // ten times as far as the other: its crossing parameter then lies beyond -1/9 or
    // 10/9, outside the edge lengthened by a tenth, and cut_cell's rules see no hit.
    static bool far_on_one_side(double sm, double sk) {
        if (!((sm > 0 && sk > 0) || (sm < 0 && sk < 0))) return false;
        const double near = std::min(std::abs(sm), std::abs(sk));
        return std::max(std::abs(sm), std::abs(sk)) <= 10 * near;
    }
    // pierces with the plane distance of k already known.
    bool pierces_at(const DPoint3& m, double sm, const DPoint3& k, double sk) const {
        using namespace point_math;
        double t;
        if (in_plane) {
            if (sm != sk) {
                t = -sk / (sm - sk);
                if (!(t > -0.1 && t < 1.1)) return false;
            } else if (sm == 0) {
                t = 0.5;
            } else {
                return false;
            }
        } else {
            if (!(sm * sk < 0)) return false;
            t = std::abs(sk) / (std::abs(sm) + std::abs(sk));
        }
        const DPoint3 X = add(scaled(m, t), scaled(k, 1 - t));
        return norm2(sub(X, centre)) < reach2 && CoreMesh::point_in_triangle3d(p, q, r, X, plane, in_plane ? 0.1 : 0.01);
    }
};

// The ball about a triangle that holds every point of its plane whose barycentric
// coordinates are all at least -tolerance: the triangle grown 1 + 3 tolerance times
// about its corners' mean. A one-sided ray (hits ahead of its origin only) that passes
// outside it does not hit the triangle with that tolerance; the margins keep rounding
// out of the answer.
class TriangleBall {
public:
    TriangleBall(const DPoint3& a, const DPoint3& b, const DPoint3& c, double tolerance) {
        using namespace point_math;
        centre_ = scaled(add(add(a, b), c), 1.0 / 3);
        const double corner = std::sqrt(std::max({norm2(sub(a, centre_)), norm2(sub(b, centre_)), norm2(sub(c, centre_))}));
        radius_ = (1 + 3 * tolerance) * corner * (1 + 1e-6);
        size_ = std::abs(centre_.x) + std::abs(centre_.y) + std::abs(centre_.z) + radius_;
    }
    // Whether the half-line from p along the unit direction dir stays outside the ball
    // (false for NaN).
    bool missed_by(const DPoint3& p, const DPoint3& dir) const {
        using namespace point_math;
        const DPoint3 w = sub(centre_, p);
        const double w2 = norm2(w), t = dot(w, dir);
        const double gap2 = t > 0 ? w2 - t * t : w2;
        const double r = radius_ + 1e-9 * (size_ + std::abs(p.x) + std::abs(p.y) + std::abs(p.z));
        return gap2 > r * r + 1e-9 * w2;
    }

private:
    DPoint3 centre_;
    double radius_ = 0;
    double size_ = 0;
};

// Three slabs about a taco's leg A-D that hold its clearance body (foci at q L either
// side of the middle, distances summing to under 0.999 L): one along the leg, of half
// width 0.5 L, and two across it, of the body's half-width and a millionth of L more.
class ClearanceSlabs {
public:
    // Where a point lies: each slab's side (-1, 0 inside, 1).
    struct Place {
        int8_t side[3];
    };
    ClearanceSlabs(const DPoint3& A, const DPoint3& D, double q) {
        const double L = point_math::distance(A, D);
        middle_ = point_math::scaled(point_math::add(A, D), 0.5);
        normal_[0] = L > 0 ? point_math::scaled(point_math::sub(D, A), 1 / L) : DPoint3{1, 0, 0};
        const DPoint3 other = std::abs(normal_[0].x) < 0.9 ? DPoint3{1, 0, 0} : DPoint3{0, 1, 0};
        normal_[1] = point_math::cross(normal_[0], other);
        normal_[1] = point_math::scaled(normal_[1], 1 / point_math::norm(normal_[1]));
        normal_[2] = point_math::cross(normal_[0], normal_[1]);
        const double semi = 0.4995 * L, focal = q * L;
        half_[0] = 0.5 * L;
        half_[1] = half_[2] = std::sqrt(std::max(semi * semi - focal * focal, 0.0)) + 1e-6 * L;
    }
    Place place(const DPoint3& p) const {
        Place at;
        const DPoint3 v = point_math::sub(p, middle_);
        for (int i = 0; i < 3; ++i) at.side[i] = side(v, i);
        return at;
    }
    // apart(u, place(k)), placing k only in the slabs that u lies outside.
    bool apart_from(const Place& u, const DPoint3& k) const {
        const DPoint3 v = point_math::sub(k, middle_);
        for (int i = 0; i < 3; ++i)
            if (u.side[i] != 0 && u.side[i] == side(v, i)) return true;
        return false;
    }
    // Whether every point within r of p lies outside one slab.
    bool beyond(const DPoint3& p, double r) const {
        const DPoint3 v = point_math::sub(p, middle_);
        for (int i = 0; i < 3; ++i)
            if (std::abs(point_math::dot(v, normal_[i])) > half_[i] + r) return true;
        return false;
    }
    // Whether a segment between the two places stays out of one slab.
    static bool apart(const Place& u, const Place& v) {
        for (int i = 0; i < 3; ++i)
            if (u.side[i] != 0 && u.side[i] == v.side[i]) return true;
        return false;
    }

private:
    // The side of slab i of the point at v from the middle.
    int8_t side(const DPoint3& v, int i) const {
        const double h = point_math::dot(v, normal_[i]);
        return static_cast<int8_t>(h > half_[i] ? 1 : h < -half_[i] ? -1 : 0);
    }

    DPoint3 middle_;
    DPoint3 normal_[3];
    double half_[3];
};
