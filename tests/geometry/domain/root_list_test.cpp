/*
 * Checks the list that collects the real roots of linear, quadratic and cubic equations given by
 * their coefficients, highest power first. Each add call appends the roots it finds, keeping those
 * strictly between -lomargin and 1 + himargin, so the margins must be set before adding. The tests
 * compare values, order and count, then the accuracy of a small root, the limit on the list's
 * length and its reuse after clear().
 */
#include "geometry/domain/root_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "geometry/domain/domain_fixtures.h"

namespace {

// The list is indexed from 1, the vector from 0.
std::vector<double> roots_of(const RootList& list) {
    std::vector<double> roots;
    for (int i = 1; i <= list.count(); ++i) roots.push_back(list[i]);
    return roots;
}

// Margins that keep every root of the cases below.
RootList wide() {
    RootList list;
    list.lomargin = list.himargin = 1e9;
    return list;
}

TEST(RootList, RealRootsInTheOrderFound) {
    struct Case {
        const char* what;
        std::function<void(RootList&)> add;
        std::vector<double> roots;
    };
    // The two tiny leading coefficients, 1e-9, would shift the roots by more than the tolerance of
    // 1e-12 if they were not dropped.
    const Case cases[] = {
        {"three real roots", [](RootList& r) { r.add_cubic(1, -6, 11, -6); }, {3, 1, 2}},
        {"one real root", [](RootList& r) { r.add_cubic(1, 0, 0, -8); }, {2}},
        {"a triple root", [](RootList& r) { r.add_cubic(1, -3, 3, -1); }, {1, 1}},
        {"a negligible cubic term", [](RootList& r) { r.add_cubic(1e-9, 1, -3, 2); }, {1, 2}},
        {"a double root twice", [](RootList& r) { r.add_quadratic(1, -2, 1); }, {1, 1}},
        {"a negligible square term", [](RootList& r) { r.add_quadratic(1e-9, 1, -0.5); }, {0.5}},
        {"no real root", [](RootList& r) { r.add_quadratic(1, 0, 1); }, {}},
        {"linear", [](RootList& r) { r.add_linear(2, -1); }, {0.5}},
        {"no equation at all", [](RootList& r) { r.add_linear(0, 1); }, {}},
        {"appended across calls", [](RootList& r) { r.add_linear(1, -2), r.add_quadratic(-1, 0, 4); }, {2, 2, -2}},
    };
    for (const Case& c : cases) {
        RootList list = wide();
        c.add(list);
        std::vector<double> found = roots_of(list);
        ASSERT_EQ(found.size(), c.roots.size()) << c.what;
        for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], c.roots[i], 1e-12) << c.what << " root " << i;
    }
}

TEST(RootList, OnlyRootsStrictlyInsideTheMarginsCount) {
    struct Case {
        double lomargin, himargin;
        std::vector<double> roots;
    };
    const Case cases[] = {
        {0, -1e-6, {}},     // (0, 1 - 1e-6) holds none of 1, 2, 3
        {0, 0, {}},         // the bound 1 is excluded
        {0, 1.5, {1, 2}},   // (0, 2.5)
        {-1.5, 3, {3, 2}},  // (1.5, 4)
    };
    for (const Case& c : cases) {
        RootList list;
        list.lomargin = c.lomargin;
        list.himargin = c.himargin;
        list.add_cubic(1, -6, 11, -6);
        EXPECT_EQ(roots_of(list), c.roots) << c.lomargin << " " << c.himargin;
    }
}

// The small root of a quadratic with widely spread roots keeps its digits.
TEST(RootList, TheSmallRootOfASpreadQuadraticIsAccurate) {
    RootList list = wide();
    // The roots multiply to 1. Computing the small one as a difference of two numbers near 1e5
    // would cancel most of its digits, while 1 divided by the large root keeps them.
    list.add_quadratic(1, -1e5, 1);
    ASSERT_EQ(list.count(), 2);
    EXPECT_NEAR(list[1], 1.0000000001e-5, 1e-19);
    EXPECT_NEAR(list[2], 1e5 - 1e-5, 1e-9);
}

TEST(RootList, ClearingStartsAnEmptyList) {
    RootList list = wide();
    list.add_cubic(1, -6, 11, -6);
    list.add_cubic(1, -6, 11, -6);
    EXPECT_EQ(list.count(), 6);
    // Six roots fill the list, so a seventh raises an error, as does reading index 7.
    EXPECT_EQ(domain_test::raised([&] { list.add_linear(1, 0); }).category, 1);
    EXPECT_EQ(domain_test::raised([&] { list[7]; }).category, 1);
    list.clear();
    list.add_linear(1, -0.25);
    EXPECT_EQ(roots_of(list), std::vector<double>{0.25});
}

}  // namespace
