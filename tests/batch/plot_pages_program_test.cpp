// The pages of plots through the real Calydor8n: titles, footers, graphic file names and
// page sizes, read back from the EPS pages by ghostscript and from the plot file by an
// independent decoder of its records (plot_file_decoder.py).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/plate_descriptor.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::checked_output;
using test_support::Outcome;
using test_support::page_text;
using test_support::read_file;
using test_support::tool_present;
using test_support::unit_square;

// The decoder's walk of a plot file: one line per header, group, record and list.
std::string decoded(const std::string& plot_file) {
    return checked_output(test_support::system_python() + " " PLOT_FILE_DECODER " " + plot_file + " 2>&1");
}

// The decoded line that starts with the prefix, empty when there is none.
std::string line_starting(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

// Whether a line of the page ends with the text after a blank: the legend stands at
// the page's right edge, so its header lines end the text lines ghostscript reads.
bool ends_a_line(const std::string& page, const std::string& text) {
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(" \r") + 1);
        if (line.size() > text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0 &&
            line[line.size() - text.size() - 1] == ' ')
            return true;
    }
    return false;
}

// The number after the first match of the label on the page, NaN when it is absent.
double number_after(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

class PlotPagesProgram : public test_support::PlateProgram {
protected:
    std::string plot_records(const std::string& name = "plate") { return decoded(output(name + ".pg8")); }
};

// Every plot names the plotted quantity: its expression's text (the first coordinate
// of a GRID) heads the legend and is the record's title; AS replaces it, and a
// qualifier's caption follows it.
TEST_F(PlotPagesProgram, EveryKindIsTitledByItsExpression) {
    struct Case {
        const char* statement;
        int kind;
        const char* title;
        const char* legend;   // in the label list's texts
    };
    const Case cases[] = {
        {"CONTOUR(u)", 6, "u", " texts u | max"},
        {"SURFACE(u)", 7, "u", " texts u | viewpoint("},
        {"VECTOR(grad(u))", 8, "grad(u)", " texts grad(u) | max"},
        {"GRID(x, y)", 3, "x", " texts x"},
        {"ELEVATION(u) FROM (0,0.5) TO (1,0.5)", 1, "u", " | u | FROM (0,0.5) TO (1,0.5) | "},
        {"CONTOUR(u) AS \"heat\"", 6, "heat", " texts heat | max"},
        {"CONTOUR(u) ZOOM(0,0,0.5)", 6, "u", " texts u | ZOOM(0,0,0.5) | max"},
    };
    std::string plots = "PLOTS\n";
    for (const Case& c : cases) plots += std::string("  ") + c.statement + " EPS\n";
    Outcome outcome = run(unit_square("", plots));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string records = plot_records();
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        const std::string head = "record " + std::to_string(n) + " plot " + std::to_string(n) + " mode 0 drawn 1";
        EXPECT_EQ(line_starting(records, head),
                  head + " kind " + std::to_string(c.kind) + " title " + c.title) << records;
        // The label list of record n has the id 4n + 1.
        const std::string legend = line_starting(records, "list " + std::to_string(4 * n + 1) + " texts ");
        EXPECT_NE(legend.find(c.legend), std::string::npos) << c.statement << "\n" << legend;
        if (!tool_present("gs")) continue;
        const std::string page = page_text(output(std::string("plate_0") + std::to_string(n) + ".eps"));
        EXPECT_TRUE(ends_a_line(page, c.title)) << c.statement << "\n" << page;
    }
}

// The footer of a time run shows the step it reached the plot time with, as the job
// log's step line has it.
TEST_F(PlotPagesProgram, ATimeRunFooterShowsTheStepOfItsCycle) {
    if (!tool_present("gs")) GTEST_SKIP() << "ghostscript reads the footers";
    const std::string heat =
        "TITLE 'heat'\nSELECT\n  ORDER = 2\n  ERRLIM = 1e-4\nVARIABLES\n  u\nINITIAL VALUES\n"
        "  u = sin(pi*x)*sin(pi*y)\nEQUATIONS\n  dt(u) = div(grad(u))\nBOUNDARIES\n  REGION 1\n"
        "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nTIME 0 TO 0.1\n"
        "PLOTS\n  FOR T = 0.05 BY 0.05 TO 0.1\n    CONTOUR(u) EPS FILE=\"heat.eps\"\nEND\n";
    Outcome outcome = run(heat);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string log = read_file(output("plate_log.txt"));
    // The run's sequence number goes before the extension that FILE gives.
    for (const char* name : {"heat_1.eps", "heat_2.eps"}) {
        const std::string page = page_text(output(name));
        const double cycle = number_after(page, "Cycle=");
        const double dt = number_after(page, "  dt=");
        ASSERT_FALSE(std::isnan(cycle)) << page;
        std::smatch step;
        const std::regex logged("Step " + std::to_string(static_cast<int>(cycle)) + " Time= ?[^ ]+ Dt= ?([^ ]+) ");
        ASSERT_TRUE(std::regex_search(log, step, logged)) << "cycle " << cycle << "\n" << log;
        const double logged_dt = std::stod(step[1]);
        EXPECT_GT(logged_dt, 0);
        // The log line has four digits.
        EXPECT_NEAR(dt, logged_dt, 1e-3 * logged_dt) << name << "\n" << page;
    }
    EXPECT_FALSE(std::filesystem::exists(output("heat_1.eps.eps")));
}

