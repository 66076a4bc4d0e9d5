// The analysis listings in the job's debug file: the whole listing of a small
// descriptor against a golden file (digits masked, so that node counts and numbers may
// move), a coded descriptor that shows no formula, and the timing lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "baselib/runtime/coded_text.h"
#include "baselib/runtime/report_flags.h"
#include "language/descriptor/pde_parser_data.h"
#include "solve/formulation/analysis_fixture.h"

using analysis_fixture::AnalysisJob;
using analysis_fixture::raised;

namespace {

const char* const kListed =
    "TITLE 'listing'\nSELECT\n  DEBUG(FORMULAS)\n  ORDER=1\nVARIABLES\n  u\n  v\nDEFINITIONS\n  k = 3\n"
    "  flux = INTEGRAL(u)\n"
    "  alpha_unused_one = 1  beta_unused_two = 2  gamma_unused_three = 3  delta_unused_four = 4"
    "  epsilon_unused_five = 5\n"
    "  zeta_unused_six = 6  eta_unused_seven = 7  theta_unused_eight = 8  iota_unused_nine = 9"
    "  kappa_unused_ten = 10\n"
    "EQUATIONS\n  u: -div(k*grad(u)) + v = 1\n  v: div(grad(v)) + u*flux = 0\n"
    "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u)=0 VALUE(v)=0 LINE TO (1,0) NATURAL(u)=u^2 LINE TO (1,1)"
    " TO (0,1) TO CLOSE\n"
    "PLOTS\n  CONTOUR(u)\n  ELEVATION(v*k) FROM (0,0) TO (1,1)\nEND\n";

// The listing from its first line to the end of the analysis, digits masked.
std::string masked_listing(const std::string& debug) {
    size_t from = debug.find("ENCRYPTED=");
    size_t to = debug.find("\nEND job");
    if (from == std::string::npos || to == std::string::npos) return debug;
    std::string text = debug.substr(from, to + 1 - from);
    for (char& c : text)
        if (c >= '0' && c <= '9') c = '#';
    return text;
}

std::string golden(const char* name) {
    std::filesystem::path path = std::filesystem::path(FORMULATION_GOLDEN_DIR) / name;
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST_F(AnalysisJob, TheListingOfASmallDescriptorIsAsItWas) {
    ASSERT_TRUE(run_script(kListed)) << raised();
    EXPECT_EQ(masked_listing(debug_text()), golden("analysis_listing.txt"));
}

// Small coded blocks, as the descriptor reader takes them: each number gives three
// characters.
std::string encode_small(const std::string& text, uint32_t header) {
    constexpr uint32_t kPrivate = 10282609;   // the inverse of the reader's exponent
    const uint32_t m = PDEParserData::kCodedSmallModulus;
    uint32_t key = mod_pow(header & 0x1FFFFFF, PDEParserData::kCodedSmallExponent, m);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", header);
    std::string out = hex;
    std::string padded = text;
    while (padded.size() % 3) padded += ' ';
    for (size_t i = 0; i < padded.size(); i += 3) {
        uint32_t v = (static_cast<uint8_t>(padded[i]) << 16) | (static_cast<uint8_t>(padded[i + 1]) << 8) |
                     static_cast<uint8_t>(padded[i + 2]);
        std::snprintf(hex, sizeof hex, " %X", mod_pow(v, kPrivate, m) ^ key);
        out += hex;
    }
    return out + " 0";
}

// The same analysis from a coded equation: the summaries keep their rows and numbers,
// but no formula is shown and there is no explanatory header.
TEST_F(AnalysisJob, ACodedDescriptorShowsNoFormula) {
    std::string text = "TITLE 'coded'\nSELECT\n  DEBUG(FORMULAS)\nVARIABLES\n  u\nEQUATIONS\n#CODED\n" +
                       encode_small("div(grad(u)) + 4*u^2 = 0", 0x123) +
                       "\n#UNCODED\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1)"
                       " TO CLOSE\nEND\n";
    ASSERT_TRUE(run_script(text)) << raised();
    std::string debug = debug_text();
    EXPECT_EQ(debug.find("ENCRYPTED="), std::string::npos) << debug;
    EXPECT_EQ(debug.find("EQUATION ANALYSIS"), std::string::npos);
    size_t summary = debug.find("SUMMARIZE EQUATIONS");
    ASSERT_NE(summary, std::string::npos) << debug;
    EXPECT_NE(debug.find("Space Galerkin", summary), std::string::npos);
    EXPECT_EQ(debug.find(" : ", summary), std::string::npos) << debug.substr(summary);
    EXPECT_EQ(debug.find("PARAMETER DEPENDENCIES"), std::string::npos);
}

// DEBUG(TIMING) turns the timing lines on for the whole program.
TEST_F(AnalysisJob, TheTimingSwitchWritesTheTimeOfEveryStep) {
    std::string text = analysis_fixture::descriptor("  DEBUG(TIMING)\n", "  u\n", "",
                                                    "  div(grad(u)) + 4 = 0\n", analysis_fixture::kLeftRight);
    bool analysed = run_script(text);
    report_flags::set_timing(false);
    ASSERT_TRUE(analysed) << raised();
    std::string debug = debug_text();
    for (const char* line : {"Timing: Parameters ", "Timing: Analyze FIELD EQUATION 1 in REGION 1 = ",
                             "Timing: Analyze FIELD EQUATION 1 in REGION 2 = ", "Timing: Analyze EQUATIONS Total = ",
                             "Timing: Analyze BOUNDARY CONDITIONS = ", "Timing: Total FORMULA processing "})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\n" << debug;
}

// The formula of an equation is listed as parsed, with the names of its user function,
// the function's argument and the SUM index.
TEST_F(AnalysisJob, TheListingNamesFunctionsArgumentsAndSumIndexes) {
    std::string text = analysis_fixture::descriptor("  DEBUG(FORMULAS)\n", "  u\n", "  twice(w) = 2*w\n",
                                                    "  div(grad(u)) + twice(u) + SUM(i, 1, 3, i*u) = 0\n",
                                                    analysis_fixture::kUnitSquare);
    ASSERT_TRUE(run_script(text)) << raised();
    std::string debug = debug_text();
    size_t row = debug.find("Generic Equation");
    ASSERT_NE(row, std::string::npos) << debug;
    std::string line = debug.substr(row, debug.find('\n', row) - row);
    EXPECT_NE(line.find("TWICE"), std::string::npos) << line;
    EXPECT_NE(line.find("I*U"), std::string::npos) << line;
    EXPECT_EQ(line.find("fun"), std::string::npos) << line;
    EXPECT_EQ(line.find("#"), std::string::npos) << line;
}

}  // namespace
