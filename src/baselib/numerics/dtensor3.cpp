/*
 * Keeps a stack of equal matrices in one dense matrix and moves slices in and out through views of
 * their rows. Creating or resizing settles the matrix storage first and then records the slice
 * shape, from which later row offsets are computed. The four-index calls fold their two leading
 * extents into one slice count and go through the three-index ones.
 */
#include "baselib/numerics/dtensor3.h"

#include <algorithm>

#include "baselib/runtime/number_text.h"
#include "baselib/runtime/rt_exception.h"

namespace {

// A reference view of rows first..first + count - 1 of a matrix, cleared on every exit so
// that it is never released as storage of its own.
class RowView {
public:
    RowView(DMatrix& whole, int first, int count) { view_.make_view(whole, first, count); }
    ~RowView() { view_.clear_view(); }
    RowView(const RowView&) = delete;
    RowView& operator=(const RowView&) = delete;
    DMatrix& get() { return view_; }

private:
    DMatrix view_;
};

}  // namespace

void DTensor3::set_shape(int slices, int rows, int columns) {
    slices_ = slices;
    rows_per_slice_ = rows;
    slice_stride_ = rows * columns;
}

void DTensor3::create(int a, int b, int c, int d) {
    // The third argument counts rows: create(2, 3, 4, 5) makes 6 rows of 4 columns with room for 5
    // * 3 = 15 rows.
    Create(a * b, c, d * b);
    set_shape(a, b, c);
}

void DTensor3::resize(int a, int b, int c, int d) {
    // lim() is compared with a number of elements, not rows. Going from 2 slices of 3 rows to 3
    // slices of 2 rows keeps 6 rows, so with enough room only the bookkeeping changes.
    if (rows() != a * b || columns() != c || lim() < d * b * c) Resize(a * b, c, d * b);
    set_shape(a, b, c);
}

void DTensor3::create4(int a, int b, int c, int d, int e) {
    create(a * b, c, d, e);
    first_extent_ = a;
    second_extent_ = b;
    // Needs the slice stride that create has just set. With b = 3, slice (2, 1) is number 1 + 1 *
    // 3 = 4.
    first_stride_ = b * slice_stride_;
}

void DTensor3::resize4(int a, int b, int c, int d, int e) {
    resize(a * b, c, d, e);
    first_extent_ = a;
    second_extent_ = b;
    first_stride_ = b * slice_stride_;
}

void DTensor3::check_slice(int k, const char* what) const {
    // A tensor without a shape has slices_ = 0, so no index passes.
    if (k < 1 || k > slices_) index_error(k, slices_, "DTensor3", what);
}

void DTensor3::check_shape(const DMatrix& m, const char* message) const {
    if (m.rows() != rows_per_slice_ || m.columns() != columns()) rt_trap(message);
}

void DTensor3::add(int k, const DMatrix& m) {
    check_shape(m, "Size Mismatch in DTensor3::set");
    check_slice(k, "add");
    // With 3 rows per slice, k = 2 starts at row 4 and covers rows 4 to 6; what is added to the
    // view lands in the tensor itself.
    RowView slice(*this, (k - 1) * rows_per_slice_ + 1, rows_per_slice_);
    slice.get().add_mat(m);
}

void DTensor3::set(int k, const DMatrix& m) {
    check_shape(m, "Size Mismatch in DTensor3::set");
    check_slice(k, "set");
    RowView slice(*this, (k - 1) * rows_per_slice_ + 1, rows_per_slice_);
    slice.get().assign(m);
}

void DTensor3::get(DMatrix& m, int k) const {
    check_shape(m, "Size Mismatch in DTensor3::get");
    check_slice(k, "get");
    // The view only reads the slice.
    RowView slice(const_cast<DTensor3&>(*this), (k - 1) * rows_per_slice_ + 1, rows_per_slice_);
    m.assign(slice.get());
}

void DTensor3::set_diagonal(double off, double diag) {
    DMatrix scratch;
    // One slice-sized matrix is filled once and then copied into every slice.
    scratch.Create(rows_per_slice_, columns(), 0);
    scratch.set_diag(off, diag);
    for (int k = 1; k <= slices_; ++k) set(k, scratch);
}

void DTensor3::print(FILE* file, const char* title, int digits, int per_block) const {
    std::fprintf(file, "%s\n", title ? title : "");
    // A block width of 0 would keep the loop below from advancing.
    per_block = std::max(per_block, 1);
    for (int first = 1; first <= columns(); first += per_block) {
        // The last block may be narrower: 10 columns in blocks of 4 print as 1-4, 5-8 and 9-10.
        int last = std::min(first + per_block - 1, columns());
        std::fputs("    ", file);
        for (int j = first; j <= last; ++j) std::fprintf(file, "%*d", digits + 2, j);
        std::fputc('\n', file);
        for (int k = 1; k <= slices_; ++k) {
            std::fprintf(file, "--- %d ------------------------------\n", k);
            for (int g = 1; g <= rows_per_slice_; ++g) {
                std::fprintf(file, "%6d", g);
                for (int j = first; j <= last; ++j)
                    std::fprintf(file, " %s", number_text(digits, (*this)((k - 1) * rows_per_slice_ + g, j)).c_str());
                std::fputc('\n', file);
            }
        }
    }
}
