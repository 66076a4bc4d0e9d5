// The 3D front driver fills hand-made shells: the cube's surface cut into squares ends as
// a closed, positive, conforming block of tetrahedra whatever the length unit, and a
// front that cannot close fails the grid stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <regex>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "baselib/runtime/exception_categories.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/numerics/tet_quality.h"
#include "baselib/runtime/report_flags.h"
#include "geometry/meshgen/cube_front_fixtures.h"
#include "support/capture.h"

namespace {

using front_test::ShellFront;

double volume_of(const CompMesh& mesh, int c) {
    return CoreMesh::tet_volume(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                                mesh.pos[mesh.nodix(c, 4)]);
}

// The smallest dihedral angle of the cell, in degrees.
double smallest_dihedral(const CompMesh& mesh, int c) {
    const DPoint3 x[4] = {mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                          mesh.pos[mesh.nodix(c, 4)]};
    double least = 180;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            int k = 0;
            while (k == i || k == j) ++k;
            int l = 6 - i - j - k;
            const DPoint3 e = point_math::sub(x[j], x[i]);
            const DPoint3 u = point_math::cross(e, point_math::sub(x[k], x[i]));
            const DPoint3 v = point_math::cross(e, point_math::sub(x[l], x[i]));
            const double cosine = point_math::dot(u, v) / (point_math::norm(u) * point_math::norm(v));
            least = std::min(least, std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / std::numbers::pi);
        }
    return least;
}

// What the filled block must be: every cell positive, the box's volume, each shell
// triangle a face of exactly one cell, the mesh check passing.
struct Block {
    int cells = 0;
    double volume = 0;
    double smallest_volume = 1e300;
    double smallest_angle = 180;
    double largest_ratio = 0;    // TetQuality's, 3 for a regular cell
    int below_ten_degrees = 0;   // cells with a dihedral angle below 10 degrees
    int shell_faces_once = 0;
    const char* check = nullptr;
};

Block block_of(ShellFront& cube) {
    CompMesh& mesh = cube.mesh;
    Block b;
    std::map<std::array<int, 3>, int> faces;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        ++b.cells;
        const double v = volume_of(mesh, c);
        b.volume += v;
        b.smallest_volume = std::min(b.smallest_volume, v);
        const double angle = smallest_dihedral(mesh, c);
        b.smallest_angle = std::min(b.smallest_angle, angle);
        b.below_ten_degrees += angle < 10;
        TetQuality q;
        b.largest_ratio = std::max(b.largest_ratio, q.compute(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)],
                                                              mesh.pos[mesh.nodix(c, 3)], mesh.pos[mesh.nodix(c, 4)]));
        for (int k = 1; k <= 4; ++k) {
            std::array<int, 3> t{};
            for (int i = 1, j = 0; i <= 4; ++i)
                if (i != k) t[j++] = mesh.nodix(c, i);
            std::sort(t.begin(), t.end());
            ++faces[t];
        }
    }
    for (std::array<int, 3> t : cube.shell) {
        std::sort(t.begin(), t.end());
        b.shell_faces_once += faces[t] == 1;
    }
    mesh.resolve_nabors3(0);
    mesh.build_side_lists(false);
    mesh.build_leg_lists(true);
    b.check = mesh.check_mesh("cube", 319);
    return b;
}

// The fill of each shell; the cube of 8 x 8 squares a face at 0.125 makes closing legs
// across the cube's edges longer than 1.8 spacings, which the tacos split.
TEST(NodeFront3d, ShellsFillToClosedBlocks) {
    struct Case {
        const char* what;
        front_test::Shell shell;
        double scale;
        double volume;   // of the shell's polyhedron
    };
    std::vector<int> sides;
    const Case cases[] = {
        {"cube 8 x 8 at 0.125", front_test::cube_shell(8, 1, sides), 0.125, 1},
        {"cube 8 x 8 at 0.25", front_test::cube_shell(8, 1, sides), 0.25, 1},
        {"cube 4 x 4 at 0.5", front_test::cube_shell(4, 1, sides), 0.5, 1},
        {"cube 2 x 2 at 1", front_test::cube_shell(2, 1, sides), 1, 1},
        {"cube 1 x 1 at 1", front_test::cube_shell(1, 1, sides), 1, 1},
        {"slab", front_test::box_shell({4, 4, 1}, {1, 1, 0.1}, sides), 0.25, 0.1},
        {"sphere 8 x 16 at 0.6", front_test::sphere(8, 16), 0.6, 0},
    };
    for (const Case& c : cases) {
        ShellFront s(c.shell, c.scale, 2);
        const bool grown = s.grow();
        EXPECT_TRUE(grown) << c.what;
        EXPECT_EQ(s.run->stop_code, 0) << c.what;
        EXPECT_EQ(s.live_front_nodes(), 0) << c.what;
        const Block b = block_of(s);
        EXPECT_GT(b.smallest_volume, 0) << c.what;
        if (c.volume > 0) { EXPECT_NEAR(b.volume, c.volume, 1e-12) << c.what; }
        EXPECT_EQ(b.shell_faces_once, static_cast<int>(c.shell.faces.size())) << c.what;
        EXPECT_EQ(b.check, nullptr) << c.what;
        // The figures the per-region clean-up is to improve.
        std::printf("%s: %d cells, smallest dihedral angle %.2f degrees, largest ratio %.1f, %.1f%% below 10 degrees\n",
                    c.what, b.cells, b.smallest_angle, b.largest_ratio, 100.0 * b.below_ten_degrees / b.cells);
    }
}

