// The simplifier's rules for complex values, vectors and tensors: arithmetic comes
// down to the components, the selectors and products pick values apart, and errors
// name mismatched dimensions.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "baselib/runtime/text_loc.h"
#include "language/expressions/calculus_fixtures.h"

using namespace tree_test;

namespace {

// Turns a tree built by a test into text or into an error message. A test builds a new tree for
// each call and does not free it afterwards.
class SimplifyValues : public CalculusFixture {
protected:
    // A tensor as its rows.
    static std::string rows_of(const Tree* t) {
        // The notation of a tensor is just #Tensor#, which hides its elements, so a tensor is
        // written out here row by row. A null tree and other operators go through the plain
        // notation.
        if (!t || t->op != ops::tensor) return notation(t);
        std::string out = "Tensor(";
        for (int k = 1; k <= t->nleaf; ++k) out += (k > 1 ? "," : "") + notation(t->leaf(k));
        return out + ")";
    }
    std::string simplified(Tree* t) { return rows_of(simplify(t).get()); }
    // The error simplifying the tree raises; the tree is freed either way.
    std::string error_simplifying(Tree* t) {
        // The simplifier works through this variable and the same variable is freed below, so a
        // root that was swapped before the error is still the one released.
        Tree* slot = t;
        uint8_t changed = 0;
        std::string message = error_of([&] { modifier.simplify_in_place(slot, changed); });
        Free_Tree(&slot);
        return message;
    }
};

// Real part in left, imaginary part in right: cx(real(1), real(2)) stands for 1+2i.
Tree* cx(Tree* a, Tree* b) { return bin(ops::complexval, a, b); }
Tree* va() { return var("a", 1); }
Tree* vb() { return var("b", 2); }
// A variable named n; each name has its own number.
Tree* named(const char* n) {
    static std::map<std::string, int> numbers;
    // A name already in the map keeps its number. A new one gets 10 plus the count of earlier
    // names, so the first gets 10 and the second 11, clear of the 1 and 2 in va and vb. So
    // named("a") prints like va() but carries another number.
    auto found = numbers.emplace(n, 10 + static_cast<int>(numbers.size())).first;
    return var(n, found->second);
}
// A vector of two slots.
Tree* vec2(Tree* a, Tree* b) {
    // The third leaf is null and nleaf is set to 2, so this is a plane vector; the mismatch test
    // sets it against one of three slots.
    Tree* t = vec(a, b, nullptr);
    t->nleaf = 2;
    return t;
}
Tree* vec_abc(const char* a, const char* b, const char* c) { return vec(named(a), named(b), named(c)); }
Tree* tensor_of_names(const char* prefix) {
    auto row = [prefix](int i) {
        std::string p = std::string(prefix) + std::to_string(i);
        return vec(named((p + "1").c_str()), named((p + "2").c_str()), named((p + "3").c_str()));
    };
    // Rows go into left, right and extra in turn, so element (1,2) is reached as left->right and
    // (2,1) as right->left.
    return tri(ops::tensor, row(1), row(2), row(3));
}

TEST_F(SimplifyValues, ComplexArithmetic) {
    struct Case {
        const char* what;
        std::function<Tree*()> make;
        const char* printed;
    };
    // The numbers can be checked by hand: (1+2i)(3+4i) has parts 3-8 and 4+6, giving -5+10i;
    // 1/(3+4i) is (3-4i)/25, giving 0.12-0.16i; the modulus of 3+4i is the root of 25. Positive
    // constants print with a blank in front.
    const Case cases[] = {
        {"(1+2i)(3+4i)", [] { return mul(cx(real(1), real(2)), cx(real(3), real(4))); }, "Complex( -5, 10)"},
        {"1/(3+4i)", [] { return quo(real(1), cx(real(3), real(4))); }, "Complex( 0.12000,-0.16000)"},
        {"Sqr(a+ib)", [] { return un(ops::square, cx(va(), vb())); }, "Complex(Sqr(a)-Sqr(b), 2*(a*b))"},
        {"Cabs(3+4i)", [] { return un(ops::cabsop, cx(real(3), real(4))); }, " 5"},
        {"complex0 + z", [] { return add(leaf(ops::complex0), cx(va(), vb())); }, "Complex(a,b)"},
        {"z + complex0", [] { return add(cx(va(), vb()), leaf(ops::complex0)); }, "Complex(a,b)"},
        {"z + 2", [] { return add(cx(va(), vb()), real(2)); }, "Complex(a+ 2,b)"},
        {"2 - z", [] { return sub(real(2), cx(va(), vb())); }, "Complex( 2-a,-(b))"},
        {"Conj(z)", [] { return un(ops::conjg, cx(va(), vb())); }, "Complex(a,-(b))"},
        {"Real(z)", [] { return un(ops::realpart, cx(va(), vb())); }, "a"},
        {"Imag(z)", [] { return un(ops::imagpart, cx(va(), vb())); }, "b"},
        {"Cexp(z)", [] { return un(ops::cexpop, cx(va(), vb())); }, "Complex(Cos(b)*Exp(a),Sin(b)*Exp(a))"},
    };
    for (const Case& c : cases) EXPECT_EQ(simplified(c.make()), c.printed) << c.what;
}

TEST_F(SimplifyValues, VectorAndTensorArithmetic) {
    struct Case {
        const char* what;
        std::function<Tree*()> make;
        const char* printed;
    };
    // The texts fix the order of terms too: a 3D dot product starts with its last term. A plane
    // cross product is the single value a1*b2-a2*b1, not a vector. In the outer product, element
    // (i,j) is component i of the first factor times component j of the second, and the last row,
    // all zeros, prints like the nullvector leaf, without blanks.
    const Case cases[] = {
        {"null - (a,b,c)", [] { return sub(leaf(ops::nullvector), vec_abc("a", "b", "c")); }, "vector(-(a),-(b),-(c))"},
        {"(a,b,c) + (d,e,f)", [] { return add(vec_abc("a", "b", "c"), vec_abc("d", "e", "f")); }, "vector(a+d,b+e,c+f)"},
        {"2*(a,b,c)", [] { return mul(real(2), vec_abc("a", "b", "c")); }, "vector( 2*a, 2*b, 2*c)"},
        {"(a,b,c)/2", [] { return quo(vec_abc("a", "b", "c"), real(2)); }, "vector(a* 0.50000,b* 0.50000,c* 0.50000)"},
        {"a.b 3D", [] { return bin(ops::vdot, vec_abc("a1", "a2", "a3"), vec_abc("b1", "b2", "b3")); },
         "(a3*b3)+((a2*b2)+(a1*b1))"},
        {"a x b 2D", [] { return bin(ops::vcross, vec2(named("a1"), named("a2")), vec2(named("b1"), named("b2"))); },
         "(a1*b2)-(a2*b1)"},
        {"a x b 3D", [] { return bin(ops::vcross, vec_abc("a1", "a2", "a3"), vec_abc("b1", "b2", "b3")); },
         "vector((a2*b3)-(a3*b2),(a3*b1)-(a1*b3),(a1*b2)-(a2*b1))"},
        {"Length2(a,b)", [] { return un(ops::vecleng2, vec2(named("a"), named("b"))); }, "Sqr(a)+Sqr(b)"},
        {"Length(-v)", [] { return un(ops::vecleng, neg(vec_abc("a", "b", "c"))); }, "Sqrt((Sqr(a)+Sqr(b))+Sqr(c))"},
        {"Xcomp(T)", [] { return un(ops::vxcomp, tensor_of_names("t")); }, "vector(t11,t12,t13)"},
        {"Zcomp of a plane vector variable", [] { return un(ops::vzcomp, vec(u(), v(), nullptr)); }, " 0"},
        {"Ycomp of a plane vector variable", [] { return un(ops::vycomp, vec(u(), v(), nullptr)); }, "v"},
        {"XYcomp(T)", [] { return un(ops::txycomp, tensor_of_names("t")); }, "t12"},
        {"Transpose(T)", [] { return un(ops::transposop, tensor_of_names("t")); },
         "Tensor(vector(t11,t21,t31),vector(t12,t22,t32),vector(t13,t23,t33))"},
        {"(a,b,0)*(c,d,0) outer", [] { return mul(vec(named("a"), named("b"), zero()), vec(named("c"), named("d"), zero())); },
         "Tensor(vector(a*c,a*d, 0),vector(b*c,b*d, 0),vector(0,0,0))"},
    };
    for (const Case& c : cases) EXPECT_EQ(simplified(c.make()), c.printed) << c.what;
}

TEST_F(SimplifyValues, TensorProducts) {
    // A**B of two tensors is the matrix product: element (1,2) is sum_k a1k*bk2.
    Owned product = simplify(bin(ops::mulmulop, tensor_of_names("a"), tensor_of_names("b")));
    // Fatal on failure, because the checks after it follow child pointers that only a tensor is
    // sure to have.
    ASSERT_EQ(product->op, ops::tensor);
    EXPECT_EQ(notation(product->left->right), "(a13*b32)+((a12*b22)+(a11*b12))");
    EXPECT_EQ(notation(product->right->left), "(a23*b31)+((a22*b21)+(a21*b11))");
    // T.v applies the tensor; v.T applies the transposed one.
    Owned tv = simplify(bin(ops::vdot, tensor_of_names("t"), vec_abc("x", "y", "z")));
    EXPECT_EQ(notation(tv->left), "(z*t13)+((y*t12)+(x*t11))");
    Owned vt = simplify(bin(ops::vdot, vec_abc("x", "y", "z"), tensor_of_names("t")));
    // The first component runs down column 1 of the tensor, t11, t21, t31, where T.v above ran
    // along row 1.
    EXPECT_EQ(notation(vt->left), "(z*t31)+((y*t21)+(x*t11))");
}

TEST_F(SimplifyValues, MismatchesAreReported) {
    Tree* sum = add(vec2(va(), vb()), vec_abc("c", "d", "e"));
    sum->where = std::make_shared<TextLoc>();
    EXPECT_EQ(error_simplifying(sum), "Incompatible vector dimensions");
    Tree* difference = sub(vec2(va(), vb()), vec_abc("c", "d", "e"));
    EXPECT_EQ(error_simplifying(difference), "Incompatible vector dimensions");
    Tree* cross = bin(ops::vcross, tensor_of_names("t"), vec_abc("x", "y", "z"));
    cross->where = std::make_shared<TextLoc>();
    EXPECT_EQ(error_simplifying(cross), "tensor <cross> vector is not implemented.");
    // The second component is complex, which a length rejects. The location is put on that
    // component, reached through the vector in left, not on the length itself.
    Tree* length = un(ops::vecleng, vec(va(), cx(va(), vb()), zero()));
    length->left->right->where = std::make_shared<TextLoc>();
    EXPECT_EQ(error_simplifying(length), "Vector components must be scalar");
}

TEST_F(SimplifyValues, CurlOfAScalarNeedsAPlaneProblem) {
    // A scalar is accepted as the third component of a vector only in a plane problem, so the
    // dimension count must be set before each simplification; with 3 the same curl is refused.
    run.dimensions = 2;
    Owned curl = simplify(un(ops::vcurl, u()));
    // curl(0, 0, u): (D2 u, -D1 u, 0).
    EXPECT_EQ(notation(curl.get()), "vector(DY(u),-(DX(u)), 0)");
    run.dimensions = 3;
    Tree* spatial = un(ops::vcurl, u());
    spatial->where = std::make_shared<TextLoc>();
    EXPECT_EQ(error_simplifying(spatial), "Vector Argument Required");
}

}  // namespace

