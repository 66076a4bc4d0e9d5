// The 2D mesh of the grid stage, run on descriptors in a job: what the region fronts,
// the pinch joints, the FEATURE lines and the fixed points make of each domain, with
// the relaxation on, and the mesh's counts, areas, boundary sides and materials; the
// faults of the border at a pinch node, and a mesher that stops.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "geometry/meshgen/front_fixtures.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "baselib/numerics/point_math.h"
#include "support/file_text.h"

namespace {
using grid_test::descriptor;
using grid_test::domain_of;
using grid_test::grid_stage;

const char* const kSquare = "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
const char* const kTwoSquares =
    "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
    "  REGION 2\n    k = 2\n    START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n";

// What the grid stage left in the run's mesh.
struct Seen {
    std::string stopped;
    int next = 0;
    int cells = 0, boundary_nodes = 0, interior_nodes = 0;
    double area = 0;             // by the mesh's geometry (curved cells bulge)
    double smallest = 1e300;     // the smallest straight cell area
    std::string check;           // the full check's fault, "" when it passes
    std::vector<int> regions;    // the regions of the live cells, each once
    bool materials = true;       // every cell has its region's material
    std::vector<int> sides_per_edge;    // boundary sides by their sbdid
    bool sides_tagged = true;    // each boundary side's id is the edge its nodes lie on
    bool features_are_sides = true;     // every FEATURE segment is a side of a cell
    bool features_two_sided = true;     // ... with a cell on each side inside its region
    bool joints_numbered = true;
    std::vector<int> fixed_cell_regions;   // the regions of the cells at the fixed points
};

int cells_on_side(const CompMesh& mesh, int p, int q) {
    int cells = 0;
    for (int c : mesh.nodecells[p]) cells += (mesh.cellflags[c] & CellFlag::LIVE) && mesh.node_slot(c, q);
    return cells;
}

Seen mesh_of(PDEData& run) {
    Seen seen;
    try {
        seen.next = Control::do_gridgen(run);
    } catch (const RTException& e) {
        seen.stopped = e.message() ? e.message() : "";
        return seen;
    }
    CompMesh& mesh = *run.comp_mesh;
    Domain& d = domain_of(run);
    std::set<int> regions;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        ++seen.cells;
        seen.area += mesh.cell_measure(c, mesh.scratch_element());
        seen.smallest = std::min(seen.smallest, front_test::twice_area(mesh, c) / 2);
        regions.insert(mesh.cellreg[c]);
        if (mesh.cellmat[c] != d.matmap[mesh.cellreg[c]]) seen.materials = false;
    }
    seen.regions.assign(regions.begin(), regions.end());
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
        // A fixed point is a joint inside its region.
        bool fixed = mesh.nodekind[n] == NodeKind::Joint && (d.joints[mesh.nbdid[n]].flags & joint_fixpoint);
        ++(mesh.nodekind[n] == NodeKind::Interior || fixed ? seen.interior_nodes : seen.boundary_nodes);
    }
    seen.sides_per_edge.assign(d.edges.count() + 1, 0);
    for (int s = 1; s <= mesh.nsides; ++s) {
        if (!(mesh.sideflags[s] & SideFlag::LIVE) || mesh.sidekind[s] != NodeKind::Edge) continue;
        int e = mesh.sbdid[s];
        ++seen.sides_per_edge[e];
        int p = 0, q = 0;
        mesh.side_vertices(p, q, s);
        if (mesh.enodelist[e].find(p) == 0 || mesh.enodelist[e].find(q) == 0) seen.sides_tagged = false;
    }
    seen.sides_per_edge.erase(seen.sides_per_edge.begin());
    for (int e = 1; e <= d.edges.count(); ++e) {
        const LVector& nodes = mesh.enodelist[e];
        const bool inside = d.edges[e].leftregion > 0 && d.edges[e].leftregion == d.edges[e].rightregion;
        for (int i = 2; i <= nodes.length(); ++i) {
            int cells = cells_on_side(mesh, nodes[i - 1], nodes[i]);
            if (cells == 0) seen.features_are_sides = false;
            if (inside && cells != 2) seen.features_two_sided = false;
        }
    }
    for (int j = 1; j <= d.joints.count(); ++j) {
        if (d.joints[j].number != j) seen.joints_numbered = false;
        if (!(d.joints[j].flags & joint_fixpoint)) continue;
        for (int c : mesh.nodecells[mesh.jnodelist[j][1]]) seen.fixed_cell_regions.push_back(mesh.cellreg[c]);
    }
    const char* fault = mesh.check_mesh("TEST", 319);
    seen.check = fault ? fault : "";
    return seen;
}

