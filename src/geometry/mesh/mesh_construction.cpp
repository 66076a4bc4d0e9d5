// The cells of a 1D mesh from its laid-out boundary nodes, and the curved-boundary
// midpoints of a 2D mesh: every side on a curved domain edge bulges from its chord to
// the curve, so that cells of a curved geometry basis follow the boundary.
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"

void CompMesh::oned_cells() {
    TRACE_OWNED("CompMesh::oned_cells", thread);
    set_basis(1, run() ? run()->active_order : order, gorder);
    const int edges = domain ? domain->edges.count() : 0;
    for (int e = 1; e <= edges && e <= enodelist.length(); ++e) {
        const LVector& nodes = enodelist[e];
        const int region = domain->edges[e].leftregion;
        for (int i = 2; i <= nodes.length(); ++i) new_cell1d(nodes[i - 1], nodes[i], region);
    }
    resolve_nabors1();
    build_side_lists(false);
    if (domain && domain->jump_joints.length() > 0) split_jumps();
    // The joints are paired; the assembly does not couple periodic points yet.
    if (domain && domain->periodic_count() > 0) fatal_error("Periodic boundaries are not available in this build.");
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
