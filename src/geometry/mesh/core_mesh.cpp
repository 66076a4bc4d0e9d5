// The entity store of CoreMesh: construction, the bases, growth, creation, copies,
// deletion, periodic images and the summary print.
#include "geometry/mesh/core_mesh.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/mesh_messages.h"
#include "run/pde_data.h"

namespace {

// Rows a matrix has room for.
template <class Matrix>
int row_capacity(const Matrix& m) {
    // The limit counts elements, so dividing by the columns gives rows. A matrix that has no
    // columns yet counts as no room, which also avoids a division by zero and makes fit_matrix
    // resize it for any positive capacity.
    return m.columns() > 0 ? m.lim() / m.columns() : 0;
}

// Growth step 4: an array takes its name and is resized only when it must be.
template <class Vector>
void fit(Vector& v, const char* name, int count, int capacity) {
    // The length has to match exactly, while the capacity may be larger than asked. A call with an
    // unchanged count and enough room therefore only sets the name again.
    v.set_name(name);
    if (v.length() != count || v.capacity() < capacity) v.resize(count, capacity);
}

// The same test as fit, for arrays whose entries are lists themselves, such as nodecells, legcells
// and the histories.
template <class Nested>
void fit_nested(Nested& v, const char* name, int count, int capacity) {
    v.set_name(name);
    if (v.length() != count || v.capacity() < capacity) v.Resize(count, capacity);
}

// The width is compared too, so a change of dimension reshapes the matrix even when its row count
// stays the same: going from triangles to tetrahedra takes nodix from 3 to 4 columns.
template <class Matrix>
void fit_matrix(Matrix& m, const char* name, int count, int width, int capacity) {
    m.set_name(name);
    if (m.rows() != count || row_capacity(m) < capacity || m.columns() != width) m.Resize(count, width, capacity);
}

// Growth steps 2 and 3: the capacity rounded up to whole chunks, then the chunk doubled
// once 32 chunks no longer cover the capacity.
void grow_capacity(int& capacity, int& chunk, int required) {
    // With a chunk of 16384, a requirement of 16385 gives (16385 + 16383) / 16384 = 2 chunks, so
    // 32768. The sum is taken in 64 bits because it can pass the int range before the division. An
    // adequate capacity is left alone; it does not shrink here.
    if (capacity < required) capacity = static_cast<int>((int64_t{required} + chunk - 1) / chunk * chunk);
    // 32 chunks of 16384 cover 524288 entries; the next step, to 540672, doubles the chunk to
    // 32768. The capacity was already rounded with the old chunk, so the larger one takes effect
    // at the next growth, and one call doubles at most once.
    if (int64_t{CoreMesh::kChunksBeforeDoubling} * chunk < capacity) chunk *= 2;
}

// A dimension or order outside 0 to 3 gets the no_basis descriptor, so the table is not read out
// of bounds and callers receive a usable pointer. It points into the shared table and is not the
// mesh's to release.
const BasisDesc* basis_of(int dim, int order) {
    bool known = dim >= 0 && dim <= 3 && order >= 0 && order <= 3;
    return &basis_descs[known ? basis_table[dim][order] : basis_id::no_basis];
}

}  // namespace

// ---- lifecycle ----

