// Reconnection data of a 2D mesh: the cells' metrics, reference areas and the border
// spacing lists.
#include <algorithm>
#include <cmath>
#include <vector>

#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/reconnect_ops.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/reconnect_motion.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {

constexpr double kNoSpacing = 1e37;
constexpr double kEquilateralShare = 0.21650635;   // sqrt(3)/8: area = share x size^2
constexpr double kTinyMeasure = 1e-37;

bool reconnection_enabled(const PDEData* run) {
    return run && run->parse_link && run->parse_link->record().reconnect.enabled;
}

// The run's per-region switch vector of a reconnect_op code; 0 gives the regions with
// any of them.
const BVector& region_switches(const PDEData& run, int op) {
    switch (op) {
        case reconnect_op::swap: return run.swaplegs;
        case reconnect_op::split: return run.splitlegs;
        case reconnect_op::insert: return run.insertnodes;
        case reconnect_op::purge: return run.purgenodes;
        case reconnect_op::recenter: return run.recenternodes;
        default: return run.anyreconnect;
    }
}

DPoint2 plane(const DPoint3& p) { return DPoint2{p.x, p.y}; }

// The spacing a curved side allows at its ends: BULGESCALE / 2 x g^2 / G, G the part of
// the bulge across the side, which follows the radius of the curve; none for a side
// that bulges no more than the point tolerance.
double bulge_limit(const CompMesh& mesh, int s, const DPoint3& p1, const DPoint3& p2, double bulgescale) {
    if (!(mesh.sideflags[s] & SideFlag::WARPED) || s > mesh.bulge.length()) return kNoSpacing;
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    const double g = std::hypot(dx, dy);
    if (g <= 0) return kNoSpacing;
    const DPoint3& b = mesh.bulge[s];
    const double across = std::fabs(b.x * dy - b.y * dx) / g;
    const double tolerance = mesh.domain ? mesh.domain->bounds.fuzz : 0;
    if (across <= tolerance) return kNoSpacing;
    return 0.5 * bulgescale * g * g / across;
}

}  // namespace

bool CompMesh::region_reconnects(int c, int op) const {
    const PDEData* job = run();
    if (!reconnect_arrays || !reconnection_enabled(job)) return false;
    const BVector& switches = region_switches(*job, op);
    const int region = cellreg[c];
    return region >= 1 && region <= switches.length() && switches[region] != 0;
}

void CompMesh::prepare_reconnect_2d(PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_2d::prepare_reconnect_2d", thread);
    if (!domain) return;
    build_enodelist();
    build_esidelist(0);
    const PDEData* job = run();
    const double bulgescale = job ? job->bulgescale : 0.1;
    const int regions = domain->regions.count();
    borders.Resize(regions, regions);
    for (int r = 1; r <= regions; ++r) borders[r].resize(0, borders[r].capacity());

    std::vector<double> spacing(static_cast<size_t>(nnodes) + 1, kNoSpacing);
    std::vector<char> marked(static_cast<size_t>(nnodes) + 1, 0);
    std::vector<int> edge_nodes;
    for (int e = 1; e <= domain->edges.count() && e <= esidelist.length(); ++e) {
        edge_nodes.clear();
        for (int s : esidelist[e]) {
            int p1 = 0, p2 = 0;
            side_vertices(p1, p2, s);
            if (p1 <= 0 || p2 <= 0) continue;
            const double limit = bulge_limit(*this, s, pos[p1], pos[p2], bulgescale);
            const double h = std::min(border_feature(p1, evaluator), limit);
            const double k = std::min(border_feature(p2, evaluator), limit);
            spacing[p1] = std::min(spacing[p1], h);
            spacing[p2] = std::min(spacing[p2], k);
            for (int n : {p1, p2}) {
                if (marked[n]) continue;
                marked[n] = 1;
                edge_nodes.push_back(n);
            }
        }
        const Edge& edge = domain->edges[e];
        for (int r : {edge.leftregion, edge.rightregion}) {
            if (r < 1 || r > regions) continue;
            for (int n : edge_nodes) borders[r].push(n, spacing[n]);
        }
        for (int n : edge_nodes) marked[n] = 0;
    }
    // The node scales of the driver's pass search the lists through their bucket grids.
    border_indexes.resize(static_cast<size_t>(regions) + 1);
    for (int r = 1; r <= regions; ++r) build_border_index(borders[r], border_indexes[static_cast<size_t>(r)]);
}

void CompMesh::prepare_cells_2d(PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_2d::prepare_cells_2d", thread);
    if (!reconnection_enabled(run()) || dim == 1) return;
    circles.create("circles", ncells, maxcells);
    xcircles.create("xcircles", ncells, maxcells);
    refarea.set_name("refarea");
    refarea.resize(ncells, maxcells);
    for (int c = 1; c <= ncells; ++c)
        if (cellflags[c] & CellFlag::LIVE) get_cell_reconnect_data_2d(c, evaluator);
}

void CompMesh::get_cell_reconnect_data_2d(int c, PlanEvaluator& evaluator) {
    if (!(cellflags[c] & CellFlag::LIVE) || !region_reconnects(c, 0)) return;
    const int v[3] = {nodix(c, 1), nodix(c, 2), nodix(c, 3)};
    triangle_metrics(circles[c], plane(pos[v[0]]), plane(pos[v[1]]), plane(pos[v[2]]));

    double squares = 0;
    for (int n : v) {
        update_nodescale(n, evaluator);
        squares += nodescale[n] * nodescale[n];
    }
    refarea[c] = squares / 3 * 0.5;

    const PDEData* job = run();
    const double dt = reconnect_motion::time_step(job);
    triangle_metrics(xcircles[c], reconnect_motion::predicted(*this, v[0], dt),
                     reconnect_motion::predicted(*this, v[1], dt), reconnect_motion::predicted(*this, v[2], dt));

    // With CELLSCALE the error estimate limits the scales: a cell far over the spatial
    // error limit asks for vertices closer than its present size.
    if (!job->cellscale_given) return;
    const double errlim = job->xerrlim > 0 ? job->xerrlim : job->errlim;
    const double size = std::sqrt(std::fabs(circles[c].area) / kEquilateralShare);
    const double limit = errlim / std::max(kTinyMeasure, measure[c]) * size * job->cellscale;
    for (int n : v) nodescale[n] = std::min(nodescale[n], limit);
}
