// One paint of the OpenGL canvas: a surface of n coloured triangles (a grid of squares
// cut in two, their vertices shared) with the outlines of its cells, replayed in
// immediate mode on the software renderer into a canvas of about 500 x 890 pixels.
// Runs under an X display with GLX (tests/WxW/desktop_session.sh).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <wx/app.h>
#include <wx/frame.h>

#include "WxW/gl_canvas.h"
#include "WxW/plot_pane.h"
#include "drawing/drawing.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "desktop_bench.h"

namespace {

// A k x k grid of squares over the unit square, z a bowl, coloured along the diagonal.
std::unique_ptr<PageList> surface_page(int triangles) {
    const Palette& palette = process_palette();
    int k = 1;
    while (2 * k * k < triangles) ++k;
    SPoint4Vector vertices;
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i) {
            const float x = static_cast<float>(i) / k, y = static_cast<float>(j) / k;
            vertices.push(SPoint4{x, y, x * x + y * y, static_cast<float>(palette.colour_scale[1 + (i + j) * 126 / (2 * k)])});
        }
    LPoint3Vector cells;
    LPointVector lines;
    auto at = [k](int i, int j) { return j * (k + 1) + i + 1; };
    for (int n = 0; n < triangles; ++n) {
        const int square = n / 2, i = square % k, j = square / k;
        if (n % 2) cells.push(LPoint3{at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        else cells.push(LPoint3{at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        lines.push(LPoint{at(i, j), at(i + 1, j + 1)});
        lines.push(LPoint{n % 2 ? at(i, j + 1) : at(i + 1, j), at(i + 1, j + 1)});
    }
    Drawing drawing;
    DRect3 box{0, 0, 0, 1, 1, 2};
    drawing.gl_box(box);
    drawing.gl_triangles(vertices, cells);
    drawing.gl_lines(lines);
    drawing.page->swap_lists();
    return std::move(drawing.page);
}

void settle(int rounds) {
    for (int k = 0; k < rounds; ++k) wxTheApp->Yield(true);
}

void BM_PaintGlSurface(benchmark::State& state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "paint", wxDefaultPosition, wxSize(800, 1000));
    auto* pane = new PlotPane(frame, 1, "surface");
    pane->owned_page_list = surface_page(static_cast<int>(state.range(0)));
    pane->bind_page(&pane->owned_page_list);
    pane->opengl = true;
    frame->Show();
    settle(20);
    pane->refresh_plot();
    settle(20);
    if (!pane->isglwindow()) {
        state.SkipWithError("no OpenGL canvas on this display");
        frame->Destroy();
        return;
    }
    GLCanvas& canvas = *pane->canvas();
    state.counters["width"] = canvas.GetClientSize().GetWidth();
    state.counters["height"] = canvas.GetClientSize().GetHeight();
    for (auto _ : state) {
        const long before = canvas.paints();
        canvas.Refresh(false);
        while (canvas.paints() == before) wxTheApp->Yield(true);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    frame->Destroy();
    settle(5);
}
BENCHMARK(BM_PaintGlSurface)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return desktop_bench::run_with_toolkit(argc, argv); }
