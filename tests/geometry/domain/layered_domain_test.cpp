#include "geometry/domain/layered_domain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "geometry/domain/domain_fixtures.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "language/expressions/calculus_fixtures.h"
#include "run/run_parse_link.h"
#include "solve/formulation/bc_sets.h"

namespace {
using domain_test::line_loop;
using domain_test::raised;
using domain_test::Raised;
using domain_test::region_of;
using tree_test::add;
using tree_test::mul;
using tree_test::real;
using tree_test::sub;
using tree_test::X;
using tree_test::Y;
using tree_test::Z;

// The plan evaluator of the tests: the fixture evaluator of the expression tests, at
// (x, y) in the plane.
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

// A surface formula z - h.
Tree* surface(Tree* h) { return sub(Z(), h); }

// A plan of two unit squares side by side, from (x0, y0): region 1 on the left, region 2
// on the right, sharing the edge from (x0+1, y0) to (x0+1, y0+1) (edge 2 of the plan).
struct LayeredScene {
    LayeredScene() {
        run.list = &list;
        list.bind_run(&context);
    }
    // A parameter with a default definition (taken); its number.
    int define(const char* name, Tree* definition) {
        symbols.emplace_back(name, ParameterSymbol::plain);
        int number = list.add(&symbols.back());
        list.define(number, 0, 0, definition);
        return number;
    }

    tree_test::FakeNames names;
    TreeNamesScope scope{&names};
    tree_test::AnalysisRun run;
    AnalysisContext* context = &run;
    std::deque<tree_test::FakeSymbol> symbols;
    ParameterList list;
    Modifier modifier{&context, 0, 0};
    DomainSpec layered{nullptr};
    TestEvaluator evaluator;
    SurfaceSelectors selectors;

    void two_squares(double x0 = 0, double y0 = 0) {
        layered.dim = 3;
        region_of(layered, line_loop(layered, {{x0, y0}, {x0 + 1, y0}, {x0 + 1, y0 + 1}, {x0, y0 + 1}}));
        region_of(layered, line_loop(layered, {{x0 + 1, y0}, {x0 + 2, y0}, {x0 + 2, y0 + 1}, {x0 + 1, y0 + 1}}));
        layered.layermap.Resize(layered.regions.count(), 0);
        layered.sheetmap.Resize(layered.regions.count(), 0);
    }
    // A surface and, below all but the first, the layer under it.
    void add_surface(const char* name, Tree* h, const char* layer_below = nullptr) {
        if (layered.sheetnames.length() > 0) layered.layernames.push_text(layer_below ? layer_below : "");
        layered.sheetnames.push_text(name);
        layered.sheetfuns.push(surface(h));
        layered.sheetlocs.push(TextLoc{});
        layered.has_sheets = 1;
    }
    // Region r exists in the layers given.
    void in_layers(int r, std::initializer_list<int> layers) {
        for (int layer : layers) layered.layermap[r].set(layer);
    }
    void per_layer_lists() {
        int layers = layered.sheetnames.length() - 1;
        layered.mergeregs.resize_all(layers, 0);
        layered.voidregs.resize_all(layers, 0);
        layered.bifurcregs.resize_all(layers, 0);
    }

