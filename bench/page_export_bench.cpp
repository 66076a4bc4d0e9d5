// What a plot page of n line segments costs: drawing them into a display list, saving
// the list into a plot file, and exporting the page as EPS and as SVG, with the size of
// each file. Pages of 10^4 to 10^6 segments.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "baselib/runtime/bfile.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"
#include "drawing/vector_export.h"

namespace {

// Passed to BFile::create, 1 << 16 = 65536.
constexpr int kFileBuffer = 1 << 16;

// The process id in the name keeps two runs at the same time from writing to one file. The callers
// remove the file once they have read its size.
std::string scratch(const char* name) {
    return (std::filesystem::temp_directory_path() / ("calydor_bench_" + std::to_string(::getpid()) + name)).string();
}

// n segments of a spiral that fills the unit square, in several colours.
void draw_segments(Drawing& d, int64_t n) {
    // 40 pi radians are 20 turns whatever n is, so a larger page has shorter segments on the same
    // spiral.
    double step = 40 * M_PI / static_cast<double>(n);
    double x = 0.5, y = 0.5;
    for (int64_t i = 1; i <= n; ++i) {
        // The colour changes at segments 1, 1001, 2001 and so on, and cycles through 14 to 140:
        // segment 1001 gets 15, and segment 127001 gets 14 again because 127 % 127 is 0.
        if (i % 1000 == 1) d.pencolor(static_cast<int>(14 + i / 1000 % 127));
        // The radius ends at 0.48, which keeps the points between 0.02 and 0.98, inside the 0 to 1
        // window that the callers set.
        double t = step * static_cast<double>(i), r = 0.48 * static_cast<double>(i) / static_cast<double>(n);
        double next_x = 0.5 + r * std::cos(t), next_y = 0.5 + r * std::sin(t);
        d.line_xy(x, y, next_x, next_y);
        x = next_x;
        y = next_y;
    }
}

// A drawing whose data list shows the n segments.
struct Page {
    explicit Page(int64_t n) {
        style.init(0, 0, 0, 0);
        drawing.style = &style;
        drawing.select_list(PageList::data_list);
        drawing.set_window_xy(true, 0, 0, 1, 1);
        draw_segments(drawing, n);
        drawing.page->swap_lists();
    }
    // Declared before the drawing, which keeps a pointer to it, so that it is destroyed after the
    // drawing.
    PlotStyle style;
    Drawing drawing;
};

void BM_ListWrite(benchmark::State& state) {
    PlotStyle style;
    style.init(0, 0, 0, 0);
    Drawing d;
    d.style = &style;
    d.select_list(PageList::data_list);
    d.set_window_xy(true, 0, 0, 1, 1);
    for (auto _ : state) {
        // Without the clearing each iteration would add its segments to those of the last, and the
        // words counter would grow with the iteration count instead of giving one page.
        d.page->DataList->clear_load();
        draw_segments(d, state.range(0));
    }
    state.counters["words"] = static_cast<double>(d.page->DataList->load_words());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListSave(benchmark::State& state) {
    Page page(state.range(0));
    std::string path = scratch("_list.bin");
    for (auto _ : state) {
        BFile out;
        out.create(kFileBuffer, path.c_str());
        DrawList::write_list(page.drawing.page->DataList.get(), out, 4);
        // Part of the timed work, and needed before the file size is read below.
        out.close_write();
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(path);
}

void export_page(benchmark::State& state, int kind, const char* suffix) {
    Page page(state.range(0));
    std::string name = scratch("_page");
    for (auto _ : state) page.drawing.export_page(name.c_str(), kind, 800, 1);
    // The export is given the name without a suffix, so the suffix passed in must be the one it
    // adds for this kind; file_size throws if no such file exists.
    std::string path = name + suffix;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(path);
}

void BM_EpsExport(benchmark::State& state) { export_page(state, VectorExport::kEps, ".eps"); }
void BM_SvgExport(benchmark::State& state) { export_page(state, VectorExport::kSvg, ".svg"); }

BENCHMARK(BM_ListWrite)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSave)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EpsExport)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgExport)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
