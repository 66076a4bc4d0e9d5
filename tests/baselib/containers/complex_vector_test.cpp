/*
 * Checks complex vectors, nested complex vectors, matrix-vector products and the complex work
 * pool. Short vectors from make() have results worked out by hand, while the longer ones from
 * waves() compare runs on a thread pool with serial runs. Elementwise results must agree exactly
 * between the two, but sums get a tolerance. Many tests go on using a vector that an earlier call
 * has changed, so the order of statements matters.
 */
#include "baselib/containers/complex_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "baselib/containers/complex_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/service_threads.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

namespace {

DComplexVector make(std::initializer_list<std::pair<double, double>> values) {
    DComplexVector v;
    for (auto [re, im] : values) v.push(re, im);
    return v;
}

// The values depend on n and phase alone, so runs repeat; two phases give two different operands.
DComplexVector waves(int n, double phase) {
    DComplexVector v;
    for (int i = 1; i <= n; ++i) v.push(std::cos(i + phase), std::sin(0.5 * i - phase));
    return v;
}

template <class F>
std::string raised(F f) {
    // The captures are outside the try block and so cover f() to its end; an empty string means
    // that nothing was thrown.
    LogCapture log;
    ErrorFileCapture err;
    try {
        f();
    } catch (const RTException& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(DComplexVector, ProductsAndSquaresAreUnconjugated) {
    DComplexVector one = make({{1, 1}});
    // (1 + i) squared is 2i; a conjugated product would give 2.
    EXPECT_EQ(one.dot_serial(one, 0), (DComplex{0, 2}));
    EXPECT_EQ(make({{3, 4}}).selfdot_serial(0), (DComplex{-7, 24}));
    DComplexVector v = make({{1, 2}});
    v.mul_vec(make({{3, 4}}));
    EXPECT_EQ(v[1], (DComplex{-5, 10}));
    v.div_vec(make({{3, 4}}));
    EXPECT_EQ(v[1], (DComplex{1, 2}));
    v.div_const(0, 0);
    EXPECT_FALSE(std::isfinite(v[1].re));
    DComplexVector w = make({{1, 0}, {0, 1}});
    // Each element becomes the constant minus itself: 2 + 2i - i = 2 + i for the second, and 1 +
    // 2i for the first.
    w.const_minus(2, 2);
    EXPECT_EQ(w[2], (DComplex{2, 1}));
    w.add_scaled(make({{1, 1}, {1, 0}}), 0, 1);   // + i (1 + i) = -1 + i
    EXPECT_EQ(w[1], (DComplex{0, 3}));
}

TEST(DComplexVector, ZaxpyNormsAreRootsOfTheModulusOfComplexSquares) {
    DComplexVector y = make({{0, 0}});
    DComplexVector x = make({{0, 1}});
    DComplexVector z;
    DComplex norm_z, norm_wx;
    double returned = z.zaxpy_norms_serial(norm_z, norm_wx, y, x, 1, 0);
    EXPECT_EQ(z[1], (DComplex{0, 1}));
    // The squares are summed without conjugation and the root of the sum's modulus is taken: z = i
    // gives S = -1, modulus 1, root 1. Elements can therefore cancel, as 1 and i would with S = 1
    // - 1 = 0.
    EXPECT_EQ(norm_z, (DComplex{1, 0}));   // S_z = (-1, 0)
    EXPECT_EQ(returned, norm_wx.re);
    DComplexVector shorter;
    // zaxpy_serial reports a length mismatch under the name twosum.
    EXPECT_EQ(raised([&] { z.zaxpy_serial(y, shorter, 1, 0); }), "Length Error 1:0 in DComplexVector::twosum");
    EXPECT_EQ(raised([&] { z.threesum_serial(y, x, shorter, 1, 0, 1, 0); }),
              "Length Error 1:0 in DComplexVector::threesum");
}

TEST(DComplexVector, PoolPathsMatchTheSerialOnes) {
    ServiceThreadVector pool(3, stdout, stdout);
    DComplexVector u = waves(200, 0.3);
    DComplexVector v = waves(200, 1.1);
    DComplex d1 = u.dot(v, 0, &pool);
    DComplex d0 = u.dot(v, 0, nullptr);
    // Splitting a sum over a pool changes the order of the additions and so the rounding, hence
    // the tolerance.
    EXPECT_NEAR(d1.re, d0.re, 1e-12);
    EXPECT_NEAR(d1.im, d0.im, 1e-12);
    // The same pool must give the same bits again, so this comparison is exact.
    EXPECT_EQ(u.dot(v, 0, &pool), d1);
    DComplex s1 = u.selfdot(0, &pool);
    DComplex s0 = u.selfdot(0, nullptr);
    EXPECT_NEAR(s1.re, s0.re, 1e-12);
    EXPECT_NEAR(s1.im, s0.im, 1e-12);

    DComplexVector a, b;
    a.twosum(u, v, 1, 2, 3, 4, &pool);
    b.twosum(u, v, 1, 2, 3, 4, nullptr);
    for (int i = 1; i <= 200; ++i) EXPECT_EQ(a[i], b[i]);
    // a and b hold equal values from twosum, so the pooled and the serial division start alike.
    a.divc(2, -1, &pool);
    b.div_const(2, -1);
    for (int i = 1; i <= 200; ++i) EXPECT_EQ(a[i], b[i]);
    DComplex nz1, nw1, nz0, nw0;
    a.zaxpy(nz1, nw1, u, v, 0.5, 0.5, &pool);
    b.zaxpy(nz0, nw0, u, v, 0.5, 0.5, nullptr);
    for (int i = 1; i <= 200; ++i) EXPECT_EQ(a[i], b[i]);
    EXPECT_NEAR(nz1.re, nz0.re, 1e-12);
    EXPECT_NEAR(nw1.re, nw0.re, 1e-12);
    // Both threesum calls read their own target, so a and b must be equal beforehand.
    a.assign(b);
    a.threesum(u, v, a, 1, 0, 0, 1, 2, 0, &pool);   // the target is also the third operand
    b.threesum(u, v, b, 1, 0, 0, 1, 2, 0, nullptr);
    for (int i = 1; i <= 200; ++i) EXPECT_EQ(a[i], b[i]);
    DComplexVector c;
    c.sum(u, v, &pool);
    c.sub(v, &pool);
    // (u + v) - v may differ from u by rounding.
    for (int i = 1; i <= 200; ++i) EXPECT_NEAR(c[i].re, u[i].re, 1e-15);
}

TEST(DComplexVector, OrderIsByModulus) {
    DComplex min{1, 0}, max{1, 0};
    // min and max are read as well as written. Both start at 1, so min stays, since no element has
    // a smaller modulus; 3 and 3i tie, and the later one is kept as max.
    make({{3, 0}, {0, 3}}).min_max(min, max);
    EXPECT_EQ(min, (DComplex{1, 0}));
    EXPECT_EQ(max, (DComplex{0, 3}));
    DComplexVector v = make({{0, 3}, {1, 0}, {-2, 0}});
    DComplexVector companion = make({{1, 0}, {2, 0}, {3, 0}});
    // The moduli 3, 1, 2 put the elements in the order 2, 3, 1, and companion is moved in the same
    // way, so its first element ends last.
    v.sort_with(companion);
    EXPECT_EQ(v[1], (DComplex{1, 0}));
    EXPECT_EQ(v[3], (DComplex{0, 3}));
    EXPECT_EQ(companion[3], (DComplex{1, 0}));
    DComplexVector ties = make({{2, 0}, {1, 0}, {2, 0}});
    DComplexVector t = make({{5, 0}, {0, 0}, {4, 0}});
    LVector idx;
    // Elements 1 and 3 tie at 2; the second key puts 3 first because 4 is less than 5.
    ties.sort_index2(idx, t);
    EXPECT_EQ(idx[1], 2);
    EXPECT_EQ(idx[2], 3);
    EXPECT_EQ(idx[3], 1);
    v.abs_values();   // the modulus as the real part
    EXPECT_EQ(v[2], (DComplex{2, 0}));
}

TEST(DComplexVector, EmptyRemovalsAndRefusals) {
    DComplexVector v;
    // Popping an empty vector returns zero and leaves the length at 0.
    EXPECT_EQ(v.pop(), (DComplex{}));
    EXPECT_EQ(v.pop_front(), (DComplex{}));
    EXPECT_EQ(v.length(), 0);
    // vsqrt raises even for an empty vector, with its own name as the message.
    EXPECT_EQ(raised([&] { v.vsqrt(v); }), "DComplexVector::vsqrt");
    v.push5(1, 0, 2, 0, 3, 0, 4, 0, 5, 0);
    EXPECT_EQ(v.pop_front(), (DComplex{1, 0}));
    EXPECT_EQ(v.length(), 4);
    // The message holds an address that differs between runs, so it is masked before the
    // comparison.
    EXPECT_EQ(test_support::mask_addresses(raised([&] { v.refuse_resize(9, 9); })),
              "RESIZE DComplexVectorREF(9,9) was(4,8,%p)");
    DComplexVector view;
    view.make_view(v, 1, 2);
    // A view of two elements refuses to grow to three.
    EXPECT_EQ(raised([&] { view.resize(3, 0); }), "Illegal DComplexVector Reference Resize");
    view.clear_view();
    DComplexVector swapped;
    swapped.assign_swapped(make({{1, 2}}));
    EXPECT_EQ(swapped[1].re, container::byte_swapped(2.0));
}

TEST(DComplexVector2, RealConstantsAndTheTransposedPrint) {
    DComplexVector2 n;
    n.push_copy(make({{1, 1}, {2, 2}}));
    n.push_copy(make({{3, 3}}));
    // A real constant clears the imaginary parts; the members keep their lengths 2 and 1.
    n.fill(2.5);
    EXPECT_EQ(n[1][2], (DComplex{2.5, 0}));
    EXPECT_EQ(n[2][1], (DComplex{2.5, 0}));
    n[1][2] = {7, 9};
    TempFile shown, expected;
    n.print_columns(shown.get(), "c", 4, 10);
    DVector r1, r2;
    // A printed row collects one element number across the members, real parts only: the 9 of 7 +
    // 9i does not appear, and member 2, which has no second element, shows as 0.
    r1.push2(2.5, 2.5);
    r2.push2(7, 0);
    std::fputs("c(2)\n", expected.get());
    r1.print_row(expected.get(), "c[*][1]", 4, 10);
    r2.print_row(expected.get(), "c[*][2]", 4, 10);
    EXPECT_EQ(shown.text(), expected.text());
    n.mul_const(2);
    EXPECT_EQ(n[1][2], (DComplex{14, 18}));
    DComplexVector2 z;
    z.zaxpy(n, n, 1);
    // fill and mul_const left 5 in this element, so 5 + 1 * 5 = 10.
    EXPECT_EQ(z[2][1], (DComplex{10, 0}));
    DComplexVector2 r;
    EXPECT_EQ(raised([&] { r.vsqrt(n); }), "DComplexVector::vsqrt");
    // The target already has the length of n when the inner vsqrt raises.
    EXPECT_EQ(r.length(), 2);
}

TEST(DComplexMatrix, VectorProductsAndTheComplexWorkPool) {
    DComplexMatrix m;
    m.Create(2, 2, 0);
    m(1, 1) = {0, 1};
    m(1, 2) = {1, 0};
    m(2, 1) = {2, 0};
    m(2, 2) = {0, -1};
    DComplexVector x = make({{1, 0}, {0, 1}});
    DComplexVector y;
    // Row 1 gives i * 1 + 1 * i = 2i, row 2 gives 2 * 1 + (-i) * i = 3.
    m.times_vector(y, x);
    EXPECT_EQ(y[1], (DComplex{0, 2}));
    EXPECT_EQ(y[2], (DComplex{3, 0}));
    m.transpose_times_vector(y, x);
    // Column 1 gives i * 1 + 2 * i = 3i; a conjugate transpose would give i instead.
    EXPECT_EQ(y[1], (DComplex{0, 3}));
    EXPECT_EQ(y[2], (DComplex{2, 0}));
    m.add_times_vector(y, x);
    EXPECT_EQ(y[2], (DComplex{5, 0}));
    // Row 2 is multiplied by x[2] = i, row 1 by 1, so times_nested below still sees i and 1 in row
    // 1: i * 1 + 1 * 1 = 1 + i.
    m.scale_rows(x);
    EXPECT_EQ(m(2, 1), (DComplex{0, 2}));
    DComplexVector2 nx;
    nx.push_copy(x);
    nx.push_copy(x);
    DComplexVector2 ny;
    m.times_nested(ny, nx);
    EXPECT_EQ(ny[1][1], (DComplex{1, 1}));

    release_complex_pool();   // none yet: nothing happens
    ComplexWorkPool& pool = complex_work_pool();
    // Repeated calls return the same pool until it is released; after that the thread context
    // holds a null pointer.
    EXPECT_EQ(&pool, &complex_work_pool());
    pool.matrix[2].Create(2, 2, 0);
    pool.vector[0].push(1, 1);
    release_complex_pool();
    EXPECT_EQ(find_thread_context(-1)->complex_pool, nullptr);
}
