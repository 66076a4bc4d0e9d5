#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "baselib/runtime/report_flags.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/mesh/tet_fixtures.h"
#include "geometry/meshgen/cube_front_fixtures.h"
#include "geometry/meshgen/tet_cleanup_fixtures.h"
#include "run/pde_data.h"
#include "support/capture.h"

namespace {

using cleanup_test::kBottom;
using cleanup_test::kTop;
using cleanup_test::ring_node;

struct TetCleanup : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
    std::unique_ptr<Domain> box = tet_test::box_domain();
};

// Counts the interrupt tests.
struct PollingMesh : CompMesh {
    PollingMesh() : CompMesh(nullptr, true, false) {}
    void test_interrupt() override { ++polls; }
    int polls = 0;
};

class NoFormulas : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override {
        ADD_FAILURE() << "no spacing formula is asked for";
        return 0;
    }
};

std::vector<DPoint3> positions(const CoreMesh& mesh) {
    std::vector<DPoint3> out;
    for (int n = 1; n <= mesh.nnodes; ++n) out.push_back(mesh.pos[n]);
    return out;
}

bool same_positions(const std::vector<DPoint3>& a, const std::vector<DPoint3>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    return true;
}

double norm(const DPoint3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

int cells_on(const CompMesh& mesh, int a, int b) {
    LVector cells;
    return mesh.edge_cells(cells, a, b);
}

const char* quiet_check(CompMesh& mesh) {
    mesh_test::JobLogSilence quiet;
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    return mesh.check_mesh("CLEANUP", 0x19);
}

// ---- relaxation ----

// Only method 6 relaxes; the star's centre, moved off, comes back. A block selects the
// interior nodes that carry its number; a mesh without interior nodes stays.
TEST_F(TetCleanup, RelaxationMovesTheInteriorNodesOfTheBlock) {
    struct Case {
        const char* what;
        int method;
        int block;
        bool moves;
    };
    const Case cases[] = {
        {"method 6, block 1", 6, 1, true}, {"method 6, every block", 6, 0, true},
        {"method 6, block 2", 6, 2, false}, {"method 0", 0, 1, false},
        {"method 3", 3, 1, false},          {"method 7", 7, 1, false},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_octahedron_star(mesh);
        mesh.pos[7] = {0.1, -0.05, 0.08};
        const auto before = positions(mesh);
        mesh.do_relax3(c.method, c.block, 0.01, 1.0);
        if (!c.moves) {
            EXPECT_TRUE(same_positions(positions(mesh), before)) << c.what;
            continue;
        }
        EXPECT_LT(norm(mesh.pos[7]), 1e-3) << c.what;
        for (int n = 1; n <= 6; ++n) EXPECT_EQ(norm(mesh.pos[n]), 1) << c.what << ": boundary node " << n;
    }
    CompMesh cube(nullptr, true, false);
    tet_test::make_linked_grid(cube, box.get(), 1);
    const auto before = positions(cube);
    cube.relax3(0, 0.01, 1.0);
    EXPECT_TRUE(same_positions(positions(cube), before)) << "no interior node";
}

// The relaxation and its angle guard measure every length against the cells' own sizes:
// the jittered cube at sizes 2^-64 and 2^64 (every product then exact in the scale)
// relaxes to the unit cube's positions times the size, bit for bit.
TEST_F(TetCleanup, RelaxingACubeOfAnySizeGivesTheSamePlaces) {
    CompMesh unit(nullptr, true, false);
    cleanup_test::make_jittered_cube(unit, box.get(), 5, 0.35);
    unit.relax3(1, 0.01, 1.0);
    for (const double size : {0x1p-64, 0x1p64}) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_jittered_cube(mesh, box.get(), 5, 0.35);
        for (int n = 1; n <= mesh.nnodes; ++n) {
            mesh.pos[n] = {mesh.pos[n].x * size, mesh.pos[n].y * size, mesh.pos[n].z * size};
            mesh.nodescale[n] *= size;
        }
        mesh.relax3(1, 0.01, 1.0);
        int differ = 0;
        for (int n = 1; n <= mesh.nnodes; ++n) {
            const DPoint3& p = mesh.pos[n];
            const DPoint3& q = unit.pos[n];
            differ += p.x != q.x * size || p.y != q.y * size || p.z != q.z * size;
        }
        EXPECT_EQ(differ, 0) << size;
    }
}

