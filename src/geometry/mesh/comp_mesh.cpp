// CompMesh: construction, the bases, the copy, the per-entity arrays and entity
// operations that keep the coefficient numbering in step, the cells in Elements, the
// hooks to the run context and the report columns.
#include "geometry/mesh/comp_mesh.h"

#include <algorithm>

#include "baselib/containers/dof_code.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/local_numbering.h"
#include "run/config.h"
#include "run/global_data.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

// Each name is four characters long, the third padded with a blank, so that the names line up in a
// printed column.
const char* const kCofKindNames[5] = {"NULL", "Node", "Side", "Leg ", "Cell"};

namespace {

// Caps only the geometry order that set_basis derives itself: a default of order 3 gets geometry
// of order 2. An order the caller names is passed on as given.
constexpr int kMaxGeometryOrder = 2;
// The first local vertex of each side (2D) and leg (3D): the orientation reference.
constexpr int kSideStart[4] = {0, 2, 3, 1};
// Slot 0 is unused, since legs and vertices count from 1. Legs 1 to 3 start at vertices 2, 3 and
// 1, like the sides of a triangle, and legs 4 to 6 all start at vertex 4.
constexpr int kLegStart[7] = {0, 2, 3, 1, 4, 4, 4};

// Brings a vector to exactly count entries with room for at least capacity. A vector that already
// has the length and enough room is left alone, so the sizing methods can be called again after
// every new entity.
template <class Vector>
void fit(Vector& v, const char* name, int count, int capacity) {
    v.set_name(name);
    if (v.length() != count || v.capacity() < capacity) v.resize(count, capacity);
}

// Every list of a nested coefficient list brought to the entity count and capacity.
void fit_lists(LVector2& lists, int count, int capacity) {
    // The outer length is the number of coefficients an entity of this kind carries. Before there
    // is a numbering it is 0 and nothing is sized.
    for (int k = 1; k <= lists.length(); ++k) fit(lists[k], lists.name(), count, capacity);
}

void fit_bits(BitVector& bits, const char* name, int count, int capacity) {
    bits.set_name(name);
    if (bits.length() != count || bits.capacity() < capacity) bits.resize(count, capacity);
}

// Without preferences the order is 3; otherwise their value is returned unchecked.
int default_order() {
    const Config* preferences = global_data().preferences;
    return preferences ? preferences->default_order : 3;
}

}  // namespace

// ---- lifecycle ----

CompMesh::CompMesh(const std::unique_ptr<PDEData>* run_slot, bool node_scales, bool side_images) : CoreMesh(run_slot) {
    TRACE_OWNED("CompMesh::construct", thread);
    // The vectors and sets get only their names in what follows; the size_own methods bring the
    // per-entity ones to length once there are counts to fit them to.
    mesh_kind = 1;
    nodecoflist.set_name("nodecoflist");
    removed_leg1.set_name("removed_leg1");
    removed_leg2.set_name("removed_leg2");
    nodevel.set_name("nodevel");
    cellcoflist.set_name("cellcoflist");
    measure.set_name("measure");
    refarea.set_name("refarea");
    sidecoflist.set_name("sidecoflist");
    sideimage.set_name("sideimage");
    legcoflist.set_name("legcoflist");
    ucofflags.set_name("ucofflags");
    ucofindex.set_name("ucofindex");
    ucofnum.set_name("ucofnum");
    firstu.set_name("firstu");
    varno.set_name("varno");
    uav.set_name("uav");
    jnodelist.set_name("jnodelist");
    enodelist.set_name("enodelist");
    fnodelist.set_name("fnodelist");
    esidelist.set_name("esidelist");
    fsidelist.set_name("fsidelist");
    fleglist.set_name("fleglist");
    vslices.set_name("vslices");
    dof_selection.set_name("dof_selection");
    snodes.set_name("snodes");
    slegs.set_name("slegs");
    // The reconnection driver's queue and mark sets.
    reconnect_weights.set_name("reconnect_weights");
    reconnect_kinds.set_name("reconnect_kinds");
    reconnect_items.set_name("reconnect_items");
    reconnect_order.set_name("reconnect_order");
    revalcells.set_name("revalcells");
    relinkedcells.set_name("relinkedcells");
    revalnodes.set_name("revalnodes");
    relinkednodes.set_name("relinkednodes");
    revallinks.set_name("revallinks");
    relinkedlegs.set_name("relinkedlegs");
    // Length and capacity are made equal here, because set_basis walks the list up to its capacity
    // and attaches each Element it finds.
    elements.resize(kElementListSize, kElementListSize);
    scaled = node_scales;
    has_sideimages = side_images;
}

