// Contact boundaries meshed through the real grid stage: the nodes on a contact are
// duplicated, one copy per side, each cell on the contact keeps a side of its own whose
// image is the side across, and the neighbour links across are negated both ways with
// the reference nodes of paired sides at one point. A contact ending inside a region
// keeps its free end whole, three regions parted by contacts at one joint stop the run
// at that joint, and a 1D contact joint becomes two nodes. The region grouping that
// decides the splits is tested on its own too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"
#include "language/descriptor/int_pair_list.h"
#include "support/capture.h"

namespace {
using grid_test::descriptor;
using grid_test::grid_stage;

using ContactMesh = grid_test::GridJob;

bool same_place(const DPoint3& a, const DPoint3& b) { return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9; }

// The live nodes with cells at each place on the line x = 1, with the regions of
// their cells (-1 when one node's cells lie in more than one region).
std::map<double, std::vector<int>> nodes_on_contact(const CompMesh& mesh) {
    std::map<double, std::vector<int>> out;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE) || std::fabs(mesh.pos[n].x - 1) > 1e-9) continue;
        int region = 0;
        for (int c : mesh.nodecells[n]) {
            if (c <= 0) continue;
            if (region == 0) region = mesh.cellreg[c];
            if (mesh.cellreg[c] != region) region = -1;
        }
        if (region != 0) out[mesh.pos[n].y].push_back(region);
    }
    return out;
}

struct Seen {
    std::string stopped;
    std::map<double, std::vector<int>> contact_nodes;
    int contact_sides = 0;
    bool sides_paired = true;      // mutual images, one cell each, in different regions
    bool refs_correspond = true;   // reference nodes of paired sides at one point
    bool links_negated = true;     // every negated link returned, and only on x = 1
    bool pairs_coincide = true;    // the coefficient pairs of paired sides at one point
};

// The contact sides of the line x = 1 from y = 0 to y = top.
void look_at_sides(CompMesh& mesh, double top, Seen& seen) {
    IntPairList pairs;
    for (int s = 1; s <= mesh.nsides; ++s) {
        const int c = mesh.sidecells(s, 1);
        if (!(mesh.sideflags[s] & SideFlag::LIVE) || c <= 0) continue;
        int p = 0, q = 0;
        mesh.side_cell_local(s, p, q);
        const bool on_contact = std::fabs(mesh.pos[p].x - 1) < 1e-9 && std::fabs(mesh.pos[q].x - 1) < 1e-9 &&
                                std::max(mesh.pos[p].y, mesh.pos[q].y) <= top + 1e-9;
        if (!on_contact) continue;
        ++seen.contact_sides;
        const int t = mesh.sideimage[s];
        const int d = t > 0 ? mesh.sidecells(t, 1) : 0;
        seen.sides_paired &= t > 0 && mesh.sideimage[t] == s && mesh.sidecells(s, 2) == 0 &&
                             mesh.sidecells(t, 2) == 0 && d > 0 && mesh.cellreg[c] != mesh.cellreg[d];
        if (t <= 0) continue;
        seen.refs_correspond &= same_place(mesh.pos[mesh.srefnode[s]], mesh.pos[mesh.srefnode[t]]);
        mesh.find_images(pairs, s, t, 0);
        for (int i = 1; i <= pairs.count(); ++i) {
            const int a = pairs[i].key, b = pairs[i].value;
            const int from = mesh.ucofindex[a], to = mesh.ucofindex[b];
            if ((mesh.ucofflags[a] & 7) == CofKind::Side)
                seen.pairs_coincide &= mesh.sideimage[from] == to;
            else
                seen.pairs_coincide &= from != to && same_place(mesh.pos[from], mesh.pos[to]);
        }
    }
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 3; ++k) {
            const int w = -mesh.nabor(c, k);
            if (w <= 0) continue;
            int p = 0, q = 0;
            mesh.cell_side_vertices(p, q, c, k);
            seen.links_negated &= mesh.nabor_slot(w, -c) > 0 && std::fabs(mesh.pos[p].x - 1) < 1e-9 &&
                                  std::fabs(mesh.pos[q].x - 1) < 1e-9;
        }
}

