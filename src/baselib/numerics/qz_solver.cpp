// The QZ algorithm of Moler and Stewart (SIAM J. Numer. Anal. 10, 1973) in the form of
// the published routines for real general pairs: Hessenberg-triangular reduction,
// implicit double-shift QZ iteration with deflation at negligible subdiagonal elements
// of A and at negligible diagonal elements of B, the split of the 2x2 blocks, and the
// back-substitution for the eigenvectors. The steps keep the published order of
// operations; the control flow of the iteration follows its labelled steps.
#include "baselib/numerics/qz_solver.h"

#include <cmath>

#include "baselib/runtime/rt_exception.h"

namespace {

constexpr double kExceptionalShift = 1.1605;
constexpr int kExceptionalAfter = 10;   // QZ steps without a deflation

double sign_like(double r, double of) { return of >= 0 ? r : -r; }

// The 2-element Householder transformation that zeroes the second of (a1, a2), in the
// factored form x1 += t v1, x2 += t v2 with t = x1 + u2 x2. s = |a1| + |a2| must be > 0.
struct Reflector2 {
    double v1 = 0, v2 = 0, u2 = 0;
    Reflector2(double a1, double a2, double s) {
        double u1 = a1 / s;
        u2 = a2 / s;
        double r = sign_like(std::sqrt(u1 * u1 + u2 * u2), u1);
        v1 = -(u1 + r) / r;
        v2 = -u2 / r;
        u2 = v2 / v1;
    }
    void apply(double& x1, double& x2) const {
        double t = x1 + u2 * x2;
        x1 += t * v1;
        x2 += t * v2;
    }
};

// The 3-element transformation that zeroes the last two of (a1, a2, a3).
struct Reflector3 {
    double v1 = 0, v2 = 0, v3 = 0, u2 = 0, u3 = 0;
    Reflector3(double a1, double a2, double a3, double s) {
        double u1 = a1 / s;
        u2 = a2 / s;
        u3 = a3 / s;
        double r = sign_like(std::sqrt(u1 * u1 + u2 * u2 + u3 * u3), u1);
        v1 = -(u1 + r) / r;
        v2 = -u2 / r;
        v3 = -u3 / r;
        u2 = v2 / v1;
        u3 = v3 / v1;
    }
    void apply(double& x1, double& x2, double& x3) const {
        double t = x1 + u2 * x2 + u3 * x3;
        x1 += t * v1;
        x2 += t * v2;
        x3 += t * v3;
    }
};

}  // namespace

// ---- reduction ----

void QZSolver::reduce(DMatrix& a, DMatrix& b, bool vectors, DMatrix& z) {
    int n = a.rows();
    if (vectors) z.set_diag(0, 1);
    if (n <= 1) return;
    // B to upper triangular form by Householder reflections from the left.
    for (int l = 1; l <= n - 1; ++l) {
        double s = 0;
        for (int i = l + 1; i <= n; ++i) s += std::fabs(b(i, l));
        if (s == 0) continue;
        s += std::fabs(b(l, l));
        double r = 0;
        for (int i = l; i <= n; ++i) {
            b(i, l) /= s;
            r += b(i, l) * b(i, l);
        }
        r = sign_like(std::sqrt(r), b(l, l));
        b(l, l) += r;
        double rho = r * b(l, l);
        for (int j = l + 1; j <= n; ++j) {
            double t = 0;
            for (int i = l; i <= n; ++i) t += b(i, l) * b(i, j);
            t = -t / rho;
            for (int i = l; i <= n; ++i) b(i, j) += t * b(i, l);
        }
        for (int j = 1; j <= n; ++j) {
            double t = 0;
            for (int i = l; i <= n; ++i) t += b(i, l) * a(i, j);
            t = -t / rho;
            for (int i = l; i <= n; ++i) a(i, j) += t * b(i, l);
        }
        b(l, l) = -s * r;
        for (int i = l + 1; i <= n; ++i) b(i, l) = 0;
    }
    // A to upper Hessenberg form, column by column from the bottom, keeping B triangular.
    for (int k = 1; k <= n - 2; ++k) {
        for (int l = n - 1; l >= k + 1; --l) {
            int l1 = l + 1;
            double s = std::fabs(a(l, k)) + std::fabs(a(l1, k));
            if (s == 0) continue;
            Reflector2 left(a(l, k), a(l1, k), s);   // zero a(l+1, k)
            for (int j = k; j <= n; ++j) left.apply(a(l, j), a(l1, j));
            a(l1, k) = 0;
            for (int j = l; j <= n; ++j) left.apply(b(l, j), b(l1, j));
            s = std::fabs(b(l1, l1)) + std::fabs(b(l1, l));
            if (s == 0) continue;
            Reflector2 right(b(l1, l1), b(l1, l), s);   // zero b(l+1, l)
            for (int i = 1; i <= l1; ++i) right.apply(b(i, l1), b(i, l));
            b(l1, l) = 0;
            for (int i = 1; i <= n; ++i) right.apply(a(i, l1), a(i, l));
            if (vectors)
                for (int i = 1; i <= n; ++i) right.apply(z(i, l1), z(i, l));
        }
    }
}

