// Mesh reconnection driver: the passes, the candidate queue and the scanners. Each pass
// evaluates what the previous pass changed (all of the mesh in the first), kind by
// kind in the run's order; every kind's candidates are applied from the highest weight
// down, and an operator refuses a candidate that an earlier one of the pass made stale.
#include <algorithm>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_messages.h"
#include "geometry/mesh/reconnect_codes.h"
#include "language/descriptor/parse_context.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {

constexpr int kCompressAll = 319;
constexpr int kCheckAll = 319;
constexpr int kPollEvery = 64;     // candidates between interrupt polls
constexpr int kStopGrids = 103;    // a run status from which queued candidates are dropped

// Operators of a pass make new entities beyond the sets sized when the driver began:
// the set grows with the entity's capacity rather than word by word.
void mark(BitVector& set, int i, int capacity) {
    if (i > set.length()) set.resize(i, std::max(i, capacity));
    set.set(i);
}

// A set of count bits, all clear (bits beyond an earlier, longer length included).
void size_clear(BitVector& set, int count, int capacity) {
    set.resize(count, std::max(count, capacity));
    set.clear_all();
}

const char* kind_name(int kind) { return kind >= 0 && kind < kReconnectKinds ? kReconnectKindNames[kind] : ""; }

PDEData& run_of(const CompMesh& mesh) {
    PDEData* run = mesh.run();
    if (!run) exec_error("Mesh reconnection needs a run");
    return *run;
}

// Whether some region has the operator switched on.
bool some_region_has(const BVector& switches) {
    for (int r = 1; r <= switches.length(); ++r)
        if (switches[r]) return true;
    return false;
}

void empty_queue(CompMesh& mesh) {
    mesh.reconnect_weights.resize(0);
    mesh.reconnect_kinds.resize(0);
    mesh.reconnect_items.resize(0);
    mesh.reconnect_order.resize(0);
}

// reconnecting, set for the call and cleared however it ends.
class Reconnecting {
public:
    explicit Reconnecting(uint8_t& flag) : flag_(flag) { flag_ = 1; }
    ~Reconnecting() { flag_ = 0; }
    Reconnecting(const Reconnecting&) = delete;
    Reconnecting& operator=(const Reconnecting&) = delete;

private:
    uint8_t& flag_;
};

}  // namespace

// ---- the passes ----

namespace {

// The mark sets over the mesh as it is, every relinked bit set so that the first pass
// evaluates everything.
void start_mark_sets(CompMesh& mesh) {
    mesh.nlinks = mesh.dim == 3 ? mesh.nlegs : mesh.nsides;
    const int links_capacity = mesh.dim == 3 ? mesh.maxlegs : mesh.maxsides;
    struct Pair {
        BitVector& reval;
        BitVector& relinked;
        int count, capacity;
    } pairs[] = {{mesh.revalcells, mesh.relinkedcells, mesh.ncells, mesh.maxcells},
                 {mesh.revalnodes, mesh.relinkednodes, mesh.nnodes, mesh.maxnodes},
                 {mesh.revallinks, mesh.relinkedlegs, mesh.nlinks, links_capacity}};
    for (Pair& p : pairs) {
        size_clear(p.reval, p.count, p.capacity);
        size_clear(p.relinked, p.count, p.capacity);
        p.relinked.set_range(1, p.count);
    }
}

// What the last pass changed is what this pass evaluates.
void next_pass_sets(CompMesh& mesh) {
    for (auto [reval, relinked] : {std::pair{&mesh.revalcells, &mesh.relinkedcells},
                                   std::pair{&mesh.revalnodes, &mesh.relinkednodes},
                                   std::pair{&mesh.revallinks, &mesh.relinkedlegs}}) {
        reval->assign(*relinked);
        relinked->clear_all();
    }
}

void run_scanner(CompMesh& mesh, int kind) {
    switch (kind) {
        case SWAPLEG: mesh.evaluate_swaps(); break;
        case SPLITLEG: mesh.evaluate_splits(); break;
        case INSERTNODE: mesh.evaluate_inserts(); break;
        case PURGENODE: mesh.evaluate_purges(); break;
        case RECENTERNODE: mesh.evaluate_recenters(); break;
        default: empty_queue(mesh); break;   // no scanner: nothing of the kind before is applied again
    }
}

int apply_candidate(CompMesh& mesh, int kind, int item, PlanEvaluator& evaluator) {
    if (mesh.dim == 3) {
        switch (kind) {
            case NORECONNECT: return BLOCKED;
            case SWAPLEG: return mesh.swap_leg(item, evaluator);
            case SPLITLEG: return mesh.split_leg(item, evaluator);
            case INSERTNODE: return mesh.insert_3dnode(item, evaluator);
            case PURGENODE: return mesh.purge_3dnode(item, evaluator);
            case RECENTERNODE: return mesh.recenter_3dnode(item, evaluator);
            default: exec_error("ILLEGAL RECONNECT TAG");
        }
    }
    switch (kind) {
        case NORECONNECT: return BLOCKED;
        case SWAPLEG: return mesh.swap_side(item, evaluator);
        case SPLITLEG: return mesh.split_side(item, evaluator);
        case INSERTNODE: return mesh.insert_2dnode(item);
        case PURGENODE: return mesh.purge_2dnode(item, evaluator);
        case RECENTERNODE: return mesh.recenter_2dnode(item, evaluator);
        default: exec_error("ILLEGAL RECONNECT TAG");
    }
}

// The queue from the highest weight down while the run's status allows; the successes.
int apply_queue(CompMesh& mesh, PDEData& run, PlanEvaluator& evaluator) {
    int successes = 0;
    const int caller = current_thread_index(run.slot_index);
    for (int i = mesh.reconnect_order.length(); i >= 1; --i) {
        if (run.stop_code.load() >= kStopGrids) break;
        const int q = mesh.reconnect_order[i];
        if (apply_candidate(mesh, mesh.reconnect_kinds[q], mesh.reconnect_items[q], evaluator) == RECONNECTOK)
            ++successes;
        if ((i - 1) % kPollEvery == 0) {
            run.test_interrupt(caller);
            run.show_times(run.time_row, 0);
        }
    }
    return successes;
}

}  // namespace

