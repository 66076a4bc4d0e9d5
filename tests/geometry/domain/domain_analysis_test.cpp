// The 2D domain analysis on domains read from their descriptors: the regions either side
// of every edge and the edges and joints that drop out, read through the domain report;
// the probes that keep disagreeing; the joints' live marks and fixed points; the flat
// surface functions; and the fast region and edge searches against the plain ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/domain/region_search.h"
#include "language/descriptor/domain_parse_fixture.h"
#include "language/expressions/tree.h"
#include "support/capture.h"

namespace {
using domain_test::joint;
using domain_test::line_loop;
using domain_test::printed;
using domain_test::region_of;

// domain_analysis2 evaluates nothing while the domain has no periodic maps.
class NoEvaluation : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override {
        ADD_FAILURE() << "the analysis evaluated a tree";
        return 0;
    }
};

DomainFormulas formulas_of(pde_test::DomainParse& p) {
    return DomainFormulas{&p.sets(), p.record().variable_count, &p.run.defs, p.run.analysis_context()};
}

void analyse(pde_test::DomainParse& p) {
    NoEvaluation none;
    p.domain().domain_analysis2(none, formulas_of(p));
}

std::string descriptor(const std::string& boundaries) { return "VARIABLES u\nBOUNDARIES\n" + boundaries; }

