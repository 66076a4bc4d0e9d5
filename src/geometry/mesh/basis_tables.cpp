/*
 * Describes the hierarchical bases as static records and works out where each of their dofs sits
 * on the reference cell. Initialisation walks the records, turns each list of dof codes into two
 * position tables, plain and flipped, and hangs these on the record; the shared reference points
 * are then copied out of the finished tables. Freeing empties the tables and clears the pointers,
 * so positions can be read through a record only between the two calls.
 */
#include "geometry/mesh/basis_tables.h"

#include <algorithm>
#include <utility>

#include "baselib/containers/dof_code.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"

namespace {

using dof_code::make;

// The dof codes of one kind of entity, by local number (degree, index, flag fixed).
constexpr int16_t N(int k) { return make(dof_code::kVertex, k, 1, 1); }
constexpr int16_t S2(int k) { return make(dof_code::kSide, k, 1, 2); }         // quadratic side
constexpr int16_t S3A(int k) { return make(dof_code::kSide, k, 2, 3, true); }  // cubic side, antisymmetric
// In 3D a side is a face: basis_edge_ends accepts sides only in 2D, so this code falls through to
// the bubble case.
constexpr int16_t F3(int k) { return make(dof_code::kSide, k, 1, 3); }         // cubic face bubble
constexpr int16_t L2(int k) { return make(dof_code::kLeg, k, 1, 2); }          // quadratic leg
constexpr int16_t L3A(int k) { return make(dof_code::kLeg, k, 2, 3, true); }   // cubic leg, antisymmetric
constexpr int16_t C2 = make(dof_code::kCell, 1, 1, 2);                         // quadratic line interior
// On a line, C3(2) has edge ends and is placed as a cubic edge dof; on a triangle, C3(1) has none
// and lands on the centroid.
constexpr int16_t C3(int index) { return make(dof_code::kCell, 1, index, 3); }  // cubic interior

// Dof order of each kind; keep in step with the rows of basis_descs.
constexpr int16_t kLine2[] = {N(1), N(2), 0};
// Within a dimension each longer list begins with the shorter one, so a dof keeps its number when
// the order is raised.
constexpr int16_t kLine3[] = {N(1), N(2), C2, 0};
constexpr int16_t kLine4[] = {N(1), N(2), C2, C3(2), 0};
constexpr int16_t kTri3[] = {N(1), N(2), N(3), 0};
constexpr int16_t kTri6[] = {N(1), N(2), N(3), S2(1), S2(2), S2(3), 0};
constexpr int16_t kTri9[] = {N(1), N(2), N(3), S2(1), S2(2), S2(3), S3A(1), S3A(2), S3A(3), 0};
constexpr int16_t kTri10[] = {N(1), N(2), N(3), S2(1), S2(2), S2(3), S3A(1), S3A(2), S3A(3), C3(1), 0};
constexpr int16_t kTet4[] = {N(1), N(2), N(3), N(4), 0};
constexpr int16_t kTet10[] = {N(1), N(2), N(3), N(4), L2(1), L2(2), L2(3), L2(4), L2(5), L2(6), 0};
// The faces must stay at places 17 to 20, after 4 vertices, 6 quadratic and 6 cubic leg dofs:
// fill_reference_tables reads them by that offset.
constexpr int16_t kTet20[] = {N(1),   N(2),   N(3),   N(4),   L2(1),  L2(2),  L2(3),  L2(4),  L2(5),  L2(6),  L3A(1),
                              L3A(2), L3A(3), L3A(4), L3A(5), L3A(6), F3(1), F3(2), F3(3), F3(4), 0};

PointTable node_tables[kBasisKinds];
PointTable flipped_tables[kBasisKinds];

// The reference position of one dof (flipped: an antisymmetric dof mirrored along its
// edge): a vertex is its unit point, a quadratic edge dof the edge midpoint, a cubic
// edge dof the point one third from the edge's end, a cell or face dof the centroid.
RefPoint dof_position(const BasisDesc& basis, int16_t code, bool flipped) {
    RefPoint point;
    int dim = basis.dim;
    int number = dof_code::number(code);
    if (dof_code::entity(code) == dof_code::kVertex) {
        point.coord[number - 1] = 1;
        return point;
    }
    int a, b;
    if (basis_edge_ends(dim, code, a, b)) {
        bool cubic = dof_code::degree(code) == 3;
        // Swapping the ends moves the point from (1/3, 2/3) to (2/3, 1/3) on the edge, where
        // La·Lb·(Lb − La) changes from 2/27 to −2/27. Symmetric dofs get the same point in both
        // tables.
        if (flipped && dof_code::antisymmetric(code)) std::swap(a, b);
        point.coord[a - 1] = cubic ? 1.0 / 3 : 0.5;
        point.coord[b - 1] = cubic ? 2.0 / 3 : 0.5;
        return point;
    }
    // A bubble: the centroid of the cell (2D) or of the face opposite vertex number (3D).
    for (int k = 1; k <= dim + 1; ++k)
        if (dim != 3 || k != number) point.coord[k - 1] = 1.0 / 3;
    // For face 2 of a tetrahedron this is (1/3, 0, 1/3, 1/3), where the product of three
    // coordinates times 27 is 1.
    return point;
}

// The id picks the storage, so it must be a valid index before this runs. Both tables are numbered
// from 1, while dofs is a plain array from 0.
void fill_positions(BasisDesc& basis) {
    if (basis.id > basis_id::tet20) exec_error("ILLEGAL BASIS SELECTOR.");
    basis.nodes = &node_tables[basis.id];
    basis.flipped = &flipped_tables[basis.id];
    basis.nodes->create(basis.ndof, basis.ndof);
    basis.flipped->create(basis.ndof, basis.ndof);
    for (int i = 1; i <= basis.ndof; ++i) {
        int16_t code = basis.dofs[i - 1];
        (*basis.nodes)[i] = dof_position(basis, code, false);
        (*basis.flipped)[i] = dof_position(basis, code, true);
    }
}

RefPoint ref_point(double p, double q, double r, double s) { return RefPoint{{p, q, r, s}, 0}; }

// Needs the nodes of tri6, tet10 and tet20 already filled, since their pointers are null before
// that.
void fill_reference_tables() {
    for (int k = 1; k <= 4; ++k) {
        ref_vertices[k] = RefPoint{};
        ref_vertices[k].coord[k - 1] = 1;
    }
    // The offsets skip the dofs listed earlier: 3 vertices here, 4 for the legs, 16 for the faces.
    for (int k = 1; k <= 3; ++k) ref_side_midpoints[k] = (*basis_descs[basis_id::tri6].nodes)[3 + k];
    for (int k = 1; k <= 6; ++k) ref_leg_midpoints[k] = (*basis_descs[basis_id::tet10].nodes)[4 + k];
    for (int k = 1; k <= 4; ++k) ref_face_centroids[k] = (*basis_descs[basis_id::tet20].nodes)[16 + k];
    // Indexed by dimension: line, triangle, tetrahedron.
    ref_centroids[1] = ref_point(0.5, 0.5, 0, 0);
    ref_centroids[2] = ref_point(1.0 / 3, 1.0 / 3, 1.0 / 3, 0);
    ref_centroids[3] = ref_point(0.25, 0.25, 0.25, 0.25);
}

// Tables are looked up by id, so a record out of its place would fill or free another basis's
// storage.
void check_record(const BasisDesc& basis, int index) {
    if (basis.id != index) exec_error("Basis Table mismatch");
}

}  // namespace

