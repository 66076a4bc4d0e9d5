// The viewer's work on a stored plot file of 1000 groups, each of four painted contour
// plots (filled triangles, each with its colour record, as the contour plot writes
// them): reading and indexing the whole file, and showing one group, that is reading
// its four records' lists into page lists and replaying each data list into a pane of
// 500 x 375. Runs under an X display (tests/WxW/desktop_session.sh).
#include <benchmark/benchmark.h>

#include <string>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "WxW/play_list.h"
#include "WxW/view_file.h"
#include "baselib/runtime/bfile.h"
#include "drawing/draw_list.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "run/plot_file_header.h"
#include "support/temp_folder.h"
#include "desktop_bench.h"

namespace {

constexpr int kGroups = 1000;
constexpr int kPlots = 4;
constexpr int kTriangles = 2000;   // a contour plot's filled triangles on a modest mesh
constexpr int kPaneWidth = 500;
constexpr int kPaneHeight = 375;

// The file as the run writes it: header, then per group its values, the records (slot,
// numbers, title, kind, four lists) and the end word.
class StoredPlots {
public:
    StoredPlots() : path_(folder_.path("plate.pg8")) {
        DrawList contour;
        desktop_bench::painted_page(contour, kTriangles);
        BFile file;
        file.create(1 << 20, path_.c_str());
        PlotFileHeader header;
        header.banner = "Calydor 8.00";
        header.title = "plate";
        header.plot_count = kPlots;
        header.time_flag = 1;
        header.write(file);
        for (int g = 1; g <= kGroups; ++g) write_group(file, g, contour);
        file.close_write();
    }
    const std::string& path() const { return path_; }

private:
    static void write_group(BFile& file, int g, DrawList& contour) {
        file.write_int(1000);
        file.write_int(500);
        file.write_double(1e-3);
        file.write_double(0.01 * g);
        file.write_int(g);
        file.write_int(0);
        file.write_ushort(0);
        file.write_ushort(1);
        file.write_ushort(kPlots);
        file.write_ushort(0);
        for (int slot = 1; slot <= kPlots; ++slot) {
            file.write_ushort(static_cast<uint16_t>(slot));
            file.write_ushort(static_cast<uint16_t>(slot));
            file.write_ushort(0);
            file.write_ushort(static_cast<uint16_t>(g));
            file.write_text(("u " + std::to_string(slot)).c_str());
            file.write_ushort(1);
            file.write_ushort(1);
            DrawList::write_list(&contour, file, 4 * slot);
            for (int k = 1; k < 4; ++k) DrawList::write_list(nullptr, file, 4 * slot + k);
        }
        file.write_ushort(0);
    }

    test_support::TempFolder folder_;
    std::string path_;
};

const StoredPlots& stored() {
    static const StoredPlots file;
    return file;
}

void BM_IndexPlotFile(benchmark::State& state) {
    for (auto _ : state) {
        PlotFileReader reader;
        if (!reader.open(stored().path().c_str(), 8).empty()) state.SkipWithError("refused");
        while (reader.index_next()) {
        }
        if (reader.group_count() != kGroups) state.SkipWithError("groups lost");
    }
    state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_IndexPlotFile)->Unit(benchmark::kMillisecond);

// Each record's lists into its pane's page, swapped into view, as the main thread does.
class PageSink : public PlotRecordSink {
public:
    void take(const PlotRecord& record, BFile& file) override {
        PageList& page = pages[record.slot - 1];
        for (int k = 0; k < 4; ++k) DrawList::read_list(page.list(k + 1), file, 4 * record.slot + k);
        page.swap_lists();
    }
    PageList pages[kPlots];
};

void BM_ShowOneGroup(benchmark::State& state) {
    PlotFileReader reader;
    reader.open(stored().path().c_str(), 8);
    while (reader.index_next()) {
    }
    PageSink sink;
    wxBitmap bitmap(kPaneWidth, kPaneHeight);
    wxMemoryDC dc(bitmap);
    int g = 0;
    for (auto _ : state) {
        g = g % kGroups + 1;
        if (!reader.read_group(g, sink)) state.SkipWithError("unreadable group");
        for (PageList& page : sink.pages) {
            WPlayList player(kPaneWidth, kPaneHeight, 0, 1);
            player.replay(page.list(PageList::data_list), dc, true);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPlots * kTriangles);
}
BENCHMARK(BM_ShowOneGroup)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return desktop_bench::run_with_toolkit(argc, argv); }
