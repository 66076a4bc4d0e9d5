// The boundary nodes of a mesh and the spacing at mesh points, on domains read from
// their descriptors in a job (the grid stage builds the domain first): the nodes an edge
// gets from its feature table, rounded to the nearest number of intervals; the joint
// nodes no edge claims; the internal faults of the layout; and the spacing queries of
// the mesh generators at border nodes and points.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/tet_fixtures.h"
#include "geometry/meshgen/grid_job_fixture.h"

namespace {
using grid_test::descriptor;
using grid_test::domain_of;
using grid_test::domain_stage;
using grid_test::grid_stage;

const char* const kSquare = "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

// The edge's feature table replaced by two rows of one size from joint 1 to joint 2:
// the edge then asks for length / size intervals.
void constant_table(Edge& edge, double size) {
    FeatureTable& t = edge.featuretable;
    t.points.resize(2);
    t.distances.resize(2);
    t.sizes.resize(2);
    t.points[1] = edge.joint1().pos;
    t.points[2] = edge.joint2().pos;
    t.distances[1] = 0;
    t.distances[2] = edge.length;
    t.sizes[1] = t.sizes[2] = size;
}

// The bottom edge of the unit square, from (0,0) to (1,0).
int bottom_edge(const Domain& d) {
    for (int e = 1; e <= d.edges.count(); ++e) {
        const Edge& edge = d.edges[e];
        if (edge.joint1().pos.y == 0 && edge.joint2().pos.y == 0) return e;
    }
    return 0;
}

struct Layout {
    std::vector<double> x;      // the edge's nodes along it
    std::vector<int> kinds;
};

Layout layout_of(CompMesh& mesh, int e) {
    Layout seen;
    for (int n : mesh.enodelist[e]) {
        seen.x.push_back(mesh.pos[n].x);
        seen.kinds.push_back(mesh.nodekind[n]);
    }
    return seen;
}

class BoundaryLayout : public grid_test::GridJob {};

// A line of length 1 tabulated at size 0.1 gets 11 nodes at 0.1 k; interval totals
// are rounded to the nearest integer, halves away from zero.
TEST_F(BoundaryLayout, AnEdgeGetsTheNearestWholeNumberOfIntervals) {
    struct Case {
        double total;   // length / size
        std::vector<double> x;
    };
    const Case cases[] = {
        {10, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}},
        {0.4, {0, 1}},
        {1.49, {0, 1}},
        {1.5, {0, 0.5, 1}},
        {2.5, {0, 1.0 / 3, 2.0 / 3, 1}},
    };
    for (const Case& c : cases) {
        Layout seen;
        ASSERT_TRUE(run_job(descriptor("cartesian2", "", kSquare), [&](PDEData& run) {
            domain_stage(run);
            Domain& d = domain_of(run);
            CompMesh& mesh = *run.comp_mesh;
            int e = bottom_edge(d);
            constant_table(d.edges[e], 1 / c.total);
            mesh.assign_joint_nodes();
            mesh.edge_layout(e, *run.evaluator);
            seen = layout_of(mesh, e);
        })) << c.total;
        ASSERT_EQ(grid_test::work_error(), "") << c.total;
        ASSERT_EQ(seen.x.size(), c.x.size()) << c.total;
        for (size_t i = 0; i < c.x.size(); ++i) EXPECT_NEAR(seen.x[i], c.x[i], 1e-14) << c.total << " node " << i;
        std::vector<int> kinds(c.x.size(), NodeKind::Edge);
        kinds.front() = kinds.back() = NodeKind::Joint;
        EXPECT_EQ(seen.kinds, kinds) << c.total;
    }
}

// Every edge of the square claims its two joints' nodes; the fixed point's node is
// claimed by none and stays in joint_nodes.
TEST_F(BoundaryLayout, JointNodesKeepTheJointsNoEdgeClaims) {
    std::vector<int> before, after;
    int fixed_node = -1;
    ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 4\n", std::string(kSquare) + "  NODE POINT (0.5,0.5)\n"),
                        [&](PDEData& run) {
                            domain_stage(run);
                            Domain& d = domain_of(run);
                            CompMesh& mesh = *run.comp_mesh;
                            d.build_features(run.ngrid, *run.evaluator, 0);
                            mesh.assign_joint_nodes();
                            before.assign(d.joint_nodes.begin(), d.joint_nodes.end());
                            mesh.grid_edges(0, *run.evaluator);
                            after.assign(d.joint_nodes.begin(), d.joint_nodes.end());
                            for (int j = 1; j <= d.joints.count(); ++j)
                                if (d.joints[j].pos.x == 0.5 && d.joints[j].pos.y == 0.5) fixed_node = mesh.jnodelist[j][1];
                        }));
    ASSERT_EQ(grid_test::work_error(), "");
    EXPECT_EQ(before, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(after, (std::vector<int>{fixed_node}));
}

