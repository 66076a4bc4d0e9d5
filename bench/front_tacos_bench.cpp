// The triangle front's taco pass and the border boxes. do_tacos fills closed convex
// shells (latitude-longitude spheres of about 10^2, 10^3 and 10^4 faces) with node
// boxes over the sphere and every angle below 3.14 a candidate, taking its tacos from
// a heap in the order of pick_taco's scan: the counter "tets/s" at 10^4 faces is the
// figure to hold against the whole-mesh rate of the layer mesher. Fastest of several
// runs on a busy machine (load 5 to 16 on 15 cores): 10^2 faces 0.69 ms, 10^3 17 ms,
// 10^4 0.21 s (4.9e4 tets/s; slope about 1.4 from 10^2 to 10^3, 1.08 from 10^3 to
// 10^4). The same runs of the code before the taco test walked the boxes' live nodes
// and their kept ring edges took 0.74 ms, 19 ms and 0.24 s (4.2e4 tets/s); before the
// node reach cull, the counting relink, the facing-face table and the heap's one entry
// an edge 2.4 ms, 30 ms and 0.42 s. What is left: late in the fill the tacos are wide
// and the legs long (a node's longest ring edge averages 0.3 against boxes of 0.25),
// so of the 220 live nodes the two gathers find for a taco some 200 lie within reach
// of its tests and half of them pass the plane tests: that walk is still some 40% of
// the time, in arithmetic rather than in look-ups; the tips gather some 8, 17 and 32
// faces on average at the three sizes and their relinking (13%), rings and face lists
// grow with them. build_border_boxes lists the
// border pairs of 10^3 to 10^5 nodes on the faces of a cube. Its searches of a tree of
// the pairs cost about the length of the lists they write ("listed"): 10^3 nodes
// 10 ms, 10^4 0.46 s, 10^5 3.1 s (slope 1.6, then 0.8), against 11 ms, 0.49 s and
// 4.6 s before the square-root-free tree search and the bit sort of each box's list
// (a scan of every pair for every box took 34 ms, 7.1 s and 115 s). The lists
// themselves grow faster than the nodes here, as the spacings shrink with the count
// and the grid stops at 50 boxes an axis.
//
// BM_SphereTacoPrint guards the speed work: the three sphere fills must close the same
// tetrahedra in the same order and leave the same front as the recorded prints;
// BM_BorderBoxPrint does the same for the border boxes' lists.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/meshgen/front_mesh.h"

namespace {

// The dihedral angles of a fine convex shell lie close to pi (within 2 pi / segments):
// the pass takes every edge that is not flat.
constexpr double kMaxAngle = 3.14;

struct Sphere {
    std::unique_ptr<CompMesh> target;
    std::unique_ptr<FrontMesh> front;
};

// A unit sphere of rings x segments quadrilaterals cut in two, with a fan at each pole:
// 2 segments (rings - 1) faces, every one turned to the centre.
Sphere sphere(int rings, int segments) {
    init_mesh_tables_once();
    Sphere s{std::make_unique<CompMesh>(nullptr, false, false),
             std::make_unique<FrontMesh>(nullptr, true, false, kMaxAngle, 0.1)};
    CompMesh& target = *s.target;
    FrontMesh& front = *s.front;
    target.select_basis(3, 1, 0);
    target.default_spacing = 1;
    front.target = &target;
    front.select_basis(2, 1, 0);
    front.region = 1;
    auto node = [&](const DPoint3& p) {
        const int n = front.new_node(p, 0);
        front.parent[n] = target.new_node(p, 0);
        return n;
    };
    const int north = node({0, 0, 1});
    for (int r = 1; r < rings; ++r) {
        const double theta = std::numbers::pi * r / rings;
        for (int k = 0; k < segments; ++k) {
            const double phi = 2 * std::numbers::pi * k / segments;
            node({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)});
        }
    }
    const int south = node({0, 0, -1});
    auto at = [&](int r, int k) { return north + 1 + (r - 1) * segments + (k % segments); };
    // Seen from inside, a face (p, q, r) turns to the centre when its normal points in.
    auto face = [&](int p, int q, int r) {
        DPoint3 normal;
        triangle_normal(normal, front.pos[p], front.pos[q], front.pos[r]);
        const DPoint3& a = front.pos[p];
        if (normal.x * a.x + normal.y * a.y + normal.z * a.z > 0) std::swap(q, r);
        front.new_cell2d(p, q, r, 1);
    };
    for (int k = 0; k < segments; ++k) {
        face(north, at(1, k), at(1, k + 1));
        face(south, at(rings - 1, k + 1), at(rings - 1, k));
        for (int r = 1; r + 1 < rings; ++r) {
            face(at(r, k), at(r + 1, k), at(r + 1, k + 1));
            face(at(r, k), at(r + 1, k + 1), at(r, k + 1));
        }
    }
    front.resolve_nabors2();
    front.node_resize();
    front.cell_resize();
    for (int f = 1; f <= front.ncells; ++f) front.face_data(f);
    const double gap = 2 * std::numbers::pi / segments;
    front.build_boxes(DRect3{-1, -1, -1, 1, 1, 1}, 1, 2 * gap);
    return s;
}

