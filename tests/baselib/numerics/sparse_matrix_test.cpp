// The sparse matrix record, its element access and loading, and the edge cases of its
// arithmetic, scaling and conversion as one table of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/integer_matrices.h"
#include "baselib/numerics/sparse_matrix.h"
#include "support/capture.h"
#include "support/sparse_matrices.h"

using sparse_test::raised_by;
using sparse_test::Row;
using sparse_test::row_of;
using sparse_test::rows_of;
using sparse_test::set_rows;
using sparse_test::ThreadLogCapture;
using sparse_test::vector_of;

namespace {

const Row kFullRow = {{1, 1}, {2, 2}, {3, 3}};

// A 3 x 3 matrix with every entry (i, j) = 10 i + j.
std::vector<Row> full3() { return {{{1, 11}, {2, 12}, {3, 13}}, {{1, 21}, {2, 22}, {3, 23}}, {{1, 31}, {2, 32}, {3, 33}}}; }

}  // namespace

// Each case starts from a matrix given by its rows, runs one operation and compares the
// rows that result (the operation may write what it computed into the matrix).
TEST(SparseMatrix, EdgeCasesOfTheRowOperations) {
    struct Case {
        const char* what;
        // Passed to set_rows as the column count. It need not cover the columns in start: the
        // fill_values case uses 3 with entries in column 4 to show that they are cut off.
        int ncol;
        std::vector<Row> start;
        std::function<void(SparseMatrix&)> operation;
        // Stored zeros count in this comparison: {1, 0} is an entry that must be present, while an
        // absent entry must not appear at all. In the lump_rows case the flag true sums
        // magnitudes, so 1 and -2 put 3 on the diagonal and leave a stored 0 in column 2, while
        // column 3 lies outside the block and keeps its 5.
        std::vector<Row> expected;
    };
    // The tie_rows case ties unknown 5 to -1 times unknown 2. Row 5 times -1 is added to row 2,
    // giving -3 in column 1 and -4 in column 5; the latter moves to column 2 with the same factor,
    // so (2, 2) becomes 1 + 4 = 5. Row 5 is then cleared except for the tie itself, 4 x5 + 4 x2 =
    // 0, which keeps the old diagonal 4, the value returned.
    const Case cases[] = {
        {"store inserts in column order", 5, {{}, {}, {}},
         [](SparseMatrix& m) {
             // store returns the position of the entry in its row. Column 2 goes in ahead of
             // column 5, so both calls return 1 and the earlier entry moves to position 2.
             EXPECT_EQ(m.store(3, 5, 0, 2.0), 1);
             EXPECT_EQ(m.store(3, 2, 0, 1.0), 1);
         },
         {{}, {}, {{2, 1.0}, {5, 2.0}}}},
        {"add_to on a stored zero adds in place", 3, {{{1, 0}, {3, 0}}},
         [](SparseMatrix& m) {
             // A stored zero is an ordinary entry: the sum lands in the existing second position
             // and no duplicate of column 3 is inserted.
             SparseEntry e = m.add_to(1, 3, 0, 4);
             EXPECT_EQ(e.position, 2);
             EXPECT_EQ(e.value, 4);
         },
         {{{1, 0}, {3, 4}}}},
        {"store below row or column 1 does nothing", 4, {{{2, 1}}},
         [](SparseMatrix& m) {
             // Positions count from 1, so a returned 0 means that nothing was stored. An index
             // below 1 is ignored quietly, unlike a row above the row count, which raises.
             EXPECT_EQ(m.store(0, 4, 0, 1.0), 0);
             EXPECT_EQ(m.store(1, 0, 0, 1.0), 0);
         },
         {{{2, 1}}}},
        {"scale_entry leaves an absent entry absent", 3, {{{2, 3}}},
         [](SparseMatrix& m) {
             // Position 0 reports the missing entry; scaling must not create one, since 0 times 5
             // would only add a stored zero.
             EXPECT_EQ(m.scale_entry(1, 1, 0, 5).position, 0);
             EXPECT_EQ(m.scale_entry(1, 2, 0, 5).value, 15);
         },
         {{{2, 15}}}},
        {"tie_rows(2, 5, -1)", 7, {{}, {{2, 1}}, {}, {}, {{1, 3}, {5, 4}, {7, 0}}},
         [](SparseMatrix& m) { EXPECT_EQ(m.tie_rows(2, 5, -1.0), 4); },
         {{}, {{1, -3}, {2, 5}}, {}, {}, {{1, 0}, {2, 4}, {5, 4}, {7, 0}}}},
        {"tie_rows with a row beyond nrow does nothing", 2, {{{1, 1}}},
         [](SparseMatrix& m) { EXPECT_EQ(m.tie_rows(1, 2, 1.0), 0); }, {{{1, 1}}}},
        {"fill_values cuts each row at ncol", 3, {{{1, 5}, {3, 6}, {4, 7}}, {{4, 1}}},
         [](SparseMatrix& m) { m.fill_values(0); }, {{{1, 0}, {3, 0}}, {}}},
        {"set_unit_row_column(2, 1)", 3, full3(), [](SparseMatrix& m) { m.set_unit_row_column(2, 1.0); },
         {{{1, 11}, {3, 13}}, {{2, 1}}, {{1, 31}, {3, 33}}}},
        {"set_column stores a 0 over an existing entry and creates none", 2, {{{2, 5}}, {{1, 1}}, {}},
         [](SparseMatrix& m) { m.set_column(vector_of({0, 0, 7}), 2); }, {{{2, 0}}, {{1, 1}}, {{2, 7}}}},
        {"lump_rows(2) sums the leading block into the diagonal", 3, {{{1, 1}, {2, -2}, {3, 5}}, {{1, 4}, {3, 1}}},
         [](SparseMatrix& m) { m.lump_rows(2, true); }, {{{1, 3}, {2, 0}, {3, 5}}, {{1, 0}, {3, 1}}}},
        {"keep_diagonal(2) keeps the diagonal or a 0", 3, {{{1, 1}, {2, 2}}, {{1, 4}, {3, 1}}, {{3, 9}}},
         [](SparseMatrix& m) { m.keep_diagonal(2); }, {{{1, 1}}, {{2, 0}}, {{3, 9}}}},
        {"mirror_lower completes the upper triangle", 3, {{{1, 1}}, {{1, 2}, {2, 3}}, {{1, 4}, {2, 5}, {3, 6}}},
         [](SparseMatrix& m) { m.mirror_lower(); },
         {{{1, 1}, {2, 2}, {3, 4}}, {{1, 2}, {2, 3}, {3, 5}}, {{1, 4}, {2, 5}, {3, 6}}}},
        {"compressed rows with an empty row, round trip without stored zeros", 3,
         {{{1, 1}, {3, 0}}, {}, {{2, 2}, {3, 3}}},
         [](SparseMatrix& m) {
             DVector values;
             LVector columns, starts;
             m.to_compressed_rows(values, columns, starts);
             // Starts count from 1 and have one element more than there are rows. Row 1
             // contributes one entry because its stored zero is left out, the empty row 2 repeats
             // the start 2, and the final 4 is one past the third entry.
             EXPECT_EQ(std::vector<int>(starts.begin(), starts.end()), (std::vector<int>{1, 2, 2, 4}));
             m.from_compressed_rows(values, columns, starts);
         },
         {{{1, 1}}, {}, {{2, 2}, {3, 3}}}},
        {"from_compressed_rows empties the rows it reuses", 3, {{{1, 9}}, {{2, 9}}},
         [](SparseMatrix& m) {
             LVector columns, starts;
             columns.push(2);
             // Row 1 owns entry 1 and row 2, with equal starts, owns none. Its old entry (2, 2) =
             // 9 must therefore disappear, not survive from the earlier contents.
             starts.push(1), starts.push(2), starts.push(2);
             m.from_compressed_rows(vector_of({5}), columns, starts);
         },
         {{{2, 5}}, {}}},
        {"add merges rows", 4, {{{2, 5}, {4, 5}}},
         [](SparseMatrix& m) {
             SparseMatrix other;
             set_rows(other, 4, {{{1, 1}, {4, 1}}});
             // Both ranges 0 take in the whole matrix. Column 1 is inserted ahead of the existing
             // entries, and column 4, present on both sides, becomes 5 + 1 = 6.
             m.add(other, 0, 0);
         },
         {{{1, 1}, {2, 5}, {4, 6}}}},
        {"add keeps the source pairs past the destination's end", 6, {{{1, 1}}},
         [](SparseMatrix& m) {
             SparseMatrix other;
             set_rows(other, 6, {{{4, 2}, {6, 3}}});
             // The destination row runs out at column 1 while the source still holds columns 4 and
             // 6. These have to be appended with the weight applied: 2 times 2 and 3 times 2.
             m.addw(other, 0, 0, 2);
         },
         {{{1, 1}, {4, 4}, {6, 6}}}},
        {"sub subtracts", 3, {{{1, 1}, {3, 1}}},
         [](SparseMatrix& m) {
             SparseMatrix other;
             set_rows(other, 3, {{{2, 2}, {3, 4}}});
             // A column only the other matrix has enters with its sign turned, 0 - 2 = -2; the
             // shared column 3 gives 1 - 4 = -3.
             m.sub(other, 0, 0);
         },
         {{{1, 1}, {2, -2}, {3, -3}}}},
        {"rsub gives other minus this", 3, {{{1, 2}, {3, 4}}},
         [](SparseMatrix& m) {
             SparseMatrix other;
             set_rows(other, 3, {{{3, 1}}});
             // Here the entries found only in this matrix change sign, so column 1 goes from 2 to
             // -2 although the other matrix has nothing there; column 3 gives 1 - 4 = -3.
             m.rsub(other, 0, 0);
         },
         {{{1, -2}, {3, -3}}}},
        {"add with an explicit range merges without a size check", 2, {{{1, 1}}, {{2, 1}}},
         [](SparseMatrix& m) {
             SparseMatrix other;
             set_rows(other, 2, {{{1, 1}}});
             // The other matrix has one row against two here. Naming row 1 as the range makes that
             // acceptable, and row 2 stays as it was.
             m.add(other, 1, 1);
         },
         {{{1, 2}}, {{2, 1}}}},
        {"extract_block(dest, 2, 2, 2, 2) moves the block out", 3, full3(),
         [](SparseMatrix& m) {
             SparseMatrix dest;
             // The arguments are first row, first column, number of rows and number of columns.
             // The block is renumbered from 1 in dest, so (2, 2) = 22 arrives as (1, 1), and its
             // entries are taken out of m.
             m.extract_block(dest, 2, 2, 2, 2);
             EXPECT_EQ(rows_of(dest), (std::vector<Row>{{{1, 22}, {2, 23}}, {{1, 32}, {2, 33}}}));
         },
         {{{1, 11}, {2, 12}, {3, 13}}, {{1, 21}}, {{1, 31}}}},
        {"extract_block_copy leaves the source as it was", 3, full3(),
         [](SparseMatrix& m) {
             SparseMatrix dest;
             // Two rows and one column starting at (1, 3): the arguments differ from one another
             // here, which fixes their order.
             m.extract_block_copy(dest, 1, 3, 2, 1);
             EXPECT_EQ(rows_of(dest), (std::vector<Row>{{{1, 13}}, {{1, 23}}}));
         },
         full3()},
        {"extract_block into the matrix itself keeps the block", 3, full3(),
         [](SparseMatrix& m) { m.extract_block(m, 3, 1, 1, 2); }, {{{1, 31}, {2, 32}}}},
        {"to_dense holds the transpose, to_dense_rows the matrix, parts 2 the diagonal", 2, {{{2, 5}}, {}},
         [](SparseMatrix& m) {
             DMatrix d;
             m.to_dense(d, 0);
             // The entry (1, 2) = 5 shows up at d(2, 1) here and at d(1, 2) after to_dense_rows.
             // The same d is used for all three conversions, so each must also clear what the one
             // before left in it.
             EXPECT_EQ(d(2, 1), 5);
             EXPECT_EQ(d(1, 2), 0);
             m.to_dense_rows(d, 0);
             EXPECT_EQ(d(1, 2), 5);
             EXPECT_EQ(d(2, 1), 0);
             // The matrix stores nothing on its diagonal, so the 5 must not appear and d is all
             // zeros, still 2 x 2.
             m.to_dense(d, 2);
             EXPECT_EQ(d(2, 1), 0);
             EXPECT_EQ(d.rows(), 2);
             EXPECT_EQ(d.columns(), 2);
         },
         {{{2, 5}}, {}}},
        {"set_identity(3)", 1, {{{1, 5}}}, [](SparseMatrix& m) { m.set_identity(3); }, {{{1, 1}}, {{2, 1}}, {{3, 1}}}},
        {"transpose_of a 2 x 3 matrix", 3, {{{1, 1}, {3, 2}}, {{2, 3}, {3, 4}}},
         [](SparseMatrix& m) {
             // Source and destination are the same matrix, so the source entries must not be lost
             // before they are read. The 2 x 3 shape turns into three rows and two columns.
             m.transpose_of(m);
             EXPECT_EQ(m.ncol(), 2);
         },
         {{{1, 1}}, {{2, 3}}, {{1, 2}, {2, 4}}}},
        {"set_transpose of a square matrix into itself", 2, {{{1, 1}, {2, 2}}, {{2, 3}}},
         [](SparseMatrix& m) { m.set_transpose(m); }, {{{1, 1}}, {{1, 2}, {2, 3}}}},
        {"drop_small keeps order", 4, {{{1, 1}, {2, 1e-9}, {3, -2}, {4, 0}}},
         [](SparseMatrix& m) { m.drop_small(1e-6); }, {{{1, 1}, {3, -2}}}},
        {"symmetrize averages the mirrors", 2, {{{1, 1}, {2, 2}}, {{1, 4}}},
         [](SparseMatrix& m) { m.symmetrize(); }, {{{1, 1}, {2, 3}}, {{1, 3}}}},
        {"multiply_matrix stores no computed zero", 2, {{{1, 1}, {2, 1}}, {{1, 1}, {2, 2}}},
         [](SparseMatrix& m) {
             SparseMatrix b;
             set_rows(b, 2, {{{1, 1}}, {{1, -1}, {2, 1}}});
             ThreadLogCapture log;
             // The left factor is also the destination, so the product must not overwrite rows it
             // still reads. Entry (1, 1) is 1 * 1 + 1 * (-1) = 0 and is left out; row 2 gives 1 -
             // 2 = -1 and 2 * 1 = 2.
             m.multiply_matrix(m, b);
             EXPECT_EQ(log.text(), "MM(1,2)\n");
         },
         {{{2, 1}}, {{1, -1}, {2, 2}}}},
    };
    for (const auto& c : cases) {
        SparseMatrix m;
        set_rows(m, c.ncol, c.start);
        c.operation(m);
        // The rows are read after the operation, so for the cases that only read m this also
        // checks that it was left alone.
        EXPECT_EQ(rows_of(m), c.expected) << c.what;
    }
}

