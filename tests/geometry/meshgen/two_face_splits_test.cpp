// Tetrahedra with two self-linked faces (the cell its own negative neighbour on both):
// such a cell is split at the leg between the vertices opposite those faces, so that
// each face goes to a cell of its own and the two halves name each other; a cell whose
// leg cannot be split is left as it is, and the scan still ends.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/tet_fixtures.h"

namespace {

struct TwoFaceSplits : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
    std::unique_ptr<Domain> box = tet_test::box_domain();
    CompMesh mesh{nullptr, false, false};
};

// The live cells holding the three nodes as one of their faces, and that face.
struct FaceHolder {
    int cell = 0, face = 0, count = 0;
};

FaceHolder holder_of(const CompMesh& mesh, int p, int q, int r) {
    FaceHolder h;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 4; ++k) {
            int a = 0, b = 0, d = 0;
            mesh.cell_face_vertices(a, b, d, c, k);
            const bool same = (a == p || a == q || a == r) && (b == p || b == q || b == r) && (d == p || d == q || d == r);
            if (!same) continue;
            ++h.count;
            h.cell = c;
            h.face = k;
        }
    }
    return h;
}

int self_links(const CompMesh& mesh, int c) {
    int n = 0;
    for (int k = 1; k <= 4; ++k) n += mesh.nabor(c, k) == -c;
    return n;
}

// One cube of six cells around its diagonal: each cell has two faces on the box, the
// one opposite the diagonal's low end and the one opposite its high end. Linking one
// cell's two box faces to itself splits the diagonal of the whole ring once: the new
// node at the cube's centre, each face in a cell of its own, the two cells partners.
TEST_F(TwoFaceSplits, ACellWithTwoSelfLinkedFacesIsSplitAtTheLegBetweenThem) {
    tet_test::make_linked_grid(mesh, box.get(), 1);
    const int low = tet_test::k6_node(0, 0, 0), high = tet_test::k6_node(1, 1, 1);
    const int c = 1;
    const int f_low = mesh.node_slot(c, high), f_high = mesh.node_slot(c, low);
    ASSERT_EQ(mesh.nabor(c, f_low), 0);
    ASSERT_EQ(mesh.nabor(c, f_high), 0);
    int lo[3] = {}, hi[3] = {};
    mesh.cell_face_vertices(lo[0], lo[1], lo[2], c, f_low);
    mesh.cell_face_vertices(hi[0], hi[1], hi[2], c, f_high);
    mesh.nabor(c, f_low) = -c;
    mesh.nabor(c, f_high) = -c;

    EXPECT_EQ(mesh.split_two_face_cells(), 1);
    EXPECT_EQ(mesh.ncells, 12);
    EXPECT_EQ(mesh.nnodes, 9);
    const DPoint3& centre = mesh.pos[9];
    EXPECT_NEAR(std::hypot(centre.x - 0.5, centre.y - 0.5, centre.z - 0.5), 0, 1e-15);
    EXPECT_NEAR(tet_test::live_volume(mesh), 1, 1e-14);
    const FaceHolder a = holder_of(mesh, lo[0], lo[1], lo[2]), b = holder_of(mesh, hi[0], hi[1], hi[2]);
    ASSERT_EQ(a.count, 1);
    ASSERT_EQ(b.count, 1);
    EXPECT_NE(a.cell, b.cell);
    EXPECT_EQ(mesh.nabor(a.cell, a.face), -b.cell);
    EXPECT_EQ(mesh.nabor(b.cell, b.face), -a.cell);
    for (int k = 1; k <= mesh.ncells; ++k) EXPECT_EQ(self_links(mesh, k), 0) << "cell " << k;
}

// Three cells about the vertical leg (0,0,0)-(0,0,1), none touching another: the ring
// around the leg is three open chains and cannot be split. The first cell's faces
// opposite the leg's ends, linked to itself, stay as they are: the scan splits nothing
// and ends (it used to find the same cell again for ever).
TEST_F(TwoFaceSplits, ACellWhoseLegCannotBeSplitIsLeftAndTheScanEnds) {
    mesh.select_basis(3, 1, 0);
    const int a = mesh.new_node(DPoint3{0, 0, 0}, 0), b = mesh.new_node(DPoint3{0, 0, 1}, 0);
    for (double degrees : {0.0, 120.0, 240.0}) {
        auto at = [](double d) { return DPoint3{std::cos(d * M_PI / 180), std::sin(d * M_PI / 180), 0.5}; };
        const int p = mesh.new_node(at(degrees), 0), q = mesh.new_node(at(degrees + 40), 0);
        if (CoreMesh::tet_volume(mesh.pos[a], mesh.pos[b], mesh.pos[p], mesh.pos[q]) > 0)
            mesh.new_cell3d(a, b, p, q, 1);
        else
            mesh.new_cell3d(a, b, q, p, 1);
    }
    mesh.domain = box.get();
    mesh.resolve_nabors3(0);
    mesh.build_side_lists(false);
    mesh.build_leg_lists(true);
    mesh.nabor(1, mesh.node_slot(1, a)) = -1;
    mesh.nabor(1, mesh.node_slot(1, b)) = -1;

    EXPECT_EQ(mesh.split_two_face_cells(), 0);
    EXPECT_EQ(mesh.ncells, 3);
    EXPECT_EQ(mesh.nnodes, 8);
    EXPECT_EQ(self_links(mesh, 1), 2);
}

}  // namespace
