// Meshing a domain on its mesh table (a surface of a REGULAR_MESH run): the edges are cut
// where they cross the table's grid lines (edge_table), and the inside is the grid
// itself, every grid point inside the plan a node and every grid square two triangles
// (tablemesh). A grid point on a boundary node is that node; points outside every region
// get none, so the border of the triangles steps along the grid there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"

namespace {

constexpr double kSegmentReach = 1.1;       // grid segments reach a tenth of an end cell beyond the table
constexpr double kHitTolerance = 1e-6;
constexpr double kCornerGap = 0.05;         // of the smallest spacing: two crossings this close may be a corner
constexpr double kCornerReach = 0.1;        // of the corner's smaller spacing
constexpr double kInnerScale = 1.4;         // of the local spacing, at an inner edge node
constexpr double kRegionProbe = 0.01;       // of the local spacings: the offsets of a region look-up
constexpr double kReuseShare = 0.001;       // of the local diagonal: a boundary node this close is reused
constexpr int kTableCheck = 9;

// One crossing of an edge with a grid line (or one of its ends).
struct Crossing {
    DPoint2 point;
    double crossdist = 0;   // arc length from the first joint
    int xindex = 0;         // the x line crossed, 0 for none
    int yindex = 0;
};

// The spacing of axis line k: to the next line, the last one to the one before.
double line_spacing(const DVector& axis, int k) {
    const int n = axis.length();
    if (n < 2) return 0;
    return k < n ? axis[k + 1] - axis[k] : axis[n] - axis[n - 1];
}

// The mean of the intervals on both sides of line k (one-sided at the ends).
double mean_spacing(const DVector& axis, int k) {
    const int n = axis.length();
    if (n < 2) return 0;
    if (k == 1) return axis[2] - axis[1];
    if (k == n) return axis[n] - axis[n - 1];
    return (axis[k + 1] - axis[k - 1]) / 2;
}

double local_spacing(const DLinearTable& table, double x, double y) {
    DLinearTable::Search search;
    table.evaluate(x, y, 0, search);
    return table.mean_axis_value(search, 0);
}

// The crossings of the edge with every grid line, its two ends included, in order along
// the edge.
std::vector<Crossing> edge_crossings(const Edge& edge, const DLinearTable& table) {
    const DVector& X = table.X;
    const DVector& Y = table.Y;
    const int nx = X.length(), ny = Y.length();
    std::vector<Crossing> crossings;
    crossings.push_back({DPoint2{edge.joint1().pos.x, edge.joint1().pos.y}, 0, 0, 0});
    DPoint2Vector hits;
    auto add_hits = [&](const DPoint2& p, const DPoint2& q, int xi, int yi) {
        const int count = edge.segment_hits(hits, p, q, kHitTolerance);
        for (int h = 1; h <= count; ++h) crossings.push_back({hits[h], edge.distance_along(hits[h]), xi, yi});
    };
    const double y_low = kSegmentReach * Y[1] - (kSegmentReach - 1) * Y[std::min(2, ny)];
    const double y_high = kSegmentReach * Y[ny] - (kSegmentReach - 1) * Y[std::max(ny - 1, 1)];
    for (int k = 1; k <= nx; ++k) add_hits(DPoint2{X[k], y_low}, DPoint2{X[k], y_high}, k, 0);
    const double x_low = kSegmentReach * X[1] - (kSegmentReach - 1) * X[std::min(2, nx)];
    const double x_high = kSegmentReach * X[nx] - (kSegmentReach - 1) * X[std::max(nx - 1, 1)];
    for (int m = 1; m <= ny; ++m) add_hits(DPoint2{x_low, Y[m]}, DPoint2{x_high, Y[m]}, 0, m);
    crossings.push_back({DPoint2{edge.joint2().pos.x, edge.joint2().pos.y}, edge.length, 0, 0});
    std::vector<int> order(crossings.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return crossings[a].crossdist < crossings[b].crossdist; });
    std::vector<Crossing> sorted;
    sorted.reserve(order.size());
    for (int i : order) sorted.push_back(crossings[i]);
    return sorted;
}

// Two crossings close together along the edge, one of an x line and one of a y line,
// both near the grid corner of the two lines, are one point at that corner.
bool corner_of(const Crossing& a, const Crossing& b, double smallest, const DVector& X, const DVector& Y,
               const DVector& dxtable, const DVector& dytable, DPoint2& corner) {
    if (!(b.crossdist - a.crossdist < kCornerGap * smallest)) return false;
    const bool crossed = (a.xindex > 0 && b.yindex > 0) || (a.yindex > 0 && b.xindex > 0);
    if (!crossed) return false;
    const int cx = std::max(a.xindex, b.xindex), cy = std::max(a.yindex, b.yindex);
    if (cx <= 0 || cy <= 0) return false;
    corner = DPoint2{X[cx], Y[cy]};
    const double reach = kCornerReach * std::min(dxtable[cx], dytable[cy]);
    auto near = [&](const DPoint2& p) { return std::hypot(p.x - corner.x, p.y - corner.y) < reach; };
    return near(a.point) && near(b.point);
}

}  // namespace

