// The edge surgery of the 2D domain: edges cut at the joints that lie on them and at
// their crossings with other edges, and duplicate edges merged with their names and
// boundary-condition sets.
//
// Done plainly these scans are quadratic or worse: the joint phase asks every edge
// about every joint, the crossing phase starts again from the first pair after every
// cut, and the merge compares every edge with every later one. The scans here visit
// what those would, in the same order, and make the same cuts and merges in the same
// order, so that the domain they leave is the same to the byte. They only pass over
// what cannot meet: a grid of widened edge boxes gives the edges near a joint or an
// edge, the crossing phase remembers which pairs it has found apart since either edge
// last changed, and the merge compares only edges between the same two joints.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "run/pde_data.h"
#include "solve/formulation/bc_sets.h"

namespace {

// The crossing tests keep hits at least this fraction of a segment or a sweep away from
// its ends.
constexpr double kCrossingTolerance = 1e-6;
// Edge boxes are widened by this fraction of the domain's extent (or of its longest
// edge), far beyond the rounding of a crossing point and the 3e-6 of a step by which
// Edge::intersect lengthens its chords, and by the lock sizes and fuzz besides.
constexpr double kBoxMargin = 1e-5;
// A bucket grid is laid out anew once it holds this many times the items it was sized
// for.
constexpr int kGridRegrowth = 4;
constexpr int kMaxCellsPerAxis = 1024;

DPoint2 plane(const DPoint3& p) { return {p.x, p.y}; }

bool overlap(const DRect3& a, const DRect3& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool holds(const DRect3& box, const DPoint3& p) {
    return p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1;
}

bool holds_box(const DRect3& outer, const DRect3& inner) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

DRect3 around(const DPoint3& p, double dx, double dy) { return DRect3{p.x - dx, p.y - dy, 0, p.x + dx, p.y + dy, 0}; }

// The x and y extent of the edge's curve, as Edge::bound_box makes it, widened.
DRect3 widened_box(const Edge& e, double margin) {
    const DPoint3& p1 = e.joint1().pos;
    const DPoint3& p2 = e.joint2().pos;
    DRect3 box{std::min(p1.x, p2.x), std::min(p1.y, p2.y), 0, std::max(p1.x, p2.x), std::max(p1.y, p2.y), 0};
    if (e.shape == shape_arc || e.shape == shape_erc) e.arc.extremes(box);
    if (e.shape == shape_cubic) e.cubic.extent(box);
    return DRect3{box.x0 - margin, box.y0 - margin, 0, box.x1 + margin, box.y1 + margin, 0};
}

// ---- bucket grid ----

// BoxBuckets: a grid of cells over the domain's extent, each listing the items whose
// boxes touch it; boxes beyond the extent fall into the border cells. An item's entries
// are never taken out, so an item whose box has shrunk stays listed where it was: the
// lists hold every item that may touch a cell, and the callers test the boxes.
class BoxBuckets {
public:
    // About one cell per item over the extent, every cell empty.
    void build(const DRect3& extent, int items) {
        double width = std::max(extent.x1 - extent.x0, 0.0), height = std::max(extent.y1 - extent.y0, 0.0);
        double side = std::max(width, height);
        if (!(side > 0)) side = 1;
        width = std::max(width, side * 1e-3);
        height = std::max(height, side * 1e-3);
        int wanted = std::max(items, 1);
        nx_ = std::clamp(static_cast<int>(std::lround(std::sqrt(wanted * width / height))), 1, kMaxCellsPerAxis);
        ny_ = std::clamp(static_cast<int>(std::lround(static_cast<double>(wanted) / nx_)), 1, kMaxCellsPerAxis);
        x0_ = extent.x0;
        y0_ = extent.y0;
        dx_ = width / nx_;
        dy_ = height / ny_;
        cells_.assign(static_cast<size_t>(nx_) * ny_, {});
        sized_for_ = wanted;
        held_ = 0;
    }
    bool crowded() const { return held_ > kGridRegrowth * sized_for_; }

    void insert(int id, const DRect3& box) {
        if (id >= static_cast<int>(seen_.size())) seen_.resize(id + 1, 0);
        for (int ix = column(box.x0); ix <= column(box.x1); ++ix)
            for (int iy = row(box.y0); iy <= row(box.y1); ++iy) cells_[cell(ix, iy)].push_back(id);
        ++held_;
    }

    // The items listed in the cells the box touches that the filter keeps, ascending,
    // each once.
    template <class Keep>
    void gather(const DRect3& box, std::vector<int>& ids, Keep keep) {
        ids.clear();
        ++stamp_;
        for (int ix = column(box.x0); ix <= column(box.x1); ++ix)
            for (int iy = row(box.y0); iy <= row(box.y1); ++iy)
                for (int id : cells_[cell(ix, iy)]) {
                    if (seen_[id] == stamp_) continue;
                    seen_[id] = stamp_;
                    if (keep(id)) ids.push_back(id);
                }
        std::sort(ids.begin(), ids.end());
    }
    void gather(const DRect3& box, std::vector<int>& ids) {
        gather(box, ids, [](int) { return true; });
    }

private:
    int column(double x) const { return index_of((x - x0_) / dx_, nx_); }
    int row(double y) const { return index_of((y - y0_) / dy_, ny_); }
    static int index_of(double cells, int n) {
        if (!(cells > 0)) return 0;
        return cells >= n ? n - 1 : static_cast<int>(cells);
    }
    size_t cell(int ix, int iy) const { return static_cast<size_t>(ix) * ny_ + iy; }

    std::vector<std::vector<int>> cells_;
    std::vector<uint64_t> seen_;
    uint64_t stamp_ = 0;
    int nx_ = 1, ny_ = 1;
    double x0_ = 0, y0_ = 0, dx_ = 1, dy_ = 1;
    int sized_for_ = 1;
    int held_ = 0;
};

// ---- cuts ----

// Cuts edge e at joint j and sets the new first piece beside e in the loops listed
// (every loop when there is no list).
int cut_edge(Domain& d, int e, int j, const std::vector<int>* listed_loops) {
    int piece = Edge::split(d.edges, e, j, &d.bounds);
    auto edit = [&](Loop& loop) {
        LVector& list = loop.edges;
        for (int i = 1; i <= list.length(); ++i) {
            if (list[i] == e)
                list.insert_at(i++, piece);
            else if (list[i] == -e)
                list.insert_at(++i, -piece);
        }
    };
    if (listed_loops) {
        for (int l : *listed_loops) edit(d.loops[l]);
    } else {
        for (int l = 1; l <= d.loops.count(); ++l) edit(d.loops[l]);
    }
    if (int map = d.edges[e].pmaster[0]) d.joints[j].add_image(map);
    return piece;
}

bool crossable(const Edge& e) { return e.shape != shape_cubic && e.shape != shape_implicit; }
bool is_arc(const Edge& e) { return e.shape == shape_arc || e.shape == shape_erc; }
bool ends_at(const Edge& e, int j) { return e.j1 == j || e.j2 == j; }

bool same_ends(const Edge& a, const Edge& b) {
    return (a.j1 == b.j1 && a.j2 == b.j2) || (a.j1 == b.j2 && a.j2 == b.j1);
}

// Pairs that share joints and are not tested for crossings. Two lines from one joint
// meet only there (lines along each other are cut at each other's joints before).
// Two lines or circles through the same two joints meet nowhere else unless they are
// one curve, and such duplicates are for the merge (a march along one would meet the
// other at every step); an ellipse and another curve through the same two joints could
// meet twice more, and are left whole too. Any other pair that shares a joint may
// cross elsewhere: a line from an arc's end joint across the arc.
bool meet_only_at_shared_joints(const Edge& a, const Edge& b) {
    if (same_ends(a, b)) return true;
    bool share = ends_at(b, a.j1) || ends_at(b, a.j2);
    return share && a.shape == shape_line && b.shape == shape_line;
}

// Whether the point lies within the lock sizes of a joint both edges end at: edges drawn
// from one joint meet there, which is no crossing.
bool at_shared_joint(const Domain& d, const Edge& a, const Edge& b, const DPoint2& p) {
    const DPoint3 point{p.x, p.y, 0};
    for (int j : {a.j1, a.j2})
        if (ends_at(b, j) && d.joints[j].near_point(point, d.bounds.lock)) return true;
    return false;
}

// The cuts of split_edges with what makes them fast: every edge's widened box in a
// bucket grid, the joints in another, and the loops that hold each edge.
class EdgeCutter {
public:
    explicit EdgeCutter(Domain& domain) : d_(domain) {
        for (int l = 1; l <= d_.loops.count(); ++l)
            for (int e : d_.loops[l].edges) note_loop(std::abs(e), l);
        rebuild_joint_grid();
    }

    // Phase 1: for each joint in order, every edge it lies on (edges made by earlier
    // cuts too) is cut there. Returns the number of cuts.
    int cut_at_joints() {
        fit_margin();
        int cuts = 0;
        std::vector<int> near;
        for (int j = 1; j <= d_.joints.count(); ++j) {
            const Joint& joint = d_.joints[j];
            edge_cells_.gather(around(joint.pos, 0, 0), near);
            // Pieces cut off at this joint end at it and are passed over, as the plain
            // scan over all edges would pass over them.
            for (int k : near) {
                if (ends_at(d_.edges[k], j) || !holds(boxes_[k], joint.pos) || !lies_on(d_.edges[k], joint)) continue;
                cut(k, j);
                ++cuts;
            }
        }
        return cuts;
    }

    // Phase 2: the first crossing pair (i, k), i < k, is cut at the crossing, and the
    // search starts again from the first pair; until no pair crosses. Returns the
    // number of crossings cut.
    int cut_at_crossings() {
        fit_margin();
        int n = d_.edges.count();
        done_.assign(n + 1, 0);
        recheck_.assign(n + 1, {});
        pending_.clear();
        for (int i = 1; i <= n; ++i) {
            done_[i] = i;
            pending_.insert(pending_.end(), i);
        }
        int cuts = 0;
        while (!pending_.empty()) {
            int i = *pending_.begin();
            int k = 0;
            DPoint2 at;
            if (!first_crossing(i, k, at)) {
                done_[i] = d_.edges.count();
                recheck_[i].clear();
                pending_.erase(pending_.begin());
                continue;
            }
            cut_crossing(i, k, at);
            ++cuts;
        }
        return cuts;
    }

private:
    // The margin the boxes need for the present tolerances; the boxes and the grid are
    // made anew when it has grown.
    void fit_margin() {
        const Bounds& b = d_.bounds;
        double longest = 0;
        for (int e = 1; e <= d_.edges.count(); ++e) longest = std::max(longest, d_.edges[e].length);
        double wanted = kBoxMargin * std::max(b.max_range, longest) + 2 * (b.fuzz + std::max(b.lock.x, b.lock.y));
        if (wanted <= margin_ && indexed_ == d_.edges.count()) return;
        margin_ = std::max(margin_, wanted);
        boxes_.assign(d_.edges.count() + 1, DRect3{});
        for (int e = 1; e <= d_.edges.count(); ++e) boxes_[e] = widened_box(d_.edges[e], margin_);
        rebuild_edge_grid();
    }

    void rebuild_edge_grid() {
        indexed_ = d_.edges.count();
        edge_cells_.build(d_.bounds.box, indexed_);
        listed_.assign(boxes_.begin(), boxes_.end());
        for (int e = 1; e <= indexed_; ++e) edge_cells_.insert(e, boxes_[e]);
    }

    // Lists the edge in the cells of its present box. A piece is listed where the whole
    // edge was; it is listed again only where a joint found near its cut took it
    // beyond that.
    void list_edge(int e) {
        if (e >= static_cast<int>(listed_.size())) {
            listed_.resize(e + 1, DRect3{});
            listed_[e] = boxes_[e];
        } else if (holds_box(listed_[e], boxes_[e])) {
            return;
        } else {
            listed_[e] = DRect3{std::min(listed_[e].x0, boxes_[e].x0), std::min(listed_[e].y0, boxes_[e].y0), 0,
                                std::max(listed_[e].x1, boxes_[e].x1), std::max(listed_[e].y1, boxes_[e].y1), 0};
        }
        edge_cells_.insert(e, boxes_[e]);
    }

    void rebuild_joint_grid() {
        joint_cells_.build(d_.bounds.box, d_.joints.count());
        for (int j = 1; j <= d_.joints.count(); ++j) joint_cells_.insert(j, around(d_.joints[j].pos, 0, 0));
    }

    void note_loop(int e, int loop) {
        if (e >= static_cast<int>(loops_of_.size())) loops_of_.resize(e + 1);
        if (loops_of_[e].empty() || loops_of_[e].back() != loop) loops_of_[e].push_back(loop);
    }

    // split_edge with the boxes, the grid and the loop lists kept up to date.
    int cut(int e, int j) {
        if (e >= static_cast<int>(loops_of_.size())) loops_of_.resize(e + 1);
        int piece = cut_edge(d_, e, j, &loops_of_[e]);
        loops_of_.resize(piece + 1);
        loops_of_[piece] = loops_of_[e];
        boxes_.resize(piece + 1);
        boxes_[e] = widened_box(d_.edges[e], margin_);
        boxes_[piece] = widened_box(d_.edges[piece], margin_);
        indexed_ = piece;
        if (edge_cells_.crowded()) {
            rebuild_edge_grid();
        } else {
            list_edge(e);
            list_edge(piece);
        }
        return piece;
    }

    // Whether the joint lies on the edge: its nearest point is within the lock sizes of
    // the joint and farther than gridlock from both ends.
    bool lies_on(const Edge& e, const Joint& joint) const {
        if (e.shape == shape_arc3) return false;   // no nearest point
        const Bounds& b = d_.bounds;
        DPoint3 nearest;
        e.distance_to(joint.pos, nearest, b.fuzz);
        if (!joint.near_point(nearest, b.lock)) return false;
        auto apart = [&](const DPoint3& end) { return std::hypot(nearest.x - end.x, nearest.y - end.y) > b.gridlock; };
        return apart(e.joint1().pos) && apart(e.joint2().pos);
    }

    // The crossing of edges i < k: a line against the other edge's segment test, two
    // arcs or ellipses whose circles can meet by the march of Edge::intersect. The
    // first meeting away from the joints the two share is the crossing.
    bool crossing_point(int i, int k, DPoint2& at) {
        const Edge& a = d_.edges[i];
        const Edge& b = d_.edges[k];
        int hits = 0;
        if (a.shape == shape_line) {
            hits = b.segment_hits(hits_, plane(a.joint1().pos), plane(a.joint2().pos), kCrossingTolerance);
        } else if (b.shape == shape_line) {
            hits = a.segment_hits(hits_, plane(b.joint1().pos), plane(b.joint2().pos), kCrossingTolerance);
        } else if (is_arc(a) && is_arc(b)) {
            double reach = std::max(a.arc.rx, a.arc.ry) + std::max(b.arc.rx, b.arc.ry);
            if (std::hypot(a.arc.cx - b.arc.cx, a.arc.cy - b.arc.cy) <= reach)
                hits = b.intersect(hits_, a, kCrossingTolerance);
        }
        for (int h = 1; h <= hits; ++h)
            if (!at_shared_joint(d_, a, b, hits_[h])) {
                at = hits_[h];
                return true;
            }
        return false;
    }

    // The first partner k > i that crosses edge i, among those not found apart from it
    // since either last changed.
    bool first_crossing(int i, int& k, DPoint2& at) {
        const Edge& a = d_.edges[i];
        if (!crossable(a)) return false;
        const std::vector<int>& again = recheck_[i];
        edge_cells_.gather(boxes_[i], near_, [&](int b) {
            if (b <= i || !overlap(boxes_[i], boxes_[b])) return false;
            return b > done_[i] || std::find(again.begin(), again.end(), b) != again.end();
        });
        for (int b : near_) {
            const Edge& e = d_.edges[b];
            if (!crossable(e) || meet_only_at_shared_joints(a, e)) continue;
            if (crossing_point(i, b, at)) {
                k = b;
                return true;
            }
        }
        return false;
    }

    // The joint at a crossing: the first joint within the lock sizes (with feature
    // induction on), else a new one, as JointList::add_joint finds or makes it.
    int crossing_joint(const DPoint2& at, char axis) {
        DPoint3 point{at.x, at.y, 0};
        const DPoint3& lock = d_.bounds.lock;
        if (d_.feature_induction > 0) {
            joint_cells_.gather(around(point, lock.x, lock.y), near_);
            for (int j : near_)
                if (d_.joints[j].near_point(point, lock)) return j;
        }
        int j = d_.joints.append_joint(point, d_.bounds, axis);
        if (joint_cells_.crowded())
            rebuild_joint_grid();
        else
            joint_cells_.insert(j, around(point, 0, 0));
        return j;
    }

    // Cuts k, then i, at the crossing. An edge that already ends at the joint found
    // there is left whole: cut at its own end it would leave a piece of no length.
    void cut_crossing(int i, int k, const DPoint2& at) {
        int j = crossing_joint(at, d_.edges[k].joint1().axis);
        d_.joints[j].loc = d_.edges[k].joint1().loc;
        int changed[4] = {};
        int n = 0;
        for (int e : {k, i}) {
            if (ends_at(d_.edges[e], j)) continue;
            changed[n++] = e;
            changed[n++] = cut(e, j);
        }
        for (int c = 0; c < n; ++c) note_change(changed[c]);
    }

    // Edge x is new or has changed: the pairs it was found apart in are asked again.
    void note_change(int x) {
        int n = d_.edges.count();
        if (static_cast<int>(done_.size()) <= n) {
            done_.resize(n + 1, 0);
            recheck_.resize(n + 1);
        }
        edge_cells_.gather(boxes_[x], near_, [&](int a) { return a < x && overlap(boxes_[a], boxes_[x]); });
        for (int a : near_) {
            std::vector<int>& again = recheck_[a];
            if (x <= done_[a] && std::find(again.begin(), again.end(), x) == again.end()) again.push_back(x);
            pending_.insert(a);
        }
        done_[x] = x;
        recheck_[x].clear();
        pending_.insert(x);
    }

    Domain& d_;
    double margin_ = 0;
    int indexed_ = 0;                        // edges 1..indexed_ have boxes
    std::vector<DRect3> boxes_;              // widened curve boxes, by edge
    std::vector<DRect3> listed_;             // the boxes whose cells list each edge
    std::vector<std::vector<int>> loops_of_; // the loops that hold each edge
    BoxBuckets edge_cells_;
    BoxBuckets joint_cells_;
    std::vector<int> near_;
    DPoint2Vector hits_;
    // The crossing phase: the pairs (i, b), i < b <= done_[i], are known apart unless b
    // is in recheck_[i]; pending_ holds the edges that may have pairs left to test.
    std::vector<int> done_;
    std::vector<std::vector<int>> recheck_;
    std::set<int> pending_;
};

// ---- merges ----

// A duplicate edge and its keeper, signed by direction, both by their numbers before
// the merge.
struct Replacement {
    int duplicate;
    int keeper;
};

uint64_t joint_pair(const Edge& e) {
    uint32_t lo = static_cast<uint32_t>(std::min(e.j1, e.j2)), hi = static_cast<uint32_t>(std::max(e.j1, e.j2));
    return (static_cast<uint64_t>(lo) << 32) | hi;
}

// Every edge i in order takes each later edge that duplicates it and is not yet taken,
// in order: the replacements the merge makes, in the order it makes them. Duplicates
// end at the same joints, so only edges between the same two joints are compared.
std::vector<Replacement> find_duplicates(const EdgeList& edges, double tolerance) {
    std::unordered_map<uint64_t, std::vector<int>> between;
    for (int i = 1; i <= edges.count(); ++i) between[joint_pair(edges[i])].push_back(i);
    std::vector<uint8_t> taken(edges.count() + 1, 0);
    std::vector<Replacement> replacements;
    for (int i = 1; i <= edges.count(); ++i) {
        if (taken[i]) continue;
        for (int j : between[joint_pair(edges[i])]) {
            if (j <= i || taken[j]) continue;
            if (int order = edges[i].duplicates(edges[j], tolerance)) {
                replacements.push_back({j, order * i});
                taken[j] = 1;
            }
        }
    }
    return replacements;
}

// The keeper gains the duplicate's bases and loops (no repeats, no zeros), names (no
// repeats) and spaces, then its BC set; the variable of a clash of sets, else 0.
int absorb(Edge& keeper, const Edge& duplicate, BCSetTable& table, int nvars) {
    for (int b : duplicate.bases) keeper.bases.push_nonzero(b);
    for (int l : duplicate.bloops) keeper.bloops.push_nonzero(l);
    for (int i = 1; i <= duplicate.names.length(); ++i) keeper.names.find_or_push(duplicate.names[i]);
    keeper.spaces.append(duplicate.spaces);
    int d = duplicate.bcset, k = keeper.bcset;
    if (d == 0) return 0;
    if (k == 0 || d == k) {
        keeper.bcset = d;
        return 0;
    }
    NVector working;
    working.assign(table.set(k));
    for (int old = working.length(); old < nvars; ++old) working.push(0);
    if (int v = table.merge(working, d)) return v;
    keeper.bcset = table.intern(working);
    return 0;
}

[[noreturn]] void clash(const Domain& d, const Edge& keeper, const Edge& duplicate, int variable) {
    ThreadContext* context = find_thread_context(d.owner);
    if (FILE* debug = context ? context->error_file : nullptr) {
        std::fprintf(debug, "BC Conflict Edges (%d,%d) bcset %d::%d ", keeper.number, duplicate.number, keeper.bcset,
                     duplicate.bcset);
        TextLocVector::report(duplicate.loc, debug);
        std::fflush(debug);
    }
    d.bc_conflict(variable, duplicate.loc);
}

void take_periodic_slot(Edge& keeper, const Edge& duplicate) {
    keeper.pmaster[0] = std::max(keeper.pmaster[0], duplicate.pmaster[0]);
}

// The first `count` replacements take effect at once: loop entries of a duplicate name
// its keeper, signed by the two directions, every entry takes its edge's new number,
// and the duplicates are removed.
void remove_duplicates(Domain& d, const std::vector<Replacement>& replacements, size_t count) {
    int n = d.edges.count();
    std::vector<uint8_t> drop(n + 1, 0);
    std::vector<int> keeper(n + 1, 0);
    for (size_t r = 0; r < count; ++r) {
        drop[replacements[r].duplicate] = 1;
        keeper[replacements[r].duplicate] = replacements[r].keeper;
    }
    std::vector<int> renumbered(n + 1, 0);
    for (int x = 1, next = 0; x <= n; ++x)
        if (!drop[x]) renumbered[x] = ++next;
    for (int l = 1; l <= d.loops.count(); ++l)
        for (int& entry : d.loops[l].edges) {
            int x = std::abs(entry), sign = entry < 0 ? -1 : 1;
            if (x < 1 || x > n) continue;
            if (drop[x]) {
                sign *= keeper[x] < 0 ? -1 : 1;
                x = std::abs(keeper[x]);
            }
            entry = sign * renumbered[x];
        }
    d.edges.remove_marked(drop);
}

bool same_edges(const LVector& a, const LVector& b) {
    return a.length() == b.length() && std::equal(a.begin(), a.end(), b.begin());
}

// Two regions are one when their loops, loop by loop in order, hold the same signed
// edges in the same order.
bool same_boundary(const Domain& d, const Region& a, const Region& b) {
    if (a.loops.length() != b.loops.length()) return false;
    for (int m = 1; m <= a.loops.length(); ++m)
        if (!same_edges(d.loops[std::abs(a.loops[m])].edges, d.loops[std::abs(b.loops[m])].edges)) return false;
    return true;
}

void refuse_duplicate_regions(const Domain& d) {
    for (int k = 1; k <= d.regions.count(); ++k) {
        const Region& first = d.regions[k];
        if (first.kind == featurereg) continue;
        for (int j = k + 1; j <= d.regions.count(); ++j) {
            const Region& again = d.regions[j];
            if (again.kind == featurereg || !same_boundary(d, first, again)) continue;
            ThreadContext* context = find_thread_context(d.owner);
            if (FILE* debug = context ? context->error_file : nullptr) TextLocVector::report(again.loc, debug);
            const std::string message = format_text(
                "Region %d %s is a Duplicate of Region %d %s.\nEach distinct region must appear only once.\nAll layer controls should appear in that one declaration.",
                again.tag, again.name.c_str(), first.tag, first.name.c_str());
            again.loc.parse_error(message.c_str());
        }
    }
}

}  // namespace

// ---- cuts ----

int Domain::split_edge(int e, int j) {
    TRACE_OWNED("Domain::split_edge", owner);
    return cut_edge(*this, e, j, nullptr);
}

// A crossing cut makes a joint that may lie on a third edge, so the joint phase comes
// again after every crossing phase that cut something.
void Domain::split_edges() {
    TRACE_OWNED("Domain::split_edges", owner);
    if (edges.count() == 0) return;
    EdgeCutter cutter(*this);
    do cutter.cut_at_joints();
    while (cutter.cut_at_crossings() > 0);
}

// ---- merges ----

void Domain::replace_edge(int a, int b, BCSetTable& table, int nvars) {
    TRACE_OWNED("Domain::replace_edge", owner);
    int gone = std::abs(a);
    Edge& keeper = edges[std::abs(b)];
    const Edge& duplicate = edges[gone];
    if (int v = absorb(keeper, duplicate, table, nvars)) clash(*this, keeper, duplicate, v);
    take_periodic_slot(keeper, duplicate);
    for (int l = 1; l <= loops.count(); ++l)
        for (int& entry : loops[l].edges) {
            if (entry == a)
                entry = b;
            else if (entry == -a)
                entry = -b;
            if (std::abs(entry) > gone) entry += entry > 0 ? -1 : 1;
        }
    edges.remove(gone);
}

void Domain::merge_edges(BCSetTable& table, int nvars) {
    TRACE_OWNED("Domain::merge_edges", owner);
    const std::vector<Replacement> replacements = find_duplicates(edges, bounds.fuzz);
    for (size_t r = 0; r < replacements.size(); ++r) {
        Edge& keeper = edges[std::abs(replacements[r].keeper)];
        const Edge& duplicate = edges[replacements[r].duplicate];
        if (int v = absorb(keeper, duplicate, table, nvars)) {
            // The merges before this one are done when the clash is raised.
            remove_duplicates(*this, replacements, r);
            clash(*this, keeper, duplicate, v);
        }
        take_periodic_slot(keeper, duplicate);
    }
    remove_duplicates(*this, replacements, replacements.size());
    bool check_regions = run ? run->check_dup_regions != 0 : SelectorValues{}.check_dup_regions != 0;
    if (check_regions) refuse_duplicate_regions(*this);
}