// ---- iteration ----

void QZSolver::iterate(DMatrix& a, DMatrix& b, bool vectors, DMatrix& z, int32_t* error) {
    int n = a.rows();
    *error = 0;
    double anorm = 0;
    double bnorm = 0;
    for (int i = 1; i <= n; ++i) {
        double ani = i != 1 ? std::fabs(a(i, i - 1)) : 0;
        double bni = 0;
        for (int j = i; j <= n; ++j) {
            ani += std::fabs(a(i, j));
            bni += std::fabs(b(i, j));
        }
        anorm = std::max(anorm, ani);
        bnorm = std::max(bnorm, bni);
    }
    if (anorm == 0) anorm = 1;
    if (bnorm == 0) bnorm = 1;
    const double epsa = kEpsilon * anorm;
    const double epsb = kEpsilon * bnorm;

    // Every variable of the labelled steps below, declared once so that the steps can
    // jump between each other as the published iteration does.
    int lor1 = 1, enorn = n, en = n, itn = kStepsPerOrder * n;
    int its = 0, na = 0, enm2 = 0, ish = 0, l = 0, lm1 = 0, l1 = 0, ld = 0;
    double b11 = 0, s = 0, a11 = 0, a21 = 0, b22 = 0, b33 = 0, b44 = 0, a33 = 0, a34 = 0, a43 = 0, a44 = 0,
           b34 = 0, t = 0, r = 0, sh = 0, a12 = 0, a22 = 0, b12 = 0, a1 = 0, a2 = 0, a3 = 0;

new_block:   // a new trailing block: reduce A to quasi-triangular form
    if (en <= 2) goto done;
    if (!vectors) enorn = en;
    its = 0;
    na = en - 1;
    enm2 = na - 1;

qz_step:   // check for convergence or reducibility, from the bottom up
    ish = 2;
    for (l = en; l >= 1; --l) {
        lm1 = l - 1;
        if (l == 1) goto top_of_b;
        if (std::fabs(a(l, lm1)) <= epsa) break;
    }
negligible_subdiagonal:
    a(l, lm1) = 0;
    if (l < na) goto top_of_b;
    en = lm1;   // a 1x1 or 2x2 block is isolated
    goto new_block;

top_of_b:
    ld = l;
small_top_of_b:   // a negligible b(l, l): zero a(l+1, l) by rows l, l+1 and move down
    l1 = l + 1;
    b11 = b(l, l);
    // (written so that a b(l, l) that is not a number is not taken for negligible: such
    // a pair then runs out of steps and reports it instead of deflating into NaNs)
    if (!(std::fabs(b11) <= epsb)) goto shift;
    b(l, l) = 0;
    s = std::fabs(a(l, l)) + std::fabs(a(l1, l));
    {
        Reflector2 q(a(l, l), a(l1, l), s);
        for (int j = l; j <= enorn; ++j) {
            q.apply(a(l, j), a(l1, j));
            q.apply(b(l, j), b(l1, j));
        }
    }
    if (l != 1) a(l, lm1) = -a(l, lm1);
    lm1 = l;
    l = l1;
    goto negligible_subdiagonal;

shift:   // the iteration strategy
    a11 = a(l, l) / b11;
    a21 = a(l1, l) / b11;
    if (ish == 1) goto single_shift_column;
    if (itn == 0) goto not_converged;
    if (its == kExceptionalAfter) goto exceptional_shift;
    // the type of shift, from the trailing 2x2 block
    b22 = b(l1, l1);
    if (std::fabs(b22) < epsb) b22 = epsb;
    b33 = b(na, na);
    if (std::fabs(b33) < epsb) b33 = epsb;
    b44 = b(en, en);
    if (std::fabs(b44) < epsb) b44 = epsb;
    a33 = a(na, na) / b33;
    a34 = a(na, en) / b44;
    a43 = a(en, na) / b33;
    a44 = a(en, en) / b44;
    b34 = b(na, en) / b44;
    t = 0.5 * (a43 * b34 - a33 - a44);
    r = t * t + a34 * a43 - a33 * a44;
    if (r < 0) goto double_shift_column;
    // a single shift: the real root nearer a44
    ish = 1;
    r = std::sqrt(r);
    sh = -t + r;
    s = -t - r;
    if (std::fabs(s - a44) < std::fabs(sh - a44)) sh = s;
    // look for two consecutive small subdiagonal elements of A, from en - 2 up to ld
    for (int ll = ld; ll <= enm2; ++ll) {
        l = enm2 + ld - ll;
        if (l == ld) goto single_shift_column;
        lm1 = l - 1;
        l1 = l + 1;
        t = a(l, l);
        if (std::fabs(b(l, l)) > epsb) t -= sh * b(l, l);
        if (std::fabs(a(l, lm1)) <= std::fabs(t / a(l1, l)) * epsa) goto small_top_of_b;
    }
single_shift_column:
    a1 = a11 - sh;
    a2 = a21;
    if (l != ld) a(l, lm1) = -a(l, lm1);
    goto sweep;

double_shift_column:
    a12 = a(l, l1) / b22;
    a22 = a(l1, l1) / b22;
    b12 = b(l, l1) / b22;
    a1 = ((a33 - a11) * (a44 - a11) - a34 * a43 + a43 * b34 * a11) / a21 + a12 - a11 * b12;
    a2 = (a22 - a11) - a21 * b12 - (a33 - a11) - (a44 - a11) + a43 * b34;
    a3 = a(l1 + 1, l1) / b22;
    goto sweep;

exceptional_shift:
    a1 = 0;
    a2 = 1;
    a3 = kExceptionalShift;

sweep:   // one QZ step: chase the bulge from row l down to the bottom of the block
    ++its;
    --itn;
    if (!vectors) lor1 = ld;
    for (int k = l; k <= na; ++k) {
        bool notlast = k != na && ish == 2;
        int k1 = k + 1;
        int k2 = k + 2;
        int km1 = std::max(k - 1, l);
        int ll = std::min(en, k1 + ish);
        if (!notlast) {
            // zero a(k+1, k-1)
            if (k != l) {
                a1 = a(k, km1);
                a2 = a(k1, km1);
            }
            s = std::fabs(a1) + std::fabs(a2);
            if (s == 0) goto qz_step;
            Reflector2 q(a1, a2, s);
            for (int j = km1; j <= enorn; ++j) {
                q.apply(a(k, j), a(k1, j));
                q.apply(b(k, j), b(k1, j));
            }
            if (k != l) a(k1, km1) = 0;
        } else {
            // zero a(k+1, k-1) and a(k+2, k-1)
            if (k != l) {
                a1 = a(k, km1);
                a2 = a(k1, km1);
                a3 = a(k2, km1);
            }
            s = std::fabs(a1) + std::fabs(a2) + std::fabs(a3);
            if (s == 0) continue;
            Reflector3 q(a1, a2, a3, s);
            for (int j = km1; j <= enorn; ++j) {
                q.apply(a(k, j), a(k1, j), a(k2, j));
                q.apply(b(k, j), b(k1, j), b(k2, j));
            }
            if (k != l) {
                a(k1, km1) = 0;
                a(k2, km1) = 0;
            }
            // zero b(k+2, k+1) and b(k+2, k)
            s = std::fabs(b(k2, k2)) + std::fabs(b(k2, k1)) + std::fabs(b(k2, k));
            if (s != 0) {
                Reflector3 zr(b(k2, k2), b(k2, k1), b(k2, k), s);
                for (int i = lor1; i <= ll; ++i) {
                    zr.apply(a(i, k2), a(i, k1), a(i, k));
                    zr.apply(b(i, k2), b(i, k1), b(i, k));
                }
                b(k2, k) = 0;
                b(k2, k1) = 0;
                if (vectors)
                    for (int i = 1; i <= n; ++i) zr.apply(z(i, k2), z(i, k1), z(i, k));
            }
        }
        // zero b(k+1, k)
        s = std::fabs(b(k1, k1)) + std::fabs(b(k1, k));
        if (s == 0) continue;
        Reflector2 zr(b(k1, k1), b(k1, k), s);
        for (int i = lor1; i <= ll; ++i) {
            zr.apply(a(i, k1), a(i, k));
            zr.apply(b(i, k1), b(i, k));
        }
        b(k1, k) = 0;
        if (vectors)
            for (int i = 1; i <= n; ++i) zr.apply(z(i, k1), z(i, k));
    }
    goto qz_step;

not_converged:
    *error = en;
done:
    if (n > 1) b(n, 1) = epsb;   // kept for the eigenvalue and vector steps
}

