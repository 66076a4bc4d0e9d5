// The 2D mesh of a domain from its boundary nodes to the finished, relaxed mesh (the
// features, the layout and CompMesh::newmesh2, as the grid stage runs them) on the unit
// square and on a disc of radius 1 with a hole of radius 0.3 (both circles drawn as
// 256-gons), at NGRID 65, 210 and 660 on the square (about 10^4, 10^5 and 10^6 cells)
// and 75, 240 and 750 on the disc. One iteration each on one core; the counters are the
// cells, the smallest angle in degrees and the worst shape (circumradius over inradius,
// 2 for an equilateral triangle).
//     build/release/bench/mesh2d_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "baselib/containers/tri_quality.h"
#include "baselib/runtime/bstring.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kPolygonSides = 256;

// A closed loop of line edges through the points, in order; its number.
int add_loop(Domain& d, const std::vector<DPoint3>& points) {
    int loop = d.loops.new_loop();
    std::vector<int> joints;
    for (const DPoint3& p : points) joints.push_back(d.joints.add_joint(p, d.bounds, 0));
    for (size_t k = 0; k < joints.size(); ++k) {
        int e = Edge::new_edge(d.edges, joints[k], joints[(k + 1) % joints.size()], nullptr);
        d.edges[e].set_line();
        d.loops[loop].edges.push(e);
    }
    return loop;
}

std::vector<DPoint3> circle(double radius) {
    std::vector<DPoint3> points;
    for (int i = 0; i < kPolygonSides; ++i) {
        double angle = 2 * std::numbers::pi * i / kPolygonSides;
        points.push_back(DPoint3{radius * std::cos(angle), radius * std::sin(angle), 0});
    }
    return points;
}

struct Quality {
    int cells = 0;
    double smallest_angle = 180;
    double worst_ratio = 0;
};

Quality quality_of(const CompMesh& mesh) {
    Quality q;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        ++q.cells;
        DPoint2 v[3];
        for (int k = 0; k < 3; ++k) v[k] = DPoint2{mesh.pos[mesh.nodix(c, k + 1)].x, mesh.pos[mesh.nodix(c, k + 1)].y};
        TriQuality t;
        triangle_metrics(t, v[0], v[1], v[2]);
        q.worst_ratio = std::max(q.worst_ratio, t.ratio);
        const double s[3] = {t.side1, t.side2, t.side3};
        for (int k = 0; k < 3; ++k) {
            double a = s[k], b = s[(k + 1) % 3], d = s[(k + 2) % 3];
            double cosine = std::clamp((b * b + d * d - a * a) / (2 * b * d), -1.0, 1.0);
            q.smallest_angle = std::min(q.smallest_angle, std::acos(cosine) * 180 / std::numbers::pi);
        }
    }
    return q;
}

// The whole 2D generation of one domain at the NGRID; the quality of its mesh.
Quality mesh_domain(bool disc, int ngrid) {
    init_mesh_tables_once();
    auto run = std::make_unique<PDEData>(nullptr, BString("bench"), BString("/tmp/"), 1, true);
    EvaluatorScope taken(-1);
    Evaluator& evaluator = taken.get();
    evaluator.unload_cell();
    Domain domain(run.get());
    domain.dim = 2;
    if (disc) {
        int outer = add_loop(domain, circle(1));
        int hole = add_loop(domain, circle(0.3));
        domain.regions[domain.regions.new_region(includereg, 0, 1)].loops.push(outer);
        domain.regions[domain.regions.new_region(excludereg, 0, 1)].loops.push(hole);
    } else {
        int loop = add_loop(domain, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        domain.regions[domain.regions.new_region(includereg, 0, 1)].loops.push(loop);
    }
    domain.domain_analysis2(evaluator, DomainFormulas{});
    domain.phoney_sheets();
    CompMesh mesh(&run, true, false);
    mesh.domain = &domain;
    mesh.set_basis(2, 1, 1);
    run->ngrid = ngrid;
    domain.build_features(ngrid, evaluator, 0);
    mesh.default_spacing = domain.max_cell;
    mesh.assign_joint_nodes();
    mesh.grid_edges(0, evaluator);
    if (!mesh.newmesh2(ngrid, "bench", run->relax2, true, 0, evaluator)) std::abort();
    return quality_of(mesh);
}

void BM_Mesh2D(benchmark::State& state) {
    const bool disc = state.range(0) != 0;
    const int ngrid = static_cast<int>(state.range(1));
    Quality q;
    for (auto _ : state) q = mesh_domain(disc, ngrid);
    state.counters["cells"] = q.cells;
    state.counters["min_angle"] = q.smallest_angle;
    state.counters["worst_ratio"] = q.worst_ratio;
}

BENCHMARK(BM_Mesh2D)
    ->ArgNames({"disc", "ngrid"})
    ->Args({0, 65})
    ->Args({0, 210})
    ->Args({0, 660})
    ->Args({1, 75})
    ->Args({1, 240})
    ->Args({1, 750})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
