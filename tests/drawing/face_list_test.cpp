// 3D face scenes: which faces stay curved, which are dropped as seen from behind, the
// painting order of overlapping faces, the silhouette pieces of curved faces and the
// empty scene.
#include "drawing/face_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "baselib/runtime/report_flags.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "drawing_fixture.h"
#include "support/capture.h"

namespace {

using drawing_test::display_records;
using drawing_test::Record;

class Scenes : public testing::Test {
protected:
    void SetUp() override {
        style.init(0, 0, 0, 0);
        d.style = &style;
        d.select_list(PageList::data_list);
    }
    void TearDown() override { FaceList::set_curved_faces(true); }
    // The scene drawn from the angles (degrees) with the given box.
    void draw(FaceList& scene, double zenith, double azimuth, bool hide) {
        Bounds box = scene.box;
        box.update();
        d.set_box3d(box, 0, true, false, 0, 1.1);
        d.set_window(d.frame, true);
        ViewPoint v;
        v.set_polar(3, zenith, azimuth);
        scene.draw(d, v, hide);
    }
    std::vector<Record> records() {
        DrawList* l = d.page->list(PageList::data_list);
        l->swap();
        return display_records(*l);
    }
    // The point lists of the filled polygons, in painting order.
    std::vector<std::vector<float>> fills() {
        std::vector<std::vector<float>> found;
        for (const Record& r : records())
            if (r.op == DLpolyfill) {
                std::vector<float> words;
                for (size_t i = 0; i < r.data.size(); ++i) words.push_back(r.f(i));
                found.push_back(words);
            }
        return found;
    }
    PlotStyle style;
    Drawing d;
};

// A triangle in the plane z = 0 whose side points sit off their chord middles by the
// given shares of the chord lengths, across the plane.
FaceList six_point_face(double share) {
    FaceList scene;
    const DPoint3 c[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int a = scene.add_point(c[0]), b = scene.add_point(c[1]), e = scene.add_point(c[2]);
    int s[3];
    for (int k = 0; k < 3; ++k) {
        const DPoint3& p = c[(k + 1) % 3];
        const DPoint3& q = c[(k + 2) % 3];
        const double chord = std::hypot(p.x - q.x, p.y - q.y);
        s[k] = scene.add_point2(DPoint3{(p.x + q.x) / 2, (p.y + q.y) / 2, share * chord});
    }
    scene.add_triangle6(a, b, e, s[0], s[1], s[2], 5);
    scene.set_ranges(0, 0, 0, 1, 1, 1);
    return scene;
}

TEST_F(Scenes, SidePointsMoreThanAHundredthOfTheChordOffTheMiddleMakeACurvedFace) {
    struct Case {
        double share;
        bool arcs;
        int kind;
    };
    const Case cases[] = {{0, true, 0}, {0.009, true, 0}, {0.011, true, 1}, {0.2, false, 0}};
    for (const Case& c : cases) {
        FaceList::set_curved_faces(c.arcs);
        FaceList scene = six_point_face(c.share);
        scene.compute_normals();
        EXPECT_EQ(scene.face_kind[1], c.kind) << c.share << " " << c.arcs;
        for (int s = 1; s <= 3; ++s) EXPECT_EQ(scene.side_curved[s], c.kind) << c.share;
    }
}

// A six-point face that is not curved paints exactly as the flat triangle does.
TEST_F(Scenes, AStraightSixPointFaceIsDrawnAsItsFlatTriangle) {
    auto painted = [this](FaceList& scene) {
        scene.compute_normals();
        draw(scene, 60, 247.5, false);
        std::vector<std::vector<uint32_t>> words;
        for (const Record& r : records()) {
            std::vector<uint32_t> w{static_cast<uint32_t>(r.op)};
            w.insert(w.end(), r.data.begin(), r.data.end());
            words.push_back(w);
        }
        return words;
    };
    FaceList flat;
    flat.add_triangle(flat.add_point({0, 0, 0}), flat.add_point({1, 0, 0}), flat.add_point({0, 1, 0}), 5);
    flat.set_ranges(0, 0, 0, 1, 1, 1);
    const auto want = painted(flat);
    FaceList middle = six_point_face(0);
    EXPECT_EQ(painted(middle), want);
    FaceList::set_curved_faces(false);
    FaceList bent = six_point_face(0.3);
    EXPECT_EQ(painted(bent), want);
    FaceList::set_curved_faces(true);
    FaceList curved = six_point_face(0.3);
    EXPECT_NE(painted(curved), want);
}

// Seen from above (zenith 30): a face with a downward normal points away from the eye.
TEST_F(Scenes, WithHideAFaceTurnedToTheEyeIsLeftOut) {
    struct Case {
        bool upward, hide;
        size_t painted;
    };
    const Case cases[] = {{false, true, 1}, {true, true, 0}, {true, false, 1}};
    for (const Case& c : cases) {
        FaceList scene;
        const int a = scene.add_point({0, 0, 0}), b = scene.add_point({1, 0, 0}), e = scene.add_point({0, 1, 0});
        if (c.upward)
            scene.add_triangle(a, b, e, 5);
        else
            scene.add_triangle(a, e, b, 5);
        scene.set_ranges(0, 0, 0, 1, 1, 1);
        scene.compute_normals();
        draw(scene, 30, 247.5, c.hide);
        EXPECT_EQ(fills().size(), c.painted) << c.upward << c.hide;
    }
}

TEST_F(Scenes, OfTwoOverlappingFacesTheNearerIsPaintedLast) {
    // A large low square's triangle and a small high one above its middle; whichever
    // goes in first, the high one is painted last when seen from above, first from below.
    struct Case {
        bool high_first;
        double zenith;
        bool high_last;
    };
    const Case cases[] = {{true, 20, true}, {false, 20, true}, {true, 160, false}, {false, 160, false}};
    for (const Case& c : cases) {
        FaceList scene;
        auto low = [&] {
            scene.add_triangle(scene.add_point({0, 0, 0}), scene.add_point({0, 1, 0}), scene.add_point({1, 0, 0}), 5);
        };
        auto high = [&] {
            scene.add_triangle(scene.add_point({0.2, 0.2, 0.5}), scene.add_point({0.2, 0.4, 0.5}),
                               scene.add_point({0.4, 0.2, 0.5}), 6);
        };
        if (c.high_first)
            high(), low();
        else
            low(), high();
        scene.set_ranges(0, 0, 0, 1, 1, 1);
        scene.compute_normals();
        draw(scene, c.zenith, 247.5, false);
        const auto painted = fills();
        ASSERT_EQ(painted.size(), 2u);
        const SPoint high_corner = d.map_point([&] {
            DPoint2 p;
            d.view.apply(p, DPoint3{0.2, 0.2, 0.5});
            return p;
        }());
        const std::vector<float>& last = painted.back();
        const bool last_is_high = std::fabs(last[0] - high_corner.x) < 1e-5 && std::fabs(last[1] - high_corner.y) < 1e-5;
        EXPECT_EQ(last_is_high, c.high_last) << c.high_first << " " << c.zenith;
    }
}

// A face in the plane x = 0 folded so that its normal at corner 1 points to -x and at
// corners 2 and 3 to +x: the eye on the +x side sees corner 1 alone (+, -, -), on the
// -x side corners 2 and 3 (-, +, +).
FaceList folded_face() {
    FaceList scene;
    const int a = scene.add_point({0, 0, 0}), b = scene.add_point({0, 1, 0}), c = scene.add_point({0, 0, 1});
    const int s1 = scene.add_point2({0, 0.5, 0.5}), s2 = scene.add_point2({0, 0, 0.5}),
              s3 = scene.add_point2({0, 0.1, 0});
    scene.add_triangle6(a, b, c, s1, s2, s3, 5);
    scene.set_ranges(-1, 0, 0, 1, 1, 1);
    return scene;
}

TEST_F(Scenes, ACurvedFaceAcrossItsSilhouetteIsPaintedAsItsVisiblePiece) {
    struct Case {
        double azimuth;
        int front;           // corners seen
        size_t outline;      // points of the painted polygon
    };
    const Case cases[] = {{0, 1, 7}, {180, 2, 11}};
    for (const Case& c : cases) {
        FaceList scene = folded_face();
        scene.compute_normals();
        ASSERT_EQ(scene.face_kind[1], 1);
        draw(scene, 60, c.azimuth, false);
        int front = 0;
        for (int k = 0; k < 3; ++k) front += scene.facing[k][1] > 0;
        EXPECT_EQ(front, c.front) << c.azimuth;
        ASSERT_EQ(scene.piece_of[1], 1) << c.azimuth;
        // After the turn corner 3 is the odd one.
        EXPECT_EQ(scene.facing[2][1] > 0, c.front == 1) << c.azimuth;
        EXPECT_EQ(scene.piece_corners[3][1] != 0, c.front == 2) << c.azimuth;
        const auto painted = fills();
        ASSERT_EQ(painted.size(), 1u);
        EXPECT_EQ(painted[0].size() / 2, c.outline) << c.azimuth;
    }
}

// Seen exactly edge-on every projected point lies on one line: the silhouette quotient
// is 0/0 on both edges, and the piece takes the far end and the middle of its edges.
TEST_F(Scenes, AnEdgeOnFaceCutsAtTheEndAndTheMiddleOfItsEdges) {
    FaceList scene = folded_face();
    scene.compute_normals();
    DTransform plain;
    plain.identity();   // view x = x, depth = y, view y = z, no perspective
    scene.view = &plain;
    scene.eye = DPoint3{-5, 0.3, 0.3};
    scene.project();
    ASSERT_EQ(scene.piece_of[1], 1);
    for (int i = 1; i <= scene.piece_points.length(); ++i) {
        EXPECT_TRUE(std::isfinite(scene.piece_points[i].x) && std::isfinite(scene.piece_points[i].y)) << i;
        EXPECT_EQ(scene.piece_points[i].x, 0) << i;
    }
    for (int i = 1; i <= scene.piece_sides_pts.length(); ++i)
        EXPECT_TRUE(std::isfinite(scene.piece_sides_pts[i].y)) << i;
    // Four corners (P1, P2, Q2, Q1): Q1 = e1(1) is P1, Q2 = e2(1/2) is the side point M1.
    const DPoint2& p1 = scene.piece_points[scene.piece_corners[0][1]];
    const DPoint2& q1 = scene.piece_points[scene.piece_corners[3][1]];
    const DPoint2& q2 = scene.piece_points[scene.piece_corners[2][1]];
    EXPECT_DOUBLE_EQ(q1.y, p1.y);
    EXPECT_DOUBLE_EQ(q2.y, scene.proj_sides[scene.sides[0][1]].y);
}

TEST_F(Scenes, AnEmptySceneDrawsOnlyTheBoxAndLogsNoFaces) {
    FaceList scene;
    scene.set_ranges(0, 0, 0, 1, 2, 3);
    scene.compute_normals();
    test_support::LogCapture log;
    report_flags::set_timing(true);
    draw(scene, 60, 247.5, true);
    report_flags::set_timing(false);
    int lines = 0;
    for (const Record& r : records()) {
        EXPECT_NE(r.op, DLpolyfill);
        EXPECT_NE(r.op, DLpoly);
        lines += r.op == DLline;
    }
    EXPECT_EQ(lines, 9 + 6);   // nine box edges and a tick at each of the six values
    const std::string text = log.text();
    EXPECT_NE(text.find("DRAW_FACES(0)\n"), std::string::npos) << text;
    for (const char* stage : {"DRAW_FACES: AVERAGE = ", "DRAW_FACES: SORT = ", "DRAW_FACES: DRAW = "})
        EXPECT_NE(text.find(stage), std::string::npos) << stage;
}

}  // namespace
