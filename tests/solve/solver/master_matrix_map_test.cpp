// The master system's rows, block lists and transfers, on mappings made in the order of
// the coefficient mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solve/solver/master_fixture.h"
#include "support/capture.h"

namespace {

using master_test::MasterSystem;

std::vector<int> sizes(const NVector& v) { return std::vector<int>(v.begin(), v.end()); }

// Variables u = 1 and v = 2 on three coefficients, u carrying a value condition at 3:
// I rows (1,u) (1,v) (2,u) (2,v) (3,v), then the B row (3,u).
void map_two_variables(MasterSystem& s, int globals, int constraints) {
    // The steps have a fixed order: clear, size, enter the unknowns block by block, then build the
    // matrix from them.
    s.mm.clear_map();
    s.mm.size_map(2, 3, globals, constraints);
    // The node loop is the outer one, so the unknowns of a node get neighbouring rows. The pair
    // (3,u) is skipped here and entered as B below.
    for (int k = 1; k <= 3; ++k)
        for (int v = 1; v <= 2; ++v)
            if (!(k == 3 && v == 1)) s.mm.map_entry('I', v, k);
    s.mm.map_entry('B', 1, 3);
    // Globals are numbered after the two fields and constraints after the globals: with one of
    // each they are variables 3 and 4.
    for (int g = 1; g <= globals; ++g) s.mm.map_entry('G', 2 + g, g);
    for (int c = 1; c <= constraints; ++c) s.mm.map_entry('K', 2 + globals + c, c);
    s.mm.map_matrix();
}

TEST(MasterMatrixMap, RowsFollowTheBlocksAndTheThirdNodeBlockSpansIAndB) {
    MasterSystem s;
    map_two_variables(s, 0, 0);
    MasterMatrix& mm = s.mm;
    EXPECT_EQ(mm.n_i, 5);
    EXPECT_EQ(mm.n_b, 1);
    EXPECT_EQ(mm.n_t, 6);
    // Node, variable, row. At node 3 v comes before u, because u's row is in the B block.
    const int expected[][3] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 3}, {2, 2, 4}, {3, 2, 5}, {3, 1, 6}};
    for (const auto& [node, var, row] : expected) {
        EXPECT_EQ(mm.row_map[var][node], row) << var << "," << node;
        // row_owner is the inverse of row_map. Starting from 0 means an owner that was not filled
        // in fails the checks.
        int owner_var = 0, owner_node = 0;
        mm.row_owner(row, owner_var, owner_node);
        EXPECT_EQ(owner_var, var);
        EXPECT_EQ(owner_node, node);
    }
    EXPECT_EQ(sizes(mm.node_blocks), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(mm.i_block_count, 3);
    EXPECT_EQ(mm.mesh_block_count, 3);
    mm.merge_blocks(4);
    EXPECT_EQ(sizes(mm.merged_blocks), (std::vector<int>{4, 2}));
    // A limit below the first block keeps each block alone; none is ever empty.
    mm.merge_blocks(1);
    EXPECT_EQ(sizes(mm.merged_blocks), (std::vector<int>{2, 2, 2}));
    // A limit of 0 empties the merged list instead of keeping the blocks single.
    mm.merge_blocks(0);
    EXPECT_EQ(mm.merged_blocks.length(), 0);
}

TEST(MasterMatrixMap, GlobalAndConstraintBlocksFollowTheMeshBlocks) {
    MasterSystem s;
    map_two_variables(s, 1, 1);
    MasterMatrix& mm = s.mm;
    EXPECT_EQ(mm.n_t, 8);
    // The number of rows before the first constraint: 5 + 1 + 1 = 7.
    EXPECT_EQ(mm.k_offset, 7);
    EXPECT_EQ(mm.global_rows[1], 7);
    EXPECT_EQ(mm.constraint_rows[1], 8);
    EXPECT_EQ(sizes(mm.node_blocks), (std::vector<int>{2, 2, 2, 1, 1}));
    EXPECT_EQ(mm.g_block, 4);
    EXPECT_EQ(mm.k_block, 5);
    mm.merge_blocks(4);
    // The last three blocks would fit the limit, 2 + 1 + 1 = 4, but G and K are not merged with
    // the mesh blocks or with each other.
    EXPECT_EQ(sizes(mm.merged_blocks), (std::vector<int>{4, 2, 1, 1}));
    EXPECT_EQ(mm.merged_g_block, 3);
    EXPECT_EQ(mm.merged_k_block, 4);
    // The constraint row holds its diagonal, a stored 0.
    EXPECT_EQ(mm.matrix.row(8).count(), 1);
    EXPECT_EQ(mm.matrix.row(8).first(1), 8);
    EXPECT_EQ(mm.matrix.row(8).second(1), 0);
    // The views alias the right-hand side and the solution.
    mm.rhs_g[1] = 5;
    mm.u_k[1] = 6;
    mm.rhs_b[1] = 7;
    EXPECT_EQ(mm.rhs[7], 5);
    EXPECT_EQ(mm.solution[8], 6);
    EXPECT_EQ(mm.rhs_m[6], 7);
    EXPECT_EQ(mm.rhs_i.length(), 5);
}

