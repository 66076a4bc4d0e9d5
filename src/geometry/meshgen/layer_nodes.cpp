// From the surface meshes of a layered domain to the volume mesh: every surface node
// copied in (a node where the surface below already has one is shared), the edge node
// lists put in order along their edges, then layer by layer the graded nodes of the
// vertical edges and the triangle meshes of the live sidewalls. The tetrahedra of the layers are not in this build: the layer mesher
// stops at the first region it would fill, with a message that says so.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/locator.h"
#include "geometry/meshgen/front_mesh.h"
#include "geometry/meshgen/node_boxes.h"
#include "geometry/meshgen/node_front3d.h"
#include "language/descriptor/parse_context.h"
#include "output/plots/debug_mesh.h"
#include "output/plots/status_mesh.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {

constexpr double kMergeShare = 0.001;      // of a node's nearest corner distance
constexpr double kDefaultGrowth = 0.25;    // GROW3D unset
constexpr double kEmptyShare = 1e-6;       // of the mean distance to a node's neighbours
constexpr double kInsideShare = -1e-6;     // the least volume coordinate of a point in a cell
constexpr int kCompressAll = 319;
constexpr int kShellCheck = 0x11;          // vertex lists and reciprocal neighbour links

bool live(const Edge& edge) { return (edge.flags & edge_alive) != 0; }

// The distance from node i to the nearest other corner of the triangles that use it;
// the node's own scale when it has none, so that a lone node merges only with a node
// at its own place.
double corner_distance(const CompMesh& M, int i) {
    double d = 1e300;
    for (int c : M.nodecells[i])
        for (int k = 1; k <= 3; ++k) {
            const int corner = M.nodix(c, k);
            if (corner != i) d = std::min(d, distance(M.pos[i], M.pos[corner]));
        }
    if (M.nodecells[i].length() > 0) return d;
    return i <= M.nodescale.length() ? M.nodescale[i] : 0;
}

// The first of the volume nodes in the boxes (those there before the surface's copy
// began) within the tolerance on every axis, else a new node; none of the nodes of the
// surface being copied is searched.
int find_or_make(CompMesh& volume, const NodeBoxes& earlier, const DPoint3& p, double tol) {
    const int found = earlier.find(p, tol);
    return found > 0 ? found : volume.new_node(p, 0);
}

// Per region of a surface: nodes that found no volume node and nodes that did.
struct MergeCounts {
    std::vector<int> made, merged;
    std::vector<DPoint3> last_merged;
    explicit MergeCounts(int regions) : made(regions + 1), merged(regions + 1), last_merged(regions + 1) {}
    void count_made(int r) {
        if (r >= 1 && r < static_cast<int>(made.size())) ++made[r];
    }
    void count_merged(int r, const DPoint3& p) {
        if (r < 1 || r >= static_cast<int>(merged.size())) return;
        ++merged[r];
        last_merged[r] = p;
    }
};

// The mesh report, then the run's boundary-condition sets.
void print_mesh_with_bcs(CompMesh& mesh, FILE* file, const char* title) {
    mesh.print_mesh(file, title, 0);
    PDEData* job = mesh.run();
    if (!job || !job->parse_link) return;
    const ParseRecord& record = job->parse_link->record();
    record.problem.bc_sets.print(file, record.variable_names, record.variable_count);
}

bool has_dead_entries(const CoreMesh& front) {
    for (int n = 1; n <= front.nnodes; ++n)
        if (!(front.nodeflags[n] & NodeFlag::LIVE)) return true;
    for (int c = 1; c <= front.ncells; ++c)
        if (!(front.cellflags[c] & CellFlag::LIVE)) return true;
    return false;
}

}  // namespace

