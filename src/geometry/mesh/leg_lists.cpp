// Legs and boundary ids of tetrahedral meshes: the leg entities (cell edges) shared by
// the cells around them, the boundary kinds and curvature of a cell's legs and faces,
// and the look-ups that name the domain face a mesh face or a set of nodes lies on.
// A shared leg is found through the cells common to its two end nodes, whose lists
// are short, never by a search over the mesh.
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_messages.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

constexpr int kLegsPerCell = 6;

// The local leg of tetrahedron f whose ends are p and q in either order, or 0.
int leg_of_nodes(const CoreMesh& mesh, int f, int p, int q) {
    const int32_t* row = mesh.nodix.row(f);
    int i = 0, j = 0;
    for (int k = 0; k < 4; ++k) {
        i = row[k] == p ? k + 1 : i;
        j = row[k] == q ? k + 1 : j;
    }
    return i > 0 && j > 0 ? ln::kLegOfPair[i][j] : 0;
}

bool face_is_curved(const Domain& domain, int face) {
    return face >= 1 && face <= domain.faces.count() && domain.faces[face].curve;
}

bool edge_is_curved(const Domain& domain, int edge) {
    return edge >= 1 && edge <= domain.edges.count() && (domain.edges[edge].flags & edge_curve);
}

// The faces that meet a node's joint or edge; null for other kinds.
const LVector* entity_faces(const Domain& domain, int kind, int id) {
    if (kind == NodeKind::Joint && id >= 1 && id <= domain.joints.count()) return &domain.joints[id].faces;
    if (kind == NodeKind::Edge && id >= 1 && id <= domain.edges.count()) return &domain.edges[id].faces;
    return nullptr;
}

// The faces a boundary node offers: all faces of its joint or edge, or its own face.
void push_node_faces(LVector& list, const Domain& domain, int kind, int id) {
    if (kind == NodeKind::Face) {
        list.push_nonzero(id);
    } else if (const LVector* faces = entity_faces(domain, kind, id)) {
        list.merge_nonzero(*faces);
    }
}

bool entity_meets_face(const Domain& domain, int kind, int id, int face) {
    if (kind == NodeKind::Face) return id == face;
    const LVector* faces = entity_faces(domain, kind, id);
    return faces && faces->find(face) != 0;
}

bool region_has_face(const Domain& domain, int region, int face) {
    if (region < 1 || region > domain.regions.count()) return false;
    for (int f : domain.regions[region].faces)
        if (f == face || f == -face) return true;
    return false;
}

}  // namespace

void CoreMesh::build_leg_lists(bool refs) {
    TRACE_OWNED("CoreMesh::build_leg_lists", thread);
    nlegs = 0;
    legix.set_name("legix");
    int room = legix.columns() > 0 ? legix.lim() / legix.columns() : 0;
    if (legix.rows() != ncells || legix.columns() != kLegsPerCell || room < maxcells)
        legix.Resize(ncells, kLegsPerCell, maxcells);
    lrefnode.set_name("lrefnode");
    lrefnode.resize(0);
    validlegs = true;
    validlegrefs = refs;
    // A tetrahedral mesh has about as many legs as nodes and cells together (Euler's
    // count with two faces a cell): room for them at once, not chunk by chunk.
    more_legs(0, nnodes + ncells + ncells / 16);
    for (int i = 1; i <= ncells; ++i) {
        if (!(cellflags[i] & CellFlag::LIVE)) continue;
        if (curveall) cellflags[i] |= CellFlag::WARPED;
        for (int j = 1; j <= kLegsPerCell; ++j) {
            int p = nodix(i, ln::kTetLeg[j][0]);
            int q = nodix(i, ln::kTetLeg[j][1]);
            // The first earlier cell of p's list that holds q has the leg already.
            int leg = 0;
            for (int f : nodecells[p]) {
                if (f <= 0 || f >= i) continue;
                if (int l = leg_of_nodes(*this, f, p, q)) {
                    leg = legix(f, l);
                    break;
                }
            }
            if (leg > 0) {
                legix(i, j) = leg;
                add_legcell(leg, i);
                continue;
            }
            leg = new_leg(i, 0);
            legix(i, j) = leg;
            if (refs) lrefnode[leg] = p;
        }
        fix_bflag3(i);
    }
}

void CoreMesh::fix_bflag3(int c) {
    if (!domain) return;
    bool test_curves = curveall || (xbasis->id != basis_id::tet4 && curved);
    bool warped = false;
    bool bounding = false;
    for (int k = 1; k <= kLegsPerCell; ++k) {
        int g = legix(c, k);
        if (g <= 0) continue;
        int a = nodix(c, ln::kTetLeg[k][0]);
        int b = nodix(c, ln::kTetLeg[k][1]);
        if (legflags[g] & LegFlag::WARPED) warped = true;
        if (int e = shared_edge(a, b); e > 0) {
            legkind[g] = NodeKind::Edge;
            lbdid[g] = e;
            bounding = true;
            if (test_curves && edge_is_curved(*domain, e)) legflags[g] |= LegFlag::WARPED;
        } else if (int f = shared_face(a, b); f > 0) {
            legkind[g] = NodeKind::Face;
            lbdid[g] = f;
            bounding = true;
            if (test_curves && face_is_curved(*domain, f)) legflags[g] |= LegFlag::WARPED;
        }
        if (legflags[g] & LegFlag::WARPED) warped = true;
    }
    auto set_flag = [&](uint16_t flag, bool on) {
        if (on)
            cellflags[c] |= flag;
        else
            cellflags[c] &= static_cast<uint16_t>(~flag);
    };
    set_flag(CellFlag::WARPED, warped);
    set_flag(CellFlag::BOUNDING, bounding);
    if (!validsides) return;
    for (int j = 1; j <= 4; ++j) {
        int s = sidix(c, j);
        if (s <= 0) continue;
        bool curved_face = false;
        for (int l : ln::kFaceLegs[j]) {
            int g = legix(c, l);
            if (g > 0 && (legflags[g] & LegFlag::WARPED)) curved_face = true;
        }
        if (curved_face)
            sideflags[s] |= SideFlag::WARPED;
        else
            sideflags[s] &= static_cast<uint8_t>(~SideFlag::WARPED);
        int x, y, z;
        cell_face_vertices(x, y, z, c, j);
        if (int f = common_face(x, y, z, c); f > 0) {
            sidekind[s] = NodeKind::Face;
            sbdid[s] = f;
            cellflags[c] |= CellFlag::BOUNDING;
        }
    }
}

