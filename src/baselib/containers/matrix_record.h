// MatrixRecord: the record and family operations shared by every matrix family (BMatrix,
// NMatrix, LMatrix, DMatrix, DComplexMatrix, the point matrices). Storage is one block,
// row after row, both indexes from 1; rows beyond I up to Ilim are spare rows. One
// 32-bit word packs a 4-bit reference flag and the row limit Ilim (= Lim / J + 1).
// Storage is charged to the thread that allocates it and credited to the thread that
// frees it. A reference view (flag 1) works on another matrix's rows: it may be read,
// written and assigned into, never released, reshaped, resized or moved.
//
// A family is a class deriving from MatrixRecord<T, Family> that provides
//     static constexpr MatrixNames kNames = MATRIX_NAMES("LMatrix");
//     static void print_element(FILE*, int width, const T&);   (table, plain and row prints)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"

// The texts a matrix family carries: its name, the trace names of its storage
// operations and its three refusals.
struct MatrixNames {
    const char* family;
    const char* create;
    const char* release;
    const char* resize;
    const char* move;
    const char* reference_release;
    const char* reference_reshape;
    const char* reference_resize;
};

#define MATRIX_NAMES(family)                                                                              \
    MatrixNames {                                                                                         \
        family, family "::Create", family "::Release", family "::Resize", family "::Move",               \
            "Illegal " family " Reference Release", "Illegal " family " Reference Reshape",              \
            "Illegal " family " Reference Resize"                                                        \
    }

namespace matrix {

constexpr int64_t kMaxRowLimit = (int64_t{1} << 27) - 1;   // the signed 28-bit Ilim field
constexpr int64_t kMaxElements = 0x7fffffff;               // Lim is a signed 32-bit count

// Lim = J * max(I, Ilim), 0 when that is not positive; raises a Length Error when it
// or the row limit it gives overflows its field.
int element_count(int rows, int columns, int row_limit, const char* where);
// Ilim = Lim / J + 1 for J > 0, else 0.
inline int row_limit_of(int lim, int columns) { return columns > 0 ? lim / columns + 1 : 0; }
inline void charge(ThreadContext* context, int64_t bytes) {
    context->memory.fetch_add(bytes, std::memory_order_relaxed);
}
// The two heading lines of a block of columns first..last of a table print.
void print_table_heading(FILE* file, int first, int last, int width);

}  // namespace matrix

template <class T, class Family>
class MatrixRecord {
public:
    using value_type = T;

    MatrixRecord() = default;
    explicit MatrixRecord(const char* name) : name_(name) {}
    // Moves the whole record (storage, shape, flag, name, owner); the source is left empty.
    MatrixRecord(MatrixRecord&& other) noexcept { take_record(other); }
    MatrixRecord& operator=(MatrixRecord&& other) noexcept {
        if (this != &other) {
            destroy();
            take_record(other);
        }
        return *this;
    }
    MatrixRecord(const MatrixRecord&) = delete;
    MatrixRecord& operator=(const MatrixRecord&) = delete;
    ~MatrixRecord() { destroy(); }

    // ---- shape and storage ----