void DomainSpec::copy_surface_nodes(CompMesh& volume, int s) {
    TRACE_OWNED("DomainSpec::copy_surface_nodes", owner);
    CompMesh& M = sheet_mesh(s);
    Domain& X = sheet_domains[s];
    Domain& D = *volume.domain;
    M.nodeassign.set_name("nodeassign");
    M.nodeassign.resize(M.nnodes);
    for (int i = 1; i <= M.nnodes; ++i) M.nodeassign[i] = -1;
    const int before = volume.nnodes;
    const NodeBoxes earlier(volume, before);
    MergeCounts counts(X.regions.count());
    for (int i = 1; i <= M.nnodes; ++i) {
        if (!(M.nodeflags[i] & NodeFlag::LIVE)) continue;
        const DPoint3& p = M.pos[i];
        const int node = find_or_make(volume, earlier, p, kMergeShare * corner_distance(M, i));
        M.nodeassign[i] = node;
        const double scale = i <= M.nodescale.length() ? M.nodescale[i] : 0;
        if (node <= volume.nodescale.length()) volume.nodescale[node] = scale;
        const bool made = node > before;
        const int entity = M.nbdid[i];
        switch (M.nodekind[i]) {
            case NodeKind::Joint:
                if (made) take_joint_node(volume, s, i, node);
                break;
            case NodeKind::Edge:
                if (!made) break;
                volume.nodekind[node] = NodeKind::Edge;
                volume.nbdid[node] = entry_or_zero(sheetedgemap, s, entity);
                if (volume.nbdid[node] >= 1) volume.enodelist[volume.nbdid[node]].push(node);
                if (entity >= 1 && entity <= X.edges.count() && (X.edges[entity].flags & edge_feature))
                    counts.count_made(X.edges[entity].leftregion);
                break;
            default:
                if (made) {
                    volume.nodekind[node] = NodeKind::Face;
                    volume.nbdid[node] = entry_or_zero(sheetfacemap, s, entity);
                    counts.count_made(entity);
                } else {
                    counts.count_merged(entity, p);
                }
        }
    }
    for (int r = 1; r <= X.regions.count(); ++r)
        if (counts.made[r] > 0 && counts.merged[r] > 0)
            cross_layers(s - 1, counts.last_merged[r], "are partially merged",
                         "You should split this region into merged and unmerged subregions");
    const double grow = run && run->grow3d > 0 ? run->grow3d : kDefaultGrowth;
    for (int e = 1; e <= X.edges.count(); ++e) {
        const int E = entry_or_zero(sheetedgemap, s, e);
        if (E < 1 || E > D.edges.count()) continue;
        FeatureTable& t = D.edges[E].featuretable;
        const FeatureTable& from = X.edges[e].featuretable;
        t.sizes.assign(from.sizes);
        t.distances.assign(from.distances);
        t.points.assign(from.points);
        for (int k = 1; k <= t.sizes.length(); ++k)
            for (int n : volume.enodelist[E])
                t.sizes[k] = std::min(t.sizes[k], distance(t.points[k], volume.pos[n]) * grow + volume.nodescale[n]);
        if (run) run->checkpoint();
    }
}

void DomainSpec::take_joint_node(CompMesh& volume, int s, int i, int node) {
    CompMesh& M = sheet_mesh(s);
    Domain& D = *volume.domain;
    const int J = entry_or_zero(sheetjointmap, s, M.nbdid[i]);
    volume.nodekind[node] = NodeKind::Joint;
    volume.nbdid[node] = J;
    if (J < 1 || J > D.joints.count()) return;
    volume.jnodelist[J].push(node);
    for (int E : D.joints[J].edges)
        if (live(D.edges[E])) volume.enodelist[E].push(node);
    // Regions that meet the joint more than once around it: the front must split the
    // vertical edges that rise from it.
    if (M.node_ring(i, M.cellreg) == 0) return;
    for (int E : D.joints[J].edges) {
        Edge& edge = D.edges[E];
        if (edge.shape != shape_vline || edge.layer != s) continue;
        edge.flags |= edge_hour;
        D.hour_edges = 1;
    }
}

bool DomainSpec::job_regular_mesh() const { return run && run->regular_mesh; }

void DomainSpec::mesh_wall(CompMesh& volume, int f, Evaluator& evaluator) {
    Face& face = volume.domain->faces[f];
    new_wall_mesh(volume, f);
    // A wall whose front does not close has left its message in the debug file; the
    // layer cannot be bounded without it.
    const int made = job_regular_mesh() ? table_face(f, volume, face.layer, evaluator) : mesh_face(f, volume, evaluator);
    if (!made) parse_error("Mesh Generation Failed");
}

void DomainSpec::new_wall_mesh(CompMesh& volume, int f) {
    Face& face = volume.domain->faces[f];
    delete face.mesh;
    face.mesh = new CompMesh(volume.context, true, volume.has_images);
    face.mesh->set_basis(2, 1, 1);
    face.mesh->domain = volume.domain;
    face.mesh->compmesh_debug = volume.compmesh_debug;
    face.mesh->coremesh_debug = volume.coremesh_debug;
}

