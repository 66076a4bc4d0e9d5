// The coefficient numbering of CompMesh: issuing numbers with the value vectors growing
// in chunks, the first numbering of a mesh, the renumbering for a new basis, the local
// dofs of entities, the numbers on a side or leg, the values of new dofs after a split,
// and the debug prints of the numbering.
#include <algorithm>

#include "baselib/containers/dof_code.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"

namespace {

constexpr int kIndexShift = 6;
constexpr int kDegreeShift = 8;
constexpr int kCellBit = 0x4000;
constexpr int kHighestDegree = 3;
// A point of a new dof inside an old cell by the locator's test; outside every old cell
// by more than the limit, the sample is only an extrapolation.
constexpr double kInsideTolerance = 0.001;
constexpr double kOutsideLimit = -0.1;
// The first local vertex of each side (2D) and leg (3D): the orientation reference.
constexpr int kSideStart[4] = {0, 2, 3, 1};
constexpr int kLegStart[7] = {0, 2, 3, 1, 4, 4, 4};

int round_up(int64_t value, int chunk) { return static_cast<int>((value + chunk - 1) / chunk * chunk); }

// The dofs per entity of a kind in a basis.
int dofs_per(const BasisDesc& basis, int kind) {
    switch (kind) {
        case CofKind::Node: return basis.nodec;
        case CofKind::Side: return basis.sidec;
        case CofKind::Leg: return basis.legc;
        default: return basis.cellc;
    }
}

// Whether the mask selects the entity of a dof code.
bool selected(int16_t code, int mask) {
    int number = dof_code::number(code);
    switch (dof_code::entity(code)) {
        case dof_code::kVertex: return mask & (1 << (number - 1));
        case dof_code::kSide: return mask & (1 << (number + 3));
        case dof_code::kLeg: return mask & (1 << (number + 7));
        case dof_code::kCell: return mask & kCellBit;
        default: return false;
    }
}

// "N1a": the kind letter, the local entity and a for the entity's first dof.
std::string dof_label(int16_t code) {
    static constexpr char kLetters[] = ".NSLC";
    int entity = dof_code::entity(code);
    return format_text("%c%d%c", kLetters[entity <= 4 ? entity : 0], dof_code::number(code),
                       dof_code::index(code) == 1 ? 'a' : 'b');
}

// The first old element whose cell holds the point; else the one the point lies least
// far outside of, the sample then unsound when that is more than the limit. An empty
// range takes the list's first element, unsound. The chosen element's locator is left
// at the point.
Element* choose_old_element(ElementList& old_elements, int first, int last, const DPoint3& point, bool& sound) {
    int nearest_at = 0;
    double nearest = 0;
    for (int j = first; j <= last; ++j) {
        Locator& locator = old_elements[j].locator;
        if (locator.localize_inside(point, kInsideTolerance)) return &old_elements[j];
        double m = locator.min_coordinate(old_elements[j].dim);
        if (nearest_at == 0 || m > nearest) nearest_at = j, nearest = m;
    }
    if (nearest_at == 0 || nearest < kOutsideLimit) sound = false;
    if (nearest_at > 0) return &old_elements[nearest_at];
    if (old_elements.capacity() == 0) return nullptr;
    old_elements[1].locator.localize(point);
    return &old_elements[1];
}

// sum of basis[i] * values[i], i = 1..n, in that order (as Locator::interpolate sums).
double dot_values(const DVector& basis, const DVector& values, int n) {
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += basis[i] * values[i];
    return sum;
}

// The live entities of a kind.
int live_entities(const CompMesh& mesh, int kind) {
    int live = 0;
    switch (kind) {
        case CofKind::Node: return mesh.live_nodes();
        case CofKind::Cell: return mesh.live_cells();
        case CofKind::Side:
            for (int s = 1; s <= mesh.nsides; ++s) live += mesh.sideflags[s] & SideFlag::LIVE;
            return live;
        default:
            for (int l = 1; l <= mesh.nlegs; ++l) live += mesh.legflags[l] & LegFlag::LIVE;
            return live;
    }
}

// The numbers a basis gives the live entities of the mesh.
int dof_total(const CompMesh& mesh, const BasisDesc& basis) {
    int64_t total = 0;
    for (int kind : {CofKind::Node, CofKind::Cell, CofKind::Side, CofKind::Leg})
        if (kind != CofKind::Leg || mesh.nlegs > 0) total += int64_t{live_entities(mesh, kind)} * dofs_per(basis, kind);
    return static_cast<int>(total);
}

// Room for count numbers, with the capacity and chunk that issuing them one by one
// would reach (growth: whole chunks at least one chunk more, the chunk doubled once 32
// chunks no longer cover the capacity): a whole numbering copies the value vectors
// once, not once a chunk.
void reserve_numbers(CompMesh& mesh, int count) {
    if (count <= mesh.coefficient_capacity) return;
    int& capacity = mesh.coefficient_capacity;
    int& chunk = mesh.coefficient_chunk;
    while (capacity < count) {
        capacity = round_up(int64_t{capacity} + chunk, chunk);
        if (int64_t{CompMesh::kChunksBeforeDoubling} * chunk < capacity) chunk *= 2;
    }
    for (DVector* slot : mesh.ucoflist) slot->resize(slot->length(), capacity);
    mesh.ucofflags.resize(mesh.ucofflags.length(), capacity);
    mesh.ucofindex.resize(mesh.ucofindex.length(), capacity);
}

}  // namespace

