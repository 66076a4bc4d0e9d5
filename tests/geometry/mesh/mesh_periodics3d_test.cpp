// The pairing of periodic faces of a tetrahedral mesh: the unit box cut into 2 x 2 x 2
// cubes, its face x = 0 the master of the face x = 1 under the shift by (1, 0, 0). Every
// side of the image face is tied to the side it is a copy of, both ways, and the legs of
// both faces get reference nodes at corresponding ends; a point at exactly the tolerance,
// one side moved off its place or a side lost from the image face leaves a side
// unmatched, which the pairing reports, as the check reports a broken pairing and the
// ties after a wall split report split records that disagree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "support/capture.h"
#include "tet_fixtures.h"

namespace {

using tet_test::box_face;
namespace ln = local_numbering;

constexpr double kFuzz = 0.00625;   // ten of it is 0.0625, exact in binary
const int kMaster = box_face(0, 0), kImage = box_face(0, 1);

struct PeriodicBox {
    std::unique_ptr<Domain> domain = tet_test::box_domain();
    CompMesh mesh{nullptr, false, false};

    // shift: the map's x = scale * x + shift.
    explicit PeriodicBox(double shift, double scale = 1) {
        domain->bounds.fuzz = kFuzz;
        const int m = domain->plist.one_more();
        DTransform& warp = domain->plist[m].warp_to;
        warp.identity();
        warp.m[0][0] = scale;
        warp.m[0][3] = shift;
        domain->plist[m].facepairs.add(kMaster, kImage);
        domain->faces[kMaster].pmaster = m;
        domain->faces[kImage].image = kMaster;
        domain->faces[kImage].image_pair = m;
        tet_test::make_linked_grid(mesh, domain.get(), 2);
        mesh.periodic = true;
    }

    // The failure message of the pairing, empty when it succeeds.
    std::string map_faces() {
        try {
            mesh.map_3d_periodics();
        } catch (const RTException& e) {
            return e.what();
        }
        return "";
    }