class RegionMesher : public grid_test::GridJob {
protected:
    Seen run_mesh(const std::string& select, const std::string& boundaries) {
        Seen seen;
        std::string text = "TITLE 'grid'\nSELECT\n" + select +
                           "VARIABLES\n  u\nDEFINITIONS\n  k = 1\nEQUATIONS\n  div(k*grad(u)) = 0\nBOUNDARIES\n" +
                           boundaries + "END\n";
        EXPECT_TRUE(run_job(text, [&](PDEData& run) { seen = mesh_of(run); }));
        return seen;
    }
    // The text of the job's debug file.
    std::string debug_text() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path("")))
            if (entry.path().filename() == "job_debug.txt") return test_support::read_file(entry.path().string());
        return "";
    }
};

// Every mesh: positive cells, the full check passes, the domain's area, Euler's count
// with its holes (T = 2 V_inner + V_border - 2 + 2 holes), the stage's next state and
// the joints numbered in order.
void expect_sound(const Seen& seen, double area, double tolerance, int holes, const std::string& what) {
    EXPECT_EQ(seen.stopped, "") << what;
    EXPECT_EQ(seen.next, PDEGridded) << what;
    EXPECT_EQ(seen.check, "") << what;
    EXPECT_GT(seen.smallest, 0) << what;
    EXPECT_NEAR(seen.area, area, tolerance) << what;
    EXPECT_TRUE(seen.materials) << what;
    EXPECT_TRUE(seen.joints_numbered) << what;
    EXPECT_TRUE(seen.features_are_sides) << what;
    EXPECT_TRUE(seen.features_two_sided) << what;
    EXPECT_TRUE(seen.sides_tagged) << what;
}

TEST_F(RegionMesher, TheDomainsMeshSoundly) {
    struct Case {
        const char* what;
        std::string select, boundaries;
        double area, tolerance;
        int holes;
        std::vector<int> regions;
        bool euler;          // one region, a disk with holes: every border node on the outline
    };
    const Case cases[] = {
        {"the unit square", "  NGRID = 10\n", kSquare, 1, 1e-12, 0, {1}, true},
        {"two squares sharing an edge", "  NGRID = 10\n", kTwoSquares, 2, 1e-12, 0, {1, 2}, false},
        {"a square with a square hole", "  NGRID = 10\n",
         std::string(kSquare) + "  EXCLUDE\n    START(0.4,0.4) LINE TO (0.6,0.4) TO (0.6,0.6) TO (0.4,0.6) TO CLOSE\n",
         0.96, 1e-12, 1, {1}, true},
        {"two squares of one region touching at a corner", "  NGRID = 10\n",
         "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
         "    START(1,1) LINE TO (2,1) TO (2,2) TO (1,2) TO CLOSE\n",
         2, 1e-12, 0, {1}, false},
        {"a FEATURE line from the boundary to the centre", "  NGRID = 10\n",
         std::string(kSquare) + "  FEATURE\n    START(0,0.5) LINE TO (0.5,0.5)\n", 1, 1e-12, 0, {1}, false},
        {"a free FEATURE line of one interval", "  NGRID = 5\n",
         std::string(kSquare) + "  FEATURE\n    START(0.4,0.5) LINE TO (0.6,0.5)\n", 1, 1e-12, 0, {1}, false},
        {"a FEATURE cross meeting at the centre", "  NGRID = 10\n",
         std::string(kSquare) + "  FEATURE\n    START(0.2,0.5) LINE TO (0.8,0.5)\n  FEATURE\n"
                                "    START(0.5,0.2) LINE TO (0.5,0.8)\n",
         1, 1e-12, 0, {1}, false},
        {"an interior fixed point", "  NGRID = 10\n", std::string(kSquare) + "  NODE POINT (0.37,0.61)\n", 1, 1e-12,
         0, {1}, true},
        {"a fixed point at the centre of a square cut by its diagonal", "  NGRID = 6\n",
         "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO CLOSE\n  REGION 2\n    START(0,0) LINE TO (1,1) "
         "TO (0,1) TO CLOSE\n  NODE POINT (0.5,0.5)\n",
         1, 1e-12, 0, {1, 2}, false},
        {"a four-arc disk at order 2", "  NGRID = 10\n  ORDER = 2\n",
         "  REGION 1\n    START(1,0) ARC(CENTER=0,0) TO (0,1) ARC(CENTER=0,0) TO (-1,0) ARC(CENTER=0,0) TO (0,-1) "
         "ARC(CENTER=0,0) TO CLOSE\n",
         3.14159265358979, 1e-4, 0, {1}, true},
    };
    for (const Case& c : cases) {
        Seen seen = run_mesh(c.select, c.boundaries);
        expect_sound(seen, c.area, c.tolerance, c.holes, c.what);
        EXPECT_EQ(seen.regions, c.regions) << c.what;
        if (c.euler) {
            EXPECT_EQ(seen.cells, 2 * seen.interior_nodes + seen.boundary_nodes - 2 + 2 * c.holes) << c.what;
        }
    }
}

