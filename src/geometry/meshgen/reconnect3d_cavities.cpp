// The node purge and the node insertion of tetrahedral reconnection. A purge empties
// the ball of cells around a node and fills it again without the node (on a flat outer
// face the fan of boundary faces around it gives way to a triangulation of its ring); an
// insertion empties the cells around the three legs of a poor cell's sharpest vertex and
// fills them around one new node that the front's advance places.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_messages.h"
#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/reconnect3d_cavity.h"
#include "geometry/meshgen/ring_triangulation.h"
#include "output/plots/debug_mesh.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

constexpr double kPurgeTacoAngle = 0.25;
constexpr double kInsertTacoAngle = 0.1;
constexpr double kFilledShare = 0.01;   // a new cell under this share of the mean old volume is reported
constexpr int kPlaneRing = 2;           // cut_ring's mode for a ring in a flat boundary face

int vertex_bit(int k) { return 1 << (k - 1); }

bool live_cell(const CompMesh& mesh, int c) { return c >= 1 && c <= mesh.ncells && (mesh.cellflags[c] & CellFlag::LIVE); }

int material_of(const Domain& domain, int r) {
    return r >= 1 && r <= domain.regions.count() ? domain.regions[r].material : 0;
}

// Whether neighbour q of a Face node lies on the node's domain face f.
bool on_face(const CompMesh& mesh, int q, int f) {
    const Domain* domain = mesh.domain;
    const int id = mesh.nbdid[q];
    switch (mesh.nodekind[q]) {
        case NodeKind::Face: return id == f;
        case NodeKind::Edge: return domain && id >= 1 && id <= domain->edges.count() && domain->edges[id].has_face(f);
        case NodeKind::Joint: return domain && id >= 1 && id <= domain->joints.count() && domain->joints[id].has_face(f);
        default: return false;
    }
}

// The fan of outer boundary faces around the node as a closed chain of its ring nodes:
// each face (node, r, s), read in its cell's face order, leads from r to s. False when
// the fan is no single closed chain through ring nodes only.
bool fan_ring(const CompMesh& mesh, int node, const LVector& on_face_nodes, LVector& ring, DPoint3& normal) {
    std::vector<std::pair<int, int>> steps;
    normal = DPoint3{};
    for (int c : mesh.nodecells[node]) {
        for (int k = 1; k <= 4; ++k) {
            if (mesh.nabor(c, k) != 0 || mesh.nodix(c, k) == node) continue;
            int p = 0, q = 0, r = 0;
            mesh.cell_face_vertices(p, q, r, c, k);
            while (p != node) std::tie(p, q, r) = std::make_tuple(q, r, p);
            steps.emplace_back(q, r);
            normal = point_math::add(normal, point_math::cross(point_math::sub(mesh.pos[q], mesh.pos[p]),
                                                               point_math::sub(mesh.pos[r], mesh.pos[p])));
        }
    }
    ring.resize(0);
    if (steps.size() < 3) return false;
    int at = steps.front().first;
    for (size_t n = 0; n < steps.size(); ++n) {
        if (!on_face_nodes.find(at)) return false;
        ring.push(at);
        int next = 0;
        for (const auto& [from, to] : steps)
            if (from == at) next = to;
        if (next == 0) return false;
        at = next;
    }
    return at == ring[1];
}

