// Loops over the cells of a mesh (or any numbered items: the points of an export, the
// levels of a contour plot) on the job's workers, whose results come out with the same
// bits as the loop on one thread, whatever the number of workers. The items are cut
// into ranges by their number alone; the caller and every free worker take ranges until
// none is left, a cell pass giving each range an evaluator of its own bound as the
// caller's is, and each range writes only what belongs to its own items (an entry per
// item, or a stage of its own: the stages follow each other in item order). The caller
// then takes the items' results in item order, so that a sum, an extremum or the first
// cell to meet something is the one the loop on one thread finds.
//
//     cell_ranges::run(e, mesh, mesh.ncells, "volume_integral", [&](Evaluator& w, int first, int last, int) {
//         for (int c = first; c <= last; ++c) per_cell[c] = ...;   // w is bound like e
//     });
//     for (int c = 1; c <= mesh.ncells; ++c) sum += per_cell[c];
//
// Ranges are many and short, so that a worker that loses its core on a loaded machine
// holds up one range and not a share of the mesh. A pass runs on the calling thread
// alone (with an evaluator of its own all the same) when that thread is not the job
// thread, so that a loop met inside a worker's own evaluation never waits for the pool
// that runs it, when it is met inside a range of another pass, and when the pool has
// one worker.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

#include "baselib/runtime/service_threads.h"
#include "solve/formulation/evaluator.h"

class CoreMesh;
class PDEData;

namespace cell_ranges {

constexpr int kRangeCells = 64;    // the shortest range of a cell pass, but for the last
constexpr int kMostRanges = 512;

// The cut of items first..last into ranges of at least `shortest` items (but for the
// last), which depends on the items alone.
struct Ranges {
    Ranges(int first_item, int last_item, int shortest = kRangeCells)
        : first(first_item),
          count(std::clamp((last_item - first_item + 1) / std::max(1, shortest), 1, kMostRanges)),
          items(last_item - first_item + 1) {}
    // Range r of 1..count.
    int first_of(int r) const { return first + static_cast<int>(int64_t{r - 1} * items / count); }
    int last_of(int r) const { return first - 1 + static_cast<int>(int64_t{r} * items / count); }
    int first, count, items;
};

// The job's pool when the calling thread (of the thread index given) may hand a pass
// to it: the run's job thread, not inside a range of a pass, with a pool of two workers
// or more; else null.
ServiceThreadVector* pool_for(const PDEData* run, int thread_index);
inline ServiceThreadVector* pool_for(const Evaluator& caller) { return pool_for(caller.run, caller.thread_index); }

// Binds an evaluator as the caller is bound: the run, the mesh, the solution and its
// time, the frames of the descriptor functions being called, the SUM indexes, the region
// set and the path of tangential components.
void bind_like(Evaluator& bound, const Evaluator& caller, CoreMesh& mesh);

namespace detail {

// Marks the calling thread as running a range while it lives.
class InRange {
public:
    InRange();
    ~InRange();
    InRange(const InRange&) = delete;
    InRange& operator=(const InRange&) = delete;

private:
    bool was_;
};

template <class Body>
struct Work {
    Work(Body* b, const Ranges& r) : body(b), ranges(r), errors(static_cast<size_t>(r.count)) {}
    Body* body;
    Ranges ranges;
    std::vector<std::exception_ptr> errors;   // by range, 0 up
    std::atomic<int> lowest_failed{INT32_MAX};
};

void note_failure(std::atomic<int>& lowest, int r);

// Ranges first..last of the work; a range that fails stops at its first failing item,
// and its error waits for the caller. A range above one that failed is left, as the
// loop on one thread would never come to it.
template <class Body>
void run_ranges(void* data, int first, int last, int, int thread_index) {
    auto& work = *static_cast<Work<Body>*>(data);
    InRange marked;
    for (int r = first; r <= last; ++r) {
        if (r > work.lowest_failed.load(std::memory_order_relaxed)) return;
        try {
            (*work.body)(work.ranges.first_of(r), work.ranges.last_of(r), r - 1, thread_index);
        } catch (...) {
            work.errors[static_cast<size_t>(r - 1)] = std::current_exception();
            note_failure(work.lowest_failed, r);
        }
    }
}

}  // namespace detail

// Runs body(first, last, stage, thread_index) over the ranges, each on whichever thread
// takes it (the run's pool when pool_for gives it), stage being the range's number from
// 0. When ranges fail, the error of the lowest one is raised again: the error of the
// first failing item, which the loop on one thread would meet first.
template <class Body>
void for_ranges(const PDEData* run, int thread_index, const Ranges& ranges, const char* label, Body&& body) {
    if (ranges.items <= 0) return;
    using Kernel = std::remove_reference_t<Body>;
    detail::Work<Kernel> work(&body, ranges);
    ServiceThreadVector* pool = pool_for(run, thread_index);
    if (pool && ranges.count > 1)
        pool->shared_service(detail::run_ranges<Kernel>, &work, ranges.count, label);
    else
        detail::run_ranges<Kernel>(&work, 1, ranges.count, 0, thread_index);
    for (const std::exception_ptr& error : work.errors)
        if (error) std::rethrow_exception(error);
}

// The stages of a cell pass over items first..last: one per range, 0 up in item order.
inline int stage_count(int first_item, int last_item) { return Ranges(first_item, last_item).count; }
inline int stage_count(int items) { return stage_count(1, items); }

// Runs range(e, first, last, stage) over the items first_item..last_item by ranges (as
// for_ranges), each range with an evaluator bound like the caller and its stage number
// below stage_count(first_item, last_item); the caller's own evaluator is left as it was.
// The evaluators taken stay bound to the caller's run, as the pool's evaluators of the
// job thread are after their other users: some takers rely on finding the run there.
template <class Range>
void run(const Evaluator& caller, CoreMesh& mesh, int first_item, int last_item, const char* label, Range&& range) {
    if (last_item < first_item) return;
    for_ranges(caller.run, caller.thread_index, Ranges(first_item, last_item), label,
               [&](int first, int last, int stage, int thread_index) {
                   EvaluatorScope taken(thread_index);
                   Evaluator& e = taken.get();
                   bind_like(e, caller, mesh);
                   range(e, first, last, stage);
               });
}

// The items 1..items.
template <class Range>
void run(const Evaluator& caller, CoreMesh& mesh, int items, const char* label, Range&& range) {
    run(caller, mesh, 1, items, label, std::forward<Range>(range));
}

// For passes whose stages are large (element blocks): the cells 1..cells in blocks of
// block_cells, each block run as above and then taken by take(stages), with the number
// of stages the block filled, on the calling thread before the next block starts, so
// that the stages hold one block at a time. The blocks depend on the cells alone; no
// block fills more than block_stage_count(cells, block_cells) stages.
inline int block_stage_count(int cells, int block_cells) {
    return stage_count(std::min(cells, std::max(1, block_cells)));
}
template <class Range, class Take>
void run_in_blocks(const Evaluator& caller, CoreMesh& mesh, int cells, int block_cells, const char* label,
                   Range&& range, Take&& take) {
    const int step = std::max(1, block_cells);
    for (int first = 1; first <= cells; first += step) {
        const int last = std::min(cells, first + step - 1);
        run(caller, mesh, first, last, label, range);
        take(stage_count(first, last));
    }
}

}  // namespace cell_ranges