void CompMesh::edge_table(int e) {
    TRACE_OWNED("CompMesh::edge_table", thread);
    const Edge& edge = domain->edges[e];
    const int region = edge.regions.length() > 0 ? edge.regions[1] : 0;
    if (region == 0) {
        if (FILE* log = find_thread_context(thread)->error_file)
            std::fprintf(log, "EDGE %d LREGION=%d (%d,%d)\n", e, 0, edge.leftregion, edge.rightregion);
        exec_error("No Region Attached to Edge");
    }
    const DLinearTable& table = domain->surface_block;
    const DVector& X = table.X;
    const DVector& Y = table.Y;
    DVector dxtable(X.length(), "dxtable"), dytable(Y.length(), "dytable");
    double smallest = 1e300;
    for (int k = 1; k <= X.length(); ++k) smallest = std::min(smallest, dxtable[k] = line_spacing(X, k));
    for (int m = 1; m <= Y.length(); ++m) smallest = std::min(smallest, dytable[m] = line_spacing(Y, m));
    const std::vector<Crossing> crossings = edge_crossings(edge, table);
    std::vector<DPoint2> edgepoints;
    const int count = static_cast<int>(crossings.size());
    int i = 0;
    while (i + 1 < count) {
        DPoint2 corner;
        if (corner_of(crossings[i], crossings[i + 1], smallest, X, Y, dxtable, dytable, corner)) {
            edgepoints.push_back(corner);
            i += 2;
        } else {
            edgepoints.push_back(crossings[i].point);
            i += 1;
        }
    }
    if (i == count - 1) edgepoints.push_back(crossings[i].point);
    table_edge_nodes(e, edgepoints);
}

// The joint nodes at both ends (leaving joint_nodes) with the table's spacing there, and
// a node on the table's surface at every inner point.
void CompMesh::table_edge_nodes(int e, const std::vector<DPoint2>& points) {
    const Edge& edge = domain->edges[e];
    const DLinearTable& table = domain->surface_block;
    if (enodelist.length() < e) enodelist.Resize(domain->edges.count(), 0);
    LVector& list = enodelist[e];
    auto joint_node = [&](int joint, const DPoint2& at) {
        if (joint < 1 || joint > jnodelist.length() || jnodelist[joint].length() == 0)
            exec_error("Joint Node missing in Edge Layout");
        const int node = jnodelist[joint][1];
        domain->joint_nodes.remove_value(node);
        if (node <= nodescale.length()) nodescale[node] = local_spacing(table, at.x, at.y);
        nodekind[node] = NodeKind::Joint;
        nbdid[node] = joint;
        list.push(node);
    };
    joint_node(edge.j1, points.front());
    for (size_t k = 1; k + 1 < points.size(); ++k) {
        const DPoint2& at = points[k];
        const int node = new_node(DPoint3{at.x, at.y, table.evaluate(at.x, at.y, 0)}, e);
        nodekind[node] = NodeKind::Edge;
        nbdid[node] = e;
        if (node <= nodescale.length()) nodescale[node] = kInnerScale * local_spacing(table, at.x, at.y);
        list.push(node);
    }
    joint_node(edge.j2, points.back());
}

namespace {

// The boundary nodes 1..count that a grid point may reuse: by x, each column's nodes
// within its largest tolerance sorted by y, so that every grid point looks at the few
// nodes near it and takes the first (lowest numbered) within its tolerance on every
// axis, as a scan of all of them would.
class BoundaryNodeIndex {
public:
    BoundaryNodeIndex(const CoreMesh& mesh, int count) : mesh_(mesh) {
        by_x_.resize(count);
        std::iota(by_x_.begin(), by_x_.end(), 1);
        std::sort(by_x_.begin(), by_x_.end(), [&](int a, int b) { return mesh.pos[a].x < mesh.pos[b].x; });
    }
    // Starts column x with the largest tolerance of its points.
    void column(double x, double reach) {
        column_.clear();
        auto lo = std::lower_bound(by_x_.begin(), by_x_.end(), x - reach,
                                   [&](int n, double v) { return mesh_.pos[n].x < v; });
        for (auto at = lo; at != by_x_.end() && mesh_.pos[*at].x <= x + reach; ++at) column_.push_back(*at);
        std::sort(column_.begin(), column_.end(), [&](int a, int b) { return mesh_.pos[a].y < mesh_.pos[b].y; });
    }
    // The first node of the column strictly within tol of p on every axis; 0 when none.
    int find(const DPoint3& p, double tol) const {
        auto lo = std::lower_bound(column_.begin(), column_.end(), p.y - tol,
                                   [&](int n, double v) { return mesh_.pos[n].y < v; });
        int best = 0;
        for (auto at = lo; at != column_.end() && mesh_.pos[*at].y < p.y + tol; ++at) {
            const DPoint3& q = mesh_.pos[*at];
            if (std::fabs(q.x - p.x) < tol && std::fabs(q.y - p.y) < tol && std::fabs(q.z - p.z) < tol)
                if (best == 0 || *at < best) best = *at;
        }
        return best;
    }

private:
    const CoreMesh& mesh_;
    std::vector<int> by_x_;
    std::vector<int> column_;
};

}  // namespace

