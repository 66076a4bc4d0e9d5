/*
 * Tests that build plots on a bare run context, mostly through make_plot, and read their members
 * back without drawing anything. One group follows a plot from the run's settings into its own
 * fields, then through replicate into the copies made for other modes. Another covers what
 * surrounds the plots: the shared base, the list they are pushed on, the size of a history's value
 * store, and the keyword and kind tables. Run settings must be in place before make_plot is
 * called, because that is when a plot picks up its defaults.
 */
#include "output/plots/plot.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "baselib/runtime/exception_categories.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/palette.h"
#include "language/expressions/tree_fixtures.h"
#include "output/transfer/data_export.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/pde_data.h"

namespace {

using tree_test::real;

// Gives the class of the object behind the reference, not of the reference, so a contour plot
// passed as Plot reads "ContourPlot". This needs Plot to be polymorphic. The demangler allocates
// its result with malloc, hence std::free. A failed call returns null, which becomes an empty
// text, and freeing null does nothing.
std::string class_of(const Plot& plot) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(plot).name(), nullptr, nullptr, &status);
    std::string text = name ? name : "";
    std::free(name);
    return text;
}

// gtest constructs the fixture anew for each test, so selectors changed on the run in one test do
// not reach the next.
struct PlotRun : testing::Test {
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
};

TEST_F(PlotRun, EveryKindWithAClassIsMadeAsThatClass) {
    // Runs one past kLastKind, so a number beyond the last kind is tried along with the gaps
    // inside the range.
    for (int kind = 0; kind <= plot_kind::kLastKind + 1; ++kind) {
        if (!plot_kind::has_class(kind)) {
            try {
                make_plot(kind, &run);
                // ADD_FAILURE records the failure without throwing, so the catch below does not
                // swallow it and the remaining kinds are still tried.
                ADD_FAILURE() << "kind " << kind << " made a plot";
            } catch (const RTException& e) {
                EXPECT_NE(std::string(e.what()).find("Unknown plot kind in Plot::replicate"), std::string::npos) << kind;
                EXPECT_EQ(e.category(), stop_exec) << kind;
            }
            continue;
        }
        std::unique_ptr<Plot> plot = make_plot(kind, &run);
        EXPECT_EQ(class_of(*plot), plot_kind::kKinds[kind].class_name) << kind;
        EXPECT_EQ(plot->kind, kind);
        EXPECT_EQ(plot->run, &run);
        // Every kind with a class is copied per mode as that class, the 3D mesh scene too.
        std::unique_ptr<Plot> copy = plot->replicate(2);
        EXPECT_EQ(class_of(*copy), plot_kind::kKinds[kind].class_name) << kind;
        EXPECT_EQ(copy->kind, kind);
        EXPECT_EQ(copy->mode, 2);
    }
}

TEST_F(PlotRun, ANewPlotTakesTheRunsPlotDefaults) {
    // A reference, not a copy: the assignments further down change the run itself.
    PlotSelectors& select = run.plot_select;
    std::unique_ptr<Plot> plain = make_plot(plot_kind::contour, &run);
    EXPECT_EQ(plain->flux_spacing, 1);
    EXPECT_EQ(plain->version, 8);
    EXPECT_EQ(plain->contour_count, 32);
    EXPECT_EQ(plain->log_limit, 15);
    EXPECT_TRUE(plain->show_minmax);
    EXPECT_FALSE(plain->no_tips || plain->no_tags || plain->painted || plain->merge);
    EXPECT_EQ(plain->mode, 0);
    EXPECT_EQ(plain->source, nullptr);
    EXPECT_EQ(plain->style.size1, 35);
    EXPECT_EQ(plain->style.size2, 45);
    EXPECT_EQ(plain->style.width1, 2.5);
    EXPECT_EQ(plain->style.width2, 4);
    EXPECT_EQ(plain->style.spectral, 1);
    // The low end starts above the high end, so the range holds no value yet.
    EXPECT_EQ(plain->range.low, 1e300);
    EXPECT_EQ(plain->range.high, -1e300);
    EXPECT_EQ(plain->range3.low, 0);

    select.contours = 20;
    select.log_limit = 4;
    select.pen_width = 3;
    select.no_tips = select.no_tags = select.painted = select.print_merge = true;
    select.show_minmax = false;
    select.thermal_colors = false;
    select.font_style = 6;
    run.plot_font = 2;
    // Made after the selectors changed, so it shows that the settings are read at each make_plot
    // call and not once per run.
    std::unique_ptr<Plot> chosen = make_plot(plot_kind::elevation, &run);
    EXPECT_EQ(chosen->contour_count, 20);
    EXPECT_EQ(chosen->log_limit, 4);
    EXPECT_EQ(chosen->pen_width, 3);
    EXPECT_TRUE(chosen->no_tips && chosen->no_tags && chosen->painted && chosen->merge);
    EXPECT_FALSE(chosen->show_minmax);
    EXPECT_EQ(chosen->style.spectral, 0);
    // The font index comes from run.plot_font, while the font style next to it comes from the
    // selectors.
    EXPECT_EQ(chosen->style.font, 2);
    EXPECT_EQ(chosen->style.font_style, 6);
}

