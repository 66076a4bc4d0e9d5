// The periodic boundaries of a 2D mesh: the image edge of every periodic pair gets the
// master's edge nodes carried over by the map, so that both sides are cut alike; once
// the cells exist, each boundary cell on the image side is tied to its partner on the
// master side by negated neighbour entries and mutual side images, which the
// coefficient coupling of the assembly follows. check_periodics tests that those ties
// are intact.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "baselib/containers/bit_vector.h"
#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace ln = local_numbering;

namespace {

constexpr const char* kListMismatch = "IMAGE LIST MISMATCH";

// True when the image edge runs against its master: the master's second joint maps onto
// the image's first joint (or the first onto the second).
bool runs_against(const Periodic& map, const Edge& master, const Edge& image) {
    return map.jointpairs.lookup(master.j2) == image.j1 || map.jointpairs.lookup(master.j1) == image.j2;
}

}  // namespace

void CompMesh::copy_periodics() {
    TRACE_OWNED("CompMesh::copy_periodics", thread);
    if (!domain) return;
    for (int m = 1; m <= domain->plist.count(); ++m) {
        const Periodic& map = domain->plist[m];
        if (map.skip || map.edgepairs.count() == 0) continue;
        for (int i = 1; i <= map.edgepairs.count(); ++i) {
            const int master = map.edgepairs[i].key, image = map.edgepairs[i].value;
            const Edge& edge = domain->edges[image];
            if (!(edge.flags & edge_alive)) continue;
            const int first = jnodelist[edge.j1].length() > 0 ? jnodelist[edge.j1][1] : 0;
            const int last = jnodelist[edge.j2].length() > 0 ? jnodelist[edge.j2][1] : 0;
            domain->joint_nodes.remove_value(first);
            domain->joint_nodes.remove_value(last);
            const bool reversed = runs_against(map, domain->edges[master], edge);
            // Copy the master's list first: the new nodes may move the node arrays.
            LVector inner;
            const LVector& from = enodelist[master];
            for (int k = 2; k < from.length(); ++k) inner.push(from[reversed ? from.length() - k + 1 : k]);
            LVector& list = enodelist[image];
            list.resize(0);
            if (first) list.push(first);
            for (int v : inner) {
                DPoint3 at;
                map.warp_to.apply_affine(at, pos[v]);
                const int node = new_node(at, image);
                nodekind[node] = NodeKind::Edge;
                nbdid[node] = image;
                if (v <= nodescale.length() && node <= nodescale.length()) nodescale[node] = nodescale[v];
                set_image_pair(v, node);
                list.push(node);
            }
            if (last) list.push(last);
        }
    }
}

// The pairing writes for cells c (image side) and p (master side) across their local
// sides kc and kp; u and h are the corresponding first nodes of the two sides.
void CompMesh::pair_periodic_sides(int c, int kc, int p, int kp, int u, int h) {
    nabor(c, kc) = -p;
    nabor(p, kp) = -c;
    const int s = sidix(c, kc), t = sidix(p, kp);
    if (sideimage.length() < nsides) sideimage.resize(nsides, maxsides);
    sideimage[s] = t;
    sideimage[t] = s;
    add_sidecell(s, -p);
    add_sidecell(t, -c);
    if (validsiderefs) {
        srefnode[s] = u;
        srefnode[t] = h;
    }
}

void CompMesh::map_2d_periodics() {
    TRACE_OWNED("CompMesh::map_2d_periodics", thread);
    if (!domain) return;
    for (int m = 1; m <= domain->plist.count(); ++m) {
        Periodic& map = domain->plist[m];
        if (map.skip) continue;
        map.tolerance = domain->bounds.fuzz;
        for (int i = 1; i <= map.edgepairs.count(); ++i) {
            const int master = map.edgepairs[i].key, image = map.edgepairs[i].value;
            const Edge& g = domain->edges[image];
            if (!(g.flags & edge_alive)) continue;
            if (!(domain->edges[master].flags & edge_alive))
                exec_error(format_text("Edge %d Images Dead Edge %d", image, master).c_str());
            map_periodic_edge(map, master, image);
        }
    }
}

