// The PLOTS, MONITORS and HISTORIES actions run on their production values against a
// run that holds its own plot, plot-base and plot-time lists: time clauses, plot and
// export headers, completion with its placement checks and per-mode copies, and the
// plot qualifiers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/selector_link.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/plot_link.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"
#include "language/expressions/tree_builders.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/plot_selectors.h"

namespace {

using pde_test::failure_of;

// Stands in for the run on both sides: run_link() and plot_link() return this same object, so what
// the actions store through either interface lands in the public members below, and the tests read
// it back from there without asking the parser.
class PlotRun : public pde_test::FakeRun, public pde_test::SelectorLink, public PlotLink {
public:
    PlotRun() {
        names_list.create(0, 0);
        go_on = true;
    }
    RunLink* run_link() override { return this; }
    PlotLink* plot_link() override { return this; }
    // The fixture sets folder to its temporary script folder, so the scripts a test writes lie in
    // the job folder and can be named relative to it, as the FILE test does with main.pde.
    BString job_folder() const override { return folder.c_str(); }

    // ---- PlotLink ----
    PDEData* run() override { return nullptr; }
    PlotList& plots() override { return plot_list; }
    PlotBaseList& plot_bases() override { return base_list; }
    PlotTimeList& plot_times() override { return time_list; }
    // The enumerator's value is used directly as the index, without a check, so PlotSection must
    // keep its values within 0 to 4 or the array of five has to grow with it.
    NVector& section_list(PlotSection which) override { return sections[static_cast<int>(which)]; }
    const PlotSelectors& plot_selectors() override { return plot_select; }
    bool desktop() const override { return is_desktop; }
    BString restart_file_name() const override { return "plate_restart.xfr"; }
    // The list stays ascending and holds a time once: after 2, 1, 2 the tests find just 1 and 2 in
    // it.
    void insert_critical_time(double time) override { critical.insert_sorted(time); }
    // The first summary wins. On true the plot has been moved out and the caller's pointer is
    // null; on false the pointer is untouched, so the caller still owns the plot it offered and
    // must deal with it.
    bool take_summary(std::unique_ptr<Plot>& plot) override {
        if (summary) return false;
        summary = std::move(plot);
        return true;
    }
    // A domain of three regions tagged 1 to 3, a boundary path "rim", regions "core"
    // and "rim" too, a surface "top" and a layer "slab" over three surfaces.
    void bound_regions() override {}
    // In this lookup and the name lookups below, 0 means not found, so real entries are numbered
    // from 1. The name "rim" is known both here and as region 3, which lets a test see which
    // lookup takes precedence.
    int find_loop(const BString& name) override { return name == BString("rim") ? 1 : 0; }
    int find_region_name(const BString& name) override {
        return name == BString("core") ? 2 : name == BString("rim") ? 3 : 0;
    }
    // The tag comes back unchecked, so tag 9 yields region 9, beyond the three of region_count();
    // the refusal of such a number is left to the action.
    int find_region_tag(int tag) override { return tag; }
    int region_count() override { return 3; }
    // The box ends at x = the region's own number, so a test can tell from x1 alone whose box was
    // used: region 2 gives x1 = 2.
    DRect3 region_box(int region) override { return DRect3{0, 0, 0, double(region), 1, 0}; }
    int find_sheet_name(const BString& name) override { return name == BString("top") ? 3 : 0; }
    int find_layer_name(const BString& name) override { return name == BString("slab") ? 1 : 0; }
    int surface_count() override { return 3; }

    PlotList plot_list;
    PlotBaseList base_list;
    PlotTimeList time_list;
    NVector sections[5];
    PlotSelectors plot_select;
    bool is_desktop = false;
    DVector critical;
    std::unique_ptr<Plot> summary;
};

// One production's values, filled by the test: numbers become constant trees.
struct Values {
    // The index is the symbol's position in the production, so punctuation and keywords must be
    // given too or later values shift. The builders don't check n against the ten slots; the
    // longest production here, GRID ( x , y , z ), fills eight.
    PDEValue v[10];
    int n = 0;

    // Returning a reference lets a chain that starts from a temporary Values() bind to the
    // non-const parameter of act(). The temporary lives until the end of that full statement, so
    // the reference must not be kept for longer.
    Values& number(double x) {
        v[n].tree = tree_build::real(x);
        ++n;
        return *this;
    }
    // A word and a quoted string differ only in kind: word() marks an identifier, as in PNG or
    // CYCLE, and string() a text, as in a file name or a label.
    Values& word(const char* text) {
        v[n].kind = pde_terminal::identifier;
        v[n].text = text;
        ++n;
        return *this;
    }
    Values& string(const char* text) {
        v[n].kind = PDEValue::kText;
        v[n].text = text;
        ++n;
        return *this;
    }
    // The tree is the value and the text is how it was written in the script. The two are
    // independent here, so a test can give a constant tree any caption it likes.
    Values& tree(Tree* t, const char* text) {
        v[n].tree = t;
        v[n].text = text;
        ++n;
        return *this;
    }
    // An ON or OFF value travels in the number field, not as a constant tree as number() does it,
    // so the two aren't interchangeable for an action.
    Values& onoff(bool on) {
        v[n].number = on ? 1 : 0;
        ++n;
        return *this;
    }
    // A keyword or punctuation: nothing the action reads.
    Values& mark(const char* text = "") {
        v[n].text = text;
        ++n;
        return *this;
    }
    // Frees whatever trees are still in the slots. An action that takes a tree over has to leave
    // the slot's pointer null, otherwise the plot would hold a tree that is freed here.
    ~Values() {
        for (PDEValue& value : v)
            if (value.tree) Free_Tree(&value.tree);
    }
};

// Member order matters: data is built on the address of run and parser on data, so they must be
// declared in this order, and destruction in reverse lets the users go first. The tests start in
// two dimensions and change that with set_dimension().
struct PlotActions : testing::Test {
    pde_test::ScriptFolder scripts;
    PlotRun run;
    PDEParserData data{&run};
    PDEParser parser{data};

