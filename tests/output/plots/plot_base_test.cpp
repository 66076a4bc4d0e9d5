/*
 * Exercises the list of plot bases, from numbering and set-up to merging, invalidation and the
 * printed dump. The tests push bases into a local list, fill their fields directly and then call
 * the static function under test. The merge looks at the last base pushed and seeks an equal one
 * before it, so the newest has to be completely filled before assign_plotbase runs. Pointers
 * returned by push refer to bases the list holds, which ties their use to the life of the list.
 */
#include "output/plots/plot_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "baselib/runtime/thread_table.h"
#include "language/expressions/tree_fixtures.h"
#include "support/capture.h"

namespace {

using tree_test::bin;
using tree_test::Owned;
using tree_test::real;

// Two bases made as two plot statements make them: pushed and set up, then filled.
struct TwoBases {
    PlotBaseList list;
    PlotBase* earlier = nullptr;
    // After a merge the list no longer holds this base, so the sharing test compares this pointer
    // only where the newest must survive.
    PlotBase* newest = nullptr;

    TwoBases() {
        earlier = PlotBase::push(list, nullptr);
        // Both bases get the same arguments and so start out equal; whatever keeps them apart
        // later comes from the test's own changes.
        earlier->pbinit(101, true, TextLoc{});
        newest = PlotBase::push(list, nullptr);
        newest->pbinit(101, true, TextLoc{});
    }
};

// The zoom trees belong to the statements, so the test keeps them.
struct ZoomTrees {
    // These trees are only lent to the bases through get(), so a ZoomTrees object has to outlive
    // the comparison that reads them.
    Owned x{real(0)}, dx{real(2)}, y{real(0)}, dy{real(2)};
    explicit ZoomTrees(Tree* size = nullptr) {
        // Only the width can be replaced; the other three trees keep their constants, so two
        // objects differ in at most this one tree.
        if (size) dx.reset(size);
    }
    void put(PlotBase& base) const {
        base.zoomed = true;
        base.fullgrid = false;
        base.zxtree = x.get();
        base.zdxtree = dx.get();
        base.zytree = y.get();
        base.zdytree = dy.get();
    }
};

TEST(PlotBaseList, PushNumbersTheBasesAndGrowsBy32) {
    PlotBaseList list;
    EXPECT_EQ(list.capacity(), 0);
    PlotBase* first = PlotBase::push(list, nullptr);
    EXPECT_EQ(list.capacity(), 32);
    EXPECT_EQ(first->pbasenum, 1);
    EXPECT_EQ(first->thread, find_thread_context(-1)->index);
    // Bases 2 to 32 fill the first block of 32 and number 33 forces the second, giving 64.
    for (int i = 2; i <= 33; ++i) EXPECT_EQ(PlotBase::push(list, nullptr)->pbasenum, i);
    EXPECT_EQ(list.count(), 33);
    EXPECT_EQ(list.capacity(), 64);
    // The list counts from 1, and growing it leaves the bases where they are: the pointer taken
    // before the growth still names the first one.
    EXPECT_EQ(list[1], first);
    PlotBase::release(list);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
}

TEST(PlotBase, SetUpForAStatementCoversTheWholeDomain) {
    PlotBaseList list;
    PlotBase* base = PlotBase::push(list, nullptr);
    // The fields are dirtied first, so the checks below prove that pbinit resets them and not
    // merely that push delivers them clear.
    base->pvalid = base->zoomed = base->fromto = base->byregion = true;
    base->npointy = 7;
    base->OnRegion.push(3);
    base->ccorners[2] = 5;
    TextLoc place;
    place.start_line = 12;
    base->pbinit(401, true, place);
    EXPECT_FALSE(base->pvalid || base->zoomed || base->fromto || base->byregion || base->oncutplane);
    EXPECT_TRUE(base->fullgrid);
    EXPECT_TRUE(base->splittable);
    EXPECT_EQ(base->npointx, 401);
    EXPECT_EQ(base->npointy, 0);
    EXPECT_EQ(base->OnRegion.length(), 0);
    EXPECT_EQ(base->ccorners[2], 0);
    // The box starts inverted, low end at 1e300 and high end at -1e300, so the first ordinary
    // coordinate taken in by minimum and maximum replaces both ends.
    EXPECT_EQ(base->zoombox.x0, 1e300);
    EXPECT_EQ(base->zoombox.z1, -1e300);
    EXPECT_EQ(base->place.start_line, 12);
}

// The flat plane of an ON plot is z = 0 with the plot axes along x and y: a point's
// distance from the plane (a x + b y + c z + d) is its own z, and a box projects onto
// its x and y ranges.
TEST(PlotBase, TheFlatPlaneIsZEqualsZeroUnrotated) {
    PlotBaseList list;
    PlotBase* base = PlotBase::push(list, nullptr);
    base->set_flat_plane();
    const DPoint3 points[] = {{0, 0, 0}, {2, -3, 0}, {0.5, 4, 7}, {-1, 1, -2.5}};
    for (const DPoint3& p : points) {
        // pcoef counts from 1. For (0.5, 4, 7) the sum is 0 * 0.5 + 0 * 4 + 1 * 7 + 0 = 7; factors
        // of 0 and 1 cause no rounding, which is why exact equality can be asked for.
        const double distance = base->pcoef[1] * p.x + base->pcoef[2] * p.y + base->pcoef[3] * p.z + base->pcoef[4];
        EXPECT_EQ(distance, p.z) << p.x << "," << p.y << "," << p.z;
    }
    // The box gives its low corner (1, 3, -4) and then its high corner (2, 5, 7), so x runs from 1
    // to 2, y from 3 to 5, and the z range drops out.
    base->project_box(DRect3{1, 3, -4, 2, 5, 7});
    EXPECT_EQ(base->zoombox.x0, 1);
    EXPECT_EQ(base->zoombox.x1, 2);
    EXPECT_EQ(base->zoombox.y0, 3);
    EXPECT_EQ(base->zoombox.y1, 5);
}

// One row per pair of plot domains: how the earlier and the newest base are filled and
// whether the newest is merged into the earlier one.
struct SharingCase {
    const char* what;
    std::function<void(PlotBase& earlier, PlotBase& newest)> fill;
    bool shared;
};

TEST(PlotBase, EqualDomainsShareOneBase) {
    // Static storage lets the lambdas below use these objects without a capture and keeps the
    // trees alive through every row.
    static ZoomTrees same_zoom_a, same_zoom_b;
    static ZoomTrees constant_size;
    // 1 + 1 has the value of the constant 2 but another tree shape. The row using it expects no
    // sharing, because trees are compared by structure and not evaluated.
    static ZoomTrees sum_size(bin(ops::addop, real(1), real(1)));
    const SharingCase cases[] = {
        {"two whole-domain plots", [](PlotBase&, PlotBase&) {}, true},
        {"other sample count", [](PlotBase&, PlotBase& n) { n.npointx = 51; }, false},
        {"ON REGION 1 2 and ON REGION 2 1",
         [](PlotBase& e, PlotBase& n) {
             // The order of the numbers is reversed on purpose: region lists match as sets of
             // numbers, not position by position.
             e.OnRegion.push2(1, 2);
             n.OnRegion.push2(2, 1);
         },
         true},
        {"ON REGION 1 2 and ON REGION 1",
         [](PlotBase& e, PlotBase& n) {
             e.OnRegion.push2(1, 2);
             // A list that is only part of the other does not match, so a comparison must cover
             // both lengths.
             n.OnRegion.push(1);
         },
         false},
        {"other layer", [](PlotBase& e, PlotBase& n) { e.OnLayer.push(1), n.OnLayer.push(2); }, false},
        {"ZOOM written the same way",
         [](PlotBase& e, PlotBase& n) { same_zoom_a.put(e), same_zoom_b.put(n); }, true},
        {"ZOOM with a constant size and with an equal sum",
         [](PlotBase& e, PlotBase& n) { constant_size.put(e), sum_size.put(n); }, false},
        {"ZOOM alone on one only", [](PlotBase&, PlotBase& n) { n.zoomed = n.zoomfit = true; }, false},
        {"FRAMEs one bit apart",
         [](PlotBase& e, PlotBase& n) {
             e.framed = n.framed = true;
             // The smallest positive double in one corner is enough to keep the bases apart:
             // frames are compared without a tolerance.
             n.framebox.x1 = std::nextafter(0.0, 1.0);
         },
         false},
        {"equal FRAMEs", [](PlotBase& e, PlotBase& n) { e.framed = n.framed = true; }, true},
        {"equal FROM/TO paths",
         [](PlotBase& e, PlotBase& n) {
             for (PlotBase* b : {&e, &n}) {
                 b->fromto = true;
                 // Each base gets its own tree objects here, unlike the zoom trees, because the
                 // list frees these. Equal structure in separate objects is still enough to share.
                 b->fromtree = real(0);
                 b->totree = real(1);
             }
         },
         true},
        {"FROM/TO paths to other ends",
         [](PlotBase& e, PlotBase& n) {
             for (PlotBase* b : {&e, &n}) {
                 b->fromto = true;
                 b->fromtree = real(0);
             }
             e.totree = real(1);
             n.totree = real(2);
         },
         false},
        {"equal cut planes",
         [](PlotBase& e, PlotBase& n) {
             e.oncutplane = n.oncutplane = true;
             e.cutplanetree = real(3);
             n.cutplanetree = real(3);
         },
         true},
        {"ON GRID on one only", [](PlotBase&, PlotBase& n) { n.gonxtree = real(1); }, false},
        {"vector and value plot", [](PlotBase&, PlotBase& n) { n.vectors = true; }, false},
        {"painted by region and by material", [](PlotBase& e, PlotBase&) { e.byregion = true; }, false},
        {"mesh plot and value plot", [](PlotBase& e, PlotBase&) { e.gridplot = true; }, false},
        {"other boundary path", [](PlotBase& e, PlotBase& n) { e.onloop = 1, n.onloop = 2; }, false},
        {"VS arrays equal in structure only",
         [](PlotBase& e, PlotBase& n) {
             // For VS arrays equal structure is not enough: these two trees look alike but are
             // separate objects, and only the same object counts as equal.
             e.arraygrid = n.arraygrid = true;
             e.xtree = real(4);
             n.xtree = real(4);
         },
         false},
        {"VS arrays of one tree",
         [](PlotBase& e, PlotBase& n) {
             e.arraygrid = n.arraygrid = true;
             e.xtree = real(4);
             // Both bases now hold one object, so dropping the merged base must leave the tree
             // intact for the base that stays.
             n.xtree = e.xtree;
         },
         true},
    };
    for (const SharingCase& c : cases) {
        // A fresh pair for each row keeps one row's changes and merges out of the next.
        TwoBases bases;
        c.fill(*bases.earlier, *bases.newest);
        PlotBase* kept = PlotBase::assign_plotbase(bases.list);
        EXPECT_EQ(kept, c.shared ? bases.earlier : bases.newest) << c.what;
        EXPECT_EQ(bases.list.count(), c.shared ? 1 : 2) << c.what;
        // Releasing the list frees every owned tree once; the sanitizer tree sees the rest.
    }
}

TEST(PlotBase, TheFirstEqualEarlierBaseIsTaken) {
    PlotBaseList list;
    int counts[4] = {51, 101, 101, 101};
    for (int n : counts) PlotBase::push(list, nullptr)->pbinit(n, true, TextLoc{});
    // Bases 2 and 3 both equal the newest, number 4, and the search runs from the front, so number
    // 2 is returned.
    EXPECT_EQ(PlotBase::assign_plotbase(list), list[2]);
    EXPECT_EQ(list.count(), 3);
    // Number 3 equals number 2 as well but stays: one call removes the newest base only and does
    // not tidy up older duplicates.
    EXPECT_EQ(list[3]->npointx, 101);
}

TEST(PlotBase, ABaseAloneIsKept) {
    PlotBaseList list;
    // An empty list has no newest base, and the result is null rather than an error.
    EXPECT_EQ(PlotBase::assign_plotbase(list), nullptr);
    PlotBase* only = PlotBase::push(list, nullptr);
    EXPECT_EQ(PlotBase::assign_plotbase(list), only);
    EXPECT_EQ(list.count(), 1);
}

// Two bases that differ but hold one VS tree object: the tree is freed once when the
// list goes (the sanitizer tree reports a second free).
TEST(PlotBase, AVSTreeHeldByTwoBasesIsFreedOnce) {
    TwoBases bases;
    bases.earlier->arraygrid = bases.newest->arraygrid = true;
    bases.earlier->xtree = real(4);
    bases.newest->xtree = bases.earlier->xtree;
    // The differing sample count prevents a merge, so both bases are still in the list, sharing
    // the tree, when it is released.
    bases.newest->npointx = 51;
    EXPECT_EQ(PlotBase::assign_plotbase(bases.list), bases.newest);
    PlotBase::release(bases.list);
    EXPECT_EQ(bases.list.count(), 0);
}

TEST(PlotBase, ARegridStalesEveryBaseANewSolutionOnlyTheDeformedGrids) {
    PlotBaseList list;
    PlotBase* plain = PlotBase::push(list, nullptr);
    PlotBase* deformed = PlotBase::push(list, nullptr);
    // One grid tree, here the one for y, is enough to count as a deformed grid.
    deformed->gonytree = real(1);
    plain->pvalid = deformed->pvalid = true;
    PlotBase::invalidate_ongrids(list);
    EXPECT_TRUE(plain->pvalid);
    EXPECT_FALSE(deformed->pvalid);
    // The flag is set again so that the next call has two valid bases to make stale.
    deformed->pvalid = true;
    PlotBase::invalidate_plotmeshes(list);
    EXPECT_FALSE(plain->pvalid || deformed->pvalid);
}

TEST(PlotBase, TheDumpNamesTheCountsAndFlags) {
    PlotBaseList list;
    PlotBase* base = PlotBase::push(list, nullptr);
    base->pbinit(101, true, TextLoc{});
    base->OnRegion.push(2);
    test_support::TempFile file;
    base->print(file.get(), "contour base");
    // Addresses change from run to run and are masked before the text is searched.
    std::string text = test_support::mask_addresses(file.text());
    EXPECT_NE(text.find(" contour base\npbasenum=1 npointx=101 ,npointy=0 ,npointz=0 ,onloop=0 ,onsurface=0 ,numgroup=0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("pvalid=0 oncutplane=0 zoomed=0 zoomfit=0 framed=0 fromto=0 vectors=0 splittable=1 fullgrid=1\n"),
              std::string::npos);
    EXPECT_NE(text.find("OnRegion"), std::string::npos);
    EXPECT_NE(text.find("pmatrix[6]=0    bmatrix[i][6]=0\n"), std::string::npos);
}

}  // namespace