    int face_of(int s) const { return mesh.sbdid[s]; }
};

// The corners of side s in its first cell.
void corners(const CompMesh& mesh, int s, DPoint3 (&at)[3]) {
    const int c = mesh.sidecells(s, 1);
    for (int k = 1; k <= 4; ++k)
        if (mesh.sidix(c, k) == s) {
            int a = 0, b = 0, d = 0;
            mesh.cell_face_vertices(a, b, d, c, k);
            at[0] = mesh.pos[a];
            at[1] = mesh.pos[b];
            at[2] = mesh.pos[d];
        }
}

bool holds_shifted(const DPoint3 (&image)[3], const DPoint3 (&master)[3], double within) {
    for (const DPoint3& p : master) {
        bool found = false;
        for (const DPoint3& q : image)
            found = found || std::hypot(p.x + 1 - q.x, p.y - q.y, p.z - q.z) <= within;
        if (!found) return false;
    }
    return true;
}

TEST(MeshPeriodics3D, EveryImageSideIsTiedToItsMasterBothWays) {
    PeriodicBox box(1);
    ASSERT_EQ(box.map_faces(), "");
    ASSERT_EQ(box.mesh.fsidelist[kMaster].length(), 8);
    ASSERT_EQ(box.mesh.fsidelist[kImage].length(), 8);
    for (int t : box.mesh.fsidelist[kImage]) {
        const int s = box.mesh.sideimage[t];
        ASSERT_GT(s, 0) << "image side " << t;
        EXPECT_EQ(box.face_of(s), kMaster);
        EXPECT_EQ(box.mesh.sideimage[s], t);
        DPoint3 image[3], master[3];
        corners(box.mesh, t, image);
        corners(box.mesh, s, master);
        EXPECT_TRUE(holds_shifted(image, master, 10 * kFuzz)) << "image side " << t;
        const int h = box.mesh.sidecells(t, 1), e = box.mesh.sidecells(s, 1);
        bool hp = false, eh = false;
        for (int k = 1; k <= 4; ++k) {
            hp = hp || box.mesh.nabor(h, k) == -e;
            eh = eh || box.mesh.nabor(e, k) == -h;
        }
        EXPECT_TRUE(hp && eh) << "cells " << h << " and " << e;
        EXPECT_TRUE(box.mesh.match_3d_side(t, s));
        EXPECT_TRUE(box.mesh.match_3d_side(s, t));
    }
    EXPECT_EQ(box.mesh.check_periodics(), nullptr);
    EXPECT_EQ(box.mesh.check_mesh("TEST", CompMesh::kCheckPeriodics), nullptr);
}

// Each leg of an image side starts at the image of its master leg's start, so that the
// odd leg functions of the two are tied with the same sign.
TEST(MeshPeriodics3D, TheLegsOfPairedSidesStartAtCorrespondingEnds) {
    PeriodicBox box(1);
    ASSERT_EQ(box.map_faces(), "");
    const CompMesh& m = box.mesh;
    // The legs of side s as (start, end) positions, the start at the leg's reference node.
    auto legs_of = [&](int s, std::vector<std::pair<DPoint3, DPoint3>>& out) {
        const int c = m.sidecells(s, 1);
        for (int k = 1; k <= 4; ++k) {
            if (m.sidix(c, k) != s) continue;
            for (int local : ln::kFaceLegs[k]) {
                int p = 0, q = 0;
                m.cell_leg_vertices(p, q, c, local);
                const int g = m.legix(c, local);
                if (m.lrefnode[g] == q) std::swap(p, q);
                out.emplace_back(m.pos[p], m.pos[q]);
            }
        }
    };
    auto shifted = [](const DPoint3& master, const DPoint3& image) {
        return std::hypot(master.x + 1 - image.x, master.y - image.y, master.z - image.z) < 1e-12;
    };
    for (int t : m.fsidelist[kImage]) {
        std::vector<std::pair<DPoint3, DPoint3>> image, master;
        legs_of(t, image);
        legs_of(m.sideimage[t], master);
        ASSERT_EQ(image.size(), 3u);
        for (const auto& [start, end] : image) {
            bool partner = false;
            for (const auto& [from, to] : master) partner = partner || (shifted(from, start) && shifted(to, end));
            EXPECT_TRUE(partner) << "a leg of image side " << t;
        }
    }
}

TEST(MeshPeriodics3D, ASideThatMatchesNothingFailsThePairing) {
    const char* const kMismatch = "Periodic Face meshes don't match. Try a larger NGRID.";
    struct Case {
        const char* what;
        double shift, scale;
        bool move_one;   // an inner node of the image face moved off its place
    };
    const Case cases[] = {
        // The corners land exactly ten fuzz off: the test is strict.
        {"the tolerance exactly", 1 + 10 * kFuzz, 1, false},
        {"a node moved", 1, 1, true},
    };
    for (const Case& c : cases) {
        PeriodicBox box(c.shift, c.scale);
        if (c.move_one) box.mesh.pos[tet_test::grid_node(2, 1, 1, 2)].y += 0.1;
        const std::string failure = box.map_faces();
        EXPECT_NE(failure.find(kMismatch), std::string::npos) << c.what << ": " << failure;
    }
    // Just inside the tolerance the corners match.
    PeriodicBox near(1 + 9 * kFuzz);
    EXPECT_EQ(near.map_faces(), "");
    // The 2D test of a point and its image accepts the tolerance itself.
    PeriodicBox exact(1 + 10 * kFuzz);
    Periodic& map = exact.domain->plist[1];
    map.tolerance = 10 * kFuzz;
    EXPECT_TRUE(map.image_match(DPoint3{0, 0.5, 0.5}, DPoint3{1, 0.5, 0.5}, true));
}

TEST(MeshPeriodics3D, FacesOfDifferentSideCountsFailThePairing) {
    PeriodicBox box(1);
    box.mesh.build_fsidelist();
    const int dropped = box.mesh.fsidelist[kImage][1];
    box.mesh.sbdid[dropped] = 0;
    const std::string failure = box.map_faces();
    EXPECT_NE(failure.find("Periodic Face meshes don't match. Try a larger NGRID."), std::string::npos) << failure;
}

// A side whose image was never recorded, or whose record is one-sided, is found by the
// check, and the debug file reports the pair: the image side named first, its master
// after the arrow, the map, the two local faces and their legs.
TEST(MeshPeriodics3D, TheCheckFindsABrokenPairing) {
    PeriodicBox box(1);
    ASSERT_EQ(box.map_faces(), "");
    const int t = box.mesh.fsidelist[kImage][1];
    const int s = box.mesh.sideimage[t];
    const int other = box.mesh.fsidelist[kMaster][1] == s ? box.mesh.fsidelist[kMaster][2] : box.mesh.fsidelist[kMaster][1];
    const int others_image = box.mesh.sideimage[other];
    box.mesh.sideimage[t] = other;
    box.mesh.sideimage[other] = t;
    box.mesh.sideimage[s] = 0;
    box.mesh.sideimage[others_image] = 0;
    test_support::ErrorFileCapture errors;
    EXPECT_NE(box.mesh.check_periodics(), nullptr);
    const std::string report = errors.text();
    const std::string pair = std::to_string(std::min(t, other)) + (t < other ? "<-" : "->") +
                             std::to_string(std::max(t, other));
    EXPECT_NE(report.find("MATCH_3D_IMAGES FAILED! Sides(" + pair + ") Periodic 1\n"), std::string::npos) << report;
    const int cell = box.mesh.sidecells(t, 1);
    const int face = box.mesh.side_slot(cell, t);
    const int* legs = ln::kFaceLegs[face];
    const std::string local = "(" + std::to_string(legs[0]) + "," + std::to_string(legs[1]) + "," +
                              std::to_string(legs[2]) + ")";
    EXPECT_NE(report.find("Local image sides ("), std::string::npos) << report;
    EXPECT_NE(report.find(t < other ? "LLegs " + local : "LLegsI " + local), std::string::npos) << report;
}

// The ties after a split on a periodic wall: a recorded half whose partner across the
// wall has no recorded half of its own, or a new half that no longer starts at the far
// end of its split leg, means the records of the split and of its image disagree.
TEST(MeshPeriodics3D, SplitRecordsThatDisagreeStopTheTies) {
    struct Case {
        const char* name;
        int axis_shift;   // added to the new half's first node to give the record's axis
        const char* message;
    };
    const Case cases[] = {
        {"no image record", 0, "Unmatchable Split Image"},
        {"stale axis", 1, "Btrace axis nodes disagree!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeriodicBox box(1);
        ASSERT_EQ(box.map_faces(), "");
        const int s = box.mesh.fsidelist[kMaster][1];
        const int cell = box.mesh.sidecells(s, 1);
        const int face = box.mesh.side_slot(cell, s);
        BoundarySplit record;
        record.add_sides(cell, face, cell, face);
        record.set_axis(0, box.mesh.nodix(cell, 1) + c.axis_shift);
        std::string raised;
        try {
            box.mesh.tie_split_halves({record});
        } catch (const RTException& e) {
            raised = e.what();
        }
        EXPECT_NE(raised.find(c.message), std::string::npos) << raised;
    }
}

}  // namespace
