// PlotMesh::linearize: every curved or higher-order plot cell becomes a regular lattice
// of straight sub-cells whose new nodes lie on the curved cell, so that drawing and the
// plot data work on straight cells with values at the vertices. A side shared with a
// neighbour that was subdivided earlier takes that neighbour's lattice nodes and
// sub-sides, so the pieces of both cells link up; a side on the boundary, across an
// interface or towards a later neighbour makes its own.
#include "output/plots/plot_mesh.h"

#include <array>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/element.h"
#include "run/global_data.h"
#include "run/pde_data.h"

namespace {

constexpr int kCheckInterval = 4096;

}  // namespace

// The lattice of a triangle cut into n segments per side (n = 2 or 3): its nodes, its
// n x n sub-triangles, the sub-sides (distinct node pairs of the sub-triangles) and the
// lattice nodes along each parent side from side vertex k + 1 to k + 2.
struct PlotMesh::TriangleLattice {
    int n = 0;
    int nodes = 0;                               // (n + 1)(n + 2) / 2
    int cells = 0;                               // n * n
    int sides = 0;                               // 3 n (n + 1) / 2
    std::array<std::array<double, 4>, 11> coord{};   // reference coordinates per node
    std::array<std::array<int, 3>, 10> cell{};       // sub-triangle vertices (lattice nodes)
    std::array<std::array<int, 4>, 10> cell_side{};  // sub-side of local side k (1..3)
    std::array<std::array<int, 2>, 19> side{};       // sub-side ends
    std::array<std::array<int, 4>, 4> edge{};        // parent side k: n + 1 lattice nodes
    std::array<std::array<int, 3>, 4> edge_side{};   // parent side k: its n sub-sides in order

    int find_side(int a, int b) const {
        for (int s = 1; s <= sides; ++s)
            if ((side[s][0] == a && side[s][1] == b) || (side[s][0] == b && side[s][1] == a)) return s;
        return 0;
    }
};

namespace {

using TriangleLattice = PlotMesh::TriangleLattice;

// The sub-triangles and side lists as lattice-node numbers (row by row from vertex 1).
constexpr int kCells2[4][3] = {{1, 2, 3}, {2, 4, 5}, {5, 3, 2}, {3, 5, 6}};
constexpr int kCells3[9][3] = {{1, 2, 3}, {2, 4, 5}, {5, 3, 2}, {3, 5, 6}, {4, 7, 8},
                               {8, 5, 4}, {5, 8, 9}, {9, 6, 5}, {6, 9, 10}};
constexpr int kEdges2[3][3] = {{4, 5, 6}, {6, 3, 1}, {1, 2, 4}};
constexpr int kEdges3[3][4] = {{7, 8, 9, 10}, {10, 6, 3, 1}, {1, 2, 4, 7}};

TriangleLattice make_lattice(int n) {
    TriangleLattice t;
    t.n = n;
    t.nodes = (n + 1) * (n + 2) / 2;
    t.cells = n * n;
    int index = 0;
    for (int r = 0; r <= n; ++r)
        for (int c = r; c >= 0; --c)
            t.coord[++index] = {double(n - r) / n, double(c) / n, double(r - c) / n, 0};
    for (int i = 1; i <= t.cells; ++i)
        for (int k = 0; k < 3; ++k) t.cell[i][k] = n == 2 ? kCells2[i - 1][k] : kCells3[i - 1][k];
    // Sub-sides in order of first appearance; local side k joins vertices k + 1 and k + 2.
    for (int i = 1; i <= t.cells; ++i)
        for (int k = 1; k <= 3; ++k) {
            int a = t.cell[i][k % 3];
            int b = t.cell[i][(k + 1) % 3];
            int s = t.find_side(a, b);
            if (s == 0) {
                s = ++t.sides;
                t.side[s] = {a, b};
            }
            t.cell_side[i][k] = s;
        }
    for (int k = 1; k <= 3; ++k) {
        for (int j = 0; j <= n; ++j) t.edge[k][j] = n == 2 ? kEdges2[k - 1][j] : kEdges3[k - 1][j];
        for (int j = 1; j <= n; ++j) t.edge_side[k][j - 1] = t.find_side(t.edge[k][j - 1], t.edge[k][j]);
    }
    return t;
}

const TriangleLattice& lattice(int n) {
    static const TriangleLattice two = make_lattice(2);
    static const TriangleLattice three = make_lattice(3);
    return n == 2 ? two : three;
}

void checkpoint(PDEData* run, int i) {
    if (run && i % kCheckInterval == 0) run->checkpoint();
}

}  // namespace

