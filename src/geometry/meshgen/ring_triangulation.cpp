// Ring triangulation: the valid triangulation of a small ring of nodes with the
// shortest diagonals. Every triangulation of a convex polygon of 3 to 9 corners is
// listed once, in a table built on first use; a ring is tried against each of them,
// in table order, and measured on the ring's own positions, so a reflex ring simply
// rules out the triangulations whose triangles it would turn over. In the plane a
// triangle is measured by its area; in space by the volume of the tetrahedron it makes
// with the apex, the ring running counter-clockwise seen from the side away from the
// apex. In space the ring's nodes may already be joined by legs of cells outside the
// ring: each such diagonal must be kept by the triangulation.
//
// Each listed triangulation holds its n - 2 triangles as ring positions (p, q, r) in
// counter-clockwise (increasing cyclic) order, arranged so that the (p, r) edges of
// the first n - 3 triangles are exactly its diagonals; the last one's (p, r) edge
// repeats one of them.
#include "geometry/meshgen/ring_triangulation.h"

#include <array>
#include <cmath>
#include <vector>

#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"

namespace {

constexpr int kSmallestRing = 3;
constexpr int kLargestRing = 9;
constexpr double kNoCut = 1e300;          // the cut length of a ring without a triangulation
constexpr double kThinShare = 0.1;        // the smallest triangle must exceed this share of the largest
constexpr double kTieBelow = 0.999;       // cut lengths within 0.1 % of each other are a near tie
constexpr double kTieAbove = 1.001;
constexpr int kPairCode = 256;            // a diagonal (i, k), i < k, is coded 256 i + k

using Triangle = std::array<int, 3>;
using Triangulation = std::vector<Triangle>;
using TriangulationTable = std::array<std::vector<Triangulation>, kLargestRing + 1>;

// Every triangulation of the part of the polygon from corner a to corner b (a < b),
// closed by its base (a, b): a triangle (a, m, b) on the base, listed after the
// triangulations of the two smaller parts it leaves. The base is that triangle's
// (p, r) edge.
std::vector<Triangulation> triangulate_part(int a, int b) {
    if (b - a < 2) return {Triangulation{}};
    std::vector<Triangulation> all;
    for (int m = a + 1; m < b; ++m)
        for (const Triangulation& left : triangulate_part(a, m))
            for (const Triangulation& right : triangulate_part(m, b)) {
                Triangulation t = left;
                t.insert(t.end(), right.begin(), right.end());
                t.push_back({a, m, b});
                all.push_back(std::move(t));
            }
    return all;
}

// The triangulations of a convex n-gon. The triangle on the ring side (1, n) has its
// apex k; it goes last, turned so that its (p, r) edge is one of its diagonals.
std::vector<Triangulation> triangulate_ring(int n) {
    std::vector<Triangulation> all;
    for (int k = 2; k < n; ++k)
        for (const Triangulation& left : triangulate_part(1, k))
            for (const Triangulation& right : triangulate_part(k, n)) {
                Triangulation t = left;
                t.insert(t.end(), right.begin(), right.end());
                if (n == kSmallestRing)
                    t.push_back({1, 2, 3});
                else if (k > 2)
                    t.push_back({k, n, 1});
                else
                    t.push_back({n, 1, k});
                all.push_back(std::move(t));
            }
    return all;
}

const TriangulationTable& triangulation_table() {
    static const TriangulationTable table = [] {
        TriangulationTable built;
        for (int n = kSmallestRing; n <= kLargestRing; ++n) built[n] = triangulate_ring(n);
        return built;
    }();
    return table;
}

int pair_code(int i, int k) { return i < k ? kPairCode * i + k : kPairCode * k + i; }

// Whether the list holds the diagonal (i, k) in either coding.
bool lists_pair(const LVector& list, int i, int k) {
    return list.find(kPairCode * i + k) || list.find(kPairCode * k + i);
}

double distance(const DPoint3& a, const DPoint3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Signed area in the plane, positive for counter-clockwise corners.
double signed_area(const DPoint3& p, const DPoint3& q, const DPoint3& r) {
    return 0.5 * ((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
}

// What the triangles of a ring are measured by: the plane area, or with an apex node
// the signed volume of the tetrahedron over the apex. Every triangulation of the ring
// is measured, and they share their triangles and diagonals: each measure and length
// is worked out once, on first use, and then read back.
class RingMeasure {
public:
    RingMeasure(const CompMesh& m, const LVector& r, int top) : mesh(m), ring(r), apex(top) {}

    // Triangle (p, q, r) of ring positions, in increasing cyclic order.
    double of(int p, int q, int r) const {
        if (!inside(p) || !inside(q) || !inside(r)) return measured(p, q, r);
        Known& k = triangle_[p][q][r];
        if (!k.known) k = {true, measured(p, q, r)};
        return k.value;
    }
    // The length of the chord between ring positions p and r.
    double chord(int p, int r) const {
        if (!inside(p) || !inside(r)) return distance(mesh.pos[ring[p]], mesh.pos[ring[r]]);
        Known& k = chord_[p][r];
        if (!k.known) k = {true, distance(mesh.pos[ring[p]], mesh.pos[ring[r]])};
        return k.value;
    }

    const CompMesh& mesh;
    const LVector& ring;
    const int apex;   // 0: in the plane

private:
    struct Known {
        bool known = false;
        double value = 0;
    };
    static bool inside(int p) { return p >= 1 && p <= kLargestRing; }
    double measured(int p, int q, int r) const {
        const DPoint3 &P = mesh.pos[ring[p]], &Q = mesh.pos[ring[q]], &R = mesh.pos[ring[r]];
        if (apex == 0) return signed_area(P, Q, R);
        return CoreMesh::tet_volume(P, R, Q, mesh.pos[apex]);
    }
    mutable Known triangle_[kLargestRing + 1][kLargestRing + 1][kLargestRing + 1];
    mutable Known chord_[kLargestRing + 1][kLargestRing + 1];
};

// What one triangulation gives on the ring: whether it may be used and how it ranks.
struct Trial {
    bool qualifies = false;
    double cut = 0;       // root mean square length of the diagonals
    double spread = 0;    // largest less smallest triangle measure
};

Trial measure_triangulation(const RingMeasure& measure, const Triangulation& t, const LVector* excluded,
                            const LVector& linked, bool force) {
    Trial trial;
    int diagonals = static_cast<int>(t.size()) - 1;
    double squares = 0;
    for (int j = 0; j < diagonals; ++j) {
        int p = t[j][0], r = t[j][2];
        if (excluded && lists_pair(*excluded, p, r)) return trial;
        double d = measure.chord(p, r);
        squares += d * d;
    }
    for (int i = 1; i <= linked.length(); ++i) {
        bool present = false;
        for (int j = 0; j < diagonals && !present; ++j) present = pair_code(t[j][0], t[j][2]) == linked[i];
        if (!present) return trial;
    }
    double vmin = 0, vmax = 0;
    for (size_t j = 0; j < t.size(); ++j) {
        double v = measure.of(t[j][0], t[j][1], t[j][2]);
        if (j == 0 || v < vmin) vmin = v;
        if (j == 0 || v > vmax) vmax = v;
    }
    trial.qualifies = force || (vmin > 0 && vmin > kThinShare * vmax);
    trial.cut = diagonals > 0 ? std::sqrt(squares / diagonals) : 0;
    trial.spread = vmax - vmin;
    return trial;
}

// Whether a qualifying trial replaces the best so far: a clearly shorter cut, or a
// near tie with a clearly smaller spread.
bool better(const Trial& trial, const Trial& best) {
    if (trial.cut < kTieBelow * best.cut) return true;
    return trial.cut < kTieAbove * best.cut && trial.spread < kTieBelow * best.spread;
}

void store_triangulation(PurgeWork& work, const RingMeasure& measure, const Triangulation& t, double cut) {
    const CompMesh& mesh = measure.mesh;
    const LVector& ring = measure.ring;
    int count = static_cast<int>(t.size());
    work.cutvol.resize(count);
    work.cutdist.resize(count);
    work.longest_cut = 0;
    for (int j = 1; j <= count; ++j) {
        const Triangle& tri = t[j - 1];
        for (int k = 1; k <= 3; ++k) work.cutnodes(j, k) = ring[tri[k - 1]];
        const DPoint3& p = mesh.pos[ring[tri[0]]];
        const DPoint3& r = mesh.pos[ring[tri[2]]];
        work.cutvol[j] = measure.of(tri[0], tri[1], tri[2]);
        work.cutdist[j] = distance(p, r);
        work.longest_cut = std::max(work.longest_cut, work.cutdist[j]);
    }
    work.nlink1.resize(0);
    work.nlink2.resize(0);
    for (int i = 1; i <= work.linked.length(); ++i)
        work.nlink1.push(ring[work.linked[i] / kPairCode]), work.nlink2.push(ring[work.linked[i] % kPairCode]);
    work.cut_length = cut;
    work.triangles = count;
}

// The diagonals of a ring around a leg that are legs of the mesh already: pairs of
// ring positions, not neighbours on the ring, whose nodes share a cell. Two nodes one
// ring node apart count only when they and that node make an upright triangle over
// the apex: a leg across a reflex corner lies outside the ring. A kept diagonal is no
// longer excluded.
// Whether nodes a and b are vertices of one cell.
bool share_a_cell(const CompMesh& mesh, int a, int b) {
    if (a == 0 || b == 0) return false;
    const LVector& of_b = mesh.nodecells[b];
    for (int c : mesh.nodecells[a])
        if (of_b.find(c)) return true;
    return false;
}

void find_linked_diagonals(PurgeWork& work, const CompMesh& mesh, const RingMeasure& measure, LVector* excluded) {
    const LVector& ring = measure.ring;
    const int n = ring.length();
    for (int i = 1; i <= n; ++i)
        for (int k = i + 2; k <= n; ++k) {
            if (i == 1 && k == n) continue;
            if (!share_a_cell(mesh, ring[i], ring[k])) continue;
            double corner = 1;
            if (k == i + 2)
                corner = measure.of(i, i + 1, k);
            else if (i == 1 && k == n - 1)
                corner = measure.of(n - 1, n, 1);
            else if (i == 2 && k == n)
                corner = measure.of(n, 1, 2);
            if (!(corner > 0)) continue;
            work.linked.push(kPairCode * i + k);
            if (excluded) {
                excluded->remove_value(kPairCode * i + k);
                excluded->remove_value(kPairCode * k + i);
            }
        }
    work.gotlink.resize(work.linked.length());
}

}  // namespace

PurgeWork::PurgeWork() {
    cutnodes.set_name("cutnodes");
    cutnodes.Create(kMaxTriangles, 3, kMaxTriangles);
    cutvol.set_name("cutvol");
    cutdist.set_name("cutdist");
    linked.set_name("linked");
    gotlink.set_name("gotlink");
    comcells.set_name("comcells");
    klink1.set_name("klink1");
    klink2.set_name("klink2");
    nlink1.set_name("nlink1");
    nlink2.set_name("nlink2");
}

int CompMesh::cut_ring(PurgeWork& work, int apex, const LVector& ring, int mode, LVector* excluded, bool force) {
    TRACE_OWNED("CompRefine::cut_ring", thread);
    const bool solid = (mode == 0 ? dim : mode) == 3;
    const RingMeasure measure(*this, ring, solid ? apex : 0);
    work.linked.resize(0);
    work.gotlink.resize(0);
    work.triangles = 0;
    int n = ring.length();
    const Triangulation* chosen = nullptr;
    Trial best;
    if (n >= kSmallestRing && n <= kLargestRing) {
        if (solid) find_linked_diagonals(work, *this, measure, excluded);
        for (const Triangulation& t : triangulation_table()[n]) {
            Trial trial = measure_triangulation(measure, t, excluded, work.linked, force);
            if (!trial.qualifies || (chosen && !better(trial, best))) continue;
            chosen = &t;
            best = trial;
        }
    }
    if (!chosen) {
        work.cut_length = kNoCut;
        return 0;
    }
    store_triangulation(work, measure, *chosen, best.cut);
    return work.triangles;
}
