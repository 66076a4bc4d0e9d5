// The drawing converter on small drawings written as CAD programs write them: the
// scripts it writes for each kind of entity and text, the arcs of polyline bulges, the
// merge distance it suggests and keeps, the joining of touching entities, and the
// errors that end the reading or the conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "output/transfer/dxf_converter.h"
#include "support/dxf_drawing.h"
#include "support/temp_folder.h"

namespace {

using namespace test_support::dxf;
using test_support::TempFolder;

constexpr double kPi = std::numbers::pi;

// ---- conversions ----

struct Converted {
    int result = -1;
    std::string script;
    std::string console;
};

// A converter whose merge-distance question is answered by the test.
class AnsweredConverter : public DxfConverter {
public:
    explicit AnsweredConverter(const double* answer) : answer_(answer) {}
    // Stays at -1 until the question is asked, a value no real distance can have.
    double suggested = -1;

protected:
    int ask_merge_distance(double& value) override {
        // The argument carries the suggestion in and the answer out, so the suggestion has to be
        // saved before it is overwritten.
        suggested = value;
        if (!answer_) return DxfConverter::ask_merge_distance(value);
        value = *answer_;
        return 1;
    }

private:
    const double* answer_;
};

class DxfConverterTest : public ::testing::Test {
protected:
    // Runs one drawing through the converter inside the test's folder and gathers all it produced.
    // A null answer leaves the merge-distance question to the base class. The script is read
    // whatever the result is, because a conversion that ends with an error may still leave one.
    Converted convert(const std::string& dxf, const double* answer = nullptr) {
        folder_.write("part.dxf", dxf);
        // The cases of a test share one folder, so a script left by the case before could
        // otherwise pass for the output of this one.
        std::filesystem::remove(folder_.path("part.pde"));
        AnsweredConverter converter(answer);
        // The folder and name are joined as they stand, so the folder has to end with its
        // separator: "dir/" and "part" give "dir/part.dxf".
        converter.set_names("part", (folder_.path("") ).c_str(), ".pde");
        Converted c;
        ::testing::internal::CaptureStdout();
        c.result = converter.convert();
        c.console = ::testing::internal::GetCapturedStdout();
        c.script = folder_.read("part.pde");
        suggested_ = converter.suggested;
        return c;
    }

