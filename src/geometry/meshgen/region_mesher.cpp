// NodeFront2d: the region driver. Each ordinary region's border (the node lists of its
// edges) becomes a front of directed segments with the region on their left; a node the
// border passes more than once (a pinch joint, or a FEATURE line meeting the border or
// other lines) is split into one front copy per pass, and the front is grown to closure.
// Then the fixed points that no front linked are inserted into the cells that hold them,
// and the finished mesh is checked for unlinked and duplicate nodes. The relaxation that
// the callers run afterwards is here too.
#include <algorithm>
#include <cmath>
#include <string>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/plane_front.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {

constexpr double kCopyOffset = 1e-9;        // a pinch copy's move, of its wedge's chord
constexpr int kPullLimit = 100;             // tries at pulling a gradient point inwards
constexpr double kOnSide = 1e-3;            // a fixed point this close to a side splits it
constexpr double kInside = -1e-6;           // a fixed point's cell: its smallest coordinate above this
constexpr double kDuplicate = 1e-6;         // of the mean link length
constexpr int kRelaxRounds = 5;
constexpr double kRelaxTolerance = 0.01;
constexpr int kCheckAll = 319;              // the full check: links, measures, sides
constexpr int kTraceDepth = 10;

DPoint3 unit_or_zero(const DPoint3& v) {
    double length = norm(v);
    return length > 0 ? scaled(v, 1 / length) : v;
}

void write_trace(FILE* file, int thread) {
    ThreadContext* here = find_thread_context(thread);
    if (file && here && here->trace) here->trace->print_chain(file, kTraceDepth);
}

bool live_edge(const Edge& edge) { return (edge.flags & edge_alive) != 0; }

}  // namespace

// ---- border activation ----

void NodeFront2d::activate(int a, int b, int tag, double tolerance) {
    FrontMesh& f = *front;
    int ends[2] = {a, b};
    int nodes[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        int m = ends[k];
        int n = f.make_node(mesh->pos[m], 0, tolerance);
        node_resize();
        f.parent[n] = m;
        f.nodekind[n] = mesh->nodekind[m];
        f.nbdid[n] = mesh->nbdid[m];
        if (f.scaled) f.nodescale[n] = mesh->scaled ? mesh->nodescale[m] : 0;
        nodes[k] = n;
    }
    int s = f.new_cell(tag);
    f.nodix(s, 1) = nodes[0];
    f.nodix(s, 2) = nodes[1];
    nearcells[nodes[0]].push(s);
    if (nodes[1] != nodes[0]) nearcells[nodes[1]].push(s);
}

// ---- pinch nodes ----

bool NodeFront2d::bifurcate(Evaluator& evaluator) {
    TRACE_OWNED("NodeFront2d::bifurcate", trace_owner);
    FrontMesh& f = *front;
    const int count = f.nnodes;
    for (int v = 1; v <= count; ++v) {
        LVector& segments = nearcells[v];
        int in = 0, out = 0;
        for (int s : segments) {
            in += f.nodix(s, 2) == v;
            out += f.nodix(s, 1) == v;
        }
        if (segments.length() == 0) continue;
        // Every pass of the border enters and leaves: other counts leave segments that
        // no front could follow.
        if (in != out || segments.length() % 2 != 0) {
            const DPoint3& x = mesh->pos[f.parent[v]];
            std::string message = format_text("Region %d Boundary is broken at (%g,%g,%g)", region, x.x, x.y, x.z);
            if (FILE* file = thread_error_file(trace_owner)) {
                std::fprintf(file, "%s\n", message.c_str());
                write_trace(file, trace_owner);
            }
            f.pause_quit(message.c_str(), 0);
            return false;
        }
        if (segments.length() == 2) {
            f.nodecells[v].assign(segments);
            segments.resize(0);
            continue;
        }
        if (!pair_segments(v, evaluator)) return false;
    }
    return true;
}

