// Removal of an interior leg of a tetrahedral mesh: the cells around the leg (a, b)
// give way to two cells on each triangle of their ring of nodes, one towards a and one
// towards b. The ring is read round the leg so that it runs counter-clockwise seen
// from b; cut_ring then measures each triangle by its tetrahedron over a. The new cells
// reuse the ring's cell numbers and are linked through the saved outer faces and among
// themselves, so the mesh needs neither sides nor legs.
#include <algorithm>
#include <cmath>
#include <utility>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/ring_triangulation.h"

namespace {

constexpr int kLargestRing = 9;
// A fifth of the volume of the regular tetrahedron of edge 1 (sqrt(2) / 12).
constexpr double kSmallestVolume = 0.2 * 0.11785;
// A ring whose shortest chord exceeds the cut limit by this share cannot be cut within
// the limit.
constexpr double kChordMargin = 1e-9;

// The local vertices off each local leg of a tetrahedron: the first one is where the
// ring is read from.
constexpr int kOffLeg[7][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {2, 3}, {3, 1}, {1, 2}};

// One nesting level of the split operators for the time of a removal.
class SplitLevel {
public:
    explicit SplitLevel(CoreMesh& mesh) : mesh_(mesh), env_(mesh.push_splitstack(0)) {}
    ~SplitLevel() { mesh_.pop_splitstack(); }
    SplitLevel(const SplitLevel&) = delete;
    SplitLevel& operator=(const SplitLevel&) = delete;
    CellEnvironment& env() { return env_; }

private:
    CoreMesh& mesh_;
    CellEnvironment& env_;
};

double scale_of(const CompMesh& mesh, int n) { return n <= mesh.nodescale.length() ? mesh.nodescale[n] : 0; }

bool one_region(const CompMesh& mesh, const LVector& cells) {
    for (int c : cells)
        if (mesh.cellreg[c] != mesh.cellreg[cells[1]]) return false;
    return true;
}

// The ring of nodes around the leg (a, b) from its closed ring of cells, a and b
// exchanged when needed so that the ring runs counter-clockwise seen from b: the
// tetrahedra (ring i, ring i + 1, a, b) add up to a positive volume. Their sum, not
// the first one alone, decides, since the ring around an inverted cell is read from
// wherever the cells start.
void orient_ring(const CompMesh& mesh, LVector& ring, int& a, int& b, const LVector& cells, const LVector& legs) {
    const int first = cells[1];
    int u = mesh.nodix(first, kOffLeg[legs[1]][0]);
    int v = mesh.nodix(first, kOffLeg[legs[1]][1]);
    const int last = cells[cells.length()];
    if (mesh.node_slot(last, u) == 0) {
        if (mesh.node_slot(last, v) == 0) exec_error("Can't Orient Node Ring!");
        std::swap(u, v);
    }
    ring.resize(0);
    ring.push(u);
    ring.push(v);
    for (int i = 2; i <= cells.length(); ++i) {
        const int c = cells[i];
        const int p = mesh.nodix(c, kOffLeg[legs[i]][0]);
        const int q = mesh.nodix(c, kOffLeg[legs[i]][1]);
        const int previous = ring[ring.length()];
        if (p == previous)
            ring.find_or_push(q);
        else if (q == previous)
            ring.find_or_push(p);
        else
            exec_error("Broken Node Ring!");
    }
    double volume = 0;
    for (int i = 1; i <= ring.length(); ++i)
        volume += mesh.tet_volume_of_nodes(ring[i], ring[i % ring.length() + 1], a, b);
    if (!(volume > 0)) std::swap(a, b);
}

// The shortest chord between two ring nodes that are not neighbours on the ring, or
// NaN when a chord has no finite length. A triangulation of the ring cuts it along
// such chords, so its cut (the RMS length of its diagonals) is no shorter than this
// but for the rounding of the RMS, far below kChordMargin.
double shortest_chord(const CompMesh& mesh, const LVector& ring) {
    const int n = ring.length();
    double shortest = 1e300;
    for (int i = 1; i <= n; ++i)
        for (int k = i + 2; k <= n; ++k) {
            if (i == 1 && k == n) continue;
            const double d = point_math::distance(mesh.pos[ring[i]], mesh.pos[ring[k]]);
            if (!std::isfinite(d)) return std::nan("");
            shortest = std::min(shortest, d);
        }
    return shortest;
}

bool was_removed(const CompMesh& mesh, int p, int q) {
    for (int i = 1; i <= mesh.removed_leg1.length(); ++i) {
        const int x = mesh.removed_leg1[i], y = mesh.removed_leg2[i];
        if ((x == p && y == q) || (x == q && y == p)) return true;
    }
    return false;
}

// Whether every chosen triangle gives two cells of at least the smallest volume and
// cuts no leg that was removed before.
bool cut_is_sound(const CompMesh& mesh, const PurgeWork& work, int a, int b, double smallest) {
    for (int t = 1; t <= work.triangles; ++t) {
        const int c1 = work.cutnodes(t, 1), c2 = work.cutnodes(t, 2), c3 = work.cutnodes(t, 3);
        if (mesh.tet_volume_of_nodes(c2, c1, c3, a) < smallest) return false;
        if (mesh.tet_volume_of_nodes(c2, c3, c1, b) < smallest) return false;
        if (was_removed(mesh, c1, c3)) return false;
    }
    return true;
}

}  // namespace

