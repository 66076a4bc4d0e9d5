// Smoothing a mesh that lies on a curved surface: the stretch (method 1) and the
// relaxation towards the apexes of the sides (method 2) keep every moved node on the
// surface and turn no cell over; the relaxation runs alike wherever the mesh lies (its
// box of moved nodes starts empty), and it needs the surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "geometry/domain/domain.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_vector.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

Tree* num(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}
Tree* coord(int axis) {
    Tree* t = Tree::allocate();
    t->CoordTag(axis);
    return t;
}
Tree* bin(int op, Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a, op);
    t->right = b;
    return t;
}

// F = z - c((x - x0)^2 + y^2): a paraboloid about (x0, 0).
Tree* paraboloid(double c, double x0) {
    Tree* dx = bin(ops::subop, coord(1), num(x0));
    Tree* r2 = bin(ops::addop, bin(ops::mulop, dx, Tree::copy_tree(dx)), bin(ops::mulop, coord(2), coord(2)));
    return bin(ops::subop, coord(3), bin(ops::mulop, num(c), r2));
}

class SurfaceSmoothing : public testing::Test {
protected:
    static void SetUpTestSuite() { init_mesh_tables_once(); }

    // A 6 x 6 grid from (x0, 0), jittered by 0.3, every node lifted onto the surface.
    void make_mesh(mesh_test::TestMesh& mesh, double c, double x0) {
        mesh_test::make_grid(mesh, 6, 6, 0.3);
        for (int n = 1; n <= mesh.nnodes; ++n) {
            mesh.pos[n].x += x0;
            mesh.pos[n].z = c * ((mesh.pos[n].x - x0) * (mesh.pos[n].x - x0) + mesh.pos[n].y * mesh.pos[n].y);
            const bool side = mesh.pos[n].x == x0 || mesh.pos[n].x == x0 + 6 || mesh.pos[n].y == 0 || mesh.pos[n].y == 6;
            if (side) mesh.nodekind[n] = NodeKind::Edge;
        }
        surfaces.release(true);
        gradients.release(true);
        Tree* f = paraboloid(c, x0);
        surfaces.push(f);
        gradients.push(analysis.gradient3(f));
    }

    SmoothingSurfaces on(Evaluator& e) { return SmoothingSurfaces{&surfaces, &gradients, &e, &domain}; }

    static DVector scales_of(const CoreMesh& mesh) {
        DVector s;
        s.resize(mesh.nnodes);
        s.fill(1.0);
        return s;
    }

    std::unique_ptr<PDEData> run = std::make_unique<PDEData>(nullptr, BString("smooth"), BString("/tmp/"), 1, true);
    Domain domain{run.get()};
    Modifier analysis{nullptr, 0, 0};
    TreeVector surfaces, gradients;
};

TEST_F(SurfaceSmoothing, MovedNodesStayOnTheSurfaceAndNoCellTurnsOver) {
    const LVector none;
    for (int method : {1, 2}) {
        mesh_test::TestMesh mesh;
        make_mesh(mesh, 0.1, 0);
        DPoint3 before = mesh.pos[mesh.nnodes / 2];
        EvaluatorScope taken(-1);
        Evaluator& e = taken.get();
        e.unload_cell();
        const SmoothingSurfaces surfaces_of = on(e);
        mesh.smooth_mesh(method, scales_of(mesh), 0.01, none, &surfaces_of);
        EXPECT_GT(std::hypot(mesh.pos[mesh.nnodes / 2].x - before.x, mesh.pos[mesh.nnodes / 2].y - before.y), 1e-3)
            << "method " << method;
        for (int n = 1; n <= mesh.nnodes; ++n) {
            const DPoint3& p = mesh.pos[n];
            EXPECT_NEAR(p.z, 0.1 * (p.x * p.x + p.y * p.y), 1e-6) << "method " << method << " node " << n;
        }
        for (int c = 1; c <= mesh.ncells; ++c) EXPECT_GT(meshgen_test::twice_area(mesh, c), 0) << "method " << method;
    }
}

// The same mesh and surface at x = 0 and shifted to x = 1000 relaxes to the same shape:
// a box of moved nodes grown from the origin would stop the shifted one after a pass.
TEST_F(SurfaceSmoothing, TheRelaxationRunsAlikeFarFromTheOrigin) {
    const LVector none;
    mesh_test::TestMesh near, far;
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    e.unload_cell();
    make_mesh(near, 0.1, 0);
    SmoothingSurfaces surfaces_of = on(e);
    near.smooth_mesh(2, scales_of(near), 0.01, none, &surfaces_of);
    make_mesh(far, 0.1, 1000);
    surfaces_of = on(e);
    far.smooth_mesh(2, scales_of(far), 0.01, none, &surfaces_of);
    mesh_test::TestMesh start;
    make_mesh(start, 0.1, 0);
    double moved = 0;
    for (int n = 1; n <= near.nnodes; ++n) {
        EXPECT_NEAR(far.pos[n].x - 1000, near.pos[n].x, 0.02) << "node " << n;
        EXPECT_NEAR(far.pos[n].y, near.pos[n].y, 0.02) << "node " << n;
        moved = std::max(moved, std::hypot(near.pos[n].x - start.pos[n].x, near.pos[n].y - start.pos[n].y));
    }
    EXPECT_GT(moved, 0.1);
}

TEST_F(SurfaceSmoothing, TheRelaxationNeedsTheSurfaces) {
    mesh_test::TestMesh mesh;
    make_mesh(mesh, 0.1, 0);
    const LVector none;
    const std::string raised = test_support::raised_by([&] { mesh.smooth_mesh(2, scales_of(mesh), 0.01, none, nullptr); });
    EXPECT_NE(raised.find("Mesh relaxation on a surface needs the surface functions"), std::string::npos) << raised;
}

// A side of no length has no apex and no weight.
TEST_F(SurfaceSmoothing, ASideOfNoLengthAddsNoApex) {
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    e.unload_cell();
    mesh_test::TestMesh mesh;
    make_mesh(mesh, 0.1, 0);
    DPoint3 sum{};
    EXPECT_EQ(CoreMesh::ortho2(sum, {1, 1, 0.2}, {1, 1, 0.2}, surfaces[1], gradients[1], 0.5, on(e)), 0);
    EXPECT_EQ(sum.x, 0);
    EXPECT_EQ(sum.y, 0);
    EXPECT_EQ(sum.z, 0);
}

}  // namespace