// A FEATURE curve inside the region is a slit the front runs along on both sides: at
// each of its nodes the two passes pair up whichever way the curve turns, including
// after the node before was split into a copy per pass.
TEST_F(RegionMesher, AFeatureCurveInsideTheRegionMeshesWhicheverWayItTurns) {
    struct Case {
        const char* what;
        const char* feature;
    };
    const Case cases[] = {
        {"a clockwise arc by its centre", "START(0.2,0.5) ARC(CENTER=0.5,0.5) ANGLE=-180"},
        {"a counter-clockwise arc by its centre", "START(0.2,0.5) ARC(CENTER=0.5,0.5) ANGLE=180"},
        {"a clockwise arc through a point", "START(0.25,0.5) ARC TO (0.5,0.75) TO (0.75,0.5)"},
        {"a counter-clockwise arc through a point", "START(0.8,0.5) ARC TO (0.5,0.8) TO (0.2,0.5)"},
        {"a clockwise arc from the boundary", "START(0,0.5) ARC(CENTER=0.3,0.5) ANGLE=-90"},
        {"a slanted line", "START(0.2,0.3) LINE TO (0.7,0.6)"},
    };
    for (const Case& c : cases) {
        Seen seen = run_mesh("  NGRID = 10\n", std::string(kSquare) + "  FEATURE\n    " + c.feature + "\n");
        expect_sound(seen, 1, 1e-9, 0, c.what);
        EXPECT_EQ(seen.regions, std::vector<int>{1}) << c.what;
    }
}

TEST_F(RegionMesher, TheUnitSquareAtNgrid10HasTenSidesOnEachEdge) {
    Seen seen = run_mesh("  NGRID = 10\n", kSquare);
    expect_sound(seen, 1, 1e-12, 0, "the unit square");
    EXPECT_EQ(seen.boundary_nodes, 40);
    EXPECT_EQ(seen.sides_per_edge, (std::vector<int>{10, 10, 10, 10}));
    EXPECT_GE(seen.cells, 200);
    EXPECT_LE(seen.cells, 260);
}

// Two regions share the nodes of their interface; region 2 has its own k and so its own
// material.
TEST_F(RegionMesher, TwoSquaresShareTheirInterfaceNodes) {
    int shared = 0, interface = 0;
    std::vector<int> materials;
    ASSERT_TRUE(run_job(
        "TITLE 'grid'\nSELECT\n  NGRID = 10\nVARIABLES\n  u\nDEFINITIONS\n  k = 1\nEQUATIONS\n  div(k*grad(u)) = 0\n"
        "BOUNDARIES\n" + std::string(kTwoSquares) + "END\n",
        [&](PDEData& run) {
            ASSERT_EQ(grid_stage(run), "");
            CompMesh& mesh = *run.comp_mesh;
            for (int n = 1; n <= mesh.nnodes; ++n) {
                if (!(mesh.nodeflags[n] & NodeFlag::LIVE) || std::fabs(mesh.pos[n].x - 1) > 1e-12) continue;
                ++interface;
                std::set<int> regions;
                for (int c : mesh.nodecells[n]) regions.insert(mesh.cellreg[c]);
                shared += regions.size() == 2;
            }
            std::set<int> seen_materials;
            for (int c = 1; c <= mesh.ncells; ++c)
                if (mesh.cellflags[c] & CellFlag::LIVE) seen_materials.insert(mesh.cellmat[c]);
            materials.assign(seen_materials.begin(), seen_materials.end());
        }));
    // NGRID 10 over the domain's range of 2: five intervals.
    EXPECT_EQ(interface, 6);
    EXPECT_EQ(shared, 6);
    EXPECT_EQ(materials, (std::vector<int>{1, 2}));
}

// A fixed point just beyond the interface of two squares belongs to region 2: only
// region 2's front links it, and its cells are region 2's.
TEST_F(RegionMesher, AFixedPointBeyondAnInterfaceLiesInTheRegionThatHoldsIt) {
    Seen seen = run_mesh("  NGRID = 10\n", std::string(kTwoSquares) + "  NODE POINT (1.005,0.43)\n");
    expect_sound(seen, 2, 1e-12, 0, "the fixed point");
    ASSERT_FALSE(seen.fixed_cell_regions.empty());
    EXPECT_EQ(seen.fixed_cell_regions, std::vector<int>(seen.fixed_cell_regions.size(), 2));
}

