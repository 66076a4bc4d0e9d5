// PlotBase: the plot mesh of a plane cut through a 3D problem. The tetrahedra the plane
// passes through are copied into a 3D working mesh, trimmed to the window, and every
// one of them is cut into one or two flat triangles. The triangles keep the physical
// point of each node (REFPOS) and their tetrahedron (REFCELL), and are then projected
// into the plane's own axes, so that the 2D plot path draws and integrates them.
#include <algorithm>
#include <array>
#include <cmath>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "language/expressions/tree.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kCheckInterval = 4096;
constexpr int kWindowCount = 20;        // cells a zoomed cut keeps at least
constexpr double kSnapFraction = 0.001; // nodes this close (times h) move onto the plane
constexpr int kDefaultPoints = 101;
constexpr double kSplitBulge = 0.05;    // the SPLITBULGE default, without a run

// Node class bits of the cut selection.
constexpr uint8_t kAbove = 1, kBelow = 2, kInWindow = 4, kInsideX = 8, kInsideY = 16;


void checkpoint(PDEData* run, int i) {
    if (run && i % kCheckInterval == 0) run->checkpoint();
}

bool live_cell(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

void clear_marks(BitVector& marks, int count) {
    marks.resize(count, count);
    marks.clear_all();
}

// The domain's merging tolerance; without a domain, a billionth of the nodes' extent.
double merge_tolerance(const CoreMesh& mesh) {
    if (mesh.domain && mesh.domain->bounds.fuzz > 0) return mesh.domain->bounds.fuzz;
    DRect3 box;
    box.reset();
    for (int n = 1; n <= mesh.nnodes; ++n) box.add_point(mesh.pos[n]);
    const double span = std::max({box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0, 0.0});
    return 1e-9 * span;
}

// The window grown to twice its width and height about its centre.
void grow_window(DRect2& box) {
    const double wx = 0.5 * (box.x1 - box.x0), wy = 0.5 * (box.y1 - box.y0);
    box = {box.x0 - wx, box.y0 - wy, box.x1 + wx, box.y1 + wy};
}

bool holds(const DRect2& outer, const DRect2& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
}

bool listed(const NVector& list, int value) { return list.length() == 0 || list.find(value) > 0; }

// A cell made live or dead, the mesh's count of dead cells kept.
void set_live(CoreMesh& mesh, int c, bool live) {
    const bool was = live_cell(mesh, c);
    if (live == was) return;
    if (live) {
        mesh.cellflags[c] |= CellFlag::LIVE;
        --mesh.deadcells;
    } else {
        mesh.cellflags[c] &= static_cast<uint16_t>(~CellFlag::LIVE);
        ++mesh.deadcells;
    }
}

double diagonal(const DRect3& b) {
    const double dx = b.x1 - b.x0, dy = b.y1 - b.y0, dz = b.z1 - b.z0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// The box of the projections of every node into the plot plane.
DRect2 PlotBase::projected_extent(const CoreMesh& mesh) const {
    DRect2 box;
    box.reset();
    for (int n = 1; n <= mesh.nnodes; ++n) {
        DPoint2 q;
        project(q, mesh.pos[n]);
        box.add_point(q);
    }
    return box;
}

// ---- the plane ----

void PlotBase::infer_cutplane(Evaluator& e) {
    TRACE_OWNED("PlotBase::infer_cutplane", thread);
    std::fill(pcoef, pcoef + 5, 0.0);
    const Tree* normal = cutplanenormal;
    double a = normal ? e.eval_root_p2(normal->left, {0, 0}) : 0;
    double b = normal ? e.eval_root_p2(normal->right, {0, 0}) : 0;
    double c = normal ? e.eval_root_p2(normal->extra, {0, 0}) : 0;
    double d = e.eval_root_p2(cutplanetree, {0, 0});
    const double g = std::sqrt(a * a + b * b + c * c);
    if (g == 0) tree_parse_error(cutplanetree, "ZERO GRADIENT");
    a /= g, b /= g, c /= g, d /= g;
    cutplane.N = {a, b, c};
    cutplane.D0 = -d;
    cutplane.valid = 1;
    DPoint3 u;
    if (std::fabs(a) >= std::fabs(b) && std::fabs(a) >= std::fabs(c)) {
        normaltag = 1;
        u = {-b * a, 1 - b * b, -b * c};
    } else {
        if (std::fabs(b) > std::fabs(c)) {
            a = -a, b = -b, c = -c, d = -d;
            normaltag = 2;
        } else {
            normaltag = 3;
        }
        u = {1 - a * a, -a * b, -a * c};
    }
    const double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    u = {u.x / ul, u.y / ul, u.z / ul};
    pcoef[1] = a, pcoef[2] = b, pcoef[3] = c, pcoef[4] = d;
    const DPoint3 n{a, b, c};
    const DPoint3 v{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
    pmatrix[1] = u.x, pmatrix[2] = u.y, pmatrix[3] = u.z;
    pmatrix[4] = v.x, pmatrix[5] = v.y, pmatrix[6] = v.z;
    // Back projection: the point u X + v Y of plot coordinates (X, Y); the rows (n, u, v)
    // are orthonormal, so their determinant is 1 up to its sign.
    const double det = n.x * (u.y * v.z - u.z * v.y) - n.y * (u.x * v.z - u.z * v.x) + n.z * (u.x * v.y - u.y * v.x);
    const DPoint3 w{v.y * n.z - v.z * n.y, v.z * n.x - v.x * n.z, v.x * n.y - v.y * n.x};
    bmatrix[1] = w.x / det, bmatrix[3] = w.y / det, bmatrix[5] = w.z / det;
    bmatrix[2] = v.x / det, bmatrix[4] = v.y / det, bmatrix[6] = v.z / det;
}

// ---- the cut plot mesh ----

void PlotBase::pmesh_from_cut(CompMesh& mesh, Evaluator& e) {
    TRACE_OWNED("PlotBase::pmesh_from_cut", thread);
    map_3dcut_cells(mesh, e);
    StageOwner<PlotMesh> work = copy_pmesh(mesh, false);
    if (work->nnodes == 0) return;
    Finder::build_finder(work->finder(), *work, "pmesh_from_cut");
    // Curved cells are split until their legs bow out little, and become straight pieces
    // whose new nodes lie on their curved geometry; the cut is then taken from the
    // corners, the flat mesh is refined to the plot's resolution below, and every node
    // keeps its point in its computational cell. (Straight cells are cut as they are:
    // their pieces would only trim a zoomed window on smaller cells and snap more
    // nodes onto the plane.)
    refine_3d_plotmesh(*work, e, 0, pdelink ? pdelink->splitbulge : kSplitBulge);
    if (work->curved) work->linearize(gridplot ? *mesh.xbasis : *mesh.ubasis);
    trim_3d_plotmesh(*work, e);
    if (npointx < 2) npointx = kDefaultPoints;
    const double h = diagonal(meshbox) / (npointx - 1);
    flatten_3dcut(*work, h);
    if (!gridplot && !vectors) {
        const int before = pmesh->nnodes;
        refine_2d_plotmesh(*pmesh, h);
        for (int n = before + 1; n <= pmesh->nnodes; ++n) unproject(pmesh->REFPOS[n], {pmesh->pos[n].x, pmesh->pos[n].y});
    }
    if (splittable) pmesh->replicate2(refmesh);
    if (pdelink) pdelink->checkpoint();
}

void PlotBase::map_3dcut_cells(CompMesh& mesh, Evaluator& e) {
    TRACE_OWNED("PlotBase::map_3dcut_cells", thread);
    const double tol = merge_tolerance(mesh);
    clear_marks(nodemarks, mesh.nnodes);
    clear_marks(cellmarks, mesh.ncells);
    clear_marks(sidemarks, mesh.nsides);
    clear_marks(legmarks, mesh.nlegs);
    std::vector<uint8_t> classes(static_cast<size_t>(mesh.nnodes) + 1, 0);
    DRect2 window = keepbox;
    const DRect2 whole = projected_extent(mesh);
    const int wanted = std::min(kWindowCount, mesh.ncells);
    for (;;) {
        nodemarks.clear_all();
        cellmarks.clear_all();
        sidemarks.clear_all();
        legmarks.clear_all();
        for (int n = 1; n <= mesh.nnodes; ++n) {
            checkpoint(pdelink, n);
            if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
            const double w = cutplane.distance(mesh.pos[n]);
            uint8_t bits = 0;
            if (w > -tol) bits |= kAbove;
            if (w < tol) bits |= kBelow;
            if (zoomed) {
                DPoint2 q;
                project(q, mesh.pos[n]);
                if (gridplot && plotlink && mesh.nodecells[n].length() > 0) {
                    const DPoint3 g = gridmap({q.x, q.y, 0}, mesh.nodecells[n][1], plotlink->function_forms, e);
                    q = {g.x, g.y};
                }
                if (window.contains({q.x, q.y, 0})) bits |= kInWindow;
                if (window.x0 < q.x && q.x < window.x1) bits |= kInsideX;
                if (window.y0 < q.y && q.y < window.y1) bits |= kInsideY;
            } else {
                bits |= kInWindow;
            }
            classes[n] = bits;
        }
        meshbox.reset();
        int count = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live_cell(mesh, c)) continue;
            const int region = mesh.cellreg[c] & 0xffff;
            if (mesh.domain && (OnRegion.length() > 0 || OnLayer.length() > 0)) {
                if (region < 1 || region > mesh.domain->regions.count()) continue;
                const auto& record = mesh.domain->regions[region];
                if (!listed(OnRegion, record.base) || !listed(OnLayer, record.layer)) continue;
            }
            int above = 0, below = 0;
            uint8_t all = 0;
            bool inside = !zoomed;
            for (int k = 1; k <= 4; ++k) {
                const uint8_t bits = classes[mesh.nodix(c, k)];
                above += (bits & kAbove) != 0;
                below += (bits & kBelow) != 0;
                all |= bits;
                inside = inside || (bits & kInWindow);
            }
            const bool spans = (all & kInsideX) && (all & kInsideY);
            if (above == 0 || below == 0 || !(spans || inside)) continue;
            ++count;
            cellmarks.set(c);
            for (int k = 1; k <= 4; ++k) {
                const int n = mesh.nodix(c, k);
                nodemarks.set(n);
                meshbox.add_point(mesh.pos[n]);
                if (mesh.validsides && mesh.sidix(c, k) > 0) sidemarks.set(mesh.sidix(c, k));
            }
            if (mesh.validlegs)
                for (int k = 1; k <= 6; ++k)
                    if (mesh.legix(c, k) > 0) legmarks.set(mesh.legix(c, k));
        }
        // A window holding the whole projected mesh can select nothing more.
        if (!zoomed || count >= wanted || holds(window, whole)) break;
        grow_window(window);
    }
    if (pdelink) pdelink->checkpoint();
}

void PlotBase::trim_3d_plotmesh(PlotMesh& mesh, Evaluator& e) {
    TRACE_OWNED("PlotBase::trim_3d_plotmesh", thread);
    const double tol = merge_tolerance(mesh);
    DRect2 window = keepbox;
    const DRect2 whole = projected_extent(mesh);
    const int wanted = std::min(kWindowCount, mesh.ncells);
    for (;;) {
        int count = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            checkpoint(pdelink, c);
            bool live = false;
            if (onsurface < 1) {
                bool above = false, below = false;
                for (int k = 1; k <= 4; ++k) {
                    const double w = cutplane.distance(mesh.pos[mesh.nodix(c, k)]);
                    above = above || w > -tol;
                    below = below || w < tol;
                }
                live = above && below;
            } else if (mesh.validsides) {
                for (int k = 1; k <= 4 && !live; ++k) {
                    const int s = mesh.sidix(c, k);
                    live = s > 0 && plotfaces.find(mesh.sbdid[s]) > 0;
                }
            }
            if (live && zoomed) {
                bool seen = false;
                for (int k = 1; k <= 4 && !seen; ++k) {
                    DPoint2 q;
                    project(q, mesh.pos[mesh.nodix(c, k)]);
                    if (gridplot && plotlink) {
                        const DPoint3 g = gridmap({q.x, q.y, 0}, mesh.REFCELL[c], plotlink->function_forms, e);
                        q = {g.x, g.y};
                    }
                    seen = window.contains({q.x, q.y, 0});
                }
                live = seen;
            }
            set_live(mesh, c, live);
            count += live;
        }
        if (!zoomed || count >= wanted || holds(window, whole)) break;
        grow_window(window);
    }
    revive_cell_entities(mesh);
}