void DomainSpec::mirror_face_mesh(int f, Domain& D, CompMesh& volume, Evaluator& evaluator) {
    TRACE_OWNED("DomainSpec::mirror_face_mesh", owner);
    Face& face = D.faces[f];
    const int m = face.image;
    const Face& master = D.faces[m];
    if (!master.mesh || master.pmaster < 1 || master.pmaster > D.plist.count())
        fatal_error("Periodic faces don't match!");
    const Periodic& map = D.plist[master.pmaster];
    CompMesh& mesh = *face.mesh;
    const CompMesh& from = *master.mesh;
    mesh.copy_mesh(from, 0);
    mesh.domain = volume.domain;
    const double tol = D.bounds.gridlock;
    LVector nears;
    nears.set_name("nears");
    for (int i = 1; i <= mesh.nnodes; ++i) {
        DPoint3 at;
        map.warp_to.apply_affine(at, from.pos[i]);
        const DPoint3 mapped = at;
        const double scale = i <= from.nodescale.length() ? from.nodescale[i] : max_cell;
        if (face.surface_fn && face.gradient_fn) D.push_to_surface(at, face.surface_fn, face.gradient_fn, evaluator, scale);
        const double push = distance(at, mapped);
        if (push > tol) {
            from.node_nabors(nears, i);
            double reach = 0;
            for (int k : nears) reach = std::max(reach, distance(from.pos[i], from.pos[k]));
            if (push > 1e-4 * reach) fatal_error("Periodic faces don't match!");
        }
        mesh.pos[i] = at;
        if (mesh.nodekind[i] == NodeKind::Joint) mesh.nbdid[i] = map.jointpairs.lookup(from.nbdid[i]);
        else if (mesh.nodekind[i] == NodeKind::Edge) mesh.nbdid[i] = map.edgepairs.lookup(from.nbdid[i]);
    }
    // Two faces referenced with the same sign face the same way in their regions: the
    // copy must turn to face the other way.
    if (D.get_face_reference(m) * D.get_face_reference(f) > 0) turn_triangles(mesh);
    // The wall stands in space: only its links can be checked, not plan areas.
    mesh.check_mesh("PERIODIC FACE", 1);
    if (run) run->checkpoint();
}

// Every triangle's second and third corners swap, with the links opposite them.
void DomainSpec::turn_triangles(CompMesh& mesh) {
    for (int c = 1; c <= mesh.ncells; ++c) {
        std::swap(mesh.nodix(c, 2), mesh.nodix(c, 3));
        std::swap(mesh.nabor(c, 2), mesh.nabor(c, 3));
    }
}

void DomainSpec::mesh_layers(CompMesh& volume, Evaluator& evaluator) {
    TRACE_OWNED("DomainSpec::mesh_layers", owner);
    PDEData* job = run;
    Domain& D = *volume.domain;
    const int n = sheet_domains.count();
    for (int s = 1; s <= n; ++s) {
        if (s > regioncount.length() || regioncount[s] == 0) continue;
        copy_surface_nodes(volume, s);
        if (job) job->checkpoint();
    }
    volume.order_bnodes(volume.enodelist);
    const int ngrid = job && job->ngrid > 0 ? job->ngrid : 10;
    D.bounds = bounds;
    max_cell = bounds.max_range / ngrid;
    D.max_cell = max_cell;
    // Sizes away from the shell start from the default cell size.
    volume.default_spacing = max_cell;
    volume.borders.set_name("borders");
    volume.borders.Resize(D.regions.count(), D.regions.count());
    volume.boxes.resize(D.regions.count(), D.regions.count());
    // The fronts hand each tetrahedron the face numbers of its boundary faces.
    volume.has_sbdid_tags = true;
    volume.more_cells(0, 0);
    for (int l = 1; l <= n - 1; ++l) grid_layer(volume, l, evaluator);
    volume.validnabors = true;
    destroy_sheet_meshes();
    for (int f = 1; f <= D.faces.count(); ++f) {
        delete D.faces[f].mesh;
        D.faces[f].mesh = nullptr;
    }
    drop_unused_nodes(volume);
    check_empty_cells(volume);
    for (int c = 1; c <= volume.ncells; ++c)
        if (volume.cellreg[c] >= 1 && volume.cellreg[c] <= D.matmap.length()) volume.cellmat[c] = D.matmap[volume.cellreg[c]];
    finish_volume_mesh(volume, evaluator);
    if (job && job->print_grid)
        if (FILE* file = thread_error_file(owner)) print_mesh_with_bcs(volume, file, "MESHER3");
    if (job) DoPlot::status_mesh(*job, volume, 3, "Final 3D Mesh", 0, 0, 0, 0, true);
}