void CompMesh::map_periodic_edge(const Periodic& map, int master, int image) {
    const bool reversed = runs_against(map, domain->edges[master], domain->edges[image]);
    const LVector& images = enodelist[image];
    const LVector& masters = enodelist[master];
    const int n = images.length();
    if (masters.length() != n) {
        if (FILE* log = error_file())
            std::fprintf(log, "IMAGE EDGES %d AND %d HAVE DIFFERENT NODE COUNTS (%d,%d)\n", image, master, n,
                         masters.length());
        exec_error(kListMismatch);
    }
    auto master_node = [&](int k) { return reversed ? masters[n - k + 1] : masters[k]; };
    for (int k = 1; k < n; ++k) {
        const int u = images[k], v = images[k + 1], h = master_node(k), w = master_node(k + 1);
        if (!map.image_match(pos[h], pos[u], true)) exec_error(kListMismatch);
        const int c = common_cell(u, v), p = common_cell(h, w);
        int kc = c > 0 ? local_side2(c, u, v) : 0, kp = p > 0 ? local_side2(p, w, h) : 0;
        if (kc == 0 && c > 0 && p > 0) {
            kc = local_side2(c, v, u);
            kp = local_side2(p, h, w);
        }
        // Both cells must hold their side, or the pairing would write a wrong slot.
        if (kc == 0 || kp == 0) exec_error(kListMismatch);
        pair_periodic_sides(c, kc, p, kp, u, h);
    }
    if (n >= 2 && !map.image_match(pos[master_node(n)], pos[images[n]], true)) exec_error(kListMismatch);
}

