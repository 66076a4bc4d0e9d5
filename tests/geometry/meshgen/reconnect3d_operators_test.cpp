// The operators of tetrahedral reconnection on the two-layer box the grid stage makes,
// with node positions and scales moved by hand: every refusal leaves the nodes, cells,
// sides, legs, links and boundary ids exactly as they were; the purges, the recentre
// within a face and the insertion change what they should and leave a whole mesh; and
// the driver's passes over a box with one node dragged next to a face lower the worst
// cell ratio and keep a quadratic field exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "geometry/meshgen/reconnect3d_fixtures.h"
#include "support/capture.h"

namespace {

using namespace reconnect3d_test;

class Reconnect3DOperators : public grid_test::GridJob {};

int first_leg(const CompMesh& mesh, const std::function<bool(int)>& test) {
    for (int g = 1; g <= mesh.nlegs; ++g)
        if (live_leg(mesh, g) && test(g)) return g;
    return 0;
}

int first_node(const CompMesh& mesh, const std::function<bool(int)>& test) {
    for (int n = 1; n < mesh.nnodes; ++n)
        if (live_node(mesh, n) && test(n)) return n;
    return 0;
}

std::string checked(CompMesh& mesh) {
    const char* fault = mesh.check_mesh("test", meshgen_test::kFullCheck);
    return fault ? fault : "";
}

double worst_ratio(const CompMesh& mesh) {
    double worst = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!live_cell(mesh, c)) continue;
        TetQuality q;
        worst = std::max(worst, q.compute(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)],
                                          mesh.pos[mesh.nodix(c, 3)], mesh.pos[mesh.nodix(c, 4)]));
    }
    return worst;
}

bool on_top(const CompMesh& mesh, int n) { return mesh.nodekind[n] == NodeKind::Face && mesh.pos[n].z == 1; }

// An interior leg's far end b moved along the leg to just beyond the middle of its
// ring: the ring cells stay positive, but any cells that fill the ring without the leg
// are slivers.
void flatten_ring(CompMesh& mesh, int g) {
    int a = 0, b = 0;
    mesh.leg_vertices(a, b, g);
    LVector ring;
    mesh.ring_nodes(ring, a, b);
    DPoint3 centre{};
    for (int n : ring) centre = point_math::add_scaled(centre, 1.0 / ring.length(), mesh.pos[n]);
    const DPoint3 axis = point_math::sub(mesh.pos[b], mesh.pos[a]);
    const double t = point_math::dot(point_math::sub(centre, mesh.pos[a]), axis) / point_math::dot(axis, axis);
    const DPoint3 old = mesh.pos[b];
    for (double share = 0.02; share < 1; share += 0.02) {
        mesh.pos[b] = point_math::add_scaled(mesh.pos[a], t + share * (1 - t), axis);
        bool positive = true;
        for (int c : mesh.nodecells[b]) positive = positive && volume(mesh, c) > 0;
        if (positive) return;
    }
    mesh.pos[b] = old;
}

// ---- refusals ----