// Twice the signed area of the ring in the x-y plane.
double plane_area(const CompMesh& mesh, const LVector& ring) {
    double sum = 0;
    for (int i = 1; i <= ring.length(); ++i) {
        const DPoint3& p = mesh.pos[ring[i]];
        const DPoint3& q = mesh.pos[ring[i % ring.length() + 1]];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

}  // namespace

int CompMesh::find_ring_node(int a, int b, const LVector& nodes, const LVector& cells) const {
    for (int c : cells)
        for (int k = 1; k <= 4; ++k) {
            int p = 0, q = 0, r = 0;
            cell_face_vertices(p, q, r, c, k);
            const int face[3] = {p, q, r};
            for (int i = 0; i < 3; ++i)
                if (face[i] == a && face[(i + 1) % 3] == b && nodes.find(face[(i + 2) % 3])) return face[(i + 2) % 3];
        }
    return 0;
}

// ---- purge ----

namespace {

// The triangles of the cut ring become the cavity's outer faces: a new boundary side
// each, saved as new with no neighbour, and the ring diagonals new legs on the face.
void add_cut_faces(CompMesh& mesh, CavityFill& fill, const PurgeWork& work, int face, const DPoint3& normal) {
    for (int t = 1; t <= work.triangles; ++t) {
        int c1 = work.cutnodes(t, 1), c2 = work.cutnodes(t, 2), c3 = work.cutnodes(t, 3);
        const DPoint3 n = point_math::cross(point_math::sub(mesh.pos[c2], mesh.pos[c1]),
                                            point_math::sub(mesh.pos[c3], mesh.pos[c1]));
        if (point_math::dot(n, normal) < 0) std::swap(c2, c3);
        fill.add_face(c1, c2, c3);
        const int s = mesh.new_side(0, 0);
        mesh.sidekind[s] = NodeKind::Face;
        mesh.sbdid[s] = face;
        mesh.save_side_bdid(c1, c2, c3, s, 0, 1);
        if (t == work.triangles) continue;
        const int d1 = work.cutnodes(t, 1), d3 = work.cutnodes(t, 3);
        const int g = mesh.new_leg(0, 0);
        mesh.legkind[g] = NodeKind::Face;
        mesh.lbdid[g] = face;
        if (mesh.validlegrefs) mesh.lrefnode[g] = d1;
        mesh.save_leg_bdid(d1, d3, g, 1);
    }
}

}  // namespace

int CompMesh::purge_3dnode(int node, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_3d::purge_3dnode", thread);
    PurgeWork work;
    if (node < 1 || node > nnodes || !(nodeflags[node] & NodeFlag::LIVE)) return DEADNODE;
    if (node == nnodes) return LOOPING;
    const int kind = nodekind[node];
    if (kind == NodeKind::Joint || kind == NodeKind::Edge) return NOTINTERIOR;
    for (int c : nodecells[node])
        if (!live_cell(*this, c)) report_dead_cell_reference("node", node, c);

    CellEnvironment& env = push_splitstack(0);
    struct Release {
        CompMesh& mesh;
        ~Release() { mesh.pop_splitstack(); }
    } release{*this};
    LVector& ball = env.kcells;
    ball.assign(nodecells[node]);
    node_nabors(cavity_nodes, node);

    // A node on an outer boundary face leaves a ring in that face to triangulate.
    bool outer = false;
    DPoint3 fan_normal;
    const int face = nbdid[node];
    if (kind == NodeKind::Face && domain && face >= 1 && face <= domain->faces.count()) {
        const Face& f = domain->faces[face];
        if (f.lreg > 0 && f.rreg > 0) {
            if (material_of(*domain, f.lreg) != material_of(*domain, f.rreg)) return MATERIALBOUNDARY;
        } else {
            outer = true;
            near2.resize(0);
            for (int q : cavity_nodes)
                if (on_face(*this, q, face)) near2.push(q);
            if (!fan_ring(*this, node, near2, near1, fan_normal)) return BADCUTUP;
            // The plane measure of the cut wants the ring anticlockwise in x-y.
            if (plane_area(*this, near1) < 0) std::reverse(&near1[1], &near1[1] + near1.length());
            if (cut_ring(work, node, near1, kPlaneRing, nullptr, false) == 0) return BADCUTUP;
        }
    }

    CavityFill fill(*this, evaluator, ball[1], ball.length(), kPurgeTacoAngle);
    fill.save_node_cells(cavity_nodes);
    near2.resize(0);
    near2.push(node);
    fill.save_node_cells(near2);
    if (!ucoflist.empty()) load_elements(ball, elements);
    if (outer) add_cut_faces(*this, fill, work, face, fan_normal);

    sdump.resize(0);
    ldump.resize(0);
    for (int c : ball) {
        const int x = node_slot(c, node);
        fill.add_cell_face(c, x);
        for (int k = 1; k <= 4; ++k) {
            if (k == x) continue;
            const int v = nodix(c, k);
            nodecells[v].remove_value(c);
            const int g = validlegs ? legix(c, ln::kLegOfPair[x][k]) : 0;
            if (g > 0 && !ldump.find(g)) ldump.push(g);
            const int s = validsides ? sidix(c, k) : 0;
            if (s > 0 && !sdump.find(s)) sdump.push(s);
        }
    }
    if (!fill.close() || !fill.run_tacos()) return fill.roll_back();

    LVector& cells = env.lcells;
    LVector& masks = env.lflags;
    fill.new_cells(cells, masks);
    report_thin_fill(ball, cells);

    ball.sort();
    for (int c : ball) delete_cell(c);
    for (int n : cavity_nodes)
        for (int c : ball) nodecells[n].remove_value(c);
    delete_node(node);
    relink_cells3(cells, &masks);
    inner_links(cells, masks);
    for (int s : sdump) delete_side(s);
    for (int g : ldump) delete_leg(g);
    for (int c : cells) {
        fix_bflag3(c);
        mark_relinked(c, evaluator);
    }
    if (!ucoflist.empty()) interpolate_split(cells, masks, split_measures, elements, 0);
    return RECONNECTOK;
}

// With FRONTVOLUME: a filled cavity with a cell far smaller than the cavity's cells on
// average is reported with the links of its cells and shown.
void CompMesh::report_thin_fill(const LVector& old_cells, const LVector& new_cells) {
    PDEData* job = run();
    if (!job || !job->getdbflag("FRONTVOLUME") || new_cells.length() == 0) return;
    // The volumes of the cells' vertices: the new cells have no coefficient lists yet, so
    // the element of a new cell cannot be loaded, and the fill makes straight cells.
    auto vertex_volume = [this](int c) {
        return std::fabs(tet_volume(pos[nodix(c, 1)], pos[nodix(c, 2)], pos[nodix(c, 3)], pos[nodix(c, 4)]));
    };
    double total = 0;
    for (int c : old_cells) total += vertex_volume(c);
    const double limit = kFilledShare * total / new_cells.length();
    bool thin = false;
    for (int c : new_cells) thin = thin || vertex_volume(c) < limit;
    if (!thin) return;
    FILE* file = error_file();
    if (file) {
        std::fputs("BAD FILLED AREA\n", file);
        for (int c : new_cells) print_cell_links(file, c);
    }
    if (debug_mesh) debug_mesh->show_lists(this, new_cells[1], new_cells, LVector(), "Empty Cell", 0, true);
}

// ---- insertion ----

namespace {

// The local face of the cell whose three legs are shortest on average (the first on
// ties), from its quality record.
int shortest_face(const TetQuality& q) {
    int best = 1;
    double best_sum = 0;
    for (int k = 1; k <= 4; ++k) {
        double sum = 0;
        for (int l : ln::kFaceLegs[k]) sum += q.edge[l];
        if (k == 1 || sum < best_sum) best = k, best_sum = sum;
    }
    return best;
}

}  // namespace

int CompMesh::insert_3dnode(int cell, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_3d::insert_3dnode", thread);
    if (!live_cell(*this, cell)) return DEADCELL;

    CellEnvironment& env = push_splitstack(0);
    struct Release {
        CompMesh& mesh;
        ~Release() { mesh.pop_splitstack(); }
    } release{*this};
    // The cells around the three legs that meet at the vertex opposite the best face.
    const int w = shortest_face(quality_of(cell));
    LVector& cavity = env.kcells;
    cavity.resize(0);
    for (int k = 1; k <= 4; ++k) {
        if (k == w) continue;
        const int g = legix(cell, ln::kLegOfPair[w][k]);
        for (int c : legcells[g]) cavity.find_or_push(c);
    }
    for (int c : cavity)
        if (!live_cell(*this, c)) report_dead_cell_reference("cell", cell, c);

    CavityFill fill(*this, evaluator, cavity[1], cavity.length(), kInsertTacoAngle);
    if (!ucoflist.empty()) load_elements(cavity, elements);
    sdump.resize(0);
    cavity_nodes.resize(0);
    for (int c : cavity)
        for (int k = 1; k <= 4; ++k) {
            const int d = nabor(c, k);
            if (d > 0 && cavity.find(d)) {
                const int s = validsides ? sidix(c, k) : 0;
                if (s > 0 && !sdump.find(s)) sdump.push(s);
                continue;
            }
            fill.add_cell_face(c, k);
            int p = 0, q = 0, r = 0;
            cell_face_vertices(p, q, r, c, k);
            for (int v : {p, q, r}) cavity_nodes.find_or_push(v);
        }
    if (!fill.close()) return fill.roll_back();
    fill.save_node_cells(cavity_nodes);

    // The new node: the advance of the front node with the widest opening that takes.
    FrontMesh& front = fill.front;
    std::vector<int> order(static_cast<size_t>(front.nnodes));
    std::iota(order.begin(), order.end(), 1);
    for (int n : order) front.vertex_data(n);
    std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return front.solidang[p] > front.solidang[q]; });
    bool advanced = false;
    for (int n : order)
        if ((front.nodeflags[n] & NodeFlag::LIVE) && front.advance3d(n, false) > 0) {
            advanced = true;
            break;
        }
    if (!advanced || !fill.run_tacos()) return fill.roll_back();

    LVector& cells = env.lcells;
    LVector& masks = env.lflags;
    fill.new_cells(cells, masks);
    relink_cells3(cells, nullptr);
    inner_links(cells, masks);
    const int made = fill.nodes0 + 1;
    for (int i = 1; i <= cells.length() && made <= nnodes; ++i)
        if (const int k = node_slot(cells[i], made)) {
            masks[i] |= vertex_bit(k);
            break;
        }
    for (int s : sdump) delete_side(s);
    cavity.sort();
    for (int c : cavity) {
        for (int k = 1; k <= 6; ++k) {
            const int g = legix(c, k);
            if (g <= 0) continue;
            legcells[g].remove_value(c);
            if (legcells[g].length() == 0) delete_leg(g);
        }
        for (int k = 1; k <= 6; ++k) legix(c, k) = 0;   // its legs are settled above
        delete_cell(c);
    }
    for (int n : cavity_nodes)
        for (int c : cavity) nodecells[n].remove_value(c);
    for (int c : cells) {
        fix_bflag3(c);
        mark_relinked(c, evaluator);
    }
    if (!ucoflist.empty()) interpolate_split(cells, masks, split_measures, elements, 0);
    return RECONNECTOK;
}
