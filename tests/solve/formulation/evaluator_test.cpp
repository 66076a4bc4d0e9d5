// The evaluator without a mesh: the values and refusals of the operators, the smooth
// steps and their derivative forms, conditionals, SUMs, descriptor functions, the pool
// of ten per thread and the error report that every failure goes through. Trees are
// built by hand as the analysis leaves them, so that no simplification stands between
// a case and the evaluator.
#include "solve/formulation/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_file.h"
#include "baselib/runtime/thread_table.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/analysis_context.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "support/capture.h"
#include "support/tree_builders.h"

namespace {

using tree_build::Owned;
using tree_build::num;
using tree_build::leaf;
using tree_build::un;
using tree_build::bin;

Tree* tri(int op, Tree* a, Tree* b, Tree* c, int index = 0) {
    Tree* t = Tree::new_node_index(a, op, index);
    t->right = b;
    t->extra = c;
    return t;
}
// SUM(i, from, to, term) over slot 1; the term reads the index through sumvar 1.
Tree* sum(Tree* from, Tree* to, Tree* term) { return tri(ops::sumop, from, to, term, 1); }
Tree* index_i() { return leaf(ops::sumvar, 1); }
// A call of function f with the arguments chained in order.
Tree* call(int f, std::vector<Tree*> arguments) {
    Tree* chain = nullptr;
    for (auto a = arguments.rbegin(); a != arguments.rend(); ++a) chain = bin(ops::argchain, *a, chain);
    Tree* t = leaf(ops::function, f);
    t->left = chain;
    return t;
}
Tree* argument(int f, int k) { return leaf(ops::fargop, f * 16 + k); }

// The tree, placed on line 1 of a descriptor as the parse places a formula: an error of
// its evaluation is raised as a parse error there.
Tree* placed(Tree* tree) {
    static TextFile file;
    static bool loaded = file.set_name("formula.pde") && file.load_text("  formula\n") >= 0;
    (void)loaded;
    auto place = std::make_shared<TextLoc>();
    place->set(&file, 1, 3, 1, 9);
    tree->where = place;
    return tree;
}

// An internal error's message holds its text among the program's own words.
bool internal(const std::string& message, const char* text) {
    return message.find(std::string("Error: ") + text + "\n") != std::string::npos;
}

struct Outcome {
    double value = 0;
    std::string message;
    uint8_t status = 0;
};

// A run context of no job; its construction binds the calling thread's pool to it.
class Evaluation : public testing::Test {
protected:
    // The tree's value in one taking of an evaluator, or what it raised.
    Outcome evaluate(Tree* tree) {
        Owned owned(placed(tree));
        EvaluatorScope taken(-1);
        Evaluator& e = taken.get();
        e.unload_cell();
        e.status = 0;
        Outcome outcome;
        outcome.message = test_support::raised_by([&] { outcome.value = e.eval_root(tree); });
        outcome.status = e.status;
        return outcome;
    }
    // Defines function or definition n of the run's list (made in order from 1).
    void define(int n, Tree* body) {
        if (!run.parse_link) run.parse_link = make_stage<RunParseLink>(run);
        ParameterList& list = run.parse_link->definitions()->parameters;
        while (list.count() < n) list.add(nullptr);
        list.define(n, 0, 0, body);
    }

