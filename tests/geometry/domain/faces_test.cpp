/*
 * Checks how a Face derives a wall function from a plan edge, hands out its two sides to regions,
 * is copied, and is printed. In the wall tests a WallScene supplies the modifier and an initially
 * empty plan; an edge is built there, edge_face_function turns it into a surface tree and a
 * gradient tree on a fresh Face, and the trees are evaluated at sample points or inspected
 * directly. The side test needs only a bare Face, while the copy and report tests take theirs from
 * a face list, which numbers them from 1.
 */
#include "geometry/domain/faces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/domain/domain_fixtures.h"
#include "language/expressions/calculus_fixtures.h"

namespace {
using domain_test::joint;
using domain_test::raised;

constexpr double kPi = 3.14159265358979323846;

// The analysis object of the wall functions, bound to the test run.
struct WallScene {
    // The members hold each other's addresses: run points to list, and both list and modifier are
    // given the address of the context member. A scene must therefore stay where it was built and
    // not be copied.
    WallScene() {
        run.list = &list;
        list.bind_run(&context);
    }
    // Declared before scope, which takes its address, so names is built first and destroyed last.
    tree_test::FakeNames names;
    TreeNamesScope scope{&names};
    tree_test::CalculusRun run;
    AnalysisContext* context = &run;
    ParameterList list;
    Modifier modifier{&context, 0, 0};
    Domain plan{nullptr};

