// Layer regions of no thickness (pinch-outs): where the surfaces below and above a
// layer region coincide, the upper surface takes a copy of the lower surface's mesh
// there, node for node and triangle for triangle, the two surface faces become one, and
// the region is marked pinchedreg so that the layer mesher gives it no cells.
//
// The two surface meshes are built independently, so their boundary nodes need not
// come in the same numbering: each lower boundary node is paired with the nearest
// upper one still unpaired (a shared 3D edge puts true partners within gridlock).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"

using namespace point_math;

namespace {

constexpr double kSnapShare = 0.05;   // of both nodes' scales: boundary nodes this close are snapped
constexpr int kCompressAll = 319;

bool live_node(const CoreMesh& M, int n) { return (M.nodeflags[n] & NodeFlag::LIVE) != 0; }
bool live_cell(const CoreMesh& M, int c) { return (M.cellflags[c] & CellFlag::LIVE) != 0; }

// The nodes and triangles of one surface mesh that belong to one of its regions.
struct RegionPart {
    std::vector<int> boundary;   // edge nodes of the region's edges, joint nodes of its joints
    std::vector<int> interior;   // interior nodes of the region
    std::vector<int> cells;      // triangles of the region
};

// The edges of the surface domain that have region r on either side, as flags by edge.
std::vector<uint8_t> region_edges(const Domain& S, int r) {
    std::vector<uint8_t> on(S.edges.count() + 1, 0);
    for (int e = 1; e <= S.edges.count(); ++e)
        if (S.edges[e].leftregion == r || S.edges[e].rightregion == r) on[e] = 1;
    return on;
}

RegionPart collect_part(const CompMesh& M, const Domain& S, int r) {
    const std::vector<uint8_t> on_edge = region_edges(S, r);
    RegionPart part;
    for (int n = 1; n <= M.nnodes; ++n) {
        if (!live_node(M, n)) continue;
        const int id = M.nbdid[n];
        switch (M.nodekind[n]) {
        case NodeKind::Edge:
            if (id >= 1 && id < static_cast<int>(on_edge.size()) && on_edge[id]) part.boundary.push_back(n);
            break;
        case NodeKind::Joint:
            if (id >= 1 && id <= S.joints.count() && S.joints[id].regions.find(r) > 0) part.boundary.push_back(n);
            break;
        case NodeKind::Interior:
            if (id == r) part.interior.push_back(n);
            break;
        default:
            break;
        }
    }
    for (int c = 1; c <= M.ncells; ++c)
        if (live_cell(M, c) && M.cellreg[c] == r) part.cells.push_back(c);
    return part;
}

double height(const Domain& S, int r, const DPoint3& p, PlanEvaluator& evaluator) {
    if (r < 1 || r > S.sheetreg.count() || !S.sheetreg[r]) return 0;
    return -evaluator.eval_root_p2(S.sheetreg[r], DPoint2{p.x, p.y});
}

double node_scale(const CompMesh& M, int n) { return n <= M.nodescale.length() ? M.nodescale[n] : 0; }

// Removes f from the list (the last entry moves into its place) and adds t unless present.
void replace_face(LVector& faces, int u, int t) {
    const int at = faces.find(u);
    if (at == 0) return;
    faces[at] = faces[faces.length()];
    faces.resize(faces.length() - 1);
    faces.find_or_push(t);
}

// Every edge of the upper surface beside the region is a 3D edge shared with the
// surface below.
bool upper_edges_merged(const Domain& Dt, int rt) {
    bool any = false;
    for (int e = 1; e <= Dt.edges.count(); ++e) {
        const Edge& edge = Dt.edges[e];
        if (edge.leftregion != rt && edge.rightregion != rt) continue;
        if (edge.merge == 0) return false;
        any = true;
    }
    return any;
}

// For each lower boundary node, the nearest upper one not yet taken; an upper node a
// little off its partner (beyond gridlock, within 5 % of both scales) moves onto it,
// one farther off stops the job. The upper partner of every lower node, in list order.
std::vector<int> pair_boundary_nodes(const CompMesh& Mb, const std::vector<int>& lower_nodes, CompMesh& Mt,
                                     const std::vector<int>& upper_nodes, double tol, int& mismatch) {
    std::vector<int> partners(lower_nodes.size(), 0);
    mismatch = -1;
    std::vector<uint8_t> taken(upper_nodes.size(), 0);
    for (size_t k = 0; k < lower_nodes.size(); ++k) {
        const int b = lower_nodes[k];
        size_t best = 0;
        double best_d = 1e300;
        for (size_t m = 0; m < upper_nodes.size(); ++m) {
            if (taken[m]) continue;
            const double d = distance(Mb.pos[b], Mt.pos[upper_nodes[m]]);
            if (d < best_d) {
                best_d = d;
                best = m;
            }
        }
        taken[best] = 1;
        const int t = upper_nodes[best];
        partners[k] = t;
        if (!(best_d > tol)) continue;
        if (best_d < kSnapShare * node_scale(Mb, b) && best_d < kSnapShare * node_scale(Mt, t)) {
            Mt.pos[t] = Mb.pos[b];
            continue;
        }
        mismatch = static_cast<int>(k);
        break;
    }
    return partners;
}

// The thickness test: at every upper interior node, and at the centre of every upper
// triangle (a region too small for interior nodes still bulges there), the two
// surfaces of the region lie within gridlock of each other.
bool coincide(const Domain& Db, int rb, const CompMesh& Mt, const RegionPart& upper, const Domain& Dt, int rt,
              double tol, PlanEvaluator& evaluator) {
    auto close = [&](const DPoint3& p) { return !(std::fabs(height(Dt, rt, p, evaluator) - height(Db, rb, p, evaluator)) > tol); };
    for (int n : upper.interior)
        if (!close(Mt.pos[n])) return false;
    for (int c : upper.cells) {
        const DPoint3 centre =
            scaled(add(add(Mt.pos[Mt.nodix(c, 1)], Mt.pos[Mt.nodix(c, 2)]), Mt.pos[Mt.nodix(c, 3)]), 1.0 / 3);
        if (!close(centre)) return false;
    }
    return true;
}

void balance_part(const CompMesh& Mb, const RegionPart& lower, CompMesh& Mt, RegionPart& upper, int rt) {
    while (upper.interior.size() < lower.interior.size()) {
        const int n = Mt.new_node(Mb.pos[lower.interior[upper.interior.size()]], rt);
        Mt.nodekind[n] = NodeKind::Interior;
        Mt.nbdid[n] = rt;
        upper.interior.push_back(n);
    }
    while (upper.cells.size() < lower.cells.size()) upper.cells.push_back(Mt.new_cell(rt));
    for (size_t k = lower.interior.size(); k < upper.interior.size(); ++k)
        Mt.nodeflags[upper.interior[k]] &= static_cast<uint8_t>(~NodeFlag::LIVE);
    for (size_t k = lower.cells.size(); k < upper.cells.size(); ++k)
        Mt.cellflags[upper.cells[k]] &= static_cast<uint8_t>(~CellFlag::LIVE);
    upper.interior.resize(lower.interior.size());
    upper.cells.resize(lower.cells.size());
}

void relink_part(const CompMesh& Mb, const RegionPart& lower, CompMesh& Mt, const RegionPart& upper,
                             const std::vector<int>& partners, const LVector& mapcell1, const LVector& mapcell2) {
    LVector list;
    auto images_of = [&](int b) {
        for (int c : Mb.nodecells[b])
            if (c <= mapcell1.length() && mapcell1[c] > 0) list.push(mapcell1[c]);
    };
    for (size_t k = 0; k < partners.size(); ++k) {
        const int t = partners[k];
        list.resize(0);
        for (int c : Mt.nodecells[t])
            if (live_cell(Mt, c) && (c > mapcell2.length() || mapcell2[c] == 0)) list.push(c);
        images_of(lower.boundary[k]);
        Mt.set_nodecells(t, list);
    }
    for (size_t k = 0; k < upper.interior.size(); ++k) {
        list.resize(0);
        images_of(lower.interior[k]);
        Mt.set_nodecells(upper.interior[k], list);
    }
    for (int c : upper.cells)
        for (int s = 1; s <= 3; ++s) Mt.nabor(c, s) = 0;
    for (int t : partners) Mt.naborize2(t);
    for (int t : upper.interior) Mt.naborize2(t);
}

// The upper region's nodes and triangles become copies of the lower ones: the lists are
// balanced (new nodes and triangles, surplus ones dead), the pairs entered in the maps
// lower -> upper ("mapnode1", "mapcell1") and back ("mapnode2", "mapcell2"), each upper
// triangle takes the images of its partner's corners, and the cell lists and links
// around the region are made again.
void copy_region_mesh(const CompMesh& Mb, const RegionPart& lower, CompMesh& Mt, RegionPart& upper,
                                  const std::vector<int>& partners, int rt) {
    balance_part(Mb, lower, Mt, upper, rt);
    LVector mapnode1, mapnode2, mapcell1, mapcell2;
    mapnode1.set_name("mapnode1");
    mapnode2.set_name("mapnode2");
    mapcell1.set_name("mapcell1");
    mapcell2.set_name("mapcell2");
    mapnode1.resize(Mb.nnodes);
    mapnode2.resize(Mt.nnodes);
    mapcell1.resize(Mb.ncells);
    mapcell2.resize(Mt.ncells);
    mapnode1.fill(0);
    mapnode2.fill(0);
    mapcell1.fill(0);
    mapcell2.fill(0);
    for (size_t k = 0; k < lower.boundary.size(); ++k) {
        mapnode1[lower.boundary[k]] = partners[k];
        mapnode2[partners[k]] = lower.boundary[k];
    }
    for (size_t k = 0; k < lower.interior.size(); ++k) {
        const int b = lower.interior[k], t = upper.interior[k];
        mapnode1[b] = t;
        mapnode2[t] = b;
        Mt.pos[t] = Mb.pos[b];
        if (t <= Mt.nodescale.length()) Mt.nodescale[t] = node_scale(Mb, b);
    }
    for (size_t k = 0; k < lower.cells.size(); ++k) {
        const int cb = lower.cells[k], ct = upper.cells[k];
        mapcell1[cb] = ct;
        mapcell2[ct] = cb;
        for (int v = 1; v <= 3; ++v) Mt.nodix(ct, v) = mapnode1[Mb.nodix(cb, v)];
    }
    relink_part(Mb, lower, Mt, upper, partners, mapcell1, mapcell2);
}

}  // namespace