    PDEData run{nullptr, BString("job"), BString(""), 1, false};
};

TEST_F(Evaluation, OperatorsGiveTheirValuesOrRefuseTheirArguments) {
    const double pi = 3.141592653589793;
    struct Case {
        const char* text;
        std::function<Tree*()> tree;
        double value;
        const char* message;
        bool divtrap = true;
        uint8_t status = 0;
    };
    const Case cases[] = {
        {"0/0", [] { return bin(ops::divop, num(0), num(0)); }, 0, ""},
        {"0/x", [] { return bin(ops::divop, num(0), num(7)); }, 0, ""},
        {"1/1e-310", [] { return bin(ops::divop, num(1), num(1e-310)); }, 9.999999933815813e36, "", false, 1},
        {"-1/1e-310", [] { return bin(ops::divop, num(-1), num(1e-310)); }, -9.999999933815813e36, "", false, 1},
        {"-1/-1e-310", [] { return bin(ops::divop, num(-1), num(-1e-310)); }, 9.999999933815813e36, "", false, 1},
        {"1/1e-310 DIVTRAP", [] { return bin(ops::divop, num(1), num(1e-310)); }, 0, "Divide by Zero", true, 1},
        {"6/3", [] { return bin(ops::divop, num(6), num(3)); }, 2, ""},
        {"sqrt(-4)", [] { return un(ops::sqrt, num(-4)); }, -2, "", true, 2},
        {"round(-2.7)", [] { return un(ops::round, num(-2.7)); }, -3, ""},
        {"round(2.5)", [] { return un(ops::round, num(2.5)); }, 3, ""},
        {"round(-2.5)", [] { return un(ops::round, num(-2.5)); }, -3, ""},
        {"exp(700)", [] { return un(ops::expop, num(700)); }, 0,
         "Argument of EXP is too large(700)\nMaximum allowed is 690.776"},
        {"exp(-700)", [] { return un(ops::expop, num(-700)); }, 0, ""},
        {"ln(0)", [] { return un(ops::logop, num(0)); }, std::log(1e-300), ""},
        {"log10(0)", [] { return un(ops::log10op, num(0)); }, -300, ""},
        {"ln(-1)", [] { return un(ops::logop, num(-1)); }, 0, "Log of negative number (-1)"},
        {"log10(-1)", [] { return un(ops::log10op, num(-1)); }, 0, "Log10 of negative number (-1)"},
        {"(-8)^3", [] { return bin(ops::powerop, num(-8), num(3)); }, -512, ""},
        {"0^(-1)", [] { return bin(ops::powerop, num(0), num(-1)); }, 0, "Negative Power of Zero"},
        {"0^0.5", [] { return bin(ops::powerop, num(0), num(0.5)); }, 0, ""},
        {"(-2)^(-2)", [] { return bin(ops::powerop, num(-2), num(-2)); }, 0.25, ""},
        {"asin(1.000005)", [] { return un(ops::asinop, num(1.000005)); }, pi / 2, ""},
        {"asin(1.0001)", [] { return un(ops::asinop, num(1.0001)); }, 0, "ASIN Argument Out of Range (1.0001)"},
        {"acos(-1.0001)", [] { return un(ops::acosop, num(-1.0001)); }, 0, "ACOS Argument Out of Range (-1.0001)"},
        {"coth(0)", [] { return un(ops::cothhop, num(0)); }, 0, ""},
        {"csch(0)", [] { return un(ops::cschop, num(0)); }, 0, ""},
        {"sign(0)", [] { return un(ops::signop, num(0)); }, 1, ""},
        {"ustep(0)", [] { return un(ops::ustepf, num(0)); }, 1, ""},
        {"1/0 as a reciprocal", [] { return un(ops::recipop, num(0)); }, 0, "Reciprocal of Zero"},
        {"gammaf(4)", [] { return un(ops::gamma, num(4)); }, 6, ""},
        {"gammaf(0)", [] { return un(ops::gamma, num(0)); }, 0, "Illegal Function Argument"},
        {"besj(1, 0)", [] { return un(ops::besjop, num(0), 1); }, 0, ""},
        {"besj(2, 0)", [] { return un(ops::besjop, num(0), 2); }, 0, ""},
        {"mod(-7, 3)", [] { return bin(ops::modop, num(-7), num(3)); }, -1, ""},
        {"1 == NaN", [] { return bin(ops::equop, num(1), num(std::nan(""))); }, 0, ""},
        {"1 <> NaN", [] { return bin(ops::neqop, num(1), num(std::nan(""))); }, 1, ""},
        {"uramp at -1", [] { return bin(ops::urampf, num(-1), num(-2)); }, 0, ""},
        {"uramp inside", [] { return bin(ops::urampf, num(1), num(-3)); }, 0.25, ""},
        {"fuzz(10)", [] { return un(ops::fuzzop, num(10), 1); }, 0.5, ""},
        {"fuzz(0)", [] { return un(ops::fuzzop, num(0), 1); }, 0, ""},
        {"slope of fuzz at 0", [] { return tri(ops::fuzzdif, num(0), num(1), nullptr, 1); }, 1, ""},
        {"clamped fuzz(0.7)", [] { return un(ops::fuzzop, num(0.7), 0); }, 0.5, ""},
        {"SUM(i, 1, 3, i)", [] { return sum(num(1), num(3), index_i()); }, 6, ""},
        {"SUM(i, 1, 0, i)", [] { return sum(num(1), num(0), index_i()); }, 0, ""},
        {"SUM(i, 3, 1, i)", [] { return sum(num(3), num(1), index_i()); }, 0, ""},
        {"SUM(i, 1.9, 3.9, i)", [] { return sum(num(1.9), num(3.9), index_i()); }, 6, ""},
        {"i outside its SUM", [] { return index_i(); }, 0, "Invalid FIT Reference(1)."},
        {"an undefined node", [] { return leaf(ops::undef); }, 0,
         "Expression Evaluator has encountered\nan ILLEGAL OPERATOR (Undefined)"},
        {"a derivative", [] { return un(ops::deriv, num(1)); }, 0,
         "Expression Evaluator has encountered\nan ILLEGAL OPERATOR (Derivative)"},
        {"a vector without a cell",
         [] {
             Tree* v = tri(ops::vector, num(1), num(2), num(3));
             v->valclass = vclass::Vector;
             return v;
         },
         0, "A Scalar Value is required."},
        {"a field value without a cell", [] { return leaf(ops::varble, 1); }, 0,
         "A Scalar Evaluation has encountered\na Field value with no Location Specified"},
        {"a normal without a cell", [] { return leaf(ops::unormx); }, 0,
         "A Scalar Evaluation has encountered\na Field value with no Location Specified"},
        {"a record the run does not have", [] { return leaf(ops::globalmax, 1); }, 0,
         "Error: Illegal Fit Index\nAn internal processing error has occurred.\n       Please contact Halvorn Inc."},
    };
    for (const Case& c : cases) {
        run.divtrap = c.divtrap;
        Outcome o = evaluate(c.tree());
        EXPECT_EQ(o.message, c.message) << c.text;
        if (!*c.message) {
            EXPECT_DOUBLE_EQ(o.value, c.value) << c.text;
        }
        EXPECT_EQ(o.status, c.status) << c.text;
    }
}

// Five fractional powers of negative numbers give 0 in one taking of an evaluator; the
// sixth is refused. Taken again, the evaluator starts counting afresh.
TEST_F(Evaluation, FractionalPowersOfNegativeNumbersArePassedFiveTimesATaking) {
    Owned power(placed(bin(ops::powerop, num(-8), bin(ops::divop, num(1), num(3)))));
    for (int round = 1; round <= 2; ++round) {
        EvaluatorScope taken(-1);
        Evaluator& e = taken.get();
        test_support::ErrorFileCapture errors;
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(e.eval_root(power.get()), 0) << "power " << k;
        std::string message = test_support::raised_by([&] { e.eval_root(power.get()); });
        EXPECT_EQ(message, "Fractional Power(0.333333) of Negative Number(-8)") << "round " << round;
        EXPECT_NE(errors.text().find("Fractional Power(0.333333) of Negative Number(-8)\n"), std::string::npos);
    }
}

// The out-of-plane rounding bands of Floor and Ceiling, the edges of Upulse and the
// range of Fuzz: each derivative form equals a central difference of its value form at
// d = -2s, -s, -s/2, 0, s/2, s and 2s (off the kinks at +-s, where the slope may jump),
// and the value forms do not jump at the band's edges.
TEST_F(Evaluation, DerivativeFormsAreTheSlopesOfTheirValueForms) {
    struct Form {
        const char* name;
        double s;
        std::function<Tree*(double d)> value;   // the value form at d
        std::function<Tree*(double d)> slope;   // the derivative form at d, times 1
        double jump;                            // what the value may jump by at +-s
        bool kinked;                            // the slope jumps at +-s
    };
    const double a = 2, s = 0.5;
    const double span = 1;   // the pulse from t1 to t2 = t1 + 1, its edges 0.01 wide
    const double edge = 0.01 * span;
    auto pulse_slope = [](double l, double r) {
        Tree* p = bin(ops::upulsef, num(l), num(r));
        p->dc1 = 1;
        p->nleaf = 3;
        p->extra = tri(ops::pointval, num(1), num(1), nullptr);
        return p;
    };
    const Form forms[] = {
        {"floor", s, [&](double d) { return tri(ops::floorop, num(a + d), num(a), num(s)); },
         [&](double d) { return tri(ops::floorop, num(d), num(s), num(1), 1); }, 0, false},
        {"ceiling", s, [&](double d) { return tri(ops::ceilop, num(a + d), num(a), num(s)); },
         [&](double d) { return tri(ops::ceilop, num(d), num(s), num(1), 1); }, 0, false},
        {"rising edge", edge, [&](double d) { return bin(ops::upulsef, num(d), num(d - span)); },
         [&](double d) { return pulse_slope(d, d - span); }, 1e-8, true},
        {"falling edge", edge, [&](double d) { return bin(ops::upulsef, num(d + span), num(d)); },
         [&](double d) { return pulse_slope(d + span, d); }, 1e-8, true},
        {"fuzz", 10, [](double d) { return un(ops::fuzzop, num(d), 1); },
         [](double d) { return tri(ops::fuzzdif, num(d), num(1), nullptr, 1); }, 1e-5, true},
    };
    auto value = [&](const std::function<Tree*(double)>& form, double d) {
        Outcome o = evaluate(form(d));
        EXPECT_EQ(o.message, "");
        return o.value;
    };
    for (const Form& f : forms) {
        for (double k : {-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0}) {
            double d = k * f.s;
            if (f.kinked && std::fabs(k) == 1) continue;
            double h = 1e-7 * f.s;
            double difference = (value(f.value, d + h) - value(f.value, d - h)) / (2 * h);
            double slope = value(f.slope, d);
            EXPECT_NEAR(slope, difference, 1e-6 * std::fmax(1.0, std::fabs(slope))) << f.name << " at " << k << "s";
        }
        for (double k : {-1.0, 1.0}) {
            double d = k * f.s;
            double tiny = 1e-12 * f.s;
            EXPECT_NEAR(value(f.value, d - tiny), value(f.value, d), f.jump + 1e-9) << f.name << " below " << k << "s";
            EXPECT_NEAR(value(f.value, d + tiny), value(f.value, d), f.jump + 1e-9) << f.name << " above " << k << "s";
        }
    }
}

// Swage and Ramp blend their first two leaves by the third, reading only the leaves
// they need; an IF reads its condition and the branch it picks.
TEST_F(Evaluation, ConditionalsReadOnlyWhatTheyPick) {
    auto refused = [] { return un(ops::logop, num(-1)); };
    struct Case {
        const char* text;
        std::function<Tree*()> tree;
        double value;
    };
    const Case cases[] = {
        {"IF 1 THEN 2 ELSE ln(-1)", [&] { return tri(ops::ifthen, num(2), refused(), num(1)); }, 2},
        {"IF 0 THEN ln(-1) ELSE 3", [&] { return tri(ops::ifthen, refused(), num(3), num(0)); }, 3},
        {"IF NaN THEN 2 ELSE 3", [&] { return tri(ops::ifthen, num(2), num(3), num(std::nan(""))); }, 2},
        {"blend at -0.5", [&] { return tri(ops::swageif, num(4), refused(), num(-0.5)); }, 4},
        {"blend at 0.5", [&] { return tri(ops::rampif, refused(), num(8), num(0.5)); }, 8},
        {"blend at 0.25", [&] { return tri(ops::swageif, num(4), num(8), num(0.25)); }, 8 * 0.75 + 4 * 0.25},
    };
    for (const Case& c : cases) {
        Outcome o = evaluate(c.tree());
        EXPECT_EQ(o.message, "") << c.text;
        EXPECT_DOUBLE_EQ(o.value, c.value) << c.text;
    }
}

// An IF of a Jacobian (its check flag set) evaluates both branches; branches that differ
// by more than the tolerance are reported once for the node and once for the run, and
// the node's flag is cleared. A silent run only writes the report.
TEST_F(Evaluation, ADiscontinuityIsReportedOncePerNodeAndOncePerRun) {
    bool silent = global_data().silent;
    global_data().silent = true;
    Owned gap(tri(ops::ifthen, num(1), num(2), num(1), 1));
    Owned close(tri(ops::ifthen, num(1), num(1.0005), num(0), 1));
    Owned other(tri(ops::ifthen, num(5), num(7), num(0), 1));
    test_support::ErrorFileCapture errors;
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    EXPECT_EQ(e.eval_root(close.get()), 1.0005);
    EXPECT_EQ(close->index, 1);   // within the tolerance: no warning
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(e.eval_root(gap.get()), 1);
    EXPECT_EQ(gap->index, 0);
    EXPECT_TRUE(run.discontinuity_reported.load());
    std::string report = errors.text();
    EXPECT_NE(report.find("WARNING: A discontinuity has been detected in computing a Jacobian Matrix.\n"
                          "This can cause instability or slow execution.\nValues 1::2\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(e.eval_root(gap.get()), 1);
    EXPECT_EQ(e.eval_root(other.get()), 7);
    EXPECT_EQ(errors.text(), report);   // once a run: the other node says nothing
    global_data().silent = silent;
}

// SUMs nest over slots of their own; a SUM index read outside its SUM is 1 under the
// probe flag.
TEST_F(Evaluation, SumsNestAndTheirIndexIsReadOnlyInside) {
    // SUM(i, 1, 3, SUM(j, 1, i, i*j)) = 1 + (2 + 4) + (3 + 6 + 9)
    Tree* inner = tri(ops::sumop, num(1), index_i(), bin(ops::mulop, index_i(), leaf(ops::sumvar, 2)), 2);
    Outcome nested = evaluate(sum(num(1), num(3), inner));
    EXPECT_EQ(nested.message, "");
    EXPECT_EQ(nested.value, 25);

    Owned outside(index_i());
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    e.sum_probe = true;
    EXPECT_EQ(e.eval_root(outside.get()), 1);
    e.sum_probe = false;
}

// Descriptor functions: arguments in order, nested calls with frames of their own, and
// a call chain eleven deep refused.
TEST_F(Evaluation, FunctionCallsReadTheirOwnArguments) {
    // f(a, b) = a - 10*b;  g(c) = f(c + 1, c) + c;  h(n) = IF n < 1 THEN 0 ELSE h(n - 1) + n
    define(1, bin(ops::subop, argument(1, 1), bin(ops::mulop, num(10), argument(1, 2))));
    define(2, bin(ops::addop, call(1, {bin(ops::addop, argument(2, 1), num(1)), argument(2, 1)}), argument(2, 1)));
    define(3, tri(ops::ifthen, num(0),
                  bin(ops::addop, call(3, {bin(ops::subop, argument(3, 1), num(1))}), argument(3, 1)),
                  bin(ops::ltnop, argument(3, 1), num(1))));
    define(4, argument(2, 1));   // k(d) reads an argument of g
    struct Case {
        const char* text;
        std::function<Tree*()> tree;
        double value;
        const char* message;
        bool internal = false;   // an internal error of the system, not of the descriptor
    };
    const Case cases[] = {
        {"f(5, 2)", [] { return call(1, {num(5), num(2)}); }, -15, ""},
        {"g(3)", [] { return call(2, {num(3)}); }, 4 - 30 + 3, ""},
        {"f(g(1), 1)", [] { return call(1, {call(2, {num(1)}), num(1)}); }, (2 - 10 + 1) - 10, ""},
        {"h(9): ten calls deep", [] { return call(3, {num(9)}); }, 45, ""},
        {"h(10): eleven calls deep", [] { return call(3, {num(10)}); }, 0, "Recursive Evaluation"},
        {"an argument of no call", [] { return argument(1, 1); }, 0, ""},
        {"k(1), reading g's argument", [] { return call(4, {num(1)}); }, 0, "Illegal Argument Reference", true},
    };
    for (const Case& c : cases) {
        Outcome o = evaluate(c.tree());
        if (c.internal) {
            EXPECT_TRUE(internal(o.message, c.message)) << c.text << ": " << o.message;
            continue;
        }
        EXPECT_EQ(o.message, c.message) << c.text;
        EXPECT_EQ(o.value, c.value) << c.text;
    }
    // A refused call leaves no frame behind: the next call starts at the top again.
    EXPECT_EQ(evaluate(call(3, {num(9)})).value, 45);
}

// Common subexpressions: a subdef stores its value under its number for the subrefs.
TEST_F(Evaluation, SubexpressionsAreStoredForTheirReferences) {
    Tree* defined = un(ops::subdef, bin(ops::addop, num(2), num(3)), 20);
    Tree* referenced = leaf(ops::subref, 20);
    EXPECT_EQ(evaluate(bin(ops::mulop, defined, referenced)).value, 25);
}

// Ten evaluators a thread, taken and given back in stack order.
TEST_F(Evaluation, ThePoolLendsTenEvaluatorsInStackOrder) {
    std::vector<Evaluator*> taken;
    for (int k = 1; k <= Evaluator::kPoolSize; ++k) taken.push_back(&Evaluator::get_evaluator(-1));
    for (size_t k = 1; k < taken.size(); ++k) EXPECT_NE(taken[k], taken[k - 1]);
    EXPECT_TRUE(internal(test_support::raised_by([] { Evaluator::get_evaluator(-1); }), "Too many Evaluators"));

    // The second-to-top back first: logged with the trace, refused, the pool unchanged.
    test_support::LogCapture log;
    std::string message;
    try {
        Evaluator::release_evaluator(*taken[8]);
    } catch (const RTException& e) {
        message = e.message();
    }
    EXPECT_TRUE(internal(message, "Illegal Release of Evaluator")) << message;
    std::string logged = test_support::mask_addresses(log.text());
    EXPECT_NE(logged.find("POP_EV[10] release=%p top=%p\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Called from"), std::string::npos) << logged;

    for (size_t k = taken.size(); k > 0; --k) Evaluator::release_evaluator(*taken[k - 1]);
    // A release with nothing in use is refused too.
    try {
        Evaluator::release_evaluator(*taken[0]);
        ADD_FAILURE() << "a surplus release was taken";
    } catch (const RTException& e) {
        EXPECT_TRUE(internal(e.message(), "Illegal Release of Evaluator")) << e.message();
    }
    // Every evaluator can be taken again.
    EvaluatorScope again(-1);
    EXPECT_EQ(&again.get(), taken[0]);
}

// An evaluator given back by its scope when an error passes through it.
TEST_F(Evaluation, AScopeGivesItsEvaluatorBackOnAnError) {
    Evaluator* first = nullptr;
    test_support::raised_by([&] {
        EvaluatorScope taken(-1);
        first = &taken.get();
        throw RTException("on the way out", stop_exec);
    });
    EvaluatorScope next(-1);
    EXPECT_EQ(&next.get(), first);
}

// The report of a failure: the message, the failing node and the whole formula.
TEST_F(Evaluation, AFailureReportsItsNodeInTheContextOfTheWholeFormula) {
    Owned formula(placed(bin(ops::addop, num(2), un(ops::gamma, num(-1)))));
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    test_support::ErrorFileCapture errors;
    test_support::LogCapture log;
    std::string message;
    try {
        e.eval_root(formula.get());
    } catch (const RTException& raised) {
        message = raised.message();
    }
    EXPECT_EQ(message, "Illegal Function Argument");
    std::string report = errors.text();
    size_t text = report.find("Illegal Function Argument\nEVALUATING: ");
    size_t context = report.find("IN CONTEXT: ");
    ASSERT_NE(text, std::string::npos) << report;
    ASSERT_NE(context, std::string::npos) << report;
    EXPECT_LT(text, context);
    EXPECT_EQ(e.error_root, nullptr);
}

// Constants the analysis cannot fold go to the evaluator of the calling thread.
TEST_F(Evaluation, AConstantOfTheAnalysisIsEvaluatedWithoutACell) {
    Owned constant(bin(ops::mulop, num(2), un(ops::gamma, num(5))));
    EXPECT_DOUBLE_EQ(no_run_context().evaluate(constant.get(), 0), 48);
}

}  // namespace
