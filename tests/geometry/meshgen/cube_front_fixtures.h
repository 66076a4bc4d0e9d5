// The 3D front driver on hand-made shells: a run that stops at a pause, a computational
// mesh that keeps node scales and side tags, an evaluator without formulas, and a
// NodeFront3d whose front is a convex shell (the surface of a box cut into squares of
// two triangles, a sphere) with each face turned inwards, each node a mesh node of the
// shell's scale on the region's border.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/bstring.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/meshgen/node_front3d.h"
#include "run/pde_data.h"
#include "geometry/meshgen/front_shell_fixtures.h"

namespace front_test {

// No sizing formulas: nothing is evaluated.
class NoFormulas : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override { return 0; }
};

// The surface of the box [0, X] x [0, Y] x [0, Z] with counts[axis] squares along each
// axis, each cut in two; sides receives the side of the box (1 to 6: x = 0, x = X,
// y = 0, ...) of each triangle.
inline Shell box_shell(std::array<int, 3> counts, std::array<double, 3> extents, std::vector<int>& sides) {
    Shell shell;
    std::map<std::array<int, 3>, int> numbers;
    auto node = [&](std::array<int, 3> ijk) {
        auto [it, fresh] = numbers.emplace(ijk, 0);
        if (fresh) {
            DPoint3 at{};
            double* xyz[3] = {&at.x, &at.y, &at.z};
            for (int a = 0; a < 3; ++a) *xyz[a] = extents[a] * ijk[a] / counts[a];
            shell.nodes.push_back(at);
            it->second = static_cast<int>(shell.nodes.size());
        }
        return it->second;
    };
    int side = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int level : {0, counts[axis]}) {
            ++side;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int i = 0; i < counts[u]; ++i)
                for (int j = 0; j < counts[v]; ++j) {
                    auto corner = [&](int a, int b) {
                        std::array<int, 3> ijk{};
                        ijk[axis] = level;
                        ijk[u] = a;
                        ijk[v] = b;
                        return node(ijk);
                    };
                    const int p = corner(i, j), q = corner(i + 1, j), r = corner(i + 1, j + 1), s = corner(i, j + 1);
                    shell.faces.push_back({p, q, r});
                    shell.faces.push_back({p, r, s});
                    sides.push_back(side);
                    sides.push_back(side);
                }
        }
    return shell;
}

// The cube [0, size]^3 with n x n squares a face.
inline Shell cube_shell(int n, double size, std::vector<int>& sides) {
    return box_shell({n, n, n}, {size, size, size}, sides);
}

// A NodeFront3d whose front is a convex shell turned inwards, every node of the scale.
class ShellFront {
public:
    // tags: the face tags, one a face (none: every tag 0); orient: turn each face to the
    // shell's centre (else the faces are taken as they are).
    ShellFront(const Shell& shell, double scale, double domain_size, const std::vector<int>& tags = {},
               bool orient = true)
        : run(std::make_unique<PDEData>(nullptr, BString("front"), BString("/tmp/"), 1, true)),
          mesh(&run, true, false) {
        init_mesh_tables_once();
        mesh.select_basis(3, 1, 0);
        mesh.has_sbdid_tags = true;
        mesh.default_spacing = domain_size;
        filler = std::make_unique<NodeFront3d>(&run, &mesh, nullptr, true, domain_size, 0);
        build(shell, scale, tags, orient);
    }

    bool grow() { return filler->growfront3("shell", 1, 1, evaluator); }

    // The region's clean-up after its fill as the layer mesher runs it: the new cells
    // linked to their neighbours first. The passes used.
    int clean_up() {
        mesh.resolve_nabors3(1);
        return filler->relax_hooks3(1);
    }

    FrontMesh& front() { return *filler->front; }

    int live_front_nodes() {
        int live = 0;
        for (int k = 1; k <= front().nnodes; ++k) live += (front().nodeflags[k] & NodeFlag::LIVE) != 0;
        return live;
    }

    // What growfront3 prepares before its passes, for calling the front's steps alone:
    // the border list and boxes, face records and vertex data (the default spacing).
    void prepare() {
        filler->build_border_scales(1);
        filler->build_border_boxes(1);
        FrontMesh& f = front();
        f.node_resize();
        f.cell_resize();
        for (int c = 1; c <= f.ncells; ++c) f.face_data(c);
        for (int k = 1; k <= f.nnodes; ++k) f.vertex_data(k);
    }

    std::unique_ptr<PDEData> run;
    CompMesh mesh;
    NoFormulas evaluator;
    std::unique_ptr<NodeFront3d> filler;
    std::vector<std::array<int, 3>> shell;   // the shell triangles on mesh nodes

private:
    void build(const Shell& s, double scale, const std::vector<int>& tags, bool orient) {
        FrontMesh& f = front();
        for (const DPoint3& at : s.nodes) {
            const int m = mesh.new_node(at, 0);
            mesh.nodescale[m] = scale;
            const int k = f.new_node(at, 0);
            f.node_resize();
            f.parent[k] = m;
            f.nodescale[k] = scale;
            filler->border_bits.resize(m, m + 64);
            filler->border_bits.set(m);
        }
        const DPoint3 centre = centre_of(s);
        for (auto [p, q, r] : s.faces) {
            DPoint3 normal;
            triangle_normal(normal, f.pos[p], f.pos[q], f.pos[r]);
            if (orient && point_math::dot(normal, point_math::sub(centre, f.pos[p])) < 0) std::swap(q, r);
            f.new_cell2d(p, q, r, 1);
            shell.push_back({f.parent[p], f.parent[q], f.parent[r]});
        }
        f.resolve_nabors2();
        f.node_resize();
        f.cell_resize();
        for (int c = 1; c <= f.ncells && c <= static_cast<int>(tags.size()); ++c) f.facetag[c] = tags[c - 1];
    }
};

}  // namespace front_test