void BM_DoTacosOnASphere(benchmark::State& state) {
    const int rings = static_cast<int>(state.range(0));
    const int segments = static_cast<int>(state.range(1));
    int64_t made = 0;
    int faces = 0;
    // The previous sphere goes while the clock is stopped: only the pass is timed.
    Sphere s;
    for (auto _ : state) {
        state.PauseTiming();
        s = sphere(rings, segments);
        faces = s.front->ncells;
        state.ResumeTiming();
        made += s.front->do_tacos(FrontSpacing{}, false);
    }
    state.counters["faces"] = faces;
    state.counters["tets"] = static_cast<double>(made) / static_cast<double>(state.iterations());
    state.counters["tets/s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DoTacosOnASphere)->Args({6, 10})->Args({21, 25})->Args({101, 50})->Unit(benchmark::kMillisecond);

// FNV-1a over the target's cells (number and nodes, in order) and the front's live
// faces and their nodes.
class FillPrint {
public:
    void add(int value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (size_t i = 0; i < sizeof value; ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ULL;
    }
    void add_cells(const CoreMesh& mesh, int corners) {
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
            add(c);
            for (int k = 1; k <= corners; ++k) add(mesh.nodix(c, k));
        }
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 14695981039346656037ULL;
};

struct RecordedFill {
    int rings, segments;
    uint64_t expected;
};
// keep in step with the fills before the speed work
const RecordedFill kRecordedFills[] = {
    {6, 10, 0x0138e89180fff704ULL},
    {21, 25, 0x8c72a32c42a32118ULL},
    {101, 50, 0x9b329143cd07f8f9ULL},
};

void BM_SphereTacoPrint(benchmark::State& state) {
    const RecordedFill& r = kRecordedFills[state.range(0)];
    uint64_t got = 0;
    for (auto _ : state) {
        Sphere s = sphere(r.rings, r.segments);
        FillPrint print;
        print.add(s.front->do_tacos(FrontSpacing{}, false));
        print.add_cells(*s.target, 4);
        print.add_cells(*s.front, 3);
        got = print.value();
    }
    std::printf("sphere %d/%d %#018llx\n", r.rings, r.segments, static_cast<unsigned long long>(got));
    if (got != r.expected) state.SkipWithError("the fill differs from the recorded print");
}
BENCHMARK(BM_SphereTacoPrint)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// count border nodes at random on the faces of the unit cube, each with the spacing of
// its share of the surface.
void cube_border(CompMesh& mesh, int count) {
    mesh.select_basis(3, 1, 0);
    mesh.default_spacing = 1;
    mesh.borders.Resize(1, 1);
    std::mt19937 random(83);
    std::uniform_real_distribution<double> unit(0, 1);
    const double spacing = std::sqrt(6.0 / count);
    for (int i = 0; i < count; ++i) {
        DPoint3 p{unit(random), unit(random), unit(random)};
        const int side = static_cast<int>(random() % 6);
        (side / 2 == 0 ? p.x : side / 2 == 1 ? p.y : p.z) = side % 2;
        mesh.borders[1].push(mesh.new_node(p, 0), spacing * (0.5 + unit(random)));
    }
}

void BM_BuildBorderBoxes(benchmark::State& state) {
    init_mesh_tables_once();
    CompMesh mesh(nullptr, false, false);
    cube_border(mesh, static_cast<int>(state.range(0)));
    double size = 0;
    for (auto _ : state) size = mesh.build_border_boxes(1);
    state.counters["box size"] = size;
    const BoxGrid& grid = mesh.boxes[1];
    state.counters["boxes"] = grid.nx * grid.ny * grid.nz;
    // The lists' total length: what any search must write.
    double listed = 0;
    for (int i = 1; i <= grid.nx; ++i)
        for (int j = 1; j <= grid.ny; ++j)
            for (int k = 1; k <= grid.nz; ++k) listed += grid.box(i, j, k).length();
    state.counters["listed"] = listed;
}
BENCHMARK(BM_BuildBorderBoxes)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

struct RecordedBoxes {
    int count;
    uint64_t expected;
};
// keep in step with the border boxes before the speed work
const RecordedBoxes kRecordedBoxes[] = {
    {1000, 0x0eb033de6fdcf8eaULL},
    {10000, 0xb388ab917f732455ULL},
    {100000, 0xf42a088080b44349ULL},
};

// BM_BorderBoxPrint guards the speed work: every box must list the same border pairs in
// the same order as the recorded prints.
void BM_BorderBoxPrint(benchmark::State& state) {
    init_mesh_tables_once();
    const RecordedBoxes& r = kRecordedBoxes[state.range(0)];
    CompMesh mesh(nullptr, false, false);
    cube_border(mesh, r.count);
    uint64_t got = 0;
    for (auto _ : state) {
        const double size = mesh.build_border_boxes(1);
        const BoxGrid& grid = mesh.boxes[1];
        FillPrint print;
        print.add(static_cast<int>(size * 1e9));
        for (int i = 1; i <= grid.nx; ++i)
            for (int j = 1; j <= grid.ny; ++j)
                for (int k = 1; k <= grid.nz; ++k) {
                    const LVector& listed = grid.box(i, j, k);
                    print.add(listed.length());
                    for (int e : listed) print.add(e);
                }
        got = print.value();
    }
    std::printf("border %d %#018llx\n", r.count, static_cast<unsigned long long>(got));
    if (got != r.expected) state.SkipWithError("the border boxes differ from the recorded print");
}
BENCHMARK(BM_BorderBoxPrint)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
