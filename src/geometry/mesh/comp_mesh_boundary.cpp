// The domain boundary lists of CompMesh: the mesh nodes at each domain joint, the nodes
// along each domain edge in order from its first joint to its second, the sides
// between them, the nodes, sides and legs on each domain face, and the report of one
// edge's nodes. Boundary conditions read these
// lists, so an edge whose nodes cannot be walked from joint to joint stops the grid
// stage instead of leaving conditions without some of their nodes.
#include <cmath>

#include "baselib/containers/bit_vector.h"
#include "baselib/numerics/special_functions.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_messages.h"

namespace {

constexpr const char* kNodeKindNames[] = {"Interior", "Joint", "Edge", "Face", "Exterior", "Pboundary"};

// n lists, each emptied; storage stays.
void empty_lists(LVector2& lists, int n) {
    lists.Resize(n, 0);
    for (int i = 1; i <= n; ++i) {
        lists[i].set_name(lists.name());
        lists[i].resize(0);
    }
}

}  // namespace

void CompMesh::build_jnodelist() {
    TRACE_OWNED("CompMesh::build_jnodelist", thread);
    int joints = domain ? domain->joints.count() : 0;
    empty_lists(jnodelist, joints);
    for (int n = 1; n <= nnodes; ++n) {
        if (!(nodeflags[n] & NodeFlag::LIVE) || nodekind[n] != NodeKind::Joint) continue;
        if (nbdid[n] >= 1 && nbdid[n] <= joints) jnodelist[nbdid[n]].push(n);
    }
}

// Whether p and q are joined by a side of edge e that lies on the edge: held by one
// cell only, or by cells of two regions, or split by a periodic or jump link. A cell
// with three nodes on the edge also joins two of them by a side inside the domain,
// which the boundary ids alone cannot tell from the edge's own sides.
bool CompMesh::on_boundary_side(int p, int q, int e) const {
    if (!validsides) return false;
    const LVector& cells = nodecells[p];
    for (int i = 1; i <= cells.length(); ++i) {
        int c = cells[i];
        int k = local_side2_either(c, p, q);
        if (k == 0) continue;
        int s = sidix(c, k);
        if (s <= 0 || sidekind[s] != NodeKind::Edge || sbdid[s] != e) return false;
        int other = sidecells(s, 1) == c ? sidecells(s, 2) : sidecells(s, 1);
        return other <= 0 || nabor(c, k) < 0 || cellreg[other] != cellreg[c];
    }
    return false;
}

// One walk from start: each step goes to a node not yet in the list that shares edge e
// with the current one, preferring one joined by a side on the edge. True when it
// reaches a node of joint j2.
bool CompMesh::walk_edge(int e, int start, int j2, LVector& list, BitVector& visited) {
    list.resize(0);
    list.push(start);
    visited.set(start);
    LVector around;
    int current = start;
    bool reached = true;
    while (!jnodelist[j2].find(current)) {
        node_nabors(around, current);
        int next = 0;
        int fallback = 0;
        for (int n : around) {
            if (visited.test(n) || shared_edge(n, current) != e) continue;
            if (on_boundary_side(current, n, e)) {
                next = n;
                break;
            }
            if (fallback == 0) fallback = n;
        }
        if (next == 0) next = fallback;
        if (next == 0) {
            reached = false;
            break;
        }
        list.push(next);
        visited.set(next);
        current = next;
    }
    for (int n : list) visited.clear(n);
    return reached;
}

void CompMesh::one_enodelist(int e) {
    TRACE_OWNED("CompMesh::one_enodelist", thread);
    if (jnodelist.length() == 0 || !domain) return;
    if (enodelist.length() < e) {
        int old = enodelist.length();
        enodelist.Resize(domain->edges.count(), 0);
        for (int i = old + 1; i <= enodelist.length(); ++i) enodelist[i].resize(0);
    }
    const Edge& edge = domain->edges[e];
    int j1 = edge.j1;
    int j2 = edge.j2;
    LVector& list = enodelist[e];
    list.set_name("enodelist");
    BitVector visited;
    visited.create(nnodes, nnodes);
    const LVector& starts = jnodelist[j1];
    for (int i = 1; i <= starts.length(); ++i)
        if (walk_edge(e, starts[i], j2, list, visited)) return;
    ThreadContext* context = find_thread_context(thread);
    const char* message =
        mesh_messages::compose(context, format_text("Failed to connect Edge Nodes on Edge %d Joints (%d,%d)!", e, j1, j2));
    if (!relinked_edges.find(e)) fatal_error(message);
    // A reconnection took a side off this edge (it carries no boundary condition): the
    // edge no longer runs through the mesh, and nothing is read along it.
    if (context && context->error_file) std::fprintf(context->error_file, "%s\n", message);
    list.resize(0);
}

void CompMesh::build_enodelist() {
    TRACE_OWNED("CompMesh::build_enodelist", thread);
    int edges = domain ? domain->edges.count() : 0;
    empty_lists(enodelist, edges);
    for (int e = 1; e <= edges; ++e)
        if (domain->edges[e].flags & edge_alive) one_enodelist(e);
}

void CompMesh::build_esidelist(int start) {
    TRACE_OWNED("CompMesh::build_esidelist", thread);
    int edges = domain ? domain->edges.count() : 0;
    int old = esidelist.length();
    esidelist.Resize(edges, 0);
    for (int e = old + 1; e <= edges; ++e) esidelist[e].resize(0);
    for (int e = start > 0 ? start : 1; e <= (start > 0 ? start : edges); ++e) {
        LVector& sides = esidelist[e];
        sides.set_name("esidelist");
        sides.resize(0);
        if (e > enodelist.length()) continue;
        const LVector& nodes = enodelist[e];
        for (int i = 1; i < nodes.length(); ++i) {
            int c = common_cell(nodes[i], nodes[i + 1]);
            int k = c > 0 ? local_side2_either(c, nodes[i], nodes[i + 1]) : 0;
            if (k > 0) sides.push(sidix(c, k));
        }
    }
}