    // Zeroed storage for I rows of J columns with room for max(I, Ilim) rows. Storage the
    // record still owns is freed first; a view becomes an owner.
    void Create(int rows, int columns, int row_limit) {
        int lim = matrix::element_count(rows, columns, row_limit, Family::kNames.create);
        if (is_ref())
            forget_view();
        else
            free_storage(Family::kNames.release);
        if (lim > 0) {
            ThreadContext* context = thread_context(owner_, Family::kNames.create);
            owner_ = context->index;
            store_ = new T[lim]();
            matrix::charge(context, bytes(lim));
        }
        rows_ = rows;
        columns_ = columns;
        lim_ = lim;
        set_word(0, matrix::row_limit_of(lim, columns));
    }
    // Frees the storage; flag, name and owner stay.
    void Release() {
        if (ref_flag() != 0) rt_trap(Family::kNames.reference_release);
        free_storage(Family::kNames.release);
    }
    // New storage of the new shape keeping the common top-left block.
    void Reshape(int rows, int columns, int row_limit) {
        if (ref_flag() != 0) rt_trap(Family::kNames.reference_reshape);
        if (lim_ == 0) return Create(rows, columns, row_limit);
        MatrixRecord fresh;
        fresh.owner_ = owner_;
        fresh.Create(rows, columns, row_limit);
        int r = std::min(rows_, rows);
        int c = std::min(columns_, columns);
        for (int i = 1; i <= r; ++i) std::copy_n(row(i), c, fresh.row(i));
        free_storage(Family::kNames.release);
        store_ = fresh.store_;
        rows_ = fresh.rows_;
        columns_ = fresh.columns_;
        lim_ = fresh.lim_;
        owner_ = fresh.owner_;
        set_word(0, fresh.row_limit());
        fresh.store_ = nullptr;
        fresh.lim_ = 0;
    }
    // Sets the shape; with the same J the storage only grows (rows that come back within
    // the storage keep what they held), with another J it is Reshape.
    void Resize(int rows, int columns, int row_limit) {
        if (ref_flag() != 0) rt_trap(Family::kNames.reference_resize);
        if (lim_ == 0) return Create(rows, columns, row_limit);
        if (columns != columns_) return Reshape(rows, columns, row_limit);
        int needed = matrix::element_count(rows, columns, row_limit, Family::kNames.resize);
        if (needed > lim_) {
            ThreadContext* context = thread_context(owner_, Family::kNames.resize);
            owner_ = context->index;
            T* grown = new T[needed]();
            matrix::charge(context, bytes(needed));
            std::copy_n(store_, lim_, grown);
            delete[] store_;
            matrix::charge(context, -bytes(lim_));
            store_ = grown;
            lim_ = needed;
        }
        rows_ = rows;
        set_word(ref_flag(), matrix::row_limit_of(lim_, columns_));
    }
    // The copy assignment. An owner takes the source's shape and its whole storage, spare
    // rows included; a view must have the source's shape and takes its I x J block.
    Family& assign(const MatrixRecord& source) {
        if (this == &source) return self();
        if (is_ref()) {
            if (rows_ != source.rows_ || columns_ != source.columns_) rt_uncle("MATRIX DIMENSION ERROR");
            if (rows_ > 0 && columns_ > 0) std::copy_n(source.store_, rows_ * columns_, store_);
            return self();
        }
        if (rows_ != source.rows_ || columns_ != source.columns_ || row_limit() < source.row_limit())
            Resize(source.rows_, source.columns_, source.row_limit());
        int n = std::min(source.lim_, lim_);
        if (n > 0) std::copy_n(source.store_, n, store_);
        return self();
    }
    // Takes over the source's storage and shape; the source is left empty. Names, owners
    // and flags stay; nothing is charged for the storage that changes hands.
    Family& Move(MatrixRecord& source) {
        if (this == &source) return self();
        if (is_ref() || source.is_ref()) rt_uncle("Move(reference) is illegal.");
        free_storage(Family::kNames.move);
        store_ = source.store_;
        rows_ = source.rows_;
        columns_ = source.columns_;
        lim_ = source.lim_;
        set_word(ref_flag(), source.row_limit());
        source.store_ = nullptr;
        source.rows_ = source.columns_ = source.lim_ = 0;
        source.set_word(source.ref_flag(), 0);
        return self();
    }

    // ---- reference views ----

    // Makes this record a view of rows first..first + count - 1 of other.
    void make_view(MatrixRecord& other, int first, int count) {
        if (!is_ref()) free_storage(Family::kNames.release);
        store_ = other.row(first);
        rows_ = count;
        columns_ = other.columns_;
        lim_ = count * other.columns_;
        set_word(1, matrix::row_limit_of(lim_, columns_));
    }
    // Unmakes a view: no storage, shape 0, flag 0.
    void clear_view() {
        forget_view();
        set_word(0, 0);
    }

    // ---- elements ----

    // Sets all Lim stored elements, spare rows included.
    void fill(const T& value) { std::fill_n(store_, std::max(lim_, 0), value); }
    void fill_row(int i, const T& value) { std::fill_n(row(i), columns_, value); }
    // Every element off, the diagonal diag; square matrices only.
    void set_diag(const T& off, const T& diag) {
        if (rows_ != columns_) rt_uncle("MATRIX DIMENSION ERROR");
        for (int i = 1; i <= rows_; ++i) {
            fill_row(i, off);
            (*this)(i, i) = diag;
        }
    }
    // Column j into vector positions offset + 1 .. offset + I, growing a shorter vector.
    template <class Vector>
    void get_column(Vector& v, int j, int offset) const {
        if (v.length() < offset + rows_) v.resize(offset + rows_, -1);
        for (int i = 1; i <= rows_; ++i) v[offset + i] = (*this)(i, j);
    }
    // Row i into vector positions offset + 1 .. offset + J, growing a shorter vector.
    template <class Vector>
    void get_row(Vector& v, int i, int offset) const {
        if (columns_ <= 0) return;
        if (v.length() < offset + columns_) v.resize(offset + columns_, -1);
        std::copy_n(row(i), columns_, &v[offset + 1]);
    }
    // Column j from the vector from position offset + 1; rows the vector does not reach are 0.
    template <class Vector>
    void set_column(const Vector& v, int j, int offset) {
        int n = std::clamp(v.length() - offset, 0, std::max(rows_, 0));
        for (int i = 1; i <= rows_; ++i) (*this)(i, j) = i <= n ? v[offset + i] : T{};
    }
    // Row i from the vector from position offset + 1; columns it does not reach are 0.
    template <class Vector>
    void set_row(const Vector& v, int i, int offset) {
        int n = std::clamp(v.length() - offset, 0, std::max(columns_, 0));
        for (int j = 1; j <= columns_; ++j) (*this)(i, j) = j <= n ? v[offset + j] : T{};
    }