// A stop asked for while the fronts grow: the region fails, the mesher reports and the
// stage raises.
TEST_F(RegionMesher, AMesherThatStopsFailsTheGeneration) {
    std::string stopped;
    ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 10\n", kSquare), [&](PDEData& run) {
        run.stop_code = stop_stages;
        stopped = grid_stage(run);
        run.stop_code = 0;
    }));
    EXPECT_NE(stopped.find("Mesh Generation Failed"), std::string::npos) << stopped;
    EXPECT_NE(debug_text().find("\n\nMESHGEN FAILED!!\n"), std::string::npos);
}

// ---- the pinch nodes of a front ----

// Mesh nodes at the points, border nodes of the given scale.
std::vector<int> border_nodes(front_test::PlaneFront& p, const std::vector<DPoint2>& points, double scale) {
    std::vector<int> nodes;
    for (const DPoint2& x : points) {
        int m = p.mesh.new_node(DPoint3{x.x, x.y, 0}, 1);
        p.mesh.nodekind[m] = NodeKind::Edge;
        p.mesh.nodescale[m] = scale;
        nodes.push_back(m);
    }
    return nodes;
}

void activate_loop(NodeFront2d& mesher, const std::vector<int>& loop) {
    for (size_t k = 0; k < loop.size(); ++k) mesher.activate(loop[k], loop[(k + 1) % loop.size()], 1, 1e-9);
}

