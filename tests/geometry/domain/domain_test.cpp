/*
 * Checks a geometry domain's records of joints, edges, loops, regions, faces and periodic maps
 * against hand-worked drawings such as the unit square. Helpers draw the shapes, queries then
 * return record numbers counted from 1 with 0 for no match, and the results are compared as
 * numbers or as printed text. Region boxes are filled by bound_regions, so the point searches call
 * it after drawing. The fixture's domain belongs to no run; tests that need axis names or a job to
 * pause build a run first and hand its address to the domain.
 */
#include "geometry/domain/domain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "geometry/domain/domain_fixtures.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "support/capture.h"
#include "support/temp_folder.h"

namespace {
using domain_test::count_of;
using domain_test::joint;
using domain_test::line_loop;
using domain_test::printed;
using domain_test::raised;
using domain_test::Raised;
using domain_test::region_of;

// GoogleTest builds a new fixture for each test, so record numbers begin at 1 again and an
// expectation may name joint 3 or edge 2 outright.
struct Domains : testing::Test {
    Domain d{nullptr};
    void SetUp() override { d.dim = 2; }
    // The drawing order fixes the numbers used below: joints 1 to 4 at (0,0), (1,0), (1,1), (0,1);
    // edge 1 the floor, 2 the right wall, 3 the roof and 4 the left wall back to joint 1.
    void unit_square() { region_of(d, line_loop(d, {{0, 0}, {1, 0}, {1, 1}, {0, 1}})); }
};

TEST_F(Domains, ANewDomainIsEmpty) {
    Domain named{nullptr, "plan"};
    EXPECT_EQ(named.name, "plan");
    EXPECT_EQ(named.feature_induction, 2);
    EXPECT_EQ(named.bounds.box.x0, 1e300);
    EXPECT_EQ(named.bounds.shortseg, 1e300);
    EXPECT_EQ(named.edges.joints(), &named.joints);
    EXPECT_EQ(named.joints.domain(), &named);
    EXPECT_STREQ(named.matmap.name(), "matmap");
}

// The unit square drawn as one closed LINE path, back to its start: 4 joints, 4
// edges, 1 loop, 1 region.
TEST_F(Domains, TheUnitSquareReport) {
    unit_square();
    std::string text = printed([&](FILE* f) { d.print_domain(f, "BEFORE", "BUILD"); });
    // Searching backwards from position 0 can match at index 0 alone, so this tests a prefix and
    // leaves the text after the @ open.
    EXPECT_EQ(text.rfind("BEFORE BUILD 2D DOMAIN @", 0), 0u) << text;
    EXPECT_NE(text.find(" has     1 Regions,     1 Loops,     0 Faces,     4 Edges,     4 Joints, 0 Periodics,  \n"
                        "Bounds (0,0,0) (1,1,0)\n\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("2D Region    1 Tag=0, Layer=1, Base Region=1 includereg\n"), std::string::npos) << text;
    EXPECT_NE(text.find("2D Loop    1  has    4 Edges\n                     1    2    3    4\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("2D Edge    4 Joints(4 1) BCSET=0  type=line "), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "2D Edge "), 4) << text;
    EXPECT_EQ(count_of(text, "2D Joint "), 4) << text;
    EXPECT_NE(text.find("2D Joint    3 (X,Y,Z)=( 1.000000, 1.000000, 0.000000) base=3 BCSET=0\n              \n"),
              std::string::npos)
        << text;
}

TEST_F(Domains, ARepeatedPointMakesNoEdge) {
    int loop = line_loop(d, {{0, 0}, {1, 0}, {1, 0}});   // LINE TO (1,0) TO (1,0), closed
    EXPECT_EQ(d.edges.count(), 1);
    EXPECT_EQ(d.joints.count(), 2);
    // The way back is the same edge, run backwards.
    EXPECT_EQ(std::vector<int>(d.loops[loop].edges.begin(), d.loops[loop].edges.end()), (std::vector<int>{1, -1}));
}

TEST_F(Domains, TwoRegionsSharingAnEdgeShareItsJoints) {
    unit_square();
    // Traced: the points are joints 2, 5, 6 and 3, since (1,0) and (1,1) already exist. Three new
    // edges follow, 5 from 2 to 5, 6 from 5 to 6 and 7 from 6 to 3; the closing side from 3 to 2
    // is edge 2 reversed, stored as -2.
    int right = region_of(d, line_loop(d, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}));
    EXPECT_EQ(d.joints.count(), 6);
    EXPECT_EQ(d.edges.count(), 7);
    const LVector& edges = d.loops[d.regions[right].loops[1]].edges;
    EXPECT_NE(edges.find(-2), 0) << "the shared edge (1,0)-(1,1), run backwards";
    Edge::joinings(d.edges, d.joints);
    // Answers are plain edge numbers without a direction sign. Joints 2 and 3 are the ends of edge
    // 2; edge 5 runs from joint 2 to joint 5 and so misses joint 1, giving 0.
    EXPECT_EQ(d.shared_edge(domain_joint, 2, domain_joint, 3), 2);
    EXPECT_EQ(d.shared_edge(domain_joint, 3, domain_edge, 2), 2);
    EXPECT_EQ(d.shared_edge(domain_edge, 5, domain_joint, 1), 0);
    EXPECT_EQ(d.shared_edge(domain_edge, 4, domain_edge, 4), 4);
    EXPECT_EQ(d.shared_edge(domain_joint, 1, domain_joint, 6), 0);
    EXPECT_EQ(d.shared_edge(domain_face, 1, domain_joint, 1), 0);

    d.bound_regions();
    const DRect3& box = d.regions[right].box;
    // The right square spans x from 1 to 2; its box is widened by 0.001 beyond that, so points on
    // the boundary stay inside the box.
    EXPECT_DOUBLE_EQ(box.x0, 1 - 0.001);
    EXPECT_DOUBLE_EQ(box.x1, 2 + 0.001);
    EXPECT_DOUBLE_EQ(box.y1, 1 + 0.001);
}

TEST_F(Domains, ARegionWithoutLoopsHasAnInvertedBox) {
    int r = d.regions.new_region(includereg, 0, 1);
    d.bound_regions();
    EXPECT_GT(d.regions[r].box.x0, d.regions[r].box.x1);
}

TEST_F(Domains, NameLookUpsIgnoreCase) {
    for (const char* n : {"CORE", "", "Shell"}) d.regionnames.push_text(n);
    for (const char* n : {"", "top"}) d.layernames.push_text(n);
    d.sheetnames.push_text("Base");
    struct Case {
        int found, expected;
    };
    // The look-ups run while the array is filled, after the names are pushed. Results are
    // positions in the lists, counted from 1, and a name must match in full: Bas does not find
    // Base.
    const Case cases[] = {
        {d.find_region_name("Core"), 1},
        {d.find_region_name("shell"), 3},
        {d.find_region_name(""), 2},   // an empty name matches the first unnamed region
        {d.find_region_name("mantle"), 0},
        {d.find_layer_name(""), 0},    // unnamed layers never match
        {d.find_layer_name("TOP"), 2},
        {d.find_sheet_name("base"), 1},
        {d.find_sheet_name("Bas"), 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) EXPECT_EQ(cases[i].found, cases[i].expected) << i;
}

TEST_F(Domains, RegionsByTagPreferTagsThenBasesThenNumbers) {
    // new_region takes the kind, the tag and the layer. The set-up ends as region 1 with base 5,
    // region 2 a feature region with tag 7, and region 3 with tag 1.
    int a = d.regions.new_region(includereg, 0, 1);
    int b = d.regions.new_region(featurereg, 7, 1);
    int c = d.regions.new_region(includereg, 0, 1);
    d.regions[c].tag = 1;
    d.regions[a].base = 5;
    EXPECT_EQ(d.find_region_tag(1), c);   // a tag before the number 1
    EXPECT_EQ(d.find_region_tag(5), a);   // a base before the number 5
    EXPECT_EQ(d.find_region_tag(7), b);
    EXPECT_EQ(d.find_region_tag(3), 3);
    EXPECT_EQ(d.find_region_tag(b), 0);   // region 2 is a feature region
    EXPECT_EQ(d.find_region_tag(9), 0);
}

TEST_F(Domains, RegionLabels) {
    int a = d.regions.new_region(includereg, 0, 1);
    int b = d.regions.new_region(includereg, 0, 2);
    d.regions[b].name = "core";
    d.regions[b].tag = 7;
    d.layernames.push_text("bottom");
    d.layernames.push_text("");
    BString label;
    d.region_label(label, a);
    EXPECT_EQ(label, " Region 1");
    d.region_label(label, b);
    // A tag takes the place of the number, so region 2 prints as 7, followed by its name in
    // brackets.
    EXPECT_EQ(label, " Region 7('core')");
    d.dim = 3;
    d.region_label(label, a);
    EXPECT_EQ(label, "Layer 1('bottom') Region 1");
    d.region_label(label, b);
    EXPECT_EQ(label, "Layer 2   Region 7('core')");
}

TEST_F(Domains, FacesSharedByEntities) {
    int j = joint(d, 0, 0);
    int k = joint(d, 1, 0);
    int e = Edge::make_line_edge(d.edges, j, k, &d.bounds, nullptr);
    for (int f : {1, 2, 3}) d.joints[j].faces.push(f);
    for (int f : {2, 3}) d.joints[k].faces.push(f);
    // The order 3, 2 shows whose list is walked: shared_face returns the first face of its first
    // argument that the second also has, so edge e with joint j gives 3, while j with k skips 1
    // and gives 2.
    for (int f : {3, 2}) d.edges[e].faces.push(f);
    EXPECT_EQ(d.shared_face(domain_joint, j, domain_joint, k), 2);
    EXPECT_EQ(d.shared_face(domain_edge, e, domain_joint, j), 3);
    EXPECT_EQ(d.shared_face(domain_face, 1, domain_joint, j), 1);
    EXPECT_EQ(d.shared_face(domain_edge, e, domain_face, 1), 0);
    EXPECT_EQ(d.shared_face(domain_face, 4, domain_face, 4), 4);
    // common_face returns how many faces the three share and leaves them in common_faces, here in
    // the joints' order 2, 3 rather than the edge's 3, 2. An unknown kind, 0, gives 0 and clears
    // the list.
    EXPECT_EQ(d.common_face(domain_joint, j, domain_joint, k, domain_edge, e), 2);
    EXPECT_EQ(std::vector<int>(d.common_faces.begin(), d.common_faces.end()), (std::vector<int>{2, 3}));
    EXPECT_EQ(d.common_face(domain_joint, j, domain_face, 3, domain_edge, e), 1);
    EXPECT_EQ(d.common_face(0, j, domain_joint, k, domain_edge, e), 0);
    EXPECT_TRUE(d.common_faces.empty());
}

TEST_F(Domains, FaceReferencesKeepTheirSign) {
    d.regions.new_region(includereg, 0, 1);
    int r = d.regions.new_region(includereg, 0, 1);
    d.regions[r].faces.push(4);
    d.regions[r].faces.push(-6);
    // The question is the bare face number, the answer the signed entry as the region stores it;
    // region 1 has no faces, so the search goes on to region 2.
    EXPECT_EQ(d.get_face_reference(6), -6);
    EXPECT_EQ(d.get_face_reference(4), 4);
}

TEST_F(Domains, ACopyTakesTheRecordsButNotTheSheetCount) {
    unit_square();
    d.axial = 1;
    d.nsheets = 3;
    d.exclude_regions.push(1);
    d.bounds.minfuzz = 0.5;
    Domain copy{nullptr};
    copy.copy(d);
    EXPECT_EQ(copy.dim, 2);
    EXPECT_EQ(copy.joints.count(), 4);
    EXPECT_EQ(copy.edges.count(), 4);
    EXPECT_EQ(copy.loops.count(), 1);
    EXPECT_EQ(copy.regions.count(), 1);
    // A copied edge must point at the copy's joints; left on the source's list it would depend on
    // another domain's lifetime.
    EXPECT_EQ(copy.edges[2].joints, &copy.joints);
    EXPECT_EQ(copy.edges[2].length, 1);
    EXPECT_EQ(copy.loops[1].edges.length(), 4);
    EXPECT_EQ(copy.exclude_regions.length(), 1);
    EXPECT_EQ(copy.bounds.minfuzz, 0.5);
    EXPECT_EQ(copy.axial, 0);
    EXPECT_EQ(copy.nsheets, 0);
}

TEST_F(Domains, ShortCopyTakesTheScalarsAndBoundsOnly) {
    unit_square();
    Domain plan{nullptr};
    plan.sheetnames.push_text("z0");
    plan.sheetnames.push_text("z1");
    plan.short_copy(d);
    EXPECT_EQ(plan.dim, 2);
    EXPECT_EQ(plan.joints.count(), 0);
    EXPECT_EQ(plan.bounds.box.x1, 1);
    // The source has no sheets, so the 2 counts the names pushed on plan itself.
    EXPECT_EQ(plan.nsheets, 2);
}

TEST_F(Domains, TheRunsCoordinateNamesNameTheAxes) {
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
    run.coordinate_names[1] = "R";
    Domain domain{&run};
    domain.dim = 2;
    joint(domain, 1, 2);
    std::string text = printed([&](FILE* f) { domain.joints[1].print_joint(f, domain); });
    EXPECT_EQ(text.rfind("2D Joint    1 (R,Y,Z)=", 0), 0u) << text;
}

// The unit square: inside, on an edge, at a corner, outside beside it, and outside its
// box, in every form of the region search.
TEST_F(Domains, PointsInAndAroundTheUnitSquare) {
    unit_square();
    d.bound_regions();
    // test is 1 inside, 0 on the boundary and -1 outside; region is the number found or 0. A
    // boundary point belongs to the region, and (0.5,1.0005) lies under the widened top at 1.001,
    // so the edges rather than the box must reject it.
    struct Case {
        DPoint2 point;
        int test, region;
    };
    const Case cases[] = {
        {{0.5, 0.5}, 1, 1},
        {{0.5, 0}, 0, 1},     // on the level floor
        {{1, 0.25}, 0, 1},    // on the wall
        {{1, 1}, 0, 1},       // at a corner
        {{0.5, 1.0005}, -1, 0},   // in the widened box, above the roof
        {{2, 0.5}, -1, 0},    // outside the box
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.test_region(c.point, 1), c.test) << c.point.x << "," << c.point.y;
        EXPECT_EQ(d.find_region(c.point), c.region) << c.point.x << "," << c.point.y;
        EXPECT_EQ(d.find_region(c.point.x, c.point.y), c.region) << c.point.x << "," << c.point.y;
        EXPECT_EQ(d.exclude_point(c.point), -1) << "no excluded regions";
    }
    // The shifted search tries the point, then right, up, left and down of it.
    EXPECT_EQ(d.find_region(DPoint2{1.05, 0.5}, 0.1, 0.1), 1);    // found to the left
    // Traced: (0.5,-0.05) and (0.6,-0.05) lie below the floor, then (0.5,0.05) is inside. In the
    // next line even the left shift, to (1.4,0.5), stays outside.
    EXPECT_EQ(d.find_region(DPoint2{0.5, -0.05}, 0.1, 0.1), 1);   // found above
    EXPECT_EQ(d.find_region(DPoint2{1.5, 0.5}, 0.1, 0.1), 0);
}

TEST_F(Domains, ARegionWithoutLoopsHoldsNoPoint) {
    int r = d.regions.new_region(includereg, 0, 1);
    d.bound_regions();
    EXPECT_EQ(d.test_region(DPoint2{0, 0}, r), -1);
    EXPECT_EQ(d.find_region(0.0, 0.0), 0);
}

// Standard input read from a given text and standard output captured for a scope, with
// the silent switch as asked.
class Console {
public:
    // The old switch is saved before the body changes it. The input file is written before
    // standard input is reopened on it, and capture starts last.
    explicit Console(const std::string& input, bool silent) : saved_silent_(global_data().silent) {
        folder_.write("input", input);
        std::fflush(stdin);
        EXPECT_NE(std::freopen(folder_.path("input").c_str(), "r", stdin), nullptr);
        global_data().silent = silent;
        testing::internal::CaptureStdout();
    }
    ~Console() {
        // A capture can be ended once, so done_ records that printed has already ended it.
        if (!done_) printed();
        global_data().silent = saved_silent_;
        // Standard input leaves the temporary file here, because folder_ is destroyed only after
        // this body has run.
        EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    }
    std::string printed() {
        done_ = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    test_support::TempFolder folder_;
    bool saved_silent_;
    bool done_ = false;
};

// A domain problem at a point pauses the job with its message; the batch program asks on
// the console, a silent run stops with the message. A job that goes on writes no
// restart file.
TEST_F(Domains, AMarkedPointPausesTheJob) {
    const char* message = "Surfaces 1 and 2 cross at (0.5,0.5)\n";
    struct Case {
        const char* what;
        const char* answer;
        bool silent;
        int category;        // 0: the job goes on
        bool autotransfer;   // afterwards
    };
    const Case cases[] = {
        {"continued on the console", "y\n", false, 0, false},
        {"stopped on the console", "n\n", false, stop_quit, true},
        {"a silent run", "", true, stop_exec, true},
    };
    for (const Case& c : cases) {
        PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
        Domain domain{&run};
        Raised r;
        std::string shown;
        {
            test_support::LogCapture log;
            Console console(c.answer, c.silent);
            r = raised([&] { domain.show_point(DPoint3{0.5, 0.5, 0}, "X", message); });
            // The text is fetched inside the block and compared after it, when standard output is
            // restored, so a failed expectation still shows its own report.
            shown = console.printed();
        }
        EXPECT_EQ(r.category, c.category) << c.what;
        if (c.category == stop_exec) {
            EXPECT_EQ(r.message, message) << c.what;
        }
        EXPECT_EQ(run.autotransfer, c.autotransfer) << c.what;
        if (!c.silent) {
            EXPECT_EQ(shown, std::string("plate: ") + message + ":\nContinue(y/n)? ") << c.what;
        }
    }
    Raised r = raised([&] { d.show_point(DPoint3{0.5, 0.5, 0}, "X", message); });
    EXPECT_EQ(r.category, stop_exec) << "a domain without a run stops as a silent run does";
    EXPECT_EQ(r.message, message);
}

// The batch program has no status view: showing the domain there does nothing.
TEST_F(Domains, TheStatusViewIsNotShownInTheBatchProgram) {
    unit_square();
    DPoint3 point{0.5, 0.5, 0};
    EXPECT_EQ(raised([&] { d.show_status("DOMAIN", 1, 2, &point); }).category, 0);
}

// A periodic map's joints and edges report their master once the pairs are known, and
// the map's line names the variables that continue into others.
TEST_F(Domains, PeriodicMapsInTheReport) {
    unit_square();
    int map = d.plist.one_more();
    EXPECT_EQ(map, 1);
    Periodic& p = d.plist[map];
    EXPECT_EQ(p.tolerance, 1e-9);
    EXPECT_EQ(d.periodic_master(map, domain_joint, 2), 0);   // not paired yet
    p.jointpairs.add(2, 1);
    p.edgepairs.add(3, 1);
    EXPECT_EQ(d.periodic_master(map, domain_joint, 2), 1);
    EXPECT_EQ(d.periodic_master(map, domain_edge, 3), 1);
    // A missing map gives 0 here, whereas indexing plist[2] directly throws, as the last line
    // checks.
    EXPECT_EQ(d.periodic_master(2, domain_edge, 3), 0);   // no such map
    p.varmap.resize(3, 3);
    p.perwate.resize(3, 3);
    // Each variable starts mapped to itself with weight 1. Then u and w both go to variable 2, w
    // with weight -1, hence u:v and w:-v; v still maps to itself and is left out.
    for (int i = 1; i <= 3; ++i) p.varmap[i] = static_cast<uint16_t>(i), p.perwate[i] = 1;
    p.varmap[1] = 2;
    p.varmap[3] = 2;
    p.perwate[3] = -1;
    BStringVector names;
    for (const char* n : {"u", "v", "w"}) names.push_text(n);
    EXPECT_EQ(printed([&](FILE* f) { p.print_map(f, names); }), " u:v w:-v");
    d.joints[2].add_image(map);
    std::string text = printed([&](FILE* f) { d.print_domain(f, "", ""); });
    EXPECT_NE(text.find(" 1 Periodics"), std::string::npos) << text;
    EXPECT_NE(text.find(" pmaster=1(1)"), std::string::npos) << text;
    EXPECT_THROW(d.plist[2], RTException);
}

TEST(DomainList, AddsPlainDomainsWithoutNames) {
    DomainList list;
    for (int i = 1; i <= 40; ++i) EXPECT_EQ(list.add_domain(nullptr), i);
    EXPECT_TRUE(list[40].name.empty());
    // Indexing past the 40 domains raises an error of category 1 instead of growing the list.
    EXPECT_EQ(raised([&] { list[41]; }).category, 1);
}

}  // namespace
