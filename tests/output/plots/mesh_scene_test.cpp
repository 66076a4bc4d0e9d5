// 3D mesh scenes: the boundary faces of a tetrahedral grid on the unit box, with and
// without a selection of regions and layers, the shared scene points and side points,
// and the face colours.
#include "output/plots/mesh_scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/face_list.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/mesh/tet_fixtures.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "solve/formulation/evaluator.h"

namespace {

struct MeshScenes : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
    void SetUp() override {
        style.init(0, 0, 0, 0);
        drawing.style = &style;
        drawing.select_list(1);
    }
    // A grid of n cubes a side; with two layers the cells below z = 1/2 belong to
    // region record 1 (region 1, layer 1), those above to record 2 (region 1, layer 2).
    void make(int n, bool two_layers) {
        tet_test::make_linked_grid(mesh, box.get(), n);
        if (!two_layers) return;
        const int upper = box->regions.new_region(includereg, 1, 2);
        for (int c = 1; c <= mesh.ncells; ++c) {
            double z = 0;
            for (int k = 1; k <= 4; ++k) z += mesh.pos[mesh.nodix(c, k)].z / 4;
            mesh.cellreg[c] = z < 0.5 ? 1 : upper;
        }
    }
    std::vector<DoPlot::SurfaceFace> faces_of(std::initializer_list<uint16_t> regions,
                                              std::initializer_list<uint16_t> layers) {
        NVector r, l;
        for (uint16_t v : regions) r.push(v);
        for (uint16_t v : layers) l.push(v);
        std::vector<DoPlot::SurfaceFace> list;
        DoPlot::surface_list(mesh, list, r, l);
        return list;
    }
    std::unique_ptr<Domain> box = tet_test::box_domain();
    mesh_test::TestMesh mesh;
    PlotStyle style;
    Drawing drawing;
    Evaluator evaluator;
};

TEST_F(MeshScenes, TheSixCellCubeGivesItsTwelveOuterFaces) {
    make(1, false);
    const auto list = faces_of({}, {});
    ASSERT_EQ(list.size(), 12u);
    for (const auto& f : list) EXPECT_LT(mesh.nabor(f.cell, f.face), 1);
}