Seen look(PDEData& run, double top) {
    Seen seen;
    seen.stopped = grid_stage(run);
    if (!seen.stopped.empty()) return seen;
    CompMesh& mesh = *run.comp_mesh;
    seen.contact_nodes = nodes_on_contact(mesh);
    look_at_sides(mesh, top, seen);
    return seen;
}

const char* const kTwoSquares =
    "  REGION 1\n    START(0,0) VALUE(u)=1 LINE TO (1,0) CONTACT(u)=-JUMP(u) LINE TO (1,1) NATURAL(u)=0 LINE TO (0,1)"
    " LINE TO CLOSE\n"
    "  REGION 2\n    START(1,0) VALUE(u)=0 LINE TO (2,0) TO (2,1) TO (1,1) LINE TO CLOSE\n";

TEST_F(ContactMesh, EveryNodeOfAContactReachingTheBoundaryIsDuplicated) {
    Seen seen;
    ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 6\n", kTwoSquares), [&](PDEData& run) { seen = look(run, 1); }));
    ASSERT_EQ(seen.stopped, "");
    ASSERT_GT(seen.contact_nodes.size(), 3u);
    for (const auto& [y, regions] : seen.contact_nodes) {
        // Two copies, each in the cells of one region.
        EXPECT_EQ(regions.size(), 2u) << "y = " << y;
        EXPECT_TRUE(regions.size() == 2 && regions[0] > 0 && regions[1] > 0 && regions[0] != regions[1]) << "y = " << y;
    }
    // Two sides for every interval of the contact.
    EXPECT_EQ(seen.contact_sides, 2 * (static_cast<int>(seen.contact_nodes.size()) - 1));
    EXPECT_TRUE(seen.sides_paired);
    EXPECT_TRUE(seen.refs_correspond);
    EXPECT_TRUE(seen.links_negated);
    EXPECT_TRUE(seen.pairs_coincide);
}

// The contact runs from the outer boundary to (1, 0.5), where an ordinary interface
// goes on: the nodes below are duplicated, the free end and the nodes above are not.
TEST_F(ContactMesh, AContactEndingInsideIsNotSplitAtItsFreeEnd) {
    const char* path =
        "  REGION 1\n    START(0,0) VALUE(u)=1 LINE TO (1,0) CONTACT(u)=-JUMP(u) LINE TO (1,0.5) NATURAL(u)=0"
        " LINE TO (1,1) TO (0,1) LINE TO CLOSE\n"
        "  REGION 2\n    START(1,0) VALUE(u)=0 LINE TO (2,0) TO (2,1) TO (1,1) LINE TO CLOSE\n";
    Seen seen;
    ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 6\n", path), [&](PDEData& run) { seen = look(run, 0.5); }));
    ASSERT_EQ(seen.stopped, "");
    bool below = false, above = false;
    for (const auto& [y, regions] : seen.contact_nodes) {
        const size_t copies = y < 0.5 - 1e-9 ? 2u : 1u;
        EXPECT_EQ(regions.size(), copies) << "y = " << y;
        below |= y < 0.5 - 1e-9;
        above |= y > 0.5 + 1e-9;
    }
    EXPECT_TRUE(below && above);
    ASSERT_EQ(seen.contact_nodes.count(0.5), 1u);
    EXPECT_EQ(seen.contact_nodes[0.5].front(), -1);   // one node shared by both regions
    EXPECT_TRUE(seen.sides_paired);
    EXPECT_TRUE(seen.links_negated);
}