bool NodeFront2d::pair_segments(int v, Evaluator& evaluator) {
    FrontMesh& f = *front;
    bool first_pair = true;
    for (;;) {
        LVector& segments = nearcells[v];
        int t = 0;
        for (int s : segments)
            if (f.nodix(s, 2) == v) {
                t = s;
                break;
            }
        if (t == 0) return true;
        // The next pass leaves along the sharpest left turn from t; a segment straight
        // back to t's start is the other side of a slit. The start is a border node: the
        // pairing at the node before may have moved either segment onto a copy of it,
        // and the turning to a copy reads as running straight on.
        const int start = f.parent[f.nodix(t, 1)];
        int u = 0;
        double best = -1e300;
        for (int s : segments) {
            if (f.nodix(s, 1) != v || f.parent[f.nodix(s, 2)] == start) continue;
            double c = 0, sn = 0;
            legangle2(c, sn, v, t, s);
            double turning = sn >= 0 ? c : -(c + 2);
            if (turning > best) {
                best = turning;
                u = s;
            }
        }
        if (u == 0) {
            const DPoint3& x = mesh->pos[f.parent[v]];
            bool named = domain && region >= 1 && region <= domain->regions.count();
            const char* name = named ? domain->regions[region].name.c_str() : "";
            std::string message =
                format_text("Region %d %s\nBifurcation Failure at (%g,%g,%g)", region, name, x.x, x.y, x.z);
            if (FILE* file = thread_error_file(trace_owner)) {
                std::fprintf(file, "%s\n", message.c_str());
                write_trace(file, trace_owner);
            }
            f.pause_quit(message.c_str(), 0);
            return false;
        }
        int copy = v;
        if (!first_pair) {
            copy = f.new_node(mesh->pos[f.parent[v]], f.nbdid[v]);
            node_resize();
            f.nodekind[copy] = NodeKind::Edge;
            f.parent[copy] = f.parent[v];
            if (f.scaled) f.nodescale[copy] = f.nodescale[v];
        }
        // All copies of one border node are images of each other.
        f.pinch[v] = v;
        f.pinch[copy] = v;
        first_pair = false;
        if (f.nodix(t, 2) == v) f.nodix(t, 2) = copy;
        f.nodix(u, 1) = copy;
        nearcells[v].remove_value(t);
        nearcells[v].remove_value(u);
        f.nodecells[copy].resize(0);
        f.new_nodecells(copy, {t, u});
        offset_copy(copy, t, u, evaluator);
    }
}

void NodeFront2d::offset_copy(int v, int t, int u, Evaluator& evaluator) {
    FrontMesh& f = *front;
    const DPoint3& end_u = mesh->pos[f.parent[f.nodix(u, 2)]];
    const DPoint3& start_t = mesh->pos[f.parent[f.nodix(t, 1)]];
    DPoint3 normal = plane_normal;
    if (surface_grad) {
        DPoint3 at = f.pos[v];
        for (int k = 0; k < kPullLimit; ++k) {
            try {
                DPoint3 g;
                evaluator.eval_vec_root_p(g, surface_grad, at);
                normal = unit_or_zero(g);
                break;
            } catch (const RTException&) {
                // The gradient cannot be had here: try a point a little into the wedge.
                at = add(scaled(at, 0.99), scaled(add(end_u, start_t), 0.005));
            }
        }
    }
    f.pos[v] = add(f.pos[v], scaled(cross(normal, sub(end_u, start_t)), kCopyOffset));
}

// ---- the domain ----

bool NodeFront2d::meshgen(const char* label, int sheet, Evaluator& evaluator) {
    TRACE_OWNED("NodeFront2d::meshgen", trace_owner);
    if (!domain) exec_error("The region mesher needs a domain");
    surface_sheet = sheet;
    evaluator.attach_mesh(*mesh);
    const int regions = domain->regions.count();
    mesh->borders.Resize(regions, regions);
    borderedges.Resize(regions, regions);
    domain_size = domain->bounds.max_range;
    if (PDEData* job = run()) {
        job_window::node_status_start(*job, 2);
        std::string caption = sheet > 0 ? format_text("Surface %d Mesh", sheet) : std::string("Mesh Generation");
        job_window::progress_start(*job, caption.c_str(), 100, false);
    }
    estimate_area();
    for (int r = 1; r <= regions; ++r) {
        if (domain->regions[r].kind != includereg) continue;
        if (!mesh_region(r, label, sheet, evaluator)) {
            if (PDEData* job = run()) job->stop_code = std::max<int>(job->stop_code, stop_grids);
            return false;
        }
    }
    mesh->resolve_nabors2();
    check_nabors();
    if (PDEData* job = run(); job && job->stop_code > 0) return false;
    place_fixed_points();
    return check_links(sheet);
}

