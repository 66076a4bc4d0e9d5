// Tetrahedral meshes for the mesh tests: the box [0,1]^3 as a 3D domain (eight joints,
// twelve edges, faces 1 to 6 on x = 0, x = 1, y = 0, y = 1, z = 0, z = 1, one region),
// and a k x k x k grid of cubes over it, each cube cut into the six tetrahedra around
// its diagonal from its lowest to its highest corner, with every node's boundary kind
// and id. Fixture K6 is the grid of one cube: 8 nodes, 6 cells.
#pragma once

#include <array>
#include <memory>

#include "geometry/domain/domain.h"
#include "geometry/mesh/core_mesh.h"

namespace tet_test {

// Joint of corner (x, y, z), each 0 or 1.
constexpr int box_joint(int x, int y, int z) { return 1 + x + 2 * y + 4 * z; }
// Edges along x at (y, z), along y at (x, z), along z at (x, y).
constexpr int x_edge(int y, int z) { return 1 + y + 2 * z; }
constexpr int y_edge(int x, int z) { return 5 + x + 2 * z; }
constexpr int z_edge(int x, int y) { return 9 + x + 2 * y; }
// Face of coordinate axis (0 x, 1 y, 2 z) at side 0 or 1.
constexpr int box_face(int axis, int side) { return 1 + 2 * axis + side; }

inline std::unique_ptr<Domain> box_domain() {
    auto d = std::make_unique<Domain>(nullptr);
    d->dim = 3;
    for (int z = 0; z <= 1; ++z)
        for (int y = 0; y <= 1; ++y)
            for (int x = 0; x <= 1; ++x) d->joints.new_joint(DPoint3{1.0 * x, 1.0 * y, 1.0 * z}, 0);
    auto edge = [&](int j1, int j2, int f1, int f2) {
        int e = Edge::new_edge(d->edges, j1, j2, nullptr);
        d->joints[j1].edges.push(e);
        d->joints[j2].edges.push(e);
        d->edges[e].faces.push(f1);
        d->edges[e].faces.push(f2);
    };
    for (int z = 0; z <= 1; ++z)
        for (int y = 0; y <= 1; ++y) edge(box_joint(0, y, z), box_joint(1, y, z), box_face(1, y), box_face(2, z));
    for (int z = 0; z <= 1; ++z)
        for (int x = 0; x <= 1; ++x) edge(box_joint(x, 0, z), box_joint(x, 1, z), box_face(0, x), box_face(2, z));
    for (int y = 0; y <= 1; ++y)
        for (int x = 0; x <= 1; ++x) edge(box_joint(x, y, 0), box_joint(x, y, 1), box_face(0, x), box_face(1, y));
    int region = d->regions.new_region(includereg, 0, 1);
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side <= 1; ++side) {
            int f = d->faces.new_face(face_patch);
            d->faces[f].lreg = region;
            d->regions[region].faces.push(f);
            int loop = d->loops.new_loop();
            d->faces[f].loops.push(loop);
            for (int e = 1; e <= d->edges.count(); ++e)
                if (d->edges[e].faces.find(f)) d->loops.add_edge(loop, e);
        }
    for (int j = 1; j <= 8; ++j)
        for (int e : d->joints[j].edges)
            for (int f : d->edges[e].faces) d->joints[j].faces.find_or_push(f);
    return d;
}

// The kind and id of grid point (i, j, k) of a grid of n cubes a side.
inline void classify_node(CoreMesh& mesh, int node, int i, int j, int k, int n) {
    const int at[3] = {i, j, k};
    int on = 0;
    int free_axis = -1;
    int face = 0;
    for (int a = 0; a < 3; ++a) {
        if (at[a] == 0 || at[a] == n) {
            ++on;
            face = box_face(a, at[a] == n);
        } else {
            free_axis = a;
        }
    }
    auto side = [&](int a) { return at[a] == n ? 1 : 0; };
    if (on == 3) {
        mesh.nodekind[node] = NodeKind::Joint;
        mesh.nbdid[node] = box_joint(side(0), side(1), side(2));
    } else if (on == 2) {
        mesh.nodekind[node] = NodeKind::Edge;
        mesh.nbdid[node] = free_axis == 0 ? x_edge(side(1), side(2))
                           : free_axis == 1 ? y_edge(side(0), side(2))
                                            : z_edge(side(0), side(1));
    } else if (on == 1) {
        mesh.nodekind[node] = NodeKind::Face;
        mesh.nbdid[node] = face;
    }
}

// The grid point (i, j, k) of a grid of n cubes a side.
constexpr int grid_node(int i, int j, int k, int n) { return 1 + i + (n + 1) * (j + (n + 1) * k); }

// Nodes and cells only (no neighbours, sides or legs); the 3D basis of the order.
inline void make_cube_grid(CoreMesh& mesh, int n, int order = 1) {
    mesh.select_basis(3, order, 0);
    const double h = 1.0 / n;
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                int node = mesh.new_node(DPoint3{i * h, j * h, k * h}, 0);
                classify_node(mesh, node, i, j, k, n);
            }
    // The six paths from the low corner to the high one, one axis step at a time.
    static constexpr std::array<std::array<int, 3>, 6> kPaths = {
        {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (const auto& path : kPaths) {
                    int at[3] = {i, j, k};
                    int v[4];
                    v[0] = grid_node(at[0], at[1], at[2], n);
                    for (int s = 0; s < 3; ++s) {
                        ++at[path[s]];
                        v[s + 1] = grid_node(at[0], at[1], at[2], n);
                    }
                    if (CoreMesh::tet_volume(mesh.pos[v[0]], mesh.pos[v[1]], mesh.pos[v[2]], mesh.pos[v[3]]) < 0)
                        std::swap(v[2], v[3]);
                    mesh.new_cell3d(v[0], v[1], v[2], v[3], 1);
                }
}

// The grid on the box domain, linked, with its sides and legs (reference nodes kept).
inline void make_linked_grid(CoreMesh& mesh, Domain* domain, int n, int order = 1) {
    make_cube_grid(mesh, n, order);
    mesh.domain = domain;
    mesh.resolve_nabors3(0);
    mesh.build_side_lists(false);
    mesh.build_leg_lists(true);
    mesh.bounding_box();
}

// The K6 node of corner (x, y, z).
constexpr int k6_node(int x, int y, int z) { return grid_node(x, y, z, 1); }

// The sum of the cell volumes of the live cells.
inline double live_volume(const CoreMesh& mesh) {
    double sum = 0;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (mesh.cellflags[c] & CellFlag::LIVE) sum += mesh.cell_volume3(c);
    return sum;
}

inline int live_count(const BVector& flags, int n, int live) {
    int count = 0;
    for (int i = 1; i <= n; ++i) count += (flags[i] & live) != 0;
    return count;
}

}  // namespace tet_test