TEST_F(PlotRun, ThePlotsDrawingStyleIsMadeFromItsSettings) {
    const Palette& palette = process_palette();
    struct Case {
        bool thermal;     // SELECT SPECTRAL_COLORS
        int family;       // SERIF 1, SANSERIF 0
        int font;         // the FONT index
        int bits;         // BOLD 4, ITALIC 2
        int kind;         // MONO or GRAY 1, BLACK 2
        int mode;         // 5 for line and mesh plots
        // The values expected back from plot_style. A font index other than 0 decides the face
        // over the family: the third row has family 1 and font 2 and gets face 2, while the second
        // has family 1 and font 0 and gets face 1.
        int face, count, axis_colour;
    };
    const Case cases[] = {
        {true, 0, 0, 0, 0, 3, 0, 127, palette.black},
        {false, 1, 0, 4, 1, 5, 1, 32, palette.black},
        {false, 1, 2, 6, 2, 6, 2, 2, 0},   // two grays keep the colours unset
    };
    for (const Case& c : cases) {
        run.plot_select.thermal_colors = c.thermal;
        run.plot_select.font_family = c.family;
        run.plot_select.font_style = c.bits;
        run.plot_font = c.font;
        std::unique_ptr<Plot> plot = make_plot(plot_kind::contour, &run);
        // Palette kind, mode and size are set on the finished plot's style, after make_plot has
        // filled it from the selectors.
        plot->style.palette_kind = static_cast<uint8_t>(c.kind);
        plot->style.set_mode(c.mode);
        plot->style.size2 = 0.5;   // below 1: the default
        PlotStyle style = plot->style.plot_style();
        EXPECT_EQ(style.spectral, c.thermal ? 1 : 0);
        EXPECT_EQ(style.palette_kind, c.kind);
        EXPECT_EQ(style.face, c.face) << c.family << " " << c.font;
        EXPECT_EQ(style.weight, c.bits);
        EXPECT_EQ(style.colour_count, c.count);
        EXPECT_EQ(style.axis_colour, c.axis_colour);
        // Mode 6 is handed on as 3, while 3 and 5 pass through unchanged.
        EXPECT_EQ(style.mode, c.mode == 6 ? 3 : c.mode);
        EXPECT_TRUE(style.size1 == 35 && style.size2 == 45 && style.width1 == 2.5f && style.width2 == 4);
    }
}

