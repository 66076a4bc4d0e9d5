// The periodic pairing of a domain: the transforms of the mappings, the joint and edge
// pairs with their chains to the roots, the mismatches and the shared feature sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geometry/domain/domain_fixtures.h"
#include "geometry/domain/plan_evaluator.h"
#include "language/expressions/calculus_fixtures.h"

namespace {
using domain_test::joint;
using domain_test::raised;
using domain_test::Raised;
using tree_test::add;
using tree_test::neg;
using tree_test::real;
using tree_test::X;
using tree_test::Y;

class TestEvaluator : public PlanEvaluator {
public:
    double eval_root_p2(const Tree* tree, const DPoint2& point) override {
        tree_test::EvalPoint at;
        at.x[1] = point.x;
        at.x[2] = point.y;
        double value = 0;
        EXPECT_TRUE(tree_test::eval_tree(tree, at, value));
        return value;
    }
};

// A new map (x', y') on the domain; its number.
int add_map(Domain& d, Tree* x, Tree* y) {
    int m = d.plist.one_more();
    d.plist[m].pmap = tree_test::tri(ops::vector, x, y, nullptr);
    return m;
}

// A line edge between two new joints, the clause's map recorded on it and its ends.
int edge(Domain& d, DPoint2 a, DPoint2 b, int map = 0) {
    int e = Edge::make_line_edge(d.edges, joint(d, a.x, a.y), joint(d, b.x, b.y), &d.bounds, nullptr);
    if (map > 0) {
        Edge& line = d.edges[e];
        line.add_image(map);
        d.joints[line.j1].add_image(map);
        d.joints[line.j2].add_image(map);
    }
    return e;
}

int joint_at(const Domain& d, double x, double y) {
    for (int j = 1; j <= d.joints.count(); ++j)
        if (std::hypot(d.joints[j].pos.x - x, d.joints[j].pos.y - y) < 1e-12) return j;
    return 0;
}

TEST(PeriodicTransforms, TranslationAndItsInverse) {
    Domain d{nullptr};
    d.dim = 2;
    add_map(d, add(X(), real(1)), Y());
    TestEvaluator evaluator;
    d.get_periodic_transforms(2, evaluator);
    const Periodic& p = d.plist[1];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(p.warp_to.m[r][c], r == c ? 1 : 0) << r << c;
            EXPECT_EQ(p.warp_from.m[r][c], r == c ? 1 : 0) << r << c;
        }
    const double to[3] = {1, 0, 0}, from[3] = {-1, 0, 0};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(p.warp_to.m[r][3], to[r]) << r;
        EXPECT_EQ(p.warp_from.m[r][3], from[r]) << r;
    }
}

TEST(PeriodicTransforms, ACollapsedCoordinateIsSingular) {
    Domain d{nullptr};
    d.dim = 2;
    add_map(d, real(0), Y());
    TestEvaluator evaluator;
    Raised r = raised([&] { d.get_periodic_transforms(2, evaluator); });
    EXPECT_NE(r.message.find("Periodic Boundary Transformation is Singular\nTransformations must be invertible"),
              std::string::npos)
        << r.message;
}

// A quarter turn about the origin takes the edge on the x axis onto the one on the y
// axis, whichever way that one runs.
TEST(PeriodicPairs, ARotationPairsTheEdgeOnItsImage) {
    for (bool reversed : {false, true}) {
        Domain d{nullptr};
        d.dim = 2;
        int m = add_map(d, neg(Y()), X());
        int master = edge(d, {1, 0}, {2, 0}, m);
        int image = reversed ? edge(d, {0, 2}, {0, 1}) : edge(d, {0, 1}, {0, 2});
        TestEvaluator evaluator;
        d.get_periodic_transforms(2, evaluator);
        d.periodic_edges();
        EXPECT_EQ(d.plist[m].edgepairs.lookup(master), image);
        EXPECT_EQ(d.plist[m].jointpairs.lookup(joint_at(d, 1, 0)), joint_at(d, 0, 1));
        EXPECT_EQ(d.plist[m].jointpairs.lookup(joint_at(d, 2, 0)), joint_at(d, 0, 2));
        EXPECT_EQ(d.edges[image].pimage, master);
        EXPECT_EQ(d.edges[image].pimage_map, m);
        EXPECT_TRUE(d.edges[image].flags & edge_periodic);
        EXPECT_EQ(d.edges[master].pimage, 0);
    }
}