CoreMesh::CoreMesh(const std::unique_ptr<PDEData>* run_slot) : context(run_slot) {
    // This index is what the TRACE_OWNED scopes of the later methods are given as the mesh's
    // owner.
    thread = static_cast<int16_t>(current_thread_index(-1));
    // The debug view is borrowed from the run; without a run the pointer stays null.
    if (const PDEData* job = run()) debug_mesh = job->debug_views.get();
    // Pointing at no_basis instead of null lets mesh_summary read xbasis->name on a mesh whose
    // basis has not been selected yet.
    ubasis = xbasis = vbasis = &basis_descs[basis_id::no_basis];
    // The switch is read through context, which the initialiser list has set by now. Its value is
    // kept in the mesh, so a later change in the run does not alter which history arrays are
    // sized.
    keep_history = history_switch();
    nodix.set_name("nodix");
    nabor.set_name("nabor");
    cellflags.set_name("cellflags");
    cellreg.set_name("cellreg");
    cellmat.set_name("cellmat");
    splitnode.set_name("splitnode");
    sidix.set_name("sidix");
    legix.set_name("legix");
    cell_history.set_name("cell_history");
    bulge.set_name("bulge");
    axibulge.set_name("axibulge");
    nodeimage.set_name("nodeimage");
    pos.set_name("pos");
    nodeflags.set_name("nodeflags");
    nodekind.set_name("nodekind");
    nbdid.set_name("nbdid");
    nodecells.set_name("nodecells");
    nodescale.set_name("nodescale");
    node_history.set_name("node_history");
    sidecells.set_name("sidecells");
    sideflags.set_name("sideflags");
    sidekind.set_name("sidekind");
    sbdid.set_name("sbdid");
    legcells.set_name("legcells");
    legflags.set_name("legflags");
    legkind.set_name("legkind");
    lbdid.set_name("lbdid");
    drawleg.set_name("drawleg");
    srefnode.set_name("srefnode");
    lrefnode.set_name("lrefnode");
    sbdid_tags.set_name("sbdid_tags");
    borders.set_name("borders");
}

// The containers release their own storage; the attachments go first, while the mesh
// they may refer to is still whole.
CoreMesh::~CoreMesh() {
    attachments.reset();
    boxes.clear();
}

// The mesh holds the address of the slot, not the run itself, so a run placed in the slot later is
// seen at the next call. A null slot and an empty slot both give null.
PDEData* CoreMesh::run() const { return context ? context->get() : nullptr; }

bool CoreMesh::history_switch() const {
    PDEData* r = run();
    return r && r->compress_history != 0;
}

// ---- bases ----

void CoreMesh::select_basis(int new_dim, int new_order, int new_gorder) {
    TRACE_OWNED("CoreMesh::select_basis", thread);
    // Order 3 with gorder 0 gives geometry order 2 and a curved mesh; order 1 with gorder 0 gives
    // a straight one. Above 1D a moving mesh discards the requested gorder, so the geometry there
    // follows the interpolation order.
    if (new_gorder == 0 || (new_dim > 1 && moving)) {
        new_gorder = std::min(new_order, 2);
        curved = new_order > 1;
    } else {
        curved = new_gorder > 1;
    }
    ubasis = basis_of(new_dim, new_order);
    xbasis = basis_of(new_dim, new_gorder);
    vbasis = &basis_descs[new_dim >= 0 && new_dim <= 3 ? linear_basis[new_dim] : basis_id::no_basis];
    order = new_order;
    gorder = new_gorder;
    dim = new_dim;
    // A simplex has one vertex more than its dimension. This must be set before the reshaping
    // below, which uses nverts as the column count of nodix and nabor.
    nverts = new_dim + 1;
    ubasis_ndof = ubasis->ndof;
    xbasis_ndof = xbasis->ndof;
    static constexpr int kLegsPerCell[4] = {0, 0, 3, 6};
    // The range test keeps an unsupported dimension from indexing past the four table entries.
    ncelllegs = new_dim >= 0 && new_dim <= 3 ? kLegsPerCell[new_dim] : 0;
    // This only rises: a mesh that was 3D and is then set to 2D still reports 3 here.
    maxdim = std::max(maxdim, new_dim);
    // The fourth power of the vertex count: 81 for triangles, 256 for tetrahedra.
    nodecell_limit = nverts * nverts * nverts * nverts;
    fit_matrix(nodix, "nodix", ncells, nverts, maxcells);
    fit_matrix(nabor, "nabor", ncells, nverts, maxcells);
    // One bulge array serves both dimensions, with a row per side in 2D and a row per leg in 3D. A
    // 1D mesh has none.
    if (curved || (dim > 1 && moving)) {
        if (dim == 2) fit(bulge, "bulge", nsides, maxsides);
        if (dim == 3) fit(bulge, "bulge", nlegs, maxlegs);
    }
    // The element is fitted to the bases, dimension and array widths set above, so this has to
    // stay last.
    if (attachments) attachments->rebind_element(*this);
}

