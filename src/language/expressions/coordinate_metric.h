// CoordinateMetric: what the vector-operator expansion and the differentiator read of
// a problem's coordinate system: its family, its system code and cylinder axis, the
// scale factors and their products as trees, and the derivatives of the unit vectors
// along each coordinate. The coordinate system record of the formulation (Metric)
// fills it and owns the trees; a run without one is Cartesian.
#pragma once

#include <cstdint>

struct Tree;

struct CoordinateMetric {
    static constexpr int kCartesian = 1;
    static constexpr int kCylindrical = 2;
    static constexpr int kSpherical = 3;

    int32_t family = kCartesian;   // 1 Cartesian, 2 cylindrical, 3 spherical
    int32_t system = 0;            // the system code (1 CARTESIAN1 ... 11 SPHERE3)
    int32_t axis = 0;              // symmetry axis of a cylindrical system: 1 X, 2 Y, 0 none
    // Scale factors h1 to h3 at 1 to 3; entry 0 is not used.
    Tree* h[4] = {};
    Tree* h12 = nullptr;           // h1*h2
    Tree* h13 = nullptr;           // h1*h3
    Tree* h23 = nullptr;           // h2*h3
    Tree* h123 = nullptr;          // the volume factor h1*h2*h3
    Tree* weight = nullptr;        // the integral weight
    // unit_derivative[i][j]: the derivative of unit vector i along coordinate j, a
    // vector or nullvector tree; 1-based.
    Tree* unit_derivative[4][4] = {};
    // varies[j]: some unit vector changes along coordinate j.
    uint8_t varies[4] = {};

    bool curvilinear() const { return family != kCartesian; }
};