// Every node, side and leg dead, then those of the live cells live again; compressed.
void PlotBase::revive_cell_entities(PlotMesh& mesh) {
    for (int n = 1; n <= mesh.nnodes; ++n)
        if (mesh.nodeflags[n] & NodeFlag::LIVE) mesh.delete_node(n);
    for (int s = 1; s <= mesh.nsides; ++s) mesh.sideflags[s] &= static_cast<uint8_t>(~SideFlag::LIVE);
    for (int l = 1; l <= mesh.nlegs; ++l) mesh.legflags[l] &= static_cast<uint8_t>(~LegFlag::LIVE);
    mesh.deadsides = mesh.nsides;
    mesh.deadlegs = mesh.nlegs;
    for (int c = 1; c <= mesh.ncells; ++c) {
        checkpoint(pdelink, c);
        if (!live_cell(mesh, c)) continue;
        for (int k = 1; k <= 4; ++k) {
            const int n = mesh.nodix(c, k);
            if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) {
                mesh.nodeflags[n] |= NodeFlag::LIVE;
                --mesh.deadnodes;
            }
            const int s = mesh.validsides ? mesh.sidix(c, k) : 0;
            if (s > 0 && !(mesh.sideflags[s] & SideFlag::LIVE)) {
                mesh.sideflags[s] |= SideFlag::LIVE;
                --mesh.deadsides;
            }
        }
        if (mesh.validlegs)
            for (int k = 1; k <= 6; ++k) {
                const int l = mesh.legix(c, k);
                if (l > 0 && !(mesh.legflags[l] & LegFlag::LIVE)) {
                    mesh.legflags[l] |= LegFlag::LIVE;
                    --mesh.deadlegs;
                }
            }
    }
    mesh.mesh_compress(0, false);
}