// ---- eigenvalues ----

void QZSolver::eigenvalues(DMatrix& a, DMatrix& b, DVector& alfr, DVector& alfi, DVector& beta, bool vectors,
                           DMatrix& z) {
    int n = a.rows();
    if (n == 0) return;
    const double epsb = b(n, 1);
    int isw = 1;
    for (int en = n; en >= 1; --en) {
        int na = en - 1;
        if (isw == 2) {   // the upper row of a 2x2 block already done
            isw = 3 - isw;
            continue;
        }
        if (en == 1 || a(en, na) == 0) {
            // a 1x1 block: one real root
            alfr[en] = b(en, en) < 0 ? -a(en, en) : a(en, en);
            beta[en] = std::fabs(b(en, en));
            alfi[en] = 0;
            continue;
        }
        // a 2x2 block
        double an = 0, bn = 0, e = 0, ei = 0, c = 0, d = 0;
        double a11 = 0, a12 = 0, a21 = 0, a22 = 0, b11 = 0, b12 = 0, b22 = 0;
        double a1 = 0, a2 = 0, s = 0, t = 0;
        bool small_b_na = std::fabs(b(na, na)) <= epsb;
        bool complex_pair = false;
        if (!small_b_na) {
            if (std::fabs(b(en, en)) > epsb) {
                an = std::fabs(a(na, na)) + std::fabs(a(na, en)) + std::fabs(a(en, na)) + std::fabs(a(en, en));
                bn = std::fabs(b(na, na)) + std::fabs(b(na, en)) + std::fabs(b(en, en));
                a11 = a(na, na) / an;
                a12 = a(na, en) / an;
                a21 = a(en, na) / an;
                a22 = a(en, en) / an;
                b11 = b(na, na) / bn;
                b12 = b(na, en) / bn;
                b22 = b(en, en) / bn;
                e = a11 / b11;
                ei = a22 / b22;
                s = a21 / (b11 * b22);
                t = (a22 - e * b22) / b22;
                if (std::fabs(e) > std::fabs(ei)) {
                    e = ei;
                    t = (a11 - e * b11) / b11;
                }
                c = 0.5 * (t - s * b12);
                d = c * c + s * (a12 - e * b12);
                if (d < 0) {
                    complex_pair = true;
                } else {
                    // two real roots: zero both a(en, na) and b(en, na)
                    e += c + sign_like(std::sqrt(d), c);
                    a11 -= e * b11;
                    a12 -= e * b12;
                    a22 -= e * b22;
                    if (std::fabs(a11) + std::fabs(a12) < std::fabs(a21) + std::fabs(a22)) {
                        a1 = a22;
                        a2 = a21;
                    } else {
                        a1 = a12;
                        a2 = a11;
                    }
                }
            } else {
                a1 = a(en, en);
                a2 = a(en, na);
                bn = 0;
            }
        }
        if (!complex_pair) {
            if (!small_b_na) {
                // the real right transformation z
                s = std::fabs(a1) + std::fabs(a2);
                Reflector2 zr(a1, a2, s);
                for (int i = 1; i <= en; ++i) {
                    zr.apply(a(i, en), a(i, na));
                    zr.apply(b(i, en), b(i, na));
                }
                if (vectors)
                    for (int i = 1; i <= n; ++i) zr.apply(z(i, en), z(i, na));
            }
            bool left = true;
            if (!small_b_na && bn == 0) {
                left = false;
            } else if (!small_b_na && an >= std::fabs(e) * bn) {
                a1 = b(na, na);
                a2 = b(en, na);
            } else {
                a1 = a(na, na);
                a2 = a(en, na);
            }
            if (left) {
                // the real left transformation q
                s = std::fabs(a1) + std::fabs(a2);
                if (s != 0) {
                    Reflector2 q(a1, a2, s);
                    for (int j = na; j <= n; ++j) {
                        q.apply(a(na, j), a(en, j));
                        q.apply(b(na, j), b(en, j));
                    }
                }
            }
            a(en, na) = 0;
            b(en, na) = 0;
            alfr[na] = b(na, na) < 0 ? -a(na, na) : a(na, na);
            alfr[en] = b(en, en) < 0 ? -a(en, en) : a(en, en);
            beta[na] = std::fabs(b(na, na));
            beta[en] = std::fabs(b(en, en));
            alfi[en] = 0;
            alfi[na] = 0;
            isw = 3 - isw;
            continue;
        }
        // two complex roots
        e += c;
        ei = std::sqrt(-d);
        double a11r = a11 - e * b11, a11i = ei * b11;
        double a12r = a12 - e * b12, a12i = ei * b12;
        double a22r = a22 - e * b22, a22i = ei * b22;
        double a1i = 0, a2i = 0;
        if (std::fabs(a11r) + std::fabs(a11i) + std::fabs(a12r) + std::fabs(a12i) <
            std::fabs(a21) + std::fabs(a22r) + std::fabs(a22i)) {
            a1 = a22r;
            a1i = a22i;
            a2 = -a21;
            a2i = 0;
        } else {
            a1 = a12r;
            a1i = a12i;
            a2 = -a11r;
            a2i = -a11i;
        }
        // the complex z
        double cz = std::sqrt(a1 * a1 + a1i * a1i);
        double szr = 1, szi = 0;
        if (cz != 0) {
            szr = (a1 * a2 + a1i * a2i) / cz;
            szi = (a1 * a2i - a1i * a2) / cz;
            double rr = std::sqrt(cz * cz + szr * szr + szi * szi);
            cz /= rr;
            szr /= rr;
            szi /= rr;
        }
        if (an < (std::fabs(e) + ei) * bn) {
            a1 = cz * a11 + szr * a12;
            a1i = szi * a12;
            a2 = cz * a21 + szr * a22;
            a2i = szi * a22;
        } else {
            a1 = cz * b11 + szr * b12;
            a1i = szi * b12;
            a2 = szr * b22;
            a2i = szi * b22;
        }
        // the complex q
        double cq = std::sqrt(a1 * a1 + a1i * a1i);
        double sqr = 1, sqi = 0;
        if (cq != 0) {
            sqr = (a1 * a2 + a1i * a2i) / cq;
            sqi = (a1 * a2i - a1i * a2) / cq;
            double rr = std::sqrt(cq * cq + sqr * sqr + sqi * sqi);
            cq /= rr;
            sqr /= rr;
            sqi /= rr;
        }
        // the diagonal elements that the transformations would give
        double ssr = sqr * szr + sqi * szi;
        double ssi = sqr * szi - sqi * szr;
        for (int i = 1; i <= 2; ++i) {
            double tr, ti, dr, di;
            if (i == 1) {
                tr = cq * cz * a11 + cq * szr * a12 + sqr * cz * a21 + ssr * a22;
                ti = cq * szi * a12 - sqi * cz * a21 + ssi * a22;
                dr = cq * cz * b11 + cq * szr * b12 + ssr * b22;
                di = cq * szi * b12 + ssi * b22;
            } else {
                tr = ssr * a11 - sqr * cz * a12 - cq * szr * a21 + cq * cz * a22;
                ti = -ssi * a11 - sqi * cz * a12 + cq * szi * a21;
                dr = ssr * b11 - sqr * cz * b12 + cq * cz * b22;
                di = -ssi * b11 - sqi * cz * b12;
            }
            t = ti * dr - tr * di;
            int j = t < 0 ? en : na;
            double rr = std::sqrt(dr * dr + di * di);
            beta[j] = bn * rr;
            alfr[j] = an * (tr * dr + ti * di) / rr;
            alfi[j] = an * t / rr;
        }
        isw = 3 - isw;
    }
    b(n, 1) = epsb;
}