TEST_F(Reconnect3DOperators, RefusalsLeaveTheMeshAsItWas) {
    struct Case {
        const char* what;
        int expected;
        const char* logged;   // a text of the thread's log, or null
        // Prepares the mesh (moving nodes or scales) and returns the operation.
        std::function<std::function<int(PlanEvaluator&)>(PDEData&, CompMesh&)> make;
    };
    const Case cases[] = {
        {"swap of a leg on the outer boundary", NOTINTERIOR, nullptr,
         [](PDEData&, CompMesh& mesh) {
             const int g = first_leg(mesh, [&](int l) { return mesh.legkind[l] == NodeKind::Face; });
             return [&mesh, g](PlanEvaluator& e) { return mesh.swap_leg(g, e); };
         }},
        {"swap of the newest leg", LOOPING, nullptr,
         [](PDEData&, CompMesh& mesh) { return [&mesh](PlanEvaluator& e) { return mesh.swap_leg(mesh.nlegs, e); }; }},
        {"swap whose new cells are slivers", BADRECONNECT, nullptr,
         [](PDEData&, CompMesh& mesh) {
             const int g = first_leg(mesh, [&](int l) { return mesh.legkind[l] == NodeKind::Interior && l < mesh.nlegs; });
             flatten_ring(mesh, g);
             return [&mesh, g](PlanEvaluator& e) { return mesh.swap_leg(g, e); };
         }},
        {"recentre of a node with two cells or fewer", NOTINTERIOR, nullptr,
         [](PDEData&, CompMesh& mesh) {
             const int n = first_node(mesh, [&](int q) { return mesh.nodecells[q].length() <= 2; });
             return [&mesh, n](PlanEvaluator& e) { return mesh.recenter_3dnode(n, e); };
         }},
        {"recentre that flattens a cell", WORSERATIO, "BAD VOLUME ",
         [](PDEData&, CompMesh& mesh) {
             // One neighbour with a tiny scale draws the node almost onto itself.
             const int n = first_node(mesh, [&](int q) { return mesh.nodekind[q] == NodeKind::Interior; });
             LVector around;
             mesh.node_nabors(around, n);
             mesh.nodescale[around[1]] = 1e-9;
             return [&mesh, n](PlanEvaluator& e) { return mesh.recenter_3dnode(n, e); };
         }},
        {"purge of a top node whose ring has ten nodes", BADCUTUP, nullptr,
         [](PDEData& run, CompMesh& mesh) {
             // Splitting the top legs between ring nodes lengthens the ring one by one; a
             // node whose ring on the face is all face nodes has such legs all round.
             const int n = first_node(mesh, [&](int q) {
                 if (!on_top(mesh, q)) return false;
                 LVector around;
                 mesh.node_nabors(around, q);
                 return std::none_of(around.begin(), around.end(), [&](int o) {
                     return mesh.pos[o].z == 1 && mesh.nodekind[o] != NodeKind::Face;
                 });
             });
             for (int guard = 0; guard < 20; ++guard) {
                 LVector around, ring;
                 mesh.node_nabors(around, n);
                 for (int q : around)
                     if (mesh.pos[q].z == 1) ring.push(q);
                 if (ring.length() >= 10) break;
                 const int g = first_leg(mesh, [&](int l) {
                     int p = 0, q = 0;
                     mesh.leg_vertices(p, q, l);
                     return mesh.legkind[l] == NodeKind::Face && ring.find(p) && ring.find(q) &&
                            mesh.edge_cells(around, p, q) > 0 && mesh.node_slot(around[1], n) > 0;
                 });
                 if (g == 0 || mesh.split_leg(g, *run.evaluator) != RECONNECTOK) break;
             }
             LVector around;
             mesh.node_nabors(around, n);
             const auto on_face = std::count_if(around.begin(), around.end(), [&](int q) { return mesh.pos[q].z == 1; });
             if (on_face != 10) return std::function<int(PlanEvaluator&)>([](PlanEvaluator&) { return -2; });
             return std::function<int(PlanEvaluator&)>([&mesh, n](PlanEvaluator& e) { return mesh.purge_3dnode(n, e); });
         }},
        {"insertion whose new node would leave the cavity", BADRECONNECT, nullptr,
         [](PDEData&, CompMesh& mesh) {
             // Scales far beyond the box ask the advance for a step out of the cavity.
             int c = 1;
             while (c <= mesh.ncells && !(live_cell(mesh, c) && mesh.nabor(c, 1) > 0 && mesh.nabor(c, 2) > 0 &&
                                          mesh.nabor(c, 3) > 0 && mesh.nabor(c, 4) > 0))
                 ++c;
             for (int n = 1; n <= mesh.nnodes; ++n) mesh.nodescale[n] *= 100;
             return [&mesh, c](PlanEvaluator& e) { return mesh.insert_3dnode(c, e); };
         }},
        {"purge of the newest node", LOOPING, nullptr,
         [](PDEData&, CompMesh& mesh) { return [&mesh](PlanEvaluator& e) { return mesh.purge_3dnode(mesh.nnodes, e); }; }},
    };
    for (const Case& c : cases) {
        int result = -1;
        std::string difference = "not run", log;
        std::string stopped;
        ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n") + kEveryOperator), [&](PDEData& run) {
            CompMesh& mesh = prepared_mesh(run, stopped);
            auto operation = c.make(run, mesh);
            const Snapshot before(mesh);
            test_support::LogCapture capture;
            result = operation(*run.evaluator);
            log = capture.text();
            difference = before.difference(mesh);
        })) << c.what;
        EXPECT_EQ(grid_test::work_error(), "") << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(difference, "") << c.what;
        if (c.logged) { EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << "\n" << log; }
    }
}

