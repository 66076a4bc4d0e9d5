// The 3D front driver filling the unit cube: the cube's surface cut into n x n squares a
// face (n = 4, 8, 16, 32; 12 n^2 triangles), every node of scale k / n (the second
// argument, 1 or 2). BM_CubeFill times NodeFront3d::growfront3 alone; BM_CubeCleanUp
// times the region's clean-up (NodeFront3d::relax_hooks3) of such a fill, the fill itself
// and the linking of its cells to their neighbours (as the layer mesher links them
// before the clean-up) untimed. The counters are the cells made, "cells/s", the passes of the driver (or of
// the clean-up) and "closed" (1 when the fill closed); the log-log slope of the time over
// the cells is read off the sizes.
//
// BM_CubeMeshPrint guards the speed work: the fills and clean-ups of 8/1, 16/1 and 32/2
// must give the same nodes, bit for bit, and the same tetrahedra in the same order as
// the recorded prints; a change of mesh fails the case.
//
// Reference: structured unit-cube meshes of two peers, 1 572 864 tetrahedra in 1.92 s
// and in 4.84 s (8.2e5 and 3.2e5 tetrahedra a second); the goal is a tenth of the faster,
// fill and clean-up together. One run on a loaded 15-core machine (load average 24 to
// 27): the fills of 8, 16 and 32 squares at 1 in 41 ms, 0.22 s and 1.8 s (2 387, 12 498
// and 60 780 cells), their clean-ups in 83 ms, 0.60 s and 4.3 s (ten passes each):
// fill and clean-up of 32/1 at 1.0e4 tetrahedra a second, log-log slope 1.20 from 8 to
// 32 and 1.27 from 16 to 32. The clean-ups took 0.87 and 5.8 s at 16 and 32 before
// their speed work (medians of three interleaved runs; 0.68 and 4.8 s after).
// The fill's spacing look-ups (1.26 million at 32/1, 20 a cell, most of them the walks
// of the advance steps) read each border box in the order of its pairs' values at the
// box's centre (the box's list sorted in place on its first look-up) and stop when no
// later pair can lower the spacing: the pairs read fell from 59.2 million (47 a look-up)
// to 15.8 million (12); sampled, the look-ups took 1 566 of the run's 8 415 samples
// before and 730 of 6 257 after (with a copy of the lists; sorted in place, the same
// reads and no more memory), the grid gathers 520 and 184 (the look-ups no longer
// gather). On a machine loaded by seven other builds (load average 22 to 32) the wall
// times of one run scatter by a third; user time of the 32/1 process, medians of 20
// interleaved runs in three series: 1.87 s before, 1.74 s after (the series' own
// medians 1.85/1.60, 1.93/1.92, 1.87/1.77), the same peak memory (55 MB). Of the
// rest, the border boxes' tree searches take some 13%, the stretch of each coercion
// (stretch_mesh3) 10 to 15%, and the taco and advance tests spread thin.
//
// BM_CubeMeshPrint guards the speed work: the fills and clean-ups of 8/1, 16/1 and 32/2
// must give the same nodes, bit for bit, and the same tetrahedra in the same order as
// the recorded prints; a change of mesh fails the case.
//
// Reference: structured unit-cube meshes of two peers, 1 572 864 tetrahedra in 1.92 s
// and in 4.84 s (8.2e5 and 3.2e5 tetrahedra a second); the goal is a tenth of the faster,
// fill and clean-up together. One run on a loaded 15-core machine (load average 24 to
// 27): the fills of 8, 16 and 32 squares at 1 in 41 ms, 0.22 s and 1.8 s (2 387, 12 498
// and 60 780 cells), their clean-ups in 83 ms, 0.60 s and 4.3 s (ten passes each):
// fill and clean-up of 32/1 at 1.0e4 tetrahedra a second, log-log slope 1.20 from 8 to
// 32 and 1.27 from 16 to 32. The clean-ups took 0.87 and 5.8 s at 16 and 32 before
// their speed work (medians of three interleaved runs; 0.68 and 4.8 s after).
// The fill's spacing look-ups (1.26 million at 32/1, 20 a cell, most of them the walks
// of the advance steps) read each border box in the order of its pairs' values at the
// box's centre and stop when no later pair can lower the spacing: the pairs read fell
// from 59.2 million (47 a look-up) to 15.8 million (12); sampled, the look-ups took
// 1 566 of the run's 8 415 samples before and 730 (their ordering included) of 6 257
// after, the grid gathers 520 and 184 (the look-ups no longer gather). On a machine loaded by seven other
// builds (load average 22 to 32) the wall times of one run scatter by a third; user
// time of the 32/1 process, medians of six interleaved runs: 2.20 s before, 2.11 s
// after. Of the rest, the border boxes' tree searches take some 13%, the stretch of
// each coercion (stretch_mesh3) 10 to 15%, and the taco and advance tests spread thin.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "geometry/meshgen/cube_front_fixtures.h"

