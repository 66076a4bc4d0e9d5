/*
 * Lets a pass over cell ranges use the job's workers only when that cannot nest, copies one
 * evaluator's binding onto another, and keeps the lowest failing range. InRange sets the
 * per-thread flag that pool_for tests, so a pass begun inside a range gets no pool.
 */
#include "solve/formulation/cell_ranges.h"

#include "run/pde_data.h"
#include "run/pde_thread.h"

namespace cell_ranges {

namespace {

thread_local bool in_range = false;   // the thread is running a range of a pass

}  // namespace

ServiceThreadVector* pool_for(const PDEData* run, int thread_index) {
    if (in_range || !run || !run->job_thread || thread_index != run->slot_index) return nullptr;
    ServiceThreadVector* pool = run->job_thread->pool.get();
    return pool && pool->worker_count() >= 2 ? pool : nullptr;
}

void bind_like(Evaluator& bound, const Evaluator& caller, CoreMesh& mesh) {
    bound.attach(caller.run);
    bound.attach_mesh(mesh);
    bound.set_solution(caller.solution, caller.time);
    bound.argument_frames.assign(caller.argument_frames);
    bound.call_stack.assign(caller.call_stack);
    bound.sum_values.assign(caller.sum_values);
    bound.sum_active.assign(caller.sum_active);
    bound.region_set = caller.region_set;
    bound.tangent_orientation = caller.tangent_orientation;
    bound.tangent_sign = caller.tangent_sign;
}

namespace detail {

InRange::InRange() : was_(in_range) { in_range = true; }
InRange::~InRange() { in_range = was_; }

// A failed exchange reloads seen, so the loop ends once r is stored or a lower number stands: with
// 5 stored, 3 replaces it and 7 changes nothing.
void note_failure(std::atomic<int>& lowest, int r) {
    for (int seen = lowest.load(); r < seen && !lowest.compare_exchange_weak(seen, r);) {
    }
}

}  // namespace detail

}  // namespace cell_ranges
