// Runs the real Calydor8n, mostly with the parse-only switch, on descriptors whose
// expressions are the point: sums of tens of thousands of terms, nesting too deep to
// analyse, the errors of the expression code, each printed with its line and column,
// and SUMs over array elements, solved and reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::run_descriptor;

constexpr int kLongSum = 20000;
// A line of a descriptor is limited in length: a long sum is written ten terms a line.
constexpr int kTermsPerLine = 10;

// term repeated, each preceded by " + ".
std::string long_sum(const std::string& term, int terms = kLongSum) {
    std::string text;
    for (int i = 0; i < terms; ++i) {
        if (i % kTermsPerLine == 0) text += "\n   ";
        text += " + " + term;
    }
    return text + "\n";
}

// A descriptor of the unit square with the given sections before its BOUNDARIES and
// the given line in its region.
std::string descriptor(const std::string& sections, const std::string& condition = "    VALUE(u) = 0\n") {
    return "TITLE 'terms'\n" + sections + "BOUNDARIES\n  REGION 'box'\n    START(0,0)\n" + condition +
           "    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

class ExpressionProgram : public testing::Test {
protected:
    // A run in a fresh HOME and working folder of its own.
    Outcome parse(const std::string& text) {
        return run_descriptor(folder_.path("run" + std::to_string(++runs_)), "terms.pde", text);
    }
    // Every file the last run left under its root (its HOME and its folder), in bytes.
    std::uintmax_t bytes_left() const {
        std::uintmax_t bytes = 0;
        for (const auto& f : std::filesystem::recursive_directory_iterator(folder_.path("run" + std::to_string(runs_))))
            if (f.is_regular_file()) bytes += f.file_size();
        return bytes;
    }

    // A full run of the descriptor; its first print file.
    std::string solve(const std::string& text) {
        const std::string root = folder_.path("run" + std::to_string(++runs_));
        Outcome outcome = run_descriptor(root, "terms.pde", text, {});
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        return read_file(test_support::descriptor_folder(root) + "/terms_output/terms.p01");
    }

    test_support::TempFolder folder_;
    int runs_ = 0;
};

// The number a print file gives after the text, NaN when the text is missing.
double number_after(const std::string& text, const std::string& mark) {
    const size_t at = text.find(mark);
    return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + mark.size(), nullptr);
}

// A tree one level deeper per term is parsed, classified, simplified and freed without
// one trace entry per level: every section that takes an expression takes a long sum.
TEST_F(ExpressionProgram, SumsOfTwentyThousandTermsParse) {
    struct Case {
        const char* where;
        std::string text;
    };
    const std::string vars = "VARIABLES\n  u\nDEFINITIONS\n  k = 2\n";
    const std::string equation = "EQUATIONS\n  div(grad(u)) = 0\n";
    const Case cases[] = {
        {"an equation", descriptor(vars + "EQUATIONS\n  div(grad(u))" + long_sum("k*x") + "    = 0\n")},
        {"a vector equation",
         descriptor("VARIABLES\n  U = VECTOR(Ux, Uy)\nDEFINITIONS\n  k = 2\nEQUATIONS\n  U: div(grad(U))" +
                        long_sum("k*vector(x, y)") + "    = 0\n",
                    "")},
        {"a definition", descriptor(vars + "  big = x" + long_sum("k*x") + equation)},
        {"a boundary value", descriptor(vars + equation, "    VALUE(u) = x" + long_sum("k*y"))},
        {"a constant", descriptor(vars + "  c = CONST(1" + long_sum("k") + ")\n" + equation)},
        {"a function argument", descriptor(vars + "  s = sin(x" + long_sum("k*x") + ")\n" + equation)},
    };
    for (const Case& c : cases) {
        Outcome outcome = parse(c.text);
        EXPECT_EQ(outcome.output, "START  terms\n") << c.where;
        EXPECT_EQ(outcome.status, 0) << c.where;
        EXPECT_EQ(outcome.errors, "") << c.where;
    }
}

// Two long sums compare equal only when they are: x minus itself divides by zero, x
// minus a sum that differs in its first term does not.
TEST_F(ExpressionProgram, LongSumsCompareWholly) {
    const std::string sum = long_sum("k*x");
    const std::string head = "VARIABLES\n  u\nDEFINITIONS\n  k = 2\n  d = 1/(";
    const std::string tail = ")\nEQUATIONS\n  div(grad(u)) = 0\n";
    Outcome same = parse(descriptor(head + "(x" + sum + ") - (x" + sum + ")" + tail));
    EXPECT_EQ(same.output, "START  terms\n***** Line 6 Col 8: DIVIDE BY ZERO! \n\n");
    EXPECT_EQ(same.status, 3);
    Outcome differ = parse(descriptor(head + "(x" + sum + ") - (y" + sum + ")" + tail));
    EXPECT_EQ(differ.output, "START  terms\n");
    EXPECT_EQ(differ.status, 0);
}

