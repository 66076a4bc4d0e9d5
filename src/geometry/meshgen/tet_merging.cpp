// Coarsening of tetrahedral meshes: the cells that one leg split made are joined back
// and the split node goes. A split of leg (F, G) at M left every ring cell J with the
// record (far end F, node M) and its new partner K across J's face opposite F with the
// record 18 (far end G at slot 1, M at slot 2). A merge only ever undoes such a recorded
// split whole, so the mesh never coarsens below the one it started from; the merge
// hooks carry the values over, add up the estimates, and the records are popped.
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace ln = local_numbering;

namespace {

constexpr uint16_t kPartnerRecord = 18;   // far end at slot 1, split node at slot 2
constexpr int kWholeCell = 0xFFFF;

int far_slot(uint16_t record) { return record >> 4; }
int node_slot_of(uint16_t record) { return record & 15; }

bool has_record(const CompMesh& mesh, int c) { return c <= mesh.splitnode.length() && mesh.splitnode[c].length() > 0; }
uint16_t top_record(const CompMesh& mesh, int c) { return mesh.splitnode[c][mesh.splitnode[c].length()]; }

// Live, not split in this pass, within the threshold and with a split record.
bool may_merge(const CompMesh& mesh, int c, double threshold) {
    return c > 0 && (mesh.cellflags[c] & CellFlag::LIVE) && !(mesh.cellflags[c] & CellFlag::SPLITTED) &&
           mesh.measure[c] <= threshold && has_record(mesh, c);
}

bool all_partner_records(const CompMesh& mesh, const LVector& cells) {
    for (int c : cells)
        if (top_record(mesh, c) != kPartnerRecord) return false;
    return true;
}

void delete_live_side(CompMesh& mesh, int s) {
    if (s <= 0 || !(mesh.sideflags[s] & SideFlag::LIVE)) return;
    mesh.sidecells(s, 1) = mesh.sidecells(s, 2) = 0;
    mesh.delete_side(s);
}

void delete_live_leg(CompMesh& mesh, int g) {
    if (g <= 0 || !(mesh.legflags[g] & LegFlag::LIVE)) return;
    mesh.legcells[g].resize(0);
    mesh.delete_leg(g);
}

}  // namespace

bool CompMesh::check_leg_merge3(int F, int M, CellEnvironment& env, int& closure, double threshold) {
    closure = build_leg_environment(F, M, env);
    if (closure < 0) return false;
    const LVector& ring = env.kcells;
    env.lcells.resize(ring.length());
    int far_end = 0;
    for (int i = 1; i <= ring.length(); ++i) {
        int c = ring[i];
        if (!may_merge(*this, c, threshold)) return false;
        // A leg on a periodic wall was split with its images; merging it alone would
        // leave the walls unlike, so it stays split.
        if (nabor(c, env.leftnab[i]) < 0 || nabor(c, env.rightnab[i]) < 0) return false;
        uint16_t record = top_record(*this, c);
        if (nodix(c, far_slot(record)) != F || nodix(c, node_slot_of(record)) != M) return false;
        int partner = nabor(c, far_slot(record));
        if (!may_merge(*this, partner, threshold) || ring.find(partner) > 0) return false;
        uint16_t theirs = top_record(*this, partner);
        if (nodix(partner, node_slot_of(theirs)) != M) return false;
        int G = nodix(partner, far_slot(theirs));
        if (G == F || (far_end != 0 && G != far_end)) return false;
        far_end = G;
        env.lcells[i] = partner;
    }
    return true;
}

int CompMesh::merge_split3(int c, double threshold) {
    if (!(cellflags[c] & CellFlag::LIVE) || (cellflags[c] & CellFlag::SPLITTED) || !has_record(*this, c)) return 0;
    uint16_t record = top_record(*this, c);
    const int F = nodix(c, far_slot(record));
    const int M = nodix(c, node_slot_of(record));
    CellEnvironment& env = push_splitstack(0);
    int closure = 0;
    int merged = 0;
    if (check_leg_merge3(F, M, env, closure, threshold)) {
        // The cells that the split made carry the partner record; they are the ones
        // that go. A ring entered from them has its survivors among the partners. When
        // the old cells happen to carry it too either side could go: the newer does.
        bool partners_go = all_partner_records(*this, env.lcells);
        bool ring_goes = all_partner_records(*this, env.kcells);
        if (partners_go && ring_goes) partners_go = env.lcells[1] > env.kcells[1];
        if (partners_go)
            merged = merge_pairs(env.kcells, env.lcells);
        else if (ring_goes)
            merged = merge_pairs(env.lcells, env.kcells);
    }
    pop_splitstack();
    return merged;
}

