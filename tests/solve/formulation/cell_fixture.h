// A run whose computational mesh holds given triangles, each with nodes of its own, at
// one basis order, with the cell and side rules the run chooses in 2D for that order,
// and an evaluator of the calling thread bound to it; variable 1 (u) has a coefficient
// vector in the run's current set. Trees are built by hand the way the equation
// analysis shapes them.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "baselib/runtime/text_file.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/solution_set.h"
#include "support/tree_builders.h"

namespace cell_fixture {

using tree_build::FreeTree;
using tree_build::Owned;
using tree_build::num;
using tree_build::leaf;
using tree_build::coordinate;

inline Tree* zero() {
    Tree* t = Tree::allocate();
    t->init(ops::realzero);
    return t;
}
// u (variable 1) or its derivative along c1.
inline Tree* u(int c1 = 0) {
    Tree* t = leaf(ops::varble, 1);
    t->dc1 = static_cast<uint8_t>(c1);
    return t;
}
// The basis functions, or their derivatives along c1 (and c2).
inline Tree* basis(int c1 = 0, int c2 = 0) {
    Tree* t = leaf(ops::febasis);
    t->dc1 = static_cast<uint8_t>(c1);
    t->dc2 = static_cast<uint8_t>(c2);
    return t;
}
inline Tree* unary(int op, Tree* a) { return tree_build::un(op, a); }
inline Tree* binary(int op, Tree* a, Tree* b) { return tree_build::bin(op, a, b); }
inline Tree* tri(int op, Tree* a, Tree* b, Tree* c) {
    Tree* t = binary(op, a, b);
    t->extra = c;
    return t;
}
inline Tree* add(Tree* a, Tree* b) { return binary(ops::addop, a, b); }
inline Tree* sub(Tree* a, Tree* b) { return binary(ops::subop, a, b); }
inline Tree* mul(Tree* a, Tree* b) { return binary(ops::mulop, a, b); }
inline Tree* div(Tree* a, Tree* b) { return binary(ops::divop, a, b); }
// A volume integral against the test functions of a weight kind (1 plain, 2 upwind, 3
// weighted), or against their derivatives along s1.
inline Tree* integral(Tree* inner, int weight = BaseWate, int s1 = 0) {
    Tree* t = unary(ops::integral, inner);
    t->index = weight;
    t->dc1 = static_cast<uint8_t>(s1);
    return t;
}
// A boundary integral weighted by the surface weight (s1 = 0) or a normal component.
inline Tree* bintegral(Tree* inner, int s1 = 0) {
    Tree* t = unary(ops::bintegral, inner);
    t->dc1 = static_cast<uint8_t>(s1);
    return t;
}
inline Tree* vector(Tree* x, Tree* y, Tree* z = nullptr) {
    Tree* v = tri(ops::vector, x, y, z);
    v->valclass = vclass::Vector;
    return v;
}
inline Tree* point(double x, double y, double z = 0) {
    Tree* p = tri(ops::pointval, num(x), num(y), num(z));
    p->valclass = vclass::Point;
    return p;
}

// The tree placed on line 1 of a descriptor, as the parse places a formula: an error of
// its evaluation is raised as a parse error there, with its message as raised.
inline Tree* placed(Tree* tree) {
    static TextFile file;
    static bool loaded = file.set_name("formula.pde") && file.load_text("  formula\n") >= 0;
    (void)loaded;
    auto place = std::make_shared<TextLoc>();
    place->set(&file, 1, 3, 1, 9);
    tree->where = place;
    return tree;
}

using Triangle = std::array<DPoint3, 3>;

class CellRun {
public:
    // The cell rule has 4, 7 and 13 points and the side rule 3, 3 and 4 at orders 1 to
    // 3, as the run chooses them in 2D.
    static constexpr int kCellPoints[4] = {0, 4, 7, 13};
    static constexpr int kSidePoints[4] = {0, 3, 3, 4};

