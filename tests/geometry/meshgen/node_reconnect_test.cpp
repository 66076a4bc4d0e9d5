#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"

namespace {

using meshgen_test::Field;
using meshgen_test::kFullCheck;

struct NodeReconnect : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

struct NoSpacing : PlanEvaluator {
    double eval_root_p2(const Tree*, const DPoint2&) override { return 0; }
};

const Field kLinear = [](const DPoint3& p) { return 1 + 2 * p.x - 3 * p.y; };
const Field kQuadratic = [](const DPoint3& p) { return p.x * p.x + p.x * p.y - p.y * p.y + p.x; };
const Field kCubic = [](const DPoint3& p) { return p.x * p.x * p.x - p.x * p.y * p.y + p.y; };

// Node 4 inside a triangle, joined to its corners.
void triangle_fan(CompMesh& mesh, int order) {
    meshgen_test::make_comp_2d(mesh, {{0, 0, 0}, {2, 0, 0}, {0.5, 2, 0}, {0.8, 0.6, 0}}, {{4, 1, 2}, {4, 2, 3}, {4, 3, 1}},
                               order);
}

// Node 5 at (0.9, 1.1) inside the square (0, 2)^2, joined to its corners.
void square_fan(CompMesh& mesh, int order) {
    meshgen_test::make_comp_2d(mesh, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0.9, 1.1, 0}},
                               {{5, 1, 2}, {5, 2, 3}, {5, 3, 4}, {5, 4, 1}}, order);
}

// Node 1 near the middle of a pentagon, joined to its corners.
void pentagon_fan(CompMesh& mesh, int order) {
    meshgen_test::make_comp_2d(
        mesh, {{0.1, -0.05, 0}, {1, 0, 0}, {0.3, 0.95, 0}, {-0.8, 0.6, 0}, {-0.8, -0.6, 0}, {0.3, -0.95, 0}},
        {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 2}}, order);
}

// Ten cells around node 1: a ring the triangulation table does not reach.
void decagon_fan(CompMesh& mesh, int order) {
    mesh.select_basis(2, 1, 0);
    mesh.new_node({0, 0, 0}, 0);
    for (int i = 0; i < 10; ++i) mesh.new_node({std::cos(M_PI * i / 5), std::sin(M_PI * i / 5), 0}, 0);
    for (int i = 0; i < 10; ++i) mesh.new_cell2d(1, 2 + i, 2 + (i + 1) % 10, 1);
    meshgen_test::finish_2d(mesh, order);
}

// The unit squares of (0, 4)^2 in two triangles each; node 13 at (2, 2) has six cells,
// whose ring nodes all have cells beyond the ring.
void grid(CompMesh& mesh, int order) {
    mesh_test::make_grid(mesh, 4, 4, 0);
    mesh.build_side_lists(true);
    mesh.set_basis(2, order, 0);
    mesh.build_coefficients();
}

// The field's value in cell c at a point.
double value_in(CompMesh& mesh, const DVector& u, int c, const DPoint3& point) {
    Element& element = mesh.scratch_element();
    mesh.load_element(element, c);
    element.locator.localize(point);
    return element.locator.interpolate_global(u);
}

// The largest error of the field in the cells, at each cell's dof points and centroid.
double worst_error(CompMesh& mesh, const DVector& u, const Field& f, const std::vector<int>& cells) {
    double worst = 0;
    Element& element = mesh.scratch_element();
    for (int c : cells) {
        mesh.load_element(element, c);
        std::vector<DPoint3> points;
        for (int d = 1; d <= element.ndof; ++d) {
            DPoint3 at;
            element.map_point(at, (*mesh.ubasis->nodes)[d].coord);
            points.push_back(at);
        }
        DPoint3 centre{};
        for (int k = 1; k <= 3; ++k) {
            centre.x += mesh.pos[mesh.nodix(c, k)].x / 3;
            centre.y += mesh.pos[mesh.nodix(c, k)].y / 3;
        }
        points.push_back(centre);
        for (const DPoint3& p : points) worst = std::max(worst, std::fabs(value_in(mesh, u, c, p) - f(p)));
    }
    return worst;
}

// Everything a refused operator must leave as it was.
struct Snapshot {
    std::vector<double> coordinates;
    std::vector<std::vector<int>> rows;
    std::vector<int> flags;

