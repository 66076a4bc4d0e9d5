// The path of an ELEVATION ON a boundary loop: the mesh sides along each edge of the loop
// (in 1D the line cells of the edge; in 3D the tetrahedron legs along the loop's copy on
// one extrusion surface), walked from the edge's start joint to its end joint and cut
// into plot cells no longer than the path length over the sample count. The abscissa is
// the arc length; every edge is one run, and a gap between edges that do not touch adds
// its straight length.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"
#include "output/plots/line_path.h"
#include "output/plots/plot_base.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

constexpr int kCheckInterval = 4096;

// One mesh side on the path: the cell that takes it and its local side (in 3D its local
// leg).
struct PathSide {
    int cell;
    int side;
    int from;   // its end nodes
    int to;
};

constexpr int kCheckInterval3 = 256;

double distance(const DPoint3& a, const DPoint3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

bool listed(const LVector& list, int value) {
    for (int i = 1; i <= list.length(); ++i)
        if (list[i] == value) return true;
    return false;
}

bool selected(const NVector& regions, int region) {
    for (int i = 1; i <= regions.length(); ++i)
        if (regions[i] == region) return true;
    return false;
}

// The loop's edges that the region selection keeps, and the side of travel the
// normal points to (outward: to the right of a loop that has the domain on its left).
void select_path_edges(PlotBase& base, const Domain& domain, const LVector* edges, bool solid) {
    base.rightnormal = true;
    base.pathedges.resize(0);
    if (!edges) return;
    const LVector& loop = *edges;
    if (loop.length() > 0) {
        const int e1 = loop[1];
        const Edge& first = domain.edges[std::abs(e1)];
        if (first.leftregion == 0) base.rightnormal = e1 < 0;
        if (first.rightregion == 0) base.rightnormal = e1 > 0;
    }
    for (int i = 1; i <= loop.length(); ++i) {
        const int e = loop[i];
        if (base.OnRegion.length() == 0) {
            base.pathedges.push(e);
            continue;
        }
        const Edge& edge = domain.edges[std::abs(e)];
        if (solid) {
            // Once for each region beside the edge whose plan region is selected.
            for (int r : edge.regions)
                if (r >= 1 && r <= domain.regions.count() && selected(base.OnRegion, domain.regions[r].base))
                    base.pathedges.push(e);
            continue;
        }
        if (selected(base.OnRegion, edge.leftregion)) {
            base.pathedges.push(e);
            if (e < 0) base.rightnormal = false;
        } else if (selected(base.OnRegion, edge.rightregion)) {
            base.pathedges.push(e);
            if (e > 0) base.rightnormal = false;
        }
    }
}

// Whether side k of cell c lies on the path and is taken for it: every side of a
// selected region, else on an edge of one region the side of that region, else the
// side that runs with the path (the cell left of travel).
bool side_taken(const PlotBase& base, const CoreMesh& mesh, const Domain& domain, int c, int k, int b) {
    if (base.OnRegion.length() > 0) return true;
    const Edge& edge = domain.edges[b];
    if (edge.regions.length() == 1) return edge.regions[1] == mesh.cellreg[c];
    const DPoint3& j1 = domain.joints[edge.j1].pos;
    const DPoint3& j2 = domain.joints[edge.j2].pos;
    const DPoint3& v1 = mesh.pos[mesh.nodix(c, ln::kTriangleSide[k][0])];
    const DPoint3& v2 = mesh.pos[mesh.nodix(c, ln::kTriangleSide[k][1])];
    const double s = (j2.x - j1.x) * (v2.x - v1.x) + (j2.y - j1.y) * (v2.y - v1.y);
    return (listed(base.pathedges, b) && s > 0) || (listed(base.pathedges, -b) && s < 0);
}

// The sides taken along each path edge, by edge number; eleng the sum of their lengths.
std::map<int, std::vector<PathSide>> map_loop_sides(PlotBase& base, const CoreMesh& mesh, const Domain& domain) {
    std::map<int, std::vector<PathSide>> sides;
    base.eleng = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (c % kCheckInterval == 0 && base.pdelink) base.pdelink->checkpoint();
        if ((mesh.cellflags[c] & CellFlag::LIVE) == 0) continue;
        if (base.OnRegion.length() > 0 && !selected(base.OnRegion, mesh.cellreg[c])) continue;
        for (int k = 1; k <= 3; ++k) {
            const int b = mesh.cell_side_bdid(c, k);
            if (b <= 0 || b > domain.edges.count() || !listed(domain.edges[b].bloops, base.onloop)) continue;
            if (!listed(base.pathedges, b) && !listed(base.pathedges, -b)) continue;
            if (!side_taken(base, mesh, domain, c, k, b)) continue;
            const int from = mesh.nodix(c, ln::kTriangleSide[k][0]);
            const int to = mesh.nodix(c, ln::kTriangleSide[k][1]);
            sides[b].push_back({c, k, from, to});
            base.eleng += distance(mesh.pos[from], mesh.pos[to]);
            base.cellmarks.set(c);
        }
    }
    if (base.pdelink) base.pdelink->checkpoint();
    return sides;
}