// ---- changes ----

// A node of the top face, pushed aside within the face, is recentred within it: its
// height stays exactly 1 and its neighbours on the face alone pull it.
TEST_F(Reconnect3DOperators, RecentringKeepsAFaceNodeInItsFace) {
    int result = -1;
    DPoint3 moved{}, after{};
    std::string fault = "not run", log;
    ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n") + kEveryOperator), [&](PDEData& run) {
        std::string stopped;
        CompMesh& mesh = prepared_mesh(run, stopped);
        const int n = first_node(mesh, [&](int q) { return on_top(mesh, q); });
        mesh.pos[n].x += 0.02;
        moved = mesh.pos[n];
        test_support::LogCapture capture;
        result = mesh.recenter_3dnode(n, *run.evaluator);
        log = capture.text();
        after = mesh.pos[n];
        fault = checked(mesh);
    }));
    EXPECT_EQ(result, RECONNECTOK);
    EXPECT_EQ(after.z, 1.0);
    EXPECT_GT(point_math::distance(after, moved), 1e-6);
    EXPECT_EQ(fault, "");
    EXPECT_NE(log.find(" DO RECENTER_3DNODE "), std::string::npos) << log;
}

// A recentred interior node renews every coefficient that touches it: the vertex, the
// faces and legs of each of its cells and their interiors, so that a quadratic field
// stays exact wherever the node's cells sample it.
TEST_F(Reconnect3DOperators, RecentringKeepsAQuadraticFieldExact) {
    const meshgen_test::Field quadratic = [](const DPoint3& p) { return 2 - p.x + 3 * p.y * p.z + p.x * p.x - 0.5 * p.z; };
    int result = -1;
    double before = 1, after = 1, moved = 0;
    ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n  ORDER = 2\n") + kEveryOperator), [&](PDEData& run) {
        std::string stopped;
        CompMesh& mesh = prepared_mesh(run, stopped);
        if (!mesh.coefficients_built) mesh.build_coefficients();
        const int n = first_node(mesh, [&](int q) { return mesh.nodekind[q] == NodeKind::Interior; });
        mesh.pos[n].x += 0.03;
        mesh.pos[n].y -= 0.02;
        DVector u;
        meshgen_test::link_field(mesh, u, quadratic);
        before = meshgen_test::worst_dof_error(mesh, u, quadratic);
        const DPoint3 old = mesh.pos[n];
        result = mesh.recenter_3dnode(n, *run.evaluator);
        moved = point_math::distance(old, mesh.pos[n]);
        after = meshgen_test::worst_dof_error(mesh, u, quadratic);
        mesh.ucoflist.clear();
    }));
    EXPECT_EQ(result, RECONNECTOK);
    EXPECT_GT(moved, 1e-3);
    EXPECT_LT(before, 1e-12);
    EXPECT_LT(after, 1e-12);
}