void DomainSpec::check_pinchouts(int l, PlanEvaluator& evaluator) {
    TRACE_OWNED("DomainSpec::check_pinchouts", owner);
    Domain& layer = layer_domains[l];
    for (int r = 1; r <= layer.regions.count(); ++r)
        if (layer.regions[r].kind == includereg && sheet_pinchout(l, r, evaluator)) layer.regions[r].kind = pinchedreg;
}

bool DomainSpec::sheet_pinchout(int l, int r, PlanEvaluator& evaluator) {
    TRACE_OWNED("DomainSpec::sheet_pinchout", owner);
    const Domain& layer = layer_domains[l];
    const Domain& Db = sheet_domains[l];
    const Domain& Dt = sheet_domains[l + 1];
    const int rb = match_region(Db.regions, layer.regions[r]);
    const int rt = match_region(Dt.regions, layer.regions[r]);
    if (rb < 1 || rt < 1) return false;
    if (!upper_edges_merged(Dt, rt)) return false;
    CompMesh& Mb = sheet_mesh(l);
    CompMesh& Mt = sheet_mesh(l + 1);
    RegionPart lower = collect_part(Mb, Db, rb);
    RegionPart upper = collect_part(Mt, Dt, rt);
    if (lower.boundary.size() != upper.boundary.size()) return false;
    int mismatch = -1;
    const std::vector<int> partners = pair_boundary_nodes(Mb, lower.boundary, Mt, upper.boundary, bounds.gridlock, mismatch);
    if (mismatch >= 0) pinchout_mismatch(l, Mb.pos[lower.boundary[mismatch]], Mt.pos[partners[mismatch]]);
    if (!coincide(Db, rb, Mt, upper, Dt, rt, bounds.gridlock, evaluator)) return false;
    const bool resized = upper.interior.size() != lower.interior.size() || upper.cells.size() != lower.cells.size();
    copy_region_mesh(Mb, lower, Mt, upper, partners, rt);
    merge_pinched_faces(l, r, rb, rt);
    if (resized) {
        Mt.mesh_compress(kCompressAll, false);
        Mt.build_enodelist();
    }
    return true;
}

