// The on-screen replay of a painted contour page: n filled triangles, each with its own
// colour record as the contour plot writes them, replayed into a 1000 x 750 bitmap.
// Runs under an X display (tests/WxW/desktop_session.sh); with CALYDOR_REPLAY_TIMING
// set, the replay's own timing lines ("REPLAY %d OPS = %d MS") go to standard output.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "WxW/play_list.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "drawing/draw_list.h"
#include "drawing/palette.h"

namespace {

// A grid of k x k squares, each cut into two triangles, coloured along the diagonal.
void painted_page(DrawList& list, int triangles) {
    const Palette& palette = process_palette();
    int k = 1;
    while (2 * k * k < triangles) ++k;
    const float h = 1.0f / static_cast<float>(k);
    SPointVector points;
    for (int n = 0; n < triangles; ++n) {
        const int square = n / 2, i = square % k, j = square / k;
        const float x = i * h, y = j * h;
        list.put_header(DLcolorop6, 1);
        list.put(static_cast<uint32_t>(palette.colour_scale[1 + (i + j) * 126 / (2 * k)]));
        points.resize(0);
        points.push(SPoint{x, y});
        points.push(n % 2 ? SPoint{x + h, y + h} : SPoint{x + h, y});
        points.push(n % 2 ? SPoint{x, y + h} : SPoint{x + h, y + h});
        list.put_poly(points, DLpolyfill);
    }
    list.swap();
}

void BM_ReplayPaintedPage(benchmark::State& state) {
    DrawList list;
    painted_page(list, static_cast<int>(state.range(0)));
    wxBitmap bitmap(1000, 750);
    wxMemoryDC dc(bitmap);
    for (auto _ : state) {
        WPlayList player(1000, 750, 0, 1);
        player.replay(&list, dc, true);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplayPaintedPage)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 1;
    if (std::getenv("CALYDOR_REPLAY_TIMING")) {
        set_log_file(stdout, true);
        report_flags::set_timing(true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