TEST(MasterMatrixMap, AnEmptyMappingLeavesAnEmptySystem) {
    MasterSystem s;
    // A full system is mapped and merged first, so that the empty mapping has old rows and block
    // lists to remove.
    map_two_variables(s, 1, 1);
    s.mm.merge_blocks(4);
    s.mm.clear_map();
    s.mm.size_map(2, 3, 0, 0);
    s.mm.map_matrix();
    EXPECT_EQ(s.mm.n_t, 0);
    EXPECT_EQ(s.mm.node_blocks.length(), 0);
    EXPECT_EQ(s.mm.merged_blocks.length(), 0);
    s.mm.merge_blocks(4);
    EXPECT_EQ(s.mm.merged_blocks.length(), 0);
    EXPECT_EQ(s.mm.solve(false, 10), 0);
}

TEST(MasterMatrixMap, TheMergedListIsLoggedUnderDebugMatrices) {
    MasterSystem s;
    s.run.run_bytes[run_byte::matrices] = 1;
    map_two_variables(s, 1, 0);
    s.mm.merge_blocks(4);
    const std::string log = s.log.text();
    EXPECT_NE(log.find("Pblocksizes"), std::string::npos) << log;
    EXPECT_NE(log.find("Merge_blocks T=7 block total=7\n"), std::string::npos) << log;
}

TEST(MasterMatrixMap, AnUnknownBlockLetterIsRefused) {
    MasterSystem s;
    s.mm.clear_map();
    s.mm.size_map(1, 2, 0, 0);
    EXPECT_EQ(test_support::raised_by([&] { s.mm.map_entry('X', 1, 1); }), "Map Illegal Block X");
}

TEST(MasterMatrixMap, ABlockTheBlockListCannotHoldIsABlockingError) {
    // The block sizes are 16-bit: 65536 globals in one block do not add up to the order.
    MasterSystem s;
    // 65536 is one more than 16 bits can hold and wraps to 0, so the sizes add up to 1 against an
    // order of 65537.
    const int globals = 65536;
    s.mm.clear_map();
    s.mm.size_map(1, 1, globals, 0);
    s.mm.map_entry('I', 1, 1);
    for (int g = 1; g <= globals; ++g) s.mm.map_entry('G', 1 + g, g);
    // The entries themselves are accepted; the error is raised when map_matrix builds the blocks.
    const std::string raised = test_support::raised_by([&] { s.mm.map_matrix(); });
    EXPECT_NE(raised.find("Blocking error"), std::string::npos) << raised;
}

TEST(MasterMatrixMap, GatherAndScatterCarryEveryUnknown) {
    MasterSystem s;
    map_two_variables(s, 1, 1);
    DVector2 fields;
    fields.create(2, 2);
    for (int v = 1; v <= 2; ++v) {
        fields[v].create(3, 3);
        // The value names its place: 23 is v at node 3. In the gathered vector 13 follows 23,
        // since u at node 3 is the B row.
        for (int n = 1; n <= 3; ++n) fields[v][n] = 10 * v + n;
    }
    DVector globals = sparse_test::vector_of({-1}), constraints = sparse_test::vector_of({-2});
    DVector out;
    s.mm.gather(fields, globals, constraints, out);
    EXPECT_EQ(sparse_test::values_of(out), (std::vector<double>{11, 21, 12, 22, 23, 13, -1, -2}));

    DVector2 back;
    // Just the outer list is created. scatter has to size the vectors of the variables, the
    // globals and the constraints itself.
    back.create(2, 2);
    DVector back_globals, back_constraints;
    s.mm.scatter(back, back_globals, back_constraints, out);
    for (int v = 1; v <= 2; ++v)
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(back[v][n], 10 * v + n) << v << "," << n;
    EXPECT_EQ(back_globals[1], -1);
    EXPECT_EQ(back_constraints[1], -2);
    // The same vector is added onto the values just scattered, so each doubles: 23 becomes 46 and
    // -2 becomes -4.
    s.mm.scatter_add(back, back_globals, back_constraints, out);
    EXPECT_EQ(back[2][3], 46);
    EXPECT_EQ(back_constraints[1], -4);
}

}  // namespace
