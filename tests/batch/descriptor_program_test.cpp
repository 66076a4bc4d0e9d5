// Descriptors through the real Calydor8n with the parse-only switch, as a user runs
// them: a text that stops before its END is refused where it stops, ARRAY and MATRIX
// definitions computed over coordinate ranges are read, and an error in an include
// file or a TABLE file names that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

// The head of a problem (lines 1 to 3) and the rest of it up to END (lines 4 to 10).
const std::string kHead = "TITLE 'cases'\nVARIABLES\n  u\n";
const std::string kBody =
    "EQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n    START(0,0)\n    VALUE(u) = 0\n"
    "    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

// Further files beside the descriptor: name and text.
using Files = std::vector<std::pair<std::string, std::string>>;

struct Case {
    const char* what;
    std::string text;
    std::string printed;   // after the START line; "@" stands for the working folder
    int status;
    Files files;
};

std::string with_folder(std::string text, const std::string& folder) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

void expect_runs(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        test_support::TempFolder folder;
        std::string work = test_support::descriptor_folder(folder.path("run"));
        std::filesystem::create_directories(work);
        for (const auto& [name, text] : c->files) test_support::write_file(work + "/" + name, text);
        Outcome outcome = run_descriptor(folder.path("run"), "job.pde", c->text);
        EXPECT_EQ(outcome.output, "START  job\n" + with_folder(c->printed, work)) << c->what;
        EXPECT_EQ(outcome.status, c->status) << c->what;
    }
}

// The end of the text is reported just after its last character; with END the closing
// checks find what is still open.
TEST(DescriptorProgram, ATextThatStopsBeforeEndIsRefusedWhereItStops) {
    const Case cases[] = {
        {"whole", kHead + kBody + "END\n", "", 0},
        {"END left out", kHead + kBody, "***** Line 10 Col 45: Unexpected End of File \n\n", 3},
        {"cut in BOUNDARIES", kHead + "EQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n",
         "***** Line 7 Col 11: Unexpected End of File \n\n", 3},
        {"path cut", kHead + "EQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n    START(0,0)\n"
                             "    LINE TO (1,0) TO (1,1)",
         "***** Line 9 Col 27: Unexpected End of File \n\n", 3},
        {"REPEAT open at the end", kHead + kBody + "PLOTS\n  REPEAT i = 1 TO 3\n    CONTOUR(u)\n",
         "***** Line 13 Col 15: Unexpected End of File \n\n", 3},
        {"REPEAT open at END", kHead + kBody + "PLOTS\n  REPEAT i = 1 TO 3\n    CONTOUR(u)\nEND\n",
         "***** Line 12 Col 19: Unclosed REPEAT loop \n\n", 3},
    };
    expect_runs(std::begin(cases), std::end(cases));
}

// The values themselves are checked by the definition tests; here the whole descriptor
// is read to its END.
TEST(DescriptorProgram, ArraysAndMatricesComputedOverCoordinateRanges) {
    const Case cases[] = {
        {"ARRAY FOR",
         kHead + "DEFINITIONS\n  a = ARRAY FOR x(0 BY 0.1 TO 1) : sin(x)\n  b = a[3]\n" + kBody + "END\n", "", 0},
        {"ARRAY VERSUS", kHead + "DEFINITIONS\n  a = ARRAY VERSUS x(0, 0.5, 1) : u*x\n" + kBody + "END\n", "", 0},
        {"MATRIX", kHead + "DEFINITIONS\n  m = MATRIX FOR x(0, 1) FOR y(0, 1, 2) : x*y\n" + kBody + "END\n", "", 0},
        {"CONST ARRAY of a variable", kHead + "DEFINITIONS\n  a = CONST ARRAY FOR x(0, 1) : u*x\n" + kBody + "END\n",
         "***** Line 5 Col 33: A Constant value is required \n\n", 3},
    };
    expect_runs(std::begin(cases), std::end(cases));
}

TEST(DescriptorProgram, AnErrorInAnIncludeOrTableFileNamesTheFile) {
    const std::string include = kHead + "#INCLUDE \"defs.inc\"\n" + kBody + "END\n";
    const std::string table = kHead + "DEFINITIONS\n  k = TABLE(\"k.tbl\")\n" + kBody + "END\n";
    const Case cases[] = {
        {"include", include, "***** @/defs.inc: Line 3 Col 7: Undefined Name: NOSUCH\n \n\n", 3,
         {{"defs.inc", "DEFINITIONS\n  k = 2\n  a = nosuch\n"}}},
        {"nested include", include, "***** @/inner.inc: Line 1 Col 5: Undefined Name: NOSUCH\n \n\n", 3,
         {{"defs.inc", "DEFINITIONS\n  k = 2\n#INCLUDE \"inner.inc\"\n"}, {"inner.inc", "a = nosuch\n"}}},
        {"syntax in include", include,
         "***** @/defs.inc: Line 2 Col 7: Calydor grammar does not allow '<equal>' in this location.\n"
         "Some of the 76 allowable symbols are:\n<integer>\n<string>\n<float>\nALIGN_MESH\nARRAY\n \n\n",
         3, {{"defs.inc", "DEFINITIONS\n  k = = 2\n"}}},
        {"descriptor after an include", kHead + "#INCLUDE \"defs.inc\"\n  a = nosuch\n" + kBody + "END\n",
         "***** Line 5 Col 7: Undefined Name: NOSUCH\n \n\n", 3,
         {{"defs.inc", "DEFINITIONS\n  k = 2\n"}}},
        {"TABLE file", table,
         "***** @/k.tbl: Line 2 Col 14: Too many data points [4] of [3]\nPlease EXIT Calydor to repair the file. \n\n",
         3, {{"k.tbl", "x 3 0 1 2\nDATA 5 7 9 11\n"}}},
        {"TABLE file syntax", table, "***** @/k.tbl: Line 1 Col 6: Illegal Symbol \n\n", 3,
         {{"k.tbl", "x 3.0 0 1 2\nDATA 5 7 9\n"}}},
    };
    expect_runs(std::begin(cases), std::end(cases));
}

}  // namespace
