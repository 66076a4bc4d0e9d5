// The legs along a vertical edge that stands inside a layer (an edge rising from a
// fixed point of the plan; in a revolution an arc about the axis). Its interior nodes are free nodes of the layer's front,
// which may take them as apexes, and those it leaves are split into the cells that hold
// them; neither joins each node to its neighbours on the edge, yet the edge's node list
// is walked from leg to leg. Each such node is therefore reconnected: the cells around
// it, together with the cells that the segments to its two neighbours cross, form a
// cavity that is grown until every face of its boundary faces the node, and the cavity
// is refilled by the cells that join the node to those faces. Every vertex of the
// boundary, the two neighbours among them, is then joined to the node by a leg. When the
// node lies on a leg of the mesh the cavity is the ring around that leg, and the refill
// splits the leg at the node.
#include <algorithm>
#include <cmath>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/locator.h"

using namespace point_math;

namespace {

constexpr double kInsideShare = -1e-6;   // the least volume coordinate of a point in a cell
constexpr double kFlatHeight = 1e-6;     // of a face's size: a face flatter seen from the node hides it
constexpr double kCrossShare = 1e-9;     // of the segment's length cubed: a crossing on a face's edge
constexpr int kMostGrowths = 400;

// A face of the cavity's boundary: its nodes in the cell's face order (the cell's
// fourth node on its positive side), and the cell beyond it.
struct BoundaryFace {
    int p, q, r, beyond;
};

// The cells of region R around node m, with the faces of their union that no other of
// them shares.
class Cavity {
public:
    Cavity(CompMesh& mesh, int m, int R) : mesh_(mesh), m_(m), R_(R) {
        cells_.set_name("cavity");
    }

    // The cells that hold the node, its own cells when it has some.
    bool seed() {
        if (mesh_.nodecells[m_].length() > 0) {
            for (int c : mesh_.nodecells[m_]) add(c);
            return true;
        }
        double coordinates[4];
        const DPoint3& x = mesh_.pos[m_];
        for (int c = 1; c <= mesh_.ncells; ++c) {
            if (!in_region(c)) continue;
            const double least = tet_min_barycentric(coordinates, corner(c, 1), corner(c, 2), corner(c, 3), corner(c, 4), x);
            if (least > kInsideShare) add(c);
        }
        return cells_.length() > 0;
    }

    // Grows the cavity along the segment from the node to a until a is one of its
    // vertices.
    bool reach(int a) {
        for (int round = 0; round < kMostGrowths; ++round) {
            if (has_vertex(a)) return true;
            collect_faces();
            const DPoint3& x = mesh_.pos[m_];
            const DPoint3& y = mesh_.pos[a];
            const double length = distance(x, y);
            const double tol = kCrossShare * length * length * length;
            bool grown = false;
            for (const BoundaryFace& f : faces_) {
                const DPoint3 &P = mesh_.pos[f.p], &Q = mesh_.pos[f.q], &S = mesh_.pos[f.r];
                // The segment leaves through the face when a lies beyond it and the line
                // passes inside its three edges (on one of them included).
                if (!(CoreMesh::tet_volume(P, Q, S, y) < 0)) continue;
                const double u = CoreMesh::tet_volume(x, y, P, Q), v = CoreMesh::tet_volume(x, y, Q, S),
                             w = CoreMesh::tet_volume(x, y, S, P);
                const bool inside = (u >= -tol && v >= -tol && w >= -tol) || (u <= tol && v <= tol && w <= tol);
                if (!inside) continue;
                if (!grow_into(f.beyond)) return false;
                grown = true;
            }
            if (!grown) return false;
        }
        return false;
    }

    // Grows the cavity across every boundary face that does not face the node.
    bool make_visible() {
        for (int round = 0; round < kMostGrowths; ++round) {
            collect_faces();
            bool grown = false;
            for (const BoundaryFace& f : faces_) {
                if (faces_node(f)) continue;
                if (!grow_into(f.beyond)) return false;
                grown = true;
            }
            if (!grown) return true;
        }
        return false;
    }

    // Whether every vertex of the cavity's cells but the node stays on its boundary, so
    // that the refill keeps it.
    bool keeps_vertices() const {
        for (int c : cells_)
            for (int k = 1; k <= 4; ++k) {
                const int n = mesh_.nodix(c, k);
                if (n == m_) continue;
                bool on_boundary = false;
                for (const BoundaryFace& f : faces_) on_boundary = on_boundary || f.p == n || f.q == n || f.r == n;
                if (!on_boundary) return false;
            }
        return true;
    }

