// PlotMesh::linearize3: every tetrahedron of a quadratic or cubic (or curved) plot mesh
// becomes the n^3 straight sub-tetrahedra of its regular lattice, new nodes mapped
// through the cell's geometry. A face or leg shared with a cell subdivided earlier takes
// that cell's lattice nodes, sub-faces and sub-legs, so the pieces of both cells link up;
// the parent's boundary data passes to the pieces on its legs and faces.
#include <algorithm>
#include <array>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"
#include "output/plots/plot_mesh.h"
#include "run/global_data.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

constexpr int kCheckInterval = 4096;
constexpr int kMaxNodes = 20;   // lattice nodes of a cubic tetrahedron

// The sub-tetrahedra as lattice-node quadruples, all oriented like their parent. The
// quadratic inner octahedron is split around the diagonal from the middle of leg (1, 2)
// to the middle of leg (3, 4).
constexpr int kCells2[8][4] = {{2, 3, 4, 1}, {5, 6, 7, 2}, {2, 6, 4, 3}, {2, 6, 7, 4},
                               {6, 8, 9, 3}, {6, 9, 4, 3}, {6, 9, 7, 4}, {7, 9, 10, 4}};
constexpr int kCells3[27][4] = {
    {2, 3, 4, 1},     {5, 6, 7, 2},     {2, 6, 4, 3},     {2, 6, 7, 4},     {6, 8, 9, 3},     {6, 9, 4, 3},
    {6, 9, 7, 4},     {7, 9, 10, 4},    {11, 12, 13, 5},  {5, 12, 7, 6},    {5, 12, 13, 7},   {12, 14, 15, 6},
    {12, 15, 7, 6},   {12, 15, 13, 7},  {13, 15, 16, 7},  {6, 14, 15, 8},   {6, 15, 9, 8},    {6, 15, 7, 9},
    {7, 15, 16, 9},   {7, 9, 16, 10},   {14, 17, 18, 8},  {14, 18, 15, 8},  {15, 18, 9, 8},   {15, 18, 19, 9},
    {15, 19, 16, 9},  {16, 19, 10, 9},  {16, 19, 20, 10}};

}  // namespace

// The lattice of a tetrahedron cut into n segments per leg (n = 2 or 3). Lattice node
// a has integer weights w[a][v] (v = 1..4, summing to n) on the parent's vertices; it
// lies on parent face k when w[a][k] = 0 and on parent leg (p, q) when its weight sits
// on p and q only. Sub-faces and sub-legs are the distinct node triples and pairs of the
// sub-cells; each is filed under the parent face or leg it lies on.
struct PlotMesh::TetLattice {
    int n = 0;
    int nodes = 0;   // (n + 1)(n + 2)(n + 3) / 6
    int cells = 0;   // n^3
    int faces = 0;
    int legs = 0;
    std::array<std::array<int, 5>, kMaxNodes + 1> weight{};
    std::array<std::array<double, 4>, kMaxNodes + 1> coord{};
    std::array<std::array<int, 5>, 28> cell{};       // sub-cell vertices 1..4
    std::array<std::array<int, 5>, 28> cell_face{};  // sub-face of local face k
    std::array<std::array<int, 7>, 28> cell_leg{};   // sub-leg of local leg k
    std::vector<std::array<int, 3>> face_nodes{{}};  // from 1
    std::vector<std::array<int, 2>> leg_nodes{{}};
    std::array<int, 4 * 4 * 4> node_at{};            // by the weights on vertices 1..3
    std::vector<int> face_at;                        // by the sorted node triple
    std::vector<int> leg_at;                         // by the sorted node pair
    // Per parent face k and parent leg l: the lattice nodes, sub-faces and sub-legs on it.
    std::array<std::vector<int>, 5> on_face_nodes, on_face_faces, on_face_legs;
    std::array<std::vector<int>, 7> on_leg_nodes, on_leg_legs;   // leg-interior nodes only
    std::vector<bool> along_parent_leg{false};       // per sub-leg
    // Counts of lattice entities not on the parent's vertices, legs or faces.
    int inner_faces = 0, inner_legs = 0;
    // Per lattice node and per sub-leg: the sub-cells that hold it, and the parent leg it
    // lies on (else 0), or else the parent face (else 0: inside).
    std::array<int, kMaxNodes + 1> node_cells{}, node_leg{}, node_face{};
    std::vector<int> leg_cells, leg_leg, leg_face;