// The value vectors are the run's: only the table goes.
CompMesh::~CompMesh() {
    ucoflist.clear();
    elements.destruct();
}

// A run's mesh keeps both node scales and side images: the two flags are the constructor's
// node_scales and side_images.
StageOwner<CompMesh> make_run_mesh(const std::unique_ptr<PDEData>* context) {
    return make_stage<CompMesh>(context, true, true);
}

// ---- bases ----

void CompMesh::set_basis(int dimension, int new_order, int geometry_order) {
    TRACE_OWNED("CompMesh::set_basis", thread);
    // An order of 0 asks for the default. It must be settled first, since the geometry order is
    // derived from it: set_basis(2, 0, 0) without preferences becomes order 3 with geometry min(3,
    // 2) = 2.
    if (new_order == 0) new_order = default_order();
    if (geometry_order <= 0) geometry_order = std::min(new_order, kMaxGeometryOrder);
    select_basis(dimension, new_order, geometry_order);
    // The Elements hold on to the bases they were attached with, so they are attached again once
    // select_basis has put the new ones in place.
    for (int i = 1; i <= elements.capacity(); ++i) elements[i].attach(*this);
    // With more than one coefficient on a side its direction matters, and load_element needs
    // srefnode to choose the signs. Sides numbered earlier without reference nodes get them here,
    // without renumbering.
    bool antisymmetric_sides = dim == 2 && ubasis->sidec > 1;
    if (antisymmetric_sides && validsides && !validsiderefs) fill_side_refnodes();
}

// Each side's reference node is the start of the side in its first cell, as
// build_side_lists would have set it; the side numbers, and so the coefficient lists,
// stay.
void CompMesh::fill_side_refnodes() {
    fit(srefnode, "srefnode", nsides, maxsides);
    for (int s = 1; s <= nsides; ++s) {
        // A side whose first cell is missing or out of range keeps 0, which matches no node.
        srefnode[s] = 0;
        int c = sidecells(s, 1);
        if (c < 1 || c > ncells) continue;
        // Finds the slot the side has in its first cell. If it is slot 2, kSideStart gives 3, so
        // the cell's third vertex becomes the reference node.
        for (int k = 1; k <= 3; ++k)
            if (sidix(c, k) == s) srefnode[s] = nodix(c, kSideStart[k]);
    }
    // Raised only after the whole array is filled, as load_element reads srefnode whenever this
    // flag is set.
    validsiderefs = true;
}

// Works for a source of either class: the entities and flags come from any CoreMesh, while a
// CompMesh also hands over its own arrays. A check_level of 0 skips the closing check.
void CompMesh::copy_mesh(const CoreMesh& source, int check_level) {
    TRACE_OWNED("CompMesh::copy_mesh", thread);
    // Taken before anything is copied, so check_mesh gets the level that held on entry.
    int debug_level = compmesh_debug;
    // The header brings the bases, the domain and the node scales with the entities.
    copy_header(source);
    splitnode.assign(source.splitnode);
    curved = source.curved;
    curveall = source.curveall;
    scaled = source.scaled;
    moving = source.moving;
    // The image partners come with the flag: is_image_pair reads them.
    has_images = source.has_images;
    if (has_images) nodeimage.assign(source.nodeimage);
    if (const auto* other = dynamic_cast<const CompMesh*>(&source)) copy_computational_arrays(*other);
    if (check_level != 0) check_mesh("MESH COPY", check_level, debug_level);
}

// The coefficient lists and the edge node lists are not among the arrays taken over here. A caller
// that needs a numbering on the copy must not count on this method for it.
void CompMesh::copy_computational_arrays(const CompMesh& source) {
    nodevel.assign(source.nodevel);
    measure.assign(source.measure);
    sideimage.assign(source.sideimage);
    jnodelist.assign(source.jnodelist);
    has_sideimages = source.has_sideimages;
}

// ---- per-entity arrays ----