// The unit square periodic in x (left onto right) and in y (bottom onto top): the
// origin is the only root joint; every other corner gets its direct master.
TEST(PeriodicPairs, TwoMapsChainTheCornersToOneRoot) {
    Domain d{nullptr};
        d.dim = 2;
    int in_x = add_map(d, add(X(), real(1)), Y());
    int in_y = add_map(d, X(), add(Y(), real(1)));
    int bottom = edge(d, {0, 0}, {1, 0}, in_y);
    int right = edge(d, {1, 0}, {1, 1});
    int top = edge(d, {1, 1}, {0, 1});
    int left = edge(d, {0, 1}, {0, 0}, in_x);
    TestEvaluator evaluator;
    d.get_periodic_transforms(2, evaluator);
    d.periodic_edges();
    const int origin = joint_at(d, 0, 0), east = joint_at(d, 1, 0), north = joint_at(d, 0, 1),
              corner = joint_at(d, 1, 1);
    ASSERT_EQ(d.plist.master_joints.length(), 4);
    EXPECT_EQ(d.plist.master_joints[1], origin);
    struct Expected {
        int joint, master, map;
    };
    for (Expected e : {Expected{origin, 0, 0}, {east, origin, in_x}, {north, origin, in_y}, {corner, east, in_y}}) {
        EXPECT_EQ(d.joints[e.joint].pimage, e.master) << e.joint;
        EXPECT_EQ(d.joints[e.joint].pimage_map, e.map) << e.joint;
    }
    EXPECT_EQ(d.edges[right].pimage, left);
    EXPECT_EQ(d.edges[top].pimage, bottom);
    EXPECT_EQ(d.edges[left].pimage, 0);
    EXPECT_EQ(d.edges[bottom].pimage, 0);
}

// What stops the pairing, and with what message.
TEST(PeriodicPairs, MismatchesRaiseAtTheBoundary) {
    struct Case {
        const char* what;
        std::function<void(Domain&, int map)> build;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"no joint at the image point", [](Domain& d, int m) { edge(d, {0, 0}, {0, 1}, m); },
         {"No Matching Periodic point (0,", ",0)=>(1,"}},
        {"a line whose image is an arc",
         [](Domain& d, int m) {
             edge(d, {0, 0}, {0, 1}, m);
             int image = edge(d, {1, 0}, {1, 1});
             d.edges[image].shape = shape_arc;
         },
         {"Periodic Boundaries Don't Match\n", "No Matching Periodic Boundary."}},
        {"arc centres that do not correspond",
         [](Domain& d, int m) {
             Edge& master = d.edges[edge(d, {0, 0}, {0, 1}, m)];
             master.shape = shape_arc;
             master.arc.cx = -0.5;
             master.arc.cy = 0.5;
             Edge& image = d.edges[edge(d, {1, 0}, {1, 1})];
             image.shape = shape_arc;
             image.arc.cx = 2.5;
             image.arc.cy = 0.5;
         },
         {"Periodic Arc Centers Don't Match"}},
        {"an interior image",
         [](Domain& d, int m) {
             edge(d, {0, 0}, {0, 1}, m);
             Edge& image = d.edges[edge(d, {1, 0}, {1, 1})];
             image.leftregion = 1;
             image.rightregion = 2;
         },
         {"Periodic Image is an interior edge."}},
        {"an end joint without an image",
         [](Domain& d, int m) {
             int e = edge(d, {0, 0}, {0, 1}, m);
             edge(d, {1, 0}, {1, 1});
             d.joints[d.edges[e].j2].pmaster[0] = 0;
         },
         {"No Periodic Image of point"}},
    };
    for (const Case& c : cases) {
        Domain d{nullptr};
        d.dim = 2;
        int m = add_map(d, add(X(), real(1)), Y());
        c.build(d, m);
        TestEvaluator evaluator;
        d.get_periodic_transforms(2, evaluator);
        Raised r = raised([&] { d.periodic_edges(); });
        EXPECT_NE(r.category, 0) << c.what;
        for (const std::string& text : c.texts) EXPECT_NE(r.message.find(text), std::string::npos) << c.what << "\n" << r.message;
    }
}

// A feature table of n equal steps along an edge with the size f(distance).
void fill_table(Domain& d, int e, int n, double (*f)(double)) {
    Edge& edge = d.edges[e];
    FeatureTable& t = edge.featuretable;
    t.points.resize(n + 1);
    t.distances.resize(n + 1);
    t.sizes.resize(n + 1);
    const DPoint3 a = edge.joint1().pos, b = edge.joint2().pos;
    for (int i = 1; i <= n + 1; ++i) {
        double s = double(i - 1) / n;
        t.points[i] = {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), 0};
        t.distances[i] = s * edge.length;
        t.sizes[i] = f(t.distances[i]);
    }
}

// Paired edges with different tables end with the smaller size at mapped points; an
// image without a table counts as the largest cell; a dead image is left out.
TEST(PeriodicFeatures, PairedEdgesShareTheirSizes) {
    enum Partner { tabled, untabled, dead };
    for (Partner partner : {tabled, untabled, dead}) {
        Domain d{nullptr};
        d.dim = 2;
        d.max_cell = 0.3;
        int m = add_map(d, add(X(), real(2)), Y());
        int master = edge(d, {0, 0}, {0, 1}, m);
        int image = edge(d, {2, 0}, {2, 1});
        TestEvaluator evaluator;
        d.get_periodic_transforms(2, evaluator);
        d.periodic_edges();
        fill_table(d, master, 4, [](double s) { return 0.1 + 0.4 * s; });
        if (partner == tabled) fill_table(d, image, 4, [](double s) { return 0.45 - 0.4 * s; });
        if (partner == dead) d.edges[image].flags &= ~static_cast<uint32_t>(edge_alive);
        d.mix_periodics();
        const Edge& e = d.edges[master];
        const Edge& f = d.edges[image];
        for (int i = 1; i <= e.featuretable.sizes.length(); ++i) {
            double s = e.featuretable.distances[i];
            double own = 0.1 + 0.4 * s;
            double expected = partner == tabled ? std::min(own, 0.45 - 0.4 * s)
                              : partner == untabled ? std::min(own, d.max_cell)
                                                    : own;
            EXPECT_NEAR(e.featuretable.sizes[i], expected, 1e-12) << partner << " " << i;
            if (partner == tabled) { EXPECT_NEAR(f.featuretable.sizes[i], e.featuretable.sizes[i], 1e-12) << i; }
        }
    }
}

}  // namespace

