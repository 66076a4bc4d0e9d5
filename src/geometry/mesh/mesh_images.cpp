// The coefficient pairs of two image sides: a side on a periodic image edge and its
// partner on the master edge carry the same unknowns once the map is applied, so the
// assembly ties each coefficient of the one to the corresponding coefficient of the
// other. The two sides of a contact boundary are images without a map: they coincide.
// The two sides are tested to be images of each other before any pair is given.
#include <algorithm>
#include <cmath>

#include "baselib/containers/dof_code.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/int_pair_list.h"

namespace {

constexpr const char* kFailedMatch = "Failed Periodic/Jump Image Match";

// A node and its periodic image under map `map` that no longer match. On a moving mesh
// they matched when the mesh was made and the motion has parted them: the velocity
// differs across the boundary (say a mover's value condition on one of the two sides
// only). That is the descriptor's to mend, not an internal fault.
[[noreturn]] void mismatch(const CompMesh& mesh, int node, int image, int map) {
    if (!mesh.moving || map <= 0) exec_error(kFailedMatch);
    const DPoint3 &p = mesh.pos[node], &q = mesh.pos[image];
    fatal_error(format_text("The mesh motion is not periodic: node %d at (%g,%g) has moved off the image of node %d "
                            "at (%g,%g)",
                            image, q.x, q.y, node, p.x, p.y)
                    .c_str());
}

// The pairs (master coefficient, image coefficient) of the end point s of a 1D mesh on
// the image joint of periodic map `map` and its partner t on the master joint: the node
// of t's cell that the map carries onto a node of s's cell pairs with that node. The
// master's coefficient comes from the node list that the map's variable map names.
void periodic_images1d(CompMesh& mesh, IntPairList& pairs, int s, int t, int map) {
    const int a = mesh.sidecells(s, 1), b = mesh.sidecells(t, 1);
    if (a <= 0 || b <= 0) exec_error(kFailedMatch);
    const int s1 = mesh.nodix(a, 1), s2 = mesh.nodix(a, 2), t1 = mesh.nodix(b, 1), t2 = mesh.nodix(b, 2);
    int master = t1, image = s2;
    if (!mesh.image_match(mesh.pos[t1], mesh.pos[s2], map)) {
        if (!mesh.image_match(mesh.pos[t2], mesh.pos[s1], map)) mismatch(mesh, t2, s1, map);
        master = t2;
        image = s1;
    }
    const NVector& varmap = mesh.domain->plist[map].varmap;
    const int lists = mesh.nodecoflist.length();
    for (int k = 1; k <= lists; ++k) {
        const int from = k <= varmap.length() && varmap[k] >= 1 && varmap[k] <= lists ? varmap[k] : k;
        pairs.add(mesh.nodecoflist[from][master], mesh.nodecoflist[k][image]);
    }
}

// The leg coefficient list of the basis's antisymmetric leg function (the cubic one,
// whose sign follows the leg's reference node), 0 when the basis has none.
int antisymmetric_leg_list(const BasisDesc* basis) {
    for (const int16_t* code = basis ? basis->dofs : nullptr; code && *code; ++code)
        if (dof_code::entity(*code) == dof_code::kLeg && dof_code::antisymmetric(*code)) return dof_code::index(*code);
    return 0;
}

}  // namespace

bool CompMesh::image_match(const DPoint3& p, const DPoint3& q, int map) const {
    const double fuzz = domain ? domain->bounds.fuzz : Periodic::kDefaultTolerance;
    DPoint3 at = p;
    if (map > 0) domain->plist[map].warp_to.apply_affine(at, p);
    const double apart = std::hypot(at.x - q.x, at.y - q.y, at.z - q.z);
    return map > 0 ? apart < 10 * fuzz : apart < fuzz;
}

void CompMesh::find_images(IntPairList& pairs, int s, int t, int map) {
    TRACE_OWNED("CompMesh::find_images", thread);
    pairs.release();
    if (dim == 1) return find_images1d(pairs, s, t, map);
    if (dim == 3) return find_images3d(pairs, s, t, map);
    for (int k = 1; k <= sidecoflist.length(); ++k) pairs.add(sidecoflist[k][t], sidecoflist[k][s]);
    int s1 = 0, s2 = 0, t1 = 0, t2 = 0;
    if (side_cell_local(s, s1, s2) == 0 || side_cell_local(t, t1, t2) == 0) exec_error(kFailedMatch);
    // The two cells run along the shared boundary in opposite senses: s's first node
    // is the image of t's second.
    if (!image_match(pos[t2], pos[s1], map)) {
        if (!image_match(pos[s1], pos[t2], map))
            if (FILE* log = error_file()) print_mesh(log, kFailedMatch, 0);
        mismatch(*this, t2, s1, map);
    }
    for (int k = 1; k <= nodecoflist.length(); ++k) {
        pairs.add(nodecoflist[k][t2], nodecoflist[k][s1]);
        pairs.add(nodecoflist[k][t1], nodecoflist[k][s2]);
    }
}

