// TABLE values and indexed table entries of parsed descriptors, evaluated in the run
// the parse filled: t[i] is the data value as read and refuses indexes outside the
// table, a look-up outside the table gives the table's value there and records the
// range error for the run, a linear table has no mixed derivative, and the parse
// refuses indexes a table cannot take.
#include <gtest/gtest.h>

#include <string>

#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/table.h"
#include "language/expressions/tree.h"
#include "run/control_parse.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "support/capture.h"
#include "support/temp_folder.h"

namespace {

constexpr const char* kLine = "x 3 0 0.5 1\nDATA 5 7 9\n";
// x * y on the grid 0, 1, 2 along both axes.
constexpr const char* kPlane = "x 3 0 1 2\ny 3 0 1 2\nDATA 0 0 0 0 1 2 0 2 4\n";

constexpr const char* kUnitSquare =
    "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";

// One job's run context in a folder with the table files, its descriptor parsed the
// way the parse stage does.
class TableJob {
public:
    TableJob() : run(nullptr, BString("tables"), BString(folder.path("").c_str()), 1, false) {
        folder.write("t.tbl", kLine);
        folder.write("s.tbl", kPlane);
    }

    // The message of the error that ends the parse, "(no error)" when none does.
    std::string parse(const std::string& definitions) {
        std::string path = folder.write("tables.pde", "TITLE 'tables'\nVARIABLES u\nDEFINITIONS\n" + definitions +
                                                          "\nEQUATIONS\n  div(grad(u)) = 0\n" + kUnitSquare);
        Control::preset(run);
        run.parse_link = make_stage<RunParseLink>(run);
        run.parser_data = make_stage<PDEParserData>(run.parse_link.get());
        PDEParserData& data = *run.parser_data;
        if (!data.initialize(path.c_str())) return "cannot open";
        run.parse_link->symbol_nest().nest();
        data.files->reset(nullptr);
        data.token.set_file(data.files->current_file());
        PDEParser parser(data);
        try {
            test_support::LogCapture log;
            pde_test::parse_freeing(parser, data);
        } catch (const RTException& e) {
            return e.message() ? e.message() : "(no text)";
        }
        return "(no error)";
    }
    // What a name is defined as.
    const Tree* definition(const char* name) {
        IDRecord* e = pde_symbols::find(run.parse_link->symbol_nest(), BString(name));
        return e ? e->value : nullptr;
    }
    // A name's value at (x, y) in an evaluator of the run, or what it raised.
    std::string value_of(const Tree* tree, double x = 0, double y = 0) {
        EvaluatorScope taken(-1);
        Evaluator& e = taken.get();
        e.attach(&run);
        std::string text;
        std::string message = test_support::raised_by([&] { text = format_text("%g", e.eval_root_p2(tree, DPoint2{x, y})); });
        return message.empty() ? text : message;
    }

    test_support::TempFolder folder;
    PDEData run;
};

TEST(IndexedTables, AnEntryIsTheDataValueAsRead) {
    TableJob job;
    ASSERT_EQ(job.parse("  t = TABLE(\"t.tbl\", x)\n  v = t[2]\n  first = t[1]\n  none = t[0]\n  beyond = t[4]\n"
                    "  k = 3\n  last = t[k]"),
              "(no error)");
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {{"V", "7"}, {"FIRST", "5"}, {"LAST", "9"}, {"NONE", "Illegal Index"}, {"BEYOND", "Illegal Index"}};
    for (const Case& c : cases) {
        const Tree* tree = job.definition(c.name);
        ASSERT_NE(tree, nullptr) << c.name;
        EXPECT_EQ(tree->op, ops::tablentry) << c.name;
        EXPECT_EQ(job.value_of(tree), c.value) << c.name;
    }
}

TEST(IndexedTables, TheParseRefusesIndexesATableCannotTake) {
    struct Case {
        const char* definitions;
        const char* message;
    };
    const Case cases[] = {
        {"  s = TABLE(\"s.tbl\", x, y)\n  v = s[2]", "Wrong number of indices"},
        {"  t = SPLINE TABLE(\"t.tbl\", x)\n  v = t[2]", "Modified TABLES cannot be indexed."},
        {"  t = SMOOTH(0.1) TABLE(\"t.tbl\", x)\n  v = t[2]", "Modified TABLES cannot be indexed."},
        {"  w = 2\n  v = w[2]", "Name is not an ARRAY"},
    };
    for (const Case& c : cases) {
        TableJob job;
        std::string message = job.parse(c.definitions);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.definitions << ": " << message;
    }
}

// Outside the table the edge value continues; the range error waits in the run for
// the run to report.
TEST(TableValues, ALookUpOutsideTheTableIsRecordedForTheRun) {
    TableJob job;
    ASSERT_EQ(job.parse("  t = TABLE(\"t.tbl\", x)"), "(no error)");
    const Tree* t = job.definition("T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(job.value_of(t, 0.25), "6");
    EXPECT_EQ(job.run.table_error_code, 0);
    EXPECT_EQ(job.value_of(t, 5), "9");
    EXPECT_GT(job.run.table_error_code, 0);
    EXPECT_EQ(job.run.table_error_point[0], 5);
    EXPECT_NE(job.run.table_error_table, nullptr);
}

TEST(TableValues, ALinearTableHasNoMixedDerivative) {
    TableJob job;
    ASSERT_EQ(job.parse("  s = TABLE(\"s.tbl\", x, y)"), "(no error)");
    const Tree* s = job.definition("S");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->op, ops::tableval);
    struct Case {
        int s1, s2;
        const char* value;   // of x y at (0.5, 1.5)
    };
    const Case cases[] = {{0, 0, "0.75"}, {1, 0, "1.5"}, {2, 0, "0.5"}, {1, 2, "0"}, {2, 1, "0"}};
    for (const Case& c : cases) {
        Tree* copy = Tree::allocate();
        copy->init(ops::tableval);
        copy->index = s->index;
        copy->dc1 = static_cast<uint8_t>(c.s1);
        copy->dc2 = static_cast<uint8_t>(c.s2);
        EXPECT_EQ(job.value_of(copy, 0.5, 1.5), c.value) << c.s1 << c.s2;
        Free_Tree(&copy);
    }
}

}  // namespace

namespace {

TEST(TransferValues, AReferenceToAReaderTheRunDoesNotHoldIsRefused) {
    TableJob job;
    Tree* value = Tree::allocate();
    value->init(ops::xferval);
    value->index = 1;
    EXPECT_NE(job.value_of(value).find("Illegal TRANSFER Reference"), std::string::npos);
    Free_Tree(&value);
}

}  // namespace
