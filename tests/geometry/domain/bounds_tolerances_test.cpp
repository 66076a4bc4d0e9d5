/*
 * Checks how Bounds derives its tolerances from the extent of its box. Each test starts from
 * fresh_bounds, and all but the reset test add points to grow the box and then call set_fuzz,
 * which fills fuzz, gridlock and lock. User values must be in place before that call to count.
 */
#include <gtest/gtest.h>

#include "baselib/numerics/bounds.h"
#include "geometry/domain/domain_fixtures.h"

namespace {

// Both calls are needed, because reset leaves the box as it was.
Bounds fresh_bounds() {
    Bounds b;
    b.clear_box();
    b.reset();
    return b;
}

TEST(BoundsTolerances, ResetSetsTheDefaultsAndLeavesTheBox) {
    Bounds b = fresh_bounds();
    b.add_xy(1, 2);
    // Nonzero values go in first, so the zeros checked below can come only from the second reset.
    b.fuzz = 3;
    b.usergridlock = 4;
    b.userlock.y = 5;
    b.reset();
    EXPECT_EQ(b.shortseg, 1e300);
    EXPECT_EQ(b.afuzz, 0.001);
    EXPECT_EQ(b.fuzz, 0);
    EXPECT_EQ(b.usergridlock, 0);
    EXPECT_EQ(b.userlock.y, 0);
    EXPECT_EQ(b.box.x0, 1);
    EXPECT_EQ(b.box.y1, 2);
}

TEST(BoundsTolerances, FuzzFollowsTheDomainSizeByDecades) {
    struct Case {
        double extent;
        double fuzz;
    };
    const Case cases[] = {
        {10, 1e-6},      // 1e-7 x 10 is not above 1e-6: unchanged
        {1, 1e-6},
        {1000, 1e-4},    // rises by two decades
        {0.001, 1e-9},   // falls to 1e-6 x the extent
        {0, 0},          // no extent: fuzz stays as it was
    };
    for (const Case& c : cases) {
        Bounds b = fresh_bounds();
        b.add_xyz(0, 0, 0);
        b.add_xyz(c.extent, 0, 0);
        b.set_fuzz();
        // The allowance scales with the expected value, so for the zero extent it is 0 and the
        // fuzz must match exactly.
        EXPECT_NEAR(b.fuzz, c.fuzz, c.fuzz * 1e-9) << c.extent;
        EXPECT_EQ(b.gridlock, b.fuzz) << c.extent;
        EXPECT_EQ(b.lock.x, b.fuzz) << c.extent;
        EXPECT_EQ(b.lock.z, b.fuzz) << c.extent;
    }
}

TEST(BoundsTolerances, AFlatDomainGetsThinRangesAndTheFuzzOfItsLength) {
    Bounds b = fresh_bounds();
    b.add_xyz(0, 0, 0);
    b.add_xyz(10, 0, 0);
    b.set_fuzz();
    // The axes without extent get a range of 0.01 instead of 0, while the fuzz stays the 1e-6 of a
    // length of 10.
    EXPECT_DOUBLE_EQ(b.range.y, 0.01);
    EXPECT_DOUBLE_EQ(b.range.z, 0.01);
    EXPECT_NEAR(b.fuzz, 1e-6, 1e-15);
}

TEST(BoundsTolerances, RepeatedCallsMoveFromThePreviousValue) {
    Bounds b = fresh_bounds();
    b.add_xyz(0, 0, 0);
    b.add_xyz(1000, 0, 0);
    b.set_fuzz();
    // The box only grows, so its length is now 1e5. The fuzz climbs from 1e-4 to 1e-7 x 1e5 =
    // 1e-2.
    b.add_xyz(1e5, 0, 0);
    b.set_fuzz();
    EXPECT_NEAR(b.fuzz, 1e-2, 1e-11);
}

TEST(BoundsTolerances, UserValuesOverrideTheDerivedOnes) {
    Bounds b = fresh_bounds();
    b.add_xyz(0, 0, 0);
    b.add_xyz(1, 1, 0);
    b.minfuzz = 0.01;   // FUZZDIST
    b.set_fuzz();
    EXPECT_EQ(b.fuzz, 0.01);
    EXPECT_EQ(b.gridlock, 0.01);

    Bounds m = fresh_bounds();
    m.add_xyz(0, 0, 0);
    m.add_xyz(1, 1, 0);
    m.usergridlock = 0.05;   // MERGEDIST sets the grid lock and all three lock sizes
    m.userlock = DPoint3{0.05, 0.05, 0.05};
    m.set_fuzz();
    EXPECT_EQ(m.lock.x, 0.05);
    EXPECT_EQ(m.lock.y, 0.05);
    EXPECT_EQ(m.lock.z, 0.05);
    // The second set_fuzz must read the user values again, and the grid lock must not follow the x
    // lock.
    m.userlock.x = 0.1;   // XMERGEDIST changes the x lock only
    m.set_fuzz();
    EXPECT_EQ(m.lock.x, 0.1);
    EXPECT_EQ(m.lock.y, 0.05);
    EXPECT_EQ(m.gridlock, 0.05);
}

TEST(BoundsTolerances, PrintAddsTheToleranceLine) {
    Bounds b = fresh_bounds();
    b.add_xyz(0, 0, 0);
    b.add_xyz(2, 1, 0);
    b.set_fuzz();
    b.shortseg = 0.5;
    std::string text = domain_test::printed([&](FILE* f) { b.print_tolerances(f, "DOMAIN"); });
    // A match at position 0 means that the text starts with the heading.
    EXPECT_EQ(text.rfind(" DOMAIN BOUNDS\n", 0), 0u) << text;
    EXPECT_NE(text.find("MAX=2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("shortseg=0.5,fuzz=1e-06,afuzz=0.001,gridlock=1e-06\n"), std::string::npos) << text;
}

}  // namespace
