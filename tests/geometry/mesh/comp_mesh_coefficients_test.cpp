/*
 * Checks how a mesh numbers its coefficients and what becomes of their values. The tests build a
 * small mesh, attach one value vector through link(), and let a mesh operation renumber, extend or
 * interpolate it; the vector is then read back to see which values moved, stayed or were computed.
 * The numbering has to exist before the vector is linked, because its length comes from meshdof.
 * In the split tests the old element has to be loaded before the mesh is cut, since new values are
 * taken from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/domain/domain_fixtures.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"

namespace {

using mesh_test::list_of;
using mesh_test::make_f2t;
using Ints = std::vector<int>;
using Values = std::vector<double>;

struct Coefficients : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// The mesh stores the address of u, not its values, so a later change of order or a split writes
// directly into the caller's vector. Call it after the numbering is built: before that, meshdof
// does not give the length u needs.
void link(CompMesh& mesh, DVector& u) {
    u.resize(mesh.meshdof);
    u.fill(0);
    mesh.ucoflist = {&u};
    mesh.ucofnum.resize(0);
    mesh.ucofnum.push(mesh.ubasis_ndof);
}

Values values_of(const DVector& u) { return Values(u.begin(), u.end()); }

// set_basis, then the renumbering from the old basis, as run control changes the order.
void change_order(CompMesh& mesh, int order) {
    // The reference binds to the descriptor, not to the ubasis pointer, so it still names the old
    // basis after set_basis has repointed ubasis. Taken one line later, both arguments of
    // convert_coefficients would be the new basis.
    const BasisDesc& old = *mesh.ubasis;
    mesh.set_basis(2, order, 0);
    mesh.convert_coefficients(old, *mesh.ubasis);
}

// F2T from order 1 up to 3 and back to 2. At each step the values the run puts on the
// new dofs (the side dofs 100 + side, the second side dofs 1000 + side, the cell dofs
// 50 + cell) show which values the next step keeps.
TEST_F(Coefficients, AChangeOfOrderKeepsTheValuesOfTheSharedDofs) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 1);
    DVector u;
    link(mesh, u);
    for (int n = 1; n <= 4; ++n) u[n] = 10 * n;
    change_order(mesh, 2);
    // Order 2 has 4 node numbers and 5 side numbers. The nodes keep 1 to 4 with their values, and
    // the new side dofs 5 to 9 start at zero.
    EXPECT_EQ(values_of(u), (Values{10, 20, 30, 40, 0, 0, 0, 0, 0}));
    for (int s = 1; s <= 5; ++s) u[mesh.sidecoflist[1][s]] = 100 + s;
    change_order(mesh, 3);
    // Now 4 nodes, 2 cells and 2 numbers for each of 5 sides make 16. The first dof of side s
    // moves from number 4 + s to 5 + 2s, so 101 goes from 5 to 7 and 105 from 9 to 15; the cell
    // dofs 5 and 6 and the second side dofs start at zero.
    EXPECT_EQ(values_of(u), (Values{10, 20, 30, 40, 0, 0, 101, 0, 102, 0, 103, 0, 104, 0, 105, 0}));
    // These marks belong to dofs that order 2 does not have. None of them may turn up in the
    // vector after the step down.
    for (int s = 1; s <= 5; ++s) u[mesh.sidecoflist[2][s]] = 1000 + s;
    for (int cell = 1; cell <= 2; ++cell) u[mesh.cellcoflist[1][cell]] = 50 + cell;
    change_order(mesh, 2);
    EXPECT_EQ(mesh.meshdof, 9);
    EXPECT_EQ(mesh.cellcoflist.length(), 0) << "the cell dofs are dropped";
    EXPECT_EQ(values_of(u), (Values{10, 20, 30, 40, 101, 102, 103, 104, 105}));
    // Loading the element again shows that cells read the new numbers: cell 2 has nodes 3, 2, 4
    // and sides 4, 5, 1, whose dofs are 4 + s = 8, 9, 5.
    mesh.load_element(mesh.scratch_element(), 2);
    EXPECT_EQ(list_of(mesh.scratch_element().ecofix), (Ints{3, 2, 4, 8, 9, 5}));
}

TEST_F(Coefficients, TheFirstNumberingIsBuiltOnce) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 3);
    // make_f2t has already numbered the mesh. This second call must leave the 16 numbers as they
    // are and not append another set.
    mesh.build_coefficients();
    EXPECT_EQ(mesh.meshdof, 16);
    EXPECT_EQ(list_of(mesh.sidecoflist[2]), (Ints{8, 10, 12, 14, 16}));
    EXPECT_EQ(mesh.legcoflist.length(), 0) << "a mesh without legs numbers none";
}

// Joins caption and maximum without a separator, so a start with "Convert Basis" and 4 is stored
// as "Convert Basis4".
struct RecordingGauge : MeshGauge {
    void start(const char* caption, int maximum) override { started.push_back(caption + std::to_string(maximum)); }
    void increment(int step) override { steps += step; }
    std::vector<std::string> started;
    int steps = 0;
};

TEST_F(Coefficients, TheRenumberingShowsItsProgress) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 2);
    RecordingGauge gauge;
    // Attached after the mesh is built, so the record holds the steps of the renumbering alone.
    mesh.gauge = &gauge;
    change_order(mesh, 3);
    EXPECT_EQ(gauge.started, (std::vector<std::string>{"Convert Basis4"}));
    EXPECT_EQ(gauge.steps, 4) << "nodes, cells, sides, and legs even without legs";
}

// ---- local dofs ----

TEST_F(Coefficients, SelectDofsPicksTheDofsOfTheMaskedEntities) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 3);   // tri10: N1-N3, S1-S3 quadratic, S1-S3 cubic, the bubble
    // The mask names entities by bit: 0x1, 0x2, 0x4 are the vertices, 0x10, 0x20, 0x40 the sides,
    // 0x4000 the interior. highest then drops dofs of a higher order: side 1 owns dofs 4 and 7,
    // and with highest 2 only 4 is left.
    struct Case {
        int mask, highest;
        Ints dofs;
    };
    const Case cases[] = {
        {0x4000, 3, {10}},
        {0x4000, 2, {}},
        {0x1, 3, {1}},
        {0x10, 3, {4, 7}},
        {0x10, 2, {4}},
        {mesh.side_entity_mask(1), 3, {2, 3, 4, 7}},
        {0x7fff, 1, {1, 2, 3}},
    };
    // One list serves all the cases, so select_dofs has to discard what the previous case left:
    // the second case expects an empty list right after {10}.
    LVector list;
    for (const Case& k : cases) {
        EXPECT_EQ(mesh.select_dofs(list, k.mask, k.highest), static_cast<int>(k.dofs.size())) << k.mask;
        EXPECT_EQ(list_of(list), k.dofs) << std::hex << k.mask << " up to " << k.highest;
    }
    BStringVector labels;
    mesh.dof_labels(labels, mesh.side_entity_mask(1), 3);
    ASSERT_EQ(labels.length(), 4);
    // The letter counts the dofs on one entity. Dofs 4 and 7 both sit on side 1 and become S1a and
    // S1b, while a vertex has just its "a".
    const char* expected[] = {"N2a", "N3a", "S1a", "S1b"};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(labels[i], expected[i - 1]);
}

// Cell 2 sees the shared side (its local side 3) reversed.
TEST_F(Coefficients, ACubicSideDofIsMirroredWhereTheCellRunsAgainstTheSide) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 3);
    struct Case {
        int cell, dof, flipped;
    };
    // Dof 9 is the cubic dof of local side 3, the one cell 2 runs backwards. Dof 6 lies on the
    // same side but is quadratic and symmetric, so it is not mirrored; dof 7 is cubic on a side
    // that cell 2 does not run backwards.
    const Case cases[] = {{2, 9, 1}, {1, 7, 0}, {2, 7, 0}, {2, 6, 0}, {2, 1, 0}};
    for (const Case& k : cases) {
        // Starts at a value that is neither 0 nor 1, so a call that leaves it unwritten fails in
        // each case.
        int flipped = -1;
        const RefPoint& at = mesh.dof_coefficient(k.dof, k.cell, nullptr, &flipped);
        EXPECT_EQ(flipped, k.flipped) << k.cell << "/" << k.dof;
        const PointTable& table = k.flipped ? *mesh.ubasis->flipped : *mesh.ubasis->nodes;
        // Compares addresses: the result must refer to the entry in the basis's own table, not to
        // a copy of equal value.
        EXPECT_EQ(&at, &table[k.dof]) << k.cell << "/" << k.dof;
    }
    // Cell 2's local side 3 runs from node 3 to node 2: two thirds of the way in its view.
    const RefPoint& at = mesh.dof_coefficient(9, 2);
    EXPECT_NEAR(at.coord[0], 2.0 / 3, 1e-15);
    EXPECT_NEAR(at.coord[1], 1.0 / 3, 1e-15);
}

TEST_F(Coefficients, TheCoefficientsOfASideAreItsNodesThenItsOwn) {
    struct Case {
        int order;
        Ints numbers;
    };
    // Cell 2 runs its side 3 from node 3 to node 2, so the nodes come in that order. The dofs of
    // side 1 follow: 5 at order 2, 7 and 8 at order 3.
    const Case cases[] = {{1, {3, 2}}, {2, {3, 2, 5}}, {3, {3, 2, 7, 8}}};
    for (const Case& k : cases) {
        CompMesh mesh(nullptr, false, false);
        make_f2t(mesh, k.order);
        LVector list;
        mesh.side_coefficients(list, 2, 3);
        EXPECT_EQ(list_of(list), k.numbers) << k.order;
    }
}

// ---- values of new dofs ----

// The triangle (0,0),(1,0),(0,1) at the order, u its interpolant of f.
void make_triangle(CompMesh& mesh, int order, DVector& u, const std::function<double(const DPoint3&)>& f) {
    // The order of the calls matters: the numbering needs the side lists and the basis, and link()
    // needs the finished numbering.
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
    mesh.set_basis(2, order, 0);
    mesh.build_coefficients();
    link(mesh, u);
    Element& element = mesh.scratch_element();
    mesh.load_element(element, 1);
    DVector nodal;
    nodal.resize(element.ndof);
    for (int d = 1; d <= element.ndof; ++d) {
        DPoint3 at;
        element.map_point(at, (*mesh.ubasis->nodes)[d].coord);
        nodal[d] = f(at);
    }
    // nodal holds values of f at the basis nodes, whereas u holds coefficients. These two calls
    // turn the one into the other, and with a single cell they fill the whole of u.
    element.get_tslice(nodal);
    element.scatter_tslice(u, element.ndof);
}

// Cuts the triangle at the middle m of its side 1 (from node 2 to node 3), as the
// refinement does: cell 1 becomes (1, 2, m) and the new cell (1, m, 3) takes over side
// 2, with the half side (m, 3) and the cut (m, 1) new. Returns the new cell.
int cut_side_one(CompMesh& mesh) {
    int m = mesh.new_node({0.5, 0.5, 0}, 0);
    // Cell 1 gives up node 3 for m, so the node lists have to follow: node 3 loses cell 1 and m
    // gains it. new_cell2d enters the new cell in the lists of its own vertices.
    mesh.replace_cell_node(1, 3, m);
    mesh.remove_nodecell(3, 1);
    mesh.new_nodecell(m, 1);
    int c2 = mesh.new_cell2d(1, m, 3, 1);
    int half = mesh.new_side(c2, 0);
    int cut = mesh.new_side(1, c2);
    // Read before the next lines overwrite sidix(1, 2) with the cut, or the number of the old side
    // 2 would be lost.
    int old_second = mesh.sidix(1, 2);
    mesh.set_sidecell(old_second, c2, 0);
    mesh.sidix(1, 2) = cut;
    mesh.sidix(c2, 1) = half;
    mesh.sidix(c2, 2) = old_second;
    mesh.sidix(c2, 3) = cut;
    // A cubic side function changes sign with the direction of the side, so each new side needs
    // one reference node on which the cells beside it agree.
    mesh.srefnode[half] = m;
    mesh.srefnode[cut] = m;
    // The cut is local side 2 of cell 1 and local side 3 of the new cell, which is where each
    // names the other; the remaining sides are boundary.
    mesh.set_all_nabors(1, 0, c2, 0, 0);
    mesh.set_all_nabors(c2, 0, 0, 1, 0);
    return c2;
}

TEST_F(Coefficients, NewDofsAfterASplitReproduceTheOldField) {
    struct Case {
        int order;
        const char* name;
        std::function<double(const DPoint3&)> f;
    };
    const Case cases[] = {
        {2, "x^2 + y", [](const DPoint3& p) { return p.x * p.x + p.y; }},
        {3, "x^3", [](const DPoint3& p) { return p.x * p.x * p.x; }},
        {3, "x y^2 - 2 y", [](const DPoint3& p) { return p.x * p.y * p.y - 2 * p.y; }},
    };
    // Each f is a polynomial of degree no higher than the order, so the element represents it
    // exactly and the error after the split is round-off alone.
    for (const Case& k : cases) {
        CompMesh mesh(nullptr, false, false);
        DVector u;
        make_triangle(mesh, k.order, u, k.f);
        ElementList old;
        // Has to precede the cut, which changes cell 1 itself: the old field is needed on the
        // whole triangle.
        mesh.load_cell_element(1, old);
        int c2 = cut_side_one(mesh);
        LVector cells, masks;
        cells.push2(1, c2);
        // Cell 1 gets new values at vertex 3 (m), side 1 (now half as long), side 2 (the cut) and
        // inside; the new cell at vertex 2 (m), side 1 (the other half), side 3 (the cut) and
        // inside. Dofs on the unchanged nodes and sides stay unmarked and keep their values.
        masks.push2(0x4 | 0x10 | 0x20 | 0x4000, 0x2 | 0x10 | 0x40 | 0x4000);
        DVector measures;
        EXPECT_TRUE(mesh.interpolate_split(cells, masks, measures, old, 0)) << k.name;
        ASSERT_EQ(measures.length(), 2);
        EXPECT_NEAR(measures[1], 0.25, 1e-15);
        EXPECT_NEAR(measures[2], 0.25, 1e-15);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> coordinate(0, 1);
        Element& element = mesh.scratch_element();
        double worst = 0;
        for (int i = 0; i < 100; ++i) {
            double a = coordinate(random), b = coordinate(random);
            // Folds the unit square onto the triangle, so (0.9, 0.4) becomes (0.1, 0.6) and no
            // point is wasted.
            if (a + b > 1) a = 1 - a, b = 1 - b;
            DPoint3 point{a, b, 0};
            // The cut runs from (0, 0) to (0.5, 0.5), so a point with y <= x lies in cell 1.
            mesh.load_element(element, point.y <= point.x ? 1 : c2);
            element.locator.localize(point);
            worst = std::max(worst, std::fabs(element.locator.interpolate_global(u) - k.f(point)));
        }
        EXPECT_LT(worst, 1e-12) << k.name << " at order " << k.order;
        old.destruct();
    }
}

// Node 4 of F2T lies a whole cell beyond cell 1.
TEST_F(Coefficients, ADofFarOutsideTheOldCellsIsReported) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 1);
    DVector u;
    link(mesh, u);
    for (int n = 1; n <= 3; ++n) u[n] = n;
    // A value that cannot come from the extrapolation, to show that the dof is still written when
    // the call returns false.
    u[4] = 9;
    ElementList old;
    mesh.load_cell_element(1, old);
    LVector cells, masks;
    cells.push(2);
    masks.push(0x4);   // cell 2's vertex 3, node 4
    DVector measures;
    EXPECT_FALSE(mesh.interpolate_split(cells, masks, measures, old, 0));
    EXPECT_NEAR(u[4], 4, 1e-12) << "extrapolated from cell 1: u = 1 + x + 2 y";
    masks[1] = 0x1;   // node 3, a vertex of cell 1
    EXPECT_TRUE(mesh.interpolate_split(cells, masks, measures, old, 0));
    old.destruct();
}

// ---- the listing ----

TEST_F(Coefficients, TheListingNamesTheKindOwnerAndIndexOfEveryNumber) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 3);
    // Deleting the node leaves its number 4 in the listing without an owner, while the numbers
    // after it do not move up.
    mesh.delete_node(4);
    std::string text = domain_test::printed([&](FILE* file) { mesh.print_coefficients(file); });
    for (const char* line : {"\n 16 COEFFICIENTS\n", "      1: Node       1.1  ", "      4: NULL*      0.0  ",
                             "      5: Cell       1.1  \n      6: Cell       2.1  ", "     16: Side       5.2  \n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