// The relaxation's trace level is the run's own: raised to the mesh's level when
// lower, and no other run's is touched.
TEST_F(TetCleanup, RelaxationRaisesTheRunsOwnDebugLevel) {
    struct Case {
        int run_level, mesh_level, after;
    };
    for (const Case& c : {Case{0, 3, 3}, Case{5, 3, 5}, Case{0, 0, 0}}) {
        auto run = std::make_unique<PDEData>(nullptr, BString("relax"), BString("/tmp/"), 1, true);
        auto other = std::make_unique<PDEData>(nullptr, BString("other"), BString("/tmp/"), 1, true);
        run->debug.relax = static_cast<uint8_t>(c.run_level);
        CompMesh mesh(&run, true, false);
        mesh.compmesh_debug = static_cast<uint8_t>(c.mesh_level);
        cleanup_test::make_octahedron_star(mesh);
        mesh.relax3(1, 0.01, 1.0);
        EXPECT_EQ(run->debug.relax, c.after) << c.run_level << " " << c.mesh_level;
        EXPECT_EQ(other->debug.relax, 0);
    }
}

// ---- long legs ----

// The bipyramid of four ring nodes at radius 1 and apexes 1.5 above and below, scales
// 1.5: the leg between the apexes has L^2 / (s s) = 4; its ring cut (2) is within the
// limit 1.4 x 1.5. No other leg is as long.
TEST_F(TetCleanup, LongLegScanRemovesLegsOverTheRatio) {
    struct Case {
        const char* what;
        int block;
        double ratio;
        int removed;
    };
    const Case cases[] = {
        {"ratio 1.4", 0, 1.4, 1},
        {"ratio 2.1: 4 is below 2.1^2", 0, 2.1, 0},
        {"block 1 holds no node", 1, 1.4, 0},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_bipyramid(mesh, 4, 1, 1.5, 1.5);
        EXPECT_EQ(mesh.scan_legs_3d(c.block, c.ratio), c.removed) << c.what;
        EXPECT_EQ(cells_on(mesh, kTop, kBottom) == 0, c.removed > 0) << c.what;
        EXPECT_NEAR(tet_test::live_volume(mesh), 4.0 / 3 * 1.5, 1e-12) << c.what;
        EXPECT_EQ(quiet_check(mesh), nullptr) << c.what;
    }
}

// ---- flat cells ----