// ---- issuing numbers ----

int CompMesh::ucof_degree(int kind, int index) const {
    for (const int16_t* code = ubasis->dofs; code && *code; ++code)
        if (dof_code::entity(*code) == kind && dof_code::index(*code) == index) return dof_code::degree(*code);
    return 0;
}

// growth: past the capacity, whole chunks at least one chunk more
void CompMesh::grow_value_vectors(int n) { reserve_numbers(*this, n); }

int CompMesh::new_coeff(int kind, int index, int entity) {
    int n = ++meshdof;
    if (n > coefficient_capacity) grow_value_vectors(n);
    // Storage left by an earlier, longer numbering may still hold a value. A vector
    // linked after the numbering, without the spare room, gets the whole capacity at
    // once instead of a copy of itself for every new number.
    for (DVector* slot : ucoflist) {
        slot->resize(n, coefficient_capacity);
        (*slot)[n] = 0;
    }
    ucofflags.resize(n);
    ucofindex.resize(n);
    ucofflags[n] = static_cast<int16_t>(kind | index << kIndexShift | ucof_degree(kind, index) << kDegreeShift);
    ucofindex[n] = entity;
    return n;
}

void CompMesh::free_coeff(int number) {
    if (number < 1 || number > meshdof) return;
    ucofflags[number] = 0;
    ucofindex[number] = 0;
}

// ---- the first numbering ----

// The lists of a kind, one per dof, sized to the entities; every live entity takes the
// next numbers, one dof index after the other; dead ones hold none.
void CompMesh::number_kind(int kind, int dofs) {
    LVector2& lists = lists_of(kind);
    int count = count_of(kind);
    lists.Resize(dofs, 0);
    for (int k = 1; k <= dofs; ++k) {
        lists[k].set_name(lists.name());
        lists[k].resize(count, capacity_of(kind));
    }
    for (int e = 1; e <= count; ++e) {
        bool live = entity_live(kind, e);
        for (int k = 1; k <= dofs; ++k) lists[k][e] = live ? new_coeff(kind, k, e) : 0;
    }
}

void CompMesh::build_coefficients() {
    TRACE_OWNED("CompMesh::build_coefficients", thread);
    if (coefficients_built) return;
    meshdof = 0;
    reserve_numbers(*this, dof_total(*this, *ubasis));
    number_kind(CofKind::Node, ubasis->nodec);
    number_kind(CofKind::Cell, ubasis->cellc);
    number_kind(CofKind::Side, ubasis->sidec);
    if (nlegs > 0) number_kind(CofKind::Leg, ubasis->legc);
    coefficient_capacity = round_up(meshdof, coefficient_chunk);
    for (DVector* slot : ucoflist) {
        slot->set_name("ucof");
        slot->resize(meshdof, coefficient_capacity);
        slot->fill(0);
    }
    coefficients_built = true;
}

int CompMesh::coefficient_total() const { return ubasis ? dof_total(*this, *ubasis) : 0; }

// ---- a new basis ----

