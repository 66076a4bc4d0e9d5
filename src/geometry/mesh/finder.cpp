// The Finder: building the box tree over the cell centres, the query, the exhaustive
// scan with its index of cell boxes, and the dump; and the mesh's own Element and Finder.
#include "geometry/mesh/finder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/locator.h"

namespace {

// Child j (1-based) of a box lies on the upper side of its centre in x when bit 0 of
// j - 1 is set, in y for bit 1 and in z for bit 2: x fastest. A line uses the first two
// rows and a plane the first four, each with its first dim axes.
constexpr double kChildOffsets[8][3] = {
    {-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {-0.5, 0.5, -0.5}, {0.5, 0.5, -0.5},
    {-0.5, -0.5, 0.5},  {0.5, -0.5, 0.5},  {-0.5, 0.5, 0.5},  {0.5, 0.5, 0.5},
};

constexpr double kCoincident = 1e-9;   // centres closer than this times the box diagonal
constexpr double kRootMargin = 1.01;   // the root cube's edge over the mesh's largest extent

double axis_of(const DPoint3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

bool is_curved_triangle(const BasisDesc& basis) {
    return basis.id == basis_id::tri6 || basis.id == basis_id::tri9 || basis.id == basis_id::tri10;
}

}  // namespace

Finder::Finder(CoreMesh* owner) : mesh(owner), name("Nameless") {
    boxctr.set_name("boxctr");
    boxdelta.set_name("boxdelta");
    kbox.set_name("kbox");
    subbox.set_name("subbox");
    ctroid.set_name("ctroid");
}

void Finder::clear() {
    boxctr.release();
    boxdelta.release();
    kbox.release();
    subbox.Release();
    ctroid.release();
    index_first_.clear();
    index_cells_.clear();
    index_usable_ = false;
    index_built_.store(false, std::memory_order_release);
    built.store(false, std::memory_order_release);
}

// ---- building ----

void Finder::build_finder(Finder& finder, CoreMesh& on, const char* new_name) {
    if (finder.built.load(std::memory_order_acquire)) return;
    Locker hold(finder.lock, "Finder::build_finder", current_thread_index(-1));
    if (finder.built.load(std::memory_order_relaxed)) return;
    if (new_name) finder.name = new_name;
    finder.build(on);
    finder.built.store(true, std::memory_order_release);
}

void Finder::build(CoreMesh& on) {
    TRACE("Finder::build_finder");
    // Queries of other threads read the owner while this one builds.
    if (mesh != &on) mesh = &on;
    dim = on.dim;
    nchild = 1 << std::clamp(dim, 0, 3);
    int cells = std::max(on.ncells, 1);
    boxctr.resize(0, cells);
    boxdelta.resize(0, cells);
    kbox.resize(0, cells);
    subbox.Resize(0, nchild, cells);
    ctroid.resize(on.ncells, on.ncells);

    // The root: a cube slightly larger than the mesh, anchored at its low corner.
    DRect3 box;
    box.reset();
    for (int n = 1; n <= on.nnodes; ++n) box.add_point(on.pos[n]);
    double extent = on.nnodes > 0 ? std::max({box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0}) : 0;
    DPoint3 low = on.nnodes > 0 ? DPoint3{box.x0, box.y0, box.z0} : DPoint3{};
    double d = kRootMargin * extent;
    add_box(DPoint3{low.x + extent / 2, low.y + extent / 2, low.z + extent / 2}, DPoint3{d, d, d});

    Element& scratch = on.scratch_element();
    for (int c = 1; c <= on.ncells; ++c) {
        if (!(on.cellflags[c] & CellFlag::LIVE)) continue;
        ctroid[c] = on.map_to_cell(c, scratch);
        insert(c, 1);
    }
    std::vector<int> list;
    list.reserve(on.ncells);
    fill_empty(1, list);
    ctroid.release();
}

int Finder::add_box(const DPoint3& centre, const DPoint3& delta) {
    boxctr.push(centre);
    boxdelta.push(delta);
    int b = kbox.push(0);
    int rows = subbox.rows();
    if (subbox.lim() < (rows + 1) * nchild) subbox.Resize(rows + 1, nchild, 2 * (rows + 1));
    else subbox.Resize(rows + 1, nchild, 0);
    subbox.fill_row(b, 0);
    return b;
}

// A cell is not stored beside another with the same centre or the same vertices, so
// that building ends; the walk still finds it.
bool Finder::keeps_out(int a, int c, int leaf) const {
    using namespace point_math;
    if (distance(ctroid[a], ctroid[c]) < kCoincident * norm(boxdelta[leaf])) return true;
    int n = mesh->nverts;
    for (int k = 1; k <= n; ++k) {
        int v = mesh->nodix(a, k);
        bool shared = false;
        for (int j = 1; j <= n && !shared; ++j) shared = mesh->nodix(c, j) == v;
        if (!shared) return false;
    }
    return true;
}

void Finder::insert(int a, int b) {
    int leaf = descend(ctroid[a], b);
    int c = kbox[leaf];
    if (c == 0) {
        kbox[leaf] = a;
        return;
    }
    if (keeps_out(a, c, leaf)) return;
    for (int j = 1; j <= nchild; ++j) {
        DPoint3 centre = boxctr[leaf];
        DPoint3 delta = boxdelta[leaf];
        double* at[3] = {&centre.x, &centre.y, &centre.z};
        for (int axis = 0; axis < dim; ++axis) *at[axis] += 0.5 * axis_of(delta, axis) * kChildOffsets[j - 1][axis];
        int child = add_box(centre, point_math::scaled(delta, 0.5));
        subbox(leaf, j) = child;
    }
    kbox[leaf] = -1;
    insert(c, leaf);
    insert(a, leaf);
}

int Finder::descend(const DPoint3& point, int b) const {
    if (dim < 1 || dim > 3) return 0;
    while (kbox[b] == -1) {
        const DPoint3& c = boxctr[b];
        int j = 1 + (point.x > c.x ? 1 : 0);
        if (dim >= 2 && point.y > c.y) j += 2;
        if (dim == 3 && point.z > c.z) j += 4;
        b = subbox(b, j);
    }
    return b;
}

// Appends the cells of the box's subtree to the list, in order, and gives every empty
// leaf among its children the listed cell nearest to that leaf's centre.
void Finder::fill_empty(int a, std::vector<int>& list) {
    if (kbox[a] != -1) return;
    size_t first = list.size();
    for (int j = 1; j <= nchild; ++j) {
        int child = subbox(a, j);
        if (kbox[child] == -1)
            fill_empty(child, list);
        else if (kbox[child] > 0)
            list.push_back(kbox[child]);
    }
    if (list.size() == first) return;
    for (int j = 1; j <= nchild; ++j) {
        int child = subbox(a, j);
        if (kbox[child] != 0) continue;
        int nearest = 0;
        double best = 0;
        for (size_t i = first; i < list.size(); ++i) {
            double d = point_math::norm2(point_math::sub(ctroid[list[i]], boxctr[child]));
            if (nearest == 0 || d < best) {
                nearest = list[i];
                best = d;
            }
        }
        kbox[child] = nearest;
    }
}

// ---- queries ----

void Finder::localise_in(Locator& locator, const DPoint3& point, int cell) {
    mesh->load_element(*locator.element, cell);
    locator.localize(point);
}

int Finder::find_cell(Locator& locator, const DPoint3& point, bool exhaustive, int level, int region,
                      double tolerance) {
    if (!built.load(std::memory_order_acquire)) {
        if (!mesh) return 0;
        build_finder(*this, *mesh, nullptr);
    }
    finds.fetch_add(1, std::memory_order_relaxed);
    int leaf = descend(point, 1);
    if (leaf < 1 || kbox[leaf] < 1) return 0;
    int result = mesh->search_cell(point, kbox[leaf], locator, std::max(level, 0) + 1, tolerance);
    if (result < 0) {
        if (exhaustive) result = scan_cells(locator, point, -result, tolerance);
        localise_in(locator, point, std::abs(result));
        return result;
    }
    if (region > 0) return prefer_region(locator, point, result, region, tolerance);
    return result;
}

int Finder::find_cell_from(Locator& locator, const DPoint3& point, int start, bool exhaustive, int level,
                           double tolerance) {
    if (!mesh) return 0;
    int result = mesh->walk_cells(point, start, locator, tolerance);
    if (result < 1) return find_cell(locator, point, exhaustive, level, 0, tolerance);
    return result;
}

// Every live cell in order (or, through the index, every cell that can hold the point):
// the first that holds the point within the tolerance, else minus the cell that came
// nearest, else minus the walk's end cell. A cell is positive only when the point lies
// in it: the walk's end cell is outside, or the walk would have returned it.
int Finder::scan_cells(Locator& locator, const DPoint3& point, int walk_end, double tolerance) {
    scans.fetch_add(1, std::memory_order_relaxed);
    locator.point = point;
    double best = mesh->cell_min_coordinate(walk_end, locator);
    if (best > -tolerance) return walk_end;
    int nearest = 0;
    auto try_cell = [&](int e) {
        double m = mesh->cell_min_coordinate(e, locator);
        if (-tolerance < m) return true;
        if (m > best) {
            nearest = e;
            best = m;
        }
        return false;
    };
    if (!index_built_.load(std::memory_order_acquire)) build_scan_index();
    if (index_usable_ && tolerance <= kIndexReach) {
        int bucket = index_bucket(point);
        if (bucket >= 0)
            for (int k = index_first_[bucket]; k < index_first_[bucket + 1]; ++k)
                if (try_cell(index_cells_[k])) return index_cells_[k];
    } else {
        for (int e = 1; e <= mesh->ncells; ++e)
            if ((mesh->cellflags[e] & CellFlag::LIVE) && try_cell(e)) return e;
    }
    return nearest ? -nearest : -walk_end;
}

// The bucket of the point, or -1 outside the grid (where no cell can hold it).
int Finder::index_bucket(const DPoint3& point) const {
    const double place[3] = {point.x, point.y, point.z};
    const double low[3] = {index_box_.x0, index_box_.y0, index_box_.z0};
    const double high[3] = {index_box_.x1, index_box_.y1, index_box_.z1};
    int bucket = 0;
    for (int axis = 2; axis >= 0; --axis) {
        if (!(place[axis] >= low[axis] && place[axis] <= high[axis])) return -1;
        int i = static_cast<int>((place[axis] - low[axis]) / index_size_[axis]);
        bucket = bucket * index_n_[axis] + std::clamp(i, 0, index_n_[axis] - 1);
    }
    return bucket;
}

int Finder::prefer_region(Locator& locator, const DPoint3& point, int cell, int region, double tolerance) {
    if (!(tolerance > locator.min_coordinate(mesh->dim))) return cell;
    int across = mesh->nabor(cell, locator.nearest_side(mesh->dim));
    // A jump link leads to a cell of another place: only a plain neighbour will do.
    if (across <= 0) return cell;
    if (mesh->cellreg[cell] == region || mesh->cellreg[across] != region) return cell;
    localise_in(locator, point, across);
    return across;
}

// The grid of the scan: as many buckets as live cells, each cell in the buckets its box
// meets, widened by twice the reach times its diagonal (a straight cell holds only points
// whose coordinates exceed -t within its vertices' box widened by 2 t times the
// diagonal). Only straight lines and triangles are indexed; otherwise the scan visits
// every cell.
void Finder::build_scan_index() {
    Locker hold(lock, "Finder::build_scan_index", current_thread_index(-1));
    if (index_built_.load(std::memory_order_relaxed)) return;
    index_first_.clear();
    index_cells_.clear();
    index_usable_ = false;
    const CoreMesh& on = *mesh;
    int live = 0;
    bool straight = on.dim == 1 || on.dim == 2;
    DRect3 all;
    all.reset();
    std::vector<DRect3> boxes(on.ncells + 1);
    for (int c = 1; c <= on.ncells && straight; ++c) {
        if (!(on.cellflags[c] & CellFlag::LIVE)) continue;
        if (on.dim == 2 && (on.cellflags[c] & CellFlag::WARPED) && is_curved_triangle(*on.xbasis)) straight = false;
        DRect3& b = boxes[c];
        b.reset();
        for (int k = 1; k <= on.nverts; ++k) b.add_point(on.pos[on.nodix(c, k)]);
        double reach = (2 * kIndexReach + 1e-9) * std::hypot(b.x1 - b.x0, b.y1 - b.y0, b.z1 - b.z0);
        b.x0 -= reach, b.y0 -= reach, b.z0 -= reach;
        b.x1 += reach, b.y1 += reach, b.z1 += reach;
        all.merge(b);
        ++live;
    }
    if (straight && live > 0) {
        index_box_ = all;
        const double extent[3] = {all.x1 - all.x0, all.y1 - all.y0, all.z1 - all.z0};
        double content = on.dim == 1 ? extent[0] : extent[0] * extent[1];
        double size = on.dim == 1 ? content / live : std::sqrt(content / live);
        int total = 1;
        for (int axis = 0; axis < 3; ++axis) {
            bool used = axis < on.dim && size > 0;
            index_n_[axis] = used ? std::clamp(static_cast<int>(std::ceil(extent[axis] / size)), 1, 4096) : 1;
            index_size_[axis] = used ? extent[axis] / index_n_[axis] : std::max(extent[axis], 1.0);
            if (index_size_[axis] <= 0) index_size_[axis] = 1;
            total *= index_n_[axis];
        }
        // Two passes over the cells: the bucket counts, then the lists in cell order.
        auto each_bucket = [&](const DRect3& b, auto&& visit) {
            const double low[3] = {b.x0, b.y0, b.z0};
            const double high[3] = {b.x1, b.y1, b.z1};
            const double origin[3] = {all.x0, all.y0, all.z0};
            int from[3], to[3];
            for (int axis = 0; axis < 3; ++axis) {
                from[axis] = std::clamp(static_cast<int>((low[axis] - origin[axis]) / index_size_[axis]), 0,
                                        index_n_[axis] - 1);
                to[axis] = std::clamp(static_cast<int>((high[axis] - origin[axis]) / index_size_[axis]), 0,
                                      index_n_[axis] - 1);
            }
            for (int k = from[2]; k <= to[2]; ++k)
                for (int j = from[1]; j <= to[1]; ++j)
                    for (int i = from[0]; i <= to[0]; ++i) visit((k * index_n_[1] + j) * index_n_[0] + i);
        };
        index_first_.assign(total + 1, 0);
        for (int c = 1; c <= on.ncells; ++c)
            if (on.cellflags[c] & CellFlag::LIVE) each_bucket(boxes[c], [&](int bucket) { ++index_first_[bucket + 1]; });
        for (int bucket = 0; bucket < total; ++bucket) index_first_[bucket + 1] += index_first_[bucket];
        index_cells_.resize(index_first_[total]);
        std::vector<int> fill(index_first_.begin(), index_first_.end() - 1);
        for (int c = 1; c <= on.ncells; ++c)
            if (on.cellflags[c] & CellFlag::LIVE) each_bucket(boxes[c], [&](int bucket) { index_cells_[fill[bucket]++] = c; });
        index_usable_ = true;
    }
    index_built_.store(true, std::memory_order_release);
}

// ---- dump ----

void Finder::print(FILE* file, const char* title) const {
    std::fprintf(file, "\n%s FINDER LIST (%% = split box)\n", title ? title : "");
    std::fputs(" box  | cell |       center       |       delta     |    Tree\n", file);
    for (int b = 1; b <= kbox.length(); ++b) {
        bool split = kbox[b] == -1;
        std::fprintf(file, "%6d%c| %6d |", b, split ? '%' : ' ', split ? 0 : kbox[b]);
        boxctr[b].print(file, " ", " |", 6, dim);
        boxdelta[b].print(file, " ", " |", 6, dim);
        if (split)
            for (int j = 1; j <= nchild; ++j) std::fprintf(file, " %5d", subbox(b, j));
        std::fputc('\n', file);
    }
}

// ---- the mesh's own ----

std::unique_ptr<MeshAttachments> make_mesh_attachments(CoreMesh& mesh) { return std::make_unique<MeshTools>(mesh); }

namespace {

MeshTools& tools_of(CoreMesh& mesh) {
    if (!mesh.attachments) mesh.attachments = make_mesh_attachments(mesh);
    auto* tools = dynamic_cast<MeshTools*>(mesh.attachments.get());
    if (!tools) exec_error("The mesh's Element and Finder have been replaced");
    return *tools;
}

}  // namespace

Element& CoreMesh::scratch_element() { return tools_of(*this).element; }

Finder& CoreMesh::finder() { return tools_of(*this).finder; }
