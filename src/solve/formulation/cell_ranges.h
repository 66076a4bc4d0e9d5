// Loops over the cells of a mesh (or any numbered items: the points of an export) on
// the job's workers, whose results come out with the same bits as the loop on one
// thread, whatever the number of workers. The cells are cut into ranges by their number
// alone; the caller and every free worker take ranges until none is left, each with an
// evaluator of its own bound as the caller's is, and each range writes only what belongs
// to its own cells (an entry per cell, or a stage of its own: the stages follow each
// other in cell order). The caller then takes the cells' results in cell order, so that
// a sum, an extremum or the first cell to meet something is the one the loop on one
// thread finds.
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

namespace cell_ranges {

constexpr int kRangeCells = 64;    // the shortest range, but for the last
constexpr int kMostRanges = 512;

// The cut of items first..last into ranges, which depends on the items alone.
struct Ranges {
    Ranges(int first_item, int last_item)
        : first(first_item), count(std::clamp((last_item - first_item + 1) / kRangeCells, 1, kMostRanges)),
          items(last_item - first_item + 1) {}
    // Range r of 1..count.
    int first_of(int r) const { return first + static_cast<int>(int64_t{r - 1} * items / count); }
    int last_of(int r) const { return first - 1 + static_cast<int>(int64_t{r} * items / count); }
    int first, count, items;
};

// The job's pool when the caller's thread may hand a pass to it: the job thread, not
// inside a range of a pass, with a pool of two workers or more; else null.
ServiceThreadVector* pool_for(const Evaluator& caller);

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

template <class Range>
struct Pass {
    Pass(const Evaluator* c, CoreMesh* m, Range* body, int first_item, int last_item)
        : caller(c), mesh(m), range(body), ranges(first_item, last_item), errors(static_cast<size_t>(ranges.count)) {}
    const Evaluator* caller;
    CoreMesh* mesh;
    Range* range;
    Ranges ranges;
    std::vector<std::exception_ptr> errors;   // by range, 0 up
    std::atomic<int> lowest_failed{INT32_MAX};
};

void note_failure(std::atomic<int>& lowest, int r);

// Ranges first..last of the pass, each with a freshly bound evaluator; a range that fails
// stops at its first failing cell, and its error waits for the caller. A range above one
// that failed is left, as the loop on one thread would never come to it.
template <class Range>
void run_ranges(void* data, int first, int last, int, int thread_index) {
    auto& pass = *static_cast<Pass<Range>*>(data);
    InRange marked;
    for (int r = first; r <= last; ++r) {
        if (r > pass.lowest_failed.load(std::memory_order_relaxed)) return;
        try {
            EvaluatorScope taken(thread_index);
            Evaluator& e = taken.get();
            bind_like(e, *pass.caller, *pass.mesh);
            (*pass.range)(e, pass.ranges.first_of(r), pass.ranges.last_of(r), r - 1);
            e.attach(nullptr);
        } catch (...) {
            pass.errors[static_cast<size_t>(r - 1)] = std::current_exception();
            note_failure(pass.lowest_failed, r);
        }
    }
}

}  // namespace detail

// The stages of a pass over items first..last: one per range, 0 up in item order.
inline int stage_count(int first_item, int last_item) { return Ranges(first_item, last_item).count; }
inline int stage_count(int items) { return stage_count(1, items); }

// Runs range(e, first, last, stage) over the items first_item..last_item, each range on
// whichever thread takes it (see pool_for) with an evaluator bound like the caller and
// its stage number below stage_count(first_item, last_item); the caller's own evaluator
// is left as it was. When ranges fail, the error of the lowest one is raised again: the
// error of the first failing cell, which the loop on one thread would meet first.
template <class Range>
void run(const Evaluator& caller, CoreMesh& mesh, int first_item, int last_item, const char* label, Range&& range) {
    if (last_item < first_item) return;
    using Body = std::remove_reference_t<Range>;
    detail::Pass<Body> pass(&caller, &mesh, &range, first_item, last_item);
    ServiceThreadVector* pool = pool_for(caller);
    if (pool && pass.ranges.count > 1)
        pool->shared_service(detail::run_ranges<Body>, &pass, pass.ranges.count, label);
    else
        detail::run_ranges<Body>(&pass, 1, pass.ranges.count, 0, caller.thread_index);
    for (const std::exception_ptr& error : pass.errors)
        if (error) std::rethrow_exception(error);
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
