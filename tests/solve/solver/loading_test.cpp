// The coefficient mapping on small meshes, with boundary-condition tables made by hand
// as the tabulation leaves them: the classification by region codes and explicit
// sides, and the rows of the master system.
#include "solve/solver/loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "language/descriptor/parsed_problem.h"
#include "language/expressions/tree_builders.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/solution_set.h"
#include "support/capture.h"

namespace {

using Ints = std::vector<int>;
// Variables are numbered from 1, so u and v index row_map, vorder and explicit_eq directly, while
// a C++ list of codes holds them at var - 1.
constexpr int u = 1, v = 2;

// Each test gets a fresh run. A test makes its mesh first, then calls set_up_run, adds conditions
// or region codes, and calls the mapping last, because the mapping reads the tables and the
// coefficients these steps leave.
struct CoefficientMapping : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }

    // Members are initialised in the order they are declared, so run has to stay above the two
    // references that are bound through it.
    PDEData run{nullptr, BString("mapping"), BString("/tmp/"), 1, false};
    CompMesh& mesh = *run.comp_mesh;
    MasterMatrix& mm = *run.master_matrix;

    // fields field variables and `globals` globals, `constraints` constraints; the
    // equation set lists `solved`; the tables are tabulated, with no value conditions.
    void set_up_run(int fields, int globals, int constraints, const Ints& solved) {
        run.uset->size(fields, globals, false, nullptr);
        run.kval.resize(constraints);
        // Emptied before the pushes because a test may call this several times on one run. Without
        // it, the set {u, v, 3} of one case would still stand in front of the next.
        run.active_variables.resize(0);
        for (int var : solved) run.active_variables.push(static_cast<uint16_t>(var));
        run.active_count = static_cast<int>(solved.size());
        // No rows yet, and one column for each field variable, global and constraint: no
        // coefficient has a value condition until tag_value_condition adds a row.
        run.vbccofs.resize(0, fields + globals + constraints, 100);
        run.bcs_tabulated = true;
    }
    // Coefficient k carries value-like conditions of the variables.
    void tag_value_condition(int k, const Ints& variables) {
        // push returns the index of the new row, and the variable bits are set in that row. Call
        // this after set_up_run, which empties the table.
        const int s = run.vbccofs.push(k);
        for (int var : variables) run.vbccofs.set(s, var);
    }
    // A line of n nodes and n - 1 cells, order 1: the coefficients are the nodes.
    void make_line(int n) {
        mesh.set_basis(1, 1, 0);
        for (int k = 0; k < n; ++k) mesh.new_node({double(k), 0, 0}, 0);
        // Nodes count from 1, so n = 3 gives the cells (1,2) and (2,3), both in region 1. The
        // coefficients are built last, from the finished nodes and cells.
        for (int k = 1; k < n; ++k) mesh.new_cell1d(k, k + 1, 1);
        mesh.build_coefficients();
    }
    // Two triangles on the unit square, (1,2,3) in region 1 and (3,2,4) in region 2.
    void make_two_regions(int order) {
        // The geometry and its sides are built at order 1, and the wanted order is set just before
        // the coefficients are built. Order 1 gives 4 coefficients, one per node; order 2 adds one
        // for each of the 5 sides, 9 in all.
        mesh.select_basis(2, 1, 0);
        for (DPoint3 p : {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}, DPoint3{1, 1, 0}}) mesh.new_node(p, 0);
        mesh.new_cell2d(1, 2, 3, 1);
        mesh.new_cell2d(3, 2, 4, 2);
        mesh.resolve_nabors2();
        mesh.build_side_lists(true);
        mesh.set_basis(2, order, 0);
        mesh.build_coefficients();
    }
    // Finds the first side with a cell on both of its sides, here the diagonal between nodes 2 and
    // 3. It returns 0 if there is none, which the caller must check before using it as an index.
    int shared_side() const {
        for (int s = 1; s <= mesh.nsides; ++s)
            if (mesh.sidecells(s, 1) > 0 && mesh.sidecells(s, 2) > 0) return s;
        return 0;
    }
    // The list is copied out because the scratch element belongs to the mesh and the next call
    // loads another cell into it.
    Ints cell_coefficients(int c) {
        mesh.load_element(mesh.scratch_element(), c);
        const LVector& list = mesh.scratch_element().ecofix;
        return Ints(list.begin(), list.end());
    }
    // The region codes of every field variable (1 active, 0 INACTIVE, 2 EXPLICIT).
    void set_codes(const std::vector<Ints>& codes) {
        // The lists passed in count from 0 and the tables from 1: codes[1][1] goes to
        // varactive[2][2], the code of v in region 2.
        run.varactive.Resize(static_cast<int>(codes.size()), 0);
        for (size_t var = 0; var < codes.size(); ++var) {
            BVector& row = run.varactive[static_cast<int>(var) + 1];
            row.resize(static_cast<int>(codes[var].size()), 0);
            for (size_t r = 0; r < codes[var].size(); ++r)
                row[static_cast<int>(r) + 1] = static_cast<uint8_t>(codes[var][r]);
        }
    }
    // Entry k - 1 of the result is the row of coefficient k, and 0 stands for no row.
    Ints rows_of(int var) const {
        const LVector& rows = mm.row_map[var];
        return Ints(rows.begin(), rows.end());
    }
    // The numbers come out in ascending order, so lists they are compared with must be sorted
    // first.
    Ints classified(const BitVector2& bits, int var) const {
        Ints out;
        for (int k = 1; k <= mesh.meshdof; ++k)
            if (bits[var].test(k)) out.push_back(k);
        return out;
    }
};