    // What the 2D analysis of a copied domain gives the layered build: the regions on
    // either side of each edge (loops run counter-clockwise) and around each joint.
    static void analyse(Domain& d) {
        for (int r = 1; r <= d.regions.count(); ++r)
            for (int loop : d.regions[r].loops)
                for (int e : d.loops[std::abs(loop)].edges) {
                    Edge& edge = d.edges[std::abs(e)];
                    (e > 0 ? edge.leftregion : edge.rightregion) = r;
                    d.joints[edge.j1].regions.find_or_push(r);
                    d.joints[edge.j2].regions.find_or_push(r);
                }
    }
    // The pipeline up to the continuity check, with the analysis above in place of the
    // 2D analysis of domain_surface.
    void build() {
        layered.sheet_funs(modifier, selectors);
        int n = layered.sheet_domains.count();
        for (int k = 1; k <= n; ++k) layered.domain_inclusions(k, evaluator);
        for (int k = 1; k <= n; ++k) {
            if (k > 1) {
                layered.domain_copy(layered.layer_domains[k - 1], k - 1, 0);
                analyse(layered.layer_domains[k - 1]);
            }
            layered.domain_copy(layered.sheet_domains[k], 0, k);
            analyse(layered.sheet_domains[k]);
            layered.set_heights(k, evaluator);
            layered.mark_surface_regions(k);
        }
        layered.bounds.update();
    }
    // The plan-region bases of a domain's regions.
    static std::vector<int> bases(const Domain& d) {
        std::vector<int> out;
        for (int r = 1; r <= d.regions.count(); ++r) out.push_back(d.regions[r].base);
        return out;
    }
};

struct LayeredDomain : testing::Test, LayeredScene {};

TEST_F(LayeredDomain, ANewLayeredDomainIsEmpty) {
    EXPECT_EQ(layered.bifurcate_all, 0);
    EXPECT_EQ(layered.has_merges, 0);
    EXPECT_EQ(layered.has_sheets, 0);
    EXPECT_EQ(layered.axial, 0);
    EXPECT_EQ(layered.sheet_domains.count(), 0);
    EXPECT_EQ(layered.layer_domains.count(), 0);
    EXPECT_TRUE(layered.sheet_meshes.empty());
    EXPECT_STREQ(layered.layermap.name(), "layermap");
    EXPECT_STREQ(layered.layerregrecenter.name(), "layerregrecenter");
}

// Three named surfaces with two named layers between them over two regions present in
// both layers: a surface domain each with its names and per-region functions, a layer
// domain under each but the first, and the heights of every joint.
TEST_F(LayeredDomain, ThreeSurfacesAndTwoLayers) {
    two_squares();
    add_surface("base", real(0));
    add_surface("middle", add(real(0.5), mul(real(0.1), X())), "lower");
    add_surface("lid", real(1), "upper");
    for (int r : {1, 2}) in_layers(r, {1, 2});
    per_layer_lists();
    build();

    ASSERT_EQ(layered.sheet_domains.count(), 3);
    ASSERT_EQ(layered.layer_domains.count(), 2);
    struct Surface {
        const char* sheet_name;
        const char* layer_name;
        std::function<double(double x)> h;
    };
    const Surface surfaces[] = {
        {"base", "lower", [](double) { return 0.0; }},
        {"middle", "upper", [](double x) { return 0.5 + 0.1 * x; }},
        {"lid", "", [](double) { return 1.0; }},
    };
    for (int k = 1; k <= 3; ++k) {
        const Surface& s = surfaces[k - 1];
        const Domain& X = layered.sheet_domains[k];
        EXPECT_EQ(X.sheet, k);
        EXPECT_EQ(X.dim, 2);
        EXPECT_EQ(X.sheet_name, s.sheet_name) << k;
        EXPECT_EQ(X.layer_name, s.layer_name) << k;
        EXPECT_TRUE(Tree::same_tree(X.sheet_fn, layered.sheetfuns[k])) << k;
        EXPECT_EQ(X.sheetreg.count(), 2);
        EXPECT_EQ(bases(X), (std::vector<int>{1, 2})) << k;
        EXPECT_EQ(X.joints.count(), 6) << k;
        EXPECT_EQ(X.edges.count(), 7) << k;
        EXPECT_EQ(X.loops.count(), 2) << k;
        for (int j = 1; j <= X.joints.count(); ++j) {
            const Joint& joint = X.joints[j];
            EXPECT_NEAR(joint.pos.z, s.h(joint.pos.x), 1e-12) << "surface " << k << " joint " << j;
            EXPECT_EQ(layered.joints[joint.base].pos.x, joint.pos.x);
        }
        for (int e = 1; e <= X.edges.count(); ++e)
            EXPECT_NEAR(X.edges[e].midpoint.z, s.h(X.edges[e].midpoint.x), 1e-12) << "surface " << k << " edge " << e;
    }
    EXPECT_EQ(bases(layered.layer_domains[1]), (std::vector<int>{1, 2}));
    EXPECT_EQ(layered.sheet_domains[2].loops[1].sheet, 2);
    EXPECT_EQ(layered.layer_domains[1].loops[1].sheet, 0);
    EXPECT_DOUBLE_EQ(layered.bounds.box.z0, 0);
    EXPECT_DOUBLE_EQ(layered.bounds.box.z1, 1);
    EXPECT_EQ(layered.curved, 0) << "linear surfaces";
    layered.sheet_continuity(evaluator);
}

TEST_F(LayeredDomain, OneSurfaceMakesNoLayer) {
    two_squares();
    add_surface("only", real(0));
    for (int r : {1, 2}) layered.sheetmap[r].set(1);
    build();
    EXPECT_EQ(layered.sheet_domains.count(), 1);
    EXPECT_EQ(layered.layer_domains.count(), 0);
    EXPECT_EQ(bases(layered.sheet_domains[1]), (std::vector<int>{1, 2}));
}

// A region present only in layer 2 belongs to surface domains 2 and 3 and layer domain
// 2, not to surface domain 1 or layer domain 1; it keeps its plan region as base and
// its surface functions follow it to its new number.
TEST_F(LayeredDomain, ARegionOnlyInLayerTwo) {
    two_squares();
    add_surface("s1", real(0));
    add_surface("s2", real(1));
    add_surface("s3", add(real(2), X()));
    in_layers(1, {1});
    in_layers(2, {2});
    per_layer_lists();
    build();
    struct Case {
        const Domain* domain;
        std::vector<int> bases;
    };
    const Case cases[] = {
        {&layered.sheet_domains[1], {1}},
        {&layered.sheet_domains[2], {1, 2}},
        {&layered.sheet_domains[3], {2}},
        {&layered.layer_domains[1], {1}},
        {&layered.layer_domains[2], {2}},
    };
    for (const Case& c : cases) EXPECT_EQ(bases(*c.domain), c.bases) << c.domain;
    const Domain& top = layered.sheet_domains[3];
    ASSERT_EQ(top.regions.count(), 1);
    ASSERT_NE(top.sheetreg[1], nullptr) << "region 2's function moved to slot 1";
    EXPECT_EQ(top.sheetreg[2], nullptr);
    EXPECT_EQ(top.joints.count(), 4);
    for (int j = 1; j <= top.joints.count(); ++j) EXPECT_DOUBLE_EQ(top.joints[j].pos.z, 2 + top.joints[j].pos.x);
}

TEST_F(LayeredDomain, AFixedPointEntersTheSurfaceAndTheLayerBelow) {
    two_squares();
    int fixed = domain_test::joint(layered, 0.5, 0.5);
    layered.joints[fixed].flags |= joint_fixpoint;
    add_surface("s1", real(0));
    add_surface("s2", real(1));
    in_layers(1, {1});
    per_layer_lists();
    layered.sheet_funs(modifier, selectors);
    for (int k = 1; k <= 2; ++k) layered.domain_inclusions(k, evaluator);
    EXPECT_NE(layered.sheet_domains[1].sel_joints.find(fixed), 0);
    EXPECT_NE(layered.sheet_domains[2].sel_joints.find(fixed), 0);
    EXPECT_NE(layered.layer_domains[1].sel_joints.find(fixed), 0);
}

TEST_F(LayeredDomain, OnlySurfacesWithSecondDerivativesAreCurved) {
    struct Case {
        const char* text;
        std::function<Tree*()> h;
        uint8_t curved;
    };
    const Case cases[] = {
        {"0.5 + 0.1 x", [] { return add(real(0.5), mul(real(0.1), X())); }, 0},
        {"x y", [] { return mul(X(), Y()); }, 1},
        {"x^2", [] { return mul(X(), X()); }, 1},
    };
    for (const Case& c : cases) {
        DomainSpec plan{nullptr};
        region_of(plan, line_loop(plan, {{0, 0}, {1, 0}, {1, 1}}));
        plan.sheetnames.push_text("s");
        plan.sheetfuns.push(surface(c.h()));
        plan.sheet_funs(modifier, selectors);
        EXPECT_EQ(plan.curved, c.curved) << c.text;
        EXPECT_NE(plan.sheet_domains[1].gradsheet[1], nullptr) << c.text;
        EXPECT_NE(plan.sheet_domains[1].curvsheet[1], nullptr) << c.text;
    }
}

// A region merged in layer 1 takes surface 1's function for surface 2, so the layer has
// no thickness there and the continuity check finds no jump. Its joints record the
// merged region. The plan lies far from the origin: the centroid of each region's
// joints, where the bounds take one more height, stays inside the plan.
TEST_F(LayeredDomain, AMergedRegionTakesTheSurfaceBelow) {
    two_squares(10, 10);
    add_surface("floor", real(0));
    add_surface("ramp", sub(real(11), X()));   // 0 along the shared edge x = 11
    add_surface("roof", real(2));
    for (int r : {1, 2}) in_layers(r, {1, 2});
    per_layer_lists();
    layered.mergeregs[1].push(2);
    layered.voidregs[1].push(2);
    layered.has_merges = 1;
    build();

    const Domain& middle = layered.sheet_domains[2];
    EXPECT_TRUE(Tree::same_tree(middle.sheetreg[2], layered.sheet_domains[1].sheetreg[2]));
    for (int j = 1; j <= middle.joints.count(); ++j) {
        const Joint& joint = middle.joints[j];
        bool in_merged = joint.pos.x >= 11;
        EXPECT_EQ(joint.merge_region, in_merged ? 2 : 0) << j;
        EXPECT_DOUBLE_EQ(joint.pos.z, in_merged ? 0 : 11 - joint.pos.x) << j;
    }
    EXPECT_EQ(std::vector<int>(middle.merged_regions.begin(), middle.merged_regions.end()), (std::vector<int>{2}));
    EXPECT_EQ(middle.bifurc_regions.length(), 0);

    // The bounds hold the plan, and the heights 0 to 2.
    const DRect3& box = layered.bounds.box;
    EXPECT_DOUBLE_EQ(box.x0, 10);
    EXPECT_DOUBLE_EQ(box.x1, 12);
    EXPECT_DOUBLE_EQ(box.y0, 10);
    EXPECT_DOUBLE_EQ(box.y1, 11);
    EXPECT_DOUBLE_EQ(box.z0, 0);
    EXPECT_DOUBLE_EQ(box.z1, 2);
    layered.sheet_continuity(evaluator);
}

// A region merged in two layers in a row keeps the lowest surface's function on both
// surfaces above it, so that neither merged layer has a thickness there.
TEST_F(LayeredDomain, ARegionMergedInTwoLayersKeepsTheLowestSurface) {
    two_squares();
    add_surface("s1", real(0));
    add_surface("s2", real(1));
    add_surface("s3", real(2));
    add_surface("s4", real(3));
    for (int r : {1, 2}) in_layers(r, {1, 2, 3});
    per_layer_lists();
    for (int layer : {1, 2}) layered.mergeregs[layer].push(2);
    layered.sheet_funs(modifier, selectors);
    struct Case {
        int surface;
        int region;
        double height;
    };
    const Case cases[] = {
        {1, 1, 0}, {2, 1, 1}, {3, 1, 2}, {4, 1, 3},
        {1, 2, 0}, {2, 2, 0}, {3, 2, 0}, {4, 2, 3},
    };
    for (const Case& c : cases) {
        const Tree* f = layered.sheet_domains[c.surface].sheetreg[c.region];
        EXPECT_DOUBLE_EQ(-evaluator.eval_root_p2(f, {0.5, 0.5}), c.height)
            << "surface " << c.surface << " region " << c.region;
    }
}

TEST_F(LayeredDomain, AlignMeshMarksTheRegionsSharedWithTheSurfaceBelow) {
    two_squares();
    add_surface("s1", real(0));
    add_surface("s2", real(1));
    add_surface("s3", real(2));
    in_layers(1, {1, 2});
    in_layers(2, {2});
    per_layer_lists();
    layered.bifurcregs[2].push(1);
    build();
    // Both regions of surface 3 are also on surface 2 and in layer 2; region 1 alone is
    // listed for layer 2.
    EXPECT_EQ(std::vector<int>(layered.sheet_domains[3].bifurc_regions.begin(), layered.sheet_domains[3].bifurc_regions.end()),
              (std::vector<int>{1}));
    EXPECT_EQ(layered.sheet_domains[2].bifurc_regions.length(), 0);
}

// The reports and refusals of the layered build, with their texts and categories.
TEST_F(LayeredDomain, ReportsAndRefusals) {
    struct Case {
        const char* what;
        std::function<void(LayeredScene&)> action;
        int category;
        const char* message;
    };
    // Two regions whose surface heights agree at the shared edge's joints but not at
    // its midpoint (1, 0.5): a parameter 0 by default and y (1 - y) in region 2.
    auto bulge = [](LayeredScene& f) {
        int p = f.define("P", real(0));
        f.list.define(p, 2, 0, mul(Y(), sub(real(1), Y())));
        f.two_squares();
        f.add_surface("s1", tree_test::ref(p));
        f.add_surface("s2", real(1));
        for (int r : {1, 2}) f.in_layers(r, {1});
        f.per_layer_lists();
    };
    const Case cases[] = {
        {"a jump at an edge midpoint", [&](LayeredScene& f) {
             bulge(f);
             f.build();
         },
         stop_exec, "Surface 1 is discontinuous at (1,0.5) Z=0.25 <> 0, Err=0.25\n"},
        {"a joint off the surface of a region around it", [](LayeredScene& f) {
             f.two_squares();
             f.add_surface("s1", real(0));
             f.add_surface("s2", real(1));
             for (int r : {1, 2}) f.in_layers(r, {1});
             f.per_layer_lists();
             f.build();
             Domain& top = f.layered.sheet_domains[2];
             top.joints[3].pos.z = 1.5;   // (1,1)
             f.layered.sheet_continuity(f.evaluator);
         },
         stop_exec, "Surface 2 is discontinuous at (1,1) Z=1.5 <> 1, Err=0.5\n"},
        {"a surface through a layer definition", [](LayeredScene& f) {
             int p = f.define("P", real(0));
             f.list.define(p, 0, 2, real(1));
             f.two_squares();
             f.add_surface("s1", real(0));
             f.add_surface("s2", add(real(1), tree_test::ref(p)));
             f.layered.sheet_funs(f.modifier, f.selectors);
         },
         stop_parse, "Layer-dependent surface definition is illegal"},
        {"crossed surfaces", [](LayeredScene& f) { f.layered.cross_layers(1, DPoint3{0.5, 2, 0}, "are crossed", nullptr); },
         stop_exec, "Surfaces 1 and 2 are crossed at (0.5,2)\n"},
        {"a crossing with a second text", [](LayeredScene& f) {
             f.layered.cross_layers(2, DPoint3{1, 0, 0}, "merge mid-segment", "Layer 2");
         },
         stop_exec, "Surfaces 2 and 3 merge mid-segment at (1,0)\nLayer 2\n"},
    };
    for (const Case& c : cases) {
        LayeredScene f;
        Raised r = raised([&] { c.action(f); });
        EXPECT_EQ(r.category, c.category) << c.what;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.what << ": " << r.message;
    }
}

// The surface step analyses its copy of the plan as a 2D domain: each edge learns the
// regions on its two sides (the shared edge both squares), and the joints get their
// heights on the surface.
TEST_F(LayeredDomain, TheSurfaceStepAnalysesItsCopyOfThePlan) {
    two_squares();
    add_surface("s1", real(0.5));
    for (int r : {1, 2}) layered.sheetmap[r].set(1);
    layered.sheet_funs(modifier, selectors);
    layered.domain_inclusions(1, evaluator);
    layered.domain_surface(1, evaluator);

    const Domain& surface = layered.sheet_domains[1];
    struct Sides {
        int left;
        int right;
    };
    // By plan edge: the first square's loop, then the second's (its edge back down x = 1
    // is plan edge 2).
    const Sides expected[] = {{}, {1, 0}, {1, 2}, {1, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}};
    ASSERT_EQ(surface.edges.count(), 7);
    for (int e = 1; e <= surface.edges.count(); ++e) {
        const Edge& edge = surface.edges[e];
        const Sides& sides = expected[edge.bases[1]];
        EXPECT_EQ(edge.leftregion, sides.left) << "plan edge " << edge.bases[1];
        EXPECT_EQ(edge.rightregion, sides.right) << "plan edge " << edge.bases[1];
        EXPECT_TRUE(edge.flags & edge_alive) << "plan edge " << edge.bases[1];
    }
    for (int j = 1; j <= surface.joints.count(); ++j) {
        EXPECT_TRUE(surface.joints[j].alive) << j;
        EXPECT_EQ(surface.joints[j].pos.z, 0.5) << j;
    }
}

TEST_F(LayeredDomain, CopiesCarryTheLayerAndSurfaceSpacingsAndBoundaryConditions) {
    two_squares();
    add_surface("s1", real(0));
    add_surface("s2", real(1));
    for (int r : {1, 2}) in_layers(r, {1});
    per_layer_lists();
    const int shared = 2;
    layered.edges[shared].spaces.push(4);
    layered.layerspaces.resize_all(1, 0);
    layered.layerspaces[1].push(7);
    layered.layeredgespaces.resize_all(1, layered.edges.count());
    layered.layeredgespaces[1][shared].push(9);
    layered.layeredgespaces[1][shared].push(4);
    layered.layeredgebc.resize_all(1, layered.edges.count());
    layered.layeredgebc[1][shared] = 3;
    layered.sheet_funs(modifier, selectors);
    for (int k = 1; k <= 2; ++k) layered.domain_inclusions(k, evaluator);
    Domain& layer = layered.layer_domains[1];
    Domain& bottom = layered.sheet_domains[1];
    layered.domain_copy(layer, 1, 0);
    layered.domain_copy(bottom, 0, 1);

    const Edge& in_layer = layer.edges[layer.sel_edges.find(shared)];
    EXPECT_EQ(std::vector<int>(in_layer.spaces.begin(), in_layer.spaces.end()), (std::vector<int>{4, 7, 9}));
    EXPECT_EQ(in_layer.bcset, 3);
    const Edge& on_surface = bottom.edges[bottom.sel_edges.find(shared)];
    EXPECT_EQ(std::vector<int>(on_surface.spaces.begin(), on_surface.spaces.end()), (std::vector<int>{4}));
    EXPECT_EQ(on_surface.bcset, 0);
    // The shared edge is held by both plan loops, and its joints are the copies of the
    // plan's joints 2 and 3.
    EXPECT_EQ(std::vector<int>(in_layer.bloops.begin(), in_layer.bloops.end()), (std::vector<int>{1, 2}));
    EXPECT_EQ(layer.joints[in_layer.j1].base, 2);
    EXPECT_EQ(layer.joints[in_layer.j2].base, 3);
    // Region 2 runs the shared edge backwards through its own loop copy.
    const Loop& second = layer.loops[layer.regions[2].loops[1]];
    EXPECT_EQ(second.word, 2);
    EXPECT_NE(second.edges.find(-in_layer.number), 0);
    EXPECT_EQ(layer.bounds.box.x1, 2);
}

TEST_F(LayeredDomain, MatchingJointsEdgesAndRegions) {
    two_squares();
    layered.bounds.set_fuzz();
    const double fuzz = layered.bounds.fuzz;
    Domain other{nullptr};
    line_loop(other, {{1, 1}, {1, 0}, {2, 0}});   // edges (1,1)-(1,0), (1,0)-(2,0), (2,0)-(1,1)
    int near = other.joints.new_joint(DPoint3{0.5 * fuzz, 0, 0}, 0);
    struct JointCase {
        DPoint3 at;
        int match;
    };
    const JointCase joints[] = {
        {{1, 1, 5}, 1},                  // heights do not count
        {{1 + 0.5 * fuzz, 0, 0}, 2},
        {{0, 0, 0}, near},
        {{0.5, 0.5, 0}, 0},
        {{2 + 2 * fuzz, 0, 0}, 0},
    };
    for (const JointCase& c : joints) {
        Joint probe;
        probe.pos = c.at;
        EXPECT_EQ(layered.match_joint(other.joints, probe), c.match) << c.at.x << "," << c.at.y;
    }
    // Plan edge 2 runs from (1,0) to (1,1): the other domain's edge 1 runs the other way.
    EXPECT_EQ(layered.match_edge(other.edges, other.joints, layered.edges[2], layered.joints), 0);
    EXPECT_EQ(layered.match_edge(other.edges, other.joints, layered.edges[5], layered.joints), 2) << "(1,0) to (2,0)";

    int copy = other.regions.copy_region(layered.regions[2]);
    EXPECT_EQ(layered.match_region(other.regions, layered.regions[2]), copy);
    EXPECT_EQ(layered.match_region(other.regions, layered.regions[1]), 0);
}

// ---- the boundary-condition sets of the copies, in a run ----

// Two variables and one layer: the plan's first edge holds VALUE(u) = 0 in the layer (set
// A), its second NATURAL(u) = 0 with VALUE(v) = 1 (set B).
const char* const kTwoConditions =
    "TITLE 'layers'\nCOORDINATES cartesian3\nVARIABLES\n  u\n  v\n"
    "EQUATIONS\n  u: div(grad(u)) = 0\n  v: div(grad(v)) = 0\n"
    "EXTRUSION z = 0, 1\nBOUNDARIES\n REGION 1\n"
    "  START(0,0) VALUE(u) = 0 LINE TO (1,0)\n"
    "  NATURAL(u) = 0 VALUE(v) = 1 LINE TO (1,1) TO (0,1) TO CLOSE\nEND\n";

class LayerConditions : public grid_test::GridJob {};

// A copied edge takes the layer's set of its plan edge on top of the plan edge's own:
// either alone when the other is none or the same, else the run's set holding both,
// in whichever order they come.
TEST_F(LayerConditions, TheCopyOfAnEdgeCombinesItsPlanSetWithTheLayerSet) {
    ASSERT_TRUE(run_job(kTwoConditions, [](PDEData& run) {
        DomainSpec& plan = *run.parse_link->domain_spec();
        BCSetTable& sets = run.parse_link->record().problem.bc_sets;
        const int a = plan.layeredgebc[1][1], b = plan.layeredgebc[1][2];
        ASSERT_NE(a, 0);
        ASSERT_NE(b, 0);
        ASSERT_NE(a, b);
        struct Case {
            int own, layer;
            int expected;   // -1: the set holding both
        };
        const Case cases[] = {{0, a, a}, {a, a, a}, {b, 0, b}, {b, a, -1}, {a, b, -1}};
        int both = 0;
        for (const Case& c : cases) {
            Domain copy{&run};
            plan.edges[1].bcset = c.own;
            plan.layeredgebc[1][1] = c.layer;
            plan.mark_edge(copy, 1);
            plan.domain_copy(copy, 1, 0);
            int got = copy.edges[1].bcset;
            if (c.expected >= 0) {
                EXPECT_EQ(got, c.expected) << c.own << " with " << c.layer;
                continue;
            }
            EXPECT_NE(got, a);
            EXPECT_NE(got, b);
            EXPECT_EQ(sets.set(got)[1], sets.set(a)[1]) << "u keeps its value of A";
            EXPECT_EQ(sets.set(got)[2], sets.set(b)[2]) << "v takes its value of B";
            if (both) {
                EXPECT_EQ(got, both) << "one set for both orders";
            }
            both = got;
        }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

TEST_F(LayeredDomain, TwoSetsCannotBeCombinedWithoutARun) {
    two_squares();
    add_surface("s1", real(0));
    add_surface("s2", real(1));
    for (int r : {1, 2}) in_layers(r, {1});
    per_layer_lists();
    layered.layeredgebc.resize_all(1, layered.edges.count());
    layered.layeredgebc[1][2] = 3;
    layered.edges[2].bcset = 1;
    Domain layer{nullptr};
    layered.mark_edge(layer, 2);
    Raised r = raised([&] { layered.domain_copy(layer, 1, 0); });
    EXPECT_EQ(r.category, 1);
    EXPECT_NE(r.message.find("Combining boundary-condition sets needs the run's table of sets"), std::string::npos)
        << r.message;
}

}  // namespace

namespace {

// A joint's region list in the 3D domain: an ordinary region makes it live, a void one
// does not, and a number beyond the regions is an error that names the joint.
TEST(LayeredTopology, AJointsRegionListMustNameRegionsOfTheDomain) {
    DomainSpec layered{nullptr};
    Domain built{nullptr};
    built.regions.new_region(voidreg, 1, 1);
    built.regions.new_region(includereg, 1, 2);
    LVector list;
    list.push(1);
    EXPECT_FALSE(layered.test_reglist(built, list, "Joint", 4, TextLoc{}));
    list.push(2);
    EXPECT_TRUE(layered.test_reglist(built, list, "Joint", 4, TextLoc{}));
    LVector beyond;
    beyond.push(3);
    EXPECT_EQ(raised([&] { layered.test_reglist(built, beyond, "Joint", 4, TextLoc{}); }).message,
              "Joint 4 has referenced an illegal Region number.\nThis may indicate improper overlaying of regions.");
}

}  // namespace

namespace {

// ---- the 3D build in a run ----

class LayeredBuild : public grid_test::GridJob {};

// A unit square in two layers: region 1 asks for its own reconnections in layer 2 (on top
// of the problem's swaps), and each brick carries the switches of its layer.
TEST_F(LayeredBuild, EachBrickTakesTheReconnectionSwitchesOfItsLayer) {
    struct Case {
        int brick;   // 1: layer 1, 2: layer 2
        int op;
        int expected;
    };
    const Case cases[] = {
        {1, reconnect_op::purge, 0},  {1, reconnect_op::split, 0},  {2, reconnect_op::purge, 1},
        {2, reconnect_op::split, 1},  {2, reconnect_op::swap, 1},   {2, reconnect_op::insert, 0},
        {2, reconnect_op::recenter, 0},
    };
    const std::string text = "TITLE 'bricks'\nCOORDINATES cartesian3\nSELECT\n  RECONNECT(SWAP)\nVARIABLES u\n"
                             "EQUATIONS div(grad(u)) = 0\nEXTRUSION z = 0, 1, 2\nBOUNDARIES\n REGION 1\n"
                             "  LAYER 2 RECONNECT(PURGE) RECONNECT(SPLIT)\n"
                             "  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    ASSERT_TRUE(run_job(text, [&](PDEData& run) {
        EXPECT_EQ(grid_test::grid_stage(run), "");
        ASSERT_TRUE(run.mesh_domain);
        const Domain& built = *run.mesh_domain;
        ASSERT_EQ(built.regions.count(), 2);
        for (const Case& c : cases)
            EXPECT_EQ(built.regions[c.brick].reconnect[c.op], c.expected)
                << "brick " << c.brick << " operation " << reconnect_op::kWords[c.op];
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A ROTATION through 90 and then 120 degrees: the plan keeps the largest angle of its
// surfaces' joints.
TEST_F(LayeredBuild, ARotationKeepsItsLargestSweep) {
    const std::string text = "TITLE 'turn'\nCOORDINATES ycylinder3\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\n"
                             "ROTATION phi = 0, 90, 120\nBOUNDARIES\n REGION 1\n"
                             "  START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\nEND\n";
    ASSERT_TRUE(run_job(text, [&](PDEData& run) {
        EXPECT_EQ(grid_test::grid_stage(run), "");
        EXPECT_NEAR(run.parse_link->domain_spec()->max_sweep, 120 * M_PI / 180, 1e-12);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

}  // namespace
