// Shared pieces of the benchmarks that draw with the desktop program's windows: a
// painted page of filled triangles, and the program's start with the toolkit's app.
#pragma once

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

#include "drawing/draw_list.h"
#include "drawing/palette.h"

namespace desktop_bench {

// A grid of k x k squares, each cut into two triangles, coloured along the diagonal.
inline void painted_page(DrawList& list, int triangles) {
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

// Starts the toolkit, runs the benchmarks the command line selects and ends it; before
// runs once the toolkit is up.
template <typename Before>
int run_with_toolkit(int argc, char** argv, Before before) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 1;
    before();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}

inline int run_with_toolkit(int argc, char** argv) {
    return run_with_toolkit(argc, argv, [] {});
}

}  // namespace desktop_bench
