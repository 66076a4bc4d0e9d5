// Keyed look-ups of the layered 3D build; see layered_lookups.h.
#include "geometry/domain/layered_lookups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/domain/domain.h"
#include "geometry/domain/region_search.h"

namespace {

// Cell indices beyond this would lose their meaning in a double: such points are
// asked every time instead.
constexpr double kLargestCell = 1e15;

}  // namespace

// ---- cells of points ----

void PointCells::reset(const DPoint3& tolerance, int dims) {
    tolerance_ = tolerance;
    dims_ = dims;
    const double t[3] = {tolerance.x, tolerance.y, tolerance.z};
    // Twice the tolerance: the rounding of two quotients a tolerance apart cannot put
    // them more than one cell apart.
    for (int a = 0; a < 3; ++a) size_[a] = t[a] > 0 && std::isfinite(t[a]) ? 2 * t[a] : 1;
    cells_.clear();
    unfiled_.clear();
}

// Fails instead of clamping when an index is out of range, leaving it to the callers: add() puts
// the point on the unfiled list, and first_near() returns -1.
bool PointCells::cell_of(const DPoint3& point, int64_t (&cell)[3]) const {
    const double p[3] = {point.x, point.y, point.z};
    for (int a = 0; a < 3; ++a) {
        if (a >= dims_) {
            // Unused axes all get cell 0, so with dims 2 points that differ only in z share a
            // cell.
            cell[a] = 0;
            continue;
        }
        // floor, not truncation, keeps every cell the same width across zero: with size 1, -0.2
        // goes to cell -1 and 0.2 to cell 0, where truncation would put both in 0.
        const double at = std::floor(p[a] / size_[a]);
        // Written as a negated <= so that NaN, for which every comparison is false, is refused
        // along with infinities and huge values. The cast below would be undefined for them.
        if (!(std::fabs(at) <= kLargestCell)) return false;
        cell[a] = static_cast<int64_t>(at);
    }
    return true;
}

PointCells::Key PointCells::key_of(const int64_t (&cell)[3]) {
    // 21 bits of each index: cells that share a key are only asked more.
    const uint64_t mask = (uint64_t{1} << 21) - 1;
    // Three fields of 21 bits fill bits 0 to 62. A negative index wraps: -1 becomes 2097151, still
    // distinct from 0 and 1, so neighbours across zero keep separate keys.
    return (static_cast<uint64_t>(cell[0]) & mask) | ((static_cast<uint64_t>(cell[1]) & mask) << 21) |
           ((static_cast<uint64_t>(cell[2]) & mask) << 42);
}

// Numbers must be positive and come in increasing order: first_near() uses 0 for "none" and stops
// at the first accepted number of each list.
void PointCells::add(const DPoint3& point, int number) {
    int64_t cell[3];
    if (!cell_of(point, cell)) {
        unfiled_.push_back(number);
        return;
    }
    cells_[key_of(cell)].push_back(number);
}

template <class Accepts>
int PointCells::first_near(const DPoint3& point, const Accepts& accepts) const {
    int64_t cell[3];
    if (!cell_of(point, cell)) return -1;
    int best = 0;
    // Each list gives at most its smallest accepted number, and best carries over between lists.
    // With {4, 9} and then {2, 7}, all accepted, best becomes 4 and then 2; a list starting at 4
    // or more would be left at once.
    auto ask = [&](const std::vector<int>& numbers) {
        // Filed in increasing order: the first accepted is the smallest of the list.
        for (int n : numbers) {
            if (best && n >= best) return;
            if (accepts(n)) {
                best = n;
                return;
            }
        }
    };
    const int reach_z = dims_ >= 3 ? 1 : 0;
    Key asked[27];
    int count = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -reach_z; dz <= reach_z; ++dz) {
                // With tolerance 0.5 the cells are 1 wide: a question at x = 2.9 lies in cell 2,
                // and cells 1 to 3 cover 1 up to 4, more than the 2.4 to 3.4 that can match.
                const int64_t near[3] = {cell[0] + dx, cell[1] + dy, cell[2] + dz};
                const Key key = key_of(near);
                if (std::find(asked, asked + count, key) != asked + count) continue;
                asked[count++] = key;
                auto found = cells_.find(key);
                if (found != cells_.end()) ask(found->second);
            }
    // Points without a cell could match any question, so they are tested whatever the
    // neighbourhood held; best still keeps the smallest number overall.
    ask(unfiled_);
    return best;
}

// ---- the build's look-ups ----

struct LayeredLookups::Matcher {
    PointCells cells;
    // How many joints from the start of the list are already in the cells; the next to file is
    // filed + 1.
    int filed = 0;
    // Whether the cells were made from orig or from pos; a question of the other kind needs new
    // cells.
    bool axial = false;
};

struct LayeredLookups::BaseIndex {
    std::unordered_map<int, std::vector<int>> edges;   // base -> live edges holding it, in order
};

