// The front store and the front base: the chain operations of a plane front (remove,
// null_check), compression keeping parents and images with their nodes, the report
// column, the plane mapping, the node-distance dump and the progress report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/meshgen/front_base.h"
#include "geometry/meshgen/front_fixtures.h"
#include "geometry/meshgen/front_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using Ints = std::vector<int>;
using mesh_test::list_of;
using mesh_test::row_of;

// A plane front without a run; node k stands for mesh node 10 k.
struct Chain {
    // The member front is declared at the end of the struct, but it is constructed before this
    // body runs.
    Chain() { front.select_basis(1, 1, 1); }
    // A closed loop through the points in order; its first node.
    int loop(const std::vector<DPoint2>& points) {
        // Numbering continues after the nodes already there. In a new Chain the first loop gives
        // segment k the number of the node it starts from, and the tests below rely on that when
        // they name a node or a segment.
        int first = front.nnodes + 1;
        for (const DPoint2& p : points) {
            int n = front.new_node({p.x, p.y, 0}, 0);
            // Distinct parents keep any two nodes from standing for one mesh node until a test
            // makes their parents equal.
            front.parent[n] = 10 * n;
        }
        int count = static_cast<int>(points.size());
        for (int k = 0; k < count; ++k) {
            int s = front.new_frontcell();
            front.nodix(s, 1) = first + k;
            // The modulo closes the loop: with four points, k = 3 gives first + 0, so segment 4
            // runs from node 4 back to node 1.
            front.nodix(s, 2) = first + (k + 1) % count;
            // Both ends list the segment. Node 3 of a square gets segment 2, then 3, the incoming
            // one before the outgoing, while the first node gets them the other way round, 1 and
            // then 4.
            front.new_nodecell(first + k, s);
            front.new_nodecell(first + (k + 1) % count, s);
        }
        // Linking waits for the whole loop, as the first segment's predecessor is the last one
        // made.
        front.resolve_nabors1();
        return first;
    }
    // A removed node or segment keeps its number with the flag cleared, so the tests can still ask
    // for it by its old number until the front is compressed.
    bool live(int n) const { return front.nodeflags[n] & NodeFlag::LIVE; }
    bool live_cell(int s) const { return front.cellflags[s] & CellFlag::LIVE; }
    FrontMesh front{nullptr, false, false, 1.75, 0};
};

const std::vector<DPoint2> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(FrontStore, RemoveJoinsTheNeighboursOfASegment) {
    Chain c;
    c.loop(kSquare);
    ASSERT_EQ(row_of(c.front.nabor, 2), (Ints{3, 1})) << "successor, then predecessor";
    c.front.remove(2);
    EXPECT_FALSE(c.live(2));
    EXPECT_FALSE(c.live_cell(2));
    // Segment 1 ran from 1 to 2 and is stretched to node 3, whose list held 2 and 3 and now holds
    // 1 in place of the dead segment.
    EXPECT_EQ(row_of(c.front.nodix, 1), (Ints{1, 3}));
    EXPECT_EQ(c.front.nabor(1, 1), 3);
    EXPECT_EQ(c.front.nabor(3, 2), 1);
    EXPECT_EQ(list_of(c.front.nodecells[3]), (Ints{1, 3}));
    EXPECT_EQ(c.front.incoming(3), 1);
    EXPECT_EQ(c.front.outgoing(3), 3);
}