    PlotActions() {
        run.folder = scripts.path();
        data.values.grow(4);
        run.metric.dimension = 2;
    }
    // Runs one production's action directly, with no script read, so the number must be the
    // grammar's own for that production. The last argument is the index of the last value, not the
    // count: CONTOUR ( u ) has four values and passes 3.
    void act(int action, Values& values) {
        PDEActionTable::program().run(parser, action, values.v, values.n - 1);
    }
    // Returns the failure instead of letting it end the test; an accepted action gives the message
    // "(no error)". What a refused action had already changed stays in place, so later steps of a
    // test may start from it.
    pde_test::Failure failure(int action, Values& values) {
        return failure_of([&] { act(action, values); });
    }
    void set_dimension(int dimension) { run.metric.dimension = dimension; }
    void plots_section() { act(299, Values().mark("PLOTS")); }
    // CONTOUR ( u ) completed.
    void contour() {
        act(316, Values().mark("CONTOUR").mark("(").tree(tree_build::real(1), "u").mark(")"));
    }
    void complete() { act(301, Values().mark().mark()); }
    // Valid only once a header action has opened a plot, as the pointer isn't checked. It can
    // still be read after complete(), which several tests rely on to see the finished plot.
    Plot& plot() { return *data.curplot; }
    // The run's vectors are numbered from 1 and the returned one from 0, so the time list[4] is
    // got[3] in a test.
    std::vector<double> times(int entry) {
        std::vector<double> t;
        const DVector& list = run.time_list[entry].times;
        for (int i = 1; i <= list.length(); ++i) t.push_back(list[i]);
        return t;
    }
};

// ---- time clauses ----

TEST_F(PlotActions, ByToListsEndOnTheLastTimeOnce) {
    struct Case {
        double step;
        std::vector<double> expected;
    };
    // From 0 by 0.3 the steps reach 0.9 and the next, 1.2, would pass the end, so 1 closes the
    // list with a shorter step. With 0.5 and 0.25 the steps land on 1 themselves, and it must not
    // be added a second time.
    const Case cases[] = {{0.3, {0, 0.3, 0.6, 0.9, 1}}, {0.5, {0, 0.5, 1}}, {0.25, {0, 0.25, 0.5, 0.75, 1}}};
    plots_section();
    int entry = 0;
    for (const Case& c : cases) {
        // FOR TIME opens a new entry holding the start time and the BY clause extends that entry,
        // so the pair has to run in this order. Each round adds one entry, which ++entry follows.
        act(383, Values().mark("FOR").mark("TIME").number(0));
        act(385, Values().mark().mark("BY").number(c.step).mark("TO").number(1));
        std::vector<double> got = times(++entry);
        ASSERT_EQ(got.size(), c.expected.size()) << c.step;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12) << c.step;
    }
    EXPECT_EQ(run.time_list.last_time, 1);
}

TEST_F(PlotActions, TimeClauseForms) {
    plots_section();
    // FOR CYCLE = 10, then a time: the two forms do not mix.
    act(382, Values().mark("FOR").word("cycle").number(10));
    EXPECT_EQ(run.time_list[1].cycle, 10);
    EXPECT_EQ(failure(384, Values().mark().number(2)).message, "Mixed Plot Time Forms");
    EXPECT_EQ(failure(385, Values().mark().mark("BY").number(1).mark("TO").number(2)).message,
              "Mixed Plot Time Forms");
    // The time coordinate's own name opens a time list too; its times add.
    act(382, Values().mark("FOR").word("t").number(2));
    // Adds to the entry that the FOR just opened, giving 2 and 3 in entry 2; the cycle clause
    // before it keeps entry 1.
    act(384, Values().mark().number(3));
    EXPECT_EQ(times(2), (std::vector<double>{2, 3}));
    struct Refusal {
        int action;
        std::vector<double> values;   // a name or FOR TIME first, then the values
        const char* name;
        const char* message;
    };
    // STEP is neither CYCLE nor the name of the time coordinate, and cycles count from 1, so 0 is
    // refused. For BY the step is the first number: 0 would never reach the end time 2, and -0.5
    // would move away from it.
    const Refusal refusals[] = {
        {382, {1}, "STEP", "Illegal name STEP"},
        {382, {0}, "CYCLE", "CYCLE must be at least 1"},
        {385, {0, 2}, nullptr, "ZERO time interval"},
        {385, {-0.5, 2}, nullptr, "Negative time interval"},
    };
    for (const Refusal& r : refusals) {
        if (r.action == 382) {
            EXPECT_EQ(failure(382, Values().mark("FOR").word(r.name).number(r.values[0])).message, r.message);
        } else {
            // BY ... TO is refused as mixed forms when a cycle clause is in force, so a time
            // clause is opened first for the step itself to be what is refused.
            act(383, Values().mark("FOR").mark("TIME").number(0));
            EXPECT_EQ(failure(385, Values().mark().mark("BY").number(r.values[0]).mark("TO").number(r.values[1])).message,
                      r.message);
        }
    }
}

TEST_F(PlotActions, TimeDependentPlotsBelongToTheTimeClauseInForce) {
    run.parsed.time_dependent = true;
    plots_section();
    EXPECT_EQ(failure(329, Values().mark("SUMMARY")).message, "No Plot Time Specified");
    act(383, Values().mark("FOR").mark("TIME").number(0.5));
    act(329, Values().mark("SUMMARY"));
    // An export is listed apart from the plots of the same time clause, but both lists hold
    // numbers from one common count: the SUMMARY is 2 in plots and the TABLE is 3 in exports.
    act(334, Values().mark("TABLE").mark("(").tree(tree_build::real(1), "u"));
    // The refused summary was plot 1; the parse would have ended there.
    ASSERT_EQ(run.time_list[1].plots.length(), 1);
    EXPECT_EQ(run.time_list[1].plots[1], 2);
    ASSERT_EQ(run.time_list[1].exports.length(), 1);
    EXPECT_EQ(run.time_list[1].exports[1], 3);
    // HISTORIES keeps the time clauses there are.
    act(386, Values().mark("HISTORIES"));
    EXPECT_EQ(run.time_list.count(), 1);
}

TEST_F(PlotActions, HistoriesWithoutATimeClausePlotAtTheEndTime) {
    run.select.endtime = 7;
    act(386, Values().mark("HISTORIES"));
    ASSERT_EQ(run.time_list.count(), 1);
    EXPECT_EQ(times(1), std::vector<double>{7});
}

// ---- plot and export headers ----

