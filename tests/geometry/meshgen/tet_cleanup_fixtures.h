// Tetrahedral meshes for the clean-up tests: a bipyramid of cells around one leg (the
// octahedron is the one of four), the star of cells around one centre node, a jittered
// cube grid whose interior nodes belong to block 1, and the quality figures of a mesh.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "baselib/numerics/tet_quality.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/tet_fixtures.h"

namespace cleanup_test {

// The apexes of a bipyramid.
constexpr int kTop = 1;
constexpr int kBottom = 2;
// Ring node i (1..n) of a bipyramid.
constexpr int ring_node(int i) { return 2 + i; }

// A cell on four nodes, turned upright.
inline int upright_cell(CoreMesh& mesh, int p, int q, int r, int t, int region = 1) {
    if (CoreMesh::tet_volume(mesh.pos[p], mesh.pos[q], mesh.pos[r], mesh.pos[t]) < 0) std::swap(r, t);
    return mesh.new_cell3d(p, q, r, t, region);
}

// The apexes (0, 0, +-height) and a regular ring of n nodes of the radius in the
// plane z = 0, the n cells around the leg between the apexes, linked; every node
// interior with the scale.
inline void make_bipyramid(CompMesh& mesh, int n, double radius, double height, double scale) {
    mesh.select_basis(3, 1, 0);
    mesh.new_node({0, 0, height}, 0);
    mesh.new_node({0, 0, -height}, 0);
    for (int i = 0; i < n; ++i)
        mesh.new_node({radius * std::cos(2 * M_PI * i / n), radius * std::sin(2 * M_PI * i / n), 0}, 0);
    for (int i = 1; i <= n; ++i) upright_cell(mesh, kTop, kBottom, ring_node(i), ring_node(i % n + 1));
    mesh.resolve_nabors3(0);
    for (int k = 1; k <= mesh.nnodes; ++k) mesh.nodescale[k] = scale;
}

// The octahedron of the unit vertices cut into eight cells around its centre, node 7
// of block 1; every scale 1.
inline void make_octahedron_star(CompMesh& mesh) {
    mesh.select_basis(3, 1, 0);
    const DPoint3 corners[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const DPoint3& p : corners) mesh.new_node(p, 0);
    const int centre = mesh.new_node({0, 0, 0}, 1);
    for (int x : {1, 2})
        for (int y : {3, 4})
            for (int z : {5, 6}) upright_cell(mesh, centre, x, y, z);
    mesh.resolve_nabors3(0);
    for (int k = 1; k <= mesh.nnodes; ++k) mesh.nodescale[k] = 1;
    for (int k = 1; k <= 6; ++k) mesh.nodekind[k] = NodeKind::Face;
}

// A grid of n cubes a side over the unit box (its domain), linked; the interior
// nodes moved at random by up to jitter times the spacing and numbered in block 1,
// every scale the spacing.
inline void make_jittered_cube(CompMesh& mesh, Domain* box, int n, double jitter, unsigned seed = 11) {
    tet_test::make_cube_grid(mesh, n);
    mesh.domain = box;
    mesh.resolve_nabors3(0);
    const double h = 1.0 / n;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-jitter * h, jitter * h);
    for (int k = 1; k <= mesh.nnodes; ++k) {
        mesh.nodescale[k] = h;
        if (mesh.nodekind[k] != NodeKind::Interior) continue;
        mesh.nbdid[k] = 1;
        mesh.pos[k].x += offset(random);
        mesh.pos[k].y += offset(random);
        mesh.pos[k].z += offset(random);
    }
}

// The dihedral angle, in degrees, at the leg (p, q) of the tetrahedron (p, q, r, s).
inline double dihedral(const DPoint3& p, const DPoint3& q, const DPoint3& r, const DPoint3& s) {
    auto sub = [](const DPoint3& a, const DPoint3& b) { return DPoint3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto cross = [](const DPoint3& a, const DPoint3& b) {
        return DPoint3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto dot = [](const DPoint3& a, const DPoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const DPoint3 axis = sub(q, p);
    const DPoint3 n1 = cross(axis, sub(r, p)), n2 = cross(axis, sub(s, p));
    const double c = dot(n1, n2) / std::sqrt(dot(n1, n1) * dot(n2, n2));
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180 / M_PI;
}

// The figures the clean-up must not make worse.
struct Quality {
    int cells = 0;
    double smallest_dihedral = 180;   // degrees
    double largest_ratio = 0;         // TetQuality's Ratio, 3 for a regular cell
    double below_10 = 0;              // share of cells with a dihedral angle below 10 degrees
    double volume = 0;
    bool all_positive = true;
};

inline Quality quality_of(const CoreMesh& mesh) {
    Quality q;
    int thin = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        ++q.cells;
        const DPoint3 v[4] = {mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                              mesh.pos[mesh.nodix(c, 4)]};
        const double volume = mesh.cell_volume3(c);
        q.volume += volume;
        q.all_positive = q.all_positive && volume > 0;
        TetQuality t;
        q.largest_ratio = std::max(q.largest_ratio, t.compute(v[0], v[1], v[2], v[3]));
        double smallest = 180;
        const int legs[6][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}, {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
        for (const auto& l : legs) smallest = std::min(smallest, dihedral(v[l[0]], v[l[1]], v[l[2]], v[l[3]]));
        q.smallest_dihedral = std::min(q.smallest_dihedral, smallest);
        thin += smallest < 10;
    }
    q.below_10 = q.cells > 0 ? static_cast<double>(thin) / q.cells : 0;
    return q;
}

}  // namespace cleanup_test
