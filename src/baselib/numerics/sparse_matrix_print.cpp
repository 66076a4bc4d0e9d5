// SparseMatrix: the debug prints that the solver stages write into a job's debug files:
// entries by row (plain, or named by variable and node), dense tables of a column range,
// the sparsity pattern as lists and character maps, and the fill summary. A matrix
// without rows prints its title only; file errors are ignored.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/number_text.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"

namespace {

// The characters of the maps: a count k shows as character k; larger counts as the last.
constexpr char kMapCharacters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// sizeof counts the terminating NUL, so the last index is two less: 62 characters give sizeof 63
// and index 61, the 'Z'.
constexpr int kMapLast = static_cast<int>(sizeof(kMapCharacters)) - 2;
// Row prints put this many entries on a line; runs of empty rows break after this many dots.
constexpr int kEntriesPerLine = 5;
constexpr int kDotsPerLine = 100;
constexpr int kColumnsPerPatternLine = 10;
// The pattern and band maps aim at lines of about this many characters.
constexpr int kMapWidth = 120;

// Counts must not be negative, as only the upper end is clamped: 9 gives '9', 10 gives 'a', 61 and
// everything above give 'Z'.
char map_character(int count) { return kMapCharacters[std::min(count, kMapLast)]; }

// The name of variable v, "" when there is none.
const char* name_of(const BStringVector& names, int v) { return v >= 1 && v <= names.length() ? names[v].c_str() : ""; }

// An index outside the map becomes variable 0, which name_of turns into an empty name, so a short
// map costs a label and not a bad read.
int variable_of(const NVector& var_of, int i) { return i >= 1 && i <= var_of.length() ? var_of[i] : 0; }

// The node of row or column i, 0 for none.
int node_at(const LVector& node_of, int i) { return i >= 1 && i <= node_of.length() ? node_of[i] : 0; }
// Kept apart from node_at because a mapped node may itself be 0: that prints as ".0", while an
// index outside the map prints no node suffix.
bool has_node(const LVector& node_of, int i) { return i >= 1 && i <= node_of.length(); }

// A row shown as one dot: the run of dots breaks its line after kDotsPerLine.
void print_dot(FILE* file, int& counter) {
    std::fputc('.', file);
    if (++counter > kDotsPerLine) {
        std::fputc('\n', file);
        // The zero tells end_dots and the closing checks of the block prints that the line is
        // already ended, so no blank line follows.
        counter = 0;
    }
}

// Ends a run of dots before a row with something to show.
void end_dots(FILE* file, int& counter) {
    if (counter == 0) return;
    std::fputc('\n', file);
    counter = 0;
}

// The entries of r in first..first + ncols - 1, as positions.
std::pair<int, int> entries_in(const LDVector& r, int first, int ncols) {
    // Both the start position and the scan below rely on the columns of a row being in ascending
    // order.
    const int from = sparse::position_from(r, first);
    int to = from;
    // Widened before the addition, so that a large first column plus a large width cannot overflow
    // int.
    const int64_t last = int64_t{first} + ncols - 1;
    while (to <= r.count() && r.first(to) <= last) ++to;
    // An empty range comes back with its end before its start, which the callers test as from >
    // to. With columns 2, 5, 9, first 4 and ncols 5, last is 8 and the result is {2, 2}, the entry
    // of column 5.
    return {from, to - 1};
}

}  // namespace

// ---- row prints ----

void SparseMatrix::print_row_range(FILE* file, int row, int first_column, int ncols, int* counter) const {
    // A row number outside the matrix leaves no dot either, so a block print may reach past the
    // last row without a trace in the output.
    if (!rows_ || row < 1 || row > nrow_) return;
    int local = 0;
    // With a shared counter, dots of successive calls form one run, and the caller must end its
    // last line. Without one, each call counts from 0 and the dot of an empty row stays on an open
    // line.
    int& dots = counter ? *counter : local;
    const LDVector& r = rows_[row];
    const auto [from, to] = entries_in(r, first_column, ncols);
    if (from > to) return print_dot(file, dots);
    end_dots(file, dots);
    std::fprintf(file, "ROW %u OF %u @%p MAP @%p DATA @%p\n", static_cast<unsigned>(row), static_cast<unsigned>(nrow_),
                 static_cast<const void*>(&r), static_cast<const void*>(r.firsts()),
                 static_cast<const void*>(r.seconds()));
    // k counts the entries shown and p their positions, so the line breaks do not depend on where
    // the range starts in the row. Seven entries give a line of five and a line of two; the joint
    // test ends a full last line only once.
    for (int p = from, k = 1; p <= to; ++p, ++k) {
        std::fprintf(file, "(%5d)%10s ", r.first(p), number_text(digits_, r.second(p)).c_str());
        if (k % kEntriesPerLine == 0 || p == to) std::fputc('\n', file);
    }
}

