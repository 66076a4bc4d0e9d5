// Contact boundaries: the solution may jump across them, so each side of the boundary
// carries degrees of freedom of its own. split_jumps gives every node on a contact
// boundary a second node at the same place for the cells of one side, cutting the
// neighbour links across the boundary; fix_jumps then gives each cut cell a side of its
// own, paired with the other cell's side as its image.
#include <algorithm>
#include <cstdio>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/text_loc.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace {

constexpr const char* kIntersecting = "Intersecting Contact boundaries are not supported.";

void sorted_copy(LVector& out, const LVector& regions) {
    out.resize(0);
    for (int r : regions)
        if (r > 0) out.find_or_push(r);
    std::sort(out.begin(), out.end());
}

// The position of region r in the list, 0 when absent.
int region_position(const LVector& regions, int r) {
    for (int i = 1; i <= regions.length(); ++i)
        if (regions[i] == r) return i;
    return 0;
}

}  // namespace

int CompMesh::assign_groups(const LVector& regions, LVector& groupix, const std::vector<RegionPair>& joined) {
    const int n = regions.length();
    groupix.resize(n);
    groupix.fill(0);
    if (n == 0) return 0;
    groupix[1] = 1;
    int count = 1;
    auto joins = [&](int a, int b) {
        return std::any_of(joined.begin(), joined.end(), [&](const RegionPair& p) {
            return (p.a == a && p.b == b) || (p.a == b && p.b == a);
        });
    };
    for (int j = 2; j <= n; ++j) {
        for (int k = 1; k <= count && groupix[j] == 0; ++k)
            for (int l = 1; l < j; ++l)
                if (groupix[l] == k && joins(regions[j], regions[l])) {
                    groupix[j] = k;
                    break;
                }
        if (groupix[j] == 0) groupix[j] = ++count;
    }
    return count;
}

void CompMesh::group(int node, LVector2& groups, const LVector& regions) const {
    groups.Resize(regions.length(), 0);
    for (int r = 1; r <= regions.length(); ++r) groups[r].resize(0);
    for (int c : nodecells[node]) {
        if (c <= 0) continue;
        const int r = region_position(regions, cellreg[c]);
        if (r > 0) groups[r].push(c);
    }
}

int CompMesh::group_cells(int node, LVector2& groups, LVector& regions, LVector& groupix) {
    switch (dim) {
        case 1: return group_cells1d(node, groups, regions, groupix);
        case 2: return group_cells2d(node, groups, regions, groupix);
        default: return 0;
    }
}

int CompMesh::group_cells1d(int node, LVector2& groups, LVector& regions, LVector& groupix) {
    if (nodekind[node] != NodeKind::Joint) return 0;
    const Joint& joint = domain->joints[nbdid[node]];
    if (!(joint.flags & joint_jump)) return 0;
    sorted_copy(regions, joint.regions);
    group(node, groups, regions);
    return assign_groups(regions, groupix, {});
}

// A joint splits when contact and outer edges together part its regions: the ordinary
// edges there join the regions they separate. A node of any other kind than Joint or
// Edge is not on a contact edge and stays whole.
int CompMesh::group_cells2d(int node, LVector2& groups, LVector& regions, LVector& groupix) {
    if (nodekind[node] == NodeKind::Joint) {
        const Joint& joint = domain->joints[nbdid[node]];
        sorted_copy(regions, joint.regions);
        group(node, groups, regions);
        int outer = 0, contact = 0;
        std::vector<RegionPair> joined;
        for (int e : joint.edges) {
            const Edge& edge = domain->edges[e];
            if (edge.leftregion == 0 || edge.rightregion == 0)
                ++outer;
            else if (edge.flags & edge_jump)
                ++contact;
            else
                joined.push_back({edge.leftregion, edge.rightregion});
        }
        return outer + contact > 1 ? assign_groups(regions, groupix, joined) : 0;
    }
    if (nodekind[node] == NodeKind::Edge) {
        const Edge& edge = domain->edges[nbdid[node]];
        if (!(edge.flags & edge_jump) || edge.leftregion == 0 || edge.rightregion == 0) return 0;
        sorted_copy(regions, edge.regions);
        group(node, groups, regions);
        return assign_groups(regions, groupix, {});
    }
    return 0;
}