// The basis pointers can be shared between meshes because they point into the common descriptor
// table.
void CoreMesh::copy_header(const CoreMesh& other) {
    TRACE_OWNED("CoreMesh::copy_header", thread);
    domain = other.domain;
    context = other.context;
    ubasis = other.ubasis;
    xbasis = other.xbasis;
    vbasis = other.vbasis;
    nnodes = other.nnodes;
    ncells = other.ncells;
    nsides = other.nsides;
    nlegs = other.nlegs;
    nverts = other.nverts;
    ubasis_ndof = other.ubasis_ndof;
    xbasis_ndof = other.xbasis_ndof;
    dim = other.dim;
    maxdim = other.maxdim;
    order = other.order;
    gorder = other.gorder;
    // These are the source's limits. The sizing helpers compare them with the real capacity of
    // each array, so an array that received less room is enlarged the next time its kind is sized.
    maxnodes = other.maxnodes;
    maxcells = other.maxcells;
    maxsides = other.maxsides;
    maxlegs = other.maxlegs;
    nodechunk = other.nodechunk;
    cellchunk = other.cellchunk;
    sidechunk = other.sidechunk;
    legchunk = other.legchunk;
    deadcells = other.deadcells;
    deadnodes = other.deadnodes;
    bbox = other.bbox;
    curvegrid = other.curvegrid;
    curved = other.curved;
    moving = other.moving;
    scaled = other.scaled;
    validnabors = other.validnabors;
    validsides = other.validsides;
    validsiderefs = other.validsiderefs;
    validlegs = other.validlegs;
    validlegrefs = other.validlegrefs;
    axis = other.axis;
    nodix.assign(other.nodix);
    nabor.assign(other.nabor);
    cellflags.assign(other.cellflags);
    cellreg.assign(other.cellreg);
    cellmat.assign(other.cellmat);
    pos.assign(other.pos);
    nodeflags.assign(other.nodeflags);
    nodekind.assign(other.nodekind);
    nbdid.assign(other.nbdid);
    nodecells.assign(other.nodecells);
    nodescale.assign(other.nodescale);
    sidix.assign(other.sidix);
    sidecells.assign(other.sidecells);
    sideflags.assign(other.sideflags);
    sidekind.assign(other.sidekind);
    sbdid.assign(other.sbdid);
    srefnode.assign(other.srefnode);
    legix.assign(other.legix);
    legcells.assign(other.legcells);
    legflags.assign(other.legflags);
    legkind.assign(other.legkind);
    lbdid.assign(other.lbdid);
    lrefnode.assign(other.lrefnode);
    bulge.assign(other.bulge);
    // Only the number of box grids is taken over here, not what they hold.
    boxes.resize(other.boxes.count(), other.boxes.count());
}

// ---- growth ----

void CoreMesh::size_node_arrays(int count) {
    // The capacity must already cover count, since these calls pass maxnodes as the room to
    // provide. An optional array is sized only while its switch is on, and one switched on later
    // catches up at the next call.
    fit(pos, "pos", count, maxnodes);
    fit(nodeflags, "nodeflags", count, maxnodes);
    fit(nodekind, "nodekind", count, maxnodes);
    fit(nbdid, "nbdid", count, maxnodes);
    fit_nested(nodecells, "nodecells", count, maxnodes);
    if (scaled) fit(nodescale, "nodescale", count, maxnodes);
    if (has_images) fit(nodeimage, "nodeimage", count, maxnodes);
    if (keep_history) fit_nested(node_history, "node_history", count, maxnodes);
}

