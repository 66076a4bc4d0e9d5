/*
 * Checks the simplifier rule by rule on small hand-built trees, comparing each result as exact
 * descriptor text, as a folded number or as the message of a raised exception. The Simplify
 * fixture has one helper for each of these paths, while the last tests look at the change flag,
 * the log and the depth counter directly. Simplifying takes over the tree it is given, so an input
 * passed to a helper must not be used again. Switches set on run reach the modifier through the
 * context and last until changed, within one test at most, since gtest builds a new fixture for
 * each.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "baselib/runtime/numeric_helpers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/numerics/special_functions.h"
#include "language/expressions/modifier.h"
#include "language/expressions/simplifier_fixtures.h"
#include "support/capture.h"

using namespace tree_test;

namespace {

// Good for one check only, because input is a raw pointer that simplifying takes over. Blanks in
// printed count: a product with the constant 6 is expected as " 6*X".
struct Case {
    Tree* input;
    const char* printed;
};

class Simplify : public SimplifierFixture {
protected:
    // Simplifies every input and compares its descriptor notation.
    void check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            // Taken first, since the next line gives the tree away and a failure message still
            // needs the input.
            std::string before = notation(c.input);
            EXPECT_EQ(simplified(c.input), c.printed) << "input " << before;
        }
    }
    // The folded value of a tree that must become a constant.
    double value(Tree* t) {
        // A result that is not constant fails here but the test goes on with 0, so even an
        // expected 0 cannot hide it. A realzero node stands for 0 by its op alone, without reading
        // val.
        Owned r = simplify(t);
        EXPECT_TRUE(r->op == ops::realval || r->op == ops::realzero) << notation(r.get());
        return r->op == ops::realval ? r->val : 0.0;
    }
    // The message of the error simplify raises. The tree is freed afterwards, as far as
    // it was rewritten.
    std::string error_of(Tree* t) {
        std::string message = "no error";
        try {
            uint8_t changed = 0;
            // The in-place form keeps t pointing at the partly rewritten tree when an exception
            // passes through, which is what makes the free below possible.
            modifier.simplify_in_place(t, changed);
        } catch (const RTException& e) {
            // message() may be null, and a std::string must not be built from a null pointer.
            message = e.message() ? e.message() : "";
        }
        Free_Tree(&t);
        return message;
    }
};

// Operand order in the expected text is part of the check. Constants are gathered across nesting:
// 6/(2/u) gives 6/2 = 3 times u, and 6/(u/2) gives 6*2 = 12 over u. Powers cancel by exponent, so
// X*(Y/X^3) leaves X^2 below the line. A zero numerator gives 0 even over zero, whereas u/0
// raises.
TEST_F(Simplify, RewritesOfProductsQuotientsAndRoots) {
    check({
        {mul(real(2), mul(real(3), X())), " 6*X"},
        {mul(X(), quo(Y(), X())), "Y"},
        {quo(mul(mul(X(), Y()), Z()), Y()), "X*Z"},
        {mul(X(), X()), "Sqr(X)"},
        {un(ops::sqrt, un(ops::square, X())), "Abs(X)"},
        {mul(X(), quo(Y(), pow_int(X(), 3))), "Y/Sqr(X)"},
        {mul(X(), quo(Y(), un(ops::square, X()))), "Y/X"},
        {mul(quo(Y(), X()), X()), "Y"},
        {mul(quo(u(), v()), X()), "(u*X)/v"},
        {mul(pow_int(X(), -2), u()), "u/Sqr(X)"},
        {mul(neg(u()), neg(v())), "u*v"},
        {mul(neg(u()), v()), "-(u*v)"},
        {mul(real(1), u()), "u"},
        {mul(u(), real(-1)), "-(u)"},
        {mul(zero(), un(ops::sinop, u())), " 0"},
        {mul(mul(real(2), u()), v()), " 2*(u*v)"},
        {mul(u(), mul(v(), real(4))), " 4*(v*u)"},
        {mul(real(2), mul(u(), real(3))), "u* 6"},
        {mul(param("k"), param("k")), "k*k"},
        {quo(zero(), zero()), " 0"},
        {quo(real(6), mul(real(2), u())), " 3/u"},
        {quo(real(6), quo(real(2), u())), " 3*u"},
        {quo(real(6), quo(u(), real(2))), " 12/u"},
        {quo(u(), real(1)), "u"},
        {quo(u(), real(4)), "u* 0.25000"},
        {quo(add(u(), v()), X()), "(u/X)+(v/X)"},
        {quo(un(ops::sinop, u()), un(ops::sinop, u())), " 1"},
        {quo(neg(u()), v()), "-(u/v)"},
    });
}

// A minus sign is absorbed where a difference can be turned round, as in -(u*(v-X)) = u*(X-v), and
// otherwise moves outwards, as in -u-v = -(u+v).
TEST_F(Simplify, SignsSumsAndDifferences) {
    check({
        {neg(sub(u(), v())), "v-u"},
        {neg(neg(u())), "u"},
        {neg(real(3)), " -3"},
        {neg(mul(u(), sub(v(), X()))), "u*(X-v)"},
        {add(u(), neg(v())), "u-v"},
        {add(neg(u()), v()), "v-u"},
        {add(real(2), real(3)), " 5"},
        {add(zero(), u()), "u"},
        {sub(real(5), real(3)), " 2"},
        {sub(zero(), u()), "-(u)"},
        {sub(u(), zero()), "u"},
        {sub(neg(u()), neg(v())), "v-u"},
        {sub(neg(u()), v()), "-(u+v)"},
        {sub(u(), neg(v())), "u+v"},
        {sub(un(ops::sinop, u()), un(ops::sinop, u())), " 0"},
        {sub(u(), sub(u(), v())), "v"},
        {sub(sub(u(), v()), u()), "-(v)"},
        {sub(real(3), sub(real(3), u())), "u"},
    });
}

TEST_F(Simplify, CommonFactorsFollowDomulmulAndDodivdiv) {
    // A shared u or 2 is factored out, but a shared coordinate X is not, so (u*X)+(v*X) stays as
    // it is even with the switch on.
    run.domulmul = true;
    check({
        {add(mul(X(), u()), mul(Y(), u())), "(X+Y)*u"},
        {add(mul(real(2), X()), mul(real(2), Y())), " 2*(X+Y)"},
        {sub(mul(u(), X()), mul(u(), v())), "u*(X-v)"},
        {add(mul(u(), X()), mul(v(), X())), "(u*X)+(v*X)"},
    });
    run.domulmul = false;
    check({
        {add(mul(X(), u()), mul(Y(), u())), "(X*u)+(Y*u)"},
        {add(mul(real(2), X()), mul(real(2), Y())), "( 2*X)+( 2*Y)"},
    });
    // domulmul is off again here, so the merging depends on dodivdiv alone. Sums over X stay
    // apart: another rule splits (u+v)/X into (u/X)+(v/X), and merging them would undo it.
    run.dodivdiv = true;
    check({
        {add(quo(u(), v()), quo(X(), v())), "(u+X)/v"},
        {sub(quo(u(), v()), quo(X(), v())), "(u-X)/v"},
        {add(quo(u(), X()), quo(v(), X())), "(u/X)+(v/X)"},
    });
    run.dodivdiv = false;
    check({{add(quo(u(), v()), quo(X(), v())), "(u/v)+(X/v)"}});
}

// Real exponents pick the node: 0.5 becomes Sqrt, 2 becomes Sqr, 3 an integer power, and 2.5 stays
// a real power. Even functions drop a negated argument's sign, odd ones pass it outwards.
TEST_F(Simplify, PowersAndFunctions) {
    check({
        {pow_real(u(), real(0.5)), "Sqrt(u)"},
        {pow_real(u(), real(3.0)), "(u)^3"},
        {pow_real(u(), real(2.0)), "Sqr(u)"},
        {pow_real(u(), real(1.0)), "u"},
        {pow_real(u(), zero()), " 1"},
        {pow_real(real(1), u()), " 1"},
        {pow_real(u(), real(2.5)), "u^ 2.50000"},
        {pow_int(u(), 0), " 1"},
        {pow_int(u(), 1), "u"},
        {pow_int(u(), 2), "Sqr(u)"},
        {un(ops::square, neg(u())), "Sqr(u)"},
        {un(ops::cosop, neg(u())), "Cos(u)"},
        {un(ops::abs, neg(u())), "Abs(u)"},
        {un(ops::sinop, neg(u())), "-(Sin(u))"},
        {un(ops::atanop, neg(u())), "-(Atan(u))"},
        {un(ops::recipop, neg(u())), "-(1/(u))"},
        {un(ops::sinop, zero()), " 0"},
        {bin(ops::maxop, real(2), real(3)), " 3"},
        {bin(ops::atan2op, zero(), real(1)), " 0"},
    });
}

// The root of a negative number evaluates to -sqrt(|x|), so for u = -4 the square of the root is
// (-2)^2 = 4, which is Abs(u) and not u. Exp(u) needs no Abs. In the third case the inner
// Sqrt(Sqr(u)) has already become Abs(u) when the outer square is reached.
TEST_F(Simplify, SquareOfARootIsTheRootOperandOnlyWhereThatCannotBeNegative) {
    check({
        {un(ops::square, un(ops::sqrt, u())), "Abs(u)"},
        {un(ops::square, un(ops::sqrt, un(ops::expop, u()))), "Exp(u)"},
        {un(ops::square, un(ops::sqrt, un(ops::square, u()))), "Sqr(Abs(u))"},
        {un(ops::square, un(ops::sqrt, real(4))), " 4"},
    });
}

TEST_F(Simplify, ConditionalsRelationsIntegralsAndDerivatives) {
    // dc1 holds the coordinate to differentiate by and is set by hand after building. X is
    // coordinate 1, so dc1 = 1 gives 1 and dc1 = 2 gives 0.
    Tree* x_by_x = un(ops::deriv, X());
    x_by_x->dc1 = 1;
    Tree* x_by_y = un(ops::deriv, X());
    x_by_y->dc1 = 2;
    Tree* d_zero = un(ops::deriv, leaf(ops::complex0));
    d_zero->dc1 = 1;
    Tree* d_negated = un(ops::deriv, neg(u()));
    d_negated->dc1 = 1;
    // The third operand of ifthen selects: zero takes the second operand, any nonzero constant of
    // either sign the first. With equal branches the selector does not matter. Negating both sides
    // of a relation swaps them, so -u < -v becomes v < u.
    check({
        {tri(ops::ifthen, u(), v(), zero()), "v"},
        {tri(ops::ifthen, u(), v(), real(5)), "u"},
        {tri(ops::ifthen, u(), v(), real(-5)), "u"},
        {tri(ops::ifthen, u(), u(), X()), "u"},
        {bin(ops::ltnop, real(1), real(2)), " 1"},
        {bin(ops::neqop, real(std::nan("")), real(1)), " 1"},
        {bin(ops::logand, real(1), zero()), " 0"},
        {bin(ops::ltnop, neg(u()), neg(v())), "v<u"},
        {un(ops::integral, zero()), " 0"},
        {un(ops::integral, neg(u())), "-(<V>(u))"},
        {x_by_x, " 1"},
        {x_by_y, " 0"},
        {d_zero, "C(0,0)"},
        {d_negated, "-(DX(u))"},
        {tri(ops::sumop, real(1), real(3), zero()), " 0"},
    });
}

TEST_F(Simplify, ReferencesToTheSameSubexpressionCompareEqual) {
    Owned definition(un(ops::subdef, un(ops::sinop, u())));
    definition->index = 4;
    auto reference = [&] {
        Tree* r = leaf(ops::subref, 4);
        // Both references borrow the one definition, which the Owned above keeps until the test
        // ends; simplifying and freeing a reference must leave it alone.
        r->left = definition.get();
        return r;
    };
    check({
        {bin(ops::leqop, reference(), reference()), " 1"},
        {bin(ops::ltnop, reference(), reference()), " 0"},
    });
}

TEST_F(Simplify, ConstantsFoldToTheLimitsOfTheEvaluator) {
    // The quotient 3e301 is beyond the limit, as 3*1e-300 >= 1e-301, so the fold gives the
    // numerator times 1e300 with the sign of the quotient.
    EXPECT_DOUBLE_EQ(value(quo(real(3), real(1e-301))), 3e300);
    EXPECT_DOUBLE_EQ(value(quo(real(3), real(-1e-301))), -3e300);
    // Beyond 690.7755279 either way the exponential is fixed at 1e300 or 0; at the limit itself it
    // is still computed.
    EXPECT_EQ(value(un(ops::expop, real(800))), 1e300);
    EXPECT_EQ(value(un(ops::expop, real(-800))), 0);
    EXPECT_EQ(value(un(ops::expop, real(690.7755279))), std::exp(690.7755279));
    // Arguments just past 1 are taken as 1, here by 5e-6; an excess of 1e-4 raises, as the next
    // test shows.
    EXPECT_DOUBLE_EQ(value(un(ops::asinop, real(1.000005))), M_PI / 2);
    EXPECT_DOUBLE_EQ(value(un(ops::acosop, real(-1.000005))), M_PI);
    // Logarithms of arguments from 0 to 1e-300 are taken at 1e-300, hence -300 for the decimal
    // one.
    EXPECT_EQ(value(un(ops::logop, zero())), std::log(1e-300));
    EXPECT_EQ(value(un(ops::logop, real(1e-300))), std::log(1e-300));
    EXPECT_DOUBLE_EQ(value(un(ops::log10op, zero())), -300);
    EXPECT_EQ(value(un(ops::signop, zero())), 1);
    EXPECT_EQ(value(un(ops::ustepf, real(-1))), 0);
    EXPECT_EQ(value(un(ops::cothhop, zero())), 0);
    EXPECT_EQ(value(un(ops::cschop, zero())), 0);
    EXPECT_DOUBLE_EQ(value(un(ops::erfop, real(0.5))), 1 - erfc_approx(0.5));
    // The remainder takes the sign of the dividend: -7 = -2*3 - 1.
    EXPECT_EQ(value(bin(ops::modop, real(-7), real(3))), -1);
    EXPECT_EQ(value(bin(ops::urampf, real(1), real(-1))), 0.5);
    EXPECT_EQ(value(bin(ops::upulsef, real(5), real(-5))), 1);
    EXPECT_EQ(value(bin(ops::upulsef, real(-5), real(-6))), 0);
    EXPECT_EQ(value(pow_real(real(2), real(0.5))), std::pow(2, 0.5));
    EXPECT_EQ(value(pow_real(real(-2), real(3))), -8);
    EXPECT_EQ(value(pow_int(real(-2), -3)), -0.125);
}

TEST_F(Simplify, RaisesForConstantArgumentsOutsideTheirDomain) {
    EXPECT_EQ(error_of(un(ops::asinop, real(1.0001))), "ASIN Argument Out of Range");
    EXPECT_EQ(error_of(un(ops::acosop, real(-1.0001))), "ACOS Argument Out of Range");
    EXPECT_EQ(error_of(quo(u(), zero())), "DIVIDE BY ZERO!");
    EXPECT_EQ(error_of(quo(real(3), zero())), "DIVIDE BY ZERO!");
    // The divisor becomes zero only once v-v has been simplified, so the zero check must see the
    // rewritten operand.
    EXPECT_EQ(error_of(quo(u(), sub(v(), v()))), "DIVIDE BY ZERO!");
}

// Folding never gives a value the evaluator would not compute for the same operands:
// where the evaluator has none, the node stays for it to report.
TEST_F(Simplify, FoldsOnlyWhatTheEvaluatorComputes) {
    EXPECT_EQ(value(pow_int(zero(), 0)), 1);
    EXPECT_EQ(value(pow_int(zero(), 3)), 0);
    EXPECT_EQ(value(pow_int(zero(), -1)), int_power(0, -1));
    EXPECT_EQ(value(pow_real(real(-8), real(2))), 64);
    // Folding these would lose the error, or for Sqrt the status bit, that evaluation reports.
    // Sign does not pass a minus outwards as Sin does: Sign(0) is 1, so at u = 0 Sign(-u) is 1 but
    // -Sign(u) would be -1.
    check({
        {un(ops::sqrt, real(-4)), "Sqrt( -4)"},
        {un(ops::logop, real(-2)), "Ln( -2)"},
        {un(ops::log10op, real(-2)), "Log10( -2)"},
        {un(ops::recipop, zero()), "1/( 0)"},
        {pow_real(real(-8), real(1.0 / 3)), " -8^ 0.33333"},
        {un(ops::signop, neg(u())), "Sign(-(u))"},
    });
}

TEST_F(Simplify, ExponentsBeyondTheIntegerRangeStayRealPowers) {
    // An integer power keeps its exponent in an int, so 3e9 does not fit, while 2147483647, the
    // largest 32-bit value, still converts.
    check({
        {pow_real(u(), real(3e9)), "u^ 3.00e+9"},
        {pow_real(u(), real(-3e9)), "u^-3.00e+9"},
        {pow_real(u(), real(2147483647.0)), "(u)^2147483647"},
    });
}

TEST_F(Simplify, DontSimplifyBitProtectsTheRootOnly) {
    Tree* protected_root = mul(real(2), mul(real(3), X()));
    protected_root->bitflags |= tree_flag::DONTSIMPLIFY;
    Tree* inner = mul(real(2), mul(real(3), X()));
    inner->bitflags |= tree_flag::DONTSIMPLIFY;
    // A marked root keeps its whole tree unchanged, including the unmarked product inside it. The
    // same mark below an addition has no effect, and 2*(3*X) still folds to 6*X.
    check({
        {protected_root, " 2*( 3*X)"},
        {add(inner, zero()), " 6*X"},
    });
    // The context switch holds back the rewriting without any bit set on the tree.
    run.dontsimplify = true;
    check({{mul(real(2), mul(real(3), X())), " 2*( 3*X)"}});
}

TEST_F(Simplify, ReachesAFixedPointAndReportsChanges) {
    uint8_t changed = 0;
    Owned once = simplify(add(mul(real(2), mul(real(3), X())), neg(neg(u()))), &changed);
    EXPECT_EQ(changed, 1);
    std::string printed = notation(once.get());
    // Cleared by hand so that a 1 afterwards can only come from the second run.
    changed = 0;
    Owned twice = simplify(once.release(), &changed);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(notation(twice.get()), printed);
}

TEST_F(Simplify, ProductsKeepTheCallersChangedFlag) {
    Owned product(mul(u(), v()));
    // u*v offers products nothing to rewrite, so the flag must come back as it went in. Clearing
    // it would lose a change that the caller had already recorded.
    uint8_t changed = 1;
    product.reset(modifier.products(product.release(), changed));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(notation(product.get()), "u*v");
}

TEST_F(Simplify, PassLimitEndsAnOscillationWithALoggedMessage) {
    test_support::LogCapture log;
    // The single pass turns --u into u and so reports a change, with no pass left to confirm that
    // the tree is stable. The result is still returned, and the message names varble, the op of
    // its root.
    modifier.pass_limit = 1;
    EXPECT_EQ(simplified(neg(neg(u()))), "u");
    EXPECT_NE(log.text().find("Simplifier::simplifier: no fixed point after 1 passes at varble"), std::string::npos)
        << log.text();
}

TEST_F(Simplify, DepthIsBalancedAfterAnError) {
    // The message is not needed here. The division raises below the root, so the exception leaves
    // through the outer levels, and depth must still return to 0 for the modifier to be used
    // again.
    error_of(add(u(), quo(v(), zero())));
    EXPECT_EQ(modifier.depth, 0);
}

}  // namespace
