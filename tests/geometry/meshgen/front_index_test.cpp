// The front's segment grid against a scan of the whole front: every live segment whose
// box meets a query box is visited once, also after segments are made, rewired and
// killed, nodes moved and the front renumbered, which is how the mesher changes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "geometry/meshgen/front_fixtures.h"
#include "geometry/meshgen/front_index.h"

namespace {

using front_test::PlaneFront;

struct Box {
    DPoint2 lo, hi;
};

bool meets(const FrontMesh& f, int s, const Box& b) {
    const DPoint3& p = f.pos[f.nodix(s, 1)];
    const DPoint3& q = f.pos[f.nodix(s, 2)];
    return std::max(p.x, q.x) >= b.lo.x && std::min(p.x, q.x) <= b.hi.x && std::max(p.y, q.y) >= b.lo.y &&
           std::min(p.y, q.y) <= b.hi.y;
}

// Every query of a batch: the visited segments hold each live segment meeting the box,
// hold only live ones, and none twice.
void check_queries(FrontSegmentIndex& index, PlaneFront& p, std::mt19937& random, int round) {
    FrontMesh& f = *p.mesher->front;
    ASSERT_TRUE(index.sync(f, *p.mesher));
    std::uniform_real_distribution<double> at(-0.2, 1.2), size(0, 0.3);
    for (int k = 0; k < 200; ++k) {
        DPoint2 c{at(random), at(random)};
        double r = size(random);
        Box box{{c.x - r, c.y - r}, {c.x + r, c.y + r}};
        std::vector<int> visited;
        index.for_each_near(box.lo, box.hi, f, [&](int s) {
            visited.push_back(s);
            return true;
        });
        std::set<int> once(visited.begin(), visited.end());
        EXPECT_EQ(once.size(), visited.size()) << round;
        for (int s : visited) EXPECT_TRUE(f.cellflags[s] & CellFlag::LIVE) << round;
        for (int s = 1; s <= f.ncells; ++s)
            if ((f.cellflags[s] & CellFlag::LIVE) && meets(f, s, box)) {
                ASSERT_TRUE(once.count(s)) << "round " << round << " segment " << s;
            }
    }
}

// A loop of three segments made the way the mesher makes segments, without the links
// the region driver adds.
void add_triangle(FrontMesh& f, double x, double y, double size) {
    int a = f.new_node({x, y, 0}, 0), b = f.new_node({x + size, y, 0}, 0), c = f.new_node({x, y + size, 0}, 0);
    const int ends[3][2] = {{a, b}, {b, c}, {c, a}};
    for (const auto& e : ends) {
        int s = f.new_frontcell();
        f.nodix(s, 1) = e[0];
        f.nodix(s, 2) = e[1];
    }
}

TEST(FrontSegmentIndex, FindsEveryNearSegmentThroughTheFrontsChanges) {
    PlaneFront p(0.05);
    FrontMesh& f = *p.mesher->front;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, 1), step(-0.02, 0.02);
    // Small triangles scattered over the unit square.
    for (int k = 0; k < 150; ++k) {
        double x = at(random), y = at(random);
        p.add_loop({{x, y}, {x + 0.03, y}, {x, y + 0.03}}, 0.03);
    }
    FrontSegmentIndex index;
    check_queries(index, p, random, 0);
    for (int round = 1; round <= 6; ++round) {
        // New loops, some outside the box the grid was laid over.
        for (int k = 0; k < 10; ++k) add_triangle(f, at(random) * 1.4 - 0.2, at(random) * 1.4 - 0.2, 0.02);
        // Moved nodes; in the first round unreported, as a compression moves them,
        // with the front's numbering count raised as a compression raises it.
        for (int k = 0; k < 40; ++k) {
            int n = 1 + static_cast<int>(random() % f.nnodes);
            f.pos[n] = DPoint3{f.pos[n].x + step(random) * 10, f.pos[n].y + step(random) * 10, 0};
            if (round > 1) f.touch_node(n);
        }
        if (round == 1) {
            ++f.numbering;
            check_queries(index, p, random, round);
            continue;
        }
        for (int k = 0; k < 20; ++k) {
            int s = 1 + static_cast<int>(random() % f.ncells);
            if (!(f.cellflags[s] & CellFlag::LIVE)) continue;
            f.nodix(s, 2) = 1 + static_cast<int>(random() % f.nnodes);
            f.touch_cell(s);
        }
        for (int k = 0; k < 10; ++k) {
            int s = 1 + static_cast<int>(random() % f.ncells);
            f.cellflags[s] &= static_cast<uint16_t>(~CellFlag::LIVE);
            if (k % 2) f.touch_cell(s);   // the grid skips dead segments either way
        }
        check_queries(index, p, random, round);
    }
}

}  // namespace
