// Leaf values in a cell of the computational mesh: fields and their derivatives from
// the bound solution set, earlier time levels, globals, coordinates and the time, the
// region activity of a variable, the jump across a side, 2D vectors in scalar context,
// and EVAL at another point of the run's mesh. The triangle (0,0), (1,0), (0,1) carries
// u = 1 + x + 2y, exact in its linear basis.
#include "solve/formulation/evaluator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_file.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/solver/solution_set.h"
#include "support/capture.h"
#include "support/tree_builders.h"

namespace {

using tree_build::Owned;
using tree_build::num;
using tree_build::leaf;

// u (variable 1), or one of its derivatives along coordinates c1, c2.
Tree* field(int op, int c1 = 0, int c2 = 0) {
    Tree* t = leaf(op, 1);
    t->dc1 = static_cast<uint8_t>(c1);
    t->dc2 = static_cast<uint8_t>(c2);
    return t;
}
Tree* tri(int op, Tree* a, Tree* b, Tree* c) {
    Tree* t = Tree::new_node(a, op);
    t->right = b;
    t->extra = c;
    return t;
}
Tree* vector(Tree* x, Tree* y, Tree* z) {
    Tree* v = tri(ops::vector, x, y, z);
    v->valclass = vclass::Vector;
    return v;
}

// The tree, placed on line 1 of a descriptor as the parse places a formula: an error of
// its evaluation is raised as a parse error there.
Tree* placed(Tree* tree) {
    static TextFile file;
    static bool loaded = file.set_name("formula.pde") && file.load_text("  formula\n") >= 0;
    (void)loaded;
    auto place = std::make_shared<TextLoc>();
    place->set(&file, 1, 3, 1, 9);
    tree->where = place;
    return tree;
}

double u_at(const DPoint3& p) { return 1 + p.x + 2 * p.y; }

// The run's mesh: the triangle, and the triangle (1,0), (1,1), (0,1) of region 2 beside
// it; u and the set's globals (7, 8) in the run's current set, 10u at the first earlier
// time level.
class Leaves : public testing::Test {
protected:
    static void SetUpTestSuite() { init_mesh_tables_once(); }

    void SetUp() override {
        CompMesh& mesh = *run.comp_mesh;
        mesh.select_basis(2, 1, 0);
        for (DPoint3 p : {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}, DPoint3{1, 1, 0}}) mesh.new_node(p, 0);
        mesh.new_cell2d(1, 2, 3, 1);
        mesh.new_cell2d(2, 4, 3, 2);
        mesh.resolve_nabors2();
        mesh.build_side_lists(true);
        mesh.set_basis(2, 1, 0);
        mesh.build_coefficients();
        run.uset->size(1, 2, false, nullptr);
        run.usetn->size(1, 0, false, nullptr);
        DVector& u = run.uset->values[1];
        DVector& old = run.usetn->values[1];
        u.resize(mesh.meshdof, 0);
        old.resize(mesh.meshdof, 0);
        for (int c = 1; c <= mesh.ncells; ++c) {
            Element& e = mesh.scratch_element();
            mesh.load_element(e, c);
            for (int k = 1; k <= 3; ++k) {
                u[e.ecofix[k]] = u_at(mesh.pos[e.enodix[k]]);
                old[e.ecofix[k]] = 10 * u_at(mesh.pos[e.enodix[k]]);
            }
        }
        run.uset->globals[1] = 7;
        run.uset->globals[2] = 8;
    }

    // The value at the centroid of cell 1 at time 2.5, or what the evaluation raised.
    struct Outcome {
        double value = 0;
        std::string message;
        std::string errors;
    };
    Outcome at_centroid(Tree* tree, int cell = 1) {
        Owned owned(placed(tree));
        EvaluatorScope taken(-1);
        Evaluator& e = taken.get();
        e.attach_mesh(*run.comp_mesh);
        e.set_solution(run.uset.get(), 2.5);
        if (cell > 0) {
            run.comp_mesh->load_element(e.element, cell);
            e.locator->at_centroid();
        } else {
            e.unload_cell();
            e.locator->point = DPoint3{0.25, 0.5, 0};
        }
        Outcome outcome;
        test_support::LogCapture log;
        test_support::ErrorFileCapture errors;
        try {
            outcome.value = e.eval_root(tree);
        } catch (const RTException& raised) {
            outcome.message = raised.message();
        }
        outcome.errors = errors.text();
        return outcome;
    }

    PDEData run{nullptr, BString("job"), BString(""), 1, false};
};

