// The names of a plot's output files, the FORMAT lines of its print files, the value
// text of its reports, the range rule of its levels and the layout of a summary page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "drawing/draw_list.h"
#include "drawing/fdrawing.h"
#include "language/expressions/tree_fixtures.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "support/capture.h"
#include "support/file_text.h"

namespace {

using test_support::TempFile;
using tree_test::real;

// The names are built from this run's folder and name, so a contour of section 3 prints to
// /jobs/heat.p03. A test that really writes a plot's own file has to point script_folder elsewhere
// first.
struct PlotFiles : testing::Test {
    PDEData run{nullptr, BString("heat"), BString("/jobs/"), 1, false};

    std::unique_ptr<Plot> plot(int kind = plot_kind::contour, int section = 3) {
        std::unique_ptr<Plot> p = make_plot(kind, &run);
        // The section number ends up in the output names, padded to two digits: 3 gives 03, and
        // 123 stays as it is.
        p->section_index = static_cast<int16_t>(section);
        return p;
    }
};

TEST_F(PlotFiles, OutputNamesFollowTheRunAndTheFileOption) {
    struct Case {
        const char* what;
        bool time_dependent;
        int modes, stage_count, stage, mode;
        bool monitor, merge;
        const char* file;
        // Without a FILE name, numbering 1 puts the section behind the extension, as in .p03, and
        // numbering 2 puts it in the stem, as in heat_12. The sequence shows up as _4 or _5 in the
        // time-dependent rows.
        int section, numbering, sequence;
        const char* extension;
        // Leaves out the sequence number: the merged row has sequence 4 and still gives heat.p03,
        // so all its prints share one name.
        bool no_suffix;
        const char* name;
    };
    // A FILE name keeps its own extension, and the sequence goes in front of it: temps.txt with
    // sequence 5 becomes temps_5.txt. A relative one is placed under the run's folder, an absolute
    // one is left as it is. Monitors put an m before the section number, as in .pm01 and _m01.
    const std::vector<Case> cases = {
        {"print file of the 4th drawing", true, 0, 0, 1, 0, false, false, "", 3, 1, 4, ".p", false, "/jobs/heat_4.p03"},
        {"merged print", true, 0, 0, 1, 0, false, true, "", 3, 1, 4, ".p", true, "/jobs/heat.p03"},
        {"mode 2 of a staged modes run", false, 3, 2, 1, 2, false, false, "", 3, 1, 1, ".p", false,
         "/jobs/heat_mode2_stage1.p03"},
        {"graphic base of a staged run", false, 0, 3, 3, 0, false, false, "", 12, 2, 1, "", false, "/jobs/heat_12_3"},
        {"FILE with a folder", true, 0, 0, 1, 0, false, false, "out/temps.txt", 3, 1, 5, ".p", false,
         "/jobs/out/temps_5.txt"},
        {"FILE from the root", false, 0, 0, 1, 0, false, false, "/abs/x.txt", 3, 1, 1, ".p", false, "/abs/x.txt"},
        {"monitor print", false, 0, 0, 1, 0, true, false, "", 1, 1, 1, ".p", false, "/jobs/heat.pm01"},
        {"monitor graphic", false, 0, 0, 1, 0, true, false, "", 1, 2, 1, "", false, "/jobs/heat_m01"},
        {"three-digit section", false, 0, 0, 1, 0, false, false, "", 123, 2, 1, "", false, "/jobs/heat_123"},
    };
    for (const Case& c : cases) {
        // The rows share one run, so each pass sets every one of these fields; otherwise a mode or
        // stage from an earlier row would show up in a later name.
        run.time_dependent = c.time_dependent;
        run.modes = c.modes;
        run.stage_count = c.stage_count;
        run.stage = c.stage;
        run.current_mode = c.mode;
        std::unique_ptr<Plot> p = plot(plot_kind::contour, c.section);
        p->is_monitor = c.monitor;
        p->merge = c.merge;
        p->file_name.assign_text(c.file, 0);
        p->print_file_name(c.extension, c.no_suffix, c.numbering, c.sequence);
        EXPECT_EQ(std::string(p->output_name.c_str()), c.name) << c.what;
    }
}

TEST_F(PlotFiles, AMergedPrintIsAppendedFromTheSecondPrintOn) {
    // mkdtemp writes the folder's real name over the X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char folder[] = "/tmp/plotfilesXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    run.script_folder.assign_concat(folder, "/");
    run.time_dependent = true;
    std::unique_ptr<Plot> p = plot();
    p->merge = true;
    for (int draw = 1; draw <= 2; ++draw) {
        p->draw_count = draw;
        // The file object lives for one pass only, so the first print is committed and released
        // before the second opens the same file.
        std::unique_ptr<OutputFile> file = p->get_print_file(draw);
        ASSERT_NE(file->stream(), nullptr);
        std::fprintf(file->stream(), "print %d\n", draw);
        EXPECT_TRUE(file->commit());
    }
    // Both lines in order show that the second print neither replaced the first nor went to a
    // numbered file.
    EXPECT_EQ(test_support::read_file(std::string(folder) + "/heat.p03"), "print 1\nprint 2\n");
    std::filesystem::remove_all(folder);
}

// One FORMAT line as print_point writes it, with the point (0.5, 0.25, 0).
std::string format_line(Plot& p, const char* format, std::vector<double> values, bool exterior = false) {
    DVector v;
    for (double x : values) v.push(x);
    TempFile file;
    DPoint3 at{0.5, 0.25, 0};
    // The 2.0 is what #d prints and the 3.0 what #t prints.
    p.print_point(file.get(), at, at, v, BString(format), 2.0, 3.0, p.format_loc, exterior);
    return file.text();
}

TEST_F(PlotFiles, FormatLinesLayOutTheValuesOfOnePoint) {
    struct Case {
        const char* format;
        std::vector<double> values;
        bool exterior;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"#x#b#1", {7}, false, "   0.5000000000\t  7.0000000000\n"},
        {"#R#I#E", {1, 2, 3}, false, "  1.0000000000  2.0000000000  3.0000000000\n"},
        {"#R#1#R#2#E", {1, 2, 3}, false, "  1.0000000000  2.0000000000  2.0000000000  2.0000000000\n"},
        {"#R#I,", {1, 2}, false, "  1.0000000000,  2.0000000000,\n"},
        {"#12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false, "  12.000000000\n"},
        {"#d#n#t", {}, false, "   2.0000000000\n   3.0000000000\n"},
        {"#1", {-4}, true, "{ exterior:  -4.0000000000 }\n"},
        {"#q:#k", {5}, false, "   0.2500000000:  5.0000000000k\n"},
    };
    std::unique_ptr<Plot> p = plot();
    for (const Case& c : cases) EXPECT_EQ(format_line(*p, c.format, c.values, c.exterior), c.line) << c.format;
}

TEST_F(PlotFiles, AFormatNamingAMissingValueIsAParseErrorAtTheFormat) {
    std::unique_ptr<Plot> p = plot();
    for (const char* format : {"#3", "#1 #", "#0", "#I"}) {
        try {
            format_line(*p, format, {1, 2});
            ADD_FAILURE() << format << " was printed";
        } catch (const RTException& e) {
            EXPECT_NE(std::string(e.what()).find("Illegal Argument Index"), std::string::npos) << format;
        }
    }
}

TEST_F(PlotFiles, ThePrototypeLineNamesTheFieldsOfTheFormat) {
    std::unique_ptr<Plot> p = plot(plot_kind::history);
    p->function_labels.push(BString("temp"));
    p->at_exprs.push(real(0));
    p->at_points.push(DPoint3{0.5, 0.25, 0});
    TempFile file;
    // Each code yields its field's name where print_point would yield a number. The history's
    // label carries its point, (0.5,0.25), and #b stays a real tab so that the titles line up with
    // the columns.
    p->print_prototype(file.get(), BString("#x#d#b#1"), p->format_loc, 0);
    EXPECT_EQ(file.text(), "<X> <Dist> \t<temp(0.5,0.25)> \n");
    TempFile beyond;
    // There is only one function label, so #2 names no field and throws, as a missing value does
    // in a data line.
    EXPECT_THROW(p->print_prototype(beyond.get(), BString("#2"), p->format_loc, 0), RTException);
}

TEST_F(PlotFiles, TheHeaderBlockNamesTheRunAndTheOutputs) {
    std::unique_ptr<Plot> p = plot();
    p->function_labels.push(BString("temp"));
    p->function_labels.push(BString("u+v"));
    run.stage_count = 2;
    run.stage = 2;
    TempFile file;
    p->print_header(file.get(), 0);
    std::string text = file.text();
    EXPECT_EQ(text.substr(0, 2), "{\n");
    // The label u+v is quoted because it is not a plain name, while temp stands bare. The search
    // leaves open what is written between the opening brace and the File line.
    EXPECT_NE(text.find("\nFile: /jobs/heat.pde\nTitle: \nOutput: temp, \"u+v\"\n Stage 2\n}\n"), std::string::npos)
        << text;
    p->no_header = true;
    TempFile none;
    p->print_header(none.get(), 0);
    EXPECT_EQ(none.text(), "");
}

TEST_F(PlotFiles, ReportValuesHaveTheRunsDigitsWithTheirTrailingZeros) {
    Evaluator e;
    BString text;
    struct Case {
        int digits;
        double value;
        const char* text;
    };
    // The text takes digits + 1 characters, the first being the sign or a blank: with 8 digits 4/3
    // fills 9 places, with 4 digits -2.5 becomes -2.50 in 5.
    for (const Case& c : std::vector<Case>{{8, 4.0 / 3, " 1.333333"}, {8, 1, " 1.000000"}, {4, -2.5, "-2.50"}}) {
        run.digits = c.digits;
        Tree* tree = real(c.value);
        run.format_value(text, tree, e);
        EXPECT_EQ(std::string(text.c_str()), c.text) << c.value;
        // The tree remains the caller's after format_value, so each pass frees its own.
        Free_Tree(&tree);
    }
}

TEST_F(PlotFiles, TheRangerWidensANarrowRangeAndKeepsAZeroOne) {
    std::unique_ptr<Plot> p = plot();
    PlotRange constant;
    constant.data_min = constant.data_max = 5;
    // A constant field needs just 2 levels instead of the 20 asked for. The range is opened by
    // 0.00005 of the value on each side: 5 × 0.00005 = 0.00025, giving 4.99975 to 5.00025.
    EXPECT_EQ(p->ranger(constant, 20), 2);
    EXPECT_DOUBLE_EQ(constant.low, 4.99975);
    EXPECT_DOUBLE_EQ(constant.high, 5.00025);
    PlotRange zero;
    // Widening in proportion to the value does nothing at zero, so the range stays 0 to 0 and the
    // level count is returned as asked.
    EXPECT_EQ(p->ranger(zero, 20), 20);
    EXPECT_EQ(zero.low, 0);
    EXPECT_EQ(zero.high, 0);
    PlotRange logged;
    logged.data_min = 1e-6;
    logged.data_max = 1000;
    p->log_axes = log_axes::kZ;
    // On a log axis the limit is the number of decades kept below the maximum: 1000 / 10^3 = 1
    // replaces the data minimum of 1e-6.
    p->log_limit = 3;
    p->ranger(logged, 10);
    EXPECT_DOUBLE_EQ(logged.low, 1);
    PlotRange fixed;
    // No range_lo was given to this plot, so its low end comes back as the kNoLower marker, and
    // the level count is unchanged.
    p->fixed_range = true;
    EXPECT_EQ(p->ranger(fixed, 7), 7);
    EXPECT_EQ(fixed.low, PlotRange::kNoLower);
}

}  // namespace