void CompMesh::convert_kind(int kind, const LVector2& old_lists, int old_dofs, int new_dofs,
                            const std::vector<DVector>& old_values) {
    LVector2& lists = lists_of(kind);
    int count = count_of(kind);
    int kept = std::min({old_dofs, new_dofs, old_lists.length()});
    lists.Resize(new_dofs, 0);
    for (int k = 1; k <= new_dofs; ++k) {
        lists[k].set_name(lists.name());
        lists[k].resize(count, capacity_of(kind));
    }
    for (int e = 1; e <= count; ++e) {
        bool live = entity_live(kind, e);
        for (int k = 1; k <= new_dofs; ++k) lists[k][e] = live ? new_coeff(kind, k, e) : 0;
        if (!live) continue;
        for (int k = 1; k <= kept; ++k) {
            int from = e <= old_lists[k].length() ? old_lists[k][e] : 0;
            int to = lists[k][e];
            for (size_t i = 0; i < ucoflist.size(); ++i)
                if (from >= 1 && from <= old_values[i].length()) (*ucoflist[i])[to] = old_values[i][from];
        }
    }
}

void CompMesh::convert_coefficients(const BasisDesc& old_basis, const BasisDesc& new_basis) {
    TRACE_OWNED("CompMesh::convert_coefficients", thread);
    LVector2 xnodecof, xcellcof, xsidecof, xlegcof;
    xnodecof.set_name("xnodecof");
    xcellcof.set_name("xcellcof");
    xsidecof.set_name("xsidecof");
    xlegcof.set_name("xlegcof");
    xnodecof.assign(nodecoflist);
    xcellcof.assign(cellcoflist);
    xsidecof.assign(sidecoflist);
    xlegcof.assign(legcoflist);
    std::vector<DVector> xcof(ucoflist.size());
    for (size_t i = 0; i < ucoflist.size(); ++i) {
        xcof[i].set_name("xcof");
        xcof[i].assign(*ucoflist[i]);
    }
    if (gauge) gauge->start("Convert Basis", 4);
    meshdof = 0;
    reserve_numbers(*this, dof_total(*this, new_basis));
    struct Step {
        int kind;
        const LVector2& old_lists;
    };
    const Step steps[] = {{CofKind::Node, xnodecof}, {CofKind::Cell, xcellcof}, {CofKind::Side, xsidecof}};
    for (const Step& step : steps) {
        convert_kind(step.kind, step.old_lists, dofs_per(old_basis, step.kind), dofs_per(new_basis, step.kind), xcof);
        if (gauge) gauge->increment(1);
    }
    if (nlegs > 0) convert_kind(CofKind::Leg, xlegcof, old_basis.legc, new_basis.legc, xcof);
    if (gauge) gauge->increment(1);
}

// ---- local dofs ----

int CompMesh::select_dofs(LVector& list, int mask, int highest_degree) const {
    list.resize(0);
    int i = 0;
    for (const int16_t* code = ubasis->dofs; code && *code; ++code) {
        ++i;
        if (dof_code::degree(*code) <= highest_degree && selected(*code, mask)) list.push(i);
    }
    return list.length();
}

const RefPoint& CompMesh::dof_coefficient(int a, int c, const BasisDesc* basis, int* flipped) const {
    const BasisDesc& b = basis ? *basis : *ubasis;
    if (flipped) *flipped = 0;
    int16_t code = b.dofs[a - 1];
    if (nodecoflist.length() > 0 && dof_code::antisymmetric(code)) {
        int k = dof_code::number(code);
        bool reversed = false;
        switch (dof_code::entity(code)) {
            case dof_code::kSide: reversed = validsiderefs && nodix(c, kSideStart[k]) != srefnode[sidix(c, k)]; break;
            case dof_code::kLeg: reversed = validlegrefs && nodix(c, kLegStart[k]) != lrefnode[legix(c, k)]; break;
            default: exec_error("Bad alternate coefficient type");
        }
        if (reversed) {
            if (flipped) *flipped = 1;
            return (*b.flipped)[a];
        }
    }
    return (*b.nodes)[a];
}

void CompMesh::side_coefficients(LVector& list, int c, int k) {
    list.resize(0);
    side_nodes(snodes, c, k);
    for (int n : snodes)
        for (int j = 1; j <= nodecoflist.length(); ++j) list.push(nodecoflist[j][n]);
    int s = sidix(c, k);
    for (int j = 1; j <= sidecoflist.length(); ++j) list.push(sidecoflist[j][s]);
    if (dim != 3) return;
    face_legs(slegs, c, k);
    for (int l : slegs)
        for (int j = 1; j <= legcoflist.length(); ++j) list.push(legcoflist[j][l]);
}

