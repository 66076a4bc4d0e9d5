// NurbJet: a polynomial value carried with its first three derivatives, so that the
// basis pieces of dnurbcurve, written once as products of linear factors, give their
// exact derivatives by the product rule (the d-th derivative of f g is
// sum over i of C(d, i) f^(i) g^(d-i)).
#pragma once

struct NurbJet {
    double d[4] = {0, 0, 0, 0};   // value, first, second and third derivative

    // t - c as a function of t.
    static NurbJet linear(double t, double c) { return NurbJet{{t - c, 1, 0, 0}}; }

    friend NurbJet operator*(const NurbJet& f, const NurbJet& g) {
        return NurbJet{{f.d[0] * g.d[0], f.d[1] * g.d[0] + f.d[0] * g.d[1],
                        f.d[2] * g.d[0] + 2 * f.d[1] * g.d[1] + f.d[0] * g.d[2],
                        f.d[3] * g.d[0] + 3 * f.d[2] * g.d[1] + 3 * f.d[1] * g.d[2] + f.d[0] * g.d[3]}};
    }
    friend NurbJet operator*(const NurbJet& f, double c) {
        return NurbJet{{f.d[0] * c, f.d[1] * c, f.d[2] * c, f.d[3] * c}};
    }
    friend NurbJet operator+(const NurbJet& f, const NurbJet& g) {
        return NurbJet{{f.d[0] + g.d[0], f.d[1] + g.d[1], f.d[2] + g.d[2], f.d[3] + g.d[3]}};
    }
    friend NurbJet operator-(const NurbJet& f, const NurbJet& g) {
        return NurbJet{{f.d[0] - g.d[0], f.d[1] - g.d[1], f.d[2] - g.d[2], f.d[3] - g.d[3]}};
    }
    friend NurbJet operator-(const NurbJet& f) { return NurbJet{{-f.d[0], -f.d[1], -f.d[2], -f.d[3]}}; }
};
