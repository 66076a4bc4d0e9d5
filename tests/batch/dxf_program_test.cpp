// Drawings converted into descriptors the way a user converts one (the dxf_convert
// program, as the desktop program's open command will), then parsed and run by the
// real Calydor8n: the script must parse, solve, and bound the area the drawing shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "support/dxf_drawing.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using namespace test_support::dxf;
using test_support::Outcome;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

struct Converted {
    Outcome conversion;
    std::string script;
};

// Writes the drawing as work/name.dxf and converts it with the converter program.
Converted convert(const TempFolder& root, const std::string& name, const std::string& dxf) {
    std::string work = test_support::descriptor_folder(root.path(""));
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(root.path("home"));
    write_file(work + "/" + name + ".dxf", dxf);
    Converted c;
    c.conversion = ProgramRun({name + ".dxf"}, root.path("home"), work, DXF_CONVERT_PROGRAM).wait();
    c.script = read_file(work + "/" + name + ".pde");
    return c;
}

Outcome run(const TempFolder& root, const std::string& name, std::vector<std::string> switches) {
    switches.push_back(name + ".pde");
    return ProgramRun(switches, root.path("home"), test_support::descriptor_folder(root.path(""))).wait();
}

// The layer-0 texts of a Poisson problem above the drawing, its plots below it.
std::string header_texts(const std::string& title) {
    return text("0", 0, 9, 0.3, "TITLE '" + title + "'") + text("0", 0, 8.5, 0.3, "VARIABLES u") +
           text("0", 0, 8, 0.3, "EQUATIONS") + text("0", 0, 7.5, 0.3, "div(grad(u)) + 1 = 0");
}

TEST(DxfProgram, ConvertedPlateParsesAndSolves) {
    TempFolder root;
    std::string entities = header_texts("plate") + line("plate", 0, 0, 2, 0) + line("plate", 2, 0, 2, 1) +
                           line("plate", 2, 1, 0, 1) + line("plate", 0, 1, 0, 0) +
                           text("plate", -0.2, 0.5, 0.3, "VALUE(u) = 0") + text("0", 0, -1, 0.3, "PLOTS") +
                           text("0", 0, -1.5, 0.3, "CONTOUR(u)");
    Converted c = convert(root, "plate", drawing({"plate"}, entities));
    ASSERT_EQ(c.conversion.status, 0) << c.conversion.output << c.conversion.errors;
    EXPECT_NE(c.script.find("BOUNDARIES\n  REGION 1 'plate'\n"), std::string::npos) << c.script;
    // the condition sits before the left side, the side nearest to it
    EXPECT_NE(c.script.find("    line to ( 0, 1)\n    VALUE(u) = 0\n    line to ( 0, 0)\nPLOTS\nCONTOUR(u)\nEND\n"),
              std::string::npos)
        << c.script;
    Outcome parsed = run(root, "plate", {"-P"});
    EXPECT_EQ(parsed.status, 0) << parsed.output;
    Outcome solved = run(root, "plate", {});
    EXPECT_EQ(solved.status, 0) << solved.output;
    EXPECT_NE(solved.output.find("--DONE--"), std::string::npos) << solved.output;
}

// What the converter program says and returns for a drawing it cannot convert whole.
TEST(DxfProgram, ConverterProgramReportsWhatItCouldNotConvert) {
    std::string many_texts;
    for (int k = 0; k <= 8000; ++k) many_texts += text("0", 0, k, 1, "{ note }");
    struct Case {
        const char* what;
        std::string dxf;   // empty: no drawing
        int status;
        const char* console;
        bool script;
    };
    const Case cases[] = {
        {"no drawing", "", 1, "Warning: Can't open file: part.dxf\n", false},
        {"a point without its y",
         drawing({"A"}, line("A", 0, 0, 1, 0) + group(0, "LWPOLYLINE") + group(8, "A") + group(10, 1.0) +
                            group(30, 2.0)),
         1, "Warning: DXF ERROR: Invalid Y-coord code\nat line 66\n", true},
        {"more texts than the converter holds", drawing({}, many_texts), 2,
         "Error: DXF conversion buffer overflow\n", false},
    };
    for (const Case& c : cases) {
        TempFolder root;
        std::string work = test_support::descriptor_folder(root.path(""));
        std::filesystem::create_directories(work);
        if (!c.dxf.empty()) write_file(work + "/part.dxf", c.dxf);
        Outcome out = ProgramRun({"part.dxf"}, root.path("home"), work, DXF_CONVERT_PROGRAM).wait();
        EXPECT_EQ(out.status, c.status) << c.what;
        EXPECT_EQ(out.output, c.console) << c.what;
        EXPECT_EQ(std::filesystem::exists(work + "/part.pde"), c.script) << c.what;
    }
}

