// The cells of a 1D mesh from its laid-out boundary nodes, tied across its periodic
// points, and the curved-boundary midpoints of a 2D mesh: every side on a curved domain
// edge bulges from its chord to the curve, so that cells of a curved geometry basis
// follow the boundary.
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"

namespace {

// The end side of a 1D mesh at domain joint j, with its cell and the cell's local side
// there; false when no live cell ends at the joint.
bool joint_side(const CompMesh& mesh, int j, int& side, int& cell, int& local) {
    for (int s = 1; s <= mesh.nsides; ++s) {
        if (!(mesh.sideflags[s] & SideFlag::LIVE) || mesh.sidekind[s] != NodeKind::Joint || mesh.sbdid[s] != j)
            continue;
        cell = mesh.sidecells(s, 1);
        for (int k = 1; k <= 2 && cell > 0; ++k)
            if (mesh.sidix(cell, k) == s) {
                side = s;
                local = k;
                return true;
            }
    }
    return false;
}

}  // namespace

// The end points of every periodic joint pair of a 1D mesh: the cell at the image
// joint and the cell at the master joint link each other with negated neighbours
// across their end sides, which become mutual side images, as the sides of a 2D
// periodic edge pair are.
void pair_periodic_points(CompMesh& mesh) {
    const Domain& domain = *mesh.domain;
    mesh.periodic = true;
    if (mesh.sideimage.length() < mesh.nsides) mesh.sideimage.resize(mesh.nsides, mesh.maxsides);
    for (int m = 1; m <= domain.plist.count(); ++m) {
        const IntPairList& pairs = domain.plist[m].jointpairs;
        for (int i = 1; i <= pairs.count(); ++i) {
            int t = 0, p = 0, kp = 0, s = 0, c = 0, kc = 0;
            if (!joint_side(mesh, pairs[i].key, t, p, kp) || !joint_side(mesh, pairs[i].value, s, c, kc))
                exec_error("No Periodic Image of point");
            mesh.nabor(c, kc) = -p;
            mesh.nabor(p, kp) = -c;
            mesh.sideimage[s] = t;
            mesh.sideimage[t] = s;
            mesh.add_sidecell(s, -p);
            mesh.add_sidecell(t, -c);
        }
    }
}

void CompMesh::oned_cells() {
    TRACE_OWNED("CompMesh::oned_cells", thread);
    set_basis(1, run() ? run()->active_order : order, gorder);
    const int edges = domain ? domain->edges.count() : 0;
    for (int e = 1; e <= edges && e <= enodelist.length(); ++e) {
        const LVector& nodes = enodelist[e];
        const int region = domain->edges[e].leftregion;
        // Every cell runs towards increasing x, however the region was given, so that
        // the two cells at a node always meet end to start.
        const bool backwards = nodes.length() >= 2 && pos[nodes[nodes.length()]].x < pos[nodes[1]].x;
        for (int i = 2; i <= nodes.length(); ++i) {
            if (backwards) new_cell1d(nodes[i], nodes[i - 1], region);
            else new_cell1d(nodes[i - 1], nodes[i], region);
        }
    }
    resolve_nabors1();
    build_side_lists(false);
    if (domain && domain->jump_joints.length() > 0) split_jumps();
    if (domain && domain->periodic_count() > 0) pair_periodic_points(*this);
}

void CompMesh::midsides2() {
    TRACE_OWNED("CompMesh::midsides2", thread);
    if (!domain || !validsides || !curved || bulge.length() < nsides) return;
    for (int c = 1; c <= ncells; ++c) {
        if (!(cellflags[c] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 3; ++k) {
            const int s = sidix(c, k);
            if (s <= 0 || sidekind[s] != NodeKind::Edge) continue;
            const int e = sbdid[s];
            if (e <= 0 || e > domain->edges.count()) continue;
            // Each side once: from its only cell, or from the lower-numbered of two.
            const int across = nabor(c, k);
            if (across != 0 && across <= c) continue;
            const Edge& edge = domain->edges[e];
            if (edge.shape == shape_line) continue;
            int p = 0, q = 0;
            cell_side_vertices(p, q, c, k);
            DPoint3 middle{(pos[p].x + pos[q].x) / 2, (pos[p].y + pos[q].y) / 2, (pos[p].z + pos[q].z) / 2};
            DPoint2 on_curve{middle.x, middle.y};
            edge.project_point(on_curve);
            bulge[s] = DPoint3{on_curve.x - middle.x, on_curve.y - middle.y, -middle.z};
        }
    }
}