// The region's clean-up after the fill never makes the block worse: its smallest
// dihedral angle, its largest ratio and its share of cells below 10 degrees, with the
// volume, the shell and the links kept.
TEST(NodeFront3d, TheCleanUpOfAFilledCubeKeepsOrImprovesItsQuality) {
    std::vector<int> sides;
    for (double scale : {0.125, 0.25}) {
        ShellFront before(front_test::cube_shell(8, 1, sides), scale, 2);
        ShellFront after(front_test::cube_shell(8, 1, sides), scale, 2);
        ASSERT_TRUE(before.grow()) << scale;
        ASSERT_TRUE(after.grow()) << scale;
        after.clean_up();
        EXPECT_EQ(after.run->stop_code, 0) << scale;
        const Block b = block_of(before), a = block_of(after);
        EXPECT_NEAR(a.volume, 1, 1e-12) << scale;
        EXPECT_GT(a.smallest_volume, 0) << scale;
        EXPECT_EQ(a.shell_faces_once, b.shell_faces_once) << scale;
        EXPECT_EQ(a.check, nullptr) << scale;
        EXPECT_GE(a.smallest_angle, b.smallest_angle) << scale;
        EXPECT_LE(a.largest_ratio, b.largest_ratio) << scale;
        EXPECT_LE(a.below_ten_degrees * b.cells, b.below_ten_degrees * a.cells) << scale;
        std::printf("cube 8 x 8 at %g: %d -> %d cells, smallest dihedral angle %.2f -> %.2f degrees, largest ratio "
                    "%.1f -> %.1f, %.1f%% -> %.1f%% below 10 degrees\n",
                    scale, b.cells, a.cells, b.smallest_angle, a.smallest_angle, b.largest_ratio, a.largest_ratio,
                    100.0 * b.below_ten_degrees / b.cells, 100.0 * a.below_ten_degrees / a.cells);
    }
}

// No length of the fill is absolute: a shell and its scales multiplied by a power of
// two fill alike, from the millimetre to the kilometre range. The sizes of a case differ
// by powers of two only, so that they round alike: the structured cube is full of exact
// ties (taco angles, advance weights) that a factor such as 1.01 or 1000 breaks another
// way, moving the cell count by a few per cent in any unit.
TEST(NodeFront3d, TheLengthUnitDoesNotChangeTheFill) {
    struct Case {
        double size;            // of the cube whose fill the others must repeat
        double others[2];
    };
    const Case cases[] = {
        {1, {1.0 / 1024, 1024.0}},
        {1000, {1000.0 / 1024, 1000.0 * 1024}},
        {1e-3, {1e-3 / 1024, 1e-3 * 1024}},
    };
    std::vector<int> sides;
    for (const Case& c : cases) {
        ShellFront first(front_test::cube_shell(8, c.size, sides), 0.25 * c.size, 2 * c.size);
        ASSERT_TRUE(first.grow()) << c.size;
        const int cells = block_of(first).cells;
        for (double size : c.others) {
            ShellFront s(front_test::cube_shell(8, size, sides), 0.25 * size, 2 * size);
            EXPECT_TRUE(s.grow()) << size;
            EXPECT_EQ(s.live_front_nodes(), 0) << size;
            const Block b = block_of(s);
            EXPECT_EQ(b.cells, cells) << c.size << " and " << size;
            EXPECT_NEAR(b.volume, size * size * size, 1e-12 * size * size * size) << size;
        }
    }
}

// The cube's eight corners seen from outside: every node is too enclosed to advance and
// every edge too open for a taco, so the front cannot close. The region fails and with
// it the run: the grid stage then reports that the mesh generation failed.
front_test::Shell inside_out_cube() {
    std::vector<int> sides;
    front_test::Shell shell = front_test::cube_shell(1, 1, sides);
    const DPoint3 centre{0.5, 0.5, 0.5};
    for (auto& [p, q, r] : shell.faces) {
        DPoint3 normal;
        triangle_normal(normal, shell.nodes[p - 1], shell.nodes[q - 1], shell.nodes[r - 1]);
        if (point_math::dot(normal, point_math::sub(centre, shell.nodes[p - 1])) > 0) std::swap(q, r);
    }
    return shell;
}

TEST(NodeFront3d, AFrontThatCannotCloseFailsTheRun) {
    ShellFront s(inside_out_cube(), 1, 2, {}, false);
    EXPECT_FALSE(s.grow());
    EXPECT_EQ(s.run->stop_code, stop_grids);
    EXPECT_EQ(s.mesh.ncells, 0);
    EXPECT_EQ(s.filler->active_count, 8);
    EXPECT_STREQ(find_thread_context(s.filler->trace_owner)->message_buffer.get(),
                 "Mesh Construction Has Failed\nin Layer 1 Region 1!\n(this will leave holes in the mesh)");
}

