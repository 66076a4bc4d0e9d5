// Linearisation of small plot meshes built cell by cell: the lattices of quadratic and
// cubic triangles, curved sides, sides across an interface, and split line cells.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/element.h"
#include "output/plots/plot_mesh.h"

namespace {

constexpr int kChecks = 0x08 | 0x10 | 0x01;   // positive areas, neighbours sharing their side

double area(const CoreMesh& mesh) {
    double sum = 0;
    for (int c = 1; c <= mesh.ncells; ++c)
        sum += mesh.pos[mesh.nodix(c, 1)].triangle_area_xy(mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)]);
    return sum;
}

// The unit square as two triangles of reference cells 11 and 12 meeting on the diagonal
// (1,0)-(0,1); across an interface each keeps its own diagonal nodes and the links are
// negative.
struct Square {
    PlotMesh mesh{nullptr, 2, nullptr};
    int a = 0, b = 0;

    Square(int order, int geometry_order, bool interface) {
        init_mesh_tables_once();
        mesh.select_basis(2, order, geometry_order);
        const int p = mesh.new_node({0, 0, 0}, 0), q = mesh.new_node({1, 0, 0}, 0);
        const int r = mesh.new_node({0, 1, 0}, 0), s = mesh.new_node({1, 1, 0}, 0);
        const int q2 = interface ? mesh.new_node({1, 0, 0}, 0) : q;
        const int r2 = interface ? mesh.new_node({0, 1, 0}, 0) : r;
        a = mesh.new_cell2d(p, q, r, 1);
        b = mesh.new_cell2d(s, r2, q2, 1);
        mesh.cellmat[a] = 1;
        mesh.cellmat[b] = interface ? 2 : 1;
        mesh.REFCELL[a] = 11;
        mesh.REFCELL[b] = 12;
        // Side 1 of each lies opposite its first vertex: the diagonal.
        mesh.nabor(a, 1) = interface ? -b : b;
        mesh.nabor(b, 1) = interface ? -a : a;
    }
};

TEST(PlotMeshLinearize, QuadraticAndCubicCellsBecomeLatticesSharedAlongCommonSides) {
    struct Case {
        const char* name;
        int order;
        int basis;
        int cells;   // of the two triangles
        int nodes;
    } cases[] = {
        {"tri6", 2, basis_id::tri6, 8, 9},     // 4 vertices, 5 side nodes
        {"tri10", 3, basis_id::tri10, 18, 16}, // 4 vertices, 2 on each of 5 sides, 2 inside
    };
    for (const Case& c : cases) {
        Square square(c.order, 1, false);
        PlotMesh& mesh = square.mesh;
        mesh.linearize(basis_descs[c.basis]);
        EXPECT_EQ(mesh.ncells, c.cells) << c.name;
        EXPECT_EQ(mesh.nnodes, c.nodes) << c.name;
        EXPECT_EQ(mesh.ubasis->id, basis_id::tri3) << c.name;
        EXPECT_EQ(mesh.check_mesh("linearized", kChecks), nullptr) << c.name;
        EXPECT_NEAR(area(mesh), 1, 1e-14) << c.name;
        std::multiset<int> references;
        for (int i = 1; i <= mesh.ncells; ++i) references.insert(mesh.REFCELL[i]);
        EXPECT_EQ(references.count(11), references.count(12)) << c.name;
        EXPECT_EQ(references.count(11) + references.count(12), size_t(c.cells)) << c.name;
        for (int n = 1; n <= mesh.nnodes; ++n) {
            EXPECT_EQ(mesh.REFPOS[n].x, mesh.pos[n].x) << c.name << " " << n;
            EXPECT_EQ(mesh.REFPOS[n].y, mesh.pos[n].y) << c.name << " " << n;
        }
    }
}