std::vector<int> sizes(const NVector& list) { return std::vector<int>(list.begin(), list.end()); }

TEST_F(CoefficientMapping, RowsGoCoefficientByCoefficientWithTheValueRowsAfterThem) {
    make_line(3);
    set_up_run(2, 0, 0, {u, v});
    // An unrestricted run can be mapped without region codes and without classifying the
    // coefficients first.
    run.unrestricted = true;
    tag_value_condition(3, {u});
    Loading::map_master(run);
    EXPECT_EQ(mm.n_i, 5);
    EXPECT_EQ(mm.n_b, 1);
    EXPECT_EQ(rows_of(u), (Ints{1, 3, 6}));
    EXPECT_EQ(rows_of(v), (Ints{2, 4, 5}));
    EXPECT_EQ(sizes(mm.node_blocks), (Ints{2, 2, 2})) << "the third block spans I and B";
    EXPECT_EQ(mm.i_block_count, 3);
    // With a limit of 4 the first two blocks join, 2 + 2, and the third stays apart because it
    // would make 6.
    mm.merge_blocks(4);
    EXPECT_EQ(sizes(mm.merged_blocks), (Ints{4, 2}));
    EXPECT_EQ(mm.matrix.nrow(), 6);
}

// The global is variable 3, after the two fields. It loses its row when it is EXPLICIT or not in
// the solved set, while the constraint keeps its row in every case.
TEST_F(CoefficientMapping, GlobalsAndConstraintsComeLast) {
    struct Case {
        const char* what;
        // Stored in gvaractive[1]. Unlike the field codes, a 0 here does not take the row away, as
        // the first case shows.
        int explicit_code;
        Ints solved;
        Ints blocks;
    };
    const Case cases[] = {
        {"a global and a constraint", 0, {u, v, 3}, {2, 2, 2, 1, 1}},
        {"an EXPLICIT global", 2, {u, v, 3}, {2, 2, 2, 1}},
        {"a global not in the set", 0, {u, v}, {2, 2, 2, 1}},
    };
    make_line(3);
    // The cases share one run and mesh, so each map_master must fully replace the rows of the one
    // before.
    for (const Case& c : cases) {
        run.gvaractive.resize(1);
        run.gvaractive[1] = static_cast<uint8_t>(c.explicit_code);
        set_up_run(2, 1, 1, c.solved);
        run.unrestricted = true;
        Loading::map_master(run);
        EXPECT_EQ(sizes(mm.node_blocks), c.blocks) << c.what;
        int total = 0;
        for (int size : c.blocks) total += size;
        EXPECT_EQ(mm.n_t, total) << c.what;
        // The constraint is the last unknown, so its row equals the order of the system: 8 in the
        // first case, 7 in the other two.
        EXPECT_EQ(mm.constraint_rows[1], total) << c.what;
    }
}