TEST_F(PlotActions, ExportHeadersChooseKindSettingsAndPoints) {
    // The two grid settings are given different numbers so that the points column shows which one
    // a header took: CDF takes 51, TABLE and the TRANSFER forms take 77, and the rest leave the
    // count at 0.
    run.plot_select.cdf_grid = 51;
    run.plot_select.contour_grid = 77;
    struct Case {
        const char* header;
        int kind;
        bool merge;
        bool acumesh;
        int version;
        int points;
    };
    // Several headers share a kind and differ in a setting only: ACUMESH is TECPLOT's kind 14 with
    // the acumesh flag set, and TRANSFER6 is TRANSFER's kind 16 with version 6. Code that switches
    // on kind alone can't tell them apart.
    const Case cases[] = {
        {"CDF", 13, false, false, 8, 51},     {"TECPLOT", 14, true, false, 8, 0}, {"ACUMESH", 14, true, true, 8, 0},
        {"VTK", 17, false, false, 8, 0},      {"VTKLIN", 18, false, false, 8, 0}, {"TABLE", 15, false, false, 8, 77},
        {"TRANSFER", 16, false, false, 8, 77}, {"TRANSFER6", 16, false, false, 6, 77},
    };
    plots_section();
    for (const Case& c : cases) {
        act(334, Values().mark(c.header).mark("(").tree(tree_build::real(1), "u"));
        Plot& p = plot();
        EXPECT_EQ(p.kind, c.kind) << c.header;
        EXPECT_EQ(p.merge, c.merge) << c.header;
        EXPECT_EQ(p.acumesh, c.acumesh) << c.header;
        EXPECT_EQ(p.version, c.version) << c.header;
        ASSERT_NE(p.plot_base, nullptr);
        EXPECT_EQ(p.plot_base->npointx, c.points) << c.header;
        EXPECT_EQ(p.titles[1], BString("u")) << c.header;
        complete();
        EXPECT_EQ(plot().functions.count(), 1) << c.header;
    }
    // All eight headers above went to the exports section and none to plots; the counts are taken
    // before the further headers below add to them.
    EXPECT_EQ(run.sections[static_cast<int>(PlotSection::exports)].length(), 8);
    EXPECT_EQ(run.sections[static_cast<int>(PlotSection::plots)].length(), 0);
    // An empty list is TRANSFER's alone; headers without a writer yet are refused.
    act(335, Values().mark("TRANSFER").mark("("));
    EXPECT_EQ(plot().kind, plot_kind::transfer);
    EXPECT_EQ(failure(335, Values().mark("TABLE").mark("(")).message, "Unrecognized plot control");
    for (const char* header : {"TRANSFER7", "TRANSFERMESH"})
        EXPECT_EQ(failure(334, Values().mark(header).mark("(").tree(tree_build::real(1), "u")).message,
                  "Unrecognized plot control");
    // A restart export takes its file name from the run without a FILE clause, and it has no plot
    // base, so code that handles plots of every kind must allow for a null plot_base.
    act(333, Values().mark("EXPORT").mark("RESTART"));
    EXPECT_EQ(plot().kind, plot_kind::restart);
    EXPECT_EQ(plot().file_name, BString("plate_restart.xfr"));
    EXPECT_EQ(plot().plot_base, nullptr);
}

TEST_F(PlotActions, OutputQualifiers) {
    plots_section();
    act(334, Values().mark("VTK").mark("(").tree(tree_build::real(1), "u"));
    // The VTK header left merge off, as the table in the test above shows, so the flag seen here
    // comes from the qualifier. AS likewise replaces the title "u" that the header had taken from
    // the expression.
    act(340, Values().mark("MERGE"));
    EXPECT_TRUE(plot().merge);
    act(341, Values().mark("AS").string("Field"));
    EXPECT_EQ(plot().titles[1], BString("Field"));
    act(339, Values().mark("FORMAT").string("#5"));
    EXPECT_TRUE(plot().has_format);
    EXPECT_EQ(plot().format, BString("#5"));
    // The times 2, 1, 2 are kept in two ways: the plot's own list records every mention and ends
    // with three, while the run's critical times are sorted and hold each time once, so 1 and 2.
    act(337, Values().mark("EXPORT").mark("ONLY").mark("(").number(2).mark(")"));
    act(337, Values().mark("EXPORT").mark("ONLY").mark("(").number(1).mark(")"));
    act(337, Values().mark("EXPORT").mark("ONLY").mark("(").number(2).mark(")"));
    ASSERT_EQ(run.critical.length(), 2);
    EXPECT_EQ(run.critical[1], 1);
    EXPECT_EQ(run.critical[2], 2);
    EXPECT_EQ(plot().export_only.length(), 3);

    // FILE needs a file to write: EXPORT, PRINT, a graphic file or an export kind.
    contour();
    EXPECT_EQ(failure(338, Values().mark("FILE").string("u.txt")).message, "No EXPORT has been specified");
    // Both PRINTONLY forms are run on one plot: the bare word, then the one with point counts,
    // which go to print_points in the order written. Together they must leave print set as well as
    // print_only, and FILE is then accepted.
    act(345, Values().mark("PRINTONLY"));
    act(344, Values().mark("PRINTONLY").mark("(").number(20).mark(",").number(30).mark(")"));
    EXPECT_TRUE(plot().print_only);
    EXPECT_TRUE(plot().print);
    EXPECT_EQ(plot().print_points[0], 20);
    EXPECT_EQ(plot().print_points[1], 30);
    act(338, Values().mark("FILE").string("u.txt"));
    EXPECT_EQ(plot().file_name, BString("u.txt"));
    contour();
    act(353, Values().word("png"));
    act(338, Values().mark("FILE").string("u.png"));
    EXPECT_EQ(plot().file_name, BString("u.png"));
}

TEST_F(PlotActions, FileMayNotOverwriteTheDescriptorOrItsIncludes) {
    std::string main_path = scripts.write("main.pde", "TITLE 'x'\n");
    std::string include_path = scripts.write("parts/shared.inc", "\n");
    // The descriptor is opened first and the include nested in it afterwards, so both are known to
    // data.files when FILE is checked.
    ASSERT_TRUE(data.initialize(main_path.c_str()));
    ASSERT_TRUE(data.files->nest_file(include_path.c_str(), nullptr));
    plots_section();
    act(334, Values().mark("TABLE").mark("(").tree(tree_build::real(1), "u"));
    // The same files are named in four ways: plainly, by a detour through the parts folder, as an
    // include, and by full path. A comparison of the bare strings would miss the detour and the
    // full path, so the names have to be resolved against the job folder first.
    for (const char* name : {"main.pde", "parts/../main.pde", "parts/shared.inc", main_path.c_str()})
        EXPECT_EQ(failure(338, Values().mark("FILE").string(name)).message,
                  "FILE may not name the descriptor or one of its include files")
            << name;
    // Elsewhere, absolute or upward, the name is the user's choice.
    act(338, Values().mark("FILE").string("../results/u.txt"));
    EXPECT_EQ(plot().file_name, BString("../results/u.txt"));
}

// ---- completion ----

TEST_F(PlotActions, CompletionChecksPlacement) {
    plots_section();
    // ELEVATION needs a path in 2D, not in 1D.
    act(315, Values().mark("ELEVATION").mark("("));
    act(313, Values().mark().tree(tree_build::real(1), "u"));
    act(310, Values().mark().mark(")"));
    EXPECT_EQ(failure(301, Values().mark().mark()).message, "ELEVATION has no path specification");
    set_dimension(1);
    act(315, Values().mark("ELEVATION").mark("("));
    act(313, Values().mark().tree(tree_build::real(1), "u"));
    act(314, Values().mark().mark(",").tree(tree_build::real(2), "v"));
    complete();
    EXPECT_EQ(plot().functions.count(), 2);
    EXPECT_EQ(plot().function_labels[2], BString("v"));
    // In 3D a CONTOUR must be brought down to two dimensions.
    set_dimension(3);
    contour();
    EXPECT_EQ(failure(301, Values().mark().mark()).message, "2D Localization Required");
}