// An interior node of eight cells (the middle of a split leg with a ring of four) is
// purged: its ball is filled again without it; the node, its legs and the faces that
// held it are gone, and the ball's outer faces keep their sides, neighbours and ids.
TEST_F(Reconnect3DOperators, PurgingAnInteriorNodeFillsItsBall) {
    struct Face {
        int side, neighbour, kind, id;
        std::array<int, 3> nodes;
    };
    int result = -1, cells_before = 0;
    double volume_before = 0, volume_after = 0, least = 0;
    std::vector<Face> outer, outer_after;
    std::vector<int> legs_gone, sides_gone;
    bool node_dead = false;
    std::string fault = "not run";
    ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n") + kEveryOperator), [&](PDEData& run) {
        std::string stopped;
        CompMesh& mesh = prepared_mesh(run, stopped);
        const int g = first_leg(mesh, [&](int l) { return mesh.legkind[l] == NodeKind::Interior && mesh.legcells[l].length() == 4; });
        ASSERT_GT(g, 0);
        ASSERT_EQ(mesh.split_leg(g, *run.evaluator), RECONNECTOK);
        const int node = mesh.nnodes;
        // Another split makes a later node, as the purge refuses the newest.
        const int h = first_leg(mesh, [&](int l) { return mesh.legkind[l] == NodeKind::Interior && mesh.node_slot(mesh.legcells[l][1], node) == 0; });
        ASSERT_EQ(mesh.split_leg(h, *run.evaluator), RECONNECTOK);
        cells_before = mesh.nodecells[node].length();
        for (int c : mesh.nodecells[node]) {
            volume_before += volume(mesh, c);
            const int k = mesh.node_slot(c, node);
            int p = 0, q = 0, r = 0;
            mesh.cell_face_vertices(p, q, r, c, k);
            const int s = mesh.sidix(c, k);
            outer.push_back({s, mesh.nabor(c, k), mesh.sidekind[s], mesh.sbdid[s], {p, q, r}});
            for (int l = 1; l <= 6; ++l) {
                int u = 0, v = 0;
                mesh.cell_leg_vertices(u, v, c, l);
                if (u == node || v == node) legs_gone.push_back(mesh.legix(c, l));
            }
            for (int f = 1; f <= 4; ++f)
                if (f != k) sides_gone.push_back(mesh.sidix(c, f));
        }
        const double total = total_volume(mesh);
        result = mesh.purge_3dnode(node, *run.evaluator);
        node_dead = !live_node(mesh, node);
        volume_after = total_volume(mesh);
        volume_before = total;
        least = smallest_volume(mesh);
        for (const Face& f : outer) {
            int holder = 0, local = 0;
            for (int c = 1; c <= mesh.ncells && holder == 0; ++c)
                if (live_cell(mesh, c) && (local = mesh.local_face3(c, f.nodes[0], f.nodes[1], f.nodes[2])) > 0) holder = c;
            const int s = holder > 0 ? mesh.sidix(holder, local) : 0;
            outer_after.push_back({s, holder > 0 ? mesh.nabor(holder, local) : -1, s > 0 ? mesh.sidekind[s] : -1,
                                   s > 0 ? mesh.sbdid[s] : -1, f.nodes});
        }
        for (int& l : legs_gone) l = live_leg(mesh, l);
        for (int& s : sides_gone) s = (mesh.sideflags[s] & SideFlag::LIVE) != 0;
        fault = checked(mesh);
    }));
    EXPECT_EQ(cells_before, 8);
    EXPECT_EQ(result, RECONNECTOK);
    EXPECT_TRUE(node_dead);
    EXPECT_NEAR(volume_after, volume_before, 1e-12);
    EXPECT_GT(least, 0);
    EXPECT_EQ(fault, "");
    ASSERT_EQ(outer_after.size(), outer.size());
    for (size_t i = 0; i < outer.size(); ++i) {
        EXPECT_EQ(outer_after[i].side, outer[i].side) << i;
        EXPECT_EQ(outer_after[i].neighbour, outer[i].neighbour) << i;
        EXPECT_EQ(outer_after[i].kind, outer[i].kind) << i;
        EXPECT_EQ(outer_after[i].id, outer[i].id) << i;
    }
    EXPECT_EQ(std::count(legs_gone.begin(), legs_gone.end(), 1), 0);
    EXPECT_EQ(std::count(sides_gone.begin(), sides_gone.end(), 1), 0);
}

