// The Finder on jittered grids of 10^4, 10^5 and 10^6 triangles: building the box tree
// and the scan's index of cell boxes (made by the first query that scans), and 10^5
// exhaustive queries of which one in ten lies outside the mesh.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/finder.h"

namespace {

class BenchMesh : public CoreMesh {
public:
    BenchMesh() : CoreMesh(nullptr) {}
    void pause_quit(const char* message, int) override { throw RTException(message, stop_exec); }
};

constexpr int kQueries = 100000;
constexpr double kTolerance = 1e-6;

// n x n unit squares, two triangles each, interior nodes moved by up to 0.3.
std::unique_ptr<BenchMesh> make_grid(int n) {
    auto mesh = std::make_unique<BenchMesh>();
    mesh->select_basis(2, 1, 0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> shift(-0.3, 0.3);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            bool inner = i > 0 && i < n && j > 0 && j < n;
            mesh->new_node({i + (inner ? shift(random) : 0), j + (inner ? shift(random) : 0), 0}, 0);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int a = j * (n + 1) + i + 1;
            int c = a + n + 1;
            mesh->new_cell2d(a, a + 1, c, 1);
            mesh->new_cell2d(c, a + 1, c + 1, 1);
        }
    mesh->resolve_nabors2();
    return mesh;
}

// The grid of n squares a side, made once (71, 224 and 707 give about 10^4, 10^5 and
// 10^6 cells).
BenchMesh& grid_of(int n) {
    static std::map<int, std::unique_ptr<BenchMesh>> grids;
    auto& mesh = grids[n];
    if (!mesh) {
        init_mesh_tables_once();
        mesh = make_grid(n);
    }
    return *mesh;
}

// Nine in ten points inside the grid, the tenth in a band of one square around it.
std::vector<DPoint3> query_points(int n) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> inside(0, n);
    std::uniform_real_distribution<double> band(0, 1);
    std::vector<DPoint3> points;
    points.reserve(kQueries);
    for (int i = 0; i < kQueries; ++i) {
        if (i % 10 != 9) {
            points.push_back({inside(random), inside(random), 0});
            continue;
        }
        double along = inside(random), off = band(random);
        switch (i / 10 % 4) {
            case 0: points.push_back({along, -off, 0}); break;
            case 1: points.push_back({along, n + off, 0}); break;
            case 2: points.push_back({-off, along, 0}); break;
            default: points.push_back({n + off, along, 0}); break;
        }
    }
    return points;
}

// A point just below the grid's first square: the walk ends outside and the scan runs.
constexpr DPoint3 kBelow{0.5, -0.1, 0};

void BM_FinderBuild(benchmark::State& state) {
    BenchMesh& mesh = grid_of(static_cast<int>(state.range(0)));
    Finder& finder = mesh.finder();
    Element element;
    for (auto _ : state) {
        finder.clear();
        Finder::build_finder(finder, mesh, nullptr);
        benchmark::DoNotOptimize(finder.find_cell(element.locator, kBelow, true, 0, 0, kTolerance));
    }
    state.counters["cells"] = mesh.ncells;
    state.counters["boxes"] = finder.kbox.length();
}
BENCHMARK(BM_FinderBuild)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);

void BM_FinderQueries(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    BenchMesh& mesh = grid_of(n);
    Finder& finder = mesh.finder();
    std::vector<DPoint3> points = query_points(n);
    Element element;
    finder.find_cell(element.locator, kBelow, true, 0, 0, kTolerance);
    int outside = 0;
    for (auto _ : state) {
        outside = 0;
        for (const DPoint3& p : points) outside += finder.find_cell(element.locator, p, true, 0, 0, kTolerance) < 0;
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
    state.counters["cells"] = mesh.ncells;
    state.counters["outside"] = outside;
}
BENCHMARK(BM_FinderQueries)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);

}  // namespace
