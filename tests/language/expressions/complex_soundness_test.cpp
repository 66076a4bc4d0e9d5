// Soundness of the complex rules of the simplifier: random expressions over complex
// values with real parts of the coordinates are simplified, and at random points the
// real and imaginary parts of the result must equal the complex value of the input.
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <string>

#include "language/expressions/calculus_fixtures.h"

using namespace tree_test;

namespace {

using Complex = std::complex<double>;

// Grows random expression trees by recursion, which value() then interprets with std::complex
// arithmetic as the reference result. The two must stay in step: an operator that make() emits
// without a case in value() would be evaluated there as a real scalar.
class ComplexTrees {
public:
    // The seed repeats the trees within one build only, since C++ leaves the evaluation order of
    // the operands built in make() unspecified.
    explicit ComplexTrees(unsigned seed) : random_(seed) {}

    // Each branch keeps at least one complex operand, even where part() supplies a real one, so
    // the root is complex-valued as the test asserts.
    Tree* make(int depth) {
        if (depth == 0 || chance(0.2)) return bin(ops::complexval, part(), part());
        switch (pick(10)) {
            case 0: return add(make(depth - 1), make(depth - 1));
            case 1: return sub(make(depth - 1), make(depth - 1));
            case 2: return mul(make(depth - 1), make(depth - 1));
            // The divisor's real part is a square plus one, so it is at least 1 and the quotient
            // never divides by zero.
            case 3: return quo(make(depth - 1), bin(ops::complexval, add(un(ops::square, part()), real(1)), part()));
            case 4: return un(ops::conjg, make(depth - 1));
            case 5: return un(ops::square, make(depth - 1));
            case 6: return mul(part(), make(depth - 1));
            case 7: return add(make(depth - 1), part());
            // The exponent is built from plain parts, not from make(), so nesting cannot make it
            // grow: with parts within [-2, 2] the modulus stays below e^2, about 7.4.
            case 8: return un(ops::cexpop, bin(ops::complexval, part(), part()));
            default: return sub(part(), make(depth - 1));
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    // A real part: a constant or a coordinate expression.
    Tree* part() {
        switch (pick(4)) {
            case 0: return real(std::uniform_real_distribution<double>(-2, 2)(random_));
            case 1: return X();
            case 2: return Y();
            default: return un(ops::sinop, X());
        }
    }
    std::mt19937 random_;
};

// The complex value of an input tree.
Complex value(const Tree* t, const EvalPoint& p) {
    // Real operands mixed into complex arithmetic end here and get a zero imaginary part.
    auto scalar = [&](const Tree* s) { return Complex(eval_or_nan(s, p), 0); };
    switch (t->op) {
        case ops::complexval: return {eval_or_nan(t->left, p), eval_or_nan(t->right, p)};
        case ops::addop: return value(t->left, p) + value(t->right, p);
        case ops::subop: return value(t->left, p) - value(t->right, p);
        case ops::mulop: return value(t->left, p) * value(t->right, p);
        case ops::divop: return value(t->left, p) / value(t->right, p);
        case ops::conjg: return std::conj(value(t->left, p));
        case ops::square: return value(t->left, p) * value(t->left, p);
        case ops::cexpop: return std::exp(value(t->left, p));
        default: return scalar(t);
    }
}

class ComplexSoundness : public CalculusFixture {};

TEST_F(ComplexSoundness, SimplifiedPartsEqualTheComplexValue) {
    ComplexTrees trees(2026);
    // Points have their own generator, so a change in how many numbers the trees draw leaves them
    // the same.
    std::mt19937 random(8);
    std::uniform_real_distribution<double> range(-2, 2);
    for (int n = 0; n < 500; ++n) {
        Owned input(trees.make(3));
        // Simplifies a copy, because the input is still needed for the reference value and the
        // messages.
        Owned result = simplify(Tree::copy_tree(input.get()));
        // Fatal on failure, since the checks below read left and right as the real and imaginary
        // parts.
        ASSERT_TRUE(result->op == ops::complexval) << notation(input.get()) << "\nbecame " << notation(result.get());
        for (int k = 0; k < 4; ++k) {
            EvalPoint p;
            p.x[1] = range(random);
            p.x[2] = range(random);
            Complex want = value(input.get(), p);
            // Both parts share a tolerance based on the modulus: for a modulus of 99 it is 1e-8,
            // and near zero it stays about 1e-10.
            double scale = 1e-10 * (1 + std::abs(want));
            EXPECT_NEAR(eval_or_nan(result->left, p), want.real(), scale) << notation(input.get()) << "\nis " << notation(result.get());
            EXPECT_NEAR(eval_or_nan(result->right, p), want.imag(), scale) << notation(input.get()) << "\nis " << notation(result.get());
        }
    }
}

}  // namespace
