// The master system's dumps, the singular report of G and K rows, and the condition and
// eigenvalue displays.
#include <gtest/gtest.h>

#include <string>

#include "solve/solver/master_fixture.h"
#include "support/capture.h"

namespace {

using master_test::count_of;
using master_test::element_of;
using master_test::MasterSystem;
using master_test::nodes_of;
using sparse_test::vector_of;

// The one field variable. In map_small the global is variable 2 and the constraint variable 3, in
// the order of the names u, g, c.
constexpr int u = 1;

BStringVector names_of(std::initializer_list<const char*> names) {
    BStringVector out;
    for (const char* n : names) out.push_text(n);
    return out;
}

// u interior at nodes 1 and 2 and with a value condition at node 3.
void map_small(MasterSystem& s, int globals, int constraints) {
    // The MasterSystem constructor handed the strategy over before it had any names, so it is
    // handed over again once they are set.
    s.run.strategy.set_vnames(names_of({"u", "g", "c"}));
    s.mm.set_strategy(s.run.strategy);
    s.mm.clear_map();
    s.mm.size_map(1, 3, globals, constraints);
    s.mm.map_entry('I', u, 1);
    s.mm.map_entry('I', u, 2);
    s.mm.map_entry('B', u, 3);
    // With one of each, the global takes row 4 and the constraint row 5, behind the three mesh
    // rows.
    for (int g = 1; g <= globals; ++g) s.mm.map_entry('G', 2, g);
    for (int k = 1; k <= constraints; ++k) s.mm.map_entry('K', 3, k);
    s.mm.map_matrix();
    // The last row of the element is left 0 because IM enters nothing into a B row. The -1 in the
    // third column couples both interior rows to the boundary value, and the BM load below gives
    // row 3 its diagonal of 1.
    s.mm.load_submatrix("IM", nodes_of({1, 2, 3}), element_of({{2, -1, -1}, {-1, 2, -1}, {0, 0, 0}}), u, u, 0);
    s.mm.load_element("BM", 3, u, u, 0, 1);
}

// The dump is written to a temporary file and read back as text. The selector names a row block
// and a column block, and * stands for any.
std::string dump(MasterSystem& s, const char* selector) {
    test_support::TempFile file;
    s.mm.print_matrix(file.get(), "Matrix", selector);
    return file.text();
}

TEST(MasterMatrixDumps, EveryBlockHasItsHeadingAndOnlyTheMeshBlocksHoldData) {
    MasterSystem s;
    map_small(s, 0, 0);
    const std::string text = dump(s, "**");
    EXPECT_EQ(text.rfind("\n Matrix MATRIX ** length=3\nI=2 B=1 M=3 G=0 K=0 T=3\n", 0), 0u) << text;
    const char* groups = "IBGK";
    const char* words[] = {"Interior", "Boundary", "Global", "Constraint"};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const std::string heading = format_text("== %c%c matrix ==\n== %s to %s Couplings ==", groups[r],
                                                    groups[c], words[r], words[c]);
            EXPECT_EQ(count_of(text, heading), 1) << heading;
        }
    // The I-G heading is followed at once by the next heading: the block is empty.
    EXPECT_NE(text.find("Global Couplings ==\n\n== IK matrix"), std::string::npos) << text;
    // "I*" selects the four blocks of the I rows, "MB" the B columns of I and B.
    EXPECT_EQ(count_of(dump(s, "I*"), " matrix =="), 4);
    EXPECT_EQ(count_of(dump(s, "MB"), " matrix =="), 2);
    EXPECT_NE(dump(s, "T").find("== T matrix =="), std::string::npos);
}

TEST(MasterMatrixDumps, AKeptNonsymmetricCopyIsPrintedSecond) {
    // The I rows' asymmetry of 1e-4 passes while their large B couplings count in the
    // row norms and fails once the B block is cut out: SYMMETRIZE keeps the copy.
    MasterSystem s;
    s.map(1, 4, 0, 0, {{'I', u, 1}, {'I', u, 2}, {'B', u, 3}, {'B', u, 4}});
    // Entries (1,2) and (2,1) differ by 1e-4. Against a row holding 1e3 that is about 1e-7, and
    // against the entries near 1 that remain after the cut it is about 1e-4.
    s.mm.load_submatrix("IM", nodes_of({1, 2, 3, 4}),
                        element_of({{1, 1 + 1e-4, 1e3, 0}, {1, 1, 0, 1e3}, {0, 0, 0, 0}, {0, 0, 0, 0}}), u, u, 0);
    // The B rows need a diagonal of their own, since the IM load leaves them empty.
    s.mm.load_element("BM", 3, u, u, 0, 1);
    s.mm.load_element("BM", 4, u, u, 0, 1);
    s.mm.reduce(true);
    ASSERT_TRUE(s.mm.reduced);
    ASSERT_TRUE(s.mm.nonsymmetric_copy);
    const std::string text = dump(s, "**");
    const size_t symmetrized = text.find("\nSYMMETRIZED  Matrix MATRIX ** length=4\n");
    const size_t nonsymmetric = text.find("\nNONSYMMETRIC  Matrix MATRIX ** length=4\n");
    // Both headings must be found before their positions are compared, because npos would make the
    // comparison meaningless.
    ASSERT_NE(symmetrized, std::string::npos) << text;
    ASSERT_NE(nonsymmetric, std::string::npos) << text;
    EXPECT_LT(symmetrized, nonsymmetric);
    // Without SYMMETRIZE the copy is not kept.
    s.mm.clear_values();
    // Clearing the values keeps the map, so row 1 can be loaded again at once. The copy kept by
    // the first reduce must not survive the second.
    s.mm.load_element("IM", 1, u, u, 0, 1);
    s.mm.reduce(false);
    EXPECT_FALSE(s.mm.nonsymmetric_copy);
}