void CompMesh::build_fnodelist() {
    TRACE_OWNED("CompMesh::build_fnodelist", thread);
    if (enodelist.length() == 0) build_enodelist();
    int faces = domain ? domain->faces.count() : 0;
    empty_lists(fnodelist, faces);
    BitVector listed;
    listed.create(nnodes, nnodes);
    LVector around;
    for (int f = 1; f <= faces; ++f) {
        const Face& face = domain->faces[f];
        if (face.merge > 0) continue;
        LVector& list = fnodelist[f];
        for (int loop : face.loops) {
            int l = loop < 0 ? -loop : loop;
            if (l < 1 || l > domain->loops.count()) continue;
            for (int signed_edge : domain->loops[l].edges) {
                int e = signed_edge < 0 ? -signed_edge : signed_edge;
                if (e > enodelist.length()) continue;
                for (int n : enodelist[e])
                    if (n > 0 && !listed.test(n)) {
                        listed.set(n);
                        list.push(n);
                    }
            }
        }
        // Breadth first through every entry, the last one included.
        for (int i = 1; i <= list.length(); ++i) {
            node_nabors(around, list[i]);
            for (int n : around)
                if (nodekind[n] == NodeKind::Face && nbdid[n] == f && !listed.test(n)) {
                    listed.set(n);
                    list.push(n);
                }
        }
        for (int n : list) listed.clear(n);
    }
}

void CompMesh::build_fsidelist() {
    TRACE_OWNED("CompMesh::build_fsidelist", thread);
    int faces = domain ? domain->faces.count() : 0;
    empty_lists(fsidelist, faces);
    for (int s = 1; s <= nsides; ++s)
        if (sidekind[s] == NodeKind::Face && sbdid[s] >= 1 && sbdid[s] <= faces) fsidelist[sbdid[s]].push(s);
}

void CompMesh::build_fleglist() {
    TRACE_OWNED("CompMesh::build_fleglist", thread);
    int faces = domain ? domain->faces.count() : 0;
    empty_lists(fleglist, faces);
    for (int g = 1; g <= nlegs; ++g) {
        int id = lbdid[g];
        if (legkind[g] == NodeKind::Face && id >= 1 && id <= faces) fleglist[id].push(g);
        if (legkind[g] != NodeKind::Edge || id < 1 || id > domain->edges.count()) continue;
        for (int f : domain->edges[id].faces)
            if (f >= 1 && f <= faces) fleglist[f].push(g);
    }
}

void CompMesh::clear_work_lists() {
    enodelist.Resize(0, 0);
    fnodelist.Resize(0, 0);
    esidelist.Resize(0, 0);
}

void CompMesh::print_edgenodes(FILE* file, int edge, const char* label) const {
    if (!domain || edge < 1 || edge > domain->edges.count()) return;
    const Edge& e = domain->edges[edge];
    std::fprintf(file, "\n%s Edge%5d joints(%d,%d)", label ? label : "", edge, e.j1, e.j2);
    for (int i = 1; i <= e.names.length(); ++i) std::fprintf(file, "'%s' ", e.names[i].c_str());
    if (!(e.flags & edge_alive)) {
        std::fputs("DEAD)\n", file);
        return;
    }
    static const LVector none;
    const LVector& nodes = edge <= enodelist.length() ? enodelist[edge] : none;
    std::fprintf(file, ", %d Boundary Nodes\n", nodes.length());
    for (int j = 1; j <= nodes.length(); ++j) {
        int n = nodes[j];
        if (n == 0) {
            std::fprintf(file, "%6d | %7d | <<<<<<<<<<<<<<<< BAD ENTRY! n == 0\n", j, 0);
            continue;
        }
        const DPoint3& p = pos[n];
        BString x, y, z;
        format_number_default(x, p.x);
        format_number_default(y, p.y);
        format_number_default(z, p.z);
        std::fprintf(file, "%6d | %7d | ", j, n);
        std::fprintf(file, "(%s,%s,%s)=", domain->coordinate_name(1), domain->coordinate_name(2),
                     domain->coordinate_name(3));
        std::fprintf(file, "(%s,%s,%s) ", x.c_str(), y.c_str(), z.c_str());
        if (axis == 'x' || axis == 'y') {
            double radius = axis == 'x' ? std::sqrt(p.y * p.y + p.z * p.z) : std::sqrt(p.z * p.z + p.x * p.x);
            double angle = axis == 'x' ? angle_of(p.z, p.y) : angle_of(p.z, p.x);
            BString r, a;
            format_number_default(r, radius);
            format_number_default(a, angle);
            std::fprintf(file, "(%s,%s)", domain->coordinate_name(4), domain->coordinate_name(5));
            std::fprintf(file, "=(%s,%s) ", r.c_str(), a.c_str());
        }
        int kind = nodekind[n];
        int id = nbdid[n];
        int bcset = 0;
        if (kind == NodeKind::Joint && id >= 1 && id <= domain->joints.count()) bcset = domain->joints[id].bcset;
        if (kind != NodeKind::Joint && id >= 1 && id <= domain->edges.count()) bcset = domain->edges[id].bcset;
        std::fprintf(file, " | %6s%4d | BCSET%3d", kind <= NodeKind::Pboundary ? kNodeKindNames[kind] : "", id, bcset);
        if (scaled) std::fprintf(file, " | Scale %g", nodescale[n]);
        std::fputc('\n', file);
    }
}
