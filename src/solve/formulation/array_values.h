// ARRAY and MATRIX values: an array-valued expression tree evaluated into a DVector and
// a matrix-valued one into a DMatrix, at the evaluator's current point, whose scalar
// evaluation supplies every scalar operand. The formula analysis freezes constant ARRAY
// and MATRIX definitions with them, and the plots of arrays and matrices draw them.
//
// Every failure is a parse error at the descriptor place of the node concerned.
#pragma once

class DMatrix;
class DVector;
class Evaluator;
struct DPoint3;
struct Tree;

namespace arrays {
// The value kind the evaluation produced: 0 for a scalar (a one-element array), 4 for
// an array, 5 when a matrix times an array gave it. A null tree gives 0 and leaves the
// result alone.
int eval_array(Evaluator& evaluator, DVector& result, const Tree* tree);
// At a point, with the definitions in their default (not regional) form.
int eval_array_at(Evaluator& evaluator, DVector& result, const Tree* tree, const DPoint3& point);
int array_unop(Evaluator& evaluator, DVector& result, const Tree* node);
// 9 when neither operand is an array (and the left is no matrix): nothing evaluated.
int array_binop(Evaluator& evaluator, DVector& result, const Tree* node);
}  // namespace arrays

namespace Matrices {
// 0 for a scalar (a 1 x 1 matrix), else 5.
int eval_matrix(Evaluator& evaluator, DMatrix& result, const Tree* tree);
int eval_matrix_at(Evaluator& evaluator, DMatrix& result, const Tree* tree, const DPoint3& point);
int matrix_unop(Evaluator& evaluator, DMatrix& result, const Tree* node);
int matrix_binop(Evaluator& evaluator, DMatrix& result, const Tree* node);
}  // namespace Matrices
