// The reconnection driver on the meshes the grid stage makes for descriptors with
// RECONNECT lists, run in a job: the passes, the order of the candidates, the mark sets
// and the reports; then the integrated check, a dragged node whose sliver the passes
// remove with every operator enabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "support/capture.h"

namespace {

using grid_test::descriptor;
using grid_test::grid_stage;
using grid_test::work_error;

class ReconnectDriver : public grid_test::GridJob {
protected:
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

std::string unit_square(const std::string& select) {
    return descriptor("cartesian2", select,
                      "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n");
}

// The unit square with its right half a second region: the sides on x = 0.5 lie on a
// domain edge between two cells.
std::string two_halves(const std::string& select) {
    return descriptor("cartesian2", select,
                      "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                      "  REGION 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n");
}

// The grid stage's mesh with the run's region switches, as the run stage gives them.
CompMesh& reconnect_mesh(PDEData& run, std::string& stopped) {
    stopped = grid_stage(run);
    Control::reconnection_lists(run);
    return *run.comp_mesh;
}

struct Candidate {
    int kind = 0, item = 0;
    double weight = 0;
};

std::vector<Candidate> queue_of(const CompMesh& mesh) {
    std::vector<Candidate> all;
    for (int q = 1; q <= mesh.reconnect_weights.length(); ++q)
        all.push_back({mesh.reconnect_kinds[q], mesh.reconnect_items[q], mesh.reconnect_weights[q]});
    return all;
}

std::set<int> items_of(const std::vector<Candidate>& queue) {
    std::set<int> items;
    for (const Candidate& c : queue) items.insert(c.item);
    return items;
}

int dead_entities(const CompMesh& mesh) { return mesh.deadcells + mesh.deadnodes + mesh.deadsides + mesh.deadlegs; }

DPoint3 centroid(const CompMesh& mesh, int c) {
    DPoint3 sum{};
    for (int k = 1; k <= 3; ++k) {
        sum.x += mesh.pos[mesh.nodix(c, k)].x / 3;
        sum.y += mesh.pos[mesh.nodix(c, k)].y / 3;
    }
    return sum;
}

// ---- texts ----

// The refusal line names the kind and the tag as the reports print them; tag 0 prints
// nothing and a tag beyond the table the illegal line.
TEST(ReconnectTexts, EveryRejectionTagPrintsItsName) {
    const char* const names[] = {"RECONNECTOK", "FLAGOFF",    "NOTINTERIOR", "MATERIALBOUNDARY", "BUSYCELL",
                                 "BUSYLEG",     "DEADCELL",   "DEADNODE",    "DEADSIDE",         "DEADLEG",
                                 "NOTFLAT",     "BCBOUNDARY", "CONCAVE",     "WORSERATIO",       "WORSELENGTH",
                                 "INVERTED",    "BADCUTUP",   "BADRECONNECT", "BADBOUNDARY",     "BADDIVV",
                                 "LOOPING",     "BLOCKED"};
    ASSERT_EQ(kRejectTags, 22);
    for (int tag = 0; tag <= kRejectTags; ++tag) {
        test_support::TempFile file;
        CompMesh::print_rejects(file.get(), tag, SPLITLEG, 7);
        const std::string expected = tag == 0             ? ""
                                     : tag < kRejectTags ? std::string("Reconnect SPLITLEG 7 Rejects ") + names[tag] + "\n"
                                                         : "Reconnect SPLITLEG 7 Rejects ILLEGAL RejectionTag\n";
        EXPECT_EQ(file.text(), expected) << tag;
    }
    const char* const kinds[] = {"NORECONNECT", "SWAPLEG", "SPLITLEG", "INSERTNODE", "PURGENODE", "RECENTERNODE"};
    ASSERT_EQ(kReconnectKinds, 6);
    for (int kind = 0; kind < kReconnectKinds; ++kind) {
        test_support::TempFile file;
        CompMesh::print_rejects(file.get(), BUSYCELL, kind, 2);
        EXPECT_EQ(file.text(), std::string("Reconnect ") + kinds[kind] + " 2 Rejects BUSYCELL\n");
    }
}

// Only weights above 1 of unblocked candidates join the queue; the listing runs from
// the highest weight down when sorted, in queue order otherwise.
TEST(ReconnectTexts, ThePriorityListingFollowsTheQueue) {
    init_mesh_tables_once();
    CompMesh mesh(nullptr, false, false);
    mesh.queue_reconnect_if(false, SWAPLEG, 4, 1.5);
    mesh.queue_reconnect_if(true, SWAPLEG, 5, 9.0);
    mesh.queue_reconnect_if(false, SWAPLEG, 6, 1.0);
    mesh.queue_reconnect_if(false, PURGENODE, 8, 3.25);
    EXPECT_EQ(mesh.queue_reconnect(INSERTNODE, 2, 0.5), 3);
    mesh.reconnect_weights.sort_index(mesh.reconnect_order);
    struct Case {
        bool sorted;
        const char* text;
    };
    const Case cases[] = {
        {true,
         "\n 3 Test Reconnect Priorities Cycle 0 (Sorted)\n"
         " 2    PURGENODE 8 Gwate=        3.25\n"
         " 1      SWAPLEG 4 Gwate=         1.5\n"
         " 3   INSERTNODE 2 Gwate=         0.5\n"},
        {false,
         "\n 3 Test Reconnect Priorities Cycle 0 (UnSorted)\n"
         " 1      SWAPLEG 4 Gwate=         1.5\n"
         " 2    PURGENODE 8 Gwate=        3.25\n"
         " 3   INSERTNODE 2 Gwate=         0.5\n"},
    };
    for (const Case& c : cases) {
        test_support::LogCapture log;
        mesh.print_priorities(c.sorted, "Test");
        EXPECT_NE(log.text().find(c.text), std::string::npos) << log.text();
    }
}

// A split record holds the child in the high nibble and the vertex in the low one,
// cut to a byte.
TEST(ReconnectTexts, SplitRecordsAreOneByte) {
    init_mesh_tables_once();
    CompMesh mesh(nullptr, false, false);
    meshgen_test::make_comp_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    const int cases[][3] = {{1, 2, 0x12}, {4, 3, 0x43}, {17, 3, 0x13}};
    for (const auto& c : cases) mesh.push_splitnode(1, c[0], c[1]);
    ASSERT_EQ(mesh.splitnode[1].length(), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.splitnode[1][k + 1], cases[k][2]) << k;
}

// ---- the passes ----

// No pass runs below one pass: the cells' reconnection data is still prepared, and
// nothing is queued or changed.
TEST_F(ReconnectDriver, NoPassRunsBelowOne) {
    struct Seen {
        std::string stopped, log;
        int result = -1, cycle = -1, cells = 0, after = 0, prepared = 0, reconnecting = 1;
    } seen;
    ASSERT_TRUE(run_job(unit_square("  RECONNECT(SWAP, INSERT)\n  RECONNECT_PASSES = 0\n  INSERTTRIGGER = 1e6\n"),
                        [&](PDEData& run) {
                            CompMesh& mesh = reconnect_mesh(run, seen.stopped);
                            if (!seen.stopped.empty()) return;
                            seen.cells = mesh.ncells;
                            test_support::LogCapture log;
                            seen.result = mesh.do_reconnections(*run.evaluator);
                            seen.log = log.text();
                            seen.cycle = mesh.reconnect_cycle;
                            seen.after = mesh.ncells;
                            seen.reconnecting = mesh.reconnecting;
                            for (int c = 1; c <= mesh.ncells; ++c) seen.prepared += mesh.circles[c].area > 0;
                        }));
    ASSERT_EQ(seen.stopped, "");
    EXPECT_EQ(work_error(), "");
    EXPECT_EQ(seen.result, 0);
    EXPECT_EQ(seen.cycle, 0);
    EXPECT_EQ(seen.after, seen.cells);
    EXPECT_EQ(seen.prepared, seen.cells);
    EXPECT_EQ(seen.reconnecting, 0);
    EXPECT_NE(seen.log.find("Mesh Reconnect Cycle=0\n"), std::string::npos) << seen.log;
}

// The first pass evaluates every side, cell or node: with the run's status at 103 the
// queue is dropped, so the queue left is the first pass's, and it holds exactly the
// entities whose evaluation accepts them with a weight above 1. A second pass after
// that pass without a success evaluates nothing. The mesh is then neither compressed
// nor checked (the check's DEAD line of DEBUG(REFINE) is missing).
TEST_F(ReconnectDriver, TheFirstPassEvaluatesEverythingAndAPassAfterNoSuccessNothing) {
    using Evaluate = std::function<int(CompMesh&, double&, int)>;
    struct Case {
        const char* select;
        int kind;
        char entities;   // 's'ides, 'c'ells, 'n'odes
        Evaluate evaluate;
        bool halves = false;   // splits take the sides between the two halves
    };
    const Case cases[] = {
        {"  RECONNECT(SWAP)\n  SWAPTRIGGER = 1e6\n", SWAPLEG, 's',
         [](CompMesh& m, double& w, int e) { return m.evaluate_swapside(w, e); }},
        {"  RECONNECT(SPLIT)\n  SPLITTRIGGER = 1e6\n", SPLITLEG, 's',
         [](CompMesh& m, double& w, int e) { return m.evaluate_splitside(w, e); }, true},
        {"  RECONNECT(INSERT)\n  INSERTTRIGGER = 1e6\n", INSERTNODE, 'c',
         [](CompMesh& m, double& w, int e) { return m.evaluate_insert_2dnode(w, e); }},
        {"  RECONNECT(PURGE)\n  PURGETRIGGER = 1e6\n", PURGENODE, 'n',
         [](CompMesh& m, double& w, int e) { return m.evaluate_purge_2dnode(w, e); }},
        {"  RECONNECT(RECENTER)\n", RECENTERNODE, 'n',
         [](CompMesh& m, double& w, int e) { return m.evaluate_recenter_2dnode(w, e); }},
    };
    for (const Case& k : cases) {
        for (int passes : {1, 2}) {
            SCOPED_TRACE(std::string(k.select) + " passes " + std::to_string(passes));
            struct Seen {
                std::string stopped, errors;
                int result = -1, cycle = 0, dead = -1;
                std::vector<Candidate> queue;
                std::set<int> accepted;
            } seen;
            const std::string select = std::string(k.select) + "  NGRID = 6\n  DEBUG(REFINE)\n" +
                                       "  RECONNECT_PASSES = " + std::to_string(passes) + "\n";
            ASSERT_TRUE(run_job(k.halves ? two_halves(select) : unit_square(select), [&](PDEData& run) {
                CompMesh& mesh = reconnect_mesh(run, seen.stopped);
                if (!seen.stopped.empty()) return;
                run.stop_code = 103;
                test_support::ErrorFileCapture errors;
                seen.result = mesh.do_reconnections(*run.evaluator);
                run.stop_code = 0;
                seen.errors = errors.text();
                seen.cycle = mesh.reconnect_cycle;
                seen.queue = queue_of(mesh);
                seen.dead = dead_entities(mesh);
                const int count = k.entities == 's' ? mesh.nsides : k.entities == 'c' ? mesh.ncells : mesh.nnodes;
                for (int e = 1; e <= count; ++e) {
                    double w = 0;
                    if (k.evaluate(mesh, w, e) == RECONNECTOK && w > 1) seen.accepted.insert(e);
                }
            }));
            ASSERT_EQ(seen.stopped, "");
            EXPECT_EQ(work_error(), "");
            EXPECT_EQ(seen.result, 0);
            EXPECT_EQ(seen.cycle, passes);
            EXPECT_EQ(seen.dead, 0);
            EXPECT_EQ(seen.errors.find("DEAD("), std::string::npos) << seen.errors;
            for (const Candidate& c : seen.queue) EXPECT_EQ(c.kind, k.kind);
            if (passes == 1) {
                EXPECT_FALSE(seen.accepted.empty());
                EXPECT_EQ(items_of(seen.queue), seen.accepted);
            } else {
                EXPECT_TRUE(seen.queue.empty());
            }
        }
    }
}

// Candidates run from the highest weight down: every insertion puts a new node at the
// centroid of its cell, and the new nodes, numbered in the order made (compression
// keeps that order), sit in cells of falling weight. The changed mesh is compressed
// and checked (the DEAD line of DEBUG(REFINE)), and passes the full check.
TEST_F(ReconnectDriver, CandidatesRunByDescendingWeight) {
    struct Seen {
        std::string stopped, errors, fault = "not checked";
        int result = 0, nodes = 0, made = 0, dead = -1;
        std::vector<double> weights;   // of the cells of the new nodes, in node order
    } seen;
    const std::string select =
        "  NGRID = 6\n  RECONNECT(INSERT)\n  INSERTTRIGGER = 1e6\n  RECONNECT_PASSES = 1\n  DEBUG(REFINE)\n";
    ASSERT_TRUE(run_job(unit_square(select), [&](PDEData& run) {
        CompMesh& mesh = reconnect_mesh(run, seen.stopped);
        if (!seen.stopped.empty()) return;
        std::vector<DPoint3> centres(mesh.ncells + 1);
        for (int c = 1; c <= mesh.ncells; ++c) centres[c] = centroid(mesh, c);
        seen.nodes = mesh.nnodes;
        test_support::ErrorFileCapture errors;
        seen.result = mesh.do_reconnections(*run.evaluator);
        seen.errors = errors.text();
        seen.dead = dead_entities(mesh);
        const std::vector<Candidate> queue = queue_of(mesh);
        for (int n = seen.nodes + 1; n <= mesh.nnodes; ++n) {
            ++seen.made;
            for (const Candidate& c : queue)
                if (std::hypot(centres[c.item].x - mesh.pos[n].x, centres[c.item].y - mesh.pos[n].y) < 1e-12)
                    seen.weights.push_back(c.weight);
        }
        const char* fault = mesh.check_mesh("TEST", meshgen_test::kFullCheck);
        seen.fault = fault ? fault : "";
    }));
    ASSERT_EQ(seen.stopped, "");
    EXPECT_EQ(work_error(), "");
    EXPECT_GT(seen.result, 1);
    EXPECT_EQ(seen.made, seen.result);
    ASSERT_EQ(static_cast<int>(seen.weights.size()), seen.made);
    EXPECT_TRUE(std::is_sorted(seen.weights.rbegin(), seen.weights.rend()));
    EXPECT_EQ(seen.dead, 0);
    EXPECT_NE(seen.errors.find("DEAD(Cells 0, Nodes 0, Sides 0, Legs 0)"), std::string::npos) << seen.errors;
    EXPECT_EQ(seen.fault, "");
}

// The kinds run in the run's order, each scanned after the kinds before it changed the
// mesh: the queue left is the last kind's. After the insertions, the purge scan takes
// the nodes they touched up to the last node of the pass's set, not the nodes they made.
// A kind that no region has leaves the queue empty, so that the kind before it is not
// applied a second time.
TEST_F(ReconnectDriver, KindsRunInTheRunsOrder) {
    struct Case {
        const char* order;
        const char* region;   // the region's own switches
        int last_kind;        // 0: an empty queue
    };
    const Case cases[] = {{"INSERT, PURGE", "", PURGENODE},
                          {"PURGE, INSERT", "", INSERTNODE},
                          {"INSERT, PURGE", " RECONNECT(OFF, INSERT)", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.order) + k.region);
        struct Seen {
            std::string stopped;
            int result = 0, nodes = 0;
            std::vector<Candidate> queue;
        } seen;
        const std::string select = std::string("  NGRID = 6\n  RECONNECT(") + k.order +
                                   ")\n  INSERTTRIGGER = 1e6\n  PURGETRIGGER = 1e6\n  RECONNECT_PASSES = 1\n";
        const std::string text =
            descriptor("cartesian2", select,
                       std::string("  REGION 1") + k.region +
                           "\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n");
        ASSERT_TRUE(run_job(text, [&](PDEData& run) {
            CompMesh& mesh = reconnect_mesh(run, seen.stopped);
            if (!seen.stopped.empty()) return;
            seen.nodes = mesh.nnodes;
            seen.result = mesh.do_reconnections(*run.evaluator);
            seen.queue = queue_of(mesh);
        }));
        ASSERT_EQ(seen.stopped, "");
        EXPECT_EQ(work_error(), "");
        EXPECT_GT(seen.result, 0);
        EXPECT_EQ(seen.queue.empty(), k.last_kind == 0);
        for (const Candidate& c : seen.queue) {
            EXPECT_EQ(c.kind, k.last_kind);
            if (k.last_kind == PURGENODE) {
                EXPECT_LE(c.item, seen.nodes);
            }
        }
    }
}

// A stop request is taken at the poll after the first candidates: the call ends with
// the run's stop, and the mesh is no longer marked as reconnecting.
TEST_F(ReconnectDriver, AStopRequestEndsThePasses) {
    struct Seen {
        std::string stopped;
        int category = 0, reconnecting = 1;
    } seen;
    ASSERT_TRUE(run_job(unit_square("  NGRID = 6\n  RECONNECT(INSERT)\n  INSERTTRIGGER = 1e6\n"), [&](PDEData& run) {
        CompMesh& mesh = reconnect_mesh(run, seen.stopped);
        if (!seen.stopped.empty()) return;
        run.job_thread->set_request(kRequestStopNow);
        try {
            mesh.do_reconnections(*run.evaluator);
        } catch (const RTException& e) {
            seen.category = e.category();
        }
        seen.reconnecting = mesh.reconnecting;
    }));
    ASSERT_EQ(seen.stopped, "");
    EXPECT_EQ(seen.category, stop_now);
    EXPECT_EQ(seen.reconnecting, 0);
}

// Entities an operator makes during a pass lie beyond the sets sized when the driver
// began (a split makes a node, cells and sides); marking them grows the sets.
TEST_F(ReconnectDriver, MarkingGrowsTheSetsForNewEntities) {
    struct Seen {
        std::string stopped;
        int nodes = 0, sides = 0, new_sides = 0, marked_sides = 0;
        bool cell = false, node = false;
    } seen;
    ASSERT_TRUE(run_job(unit_square("  RECONNECT(INSERT)\n  RECONNECT_PASSES = 0\n"), [&](PDEData& run) {
        CompMesh& mesh = reconnect_mesh(run, seen.stopped);
        if (!seen.stopped.empty()) return;
        mesh.do_reconnections(*run.evaluator);
        seen.nodes = mesh.nnodes;
        seen.sides = mesh.nsides;
        mesh.split_factor = 0.25;
        mesh.split_cell(1);
        const int c = mesh.ncells;
        mesh.mark_relinked(c, *run.evaluator);
        seen.cell = mesh.relinkedcells.test(c);
        seen.node = mesh.nnodes > seen.nodes && mesh.relinkednodes.test(mesh.nnodes);
        for (int k = 1; k <= 3; ++k) {
            const int s = mesh.sidix(c, k);
            seen.new_sides += s > seen.sides;
            seen.marked_sides += mesh.relinkedlegs.test(s);
        }
    }));
    ASSERT_EQ(seen.stopped, "");
    EXPECT_EQ(work_error(), "");
    EXPECT_TRUE(seen.cell);
    EXPECT_TRUE(seen.node);
    EXPECT_GT(seen.new_sides, 0);
    EXPECT_EQ(seen.marked_sides, 3);
}

// ---- the integrated check ----

double smallest_angle(const CompMesh& mesh) {
    double smallest = 180;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 3; ++k) {
            const DPoint3& a = mesh.pos[mesh.nodix(c, k)];
            const DPoint3& b = mesh.pos[mesh.nodix(c, k % 3 + 1)];
            const DPoint3& d = mesh.pos[mesh.nodix(c, (k + 1) % 3 + 1)];
            const double ux = b.x - a.x, uy = b.y - a.y, vx = d.x - a.x, vy = d.y - a.y;
            const double angle = std::atan2(std::fabs(ux * vy - uy * vx), ux * vx + uy * vy);
            smallest = std::min(smallest, angle * 180 / std::numbers::pi);
        }
    }
    return smallest;
}

