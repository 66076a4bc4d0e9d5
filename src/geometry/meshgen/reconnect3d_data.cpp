// Reconnection data of a tetrahedral mesh: the quality record of every cell, the node
// scales the evaluators read, and the border spacing lists of the regions from the
// legs on the domain faces, limited where a face curves strongly.
#include <algorithm>
#include <cmath>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {

constexpr double kNoSpacing = 1e37;
constexpr double kRegularTetVolume = 0.11785;   // volume of the regular tetrahedron of edge 1
constexpr double kTinyMeasure = 1e-37;

bool reconnection_enabled(const PDEData* run) {
    return run && run->parse_link && run->parse_link->record().reconnect.enabled;
}

// The spacing a curved leg allows at its ends: BULGESCALE / 2 x L^2 / G, G the part of
// the bulge across the leg, which follows the radius of the face's curve; none for a leg
// that bulges no more than the point tolerance.
double bulge_limit(const CompMesh& mesh, int g, const DPoint3& a, const DPoint3& b, double bulgescale) {
    if (!(mesh.legflags[g] & LegFlag::WARPED) || g > mesh.bulge.length()) return kNoSpacing;
    const DPoint3 d = point_math::sub(b, a);
    const double length = point_math::norm(d);
    if (length <= 0) return kNoSpacing;
    const double across = point_math::norm(point_math::cross(mesh.bulge[g], point_math::scaled(d, 1 / length)));
    const double tolerance = mesh.domain ? mesh.domain->bounds.fuzz : 0;
    if (across <= tolerance) return kNoSpacing;
    return 0.5 * bulgescale * length * length / across;
}

bool region_bounded_by(const Region& region, int face) {
    for (int f : region.faces)
        if (f == face || f == -face) return true;
    return false;
}

bool curved_face(const Domain& domain, int f) { return f >= 1 && f <= domain.faces.count() && domain.faces[f].curve; }
bool curved_edge(const Domain& domain, int e) {
    return e >= 1 && e <= domain.edges.count() && (domain.edges[e].flags & edge_curve);
}

}  // namespace

void CompMesh::prepare_reconnect_3d(PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_3d::prepare_reconnect_3d", thread);
    if (!domain) return;
    build_fleglist();
    build_enodelist();
    build_fnodelist();
    const PDEData* job = run();
    const double bulgescale = job ? job->bulgescale : 0.1;
    const int regions = domain->regions.count();
    borders.Resize(regions, regions);
    for (int r = 1; r <= regions; ++r) borders[r].resize(0, borders[r].capacity());

    std::vector<double> spacing(static_cast<size_t>(nnodes) + 1, kNoSpacing);
    std::vector<char> marked(static_cast<size_t>(nnodes) + 1, 0);
    std::vector<int> face_nodes;
    for (int f = 1; f <= domain->faces.count() && f <= fleglist.length(); ++f) {
        face_nodes.clear();
        for (int g : fleglist[f]) {
            int a = 0, b = 0;
            leg_vertices(a, b, g);
            if (a <= 0 || b <= 0) continue;
            const double limit = bulge_limit(*this, g, pos[a], pos[b], bulgescale);
            spacing[a] = std::min(spacing[a], std::min(border_feature(a, evaluator), limit));
            spacing[b] = std::min(spacing[b], std::min(border_feature(b, evaluator), limit));
            for (int n : {a, b}) {
                if (marked[n]) continue;
                marked[n] = 1;
                face_nodes.push_back(n);
            }
        }
        for (int r = 1; r <= regions; ++r) {
            if (!region_bounded_by(domain->regions[r], f)) continue;
            for (int n : face_nodes) borders[r].push(n, spacing[n]);
        }
        for (int n : face_nodes) marked[n] = 0;
    }
    for (int r = 1; r <= regions; ++r) build_border_boxes(r);
    borders_boxed = true;
    // The node scales of the passes search the lists through their bucket grids, made
    // again here because the motion moved the border nodes since the last call.
    border_indexes.resize(static_cast<size_t>(regions) + 1);
    for (int r = 1; r <= regions; ++r) build_border_index(borders[r], border_indexes[static_cast<size_t>(r)]);
}

void CompMesh::prepare_cells_3d(PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_3d::prepare_cells_3d", thread);
    if (!reconnection_enabled(run()) || dim == 1) return;
    spheres.create(ncells, maxcells, "spheres");
    for (int c = 1; c <= ncells; ++c)
        if (cellflags[c] & CellFlag::LIVE) get_cell_reconnect_data_3d(c, evaluator);
}

void CompMesh::get_cell_reconnect_data_3d(int c, PlanEvaluator& evaluator) {
    if (!(cellflags[c] & CellFlag::LIVE) || !region_reconnects(c, 0)) return;
    if (c > spheres.length()) spheres.resize(c, std::max(c, maxcells));
    const int v[4] = {nodix(c, 1), nodix(c, 2), nodix(c, 3), nodix(c, 4)};
    spheres[c].compute(pos[v[0]], pos[v[1]], pos[v[2]], pos[v[3]]);
    for (int n : v) update_nodescale(n, evaluator);

    // With CELLSCALE the error estimate limits the scales: a cell far over the spatial
    // error limit asks for vertices closer than its present size.
    const PDEData* job = run();
    if (!job->cellscale_given) return;
    const double errlim = job->xerrlim > 0 ? job->xerrlim : job->errlim;
    const double size = std::cbrt(std::fabs(spheres[c].Vol) / kRegularTetVolume);
    const double estimate = c <= measure.length() ? measure[c] : 0;
    const double limit = size * errlim / std::max(kTinyMeasure, estimate) * job->cellscale;
    for (int n : v) nodescale[n] = std::min(nodescale[n], limit);
}

const TetQuality& CompMesh::quality_of(int c) {
    // A cell of a region that does not reconnect has no record from the passes.
    if (c > spheres.length()) {
        spheres.resize(c, std::max(c, maxcells));
        spheres[c].compute(pos[nodix(c, 1)], pos[nodix(c, 2)], pos[nodix(c, 3)], pos[nodix(c, 4)]);
    }
    return spheres[c];
}

double CompMesh::get_max_ratio(const LVector& cells, double& longest) const {
    double ratio = 0;
    longest = 0;
    for (int c : cells) {
        if (c < 1 || c > spheres.length()) continue;
        const TetQuality& q = spheres[c];
        ratio = std::max(ratio, q.Ratio);
        for (int k = 1; k <= TetQuality::kEdges; ++k) longest = std::max(longest, q.edge[k]);
    }
    return ratio;
}

bool CompMesh::node_on_curved_boundary(int node, int& boundary_id) const {
    boundary_id = nbdid[node];
    if (!domain) return false;
    const int id = nbdid[node];
    switch (nodekind[node]) {
        case NodeKind::Face: return curved_face(*domain, id);
        case NodeKind::Edge: return curved_edge(*domain, id);
        case NodeKind::Joint: {
            if (id < 1 || id > domain->joints.count()) return false;
            const Joint& joint = domain->joints[id];
            for (int f : joint.faces)
                if (curved_face(*domain, f)) return true;
            for (int e : joint.edges)
                if (curved_edge(*domain, e)) return true;
            return false;
        }
        default: return false;
    }
}