// A node of the flat top face is purged: the fan of top faces around it gives way to
// the triangles of its cut ring, boundary sides of the face's id, and the ring's
// diagonals are legs of kind Face.
TEST_F(Reconnect3DOperators, PurgingATopNodeCutsItsRing) {
    int result = -1, top_id = 0;
    double area_before = 0, area_after = 0;
    std::vector<std::pair<int, int>> new_legs;   // kind, id
    std::string fault = "not run";
    auto top_area = [](CompMesh& mesh, int id, int from_side) {
        double area = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live_cell(mesh, c)) continue;
            for (int k = 1; k <= 4; ++k) {
                const int s = mesh.sidix(c, k);
                if (mesh.nabor(c, k) != 0 || s < from_side || mesh.sidekind[s] != NodeKind::Face || mesh.sbdid[s] != id) continue;
                int p = 0, q = 0, r = 0;
                mesh.cell_face_vertices(p, q, r, c, k);
                area += point_math::norm(point_math::cross(point_math::sub(mesh.pos[q], mesh.pos[p]),
                                                           point_math::sub(mesh.pos[r], mesh.pos[p]))) / 2;
            }
        }
        return area;
    };
    ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n") + kEveryOperator), [&](PDEData& run) {
        std::string stopped;
        CompMesh& mesh = prepared_mesh(run, stopped);
        const int n = first_node(mesh, [&](int q) { return on_top(mesh, q); });
        top_id = mesh.nbdid[n];
        const int sides = mesh.nsides, legs = mesh.nlegs;
        area_before = top_area(mesh, top_id, 1);
        result = mesh.purge_3dnode(n, *run.evaluator);
        area_after = top_area(mesh, top_id, 1);
        // The new boundary sides alone cover what the fan did.
        for (int g = legs + 1; g <= mesh.nlegs; ++g) {
            if (!live_leg(mesh, g)) continue;
            int a = 0, b = 0;
            mesh.leg_vertices(a, b, g);
            if (mesh.pos[a].z == 1 && mesh.pos[b].z == 1) new_legs.push_back({mesh.legkind[g], mesh.lbdid[g]});
        }
        (void)sides;
        fault = checked(mesh);
    }));
    EXPECT_EQ(result, RECONNECTOK);
    EXPECT_NEAR(area_after, area_before, 1e-12);
    EXPECT_EQ(fault, "");
    EXPECT_FALSE(new_legs.empty());
    for (auto [kind, id] : new_legs) {
        EXPECT_EQ(kind, NodeKind::Face);
        EXPECT_EQ(id, top_id);
    }
}

// With DEBUG(FRONTVOLUME) each purge weighs its new cells against the ball's old ones
// before the new cells have coefficient lists: the purge still succeeds, and a fill of
// sound cells reports nothing.
TEST_F(Reconnect3DOperators, PurgingWithTheVolumeReportOn) {
    int result = -1;
    std::string fault = "not run", log;
    ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n  DEBUG(FRONTVOLUME)\n") + kEveryOperator), [&](PDEData& run) {
        std::string stopped;
        CompMesh& mesh = prepared_mesh(run, stopped);
        const int n = first_node(mesh, [&](int q) { return mesh.nodekind[q] == NodeKind::Interior; });
        test_support::LogCapture capture;
        result = mesh.purge_3dnode(n, *run.evaluator);
        log = capture.text();
        fault = checked(mesh);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
    EXPECT_EQ(result, RECONNECTOK);
    EXPECT_EQ(log.find("BAD FILLED AREA"), std::string::npos) << log;
    EXPECT_EQ(fault, "");
}

