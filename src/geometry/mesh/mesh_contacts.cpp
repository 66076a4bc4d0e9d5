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

// Regions joined through a chain of ordinary faces or edges form one group, whatever
// the order of the chain: a region joined only to a later one is still grouped with it.
// The groups are numbered in the order of their first region.
int CompMesh::assign_groups(const LVector& regions, LVector& groupix, const std::vector<RegionPair>& joined) {
    const int n = regions.length();
    groupix.resize(n);
    groupix.fill(0);
    if (n == 0) return 0;
    // root[i]: the first region position of i's group found so far.
    std::vector<int> root(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) root[static_cast<size_t>(i)] = i;
    auto find = [&](int i) {
        while (root[static_cast<size_t>(i)] != i) i = root[static_cast<size_t>(i)];
        return i;
    };
    for (const RegionPair& p : joined) {
        const int a = region_position(regions, p.a), b = region_position(regions, p.b);
        if (a == 0 || b == 0) continue;
        const int ra = find(a), rb = find(b);
        root[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
    }
    int count = 0;
    for (int j = 1; j <= n; ++j) {
        const int r = find(j);
        groupix[j] = r == j ? ++count : groupix[r];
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
        case 3: return group_cells3d(node, groups, regions, groupix);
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

// A face node splits when its face is a contact face between two regions. A joint or
// edge node splits when contact and outer faces around it part the regions of its
// cells: the ordinary faces there join the regions they separate.
int CompMesh::group_cells3d(int node, LVector2& groups, LVector& regions, LVector& groupix) {
    if (nodekind[node] == NodeKind::Face) {
        const Face& face = domain->faces[nbdid[node]];
        if (!face.jump || face.lreg == 0 || face.rreg == 0) return 0;
        regions.resize(0);
        regions.find_or_push(face.lreg);
        regions.find_or_push(face.rreg);
        std::sort(regions.begin(), regions.end());
        group(node, groups, regions);
        return assign_groups(regions, groupix, {});
    }
    regions.resize(0);
    for (int c : nodecells[node])
        if (c > 0 && cellreg[c] > 0) regions.find_or_push(cellreg[c]);
    std::sort(regions.begin(), regions.end());
    group(node, groups, regions);
    const LVector* faces = nullptr;
    if (nodekind[node] == NodeKind::Joint) faces = &domain->joints[nbdid[node]].faces;
    if (nodekind[node] == NodeKind::Edge) faces = &domain->edges[nbdid[node]].faces;
    if (!faces) return assign_groups(regions, groupix, {});
    int outer = 0, contact = 0;
    std::vector<RegionPair> joined;
    for (int f : *faces) {
        const Face& face = domain->faces[f];
        if (face.lreg == 0 || face.rreg == 0)
            ++outer;
        else if (face.jump)
            ++contact;
        else
            joined.push_back({face.lreg, face.rreg});
    }
    return outer + contact > 1 ? assign_groups(regions, groupix, joined) : 0;
}

void CompMesh::split_jumps() {
    TRACE_OWNED("CompMesh::split_jumps", thread);
    jump_sides.clear();
    jump_nodes.clear();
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
    jump_nodes.push_back({n, m});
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
    switch (dim) {
        case 1: return fix_jumps1d();
        case 2: return fix_jumps2d();
        case 3: return fix_jumps3d();
        default: return;
    }
}

// The sides of a 1D mesh are points; they split as the 2D sides do.
void CompMesh::fix_jumps1d() { fix_jumps2d(); }

void CompMesh::fix_jumps2d() {
    int c = 0, i = 0, old_node = 0, new_node = 0;
    while (pop_jump_side(c, i, old_node, new_node)) split_jump_side(c, i);
}

// After each face split, every leg of the new side that the split left with other ends
// than its partner's gets a copy of its own. The old node of each copy is found through
// the split pairs; legs made here are not looked at again.
void CompMesh::fix_jumps3d() {
    const int legs_before = nlegs;
    std::vector<int> original(static_cast<size_t>(nnodes) + 1, 0);
    for (const NodePair& p : jump_nodes) original[static_cast<size_t>(p.new_node)] = p.old_node;
    auto old_of = [&](int v) { return original[static_cast<size_t>(v)] > 0 ? original[static_cast<size_t>(v)] : v; };
    LVector cells;
    int c = 0, i = 0, old_node = 0, new_node = 0;
    while (pop_jump_side(c, i, old_node, new_node)) {
        split_jump_side(c, i);
        if (!validlegs) continue;
        for (int k = 0; k < 3; ++k) {
            const int slot = local_numbering::kFaceLegs[i][k];
            const int leg = legix(c, slot);
            if (leg < 1 || leg > legs_before) continue;
            int p = 0, q = 0;
            cell_leg_vertices(p, q, c, slot);
            if (old_of(p) != p || old_of(q) != q) clone_leg(p, q, old_of(p), old_of(q), leg, cells);
        }
    }
    if (validlegrefs) give_legs_new_refs();
}

int CompMesh::clone_leg(int end1, int end2, int image1, int image2, int leg, LVector& cells) {
    edge_cells(cells, end1, end2);
    const int l = new_leg(0, 0);
    legkind[l] = legkind[leg];
    lbdid[l] = lbdid[leg];
    const bool warped = legflags[leg] & LegFlag::WARPED;
    if (warped) {
        legflags[l] |= LegFlag::WARPED;
        if (curved && bulge.length() >= l) bulge[l] = bulge[leg];
    }
    for (int c : cells) {
        const int slot = leg_slot(c, leg);
        if (slot == 0) continue;
        remove_legcell(leg, c);
        legcells[l].find_or_push(c);
        legix(c, slot) = l;
        if (warped) cellflags[c] |= CellFlag::WARPED;
    }
    if (validlegrefs) {
        if (lrefnode[leg] == image1) lrefnode[l] = end1;
        else if (lrefnode[leg] == image2) lrefnode[l] = end2;
    }
    return l;
}

// A leg that kept its number but now ends at a node's copy takes the copy as its
// reference where it had the old node.
void CompMesh::give_legs_new_refs() {
    for (const NodePair& p : jump_nodes)
        for (int c : nodecells[p.new_node]) {
            if (c <= 0) continue;
            for (int k = 1; k <= 6; ++k) {
                const int l = legix(c, k);
                if (l > 0 && lrefnode[l] == p.old_node) lrefnode[l] = p.new_node;
            }
        }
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
