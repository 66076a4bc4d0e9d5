// FrontMesh: construction, the parent array kept in step with the nodes, the report
// column, the run's interrupt and pause, compression, and the plane-front chain
// operations remove and null_check.
#include "geometry/meshgen/front_mesh.h"

#include <algorithm>

#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"

FrontMesh::FrontMesh(const std::unique_ptr<PDEData>* context, bool boxes, bool faces, double max_angle,
                     double min_angle)
    : CoreMesh(context), max_taco_angle(max_angle), min_taco_angle(min_angle), boxes_built(boxes),
      check_faces(faces) {
    trace_thread = static_cast<int16_t>(current_thread_index(-1));
    parent.set_name("parent");
    pinch.set_name("pinch");
    mesh_kind = 3;
    if (PDEData* r = run()) debug_front = r->getdbflag("FRONTMESH") != 0;
}

FrontMesh::~FrontMesh() = default;

void FrontMesh::more_nodes(int n, int reserve) {
    CoreMesh::more_nodes(n, reserve);
    parent.set_name("parent");
    parent.resize(nnodes, maxnodes);
    pinch.resize(nnodes, maxnodes);
}

int FrontMesh::new_node(const DPoint3& where, int bdid) {
    int n = CoreMesh::new_node(where, bdid);
    if (parent.length() != nnodes || parent.capacity() < maxnodes) parent.resize(nnodes, maxnodes);
    if (pinch.length() != nnodes || pinch.capacity() < maxnodes) pinch.resize(nnodes, maxnodes);
    parent[n] = 0;
    pinch[n] = 0;
    return n;
}

void FrontMesh::copy_node(int dst, int src) {
    CoreMesh::copy_node(dst, src);
    parent[dst] = parent[src];
    pinch[dst] = pinch[src];
}

int FrontMesh::print_node_extra(FILE* file, int n, bool header) {
    if (header) return std::fprintf(file, "| Parent ");
    return std::fprintf(file, "| %7d", n <= parent.length() ? parent[n] : 0);
}

void FrontMesh::test_interrupt() {
    if (PDEData* r = run()) r->check_interrupt();
}

void FrontMesh::pause_quit(const char* message, int allow_continue) {
    if (PDEData* r = run()) r->pause_quit(message, allow_continue != 0);
}

int FrontMesh::new_frontcell() {
    int s = new_cell(region);
    touch_cell(s);
    return s;
}

bool FrontMesh::front_compress2() {
    TRACE_OWNED("FrontMesh::front_compress2", trace_thread);
    bool moved = node_compress(0);
    moved |= cell_compress(0);
    ++numbering;
    parent.resize(nnodes, maxnodes);
    pinch.resize(nnodes, maxnodes);
    return moved;
}

// ---- plane fronts ----

int FrontMesh::incoming(int n) const {
    const LVector& cells = nodecells[n];
    for (int i = 1; i <= cells.length(); ++i)
        if (nodix(cells[i], 2) == n) return cells[i];
    return 0;
}

int FrontMesh::outgoing(int n) const {
    const LVector& cells = nodecells[n];
    for (int i = 1; i <= cells.length(); ++i)
        if (nodix(cells[i], 1) == n) return cells[i];
    return 0;
}

void FrontMesh::remove(int s) {
    int p = nodix(s, 1);
    int q = nodix(s, 2);
    int before = nabor(s, 2);
    int after = nabor(s, 1);
    cellflags[s] &= static_cast<uint16_t>(~CellFlag::LIVE);
    touch_cell(s);
    nabor(s, 1) = nabor(s, 2) = 0;
    nodeflags[p] &= static_cast<uint8_t>(~NodeFlag::LIVE);
    nodecells[p].resize(0);
    if (before == s || before == 0 || after == 0) {
        // A loop of one segment (or a broken chain): nothing is left to join.
        if (q != p) nodecells[q].remove_value(s);
        return;
    }
    nodix(before, 2) = q;
    touch_cell(before);
    nabor(before, 1) = after;
    nabor(after, 2) = before;
    LVector& cells = nodecells[q];
    cells.resize(0);
    cells.push(before);
    if (after != before) cells.push(after);
}

bool FrontMesh::images(int a, int b) const {
    if (a == b || a <= 0 || b <= 0) return false;
    if (is_image_pair(a, b)) return true;
    return a <= pinch.length() && b <= pinch.length() && pinch[a] != 0 && pinch[a] == pinch[b];
}

bool FrontMesh::edge_meshed(int a, int b) const {
    if (!target) return true;
    if (a <= 0 || b <= 0 || a > target->nnodes) return true;
    const LVector& cells = target->nodecells[a];
    for (int i = 1; i <= cells.length(); ++i)
        if ((target->cellflags[cells[i]] & CellFlag::LIVE) && target->node_slot(cells[i], b)) return true;
    return false;
}

void FrontMesh::null_check(int a, int b, int c, int d, int e, int f) {
    TRACE_OWNED("FrontMesh::null_check", trace_thread);
    for (int m : {a, b, c, d, e, f}) {
        if (m <= 0 || m > nnodes || !(nodeflags[m] & NodeFlag::LIVE)) continue;
        if (nodecells[m].length() == 0) {
            nodeflags[m] &= static_cast<uint8_t>(~NodeFlag::LIVE);
            continue;
        }
        int in = incoming(m);
        int out = outgoing(m);
        if (in == 0 || out == 0) continue;
        int before = nodix(in, 1);
        int after = nodix(out, 2);
        if (images(before, after)) continue;
        // Both segments run along one mesh edge. Once a cell of the target lies on that
        // edge they enclose nothing; before, they are a slit still to be meshed on both
        // sides (a feature line of one interval), and m would be left without cells.
        if (parent[before] == parent[after] && edge_meshed(parent[m], parent[before])) {
            remove(in);
            // The outgoing segment may have become the only one left at m.
            if (cellflags[out] & CellFlag::LIVE) remove(out);
            continue;
        }
        if (parent[before] == parent[m]) remove(in);
        if ((cellflags[out] & CellFlag::LIVE) && parent[after] == parent[m]) remove(out);
    }
}