    // The cells of the cavity give way to one cell per boundary face, towards the node;
    // the outer faces keep their neighbours and face numbers.
    void refill() {
        mesh_.save_cell_side_bdids(cells_);
        const int material = mesh_.cellmat[cells_[1]];
        for (int c : cells_)
            for (int k = 1; k <= 4; ++k) {
                mesh_.remove_nodecell(mesh_.nodix(c, k), c);
                mesh_.nabor(c, k) = 0;
            }
        LVector made;
        made.set_name("newcells");
        made.assign(cells_);
        const int wanted = static_cast<int>(faces_.size());
        while (made.length() < wanted) made.push(mesh_.new_cell(R_));
        while (made.length() > wanted) {
            const int surplus = made.pop();
            for (int k = 1; k <= 4; ++k) mesh_.nodix(surplus, k) = 0;
            mesh_.delete_cell(surplus);
        }
        for (int i = 1; i <= wanted; ++i) {
            const BoundaryFace& f = faces_[i - 1];
            const int c = made[i];
            mesh_.set_cell_nodes4(c, f.p, f.q, f.r, m_);
            mesh_.cellflags[c] = CellFlag::LIVE;
            mesh_.cellreg[c] = R_;
            mesh_.cellmat[c] = material;
            for (int n : {f.p, f.q, f.r, m_}) mesh_.new_nodecell(n, c);
        }
        mesh_.relink_saved_faces(made);
        mesh_.link_free_faces(made);
    }

    void collect_faces() {
        faces_.clear();
        for (int c : cells_)
            for (int k = 1; k <= 4; ++k) {
                const int h = mesh_.nabor(c, k);
                if (h > 0 && cells_.find(h)) continue;
                BoundaryFace f{};
                mesh_.cell_face_vertices(f.p, f.q, f.r, c, k);
                f.beyond = h;
                faces_.push_back(f);
            }
    }

private:
    const DPoint3& corner(int c, int k) const { return mesh_.pos[mesh_.nodix(c, k)]; }

    bool in_region(int c) const { return (mesh_.cellflags[c] & CellFlag::LIVE) && mesh_.cellreg[c] == R_; }

    void add(int c) {
        if (in_region(c)) cells_.find_or_push(c);
    }

    // A cell beyond the boundary joins the cavity; the region's own boundary stops it.
    bool grow_into(int c) {
        if (c <= 0 || !in_region(c)) return false;
        cells_.find_or_push(c);
        return true;
    }

    bool has_vertex(int a) const {
        for (int c : cells_)
            if (mesh_.node_slot(c, a) > 0) return true;
        return false;
    }

    // The node stands clearly on the inner side of the face.
    bool faces_node(const BoundaryFace& f) const {
        if (f.p == m_ || f.q == m_ || f.r == m_) return false;
        const DPoint3 &P = mesh_.pos[f.p], &Q = mesh_.pos[f.q], &S = mesh_.pos[f.r];
        const double area = norm(cross(sub(Q, P), sub(S, P))) / 2;
        const double height = area > 0 ? 3 * CoreMesh::tet_volume(P, Q, S, mesh_.pos[m_]) / area : 0;
        return height > kFlatHeight * std::sqrt(area);
    }

    CompMesh& mesh_;
    int m_, R_;
    LVector cells_;
    std::vector<BoundaryFace> faces_;
};

}  // namespace

bool CompMesh::connect_node3(int m, int a, int b, int R) {
    TRACE_OWNED("CompMesh::connect_node3", thread);
    Cavity cavity(*this, m, R);
    if (!cavity.seed()) return false;
    for (int neighbour : {a, b})
        if (neighbour > 0 && !cavity.reach(neighbour)) return false;
    if (!cavity.make_visible()) return false;
    cavity.collect_faces();
    if (!cavity.keeps_vertices()) return false;
    cavity.refill();
    return true;
}

void DomainSpec::connect_edge_nodes(CompMesh& volume, const LVector& edges, int R) {
    TRACE_OWNED("DomainSpec::connect_edge_nodes", owner);
    for (int e : edges) {
        LVector& nodes = volume.enodelist[e];
        if (nodes.length() == 2 && volume.common_cell(nodes[1], nodes[2]) == 0) add_middle_node(volume, e);
        for (int i = 2; i < nodes.length(); ++i) {
            const int m = nodes[i], below = nodes[i - 1], above = nodes[i + 1];
            if (volume.common_cell(m, below) > 0 && volume.common_cell(m, above) > 0) continue;
            // A node that cannot be joined is left as it is: the edge's node list then
            // names the edge that cannot be walked.
            volume.connect_node3(m, below, above, R);
        }
    }
}

// A node of the edge at its middle, between its two joint nodes, with their mean scale;
// it has no cell yet.
void DomainSpec::add_middle_node(CompMesh& volume, int e) {
    LVector& nodes = volume.enodelist[e];
    const int a = nodes[1], b = nodes[2];
    DPoint3 p;
    Edge& edge = volume.domain->edges[e];
    edge.point_at_length3(p, edge.length / 2);
    const int m = volume.new_node(p, e);
    volume.nodekind[m] = NodeKind::Edge;
    volume.nbdid[m] = e;
    if (m <= volume.nodescale.length()) volume.nodescale[m] = (volume.nodescale[a] + volume.nodescale[b]) / 2;
    nodes.resize(0);
    for (int n : {a, m, b}) nodes.push(n);
}