// The mesh has three coefficients, but with no variable to solve for the block list is empty
// rather than holding three blocks of size 0.
TEST_F(CoefficientMapping, AnEmptySetMapsNothing) {
    make_line(3);
    set_up_run(2, 0, 0, {});
    run.unrestricted = true;
    Loading::map_master(run);
    EXPECT_EQ(mm.n_t, 0);
    EXPECT_EQ(mm.node_blocks.length(), 0);
}

TEST_F(CoefficientMapping, AVariableOfLowerOrderTakesOnlyItsLevels) {
    make_two_regions(2);
    ASSERT_EQ(mesh.meshdof, 9);
    set_up_run(2, 0, 0, {u, v});
    run.unrestricted = true;
    run.vorder.resize(2);
    run.vorder[u] = 1;
    run.vorder[v] = 2;
    Loading::map_master(run);
    int u_rows = 0, v_rows = 0;
    // A positive row_map entry means the pair has a row. Order 1 stops at the 4 nodes; order 2
    // also takes the 5 sides.
    for (int k = 1; k <= 9; ++k) u_rows += mm.row_map[u][k] > 0, v_rows += mm.row_map[v][k] > 0;
    EXPECT_EQ(u_rows, 4) << "the linear variable at the nodes only";
    EXPECT_EQ(v_rows, 9);
}

// ---- the classification ----

TEST_F(CoefficientMapping, RegionCodesClassifyTheCoefficients) {
    // Each triangle has 6 coefficients, 3 nodes and 3 sides. The two share 3 of them: nodes 2 and
    // 3 and the diagonal.
    make_two_regions(2);
    Domain domain(&run);
    // The run keeps a pointer to this local, so the domain must live until the last mapping call.
    run.plain_domain = &domain;
    domain.regions.new_region(includereg, 0, 1);
    domain.regions.new_region(includereg, 0, 1);
    TreeVector& trees = domain.regions[2].explicit_trees;
    trees.create(2, 2);
    trees[v] = tree_build::real(7);
    set_up_run(2, 0, 0, {u, v});
    // u INACTIVE in region 2, v EXPLICIT there.
    set_codes({{1, 0}, {1, 2}});
    Loading::map_active_coefficients(run);
    const Ints first = cell_coefficients(1), second = cell_coefficients(2);
    // What cell 2 does not share with cell 1: node 4 and the two outer sides next to it, 3
    // coefficients.
    Ints only_second;
    for (int k : second)
        if (std::find(first.begin(), first.end(), k) == first.end()) only_second.push_back(k);
    std::sort(only_second.begin(), only_second.end());
    Ints all_first = first;
    std::sort(all_first.begin(), all_first.end());
    // Active wins on the shared boundary; explicit wins over active.
    EXPECT_EQ(classified(run.active_coefficients, u), all_first);
    EXPECT_EQ(classified(run.inactive_coefficients, u), only_second);
    Ints all_second = second;
    std::sort(all_second.begin(), all_second.end());
    // All 6 coefficients of cell 2 are explicit for v, the shared ones included, although v is
    // active on them in cell 1.
    EXPECT_EQ(classified(run.explicit_coefficients, v), all_second);
    EXPECT_TRUE(classified(run.inactive_coefficients, v).empty());
    EXPECT_EQ(run.explicit_eq[v][static_cast<size_t>(second[0])], trees[v]);
    EXPECT_TRUE(run.explicit_cell.test(2));
    EXPECT_FALSE(run.explicit_cell.test(1));
    // The counts are of active coefficients: u keeps the 6 of cell 1, and v has 9 - 6 = 3 left.
    EXPECT_EQ(run.cofcount[u], 6);
    EXPECT_EQ(run.cofcount[v], 3);
    EXPECT_TRUE(run.coefficients_mapped);
    // The explicit and inactive pairs get no rows.
    Loading::map_master(run);
    // The 6 active pairs of u and the 3 of v make the 9 rows.
    EXPECT_EQ(mm.n_t, 9);
    for (int k : only_second) EXPECT_EQ(mm.row_map[u][k], 0) << k;
    for (int k : second) EXPECT_EQ(mm.row_map[v][k], 0) << k;
}

