// Contact surfaces of layered 3D meshes through the real grid stage: every node of the
// contact is duplicated, one copy per side; each face of the contact becomes two sides,
// each the other's image, with the neighbour links across negated both ways; a leg of
// the contact whose ends were split is cloned for the cells of the second side, with
// reference nodes at corresponding places, and a leg whose two ends stay shared is not.
// The grouping of a face node and three bricks meeting at a contact edge are tested too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "language/descriptor/int_pair_list.h"

namespace {
using grid_test::grid_stage;

using ContactMesh3 = grid_test::GridJob;

// Two layers z in [0,1] and [1,2] over the plan regions; the middle surface conditions
// come from the caller.
std::string two_layers(const std::string& head, const std::string& regions) {
    return "TITLE 'grid'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 4\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\n"
           "EXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'lower'\n  SURFACE 'middle' z = 1\n  LAYER 'upper'\n"
           "  SURFACE 'top' z = 2\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 1\n  SURFACE 'top' VALUE(u) = 0\n" +
           head + regions + "END\n";
}

const char* const kContactEverywhere = "  SURFACE 'middle' CONTACT(u) = -JUMP(u)\n";
const char* const kSquare = "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

bool on_middle(const CompMesh& mesh, int n) { return std::fabs(mesh.pos[n].z - 1) < 1e-9; }

// A place in the plan, rounded so that the two copies of one node share a key.
std::pair<long, long> place(const DPoint3& p) { return {std::lround(p.x * 1e7), std::lround(p.y * 1e7)}; }

// The one region of the node's cells; -1 when they lie in more than one.
int region_of_node(const CompMesh& mesh, int n) {
    int region = 0;
    for (int c : mesh.nodecells[n]) {
        if (c <= 0) continue;
        if (region == 0) region = mesh.cellreg[c];
        if (mesh.cellreg[c] != region) return -1;
    }
    return region;
}

// The one region of the leg's cells; -1 when they lie in more than one.
int region_of_leg(const CompMesh& mesh, int l) {
    int region = 0;
    for (int c : mesh.legcells[l]) {
        if (c <= 0) continue;
        if (region == 0) region = mesh.cellreg[c];
        if (mesh.cellreg[c] != region) return -1;
    }
    return region;
}

struct Seen {
    std::map<std::pair<long, long>, std::vector<int>> nodes;   // regions of the node copies at each place
    int faces = 0;                 // live sides with all three corners on the middle surface
    bool faces_paired = true;      // mutual images, one cell each, in different regions
    bool links_negated = true;     // every negated link returned, and only across the middle
    bool pairs_coincide = true;    // find_images pairs entities at one place
    bool pairs_distinct = true;    // and never an entity with itself
    std::map<std::pair<std::pair<long, long>, std::pair<long, long>>, std::vector<int>> legs;   // by end places
    bool leg_refs_correspond = true;   // the copies of a leg have their reference node at one place
    std::string check;                 // what check_mesh says ("" when the mesh passes)
};

std::pair<std::pair<long, long>, std::pair<long, long>> leg_key(const CompMesh& mesh, int l) {
    int p = 0, q = 0;
    mesh.leg_vertices(p, q, l);
    auto a = place(mesh.pos[p]), b = place(mesh.pos[q]);
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// The faces of the middle surface with x below the contact's end.
void look_at_faces(CompMesh& mesh, double end, Seen& seen) {
    IntPairList pairs;
    for (int s = 1; s <= mesh.nsides; ++s) {
        const int c = mesh.sidecells(s, 1);
        if (!(mesh.sideflags[s] & SideFlag::LIVE) || c <= 0) continue;
        int k = 0;
        for (int j = 1; j <= 4; ++j)
            if (mesh.sidix(c, j) == s) k = j;
        int a = 0, b = 0, d = 0;
        mesh.cell_face_vertices(a, b, d, c, k);
        if (!on_middle(mesh, a) || !on_middle(mesh, b) || !on_middle(mesh, d)) continue;
        if (mesh.pos[a].x + mesh.pos[b].x + mesh.pos[d].x > 3 * end) continue;
        ++seen.faces;
        const int t = mesh.sideimage[s];
        const int e = t > 0 ? mesh.sidecells(t, 1) : 0;
        // A contact side has one cell; its second entry is 0, or the partner cell
        // negated where a split made the side.
        seen.faces_paired &= t > 0 && mesh.sideimage[t] == s && e > 0 &&
                             (mesh.sidecells(s, 2) == 0 || mesh.sidecells(s, 2) == -e) &&
                             (mesh.sidecells(t, 2) == 0 || mesh.sidecells(t, 2) == -c) &&
                             mesh.cellreg[c] != mesh.cellreg[e] && mesh.nabor(c, k) == -e;
        if (t <= 0) continue;
        mesh.find_images(pairs, s, t, 0);
        for (int i = 1; i <= pairs.count(); ++i) {
            const int x = pairs[i].key, y = pairs[i].value;
            const int from = mesh.ucofindex[x], to = mesh.ucofindex[y];
            seen.pairs_distinct &= from != to;
            switch (mesh.ucofflags[x] & 7) {
                case CofKind::Side: seen.pairs_coincide &= mesh.sideimage[from] == to; break;
                case CofKind::Leg: seen.pairs_coincide &= leg_key(mesh, from) == leg_key(mesh, to); break;
                default: seen.pairs_coincide &= place(mesh.pos[from]) == place(mesh.pos[to]);
            }
        }
    }
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 4; ++k) {
            const int w = -mesh.nabor(c, k);
            if (w <= 0) continue;
            int a = 0, b = 0, d = 0;
            mesh.cell_face_vertices(a, b, d, c, k);
            seen.links_negated &= mesh.nabor_slot(w, -c) > 0 && on_middle(mesh, a) && on_middle(mesh, b) &&
                                  on_middle(mesh, d);
        }
}

Seen look(PDEData& run, double end = 1) {
    Seen seen;
    CompMesh& mesh = *run.comp_mesh;
    for (int n = 1; n <= mesh.nnodes; ++n)
        if ((mesh.nodeflags[n] & NodeFlag::LIVE) && on_middle(mesh, n))
            seen.nodes[place(mesh.pos[n])].push_back(region_of_node(mesh, n));
    look_at_faces(mesh, end, seen);
    std::map<std::pair<std::pair<long, long>, std::pair<long, long>>, std::set<std::pair<long, long>>> refs;
    for (int l = 1; l <= mesh.nlegs; ++l) {
        if (!(mesh.legflags[l] & LegFlag::LIVE)) continue;
        int p = 0, q = 0;
        mesh.leg_vertices(p, q, l);
        if (!on_middle(mesh, p) || !on_middle(mesh, q)) continue;
        seen.legs[leg_key(mesh, l)].push_back(region_of_leg(mesh, l));
        refs[leg_key(mesh, l)].insert(place(mesh.pos[mesh.lrefnode[l]]));
    }
    for (const auto& [key, at] : refs) seen.leg_refs_correspond &= at.size() == 1;
    const char* check = mesh.check_mesh("CONTACT", 831);   // links, measures, sides, coefficients, images
    seen.check = check ? check : "";
    return seen;
}

TEST_F(ContactMesh3, EveryNodeFaceAndLegOfTheContactSurfaceIsSplit) {
    std::string stopped;
    Seen seen;
    ASSERT_TRUE(run_job(two_layers(kContactEverywhere, kSquare), [&](PDEData& run) {
        stopped = grid_stage(run);
        if (stopped.empty()) seen = look(run);
    }));
    ASSERT_EQ(stopped, "");
    EXPECT_EQ(seen.check, "");
    ASSERT_GT(seen.nodes.size(), 8u);
    for (const auto& [at, regions] : seen.nodes) {
        ASSERT_EQ(regions.size(), 2u) << at.first << "," << at.second;
        EXPECT_TRUE(regions[0] > 0 && regions[1] > 0 && regions[0] != regions[1]) << at.first << "," << at.second;
    }
    EXPECT_GT(seen.faces, 0);
    EXPECT_EQ(seen.faces % 2, 0);
    EXPECT_TRUE(seen.faces_paired);
    EXPECT_TRUE(seen.links_negated);
    EXPECT_TRUE(seen.pairs_coincide);
    EXPECT_TRUE(seen.pairs_distinct);
    ASSERT_FALSE(seen.legs.empty());
    for (const auto& [key, regions] : seen.legs) {
        ASSERT_EQ(regions.size(), 2u);
        EXPECT_TRUE(regions[0] > 0 && regions[1] > 0 && regions[0] != regions[1]);
    }
    EXPECT_TRUE(seen.leg_refs_correspond);
}

// The contact covers the middle surface over plan region 1 only: its edge at x = 0.5
// runs inside the domain, so the nodes there stay whole and the legs between them,
// both ends shared, are not cloned; the rest of the contact is split.
TEST_F(ContactMesh3, ALegWhoseEndsStaySharedIsNotCloned) {
    const std::string regions =
        "  REGION 1\n    SURFACE 'middle' CONTACT(u) = -JUMP(u)\n"
        "    START(0,0) LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n"
        "  REGION 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) LINE TO CLOSE\n";
    std::string stopped;
    Seen seen;
    ASSERT_TRUE(run_job(two_layers("", regions), [&](PDEData& run) {
        stopped = grid_stage(run);
        if (stopped.empty()) seen = look(run, 0.5);
    }));
    ASSERT_EQ(stopped, "");
    EXPECT_EQ(seen.check, "");
    int shared_edge_legs = 0, split_legs = 0;
    for (const auto& [key, regions_of_copies] : seen.legs) {
        const long half = std::lround(0.5 * 1e7);
        const bool inside_contact = key.first.first < half && key.second.first < half;
        const bool on_free_edge = key.first.first == half && key.second.first == half;
        if (on_free_edge) {
            ++shared_edge_legs;
            EXPECT_EQ(regions_of_copies, std::vector<int>{-1});   // one leg, cells of all four bricks
        }
        if (inside_contact) {
            ++split_legs;
            EXPECT_EQ(regions_of_copies.size(), 2u);
        }
    }
    EXPECT_GT(shared_edge_legs, 0);
    EXPECT_GT(split_legs, 0);
    for (const auto& [at, copies] : seen.nodes) {
        const long half = std::lround(0.5 * 1e7);
        EXPECT_EQ(copies.size(), at.first < half ? 2u : 1u) << at.first << "," << at.second;
    }
    EXPECT_TRUE(seen.faces_paired);
    EXPECT_TRUE(seen.links_negated);
    EXPECT_TRUE(seen.pairs_coincide);
}

// The estimate 1 on the cells of the upper layer with a corner on the middle surface,
// 0 elsewhere: the cells on the contact split, those across it only as images.
void mark_upper_contact_cells(CompMesh& mesh) {
    mesh.measure.fill(0);
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        double z = 0;
        bool touches = false;
        for (int k = 1; k <= 4; ++k) {
            z += mesh.pos[mesh.nodix(c, k)].z / 4;
            touches = touches || on_middle(mesh, mesh.nodix(c, k));
        }
        if (touches && z > 1) mesh.measure[c] = 1;
    }
}

