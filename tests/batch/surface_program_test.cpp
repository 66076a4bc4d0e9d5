// SURFACE, VECTOR and GRID ( x , y ) plots of a solved steady run through the real
// Calydor8n: the EPS pages rendered by ghostscript, the SVG pages read by xmllint and
// rsvg-convert, the viewpoint captions, the cell labels of the grid, the timing line,
// and the same files from runs that differ only in their thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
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
using test_support::write_file;

// The exact plate, drawn without the plot-mesh pass before the plots.
std::string unit_square(const std::string& select, const std::string& sections) {
    return test_support::unit_square("  PREPLOT = OFF\n" + select, sections);
}

const char* const kFourPlots =
    "PLOTS\n  SURFACE(u) EPS\n  SURFACE(u) VIEWPOINT(-1,-2,30) EPS SVG\n  VECTOR(grad(u)) EPS\n"
    "  GRID(x,y) LABELCELLS EPS SVG\n";

// The three numbers of the page's viewpoint caption.
std::vector<double> caption_of(const std::string& page) {
    std::smatch m;
    if (!std::regex_search(page, m, std::regex(R"(viewpoint\(\s*([-0-9.]+),\s*([-0-9.]+),\s*([-0-9.]+)\))"))) return {};
    return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
}

// The texts of an SVG page.
std::vector<std::string> svg_texts(const std::string& svg) {
    std::vector<std::string> texts;
    static const std::regex text(R"(<text[^>]*>\s*([^<]*?)\s*</text>)");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
        texts.push_back((*it)[1]);
    return texts;
}

class SurfaceProgram : public test_support::PlateProgram {};

TEST_F(SurfaceProgram, SurfaceVectorAndGridPagesRenderWithTheirCaptionsAndLabels) {
    Outcome outcome = run(unit_square("", kFourPlots), {"-TM"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("--DONE-- "), std::string::npos) << outcome.output;
    for (const char* name : {"plate_01.eps", "plate_02.eps", "plate_03.eps", "plate_04.eps", "plate_02.svg", "plate_04.svg"})
        ASSERT_TRUE(std::filesystem::exists(output(name))) << name;

    if (tool_present("gs")) {
        for (const char* name : {"plate_01.eps", "plate_02.eps", "plate_03.eps", "plate_04.eps"}) {
            const std::string page = page_text(output(name));
            EXPECT_EQ(page.find("(failed)"), std::string::npos) << name << page;
            EXPECT_NE(page.find("plate"), std::string::npos) << name << page;
        }
        // The default view: the centre plus 1.5 (cos 247.5, sin 247.5) at 30 degrees; the
        // eye over (-1, -2): azimuth snapped to -85 pi / 128 at sqrt(8.5) from the centre.
        const double pi = 3.141592653589793;
        const double snapped = -85 * pi / 128;
        const std::vector<std::vector<double>> expected = {
            {0.5 + 1.5 * std::cos(1.375 * pi), 0.5 + 1.5 * std::sin(1.375 * pi), 30},
            {0.5 + std::sqrt(8.5) * std::cos(snapped), 0.5 + std::sqrt(8.5) * std::sin(snapped), 30},
        };
        for (int k = 0; k < 2; ++k) {
            const std::string page = page_text(output(k == 0 ? "plate_01.eps" : "plate_02.eps"));
            const std::vector<double> caption = caption_of(page);
            ASSERT_EQ(caption.size(), 3u) << page;
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(caption[i], expected[k][i], 0.006) << k << " " << i;
        }
    }
    for (const char* name : {"plate_02.svg", "plate_04.svg"}) {
        if (tool_present("xmllint")) {
            EXPECT_EQ(checked_output("xmllint --noout " + output(name) + " 2>&1"), "") << name;
        }
        if (tool_present("rsvg-convert")) {
            const std::string png = work() + "/page.png";
            EXPECT_EQ(checked_output("rsvg-convert -o " + png + " " + output(name) + " 2>&1"), "") << name;
            EXPECT_GT(std::filesystem::file_size(png), 1000u) << name;
        }
    }

    // Every computational cell of the grid line carries its number.
    const std::string log = read_file(output("plate_log.txt"));
    std::smatch grid;
    ASSERT_TRUE(std::regex_search(log, grid, std::regex(R"(GRID 1 Nodes=\d+ Cells=(\d+))"))) << log;
    const int cells = std::stoi(grid[1]);
    std::set<int> labelled;
    for (const std::string& t : svg_texts(read_file(output("plate_04.svg"))))
        if (std::regex_match(t, std::regex(R"(\d+)"))) labelled.insert(std::stoi(t));
    for (int c = 1; c <= cells; ++c) EXPECT_EQ(labelled.count(c), 1u) << "cell " << c;
    EXPECT_EQ(labelled.count(cells + 1), 0u);

    const std::string debug = read_file(output("plate_debug.txt"));
    static const std::regex timing(R"(Timing: SHOW_SURFACE = \d+ ms\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(debug.begin(), debug.end(), timing), std::sregex_iterator()), 2)
        << debug;
}

// The pages come from the plot meshes and the view alone, which the thread count does
// not change.
TEST_F(SurfaceProgram, ThePagesAreTheSameAtOneAndEightThreads) {
    std::vector<std::string> files[2];
    const char* const names[] = {"plate_01.eps", "plate_02.eps", "plate_02.svg", "plate_03.eps", "plate_04.eps",
                                 "plate_04.svg"};
    for (int k = 0; k < 2; ++k) {
        const std::string threads = k == 0 ? "  THREADS = 1\n" : "  THREADS = 8\n";
        std::filesystem::remove_all(work() + "/plate_output");   // no stored mesh: both runs generate
        Outcome outcome = run(unit_square(threads, kFourPlots));
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        for (const char* name : names)
            files[k].push_back(std::regex_replace(read_file(output(name)), std::regex(R"(\d\d:\d\d:\d\d \d\d/\d\d/\d\d)"),
                                                  "<run date>"));
    }
    for (size_t i = 0; i < files[0].size(); ++i) {
        EXPECT_FALSE(files[0][i].empty()) << names[i];
        EXPECT_TRUE(files[0][i] == files[1][i]) << names[i] << " differs";
    }
}

}  // namespace
