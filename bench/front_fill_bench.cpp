// The 3D front driver filling the unit cube: the cube's surface cut into n x n squares a
// face (n = 4, 8, 16, 32; 12 n^2 triangles), every node of scale k / n (the second
// argument, 1 or 2). BM_CubeFill times NodeFront3d::growfront3 alone; BM_CubeCleanUp
// times the region's clean-up (NodeFront3d::relax_hooks3) of such a fill, the fill itself
// untimed. The counters are the cells made, "cells/s", the passes of the driver (or of
// the clean-up) and "closed" (1 when the fill closed); the log-log slope of the time over
// the cells is read off the sizes.
//
// BM_CubeMeshPrint guards the speed work: the fills and clean-ups of 8/1, 16/1 and 32/2
// must give the same nodes, bit for bit, and the same tetrahedra in the same order as
// the recorded prints; a change of mesh fails the case.
//
// Reference: structured unit-cube meshes of two peers, 1 572 864 tetrahedra in 1.92 s
// and in 4.84 s (8.2e5 and 3.2e5 tetrahedra a second); the goal is a tenth of the faster,
// fill and clean-up together.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <cstdio>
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

// The fill of one cube; closed reports whether it closed.
std::unique_ptr<CubeFill> filled_cube(int n, double k, PlanEvaluator& evaluator, bool& closed) {
    std::unique_ptr<CubeFill> c = cube_fill(n, k);
    closed = false;
    try {
        closed = c->filler->growfront3("cube", 1, 1, evaluator);
    } catch (...) {
    }
    return c;
}

void release(std::unique_ptr<CubeFill>& c) {
    c->filler.reset();
    c->mesh.reset();
    c.reset();
}

void report(benchmark::State& state, double cells, double passes, double closed_runs) {
    state.counters["cells"] = cells;
    state.counters["passes"] = passes;
    state.counters["closed"] = closed_runs / static_cast<double>(state.iterations());
    state.counters["cells/s"] = benchmark::Counter(cells * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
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
        release(c);
        state.ResumeTiming();
    }
    report(state, cells, passes, closed_runs);
}
BENCHMARK(BM_CubeFill)->ArgsProduct({{4, 8, 16, 32}, {1, 2}})->Unit(benchmark::kMillisecond);

void BM_CubeCleanUp(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double cells = 0, passes = 0, closed_runs = 0;
    NoFormulas evaluator;
    for (auto _ : state) {
        state.PauseTiming();
        bool closed = false;
        std::unique_ptr<CubeFill> c = filled_cube(n, static_cast<double>(state.range(1)), evaluator, closed);
        state.ResumeTiming();
        passes = closed ? c->filler->relax_hooks3(1) : 0;
        state.PauseTiming();
        closed_runs += closed ? 1 : 0;
        cells = c->mesh->ncells;
        release(c);
        state.ResumeTiming();
    }
    report(state, cells, passes, closed_runs);
}
BENCHMARK(BM_CubeCleanUp)->ArgsProduct({{4, 8, 16, 32}, {1, 2}})->Unit(benchmark::kMillisecond);

// FNV-1a over the live nodes' coordinate bits and the live cells' node numbers, in order.
class MeshPrint {
public:
    void add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ULL;
    }
    void add_mesh(const CompMesh& mesh) {
        for (int n = 1; n <= mesh.nnodes; ++n) {
            if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
            const DPoint3& p = mesh.pos[n];
            add(&n, sizeof n);
            for (double x : {p.x, p.y, p.z}) add(&x, sizeof x);
        }
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
            add(&c, sizeof c);
            for (int k = 1; k <= 4; ++k) {
                const int v = mesh.nodix(c, k);
                add(&v, sizeof v);
            }
        }
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 14695981039346656037ULL;
};

// The prints of the fill and of the clean-up after it.
struct CubePrints {
    uint64_t fill = 0;
    uint64_t clean = 0;
};

CubePrints cube_prints(int n, int k) {
    NoFormulas evaluator;
    bool closed = false;
    std::unique_ptr<CubeFill> c = filled_cube(n, k, evaluator, closed);
    CubePrints prints;
    MeshPrint fill;
    fill.add_mesh(*c->mesh);
    prints.fill = fill.value();
    if (closed) c->filler->relax_hooks3(1);
    MeshPrint clean;
    clean.add_mesh(*c->mesh);
    prints.clean = clean.value();
    release(c);
    return prints;
}

struct RecordedPrint {
    int n, k;
    CubePrints expected;
};
// keep in step with the meshes of the fill and the clean-up; the clean-up prints were
// recorded again when the clean-up came to keep its removed legs for all its passes
const RecordedPrint kRecordedPrints[] = {
    {8, 1, {0x5349744c8ad692c7ULL, 0xe29031542c9313b1ULL}},
    {16, 1, {0xbc719e3b6934823bULL, 0xbcdadff679495601ULL}},
    {32, 2, {0xd862ef4ac2659593ULL, 0xb7ab32f166ce23f3ULL}},
};

void BM_CubeMeshPrint(benchmark::State& state) {
    const RecordedPrint& r = kRecordedPrints[state.range(0)];
    CubePrints got;
    for (auto _ : state) got = cube_prints(r.n, r.k);
    std::printf("cube %d/%d fill %#018llx clean-up %#018llx\n", r.n, r.k, static_cast<unsigned long long>(got.fill),
                static_cast<unsigned long long>(got.clean));
    if (got.fill != r.expected.fill || got.clean != r.expected.clean)
        state.SkipWithError("the mesh differs from the recorded print");
}
BENCHMARK(BM_CubeMeshPrint)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