void CompMesh::split_jumps() {
    TRACE_OWNED("CompMesh::split_jumps", thread);
    jump_sides.clear();
    LVector2 groups;
    LVector regions, groupix, before;
    const int count = nnodes;
    for (int n = 1; n <= count; ++n) {
        if (!(nodeflags[n] & NodeFlag::LIVE) || nodekind[n] == NodeKind::Interior) continue;
        const int g = group_cells(n, groups, regions, groupix);
        if (g <= 1) continue;
        if (g > 2) {
            if (nodekind[n] == NodeKind::Joint) domain->joints[nbdid[n]].loc.parse_error(kIntersecting);
            parse_error(kIntersecting);
        }
        get_nodecells(before, n);
        LVector second;
        for (int r = 1; r <= regions.length(); ++r)
            if (groupix[r] == 2)
                for (int c : groups[r]) second.find_or_push(c);
        split_node(n, second, before, regions, groupix);
    }
    fix_jumps();
}

// The cells of the second group move onto a copy of node n; their links to cells of
// the first group among n's cells (as they were before the move) are cut.
void CompMesh::split_node(int n, const LVector& second, const LVector& before, const LVector& regions,
                          const LVector& groupix) {
    const DPoint3 at = pos[n];
    const int m = new_node(at, nbdid[n]);
    nodekind[m] = nodekind[n];
    nodeflags[m] = nodeflags[n];
    if (scaled && n <= nodescale.length() && m <= nodescale.length()) nodescale[m] = nodescale[n];
    for (int c : second) {
        remove_nodecell(n, c);
        new_nodecell(m, c);
        replace_cell_node(c, n, m);
        if (validsiderefs)
            for (int k = 1; k <= std::min(dim + 1, 3); ++k)
                if (srefnode[sidix(c, k)] == n) srefnode[sidix(c, k)] = m;
        for (int s = 1; s <= dim + 1; ++s) {
            const int w = nabor(c, s);
            if (w <= 0 || !before.find(w)) continue;
            const int r = region_position(regions, cellreg[w]);
            if (r == 0 || groupix[r] == 2) continue;
            const int back = nabor_slot(w, c);
            if (back == 0) continue;
            nabor(c, s) = -w;
            nabor(w, back) = -c;
            push_jump_side(c, s, n, m);
        }
    }
}

void CompMesh::push_jump_side(int c, int k, int old_node, int new_node) {
    jump_sides.push_back({c, k, old_node, new_node});
}

bool CompMesh::pop_jump_side(int& c, int& k, int& old_node, int& new_node) {
    if (jump_sides.empty()) {
        c = k = old_node = new_node = 0;
        return false;
    }
    const JumpSide last = jump_sides.back();
    jump_sides.pop_back();
    c = last.cell;
    k = last.side;
    old_node = last.old_node;
    new_node = last.new_node;
    return true;
}

void CompMesh::print_modlist(FILE* file) const {
    if (!file) return;
    std::fputs("\nMODLIST\n", file);
    for (const JumpSide& j : jump_sides)
        std::fprintf(file, "CELL %d SIDE %d NODES (%d,%d)\n", j.cell, j.side, j.old_node, j.new_node);
}

void CompMesh::fix_jumps() {
    TRACE_OWNED("CompMesh::fix_jumps", thread);
    if (dim == 3) exec_error("Contact boundaries of 3D meshes are not available in this build.");
    int c = 0, i = 0, old_node = 0, new_node = 0;
    while (pop_jump_side(c, i, old_node, new_node)) split_jump_side(c, i);
}

// Cell c keeps a side of its own at local side i, the image of the side that the cell
// b across the contact keeps.
void CompMesh::split_jump_side(int c, int i) {
    const int b = -nabor(c, i);
    const int j = nabor_slot(b, -c);
    const int s = sidix(c, i);
    fix_sidecell(s, c, 0);
    const int t = new_side(c, 0);
    sidix(c, i) = t;
    sbdid[t] = sbdid[s];
    sidekind[t] = sidekind[s];
    sideflags[t] = sideflags[s];
    if (sideimage.length() < nsides) sideimage.resize(nsides, maxsides);
    sideimage[s] = t;
    sideimage[t] = s;
    if (dim != 2) return;
    if ((sideflags[s] & SideFlag::WARPED) && bulge.length() >= t) bulge[t] = bulge[s];
    if (!validsiderefs || j == 0) return;
    int p = 0, q = 0, bp = 0, bq = 0;
    cell_side_vertices(p, q, c, i);
    cell_side_vertices(bp, bq, b, j);
    // The two cells run along the side in opposite senses: c's first node and b's
    // second are one point, so the two reference nodes correspond.
    srefnode[t] = p;
    srefnode[s] = bq;
    for (int k = 1; k <= 3; ++k) {
        if (k == i) continue;
        int& ref = srefnode[sidix(c, k)];
        if (ref == bq)
            ref = p;
        else if (ref == bp)
            ref = q;
    }
}