void CompMesh::size_own_cell_arrays() {
    // Everything here is fitted to ncells and maxcells, so both must be up to date before the
    // call. The arrays from the reconnect_arrays test onwards exist only for reconnection, and the
    // circles and spheres only in their own dimension.
    fit(measure, "measure", ncells, maxcells);
    splitnode.set_name("splitnode");
    if (splitnode.length() != ncells || splitnode.capacity() < maxcells) splitnode.Resize(ncells, maxcells);
    fit_lists(cellcoflist, ncells, maxcells);
    if (!reconnect_arrays) return;
    fit_bits(revalcells, "revalcells", ncells, maxcells);
    fit_bits(relinkedcells, "relinkedcells", ncells, maxcells);
    if (dim == 2) {
        fit(refarea, "refarea", ncells, maxcells);
        if (circles.length() != ncells || circles.capacity() < maxcells) circles.create("circles", ncells, maxcells);
        if (xcircles.length() != ncells || xcircles.capacity() < maxcells)
            xcircles.create("xcircles", ncells, maxcells);
    }
    if (dim == 3 && (spheres.length() != ncells || spheres.capacity() < maxcells))
        spheres.create(ncells, maxcells, "spheres");
}

// The conditions here must agree with those of the methods that write the arrays: new_node and
// copy_node touch nodevel only when moving is set, which is also the only case in which it is
// sized.
void CompMesh::size_own_node_arrays() {
    if (moving) fit(nodevel, "nodevel", nnodes, maxnodes);
    fit_lists(nodecoflist, nnodes, maxnodes);
    if (dim == 3 && reconnect_arrays) {
        fit_bits(revalnodes, "revalnodes", nnodes, maxnodes);
        fit_bits(relinkednodes, "relinkednodes", nnodes, maxnodes);
    }
}

void CompMesh::size_own_side_arrays() {
    // Sized under the same flag that new_side tests before writing to it.
    if (has_sideimages) fit(sideimage, "sideimage", nsides, maxsides);
    fit_lists(sidecoflist, nsides, maxsides);
}

void CompMesh::size_own_leg_arrays() {
    fit_lists(legcoflist, nlegs, maxlegs);
    if (dim == 3 && reconnect_arrays) {
        fit_bits(revallinks, "revallinks", nlegs, maxlegs);
        fit_bits(relinkedlegs, "relinkedlegs", nlegs, maxlegs);
    }
}

// The base class goes first, because the own arrays are fitted to the counts and capacities it
// sets. The node, side and leg versions below keep the same order.
void CompMesh::more_cells(int n, int reserve) {
    CoreMesh::more_cells(n, reserve);
    size_own_cell_arrays();
}

void CompMesh::more_nodes(int n, int reserve) {
    CoreMesh::more_nodes(n, reserve);
    size_own_node_arrays();
}

void CompMesh::more_sides(int n, int reserve) {
    CoreMesh::more_sides(n, reserve);
    size_own_side_arrays();
}

void CompMesh::more_legs(int n, int reserve) {
    CoreMesh::more_legs(n, reserve);
    size_own_leg_arrays();
}

// ---- the kinds ----

LVector2& CompMesh::lists_of(int kind) {
    switch (kind) {
        case CofKind::Node: return nodecoflist;
        case CofKind::Side: return sidecoflist;
        case CofKind::Leg: return legcoflist;
        default: return cellcoflist;
    }
}

int CompMesh::count_of(int kind) const {
    switch (kind) {
        case CofKind::Node: return nnodes;
        case CofKind::Side: return nsides;
        case CofKind::Leg: return nlegs;
        default: return ncells;
    }
}

int CompMesh::capacity_of(int kind) const {
    switch (kind) {
        case CofKind::Node: return maxnodes;
        case CofKind::Side: return maxsides;
        case CofKind::Leg: return maxlegs;
        default: return maxcells;
    }
}

// The entity number is not checked against the count, so e has to be in range already.
bool CompMesh::entity_live(int kind, int e) const {
    switch (kind) {
        case CofKind::Node: return nodeflags[e] & NodeFlag::LIVE;
        case CofKind::Side: return sideflags[e] & SideFlag::LIVE;
        case CofKind::Leg: return legflags[e] & LegFlag::LIVE;
        default: return cellflags[e] & CellFlag::LIVE;
    }
}

// ---- creation, copies and deletion ----

void CompMesh::issue_coefficients(int kind, int entity) {
    // The lists must already reach the entity, which is why the new_ methods size their arrays
    // before calling this. With no numbering the table is empty and no coefficient is made.
    LVector2& lists = lists_of(kind);
    for (int k = 1; k <= lists.length(); ++k) lists[k][entity] = new_coeff(kind, k, entity);
}

