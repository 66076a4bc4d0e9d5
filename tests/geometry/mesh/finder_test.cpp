#include "geometry/mesh/finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "geometry/mesh/element.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::TestMesh;

struct FinderTest : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// The first live cell in cell order whose smallest coordinate exceeds -tolerance, or 0.
int first_holding_cell(TestMesh& mesh, const DPoint3& p, double tolerance) {
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        DRect3 box;
        box.reset();
        for (int k = 1; k <= 3; ++k) box.add_point(mesh.pos[mesh.nodix(c, k)]);
        // Only a cell whose box holds the point can hold it.
        if (p.x < box.x0 - 1e-6 || p.x > box.x1 + 1e-6 || p.y < box.y0 - 1e-6 || p.y > box.y1 + 1e-6) continue;
        if (mesh.straight_min_coordinate(c, p) > -tolerance) return c;
    }
    return 0;
}

// The Locator holds the point in the cell its Element holds.
void expect_placed(const Element& element, int cell, const DPoint3& p) {
    const Locator& locator = element.locator;
    EXPECT_EQ(element.cell, cell);
    DPoint3 back = locator.interp_points3(element.pos[1], element.pos[2], element.pos[3]);
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
}

// A jittered 50 x 100 grid of 10^4 triangles with a round hole: points in the hole and
// beyond the grid lie outside, and a walk that meets the hole needs the scan.
TEST_F(FinderTest, RandomPointsAgreeWithABruteForceScan) {
    TestMesh mesh;
    mesh_test::make_grid(mesh, 50, 100, 0.3);
    ASSERT_EQ(mesh.ncells, 10000);
    Element scratch;
    for (int c = 1; c <= mesh.ncells; ++c) {
        DPoint3 centre = mesh.map_to_cell(c, scratch);
        if (std::hypot(centre.x - 25, centre.y - 50) < 12) mesh.delete_cell(c);
    }
    Finder& finder = mesh.finder();
    Element element;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(-3, 53), y(-3, 103);
    int inside = 0, outside = 0;
    constexpr double kTolerance = 1e-9;
    for (int i = 0; i < 10000; ++i) {
        DPoint3 p{x(random), y(random), 0};
        int expected = first_holding_cell(mesh, p, kTolerance);
        int found = finder.find_cell(element.locator, p, true, 0, 0, kTolerance);
        if (expected > 0) {
            ++inside;
            ASSERT_EQ(found, expected) << p.x << "," << p.y;
            expect_placed(element, found, p);
        } else {
            ++outside;
            ASSERT_LT(found, 0) << p.x << "," << p.y;
            EXPECT_EQ(element.cell, -found);
        }
    }
    EXPECT_GT(inside, 7000);
    EXPECT_GT(outside, 1500);
    EXPECT_GT(finder.scans.load(), 0);
    EXPECT_EQ(finder.finds.load(), 10000);
    // Every leaf names a cell once the tree is built.
    for (int b = 1; b <= finder.kbox.length(); ++b) EXPECT_NE(finder.kbox[b], 0) << "box " << b;
}

TEST_F(FinderTest, OneCellHoldsTheRoot) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    Finder& finder = mesh.finder();
    Element element;
    EXPECT_EQ(finder.find_cell(element.locator, {0.2, 0.3, 0}, false, 0, 0, 0), 1);
    EXPECT_EQ(finder.kbox.length(), 1);
    EXPECT_EQ(finder.kbox[1], 1);
    EXPECT_EQ(finder.find_cell(element.locator, {5, 5, 0}, false, 0, 0, 0), -1);
    EXPECT_EQ(finder.find_cell(element.locator, {5, 5, 0}, true, 0, 0, 0), -1);
    EXPECT_STREQ(finder.name.c_str(), "Nameless");
}

TEST_F(FinderTest, AMeshWithoutCellsFindsNothing) {
    TestMesh mesh;
    mesh.select_basis(2, 1, 0);
    Element element;
    EXPECT_EQ(mesh.finder().find_cell(element.locator, {0, 0, 0}, true, 0, 0, 0), 0);
}