    explicit Snapshot(const CompMesh& mesh) {
        for (int n = 1; n <= mesh.nnodes; ++n) {
            coordinates.push_back(mesh.pos[n].x);
            coordinates.push_back(mesh.pos[n].y);
            flags.push_back(mesh.nodeflags[n]);
            std::vector<int> cells = mesh_test::list_of(mesh.nodecells[n]);
            std::sort(cells.begin(), cells.end());
            rows.push_back(cells);
        }
        for (int c = 1; c <= mesh.ncells; ++c) {
            flags.push_back(mesh.cellflags[c]);
            for (const LMatrix* m : {&mesh.nodix, &mesh.nabor, &mesh.sidix}) rows.push_back(mesh_test::row_of(*m, c));
        }
        for (int s = 1; s <= mesh.nsides; ++s) {
            flags.push_back(mesh.sideflags[s]);
            rows.push_back(mesh_test::row_of(mesh.sidecells, s));
        }
        flags.push_back(mesh.nnodes);
        flags.push_back(mesh.ncells);
        flags.push_back(mesh.nsides);
    }
    bool operator==(const Snapshot&) const = default;
};

std::string fault_of(CompMesh& mesh, const char* label) {
    const char* fault = mesh.check_mesh(label, kFullCheck);
    return fault ? fault : "";
}

// A purge replaces the cells around a node of three to six cells by the ring's
// triangulation: one node and two cells fewer, a sound mesh, and a field of the mesh's
// order unchanged in the new cells (the diagonals and interiors are fitted to it).
TEST_F(NodeReconnect, APurgeKeepsAFieldOfTheMeshOrder) {
    struct Case {
        const char* what;
        std::function<void(CompMesh&, int)> build;
        int node;
        int order;
        Field f;
    };
    const Case cases[] = {
        {"three cells, quadratic", triangle_fan, 4, 2, kQuadratic},
        {"four cells, linear", square_fan, 5, 1, kLinear},
        {"five cells, quadratic", pentagon_fan, 1, 2, kQuadratic},
        {"six cells inside a grid, quadratic", grid, 13, 2, kQuadratic},
        {"six cells inside a grid, cubic", grid, 13, 3, kCubic},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        c.build(mesh, c.order);
        DVector u;
        meshgen_test::link_field(mesh, u, c.f);
        int cells = mesh.live_cells(), nodes = mesh.live_nodes(), before = mesh.ncells;
        NoSpacing evaluator;
        ASSERT_EQ(mesh.purge_2dnode(c.node, evaluator), RECONNECTOK) << c.what;
        EXPECT_EQ(fault_of(mesh, "PURGE"), "") << c.what;
        EXPECT_EQ(mesh.live_cells(), cells - 2) << c.what;
        EXPECT_EQ(mesh.live_nodes(), nodes - 1) << c.what;
        EXPECT_FALSE(mesh.nodeflags[c.node] & NodeFlag::LIVE) << c.what;
        std::vector<int> made;
        for (int k = before + 1; k <= mesh.ncells; ++k) {
            made.push_back(k);
            EXPECT_TRUE(mesh.relinkedcells.test(k)) << c.what << ": new cell " << k << " marked for the next pass";
        }
        EXPECT_LT(worst_error(mesh, u, c.f, made), 1e-12) << c.what;
    }
}

// A recentre moves an interior node to the mean of the midpoints of the sides opposite
// it: a grid node pushed off (2, 2) goes back there. The field is refitted to the
// node's new place, at every order.
TEST_F(NodeReconnect, ARecentreMovesTheNodeAndKeepsTheField) {
    struct Case {
        int order;
        Field f;
    };
    const Case cases[] = {{2, kQuadratic}, {3, kCubic}};
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        grid(mesh, c.order);
        mesh.pos[13] = {2.3, 1.8, 0};
        DVector u;
        meshgen_test::link_field(mesh, u, c.f);
        std::vector<int> around = mesh_test::list_of(mesh.nodecells[13]);
        NoSpacing evaluator;
        ASSERT_EQ(mesh.recenter_2dnode(13, evaluator), RECONNECTOK) << c.order;
        EXPECT_NEAR(mesh.pos[13].x, 2, 1e-15);
        EXPECT_NEAR(mesh.pos[13].y, 2, 1e-15);
        EXPECT_EQ(fault_of(mesh, "RECENTER"), "") << c.order;
        EXPECT_LT(worst_error(mesh, u, c.f, around), 1e-12) << "order " << c.order;
        EXPECT_EQ(mesh.splitnest, 0);
    }
}