void DomainSpec::drop_unused_nodes(CompMesh& volume) {
    bool dropped = false;
    for (int i = 1; i <= volume.nnodes; ++i) {
        if (!(volume.nodeflags[i] & NodeFlag::LIVE) || volume.nodecells[i].length() > 0) continue;
        volume.nodeflags[i] &= static_cast<uint8_t>(~NodeFlag::LIVE);
        dropped = true;
    }
    if (dropped) volume.mesh_compress(kCompressAll, false);
}

// Two live nodes far closer than their neighbours stand for a cell of no volume.
void DomainSpec::check_empty_cells(CompMesh& volume) {
    LVector nabors;
    for (int i = 1; i <= volume.nnodes; ++i) {
        if (!(volume.nodeflags[i] & NodeFlag::LIVE)) continue;
        volume.node_nabors(nabors, i);
        if (nabors.length() == 0) continue;
        double mean = 0;
        for (int k : nabors) mean += distance(volume.pos[i], volume.pos[k]);
        mean /= nabors.length();
        for (int k : nabors)
            if (distance(volume.pos[i], volume.pos[k]) < kEmptyShare * mean && run) run->pause_quit("EMPTY CELL", false);
    }
}

// The basis of the run, the sides and the legs (with their reference nodes, so that
// the two cells of a leg agree on its direction at any order a later stage selects),
// the periodic pairs and the bulges of the curved legs; a cell holding both faces of
// a periodic pair is split.
void DomainSpec::finish_volume_mesh(CompMesh& volume, Evaluator& evaluator) {
    PDEData* job = run;
    volume.set_basis(3, job ? job->active_order : volume.order, volume.gorder);
    volume.build_side_lists(true);
    volume.build_leg_lists(true);
    if (volume.domain->periodic_count() > 0) {
        volume.periodic = true;
        volume.map_3d_periodics();
    }
    volume.midsides3(evaluator);
    if (volume.domain->periodic_count() > 0) volume.split_two_face_cells();
}

void DomainSpec::grid_layer(CompMesh& volume, int l, Evaluator& evaluator) {
    TRACE_OWNED("DomainSpec::grid_layer", owner);
    grid_vertical_edges(volume, l, evaluator);
    const Domain& layer = layer_domains[l];
    Domain& D = *volume.domain;
    for (int e = 1; e <= layer.edges.count(); ++e) {
        const int f = entry_or_zero(edgefacemap, l, e);
        if (f < 1 || f > D.faces.count() || !D.faces[f].alive || D.faces[f].image > 0) continue;
        mesh_wall(volume, f, evaluator);
    }
    // The image walls come after all masters, each its master's mesh carried over.
    if (D.periodic_count() > 0) {
        for (int e = 1; e <= layer.edges.count(); ++e) {
            const int f = entry_or_zero(edgefacemap, l, e);
            if (f < 1 || f > D.faces.count() || !D.faces[f].alive || D.faces[f].image <= 0) continue;
            new_wall_mesh(volume, f);
            mirror_face_mesh(f, D, volume, evaluator);
        }
        volume.has_images = true;
    }
    if (stop_before_fill) fatal_error("The layers are left unfilled.");
    const std::string layer_label = layer_name(l);
    for (int r = 1; r <= layer.regions.count(); ++r) {
        const Region& region = layer.regions[r];
        if (region.kind != includereg || region.inactive) continue;
        fill_region(volume, l, r, layer_label, evaluator);
    }
    if (shows_layers(volume)) run->pause_quit(layer_label.c_str(), true);
}

// The surface above layer l; the last layer of a revolution through a full turn closes
// on the first surface.
int DomainSpec::upper_sheet(int l) const { return closes_revolution(l + 1) ? 1 : l + 1; }

// The layers are shown, with a pause after each region and layer, in a domain review or
// with the DEBUG switches COMPMESH or DOMAIN.
bool DomainSpec::shows_layers(const CompMesh& volume) const {
    return run && (run->domain_review || volume.compmesh_debug || run->getdbflag("DOMAIN"));
}