void CompMesh::tablemesh(const char*) {
    TRACE_OWNED("CompMesh::tablemesh", thread);
    const DLinearTable& table = domain->surface_block;
    const DVector& X = table.X;
    const DVector& Y = table.Y;
    const int nx = X.length(), ny = Y.length();
    LVector2 nodemap, regmap;
    nodemap.set_name("nodemap");
    regmap.set_name("regmap");
    nodemap.Resize(ny, ny);
    regmap.Resize(ny, ny);
    for (int j = 1; j <= ny; ++j)
        for (LVector* row : {&nodemap[j], &regmap[j]}) {
            row->resize(nx);
            row->fill(0);
        }
    const int boundary = nnodes;
    BoundaryNodeIndex index(*this, boundary);
    for (int k = 1; k <= nx; ++k) {
        const double sx = mean_spacing(X, k);
        double reach = 0;
        for (int j = 1; j <= ny; ++j) reach = std::max(reach, kReuseShare * std::hypot(sx, mean_spacing(Y, j)));
        index.column(X[k], reach);
        for (int j = 1; j <= ny; ++j) {
            const double sy = mean_spacing(Y, j);
            const DPoint3 p{X[k], Y[j], table.F2[j][k]};
            const int r = domain->find_region(DPoint2{p.x, p.y}, kRegionProbe * sx, kRegionProbe * sy);
            regmap[j][k] = r;
            if (r <= 0) continue;
            const double diagonal = std::hypot(sx, sy);
            int node = boundary > 0 ? index.find(p, kReuseShare * diagonal) : 0;
            if (node == 0) node = new_node(p, 0);
            nodemap[j][k] = node;
            if (nbdid[node] == 0) {
                nbdid[node] = r;
                if (node <= nodescale.length()) nodescale[node] = diagonal;
            }
        }
    }
    table_triangles(nodemap);
    resolve_nabors2();
    for (int c = 1; c <= ncells; ++c)
        if ((cellflags[c] & CellFlag::LIVE) && cellreg[c] >= 1 && cellreg[c] <= domain->matmap.length())
            cellmat[c] = domain->matmap[cellreg[c]];
    check_mesh("AFTER TABLEMESH", kTableCheck, compmesh_debug);
}

// The grid's triangles reach only its own points, so a boundary node between grid lines
// (a slanted or curved edge) is left without cells and its edge cannot be traced. Say
// so at the first such node rather than leave the edge walk to fail without a reason.
void CompMesh::refuse_unmeshed_boundary(int boundary) {
    LVector cells;
    for (int n = 1; n <= boundary; ++n) {
        get_nodecells(cells, n);
        if (cells.length() > 0) continue;
        fatal_error(format_text("REGULAR_MESH leaves the boundary node at (%g,%g) without cells.\n"
                                "Boundaries must run along the grid lines of the mesh table.",
                                pos[n].x, pos[n].y)
                        .c_str());
    }
}

// Each grid square whose corners have nodes: (BL, BR, TR) and (BL, TR, TL), each where
// its three nodes exist, in the region at its centre.
void CompMesh::table_triangles(const LVector2& nodemap) {
    const int ny = nodemap.length();
    auto add = [&](int a, int b, int c) {
        if (a == 0 || b == 0 || c == 0) return;
        const DPoint3 m = point_math::scaled(point_math::add(point_math::add(pos[a], pos[b]), pos[c]), 1.0 / 3);
        new_cell2d(a, b, c, domain->find_region(m.x, m.y));
    };
    for (int j = 2; j <= ny; ++j) {
        const LVector& below = nodemap[j - 1];
        const LVector& above = nodemap[j];
        for (int k = 1; k + 1 <= below.length() && k + 1 <= above.length(); ++k) {
            const int BL = below[k], BR = below[k + 1], TL = above[k], TR = above[k + 1];
            add(BL, BR, TR);
            add(BL, TR, TL);
        }
    }
}