// Keys of ordered and unordered pairs of entity numbers.
struct LayeredLookups::PairIndex {
    std::unordered_map<uint64_t, int> mapped;                // (3D joint, 3D joint) -> first live edge
    // Each map is built at its own first question. The flag is needed because a surface without
    // live edges leaves the map empty even after it is built.
    bool mapped_ready = false;
    std::unordered_map<uint64_t, std::vector<int>> plan;     // {plan joint, plan joint} -> live edges
    bool plan_ready = false;
    std::unordered_map<uint64_t, int> directed;              // (joint, joint) -> first edge
    bool directed_ready = false;
};

namespace {

// The step through uint32_t stops a negative b from being sign-extended over a's half of the key.
// (3, 5) and (5, 3) get different keys here, but the same one from unordered_key.
uint64_t ordered_key(int a, int b) { return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b); }
uint64_t unordered_key(int a, int b) { return ordered_key(std::min(a, b), std::max(a, b)); }

}  // namespace

// Defined here and not in the header because the maps own Matcher, BaseIndex, PairIndex and
// RegionSearch through unique_ptr, whose deletion needs the complete types.
LayeredLookups::LayeredLookups() = default;
LayeredLookups::~LayeredLookups() = default;

int LayeredLookups::find_joint(const JointList& joints, const DPoint3& point, const DPoint3& lock) {
    const DPoint3& filed_lock = space_.tolerance();
    // The cell width follows from the lock, so cells made for another lock could miss neighbours;
    // the count goes back to 0 to file every joint again.
    if (!space_ready_ || filed_lock.x != lock.x || filed_lock.y != lock.y || filed_lock.z != lock.z) {
        space_.reset(lock, 3);
        joints_filed_ = 0;
        space_ready_ = true;
    }
    // Joints are numbered from 1. Only new ones are filed, so a joint that moves after being filed
    // stays in its old cell.
    for (; joints_filed_ < joints.count(); ++joints_filed_) space_.add(joints[joints_filed_ + 1].pos, joints_filed_ + 1);
    const int found = space_.first_near(point, [&](int j) { return joints[j].near_point(point, lock); });
    // 0 is a real answer, "none near"; only -1, a question point without a cell, falls back to the
    // list's own search.
    return found >= 0 ? found : joints.find_joint(point, lock);
}

int LayeredLookups::match_joint(const JointList& list, const Joint& joint, double fuzz, bool axial) {
    std::unique_ptr<Matcher>& slot = matchers_[&list];
    // Comparing x is enough because x and y both get fuzz. A filed count above the list's means
    // the list has shrunk, so the cells may hold numbers that no longer exist.
    if (!slot || slot->cells.tolerance().x != fuzz || slot->axial != axial || slot->filed > list.count()) {
        slot = std::make_unique<Matcher>();
        slot->cells.reset(DPoint3{fuzz, fuzz, 0}, 2);
        slot->axial = axial;
    }
    Matcher& m = *slot;
    for (; m.filed < list.count(); ++m.filed) {
        const Joint& filed = list[m.filed + 1];
        m.cells.add(axial ? filed.orig : filed.pos, m.filed + 1);
    }
    const DPoint3& p = axial ? joint.orig : joint.pos;
    // The cells only narrow the choice; this strict plan distance decides, both for the cells and
    // for the full scan below.
    auto close = [&](int i) {
        const DPoint3& q = axial ? list[i].orig : list[i].pos;
        return std::hypot(q.x - p.x, q.y - p.y) < fuzz;
    };
    const int found = m.cells.first_near(p, close);
    if (found >= 0) return found;
    for (int i = 1; i <= list.count(); ++i)
        if (close(i)) return i;
    return 0;
}

// match_joint() notices a changed fuzz, axial or a shorter list, but not moved joints, so whoever
// moves them must call this. The joints filed for find_joint() are not affected.
void LayeredLookups::forget(const JointList& list) { matchers_.erase(&list); }

namespace {

uint64_t vertical_key(int j1, int j2, int shape) {
    const uint64_t low = static_cast<uint32_t>(std::min(j1, j2)), high = static_cast<uint32_t>(std::max(j1, j2));
    // The shape takes the low 8 bits, the higher joint number the next 32, and the lower one
    // starts at bit 40. Sorting the joints gives 2-5 and 5-2 the same key, so one look-up serves
    // both directions.
    return (low << 40) ^ (high << 8) ^ static_cast<uint8_t>(shape);
}

}  // namespace