TEST_F(BoundaryLayout, TheLayoutsInternalFaults) {
    struct Case {
        const char* what;
        std::function<void(PDEData&, Domain&, CompMesh&, int)> fault;
        const char* message;
        const char* log_line;
    };
    const Case cases[] = {
        {"an edge without regions",
         [](PDEData& run, Domain& d, CompMesh& mesh, int e) {
             d.edges[e].regions.resize(0);
             mesh.edge_layout(e, *run.evaluator);
         },
         "No Region Attached to Edge", "EDGE 1 LREGION=0 (1,0)\n"},
        {"an edge continuing the sheet below on sheet 1",
         [](PDEData& run, Domain& d, CompMesh& mesh, int e) {
             d.edges[e].below = 1;
             mesh.grid_edges(1, *run.evaluator);
         },
         "Illegal Sheet Unification", nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 4\n", kSquare), [&](PDEData& run) {
            domain_stage(run);
            Domain& d = domain_of(run);
            d.build_features(run.ngrid, *run.evaluator, 0);
            run.comp_mesh->assign_joint_nodes();
            c.fault(run, d, *run.comp_mesh, bottom_edge(d));
        })) << c.what;
        EXPECT_NE(grid_test::work_error().find(c.message), std::string::npos) << c.what << ": " << grid_test::work_error();
        // The job's debug file names the edge first.
        std::string debug;
        for (const char* name : {"job_debug.txt", "job_output/job_debug.txt"})
            if (std::filesystem::exists(folder_.path(name))) debug += folder_.read(name);
        if (c.log_line) { EXPECT_NE(debug.find(c.log_line), std::string::npos) << c.what << "\n" << debug; }
    }
}

// The run's evaluator, counting the evaluations.
class Counting : public PlanEvaluator {
public:
    explicit Counting(PlanEvaluator& evaluator) : evaluator_(evaluator) {}
    double eval_root_p2(const Tree* tree, const DPoint2& point) override {
        ++calls;
        return evaluator_.eval_root_p2(tree, point);
    }
    int calls = 0;

private:
    PlanEvaluator& evaluator_;
};

// A rod [0,1] meshed at NGRID 1 (default spacing 1) with the region's spacing control:
// the spacing at x = 0.2 from its two joint nodes (sizes 0.01 and 0.02, 0.2 and 0.8
// away) is GROW2D * 0.2 + 0.01 = 0.06 unless the control is smaller, and the mean of
// the two distances is 0.5; a constant control is not evaluated, a formula is.
TEST_F(BoundaryLayout, TheSpacingAtAPointFromBorderNodesAndControls) {
    struct Case {
        const char* control;
        double spacing;
        int evaluations;
    };
    const Case cases[] = {{"", 0.06, 0}, {"    MESH_SPACING = 0.05\n", 0.05, 0}, {"    MESH_SPACING = 0.01 + 0.1*x\n", 0.03, 1}};
    for (const Case& c : cases) {
        double spacing = 0, mean = 0;
        int evaluations = -1;
        ASSERT_TRUE(run_job(descriptor("cartesian1", "  NGRID = 1\n", std::string("  REGION 1\n") + c.control +
                                                                         "    START(0) LINE TO (1)\n"),
                            [&](PDEData& run) {
                                ASSERT_EQ(grid_stage(run), "");
                                CompMesh& mesh = *run.comp_mesh;
                                LDVector border;
                                border.push(mesh.jnodelist[1][1], 0.01);
                                border.push(mesh.jnodelist[2][1], 0.02);
                                Counting counting(*run.evaluator);
                                spacing = mesh.bspace_feature(DPoint3{0.2, 0, 0}, border, domain_of(run).regions[1].spaces,
                                                              counting, &mean);
                                evaluations = counting.calls;
                            }));
        EXPECT_NEAR(spacing, c.spacing, 1e-15) << c.control;
        EXPECT_NEAR(mean, 0.5, 1e-15) << c.control;
        EXPECT_EQ(evaluations, c.evaluations) << c.control;
    }
}