void SparseMatrix::print_block(FILE* file, int first_row, int first_column, int nrows, int ncols,
                               const char* title) const {
    std::fprintf(file, "\n%s\n", title ? title : "");
    if (!rows_ || nrows == 0 || ncols == 0) return;
    int dots = 0;
    for (int i = first_row; i < first_row + nrows; ++i) print_row_range(file, i, first_column, ncols, &dots);
    // Rows with entries end the run before them themselves; this closes a run that reaches the
    // last row.
    if (dots) std::fputc('\n', file);
}

void SparseMatrix::print_row(FILE* file, int row, int* counter) const { print_row_range(file, row, 1, nrow_, counter); }

void SparseMatrix::print(FILE* file, const char* title) const {
    std::fprintf(file, "\n%s\n", title ? title : "");
    if (!rows_) return;
    int dots = 0;
    for (int i = 1; i <= nrow_; ++i) print_row_range(file, i, 1, nrow_, &dots);
    if (dots) std::fputc('\n', file);
}

void SparseMatrix::print_blocks(FILE* file, const LVector2& maps, const char* title) const {
    std::fprintf(file, "\n%s\n", title ? title : "");
    if (!rows_) return;
    for (int i = 1; i <= maps.length(); ++i)
        for (int j = 1; j <= maps.length(); ++j) {
            const LVector& rows = maps[i];
            const LVector& columns = maps[j];
            // column number -> its place in the column map
            int widest = 0;
            for (int l = 1; l <= columns.length(); ++l) widest = std::max(widest, columns[l]);
            // Sized by the largest column in the map, with slot 0 meaning "not in the map". For
            // columns 7, 3 the table has 8 slots, with place[7] = 1 and place[3] = 2. An empty map
            // leaves one slot, which no column from 1 up reaches.
            std::vector<int> place(static_cast<size_t>(widest) + 1, 0);
            for (int l = 1; l <= columns.length(); ++l)
                if (columns[l] > 0) place[columns[l]] = l;
            SparseMatrix local(rows.length(), columns.length(), 0);
            // The local matrix does the printing, so it needs this matrix's digits for its numbers
            // to look the same.
            local.set_digits(digits_);
            for (int k = 1; k <= rows.length(); ++k) {
                const int row = rows[k];
                // The local row k stays without entries, so later rows keep their place in the row
                // map.
                if (row < 1 || row > nrow_) continue;
                const LDVector& r = rows_[row];
                for (int p = 1; p <= r.count(); ++p) {
                    const int c = r.first(p);
                    // The bound must be tested first, since place ends at widest. The map may list
                    // columns in any order, so places need not ascend along the row, and each
                    // entry is stored by its column number rather than appended.
                    if (c <= widest && place[c] > 0) local.store(k, place[c], 0, r.second(p));
                }
            }
            local.print(file, format_text("%s[%d][%d]", title ? title : "", i, j).c_str());
            local.release();
        }
}

// ---- named prints ----

void SparseMatrix::print_mapped_row_range(FILE* file, int row, int first_column, int ncols, const NVector& var_of,
                                          const LVector& node_of, const BStringVector& names, int* counter) const {
    if (!rows_ || row < 1 || row > nrow_) return;
    int local = 0;
    int& dots = counter ? *counter : local;
    const LDVector& r = rows_[row];
    const auto [from, to] = entries_in(r, first_column, ncols);
    if (from > to) return print_dot(file, dots);
    end_dots(file, dots);
    std::fprintf(file, "ROW %d", row);
    const char* row_name = name_of(names, variable_of(var_of, row));
    if (has_node(node_of, row))
        std::fprintf(file, " (%s.%d): \n", row_name, node_at(node_of, row));
    else
        std::fprintf(file, " (%s): \n", row_name);
    // Counts entries written, not positions, because stored zeros are skipped below. A row whose
    // entries in the range are all zero still gets its heading, but no entry line.
    int printed = 0;
    for (int p = from; p <= to; ++p) {
        if (r.second(p) == 0) continue;
        const int c = r.first(p);
        // Held in a named string so that the text outlives the print call; it is made without
        // digits_, unlike the numbers of print_row_range.
        const std::string value = number_text_default(r.second(p));
        const char* column_name = name_of(names, variable_of(var_of, c));
        if (has_node(node_of, c))
            std::fprintf(file, "%8s(%s.%d) ", value.c_str(), column_name, node_at(node_of, c));
        else
            std::fprintf(file, "%8s(%s) ", value.c_str(), column_name);
        if (++printed % kEntriesPerLine == 0) std::fputc('\n', file);
    }
    // Zero skipping hides which entry is the last, so the open line is ended here: after 5 or 10
    // entries it is already closed, after 7 it is not.
    if (printed % kEntriesPerLine != 0) std::fputc('\n', file);
}