// Clears the index and flag entries of the entity's coefficients but neither renumbers the others
// nor lowers meshdof, so a dead number stays behind as a gap.
void CompMesh::kill_coefficients(int kind, int entity) {
    LVector2& lists = lists_of(kind);
    for (int k = 1; k <= lists.length(); ++k) {
        if (entity > lists[k].length()) continue;
        int c = lists[k][entity];
        // A 0 marks a slot whose coefficient was moved away by move_coefficients; it owns nothing
        // that could be killed.
        if (c < 1 || c > meshdof) continue;
        ucofindex[c] = 0;
        ucofflags[c] = 0;
    }
}

// Hands the coefficients over instead of duplicating them. The numbers dst held before are
// overwritten without being killed, and dst must differ from src, or the zeroing would wipe what
// was just stored.
void CompMesh::move_coefficients(int kind, int dst, int src) {
    LVector2& lists = lists_of(kind);
    for (int k = 1; k <= lists.length(); ++k) {
        lists[k][dst] = lists[k][src];
        // Without this, deleting src afterwards would kill coefficients that now belong to dst.
        // With the 0, kill_coefficients passes over them.
        lists[k][src] = 0;
    }
}

int CompMesh::new_cell(int region) {
    // The base class supplies the number, then the arrays grow to include it, and only then are
    // the entries written and coefficients issued. The other three creation methods follow the
    // same steps.
    int c = CoreMesh::new_cell(region);
    size_own_cell_arrays();
    measure[c] = 0;
    splitnode[c].resize(0);
    if (reconnect_arrays && dim == 2) refarea[c] = 0;
    issue_coefficients(CofKind::Cell, c);
    return c;
}

// The joint and edge nodes of the boundary layout are made through this call, so if a numbering
// exists they receive their coefficients at once.
int CompMesh::new_node(const DPoint3& where, int bdid) {
    int n = CoreMesh::new_node(where, bdid);
    size_own_node_arrays();
    if (moving) nodevel[n] = DPoint3{};
    issue_coefficients(CofKind::Node, n);
    return n;
}

int CompMesh::new_side(int cell1, int cell2) {
    int s = CoreMesh::new_side(cell1, cell2);
    size_own_side_arrays();
    if (has_sideimages) sideimage[s] = 0;
    issue_coefficients(CofKind::Side, s);
    return s;
}

int CompMesh::new_leg(int cell1, int cell2) {
    int l = CoreMesh::new_leg(cell1, cell2);
    size_own_leg_arrays();
    issue_coefficients(CofKind::Leg, l);
    return l;
}

void CompMesh::copy_cell(int dst, int src) {
    CoreMesh::copy_cell(dst, src);
    // Unlike the measure and the other values, which are copied, the coefficients leave src.
    // Afterwards src still looks like a cell but owns no coefficients.
    move_coefficients(CofKind::Cell, dst, src);
    measure[dst] = measure[src];
    splitnode[dst].assign(splitnode[src]);
    if (!reconnect_arrays) return;
    if (dim == 2) {
        refarea[dst] = refarea[src];
        circles[dst] = circles[src];
    }
    if (dim == 3) spheres[dst] = spheres[src];
}

void CompMesh::copy_node(int dst, int src) {
    CoreMesh::copy_node(dst, src);
    move_coefficients(CofKind::Node, dst, src);
    if (moving) nodevel[dst] = nodevel[src];
}

void CompMesh::copy_side(int dst, int src) {
    CoreMesh::copy_side(dst, src);
    move_coefficients(CofKind::Side, dst, src);
    // src may lie beyond a sideimage that has not been brought to the current side count; dst then
    // keeps its entry.
    if (has_sideimages && src <= sideimage.length()) sideimage[dst] = sideimage[src];
}

void CompMesh::copy_leg(int dst, int src) {
    CoreMesh::copy_leg(dst, src);
    move_coefficients(CofKind::Leg, dst, src);
}

void CompMesh::delete_cell(int c) {
    CoreMesh::delete_cell(c);
    // The base class sees every number first, while the own arrays are touched only for numbers
    // within the cell count.
    if (c < 1 || c > ncells) return;
    kill_coefficients(CofKind::Cell, c);
    // The list of a deleted cell gives back its memory, and one that holds none is skipped.
    if (c <= splitnode.length() && splitnode[c].capacity() > 0) splitnode[c].release();
}

