// A plane front over a computational mesh, as the region driver leaves it before it
// grows the front: a run that stops at a pause (a batch child), a one-region domain with
// the flat surface of phoney_sheets, an evaluator of the calling thread, and loops of
// border nodes, each a mesh node of the mesh's scale with its front node and a domain
// edge per segment (region 1 on the left) whose node list is the segment's two nodes.
// The size everywhere is the mesh's default spacing, or the border spacing grown with
// the distance when the border scales are smaller.
#pragma once

#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/meshgen/plane_front.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace front_test {

class PlaneFront {
public:
    explicit PlaneFront(double spacing)
        : run(std::make_unique<PDEData>(nullptr, BString("front"), BString("/tmp/"), 1, true)),
          mesh(&run, true, false),
          domain(run.get()),
          taken(-1),
          evaluator(taken.get()) {
        init_mesh_tables_once();
        mesh.select_basis(2, 1, 0);
        mesh.default_spacing = spacing;
        domain.regions.new_region(includereg, 0, 1);
        domain.phoney_sheets();
        evaluator.unload_cell();
        mesher = std::make_unique<NodeFront2d>(&run, &mesh, &domain, 0, 0);
        mesher->surface_fn = domain.sheetreg[1];
        mesher->surface_grad = domain.gradsheet[1];
        mesher->surface_curv = domain.curvsheet[1];
        mesh.borders.Resize(1, 1);
    }

    // A loop of border nodes with the region on its left, each of the given scale; the
    // front nodes of the loop, in order.
    std::vector<int> add_loop(const std::vector<DPoint2>& points, double scale) {
        FrontMesh& f = *mesher->front;
        std::vector<int> nodes, joints;
        for (const DPoint2& p : points) {
            DPoint3 at{p.x, p.y, 0};
            int m = mesh.new_node(at, 1);
            mesh.nodekind[m] = NodeKind::Edge;
            mesh.nodescale[m] = scale;
            mesh.borders[1].push(m, scale);
            int n = f.new_node(at, 0);
            f.parent[n] = m;
            f.nodescale[n] = scale;
            nodes.push_back(n);
            joints.push_back(domain.joints.append_joint(at, domain.bounds, 0));
        }
        for (size_t k = 0; k < nodes.size(); ++k) {
            int a = nodes[k], b = nodes[(k + 1) % nodes.size()];
            int s = f.new_frontcell();
            f.nodix(s, 1) = a;
            f.nodix(s, 2) = b;
            f.new_nodecell(a, s);
            f.new_nodecell(b, s);
            int e = Edge::new_edge(domain.edges, joints[k], joints[(k + 1) % nodes.size()], "");
            domain.edges[e].leftregion = 1;
            mesh.enodelist.Resize(e, e);
            mesh.enodelist[e].resize(0);
            mesh.enodelist[e].push(f.parent[a]);
            mesh.enodelist[e].push(f.parent[b]);
        }
        f.resolve_nabors1();
        mesher->domain_size = domain.bounds.max_range;
        mesher->node_resize();
        return nodes;
    }

    bool grow() { return mesher->growfront2("front", 1, evaluator); }

    std::unique_ptr<PDEData> run;
    CompMesh mesh;
    Domain domain;
    EvaluatorScope taken;
    Evaluator& evaluator;
    std::unique_ptr<NodeFront2d> mesher;
};

// The coordinates of a point, for comparisons.
inline std::vector<double> xyz(const DPoint3& p) { return {p.x, p.y, p.z}; }
inline std::vector<double> xy(const DPoint2& p) { return {p.x, p.y}; }
using Coords = std::vector<double>;

// Twice the signed area of mesh cell c in the plane.
inline double twice_area(const CoreMesh& mesh, int c) {
    const DPoint3& p = mesh.pos[mesh.nodix(c, 1)];
    const DPoint3& q = mesh.pos[mesh.nodix(c, 2)];
    const DPoint3& r = mesh.pos[mesh.nodix(c, 3)];
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// The vertex triples of the live cells, each rotated to start at its smallest node.
inline std::vector<std::vector<int>> triangles(const CoreMesh& mesh) {
    std::vector<std::vector<int>> out;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        std::vector<int> t{mesh.nodix(c, 1), mesh.nodix(c, 2), mesh.nodix(c, 3)};
        while (t[0] != std::min({t[0], t[1], t[2]})) t = {t[1], t[2], t[0]};
        out.push_back(t);
    }
    return out;
}

}  // namespace front_test