    TempFolder folder_;
    // Copied from the converter, which is gone once convert() returns; it belongs to the latest
    // conversion.
    double suggested_ = -1;
};

// Counts the places where part occurs, stepping one character at a time, so overlapping matches
// count too. Part must not be empty.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(DxfConverterTest, WritesEachEntityAndTextAsItsScriptLines) {
    struct Case {
        const char* what;
        // Names for the drawing's layer table. Their order sets the region numbers: {"A", "B"}
        // gives REGION 1 'A' and REGION 2 'B', even when nothing is drawn on B.
        std::vector<std::string> layers;
        std::string entities;
        // The whole script, compared character by character. A number that is not negative has a
        // blank in the sign's place, hence "angle= 180" but "angle=-180".
        const char* script;
    };
    // The expected MERGEDIST is 1e-4 of the drawing's larger side: lines spanning 10 by 5 give
    // 0.001. The circle starts and ends at one point and adds no extent, so it gives 0. A line on
    // a layer missing from the table is not written but still counts: the one to (5, 5) raises the
    // value from 0.0001 to 0.0005. Header texts run from the highest y down, those at equal height
    // in drawing order.
    const Case cases[] = {
        {"two touching lines make one path", {"A"}, line("A", 0, 0, 10, 0) + line("A", 10, 0, 10, 5),
         "SELECT MERGEDIST=0.001\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 0)\n    line to ( 10, 0)\n"
         "    line to ( 10, 5)\nEND\n"},
        {"a closed polyline ends with a line to close", {"A"},
         lwpolyline("A", {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}}, true),
         "SELECT MERGEDIST=0.0004\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 0)\n    line to ( 4, 0)\n"
         "    line to ( 4, 2)\n    line to ( 0, 2)\n    line to close\nEND\n"},
        {"a polyline of vertex entities", {"A"}, polyline("A", {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}}, true),
         "SELECT MERGEDIST=0.0004\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 0)\n    line to ( 4, 0)\n"
         "    line to ( 4, 2)\n    line to close\nEND\n"},
        {"a circle is a whole turn from angle 0", {"A"}, circle("A", 1, 1, 2),
         "SELECT MERGEDIST=0\nBOUNDARIES\n  REGION 1 'A'\n    start( 3, 1)\n    arc(center= 1, 1) angle= 360\nEND\n"},
        {"a whole ellipse is four pieces", {"A"}, ellipse("A", 10, 10, 2, 0, 0.5, 0, 2 * kPi),
         "SELECT MERGEDIST=0.0004\nBOUNDARIES\n  REGION 1 'A'\n    start( 12, 10)\n"
         "    arc(center= 10, 10) to ( 10, 11)\n    arc(center= 10, 10) to ( 8, 10)\n"
         "    arc(center= 10, 10) to ( 10, 9)\n    arc(center= 10, 10) to ( 12, 10)\nEND\n"},
        {"a quarter ellipse is one piece", {"A"}, ellipse("A", 10, 10, 0, 2, 0.5, 0, kPi / 2),
         "SELECT MERGEDIST=0.0002\nBOUNDARIES\n  REGION 1 'A'\n    start( 10, 12)\n"
         "    arc(center= 10, 10 rotate= 90) to ( 9, 10)\nEND\n"},
        {"an ellipse through parameter 0 goes the short way round", {"A"},
         ellipse("A", 10, 10, 2, 0, 0.5, 3 * kPi / 2, kPi / 2),
         "SELECT MERGEDIST=0.0002\nBOUNDARIES\n  REGION 1 'A'\n    start( 10, 9)\n"
         "    arc(center= 10, 10) to ( 12, 10)\n    arc(center= 10, 10) to ( 10, 11)\nEND\n"},
        {"a paragraph break makes two header lines", {},
         mtext("0", 0, 5, 1, "TITLE 'two'\\PVARIABLES u"),
         "TITLE 'two'\nVARIABLES u\nSELECT MERGEDIST=0\nBOUNDARIES\nEND\n"},
        {"texts at one height keep their order", {},
         text("0", 0, 5, 1, "TITLE 'first'") + text("0", 3, 5, 1, "VARIABLES u") + text("0", 0, 7, 1, "{ top }"),
         "{ top }\nTITLE 'first'\nVARIABLES u\nSELECT MERGEDIST=0\nBOUNDARIES\nEND\n"},
        {"texts from PLOTS on follow the boundaries", {"A"},
         text("0", 0, 9, 1, "EQUATIONS") + text("0", 0, -1, 1, "plots") + text("0", 0, -2, 1, "CONTOUR(u)") +
             line("A", 0, 0, 10, 0),
         "EQUATIONS\nSELECT MERGEDIST=0.001\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 0)\n"
         "    line to ( 10, 0)\nplots\nCONTOUR(u)\nEND\n"},
        {"condition texts go beside their segment", {"A"},
         line("A", 0, 0, 10, 0) + line("A", 10, 0, 10, 5) + text("A", 5, 0.6, 1, "value(u)=0") +
             text("A", 1, 0.4, 1, "POINT LOAD(u)=2") + text("A", 9, 0.4, 1, "POINT VALUE(u)=1") +
             text("A", 3, 3, 1, "MESH_SPACING=0.5"),
         "SELECT MERGEDIST=0.001\nBOUNDARIES\n  REGION 1 'A'\n    MESH_SPACING=0.5\n    start( 0, 0)\n"
         "    value(u)=0\n    POINT LOAD(u)=2\n    line to ( 10, 0)\n    POINT VALUE(u)=1\n"
         "    line to ( 10, 5)\nEND\n"},
        {"a condition text far off goes to the nearest segment", {"A"},
         line("A", 0, 0, 10, 0) + line("A", 10, 0, 10, 5) + text("A", 14.5, 2.5, 1, "NATURAL(u)=1"),
         "SELECT MERGEDIST=0.001\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 0)\n    line to ( 10, 0)\n"
         "    NATURAL(u)=1\n    line to ( 10, 5)\nEND\n"},
        {"a layer 0_x is drawn on layer 0", {"0_x", "A"}, line("0_x", 0, 0, 1, 0) + line("A", 0, 0, 0, 1),
         "SELECT MERGEDIST=0.0001\nBOUNDARIES\n  REGION 1 '0'\n    start( 0, 0)\n    line to ( 1, 0)\n"
         "  REGION 2 'A'\n    start( 0, 0)\n    line to ( 0, 1)\nEND\n"},
        {"a layer without entities has no path", {"A", "B"}, line("A", 0, 0, 1, 0),
         "SELECT MERGEDIST=0.0001\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 0)\n    line to ( 1, 0)\n"
         "  REGION 2 'B'\nEND\n"},
        {"entities of a layer not in the table are left out", {"A"}, line("A", 0, 0, 1, 0) + line("Z", 0, 0, 5, 5),
         "SELECT MERGEDIST=0.0005\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 0)\n    line to ( 1, 0)\nEND\n"},
        {"a quote in a layer name is replaced", {"Bob's"}, line("Bob's", 0, 0, 1, 0),
         "SELECT MERGEDIST=0.0001\nBOUNDARIES\n  REGION 1 'Bob_s'\n    start( 0, 0)\n    line to ( 1, 0)\nEND\n"},
        {"a polyline and an arc without z groups are joined", {"A"},
         lwpolyline("A", {{0, 0, 0}, {2, 0, 0}}, false) + arc("A", 1, 0, 1, 0, 180),
         "SELECT MERGEDIST=0.0002\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 0)\n    line to ( 2, 0)\n"
         "    arc(center= 1, 0) angle= 180\nEND\n"},
        {"a line drawn the other way is turned round", {"A"},
         line("A", 0, 0, 10, 0) + line("A", 10, 5, 10, 0) + line("A", 0, 5, 10, 5),
         "SELECT MERGEDIST=0.001\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 0)\n    line to ( 10, 0)\n"
         "    line to ( 10, 5)\n    line to ( 0, 5)\nEND\n"},
        {"an arc turned round turns the other way", {"A"},
         line("A", 0, 0, 2, 0) + lwpolyline("A", {{0, 0, 1}, {2, 0, 0}}, false),
         "SELECT MERGEDIST=0.0002\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 0)\n    line to ( 2, 0)\n"
         "    arc(center= 1, 0) angle=-180\nEND\n"},
        {"a closed loop of lines starts at its first line", {"A"},
         line("A", 0, 1, 0, 0) + line("A", 0, 0, 1, 0) + line("A", 1, 0, 1, 1) + line("A", 1, 1, 0, 1),
         "SELECT MERGEDIST=0.0001\nBOUNDARIES\n  REGION 1 'A'\n    start( 0, 1)\n    line to ( 0, 0)\n"
         "    line to ( 1, 0)\n    line to ( 1, 1)\n    line to ( 0, 1)\nEND\n"},
    };
    for (const Case& c : cases) {
        Converted out = convert(drawing(c.layers, c.entities));
        EXPECT_EQ(out.result, 0) << c.what << "\n" << out.console;
        EXPECT_EQ(out.script, c.script) << c.what;
    }
}