std::string DomainSpec::layer_name(int l) const {
    const BString* name = l <= layernames.length() ? &layernames[l] : nullptr;
    if (name && name->length() > 0) return format_text("Layer %d '%s'", l, name->c_str());
    return format_text("Layer %d  ", l);
}

std::string DomainSpec::region_name(const Region& R) {
    const int number = R.tag > 0 ? R.tag : R.base > 0 ? R.base : R.number;
    if (R.name.length() > 0) return format_text("Region %d '%s'", number, R.name.c_str());
    return format_text("Region %d", number);
}

void DomainSpec::fill_region(CompMesh& volume, int l, int r, const std::string& layer_label, Evaluator& evaluator) {
    TRACE_OWNED("DomainSpec::fill_region", owner);
    Domain& D = *volume.domain;
    const int R = entry_or_zero(layeregmap, l, r);
    if (R < 1 || R > D.regions.count()) return;
    NodeFront3d filler(volume.context, &volume, &D, true, 0, 0);
    filler.region = R;
    activate_shell(filler, volume, l, R);
    FrontMesh& front = *filler.front;
    if (has_dead_entries(front)) front.front_compress3();
    const std::string message = layer_label + "\n" + region_name(D.regions[R]);
    if (shows_layers(volume))
        run->pause_quit(format_text("%s %s\nBounding Shell", layer_label.c_str(), region_name(D.regions[R]).c_str()).c_str(),
                        true);
    const int base = layer_domains[l].regions[r].base;
    filler.bifurcate(sheet_domains[upper_sheet(l)].bifurc_regions.find(base) > 0);
    front.resolve_nabors2();
    // The extra nodes are free nodes of the front, which may take them as the apexes of
    // its advances; those it leaves are inserted into the cells that hold them.
    LVector extra, inner_edges;
    extra.set_name("extranodes");
    inner_edges.set_name("inneredges");
    fixpoint_edge_nodes(volume, filler, l, extra, inner_edges);
    fixpoint_joint_nodes(volume, l, extra, evaluator);
    front.check_mesh("GRID_LAYER", kShellCheck);
    check_shell_closed(front);
    front.free_nodes = &extra;
    filler.growfront3(message.c_str(), R, l, evaluator);
    front.free_nodes = nullptr;
    for (int node : extra) insert_extra_node(volume, node);
    volume.resolve_nabors3(R);
    if (run && run->relax3_switch) filler.relax_hooks3(R);
    connect_edge_nodes(volume, inner_edges, R);
    if (volume.enodelist.length() == 0) volume.build_enodelist();
    if (shows_layers(volume)) run->pause_quit(message.c_str(), true);
    if (run) run->checkpoint();
}

// Every live face of the region's shell: a surface patch from the surface mesh of the
// layer's bottom or top (the top's triangles turned to face into the layer), a wall or
// brick face from its own mesh, turned where the region is on its right.
void DomainSpec::activate_shell(NodeFront3d& filler, CompMesh&, int l, int R) {
    Domain& D = *filler.domain;
    for (int signed_face : D.regions[R].faces) {
        const int f = std::abs(signed_face);
        if (f < 1 || f > D.faces.count() || !D.faces[f].alive) continue;
        const Face& face = D.faces[f];
        const int k = face.merge > 0 ? face.merge : f;
        if (face.shape == face_patch) {
            const bool upper = l < face.layer;
            filler.activate_face(sheet_mesh(upper ? upper_sheet(l) : l), face.sheet_region, k, upper);
        } else if (face.mesh) {
            filler.activate_face(*face.mesh, 0, k, signed_face > 0);
        }
    }
}

// The nodes of this layer's vertical edges (arcs about the axis in a revolution) that
// rise from fixed points between two nodes of the shell: the front inserts them once it
// has closed. The edges are listed.
void DomainSpec::fixpoint_edge_nodes(CompMesh& volume, NodeFront3d& filler, int l, LVector& extra, LVector& edges) {
    const Domain& D = *volume.domain;
    auto on_shell = [&](int m) { return m >= 1 && m <= filler.border_bits.length() && filler.border_bits.test(m); };
    for (int e = 1; e <= D.edges.count(); ++e) {
        const Edge& edge = D.edges[e];
        // A revolution's edge that rises from a fixed point is an arc about the axis.
        const bool rising = edge.shape == shape_vline || edge.shape == shape_arc3;
        if (!rising || edge.layer != l || !(D.joints[edge.j1].flags & joint_fixpoint)) continue;
        const LVector& a = volume.jnodelist[edge.j1];
        const LVector& b = volume.jnodelist[edge.j2];
        if (a.length() == 0 || b.length() == 0 || !on_shell(a[1]) || !on_shell(b[1])) continue;
        edges.push(e);
        for (int m : volume.enodelist[e]) {
            if (on_shell(m)) continue;
            if (filler.border_bits.length() < m) filler.border_bits.resize(m, m);
            filler.border_bits.set(m);
            extra.push(m);
        }
    }
}

