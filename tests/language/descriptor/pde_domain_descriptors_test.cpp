// Whole BOUNDARIES sections read into the run's domain: the counts and BC sets the
// domain report shows for small descriptors, point conditions of a 1D layout, a BC
// group used on two paths, conflicting conditions on a shared edge, a fillet's corner,
// and the refusals of paths and points at their places.
#include <gtest/gtest.h>

#include <string>

#include "language/descriptor/domain_parse_fixture.h"

namespace {

using pde_test::DomainParse;
using pde_test::failure_of;

// The path leaves out its REGION line so that each test can put its own in front. VALUE stands
// before the first LINE, so the condition covers all four sides, and the second side runs upwards
// from (1,0) to (1,1).
const char* const kSquare = " START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

// The first three numbers come from the domain, but the BC sets live in a record of their own,
// which p.sets() reaches.
std::string counts(DomainParse& p) {
    const DomainSpec& d = p.domain();
    return std::to_string(d.joints.count()) + " joints, " + std::to_string(d.edges.count()) + " edges, " +
           std::to_string(d.loops.count()) + " loops, " + std::to_string(p.sets().set_count()) + " sets";
}

// Two squares side by side have 8 corners and 8 sides when taken apart. Joined along x = 1 they
// share two corners and one side, which leaves 6 joints and 7 edges. The set count stays at 1
// because the second path has no condition. In the last case the second TO (1,0) adds neither a
// joint nor an edge, so a triangle remains.
TEST(DomainDescriptors, CountsOfSmallDomains) {
    struct Case {
        const char* name;
        std::string boundaries;
        const char* counts;
    };
    const Case cases[] = {
        {"unit square", std::string("REGION 1\n") + kSquare, "4 joints, 4 edges, 1 loops, 1 sets"},
        {"two regions sharing an edge",
         std::string("REGION 1\n") + kSquare + "REGION 2\n START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n",
         "6 joints, 7 edges, 2 loops, 1 sets"},
        {"a repeated point", "REGION 1\n START(0,0) LINE TO (1,0) TO (1,0) TO (0,1) TO CLOSE\n",
         "3 joints, 3 edges, 1 loops, 0 sets"},
    };
    for (const Case& c : cases) {
        DomainParse p;
        p.parse("VARIABLES u\nBOUNDARIES\n" + c.boundaries);
        EXPECT_EQ(counts(p), c.counts) << c.name << "\n" << p.dump();
    }
}

TEST(DomainDescriptors, TheUnitSquaresReport) {
    DomainParse p;
    p.parse(std::string("VARIABLES u\nBOUNDARIES\nREGION 1\n") + kSquare);
    std::string report = p.dump();
    EXPECT_NE(report.find("has     1 Regions,     1 Loops,     0 Faces,     4 Edges,     4 Joints"), std::string::npos)
        << report;
    // Every edge carries the set of the path's value condition.
    for (int e = 1; e <= 4; ++e) EXPECT_EQ(p.domain().edges[e].bcset, 1) << report;
    // Condition 1 is the one VALUE(u) of the path; lists in the domain and the sets count from 1.
    EXPECT_EQ(p.sets().conditions()[1].kind, bc_kind::value);
    EXPECT_EQ(p.domain().regions[1].loops.length(), 1);
}

TEST(DomainDescriptors, SharedEdgesShareTheirJoints) {
    DomainParse p;
    p.parse(std::string("VARIABLES u\nBOUNDARIES\nREGION 1\n") + kSquare +
            "REGION 2\n START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n");
    const LoopList& loops = p.domain().loops;
    // The second loop runs the shared edge backwards.
    const LVector& second = loops[2].edges;
    // Edge 2 was made from (1,0) to (1,1) by the first path. The second path closes from (1,1)
    // back to (1,0), so its loop lists the same edge with a negative sign.
    EXPECT_TRUE(second.find(-2)) << p.dump();
    // The first square gives four joints, and the second adds just (2,0) and (2,1).
    EXPECT_EQ(p.domain().joints.count(), 6);
}

TEST(DomainDescriptors, PointConditionsOfA1DLayout) {
    DomainParse p;
    p.parse("COORDINATES CARTESIAN1\nVARIABLES u\nBOUNDARIES\nREGION 1\n"
            " START(0) POINT VALUE(u) = 0 LINE TO (1) POINT LOAD(u) = 1\n");
    const JointList& joints = p.domain().joints;
    ASSERT_EQ(joints.count(), 2) << p.dump();
    int first = joints[1].bcset, second = joints[2].bcset;
    // A bcset of 0 means no set, so both numbers must be positive before they are used as an index
    // below.
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // The lookup takes two steps: slot 1 of the joint's set holds a condition number for variable
    // 1, and that number indexes the list of conditions.
    EXPECT_EQ(p.sets().conditions()[p.sets().set(first)[1]].kind, bc_kind::point_value);
    EXPECT_EQ(p.sets().conditions()[p.sets().set(second)[1]].kind, bc_kind::point_load);
}

TEST(DomainDescriptors, PeriodicPointsOfA1DLayout) {
    for (const char* flag : {"PERIODIC", "ANTIPERIODIC"}) {
        DomainParse p;
        p.parse(std::string("COORDINATES CARTESIAN1\nVARIABLES u\nBOUNDARIES\nREGION 1\n"
                            " START(0) LINE TO (1) POINT ") + flag + "(0)\n");
        const DomainSpec& d = p.domain();
        ASSERT_EQ(d.plist.count(), 1) << flag;
        const Periodic& map = d.plist[1];
        // The "(0)" after the flag maps the point at 1 onto the point at 0, so the map pairs
        // joints, and its one pair ties joint 2 to joint 1.
        EXPECT_EQ(map.joint_map, 1) << flag;
        ASSERT_EQ(map.jointpairs.count(), 1) << flag;
        EXPECT_EQ(d.joints[2].pmaster_slot(1), 1) << flag;
        EXPECT_EQ(map.pmap->nleaf, 1) << flag;
        // The flags differ only in this weight: the antiperiodic point takes its partner's value
        // with the sign turned.
        EXPECT_DOUBLE_EQ(map.perwate[1], flag[0] == 'A' ? -1 : 1) << flag;
        EXPECT_EQ(map.varmap[1], 1) << flag;
    }
}

// The group is declared as "wall" and used as "Wall" and "WALL", so its name must match in any
// case. NATURAL(v) stands before USE BC on the first path, which lets the group's NOBC(v) cancel
// it.
TEST(DomainDescriptors, ABCGroupOnTwoPaths) {
    DomainParse p;
    p.parse("VARIABLES u v\nBOUNDARY CONDITIONS\n \"wall\": VALUE(u) = 0 NOBC(v)\nBOUNDARIES\n"
            "REGION 1\n START(0,0) NATURAL(v) = 1 USE BC \"Wall\" LINE TO (1,0) TO (1,1) TO CLOSE\n"
            "REGION 2\n START(5,0) USE BC \"WALL\" LINE TO (6,0) TO (6,1) TO CLOSE\n");
    const EdgeList& edges = p.domain().edges;
    ASSERT_EQ(edges.count(), 6) << p.dump();
    int set = edges[1].bcset;
    ASSERT_GT(set, 0);
    // Both triangles end with the same conditions, so edges 4 to 6 of the second path must reuse
    // the set of the first instead of getting a new one.
    for (int e = 2; e <= 6; ++e) EXPECT_EQ(edges[e].bcset, set) << e;
    // NOBC in the group took back the natural condition of v.
    EXPECT_EQ(p.sets().set(set)[2], 0);
}

TEST(DomainDescriptors, VelocityOfAMeshMover) {
    DomainParse p;
    p.parse("VARIABLES u xm = MOVE(x)\nBOUNDARIES\nREGION 1\n"
            " START(0,0) VELOCITY(xm) = 1 LINE TO (1,0) TO (1,1) TO CLOSE\n");
    int xm = p.variable("xm");
    // The list may be shorter than the variable's number, so its length is checked before it is
    // indexed.
    ASSERT_GE(p.record().velocity_conditions.length(), xm);
    EXPECT_EQ(p.record().velocity_conditions[xm], 1);
    int set = p.domain().edges[1].bcset;
    ASSERT_GT(set, 0);
    EXPECT_EQ(p.sets().conditions()[p.sets().set(set)[xm]].kind, bc_kind::velocity);
}

// The end of the section puts an arc in the corner: the corner joint and its copy move
// back along the corner's lines by the radius (a right angle), and the edge between
// them is the quarter circle about (0.9, 0.1).
TEST(DomainDescriptors, AFilletReplacesItsCorner) {
    DomainParse p;
    p.parse("VARIABLES u\nBOUNDARIES\nREGION 1\n START(0,0) LINE TO (1,0) FILLET(0.1) TO (1,1) TO CLOSE\n");
    const DomainSpec& d = p.domain();
    // The triangle has three sides, and the fillet adds the arc as a fourth edge.
    ASSERT_EQ(d.edges.count(), 4) << p.dump();
    const Edge& corner = d.edges[2];
    ASSERT_TRUE(corner.flags & edge_fillet) << p.dump();
    EXPECT_EQ(corner.shape, shape_arc);
    EXPECT_NEAR(corner.arc.cx, 0.9, 1e-12);
    EXPECT_NEAR(corner.arc.cy, 0.1, 1e-12);
    // A quarter of a circle of radius 0.1 is 0.1 * pi / 2, which is 0.05 * pi.
    EXPECT_NEAR(corner.length, 0.05 * 3.141592653589793, 1e-12);
    // The two joints are (0.9, 0) and (1, 0.1), each 0.1 away from the old corner (1,0).
    EXPECT_NEAR(corner.joint1().pos.x, 0.9, 1e-12);
    EXPECT_NEAR(corner.joint2().pos.y, 0.1, 1e-12);
    EXPECT_NEAR(d.edges[1].length, 0.9, 1e-12);
}

TEST(DomainDescriptors, RefusalsAtTheirPlaces) {
    struct Case {
        const char* text;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"VARIABLES u\nBOUNDARIES\nREGION 1\n START(0,0,1)\n", "Region definitions must be 2d!\n(in projection plane)",
         4},
        {"VARIABLES u\nBOUNDARIES\nREGION 1\n FIXED POINT (0,0)\n", "FIXED POINT has been renamed NODE POINT", 4},
        {"COORDINATES CARTESIAN1\nVARIABLES u\nBOUNDARIES\nREGION 1\n START(0) LINE TO (1)\n TO CLOSE\n",
         "1D Layout should not retrace to start.", 6},
        {"VARIABLES u\nBOUNDARIES\nREGION 1\n START(0,0) USE BC \"wall\" LINE TO (1,0)\n", "Undefined BC Group Name",
         4},
        {"VARIABLES u\nBOUNDARIES\nREGION 1\n START(0,0) LINE TO (1,0) FILLET(0.1) TO (1,1) TO CLOSE\n"
         "FEATURE\n START(1,0) LINE TO (1,-1)\n",
         "fillet joint is too complex or incomplete", 4},
        {"VARIABLES u\nBOUNDARIES\nREGION 1\n START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO CLOSE\n"
         "REGION 2\n START(1,0) VALUE(u) = 1 LINE TO (0,0) TO (0,-1) TO CLOSE\n",
         "Domain Boundary Condition Conflict!\nMore than one definition of the BC\nfor variable 1 at a point or on a "
         "boundary.",
         6},
    };
    for (const Case& c : cases) {
        // The parse object is made inside the lambda, so a refused descriptor leaves nothing
        // behind for the next case.
        pde_test::Failure f = failure_of([&] {
            DomainParse p;
            p.parse(c.text);
        });
        EXPECT_EQ(f.message, c.message) << c.text;
        EXPECT_EQ(f.line, c.line) << c.text;
    }
}

}  // namespace
