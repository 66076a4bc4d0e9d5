// ARRAY and MATRIX values of a descriptor's definitions: the definitions parsed and
// analysed in a job, then each evaluated on the job thread with the run's evaluator,
// as the plots of arrays and matrices evaluate them. One table of cases: the values,
// or the message the evaluation stops with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/analysis_context.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "solve/formulation/analysis_fixture.h"
#include "solve/formulation/array_values.h"

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using analysis_fixture::kUnitSquare;
using analysis_fixture::raised;

namespace {

// The operands of every case.
const char* const kOperands =
    "  A = ARRAY (1, 2, 3)\n  P = ARRAY (1, 2)\n  Z = ARRAY (1, 0)\n  R = ARRAY (4, -1)\n"
    "  M = MATRIX ((1, 2, 3), (4, 5, 6))\n  Sing = MATRIX ((1, 2), (2, 4))\n"
    "  Sq = MATRIX ((1, 2), (3, 4))\n  Dg = MATRIX ((2, 0), (0, 4))\n"
    "  Row = MATRIX ((1, 2, 3))\n  D3 = MATRIX ((1, 0, 0), (0, 2, 0), (0, 0, 4))\n";

struct Case {
    const char* definition;
    std::vector<std::vector<double>> value;   // rows; one row for an array
    const char* message;                      // the failure, or null
};

// The value of definition `name`, or the message its evaluation raised.
struct Outcome {
    std::vector<std::vector<double>> value;
    std::string message;
};

Outcome evaluate(PDEData& run, const char* name) {
    Outcome out;
    const Formulas& f = *run.formulas;
    GlobalSymbol symbol;
    if (!f.analysis.find_global_symbol(name, symbol)) {
        out.message = "no such definition";
        return out;
    }
    const Tree* tree = f.parameters.get(symbol.index, 0);
    EvaluatorScope taken(run.slot_index);
    Evaluator& e = taken.get();
    e.attach(&run);
    try {
        if (tree->valclass == vclass::Matrix) {
            DMatrix m;
            Matrices::eval_matrix(e, m, tree);
            for (int i = 1; i <= m.rows(); ++i) {
                out.value.emplace_back();
                for (int j = 1; j <= m.columns(); ++j) out.value.back().push_back(m(i, j));
            }
        } else {
            DVector v;
            arrays::eval_array(e, v, tree);
            out.value.emplace_back(v.begin(), v.end());
        }
    } catch (const RTException& error) {
        out.message = error.message() ? error.message() : "";
    }
    return out;
}

// A constant value is worked out when the definitions are locked, so a failure stops
// the analysis at the definition; the value is what the definition then evaluates to.
TEST_F(AnalysisJob, ArrayAndMatrixValuesOfTheDefinitions) {
    const Case cases[] = {
        {"A + 2", {{3, 4, 5}}, nullptr},
        {"2 - A", {{1, 0, -1}}, nullptr},
        {"P + A", {}, "Array Length Mismatch"},
        {"1/Z", {}, "Divide by zero"},
        {"SQRT(R)", {}, "Square Root of Negative Number (-1)"},
        {"M ** A", {{14, 32}}, nullptr},
        {"INVERSE(Sing)", {}, "Matrix inverse failed."},
        // A // B is A times the inverse of B, for a square A and for a row alike; an
        // array // a matrix solves the matrix for the array.
        {"Sq // Dg", {{0.5, 0.5}, {1.5, 1}}, nullptr},
        {"Row // D3", {{1, 1, 0.75}}, nullptr},
        {"A // D3", {{1, 1, 0.75}}, nullptr},
    };
    for (const Case& c : cases) {
        std::string definitions = std::string(kOperands) + "  result = " + c.definition + "\n";
        std::string text = descriptor("", "  u\n", definitions, "  div(grad(u)) = 0\n", kUnitSquare);
        Outcome outcome;
        bool analysed = run_script(text, [&](PDEData& run) { outcome = evaluate(run, "RESULT"); });
        if (c.message) {
            EXPECT_FALSE(analysed) << c.definition;
            EXPECT_EQ(raised(), c.message) << c.definition;
            continue;
        }
        ASSERT_TRUE(analysed) << c.definition << ": " << raised();
        EXPECT_EQ(outcome.message, "") << c.definition;
        EXPECT_EQ(outcome.value, c.value) << c.definition;
    }
}

}  // namespace