TEST(SparseMatrix, LifecycleAndSizing) {
    SparseMatrix empty;
    EXPECT_EQ(empty.nrow(), 0);
    EXPECT_FALSE(empty.has_rows());
    // Releasing a matrix that has no rows is allowed and leaves it empty.
    empty.release();
    EXPECT_EQ(empty.nrow(), 0);
    EXPECT_EQ(empty.row_capacity(), 0);

    SparseMatrix m;
    m.resize1(5, 5, -1);
    m.store(4, 1, 0, 4.0);
    m.store(5, 2, 0, 5.0);
    // Shrinking lowers the row count only. The capacity stays 5 and rows 4 and 5 keep their
    // entries, which come back when the count is raised again; code that needs them empty has to
    // clear them itself.
    m.resize1(3, 3, -1);
    EXPECT_EQ(m.row_capacity(), 5);
    EXPECT_EQ(m.nrow(), 3);
    m.resize1(5, 5, -1);
    EXPECT_EQ(row_of(m, 4), (Row{{1, 4.0}}));
    EXPECT_EQ(row_of(m, 5), (Row{{2, 5.0}}));

    m.cross_index();
    EXPECT_TRUE(m.cross_ready());
    // Eight rows exceed the capacity of 5, and growing the row array drops the cross index, so it
    // has to be built again before use.
    m.resize1(8, 8, -1);
    EXPECT_FALSE(m.cross_ready());
    m.cross_index();
    // release discards the index as well, yet the column count and the digits setting survive it.
    m.release();
    EXPECT_FALSE(m.cross_ready());
    EXPECT_EQ(m.ncol(), 8);
    EXPECT_EQ(m.digits(), 10);

    SparseMatrix sized(3, 4, 10);
    EXPECT_EQ(sized.row_capacity(), 10);
    // The type of the third argument selects the constructor: an int such as 10 above is a row
    // capacity, a uint64_t is a tag. With a tag the capacity is simply the row count, 3.
    SparseMatrix tagged(3, 4, uint64_t{77});
    EXPECT_EQ(tagged.row_capacity(), 3);
    EXPECT_EQ(tagged.tag(), 77u);
    // The capacity is part of the shape: 10 is carried over, not reduced to the 3 rows in use.
    SparseMatrix shaped(sized, SparseMatrix::shape_only);
    EXPECT_EQ(shaped.nrow(), 3);
    EXPECT_EQ(shaped.ncol(), 4);
    EXPECT_EQ(shaped.row_capacity(), 10);
}