TEST_F(PlotActions, ModesCopyEveryPlotButTheSummary) {
    run.select.eigenvalue = true;
    run.select.modes = 4;
    plots_section();
    act(329, Values().mark("SUMMARY"));
    complete();
    ASSERT_NE(run.summary, nullptr);
    // The run took the summary away through take_summary(), so it doesn't count in the plot list,
    // and no copies for the four modes are made of it.
    EXPECT_EQ(run.plot_list.count(), 0);
    // A second summary changes nothing in the run.
    act(329, Values().mark("SUMMARY"));
    // A qualifier needs a current plot to write to even when the run already holds a summary, so
    // the second one must stay usable until it is completed.
    act(353, Values().word("MONO"));
    complete();
    EXPECT_EQ(run.plot_list.count(), 0);
    contour();
    complete();
    ASSERT_EQ(run.plot_list.count(), 4);
    // One completed CONTOUR becomes four plots, numbered by mode from 1, and all of them point to
    // the same plot base. A change made to the base for one mode therefore shows in the others.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(run.plot_list.at(i).kind, plot_kind::contour);
        EXPECT_EQ(run.plot_list.at(i).mode, i);
        EXPECT_EQ(run.plot_list.at(i).plot_base, run.plot_list.at(1).plot_base);
    }
    EXPECT_EQ(run.sections[static_cast<int>(PlotSection::plots)].length(), 4);
}

TEST_F(PlotActions, PaneLimitOfTheDesktopProgramOnly) {
    plots_section();
    // MODAL SUMMARY enters the plot list at its header, without complete(), so each call adds one
    // plot. Off the desktop one more than kMaxPanes is accepted, and the list is then already past
    // the limit when the desktop is switched on.
    for (int i = 1; i <= PlotList::kMaxPanes + 1; ++i) act(331, Values().mark("MODAL").mark("SUMMARY"));
    EXPECT_EQ(run.plot_list.count(), PlotList::kMaxPanes + 1);
    run.is_desktop = true;
    EXPECT_EQ(failure(331, Values().mark("MODAL").mark("SUMMARY")).message,
              "Too many plot panes.\nTry using non-GUI version Calydor8n.");
}

// ---- qualifiers ----

TEST_F(PlotActions, KeywordQualifiersOnElevationAndContour) {
    struct Case {
        const char* word;
        int elevation_log;   // log_axes on an ELEVATION, -1 not an axis word
        int contour_log;
    };
    // LOG and LINLOG depend on the plot: 2 on an ELEVATION, 4 on a CONTOUR. LOGLOG, LINLIN and
    // LOGLIN give the same number on both. The lower-case spelling shows that case doesn't matter.
    const Case axes[] = {{"LOG", 2, 4}, {"linlog", 2, 4}, {"LOGLOG", 7, 7}, {"LINLIN", 0, 0}, {"LOGLIN", 1, 1}};
    plots_section();
    set_dimension(1);
    for (const Case& c : axes) {
        act(315, Values().mark("ELEVATION").mark("("));
        act(353, Values().word(c.word));
        EXPECT_EQ(plot().log_axes, c.elevation_log) << c.word;
        EXPECT_EQ(plot().style.mode, PlotStyleSettings::kLineMode);
        contour();
        act(353, Values().word(c.word));
        EXPECT_EQ(plot().log_axes, c.contour_log) << c.word;
        EXPECT_EQ(plot().style.mode, PlotStyleSettings::kDefaultMode);
    }
    contour();
    // The words are applied to one plot and must not undo one another. NOMINMAX is the one that
    // clears a flag, show_minmax, where the others set theirs or choose a palette, and a graphic
    // format without a size stores kBareSize.
    for (const char* word : {"mono", "MESH", "NORM", "NOMINMAX", "NOTAGS", "PAINTED", "TRACES", "STAGES", "emf"})
        act(353, Values().word(word));
    Plot& p = plot();
    EXPECT_EQ(p.style.palette_kind, 1);
    EXPECT_TRUE(p.show_mesh && p.norm && p.no_tags && p.painted && p.trace && p.stages);
    EXPECT_FALSE(p.show_minmax);
    EXPECT_EQ(p.graphic_size[graphic_format::emf], graphic_format::kBareSize);
    // PAINTREGIONS changes nothing on a CONTOUR.
    act(353, Values().word("PAINTREGIONS"));
    EXPECT_FALSE(p.paint_regions);
    EXPECT_EQ(failure(353, Values().word("Wobble")).message, "Illegal Name Wobble");
}

TEST_F(PlotActions, GraphicFilesAndNamedValues) {
    plots_section();
    contour();
    Plot& p = plot();
    // Three forms write the same two fields, each replacing the one before: PNG gives 2048 and 0,
    // PNG(1200) gives 1200 and 1, PNG(1200, 3) gives 1200 and 3. The second field thus tells a
    // bare word from one with a size.
    act(353, Values().word("PNG"));
    EXPECT_EQ(p.graphic_size[graphic_format::png], 2048);
    EXPECT_EQ(p.graphic_value[graphic_format::png], 0);
    act(354, Values().word("png").mark("(").number(1200).mark(")"));
    EXPECT_EQ(p.graphic_size[graphic_format::png], 1200);
    EXPECT_EQ(p.graphic_value[graphic_format::png], 1);
    act(355, Values().word("PNG").mark("(").number(1200).number(3).mark(")"));
    EXPECT_EQ(p.graphic_value[graphic_format::png], 3);
    // A fractional size is cut, not rounded: 640.7 becomes 640. The word jpg is stored in the jpeg
    // slot.
    act(355, Values().word("jpg").mark("(").number(640.7).number(2).mark(")"));
    EXPECT_EQ(p.graphic_size[graphic_format::jpeg], 640);
    // With an argument LOG still sets the axes as the bare word does on a CONTOUR, to 4, and the
    // argument goes to log_limit in addition.
    act(354, Values().word("LOG").mark("(").number(9).mark(")"));
    EXPECT_EQ(p.log_axes, 4);
    EXPECT_EQ(p.log_limit, 9);
    // A size that does not fit its 16-bit field is refused, not wrapped.
    EXPECT_EQ(failure(354, Values().word("SVG").mark("(").number(70000).mark(")")).message, "SVG: value out of range");
    EXPECT_EQ(failure(354, Values().word("GIF").mark("(").number(100).mark(")")).message, "Illegal Name");
    // A vector page narrower than the page writer's smallest is refused; 0 asks for none.
    EXPECT_EQ(failure(354, Values().word("eps").mark("(").number(511).mark(")")).message, "EPS: page width below 512");
    EXPECT_EQ(failure(355, Values().word("SVG").mark("(").number(1).number(2).mark(")")).message,
              "SVG: page width below 512");
    // This is the edge of the width check: 511 was refused above and 512 is stored unchanged.
    act(354, Values().word("SVG").mark("(").number(512).mark(")"));
    EXPECT_EQ(p.graphic_size[graphic_format::svg], 512);
    act(354, Values().word("EPS").mark("(").number(0).mark(")"));
    EXPECT_EQ(p.graphic_size[graphic_format::eps], 0);

    act(356, Values().word("contours").mark("=").number(12));
    act(356, Values().word("FIELDLINES").mark("=").number(5));
    act(356, Values().word("PENWIDTH").mark("=").number(3));
    // FLUX_SPACING takes ON or OFF through action 357, whereas the three names above take a number
    // through 356. A name is accepted only in its own form, so MESH, a valid bare word for 353, is
    // refused below as MESH = ON.
    act(357, Values().word("FLUX_SPACING").mark("=").onoff(false));
    EXPECT_EQ(p.contour_count, 12);
    EXPECT_EQ(p.field_line_count, 5);
    EXPECT_EQ(p.pen_width, 3);
    EXPECT_EQ(p.flux_spacing, 0);
    EXPECT_EQ(failure(356, Values().word("DEPTH").mark("=").number(1)).message, "Illegal Name");
    EXPECT_EQ(failure(357, Values().word("MESH").mark("=").onoff(true)).message, "Illegal Name");
    EXPECT_EQ(failure(356, Values().word("CONTOURS").mark("=").number(-1)).message, "CONTOURS: value out of range");
}

