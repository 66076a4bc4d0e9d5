// The EXTRUSION paragraph, surfaces, layers, rotations, angle conversion and RECONNECT
// lists: descriptors read by the parser into a run that keeps a layered domain, and the
// surface functions and reconnection options run directly on their values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/domain/layered_domain.h"
#include "language/expressions/calculus_fixtures.h"
#include "language/descriptor/definitions_fixture.h"
#include "language/descriptor/selector_link.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"
#include "language/expressions/tree_builders.h"

namespace {

using pde_test::failure_of;
using pde_test::Failure;
// Runs descriptor text through the parser with the definition tests' actions and inspects what it
// leaves in a run that owns a DomainSpec. ExtrusionParse ties script folder, run, parser data and
// parser together; its parse() yields a message and a place, and the tests then read the run's
// domain, selectors and parsed settings. Two benches skip the text: RegionState feeds RECONNECT
// words to the parser data after a short parse, and SurfaceBench fills production values by hand
// and runs one action. Lists of the program's own types are read from 1, while the expected
// vectors start at 0.
constexpr double kPi = std::numbers::pi;

// A run that keeps a layered domain and selectors; domain names are those of its domain.
class ExtrusionRun : public pde_test::DefinitionRun, public pde_test::SelectorLink {
public:
    DomainSpec* domain_spec() override { return &domain; }
    // An empty name counts as free, so a run of unnamed surfaces and layers does not collide. The
    // finders return a position, with zero for not found, which is why they can be joined with ||.
    bool domain_name_in_use(const BString& name) const override {
        return !name.empty() && (domain.find_layer_name(name) || domain.find_sheet_name(name) ||
                                 domain.find_region_name(name) || domain.loops.find_loop(name));
    }
    RunLink* run_link() override { return this; }

    DomainSpec domain{nullptr};
};

// A descriptor read by the parser with the program's actions (the end of the script
// left out, as in the definition tests).
struct ExtrusionParse {
    pde_test::ScriptFolder scripts;
    ExtrusionRun run;
    // Declaration order matters here: the data takes the run's address and the parser refers to
    // the data, so each must be constructed before its user and destroyed after it.
    PDEParserData data{&run};
    PDEParser parser{data};
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;