// What the report says of every edge and joint: an edge as "(x1,y1)-(x2,y2) regions"
// with its regions list, or "dead"; a joint as "(x,y) dead" when it dropped out. Sorted,
// so that the numbering the surgery left does not matter.
std::vector<std::string> outcome(const std::string& report) {
    std::istringstream lines(report);
    std::string line;
    std::map<int, std::string> at;
    std::vector<std::string> joints;
    struct Row {
        int j1, j2;
        bool dead;
        std::string regions;
    };
    std::vector<Row> edges;
    while (std::getline(lines, line)) {
        if (line.rfind("2D Edge", 0) == 0) {
            Row row{};
            std::sscanf(line.c_str() + line.find("Joints("), "Joints(%d %d)", &row.j1, &row.j2);
            row.dead = line.find("*DEAD*") != std::string::npos;
            std::string next;
            std::getline(lines, next);
            size_t open = next.find("Regions=(");
            row.regions = next.substr(open + 9, next.find(')', open) - open - 9);
            while (!row.regions.empty() && row.regions.back() == ' ') row.regions.pop_back();
            edges.push_back(row);
        } else if (line.rfind("2D Joint", 0) == 0) {
            int number = std::atoi(line.c_str() + 8);
            size_t eq = line.find(")=(");
            double x = 0, y = 0;
            std::sscanf(line.c_str() + eq + 3, "%lf,%lf", &x, &y);
            char xy[64];
            std::snprintf(xy, sizeof xy, "(%g,%g)", x, y);
            at[number] = xy;
            if (line.find("DEAD") != std::string::npos) joints.push_back(std::string(xy) + " dead");
        }
    }
    std::vector<std::string> out;
    for (const Row& r : edges)
        out.push_back(at[r.j1] + "-" + at[r.j2] + (r.dead ? " dead" : " [" + r.regions + "]"));
    out.insert(out.end(), joints.begin(), joints.end());
    std::sort(out.begin(), out.end());
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// The regions just beside the middle of a live edge, 1e-6 of its length to its left and
// to its right of the curve, or twice the point tolerance where that is more (a point
// within the tolerance of an edge lies on it).
void expect_sides_as_found(const Domain& d, const char* what) {
    for (int e = 1; e <= d.edges.count(); ++e) {
        const Edge& edge = d.edges[e];
        if (!(edge.flags & edge_alive)) continue;
        const double L = edge.length, h = std::max(1e-6 * L, 2 * d.bounds.fuzz);
        DPoint2 m, before, after;
        edge.point_at_length(m, L / 2);
        edge.point_at_length(before, L / 2 - h);
        edge.point_at_length(after, L / 2 + h);
        double tx = after.x - before.x, ty = after.y - before.y, t = std::hypot(tx, ty);
        DPoint2 left{m.x - h * ty / t, m.y + h * tx / t}, right{m.x + h * ty / t, m.y - h * tx / t};
        EXPECT_EQ(edge.leftregion, d.find_region(left)) << what << ": edge " << e;
        EXPECT_EQ(edge.rightregion, d.find_region(right)) << what << ": edge " << e;
    }
}

const char* const kTwoSquares =
    "REGION 1 START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
    "REGION 2 START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n";

TEST(DomainAnalysis, EveryEdgeLearnsTheRegionsOnItsTwoSides) {
    struct Case {
        const char* what;
        std::string boundaries;
        std::vector<std::string> outcome;
    };
    const Case cases[] = {
        {"two squares sharing x = 1 and a FEATURE line across the shared edge",
         std::string(kTwoSquares) + "FEATURE START(0.5,0.5) LINE TO (1.5,0.5)\n",
         {"(0,0)-(1,0) [1]", "(0,1)-(0,0) [1]", "(0.5,0.5)-(1,0.5) [1]", "(1,0)-(1,0.5) [1 2]", "(1,0)-(2,0) [2]",
          "(1,0.5)-(1,1) [1 2]", "(1,0.5)-(1.5,0.5) [2]", "(1,1)-(0,1) [1]", "(2,0)-(2,1) [2]", "(2,1)-(1,1) [2]"}},
        {"a slit drawn into the square and back, no feature, dies",
         "REGION 1 START(0,0) LINE TO (2,0) TO (2,2) TO (1,1) TO (2,2) TO (0,2) TO CLOSE\n",
         {"(0,0)-(2,0) [1]", "(0,2)-(0,0) [1]", "(2,0)-(2,2) [1]", "(2,2)-(0,2) [1]", "(2,2)-(1,1) dead",
          "(1,1) dead"}},
        {"a FEATURE line outside every region dies, and so do its joints",
         std::string(kTwoSquares) + "FEATURE START(3,0) LINE TO (4,1)\n",
         {"(0,0)-(1,0) [1]", "(0,1)-(0,0) [1]", "(1,0)-(1,1) [1 2]", "(1,0)-(2,0) [2]", "(1,1)-(0,1) [1]",
          "(2,0)-(2,1) [2]", "(2,1)-(1,1) [2]", "(3,0)-(4,1) dead", "(3,0) dead", "(4,1) dead"}},
        {"the edges of region 1 inside a later region 2 die",
         "REGION 1 START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
         "REGION 2 START(0,0) LINE TO (2,0) TO (2,2) TO (0,2) TO CLOSE\n",
         {"(0,0)-(1,0) [2]", "(0,1)-(0,0) [2]", "(0,2)-(0,1) [2]", "(1,0)-(1,1) dead",
          "(1,0)-(2,0) [2]", "(1,1)-(0,1) dead", "(1,1) dead", "(2,0)-(2,2) [2]", "(2,2)-(0,2) [2]"}},
        // The strip is 1e-4 high and 1e-2 long: without the gap rule the probes of its long
        // edges, 3.8e-4 off them, would land in the square beyond the strip.
        {"a short thin strip probes within its own width",
         "REGION 1 START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
         "REGION 2 START(0.5,0.5) LINE TO (0.51,0.5) TO (0.51,0.5001) TO (0.5,0.5001) TO CLOSE\n",
         {"(0,0)-(1,0) [1]", "(0,1)-(0,0) [1]", "(0.5,0.5)-(0.51,0.5) [2 1]", "(0.5,0.5001)-(0.5,0.5) [2 1]",
          "(0.51,0.5)-(0.51,0.5001) [2 1]", "(0.51,0.5001)-(0.5,0.5001) [2 1]", "(1,0)-(1,1) [1]",
          "(1,1)-(0,1) [1]"}},
        {"the spline arch keeps its middle edge",
         "REGION 1 START(0,0) SPLINE TO (1,1) TO (2,1) TO (3,0) LINE TO CLOSE\n",
         {"(0,0)-(1,1) [1]", "(1,1)-(2,1) [1]", "(2,1)-(3,0) [1]", "(3,0)-(0,0) [1]"}},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        p.parse(descriptor(c.boundaries));
        analyse(p);
        std::vector<std::string> expected = c.outcome;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(joined(outcome(p.dump())), joined(expected)) << c.what << "\n" << p.dump();
        expect_sides_as_found(p.domain(), c.what);
    }
}

// With FEATURE_INDUCTION 0 the crossing lines stay whole: two edges, the crossing no
// joint.
TEST(DomainAnalysis, WithoutFeatureInductionCrossingEdgesAreNotCut) {
    for (int induction : {0, 2}) {
        pde_test::DomainParse p;
        p.parse(descriptor("REGION 1 START(0,0) LINE TO (2,0) TO (2,2) TO (0,2) TO CLOSE\n"
                           "FEATURE START(0.5,0.5) LINE TO (1.5,1.5)\nFEATURE START(0.5,1.5) LINE TO (1.5,0.5)\n"));
        p.domain().feature_induction = induction;
        analyse(p);
        EXPECT_EQ(p.domain().edges.count(), induction == 0 ? 6 : 8) << "FEATURE_INDUCTION " << induction;
    }
}

// Probes beside an edge that find one region at one end and another at the other, five
// times over, pause the job (here, without a run, stop it) with "Region searches
// disagree", each failed attempt written to the debug file.
TEST(DomainAnalysis, ProbesThatKeepDisagreeingStopTheAnalysis) {
    // A second square over the right half of the first, not cut into its floor
    // (FEATURE_INDUCTION 0): the floors overlap, so the probes stand on the edge, and
    // the left pair, tried first, finds region 1 at one end and region 2 at the other.
    {
        pde_test::DomainParse p;
        p.parse(descriptor("REGION 1 START(0,0) LINE TO (2,0) TO (2,1) TO (0,1) TO CLOSE\n"
                           "REGION 2 START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n"));
        p.domain().feature_induction = 0;
        pde_test::Failure f = pde_test::failure_of([&] { analyse(p); });
        EXPECT_EQ(f.message, "Region searches disagree");
        EXPECT_EQ(domain_test::count_of(p.errors.text(), "Tag_Edge 1 Left FAILS (1,2)\n"), 5) << p.errors.text();
        EXPECT_EQ(domain_test::count_of(p.errors.text(), "FAILS"), 5);
    }
    // Region 2 just below the floor of region 1, closer than the point tolerance but not
    // within the lock sizes: the probes below the floor's right half lie on region 2's
    // top, those above it do not, so only the right pair disagrees.
    {
        test_support::ErrorFileCapture errors;
        Domain d{nullptr};
        d.dim = 2;
        region_of(d, line_loop(d, {{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
        const double gap = 1.2e-6;
        region_of(d, line_loop(d, {{1, -1}, {2.5, -1}, {2.5, -gap}, {1, -gap}}));
        ASSERT_EQ(d.bounds.fuzz, 1e-6);
        d.bound_regions();
        pde_test::Failure f = pde_test::failure_of([&] { d.tag_edges(); });
        EXPECT_EQ(f.message, "Region searches disagree");
        EXPECT_EQ(domain_test::count_of(errors.text(), "Tag_Edge 1 Right FAILS (1,2)\n"), 5) << errors.text();
        EXPECT_EQ(domain_test::count_of(errors.text(), "FAILS"), 5);
    }
}

// Joints: a NODE POINT without edges is live inside a region and is refused outside
// every region at its place, with the hint to the domain review.
TEST(DomainAnalysis, FixedPointsAreLiveInsideAndRefusedOutside) {
    struct Case {
        const char* what;
        const char* point;
        const char* message;
        int column;
    };
    const Case cases[] = {
        {"inside the square", "NODE POINT (0.5,0.5)\n", "(no error)", 0},
        {"outside it", "NODE POINT (1.5,0.5)\n",
         "Fixed Point is Outside Domain!\nClick 'Controls|Domain Review' to examine domain.", 12},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        p.parse(descriptor("REGION 1 START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n" + std::string(c.point)));
        pde_test::Failure f = pde_test::failure_of([&] { analyse(p); });
        EXPECT_EQ(f.message, c.message) << c.what;
        if (f.column == 0) {
            const Domain& d = p.domain();
            const Joint& fixed = d.joints[d.joints.count()];
            EXPECT_TRUE(fixed.alive) << c.what;
            EXPECT_EQ(std::vector<int>(fixed.regions.begin(), fixed.regions.end()), std::vector<int>{1}) << c.what;
            continue;
        }
        EXPECT_EQ(f.line, 4) << c.what;
        EXPECT_EQ(f.column, c.column) << c.what;
    }
}

// A flat domain's surface is the plane of the third coordinate in every region, with
// the gradient (0, 0, 1) and no curvature.
TEST(DomainAnalysis, AFlatDomainsSurfaceIsTheThirdCoordinate) {
    pde_test::DomainParse p;
    p.parse(descriptor(kTwoSquares));
    Domain& d = p.domain();
    d.phoney_sheets();
    ASSERT_EQ(d.sheetreg.count(), 2);
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(d.sheetreg[r]->op, ops::coordop) << r;
        EXPECT_EQ(d.sheetreg[r]->index, 3) << r;
        EXPECT_EQ(pde_test::DefinitionParse::printed(d.gradsheet[r]), "vector( 0, 0, 1)") << r;
        EXPECT_EQ(pde_test::DefinitionParse::printed(d.curvsheet[r]), "vector( 0, 0, 0)") << r;
    }
}

// ---- the fast searches against the plain ones ----

// A random drawing: a frame with random squares and triangles in it, some of them
// regions, some excluded, some FEATURE paths, a circle, and random lines across, which
// cut the circle's arcs into pieces that keep the box of the whole arc.
std::string random_drawing(std::mt19937& random) {
    std::uniform_real_distribution<double> at(0.05, 0.95), size(0.02, 0.3);
    std::ostringstream s;
    s.precision(6);
    s << "REGION 1 START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
    for (int k = 0; k < 6; ++k) {
        double x = at(random), y = at(random), w = size(random);
        const char* head = k % 3 == 0 ? "EXCLUDE" : k % 3 == 1 ? "REGION 2" : "FEATURE";
        s << head << " START(" << x << "," << y << ") LINE TO (" << x + w << "," << y << ") TO (" << x + w << ","
          << y + (k % 2 ? w : 0.5 * w) << ") TO CLOSE\n";
    }
    // Started at a random angle, so that its arcs run through their extreme points.
    double cx = at(random), cy = at(random), radius = size(random), start = 6.28 * at(random);
    s << "REGION 3 START(" << cx + radius * std::cos(start) << "," << cy + radius * std::sin(start) << ") ARC(CENTER="
      << cx << "," << cy << ") ANGLE=360\n";
    for (int k = 0; k < 4; ++k)
        s << "FEATURE START(" << at(random) << "," << at(random) << ") LINE TO (" << at(random) << "," << at(random)
          << ")\n";
    return s.str();
}

TEST(DomainAnalysis, TheBandedRegionSearchAnswersAsTheDomainDoes) {
    std::mt19937 random(41);
    std::uniform_real_distribution<double> anywhere(-0.1, 1.1);
    for (int drawing = 0; drawing < 20; ++drawing) {
        pde_test::DomainParse p;
        p.parse(descriptor(random_drawing(random)));
        Domain& d = p.domain();
        d.split_edges();
        d.merge_edges(p.sets(), p.record().variable_count);
        d.bound_regions();
        for (int r = 1; r <= d.regions.count(); ++r)
            if (d.regions[r].kind == excludereg) d.exclude_regions.find_or_push(r);
        RegionSearch search(d);
        for (int k = 0; k < 2000; ++k) {
            DPoint2 point{anywhere(random), anywhere(random)};
            // Every fourth point on a joint's level, every eighth on a joint.
            const Joint& j = d.joints[1 + k % d.joints.count()];
            if (k % 4 == 0) point.y = j.pos.y;
            if (k % 8 == 0) point.x = j.pos.x;
            ASSERT_EQ(search.find_region(point), d.find_region(point))
                << "drawing " << drawing << " at (" << point.x << "," << point.y << ")";
        }
    }
}

// The plain tagging: every other edge for the probe distance, the domain's own region
// search for the probes; it stops where the analysis without a run stops.
void plain_tag_edges(Domain& d) {
    for (int e = 1; e <= d.edges.count(); ++e) {
        Edge& edge = d.edges[e];
        edge.flags |= edge_alive;
        edge.regions.resize(0);
        for (int attempt = 1; attempt <= 6; ++attempt) {
            if (attempt == 6) throw RTException("Region searches disagree", stop_exec);
            const double L = edge.length, b = 0.03801 * L;
            DPoint2 p1, p2;
            edge.point_at_length(p1, 0.4971 * L - attempt * b);
            edge.point_at_length(p2, 0.5029 * L + attempt * b);
            double dist = b;
            DPoint3 foot;
            for (int k = 1; k <= d.edges.count(); ++k)
                if (k != e)
                    dist = std::min(dist, 0.37408 * std::min(d.edges[k].distance_to({p1.x, p1.y, 0}, foot, 0),
                                                             d.edges[k].distance_to({p2.x, p2.y, 0}, foot, 0)));
            double dx = p2.x - p1.x, dy = p2.y - p1.y, c = std::hypot(dx, dy);
            DPoint2 n{-dy / c, dx / c};
            int l1 = d.find_region(DPoint2{p1.x + dist * n.x, p1.y + dist * n.y});
            int l2 = d.find_region(DPoint2{p2.x + dist * n.x, p2.y + dist * n.y});
            int r1 = d.find_region(DPoint2{p1.x - dist * n.x, p1.y - dist * n.y});
            int r2 = d.find_region(DPoint2{p2.x - dist * n.x, p2.y - dist * n.y});
            if (l1 != l2 || r1 != r2) continue;
            edge.leftregion = l1;
            edge.rightregion = r1;
            edge.regions.push_nonzero2(l1, r1);
            if (l1 == 0 && r1 == 0) edge.flags &= ~static_cast<uint32_t>(edge_alive);
            if (l1 == r1 && l1 != 0 && !(edge.flags & edge_feature)) edge.flags &= ~static_cast<uint32_t>(edge_alive);
            break;
        }
    }
    for (int r = 1; r <= d.regions.count(); ++r)
        for (int l : d.regions[r].loops)
            for (int e : d.loops[std::abs(l)].edges) {
                Edge& edge = d.edges[std::abs(e)];
                if (!(edge.flags & edge_feature) && edge.leftregion == edge.rightregion && edge.leftregion != r)
                    edge.flags &= ~static_cast<uint32_t>(edge_alive);
            }
}

TEST(DomainAnalysis, TheFastTaggingLeavesWhatThePlainOneLeaves) {
    std::mt19937 random(7);
    for (int drawing = 0; drawing < 20; ++drawing) {
        std::string text = descriptor(random_drawing(random));
        pde_test::DomainParse fast, plain;
        fast.parse(text);
        plain.parse(text);
        for (pde_test::DomainParse* p : {&fast, &plain}) {
            Domain& d = p->domain();
            for (int r = 1; r <= d.regions.count(); ++r)
                if (d.regions[r].kind == excludereg) d.exclude_regions.find_or_push(r);
            d.split_edges();
            d.merge_edges(p->sets(), p->record().variable_count);
            d.bound_regions();
        }
        // A line that crosses an arc twice is cut at both crossings, the second between
        // pieces that share the first: no probe stands across an uncut edge.
        pde_test::Failure stopped = pde_test::failure_of([&] { fast.domain().tag_edges(); });
        pde_test::Failure plain_stopped = pde_test::failure_of([&] { plain_tag_edges(plain.domain()); });
        EXPECT_EQ(stopped.message, "(no error)") << "drawing " << drawing;
        EXPECT_EQ(plain_stopped.message, "(no error)") << "drawing " << drawing;
        EXPECT_EQ(test_support::mask_addresses(fast.dump()), test_support::mask_addresses(plain.dump()))
            << "drawing " << drawing;
    }
}

}  // namespace
