// The shells of OBJ regions as the meshing steps build and refine them, on models read
// from small files into a run without a job: the side a triangle is split on, the
// grading of scales with GROW3D 0, the split carried to the matching triangle of a
// region sharing the face, and the node scales a closed shell starts with.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/faces.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/node_front3d.h"
#include "output/transfer/obj_import.h"
#include "run/pde_data.h"
#include "run/stage_owner.h"
#include "support/temp_folder.h"

namespace {

class ObjShells : public testing::Test {
protected:
    void SetUp() override {
        slot_ = std::make_unique<PDEData>(nullptr, BString("obj"), BString("/tmp/"), 1, true);
        PDEData& run = *slot_;
        run.context_slot = &slot_;
        run.comp_mesh = make_stage<CompMesh>(&slot_, true, false);
        domain_ = std::make_unique<Domain>(&run);
        domain_->dim = 3;
        run.plain_domain = domain_.get();
        run.grow3d = 0.25;
    }

    // The model read, its regions and faces made as the descriptor's sets would make
    // them (none here), and the shells built.
    OBJData& shells(const std::string& model) {
        data_ = std::make_unique<OBJData>(slot_.get());
        const std::string path = folder_.write("m.obj", model);
        EXPECT_TRUE(ReadOBJ::read_obj(*data_, path.c_str(), nullptr, TextLoc{}));
        Domain& d = *domain_;
        for (const DPoint3& p : data_->vertices) d.bounds.add_point(p);
        d.bounds.update();
        data_->tolerance = 1e-6 * d.bounds.max_range;
        data_->vertex_nodes.resize(data_->vertices.length(), data_->vertices.length());
        for (int j = 1; j <= data_->object_names.length(); ++j) d.regions.new_region(includereg, j, 0);
        for (int i = 1; i <= data_->group_names.length(); ++i) d.faces.new_face(face_named);
        ReadOBJ::init_nodefronts(*data_);
        ReadOBJ::build_frontmeshes(*data_);
        return *data_;
    }
    PDEData& run() { return *slot_; }

    std::unique_ptr<PDEData> slot_;
    std::unique_ptr<Domain> domain_;
    std::unique_ptr<OBJData> data_;
    test_support::TempFolder folder_;
};

const char* const kEquilateral = "v 0 0 0\nv 1 0 0\nv 0.5 0.8660254037844386 0\no A\ng g\nf 1 2 3\n";

bool near(const DPoint3& a, const DPoint3& b) {
    return std::fabs(a.x - b.x) < 1e-12 && std::fabs(a.y - b.y) < 1e-12 && std::fabs(a.z - b.z) < 1e-12;
}

// Sides 1, 1, 1 against 1.5 x 0.6 = 0.9: the split is on side 2, from the first corner
// to the third of the front triangle.
TEST_F(ObjShells, AnEquilateralTriangleIsSplitOnItsSecondSide) {
    OBJData& data = shells(kEquilateral);
    FrontMesh& f = data.front_mesh(1);
    ASSERT_EQ(f.ncells, 1);
    for (int n = 1; n <= 3; ++n) f.nodescale[n] = 0.6;
    const DPoint3 P = f.pos[f.nodix(1, 1)], R = f.pos[f.nodix(1, 3)];
    ReadOBJ::refine_frontmeshes(data);
    ASSERT_GT(f.nnodes, 3);
    EXPECT_TRUE(near(f.pos[4], DPoint3{(P.x + R.x) / 2, (P.y + R.y) / 2, (P.z + R.z) / 2}));
    // every triangle left has no side above 1.5 x its mean corner scale
    for (int c = 1; c <= f.ncells; ++c) {
        const int a = f.nodix(c, 1), b = f.nodix(c, 2), d = f.nodix(c, 3);
        const double s = 1.5 * (f.nodescale[a] + f.nodescale[b] + f.nodescale[d]) / 3;
        for (auto [p, q] : {std::pair{a, b}, std::pair{b, d}, std::pair{a, d}}) {
            const DPoint3 &u = f.pos[p], &v = f.pos[q];
            EXPECT_LE(std::hypot(u.x - v.x, u.y - v.y, u.z - v.z), s) << "cell " << c;
        }
    }
}

// With GROW3D 0 every scale of a front mesh falls to its smallest; with a positive rate
// a scale is held to the smallest scale plus the rate times the distance.
TEST_F(ObjShells, GradingBoundsEachScaleByItsNeighboursAndTheRate) {
    struct Case {
        double rate;
        double expected[4];
    };
    const Case cases[] = {
        {0, {0.1, 0.1, 0.1, 0.1}},
        {0.5, {0.1, 0.6, 0.6, 0.1 + 0.5 * std::sqrt(2.0)}},
    };
    for (const Case& c : cases) {
        run().grow3d = c.rate;
        OBJData& data = shells("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\no A\ng g\nf 1 2 3\nf 2 4 3\n");
        FrontMesh& f = data.front_mesh(1);
        ASSERT_EQ(f.nnodes, 4);
        const double start[4] = {0.1, 2, 3, 4};
        for (int n = 1; n <= 4; ++n) f.nodescale[n] = start[n - 1];
        EXPECT_TRUE(ReadOBJ::induce_scales(data, 1)) << c.rate;
        for (int n = 1; n <= 4; ++n) EXPECT_NEAR(f.nodescale[n], c.expected[n - 1], 1e-12) << c.rate << " node " << n;
        EXPECT_FALSE(ReadOBJ::induce_scales(data, 1)) << c.rate;
        domain_ = std::make_unique<Domain>(&run());
        run().plain_domain = domain_.get();
    }
}

// The bucket grid behind the grading gives what sweeps over all pairs of nodes give,
// on a plate of 20 x 20 squares with scales that vary over it.
TEST_F(ObjShells, GradingMatchesSweepsOverAllPairs) {
    const int n = 20;
    std::string model;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) model += "v " + std::to_string(i * 0.05) + " " + std::to_string(j * 0.05) + " 0\n";
    model += "o A\ng g\n";
    auto v = [&](int i, int j) { return std::to_string(j * (n + 1) + i + 1); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            model += "f " + v(i, j) + " " + v(i + 1, j) + " " + v(i + 1, j + 1) + "\nf " + v(i, j) + " " +
                     v(i + 1, j + 1) + " " + v(i, j + 1) + "\n";
    run().grow3d = 0.3;
    OBJData& data = shells(model);
    FrontMesh& f = data.front_mesh(1);
    std::vector<double> swept(static_cast<size_t>(f.nnodes) + 1);
    for (int k = 1; k <= f.nnodes; ++k) {
        f.nodescale[k] = 0.02 + 0.5 * std::fabs(std::sin(7.0 * k)) * (f.pos[k].x + 0.1);
        swept[static_cast<size_t>(k)] = f.nodescale[k];
    }
    for (bool again = true; again;) {
        again = false;
        for (int i = 1; i <= f.nnodes; ++i)
            for (int j = 1; j <= f.nnodes; ++j) {
                const DPoint3 &a = f.pos[i], &b = f.pos[j];
                const double s = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) * 0.3 + swept[static_cast<size_t>(j)];
                if (s < swept[static_cast<size_t>(i)]) swept[static_cast<size_t>(i)] = s, again = true;
            }
    }
    EXPECT_TRUE(ReadOBJ::induce_scales(data, 1));
    for (int k = 1; k <= f.nnodes; ++k) EXPECT_NEAR(f.nodescale[k], swept[static_cast<size_t>(k)], 1e-12) << k;
}