// The arc of a polyline's bulge, as the script gives it: its centre, radius and the
// point halfway along it.
struct ArcSeen {
    // NaN fails every EXPECT_NEAR, so a script without a readable arc cannot pass as a match.
    double cx = NAN, cy = NAN, radius = NAN, mid_x = NAN, mid_y = NAN;
};

// Takes the first start point and the first arc in the script, and treats that point as the arc's
// beginning. This holds only when the arc is the first segment of the path, as in a polyline of
// two vertices.
ArcSeen arc_of(const std::string& script) {
    ArcSeen seen;
    double x0, y0, sweep;
    size_t start = script.find("start(");
    size_t arc = script.find("arc(center=");
    if (start == std::string::npos || arc == std::string::npos) return seen;
    if (std::sscanf(script.c_str() + start, "start(%lf,%lf)", &x0, &y0) != 2) return seen;
    // The %lf conversion skips the blank written before a positive number. If the sweep is
    // missing, the centre may already be filled in, but the radius and midpoint stay NaN.
    if (std::sscanf(script.c_str() + arc, "arc(center=%lf,%lf) angle=%lf", &seen.cx, &seen.cy, &sweep) != 3)
        return seen;
    seen.radius = std::hypot(x0 - seen.cx, y0 - seen.cy);
    double half = sweep * kPi / 360;   // half the sweep, counter-clockwise for a positive one
    // Turns the start point about the centre by half the sweep. For bulge 1 the start is (0, 0),
    // the centre (1, 0) and the sweep 180, so half is pi/2 and the midpoint comes out at (1, -1).
    seen.mid_x = seen.cx + (x0 - seen.cx) * std::cos(half) - (y0 - seen.cy) * std::sin(half);
    seen.mid_y = seen.cy + (x0 - seen.cx) * std::sin(half) + (y0 - seen.cy) * std::cos(half);
    return seen;
}