// A fixed point of the 3D domain with no node yet that lies between the layer's
// surfaces, bounds included, becomes a node of the layer.
void DomainSpec::fixpoint_joint_nodes(CompMesh& volume, int l, LVector& extra, PlanEvaluator& evaluator) {
    Domain& D = *volume.domain;
    const Domain& lower = sheet_domains[l];
    const Domain& upper = sheet_domains[upper_sheet(l)];
    for (int j = 1; j <= D.joints.count(); ++j) {
        if (!(D.joints[j].flags & joint_fixpoint3) || volume.jnodelist[j].length() > 0) continue;
        const DPoint3 p = D.joints[j].pos;
        const double bottom = sheet_height(lower, p, evaluator), top = sheet_height(upper, p, evaluator);
        if (p.z < bottom || p.z > top) continue;
        const int m = volume.new_node(p, j);
        volume.nodekind[m] = NodeKind::Joint;
        volume.nbdid[m] = j;
        if (m <= volume.nodescale.length()) volume.nodescale[m] = max_cell;
        volume.jnodelist[j].push(m);
        extra.push(m);
    }
}

double DomainSpec::sheet_height(const Domain& surface, const DPoint3& p, PlanEvaluator& evaluator) {
    const int r = surface.find_region(p.x, p.y);
    if (r < 1 || r > surface.sheetreg.count() || !surface.sheetreg[r]) return 0;
    return 0.0 - evaluator.eval_root_p2(surface.sheetreg[r], DPoint2{p.x, p.y});
}

// Every face of the shell must meet a face across each of its three edges.
void DomainSpec::check_shell_closed(FrontMesh& front) {
    for (int c = 1; c <= front.ncells; ++c) {
        if (!(front.cellflags[c] & CellFlag::LIVE)) continue;
        bool closed = true;
        for (int k = 1; k <= 3; ++k) closed = closed && front.nabor(c, k) != 0;
        if (closed) continue;
        if (run) run->log_line(format_text("Cell %d has a zero nabor!\n", c).c_str());
        if (FILE* file = thread_error_file(owner)) {
            front.print_cell(file, c, owner);
            front.print_mesh(file, "Incomplete Bounding Mesh", 0);
        }
        if (front.debug_mesh) front.debug_mesh->show_node(&front, front.nodix(c, 1), "Incomplete Bounding Mesh", nullptr, true);
        exec_error("Incomplete Bounding Mesh");
    }
}

// The tetrahedron that holds the node, searched from the last, is split into four at
// it; a node that no cell holds lies outside the layer.
void DomainSpec::insert_extra_node(CompMesh& volume, int node) {
    const DPoint3& x = volume.pos[node];
    double coordinates[4];
    for (int c = volume.ncells; c >= 1; --c) {
        if (!(volume.cellflags[c] & CellFlag::LIVE)) continue;
        const double smallest = tet_min_barycentric(coordinates, volume.pos[volume.nodix(c, 1)], volume.pos[volume.nodix(c, 2)],
                                                    volume.pos[volume.nodix(c, 3)], volume.pos[volume.nodix(c, 4)], x);
        if (smallest > kInsideShare) {
            volume.split_at_node3(c, node);
            return;
        }
    }
    const std::string message = format_text("Unlinked Node at (%g,%g,%g)!\nIs it Outside Domain?", x.x, x.y, x.z);
    if (FILE* file = thread_error_file(owner)) std::fprintf(file, "UNLINKED FIXED POINT! Node=%d \n ", node);
    const int joint = volume.nodekind[node] == NodeKind::Joint ? volume.nbdid[node] : 0;
    Domain& D = *volume.domain;
    if (joint >= 1 && joint <= D.joints.count()) D.joints[joint].loc.parse_error(message.c_str());
    parse_error(message.c_str());
}