    int node_of(const std::array<int, 5>& w) const { return node_at[(w[1] * 4 + w[2]) * 4 + w[3]]; }
    static int triple_key(int a, int b, int c) {
        int s[3] = {a, b, c};
        std::sort(s, s + 3);
        return (s[0] * (kMaxNodes + 1) + s[1]) * (kMaxNodes + 1) + s[2];
    }
    static int pair_key(int a, int b) { return std::min(a, b) * (kMaxNodes + 1) + std::max(a, b); }
    int face_of(int a, int b, int c) const { return face_at[static_cast<size_t>(triple_key(a, b, c))]; }
    int leg_of(int a, int b) const { return leg_at[static_cast<size_t>(pair_key(a, b))]; }
    // Whether every node of the list has weight 0 at vertex v.
    bool off_vertex(std::initializer_list<int> list, int v) const {
        for (int a : list)
            if (weight[a][v] != 0) return false;
        return true;
    }
};

namespace {

using TetLattice = PlotMesh::TetLattice;

void number_nodes(TetLattice& t) {
    const int n = t.n;
    int index = 0;
    for (int layer = 0; layer <= n; ++layer)
        for (int a = layer; a >= 0; --a)
            for (int b = layer - a; b >= 0; --b) {
                const int c = layer - a - b;
                ++index;
                t.weight[index] = {0, a, b, c, n - layer};
                t.coord[index] = {double(a) / n, double(b) / n, double(c) / n, double(n - layer) / n};
                t.node_at[(a * 4 + b) * 4 + c] = index;
            }
    t.nodes = index;
}

void number_faces_and_legs(TetLattice& t) {
    t.face_at.assign(size_t(kMaxNodes + 1) * (kMaxNodes + 1) * (kMaxNodes + 1), 0);
    t.leg_at.assign(size_t(kMaxNodes + 1) * (kMaxNodes + 1), 0);
    for (int j = 1; j <= t.cells; ++j) {
        const auto& v = t.cell[j];
        for (int k = 1; k <= 4; ++k) {
            const int a = v[ln::kTetFace[k][0]], b = v[ln::kTetFace[k][1]], c = v[ln::kTetFace[k][2]];
            int& f = t.face_at[static_cast<size_t>(TetLattice::triple_key(a, b, c))];
            if (f == 0) {
                f = ++t.faces;
                t.face_nodes.push_back({a, b, c});
            }
            t.cell_face[j][k] = f;
        }
        for (int k = 1; k <= 6; ++k) {
            const int a = v[ln::kTetLeg[k][0]], b = v[ln::kTetLeg[k][1]];
            int& l = t.leg_at[static_cast<size_t>(TetLattice::pair_key(a, b))];
            if (l == 0) {
                l = ++t.legs;
                t.leg_nodes.push_back({a, b});
            }
            t.cell_leg[j][k] = l;
        }
    }
}

// Files every lattice entity under the parent faces and legs it lies on.
void file_by_parent(TetLattice& t) {
    t.along_parent_leg.assign(size_t(t.legs) + 1, false);
    for (int k = 1; k <= 4; ++k) {
        for (int a = 1; a <= t.nodes; ++a)
            if (t.weight[a][k] == 0) t.on_face_nodes[k].push_back(a);
        for (int f = 1; f <= t.faces; ++f) {
            const auto& p = t.face_nodes[size_t(f)];
            if (t.off_vertex({p[0], p[1], p[2]}, k)) t.on_face_faces[k].push_back(f);
        }
        for (int l = 1; l <= t.legs; ++l) {
            const auto& p = t.leg_nodes[size_t(l)];
            if (t.off_vertex({p[0], p[1]}, k)) t.on_face_legs[k].push_back(l);
        }
    }
    for (int k = 1; k <= 6; ++k) {
        const int p = ln::kTetLeg[k][0], q = ln::kTetLeg[k][1];
        auto on_leg = [&](int a) {
            for (int v = 1; v <= 4; ++v)
                if (v != p && v != q && t.weight[a][v] != 0) return false;
            return true;
        };
        for (int a = 1; a <= t.nodes; ++a)
            if (on_leg(a) && t.weight[a][p] != 0 && t.weight[a][q] != 0) t.on_leg_nodes[k].push_back(a);
        for (int l = 1; l <= t.legs; ++l) {
            const auto& ends = t.leg_nodes[size_t(l)];
            if (on_leg(ends[0]) && on_leg(ends[1])) {
                t.on_leg_legs[k].push_back(l);
                t.along_parent_leg[size_t(l)] = true;
            }
        }
    }
    std::vector<bool> on_face(size_t(t.faces) + 1, false), leg_on_face(size_t(t.legs) + 1, false);
    for (int k = 1; k <= 4; ++k) {
        for (int f : t.on_face_faces[k]) on_face[size_t(f)] = true;
        for (int l : t.on_face_legs[k]) leg_on_face[size_t(l)] = true;
    }
    t.inner_faces = int(std::count(on_face.begin() + 1, on_face.end(), false));
    t.inner_legs = int(std::count(leg_on_face.begin() + 1, leg_on_face.end(), false));
}

// What each lattice node and sub-leg is shared by: the sub-cells of one parent that hold
// it, and the parent leg or face through which other parents hold it too.
void count_holders(TetLattice& t) {
    t.leg_cells.assign(size_t(t.legs) + 1, 0);
    t.leg_leg.assign(size_t(t.legs) + 1, 0);
    t.leg_face.assign(size_t(t.legs) + 1, 0);
    for (int j = 1; j <= t.cells; ++j) {
        for (int k = 1; k <= 4; ++k) ++t.node_cells[size_t(t.cell[j][k])];
        for (int k = 1; k <= 6; ++k) ++t.leg_cells[size_t(t.cell_leg[j][k])];
    }
    for (int l = 1; l <= 6; ++l) {
        for (int a : t.on_leg_nodes[l]) t.node_leg[size_t(a)] = l;
        for (int s : t.on_leg_legs[l]) t.leg_leg[size_t(s)] = l;
    }
    for (int k = 1; k <= 4; ++k) {
        for (int a : t.on_face_nodes[k])
            if (t.node_leg[size_t(a)] == 0) t.node_face[size_t(a)] = k;
        for (int s : t.on_face_legs[k])
            if (t.leg_leg[size_t(s)] == 0) t.leg_face[size_t(s)] = k;
    }
}

TetLattice make_tet_lattice(int n) {
    TetLattice t;
    t.n = n;
    t.cells = n * n * n;
    number_nodes(t);
    for (int j = 1; j <= t.cells; ++j)
        for (int k = 0; k < 4; ++k) t.cell[j][k + 1] = n == 2 ? kCells2[j - 1][k] : kCells3[j - 1][k];
    number_faces_and_legs(t);
    file_by_parent(t);
    count_holders(t);
    return t;
}

void checkpoint(PDEData* run, int i) {
    if (run && i % kCheckInterval == 0) run->checkpoint();
}

void log_timing(int16_t thread, const char* format, int64_t start) {
    if (!report_flags::timing()) return;
    if (FILE* file = find_thread_context(thread)->error_file)
        std::fprintf(file, format, int(GlobalData::clock_ms() - start));
}

}  // namespace

