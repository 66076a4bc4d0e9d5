// The coefficient pairs of two image sides: a side on a periodic image edge and its
// partner on the master edge carry the same unknowns once the map is applied, so the
// assembly ties each coefficient of the one to the corresponding coefficient of the
// other. The two sides of a contact boundary are images without a map: they coincide.
// The two sides are tested to be images of each other before any pair is given.
#include <cmath>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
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
    if (dim != 2) exec_error("Periodic coefficient pairs of 3D meshes are not available in this build.");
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