int CompMesh::do_reconnections(PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine::do_reconnections", thread);
    PDEData& job = run_of(*this);
    Reconnecting during(reconnecting);
    const int passes = static_cast<int>(job.reconnect_passes);
    if (gauge) gauge->start("Mesh Reconnect", passes);
    mesh_messages::write_log(trace_scope_.context(), format_text("Mesh Reconnect Cycle=%d\n", job.cycle));
    if (dim == 2) {
        prepare_reconnect_2d(evaluator);
        prepare_cells_2d(evaluator);
    } else if (dim == 3) {
        prepare_reconnect_3d(evaluator);
        prepare_cells_3d(evaluator);
    }
    start_mark_sets(*this);
    const LVector& order = job.parse_link->record().reconnect.order;
    int successes = 0;
    for (int p = 1; p <= passes; ++p) {
        reconnect_cycle = p;
        next_pass_sets(*this);
        for (int k = 1; k <= order.length(); ++k) {
            run_scanner(*this, order[k]);
            successes += apply_queue(*this, job, evaluator);
        }
        if (gauge) gauge->increment(1);
    }
    if (successes > 0) {
        mesh_compress(kCompressAll, false);
        check_mesh("AFTER DO_RECONNECTIONS_3D", kCheckAll, refine_debug);
    }
    return successes;
}

// ---- the queue ----

int CompMesh::queue_reconnect(int kind, int entity, double weight) {
    reconnect_weights.push(weight);
    reconnect_kinds.push(kind);
    reconnect_items.push(entity);
    return reconnect_weights.length();
}

void CompMesh::queue_reconnect_if(bool blocked, int kind, int entity, double weight) {
    if (!blocked && weight > 1) queue_reconnect(kind, entity, weight);
}

void CompMesh::print_priorities(bool sorted, const char* title) const {
    TRACE_OWNED("CompRefine::print_priorities", thread);
    const PDEData* job = run();
    const int n = reconnect_weights.length();
    std::string text = format_text("\n %d %s Reconnect Priorities Cycle %d ", n, title ? title : "", job ? job->cycle : 0);
    text += sorted ? "(Sorted)\n" : "(UnSorted)\n";
    const bool ordered = sorted && reconnect_order.length() == n;
    for (int i = 1; i <= n; ++i) {
        const int q = ordered ? reconnect_order[n + 1 - i] : i;
        text += format_text(" %d %12s %d Gwate=%12g\n", q, kind_name(reconnect_kinds[q]), reconnect_items[q],
                            reconnect_weights[q]);
    }
    mesh_messages::write_log(trace_scope_.context(), text);
}

void CompMesh::print_rejects(FILE* file, int tag, int kind, int count) {
    if (tag == RECONNECTOK || !file) return;
    std::fprintf(file, "Reconnect %s %d Rejects ", kind_name(kind), count);
    if (tag < 0 || tag >= kRejectTags) std::fputs("ILLEGAL RejectionTag\n", file);
    else std::fprintf(file, "%s\n", kRejectTagNames[tag]);
}