// The controls at a boundary node: an edge node takes its edge's and regions', a joint
// node those of its own edges and regions, an External node none; an Interior node has
// no place on the boundary.
TEST_F(BoundaryLayout, TheSpacingAtBorderNodes) {
    std::vector<double> at_joints;
    double external = 0, edge_node = 0;
    std::string interior;
    ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 1\n",
                                   "  REGION 1\n    START(0,0) LINE TO (1,0) MESH_SPACING = 0.05 LINE TO (1,1) "
                                   "TO (0,1) TO CLOSE\n"),
                        [&](PDEData& run) {
                            domain_stage(run);
                            Domain& d = domain_of(run);
                            CompMesh& mesh = *run.comp_mesh;
                            d.build_features(run.ngrid, *run.evaluator, 0);
                            mesh.default_spacing = d.max_cell;
                            mesh.assign_joint_nodes();
                            mesh.grid_edges(0, *run.evaluator);
                            for (int j = 1; j <= d.joints.count(); ++j)
                                at_joints.push_back(mesh.border_feature(mesh.jnodelist[j][1], *run.evaluator));
                            int e = bottom_edge(d);
                            edge_node = mesh.border_feature(mesh.enodelist[e][2], *run.evaluator);
                            int n = mesh.new_node(DPoint3{2, 2, 0}, 0);
                            mesh.nodekind[n] = NodeKind::External;
                            external = mesh.border_feature(n, *run.evaluator);
                            mesh.nodekind[n] = NodeKind::Interior;
                            mesh.border_feature(n, *run.evaluator);
                        }));
    EXPECT_NE(grid_test::work_error().find("Interior Node in Border_Feature!"), std::string::npos)
        << grid_test::work_error();
    // The joints (0,0), (1,0), (1,1), (0,1): the spacing is on the edges drawn after (1,0).
    EXPECT_EQ(at_joints, (std::vector<double>{0.05, 0.05, 0.05, 0.05}));
    EXPECT_EQ(edge_node, 1);
    EXPECT_EQ(external, 1);
}

// A node of a face takes the face's controls and its regions', an edge node also those
// of the edge's faces. The control is the region's of a square job, handed to the top
// face (z = 1) of a box domain.
TEST_F(BoundaryLayout, TheSpacingAtFaceAndEdgeNodesOfABox) {
    struct Case {
        const char* what;
        int kind, id;
        double spacing;
    };
    const Case cases[] = {
        {"a node of the top face", NodeKind::Face, tet_test::box_face(2, 1), 0.05},
        {"a node of the bottom face", NodeKind::Face, tet_test::box_face(2, 0), 1},
        {"a node of an edge of the top face", NodeKind::Edge, tet_test::x_edge(0, 1), 0.05},
        {"a node of an upright edge", NodeKind::Edge, tet_test::z_edge(0, 0), 1},
    };
    std::vector<double> found;
    ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 1\n",
                                   "  REGION 1\n    MESH_SPACING = 0.05\n    START(0,0) LINE TO (1,0) TO (1,1) "
                                   "TO (0,1) TO CLOSE\n"),
                        [&](PDEData& run) {
                            domain_stage(run);
                            const NVector& controls = domain_of(run).regions[1].spaces;
                            ASSERT_EQ(controls.length(), 1);
                            std::unique_ptr<Domain> box = tet_test::box_domain();
                            box->faces[tet_test::box_face(2, 1)].spaces.push(controls[1]);
                            CompMesh& mesh = *run.comp_mesh;
                            mesh.domain = box.get();
                            mesh.default_spacing = 1;
                            for (const Case& c : cases) {
                                int n = mesh.new_node(DPoint3{0.5, 0.5, 1}, 0);
                                mesh.nodekind[n] = static_cast<uint8_t>(c.kind);
                                mesh.nbdid[n] = c.id;
                                found.push_back(mesh.border_feature(n, *run.evaluator));
                            }
                            mesh.domain = nullptr;
                        }));
    ASSERT_EQ(found.size(), std::size(cases));
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], cases[i].spacing) << cases[i].what;
}

// DOFULLBORDER turns the border boxes off: a box that lists none of the border pairs
// answers the default spacing, the full search the nearest pair's spacing.
TEST_F(BoundaryLayout, DoFullBorderSearchesTheWholeList) {
    struct Case {
        const char* select;
        double spacing;
    };
    const Case cases[] = {{"", 1}, {"  DOFULLBORDER = ON\n", 0.25 * 0.5 + 0.1}};
    for (const Case& c : cases) {
        double spacing = 0;
        ASSERT_TRUE(run_job(descriptor("cartesian2", c.select, kSquare), [&](PDEData& run) {
            domain_stage(run);
            CompMesh& mesh = *run.comp_mesh;
            mesh.default_spacing = 1;
            LDVector border;
            border.push(mesh.new_node(DPoint3{0, 0.5, 0.5}, 0), 0.1);
            BoxGrid empty_boxes;
            empty_boxes.build(DRect3{0, 0, 0, 1, 1, 1}, 0, 0.5);
            spacing = mesh.boxed_bspace_feature(DPoint3{0.5, 0.5, 0.5}, border, empty_boxes, NVector(), *run.evaluator);
        }));
        EXPECT_EQ(spacing, c.spacing) << c.select;
    }
}

}  // namespace