void CoreMesh::size_cell_arrays(int count) {
    // The widths come from dim, so select_basis has to run before cells are added. The leg matrix
    // has the six columns of a tetrahedron whatever the dimension.
    fit_matrix(nodix, "nodix", count, dim + 1, maxcells);
    fit_matrix(nabor, "nabor", count, dim + 1, maxcells);
    fit(cellflags, "cellflags", count, maxcells);
    fit(cellreg, "cellreg", count, maxcells);
    fit(cellmat, "cellmat", count, maxcells);
    if (validsides) fit_matrix(sidix, "sidix", count, dim + 1, maxcells);
    if (has_sbdid_tags) fit_matrix(sbdid_tags, "sbdid_tags", count, dim + 1, maxcells);
    if (validlegs) fit_matrix(legix, "legix", count, 6, maxcells);
    if (keep_history) fit_nested(cell_history, "cell_history", count, maxcells);
}

void CoreMesh::size_side_arrays(int count) {
    fit_matrix(sidecells, "sidecells", count, 2, maxsides);
    fit(sideflags, "sideflags", count, maxsides);
    fit(sidekind, "sidekind", count, maxsides);
    fit(sbdid, "sbdid", count, maxsides);
    // The dimension test matters because bulge is indexed by leg in 3D; without it, adding sides
    // there would resize the legs' data.
    if (dim == 2 && curved) fit(bulge, "bulge", count, maxsides);
    if (validsiderefs) fit(srefnode, "srefnode", count, maxsides);
}

void CoreMesh::size_leg_arrays(int count) {
    fit_nested(legcells, "legcells", count, maxlegs);
    fit(legflags, "legflags", count, maxlegs);
    fit(legkind, "legkind", count, maxlegs);
    fit(lbdid, "lbdid", count, maxlegs);
    if (dim == 3 && curved) fit(bulge, "bulge", count, maxlegs);
    if (axis) fit(axibulge, "axibulge", count, maxlegs);
    if (validlegrefs) fit(lrefnode, "lrefnode", count, maxlegs);
    if (has_drawleg) {
        drawleg.set_name("drawleg");
        if (drawleg.length() != count || drawleg.capacity() < maxlegs) drawleg.resize(count, maxlegs);
    }
}

void CoreMesh::more_nodes(int n, int reserve) {
    // The count cannot fall below the present one, so passing n = 0 just reserves room. On an
    // empty mesh, n = 10 with reserve 20000 gives nnodes = 10 and a capacity of 32768.
    int count = std::max(n, nnodes);
    // The capacity is raised before the arrays are sized because size_node_arrays reads maxnodes.
    // The same order holds for cells, sides and legs below.
    grow_capacity(maxnodes, nodechunk, std::max(count, reserve));
    size_node_arrays(count);
    nnodes = count;
}

// The added rows are not marked LIVE here; new_cell does that for the cell it creates.
void CoreMesh::more_cells(int n, int reserve) {
    int count = std::max(n, ncells);
    grow_capacity(maxcells, cellchunk, std::max(count, reserve));
    size_cell_arrays(count);
    ncells = count;
}

void CoreMesh::more_sides(int n, int reserve) {
    int count = std::max(n, nsides);
    grow_capacity(maxsides, sidechunk, std::max(count, reserve));
    size_side_arrays(count);
    nsides = count;
}

void CoreMesh::more_legs(int n, int reserve) {
    int count = std::max(n, nlegs);
    grow_capacity(maxlegs, legchunk, std::max(count, reserve));
    size_leg_arrays(count);
    nlegs = count;
}

// ---- creation ----

int CoreMesh::new_node(const DPoint3& where, int bdid) {
    int n = nnodes + 1;
    // When the rows are used up, the virtual more_nodes is called so that a derived mesh can grow
    // its own arrays too. The first node of an empty mesh asks for 0 + 16384 rows. Rows of dead
    // nodes are not reused; the new node goes at the end.
    if (n > maxnodes) {
        more_nodes(n, maxnodes + nodechunk);
    } else {
        size_node_arrays(n);
        nnodes = n;
    }
    pos[n] = where;
    // As with the history below, the row may still hold the list of an earlier node, so it is
    // emptied explicitly.
    nodecells[n].resize(0);
    nodeflags[n] = NodeFlag::LIVE;
    nodekind[n] = NodeKind::Interior;
    nbdid[n] = bdid;
    if (has_images) nodeimage[n] = 0;
    // A row left behind by a compression may still hold an old history.
    if (keep_history) node_history[n].resize(0);
    return n;
}