// The flattened octahedron (ring radius 1, apexes 0.05 above and below the plane)
// cut into four slivers around its equatorial diagonal from ring node 1 to ring node
// 3: in each, the diagonal lies 0.05 from its opposite leg, below 0.4 of the shortest
// leg (about 1). Removing the diagonal, the longest leg, leaves the four cells around
// the short axis, none of them flat. Scales 0.8: the new cells are above a fifth of
// the regular cell of that edge.
void make_slivers(CompMesh& mesh) {
    mesh.select_basis(3, 1, 0);
    const DPoint3 points[6] = {{0, 0, 0.05}, {0, 0, -0.05}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    for (const DPoint3& p : points) mesh.new_node(p, 0);
    const int e1 = ring_node(1), e3 = ring_node(3);
    const int around[4] = {ring_node(2), kTop, ring_node(4), kBottom};
    for (int i = 0; i < 4; ++i) cleanup_test::upright_cell(mesh, e1, e3, around[i], around[(i + 1) % 4]);
    mesh.resolve_nabors3(0);
    for (int k = 1; k <= mesh.nnodes; ++k) mesh.nodescale[k] = 0.8;
}

TEST_F(TetCleanup, FlatCellScanDissolvesSliversByTheirLongestLeg) {
    CompMesh mesh(nullptr, true, false);
    make_slivers(mesh);
    EXPECT_EQ(mesh.scan_flat_cells(0), 1);
    EXPECT_EQ(cells_on(mesh, ring_node(1), ring_node(3)), 0);
    EXPECT_EQ(cells_on(mesh, kTop, kBottom), 4);
    EXPECT_EQ(quiet_check(mesh), nullptr);
    EXPECT_EQ(mesh.scan_flat_cells(0), 0) << "nothing flat is left";
}

// A flat cell all of whose legs lie on a domain face gets no removal: the slivers with
// every node on the face x = 0 of the box stay as they are.
TEST_F(TetCleanup, AFlatCellOnADomainFaceStays) {
    CompMesh mesh(nullptr, true, false);
    make_slivers(mesh);
    mesh.domain = box.get();
    for (int n = 1; n <= mesh.nnodes; ++n) {
        mesh.nodekind[n] = NodeKind::Face;
        mesh.nbdid[n] = tet_test::box_face(0, 0);
    }
    EXPECT_EQ(mesh.scan_flat_cells(0), 0);
    EXPECT_EQ(cells_on(mesh, ring_node(1), ring_node(3)), 4);
}

// An inverted cell is flat whatever its leg distances: a ring node of a bipyramid of
// five pulled across the axis inverts its two cells; their longest leg, the axis, is
// removed and every cell is upright again, whichever cell the ring is read from.
TEST_F(TetCleanup, AnInvertedCellIsFlat) {
    for (int pulled : {3, 1}) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_bipyramid(mesh, 5, 1, 1, 1);
        const double volume = tet_test::live_volume(mesh);
        DPoint3& p = mesh.pos[ring_node(pulled)];
        p = {-0.1 * p.x, -0.1 * p.y, 0};
        int inverted = 0;
        for (int c = 1; c <= mesh.ncells; ++c) inverted += mesh.cell_volume3(c) < 0;
        ASSERT_EQ(inverted, 2);
        const double signed_volume = tet_test::live_volume(mesh);
        EXPECT_LT(signed_volume, volume);
        EXPECT_GE(mesh.scan_flat_cells(0), 1) << "ring node " << pulled;
        EXPECT_EQ(cells_on(mesh, kTop, kBottom), 0) << "ring node " << pulled;
        cleanup_test::Quality after = cleanup_test::quality_of(mesh);
        EXPECT_TRUE(after.all_positive) << "ring node " << pulled;
        EXPECT_NEAR(after.volume, signed_volume, 1e-12) << "ring node " << pulled;
    }
}

// ---- interrupts and timing ----

// The scans test for an interrupt every 4096 nodes (from node 4096) or cells (from
// the first): the cube of 16^3 cubes has 4913 nodes and 24576 cells, none flat.
TEST_F(TetCleanup, ScansTestForInterruptsEvery4096) {
    PollingMesh mesh;
    tet_test::make_cube_grid(mesh, 16);
    mesh.resolve_nabors3(0);
    for (int n = 1; n <= mesh.nnodes; ++n) mesh.nodescale[n] = 1.0 / 16;
    EXPECT_EQ(mesh.scan_legs_3d(0, 10), 0);
    EXPECT_EQ(mesh.polls, 1);
    mesh.polls = 0;
    EXPECT_EQ(mesh.scan_flat_cells(0), 0);
    EXPECT_EQ(mesh.polls, 6);
}

TEST_F(TetCleanup, TimingLinesNameEachStep) {
    NoFormulas evaluator;
    struct Case {
        const char* line;
        std::function<void(CompMesh&)> step;
    };
    const Case cases[] = {
        {"Timing: SCAN_LEGS3 TIME = \\d+ MS\n", [](CompMesh& m) { m.scan_legs_3d(1, 1.4); }},
        {"Timing: Scan_Flat_Cells ms=\\d+\n", [](CompMesh& m) { m.scan_flat_cells(1); }},
        {"RELAX3 = \\d+ MS\n", [](CompMesh& m) { m.relax3(1, 0.01, 1.0); }},
        {"Timing: Stretch_Mesh ms=\\d+\n", [](CompMesh& m) { m.stretch_mesh3(1, m.nodescale, 0.001); }},
        {"(RELAX3 = \\d+ MS\n)+Timing: Scan_Flat_Cells ms=\\d+\nTiming: SCAN_LEGS3 TIME = \\d+ MS\n"
         "RELAX_HOOKS3 TIME = \\d+ MS\n",
         [&](CompMesh& m) { m.relax_hooks3(1, NVector(), evaluator); }},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_octahedron_star(mesh);
        test_support::ErrorFileCapture errors;
        report_flags::set_timing(true);
        c.step(mesh);
        report_flags::set_timing(false);
        EXPECT_TRUE(std::regex_match(errors.text(), std::regex(c.line))) << errors.text();
    }
}

