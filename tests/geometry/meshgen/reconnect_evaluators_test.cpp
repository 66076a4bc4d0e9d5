// The 2D reconnection evaluators and their per-cell data on the mesh the grid stage
// makes of a descriptor that reconnects: region 1 with every operator, region 2 with
// none, region 3 with purges only, across a contact boundary from region 1, a curved
// edge, and two FEATURE lines in region 1, one of them with a boundary condition. Nodes
// are moved by hand to make the geometric cases and put back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "solve/solver/time_state.h"
#include "support/capture.h"

namespace {

const char* const kDescriptor =
    "TITLE 'reconnect'\nCOORDINATES cartesian2\nSELECT\n  NGRID = 10\n  BULGESCALE = 0.02\n  CELLSCALE = 2\n"
    "  RECONNECT(SWAP, SPLIT, INSERT, PURGE, RECENTER)\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\n"
    "BOUNDARIES\n"
    "  REGION 1\n    START(1,0) LINE TO (1,1) CONTACT(u)=-JUMP(u) LINE TO (0,1) VALUE(u)=0 ARC(CENTER=0.5,0.5) "
    "TO (0,0) LINE TO CLOSE\n"
    "  REGION 2 RECONNECT(OFF)\n    START(1,1) LINE TO (1,0) VALUE(u)=0 LINE TO (2,0) TO (2,1) TO CLOSE\n"
    "  REGION 3 RECONNECT(OFF, PURGE)\n    START(0,1) VALUE(u)=0 LINE TO (0,2) TO (1,2) TO (1,1) CONTACT(u)=-JUMP(u) LINE TO CLOSE\n"
    "  FEATURE\n    START(0.2,0.3) LINE TO (0.8,0.3)\n"
    "  FEATURE\n    START(0.2,0.7) NATURAL(u)=0 LINE TO (0.8,0.7)\nEND\n";

constexpr double kStep = 0.1;   // the time step of the runs that move

bool live_side(const CompMesh& mesh, int s) { return (mesh.sideflags[s] & SideFlag::LIVE) != 0; }

DPoint3 side_middle(const CompMesh& mesh, int s) {
    int p = 0, q = 0;
    mesh.side_vertices(p, q, s);
    return DPoint3{(mesh.pos[p].x + mesh.pos[q].x) / 2, (mesh.pos[p].y + mesh.pos[q].y) / 2, 0};
}

int region_of_side(const CompMesh& mesh, int s) {
    const int c = mesh.sidecells(s, 1) > 0 ? mesh.sidecells(s, 1) : mesh.sidecells(s, 2);
    return c > 0 ? mesh.cellreg[c] : 0;
}

// The first live side whose middle and region pass the test.
int find_side(const CompMesh& mesh, const std::function<bool(const DPoint3&, int region)>& test) {
    for (int s = 1; s <= mesh.nsides; ++s)
        if (live_side(mesh, s) && test(side_middle(mesh, s), region_of_side(mesh, s))) return s;
    return 0;
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The places of the descriptor, by the middle of a side there.
bool on_bottom(const DPoint3& m, int region) { return near(m.y, 0) && region == 1; }
bool on_region2_bottom(const DPoint3& m, int region) { return near(m.y, 0) && region == 2; }
bool on_internal_edge(const DPoint3& m, int) { return near(m.x, 1) && m.y > 0 && m.y < 1; }
bool on_contact(const DPoint3& m, int region) { return near(m.y, 1) && region == 1; }
bool on_plain_feature(const DPoint3& m, int) { return near(m.y, 0.3) && m.x > 0.2 && m.x < 0.8; }
bool on_bc_feature(const DPoint3& m, int) { return near(m.y, 0.7) && m.x > 0.2 && m.x < 0.8; }

bool interior_nodes(const CompMesh& mesh, std::initializer_list<int> nodes) {
    for (int n : nodes)
        if (mesh.nodekind[n] != NodeKind::Interior) return false;
    return true;
}

// The local number of side s in cell c.
int local_side(const CompMesh& mesh, int c, int s) {
    for (int k = 1; k <= 3; ++k)
        if (mesh.sidix(c, k) == s) return k;
    return 0;
}

// A side of region r between two cells of r, away from every edge: its ends and both
// apexes are interior nodes.
struct Quad {
    int side = 0, p1 = 0, p2 = 0, apex_b = 0, apex_a = 0;
};
Quad interior_quad(const CompMesh& mesh, int region) {
    for (int s = 1; s <= mesh.nsides; ++s) {
        const int b = mesh.sidecells(s, 1), a = mesh.sidecells(s, 2);
        if (!live_side(mesh, s) || a <= 0 || b <= 0 || mesh.cellreg[a] != region || mesh.cellreg[b] != region)
            continue;
        Quad q;
        q.side = s;
        const int kb = local_side(mesh, b, s), ka = local_side(mesh, a, s);
        mesh.cell_side_vertices(q.p1, q.p2, b, kb);
        q.apex_b = mesh.nodix(b, kb);
        q.apex_a = mesh.nodix(a, ka);
        if (interior_nodes(mesh, {q.p1, q.p2, q.apex_b, q.apex_a})) return q;
    }
    return {};
}

// An interior node of the region, all of its cells in the region.
int interior_node(const CompMesh& mesh, int region) {
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (mesh.nodekind[n] != NodeKind::Interior || mesh.nodecells[n].length() < 3) continue;
        bool inside = true;
        for (int c : mesh.nodecells[n]) inside = inside && mesh.cellreg[c] == region;
        if (inside) return n;
    }
    return 0;
}

int node_where(const CompMesh& mesh, const std::function<bool(int n)>& test) {
    for (int n = 1; n <= mesh.nnodes; ++n)
        if ((mesh.nodeflags[n] & NodeFlag::LIVE) && test(n)) return n;
    return 0;
}

// The mesh moves: every node at rest for a run whose step is kStep.
void start_moving(PDEData& run, CompMesh& mesh) {
    run.time_state = make_stage<TimeState>();
    run.time_state->dt = kStep;
    mesh.nodevel.resize(mesh.nnodes, mesh.maxnodes);
    for (int n = 1; n <= mesh.nnodes; ++n) mesh.nodevel[n] = DPoint3{};
}

// The positions of some nodes, put back when the scope ends.
class KeptPositions {
public:
    KeptPositions(CompMesh& mesh, std::initializer_list<int> nodes) : mesh_(mesh) {
        for (int n : nodes) kept_.push_back({n, mesh.pos[n]});
    }
    ~KeptPositions() {
        for (const auto& [n, p] : kept_) mesh_.pos[n] = p;
    }

private:
    CompMesh& mesh_;
    std::vector<std::pair<int, DPoint3>> kept_;
};

class ReconnectEvaluators : public grid_test::GridJob {
protected:
    // The grid stage of the descriptor, then the run's per-region switches as the run
    // stage builds them before its first step; the work runs on that mesh.
    bool run_on_mesh(std::function<void(PDEData&, CompMesh&, Evaluator&)> work) {
        return run_job(kDescriptor, [&](PDEData& run) {
            stopped = grid_test::grid_stage(run);
            if (!stopped.empty()) return;
            Control::reconnection_lists(run);
            EvaluatorScope taken(run.slot_index);
            taken.get().attach(&run);
            work(run, *run.comp_mesh, taken.get());
        });
    }
    void TearDown() override {
        EXPECT_EQ(stopped, "");
        EXPECT_EQ(grid_test::work_error(), "");
        GridJob::TearDown();
    }
    std::string stopped;
};

// With no motion the swap of an interior side is a candidate once the side is more than
// 1.2 times the other diagonal (squared): the weight is H/G / 1.2. The diagonals must
// cross at least 0.001 from every end, and a motion that makes the other diagonal the
// longer one within a step refuses the swap, while one that stretches the side raises
// the weight.
TEST_F(ReconnectEvaluators, ASwapWeighsTheTwoDiagonalsNowAndOneStepAhead) {
    struct Case {
        const char* name;
        double t;             // where the other diagonal crosses the side, from its first end
        double ratio;         // H / G, side over other diagonal, squared
        double apexes_part;   // the apexes part at this multiple of their distance per unit time
        double ends_part;     // the same for the ends of the side
        int tag;
        double weight;
    };
    const Case cases[] = {
        {"H/G 1.21", 0.5, 1.21, 0, 0, RECONNECTOK, 1.21 / 1.2},
        {"H/G 1.19", 0.5, 1.19, 0, 0, RECONNECTOK, 1.19 / 1.2},
        {"the other diagonal longer", 0.5, 0.9, 0, 0, WORSELENGTH, 0},
        {"crossing 0.0005 from the first end", 0.0005, 1.5, 0, 0, CONCAVE, 0},
        {"crossing 0.0005 from the second end", 0.9995, 1.5, 0, 0, CONCAVE, 0},
        {"crossing 0.002 from the first end", 0.002, 1.5, 0, 0, RECONNECTOK, 1.5 / 1.2},
        {"not crossing: a concave pair", -0.2, 1.5, 0, 0, CONCAVE, 0},
        // G' = G (1 + 2 dt 5) = 2 G = 1.33 H
        {"apexes parting", 0.5, 1.5, 5, 0, WORSELENGTH, 0},
        // H' = H (1 + 2 dt 2.5) = 1.5 H: H'/G' = 2.25
        {"ends parting", 0.5, 1.5, 0, 2.5, RECONNECTOK, 2.25 / 1.2},
    };
    struct Seen {
        int tag = -1;
        double weight = 0;
    };
    std::vector<Seen> seen;
    ASSERT_TRUE(run_on_mesh([&](PDEData& run, CompMesh& mesh, Evaluator&) {
        const Quad q = interior_quad(mesh, 1);
        if (q.side == 0) return;
        start_moving(run, mesh);
        const DPoint3 p1 = mesh.pos[q.p1], p2 = mesh.pos[q.p2];
        const double dx = p2.x - p1.x, dy = p2.y - p1.y, length = std::hypot(dx, dy);
        const DPoint3 left{-dy / length, dx / length, 0};   // towards apex_b, whose cell runs p1 -> p2
        for (const Case& c : cases) {
            KeptPositions kept(mesh, {q.apex_a, q.apex_b});
            const double half = length / std::sqrt(c.ratio) / 2;
            const DPoint3 at{p1.x + c.t * dx, p1.y + c.t * dy, 0};
            mesh.pos[q.apex_b] = DPoint3{at.x + half * left.x, at.y + half * left.y, 0};
            mesh.pos[q.apex_a] = DPoint3{at.x - half * left.x, at.y - half * left.y, 0};
            const DPoint3& a = mesh.pos[q.apex_a];
            const DPoint3& b = mesh.pos[q.apex_b];
            mesh.nodevel[q.apex_a] = DPoint3{c.apexes_part * (a.x - b.x), c.apexes_part * (a.y - b.y), 0};
            mesh.nodevel[q.p2] = DPoint3{c.ends_part * dx, c.ends_part * dy, 0};
            Seen s;
            s.tag = mesh.evaluate_swapside(s.weight, q.side);
            seen.push_back(s);
            mesh.nodevel[q.apex_a] = mesh.nodevel[q.p2] = DPoint3{};
        }
    }));
    ASSERT_EQ(seen.size(), std::size(cases)) << "no interior side between interior nodes";
    for (size_t i = 0; i < seen.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(seen[i].tag, c.tag) << c.name;
        if (c.tag == RECONNECTOK) { EXPECT_NEAR(seen[i].weight, c.weight, 1e-9) << c.name; }
    }
    EXPECT_GT(seen[0].weight, 1) << cases[0].name;
    EXPECT_LT(seen[1].weight, 1) << cases[1].name;
}

// Where a side lies decides whether its swap is considered at all; a side on an internal
// edge without a boundary condition leaves the edge, with a line in the log.
TEST_F(ReconnectEvaluators, ASwapIsRefusedByWhereTheSideLies) {
    struct Case {
        const char* name;
        bool (*place)(const DPoint3&, int);
        int tag;
    };
    const Case cases[] = {
        {"between regions 1 and 2", on_internal_edge, MATERIALBOUNDARY},
        {"on the outer boundary", on_bottom, NOTINTERIOR},
        {"on the contact boundary", on_contact, NOTINTERIOR},
        {"on a FEATURE with a boundary condition", on_bc_feature, BADBOUNDARY},
    };
    std::vector<int> tags;
    int region2_tag = -1;
    struct Relink {
        int side = 0, edge = 0, bdid = -1, kind = -1;
        std::string logged;
        std::string fault = "unchecked";
        int swapped = -1, walked = -1, broken_others = 0;
        std::pair<int, int> swapped_cells;
        std::string swap_fault = "unchecked";
    } relink;
    ASSERT_TRUE(run_on_mesh([&](PDEData&, CompMesh& mesh, Evaluator& evaluator) {
        double weight = 0;
        for (const Case& c : cases) tags.push_back(mesh.evaluate_swapside(weight, find_side(mesh, c.place)));
        region2_tag = mesh.evaluate_swapside(weight, interior_quad(mesh, 2).side);

        relink.side = find_side(mesh, on_plain_feature);
        relink.edge = mesh.sbdid[relink.side];
        {
            test_support::LogCapture log;
            mesh.evaluate_swapside(weight, relink.side);
            relink.logged = log.text();
        }
        relink.bdid = mesh.sbdid[relink.side];
        relink.kind = mesh.sidekind[relink.side];
        const char* fault = mesh.check_mesh("RELINK", meshgen_test::kFullCheck);
        relink.fault = fault ? fault : "";

        // The swap takes the side off the line: the edge's nodes no longer follow each
        // other, and the next walk of the edges must go on without it.
        const int b = mesh.sidecells(relink.side, 1), a = mesh.sidecells(relink.side, 2);
        const int apex = mesh.nodix(b, local_side(mesh, b, relink.side));
        int p1 = 0, p2 = 0;
        mesh.cell_side_vertices(p1, p2, b, local_side(mesh, b, relink.side));
        const DPoint3 was = mesh.pos[apex];
        mesh.pos[apex].x = 0.1 * was.x + 0.45 * (mesh.pos[p1].x + mesh.pos[p2].x);
        mesh.pos[apex].y = 0.1 * was.y + 0.45 * (mesh.pos[p1].y + mesh.pos[p2].y);
        mesh.prepare_cells_2d(evaluator);
        relink.swapped = mesh.swap_side(relink.side, evaluator);
        relink.swapped_cells = {b, a};
        mesh.build_enodelist();
        relink.walked = mesh.enodelist[relink.edge].length();
        for (int e = 1; e <= mesh.domain->edges.count(); ++e)
            if (e != relink.edge && mesh.enodelist[e].length() < 2) relink.broken_others++;
        fault = mesh.check_mesh("RELINK SWAP", meshgen_test::kFullCheck);
        relink.swap_fault = fault ? fault : "";
    }));
    ASSERT_EQ(tags.size(), std::size(cases));
    for (size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(tags[i], cases[i].tag) << cases[i].name;
    EXPECT_EQ(region2_tag, FLAGOFF) << "region 2 has RECONNECT(OFF)";
    ASSERT_GT(relink.edge, 0);
    EXPECT_NE(relink.logged.find("Side " + std::to_string(relink.side) + " Removed from Edge " +
                                 std::to_string(relink.edge) + " by Relink\n"),
              std::string::npos)
        << relink.logged;
    EXPECT_EQ(relink.bdid, 0);
    EXPECT_EQ(relink.kind, NodeKind::Interior) << "a side on no edge";
    EXPECT_EQ(relink.fault, "");
    EXPECT_EQ(relink.swapped, RECONNECTOK);
    EXPECT_EQ(relink.walked, 0) << "the detached edge is not walked";
    EXPECT_EQ(relink.broken_others, 0);
    EXPECT_EQ(relink.swap_fault, "");
}

// A boundary side is split once it is longer than twice the mean scale of its ends, a
// curved one at 1/1.2 of that; a side off every edge, one of a region that does not
// split and one on the contact boundary are refused.
TEST_F(ReconnectEvaluators, ASplitWeighsTheSideAgainstTheScalesOfItsEnds) {
    struct Case {
        const char* name;
        bool warped;
        double length_over_scales;   // the side's length over twice the mean scale of its ends
        double weight;
    };
    const Case cases[] = {
        {"straight, 1.01", false, 1.01, 1.01},
        {"straight, 0.99", false, 0.99, 0.99},
        {"curved, 1.01 / 1.2", true, 1.01 / 1.2, 1.01},
        {"curved, 0.99 / 1.2", true, 0.99 / 1.2, 0.99},
    };
    struct Refusal {
        const char* name;
        bool (*place)(const DPoint3&, int);
        int tag;
    };
    const Refusal refusals[] = {
        {"a boundary side of region 2", on_region2_bottom, FLAGOFF},
        {"between regions 1 and 2", on_internal_edge, FLAGOFF},
        {"on the contact boundary", on_contact, BADBOUNDARY},
        {"on a FEATURE", on_plain_feature, RECONNECTOK},
    };
    std::vector<double> weights;
    std::vector<int> tags, refused;
    int interior_tag = -1;
    ASSERT_TRUE(run_on_mesh([&](PDEData&, CompMesh& mesh, Evaluator&) {
        const int straight = find_side(mesh, on_bottom);
        int warped = 0;
        for (int s = 1; s <= mesh.nsides && warped == 0; ++s)
            if (live_side(mesh, s) && (mesh.sideflags[s] & SideFlag::WARPED)) warped = s;
        if (warped == 0) return;
        for (const Case& c : cases) {
            const int s = c.warped ? warped : straight;
            int p = 0, q = 0;
            mesh.side_vertices(p, q, s);
            const double length = point_math::distance(mesh.pos[p], mesh.pos[q]);
            mesh.nodescale[p] = mesh.nodescale[q] = length / (2 * c.length_over_scales);
            double weight = 0;
            tags.push_back(mesh.evaluate_splitside(weight, s));
            weights.push_back(weight);
        }
        double weight = 0;
        for (const Refusal& r : refusals) refused.push_back(mesh.evaluate_splitside(weight, find_side(mesh, r.place)));
        interior_tag = mesh.evaluate_splitside(weight, interior_quad(mesh, 1).side);
    }));
    ASSERT_EQ(weights.size(), std::size(cases)) << "no curved side on the arc";
    for (size_t i = 0; i < weights.size(); ++i) {
        EXPECT_EQ(tags[i], RECONNECTOK) << cases[i].name;
        EXPECT_NEAR(weights[i], cases[i].weight, 1e-9) << cases[i].name;
    }
    for (size_t i = 0; i < refused.size(); ++i) EXPECT_EQ(refused[i], refusals[i].tag) << refusals[i].name;
    EXPECT_EQ(interior_tag, BLOCKED);
}

// Each evaluator asks for its own operator's switch in the region: region 3 purges and
// does nothing else.
TEST_F(ReconnectEvaluators, EachEvaluatorAsksForItsOwnRegionSwitch) {
    struct Case {
        const char* name;
        int tag;
    };
    const Case cases[] = {{"swap", FLAGOFF}, {"split", FLAGOFF}, {"insert", FLAGOFF}, {"purge", RECONNECTOK},
                          {"recenter", FLAGOFF}};
    std::vector<int> tags;
    ASSERT_TRUE(run_on_mesh([&](PDEData&, CompMesh& mesh, Evaluator& evaluator) {
        mesh.prepare_cells_2d(evaluator);
        const int node = interior_node(mesh, 3);
        const int top = find_side(mesh, [](const DPoint3& m, int region) { return near(m.y, 2) && region == 3; });
        if (node == 0 || top == 0) return;
        double weight = 0;
        tags = {mesh.evaluate_swapside(weight, interior_quad(mesh, 3).side), mesh.evaluate_splitside(weight, top),
                mesh.evaluate_insert_2dnode(weight, mesh.nodecells[node][1]),
                mesh.evaluate_purge_2dnode(weight, node), mesh.evaluate_recenter_2dnode(weight, node)};
    }));
    ASSERT_EQ(tags.size(), std::size(cases));
    for (size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(tags[i], cases[i].tag) << cases[i].name;
}

// The purge weight is the node's scale over three times its nearest distance to the
// far side of one of its cells; a cell predicted to invert within the step brings that
// distance 100 times nearer.
TEST_F(ReconnectEvaluators, ACellPredictedToInvertMakesAPurge100TimesMoreUrgent) {
    struct Seen {
        int node = 0, tag_still = -1, tag_moving = -1, inverted = -1;
        double still = 0, moving = 0, expected_still = 0;
    } seen;
    ASSERT_TRUE(run_on_mesh([&](PDEData& run, CompMesh& mesh, Evaluator& evaluator) {
        const int x = interior_node(mesh, 1);
        if (x == 0) return;
        seen.node = x;
        start_moving(run, mesh);
        mesh.prepare_cells_2d(evaluator);
        // The cell whose far side is nearest to x.
        int nearest = 0, k_nearest = 0;
        double d = 1e37;
        for (int c : mesh.nodecells[x]) {
            for (int k = 1; k <= 3; ++k) {
                if (mesh.nodix(c, k) != x) continue;
                int p = 0, q = 0;
                mesh.cell_side_vertices(p, q, c, k);
                const double l = point_segment_distance_2d(mesh.pos[x], mesh.pos[p], mesh.pos[q]);
                if (l < d) d = l, nearest = c, k_nearest = k;
            }
        }
        seen.expected_still = mesh.nodescale[x] / d / 3;
        seen.tag_still = mesh.evaluate_purge_2dnode(seen.still, x);
        // x moves to half its distance beyond the middle of that side within the step.
        int p = 0, q = 0;
        mesh.cell_side_vertices(p, q, nearest, k_nearest);
        const DPoint3 middle{(mesh.pos[p].x + mesh.pos[q].x) / 2, (mesh.pos[p].y + mesh.pos[q].y) / 2, 0};
        mesh.nodevel[x] = DPoint3{1.5 * (middle.x - mesh.pos[x].x) / kStep, 1.5 * (middle.y - mesh.pos[x].y) / kStep, 0};
        mesh.prepare_cells_2d(evaluator);
        seen.inverted = 0;
        for (int c : mesh.nodecells[x]) seen.inverted += mesh.xcircles[c].area < 0;
        seen.tag_moving = mesh.evaluate_purge_2dnode(seen.moving, x);
    }));
    ASSERT_GT(seen.node, 0);
    EXPECT_EQ(seen.tag_still, RECONNECTOK);
    EXPECT_NEAR(seen.still, seen.expected_still, 1e-9 * seen.expected_still);
    ASSERT_EQ(seen.inverted, 1) << "exactly the nearest cell is predicted to invert";
    EXPECT_EQ(seen.tag_moving, RECONNECTOK);
    EXPECT_NEAR(seen.moving / seen.still, 100, 1e-9);
}

// A node may go only from inside one material: the corners, the outer boundary, the
// contact boundary and a region that does not purge keep theirs.
TEST_F(ReconnectEvaluators, APurgeIsRefusedByWhereTheNodeLies) {
    struct Case {
        const char* name;
        std::function<bool(const CompMesh&, int)> place;
        int tag;
    };
    const Case cases[] = {
        {"a corner joint", [](const CompMesh& m, int n) { return m.nodekind[n] == NodeKind::Joint; }, NOTINTERIOR},
        {"the outer boundary", [](const CompMesh& m, int n) {
             return m.nodekind[n] == NodeKind::Edge && near(m.pos[n].y, 0) && m.pos[n].x < 1;
         }, NOTINTERIOR},
        {"the contact boundary", [](const CompMesh& m, int n) {
             return m.nodekind[n] == NodeKind::Edge && near(m.pos[n].y, 1) && m.pos[n].x > 0 && m.pos[n].x < 1;
         }, NOTINTERIOR},
        {"between regions 1 and 2", [](const CompMesh& m, int n) {
             return m.nodekind[n] == NodeKind::Edge && near(m.pos[n].x, 1) && m.pos[n].y > 0 && m.pos[n].y < 1;
         }, FLAGOFF},
        {"inside region 2", [](const CompMesh& m, int n) { return n == interior_node(m, 2); }, FLAGOFF},
    };
    std::vector<int> tags;
    ASSERT_TRUE(run_on_mesh([&](PDEData&, CompMesh& mesh, Evaluator& evaluator) {
        mesh.prepare_cells_2d(evaluator);
        for (const Case& c : cases) {
            const int n = node_where(mesh, [&](int n) { return c.place(mesh, n); });
            double weight = 0;
            tags.push_back(n > 0 ? mesh.evaluate_purge_2dnode(weight, n) : -1);
        }
    }));
    ASSERT_EQ(tags.size(), std::size(cases));
    for (size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(tags[i], cases[i].tag) << cases[i].name;
}

// The insert weight is the cell's area over its reference area, (s1^2 + s2^2 + s3^2) / 6
// of its vertices' scales, times half its longest over its shortest side; an inverted
// cell is refused. The recentring weight is the largest over the smallest
// circumradius-to-inradius ratio of the node's cells.
TEST_F(ReconnectEvaluators, InsertAndRecenterWeighTheShapesOfTheCells) {
    struct Seen {
        int insert_tag = -1, inverted_tag = -1, region2_tag = -1;
        double insert = 0, insert_expected = 0;
        int recenter_tag = -1, edge_tag = -1, recenter_region2_tag = -1;
        double recenter = 0, recenter_expected = 0;
    } seen;
    ASSERT_TRUE(run_on_mesh([&](PDEData&, CompMesh& mesh, Evaluator& evaluator) {
        const int x = interior_node(mesh, 1);
        if (x == 0) return;
        mesh.prepare_cells_2d(evaluator);
        double smallest = 1e37, largest = 0;
        for (int c : mesh.nodecells[x]) {
            const DPoint3& a = mesh.pos[mesh.nodix(c, 1)];
            const DPoint3& b = mesh.pos[mesh.nodix(c, 2)];
            const DPoint3& d = mesh.pos[mesh.nodix(c, 3)];
            const double sa = point_math::distance(b, d), sb = point_math::distance(a, d), sc = point_math::distance(a, b);
            const double area = ((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)) / 2;
            const double ratio = (sa * sb * sc / (4 * area)) / (2 * area / (sa + sb + sc));
            smallest = std::min(smallest, ratio);
            largest = std::max(largest, ratio);
            if (c != mesh.nodecells[x][1]) continue;
            double squares = 0;
            for (int k = 1; k <= 3; ++k) squares += std::pow(mesh.nodescale[mesh.nodix(c, k)], 2);
            seen.insert_expected = area / (squares / 6) * std::max({sa, sb, sc}) / std::min({sa, sb, sc}) * 0.5;
            seen.insert_tag = mesh.evaluate_insert_2dnode(seen.insert, c);
        }
        seen.recenter_expected = largest / smallest;
        seen.recenter_tag = mesh.evaluate_recenter_2dnode(seen.recenter, x);
        double weight = 0;
        const int edge_node = node_where(mesh, [&](int n) { return mesh.nodekind[n] == NodeKind::Edge; });
        seen.edge_tag = mesh.evaluate_recenter_2dnode(weight, edge_node);
        const int node2 = interior_node(mesh, 2);
        seen.recenter_region2_tag = mesh.evaluate_recenter_2dnode(weight, node2);
        seen.region2_tag = mesh.evaluate_insert_2dnode(weight, mesh.nodecells[node2][1]);
        // x pushed across the far side of its first cell inverts that cell.
        const int c = mesh.nodecells[x][1];
        KeptPositions kept(mesh, {x});
        int p = 0, q = 0;
        for (int k = 1; k <= 3; ++k)
            if (mesh.nodix(c, k) == x) mesh.cell_side_vertices(p, q, c, k);
        const DPoint3 middle{(mesh.pos[p].x + mesh.pos[q].x) / 2, (mesh.pos[p].y + mesh.pos[q].y) / 2, 0};
        mesh.pos[x] = DPoint3{middle.x + 0.5 * (middle.x - mesh.pos[x].x), middle.y + 0.5 * (middle.y - mesh.pos[x].y), 0};
        mesh.get_cell_reconnect_data_2d(c, evaluator);
        seen.inverted_tag = mesh.evaluate_insert_2dnode(weight, c);
    }));
    EXPECT_EQ(seen.insert_tag, RECONNECTOK);
    EXPECT_NEAR(seen.insert, seen.insert_expected, 1e-9 * seen.insert_expected);
    EXPECT_EQ(seen.recenter_tag, RECONNECTOK);
    EXPECT_NEAR(seen.recenter, seen.recenter_expected, 1e-9 * seen.recenter_expected);
    EXPECT_EQ(seen.edge_tag, NOTINTERIOR);
    EXPECT_EQ(seen.recenter_region2_tag, FLAGOFF);
    EXPECT_EQ(seen.region2_tag, FLAGOFF);
    EXPECT_EQ(seen.inverted_tag, INVERTED);
}

// The border lists of the regions hold the nodes of their edges with the spacing the
// edges ask for; on a curved edge that is at most BULGESCALE / 2 x g^2 / G for sides of
// length g bulging by G: about 4 x BULGESCALE x the radius. The predicted metrics are
// those of the cell one step ahead, and with CELLSCALE a cell far over the error limit
// lowers its vertices' scales to CELLSCALE x its size x limit / estimate.
TEST_F(ReconnectEvaluators, ThePreparationFollowsTheCurvatureTheMotionAndTheError) {
    struct Seen {
        int arc_nodes = 0, listed_arc_nodes = 0, region2_listed = 0;
        double worst_arc_spacing = 0, arc_scale = 0;
        double predicted_area = 0, expected_area = 0, now_area = 0, expected_now = 0;
        double scale = 0, expected_scale = 0;
    } seen;
    const double radius = std::sqrt(0.5), bulge_spacing = 4 * 0.02 * radius;
    ASSERT_TRUE(run_on_mesh([&](PDEData& run, CompMesh& mesh, Evaluator& evaluator) {
        mesh.prepare_reconnect_2d(evaluator);
        const LDVector& border = mesh.borders[1];
        for (int n = 1; n <= mesh.nnodes; ++n) {
            if (mesh.nodekind[n] != NodeKind::Edge || mesh.pos[n].x >= -1e-9) continue;
            ++seen.arc_nodes;
            for (int i = 1; i <= border.count(); ++i) {
                if (border.first(i) != n) continue;
                ++seen.listed_arc_nodes;
                seen.worst_arc_spacing = std::max(seen.worst_arc_spacing, std::fabs(border.second(i) / bulge_spacing - 1));
                break;
            }
        }
        const LDVector& border2 = mesh.borders[2];
        for (int i = 1; i <= border2.count(); ++i) seen.region2_listed += near(mesh.pos[border2.first(i)].x, 1);

        start_moving(run, mesh);
        const int c = mesh.nodecells[interior_node(mesh, 1)][1];
        const int v1 = mesh.nodix(c, 1), v2 = mesh.nodix(c, 2), v3 = mesh.nodix(c, 3);
        mesh.nodevel[v1] = DPoint3{mesh.pos[v2].x - mesh.pos[v1].x, mesh.pos[v2].y - mesh.pos[v1].y, 0};
        mesh.measure[c] = 10 * run.errlim;
        mesh.prepare_cells_2d(evaluator);
        // A neighbour's refresh takes a shared vertex's scale back from the features; the
        // cell's own refresh, as after an operator, limits it again.
        mesh.get_cell_reconnect_data_2d(c, evaluator);
        // v1 goes a tenth of the way to v2: the area shrinks by a tenth.
        const auto area = [&](const DPoint3& a) {
            const DPoint3 &b = mesh.pos[v2], &d = mesh.pos[v3];
            return ((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)) / 2;
        };
        seen.now_area = mesh.circles[c].area;
        seen.expected_now = area(mesh.pos[v1]);
        seen.predicted_area = mesh.xcircles[c].area;
        seen.expected_area = 0.9 * seen.expected_now;
        seen.scale = mesh.nodescale[v3];
        seen.expected_scale = 2 * std::sqrt(seen.expected_now / 0.21650635) * 0.1;
        seen.arc_scale = mesh.nodescale[node_where(mesh, [&](int n) {
            return mesh.nodekind[n] == NodeKind::Edge && mesh.pos[n].x < -0.1;
        })];
    }));
    EXPECT_GT(seen.arc_nodes, 2);
    EXPECT_EQ(seen.listed_arc_nodes, seen.arc_nodes);
    EXPECT_LT(seen.worst_arc_spacing, 0.02);
    EXPECT_NEAR(seen.arc_scale, bulge_spacing, 0.02 * bulge_spacing) << "the node scale takes the border spacing";
    EXPECT_GT(seen.region2_listed, 2) << "region 2 lists the nodes of its edge with region 1";
    EXPECT_NEAR(seen.now_area, seen.expected_now, 1e-12);
    EXPECT_NEAR(seen.predicted_area, seen.expected_area, 1e-12);
    EXPECT_NEAR(seen.scale, seen.expected_scale, 1e-9);
}

// Dead entities are refused by their own tags; a live side or node that still lists a
// dead cell is a corrupt mesh and a fatal error, with "side" or "node" named.
TEST_F(ReconnectEvaluators, DeadEntitiesAreRefusedAndDeadCellReferencesAreFatal) {
    struct Seen {
        int dead_side_swap = -1, dead_side_split = -1, dead_node_purge = -1, dead_node_recenter = -1,
            dead_cell_insert = -1;
        std::string side_fault, node_fault, expected_side_fault, expected_node_fault;
    } seen;
    ASSERT_TRUE(run_on_mesh([&](PDEData&, CompMesh& mesh, Evaluator& evaluator) {
        mesh.prepare_cells_2d(evaluator);
        const Quad q = interior_quad(mesh, 1);
        const int x = interior_node(mesh, 1);
        if (q.side == 0 || x == 0) return;
        double weight = 0;
        // A cell that lost its LIVE bit while its side and vertices still list it: what a
        // faulty operator would leave behind.
        const int cell = mesh.sidecells(q.side, 2);
        mesh.cellflags[cell] &= static_cast<uint16_t>(~CellFlag::LIVE);
        seen.dead_cell_insert = mesh.evaluate_insert_2dnode(weight, cell);
        std::string logged;
        seen.side_fault = mesh_test::raised_logging([&] { mesh.evaluate_swapside(weight, q.side); }, logged);
        seen.expected_side_fault = "side " + std::to_string(q.side) + " References DEAD Cell " + std::to_string(cell);
        seen.node_fault = mesh_test::raised_logging([&] { mesh.evaluate_purge_2dnode(weight, q.apex_a); }, logged);
        seen.expected_node_fault = "node " + std::to_string(q.apex_a) + " References DEAD Cell " + std::to_string(cell);
        mesh.delete_side(q.side);
        seen.dead_side_swap = mesh.evaluate_swapside(weight, q.side);
        seen.dead_side_split = mesh.evaluate_splitside(weight, q.side);
        mesh.delete_node(x);
        seen.dead_node_purge = mesh.evaluate_purge_2dnode(weight, x);
        seen.dead_node_recenter = mesh.evaluate_recenter_2dnode(weight, x);
    }));
    EXPECT_EQ(seen.dead_cell_insert, DEADCELL);
    EXPECT_NE(seen.side_fault.find(seen.expected_side_fault), std::string::npos) << seen.side_fault;
    EXPECT_NE(seen.node_fault.find(seen.expected_node_fault), std::string::npos) << seen.node_fault;
    EXPECT_EQ(seen.dead_side_swap, DEADSIDE);
    EXPECT_EQ(seen.dead_side_split, DEADLEG);
    EXPECT_EQ(seen.dead_node_purge, DEADNODE);
    EXPECT_EQ(seen.dead_node_recenter, DEADNODE);
}

}  // namespace