// An error at the top of a long sum is printed with its place, and the dump of the sum
// that goes to the job's files stays small.
TEST_F(ExpressionProgram, AnErrorAtALongSumIsPlacedAndItsDumpIsCut) {
    Outcome outcome = parse(descriptor("VARIABLES\n  u\nDEFINITIONS\n  k = 2\n  d = x" + long_sum("k*x") +
                                       "    + vector(1, 2) + complex(1, 2)\nEQUATIONS\n  div(grad(u)) = 0\n"));
    // The sum starts on line 6 and ends on the line after its terms.
    const int last_line = 6 + kLongSum / kTermsPerLine + 1;
    EXPECT_EQ(outcome.output, "START  terms\n***** Line " + std::to_string(last_line) +
                                  " Col 20: The Add Operation is undefined for the pair (Vector,Complex)\n \n\n");
    EXPECT_EQ(outcome.status, 3);
    EXPECT_LT(bytes_left(), 1u << 20);
}

// Nesting that is not a chain of sums or products, deeper than the analysis can follow,
// is refused at its place instead of overflowing the trace stack.
TEST_F(ExpressionProgram, NestingTooDeepToAnalyseIsRefusedAtItsPlace) {
    constexpr int kDepth = 9000;
    struct Case {
        const char* shape;
        std::string open;
        std::string close;
    };
    const Case cases[] = {
        {"functions", "sin(", ")"},
        {"negations", "-(", ")"},
        {"sums nested to the right", "(x + ", ")"},
    };
    const std::regex refused(R"(START  terms\n\*\*\*\*\* Line \d+ Col \d+: Expression is nested too deeply \n\n)");
    for (const Case& c : cases) {
        std::string nested;
        for (int i = 0; i < kDepth; ++i) nested += (i % 20 == 0 ? "\n  " : "") + c.open;
        nested += "x";
        for (int i = 0; i < kDepth; ++i) nested += (i % 40 == 0 ? "\n  " : "") + c.close;
        Outcome outcome =
            parse(descriptor("VARIABLES\n  u\nDEFINITIONS\n  s = " + nested + "\nEQUATIONS\n  div(grad(u)) = 0\n"));
        EXPECT_TRUE(std::regex_match(outcome.output, refused)) << c.shape << "\n" << outcome.output;
        EXPECT_EQ(outcome.status, 3) << c.shape;
    }
}

// A SUM whose summand indexes an ARRAY or a MATRIX by the sum's index takes each element
// in turn, in a definition, a report and an equation alike: the weights sum to 1, and
// u = x^2 + y^2 solves the equation whose source is -4 times such a sum.
TEST_F(ExpressionProgram, ASumTakesTheArrayElementsItsIndexNames) {
    struct Case {
        const char* report;
        double value;
    };
    const Case cases[] = {
        {"s", 1},
        {"SUM(i, 1, 3, w[i])", 1},
        {"SUM(i, 1, 3, weights[i]*scratch[i])", 1},
        {"SUM(i, 1, 2, m[i, i])", 2},
        {"SUM(i, 1, 2, SUM(j, 1, 2, m[i, j]))", 14},
        {"SUM(i, 1, 3, i^2)", 14},
        {"val(u, 0.5, 0.5)", 0.5},
    };
    std::string reports;
    for (size_t k = 0; k < std::size(cases); ++k)
        reports += std::string("    REPORT(") + cases[k].report + ") AS \"r" + std::to_string(k) + "\"\n";
    const std::string printed = solve(
        "TITLE 'terms'\nSELECT\n  ORDER = 2\nVARIABLES\n  u\nDEFINITIONS\n  w = ARRAY(0.25, 0.5, 0.25)\n"
        "  weights = ARRAY(0.25, 0.5, 0.25)\n  scratch = ARRAY(2, 0, 2)\n  m = MATRIX((1, 5), (7, 1))\n"
        "  s = SUM(i, 1, 3, w[i])\nEQUATIONS\n  -div(grad(u)) = -4*SUM(i, 1, 3, weights[i]*scratch[i])\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = x^2 + y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "PLOTS\n  SUMMARY PRINT\n" +
        reports + "END\n");
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_NEAR(number_after(printed, " r" + std::to_string(k) + "="), cases[k].value, 1e-6)
            << cases[k].report << "\n" << printed;
}

