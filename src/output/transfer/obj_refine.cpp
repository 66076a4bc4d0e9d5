// Refinement of the shells of an OBJ run (REFINEOBJ): the triangles that two regions
// share are matched, node scales are carried across them and graded by GROW3D over each
// front mesh, and triangles whose longest side exceeds 1.5 x the mean scale of their
// corners are split at its midpoint together with the triangle across it, in every
// region that holds that side, so that the shells stay conforming.
#include <algorithm>
#include <cmath>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/meshgen/node_front3d.h"
#include "output/transfer/obj_import.h"
#include "output/transfer/obj_point_index.h"
#include "run/job_window.h"
#include "run/pde_data.h"

using namespace point_math;

namespace {

constexpr int kMaxPasses = 99;
constexpr double kSplitFactor = 1.5;   // a side longer than this x the mean corner scale splits

bool live(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

double grow_rate(const OBJData& data) { return data.run ? data.run->grow3d : 0.25; }

// Every region's nodes by position, kept up to date as nodes are added.
std::vector<ObjPointIndex> node_indexes(OBJData& data) {
    std::vector<ObjPointIndex> indexes;
    for (int r = 1; r <= data.region_count(); ++r) {
        indexes.emplace_back(data.tolerance);
        const FrontMesh& f = data.front_mesh(r);
        for (int n = 1; n <= f.nnodes; ++n) indexes.back().insert(n, f.pos[n]);
    }
    return indexes;
}

// The cell of the front other than t that holds both x and y; 0 when none.
int cell_across(const CoreMesh& f, int t, int x, int y) {
    for (int c : f.nodecells[x])
        if (c != t && live(f, c) && f.node_slot(c, y) > 0) return c;
    return 0;
}

void add_face(std::vector<int>& faces, int f) {
    if (f > 0 && std::find(faces.begin(), faces.end(), f) == faces.end()) faces.push_back(f);
}

// Splits the side x-y of region r's front at its midpoint: t and the triangle across
// the side each become two. The new node.
int split_side(OBJData& data, std::vector<ObjPointIndex>& indexes, int r, int x, int y) {
    FrontMesh& f = data.front_mesh(r);
    std::vector<std::vector<int>>& node_faces = data.front_node_faces[static_cast<size_t>(r) - 1];
    int t = 0;
    for (int c : f.nodecells[x])
        if (live(f, c) && f.node_slot(c, y) > 0) t = c;
    if (t == 0) return 0;
    const int u = cell_across(f, t, x, y);
    const DPoint3 mid = scaled(add(f.pos[x], f.pos[y]), 0.5);
    const int n = f.new_node(mid, f.facetag[t]);
    f.node_resize();
    f.nodekind[n] = NodeKind::Face;
    f.nodescale[n] = 0.5 * (f.nodescale[x] + f.nodescale[y]);
    indexes[static_cast<size_t>(r) - 1].insert(n, mid);
    node_faces.resize(static_cast<size_t>(f.nnodes) + 1);
    std::vector<int>& faces = node_faces[static_cast<size_t>(n)];
    for (int c : {t, u}) {
        if (c == 0) continue;
        add_face(faces, f.facetag[c]);
        // c = (.., p, q, ..) with p -> q one of x -> y, y -> x: c keeps (.., p, n), the
        // new cell takes (.., n, q)
        const int sp = f.node_slot(c, x), sq = f.node_slot(c, y);
        const bool forward = sq == sp % 3 + 1;
        const int p = forward ? x : y, q = forward ? y : x;
        const int b = f.new_frontcell();
        f.cell_resize();
        f.cellreg[b] = f.cellreg[c];
        f.facetag[b] = f.facetag[c];
        for (int k = 1; k <= 3; ++k) f.nodix(b, k) = f.nodix(c, k);
        f.nodix(b, f.node_slot(c, p)) = n;
        f.nodix(c, f.node_slot(c, q)) = n;
        for (int k = 1; k <= 3; ++k) {
            const int m = f.nodix(b, k);
            if (m == q) f.patch_nodecell(q, c, b);
            else f.new_nodecell(m, b);
        }
        f.new_nodecell(n, c);
    }
    return n;
}

// The nodes of a front mesh in a uniform grid of about one node per bucket, visited
// within a distance of a point (every node when the reach spans the grid).
class ScaleBuckets {
public:
    explicit ScaleBuckets(const CoreMesh& f) : f_(f) {
        lo_ = hi_ = f.pos[1];
        for (int n = 2; n <= f.nnodes; ++n) {
            const DPoint3& p = f.pos[n];
            lo_ = {std::min(lo_.x, p.x), std::min(lo_.y, p.y), std::min(lo_.z, p.z)};
            hi_ = {std::max(hi_.x, p.x), std::max(hi_.y, p.y), std::max(hi_.z, p.z)};
        }
        const double extent = std::max({hi_.x - lo_.x, hi_.y - lo_.y, hi_.z - lo_.z, 1e-300});
        per_axis_ = std::max(1, static_cast<int>(std::cbrt(static_cast<double>(f.nnodes))));
        size_ = extent / per_axis_;
        cells_.resize(static_cast<size_t>(per_axis_) * per_axis_ * per_axis_);
        for (int n = 1; n <= f.nnodes; ++n) cells_[index(cell(f.pos[n].x, lo_.x), cell(f.pos[n].y, lo_.y), cell(f.pos[n].z, lo_.z))].push_back(n);
    }

    template <class Visit>
    void visit(const DPoint3& p, double reach, Visit&& v) const {
        const int span = static_cast<int>(std::ceil(reach / size_));
        if (span >= per_axis_) {
            for (int n = 1; n <= f_.nnodes; ++n) v(n);
            return;
        }
        const int cx = cell(p.x, lo_.x), cy = cell(p.y, lo_.y), cz = cell(p.z, lo_.z);
        for (int i = std::max(0, cx - span); i <= std::min(per_axis_ - 1, cx + span); ++i)
            for (int j = std::max(0, cy - span); j <= std::min(per_axis_ - 1, cy + span); ++j)
                for (int k = std::max(0, cz - span); k <= std::min(per_axis_ - 1, cz + span); ++k)
                    for (int n : cells_[index(i, j, k)]) v(n);
    }

private:
    int cell(double v, double lo) const { return std::clamp(static_cast<int>((v - lo) / size_), 0, per_axis_ - 1); }
    size_t index(int i, int j, int k) const {
        return (static_cast<size_t>(i) * per_axis_ + j) * per_axis_ + k;
    }

    const CoreMesh& f_;
    DPoint3 lo_{}, hi_{};
    int per_axis_ = 1;
    double size_ = 1;
    std::vector<std::vector<int>> cells_;
};

}  // namespace

void ReadOBJ::build_cellmatches(OBJData& data) {
    TRACE_OWNED("ReadOBJ::build_cellmatches", data.thread);
    const int regions = data.region_count();
    std::vector<ObjPointIndex> indexes = node_indexes(data);
    data.matches.assign(static_cast<size_t>(regions) + 1, std::vector<std::vector<int>>(static_cast<size_t>(regions) + 1));
    for (int i = 1; i <= regions; ++i) {
        const FrontMesh& fi = data.front_mesh(i);
        for (int j = 1; j <= regions; ++j) {
            std::vector<int>& m = data.matches[static_cast<size_t>(i)][static_cast<size_t>(j)];
            m.assign(static_cast<size_t>(fi.ncells) + 1, 0);
            if (i == j) continue;
            const FrontMesh& fj = data.front_mesh(j);
            for (int t = 1; t <= fi.ncells; ++t) {
                int corner[3];
                for (int k = 0; k < 3; ++k) corner[k] = indexes[static_cast<size_t>(j) - 1].find(fi.pos[fi.nodix(t, k + 1)]);
                if (corner[0] && corner[1] && corner[2])
                    m[static_cast<size_t>(t)] = fj.last_common_cell3(corner[0], corner[1], corner[2]);
            }
        }
    }
}

void ReadOBJ::copy_match_scales(OBJData& data, int r) {
    TRACE_OWNED("ReadOBJ::copy_match_scales", data.thread);
    FrontMesh& fr = data.front_mesh(r);
    for (int i = 1; i <= data.region_count(); ++i) {
        if (i == r || data.matches.empty()) continue;
        FrontMesh& fi = data.front_mesh(i);
        const std::vector<int>& m = data.matches[static_cast<size_t>(r)][static_cast<size_t>(i)];
        for (int t = 1; t <= fr.ncells && t < static_cast<int>(m.size()); ++t) {
            const int u = m[static_cast<size_t>(t)];
            if (u == 0) continue;
            for (int k = 1; k <= 3; ++k) {
                const int a = fr.nodix(t, k);
                for (int l = 1; l <= 3; ++l) {
                    const int b = fi.nodix(u, l);
                    const DPoint3 &p = fr.pos[a], &q = fi.pos[b];
                    const double tol = data.tolerance;
                    if (std::fabs(p.x - q.x) < tol && std::fabs(p.y - q.y) < tol && std::fabs(p.z - q.z) < tol &&
                        fr.nodescale[a] < fi.nodescale[b])
                        fi.nodescale[b] = fr.nodescale[a];
                }
            }
        }
    }
}

// Lowering scale(i) to distance(i, j) x GROW3D + scale(j) over all pairs until nothing
// changes ends, by the triangle inequality, at the smallest of scale(j) + distance x
// GROW3D over all j with the scales as they were: that is computed directly, and only
// nodes closer than (scale(i) - smallest scale) / GROW3D can lower scale(i), which a
// grid of buckets finds.
bool ReadOBJ::induce_scales(OBJData& data, int r) {
    TRACE_OWNED("ReadOBJ::induce_scales", data.thread);
    FrontMesh& f = data.front_mesh(r);
    const double rate = grow_rate(data);
    const int count = f.nnodes;
    if (count < 2) return false;
    std::vector<double> start(static_cast<size_t>(count) + 1);
    double smallest = f.nodescale[1];
    for (int n = 1; n <= count; ++n) {
        start[static_cast<size_t>(n)] = f.nodescale[n];
        smallest = std::min(smallest, f.nodescale[n]);
    }
    bool changed = false;
    if (!(rate > 0)) {
        for (int n = 1; n <= count; ++n)
            if (f.nodescale[n] > smallest) f.nodescale[n] = smallest, changed = true;
        return changed;
    }
    const ScaleBuckets buckets(f);
    for (int i = 1; i <= count; ++i) {
        const double own = start[static_cast<size_t>(i)];
        const double reach = (own - smallest) / rate;
        if (!(reach > 0)) continue;
        double best = own;
        buckets.visit(f.pos[i], reach, [&](int j) {
            if (j == i) return;
            const double s = distance(f.pos[i], f.pos[j]) * rate + start[static_cast<size_t>(j)];
            if (s < best) best = s;
        });
        if (best < own) f.nodescale[i] = best, changed = true;
    }
    return changed;
}

void ReadOBJ::split_front_cell(OBJData& data, int r, int t, int side) {
    TRACE_OWNED("ReadOBJ::split_front_cell", data.thread);
    FrontMesh& f = data.front_mesh(r);
    // side k is the one facing corner k
    const int x = f.nodix(t, side % 3 + 1), y = f.nodix(t, (side + 1) % 3 + 1);
    const DPoint3 px = f.pos[x], py = f.pos[y];
    std::vector<ObjPointIndex>& indexes = data.front_indexes;
    if (static_cast<int>(indexes.size()) != data.region_count()) indexes = node_indexes(data);
    split_side(data, indexes, r, x, y);
    // the same side in every other region that holds it
    for (int q = 1; q <= data.region_count(); ++q) {
        if (q == r) continue;
        const int xq = indexes[static_cast<size_t>(q) - 1].find(px), yq = indexes[static_cast<size_t>(q) - 1].find(py);
        if (xq && yq) split_side(data, indexes, q, xq, yq);
    }
}

void ReadOBJ::refine_frontmeshes(OBJData& data) {
    TRACE_OWNED("ReadOBJ::refine_frontmeshes", data.thread);
    PDEData* run = data.run;
    const int regions = data.region_count();
    build_cellmatches(data);
    data.front_indexes.clear();
    for (int r = 1; r <= regions; ++r) copy_match_scales(data, r);

    if (run) job_window::progress_start(*run, "Induce Mesh Scales", 100, false);
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        if (run) job_window::progress_update(*run, pass);
        bool changed = false;
        for (int r = 1; r <= regions; ++r)
            if (induce_scales(data, r)) {
                copy_match_scales(data, r);
                changed = true;
            }
        if (!changed) break;
    }

    if (run) job_window::progress_start(*run, "Refine Front Meshes", 100, false);
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        if (run) job_window::progress_update(*run, pass);
        bool split = false;
        for (int r = 1; r <= regions; ++r) {
            FrontMesh& f = data.front_mesh(r);
            for (int t = 1; t <= f.ncells; ++t) {
                const int P = f.nodix(t, 1), Q = f.nodix(t, 2), R = f.nodix(t, 3);
                const double s = kSplitFactor * (f.nodescale[P] + f.nodescale[Q] + f.nodescale[R]) / 3;
                const double h = distance(f.pos[P], f.pos[Q]), a = distance(f.pos[P], f.pos[R]),
                             b = distance(f.pos[Q], f.pos[R]);
                // ties: side 2 before side 1 before side 3
                int side = 2;
                double longest = a;
                if (b > longest) side = 1, longest = b;
                if (h > longest) side = 3, longest = h;
                if (!(longest > s)) continue;
                split_front_cell(data, r, t, side);
                split = true;
            }
        }
        if (!split) break;
    }
    data.front_indexes.clear();
    for (int r = 1; r <= regions; ++r) data.front_mesh(r).resolve_nabors2();
}