bool NodeFront2d::mesh_region(int r, const char* label, int sheet, Evaluator& evaluator) {
    start_region(r);
    collect_border(r);
    // A region that follows the surface below takes that surface's cells.
    if (sheet > 1 && (domain->bifurc_regions.find(r) > 0 || domain->merged_regions.find(r) > 0)) {
        align_sheet(sheet, r, evaluator);
        return true;
    }
    curvature_limiting = sheet > 0 && curves(r);
    activate_border(r);
    LDVector& border = mesh->borders[r];
    largest_border_scale = 0;
    for (int i = 1; i <= border.count(); ++i) {
        int m = border.first(i);
        if (m <= 0) continue;
        if (mesh->scaled) border.second(i) = mesh->nodescale[m];
        largest_border_scale = std::max(largest_border_scale, border.second(i));
    }
    if (largest_border_scale <= 0) largest_border_scale = 1e37;
    PDEData* job = run();
    if (bifurcate(evaluator)) {
        front->resolve_nabors1();
        mesh->bounding_box();
        if (!growfront2(label, r, evaluator)) return false;
        if (sheet == 0 && job && (job->stage < 2 || job->stagegrid) && (grid_debug_level() > 1 || pause_on_mesh())) {
            const BString& name = domain->regions[r].name;
            std::string message =
                name.length() > 0 ? format_text("Region %d\n%s", r, name.c_str()) : format_text("Region %d", r);
            mesh->pause_quit(message.c_str(), 1);
        }
    }
    return !(job && job->stop_code > 0);
}

void NodeFront2d::start_region(int r) {
    region = r;
    front->region = r;
    surface_fn = r <= domain->sheetreg.count() ? domain->sheetreg[r] : nullptr;
    surface_grad = r <= domain->gradsheet.count() ? domain->gradsheet[r] : nullptr;
    surface_curv = r <= domain->curvsheet.count() ? domain->curvsheet[r] : nullptr;
    // The curvature limit serves the surfaces of layered domains only (mesh_region).
    curvature_limiting = false;
    features.assign(domain->regions[r].spaces);
    mesh->borders[r].resize(0, mesh->borders[r].capacity());
    borderedges[r].resize(0);
    for (int i = 1; i <= nearcells.length(); ++i) nearcells[i].resize(0);
    fixed_points.resize(0);
    if (grid_debug_level() > 1)
        if (FILE* file = thread_error_file(trace_owner)) std::fputs("SHOW_REGION in MESHGEN\n", file);
}

void NodeFront2d::collect_border(int r) {
    LDVector& border = mesh->borders[r];
    for (int e = 1; e <= domain->edges.count(); ++e) {
        const Edge& edge = domain->edges[e];
        if (!live_edge(edge) || (edge.leftregion != r && edge.rightregion != r)) continue;
        borderedges[r].push(e);
        if (e > mesh->enodelist.length()) continue;
        for (int m : mesh->enodelist[e]) border.find_or_push(m, mesh->scaled ? mesh->nodescale[m] : 0);
    }
    // The region's own fixed points; the domain's list stays whole for the later
    // regions and for the insertion of the points no front reached.
    for (int m : domain->joint_nodes) {
        if (m < 1 || m > mesh->nnodes) continue;
        const DPoint3& x = mesh->pos[m];
        if (domain->find_region(x.x, x.y) != r) continue;
        border.find_or_push(m, mesh->scaled ? mesh->nodescale[m] : 0);
        fixed_points.push(m);
    }
}

void NodeFront2d::activate_border(int r) {
    const double tolerance = domain->bounds.fuzz > 0 ? domain->bounds.fuzz : 1e-9 * domain->bounds.max_range;
    for (int e = 1; e <= domain->edges.count() && e <= mesh->enodelist.length(); ++e) {
        const Edge& edge = domain->edges[e];
        if (!live_edge(edge)) continue;
        const LVector& nodes = mesh->enodelist[e];
        // The region on the left of the list's direction, or on its right: then the
        // segments run the other way. A FEATURE line inside the region is both.
        if (edge.leftregion == r)
            for (int i = 1; i < nodes.length(); ++i) activate(nodes[i], nodes[i + 1], e, tolerance);
        if (edge.rightregion == r)
            for (int i = nodes.length(); i > 1; --i) activate(nodes[i], nodes[i - 1], e, tolerance);
    }
}

// ---- fixed points ----

void NodeFront2d::place_fixed_points() {
    TRACE_OWNED("NodeFront2d::place_fixed_points", trace_owner);
    for (int m : domain->joint_nodes) {
        if (m < 1 || m > mesh->nnodes || mesh->nodecells[m].length() > 0) continue;
        mesh->nodeflags[m] &= static_cast<uint8_t>(~NodeFlag::LIVE);
        double best = -1e37;
        int holder = 0;
        double coordinates[3] = {};
        for (int c = 1; c <= mesh->ncells; ++c) {
            if (!(mesh->cellflags[c] & CellFlag::LIVE)) continue;
            double b[3];
            double smallest = mesh->cell_min_barycentric(c, mesh->pos[m], b);
            if (smallest > best) {
                best = smallest;
                holder = c;
                std::copy(b, b + 3, coordinates);
            }
        }
        if (holder == 0 || !(best > kInside)) raise_unlinked(m);
        insert_fixed_point(holder, m, coordinates);
        mesh->nodeflags[m] |= NodeFlag::LIVE;
    }
}