// Each mode's page says which eigenvalue it shows, as the eigenvalue listing has it.
TEST_F(PlotPagesProgram, AModeFooterShowsTheModesEigenvalue) {
    if (!tool_present("gs")) GTEST_SKIP() << "ghostscript reads the footers";
    const std::string drum =
        "TITLE 'drum'\nSELECT\n  MODES = 2\n  ORDER = 2\n  NGRID = 15\nVARIABLES\n  u\n"
        "EQUATIONS\n  div(grad(u)) + lambda*u = 0\nBOUNDARIES\n  REGION 1\n"
        "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "PLOTS\n  CONTOUR(u) EPS\nEND\n";
    Outcome outcome = run(drum);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string listing = read_file(output("plate_eigen.txt"));
    const double pi2 = M_PI * M_PI;
    struct Case {
        const char* file;
        const char* mode;
        double eigenvalue;   // (m^2 + n^2) pi^2 of the square
        const char* listed;
    };
    const Case cases[] = {
        {"plate_01_mode1.eps", " Mode 1 Lambda=", 2 * pi2, "   1: "},
        {"plate_02_mode2.eps", " Mode 2 Lambda=", 5 * pi2, "   2: "},
    };
    for (const Case& c : cases) {
        const std::string page = page_text(output(c.file));
        const double shown = number_after(page, c.mode);
        EXPECT_NEAR(shown, c.eigenvalue, 1e-3 * c.eigenvalue) << c.file << "\n" << page;
        // Six significant digits of the listed value.
        EXPECT_NEAR(shown, number_after(listing, c.listed), 1e-4 * c.eigenvalue) << listing;
    }
    const std::string records = plot_records();
    EXPECT_NE(line_starting(records, "list 11 texts ").find(" Mode 1 Lambda= "), std::string::npos) << records;
}

// A FILE name that ends with the graphic's extension is used as typed; one without gets
// it added.
TEST_F(PlotPagesProgram, AFileNameKeepsTheGraphicsOwnExtension) {
    struct Case {
        const char* options;
        const char* written;
        const char* not_written;
    };
    const Case cases[] = {
        {"EPS FILE=\"mycontour.eps\"", "mycontour.eps", "mycontour.eps.eps"},
        {"SVG FILE=\"mycontour.svg\"", "mycontour.svg", "mycontour.svg.svg"},
        {"EPS FILE=\"plain\"", "plain.eps", "plain"},
    };
    std::string plots = "PLOTS\n";
    for (const Case& c : cases) plots += std::string("  CONTOUR(u) ") + c.options + "\n";
    Outcome outcome = run(unit_square("", plots));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    for (const Case& c : cases) {
        EXPECT_TRUE(std::filesystem::exists(output(c.written))) << c.options;
        EXPECT_FALSE(std::filesystem::exists(output(c.not_written))) << c.options;
    }
    if (tool_present("gs")) { EXPECT_TRUE(ends_a_line(page_text(output("mycontour.eps")), "u")); }
    if (tool_present("xmllint")) {
        EXPECT_EQ(checked_output("xmllint --noout " + output("mycontour.svg") + " 2>&1"), "");
    }
}

// A vector page is never empty: the smallest accepted width gives a page with its
// texts; a width below it is refused at its place before the run solves.
TEST_F(PlotPagesProgram, APageSizeBelowTheSmallestIsRefusedAtItsPlace) {
    struct Case {
        const char* option;
        const char* refusal;   // null: accepted
    };
    const Case cases[] = {
        {"EPS(1)", "Line 14 Col 18: EPS: page width below 512"},
        {"SVG(511, 2)", "Line 14 Col 18: SVG: page width below 512"},
        {"eps(100)", "Line 14 Col 18: EPS: page width below 512"},
        {"EPS(512)", nullptr},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(output(""));
        Outcome outcome = run(unit_square("", std::string("PLOTS\n  CONTOUR(u) ") + c.option + "\n"));
        const bool svg = std::string(c.option).find("SVG") != std::string::npos;
        const bool written = std::filesystem::exists(output(svg ? "plate_01.svg" : "plate_01.eps"));
        if (c.refusal) {
            EXPECT_NE(outcome.output.find(c.refusal), std::string::npos) << c.option << "\n" << outcome.output;
            EXPECT_EQ(outcome.output.find("--DONE--"), std::string::npos) << c.option;
            EXPECT_NE(outcome.status, 0) << c.option;
            EXPECT_FALSE(written) << c.option;
            continue;
        }
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        ASSERT_TRUE(written);
        const std::string eps = read_file(output("plate_01.eps"));
        EXPECT_NE(eps.find("%%BoundingBox: 25 25 537 409\n"), std::string::npos);
        if (!tool_present("gs")) continue;
        const std::string page = page_text(output("plate_01.eps"));
        EXPECT_EQ(page.find("(failed)"), std::string::npos) << page;
        EXPECT_NE(page.find("plate:  Grid#1  P"), std::string::npos) << page;
        EXPECT_NE(page.find("max      4.000"), std::string::npos) << page;
        EXPECT_TRUE(ends_a_line(page, "u")) << page;
    }
}

}  // namespace