TEST_F(DxfConverterTest, BulgeArcsPassThroughTheBulgeSide) {
    struct Case {
        double bulge, cx, cy, radius, mid_y;
    };
    // A bulge is the tangent of a quarter of the sweep, and the arc's height is bulge times half
    // the chord. With chord 2 and bulge 0.5 the height is 0.5 and the radius (1 + 0.25) / (2 *
    // 0.5) = 1.25, which puts the centre at y = -0.5 + 1.25 = 0.75. A positive bulge turns
    // counter-clockwise, so going from (0, 0) to (2, 0) it passes below the chord; beyond 1 the
    // arc is more than a half turn and the centre moves to the same side.
    const Case cases[] = {
        {0.5, 1, 0.75, 1.25, -0.5},
        {1, 1, 0, 1, -1},
        {2, 1, -0.75, 1.25, -2},
        {-0.5, 1, -0.75, 1.25, 0.5},
        {-2, 1, 0.75, 1.25, 2},
    };
    for (const Case& c : cases) {
        for (bool light : {true, false}) {
            // The bulge belongs to the vertex where the segment begins; the last vertex of an open
            // polyline starts none, so its bulge is 0.
            std::vector<Vertex> vertices{{0, 0, c.bulge}, {2, 0, 0}};
            std::string entity = light ? lwpolyline("A", vertices, false) : polyline("A", vertices, false);
            ArcSeen seen = arc_of(convert(drawing({"A"}, entity)).script);
            SCOPED_TRACE(::testing::Message() << "bulge " << c.bulge << (light ? " LWPOLYLINE" : " POLYLINE"));
            // The values are read back from decimal text, and a sweep such as 106.26... degrees
            // for bulge 0.5 is rounded there, so they are compared within a tolerance.
            EXPECT_NEAR(seen.cx, c.cx, 1e-7);
            EXPECT_NEAR(seen.cy, c.cy, 1e-7);
            EXPECT_NEAR(seen.radius, c.radius, 1e-7);
            // By symmetry the midpoint lies over the middle of the chord, x = 1, for every bulge.
            EXPECT_NEAR(seen.mid_x, 1, 1e-6);
            EXPECT_NEAR(seen.mid_y, c.mid_y, 1e-6);
        }
    }
}

