/*
 * Pins down how a domain's joints are shared, copied, paired and printed, how cylindrical
 * coordinates become positions in space, and how regions are created and copied. The joint tests
 * start from a fixture that already holds joints 1 and 2, so the next joint added is number 3 and
 * the expected numbers depend on that order. Reports are captured as text through a FILE, and
 * refusals are caught with their category and message. The region test builds its own domain
 * because it needs no joints.
 */
#include "geometry/domain/joints.h"

#include <gtest/gtest.h>

#include <numbers>

#include "geometry/domain/domain_fixtures.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/regions.h"
#include "solve/formulation/metric.h"

namespace {
using domain_test::joint;
using domain_test::printed;
using domain_test::raised;
using domain_test::Raised;

struct Joints : testing::Test {
    Domain d{nullptr};
    void SetUp() override {
        d.dim = 2;
        joint(d, 0, 0);
        joint(d, 10, 10);   // the lock sizes become 1e-6
    }
};

// The cases share one domain and run in order. The third point is 2e-6 from joint 1 in y, twice
// the lock, so it becomes joint 3; the others resolve to joints 1 and 2, which is why the count
// ends at 3.
TEST_F(Joints, PointsWithinTheLockSizesAreOneJoint) {
    struct Case {
        DPoint3 point;
        int joint;
    };
    const Case cases[] = {
        {{0, 0, 0}, 1},
        {{1e-6, -1e-6, 0}, 1},    // the bounds are inclusive
        {{0, 2e-6, 0}, 3},        // one axis beyond the lock makes a new joint
        {{10, 10, 1e-6}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.joints.add_joint(c.point, d.bounds, 0), c.joint) << c.point.x << "," << c.point.y;
    EXPECT_EQ(d.joints.count(), 3);
    EXPECT_EQ(d.joints[3].number, 3);
    EXPECT_EQ(d.joints[3].base, 3);
    EXPECT_EQ(d.joints[3].alive, 1);
    // The added points leave the upper x bound where joint 2 put it.
    EXPECT_EQ(d.bounds.box.x1, 10);
}

// With induction off the lock comparison is bypassed: two points exactly on joint 1 become joints
// 3 and 4.
TEST_F(Joints, WithoutFeatureInductionEveryPointIsANewJoint) {
    d.feature_induction = 0;
    EXPECT_EQ(d.joints.add_joint(DPoint3{0, 0, 0}, d.bounds, 0), 3);
    EXPECT_EQ(d.joints.add_joint(DPoint3{0, 0, 0}, d.bounds, 0), 4);
}

// The search does not skip dead joints, so a caller that needs a live one must check alive itself.
TEST_F(Joints, ADeadJointIsStillFound) {
    d.joints[1].alive = 0;
    EXPECT_EQ(d.joints.find_joint(DPoint3{0, 0, 0}, d.bounds.lock), 1);
}

// Slots count from 1 and fill in order of arrival. Image 0 and the repeated 4 take no slot, so 4,
// 5 and 6 fill the three; an unfilled slot and slot 4, past the end, both read 0.
TEST_F(Joints, PeriodicMapsTakeThreeSlots) {
    Joint& j = d.joints[1];
    j.add_image(0);
    j.add_image(4);
    j.add_image(4);
    EXPECT_EQ(j.pmaster_slot(1), 4);
    EXPECT_EQ(j.pmaster_slot(2), 0);
    j.add_image(5);
    j.add_image(6);
    EXPECT_EQ(j.pmaster_slot(3), 6);
    EXPECT_EQ(j.pmaster_slot(4), 0);
    // A fourth distinct image is refused rather than dropped or written over an earlier one.
    Raised r = raised([&] { j.add_image(7); });
    EXPECT_EQ(r.category, 100);
    EXPECT_EQ(r.message, "Too Many Periodic Images");
}

TEST_F(Joints, ACopyKeepsTheJointsDataButNotItsLists) {
    Joint& j = d.joints[2];
    j.bcset = 3;
    j.flags = joint_fillet;
    j.pimage = 1;
    j.pimage_map = 2;
    j.edges.push(5);
    j.orig = DPoint3{1, 2, 3};
    // The copy takes the next number, 3, while base still points to joint 2. The edge list starts
    // empty because edge 5 refers to the source joint, not to the copy.
    int c = d.joints.copy_joint(j);
    const Joint& copy = d.joints[c];
    EXPECT_EQ(copy.number, 3);
    EXPECT_EQ(copy.base, 2);
    EXPECT_EQ(copy.bcset, 3);
    EXPECT_EQ(copy.flags, joint_fillet);
    EXPECT_EQ(copy.pimage, 1);
    EXPECT_EQ(copy.orig.z, 3);
    EXPECT_EQ(copy.pos.x, 10);
    EXPECT_TRUE(copy.edges.empty());
}

// The side is 1 when the first number given is the partner, -1 when the second is, and 0 when
// neither is. A dead joint has no partners even though its pimage is still set.
TEST_F(Joints, PartnersByImage) {
    Joint& j = d.joints[2];
    j.pimage = 1;
    EXPECT_TRUE(j.is_partner(1, d));
    EXPECT_FALSE(j.is_partner(3, d));
    EXPECT_EQ(j.partner_side(1, 3, d), 1);
    EXPECT_EQ(j.partner_side(3, 1, d), -1);
    EXPECT_EQ(j.partner_side(3, 4, d), 0);
    j.alive = 0;
    EXPECT_FALSE(j.is_partner(1, d));
}

TEST_F(Joints, Reports) {
    Joint& j = d.joints[1];
    j.flags = joint_fillet | joint_spline;
    j.bcset = 2;
    j.edges.push(1);
    j.edges.push(4);
    j.regions.push(1);
    std::string live = printed([&](FILE* f) { j.print_joint(f, d); });
    // A result of 0 from rfind with start 0 means the text begins with this prefix; the
    // coordinates after it are not compared.
    EXPECT_EQ(live.rfind("2D Joint    1 (X,Y,Z)=(", 0), 0u) << live;
    EXPECT_NE(live.find(" base=1 BCSET=2 fillet spline\n              Edges=(1 4 ) Regions=(1 )\n"),
              std::string::npos)
        << live;
    d.joints[2].alive = 0;
    std::string dead = printed([&](FILE* f) { d.joints[2].print_joint(f, d); });
    // For a dead joint the report puts DEAD after the base and leaves out the boundary-condition
    // set.
    EXPECT_NE(dead.find(" base=2  DEAD\n"), std::string::npos) << dead;
    EXPECT_EQ(dead.find("BCSET"), std::string::npos) << dead;
}

TEST_F(Joints, ACylindricalJointReportsItsOwnCoordinatesToo) {
    struct Case {
        char axis;
        const char* names;
    };
    // The axis letter chooses the labels, and the values come from orig: joint 2 still has its
    // position at (10,10), yet 1, 2 and 0.5 are printed.
    const Case cases[] = {{'x', " (X,R,PHI)=( 1.000000, 2.000000, 0.500000)"},
                          {'y', " (R,Y,PHI)=( 1.000000, 2.000000, 0.500000)"}};
    for (const Case& c : cases) {
        Joint& j = d.joints[2];
        j.axis = c.axis;
        j.orig = DPoint3{1, 2, 0.5};
        std::string text = printed([&](FILE* f) { j.print_joint(f, d); });
        EXPECT_NE(text.find(c.names), std::string::npos) << text;
    }
}

// orig holds the joint in the cylindrical system's own order: (x, r, phi) about the x
// axis, (r, y, phi) about the y axis.
TEST_F(Joints, ACylindricalJointIsPlacedInSpaceFromItsOwnCoordinates) {
    struct Case {
        const char* system;
        char axis;
        DPoint3 orig, pos;
    };
    const double half = std::numbers::pi / 2;
    // About x, y = r cos(phi) and z = r sin(phi), so (1, 2, pi/2) goes to (1, 0, 2). About y, x =
    // r cos(phi) and z = r sin(phi), so (2, 1, pi/2) goes to (0, 1, 2).
    const Case cases[] = {
        {"XCYLINDER3", 'x', {1, 2, half}, {1, 0, 2}},
        {"XCYLINDER3", 'x', {-1, 2, std::numbers::pi}, {-1, -2, 0}},
        {"YCYLINDER3", 'y', {2, 1, half}, {0, 1, 2}},
        {"YCYLINDER3", 'y', {3, -1, 0}, {3, -1, 0}},
        {"XCYLINDER3", 0, {1, 2, half}, {7, 8, 9}},   // an untagged joint keeps its place
    };
    for (const Case& c : cases) {
        Metric metric;
        BStringVector names, given;
        metric.set_coordinates(c.system, given, names);
        Joint& j = d.joints[2];
        j.axis = c.axis;
        j.orig = c.orig;
        // A placeholder position that differs from the converted results shows whether
        // to_cartesian wrote pos, and lets the untagged case prove that it did not.
        j.pos = DPoint3{7, 8, 9};
        j.to_cartesian(&metric);
        // The tolerance is needed because cos(pi/2) and sin(pi) are not exactly 0 in floating
        // point; with r = 2 they leave a few 1e-16.
        EXPECT_NEAR(j.pos.x, c.pos.x, 1e-15) << c.system << " " << c.orig.z;
        EXPECT_NEAR(j.pos.y, c.pos.y, 1e-15) << c.system << " " << c.orig.z;
        EXPECT_NEAR(j.pos.z, c.pos.z, 1e-15) << c.system << " " << c.orig.z;
        EXPECT_EQ(j.orig.y, c.orig.y) << "orig stays";
    }
    // The last case left the tag at 0, so it is set again to make the joint one that needs a
    // metric.
    d.joints[2].axis = 'x';
    Raised r = raised([&] { d.joints[2].to_cartesian(nullptr); });
    EXPECT_EQ(r.category, 1);
    EXPECT_NE(r.message.find("NULL Metric pointer in Joint::to_cartesian"), std::string::npos) << r.message;
}

TEST(Regions, NewRegionsAndCopies) {
    Domain d{nullptr};
    d.dim = 2;
    RegionList& list = d.regions;
    // A base of 0 makes the region its own base, here 1; a nonzero base such as 7 is stored as
    // given.
    int a = list.new_region(includereg, 0, 1);
    int b = list.new_region(featurereg, 7, 2);
    EXPECT_EQ(list[a].base, 1);
    EXPECT_EQ(list[b].base, 7);
    EXPECT_EQ(list[b].layer, 2);
    list[a].name = "core";
    list[a].tag = 5;
    list[a].material = 3;
    list[a].loops.push(1);
    list[a].loops.push(-2);
    // Tag, base and loops carry over to the copy, but the name and material do not and must be set
    // again by whoever needs them.
    int c = list.copy_region(list[a]);
    EXPECT_EQ(list[c].number, 3);
    EXPECT_EQ(list[c].base, 1);
    EXPECT_EQ(list[c].tag, 5);
    EXPECT_EQ(list[c].loops.length(), 2);
    EXPECT_TRUE(list[c].name.empty());
    EXPECT_EQ(list[c].material, 0);

    std::string text = printed([&](FILE* f) { list.print(f, d, "REGIONS %d\n", list.count()); });
    EXPECT_EQ(text.rfind("REGIONS 3\n2D Region    1 Tag=5, Layer=1, Base Region=1 includereg, name=core\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("2D Region    2 Tag=0, Layer=2, Base Region=7 featurereg\n"), std::string::npos) << text;
    EXPECT_NE(text.find("               Loops:"), std::string::npos) << text;
    EXPECT_STREQ(region_kind_name(voidreg), "voidreg");
    // A number outside the known kinds gives a printable word instead of failing.
    EXPECT_STREQ(region_kind_name(9), "BAD");
}

}  // namespace
