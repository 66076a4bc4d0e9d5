// The status mesh drawn into a status drawing of its own: the 2D mesh with each side
// once and its title, the 3D surface, what the view memory keeps and draws again, the
// runs without a status drawing, and the rule that the main thread redraws a
// remembered mesh only while the job thread waits.
#include "output/plots/status_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drawing/drawing_fixture.h"
#include "drawing/fdrawing.h"
#include "drawing/page_list.h"
#include "drawing/plot_style.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/mesh/tet_fixtures.h"
#include "output/plots/debug_mesh.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "run/task_list.h"
#include "support/capture.h"
#include "support/task_server.h"

namespace {

using drawing_test::Record;

int count_ops(const std::vector<Record>& records, int op) {
    int n = 0;
    for (const Record& r : records) n += r.op == op;
    return n;
}

std::vector<std::string> texts(const std::vector<Record>& records) {
    std::vector<std::string> found;
    for (const Record& r : records) {
        if (r.op != DLprint) continue;
        std::string text;
        for (uint32_t word : r.data)
            for (int b = 0; b < 4; ++b)
                if (char c = static_cast<char>(word >> (8 * b) & 0xFF)) text += c;
        found.push_back(text);
    }
    return found;
}

class StatusMesh : public testing::Test {
protected:
    static void SetUpTestSuite() { init_mesh_tables_once(); }
    void SetUp() override {
        run = std::make_unique<PDEData>(nullptr, BString("plate"), BString("/tmp/"), 1, false);
        run->status_style = make_stage<PlotStyle>();
        run->status_style->init(PlotStyle::kColourScale, 0, 0, 0);
        run->status_drawing = make_stage<FDrawing>();
        run->status_drawing->style = run->status_style.get();
        mesh = std::make_unique<CompMesh>(&run, true, true);
    }
    void TearDown() override {
        mesh.reset();
        run.reset();
    }
    // A 2 by 1 rectangle of four triangles: six nodes and nine sides.
    void make_2d() {
        mesh_test::make_grid(*mesh, 2, 1, 0);
        mesh->bounding_box();
    }
    void make_3d() {
        cube = tet_test::box_domain();
        tet_test::make_linked_grid(*mesh, cube.get(), 1);
    }
    // What the status pane shows now (its data list's display records).
    std::vector<Record> shown() const {
        return drawing_test::display_records(*run->status_drawing->page->list(PageList::data_list));
    }
    bool load_list_empty() const { return run->status_drawing->page->list(PageList::data_list)->load_words() == 0; }

    std::unique_ptr<PDEData> run;
    std::unique_ptr<CompMesh> mesh;
    std::unique_ptr<Domain> cube;
};

// Outlined, every side is one DLdraw (interior sides from one cell only); painted
// (PAINTGRID), every cell one filled triangle.
TEST_F(StatusMesh, TheTwoDimensionalMeshDrawsEverySideOnceOrEveryCellFilledUnderItsTitle) {
    struct Case {
        bool paint;
        int op;
        int count;
    };
    const Case cases[] = {{false, DLdraw, 9}, {true, DLpolyfill, 4}};
    make_2d();
    for (const Case& c : cases) {
        run->plot_select.paint_grid = c.paint;
        {
            std::string title = "Mesh Generation";   // gone before the memory is read
            DoPlot::status_mesh(*run, *mesh, 0, title.c_str(), 0, 0, 0, 0, true);
        }
        const std::vector<Record> records = shown();
        EXPECT_EQ(count_ops(records, c.op), c.count) << c.paint;
        const std::vector<std::string> written = texts(records);
        EXPECT_NE(std::find(written.begin(), written.end(), "Mesh Generation"), written.end());
        const StatusViewMemory& v = run->status_memory;
        EXPECT_EQ(v.mesh, mesh.get());
        EXPECT_EQ(v.kind, 2);
        EXPECT_STREQ(v.title.c_str(), "Mesh Generation");
        EXPECT_FALSE(v.domain_view);
    }
}

TEST_F(StatusMesh, FilledCellsOfRegionZeroAreRefused) {
    make_2d();
    mesh->cellreg[3] = 0;
    run->plot_select.paint_grid = true;
    test_support::LogCapture quiet;
    try {
        DoPlot::status_mesh(*run, *mesh, 2, nullptr, 0, 0, 0, 0, true);
        FAIL() << "a cell of region 0 was filled";
    } catch (const RTException& e) {
        EXPECT_NE(std::strstr(e.message(), "ZERO REGION"), nullptr) << e.message();
    }
    // The lock is let go on the way out.
    EXPECT_TRUE(run->plot_lock.try_lock("test", 0));
    run->plot_lock.unlock("test");
}

TEST_F(StatusMesh, OneDimensionalMeshesAndRunsWithoutAStatusDrawingDrawNothing) {
    make_2d();
    DoPlot::status_mesh(*run, *mesh, 1, "line", 0, 0, 0, 0, true);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(run->status_memory.mesh, nullptr);

    run->status_drawing.reset();
    DoPlot::status_mesh(*run, *mesh, 2, "plane", 0, 0, 0, 0, true);
    DoPlot::job_ended(*run);
    DoPlot::redraw_status_mesh(*run);
    EXPECT_EQ(run->status_memory.mesh, nullptr);
}

TEST_F(StatusMesh, TheThreeDimensionalSurfaceIsDrawnAgainFromTheMemory) {
    make_3d();
    DoPlot::status_mesh(*run, *mesh, 3, nullptr, 0, 0, 0, 0, true);
    const std::vector<Record> first = shown();
    EXPECT_GT(count_ops(first, DLpolyfill), 0);
    EXPECT_EQ(run->status_memory.kind, 3);
    DoPlot::job_ended(*run);
    DoPlot::redraw_status_mesh(*run);
    const std::vector<Record> again = shown();
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i].op, first[i].op) << i;
        EXPECT_EQ(again[i].data, first[i].data) << i;
    }
}

