#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"

namespace {

using meshgen_test::Field;
using meshgen_test::kFullCheck;
using meshgen_test::worst_dof_error;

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
        EXPECT_LT(worst_dof_error(mesh, u, c.f, made), 1e-12) << c.what;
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
        EXPECT_LT(worst_dof_error(mesh, u, c.f, around), 1e-12) << "order " << c.order;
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

// A node on the straight edge x = 1 between two unit squares, region 1 on the left and
// region 2 on the right, of one material: a purge triangulates each region's part of
// the ring alone and makes the chord between the node's neighbours on the edge a side
// of the edge.
using EdgeNodeReconnect = grid_test::GridJob;

std::string side_by_side(const std::string& more) {
    return grid_test::descriptor(
        "cartesian2", "  NGRID = 6\n",
        "  REGION 1\n    START(1,0) LINE TO (1,1) VALUE(u)=0 LINE TO (0,1) TO (0,0) TO CLOSE\n"
        "  REGION 2\n    START(1,1) LINE TO (1,0) VALUE(u)=0 LINE TO (2,0) TO (2,1) TO CLOSE\n" +
            more);
}

// The grid stage's mesh at order 2 with the quadratic field linked and every edge's
// node list walked; nullptr when the stage stopped (its message in stopped).
CompMesh* quadratic_mesh(PDEData& run, DVector& u, std::string& stopped) {
    stopped = grid_test::grid_stage(run);
    if (!stopped.empty()) return nullptr;
    CompMesh& mesh = *run.comp_mesh;
    if (mesh.order != 2) mesh.set_basis(2, 2, mesh.gorder);
    mesh.build_coefficients();
    meshgen_test::link_field(mesh, u, kQuadratic);
    mesh.build_jnodelist();
    mesh.build_enodelist();
    return &mesh;
}

// The domain edge with a region on each side.
int shared_edge(const CompMesh& mesh) {
    for (int e = 1; e <= mesh.domain->edges.count(); ++e) {
        const Edge& edge = mesh.domain->edges[e];
        if (edge.leftregion > 0 && edge.rightregion > 0 && edge.leftregion != edge.rightregion) return e;
    }
    return 0;
}

bool on_shared_edge(const DPoint3& p) { return std::fabs(p.x - 1) < 1e-9; }

TEST_F(EdgeNodeReconnect, APurgeOnTheSharedEdgeKeepsTheEdgeAndTheRegions) {
    struct Seen {
        std::string stopped = "unset", mesh_check = "unset", walk_error = "unset";
        int edge = 0, purged = 0, edge_sides = -1, off_edge = -1, misplaced = -1;
        std::vector<int> expected, walked;
        double error = NAN;
    } seen;
    ASSERT_TRUE(run_job(side_by_side(""), [&](PDEData& run) {
        DVector u;
        CompMesh* built = quadratic_mesh(run, u, seen.stopped);
        if (!built) return;
        CompMesh& mesh = *built;
        seen.edge = shared_edge(mesh);
        if (seen.edge == 0) return;
        const std::vector<int> before = mesh_test::list_of(mesh.enodelist[seen.edge]);
        mesh.build_esidelist(seen.edge);
        const int edge_flags = mesh.esidelist[seen.edge].length() ? mesh.sideflags[mesh.esidelist[seen.edge][1]] : -1;
        const int first_new = mesh.ncells + 1;
        NoSpacing evaluator;
        for (int x : before) {
            bool inner = x != before.front() && x != before.back();
            if (inner && mesh.purge_2dnode(x, evaluator) == RECONNECTOK)
                ++seen.purged;
            else
                seen.expected.push_back(x);
        }
        seen.mesh_check = fault_of(mesh, "PURGE");
        try {
            mesh.build_enodelist();
            seen.walk_error = "";
        } catch (const RTException& e) {
            seen.walk_error = e.message() ? e.message() : "?";
        }
        seen.walked = mesh_test::list_of(mesh.enodelist[seen.edge]);
        mesh.build_esidelist(seen.edge);
        seen.edge_sides = mesh.esidelist[seen.edge].length();
        seen.off_edge = 0;
        for (int s : mesh.esidelist[seen.edge])
            seen.off_edge += mesh.sidekind[s] != NodeKind::Edge || mesh.sbdid[s] != seen.edge || mesh.sideflags[s] != edge_flags;
        seen.misplaced = 0;
        std::vector<int> made;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
            double x = 0;
            for (int k = 1; k <= 3; ++k) x += mesh.pos[mesh.nodix(c, k)].x / 3;
            seen.misplaced += mesh.cellreg[c] != (x < 1 ? 1 : 2);
            if (c >= first_new) made.push_back(c);
        }
        seen.error = worst_dof_error(mesh, u, kQuadratic, made);
        mesh.ucoflist.clear();
    }));
    EXPECT_EQ(seen.stopped, "");
    ASSERT_GT(seen.edge, 0);
    EXPECT_GT(seen.purged, 0);
    EXPECT_EQ(seen.mesh_check, "");
    EXPECT_EQ(seen.walk_error, "");
    EXPECT_EQ(seen.walked, seen.expected) << "the edge runs from each purged node's neighbour to the other";
    EXPECT_EQ(seen.edge_sides, static_cast<int>(seen.walked.size()) - 1);
    EXPECT_EQ(seen.off_edge, 0) << "every side along the edge is of the edge, with its flags";
    EXPECT_EQ(seen.misplaced, 0) << "cells left of x = 1 in region 1, right of it in region 2";
    EXPECT_LT(seen.error, 1e-12);
}