TEST_F(PlotRun, AModeCopyKeepsTheDescriptorsSettingsButNotTheDrawingOnes) {
    // Declared before the plot so that it is destroyed after it; the plot and its copy only point
    // at a base pushed on this list.
    PlotBaseList bases;
    std::unique_ptr<Plot> plot = make_plot(plot_kind::contour, &run);
    plot->plot_base = PlotBase::push(bases, nullptr);
    plot->mode = 1;
    plot->file_name = "field.txt";
    plot->format = "#x#y";
    plot->has_format = plot->print = true;
    plot->titles.push_text("u");
    plot->titles.push_text("ON REGION 1");
    plot->range_lo = real(-1);
    plot->range_hi = real(1);
    plot->report_labels.push_text("a, b");
    plot->report_exprs.push();
    plot->report_exprs[1].push(real(2));
    plot->functions.push(real(3));
    plot->function_labels.push_text("u");
    plot->graphic_size[graphic_format::png] = 1200;
    plot->graphic_value[graphic_format::png] = 3;
    plot->log_axes = 4;
    plot->level_list.push(0.5);
    // The settings from here to the end of the block are the ones the copy is expected to drop.
    // They get values other than their defaults so that a wrongly copied one would show.
    plot->label_nodes = plot->no_lines = true;
    plot->pen_width = 7;
    plot->field_line_count = 12;

    std::unique_ptr<Plot> copy = plot->replicate(3);
    EXPECT_EQ(class_of(*copy), "ContourPlot");
    EXPECT_EQ(copy->mode, 3);
    EXPECT_EQ(copy->source, plot.get());
    // The base is shared by address, unlike the expression trees below, which are duplicated.
    EXPECT_EQ(copy->plot_base, plot->plot_base);
    EXPECT_EQ(copy->file_name, "field.txt");
    EXPECT_EQ(copy->format, "#x#y");
    EXPECT_TRUE(copy->has_format && copy->print);
    ASSERT_EQ(copy->titles.length(), 2);
    EXPECT_EQ(copy->titles[2], "ON REGION 1");
    ASSERT_TRUE(copy->range_lo && copy->range_hi);
    // Different addresses but equal trees prove a deep copy. With a shared tree, both plots would
    // free the same nodes.
    EXPECT_NE(copy->range_lo, plot->range_lo);
    EXPECT_TRUE(Tree::same_tree(copy->range_lo, plot->range_lo));
    EXPECT_EQ(copy->report_labels[1], "a, b");
    ASSERT_EQ(copy->report_exprs.count(), 1);
    EXPECT_NE(copy->report_exprs[1][1], plot->report_exprs[1][1]);
    ASSERT_EQ(copy->functions.count(), 1);
    EXPECT_NE(copy->functions[1], plot->functions[1]);
    EXPECT_EQ(copy->graphic_size[graphic_format::png], 1200);
    EXPECT_EQ(copy->graphic_value[graphic_format::png], 3);
    EXPECT_EQ(copy->log_axes, 4);
    EXPECT_EQ(copy->level_list.length(), 1);
    // The plot analysis and the drawing set these again for every listed plot.
    EXPECT_FALSE(copy->label_nodes || copy->no_lines);
    EXPECT_EQ(copy->pen_width, 0);
    EXPECT_EQ(copy->field_line_count, 0);
    // The copy owns its trees: the original goes first and the copy frees its own.
    plot.reset();
    // The original is gone by now, so copy->source must no longer be followed; only the copy's own
    // members are read.
    EXPECT_EQ(copy->functions.count(), 1);
}

TEST_F(PlotRun, FourModesListFourContoursOnOneBase) {
    run.modes = 4;
    PlotList list;
    PlotBaseList bases;
    std::unique_ptr<Plot> statement = make_plot(plot_kind::contour, &run);
    statement->plot_base = PlotBase::push(bases, nullptr);
    statement->mode = 1;
    // Taken before the move, which leaves statement empty. The plot itself stays where it is, so
    // the address still serves for replicate and for the comparisons below.
    Plot* first = statement.get();
    Plot::push(list, std::move(statement));
    // The statement's own plot stands for mode 1, so copies are made for modes 2 to 4 only, giving
    // 1 + 3 = 4 entries in mode order.
    for (int mode = 2; mode <= run.modes; ++mode) Plot::push(list, first->replicate(mode));
    ASSERT_EQ(list.count(), 4);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(list.at(n).mode, n);
        EXPECT_EQ(list.at(n).plot_base, first->plot_base);
        // A null source marks the plot of the statement itself; each copy points back to it.
        EXPECT_EQ(list.at(n).source, n == 1 ? nullptr : first);
    }
    EXPECT_THROW(make_plot(plot_kind::unused, &run), RTException);
}

