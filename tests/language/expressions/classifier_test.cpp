#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "language/expressions/analysis_fixtures.h"

using namespace tree_test;

namespace {

class Classifier : public AnalysisFixture {
protected:
    int rhs(Tree* t) {
        Owned owned(t);
        return modifier.classify_rhs(t);
    }
    int value(Tree* t, int basis = 0) {
        Owned owned(t);
        return modifier.classify_value(t, basis);
    }
    std::string value_error(Tree* t) {
        Owned owned(t);
        return error_of([&] { modifier.classify_value(t, 0); });
    }
    std::string rhs_error(Tree* t) {
        Owned owned(t);
        return error_of([&] { modifier.classify_rhs(t); });
    }
};

TEST_F(Classifier, RhsClassesMergeAsSumsAndProducts) {
    struct Case {
        const char* what;
        std::function<Tree*()> tree;
        int rhs;
    };
    const Case cases[] = {
        {"u+lambda", [] { return add(u(), lambda()); }, Varex},
        {"u*lambda", [] { return mul(u(), lambda()); }, Lamdex},
        {"x+lambda", [] { return add(X(), lambda()); }, Lamdex},
        {"2*x", [] { return mul(real(2), X()); }, Coordex},
        {"u*x", [] { return mul(u(), X()); }, Varex},
        {"integral(1)", [] { return un(ops::integral, real(1)); }, Coordex},
        {"sin(3)", [] { return un(ops::sinop, real(3)); }, Constex},
        {"if x then u else 1", [] { return tri(ops::ifthen, u(), real(1), X()); }, Varex},
        {"dx(u)", [] { return deriv(u(), 1); }, Varex},
        {"complex(1,lambda)", [] { return bin(ops::complexval, real(1), lambda()); }, Lamdex},
        {"vector(1,x)", [] { return vec(real(1), X()); }, Coordex},
        {"point(1,2)", [] { return tri(ops::pointval, real(1), real(2), nullptr); }, Constex},
        {"point(x,2)", [] { return tri(ops::pointval, X(), real(2), nullptr); }, Coordex},
        {"undefined", [] { return leaf(ops::undef); }, NoRHSclass},
        {"voljac", [] { return leaf(ops::voljac); }, Coordex},
        {"mesh size", [] { return leaf(ops::cellsize); }, Coordex},
    };
    for (const Case& c : cases) EXPECT_EQ(rhs(c.tree()), c.rhs) << c.what;
    run.moving_mesh = true;
    EXPECT_EQ(rhs(leaf(ops::voljac)), Varex);
}

TEST_F(Classifier, EveryNodeOfTheWalkIsWritten) {
    Owned t(add(mul(real(2), X()), u()));
    EXPECT_EQ(modifier.classify_rhs(t.get()), Varex);
    EXPECT_EQ(t->left->rhsclass, Coordex);
    EXPECT_EQ(t->left->left->rhsclass, Constex);
    EXPECT_EQ(modifier.classify_rhs(nullptr), NoRHSclass);
}

TEST_F(Classifier, RejectedOperatorsRaiseTheIllegalOperatorReport) {
    EXPECT_EQ(rhs_error(leaf(ops::areaint)), "Expression Classifier has encountered\nan ILLEGAL OPERATOR (Area Integral)");
    EXPECT_EQ(value_error(bin(ops::muladdop, X(), X())),
              "Expression Classifier has encountered\nan ILLEGAL OPERATOR (Dot Product)");
}

TEST_F(Classifier, ValueClassesOfArithmetic) {
    struct Case {
        const char* what;
        std::function<Tree*()> tree;
        int value;
    };
    const Case cases[] = {
        {"vector+scalar", [] { return add(vec3(), real(1)); }, vclass::Vector},
        {"vector*vector", [] { return mul(vec3(), vec3()); }, vclass::Tensor},
        {"vector/matrix", [] { return quo(vec3(), leaf(ops::matrixref, 1)); }, vclass::Vector},
        {"tensor+matrix", [] { return add(tensor3(), leaf(ops::matrixref, 1)); }, vclass::Tensor},
        {"matrix*array", [] { return mul(leaf(ops::matrixref, 1), leaf(ops::arrayref, 1)); }, vclass::Array},
        {"complex*tensor", [] { return mul(bin(ops::complexval, X(), u()), tensor3()); }, vclass::Tensor},
        {"matrix**matrix", [] { return bin(ops::mulmulop, leaf(ops::matrixref, 1), leaf(ops::matrixref, 1)); },
         vclass::Matrix},
        {"array**array", [] { return bin(ops::mulmulop, leaf(ops::arrayref, 1), leaf(ops::arrayref, 1)); },
         vclass::Scalar},
        {"array//matrix", [] { return bin(ops::divdivop, leaf(ops::arrayref, 1), leaf(ops::matrixref, 1)); },
         vclass::Array},
        {"x^2", [] { return pow_real(X(), real(2)); }, vclass::Scalar},
        {"sqr(vector)", [] { return un(ops::square, vec3()); }, vclass::Scalar},
        {"grad(u)", [] { return un(ops::grad, u()); }, vclass::Vector},
        {"grad(vector)", [] { return un(ops::grad, vec3()); }, vclass::Tensor},
        {"div(vector)", [] { return un(ops::vdiv, vec3()); }, vclass::Scalar},
        {"div(tensor)", [] { return un(ops::vdiv, tensor3()); }, vclass::Vector},
        {"curl(vector)", [] { return un(ops::vcurl, vec3()); }, vclass::Vector},
        {"vector.vector", [] { return bin(ops::vdot, vec3(), vec3()); }, vclass::Scalar},
        {"tensor.vector", [] { return bin(ops::vdot, tensor3(), vec3()); }, vclass::Vector},
        {"tensor.0", [] { return bin(ops::vdot, tensor3(), zero()); }, vclass::Vector},
        {"vector x vector (2D)", [] { return bin(ops::vcross, vec3(), vec3()); }, vclass::Scalar},
        {"real(complex)", [] { return un(ops::realpart, bin(ops::complexval, X(), u())); }, vclass::Scalar},
        {"string", [] { return leaf(ops::treestring); }, vclass::String},
        {"point", [] { return tri(ops::pointval, X(), real(1), nullptr); }, vclass::Point},
        {"lambda", [] { return lambda(); }, vclass::Scalar},
        // A whole array of variables keeps its length where a leaf would be.
        {"variable array", [] {
             Tree* t = leaf(ops::varrayref, 1);
             t->jdat = 3;
             return t;
         }, vclass::Array},
    };
    for (const Case& c : cases) EXPECT_EQ(value(c.tree()), c.value) << c.what;
    run.complex_lambda = true;
    run.dimensions = 3;
    EXPECT_EQ(value(lambda()), vclass::Complex);
    EXPECT_EQ(value(bin(ops::vcross, vec3(), vec3())), vclass::Vector);
    EXPECT_EQ(value(leaf(ops::febasis), vclass::Vector), vclass::Vector);
    EXPECT_EQ(modifier.classify_value(nullptr, 0), vclass::Unknown);
}

TEST_F(Classifier, OperandsThatDoNotFitRaiseTheirErrors) {
    struct Case {
        const char* what;
        std::function<Tree*()> tree;
        const char* error;
    };
    const Case cases[] = {
        {"matrix+tensor", [] { return add(leaf(ops::matrixref, 1), tensor3()); },
         "The Add Operation is undefined for the pair (Matrix,Tensor)\n"},
        {"vector/vector", [] { return quo(vec3(), vec3()); },
         "The Divide Operation is undefined for the pair (Vector,Vector)\n"},
        {"2**3", [] { return bin(ops::mulmulop, real(2), real(3)); },
         "Version 6 and later allow only ^ as the exponentiation operator."},
        {"if vector", [] { return tri(ops::ifthen, real(1), real(2), vec3()); }, "RESULT IS NOT SCALAR"},
        {"if scalar else vector", [] { return tri(ops::ifthen, real(1), vec3(), X()); },
         "The If Operation is undefined for the pair (Scalar,Vector)\n"},
        {"max(vector,1)", [] { return bin(ops::maxop, vec3(), real(1)); }, "RESULT IS NOT SCALAR"},
        {"point(vector,1)", [] { return tri(ops::pointval, vec3(), real(1), nullptr); }, "Scalar Argument Required"},
        {"cylinder(1,2,3)", [] { return tri(ops::cylspec, real(1), real(2), real(3)); },
         "Cylinder arguments must be points or coordinates"},
        {"vmul(vector,1)", [] { return bin(ops::vmul, vec3(), real(1)); },
         "The Vmul Operation is undefined for the pair (Vector,Scalar)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_error(c.tree()), c.error) << c.what;
}

TEST_F(Classifier, UndefinedPairsAreDumpedToTheJobLog) {
    JobLogCapture log;
    value_error(add(leaf(ops::matrixref, 1), tensor3()));
    std::string text = log.text();
    EXPECT_EQ(text.rfind("CLASSIFY VALUE REJECTS TREE\n", 0), 0u) << text;
    EXPECT_NE(text.find("The Add Operation is undefined for the pair (Matrix,Tensor)\n"), std::string::npos);
}

TEST_F(Classifier, TimeAndSpaceOrders) {
    struct Case {
        const char* what;
        std::function<Tree*()> tree;
        int torder;
        int xorder;
    };
    const Case cases[] = {
        {"dt(dx(u)) as u with dc 1,6", [] { return u_d(1, 6); }, 1, 1},
        {"dxx(u)", [] { return u_d(1, 1); }, 0, 2},
        {"dtt(u)", [] { return u_d(6, 6); }, 2, 0},
        {"vardot", [] { return leaf(ops::vardot, 1); }, 1, 0},
        {"jump(u)", [] { return leaf(ops::jump, 1); }, 0, 1},
        {"dx(x)", [] { return deriv(X(), 1); }, 0, 0},
        {"dx(u)", [] { return deriv(u(), 1); }, 0, 1},
        {"dy(dx(u))", [] { return deriv(u_d(1), 2); }, 0, 2},
        {"dt(u) as a derivative", [] { return deriv(u(), 6); }, 1, 0},
        {"dxy(u) as a derivative", [] { return deriv(u(), 1, 2); }, 0, 2},
        {"dx(u)+dt(v)", [] { return add(u_d(1), deriv(v(), 6)); }, 1, 1},
        {"if dtt(u) then x else dx(u)", [] { return tri(ops::ifthen, X(), u_d(1), u_d(6, 6)); }, 2, 1},
        {"lambda*u", [] { return mul(lambda(), u()); }, 1, 0},
        {"sum(i,1,3,dxx(u))", [] { return tri(ops::sumop, real(1), u_d(6), u_d(1, 1)); }, 1, 2},
    };
    for (const Case& c : cases) {
        Owned t(c.tree());
        modifier.classify_rhs(t.get());
        EXPECT_EQ(modifier.classify_torder(t.get()), c.torder) << c.what;
        EXPECT_EQ(modifier.classify_xorder(t.get()), c.xorder) << c.what;
        EXPECT_EQ(t->Torder, c.torder) << c.what;
        EXPECT_EQ(t->Xorder, c.xorder) << c.what;
    }
}

TEST_F(Classifier, OrderWalksRejectWhatTheyCannotOrder) {
    Owned integral(un(ops::integral, u()));
    EXPECT_EQ(error_of([&] { modifier.classify_torder(integral.get()); }),
              "Expression Classifier has encountered\nan ILLEGAL OPERATOR (Integral)");
    Owned unclassifiable(deriv(leaf(ops::undef), 1));
    EXPECT_EQ(error_of([&] { modifier.classify_xorder(unclassifiable.get()); }), "UNCLASSIFIABLE EXPRESSION");
}

TEST_F(Classifier, ADefinitionIsClassifiedOnFirstUseAndReadAfterwards) {
    int k = define("K", mul(real(2), u()));
    EXPECT_EQ(rhs(ref(k, "K")), Varex);
    ASSERT_EQ(list.get(k, 0)->rhsclass, Varex);
    // The stored class answers the next use without a new walk.
    list.get(k, 0)->rhsclass = Coordex;
    EXPECT_EQ(rhs(ref(k, "K")), Coordex);
    EXPECT_EQ(value(ref(k, "K")), vclass::Scalar);
    // A reference to a parameter the list does not have.
    EXPECT_EQ(rhs_error(ref(9)), "UNDEFINED PARAM");
}

TEST_F(Classifier, StagedParametersReadTheStagesDefinition) {
    int first = define("S1", real(1));
    define("S2", u());
    EXPECT_EQ(rhs(staged(first)), Constex);
    modifier.stage = 2;
    EXPECT_EQ(rhs(staged(first)), Varex);
    EXPECT_EQ(value(staged(first)), vclass::Scalar);
}

// A recursive definition met before the dependency pass has ordered the list ends with
// its error instead of recursing without end.
TEST_F(Classifier, RecursiveDefinitionsRaiseInsteadOfRecursing) {
    int a = define("A", nullptr);
    int b = define("B", mul(ref(a, "A"), real(2)));
    list.define(a, 0, 0, add(ref(b, "B"), real(1)));
    const char* expected = "Recursive definition of A\n->B\n->A\n";
    EXPECT_EQ(rhs_error(ref(a, "A")), expected);
    EXPECT_EQ(value_error(ref(a, "A")), expected);
    // The object is whole afterwards: a sound definition still classifies.
    int c = define("C", X());
    EXPECT_EQ(rhs(ref(c, "C")), Coordex);

    int f = define("F", nullptr, ParameterSymbol::function);
    list.define(f, 0, 0, add(call(f, {argument(f, 1)}), real(1)));
    EXPECT_EQ(rhs_error(call(f, {u()})), "Recursive definition of F\n->F\n");
}

TEST_F(Classifier, UserFunctionsTakeTheClassesOfTheirArguments) {
    int f = function("F", mul(argument(1, 1), real(2)));
    ASSERT_EQ(f, 1);
    EXPECT_EQ(rhs(call(f, {u()})), Varex);
    EXPECT_EQ(rhs(call(f, {real(3)})), Constex);
    EXPECT_EQ(value(call(f, {vec3()})), vclass::Vector);
    EXPECT_EQ(value(call(f, {real(3)})), vclass::Scalar);
    // g(y) = f(y) + x passes its own argument on.
    int g = function("G", add(call(f, {argument(2, 1)}), X()));
    EXPECT_EQ(rhs(call(g, {real(1)})), Coordex);
    EXPECT_EQ(rhs(call(g, {lambda()})), Lamdex);
    Owned timed(call(g, {leaf(ops::vardot, 1)}));
    modifier.classify_rhs(timed.get());
    EXPECT_EQ(modifier.classify_torder(timed.get()), 1);
    // An argument reference outside any call answers 0.
    EXPECT_EQ(rhs(argument(f, 1)), NoRHSclass);
    EXPECT_EQ(modifier.classcalls.length(), 0);
    EXPECT_EQ(modifier.argclasses.length(), 0);
}

// A walk started inside another (the space-order walk classifies an unclassified
// leaf of a derivative) reads only its own argument answers: it never takes a space
// order recorded for an argument as the argument's RHS class.
TEST_F(Classifier, NestedWalksKeepTheirArgumentAnswersApart) {
    int f = function("F", deriv(argument(1, 1), 1));
    Owned classified(call(f, {u_d(1, 1)}));
    modifier.classify_rhs(classified.get());
    EXPECT_EQ(modifier.classify_xorder(classified.get()), 3);
    Owned unclassified(call(f, {u_d(1, 1)}));
    Free_Tree(&list[f].definition);
    list[f].definition = deriv(argument(1, 1), 1);
    EXPECT_EQ(error_of([&] { modifier.classify_xorder(unclassified.get()); }), "UNCLASSIFIABLE EXPRESSION");
}

TEST_F(Classifier, FunctionNumbersMustFitTheArgumentEncoding) {
    Owned t(call(kMaxFunctionNumber + 1, {u()}));
    EXPECT_EQ(error_of([&] { modifier.classify_rhs(t.get()); }), "User functions must be among the first 2046 definitions");
    EXPECT_EQ(function_argument_index(kMaxFunctionNumber, 3, nullptr), kMaxFunctionNumber * 16 + 3);
    EXPECT_EQ(error_of([] { function_argument_index(kMaxFunctionNumber + 1, 1, nullptr); }),
              "User functions must be among the first 2046 definitions");
}

TEST_F(Classifier, ArrayElementsAndWholeArrays) {
    int a = array("A", {real(1), u()});
    symbol(a).value.reset(add(real(1), X()));
    symbol(a).value->rhsclass = Coordex;
    struct Case {
        const char* what;
        Tree* index;
        int rhs;
    };
    const Case cases[] = {
        {"a[1]", real(1), Constex},
        {"a[2]", real(2), Varex},
        {"a[2.7]", real(2.7), Varex},
        {"a[1+1]", add(real(1), real(1)), Varex},
        {"a[5] (past the end)", real(5), Coordex},
        {"a[0]", zero(), Coordex},
        {"a[x] (not constant)", X(), Coordex},
    };
    for (const Case& c : cases) EXPECT_EQ(rhs(Tree::new_node_index(c.index, ops::arrayix, a)), c.rhs) << c.what;
    EXPECT_EQ(rhs(leaf(ops::arrayref, a)), Coordex);
    EXPECT_EQ(value(Tree::new_node_index(real(1), ops::arrayix, a)), vclass::Scalar);
    // While the evaluator cannot evaluate yet, every index reads as 1.
    struct Pending : AnalysisRun {
        bool evaluation_pending() const override { return true; }
    } pending;
    pending.list = &list;
    context = &pending;
    EXPECT_EQ(rhs(Tree::new_node_index(real(2), ops::arrayix, a)), Constex);
    context = &run;

    int m = matrix("M", {{real(1), X()}, {u()}});
    Tree* element = bin(ops::matrixix, real(1), real(2));
    element->index = m;
    EXPECT_EQ(rhs(element), Coordex);
    Tree* missing = bin(ops::matrixix, real(2), real(2));
    missing->index = m;
    EXPECT_EQ(rhs(missing), NoRHSclass);
}

TEST_F(Classifier, TablesTransfersAndReductions) {
    int k = define("K", u());
    set_tables({{0, 1, 0}, {0, 4, 0}, {0, 0, 100 + k}, {0, 0, 0}});
    struct Case {
        int table;
        int rhs;
    };
    for (Case c : {Case{1, Coordex}, Case{2, Varex}, Case{3, Varex}, Case{4, Constex}})
        EXPECT_EQ(rhs(leaf(ops::tableval, c.table)), c.rhs) << c.table;

    run.varying_fields.insert({1, 2});
    Tree* field = leaf(ops::xferval, 1);
    field->idat = 2;
    EXPECT_EQ(rhs(field), Coordex);
    EXPECT_EQ(rhs(leaf(ops::xferval, 1)), Constex);

    run.fits[3].reset(real(4));
    EXPECT_EQ(rhs(leaf(ops::volint, 3)), Coordex);
    run.fits[4].reset(u());
    EXPECT_EQ(rhs(leaf(ops::fitfun, 4)), Varex);
}

TEST_F(Classifier, ServicesOfLaterStagesSayTheyAreMissing) {
    FakeRun minimal;
    AnalysisContext* minimal_context = &minimal;
    Modifier bare(&minimal_context, 0, 0);
    Owned transfer(leaf(ops::xferval, 1));
    EXPECT_EQ(error_of([&] { bare.classify_rhs(transfer.get()); }), "No TRANSFER reader serves this analysis");
    Owned fit(leaf(ops::volint, 1));
    EXPECT_EQ(error_of([&] { bare.classify_rhs(fit.get()); }),
              "FIT and integral records are not available in this build");
    Owned table(leaf(ops::tableval, 1));
    EXPECT_EQ(error_of([&] { modifier.classify_rhs(table.get()); }), "Data tables are not available in this build");
}

TEST_F(Classifier, ComponentSelectors) {
    Owned y_of_one(un(ops::vycomp, vec(real(1), nullptr)));
    EXPECT_EQ(error_of([&] { modifier.classify_rhs(y_of_one.get()); }), "Illegal Y-Component");
    Owned z_of_two(un(ops::vzcomp, vec(real(1), X())));
    EXPECT_EQ(error_of([&] { modifier.classify_rhs(z_of_two.get()); }), "Illegal Z-Component");
    EXPECT_EQ(rhs(un(ops::vycomp, vec(real(1), u()))), Varex);
    EXPECT_EQ(rhs(un(ops::vxcomp, vec(real(1), u()))), Varex);

    // The tensor component reads the class of its own element.
    Owned t(un(ops::tyzcomp, tri(ops::tensor, vec3(), vec(real(1), real(2), X()), vec3())));
    EXPECT_EQ(modifier.classify_rhs(t.get()), Coordex);
    Owned constant(un(ops::txxcomp, tri(ops::tensor, vec3(), vec(real(1), real(2), X()), vec3())));
    EXPECT_EQ(modifier.classify_rhs(constant.get()), Constex);
    Owned wrong(un(ops::vxcomp, tensor3()));
    EXPECT_EQ(error_of([&] { modifier.tcompclass(wrong.get()); }), "Illegal Tensor component selector");
}

TEST_F(Classifier, FieldValues) {
    int global = define("G", real(1));
    int regional = define("R", real(1));
    list.define(regional, 2, 0, real(2));
    auto field = [&](Tree* t) {
        Owned owned(t);
        modifier.classify_rhs(t);
        return modifier.is_field_value(t);
    };
    EXPECT_TRUE(field(u()));
    EXPECT_TRUE(field(X()));
    EXPECT_FALSE(field(ref(global)));
    EXPECT_TRUE(field(add(ref(regional), real(1))));
    EXPECT_FALSE(field(lambda()));
    EXPECT_FALSE(field(leaf(ops::globalvar, 1)));
    EXPECT_FALSE(field(bin(ops::evalop, u(), real(1))));
}

}  // namespace
