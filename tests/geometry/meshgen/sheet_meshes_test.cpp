// The surface meshes of a layered domain, through the grid stage of a job: the edge
// nodes laid out by length on sloped surfaces, the sizes that follow a surface's
// curvature across its edges, the layer volumes, edges that two surfaces share getting
// the same nodes on both, the sizes of an edge that follows the one below, and the
// nodes of every surface mesh lying on their surface. The stage is stopped before the
// layers are filled, while the surface meshes are there to read.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "grid_job_fixture.h"
#include "solve/formulation/evaluator.h"
#include "support/capture.h"

namespace {


std::string layered(const std::string& select, const std::string& surfaces) {
    return "TITLE 'sheets'\nCOORDINATES cartesian3\nSELECT\n" + select +
           "VARIABLES u\nEQUATIONS div(grad(u)) = 0\nEXTRUSION " + surfaces +
           "\nBOUNDARIES\n REGION 1\n  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

// The first live edge of the surface domain whose two joints satisfy the test.
int edge_where(const Domain& surface, const std::function<bool(const DPoint3&)>& test) {
    for (int e = 1; e <= surface.edges.count(); ++e) {
        const Edge& edge = surface.edges[e];
        if ((edge.flags & edge_alive) && test(surface.joints[edge.j1].pos) && test(surface.joints[edge.j2].pos))
            return e;
    }
    return 0;
}

bool on_y0(const DPoint3& p) { return p.y == 0; }
bool on_y1(const DPoint3& p) { return p.y == 1; }
bool on_x0(const DPoint3& p) { return p.x == 0; }
bool on_x1(const DPoint3& p) { return p.x == 1; }

class SheetMeshes : public grid_test::GridJob {};

// NGRID 10 over the unit square between z = 0 and z = x: along y = 0 and y = 1 the
// upper surface rises by 1, so those edges are sqrt(2) long on it and take 14 cells of
// 0.1; the others and every edge of the flat surface take 10. Every upper node lies on
// z = x.
TEST_F(SheetMeshes, EdgeNodesAreLaidOutByTheirLengthOnTheSurface) {
    struct Case {
        int sheet;
        bool (*where)(const DPoint3&);
        int intervals;
    };
    const Case cases[] = {
        {2, on_y0, 14}, {2, on_y1, 14}, {2, on_x0, 10}, {2, on_x1, 10},
        {1, on_y0, 10}, {1, on_y1, 10}, {1, on_x0, 10}, {1, on_x1, 10},
    };
    ASSERT_TRUE(run_job(layered("  NGRID = 10\n  PROXIMITY = OFF\n", "z = 0, x"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        for (const Case& c : cases) {
            const CompMesh& mesh = spec.sheet_mesh(c.sheet);
            const int e = edge_where(spec.sheet_domains[c.sheet], c.where);
            ASSERT_GT(e, 0);
            EXPECT_EQ(mesh.enodelist[e].length() - 1, c.intervals) << "surface " << c.sheet << " edge " << e;
        }
        const CompMesh& upper = spec.sheet_mesh(2);
        for (int n = 1; n <= upper.nnodes; ++n)
            if (upper.nodeflags[n] & NodeFlag::LIVE) {
                EXPECT_NEAR(upper.pos[n].z, upper.pos[n].x, 1e-7 * upper.nodescale[n]) << "node " << n;
            }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// NGRID 2 (cells of 0.5) under z = 0.5x^2 + 0.1: across the edge x = 0 the surface bends
// with radius 1, so its samples get 25 degrees of it, 0.4363; across x = 1 the radius is
// 2 sqrt(2), which allows 1.234 and leaves 0.5. ZCURVATURE 0 turns the limit off.
TEST_F(SheetMeshes, EdgeSizesFollowTheCurvatureOfTheSurfaceAcrossThem) {
    struct Case {
        const char* select;
        bool (*where)(const DPoint3&);
        double size;
    };
    const Case cases[] = {
        {"  NGRID = 2\n", on_x0, 25 * std::numbers::pi / 180},
        {"  NGRID = 2\n", on_x1, 0.5},
        {"  NGRID = 2\n  ZCURVATURE = 0\n", on_x0, 0.5},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(layered(c.select, "z = 0, 0.5*x^2 + 0.1"), [&](PDEData& run) {
            EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
            DomainSpec& spec = *run.parse_link->domain_spec();
            const Domain& upper = spec.sheet_domains[2];
            const int e = edge_where(upper, c.where);
            ASSERT_GT(e, 0);
            const DVector& sizes = upper.edges[e].featuretable.sizes;
            ASSERT_GT(sizes.length(), 0);
            for (int i = 1; i <= sizes.length(); ++i) EXPECT_NEAR(sizes[i], c.size, 1e-4) << c.select << " sample " << i;
        }));
        EXPECT_EQ(grid_test::work_error(), "");
    }
}

// The volume of a layer is its plan area times its thickness: 0.2 and 0.1 for the square
// between z = 0, 0.2 and 0.3, and 1.25 under the slope z = 1 + 0.5x, which the sloped
// triangles' own areas would overstate.
TEST_F(SheetMeshes, LayerVolumesAreThePlanAreasTimesTheThickness) {
    struct Case {
        const char* surfaces;
        std::vector<double> volumes;
    };
    const Case cases[] = {
        {"z = 0, 0.2, 0.3", {0.2, 0.1}},
        {"z = 0, 1 + 0.5*x", {1.25}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(layered("", c.surfaces), [&](PDEData& run) {
            EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
            DomainSpec& spec = *run.parse_link->domain_spec();
            double total = 0;
            for (size_t l = 1; l <= c.volumes.size(); ++l) {
                const double v = spec.layer_volume(static_cast<int>(l), *run.evaluator);
                EXPECT_NEAR(v, c.volumes[l - 1], 1e-12) << c.surfaces << " layer " << l;
                total += v;
            }
            EXPECT_NEAR(run.comp_mesh->total_measure, total, 1e-12) << c.surfaces;
        }));
        EXPECT_EQ(grid_test::work_error(), "");
    }
}

// Under z = 0 and z = x the two surfaces meet along x = 0, which both share as one 3D
// edge. When the cells beside it are split on one surface (as the proximity refinement
// splits them), the second alignment splits the other surface's cells there too and
// moves the new nodes onto their partners: the edge's nodes agree one by one again.
TEST_F(SheetMeshes, TheSecondAlignmentFollowsTheSplitsOfASharedEdge) {
    ASSERT_TRUE(run_job(layered("  NGRID = 4\n  PROXIMITY = OFF\n", "z = 0, x"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        CompMesh& lower = spec.sheet_mesh(1);
        const CompMesh& upper = spec.sheet_mesh(2);
        const int a = edge_where(spec.sheet_domains[1], on_x0), b = edge_where(spec.sheet_domains[2], on_x0);
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        const int before = lower.enodelist[a].length();
        ASSERT_EQ(upper.enodelist[b].length(), before);
        for (int k : {2, 4}) {
            const LVector& A = lower.enodelist[a];
            const int c = lower.common_cell(A[k - 1], A[k]);
            lower.bsplits.reset(2);
            lower.split_cell2(c, lower.local_side2(c, A[k - 1], A[k]), 0, 0);
            lower.one_enodelist(a);
        }
        ASSERT_GT(lower.enodelist[a].length(), before) << "the splits reach the edge";
        spec.align_edges(1);
        const LVector& A = lower.enodelist[a];
        const LVector& B = upper.enodelist[b];
        ASSERT_EQ(A.length(), B.length());
        for (int k = 1; k <= A.length(); ++k) {
            EXPECT_NEAR(lower.pos[A[k]].y, upper.pos[B[k]].y, 1e-9) << "node " << k;
            EXPECT_NEAR(upper.pos[B[k]].z, 0, 1e-9) << "node " << k;
        }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A shared edge whose upper list stops short of its last joint cannot be matched node by
// node: the second alignment names the 3D edge.
TEST_F(SheetMeshes, ASharedEdgeThatCannotBeMatchedIsAnInternalErrorNamingIt) {
    ASSERT_TRUE(run_job(layered("  NGRID = 4\n  PROXIMITY = OFF\n", "z = 0, x"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        const int b = edge_where(spec.sheet_domains[2], on_x0);
        LVector& B = spec.sheet_mesh(2).enodelist[b];
        B.resize(B.length() - 1);
        const int E = spec.sheetedgemap[2][b];
        const std::string raised = test_support::raised_by([&] { spec.align_edges(1); });
        EXPECT_NE(raised.find("Surfaces 1 and 2 do not share the nodes of 3D edge " + std::to_string(E)),
                  std::string::npos)
            << raised;
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A shared edge whose upper list has lost three of its inner nodes (5 against 8) ends
// the first alignment pass with 8 nodes at the same places on both surfaces.
TEST_F(SheetMeshes, TheFirstAlignmentGivesTheShorterListTheNodesOfTheLonger) {
    ASSERT_TRUE(run_job(layered("  NGRID = 7\n  PROXIMITY = OFF\n", "z = 0, x"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        CompMesh& lower = spec.sheet_mesh(1);
        CompMesh& upper = spec.sheet_mesh(2);
        const int a = edge_where(spec.sheet_domains[1], on_x0), b = edge_where(spec.sheet_domains[2], on_x0);
        ASSERT_EQ(lower.enodelist[a].length(), 8);
        LVector& B = upper.enodelist[b];
        ASSERT_EQ(B.length(), 8);
        const int last = B[8];
        B.resize(4);
        B.push(last);
        spec.align_edges(1, true);
        const LVector& A = lower.enodelist[a];
        ASSERT_EQ(B.length(), 8);
        for (int k = 1; k <= 8; ++k) {
            EXPECT_NEAR(lower.pos[A[k]].x, upper.pos[B[k]].x, 1e-12) << k;
            EXPECT_NEAR(lower.pos[A[k]].y, upper.pos[B[k]].y, 1e-12) << k;
            EXPECT_NEAR(lower.pos[A[k]].z, upper.pos[B[k]].z, 1e-12) << k;
        }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// With ALIGN_MESH every edge of the upper surface follows its edge below: the two take
// their smallest sizes from each other whatever the distance, and the upper surface's
// cells are copies of the lower ones lifted onto it.
TEST_F(SheetMeshes, AnEdgeThatFollowsTheOneBelowSharesItsSmallestSizes) {
    ASSERT_TRUE(run_job(layered("  NGRID = 6\n  ALIGN_MESH\n", "z = 0, 0.5"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        const Domain& lower = spec.sheet_domains[1];
        const Domain& upper = spec.sheet_domains[2];
        int pairs = 0;
        for (int b = 1; b <= upper.edges.count(); ++b) {
            const Edge& eb = upper.edges[b];
            if (!(eb.flags & edge_alive)) continue;
            ASSERT_GT(eb.below, 0) << "edge " << b;
            const Edge& ea = lower.edges[eb.below];
            double smallest_a = 1e300, smallest_b = 1e300;
            for (double s : ea.featuretable.sizes) smallest_a = std::min(smallest_a, s);
            for (double s : eb.featuretable.sizes) smallest_b = std::min(smallest_b, s);
            for (double s : ea.featuretable.sizes) EXPECT_LE(s, smallest_b) << "edge " << b;
            for (double s : eb.featuretable.sizes) EXPECT_LE(s, smallest_a) << "edge " << b;
            ++pairs;
        }
        EXPECT_EQ(pairs, 4);
        const CompMesh& bottom = spec.sheet_mesh(1);
        const CompMesh& top = spec.sheet_mesh(2);
        EXPECT_EQ(top.live_cells(), bottom.live_cells());
        EXPECT_EQ(top.live_nodes(), bottom.live_nodes());
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// Under ALIGN_MESH the upper surface copies the cells of the one below through the edges
// it takes from below. A copied edge whose node list no longer matches its edge below,
// or a border edge that takes nothing from below (its nodes unmapped), leaves a cell
// without its nodes: "Boundary Mismatch". The grid stage builds the lists alike, so the
// test meshes the upper surface again from its edge nodes with one of them spoiled.
TEST_F(SheetMeshes, AnAlignedSurfaceWhoseEdgesDoNotMatchTheOnesBelowIsABoundaryMismatch) {
    struct Case {
        const char* what;
        void (*spoil)(Domain& upper, CompMesh& mesh, int edge);
    };
    const Case cases[] = {
        {"a node dropped from a copied edge",
         [](Domain&, CompMesh& mesh, int e) {
             LVector& list = mesh.enodelist[e];
             const int last = list[list.length()];
             list.resize(list.length() - 2);
             list.push(last);
         }},
        {"an edge that no longer takes the nodes below", [](Domain& upper, CompMesh&, int e) { upper.edges[e].below = 0; }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(layered("  NGRID = 6\n  ALIGN_MESH\n", "z = 0, 0.5"), [&](PDEData& run) {
            EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
            DomainSpec& spec = *run.parse_link->domain_spec();
            Domain& upper = spec.sheet_domains[2];
            CompMesh mesh(run.context_slot, true, false);
            mesh.domain = &upper;
            mesh.layered = &spec;
            mesh.sheet_below = &spec.sheet_mesh(1);
            mesh.set_basis(2, 1, 1);
            mesh.default_spacing = upper.max_cell;
            mesh.assign_joint_nodes();
            mesh.grid_edges(2, *run.evaluator);
            const int e = edge_where(upper, on_y0);
            ASSERT_GT(e, 0) << c.what;
            ASSERT_GT(upper.edges[e].below, 0) << c.what;
            ASSERT_GT(mesh.enodelist[e].length(), 3) << c.what;
            c.spoil(upper, mesh, e);
            const std::string raised = test_support::raised_by([&] { mesh.grid_surface(2, *run.evaluator); });
            EXPECT_NE(raised.find("Boundary Mismatch"), std::string::npos) << c.what << ": " << raised;
        }));
        EXPECT_EQ(grid_test::work_error(), "") << c.what;
    }
}

// The nodes the smoothing moved stay on the curved surface, and no cell turns over.
TEST_F(SheetMeshes, SmoothedNodesStayOnTheirSurfaceAndNoCellTurnsOver) {
    ASSERT_TRUE(run_job(layered("  NGRID = 8\n", "z = 0, 0.5*x^2 + 0.3*y^2 + 0.1"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        const CompMesh& top = run.parse_link->domain_spec()->sheet_mesh(2);
        int interior = 0;
        for (int n = 1; n <= top.nnodes; ++n) {
            if (!(top.nodeflags[n] & NodeFlag::LIVE)) continue;
            const DPoint3& p = top.pos[n];
            EXPECT_NEAR(p.z, 0.5 * p.x * p.x + 0.3 * p.y * p.y + 0.1, 1e-7 * top.nodescale[n]) << "node " << n;
            interior += top.nodekind[n] == NodeKind::Interior;
        }
        EXPECT_GT(interior, 20);
        for (int c = 1; c <= top.ncells; ++c) {
            if (!(top.cellflags[c] & CellFlag::LIVE)) continue;
            const DPoint3 &p = top.pos[top.nodix(c, 1)], &q = top.pos[top.nodix(c, 2)], &r = top.pos[top.nodix(c, 3)];
            EXPECT_GT((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x), 0) << "cell " << c;
        }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// The upper surface z = 0.01 + 5(x - 0.25)^2 bends sharply above the line x = 0.25, where
// it comes within 0.01 of z = 0: its small cells there make the proximity passes lower
// the scales of the flat surface below and split its cells, until no cell is larger
// than 0.866 of its squared mean corner scale.
TEST_F(SheetMeshes, ASurfaceCloseToAFinerOneIsRefinedBelowIt) {
    ASSERT_TRUE(run_job(layered("  NGRID = 10\n", "z = 0, 0.01 + 5*(x - 0.25)^2"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        const CompMesh& lower = run.parse_link->domain_spec()->sheet_mesh(1);
        double near_area = 0, far_area = 0;
        int near_cells = 0, far_cells = 0;
        for (int c = 1; c <= lower.ncells; ++c) {
            if (!(lower.cellflags[c] & CellFlag::LIVE)) continue;
            const DPoint3 &p = lower.pos[lower.nodix(c, 1)], &q = lower.pos[lower.nodix(c, 2)], &r = lower.pos[lower.nodix(c, 3)];
            const double area = 0.5 * ((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
            const double m = (lower.nodescale[lower.nodix(c, 1)] + lower.nodescale[lower.nodix(c, 2)] +
                              lower.nodescale[lower.nodix(c, 3)]) / 3;
            EXPECT_LE(area, 0.866 * m * m) << "cell " << c;
            const double x = (p.x + q.x + r.x) / 3;
            if (std::fabs(x - 0.25) < 0.05) near_area += area, ++near_cells;
            if (x > 0.8) far_area += area, ++far_cells;
        }
        ASSERT_GT(near_cells, 0);
        ASSERT_GT(far_cells, 0);
        EXPECT_LT(near_area / near_cells, 0.5 * far_area / far_cells);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A point beside the upper edge y = 0 of the slope z = x goes onto it; on a vertical
// edge, and in a rotation, nothing is lifted.
TEST_F(SheetMeshes, APointIsLiftedOntoAnEdgeOnItsSurfacePatch) {
    struct Case {
        const char* what;
        std::string text;
        DPoint3 first, second;   // the edge's joints
        bool lifted;
        DPoint3 end;
    };
    const Case cases[] = {
        {"the slope's edge", layered("  PROXIMITY = OFF\n", "z = 0, x"), {0, 0, 0}, {1, 0, 1}, true, {0.5, 0, 0.5}},
        {"a vertical edge", layered("  PROXIMITY = OFF\n", "z = 0, x"), {1, 0, 0}, {1, 0, 1}, false, {0.5, 0.01, 0}},
        {"a rotation",
         "TITLE 'turn'\nCOORDINATES ycylinder3\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\nROTATION phi = 0, 90\n"
         "BOUNDARIES\n REGION 1\n  START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\nEND\n",
         {1, 0, 0}, {2, 0, 0}, false, {0.5, 0.01, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(c.text, [&](PDEData& run) {
            grid_test::grid_stage(run);
            ASSERT_TRUE(run.mesh_domain);
            Domain& D = *run.mesh_domain;
            auto at = [&](int j, const DPoint3& p) {
                const DPoint3& q = D.joints[j].pos;
                return std::fabs(q.x - p.x) + std::fabs(q.y - p.y) + std::fabs(q.z - p.z) < 1e-9;
            };
            int edge = 0;
            for (int e = 1; e <= D.edges.count() && edge == 0; ++e)
                if ((at(D.edges[e].j1, c.first) && at(D.edges[e].j2, c.second)) ||
                    (at(D.edges[e].j1, c.second) && at(D.edges[e].j2, c.first)))
                    edge = e;
            ASSERT_GT(edge, 0) << c.what;
            DPoint3 p{0.5, 0.01, 0};
            EXPECT_EQ(D.lift_to_edge(edge, p, *run.evaluator), c.lifted) << c.what;
            EXPECT_NEAR(p.x, c.end.x, 1e-12) << c.what;
            EXPECT_NEAR(p.y, c.end.y, 1e-12) << c.what;
            EXPECT_NEAR(p.z, c.end.z, 1e-12) << c.what;
        }));
        EXPECT_EQ(grid_test::work_error(), "") << c.what;
    }
}

// Along a vertical edge the point rises with the length; round a turn of a rotation it
// turns about the axis by the length over the radius, at its height.
TEST_F(SheetMeshes, PointsAtALengthRiseUpVerticalEdgesAndTurnRoundTheAxis) {
    struct Case {
        const char* what;
        std::string text;
        int shape;
        DPoint3 start;    // the edge's first joint
        double length;    // along it
        DPoint3 end;
    };
    const double quarter = std::numbers::pi / 4;
    const std::string rotation = "TITLE 'turn'\nCOORDINATES ycylinder3\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\n"
                                 "ROTATION phi = 0, 90\nBOUNDARIES\n REGION 1\n"
                                 "  START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\nEND\n";
    const Case cases[] = {
        {"a vertical edge", layered("  PROXIMITY = OFF\n", "z = 0, 0.2, 0.3"), shape_vline, {1, 0, 0}, 0.05, {1, 0, 0.05}},
        {"a quarter turn of radius 1", rotation, shape_arc3, {1, 0, 0}, quarter, {std::cos(quarter), 0, std::sin(quarter)}},
        {"a quarter turn of radius 2", rotation, shape_arc3, {2, 1, 0}, quarter, {2 * std::cos(quarter / 2), 1, 2 * std::sin(quarter / 2)}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(c.text, [&](PDEData& run) {
            grid_test::grid_stage(run);
            ASSERT_TRUE(run.mesh_domain);
            const Domain& D = *run.mesh_domain;
            int edge = 0;
            for (int e = 1; e <= D.edges.count() && edge == 0; ++e) {
                const DPoint3& p = D.joints[D.edges[e].j1].pos;
                if (D.edges[e].shape == c.shape && std::fabs(p.x - c.start.x) + std::fabs(p.y - c.start.y) +
                                                           std::fabs(p.z - c.start.z) < 1e-9)
                    edge = e;
            }
            ASSERT_GT(edge, 0) << c.what;
            DPoint3 p;
            D.edges[edge].point_at_length3(p, c.length);
            EXPECT_NEAR(p.x, c.end.x, 1e-12) << c.what;
            EXPECT_NEAR(p.y, c.end.y, 1e-12) << c.what;
            EXPECT_NEAR(p.z, c.end.z, 1e-12) << c.what;
        }));
        EXPECT_EQ(grid_test::work_error(), "") << c.what;
    }
}

}  // namespace