TEST_F(PlotRun, AHistoryStoreHasAtLeastOneRowAndColumn) {
    struct Case {
        int rows, columns, kept_rows, kept_columns;
    };
    // Each dimension is raised to 1 on its own: 0 rows by 4 columns is kept as 1 by 4, and 1 by 0
    // as 1 by 1.
    const Case cases[] = {{2, 3, 2, 3}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 4, 1, 4}};
    for (const Case& c : cases) {
        HistoryPlot history(plot_kind::history, &run);
        history.size_values(c.rows, c.columns);
        // An ASSERT, because the loop below indexes the rows from 1 up to the expected count.
        ASSERT_EQ(history.values.length(), c.kept_rows) << c.rows;
        for (int f = 1; f <= c.kept_rows; ++f) EXPECT_EQ(history.values[f].length(), c.kept_columns);
        EXPECT_EQ(history.curve_integrals[1].length(), c.kept_columns);
        EXPECT_EQ(history.abscissa_kind, 'X');
        // The float literal widened to double is a slightly different number from the double
        // -1e37, so the cast has to stay for the exact comparison.
        EXPECT_EQ(history.after, static_cast<double>(-1e37f));
    }
}

TEST(PlotKeywords, AxisKeywordsSetTheLogBitsOfTheKind) {
    struct Case {
        const char* keyword;
        int kind;
        int bits;
    };
    // In the three-part keywords each LOG adds its axis bit, 1, 2 or 4 in order, so LOGLINLOG is 1
    // + 4 = 5. A lone LOG takes the value axis of the kind: bit 2 for an elevation or history, bit
    // 4 for a contour. Case does not matter, and a word that merely begins with LOG gives -1.
    const Case cases[] = {
        {"LOG", plot_kind::elevation, 2},   {"LOG", plot_kind::contour, 4},     {"log", plot_kind::history, 2},
        {"LINLOG", plot_kind::surface, 4},  {"LOGLOG", plot_kind::elevation, 7}, {"LOGLOG", plot_kind::contour, 7},
        {"LINLIN", plot_kind::contour, 0},  {"LOGLINLIN", plot_kind::contour, 1}, {"LINLOGLIN", plot_kind::contour, 2},
        {"LOGLOGLIN", plot_kind::contour, 3}, {"LINLINLOG", plot_kind::contour, 4}, {"LOGLINLOG", plot_kind::contour, 5},
        {"LINLOGLOG", plot_kind::contour, 6}, {"LOGLOGLOG", plot_kind::contour, 7}, {"LOGARITHM", plot_kind::contour, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(log_axes::bits_for(c.keyword, c.kind), c.bits) << c.keyword << " " << c.kind;
}

TEST(PlotKeywords, GraphicFormatsNameTheirPairs) {
    struct Case {
        const char* name;
        int format;
    };
    // Case is ignored, JPG and JPEG lead to the same format, and a name outside the table gives
    // -1.
    const Case cases[] = {{"PNG", graphic_format::png}, {"png", graphic_format::png}, {"SVG", graphic_format::svg},
                          {"JPG", graphic_format::jpeg}, {"Jpeg", graphic_format::jpeg}, {"EMF", graphic_format::emf},
                          {"EPS", graphic_format::eps}, {"GIF", -1}, {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(graphic_format::find(c.name), c.format) << c.name;
}

TEST(PlotKeywords, TheFileExportsAreTheKinds13To18) {
    for (int kind = 0; kind <= plot_kind::kLastKind; ++kind) {
        EXPECT_EQ(plot_kind::is_file_export(kind), kind >= 13 && kind <= 18) << kind;
        // Kind 19 is the one that counts as an export but not as a file export.
        EXPECT_EQ(plot_kind::is_export(kind), kind >= 13 && kind <= 19) << kind;
        // The table is indexed directly by kind number, here and in the class name check above, so
        // its entries must stay in numeric order.
        EXPECT_EQ(plot_kind::kKinds[kind].kind, kind);
    }
}

}  // namespace
