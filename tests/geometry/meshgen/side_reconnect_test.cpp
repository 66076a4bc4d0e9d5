// The side and cell operators of 2D reconnection on the meshes the grid stage makes for
// descriptors that reconnect, run in a job: a diagonal swap, a side split and a node
// insertion keep the mesh sound and a field of the mesh's order exact at every dof,
// and every refusal leaves the mesh and the field as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "solve/solver/time_state.h"

namespace {

namespace ln = local_numbering;
using grid_test::descriptor;
using meshgen_test::Field;
using meshgen_test::kFullCheck;
using meshgen_test::worst_dof_error;

class SideReconnect : public grid_test::GridJob {
protected:
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

const std::string kSelect = "  NGRID = 6\n  RECONNECT(SWAP, SPLIT, INSERT)\n";

std::string unit_square() {
    return descriptor("cartesian2", kSelect,
                      "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n");
}

// Two unit squares side by side, meeting along x = 1.
std::string two_regions() {
    return descriptor("cartesian2", kSelect,
                      "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                      "  REGION 2\n    START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n");
}

// The unit square crossed by a FEATURE line, a domain edge inside the region.
std::string square_with_feature() {
    return descriptor("cartesian2", kSelect,
                      "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                      "  FEATURE\n    START(0.1,0.5) LINE TO (0.9,0.5)\n");
}

// A strip whose left and right ends are periodic images.
std::string periodic_strip() {
    return descriptor("cartesian2", kSelect,
                      "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (2,0) TO (2,1) TO (0,1)"
                      " PERIODIC(x+2,y) LINE TO CLOSE\n");
}

struct Order {
    int order;
    const char* name;
    Field f;
};
const Order kOrders[] = {
    {1, "2x - y + 1 at order 1", [](const DPoint3& p) { return 2 * p.x - p.y + 1; }},
    {2, "x^2 - xy + y^2 at order 2", [](const DPoint3& p) { return p.x * p.x - p.x * p.y + p.y * p.y; }},
};

bool live_cell(const CompMesh& m, int c) { return c > 0 && (m.cellflags[c] & CellFlag::LIVE); }
bool interior_node(const CompMesh& m, int n) { return m.nodekind[n] == NodeKind::Interior; }

// A side and its two cells: n = (D, P1, P2) and m = (A, P2, P1) in their own orders.
struct Quad {
    int side = 0, n = 0, m = 0, kn = 0, km = 0, D = 0, P1 = 0, P2 = 0, A = 0;
};

int side_slot(const CompMesh& mesh, int c, int s) {
    for (int k = 1; k <= 3; ++k)
        if (mesh.sidix(c, k) == s) return k;
    return 0;
}

Quad quad_of(const CompMesh& mesh, int s) {
    Quad q;
    q.side = s;
    q.n = mesh.sidecells(s, 1);
    q.m = mesh.sidecells(s, 2);
    if (!live_cell(mesh, q.n) || !live_cell(mesh, q.m)) return Quad{};
    q.kn = side_slot(mesh, q.n, s);
    q.km = side_slot(mesh, q.m, s);
    const int* r = ln::kTriangleRotation[q.kn];
    q.D = mesh.nodix(q.n, r[1]);
    q.P1 = mesh.nodix(q.n, r[2]);
    q.P2 = mesh.nodix(q.n, r[3]);
    q.A = mesh.nodix(q.m, q.km);
    return q;
}

DPoint3 middle(const CompMesh& mesh, int p, int q) {
    return {(mesh.pos[p].x + mesh.pos[q].x) / 2, (mesh.pos[p].y + mesh.pos[q].y) / 2, 0};
}

// Node n moved to the point at share t of the way from `from` to where it is.
void draw_towards(CompMesh& mesh, int n, const DPoint3& from, double t) {
    DPoint3& p = mesh.pos[n];
    p = {from.x + t * (p.x - from.x), from.y + t * (p.y - from.y), p.z};
}

constexpr double kStep = 0.1;   // the time step of the runs whose nodes move

// Node n given the velocity that takes it to the target within one step.
void head_for(CompMesh& mesh, int n, const DPoint3& target) {
    if (mesh.nodevel.length() < mesh.nnodes) {
        mesh.nodevel.resize(mesh.nnodes, mesh.maxnodes);
        for (int i = 1; i <= mesh.nnodes; ++i) mesh.nodevel[i] = DPoint3{};
    }
    mesh.nodevel[n] = {(target.x - mesh.pos[n].x) / kStep, (target.y - mesh.pos[n].y) / kStep, 0};
}

// The interior side nearest to the point whose four nodes are all interior.
int central_side(const CompMesh& mesh, const DPoint3& point) {
    int best = 0;
    double nearest = INFINITY;
    for (int s = 1; s <= mesh.nsides; ++s) {
        const Quad q = quad_of(mesh, s);
        if (q.side == 0) continue;
        bool inner = true;
        for (int v : {q.D, q.P1, q.P2, q.A}) inner = inner && interior_node(mesh, v);
        const DPoint3 at = middle(mesh, q.P1, q.P2);
        const double d = std::hypot(at.x - point.x, at.y - point.y);
        if (inner && d < nearest) nearest = d, best = s;
    }
    return best;
}

// A side whose swap hands a periodic side over: the cell that keeps its apex holds
// the periodic side next to the diagonal's far end, the other apex is interior.
int side_beside_periodic(const CompMesh& mesh) {
    for (int s = 1; s <= mesh.nsides; ++s) {
        const Quad q = quad_of(mesh, s);
        if (q.side == 0) continue;
        const int* rn = ln::kTriangleRotation[q.kn];
        if (mesh.nabor(q.n, rn[3]) < 0 && interior_node(mesh, q.A)) return s;
    }
    return 0;
}

// The mesh and its field as far as the operators can change them.
struct Topology {
    int nodes = 0, cells = 0, sides = 0;
    std::vector<int> links;
    std::vector<double> places, values;
    bool operator==(const Topology&) const = default;
};

Topology topology(const CompMesh& mesh, const DVector& u) {
    Topology t{mesh.nnodes, mesh.ncells, mesh.nsides, {}, {}, {}};
    for (int i = 1; i <= u.length(); ++i) t.values.push_back(u[i]);
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 3; ++k) t.links.insert(t.links.end(), {mesh.nodix(c, k), mesh.nabor(c, k), mesh.sidix(c, k)});
    for (int s = 1; s <= mesh.nsides; ++s)
        t.links.insert(t.links.end(), {mesh.sidecells(s, 1), mesh.sidecells(s, 2), mesh.sbdid[s], s <= mesh.srefnode.length() ? mesh.srefnode[s] : 0});
    for (int n = 1; n <= mesh.nnodes; ++n) t.places.insert(t.places.end(), {mesh.pos[n].x, mesh.pos[n].y});
    return t;
}

// Every periodic side and its partner name each other's cell, negated.
bool partners_agree(const CompMesh& mesh) {
    for (int s = 1; s <= mesh.nsides && s <= mesh.sideimage.length(); ++s) {
        const int t = mesh.sideimage[s];
        if (!(mesh.sideflags[s] & SideFlag::LIVE) || t <= 0) continue;
        if (mesh.sidecells(s, 2) != -mesh.sidecells(t, 1) || mesh.sidecells(t, 2) != -mesh.sidecells(s, 1)) return false;
    }
    return true;
}

// What a job saw: the grid stage's message, the result of the operator, the checks.
struct Seen {
    std::string stopped, fault = "not run";
    int result = -1, again = -1;
    bool unchanged = false, partners = false;
    double error = 1;
    std::vector<int> expected_ends, ends;
    DPoint3 new_node{NAN, NAN, 0}, expected_node;
    int kind = -1, bdid = -1, expected_bdid = -2, node_cells = 0;
};

std::string text(const char* fault) { return fault ? fault : ""; }

// The grid stage's mesh at the order, with the run's region switches as the run stage
// gives them, f linked as its field and the reconnection data of its cells prepared as
// the driver prepares them; shape moves nodes first.
struct Job {
    PDEData& run;
    CompMesh& mesh;
    DVector& u;
};
void with_mesh(PDEData& run, const Order& order, DVector& u, Seen& seen,
               const std::function<void(CompMesh&)>& shape, const std::function<void(Job)>& work) {
    seen.stopped = grid_test::grid_stage(run);
    if (!seen.stopped.empty()) return;
    Control::reconnection_lists(run);
    CompMesh& mesh = *run.comp_mesh;
    if (order.order != mesh.order) mesh.set_basis(2, order.order, mesh.gorder);
    mesh.build_coefficients();
    if (shape) shape(mesh);
    meshgen_test::link_field(mesh, u, order.f);
    mesh.prepare_cells_2d(*run.evaluator);
    work({run, mesh, u});
    mesh.ucoflist.clear();
}

// ---- swap ----

// Moving a node of the pair decides the swap: an apex drawn close to the side makes
// its cell a sliver, which the other diagonal mends; the side's ends drawn together
// make the other diagonal's cells slivers (WORSERATIO); an end moved past the other
// diagonal leaves a pair that is not convex (INVERTED), and so does an end that the
// run's motion takes there within the step. A swap makes the diagonal join the two
// apexes, and its cells are busy for the rest of the pass.
TEST_F(SideReconnect, ASwapTakesTheOtherDiagonalOnlyWhenItIsBetter) {
    struct Case {
        const char* what;
        std::function<void(CompMesh&, const Quad&)> move;
        int result;
    };
    const Case cases[] = {
        {"an apex close to the side",
         [](CompMesh& m, const Quad& q) { draw_towards(m, q.A, middle(m, q.P1, q.P2), 0.15); }, RECONNECTOK},
        {"the ends drawn together",
         [](CompMesh& m, const Quad& q) {
             const DPoint3 at = middle(m, q.P1, q.P2);
             draw_towards(m, q.P1, at, 0.5);
             draw_towards(m, q.P2, at, 0.5);
         },
         WORSERATIO},
        {"an end past the other diagonal",
         [](CompMesh& m, const Quad& q) { draw_towards(m, q.P1, m.pos[q.P2], 0.15); }, INVERTED},
        {"an end heading past the other diagonal",
         [](CompMesh& m, const Quad& q) {
             const DPoint3& p1 = m.pos[q.P1];
             const DPoint3& p2 = m.pos[q.P2];
             head_for(m, q.P1, {p2.x + 0.15 * (p1.x - p2.x), p2.y + 0.15 * (p1.y - p2.y), 0});
         },
         INVERTED},
    };
    for (const Order& order : kOrders)
        for (const Case& k : cases) {
            Seen seen;
            std::string moved_fault = "not run";
            ASSERT_TRUE(run_job(unit_square(), [&](PDEData& run) {
                DVector u;
                int side = 0;
                run.time_state = make_stage<TimeState>();
                run.time_state->dt = kStep;
                auto shape = [&](CompMesh& m) {
                    side = central_side(m, {0.5, 0.5, 0});
                    if (side) k.move(m, quad_of(m, side));
                };
                with_mesh(run, order, u, seen, shape, [&](Job job) {
                    CompMesh& mesh = job.mesh;
                    moved_fault = text(mesh.check_mesh("MOVED", kFullCheck));
                    const Quad q = quad_of(mesh, side);
                    const Topology before = topology(mesh, u);
                    seen.result = mesh.swap_side(side, *run.evaluator);
                    seen.fault = text(mesh.check_mesh("SWAP", kFullCheck));
                    seen.error = worst_dof_error(mesh, u, order.f);
                    seen.unchanged = topology(mesh, u) == before;
                    int p = 0, r = 0;
                    mesh.side_vertices(p, r, side);
                    seen.ends = {std::min(p, r), std::max(p, r)};
                    seen.expected_ends = {std::min(q.D, q.A), std::max(q.D, q.A)};
                    seen.again = mesh.swap_side(side, *run.evaluator);
                });
            }));
            const std::string what = std::string(k.what) + ", " + order.name;
            ASSERT_EQ(seen.stopped, "") << what;
            ASSERT_EQ(moved_fault, "") << what;
            EXPECT_EQ(seen.result, k.result) << what;
            EXPECT_EQ(seen.fault, "") << what;
            EXPECT_LT(seen.error, 1e-12) << what;
            if (k.result == RECONNECTOK) {
                EXPECT_EQ(seen.ends, seen.expected_ends) << what;
                EXPECT_EQ(seen.again, BUSYCELL) << what;
            } else {
                EXPECT_TRUE(seen.unchanged) << what;
            }
        }
}

// Beside the periodic ends of a strip a swap hands a periodic side from one cell to
// the other: the cell across the periodic link and the partner side then name the
// new cell, so the periodic links stay paired.
TEST_F(SideReconnect, ASwapBesideAPeriodicEdgeKeepsThePairing) {
    Seen seen;
    ASSERT_TRUE(run_job(periodic_strip(), [&](PDEData& run) {
        DVector u;
        int side = 0;
        auto shape = [&](CompMesh& m) {
            side = side_beside_periodic(m);
            if (!side) return;
            const Quad q = quad_of(m, side);
            draw_towards(m, q.A, middle(m, q.P1, q.P2), 0.15);
        };
        with_mesh(run, kOrders[1], u, seen, shape, [&](Job job) {
            CompMesh& mesh = job.mesh;
            if (!side) return;
            seen.result = mesh.swap_side(side, *run.evaluator);
            seen.fault = text(mesh.check_mesh("SWAP", kFullCheck | CompMesh::kCheckPeriodics));
            seen.partners = partners_agree(mesh);
            seen.error = worst_dof_error(mesh, u, kOrders[1].f);
        });
    }));
    ASSERT_EQ(seen.stopped, "");
    EXPECT_EQ(seen.result, RECONNECTOK);
    EXPECT_EQ(seen.fault, "");
    EXPECT_TRUE(seen.partners);
    EXPECT_LT(seen.error, 1e-12);
}

// ---- split ----

// A side on a domain edge is split at its middle, between two regions with both its
// cells and on the outer boundary with its one cell; the new node lies on the edge
// (kind Edge, the side's boundary id). A side paired across a periodic link is not
// split, and the mesh stays as it was.
TEST_F(SideReconnect, ASplitPutsTheNewNodeOnTheEdge) {
    struct Case {
        const char* what;
        std::string text;
        std::function<bool(const CompMesh&, int)> pick;
        int result, node_cells;
    };
    auto on_edge = [](const CompMesh& m, int s) { return m.sidekind[s] == NodeKind::Edge && m.sbdid[s] > 0; };
    const Case cases[] = {
        {"a side between two regions", two_regions(),
         [&](const CompMesh& m, int s) {
             const int a = m.sidecells(s, 1), b = m.sidecells(s, 2);
             return on_edge(m, s) && b > 0 && m.cellreg[a] != m.cellreg[b];
         },
         RECONNECTOK, 4},
        {"a boundary side", unit_square(),
         [&](const CompMesh& m, int s) { return on_edge(m, s) && m.sidecells(s, 2) == 0; }, RECONNECTOK, 2},
        {"a periodic side", periodic_strip(), [](const CompMesh& m, int s) { return m.sidecells(s, 2) < 0; },
         BADRECONNECT, 0},
    };
    for (const Order& order : kOrders)
        for (const Case& k : cases) {
            Seen seen;
            ASSERT_TRUE(run_job(k.text, [&](PDEData& run) {
                DVector u;
                with_mesh(run, order, u, seen, nullptr, [&](Job job) {
                    CompMesh& mesh = job.mesh;
                    int side = 0;
                    for (int s = 1; s <= mesh.nsides && !side; ++s)
                        if ((mesh.sideflags[s] & SideFlag::LIVE) && k.pick(mesh, s)) side = s;
                    if (!side) return;
                    int p = 0, q = 0;
                    mesh.side_vertices(p, q, side);
                    seen.expected_node = middle(mesh, p, q);
                    seen.expected_bdid = mesh.sbdid[side];
                    const int nodes = mesh.nnodes;
                    const Topology before = topology(mesh, u);
                    seen.result = mesh.split_side(side, *run.evaluator);
                    seen.fault = text(mesh.check_mesh("SPLIT", kFullCheck));
                    seen.error = worst_dof_error(mesh, u, order.f);
                    seen.unchanged = topology(mesh, u) == before;
                    if (mesh.nnodes == nodes + 1) {
                        const int n = mesh.nnodes;
                        seen.new_node = mesh.pos[n];
                        seen.kind = mesh.nodekind[n];
                        seen.bdid = mesh.nbdid[n];
                        seen.node_cells = mesh.nodecells[n].length();
                    }
                });
            }));
            const std::string what = std::string(k.what) + ", " + order.name;
            ASSERT_EQ(seen.stopped, "") << what;
            EXPECT_EQ(seen.result, k.result) << what;
            EXPECT_EQ(seen.fault, "") << what;
            EXPECT_LT(seen.error, 1e-12) << what;
            if (k.result != RECONNECTOK) {
                EXPECT_TRUE(seen.unchanged) << what;
                continue;
            }
            EXPECT_NEAR(seen.new_node.x, seen.expected_node.x, 1e-12) << what;
            EXPECT_NEAR(seen.new_node.y, seen.expected_node.y, 1e-12) << what;
            EXPECT_EQ(seen.kind, NodeKind::Edge) << what;
            EXPECT_EQ(seen.bdid, seen.expected_bdid) << what;
            EXPECT_EQ(seen.node_cells, k.node_cells) << what;
        }
}

// The cells at the periodic ends of the strip have a boundary side and a periodic
// one: splitting the boundary side hands the periodic side to a new cell at one end
// or the other, and the partner side's cell pair must then name that cell, as the
// periodic repair after motion requires.
TEST_F(SideReconnect, SplitsBesideThePeriodicEndsKeepThePairing) {
    Seen seen;
    int splits = 0;
    ASSERT_TRUE(run_job(periodic_strip(), [&](PDEData& run) {
        DVector u;
        with_mesh(run, kOrders[1], u, seen, nullptr, [&](Job job) {
            CompMesh& mesh = job.mesh;
            std::vector<int> sides;
            for (int s = 1; s <= mesh.nsides; ++s) {
                const int c = mesh.sidecells(s, 1);
                if (!(mesh.sideflags[s] & SideFlag::LIVE) || mesh.sidecells(s, 2) != 0) continue;
                for (int k = 1; k <= 3; ++k)
                    if (mesh.nabor(c, k) < 0) sides.push_back(s);
            }
            for (int s : sides) splits += mesh.split_side(s, *run.evaluator) == RECONNECTOK;
            seen.fault = text(mesh.check_mesh("SPLIT", kFullCheck | CompMesh::kCheckPeriodics));
            seen.partners = partners_agree(mesh);
            seen.error = worst_dof_error(mesh, u, kOrders[1].f);
        });
    }));
    ASSERT_EQ(seen.stopped, "");
    EXPECT_EQ(splits, 4) << "a bottom and a top corner cell at each end";
    EXPECT_EQ(seen.fault, "");
    EXPECT_TRUE(seen.partners);
    EXPECT_LT(seen.error, 1e-12);
}

// ---- insertion ----

// A cell's neighbour across one of its two long sides, the sides that come to end at
// the new node.
int long_side_neighbour(const CompMesh& mesh, int c, int k) {
    const int* r = ln::kTriangleRotation[mesh.circles[c].shortest];
    return mesh.nabor(c, r[k]);
}

// An inner cell gets a node at its centroid with a fan of five cells about it, two of
// them new; its cells are busy for the rest of the pass. A cell whose long side lies
// on the boundary, faces another region or lies on a FEATURE line (which the new node
// would leave) is refused, the mesh left as it was.
TEST_F(SideReconnect, AnInsertionFansFiveCellsAboutTheCentroid) {
    struct Case {
        const char* what;
        std::string text;
        std::function<bool(const CompMesh&, int)> pick;
        int result;
    };
    const Case cases[] = {
        {"an inner cell", unit_square(),
         [](const CompMesh& m, int c) {
             for (int k = 1; k <= 3; ++k)
                 if (!interior_node(m, m.nodix(c, k))) return false;
             return true;
         },
         RECONNECTOK},
        {"a long side on the boundary", unit_square(),
         [](const CompMesh& m, int c) { return long_side_neighbour(m, c, 2) == 0 || long_side_neighbour(m, c, 3) == 0; },
         BADBOUNDARY},
        {"a long side facing another region", two_regions(),
         [](const CompMesh& m, int c) {
             for (int k : {2, 3}) {
                 const int across = long_side_neighbour(m, c, k);
                 if (across > 0 && m.cellreg[across] != m.cellreg[c]) return true;
             }
             return false;
         },
         BADBOUNDARY},
        {"a long side on a FEATURE line", square_with_feature(),
         [](const CompMesh& m, int c) {
             const int* r = ln::kTriangleRotation[m.circles[c].shortest];
             for (int k : {r[2], r[3]})
                 if (m.nabor(c, k) > 0 && m.sbdid[m.sidix(c, k)] > 0) return true;
             return false;
         },
         BADBOUNDARY},
    };
    for (const Order& order : kOrders)
        for (const Case& k : cases) {
            Seen seen;
            DPoint3 centroid{};
            int cells_before = 0, cells_after = 0;
            ASSERT_TRUE(run_job(k.text, [&](PDEData& run) {
                DVector u;
                with_mesh(run, order, u, seen, nullptr, [&](Job job) {
                    CompMesh& mesh = job.mesh;
                    int cell = 0;
                    for (int c = 1; c <= mesh.ncells && !cell; ++c)
                        if (live_cell(mesh, c) && k.pick(mesh, c)) cell = c;
                    if (!cell) return;
                    for (int v = 1; v <= 3; ++v) {
                        centroid.x += mesh.pos[mesh.nodix(cell, v)].x / 3;
                        centroid.y += mesh.pos[mesh.nodix(cell, v)].y / 3;
                    }
                    const int nodes = mesh.nnodes;
                    cells_before = mesh.live_cells();
                    const Topology before = topology(mesh, u);
                    seen.result = mesh.insert_2dnode(cell);
                    cells_after = mesh.live_cells();
                    seen.fault = text(mesh.check_mesh("INSERT", kFullCheck));
                    seen.error = worst_dof_error(mesh, u, order.f);
                    seen.unchanged = topology(mesh, u) == before;
                    if (mesh.nnodes == nodes + 1) {
                        seen.new_node = mesh.pos[mesh.nnodes];
                        seen.kind = mesh.nodekind[mesh.nnodes];
                        seen.node_cells = mesh.nodecells[mesh.nnodes].length();
                    }
                    seen.again = mesh.insert_2dnode(cell);
                });
            }));
            const std::string what = std::string(k.what) + ", " + order.name;
            ASSERT_EQ(seen.stopped, "") << what;
            EXPECT_EQ(seen.result, k.result) << what;
            EXPECT_EQ(seen.fault, "") << what;
            EXPECT_LT(seen.error, 1e-12) << what;
            if (k.result != RECONNECTOK) {
                EXPECT_TRUE(seen.unchanged) << what;
                continue;
            }
            EXPECT_EQ(cells_after, cells_before + 2) << what;
            EXPECT_NEAR(seen.new_node.x, centroid.x, 1e-12) << what;
            EXPECT_NEAR(seen.new_node.y, centroid.y, 1e-12) << what;
            EXPECT_EQ(seen.kind, NodeKind::Interior) << what;
            EXPECT_EQ(seen.node_cells, 5) << what;
            EXPECT_EQ(seen.again, BUSYCELL) << what;
        }
}

// ---- through the passes ----

// Interior nodes moved at random by up to a third of the spacing, a move that would
// invert a cell left out.
void jitter(CompMesh& mesh, int seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-0.045, 0.045);
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!interior_node(mesh, n)) continue;
        const DPoint3 old = mesh.pos[n];
        mesh.pos[n].x += offset(random);
        mesh.pos[n].y += offset(random);
        for (int c : mesh.nodecells[n])
            if (meshgen_test::twice_area(mesh, c) <= 0) mesh.pos[n] = old;
    }
}