void CompMesh::leg_coefficients(LVector& list, int c, int k) {
    list.resize(0);
    int p, q;
    cell_leg_vertices(p, q, c, k);
    for (int n : {p, q})
        for (int j = 1; j <= nodecoflist.length(); ++j) list.push(nodecoflist[j][n]);
    int l = legix(c, k);
    for (int j = 1; j <= legcoflist.length(); ++j) list.push(legcoflist[j][l]);
}

// ---- values of new dofs ----

bool CompMesh::interpolate_split(const LVector& cells, const LVector& masks, DVector& measures,
                                 ElementList& old_elements, int old_element, int old_last) {
    TRACE_OWNED("CompMesh::interpolate_split", thread);
    int slots = static_cast<int>(ucoflist.size());
    vslices.resize_all(slots, ubasis_ndof);
    measures.resize(cells.length());
    int first = old_element > 0 ? old_element : 1;
    int last = old_element > 0 ? std::max(old_element, old_last) : old_elements.count();
    auto sources = std::span<const DVector* const>(ucoflist.data(), ucoflist.size());
    auto targets = std::span<DVector* const>(ucoflist.data(), ucoflist.size());
    Element& element = scratch_element();
    bool sound = true;
    for (int i = 1; i <= cells.length(); ++i) {
        select_dofs(dof_selection, masks[i], kHighestDegree);
        load_element(element, cells[i]);
        measures[i] = element.cell_area(dim);
        if (dof_selection.length() == 0) continue;
        element.gather_values(sources, ucofnum);
        for (int a : dof_selection) {
            DPoint3 point;
            element.map_point(point, (*ubasis->nodes)[a].coord);
            // The choice leaves the chosen element's locator at the point; only the
            // basis values are needed there.
            Element* chosen = choose_old_element(old_elements, first, last, point, sound);
            if (!chosen) continue;
            chosen->locator.basis_values_at(point_basis);
            for (int k = 1; k <= slots; ++k) vslices[k][a] = dot_values(point_basis, chosen->values[k], chosen->ndof);
        }
        element.load_rhs(vslices, dof_selection);
        element.scatter_values(targets, ucofnum);
    }
    return sound;
}

void CompMesh::store_coefficient_values(std::span<DVector* const> slots, int number, const DVector& values) {
    for (size_t i = 0; i < slots.size(); ++i) (*slots[i])[number] = values[static_cast<int>(i) + 1];
}

// ---- debug prints ----

void CompMesh::print_coefficients(FILE* file) const {
    nodecoflist.print(file, "NODECOF", 7, 10);
    cellcoflist.print(file, "CELLCOF", 7, 10);
    sidecoflist.print(file, "SIDECOF", 7, 10);
    legcoflist.print(file, "LEGCOF", 7, 10);
    std::fprintf(file, "\n %d COEFFICIENTS\n", meshdof);
    for (int n = 1; n <= meshdof; ++n) {
        int flags = static_cast<uint16_t>(ucofflags[n]);
        bool dead = ucofflags[n] <= 0;
        int kind = flags & 7;
        std::fprintf(file, " %6d: %s%c %6d.%d  ", n, kCofKindNames[kind <= CofKind::Cell ? kind : 0], dead ? '*' : ' ',
                     ucofindex[n], (flags >> kIndexShift) & 3);
        if (n % 5 == 0) std::fputc('\n', file);
    }
    if (meshdof % 5 != 0) std::fputc('\n', file);
}

void CompMesh::print_dofs(FILE* file, int mask, int highest_degree) const {
    LVector list;
    select_dofs(list, mask, highest_degree);
    for (int a : list) std::fprintf(file, "%s ", dof_label(ubasis->dofs[a - 1]).c_str());
    std::fputc('\n', file);
}

void CompMesh::print_cell_dofs(FILE* file, const LVector& cells, const LVector& masks, int highest_degree) const {
    for (int i = 1; i <= cells.length(); ++i) {
        std::fprintf(file, "Cell %d ", cells[i]);
        print_dofs(file, masks[i], highest_degree);
        std::fflush(file);
    }
}

void CompMesh::dof_labels(BStringVector& labels, int mask, int highest_degree) const {
    labels.resize(0, 0);
    LVector list;
    select_dofs(list, mask, highest_degree);
    for (int a : list) labels.push_text(dof_label(ubasis->dofs[a - 1]).c_str());
}
