// Edge surgery on domains read from their descriptors: the cuts at crossings and at
// joints on other paths' edges, the merges of the duplicates they leave with the
// boundary-condition sets, the duplicate-region refusal, and the fast scans against
// the plain ones on random drawings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "geometry/domain/plan_evaluator.h"
#include "language/descriptor/domain_parse_fixture.h"
#include "support/capture.h"

namespace {
using domain_test::joint;
using domain_test::printed;
constexpr double pi = std::numbers::pi;

// What the report shows after the surgery: the counts, each loop's signed edges, and
// the edges that have no length.
std::string outline(const std::string& report) {
    std::istringstream lines(report);
    std::string line, loops, empty;
    int edges = 0, joints = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("2D Loop", 0) == 0) {
            loops += loops.empty() ? "(" : ") (";
            continue;
        }
        if (line.rfind("2D Edge", 0) == 0) {
            ++edges;
            size_t at = line.find(" length=");
            if (at != std::string::npos && std::strtod(line.c_str() + at + 8, nullptr) == 0)
                empty += " " + std::to_string(edges);
            continue;
        }
        if (line.rfind("2D Joint", 0) == 0) ++joints;
        // The rows of a loop's edges follow its header.
        bool numbers_only = line.find_first_not_of(" -0123456789") == std::string::npos;
        if (!loops.empty() && edges == 0 && joints == 0 && numbers_only) {
            std::istringstream numbers(line);
            for (int e; numbers >> e;) loops += (loops.back() == '(' ? "" : " ") + std::to_string(e);
        }
    }
    if (!loops.empty()) loops += ")";
    return std::to_string(edges) + " edges, " + std::to_string(joints) + " joints; loops " + loops +
           (empty.empty() ? "" : "; no length:" + empty);
}

// The descriptor's domain after split_edges, merge_edges and the joinings.
std::string after_surgery(pde_test::DomainParse& p) {
    Domain& d = p.domain();
    d.split_edges();
    d.merge_edges(p.sets(), p.record().variable_count);
    Edge::joinings(d.edges, d.joints);
    return p.dump();
}

const char* const kSquare = "REGION 1 START(0,0) LINE TO (2,0) TO (2,1) TO (0,1) TO CLOSE\n";

TEST(EdgeSurgery, CutsAndMergesAsTheReportShowsThem) {
    struct Case {
        const char* what;
        std::string boundaries;
        const char* outline;
    };
    const Case cases[] = {
        {"an X of two lines: four edges about one new joint",
         "FEATURE START(0,0) LINE TO (2,2)\nFEATURE START(0,2) LINE TO (2,0)\n",
         "4 edges, 5 joints; loops (4 1) (3 2)"},
        {"three lines through one point: six edges",
         "FEATURE START(0,0) LINE TO (2,2)\nFEATURE START(0,2) LINE TO (2,0)\nFEATURE START(1,0) LINE TO (1,2)\n",
         "6 edges, 7 joints; loops (5 1) (4 2) (6 3)"},
        // The third line passes within the lock sizes of the first crossing but not
        // through it, and meets the first line's short upper piece clear of the
        // crossing tolerance: the joint found there is that piece's own end, which is
        // not cut.
        {"three lines through one point within the lock sizes: six edges, none of no length",
         "FEATURE START(0,0) LINE TO (1.5,1.5)\nFEATURE START(0,2) LINE TO (2,0)\n"
         "FEATURE START(1.0000009,0) LINE TO (1.0000009,2)\n",
         "6 edges, 7 joints; loops (5 1) (4 2) (6 3)"},
        {"a joint of one path on another path's line cuts it",
         std::string(kSquare) + "FEATURE START(1,0) LINE TO (1,0.5)\n",
         "6 edges, 6 joints; loops (6 1 2 3 4) (5)"},
        {"lines that share an end joint are left alone",
         "FEATURE START(0,0) LINE TO (2,1)\nFEATURE START(0,0) LINE TO (2,-1)\n", "2 edges, 3 joints; loops (1) (2)"},
        {"a line drawn twice, once each way: one edge, negated in the second loop",
         std::string(kSquare) + "REGION 2 START(2,0) LINE TO (1,0) TO (1,-1) TO (2,-1) TO CLOSE\n",
         "8 edges, 7 joints; loops (8 1 2 3 4) (-1 5 6 7)"},
        {"later edges and loop entries move down after a merge",
         std::string(kSquare) + "REGION 2 START(2,0) LINE TO (1,0) TO (1,-1) TO (2,-1) TO CLOSE\n"
                                "FEATURE START(2,-1) LINE TO (3,-1)\n",
         "9 edges, 8 joints; loops (9 1 2 3 4) (-1 5 6 7) (8)"},
        {"two arcs with the same ends merge, one drawn as an ellipse about a centre nearer than fuzz",
         "FEATURE START(1,0) ARC(CENTER=0,0) TO (0,1)\nFEATURE START(1,0) ARC(CENTER=0.0000001,0) TO (0.6,0.8)\n",
         "2 edges, 3 joints; loops (2 1) (2)"},
        // Two spline pieces from (0,0) to (1,1) that bend apart: the two sides of a lens.
        {"two different cubics between the same joints stay two edges",
         "REGION 1 START(0,0) SPLINE TO (1,1) TO (2,3) LINE TO (0,3) TO CLOSE\n"
         "REGION 2 START(0,0) SPLINE TO (1,1) TO (3,1) LINE TO (3,0) TO CLOSE\n",
         "8 edges, 6 joints; loops (1 2 3 4) (5 6 7 8)"},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        p.parse("VARIABLES u\nBOUNDARIES\n" + c.boundaries);
        EXPECT_EQ(outline(after_surgery(p)), c.outline) << c.what << "\n" << p.dump();
    }
}