void SparseMatrix::print_mapped_block(FILE* file, int first_row, int first_column, int nrows, int ncols,
                                      const NVector& var_of, const LVector& node_of, const BStringVector& names,
                                      const char* title) const {
    std::fprintf(file, "\n%s\n", title ? title : "");
    if (!rows_ || nrows == 0 || ncols == 0) return;
    int dots = 0;
    for (int i = first_row; i < first_row + nrows; ++i)
        print_mapped_row_range(file, i, first_column, ncols, var_of, node_of, names, &dots);
    if (dots) std::fputc('\n', file);
}

void SparseMatrix::print_mapped_row(FILE* file, int row, const NVector& var_of, const LVector& node_of,
                                    const BStringVector& names, int* counter) const {
    print_mapped_row_range(file, row, 1, nrow_, var_of, node_of, names, counter);
}

void SparseMatrix::print_mapped(FILE* file, const NVector& var_of, const LVector& node_of, const BStringVector& names,
                                const char* title) const {
    print_mapped_block(file, 1, 1, nrow_, nrow_, var_of, node_of, names, title);
}

// ---- tables and maps ----

void SparseMatrix::print_dense(FILE* file, int first_column, int last_column, const char* title) const {
    std::fprintf(file, "\n%s\n            ", title ? title : "");
    for (int c = first_column; c <= last_column; ++c) std::fprintf(file, "%6d    ", c);
    std::fputc('\n', file);
    // One group of ten dashes for the row labels and one per column: columns 1 to 3 give four
    // groups.
    for (int k = 0; k < last_column - first_column + 2; ++k) std::fputs("----------", file);
    std::fputc('\n', file);
    if (!rows_) return;
    for (int i = 1; i <= nrow_; ++i) {
        std::fprintf(file, "%6d | ", i);
        // Every cell of the range is looked up and printed, stored or not, so the output grows
        // with rows times columns and not with the fill.
        for (int c = first_column; c <= last_column; ++c)
            std::fprintf(file, "%10s ", number_text_default(get(i, c)).c_str());
        std::fputc('\n', file);
    }
}

void SparseMatrix::print_pattern_rows(FILE* file, const char* title) const {
    std::fprintf(file, "\n%s\n", title ? title : "");
    if (!rows_) return;
    for (int i = 1; i <= nrow_; ++i) {
        std::fprintf(file, "ROW %u\n", static_cast<unsigned>(i));
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p) {
            std::fprintf(file, "%5d ", r.first(p));
            if (p % kColumnsPerPatternLine == 0 || p == r.count()) std::fputc('\n', file);
        }
    }
}

void SparseMatrix::print_pattern_map(FILE* file, const char* title) const {
    std::fprintf(file, "\n%s\n", title ? title : "");
    const int n = nrow_;
    if (!rows_ || n <= 0) return;
    // Both divisions round up, so the map never exceeds kMapWidth characters: 300 rows give 3 per
    // character and a width of 100, 121 rows give 2 and 61.
    const int per = (n + kMapWidth - 1) / kMapWidth;   // rows and columns per character
    const int width = (n + per - 1) / per;
    std::fprintf(file, "(Each X represents %d elements)\n", per);
    std::string line(static_cast<size_t>(width), ' ');
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p) {
            // Rounds up to a 1-based cell: at 3 per character, columns 1 to 3 fall in cell 1 and
            // column 4 in cell 2. Columns past the map's width are left out below.
            const int at = (r.first(p) + per - 1) / per;
            if (at >= 1 && at <= width) line[at - 1] = r.second(p) != 0 ? 'X' : '0';
        }
        if (i % per == 0) {
            std::fprintf(file, "%s\n", line.c_str());
            line.assign(static_cast<size_t>(width), ' ');
        }
    }
}

