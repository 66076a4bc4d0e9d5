// ARRAY and MATRIX expressions expanded into one tree per element: element-wise
// arithmetic with arrays, matrices and scalars, regional elements, the matrix-array
// product, transposition of any shape, and the errors of mismatched shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/runtime/text_loc.h"
#include "language/expressions/calculus_fixtures.h"
#include "language/expressions/tree_vector.h"

using namespace tree_test;

namespace {

class ArrayExpansion : public CalculusFixture {
protected:
    int array(const char* name, std::vector<Tree*> elements) {
        int number = define(name, ParameterSymbol::array);
        for (Tree* e : elements) list[number].elements.push(e);
        return number;
    }
    int matrix(const char* name, std::vector<std::vector<Tree*>> rows) {
        int number = define(name, ParameterSymbol::matrix);
        for (auto& row : rows) {
            int r = list[number].matrix.push();
            for (Tree* e : row) list[number].matrix[r].push(e);
        }
        return number;
    }
    int define(const char* name, ParameterSymbol::Kind kind) {
        symbols.emplace_back(name, kind);
        return list.add(&symbols.back());
    }
    Tree* array_ref(int n) {
        Tree* t = leaf(ops::arrayref, n, "A");
        t->valclass = vclass::Array;
        return t;
    }
    Tree* matrix_ref(int n) {
        Tree* t = leaf(ops::matrixref, n, "M");
        t->valclass = vclass::Matrix;
        return t;
    }
    static Tree* valued(Tree* t, int valclass) {
        t->valclass = static_cast<uint8_t>(valclass);
        t->where = std::make_shared<TextLoc>();
        return t;
    }
    std::string elements(const TreeVector& v) {
        std::string out;
        for (int i = 1; i <= v.count(); ++i) out += (i > 1 ? " | " : "") + notation(v[i]);
        return out;
    }
    std::string rows(const TreeVector2& m) {
        std::string out;
        for (int r = 1; r <= m.count(); ++r) out += (r > 1 ? " / " : "") + elements(m[r]);
        return out;
    }

    std::deque<FakeSymbol> symbols;
};

Tree* n(const char* name) { return param(name, 0); }

TEST_F(ArrayExpansion, ArraysElementByElement) {
    int a = array("A", {n("a1"), n("a2"), n("a3")});
    int b = array("B", {n("b1"), n("b2"), n("b3")});
    TreeVector out;
    EXPECT_EQ(modifier.expand_array(out, valued(add(array_ref(a), array_ref(b)), vclass::Array)), vclass::Array);
    EXPECT_EQ(elements(out), "a1+b1 | a2+b2 | a3+b3");
    TreeVector twice;
    modifier.expand_array(twice, valued(mul(real(2), array_ref(a)), vclass::Array));
    EXPECT_EQ(elements(twice), " 2*a1 |  2*a2 |  2*a3");
    EXPECT_NE(twice[1]->left, twice[2]->left);   // a copy of 2 in each element
    TreeVector negated;
    modifier.expand_array(negated, neg(array_ref(a)));
    EXPECT_EQ(elements(negated), "-(a1) | -(a2) | -(a3)");
    int short_one = array("C", {n("c1")});
    TreeVector mismatch;
    EXPECT_EQ(error_of([&] { modifier.expand_array(mismatch, valued(add(array_ref(a), array_ref(short_one)), vclass::Array)); }),
              "ARRAY Length Mismatch");
    EXPECT_EQ(modifier.expand_array(mismatch, nullptr), vclass::Unknown);
}

TEST_F(ArrayExpansion, RegionalElementsOfAnArray) {
    int a = array("A", {n("a1"), n("a2")});
    list[a].has_overrides = 1;
    list[a].compartment_elements.resize(2, 2);
    list[a].compartment_elements[2].push(n("r1"));
    list[a].compartment_elements[2].push(n("r2"));
    modifier.region = 2;
    TreeVector out;
    modifier.expand_array(out, array_ref(a));
    EXPECT_EQ(elements(out), "r1 | r2");
    modifier.region = 0;
    TreeVector plain;
    modifier.expand_array(plain, array_ref(a));
    EXPECT_EQ(elements(plain), "a1 | a2");
}

TEST_F(ArrayExpansion, MatricesElementByElement) {
    int m = matrix("M", {{n("m11"), n("m12")}, {n("m21"), n("m22")}});
    TreeVector2 halved;
    modifier.expand_matrix(halved, valued(quo(matrix_ref(m), real(2)), vclass::Matrix));
    EXPECT_EQ(rows(halved), "m11/ 2 | m12/ 2 / m21/ 2 | m22/ 2");
    TreeVector2 refused;
    EXPECT_EQ(error_of([&] { modifier.expand_matrix(refused, valued(quo(real(2), matrix_ref(m)), vclass::Matrix)); }),
              "Operator cannot be expanded by Element");
    int wide = matrix("W", {{n("w11"), n("w12"), n("w13")}});
    TreeVector2 mismatch;
    EXPECT_EQ(error_of([&] { modifier.expand_matrix(mismatch, valued(add(matrix_ref(m), matrix_ref(wide)), vclass::Matrix)); }),
              "MATRIX Length Mismatch");
}

TEST_F(ArrayExpansion, TransposeOfAnyShape) {
    int square = matrix("S", {{n("s11"), n("s12")}, {n("s21"), n("s22")}});
    TreeVector2 twice;
    modifier.expand_matrix(twice, un(ops::transposop, un(ops::transposop, matrix_ref(square))));
    EXPECT_EQ(rows(twice), "s11 | s12 / s21 | s22");
    TreeVector2 once;
    modifier.expand_matrix(once, un(ops::transposop, matrix_ref(square)));
    EXPECT_EQ(rows(once), "s11 | s21 / s12 | s22");
    // A 2 x 3 matrix transposes into a 3 x 2 one.
    int wide = matrix("W", {{n("a"), n("b"), n("c")}, {n("d"), n("e"), n("f")}});
    TreeVector2 tall;
    modifier.expand_matrix(tall, un(ops::transposop, matrix_ref(wide)));
    EXPECT_EQ(rows(tall), "a | d / b | e / c | f");
}

TEST_F(ArrayExpansion, MatrixTimesArraySumsEachRowLastColumnFirst) {
    int m = matrix("M", {{n("m11"), n("m12"), n("m13")}, {n("m21"), n("m22"), n("m23")}});
    int a = array("A", {n("a1"), n("a2"), n("a3")});
    TreeVector out;
    modifier.expand_array(out, valued(bin(ops::mulmulop, matrix_ref(m), array_ref(a)), vclass::Array));
    EXPECT_EQ(elements(out), "(m13*a3)+((m12*a2)+(m11*a1)) | (m23*a3)+((m22*a2)+(m21*a1))");
    int short_one = array("B", {n("b1"), n("b2")});
    TreeVector mismatch;
    EXPECT_EQ(error_of([&] {
                  modifier.expand_array(mismatch, valued(bin(ops::mulmulop, matrix_ref(m), array_ref(short_one)), vclass::Array));
              }),
              "MATRIX/ARRAY Length Mismatch");
}

}  // namespace
