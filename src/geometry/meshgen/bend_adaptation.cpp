// The bend adaptation of ALIGN_MESH runs with curved cells (DomainSpec::broken_sheets):
// every surface takes the first surface's mesh, so a surface that bends strongly against
// the thickness of a layer would give flat cells across a curved layer. The first
// surface's mesh is refined where any surface bends by more than BEND_FRACTION of the
// layer's thickness over a triangle, its node sizes are graded again, and every other
// surface takes the first surface's new edge nodes, lifted onto itself.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/status_mesh.h"
#include "run/pde_data.h"

using namespace point_math;

namespace {

constexpr double kDefaultBend = 0.25;     // BEND_FRACTION unset
constexpr double kDefaultGrowth = 0.25;   // GROW2D unset
constexpr double kLongSide = 1.5;         // of the mean of a side's end scales
constexpr double kSettled = 0.01;         // RMS relative change of a sweep that ends the grading
constexpr double kFindShare = 1e-6;       // of the distance to the list's previous node

bool live_cell(const CoreMesh& M, int c) { return (M.cellflags[c] & CellFlag::LIVE) != 0; }
bool live_node(const CoreMesh& M, int n) { return (M.nodeflags[n] & NodeFlag::LIVE) != 0; }

double surface_z(const Domain& S, int r, double x, double y, PlanEvaluator& evaluator) {
    if (r < 1 || r > S.sheetreg.count() || !S.sheetreg[r]) return 0;
    return -evaluator.eval_root_p2(S.sheetreg[r], DPoint2{x, y});
}

}  // namespace

// The region of surface s that stands on region r of the first surface (the same plan
// region).
int DomainSpec::region_on_sheet(int s, int r) {
    if (s == 1) return r;
    const Domain& first = sheet_domains[1];
    if (r < 1 || r > first.regions.count()) return 0;
    return match_region(sheet_domains[s].regions, first.regions[r]);
}

// The largest bend of the layers over triangle c of the first surface's mesh: per layer,
// how far each of its two surfaces leaves the plane of its corners at the centre, as a
// share of the layer's thickness there.
double DomainSpec::bend_value(const CompMesh& M, int c, PlanEvaluator& evaluator) {
    const int n = sheet_domains.count();
    const DPoint3 &p1 = M.pos[M.nodix(c, 1)], &p2 = M.pos[M.nodix(c, 2)], &p3 = M.pos[M.nodix(c, 3)];
    const double cx = (p1.x + p2.x + p3.x) / 3, cy = (p1.y + p2.y + p3.y) / 3;
    std::vector<double> zc(n + 1), zs(n + 1);
    for (int s = 1; s <= n; ++s) {
        const Domain& S = sheet_domains[s];
        const int r = region_on_sheet(s, M.cellreg[c]);
        zc[s] = (surface_z(S, r, p1.x, p1.y, evaluator) + surface_z(S, r, p2.x, p2.y, evaluator) +
                 surface_z(S, r, p3.x, p3.y, evaluator)) / 3;
        zs[s] = surface_z(S, r, cx, cy, evaluator);
    }
    double bend = 0;
    for (int s = 1; s <= n - 1; ++s) {
        const double T = zs[s + 1] - zc[s];
        if (!(T > 0)) continue;
        bend = std::max({bend, (zs[s] - zc[s]) / T, (zc[s + 1] - zs[s + 1]) / T});
    }
    return bend;
}

void DomainSpec::broken_sheets(PlanEvaluator& evaluator) {
    TRACE_OWNED("DomainSpec::broken_sheets", owner);
    CompMesh& M = sheet_mesh(1);
    const int start = M.nnodes;
    const double fraction = run ? run->bend_fraction : kDefaultBend;
    bool split = false;
    for (bool pass_split = true; pass_split && M.nnodes < 2 * start;) {
        pass_split = false;
        for (int c = 1; c <= M.ncells && M.nnodes < 2 * start; ++c)
            if (live_cell(M, c) && bend_value(M, c, evaluator) > fraction && M.bisect2(c, true) > 0) pass_split = true;
        split = split || pass_split;
    }
    if (split) {
        settle_new_nodes(M, start, evaluator);
        grade_node_scales(M);
        split_long_sides(M, start, evaluator);
        M.build_enodelist();
        for (int s = 2; s <= sheet_domains.count(); ++s) lift_edge_nodes(s, evaluator);
    }
    if (run && (run->domain_review || run->getdbflag("DOMAIN"))) {
        if (FILE* file = debug_file_of_owner())
            std::fprintf(file, "BROKEN_SHEETS Domainonly=%d db=%d\n", run->domain_review ? 1 : 0, run->getdbflag("DOMAIN") ? 1 : 0);
        DoPlot::status_mesh(*run, M, 3, "Bend-Adapted Mesh", 0, 0, 0, 0, true);
        run->pause_quit("Bend-Adapted Mesh", true);
    }
}

// The nodes made by the splits onto the first surface: edge nodes onto their edges, the
// others to the surface's height at their place.
void DomainSpec::settle_new_nodes(CompMesh& M, int first, PlanEvaluator& evaluator) {
    const Domain& S = sheet_domains[1];
    for (int n = first + 1; n <= M.nnodes; ++n)
        if (M.nodekind[n] == NodeKind::Interior) M.pos[n].z = surface_z(S, M.nbdid[n], M.pos[n].x, M.pos[n].y, evaluator);
    M.fix_boundaries(first, evaluator);
}