// Region 1 on the left, regions 2 and 3 stacked on the right, every interface a contact:
// three groups at the joint (1, 0.5), which is where the run stops.
TEST_F(ContactMesh, ThreeRegionsPartedByContactsAtAJointStopThere) {
    const char* path =
        "  REGION 1\n    START(0,0) VALUE(u)=1 LINE TO (1,0) CONTACT(u)=-JUMP(u) LINE TO (1,0.5) TO (1,1)"
        " VALUE(u)=1 LINE TO (0,1) LINE TO CLOSE\n"
        "  REGION 2\n    START(1,0) VALUE(u)=0 LINE TO (2,0) TO (2,0.5) CONTACT(u)=-JUMP(u) LINE TO (1,0.5)"
        " VALUE(u)=0 LINE TO CLOSE\n"
        "  REGION 3\n    START(1,0.5) VALUE(u)=0 LINE TO (2,0.5) TO (2,1) TO (1,1) LINE TO CLOSE\n";
    std::string stopped;
    int line = 0;
    const std::string text = descriptor("cartesian2", "  NGRID = 4\n", path);
    ASSERT_TRUE(run_job(text, [&](PDEData& run) {
        try {
            Control::do_gridgen(run);
        } catch (const RTException& e) {
            stopped = e.message() ? e.message() : "";
            line = e.place() ? e.place()->start_line : 0;
        }
    }));
    EXPECT_EQ(stopped, "Intersecting Contact boundaries are not supported.");
    // The error points at a line where the joint (1, 0.5) is written.
    std::vector<std::string> lines(1);
    for (char ch : text) {
        if (ch == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(ch);
    }
    ASSERT_GT(line, 0);
    ASSERT_LE(line, static_cast<int>(lines.size()));
    EXPECT_NE(lines[static_cast<size_t>(line - 1)].find("(1,0.5)"), std::string::npos) << "line " << line;
}

TEST_F(ContactMesh, AOneDimensionalContactJointGivesTwoNodes) {
    const char* path =
        "  REGION 1\n    START(0) POINT VALUE(u)=1 LINE TO (1) POINT CONTACT(u)=-JUMP(u)\n"
        "  REGION 2\n    START(1) LINE TO (2) POINT VALUE(u)=0\n";
    std::string stopped;
    std::vector<int> regions;   // of the cells of each node at x = 1
    int paired = 0;
    ASSERT_TRUE(run_job(descriptor("cartesian1", "  NGRID = 4\n", path), [&](PDEData& run) {
        stopped = grid_stage(run);
        const CompMesh& mesh = *run.comp_mesh;
        for (int n = 1; n <= mesh.nnodes; ++n) {
            if (!(mesh.nodeflags[n] & NodeFlag::LIVE) || std::fabs(mesh.pos[n].x - 1) > 1e-12) continue;
            ASSERT_EQ(mesh.nodecells[n].length(), 1) << "node " << n;
            regions.push_back(mesh.cellreg[mesh.nodecells[n][1]]);
        }
        for (int s = 1; s <= mesh.nsides; ++s)
            if (mesh.sideimage[s] > 0 && mesh.sideimage[mesh.sideimage[s]] == s) ++paired;
    }));
    EXPECT_EQ(stopped, "");
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_NE(regions[0], regions[1]);
    EXPECT_EQ(paired, 2);   // the two point sides, each the other's image
}

// The region grouping on its own: a region joins the first group holding an earlier
// region it meets across a chain of ordinary edges; the joined pairs have no fixed bound.
TEST(ContactGrouping, RegionsJoinTheFirstGroupTheyMeet) {
    struct Case {
        const char* what;
        std::vector<int> regions;
        std::vector<CompMesh::RegionPair> joined;
        std::vector<int> groups;
    };
    std::vector<Case> cases = {
        {"no joined pairs", {1, 2, 3}, {}, {1, 2, 3}},
        {"the first and the last joined", {1, 2, 3}, {{3, 1}}, {1, 2, 1}},
        {"a chain", {1, 2, 3}, {{1, 2}, {2, 3}}, {1, 1, 1}},
        {"a later pair reaches the second group", {4, 5, 6, 7}, {{6, 5}, {7, 4}}, {1, 2, 2, 1}},
        // Four bricks around a joint, the third joined only to the fourth: one group.
        {"a region joined only to a later one", {1, 2, 3, 4}, {{2, 4}, {1, 2}, {3, 4}}, {1, 1, 1, 1}},
        {"two chains reached late", {1, 2, 3, 4, 5}, {{3, 5}, {4, 2}, {5, 1}}, {1, 2, 1, 2, 1}},
    };
    // A joint with more ordinary edges than a fixed table of twelve would hold.
    Case many{"fifteen regions in a chain", {}, {}, {}};
    for (int r = 1; r <= 15; ++r) {
        many.regions.push_back(r);
        many.groups.push_back(1);
        if (r > 1) many.joined.push_back({r, r - 1});
    }
    cases.push_back(many);
    for (const Case& c : cases) {
        LVector regions, groupix;
        for (int r : c.regions) regions.push(r);
        const int count = CompMesh::assign_groups(regions, groupix, c.joined);
        std::vector<int> got(groupix.begin(), groupix.end());
        EXPECT_EQ(got, c.groups) << c.what;
        EXPECT_EQ(count, *std::max_element(c.groups.begin(), c.groups.end())) << c.what;
    }
}

// A node of a kind other than Joint or Edge is on no contact: no groups, whatever the
// region list left by the node before it.
TEST_F(ContactMesh, ANodeOfAnotherKindIsNotGrouped) {
    int groups_of_other = -1, groups_of_joint = -1;
    ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 4\n", kTwoSquares), [&](PDEData& run) {
        ASSERT_EQ(grid_stage(run), "");
        CompMesh& mesh = *run.comp_mesh;
        LVector2 groups;
        LVector regions, groupix;
        int corner = 0;   // the joint node at (1, 0), on the outer boundary and the contact
        for (int n = 1; n <= mesh.nnodes && corner == 0; ++n)
            if (mesh.nodekind[n] == NodeKind::Joint && same_place(mesh.pos[n], DPoint3{1, 0, 0})) corner = n;
        ASSERT_GT(corner, 0);
        groups_of_joint = mesh.group_cells2d(corner, groups, regions, groupix);
        const uint8_t kind = mesh.nodekind[corner];
        mesh.nodekind[corner] = NodeKind::Face;
        groups_of_other = mesh.group_cells2d(corner, groups, regions, groupix);
        mesh.nodekind[corner] = kind;
    }));
    EXPECT_EQ(groups_of_joint, 2);
    EXPECT_EQ(groups_of_other, 0);
}

// The split records: the last pushed comes off first, an empty list gives zeros, and
// the report lists what is left.
TEST_F(ContactMesh, TheSplitRecordsComeOffTheEnd) {
    std::string printed;
    std::vector<int> first, empty;
    ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 4\n", kTwoSquares), [&](PDEData& run) {
        ASSERT_EQ(grid_stage(run), "");
        CompMesh& mesh = *run.comp_mesh;
        mesh.push_jump_side(3, 2, 4, 5);
        mesh.push_jump_side(7, 1, 8, 9);
        int c = 0, k = 0, a = 0, b = 0;
        mesh.pop_jump_side(c, k, a, b);
        first = {c, k, a, b};
        test_support::TempFile file;
        mesh.print_modlist(file.get());
        printed = file.text();
        mesh.pop_jump_side(c, k, a, b);
        const bool more = mesh.pop_jump_side(c, k, a, b);
        empty = {c, k, a, b, more};
    }));
    EXPECT_EQ(first, (std::vector<int>{7, 1, 8, 9}));
    EXPECT_EQ(printed, "\nMODLIST\nCELL 3 SIDE 2 NODES (4,5)\n");
    EXPECT_EQ(empty, (std::vector<int>{0, 0, 0, 0, 0}));
}

}  // namespace
