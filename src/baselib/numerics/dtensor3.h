// DTensor3: a stack of equal matrices kept in one DMatrix, slice k (from 1) in the rows
// (k - 1) r + 1 .. k r, r being the rows per slice; the columns are shared. Assembly
// keeps coupling blocks in it, the spline surfaces their control nets and derivative
// tables. The four-index form numbers its a x b slices (i, j) as slice j + (i - 1) b.
// Slices are handed in and out by reference views of their rows: a matrix given to a
// slice operation must have the slice's shape.
#pragma once

#include <cstdio>

#include "baselib/containers/dense_matrix.h"

class DTensor3 : public DMatrix {
public:
    using DMatrix::DMatrix;

    // a slices of b x c, room reserved for d slices.
    void create(int a, int b, int c, int d);
    // The same shape on an existing tensor; the storage changes only when the row count
    // a b or the column count c differs or the room is smaller than d slices.
    void resize(int a, int b, int c, int d);
    // a b slices of c x d, room reserved for e slices.
    void create4(int a, int b, int c, int d, int e);
    void resize4(int a, int b, int c, int d, int e);

    // Slice k += M, slice k = M, M = slice k ("Size Mismatch in DTensor3::set" or
    // "Size Mismatch in DTensor3::get" when M has another shape).
    void add(int k, const DMatrix& m);
    void set(int k, const DMatrix& m);
    void get(DMatrix& m, int k) const;
    // The same on slice (i, j) of the four-index form.
    void add_at(int i, int j, const DMatrix& m) { add(slice_of(i, j), m); }
    void set_at(int i, int j, const DMatrix& m) { set(slice_of(i, j), m); }
    void get_at(int i, int j, DMatrix& m) const { get(m, slice_of(i, j)); }
    // Every slice off-diagonal `off`, diagonal `diag`; the slices must be square.
    void set_diagonal(double off, double diag);
    // The title, then per block of `per_block` columns the column numbers and, slice by
    // slice under "--- k ---...", each row with its number in the slice; numbers by
    // format_number to `digits` significant digits.
    void print(FILE* file, const char* title, int digits, int per_block) const;

    int slices() const { return slices_; }
    int slice_stride() const { return slice_stride_; }
    int rows_per_slice() const { return rows_per_slice_; }
    int first_extent() const { return first_extent_; }
    int second_extent() const { return second_extent_; }
    int first_stride() const { return first_stride_; }

private:
    int slice_of(int i, int j) const { return j + (i - 1) * second_extent_; }
    void set_shape(int slices, int rows, int columns);
    // Raises an Index Error for a slice outside 1..slices.
    void check_slice(int k, const char* what) const;
    void check_shape(const DMatrix& m, const char* message) const;

    int slices_ = 0;
    int slice_stride_ = 0;     // rows per slice x columns
    int rows_per_slice_ = 0;
    int first_extent_ = 0;     // four-index form: a
    int second_extent_ = 0;    // b
    int first_stride_ = 0;     // b x slice stride
};