    ExtrusionParse() {
        run.folder = scripts.path();
        parser.set_actions(&pde_test::DefinitionActions::table());
    }
    // Gives "(no error)" as the message when the script is read through; otherwise the message,
    // line and column of the refusal. A script that cannot be opened comes back as a Failure too,
    // so a test comparing messages shows it.
    Failure parse(const std::string& text) {
        std::string path = scripts.write("main.pde", text);
        if (!data.initialize(path.c_str())) return {"cannot open"};
        return failure_of([&] {
            pde_test::parse_freeing(parser, data);
        });
    }
    DomainSpec& domain() { return run.domain; }
    std::string surface(int k) { return pde_test::DefinitionParse::printed(run.domain.sheetfuns[k]); }
    // Copies a list numbered from 1 into a vector numbered from 0, so that a whole list can be
    // compared in one expectation.
    std::vector<std::string> names(const BStringVector& list) {
        std::vector<std::string> out;
        for (int i = 1; i <= list.length(); ++i) out.push_back(list[i].c_str());
        return out;
    }
    std::vector<double> angles() {
        std::vector<double> out;
        for (int i = 1; i <= run.domain.axiangle.length(); ++i) out.push_back(run.domain.axiangle[i]);
        return out;
    }
};

// The value of a surface formula z - h at (x, y): its height h.
double height_of(const Tree* formula, double x, double y) {
    tree_test::EvalPoint at;
    at.x[1] = x;
    at.x[2] = y;
    double value = 0;
    // EXPECT rather than ASSERT, because a fatal assertion can stand only in a function returning
    // void. After a failed evaluation the test goes on with whatever value holds.
    EXPECT_TRUE(tree_test::eval_tree(formula, at, value));
    return -value;
}

// In the value-list form the last surface gets a layer as well, so three values make three layers.
// Separate SURFACE statements make one layer fewer than surfaces.
TEST(Extrusion, ValueListAddsEachSurfaceWithALayerAfterIt) {
    ExtrusionParse p;
    ASSERT_EQ(p.parse("COORDINATES cartesian3\nEXTRUSION z = 0, 0.5, 1\n").message, "(no error)");
    DomainSpec& d = p.domain();
    EXPECT_EQ(d.dim, 3);
    ASSERT_EQ(d.sheetfuns.count(), 3);
    EXPECT_EQ(p.names(d.sheetnames), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(d.layernames.length(), 3);
    EXPECT_EQ(p.run.parsed.layer_count, 3);
    const double heights[] = {0, 0.5, 1};
    for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(height_of(d.sheetfuns[k], 0.3, 0.7), heights[k - 1]) << k;
    EXPECT_EQ(d.sheetlocs[2].start_line, 2);
    EXPECT_TRUE(d.has_sheets);
    EXPECT_EQ(d.voidregs.length(), 3);
    EXPECT_EQ(d.mergeregs.length(), 3);
    EXPECT_EQ(d.axial, 0);
    EXPECT_EQ(d.zperiodic, 0);
}

// The first ROTATION is a full turn, which alone would leave four surfaces and closing surface 4.
// Finding two surfaces and closing surface 0 shows that the lists, the layer count and the closing
// mark were all reset.
TEST(Extrusion, ASecondExtrusionStartsAfresh) {
    ExtrusionParse p;
    ASSERT_EQ(p.parse("COORDINATES ycylinder3\nROTATION phi = 0, 360\nROTATION phi = 0, 90\n").message, "(no error)");
    EXPECT_EQ(p.domain().sheetfuns.count(), 2);
    EXPECT_EQ(p.domain().layernames.length(), 2);
    EXPECT_EQ(p.run.parsed.layer_count, 2);
    EXPECT_EQ(p.angles(), (std::vector<double>{0, kPi / 2}));
    EXPECT_EQ(p.run.parsed.closing_surface, 0);
}

TEST(Extrusion, SurfaceStatementsWithNamedLayers) {
    ExtrusionParse p;
    ASSERT_EQ(p.parse("COORDINATES cartesian3\n"
                      "EXTRUSION\n"
                      "  SURFACE 'bottom' z = 0\n"
                      "  LAYER 'lower'\n"
                      "  SURFACE 'middle' z = 0.5 + x/10\n"
                      "  LAYER 'upper'\n"
                      "  SURFACE 'top' z = 1\n")
                  .message,
              "(no error)");
    DomainSpec& d = p.domain();
    EXPECT_EQ(p.names(d.sheetnames), (std::vector<std::string>{"bottom", "middle", "top"}));
    EXPECT_EQ(p.names(d.layernames), (std::vector<std::string>{"lower", "upper"}));
    // At x = 1 the middle surface stands at 0.5 + 1/10 = 0.6, so the formula is kept as a function
    // of x and not reduced to a constant.
    EXPECT_DOUBLE_EQ(height_of(d.sheetfuns[2], 1, 0), 0.6);
    EXPECT_EQ(d.sheetlocs[3].start_line, 7);
    EXPECT_EQ(d.sheetlocs[3].start_column, 3);   // at SURFACE
    EXPECT_EQ(d.find_layer_name("upper"), 2);
}

// Three surfaces give two unnamed layers: one is supplied between neighbours, and none follows the
// last surface.
TEST(Extrusion, SurfacesWithoutLayerStatementsGetUnnamedLayersBetweenThem) {
    ExtrusionParse p;
    ASSERT_EQ(p.parse("COORDINATES cartesian3\nEXTRUSION SURFACE z = 0 SURFACE z = 1 SURFACE 'lid' z = 2\n").message,
              "(no error)");
    EXPECT_EQ(p.names(p.domain().sheetnames), (std::vector<std::string>{"", "", "lid"}));
    EXPECT_EQ(p.names(p.domain().layernames), (std::vector<std::string>{"", ""}));
}

TEST(Extrusion, ASurfaceParagraphOfItsOwnCurvesTheMesh) {
    ExtrusionParse p;
    // Cleared first, so that the 1 found after the parse must come from the SURFACE paragraph.
    p.run.select.curvegrid = 0;
    ASSERT_EQ(p.parse("COORDINATES cartesian3\nEXTRUSION z = 0, 1\nSURFACE 'cap' z = 2\n").message, "(no error)");
    EXPECT_EQ(p.domain().sheetfuns.count(), 3);
    EXPECT_EQ(p.run.select.curvegrid, 1);
    EXPECT_EQ(p.run.select.curveall, 1);
    EXPECT_TRUE(p.run.parsed.surface_functions);
}

TEST(Extrusion, RotationSurfacesAreAnglesInRadiansWithSurfacesInsertedInLargeSteps) {
    // Angles are expected in radians, inserted surfaces included. The closing number is that of
    // the last surface when the list makes a full turn, and 0 otherwise.
    struct Case {
        const char* list;
        std::vector<double> angles;
        std::vector<std::string> names;
        int closing;
    };
    // Unmarked values are degrees. A step of 270 is halved into 135s, 360 is cut into three of
    // 120, and 90 to 300 gets a surface at 195 degrees, which is 13 pi / 12. From 1 radian (about
    // 57.3 degrees) to 120 degrees is about 62.7, which is left whole.
    const Case cases[] = {
        // 0 to 270 degrees: one surface halfway.
        {"0, 270", {0, 0.75 * kPi, 1.5 * kPi}, {"", "fake1", ""}, 0},
        // A full turn in three steps, closed by its last surface.
        {"0, 360", {0, 2 * kPi / 3, 4 * kPi / 3, 2 * kPi}, {"", "fake1", "fake2", ""}, 4},
        // A step that does not start at 0: the inserted surface lies halfway.
        {"90, 300", {kPi / 2, 13 * kPi / 12, 5 * kPi / 3}, {"", "fake1", ""}, 0},
        // Marked values keep their unit; small steps insert nothing.
        {"0, 1 RADIANS, 120 DEGREES", {0, 1, 2 * kPi / 3}, {"", "", ""}, 0},
    };
    for (const Case& c : cases) {
        ExtrusionParse p;
        ASSERT_EQ(p.parse(std::string("COORDINATES ycylinder3\nROTATION phi = ") + c.list + "\n").message, "(no error)")
            << c.list;
        DomainSpec& d = p.domain();
        std::vector<double> angles = p.angles();
        // Must be fatal: the loop below indexes both vectors by the same i.
        ASSERT_EQ(angles.size(), c.angles.size()) << c.list;
        for (size_t i = 0; i < angles.size(); ++i) {
            EXPECT_NEAR(angles[i], c.angles[i], 1e-12) << c.list << " " << i;
            // The angle is held twice, as a number in axiangle and as the height in the surface's
            // formula, and both must agree. The surface number is i + 1 since surfaces count from
            // 1.
            EXPECT_NEAR(height_of(d.sheetfuns[static_cast<int>(i) + 1], 0, 0), c.angles[i], 1e-12) << c.list << " " << i;
        }
        EXPECT_EQ(p.names(d.sheetnames), c.names) << c.list;
        // Inserted surfaces bring a layer with them too, so the value list's rule of one layer per
        // surface still holds after the large steps are divided.
        EXPECT_EQ(d.layernames.length(), d.sheetnames.length()) << c.list;
        EXPECT_EQ(p.run.parsed.closing_surface, c.closing) << c.list;
        // Holds the letter of the rotation axis taken from the coordinate system's name; a
        // cartesian extrusion leaves it 0.
        EXPECT_EQ(d.axial, 'y');
        EXPECT_EQ(d.curved, 1);
    }
}

// The 270-degree step between the two statements is halved as in the list form, and the layer
// between them becomes two, one on each side of fake1.
TEST(Extrusion, RotationStatementsGetOneLayerBetweenEachPair) {
    ExtrusionParse p;
    ASSERT_EQ(p.parse("COORDINATES xcylinder3\nROTATION SURFACE 'start' phi = 0 SURFACE 'end' phi = 270\n").message,
              "(no error)");
    EXPECT_EQ(p.names(p.domain().sheetnames), (std::vector<std::string>{"start", "fake1", "end"}));
    EXPECT_EQ(p.domain().layernames.length(), 2);
    EXPECT_EQ(p.domain().axial, 'x');
}

TEST(Extrusion, RefusalsAtTheirPlaces) {
    struct Case {
        const char* text;
        const char* message;
        int line;
        int column;
    };
    // A refusal of the whole paragraph is placed at its keyword, column 1. A bad first angle is
    // placed at the value (16), a later one at the comma before it (17). A duplicate is placed at
    // the second use of the name, whether surface or layer, and 'A' clashes with 'a'.
    const Case cases[] = {
        {"COORDINATES cartesian2\nEXTRUSION z = 0, 1\n", "Illegal in 2D Geometry", 2, 1},
        {"COORDINATES cartesian3\nROTATION z = 0, 1\n", "Rotation allowed only in XCYLINDER3 or YCYLINDER3", 2, 1},
        {"COORDINATES ycylinder3\nEXTRUSION z = 0, 1\n", "XCYLINDER3 or YCYLINDER3 require ROTATION", 2, 1},
        {"COORDINATES ycylinder3\nROTATION phi = 0, 400\n",
         "Angle too large.\nProvide angle in radians or use a RADIANS conversion.", 2, 17},
        {"COORDINATES ycylinder3\nROTATION phi = -400, 0\n",
         "Angle too large.\nProvide angle in radians or use a RADIANS conversion.", 2, 16},
        {"COORDINATES cartesian3\nEXTRUSION SURFACE 'a' z = 0 LAYER 'a' SURFACE z = 1\n",
         "Duplicated Domain component Name: a\n", 2, 35},
        {"COORDINATES cartesian3\nEXTRUSION SURFACE 'a' z = 0 SURFACE 'A' z = 1\n",
         "Duplicated Domain component Name: A\n", 2, 37},
    };
    for (const Case& c : cases) {
        ExtrusionParse p;
        Failure f = p.parse(c.text);
        // Only the beginning is compared, because the duplicate-name message carries on after the
        // name; the check below looks for that remainder.
        EXPECT_EQ(f.message.substr(0, std::string(c.message).size()), c.message) << c.text;
        EXPECT_EQ(f.line, c.line) << c.text;
        EXPECT_EQ(f.column, c.column) << c.text;
        if (f.message.rfind("Duplicated", 0) == 0) {
            EXPECT_NE(f.message.find("Component names must be unique."), std::string::npos) << f.message;
        }
    }
}

// ---- angle conversion ----

TEST(AngleConversion, UnmarkedValuesTakeTheDefaultAndMarkedOnesConvertOnce) {
    ExtrusionParse p;
    const int radians = tree_flag::RADIANS, degrees = tree_flag::DEGREES;
    // The mark is the unit already recorded on the number, 0 for none. The fallback is the unit
    // assumed for an unmarked number, and the target is the unit wanted.
    struct Case {
        const char* name;
        double number;
        int mark;
        int target;
        int fallback;
        double value;
    };
    // Unmarked 30 with degrees as fallback becomes 30 * pi / 180 = pi / 6. A number marked with
    // the target unit passes unchanged even when the fallback is the other unit: 2 radians stay 2.
    const Case cases[] = {
        {"TORADIANS(30)", 30, 0, radians, degrees, kPi / 6},
        {"TODEGREES(1)", 1, 0, degrees, radians, 180 / kPi},
        {"TORADIANS(2 RADIANS)", 2, radians, radians, degrees, 2},
        {"TODEGREES(90 DEGREES)", 90, degrees, degrees, radians, 90},
        {"TODEGREES(1 RADIANS)", 1, radians, degrees, radians, 180 / kPi},
    };
    for (const Case& c : cases) {
        PDEValue v;
        v.tree = tree_build::real(c.number);
        v.tree->bitflags = static_cast<uint8_t>(c.mark);
        p.data.convert_angle(v, c.target, c.fallback);
        double value = 0;
        EXPECT_TRUE(tree_test::eval_tree(v.tree, tree_test::EvalPoint{}, value)) << c.name;
        EXPECT_NEAR(value, c.value, 1e-12) << c.name;
        // The result has to carry the target's mark, since that is what keeps a second conversion
        // from scaling the value again.
        EXPECT_TRUE(v.tree->bitflags & c.target) << c.name;
        // Freed through v, which holds the tree as convert_angle left it.
        Free_Tree(&v.tree);
    }
}

// The inner TORADIANS turns 30 into pi / 6 and marks it, so the outer one leaves it alone; read as
// degrees again it would shrink to about 0.009. For b, 45 goes to pi / 4 and back to 45.
TEST(AngleConversion, NestedConversionsConvertOnceWhenRead) {
    ExtrusionParse p;
    ASSERT_EQ(p.parse("DEFINITIONS\n a = TORADIANS(TORADIANS(30))\n b = TODEGREES(TORADIANS(45))\n").message,
              "(no error)");
    struct Case {
        const char* name;
        double value;
    };
    // The script writes the names in lower case, but they are looked up in upper case.
    for (const Case& c : {Case{"A", kPi / 6}, Case{"B", 45}}) {
        BString name(c.name);
        IDRecord* e = pde_symbols::find(p.run.nest, name);
        ASSERT_NE(e, nullptr) << c.name;
        const Tree* definition = p.run.defs.parameters.get(e->index, 0);
        double value = 0;
        ASSERT_TRUE(tree_test::eval_tree(definition, tree_test::EvalPoint{}, value)) << c.name;
        EXPECT_NEAR(value, c.value, 1e-12) << c.name;
    }
}

// ---- RECONNECT lists ----

std::vector<int> order_of(const ReconnectSettings& s) {
    std::vector<int> out;
    for (int i = 1; i <= s.order.length(); ++i) out.push_back(s.order[i]);
    return out;
}

// Reads on[1] to on[count], so the array needs count + 1 elements. The result rises by operation
// number whatever order the words came in, and expected lists must be written that way.
std::vector<int> switches_of(const bool* on) {
    std::vector<int> out;
    for (int k = 1; k <= reconnect_op::count; ++k)
        if (on[k]) out.push_back(k);
    return out;
}

TEST(Reconnect, ProblemWideListsOfSelect) {
    using namespace reconnect_op;
    struct Case {
        const char* text;
        std::vector<int> on;
        std::vector<int> order;
    };
    // A problem-wide list keeps repeats in its order. ON and ALL take insert in 2D but split in
    // 3D. OFF clears the switches and leaves the order standing. A second RECONNECT starts its
    // switches anew, so recenter goes off, yet its order is added to the earlier one.
    const Case cases[] = {
        {"COORDINATES cartesian2\nSELECT RECONNECT(SWAP, SWAP, PURGE)\n", {swap, purge}, {swap, swap, purge}},
        {"COORDINATES cartesian2\nSELECT RECONNECT(ON)\n", {swap, insert, purge}, {purge, swap, insert}},
        {"COORDINATES cartesian3\nSELECT RECONNECT(ALL)\n", {swap, split, purge}, {purge, swap, split}},
        {"COORDINATES cartesian2\nSELECT RECONNECT(ON, OFF)\n", {}, {purge, swap, insert}},
        {"COORDINATES cartesian2\nSELECT RECONNECT(RECENTER) RECONNECT(SPLIT)\n", {split}, {recenter, split}},
        // ON before the coordinate system is known waits for it.
        {"SELECT RECONNECT(ON)\nCOORDINATES cartesian3\nDEFINITIONS a = x\n", {swap, split, purge},
         {purge, swap, split}},
    };
    for (const Case& c : cases) {
        ExtrusionParse p;
        ASSERT_EQ(p.parse(c.text).message, "(no error)") << c.text;
        const ReconnectSettings& s = p.run.parsed.reconnect;
        // Stays true even for ON, OFF, where no switch is left on.
        EXPECT_TRUE(s.enabled) << c.text;
        EXPECT_EQ(p.run.select.regrid, 0) << c.text;
        EXPECT_EQ(switches_of(s.on), c.on) << c.text;
        EXPECT_EQ(order_of(s), c.order) << c.text;
        // Nothing may still be waiting for the coordinate system once the script is read, which
        // matters most for the last case, where ON comes first.
        EXPECT_FALSE(p.data.reconnectall) << c.text;
    }
}

TEST(Reconnect, UnknownWordsAreRefusedAtTheWord) {
    ExtrusionParse p;
    Failure f = p.parse("COORDINATES cartesian2\nSELECT RECONNECT(SWAP, SWIP)\n");
    EXPECT_EQ(f.message, "Unknown RECONNECT option");
    EXPECT_EQ(f.line, 2);
    EXPECT_EQ(f.column, 24);
}

// A parse state with the coordinates built and two regions in the domain, standing
// where the region actions leave it.
struct RegionState {
    ExtrusionParse p;
    explicit RegionState(const char* system) {
        // A constructor cannot use a fatal assertion, so a failed parse is recorded and the setup
        // continues.
        EXPECT_EQ(p.parse(std::string("COORDINATES ") + system + "\n").message, "(no error)");
        // Called by hand because the script stops after COORDINATES; the meaning of ON depends on
        // the dimension being known.
        p.data.build_coords();
        p.domain().regions.new_region(includereg, 0, 1);
        p.domain().regions.new_region(includereg, 0, 1);
    }
    // Sets the region and layer the words apply to, then passes them on in order. Layer 0 stands
    // for a region outside a layer block.
    void words(int region, int layer, std::initializer_list<const char*> list) {
        p.data.curregion = region;
        p.data.curlayer = layer;
        TextLoc place;
        for (const char* w : list) p.data.reconnect_option(BString(w), place);
    }
    std::vector<int> region_switches(int r) {
        std::vector<int> out;
        for (int k = 1; k <= reconnect_op::count; ++k)
            if (p.domain().regions[r].reconnect[k]) out.push_back(k);
        return out;
    }
};

TEST(Reconnect, InARegionOnlyThatRegionsSwitchesChange) {
    using namespace reconnect_op;
    RegionState s("cartesian2");
    s.words(2, 0, {"ON"});
    // The same words turn on the region's own switches and the problem's, while region 1 stays
    // empty. The order here is swap, purge, insert, not the purge, swap, insert of a problem-wide
    // ON.
    EXPECT_EQ(s.region_switches(2), (std::vector<int>{swap, insert, purge}));
    EXPECT_EQ(s.region_switches(1), std::vector<int>{});
    // A reference, so the checks after the second call see the changed settings.
    const ReconnectSettings& problem = s.p.run.parsed.reconnect;
    EXPECT_EQ(switches_of(problem.on), (std::vector<int>{swap, insert, purge}));
    EXPECT_EQ(order_of(problem), (std::vector<int>{swap, purge, insert}));
    // Words join the order list once; OFF leaves the problem's switches alone.
    s.words(2, 0, {"RECENTER", "SWAP", "OFF"});
    EXPECT_EQ(s.region_switches(2), std::vector<int>{});
    EXPECT_EQ(order_of(problem), (std::vector<int>{swap, purge, insert, recenter}));
    EXPECT_EQ(switches_of(problem.on), (std::vector<int>{swap, insert, purge, recenter}));
}

// The tables are indexed by layer first and region second: words(1, 2, ...) must show up at
// [2][1], and words(2, 1, ...) at [1][2]. The region's own switches stay empty.
TEST(Reconnect, InALayerBlockTheLayersSwitchesOfTheRegionChange) {
    using namespace reconnect_op;
    RegionState s("cartesian3");
    s.words(1, 2, {"ON"});
    DomainSpec& d = s.p.domain();
    EXPECT_EQ(d.layerregsplit[2][1], 1);
    EXPECT_EQ(d.layerregswap[2][1], 1);
    EXPECT_EQ(d.layerregpurge[2][1], 1);
    EXPECT_EQ(d.layerreginsert[2][1], 0);
    EXPECT_EQ(s.region_switches(1), std::vector<int>{});
    s.words(2, 1, {"RECENTER"});
    EXPECT_EQ(d.layerregrecenter[1][2], 1);
    // The layer's list may be too short to have an entry for region 1, so its length is tested
    // before reading; a missing entry counts as off.
    EXPECT_EQ(d.layerregrecenter[2].length() >= 1 ? d.layerregrecenter[2][1] : 0, 0);
}

// ---- surface functions ----

// The values of a surface function's production, its constant points set as the
// point actions leave them.
struct SurfaceBench {
    ExtrusionRun run;
    PDEParserData data{&run};
    PDEParser parser{data};
    // v[0] receives the production's result and v[k] stands for the k-th symbol of its right side,
    // which is why points sit at 2, 4 and 6.
    PDEValue v[8];

    ~SurfaceBench() {
        // Goes over all eight values, the result as well as those a test did not fill.
        for (PDEValue& value : v) Free_Tree(&value.tree);
    }
    // Columns are 10 times the position, so the column of a refusal tells which value it was
    // placed at: 30 for v[3], 50 for v[5].
    void point(int k, double x, double y, double z) {
        v[k].pair = DPoint2{x, y};
        v[k].number2 = z;
        v[k].tree = tree_build::real(0);   // the point tree the value keeps
        v[k].loc.set(nullptr, 1, 10 * k, 1, 10 * k + 5);
    }
    void number(int k, double x) {
        v[k].tree = tree_build::real(x);
        v[k].loc.set(nullptr, 1, 10 * k, 1, 10 * k + 2);
    }
    Failure run_action(int action, int n) {
        // The production as a whole starts at column 1, which tells a refusal of the entire
        // declaration from one of a single value.
        v[0].loc.set(nullptr, 1, 1, 1, 5);
        return failure_of([&] { PDEActionTable::program().run(parser, action, v, n); });
    }
};

TEST(SurfaceFunctions, PlaneHeights) {
    struct Case {
        DPoint3 a, b, c;
        double x, y, height;
    };
    // The second plane gives 0.5 + 2 * 0.25 = 1. The third has its points in the opposite turning
    // sense and still gives 2 at the origin, so the height does not depend on their order.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, 5, -3, 1},
        {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, 0.5, 0.25, 1},    // z = x + 2y
        {{1, 1, 3}, {0, 1, 3}, {1, 0, 2}, 0, 0, 2},         // z = 2 + y, points clockwise
    };
    for (const Case& c : cases) {
        SurfaceBench b;
        b.point(2, c.a.x, c.a.y, c.a.z);
        b.point(4, c.b.x, c.b.y, c.b.z);
        b.point(6, c.c.x, c.c.y, c.c.z);
        ASSERT_EQ(b.run_action(185, 7).message, "(no error)");
        // The action's result is the height h itself, not z - h, so the sign change made in
        // height_of has to be undone.
        EXPECT_NEAR(-height_of(b.v[0].tree, c.x, c.y), c.height, 1e-12);
    }
}

TEST(SurfaceFunctions, SphereCapIsClampedOutsideItsOutline) {
    SurfaceBench b;
    b.point(2, 1, 0, 0.5);
    b.number(3, 2);
    ASSERT_EQ(b.run_action(186, 4).message, "(no error)");
    EXPECT_NEAR(-height_of(b.v[0].tree, 1, 0), 2.5, 1e-12);
    // Centre (1, 0, 0.5), radius 2: above the centre the cap reaches 2.5. The point (4, 0) is 3
    // away, beyond the outline, and takes the centre's height 0.5, the same as the next point,
    // which lies exactly 2 away.
    EXPECT_NEAR(-height_of(b.v[0].tree, 4, 0), 0.5, 1e-12);
    EXPECT_NEAR(-height_of(b.v[0].tree, 1 + std::sqrt(2.0), std::sqrt(2.0)), 0.5, 1e-12);
    EXPECT_EQ(b.run.domain.curved, 1);
}

TEST(SurfaceFunctions, CylinderDataAlongItsHorizontalAxis) {
    SurfaceBench b;
    b.point(2, 1, 1, 0);
    b.point(4, 4, 5, 5);   // horizontal length 5, rise 5
    b.number(5, -2);
    ASSERT_EQ(b.run_action(187, 6).message, "(no error)");
    const Tree* t = b.v[0].tree;
    ASSERT_EQ(t->op, ops::cylspec);
    auto component = [&](int leaf, int k) { return t->leaf(leaf)->leaf(k)->val; };
    // First the axis point, then the horizontal direction (3, 4) / 5 with no z part. The last
    // triple is the radius with its sign, the slope 5 / 5 = 1, and the radius times horizontal
    // over full axis length: -2 * 5 / sqrt(50) = -sqrt(2).
    const double expected[3][3] = {{1, 1, 0}, {0.6, 0.8, 0}, {-2, 1, -std::sqrt(2.0)}};
    for (int leaf = 1; leaf <= 3; ++leaf) {
        ASSERT_EQ(t->leaf(leaf)->op, ops::pointval);
        for (int k = 1; k <= 3; ++k) {
            const Tree* c = t->leaf(leaf)->leaf(k);
            // A zero component may be stored as a realzero node, which stands for 0 by its op, so
            // val is not read from it.
            double value = c->op == ops::realzero ? 0 : component(leaf, k);
            EXPECT_NEAR(value, expected[leaf - 1][k - 1], 1e-12) << leaf << " " << k;
        }
    }
    EXPECT_EQ(b.run.domain.curved, 1);
}

TEST(SurfaceFunctions, RefusalsAtTheirPlaces) {
    struct Case {
        int action;
        DPoint3 a, b, c;
        double radius;
        const char* message;
        int column;
    };
    const char* plane = "PLANE Declaration is Invalid.\nPlane is vertical or points are co-linear.";
    // The second plane's points are co-linear as decimals, but their coordinates are rounded in
    // binary. The third plane has no height over x and y because it stands upright. A cylinder
    // axis with no horizontal length is refused whether its points differ in z or coincide.
    const Case cases[] = {
        {185, {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, 0, plane, 1},
        {185, {0.1, 0.2, 0.3}, {0.2, 0.4, 0.6}, {0.3, 0.6, 0.9}, 0, plane, 1},
        {185, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, plane, 1},   // vertical
        {186, {0, 0, 0}, {}, {}, 0, "SPHERE declaration is Invalid.\nRadius is zero.", 30},
        {187, {0, 0, 0}, {1, 0, 0}, {}, 0, "CYLINDER declaration is Invalid.\nRadius is zero.", 50},
        {187, {0, 0, 0}, {0, 0, 2}, {}, 1, "CYLINDER declaration is Invalid.\nThe axis is vertical.", 1},
        {187, {1, 2, 0}, {1, 2, 0}, {}, 1, "CYLINDER declaration is Invalid.\nThe axis is vertical.", 1},
    };
    for (const Case& c : cases) {
        SurfaceBench b;
        b.point(2, c.a.x, c.a.y, c.a.z);
        // A sphere's radius follows its one point directly at v[3]; the other two declarations
        // have a second point at v[4], then a third point at v[6] or a radius at v[5].
        if (c.action == 186) {
            b.number(3, c.radius);
        } else {
            b.point(4, c.b.x, c.b.y, c.b.z);
            if (c.action == 185) b.point(6, c.c.x, c.c.y, c.c.z);
            else b.number(5, c.radius);
        }
        Failure f = b.run_action(c.action, 6);
        EXPECT_EQ(f.message, c.message) << c.action;
        EXPECT_EQ(f.column, c.column) << c.action;
        // A refused declaration must leave no result tree behind.
        EXPECT_EQ(b.v[0].tree, nullptr);
    }
}

TEST(SurfaceFunctions, ReadFromTheDescriptor) {
    struct Case {
        const char* surface;
        double x, y, height;
    };
    // The second plane is z = 1 + x, so with the added 1 it gives 4 at x = 2, showing that a
    // surface function can be part of a larger expression. Here the parser has formed z - h, so
    // height_of is used as it stands.
    const Case cases[] = {
        {"PLANE((0,0,1), (1,0,1), (0,1,1))", 3, -2, 1},
        {"PLANE((0,0,1), (1,0,2), (0,1,1)) + 1", 2, 5, 4},
        {"SPHERE((0,0,0), 2)", 3, 0, 0},
        {"SPHERE((0,0,1), 2)", 0, 0, 3},
    };
    for (const Case& c : cases) {
        ExtrusionParse p;
        std::string text = std::string("COORDINATES cartesian3\nEXTRUSION SURFACE z = -5 SURFACE z = ") + c.surface + "\n";
        ASSERT_EQ(p.parse(text).message, "(no error)") << c.surface;
        EXPECT_NEAR(height_of(p.domain().sheetfuns[2], c.x, c.y), c.height, 1e-12) << c.surface;
    }
    struct Refusal {
        const char* surface;
        const char* message;
        int column;
    };
    // The function name starts at column 38, where refusals of a whole declaration are placed. The
    // zero radius of the sphere is placed at 52, the comma in front of it.
    const Refusal refusals[] = {
        {"PLANE((0,0,0), (1,1,1), (2,2,2))", "PLANE Declaration is Invalid.\nPlane is vertical or points are co-linear.",
         38},
        {"SPHERE((0,0,0), 0)", "SPHERE declaration is Invalid.\nRadius is zero.", 52},
        {"CYLINDER((1,1,0), (1,1,3), 1)", "CYLINDER declaration is Invalid.\nThe axis is vertical.", 38},
    };
    for (const Refusal& r : refusals) {
        ExtrusionParse p;
        Failure f = p.parse(std::string("COORDINATES cartesian3\nEXTRUSION SURFACE z = -5 SURFACE z = ") + r.surface);
        EXPECT_EQ(f.message, r.message) << r.surface;
        EXPECT_EQ(f.line, 2) << r.surface;
        EXPECT_EQ(f.column, r.column) << r.surface;
    }
}

}  // namespace