// In 1D the sides are points and each side's cell has two nodes: the node of s's cell
// where the two cells meet pairs with t's copy of it there.
void CompMesh::find_images1d(IntPairList& pairs, int s, int t, int map) {
    if (map > 0) return periodic_images1d(*this, pairs, s, t, map);
    const int a = sidecells(s, 1), b = sidecells(t, 1);
    if (a <= 0 || b <= 0) exec_error(kFailedMatch);
    const int s1 = nodix(a, 1), s2 = nodix(a, 2), t1 = nodix(b, 1), t2 = nodix(b, 2);
    int from = s2, to = t1;
    if (!image_match(pos[t1], pos[s2], map)) {
        if (!image_match(pos[s1], pos[t2], map)) exec_error(kFailedMatch);
        from = s1;
        to = t2;
    }
    for (int k = 1; k <= nodecoflist.length(); ++k) pairs.add(nodecoflist[k][from], nodecoflist[k][to]);
}

// In 3D the image face runs against its master: once t's corners are turned so that its
// third lies on the image of s's first, t's corners (third, second, first) and the legs
// between them correspond to s's (first, second, third).
void CompMesh::find_images3d(IntPairList& pairs, int s, int t, int map) {
    for (int k = 1; k <= sidecoflist.length(); ++k) pairs.add(sidecoflist[k][t], sidecoflist[k][s]);
    const int a = s >= 1 && s <= nsides ? sidecells(s, 1) : 0, b = t >= 1 && t <= nsides ? sidecells(t, 1) : 0;
    int fa = 0, fb = 0;
    for (int k = 1; k <= 4; ++k) {
        if (a > 0 && sidix(a, k) == s) fa = k;
        if (b > 0 && sidix(b, k) == t) fb = k;
    }
    if (fa == 0 || fb == 0) exec_error(kFailedMatch);
    int S[3], T[3], SL[3] = {}, TL[3] = {};
    cell_face_vertices(S[0], S[1], S[2], a, fa);
    cell_face_vertices(T[0], T[1], T[2], b, fb);
    if (validlegs) {
        cell_face_legs(SL[0], SL[1], SL[2], a, fa);
        cell_face_legs(TL[0], TL[1], TL[2], b, fb);
    }
    bool found = image_match(pos[T[2]], pos[S[0]], map);
    for (int turn = 0; turn < 2 && !found; ++turn) {
        std::rotate(T, T + 1, T + 3);
        std::rotate(TL, TL + 1, TL + 3);
        found = image_match(pos[T[2]], pos[S[0]], map);
    }
    if (!found) mismatch(*this, T[2], S[0], map);
    if (!image_match(pos[T[1]], pos[S[1]], map)) mismatch(*this, T[1], S[1], map);
    if (!image_match(pos[T[0]], pos[S[2]], map)) mismatch(*this, T[0], S[2], map);
    for (int k = 1; k <= nodecoflist.length(); ++k)
        for (int v = 0; v < 3; ++v) pairs.add(nodecoflist[k][T[2 - v]], nodecoflist[k][S[v]]);
    // Leg v of a face joins corners v+1 and v+2: s's leg 0 (corners 1, 2) lies on t's
    // corners (1, 0), which t's leg 2 joins. A leg on two periodic faces (an edge of a
    // box periodic in x and in y) can keep a reference node that its image under the
    // second map does not correspond to: its antisymmetric function then runs the other
    // way on the image, and that pair is tied with the opposite sign (a negative image).
    const int odd = map > 0 && validlegrefs ? antisymmetric_leg_list(ubasis) : 0;
    for (int v = 0; v < 3; ++v) {
        const bool against = odd > 0 && legs_run_against(SL[v], S, v, TL[2 - v], T);
        for (int k = 1; k <= legcoflist.length(); ++k) {
            const int image = legcoflist[k][SL[v]];
            pairs.add(legcoflist[k][TL[2 - v]], k == odd && against ? -image : image);
        }
    }
}

// Leg l of face corners S joins S[v+1] and S[v+2] (mod 3), its partner g on corners T
// with T[2 - w] the partner of S[w]: whether g's reference node is not the partner of
// l's.
bool CompMesh::legs_run_against(int l, const int S[3], int v, int g, const int T[3]) const {
    if (l < 1 || g < 1 || l > lrefnode.length() || g > lrefnode.length()) return false;
    for (int w : {(v + 1) % 3, (v + 2) % 3})
        if (lrefnode[l] == S[w]) return lrefnode[g] != T[2 - w];
    return false;
}
