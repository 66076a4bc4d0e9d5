// Records whose integrand reads a user function's argument: every call of the function
// computes the record at its own argument values, on the job thread and on the job's
// workers alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "baselib/runtime/service_threads.h"
#include "run/pde_thread.h"
#include "solve/formulation/fit_fixture.h"

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using analysis_fixture::kLeftRight;
using analysis_fixture::raised;
using fit_fixture::quad_mesh;
using fit_fixture::value_of;

namespace {

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// f's integral of x*a is a/2 on the unit square; g and h call it at 2 and 3.
std::string calls_at_two_values(const char* selects) {
    return descriptor(selects, "  u\n", "  f(a) = INTEGRAL(x*a)\n  g = f(2)\n  h = f(3)\n", "  div(grad(u)) = 0\n",
                      kLeftRight);
}

TEST_F(AnalysisJob, AnIntegralOfAFunctionArgumentTakesEachCallsValue) {
    double g = 0, h = 0;
    ASSERT_TRUE(run_script(calls_at_two_values(""), fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 4, 4, 2);
        g = value_of(run, "g");
        h = value_of(run, "h");
    }))) << raised();
    EXPECT_NEAR(g, 1.0, 1e-12);
    EXPECT_NEAR(h, 1.5, 1e-12);
}

// Items of a worker pass: odd ones read g, even ones h, each into its own slot.
struct CallsTask {
    PDEData* run;
    const Tree* odd;
    const Tree* even;
    std::vector<double>* values;
};

void read_calls(void* data, int first, int last, int, int thread_index) {
    auto& task = *static_cast<CallsTask*>(data);
    EvaluatorScope taken(thread_index);
    Evaluator& e = taken.get();
    e.attach(task.run);
    e.attach_mesh(*task.run->comp_mesh);
    e.set_solution(task.run->uset.get(), task.run->time);
    for (int k = first; k <= last; ++k) {
        e.unload_cell();
        (*task.values)[k] = e.eval_root(k % 2 ? task.odd : task.even);
    }
    e.attach(nullptr);
}

// The record is computed into each worker's own outcome: two workers reading it at once
// at 2 and 3 never see each other's value.
TEST_F(AnalysisJob, WorkersReadingAFunctionArgumentRecordAtOnceKeepTheirOwnValues) {
    constexpr int kItems = 64;
    std::vector<double> values(kItems + 1, -1);
    int workers = 0;
    ASSERT_TRUE(run_script(calls_at_two_values("  THREADS = 8\n"), fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 4, 4, 2);
        ServiceThreadVector* pool = run.job_thread ? run.job_thread->pool.get() : nullptr;
        ASSERT_NE(pool, nullptr);
        workers = pool->worker_count();
        CallsTask task{&run, fit_fixture::definition(run, "g"), fit_fixture::definition(run, "h"), &values};
        pool->parallel_service(read_calls, &task, kItems, "read_calls");
    }))) << raised();
    EXPECT_EQ(workers, 8);
    for (int k = 1; k <= kItems; ++k) EXPECT_NEAR(values[k], k % 2 ? 1.0 : 1.5, 1e-12) << "item " << k;
}

}  // namespace
