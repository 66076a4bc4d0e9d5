// Coarsening of tetrahedral meshes: the cells that one leg split made are joined back
// and the split node goes. A split of leg (F, G) at M left every ring cell J with the
// record (far end F, node M) and its new partner K across J's face opposite F with the
// record 18 (far end G at slot 1, M at slot 2). A merge only ever undoes such a recorded
// split whole, so the mesh never coarsens below the one it started from; the merge
// hooks carry the values over, add up the estimates, and the records are popped.
#include <utility>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace ln = local_numbering;

namespace {

constexpr uint16_t kPartnerRecord = 18;   // far end at slot 1, split node at slot 2
constexpr int kWholeCell = 0xFFFF;
// A leg on the corner edge of two periodic walls and its three images.
constexpr size_t kMostImageLegs = 4;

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

// The cells that the split made carry the partner record; they are the ones that go.
// A ring entered from them has its survivors among the partners. When the old cells
// happen to carry it too either side could go: the newer does. False when neither can.
bool survivors_known(const CompMesh& mesh, const CellEnvironment& env, std::vector<bool>& partners_go) {
    bool partners = all_partner_records(mesh, env.lcells);
    const bool ring = all_partner_records(mesh, env.kcells);
    if (partners && ring) partners = env.lcells[1] > env.kcells[1];
    partners_go.push_back(partners);
    return partners || ring;
}

// No cell lies in the rings of two of the legs merged together.
bool rings_apart(const std::vector<CellEnvironment*>& rings) {
    for (size_t i = 0; i < rings.size(); ++i)
        for (size_t j = i + 1; j < rings.size(); ++j)
            for (const LVector* list : {&rings[j]->kcells, &rings[j]->lcells})
                for (int c : *list)
                    if (rings[i]->kcells.find(c) > 0 || rings[i]->lcells.find(c) > 0) return false;
    return true;
}

void delete_live_side(CompMesh& mesh, int s) {
    if (s <= 0 || !(mesh.sideflags[s] & SideFlag::LIVE)) return;
    mesh.sidecells(s, 1) = mesh.sidecells(s, 2) = 0;
    if (s <= mesh.sideimage.length()) mesh.sideimage[s] = 0;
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
    // A leg on a periodic wall or a contact was split with its images; it merges only
    // with them, or the two sides would no longer carry the same mesh. Every leg is
    // checked before any merges: a refusal changes nothing.
    std::vector<std::pair<int, int>> legs{{nodix(c, far_slot(record)), nodix(c, node_slot_of(record))}};
    std::vector<CellEnvironment*> rings;
    std::vector<bool> partners_go;
    bool mergeable = true;
    for (size_t at = 0; at < legs.size() && mergeable; ++at) {
        CellEnvironment& env = push_splitstack(0);
        rings.push_back(&env);
        int closure = 0;
        mergeable = check_leg_merge3(legs[at].first, legs[at].second, env, closure, threshold) &&
                    survivors_known(*this, env, partners_go) && (!has_sideimages || collect_image_legs(legs, at, env));
    }
    mergeable = mergeable && rings_apart(rings);
    int merged = 0;
    std::vector<std::pair<int, int>> absorbed;   // (removed cell, its survivor)
    if (mergeable) {
        for (size_t at = 0; at < rings.size(); ++at) {
            const LVector& survivors = partners_go[at] ? rings[at]->kcells : rings[at]->lcells;
            const LVector& removed = partners_go[at] ? rings[at]->lcells : rings[at]->kcells;
            for (int i = 1; i <= survivors.length(); ++i) absorbed.emplace_back(removed[i], survivors[i]);
            merged += merge_pairs(survivors, removed);
        }
        if (has_sideimages) retie_merged_faces(absorbed);
    }
    for (size_t at = 0; at < rings.size(); ++at) pop_splitstack();
    return merged;
}

bool CompMesh::collect_image_legs(std::vector<std::pair<int, int>>& legs, size_t at, const CellEnvironment& env) {
    const auto [F, M] = legs[at];
    for (int i = 1; i <= env.kcells.length(); ++i) {
        const int c = env.kcells[i];
        for (int k : {env.leftnab[i], env.rightnab[i]}) {
            if (k < 1 || nabor(c, k) >= 0) continue;
            const std::pair<int, int> image{image_node(F, c, k), image_node(M, c, k)};
            if (image.first == 0 || image.second == 0) return false;
            bool known = false;
            for (const auto& leg : legs) known = known || leg == image;
            if (known) continue;
            if (legs.size() >= kMostImageLegs) return false;
            legs.push_back(image);
        }
    }
    return true;
}

void CompMesh::retie_merged_faces(const std::vector<std::pair<int, int>>& absorbed) {
    auto survivor_of = [&](int w) {
        for (const auto& [gone, kept] : absorbed)
            if (gone == w) return kept;
        return w;
    };
    for (const auto& entry : absorbed) {
        const int a = entry.second;
        for (int k = 1; k <= 4; ++k) {
            const int w = -nabor(a, k);
            if (w <= 0) continue;
            const int p = survivor_of(w);
            int kp = 0;
            for (int q = 1; q <= 4 && kp == 0; ++q)
                if (nabor(p, q) < 0 && survivor_of(-nabor(p, q)) == a) kp = q;
            if (kp == 0 || !(cellflags[p] & CellFlag::LIVE)) exec_error("Merge Pairs don't match");
            tie_image_faces(a, k, p, kp);
        }
    }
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
