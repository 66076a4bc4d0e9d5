// The evaluators of tetrahedral reconnection on the two-layer box the grid stage makes:
// the split weight about its threshold, the boundary and material refusals, the
// neighbour limit of a recentre, the neighbour switches of an insertion, the scale cap
// of CELLSCALE and the scan of an empty re-evaluation set.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "geometry/meshgen/reconnect3d_fixtures.h"

namespace {

using namespace reconnect3d_test;

// Adds nothing to the job fixture but a suite name of its own. The tests take a mesh from
// prepared_mesh inside run_job, change its scales, flags or sets by hand, call one evaluator
// directly and compare the result after the job has ended.
class Reconnect3DEvaluators : public grid_test::GridJob {};

// The straight distance between the two end vertices, also for a leg flagged as warped, so setting
// that flag does not change the length the split cases start from.
double leg_length(const CompMesh& mesh, int g) {
    int a = 0, b = 0;
    mesh.leg_vertices(a, b, g);
    return point_math::distance(mesh.pos[a], mesh.pos[b]);
}

// Legs count from 1, so 0 means that no live leg passed. Dead legs are skipped before the test
// runs, which lets a test read the leg's vertices and kind without checking for life itself.
int first_leg(const CompMesh& mesh, const std::function<bool(int)>& test) {
    for (int g = 1; g <= mesh.nlegs; ++g)
        if (live_leg(mesh, g) && test(g)) return g;
    return 0;
}

// The counterpart of first_leg for nodes: the lowest live number that passes, or 0.
int first_node(const CompMesh& mesh, const std::function<bool(int)>& test) {
    for (int n = 1; n <= mesh.nnodes; ++n)
        if (live_node(mesh, n) && test(n)) return n;
    return 0;
}

// True when a cell lies behind all four faces. Zero and negative neighbours both count as no cell,
// so after this test a neighbour number can be used directly as an index. Callers test that c is
// live first.
bool all_cells_inside(const CompMesh& mesh, int c) {
    for (int k = 1; k <= 4; ++k)
        if (mesh.nabor(c, k) <= 0) return false;
    return true;
}

// A case that finds no leg or node, or cannot reach the neighbour count it needs, skips the
// evaluator and hands back the initial tag of -1.
struct Outcome {
    int tag = -1;
    double weight = 0;
};

// A leg between two of node n's neighbours whose ring holds n: splitting it gives n one
// more neighbour, the new node.
int leg_adding_neighbour(CompMesh& mesh, int n) {
    // In a cell n, p, q, r the legs tried are those that do not touch n. Splitting leg p-q at a
    // new node m divides the cell into n, p, m, r and n, m, q, r, so n gains m and keeps the
    // neighbours it had. The result is 0 if no leg qualifies.
    LVector around;
    mesh.node_nabors(around, n);
    for (int c : mesh.nodecells[n])
        for (int k = 1; k <= 6; ++k) {
            int p = 0, q = 0;
            mesh.cell_leg_vertices(p, q, c, k);
            if (p != n && q != n && around.find(p) && around.find(q)) return mesh.legix(c, k);
        }
    return 0;
}

// Each case runs in a job of its own, because the cases alter scales, flags, regions and insertion
// switches or split legs, and none of that may reach the next case.
TEST_F(Reconnect3DEvaluators, OneTableOfCases) {
    struct Case {
        const char* what;
        int expected_tag;
        // -1: below 1, 0: exactly 1, +1: above 1, 2: not read
        int weight_side;
        // Picks its own leg, node or cell on the prepared mesh. The run is passed along for the
        // insertion switches and for the evaluator that real splits need.
        std::function<Outcome(PDEData&, CompMesh&)> run;
    };
    // Builds a split case; share and warped are captured by value because the returned function
    // outlives this call. For a leg of length 1 and share 1.001 both scales become 0.5/1.001,
    // about 0.4995, so the leg is just over twice their mean. The curved cases use shares of about
    // 0.8342 and 0.8325, on either side of 1/1.2 = 0.8333.
    auto split_at = [](double share, bool warped) {
        return [share, warped](PDEData&, CompMesh& mesh) {
            // Only a leg not yet warped will do, so that the straight cases are really straight
            // and the curved ones differ by the flag alone.
            const int g = first_leg(mesh, [&](int l) {
                return mesh.legkind[l] == NodeKind::Interior && !(mesh.legflags[l] & LegFlag::WARPED);
            });
            int a = 0, b = 0;
            mesh.leg_vertices(a, b, g);
            // Scales such that the leg is share x twice their mean.
            mesh.nodescale[a] = mesh.nodescale[b] = leg_length(mesh, g) / 2 / share;
            const uint8_t flags = mesh.legflags[g];
            if (warped) mesh.legflags[g] |= LegFlag::WARPED;
            Outcome o;
            o.tag = mesh.evaluate_splitleg(o.weight, g);
            mesh.legflags[g] = flags;
            return o;
        };
    };
    const Case cases[] = {
        {"straight leg of twice the mean scale", RECONNECTOK, 0, split_at(1, false)},
        {"straight leg slightly longer", RECONNECTOK, 1, split_at(1.001, false)},
        {"curved leg at 1/1.2 of that, a little over", RECONNECTOK, 1, split_at(1.001 / 1.2, true)},
        {"curved leg at 1/1.2 of that, a little under", RECONNECTOK, -1, split_at(0.999 / 1.2, true)},
        {"swap of a leg on an edge with a value condition", BCBOUNDARY, 2,
         [](PDEData&, CompMesh& mesh) {
             // The flag the boundary tabulation of the solve gives the bottom's edges.
             const int g = first_leg(mesh, [&](int l) { return mesh.legkind[l] == NodeKind::Edge; });
             mesh.legflags[g] |= LegFlag::VBC;
             Outcome o;
             o.tag = mesh.evaluate_swapleg(o.weight, g);
             return o;
         }},
        {"swap of a leg on an edge without a condition", RECONNECTOK, 2,
         [](PDEData&, CompMesh& mesh) {
             // Chosen by the same test as in the case before, so the flag for the value condition
             // is what separates the two expected tags.
             const int g = first_leg(mesh, [&](int l) { return mesh.legkind[l] == NodeKind::Edge; });
             Outcome o;
             o.tag = mesh.evaluate_swapleg(o.weight, g);
             return o;
         }},
        {"swap of a leg in the face between the materials", MATERIALBOUNDARY, 2,
         [](PDEData&, CompMesh& mesh) {
             // The kind alone would also accept legs in the outer faces of the box, hence the
             // height of both ends. The exact comparison works because 0.5 has an exact binary
             // form.
             const int g = first_leg(mesh, [&](int l) {
                 int a = 0, b = 0;
                 mesh.leg_vertices(a, b, l);
                 return mesh.legkind[l] == NodeKind::Face && mesh.pos[a].z == 0.5 && mesh.pos[b].z == 0.5;
             });
             Outcome o;
             if (g > 0) o.tag = mesh.evaluate_swapleg(o.weight, g);
             return o;
         }},
        {"purge of a node in the face between the materials", NOTINTERIOR, 2,
         [](PDEData&, CompMesh& mesh) {
             const int n = first_node(mesh, [&](int q) { return mesh.nodekind[q] == NodeKind::Face && mesh.pos[q].z == 0.5; });
             Outcome o;
             if (n > 0) o.tag = mesh.evaluate_purge_3dnode(o.weight, n);
             return o;
         }},
        {"purge of an interior node", RECONNECTOK, 2,
         [](PDEData&, CompMesh& mesh) {
             Outcome o;
             o.tag = mesh.evaluate_purge_3dnode(o.weight, first_node(mesh, [&](int q) {
                 return mesh.nodekind[q] == NodeKind::Interior;
             }));
             return o;
         }},
        {"recentre with 15 neighbours", RECONNECTOK, 2,
         [](PDEData& run, CompMesh& mesh) {
             // Splits only add neighbours, so the search starts from a node with no more than 15.
             const int n = first_node(mesh, [&](int q) {
                 LVector around;
                 mesh.node_nabors(around, q);
                 return mesh.nodekind[q] == NodeKind::Interior && around.length() <= 15;
             });
             LVector around;
             // The neighbours are read again after each split, as each one adds a single node:
             // from 13 the count goes to 14, then 15, and cannot jump past the target. A refused
             // split ends the loop early, and the length test below then leaves the tag at -1.
             for (mesh.node_nabors(around, n); around.length() < 15; mesh.node_nabors(around, n))
                 if (mesh.split_leg(leg_adding_neighbour(mesh, n), *run.evaluator) != RECONNECTOK) break;
             Outcome o;
             if (around.length() == 15) o.tag = mesh.evaluate_recenter_3dnode(o.weight, n);
             return o;
         }},
        {"recentre with 16 neighbours", BUSYCELL, 2,
         [](PDEData& run, CompMesh& mesh) {
             // The same construction one neighbour further; together the two cases enclose the
             // limit between 15 and 16.
             const int n = first_node(mesh, [&](int q) {
                 LVector around;
                 mesh.node_nabors(around, q);
                 return mesh.nodekind[q] == NodeKind::Interior && around.length() <= 16;
             });
             LVector around;
             for (mesh.node_nabors(around, n); around.length() < 16; mesh.node_nabors(around, n))
                 if (mesh.split_leg(leg_adding_neighbour(mesh, n), *run.evaluator) != RECONNECTOK) break;
             Outcome o;
             if (around.length() == 16) o.tag = mesh.evaluate_recenter_3dnode(o.weight, n);
             return o;
         }},
        {"insertion into a cell whose own region forbids it", RECONNECTOK, 2,
         [](PDEData& run, CompMesh& mesh) {
             // The cell alone moves to the upper layer's region, which takes no nodes.
             int c = 1;
             while (c <= mesh.ncells && !(live_cell(mesh, c) && mesh.cellreg[c] == 1 && all_cells_inside(mesh, c))) ++c;
             // The loop accepted only region 1, so this gives 3 - 1 = 2. The expected tag records
             // that the switch of the cell's own region does not refuse the insertion.
             const int other = 3 - mesh.cellreg[c];
             mesh.cellreg[c] = other;
             run.insertnodes[other] = 0;
             Outcome o;
             o.tag = mesh.evaluate_insert_3dnode(o.weight, c);
             return o;
         }},
        {"insertion beside a neighbour whose region forbids it", FLAGOFF, 2,
         [](PDEData& run, CompMesh& mesh) {
             int c = 1;
             while (c <= mesh.ncells && !(live_cell(mesh, c) && all_cells_inside(mesh, c))) ++c;
             // The neighbour exists because all_cells_inside held. If it shares the region of c,
             // the switch goes off for c as well, but by the case before that alone refuses
             // nothing.
             run.insertnodes[mesh.cellreg[mesh.nabor(c, 2)]] = 0;
             Outcome o;
             o.tag = mesh.evaluate_insert_3dnode(o.weight, c);
             return o;
         }},
    };
    for (const Case& c : cases) {
        Outcome seen;
        std::string stopped;
        ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n") + kEveryOperator), [&](PDEData& run) {
            CompMesh& mesh = prepared_mesh(run, stopped);
            seen = c.run(run, mesh);
        })) << c.what;
        EXPECT_EQ(stopped, "") << c.what;
        EXPECT_EQ(grid_test::work_error(), "") << c.what;
        EXPECT_EQ(seen.tag, c.expected_tag) << c.what;
        // The exact comparison for 0 is possible because at share 1 each scale is exactly half the
        // leg: halving and dividing by 1 round nothing.
        switch (c.weight_side) {
            case 0: EXPECT_EQ(seen.weight, 1.0) << c.what; break;
            case 1: EXPECT_GT(seen.weight, 1.0) << c.what; break;
            case -1: EXPECT_LT(seen.weight, 1.0) << c.what; break;
            default: break;
        }
    }
}