void CompMesh::delete_node(int n) {
    CoreMesh::delete_node(n);
    kill_coefficients(CofKind::Node, n);
}

void CompMesh::delete_side(int s) {
    CoreMesh::delete_side(s);
    kill_coefficients(CofKind::Side, s);
}

void CompMesh::delete_leg(int l) {
    CoreMesh::delete_leg(l);
    kill_coefficients(CofKind::Leg, l);
}

// ---- cells in Elements ----

void CompMesh::load_element(Element& element, int c) {
    // An Element set up for another mesh or solution basis is attached first, so that the sizes
    // and dof codes used below belong to this mesh.
    if (element.mesh != this || element.ubasis != ubasis) element.attach(*this);
    CoreMesh::load_element(element, c);
    element.clear_sources();
    // With no cell the Element is left attached but unloaded, without factors or coefficient
    // numbers.
    if (c <= 0) return;
    // Every factor starts positive, and only sides or legs that run against their reference
    // direction are turned below. Without valid reference nodes all stay positive.
    std::fill(std::begin(element.factors), std::end(element.factors), kCubicEdgeFactor);
    if (validsiderefs && dim == 2) {
        for (int k = 1; k <= 3; ++k) {
            int s = element.esidix[k];
            // Side 1 runs from vertex 2. If srefnode names that node the factor stays positive; a
            // neighbour that traverses the side from its other end gets the negative one, so both
            // cells read the shared coefficient in the same sense. factors counts from 0, the
            // sides from 1.
            if (s > 0 && srefnode[s] != element.enodix[kSideStart[k]]) element.factors[k - 1] = -kCubicEdgeFactor;
        }
    } else if (validlegrefs && dim == 3) {
        for (int k = 1; k <= 6; ++k) {
            // The same rule as for the sides, with lrefnode and all six legs of the tetrahedron.
            int l = element.elegix[k];
            if (l > 0 && lrefnode[l] != element.enodix[kLegStart[k]]) element.factors[k - 1] = -kCubicEdgeFactor;
        }
    }
    // Without a numbering there is nothing to gather, and the Element serves for geometry alone.
    if (nodecoflist.length() == 0) return;
    int filled = 0;
    // The basis lists its dofs as codes ended by 0. Each code gives the kind of entity, its local
    // number in the cell and which of that kind's lists holds the coefficient, and the order of
    // the codes is the order of ecofix.
    for (const int16_t* code = ubasis->dofs; code && *code; ++code) {
        int j = dof_code::index(*code);
        int local = dof_code::number(*code);
        const LVector2* lists = nullptr;
        int entity = 0;
        switch (dof_code::entity(*code)) {
            case dof_code::kVertex:
                lists = &nodecoflist;
                entity = element.enodix[local];
                break;
            case dof_code::kSide:
                lists = &sidecoflist;
                entity = element.esidix[local];
                break;
            case dof_code::kLeg:
                lists = &legcoflist;
                entity = element.elegix[local];
                break;
            case dof_code::kCell:
                lists = &cellcoflist;
                entity = c;
                break;
            default: continue;
        }
        // A dof whose list the numbering does not have takes no entry.
        if (j > lists->length() || entity < 1 || entity > (*lists)[j].length()) continue;
        // filled advances only when an entry is stored, so a skipped dof would shift all later
        // ones to the wrong places. The count test after the loop catches that.
        element.ecofix[++filled] = (*lists)[j][entity];
    }
    if (filled != element.ndof) exec_error("Coefficient list mismatch");
}

void CompMesh::append_element(int c, ElementList& list) {
    TRACE_OWNED("CompMesh::append_element", thread);
    // The new Element goes behind those already in the list, whose capacity is passed on
    // unchanged. The load_ methods below therefore set the capacity before they append.
    int i = list.count() + 1;
    list.resize(i, list.capacity());
    Element& element = list[i];
    element.attach(*this);
    load_element(element, c);
    // Must follow load_element, which fills in the coefficient numbers and clears the values
    // gathered for an earlier cell.
    element.gather_values(std::span<const DVector* const>(ucoflist.data(), ucoflist.size()), ucofnum);
}

void CompMesh::append_elements(const LVector& cells, ElementList& list) {
    for (int i = 1; i <= cells.length(); ++i) append_element(cells[i], list);
}