TEST_F(StatusMesh, TheDebugViewsFallBackToTheStatusMesh) {
    make_3d();
    DoPlot::status_mesh(*run, *mesh, 3, nullptr, 0, 0, 0, 0, true);
    const size_t drawn = shown().size();
    run->status_drawing->page->list(PageList::data_list)->swap();   // the pane shows nothing
    ASSERT_TRUE(shown().empty());
    DebugMesh views;
    views.init();
    views.run = run.get();
    views.drawing = run->status_drawing.get();
    DoPlot::job_ended(*run);
    views.redraw();
    EXPECT_EQ(shown().size(), drawn);
}

// The job thread changes its mesh while the main thread is asked to redraw: the redraw
// waits until the job thread waits, and the job thread does it then itself.
TEST_F(StatusMesh, TheMainThreadRedrawsOnlyWhileTheJobThreadWaits) {
    make_2d();
    run->plot_select.paint_grid = false;
    DoPlot::status_mesh(*run, *mesh, 2, nullptr, 0, 0, 0, 0, true);
    run->status_drawing->page->list(PageList::data_list)->swap();
    ASSERT_TRUE(shown().empty());

    std::atomic<int> step{0};
    std::thread job([&] {
        // Moving the nodes, as a refinement would; no redraw may read them meanwhile.
        while (step.load() == 0)
            for (int n = 1; n <= mesh->nnodes; ++n) mesh->pos[n].y += 1e-9;
        DoPlot::JobWait waiting(*run);
        step = 2;
        while (step.load() != 3) std::this_thread::yield();
    });
    DoPlot::redraw_status_mesh(*run);
    EXPECT_TRUE(load_list_empty());
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(run->status_redraw_due.load());

    step = 1;
    ASSERT_TRUE(test_support::serve_tasks_until([&] { return step.load() == 2; }));
    EXPECT_EQ(count_ops(shown(), DLdraw), 9);   // the due redraw, by the waiting job thread
    EXPECT_FALSE(run->status_redraw_due.load());

    run->status_drawing->page->list(PageList::data_list)->swap();
    DoPlot::redraw_status_mesh(*run);   // while it waits: at once
    EXPECT_EQ(count_ops(shown(), DLdraw), 9);
    step = 3;
    job.join();
}

// The services that hand the main thread a task and wait for its answer are waits of
// the job thread too: a redraw asked before is done as the wait starts.
TEST_F(StatusMesh, TheJobThreadsWaitsForAnAnswerTakeTheDueRedraw) {
    make_2d();
    run->plot_select.paint_grid = false;
    DoPlot::status_mesh(*run, *mesh, 2, nullptr, 0, 0, 0, 0, true);
    RunParseLink link(*run);
    struct Case {
        const char* what;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"the row of a status line", [&] { link.status_row(0, "Check File:", ""); }},
        {"the save of an edited file", [&] { link.check_save(BString("/tmp/plate.pde")); }},
    };
    for (const Case& c : cases) {
        run->status_drawing->page->list(PageList::data_list)->swap();
        DoPlot::redraw_status_mesh(*run);   // the job runs: only due
        ASSERT_TRUE(load_list_empty()) << c.what;
        ASSERT_TRUE(run->status_redraw_due.load()) << c.what;
        std::atomic<bool> asked{false};
        std::thread job([&] {
            c.ask();
            asked = true;
        });
        ASSERT_TRUE(test_support::serve_tasks_until([&] { return asked.load(); })) << c.what;
        job.join();
        EXPECT_FALSE(run->status_redraw_due.load()) << c.what;
        EXPECT_EQ(count_ops(shown(), DLdraw), 9) << c.what;
    }
}

// While the job thread waits for a number from the main thread, the main thread draws
// at once; once the answer is back, only due again.
TEST_F(StatusMesh, TheMainThreadRedrawsAtOnceWhileTheJobWaitsForANumber) {
    make_2d();
    run->plot_select.paint_grid = false;
    DoPlot::status_mesh(*run, *mesh, 2, nullptr, 0, 0, 0, 0, true);
    run->status_drawing->page->list(PageList::data_list)->swap();
    RunParseLink link(*run);
    double value = 1;
    std::thread job([&] { link.ask_number(value, BString("Width")); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (task_list().count() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TaskRecord task;
    if (!task_list().pull(task, kMainThreadIndex)) {   // the job must not be left waiting
        job.join();
        FAIL() << "no number was asked";
    }
    DoPlot::redraw_status_mesh(*run);
    EXPECT_FALSE(run->status_redraw_due.load());
    EXPECT_EQ(count_ops(shown(), DLdraw), 9);
    TaskList::run_task(task);
    if (task.reply) task.reply->post("status mesh test");
    job.join();
    run->status_drawing->page->list(PageList::data_list)->swap();
    DoPlot::redraw_status_mesh(*run);
    EXPECT_TRUE(run->status_redraw_due.load());
    EXPECT_TRUE(load_list_empty());
}

}  // namespace