// 3D: the legs joining two nodes of a path edge, by edge number, each once, with the
// first live cell of the selected plan regions that holds it; eleng the sum of their
// lengths.
std::map<int, std::vector<PathSide>> map_loop_legs(PlotBase& base, const CoreMesh& mesh, const Domain& domain) {
    std::map<int, std::vector<PathSide>> legs;
    std::set<std::pair<int, int>> seen;
    base.eleng = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (c % kCheckInterval3 == 0 && base.pdelink) base.pdelink->checkpoint();
        if ((mesh.cellflags[c] & CellFlag::LIVE) == 0) continue;
        const int region = mesh.cellreg[c] & 0xffff;
        const int plan = region >= 1 && region <= domain.regions.count() ? domain.regions[region].base : 0;
        if (base.OnRegion.length() > 0 && !selected(base.OnRegion, plan)) continue;
        for (int k = 1; k <= 6; ++k) {
            const int from = mesh.nodix(c, ln::kTetLeg[k][0]);
            const int to = mesh.nodix(c, ln::kTetLeg[k][1]);
            const int b = mesh.shared_edge(from, to);
            if (b <= 0 || (!listed(base.pathedges, b) && !listed(base.pathedges, -b))) continue;
            if (!seen.insert({std::min(from, to), std::max(from, to)}).second) continue;
            legs[b].push_back({c, k, from, to});
            base.eleng += distance(mesh.pos[from], mesh.pos[to]);
            base.cellmarks.set(c);
        }
    }
    if (base.pdelink) base.pdelink->checkpoint();
    return legs;
}

// The loop's edges: in 3D those of the copy of the plan loop on the surface (surface 1
// when none is named); null when there is none.
const LVector* path_loop(const PlotBase& base, const CoreMesh& mesh, const Domain& domain) {
    if (mesh.dim != 3) return &domain.loops[base.onloop].edges;
    const DomainSpec* layered = base.pdelink ? base.pdelink->domain.get() : nullptr;
    const int surface = base.onsurface > 0 ? base.onsurface : 1;
    if (!layered || surface > layered->sheetloopmap.length()) return nullptr;
    const NVector& map = layered->sheetloopmap[surface];
    const int loop = base.onloop <= map.length() ? map[base.onloop] : 0;
    if (loop < 1 || loop > domain.loops.count()) return nullptr;
    return &domain.loops[loop].edges;
}

// A 1D path takes every cell of the selected regions; eleng is their length.
int mark_line_cells(PlotBase& base, const CoreMesh& mesh) {
    base.eleng = 0;
    int marked = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (c % kCheckInterval == 0 && base.pdelink) base.pdelink->checkpoint();
        if ((mesh.cellflags[c] & CellFlag::LIVE) == 0) continue;
        if (base.OnRegion.length() > 0 && !selected(base.OnRegion, mesh.cellreg[c])) continue;
        base.cellmarks.set(c);
        base.eleng += distance(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)]);
        ++marked;
    }
    if (base.pdelink) base.pdelink->checkpoint();
    return marked;
}

// The first live mesh node at a joint (the first of the joint's node list), 0 when the
// mesh has none there.
int joint_node(const CoreMesh& mesh, int joint) {
    for (int n = 1; n <= mesh.nnodes; ++n)
        if ((mesh.nodeflags[n] & NodeFlag::LIVE) && mesh.nodekind[n] == NodeKind::Joint && mesh.nbdid[n] == joint)
            return n;
    return 0;
}

// The marked line cells from the start joint's node to the end joint's, in walk order:
// each step takes the cell at the current node whose other node is nearer the end. A
// walk that finds no such cell ends early.
std::vector<PathSide> walk_line_cells(const PlotBase& base, const CoreMesh& mesh, int start, int end) {
    std::vector<PathSide> chain;
    int current = joint_node(mesh, start);
    const int last = joint_node(mesh, end);
    if (current == 0 || last == 0) return chain;
    const double goal = mesh.pos[last].x;
    while (current != last) {
        int next = 0, cell = 0;
        const LVector& cells = mesh.nodecells[current];
        for (int i = 1; i <= cells.length() && next == 0; ++i) {
            const int c = cells[i];
            if (c <= 0 || !base.cellmarks.test(c)) continue;
            const int other = mesh.nodix(c, 1) == current ? mesh.nodix(c, 2) : mesh.nodix(c, 1);
            if (std::fabs(mesh.pos[other].x - goal) < std::fabs(mesh.pos[current].x - goal)) {
                next = other;
                cell = c;
            }
        }
        if (next == 0) break;
        chain.push_back({cell, 0, current, next});
        current = next;
    }
    return chain;
}