double smallest_area(const CompMesh& mesh) {
    double smallest = 1e30;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (mesh.cellflags[c] & CellFlag::LIVE) smallest = std::min(smallest, meshgen_test::twice_area(mesh, c) / 2);
    return smallest;
}

// Moves an interior node 95% of the way to the middle of the side facing it in one
// of its cells, where no cell of its ring turns over; the node, 0 when none can go.
int drag_next_to_a_side(CompMesh& mesh) {
    for (int x = 1; x <= mesh.nnodes; ++x) {
        if (mesh.nodekind[x] != NodeKind::Interior || mesh.nodecells[x].length() < 5) continue;
        const DPoint3 start = mesh.pos[x];
        const int c = mesh.nodecells[x][1];
        int k = 1;
        while (mesh.nodix(c, k) != x) ++k;
        const DPoint3& p = mesh.pos[mesh.nodix(c, k % 3 + 1)];
        const DPoint3& q = mesh.pos[mesh.nodix(c, (k + 1) % 3 + 1)];
        const DPoint3 middle{(p.x + q.x) / 2, (p.y + q.y) / 2, 0};
        mesh.pos[x] = {start.x + 0.95 * (middle.x - start.x), start.y + 0.95 * (middle.y - start.y), 0};
        bool sound = true;
        for (int e : mesh.nodecells[x]) sound = sound && meshgen_test::twice_area(mesh, e) > 0;
        if (sound) return x;
        mesh.pos[x] = start;
    }
    return 0;
}