double quadratic(const DPoint3& p) { return p.x * p.x + p.y + p.z * p.z; }

// Refinement along the contact, over the whole middle surface and over half of it: a
// leg split on one side of the contact splits its twin on the other side at the same
// place, and the new halves are paired as the old ones were. After every pass the
// contact is as the mesher left it (two copies of each contact node, paired faces,
// negated links only across the contact, coefficient pairs at one place, the full
// check) and a quadratic field keeps its values; so it is after coarsening, which
// merges contact splits together with their twins.
TEST_F(ContactMesh3, RefinementAlongTheContactSplitsBothSidesAlike) {
    struct Case {
        const char* name;
        std::string text;
        double end;   // the contact covers x below it
    };
    const Case cases[] = {
        {"whole surface", two_layers(kContactEverywhere, kSquare), 1},
        {"half surface",
         two_layers("", "  REGION 1\n    SURFACE 'middle' CONTACT(u) = -JUMP(u)\n"
                        "    START(0,0) LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n"
                        "  REGION 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) LINE TO CLOSE\n"),
         0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stopped;
        std::vector<Seen> passes;
        std::vector<int> cells;
        std::vector<double> field_errors;
        ASSERT_TRUE(run_job(c.text, [&](PDEData& run) {
            stopped = grid_stage(run);
            if (!stopped.empty()) return;
            CompMesh& mesh = *run.comp_mesh;
            mesh.build_coefficients();
            DVector u;
            meshgen_test::link_field(mesh, u, quadratic);
            cells.push_back(mesh.live_cells());
            passes.push_back(look(run, c.end));
            for (int pass = 0; pass < 3; ++pass) {
                mark_upper_contact_cells(mesh);
                mesh.refine(10000000, false, 0.5, 0);
                cells.push_back(mesh.live_cells());
                passes.push_back(look(run, c.end));
                field_errors.push_back(meshgen_test::worst_dof_error(mesh, u, quadratic));
            }
            // Coarsening merges contact splits together with their twins.
            for (int pass = 0; pass < 20; ++pass) {
                mesh.measure.fill(0);
                if (mesh.refine(10000000, true, 0.5, 0.1) == 0) break;
            }
            cells.push_back(mesh.live_cells());
            passes.push_back(look(run, c.end));
            field_errors.push_back(meshgen_test::worst_dof_error(mesh, u, quadratic));
            mesh.ucoflist.clear();
        }));
        ASSERT_EQ(stopped, "");
        ASSERT_EQ(grid_test::work_error(), "");
        ASSERT_EQ(passes.size(), 5u);
        const long half = std::lround(c.end * 1e7);
        for (size_t i = 0; i < passes.size(); ++i) {
            SCOPED_TRACE(i);
            const Seen& seen = passes[i];
            std::printf("%s pass %zu: %d cells, %d contact faces\n", c.name, i, cells[i], seen.faces);
            EXPECT_EQ(seen.check, "");
            if (i > 0) {
                EXPECT_EQ(cells[i] > cells[i - 1], i < 4);
                EXPECT_LT(field_errors[i - 1], 1e-12);
            }
            EXPECT_EQ(seen.faces % 2, 0);
            EXPECT_TRUE(seen.faces_paired);
            EXPECT_TRUE(seen.links_negated);
            EXPECT_TRUE(seen.pairs_coincide);
            // A contact over part of the surface shares the nodes of its inner edge.
            if (c.end == 1) { EXPECT_TRUE(seen.pairs_distinct); }
            EXPECT_TRUE(seen.leg_refs_correspond);
            // The nodes of a contact's edge inside the domain stay whole.
            for (const auto& [at, copies] : seen.nodes)
                ASSERT_EQ(copies.size(), at.first < half || c.end == 1 ? 2u : 1u) << at.first << "," << at.second;
        }
        EXPECT_GT(passes[3].faces, 2 * passes.front().faces);
        // Back to the generated mesh.
        EXPECT_EQ(cells[4], cells[0]);
        EXPECT_EQ(passes[4].faces, passes[0].faces);
    }
}

// A face node of a contact face: its cells fall into the two regions of the face, two
// groups, whatever the split already did to the node.
TEST_F(ContactMesh3, AFaceNodeOfAContactFaceGivesTwoGroups) {
    int face_node_groups = -1, interior_groups = -1;
    ASSERT_TRUE(run_job(two_layers(kContactEverywhere, kSquare), [&](PDEData& run) {
        ASSERT_EQ(grid_stage(run), "");
        CompMesh& mesh = *run.comp_mesh;
        LVector2 groups;
        LVector regions, groupix;
        for (int n = 1; n <= mesh.nnodes; ++n) {
            if (face_node_groups < 0 && mesh.nodekind[n] == NodeKind::Face && on_middle(mesh, n))
                face_node_groups = mesh.group_cells(n, groups, regions, groupix);
            if (interior_groups < 0 && mesh.nodekind[n] == NodeKind::Interior)
                interior_groups = mesh.group_cells(n, groups, regions, groupix);
        }
    }));
    EXPECT_EQ(face_node_groups, 2);
    EXPECT_EQ(interior_groups, 1);
}

// Plan regions side by side, the middle surface a contact over both and the lower wall
// between them a contact too: the two lower bricks and the upper pair meet at the edge
// (0.5, y, 1) in three groups.
TEST_F(ContactMesh3, ThreeBricksMeetingAtAContactEdgeStopTheRun) {
    const std::string regions =
        "  REGION 1\n    START(0,0) LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n"
        "  REGION 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) LAYER 'lower' CONTACT(u) = -JUMP(u) LINE TO "
        "CLOSE\n";
    std::string stopped;
    ASSERT_TRUE(run_job(two_layers(kContactEverywhere, regions), [&](PDEData& run) { stopped = grid_stage(run); }));
    EXPECT_EQ(stopped, "Intersecting Contact boundaries are not supported.");
}

}  // namespace
