// The side panel's data under load: 8 worker threads make 10^5 report calls in all,
// each a chart point (push_xy, with the history trimmed by sync) and a pad value
// (report_realval's text and row rewrite), while the main thread paints the chart and
// walks the pad's rows under their locks at once and then every 200 ms, as the
// notebook's refresh does.
// The counters give the calls per second and the longest paint; the toolkit's own
// drawing is not part of the paint measured here. Runs on a loaded 15-core machine gave
// 2.1 to 2.6 million calls a second (the 2 x 10^5 calls in 80 to 95 ms) and a longest
// paint of 0.03 to 0.15 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "WxW/rules/chart_data.h"
#include "WxW/rules/status_rows.h"

namespace {

constexpr int kWorkers = 8;
constexpr int kCalls = 100000;
constexpr int kPaintPeriodMs = 200;
constexpr int kMainThread = 0;

class CountingPainter : public ChartPainter {
public:
    void trace_line(int, int x0, int, int, int) override { sum += x0; }
    void bar_line(int, int y, int) override { sum += y; }
    void decade_label(int k, int) override { sum += k; }
    long sum = 0;
};

// The main thread's paint: the chart drawn into a 180 x 60 window, the pad's rows read.
double paint_ms(ChartData& chart, StatusRows& rows, CountingPainter& painter) {
    auto start = std::chrono::steady_clock::now();
    chart.paint(180, 60, painter, kMainThread);
    {
        Locker hold(rows.lock(), "StatusPad::paint_evt", kMainThread);
        for (int i = 1; i <= rows.count(); ++i) painter.sum += static_cast<long>(rows.label(i).size() + rows.value(i).size());
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReportsWhileThePanelPaints(benchmark::State& state) {
    for (auto _ : state) {
        ChartData chart(ChartKind::kConvergence);
        chart.start_convergence(kWorkers > 5 ? 5 : kWorkers, 1e-6, kMainThread);
        StatusRows rows;
        std::vector<int> row_of(kWorkers);
        for (int w = 0; w < kWorkers; ++w) row_of[static_cast<size_t>(w)] = rows.report(0, "Residual", "", false, kMainThread);
        std::atomic<int> done{0};
        std::vector<std::chrono::steady_clock::time_point> ended(kWorkers);
        CountingPainter painter;
        double longest = 0;
        int paints = 0;
        auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, w] {
                const int thread = w + 1;
                const int trace = w % ChartData::kTraces;
                for (int i = 0; i < kCalls / kWorkers; ++i) {
                    double value = 1.0 / (1 + i);
                    chart.push_step(trace, value, thread);
                    chart.sync(thread);
                    rows.report(row_of[static_cast<size_t>(w)], nullptr, status_real_text(value).c_str(), false, thread);
                }
                ended[static_cast<size_t>(w)] = std::chrono::steady_clock::now();
                ++done;
            });
        }
        // the first paint falls among the reports, the next every 200 ms
        longest = std::max(longest, paint_ms(chart, rows, painter));
        ++paints;
        auto next = start;
        while (done.load() < kWorkers) {
            next += std::chrono::milliseconds(kPaintPeriodMs);
            while (done.load() < kWorkers && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (done.load() == kWorkers) break;
            longest = std::max(longest, paint_ms(chart, rows, painter));
            ++paints;
        }
        for (std::thread& worker : workers) worker.join();
        double seconds = std::chrono::duration<double>(*std::max_element(ended.begin(), ended.end()) - start).count();
        longest = std::max(longest, paint_ms(chart, rows, painter));
        benchmark::DoNotOptimize(painter.sum);
        state.counters["calls_per_s"] = 2.0 * kCalls / seconds;
        state.counters["longest_paint_ms"] = longest;
        state.counters["paints"] = paints + 1;
    }
}
BENCHMARK(BM_ReportsWhileThePanelPaints)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
