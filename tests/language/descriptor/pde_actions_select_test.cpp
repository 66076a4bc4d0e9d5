// SELECT sections, DEBUG and PRINT lists, BATCH lists and BOUNDARIES IMPORT read from
// descriptor files by the parser, against a run that records what its link is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_grammar.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"

namespace {

using pde_test::failure_of;

// Descriptor text is written to a scratch main.pde, parsed, and checked through what the parse
// leaves behind. LinkedRun stands in for the run: it keeps the selectors and lists the parser
// fills and records the calls made on its link, while SelectParse owns the scratch folder, that
// run and the parser data. Several tests end their text with the unknown item NOSUCH, so the
// expected fault shows how far the parse got, and the items before it are then read from the run.
// The run lives for a whole test, so a second parse in one test adds to the earlier records unless
// they are reset. The last test runs reduce actions directly, with no text.
struct DebugEntry {
    std::string name;
    int first;
    int second;
    bool operator==(const DebugEntry&) const = default;
};

// Being both the run and its own link, it returns itself from run_link. The selectors and the name
// list are handed out by reference, so what is written through them is what the tests read.
class LinkedRun : public pde_test::FakeRun, public RunLink {
public:
    LinkedRun() { names_list.create(0, 0); }
    RunLink* run_link() override { return this; }
    RunSelectors& selectors() override { return select; }
    void add_debug_switch(const char* name, int first, int second) override {
        debug.push_back({name, first, second});
    }
    // The axis indexes a five-element array without a check, so it must be 0 to 4; ALIAS(T)
    // arrives as 4.
    void set_axis_name(int axis, const char* text) override { axes[axis] = text; }
    void named_font(const char* name) override { font = name; }
    void batch_begin() override { ++batch_starts; }
    BStringVector& batch_names() override { return names_list; }
    void set_batch_delay(int seconds) override { delay = seconds; }
    void set_batch_list() override { batch_list = true; }
    // Records the question before answering with go_on. True lets the parse go on without the
    // file; false ends it with the question's text as the failure.
    bool continue_without(const char* message) override {
        questions.push_back(message);
        return go_on;
    }
    BString job_folder() const override { return folder.c_str(); }
    void warning(const char* title, const char* message) override {
        warnings.push_back(std::string(title) + ": " + message);
    }
    // Shares the warnings list but drops the title, whereas warning stores "title: message".
    void message(const char* title, const char* text) override { warnings.push_back(text); }
    // A model is read when its file is there.
    bool read_obj(const BString& path, const TextLoc&) override {
        // The path is recorded before the file is looked for, so failed attempts show in the list
        // too.
        obj_reads.push_back(path.c_str());
        return std::filesystem::is_regular_file(path.c_str());
    }

    RunSelectors select;
    std::vector<DebugEntry> debug;
    std::string axes[5];
    std::string font;
    int batch_starts = 0;
    BStringVector names_list;
    int delay = 0;
    bool batch_list = false;
    bool go_on = true;
    std::vector<std::string> questions;
    std::vector<std::string> warnings;
    std::vector<std::string> obj_reads;
};

struct SelectParse : testing::Test {
    pde_test::ScriptFolder scripts;
    // Must stay declared ahead of data, whose initializer takes its address; members are built in
    // declaration order.
    LinkedRun run;
    PDEParserData data{&run};