TEST_F(PlotActions, BoxesViewsRangesPointsAndLevels) {
    plots_section();
    contour();
    Plot& p = plot();
    PlotBase& base = *p.plot_base;
    // The four values are kept as trees, the last one, 3, in zdytree, and a zoomed base no longer
    // counts as the full grid.
    act(348, Values().mark("ZOOM").mark("(").number(0).number(1).number(2).number(3).mark(")"));
    EXPECT_TRUE(base.zoomed);
    EXPECT_FALSE(base.fullgrid);
    ASSERT_NE(base.zdytree, nullptr);
    EXPECT_EQ(base.zdytree->val, 3);
    // Unlike ZOOM, FRAME stores plain numbers. The clause gives nothing for z in two dimensions,
    // so the box is left open there, from -1e300 to 1e300, and excludes no height.
    act(362, Values().mark("FRAME").mark("(").number(0).number(0).number(2).number(1).mark(")"));
    EXPECT_TRUE(base.framed);
    EXPECT_EQ(base.framebox.x1, 2);
    EXPECT_EQ(base.framebox.y1, 1);
    EXPECT_EQ(base.framebox.z0, -1e300);
    EXPECT_EQ(base.framebox.z1, 1e300);
    act(380, Values().mark("FIXED").mark("RANGE").mark("(").number(-1).number(5).mark(")"));
    EXPECT_TRUE(p.fixed_range);
    ASSERT_NE(p.range_hi, nullptr);
    EXPECT_EQ(p.range_hi->val, 5);
    act(376, Values().mark("POINTS").mark("=").mark("(").number(40).number(50).mark(")"));
    EXPECT_EQ(base.npointx, 40);
    EXPECT_EQ(base.npointy, 50);
    EXPECT_EQ(failure(374, Values().mark("POINTS").mark("=").number(-3)).message, "POINTS: value out of range");
    // The first level opens the list and action 373 appends the next, so 0.5 is entry 1 and 1.5
    // entry 2.
    act(372, Values().mark("LEVELS").number(0.5));
    act(373, Values().mark().number(1.5));
    ASSERT_EQ(p.level_list.length(), 2);
    EXPECT_EQ(p.level_list[2], 1.5);

    // With two values both are angles and the distance is 3; with three, as below, the distance
    // comes first and the angles move one place on.
    act(351, Values().mark("VIEWANGLE").mark("(").number(30).number(60).mark(")"));
    EXPECT_EQ(p.view.distance, 3);
    EXPECT_EQ(p.view.azimuth, 30);
    Tree* radians = tree_build::real(0.5);
    // The flag says that the number is in radians, while the view keeps degrees: 0.5 * 180 / pi is
    // 28.6479. The elevation 10 carries no flag and is stored as it is.
    radians->bitflags |= tree_flag::RADIANS;
    act(352, Values().mark("VIEWANGLE").mark("(").number(5).tree(radians, "0.5 radians").number(10).mark(")"));
    EXPECT_EQ(p.view.distance, 5);
    EXPECT_NEAR(p.view.azimuth, 28.64788975654116, 1e-12);
    EXPECT_EQ(p.view.elevation, 10);
    act(350, Values().mark("VIEWPOINT").mark("(").number(1).number(2).number(45).mark(")"));
    EXPECT_EQ(p.view.form, PlotView::eye_in_plane);
    EXPECT_EQ(p.view.eye_y, 2);
}

TEST_F(PlotActions, VsClausesOfArraysGiveThePath) {
    // Every call acts on the same current ELEVATION, so the abscissas add up from one call to the
    // next. An accepted one shows as the message "(no error)".
    auto vs = [&](Tree* t, const char* text) { return failure(312, Values().mark().mark("VS").tree(t, text)); };
    plots_section();
    act(315, Values().mark("ELEVATION").mark("("));
    act(313, Values().mark().tree(tree_build::real(1), "u"));
    act(310, Values().mark().mark(")"));
    // A scalar abscissa changes nothing; two array abscissas are the path's axes.
    EXPECT_EQ(vs(tree_build::real(2), "x").message, "(no error)");
    EXPECT_FALSE(plot().array_form);
    // The first array labels the x axis and the second the y axis, so their order counts. Both
    // places are then taken, which is why a third array is refused, while a matrix is refused for
    // its form.
    EXPECT_EQ(vs(tree_build::leaf_op(ops::arrayref), "xs").message, "(no error)");
    EXPECT_EQ(vs(tree_build::leaf_op(ops::arrayref), "ys").message, "(no error)");
    EXPECT_TRUE(plot().array_form);
    EXPECT_EQ(plot().plot_base->axlabel, BString("xs"));
    EXPECT_EQ(plot().plot_base->aylabel, BString("ys"));
    EXPECT_EQ(vs(tree_build::leaf_op(ops::arrayref), "zs").message, "Too many VS clauses");
    EXPECT_EQ(vs(tree_build::leaf_op(ops::matrixref), "m").message, "Unsupported PLOT Form");
    // The array abscissa is the ELEVATION's path in 2D.
    complete();
    EXPECT_TRUE(plot().plot_base->arraygrid);
}