void NodeFront2d::insert_fixed_point(int c, int m, const double coordinates[3]) {
    int k = 1;
    for (int i = 2; i <= 3; ++i)
        if (coordinates[i - 1] < coordinates[k - 1]) k = i;
    // On a side (or nearly): a star split would leave a cell of no area there.
    if (coordinates[k - 1] < kOnSide)
        split_side_at(c, k, m);
    else
        mesh->split_at_node2(c, m);
}

// Cell c = (x, y, z) with side k opposite x (slots rotated so that k is slot 1) becomes
// (x, y, m) and (x, m, z); the cell d across the side, (y, w, z) seen from there,
// becomes (w, z, m) and (w, m, y). Node lists and neighbour links only, as the front
// leaves them.
void NodeFront2d::split_side_at(int c, int k, int m) {
    CompMesh& g = *mesh;
    const int x = g.nodix(c, k), y = g.nodix(c, k % 3 + 1), z = g.nodix(c, (k + 1) % 3 + 1);
    const int beyond_y = g.nabor(c, (k + 1) % 3 + 1);   // across side x-y (opposite z)
    const int beyond_z = g.nabor(c, k % 3 + 1);         // across side z-x (opposite y)
    const int d = g.nabor(c, k);
    int w = 0, beyond_dz = 0, beyond_dy = 0;
    if (d > 0) {
        int kd = g.nabor_slot(d, c);
        w = g.nodix(d, kd);
        // d = (w, z, y) in its own order.
        beyond_dz = g.nabor(d, kd % 3 + 1);          // across side y-w (opposite z)
        beyond_dy = g.nabor(d, (kd + 1) % 3 + 1);    // across side w-z (opposite y)
    }
    g.nodecells[m].resize(0);
    // c keeps (x, y, m); c2 = (x, m, z).
    int c2 = g.new_cell(g.cellreg[c]);
    g.cellmat[c2] = g.cellmat[c];
    g.set_cell_nodes3(c, x, y, m);
    g.set_cell_nodes3(c2, x, m, z);
    g.patch_nodecell(z, c, c2);
    g.new_nodecells(x, {c2});
    g.new_nodecells(m, {c, c2});
    int d2 = 0;
    if (d > 0) {
        // d keeps (w, z, m); d2 = (w, m, y).
        d2 = g.new_cell(g.cellreg[d]);
        g.cellmat[d2] = g.cellmat[d];
        g.set_cell_nodes3(d, w, z, m);
        g.set_cell_nodes3(d2, w, m, y);
        g.patch_nodecell(y, d, d2);
        g.new_nodecells(w, {d2});
        g.new_nodecells(m, {d, d2});
        g.set_all_nabors(d, c2, d2, beyond_dy, 0);
        g.set_all_nabors(d2, c, beyond_dz, d, 0);
        g.patch_nabor(beyond_dz, d, d2);
    }
    // c = (x, y, m): opposite x is y-m (d2), opposite y is m-x (c2), opposite m is x-y.
    g.set_all_nabors(c, d2, c2, beyond_y, 0);
    // c2 = (x, m, z): opposite x is m-z (d), opposite m is z-x, opposite z is x-m (c).
    g.set_all_nabors(c2, d > 0 ? d : 0, beyond_z, c, 0);
    g.patch_nabor(beyond_z, c, c2);
}

void NodeFront2d::raise_unlinked(int m) {
    if (FILE* file = thread_error_file(trace_owner)) std::fprintf(file, "UNLINKED FIXED POINT! Node=%d \n ", m);
    const DPoint3& x = mesh->pos[m];
    std::string message = format_text("Unlinked Node at (%g,%g)!\nIs it Outside Domain?", x.x, x.y);
    int joint = mesh->nodekind[m] == NodeKind::Joint ? mesh->nbdid[m] : 0;
    if (joint >= 1 && joint <= domain->joints.count()) domain->joints[joint].loc.parse_error(message.c_str());
    parse_error(message.c_str());
}

// ---- checks ----