namespace {

// A point carried by the map matches within the tolerance, the boundary included, both
// ways.
TEST(PeriodicMatch, ImagesMatchUpToTheTolerance) {
    Periodic map;
    map.warp_to.identity();
    map.warp_to.m[0][3] = 1;
    DTransform::invert(map.warp_from, map.warp_to);
    map.tolerance = 0.25;
    struct Case {
        DPoint3 p, q;
        bool forward, match;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, true, true},      {{0, 0, 0}, {1.25, 0, 0}, true, true},
        {{0, 0, 0}, {1.2501, 0, 0}, true, false}, {{1, 0, 0}, {0, 0.25, 0}, false, true},
        {{1, 0, 0}, {1, 0, 0}, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(map.image_match(c.p, c.q, c.forward), c.match) << c.q.x << " " << c.q.y;
}

}  // namespace

namespace {

// The list report: one block per map with its pair lists, ten pairs to a line, and a
// line of exactly ten pairs ended once.
TEST(PeriodicReport, PairsTenToALine) {
    PeriodicList list;
    list.one_more();
    for (int i = 1; i <= 10; ++i) list[1].jointpairs.add(i, i + 10);
    list[1].edgepairs.add(3, 4);
    const std::string text = domain_test::printed([&](FILE* f) { list.print(f, "PLIST"); });
    const std::string ten = "(1,11)(2,12)(3,13)(4,14)(5,15)(6,16)(7,17)(8,18)(9,19)(10,20)\n";
    EXPECT_EQ(text, "\n        PLIST\nPERIODIC 1\nJointpairs  " + ten + "Edgepairs  (3,4)\nFacepairs  \n");
}

}  // namespace

namespace {

// Two walls of a 3D domain, each looped by one edge: the master wall on x = 0 under the
// map x' = x + 1, and the wall on x = 1 that holds the given edges.
struct WallPair {
    WallPair() {
        d.dim = 3;
        map = add_map(d, add(X(), real(1)), Y());
        master_edge = edge(d, {0, 0}, {0, 1}, map);
        image_edge = edge(d, {1, 0}, {1, 1});
        for (int e : {master_edge, image_edge}) {
            Edge& line = d.edges[e];
            line.midpoint = DPoint3{(line.joint1().pos.x + line.joint2().pos.x) / 2,
                                    (line.joint1().pos.y + line.joint2().pos.y) / 2, 0};
        }
        master = wall({master_edge});
        d.faces[master].pmaster = map;
    }
    int wall(const std::vector<int>& loop_edges) {
        int f = d.faces.new_face(face_sidewall);
        int l = d.loops.new_loop();
        for (int e : loop_edges) d.loops.add_edge(l, e);
        d.faces[f].loops.push(l);
        return f;
    }
    void pair() {
        TestEvaluator evaluator;
        d.get_periodic_transforms(2, evaluator);
        d.periodic_faces();
    }
    Domain d{nullptr};
    int map = 0, master_edge = 0, image_edge = 0, master = 0;
};

TEST(PeriodicFaces, AFaceIsPairedWithTheFaceThatItsEdgesImagesBound) {
    WallPair walls;
    int image = walls.wall({-walls.image_edge});
    walls.pair();
    const Periodic& p = walls.d.plist[walls.map];
    ASSERT_EQ(p.facepairs.count(), 1);
    EXPECT_EQ(p.facepairs[1].key, walls.master);
    EXPECT_EQ(p.facepairs[1].value, image);
    EXPECT_EQ(walls.d.faces[image].image, walls.master);
    EXPECT_EQ(walls.d.faces[image].image_pair, walls.map);
    EXPECT_EQ(walls.d.periodic_master(walls.map, domain_face, walls.master), image);
}

TEST(PeriodicFaces, AFaceWithoutAnImageFaceIsRefused) {
    WallPair walls;
    // The image edge bounds a wall of two edges: no face is bounded by the images alone.
    int other = edge(walls.d, {1, 1}, {2, 1});
    walls.wall({walls.image_edge, other});
    Raised r = raised([&] { walls.pair(); });
    EXPECT_NE(r.message.find("Periodic Boundaries Don't Match\n"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("No Matching Face."), std::string::npos) << r.message;
}

}  // namespace
