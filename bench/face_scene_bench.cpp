// What a 3D face scene costs to draw: the surface of a box cut into k x k squares a
// side, two faces each (12 k^2 faces, 10^3 to 10^5), painted from the default view.
// The scene's timing lines give the order pass (each face compared with those ahead
// until one stops it) and the painting apart.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "drawing/drawing.h"
#include "drawing/face_list.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"

namespace {

// The box surface, its faces turned toward an eye outside.
void box_surface(FaceList& scene, int k) {
    const double h = 1.0 / k;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < k; ++i)
                for (int j = 0; j < k; ++j) {
                    auto at = [&](int a, int b) {
                        double p[3];
                        p[axis] = side;
                        p[(axis + 1) % 3] = a * h;
                        p[(axis + 2) % 3] = b * h;
                        return scene.add_point(DPoint3{p[0], p[1], p[2]});
                    };
                    const int p00 = at(i, j), p10 = at(i + 1, j), p11 = at(i + 1, j + 1), p01 = at(i, j + 1);
                    const int colour = 14 + axis * 2 + side;
                    if (side == 0) {
                        scene.add_triangle(p00, p10, p11, colour);
                        scene.add_triangle(p00, p11, p01, colour);
                    } else {
                        scene.add_triangle(p00, p11, p10, colour);
                        scene.add_triangle(p00, p01, p11, colour);
                    }
                }
    scene.compute_normals();
}

void BM_FaceScene(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    FaceList scene;
    box_surface(scene, k);
    PlotStyle style;
    style.init(0, 0, 0, 0);
    // The scene's own timing lines (the depth pass, the order pass, the painting, each
    // in milliseconds since the start) go to standard error.
    set_log_file(stderr, true);
    report_flags::set_timing(true);
    for (auto _ : state) {
        Drawing d;
        d.style = &style;
        d.select_list(1);
        Bounds box = scene.box;
        box.update();
        d.set_box3d(box, 0, true, true, 0, 1.1);
        d.set_window(d.frame, true);
        ViewPoint view;
        d.set_view(view);
        scene.eye = view.eye;
        scene.view = &d.view;
        scene.project();
        scene.draw_faces(d, true);
    }
    state.counters["faces"] = scene.face_count();
    report_flags::set_timing(false);
}
BENCHMARK(BM_FaceScene)->Arg(9)->Arg(29)->Arg(91)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