TEST(SparseMatrix, RowArrayIsChargedToTheThread) {
    ThreadContext* context = find_thread_context(-1);
    int64_t before = context->memory.load();
    {
        SparseMatrix m(1000, 1000, 0);
        // The array for 1000 rows holds at least 1001 row records. The check is a lower bound, so
        // further charges made while building the matrix do not disturb it.
        EXPECT_GE(context->memory.load() - before, int64_t{1001} * int64_t{sizeof(LDVector)});
        m.resize1(3000, 3000, -1);
        // Growing the array and building the index must also be charged and given back in equal
        // amounts, or the balance after the block would be off.
        m.cross_index();
    }
    // The matrix was destroyed at the end of the block, so the counter must be back at exactly its
    // starting value.
    EXPECT_EQ(context->memory.load(), before);
}

// A matrix whose hooks count their calls, deleted through a base pointer.
TEST(SparseMatrix, DerivedHooksAndVirtualDestructor) {
    // Deleting a derived object through a base pointer is undefined behaviour in C++ without a
    // virtual destructor, so this is settled at compile time before the test does it.
    static_assert(std::has_virtual_destructor_v<SparseMatrix>);
    struct Counting : SparseMatrix {
        explicit Counting(int* destroyed) : destroyed_(destroyed) {}
        ~Counting() override { ++*destroyed_; }
        void check_in() override { ++check_ins; }
        int check_ins = 0;
        // Points to a counter outside the object, since a member could not be read after the
        // destructor has run.
        int* destroyed_;
    };
    int destroyed = 0;
    std::unique_ptr<SparseMatrix> base = std::make_unique<Counting>(&destroyed);
    // Only a reference to the object that base owns: check_ins must be read before base.reset(),
    // after which the reference dangles.
    Counting& counting = static_cast<Counting&>(*base);

    // 4096 single-equation nodes, each its own only neighbour: one check-in.
    const int nodes = 4096;
    SparseMatrix graph;
    graph.resize1(nodes, nodes, -1);
    for (int i = 1; i <= nodes; ++i) graph.store(i, i, 0, 1);
    LVector2 maps;
    NVector sizes, equations(nodes);
    equations.fill(1);
    LMatrix variables;
    variables.Create(nodes, 1, 0);
    for (int i = 1; i <= nodes; ++i) variables(i, 1) = 1;
    // The empty order list and the 0 spare places are the plain form of the call; the hook is
    // reached through the base pointer, which shows that the builder calls it virtually.
    base->build_node_structure(maps, sizes, graph, LVector(), variables, equations, 0);
    EXPECT_EQ(counting.check_ins, 1);
    base.reset();
    EXPECT_EQ(destroyed, 1);

    SparseMatrix plain;
    // Without overrides the hooks are inert: progress starts with 0 and no stop is ever requested,
    // so a plain matrix runs uninterrupted.
    EXPECT_EQ(plain.progress_start("Factoring", 10), 0);
    EXPECT_FALSE(plain.stop_requested());
}