TEST_F(MeshScenes, RegionsAndLayersSelectTheirRecordsAndAddTheFacesBetween) {
    make(2, true);
    struct Case {
        const char* what;
        std::initializer_list<uint16_t> regions, layers;
        size_t faces;
    };
    // The whole box shows 6 x 4 squares of two faces; one layer 4 squares top and
    // bottom and 8 on the sides.
    const Case cases[] = {
        {"outer boundary", {}, {}, 48},
        {"lower layer", {}, {1}, 32},
        {"upper layer", {}, {2}, 32},
        {"region 1 in every layer", {1}, {}, 48},
        {"region 1 in layer 2", {1}, {2}, 32},
        {"no record matches both", {2}, {1}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(faces_of(c.regions, c.layers).size(), c.faces) << c.what;
}

TEST_F(MeshScenes, NodesAndLegsBecomeOneScenePointEachAndCurvedLegsBendTheirFaces) {
    make(1, false);
    // Bend the leg from (0,0,0) to (1,0,0) outward; the others stay straight.
    mesh.curved = true;
    mesh.bulge.resize(mesh.nlegs);
    for (int l = 1; l <= mesh.nlegs; ++l) mesh.bulge[l] = DPoint3{};
    int bent = 0;
    for (int c = 1; c <= mesh.ncells && !bent; ++c)
        for (int k = 1; k <= 6; ++k) {
            int p, q;
            mesh.cell_leg_vertices(p, q, c, k);
            if (std::minmax(p, q) == std::minmax(tet_test::k6_node(0, 0, 0), tet_test::k6_node(1, 0, 0))) {
                bent = mesh.legix(c, k);
                break;
            }
        }
    ASSERT_GT(bent, 0);
    mesh.legflags[bent] |= LegFlag::WARPED;
    mesh.bulge[bent] = DPoint3{0, -0.1, -0.1};

    FaceList scene;
    DoPlot::map_plot_surface(mesh, drawing, scene, nullptr, faces_of({}, {}), false, false, false, 0, 1, evaluator);
    ASSERT_EQ(scene.face_count(), 12);
    EXPECT_EQ(scene.points.length(), 8);
    EXPECT_EQ(scene.side_points.length(), 18);   // 12 cube edges and 6 face diagonals
    // The two faces along the bent leg share its side point and are curved.
    std::vector<int> users;
    for (int f = 1; f <= scene.face_count(); ++f)
        for (int k = 0; k < 3; ++k) {
            const DPoint3& s = scene.side_points[scene.sides[k][f]];
            if (std::fabs(s.x - 0.5) < 1e-12 && std::fabs(s.y + 0.1) < 1e-12) users.push_back(f);
        }
    ASSERT_EQ(users.size(), 2u);
    for (int f : users) EXPECT_EQ(scene.face_kind[f], 1) << f;
    int curved = 0;
    for (int f = 1; f <= scene.face_count(); ++f) curved += scene.face_kind[f];
    EXPECT_EQ(curved, 2);
}

TEST_F(MeshScenes, FacesAreWhiteWithoutColourAndAllOneFixedColour) {
    make(2, true);
    struct Case {
        bool colour;
        int fixed;
        int want;
    };
    const Case cases[] = {
        {false, 0, process_palette().white},
        {true, 3, PlotStyle::color_index(&style, 3, 2)},
    };
    for (const Case& c : cases) {
        FaceList scene;
        DoPlot::map_plot_surface(mesh, drawing, scene, nullptr, faces_of({}, {}), false, c.colour, true, c.fixed, 2,
                                 evaluator);
        ASSERT_EQ(scene.face_count(), 48);
        for (int f = 1; f <= scene.face_count(); ++f) ASSERT_EQ(scene.face_colour[f], c.want) << c.colour;
    }
    // By region: the two layers' faces take two colours.
    FaceList scene;
    DoPlot::map_plot_surface(mesh, drawing, scene, nullptr, faces_of({}, {}), false, true, true, 0, 2, evaluator);
    std::set<int> colours;
    for (int f = 1; f <= scene.face_count(); ++f) colours.insert(scene.face_colour[f]);
    EXPECT_EQ(colours.size(), 2u);
}

// The outer faces are turned so that they face an eye outside: with hide only the
// faces toward the eye are painted. From zenith 0 and azimuth 270 the eye stands above
// the box and, the horizontal offset not scaled by the zenith's sine, as far out in -y:
// the top and the side y = 0 are seen.
TEST_F(MeshScenes, OuterFacesFaceAnEyeOutsideTheMesh) {
    make(1, false);
    FaceList scene;
    DoPlot::map_plot_surface(mesh, drawing, scene, nullptr, faces_of({}, {}), false, true, false, 1, 1, evaluator);
    Bounds b = scene.box;
    b.update();
    drawing.set_box3d(b, 0, true, true, 0, 1.1);
    ViewPoint view;
    view.set_polar(3, 0, 270);
    scene.draw(drawing, view, true);
    std::set<std::pair<char, double>> shown;
    for (int f = 1; f <= scene.face_count(); ++f) {
        if (scene.hidden[f]) continue;
        DPoint3 sum;
        for (int k = 0; k < 3; ++k) {
            const DPoint3& p = scene.points[scene.corners[k][f]];
            sum = DPoint3{sum.x + p.x, sum.y + p.y, sum.z + p.z};
        }
        if (sum.z == 3) shown.insert({'z', 1});
        else if (sum.y == 0) shown.insert({'y', 0});
        else shown.insert({'?', f});
    }
    EXPECT_EQ(shown, (std::set<std::pair<char, double>>{{'y', 0}, {'z', 1}}));
    EXPECT_EQ(scene.order.length(), 4);
}

// SELECT PLOTARCS decides for the run whether the scenes draw their curved faces curved.
class PlotArcs : public grid_test::GridJob {};

TEST_F(PlotArcs, TheRunsSelectorSwitchesCurvedFaces) {
    struct Case {
        const char* select;
        bool curved;
    };
    const Case cases[] = {{"  PLOTARCS = OFF\n", false}, {"", true}};
    for (const Case& c : cases) {
        std::atomic<bool> curved{!c.curved};
        ASSERT_TRUE(run_job(grid_test::descriptor("cartesian2", c.select,
                                                  " REGION 1\n  START(0,0) LINE TO (1,0) TO (1,1) TO CLOSE\n"),
                            [&](PDEData&) { curved = FaceList::curved_faces(); }))
            << c.select;
        EXPECT_EQ(curved.load(), c.curved) << c.select;
    }
}

}  // namespace