    SelectParse() {
        run.folder = scripts.path();
        data.values.grow(4);
    }
    // Parses the text as main.pde; what the parse raised. The trees a failed parse
    // leaves on the value stack are freed, as the run's parse stage frees them.
    pde_test::Failure parse(const std::string& text) {
        // Each call writes main.pde again and builds a new parser over the same data and run.
        std::string path = scripts.write("main.pde", text);
        if (!data.initialize(path.c_str())) return {"cannot open"};
        PDEParser parser(data);
        return failure_of([&] {
            pde_test::parse_freeing(parser, data);
        });
    }
};

TEST_F(SelectParse, ItemsOfASelectSectionActInTheirOrder) {
    auto failure = parse(
        "SELECT\n"
        "  DEBUG(FORMULAS=2, GRID[(3,5), (7,9)], TREES)\n"
        "  PRINT(MATRIX15, MESH)\n"
        "  BOLD ITALIC BOLD OFF\n"
        "  REGRID OFF, ICCG OFF\n"
        "  FONT \"Courier\"\n"
        "  ALIAS(T) \"tau\" ALIAS(W) \"w\" ALIGN_MESH\n"
        "  NOSUCH\n"
        "END\n");
    EXPECT_EQ(failure.message, "Undefined SELECTOR");
    EXPECT_EQ(failure.line, 8);
    EXPECT_EQ(failure.column, 3);
    EXPECT_EQ(run.axes[4], "tau");
    EXPECT_TRUE(run.select.align_mesh);
    // A plain value goes in second with first 0, so FORMULAS=2 gives {0, 2}; a bare TREES counts
    // as 1; each pair in the GRID list makes an entry of its own, in the order written.
    const std::vector<DebugEntry> debug = {{"FORMULAS", 0, 2}, {"GRID", 3, 5}, {"GRID", 7, 9}, {"TREES", 0, 1}};
    EXPECT_EQ(run.debug, debug);
    EXPECT_EQ(run.select.debug.formulas7, 2);
    EXPECT_EQ(run.select.debug.trees4, 1);
    EXPECT_TRUE(run.select.print_matrix && run.select.print_grid);
    // MATRIX15 leaves 16 here, not 15.
    EXPECT_EQ(run.select.print_digits, 16);
    // BOLD OFF takes away only the bold set earlier on the line, so italic remains.
    EXPECT_EQ(run.select.font_style, SelectorValues::kItalic);
    EXPECT_EQ(run.select.initgridlimit, 0);
    // The preconditioner is checked only after this call, which applies what the section recorded.
    run.select.apply_recorded();
    EXPECT_EQ(run.select.strategy.Precon, Preconditioner::BInv);
    EXPECT_EQ(run.font, "Courier");
}

// The run's default view: the last VIEWPOINT or VIEWANGLE wins; angles are degrees
// unless marked RADIANS.
TEST_F(SelectParse, ViewItemsSetTheRunsDefaultView) {
    struct Case {
        const char* item;
        int form;
        double eye_x, eye_y, distance, azimuth, elevation;
    };
    // With two arguments VIEWANGLE takes azimuth and elevation and keeps the default distance;
    // with three the distance comes first. RADIANS converts angles only: 0.5 becomes about 28.65
    // degrees, while the 1 marked RADIANS in the last case is an eye position and stays 1.
    const Case cases[] = {
        {"VIEWPOINT(1, 2, 30)", PlotView::eye_in_plane, 1, 2, PlotView::kDefaultDistance, 0, 30},
        {"VIEWANGLE(30, 60)", PlotView::angles, 0, 0, PlotView::kDefaultDistance, 30, 60},
        {"VIEWANGLE(5, 0.5 RADIANS, 10)", PlotView::angles, 0, 0, 5, 0.5 * 57.29577951308232, 10},
        {"VIEWPOINT(1 RADIANS, -4, 0.25 RADIANS)", PlotView::eye_in_plane, 1, -4, PlotView::kDefaultDistance, 0,
         0.25 * 57.29577951308232},
    };
    for (const Case& c : cases) {
        // One run serves all the cases, so the view is reset lest values from the case before
        // remain.
        run.select.default_view = PlotView{};
        auto failure = parse(std::string("SELECT\n  NGRID=5 ") + c.item + " ALIGN_MESH\nNOSUCH\n");
        EXPECT_EQ(failure.message, "Undefined SELECTOR") << c.item;
        const PlotView& view = run.select.default_view;
        EXPECT_EQ(view.form, c.form) << c.item;
        EXPECT_DOUBLE_EQ(view.eye_x, c.eye_x) << c.item;
        EXPECT_DOUBLE_EQ(view.eye_y, c.eye_y) << c.item;
        EXPECT_DOUBLE_EQ(view.distance, c.distance) << c.item;
        EXPECT_DOUBLE_EQ(view.azimuth, c.azimuth) << c.item;
        EXPECT_DOUBLE_EQ(view.elevation, c.elevation) << c.item;
    }
    // 1e308*10 overflows a double to infinity, which is refused at the item's own column, not at
    // the argument.
    auto failure = parse("SELECT\n  VIEWANGLE(1e308*10, 10)\n");
    EXPECT_EQ(failure.message, "VIEWANGLE: value out of range");
    EXPECT_EQ(failure.line, 2);
    EXPECT_EQ(failure.column, 3);
}

TEST_F(SelectParse, InitialSelectIgnoresOnOffItems) {
    auto failure = parse("INITIAL SELECT\n  NONLINEAR\n  NOSUCH OFF\nSELECT\n  CUBIC\n  NOSUCH\n");
    EXPECT_EQ(failure.message, "Undefined SELECTOR");
    EXPECT_EQ(failure.line, 6);
    EXPECT_EQ(run.select.implied.length(), 0);
    EXPECT_EQ(run.select.order, 3);
}

TEST_F(SelectParse, AQuotedTextForAnotherSelectorIsRefusedAtIt) {
    auto failure = parse("SELECT\n  NGRID \"fine\"\n");
    EXPECT_EQ(failure.message, "BAD SELECT ITEM");
    // Column 3 is where NGRID starts; the quoted text begins at column 9.
    EXPECT_EQ(failure.line, 2);
    EXPECT_EQ(failure.column, 3);
}

TEST_F(SelectParse, ABatchListTakesTheScriptsThatOpen) {
    scripts.write("a.pde", "");
    scripts.write("sub/b.pde", "");
    // The extension given is replaced by .pde, so "a.txt" finds a.pde, and the backslash in
    // 'sub\b' becomes a forward slash. No c.pde exists, so it is asked about and left out of the
    // list.
    auto failure = parse("BATCH \"a.txt\" 'sub\\b' \"c\"\nEND\n");
    EXPECT_EQ(failure.message, "(no error)");
    EXPECT_TRUE(run.batch_list);
    EXPECT_EQ(run.batch_starts, 1);
    // The names are counted from 1, so the two entries are at 1 and 2.
    ASSERT_EQ(run.names_list.length(), 2);
    EXPECT_EQ(std::string(run.names_list[1].c_str()), scripts.path() + "a.pde");
    EXPECT_EQ(std::string(run.names_list[2].c_str()), scripts.path() + "sub/b.pde");
    EXPECT_EQ(run.questions, std::vector<std::string>{"Missing File:\nc.pde"});
}

TEST_F(SelectParse, AMissingBatchScriptCanEndTheParse) {
    run.go_on = false;
    // With a.pde present, "c" is the only name that can raise the question.
    scripts.write("a.pde", "");
    auto failure = parse("BATCH\n  \"a\", \"c\"\nEND\n");
    EXPECT_EQ(failure.message, "Missing File:\nc.pde");
    EXPECT_EQ(failure.line, 2);
    EXPECT_EQ(parse("BATCH\n  name\n").message, "Batch file name must be a string");
}

TEST_F(SelectParse, AnObjModelIsReadAsWrittenThenBesideTheDescriptor) {
    const std::string beside = scripts.path() + "part.obj";
    parse("BOUNDARIES IMPORT OBJ \"part.obj\"\n");
    // The name is tried as written, relative to the working directory, then in the descriptor's
    // folder. Both attempts appear only if the working directory has no part.obj of its own.
    EXPECT_EQ(run.obj_reads, (std::vector<std::string>{"part.obj", beside}));
    EXPECT_EQ(run.warnings, std::vector<std::string>{"Read Error: Error reading OBJ file : part.obj"});
    EXPECT_FALSE(run.select.automesh);
    EXPECT_EQ(run.select.reject_facelink, 1);

    // The records are cleared so that the second parse is judged alone. reject_facelink is left at
    // 1 from the failed read, so the 0 below shows that a successful read sets it back.
    run.obj_reads.clear();
    run.warnings.clear();
    scripts.write("part.obj", "v 0 0 0\n");
    parse("BOUNDARIES IMPORT OBJ \"part.obj\"\n");
    EXPECT_EQ(run.obj_reads, (std::vector<std::string>{"part.obj", beside}));
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_EQ(run.select.reject_facelink, 0);
}

// Items whose values are numbers, run as their reductions are (the value actions of
// the expression grammar come separately).
TEST_F(SelectParse, NumericItemsAndTheBatchDelay) {
    PDEParser parser(data);
    const PDEActionTable& actions = PDEActionTable::program();
    // Lays out the values as a reduction of two symbols finds them: v[0] is the result's slot,
    // v[1] the selector name and v[2] its number, hence the count of 2.
    auto item = [&](int action, const char* name, double x) {
        PDEValue v[3];
        v[1].text = name;
        v[1].kind = pde_terminal::identifier;
        v[2].kind = pde_terminal::real;
        v[2].number = x;
        actions.run(parser, action, v, 2);
    };
    // No SELECT heading is parsed here, so the section is set by hand before action 27 runs.
    data.section = pde_section::select;
    item(27, "NGRID", 20.7);
    // The fraction is cut off, not rounded: 20.7 gives 20.
    EXPECT_EQ(run.select.ngrid, 20);
    // Of the error limits, which are definitions, only ERRLIM may be written without "=".
    EXPECT_EQ(failure_of([&] { item(27, "XERRLIM", 1e-4); }).message, "Undefined Selector: XERRLIM\n");
    EXPECT_EQ(run.select.xerrlim, -1);
    // 2e9 would still fit a 32-bit int, so the limit on NGRID is lower than that. A refused value
    // leaves the earlier 20 in place.
    EXPECT_EQ(failure_of([&] { item(27, "NGRID", 2e9); }).message, "NGRID: value out of range");
    EXPECT_EQ(run.select.ngrid, 20);

    struct Case {
        double x;
        int seconds;
    };
    // Delays below one second are raised to 1 and fractions are dropped, so -5 gives 1 and 2.9
    // gives 2. A full 86400 is accepted, but 1e7 is refused rather than clamped.
    const Case cases[] = {{0, 1}, {-5, 1}, {2.9, 2}, {86400, 86400}};
    for (const Case& c : cases) {
        item(11, "DELAY", c.x);
        EXPECT_EQ(run.delay, c.seconds) << c.x;
        EXPECT_EQ(run.select.batch_delay, c.seconds) << c.x;
    }
    EXPECT_EQ(failure_of([&] { item(11, "DELAY", 1e7); }).message, "DELAY: value out of range");
}

}  // namespace
