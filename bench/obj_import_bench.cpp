// OBJ models imported and meshed as a batch job runs them, on one core (THREADS 1): the
// unit cube with each face an n x n grid of quads (24 n^2 triangles after the split
// about their centres), n = 6, 20 and 64 for about 10^3, 10^4 and 10^5 triangles,
// REFINEOBJ off. Counters: the triangles, the seconds of reading the model (read_obj on
// its own), of the whole grid stage, the tetrahedra made and their rate per second.
// The volume fill is the grid stage less the shell work (regions, connectivity report,
// shells, with every pass over pairs done by hashes or grids).
// Goal: the fill at 1/10 of 1 572 864 tetrahedra in 1.92 s (82 000 per second), the
// reading and the shells at most a quarter of the whole.
// Figures (one run each, load average about 30 on 15 cores): 864 triangles: read
// 0.35 ms, grid stage 1.75 s, 9 189 tetrahedra (5 200 per second); 9 600: read 2.7 ms,
// 12.9 s, 52 665 (4 100 per second); 98 304: read 61 ms, 518 s, 742 877 (1 430 per
// second). Sampled, the regions, the report and the shells take under 0.1% of the grid
// stage; the tetrahedral clean-up (relax_pass3, the worst angles, stretch_mesh3) takes
// over 70%: the fill is far below the goal, and its rate falls with the size.
// Later builds, the two builds run side by side (load average 17 to 32): 98 304
// triangles, 742 877 tetrahedra, grid stage 139.9 s before the fill's spacing look-ups
// read the border boxes in value order, 136.7 s after (user time 126.0 and 121.6 s, peak
// memory 886 and 818 MB); 9 600 triangles 7.8 to 10 s either way, within the scatter.
// The clean-up is still most of the grid stage; the whole stage makes some 5.4e3
// tetrahedra a second.
//     build/release/bench/obj_import_bench --benchmark_filter='BM_ObjImport/64'
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "output/transfer/obj_import.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"

#include "bench_job.h"

namespace {

// The cube's faces as n x n quads, each face its own group, one object 'Box'.
std::string gridded_cube(int n) {
    std::string text;
    int count = 0;
    // a face: origin and two edge directions, outward by the right-hand rule
    struct Face {
        const char* group;
        double o[3], u[3], v[3];
    };
    const Face faces[6] = {
        {"bottom", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {"top", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"sides", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {"sides", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"sides", {1, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {"sides", {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    std::string faces_text;
    for (const Face& f : faces) {
        const int first = count;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                double p[3];
                for (int k = 0; k < 3; ++k) p[k] = f.o[k] + f.u[k] * i / n + f.v[k] * j / n;
                text += "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
                ++count;
            }
        faces_text += std::string("o Box\ng ") + f.group + "\n";
        auto at = [&](int i, int j) { return std::to_string(first + j * (n + 1) + i + 1); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                faces_text += "f " + at(i, j) + " " + at(i + 1, j) + " " + at(i + 1, j + 1) + " " + at(i, j + 1) + "\n";
    }
    return text + faces_text;
}

struct Timed {
    double grid = 0;
    int cells = 0;
};
Timed timed;

int timed_grid(PDEData& run) {
    int next = 0;
    timed.grid = bench_job::seconds_of([&] { next = Control::do_gridgen(run); });
    timed.cells = run.comp_mesh->live_cells();
    return PDEDone;
}

void BM_ObjImport(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    init_mesh_tables_once();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "calydor-obj-bench";
    std::filesystem::create_directories(folder);
    const std::string model = (folder / "cube.obj").string();
    std::ofstream(model) << gridded_cube(n);
    const std::string descriptor =
        "Title 'obj bench'\nCoordinates Cartesian3\nSelect\n  THREADS = 1\n  REFINEOBJ = OFF\n  AUTOMESH OFF\n"
        "Variables\n  u\nMaterials\n  'Box' : k = 1\nBoundary Conditions\n  'top' : value(u) = 1\n"
        "  'bottom' : value(u) = 0\n  'sides' : nobc(u)\nEquations\n  u: div(k*grad(u)) = 0\nBoundaries\n"
        "  Import OBJ '" + model + "'\nEnd\n";
    bench_job::BatchJob job("calydor-obj-bench", "obj", descriptor);
    run_stages().gridgen = timed_grid;
    double read = 0;
    int triangles = 0;
    for (auto _ : state) {
        OBJData data(nullptr);
        read = bench_job::seconds_of([&] { ReadOBJ::read_obj(data, model.c_str(), nullptr, TextLoc{}); });
        triangles = 0;
        for (const OBJFaceList& list : data.face_lists) triangles += static_cast<int>(list.triangles.size());
        timed = Timed{};
        job.run();
    }
    state.counters["triangles"] = triangles;
    state.counters["read_s"] = read;
    state.counters["grid_s"] = timed.grid;
    state.counters["tets"] = timed.cells;
    state.counters["tets_per_s"] = timed.grid > 0 ? timed.cells / timed.grid : 0;
}

BENCHMARK(BM_ObjImport)->Arg(6)->Arg(20)->Arg(64)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