void SparseMatrix::print_block_map(FILE* file, const char* title, const NVector& block_sizes) const {
    std::fprintf(file, "\n%s\n", title ? title : "");
    if (!rows_) return;
    const int blocks = block_sizes.length();
    LVector starts;
    starts.push(0);
    // Each start builds on the one pushed just before it. Sizes 2, 3, 1 give 0, 2, 5, 6, so block
    // k covers starts[k] + 1 to starts[k + 1], and block 2 is rows 3 to 5.
    for (int k = 1; k <= blocks; ++k) starts.push(starts[k] + block_sizes[k]);
    starts.print(file, "Base indices", 7, 20);
    std::fputs("Matrix Block Map (Showing number of nonzero entries in each block)\n", file);
    std::vector<int> counts(static_cast<size_t>(blocks) + 1);
    for (int bi = 1; bi <= blocks; ++bi) {
        std::fill(counts.begin(), counts.end(), 0);
        // The second bound keeps the walk inside the matrix when the block sizes add up to more
        // than its rows.
        for (int i = starts[bi] + 1; i <= starts[bi + 1] && i <= nrow_; ++i) {
            const LDVector& r = rows_[i];
            // Restarts for each row, then only moves forward, which works because the columns
            // ascend; the scan also steps over blocks of size 0.
            int bj = 1;
            for (int p = 1; p <= r.count(); ++p) {
                const int c = r.first(p);
                while (bj <= blocks && c > starts[bj + 1]) ++bj;
                // This column lies past the last block, and so do the ones after it.
                if (bj > blocks) break;
                if (c > starts[bj]) ++counts[bj];
            }
        }
        std::fprintf(file, "(%2d) ", block_sizes[bi]);
        for (int bj = 1; bj <= blocks; ++bj) std::fputc(counts[bj] ? map_character(counts[bj]) : '.', file);
        std::fputc('\n', file);
    }
}

void SparseMatrix::print_band_map(FILE* file, const char* title) const {
    std::fprintf(file, "\n%s\n", title ? title : "");
    if (!rows_) return;
    int reach = 0;   // the largest distance of an entry from the diagonal
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p) reach = std::max(reach, std::abs(r.first(p) - i));
    }
    const int per = (2 * reach + 1) / kMapWidth + 1;   // distances per character
    // Cell 0 stays blank and the marks fill the rest. A reach of 100 gives 2 distances per
    // character and length 102: distance -100 lands in cell 1, 0 in cell 51 and 100 in cell 101,
    // the last.
    const int length = (2 * reach + 1) / per + 2;
    std::fprintf(file, "(%d elements per column)\n", per);
    std::string line;
    for (int i = 1; i <= nrow_; ++i) {
        line.assign(static_cast<size_t>(length), ' ');
        // Set before the entries are read, so a row without a stored diagonal still shows where it
        // lies. Neighbours that share the cell do not overwrite it, since X only replaces a blank.
        line[reach / per + 1] = 'O';
        const LDVector& r = rows_[i];
        // Starting at 0 keeps both distances from going negative: a row entirely right of the
        // diagonal reports 0 below, and an empty row 0 and +0.
        int below = 0, above = 0;
        for (int p = 1; p <= r.count(); ++p) {
            const int distance = r.first(p) - i;
            char& mark = line[(distance + reach) / per + 1];
            if (distance == 0)
                mark = 'O';
            else if (mark == ' ')
                mark = 'X';
            below = std::max(below, -distance);
            above = std::max(above, distance);
        }
        std::fprintf(file, "%5d|%5d %s +%d\n", i, -below, line.c_str(), above);
    }
}

void SparseMatrix::print_fill(FILE* file, const char* title) const {
    // The test comes before the title, so without rows nothing at all is written here.
    if (!rows_) return;
    int64_t entries = 0;
    for (int i = 1; i <= nrow_; ++i) entries += rows_[i].count();
    // One factor is widened before the multiplication: 50000 by 50000 is 2500000000, more than a
    // 32-bit int holds. Fill counts stored entries, zeros included.
    std::fprintf(file, "\n%s N2=%lld Fill=%lld\n", title ? title : "", static_cast<long long>(int64_t{nrow_} * ncol_),
                 static_cast<long long>(entries));
}