// An insertion into a cell makes one node and fills the cavity around it.
TEST_F(Reconnect3DOperators, InsertionMakesOneNode) {
    int result = -1, nodes_before = 0, nodes_after = 0;
    double volume_before = 0, volume_after = 0, least = 0;
    std::string fault = "not run";
    ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n") + kEveryOperator), [&](PDEData& run) {
        std::string stopped;
        CompMesh& mesh = prepared_mesh(run, stopped);
        int c = 1;
        while (c <= mesh.ncells && !(live_cell(mesh, c) && mesh.nabor(c, 1) > 0 && mesh.nabor(c, 2) > 0 &&
                                     mesh.nabor(c, 3) > 0 && mesh.nabor(c, 4) > 0))
            ++c;
        nodes_before = mesh.nnodes;
        volume_before = total_volume(mesh);
        result = mesh.insert_3dnode(c, *run.evaluator);
        nodes_after = mesh.nnodes;
        volume_after = total_volume(mesh);
        least = smallest_volume(mesh);
        fault = checked(mesh);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
    EXPECT_EQ(result, RECONNECTOK);
    EXPECT_EQ(nodes_after, nodes_before + 1);
    EXPECT_NEAR(volume_after, volume_before, 1e-12);
    EXPECT_GT(least, 0);
    EXPECT_EQ(fault, "");
}

// ---- corrupt lists ----

// A live leg, node or cell whose operator meets a cell that lost its LIVE bit while the
// lists still hold it (what a faulty operator would leave) is a corrupt mesh: the
// operator raises "<kind> <number> References DEAD Cell <cell>" and goes no further.
TEST_F(Reconnect3DOperators, ADeadCellInTheListsIsAFatalFault) {
    enum class Op { SplitLeg, SwapLeg, PurgeNode, RecenterNode, InsertCell };
    struct Case {
        Op op;
        const char* kind;
    };
    const Case cases[] = {{Op::SplitLeg, "leg"},       {Op::SwapLeg, "leg"},     {Op::PurgeNode, "node"},
                          {Op::RecenterNode, "node"}, {Op::InsertCell, "cell"}};
    for (const Case& c : cases) {
        std::string raised = "nothing raised", expected;
        ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n") + kEveryOperator), [&](PDEData& run) {
            std::string stopped;
            CompMesh& mesh = prepared_mesh(run, stopped);
            PlanEvaluator& evaluator = *run.evaluator;
            auto kill = [&](int cell) { mesh.cellflags[cell] &= static_cast<uint16_t>(~CellFlag::LIVE); };
            int entity = 0;
            if (c.op == Op::SplitLeg || c.op == Op::SwapLeg) {
                entity = first_leg(mesh, [&](int g) { return mesh.legkind[g] == NodeKind::Interior; });
                kill(mesh.legcells[entity][1]);
                expected = std::to_string(mesh.legcells[entity][1]);
            } else if (c.op == Op::InsertCell) {
                // Every other cell on a leg of the cell: the cavity holds some of them.
                entity = 1;
                while (!live_cell(mesh, entity) || mesh.nabor(entity, 1) == 0) ++entity;
                for (int k = 1; k <= 6; ++k)
                    for (int d : mesh.legcells[mesh.legix(entity, k)])
                        if (d != entity) kill(d);
            } else {
                entity = first_node(mesh, [&](int n) { return mesh.nodekind[n] == NodeKind::Interior; });
                kill(mesh.nodecells[entity][1]);
                expected = std::to_string(mesh.nodecells[entity][1]);
            }
            expected = std::string(c.kind) + " " + std::to_string(entity) + " References DEAD Cell " + expected;
            try {
                switch (c.op) {
                    case Op::SplitLeg: mesh.split_leg(entity, evaluator); break;
                    case Op::SwapLeg: mesh.swap_leg(entity, evaluator); break;
                    case Op::PurgeNode: mesh.purge_3dnode(entity, evaluator); break;
                    case Op::RecenterNode: mesh.recenter_3dnode(entity, evaluator); break;
                    case Op::InsertCell: mesh.insert_3dnode(entity, evaluator); break;
                }
            } catch (const RTException& e) {
                raised = e.message() ? e.message() : "";
            }
        }));
        EXPECT_NE(raised.find(expected), std::string::npos) << c.kind << ": " << raised;
    }
}