// Two lines whose ends lie 0.05 apart in a drawing 10.05 wide: the suggested distance
// (1e-4 of the extent) keeps them apart; an entered one is kept within 1e-6 and 0.01
// of the extent.
TEST_F(DxfConverterTest, MergeDistanceIsSuggestedFromTheExtentAndKeptWithinIt) {
    const std::string gap = drawing({"A"}, line("A", 0, 0, 10, 0) + line("A", 10.05, 0, 10.05, 5));
    struct Case {
        const char* what;
        // Kept apart from the answer because 0 is itself a distance that can be entered, unlike no
        // answer at all.
        bool answered;
        double answer;
        const char* used;
        int paths;
    };
    // The extent is 10.05, so the limits are 1.005e-05 and 0.1005. An entry of 5 is cut to 0.1005,
    // still wider than the gap of 0.05, and the lines join; an entry of 0 is raised to 1.005e-05
    // and they stay two paths. The newline in each expected text keeps a longer number from
    // matching.
    const Case cases[] = {
        {"nothing entered", false, 0, "MERGEDIST=0.001005\n", 2},
        {"a distance above the gap", true, 0.06, "MERGEDIST=0.06\n", 1},
        {"a distance too large", true, 5, "MERGEDIST=0.1005\n", 1},
        {"a distance too small", true, 0, "MERGEDIST=1.005e-05\n", 2},
    };
    for (const Case& c : cases) {
        Converted out = convert(gap, c.answered ? &c.answer : nullptr);
        // The suggestion is made before any answer is taken, so it is the same in every case.
        EXPECT_DOUBLE_EQ(suggested_, 1.005e-3) << c.what;
        EXPECT_NE(out.script.find(c.used), std::string::npos) << c.what << "\n" << out.script;
        EXPECT_EQ(count_of(out.script, "start("), c.paths) << c.what << "\n" << out.script;
    }
}

TEST_F(DxfConverterTest, ErrorsInTheDrawingEndTheReadingAndTheScriptHoldsWhatWasRead) {
    const std::string good_line = line("A", 0, 0, 10, 0);
    struct Case {
        const char* what;
        std::string dxf;
        const char* console;
    };
    // The line numbers in the messages count lines of the drawing text, two for each group, so
    // they shift when the drawing helpers write more or fewer groups. In the first case group 30
    // stands where the y of the point, group 20, must follow; in the second ENDSEC comes where the
    // section's name is due.
    const Case cases[] = {
        {"a point without its y",
         drawing({"A"}, good_line + group(0, "LWPOLYLINE") + group(8, "A") + group(10, 1.0) + group(30, 2.0)),
         "Warning: DXF ERROR: Invalid Y-coord code\nat line 66\n"},
        {"a section without a name",
         layer_table({"A"}) + group(0, "SECTION") + group(2, "ENTITIES") + good_line + group(0, "ENDSEC") +
             group(0, "SECTION") + group(0, "ENDSEC"),
         "Warning: DXF ERROR: Illegal Group ID\nat line 54\n"},
    };
    for (const Case& c : cases) {
        Converted out = convert(c.dxf);
        EXPECT_NE(out.result, 0) << c.what;
        // Compares all of the output, so a second warning would fail the case as well.
        EXPECT_EQ(out.console, c.console) << c.what;
        // The good line comes before the fault in both drawings, and the script is still closed
        // with END.
        EXPECT_NE(out.script.find("  REGION 1 'A'\n    start( 0, 0)\n    line to ( 10, 0)\nEND\n"), std::string::npos)
            << c.what << "\n" << out.script;
    }
}

