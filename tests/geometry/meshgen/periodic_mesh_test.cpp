// The periodic strip [0,2] x [0,1], its left side the master of its right side, meshed
// through the real grid stage: the image edge carries the master's nodes moved by the
// map, and the boundary cells on both sides are tied by negated neighbours and mutual
// side images that the periodic check accepts; each image side's coefficients pair with
// those of its master side.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"
#include "language/descriptor/int_pair_list.h"

namespace {
using grid_test::descriptor;
using grid_test::domain_of;
using grid_test::grid_stage;

using PeriodicMesh = grid_test::GridJob;

struct Seen {
    std::string stopped;
    int master = 0, image = 0;
    bool same_length = false, shifted = false, mutual_sides = false, reciprocal_cells = false;
    int tied_cells = 0;
    std::string periodic_check = "unset", mesh_check = "unset";
    int image_sides = 0;
    bool pairs_correspond = true;   // every coefficient pair joins a master to its image
    std::string wrong_partner;      // what pairing an image side with a side not its image raised
};

// The master edge's nodes moved by 2 in x, in the order the image runs.
bool nodes_shifted(const CompMesh& mesh, const LVector& master, const LVector& image) {
    const int n = master.length();
    for (bool reversed : {false, true}) {
        bool all = true;
        for (int k = 1; k <= n && all; ++k) {
            const DPoint3& a = mesh.pos[master[reversed ? n - k + 1 : k]];
            const DPoint3& b = mesh.pos[image[k]];
            all = std::fabs(a.x + 2 - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9;
        }
        if (all) return true;
    }
    return false;
}

// The coefficient pairs of every image side: side coefficients of mutual images, node
// coefficients 2 apart in x; then an image side with a master side that is not its own.
void look_at_pairs(CompMesh& mesh, Seen& seen) {
    IntPairList pairs;
    int other = 0;
    for (int s = 1; s <= mesh.nsides; ++s) {
        const int t = mesh.sideimage[s];
        if (t <= 0 || mesh.sbdid[s] != seen.image) continue;
        ++seen.image_sides;
        mesh.find_images(pairs, s, t, 1);
        for (int i = 1; i <= pairs.count(); ++i) {
            const int from = mesh.ucofindex[pairs[i].key], to = mesh.ucofindex[pairs[i].value];
            if ((mesh.ucofflags[pairs[i].key] & 7) == CofKind::Side) {
                seen.pairs_correspond &= mesh.sideimage[to] == from;
                // Side dofs come first.
                seen.pairs_correspond &= i <= mesh.sidecoflist.length();
            } else {
                seen.pairs_correspond &= std::fabs(mesh.pos[from].x + 2 - mesh.pos[to].x) < 1e-9 &&
                                         std::fabs(mesh.pos[from].y - mesh.pos[to].y) < 1e-9;
            }
        }
        if (other == 0 || mesh.sideimage[other] == s) other = t;
    }
    for (int s = 1; s <= mesh.nsides && seen.wrong_partner.empty(); ++s)
        if (mesh.sideimage[s] > 0 && mesh.sbdid[s] == seen.image && mesh.sideimage[s] != other) {
            try {
                mesh.find_images(pairs, s, other, 1);
                seen.wrong_partner = "nothing";
            } catch (const RTException& e) {
                seen.wrong_partner = e.message() ? e.message() : "";
            }
        }
}

Seen look(PDEData& run) {
    Seen seen;
    seen.stopped = grid_stage(run);
    CompMesh& mesh = *run.comp_mesh;
    const Periodic& map = domain_of(run).plist[1];
    if (map.edgepairs.count() != 1) return seen;
    seen.master = map.edgepairs[1].key;
    seen.image = map.edgepairs[1].value;
    const LVector& m = mesh.enodelist[seen.master];
    const LVector& g = mesh.enodelist[seen.image];
    seen.same_length = m.length() == g.length() && m.length() > 2;
    seen.shifted = seen.same_length && nodes_shifted(mesh, m, g);
    seen.mutual_sides = true;
    for (int s = 1; s <= mesh.nsides; ++s) {
        const int t = mesh.sideimage[s];
        if (t > 0 && mesh.sideimage[t] != s) seen.mutual_sides = false;
    }
    seen.reciprocal_cells = true;
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 3; ++k) {
            const int w = -mesh.nabor(c, k);
            if (w <= 0) continue;
            ++seen.tied_cells;
            if (mesh.nabor_slot(w, -c) == 0) seen.reciprocal_cells = false;
        }
    const char* p = mesh.check_periodics();
    seen.periodic_check = p ? p : "";
    const char* q = mesh.check_mesh("TEST", CompMesh::kCheckPeriodics);
    seen.mesh_check = q ? q : "";
    look_at_pairs(mesh, seen);
    return seen;
}

// The left side as the master, drawn down (against its image) or up (with it).
TEST_F(PeriodicMesh, TheStripIsTiedAcrossItsPeriodicSides) {
    const char* paths[] = {
        "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (2,0) NATURAL(u)=0 LINE TO (2,1) VALUE(u)=0 LINE TO (0,1)"
        " PERIODIC(x+2,y) LINE TO CLOSE\n",
        "  REGION 1\n    START(0,0) PERIODIC(x+2,y) LINE TO (0,1) VALUE(u)=0 LINE TO (2,1) NATURAL(u)=0 LINE TO (2,0)"
        " VALUE(u)=0 LINE TO CLOSE\n",
    };
    for (const char* path : paths) {
        Seen seen;
        ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 6\n", path), [&](PDEData& run) { seen = look(run); }));
        EXPECT_EQ(seen.stopped, "") << path;
        ASSERT_GT(seen.master, 0) << path;
        EXPECT_TRUE(seen.same_length) << path;
        EXPECT_TRUE(seen.shifted) << path;
        EXPECT_TRUE(seen.mutual_sides) << path;
        EXPECT_TRUE(seen.reciprocal_cells) << path;
        // One tie each way for every interval of the edge.
        EXPECT_GT(seen.tied_cells, 2) << path;
        EXPECT_EQ(seen.tied_cells % 2, 0) << path;
        EXPECT_EQ(seen.periodic_check, "") << path;
        EXPECT_EQ(seen.mesh_check, "") << path;
        EXPECT_GT(seen.image_sides, 2) << path;
        EXPECT_TRUE(seen.pairs_correspond) << path;
        EXPECT_NE(seen.wrong_partner.find("Failed Periodic/Jump Image Match"), std::string::npos) << path;
    }
}

// The rod [0,1] with its left point the master of its right one: the end cells hold
// each other as negated neighbours across their end points, which are mutual side
// images naming the other cell, and the coefficient pair joins the node at 0 to the
// node at 1. A split of the last cell and the merge that undoes it keep all of it.
struct RodTies {
    bool linked = false, mutual = false, named = false;
    std::string check = "unset";
    int pairs = 0;
    bool pair_is_master_then_image = false;
};

RodTies look_at_rod(CompMesh& mesh) {
    RodTies seen;
    int first = 0, last = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        if (std::fabs(mesh.pos[mesh.nodix(c, 1)].x) < 1e-12) first = c;
        if (std::fabs(mesh.pos[mesh.nodix(c, 2)].x - 1) < 1e-12) last = c;
    }
    if (first == 0 || last == 0) return seen;
    // Neighbour and side 1 lie beyond vertex 2, neighbour and side 2 beyond vertex 1.
    seen.linked = mesh.nabor(last, 1) == -first && mesh.nabor(first, 2) == -last;
    const int s = mesh.sidix(last, 1), t = mesh.sidix(first, 2);
    seen.mutual = mesh.sideimage[s] == t && mesh.sideimage[t] == s;
    seen.named = mesh.sidecells(s, 2) == -first && mesh.sidecells(t, 2) == -last;
    const char* fault = mesh.check_mesh("ROD", CompMesh::kCheckPeriodics);
    seen.check = fault ? fault : "";
    IntPairList pairs;
    mesh.find_images(pairs, s, t, 1);
    seen.pairs = pairs.count();
    seen.pair_is_master_then_image = pairs.count() == 1 &&
                                     pairs[1].key == mesh.nodecoflist[1][mesh.nodix(first, 1)] &&
                                     pairs[1].value == mesh.nodecoflist[1][mesh.nodix(last, 2)];
    return seen;
}