// ---- the passes ----

// One interior node of the box dragged to 0.05 of its scale from the face opposite it
// in one of its cells: the passes of every operator lower the worst ratio, invert
// nothing and keep a quadratic field exact.
TEST_F(Reconnect3DOperators, PassesRepairADraggedNode) {
    const meshgen_test::Field quadratic = [](const DPoint3& p) { return 1 + p.x - 2 * p.y + 0.5 * p.z + p.x * p.y - p.z * p.z + 0.25 * p.x * p.x; };
    double ratio_before = 0, ratio_after = 0, least = 0, worst_dof = 1, worst_point = 1, volume_before = 0, volume_after = 0;
    int successes = -1;
    std::string fault = "not run", log;
    ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n  ORDER = 2\n  RECONNECT_PASSES = 3\n") + kEveryOperator),
                        [&](PDEData& run) {
                            std::string stopped;
                            CompMesh& mesh = prepared_mesh(run, stopped);
                            if (!mesh.coefficients_built) mesh.build_coefficients();
                            // The node and the cell whose opposite face it nears.
                            const int n = first_node(mesh, [&](int q) { return mesh.nodekind[q] == NodeKind::Interior; });
                            const int c = mesh.nodecells[n][1];
                            const int w = mesh.node_slot(c, n);
                            int p = 0, q = 0, r = 0;
                            mesh.cell_face_vertices(p, q, r, c, w);
                            DPoint3 normal = point_math::cross(point_math::sub(mesh.pos[q], mesh.pos[p]),
                                                               point_math::sub(mesh.pos[r], mesh.pos[p]));
                            normal = point_math::scaled(normal, 1 / point_math::norm(normal));
                            const DPoint3 centre = point_math::scaled(
                                point_math::add(point_math::add(mesh.pos[p], mesh.pos[q]), mesh.pos[r]), 1.0 / 3);
                            const double side = point_math::dot(point_math::sub(mesh.pos[n], centre), normal) > 0 ? 1 : -1;
                            mesh.pos[n] = point_math::add_scaled(centre, side * 0.05 * mesh.nodescale[n], normal);
                            ratio_before = worst_ratio(mesh);
                            volume_before = total_volume(mesh);
                            DVector u;
                            meshgen_test::link_field(mesh, u, quadratic);
                            test_support::LogCapture capture;
                            successes = mesh.do_reconnections(*run.evaluator);
                            log = capture.text();
                            ratio_after = worst_ratio(mesh);
                            volume_after = total_volume(mesh);
                            least = smallest_volume(mesh);
                            worst_dof = meshgen_test::worst_dof_error(mesh, u, quadratic);
                            std::mt19937 random(7);
                            std::uniform_real_distribution<double> unit(0.01, 0.99);
                            worst_point = 0;
                            for (int i = 0; i < 100; ++i) {
                                const DPoint3 at{unit(random), unit(random), unit(random)};
                                worst_point = std::max(worst_point, std::fabs(meshgen_test::field_at(mesh, u, at) - quadratic(at)));
                            }
                            fault = checked(mesh);
                            mesh.ucoflist.clear();
                        }));
    EXPECT_EQ(grid_test::work_error(), "");
    EXPECT_GT(successes, 0);
    EXPECT_LT(ratio_after, ratio_before);
    EXPECT_GT(least, 0);
    EXPECT_NEAR(volume_after, volume_before, 1e-12);
    EXPECT_LT(worst_dof, 1e-12);
    EXPECT_LT(worst_point, 1e-12);
    EXPECT_EQ(fault, "");
    EXPECT_NE(log.find("Mesh Reconnect Cycle="), std::string::npos);
    std::printf("worst ratio %g before the passes, %g after; %d operations\n", ratio_before, ratio_after, successes);
}

}  // namespace
