// Repair of periodic boundaries after mesh motion. Nodes that move with the solution
// can squeeze a cell against a periodic side until its apex almost touches it; the
// cell is then moved across to the other image, where it fills the room beside the
// partner cell, and the periodic boundary runs through the old apex from then on: the
// apex joins the master edge, its image (a new node) the image edge, and the cell's
// two other sides become new periodic pairs with the sides of its old neighbours.
//
// Every tie of a periodic pair is kept: negated neighbours, mutual side images, cell
// pairs naming the partner negated, the PBC flag, side kinds and boundary ids, and
// reference nodes at corresponding points. The moved cell's values follow: the old
// cell, loaded with its values and carried onto the image by the map, is where the new
// dofs are sampled, as the image of a field is the same field.
#include <algorithm>
#include <cmath>

#include "baselib/containers/tri_quality.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/mesh_messages.h"

namespace {

constexpr int kInteriorBit = 0x4000;
// A cell whose angle opposite its periodic side has a cosine below this (about 95.7
// degrees) moves across.
constexpr double kObtuseCosine = -0.1;

constexpr int next_slot(int k) { return k % 3 + 1; }
constexpr int vertex_bit(int k) { return 1 << (k - 1); }
constexpr int side_bit(int s) { return 1 << (s + 3); }

// The linear part of the map applied to a displacement.
DPoint3 carry_vector(const DTransform& map, const DPoint3& v) {
    DPoint3 at, origin;
    map.apply_affine(at, v);
    map.apply_affine(origin, DPoint3{});
    return DPoint3{at.x - origin.x, at.y - origin.y, at.z - origin.z};
}

// The loaded cell's geometry moved by the map, its values kept: the old field as it
// lies on the other image.
void carry_element(Element& e, const DTransform& map) {
    for (int i = 1; i <= e.dim + 1; ++i) {
        DPoint3 at;
        map.apply_affine(at, e.pos[i]);
        e.pos[i] = at;
        e.xslice[i] = at.x;
        e.yslice[i] = at.y;
        e.zslice[i] = at.z;
    }
    if (e.curved && e.ncurved > 0)
        for (int k = 1; k <= e.ncurved; ++k) {
            const DPoint3 g = carry_vector(map, e.bulge[k]);
            e.bulge[k] = g;
            e.xslice[e.dim + 1 + k] = g.x;
            e.yslice[e.dim + 1 + k] = g.y;
            e.zslice[e.dim + 1 + k] = g.z;
        }
    e.centroid_ready = false;
}

TriQuality cell_metrics(const CompMesh& m, int c) {
    DPoint2 v[3];
    for (int k = 1; k <= 3; ++k) v[k - 1] = DPoint2{m.pos[m.nodix(c, k)].x, m.pos[m.nodix(c, k)].y};
    TriQuality q;
    triangle_metrics(q, v[0], v[1], v[2]);
    return q;
}

double side_of(const TriQuality& q, int k) { return k == 1 ? q.side1 : k == 2 ? q.side2 : q.side3; }

// Whether the angle opposite local side k of cell c is obtuse enough to move the cell,
// from its metrics now: the side is the longest and the cosine of the angle is below
// the limit.
bool obtuse_at(const CompMesh& m, int c, int k) {
    const TriQuality q = cell_metrics(m, c);
    if (q.longest != k) return false;
    const double t = side_of(q, k), s = side_of(q, next_slot(k)), o = side_of(q, next_slot(next_slot(k)));
    return (s * s + o * o - t * t) / (2 * s * o) < kObtuseCosine;
}

double twice_area(const DPoint3& p, const DPoint3& q, const DPoint3& r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// Cell a can move across its periodic side sa onto side sb of b: its apex is an
// interior node and its two other sides lie inside the domain, so that the boundary
// can run through the apex; and the moved cell keeps its orientation.
bool movable(const CompMesh& m, int a, int sa, int b, int sb, const Periodic& map) {
    const int i1 = next_slot(sa), i2 = next_slot(i1);
    const int apex = m.nodix(a, sa);
    if (m.nodekind[apex] != NodeKind::Interior || m.nabor(a, i1) <= 0 || m.nabor(a, i2) <= 0) return false;
    int g = 0, h = 0;
    m.cell_side_vertices(g, h, b, sb);
    DPoint3 image;
    map.warp_to.apply_affine(image, m.pos[apex]);
    return twice_area(image, m.pos[h], m.pos[g]) > 0;
}

double coordinate(const DPoint3& p, int c) { return c == 1 ? p.x : c == 2 ? p.y : p.z; }

// The values of a mesh mover are node coordinates, which are not the same on the two
// images: the carried cell's mover levels are moved by the map's translation, taken at
// the apex, so that the new image node and the new sides' dofs are sampled from the
// positions the map gives (a straight side keeps no quadratic part).
void carry_positions(const CompMesh& m, Element& e, int a, const DPoint3& shift) {
    const int slots = std::min({static_cast<int>(m.ucoflist.size()), m.ucofaxis.length(), e.values.length()});
    for (int k = 1; k <= slots; ++k) {
        const int c = m.ucofaxis[k];
        if (c < 1) continue;
        for (int j = 1; j <= 3; ++j) {
            const int dof = m.nodecoflist[1][m.nodix(a, j)];
            for (int d = 1; d <= e.ndof; ++d)
                if (e.ecofix[d] == dof) e.values[k][d] += coordinate(shift, c);
        }
    }
}

}  // namespace

void CompMesh::reconnect_periodics() {
    if (dim == 2) reconnect_2d_periodics();
}

void CompMesh::reconnect_2d_periodics() {
    TRACE_OWNED("CompRefine_2d::reconnect_2d_periodics", thread);
    if (!domain || !validsides || !has_sideimages || domain->periodic_count() == 0) return;
    build_enodelist();
    bool moved = false;
    for (int m = 1; m <= domain->plist.count(); ++m) {
        const Periodic& map = domain->plist[m];
        if (map.skip) continue;
        for (int i = 1; i <= map.edgepairs.count(); ++i) {
            const int master = map.edgepairs[i].key;
            if (!(domain->edges[master].flags & edge_alive)) continue;
            build_esidelist(master);
            // A copy: moving a cell deletes the side it leaves.
            LVector sides;
            sides.assign(esidelist[master]);
            for (int s : sides) {
                const int c = sidecells(s, 1), d = sidecells(s, 2);
                const int t = s <= sideimage.length() ? sideimage[s] : 0;
                const int e = t > 0 ? sidecells(t, 1) : 0, f = t > 0 ? sidecells(t, 2) : 0;
                if (f != -c || e != -d)
                    exec_error(mesh_messages::compose(
                        find_thread_context(thread),
                        format_text("PERIODIC MISMATCH(%d,%d)(%d,%d) IN RECONNECT_2D_PERIODICS", c, f, d, e)));
                const int cell = -f, b = -d;
                int k = 0;
                for (int j = 1; j <= 3 && k == 0; ++j) k = sidix(cell, j) == s ? j : 0;
                const int sb = nabor_slot(b, f);
                if (k == 0 || sb == 0 || !obtuse_at(*this, cell, k) || !movable(*this, cell, k, b, sb, map)) continue;
                relink_2d_periodic(cell, k, b, sb, map);
                moved = true;
            }
        }
    }
    // The edges now run through the moved apexes and their images.
    if (moved) build_enodelist();
}

void CompMesh::relink_2d_periodic(int a, int sa, int b, int sb, const Periodic& map) {
    TRACE_OWNED("CompRefine_2d::relink_2d_periodic", thread);
    const bool has_values = !ucoflist.empty();
    const int i1 = next_slot(sa), i2 = next_slot(i1);
    const int apex = nodix(a, sa), old_side = sidix(a, sa), partner = sidix(b, sb);
    DPoint3 at;
    map.warp_to.apply_affine(at, pos[apex]);
    if (has_values) {
        load_cell_element(a, elements);
        carry_element(elements[1], map.warp_to);
        carry_positions(*this, elements[1], a, DPoint3{at.x - pos[apex].x, at.y - pos[apex].y, at.z - pos[apex].z});
    }
    const int master_edge = sbdid[old_side], image_edge = sbdid[partner];
    const int old_vertex[4] = {0, nodix(a, 1), nodix(a, 2), nodix(a, 3)};
    int g = 0, h = 0;
    cell_side_vertices(g, h, b, sb);

    // The apex's image joins the image edge, the apex the master edge.
    const int o = new_node(at, image_edge);
    nodekind[o] = NodeKind::Edge;
    nodekind[apex] = NodeKind::Edge;
    nbdid[apex] = master_edge;
    if (scaled && o <= nodescale.length()) nodescale[o] = nodescale[apex];
    if (moving && o <= nodevel.length()) nodevel[o] = carry_vector(map.warp_to, nodevel[apex]);
    if (has_images) set_image_pair(apex, o);

    // a takes the vertices of b's side, in the order that keeps its orientation.
    for (int k = 1; k <= 3; ++k) remove_nodecell(nodix(a, k), a);
    nodix(a, sa) = o;
    nodix(a, i1) = h;
    nodix(a, i2) = g;
    new_nodecells(o, {a});
    new_nodecells(h, {a});
    new_nodecells(g, {a});

    // b's side becomes the interior side between b and a; a's old side goes.
    sideimage[old_side] = 0;
    delete_side(old_side);
    sidix(a, sa) = partner;
    set_sidecell(partner, b, a);
    sideimage[partner] = 0;
    sideflags[partner] &= static_cast<uint8_t>(~(SideFlag::PBC | SideFlag::WARPED));
    if (curved && partner <= bulge.length()) bulge[partner] = DPoint3{};
    sidekind[partner] = NodeKind::Interior;
    sbdid[partner] = 0;
    nabor(b, sb) = a;
    nabor(a, sa) = b;

    // a's two other sides become the images of its old ones, which stay with the old
    // neighbours on the master edge.
    for (int k : {i1, i2}) {
        const int old = sidix(a, k), n = nabor(a, k);
        const int s = new_side(a, -n);
        sidix(a, k) = s;
        nabor(a, k) = -n;
        replace_nabor(n, a, -a);
        set_sidecell(old, n, -a);
        sideimage[old] = s;
        sideimage[s] = old;
        for (int side : {old, s}) {
            sidekind[side] = NodeKind::Edge;
            sideflags[side] |= SideFlag::PBC;
        }
        sbdid[old] = master_edge;
        sbdid[s] = image_edge;
        sideflags[s] |= sideflags[old] & SideFlag::WARPED;
        if (curved && s <= bulge.length()) bulge[s] = carry_vector(map.warp_to, bulge[old]);
        if (validsiderefs) srefnode[s] = srefnode[old] == old_vertex[next_slot(k)] ? nodix(a, next_slot(k))
                                                                                      : nodix(a, next_slot(next_slot(k)));
        fix_bflag2(n);
    }
    fix_bflag2(a);
    fix_bflag2(b);
    splitnode[a].resize(0);

    if (has_values) {
        klist.set_name("klist");
        flist.set_name("flist");
        klist.resize(0);
        flist.resize(0);
        klist.push(a);
        flist.push(vertex_bit(sa) | side_bit(i1) | side_bit(i2) | kInteriorBit);
        interpolate_split(klist, flist, split_measures, elements, 1);
    }
}