    // The edge runs from a to b, and that direction fixes the sign of the wall. The tests take
    // std::abs of the returned number before indexing plan.edges.
    int line(DPoint2 a, DPoint2 b) {
        return Edge::make_line_edge(plan.edges, joint(plan, a.x, a.y), joint(plan, b.x, b.y), &plan.bounds, nullptr);
    }
    // An arc about the centre from a to b, the shorter way round, tilted by degrees.
    int arc(DPoint2 a, DPoint2 b, DPoint2 centre, double tilt_degrees) {
        return Edge::make_arc_edge(plan.edges, joint(plan, a.x, a.y), joint(plan, b.x, b.y), 0, arc_about_centre,
                                   centre, 0, tilt_degrees, &plan.bounds, TextLoc{}, nullptr);
    }
};

// Coordinates are stored from index 1, so x goes to x[1] and y to x[2]. A failed evaluation is
// recorded without stopping the caller, which still gets a number back.
double value_at(const Tree* t, double x, double y) {
    tree_test::EvalPoint at;
    at.x[1] = x;
    at.x[2] = y;
    double out = 0;
    EXPECT_TRUE(tree_test::eval_tree(t, at, out));
    return out;
}

struct WallCase {
    const char* what;
    std::function<int(WallScene&)> edge;
    std::vector<DPoint2> points;
    std::function<double(double, double)> f;                  // the wall function expected
    std::function<DPoint2(double, double)> gradient;          // its x and y slopes
    // Whether edge_face_function should leave face.curve nonzero: false for the straight lines,
    // true for the arcs.
    bool curve;
};

TEST(FaceWalls, TheWallOfAnEdgeIsZeroOnItsPlanCurveAndSlopesAsItsFunction) {
    const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    // The point at parameter t on an ellipse of radii 2 and 1, turned anticlockwise by 30 degrees:
    // t = 0 gives (1.7320508, 1), the end of the long axis, and t = pi/2 gives (-0.5, 0.8660254).
    auto tilted = [=](double t) { return DPoint2{c30 * 2 * std::cos(t) - s30 * std::sin(t), s30 * 2 * std::cos(t) + c30 * std::sin(t)}; };
    const std::vector<WallCase> cases = {
        // (the line from (0,0) to (1,0): its normal points to -y)
        {"a line", [](WallScene& s) { return s.line({0, 0}, {1, 0}); }, {{0.5, 0}, {0.5, 2}, {-3, -1}},
         [](double, double y) { return -y; }, [](double, double) { return DPoint2{0, -1}; }, false},
        {"a slanted line", [](WallScene& s) { return s.line({0, 0}, {1, 1}); }, {{0.3, 0.3}, {1, 0}, {0, 2}},
         [](double x, double y) { return (x - y) / std::sqrt(2.0); },
         [](double, double) { return DPoint2{1 / std::sqrt(2.0), -1 / std::sqrt(2.0)}; }, false},
        {"the unit arc about the origin", [](WallScene& s) { return s.arc({1, 0}, {0, 1}, {0, 0}, 0); },
         {{1, 0}, {0.6, 0.8}, {2, 1}, {0, 0}}, [](double x, double y) { return 0.5 * (x * x + y * y - 1); },
         [](double x, double y) { return DPoint2{x, y}; }, true},
        {"the unit arc swept clockwise", [](WallScene& s) { return s.arc({0, 1}, {1, 0}, {0, 0}, 0); },
         {{1, 0}, {0.6, 0.8}, {2, 1}}, [](double x, double y) { return -0.5 * (x * x + y * y - 1); },
         [](double x, double y) { return DPoint2{-x, -y}; }, true},
        {"an ellipse of radii 2 and 1", [](WallScene& s) { return s.arc({2, 0}, {0, 1}, {0, 0}, 0); },
         {{2, 0}, {std::sqrt(2.0), std::sqrt(0.5)}, {1, 1}}, [](double x, double y) { return 0.25 * x * x + y * y - 1; },
         [](double x, double y) { return DPoint2{0.5 * x, 2 * y}; }, true},
        // The tilt turns the ellipse's frame: on the curve the wall is 0 (the arc's start
        // (1.7320508, 1) gives 0.75 when the tilt is left out).
        {"an ellipse of radii 2 and 1 tilted by 30 degrees",
         [=](WallScene& s) { return s.arc(tilted(0), tilted(kPi / 2), {0, 0}, 30); },
         {tilted(0), tilted(kPi / 4), tilted(kPi / 2), {1.7320508, 1}},
         [=](double x, double y) {
             // Turns the point back by 30 degrees into the ellipse's own axes. The arc's start
             // (1.7320508, 1) becomes u = 2, v = 0, so the result is 0.25 * 4 + 0 - 1 = 0.
             double u = c30 * x + s30 * y, v = -s30 * x + c30 * y;
             return 0.25 * u * u + v * v - 1;
         },
         [=](double x, double y) {
             // By the chain rule, the slopes 0.5u and 2v along the ellipse's axes are turned
             // forward again into x and y. At the arc's start u = 2 and v = 0 give (0.8660254,
             // 0.5), pointing outward along the long axis.
             double u = c30 * x + s30 * y, v = -s30 * x + c30 * y;
             return DPoint2{0.5 * u * c30 - 2 * v * s30, 0.5 * u * s30 + 2 * v * c30};
         },
         true},
    };
    for (const WallCase& c : cases) {
        WallScene scene;
        const Edge& edge = scene.plan.edges[std::abs(c.edge(scene))];
        Face face;
        face.edge_face_function(edge, scene.modifier);
        // These two are ASSERTs because the loop below evaluates surface_fn and reads the leaves
        // of gradient_fn; a failure leaves the test, skipping the remaining cases.
        ASSERT_NE(face.surface_fn, nullptr) << c.what;
        ASSERT_EQ(face.gradient_fn->op, ops::vector) << c.what;
        EXPECT_EQ(face.curve != 0, c.curve) << c.what;
        for (const DPoint2& p : c.points) {
            EXPECT_NEAR(value_at(face.surface_fn, p.x, p.y), c.f(p.x, p.y), 1e-7) << c.what << " at " << p.x << "," << p.y;
            const DPoint2 g = c.gradient(p.x, p.y);
            EXPECT_NEAR(value_at(face.gradient_fn->leaf(1), p.x, p.y), g.x, 1e-7) << c.what;
            EXPECT_NEAR(value_at(face.gradient_fn->leaf(2), p.x, p.y), g.y, 1e-7) << c.what;
            // The third component has to vanish because the wall is the same at every height.
            EXPECT_NEAR(value_at(face.gradient_fn->leaf(3), p.x, p.y), 0, 1e-12) << c.what;
        }
    }
}

// A cubic edge's wall is read from the cubic record itself, by its spline nodes.
TEST(FaceWalls, TheWallOfACubicEdgeRefersToItsCubicRecord) {
    WallScene scene;
    int e = domain_test::cubic_edge(scene.plan, joint(scene.plan, 0, 0), joint(scene.plan, 1, 0.2), {0.5, 1}, {0, 0}, 1.1);
    const Edge& edge = scene.plan.edges[e];
    Face face;
    face.edge_face_function(edge, scene.modifier);
    EXPECT_EQ(face.surface_fn->op, ops::cubicf);
    // Compares addresses, not contents: the trees point into the edge's own record, so the edge
    // must stay in place for as long as they are used.
    EXPECT_EQ(face.surface_fn->cubicp, &edge.cubic);
    EXPECT_EQ(face.gradient_fn->op, ops::cubicg);
    EXPECT_EQ(face.gradient_fn->cubicp, &edge.cubic);
    EXPECT_TRUE(face.curve);
}

TEST(FaceWalls, EdgesWithoutAPlanCurveHaveNoWall) {
    for (int shape : {shape_vline, shape_arc3, shape_bad}) {
        WallScene scene;
        Edge& edge = scene.plan.edges[std::abs(scene.line({0, 0}, {1, 0}))];
        // Starts from a valid line and overwrites only the shape, so the refusal can come from
        // nothing else.
        edge.shape = shape;
        Face face;
        EXPECT_NE(raised([&] { face.edge_face_function(edge, scene.modifier); }).message.find("Illegal Boundary Shape"),
                  std::string::npos)
            << edge_shape_name(shape);
    }
}

TEST(FaceSides, ARegionTakesTheFirstFreeSideAndAThirdNone) {
    Face face;
    // The result names the side: -1 for lreg, 1 for rreg, 0 when both are held by other regions.
    // The refused region 9 leaves 4 and 7 in place.
    EXPECT_EQ(face.add_region(4), -1);
    EXPECT_EQ(face.add_region(7), 1);
    EXPECT_EQ(face.add_region(9), 0);
    EXPECT_EQ(face.lreg, 4);
    EXPECT_EQ(face.rreg, 7);
    // Adding a region that already holds a side reports that same side again instead of 0, even
    // though the face is full.
    EXPECT_EQ(face.add_region(4), -1);
    EXPECT_EQ(face.add_region(7), 1);
}

// The copy keeps what the 3D domain's copy needs and starts its own lists and trees.
TEST(FaceList, ACopiedFaceKeepsItsSidesConditionAndPeriodicLinksButNotItsLists) {
    DomainFaceList list;
    Face& source = list[list.new_face(face_sidewall)];
    source.bcset = 3;
    source.lreg = 1;
    source.rreg = 2;
    source.base = 5;
    source.layer = 2;
    source.pmaster = 1;
    source.image = 4;
    source.image_pair = 1;
    source.sheet_region = 6;
    source.merge = 7;
    source.curve = 1;
    source.jump = 1;
    source.extra_reals[5] = 2.5;
    // The lists are filled so that finding them empty in the copy proves they were not carried
    // over.
    source.loops.push(9);
    source.spaces.push(1);
    const Face& copy = list[list.copy_face(list[1])];
    EXPECT_EQ(copy.number, 2);
    EXPECT_EQ(copy.shape, face_sidewall);
    EXPECT_TRUE(copy.alive);
    for (auto [kept, expected] : std::vector<std::pair<int, int>>{{copy.bcset, 3}, {copy.lreg, 1}, {copy.rreg, 2},
                                                                   {copy.base, 5}, {copy.layer, 2}, {copy.pmaster, 1},
                                                                   {copy.image, 4}, {copy.curve, 1}, {copy.jump, 1}})
        EXPECT_EQ(kept, expected);
    EXPECT_EQ(copy.extra_reals[5], 2.5);
    // Of the periodic data, pmaster and image survive but image_pair does not; it returns to 0, as
    // do sheet_region and merge, although the source had 1, 6 and 7.
    EXPECT_EQ(copy.image_pair, 0);
    EXPECT_EQ(copy.sheet_region, 0);
    EXPECT_EQ(copy.merge, 0);
    EXPECT_TRUE(copy.loops.empty());
    EXPECT_TRUE(copy.spaces.empty());
}

TEST(FaceReport, TheLineNamesTheShapeSidesListsAndMarks) {
    Domain d{nullptr};
    d.dim = 3;
    Face& patch = d.faces[d.faces.new_face(face_patch)];
    patch.base = 1;
    patch.layer = 2;
    patch.lreg = 1;
    // patch is still printed after this second new_face, so the test relies on the list leaving
    // earlier faces where they are.
    Face& wall = d.faces[d.faces.new_face(face_sidewall)];
    wall.base = 4;
    wall.layer = 1;
    wall.loops.push(5);
    wall.bloops.push(1);
    wall.spaces.push(2);
    wall.spaces.push(3);
    wall.bcset = 2;
    wall.merge = 6;
    wall.alive = 0;
    wall.curve = 1;
    // For a patch, base and layer are labelled Bface and surface, where a sidewall shows Bedge and
    // layer. Empty lists print no entry at all, and the free right side shows as 0.
    EXPECT_EQ(domain_test::printed([&](FILE* f) { patch.print(f, d); }),
              "3D Face     1  BCSET=0 (Bface  1) (surface  2) (regions=1,0) \n");
    EXPECT_EQ(domain_test::printed([&](FILE* f) { wall.print(f, d); }),
              "3D Face     2  BCSET=2 (Bedge  4) (layer    1) (regions=0,0)  (loops=5)  (bloops=1)  (fspaces=2,3)  "
              "curve(MERGE 6)DEAD\n");
}

}  // namespace
