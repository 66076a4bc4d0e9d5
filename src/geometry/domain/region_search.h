// RegionSearch: Domain::find_region for the many questions of one analysis step, over a
// domain whose edges and regions stay as they are while it is used. Domain::test_region
// asks every edge of a region's loops about the point; most of them lie above or below
// it, and Edge::crossing answers those from their boxes without counting anything. Here
// each region keeps its loops' edge entries in horizontal bands over its box, every
// entry in each band its search box (widened by fuzz) reaches, so a point asks only the
// edges of its own band. The answers are those of Domain::find_region, point for point.
#pragma once

#include <vector>

#include "baselib/numerics/points.h"

class Domain;
struct Edge;

// The box a search files an edge under: the box of its own curve, not the one a split
// left it, so that a drawing cut into many pieces does not file every piece under the
// whole line it came from. A shape whose questions its box does not settle (an arc
// about an axis, an implicit curve) is filed everywhere.
DRect3 search_box(const Edge& edge);

class RegionSearch {
public:
    // The bands of every region of the domain; its region boxes (Domain::bound_regions)
    // must be current.
    explicit RegionSearch(const Domain& domain);

    // The same answers as the Domain's operations of the same names.
    int find_region(const DPoint2& point) const;
    int test_region(const DPoint2& point, int region) const;

private:
    // The edge entries of one region's loops, signs dropped and repeats kept, by band.
    struct Bands {
        double y0 = 0;
        double height = 1;
        int count = 0;
        std::vector<std::vector<int>> entries;
        int band(double y) const;
    };

    void build_bands(int region);

    const Domain& domain_;
    std::vector<Bands> bands_;   // by region number
    // The ordinary regions from the last down, the order find_region tries them in: the
    // FEATURE paths of a drawing are regions too, and often most of them.
    std::vector<int> ordinary_;
};