// ---- flattening ----

namespace {

double distance(const DPoint3& a, const DPoint3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

int bit_count(int mask) { return __builtin_popcount(static_cast<unsigned>(mask)); }

// The local vertex of a tetrahedron missing from a three-vertex mask.
int missing_vertex(int mask) {
    for (int k = 1; k <= 4; ++k)
        if (!(mask & (1 << (k - 1)))) return k;
    return 0;
}

}  // namespace

// The boundary id of the working cell's face k, 0 without sides.
static int face_id(const PlotMesh& work, int cell, int k) {
    if (!work.validsides || k < 1) return 0;
    const int s = work.sidix(cell, k);
    return s > 0 ? work.sbdid[s] : 0;
}

// The empty flat plot mesh of a cut or a surface, with the work mesh's domain counts;
// it becomes the plot's mesh.
PlotMesh& PlotBase::start_flat_mesh(const PlotMesh& work) {
    pmesh = make_stage<PlotMesh>(work.context, 2, work.domain);
    PlotMesh& plot = *pmesh;
    plot.thread = thread;
    plot.validsides = true;
    plot.source_mesh = refmesh;
    plot.coordinate_count = 3;
    if (work.domain) {
        plot.region_count = work.domain->regions.count();
        plot.material_count = work.domain->nmaterials;
    }
    return plot;
}

PlotMesh& PlotBase::flatten_3dcut(PlotMesh& work, double h) {
    TRACE_OWNED("PlotBase::flatten_3dcut", thread);
    const double tol = merge_tolerance(work);
    snap_to_plane(work, h);
    PlotMesh& plot = start_flat_mesh(work);
    plot.more_nodes(0, work.nnodes);
    plot.more_cells(0, work.ncells);
    plot.more_sides(0, work.ncells);
    for (int c = 1; c <= work.ncells; ++c) {
        checkpoint(pdelink, c);
        if (live_cell(work, c)) cut_cell(work, c, tol);
    }
    for (int n = 1; n <= plot.nnodes; ++n) {
        checkpoint(pdelink, n);
        plot.REFPOS[n] = plot.pos[n];
        DPoint2 q;
        project(q, plot.REFPOS[n]);
        plot.pos[n] = {q.x, q.y, 0};
    }
    plot.resolve_nabors2();
    mark_flat_boundaries(plot);
    return plot;
}

// cutdist of every working node; nodes closer than 0.001 h move onto the plane.
void PlotBase::snap_to_plane(PlotMesh& work, double h) {
    cutdist.resize(work.nnodes, work.nnodes);
    for (int n = 1; n <= work.nnodes; ++n) {
        cutdist[n] = cutplane.distance(work.pos[n]);
        if (std::fabs(cutdist[n]) < kSnapFraction * h) {
            DPoint3 on;
            cutplane.project(on, work.pos[n]);
            work.pos[n] = on;
            cutdist[n] = 0;
        }
    }
}

// The triangles of one working cell cut by the plane.
void PlotBase::cut_cell(PlotMesh& work, int c, double tol) {
    PlotMesh& plot = *pmesh;
    int vertex[5], above[5], below[5], on[5];
    int na = 0, nb = 0, no = 0;
    for (int k = 1; k <= 4; ++k) {
        vertex[k] = work.nodix(c, k);
        const double d = cutdist[vertex[k]];
        if (d > tol)
            above[++na] = k;
        else if (d < -tol)
            below[++nb] = k;
        else
            on[++no] = k;
    }
    const int region = work.cellreg[c];
    auto at_vertex = [&](int k) {
        DPoint3 p;
        cutplane.project(p, work.pos[vertex[k]]);
        const int before = plot.nnodes;
        const int made = plot.make_node(p, 0, tol);
        if (made > before) {
            plot.nodekind[made] = work.nodekind[vertex[k]];
            plot.nbdid[made] = work.nbdid[vertex[k]];
        }
        return CutNode{made, 1 << (k - 1)};
    };
    auto crossing = [&](int p, int q) {
        const double dp = cutdist[vertex[p]], dq = cutdist[vertex[q]];
        const double t = std::fabs(dp) / std::fabs(dp - dq);
        const DPoint3& a = work.pos[vertex[p]];
        const DPoint3& b = work.pos[vertex[q]];
        const DPoint3 x{a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t, a.z * (1 - t) + b.z * t};
        const int before = plot.nnodes;
        const int made = plot.make_node(x, 0, tol);
        if (made > before) plot.nbdid[made] = region;   // a node met again keeps its own id
        return CutNode{made, (1 << (p - 1)) | (1 << (q - 1))};
    };
    // The crossing of an edge from the lone vertex, the other end itself when it is on.
    auto lone_edge = [&](int lone, int other) {
        const double d = cutdist[vertex[other]];
        return (d <= tol && d >= -tol) ? at_vertex(other) : crossing(lone, other);
    };
    if (no >= 3) {
        const int w = no == 4 ? on[4] : (na ? above[1] : below[1]);
        add_cut_triangle(work, c, {at_vertex(on[1]), at_vertex(on[2]), at_vertex(on[3])}, w);
    } else if (no == 2 && na == 1 && nb == 1) {
        add_cut_triangle(work, c, {at_vertex(on[1]), at_vertex(on[2]), crossing(above[1], below[1])}, 0);
    } else if (na == 1 && nb + no == 3 && nb > 0) {
        const int lone = above[1];
        int rest[3], r = 0;
        for (int k = 1; k <= 4; ++k)
            if (k != lone) rest[r++] = k;
        add_cut_triangle(work, c, {lone_edge(lone, rest[0]), lone_edge(lone, rest[1]), lone_edge(lone, rest[2])}, 0);
    } else if (nb == 1 && na + no == 3 && na > 0) {
        const int lone = below[1];
        int rest[3], r = 0;
        for (int k = 1; k <= 4; ++k)
            if (k != lone) rest[r++] = k;
        add_cut_triangle(work, c, {lone_edge(lone, rest[0]), lone_edge(lone, rest[1]), lone_edge(lone, rest[2])}, 0);
    } else if (na == 2 && nb == 2) {
        const CutNode p1 = crossing(above[1], below[1]), p2 = crossing(above[1], below[2]);
        const CutNode p3 = crossing(above[2], below[1]), p4 = crossing(above[2], below[2]);
        const double d23 = distance(plot.pos[p2.node], plot.pos[p3.node]);
        const double d14 = distance(plot.pos[p1.node], plot.pos[p4.node]);
        if (d23 > d14) {
            add_cut_triangle(work, c, {p1, p2, p4}, 0);
            add_cut_triangle(work, c, {p1, p4, p3}, 0);
        } else {
            add_cut_triangle(work, c, {p1, p2, p3}, 0);
            add_cut_triangle(work, c, {p2, p4, p3}, 0);
        }
    }
    // Otherwise the plane only touches the cell.
}

// One cut triangle of working cell c and the boundary ids of its sides; w is the
// vertex off the plane of a cell with a face in the plane (0 for a true cut).
void PlotBase::add_cut_triangle(PlotMesh& work, int c, const std::array<CutNode, 3>& nodes, int w) {
    PlotMesh& plot = *pmesh;
    const int made = flat_cell(plot, nodes[0].node, nodes[1].node, nodes[2].node, work.cellreg[c]);
    if (made == 0) return;
    const int cell = std::abs(made);
    plot.REFCELL[cell] = work.REFCELL[c];
    plot.cellmat[cell] = work.cellmat[c];
    // Side k is opposite node k; a reversed triangle holds nodes (0, 2, 1).
    for (int k = 0; k < 3; ++k) {
        const CutNode& p = nodes[(k + 1) % 3];
        const CutNode& q = nodes[(k + 2) % 3];
        const int id = cut_side_id(work, c, p, q, w);
        int local = k + 1;
        if (made < 0 && local > 1) local = 5 - local;
        const int s = plot.sidix(cell, local);
        if (s > 0 && id > 0 && plot.sbdid[s] == 0) plot.sbdid[s] = id;
    }
}

// The boundary id of the cut side (p, q) of working cell c; w is the off-plane vertex
// of a cell with a face in the plane.
int PlotBase::cut_side_id(const PlotMesh& work, int c, const CutNode& p, const CutNode& q, int w) const {
    const int both = p.support | q.support;
    if (bit_count(both) == 3) return face_id(work, c, missing_vertex(both));
    if (bit_count(both) != 2) return 0;
    const PlotMesh& plot = *pmesh;
    const Domain* domain = work.domain;
    const int a = p.node, b = q.node;
    if (w > 0) {
        // The face through the side and w is the one opposite the triangle's third vertex.
        const int third_vertex = missing_vertex(both | (1 << (w - 1)));
        if (const int id = face_id(work, c, third_vertex)) return id;
        if (!domain) return 0;
        if (const int edge = domain->shared_edge(plot.nodekind[a], plot.nbdid[a], plot.nodekind[b], plot.nbdid[b]))
            return edge;
        const int face = domain->shared_face(plot.nodekind[a], plot.nbdid[a], plot.nodekind[b], plot.nbdid[b]);
        return face == face_id(work, c, w) ? 0 : face;
    }
    return domain ? domain->shared_face(plot.nodekind[a], plot.nbdid[a], plot.nodekind[b], plot.nbdid[b]) : 0;
}

int PlotBase::flat_cell(PlotMesh& plot, int a, int b, int c, int region) {
    if (a == b || b == c || a == c) return 0;
    Plane through;
    through.from_points(plot.pos[a], plot.pos[b], plot.pos[c]);
    const DPoint3& n = cutplane.N;
    const bool reversed = through.N.x * n.x + through.N.y * n.y + through.N.z * n.z < 0;
    if (reversed) std::swap(b, c);
    const LVector& cells = plot.nodecells[a];
    for (int i = 1; i <= cells.length(); ++i) {
        const int d = cells[i];
        int found = 0;
        for (int k = 1; k <= 3; ++k) {
            const int v = plot.nodix(d, k);
            found += v == a || v == b || v == c;
        }
        if (found == 3) return 0;
    }
    const int cell = plot.new_cell(region);
    plot.nodix(cell, 1) = a;
    plot.nodix(cell, 2) = b;
    plot.nodix(cell, 3) = c;
    const int corners[3] = {a, b, c};
    for (int k = 1; k <= 3; ++k) {
        const int p = corners[k % 3], q = corners[(k + 1) % 3];
        plot.sidix(cell, k) = flat_side(plot, cell, p, q);
    }
    for (int v : corners) {
        plot.new_nodecell(v, cell);
        plot.REFPOS[v] = plot.pos[v];
    }
    return reversed ? -cell : cell;
}

// The side (p, q) of a new flat cell: that of an earlier cell holding both nodes, which
// gains the new cell as its second, or a new side.
int PlotBase::flat_side(PlotMesh& plot, int cell, int p, int q) {
    const LVector& cells = plot.nodecells[p];
    for (int i = 1; i <= cells.length(); ++i) {
        const int d = cells[i];
        for (int k = 1; k <= 3; ++k) {
            const int s = plot.sidix(d, k);
            const int x = plot.nodix(d, k % 3 + 1), y = plot.nodix(d, (k + 1) % 3 + 1);
            if (s > 0 && ((x == p && y == q) || (x == q && y == p))) {
                if (plot.sidecells(s, 2) == 0) plot.sidecells(s, 2) = cell;
                return s;
            }
        }
    }
    return plot.new_side(cell, 0);
}

// Sides on domain entities become boundaries (id 1); inside one material they are
// features (id 2) drawn only with FEATUREPLOT, else plain sides (id 0).
void PlotBase::mark_flat_boundaries(PlotMesh& plot) {
    const int grey = pdelink ? pdelink->feature_plot : 255;
    for (int c = 1; c <= plot.ncells; ++c) {
        if (!live_cell(plot, c)) continue;
        for (int k = 1; k <= 3; ++k) {
            const int s = plot.sidix(c, k);
            if (s <= 0 || plot.sbdid[s] < 1) continue;
            plot.sbdid[s] = 1;
            const int d = plot.nabor(c, k);
            if (d > 0 && plot.cellmat[d] == plot.cellmat[c]) plot.sbdid[s] = grey != 255 ? 2 : 0;
        }
    }
}

// ---- surface plot meshes ----

void PlotBase::pmesh_from_surface(CompMesh& mesh, Evaluator& e) {
    TRACE_OWNED("PlotBase::pmesh_from_surface", thread);
    map_3dsurface_cells(mesh);
    StageOwner<PlotMesh> work = copy_pmesh(mesh, false);
    if (work->nnodes == 0) return;
    if (npointx < 2) npointx = kDefaultPoints;
    const double h = diagonal(meshbox) / (npointx - 1);
    trim_3d_plotmesh(*work, e);
    flatten_3dsurface(*work);
    // The faces are taken at their corners; the flat mesh is refined to the plot's
    // resolution, new nodes on the straight faces of their cells.
    if (!gridplot && !vectors) {
        const int before = pmesh->nnodes;
        refine_2d_plotmesh(*pmesh, h * mesh.order);
        lift_to_surface(mesh, before);
    }
    if (pdelink) pdelink->checkpoint();
}

// REFPOS of the plot nodes above number first: the point of the surface face of their
// cell's computational cell above their plot position.
void PlotBase::lift_to_surface(const CompMesh& mesh, int first) {
    static constexpr int kFace[5][3] = {{0, 0, 0}, {2, 4, 3}, {1, 3, 4}, {1, 4, 2}, {1, 2, 3}};
    PlotMesh& plot = *pmesh;
    for (int i = 1; i <= plot.ncells; ++i) {
        if (!live_cell(plot, i)) continue;
        const int c = plot.REFCELL[i];
        int face = 0;
        for (int k = 1; k <= 4; ++k) {
            const int s = mesh.sidix(c, k);
            if (s > 0 && plotfaces.find(mesh.sbdid[s]) > 0) face = k;
        }
        if (face == 0) continue;
        Plane plane;
        plane.from_points(mesh.pos[mesh.nodix(c, kFace[face][0])], mesh.pos[mesh.nodix(c, kFace[face][1])],
                          mesh.pos[mesh.nodix(c, kFace[face][2])]);
        for (int k = 1; k <= 3; ++k) {
            const int n = plot.nodix(i, k);
            if (n <= first) continue;
            const DPoint3& p = plot.pos[n];
            const double z = plane.N.z != 0 ? (plane.D0 - plane.N.x * p.x - plane.N.y * p.y) / plane.N.z : 0;
            plot.REFPOS[n] = {p.x, p.y, z};
        }
    }
}

void PlotBase::map_3dsurface_cells(CompMesh& mesh) {
    TRACE_OWNED("PlotBase::map_3dsurface_cells", thread);
    clear_marks(nodemarks, mesh.nnodes);
    clear_marks(cellmarks, mesh.ncells);
    clear_marks(sidemarks, mesh.nsides);
    clear_marks(legmarks, mesh.nlegs);
    plotfaces.resize(0);
    plotregions.resize(0);
    if (!mesh.domain || !mesh.validsides) return;
    const Domain& domain = *mesh.domain;
    auto region_void = [&](int r) {
        return r >= 1 && r <= domain.regions.count() && (domain.regions[r].inactive || domain.regions[r].kind == voidreg);
    };
    auto region_layer = [&](int r) { return r >= 1 && r <= domain.regions.count() ? domain.regions[r].layer : 0; };
    for (int f = 1; f <= domain.faces.count(); ++f) {
        const Face& face = domain.faces[f];
        if (face.shape != face_patch || face.layer != onsurface) continue;
        if (OnRegion.length() > 0 && OnRegion.find(face.base) <= 0) continue;
        plotfaces.push(f);
        if (OnLayer.length() == 0) {
            const int larger = std::max(face.lreg, face.rreg), smaller = std::min(face.lreg, face.rreg);
            const int chosen = region_void(larger) ? smaller : larger;
            if (chosen > 0) plotregions.push(chosen);
        } else {
            for (int r : {face.lreg, face.rreg})
                if (r > 0 && OnLayer.find(region_layer(r)) > 0) plotregions.push(r);
        }
    }
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!live_cell(mesh, c) || plotregions.find(mesh.cellreg[c] & 0xffff) <= 0) continue;
        // Each face on the surface is tested on its own: a face outside the window does
        // not hide another face of the same cell that lies in it.
        for (int k = 1; k <= 4; ++k) {
            const int s = mesh.sidix(c, k);
            if (s <= 0 || plotfaces.find(mesh.sbdid[s]) <= 0) continue;
            if (zoomed && !face_in_window(mesh, c, k)) continue;
            cellmarks.set(c);
        }
    }
    meshbox.reset();
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!cellmarks.test(c)) continue;
        for (int k = 1; k <= 4; ++k) {
            const int n = mesh.nodix(c, k);
            nodemarks.set(n);
            meshbox.add_point(mesh.pos[n]);
            if (mesh.sidix(c, k) > 0) sidemarks.set(mesh.sidix(c, k));
        }
        if (mesh.validlegs)
            for (int k = 1; k <= 6; ++k)
                if (mesh.legix(c, k) > 0) legmarks.set(mesh.legix(c, k));
    }
    if (pdelink) pdelink->checkpoint();
}