// The unit cube's six faces as surface meshes of two triangles on the corner joints
// (joint j + 1 at the corner of bits x, y, z of j), each turned into the cube unless
// outward is set; face f + 1 is the side f of the box.
std::vector<std::unique_ptr<CompMesh>> cube_faces(bool outward) {
    std::vector<int> sides;
    const front_test::Shell cube = front_test::cube_shell(1, 1, sides);
    const DPoint3 centre{0.5, 0.5, 0.5};
    std::vector<std::unique_ptr<CompMesh>> faces;
    for (int side = 1; side <= 6; ++side) {
        auto F = std::make_unique<CompMesh>(nullptr, true, false);
        F->select_basis(2, 1, 0);
        std::map<int, int> local;
        for (size_t t = 0; t < cube.faces.size(); ++t) {
            if (sides[t] != side) continue;
            std::array<int, 3> corners{};
            for (int k = 0; k < 3; ++k) {
                const int n = cube.faces[t][k];
                auto [it, fresh] = local.emplace(n, 0);
                if (fresh) {
                    const DPoint3& at = cube.nodes[n - 1];
                    it->second = F->new_node(at, 1 + static_cast<int>(at.x) + 2 * static_cast<int>(at.y) +
                                                      4 * static_cast<int>(at.z));
                    F->nodekind[it->second] = NodeKind::Joint;
                    F->nodescale[it->second] = 1;
                }
                corners[k] = it->second;
            }
            DPoint3 normal;
            triangle_normal(normal, F->pos[corners[0]], F->pos[corners[1]], F->pos[corners[2]]);
            const bool inward = point_math::dot(normal, point_math::sub(centre, F->pos[corners[0]])) > 0;
            if (inward == outward) std::swap(corners[1], corners[2]);
            F->new_cell2d(corners[0], corners[1], corners[2], 1);
        }
        faces.push_back(std::move(F));
    }
    return faces;
}

TEST(NodeFront3d, ActivatedFacesMakeOneClosedFront) {
    for (bool outward : {false, true}) {
        ShellFront s(front_test::Shell{}, 1, 2);
        auto faces = cube_faces(outward);
        for (int f = 1; f <= 6; ++f) s.filler->activate_face(*faces[f - 1], 0, f, outward);
        FrontMesh& front = s.front();
        EXPECT_EQ(front.nnodes, 8) << outward;
        EXPECT_EQ(front.ncells, 12) << outward;
        EXPECT_EQ(s.mesh.nnodes, 8) << outward;
        EXPECT_EQ(s.filler->border_bits.count(), 8) << outward;
        for (int n = 1; n <= 8; ++n) {
            EXPECT_EQ(s.mesh.pos[front.parent[n]].x, front.pos[n].x) << outward;
            EXPECT_EQ(front.nodescale[n], 1) << outward;
        }
        for (int c = 1; c <= 12; ++c) EXPECT_EQ(front.facetag[c], (c + 1) / 2) << outward;
        EXPECT_EQ(s.filler->newcells.length(), 2) << outward;
        EXPECT_TRUE(s.grow()) << outward;
        EXPECT_EQ(s.live_front_nodes(), 0) << outward;
        double volume = 0;
        for (int c = 1; c <= s.mesh.ncells; ++c) volume += volume_of(s.mesh, c);
        EXPECT_NEAR(volume, 1, 1e-12) << outward;
    }
}

// With TIMING each stage of the driver writes its milliseconds to the thread's file; a
// front that does not close in the first pass is also stretched.
TEST(NodeFront3d, TimingLinesOfTheStages) {
    struct Case {
        const char* what;
        bool closes;
        const char* line;
    };
    const Case cases[] = {
        {"a cube", true, "LINKUP3 = [0-9]+ MS\n"},
        {"a cube", true, "ADVANCE TIME = [0-9]+ MS\n"},
        {"a cube", true, "BUILD VERTEX DATA NACTIVE=[0-9]+ OF [0-9]+  TIME = [0-9]+ MS\n"},
        {"a cube", true, "CHOPUP TIME = [0-9]+ MS\n"},
        {"an unclosed front", false, "COERCE/STRETCH TIME = [0-9]+ MS\n"},
    };
    const bool timing = report_flags::timing();
    report_flags::set_timing(true);
    for (const Case& c : cases) {
        std::vector<int> sides;
        const front_test::Shell shell = c.closes ? front_test::cube_shell(4, 1, sides) : inside_out_cube();
        test_support::ErrorFileCapture file;
        ShellFront s(shell, c.closes ? 0.5 : 1, 2, {}, c.closes);
        EXPECT_EQ(s.grow(), c.closes) << c.what;
        EXPECT_TRUE(std::regex_search(file.text(), std::regex(c.line))) << c.line;
    }
    report_flags::set_timing(timing);
}

}  // namespace