// domain_analysis2 evaluates nothing while the domain has no periodic maps.
class NoEvaluation : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override {
        ADD_FAILURE() << "the analysis evaluated a tree";
        return 0;
    }
};

// Edges that end at one joint may meet again away from it, and are cut there like any
// other crossing; the analysis then finds both sides of every edge. Circles are drawn
// in quarters, so the arc that shares the joint is the circle's first or last quarter.
// A meeting within the lock sizes of the shared joint is that joint, not a crossing.
TEST(EdgeSurgery, EdgesFromOneJointAreCutWhereTheyMeetAgain) {
    const std::string circle = "REGION 1 START(1,0) ARC(CENTER=0,0) ANGLE=360\n";
    struct Case {
        const char* what;
        std::string boundaries;
        const char* outline;
        DPoint3 meeting;   // a joint the cut made there
    };
    const Case cases[] = {
        {"a line across one quarter twice: the second crossing is between pieces cut at the first",
         circle + "FEATURE START(1.3,0) LINE TO (0,1.3)\n",
         "9 edges, 8 joints; loops (7 9 1 2 3 4) (6 8 5)",
         {0.5 * (1.3 - std::sqrt(0.31)), 0.5 * (1.3 + std::sqrt(0.31)), 0}},
        {"a line from an arc's end joint across the arc",
         "REGION 1 START(0,0) LINE TO (1,0) ARC(CENTER=0,0) ANGLE=90 LINE TO CLOSE\n"
         "FEATURE START(1,0) LINE TO (-1,3)\n",
         "6 edges, 5 joints; loops (1 6 2 3) (5 4)", {5.0 / 13, 12.0 / 13, 0}},
        {"a chord from a circle's start joint across its last quarter",
         circle + "FEATURE START(1,0) LINE TO (0,-1.5)\n",
         "7 edges, 6 joints; loops (1 2 3 7 4) (6 5)", {5.0 / 13, -12.0 / 13, 0}},
        {"a line cut at a circle's start joint, then across its last quarter",
         circle + "FEATURE START(1.5,1) LINE TO (0.2,-1.6)\n",
         "8 edges, 7 joints; loops (1 2 3 8 4) (6 7 5)", {0.6, -0.8, 0}},
        {"two arcs of different circles from one joint meeting again",
         circle + "FEATURE START(1,0) ARC(CENTER=2,1) ANGLE=-60\n",
         "7 edges, 6 joints; loops (7 1 2 3 4) (6 5)", {0.6, 0.8, 0}},
        // The line leaves the arc 7e-7 above the joint: beyond the crossing tolerance
        // of both, within the lock sizes of the joint they share.
        {"a line that dips inside an arc at their joint and leaves it within the lock sizes",
         "REGION 1 START(0,0) LINE TO (1,0) ARC(CENTER=0,0) ANGLE=20 LINE TO CLOSE\n"
         "FEATURE START(1,0) LINE TO (0.99999993,0.2)\n",
         "4 edges, 4 joints; loops (1 2 3) (4)", {1, 0, 0}},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        p.parse("VARIABLES u\nBOUNDARIES\n" + c.boundaries);
        Domain& d = p.domain();
        pde_test::Failure f = pde_test::failure_of([&] {
            NoEvaluation none;
            d.domain_analysis2(none, DomainFormulas{&p.sets(), p.record().variable_count, &p.run.defs,
                                                     p.run.analysis_context()});
        });
        EXPECT_EQ(f.message, "(no error)") << c.what << "\n" << p.dump();
        EXPECT_EQ(outline(p.dump()), c.outline) << c.what << "\n" << p.dump();
        EXPECT_NE(d.joints.find_joint(c.meeting, d.bounds.lock), 0) << c.what << "\n" << p.dump();
    }
}

