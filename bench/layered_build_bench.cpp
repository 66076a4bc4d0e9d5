// The 3D build of a layered domain (DomainSpec::build_3d_domain: the joints, edges,
// loops and patches of every surface, the vertical edges, sidewalls and bricks of every
// layer, their links, conditions and live entities) on an N-gon plan extruded between S
// flat surfaces z = 0, 1, ..., S - 1. The surface and layer domains are made and
// analysed untimed before each build, as the grid stage makes them; only the build into
// a fresh 3D domain is timed. Compare Polygon/N of domain_analysis_bench, the 2D
// analysis of the same plan. items_per_second reads as 3D edges built per second. The
// look-ups of the build (the joints within the lock sizes, the matching joints of a
// surface, the vertical edge already made between two joints, the chains under a wall,
// the region that holds a probe) are keyed indexes made once per build, so its time
// grows with N; the links of every layer's faces to the regions still grow with the
// number of surfaces times the edges built.
//     build/release/bench/layered_build_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "geometry/domain/layered_domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"

namespace {

// The surface functions of the plan are z - c: at a point of the plane, -c.
class FlatSurfaces : public PlanEvaluator {
public:
    double eval_root_p2(const Tree* tree, const DPoint2& point) override { return value(tree, point); }

private:
    static double value(const Tree* t, const DPoint2& p) {
        if (!t) return 0;
        switch (t->op) {
            case ops::realzero: return 0;
            case ops::realval: return t->val;
            case ops::coordop: return t->index == 1 ? p.x : t->index == 2 ? p.y : 0;
            case ops::subop: return value(t->left, p) - value(t->right, p);
            case ops::addop: return value(t->left, p) + value(t->right, p);
            case ops::negateop: return -value(t->left, p);
            default: return 0;
        }
    }
};

Tree* surface_function(double height) {
    Tree* z = Tree::allocate();
    z->CoordTag(3);
    Tree* c = Tree::allocate();
    c->init_real(height);
    Tree* f = Tree::new_node(z, ops::subop);
    f->right = c;
    return f;
}

// The N-gon on the unit circle as one region, in every layer of S surfaces, with its
// surface and layer domains analysed.
std::unique_ptr<DomainSpec> layered_polygon(int n, int surfaces, PlanEvaluator& evaluator) {
    auto plan = std::make_unique<DomainSpec>(nullptr);
    plan->dim = 3;
    plan->feature_induction = 0;
    const int first = plan->joints.count() + 1;
    for (int i = 0; i < n; ++i) {
        double angle = 2 * std::numbers::pi * i / n;
        plan->joints.add_joint(DPoint3{std::cos(angle), std::sin(angle), 0}, plan->bounds, 0);
    }
    int loop = plan->loops.new_loop();
    for (int i = 0; i < n; ++i) {
        int e = Edge::new_edge(plan->edges, first + i, first + (i + 1) % n, nullptr);
        plan->edges[e].set_line();
        plan->loops[loop].edges.push(e);
    }
    int region = plan->regions.new_region(includereg, 0, 1);
    plan->regions[region].loops.push(loop);
    plan->feature_induction = Domain::kDefaultFeatureInduction;
    for (int k = 1; k <= surfaces; ++k) {
        if (k > 1) plan->layernames.push_text("");
        plan->sheetnames.push_text("");
        plan->sheetfuns.push(surface_function(k - 1));
        plan->sheetlocs.push(TextLoc{});
    }
    plan->has_sheets = 1;
    plan->layermap.Resize(1, 0);
    plan->sheetmap.Resize(1, 0);
    for (int layer = 1; layer < surfaces; ++layer) plan->layermap[1].set(layer);
    plan->mergeregs.resize_all(surfaces - 1, 0);
    plan->voidregs.resize_all(surfaces - 1, 0);
    plan->bifurcregs.resize_all(surfaces - 1, 0);

    Modifier analysis(nullptr, 0, 0);
    plan->sheet_funs(analysis, SurfaceSelectors{});
    for (int k = 1; k <= surfaces; ++k) plan->domain_inclusions(k, evaluator);
    for (int k = 1; k <= surfaces; ++k) plan->domain_surface(k, evaluator);
    plan->bounds.update();
    return plan;
}

void LayeredPolygon(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int surfaces = static_cast<int>(state.range(1));
    FlatSurfaces evaluator;
    int edges = 0;
    // N edges on each surface and N vertical edges in each layer: the build refuses a
    // domain of more edges than its 16-bit maps hold.
    if (static_cast<long>(n) * (2 * surfaces - 1) > 65535) {
        state.SkipWithError("more than 65535 3D edges");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<DomainSpec> plan = layered_polygon(n, surfaces, evaluator);
        auto built = std::make_unique<Domain>(nullptr);
        built->short_copy(*plan);
        state.ResumeTiming();
        plan->build_3d_domain(*built, evaluator);
        edges = built->edges.count();
    }
    state.counters["edges"] = edges;
    state.SetItemsProcessed(state.iterations() * edges);
}
BENCHMARK(LayeredPolygon)
    ->ArgsProduct({{100, 1000, 3000, 10000}, {2, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
