// The volume nodes of a layered domain, through the grid stage of a job: the surface
// nodes copied in, the edge node lists in order from their first joint to their second,
// and the graded nodes and feature tables of the vertical edges. The stage is stopped
// before the layers are filled, while the surface and wall meshes are there to read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "grid_job_fixture.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {


std::string box(const std::string& select, const std::string& surfaces) {
    return "TITLE 'layers'\nCOORDINATES cartesian3\nSELECT\n" + select +
           "VARIABLES u\nEQUATIONS div(grad(u)) = 0\nEXTRUSION " + surfaces +
           "\nBOUNDARIES\n REGION 1\n  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

std::vector<int> vertical_edges(const Domain& D) {
    std::vector<int> found;
    for (int e = 1; e <= D.edges.count(); ++e)
        if ((D.edges[e].flags & edge_alive) && D.edges[e].shape == shape_vline) found.push_back(e);
    return found;
}

// The list's nodes back to the joint nodes of the edge: the first and the last.
void keep_joint_nodes(CompMesh& volume, int v) {
    LVector& list = volume.enodelist[v];
    const int first = list[1], last = list[list.length()];
    list.resize(0);
    list.push(first);
    list.push(last);
}

class LayerNodes : public grid_test::GridJob {};

// NGRID 6 over the unit box: every vertical edge is 1 long with scales of 1/6 at its
// ends, a trapezoid count of exactly 6, so 5 interior nodes evenly spaced. Every edge's
// list runs from its first joint's node to its second's, and every surface node has a
// volume node of its own at its place (the two surfaces share none).
TEST_F(LayerNodes, TheUnitBoxGetsItsSurfaceNodesAndGradedVerticalEdges) {
    ASSERT_TRUE(run_job(box("  NGRID = 6\n", "z = 0, 1"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        CompMesh& volume = *run.comp_mesh;
        const Domain& D = *volume.domain;
        const std::vector<int> verticals = vertical_edges(D);
        ASSERT_EQ(verticals.size(), 4u);
        for (int v : verticals) {
            const LVector& list = volume.enodelist[v];
            ASSERT_EQ(list.length(), 7) << "edge " << v;
            for (int k = 2; k <= 6; ++k) {
                EXPECT_EQ(volume.nodekind[list[k]], NodeKind::Edge);
                EXPECT_EQ(volume.nbdid[list[k]], v);
                EXPECT_NEAR(volume.pos[list[k]].z, (k - 1) / 6.0, 1e-12) << "edge " << v << " node " << k;
            }
        }
        for (int e = 1; e <= D.edges.count(); ++e) {
            const LVector& list = volume.enodelist[e];
            if (!(D.edges[e].flags & edge_alive) || list.length() == 0) continue;
            EXPECT_EQ(volume.nbdid[list[1]], D.edges[e].j1) << "edge " << e;
            EXPECT_EQ(volume.nbdid[list[list.length()]], D.edges[e].j2) << "edge " << e;
        }
        int copied = 0;
        for (int s = 1; s <= 2; ++s) {
            const CompMesh& sheet = spec.sheet_mesh(s);
            for (int i = 1; i <= sheet.nnodes; ++i) {
                if (!(sheet.nodeflags[i] & NodeFlag::LIVE)) continue;
                ++copied;
                const int n = sheet.nodeassign[i];
                ASSERT_GT(n, 0);
                EXPECT_EQ(volume.pos[n].x, sheet.pos[i].x);
                EXPECT_EQ(volume.pos[n].z, sheet.pos[i].z);
            }
        }
        EXPECT_EQ(volume.nnodes, copied + 4 * 5);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A layer 0.01 thick under scales of 1/6: its vertical edges still get 32 samples and
// no interior node.
TEST_F(LayerNodes, AVerticalEdgeShorterThanItsEndScalesHasThirtyTwoSamplesAndNoNode) {
    ASSERT_TRUE(run_job(box("  NGRID = 6\n  PROXIMITY = OFF\n", "z = 0, 0.01"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        const CompMesh& volume = *run.comp_mesh;
        for (int v : vertical_edges(*volume.domain)) {
            EXPECT_EQ(volume.domain->edges[v].featuretable.sizes.length(), 32) << "edge " << v;
            EXPECT_EQ(volume.enodelist[v].length(), 2) << "edge " << v;
        }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// End scales 0.1 and 1 on an edge of length 1 with GROW2D 0.3 and a base of 10: the
// size at arc length E is the growth from the nearer end, min(0.1 + 0.3E, 1 + 0.3(1 - E)).
TEST_F(LayerNodes, AVerticalEdgeTableGrowsFromTheScalesAtItsEnds) {
    ASSERT_TRUE(run_job(box("  NGRID = 6\n  GROW2D = 0.3\n", "z = 0, 1"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        CompMesh& volume = *run.comp_mesh;
        const int v = vertical_edges(*volume.domain).front();
        const Edge& edge = volume.domain->edges[v];
        volume.nodescale[volume.jnodelist[edge.j1][1]] = 0.1;
        volume.nodescale[volume.jnodelist[edge.j2][1]] = 1;
        spec.vedge_scale(volume, v, *run.evaluator, 10);
        const FeatureTable& t = edge.featuretable;
        ASSERT_EQ(t.sizes.length(), 32);
        EXPECT_EQ(t.distances[1], 0);
        EXPECT_DOUBLE_EQ(t.distances[32], 1);
        for (int i = 1; i <= 32; ++i) {
            const double E = t.distances[i];
            EXPECT_DOUBLE_EQ(t.sizes[i], std::min(0.1 + 0.3 * E, 1 + 0.3 * (1 - E))) << "sample " << i;
            EXPECT_NEAR(t.points[i].z, E, 1e-15);
        }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A table of two samples, 1 apart with equal sizes, counts 1/size cells: halves go up.
TEST_F(LayerNodes, TheTrapezoidCountRoundsToTheNearestIntervalCount) {
    struct Case {
        double count;
        int intervals;
    };
    const Case cases[] = {{2.5, 3}, {2.49, 2}, {0.3, 1}, {6, 6}};
    ASSERT_TRUE(run_job(box("  NGRID = 6\n", "z = 0, 1"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        CompMesh& volume = *run.comp_mesh;
        const int v = vertical_edges(*volume.domain).front();
        FeatureTable& t = volume.domain->edges[v].featuretable;
        for (const Case& c : cases) {
            keep_joint_nodes(volume, v);
            t.distances.resize(0);
            t.sizes.resize(0);
            t.points.resize(0);
            for (double d : {0.0, 1.0}) {
                t.distances.push(d);
                t.sizes.push(1 / c.count);
                t.points.push(DPoint3{0, 0, d});
            }
            spec.grid_vedge(volume, v);
            const LVector& list = volume.enodelist[v];
            ASSERT_EQ(list.length(), c.intervals + 1) << "count " << c.count;
            for (int k = 2; k <= c.intervals; ++k)
                EXPECT_NEAR(volume.pos[list[k]].z - volume.pos[list[k - 1]].z, 1.0 / c.intervals, 1e-12)
                    << "count " << c.count << " node " << k;
        }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// The graded tables of the layer have settled: another sweep changes no scale by more
// than 0.01 of its edge's length. Raising a table to 1 is undone by the next sweep,
// which reports the largest drop: at the ends, to the surface edges' 1/6.
TEST_F(LayerNodes, TheVerticalEdgeMixStopsWhenASweepChangesNoScaleMuch) {
    ASSERT_TRUE(run_job(box("  NGRID = 6\n", "z = 0, 1"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        CompMesh& volume = *run.comp_mesh;
        const std::vector<int> verticals = vertical_edges(*volume.domain);
        for (int v : verticals) EXPECT_LE(spec.mix_vedge_scale(volume, v), 0.01) << "edge " << v;
        const int v = verticals.front();
        FeatureTable& t = volume.domain->edges[v].featuretable;
        for (int i = 1; i <= t.sizes.length(); ++i) t.sizes[i] = 1;
        EXPECT_NEAR(spec.mix_vedge_scale(volume, v), 5.0 / 6, 1e-12);
        EXPECT_NEAR(t.sizes[1], 1.0 / 6, 1e-12);
        EXPECT_NEAR(t.sizes[t.sizes.length()], 1.0 / 6, 1e-12);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// Copying a surface again finds the earlier copy of every node; a node without
// triangles is looked for within its own scale, so it is a node of its own and not
// the volume's first node.
TEST_F(LayerNodes, ASurfaceNodeWithoutTrianglesMergesOnlyAtItsOwnPlace) {
    ASSERT_TRUE(run_job(box("  NGRID = 6\n", "z = 0, 1"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        CompMesh& volume = *run.comp_mesh;
        CompMesh& upper = spec.sheet_mesh(2);
        std::vector<int> first_copies(upper.nnodes + 1);
        for (int i = 1; i <= upper.nnodes; ++i) first_copies[i] = upper.nodeassign[i];
        const int lone = upper.new_node(DPoint3{0.25, 0.25, 0.5}, 0);
        upper.nodekind[lone] = NodeKind::Edge;
        upper.nodescale[lone] = 0.1;
        const int before = volume.nnodes;
        spec.copy_surface_nodes(volume, 2);
        for (int i = 1; i < lone; ++i)
            if (upper.nodeflags[i] & NodeFlag::LIVE) {
                EXPECT_EQ(upper.nodeassign[i], first_copies[i]) << "node " << i;
            }
        EXPECT_EQ(upper.nodeassign[lone], before + 1);
        EXPECT_EQ(volume.nnodes, before + 1);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// The quarter disk of radius 1 between z = 0 and z = 1 at NGRID 6.
const char* const kQuarterDisk =
    "TITLE 'quarter'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 6\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\n"
    "EXTRUSION z = 0, 1\nBOUNDARIES\n REGION 1\n  START(0,0) LINE TO (1,0) ARC(CENTER=0,0) ANGLE=90 LINE TO "
    "CLOSE\nEND\n";

// A quarter disk between z = 0 and z = 1: the traced path of the bottom arc from (1,0)
// to (0,1) has its eight points on the circle, and the point halfway along it by
// length lies at 45 degrees, on the path between its fourth and fifth points.
TEST_F(LayerNodes, TheMidpointOfACurvedEdgeIsHalfwayAlongItsTracedPath) {
    ASSERT_TRUE(run_job(kQuarterDisk, [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        CompMesh& volume = *run.comp_mesh;
        const Domain& D = *volume.domain;
        int arc = 0;
        for (int e = 1; e <= D.edges.count() && !arc; ++e)
            if (D.edges[e].shape == shape_arc && D.joints[D.edges[e].j1].pos.z == 0) arc = e;
        ASSERT_GT(arc, 0);
        const LVector& list = volume.enodelist[arc];
        const int a = list[1], b = list[list.length()];
        DVector dist;
        DPoint3Vector px;
        DPoint3 out;
        volume.push_to_edge_3d(out, a, b, arc, dist, px, *run.evaluator);
        ASSERT_EQ(px.length(), 8);
        for (int k = 1; k <= 8; ++k) {
            EXPECT_NEAR(std::hypot(px[k].x, px[k].y), 1, 1e-9) << "point " << k;
            EXPECT_NEAR(px[k].z, 0, 1e-12) << "point " << k;
            if (k > 1) { EXPECT_GT(dist[k], dist[k - 1]); }
        }
        // By symmetry half the length falls midway between the fourth and fifth points.
        EXPECT_NEAR(out.x, (px[4].x + px[5].x) / 2, 1e-12);
        EXPECT_NEAR(out.y, (px[4].y + px[5].y) / 2, 1e-12);
        EXPECT_NEAR(std::atan2(out.y, out.x), std::atan2(1, 1), 1e-12);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// Each wall of the unit box at NGRID 6 gets a triangle mesh of its own: its 24 border
// nodes are the volume nodes of its four edges, its triangles cover its unit area and
// all face the same way across the wall.
TEST_F(LayerNodes, EachWallOfTheBoxGetsATriangleMeshOnItsEdgeNodes) {
    ASSERT_TRUE(run_job(box("  NGRID = 6\n", "z = 0, 1"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        const CompMesh& volume = *run.comp_mesh;
        const Domain& D = *volume.domain;
        int walls = 0;
        for (int f = 1; f <= D.faces.count(); ++f) {
            const Face& face = D.faces[f];
            if (face.shape != face_sidewall || !face.alive) continue;
            ++walls;
            ASSERT_NE(face.mesh, nullptr) << "face " << f;
            const CompMesh& wall = *face.mesh;
            int border = 0;
            for (int m = 1; m <= wall.nnodes; ++m) {
                if (!(wall.nodeflags[m] & NodeFlag::LIVE) || wall.nodekind[m] == NodeKind::Interior) continue;
                ++border;
                const LVector& list = wall.nodekind[m] == NodeKind::Joint ? volume.jnodelist[wall.nbdid[m]]
                                                                          : volume.enodelist[wall.nbdid[m]];
                bool found = false;
                for (int n : list) found = found || distance(volume.pos[n], wall.pos[m]) == 0;
                EXPECT_TRUE(found) << "face " << f << " node " << m;
            }
            EXPECT_EQ(border, 24) << "face " << f;
            double area = 0;
            DPoint3 facing{};
            for (int c = 1; c <= wall.ncells; ++c) {
                if (!(wall.cellflags[c] & CellFlag::LIVE)) continue;
                const DPoint3 &a = wall.pos[wall.nodix(c, 1)], &b = wall.pos[wall.nodix(c, 2)],
                              &d = wall.pos[wall.nodix(c, 3)];
                const DPoint3 n = cross(sub(b, a), sub(d, a));
                area += norm(n) / 2;
                if (norm(facing) == 0) facing = n;
                EXPECT_GT(dot(n, facing), 0) << "face " << f << " cell " << c;
            }
            EXPECT_NEAR(area, 1, 1e-12) << "face " << f;
            DPoint3 gradient;
            run.evaluator->eval_vec_root_p(gradient, face.gradient_fn, DPoint3{0.5, 0.5, 0.5});
            EXPECT_GT(dot(facing, gradient), 0) << "face " << f << ": the triangles turn about the wall's gradient";
        }
        EXPECT_EQ(walls, 4);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A cell size that grows away from the plan line y = 1, 0.02 + 2 (1 - y), is taken where
// the wall's points stand, not where the wall is laid flat for its front: on the wall
// over that line every triangle is as small as its edges' cells (0.02), where the flat
// coordinates would put y = z there and let the triangles grow towards the middle.
TEST_F(LayerNodes, AWallsCellSizeIsTakenWhereItsPointsStand) {
    const std::string text = "TITLE 'layers'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 4\nVARIABLES u\n"
                             "EQUATIONS div(grad(u)) = 0\nEXTRUSION z = 0, 1\nBOUNDARIES\n REGION 1\n"
                             "  MESH_SPACING = 0.02 + 2*(1-y)\n  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    ASSERT_TRUE(run_job(text, [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        const Domain& D = *run.comp_mesh->domain;
        int walls = 0;
        for (int f = 1; f <= D.faces.count(); ++f) {
            const Face& face = D.faces[f];
            if (face.shape != face_sidewall || !face.alive || !face.mesh) continue;
            const CompMesh& wall = *face.mesh;
            bool far_side = true;
            for (int m = 1; m <= wall.nnodes; ++m) far_side = far_side && std::fabs(wall.pos[m].y - 1) < 1e-9;
            if (!far_side) continue;
            ++walls;
            double largest = 0;
            for (int c = 1; c <= wall.ncells; ++c) {
                if (!(wall.cellflags[c] & CellFlag::LIVE)) continue;
                const DPoint3 &a = wall.pos[wall.nodix(c, 1)], &b = wall.pos[wall.nodix(c, 2)],
                              &d = wall.pos[wall.nodix(c, 3)];
                largest = std::max(largest, norm(cross(sub(b, a), sub(d, a))) / 2);
            }
            // Twice the area of the equilateral triangle of side 0.02.
            EXPECT_LT(largest, 2 * 0.433 * 0.02 * 0.02) << "face " << f;
        }
        EXPECT_EQ(walls, 1);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// The curved wall of a quarter disk: every node of its mesh lies on the cylinder.
TEST_F(LayerNodes, TheMeshOfACurvedWallLiesOnTheWall) {
    ASSERT_TRUE(run_job(kQuarterDisk, [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        const Domain& D = *run.comp_mesh->domain;
        int curved = 0;
        for (int f = 1; f <= D.faces.count(); ++f) {
            const Face& face = D.faces[f];
            if (face.shape != face_sidewall || !face.alive || !face.curve) continue;
            ++curved;
            ASSERT_NE(face.mesh, nullptr);
            const CompMesh& wall = *face.mesh;
            int inside = 0;
            for (int m = 1; m <= wall.nnodes; ++m) {
                if (!(wall.nodeflags[m] & NodeFlag::LIVE)) continue;
                if (wall.nodekind[m] == NodeKind::Interior) ++inside;
                EXPECT_NEAR(std::hypot(wall.pos[m].x, wall.pos[m].y), 1, 1e-6) << "node " << m;
            }
            EXPECT_GT(inside, 0);
        }
        EXPECT_EQ(curved, 1);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

}  // namespace