// Three nodes in a chain 1 - 2 - 3 with 2, 1 and 2 equations, taken in the order 3, 1, 2.
TEST(SparseMatrix, NodeStructure) {
    SparseMatrix graph;
    // Rows and columns here are positions in the order, not node numbers. Node 2, the middle of
    // the chain, sits at position 3, so positions 1 and 2 each connect to 3 but not to each other.
    set_rows(graph, 3, {{{1, 1}, {3, 1}}, {{2, 1}, {3, 1}}, {{1, 1}, {2, 1}, {3, 1}}});   // positions
    LVector order;
    order.push3(3, 1, 2);
    NVector equations(3);
    equations[1] = 2, equations[2] = 1, equations[3] = 2;
    // variables(node, k) names the variable of the node's k-th equation, and maps[variable][node]
    // later gives the row of that equation.
    LMatrix variables;
    variables.Create(3, 2, 0);
    variables(1, 1) = 1, variables(1, 2) = 2;   // node 1: u, v
    variables(2, 1) = 1;                        // node 2: u
    variables(3, 1) = 1, variables(3, 2) = 2;   // node 3: u, v
    LVector2 maps;
    NVector sizes;
    SparseMatrix m;
    // The final 2 reserves room: two empty rows and columns after the 5 equations, hence 7 x 7,
    // and two spare places in a row's entry list.
    m.build_node_structure(maps, sizes, graph, order, variables, equations, 2);

    // Positions 1, 2, 3 hold nodes 3, 1, 2: rows 1-2, 3-4 and 5.
    EXPECT_EQ(std::vector<int>(sizes.begin(), sizes.end()), (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(m.nrow(), 7);
    EXPECT_EQ(m.ncol(), 7);
    // Row 1 belongs to node 3. It couples with that node's own rows 1 and 2 and with row 5 of node
    // 2, not with rows 3 and 4 of node 1. The entries are stored as zeros, giving the pattern to
    // be filled later.
    EXPECT_EQ(row_of(m, 1), (Row{{1, 0}, {2, 0}, {5, 0}}));
    EXPECT_EQ(row_of(m, 4), (Row{{3, 0}, {4, 0}, {5, 0}}));
    EXPECT_EQ(row_of(m, 5), (Row{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
    EXPECT_TRUE(row_of(m, 6).empty());
    EXPECT_TRUE(row_of(m, 7).empty());
    EXPECT_EQ(m.row(1).capacity(), 3 + 2);
    EXPECT_EQ(maps[1][3], 1);   // u at node 3
    EXPECT_EQ(maps[2][3], 2);   // v at node 3
    // Node 1 is second in the order, so its equations follow the two of node 3 and start at row 3.
    EXPECT_EQ(maps[1][1], 3);
    EXPECT_EQ(maps[2][1], 4);
    EXPECT_EQ(maps[1][2], 5);
}

TEST(SparseMatrix, LookupsByBisectionAndHint) {
    SparseMatrix m(1, 40, 0);
    for (int c = 2; c <= 30; c += 2) m.store(1, c, 0, c * 1.5);
    for (int c = 2; c <= 30; c += 2) EXPECT_EQ(m.get(1, c), c * 1.5) << c;
    // Column 7 falls between entries, column 31 lies past the last one and row 2 is above the row
    // count. Reading gives 0 for each, whereas store raises for such a row.
    EXPECT_EQ(m.get(1, 7), 0);
    EXPECT_EQ(m.get(1, 31), 0);
    EXPECT_EQ(m.get(2, 2), 0);
    double value = -1;
    // Column 8 is the fourth entry, after 2, 4 and 6, and holds 8 * 1.5 = 12.
    EXPECT_EQ(m.find(1, 8, value), 4);
    EXPECT_EQ(value, 12);
    // A failed search returns position 0 and overwrites value with 0, so the 12 from the call
    // before does not linger.
    EXPECT_EQ(m.find(1, 9, value), 0);
    EXPECT_EQ(value, 0);
    // A run of increasing columns, each from the previous position.
    SparseMatrix h(1, 40, 0);
    int hint = 0;
    // Each store gets the position returned by the previous one as its starting point. With
    // increasing columns every entry is appended, so the last position equals the number of
    // entries, 20.
    for (int c = 1; c <= 20; ++c) hint = h.store(1, c, hint, c);
    EXPECT_EQ(hint, 20);
    EXPECT_EQ(h.add_to(1, 5, 0, 1).value, 6);
}

TEST(SparseMatrix, ColumnsDiagonalAndSigns) {
    SparseMatrix m;
    set_rows(m, 3, {{{1, 2}, {3, 1}}, {{2, 0}}, {{1, -1}, {3, 4}}});
    DVector d;
    // The diagonal has one value per row; the stored 0 of row 2 is passed on as 0.
    m.diagonal(d);
    EXPECT_EQ(sparse_test::values_of(d), (std::vector<double>{2, 0, 4}));
    DVector column;
    EXPECT_TRUE(m.get_column(column, 1));
    EXPECT_EQ(sparse_test::values_of(column), (std::vector<double>{2, 0, -1}));
    // Column 2 has a single stored entry, but its value is 0. The result tells whether the column
    // holds a nonzero value, not whether it has entries.
    EXPECT_FALSE(m.get_column(column, 2));
    m.negate_row(2);
    // Turning the sign of the stored 0 gives -0.0, which compares equal to 0, so only the sign bit
    // can show that the entry was reached.
    EXPECT_TRUE(std::signbit(m.get(2, 2)));
    m.negate();
    EXPECT_EQ(row_of(m, 3), (Row{{1, 1}, {3, -4}}));
}

TEST(SparseMatrix, MappedLoadsAndNodeBlocks) {
    SparseMatrix m;
    set_rows(m, 4, {{{1, 0}, {2, 0}, {4, 0}}});
    LVector columns;
    // The list pairs with the values by place and need not be sorted: 2 is added at column 4 and 3
    // at column 1. Both columns must already exist in the row.
    columns.push2(4, 1);
    m.Load_Mapped_Row(1, columns, vector_of({2, 3}));
    EXPECT_EQ(row_of(m, 1), (Row{{1, 3}, {2, 0}, {4, 2}}));

    // A column one past the row's last column: the search stops at the last entry.
    ThreadLogCapture log;
    LVector past;
    past.push(5);
    EXPECT_EQ(raised_by([&] { m.Load_Mapped_Row(1, past, vector_of({1})); }), "MISSING ELEMENT in Load_Mapped_Row");
    // The message gives the position where the search ended, 3, with the column there, 4, followed
    // by the row's columns.
    EXPECT_NE(log.text().find("LIST=3, JROW[LIST]=4  JROW:\n 1 2 4\n"), std::string::npos) << log.text();
    LVector between;
    // Column 3 would lie between the stored 2 and 4. A gap inside the row is refused in the same
    // way as a column past its end.
    between.push(3);
    EXPECT_EQ(raised_by([&] { m.Load_Mapped_Row(1, between, vector_of({1})); }),
              "MISSING ELEMENT in Load_Mapped_Row");
    // The matrix has one row, so the row number is rejected before the column list matters.
    EXPECT_EQ(raised_by([&] { m.Load_Mapped_Row(2, between, vector_of({1})); }), "BAD MATRIX MAP ROW");

    // Node blocks: local rows and columns through the block maps.
    SparseMatrix global(4, 4, 0);
    LVector2 maps;
    maps.Resize(2, 0);
    // maps[block] lists the global index of each local one: local 1 and 2 of block 1 are global 3
    // and 1, and those of block 2 are global 4 and 2.
    maps[1].push2(3, 1);
    maps[2].push2(4, 2);
    SparseMatrix element;
    set_rows(element, 2, {{{1, 1}, {2, 2}}, {{2, 3}}});
    global.store_node_block(maps, 1, 2, element);
    // Adding the element just stored doubles it. Local (1, 1) = 1 maps to (3, 4) and ends as 2,
    // local (1, 2) = 2 maps to (3, 2) and ends as 4, and local (2, 2) = 3 maps to (1, 2) and ends
    // as 6.
    global.add_node_block(maps, 1, 2, element);
    EXPECT_EQ(row_of(global, 3), (Row{{2, 4}, {4, 2}}));
    EXPECT_EQ(row_of(global, 1), (Row{{2, 6}}));

    struct Failure {
        int block_row, block_column;
        std::vector<Row> element;
        const char* message;
    };
    // With two blocks of two local indices each, every case puts exactly one of the four indices
    // at 3, so each range check is reached on its own.
    const Failure failures[] = {
        {3, 1, {{{1, 1}}}, "BLOCK ROW RANGE"},
        {1, 3, {{{1, 1}}}, "BLOCK COLUMN RANGE"},
        {1, 2, {{{3, 1}}}, "NODE COLUMN RANGE"},
        {1, 2, {{}, {}, {{1, 1}}}, "NODE ROW RANGE"},
    };
    for (const auto& f : failures) {
        SparseMatrix e;
        set_rows(e, 3, f.element);
        EXPECT_EQ(raised_by([&] { global.add_node_block(maps, f.block_row, f.block_column, e); }), f.message);
    }
}

TEST(SparseMatrix, StoreAboveTheRowCountIsRefused) {
    SparseMatrix m(2, 2, 0);
    EXPECT_EQ(raised_by([&] { m.store(3, 1, 0, 1.0); }), "BAD MATRIX MAP ROW");
    EXPECT_EQ(raised_by([&] { m.add_to(3, 1, 0, 1.0); }), "BAD MATRIX MAP ROW");
    EXPECT_EQ(raised_by([&] { m.scale_entry(3, 1, 0, 1.0); }), "BAD MATRIX MAP ROW");
    // The refused calls must leave the existing rows without entries.
    EXPECT_TRUE(row_of(m, 1).empty());
}

TEST(SparseMatrix, TransposeOfANonSquareMatrixIsRefusedBySetTranspose) {
    SparseMatrix source, target;
    set_rows(source, 3, {{{3, 1}}, {{1, 2}}});
    set_rows(target, 1, {{{1, 9}}});
    EXPECT_EQ(raised_by([&] { target.set_transpose(source); }), "MATRIX SIZE MISMATCH");
    // The size check comes before the target is touched, so its old entry is still there.
    EXPECT_EQ(rows_of(target), (std::vector<Row>{{{1, 9}}}));
    SparseMatrix general;
    general.transpose_of(source);
    // The 2 x 3 source becomes three rows. Column 2 of the source was empty, so row 2 is present
    // but has no entries.
    EXPECT_EQ(rows_of(general), (std::vector<Row>{{{2, 2}}, {}, {{1, 1}}}));
}

TEST(SparseMatrix, SingularBlockMessage) {
    // The range in the text follows from the other two arguments: it runs from 33 + 1 = 34 to 33 +
    // 3 = 36, so the second is the number of equations ahead of the block.
    EXPECT_EQ(raised_by([] { throw_singular_block(17, 33, 3); }),
              "The Linear System Solver has encountered\n a Singular Diagonal Block at Node Row 17 (34-36).\n"
              "An equation has collapsed to 0=0\n");
}

// The solvers keep what they build from a matrix while its stamp stays, so every way of
// writing a matrix must move the stamp, and reading it must not (or nothing is reused).
TEST(SparseMatrix, TheStampMovesWithEveryWriteAndOnlyThen) {
    // A symmetric matrix with 4 on the diagonal and -1 beside it. The symmetry test below relies
    // on the mirrored values, and the incomplete factorizations on the dominant diagonal. Entries
    // (1, 3) and (3, 1) are absent, so some operations have to insert.
    const std::vector<Row> start = {{{1, 4}, {2, -1}}, {{1, -1}, {2, 4}, {3, -1}}, {{2, -1}, {3, 4}}};
    SparseMatrix other;
    set_rows(other, 3, start);
    LVector columns;
    columns.push2(1, 3);
    DMatrix block;
    block.Create(2, 2, 0);
    block(1, 1) = 1;
    const DVector scale = vector_of({2, 3, 4});
    struct Case {
        const char* what;
        std::function<void(SparseMatrix&)> operation;
        // True if the operation must move the stamp of the matrix passed to it, false if the stamp
        // must stay.
        bool writes;
    };
    const Case cases[] = {
        {"store", [](SparseMatrix& m) { m.store(1, 3, 0, 1.0); }, true},
        {"add_to", [](SparseMatrix& m) { m.add_to(2, 2, 0, 1.0); }, true},
        {"scale_entry", [](SparseMatrix& m) { m.scale_entry(2, 2, 0, 2.0); }, true},
        {"set_unit_row", [](SparseMatrix& m) { m.set_unit_row(2, 1.0); }, true},
        {"fill_values", [](SparseMatrix& m) { m.fill_values(0); }, true},
        {"empty_rows", [](SparseMatrix& m) { m.empty_rows(); }, true},
        {"negate", [](SparseMatrix& m) { m.negate(); }, true},
        {"lump_rows", [](SparseMatrix& m) { m.lump_rows(3, false); }, true},
        {"tie_rows", [](SparseMatrix& m) { m.tie_rows(1, 3, 1.0); }, true},
        {"set_column", [&](SparseMatrix& m) { m.set_column(scale, 3); }, true},
        {"the writable row", [](SparseMatrix& m) { m.row(1).second(1) = 5; }, true},
        {"load_submatrix", [&](SparseMatrix& m) { m.load_submatrix(columns, columns, block); }, true},
        {"copy_rows", [&](SparseMatrix& m) { m.copy_rows(other, 0, 0); }, true},
        {"add", [&](SparseMatrix& m) { m.add(other, 0, 0); }, true},
        {"rsub", [&](SparseMatrix& m) { m.rsub(other, 0, 0); }, true},
        {"the pool's copy", [&](SparseMatrix& m) { m.copy_scaled(other, 2, nullptr); }, true},
        {"multiply_matrix", [&](SparseMatrix& m) { m.multiply_matrix(other, other); }, true},
        {"row scaling", [&](SparseMatrix& m) { m.row_scale_range(scale, 0, 0, 0, 0); }, true},
        {"column scaling", [&](SparseMatrix& m) { m.column_scale(scale, 0, 0, 0, 0); }, true},
        {"symmetrize", [](SparseMatrix& m) { m.symmetrize(); }, true},
        {"drop_small", [](SparseMatrix& m) { m.drop_small(2); }, true},
        {"set_transpose", [&](SparseMatrix& m) { m.set_transpose(other); }, true},
        {"keep_diagonal", [](SparseMatrix& m) { m.keep_diagonal(3); }, true},
        {"factor in place", [](SparseMatrix& m) { m.ic_factor_in_place(0); }, true},
        {"resize1 to more rows", [](SparseMatrix& m) { m.resize1(4, 4, -1); }, true},
        {"release", [](SparseMatrix& m) { m.release(); }, true},
        {"resize1 to the same counts", [](SparseMatrix& m) { m.resize1(3, 3, 10); }, false},
        {"get, find and the read-only row", [](SparseMatrix& m) {
             double v = 0;
             m.find(2, 3, v);
             // std::as_const selects the read-only overload of row; the plain call on a non-const
             // matrix is the writable one, listed above among the writes. The sum is 4 from (2, 2)
             // plus 2 entries in row 1.
             EXPECT_EQ(m.get(2, 2) + std::as_const(m).row(1).count(), 6);
         }, false},
        {"products", [&](SparseMatrix& m) {
             DVector y;
             m.multiply(y, scale);
             m.multiply_transpose(y, scale);
         }, false},
        {"symmetry test, cross index and column norm", [](SparseMatrix& m) {
             EXPECT_EQ(m.check_symmetry(1, 0, 1e-6), 1);
             // Building the index fills storage inside m but changes no entry, so it must not look
             // like a write.
             m.cross_index();
             EXPECT_EQ(m.column_norm(2, 0, 0, 0), 4);
         }, false},
        {"a copy or factor of it taken elsewhere", [&](SparseMatrix& m) {
             SparseMatrix copy, factor, block_of;
             copy.copy_rows(m, 0, 0);
             factor.ic_factor(m, 0);
             // The copying variant is essential here: extract_block would take the entries out of
             // m and so write it.
             m.extract_block_copy(block_of, 1, 1, 2, 2);
         }, false},
    };
    for (const Case& c : cases) {
        SparseMatrix m;
        set_rows(m, 3, start);
        const uint64_t before = m.stamp();
        // Asking for the stamp twice shows that reading it does not itself move it, without which
        // the comparisons below would prove nothing.
        EXPECT_EQ(m.stamp(), before) << c.what;
        c.operation(m);
        if (c.writes)
            EXPECT_NE(m.stamp(), before) << c.what;
        else
            EXPECT_EQ(m.stamp(), before) << c.what;
    }
    // Load_Mapped_Block adds to existing entries only: on a full pattern it writes.
    SparseMatrix full;
    // The columns 1 and 3 need entries at (1, 3) and (3, 1), which start lacks; that is why this
    // call is not among the cases above.
    set_rows(full, 3, full3());
    const uint64_t before = full.stamp();
    full.Load_Mapped_Block(columns, block);
    EXPECT_NE(full.stamp(), before);
}

// The matrices an operation writes besides this one move too, and no two matrices, nor a
// matrix made where another was destroyed, share a stamp.
TEST(SparseMatrix, StampsOfOtherMatricesWrittenAndOfNewOnes) {
    SparseMatrix m, dest, part;
    set_rows(m, 3, full3());
    set_rows(dest, 2, {{{1, 1}}});
    const uint64_t dest_before = dest.stamp();
    // m is only read; the matrix written is dest, whose stamp must move although the call is made
    // on m.
    m.extract_block_copy(dest, 1, 1, 2, 2);
    EXPECT_NE(dest.stamp(), dest_before);
    const uint64_t part_before = part.stamp(), m_before = m.stamp();
    // Both matrices change here: m is overwritten with the symmetric part and part receives the
    // rest.
    m.split_symmetric(part);
    EXPECT_NE(part.stamp(), part_before);
    EXPECT_NE(m.stamp(), m_before);

    std::vector<uint64_t> seen = {m.stamp(), dest.stamp(), part.stamp()};
    for (int k = 0; k < 3; ++k) {
        // Each matrix is destroyed at the end of its turn, so the next may be given the same
        // address. Its stamp stays in the list, and a stamp derived from the address or from the
        // equal contents would be caught as a repeat.
        auto fresh = std::make_unique<SparseMatrix>();
        set_rows(*fresh, 3, full3());
        for (uint64_t s : seen) EXPECT_NE(fresh->stamp(), s);
        seen.push_back(fresh->stamp());
    }
}