void CompMesh::load_cell_element(int c, ElementList& list) {
    list.resize(0, 1);
    append_element(c, list);
}

void CompMesh::load_cell_pair(int first, int second, ElementList& list) {
    // Empties the list and asks for room for both cells before the first is loaded. The first cell
    // ends up as entry 1 and the second as entry 2.
    list.resize(0, 2);
    append_element(first, list);
    append_element(second, list);
}

void CompMesh::load_elements(const LVector& cells, ElementList& list) {
    list.resize(0, cells.length());
    append_elements(cells, list);
}

// ---- hooks to the domain and the run ----

int CompMesh::side_boundary_tag(int c, int k) const {
    // Gives the periodic map of side k of cell c if the side lies on a periodic image, and 0 in
    // every other case: no domain or side lists, an interior side, or a boundary that is not an
    // image, such as the master.
    if (!domain || !validsides) return 0;
    int s = sidix(c, k);
    int id = s > 0 ? sbdid[s] : 0;
    if (id <= 0) return 0;
    // In 1D the boundary number of a side is that of a joint, in 2D that of an edge.
    if (dim == 1 && id <= domain->joints.count()) {
        const Joint& joint = domain->joints[id];
        return joint.pimage > 0 ? joint.pimage_map : 0;
    }
    if (dim == 2 && id <= domain->edges.count()) {
        const Edge& edge = domain->edges[id];
        return edge.pimage > 0 ? edge.pimage_map : 0;
    }
    return 0;   // the faces of 3D domains are not in this build
}

void CompMesh::test_interrupt() {
    // A mesh without a run has nothing to interrupt it, and the call does nothing.
    if (PDEData* r = run()) r->check_interrupt();
}

void CompMesh::pause_quit(const char* message, int allow_continue) {
    if (PDEData* r = run()) r->pause_quit(message, allow_continue != 0);
}

// The boundary rule of both node merges: a node on the boundary survives, and two
// boundary nodes are never merged.
int CoreMesh::merge_node_pair(int node, int other, LVector& cells, LVector& edge) {
    TRACE_OWNED("CoreMesh::merge_node_pair", thread);
    if (nodekind[other] != NodeKind::Interior && nodekind[node] != NodeKind::Interior) return 0;
    // After the test above at least one node is interior, and the swap makes sure that it is
    // other. With node 7 interior and other 3 on the boundary, the collapse is called with node 3
    // and other 7.
    if (nodekind[other] != NodeKind::Interior) std::swap(node, other);
    return collapse_edge(node, other, cells, edge);
}

int CompMesh::merge_node_pair2(int node, int other, int first_cell, int second_cell, LVector& cells) {
    TRACE_OWNED("CompMesh::merge_node_pair2", thread);
    if (nodekind[other] != NodeKind::Interior && nodekind[node] != NodeKind::Interior) return 0;
    if (nodekind[other] != NodeKind::Interior) std::swap(node, other);
    collapse_edge2(node, other, first_cell, second_cell, cells);
    // The survivor may be either argument because of the swap, so the caller has to go on with the
    // returned number. A 0 means the merge was refused.
    return node;
}

// ---- counts ----

int CompMesh::live_nodes() const {
    int live = 0;
    // Adding the masked flags gives a count only as long as LIVE is the bit of value 1, and the
    // same holds for live_cells. Deleted nodes keep their numbers, so the result can be below
    // nnodes.
    for (int n = 1; n <= nnodes; ++n) live += nodeflags[n] & NodeFlag::LIVE;
    return live;
}

int CompMesh::live_cells() const {
    int live = 0;
    for (int c = 1; c <= ncells; ++c) live += cellflags[c] & CellFlag::LIVE;
    return live;
}

// ---- report columns ----

namespace {

// The "%*s" of a heading, given a single blank, spans the columns of the lists after
// the first.
int coefficient_heading(FILE* file, const char* head, const LVector2& lists) {
    // Three lists give a width of 14; one list gives 0, where the blank still takes a column. The
    // max matters for an empty table, since -7 would be read as a left-justified width of 7.
    return std::fprintf(file, "%s%*s", head, std::max(7 * lists.length() - 7, 0), " ");
}

int coefficient_row(FILE* file, const LVector2& lists, int e, const char* format) {
    int width = std::fprintf(file, "|");
    // An entity beyond the end of a list prints as 0, so the row keeps its columns.
    for (int k = 1; k <= lists.length(); ++k)
        width += std::fprintf(file, format, e <= lists[k].length() ? lists[k][e] : 0);
    return width;
}

}  // namespace