// A linear search, so its cost grows with count; a smaller count limits it to the nodes made
// first. The comparison is strict: with tol 0 not even an identical point matches, and a new node
// is made.
int CoreMesh::make_node(const DPoint3& where, int count, double tol) {
    if (count == 0) count = nnodes;
    if (count < 1) return new_node(where, 0);
    for (int i = 1; i <= count; ++i) {
        const DPoint3& p = pos[i];
        if (std::fabs(where.x - p.x) < tol && std::fabs(where.y - p.y) < tol && std::fabs(where.z - p.z) < tol)
            return i;
    }
    return new_node(where, 0);
}

int CoreMesh::find_boundary_node(const DPoint3& where, int kind, int id, const DPoint3& tol, int count) {
    if (count == 0) count = nnodes;
    for (int i = 1; i <= count; ++i) {
        // Kind and id are compared before the position, so coincident nodes on two different edges
        // stay separate nodes.
        if (nodekind[i] != kind || nbdid[i] != id) continue;
        const DPoint3& p = pos[i];
        if (std::fabs(where.x - p.x) < tol.x && std::fabs(where.y - p.y) < tol.y && std::fabs(where.z - p.z) < tol.z)
            return i;
    }
    int n = new_node(where, 0);
    // These must follow new_node, which marks every node it makes as Interior.
    nodekind[n] = static_cast<uint8_t>(kind);
    nbdid[n] = id;
    return n;
}

int CoreMesh::find_joint_node(const DPoint3& where, int id, const DPoint3& tol, int count) {
    return find_boundary_node(where, NodeKind::Joint, id, tol, count);
}

int CoreMesh::find_edge_node(const DPoint3& where, int id, const DPoint3& tol, int count) {
    return find_boundary_node(where, NodeKind::Edge, id, tol, count);
}

int CoreMesh::find_face_node(const DPoint3& where, int id, const DPoint3& tol, int count) {
    return find_boundary_node(where, NodeKind::Face, id, tol, count);
}

int CoreMesh::new_cell(int region) {
    int c = ncells + 1;
    if (c > maxcells) {
        // One more chunk is requested at once, so that the following cells only take the cheaper
        // branch below until the capacity is used up again.
        more_cells(c, maxcells + cellchunk);
    } else {
        size_cell_arrays(c);
        ncells = c;
    }
    // The row may have belonged to a cell that compression moved away. Zero reads as the domain
    // boundary in nabor and as no entity in the side and leg rows.
    nabor.fill_row(c, 0);
    if (validsides) sidix.fill_row(c, 0);
    if (has_sbdid_tags) sbdid_tags.fill_row(c, 0);
    if (validlegs) legix.fill_row(c, 0);
    if (keep_history) cell_history[c].resize(0);
    // Assigned, not or-ed, so marks such as SPLITTED or MERGED left in the row do not pass to the
    // new cell.
    cellflags[c] = CellFlag::LIVE;
    cellreg[c] = region;
    return c;
}

int CoreMesh::new_side(int cell1, int cell2) {
    int s = nsides + 1;
    if (s > maxsides) {
        more_sides(s, maxsides + sidechunk);
    } else {
        size_side_arrays(s);
        nsides = s;
    }
    // The pair is stored as given, without reordering. Slot 1 is meant to be filled first, so a
    // boundary side needs its cell as cell1 and 0 as cell2. The cells' own sidix rows are not
    // written; the caller links them.
    sidecells(s, 1) = cell1;
    sidecells(s, 2) = cell2;
    sideflags[s] = SideFlag::LIVE;
    sidekind[s] = NodeKind::Interior;
    sbdid[s] = 0;
    // A zero bulge stands for a straight side.
    if (dim == 2 && curved) bulge[s] = DPoint3{};
    if (dim == 2 && validsiderefs) srefnode[s] = 0;
    return s;
}