// ---- the static tables ----

// id, dim, ord, nlin, ndof, nodec, sidec, legc, cellc, codes, name
BasisDesc basis_descs[kBasisKinds] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, "no_basis", nullptr, nullptr},
    {1, 1, 1, 1, 2, 1, 0, 0, 0, kLine2, "line2", nullptr, nullptr},
    {2, 1, 2, 2, 3, 1, 0, 0, 1, kLine3, "line3", nullptr, nullptr},
    {3, 1, 3, 3, 4, 1, 0, 0, 2, kLine4, "line4", nullptr, nullptr},
    {4, 2, 1, 1, 3, 1, 0, 0, 0, kTri3, "tri3", nullptr, nullptr},
    {5, 2, 2, 4, 6, 1, 1, 0, 0, kTri6, "tri6", nullptr, nullptr},
    {6, 2, 3, 9, 9, 1, 2, 0, 0, kTri9, "tri9", nullptr, nullptr},
    {7, 2, 3, 9, 10, 1, 2, 0, 1, kTri10, "tri10", nullptr, nullptr},
    {8, 3, 1, 1, 4, 1, 0, 0, 0, kTet4, "tet4", nullptr, nullptr},
    {9, 3, 2, 8, 10, 1, 0, 1, 0, kTet10, "tet10", nullptr, nullptr},
    {10, 3, 3, 23, 20, 1, 1, 2, 0, kTet20, "tet20", nullptr, nullptr},
};

