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
#include "desktop_bench.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "drawing/draw_list.h"
#include "drawing/palette.h"

namespace {

void BM_ReplayPaintedPage(benchmark::State& state) {
    DrawList list;
    desktop_bench::painted_page(list, static_cast<int>(state.range(0)));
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
    return desktop_bench::run_with_toolkit(argc, argv, [] {
        if (std::getenv("CALYDOR_REPLAY_TIMING")) {
            set_log_file(stdout, true);
            report_flags::set_timing(true);
        }
    });
}