TEST_F(PlotActions, VectorValuesOfThePlotKinds) {
    // Builds a new tree on each call, because every Values frees the trees left in its slots and
    // two of them must not share one.
    auto vector2 = [] { return tree_build::binary(ops::vector, tree_build::real(1), tree_build::real(2)); };
    plots_section();
    // A two-component vector contours as its two components, labelled by its text.
    act(316, Values().mark("CONTOUR").mark("(").tree(vector2(), "v").mark(")"));
    ASSERT_EQ(plot().functions.count(), 2);
    EXPECT_EQ(plot().functions[1]->op, ops::vxcomp);
    EXPECT_EQ(plot().functions[2]->op, ops::vycomp);
    Tree* v3 = vector2();
    // The third component hangs in extra beside the two operands of the vector node, so a check
    // for two components has to look there and not at the op alone.
    v3->extra = tree_build::real(3);
    EXPECT_EQ(failure(316, Values().mark("CONTOUR").mark("(").tree(v3, "w").mark(")")).message,
              "Scalar or two-component Vector Argument Required");
    EXPECT_EQ(failure(320, Values().mark("GLCONTOUR").mark("(").tree(vector2(), "v").mark(")")).message,
              "Illegal Expression for GLContour");
    // Two scalar arguments are joined into a single vector node, so functions[1] is the whole
    // field and not just its first component.
    act(327, Values().mark("VECTOR").mark("(").tree(tree_build::real(1), "a").mark(",").tree(tree_build::real(2), "b").mark(")"));
    EXPECT_EQ(plot().functions[1]->op, ops::vector);
    EXPECT_TRUE(plot().plot_base->vectors);
    // The mesh plot of one coordinate shows a node count, so its title is fixed and not the text
    // "x". That is why action 323 has no row in the title test below.
    act(323, Values().mark("GRID").mark("(").tree(tree_build::real(1), "x").mark(")"));
    EXPECT_EQ(plot().titles[1], BString("Mesh Node Count"));
    EXPECT_EQ(plot().plot_base->axistag, PlotBase::kMeshCountAxis);
    EXPECT_EQ(plot().style.mode, PlotStyleSettings::kLineMode);
    // GRID ( x , y , z ) is a scene of the mesh in 2D, the 3D mesh otherwise.
    Values xyz;
    xyz.mark("GRID").mark("(").tree(tree_build::real(1), "x").mark(",").tree(tree_build::real(2), "y").mark(",");
    xyz.tree(tree_build::real(3), "z").mark(")");
    act(325, xyz);
    EXPECT_EQ(plot().kind, plot_kind::grid_2d_scene);
    EXPECT_EQ(plot().functions.count(), 3);
    EXPECT_TRUE(plot().painted);
}

// The first caption, the plot's title, is the text of the plotted expression: of the
// first coordinate of a mesh plot and of the first component of VECTOR ( a , b ).
TEST_F(PlotActions, EveryPlotOfValuesIsTitledByItsExpression) {
    struct Case {
        int action;
        std::vector<const char*> words;       // before the "("
        std::vector<const char*> arguments;   // their texts, between commas
        const char* title;
    };
    const Case cases[] = {
        {316, {"CONTOUR"}, {"u"}, "u"},
        {317, {"CONTOUR"}, {"u", "w"}, "u"},
        {318, {"CONTOUR", "FIELDMAP"}, {"psi"}, "psi"},
        {319, {"FIELDMAP"}, {"psi"}, "psi"},
        {320, {"GLCONTOUR"}, {"u"}, "u"},
        {321, {"SURFACE"}, {"u*u"}, "u*u"},
        {322, {"GLSURFACE"}, {"u"}, "u"},
        {324, {"GRID"}, {"x+u", "y"}, "x+u"},
        {325, {"GRID"}, {"x+u", "y", "z"}, "x+u"},
        {326, {"GLGRID"}, {"x+u", "y", "z"}, "x+u"},
        {327, {"VECTOR"}, {"-dy(u)", "dx(u)"}, "-dy(u)"},
        {328, {"VECTOR"}, {"grad(u)"}, "grad(u)"},
    };
    plots_section();
    for (const Case& c : cases) {
        Values values;
        // The number of words before the parenthesis shifts the argument: psi is value 3 in
        // CONTOUR FIELDMAP ( psi ) but value 2 in FIELDMAP ( psi ), counting from 0. Each action
        // has to read its own position.
        for (const char* word : c.words) values.mark(word);
        values.mark("(");
        for (size_t i = 0; i < c.arguments.size(); ++i) {
            if (i > 0) values.mark(",");
            // Each argument gets the same constant tree and only the texts differ, so the title
            // can come from nothing but the text. Captions such as "-dy(u)" needn't match the
            // tree.
            values.tree(tree_build::real(1), c.arguments[i]);
        }
        values.mark(")");
        act(c.action, values);
        ASSERT_EQ(plot().titles.length(), 1) << c.action;
        EXPECT_EQ(plot().titles[1], BString(c.title)) << c.action;
    }
}

// ---- REPORT clauses ----

TEST_F(PlotActions, ReportRows) {
    plots_section();
    contour();
    // The label of an unnamed row is the expression's text without its enclosing parentheses, so
    // "(a+b)" becomes "a+b". With AS the given name is used instead.
    act(303, Values().mark("REPORT").tree(tree_build::real(1), "(a+b)"));
    act(304, Values().mark("REPORT").tree(tree_build::real(2), "c").mark("AS").string("Total"));
    // A text row has a label and an empty list of expressions. It still takes an entry in both
    // lists, so labels and expressions keep the same index.
    act(306, Values().mark("REPORT").mark("(").string("a text line").mark(")"));
    // REPORT(a, b): one row named "a, b" with two values, then renamed.
    Values open;
    open.mark("REPORT").mark("(").tree(tree_build::real(3), "a");
    act(308, open);
    // Action 308 leaves the number of the row it opened in the count of its first value. The
    // continuing actions 309 and 307 expect it in their own first value, so the test carries it
    // over by hand, as the parser would between productions.
    int row = open.v[0].count;
    Values more;
    more.mark().mark(",").tree(tree_build::real(4), "b");
    more.v[0].count = row;
    act(309, more);
    Plot& p = plot();
    ASSERT_EQ(p.report_labels.length(), 4);
    EXPECT_EQ(p.report_labels[1], BString("a+b"));
    EXPECT_EQ(p.report_exprs[1].count(), 1);
    EXPECT_EQ(p.report_labels[2], BString("Total"));
    EXPECT_EQ(p.report_exprs[3].count(), 0);
    EXPECT_EQ(p.report_labels[4], BString("a, b"));
    EXPECT_EQ(p.report_exprs[4].count(), 2);
    Values rename;
    rename.mark().mark(")").mark("AS").string("Pair");
    rename.v[0].count = row;
    act(307, rename);
    EXPECT_EQ(p.report_labels[4], BString("Pair"));
}

// ---- histories ----