namespace {

using CubeFill = front_test::ShellFront;

// The cube's surface as the front of region 1, each face turned into the cube, every
// node of scale factor / n.
std::unique_ptr<CubeFill> cube_fill(int n, double factor) {
    std::vector<int> sides;
    return std::make_unique<CubeFill>(front_test::cube_shell(n, 1, sides), factor / n, 2);
}

// The fill of one cube, its cells linked to their neighbours as the layer mesher links
// them before the clean-up; closed reports whether it closed.
std::unique_ptr<CubeFill> filled_cube(int n, double k, bool& closed) {
    std::unique_ptr<CubeFill> c = cube_fill(n, k);
    closed = false;
    try {
        closed = c->grow();
    } catch (...) {
    }
    if (closed) c->mesh.resolve_nabors3(1);
    return c;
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
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CubeFill> c = cube_fill(n, static_cast<double>(state.range(1)));
        state.ResumeTiming();
        bool closed = false;
        try {
            closed = c->grow();
        } catch (...) {
        }
        state.PauseTiming();
        closed_runs += closed ? 1 : 0;
        cells = c->mesh.ncells;
        // Each pass lowers the exclusion range from 0.5 by 0.1.
        passes = std::round((0.5 - c->filler->front->near_factor) / NodeFront3d::kRangeStep);
        c.reset();
        state.ResumeTiming();
    }
    report(state, cells, passes, closed_runs);
}
BENCHMARK(BM_CubeFill)->ArgsProduct({{4, 8, 16, 32}, {1, 2}})->Unit(benchmark::kMillisecond);

void BM_CubeCleanUp(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double cells = 0, passes = 0, closed_runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bool closed = false;
        std::unique_ptr<CubeFill> c = filled_cube(n, static_cast<double>(state.range(1)), closed);
        state.ResumeTiming();
        passes = closed ? c->filler->relax_hooks3(1) : 0;
        state.PauseTiming();
        closed_runs += closed ? 1 : 0;
        cells = c->mesh.ncells;
        c.reset();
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
    bool closed = false;
    std::unique_ptr<CubeFill> c = filled_cube(n, k, closed);
    CubePrints prints;
    MeshPrint fill;
    fill.add_mesh(c->mesh);
    prints.fill = fill.value();
    if (closed) c->filler->relax_hooks3(1);
    MeshPrint clean;
    clean.add_mesh(c->mesh);
    prints.clean = clean.value();
    c.reset();
    return prints;
}

struct RecordedPrint {
    int n, k;
    CubePrints expected;
};
// keep in step with the meshes of the fill and of the clean-up of the linked fill (the
// clean-up of the fill before its cells were linked gave 0x54d8c96d3c32cdc6,
// 0x933b900525b3f8ed and 0xe1ecd8b0e05e9778)
const RecordedPrint kRecordedPrints[] = {
    {8, 1, {0x5349744c8ad692c7ULL, 0x653a03a30dce5eceULL}},
    {16, 1, {0xbc719e3b6934823bULL, 0x965d6e26d26d8262ULL}},
    {32, 2, {0xd862ef4ac2659593ULL, 0x09a73e333750a832ULL}},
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