int CompMesh::merge_pairs(const LVector& survivors, const LVector& removed) {
    load_merge_pairs3(survivors, removed);
    const int first_removed = removed[1];
    const int X = nodix(first_removed, 2);
    const int L = validlegs ? legix(first_removed, ln::kLegOfPair[1][2]) : 0;
    const bool entities = validsides && validlegs;
    for (int i = 1; i <= survivors.length(); ++i) {
        const int a = survivors[i];
        const int b = removed[i];
        uint16_t record = top_record(*this, a);
        const ln::TetRotation& rotation = ln::kTetRotations.of[far_slot(record)][node_slot_of(record)];
        const int* r = rotation.nodes;
        const int* LP = rotation.legs;
        if (nabor(a, r[1]) != b) exec_error("Merge Pairs don't match");
        if (top_record(*this, b) != kPartnerRecord) exec_error("Bad Cell Pair");
        const int B = nodix(b, 1);

        // a = (A, X, c3, c4) becomes (A, B, c3, c4) and takes b's outer face.
        nodix(a, r[2]) = B;
        const int outside = nabor(b, 2);
        nabor(a, r[1]) = outside;
        patch_nabor(outside, b, a);
        for (int k = 1; k <= 4; ++k) {
            if (nabor(b, k) > 0) replace_nabor(nabor(b, k), b, 0);
            nabor(b, k) = 0;
        }
        patch_nodecell(B, b, a);
        if (has_sbdid_tags) sbdid_tags(a, r[1]) = sbdid_tags(b, 2);
        if (entities) join_pair_entities(a, r, LP, b, i == 1 ? X : 0);

        interpolate_merge3(a, kWholeCell, b, i);
        splitnode[a].pop();
        cellflags[a] |= CellFlag::MERGED;
        delete_cell(b);
    }
    delete_live_leg(*this, L);
    nodecells[X].resize(0);
    delete_node(X);
    return survivors.length();
}

// The sides and legs of one joined pair: a takes b's outer side and the two old legs
// from the far end that b held; the inner side, b's halves of the split faces and a's
// legs to the split node go. For the first pair (x > 0) the merged axis leg is made to
// pass through the split node again and gets back its reference end.
void CompMesh::join_pair_entities(int a, const int* r, const int* LP, int b, int x) {
    const int inner = sidix(a, r[1]);
    const int outer = sidix(b, 2);
    sidix(a, r[1]) = outer;
    fix_sidecell(outer, b, a);
    delete_live_side(*this, inner);
    delete_live_side(*this, sidix(b, 3));
    delete_live_side(*this, sidix(b, 4));
    // a's legs (X, c3) and (X, c4) become b's (B, c3) and (B, c4).
    const int to_c3 = legix(a, LP[1]);
    const int to_c4 = legix(a, LP[5]);
    legix(a, LP[1]) = legix(b, 4);
    fix_legcell(legix(b, 4), b, a);
    legix(a, LP[5]) = legix(b, 2);
    fix_legcell(legix(b, 2), b, a);
    legix(b, 2) = legix(b, 4) = 0;
    delete_live_leg(*this, to_c3);
    delete_live_leg(*this, to_c4);
    if (x > 0) {
        const int axis = legix(a, LP[3]);
        const int A = nodix(a, r[1]);
        const int B = nodix(a, r[2]);
        if (curved && (legflags[axis] & LegFlag::WARPED)) {
            const DPoint3& p = pos[A];
            const DPoint3& q = pos[B];
            bulge[axis] = {pos[x].x - (p.x + q.x) / 2, pos[x].y - (p.y + q.y) / 2, pos[x].z - (p.z + q.z) / 2};
        }
        if (validlegrefs && lrefnode[axis] == x) lrefnode[axis] = B;
    }
    fix_bflag3(a);
}
