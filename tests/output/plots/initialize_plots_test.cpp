/*
 * Checks how Control::initialize_plots readies a parsed run for drawing: it numbers the panes and
 * file records of monitors and plots, writes the plot file's header, and makes the status drawing
 * and debug views. A ParsedRun supplies a run with an open plot file; a test fills its lists,
 * calls initialize_plots, and then looks at the run or reads the file back. The file has to be
 * closed for writing before it is read, which written() and header_read() both do. The remaining
 * tests take the eigenvalue caption and the header's own write and read without a ParsedRun.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "drawing/fdrawing.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/debug_mesh.h"
#include "output/plots/plot.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/plot_file_header.h"
#include "run/run_stages.h"
#include "support/capture.h"
#include "support/temp_folder.h"

namespace {

constexpr const char* kTitle = "plate.pde  10:20:30 12/21/26";

// A parsed run of monitors, plots and exports whose plot file is open in a folder.
struct ParsedRun {
    // The run keeps a pointer to file, and file lies in folder. Declared in this order, they are
    // destroyed from the run back to the folder, each before what it depends on.
    test_support::TempFolder folder;
    BFile file;
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};

    ParsedRun() {
        file.create(4096, folder.path("plate.pg8").c_str());
        run.plot_file = &file;
        run.run_header = kTitle;
        run.plots = make_stage<PlotList>();
    }
    // Puts the plot in the run's common plot list and only its number in the section. Numbers
    // start at 1 and run on across all sections, in the order of the calls.
    int list(int kind, NVector& section) {
        int n = Plot::push(*run.plots, make_plot(kind, &run));
        section.push(static_cast<uint16_t>(n));
        return n;
    }
    // 2 monitors, 3 plots and 1 TABLE export.
    void two_monitors_three_plots_one_table() {
        // The numbers come out as monitors 1 and 2, plots 3, 5 and 6, and the export 4. The export
        // sits in the middle on purpose: a plot number then differs from its pane number after it.
        list(plot_kind::contour, run.monitor_list);
        list(plot_kind::elevation, run.monitor_list);
        list(plot_kind::contour, run.plot_list);
        list(plot_kind::table, run.export_list);
        list(plot_kind::surface, run.plot_list);
        list(plot_kind::vector, run.plot_list);
    }
    // The same run with its TABLE export entered in the plot list as well.
    void export_in_the_plot_list() {
        two_monitors_three_plots_one_table();
        // Plot 4 now stands in both the export list and the plot list; no new plot is made.
        run.plot_list.insert_at(2, 4);
    }
    Plot& plot(int n) { return run.plots->at(n); }
    std::string written() {
        file.close_write();
        return folder.read("plate.pg8");
    }
    // Reads through a second BFile, as a separate reader would. A failed read is reported by the
    // EXPECT, and the header is still returned, since a function with a result cannot use ASSERT.
    PlotFileHeader header_read() {
        file.close_write();
        BFile in;
        in.open(4096, folder.path("plate.pg8").c_str());
        PlotFileHeader header;
        EXPECT_TRUE(header.read(in));
        return header;
    }
};

// Inheriting ParsedRun lets a test use run, list() and the rest directly. Tests that loop over
// cases build a ParsedRun of their own for each one.
struct PlotSetUp : testing::Test, ParsedRun {};

// Low byte first, as the expected file has it: 300 becomes the bytes 44 and 1. The braces build
// the string from two characters, so a zero byte is kept and does not end it.
std::string u16(int value) { return std::string{static_cast<char>(value & 255), static_cast<char>(value >> 8)}; }

TEST_F(PlotSetUp, TheHeaderOfASmallRunByteForByte) {
    two_monitors_three_plots_one_table();
    Control::initialize_plots(run);
    // Banner and title each follow their length. The 3 counts the plots alone, since monitors get
    // no record here, and the four zeros are the header's other values, all unset in this run.
    std::string expected = u16(12) + "Calydor 8.00" + u16(static_cast<int>(std::strlen(kTitle))) + kTitle + u16(3) +
                           u16(0) + u16(0) + u16(0) + u16(0);
    EXPECT_EQ(written(), expected);
}

// The three numbering cases: which pane and record each monitor and plot gets.
struct NumberingCase {
    // A pane or record of 0 means that the plot has none.
    const char* what;
    bool hard_monitor;
    bool export_listed;
    std::vector<int> panes;     // by plot number 1 to 6 (4 is the TABLE export)
    std::vector<int> records;
    int header_count;
};

TEST_F(PlotSetUp, MonitorsAndPlotsAreNumberedForPanesAndTheFile) {
    // Panes count the monitors first and then the plots, passing over the export: plots 3, 5 and 6
    // get panes 3, 4 and 5. Records start at the first plot, so the same three get 1, 2 and 3,
    // unless HARDMONITOR gives records 1 and 2 to the monitors and moves the plots to 3, 4 and 5.
    const NumberingCase cases[] = {
        {"plain", false, false, {1, 2, 3, 0, 4, 5}, {0, 0, 1, 0, 2, 3}, 3},
        {"HARDMONITOR", true, false, {1, 2, 3, 0, 4, 5}, {1, 2, 3, 0, 4, 5}, 5},
        {"an export among the plots", false, true, {1, 2, 3, 0, 4, 5}, {0, 0, 1, 0, 2, 3}, 3},
    };
    for (const NumberingCase& c : cases) {
        ParsedRun setup;
        if (c.export_listed)
            setup.export_in_the_plot_list();
        else
            setup.two_monitors_three_plots_one_table();
        setup.run.plot_select.hard_monitor = c.hard_monitor;
        Control::initialize_plots(setup.run);
        for (int n = 1; n <= 6; ++n) {
            EXPECT_EQ(setup.plot(n).pane, c.panes[n - 1]) << c.what << " plot " << n;
            EXPECT_EQ(setup.plot(n).file_record, c.records[n - 1]) << c.what << " plot " << n;
        }
        // An export listed among the plots is counted here, though it gets neither pane nor
        // record.
        EXPECT_EQ(setup.run.plot_count, c.export_listed ? 6 : 5) << c.what;
        EXPECT_EQ(setup.run.monitor_panes.length(), 2) << c.what;
        ASSERT_EQ(setup.run.plot_panes.length(), 3) << c.what;
        EXPECT_EQ(setup.run.plot_panes[3], 5) << c.what;
        // The header's count is the number of records given out, so it stays at 3 when the export
        // raises plot_count to 6.
        EXPECT_EQ(setup.header_read().plot_count, c.header_count) << c.what;
    }
}

TEST_F(PlotSetUp, AnEigenvalueRunShowsItsSummaryInPaneOne) {
    run.eigenvalue = true;
    run.modes = 4;
    run.plot_select.hard_monitor = true;
    // The summary is held by the run itself and not entered in run.plots, so the two contours
    // below are still plots 1 and 2.
    run.eig_summary = own_plot(make_plot(plot_kind::summary, &run));
    list(plot_kind::contour, run.plot_list);
    list(plot_kind::contour, run.plot_list);
    {
        test_support::LogCapture quiet;
        testing::internal::CaptureStdout();
        Control::initialize_plots(run);
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("HARDMONITOR is not supported in Eigenvalue problems."), std::string::npos) << said;
    }
    // The request is withdrawn in the run itself, not just reported.
    EXPECT_FALSE(run.plot_select.hard_monitor);
    EXPECT_EQ(run.eig_summary->pane, 1);
    EXPECT_EQ(plot(1).pane, 2);
    EXPECT_EQ(plot(2).pane, 3);
    // The contours start at record 2 because the summary comes before them, which also makes the
    // header's count 3 with only two plots listed.
    EXPECT_EQ(plot(1).file_record, 2);
    EXPECT_EQ(plot(2).file_record, 3);
    ASSERT_EQ(run.monitor_panes.length(), 1);
    EXPECT_EQ(run.monitor_panes[1], 1);
    PlotFileHeader header = header_read();
    EXPECT_EQ(header.plot_count, 3);
    EXPECT_EQ(header.mode_count, 4);
}

TEST_F(PlotSetUp, TheHeaderCarriesTheTimeFlagAndStagesOnlyInTheFirstStage) {
    run.time_dependent = true;
    run.stage_count = 3;
    list(plot_kind::history, run.plot_list);
    Control::initialize_plots(run);
    PlotFileHeader header = header_read();
    EXPECT_EQ(header.banner, "Calydor 8.00");
    EXPECT_EQ(header.version_digit(), 8);
    EXPECT_EQ(header.title, kTitle);
    EXPECT_EQ(header.time_flag, 1);
    EXPECT_EQ(header.stage_count, 3);
    EXPECT_EQ(header.mode_count, 0);

    // A run in stage 2 still gets its panes numbered but writes nothing, so its file stays empty
    // and the header of stage 1 is not repeated.
    ParsedRun later;
    later.run.stage = 2;
    later.list(plot_kind::contour, later.run.plot_list);
    Control::initialize_plots(later.run);
    EXPECT_EQ(later.plot(1).pane, 1);
    EXPECT_EQ(later.written(), "");
}

// The desktop program's runs get the Mesh pane's drawing and the debug views that draw
// into it, bound to the run's mesh and to the meshes made later; the batch program's
// runs get neither.
TEST_F(PlotSetUp, OnlyTheDesktopsRunsGetTheStatusDrawingAndTheDebugViews) {
    // The flag is global to the process. It is put back right after the call, before any ASSERT
    // can leave the test, so that other tests do not see it changed.
    const bool saved = global_data().batch_program;
    for (bool batch : {true, false}) {
        ParsedRun setup;
        global_data().batch_program = batch;
        Control::initialize_plots(setup.run);
        global_data().batch_program = saved;
        PDEData& run = setup.run;
        if (batch) {
            EXPECT_EQ(run.status_drawing, nullptr);
            EXPECT_EQ(run.debug_views, nullptr);
            EXPECT_EQ(run.comp_mesh->debug_mesh, nullptr);
            continue;
        }
        ASSERT_NE(run.status_drawing, nullptr);
        ASSERT_NE(run.debug_views, nullptr);
        EXPECT_EQ(run.status_drawing->style, run.status_style.get());
        EXPECT_EQ(run.debug_views->drawing, run.status_drawing.get());
        EXPECT_EQ(run.debug_views->viewpoint, &run.status_view);
        EXPECT_EQ(run.debug_views->run, &run);
        EXPECT_EQ(run.comp_mesh->debug_mesh, run.debug_views.get());
    }
    // This part runs with the saved flag, which must be false for the views to exist. The mesh is
    // made after initialize_plots and has to pick up the debug views from its job.
    auto job = std::make_unique<PDEData>(nullptr, BString("plate"), BString("/tmp/"), 1, false);
    Control::initialize_plots(*job);
    CompMesh later(&job, true, true);
    EXPECT_EQ(later.debug_mesh, job->debug_views.get());
    EXPECT_NE(later.debug_mesh, nullptr);
}

// Modes of 0 and below leave the title as it is; only from 1 on is a number added.
TEST(EigenCaption, AModeFromOneOnFollowsTheTitle) {
    struct Case {
        int mode;
        const char* caption;
    } cases[] = {{0, "shape"}, {-2, "shape"}, {1, "shape #1"}, {12, "shape #12"}};
    for (const Case& c : cases) EXPECT_STREQ(Control::eig_caption_text(c.mode, "shape").c_str(), c.caption) << c.mode;
}

TEST(PlotFileHeader, AReaderTakesEitherByteOrder) {
    test_support::TempFolder folder;
    // The reader is never told the order and must find it from the file. A wrong choice would show
    // in the plot count: 300 is 0x012C, which reads as 0x2C01, or 11265, with its bytes exchanged.
    for (bool other_order : {false, true}) {
        PlotFileHeader header;
        header.banner = "Calydor 8.00";
        header.title = kTitle;
        header.plot_count = 300;
        header.mode_count = 2;
        header.time_flag = 1;
        header.stage_count = 4;
        // The header announces two further values, written below as 11 and 12. A reader has to
        // step over them, or its next value would be 11 and not 77.
        header.extra_count = 2;
        BFile out;
        out.create(4096, folder.path("any.pg8").c_str());
        out.set_swap_flag(other_order);
        header.write(out);
        out.write_ushort(11);
        out.write_ushort(12);
        out.write_ushort(77);   // the first value after the header
        out.close_write();

        BFile in;
        in.open(4096, folder.path("any.pg8").c_str());
        PlotFileHeader back;
        ASSERT_TRUE(back.read(in)) << other_order;
        EXPECT_EQ(in.swap(), other_order);
        EXPECT_EQ(back.banner, "Calydor 8.00");
        EXPECT_EQ(back.title, kTitle);
        EXPECT_EQ(back.plot_count, 300);
        EXPECT_EQ(back.stage_count, 4);
        EXPECT_EQ(back.extra_count, 2);
        EXPECT_EQ(in.read_ushort(), 77) << "the extra values are skipped";
    }
}

TEST(PlotFileHeader, AFirstLengthTooLongInBothOrdersIsNoHeader) {
    test_support::TempFolder folder;
    // The first two bytes give a banner length of 513 or 258, depending on the order. Neither is
    // accepted, so read() returns false.
    std::string path = folder.write("bad.pg8", std::string("\x01\x02rest of a file", 16));
    BFile in;
    in.open(4096, path.c_str());
    PlotFileHeader header;
    EXPECT_FALSE(header.read(in));
}

}  // namespace
