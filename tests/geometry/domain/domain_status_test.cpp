// The status views of a job with a status drawing (the desktop's Mesh pane), run through
// the real grid stage: the mesh each mesher shows when it is done, the marked review of
// a domain problem, and the layered domain's 3D view, remembered and drawn again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "drawing/drawing_fixture.h"
#include "drawing/fdrawing.h"
#include "drawing/page_list.h"
#include "drawing/plot_style.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "output/plots/status_mesh.h"

namespace {

using drawing_test::Record;

// The status drawing the plot set-up of the desktop program makes.
void give_status_drawing(PDEData& run) {
    run.status_style = make_stage<PlotStyle>();
    run.status_style->init(PlotStyle::kColourScale, 0, 0, 0);
    run.status_drawing = make_stage<FDrawing>();
    run.status_drawing->style = run.status_style.get();
}

// What the pane shows: the data list's display records.
std::vector<Record> shown(PDEData& run) {
    return drawing_test::display_records(*run.status_drawing->page->list(PageList::data_list));
}

int count(const std::vector<Record>& records, int op) {
    int n = 0;
    for (const Record& r : records) n += r.op == op;
    return n;
}

bool writes(const std::vector<Record>& records, const std::string& text) {
    for (const Record& r : records) {
        if (r.op != DLprint) continue;
        std::string written;
        for (uint32_t word : r.data)
            for (int b = 0; b < 4; ++b)
                if (char c = static_cast<char>(word >> (8 * b) & 0xFF)) written += c;
        if (written == text) return true;
    }
    return false;
}

const char* const kSquare = " REGION 1\n  START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

// The labels "e%d" and "j%d" the view prints, each with the times it is printed.
std::map<std::string, int> entity_labels(const std::vector<Record>& records) {
    std::map<std::string, int> found;
    for (const Record& r : records) {
        if (r.op != DLprint) continue;
        std::string written;
        for (uint32_t word : r.data)
            for (int b = 0; b < 4; ++b)
                if (char c = static_cast<char>(word >> (8 * b) & 0xFF)) written += c;
        if (written.size() > 1 && (written[0] == 'e' || written[0] == 'j') &&
            written.find_first_not_of("0123456789", 1) == std::string::npos)
            ++found[written];
    }
    return found;
}

std::string layered() {
    return "TITLE 'layers'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 4\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\n"
           "EXTRUSION z = 0, 1\nBOUNDARIES\n" +
           std::string(kSquare) + "END\n";
}

class StatusViews : public grid_test::GridJob {};

TEST_F(StatusViews, EachMesherShowsItsFinishedMeshUnderItsTitle) {
    struct Case {
        std::string descriptor;
        int kind;
        const char* title;
    };
    const Case cases[] = {
        {grid_test::descriptor("cartesian2", "  NGRID = 4\n", kSquare), 2, "Mesh Generation"},
        {layered(), 3, "Final 3D Mesh"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(c.descriptor, [&](PDEData& run) {
            give_status_drawing(run);
            ASSERT_EQ(grid_test::grid_stage(run), "");
            const StatusViewMemory& v = run.status_memory;
            EXPECT_EQ(v.mesh, run.comp_mesh.get()) << c.title;
            EXPECT_EQ(v.kind, c.kind) << c.title;
            EXPECT_STREQ(v.title.c_str(), c.title);
            const std::vector<Record> records = shown(run);
            EXPECT_GT(count(records, DLpolyfill), 0) << c.title;   // cells or faces painted
            EXPECT_TRUE(writes(records, c.title)) << c.title;
        }));
        EXPECT_EQ(grid_test::work_error(), "");
    }
}

// A second run of a descriptor takes the initial mesh the first one stored: the status
// pane shows that mesh, untitled.
TEST_F(StatusViews, TheStoredMeshTakenOverIsShown) {
    const std::string square = grid_test::descriptor("cartesian2", "  NGRID = 4\n", kSquare);
    ASSERT_TRUE(run_job(square, [&](PDEData& run) { ASSERT_EQ(grid_test::grid_stage(run), ""); }));
    ASSERT_TRUE(std::filesystem::exists(folder_.path("job_initialmesh.xfr")) ||
                std::filesystem::exists(folder_.path("job_output/job_initialmesh.xfr")));
    grid_test::job_work() = [&](PDEData& run) {
        give_status_drawing(run);
        ASSERT_EQ(grid_test::grid_stage(run), "");
        ASSERT_NE(run.stored_mesh, nullptr);   // taken over, not generated
        const StatusViewMemory& v = run.status_memory;
        EXPECT_EQ(v.mesh, run.comp_mesh.get());
        EXPECT_EQ(v.kind, 2);
        EXPECT_FALSE(v.has_title);
        EXPECT_GT(count(shown(run), DLpolyfill), 0);   // its cells painted
    };
    std::string path = folder_.write("job.pde", square);
    grid_test::work_done() = false;
    PDEThread* job = job_window::create_job(BString(path.c_str()), false);
    ASSERT_NE(job, nullptr);
    job->start_run(false);
    ASSERT_TRUE(test_support::serve_tasks_until([] { return PageItem::first() == nullptr; }) && grid_test::work_done());
    EXPECT_EQ(grid_test::work_error(), "");
}

TEST_F(StatusViews, AMissingPeriodicImageIsMarkedOnTheDomainBeforeTheQuestion) {
    const std::string periodic = " REGION 1\n  START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) PERIODIC(x+2,y) "
                                 "LINE TO CLOSE\n";
    ASSERT_TRUE(run_job(grid_test::descriptor("cartesian2", "", periodic), [&](PDEData& run) {
        give_status_drawing(run);
        const std::string stopped = grid_test::grid_stage(run);
        EXPECT_NE(stopped.find("No Matching Periodic point (0,"), std::string::npos) << stopped;
        const std::vector<Record> records = shown(run);
        EXPECT_TRUE(writes(records, "X"));
        EXPECT_GE(count(records, DLline), 4);   // the square's sides
    }));
}

TEST_F(StatusViews, TheLayeredDomainIsShownInItsSurfacesAndDrawnAgainFromTheMemory) {
    ASSERT_TRUE(run_job(layered(), [&](PDEData& run) {
        give_status_drawing(run);
        ASSERT_EQ(grid_test::grid_stage(run), "");
        auto& spec = static_cast<DomainSpec&>(grid_test::domain_of(run));
        spec.show_sheets(DPoint3{0.5, 0.5, 1});
        const StatusViewMemory& v = run.status_memory;
        EXPECT_TRUE(v.domain_view);
        EXPECT_EQ(v.mesh, nullptr);
        EXPECT_TRUE(v.has_mark);
        EXPECT_STREQ(v.title.c_str(), "Domain");
        const std::vector<Record> first = shown(run);
        EXPECT_TRUE(writes(first, "Domain"));
        EXPECT_TRUE(writes(first, "X"));
        // The surfaces' eight edges and the layer's four, along their mesh nodes, and
        // the box frame.
        EXPECT_GE(count(first, DLline), 2 * 4 + 4 + 9);
        DoPlot::redraw_status_mesh(run);
        const std::vector<Record> again = shown(run);
        EXPECT_EQ(again.size(), first.size());
        EXPECT_EQ(count(again, DLline), count(first, DLline));
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// Once the volume mesh is made, every edge of the three surfaces of a two-layer box is
// drawn along its chain of mesh nodes and the vertical edges of each layer join them:
// each 3D edge is numbered once, each 3D joint once (the lower joints of each layer,
// the upper ones of the top layer), and no edge is walked piece by piece.
TEST_F(StatusViews, AMeshedBoxShowsTheChainsOfItsEdgesWithTheNumbersOfItsEdgesAndJoints) {
    const std::string box = "TITLE 'layers'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 4\nVARIABLES u\n"
                            "EQUATIONS div(grad(u)) = 0\nEXTRUSION z = 0, 0.5, 1\nBOUNDARIES\n" +
                            std::string(kSquare) + "END\n";
    ASSERT_TRUE(run_job(box, [&](PDEData& run) {
        give_status_drawing(run);
        ASSERT_EQ(grid_test::grid_stage(run), "");
        auto& spec = static_cast<DomainSpec&>(grid_test::domain_of(run));
        spec.show_sheets(DPoint3{0.5, 0.5, 1});
        const std::vector<Record> records = shown(run);
        const Domain& volume = *run.mesh_domain;
        ASSERT_EQ(volume.joints.count(), 12);
        ASSERT_EQ(volume.edges.count(), 20);   // four on each surface, four in each layer
        std::map<std::string, int> expected;
        for (int e = 1; e <= volume.edges.count(); ++e) expected["e" + std::to_string(e)] = 1;
        for (int j = 1; j <= volume.joints.count(); ++j) expected["j" + std::to_string(j)] = 1;
        EXPECT_EQ(entity_labels(records), expected);
        int segments = 0;
        for (int e = 1; e <= volume.edges.count(); ++e) {
            ASSERT_GE(run.comp_mesh->enodelist[e].length(), 2) << e;
            segments += run.comp_mesh->enodelist[e].length() - 1;
        }
        const int lines = count(records, DLline);
        EXPECT_GE(lines, segments);
        EXPECT_LT(lines, segments + 20);   // the box frame alone besides the chains
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// Before there is a volume mesh (a surface found discontinuous while the domain is
// built), the surface edges are walked in their own shape and no layer is drawn.
TEST_F(StatusViews, BeforeTheMeshTheSurfaceEdgesAreWalkedAndNoLayerIsDrawn) {
    const std::string bulge = "TITLE 'bulge'\nCOORDINATES cartesian3\nVARIABLES u\nDEFINITIONS zt = 1\n"
                              "EQUATIONS div(grad(u)) = 0\nEXTRUSION z = 0, zt\nBOUNDARIES\n" +
                              std::string(kSquare) +
                              " REGION 2 zt = 1 + y*(1-y)\n  START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\nEND\n";
    ASSERT_TRUE(run_job(bulge, [&](PDEData& run) {
        give_status_drawing(run);
        const std::string stopped = grid_test::grid_stage(run);
        EXPECT_NE(stopped.find("is discontinuous at"), std::string::npos) << stopped;
        const std::vector<Record> records = shown(run);
        EXPECT_TRUE(writes(records, "X"));
        for (const auto& [label, times] : entity_labels(records)) EXPECT_EQ(label[0], 'e') << label;
        // Two surfaces of seven edges, each walked in twenty pieces.
        EXPECT_GE(count(records, DLline), 2 * 7 * 20);
    }));
}

}  // namespace
