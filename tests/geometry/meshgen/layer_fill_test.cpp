// The volume mesh of a layered domain, through the grid stage of a job: every ordinary
// region of every layer filled with tetrahedra over its bounding shell, the mesh
// finished with sides and legs, and the extra nodes of fixed points inserted into the
// filled layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>

#include "baselib/numerics/point_math.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "front_shell_fixtures.h"
#include "grid_job_fixture.h"
#include "support/file_text.h"

using namespace point_math;

namespace {

std::string layered(const std::string& select, const std::string& surfaces, const std::string& boundaries) {
    return "TITLE 'layers'\nCOORDINATES cartesian3\nSELECT\n" + select +
           "VARIABLES u\nEQUATIONS div(grad(u)) = 0\nEXTRUSION " + surfaces + "\nBOUNDARIES\n" + boundaries + "END\n";
}

const char* const kUnitSquare = " REGION 1\n  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

bool live_cell(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

double straight_volume(const CompMesh& mesh, int c) {
    return CoreMesh::tet_volume(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                                mesh.pos[mesh.nodix(c, 4)]);
}

class LayerFill : public grid_test::GridJob {};

// The unit box at NGRID 6: the cells fill it exactly and none is inverted, the mesh
// passes the full check, and every boundary face of a cell lies on one of the box's six
// faces, all six taken.
TEST_F(LayerFill, TheUnitBoxIsFilledByUprightCellsBoundedByItsSixFaces) {
    ASSERT_TRUE(run_job(layered("  NGRID = 6\n", "z = 0, 1", kUnitSquare), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        CompMesh& mesh = *run.comp_mesh;
        ASSERT_EQ(mesh.dim, 3);
        double volume = 0;
        int cells = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live_cell(mesh, c)) continue;
            ++cells;
            const double v = straight_volume(mesh, c);
            EXPECT_GT(v, 0) << "cell " << c;
            volume += v;
        }
        EXPECT_GT(cells, 6 * 6 * 6);
        EXPECT_NEAR(volume, 1, 1e-12);
        EXPECT_EQ(mesh.check_mesh("GRID_3D", 319), nullptr);
        const Domain& D = *mesh.domain;
        ASSERT_EQ(D.faces.count(), 6);
        std::set<int> faces;
        for (int s = 1; s <= mesh.nsides; ++s) {
            if (mesh.sidecells(s, 1) == 0 || mesh.sidecells(s, 2) != 0) continue;
            EXPECT_EQ(mesh.sidekind[s], NodeKind::Face) << "side " << s;
            EXPECT_GE(mesh.sbdid[s], 1) << "side " << s;
            EXPECT_LE(mesh.sbdid[s], 6) << "side " << s;
            faces.insert(mesh.sbdid[s]);
        }
        EXPECT_EQ(faces.size(), 6u);
        // The edge node lists of the finished mesh run from the first joint to the second,
        // the vertical edges with their five graded nodes between.
        for (int e = 1; e <= D.edges.count(); ++e) {
            const LVector& list = mesh.enodelist[e];
            if (!(D.edges[e].flags & edge_alive)) continue;
            ASSERT_GE(list.length(), 2) << "edge " << e;
            EXPECT_EQ(mesh.nbdid[list[1]], D.edges[e].j1) << "edge " << e;
            EXPECT_EQ(mesh.nbdid[list[list.length()]], D.edges[e].j2) << "edge " << e;
            if (D.edges[e].shape == shape_vline) { EXPECT_EQ(list.length(), 7) << "edge " << e; }
        }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// The legs keep their reference nodes at every order, so that the two cells of a leg
// agree on its direction when a later stage raises the order.
TEST_F(LayerFill, TheLegsKeepTheirReferenceNodesAtEveryOrder) {
    for (const char* order : {"1", "2"}) {
        ASSERT_TRUE(run_job(layered(std::string("  NGRID = 4\n  ORDER = ") + order + "\n", "z = 0, 1", kUnitSquare),
                            [&](PDEData& run) {
                                ASSERT_EQ(grid_test::grid_stage(run), "");
                                const CompMesh& mesh = *run.comp_mesh;
                                EXPECT_TRUE(mesh.validlegrefs) << "order " << order;
                                ASSERT_GE(mesh.lrefnode.length(), mesh.nlegs) << "order " << order;
                                for (int c = 1; c <= mesh.ncells; ++c) {
                                    if (!live_cell(mesh, c)) continue;
                                    for (int k = 1; k <= 6; ++k) {
                                        int p = 0, q = 0;
                                        mesh.cell_leg_vertices(p, q, c, k);
                                        const int ref = mesh.lrefnode[mesh.legix(c, k)];
                                        EXPECT_TRUE(ref == p || ref == q) << "order " << order << " cell " << c;
                                    }
                                }
                            }));
        EXPECT_EQ(grid_test::work_error(), "") << "order " << order;
    }
}

// Three surfaces over the unit square: both layers are filled, half the box each, and
// they meet on the middle surface's nodes (the full check links every face inside).
TEST_F(LayerFill, EachLayerOfAStackIsFilledAndTheLayersShareTheSurfaceBetween) {
    ASSERT_TRUE(run_job(layered("  NGRID = 6\n", "z = 0, 0.5, 1", kUnitSquare), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        CompMesh& mesh = *run.comp_mesh;
        double volume[3] = {};
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live_cell(mesh, c)) continue;
            ASSERT_GE(mesh.cellreg[c], 1);
            ASSERT_LE(mesh.cellreg[c], 2);
            volume[mesh.cellreg[c]] += straight_volume(mesh, c);
        }
        EXPECT_NEAR(volume[1], 0.5, 1e-12);
        EXPECT_NEAR(volume[2], 0.5, 1e-12);
        EXPECT_EQ(mesh.check_mesh("GRID_3D", 319), nullptr);
        int between = 0;
        for (int s = 1; s <= mesh.nsides; ++s) {
            if (mesh.sidecells(s, 1) == 0 || mesh.sidecells(s, 2) == 0) continue;
            const int a = mesh.sidecells(s, 1), b = mesh.sidecells(s, 2);
            if (mesh.cellreg[a] != mesh.cellreg[b]) ++between;
        }
        EXPECT_GT(between, 0);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A generated mesh left with an inverted cell is refused as a failed generation, the
// check's report in the debug file.
TEST_F(LayerFill, AMeshLeftWithAnInvertedCellFailsItsGeneration) {
    ASSERT_TRUE(run_job(layered("  NGRID = 4\n", "z = 0, 1", kUnitSquare), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        CompMesh& mesh = *run.comp_mesh;
        int c = 1;
        while (!live_cell(mesh, c)) ++c;
        std::swap(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)]);
        mesh.check_generated_3d();
    }));
    EXPECT_EQ(grid_test::work_error(), "Mesh Generation Failed");
    const std::string debug = test_support::read_file(folder_.path("job_output/job_debug.txt"));
    EXPECT_NE(debug.find("Cells Are Inverted!"), std::string::npos) << debug.substr(0, 2000);
}

// A chip on a plate: the lower layer is plate and chip side by side, the upper layer
// holds the chip alone and is void around it. The regions beside each other meet on
// their shared wall, the layers on the surface between, and the void gets no cell.
TEST_F(LayerFill, RegionsBesideEachOtherMeetOnTheirWallAndAVoidGetsNoCells) {
    const std::string chip =
        " REGION 'plate'\n  LAYER 2 VOID\n  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        " REGION 'chip'\n  START(0.35,0.35) LINE TO (0.65,0.35) TO (0.65,0.65) TO (0.35,0.65) TO CLOSE\n";
    ASSERT_TRUE(run_job(layered("  NGRID = 8\n", "z = 0, 0.2, 0.3", chip), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        CompMesh& mesh = *run.comp_mesh;
        double volume = 0, chip_top = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live_cell(mesh, c)) continue;
            const double v = straight_volume(mesh, c);
            EXPECT_GT(v, 0) << "cell " << c;
            volume += v;
            DPoint3 centre{};
            for (int k = 1; k <= 4; ++k) centre = add(centre, scaled(mesh.pos[mesh.nodix(c, k)], 0.25));
            if (centre.z < 0.2) continue;
            EXPECT_TRUE(centre.x > 0.35 && centre.x < 0.65 && centre.y > 0.35 && centre.y < 0.65)
                << "cell " << c << " in the void at (" << centre.x << "," << centre.y << "," << centre.z << ")";
            chip_top += v;
        }
        EXPECT_NEAR(volume, 0.2 + 0.3 * 0.3 * 0.1, 1e-12);
        EXPECT_NEAR(chip_top, 0.3 * 0.3 * 0.1, 1e-12);
        EXPECT_EQ(mesh.check_mesh("GRID_3D", 319), nullptr);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A unit disk between z = 0 and z = 1 at order 2 with CURVEGRID: the bulge of every
// level leg on the wall puts its midpoint onto the cylinder (on the traced path of a
// circle edge, twenty times nearer the circle than the chord's midpoint), and the curved
// cells hold
// the cylinder's volume ten times better than their straight forms (a 20-gon section
// alone loses 1.6 %).
TEST_F(LayerFill, CurvedWallLegsBulgeOntoTheCylinder) {
    const std::string disk = " REGION 1\n  START(1,0) ARC(CENTER=0,0) ANGLE=360\n";
    ASSERT_TRUE(run_job(layered("  NGRID = 6\n  ORDER = 2\n  CURVEGRID = ON\n", "z = 0, 1", disk), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        CompMesh& mesh = *run.comp_mesh;
        ASSERT_GT(mesh.gorder, 1);
        double straight = 0, curved = 0;
        int on_wall = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live_cell(mesh, c)) continue;
            straight += straight_volume(mesh, c);
            Element& element = mesh.scratch_element();
            mesh.load_element(element, c);
            curved += element.cell_area(3);
            for (int k = 1; k <= 6; ++k) {
                const int leg = mesh.legix(c, k);
                int p = 0, q = 0;
                mesh.cell_leg_vertices(p, q, c, k);
                const bool wall = std::fabs(std::hypot(mesh.pos[p].x, mesh.pos[p].y) - 1) < 1e-9 &&
                                  std::fabs(std::hypot(mesh.pos[q].x, mesh.pos[q].y) - 1) < 1e-9 &&
                                  std::fabs(mesh.pos[p].z - mesh.pos[q].z) < 1e-9;
                if (!wall) continue;
                ++on_wall;
                const DPoint3 chord = scaled(add(mesh.pos[p], mesh.pos[q]), 0.5);
                const DPoint3 middle = add(chord, mesh.bulge[leg]);
                EXPECT_LT(std::fabs(std::hypot(middle.x, middle.y) - 1) * 20, 1 - std::hypot(chord.x, chord.y))
                    << "leg " << leg;
            }
        }
        EXPECT_GT(on_wall, 0);
        const double exact = std::numbers::pi;
        EXPECT_GT(std::fabs(straight - exact), 0.01 * exact);
        EXPECT_LT(std::fabs(curved - exact) * 10, std::fabs(straight - exact))
            << "straight " << straight << " curved " << curved;
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// The ring section 1 <= r <= 2, 0 <= y <= 1 of a YCYLINDER turned about the y axis by a
// quarter, a half (two layers) and a full turn (three layers, the last one closing on
// the first surface; at NGRID 10, 14 and 18: at 14 and 18 walls laid flat by projection
// crowded their nodes towards their ends, and a sliver of the outer cylinder inverted a
// curved cell): the cells are upright and pass the full check, the only free
// faces of a full turn lie on its two cylinders and two end planes, and the curved
// cells hold the volume (2^2 - 1^2) / 2 x angle ten times better than their straight
// forms (which are off by the chords of the cylinders). A full ring's two cylinders
// lose and gain by their chords alike, so its straight form comes near the volume by
// chance: the full turn's curved error is judged by its order from NGRID 10 to 18
// instead (a quadratic arc misses a circle's area by h^4; an order of 3 or more shows
// the bulges follow the cylinders). A NODE POINT of the plan stands
// as an arc about the axis, walked joint to joint along its legs.
TEST_F(LayerFill, ARevolutionIsFilledBetweenItsTurnedSurfaces) {
    struct Case {
        const char* turn;
        const char* ngrid;
        double angle;
        const char* point;
        bool by_order = false;   // judged by the order of its error, not against its straight form
    };
    const Case cases[] = {
        {"phi = 0, 90", "6", std::numbers::pi / 2, ""},
        {"phi = 0, 90, 180", "6", std::numbers::pi, ""},
        {"phi = 0, 360", "10", 2 * std::numbers::pi, "", true},
        {"phi = 0, 360", "14", 2 * std::numbers::pi, "", true},
        {"phi = 0, 360", "18", 2 * std::numbers::pi, "", true},
        {"phi = 0, 90", "6", std::numbers::pi / 2, "  NODE POINT (1.5,0.5)\n"},
    };
    std::map<int, double> full_turn_error;   // by NGRID
    for (const Case& c : cases) {
        const std::string text = std::string("TITLE 'turn'\nCOORDINATES ycylinder3\nSELECT\n  NGRID = ") + c.ngrid + "\n" +
                                 "VARIABLES u\nEQUATIONS div(grad(u)) = 0\nROTATION " + c.turn +
                                 "\nBOUNDARIES\n REGION 1\n  START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n" +
                                 c.point + "END\n";
        ASSERT_TRUE(run_job(text, [&](PDEData& run) {
            ASSERT_EQ(grid_test::grid_stage(run), "") << c.turn << c.point;
            CompMesh& mesh = *run.comp_mesh;
            ASSERT_GT(mesh.gorder, 1) << c.turn;
            EXPECT_EQ(mesh.check_mesh("GRID_3D", 319), nullptr) << c.turn;
            auto on_shell = [&](int n) {
                const DPoint3& p = mesh.pos[n];
                const double r = std::hypot(p.x, p.z);
                return std::fabs(r - 1) < 1e-9 || std::fabs(r - 2) < 1e-9 || std::fabs(p.y) < 1e-9 ||
                       std::fabs(p.y - 1) < 1e-9;
            };
            // The widest angle of a boundary triangle on the two cylinders (walls laid
            // flat by projection grew triangles of 160 degrees and more there).
            double widest = 0;
            auto widen = [&](int p, int q, int r) {
                const int corner[3] = {p, q, r};
                for (int i = 0; i < 3; ++i) {
                    const DPoint3 u = sub(mesh.pos[corner[(i + 1) % 3]], mesh.pos[corner[i]]);
                    const DPoint3 v = sub(mesh.pos[corner[(i + 2) % 3]], mesh.pos[corner[i]]);
                    widest = std::max(widest, std::acos(dot(u, v) / (norm(u) * norm(v))) * 180 / std::numbers::pi);
                }
            };
            double straight = 0, curved = 0;
            for (int k = 1; k <= mesh.ncells; ++k) {
                if (!live_cell(mesh, k)) continue;
                EXPECT_GT(straight_volume(mesh, k), 0) << c.turn << " cell " << k;
                straight += straight_volume(mesh, k);
                Element& element = mesh.scratch_element();
                mesh.load_element(element, k);
                curved += element.cell_area(3);
                if (c.angle < 2 * std::numbers::pi) continue;
                for (int f = 1; f <= 4; ++f) {
                    if (mesh.nabor(k, f) != 0) continue;
                    int p = 0, q = 0, r = 0;
                    mesh.cell_face_vertices(p, q, r, k, f);
                    EXPECT_TRUE(on_shell(p) && on_shell(q) && on_shell(r)) << c.turn << " cell " << k << " face " << f;
                    // The end planes y = 0 and 1 hold each triangle at one height.
                    if (mesh.pos[p].y != mesh.pos[q].y || mesh.pos[p].y != mesh.pos[r].y) widen(p, q, r);
                }
            }
            if (c.by_order) { EXPECT_LT(widest, 150) << c.turn << " NGRID " << c.ngrid; }
            const double exact = 1.5 * c.angle;
            if (c.by_order) full_turn_error[std::atoi(c.ngrid)] = std::fabs(curved - exact);
            if (!c.by_order) {
                EXPECT_LT(std::fabs(curved - exact) * 10, std::fabs(straight - exact))
                    << c.turn << " NGRID " << c.ngrid << ": straight " << straight << " curved " << curved;
            }
            // The arc that rises from a NODE POINT runs joint to joint along its legs.
            const Domain& D = *mesh.domain;
            int arcs = 0;
            for (int e = 1; e <= D.edges.count(); ++e) {
                const Edge& edge = D.edges[e];
                if (edge.shape != shape_arc3 || !(D.joints[edge.j1].flags & joint_fixpoint)) continue;
                ++arcs;
                const LVector& nodes = mesh.enodelist[e];
                ASSERT_GE(nodes.length(), 3) << c.point;
                EXPECT_GT(mesh.jnodelist[edge.j1].find(nodes[1]), 0);
                EXPECT_GT(mesh.jnodelist[edge.j2].find(nodes[nodes.length()]), 0);
                for (int i = 1; i < nodes.length(); ++i) {
                    EXPECT_GT(mesh.common_cell(nodes[i], nodes[i + 1]), 0) << "node " << i;
                    EXPECT_LT(std::atan2(mesh.pos[nodes[i]].z, mesh.pos[nodes[i]].x),
                              std::atan2(mesh.pos[nodes[i + 1]].z, mesh.pos[nodes[i + 1]].x) + 1e-12);
                }
            }
            EXPECT_EQ(arcs, *c.point ? 1 : 0);
        }));
        EXPECT_EQ(grid_test::work_error(), "") << c.turn;
    }
    const double order = std::log(full_turn_error[10] / full_turn_error[18]) / std::log(18.0 / 10.0);
    EXPECT_GT(order, 3) << "errors " << full_turn_error[10] << " at NGRID 10, " << full_turn_error[18] << " at 18";
}

// A NODE POINT of three coordinates inside the box becomes a node of the layer at its
// own place, and the cells around it stay upright.
TEST_F(LayerFill, ANodePointInsideALayerIsANodeOfItsMesh) {
    const std::string boundaries = std::string(kUnitSquare) + "  NODE POINT (0.5,0.5,0.5)\n";
    ASSERT_TRUE(run_job(layered("  NGRID = 6\n", "z = 0, 1", boundaries), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        CompMesh& mesh = *run.comp_mesh;
        int found = 0;
        for (int n = 1; n <= mesh.nnodes; ++n)
            if ((mesh.nodeflags[n] & NodeFlag::LIVE) && distance(mesh.pos[n], DPoint3{0.5, 0.5, 0.5}) == 0) found = n;
        ASSERT_GT(found, 0);
        EXPECT_EQ(mesh.nodekind[found], NodeKind::Joint);
        EXPECT_GE(mesh.nodecells[found].length(), 4);
        double volume = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live_cell(mesh, c)) continue;
            EXPECT_GT(straight_volume(mesh, c), 0) << "cell " << c;
            volume += straight_volume(mesh, c);
        }
        EXPECT_NEAR(volume, 1, 1e-12);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A NODE POINT of the plan stands as a vertical edge inside every layer: its nodes are
// inside the fill, and each is joined by a leg to its neighbours on the edge, so the
// edge's node list runs from its first joint to its second in order. Coarse grids give
// an edge of no interior node (its middle is added) and nodes the front left to be
// split into the cells that hold them; two points and two layers included.
TEST_F(LayerFill, AVerticalEdgeInsideALayerIsWalkedFromJointToJointAlongItsLegs) {
    struct Case {
        const char* ngrid;
        const char* surfaces;
        const char* points;
    };
    const Case cases[] = {
        {"4", "z = 0, 1", "  NODE POINT (0.5,0.5)\n"},
        {"3", "z = 0, 0.6, 1", "  NODE POINT (0.5,0.5)\n"},
        {"4", "z = 0, 0.6, 1", "  NODE POINT (0.31,0.67)\n"},
        {"5", "z = 0, 0.6, 1", "  NODE POINT (0.5,0.5)\n  NODE POINT (0.25,0.75)\n"},
        {"8", "z = 0, 1", "  NODE POINT (0.5,0.5)\n  NODE POINT (0.25,0.75)\n"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string("NGRID ") + c.ngrid + ", " + c.surfaces + ", " + c.points;
        const std::string select = std::string("  NGRID = ") + c.ngrid + "\n";
        ASSERT_TRUE(run_job(layered(select, c.surfaces, std::string(kUnitSquare) + c.points), [&](PDEData& run) {
            ASSERT_EQ(grid_test::grid_stage(run), "") << what;
            CompMesh& mesh = *run.comp_mesh;
            EXPECT_EQ(mesh.check_mesh("GRID_3D", 319), nullptr) << what;
            double volume = 0;
            for (int c = 1; c <= mesh.ncells; ++c) {
                if (!live_cell(mesh, c)) continue;
                EXPECT_GT(straight_volume(mesh, c), 0) << what << " cell " << c;
                volume += straight_volume(mesh, c);
            }
            EXPECT_NEAR(volume, 1, 1e-12) << what;
            const Domain& D = *mesh.domain;
            int inner = 0;
            for (int e = 1; e <= D.edges.count(); ++e) {
                const Edge& edge = D.edges[e];
                if (edge.shape != shape_vline || !(D.joints[edge.j1].flags & joint_fixpoint)) continue;
                ++inner;
                const LVector& nodes = mesh.enodelist[e];
                ASSERT_GE(nodes.length(), 3) << what << " edge " << e;
                EXPECT_GT(mesh.jnodelist[edge.j1].find(nodes[1]), 0) << what << " edge " << e;
                EXPECT_GT(mesh.jnodelist[edge.j2].find(nodes[nodes.length()]), 0) << what << " edge " << e;
                for (int i = 1; i < nodes.length(); ++i) {
                    EXPECT_GT(mesh.common_cell(nodes[i], nodes[i + 1]), 0) << what << " edge " << e << " node " << i;
                    EXPECT_LT(mesh.pos[nodes[i]].z, mesh.pos[nodes[i + 1]].z) << what << " edge " << e;
                }
            }
            EXPECT_GT(inner, 0) << what;
        }));
        EXPECT_EQ(grid_test::work_error(), "") << what;
    }
}

// A node of a fixed point goes into the cell that holds it, split into four; a node
// that no cell holds is outside the layer, and the error names its place.
TEST_F(LayerFill, AnExtraNodeSplitsTheCellThatHoldsItOrIsNamedOutsideTheDomain) {
    ASSERT_TRUE(run_job(layered("  NGRID = 6\n", "z = 0, 1", kUnitSquare), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        DomainSpec& spec = *run.parse_link->domain_spec();
        CompMesh& mesh = *run.comp_mesh;
        int live = 0;
        for (int c = 1; c <= mesh.ncells; ++c) live += live_cell(mesh, c);
        const int inside = mesh.new_node(DPoint3{0.43, 0.51, 0.37}, 0);
        spec.insert_extra_node(mesh, inside);
        int after = 0;
        double volume = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live_cell(mesh, c)) continue;
            ++after;
            EXPECT_GT(straight_volume(mesh, c), 0) << "cell " << c;
            volume += straight_volume(mesh, c);
        }
        EXPECT_EQ(after, live + 3);
        EXPECT_EQ(mesh.nodecells[inside].length(), 4);
        EXPECT_NEAR(volume, 1, 1e-12);
        const int outside = mesh.new_node(DPoint3{2, 0.5, 0.5}, 0);
        spec.insert_extra_node(mesh, outside);
    }));
    EXPECT_EQ(grid_test::work_error(), "Unlinked Node at (2,0.5,0.5)!\nIs it Outside Domain?");
}

// A bounding shell with a triangle that meets no face across one of its edges cannot
// bound a fill: the cell is named in the job log, the shell printed in the debug file,
// and the fill stops. A closed shell passes.
TEST_F(LayerFill, AShellWithAnOpenEdgeIsAnIncompleteBoundingMesh) {
    ASSERT_TRUE(run_job(layered("  NGRID = 4\n", "z = 0, 1", kUnitSquare), [&](PDEData& run) {
        DomainSpec& spec = *run.parse_link->domain_spec();
        FrontMesh front(nullptr, false, false, 3, 0.1);
        CompMesh target(nullptr, false, false);
        front_test::fill_front(front, target, front_test::tetrahedron());
        spec.check_shell_closed(front);
        front.set_all_nabors(2, 0, front.nabor(2, 2), front.nabor(2, 3), 0);
        spec.check_shell_closed(front);
    }));
    EXPECT_EQ(grid_test::work_error().rfind("Error: Incomplete Bounding Mesh\n", 0), 0u) << grid_test::work_error();
    const std::string log = test_support::read_file(folder_.path("job_output/job_log.txt"));
    EXPECT_NE(log.find("Cell 2 has a zero nabor!"), std::string::npos) << log;
    const std::string debug = test_support::read_file(folder_.path("job_output/job_debug.txt"));
    EXPECT_NE(debug.find("Incomplete Bounding Mesh"), std::string::npos) << debug.substr(0, 2000);
}

// Two nodes of the finished mesh far closer than their other neighbours stand for a
// cell of no volume and stop the run; the mesh as made has none.
TEST_F(LayerFill, TwoNodesAlmostAtOnePlaceAreAnEmptyCell) {
    ASSERT_TRUE(run_job(layered("  NGRID = 4\n", "z = 0, 1", kUnitSquare), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        DomainSpec& spec = *run.parse_link->domain_spec();
        CompMesh& mesh = *run.comp_mesh;
        spec.check_empty_cells(mesh);
        int c = 1;
        while (!live_cell(mesh, c)) ++c;
        const DPoint3 near = mesh.pos[mesh.nodix(c, 2)];
        mesh.pos[mesh.nodix(c, 1)] = DPoint3{near.x + 1e-9, near.y, near.z};
        spec.check_empty_cells(mesh);
    }));
    EXPECT_EQ(grid_test::work_error(), "EMPTY CELL");
}

}  // namespace