    // ---- printing ----

    void print_header(FILE* file, const char* prefix, const char* suffix) const {
        std::fprintf(file, ref_flag() > 0 ? "%s/Ref/(I %d,J %d,Ilim %d,Lim %d,%p)%s" : "%s(I %d,J %d,Ilim %d,Lim %d,%p)%s",
                     prefix ? prefix : "", rows_, columns_, row_limit(), lim_, biased_address(),
                     suffix ? suffix : "");
    }
    // The title, then the columns in blocks of per_line: a heading, a rule, one line a row.
    void print_table(FILE* file, const char* title, int width, int per_line) const {
        print_table_with(file, title, width, per_line, &Family::print_element);
    }
    // The title, then each row's elements on one line, without indexes.
    void print_plain(FILE* file, const char* title, int width) const {
        std::fprintf(file, "%s\n", title ? title : "");
        for (int i = 1; i <= rows_; ++i) {
            for (int j = 1; j <= columns_; ++j) Family::print_element(file, width, (*this)(i, j));
            std::fputc('\n', file);
        }
    }
    // Row i in blocks of per_line, each line led by its first column index.
    void print_row(FILE* file, int i, const char* title, int width, int per_line) const {
        std::fprintf(file, "\n        %s[%d]\n", title ? title : "", i);
        per_line = std::max(per_line, 1);
        for (int first = 1; first <= columns_; first += per_line) {
            std::fprintf(file, "%6d|", first);
            for (int j = first; j < first + per_line && j <= columns_; ++j)
                Family::print_element(file, width, (*this)(i, j));
            std::fputc('\n', file);
        }
    }

    // ---- access ----

