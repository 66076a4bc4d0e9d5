// Linearisation of small tetrahedral plot meshes built cell by cell: the lattices of
// one quadratic or cubic tetrahedron, two neighbours sharing a face, curved legs, the
// boundary data of the pieces and neighbour links that do not match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/element.h"
#include "output/plots/plot_mesh.h"

namespace {

constexpr int kChecks = 0x01 | 0x02 | 0x04 | 0x08 | 0x10;   // vertices, sides, legs, volumes, neighbours

double volume(const CoreMesh& mesh, int c) {
    return CoreMesh::tet_volume(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                                mesh.pos[mesh.nodix(c, 4)]);
}

// The corner tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) of reference cell 11, and
// with two cells a second one of reference cell 12 beyond its slanted face, apex
// (1,1,1). Sides, legs and neighbours are built as the copies from a computational
// mesh have them.
struct Tets {
    PlotMesh mesh{nullptr, 3, nullptr};
    int a = 0, b = 0;

    Tets(int cells, int order, int geometry_order) {
        init_mesh_tables_once();
        mesh.select_basis(3, order, geometry_order);
        const int o = mesh.new_node({0, 0, 0}, 0), x = mesh.new_node({1, 0, 0}, 0);
        const int y = mesh.new_node({0, 1, 0}, 0), z = mesh.new_node({0, 0, 1}, 0);
        a = mesh.new_cell3d(o, x, y, z, 1);
        if (volume(mesh, a) < 0) std::swap(mesh.nodix(a, 3), mesh.nodix(a, 4));
        mesh.cellmat[a] = 1;
        mesh.REFCELL[a] = 11;
        if (cells == 2) {
            const int apex = mesh.new_node({1, 1, 1}, 0);
            b = mesh.new_cell3d(apex, x, z, y, 1);
            if (volume(mesh, b) < 0) std::swap(mesh.nodix(b, 3), mesh.nodix(b, 4));
            mesh.cellmat[b] = 1;
            mesh.REFCELL[b] = 12;
        }
        mesh.validsides = true;
        mesh.build_side_lists(false);
        mesh.build_leg_lists(false);
        mesh.resolve_nabors3(0);
    }

    double total_volume() const {
        double sum = 0;
        for (int c = 1; c <= mesh.ncells; ++c) sum += volume(mesh, c);
        return sum;
    }
    int smallest_volume_sign() const {
        for (int c = 1; c <= mesh.ncells; ++c)
            if (volume(mesh, c) <= 0) return -1;
        return 1;
    }
};

std::string failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const RTException& e) {
        return e.what();
    }
    return "";
}

// One cell: the lattice entity counts, Euler's V - E + F - C = 1, the volume kept, every
// piece oriented like its parent. Two cells: the shared face's lattice nodes, sub-faces
// and sub-legs are made once, so each count drops by the shared face's share.
TEST(PlotMeshLinearize3, TetrahedraBecomeLatticesSharedAcrossTheirCommonFace) {
    struct Case {
        const char* name;
        int cells;
        int basis;
        int order;
        int nodes, pieces, sides, legs;
    } cases[] = {
        {"one tet10", 1, basis_id::tet10, 2, 10, 8, 24, 25},
        {"one tet20", 1, basis_id::tet20, 3, 20, 27, 72, 64},
        // Shared: 6 nodes, 4 sub-faces, 9 sub-legs (n = 2); 10, 9, 18 (n = 3).
        {"two tet10", 2, basis_id::tet10, 2, 14, 16, 44, 41},
        {"two tet20", 2, basis_id::tet20, 3, 30, 54, 135, 110},
    };
    for (const Case& c : cases) {
        Tets tets(c.cells, c.order, 1);
        const double before = tets.total_volume();
        PlotMesh& mesh = tets.mesh;
        mesh.linearize(basis_descs[c.basis]);
        EXPECT_EQ(mesh.nnodes, c.nodes) << c.name;
        EXPECT_EQ(mesh.ncells, c.pieces) << c.name;
        EXPECT_EQ(mesh.nsides, c.sides) << c.name;
        EXPECT_EQ(mesh.nlegs, c.legs) << c.name;
        EXPECT_EQ(mesh.nnodes - mesh.nlegs + mesh.nsides - mesh.ncells, 1) << c.name;
        EXPECT_EQ(mesh.ubasis->id, basis_id::tet4) << c.name;
        EXPECT_NEAR(tets.total_volume(), before, 1e-14) << c.name;
        EXPECT_EQ(tets.smallest_volume_sign(), 1) << c.name;
        EXPECT_EQ(mesh.check_mesh("linearized", kChecks), nullptr) << c.name;
        int inner_faces = 0, pieces_of_first = 0;
        for (int s = 1; s <= mesh.nsides; ++s) inner_faces += mesh.sidecells(s, 2) > 0;
        // Every face between two pieces links them both ways.
        for (int i = 1; i <= mesh.ncells; ++i) {
            pieces_of_first += mesh.REFCELL[i] == 11;
            for (int k = 1; k <= 4; ++k) {
                const int other = mesh.nabor(i, k);
                if (other > 0) { EXPECT_EQ(mesh.nabor_slot(other, i) > 0, true) << c.name << " " << i; }
            }
        }
        EXPECT_EQ(pieces_of_first, c.order * c.order * c.order) << c.name;
        // The links are the ones a search of the nodes' cell lists finds, and every inner
        // face makes two.
        std::vector<int> linked;
        for (int i = 1; i <= mesh.ncells; ++i)
            for (int k = 1; k <= 4; ++k) linked.push_back(mesh.nabor(i, k));
        EXPECT_EQ(static_cast<int>(std::count_if(linked.begin(), linked.end(), [](int n) { return n > 0; })),
                  2 * inner_faces)
            << c.name;
        mesh.resolve_nabors3(0);
        for (int i = 1; i <= mesh.ncells; ++i)
            for (int k = 1; k <= 4; ++k)
                EXPECT_EQ(linked[static_cast<size_t>(4 * (i - 1) + k - 1)], mesh.nabor(i, k)) << c.name << " " << i;
        // Each piece has four faces; an inner face counts for two.
        EXPECT_EQ(2 * inner_faces + (mesh.nsides - inner_faces), 4 * mesh.ncells) << c.name;
        for (int n = 1; n <= mesh.nnodes; ++n) EXPECT_EQ(mesh.REFPOS[n].x, mesh.pos[n].x) << c.name << " " << n;
    }
}