const PlotMesh::TetLattice& PlotMesh::tet_lattice(int n) {
    static const TetLattice two = make_tet_lattice(2);
    static const TetLattice three = make_tet_lattice(3);
    return n == 2 ? two : three;
}

// The working rows of one call: per parent its sub-cells, and the mesh node, side and
// leg of each lattice node, sub-face and sub-leg (flat, one stride per parent).
struct PlotMesh::TetWork {
    const TetLattice& t;
    LVector2 kcells;
    std::vector<int> knodes, ksides, klegs;
    explicit TetWork(const TetLattice& lattice, int parents) : t(lattice) {
        kcells.create(parents, parents);
        knodes.assign(size_t(parents) * size_t(t.nodes + 1), 0);
        ksides.assign(size_t(parents) * size_t(t.faces + 1), 0);
        klegs.assign(size_t(parents) * size_t(t.legs + 1), 0);
    }
    int* nodes(int i) { return &knodes[size_t(i - 1) * size_t(t.nodes + 1)]; }
    int* sides(int i) { return &ksides[size_t(i - 1) * size_t(t.faces + 1)]; }
    int* legs(int i) { return &klegs[size_t(i - 1) * size_t(t.legs + 1)]; }
};

void PlotMesh::linearize3(int n) {
    TRACE_OWNED("PlotMesh::linearize3", thread);
    const TetLattice& t = tet_lattice(n);
    const int64_t start = GlobalData::clock_ms();
    mesh_compress(0, false);
    log_timing(thread, "Timing: Pre-Linearize Compress ms=%d\n", start);
    // Shared legs are found through the legs' cell lists.
    if (!validlegs) build_leg_lists(false);
    if (has_drawleg) drawleg.resize(nlegs, maxlegs);
    const int parents = ncells, old_sides = nsides, old_legs = nlegs;
    reserve_tet_split(t);
    TetWork work(t, parents);
    Element& element = scratch_element();
    for (int i = 1; i <= parents; ++i) {
        checkpoint(run(), i);
        if (cellflags[i] & CellFlag::LIVE) subdivide_tet(i, work, element);
    }
    log_timing(thread, "Timing: Primary Linearize ms=%d\n", start);
    after_cell_splits(work.kcells);
    for (int c = 1; c <= parents; ++c) cellflags[c] &= static_cast<uint16_t>(~CellFlag::LIVE);
    for (int s = 1; s <= old_sides; ++s) sideflags[s] &= static_cast<uint8_t>(~SideFlag::LIVE);
    for (int l = 1; l <= old_legs; ++l) legflags[l] &= static_cast<uint8_t>(~LegFlag::LIVE);
    cell_compress(0);
    if (validsides) side_compress(0);
    leg_compress(0);
    bulge.resize(0);
    link_tet_pieces();
    select_basis(3, 1, 1);
    log_timing(thread, "Timing: Total Linearize ms=%d\n", start);
}