// Every operator enabled, one interior node of the unit square dragged next to a side:
// the passes remove the sliver, turn no cell over, keep the full check and keep a
// quadratic field exact at order 2. Purges come first, as in the order RECONNECT(ON)
// gives: a node whose cells an earlier kind of the pass changed is refused (BUSYCELL),
// and with swaps and insertions first their changes around the dragged node refuse its
// purge and its recentring in every pass.
TEST_F(ReconnectDriver, ThePassesRemoveTheSliverOfADraggedNode) {
    struct Seen {
        std::string stopped, fault = "not checked";
        int dragged = 0, result = 0;
        double before = 0, after = 0, area = 0, worst = 1;
    } seen;
    const std::string select =
        "  ORDER = 2\n  NGRID = 6\n  RECONNECT(PURGE, SWAP, SPLIT, INSERT, RECENTER)\n";
    const meshgen_test::Field f = [](const DPoint3& p) { return p.x * p.x - 2 * p.x * p.y + 0.5 * p.y * p.y + p.x + 1; };
    ASSERT_TRUE(run_job(unit_square(select), [&](PDEData& run) {
        CompMesh& mesh = reconnect_mesh(run, seen.stopped);
        if (!seen.stopped.empty()) return;
        seen.dragged = drag_next_to_a_side(mesh);
        if (seen.dragged == 0) return;
        DVector u;
        meshgen_test::link_field(mesh, u, f);
        seen.before = smallest_angle(mesh);
        seen.result = mesh.do_reconnections(*run.evaluator);
        seen.after = smallest_angle(mesh);
        seen.area = smallest_area(mesh);
        const char* fault = mesh.check_mesh("TEST", meshgen_test::kFullCheck);
        seen.fault = fault ? fault : "";
        seen.worst = 0;
        for (int i = 1; i < 20; ++i)
            for (int j = 1; j < 20; ++j) {
                const DPoint3 p{i / 20.0, j / 20.0, 0};
                seen.worst = std::max(seen.worst, std::fabs(meshgen_test::field_at(mesh, u, p) - f(p)));
            }
        mesh.ucoflist.clear();
    }));
    ASSERT_EQ(seen.stopped, "");
    EXPECT_EQ(work_error(), "");
    ASSERT_GT(seen.dragged, 0);
    std::printf("smallest angle %.2f degrees before the passes, %.2f after; %d operations\n", seen.before,
                seen.after, seen.result);
    EXPECT_LT(seen.before, 8);
    EXPECT_GT(seen.result, 0);
    EXPECT_GT(seen.after, 2 * seen.before);
    EXPECT_GT(seen.area, 0);
    EXPECT_EQ(seen.fault, "");
    EXPECT_LT(seen.worst, 1e-9);
}

}  // namespace