// ---- stretching ----

// stretch_mesh3 inverts no cell of a jittered cube, in one region or the whole mesh,
// and since each move is measured in its node's scale, a millimetre or a kilometre
// cube ends where the unit cube does.
TEST_F(TetCleanup, StretchingAJitteredCubeKeepsEveryCellUpright) {
    for (int region : {1, 0}) {
        CompMesh unit(nullptr, true, false);
        cleanup_test::make_jittered_cube(unit, box.get(), 4, 0.35);
        ASSERT_TRUE(cleanup_test::quality_of(unit).all_positive);
        const double before = cleanup_test::quality_of(unit).smallest_dihedral;
        unit.stretch_mesh3(region, unit.nodescale, 0.001);
        const cleanup_test::Quality after = cleanup_test::quality_of(unit);
        EXPECT_TRUE(after.all_positive) << "region " << region;
        EXPECT_NEAR(after.volume, 1, 1e-12) << "region " << region;
        EXPECT_GT(after.smallest_dihedral, before) << "region " << region;
        for (double size : {1e-3, 1e3}) {
            CompMesh scaled(nullptr, true, false);
            cleanup_test::make_jittered_cube(scaled, box.get(), 4, 0.35);
            for (int n = 1; n <= scaled.nnodes; ++n) {
                DPoint3& p = scaled.pos[n];
                p = {p.x * size, p.y * size, p.z * size};
                scaled.nodescale[n] *= size;
            }
            scaled.stretch_mesh3(region, scaled.nodescale, 0.001);
            double worst = 0;
            for (int n = 1; n <= unit.nnodes; ++n) {
                const DPoint3& p = scaled.pos[n];
                const DPoint3& q = unit.pos[n];
                worst = std::max(worst, norm(DPoint3{p.x / size - q.x, p.y / size - q.y, p.z / size - q.z}));
            }
            EXPECT_LT(worst, 1e-9) << "region " << region << " size " << size;
        }
    }
}

// In one region a move is limited to half the distance to the node's nearest
// neighbour, and a shorter move is left as it is: the star's centre, 0.01 off, settles
// at the centre instead of being thrown across it a pass.
TEST_F(TetCleanup, StretchingLimitsOnlyLongMoves) {
    struct Case {
        const char* what;
        DPoint3 start;
    };
    const Case cases[] = {{"a short move", {0.01, 0, 0}}, {"a long move", {0.6, 0.1, -0.1}}};
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_octahedron_star(mesh);
        mesh.pos[7] = c.start;
        mesh.stretch_mesh3(1, mesh.nodescale, 0.001);
        EXPECT_LT(norm(mesh.pos[7]), 2e-3) << c.what;
        EXPECT_TRUE(cleanup_test::quality_of(mesh).all_positive) << c.what;
    }
}

// ---- the per-region clean-up ----

// The jittered cube filled as the front leaves a region: every boundary node is on the
// border list with its spacing; the clean-up keeps the volume and every cell upright
// and makes none of the quality figures worse.
TEST_F(TetCleanup, TheCleanUpOfAJitteredCubeImprovesItsQuality) {
    struct Case {
        int n;
        double jitter;
    };
    for (const Case& c : {Case{4, 0.3}, Case{6, 0.4}}) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_jittered_cube(mesh, box.get(), c.n, c.jitter);
        mesh.default_spacing = 1e37;
        mesh.borders.Resize(1, 1);
        for (int k = 1; k <= mesh.nnodes; ++k)
            if (mesh.nodekind[k] != NodeKind::Interior) mesh.borders[1].push(k, 1.0 / c.n);
        ASSERT_GT(mesh.build_border_boxes(1), 0);
        const cleanup_test::Quality before = cleanup_test::quality_of(mesh);
        NoFormulas evaluator;
        mesh.relax_hooks3(1, NVector(), evaluator);
        const cleanup_test::Quality after = cleanup_test::quality_of(mesh);
        EXPECT_TRUE(after.all_positive) << c.n;
        EXPECT_NEAR(after.volume, 1, 1e-12) << c.n;
        EXPECT_GE(after.smallest_dihedral, before.smallest_dihedral) << c.n;
        EXPECT_LE(after.largest_ratio, before.largest_ratio) << c.n;
        EXPECT_LE(after.below_10, before.below_10) << c.n;
        EXPECT_EQ(quiet_check(mesh), nullptr) << c.n;
        char figures[200];
        std::snprintf(figures, sizeof figures,
                      "cells %d -> %d, smallest dihedral %.2f -> %.2f deg, largest ratio %.2f -> %.2f, below 10 deg "
                      "%.4f -> %.4f",
                      before.cells, after.cells, before.smallest_dihedral, after.smallest_dihedral,
                      before.largest_ratio, after.largest_ratio, before.below_10, after.below_10);
        RecordProperty("cube" + std::to_string(c.n), figures);
    }
}