// With CELLSCALE a cell whose error is ten times the spatial limit caps the scales of
// its vertices at a tenth of its equivalent edge times CELLSCALE.
TEST_F(Reconnect3DEvaluators, CellScaleCapsTheVertexScales) {
    std::vector<double> scales;
    double expected = 0;
    std::string stopped;
    ASSERT_TRUE(run_job(two_layer_box(std::string("  NGRID = 4\n  ERRLIM = 0.01\n  CELLSCALE = 2\n") + kEveryOperator),
                        [&](PDEData& run) {
                            CompMesh& mesh = prepared_mesh(run, stopped);
                            const int c = 1;
                            mesh.measure[c] = 10 * 0.01;
                            mesh.get_cell_reconnect_data_3d(c, *run.evaluator);
                            // The cube root turns the volume into a length, a volume of 0.11785
                            // giving an edge of 1; the absolute value makes the sign of the volume
                            // irrelevant.
                            const double edge = std::cbrt(std::fabs(volume(mesh, c)) / 0.11785);
                            // The 10 is the ratio of the cell's error to ERRLIM and the 2 is
                            // CELLSCALE, so the cap is a fifth of the edge.
                            expected = edge / 10 * 2;
                            for (int k = 1; k <= 4; ++k) scales.push_back(mesh.nodescale[mesh.nodix(c, k)]);
                        }));
    ASSERT_EQ(scales.size(), 4u);
    for (double s : scales) EXPECT_NEAR(s, expected, 1e-12 * expected);
}