void DomainSpec::pinchout_mismatch(int l, const DPoint3& p, const DPoint3& q) {
    const std::string message = format_text(
        "Boundary Node Pinchout Mismatch in Layer %d\n(%g, %g, %g) cannot merge with (%g, %g, %g)\nBoundary nodes must appear in both surfaces %d and %d\n",
        l, p.x, p.y, p.z, q.x, q.y, q.z, l, l + 1);
    if (FILE* file = thread_error_file(owner)) std::fputs(message.c_str(), file);
    pause(message.c_str());
    exec_error(message.c_str());
}

// The upper face of the pinched region is merged into the lower one, which then
// separates the region below from the region above.
void DomainSpec::merge_pinched_faces(int l, int r, int rb, int rt) {
    Domain& D = *built_;
    const int t = entry_or_zero(sheetfacemap, l, rb);
    const int u = entry_or_zero(sheetfacemap, l + 1, rt);
    if (t < 1 || u < 1 || t > D.faces.count() || u > D.faces.count() || t == u) return;
    sheetfacemap[l + 1][rt] = t;
    const int R = entry_or_zero(layeregmap, l, r);
    if (R >= 1 && R <= D.regions.count())
        for (int& f : D.regions[R].faces)
            if (std::abs(f) == u) f = f > 0 ? t : -t;
    for (int e = 1; e <= D.edges.count(); ++e) replace_face(D.edges[e].faces, u, t);
    for (int j = 1; j <= D.joints.count(); ++j) replace_face(D.joints[j].faces, u, t);
    Face& lower = D.faces[t];
    Face& upper = D.faces[u];
    lower.rreg = upper.rreg;
    upper.merge = t;
    lower.bcset = combine_sets(lower.bcset, upper.bcset);
}