int CoreMesh::new_leg(int cell1, int cell2) {
    int l = nlegs + 1;
    if (l > maxlegs) {
        more_legs(l, maxlegs + legchunk);
    } else {
        size_leg_arrays(l);
        nlegs = l;
    }
    LVector& cells = legcells[l];
    cells.set_name("legcells");
    cells.resize(0);
    // Zeros are skipped and a cell given twice is listed once, so a leg may start with no, one or
    // two cells. The caller still has to enter the leg in the cells' legix rows.
    if (cell1 > 0) cells.find_or_push(cell1);
    if (cell2 > 0) cells.find_or_push(cell2);
    legflags[l] = LegFlag::LIVE;
    legkind[l] = NodeKind::Interior;
    lbdid[l] = 0;
    if (dim == 3 && curved) bulge[l] = DPoint3{};
    if (validlegrefs) lrefnode[l] = 0;
    if (has_drawleg) drawleg.clear(l);
    return l;
}

// ---- copies ----

void CoreMesh::copy_node(int dst, int src) {
    // For compression this is a move: the source's cell list is emptied at the end. The two rows
    // must differ, since with dst equal to src the node would lose its own list.
    pos[dst] = pos[src];
    nodeflags[dst] = nodeflags[src];
    nodekind[dst] = nodekind[src];
    nbdid[dst] = nbdid[src];
    nodecells[dst].assign(nodecells[src]);
    nodecells[src].resize(0);
    if (scaled) nodescale[dst] = nodescale[src];
    if (has_images) nodeimage[dst] = nodeimage[src];
}

void CoreMesh::copy_cell(int dst, int src) {
    // Unlike the other three copies, this one leaves the source row intact. Neighbours, sides,
    // legs and vertices that refer to the cell still hold its old number until their references
    // are rewritten.
    cellflags[dst] = cellflags[src];
    cellreg[dst] = cellreg[src];
    cellmat[dst] = cellmat[src];
    for (int k = 1; k <= nabor.columns(); ++k) nabor(dst, k) = nabor(src, k);
    for (int k = 1; k <= nodix.columns(); ++k) nodix(dst, k) = nodix(src, k);
    if (validsides)
        for (int k = 1; k <= sidix.columns(); ++k) sidix(dst, k) = sidix(src, k);
    if (has_sbdid_tags)
        for (int k = 1; k <= sbdid_tags.columns(); ++k) sbdid_tags(dst, k) = sbdid_tags(src, k);
    if (validlegs)
        for (int k = 1; k <= legix.columns(); ++k) legix(dst, k) = legix(src, k);
    if (keep_history) cell_history[dst].assign(cell_history[src]);
}

void CoreMesh::copy_side(int dst, int src) {
    sideflags[dst] = sideflags[src];
    sidecells(dst, 1) = sidecells(src, 1);
    sidecells(dst, 2) = sidecells(src, 2);
    // The vacated row is cleared so that no cell is still claimed by a side that has moved away.
    // For this reason dst and src must differ.
    sidecells(src, 1) = sidecells(src, 2) = 0;
    sidekind[dst] = sidekind[src];
    sbdid[dst] = sbdid[src];
    // Elsewhere bulge belongs to the legs, and reference nodes of sides are a 2D matter, so
    // nothing more is moved.
    if (dim != 2) return;
    if (curved) {
        bulge[dst] = bulge[src];
        bulge[src] = DPoint3{};
    }
    if (validsiderefs) {
        srefnode[dst] = srefnode[src];
        srefnode[src] = 0;
    }
}

void CoreMesh::copy_leg(int dst, int src) {
    legflags[dst] = legflags[src];
    legcells[dst].assign(legcells[src]);
    // Emptied because the leg now lives at dst; as in copy_side, the optional values below are
    // zeroed at the source as they are moved.
    legcells[src].resize(0);
    legkind[dst] = legkind[src];
    lbdid[dst] = lbdid[src];
    if (dim == 3 && curved) {
        bulge[dst] = bulge[src];
        bulge[src] = DPoint3{};
    }
    if (axis) {
        axibulge[dst] = axibulge[src];
        axibulge[src] = DPoint2{};
    }
    if (validlegrefs) {
        lrefnode[dst] = lrefnode[src];
        lrefnode[src] = 0;
    }
    if (has_drawleg) {
        drawleg.set_to(dst, drawleg.test(src));
        drawleg.clear(src);
    }
}