// Each node's scale lowered to the root mean square of its distances to its neighbours,
// then sweeps that let no scale exceed a neighbour's grown by GROW2D over their distance,
// until a sweep changes the scales by at most 1 % (root mean square).
void DomainSpec::grade_node_scales(CompMesh& M) {
    if (!M.scaled) return;
    const double grow = run && run->grow2d > 0 ? run->grow2d : kDefaultGrowth;
    LVector nabors;
    for (int i = 1; i <= M.nnodes; ++i) {
        if (!live_node(M, i)) continue;
        M.node_nabors(nabors, i);
        if (nabors.length() == 0) continue;
        double sum = 0;
        for (int k : nabors) sum += std::pow(distance(M.pos[i], M.pos[k]), 2);
        M.nodescale[i] = std::min(M.nodescale[i], std::sqrt(sum / nabors.length()));
    }
    for (;;) {
        double changes = 0;
        int count = 0;
        for (int i = 1; i <= M.nnodes; ++i) {
            if (!live_node(M, i)) continue;
            M.node_nabors(nabors, i);
            double scale = M.nodescale[i];
            for (int k : nabors) scale = std::min(scale, distance(M.pos[i], M.pos[k]) * grow + M.nodescale[k]);
            if (M.nodescale[i] > 0) changes += std::pow((M.nodescale[i] - scale) / M.nodescale[i], 2);
            ++count;
            M.nodescale[i] = scale;
        }
        if (count == 0 || !(std::sqrt(changes / count) > kSettled)) break;
    }
}

// Passes that split every triangle with a side longer than 1.5 times the mean scale of
// its ends, while they split something and the mesh has fewer than twice its nodes at
// the start.
void DomainSpec::split_long_sides(CompMesh& M, int start, PlanEvaluator& evaluator) {
    for (bool any = true; any && M.nnodes < 2 * start;) {
        any = false;
        const int before = M.nnodes;
        const int cells = M.ncells;
        for (int c = 1; c <= cells && M.nnodes < 2 * start; ++c) {
            if (!live_cell(M, c)) continue;
            bool longer = false;
            for (int k = 1; k <= 3 && !longer; ++k) {
                const int a = M.nodix(c, k), b = M.nodix(c, k % 3 + 1);
                longer = distance(M.pos[a], M.pos[b]) > kLongSide * (M.nodescale[a] + M.nodescale[b]) / 2;
            }
            if (longer && M.split_cell(c) > 0) any = true;
        }
        settle_new_nodes(M, before, evaluator);
    }
}

// Surface s's node list of every edge of the first surface (named "list2"), node by node
// from the first surface's: at the same plan place on surface s (found within 1e-6 of
// the distance to the list's previous node, else made), the ends its joints' nodes, with
// the first surface's scales. The nodes of the old list that go leave the mesh.
void DomainSpec::lift_edge_nodes(int s, PlanEvaluator& evaluator) {
    const CompMesh& M = sheet_mesh(1);
    CompMesh& U = sheet_mesh(s);
    const Domain& first = sheet_domains[1];
    const Domain& S = sheet_domains[s];
    for (int e = 1; e <= first.edges.count() && e <= M.enodelist.length(); ++e) {
        const int es = edge_on_sheet(s, e);
        if (es < 1 || es > U.enodelist.length()) continue;
        const LVector& from = M.enodelist[e];
        if (from.length() < 2) continue;
        LVector list2;
        list2.set_name("list2");
        const Edge& edge = S.edges[es];
        for (int k = 1; k <= from.length(); ++k) {
            const int m = from[k];
            const DPoint3& p = M.pos[m];
            const int r = region_on_sheet(s, M.nodecells[m].length() > 0 ? M.cellreg[M.nodecells[m][1]] : 0);
            const DPoint3 at{p.x, p.y, surface_z(S, r, p.x, p.y, evaluator)};
            const double tol = k > 1 ? kFindShare * distance(p, M.pos[from[k - 1]]) : kFindShare * M.nodescale[m];
            int node = 0;
            if (k == 1 && edge.j1 <= U.jnodelist.length() && U.jnodelist[edge.j1].length() > 0) node = U.jnodelist[edge.j1][1];
            else if (k == from.length() && edge.j2 <= U.jnodelist.length() && U.jnodelist[edge.j2].length() > 0)
                node = U.jnodelist[edge.j2][1];
            else node = U.make_node(at, 0, tol);
            const bool end = k == 1 || k == from.length();
            U.nodekind[node] = end ? NodeKind::Joint : NodeKind::Edge;
            U.nbdid[node] = end ? (k == 1 ? edge.j1 : edge.j2) : es;
            if (!end) U.pos[node] = at;
            if (U.scaled && node <= U.nodescale.length()) U.nodescale[node] = M.nodescale[m];
            list2.push(node);
        }
        LVector& old = U.enodelist[es];
        for (int k = 2; k < old.length(); ++k)
            if (!list2.find(old[k])) U.nodeflags[old[k]] &= static_cast<uint8_t>(~NodeFlag::LIVE);
        old.assign(list2);
    }
}

// The edge of surface s that continues edge e of the first surface, through the edges
// matched below.
int DomainSpec::edge_on_sheet(int s, int e) {
    int edge = e;
    for (int k = 2; k <= s; ++k) {
        const Domain& S = sheet_domains[k];
        int next = 0;
        for (int j = 1; j <= S.edges.count() && next == 0; ++j)
            if (S.edges[j].below == edge) next = j;
        if (next == 0) return 0;
        edge = next;
    }
    return edge;
}

FILE* DomainSpec::debug_file_of_owner() const {
    ThreadContext* here = find_thread_context(owner);
    return here ? here->error_file : nullptr;
}
