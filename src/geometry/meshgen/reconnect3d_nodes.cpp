// The node recentring of tetrahedral reconnection: a node moves to the centre of its
// neighbours weighted by their distance in their own scale, staying on its domain face
// or edge, and every coefficient that the move touches is sampled again from the cells
// as they were.
#include <algorithm>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_messages.h"
#include "geometry/mesh/reconnect_codes.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

constexpr int kInteriorBit = 0x4000;
constexpr int kCheckAll = 319;
constexpr double kFlattestShare = 0.05;   // of the mean cell volume a moved cell keeps

int vertex_bit(int k) { return 1 << (k - 1); }
int face_bit(int k) { return 1 << (k + 3); }
int leg_bit(int k) { return 1 << (k + 7); }

// Everything of a cell that touches its local vertex w: the three faces and three legs
// that hold it and the interior. Each cell renews them all, so that no coefficient
// touching the node keeps a value of the old position (a shared face or leg is sampled
// again by each of its cells, to the same value).
int moved_node_mask(int w) {
    int mask = kInteriorBit;
    for (int k = 1; k <= 4; ++k)
        if (k != w) mask |= face_bit(k);
    for (int k = 1; k <= 6; ++k)
        if (ln::kTetLeg[k][0] == w || ln::kTetLeg[k][1] == w) mask |= leg_bit(k);
    return mask;
}

// Whether neighbour q may pull a node on domain edge E (kind Edge) or face F (kind Face).
bool pulls_along(const CompMesh& mesh, int kind, int id, int q) {
    if (kind != NodeKind::Edge && kind != NodeKind::Face) return true;
    const Domain* domain = mesh.domain;
    const int qid = mesh.nbdid[q];
    switch (mesh.nodekind[q]) {
        case NodeKind::Joint:
            if (!domain || qid < 1 || qid > domain->joints.count()) return false;
            return kind == NodeKind::Edge ? domain->joints[qid].has_edge(id) != 0 : domain->joints[qid].has_face(id) != 0;
        case NodeKind::Edge:
            if (kind == NodeKind::Edge) return qid == id;
            return domain && qid >= 1 && qid <= domain->edges.count() && domain->edges[qid].has_face(id) != 0;
        case NodeKind::Face: return kind == NodeKind::Face && qid == id;
        default: return false;
    }
}

double signed_volume(const CompMesh& mesh, int c) {
    return CoreMesh::tet_volume(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                                mesh.pos[mesh.nodix(c, 4)]);
}

}  // namespace

int CompMesh::recenter_3dnode(int node, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_3d::recenter_3dnode", thread);
    if (node < 1 || node > nnodes || !(nodeflags[node] & NodeFlag::LIVE)) return DEADNODE;
    if (nodecells[node].length() <= 2) return NOTINTERIOR;
    for (int c : nodecells[node])
        if (c < 1 || c > ncells || !(cellflags[c] & CellFlag::LIVE)) report_dead_cell_reference("node", node, c);
    mesh_messages::write_log(trace_scope_.context(), format_text("\n DO RECENTER_3DNODE %d of %d cycle %d DB=%d\n", node,
                                                                 nnodes, reconnect_cycle, 0));
    const int kind = nodekind[node];
    if (kind == NodeKind::Joint) return NOTINTERIOR;
    const int id = nbdid[node];

    CellEnvironment& env = push_splitstack(0);
    LVector& cells = env.kcells;
    cells.assign(nodecells[node]);
    double mean_volume = 0;
    for (int c : cells) mean_volume += signed_volume(*this, c);
    mean_volume /= cells.length();
    if (!ucoflist.empty()) load_elements(cells, elements);

    const DPoint3 old = pos[node];
    node_nabors(near1, node);
    DPoint3 sum{};
    double weights = 0;
    for (int q : near1) {
        if (!pulls_along(*this, kind, id, q)) continue;
        const double w = point_math::distance(old, pos[q]) / nodescale[q];
        sum = point_math::add_scaled(sum, w, pos[q]);
        weights += w;
    }
    if (!(weights > 0)) {
        pop_splitstack();
        return NOTINTERIOR;
    }
    // Divided, not scaled by the reciprocal: a node whose pulling neighbours share a
    // coordinate (a face node on a plane z = 1) keeps it exactly.
    pos[node] = DPoint3{sum.x / weights, sum.y / weights, sum.z / weights};
    for (int c : cells) {
        const double v = signed_volume(*this, c);
        if (v < kFlattestShare * mean_volume) {
            pos[node] = old;
            pop_splitstack();
            mesh_messages::write_log(trace_scope_.context(), format_text("BAD VOLUME %g :: %g\n", v, mean_volume));
            return WORSERATIO;
        }
    }

    LVector& masks = env.kflags;
    masks.resize(0);
    for (int i = 1; i <= cells.length(); ++i) {
        const int w = node_slot(cells[i], node);
        masks.push(moved_node_mask(w) | (i == 1 ? vertex_bit(w) : 0));
    }
    for (int c : cells) mark_relinked(c, evaluator);
    if (!ucoflist.empty()) interpolate_split(cells, masks, split_measures, elements, 0);
    pop_splitstack();
    check_mesh(format_text("Exit Recenter_Node %d", node).c_str(), kCheckAll);
    return RECONNECTOK;
}