// Two squares touching at (1,1), one region: the corner's front node splits into two,
// the copy of kind 2 with the same parent, 1e-9 of its wedge's chord away, and the two
// loops close as two fans around the one mesh node.
TEST(PinchNodes, ACornerTwoLoopsShareSplitsIntoImages) {
    front_test::PlaneFront p(0.5);
    std::vector<int> m = border_nodes(p, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 1}, {2, 2}, {1, 2}}, 0.5);
    NodeFront2d& mesher = *p.mesher;
    activate_loop(mesher, {m[0], m[1], m[2], m[3]});
    activate_loop(mesher, {m[2], m[4], m[5], m[6]});
    FrontMesh& f = *mesher.front;
    ASSERT_EQ(f.nnodes, 7);
    ASSERT_TRUE(mesher.bifurcate(p.evaluator));
    ASSERT_EQ(f.nnodes, 8);
    const int corner = 3, copy = 8;
    EXPECT_EQ(f.parent[copy], m[2]);
    EXPECT_EQ(f.nodekind[copy], NodeKind::Edge);
    EXPECT_TRUE(f.images(corner, copy));
    EXPECT_FALSE(f.images(corner, corner));
    // Each pass's wedge: (1,0) -> corner -> (0,1) and (1,2) -> corner -> (2,1), chords
    // of length sqrt(2).
    for (int v : {corner, copy}) {
        EXPECT_EQ(f.nodecells[v].length(), 2) << v;
        EXPECT_NEAR(point_math::distance(f.pos[v], p.mesh.pos[m[2]]), 1e-9 * std::sqrt(2.0), 1e-15) << v;
    }
    f.resolve_nabors1();
    mesher.domain_size = 2;
    ASSERT_TRUE(mesher.growfront2("pinch", 1, p.evaluator));
    int left = 0, right = 0;
    for (int c : p.mesh.nodecells[m[2]]) {
        EXPECT_GT(front_test::twice_area(p.mesh, c), 0);
        double x = (p.mesh.pos[p.mesh.nodix(c, 1)].x + p.mesh.pos[p.mesh.nodix(c, 2)].x +
                    p.mesh.pos[p.mesh.nodix(c, 3)].x) / 3;
        ++(x < 1 ? left : right);
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

// Three slits from one node (a FEATURE "T" at a border node passes it three times):
// every copy is an image of every other, so no slit's tip is cut off as a spike.
TEST(PinchNodes, EveryCopyOfANodeIsAnImageOfEveryOther) {
    front_test::PlaneFront p(0.5);
    // The square's bottom middle (0.5,0) with two slits into the square.
    std::vector<int> m = border_nodes(p, {{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}, {0.2, 0.5}, {0.8, 0.5}}, 0.5);
    NodeFront2d& mesher = *p.mesher;
    activate_loop(mesher, {m[0], m[1], m[2], m[3], m[4]});
    for (int tip : {m[5], m[6]}) {
        mesher.activate(m[1], tip, 2, 1e-9);
        mesher.activate(tip, m[1], 2, 1e-9);
    }
    FrontMesh& f = *mesher.front;
    ASSERT_TRUE(mesher.bifurcate(p.evaluator));
    std::vector<int> copies;
    for (int n = 1; n <= f.nnodes; ++n)
        if (f.parent[n] == m[1]) copies.push_back(n);
    ASSERT_EQ(copies.size(), 3u);
    for (int a : copies)
        for (int b : copies) EXPECT_EQ(f.images(a, b), a != b) << a << " " << b;
    f.resolve_nabors1();
    mesher.domain_size = 1;
    ASSERT_TRUE(mesher.growfront2("slits", 1, p.evaluator));
    for (int tip : {m[5], m[6]}) EXPECT_GE(p.mesh.nodecells[tip].length(), 2) << "the slit's tip keeps its cells";
    double area = 0;
    for (int c = 1; c <= p.mesh.ncells; ++c)
        if (p.mesh.cellflags[c] & CellFlag::LIVE) area += front_test::twice_area(p.mesh, c) / 2;
    EXPECT_NEAR(area, 1, 1e-12);
}

// A fixed point that no front links and that lies on a side of the finished mesh (the
// unit square of four border nodes closes as two triangles on the diagonal (1,0)-(0,1))
// splits that side and both its cells: a star split would leave a cell of no area.
TEST(FixedPoints, APointOnASideSplitsTheSideAndBothCells) {
    front_test::PlaneFront p(20);
    std::vector<int> m = border_nodes(p, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 20);
    Domain& d = p.domain;
    std::vector<int> joints;
    for (int n : m) joints.push_back(d.joints.append_joint(p.mesh.pos[n], d.bounds, 0));
    for (size_t k = 0; k < m.size(); ++k) {
        int e = Edge::new_edge(d.edges, joints[k], joints[(k + 1) % m.size()], "");
        d.edges[e].leftregion = 1;
        p.mesh.enodelist.Resize(e, e);
        p.mesh.enodelist[e].resize(0);
        p.mesh.enodelist[e].push(m[k]);
        p.mesh.enodelist[e].push(m[(k + 1) % m.size()]);
    }
    int fixed = p.mesh.new_node({0.5, 0.5, 0}, 1);
    p.mesh.nodekind[fixed] = NodeKind::Joint;
    p.mesh.nbdid[fixed] = d.joints.append_joint(p.mesh.pos[fixed], d.bounds, 0);
    p.mesh.nodescale[fixed] = 20;
    d.joint_nodes.push(fixed);
    ASSERT_TRUE(p.mesher->meshgen("fixed", 0, p.evaluator));
    EXPECT_EQ(meshgen_test::live_cells(p.mesh), 4);
    EXPECT_EQ(p.mesh.nodecells[fixed].length(), 4);
    double area = 0;
    for (int c = 1; c <= p.mesh.ncells; ++c) {
        if (!(p.mesh.cellflags[c] & CellFlag::LIVE)) continue;
        EXPECT_NEAR(front_test::twice_area(p.mesh, c), 0.5, 1e-15) << c;
        area += front_test::twice_area(p.mesh, c) / 2;
    }
    EXPECT_NEAR(area, 1, 1e-15);
    EXPECT_EQ(p.mesh.check_mesh("FIXED", 0x19), nullptr);
}

TEST(PinchNodes, ABrokenBorderIsReportedAtItsNode) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> extra;   // segments beyond the square's loop
        const char* message;
    };
    const Case cases[] = {
        {"an odd count", {{1, 4}}, "Region 1 Boundary is broken at (1,0,0)"},
        {"two in, none out beyond the loop", {{4, 0}, {4, 0}}, "Region 1 Boundary is broken at (0,0,0)"},
        {"passes that only run back", {{0, 4}, {4, 0}, {0, 4}, {4, 0}}, "Region 1 \nBifurcation Failure at (0,0,0)"},
    };
    for (const Case& c : cases) {
        front_test::PlaneFront p(0.5);
        std::vector<int> m = border_nodes(p, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.3, 0.3}}, 0.5);
        p.mesher->region = 1;
        activate_loop(*p.mesher, {m[0], m[1], m[2], m[3]});
        for (auto [a, b] : c.extra) p.mesher->activate(m[a], m[b], 2, 1e-9);
        std::string raised;
        try {
            p.mesher->bifurcate(p.evaluator);
        } catch (const RTException& e) {
            raised = e.message() ? e.message() : "";
        }
        EXPECT_EQ(raised, c.message) << c.what;
    }
}

}  // namespace