// ---- eigenvectors ----

namespace {

// (tr + i ti) / (dr + i di) into (t1, t2), scaled by the larger part of the divisor.
void complex_divide(double tr, double ti, double dr, double di, double& t1, double& t2) {
    if (std::fabs(di) > std::fabs(dr)) {
        double rr = dr / di;
        double d = dr * rr + di;
        t1 = (tr * rr + ti) / d;
        t2 = (ti * rr - tr) / d;
    } else {
        double rr = di / dr;
        double d = dr + di * rr;
        t1 = (tr + ti * rr) / d;
        t2 = (ti - tr * rr) / d;
    }
}

// The vector of the real eigenvalue en into column en of B.
void real_vector(DMatrix& a, DMatrix& b, double alfm, double betm, int en, double epsb) {
    int m = en;
    b(en, en) = 1;
    int isw = 1;
    double zz = 0, s = 0;
    for (int i = en - 1; i >= 1; --i) {
        double w = betm * a(i, i) - alfm * b(i, i);
        double r = 0;
        for (int j = m; j <= en; ++j) r += (betm * a(i, j) - alfm * b(i, j)) * b(j, en);
        if (i != 1 && isw != 2 && betm * a(i, i - 1) != 0) {
            zz = w;   // the lower row of a 2x2 block: solved with the row above
            s = r;
            isw = 3 - isw;
            continue;
        }
        m = i;
        if (isw != 2) {
            double t = w == 0 ? epsb : w;   // a real 1x1 block
            b(i, en) = -r / t;
            continue;
        }
        // a real 2x2 block
        double x = betm * a(i, i + 1) - alfm * b(i, i + 1);
        double y = betm * a(i + 1, i);
        double q = w * zz - x * y;
        double t = (x * s - zz * r) / q;
        b(i, en) = t;
        if (std::fabs(x) > std::fabs(zz))
            b(i + 1, en) = (-r - w * t) / x;
        else
            b(i + 1, en) = (-s - y * t) / zz;
        isw = 3 - isw;
    }
}

// The vector of the complex eigenvalue na (the pair na, en) into columns na and en of B:
// the last component is chosen imaginary so that the vector matrix stays triangular.
void complex_vector(DMatrix& a, DMatrix& b, double almr, double almi, double betm, int en, double epsb) {
    int na = en - 1;
    int m = na;
    double y = betm * a(en, na);
    b(na, na) = -almi * b(en, en) / y;
    b(na, en) = (almr * b(en, en) - betm * a(en, en)) / y;
    b(en, na) = 0;
    b(en, en) = 1;
    int isw = 1;
    double zz = 0, z1 = 0, r = 0, s = 0;
    for (int i = na - 1; i >= 1; --i) {
        double w = betm * a(i, i) - almr * b(i, i);
        double w1 = -almi * b(i, i);
        double ra = 0, sa = 0;
        for (int j = m; j <= en; ++j) {
            double x = betm * a(i, j) - almr * b(i, j);
            double x1 = -almi * b(i, j);
            ra += x * b(j, na) - x1 * b(j, en);
            sa += x * b(j, en) + x1 * b(j, na);
        }
        if (i != 1 && isw != 2 && betm * a(i, i - 1) != 0) {
            zz = w;   // the lower row of a 2x2 block: solved with the row above
            z1 = w1;
            r = ra;
            s = sa;
            isw = 2;
            continue;
        }
        m = i;
        double t1 = 0, t2 = 0;
        if (isw != 2) {
            complex_divide(-ra, -sa, w, w1, t1, t2);   // a complex 1x1 block
        } else {
            // a complex 2x2 block
            double x = betm * a(i, i + 1) - almr * b(i, i + 1);
            double x1 = -almi * b(i, i + 1);
            y = betm * a(i + 1, i);
            double tr = y * ra - w * r + w1 * s;
            double ti = y * sa - w * s - w1 * r;
            double dr = w * zz - w1 * z1 - x * y;
            double di = w * z1 + w1 * zz - x1 * y;
            if (dr == 0 && di == 0) dr = epsb;
            complex_divide(tr, ti, dr, di, t1, t2);
            b(i + 1, na) = t1;
            b(i + 1, en) = t2;
            isw = 1;
            if (std::fabs(y) > std::fabs(w) + std::fabs(w1)) {
                t1 = (-r - zz * b(i + 1, na) + z1 * b(i + 1, en)) / y;
                t2 = (-s - zz * b(i + 1, en) - z1 * b(i + 1, na)) / y;
            } else {
                tr = -ra - x * b(i + 1, na) + x1 * b(i + 1, en);
                ti = -sa - x * b(i + 1, en) - x1 * b(i + 1, na);
                complex_divide(tr, ti, w, w1, t1, t2);
            }
        }
        b(i, na) = t1;
        b(i, en) = t2;
    }
}

}  // namespace

