// The analysis of a parse simplifies definitions as the run's SELECT section says:
// DONTSIMPLIFY keeps them as written, DOMULMUL (on unless turned off) factors a common
// factor out of a sum of products, DODIVDIV puts a sum of quotients over their common
// denominator. Each descriptor is read by the parser with the program's actions into a
// run whose selector record the SELECT items write and the analysis reads. The analysis
// also remembers the value classes of the definitions it classified from one definition
// to the next, and forgets them when a name they use is defined.
#include <gtest/gtest.h>

#include <string>

#include "language/descriptor/definition_analysis.h"
#include "language/descriptor/definitions_fixture.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selector_link.h"

namespace {

// A definition run that keeps the run's selectors, as the job's parse link does: the
// SELECT items write the record the analysis reads.
class SelectingRun : public pde_test::DefinitionRun, public pde_test::SelectorLink {
public:
    SelectingRun() { analysis_pointer = &selected; }
    RunLink* run_link() override { return this; }

    DefinitionAnalysis selected{defs, metric, &select};
};

struct SelectingParse {
    pde_test::ScriptFolder scripts;
    SelectingRun run;
    PDEParserData data{&run};
    PDEParser parser{data};
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;

    explicit SelectingParse(const std::string& text) {
        run.folder = scripts.path();
        parser.set_actions(&pde_test::DefinitionActions::table());
        std::string path = scripts.write("main.pde", text);
        if (!data.initialize(path.c_str())) throw RTException("cannot open the test script", 1);
        pde_test::parse_freeing(parser, data);
    }
    // What the definition of the name (in capitals) was stored as.
    std::string definition(const char* name) {
        IDRecord* e = pde_symbols::find(run.nest, BString(name));
        if (!e) return "(undefined)";
        return pde_test::DefinitionParse::printed(run.defs.parameters[e->index].definition);
    }
};

TEST(DefinitionAnalysis, TheSimplifierFollowsTheRunsSelectors) {
    struct Case {
        const char* select;
        const char* definitions;
        const char* printed;   // what b was defined as
    };
    const Case cases[] = {
        {"", "b = 2*3 + x*0", " 6"},
        {"SELECT DONTSIMPLIFY", "b = 2*3 + x*0", "( 2* 3)+(X* 0)"},
        {"SELECT DONTSIMPLIFY OFF", "b = 2*3 + x*0", " 6"},
        {"", "k = 1 + y  b = x*k + y*k", "(X+Y)*K"},
        {"SELECT DOMULMUL", "k = 1 + y  b = x*k - y*k", "(X-Y)*K"},
        {"SELECT DOMULMUL OFF", "k = 1 + y  b = x*k + y*k", "(X*K)+(Y*K)"},
        {"", "k = 1 + y  b = x/k + y/k", "(X/K)+(Y/K)"},
        {"SELECT DODIVDIV", "k = 1 + y  b = x/k + y/k", "(X+Y)/K"},
        {"SELECT DODIVDIV DONTSIMPLIFY", "k = 1 + y  b = x/k + y/k", "(X/K)+(Y/K)"},
    };
    for (const Case& c : cases) {
        SelectingParse d(std::string(c.select) + "\nDEFINITIONS " + c.definitions + "\n");
        EXPECT_EQ(d.definition("B"), c.printed) << c.select << " " << c.definitions;
    }
}

// The value classes of definitions are remembered from one definition to the next,
// until a name they use gets its definition: a declared name that becomes a vector
// makes what was read through it a vector too.
TEST(DefinitionAnalysis, ALaterDefinitionOfADeclaredNameReachesWhatUsesIt) {
    struct Case {
        const char* definitions;
        int valclass;   // of t
    };
    const Case cases[] = {
        {"v  w = v  s = w  t = s*s", vclass::Scalar},
        {"v  w = v  s = w  v = vector(1, 2)  t = s*s", vclass::Tensor},
        {"v  w = v  s = w  t0 = s*s  v = vector(1, 2)  t = s*s", vclass::Tensor},
        {"v  w = v  v = vector(1, 2)  s = w  t = s + 1", vclass::Vector},
    };
    for (const Case& c : cases) {
        pde_test::DefinitionParse d;
        d.parse(std::string("DEFINITIONS ") + c.definitions + "\n");
        IDRecord* t = d.entry("t");
        ASSERT_NE(t, nullptr) << c.definitions;
        EXPECT_EQ(d.run.defs.parameters[t->index].valclass, c.valclass) << c.definitions;
    }
}

// A parse without the run's selector record reads every switch as off.
TEST(DefinitionAnalysis, WithoutSelectorsNothingIsFactored) {
    pde_test::DefinitionParse d;
    d.parse("DEFINITIONS k = 1 + y  b = x*k + y*k  c = 2*3\n");
    EXPECT_EQ(d.dump("b"), "(X*K)+(Y*K)");
    EXPECT_EQ(d.dump("c"), " 6");
}

}  // namespace
