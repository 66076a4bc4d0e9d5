// The wanted cell size (spacing) at a point of the mesh: the mesh's default spacing,
// the spacing of a region's border nodes grown linearly with the distance from them,
// and the mesh-spacing controls (feature ids) that apply there. A feature id names one
// MESH_SPACING or MESH_DENSITY entry of the descriptor: its constant value, or its
// formula evaluated at the point when the value is 0.
#include <algorithm>
#include <cmath>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/core_mesh.h"
#include "language/descriptor/parse_context.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {

// The smallest spacing of the features at the point, or start for an empty list.
double feature_spacing(const PDEData* run, const DPoint3& point, const std::vector<int>& ids,
                       PlanEvaluator& evaluator, double start) {
    if (ids.empty() || !run || !run->parse_link) return start;
    const ParseRecord& record = run->parse_link->record();
    double h = start;
    for (int id : ids) {
        if (id < 1 || id > record.spacing_trees.count()) continue;
        double s = id <= record.spacing_values.length() ? record.spacing_values[id] : 0;
        if (s == 0) s = evaluator.eval_root_p2(record.spacing_trees[id], DPoint2{point.x, point.y});
        h = std::min(h, s);
    }
    return h;
}

// GROW2D, or its late default where the run has none.
double growth_of(const PDEData* run) { return run && run->grow2d > 0 ? run->grow2d : 0.25; }

void add_ids(std::vector<int>& ids, const NVector& list) {
    for (int id : list)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

void add_region_ids(std::vector<int>& ids, const Domain& domain, int region) {
    if (region > 0 && region <= domain.regions.count()) add_ids(ids, domain.regions[region].spaces);
}

}  // namespace

double CoreMesh::border_feature(int node, PlanEvaluator& evaluator) const {
    TRACE_OWNED("CoreMesh::border_feature", thread);
    std::vector<int> ids;
    const int id = nbdid[node];
    switch (nodekind[node]) {
        case NodeKind::Interior: exec_error("Interior Node in Border_Feature!");
        case NodeKind::Edge:
            if (domain && id > 0 && id <= domain->edges.count()) {
                const Edge& edge = domain->edges[id];
                add_ids(ids, edge.spaces);
                for (int r : edge.regions) add_region_ids(ids, *domain, r);
            }
            break;
        case NodeKind::Joint:
            // The joint's own regions and edges.
            if (domain && id > 0 && id <= domain->joints.count()) {
                const Joint& joint = domain->joints[id];
                for (int r : joint.regions) add_region_ids(ids, *domain, r);
                for (int e : joint.edges)
                    if (e > 0 && e <= domain->edges.count()) add_ids(ids, domain->edges[e].spaces);
            }
            break;
        case NodeKind::Face: fatal_error("Spacing features of faces are not available in this build.");
        default: break;   // External and Pboundary nodes have no features
    }
    return feature_spacing(run(), pos[node], ids, evaluator, default_spacing);
}

double CoreMesh::bspace_feature(const DPoint3& point, const LDVector& border, const NVector& features,
                                PlanEvaluator& evaluator, double* out) const {
    const double growth = growth_of(run());
    double h = default_spacing;
    double nearest = 1e37, second = 1e37;
    for (int i = 1; i <= border.count(); ++i) {
        int n = border.first(i);
        if (n <= 0) continue;
        const DPoint3& p = pos[n];
        double d = std::sqrt((p.x - point.x) * (p.x - point.x) + (p.y - point.y) * (p.y - point.y) +
                             (p.z - point.z) * (p.z - point.z));
        h = std::min(h, growth * d + border.second(i));
        if (d < nearest) {
            second = nearest;
            nearest = d;
        } else if (d < second) {
            second = d;
        }
    }
    if (out) *out = (nearest + second) / 2;
    std::vector<int> ids(features.begin(), features.end());
    return feature_spacing(run(), point, ids, evaluator, h);
}