TEST(FrontStore, NullCheckRemovesLoopsOfTwoAndSpikes) {
    {
        Chain c;
        // Two points give the segments 1 -> 2 and 2 -> 1, which enclose nothing, so the whole
        // chain goes.
        c.loop({{0, 0}, {1, 0}});
        c.front.null_check(1);
        for (int k : {1, 2}) {
            EXPECT_FALSE(c.live(k)) << k;
            EXPECT_FALSE(c.live_cell(k)) << k;
        }
    }
    // A spike X -> m -> Y where X and Y stand for one mesh node: nodes 2 (X), 3 (m),
    // 4 (Y) of the loop 1 2 3 4 5.
    struct Case {
        bool images;
        bool removed;
    };
    // Equal parents alone make the spike removable; the same nodes marked as an image pair are
    // distinct, and the spike stays.
    for (const Case& k : {Case{false, true}, Case{true, false}}) {
        Chain c;
        c.loop({{0, 0}, {1, 0}, {2, 1}, {1, 0}, {0, 1}});
        // Equal positions are not enough: nodes 2 and 4 both lie at (1,0), but their parents are
        // 20 and 40 until this line.
        c.front.parent[4] = c.front.parent[2];
        if (k.images) c.front.set_image_pair(2, 4);
        c.front.null_check(3);
        EXPECT_EQ(!c.live(2) && !c.live(3), k.removed) << k.images;
        EXPECT_TRUE(c.live(4)) << k.images;
        if (k.removed) {
            EXPECT_EQ(c.front.incoming(4), 1) << "1 -> 4 closes the gap";
            EXPECT_EQ(row_of(c.front.nodix, 1), (Ints{1, 4}));
        }
    }
    // A segment whose two ends stand for one mesh node goes with its first node.
    Chain c;
    c.loop({{0, 0}, {1, 0}, {1, 0}, {0, 1}});
    c.front.parent[3] = c.front.parent[2];
    c.front.null_check(3);
    EXPECT_FALSE(c.live(2));
    EXPECT_EQ(row_of(c.front.nodix, 1), (Ints{1, 3}));
    // A live node without segments dies.
    int lone = c.front.new_node({5, 5, 0}, 0);
    // No segment was made for this node, so it is named by the third argument instead of being
    // reached through a chain.
    c.front.null_check(0, -1, lone);
    EXPECT_FALSE(c.live(lone));
}

TEST(FrontStore, CompressionKeepsParentsAndImagesWithTheirNodes) {
    Chain c;
    c.loop({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}});
    c.front.set_image_pair(3, 6);
    c.front.remove(1);   // node 1 and segment 1 die
    c.front.remove(4);   // node 4 and segment 4
    EXPECT_TRUE(c.front.front_compress2());
    ASSERT_EQ(c.front.nnodes, 4);
    // The survivors 2, 3, 5 and 6 become 1 to 4 in their old order, each bringing its parent
    // along.
    EXPECT_EQ(list_of(c.front.parent), (Ints{20, 30, 50, 60}));
    EXPECT_EQ(c.front.is_image_pair(2, 4), 1) << "old nodes 3 and 6";
    ASSERT_EQ(c.front.ncells, 4);
    // The links are checked against each other rather than against fixed numbers: each segment
    // leaves its first node, enters its second, and its successor starts where it ends.
    for (int s = 1; s <= 4; ++s) {
        int a = c.front.nodix(s, 1), b = c.front.nodix(s, 2);
        EXPECT_EQ(c.front.outgoing(a), s) << s;
        EXPECT_EQ(c.front.incoming(b), s) << s;
        EXPECT_EQ(c.front.nodix(c.front.nabor(s, 1), 1), b) << s;
    }
}

TEST(FrontStore, TheNodeReportShowsTheParents) {
    Chain c;
    c.loop(kSquare);
    test_support::TempFile file;
    // Node 0 with true prints the column's heading; the next call prints the value for node 2.
    // Both return the printed width, 9 characters.
    EXPECT_EQ(c.front.print_node_extra(file.get(), 0, true), 9);
    EXPECT_EQ(c.front.print_node_extra(file.get(), 2, false), 9);
    EXPECT_EQ(file.text(), "| Parent |      20");
}