// 3D: the faces take their ids from the cell's face tags when the mesh keeps them, else
// from the sides themselves.
void CoreMesh::infer_sbdid3(int c) {
    bool curving = (curveall || (curved && xbasis->id != basis_id::tet4)) && order > 1;
    for (int k = 1; k <= 4; ++k) {
        int s = sidix(c, k);
        if (s <= 0) continue;
        int id = sbdid[s];
        if (has_sbdid_tags) {
            id = sbdid_tags(c, k);
            sbdid[s] = id;
        }
        if (id <= 0) continue;
        cellflags[c] |= CellFlag::BOUNDING;
        sidekind[s] = NodeKind::Face;
        if (curving && face_is_curved(*domain, id)) {
            sideflags[s] |= SideFlag::WARPED;
            cellflags[c] |= CellFlag::WARPED;
        }
    }
}

int CoreMesh::shared_face(int p, int q) const {
    if (!domain) return 0;
    return domain->shared_face(nodekind[p], nbdid[p], nodekind[q], nbdid[q]);
}

int CoreMesh::common_face(int p, int q, int r, int c) {
    if (!domain) return 0;
    const int nodes[3] = {p, q, r};
    for (int n : nodes)
        if (nodekind[n] == NodeKind::Interior) return 0;
    LVector& L = domain->common_faces;
    L.resize(0);
    const int g = cellreg[c];
    // A face between two regions is the one face that bounds both, when there is one.
    int k = local_face3(c, p, q, r);
    if (k == 0) k = local_face3(c, r, q, p);
    int b = k > 0 ? nabor(c, k) : 0;
    if (b > 0 && cellreg[b] != g && g >= 1 && g <= domain->regions.count()) {
        for (int f : domain->regions[g].faces) {
            int face = f < 0 ? -f : f;
            if (region_has_face(*domain, cellreg[b], face)) L.push_nonzero(face);
        }
        if (L.length() == 1) return L[1];
    }
    L.resize(0);
    for (int n : nodes) push_node_faces(L, *domain, nodekind[n], nbdid[n]);
    LVector& kept = domain->face_work;
    for (int n : nodes) {
        int kind = nodekind[n];
        int id = nbdid[n];
        if (kind == NodeKind::Face) {
            if (!L.find(id)) return 0;
            L.resize(0);
            L.push(id);
            continue;
        }
        kept.resize(0);
        for (int f : L)
            if (entity_meets_face(*domain, kind, id, f)) kept.push(f);
        L.assign(kept);
    }
    kept.resize(0);
    for (int f : L)
        if (region_has_face(*domain, g, f)) kept.push(f);
    L.assign(kept);
    if (L.length() == 0) return 0;
    if (L.length() == 1) return L[1];
    if (int f = surface_face(p, q, r, L); f > 0) return f;
    mesh_messages::write_log(find_thread_context(thread), format_text("Ambiguous Common_Face (%d,%d,%d)", p, q, r));
    return -1;
}

// Several faces of one layer surface can meet all three nodes (a face over two plan
// regions whose corners are joints): the midpoint of the two nodes beside a joint node
// tells which plan region, and so which face, the mesh face covers.
int CoreMesh::surface_face(int p, int q, int r, const LVector& candidates) {
    PDEData* here = run();
    DomainSpec* layered = here ? here->domain.get() : nullptr;
    if (!layered || !layered->has_sheets) return 0;
    int surface = 0;
    for (int f : candidates) {
        const Face& face = domain->faces[f];
        if (face.shape != face_patch || (surface != 0 && face.layer != surface)) return 0;
        surface = face.layer;
    }
    if (surface < 1 || surface > layered->sheet_domains.count()) return 0;
    Domain& plan = layered->sheet_domains[surface];
    const int turns[3][3] = {{p, q, r}, {q, r, p}, {r, p, q}};
    for (const auto& turn : turns) {
        if (nodekind[turn[0]] != NodeKind::Joint) continue;
        const DPoint3& u = pos[turn[1]];
        const DPoint3& v = pos[turn[2]];
        int region = plan.find_region(DPoint2{(u.x + v.x) / 2, (u.y + v.y) / 2});
        if (region == 0) return 0;
        for (int f : candidates)
            if (domain->faces[f].base == plan.regions[region].base) return f;
    }
    return 0;
}

int CoreMesh::boundary_list_face(const LVector& nodes) const {
    if (!domain || nodes.length() == 0) return 0;
    int candidate = 0;
    for (int n : nodes) {
        if (nodekind[n] == NodeKind::Interior) return 0;
        if (nodekind[n] == NodeKind::Face) candidate = nbdid[n];
    }
    if (candidate == 0) return 0;
    for (int n : nodes)
        if (!entity_meets_face(*domain, nodekind[n], nbdid[n], candidate)) return 0;
    return candidate;
}
