/*
 * Checks matrix records stored row by row in one block, addressed from (1, 1). The block may hold
 * more rows than the shape uses: lim counts its elements, and row_limit is one more than the rows
 * it can hold. Resizing within that reserve keeps the storage, while changing the columns moves
 * elements to a new layout. Views cover a run of whole rows of another matrix and refuse whatever
 * would replace or give away the storage. Memory is charged by lim, with no spare element as in
 * the vectors.
 */
#include "baselib/containers/matrix_record.h"

#include <gtest/gtest.h>
#include <string>

#include "baselib/containers/integer_matrices.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;
using test_support::TempFile;

namespace {

int64_t memory() { return find_thread_context(-1)->memory.load(); }

// Element (i, j) = 10 i + j over the I x J block.
void number(LMatrix& m) {
    // Covers the shape only, so spare rows in the storage keep what they held.
    for (int i = 1; i <= m.rows(); ++i)
        for (int j = 1; j <= m.columns(); ++j) m(i, j) = 10 * i + j;
}

// Returns the RTException message raised by f, or an empty string if nothing was raised, while the
// captures hold back log and error output.
template <class F>
std::string raised(F f) {
    LogCapture log;
    ErrorFileCapture err;
    try {
        f();
    } catch (const RTException& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(MatrixRecord, CreateSetsLimAndTheRowLimit) {
    struct Case {
        int rows, columns, row_limit;
        int lim, ilim;
        bool storage;
    };
    // The row limit is lim / columns + 1: for 2 x 3 with room for 10 rows, lim is 30 and the limit
    // 11. Without columns there is nothing to divide by, and the limit is 0. A shape without
    // elements is still remembered, but gets no storage.
    const Case cases[] = {
        {0, 5, 0, 0, 1, false},
        {3, 0, 0, 0, 0, false},
        {2, 3, 10, 30, 11, true},
        {3, 3, 0, 9, 4, true},
    };
    for (const auto& c : cases) {
        LMatrix m;
        m.Create(c.rows, c.columns, c.row_limit);
        EXPECT_EQ(m.lim(), c.lim) << c.rows << "x" << c.columns;
        EXPECT_EQ(m.row_limit(), c.ilim) << c.rows << "x" << c.columns;
        EXPECT_EQ(m.rows(), c.rows);
        EXPECT_EQ(m.columns(), c.columns);
        EXPECT_EQ(m.storage() != nullptr, c.storage);
        for (int k = 0; k < m.lim(); ++k) EXPECT_EQ(m.storage()[k], 0);
    }
}

TEST(MatrixRecord, StorageIsChargedByLimAndCreditedOnRelease) {
    int64_t before = memory();
    {
        LMatrix m;
        m.Create(2, 3, 10);
        EXPECT_EQ(memory() - before, 30 * 4);
        EXPECT_EQ(m.owner(), 0);
        // The reserve of 10 rows is not carried over: the new block holds exactly 2 * 5 elements.
        m.Resize(2, 5, 0);   // another J reshapes: the new block is charged, the old credited
        EXPECT_EQ(memory() - before, 10 * 4);
        m.Release();
        EXPECT_EQ(memory(), before);
        EXPECT_EQ(m.rows(), 0);
        EXPECT_EQ(m.row_limit(), 0);
        // Left unreleased on purpose, for the destructor to credit at the end of the block.
        m.Create(4, 4, 0);
    }
    EXPECT_EQ(memory(), before);   // the destructor releases
}

TEST(MatrixRecord, ResizeWithinTheRowLimitKeepsStorageAndOldRows) {
    LMatrix m;
    m.Create(2, 3, 10);
    number(m);
    const int32_t* storage = m.storage();
    int64_t before = memory();
    // Ten rows of three are exactly the 30 elements reserved, so nothing is allocated.
    m.Resize(10, 3, 0);
    EXPECT_EQ(m.storage(), storage);
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(m.rows(), 10);
    EXPECT_EQ(m(10, 3), 0);
    // Dropping to one row only changes the row count; row 2 is still in the storage and returns
    // intact.
    m.Resize(1, 3, 0);
    m.Resize(2, 3, 0);
    EXPECT_EQ(m(2, 1), 21);
    EXPECT_EQ(m(2, 3), 23);
    m.Resize(11, 3, 0);   // one row beyond the storage: grows exactly to it
    EXPECT_EQ(m.lim(), 33);
    EXPECT_EQ(m.row_limit(), 12);
    EXPECT_EQ(m(2, 2), 22);
    EXPECT_EQ(m(11, 3), 0);
}

TEST(MatrixRecord, ResizeToOtherColumnsKeepsTheCommonBlock) {
    LMatrix m;
    m.Create(3, 3, 0);
    number(m);
    // With five columns each row starts at a new offset, (2, 1) moving from 3 to 5, so elements
    // are copied by row and column and the rest is zero.
    m.Resize(4, 5, 0);
    ASSERT_EQ(m.rows(), 4);
    ASSERT_EQ(m.columns(), 5);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(m(i, j), i <= 3 && j <= 3 ? 10 * i + j : 0) << i << "," << j;
    m.Reshape(2, 2, 0);
    EXPECT_EQ(m(2, 2), 22);
    EXPECT_EQ(m.lim(), 4);
}

TEST(MatrixRecord, AssignCopiesShapeAndWholeStorage) {
    LMatrix a("a");
    a.Create(2, 3, 4);
    number(a);
    // Row 4 lies outside the shape but inside the storage, and element access reaches it.
    a(4, 3) = 99;   // a spare row travels with the storage
    LMatrix b("b");
    b.assign(a);
    EXPECT_EQ(b.rows(), 2);
    EXPECT_EQ(b.columns(), 3);
    EXPECT_GE(b.row_limit(), a.row_limit());
    EXPECT_EQ(b(2, 3), 23);
    EXPECT_EQ(b(4, 3), 99);
    EXPECT_STREQ(b.name(), "b");
    // Assigning a matrix to itself must leave its contents alone.
    b.assign(b);
    EXPECT_EQ(b(1, 1), 11);
}

TEST(MatrixRecord, AssignIntoAViewNeedsItsShapeAndWritesOnlyItsRows) {
    LMatrix parent;
    parent.Create(4, 3, 0);
    parent.fill(9);
    LMatrix source;
    source.Create(2, 3, 10);   // Lim 30: far more than the view's rows
    number(source);
    LMatrix view;
    view.make_view(parent, 2, 2);
    EXPECT_TRUE(view.is_ref());
    // Copying the source's whole storage, as between owning matrices, would run past the view into
    // parent row 4. Only the two rows of the shape may be written.
    view.assign(source);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(parent(1, j), 9);
        EXPECT_EQ(parent(2, j), 10 + j);
        EXPECT_EQ(parent(3, j), 20 + j);
        EXPECT_EQ(parent(4, j), 9) << "the row after the view";
    }
    LMatrix narrow;
    narrow.Create(3, 2, 0);
    LMatrix view2;
    // The view is 3 x 2 and the source 2 x 3. Both have six elements, so comparing counts would
    // not be enough; the shapes must agree.
    view2.make_view(narrow, 1, 3);
    EXPECT_EQ(raised([&] { view2.assign(source); }), "MATRIX DIMENSION ERROR");
    view.clear_view();
    view2.clear_view();
}

TEST(MatrixRecord, ViewsRefuseReleaseReshapeResizeAndMove) {
    LMatrix parent;
    parent.Create(3, 3, 0);
    LMatrix view;
    view.make_view(parent, 1, 2);
    LMatrix other;
    other.Create(1, 1, 0);
    EXPECT_EQ(raised([&] { view.Release(); }), "Illegal LMatrix Reference Release");
    EXPECT_EQ(raised([&] { view.Reshape(2, 2, 0); }), "Illegal LMatrix Reference Reshape");
    EXPECT_EQ(raised([&] { view.Resize(2, 3, 0); }), "Illegal LMatrix Reference Resize");
    // A move is refused whether the view is the target or the source, and both matrices keep their
    // shapes.
    EXPECT_EQ(raised([&] { view.Move(other); }), "Move(reference) is illegal.");
    EXPECT_EQ(raised([&] { other.Move(view); }), "Move(reference) is illegal.");
    EXPECT_EQ(view.rows(), 2);
    EXPECT_EQ(other.rows(), 1);
    BMatrix b;
    BMatrix bview;
    b.Create(2, 2, 0);
    bview.make_view(b, 1, 1);
    // The message names the concrete matrix class, here BMatrix.
    EXPECT_EQ(raised([&] { bview.Release(); }), "Illegal BMatrix Reference Release");
    bview.clear_view();
    view.clear_view();
}

TEST(MatrixRecord, MoveTakesStorageAndLeavesTheSourceEmpty) {
    LMatrix a("a");
    a.Create(2, 2, 0);
    number(a);
    LMatrix b("b");
    b.Create(5, 5, 0);
    int64_t before = memory();
    b.Move(a);
    // The four elements taken from a were already charged and change hands without a new charge.
    EXPECT_EQ(memory() - before, -25 * 4);   // only b's own storage is credited
    EXPECT_EQ(b(2, 2), 22);
    EXPECT_EQ(b.lim(), 4);
    EXPECT_EQ(a.storage(), nullptr);
    EXPECT_EQ(a.rows(), 0);
    EXPECT_EQ(a.lim(), 0);
    EXPECT_EQ(a.row_limit(), 0);
    EXPECT_STREQ(a.name(), "a");
    EXPECT_STREQ(b.name(), "b");
    // Moving onto itself must not release the storage first.
    b.Move(b);
    EXPECT_EQ(b(1, 2), 12);
}

TEST(MatrixRecord, DiagonalRowsAndColumns) {
    LMatrix m;
    m.Create(3, 3, 0);
    // The first argument fills the off-diagonal elements, the second the diagonal. A matrix that
    // is not square is refused.
    m.set_diag(7, 1);
    EXPECT_EQ(m(1, 1), 1);
    EXPECT_EQ(m(2, 3), 7);
    LMatrix wide;
    wide.Create(2, 3, 0);
    EXPECT_EQ(raised([&] { wide.set_diag(0, 1); }), "MATRIX DIMENSION ERROR");

    LMatrix r;
    r.Create(2, 5, 0);
    number(r);
    LVector v;
    r.get_row(v, 2, 0);
    ASSERT_EQ(v.length(), 5);
    EXPECT_EQ(v[5], 25);
    // The offset leaves the five elements of row 2 in place, and the vector grows to 7 for the
    // column.
    r.get_column(v, 4, 5);   // positions 6 and 7
    ASSERT_EQ(v.length(), 7);
    EXPECT_EQ(v[6], 14);
    EXPECT_EQ(v[7], 24);
    EXPECT_EQ(v[1], 21);

    LMatrix one;
    one.Create(1, 5, 0);
    one.fill(-1);
    LVector w;
    for (int x : {1, 2, 3, 4}) w.push(x);
    // Offset 2 skips w[1] and w[2]; after 3 and 4 the vector is used up, and the remaining columns
    // become 0 instead of keeping -1.
    one.set_row(w, 1, 2);
    const int expected[] = {3, 4, 0, 0, 0};
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(one(1, j), expected[j - 1]) << j;
    r.set_column(w, 2, 3);   // one element left: row 2 of the column becomes 0
    EXPECT_EQ(r(1, 2), 4);
    EXPECT_EQ(r(2, 2), 0);
    r.fill_row(1, 5);
    EXPECT_EQ(r(1, 5), 5);
    EXPECT_EQ(r(2, 1), 21);
}

TEST(MatrixRecord, HeaderPrintsShapeAndReferenceForm) {
    TempFile file;
    LMatrix m;
    m.Create(2, 3, 10);
    m.print_header(file.get(), "m", "\n");
    LMatrix view;
    view.make_view(m, 2, 1);
    view.print_header(file.get(), "v", "");
    view.clear_view();
    // The view owns no reserve: one row of three gives Lim 3 and Ilim 2, whatever the parent has
    // left.
    EXPECT_EQ(mask_addresses(file.text()), "m(I 2,J 3,Ilim 11,Lim 30,%p)\nv/Ref/(I 1,J 3,Ilim 2,Lim 3,%p)");
}

TEST(MatrixRecord, TablePrintsBlocksOfColumns) {
    TempFile file;
    LMatrix m;
    m.Create(2, 3, 0);
    number(m);
    // Two columns per block, so column 3 gets a block of its own, with the row labels repeated and
    // a shorter rule.
    m.print_table(file.get(), "T", 3, 2);
    EXPECT_EQ(file.text(),
              "T\n"
              "          1   2\n"
              "       ========\n"
              "     1|  11  12\n"
              "     2|  21  22\n"
              "          3\n"
              "       ====\n"
              "     1|  13\n"
              "     2|  23\n");

    TempFile empty;
    LMatrix none;
    // Rows without columns print just the title, with no empty block.
    none.Create(3, 0, 0);
    none.print_table(empty.get(), "E", 3, 2);
    EXPECT_EQ(empty.text(), "E\n");

    TempFile wide;
    LMatrix w;
    w.Create(1, 25, 0);
    w.print_table(wide.get(), "W", 2, 10);
    std::string text = wide.text();
    size_t rules = 0;
    // Each block has one rule line, so the line endings after "=" count the blocks: 25 columns at
    // 10 a block give 3.
    for (size_t at = text.find("=\n"); at != std::string::npos; at = text.find("=\n", at + 1)) ++rules;
    EXPECT_EQ(rules, 3u);
    EXPECT_NE(text.find("\n        21 22 23 24 25\n"), std::string::npos);
}

TEST(MatrixRecord, PlainRowAndHexPrints) {
    TempFile file;
    LMatrix m;
    m.Create(2, 3, 0);
    number(m);
    // Three digits in a field of two: the number is printed in full and pushes the line wider. In
    // hex it fits, as ff.
    m(1, 1) = 255;
    m.print_plain(file.get(), "P", 2);
    // The row is broken after two values, and each line is labelled with its first column, 1 and
    // then 3.
    m.print_row(file.get(), 2, "R", 2, 2);
    m.print_table_hex(file.get(), "H", 2, 3);
    EXPECT_EQ(file.text(),
              "P\n"
              " 255 12 13\n"
              " 21 22 23\n"
              "\n        R[2]\n"
              "     1| 21 22\n"
              "     3| 23\n"
              "H\n"
              "         1  2  3\n"
              "       =========\n"
              "     1| ff  c  d\n"
              "     2| 15 16 17\n");
}

TEST(MatrixRecord, OversizedShapesRaiseLengthErrors) {
    LMatrix m;
    // 2^20 * 2^12 = 2^32 wraps to 0 in 32-bit arithmetic, so a limit tested on the wrapped product
    // would let it through.
    EXPECT_NE(raised([&] { m.Create(1 << 20, 1 << 12, 0); }).find("Length Error"), std::string::npos);
    // This product fits an int, yet it is still beyond the permitted size.
    EXPECT_NE(raised([&] { m.Create(1 << 28, 1, 0); }).find("Length Error"), std::string::npos);
    EXPECT_EQ(m.storage(), nullptr);
}
