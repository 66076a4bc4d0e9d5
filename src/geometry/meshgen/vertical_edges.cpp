// The vertical edges of a layer of a layered domain: their feature tables, graded from
// the scales of the nodes at their two ends, against each other and against the edges
// of the two surfaces that bound the layer, and their graded interior nodes. The 3D
// domain is the volume mesh's.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numbers>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

using namespace point_math;

namespace {

constexpr int kFewestSamples = 32;
constexpr double kSettled = 0.01;          // a sweep that changes no scale by more of the length
constexpr double kDefaultGrowth = 0.25;    // GROW2D unset
constexpr double kDefaultSideFactor = 1.25;
constexpr double kDefaultAspect = 2;       // ASPECT unset
constexpr double kDefaultGridArc = 25;     // GRIDARC unset, degrees

bool live(const Edge& edge) { return (edge.flags & edge_alive) != 0; }

double growth_of(const PDEData* run) { return run && run->grow2d > 0 ? run->grow2d : kDefaultGrowth; }

// The scale of the first node at joint j; 0 when the joint has no node yet.
double joint_scale(const CompMesh& volume, int j) {
    if (j < 1 || j > volume.jnodelist.length() || volume.jnodelist[j].length() == 0) return 0;
    const int node = volume.jnodelist[j][1];
    return node <= volume.nodescale.length() ? volume.nodescale[node] : 0;
}

// The size s lowered to every cell-size control of the list at the point; a control
// whose constant is 0 is its expression evaluated there.
double controlled_size(const PDEData* run, const NVector& spaces, const DPoint3& point, PlanEvaluator& evaluator,
                       double s) {
    if (!run || !run->parse_link || spaces.length() == 0) return s;
    const ParseRecord& record = run->parse_link->record();
    for (int control : spaces) {
        if (control < 1 || control > record.spacing_trees.count()) continue;
        double size = control <= record.spacing_values.length() ? record.spacing_values[control] : 0;
        if (size == 0) size = evaluator.eval_root_p3(record.spacing_trees[control], point);
        s = std::min(s, size);
    }
    return s;
}

// Whether w takes part in grading the vertical edges of layer b: a live vertical edge
// of the layer, or a live edge of either surface that bounds it.
bool grades_layer(const Edge& w, int b) {
    if (!live(w)) return false;
    if (w.shape == shape_vline) return w.layer == b;
    return w.sheet == b || w.sheet == b + 1;
}

// The trapezoid count of cells along the table, sumn[k] at sample k.
void count_cells(const FeatureTable& t, DVector& sumn) {
    const int m = t.distances.length();
    sumn.set_name("sumn");
    sumn.resize(m);
    if (m == 0) return;
    sumn[1] = 0;
    for (int k = 2; k <= m; ++k)
        sumn[k] = sumn[k - 1] + (t.distances[k] - t.distances[k - 1]) / ((t.sizes[k] + t.sizes[k - 1]) / 2);
}

}  // namespace

void DomainSpec::vedge_scale(CompMesh& volume, int v, PlanEvaluator& evaluator, double base) {
    Edge& edge = volume.domain->edges[v];
    const double L = edge.length;
    if (L == 0) return;
    const double sA = joint_scale(volume, edge.j1), sB = joint_scale(volume, edge.j2);
    const double grow = growth_of(run);
    const int n = std::max(static_cast<int>(L / std::min(sA, sB)) + 1, kFewestSamples);
    FeatureTable& t = edge.featuretable;
    t.sizes.set_name("fscale");
    t.distances.set_name("fdist");
    t.points.set_name("fpoint");
    t.sizes.resize(0);
    t.distances.resize(0);
    t.points.resize(0);
    const double h = L / (n - 1);
    for (int i = 1; i <= n; ++i) {
        const double E = (i - 1) * h;
        DPoint3 p;
        edge.point_at_length3(p, E);
        const double K = controlled_size(run, edge.spaces, p, evaluator, base);
        t.distances.push(E);
        t.points.push(p);
        t.sizes.push(std::min({K, sA + E * grow, sB + (L - E) * grow}));
    }
}

double DomainSpec::mix_vedge_scale(CompMesh& volume, int v) {
    Domain& D = *volume.domain;
    Edge& edge = D.edges[v];
    FeatureTable& t = edge.featuretable;
    const int n = t.sizes.length();
    if (n == 0) return 0;
    const double L = edge.length;
    const double grow = growth_of(run);
    const double cap = std::max(t.sizes[1], t.sizes[n]) * (run ? run->side_factor : kDefaultSideFactor);
    double largest = 0;
    auto lower = [&](int j, double candidate) {
        if (!(t.sizes[j] > candidate)) return;
        if (L > 0) largest = std::max(largest, std::fabs(t.sizes[j] - candidate) / L);
        t.sizes[j] = candidate;
    };
    for (int w = 1; w <= D.edges.count(); ++w) {
        const Edge& other = D.edges[w];
        if (w == v || !grades_layer(other, edge.layer)) continue;
        if (edge.pimage == w || other.pimage == v) {
            for (int j = 1; j <= n; ++j) lower(j, other.feature_lookup(t.distances[j]));
        } else if (live(edge)) {
            const FeatureTable& o = other.featuretable;
            for (int j = 1; j <= n; ++j)
                for (int k = 1; k <= o.sizes.length(); ++k)
                    lower(j, std::min(distance(t.points[j], o.points[k]) * grow + o.sizes[k], cap));
        }
    }
    return largest;
}

