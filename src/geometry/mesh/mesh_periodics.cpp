// The periodic boundaries of a 2D mesh: the image edge of every periodic pair gets the
// master's edge nodes carried over by the map, so that both sides are cut alike; once
// the cells exist, each boundary cell on the image side is tied to its partner on the
// master side by negated neighbour entries and mutual side images, which the
// coefficient coupling of the assembly follows. check_periodics tests that those ties
// are intact.
#include <cmath>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"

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
