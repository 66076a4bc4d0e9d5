// Compression of CoreMesh: the dead rows of each kind go, the survivors move down in
// their old order so that they are numbered 1..n, and every reference is rewritten
// through the kind's remap array (remap[old] = new number, 0 for a dead entity), which
// keeps the last mapping until the next compression of that kind.
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/core_mesh.h"
#include "run/pde_data.h"

namespace {

// remap[j] for every old number j of a kind: i counts the survivors. A survivor that
// must move goes down with move(i, j); a dead one is deleted once more with bury(j) so
// that a derived mesh can release what it keeps for it. True when any entity moved.
template <class Live, class Move, class Bury>
bool renumber(LVector& remap, const char* name, int count, int& survivors, Live live, Move move, Bury bury) {
    remap.set_name(name);
    remap.resize(count);
    bool moved = false;
    int i = 0;
    for (int j = 1; j <= count; ++j) {
        if (!live(j)) {
            remap[j] = 0;
            bury(j);
            continue;
        }
        remap[j] = ++i;
        if (i < j) {
            move(i, j);
            moved = true;
        }
    }
    survivors = i;
    return moved;
}

// Every positive entry of every row of the matrix through the map.
void remap_positive(LMatrix& m, int rows, const LVector& map) {
    for (int c = 1; c <= rows && c <= m.rows(); ++c) {
        int32_t* row = m.row(c);
        for (int k = 0; k < m.columns(); ++k)
            if (row[k] > 0) row[k] = map[row[k]];
    }
}

void remap_positive(LVector& v, const LVector& map) {
    for (int i = 1; i <= v.length(); ++i)
        if (v[i] > 0) v[i] = map[v[i]];
}

}  // namespace

bool CoreMesh::mesh_compress(int options, bool /*verbose*/) {
    TRACE_OWNED("CoreMesh::mesh_compress", thread);
    bool moved = node_compress(options);
    moved |= cell_compress(options);
    if (validsides) moved |= side_compress(options);
    if (validlegs) moved |= leg_compress(options);
    // The coefficient numbering changed under both: they are rebuilt on their next use.
    if (PDEData* r = run()) {
        r->coefficients_mapped = false;
        r->bcs_tabulated = false;
    }
    return moved;
}

bool CoreMesh::node_compress(int) {
    TRACE_OWNED("CoreMesh::node_compress", thread);
    bool history = history_switch() && node_history.length() > 0;
    int survivors = 0;
    bool moved = renumber(
        noderemap, "noderemap", nnodes, survivors, [this](int j) { return (nodeflags[j] & NodeFlag::LIVE) != 0; },
        [this, history](int i, int j) {
            if (history) {
                node_history[i].assign(node_history[j]);
                node_history[i].push(j);
            }
            copy_node(i, j);
        },
        [this](int j) { delete_node(j); });
    size_node_arrays(survivors);
    nnodes = survivors;
    deadnodes = 0;   // the deletes above counted the dropped nodes a second time
    remap_node_references();
    return moved;
}

// The vertices of every cell row (dead rows too), the side and leg reference nodes and
// the periodic image partners, through noderemap.
void CoreMesh::remap_node_references() {
    remap_positive(nodix, ncells, noderemap);
    if (validsides) remap_positive(srefnode, noderemap);
    if (validlegs) remap_positive(lrefnode, noderemap);
    // Two images must still name each other after the renumbering.
    if (has_images) remap_positive(nodeimage, noderemap);
}

bool CoreMesh::cell_compress(int) {
    TRACE_OWNED("CoreMesh::cell_compress", thread);
    bool history = history_switch() && cell_history.length() > 0;
    int old_count = ncells;
    int survivors = 0;
    bool moved = renumber(
        cellremap, "cellremap", ncells, survivors, [this](int j) { return (cellflags[j] & CellFlag::LIVE) != 0; },
        [this, history](int i, int j) {
            copy_cell(i, j);
            for (int k = 1; k <= nodix.columns(); ++k)
                if (nodix(i, k) > 0) patch_nodecell(nodix(i, k), j, i);
            if (history) {
                cell_history[i].assign(cell_history[j]);
                cell_history[i].push(j);
            }
        },
        [this](int j) {
            for (int k = 1; k <= nodix.columns(); ++k)
                if (nodix(j, k) > 0) remove_nodecell(nodix(j, k), j);
            delete_cell(j);
        });
    for (int c = survivors + 1; c <= old_count; ++c) cellflags[c] &= static_cast<uint16_t>(~CellFlag::LIVE);
    if (survivors > 0)
        for (int c = 1; c <= survivors; ++c)
            for (int k = 1; k <= nabor.columns(); ++k) {
                int x = nabor(c, k);
                nabor(c, k) = x > 0 ? cellremap[x] : x < 0 ? -cellremap[-x] : 0;
            }
    size_cell_arrays(survivors);
    ncells = survivors;
    deadcells = 0;
    if (attachments) attachments->mark_finder_stale();
    if (validsides)
        for (int s = 1; s <= nsides; ++s) {
            if (!(sideflags[s] & SideFlag::LIVE)) continue;
            // A periodic or contact side names its partner's cell negated, as the
            // neighbour entries across do: it follows that cell too.
            int32_t* pair = sidecells.row(s);
            for (int k = 0; k < 2; ++k) pair[k] = pair[k] > 0 ? cellremap[pair[k]] : pair[k] < 0 ? -cellremap[-pair[k]] : 0;
            if (pair[0] == 0) {
                pair[0] = pair[1];
                pair[1] = 0;
            }
            if (pair[0] == 0) delete_side(s);
        }
    if (validlegs)
        for (int l = 1; l <= nlegs; ++l) {
            if (!(legflags[l] & LegFlag::LIVE)) continue;
            LVector& cells = legcells[l];
            for (int i = 1; i <= cells.length(); ++i) cells[i] = cellremap[cells[i]];
            cells.remove_zeros();
            if (cells.length() == 0) delete_leg(l);
        }
    return moved;
}

bool CoreMesh::side_compress(int) {
    TRACE_OWNED("CoreMesh::side_compress", thread);
    int survivors = 0;
    bool moved = renumber(
        sideremap, "sideremap", nsides, survivors, [this](int j) { return (sideflags[j] & SideFlag::LIVE) != 0; },
        [this](int i, int j) { copy_side(i, j); }, [this](int j) { delete_side(j); });
    size_side_arrays(survivors);
    nsides = survivors;
    deadsides = 0;
    remap_positive(sidix, ncells, sideremap);
    return moved;
}

bool CoreMesh::leg_compress(int) {
    TRACE_OWNED("CoreMesh::leg_compress", thread);
    if (nlegs == 0) return false;
    int survivors = 0;
    bool moved = renumber(
        legremap, "legremap", nlegs, survivors, [this](int j) { return (legflags[j] & LegFlag::LIVE) != 0; },
        [this](int i, int j) { copy_leg(i, j); }, [this](int j) { delete_leg(j); });
    size_leg_arrays(survivors);
    nlegs = survivors;
    deadlegs = 0;
    remap_positive(legix, ncells, legremap);
    return moved;
}
