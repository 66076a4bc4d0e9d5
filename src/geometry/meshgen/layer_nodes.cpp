// From the surface meshes of a layered domain to the volume mesh: every surface node
// copied in (a node where the surface below already has one is shared), the edge node
// lists put in order along their edges, then layer by layer the graded nodes of the
// vertical edges and the triangle meshes of the live sidewalls. The tetrahedra of the layers are not in this build: the layer mesher
// stops at the first region it would fill, with a message that says so.
#include <algorithm>
#include <cmath>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {

constexpr double kMergeShare = 0.001;      // of a node's nearest corner distance
constexpr double kDefaultGrowth = 0.25;    // GROW3D unset
const char* const kLayersStandIn = "Filling layers with tetrahedra is not available in this build.";
const char* const kTableWallStandIn = "Table sheets, bend adaptation and pinch-outs are not available in this build.";

bool live(const Edge& edge) { return (edge.flags & edge_alive) != 0; }

int entry(const NVector2& rows, int i, int j) {
    if (i < 1 || i > rows.length()) return 0;
    const NVector& row = rows[i];
    return j >= 1 && j <= row.length() ? row[j] : 0;
}

// The distance from node i to the nearest other corner of the triangles that use it;
// the node's own scale when it has none, so that a lone node merges only with a node
// at its own place.
double corner_distance(const CompMesh& M, int i) {
    double d = 1e300;
    for (int c : M.nodecells[i])
        for (int k = 1; k <= 3; ++k) {
            const int corner = M.nodix(c, k);
            if (corner != i) d = std::min(d, distance(M.pos[i], M.pos[corner]));
        }
    if (M.nodecells[i].length() > 0) return d;
    return i <= M.nodescale.length() ? M.nodescale[i] : 0;
}

// The first of volume nodes 1 .. before within the tolerance on every axis, else a new
// node; none of the nodes of the surface being copied is searched.
int find_or_make(CompMesh& volume, const DPoint3& p, int before, double tol) {
    if (before < 1) return volume.new_node(p, 0);
    return volume.make_node(p, before, tol);
}

// Per region of a surface: nodes that found no volume node and nodes that did.
struct MergeCounts {
    std::vector<int> made, merged;
    std::vector<DPoint3> last_merged;
    explicit MergeCounts(int regions) : made(regions + 1), merged(regions + 1), last_merged(regions + 1) {}
    void count_made(int r) {
        if (r >= 1 && r < static_cast<int>(made.size())) ++made[r];
    }
    void count_merged(int r, const DPoint3& p) {
        if (r < 1 || r >= static_cast<int>(merged.size())) return;
        ++merged[r];
        last_merged[r] = p;
    }
};

}  // namespace

void DomainSpec::copy_surface_nodes(CompMesh& volume, int s) {
    TRACE_OWNED("DomainSpec::copy_surface_nodes", owner);
    CompMesh& M = sheet_mesh(s);
    Domain& X = sheet_domains[s];
    Domain& D = *volume.domain;
    M.nodeassign.set_name("nodeassign");
    M.nodeassign.resize(M.nnodes);
    for (int i = 1; i <= M.nnodes; ++i) M.nodeassign[i] = -1;
    const int before = volume.nnodes;
    MergeCounts counts(X.regions.count());
    for (int i = 1; i <= M.nnodes; ++i) {
        if (!(M.nodeflags[i] & NodeFlag::LIVE)) continue;
        const DPoint3& p = M.pos[i];
        const int node = find_or_make(volume, p, before, kMergeShare * corner_distance(M, i));
        M.nodeassign[i] = node;
        const double scale = i <= M.nodescale.length() ? M.nodescale[i] : 0;
        if (node <= volume.nodescale.length()) volume.nodescale[node] = scale;
        const bool made = node > before;
        const int entity = M.nbdid[i];
        switch (M.nodekind[i]) {
            case NodeKind::Joint:
                if (made) take_joint_node(volume, s, i, node);
                break;
            case NodeKind::Edge:
                if (!made) break;
                volume.nodekind[node] = NodeKind::Edge;
                volume.nbdid[node] = entry(sheetedgemap, s, entity);
                if (volume.nbdid[node] >= 1) volume.enodelist[volume.nbdid[node]].push(node);
                if (entity >= 1 && entity <= X.edges.count() && (X.edges[entity].flags & edge_feature))
                    counts.count_made(X.edges[entity].leftregion);
                break;
            default:
                if (made) {
                    volume.nodekind[node] = NodeKind::Face;
                    volume.nbdid[node] = entry(sheetfacemap, s, entity);
                    counts.count_made(entity);
                } else {
                    counts.count_merged(entity, p);
                }
        }
    }
    for (int r = 1; r <= X.regions.count(); ++r)
        if (counts.made[r] > 0 && counts.merged[r] > 0)
            cross_layers(s - 1, counts.last_merged[r], "are partially merged",
                         "You should split this region into merged and unmerged subregions");
    const double grow = run && run->grow3d > 0 ? run->grow3d : kDefaultGrowth;
    for (int e = 1; e <= X.edges.count(); ++e) {
        const int E = entry(sheetedgemap, s, e);
        if (E < 1 || E > D.edges.count()) continue;
        FeatureTable& t = D.edges[E].featuretable;
        const FeatureTable& from = X.edges[e].featuretable;
        t.sizes.assign(from.sizes);
        t.distances.assign(from.distances);
        t.points.assign(from.points);
        for (int k = 1; k <= t.sizes.length(); ++k)
            for (int n : volume.enodelist[E])
                t.sizes[k] = std::min(t.sizes[k], distance(t.points[k], volume.pos[n]) * grow + volume.nodescale[n]);
        if (run) run->checkpoint();
    }
}