namespace {

class ExposeValues : public SimplifyValues {
protected:
    int define(const char* name, Tree* definition) {
        symbols.emplace_back(name, ParameterSymbol::plain);
        int number = list.add(&symbols.back());
        list.define(number, 0, 0, definition);
        return number;
    }
    // The list is handed pointers to these symbols. A deque keeps them valid when more are
    // appended, whereas a vector could move its elements.
    std::deque<FakeSymbol> symbols;
};

TEST_F(ExposeValues, ParametersHoldingValuesAreExposedByEachPass) {
    int vector_number = define("V", vec(u(), v(), X()));
    int complex_number = define("Z", cx(u(), v()));
    int tensor_number = define("T", tensor_of_names("t"));
    int scalar_number = define("S", add(X(), real(1)));
    // A component of a vector parameter.
    EXPECT_EQ(simplified(un(ops::vycomp, param("V", vector_number))), "v");
    EXPECT_EQ(notation(Owned(modifier.vectorize(mul(real(2), param("V", vector_number)))).get()), "vector( 2*u, 2*v, 2*X)");
    EXPECT_EQ(notation(Owned(modifier.complexify(add(param("Z", complex_number), real(1)))).get()), "Complex(u+ 1,v)");
    // Only the rows are exposed: the minus sign stays in front of each row vector and is not
    // carried on to the elements.
    EXPECT_EQ(rows_of(Owned(modifier.tensorize(neg(param("T", tensor_number)))).get()),
              "Tensor(-(vector(t11,t12,t13)),-(vector(t21,t22,t23)),-(vector(t31,t32,t33)))");
    // A parameter of a plain value stays a reference.
    EXPECT_EQ(notation(Owned(modifier.vectorize(param("S", scalar_number))).get()), "S");
    // complexval(U, W) of two vectors is the vector of complex components.
    Owned split(modifier.vectorize(cx(vec_abc("a", "b", "c"), vec_abc("d", "e", "f"))));
    EXPECT_EQ(notation(split.get()), "vector(Complex(a,d),Complex(b,e),Complex(c,f))");
}

}  // namespace