// The scan that finds no cell holding the point answers "outside" with the walk's end
// cell: it used to give that cell as holding the point. A tolerance beyond the reach of
// the scan's index takes the scan over every cell.
TEST_F(FinderTest, APointBesideTheSquareIsOutsideAfterTheScan) {
    for (double tolerance : {0.0, 1e-6, 0.5}) {
        TestMesh mesh;
        mesh_test::make_two_triangles(mesh);
        mesh_test::link_nabors(mesh);
        Element element;
        int found = mesh.finder().find_cell(element.locator, {2, 0.5, 0}, true, 0, 0, tolerance);
        EXPECT_EQ(found, -2) << tolerance;
        EXPECT_EQ(element.cell, 2);
        EXPECT_LT(element.locator.min_coordinate(2), -tolerance);
        EXPECT_EQ(mesh.finder().scans.load(), 1);
    }
}

// A curved cell holds the points of its bulge and no others; the scan of a curved mesh
// visits every cell.
TEST_F(FinderTest, ACurvedCellIsFoundByItsCurvedShape) {
    TestMesh mesh;
    mesh_test::make_curved_triangle(mesh, {0.1, 0.1, 0});
    Element element;
    Finder& finder = mesh.finder();
    EXPECT_EQ(finder.find_cell(element.locator, {0.55, 0.55, 0}, true, 0, 0, 0), 1);
    EXPECT_GT(element.locator.newton_steps, 0);
    EXPECT_EQ(finder.find_cell(element.locator, {0.65, 0.65, 0}, true, 0, 0, 0), -1);
    EXPECT_EQ(finder.scans.load(), 1);
}

// The second cell has the first one's centre, so the tree keeps only the first; a
// point of the second alone is reached by the walk from the first.
TEST_F(FinderTest, TwoCellsWithOneCentre) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {2, 0, 0}, {2, 2, 0}, {-1, 1, 0}}, {{1, 2, 3}, {4, 5, 6}});
    mesh.nabor(1, 1) = 2;
    mesh.nabor(2, 1) = 1;
    Finder& finder = mesh.finder();
    Element element;
    EXPECT_EQ(finder.find_cell(element.locator, {1.9, 1.5, 0}, false, 0, 0, 0), 2);
    EXPECT_EQ(finder.kbox.length(), 1);
    EXPECT_EQ(finder.kbox[1], 1);
}

TEST_F(FinderTest, APointOnACentrePlaneGoesToTheLowerChild) {
    TestMesh mesh;
    mesh_test::make_grid(mesh, 4, 4, 0);
    Finder& finder = mesh.finder();
    Finder::build_finder(finder, mesh, "grid");
    EXPECT_STREQ(finder.name.c_str(), "grid");
    ASSERT_EQ(finder.kbox[1], -1);
    const DPoint3 centre = finder.boxctr[1];
    const double tiny = 1e-9;
    struct Case {
        DPoint3 point;
        bool lower_x, lower_y;
    };
    const Case cases[] = {
        {{centre.x, centre.y - 0.3, 0}, true, true},
        {{centre.x + tiny, centre.y - 0.3, 0}, false, true},
        {{centre.x - 0.3, centre.y, 0}, true, true},
        {{centre.x - 0.3, centre.y + tiny, 0}, true, false},
    };
    for (const Case& c : cases) {
        int leaf = finder.descend(c.point, 1);
        EXPECT_EQ(finder.boxctr[leaf].x < centre.x, c.lower_x) << c.point.x << "," << c.point.y;
        EXPECT_EQ(finder.boxctr[leaf].y < centre.y, c.lower_y) << c.point.x << "," << c.point.y;
    }
}