TEST(FrontBase, TheMappingIsOrthonormalWithTheSecondAxisAlongTheDirection) {
    front_test::PlaneFront p(0.1);
    NodeFront2d& m = *p.mesher;
    m.set_mapping({0, 0, 2}, {0, 3, 0});
    EXPECT_EQ(front_test::xyz(m.plane_axis1), (front_test::Coords{1, 0, 0}));
    EXPECT_EQ(front_test::xyz(m.plane_axis2), (front_test::Coords{0, 1, 0}));
    EXPECT_EQ(front_test::xyz(m.plane_normal), (front_test::Coords{0, 0, 1}));
    // With the normal along x and the second axis along z, the first axis is z cross x = y, so
    // (3,4,5) maps to (4,5) and its x is dropped.
    m.set_mapping({1, 0, 0}, {0, 0, 2});
    EXPECT_EQ(front_test::xy(m.mapped_point({3, 4, 5})), (front_test::Coords{4, 5}));
    // A zero normal has length 0, and dividing by it would put NaN into the axes.
    m.set_mapping({0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(front_test::xyz(m.plane_normal), (front_test::Coords{0, 0, 0})) << "a zero normal stays zero";
    EXPECT_EQ(front_test::xyz(m.plane_axis1), (front_test::Coords{0, 0, 0}));
}

TEST(FrontBase, MappedSegmentsCrossWithinTheMargin) {
    front_test::PlaneFront p(0.1);
    NodeFront2d& m = *p.mesher;
    struct Case {
        DPoint3 c, d;
        double margin;
        bool crossing;
    };
    const Case cases[] = {
        {{0.5, -1, 0}, {0.5, 1, 0}, 0, true},
        {{1.05, -1, 0}, {1.05, 1, 0}, 0, false},
        {{1.05, -1, 0}, {1.05, 1, 0}, 0.1, true},
        {{0, 1, 0}, {1, 1, 0}, 0.1, false},   // parallel
    };
    for (const Case& c : cases) {
        DPoint2 at;
        EXPECT_EQ(m.mapped_insect({0, 0, 0}, {1, 0, 0}, c.c, c.d, at, c.margin), c.crossing) << c.c.x << " " << c.margin;
        // The crossing point is not pulled back to the segment's end: with margin 0.1 the line at
        // x = 1.05 is met at 1.05, not at 1.
        if (c.crossing) { EXPECT_NEAR(at.x, c.c.x, 1e-12); }
    }
}

TEST(FrontBase, ProgressIsReportedByWholePercents) {
    front_test::PlaneFront p(0.1);
    NodeFront2d& m = *p.mesher;
    p.mesh.total_measure = 0.5;
    m.progress_total = 0;
    m.show_progress();
    EXPECT_EQ(m.progress_reports, 0) << "no total, no report";
    m.progress_total = 2;
    // Of a total of 2, 0.019 is 0.95 percent and reports nothing, 0.02 is 1 percent and reports,
    // and 0.039 is 1.95 percent, still 1 in whole percents, so no second report follows.
    p.mesh.total_measure = 0.019;
    m.show_progress();
    EXPECT_EQ(m.progress_reports, 0);
    p.mesh.total_measure = 0.02;
    m.show_progress();
    EXPECT_EQ(m.progress_reports, 1);
    EXPECT_EQ(m.progress_percent, 1);
    p.mesh.total_measure = 0.039;
    m.show_progress();
    EXPECT_EQ(m.progress_reports, 1);
}

TEST(FrontBase, NodeDistancesListEveryFrontEdgeOnce) {
    front_test::PlaneFront p(0.1);
    p.add_loop({{0, 0}, {3, 0}, {3, 4}}, 1);
    test_support::ErrorFileCapture errors;
    p.mesher->node_distances();
    // The closing edge from node 3 to node 1 is listed as (1,3), lower number first, and the lines
    // are sorted by node numbers rather than by the order round the loop.
    EXPECT_EQ(errors.text(), "NODE_DISTANCES(3)\nDIST(1,2)=3\nDIST(1,3)=5\nDIST(2,3)=4\n");
}

TEST(FrontBase, ALayoutNodeNearAnotherIsThatNode) {
    front_test::PlaneFront p(0.1);
    p.mesher->region = 2;
    int a = p.mesher->new_layout_node({1, 1, 0}, 0.2);
    EXPECT_EQ(p.mesh.nbdid[a], 2);
    EXPECT_EQ(p.mesh.nodescale[a], 0.2);
    p.mesher->region = 3;
    // The nearness test goes by coordinate, not by distance: offsets of 0.009 in both x and y,
    // about 0.0127 apart, still find node a, while 0.011 in x alone makes a new node.
    EXPECT_EQ(p.mesher->new_layout_node({1.009, 0.991, 0}, 0.2), a);
    // A node found again keeps the region it was made with, though the mesher is now in region 3.
    EXPECT_EQ(p.mesh.nbdid[a], 2);
    EXPECT_NE(p.mesher->new_layout_node({1.011, 1, 0}, 0.2), a);
}

}  // namespace
