// The loads into the master system: which rows and columns each code reaches, the
// B-I coupling flag, the right-hand side loads and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "solve/solver/master_fixture.h"
#include "support/capture.h"

namespace {

using master_test::element_of;
using master_test::Entry;
using master_test::MasterSystem;
using master_test::nodes_of;
using sparse_test::vector_of;

constexpr int u = 1, v = 2;

// u and v on four nodes, u with a value condition at node 3, node 4 unmapped; one
// global (variable 3) and one constraint (variable 4). Rows: 1 (1,u), 2 (1,v),
// 3 (2,u), 4 (2,v), 5 (3,v) interior, 6 (3,u) boundary, 7 the global, 8 the constraint.
void map_system(MasterSystem& s) {
    // Rows are numbered in the order of this list within the blocks, and every expected entry in
    // these tests relies on that numbering.
    s.map(2, 4, 1, 1,
          {{'I', u, 1}, {'I', v, 1}, {'I', u, 2}, {'I', v, 2}, {'I', v, 3}, {'B', u, 3}, {'G', 3, 1}, {'K', 4, 1}});
}

// The constraint row holds a stored 0 on its diagonal from the mapping on. Taking out exactly that
// entry keeps the expected lists short, and any other value at (8,8) would still show.
std::vector<Entry> without_constraint_diagonal(std::vector<Entry> entries) {
    std::erase(entries, Entry{8, 8, 0.0});
    return entries;
}

TEST(MasterMatrixLoads, EachCodeReachesItsBlocks) {
    struct Case {
        const char* what;
        std::function<void(MasterMatrix&)> load;
        std::vector<Entry> entries;
        bool bi_coupled;
    };
    const Case cases[] = {
        {"an exact 0 creates no entry", [](MasterMatrix& m) {
             // The two off-diagonal zeros of the element would land at (1,3) and (3,1), and the
             // single 0.0 at (1,2). None of them may be stored.
             m.load_submatrix("IM", nodes_of({1, 2}), element_of({{2, 0}, {0, 3}}), u, u, 0);
             m.load_element("IM", 1, u, v, 0, 0.0);
         }, {{1, 1, 2}, {3, 3, 3}}, false},
        {"IM enters nothing into a B row", [](MasterMatrix& m) {
             // The node list puts node 3 first, so the element row (5, 6) belongs to the B row and
             // is dropped. The row (7, 8) goes to row 1: 7 in column 6, 8 in column 1.
             m.load_submatrix("IM", nodes_of({3, 1}), element_of({{5, 6}, {7, 8}}), u, u, 0);
         }, {{1, 1, 8}, {1, 6, 7}}, false},
        {"IM- and I- negate", [](MasterMatrix& m) {
             m.load_submatrix("IM-", nodes_of({1}), element_of({{3}}), u, u, 0);
             m.load_submatrix("I-", nodes_of({2}), element_of({{4}}), u, u, 0);
         }, {{1, 1, -3}, {3, 3, -4}}, false},
        {"BM rows reach every column", [](MasterMatrix& m) {
             // The row (4, 6) of node 3 enters row 6, and its 6 in the interior column 1 raises
             // the flag. The row of node 1 is interior and is skipped.
             m.load_submatrix("BM", nodes_of({3, 1}), element_of({{4, 6}, {1, 1}}), u, u, 0);
         }, {{6, 1, 6}, {6, 6, 4}}, true},
        {"MM rows take both passes", [](MasterMatrix& m) {
             m.load_submatrix("MM", nodes_of({3, 2}), element_of({{4, 5}, {6, 7}}), u, u, 0);
         }, {{3, 3, 7}, {3, 6, 6}, {6, 3, 5}, {6, 6, 4}}, true},
        {"the row form of BM keeps to the B columns", [](MasterMatrix& m) {
             // Unlike the matrix form above, the 6 for the interior column 1 is dropped, so the
             // flag stays false.
             m.load_subvector("BM", 3, nodes_of({3, 1}), vector_of({4, 6}), u, u, 0);
         }, {{6, 6, 4}}, false},
        {"the row form of IM", [](MasterMatrix& m) {
             m.load_subvector("IM", 1, nodes_of({3, 2}), vector_of({4, 6}), u, u, 0);
         }, {{1, 3, 6}, {1, 6, 4}}, false},
        {"load_element into a B row at an I column", [](MasterMatrix& m) {
             m.load_element("BM", 3, u, v, 0, 2.5);
         }, {{6, 5, 2.5}}, true},
        {"load_element against globals", [](MasterMatrix& m) {
             // For a G column the fourth argument is the number of the global, not a variable: row
             // 1, column 7.
             m.load_element("IG", 1, u, 1, 0, 1);
             // Here the node belongs to the column: global 1 is row 7, and v at node 2 is column
             // 4.
             m.load_element("GM", 2, 1, v, 0, 2);
             m.load_element("GG", 0, 1, 1, 0, 3);
             // This load leaves no entry, so row 6 stays empty in the expected list.
             m.load_element("BK", 3, u, 1, 0, 9);
         }, {{1, 7, 1}, {7, 4, 2}, {7, 7, 3}}, false},
        {"KM enters its transpose into the interior columns only", [](MasterMatrix& m) {
             // Row 8 takes both values. The transpose goes into row 1 but not into row 6, which is
             // a B row.
             m.load_subvector("KM", nodes_of({1, 3}), vector_of({2, 3}), 1, u, 0);
         }, {{1, 8, 2}, {8, 1, 2}, {8, 6, 3}}, false},
        {"MG and IG: columns of the global", [](MasterMatrix& m) {
             // MG reaches rows 1 and 6. IG then adds 10 to row 1, giving 11, and drops the 20
             // meant for the B row.
             m.load_subvector("MG", nodes_of({1, 3}), vector_of({1, 2}), u, 1, 0);
             m.load_subvector("IG", nodes_of({1, 3}), vector_of({10, 20}), u, 1, 0);
         }, {{1, 7, 11}, {6, 7, 2}}, false},
        {"GM: the global's row", [](MasterMatrix& m) {
             m.load_subvector("GM", nodes_of({1, 2}), vector_of({1, 2}), 1, v, 0);
             // The GI load adds nothing: the entries stay 1 and 2 instead of doubling.
             m.load_subvector("GI", nodes_of({1, 2}), vector_of({1, 2}), 1, v, 0);
         }, {{7, 2, 1}, {7, 4, 2}}, false},
        {"an unmapped node receives nothing", [](MasterMatrix& m) {
             // Every element entry with node 4 in its row or column is dropped, which leaves the 4
             // at (1,1).
             m.load_submatrix("MM", nodes_of({4, 1}), element_of({{1, 2}, {3, 4}}), u, u, 0);
         }, {{1, 1, 4}}, false},
    };
    for (const Case& c : cases) {
        MasterSystem s;
        map_system(s);
        c.load(s.mm);
        EXPECT_EQ(without_constraint_diagonal(s.entries()), c.entries) << c.what;
        EXPECT_EQ(s.mm.bi_coupled, c.bi_coupled) << c.what;
    }
}

TEST(MasterMatrixLoads, TiesAndClearedRowsStayWithinTheInteriorRows) {
    MasterSystem s;
    map_system(s);
    MasterMatrix& m = s.mm;
    // The nodes are rows 1, 3 and 6. The element is symmetric, so a fold that treats rows and
    // columns differently would show.
    m.load_submatrix("MM", nodes_of({1, 2, 3}), element_of({{4, -1, -1}, {-1, 4, -2}, {-1, -2, 5}}), u, u, 0);
    const std::vector<Entry> loaded = s.entries();
    // A B row on either side: nothing changes.
    EXPECT_EQ(m.combine_rows(1, 3, u, 0, 2.0), 0);
    EXPECT_EQ(m.combine_rows(3, 1, u, 0, 2.0), 0);
    EXPECT_EQ(s.entries(), loaded);
    // Two interior rows: the image row (u at 2) folds into (u at 1) and becomes its tie;
    // its interior column folds too and the master row takes the tie's transpose, so
    // that the matrix stays symmetric and reads 6 u1 - 3 u3 once u2 = u1.
    EXPECT_EQ(m.combine_rows(1, 2, u, 0, 1.0), 4);
    // The tie is scaled by 4, the returned value, so it reads -4 u1 + 4 u2 = 0. Its old entry in
    // column 6 stays stored as a 0.
    EXPECT_EQ(sparse_test::row_of(m.matrix, 3), (sparse_test::Row{{1, -4}, {3, 4}, {6, 0}}));
    // Adding row 3 to row 1 gives 3, 3 and -3. Folding column 3 into column 1 makes the diagonal
    // 6, and the tie's transpose adds 4 to it, which gives 10, and puts -4 in column 3.
    EXPECT_EQ(sparse_test::row_of(m.matrix, 1), (sparse_test::Row{{1, 10}, {3, -4}, {6, -3}}));
    // The entries in columns 1 and 3 are removed, not set to 0, and the diagonal alone stays with
    // the given 9.
    m.clear_row("MM", 3, u, 0, 9);
    EXPECT_EQ(sparse_test::row_of(m.matrix, 6), (sparse_test::Row{{6, 9}}));
    EXPECT_NE(test_support::raised_by([&] { m.clear_row("IB", 1, u, 0, 1); }).find("Illegal clear_row(IB)"),
              std::string::npos);
}

TEST(MasterMatrixLoads, RightHandSideLoadsReachTheirRows) {
    struct Case {
        const char* what;
        std::function<void(MasterMatrix&)> load;
        std::vector<double> rhs;
    };
    const Case cases[] = {
        {"I rows only", [](MasterMatrix& m) { m.load_rhs("I", nodes_of({1, 3}), vector_of({1, 2}), u, 0); },
         {1, 0, 0, 0, 0, 0, 0, 0}},
        {"M- subtracts in both blocks",
         [](MasterMatrix& m) { m.load_rhs("M-", nodes_of({1, 3}), vector_of({1, 2}), u, 0); },
         {-1, 0, 0, 0, 0, -2, 0, 0}},
        {"B rows only", [](MasterMatrix& m) { m.load_rhs("B", nodes_of({1, 3}), vector_of({1, 2}), u, 0); },
         {0, 0, 0, 0, 0, 2, 0, 0}},
        {"element forms", [](MasterMatrix& m) {
             m.load_rhs("I", v, 3, 0, 1.5);
             // For G and K the second argument is the number of the global or constraint and the
             // node is 0. The two K loads add up: 3 - 1 = 2.
             m.load_rhs("G-", 1, 0, 0, 2);
             m.load_rhs("K", 1, 0, 0, 3);
             m.load_rhs("K-", 1, 0, 0, 1);
         }, {0, 0, 0, 0, 1.5, 0, -2, 2}},
        {"unmapped pairs change nothing", [](MasterMatrix& m) {
             m.load_rhs("M", u, 4, 0, 5);
             m.load_rhs("M", nodes_of({4}), vector_of({5}), u, 0);
         }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"combine_rhs between interior rows", [](MasterMatrix& m) {
             m.load_rhs("M", nodes_of({1, 2, 3}), vector_of({1, 2, 3}), u, 0);
             // Row 1 takes 1 + 2.0 * 2 = 5, and the image row 3 is set to the last argument, 7.
             m.combine_rhs(1, 2, u, 0, 2.0, 7.0);
             // Node 3 is a B row for u, so this call changes nothing: row 1 stays 5 and row 6
             // stays 3.
             m.combine_rhs(1, 3, u, 0, 2.0, 7.0);
             m.clear_rhs("G", 1, 0, 0);
         }, {5, 0, 7, 0, 0, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        MasterSystem s;
        map_system(s);
        c.load(s.mm);
        EXPECT_EQ(s.rhs(), c.rhs) << c.what;
    }
}

TEST(MasterMatrixLoads, IllegalCodesAreRefusedWithTheirTexts) {
    MasterSystem s;
    map_system(s);
    MasterMatrix& m = s.mm;
    struct Case {
        std::function<void()> load;
        const char* message;
    };
    const Case cases[] = {
        {[&] { m.load_rhs("X", u, 1, 0, 1); }, "Illegal Load_Rhs(X)"},
        {[&] { m.clear_rhs("Q-", u, 1, 0); }, "Illegal clear_Rhs(Q-)"},
        {[&] { m.load_subvector("IM", nodes_of({1}), vector_of({1}), u, 1, 0); }, "ILLEGAL LOAD_SUBVECTOR(I,M)\n"},
        {[&] { m.clear_row("M", 1, u, 0, 1); }, "Illegal clear_row(M)"},
    };
    // One system serves every case, so a call that raised without giving the lock back would hold
    // up the next.
    for (const Case& c : cases) {
        const std::string raised = test_support::raised_by(c.load);
        EXPECT_NE(raised.find(c.message), std::string::npos) << raised;
    }
    // The lock was given back on the way out.
    m.load_rhs("I", u, 1, 0, 1);
    // The value is exactly 1, so the refused load has left nothing in the row either.
    EXPECT_EQ(m.rhs[1], 1);
}

TEST(MasterMatrixLoads, ALengthMismatchIsLoggedAndTheLastValueRepeated) {
    MasterSystem s;
    map_system(s);
    // Three nodes meet two values: nodes 1 and 2 take 1 and 2, and node 3, column 6, takes the 2
    // again. The mismatch is logged and the load still goes through.
    s.mm.load_subvector("IM", 1, nodes_of({1, 2, 3}), vector_of({1, 2}), u, u, 0);
    EXPECT_NE(s.log.text().find("Load_Subvector length mismatch 3::2\n"), std::string::npos);
    EXPECT_EQ(without_constraint_diagonal(s.entries()), (std::vector<Entry>{{1, 1, 1}, {1, 3, 2}, {1, 6, 2}}));
}

}  // namespace