// With a region asked for, a point within the tolerance of an interface goes to the cell
// of that region, and the Locator is placed in the cell returned.
TEST_F(FinderTest, ARegionOnAnInterfaceGetsItsOwnCell) {
    struct Case {
        const char* what;
        int region;
        bool jump;
        int expected;
    };
    const Case cases[] = {
        {"the other region's cell", 2, false, 2},
        {"the cell of the region", 1, false, 1},
        {"no region", 0, false, 1},
        {"across a jump link", 2, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMesh mesh;
        mesh_test::make_two_triangles(mesh);
        mesh_test::link_nabors(mesh);
        mesh.cellreg[2] = 2;
        if (c.jump) {
            mesh.nabor(1, 1) = -2;
            mesh.nabor(2, 3) = -1;
        }
        Element element;
        DPoint3 p{0.4999, 0.4999, 0};
        int found = mesh.finder().find_cell(element.locator, p, false, 0, c.region, 1e-3);
        EXPECT_EQ(found, c.expected);
        expect_placed(element, found, p);
    }
}

TEST_F(FinderTest, AWalkFromAGivenCell) {
    TestMesh mesh;
    mesh_test::make_grid(mesh, 10, 1, 0);
    Finder& finder = mesh.finder();
    Element element;
    EXPECT_EQ(finder.find_cell_from(element.locator, {1.8, 0.8, 0}, 1, false, 0, 0), 4);
    // Beyond the rings of the start cell the tree takes over.
    EXPECT_EQ(finder.find_cell_from(element.locator, {8.5, 0.2, 0}, 1, false, 0, 0), 17);
}

// The mesh's own Element follows its bases.
TEST_F(FinderTest, TheMeshRebindsItsElement) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    Element& scratch = mesh.scratch_element();
    EXPECT_EQ(scratch.ubasis->id, basis_id::tri3);
    mesh.select_basis(2, 3, 0);
    EXPECT_EQ(scratch.ubasis->id, basis_id::tri10);
    EXPECT_EQ(scratch.ndof, 10);
}

TEST_F(FinderTest, ChangedCellsClearTheTree) {
    TestMesh mesh;
    mesh_test::make_grid(mesh, 4, 4, 0.2);
    Finder& finder = mesh.finder();
    Element element;
    EXPECT_GT(finder.find_cell(element.locator, {1.5, 1.5, 0}, false, 0, 0, 0), 0);
    EXPECT_TRUE(finder.built.load());
    mesh.delete_cell(1);
    mesh.mesh_compress(0, false);
    EXPECT_FALSE(finder.built.load());
    EXPECT_EQ(finder.kbox.length(), 0);
    int found = finder.find_cell(element.locator, {3.6, 3.7, 0}, false, 0, 0, 0);
    EXPECT_EQ(found, first_holding_cell(mesh, {3.6, 3.7, 0}, 0));
    EXPECT_GT(found, 0);
}

TEST_F(FinderTest, TheDumpListsTheBoxes) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh_test::link_nabors(mesh);
    Finder& finder = mesh.finder();
    Finder::build_finder(finder, mesh, nullptr);
    test_support::TempFile file;
    finder.print(file.get(), "T");
    std::string text = file.text();
    EXPECT_EQ(text.find("\nT FINDER LIST (% = split box)\n"
                        " box  | cell |       center       |       delta     |    Tree\n"),
              0u)
        << text;
    EXPECT_NE(text.find("     1%|      0 |"), std::string::npos) << text;
    EXPECT_NE(text.find(" |     2     3     4     5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("     2 |      1 |"), std::string::npos) << text;
}

// Eight threads ask an unbuilt Finder at once: one builds, every answer is the one a
// single thread gets. (Run in a ThreadSanitizer build to check the build and counters.)
TEST_F(FinderTest, ConcurrentQueriesOnAnUnbuiltFinder) {
    TestMesh mesh;
    mesh_test::make_grid(mesh, 20, 20, 0.25);
    std::vector<DPoint3> points;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> place(-1, 21);
    for (int i = 0; i < 200; ++i) points.push_back({place(random), place(random), 0});
    std::vector<int> expected;
    for (const DPoint3& p : points) {
        int c = first_holding_cell(mesh, p, 0);
        expected.push_back(c);
    }
    constexpr int kThreads = 8;
    std::vector<std::vector<int>> answers(kThreads);
    std::vector<std::thread> threads;
    Finder& finder = mesh.finder();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Element element;
            for (const DPoint3& p : points) answers[t].push_back(finder.find_cell(element.locator, p, true, 0, 0, 0));
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < points.size(); ++i) {
            if (expected[i] > 0)
                EXPECT_EQ(answers[t][i], expected[i]) << "thread " << t << " point " << i;
            else
                EXPECT_LT(answers[t][i], 0) << "thread " << t << " point " << i;
        }
    EXPECT_EQ(finder.finds.load(), kThreads * static_cast<int>(points.size()));
}

}  // namespace