// ---- deletion ----

void CoreMesh::delete_node(int n) {
    // Only the LIVE bit goes; the other flags, the position and the cell list stay readable until
    // compression. The counter rises at each call, so a node should be deleted once.
    nodeflags[n] &= static_cast<uint8_t>(~NodeFlag::LIVE);
    ++deadnodes;
}

void CoreMesh::delete_side(int s) {
    // The side's cells are not told: their sidix rows keep the number. Unlinking is the work of
    // delete_cell and expunge.
    sideflags[s] &= static_cast<uint8_t>(~SideFlag::LIVE);
    ++deadsides;
}

void CoreMesh::delete_leg(int l) {
    legflags[l] &= static_cast<uint8_t>(~LegFlag::LIVE);
    ++deadlegs;
}

void CoreMesh::delete_cell(int c) {
    if (c < 1 || c > ncells) return;
    ++deadcells;
    for (int k = 1; k <= nodix.columns(); ++k) {
        int n = nodix(c, k);
        // Compression can no longer find the cell through its vertices once they are 0.
        if (n > 0 && n <= nnodes) nodecells[n].remove_value(c);
        nodix(c, k) = 0;
        int b = nabor(c, k);
        // The neighbour's slot for c becomes 0, so it now sees the domain boundary there. This has
        // to happen before c's own entry is cleared, as that entry is what names the neighbour.
        if (b > 0) replace_nabor(b, c, 0);
        nabor(c, k) = 0;
    }
    cellflags[c] = 0;
    cellreg[c] = 0;
    cellmat[c] = 0;
    // The cell leaves its sides' pairs, but its own sidix row keeps the side numbers. Entries of 0
    // need no test here because fix_sidecell accepts side 0.
    if (validsides)
        for (int k = 1; k <= sidix.columns(); ++k) fix_sidecell(sidix(c, k), c, 0);
    if (validlegs)
        for (int k = 1; k <= 6; ++k)
            if (legix(c, k) > 0) fix_legcell(legix(c, k), c, 0);
}

void CoreMesh::expunge(int c) {
    TRACE_OWNED("CoreMesh::expunge", thread);
    if (c < 1 || c > ncells) return;
    // This loop must run before delete_cell, which zeroes the vertices and so would hide which
    // nodes have lost their last cell.
    for (int k = 1; k <= nodix.columns(); ++k) {
        int n = nodix(c, k);
        if (n <= 0) continue;
        nodecells[n].remove_value(c);
        if (nodecells[n].length() == 0) delete_node(n);
    }
    if (validsides)
        for (int k = 1; k <= sidix.columns(); ++k) {
            int s = sidix(c, k);
            // fix_sidecell returns how many cells remain: a side shared with a neighbour gives 1
            // and survives, while one that only c used gives 0 and dies.
            if (s > 0 && fix_sidecell(s, c, 0) == 0) delete_side(s);
        }
    if (dim > 2 && validlegs)
        for (int k = 1; k <= 6; ++k) {
            int l = legix(c, k);
            if (l <= 0) continue;
            fix_legcell(l, c, 0);
            if (legcells[l].length() == 0) delete_leg(l);
        }
    // Comes last: it clears the links read above and repeats the unlinking on lists that c has
    // already left.
    delete_cell(c);
}

void CoreMesh::prune_mesh(int cell_count, int side_count, int leg_count) {
    // Cells go first, so they are taken out of the sides and legs that are killed next. With 10
    // cells and cell_count 8, cells 10 and 9 die. The counts themselves do not drop, and nodes are
    // left alone.
    for (int c = ncells; c > cell_count; --c) delete_cell(c);
    for (int s = nsides; s > side_count; --s) delete_side(s);
    for (int l = nlegs; l > leg_count; --l) delete_leg(l);
}