// An equation whose SUM takes elements that hold the unknowns solves to the closed
// form: u = x^2 + y^2 is exact at ORDER 2 when each source matches what the sum adds,
// so a term left out of the Jacobian (the sum then taken for linear, or Newton stopped
// on a wrong slope) shows as a wrong value. The reported quantity is factor times
// x^2 + y^2 at two points.
TEST_F(ExpressionProgram, AnEquationSumsTheElementsThatHoldTheUnknowns) {
    struct Case {
        const char* variables;
        const char* definitions;
        const char* equations;
        const char* values;
        const char* quantity;
        double factor;
    };
    const Case cases[] = {
        // linear: the sum adds u
        {"u", "c = ARRAY(0, u, 0)", "div(grad(u)) + SUM(i, 1, 3, c[i]) = 4 + ex", "VALUE(u) = ex", "u", 1},
        // nonlinear: the sum adds u^2 + 1
        {"u", "c = ARRAY(u^2, 0, 1)", "div(grad(u)) + SUM(i, 1, 3, c[i]) = 4 + ex^2 + 1", "VALUE(u) = ex", "u", 1},
        // an index that is an expression of the SUM's
        {"u", "c = ARRAY(0, u, 0)", "div(grad(u)) + SUM(i, 0, 2, c[i + 1]) = 4 + ex", "VALUE(u) = ex", "u", 1},
        // nested sums, the inner limit the outer index: u^2 once
        {"u", "c = ARRAY(0, u, 0)", "div(grad(u)) + SUM(i, 1, 3, SUM(j, i, 3, c[j]*c[i])) = 4 + ex^2",
         "VALUE(u) = ex", "u", 1},
        // MATRIX elements through a user function that sums a row: 2u + 1
        {"u", "m = MATRIX((0, u), (u, 1))\n  g(a) = SUM(j, 1, 2, m[a, j])",
         "div(grad(u)) + SUM(i, 1, 2, g(i)) = 4 + 2*ex + 1", "VALUE(u) = ex", "u", 1},
        // an array of variables, summed in the equation and in the report
        {"u = ARRAY[2]", "", "u[1]: div(grad(u[1])) = 4\n  u[2]: div(grad(u[2])) + SUM(i, 1, 2, u[i]^2) = 4 + 2*ex^2",
         "VALUE(u[1]) = ex VALUE(u[2]) = ex", "SUM(i, 1, 2, u[i])", 2},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("TITLE 'terms'\nSELECT\n  ORDER = 2\nVARIABLES\n  ") + c.variables +
                                 "\nDEFINITIONS\n  ex = x^2 + y^2\n  " + c.definitions + "\nEQUATIONS\n  " +
                                 c.equations + "\nBOUNDARIES\n  REGION 1\n    START(0,0) " + c.values +
                                 " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n  SUMMARY PRINT\n    REPORT(val(" +
                                 c.quantity + ", 0.5, 0.5)) AS \"centre\"\n    REPORT(val(" + c.quantity +
                                 ", 0.25, 0.75)) AS \"off\"\nEND\n";
        const std::string printed = solve(text);
        EXPECT_NEAR(number_after(printed, " centre="), c.factor * 0.5, 1e-5) << text << printed;
        EXPECT_NEAR(number_after(printed, " off="), c.factor * 0.625, 1e-5) << text << printed;
    }
}

// An element taken by the index of a SUM whose limits are not constants is known only
// while the sum runs; with an ARRAY that holds the unknown, the equation is refused at
// the element rather than solved without its Jacobian term.
TEST_F(ExpressionProgram, ASumThatCannotBeWrittenOutIsRefusedAtItsElement) {
    const std::string text =
        "TITLE 'terms'\nVARIABLES\n  u\nDEFINITIONS\n  c = ARRAY(0, u, 0)\nEQUATIONS\n"
        "  div(grad(u)) + SUM(i, 1, 3 + ustep(x - 2), c[i]) = 4\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    Outcome outcome = run_descriptor(folder_.path("run" + std::to_string(++runs_)), "terms.pde", text, {});
    EXPECT_EQ(outcome.output, "START  terms\n***** Line 7 Col 46: Can't Differentiate This Function \n\n");
    EXPECT_EQ(outcome.status, 3);
}

// The errors raised by the expression code while a descriptor is parsed carry the place
// of the node they are about.
TEST_F(ExpressionProgram, ExpressionErrorsArePrintedWithTheirPlace) {
    struct Case {
        const char* sections;
        const char* condition;
        const char* printed;
    };
    const Case cases[] = {
        {"DEFINITIONS\n  a = 1/0\n", "", "***** Line 3 Col 8: DIVIDE BY ZERO! \n"},
        {"VARIABLES\n  u\nDEFINITIONS\n  a = u/(2 - 2)\n", "", "***** Line 5 Col 8: DIVIDE BY ZERO! \n"},
        {"VARIABLES\n  u\nDEFINITIONS\n  a = u**2\n", "",
         "***** Line 5 Col 8: Version 6 and later allow only ^ as the exponentiation operator. \n"},
        {"DEFINITIONS\n  a = arcsin(2)\n", "", "***** Line 3 Col 7: ASIN Argument Out of Range \n"},
        {"DEFINITIONS\n  a = vector(1, 2) + complex(1, 2)\n", "",
         "***** Line 3 Col 20: The Add Operation is undefined for the pair (Vector,Complex)\n \n"},
        {"DEFINITIONS\n  a = MAGNITUDE(vector(complex(1, 2), 1))\n", "",
         "***** Line 3 Col 24: Vector components must be scalar \n"},
        {"VARIABLES\n  c = COMPLEX(cr, ci)\nEQUATIONS\n  c: div(grad(c)) = 0\n", "    VALUE(c) = 3\n",
         "***** Line 9 Col 16: Complex value required \n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = parse(descriptor(c.sections, c.condition));
        EXPECT_EQ(outcome.output, std::string("START  terms\n") + c.printed + "\n") << c.sections;
        EXPECT_EQ(outcome.status, 3) << c.sections;
    }
}

}  // namespace
