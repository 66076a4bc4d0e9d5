// Closed triangle fronts for the front tests: a shell of nodes and triangles copied into
// a FrontMesh whose nodes stand for the nodes of a target mesh at the same places, each
// face oriented with its normal into the shell (towards the part still to mesh) and
// tagged with its number, the face records and rings built as a creator builds them.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/front_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/mesh/tet_fixtures.h"

namespace front_test {

struct Shell {
    std::vector<DPoint3> nodes;
    std::vector<std::array<int, 3>> faces;   // 1-based node numbers
};

inline Shell tetrahedron() {
    return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 2, 3}, {1, 2, 4}, {2, 3, 4}, {1, 3, 4}}};
}

// (1,0,0), (-1,0,0), (0,1,0), (0,-1,0), (0,0,1), (0,0,-1).
inline Shell octahedron() {
    Shell s{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, {}};
    for (int x : {1, 2})
        for (int y : {3, 4})
            for (int z : {5, 6}) s.faces.push_back({x, y, z});
    return s;
}

// The unit cube whose twelve triangles are the boundary faces of K6 (one cube cut into
// six tetrahedra about its diagonal).
inline Shell k6_cube() {
    Shell s;
    for (int z = 0; z <= 1; ++z)
        for (int y = 0; y <= 1; ++y)
            for (int x = 0; x <= 1; ++x) s.nodes.push_back(DPoint3{1.0 * x, 1.0 * y, 1.0 * z});
    mesh_test::TestMesh k6;
    tet_test::make_cube_grid(k6, 1);
    k6.resolve_nabors3(0);
    for (int c = 1; c <= k6.ncells; ++c)
        for (int k = 1; k <= 4; ++k)
            if (k6.nabor(c, k) <= 0) {
                int a, b, d;
                k6.cell_face_vertices(a, b, d, c, k);
                s.faces.push_back({a, b, d});
            }
    return s;
}

inline DPoint3 centre_of(const Shell& shell) {
    DPoint3 sum{0, 0, 0};
    for (const DPoint3& p : shell.nodes) sum = point_math::add(sum, p);
    return point_math::scaled(sum, 1.0 / static_cast<double>(shell.nodes.size()));
}

// A unit sphere of rings x segments quadrilaterals cut in two, with a fan at each pole:
// 2 segments (rings - 1) faces.
inline Shell sphere(int rings, int segments) {
    Shell s;
    s.nodes.push_back({0, 0, 1});
    for (int r = 1; r < rings; ++r)
        for (int k = 0; k < segments; ++k) {
            const double theta = 3.141592653589793 * r / rings, phi = 2 * 3.141592653589793 * k / segments;
            s.nodes.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)});
        }
    s.nodes.push_back({0, 0, -1});
    const int south = static_cast<int>(s.nodes.size());
    auto at = [&](int r, int k) { return 2 + (r - 1) * segments + k % segments; };
    for (int k = 0; k < segments; ++k) {
        s.faces.push_back({1, at(1, k), at(1, k + 1)});
        s.faces.push_back({south, at(rings - 1, k + 1), at(rings - 1, k)});
        for (int r = 1; r + 1 < rings; ++r) {
            s.faces.push_back({at(r, k), at(r + 1, k), at(r + 1, k + 1)});
            s.faces.push_back({at(r, k), at(r + 1, k + 1), at(r, k + 1)});
        }
    }
    return s;
}

// Two copies of the unit tetrahedron, the second moved along x by shift, each face
// already turned inwards.
inline Shell two_tetrahedra(double shift) {
    Shell s;
    for (double x0 : {0.0, shift}) {
        const int base = static_cast<int>(s.nodes.size());
        for (const DPoint3& p : {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}, DPoint3{0, 0, 1}})
            s.nodes.push_back(DPoint3{p.x + x0, p.y, p.z});
        for (std::array<int, 3> f : {std::array<int, 3>{1, 2, 3}, {1, 4, 2}, {1, 3, 4}, {2, 4, 3}})
            s.faces.push_back({f[0] + base, f[1] + base, f[2] + base});
    }
    return s;
}

// A front on the shell's nodes and faces with the target's nodes at the same places
// (target node n for front node n), the target keeping side tags; orient turns each
// face towards the shell's centre.
inline void fill_front(FrontMesh& front, CompMesh& target, const Shell& shell, bool orient = true) {
    target.select_basis(3, 1, 0);
    target.has_sbdid_tags = true;
    target.default_spacing = 1;
    for (const DPoint3& p : shell.nodes) target.new_node(p, 0);
    front.target = &target;
    front.select_basis(2, 1, 0);
    front.region = 1;
    for (int n = 1; n <= static_cast<int>(shell.nodes.size()); ++n) front.parent[front.new_node(shell.nodes[n - 1], 0)] = n;
    const DPoint3 centre = centre_of(shell);
    for (auto [p, q, r] : shell.faces) {
        DPoint3 normal;
        triangle_normal(normal, front.pos[p], front.pos[q], front.pos[r]);
        if (orient && point_math::dot(normal, point_math::sub(centre, front.pos[p])) < 0) std::swap(q, r);
        front.new_cell2d(p, q, r, 1);
    }
    front.resolve_nabors2();
    front.node_resize();
    front.cell_resize();
    for (int f = 1; f <= front.ncells; ++f) {
        front.facetag[f] = f;
        front.face_data(f);
    }
    for (int n = 1; n <= front.nnodes; ++n) front.rebuild_vertex(n);
}

// The target as the mesher leaves it: neighbours, sides and legs, then the check.
inline const char* checked(CompMesh& target) {
    target.resolve_nabors3(0);
    target.build_side_lists(false);
    target.build_leg_lists(true);
    return target.check_mesh("shell", 319);
}

}  // namespace front_test