// ---- periodic images ----

void CoreMesh::set_image_pair(int a, int b) {
    // The array is made when the first pair is set; from then on has_images lets size_node_arrays
    // keep it in step with the nodes.
    if (nodeimage.length() < nnodes) {
        nodeimage.set_name("nodeimage");
        nodeimage.resize(nnodes, maxnodes);
        has_images = true;
    }
    nodeimage[a] = b;
    nodeimage[b] = a;
}

int CoreMesh::is_image_pair(int a, int b) const {
    if (!has_images) return 0;
    // Both directions are tested because set_image_pair does not reset a former partner. After the
    // pairs (1,2) and (1,3), node 2 still names 1 but node 1 names 3, so (1,2) is no longer a
    // pair.
    return nodeimage[a] == b && nodeimage[b] == a ? 1 : 0;
}

// ---- reports ----

void CoreMesh::mesh_summary(FILE* file, const char* title) {
    TRACE_OWNED("CoreMesh::mesh_summary", thread);
    std::fprintf(file, " %s  MESH_SUMMARY(%p)   g%s(%dd) validsides=%d validlegs=%d validsiderefs=%d validlegrefs=%d\n",
                 title ? title : "", static_cast<const void*>(this), xbasis->name, dim, validsides ? 1 : 0,
                 validlegs ? 1 : 0, validsiderefs ? 1 : 0, validlegrefs ? 1 : 0);
    std::fprintf(file, " CELLS=%d NODES=%d SIDES=%d LEGS=%d\n", ncells, nnodes, nsides, nlegs);
    nodix.print_header(file, "NODIX", "\n");
    nabor.print_header(file, "NABOR", "\n");
    cellflags.print_name(file, "CELLFLAGS", "\n");
    cellreg.print_name(file, "CELLREG", "\n");
    cellmat.print_name(file, "CELLMAT", "\n");
    splitnode.print_name(file, "SPLITNODE", "\n");
    sidix.print_header(file, "SIDIX", "\n");
    legix.print_header(file, "LEGIX", "\n");
    pos.print_name(file, "POS", "\n");
    nodeflags.print_name(file, "NODEFLAGS", "\n");
    nodekind.print_name(file, "NODEKIND", "\n");
    nbdid.print_name(file, "NBDID", "\n");
    nodecells.print_name(file, "NODECELLS", "\n");
    sidecells.print_header(file, "SIDECELLS", "\n");
    sideflags.print_name(file, "SIDEFLAGS", "\n");
    sidekind.print_name(file, "SIDEKIND", "\n");
    sbdid.print_name(file, "SBDID", "\n");
    legcells.print_name(file, "LEGCELLS", "\n");
    legflags.print_name(file, "LEGFLAGS", "\n");
    legkind.print_name(file, "LEGKIND", "\n");
    lbdid.print_name(file, "LBDID", "\n");
    srefnode.print_name(file, "SREFNODE", "\n");
    lrefnode.print_name(file, "LREFNODE", "\n");
    bulge.print_name(file, "BULGE", "\n");
}

const char* CoreMesh::report_tangle(const char* text, const DPoint3& point) {
    TRACE_OWNED("CoreMesh::report_tangle", thread);
    // trace_scope_ is declared by the TRACE_OWNED line above, which therefore has to stay ahead of
    // this one.
    ThreadContext* here = trace_scope_.context();
    const char* message = mesh_messages::compose(
        here, format_text("%s\nMesh is tangled near (%g,%g,%g)!", text ? text : "", point.x, point.y, point.z));
    // The log and the trace chain are written before pause_quit, so the report exists even if the
    // derived mesh stops the run there.
    mesh_messages::write_log(here, format_text("%s\n", message));
    mesh_messages::write_trace_chain(here);
    pause_quit(message, 0);
    // With trapping cleared, the check's traps stay silent, so one tangle does not set off a
    // series of further reports until a new check arms them again.
    trapping = false;
    return message;
}