// Called once with header set for the headings and then for each cell. Both ways it returns the
// number of characters written, and both test the same arrays so that headings and columns
// correspond.
int CompMesh::print_cell_extra(FILE* file, int c, bool header) {
    int width = 0;
    if (header) {
        if (cellcoflist.length() > 0) width += coefficient_heading(file, "| Coef ", cellcoflist);
        if (refarea.length() > 0) width += std::fprintf(file, "|  RefArea   ");
        return width;
    }
    if (cellcoflist.length() > 0) width += coefficient_row(file, cellcoflist, c, "%7d");
    if (refarea.length() > 0) {
        BString area;
        format_number_default(area, c <= refarea.length() ? refarea[c] : 0);
        width += std::fprintf(file, " | %10s", area.c_str());
    }
    return width;
}

int CompMesh::print_node_extra(FILE* file, int n, bool header) {
    int width = 0;
    if (header) {
        if (nodeimage.length() > 0) width += std::fprintf(file, "|  image ");
        return width + coefficient_heading(file, "| Coef ", nodecoflist);
    }
    if (nodeimage.length() > 0 && n <= nodeimage.length()) width += std::fprintf(file, "| %7d", nodeimage[n]);
    return width + coefficient_row(file, nodecoflist, n, "%7d");
}

void CompMesh::print_nodes_extra(FILE*) { TRACE_OWNED("CompMesh::print_nodes_extra", thread); }

int CompMesh::print_side_extra(FILE* file, int s, bool header) {
    int width = 0;
    if (header) {
        if (sideimage.length() > 0) width += std::fprintf(file, "| image ");
        return width + coefficient_heading(file, "| Coef ", sidecoflist);
    }
    if (sideimage.length() > 0) width += std::fprintf(file, "| %5d ", s <= sideimage.length() ? sideimage[s] : 0);
    return width + coefficient_row(file, sidecoflist, s, "%7d");
}

int CompMesh::print_leg_extra(FILE* file, int l, bool header) {
    if (header) return coefficient_heading(file, "|  Coef ", legcoflist);
    return coefficient_row(file, legcoflist, l, "%7d ");
}

void CompMesh::print_extra(FILE* file, const char* title) {
    TRACE_OWNED("CompMesh::print_extra", thread);
    // Everything below is read through the domain, so a mesh without one prints nothing here.
    if (!domain) return;
    domain->print_domain(file, title, "");
    // The node lists are those that grid_edges fills, one for each edge of the domain.
    for (int e = 1; e <= enodelist.length(); ++e) print_edgenodes(file, e, title);
    if (domain->periodic_count() > 0) {
        std::fputs("\nPERIODIC RECORDS\n", file);
        for (int map = 1; map <= domain->periodic_count(); ++map) {
            std::fprintf(file, "%d:", map);
            domain->print_periodic_map(file, map);
            std::fputc('\n', file);
        }
    }
    if (report_flags::flush()) std::fflush(file);
}

void CompMesh::print_sizes(const char* label) const {
    FILE* file = find_thread_context(thread)->error_file;
    if (!file) return;
    // Paired figures are the count and the capacity, single ones the length of an array; KINDEX is
    // the length of nbdid. The arguments must stay in the order of the labels.
    std::fprintf(file, "SIZES(%s): NODES(%d,%d) NCELLS(%d,%d) POS(%d) NODEFLAGS(%d) NODEKIND(%d) KINDEX(%d) CELLFLAGS(%d) CELLREG(%d) \n",
                 label ? label : "", nnodes, maxnodes, ncells, maxcells, pos.length(), nodeflags.length(),
                 nodekind.length(), nbdid.length(), cellflags.length(), cellreg.length());
    // These four are matrices with a row for each cell, so the rows are reported.
    std::fprintf(file, "      NODIX(%d) NABOR(%d) SIDIX(%d) LEGIX(%d)\n", nodix.rows(), nabor.rows(), sidix.rows(),
                 legix.rows());
    std::fprintf(file, "      sideimage(%d) SCALE(%d) CELLMAT(%d) SPLITNODE(%d) MEASURE(%d) \n", sideimage.length(),
                 nodescale.length(), cellmat.length(), splitnode.length(), measure.length());
}