// Row is the dimension, column the order: [3][2] gives tet10, and basis_ndof holds its 10 dofs at
// the same indices. The cubic triangle chosen here is tri10, not tri9.
const uint8_t basis_table[4][4] = {
    {basis_id::no_basis, basis_id::no_basis, basis_id::no_basis, basis_id::no_basis},
    {basis_id::no_basis, basis_id::line2, basis_id::line3, basis_id::line4},
    {basis_id::no_basis, basis_id::tri3, basis_id::tri6, basis_id::tri10},
    {basis_id::no_basis, basis_id::tet4, basis_id::tet10, basis_id::tet20},
};
const uint8_t basis_ndof[4][4] = {{0, 0, 0, 0}, {0, 2, 3, 4}, {0, 3, 6, 10}, {0, 4, 10, 20}};
const uint8_t linear_basis[4] = {basis_id::no_basis, basis_id::line2, basis_id::tri3, basis_id::tet4};
const uint8_t quadratic_basis[4] = {basis_id::no_basis, basis_id::line3, basis_id::tri6, basis_id::tet10};

// Slot 0 is unused in these arrays, hence one element more than there are points.
RefPoint ref_vertices[5];
RefPoint ref_leg_midpoints[7];
RefPoint ref_face_centroids[5];
RefPoint ref_side_midpoints[4];
RefPoint ref_centroids[4];

// ---- PointTable ----

void PointTable::create(int count, int capacity) {
    count_ = count;
    capacity_ = std::max(count, capacity);
    // One extra element lets points be numbered from 1 to capacity_. Earlier contents are always
    // dropped, and a capacity of zero holds no array.
    points_.reset(capacity_ > 0 ? new RefPoint[capacity_ + 1]() : nullptr);
}

// Growing does not copy: with capacity 10, a resize to 12 starts from fresh points, whereas a
// resize to 6 keeps the array and its contents.
void PointTable::resize(int count, int capacity) {
    int needed = std::max(count, capacity);
    if (needed > capacity_) {
        points_.reset(new RefPoint[needed + 1]());
        capacity_ = needed;
    }
    count_ = count;
}

void PointTable::destruct() {
    points_.reset();
    count_ = 0;
    capacity_ = 0;
}

// ---- building and freeing ----

void init_basis_tables() {
    TRACE("init_basis_tables");
    for (int id = 1; id < kBasisKinds; ++id) {
        check_record(basis_descs[id], id);
        fill_positions(basis_descs[id]);
    }
    // Comes last because it reads the tables filled by the loop.
    fill_reference_tables();
}

// The null tests and cleared pointers let this run twice, or before initialisation. The ref_
// arrays hold copies and keep their values.
void free_basis_tables() {
    TRACE("free_basis_tables");
    for (int id = 1; id < kBasisKinds; ++id) {
        BasisDesc& basis = basis_descs[id];
        check_record(basis, id);
        if (basis.nodes) basis.nodes->destruct();
        if (basis.flipped) basis.flipped->destruct();
        basis.nodes = nullptr;
        basis.flipped = nullptr;
    }
}

// ---- print ----

void BasisDesc::print(FILE* file, const char* prefix) const {
    std::fprintf(file, "%s BASIS %d %s\n", prefix ? prefix : "", id, name);
    std::fprintf(file, "Dim=%d Ord=%d Nlin=%d Ndof=%d Nodec=%d Sidec=%d Legc=%d Cellc=%d\n", dim, ord, nlin, ndof,
                 nodec, sidec, legc, cellc);
    // The no_basis record has no codes and prints only its header.
    if (!dofs) return;
    // Stops at the terminating 0 rather than at ndof; the printed index starts at 0, one below the
    // dof's number in the position tables.
    for (int i = 0; dofs[i] != 0; ++i) {
        std::fprintf(file, "%d ", i);
        print_dof_code(file, dofs[i]);
        std::fputc('\n', file);
    }
    std::fputc('\n', file);
}