TEST_F(DxfConverterTest, MoreSegmentsThanTheTableHoldsEndTheReading) {
    std::string lines;
    // The <= makes one line more than the table holds. Line k runs from x = k to k + 1, so each
    // begins where the last one ended and they can all join. The suggested merge distance, about
    // 0.8 for this extent, stays below the segment length of 1.
    for (int k = 0; k <= DxfConverter::kMaxSegments; ++k) lines += line("A", k, 0, k + 1, 0);
    Converted out = convert(drawing({"A"}, lines));
    EXPECT_NE(out.result, 0);
    EXPECT_NE(out.console.find("Warning: DXF ERROR: DXF Line buffer overflow!\nat line "), std::string::npos)
        << out.console;
    // the segments read before are written, as one path
    EXPECT_EQ(count_of(out.script, "line to"), DxfConverter::kMaxSegments);
    EXPECT_EQ(count_of(out.script, "start("), 1);
    // The last segment kept ends at x = kMaxSegments, so the 8000 written here has to change
    // together with that constant.
    EXPECT_NE(out.script.find("line to ( 8000, 0)\nEND\n"), std::string::npos);
}

// Too many texts raise an exception and leave no script, whereas too many segments end the reading
// with a warning and a partial script. The converter is called directly because an exception would
// skip the end of the output capture in the fixture's convert().
TEST_F(DxfConverterTest, MoreTextsThanTheTableHoldsRaise) {
    std::string texts;
    for (int k = 0; k <= DxfConverter::kMaxTexts; ++k) texts += text("0", 0, k, 1, "{ note }");
    folder_.write("part.dxf", drawing({}, texts));
    DxfConverter converter;
    converter.set_names("part", folder_.path("").c_str(), ".pde");
    try {
        converter.convert();
        ADD_FAILURE() << "no exception";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "DXF conversion buffer overflow");
        EXPECT_EQ(e.category(), stop_exec);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.path("part.pde")));
}

TEST_F(DxfConverterTest, FilesThatCannotBeOpenedFailAtOnce) {
    struct Case {
        const char* what;
        bool drawing_exists;
        bool folder_in_script_place;
        std::string console;
    };
    const Case cases[] = {
        {"no drawing", false, false, "Warning: Can't open file: "},
        {"a folder where the script goes", true, true, "Warning: Can't Open PDE Output File: "},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so that the directory put in the script's place cannot
        // affect another one.
        TempFolder folder;
        if (c.drawing_exists) folder.write("part.dxf", drawing({"A"}, line("A", 0, 0, 1, 0)));
        // A directory with the script's name makes opening that path for writing fail while the
        // drawing itself can still be read.
        if (c.folder_in_script_place) std::filesystem::create_directory(folder.path("part.pde"));
        DxfConverter converter;
        converter.set_names("part", folder.path("").c_str(), ".pde");
        ::testing::internal::CaptureStdout();
        int result = converter.convert();
        std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(result, 0) << c.what;
        // The path is matched only up to "part.", which fits both the drawing's name and the
        // script's.
        EXPECT_NE(console.find(c.console + folder.path("part.")), std::string::npos) << c.what << ": " << console;
        // False for a missing path and for a directory alike, so one check serves both cases.
        EXPECT_EQ(std::filesystem::is_regular_file(folder.path("part.pde")), false) << c.what;
    }
}

TEST(DxfConverterNames, ScriptPathTakesTheExtensionWithOrWithoutItsPoint) {
    struct Case {
        const char* extension;
        const char* script;
    };
    // A point is put in only when the extension has none: "pde" becomes ".pde", while "_new.pde"
    // is appended unchanged and so lengthens the file name. The drawing's path takes .dxf whatever
    // extension is given.
    const Case cases[] = {{".pde", "dir/part.pde"}, {"pde", "dir/part.pde"}, {"_new.pde", "dir/part_new.pde"}};
    for (const Case& c : cases) {
        DxfConverter converter;
        converter.set_names("part", "dir/", c.extension);
        EXPECT_EQ(converter.input_path(), "dir/part.dxf");
        EXPECT_EQ(converter.output_path(), c.script) << c.extension;
    }
}

}  // namespace
