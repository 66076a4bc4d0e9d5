// Soundness of segregation and of integration by parts: random equation terms over
// two fields and the coordinates are split, and at random points the parts must add
// up to the value of the term (every part also of the kind its slot holds); the
// Galerkin terms plus the derivatives of the flux components must give the term back.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "language/expressions/calculus_fixtures.h"

using namespace tree_test;

namespace {

// The fields are exponentials, so that every derivative is known: variable v is
// Exp(a_v x + b_v y).
constexpr double kA[3] = {0, 0.3, -0.5};
constexpr double kB[3] = {0, 0.7, 0.4};

double field(const EvalPoint& p, int var, int c1, int c2) {
    double value = std::exp(kA[var] * p.x[1] + kB[var] * p.x[2]);
    for (int c : {c1, c2}) {
        if (c == 1) value *= kA[var];
        if (c == 2) value *= kB[var];
        if (c == 3 || c == kTimeCoordinate) value = 0;
    }
    return value;
}

class TermMaker {
public:
    explicit TermMaker(unsigned seed) : random_(seed) {}

    // A sum of terms of derivative orders 0 to 2; terms may be sums again (nested up
    // to depth), alone or times a coefficient.
    Tree* equation(int terms, int depth = 2) {
        Tree* sum = term(depth);
        for (int k = 1; k < terms; ++k) sum = pick(2) ? add(sum, term(depth)) : sub(sum, term(depth));
        return chance(0.2) ? neg(sum) : sum;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

    Tree* field_value(int max_order) {
        Tree* t = var(pick(2) ? "u" : "v", 0);
        t->index = pick(2) + 1;
        int order = pick(max_order + 1);
        if (order >= 1) t->dc1 = static_cast<uint8_t>(1 + pick(2));
        if (order >= 2) t->dc2 = static_cast<uint8_t>(1 + pick(2));
        return t;
    }
    // A coefficient free of the unknowns and of derivatives.
    Tree* coefficient() {
        switch (pick(4)) {
            case 0: return real(std::uniform_real_distribution<double>(-2, 2)(random_));
            case 1: return X();
            case 2: return un(ops::sinop, Y());
            default: return add(X(), real(2));
        }
    }
    Tree* term(int depth) {
        if (depth > 0 && chance(0.25)) {
            Tree* inner = equation(2 + pick(2), depth - 1);
            return pick(2) ? inner : mul(coefficient(), inner);
        }
        switch (pick(6)) {
            case 0: return coefficient();
            case 1: return field_value(2);
            case 2: return mul(coefficient(), field_value(2));
            case 3: return mul(field_value(1), coefficient());
            case 4: return quo(field_value(2), add(un(ops::square, X()), real(1)));
            default: {
                // The divergence form D_k(c * D_j u).
                Tree* d = un(ops::deriv, mul(coefficient(), field_value(1)));
                d->dc1 = static_cast<uint8_t>(1 + pick(2));
                return d;
            }
        }
    }

    std::mt19937 random_;
};

class WeakFormSoundness : public CalculusFixture {
protected:
    WeakFormSoundness() { run.dimensions = 2; }
    void classify(Tree* t) {
        modifier.classify_rhs(t);
        modifier.classify_torder(t);
        modifier.classify_xorder(t);
    }
    // The value of a tree whose deriv nodes are resolved first.
    double resolved(const Tree* t, const EvalPoint& p) {
        if (!t) return 0;
        Owned r(modifier.differ_tree(Tree::copy_tree(t)));
        return eval_or_nan(r.get(), p);
    }
    std::vector<EvalPoint> points() {
        std::vector<EvalPoint> out;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> range(-1.5, 1.5);
        for (int k = 0; k < 5; ++k) {
            EvalPoint p;
            p.x[1] = range(random);
            p.x[2] = range(random);
            p.field = field;
            out.push_back(p);
        }
        return out;
    }
};

double value_of(const Tree* t, const EvalPoint& p) { return t ? eval_or_nan(t, p) : 0; }

TEST_F(WeakFormSoundness, SegregatedPartsAddUpToTheTermAndHoldTheirKind) {
    TermMaker maker(99);
    for (int n = 0; n < 400; ++n) {
        Owned original(maker.equation(1 + n % 5));
        for (int kind = 0; kind < 2; ++kind) {
            Tree* t = Tree::copy_tree(original.get());
            classify(t);
            Owned split(kind == 0 ? modifier.segregate_rhs(t) : modifier.segregate_xorder(t));
            int slots = kind == 0 ? 2 : 3;
            int op = kind == 0 ? ops::kkkrhs : ops::kkkord;
            for (const EvalPoint& p : points()) {
                double want = resolved(original.get(), p);
                double got = 0;
                if (split->op == op)
                    for (int k = 1; k <= slots; ++k) got += resolved(split->leaf(k), p);
                else
                    got = resolved(split.get(), p);
                ASSERT_NEAR(got, want, 1e-12 * (1 + std::fabs(want))) << notation(original.get());
            }
            if (split->op != op) continue;
            for (int k = 1; k <= slots; ++k) {
                Tree* part = split->leaf(k);
                if (!part) continue;
                classify(part);
                if (kind == 0) {
                    EXPECT_EQ(part->rhsclass == Varex, k == 1) << "slot " << k << " of " << notation(original.get());
                } else {
                    int want = k == 1 ? 2 : k == 2 ? 1 : 0;
                    EXPECT_EQ(std::min<int>(part->Xorder, 2), want) << "slot " << k << " of " << notation(original.get());
                }
            }
        }
    }
}

TEST_F(WeakFormSoundness, GalerkinTermsPlusFluxDerivativesGiveTheTermBack) {
    TermMaker maker(5);
    for (int n = 0; n < 400; ++n) {
        Owned original(maker.equation(1 + n % 4));
        for (bool firstbyparts : {false, true}) {
            Owned gal(leaf(ops::integral));
            gal->left = nullptr;
            Owned parts(tri(ops::kkkxyz, nullptr, nullptr, nullptr));
            Tree* term = Tree::copy_tree(original.get());
            modifier.galerkinize(term, gal.get(), parts.get(), nullptr, firstbyparts);
            // The flux derivatives: D_k of every flux component.
            std::vector<Owned> flux_derivatives;
            for (int k = 1; k <= 3; ++k)
                if (parts->leaf(k))
                    flux_derivatives.emplace_back(modifier.differ_tree(modifier.differentiate(Tree::copy_tree(parts->leaf(k)), k)));
            Owned galerkin(gal->left ? modifier.differ_tree(Tree::copy_tree(gal->left)) : nullptr);
            for (const EvalPoint& p : points()) {
                double want = resolved(original.get(), p);
                double got = value_of(galerkin.get(), p);
                for (const Owned& d : flux_derivatives) got += value_of(d.get(), p);
                ASSERT_NEAR(got, want, 1e-10 * (1 + std::fabs(want)))
                    << notation(original.get()) << "\nGalerkin " << (gal->left ? notation(gal->left) : "none")
                    << "\nflux x " << (parts->left ? notation(parts->left) : "none") << "\nflux y "
                    << (parts->right ? notation(parts->right) : "none");
            }
        }
    }
}

}  // namespace