TEST_F(PlotActions, HistoriesNeedTimeOrStages) {
    plots_section();
    EXPECT_EQ(failure(391, Values().mark("HISTORY").mark("(").tree(tree_build::real(1), "u")).message,
              "Problem is neither time dependent nor staged.");
    struct Case {
        bool time;
        int header;   // 393 HISTORY, 394 TIME_HISTORY, 395 STAGE_HISTORY
        char kind;
        const char* label;
    };
    // Plain HISTORY follows the problem, time when it is time dependent and stage when it is
    // staged, while TIME_HISTORY keeps time as its abscissa even in the staged problem.
    const Case cases[] = {{true, 393, 'T', "Time"}, {false, 393, 'S', "Stage"}, {false, 394, 'T', "Time"}};
    for (const Case& c : cases) {
        run.parsed.time_dependent = c.time;
        run.parsed.stage_dependent = !c.time;
        // In a time-dependent problem a plot needs a time clause in force, so one is opened unless
        // it exists already.
        if (c.time && !data.curplottime) act(383, Values().mark("FOR").mark("TIME").number(1));
        Values header;
        header.mark("HISTORY");
        act(c.header, header);
        Values first;
        first.mark().mark("(").tree(tree_build::real(1), "u");
        // The header action leaves the letter of the abscissa in the count of its first value, and
        // action 391 reads it from there when it creates the plot. Without this line the choice
        // made by the header would be lost.
        first.v[0].count = header.v[0].count;
        act(391, first);
        // The reference cast throws if the current plot isn't a HistoryPlot, so a wrong plot type
        // fails the test here and isn't read as a history.
        auto& h = dynamic_cast<HistoryPlot&>(plot());
        EXPECT_EQ(h.abscissa_kind, c.kind) << c.header;
        EXPECT_EQ(h.abscissa_label, BString(c.label)) << c.header;
        EXPECT_EQ(h.style.mode, PlotStyleSettings::kLineMode);
    }
    // The three accepted histories are all in the general section, and the one plotted over stages
    // is listed in stage_histories as well.
    EXPECT_EQ(run.sections[static_cast<int>(PlotSection::histories)].length(), 3);
    EXPECT_EQ(run.sections[static_cast<int>(PlotSection::stage_histories)].length(), 1);
}

TEST_F(PlotActions, ModalHistoriesTakeTheModesAsRowsOrColumns) {
    run.parsed.stage_dependent = true;
    run.select.eigenvalue = true;
    run.select.modes = 3;
    plots_section();
    // Opens a history with the given number of values and of AT points and leaves it for the
    // caller to complete with action 302. The letter for the abscissa is set by hand here and not
    // copied from the header.
    auto history = [&](int values, int points) -> HistoryPlot& {
        Values header;
        header.mark("HISTORY");
        act(393, header);
        Values first;
        first.mark().mark("(").tree(tree_build::real(1), "u");
        first.v[0].count = 'X';
        act(391, first);
        for (int i = 1; i < values; ++i) act(392, Values().mark().mark(",").tree(tree_build::real(2), "v"));
        for (int i = 0; i < points; ++i) act(396, Values().mark("AT").tree(tree_build::real(0), "(0,0)"));
        return dynamic_cast<HistoryPlot&>(plot());
    };
    // With one value, two points and three modes the rows are the modes and the columns the
    // points, so three rows of two. Below, two values without a point turn this round: two rows,
    // one for each value, with three modes as columns.
    HistoryPlot& by_points = history(1, 2);
    act(302, Values().mark().mark());
    EXPECT_EQ(by_points.mode_layout, 1);
    EXPECT_EQ(by_points.values.length(), 3);
    EXPECT_EQ(by_points.values[1].length(), 2);
    HistoryPlot& plain = history(2, 0);
    act(302, Values().mark().mark());
    EXPECT_EQ(plain.mode_layout, 2);
    EXPECT_EQ(plain.values.length(), 2);
    EXPECT_EQ(plain.values[1].length(), 3);
    // Values, points and modes would need three directions and the table has two, so the second
    // value together with even one point is refused when there are three modes.
    history(2, 1);
    EXPECT_EQ(failure(302, Values().mark().mark()).message,
              "Plot is too complex.\nEither Modes, Functions and ATs must have one or zero selections.");
}

// ---- ON clauses and paths ----

TEST_F(PlotActions, OnNamesFindPathsRegionsSurfacesAndLayers) {
    plots_section();
    contour();
    PlotBase& base = *plot().plot_base;
    // "rim" names a path and a region: the path wins.
    act(358, Values().mark("ON").string("rim"));
    EXPECT_EQ(base.onloop, 1);
    EXPECT_EQ(base.OnRegion.length(), 0);
    EXPECT_EQ(plot().titles[plot().titles.length()], BString("ON rim"));
    EXPECT_EQ(failure(358, Values().mark("ON").string("rim")).message, "Conflicting Boundary Names");
    // Naming a region twice is accepted and listed once, whereas naming the path a second time was
    // refused as a conflict.
    act(358, Values().mark("ON").string("core"));
    act(358, Values().mark("ON").string("core"));
    ASSERT_EQ(base.OnRegion.length(), 1);
    EXPECT_EQ(base.OnRegion[1], 2);
    // Surfaces and layers are names of a 3D domain only.
    EXPECT_EQ(failure(358, Values().mark("ON").string("top")).message, "Unknown Name: top");
    set_dimension(3);
    act(358, Values().mark("ON").string("top"));
    EXPECT_EQ(base.onsurface, 3);
    act(358, Values().mark("ON").string("slab"));
    EXPECT_EQ(base.OnLayer.length(), 1);
}

TEST_F(PlotActions, FromAndOnRegionExcludeEachOther) {
    // Each call opens a fresh ELEVATION, so an ON or FROM given to the previous one no longer
    // stands in the way.
    auto elevation = [&] {
        act(315, Values().mark("ELEVATION").mark("("));
        act(313, Values().mark().tree(tree_build::real(1), "u"));
        act(310, Values().mark().mark(")"));
    };
    auto from_to = [&] {
        return failure(311, Values().mark().mark("FROM").tree(tree_build::real(0), "(0,0)").mark("TO").tree(
                                tree_build::real(1), "(1,1)"));
    };
    // The clause takes two actions: 366 reads the words and 364 the number. For a region given by
    // its name, 365 takes the place of 364.
    auto on_region = [&](int tag) {
        act(366, Values().mark("ON REGION").mark());
        return failure(364, Values().mark().tree(tree_build::real(tag), std::to_string(tag).c_str()));
    };
    const std::string exclusive = "FROM and ON are mutually exclusive";
    plots_section();
    elevation();
    EXPECT_EQ(on_region(9).message, "Bad REGION number.");
    EXPECT_EQ(failure(365, Values().mark().string("void")).message, "Unknown REGION name.");
    EXPECT_EQ(on_region(2).message, "(no error)");
    // The plot is zoomed to the box of the region named, and x1 = 2 identifies region 2's box. The
    // refused tags 9 and "void" before it must leave nothing behind that would block this.
    EXPECT_EQ(plot().plot_base->zoombox.x1, 2);
    EXPECT_EQ(plot().titles[plot().titles.length()], BString("ON REGION 2"));
    EXPECT_EQ(from_to().message, exclusive);
    elevation();
    EXPECT_EQ(from_to().message, "(no error)");
    EXPECT_TRUE(plot().plot_base->fromto);
    EXPECT_EQ(on_region(2).message, exclusive);
    EXPECT_EQ(failure(365, Values().mark().string("core")).message, exclusive);
    // The plain ON form and ON LAYER go with a path.
    act(358, Values().mark("ON").string("core"));
    EXPECT_EQ(failure(367, Values().mark().number(1)).message, "Illegal PLOT Qualifier");
    set_dimension(3);
    act(366, Values().mark("ON").mark("LAYER"));
    act(367, Values().mark().number(1));
    // Three surfaces bound two layers, so 1 is accepted and 3 is already out of range, although it
    // is a valid surface number.
    EXPECT_EQ(failure(367, Values().mark().number(3)).message, "Bad LAYER number.");
    EXPECT_EQ(failure(368, Values().mark().string("deep")).message, "Unknown LAYER name.");
}