const char* CompMesh::check_periodics() {
    TRACE_OWNED("CompMesh::check_periodics", thread);
    trapping = true;
    if (!periodic || !domain || domain->periodic_count() == 0) return nullptr;
    for (int i = 1; i <= nsides && i <= sideimage.length(); ++i) {
        const int b = sideimage[i];
        if (b <= 0) continue;
        if (b > sideimage.length() || sideimage[b] != i) return trap_side_image(i, b);
        if (dim == 3 && !match_3d_side(i, b)) return trap_side_image(i, b);
    }
    for (int j = 1; j <= ncells; ++j) {
        if (!(cellflags[j] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= dim + 1; ++k) {
            const int w = -nabor(j, k);
            if (w <= 0) continue;
            bool found = false;
            for (int q = 1; q <= dim + 1 && !found; ++q) found = nabor(w, q) == -j;
            if (!found) return trap_cell_image(j, w);
        }
    }
    return nullptr;
}

// ---- 3D: the sides of periodic face pairs ----

using point_math::distance;

namespace {

constexpr const char* kFaceMismatch = "Periodic Face meshes don't match. Try a larger NGRID.";

// The local face of cell c that is side s; 0 when c does not hold it.
int local_face_of(const CompMesh& mesh, int c, int s) {
    for (int k = 1; k <= 4; ++k)
        if (mesh.sidix(c, k) == s) return k;
    return 0;
}

struct FaceCorners {
    int cell = 0, face = 0;
    int node[3] = {};
    int leg[3] = {};   // leg[k] joins node[k+1] and node[k+2]
};

bool face_corners(const CompMesh& mesh, int s, FaceCorners& out) {
    if (s < 1 || s > mesh.nsides) return false;
    out.cell = mesh.sidecells(s, 1);
    if (out.cell <= 0) return false;
    out.face = local_face_of(mesh, out.cell, s);
    if (out.face == 0) return false;
    mesh.cell_face_vertices(out.node[0], out.node[1], out.node[2], out.cell, out.face);
    if (mesh.validlegs) mesh.cell_face_legs(out.leg[0], out.leg[1], out.leg[2], out.cell, out.face);
    return true;
}

DPoint3 face_centroid(const CompMesh& mesh, const FaceCorners& f) {
    DPoint3 c{};
    for (int n : f.node) c = point_math::add(c, mesh.pos[n]);
    return point_math::scaled(c, 1.0 / 3);
}

// The image sides of one face by the boxes of a grid that hold their centroids. A master
// side's mapped corners lie within the tolerance of its image's, so its mapped centroid
// lies within the tolerance of the image's centroid: the boxes around it hold every
// image side it can match. The candidates come in list order, so that the master meets
// the same image as a scan of the whole list would, without trying every image side.
class CentroidIndex {
public:
    CentroidIndex(const CompMesh& mesh, const LVector& sides, double box) : box_(box > 0 ? box : 1e-12) {
        buckets_.reserve(static_cast<size_t>(sides.length()) * 2);
        FaceCorners f;
        for (int k = 1; k <= sides.length(); ++k)
            if (face_corners(mesh, sides[k], f)) buckets_[key_of(face_centroid(mesh, f))].push_back(k);
    }
    // The list positions whose centroids lie in the boxes at and around p, ascending.
    void near(const DPoint3& p, std::vector<int>& out) const {
        out.clear();
        const Key at = key_of(p);
        for (int64_t i = -1; i <= 1; ++i)
            for (int64_t j = -1; j <= 1; ++j)
                for (int64_t k = -1; k <= 1; ++k) {
                    auto it = buckets_.find(Key{at.x + i, at.y + j, at.z + k});
                    if (it != buckets_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
                }
        std::sort(out.begin(), out.end());
    }

private:
    struct Key {
        int64_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return static_cast<size_t>(k.x * 73856093) ^ static_cast<size_t>(k.y * 19349663) ^
                   static_cast<size_t>(k.z * 83492791);
        }
    };
    Key key_of(const DPoint3& p) const {
        return {static_cast<int64_t>(std::floor(p.x / box_)), static_cast<int64_t>(std::floor(p.y / box_)),
                static_cast<int64_t>(std::floor(p.z / box_))};
    }
    double box_;
    std::unordered_map<Key, std::vector<int>, KeyHash> buckets_;
};

}  // namespace

void CompMesh::map_3d_periodics() {
    TRACE_OWNED("CompMesh::map_3d_periodics", thread);
    if (!domain) return;
    build_enodelist();
    build_fnodelist();
    build_fsidelist();
    BitVector marks;
    if (validlegrefs) marks.resize(nlegs, nlegs);
    for (int i = 1; i <= domain->plist.count(); ++i) {
        Periodic& map = domain->plist[i];
        map.tolerance = 10 * domain->bounds.fuzz;
        for (int p = 1; p <= map.facepairs.count(); ++p) {
            const int F = map.facepairs[p].key, G = map.facepairs[p].value;
            map_periodic_face(i, F, G, marks);
        }
    }
}

void CompMesh::map_periodic_face(int map, int F, int G, BitVector& marks) {
    const int faces = fsidelist.length();
    if (F < 1 || F > faces || G < 1 || G > faces) exec_error(kFaceMismatch);
    const LVector& masters = fsidelist[F];
    const LVector& images = fsidelist[G];
    if (masters.length() != images.length()) {
        if (FILE* log = error_file())
            std::fprintf(log, "IMAGE FACES %d AND %d HAVE DIFFERENT SIDE COUNTS (%d,%d)\n", G, F, images.length(),
                         masters.length());
        exec_error(kFaceMismatch);
    }
    const Periodic& P = domain->plist[map];
    const CentroidIndex index(*this, images, 2 * P.tolerance);
    std::vector<int> candidates;
    for (int s : masters) {
        FaceCorners M;
        bool found = false;
        if (face_corners(*this, s, M)) {
            DPoint3 mapped;
            P.warp_to.apply_affine(mapped, face_centroid(*this, M));
            index.near(mapped, candidates);
            for (size_t k = 0; k < candidates.size() && !found; ++k)
                found = match_3d_images(s, images[candidates[k]], map, true, marks);
        }
        if (!found) exec_error(kFaceMismatch);
    }
}

bool CompMesh::match_3d_images(int a, int c, int map, bool link, BitVector& marks) {
    if (!domain || map < 1 || map > domain->plist.count()) return false;
    const Periodic& P = domain->plist[map];
    FaceCorners M, I;
    if (!face_corners(*this, a, M) || !face_corners(*this, c, I)) return false;
    DPoint3 T[3];
    for (int k = 0; k < 3; ++k) P.warp_to.apply_affine(T[k], pos[M.node[k]]);
    // The image face is oriented against its master: its corners are taken reversed,
    // then turned until they lie on the mapped master corners.
    int X[3] = {I.node[2], I.node[1], I.node[0]};
    int Y[3] = {I.leg[2], I.leg[1], I.leg[0]};
    bool matched = false;
    for (int turn = 0; turn < 3 && !matched; ++turn) {
        matched = true;
        for (int k = 0; k < 3 && matched; ++k) matched = distance(T[k], pos[X[k]]) < P.tolerance;
        if (matched) break;
        std::rotate(X, X + 1, X + 3);
        std::rotate(Y, Y + 1, Y + 3);
    }
    if (!matched) return false;
    const int h = I.cell, e = M.cell;
    if (!link) {
        const bool sized = std::max(a, c) <= sideimage.length();
        return nabor(h, I.face) == -e && nabor(e, M.face) == -h && sized && sideimage[c] == a && sideimage[a] == c;
    }
    nabor(h, I.face) = -e;
    nabor(e, M.face) = -h;
    if (sideimage.length() < nsides) sideimage.resize(nsides, maxsides);
    sideimage[c] = a;
    sideimage[a] = c;
    if (validlegrefs)
        for (int k = 0; k < 3; ++k)
            pair_leg_refs(Y[k], X[(k + 1) % 3], X[(k + 2) % 3], M.leg[k], M.node[(k + 1) % 3], M.node[(k + 2) % 3],
                          marks);
    return true;
}

// Image leg g runs between image nodes (x1, x2), its master leg l between (m1, m2), x1
// the image of m1. Both reference nodes must name corresponding ends, so that the two
// legs' odd functions are tied with the right sign. A leg already fixed by an earlier
// face (an edge on two periodic faces) keeps its reference; its partner follows it.
void CompMesh::pair_leg_refs(int g, int x1, int x2, int l, int m1, int m2, BitVector& marks) {
    if (g < 1 || l < 1 || g > marks.length() || l > marks.length()) return;
    const bool fixed_g = marks.test(g), fixed_l = marks.test(l);
    if (fixed_g && fixed_l) return;
    if (fixed_l) lrefnode[g] = lrefnode[l] == m2 ? x2 : x1;
    else if (fixed_g) lrefnode[l] = lrefnode[g] == x2 ? m2 : m1;
    else {
        lrefnode[g] = x1;
        lrefnode[l] = m1;
    }
    marks.set(g);
    marks.set(l);
}

bool CompMesh::match_3d_side(int i, int j) {
    BitVector none;
    auto image_map = [&](int s, bool& on_face) {
        const int f = sbdid[s];
        on_face = f >= 1 && f <= domain->faces.count();
        if (!on_face) {
            if (FILE* log = error_file()) {
                std::fprintf(log, "Periodic Side %d is not on a Face!\n", s);
                print_side(log, s);
            }
            return -1;
        }
        return domain->faces[f].image > 0 ? domain->faces[f].image_pair : -1;
    };
    bool on_face = false;
    const int mi = image_map(i, on_face);
    if (!on_face) return false;
    // A pair that does not match is reported before the check fails on it.
    if (mi >= 0) {
        if (match_3d_images(j, i, mi, false, none)) return true;
        bad_match3(i, j, mi, true);
        return false;
    }
    const int mj = image_map(j, on_face);
    if (!on_face) return false;
    if (mj < 0 || match_3d_images(i, j, mj, false, none)) return true;
    bad_match3(i, j, mj, false);
    return false;
}

// The report of image side s and master side t (to_s: s is the image of t) that do not
// match under the map: the sides, their cells, the local faces and legs and the legs.
void CompMesh::bad_match3(int s, int t, int map, bool to_s) {
    FILE* log = error_file();
    if (!log) return;
    std::fprintf(log, "MATCH_3D_IMAGES FAILED! Sides(%d%s%d) Periodic %d\n", s, to_s ? "<-" : "->", t, map);
    const int cs = sidecells(s, 1), ct = sidecells(t, 1);
    print_side(log, s);
    print_side(log, t);
    if (cs > 0) print_cell(log, cs, thread);
    if (ct > 0) print_cell(log, ct, thread);
    const int ks = cs > 0 ? side_slot(cs, s) : 0, kt = ct > 0 ? side_slot(ct, t) : 0;
    std::fprintf(log, "Local image sides (%d,%d)\n", ks, kt);
    const int* ls = ln::kFaceLegs[ks];
    const int* lt = ln::kFaceLegs[kt];
    std::fprintf(log, "LLegs (%d,%d,%d) LLegsI (%d,%d,%d)\n", ls[0], ls[1], ls[2], lt[0], lt[1], lt[2]);
    if (!validlegs) return;
    for (int k = 0; k < 3; ++k) {
        if (ks > 0) print_leg(log, legix(cs, ls[k]), cs);
        if (kt > 0) print_leg(log, legix(ct, lt[k]), ct);
    }
}