    // Without rules the run is as before the solution stage selects them.
    CellRun(const std::vector<Triangle>& triangles, int order, bool with_rules = true)
        : taken_(-1), e(taken_.get()) {
        init_mesh_tables_once();
        CompMesh& mesh = *run.comp_mesh;
        mesh.select_basis(2, order, 0);
        for (const Triangle& t : triangles) {
            int first = mesh.nnodes + 1;
            for (const DPoint3& p : t) mesh.new_node(p, 0);
            mesh.new_cell2d(first, first + 1, first + 2, 1);
        }
        mesh.resolve_nabors2();
        mesh.build_side_lists(true);
        run.uset->size(1, 0, false, nullptr);
        set_order(order, with_rules);
        e.attach(&run);
        e.attach_mesh(mesh);
        e.set_solution(run.uset.get(), 0);
    }
    ~CellRun() { e.attach(nullptr); }
    CellRun(const CellRun&) = delete;
    CellRun& operator=(const CellRun&) = delete;

    // The mesh at another basis order (renumbered the way run control changes it), u
    // back to 0, and (with rules) that order's rules.
    void set_order(int order, bool with_rules = true) {
        CompMesh& mesh = *run.comp_mesh;
        const BasisDesc* old = mesh.ubasis;
        mesh.set_basis(2, order, 0);
        if (old)
            mesh.convert_coefficients(*old, *mesh.ubasis);
        else
            mesh.build_coefficients();
        run.uset->values[1].resize(mesh.meshdof, 0);
        run.uset->values[1].fill(0);
        if (with_rules) {
            run.cell_rule.select(2, kCellPoints[order]);
            run.side_rule.select(1, kSidePoints[order]);
        }
    }

    CompMesh& mesh() { return *run.comp_mesh; }
    DVector& coefficients() { return run.uset->values[1]; }

    // The cell with its coefficients and its volume and side points.
    void load(int cell) {
        mesh().load_element(e.element, cell);
        e.element.clear_sources();
        e.load_slices();
        e.volume_weights();
        e.surface_weights();
    }
    // The coefficients again, after they were changed.
    void reload() {
        e.element.clear_sources();
        e.load_slices();
    }

    PDEData run{nullptr, BString("cells"), BString(""), 1, false};

private:
    EvaluatorScope taken_;

public:
    Evaluator& e;
};

// One tetrahedron with the run's 3D rules (at order 1: 5 cell points, 4 on each face
// with a negative weight among them, 3 on each leg), loaded with its volume and face
// points. The mesh's cells run as the mesher makes them, vertex 4 above the plane of
// vertices 1, 2, 3 turned counter-clockwise: their volume is positive.
class TetRun {
public:
    // The rules the run chooses in 3D at orders 1 to 3.
    static constexpr int kCellPoints[4] = {0, 5, 15, 15};
    static constexpr int kSidePoints[4] = {0, 4, 7, 7};

    explicit TetRun(const std::array<DPoint3, 4>& vertices, int order = 1) : taken_(-1), e(taken_.get()) {
        init_mesh_tables_once();
        CompMesh& mesh = *run.comp_mesh;
        mesh.select_basis(3, order, 0);
        for (const DPoint3& p : vertices) mesh.new_node(p, 0);
        mesh.new_cell3d(1, 2, 3, 4, 1);
        mesh.build_side_lists(true);
        mesh.build_leg_lists(true);
        mesh.set_basis(3, order, 0);
        mesh.build_coefficients();
        run.cell_rule.select(3, kCellPoints[order]);
        run.side_rule.select(2, kSidePoints[order]);
        run.leg_rule.select(1, 3);
        e.attach(&run);
        e.attach_mesh(mesh);
        mesh.load_element(e.element, 1);
        e.volume_weights();
        e.surface_weights();
    }
    ~TetRun() { e.attach(nullptr); }
    TetRun(const TetRun&) = delete;
    TetRun& operator=(const TetRun&) = delete;

    PDEData run{nullptr, BString("tet"), BString(""), 1, false};

private:
    EvaluatorScope taken_;

public:
    Evaluator& e;
};

}  // namespace cell_fixture
