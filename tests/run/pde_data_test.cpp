/*
 * Checks a run's data context built by hand, with no descriptor parsed. The RunContext tests set
 * fields such as stage, cycle or stage_count directly, call one service of the context, and read
 * the result from its fields, a captured log, an exception or a plot file read back. GoogleTest
 * builds a new context for each of them, so those settings do not carry over. The silent switch,
 * the table_facts hook and the thread's tree names live outside the context, so the tests that
 * change them put them back before they end.
 */
#include "run/pde_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "baselib/runtime/bfile.h"
#include "baselib/runtime/rt_exception.h"
#include "language/expressions/tree_names.h"
#include "run/global_data.h"
#include "support/capture.h"
#include "support/temp_folder.h"

namespace {

struct RunContext : testing::Test {
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
};

// The freeing is tested by the fixture's destructor, which runs after this body on a context whose
// parse-dependent members are still empty.
TEST_F(RunContext, AContextWithoutAParseFreesCleanly) {
    EXPECT_EQ(run.script_name, "plate");
    EXPECT_EQ(run.stage, 1);
    EXPECT_EQ(run.digits, 8);
    EXPECT_EQ(run.side_factor, 1.25);   // the SIDEFACTOR default
    EXPECT_EQ(run.sp_cutoff, 1e-15);
    EXPECT_EQ(run.feature_plot, 255);
    EXPECT_TRUE(run.comp_mesh) << "the run's computational mesh comes with the context";
    EXPECT_FALSE(run.domain || run.formulas || run.parser_data || run.plots);
    EXPECT_EQ(run.vbcsides.length(), 0);
    EXPECT_EQ(run.debug_count, 0);
    ASSERT_EQ(run.coordinate_names.length(), 10);
    const char* names[10] = {"X", "Y", "Z", "", "", "T", "", "", "", ""};
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(run.coordinate_names[i], names[i - 1]) << i;
}

// A view may not be resized, and the error logged must name the list and the size asked for. The
// view is cleared because other is destroyed at the end of this body, before the context.
TEST_F(RunContext, TheBoundaryConditionListsReportTheirNames) {
    LVector other(4, "other");
    run.vbcsides.make_view(other, 1, 4);
    test_support::LogCapture log;
    EXPECT_THROW(run.vbcsides.resize(8), RTException);
    run.vbcsides.clear_view();
    EXPECT_NE(log.text().find(" vbcsides(8,0)"), std::string::npos) << log.text();
    EXPECT_STREQ(run.pointbcnodes.name(), "pointbcnodes");
    EXPECT_STREQ(run.nbclegmap.name(), "nbclegmap");
}

TEST_F(RunContext, FontNamesSelectThePlotFont) {
    struct Case {
        const char* name;
        int font;
    };
    // One context serves all rows, so arial after COURIER shows that an unknown name sets the font
    // back to 0 instead of leaving 2.
    const Case cases[] = {{"times", 1}, {"Helvetica", 1}, {"COURIER", 2}, {"arial", 0}, {"Serif", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        run.namedfont(c.name);
        EXPECT_EQ(run.plot_font, c.font) << (c.name ? c.name : "null");
    }
}

TEST_F(RunContext, DebugSwitchesHonourTheirCycle) {
    // The entry for cycle 3 wins at that cycle alone; at 0, 1 and 4 the entry added with 0
    // answers. Names match in any case, and an unknown name gives 0.
    run.add_debug_switch("TREES", 0, 1);
    run.add_debug_switch("trees", 3, 2);
    for (int cycle : {0, 1, 3, 4}) {
        run.cycle = cycle;
        EXPECT_EQ(run.getdbflag("Trees"), cycle == 3 ? 2 : 1) << cycle;
    }
    EXPECT_EQ(run.getdbflag("MATRIX"), 0);
}

TEST_F(RunContext, TheTagMapFindsTheFirstEqualTag) {
    EXPECT_EQ(run.find_tag_index(7), 0);
    // Keys and entries are parallel lists. The second 7 has entry 71, so a result of 70 proves the
    // first match wins.
    for (uint16_t tag : {5, 7, 7}) run.tag_keys.push(tag);
    for (uint16_t entry : {50, 70, 71}) run.tag_entries.push(entry);
    run.tag_count = 3;
    EXPECT_EQ(run.find_tag_index(7), 70);
    EXPECT_EQ(run.find_tag_index(5), 50);
    EXPECT_EQ(run.find_tag_index(9), 0);
}

TEST(MaxErrRecord, KeepsTheLargestMagnitude) {
    MaxErrRecord record;
    test_support::ErrorFileCapture errors;
    // The last argument asks for a line in the error file, so this first update writes none.
    EXPECT_TRUE(record.update('u', 1, 2, 2.0, false));
    EXPECT_TRUE(record.update('v', 3, 4, -3.0, true));
    EXPECT_EQ(record.maximum, 3.0);
    EXPECT_EQ(record.tag, 'v');
    // An equal magnitude does not replace the record, and neither does a NaN.
    EXPECT_FALSE(record.update('w', 5, 6, 3.0, true));
    EXPECT_FALSE(record.update('w', 5, 6, std::numeric_limits<double>::quiet_NaN(), true));
    EXPECT_EQ(record.first, 3);
    EXPECT_EQ(errors.text(), "-- reset Maxerr=3 v 3 4\n");
}

TEST_F(RunContext, ThePauseQuestionOfASilentRunStopsUnlessItMayContinue) {
    bool saved = global_data().silent;
    global_data().silent = true;
    EXPECT_NO_THROW(run.pause_quit("Bad Nodecell Patch", true));
    try {
        run.pause_quit("Bad Nodecell Patch", false);
        ADD_FAILURE() << "no stop";
    } catch (const RTException& e) {
        EXPECT_EQ(e.category(), stop_exec);
        EXPECT_STREQ(e.message(), "Bad Nodecell Patch");
    }
    global_data().silent = saved;
}

TEST_F(RunContext, APendingTableErrorIsRaisedOnceAtItsReference) {
    EXPECT_NO_THROW(run.check_table_error());
    auto installed = table_facts;
    // The hook answers without reading its argument, so the address of the run can be passed as
    // the table below.
    table_facts = [](const Table*) { return TableFacts{"data.tbl", 2}; };
    run.set_table_error(1, 0.5, 7, 0, reinterpret_cast<const Table*>(&run), nullptr);
    try {
        run.check_table_error();
        ADD_FAILURE() << "no error";
    } catch (const RTException& e) {
        EXPECT_EQ(e.category(), stop_parse);
        std::string message = e.message();
        EXPECT_NE(message.find("Bad TABLE reference \nin file data.tbl\n\nPoint (0.5,7) is outside defined table range.\n"),
                  std::string::npos)
            << message;
    }
    table_facts = installed;
    EXPECT_NO_THROW(run.check_table_error());   // cleared before the raise
}

TEST_F(RunContext, TheGroupRecordStartsEachGroupOfPlots) {
    test_support::TempFolder folder;
    BFile file;
    file.create(1024, folder.path("plate.pg8").c_str());
    run.plot_file = &file;
    run.rms_error = 0.25;
    run.time = 2.5;
    run.cycle = 9;
    run.grid = 3;
    run.stage = 2;
    // While stage_count is not yet 2 the record carries stage 0, although run.stage is 2.
    run.put_group(4);
    run.stage_count = 2;
    run.put_group(1);
    file.close_write();
    BFile in;
    ASSERT_TRUE(in.open(1024, folder.path("plate.pg8").c_str()));
    // Each record takes 4 + 4 + 8 + 8 + 4 + 4 + 4*2 = 40 bytes.
    EXPECT_EQ(in.file_size(), 2 * 40);
    for (int stage : {0, 2}) {
        EXPECT_EQ(in.read_int(), 0);   // nodes: the mesh is still empty
        EXPECT_EQ(in.read_int(), 0);   // cells
        EXPECT_EQ(in.read_double(), 0.25);
        EXPECT_EQ(in.read_double(), 2.5);
        EXPECT_EQ(in.read_int(), 9);
        EXPECT_EQ(in.read_int(), 0);   // elapsed as last shown
        EXPECT_EQ(in.read_ushort(), stage);
        EXPECT_EQ(in.read_ushort(), 3);
        EXPECT_EQ(in.read_ushort(), stage == 0 ? 4 : 1);
        EXPECT_EQ(in.read_ushort(), 0);
    }
}

TEST_F(RunContext, TheTreePrintersReadTheRunsNames) {
    run.install_tree_names();
    const TreeNames* names = thread_tree_names();
    ASSERT_EQ(names, &run.tree_names);
    EXPECT_EQ(*names->coordinate_name(2), "Y");
    EXPECT_EQ(*names->coordinate_name(6), "T");
    EXPECT_EQ(names->coordinate_name(4), nullptr);   // no name: the printers' default
    EXPECT_EQ(names->coordinate_name(11), nullptr);
    EXPECT_FALSE(names->show_coordinate_numbers());
    // The installed names read the run live, so switches set after installation take effect.
    run.add_debug_switch("TREES", 0, 1);
    run.coord_suffix = true;
    EXPECT_TRUE(names->show_coordinate_numbers());
    EXPECT_TRUE(names->coord_suffix());
    EXPECT_FALSE(names->show_tree_addresses());
    // Must come before the context is destroyed, or the thread would keep a pointer into it.
    run.remove_tree_names();
    EXPECT_EQ(thread_tree_names(), nullptr);
}

TEST_F(RunContext, WithoutAJobTheInterruptTestPasses) { EXPECT_NO_THROW(run.checkpoint()); }

}  // namespace
