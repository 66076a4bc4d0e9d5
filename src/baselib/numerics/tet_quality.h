// TetQuality: the shape measures of one tetrahedron for the 3D mesher and the mesh
// checks: squared and plain edge lengths with the longest and shortest edge, volume,
// inscribed and circumscribed spheres and their ratio as the quality figure (3 for a
// regular tetrahedron, growing as the cell degenerates). The solid angle at a corner is
// DPoint3::solid_angle_fraction. A flat tetrahedron gives infinite or undefined radii
// and ratio; callers test the volume or the ratio themselves.
//
// Edges of the corners p0, p1, p2, p3: 1 = p1-p2, 2 = p0-p2, 3 = p0-p1, 4 = p0-p3,
// 5 = p1-p3, 6 = p2-p3. Element 0 of the edge arrays is not used.
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/numerics/points.h"

struct TetQuality {
    static constexpr int kEdges = 6;

    int32_t longest = 0;         // number of the longest edge (ties keep the lower)
    int32_t shortest = 0;        // number of the shortest edge
    double edge2[kEdges + 1] = {};   // squared edge lengths, 1..6
    double edge[kEdges + 1] = {};    // edge lengths, 1..6
    double Rin = 0;     // inscribed radius, with the sign of the orientation
    double Rout = 0;    // circumscribed radius, with the sign of the orientation
    double Ratio = 0;   // Rout / Rin
    double Vol = 0;     // volume, never negative
    DPoint3 Cin;        // centre of the inscribed sphere, relative to p0
    DPoint3 Cout;       // centre of the circumscribed sphere, relative to p0

    // Writes every field from the corners; returns Ratio.
    double compute(const DPoint3& p0, const DPoint3& p1, const DPoint3& p2, const DPoint3& p3);
    // Rin, Rout, Ratio, Vol, Cin and Cout of the other record.
    void copy_results(const TetQuality& other);
    // "%d Rin=%g Rout=%g Ratio=%g Vol=%g Cin=(%g,%g,%g) Cout=%g,%g,%g)\n".
    void print(FILE* file, int number) const;
};