void PlotMesh::linearize(const BasisDesc& basis) {
    TRACE_OWNED("PlotMesh::linearize", thread);
    switch (basis.id) {
        case basis_id::line2: return;
        case basis_id::line3: return linearize1(2);
        case basis_id::line4: return linearize1(3);
        case basis_id::tri3:
            if (xbasis->id == basis_id::tri6) linearize2(2);
            return;
        case basis_id::tri6: return linearize2(2);
        case basis_id::tri9:
        case basis_id::tri10: return linearize2(3);
        case basis_id::tet4:
            if (xbasis->id == basis_id::tet10) linearize3(2);
            return;
        case basis_id::tet10: return linearize3(2);
        case basis_id::tet20: return linearize3(3);
        default: exec_error("BAD ORDER");
    }
}

// ---- line cells ----

void PlotMesh::linearize1(int n) {
    TRACE_OWNED("PlotMesh::linearize1", thread);
    mesh_compress(0, false);
    for (int v = 1; v <= nnodes; ++v) nodecells[v].resize(0);
    const int parents = ncells;
    LVector2 pieces;
    pieces.create(parents, parents);
    Element& element = scratch_element();
    for (int i = 1; i <= parents; ++i) {
        checkpoint(run(), i);
        if (!(cellflags[i] & CellFlag::LIVE)) continue;
        load_element(element, i);
        const int p = nodix(i, 1);
        const int q = nodix(i, 2);
        const int forward = nabor(i, 1);
        LVector& row = pieces[i];
        row.push(i);
        // The chain p, the new nodes, q; piece j runs from chain node j to j + 1.
        int chain[4] = {p, 0, 0, 0};
        for (int j = 1; j < n; ++j) {
            const double coords[4] = {1.0 - double(j) / n, double(j) / n, 0, 0};
            DPoint3 at;
            element.map_point(at, coords);
            chain[j] = new_node(at, 0);
            row.push(new_cell(cellreg[i]));
        }
        chain[n] = q;
        for (int j = 1; j <= n; ++j) {
            const int c = row[j];
            cellmat[c] = cellmat[i];
            nodix(c, 1) = chain[j - 1];
            nodix(c, 2) = chain[j];
            new_nodecell(chain[j - 1], c);
            new_nodecell(chain[j], c);
            if (j > 1) nabor(c, 2) = row[j - 1];
            if (j < n) nabor(c, 1) = row[j + 1];
        }
        // The last piece faces the cell beyond q, and that cell's link follows it.
        const int last = row[n];
        nabor(last, 1) = forward;
        if (forward > 0 && nabor(forward, 2) == i) nabor(forward, 2) = last;
        if (forward < 0 && nabor(-forward, 2) == -i) nabor(-forward, 2) = -last;
        if (validsides) split_line_sides(row);
    }
    after_cell_splits(pieces);
    select_basis(1, 1, 1);
}

// The sides (points) of a split line cell: one new side at every inner chain node; the
// last piece takes the parent's side at its second node.
void PlotMesh::split_line_sides(const LVector& row) {
    const int parent = row[1];
    const int outer = sidix(parent, 1);
    for (int j = 1; j < row.length(); ++j) {
        const int s = new_side(row[j], row[j + 1]);
        sidix(row[j], 1) = s;
        sidix(row[j + 1], 2) = s;
    }
    const int last = row[row.length()];
    sidix(last, 1) = outer;
    if (outer > 0) fix_sidecell(outer, parent, last);
}

// ---- triangles ----

void PlotMesh::linearize2(int n) {
    TRACE_OWNED("PlotMesh::linearize2", thread);
    const TriangleLattice& t = lattice(n);
    const int64_t start = GlobalData::clock_ms();
    mesh_compress(0, false);
    const int64_t compressed = GlobalData::clock_ms();
    const int parents = ncells;
    const int old_sides = nsides;
    LVector2 kcells, knodes, ksides;
    kcells.create(parents, parents);
    knodes.create(parents, parents);
    ksides.create(parents, parents);
    more_cells(ncells, ncells + parents * t.cells);
    more_nodes(nnodes, nnodes + parents * (t.nodes - 3));
    if (validsides) more_sides(nsides, nsides + parents * t.sides);
    Element& element = scratch_element();
    for (int i = 1; i <= parents; ++i) {
        checkpoint(run(), i);
        if (cellflags[i] & CellFlag::LIVE) subdivide_triangle(i, t, element, kcells, knodes, ksides);
    }
    const int64_t split = GlobalData::clock_ms();
    after_cell_splits(kcells);
    for (int c = 1; c <= parents; ++c) cellflags[c] &= static_cast<uint16_t>(~CellFlag::LIVE);
    for (int s = 1; s <= old_sides; ++s) sideflags[s] &= static_cast<uint8_t>(~SideFlag::LIVE);
    cell_compress(0);
    if (validsides) side_compress(0);
    for (int v = 1; v <= nnodes; ++v) naborize2(v);
    select_basis(2, 1, 1);
    bulge.resize(0);
    if (report_flags::timing())
        if (FILE* file = find_thread_context(thread)->error_file)
            std::fprintf(file, "LINEARIZE TIME: COMPRESS %d, SPLIT %d, FIXUP %d\n", int(compressed - start),
                         int(split - compressed), int(GlobalData::clock_ms() - split));
}

