// The boundary nodes of a 1D or 2D mesh, placed before any cell exists: one node at
// every live joint of the domain, then the nodes along every live edge, as many as the
// edge's feature table asks for. The number of intervals of an edge is the integral of
// its arc length over the wanted size (corrected for the slope of the surface the edge
// lies on), taken to the nearest integer, and the nodes divide that integral evenly.
// The joint and edge node lists (jnodelist, enodelist) and the domain's joint_nodes,
// the joint nodes no edge claims, are the result.
#include <cmath>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"

namespace {

// The surface of a region at a plan point: the height a node on it takes is minus the
// value of the region's surface function there (0 for a flat domain).
double surface_height(const Domain& d, int region, const DPoint3& p, PlanEvaluator& evaluator) {
    if (region < 1 || region > d.sheetreg.count() || !d.sheetreg[region]) return 0;
    return -evaluator.eval_root_p2(d.sheetreg[region], DPoint2{p.x, p.y});
}

// The wanted size at a node, on a mesh that keeps node scales.
void set_layout_scale(CompMesh& mesh, int node, double scale) {
    if (node >= 1 && node <= mesh.nodescale.length()) mesh.nodescale[node] = scale;
}

// The node made at a joint of a live edge; a joint without one is an internal fault.
int joint_node(const CompMesh& mesh, int joint) {
    if (joint < 1 || joint > mesh.jnodelist.length() || mesh.jnodelist[joint].length() == 0)
        exec_error("Joint Node missing in Edge Layout");
    return mesh.jnodelist[joint][1];
}

}  // namespace

void CompMesh::assign_joint_nodes() {
    TRACE_OWNED("CompMesh::assign_joint_nodes", thread);
    const int joints = domain ? domain->joints.count() : 0;
    jnodelist.set_name("jnodelist");
    jnodelist.Resize(joints, 0);
    for (int i = 1; i <= joints; ++i) {
        jnodelist[i].set_name("jnodelist");
        jnodelist[i].resize(0);
    }
    if (!domain) return;
    domain->joint_nodes.resize(0);
    for (int i = 1; i <= joints; ++i) {
        const Joint& joint = domain->joints[i];
        if (!joint.alive) continue;
        int node = new_node(joint.pos, i);
        jnodelist[i].push(node);
        nodekind[node] = NodeKind::Joint;
        nbdid[node] = i;
        set_layout_scale(*this, node, joint.featuresize);
        domain->joint_nodes.insert_sorted(node);
    }
}

void CompMesh::grid_edges(int sheet, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompMesh::grid_edges", thread);
    const int edges = domain ? domain->edges.count() : 0;
    enodelist.set_name("enodelist");
    enodelist.Resize(edges, 0);
    for (int i = 1; i <= edges; ++i) {
        enodelist[i].set_name("enodelist");
        enodelist[i].resize(0);
    }
    for (int i = 1; i <= edges; ++i) {
        const Edge& edge = domain->edges[i];
        if (!(edge.flags & edge_alive)) continue;
        if (edge.below > 0) {
            // The edge continues an edge of the sheet below and takes its nodes.
            if (sheet < 2 || !sheet_below) exec_error("Illegal Sheet Unification");
            copy_enodelist(i, *sheet_below, edge.below, evaluator);
            continue;
        }
        if (edge.pimage > 0) continue;   // a periodic image: copied from its master
        if (domain->table_mode())
            edge_table(i);
        else
            edge_layout(i, evaluator);
    }
    copy_periodics();
}

void CompMesh::edge_layout(int e, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompMesh::edge_layout", thread);
    const Edge& edge = domain->edges[e];
    const int region = edge.regions.length() > 0 ? edge.regions[1] : 0;
    if (region == 0) {
        if (FILE* log = find_thread_context(thread)->error_file)
            std::fprintf(log, "EDGE %d LREGION=%d (%d,%d)\n", e, 0, edge.leftregion, edge.rightregion);
        exec_error("No Region Attached to Edge");
    }
    const FeatureTable& t = edge.featuretable;
    const int n = t.distances.length();
    if (n < 2) exec_error("An edge without a feature table cannot be laid out");
    // The number of cells of the wanted size along the surface up to every sample.
    DVector sumn(n, "sumn");
    sumn[1] = 0;
    for (int i = 2; i <= n; ++i) {
        const DPoint3 &p = t.points[i - 1], &q = t.points[i];
        DPoint3 middle{(p.x + q.x) / 2, (p.y + q.y) / 2, 0};
        DPoint3 chord{q.x - p.x, q.y - p.y, 0};
        double slope = domain->threed_feature(middle, chord, region, evaluator);
        sumn[i] = sumn[i - 1] + (t.distances[i] - t.distances[i - 1]) / (slope * (t.sizes[i - 1] + t.sizes[i]) / 2);
    }
    if (enodelist.length() < e) enodelist.Resize(domain->edges.count(), 0);
    LVector& list = enodelist[e];
    // The first joint's node goes onto the surface with its joint.
    int first = joint_node(*this, edge.j1);
    domain->joint_nodes.remove_value(first);
    set_layout_scale(*this, first, t.sizes[1]);
    pos[first].z = surface_height(*domain, region, pos[first], evaluator);
    domain->joints[edge.j1].pos.z = pos[first].z;
    nodekind[first] = NodeKind::Joint;
    nbdid[first] = edge.j1;
    list.push(first);
    // Intervals to the nearest integer, halves away from zero.
    const double total = sumn[n];
    const long intervals = std::lround(total);
    for (int k = 1, i = 2; k < intervals; ++k) {
        const double target = k * total / intervals;
        while (i < n && !(sumn[i] > target)) ++i;
        const double w = (target - sumn[i - 1]) / (sumn[i] - sumn[i - 1]);
        DPoint2 at;
        edge.point_at_length(at, t.distances[i - 1] + w * (t.distances[i] - t.distances[i - 1]));
        DPoint3 p{at.x, at.y, 0};
        p.z = surface_height(*domain, region, p, evaluator);
        int node = new_node(p, e);
        nodekind[node] = NodeKind::Edge;
        nbdid[node] = e;
        set_layout_scale(*this, node, t.sizes[i - 1] + w * (t.sizes[i] - t.sizes[i - 1]));
        list.push(node);
    }
    // The last joint's node keeps its place.
    int last = joint_node(*this, edge.j2);
    domain->joint_nodes.remove_value(last);
    set_layout_scale(*this, last, t.sizes[n]);
    list.push(last);
}