// split_edge itself: the piece goes before +e and after -e, in every loop, with e's set
// and periodic slot, and the joint records the map.
TEST(EdgeSurgery, ASplitPieceStandsBesideItsEdgeInEveryLoop) {
    Domain d{nullptr};
    d.dim = 2;
    int a = joint(d, 0, 0), b = joint(d, 2, 0), c = joint(d, 1, 1), m = joint(d, 1, 0);
    int e = Edge::make_line_edge(d.edges, a, b, &d.bounds, "floor");
    int up = Edge::make_line_edge(d.edges, b, c, &d.bounds, nullptr);
    int down = Edge::make_line_edge(d.edges, c, a, &d.bounds, nullptr);
    int forward = d.loops.new_loop(), backward = d.loops.new_loop();
    for (int k : {e, up, down}) d.loops.add_edge(forward, k);
    for (int k : {-down, -up, -e}) d.loops.add_edge(backward, k);
    d.edges[e].bcset = 3;
    d.edges[e].add_image(2);
    int piece = d.split_edge(e, m);
    EXPECT_EQ(piece, 4);
    EXPECT_EQ(printed([&](FILE* f) { d.loops[forward].print(f, "", 2); }),
              "2D Loop    1  has    4 Edges\n                     4    1    2    3\n");
    EXPECT_EQ(printed([&](FILE* f) { d.loops[backward].print(f, "", 2); }),
              "2D Loop    2  has    4 Edges\n                    -3   -2   -1   -4\n");
    const Edge& first = d.edges[piece];
    EXPECT_EQ(first.j1, a);
    EXPECT_EQ(first.j2, m);
    EXPECT_EQ(d.edges[e].j1, m);
    EXPECT_EQ(first.bcset, 3);
    EXPECT_EQ(first.pmaster[0], 2);
    EXPECT_EQ(d.joints[m].pmaster_slot(1), 2);
}

// Within gridlock of a line's end a joint of its own (feature induction off) does not
// cut the line; farther in it does.
TEST(EdgeSurgery, AJointWithinGridlockOfALinesEndDoesNotCutIt) {
    for (double back : {0.5, 3.0}) {
        Domain d{nullptr};
        d.dim = 2;
        d.feature_induction = 0;
        int a = joint(d, 0, 0), b = joint(d, 2, 0);
        d.loops.add_edge(d.loops.new_loop(), Edge::make_line_edge(d.edges, a, b, &d.bounds, nullptr));
        double g = d.bounds.gridlock;
        int near = joint(d, 2 - back * g, 0);
        d.loops.add_edge(d.loops.new_loop(), Edge::make_line_edge(d.edges, near, joint(d, 2, 1), &d.bounds, nullptr));
        d.split_edges();
        EXPECT_EQ(d.edges.count(), back < 1 ? 2 : 3) << back << " gridlock from the end";
    }
}

// ---- boundary conditions and regions ----

// The square's floor cut by the second region's first point, whose first edge runs
// back over the floor's right half with the second region's conditions.
std::string two_squares(const char* first, const char* second) {
    return std::string("VARIABLES u\nBOUNDARIES\nREGION 1 START(0,0) ") + first +
           " LINE TO (2,0) TO (2,1) TO (0,1) TO CLOSE\nREGION 2 START(2,0) " + second +
           " LINE TO (1,0) TO (1,-1) TO (2,-1) TO CLOSE\n";
}

TEST(EdgeSurgery, MergedEdgesJoinTheirConditions) {
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        int keeper_set;   // the set of the merged floor piece, edge 1, in set numbers of the parse
    };
    const Case cases[] = {
        {"set 0 merged into a set keeps the set", "VALUE(u)=0", "", 1},
        {"a set merged into set 0 is taken", "", "VALUE(u)=0", 1},
        {"the same condition on both", "VALUE(u)=0", "VALUE(u)=0", 1},
        {"a value over a natural condition", "NATURAL(u)=0", "VALUE(u)=1", 2},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        p.parse(two_squares(c.first, c.second));
        after_surgery(p);
        const Edge& floor = p.domain().edges[1];
        EXPECT_EQ(floor.bcset, c.keeper_set) << c.what << "\n" << p.dump();
        ASSERT_GT(floor.bcset, 0) << c.what;
        const BoundaryCondition& bc = p.sets().conditions()[p.sets().set(floor.bcset)[1]];
        EXPECT_EQ(bc.kind, bc_kind::value) << c.what;
    }
}