TEST_F(PeriodicMesh, TheRodIsTiedAcrossItsPeriodicPoints) {
    std::string stopped;
    std::vector<RodTies> stages;
    ASSERT_TRUE(run_job(descriptor("cartesian1", "  NGRID = 8\n",
                                   "  REGION 1\n    START(0) POINT PERIODIC(x+1) LINE TO (1)\n"),
                        [&](PDEData& run) {
                            stopped = grid_stage(run);
                            CompMesh& mesh = *run.comp_mesh;
                            mesh.build_coefficients();
                            stages.push_back(look_at_rod(mesh));
                            int last = 0;
                            for (int c = 1; c <= mesh.ncells; ++c)
                                if ((mesh.cellflags[c] & CellFlag::LIVE) && mesh.nabor(c, 1) < 0) last = c;
                            mesh.split_factor = 0.25;
                            mesh.split_cell1(last);
                            stages.push_back(look_at_rod(mesh));
                            mesh.measure.fill(0);
                            mesh.refine(1000000, true, 0.5, 0.1);
                            stages.push_back(look_at_rod(mesh));
                        }));
    EXPECT_EQ(stopped, "");
    ASSERT_EQ(stages.size(), 3u);
    const char* names[] = {"grid", "split", "merged"};
    for (size_t i = 0; i < stages.size(); ++i) {
        const RodTies& seen = stages[i];
        EXPECT_TRUE(seen.linked) << names[i];
        EXPECT_TRUE(seen.mutual) << names[i];
        EXPECT_TRUE(seen.named) << names[i];
        EXPECT_EQ(seen.check, "") << names[i];
        EXPECT_EQ(seen.pairs, 1) << names[i];
        EXPECT_TRUE(seen.pair_is_master_then_image) << names[i];
    }
}

// A side image that does not point back is caught by the check.
TEST_F(PeriodicMesh, TheCheckFindsABrokenTie) {
    std::string found;
    ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 6\n",
                                   "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (2,0) TO (2,1) TO (0,1)"
                                   " PERIODIC(x+2,y) LINE TO CLOSE\n"),
                        [&](PDEData& run) {
                            grid_stage(run);
                            CompMesh& mesh = *run.comp_mesh;
                            for (int s = 1; s <= mesh.nsides; ++s)
                                if (mesh.sideimage[s] > 0) {
                                    mesh.sideimage[mesh.sideimage[s]] = 0;
                                    break;
                                }
                            // The trap hands the fault to the run, which stops a silent job.
                            try {
                                const char* message = mesh.check_periodics();
                                found = message ? message : "";
                            } catch (const RTException& e) {
                                found = e.message() ? e.message() : "";
                            }
                        }));
    EXPECT_NE(found.find("Garbled Periodic Image"), std::string::npos) << found;
}

}  // namespace