// The clean-up's relaxations pass over the nodes the one before left settled; the
// fill of the cube of 8 x 8 squares a face comes out as from the same steps with every
// relaxation starting afresh, bit for bit, with the fill's flat cells and long legs
// removed between them. Without border lists both keep the fill's node scales.
TEST_F(TetCleanup, ACleanUpEndsAsWithEveryRelaxationAfresh) {
    std::vector<int> sides;
    front_test::ShellFront shared(front_test::cube_shell(8, 1, sides), 0.125, 2);
    front_test::ShellFront afresh(front_test::cube_shell(8, 1, sides), 0.125, 2);
    for (front_test::ShellFront* fill : {&shared, &afresh}) {
        ASSERT_TRUE(fill->grow());
        fill->mesh.resolve_nabors3(1);
        fill->mesh.borders.Resize(0, 0);
    }
    NoFormulas evaluator;
    shared.mesh.relax_hooks3(1, NVector(), evaluator);

    CompMesh& mesh = afresh.mesh;
    mesh.relax3(1, 0.01, 1.0);
    int fixed = 0;
    for (int pass = 0; pass < 10; ++pass) {
        mesh.removed_leg1.resize(0);
        mesh.removed_leg2.resize(0);
        const int flats = mesh.scan_flat_cells(1);
        if (flats > 0) mesh.relax3(1, 0.01, 1.0);
        const int legs = mesh.scan_legs_3d(1, 1.4 - 0.025 * pass);
        if (legs > 0) mesh.relax3(1, 0.01, 1.0);
        fixed += flats + legs;
        if (flats + legs == 0) break;
    }
    if (fixed > 0) mesh.mesh_compress(319, false);

    EXPECT_GT(fixed, 0);
    EXPECT_TRUE(same_positions(positions(shared.mesh), positions(mesh)));
    ASSERT_EQ(shared.mesh.ncells, mesh.ncells);
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 4; ++k) ASSERT_EQ(shared.mesh.nodix(c, k), mesh.nodix(c, k)) << "cell " << c;
}

// The run decides two things: RELAX3's value is the relaxation method (6 relaxes, any
// other does not), and a positive stop code ends the clean-up after the pass in which
// it is found. The slivers lose their diagonal in pass 0; pass 1 finds nothing.
TEST_F(TetCleanup, TheRunsMethodAndStopCodeRuleTheCleanUp) {
    struct Case {
        const char* what;
        int method;
        int stop_code;
        int passes;
        bool relaxed;
    };
    const Case cases[] = {
        {"RELAX3 6", 6, 0, 2, true},
        {"RELAX3 0", 0, 0, 2, false},
        {"stopped", 6, 103, 1, true},
    };
    for (const Case& c : cases) {
        auto run = std::make_unique<PDEData>(nullptr, BString("cleanup"), BString("/tmp/"), 1, true);
        run->relax3 = c.method;
        run->stop_code = c.stop_code;
        NoFormulas evaluator;
        CompMesh slivers(&run, true, false);
        make_slivers(slivers);
        EXPECT_EQ(slivers.relax_hooks3(1, NVector(), evaluator), c.passes) << c.what;
        EXPECT_EQ(cells_on(slivers, kTop, kBottom), 4) << c.what;
        CompMesh star(&run, true, false);
        cleanup_test::make_octahedron_star(star);
        star.pos[7] = {0.1, 0.1, 0};
        star.relax_hooks3(1, NVector(), evaluator);
        EXPECT_EQ(norm(star.pos[7]) < 1e-3, c.relaxed) << c.what;
    }
}

}  // namespace