void DomainSpec::grid_vedge(CompMesh& volume, int v) {
    Edge& edge = volume.domain->edges[v];
    if (edge.length == 0) return;
    const FeatureTable& t = edge.featuretable;
    const int m = t.distances.length();
    DVector sumn;
    count_cells(t, sumn);
    const double T = m > 0 ? sumn[m] : 0;
    long f = std::lround(T);   // halves go up
    if (f <= 0 || m < 2) f = 1;
    const double step = m < 2 ? 0 : T / f;
    DVector dist, scal;
    dist.set_name("dist");
    scal.set_name("scal");
    for (int j = 0, i = 1; j <= f; ++j) {
        const double H = j * step;
        if (m < 2) {
            dist.push(m ? t.distances[1] : 0);
            scal.push(m ? t.sizes[1] : 0);
            continue;
        }
        while (i < m - 1 && H > sumn[i + 1]) ++i;
        const double span = sumn[i + 1] - sumn[i];
        const double w = span != 0 ? (H - sumn[i]) / span : 0;
        dist.push(t.distances[i] + w * (t.distances[i + 1] - t.distances[i]));
        scal.push(t.sizes[i] + w * (t.sizes[i + 1] - t.sizes[i]));
    }
    const int count = static_cast<int>(f) + 1;
    scal[1] = std::min(scal[1], dist[2] - dist[1]);
    scal[count] = std::min(scal[count], dist[count] - dist[count - 1]);
    for (int k = 2; k < count; ++k) scal[k] = std::min(scal[k], (dist[k + 1] - dist[k - 1]) / 2);
    if (volume.enodelist.length() < v) volume.enodelist.Resize(volume.domain->edges.count(), 0);
    for (int k = 2; k < count; ++k) {
        DPoint3 p;
        edge.point_at_length3(p, dist[k]);
        const int node = volume.new_node(p, v);
        volume.nodekind[node] = NodeKind::Edge;
        volume.nbdid[node] = v;
        if (node <= volume.nodescale.length()) volume.nodescale[node] = scal[k];
        volume.enodelist[v].push(node);
    }
    volume.order_bnodes_one(v, volume.enodelist[v]);
}

void DomainSpec::grid_vertical_edges(CompMesh& volume, int l, PlanEvaluator& evaluator) {
    TRACE_OWNED("DomainSpec::grid_vertical_edges", owner);
    const Domain& layer = layer_domains[l];
    const Domain& D = *volume.domain;
    const double aspect = run && run->aspect > 0 ? run->aspect : kDefaultAspect;
    const double gridarc = run && run->gridarc > 0 ? run->gridarc : kDefaultGridArc;
    auto vertical = [&](int j) {
        const int v = j <= layer.vedge.length() ? layer.vedge[j] : 0;
        return v >= 1 && v <= D.edges.count() && live(D.edges[v]) ? v : 0;
    };
    for (int j = 1; j <= layer.joints.count(); ++j) {
        const int v = vertical(j);
        if (!v) continue;
        double s = max_cell;
        for (int e : layer.joints[j].edges) {
            const Edge& side = layer.edges[e];
            s = std::min(s, aspect * side.length);
            if (side.shape != shape_arc && side.shape != shape_erc) continue;
            for (double r : {side.arc.rx, side.arc.ry, side.arc.r3})
                if (r > 0) s = std::min(s, gridarc * std::numbers::pi / 180 * r);
        }
        vedge_scale(volume, v, evaluator, s);
    }
    for (double largest = 1; largest > kSettled;) {
        largest = 0;
        for (int j = 1; j <= layer.joints.count(); ++j)
            if (const int v = vertical(j)) largest = std::max(largest, mix_vedge_scale(volume, v));
    }
    for (int j = 1; j <= layer.joints.count(); ++j)
        if (const int v = vertical(j)) grid_vedge(volume, v);
    if (D.periodic_count() == 0) return;
    for (int j = 1; j <= layer.joints.count(); ++j)
        if (const int v = vertical(j)) place_periodic_vedge(volume, v);
}

// The nodes of a vertical edge that is the periodic image of another sit where the map
// carries the master's nodes, so that the two walls they bound can carry congruent meshes.
void DomainSpec::place_periodic_vedge(CompMesh& volume, int v) {
    const Domain& D = *volume.domain;
    const Edge& edge = D.edges[v];
    const int m = edge.pimage;
    if (m < 1 || m > D.edges.count() || edge.pimage_map < 1 || edge.pimage_map > D.plist.count()) return;
    const LVector& images = volume.enodelist[v];
    const LVector& masters = volume.enodelist[m];
    if (images.length() != masters.length()) {
        if (FILE* log = debug_file_of_owner())
            std::fprintf(log, "Enodelists (%d,%d) Lengths (%d,%d)\n", v, m, images.length(), masters.length());
        exec_error("Periodic vertical edge mismatch!");
    }
    const DTransform& warp = D.plist[edge.pimage_map].warp_to;
    for (int k = 1; k <= images.length(); ++k) warp.apply_affine(volume.pos[images[k]], volume.pos[masters[k]]);
}