// Whether a vertex of face k of cell c (the face opposite vertex k) lies in keepbox.
bool PlotBase::face_in_window(const CoreMesh& mesh, int c, int k) const {
    for (int j = 1; j <= 4; ++j)
        if (j != k && keepbox.contains(mesh.pos[mesh.nodix(c, j)])) return true;
    return false;
}

PlotMesh& PlotBase::flatten_3dsurface(PlotMesh& work) {
    TRACE_OWNED("PlotBase::flatten_3dsurface", thread);
    PlotMesh& plot = start_flat_mesh(work);
    std::vector<int> made(static_cast<size_t>(work.nnodes) + 1, 0);
    auto node_of = [&](int n) {
        if (made[n] == 0) {
            made[n] = plot.new_node(work.pos[n], work.nbdid[n]);
            plot.nodekind[made[n]] = work.nodekind[n];
        }
        return made[n];
    };
    static constexpr int kFace[5][3] = {{0, 0, 0}, {2, 4, 3}, {1, 3, 4}, {1, 4, 2}, {1, 2, 3}};
    for (int c = 1; c <= work.ncells; ++c) {
        checkpoint(pdelink, c);
        if (!live_cell(work, c) || !work.validsides) continue;
        for (int k = 1; k <= 4; ++k) {
            const int s = work.sidix(c, k);
            if (s <= 0 || plotfaces.find(work.sbdid[s]) <= 0) continue;
            int p = node_of(work.nodix(c, kFace[k][0]));
            int q = node_of(work.nodix(c, kFace[k][1]));
            int r = node_of(work.nodix(c, kFace[k][2]));
            // Seen from above, counter-clockwise.
            const DPoint3 &a = plot.pos[p], &b = plot.pos[q], &d = plot.pos[r];
            if ((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x) < 0) std::swap(q, r);
            const int cell = flat_cell(plot, p, q, r, work.cellreg[c]);
            if (cell == 0) continue;
            const int e = std::abs(cell);
            plot.REFCELL[e] = work.REFCELL[c];
            plot.cellmat[e] = work.cellmat[c];
            for (int j = 1; j <= 3; ++j) {
                const int side = plot.sidix(e, j);
                const int u = plot.nodix(e, j % 3 + 1), v = plot.nodix(e, (j + 1) % 3 + 1);
                if (side > 0 && plot.sbdid[side] == 0 && work.domain)
                    plot.sbdid[side] = work.domain->shared_edge(plot.nodekind[u], plot.nbdid[u], plot.nodekind[v],
                                                               plot.nbdid[v]);
            }
        }
    }
    for (int n = 1; n <= plot.nnodes; ++n) {
        plot.REFPOS[n] = plot.pos[n];
        plot.pos[n].z = 0;
    }
    plot.resolve_nabors2();
    mark_flat_boundaries(plot);
    if (splittable) plot.replicate2(refmesh);
    return plot;
}