TEST_F(CoefficientMapping, AnExplicitConditionOnAnInteriorSideFixesItsCoefficients) {
    make_two_regions(2);
    // No region codes are set in this test, and the coefficients away from the side still count as
    // active.
    set_up_run(1, 0, 0, {u});
    run.parse_link = make_stage<RunParseLink>(run);
    BCExprList& conditions = run.parse_link->record().problem.bc_sets.conditions();
    const int b = conditions.append();
    Tree* expression = tree_build::real(3);
    conditions.set_item(b, expression, bc_kind::explicit_value, u, 0);
    const int s = shared_side();
    ASSERT_GT(s, 0);
    run.xbcsides.push(s);
    run.xbcsidemap.Resize(1, 1);
    run.xbcsidemap[1].resize(0);
    // A map entry packs the condition's index into the low 16 bits and the variable above them:
    // index 1 for u is 1 + 65536 = 65537.
    run.xbcsidemap[1].push(b | u << 16);
    Loading::map_active_coefficients(run);
    // The side's own coefficient and those of its two nodes.
    const Ints expected = {mesh.nodecoflist[1][2], mesh.nodecoflist[1][3], mesh.sidecoflist[1][s]};
    // classified returns ascending numbers, so a sorted copy is compared.
    Ints got = classified(run.explicit_coefficients, u);
    Ints want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    for (int k : expected) EXPECT_EQ(run.explicit_eq[u][static_cast<size_t>(k)], expression) << k;
    // Both cells touch the side, so both are flagged, although the condition is on the side and
    // not on a region.
    EXPECT_TRUE(run.explicit_cell.test(1));
    EXPECT_TRUE(run.explicit_cell.test(2));
    EXPECT_EQ(run.cofcount[u], 6);
}

// At order 1 the coefficients are the nodes, and node 4 is the one that belongs to cell 2 alone,
// so it shows what the unknown code does.
TEST_F(CoefficientMapping, AnUnknownRegionCodeIsReportedAndIgnored) {
    make_two_regions(1);
    set_up_run(1, 0, 0, {u});
    set_codes({{1, 7}});
    test_support::ErrorFileCapture errors;
    Loading::map_active_coefficients(run);
    EXPECT_NE(errors.text().find("Cell 2 Var 1 Cof 4 Node MISLABELED 7\n"), std::string::npos) << errors.text();
    // Nodes 2 and 3 stay active through cell 1. Coefficient 4 ends up neither active nor inactive.
    EXPECT_EQ(classified(run.active_coefficients, u), (Ints{1, 2, 3}));
    EXPECT_TRUE(classified(run.inactive_coefficients, u).empty());
}

TEST_F(CoefficientMapping, AnUnrestrictedOrClassifiedRunIsLeftAsItIs) {
    make_two_regions(1);
    set_up_run(1, 0, 0, {u});
    run.unrestricted = true;
    Loading::map_active_coefficients(run);
    EXPECT_FALSE(run.coefficients_mapped);
    EXPECT_EQ(run.active_coefficients.length(), 0);
    // Cleared so that coefficients_mapped alone can stop the second call. A length of 0 shows that
    // the tables were not even sized.
    run.unrestricted = false;
    run.coefficients_mapped = true;
    Loading::map_active_coefficients(run);
    EXPECT_EQ(run.active_coefficients.length(), 0);
}

}  // namespace