// The neighbours of the pieces across their faces. A sub-face that two pieces hold links
// them at once; a piece with a face of one cell (on the boundary, or where the sides
// pair nothing) finds all its neighbours through its nodes' cell lists, as a mesh
// without sides does for every cell.
void PlotMesh::link_tet_pieces() {
    LVector faces;
    for (int c = 1; c <= ncells; ++c) {
        bool paired = validsides;
        for (int k = 1; paired && k <= 4; ++k) {
            const int s = sidix(c, k);
            const int32_t* pair = s > 0 ? sidecells.row(s) : nullptr;
            paired = pair && pair[0] > 0 && pair[1] > 0 && (pair[0] == c || pair[1] == c);
        }
        if (!paired) {
            find_face_nabors(c, faces);
            continue;
        }
        for (int k = 1; k <= 4; ++k) {
            const int32_t* pair = sidecells.row(sidix(c, k));
            nabor(c, k) = pair[0] == c ? pair[1] : pair[0];
        }
    }
}

// Room for the pieces at once: new nodes on the legs and faces, new sides and legs on
// the faces and inside the cells, counted from the entities the mesh has.
void PlotMesh::reserve_tet_split(const TetLattice& t) {
    const int n = t.n;
    const int face_nodes = (n - 1) * (n - 2) / 2;
    const int face_legs = int(t.on_face_legs[1].size()) - 3 * n;
    more_cells(ncells, ncells + ncells * t.cells);
    more_nodes(nnodes, nnodes + nlegs * (n - 1) + nsides * face_nodes);
    if (validsides) more_sides(nsides, nsides + nsides * n * n + ncells * t.inner_faces);
    more_legs(nlegs, nlegs + nlegs * n + nsides * face_legs + ncells * t.inner_legs);
}