TEST_F(PlotActions, OnSurfaceLocalisesA3DPlot) {
    set_dimension(3);
    plots_section();
    contour();
    act(369, Values().mark("ON").mark("SURFACE").string("top"));
    EXPECT_EQ(plot().plot_base->onsurface, 3);
    // This call isn't wrapped in failure(), so it also checks that the surface alone satisfies the
    // 3D placement check; a CONTOUR without one is refused with "2D Localization Required".
    complete();
    contour();
    EXPECT_EQ(failure(370, Values().mark("ON").mark("SURFACE").number(4)).message, "Bad SURFACE number.");
    EXPECT_EQ(failure(369, Values().mark("ON").mark("SURFACE").string("bottom")).message, "Unknown SURFACE name.");
    // The two refusals above leave the CONTOUR usable: a valid number afterwards still takes
    // effect, and the plot completes.
    act(370, Values().mark("ON").mark("SURFACE").number(1));
    complete();
    EXPECT_EQ(plot().plot_base->onsurface, 1);
}

// ON x = 1 and ON SURFACE z = 0.5: the plot base keeps the cut as the implicit
// function a - b with its gradient, and a 3D plot on a cut is localised.
TEST_F(PlotActions, CutSurfacesLocaliseA3DPlot) {
    struct Case {
        int action;
        int coordinate;   // of the left side
        double right;
        const char* text;
        double normal[3];
    };
    const Case cases[] = {
        {359, 1, 1, "ON x = 1", {1, 0, 0}},
        {371, 3, 0.5, "ON SURFACE z = 0.5", {0, 0, 1}},
    };
    set_dimension(3);
    plots_section();
    for (const Case& c : cases) {
        contour();
        Values cut;
        cut.mark("ON");
        // The extra keyword moves the equation's two sides one place on, so 359 and 371 read them
        // from different positions.
        if (c.action == 371) cut.mark("SURFACE");
        cut.tree(tree_build::coordinate(c.coordinate), "x").mark("=").number(c.right);
        // The caption is the text of the whole clause, carried by the first value. It therefore
        // replaces "ON" here, and the text "x" given for the left side, also in the z case,
        // doesn't show in the title.
        cut.v[0].text = c.text;
        act(c.action, cut);
        PlotBase& base = *plot().plot_base;
        EXPECT_TRUE(base.oncutplane) << c.text;
        EXPECT_FALSE(base.fullgrid) << c.text;
        ASSERT_NE(base.cutplanetree, nullptr) << c.text;
        ASSERT_NE(base.cutplanenormal, nullptr) << c.text;
        for (int k = 1; k <= 3; ++k) {
            const Tree* component = base.cutplanenormal->leaf(k);
            // A zero component may be a realzero node or a constant 0. Only a realval node has its
            // val read, so both count as 0: for x - 1 the gradient is 1, 0, 0.
            double value = component->op == ops::realval ? component->val : 0;
            EXPECT_TRUE(component->op == ops::realval || component->op == ops::realzero) << c.text << " " << k;
            EXPECT_EQ(value, c.normal[k - 1]) << c.text << " " << k;
        }
        EXPECT_EQ(plot().titles[plot().titles.length()], BString(c.text));
        EXPECT_EQ(failure(301, Values().mark().mark()).message, "(no error)") << c.text;
    }
    // Different cuts keep plot bases of their own.
    EXPECT_NE(run.plot_list.at(1).plot_base, run.plot_list.at(2).plot_base);
}

// ---- through the parser ----

TEST_F(PlotActions, APlotsSectionReadByTheParser) {
    std::string path = scripts.write("main.pde",
                                     "PLOTS\n"
                                     "  FOR TIME = 0 BY 0.3 TO 1\n"
                                     "  SUMMARY REPORT(2*3) AS \"six\"\n"
                                     "  TABLE(1, 2) FILE = \"values.txt\" EXPORT ONLY(1, 2, 2)\n"
                                     "  CONTOUR(2) PNG(1200, 3) LOG\n"
                                     "END\n");
    ASSERT_TRUE(data.initialize(path.c_str()));
    data.boundaries = true;   // END's closing checks ask for a BOUNDARIES section
    PDEParser reader(data);
    pde_test::Failure f = failure_of([&] { reader.parse(); });
    // Every clause of the section is read.
    EXPECT_TRUE(f.message == "(no error)" || f.message.find("Reduce action 5 (end of the script)") != std::string::npos)
        << f.message;
    std::vector<double> got = times(1);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_NEAR(got[3], 0.9, 1e-12);
    // Without modes the SUMMARY stays in the plot list as plot 1, unlike in the eigenvalue test,
    // where the run takes it. The TABLE and the CONTOUR follow as 2 and 3.
    ASSERT_EQ(run.plot_list.count(), 3);
    EXPECT_EQ(run.plot_list.at(1).report_labels[1], BString("six"));
    Plot& table = run.plot_list.at(2);
    EXPECT_EQ(table.kind, plot_kind::table);
    EXPECT_EQ(table.functions.count(), 2);
    EXPECT_EQ(table.file_name, BString("values.txt"));
    // The script's ONLY(1, 2, 2) arrives as three entries for the plot and two critical times for
    // the run, the same split as when the clause is given in separate actions.
    EXPECT_EQ(table.export_only.length(), 3);
    EXPECT_EQ(run.critical.length(), 2);
    Plot& contour = run.plot_list.at(3);
    EXPECT_EQ(contour.graphic_size[graphic_format::png], 1200);
    EXPECT_EQ(contour.graphic_value[graphic_format::png], 3);
    EXPECT_EQ(contour.log_axes, 4);
}

}  // namespace