TEST_F(Leaves, LeavesReadTheCellTheSolutionAndTheRun) {
    struct Case {
        const char* text;
        std::function<Tree*()> tree;
        double value;
    };
    const Case cases[] = {
        {"u", [] { return field(ops::varble); }, 2},
        {"dx(u)", [] { return field(ops::varble, 1); }, 1},
        {"dy(u)", [] { return field(ops::varble, 2); }, 2},
        {"dxy(u)", [] { return field(ops::varble, 1, 2); }, 0},
        {"u at level 0", [] { return field(ops::oldvarble); }, 2},
        {"u at level 1", [] {
             Tree* t = field(ops::oldvarble);
             t->idat = 1;
             return t;
         }, 20},
        {"the first global", [] { return leaf(ops::globalvar, 2); }, 7},
        {"the second global", [] { return leaf(ops::globalvar, 3); }, 8},
        {"x", [] { return leaf(ops::coordop, 1); }, 1.0 / 3},
        {"the time", [] { return leaf(ops::coordop, 6); }, 2.5},
        {"coordinate 0", [] { return leaf(ops::coordop, 0); }, 0},
        {"coordinate 7", [] { return leaf(ops::coordop, 7); }, 0},
        {"the stage", [] { return leaf(ops::stageval); }, 1},
        {"a 2D vector's z part", [] { return vector(num(1), num(2), field(ops::varble)); }, 2},
        {"u times a 2D curl", [] { return tri(ops::mulop, field(ops::varble), vector(num(0), num(0), num(3)), nullptr); }, 6},
    };
    for (const Case& c : cases) {
        Outcome o = at_centroid(c.tree());
        EXPECT_EQ(o.message, "") << c.text;
        EXPECT_NEAR(o.value, c.value, 1e-12) << c.text;
    }
}

// A vector-valued IF in scalar context is refused like any vector but a 2D vector
// itself: its third leaf is its condition, not an out-of-plane component.
TEST_F(Leaves, AVectorIfIsNoScalarInA2DCell) {
    Tree* branches = tri(ops::ifthen, vector(num(1), num(2), num(3)), vector(num(4), num(5), num(6)), num(1));
    branches->valclass = vclass::Vector;
    Outcome o = at_centroid(branches);
    EXPECT_EQ(o.message, "A Scalar Value is required.");
}

// A field value needs a cell; constants and coordinates do not.
TEST_F(Leaves, WithoutACellOnlyFieldValuesAreRefused) {
    EXPECT_EQ(at_centroid(num(3.5), 0).value, 3.5);
    EXPECT_EQ(at_centroid(leaf(ops::coordop, 2), 0).value, 0.5);
    EXPECT_EQ(at_centroid(field(ops::varble), 0).message,
              "A Scalar Evaluation has encountered\na Field value with no Location Specified");
}

// A variable not active in the cell's region is 0 there, but keeps its value on a side.
TEST_F(Leaves, AnInactiveVariableIsZeroInsideItsCell) {
    run.varactive.resize_all(1, 2);
    run.varactive[1][1] = 0;
    run.varactive[1][2] = 1;
    EXPECT_EQ(at_centroid(field(ops::varble), 1).value, 0);
    EXPECT_NEAR(at_centroid(field(ops::varble), 2).value, u_at({2.0 / 3, 2.0 / 3, 0}), 1e-12);
}

// A JUMP at a point that no side loop linked to the cell across the side.
TEST_F(Leaves, AJumpWithoutANeighbourAsksForAContactBoundary) {
    Outcome o = at_centroid(field(ops::jump));
    EXPECT_EQ(o.message, "Can't find JUMP Neighbor\nDid you mean to use a CONTACT boundary?");
    std::string errors = test_support::mask_addresses(o.errors);
    EXPECT_NE(errors.find("Missing Neighbor Pointer In JUMPVAR.\nJUMPVAR(1,0) NEARSIDE U=2  LOC %p NABORLOCP %p\n"),
              std::string::npos)
        << errors;
}

// EVAL takes a second evaluator to the cell that holds the point, in that cell's region.
TEST_F(Leaves, EvalReadsAnotherPointOfTheRunsMesh) {
    struct Case {
        const char* text;
        DPoint3 point;
        double value;
        const char* message;
    };
    const Case cases[] = {
        {"u at (0.8, 0.9)", {0.8, 0.9, 0}, u_at({0.8, 0.9, 0}), ""},
        {"u at (0.1, 0.2)", {0.1, 0.2, 0}, u_at({0.1, 0.2, 0}), ""},
        {"u outside the mesh", {3, 3, 0}, 0, "A Scalar Evaluation has encountered\na Field value with no Location Specified"},
    };
    for (const Case& c : cases) {
        Tree* point = tri(ops::pointval, num(c.point.x), num(c.point.y), nullptr);
        point->valclass = vclass::Point;
        Tree* at = tri(ops::evalop, field(ops::varble), point, nullptr);
        Outcome o = at_centroid(at);
        EXPECT_EQ(o.message, c.message) << c.text;
        EXPECT_NEAR(o.value, c.value, 1e-12) << c.text;
    }
    // The second evaluator went back to the pool: all ten can be taken again.
    std::vector<Evaluator*> taken;
    for (int k = 1; k <= Evaluator::kPoolSize; ++k) taken.push_back(&Evaluator::get_evaluator(-1));
    for (auto e = taken.rbegin(); e != taken.rend(); ++e) Evaluator::release_evaluator(**e);
}

}  // namespace
