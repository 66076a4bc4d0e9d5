// The 3D front driver filling the unit cube: the cube's surface cut into n x n squares a
// face (n = 4, 8, 16, 32; 12 n^2 triangles), every node of scale k / n (the second
// argument, 2), is filled by NodeFront3d::growfront3 alone (the per-region clean-up is not
// timed here). The counters are the cells made, "cells/s", the passes of the driver used
// and "closed" (1 when the fill closed); the log-log slope of the time over the cells is
// read off the sizes. A fill whose tacos ask for the long-leg split, which this build
// does not have, stops there with closed 0: at scale 1 / n every size does, at 2 / n the
// sizes from 16 on.
//
// Figures of this build (one core, a shared machine): n = 4, 259 cells in 8.4 ms
// (3.1e4 cells/s); n = 8, 1340 cells in 65 ms (2.1e4 cells/s); slope 1.2 between them.
// n = 16 and 32 do not close (long-leg split). Most of the time goes to the taco pass's
// clearance and crossing tests (segment_segment_closest, the crossing test of cut_cell)
// and the boxed spacing look-ups.
//
// Reference: structured unit-cube meshes of two peers, 1 572 864 tetrahedra in 1.92 s
// and in 4.84 s (8.2e5 and 3.2e5 tetrahedra a second); the goal is a tenth of the faster.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "baselib/numerics/planes.h"
#include "baselib/numerics/point_math.h"
#include "baselib/runtime/bstring.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/meshgen/node_front3d.h"
#include "run/pde_data.h"

namespace {

class NoFormulas : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override { return 0; }
};

struct CubeFill {
    std::unique_ptr<PDEData> run;
    std::unique_ptr<CompMesh> mesh;
    std::unique_ptr<NodeFront3d> filler;
};

// The cube's surface as the front of region 1, each face turned into the cube.
std::unique_ptr<CubeFill> cube_fill(int n, double factor) {
    init_mesh_tables_once();
    auto fill = std::make_unique<CubeFill>();
    CubeFill& c = *fill;
    c.run = std::make_unique<PDEData>(nullptr, BString("bench"), BString("/tmp/"), 1, true);
    c.mesh = std::make_unique<CompMesh>(&c.run, true, false);
    CompMesh& mesh = *c.mesh;
    mesh.select_basis(3, 1, 0);
    mesh.default_spacing = 2;
    c.filler = std::make_unique<NodeFront3d>(&c.run, &mesh, nullptr, true, 2, 0);
    FrontMesh& f = *c.filler->front;
    const double h = 1.0 / n, scale = factor / n;
    std::map<std::array<int, 3>, int> numbers;
    auto node = [&](std::array<int, 3> ijk) {
        auto [it, fresh] = numbers.emplace(ijk, 0);
        if (!fresh) return it->second;
        const DPoint3 at{ijk[0] * h, ijk[1] * h, ijk[2] * h};
        const int m = mesh.new_node(at, 0);
        mesh.nodescale[m] = scale;
        const int k = f.new_node(at, 0);
        f.node_resize();
        f.parent[k] = m;
        f.nodescale[k] = scale;
        c.filler->border_bits.resize(m, m + 1024);
        c.filler->border_bits.set(m);
        return it->second = k;
    };
    const DPoint3 centre{0.5, 0.5, 0.5};
    auto face = [&](int p, int q, int r) {
        DPoint3 normal;
        triangle_normal(normal, f.pos[p], f.pos[q], f.pos[r]);
        if (point_math::dot(normal, point_math::sub(centre, f.pos[p])) < 0) std::swap(q, r);
        f.new_cell2d(p, q, r, 1);
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int level : {0, n})
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    auto corner = [&](int a, int b) {
                        std::array<int, 3> ijk{};
                        ijk[axis] = level;
                        ijk[(axis + 1) % 3] = a;
                        ijk[(axis + 2) % 3] = b;
                        return node(ijk);
                    };
                    const int p = corner(i, j), q = corner(i + 1, j), r = corner(i + 1, j + 1), s = corner(i, j + 1);
                    face(p, q, r);
                    face(p, r, s);
                }
    f.resolve_nabors2();
    f.node_resize();
    f.cell_resize();
    return fill;
}

void BM_CubeFill(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double cells = 0, passes = 0, closed_runs = 0;
    NoFormulas evaluator;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CubeFill> c = cube_fill(n, static_cast<double>(state.range(1)));
        state.ResumeTiming();
        bool closed = false;
        try {
            closed = c->filler->growfront3("cube", 1, 1, evaluator);
        } catch (...) {
        }
        state.PauseTiming();
        closed_runs += closed ? 1 : 0;
        cells = c->mesh->ncells;
        // Each pass lowers the exclusion range from 0.5 by 0.1.
        passes = std::round((0.5 - c->filler->front->near_factor) / NodeFront3d::kRangeStep);
        c->filler.reset();
        c->mesh.reset();
        c.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = cells;
    state.counters["passes"] = passes;
    // 1 when every fill closed; a fill that needed the long-leg split stopped there.
    state.counters["closed"] = closed_runs / static_cast<double>(state.iterations());
    state.counters["cells/s"] = benchmark::Counter(cells * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CubeFill)->ArgsProduct({{4, 8, 16, 32}, {2}})->Unit(benchmark::kMillisecond);

}  // namespace