int LayeredLookups::vertical_edge(const Domain& D, int j1, int j2, int shape) {
    // One counter serves all calls, so D must be the same domain each time, and an edge must keep
    // its joints and shape once filed.
    for (; edges_filed_ < D.edges.count(); ++edges_filed_) {
        const Edge& e = D.edges[edges_filed_ + 1];
        if (e.shape != shape_vline && e.shape != shape_arc3) continue;
        // emplace leaves an existing entry alone, so the lowest-numbered edge wins.
        verticals_.emplace(vertical_key(e.j1, e.j2, e.shape), edges_filed_ + 1);
    }
    auto found = verticals_.find(vertical_key(j1, j2, shape));
    if (found == verticals_.end()) return 0;
    const Edge& e = D.edges[found->second];
    // The key drops high bits of the shape and of the lower joint, so a hit is confirmed against
    // the edge itself.
    if (e.shape != shape) return 0;
    if (e.j1 == j1 && e.j2 == j2) return e.number;
    if (e.j1 == j2 && e.j2 == j1) return -e.number;
    return 0;
}

void LayeredLookups::fragment_candidates(const Domain& surface, const Edge& layer_edge, LVector& candidates) {
    const LVector& bases = layer_edge.bases;
    candidates.resize(0);
    auto holds_all = [&](int c) {
        for (int b : bases)
            if (!surface.edges[c].bases.find(b)) return false;
        return true;
    };
    // With no bases to hold, every live edge qualifies, and bases[1] below would not exist.
    if (bases.empty()) {
        for (int c = 1; c <= surface.edges.count(); ++c)
            if (surface.edges[c].flags & edge_alive) candidates.push(c);
        return;
    }
    std::unique_ptr<BaseIndex>& slot = bases_[&surface];
    // Built once per surface: edges added, killed or given other bases afterwards do not change
    // the index.
    if (!slot) {
        slot = std::make_unique<BaseIndex>();
        for (int c = 1; c <= surface.edges.count(); ++c) {
            const Edge& piece = surface.edges[c];
            if (!(piece.flags & edge_alive)) continue;
            for (int b : piece.bases) {
                std::vector<int>& list = slot->edges[b];
                // Edges are filed in increasing order, so a base repeated within one edge can only
                // duplicate the last entry.
                if (list.empty() || list.back() != c) list.push_back(c);
            }
        }
    }
    // An edge holding every base must hold the first, so its list is enough to start from. For
    // bases {4, 7}, the edges listed under 4 are filtered for those that also hold 7.
    auto found = slot->edges.find(bases[1]);
    if (found == slot->edges.end()) return;
    for (int c : found->second)
        if (holds_all(c)) candidates.push(c);
}

LayeredLookups::PairIndex& LayeredLookups::pairs_of(const Domain& surface) {
    std::unique_ptr<PairIndex>& slot = pairs_[&surface];
    if (!slot) slot = std::make_unique<PairIndex>();
    return *slot;
}

int LayeredLookups::mapped_edge(const Domain& below, const NVector& joint_map, int a, int b) {
    PairIndex& index = pairs_of(below);
    // joint_map is read only while building, so later calls for the same surface must mean the
    // same map; another one passed then would be ignored.
    if (!index.mapped_ready) {
        for (int f = 1; f <= below.edges.count(); ++f) {
            const Edge& F = below.edges[f];
            if (F.flags & edge_alive) index.mapped.emplace(ordered_key(joint_map[F.j1], joint_map[F.j2]), f);
        }
        index.mapped_ready = true;
    }
    auto found = index.mapped.find(ordered_key(a, b));
    return found == index.mapped.end() ? 0 : found->second;
}

const std::vector<int>* LayeredLookups::plan_joint_edges(const Domain& surface, int a, int b) {
    PairIndex& index = pairs_of(surface);
    if (!index.plan_ready) {
        for (int f = 1; f <= surface.edges.count(); ++f) {
            const Edge& F = surface.edges[f];
            if (!(F.flags & edge_alive)) continue;
            // Filed by the bases of the end joints, not by their own numbers, so several edges can
            // share one pair.
            index.plan[unordered_key(surface.joints[F.j1].base, surface.joints[F.j2].base)].push_back(f);
        }
        index.plan_ready = true;
    }
    auto found = index.plan.find(unordered_key(a, b));
    // The pointer leads into the index, which is not altered once built, so it stays valid as long
    // as this object lives.
    return found == index.plan.end() ? nullptr : &found->second;
}

int LayeredLookups::directed_edge(const Domain& surface, int a, int b) {
    PairIndex& index = pairs_of(surface);
    // Unlike the other two pair maps, this one takes edges without testing edge_alive, so the edge
    // returned may be a dead one.
    if (!index.directed_ready) {
        for (int e = 1; e <= surface.edges.count(); ++e)
            index.directed.emplace(ordered_key(surface.edges[e].j1, surface.edges[e].j2), e);
        index.directed_ready = true;
    }
    auto found = index.directed.find(ordered_key(a, b));
    return found == index.directed.end() ? 0 : found->second;
}

int LayeredLookups::find_region(const Domain& domain, const DPoint2& point) {
    // Searches are kept by the domain's address and reused for each later probe, so a different
    // domain placed at the same address would get the earlier one's search.
    std::unique_ptr<RegionSearch>& slot = searches_[&domain];
    if (!slot) slot = std::make_unique<RegionSearch>(domain);
    return slot->find_region(point);
}