// Two consecutive ring nodes of x off the shared edge on the given side of it: the
// ring position of the first, or 0.
int pair_off_edge(const CompMesh& mesh, const LVector& ring, bool left) {
    for (int j = 1; j <= ring.length(); ++j) {
        const DPoint3& p = mesh.pos[ring[j]];
        const DPoint3& q = mesh.pos[ring[j % ring.length() + 1]];
        if (!on_shared_edge(p) && !on_shared_edge(q) && (p.x < 1) == left && (q.x < 1) == left) return j;
    }
    return 0;
}

// The first inner node of the shared edge with two ring nodes off the edge on each
// side, one of them moved onto the other on the given side, so that every
// triangulation of that part of the ring has a triangle of no area. Both cases take
// the same node, so that one of them spoils the part that is cut second. The node, or
// 0 when there is none.
int spoil_part(CompMesh& mesh, bool left) {
    const LVector& nodes = mesh.enodelist[shared_edge(mesh)];
    LVector ring;
    for (int i = 2; i < nodes.length(); ++i) {
        mesh.node_nabors(ring, nodes[i]);
        int j = pair_off_edge(mesh, ring, left);
        if (j == 0 || pair_off_edge(mesh, ring, !left) == 0) continue;
        mesh.pos[ring[j % ring.length() + 1]] = mesh.pos[ring[j]];
        return nodes[i];
    }
    return 0;
}

// Refusals of an edge node leave the mesh and the field exactly as they were: one part
// of the ring without a triangulation (whichever part is cut first), and a node of a
// feature line inside one region, whose cells are not split between two regions.
TEST_F(EdgeNodeReconnect, RefusedPurgesOfEdgeNodesChangeNothing) {
    struct Case {
        const char* what;
        const char* more;
        std::function<int(CompMesh&)> pick;
        int tag;
    };
    auto feature_node = [](CompMesh& mesh) {
        for (int n = 1; n <= mesh.nnodes; ++n) {
            const DPoint3& p = mesh.pos[n];
            if (mesh.nodekind[n] == NodeKind::Edge && std::fabs(p.y - 0.5) < 1e-9 && p.x > 0.3 && p.x < 0.7) return n;
        }
        return 0;
    };
    const Case cases[] = {
        {"the left part has no triangulation", "", [](CompMesh& m) { return spoil_part(m, true); }, BADCUTUP},
        {"the right part has no triangulation", "", [](CompMesh& m) { return spoil_part(m, false); }, BADCUTUP},
        {"a node of a feature line in one region", "  FEATURE\n    START(0.2,0.5) LINE TO (0.8,0.5)\n", feature_node,
         NOTINTERIOR},
    };
    for (const Case& c : cases) {
        struct Seen {
            std::string stopped = "unset";
            int node = 0, tag = -1;
            bool unchanged = false, values_kept = false;
        } seen;
        ASSERT_TRUE(run_job(side_by_side(c.more), [&](PDEData& run) {
            DVector u;
            CompMesh* built = quadratic_mesh(run, u, seen.stopped);
            if (!built) return;
            CompMesh& mesh = *built;
            seen.node = c.pick(mesh);
            if (seen.node == 0) return;
            Snapshot before(mesh);
            std::vector<double> values(u.begin(), u.end());
            NoSpacing evaluator;
            seen.tag = mesh.purge_2dnode(seen.node, evaluator);
            seen.unchanged = Snapshot(mesh) == before;
            seen.values_kept = std::vector<double>(u.begin(), u.end()) == values;
            mesh.ucoflist.clear();
        })) << c.what;
        EXPECT_EQ(seen.stopped, "") << c.what;
        ASSERT_GT(seen.node, 0) << c.what;
        EXPECT_EQ(seen.tag, c.tag) << c.what;
        EXPECT_TRUE(seen.unchanged) << c.what;
        EXPECT_TRUE(seen.values_kept) << c.what;
    }
}

}  // namespace