// A scan whose re-evaluation set is empty evaluates nothing, though every leg is marked
// relinked and split candidates abound (SPLITTRIGGER 1e6).
TEST_F(Reconnect3DEvaluators, AnEmptyReevaluationSetQueuesNothing) {
    // Starting at -1 keeps a scan that never ran from passing as one that queued nothing.
    int queued_full = -1, queued_empty = -1;
    std::string stopped;
    ASSERT_TRUE(run_job(two_layer_box("  NGRID = 4\n  RECONNECT(SPLIT)\n  SPLITTRIGGER = 1e6\n"), [&](PDEData& run) {
        CompMesh& mesh = prepared_mesh(run, stopped);
        for (BitVector* set : {&mesh.revallinks, &mesh.relinkedlegs}) {
            set->resize(mesh.nlegs, mesh.maxlegs);
            set->clear_all();
        }
        // Only the relinked legs are marked here, while the re-evaluation set stays empty for the
        // first scan. That scan comes first so that its count cannot include entries of the full
        // one.
        mesh.relinkedlegs.set_range(1, mesh.nlegs);
        mesh.evaluate_splits();
        queued_empty = mesh.reconnect_weights.length();
        // The second scan differs only in this set, so a positive count shows that split
        // candidates were there all along and that the empty set held them back.
        mesh.revallinks.set_range(1, mesh.nlegs);
        mesh.evaluate_splits();
        queued_full = mesh.reconnect_weights.length();
    }));
    EXPECT_EQ(queued_empty, 0);
    EXPECT_GT(queued_full, 0);
}

}  // namespace