void CompMesh::push_splitnode(int cell, int child, int local_vertex) {
    splitnode[cell].push(static_cast<uint16_t>((child * 16 + local_vertex) & 0xFF));
}

void CompMesh::mark_relinked(int c, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine::mark_relinked", thread);
    mark(relinkedcells, c, maxcells);
    for (int k = 1; k <= nverts; ++k) mark(relinkednodes, nodix(c, k), maxnodes);
    if (dim == 3) {
        get_cell_reconnect_data_3d(c, evaluator);
        if (validlegs)
            for (int k = 1; k <= 6; ++k)
                if (legix(c, k) > 0) mark(relinkedlegs, legix(c, k), maxlegs);
        return;
    }
    if (dim != 2) return;
    get_cell_reconnect_data_2d(c, evaluator);
    if (validsides)
        for (int k = 1; k <= 3; ++k) mark(relinkedlegs, sidix(c, k), maxsides);
}

// ---- the scanners ----

namespace {

// Empties the queue; then, when some region has the operator, evaluates the entities
// of the pass and queues those accepted with a weight above 1; the order sorts the
// weights ascending. The walk takes the smaller of the next relinked and the next
// re-evaluation member and ends with the re-evaluation set, so that an entity changed
// by an earlier kind of this pass is evaluated when it lies before the set's last
// member. A kind no region has queues nothing, so the driver does not apply the
// queue of the kind before it a second time.
template <class Evaluate>
void scan(CompMesh& mesh, const BVector& switches, const BitVector& relinked, const BitVector& reval, int kind,
          Evaluate evaluate) {
    empty_queue(mesh);
    if (!some_region_has(switches)) return;
    if (mesh.dim != 2 && mesh.dim != 3) return;
    // The evaluators leave the sets as they are, so the next relinked member is sought
    // again only once the walk has passed it: a sparse set is not scanned to its end for
    // every entity.
    int next_relinked = relinked.next_set(0, 0);
    for (int at = 0;;) {
        const int next_reval = reval.next_set(at, 0);
        if (next_reval == 0) break;
        if (next_relinked != 0 && next_relinked <= at) next_relinked = relinked.next_set(at, 0);
        at = next_relinked != 0 && next_relinked < next_reval ? next_relinked : next_reval;
        double weight = 0;
        if (evaluate(weight, at) == RECONNECTOK) mesh.queue_reconnect_if(false, kind, at, weight);
    }
    mesh.reconnect_weights.sort_index(mesh.reconnect_order);
}

}  // namespace

void CompMesh::evaluate_swaps() {
    TRACE_OWNED("CompRefine::evaluate_swaps", thread);
    scan(*this, run_of(*this).swaplegs, relinkedlegs, revallinks, SWAPLEG,
         [this](double& w, int s) { return dim == 3 ? evaluate_swapleg(w, s) : evaluate_swapside(w, s); });
}

void CompMesh::evaluate_splits() {
    TRACE_OWNED("CompRefine_3d::evaluate_splits", thread);
    scan(*this, run_of(*this).splitlegs, relinkedlegs, revallinks, SPLITLEG,
         [this](double& w, int s) { return dim == 3 ? evaluate_splitleg(w, s) : evaluate_splitside(w, s); });
}

void CompMesh::evaluate_inserts() {
    TRACE_OWNED("CompRefine_3d::evaluate_inserts", thread);
    scan(*this, run_of(*this).insertnodes, relinkedcells, revalcells, INSERTNODE,
         [this](double& w, int c) { return dim == 3 ? evaluate_insert_3dnode(w, c) : evaluate_insert_2dnode(w, c); });
}

void CompMesh::evaluate_purges() {
    TRACE_OWNED("CompRefine_3d::evaluate_purges", thread);
    scan(*this, run_of(*this).purgenodes, relinkednodes, revalnodes, PURGENODE,
         [this](double& w, int n) { return dim == 3 ? evaluate_purge_3dnode(w, n) : evaluate_purge_2dnode(w, n); });
}

void CompMesh::evaluate_recenters() {
    TRACE_OWNED("CompRefine::evaluate_recenters", thread);
    scan(*this, run_of(*this).recenternodes, relinkednodes, revalnodes, RECENTERNODE,
         [this](double& w, int n) { return dim == 3 ? evaluate_recenter_3dnode(w, n) : evaluate_recenter_2dnode(w, n); });
}