void NodeFront2d::check_nabors() {
    CompMesh& g = *mesh;
    for (int c = 1; c <= g.ncells; ++c) {
        if (!(g.cellflags[c] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 3; ++k) {
            if (g.nabor(c, k) != 0) continue;
            int p = 0, q = 0;
            g.cell_side_vertices(p, q, c, k);
            if (g.nodekind[p] != NodeKind::Interior && g.nodekind[q] != NodeKind::Interior) continue;
            DPoint3 x = scaled(add(g.pos[p], g.pos[q]), 0.5);
            std::string message = format_text("Bad Link at (%g,%g,%g)", x.x, x.y, x.z);
            g.pause_quit(message.c_str(), 0);
        }
    }
}

bool NodeFront2d::check_links(int sheet) {
    CompMesh& g = *mesh;
    LVector links;
    links.set_name("links");
    for (int n = 1; n <= g.nnodes; ++n) {
        if (!(g.nodeflags[n] & NodeFlag::LIVE)) continue;
        g.node_nabors(links, n);
        if (links.length() == 0) {
            if (FILE* file = thread_error_file(trace_owner)) {
                std::fprintf(file, "NODE %d HAS NO LINKS!\n", n);
                g.print_mesh(file, "BAD LINKS", 0);
            }
            return false;
        }
        double mean = 0;
        for (int o : links) mean += distance(g.pos[n], g.pos[o]);
        mean /= links.length();
        for (int o : links) {
            if (!(distance(g.pos[n], g.pos[o]) < kDuplicate * mean)) continue;
            std::string message = format_text("Sheet %d Node %d Duplicates Node %d", sheet, n, o);
            g.pause_quit(message.c_str(), 0);
        }
    }
    return true;
}

bool NodeFront2d::movable(int node) const {
    const CompMesh& g = *mesh;
    if (g.nodekind[node] != NodeKind::Interior) return false;
    for (int c : g.nodecells[node]) {
        int frozen = 0;
        for (int k = 1; k <= 3; ++k) frozen += (g.nodeflags[g.nodix(c, k)] & NodeFlag::FROZEN) != 0;
        if (frozen > 1) return false;
    }
    return true;
}

int NodeFront2d::pause_on_mesh() const {
    PDEData* r = run();
    return r ? r->getdbflag("PAUSEMESH") : 0;
}

// ---- relaxation ----

int NodeFront2d::relax_hooks(int argument, int kind, int flag, Evaluator& evaluator) {
    static const TreeVector none;
    return relax_hooks(argument, kind, flag, domain ? domain->sheetreg : none, domain ? domain->gradsheet : none,
                       evaluator);
}

int NodeFront2d::relax_hooks(int, int kind, int, const TreeVector& surfaces, const TreeVector& gradients,
                             Evaluator& evaluator) {
    TRACE_OWNED("NodeFront2d::relax_hooks", trace_owner);
    CompMesh& g = *mesh;
    static const DVector no_scales;
    LVector skipped;   // the aligned regions of layered surfaces; none in a plane domain
    skipped.set_name("skipped");
    // Cells copied from the surface below keep its connections.
    if (domain && surface_sheet > 1) skipped.assign(domain->bifurc_regions);
    const DVector& scales = g.scaled ? g.nodescale : no_scales;
    // The nodes of a layered domain's surface stay on it; a plane domain's stretch
    // needs no pushes onto its plane, its relaxation works on the plane surfaces.
    const SmoothingSurfaces on{&surfaces, &gradients, &evaluator, domain};
    const SmoothingSurfaces* kept = domain && (surface_sheet > 0 || kind == 2) ? &on : nullptr;
    g.smooth_mesh(kind, scales, kRelaxTolerance, skipped, kept);
    int fixes = 0;
    for (int round = 1; round <= kRelaxRounds; ++round) {
        for (int n = 1; n <= g.nnodes; ++n) {
            if (!(g.nodeflags[n] & NodeFlag::LIVE) || g.nodekind[n] != NodeKind::Interior) continue;
            if (!g.scaled || g.nodecells[n].length() == 0) continue;
            int r = g.cellreg[g.nodecells[n][1]];
            region = r;
            if (domain && r >= 1 && r <= domain->regions.count())
                features.assign(domain->regions[r].spaces);
            else
                features.resize(0);
            surface_fn = r <= surfaces.count() ? surfaces[r] : nullptr;
            surface_grad = r <= gradients.count() ? gradients[r] : nullptr;
            double size = 0;
            fspace_feature2(size, g.pos[n], evaluator);
            g.nodescale[n] = size;
        }
        PDEData* job = run();
        if (job && job->stop_code > 0) return 0;
        if (!domain) break;
        int fixed = g.scan_legs2(skipped);
        if (fixed == 0) break;
        fixes += fixed;
        g.smooth_mesh(kind, scales, kRelaxTolerance, skipped, kept);
    }
    if (fixes > 0) g.mesh_compress(kCheckAll, false);
    return fixes;
}