    T& operator()(int i, int j) { return store_[offset(i, j)]; }
    const T& operator()(int i, int j) const { return store_[offset(i, j)]; }
    // Element (i, 1) of row i.
    T* row(int i) { return store_ + offset(i, 1); }
    const T* row(int i) const { return store_ + offset(i, 1); }
    // Element (1, 1), the start of the storage (null without storage).
    T* storage() { return store_; }
    const T* storage() const { return store_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int row_limit() const { return static_cast<int>(static_cast<int32_t>(word_) >> 4); }
    int lim() const { return lim_; }
    int ref_flag() const { return static_cast<int>(static_cast<int32_t>(word_ << 28) >> 28); }
    bool is_ref() const { return ref_flag() > 0; }
    const char* name() const { return name_; }
    void set_name(const char* name) { name_ = name; }
    int owner() const { return owner_; }
    void set_owner(int index) { owner_ = static_cast<int16_t>(index); }
    // Sets the row count within the storage (the work pools mark a returned matrix with 0).
    void set_rows(int rows) { rows_ = rows; }
    static int64_t bytes(int elements) { return int64_t{elements} * int64_t{sizeof(T)}; }

protected:
    Family& self() { return static_cast<Family&>(*this); }

    bool inside(int i, int j) const { return i <= rows_ && j <= columns_; }

    // this = f(this, A). Equal shapes: in place over the I x J block. Otherwise a
    // temporary of the larger shape, where a missing operand counts as zero (sums) or
    // the result is zero (zero_outside: element-wise products), is assigned here.
    template <class F>
    void combine_padded(const MatrixRecord& a, F f, bool zero_outside) {
        if (rows_ == a.rows_ && columns_ == a.columns_) {
            for (int i = 1; i <= rows_; ++i)
                for (int j = 1; j <= columns_; ++j) (*this)(i, j) = f((*this)(i, j), a(i, j));
            return;
        }
        Family t;
        t.Create(std::max(rows_, a.rows_), std::max(columns_, a.columns_), 0);
        for (int i = 1; i <= t.rows(); ++i)
            for (int j = 1; j <= t.columns(); ++j) {
                bool in_this = inside(i, j);
                bool in_a = a.inside(i, j);
                if (zero_outside)
                    t(i, j) = in_this && in_a ? f((*this)(i, j), a(i, j)) : T{};
                else
                    t(i, j) = f(in_this ? (*this)(i, j) : T{}, in_a ? a(i, j) : T{});
            }
        assign(t);
    }
    // this = f(A, B). A contributes inside this matrix's former shape (and its own), B
    // inside its own; with this matrix already B's shape the work is in place.
    template <class F>
    void set_padded(const MatrixRecord& a, const MatrixRecord& b, F f) {
        int old_rows = rows_;
        int old_columns = columns_;
        auto a_at = [&](int i, int j) { return i <= old_rows && j <= old_columns && a.inside(i, j) ? a(i, j) : T{}; };
        if (old_rows == b.rows_ && old_columns == b.columns_) {
            for (int i = 1; i <= b.rows_; ++i)
                for (int j = 1; j <= b.columns_; ++j) (*this)(i, j) = f(a_at(i, j), b(i, j));
            return;
        }
        Family t;
        t.Create(std::max(old_rows, b.rows_), std::max(old_columns, b.columns_), 0);
        for (int i = 1; i <= t.rows(); ++i)
            for (int j = 1; j <= t.columns(); ++j) t(i, j) = f(a_at(i, j), b.inside(i, j) ? b(i, j) : T{});
        assign(t);
    }
    // Shapes this matrix to rows x columns when its I or J differs.
    void shape(int rows, int columns) {
        if (rows_ != rows || columns_ != columns) Resize(rows, columns, 0);
    }

    template <class Printer>
    void print_table_with(FILE* file, const char* title, int width, int per_line, Printer print_one) const {
        std::fprintf(file, "%s\n", title ? title : "");
        if (columns_ <= 0) return;
        per_line = std::max(per_line, 1);
        for (int first = 1; first <= columns_; first += per_line) {
            int last = std::min(first + per_line - 1, columns_);
            matrix::print_table_heading(file, first, last, width);
            for (int i = 1; i <= rows_; ++i) {
                std::fprintf(file, "%6d|", i);
                for (int j = first; j <= last; ++j) print_one(file, width, (*this)(i, j));
                std::fputc('\n', file);
            }
        }
    }

private:
    ptrdiff_t offset(int i, int j) const { return static_cast<ptrdiff_t>(i - 1) * columns_ + (j - 1); }
    // The record's data pointer as the prints show it: element (i, j) at data[i * J + j].
    const void* biased_address() const {
        if (!store_) return nullptr;
        return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(store_) -
                                             static_cast<uintptr_t>(columns_ + 1) * sizeof(T));
    }
    void set_word(int flag, int row_limit) {
        word_ = (static_cast<uint32_t>(row_limit) << 4) | (static_cast<uint32_t>(flag) & 0xf);
    }
    // Frees owned storage (credited under the given trace name) and empties the shape.
    void free_storage(const char* trace_name) {
        if (ref_flag() == 0 && lim_ > 0) {
            ThreadContext* context = thread_context(owner_, trace_name);
            delete[] store_;
            matrix::charge(context, -bytes(lim_));
        }
        store_ = nullptr;
        rows_ = columns_ = lim_ = 0;
        set_word(ref_flag(), 0);
    }
    void forget_view() {
        store_ = nullptr;
        rows_ = columns_ = lim_ = 0;
    }
    // A destructor must not throw: a view that was not cleared is logged and forgotten.
    void destroy() {
        if (ref_flag() != 0) {
            log_message("%s\n", Family::kNames.reference_release);
            clear_view();
            return;
        }
        free_storage(Family::kNames.release);
    }
    void take_record(MatrixRecord& other) {
        store_ = other.store_;
        rows_ = other.rows_;
        columns_ = other.columns_;
        word_ = other.word_;
        lim_ = other.lim_;
        name_ = other.name_;
        owner_ = other.owner_;
        other.store_ = nullptr;
        other.rows_ = other.columns_ = other.lim_ = 0;
        other.word_ = 0;
    }

    T* store_ = nullptr;   // element (1, 1); element (i, j) at (i - 1) * J + j - 1
    int rows_ = 0;
    int columns_ = 0;
    uint32_t word_ = 0;    // reference flag in the low 4 bits, Ilim above
    int lim_ = 0;
    const char* name_ = nullptr;
    int16_t owner_ = -1;
};
