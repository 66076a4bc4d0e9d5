// The cell-size features of 2D domains read from their descriptors in a job: the grid
// stage builds the domain with the late defaults of the mesh selectors and meshes it,
// then the features are built again on the domain as the 2D mesh generation builds
// them. What the joints' sizes and the edges' feature tables hold for a plain square,
// narrow slots and gaps, arcs, sharp turns, the growth limit, MIN_FEATURE and the
// spacing controls, the joints too near another boundary, and the limited searches
// against the full scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/domain/domain_fixtures.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "language/expressions/tree.h"

namespace {
using grid_test::descriptor;
using grid_test::domain_of;
using grid_test::grid_stage;

constexpr double kPi = 3.14159265358979323846;

struct Table {
    DPoint3 a, b;   // the edge's joints
    double length = 0;
    std::vector<double> dist, size;
    std::vector<DPoint3> points;
};

// What the features left: every live joint's size, every live edge's table, the
// domain's sizes and the run's mesh selectors after the grid stage.
struct Features {
    std::string stopped;   // what the grid stage raised
    std::string error;     // what build_features raised
    std::vector<double> joint_sizes;
    std::vector<DPoint3> joint_points;
    std::vector<Table> tables;
    double max_cell = 0, min_feature = 0;
    int ngrid = 0;
    double grow2d = 0, aspect = 0, gridarc = 0;
    std::string dump;      // every table as Edge::show_featuretable prints it, then the joints
};

std::string dump_of(const Domain& d) {
    std::string text;
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    for (int e = 1; e <= d.edges.count(); ++e) d.edges[e].show_featuretable(f);
    for (int j = 1; j <= d.joints.count(); ++j) std::fprintf(f, "J%d %.17g\n", j, d.joints[j].featuresize);
    std::fclose(f);
    text.assign(buffer, size);
    std::free(buffer);
    return text;
}

Features read_features(Domain& d) {
    Features seen;
    for (int j = 1; j <= d.joints.count(); ++j)
        if (d.joints[j].alive) {
            seen.joint_sizes.push_back(d.joints[j].featuresize);
            seen.joint_points.push_back(d.joints[j].pos);
        }
    for (int e = 1; e <= d.edges.count(); ++e) {
        const Edge& edge = d.edges[e];
        if (!(edge.flags & edge_alive)) continue;
        Table t{edge.joint1().pos, edge.joint2().pos, edge.length, {}, {}, {}};
        for (int i = 1; i <= edge.featuretable.sizes.length(); ++i) {
            t.dist.push_back(edge.featuretable.distances[i]);
            t.size.push_back(edge.featuretable.sizes[i]);
            t.points.push_back(edge.featuretable.points[i]);
        }
        seen.tables.push_back(t);
    }
    seen.max_cell = d.max_cell;
    seen.min_feature = d.min_feature;
    seen.dump = dump_of(d);
    return seen;
}

// The grid stage, then the features as the 2D driver builds them.
Features features_of(PDEData& run) {
    Features seen;
    seen.stopped = grid_stage(run);
    seen.ngrid = run.ngrid;
    seen.grow2d = run.grow2d;
    seen.aspect = run.aspect;
    seen.gridarc = run.gridarc;
    Domain& d = domain_of(run);
    try {
        d.build_features(run.ngrid, *run.evaluator, 0);
    } catch (const RTException& e) {
        seen.error = e.message() ? e.message() : "";
        return seen;
    }
    Features built = read_features(d);
    built.stopped = seen.stopped;
    built.ngrid = seen.ngrid;
    built.grow2d = seen.grow2d;
    built.aspect = seen.aspect;
    built.gridarc = seen.gridarc;
    return built;
}

std::string square(double x0, double y0, double x1, double y1) {
    char text[200];
    std::snprintf(text, sizeof text, "    START(%g,%g) LINE TO (%g,%g) TO (%g,%g) TO (%g,%g) TO CLOSE\n", x0, y0, x1, y0, x1,
                  y1, x0, y1);
    return text;
}

std::string region(const std::string& body) { return "  REGION 1\n" + body; }

double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
double smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

class SizeFeatures : public grid_test::GridJob {
protected:
    Features run_features(const std::string& select, const std::string& boundaries) {
        Features seen;
        EXPECT_TRUE(run_job(descriptor("cartesian2", select, boundaries), [&](PDEData& run) { seen = features_of(run); }));
        // The grid stage builds the same features before it meshes: it stops where they do.
        EXPECT_EQ(seen.stopped, seen.error);
        return seen;
    }
};

// Fifteen intervals of 1/15 are split once: the halves, 1/30, lie below the chord gate
// of half the smallest feature (0.05), so no further split is tried.
TEST_F(SizeFeatures, TheUnitSquareAtNgrid10) {
    Features seen = run_features("  NGRID = 10\n", region(square(0, 0, 1, 1)));
    ASSERT_EQ(seen.error, "");
    EXPECT_DOUBLE_EQ(seen.max_cell, 0.1);
    EXPECT_DOUBLE_EQ(seen.min_feature, 0.1);
    ASSERT_EQ(seen.joint_sizes.size(), 4u);
    for (double s : seen.joint_sizes) EXPECT_DOUBLE_EQ(s, 0.1);
    ASSERT_EQ(seen.tables.size(), 4u);
    for (const Table& t : seen.tables) {
        ASSERT_EQ(t.dist.size(), 31u);
        for (double s : t.size) EXPECT_DOUBLE_EQ(s, 0.1);
        EXPECT_EQ(t.dist.front(), 0);
        EXPECT_NEAR(t.dist.back(), 1 - 0.001 / 15, 1e-15);
        // The last interval of fifteen ends 0.001 of a spacing short; its halves share that.
        for (int i = 1; i <= 28; ++i) EXPECT_NEAR(t.dist[i] - t.dist[i - 1], 1.0 / 30, 1e-15) << i;
        EXPECT_NEAR(t.dist[29] - t.dist[28], 1.0 / 30 - 0.0005 / 15, 1e-15);
    }
}

TEST_F(SizeFeatures, TheLateDefaultsOfA2DRun) {
    Features seen = run_features("", region(square(0, 0, 1, 1)));
    EXPECT_EQ(seen.ngrid, 20);
    EXPECT_EQ(seen.grow2d, 0.25);
    EXPECT_EQ(seen.aspect, 2);
    EXPECT_EQ(seen.gridarc, 25);
    EXPECT_DOUBLE_EQ(seen.max_cell, 0.05);
}

// A slot of width 0.02 inside a region caps the sizes of its joints at ASPECT times the
// width, and the smoothing (FEATURE_INDUCTION above 0) carries the cap along both
// lines; the same gap outside every region does not limit the joints, until the
// smoothing limits every size by the gap to an unrelated boundary.
TEST_F(SizeFeatures, GapsLimitSizesWhereTheyLieInARegion) {
    // The largest size of the joints and of the samples of the vertical or horizontal
    // lines (by their joints' x range) within an x range.
    struct Within {
        double x0, x1;
        bool vertical;
    };
    auto joints_in = [](const Features& f, const Within& w) {
        double m = 0;
        for (size_t i = 0; i < f.joint_sizes.size(); ++i)
            if (f.joint_points[i].x >= w.x0 && f.joint_points[i].x <= w.x1) m = std::max(m, f.joint_sizes[i]);
        return m;
    };
    auto samples_in = [](const Features& f, const Within& w) {
        double m = 0;
        for (const Table& t : f.tables) {
            bool vertical = t.a.x == t.b.x;
            if (vertical == w.vertical && std::min(t.a.x, t.b.x) >= w.x0 && std::max(t.a.x, t.b.x) <= w.x1)
                m = std::max(m, largest(t.size));
        }
        return m;
    };
    struct Case {
        const char* what;
        std::string select;
        std::string boundaries;
        Within where;
        double joints, samples;   // the largest sizes there
    };
    const std::string slot = region(square(0, 0, 1, 0.02));
    const std::string apart = region(square(0, 0, 1, 1)) + "  REGION 2\n" + square(1.02, 0, 2, 1);
    const Within slot_lines{0, 1, false}, gap{0.9, 1.1, true};
    const Case cases[] = {
        {"a slot", "  NGRID = 10\n", slot, slot_lines, 0.04, 0.04},
        {"a slot without smoothing", "  NGRID = 10\n  FEATURE_INDUCTION = 0\n", slot, slot_lines, 0.04, 0.1},
        {"a gap outside without smoothing", "  NGRID = 5\n  FEATURE_INDUCTION = 0\n", apart, gap, 0.4, 0.4},
        {"a gap outside with smoothing", "  NGRID = 5\n", apart, gap, 0.04, 0.04},
    };
    for (const Case& c : cases) {
        Features seen = run_features(c.select, c.boundaries);
        ASSERT_EQ(seen.error, "") << c.what;
        EXPECT_NEAR(joints_in(seen, c.where), c.joints, 1e-12) << c.what;
        EXPECT_NEAR(samples_in(seen, c.where), c.samples, 1e-12) << c.what;
    }
}

// A disk of radius 1 inside a square of side 8: the arcs' sizes follow GRIDARC (25
// degrees by default); with GRIDARC 120 the joints are capped at a quarter turn of
// radius (pi/2) but the samples at 120 degrees (2.094).
TEST_F(SizeFeatures, ArcsAreSizedByGridarc) {
    const std::string disk =
        "  REGION 1\n" + square(-4, -4, 4, 4) +
        "  REGION 2\n    START(1,0) ARC(CENTER=0,0) TO (0,1) ARC(CENTER=0,0) TO (-1,0) ARC(CENTER=0,0) TO (0,-1) "
        "ARC(CENTER=0,0) TO CLOSE\n";
    struct Case {
        const char* select;
        double joint_size, sample_cap;
    };
    const Case cases[] = {{"  NGRID = 1\n", 25 * kPi / 180, 25 * kPi / 180},
                          {"  NGRID = 1\n  GRIDARC = 120\n", kPi / 2, 120 * kPi / 180}};
    for (const Case& c : cases) {
        Features seen = run_features(c.select, disk);
        ASSERT_EQ(seen.error, "") << c.select;
        int arcs = 0;
        double biggest = 0;
        for (const Table& t : seen.tables) {
            if (std::fabs(std::hypot(t.a.x, t.a.y) - 1) > 1e-9 || std::fabs(std::hypot(t.b.x, t.b.y) - 1) > 1e-9) continue;
            ++arcs;
            EXPECT_NEAR(t.size.front(), c.joint_size, 1e-9) << c.select;
            for (double s : t.size) EXPECT_LE(s, c.sample_cap + 1e-12) << c.select;
            biggest = std::max(biggest, largest(t.size));
        }
        EXPECT_EQ(arcs, 4) << c.select;
        if (c.sample_cap > c.joint_size) { EXPECT_GT(biggest, c.joint_size + 0.1) << c.select; }
    }
}

// An elliptic arc across the tip of x^2 + (y/b)^2 = 1 from (0.8,-0.6b) to (0.6,0.8b),
// closed by a line. The tip's radius of curvature (b^2) lies below the first sample
// spacing (about L/15 = 0.04), and the chords are shorter than half the smallest
// feature (the line), so nothing is split and the chords on either side of the sample
// next to the tip turn by an angle that b sets. GRIDARC 3000 leaves every sample at
// the largest cell (0.4); the sample at the tip gets half of it when its chords turn
// by more than 60 degrees, with or without the smoothing.
TEST_F(SizeFeatures, AChordTurningMoreThan60DegreesHalvesItsSample) {
    struct Case {
        const char* what;
        double b;
        const char* select;
        double turn;       // degrees, at the sample next to the tip
        double tip_size;
    };
    const char* const no_smoothing = "  NGRID = 1\n  GRIDARC = 3000\n  FEATURE_INDUCTION = 0\n";
    const Case cases[] = {
        {"a sharp tip", 0.1, no_smoothing, 101.2, 0.2},
        {"a sharp tip smoothed", 0.1, "  NGRID = 1\n  GRIDARC = 3000\n", 101.2, 0.2},
        {"a tip just above 60 degrees", 0.17, no_smoothing, 61.6, 0.2},
        {"a tip just below 60 degrees", 0.18, no_smoothing, 57.5, 0.4},
    };
    for (const Case& c : cases) {
        char path[160];
        std::snprintf(path, sizeof path, "    START(0.8,%g) ARC(CENTER=0,0) TO (0.6,%g) LINE TO CLOSE\n", -0.6 * c.b,
                      0.8 * c.b);
        Features seen = run_features(c.select, region(path));
        ASSERT_EQ(seen.error, "") << c.what;
        EXPECT_DOUBLE_EQ(seen.max_cell, 0.4) << c.what;
        const Table* arc = nullptr;
        for (const Table& t : seen.tables)
            if (t.length > 0.5) arc = &t;
        ASSERT_NE(arc, nullptr) << c.what;
        const std::vector<DPoint3>& p = arc->points;
        size_t tip = 1;
        for (size_t i = 1; i + 1 < p.size(); ++i)
            if (p[i].x > p[tip].x) tip = i;
        ASSERT_LT(tip + 1, p.size()) << c.what;
        double in = std::atan2(p[tip].y - p[tip - 1].y, p[tip].x - p[tip - 1].x);
        double out = std::atan2(p[tip + 1].y - p[tip].y, p[tip + 1].x - p[tip].x);
        EXPECT_NEAR((out - in) * 180 / kPi, c.turn, 0.1) << c.what;
        EXPECT_NEAR(arc->size[tip], c.tip_size, 1e-12) << c.what;
        EXPECT_NEAR(arc->size[tip - 1], 0.4, 1e-12) << c.what;
        EXPECT_NEAR(arc->size[tip + 1], 0.4, 1e-12) << c.what;
    }
}

// A small step in a square's side: every sample's size stays within the growth from
// its two joints' sizes, and MIN_FEATURE raises every size to itself.
TEST_F(SizeFeatures, SizesGrowByGrow2dFromTheJointsAndStayAboveMinFeature) {
    const std::string step = region("    START(0,0) LINE TO (1,0) TO (1,0.5) TO (1.01,0.5) TO (1.01,1) TO (0,1) TO CLOSE\n");
    Features seen = run_features("  NGRID = 5\n", step);
    ASSERT_EQ(seen.error, "");
    EXPECT_LT(smallest(seen.joint_sizes), 0.021);
    for (const Table& t : seen.tables) {
        double a = t.size.front(), b = t.size.back();
        for (size_t i = 0; i < t.size.size(); ++i) {
            EXPECT_LE(t.size[i], a + 0.25 * t.dist[i] + 1e-12);
            EXPECT_LE(t.size[i], b + 0.25 * (t.length - t.dist[i]) + 0.25 * t.length * 1e-3 + 1e-12);
        }
    }
    Features floored = run_features("  NGRID = 5\n  MIN_FEATURE = 0.05\n", step);
    ASSERT_EQ(floored.error, "");
    for (double s : floored.joint_sizes) EXPECT_GE(s, 0.05);
    for (const Table& t : floored.tables) EXPECT_GE(smallest(t.size), 0.05);
    EXPECT_DOUBLE_EQ(smallest(floored.joint_sizes), 0.05);
}

// MESH_SPACING in a region: a constant caps every size of its edges, a formula is
// evaluated at every sample, and a control below 1e-6 of the largest cell is refused.
TEST_F(SizeFeatures, TheMeshSpacingControlsOfARegion) {
    Features constant = run_features("  NGRID = 10\n", "  REGION 1\n    MESH_SPACING = 0.02\n" + square(0, 0, 1, 1));
    ASSERT_EQ(constant.error, "");
    for (double s : constant.joint_sizes) EXPECT_NEAR(s, 0.02, 1e-15);
    for (const Table& t : constant.tables) EXPECT_NEAR(largest(t.size), 0.02, 1e-15);

    Features formula = run_features("  NGRID = 10\n", "  REGION 1\n    MESH_SPACING = 0.01 + 0.04*x\n" + square(0, 0, 1, 1));
    ASSERT_EQ(formula.error, "");
    for (const Table& t : formula.tables) {
        if (t.a.y != 0 || t.b.y != 0) continue;   // the bottom edge, x from 0 to 1
        EXPECT_NEAR(t.size.front(), 0.01, 1e-12);
        EXPECT_NEAR(t.size[t.size.size() / 2], 0.01 + 0.04 * t.dist[t.size.size() / 2], 1e-12);
    }

    Features tiny = run_features("  NGRID = 10\n", "  REGION 1\n    MESH_SPACING = 1e-8\n" + square(0, 0, 1, 1));
    EXPECT_NE(tiny.error.find("Mesh Control Size is too small!"), std::string::npos) << tiny.error;
}

// A fixed point on the boundary asks for sizes down to its distance, 0 at the point
// itself: every final size is floored at 1e-6 of the largest cell (or MIN_FEATURE), so
// the layout of the edges through it stays finite.
TEST_F(SizeFeatures, SizesAtAFixedPointOnTheBoundaryAreFloored) {
    struct Case {
        const char* select;
        double floor;
    };
    const Case cases[] = {{"  NGRID = 10\n", 1e-7}, {"  NGRID = 10\n  MIN_FEATURE = 0.01\n", 0.01}};
    for (const Case& c : cases) {
        double smallest_size = -1;
        int nodes = 0;
        ASSERT_TRUE(run_job(descriptor("cartesian2", c.select, region(square(0, 0, 1, 1)) + "  NODE POINT (0.5,0)\n"),
                            [&](PDEData& run) {
                                grid_stage(run);
                                Domain& d = domain_of(run);
                                d.build_features(run.ngrid, *run.evaluator, 0);
                                Features f = read_features(d);
                                smallest_size = smallest(f.joint_sizes);
                                for (const Table& t : f.tables) smallest_size = std::min(smallest_size, smallest(t.size));
                                run.comp_mesh->assign_joint_nodes();
                                run.comp_mesh->grid_edges(0, *run.evaluator);
                                nodes = run.comp_mesh->nnodes;
                            }))
            << c.select;
        ASSERT_EQ(grid_test::work_error(), "") << c.select;
        EXPECT_NEAR(smallest_size, c.floor, c.floor * 1e-12) << c.select;
        EXPECT_GT(nodes, 40) << c.select;
        EXPECT_LT(nodes, 1000) << c.select;
    }
}

// A joint 5e-5 from another boundary's edge (beyond the merging distance, below 1e-4 of
// the edge's length) asks for extremely dense meshing: the batch run stops with the
// near-miss message. The joint of a path that bounds nothing is dead and measured by
// nothing.
TEST_F(SizeFeatures, AJointNearlyOnAnotherEdgeStopsTheRunUnlessItIsDead) {
    const std::string near_miss =
        "A near-miss boundary proximity at (1, 0)\nDemands extremely dense meshing\nand may cause mesh generation "
        "failure.\n\nYou can use the MERGEDIST selector to control\nthe merging of nearby points.";
    Features live = run_features("  NGRID = 10\n", region(square(0, 0, 1, 1)) + "  REGION 2\n" + square(1.00005, 0, 2, 1));
    EXPECT_EQ(live.error, near_miss);
    Features dead = run_features("  NGRID = 10\n", region(square(0, 0, 1, 1)) + "    START(1.00005,0) LINE TO (2,0)\n");
    EXPECT_EQ(dead.error, "");
    EXPECT_EQ(dead.joint_sizes.size(), 4u);
}

// The searches limited to the edges and joints near enough to lower a size give the
// tables of the full scans, to the last digit.
TEST_F(SizeFeatures, LimitedSearchesGiveTheFullScansTables) {
    std::string gear = "  REGION 1\n    START(2,0)";
    for (int k = 1; k < 90; ++k) {
        double angle = 2 * kPi * k / 90, radius = k % 2 ? 1.8 : 2;
        char point[80];
        std::snprintf(point, sizeof point, " LINE TO (%.6f,%.6f)", radius * std::cos(angle), radius * std::sin(angle));
        gear += point;
    }
    gear += " LINE TO CLOSE\n  REGION 2\n" + square(-0.5, -0.5, 0.5, 0.5);
    std::string limited, full;
    ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 10\n", gear), [&](PDEData& run) {
        grid_stage(run);
        Domain& d = domain_of(run);
        d.build_features(run.ngrid, *run.evaluator, 0);
        limited = dump_of(d);
        d.full_feature_search = true;
        d.build_features(run.ngrid, *run.evaluator, 0);
        full = dump_of(d);
    }));
    ASSERT_EQ(grid_test::work_error(), "");
    EXPECT_GT(limited.size(), 10000u);
    EXPECT_EQ(limited, full);
}