double reported(const std::string& print, const std::string& name) {
    size_t at = print.find(" " + name + "=");
    return at == std::string::npos ? NAN : std::strtod(print.c_str() + at + name.size() + 2, nullptr);
}

// A drawn shape with the integrals of 1 and x*y over it, as the run must give them.
struct Shape {
    std::string what;
    std::string entities;   // on layer "shape"
    double area, moment;
};

// A closed polyline of one bulge from (0,0) to (2,0) and the line back: the segment of
// the circle through (1, -bulge); by its symmetry about x = 1 the integral of x*y is
// that of y.
Shape bulge_shape(double bulge) {
    double sweep = 4 * std::atan(std::fabs(bulge));
    double radius = 1 / std::sin(sweep / 2);
    double area = radius * radius * (sweep - std::sin(sweep)) / 2;
    double centre_y = (1 - bulge * bulge) / (2 * bulge);
    double reach = 4 * radius * std::pow(std::sin(sweep / 2), 3) / (3 * (sweep - std::sin(sweep)));
    double centroid_y = bulge > 0 ? centre_y - reach : centre_y + reach;
    return {"bulge " + std::to_string(bulge), lwpolyline("shape", {{0, 0, bulge}, {2, 0, 0}}, true), area,
            centroid_y * area};
}

TEST(DxfProgram, DrawnShapesBoundTheAreaTheDrawingShows) {
    constexpr double pi = std::numbers::pi;
    std::vector<Shape> shapes;
    for (double bulge : {0.5, 1.0, 2.0, -2.0}) shapes.push_back(bulge_shape(bulge));
    // a chord without z groups and an arc over it: joined only when their ends widen the extent
    shapes.push_back({"a polyline and an arc", lwpolyline("shape", {{0, 0, 0}, {2, 0, 0}}, false) +
                                                   arc("shape", 1, 0, 1, 0, 180), pi / 2, 2.0 / 3});
    // the ellipse of axes 2*sqrt(2) and sqrt(2) about (1,1), its major axis at 45 degrees:
    // the integral of x*y is 3 pi about its centre, plus its area
    shapes.push_back({"an ellipse", ellipse("shape", 1, 1, 2, 2, 0.5, 0, 2 * pi), 4 * pi, 3 * pi + 4 * pi});
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        TempFolder root;
        std::string entities = header_texts("shape") + shape.entities + text("shape", 1, 0.1, 0.3, "VALUE(u) = 0") +
                               text("0", 0, -3, 0.3, "PLOTS") +
                               text("0", 0, -3.5, 0.3, "SUMMARY PRINT REPORT(INTEGRAL(1)) AS \"area\"") +
                               text("0", 0, -4, 0.3, "REPORT(INTEGRAL(x*y)) AS \"moment\"");
        Converted c = convert(root, "shape", drawing({"shape"}, entities));
        ASSERT_EQ(c.conversion.status, 0) << c.conversion.output;
        Outcome solved = run(root, "shape", {});
        ASSERT_NE(solved.output.find("--DONE--"), std::string::npos) << solved.output << c.script;
        std::string print = read_file(test_support::descriptor_folder(root.path("")) + "/shape_output/shape.p01");
        EXPECT_NEAR(reported(print, "area"), shape.area, 1e-3 * shape.area) << print << c.script;
        EXPECT_NEAR(reported(print, "moment"), shape.moment, 1e-3 * shape.area) << print << c.script;
    }
}

}  // namespace