// The lattice of parent i: faces and legs shared with earlier cells, the rest made
// here, then the sub-cells and the boundary data of the pieces.
void PlotMesh::subdivide_tet(int i, TetWork& work, Element& element) {
    const TetLattice& t = work.t;
    load_element(element, i);
    int* nodes = work.nodes(i);
    int* sides = work.sides(i);
    int* legs = work.legs(i);
    static constexpr int kVertexNode[2][5] = {{0, 5, 8, 10, 1}, {0, 11, 17, 20, 1}};
    for (int v = 1; v <= 4; ++v) {
        nodes[kVertexNode[t.n - 2][v]] = nodix(i, v);
        remove_nodecell(nodix(i, v), i);
    }
    bool taken[5] = {false, false, false, false, false};
    for (int k = 1; k <= 4; ++k) taken[k] = take_neighbour_face(i, k, work);
    for (int l = 1; l <= 6; ++l) {
        // The faces beside leg l lie opposite the two vertices off it.
        int off[2], m = 0;
        for (int v = 1; v <= 4; ++v)
            if (v != ln::kTetLeg[l][0] && v != ln::kTetLeg[l][1]) off[m++] = v;
        if (!taken[off[0]] && !taken[off[1]]) take_earlier_leg(i, l, work);
    }
    // The lists of the new nodes and legs get room at once for the pieces of every
    // parent that shares them.
    auto sharing = [&](int parent_leg, int parent_face) {
        if (parent_leg > 0) {
            const int leg = legix(i, parent_leg);
            return leg > 0 ? std::max(1, legcells[leg].length()) : 1;
        }
        return parent_face > 0 && nabor(i, parent_face) > 0 ? 2 : 1;
    };
    for (int a = 1; a <= t.nodes; ++a) {
        if (nodes[a] != 0) continue;
        nodes[a] = lattice_node(element, t.coord[a].data(), 0, NodeKind::Interior);
        LVector& cells = nodecells[nodes[a]];
        cells.set_name("nodecells");
        cells.resize(cells.length(), t.node_cells[size_t(a)] * sharing(t.node_leg[size_t(a)], t.node_face[size_t(a)]));
    }
    if (validsides)
        for (int f = 1; f <= t.faces; ++f)
            if (sides[f] == 0) sides[f] = new_side(0, 0);
    for (int l = 1; l <= t.legs; ++l) {
        if (legs[l] != 0) continue;
        legs[l] = new_leg(0, 0);
        LVector& cells = legcells[legs[l]];
        cells.set_name("legcells");
        cells.resize(cells.length(), t.leg_cells[size_t(l)] * sharing(t.leg_leg[size_t(l)], t.leg_face[size_t(l)]));
    }
    make_tet_pieces(i, work);
    pass_tet_boundary_data(i, work);
}

// Face k of parent i from the earlier neighbour across it: the neighbour's lattice nodes,
// sub-faces and sub-legs of its face towards i, matched through the shared vertices.
bool PlotMesh::take_neighbour_face(int i, int k, TetWork& work) {
    const TetLattice& t = work.t;
    const int S = nabor(i, k);
    if (S <= 0 || S >= i) return false;
    const int U = nabor_slot(S, i);
    if (U == 0) return false;
    // image[v]: the vertex of S at vertex v of i, for the three vertices of face k.
    int image[5] = {0, 0, 0, 0, 0};
    for (int v = 1; v <= 4; ++v) {
        if (v == k) continue;
        for (int w = 1; w <= 4; ++w)
            if (w != U && nodix(S, w) == nodix(i, v)) image[v] = w;
        if (image[v] == 0) exec_error("NABOR MATCH FAILED!");
    }
    // Each lattice node of the face as S numbers it, worked out once for the face's
    // nodes, sub-faces and sub-legs.
    int mapped[kMaxNodes + 1] = {};
    for (int a : t.on_face_nodes[k]) {
        std::array<int, 5> w{};
        for (int v = 1; v <= 4; ++v)
            if (v != k) w[image[v]] = t.weight[a][v];
        mapped[a] = t.node_of(w);
    }
    int* nodes = work.nodes(i);
    const int* theirs = work.nodes(S);
    for (int a : t.on_face_nodes[k]) nodes[a] = theirs[mapped[a]];
    if (validsides) {
        int* sides = work.sides(i);
        const int* their_sides = work.sides(S);
        for (int f : t.on_face_faces[k]) {
            const auto& p = t.face_nodes[size_t(f)];
            sides[f] = their_sides[t.face_of(mapped[p[0]], mapped[p[1]], mapped[p[2]])];
        }
    }
    int* legs = work.legs(i);
    const int* their_legs = work.legs(S);
    for (int l : t.on_face_legs[k]) {
        const auto& p = t.leg_nodes[size_t(l)];
        legs[l] = their_legs[t.leg_of(mapped[p[0]], mapped[p[1]])];
    }
    return true;
}

