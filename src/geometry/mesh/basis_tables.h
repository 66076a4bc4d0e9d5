// The finite-element bases of the mesh: eleven basis descriptors (BasisDesc) of the
// line, triangle and tetrahedron of orders 1 to 3, the reference position of every
// degree of freedom, the (dimension, order) selection tables and the basis functions
// with their derivatives up to third order.
//
// The bases are hierarchical: every basis starts with its vertex dofs (the barycentric
// coordinates), then come the quadratic dofs (4·La·Lb on an edge), then the cubic ones
// (c·La·Lb·(Lb − La) on an edge, 27·p·q·r in a triangle, 27 times three coordinates on a
// tetrahedron face). A basis of order k begins with the complete bases of lower order,
// so a field of lower order uses a prefix of a cell's dofs. A coefficient is a value
// only at a vertex: the higher coefficients are corrections on top of the lower-order
// interpolant (the power form), never values at their reference positions.
//
// The tables are written once by init_basis_tables at start-up, before any job thread
// starts, and only read afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class DVector;
class DMatrix;

// Magnitude of the factor c of the cubic antisymmetric edge functions (1 / 0.096222).
constexpr double kCubicEdgeFactor = 10.392633701232565;

// A point of a reference simplex: the four barycentric coordinates (p, q, r, s) and a
// weight that only quadrature rules use.
struct RefPoint {
    double coord[4] = {};
    double weight = 0;
};

// A growable 1-based table of reference points; entry 0 is not used.
class PointTable {
public:
    // The count, and zeroed storage for max(count, capacity) points (none for 0).
    void create(int count, int capacity);
    // New zeroed storage when max(count, capacity) exceeds the capacity (the old points
    // are not kept); the count is always set.
    void resize(int count, int capacity);
    // Frees the storage; count and capacity become 0.
    void destruct();

    RefPoint& operator[](int i) { return points_[i]; }
    const RefPoint& operator[](int i) const { return points_[i]; }
    int count() const { return count_; }
    int capacity() const { return capacity_; }

private:
    int count_ = 0;
    int capacity_ = 0;
    std::unique_ptr<RefPoint[]> points_;
};

// One basis kind. The record's id is its index in basis_descs.
struct BasisDesc {
    int32_t id;
    uint8_t dim;     // of the simplex; 0 for no_basis
    uint8_t ord;     // polynomial order
    uint8_t nlin;    // only printed ("Nlin")
    uint8_t ndof;    // dofs per cell
    uint8_t nodec;   // dofs per vertex
    uint8_t sidec;   // dofs per side (2D) or face (3D)
    uint8_t legc;    // dofs per leg (3D)
    uint8_t cellc;   // dofs inside the cell
    const int16_t* dofs;   // the dof codes in dof order, ended by 0; null for no_basis
    char name[12];
    PointTable* nodes;     // reference position of each dof, built at start-up
    PointTable* flipped;   // nodes with the antisymmetric dofs mirrored along their edge

    // "%s BASIS %d %s\n", the counts line, one line per dof code, an empty line.
    void print(FILE* file, const char* prefix) const;
};

// Basis ids, the index of each kind in basis_descs.
namespace basis_id {
constexpr int no_basis = 0;
constexpr int line2 = 1;
constexpr int line3 = 2;
constexpr int line4 = 3;
constexpr int tri3 = 4;
constexpr int tri6 = 5;
constexpr int tri9 = 6;
constexpr int tri10 = 7;
constexpr int tet4 = 8;
constexpr int tet10 = 9;
constexpr int tet20 = 10;
}  // namespace basis_id
constexpr int kBasisKinds = 11;

extern BasisDesc basis_descs[kBasisKinds];

// The basis of each (dimension, order), 0 to 3 each; tri9 is never chosen.
extern const uint8_t basis_table[4][4];
// The dof count of each (dimension, order).
extern const uint8_t basis_ndof[4][4];
// line2, tri3, tet4 and line3, tri6, tet10 by dimension 1 to 3.
extern const uint8_t linear_basis[4];
extern const uint8_t quadratic_basis[4];

// The shared reference tables, 1-based: the tetrahedron's vertices, leg midpoints and
// face centroids, the triangle's side midpoints, and the centroid of each dimension.
extern RefPoint ref_vertices[5];
extern RefPoint ref_leg_midpoints[7];
extern RefPoint ref_face_centroids[5];
extern RefPoint ref_side_midpoints[4];
extern RefPoint ref_centroids[4];
// The centroids of the line, the triangle and the tetrahedron as four coordinates.
constexpr RefPoint kLineCentroid{{0.5, 0.5, 0, 0}, 0};
constexpr RefPoint kTriangleCentroid{{1.0 / 3, 1.0 / 3, 1.0 / 3, 0}, 0};
constexpr RefPoint kTetCentroid{{0.25, 0.25, 0.25, 0.25}, 0};

// The local vertices a (start) and b (end) of the edge that a dof of a basis of the
// dimension lies on: the interior of a line (1 to 2), a triangle side (side k from
// vertex k+1 to k+2, cyclically) or a tetrahedron leg (legs 1 to 6: 2-3, 3-1, 1-2,
// 4-1, 4-2, 4-3). False for vertex dofs and bubbles.
bool basis_edge_ends(int dim, int16_t code, int& a, int& b);

// Builds nodes and flipped of kinds 1 to 10 and the shared reference tables.
void init_basis_tables();
// Frees nodes and flipped of kinds 1 to 10.
void free_basis_tables();

// Where a basis is evaluated: the barycentric coordinates of the point, and the factor
// of the cubic antisymmetric function of each side (2D) or leg (3D) of its cell,
// ±kCubicEdgeFactor by the orientation of that side or leg. On a line the factor is
// always +kCubicEdgeFactor, whatever is given here.
struct BasisPoint {
    double coord[4] = {};
    double factor[6] = {kCubicEdgeFactor, kCubicEdgeFactor, kCubicEdgeFactor,
                        kCubicEdgeFactor, kCubicEdgeFactor, kCubicEdgeFactor};
};

// The basis functions and their exact derivatives with respect to the independent
// coordinates (the last coordinate is 1 minus the others). Each resizes its outputs to
// the basis's ndof (the first derivatives to dim rows by ndof columns); no_basis gives
// empty outputs; a basis id above 10 raises "ILLEGAL BASIS ID=%d".
void basis_values(DVector& out, const BasisDesc& basis, const BasisPoint& at);
void basis_derivatives(DMatrix& out, const BasisDesc& basis, const BasisPoint& at);
void basis_second_1d(DVector& pp, const BasisDesc& basis, const BasisPoint& at);
void basis_second_2d(DVector& pp, DVector& pq, DVector& qq, const BasisDesc& basis, const BasisPoint& at);
void basis_second_3d(DVector& pp, DVector& pq, DVector& pr, DVector& qq, DVector& qr, DVector& rr,
                     const BasisDesc& basis, const BasisPoint& at);
void basis_third_1d(DVector& ppp, const BasisDesc& basis, const BasisPoint& at);
void basis_third_2d(DVector& ppp, DVector& ppq, DVector& pqq, DVector& qqq, const BasisDesc& basis,
                    const BasisPoint& at);
void basis_third_3d(DVector& ppp, DVector& ppq, DVector& ppr, DVector& pqq, DVector& pqr, DVector& prr,
                    DVector& qqq, DVector& qqr, DVector& qrr, DVector& rrr, const BasisDesc& basis,
                    const BasisPoint& at);
// The value of basis function dof (1 to ndof).
double basis_value_of(int dof, const BasisDesc& basis, const BasisPoint& at);