void DomainSpec::take_joint_node(CompMesh& volume, int s, int i, int node) {
    CompMesh& M = sheet_mesh(s);
    Domain& D = *volume.domain;
    const int J = entry(sheetjointmap, s, M.nbdid[i]);
    volume.nodekind[node] = NodeKind::Joint;
    volume.nbdid[node] = J;
    if (J < 1 || J > D.joints.count()) return;
    volume.jnodelist[J].push(node);
    for (int E : D.joints[J].edges)
        if (live(D.edges[E])) volume.enodelist[E].push(node);
    // Regions that meet the joint more than once around it: the front must split the
    // vertical edges that rise from it.
    if (M.node_ring(i, M.cellreg) == 0) return;
    for (int E : D.joints[J].edges) {
        Edge& edge = D.edges[E];
        if (edge.shape != shape_vline || edge.layer != s) continue;
        edge.flags |= edge_hour;
        D.hour_edges = 1;
    }
}

bool DomainSpec::job_regular_mesh() const { return run && run->regular_mesh; }

void DomainSpec::mesh_wall(CompMesh& volume, int f, Evaluator& evaluator) {
    Face& face = volume.domain->faces[f];
    delete face.mesh;
    face.mesh = new CompMesh(volume.context, true, volume.has_images);
    face.mesh->set_basis(2, 1, 1);
    face.mesh->domain = volume.domain;
    face.mesh->compmesh_debug = volume.compmesh_debug;
    face.mesh->coremesh_debug = volume.coremesh_debug;
    // A wall whose front does not close has left its message in the debug file; the
    // layer cannot be bounded without it.
    if (!mesh_face(f, volume, evaluator)) parse_error("Mesh Generation Failed");
}

void DomainSpec::mesh_layers(CompMesh& volume, Evaluator& evaluator) {
    TRACE_OWNED("DomainSpec::mesh_layers", owner);
    PDEData* job = run;
    Domain& D = *volume.domain;
    const int n = sheet_domains.count();
    for (int s = 1; s <= n; ++s) {
        if (s > regioncount.length() || regioncount[s] == 0) continue;
        copy_surface_nodes(volume, s);
        if (job) job->checkpoint();
    }
    volume.order_bnodes(volume.enodelist);
    const int ngrid = job && job->ngrid > 0 ? job->ngrid : 10;
    D.bounds = bounds;
    max_cell = bounds.max_range / ngrid;
    D.max_cell = max_cell;
    for (int l = 1; l <= n - 1; ++l) grid_layer(volume, l, evaluator);
    fatal_error(kLayersStandIn);
}

void DomainSpec::grid_layer(CompMesh& volume, int l, Evaluator& evaluator) {
    TRACE_OWNED("DomainSpec::grid_layer", owner);
    grid_vertical_edges(volume, l, evaluator);
    const Domain& layer = layer_domains[l];
    Domain& D = *volume.domain;
    // The walls of a revolution are functions of the point's radius and angle, which the
    // wall mesher does not give its points: a revolution is not meshed beyond its edges.
    if (axial) fatal_error(kLayersStandIn);
    for (int e = 1; e <= layer.edges.count(); ++e) {
        const int f = entry(edgefacemap, l, e);
        if (f < 1 || f > D.faces.count() || !D.faces[f].alive || D.faces[f].pmaster) continue;
        if (job_regular_mesh()) fatal_error(kTableWallStandIn);
        mesh_wall(volume, f, evaluator);
    }
    for (int r = 1; r <= layer.regions.count(); ++r) {
        const Region& region = layer.regions[r];
        if (region.kind != includereg || region.inactive) continue;
        // The front that fills the region with tetrahedra is not in this build.
        fatal_error(kLayersStandIn);
    }
}
