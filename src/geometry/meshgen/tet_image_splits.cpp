// Leg splits across periodic walls and contact surfaces of tetrahedral meshes. A leg on
// a periodic wall has an image leg on the partner wall, and a leg on one side of a
// contact has a twin at the same place on the other side; when one is split the other
// must be split at the image of the new node, or the two sides would no longer carry
// the same mesh. The
// split hook records, per split, the halves of the split faces that face a partner
// (pair A: the old cell that kept its half, pair B: the new cell with the other half).
// Here the image legs are split in turn (an edge shared by two periodic walls has up
// to three images), and then every new half B is tied to the new half across the wall:
// the old halves A still face each other, because a split keeps in the old cell the
// half at the first node of the leg, and each image leg is split from the image of
// that node. The new halves then face each other too.
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"

namespace {

// The halves of a split and of its images do not correspond.
constexpr const char* kUnmatchable = "Unmatchable Split Image";
constexpr const char* kAxisDisagree = "Btrace axis nodes disagree!";

// One recorded leg split and its faces on periodic walls.
using SplitRecord = BoundarySplit;

// The periodic map of a wall; map 0 on a contact side, whose partner points coincide.
struct WallMap {
    int map = 0;
    bool master = false;
};

WallMap wall_map(const CompMesh& mesh, int side) {
    WallMap w;
    w.map = mesh.periodic_wall_map(side, &w.master);
    return w;
}

// The vertex of local face kp of cell p lying at the image of node n of a face on the
// wall w; 0 when none does.
int image_vertex(const CompMesh& mesh, int n, const WallMap& w, int p, int kp) {
    int v[3] = {};
    mesh.cell_face_vertices(v[0], v[1], v[2], p, kp);
    for (int x : v) {
        // The map carries master points onto image points; a side on the image wall
        // finds its partner's vertices carried onto it.
        const DPoint3& from = w.master ? mesh.pos[n] : mesh.pos[x];
        const DPoint3& to = w.master ? mesh.pos[x] : mesh.pos[n];
        if (mesh.image_match(from, to, w.map)) return x;
    }
    return 0;
}

// Cell A's partner across its local face fa, and the partner's face toward A.
bool partner_face(const CompMesh& mesh, int A, int fa, int& P, int& kp) {
    P = -mesh.nabor(A, fa);
    kp = P > 0 ? mesh.nabor_slot(P, -A) : 0;
    return P > 0 && kp > 0;
}

// The image (ia, ib) of the split leg of record r across its pair j, when the partner
// face still holds both: the image leg is not split yet.
bool unsplit_image(const CompMesh& mesh, const SplitRecord& r, int j, int& ia, int& ib) {
    int P = 0, kp = 0;
    if (!partner_face(mesh, r.cellA[j], r.sideA[j], P, kp)) return false;
    const WallMap w = wall_map(mesh, mesh.sidix(r.cellA[j], r.sideA[j]));
    ia = image_vertex(mesh, r.axis[0], w, P, kp);
    ib = image_vertex(mesh, r.axis[1], w, P, kp);
    return ia > 0 && ib > 0;
}

}  // namespace

void CompMesh::subdivide_image3(CellEnvironment& env) {
    (void)env;
    if (bsplits.image[1].sides == 0) return;
    TRACE_OWNED("CompRefine::subdivide_image3", thread);
    std::vector<SplitRecord> made{bsplits.image[1]};
    for (size_t at = 0; at < made.size(); ++at)
        for (int j = 1; j <= made[at].sides; ++j) {
            int ia = 0, ib = 0;
            if (!unsplit_image(*this, made[at], j, ia, ib)) continue;
            CellEnvironment& image_env = push_splitstack(0);
            bsplits.image[1].clear();
            const int node = split_leg_by_nodes(ia, ib, image_env);
            pop_splitstack();
            if (node == 0) exec_error("Special Boundaries don't Match");
            made.push_back(bsplits.image[1]);
        }
    tie_split_halves(made);
    bsplits.image[1].clear();
}

int CompMesh::image_node(int n, int c, int k) const {
    int P = 0, kp = 0;
    if (!partner_face(*this, c, k, P, kp)) return 0;
    return image_vertex(*this, n, wall_map(*this, sidix(c, k)), P, kp);
}

void CompMesh::tie_split_halves(const std::vector<BoundarySplit>& made) {
    for (const SplitRecord& r : made)
        for (int j = 1; j <= r.sides; ++j) {
            // The new half starts at the far end of the split leg, unless a later split
            // of the pass cut it again and the record no longer describes it.
            if (nodix(r.cellB[j], 1) != r.axis[1]) exec_error(kAxisDisagree);
            int P = 0, kp = 0;
            if (!partner_face(*this, r.cellA[j], r.sideA[j], P, kp)) exec_error(kUnmatchable);
            int B = 0, kb = 0;
            for (const SplitRecord& q : made)
                for (int i = 1; i <= q.sides && B == 0; ++i)
                    if (q.cellA[i] == P && q.sideA[i] == kp) {
                        B = q.cellB[i];
                        kb = q.sideB[i];
                    }
            if (B == 0) exec_error(kUnmatchable);
            tie_image_faces(r.cellB[j], r.sideB[j], B, kb);
        }
}

// Cells c and p become partners across their local faces kc and kp: negated
// neighbours, mutual side images, and each side's cell pair names the other cell.
void CompMesh::tie_image_faces(int c, int kc, int p, int kp) {
    nabor(c, kc) = -p;
    nabor(p, kp) = -c;
    if (!validsides) return;
    const int s = sidix(c, kc), t = sidix(p, kp);
    if (sideimage.length() < nsides) sideimage.resize(nsides, maxsides);
    sideimage[s] = t;
    sideimage[t] = s;
    set_sidecell(s, c, -p);
    set_sidecell(t, p, -c);
}

int CompMesh::periodic_wall_map(int side, bool* master) const {
    const int f = side > 0 && side <= nsides ? sbdid[side] : 0;
    if (!domain || f < 1 || f > domain->faces.count()) return 0;
    // The master face of a pair holds the map; its image face names the master and
    // the map.
    const Face& face = domain->faces[f];
    if (master) *master = face.pmaster > 0;
    if (face.pmaster > 0) return face.pmaster;
    return face.image > 0 ? face.image_pair : 0;
}

void CompMesh::retie_moved_faces(int from, int to) {
    if (!has_sideimages || !validsides) return;
    for (int k = 1; k <= 4; ++k) {
        if (nabor(to, k) >= 0) continue;
        const int s = sidix(to, k);
        if (s > 0 && s <= sideimage.length() && sideimage[s] > 0) fix_sidecell(sideimage[s], -from, -to);
    }
}