// Refusals leave the mesh exactly as it was.
TEST_F(NodeReconnect, RefusedOperatorsChangeNothing) {
    using Operator = int (CompMesh::*)(int, PlanEvaluator&);
    const Operator purge = &CompMesh::purge_2dnode;
    const Operator recenter = &CompMesh::recenter_2dnode;
    struct Case {
        const char* what;
        std::function<void(CompMesh&, int)> build;
        Operator op;
        int node;
        int busy_cell;   // put in relinkedcells first
        int tag;
    };
    // A notch: the mean of the midpoints around node 1 lies at (0, -0.4), where the
    // cells on (0, 0) would turn over.
    auto notch = [](CompMesh& mesh, int order) {
        meshgen_test::make_comp_2d(mesh, {{0, 0.5, 0}, {0, 0, 0}, {2, -2, 0}, {2, 1, 0}, {-2, 1, 0}, {-2, -2, 0}},
                                   {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 2}}, order);
    };
    const Case cases[] = {
        {"purge of a ring of ten", decagon_fan, purge, 1, 0, BADCUTUP},
        {"purge beside a cell changed in the pass", grid, purge, 13, 14, BUSYCELL},
        {"purge of a boundary node", grid, purge, 3, 0, NOTINTERIOR},
        {"recentre of a node with two cells", grid, recenter, 21, 0, NOTINTERIOR},
        {"recentre of a boundary node", grid, recenter, 3, 0, NOTINTERIOR},
        {"recentre that would invert a cell", notch, recenter, 1, 0, INVERTED},
        {"recentre beside a cell changed in the pass", grid, recenter, 13, 13, BUSYCELL},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        c.build(mesh, 2);
        DVector u;
        meshgen_test::link_field(mesh, u, kQuadratic);
        if (c.busy_cell) {
            mesh.relinkedcells.resize(mesh.ncells, mesh.ncells);
            mesh.relinkedcells.set(c.busy_cell);
        }
        ASSERT_TRUE(c.busy_cell == 0 || mesh.node_slot(c.busy_cell, c.node)) << c.what;
        Snapshot before(mesh);
        std::vector<double> values(u.begin(), u.end());
        NoSpacing evaluator;
        EXPECT_EQ((mesh.*c.op)(c.node, evaluator), c.tag) << c.what;
        EXPECT_TRUE(Snapshot(mesh) == before) << c.what;
        EXPECT_EQ(std::vector<double>(u.begin(), u.end()), values) << c.what;
        EXPECT_EQ(mesh.splitnest, 0) << c.what;
    }
}

// A node removed earlier in the pass is refused by both operators.
TEST_F(NodeReconnect, ADeadNodeIsRefused) {
    CompMesh mesh(nullptr, false, false);
    square_fan(mesh, 1);
    NoSpacing evaluator;
    ASSERT_EQ(mesh.purge_2dnode(5, evaluator), RECONNECTOK);
    EXPECT_EQ(mesh.purge_2dnode(5, evaluator), DEADNODE);
    EXPECT_EQ(mesh.recenter_2dnode(5, evaluator), DEADNODE);
}

// A node inside the periodic strip whose ring has a side on the image edge: the new
// cell on that side takes over the tie across it, both ways.
using PeriodicNodeReconnect = grid_test::GridJob;

TEST_F(PeriodicNodeReconnect, APurgeBesideAPeriodicSideKeepsTheTie) {
    struct Seen {
        std::string stopped;
        int purged = 0;
        std::string periodic_check = "unset", mesh_check = "unset";
        bool reciprocal = false;
    } seen;
    const std::string path =
        "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (2,0) NATURAL(u)=0 LINE TO (2,1) VALUE(u)=0 LINE TO (0,1)"
        " PERIODIC(x+2,y) LINE TO CLOSE\n";
    ASSERT_TRUE(run_job(grid_test::descriptor("cartesian2", "  NGRID = 6\n", path), [&](PDEData& run) {
        seen.stopped = grid_test::grid_stage(run);
        CompMesh& mesh = *run.comp_mesh;
        NoSpacing evaluator;
        for (int x = 1; x <= mesh.nnodes && !seen.purged; ++x) {
            if (mesh.nodekind[x] != NodeKind::Interior) continue;
            bool tied = false;
            for (int c : mesh.nodecells[x]) tied |= mesh.nabor(c, mesh.node_slot(c, x)) < 0;
            if (tied && mesh.purge_2dnode(x, evaluator) == RECONNECTOK) seen.purged = x;
        }
        const char* p = mesh.check_periodics();
        seen.periodic_check = p ? p : "";
        seen.mesh_check = fault_of(mesh, "PURGE");
        seen.reciprocal = true;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
            for (int k = 1; k <= 3; ++k) {
                int w = -mesh.nabor(c, k);
                if (w <= 0) continue;
                int j = mesh.nabor_slot(w, -c);
                seen.reciprocal &= j > 0 && mesh.sidecells(mesh.sidix(c, k), 2) == -w &&
                                   mesh.sidecells(mesh.sidix(w, j), 2) == -c;
            }
        }
    }));
    EXPECT_EQ(seen.stopped, "");
    EXPECT_GT(seen.purged, 0);
    EXPECT_EQ(seen.periodic_check, "");
    EXPECT_EQ(seen.mesh_check, "");
    EXPECT_TRUE(seen.reciprocal);
}

}  // namespace