void QZSolver::vectors(DMatrix& a, DMatrix& b, const DVector& alfr, const DVector& alfi, const DVector& beta,
                       DMatrix& z) {
    int n = a.rows();
    if (n == 0) return;
    const double epsb = b(n, 1);
    // back-substitution, one eigenvalue (or complex pair) at a time from the bottom
    for (int en = n; en >= 1; --en) {
        if (alfi[en] == 0) {
            real_vector(a, b, alfr[en], beta[en], en, epsb);
        } else {
            complex_vector(a, b, alfr[en - 1], alfi[en - 1], beta[en - 1], en, epsb);
            --en;
        }
    }
    // back to the original coordinates: Z times the triangular vector matrix
    for (int j = n; j >= 1; --j)
        for (int i = 1; i <= n; ++i) {
            double zz = 0;
            for (int k = 1; k <= j; ++k) zz += z(i, k) * b(k, j);
            z(i, j) = zz;
        }
    // the largest component magnitude (complex modulus for a pair) becomes 1
    for (int j = 1; j <= n; ++j) {
        double d = 0;
        if (alfi[j] == 0) {
            for (int i = 1; i <= n; ++i) d = std::max(d, std::fabs(z(i, j)));
            for (int i = 1; i <= n; ++i) z(i, j) /= d;
            continue;
        }
        int k = j + 1;   // the pair j, j + 1
        for (int i = 1; i <= n; ++i) {
            double r = std::fabs(z(i, j)) + std::fabs(z(i, k));
            if (r != 0) r *= std::sqrt((z(i, j) / r) * (z(i, j) / r) + (z(i, k) / r) * (z(i, k) / r));
            d = std::max(d, r);
        }
        for (int i = 1; i <= n; ++i) {
            z(i, j) /= d;
            z(i, k) /= d;
        }
        ++j;
    }
}

// ---- driver ----

void QZSolver::solve(DMatrix& a, DMatrix& b, DVector& alfr, DVector& alfi, DVector& beta, bool vectors, DMatrix& z,
                     int32_t* error) {
    int n = a.rows();
    if (b.rows() != n || b.columns() != n) rt_trap("B: Size Mismatch");
    if (a.columns() != n) rt_trap("A: Size Mismatch");
    for (DVector* v : {&alfr, &alfi, &beta})
        if (v->length() != n || v->capacity() < n) v->resize(n, n);
    if (z.rows() != n || z.columns() != n) z.Create(n, n, 0);
    *error = 0;
    reduce(a, b, vectors, z);
    iterate(a, b, vectors, z, error);
    eigenvalues(a, b, alfr, alfi, beta, vectors, z);
    if (vectors && *error == 0) QZSolver::vectors(a, b, alfr, alfi, beta, z);
}
