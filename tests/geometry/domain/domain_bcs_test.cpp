// Boundary conditions on domains read from their descriptors and built as the grid stage
// builds them: the conditions a joint takes from its live edges, the look-ups by entity
// and variable, the jump (CONTACT) marks and their refusal on the outer boundary, the
// 1D build, and the curve flags of conditions that move the mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "language/descriptor/domain_parse_fixture.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/evaluator.h"

namespace {
using domain_test::line_loop;
using domain_test::region_of;

DomainFormulas formulas_of(pde_test::DomainParse& p) {
    return DomainFormulas{&p.sets(), p.record().variable_count, &p.run.defs, p.run.analysis_context()};
}

// The descriptor's domain through the 2D build, with an evaluator of no run.
void build_2d(pde_test::DomainParse& p) {
    Evaluator evaluator;
    p.domain().build_2d_domain(evaluator, formulas_of(p));
}

int joint_at(const Domain& d, double x, double y) {
    for (int j = 1; j <= d.joints.count(); ++j)
        if (d.joints[j].pos.x == x && d.joints[j].pos.y == y) return j;
    ADD_FAILURE() << "no joint at (" << x << "," << y << ")";
    return 1;
}

int edge_between(const Domain& d, int a, int b) {
    for (int e = 1; e <= d.edges.count(); ++e)
        if ((d.edges[e].j1 == a && d.edges[e].j2 == b) || (d.edges[e].j1 == b && d.edges[e].j2 == a)) return e;
    ADD_FAILURE() << "no edge between joints " << a << " and " << b;
    return 1;
}

// The kind of the condition of variable 1 at an index, 0 for none.
int kind_of(pde_test::DomainParse& p, uint16_t index) { return index ? p.sets().conditions()[index].kind : 0; }

TEST(DomainConditions, AJointTakesTheConditionsOfItsLiveEdges) {
    struct Case {
        const char* what;
        const char* boundaries;
        double x, y;
        int kind;   // of u at the joint; 0 none
    };
    const Case cases[] = {
        {"a corner between a VALUE edge and a natural edge",
         "REGION 1 START(0,0) VALUE(u)=0 LINE TO (1,0) NATURAL(u)=0 LINE TO (1,1) TO (0,1) TO CLOSE\n", 1, 0,
         bc_kind::value},
        {"a corner between two natural edges",
         "REGION 1 START(0,0) VALUE(u)=0 LINE TO (1,0) NATURAL(u)=0 LINE TO (1,1) TO (0,1) TO CLOSE\n", 1, 1,
         bc_kind::natural},
        {"a node point without edges keeps its own condition",
         "REGION 1 START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
         "NODE POINT (0.5,0.5) POINT VALUE(u)=1\n",
         0.5, 0.5, bc_kind::point_value},
        {"and one without a condition has none",
         "REGION 1 START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nNODE POINT (0.5,0.5)\n", 0.5,
         0.5, 0},
        // The path runs from the square's corner away from it: it dies, and its value
        // must not reach the corner.
        {"a path the analysis drops gives its corner nothing",
         "REGION 1 START(1,1) LINE TO (2,1) TO (2,2) TO (1,2) TO CLOSE\n"
         "FEATURE START(1,1) VALUE(u)=5 LINE TO (0.5,0.5)\n",
         1, 1, 0},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        p.parse(std::string("VARIABLES u\nBOUNDARIES\n") + c.boundaries);
        build_2d(p);
        const Domain& d = p.domain();
        EXPECT_EQ(kind_of(p, d.find_joint_bc(joint_at(d, c.x, c.y), 1, p.sets())), c.kind) << c.what << "\n" << p.dump();
    }
}

// The look-ups read the entity of the domain's dimension: an edge in 2D (the floor's
// value, not the corner's), a joint in 1D; entity 0 and a variable without a condition
// give 0; a 3D domain's faces.
TEST(DomainConditions, TheLookUpsReadTheEntitiesOfTheDimension) {
    pde_test::DomainParse plane;
    plane.parse("VARIABLES u v\nBOUNDARIES\nREGION 1 START(0,0) VALUE(u)=0 LINE TO (1,0) NATURAL(u)=0 LINE TO (1,1) "
                "TO (0,1) TO CLOSE\n");
    build_2d(plane);
    const Domain& d = plane.domain();
    const BCSetTable& sets = plane.sets();
    int corner = joint_at(d, 1, 0);
    int wall = edge_between(d, corner, joint_at(d, 1, 1));
    EXPECT_EQ(kind_of(plane, d.find_surf_bc(wall, 1, sets)), bc_kind::natural);
    EXPECT_EQ(kind_of(plane, d.find_joint_bc(corner, 1, sets)), bc_kind::value);
    EXPECT_EQ(d.find_surf_bc(wall, 1, sets), d.find_edge_bc(wall, 1, sets));
    EXPECT_EQ(d.find_surf_bc(0, 1, sets), 0);
    EXPECT_EQ(d.find_surf_bc(wall, 2, sets), 0) << "v has no condition";

    pde_test::DomainParse line;
    line.parse("COORDINATES CARTESIAN1\nVARIABLES u\nBOUNDARIES\nREGION 1\n"
               " START(0) POINT VALUE(u) = 0 LINE TO (1) POINT LOAD(u) = 1\n");
    Domain& l = line.domain();
    l.build_1d_domain(formulas_of(line));
    EXPECT_EQ(kind_of(line, l.find_surf_bc(1, 1, line.sets())), bc_kind::point_value);
    EXPECT_EQ(kind_of(line, l.find_surf_bc(2, 1, line.sets())), bc_kind::point_load);
    EXPECT_EQ(l.find_surf_bc(0, 1, line.sets()), 0);

    // In 3D the faces hold the conditions: the face's set, not the joint's of that number.
    l.dim = 3;
    const int face = l.faces.new_face(face_patch);
    l.faces[face].bcset = l.joints[2].bcset;
    EXPECT_EQ(kind_of(line, l.find_surf_bc(face, 1, line.sets())), bc_kind::point_load);
    EXPECT_EQ(l.find_surf_bc(face, 1, line.sets()), l.find_face_bc(face, 1, line.sets()));
    EXPECT_EQ(l.find_surf_bc(0, 1, line.sets()), 0);
}

const char* const kTwoSquares =
    "REGION 1 START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
    "REGION 2 START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) %s LINE TO CLOSE\n";

std::string two_squares(const char* last_side) {
    char text[512];
    std::snprintf(text, sizeof text, kTwoSquares, last_side);
    return std::string("VARIABLES u v\nBOUNDARIES\n") + text;
}

// A CONTACT condition on the edge between the squares marks it, and lists it once
// however many variables jump there.
TEST(DomainConditions, AJumpBetweenTwoRegionsMarksItsEdgeOnce) {
    for (const char* conditions : {"CONTACT(u)=0", "CONTACT(u)=0 CONTACT(v)=1"}) {
        pde_test::DomainParse p;
        p.parse(two_squares(conditions));
        build_2d(p);
        const Domain& d = p.domain();
        int shared = edge_between(d, joint_at(d, 1, 0), joint_at(d, 1, 1));
        EXPECT_EQ(std::vector<int>(d.jump_edges.begin(), d.jump_edges.end()), std::vector<int>{shared}) << conditions;
        for (int e = 1; e <= d.edges.count(); ++e)
            EXPECT_EQ((d.edges[e].flags & edge_jump) != 0, e == shared) << conditions << ": edge " << e;
    }
}

TEST(DomainConditions, AJumpOnTheOuterBoundaryIsRefusedAtItsClause) {
    pde_test::DomainParse p;
    p.parse("VARIABLES u\nBOUNDARIES\nREGION 1 START(0,0) LINE TO (1,0) CONTACT(u)=0 LINE TO (1,1) TO (0,1) TO CLOSE\n");
    pde_test::Failure f = pde_test::failure_of([&] { build_2d(p); });
    EXPECT_EQ(f.message, "JUMP condition on exterior boundary");
    EXPECT_EQ(f.line, 3);
    EXPECT_EQ(f.column, 53) << "the TO of the first edge with the condition";
}

// The 1D build: a later region takes both sides of a segment it shares with an earlier
// one, the joints list their segments and regions, and a jump needs a region on both
// sides of its point.
TEST(DomainConditions, TheOneDimensionalBuild) {
    pde_test::DomainParse p;
    p.parse("COORDINATES CARTESIAN1\nVARIABLES u\nBOUNDARIES\nREGION 1\n START(0) LINE TO (1) POINT CONTACT(u)=0 "
            "LINE TO (2)\nREGION 2\n START(1) LINE TO (2)\n");
    Domain& d = p.domain();
    d.build_1d_domain(formulas_of(p));
    int middle = joint_at(d, 1, 0), end = joint_at(d, 2, 0);
    const Edge& shared = d.edges[edge_between(d, middle, end)];
    EXPECT_EQ(shared.leftregion, 2);
    EXPECT_EQ(shared.rightregion, 2);
    EXPECT_EQ(std::vector<int>(shared.regions.begin(), shared.regions.end()), (std::vector<int>{1, 2}));
    EXPECT_EQ(d.joints[middle].edges.length(), 2);
    EXPECT_EQ(std::vector<int>(d.joints[middle].regions.begin(), d.joints[middle].regions.end()),
              (std::vector<int>{1, 2}));
    EXPECT_EQ(std::vector<int>(d.jump_joints.begin(), d.jump_joints.end()), std::vector<int>{middle});
    EXPECT_TRUE(d.joints[middle].flags & joint_jump);

    pde_test::DomainParse outer;
    outer.parse("COORDINATES CARTESIAN1\nVARIABLES u\nBOUNDARIES\nREGION 1\n START(0) LINE TO (1) POINT CONTACT(u)=0\n");
    pde_test::Failure f = pde_test::failure_of([&] { outer.domain().build_1d_domain(formulas_of(outer)); });
    EXPECT_EQ(f.message, "JUMP condition on exterior boundary");
    EXPECT_EQ(f.line, 5);
}

// With a mesh that moves, an edge whose condition on a moving variable is not constant
// is curved; a constant condition, or one on a variable that does not move, is not.
TEST(DomainConditions, ConditionsThatMoveTheMeshCurveTheirEdges) {
    pde_test::DomainParse p;
    p.parse("VARIABLES u xm = MOVE(x)\nBOUNDARIES\nREGION 1 START(0,0) VALUE(xm)=0.1*y LINE TO (1,0) VALUE(xm)=0 "
            "LINE TO (1,1) VALUE(u)=x NATURAL(xm)=0 LINE TO (0,1) TO CLOSE\n");
    Domain& d = p.domain();
    d.warp_edges(formulas_of(p));
    const bool curved[] = {false, true, false, false, false};
    for (int e = 1; e <= 4; ++e) EXPECT_EQ((d.edges[e].flags & edge_curve) != 0, curved[e]) << "edge " << e;
}

// A record that is not joint n in slot n is an internal error.
TEST(DomainConditions, AJointListEntryThatIsNotItsJointIsAnInternalError) {
    Domain d{nullptr};
    d.dim = 2;
    region_of(d, line_loop(d, {{0, 0}, {1, 0}, {1, 1}}));
    d.joints[2].number = 7;
    BCSetTable sets;
    EXPECT_NE(domain_test::raised([&] { d.joint_bcs(sets, 1); }).message.find("Error: INVALID JOINT ENTRY\n"),
              std::string::npos);
}

}  // namespace