TEST(EdgeSurgery, ClashingSetsAreAConflictAtTheDuplicate) {
    pde_test::DomainParse p;
    p.parse(two_squares("VALUE(u)=0", "VALUE(u)=1"));
    Domain& d = p.domain();
    d.split_edges();
    pde_test::Failure f = pde_test::failure_of([&] { d.merge_edges(p.sets(), p.record().variable_count); });
    EXPECT_EQ(f.message,
              "Domain Boundary Condition Conflict!\nMore than one definition of the BC\nfor variable 1 at a point or on a boundary.");
    // At the second region's first TO, which drew the duplicate.
    EXPECT_EQ(f.line, 4);
    EXPECT_EQ(f.column, 37);
    std::string debug = test_support::mask_addresses(p.errors.text());
    EXPECT_NE(debug.find("BC Conflict Edges (1,5) bcset 1::2 TextFile=%p (L4,C37)"), std::string::npos) << debug;
}

TEST(EdgeSurgery, RegionsBoundedByTheSameLoopsAreRefused) {
    const std::string square = "START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
    struct Case {
        const char* what;
        std::string boundaries;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"a region drawn twice", "REGION 1 'left' " + square + "REGION 2 'right' " + square,
         "Region 2 right is a Duplicate of Region 1 left.\nEach distinct region must appear only once.\nAll layer controls should appear in that one declaration.",
         4},
        {"a FEATURE path over a region's boundary", "REGION 1 'left' " + square + "FEATURE " + square, "(no error)", 0},
        {"the same square the other way round", "REGION 1 " + square +
                                                    "REGION 2 START(0,0) LINE TO (0,1) TO (1,1) TO (1,0) TO CLOSE\n",
         "(no error)", 0},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        p.parse("VARIABLES u\nBOUNDARIES\n" + c.boundaries);
        pde_test::Failure f = pde_test::failure_of([&] {
            p.domain().split_edges();
            p.domain().merge_edges(p.sets(), p.record().variable_count);
        });
        EXPECT_EQ(f.message, c.message) << c.what;
        EXPECT_EQ(f.line, c.line) << c.what;
    }
}

// ---- the fast scans against the plain ones ----

// The plain joint and crossing phases and merge, over all joints, edges and pairs.
bool lies_on(const Domain& d, const Edge& e, const Joint& j) {
    DPoint3 nearest;
    e.distance_to(j.pos, nearest, d.bounds.fuzz);
    if (!j.near_point(nearest, d.bounds.lock)) return false;
    for (const DPoint3& end : {e.joint1().pos, e.joint2().pos})
        if (std::hypot(nearest.x - end.x, nearest.y - end.y) <= d.bounds.gridlock) return false;
    return true;
}

// The first meeting away from the joints both edges end at.
bool crossing(const Domain& d, const Edge& a, const Edge& b, DPoint2& at) {
    DPoint2Vector hits;
    auto xy = [](const DPoint3& p) { return DPoint2{p.x, p.y}; };
    auto arc = [](const Edge& e) { return e.shape == shape_arc || e.shape == shape_erc; };
    int n = 0;
    if (a.shape == shape_line)
        n = b.segment_hits(hits, xy(a.joint1().pos), xy(a.joint2().pos), 1e-6);
    else if (b.shape == shape_line)
        n = a.segment_hits(hits, xy(b.joint1().pos), xy(b.joint2().pos), 1e-6);
    else if (arc(a) && arc(b) &&
             std::hypot(a.arc.cx - b.arc.cx, a.arc.cy - b.arc.cy) <=
                 std::max(a.arc.rx, a.arc.ry) + std::max(b.arc.rx, b.arc.ry))
        n = b.intersect(hits, a, 1e-6);
    for (int h = 1; h <= n; ++h) {
        const DPoint3 point{hits[h].x, hits[h].y, 0};
        bool shared = false;
        for (int j : {a.j1, a.j2})
            shared = shared || ((b.j1 == j || b.j2 == j) && d.joints[j].near_point(point, d.bounds.lock));
        if (shared) continue;
        at = hits[h];
        return true;
    }
    return false;
}