// Eager triggers make the passes swap, split and insert hundreds of times over a
// jittered mesh, insertions into the thin cells of earlier fans among them, where the
// five cells about a new node would not all be positive: those are refused, so the
// mesh the driver leaves passes the full check and keeps the field.
TEST_F(SideReconnect, PassesOfEveryOperatorInvertNoCell) {
    const std::string select = "  NGRID = 8\n  RECONNECT(SWAP, SPLIT, INSERT)\n  RECONNECT_PASSES = 5\n"
                               "  SWAPTRIGGER = 10\n  INSERTTRIGGER = 10\n";
    const std::string text_of_run = descriptor(
        "cartesian2", select, "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n");
    for (int seed = 1; seed <= 4; ++seed) {
        Seen seen;
        int done = 0;
        ASSERT_TRUE(run_job(text_of_run, [&](PDEData& run) {
            DVector u;
            auto shape = [&](CompMesh& m) { jitter(m, seed); };
            with_mesh(run, kOrders[1], u, seen, shape, [&](Job job) {
                done = job.mesh.do_reconnections(*run.evaluator);
                seen.fault = text(job.mesh.check_mesh("PASSES", kFullCheck));
                seen.error = worst_dof_error(job.mesh, u, kOrders[1].f);
            });
        }));
        ASSERT_EQ(seen.stopped, "") << "seed " << seed;
        EXPECT_EQ(grid_test::work_error(), "") << "seed " << seed;
        EXPECT_GT(done, 300) << "seed " << seed;
        EXPECT_EQ(seen.fault, "") << "seed " << seed;
        EXPECT_LT(seen.error, 1e-12) << "seed " << seed;
    }
}

}  // namespace
