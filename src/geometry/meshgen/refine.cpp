// The refinement pass of the computational mesh: the adaptive step between solutions.
// The solvers leave an error estimate per cell in `measure`; one pass merges groups of
// cells whose estimate lies far below the target and then splits the largest estimates
// first until none is over the target or the cell limit is reached. The cells are
// sorted once per sweep; cells a sweep makes wait for the next one, and the merge
// threshold grows from sweep to sweep. Merges only undo recorded splits, so the mesh
// never coarsens below the one it started from.
#include <algorithm>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_messages.h"
#include "run/global_data.h"
#include "run/pde_data.h"

namespace {

constexpr double kSplitShare = 0.25;   // each child's share of its parent's estimate
// A stale estimate is clamped so that it drives at most three generations of splits in
// one pass: 1.01 / 0.0625 = 16.16 times the threshold, then 4.04, 1.01, 0.2525.
constexpr double kClampMargin = 1.01;
constexpr double kMergeGrowth = 1.5;   // the running merge threshold, per sweep
constexpr double kMergeStop = 0.5;     // of the last estimate examined
constexpr int kGaugeUpdates = 20;
constexpr int kCheckpointEvery = 256;
constexpr int kCompressAll = 319;
constexpr uint16_t kPassFlags = CellFlag::SPLITTED | CellFlag::MERGED;

// The timing lines of the pass, in milliseconds since it began.
class PassClock {
public:
    explicit PassClock(ThreadContext* here)
        : here_(here), on_(report_flags::timing()), start_(on_ ? GlobalData::elapsed_ms(0) : 0) {}
    void line(const char* format) const {
        if (on_) mesh_messages::write_log(here_, format_text(format, static_cast<int>(GlobalData::elapsed_ms(start_))));
    }

private:
    ThreadContext* here_;
    bool on_;
    uint32_t start_;
};

bool live(const CompMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

// Cells of a region that reconnects its mesh are never merged.
bool reconnecting(const CompMesh& mesh, int c) {
    const PDEData* run = mesh.run();
    int region = mesh.cellreg[c];
    return run && region >= 1 && region <= run->anyreconnect.length() && run->anyreconnect[region] != 0;
}

int merge_cell(CompMesh& mesh, int c, double threshold) {
    switch (mesh.dim) {
        case 1: return mesh.merge_cell1(c, threshold);
        case 2: return mesh.merge_cell2(c, threshold);
        default: return mesh.merge_split3(c, threshold);
    }
}

// The estimates as the sweep began, and the cells in ascending order of them.
struct Sweep {
    Sweep() {
        snapshot.set_name("snapshot");
        korder.set_name("korder");
    }
    void take(const CompMesh& mesh) {
        count = mesh.ncells;
        snapshot.resize(count);
        for (int c = 1; c <= count; ++c) snapshot[c] = mesh.measure[c];
        snapshot.sort_index(korder);
    }
    DVector snapshot;
    LVector korder;
    int count = 0;
    double last = 0;   // the estimate of the last live cell the split walk examined
};

// Ascending from the smallest estimate while it is not over the running threshold.
int merge_phase(CompMesh& mesh, const Sweep& sweep, double threshold) {
    int merges = 0;
    for (int i = 1; i <= sweep.count; ++i) {
        int c = sweep.korder[i];
        if (!live(mesh, c) || reconnecting(mesh, c)) continue;
        if (sweep.snapshot[c] > threshold) break;
        if (mesh.cellflags[c] & kPassFlags) continue;
        if (threshold > mesh.measure[c]) merges += merge_cell(mesh, c, threshold);
    }
    return merges;
}

// The live cells from the largest estimate down that are not below the threshold.
int count_split_candidates(const CompMesh& mesh, Sweep& sweep, double threshold) {
    int count = 0;
    sweep.last = 0;
    for (int k = sweep.count; k >= 1; --k) {
        int c = sweep.korder[k];
        if (!live(mesh, c)) continue;
        sweep.last = sweep.snapshot[c];
        if (sweep.snapshot[c] < threshold) break;
        ++count;
    }
    return count;
}

// Room for what the sweep's splits make (a side split: two cells, a node and three
// sides), so that the entity arrays grow once a sweep instead of chunk by chunk.
void reserve_for_splits(CompMesh& mesh, int candidates) {
    if (candidates == 0) return;
    mesh.more_cells(mesh.ncells, mesh.ncells + 2 * candidates);
    mesh.more_nodes(mesh.nnodes, mesh.nnodes + candidates);
    if (mesh.validsides) mesh.more_sides(mesh.nsides, mesh.nsides + 3 * candidates);
}

// Descending from the largest estimate: the split calls made.
int split_phase(CompMesh& mesh, Sweep& sweep, int cell_limit, double threshold, int step) {
    int splits = 0;
    int examined = 0;
    int available = mesh.ncells - mesh.deadcells;
    PDEData* run = mesh.run();
    for (int k = sweep.count; k >= 1; --k) {
        int c = sweep.korder[k];
        if (!live(mesh, c)) continue;
        sweep.last = sweep.snapshot[c];
        if (sweep.snapshot[c] < threshold || cell_limit < available) break;
        if (++examined % step == 0 && mesh.gauge) mesh.gauge->increment(step);
        // A cell split here as a neighbour keeps its place and splits again while its
        // reduced estimate is over; the cells the splits made wait for the next sweep.
        if (!(mesh.cellflags[c] & CellFlag::MERGED) && mesh.measure[c] > threshold) {
            // A tetrahedron whose longest leg cannot be split (its cells form two open
            // chains) is left as it is and not counted: the mesh did not change.
            int node = mesh.split_cell(c);
            if (mesh.dim != 3 || node > 0) ++splits;
            available = mesh.ncells - mesh.deadcells;
        }
        if (k % kCheckpointEvery == 0 && run) run->checkpoint();
    }
    return splits;
}

}  // namespace

int CompMesh::refine(int cell_limit, bool allow_merge, double split_threshold, double merge_threshold) {
    TRACE_OWNED("CompRefine::refine", thread);
    PassClock clock(trace_scope_.context());
    split_factor = kSplitShare;
    const double clamp = kClampMargin * split_threshold / (kSplitShare * kSplitShare);
    for (int c = 1; c <= ncells; ++c) {
        if (!live(*this, c)) continue;
        cellflags[c] &= static_cast<uint16_t>(~kPassFlags);
        measure[c] = std::min(measure[c], clamp);
    }
    Sweep sweep;
    int merges = 0;
    int splits = 0;
    double running = merge_threshold;
    for (;;) {
        sweep.take(*this);
        if (allow_merge) merges += merge_phase(*this, sweep, running);
        clock.line("Timing: Merge ms=%d\n");
        if (gauge) gauge->update(0);
        int candidates = count_split_candidates(*this, sweep, split_threshold);
        if (gauge) gauge->start("Refine Mesh", candidates);
        reserve_for_splits(*this, candidates);
        int made = split_phase(*this, sweep, cell_limit, split_threshold, candidates / kGaugeUpdates + 1);
        splits += made;
        clock.line("Timing: Split ms=%d\n");
        running *= kMergeGrowth;
        if (gauge) gauge->update(candidates);
        if (made == 0 || running > kMergeStop * sweep.last) break;
    }
    if (deadcells + deadnodes + deadsides + deadlegs > 0) mesh_compress(kCompressAll, false);
    clock.line("Timing: Refine ms=%d\n");
    if (gauge) gauge->idle();
    return merges + splits;
}

int CompMesh::count_refine_candidates(const DVector& values, double split_threshold, double merge_threshold) const {
    int count = 0;
    for (int c = 1; c <= ncells; ++c) {
        if (!live(*this, c)) continue;
        if (values[c] > split_threshold || values[c] < merge_threshold) ++count;
    }
    return count;
}

namespace {

const LDVector& border_of(const CompMesh& mesh, int region) {
    static const LDVector none;
    return region >= 1 && region <= mesh.borders.length() ? mesh.borders[region] : none;
}

// The bucket grid of the region's border list while the driver runs, rebuilt when it
// was made from another list or count; none otherwise (the list is scanned).
const CoreMesh::BorderIndex* border_index_of(CompMesh& mesh, int region) {
    if (!mesh.reconnecting || region < 1 || region > mesh.borders.length()) return nullptr;
    if (mesh.border_indexes.size() <= static_cast<size_t>(region))
        mesh.border_indexes.resize(static_cast<size_t>(mesh.borders.length()) + 1);
    CoreMesh::BorderIndex& index = mesh.border_indexes[static_cast<size_t>(region)];
    const LDVector& border = mesh.borders[region];
    if (index.list != &border || index.count != border.count()) mesh.build_border_index(border, index);
    return &index;
}

void add_region_features(NVector& list, const CompMesh& mesh, int region) {
    if (mesh.domain && region >= 1 && region <= mesh.domain->regions.count())
        list.merge_nonzero(mesh.domain->regions[region].spaces);
}

// The spacing features of a boundary node's domain entity: an edge node takes its
// edge's and, in 3D, those of every face the edge bounds; a face node its face's.
void collect_boundary_features(NVector& list, const CompMesh& mesh, int n) {
    if (!mesh.domain) return;
    const Domain& domain = *mesh.domain;
    const int id = mesh.nbdid[n];
    if (mesh.nodekind[n] == NodeKind::Edge && id >= 1 && id <= domain.edges.count()) {
        const Edge& edge = domain.edges[id];
        list.merge_nonzero(edge.spaces);
        if (mesh.dim == 3)
            for (int f : edge.faces)
                if (f >= 1 && f <= domain.faces.count()) list.merge_nonzero(domain.faces[f].spaces);
    } else if (mesh.nodekind[n] == NodeKind::Face && id >= 1 && id <= domain.faces.count()) {
        list.merge_nonzero(domain.faces[id].spaces);
    }
}

}  // namespace

void CompMesh::update_nodescale(int n, PlanEvaluator& evaluator) {
    if (!reconnect_arrays || !(nodeflags[n] & NodeFlag::LIVE) || nodecells[n].length() == 0) return;
    TRACE_OWNED("CompRefine::update_nodescale", thread);
    const DPoint3& at = pos[n];
    NVector features;
    features.set_name("features");
    int first_region = cellreg[nodecells[n][1]];
    add_region_features(features, *this, first_region);
    double s = bspace_feature(at, border_of(*this, first_region), features, evaluator, nullptr,
                              border_index_of(*this, first_region));
    if (nodekind[n] != NodeKind::Interior) {
        NVector collected;
        collected.set_name("collected");
        collect_boundary_features(collected, *this, n);
        for (int c : nodecells[n]) {
            features.assign(collected);
            add_region_features(features, *this, cellreg[c]);
            s = std::min(s, bspace_feature(at, border_of(*this, cellreg[c]), features, evaluator, nullptr,
                                           border_index_of(*this, cellreg[c])));
        }
    }
    nodescale[n] = s;
}