// The lattice of parent i: shared side nodes and sub-sides from earlier neighbours, the
// rest made here, then the sub-cells.
void PlotMesh::subdivide_triangle(int i, const TriangleLattice& t, Element& element, LVector2& kcells,
                                  LVector2& knodes, LVector2& ksides) {
    load_element(element, i);
    const int region = cellreg[i];
    const int material = cellmat[i];
    LVector& nodes = knodes[i];
    LVector& sides = ksides[i];
    nodes.resize(t.nodes, t.nodes);
    nodes.fill(0);
    sides.resize(t.sides, t.sides);
    sides.fill(0);
    for (int k = 1; k <= 3; ++k) {
        const int v = nodix(i, k);
        nodes[t.edge[k % 3 + 1][t.n]] = v;   // vertex k ends side k + 1 (cyclically)
        remove_nodecell(v, i);
    }
    for (int k = 1; k <= 3; ++k) lattice_side(i, k, t, element, knodes, ksides);
    for (int a = 1; a <= t.nodes; ++a)
        if (nodes[a] == 0) nodes[a] = lattice_node(element, t.coord[a].data(), 0, NodeKind::Interior);
    if (validsides)
        for (int s = 1; s <= t.sides; ++s)
            if (sides[s] == 0) sides[s] = new_side(0, 0);
    LVector& row = kcells[i];
    for (int j = 1; j <= t.cells; ++j) {
        const int c = new_cell(region);
        cellmat[c] = material;
        for (int k = 1; k <= 3; ++k) {
            nodix(c, k) = nodes[t.cell[j][k - 1]];
            new_nodecell(nodix(c, k), c);
            if (!validsides) continue;
            const int s = sides[t.cell_side[j][k]];
            sidix(c, k) = s;
            add_sidecell(s, c);
        }
        row.push(c);
    }
}

// Side k of parent i: the interior lattice nodes and sub-sides of an earlier neighbour's
// matching side, in reverse order, or new ones carrying the parent side's boundary data.
void PlotMesh::lattice_side(int i, int k, const TriangleLattice& t, Element& element, LVector2& knodes,
                            LVector2& ksides) {
    LVector& nodes = knodes[i];
    LVector& sides = ksides[i];
    const int n = t.n;
    const int S = nabor(i, k);
    const int U = S > 0 && S < i ? nabor_slot(S, i) : 0;
    if (U > 0) {
        for (int j = 1; j < n; ++j) nodes[t.edge[k][j]] = knodes[S][t.edge[U][n - j]];
        if (validsides)
            for (int j = 0; j < n; ++j) sides[t.edge_side[k][j]] = ksides[S][t.edge_side[U][n - 1 - j]];
        return;
    }
    const int parent_side = validsides ? sidix(i, k) : 0;
    const int kind = parent_side > 0 ? int(sidekind[parent_side]) : int(NodeKind::Interior);
    const int id = parent_side > 0 ? sbdid[parent_side] : 0;
    for (int j = 1; j < n; ++j) nodes[t.edge[k][j]] = lattice_node(element, t.coord[t.edge[k][j]].data(), id, kind);
    if (!validsides) return;
    for (int j = 0; j < n; ++j) {
        const int s = new_side(0, 0);
        sidekind[s] = static_cast<uint8_t>(kind);
        sbdid[s] = id;
        sideflags[s] = static_cast<uint8_t>((sideflags[parent_side] | SideFlag::LIVE) & ~SideFlag::WARPED);
        sides[t.edge_side[k][j]] = s;
    }
}

int PlotMesh::lattice_node(Element& element, const double* coords, int id, int kind) {
    DPoint3 at;
    element.map_point(at, coords);
    const int v = new_node(at, id);
    nodekind[v] = static_cast<uint8_t>(kind);
    return v;
}