// The point at fraction t from node `from` to node `to` along side k of cell c, on the
// cell's own (possibly curved) geometry; a line cell is straight.
DPoint3 side_point(CoreMesh& mesh, const PathSide& side, double t) {
    if (mesh.dim == 1) {
        const DPoint3& a = mesh.pos[side.from];
        const DPoint3& b = mesh.pos[side.to];
        return DPoint3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    }
    Element& element = mesh.scratch_element();
    mesh.load_element(element, side.cell);
    double coords[4] = {0, 0, 0, 0};
    for (int v = 1; v <= mesh.dim + 1; ++v) {
        const int node = mesh.nodix(side.cell, v);
        if (node == side.from) coords[v - 1] = 1 - t;
        if (node == side.to) coords[v - 1] = t;
    }
    DPoint3 p;
    element.map_point(p, coords);
    return p;
}

// The sides of one edge in walk order from the node nearest the start point.
std::vector<PathSide> chain_sides(const CoreMesh& mesh, std::vector<PathSide> sides, const DPoint3& start) {
    std::vector<PathSide> chain;
    if (sides.empty()) return chain;
    int current = 0;
    double best = 0;
    for (const PathSide& s : sides)
        for (int node : {s.from, s.to}) {
            const double d = distance(mesh.pos[node], start);
            if (current == 0 || d < best) {
                current = node;
                best = d;
            }
        }
    std::vector<bool> used(sides.size(), false);
    for (bool found = true; found;) {
        found = false;
        for (size_t i = 0; i < sides.size() && !found; ++i) {
            if (used[i] || (sides[i].from != current && sides[i].to != current)) continue;
            PathSide s = sides[i];
            if (s.from != current) std::swap(s.from, s.to);
            used[i] = true;
            chain.push_back(s);
            current = s.to;
            found = true;
        }
    }
    return chain;
}

}  // namespace

namespace plotbase {

int trace_loop(PlotBase& base, CoreMesh& mesh) {
    TRACE_OWNED("PlotBase::trace_loop", base.thread);
    // Without a domain there are no boundary loops: the path stays empty.
    base.line_path = make_stage<LinePath>();
    if (!mesh.domain) return 0;
    const Domain& domain = *mesh.domain;
    const bool line_cells = mesh.dim == 1;
    const bool solid = mesh.dim == 3;
    base.jointnodes.resize(0);
    base.pathnodes.resize(0);
    base.cellmarks.resize(mesh.ncells, mesh.ncells);
    base.cellmarks.clear_all();
    if (base.onloop < 1 || base.onloop > domain.loops.count()) return 0;
    select_path_edges(base, domain, path_loop(base, mesh, domain), solid);
    std::map<int, std::vector<PathSide>> sides;
    if (solid) {
        sides = map_loop_legs(base, mesh, domain);
    }
    else if (!line_cells)
        sides = map_loop_sides(base, mesh, domain);
    if (line_cells ? mark_line_cells(base, mesh) == 0 : sides.empty()) {
        // With every edge dropped by the region selection there is no edge to point at.
        const char* message = "Plot path selects no cells!\nDid you mean to use a FEATURE?";
        if (base.pathedges.length() == 0) base.place.parse_error(message);
        domain.edges[std::abs(base.pathedges[1])].loc.parse_error(message);
    }
    const double h = base.npointx > 0 ? base.eleng / base.npointx : base.eleng;
    LinePath& path = *base.line_path;
    double s = 0;
    int last_joint = 0;
    for (int i = 1; i <= base.pathedges.length(); ++i) {
        const int e = base.pathedges[i];
        const Edge& edge = domain.edges[std::abs(e)];
        const int start = e > 0 ? edge.j1 : edge.j2;
        const int end = e > 0 ? edge.j2 : edge.j1;
        const DPoint3& p0 = domain.joints[start].pos;
        if (last_joint != 0 && last_joint != start) s += distance(domain.joints[last_joint].pos, p0);
        const std::vector<PathSide> chain =
            line_cells ? walk_line_cells(base, mesh, start, end) : chain_sides(mesh, sides[std::abs(e)], p0);
        if (chain.empty()) continue;
        int node = path.add_node(s, mesh.pos[chain.front().from], 0, 0);
        path.bdid[node] = std::abs(e);
        boxer1(base, path.refpos[node], s);
        if (last_joint != start) {
            base.jointnodes.push(node);
            base.pathnodes.push(node);
        }
        int previous = 0;
        for (const PathSide& side : chain) {
            const double length = distance(mesh.pos[side.from], mesh.pos[side.to]);
            const int pieces = std::max(1, static_cast<int>(std::ceil(length / h - 1e-9)));
            for (int k = 1; k <= pieces; ++k) {
                const DPoint3 p = k == pieces ? mesh.pos[side.to] : side_point(mesh, side, static_cast<double>(k) / pieces);
                s += distance(path.refpos[node], p);
                const int next = path.add_node(s, p, 0, 0);
                path.bdid[next] = std::abs(e);
                boxer1(base, p, s);
                const int c = path.add_cell(node, next, side.cell);
                path.refside[c] = static_cast<uint8_t>(solid ? 0 : side.side);
                if (previous != 0) {
                    path.next[previous] = c;
                    path.previous[c] = previous;
                }
                previous = c;
                node = next;
            }
        }
        base.jointnodes.push(node);
        base.pathnodes.push(node);
        last_joint = end;
    }
    path.mark_runs();
    return path.node_count();
}

}  // namespace plotbase