bool ends_at(const Edge& e, int j) { return e.j1 == j || e.j2 == j; }

int plain_crossing_phase(Domain& d) {
    int cuts = 0;
    for (bool again = true; again;) {
        again = false;
        for (int i = 1; i <= d.edges.count() && !again; ++i)
            for (int k = i + 1; k <= d.edges.count() && !again; ++k) {
                const Edge& a = d.edges[i];
                const Edge& b = d.edges[k];
                DPoint2 at;
                bool same_ends = (a.j1 == b.j1 && a.j2 == b.j2) || (a.j1 == b.j2 && a.j2 == b.j1);
                bool lines_from_one_joint = a.shape == shape_line && b.shape == shape_line &&
                                            (ends_at(b, a.j1) || ends_at(b, a.j2));
                if (same_ends || lines_from_one_joint || !crossing(d, a, b, at)) continue;
                int j = d.joints.add_joint(DPoint3{at.x, at.y, 0}, d.bounds, 0);
                d.joints[j].loc = b.joint1().loc;
                if (!ends_at(d.edges[k], j)) d.split_edge(k, j);
                if (!ends_at(d.edges[i], j)) d.split_edge(i, j);
                again = true;
                ++cuts;
            }
    }
    return cuts;
}

void plain_split_edges(Domain& d) {
    do {
        for (int j = 1; j <= d.joints.count(); ++j)
            for (int k = 1; k <= d.edges.count(); ++k)
                if (!ends_at(d.edges[k], j) && lies_on(d, d.edges[k], d.joints[j])) d.split_edge(k, j);
    } while (plain_crossing_phase(d) > 0);
}

void plain_merge_edges(Domain& d, BCSetTable& table) {
    for (int i = 1; i <= d.edges.count(); ++i)
        for (int j = i + 1; j <= d.edges.count(); ++j)
            if (int order = d.edges[i].duplicates(d.edges[j], d.bounds.fuzz)) {
                d.replace_edge(j, order * i, table, 1);
                j = i;
            }
}

// Random FEATURE-like paths between the points of a coarse lattice, so that they
// cross, end on each other, run along each other and share their joints: lines, and
// quarter circles about lattice points.
void random_drawing(Domain& d, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> lattice(0, 8), kind(0, 4), quarter(0, 3), radius(1, 3);
    auto point = [&](int i, int k) { return joint(d, 0.25 * i, 0.25 * k); };
    for (int path = 0; path < 16; ++path) {
        int loop = d.loops.new_loop();
        int at = point(lattice(random), lattice(random));
        for (int step = 0; step < 3; ++step) {
            const DPoint3 from = d.joints[at].pos;
            int e = 0, next = 0;
            if (kind(random) == 0) {
                // A quarter circle about a lattice point beside the current one.
                double r = 0.25 * radius(random);
                int q = quarter(random);
                double at_start = q * pi / 2, at_end = at_start + pi / 2;
                DPoint2 centre{from.x - r * std::cos(at_start), from.y - r * std::sin(at_start)};
                next = joint(d, centre.x + r * std::cos(at_end), centre.y + r * std::sin(at_end));
                e = Edge::make_arc_edge(d.edges, at, next, 0, arc_about_centre, centre, 0, 0, &d.bounds, TextLoc{},
                                        nullptr);
            } else {
                next = point(lattice(random), lattice(random));
                if (next == at) continue;
                e = Edge::make_line_edge(d.edges, at, next, &d.bounds, path % 3 == 0 ? "named" : nullptr);
            }
            d.loops.add_edge(loop, e);
            at = next;
        }
    }
}

TEST(EdgeSurgery, TheFastScansLeaveWhatThePlainOnesLeave) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Domain fast{nullptr}, plain{nullptr};
        for (Domain* d : {&fast, &plain}) {
            d->dim = 2;
            random_drawing(*d, seed);
        }
        BCSetTable fast_sets, plain_sets;
        int drawn = fast.edges.count();
        fast.split_edges();
        EXPECT_GT(fast.edges.count(), drawn) << "seed " << seed << ": the drawing was cut";
        plain_split_edges(plain);
        fast.merge_edges(fast_sets, 1);
        plain_merge_edges(plain, plain_sets);
        for (Domain* d : {&fast, &plain}) Edge::joinings(d->edges, d->joints);
        auto report = [](const Domain& d) {
            return test_support::mask_addresses(printed([&](FILE* f) { d.print_domain(f, "", ""); }));
        };
        EXPECT_EQ(report(fast), report(plain)) << "seed " << seed;
    }
}

}  // namespace