bool CompMesh::remove_leg(int a, int b, double factor) {
    TRACE_OWNED("CompMesh::remove_leg", thread);
    SplitLevel level(*this);
    CellEnvironment& env = level.env();
    const double S = 0.5 * (scale_of(*this, a) + scale_of(*this, b));
    if (build_leg_environment(a, b, env) != 1) return false;
    const LVector& cells = env.kcells;
    if (!one_region(*this, cells)) return false;
    LVector ring;
    ring.set_name("ring");
    orient_ring(*this, ring, a, b, cells, env.llegs);
    if (ring.length() > kLargestRing) return false;
    // Most rings around a long leg are too wide to cut within the limit: they are told
    // by their chords before their triangulations are tried.
    if (ring.length() > 3 && shortest_chord(*this, ring) > factor * S * (1 + kChordMargin)) return false;
    PurgeWork work;
    LVector on_faces;
    on_faces.set_name("facepairs");
    ring_face_pairs(on_faces, ring);
    if (cut_ring(work, a, ring, 3, &on_faces, false) == 0) return false;
    if (work.cut_length > factor * S) return false;
    if (!cut_is_sound(*this, work, a, b, kSmallestVolume * S * S * S)) return false;

    save_cell_side_bdids(cells);
    const int region = cellreg[cells[cells.length()]];
    const int material = cellmat[cells[1]];
    for (int c : cells) {
        for (int k = 1; k <= 4; ++k) {
            remove_nodecell(nodix(c, k), c);
            nabor(c, k) = 0;
        }
    }
    LVector made;
    made.set_name("newcells");
    made.assign(cells);
    const int wanted = 2 * work.triangles;
    while (made.length() < wanted) made.push(new_cell(region));
    while (made.length() > wanted) {
        const int surplus = made.pop();
        for (int k = 1; k <= 4; ++k) nodix(surplus, k) = 0;
        delete_cell(surplus);
    }
    for (int t = 1; t <= work.triangles; ++t) {
        const int c1 = work.cutnodes(t, 1), c2 = work.cutnodes(t, 2), c3 = work.cutnodes(t, 3);
        const int below = made[2 * t - 1], above = made[2 * t];
        set_cell_nodes4(below, c2, c1, c3, a);
        set_cell_nodes4(above, c2, c3, c1, b);
        for (int c : {below, above}) {
            cellflags[c] = CellFlag::LIVE;
            cellreg[c] = region;
            cellmat[c] = material;
        }
        new_nodecell(a, below);
        new_nodecell(b, above);
        for (int n : {c1, c2, c3}) new_nodecells(n, {below, above});
    }
    relink_saved_faces(made);
    link_free_faces(made);
    removed_leg1.push(a);
    removed_leg2.push(b);
    return true;
}