TEST(MasterMatrixDumps, TheRightHandSideAndTheSolutionPrintTheirBlocks) {
    MasterSystem s;
    map_small(s, 1, 1);
    // Rows 1 and 2 are I, 3 is B, 4 is G and 5 is K, so each block has something to print.
    for (int r = 1; r <= 5; ++r) s.mm.rhs[r] = r, s.mm.solution[r] = -r;
    test_support::TempFile file;
    s.mm.print_rhs(file.get(), "RHS", '*');
    s.mm.print_solution(file.get(), "uT", 'M');
    const std::string text = file.text();
    for (const char* heading : {"== I rhs ==", "== B rhs ==", "== G rhs ==", "== K rhs ==", "== uI ==", "== uB =="})
        EXPECT_EQ(count_of(text, heading), 1) << heading;
    EXPECT_EQ(count_of(text, "== uG =="), 0);
    EXPECT_NE(text.find("\nRHS *\n"), std::string::npos);
    // The labelled form names each mesh row by variable and node.
    s.mm.labelled_dumps = true;
    // A second file keeps the labelled text apart from the plain dump above.
    test_support::TempFile labelled;
    s.mm.print_rhs(labelled.get(), "RHS", '*');
    EXPECT_NE(labelled.text().find("(u.3)"), std::string::npos) << labelled.text();
    EXPECT_NE(labelled.text().find("(Global 1)"), std::string::npos) << labelled.text();
}

TEST(MasterMatrixDiagnostics, ASingularGlobalOrConstraintRowNamesItsVariableAndIndex) {
    MasterSystem s;
    map_small(s, 1, 1);
    // The trap is called directly with a row number, so no singular matrix is needed. Rows 4 and 5
    // are named by index, and row 2 by its node.
    s.mm.singular_trap(4);
    s.mm.singular_trap(5);
    s.mm.singular_trap(2);
    const std::string log = s.log.text();
    EXPECT_NE(log.find("Matrix is singular at row 4 (g.1): \n"), std::string::npos) << log;
    EXPECT_NE(log.find("Matrix is singular at row 5 (c.1): \n"), std::string::npos) << log;
    EXPECT_NE(log.find("Matrix is singular at row 2 (u.2): \n"), std::string::npos) << log;
}

TEST(MasterMatrixDiagnostics, TheDisplaysReportTheConditionAndTheEigenvalues) {
    MasterSystem s;
    s.map_interior(1);
    // A matrix of one entry has that entry as its eigenvalue, so -3 must show up in the log.
    s.mm.load_element("IM", 1, u, u, 0, -3);
    SolveWorkspace workspace;
    s.mm.show_modes(workspace, "Primary", false);
    std::string log = s.log.text();
    EXPECT_NE(log.find("SHOW_MODES Primary\n"), std::string::npos) << log;
    EXPECT_NE(log.find("LambdaR"), std::string::npos);
    EXPECT_NE(log.find("-3"), std::string::npos) << log;

    MasterSystem d;
    d.map_interior(2);
    // For the diagonal matrix with 2 and 1 the condition number is 2 / 1 = 2 and its reciprocal
    // 0.5.
    d.mm.load_element("IM", 1, u, u, 0, 2);
    d.mm.load_element("IM", 2, u, u, 0, 1);
    d.mm.show_condition(workspace, "Primary", false);
    log = d.log.text();
    EXPECT_NE(log.find("Primary Reciprocal condition number = 0.5  Primary Condition number = 2\n"),
              std::string::npos)
        << log;
    workspace.release();
}

TEST(MasterMatrixDiagnostics, EigenvaluesAreSortedByModulus) {
    SolveWorkspace w;
    w.construct(4);
    // The moduli are 3, 1, 2 and about 2.06 (the root of 4 + 0.25), so the order becomes -1, 2i, 2
    // - 0.5i, 3. Sorting by the real part alone would give the same real list except that -1, 0,
    // 2, 3 must also carry their own imaginary parts along.
    const double re[] = {3, -1, 0, 2}, im[] = {0, 0, 2, -0.5};
    for (int k = 1; k <= 4; ++k) w.real[k] = re[k - 1], w.imaginary[k] = im[k - 1];
    w.sort_eigenvalues();
    EXPECT_EQ(sparse_test::values_of(w.real), (std::vector<double>{-1, 0, 2, 3}));
    EXPECT_EQ(sparse_test::values_of(w.imaginary), (std::vector<double>{0, 2, -0.5, 0}));
    w.release();
}

}  // namespace