TEST(PlotMeshLinearize, CellsAcrossAnInterfaceGetSeparateSideNodes) {
    Square square(2, 1, true);
    PlotMesh& mesh = square.mesh;
    mesh.linearize(basis_descs[basis_id::tri6]);
    // 6 vertices and 3 side nodes of each triangle: the diagonal's middle twice.
    EXPECT_EQ(mesh.nnodes, 12);
    EXPECT_EQ(mesh.ncells, 8);
    int middles = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (mesh.pos[n].x != 0.5 || mesh.pos[n].y != 0.5) continue;
        ++middles;
        std::set<int> references;
        for (int i = 1; i <= mesh.nodecells[n].length(); ++i) references.insert(mesh.REFCELL[mesh.nodecells[n][i]]);
        EXPECT_EQ(references.size(), 1u) << n;
    }
    EXPECT_EQ(middles, 2);
    EXPECT_EQ(mesh.check_mesh("interface", kChecks), nullptr);
}

TEST(PlotMeshLinearize, StraightLinearCellsStayAndCurvedOnesSplitOntoTheCurve) {
    Square straight(1, 1, false);
    straight.mesh.linearize(basis_descs[basis_id::tri3]);
    EXPECT_EQ(straight.mesh.ncells, 2);
    EXPECT_EQ(straight.mesh.nnodes, 4);

    // Linear values on curved geometry: the diagonal bows out towards (1, 1).
    Square curved(1, 2, false);
    PlotMesh& mesh = curved.mesh;
    ASSERT_TRUE(mesh.curved);
    mesh.validsides = true;
    mesh.build_side_lists(false);
    const int diagonal = mesh.sidix(curved.a, 1);
    ASSERT_GT(diagonal, 0);
    mesh.bulge[diagonal] = {0.1, 0.1, 0};
    mesh.cellflags[curved.a] |= CellFlag::WARPED;
    mesh.cellflags[curved.b] |= CellFlag::WARPED;
    mesh.sideflags[diagonal] |= SideFlag::WARPED;
    mesh.linearize(basis_descs[basis_id::tri3]);
    EXPECT_EQ(mesh.ncells, 8);
    EXPECT_EQ(mesh.nnodes, 9);
    EXPECT_FALSE(mesh.curved);
    int on_curve = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) on_curve += std::fabs(mesh.pos[n].x - 0.6) < 1e-14 && std::fabs(mesh.pos[n].y - 0.6) < 1e-14;
    EXPECT_EQ(on_curve, 1);
    EXPECT_EQ(mesh.check_mesh("curved", kChecks), nullptr);
}

TEST(PlotMeshLinearize, ACubicLineCellGivesThreePiecesLinkedBothWays) {
    init_mesh_tables_once();
    PlotMesh mesh(nullptr, 1, nullptr);
    mesh.select_basis(1, 3, 1);
    const int p = mesh.new_node({0, 0, 0}, 0), q = mesh.new_node({1, 0, 0}, 0), r = mesh.new_node({3, 0, 0}, 0);
    const int first = mesh.new_cell1d(p, q, 1);
    const int second = mesh.new_cell1d(q, r, 1);
    // Entry 1 is the neighbour beyond the second node, entry 2 beyond the first.
    mesh.nabor(first, 1) = second;
    mesh.nabor(second, 2) = first;
    mesh.REFCELL[first] = 5;
    mesh.REFCELL[second] = 6;
    mesh.linearize(basis_descs[basis_id::line4]);
    ASSERT_EQ(mesh.ncells, 6);
    EXPECT_EQ(mesh.nnodes, 7);
    EXPECT_EQ(mesh.ubasis->id, basis_id::line2);
    // The first piece keeps the parent's number; walking forward from it visits every
    // piece left to right, and each forward link is answered by a backward one.
    EXPECT_EQ(mesh.nodix(first, 1), p);
    EXPECT_EQ(mesh.nabor(first, 2), 0);
    int c = first, visited = 0;
    double x = 0;
    while (c > 0) {
        ++visited;
        EXPECT_NEAR(mesh.pos[mesh.nodix(c, 1)].x, x, 1e-14) << c;
        x = mesh.pos[mesh.nodix(c, 2)].x;
        EXPECT_EQ(mesh.REFCELL[c], x <= 1 + 1e-14 ? 5 : 6) << c;
        const int next = mesh.nabor(c, 1);
        if (next > 0) { EXPECT_EQ(mesh.nabor(next, 2), c) << c; }
        c = next;
    }
    EXPECT_EQ(visited, 6);
    EXPECT_EQ(x, 3);
}

}  // namespace