// A linear mesh on straight geometry is left alone; on quadratic geometry it is split,
// and the middle node of a curved leg lies on the curve (its midpoint plus the bulge).
TEST(PlotMeshLinearize3, StraightLinearCellsStayAndCurvedLegsPlaceTheirNodesOnTheCurve) {
    Tets straight(1, 1, 1);
    straight.mesh.linearize(basis_descs[basis_id::tet4]);
    EXPECT_EQ(straight.mesh.ncells, 1);
    EXPECT_EQ(straight.mesh.nnodes, 4);

    Tets curved(1, 1, 2);
    PlotMesh& mesh = curved.mesh;
    ASSERT_TRUE(mesh.curved);
    // Leg 3 joins vertices 1 and 2: (0,0,0) and (1,0,0); it bows out downwards.
    const int leg = mesh.legix(curved.a, 3);
    ASSERT_GT(leg, 0);
    mesh.bulge[leg] = {0, -0.1, -0.1};
    mesh.legflags[leg] |= LegFlag::WARPED;
    mesh.cellflags[curved.a] |= CellFlag::WARPED;
    mesh.linearize(basis_descs[basis_id::tet4]);
    EXPECT_EQ(mesh.ncells, 8);
    EXPECT_EQ(mesh.nnodes, 10);
    EXPECT_FALSE(mesh.curved);
    int on_curve = 0;
    for (int n = 1; n <= mesh.nnodes; ++n)
        on_curve += std::fabs(mesh.pos[n].x - 0.5) < 1e-14 && std::fabs(mesh.pos[n].y + 0.1) < 1e-14 &&
                    std::fabs(mesh.pos[n].z + 0.1) < 1e-14;
    EXPECT_EQ(on_curve, 1);
}

// The parent's face on z = 0 carries id 7 and its leg on the x axis id 9: every sub-face
// of that face takes 7, the new nodes on it take 7 except the one on the leg, which the
// leg's 9 reaches first.
TEST(PlotMeshLinearize3, PiecesTakeTheBoundaryDataOfTheParentsFacesAndLegsLegsFirst) {
    Tets tets(1, 2, 1);
    PlotMesh& mesh = tets.mesh;
    int bottom = 0;
    for (int k = 1; k <= 4; ++k)
        if (mesh.pos[mesh.nodix(tets.a, k)].z > 0.5) bottom = k;   // the face opposite the apex
    const int face = mesh.sidix(tets.a, bottom);
    mesh.sbdid[face] = 7;
    mesh.sidekind[face] = NodeKind::Face;
    int axis = 0;
    for (int l = 1; l <= 6; ++l) {
        int p = 0, q = 0;
        mesh.cell_leg_vertices(p, q, tets.a, l);
        if (mesh.pos[p].y == 0 && mesh.pos[p].z == 0 && mesh.pos[q].y == 0 && mesh.pos[q].z == 0) axis = mesh.legix(tets.a, l);
    }
    ASSERT_GT(axis, 0);
    mesh.lbdid[axis] = 9;
    mesh.legkind[axis] = NodeKind::Edge;
    mesh.linearize(basis_descs[basis_id::tet10]);
    int tagged_faces = 0;
    for (int s = 1; s <= mesh.nsides; ++s) tagged_faces += mesh.sbdid[s] == 7;
    EXPECT_EQ(tagged_faces, 4);
    struct Expect {
        DPoint3 at;
        int id;
    } expected[] = {{{0.5, 0, 0}, 9}, {{0.5, 0.5, 0}, 7}, {{0, 0.5, 0}, 7}, {{0.5, 0, 0.5}, 0}, {{0, 0, 0.5}, 0}};
    for (const Expect& e : expected) {
        int found = 0;
        for (int n = 1; n <= mesh.nnodes; ++n)
            if (mesh.pos[n].x == e.at.x && mesh.pos[n].y == e.at.y && mesh.pos[n].z == e.at.z) found = n;
        ASSERT_GT(found, 0) << e.at.x << " " << e.at.y << " " << e.at.z;
        EXPECT_EQ(mesh.nbdid[found], e.id) << e.at.x << " " << e.at.y << " " << e.at.z;
    }
}

// A neighbour link to a cell that does not hold the face's vertices cannot be matched.
TEST(PlotMeshLinearize3, ANeighbourWhoseFaceDoesNotMatchIsAnInternalError) {
    Tets tets(2, 2, 1);
    PlotMesh& mesh = tets.mesh;
    // The second cell's apex is moved into the shared face's place: same link, other nodes.
    const int k = mesh.nabor_slot(tets.b, tets.a);
    ASSERT_GT(k, 0);
    const int slot = k % 4 + 1;
    mesh.nodix(tets.b, slot) = mesh.new_node(mesh.pos[mesh.nodix(tets.b, slot)], 0);
    const std::string message = failure([&] { mesh.linearize(basis_descs[basis_id::tet10]); });
    EXPECT_NE(message.find("NABOR MATCH FAILED!"), std::string::npos) << message;
}

}  // namespace
