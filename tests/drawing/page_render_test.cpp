// The exported test page opened the way a batch user opens it: rendered by ghostscript
// and by librsvg, checked by xmllint, its texts extracted and its drawn extent measured.
// Set DRAWING_TEST_KEEP to a folder to keep the files and their renderings there.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "drawing/drawing.h"
#include "drawing/plot_style.h"
#include "drawing/vector_export.h"
#include "drawing_fixture.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace {

using drawing_test::run_tool;

constexpr const char* kGhostscript = "gs -q -dSAFER -dBATCH -dNOPAUSE ";

// An RGB image read from a binary PPM file.
struct Pixels {
    int width = 0;
    int height = 0;
    std::string rgb;
    // True when a pixel within one of (x, y) has the colour.
    bool near(int x, int y, uint32_t colour) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int px = x + dx, py = y + dy;
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                size_t at = 3 * (static_cast<size_t>(py) * width + px);
                uint32_t c = static_cast<unsigned char>(rgb[at]) << 16 | static_cast<unsigned char>(rgb[at + 1]) << 8 |
                             static_cast<unsigned char>(rgb[at + 2]);
                if (c == colour) return true;
            }
        return false;
    }
};

// The header is "P6", the width, the height and the largest value, with comment lines
// ("# ...") between them, then one whitespace byte before the pixels.
Pixels read_ppm(const std::string& path) {
    std::string bytes = test_support::read_file(path);
    Pixels p;
    size_t at = 0;
    auto next_field = [&]() -> std::string {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                at = bytes.find('\n', at);
                continue;
            }
            size_t start = at;
            while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            return bytes.substr(start, at - start);
        }
    };
    if (next_field() != "P6") return p;
    p.width = std::stoi(next_field());
    p.height = std::stoi(next_field());
    next_field();
    p.rgb = bytes.substr(at + 1);
    return p;
}

class PageRender : public testing::Test {
protected:
    // The test page exported at the width as <folder>/page.eps and page.svg.
    void export_page(int width) {
        Drawing d;
        PlotStyle style;
        style.init(0, 0, 0, 0);
        drawing_test::draw_test_page(d, style);
        d.export_page(base().c_str(), VectorExport::kEps, width, 1);
        d.export_page(base().c_str(), VectorExport::kSvg, width, 1);
    }
    std::string base() const { return folder.path("page"); }
    void TearDown() override {
        const char* keep = std::getenv("DRAWING_TEST_KEEP");
        if (!keep) return;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path("")))
            std::filesystem::copy_file(entry.path(), std::string(keep) + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    test_support::TempFolder folder;
};

TEST_F(PageRender, GhostscriptRendersTheEpsPageWithoutAnError) {
    export_page(800);
    auto png = run_tool(std::string(kGhostscript) + "-dEPSCrop -sDEVICE=png16m -sOutputFile=" + base() + ".png " +
                        base() + ".eps");
    EXPECT_EQ(png.status, 0) << png.output;
    EXPECT_EQ(png.output, "");
    EXPECT_TRUE(std::filesystem::exists(base() + ".png"));
}

TEST_F(PageRender, TheDrawnExtentStaysInsideTheBoundingBox) {
    struct Case {
        int width;
        int box[4];
    };
    const Case cases[] = {{800, {40, 40, 840, 640}}, {2048, {102, 102, 2150, 1638}}};
    for (const Case& c : cases) {
        export_page(c.width);
        std::string eps = test_support::read_file(base() + ".eps");
        char declared[80];
        std::snprintf(declared, sizeof declared, "%%%%BoundingBox: %d %d %d %d\n", c.box[0], c.box[1], c.box[2],
                      c.box[3]);
        EXPECT_NE(eps.find(declared), std::string::npos) << declared;
        auto bbox = run_tool(std::string(kGhostscript) + "-sDEVICE=bbox " + base() + ".eps");
        ASSERT_EQ(bbox.status, 0) << bbox.output;
        int x0, y0, x1, y1;
        size_t at = bbox.output.find("%%BoundingBox: ");
        ASSERT_NE(at, std::string::npos) << bbox.output;
        ASSERT_EQ(std::sscanf(bbox.output.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1), 4);
        EXPECT_GE(x0, c.box[0]) << c.width;
        EXPECT_GE(y0, c.box[1]) << c.width;
        EXPECT_LE(x1, c.box[2]) << c.width;
        EXPECT_LE(y1, c.box[3]) << c.width;
        EXPECT_GT(x1 - x0, c.width / 2) << "the page is drawn, not empty";
    }
}

TEST_F(PageRender, EveryTextComesBackOutOfTheEpsFile) {
    export_page(800);
    auto text = run_tool(std::string(kGhostscript) + "-sDEVICE=txtwrite -sOutputFile=- " + base() + ".eps");
    ASSERT_EQ(text.status, 0) << text.output;
    std::string flat = std::regex_replace(text.output, std::regex("\\s+"), " ");
    for (const char* expected : {"Centre (0.5, 0.5) \\ here", "Level 1 (of 5)", "Level 5 (of 5)", "Header: a test page",
                                 "Footer: every colour, lines, bands and texts"})
        EXPECT_NE(flat.find(expected), std::string::npos) << expected << " in:\n" << text.output;
    std::string letters = std::regex_replace(text.output, std::regex("\\s+"), "");
    EXPECT_NE(letters.find("Rotatedtext"), std::string::npos) << text.output;
}

TEST_F(PageRender, TheClipEndsAtTheUnclip) {
    export_page(800);
    auto ppm = run_tool(std::string(kGhostscript) + "-dEPSCrop -r72 -sDEVICE=ppmraw -sOutputFile=" + base() +
                        ".ppm " + base() + ".eps");
    ASSERT_EQ(ppm.status, 0) << ppm.output;
    Pixels image = read_ppm(base() + ".ppm");
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 600);
    // Unit (u, v) of the data list is the pixel (16 + 512 u, 546 - 510 v).
    auto pixel_x = [](double u) { return static_cast<int>(16 + 512 * u); };
    auto pixel_y = [](double v) { return static_cast<int>(546 - 510 * v); };
    const uint32_t red = 0xFF0000, magenta = 0xFF00FF;
    // The red path runs from (0, 0.65) to (0.5, 0.95) under the clip (0.1, 0.7)-(0.4, 0.9).
    EXPECT_TRUE(image.near(pixel_x(0.25), pixel_y(0.8), red)) << "inside the clip";
    EXPECT_FALSE(image.near(pixel_x(0.05), pixel_y(0.68), red)) << "left of the clip";
    EXPECT_FALSE(image.near(pixel_x(0.45), pixel_y(0.92), red)) << "above the clip";
    // The magenta line follows the unclip, above the clip's rectangle.
    EXPECT_TRUE(image.near(pixel_x(0.15), pixel_y(0.95), magenta));
    // Its DLdraw goes on after the stroked line from (0.3, 0.95) to (0.45, 0.92).
    EXPECT_TRUE(image.near(pixel_x(0.375), pixel_y(0.935), magenta));
}

TEST_F(PageRender, TheSvgPageIsWellFormedAndRenders) {
    export_page(800);
    auto lint = run_tool("xmllint --noout " + base() + ".svg");
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "");
    auto png = run_tool("rsvg-convert -o " + base() + "_svg.png " + base() + ".svg");
    EXPECT_EQ(png.status, 0) << png.output;
    EXPECT_TRUE(std::filesystem::exists(base() + "_svg.png"));
}

}  // namespace
