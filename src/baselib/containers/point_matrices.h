// The point matrices DPoint2Matrix, DPoint3Matrix and DPoint4Matrix: matrices whose
// elements are double points, with point vectors for rows and columns. The NURBS code
// keeps tables of points and derivatives in them, homogeneous points in DPoint4Matrix.
// Every element prints on a line of its own with 12 significant digits, whatever width a
// print is given: the width only sets the column headings of the table print.
#pragma once

#include <cstdio>

#include "baselib/containers/matrix_record.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"

namespace point_matrix {
constexpr int kPrintDigits = 12;
}  // namespace point_matrix

class DPoint2Matrix : public MatrixRecord<DPoint2, DPoint2Matrix> {
public:
    static constexpr MatrixNames kNames = MATRIX_NAMES("DPoint2Matrix");
    using MatrixRecord::MatrixRecord;
    static void print_element(FILE* file, int, const DPoint2& p) {
        p.print(file, "", "\n", point_matrix::kPrintDigits);
    }
};

class DPoint3Matrix : public MatrixRecord<DPoint3, DPoint3Matrix> {
public:
    static constexpr MatrixNames kNames = MATRIX_NAMES("DPoint3Matrix");
    using MatrixRecord::MatrixRecord;
    static void print_element(FILE* file, int, const DPoint3& p) {
        p.print(file, "", "\n", point_matrix::kPrintDigits, 3);
    }
};

class DPoint4Matrix : public MatrixRecord<DPoint4, DPoint4Matrix> {
public:
    static constexpr MatrixNames kNames = MATRIX_NAMES("DPoint4Matrix");
    using MatrixRecord::MatrixRecord;
    static void print_element(FILE* file, int, const DPoint4& p) {
        p.print(file, "", "\n", point_matrix::kPrintDigits);
    }
};