// The two objects hold the same triangle of their shared group: splitting one region's
// triangle splits the other's on the same side, at the same point.
TEST_F(ObjShells, ASplitOnASharedFaceSplitsTheOtherRegionsTriangle) {
    OBJData& data = shells(std::string("v 0 0 0\nv 1 0 0\nv 0.5 0.8660254037844386 0\n") +
                           "o A\ng mid\nf 1 2 3\no B\ng mid\nf 1 3 2\n");
    ASSERT_EQ(data.region_count(), 2);
    FrontMesh& a = data.front_mesh(1);
    FrontMesh& b = data.front_mesh(2);
    ReadOBJ::build_cellmatches(data);
    EXPECT_EQ(data.matches[1][2][1], 1);
    EXPECT_EQ(data.matches[2][1][1], 1);
    ReadOBJ::split_front_cell(data, 1, 1, 2);
    EXPECT_EQ(a.ncells, 2);
    EXPECT_EQ(b.ncells, 2);
    ASSERT_EQ(b.nnodes, 4);
    EXPECT_TRUE(near(a.pos[4], b.pos[4]));
    // the shared face is on both regions' lists
    const Face& mid = domain_->faces[1];
    EXPECT_EQ(std::min(mid.lreg, mid.rreg), 1);
    EXPECT_EQ(std::max(mid.lreg, mid.rreg), 2);
}

// A unit square of two triangles: each corner's scale is the root mean square of its
// distances to the corners it shares a side with.
TEST_F(ObjShells, InitialScalesAreTheRootMeanSquareOfTheSidesAtEachNode) {
    OBJData& data = shells("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\no A\ng g\nf 1 2 3\nf 2 4 3\n");
    FrontMesh& f = data.front_mesh(1);
    // corners 1 and 4 meet two sides of 1; corners 2 and 3 also the diagonal
    const double expected[4] = {1, std::sqrt(4.0 / 3), std::sqrt(4.0 / 3), 1};
    for (int n = 1; n <= 4; ++n) EXPECT_NEAR(f.nodescale[n], expected[n - 1], 1e-12) << n;
    EXPECT_NEAR(data.largest_scales[0], std::sqrt(4.0 / 3), 1e-12);
}

}  // namespace
