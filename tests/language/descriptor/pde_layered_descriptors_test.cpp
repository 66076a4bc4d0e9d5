// Whole layered 3D descriptors read into the run's domain: the extrusion's surfaces and
// layers with the regions and definitions of BOUNDARIES, periodic extrusions, rotated
// domains, per-region and per-layer reconnection switches, and the refusal of a 3D
// domain with fewer than two surfaces.
#include <gtest/gtest.h>

#include <string>

#include "language/descriptor/domain_parse_fixture.h"

namespace {

using pde_test::DomainParse;
using pde_test::failure_of;

// The leading blank and trailing newline let this outline follow a REGION line or a layer clause
// directly, and let another REGION be appended after it.
const char* const kSquare = " START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

// The search resumes one character past the last hit, so overlapping occurrences would be counted
// separately.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Three surfaces bound two layers. The region overrides k in its upper layer only, so the same
// name must give 5 there and fall back to the 1 of DEFINITIONS in the lower layer.
TEST(LayeredDescriptors, NamedSurfacesAndLayersWithALayerOverrideInARegion) {
    DomainParse p;
    p.parse(std::string("COORDINATES cartesian3\nVARIABLES u\nDEFINITIONS k = 1\n"
                        "EXTRUSION\n"
                        " SURFACE 'bottom' z = 0\n LAYER 'lower'\n"
                        " SURFACE 'middle' z = 0.5\n LAYER 'upper'\n"
                        " SURFACE 'top' z = 1\n"
                        "BOUNDARIES\n REGION 1\n  LAYER 'upper' k = 5\n") +
            kSquare);
    // The dump is kept in a string so that each failed check can print the whole report.
    std::string report = p.dump();
    EXPECT_EQ(count_of(report, "Extrusion Surface"), 3) << report;
    EXPECT_NE(report.find("Extrusion Surface 2 middle"), std::string::npos) << report;
    EXPECT_EQ(count_of(report, "Layer     lower"), 1) << report;
    EXPECT_EQ(count_of(report, "Layer     upper"), 1) << report;
    EXPECT_EQ(p.domain().layernames.length(), 2);
    EXPECT_EQ(p.data.nsurfaces, 3);
    IDRecord* k = p.entry("k");
    ASSERT_NE(k, nullptr);
    const ParameterList& parameters = p.run.defs.parameters;
    // The arguments after the index are region and layer: (1, 2) is region 1 in 'upper', the
    // second layer from the bottom.
    const Tree* in_upper = parameters.get_at(k->index, 1, 2);
    const Tree* in_lower = parameters.get_at(k->index, 1, 1);
    ASSERT_NE(in_upper, nullptr);
    ASSERT_NE(in_lower, nullptr);
    EXPECT_EQ(in_upper->op, ops::realval);
    EXPECT_EQ(in_upper->val, 5);
    EXPECT_EQ(in_lower->op, ops::realval);
    EXPECT_EQ(in_lower->val, 1);
}

TEST(LayeredDescriptors, AValueListExtrusionGivesTheRegionItsLayers) {
    DomainParse p;
    p.parse(std::string("COORDINATES cartesian3\nVARIABLES u\nEXTRUSION z = 0, 0.5, 1\nBOUNDARIES\n REGION 1\n") +
            kSquare);
    EXPECT_EQ(p.data.nsurfaces, 3);
    EXPECT_EQ(p.domain().dim, 3);
    EXPECT_EQ(count_of(p.dump(), "Extrusion Surface"), 3);
    // The region names no layers, yet it must exist in both: three z values make layers 1 and 2,
    // and each has its bit set in the map of region 1.
    EXPECT_TRUE(p.domain().layermap[1].test(1));
    EXPECT_TRUE(p.domain().layermap[1].test(2));
}

// Both keywords give one map between the end surfaces; they differ only in the weight, 1 for
// periodic and -1 for antiperiodic.
TEST(LayeredDescriptors, PeriodicExtrusionsMapTheTopOntoTheBottom) {
    for (int factor : {1, -1}) {
        DomainParse p;
        std::string head = factor > 0 ? "PERIODIC" : "ANTIPERIODIC";
        p.parse("COORDINATES cartesian3\nVARIABLES u\n" + head + " EXTRUSION z = 0, 1\nBOUNDARIES\n REGION 1\n" +
                kSquare);
        const DomainSpec& d = p.domain();
        // The counts are asserted before plist[1] and perwate[1] are read, since both lists must
        // hold an element.
        ASSERT_EQ(d.zperiodic, 1) << head;
        ASSERT_EQ(d.plist.count(), 1) << head;
        const Periodic& map = d.plist[1];
        EXPECT_EQ(map.skip, 1) << head;
        ASSERT_EQ(map.perwate.length(), 1) << head;
        EXPECT_EQ(map.perwate[1], factor) << head;
        EXPECT_EQ(p.data.curperiodic, 0) << head;
        EXPECT_NE(p.dump().find("ZPeriodic"), std::string::npos) << head;
    }
}

// Two surfaces are written, but the domain holds three: one named "fake1" is inserted between phi
// = 0 and phi = 270 as surface 2.
TEST(LayeredDescriptors, ARotatedDomainIsAxialWithItsInsertedSurface) {
    DomainParse p;
    p.parse(std::string("COORDINATES ycylinder3\nVARIABLES u\nROTATION SURFACE phi = 0 SURFACE phi = 270\n"
                        "BOUNDARIES\n REGION 1\n START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n"));
    EXPECT_EQ(p.data.nsurfaces, 3);
    EXPECT_EQ(p.domain().sheetnames[2], "fake1");
    std::string report = p.dump();
    EXPECT_NE(report.find("Axial"), std::string::npos) << report;
    EXPECT_EQ(p.domain().curved, 1);
}

// Region 1 inherits SWAP from SELECT, while OFF in region 2 cancels it there.
TEST(LayeredDescriptors, ReconnectionSwitchesOfRegionsAndLayers) {
    DomainParse p;
    p.parse(std::string("COORDINATES cartesian3\nSELECT RECONNECT(SWAP)\nVARIABLES u\nEXTRUSION z = 0, 1, 2\n"
                        "BOUNDARIES\n REGION 1\n  LAYER 2 RECONNECT(PURGE)\n") +
            kSquare + " REGION 2 RECONNECT(OFF)\n START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n");
    const DomainSpec& d = p.domain();
    EXPECT_EQ(d.regions[1].reconnect[reconnect_op::swap], 1);
    EXPECT_EQ(d.regions[2].reconnect[reconnect_op::swap], 0);
    // The first subscript is the layer and the second the region, so PURGE shows up for layer 2 of
    // region 1 and not for layer 1.
    EXPECT_EQ(d.layerregpurge[2][1], 1);
    EXPECT_EQ(d.layerregpurge[1][1], 0);
    // The problem's own switches also show purge, which SELECT does not name, and keep swap
    // although region 2 turns it off.
    const ReconnectSettings& problem = p.record().reconnect;
    EXPECT_TRUE(problem.on[reconnect_op::swap]);
    EXPECT_TRUE(problem.on[reconnect_op::purge]);
}

TEST(LayeredDescriptors, A3DDomainNeedsTwoSurfaces) {
    // No EXTRUSION at all and an EXTRUSION with a single surface must both give the same message.
    // Each case has its own parse, so nothing is left over from the refused one.
    for (const char* extrusion : {"", "EXTRUSION z = 0\n"}) {
        DomainParse p;
        pde_test::Failure f = failure_of([&] {
            p.parse(std::string("COORDINATES cartesian3\nVARIABLES u\n") + extrusion + "BOUNDARIES\n REGION 1\n" + kSquare);
        });
        EXPECT_EQ(f.message, "3D Requires at least two surfaces\nin the EXTRUSION section") << extrusion;
    }
}

}  // namespace
