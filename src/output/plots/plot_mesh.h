// PlotMesh: the mesh on which plot values are computed and drawn, a CoreMesh of line,
// triangle or tetrahedron cells cut from the computational mesh. Every plot node remembers the point of
// the computational domain it stands for (REFPOS) and every plot cell the computational
// cell it lies in (REFCELL), so that a node may be moved (deformed grids, projection into
// a plot plane) while its values still come from the right place. The entity operations
// below keep those arrays in step with the base arrays through growth, copies, splits and
// compression. A plot base owns its plot mesh; it is never solved on: the element loader
// maps each cell node to the value slot with the node's own number.
//
//     PlotMesh mesh(context, 2, domain);       // linear, straight, mesh kind 2
//     ... copy cells (PlotBase::copy_pmesh), refine, mesh.linearize(*cmesh.ubasis) ...
//     double integral = mesh.integrate_nodal(values, {});
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"
#include "geometry/mesh/core_mesh.h"

class PlotMesh : public CoreMesh {
public:
    static constexpr int kMeshKind = 2;

    // An empty plot mesh of the run (context may be null) with linear interpolation and
    // straight geometry of the dimension; the debug level is the DEBUG switch "PLOTMESH".
    PlotMesh(const std::unique_ptr<PDEData>* context, int dimension, Domain* domain);
    ~PlotMesh() override;

    // ---- entity operations: the reference arrays follow ----
    void more_cells(int n, int reserve) override;
    void more_nodes(int n, int reserve) override;
    // The new cell's REFCELL and refside are 0.
    int new_cell(int region) override;
    // The new node's REFPOS is its position; a caller that knows better overwrites it.
    int new_node(const DPoint3& pos, int bdid) override;
    void copy_cell(int dst, int src) override;
    void copy_node(int dst, int src) override;
    // The base compressions, then the reference arrays cut to the counts.
    bool cell_compress(int options) override;
    bool node_compress(int options) override;

    // ---- split hooks: the children lie in their parent's reference cell ----
    // 1D: b takes a's REFCELL and refside; the new node (a's second vertex) its position.
    void fix_split1(int a, int b) override;
    // 2D: b takes a's and e takes d's REFCELL and refside; the new node its position.
    double fix_split2(int a, const int* ra, int d, const int* rd, int e, int b) override;
    // 3D: the new cell K of a leg split takes the split cell J's REFCELL and refside.
    void fix_split3(int J, const int* node_rotation, const int* leg_rotation, int mask_j, int K, int mask_k,
                    int i) override;
    // After a subdivision, children[p] listing the pieces of parent p (p itself may be
    // one): every piece takes p's REFCELL and refside, and each piece's dim + 1 corners
    // get REFPOS = their position.
    void after_cell_splits(const LVector2& children);

    // Binds the element to this mesh when its basis is another, loads the cell, and makes
    // the value slot of every cell node the node's own number.
    void load_element(Element& element, int c) override;
    // Hands the fault to the run context; without one it goes no further.
    void pause_quit(const char* message, int code) override;

    // The common boundary id of two (three) boundary nodes, 0 when a or b is interior or
    // the ids differ; the kind of c is not examined.
    int shared_boundary(int a, int b) const;
    int shared_boundary3(int a, int b, int c) const;

    // ---- reports ----
    void mesh_summary(FILE* file, const char* title) override;
    int print_cell_extra(FILE* file, int c, bool header) override;
    int print_node_extra(FILE* file, int n, bool header) override;
    // "Push point" debug report of a contour tracer to the calling thread's log file.
    void report_push(int cell, const DPoint3& point, int number, const double values[3]);

    // ---- whole-mesh operations ----
    // Removes the cells whose three edges all miss the box; straight meshes only.
    void trimbox(const DRect2& box);
    // Gives every material its own copy of the nodes on a material interface; the links
    // across the interface become negative. Nothing for fewer than 2 materials.
    void replicate2(const CoreMesh* source);
    // Replaces curved or higher-order cells by straight sub-cells (plot_mesh_linearize.cpp):
    // by the kind of the given basis (the computational mesh's interpolation basis).
    void linearize(const BasisDesc& basis);
    // n pieces per line cell; n x n sub-triangles per triangle; n^3 sub-tetrahedra per
    // tetrahedron (n = 2 or 3; plot_mesh_linearize3.cpp).
    void linearize1(int n);
    void linearize2(int n);
    void linearize3(int n);
    // The integral of the linear interpolant of values (times that of weights when weights
    // is not empty) over every cell, measured in REFPOS.
    double integrate_nodal(const DVector& values, const DVector& weights) const;

    // ---- header the builders set ----
    const CoreMesh* source_mesh = nullptr;   // the computational mesh it was cut from
    int32_t coordinate_count = 0;            // the source mesh's dimension
    int32_t region_count = 0;
    int32_t material_count = 0;

    // ---- reference arrays, 1-based ----
    DPoint3Vector REFPOS;    // per node: the point of the computational domain
    LVector REFCELL;         // per cell: the computational cell it lies in
    BVector refside;         // per cell: local side of REFCELL on a plotted path, 0 none
    BVector runmark;         // per node, for the path builders
    uint8_t DOKMAP = 0;      // KMAP and RMAP follow the node operations
    LVector KMAP;            // per node, while DOKMAP
    LVector RMAP;            // per node, while DOKMAP
    uint8_t debug_level = 0;

    struct TriangleLattice;
    struct TetLattice;
    // The tetrahedron lattice of n segments per leg (n = 2 or 3), made once.
    static const TetLattice& tet_lattice(int n);

private:
    struct TetWork;
    void reserve_tet_split(const TetLattice& t);
    void subdivide_tet(int i, TetWork& work, Element& element);
    bool take_neighbour_face(int i, int k, TetWork& work);
    void take_earlier_leg(int i, int l, TetWork& work);
    void make_tet_pieces(int i, TetWork& work);
    void pass_tet_boundary_data(int i, TetWork& work);
    void link_tet_pieces();
    void split_line_sides(const LVector& pieces);
    void subdivide_triangle(int i, const TriangleLattice& t, Element& element, LVector2& kcells, LVector2& knodes,
                            LVector2& ksides);
    void lattice_side(int i, int k, const TriangleLattice& t, Element& element, LVector2& knodes, LVector2& ksides);
    int lattice_node(Element& element, const double* coords, int id, int kind);
    void size_reference_cells(int count, int capacity);
    void size_reference_nodes(int count, int capacity);
    void carry_reference(int to, int from);
    void split_node_by_material(int n, LVector& copies);
    void negate_interface_links(int copy);
};

// Debug dump of a point list: the title, then one "x  y" line per point, 12 digits each.
void dump_points(FILE* file, const char* title, const DPoint2Vector& points);