// ---- domains drawn by hand, without a run ----

// Nothing to evaluate: the edges of a domain without regions drop out before sampling.
class NoEvaluation : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override {
        ADD_FAILURE() << "a tree was evaluated";
        return 0;
    }
};

class Failing : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override { throw RTException("Undefined value", stop_parse); }
};

// A path ending on the side of a square that no surgery has cut there: its live joint
// lies on the side, and the build stops with the pause's message; a dead joint there
// is left alone.
TEST(SizeFeaturesByHand, ALiveJointOnAnotherEdgeStopsTheBuild) {
    for (bool alive : {true, false}) {
        Domain d{nullptr};
        d.dim = 2;
        domain_test::region_of(d, domain_test::line_loop(d, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        int j = domain_test::joint(d, 1, 0.5);
        Edge::make_line_edge(d.edges, j, domain_test::joint(d, 2, 0.5), &d.bounds, nullptr);
        Edge::joinings(d.edges, d.joints);
        d.bound_regions();
        d.joints[j].alive = alive;
        NoEvaluation none;
        domain_test::Raised r = domain_test::raised([&] { d.build_features(10, none, 0); });
        if (alive) {
            EXPECT_EQ(r.category, stop_exec);
            EXPECT_EQ(r.message, "A Boundary Joint is too close to a Boundary(1, 0.5, 0) Dist=0");
        } else {
            EXPECT_EQ(r.category, 0) << r.message;
        }
    }
}

// The slope of a surface that cannot be evaluated at the point nor at the two points
// beside it.
TEST(SizeFeaturesByHand, ASurfaceThatCannotBeEvaluatedIsAnError) {
    Domain d{nullptr};
    d.dim = 2;
    domain_test::region_of(d, domain_test::line_loop(d, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    Tree* gradient = Tree::allocate();
    gradient->init_vector_const(0, 0, 1);
    d.gradsheet.resize(1, 0);
    d.gradsheet.replace(1, gradient);
    Failing failing;
    domain_test::Raised r =
        domain_test::raised([&] { d.threed_feature(DPoint3{0.5, 0.25, 0}, DPoint3{1, 0, 0}, 1, failing); });
    EXPECT_NE(r.message.find("Surface function is not computable\nat (0.5,0.25)"), std::string::npos) << r.message;
    NoEvaluation none;
    EXPECT_EQ(d.threed_feature(DPoint3{0.5, 0.25, 0}, DPoint3{1, 0, 0}, 0, none), 1);
}

}  // namespace