// Leg l of parent i from the first earlier cell of the leg's cell list: its interior
// lattice nodes and sub-legs along the leg, whichever way that cell runs it.
void PlotMesh::take_earlier_leg(int i, int l, TetWork& work) {
    const TetLattice& t = work.t;
    const int leg = legix(i, l);
    if (leg <= 0) return;
    const int p = ln::kTetLeg[l][0], q = ln::kTetLeg[l][1];
    const LVector& cells = legcells[leg];
    for (int j = 1; j <= cells.length(); ++j) {
        const int S = cells[j];
        if (S <= 0 || S >= i) continue;
        int ps = 0, qs = 0;
        for (int w = 1; w <= 4; ++w) {
            if (nodix(S, w) == nodix(i, p)) ps = w;
            if (nodix(S, w) == nodix(i, q)) qs = w;
        }
        if (ps == 0 || qs == 0) continue;
        auto mapped = [&](int a) {
            std::array<int, 5> w{};
            w[ps] = t.weight[a][p];
            w[qs] = t.weight[a][q];
            return t.node_of(w);
        };
        int* nodes = work.nodes(i);
        int* legs = work.legs(i);
        const int* theirs = work.nodes(S);
        const int* their_legs = work.legs(S);
        for (int a : t.on_leg_nodes[l]) nodes[a] = theirs[mapped(a)];
        for (int s : t.on_leg_legs[l]) {
            const auto& ends = t.leg_nodes[size_t(s)];
            legs[s] = their_legs[t.leg_of(mapped(ends[0]), mapped(ends[1]))];
        }
        return;
    }
}

void PlotMesh::make_tet_pieces(int i, TetWork& work) {
    const TetLattice& t = work.t;
    const int region = cellreg[i], material = cellmat[i];
    const int* nodes = work.nodes(i);
    const int* sides = work.sides(i);
    const int* legs = work.legs(i);
    LVector& row = work.kcells[i];
    for (int j = 1; j <= t.cells; ++j) {
        const int c = new_cell(region);
        cellmat[c] = material;
        // A new piece is in no list yet: it joins its nodes' and legs' lists at their ends.
        for (int k = 1; k <= 4; ++k) {
            const int v = nodes[t.cell[j][k]];
            nodix(c, k) = v;
            nodecells[v].push(c);
            if (nodecells[v].length() > nodecell_limit) crowded_node = v;
            if (!validsides) continue;
            const int s = sides[t.cell_face[j][k]];
            sidix(c, k) = s;
            add_sidecell(s, c);
        }
        for (int k = 1; k <= 6; ++k) {
            const int sub = t.cell_leg[j][k];
            const int l = legs[sub];
            legix(c, k) = l;
            legcells[l].push(c);
            if (has_drawleg && t.along_parent_leg[size_t(sub)]) drawleg.set(l);
        }
        row.push(c);
    }
}

// Leg data first, so that it wins over face data on the parent's legs; the parent's
// face data marks all its sub-faces.
void PlotMesh::pass_tet_boundary_data(int i, TetWork& work) {
    const TetLattice& t = work.t;
    const int* nodes = work.nodes(i);
    const int* sides = work.sides(i);
    const int* legs = work.legs(i);
    auto mark_node = [&](int v, int kind, int id) {
        if (nbdid[v] != 0) return;
        nbdid[v] = id;
        nodekind[v] = static_cast<uint8_t>(kind);
    };
    auto mark_leg = [&](int l, int kind, int id) {
        if (lbdid[l] != 0) return;
        lbdid[l] = id;
        legkind[l] = static_cast<uint8_t>(kind);
    };
    for (int l = 1; l <= 6; ++l) {
        const int parent = legix(i, l);
        if (parent <= 0 || lbdid[parent] <= 0) continue;
        for (int a : t.on_leg_nodes[l]) mark_node(nodes[a], legkind[parent], lbdid[parent]);
        for (int s : t.on_leg_legs[l]) mark_leg(legs[s], legkind[parent], lbdid[parent]);
    }
    if (!validsides) return;
    for (int k = 1; k <= 4; ++k) {
        const int parent = sidix(i, k);
        if (parent <= 0 || sbdid[parent] <= 0) continue;
        const int kind = sidekind[parent], id = sbdid[parent];
        for (int f : t.on_face_faces[k]) {
            const int s = sides[f];
            sbdid[s] = id;
            sidekind[s] = static_cast<uint8_t>(kind);
            sideflags[s] = static_cast<uint8_t>((sideflags[parent] | SideFlag::LIVE) & ~SideFlag::WARPED);
        }
        for (int a : t.on_face_nodes[k]) mark_node(nodes[a], kind, id);
        for (int s : t.on_face_legs[k]) mark_leg(legs[s], kind, id);
    }
}
