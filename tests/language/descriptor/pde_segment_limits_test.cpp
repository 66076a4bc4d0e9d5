// Boundary paths whose points repeat: with feature induction off every point is a joint
// of its own, so a point given twice in a row would make an edge of no length, whose
// length would become the shortest segment and so every cell size. Such a point is
// refused where it is written; with feature induction on it is the same joint and
// makes no edge.
#include <gtest/gtest.h>

#include <string>

#include "language/descriptor/domain_parse_fixture.h"

namespace {

using pde_test::DomainParse;
using pde_test::failure_of;

TEST(SegmentLimits, ARepeatedPointIsRefusedWithoutFeatureInduction) {
    struct Case {
        const char* what;
        int feature_induction;
        const char* path;
        const char* error;   // "(no error)" when accepted
        int column;   // of the point's TO
    };
    const char* const kRepeated = "The point repeats the one before it: the segment has no length";
    const Case cases[] = {
        {"the same point", 0, "START(0,0) LINE TO (1,0) TO (1,0) TO (0,1) TO CLOSE", kRepeated, 35},
        {"a point within the lock size", 0, "START(0,0) LINE TO (1,0) TO (1.0000000001,0) TO (0,1) TO CLOSE",
         kRepeated, 35},
        {"distinct points", 0, "START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE", "(no error)", 0},
        {"the same point, merged", 2, "START(0,0) LINE TO (1,0) TO (1,0) TO (0,1) TO CLOSE", "(no error)", 0},
    };
    for (const Case& c : cases) {
        DomainParse p;
        // As the FEATURE_INDUCTION selector sets the domain's count.
        p.domain().feature_induction = c.feature_induction;
        pde_test::Failure f = failure_of([&] { p.parse(std::string("VARIABLES u\nBOUNDARIES\nREGION 1 ") + c.path); });
        EXPECT_EQ(f.message, c.error) << c.what;
        EXPECT_EQ(f.column, c.column) << c.what;
        if (f.column) {
            EXPECT_EQ(f.line, 3) << c.what;
        }
        EXPECT_GT(p.domain().bounds.shortseg, 0.5) << c.what;
    }
}

}  // namespace
