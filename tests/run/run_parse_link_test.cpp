// The run's side of the descriptor front end: ASK USER asks the main thread for the
// number and waits for it; constants fold through the descriptor's definitions in the
// run's own stage, trees depend on the stage or on the optimiser through the
// definitions they name, and the domain's parts already have names.
#include "run/run_parse_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "baselib/runtime/thread_table.h"
#include "geometry/domain/layered_domain.h"
#include "language/expressions/parameters.h"
#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/plot_link.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "run/pde_data.h"
#include "run/task_list.h"
#include "support/capture.h"
#include "support/temp_folder.h"

namespace {

// The number entry is task 48 on the main thread, with the value, the title and the
// prompt; the parse goes on only once the task has run, and the batch program's entry
// leaves the value as it was.
TEST(RunParseLink, AskUserWaitsForTheNumberEntryOfTheMainThread) {
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
    RunParseLink link(run);
    double value = 2.5;
    std::atomic<bool> answered{false};
    std::thread parse([&] {
        link.ask_number(value, BString("Width"));
        answered = true;
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (task_list().count() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TaskRecord task;
    bool pushed = task_list().pull(task, kMainThreadIndex);
    if (!pushed) {   // the parse must not be left waiting when the test fails
        parse.join();
        FAIL() << "no task was pushed";
    }
    EXPECT_FALSE(answered.load());
    EXPECT_EQ(task.code, kTaskGetDouble);
    EXPECT_EQ(task.target, &value);
    EXPECT_STREQ(static_cast<const char*>(task.first_pointer), "Enter a numeric value");
    EXPECT_STREQ(static_cast<const char*>(task.second_pointer), "Width");
    TaskList::run_task(task);
    EXPECT_NE(task.reply, nullptr);
    if (task.reply) task.reply->post("RunParseLink test");
    parse.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(value, 2.5);
}


// Each parse has a run context and link of its own, as each parse of a job has.
struct LinkedParse : testing::Test {
    test_support::TempFolder folder;
    std::unique_ptr<PDEData> run;
    std::unique_ptr<RunParseLink> link;

    // Parses the text in the given stage; what the parse raised. The trees a failed
    // parse leaves on the value stack are freed, as the run's parse stage frees them.
    std::string parse(const std::string& text, int stage) {
        link.reset();
        run = std::make_unique<PDEData>(nullptr, BString("job"), BString(""), stage, false);
        link = std::make_unique<RunParseLink>(*run);
        PDEParserData data(link.get());
        data.values.grow(4);
        std::string path = folder.write("job.pde", text);
        if (!data.initialize(path.c_str())) return "cannot open";
        PDEParser parser(data);
        return test_support::raised_by([&] {
            pde_test::parse_freeing(parser, data);
        });
    }
    // The definition of the named parameter (names are kept in capitals), null when
    // there is none.
    const Tree* definition(const char* name) {
        ParameterList& list = link->definitions()->parameters;
        for (int k = 1; k <= list.count(); ++k)
            if (std::strcmp(list[k].name(), name) == 0) return list.get(k, 0);
        return nullptr;
    }
};

constexpr const char* kStaged =
    "DEFINITIONS\n"
    "  a = STAGED(4, 8)\n"
    "  b = a*2\n"
    "  c = b + sin(0) + 1\n"
    "  d = 3\n"
    "SELECT\n"
    "  NGRID = c\n"
    "  CONTOURS = d*d\n"
    "  NOSUCH\n";

TEST_F(LinkedParse, ConstantsFoldThroughDefinitionsInTheRunsStage) {
    struct Case {
        int stage;
        int ngrid;
    };
    for (const Case& c : {Case{1, 9}, Case{2, 17}}) {
        EXPECT_EQ(parse(kStaged, c.stage), "Undefined SELECTOR") << c.stage;
        EXPECT_EQ(run->ngrid, c.ngrid) << c.stage;
        EXPECT_EQ(run->contours, 9) << c.stage;
    }
    EXPECT_EQ(parse("DEFINITIONS\n  e = x\nSELECT\n  NGRID = e\n", 1), "A Constant value is required");
}

// STAGE folds as the number of the run's stage, directly and through a definition;
// a run context made before its stages are counted parses in the first.
TEST_F(LinkedParse, StageFoldsAsTheRunsStage) {
    const char* text = "DEFINITIONS\n  n = 2*STAGE\nSELECT\n  NGRID = 8*2^(STAGE - 1)\n  CONTOURS = n\n  NOSUCH\n";
    struct Case {
        int stage;
        int ngrid;
        int contours;
    };
    for (const Case& c : {Case{0, 8, 2}, Case{1, 8, 2}, Case{2, 16, 4}, Case{3, 32, 6}}) {
        EXPECT_EQ(parse(text, c.stage), "Undefined SELECTOR") << c.stage;
        EXPECT_EQ(run->ngrid, c.ngrid) << c.stage;
        EXPECT_EQ(run->contours, c.contours) << c.stage;
    }
}

TEST_F(LinkedParse, TreesDependOnTheStageThroughTheirDefinitions) {
    parse(kStaged, 1);
    ASSERT_NE(definition("C"), nullptr);
    EXPECT_TRUE(link->depends_on_stage(definition("C")));
    EXPECT_TRUE(link->depends_on_stage(definition("B")));
    EXPECT_FALSE(link->depends_on_stage(definition("D")));
    EXPECT_FALSE(link->depends_on_stage(nullptr));

    // A design variable the optimiser holds changes from one stage to the next.
    parse("DEFINITIONS\n  p = 1\n  q = p*2\n  r = 5\nMINIMIZE q^2 VS p(0, 1)\nSELECT\n  NOSUCH\n", 1);
    ASSERT_NE(definition("Q"), nullptr);
    EXPECT_FALSE(link->depends_on_stage(definition("Q")));
    link->definitions()->parameters[1].no_expand = 1;
    EXPECT_TRUE(link->depends_on_stage(definition("Q")));
    EXPECT_FALSE(link->depends_on_stage(definition("R")));
    link->record().problem.optimiser.active = false;
    EXPECT_FALSE(link->depends_on_stage(definition("Q")));
}

// The plots listed after a SELECT item take what it chose as their defaults, the run's
// default view among them.
TEST_F(LinkedParse, SelectItemsReachThePlotsDefaults) {
    EXPECT_EQ(parse("SELECT\n  CONTOURS = 10 PAINTED NOMINMAX VIEWANGLE(20, 30)\n  NOSUCH\n", 1), "Undefined SELECTOR");
    const PlotSelectors& p = link->plot_link()->plot_selectors();
    EXPECT_EQ(p.contours, 10);
    EXPECT_TRUE(p.painted);
    EXPECT_FALSE(p.show_minmax);
    EXPECT_EQ(p.view.form, PlotView::angles);
    EXPECT_EQ(p.view.azimuth, 20);
}

// Loops, regions, layers and surfaces share one set of names; case does not count.
TEST_F(LinkedParse, DomainNamesAreKnownWhateverPartHoldsThem) {
    parse("SELECT\n  NOSUCH\n", 1);
    EXPECT_FALSE(link->domain_name_in_use(BString("core")));   // no domain yet
    DomainSpec& domain = *link->domain_spec();
    domain.regionnames.push_text("");
    domain.regionnames.push_text("Core");
    domain.loops[domain.loops.new_loop()].name = "rim";
    domain.layernames.push_text("slab");
    domain.sheetnames.push_text("top");
    struct Case {
        const char* name;
        bool in_use;
    };
    const Case cases[] = {{"core", true}, {"RIM", true}, {"slab", true}, {"Top", true}, {"bottom", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(link->domain_name_in_use(BString(c.name)), c.in_use) << c.name;
}

}  // namespace
