// The surface meshes of a layered domain (DomainSpec::newmesh3): every surface's plan
// meshed on the surface from the bottom up, with the node spacings of neighbouring
// surfaces graded against each other, the same nodes on both sides of an edge that two
// surfaces share, the volume of every layer, and refinement where two surfaces come
// close. These meshes bound the layers, which mesh_layers then fills; the common table
// grid, the bend adaptation and the pinch-outs are steps of their own (table_sheets.cpp,
// bend_adaptation.cpp, pinchouts.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/nearest_nodes.h"
#include "drawing/fdrawing.h"
#include "output/plots/status_mesh.h"
#include "run/job_window.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree_builders.h"
#include "run/pde_data.h"
#include "solve/formulation/metric.h"
#include "language/expressions/tree.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/plain_formula.h"

using namespace point_math;

namespace {

// Upper limit on refinement sweeps in proximity; the loop stops sooner when a sweep splits
// nothing.
constexpr int kProximityPasses = 5;
// An equilateral triangle of side m has area 0.433 m², so a cell is split once it covers about
// twice the triangle its corner scales ask for. With a mean scale of 2 the limit is 0.866 * 4 =
// 3.464.
constexpr double kSplitArea = 0.866;        // of the squared mean corner scale
constexpr double kAgree = 0.01;             // two edge nodes agree within this share of their segments
constexpr double kSnap = 0.1;               // a split node this close to its partner moves onto it
// Decides which side of a mismatch is halved: the lower segment only if the upper one is under 99%
// of its length, otherwise the upper one, so near-equal lengths go to the upper surface.
constexpr double kShorter = 0.99;
// Counted afresh after each position that agrees, so a long edge may take many splits in total
// while one stubborn position cannot loop forever.
constexpr int kSplitsPerPosition = 10;
// Size increase allowed per unit of distance, used when the job sets no positive grow2d or grow3d.
constexpr double kDefaultGrowth = 0.25;


// Zero entries mean no spacing was given and are skipped.
void merge_spaces(NVector& spaces, const NVector& more) {
    for (int i = 1; i <= more.length(); ++i)
        if (more[i] != 0) spaces.find_or_push(more[i]);
}

// Indices outside the table count as nothing to merge, so callers can pass any surface, layer or
// base edge number without checking that the table has a row for it.
void merge_row(NVector& spaces, const NVector3& rows, int i, int j) {
    if (i < 1 || i > rows.length() || j < 1 || j > rows[i].length()) return;
    merge_spaces(spaces, rows[i][j]);
}

bool live(const Edge& edge) { return (edge.flags & edge_alive) != 0; }

// Calls f(i, j, E) for every live edge i of surface s and live edge j of surface s + 1
// that are the same 3D edge E, both with nodes, in the order of i and then of j. The
// upper surface's edges are indexed by their 3D edge once, so the pairing does not
// grow with the product of the two edge counts.
template <class F>
void each_shared_edge(const Domain& lower, const CompMesh& L, const Domain& upper, const CompMesh& U,
                      const NVector2& edge_map, int s, F f) {
    // Sorting by the pair gives both the lookup by 3D edge and the promised ascending order of j
    // among equal edges.
    std::vector<std::pair<int, int>> upper_edges;   // (3D edge, upper edge), sorted
    for (int j = 1; j <= upper.edges.count() && j <= U.enodelist.length(); ++j)
        if (live(upper.edges[j]) && U.enodelist[j].length() > 0)
            if (const int E = entry_or_zero(edge_map, s + 1, j)) upper_edges.emplace_back(E, j);
    std::sort(upper_edges.begin(), upper_edges.end());
    for (int i = 1; i <= lower.edges.count() && i <= L.enodelist.length(); ++i) {
        if (!live(lower.edges[i]) || L.enodelist[i].length() == 0) continue;
        const int E = entry_or_zero(edge_map, s, i);
        if (E == 0) continue;
        // Edge numbers start at 1, so {E, 0} sorts before every real pair of E. With pairs (4,2),
        // (7,1), (7,5) and E = 7 the search lands on (7,1), and f then gets j = 1 and j = 5.
        auto at = std::lower_bound(upper_edges.begin(), upper_edges.end(), std::pair<int, int>{E, 0});
        for (; at != upper_edges.end() && at->first == E; ++at) f(i, at->second, E);
    }
}

// The height of the surface of region r at the plan point: -F.
double height_at(const Domain& surface, int r, double x, double y, PlanEvaluator& evaluator) {
    // A region number out of range or without a surface function yields height 0, not an error;
    // callers pass find_region results straight in.
    if (r < 1 || r > surface.sheetreg.count() || !surface.sheetreg[r]) return 0;
    return 0.0 - evaluator.eval_root_p2(surface.sheetreg[r], DPoint2{x, y});   // +0 on a plane at 0
}

// One Newton step in z onto the surface of region r: z - F/F_z.
double newton_height(const Domain& surface, int r, const DPoint3& p, PlanEvaluator& evaluator) {
    // Without a function or gradient the height stays as it came.
    if (r < 1 || r > surface.sheetreg.count() || !surface.sheetreg[r] || !surface.gradsheet[r]) return p.z;
    const double F = evaluator.eval_root_p3(surface.sheetreg[r], p);
    const double Fz = evaluator.eval_root_p3(surface.gradsheet[r]->leaf(3), p);
    // The step is dropped when F_z is zero or the quotient is not finite. For an F linear in z one
    // step is exact: F = z - 3 at z = 5 gives 5 - 2/1 = 3.
    return Fz != 0 && std::isfinite(F / Fz) ? p.z - F / Fz : p.z;
}

// Half the cross product of the x and y differences, so z and the corner order do not matter:
// (0,0), (2,0), (0,2) gives 2.
double plan_area(const CoreMesh& m, int c) {
    const DPoint3 &p = m.pos[m.nodix(c, 1)], &q = m.pos[m.nodix(c, 2)], &r = m.pos[m.nodix(c, 3)];
    return 0.5 * std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
}

DPoint3 centroid(const CoreMesh& m, int c) {
    return scaled(add(add(m.pos[m.nodix(c, 1)], m.pos[m.nodix(c, 2)]), m.pos[m.nodix(c, 3)]), 1.0 / 3);
}

}  // namespace

// ---- the surface meshes ----

CompMesh& DomainSpec::sheet_mesh(int s) {
    // Slot 0 of the vector is left empty so that surfaces count from 1; an empty slot is an error
    // like a bad number.
    if (s < 1 || s >= static_cast<int>(sheet_meshes.size()) || !sheet_meshes[s])
        exec_error("A surface mesh of the layered domain is missing");
    return *sheet_meshes[s];
}

// The vector owns the meshes, so references from sheet_mesh and the sheet_below pointers dangle
// after this.
void DomainSpec::destroy_sheet_meshes() { sheet_meshes.clear(); }

// Runs the steps in a fixed order: spacings and feature tables per surface, size grading between
// neighbours, edge nodes, agreement on shared edges, surface triangles, then volumes, pinch-outs
// and proximity refinement before the layers are filled. Later steps read what earlier ones leave
// in sheet_domains and sheet_meshes, so moving one needs a check of both. An axial domain skips
// the edge alignment and the proximity step, and has its nodes and surface functions rewritten
// once the surfaces are meshed.
int DomainSpec::newmesh3(CompMesh& volume, Domain& built, Evaluator& evaluator, Modifier& analysis,
                         bool curved_volume) {
    TRACE_OWNED("DomainSpec::newmesh3", owner);
    PDEData* job = run;
    const int n = sheet_domains.count();
    const int ngrid = job && job->ngrid > 0 ? job->ngrid : 10;
    // Must be set before the first surface_density call, which reads faces and regions through it,
    // as layer_volume does later.
    built_ = &built;
    if (job) {
        // The node chart starts afresh and the status pane is enlarged for the meshes to come.
        job_window::node_status_start(*job, 2);
        if (job->status_drawing) job->status_drawing->explode();
    }
    regioncount.resize(n);
    for (int s = 1; s <= n; ++s) {
        regioncount[s] = surface_density(s);
        sheet_domains[s].build_features(ngrid, evaluator, s);
    }
    // The upward sweep carries a small size from surface 1 towards n, the downward one carries it
    // back. With three surfaces the pairs run 1-2, 2-3, 2-3, 1-2, so a fine edge on surface 3
    // still reaches surface 1.
    for (int s = 1; s <= n - 1; ++s) mix_edge_scale(s);
    for (int s = n - 1; s >= 1; --s) mix_edge_scale(s);
    if (job && job->regular_mesh) table_sheets(evaluator, analysis);

    sheet_meshes.clear();
    // One extra slot for the unused index 0.
    sheet_meshes.resize(n + 1);
    for (int s = 1; s <= n; ++s) {
        auto mesh = std::make_unique<CompMesh>(volume.context, true, volume.has_images);
        mesh->set_basis(2, 1, 1);
        mesh->domain = &sheet_domains[s];
        mesh->layered = this;
        // A plain pointer without ownership. Surfaces are created in ascending order, so the mesh
        // below already exists, and moving its unique_ptr into the vector does not change its
        // address.
        mesh->sheet_below = s > 1 ? sheet_meshes[s - 1].get() : nullptr;
        mesh->volume_curved = curved_volume;
        mesh->compmesh_debug = volume.compmesh_debug;
        mesh->coremesh_debug = volume.coremesh_debug;
        sheet_meshes[s] = std::move(mesh);
    }
    for (int s = 1; s <= n; ++s) {
        // Runs for a surface without included regions too, because the surface above is matched
        // against this one's edges and regions.
        surface_domain(s);
        if (regioncount[s] == 0) continue;
        CompMesh& mesh = sheet_mesh(s);
        // Sizes away from the border start from the surface's largest cell.
        mesh.default_spacing = sheet_domains[s].max_cell;
        mesh.assign_joint_nodes();
        mesh.grid_edges(s, evaluator);
    }
    if (!axial) {
        // Has to come before grid_surface: this overload moves and adds edge nodes without
        // touching any triangles. If surface 3 has the longest list, the upward sweep lengthens 2
        // after pair 1-2 is done, and the downward sweep then brings 1 into line.
        for (int s = 1; s <= n - 1; ++s) align_edges(s, true);
        for (int s = n - 1; s >= 1; --s) align_edges(s, false);
    }
    if (job && job->domain_review) job->pause_quit("DomainSpec", true);
    for (int s = 1; s <= n; ++s) {
        if (regioncount[s] == 0) continue;
        sheet_mesh(s).grid_surface(s, evaluator);
        // Done between the first surface and the second, so that surface 2 is meshed after the
        // call.
        if (s == 1 && bifurcate_all && curved_volume) broken_sheets(evaluator);
        bounds.add_rect(sheet_domains[s].bounds.box);
    }
    bounds.update();
    // The meshing above works in the domain's own coordinates; from here on the axial nodes are
    // Cartesian, which is why layer_volume converts centroids back.
    if (axial) {
        for (int s = 1; s <= n; ++s) rotate_surface_nodes(sheet_mesh(s));
        rotate_sheetfuns(built, analysis);
    }
    double total = 0;
    for (int l = 1; l <= n - 1; ++l) total += layer_volume(l, evaluator);
    volume.total_measure = total;
    // Written as !(total > 0) so that a NaN volume is rejected along with zero and negative ones.
    if (n <= 1 || !(total > 0)) {
        destroy_sheet_meshes();
        parse_error("Domain is Empty!");
    }
    for (int l = 1; l <= n - 1; ++l) check_pinchouts(l, evaluator);
    for (int l = n - 1; l >= 1; --l) check_pinchouts(l, evaluator);
    // Without a job the refinement is on, with the default growth.
    if ((!job || job->proximity) && !bifurcate_all && !axial) {
        const double rate = job && job->grow3d > 0 ? job->grow3d : kDefaultGrowth;
        proximity(n, evaluator, rate);
        // Proximity splits cells surface by surface, so a shared edge may have gained nodes on one
        // side only. Triangles exist by now, hence the overload that splits segments; both
        // directions are swept because a split made for one pair can unsettle the pair before it.
        for (int s = 1; s <= n - 1; ++s) align_edges(s);
        for (int s = n - 1; s >= 1; --s) align_edges(s);
    }
    if (job) job->checkpoint();
    mesh_layers(volume, evaluator);
    return 1;
}

// Settles which regions of surface s get meshed and gathers their spacings. Returns the number of
// included regions; newmesh3 meshes no surface that returns 0. It must run in ascending s, since a
// merged region looks at the kinds already decided for the surface below.
int DomainSpec::surface_density(int s) {
    Domain& X = sheet_domains[s];
    X.bounds = bounds;
    const Domain& D = *built_;
    int count = 0;
    for (int r = 1; r <= X.regions.count(); ++r) {
        Region& region = X.regions[r];
        if (mesh_spacing > 0) region.spaces.find_or_push(mesh_spacing);
        const int f = entry_or_zero(sheetfacemap, s, r);
        // A region with no 3D face behind it is void and takes no part in the count.
        if (f <= 0 || f > D.faces.count()) {
            region.kind = voidreg;
            continue;
        }
        const Face& face = D.faces[f];
        merge_spaces(region.spaces, face.spaces);
        bool included = false;
        // A face between two included regions takes the spacings of both, and one included side is
        // enough to keep the region.
        for (int side : {face.lreg, face.rreg}) {
            if (side < 1 || side > D.regions.count() || D.regions[side].kind != includereg) continue;
            merge_spaces(region.spaces, D.regions[side].spaces);
            included = true;
        }
        // A region merged in the layer below lies on the lower surface: it takes that
        // surface's cells and then pinches out, which joins its face (and the face's
        // boundary conditions) to the lower one, also where no brick lies above it.
        if (!included && s > 1 && X.merged_regions.find(r) > 0) included = lower_included(s, region);
        if (!included) region.kind = voidreg;
        count += included;
    }
    // With nothing included the edge spacings are left unmerged.
    if (count == 0) return 0;
    const int n = sheet_domains.count();
    for (int e = 1; e <= X.edges.count(); ++e) {
        Edge& edge = X.edges[e];
        // An edge may stem from several base edges and collects the spacings of each, from the
        // surface itself, from layer s above it and layer s - 1 below it. The top surface has no
        // layer above and the bottom one none below.
        for (int a : edge.bases) {
            merge_row(edge.spaces, sheetedgespaces, s, a);
            if (s < n) merge_row(edge.spaces, layeredgespaces, s, a);
            if (s > 1) merge_row(edge.spaces, layeredgespaces, s - 1, a);
        }
        // The spacings go back to the 3D edge, which so gathers them from each surface it appears
        // on.
        const int E = entry_or_zero(sheetedgemap, s, e);
        if (E >= 1 && E <= built_->edges.count()) merge_spaces(built_->edges[E].spaces, edge.spaces);
    }
    return count;
}

// Reads the kind that surface_density has already set below, so inclusion can pass up through a
// stack of merged regions. No matching region counts as not included.
bool DomainSpec::lower_included(int s, const Region& region) {
    const Domain& below = sheet_domains[s - 1];
    const int r = match_region(below.regions, region);
    return r > 0 && below.regions[r].kind == includereg;
}

// Retires edges and joints whose region lists fail test_reglist, then links the edges and regions
// that must copy the surface below. The surface below has been through the same step, so its flags
// are final when it is matched against.
void DomainSpec::surface_domain(int s) {
    Domain& X = sheet_domains[s];
    X.bounds = bounds;
    for (int e = 1; e <= X.edges.count(); ++e) {
        Edge& edge = X.edges[e];
        if (live(edge) && !test_reglist(X, edge.regions, "Edge", e, edge.loc)) edge.flags &= ~edge_alive;
    }
    for (int j = 1; j <= X.joints.count(); ++j) {
        Joint& joint = X.joints[j];
        if (joint.alive && !test_reglist(X, joint.regions, "Joint", j, joint.loc)) joint.alive = 0;
    }
    // The bottom surface has nothing to align with.
    if (s < 2) return;
    const Domain& below = sheet_domains[s - 1];
    for (int e = 1; e <= X.edges.count(); ++e) {
        Edge& edge = X.edges[e];
        if (!live(edge)) continue;
        // One entry per side of the edge, left and right; a side number of 0 or less means no
        // region there.
        bool counts[2] = {false, false};
        const int sides[2] = {edge.leftregion, edge.rightregion};
        // A region merged in the layer below is copied from the sheet below as an aligned
        // one is, so its edges take the lower edges' nodes too.
        for (int k = 0; k < 2; ++k)
            counts[k] = sides[k] > 0 && (X.bifurc_regions.find(sides[k]) > 0 ||
                                         (!X.table_mode() && X.merged_regions.find(sides[k]) > 0));
        // One side that copies the sheet below is enough to require a partner edge, but only the
        // sides that do so get their region linked.
        if (counts[0] || counts[1]) {
            const int m = match_edge(below.edges, below.joints, edge, X.joints);
            if (m == 0) cannot_align(s, e);
            edge.below = m;
            for (int k = 0; k < 2; ++k)
                if (counts[k]) X.regions[sides[k]].below = match_region(below.regions, X.regions[sides[k]]);
        }
        // When every surface is bifurcated, an edge without a partner below is an error even if
        // neither of its sides asked for one.
        if (bifurcate_all && edge.below == 0) cannot_align(s, e);
    }
}

// Layer s - 1 is the one between surface s and the surface below, so a failure on surface 3 is
// reported for layer 2. The user sees the sheets and the message before the error is raised.
void DomainSpec::cannot_align(int s, int e) {
    const Domain& X = sheet_domains[s];
    const Edge& edge = X.edges[e];
    // The last base edge names the edge in the message; an edge without bases goes by its own
    // number.
    const int base = edge.bases.length() > 0 ? edge.bases[edge.bases.length()] : e;
    const DPoint3& a = X.joints[edge.j1].pos;
    const DPoint3& b = X.joints[edge.j2].pos;
    std::string message =
        format_text("Can't Align Edge %d in Layer %d\n(%g,%g) to (%g,%g)\nClick 'Domain' to examine boundaries.", base,
                    s - 1, a.x, a.y, b.x, b.y);
    if (run && run->status_drawing) show_sheets(a);
    pause(message.c_str());
    exec_error(message.c_str());
}

// Without a metric the positions stay unchanged.
void DomainSpec::rotate_surface_nodes(CompMesh& mesh) {
    if (metric_)
        for (int i = 1; i <= mesh.nnodes; ++i) mesh.pos[i] = metric_->to_cartesian(mesh.pos[i]);
}

// Rewrites the surface functions to match the nodes that rotate_surface_nodes has just converted:
// coordinate a and coordinate 3 give way to the nodes for coordinates 4 and 5.
void DomainSpec::rotate_sheetfuns(Domain& D, Modifier& analysis) {
    // Which coordinate is replaced first depends on the cylinder's axis: 1 for YCylinder3, 2
    // otherwise.
    const int a = metric_ && metric_->system == Metric::YCylinder3 ? 1 : 2;
    auto rewrite = [&](Tree* tree) {
        if (!tree) return;
        Tree* angle = tree_build::coordinate(4);
        Tree* radius = tree_build::coordinate(5);
        analysis.replace_opix(tree, angle->op, a, angle);
        analysis.replace_opix(tree, angle->op, 3, radius);
        Free_Tree(&angle);
        Free_Tree(&radius);
    };
    for (int s = 1; s <= D.sheetfuns.count() - 1; ++s) rewrite(D.sheetfuns[s]);
    for (int f = 1; f <= D.faces.count(); ++f) {
        Face& face = D.faces[f];
        // Faces of another shape, or without a function of their own, have nothing to rewrite
        // here.
        if (face.shape != face_patch || !face.surface_fn) continue;
        rewrite(face.surface_fn);
        Tree* function = nullptr;
        Tree* gradient = nullptr;
        // The rewrite takes the function over; the old gradient is the face's to free.
        analysis.surface_function(face.surface_fn, function, gradient);
        Free_Tree(&face.gradient_fn);
        face.surface_fn = function;
        face.gradient_fn = gradient;
    }
}

// ---- layer volumes ----

double DomainSpec::layer_volume(int l, PlanEvaluator& evaluator) {
    // Sums over the triangles of the layer's upper surface, sampling each at its centroid. A
    // triangle counts only if the layer region under its centroid maps to an included 3D region,
    // so void parts add nothing.
    const CompMesh& top = sheet_mesh(l + 1);
    const Domain& lower = sheet_domains[l];
    const Domain& upper = sheet_domains[l + 1];
    const Domain& layer = layer_domains[l];
    const Domain& D = *built_;
    double sum = 0;
    for (int c = 1; c <= top.ncells; ++c) {
        if (!(top.cellflags[c] & CellFlag::LIVE)) continue;
        DPoint3 x = centroid(top, c);
        // Regions are looked up in the domain's own coordinates, whereas axial nodes are already
        // Cartesian.
        if (axial && metric_) x = metric_->to_coords(x);
        const int k = layer.find_region(x.x, x.y);
        const int R = entry_or_zero(layeregmap, l, k);
        if (k <= 0 || R < 1 || R > D.regions.count() || D.regions[R].kind != includereg) continue;
        if (axial) {
            sum += norm(x) * (largest_angle(upper) - largest_angle(lower));
            continue;
        }
        // The plan area: the triangle's own area overstates a sloped layer.
        const double thickness =
            height_at(upper, top.cellreg[c], x.x, x.y, evaluator) - height_at(lower, lower.find_region(x.x, x.y), x.x, x.y, evaluator);
        // A prism with the mean thickness: plan area 2 with heights 5 and 3 at the centroid adds
        // 4. This is exact where both surfaces are flat over the triangle.
        sum += plan_area(top, c) * thickness;
    }
    return sum;
}

// A surface without joints returns -1e300.
double DomainSpec::largest_angle(const Domain& surface) {
    double largest = -1e300;
    for (int j = 1; j <= surface.joints.count(); ++j) largest = std::max(largest, surface.joints[j].orig.z);
    return largest;
}

// ---- edge scales between neighbouring surfaces ----

void DomainSpec::infer_edge_scale(FeatureTable& e, int e_base, const Edge& other, double rate) {
    // Sizes only go down here, so repeated calls and sweeps cannot undo an earlier reduction.
    const FeatureTable& o = other.featuretable;
    const int no = o.distances.length();
    for (int i = 1; i <= e.distances.length(); ++i) {
        double s = e.sizes[i];
        // The size at a sample may exceed a neighbour's by at most rate times the distance: size 5
        // at distance 4 from a sample of size 1, with rate 0.25, becomes 4 * 0.25 + 1 = 2.
        for (int j = 1; j <= no; ++j) s = std::min(s, distance(e.points[i], o.points[j]) * rate + o.sizes[j]);
        // Edges from the same base edge run along each other, so the nearest point between samples
        // is tried as well; samples alone could overstate the distance.
        if (no > 0 && other.bases.length() > 0 && e_base == other.bases[1]) {
            double t = 0, scale = 0;
            DPoint3 q;
            feature_point(other, e.points[i], t, q, scale);
            s = std::min(s, distance(e.points[i], q) * rate + scale);
        }
        e.sizes[i] = s;
    }
}

void DomainSpec::feature_point(const Edge& edge, const DPoint3& p, double& t, DPoint3& q, double& scale) {
    // Needs at least one sample, which the caller checks. Gives the position along the edge, the
    // point and the size there, all interpolated on the nearest chord.
    const FeatureTable& o = edge.featuretable;
    const int n = o.distances.length();
    // The nearest point of the sampled edge: the nearest chord point between samples.
    double best = 1e300;
    // Starting from the last sample gives an edge with a single sample an answer, as the chord
    // loop then does not run.
    t = o.distances[n];
    q = o.points[n];
    scale = o.sizes[n];
    for (int j = 1; j < n; ++j) {
        const DPoint3 &a = o.points[j], &b = o.points[j + 1];
        const DPoint3 ab = sub(b, a);
        const double L2 = dot(ab, ab);
        // The clamp keeps the point on the chord, and a chord of no length uses its start. For a
        // chord from (0,0,0) to (4,0,0) and p = (1,3,0), w is 0.25 and the point (1,0,0); sizes 2
        // and 6 at the ends give 3.
        double w = L2 > 0 ? std::clamp(dot(sub(p, a), ab) / L2, 0.0, 1.0) : 0;
        const DPoint3 x = add_scaled(a, w, ab);
        const double d = distance(p, x);
        if (d < best) {
            best = d;
            t = o.distances[j] + w * (o.distances[j + 1] - o.distances[j]);
            q = x;
            scale = o.sizes[j] + w * (o.sizes[j + 1] - o.sizes[j]);
        }
    }
}

void DomainSpec::mix_edge_scale(int s) {
    // Grades every sampled live edge of surface s against the sampled edges of s + 1, in both
    // directions. The caller must keep s below the number of surfaces.
    Domain& A = sheet_domains[s];
    Domain& B = sheet_domains[s + 1];
    const double grow = run && run->grow2d > 0 ? run->grow2d : kDefaultGrowth;
    for (int a = 1; a <= A.edges.count(); ++a) {
        Edge& ea = A.edges[a];
        if (!live(ea) || ea.featuretable.distances.length() == 0) continue;
        const int base_a = ea.bases.length() > 0 ? ea.bases[1] : 0;
        for (int b = 1; b <= B.edges.count(); ++b) {
            Edge& eb = B.edges[b];
            if (eb.featuretable.distances.length() == 0) continue;
            const int base_b = eb.bases.length() > 0 ? eb.bases[1] : 0;
            if (live(eb)) {
                infer_edge_scale(ea.featuretable, base_a, eb, grow);
                infer_edge_scale(eb.featuretable, base_b, ea, grow);
            }
            // For partner edges rate 0 removes the distance term, so no sample stays above the
            // smallest size of the other edge. Sizes {4, 1} and {2, 3} become {2, 1} and then {1,
            // 1}.
            if (eb.below == a) {
                infer_edge_scale(ea.featuretable, base_a, eb, 0);
                infer_edge_scale(eb.featuretable, base_b, ea, 0);
            }
        }
    }
    if (run) run->checkpoint();
}

// ---- shared edges ----

void DomainSpec::align_edges(int s, bool upward) {
    CompMesh& L = sheet_mesh(s);
    CompMesh& U = sheet_mesh(s + 1);
    each_shared_edge(sheet_domains[s], L, sheet_domains[s + 1], U, sheetedgemap, s, [&](int i, int j, int) {
        LVector& A = L.enodelist[i];
        LVector& B = U.enodelist[j];
        // The longer list wins whatever the direction of the sweep. Only lists of equal length
        // follow it: upward copies the lower nodes to the upper surface, downward the reverse.
        if (B.length() < A.length())
            lengthen_list(U, B, L, A, j);
        else if (A.length() < B.length())
            lengthen_list(L, A, U, B, i);
        else
            copy_inner_nodes(upward ? U : L, upward ? B : A, upward ? L : U, upward ? A : B);
    });
}

// The first and last nodes are left alone because they belong to the joints, which other edges use
// too. Nodes are paired by position, so both lists must run from the same end.
void DomainSpec::copy_inner_nodes(CompMesh& to, const LVector& target, const CompMesh& from, const LVector& source) {
    for (int k = 2; k < target.length() && k < source.length(); ++k) {
        to.pos[target[k]] = from.pos[source[k]];
        if (to.scaled && from.scaled) to.nodescale[target[k]] = from.nodescale[source[k]];
    }
}

// Keeps the nodes target already has and adds the missing ones before its last. With 3 nodes
// against 5, node 2 moves onto the source's node 2, the end node is set aside, new nodes are made
// from source nodes 3 and 4, and the end node goes back as the fifth.
void DomainSpec::lengthen_list(CompMesh& to, LVector& target, const CompMesh& from, const LVector& source, int edge) {
    const int c = target.length();
    const int b = source.length();
    copy_inner_nodes(to, target, from, source);
    const int last = target[c];
    target.resize(c - 1);
    for (int k = c; k <= b - 1; ++k) {
        const int m = to.new_node(from.pos[source[k]], edge);
        // The kind and edge number mark the node as lying on this edge, as fix_boundaries and
        // split_edge_segment expect.
        to.nodekind[m] = NodeKind::Edge;
        to.nbdid[m] = edge;
        if (to.scaled) to.nodescale[m] = from.scaled ? from.nodescale[source[k]] : 0;
        target.push(m);
    }
    target.push(last);
}

// The overload for meshes that already have triangles: nodes are added by splitting cells, so the
// triangulation stays whole.
void DomainSpec::align_edges(int s) {
    CompMesh& L = sheet_mesh(s);
    CompMesh& U = sheet_mesh(s + 1);
    each_shared_edge(sheet_domains[s], L, sheet_domains[s + 1], U, sheetedgemap, s,
                     [&](int i, int j, int E) { match_split_edges(s, L, i, U, j, E); });
}

// Walks both node lists from the start and halves the longer segment wherever the two nodes at
// position k differ, until they agree and k can advance. Position 1 is taken as shared, being the
// joint.
void DomainSpec::match_split_edges(int s, CompMesh& L, int i, CompMesh& U, int j, int E) {
    int splits = 0;
    for (int k = 2;;) {
        // Fetched anew each time round, as a split rebuilds the list.
        LVector& A = L.enodelist[i];
        LVector& B = U.enodelist[j];
        if (k > A.length() || k > B.length()) break;
        const double a = distance(L.pos[A[k - 1]], L.pos[A[k]]);
        const double b = distance(U.pos[B[k - 1]], U.pos[B[k]]);
        const double m = distance(L.pos[A[k]], U.pos[B[k]]);
        const double longer = std::max(a, b);
        // Agreement is measured against the longer of the two segments, so the tolerance shrinks
        // with the mesh.
        if (m < kAgree * longer) {
            splits = 0;
            if (k == A.length()) break;
            ++k;
            continue;
        }
        if (++splits > kSplitsPerPosition) break;
        // With a = 1 and b = 0.5 along a straight edge, the lower segment is halved at 0.5, right
        // at the upper node; the next round finds the two in agreement and moves on.
        if (b < kShorter * a)
            split_edge_segment(L, i, k, U.pos[B[k]], kSnap * longer);
        else
            split_edge_segment(U, j, k, L.pos[A[k]], kSnap * longer);
    }
    // Running out of splits, or one list ending early, shows up here as unequal lengths.
    if (L.enodelist[i].length() != U.enodelist[j].length()) {
        std::string message = format_text("Surfaces %d and %d do not share the nodes of 3D edge %d", s, s + 1, E);
        exec_error(message.c_str());
    }
}

void DomainSpec::split_edge_segment(CompMesh& mesh, int e, int k, const DPoint3& partner, double reach) {
    LVector& list = mesh.enodelist[e];
    const int c = mesh.common_cell(list[k - 1], list[k]);
    if (c <= 0) exec_error("A surface edge segment has no cell");
    // Nodes numbered above this were made by the split below.
    const int before = mesh.nnodes;
    // The segment itself is halved: a split of the cell's longest side elsewhere would
    // leave the edge as it was.
    const int side = mesh.local_side2(c, list[k - 1], list[k]);
    // The chosen side can be halved on its own only where no neighbouring cell lies across it;
    // otherwise the cell is split the ordinary way.
    if (side > 0 && mesh.nabor(c, side) == 0) {
        mesh.bsplits.reset(2);
        mesh.split_cell2(c, side, 0, 0);
    } else {
        mesh.split_cell(c);
    }
    mesh.one_enodelist(e);
    // Only new edge nodes near the partner are moved, which makes the two surfaces meet exactly
    // instead of within rounding.
    for (int n = before + 1; n <= mesh.nnodes; ++n)
        if (mesh.nodekind[n] == NodeKind::Edge && distance(mesh.pos[n], partner) < reach) mesh.pos[n] = partner;
}

// ---- proximity ----

int DomainSpec::proximity(int n, Evaluator& evaluator, double rate) {
    // Returns the total number of splits. Refining one surface lowers the sizes its neighbours
    // see, so the sweep over all pairs is repeated until it changes nothing or the limit is
    // reached.
    int total = 0;
    for (int pass = 1; pass <= kProximityPasses; ++pass) {
        int splits = 0;
        for (int s = 1; s <= n - 1; ++s) {
            if (regioncount[s] == 0 || regioncount[s + 1] == 0) continue;
            CompMesh& L = sheet_mesh(s);
            CompMesh& U = sheet_mesh(s + 1);
            // Taken before the pass, so that fix_boundaries touches only the nodes the pass added.
            const int lower_nodes = L.nnodes, upper_nodes = U.nnodes;
            splits += proximity_pass(s, evaluator, rate);
            L.fix_boundaries(lower_nodes, evaluator);
            U.fix_boundaries(upper_nodes, evaluator);
        }
        total += splits;
        if (splits == 0) break;
    }
    return total;
}

int DomainSpec::proximity_pass(int s, Evaluator& evaluator, double rate) {
    CompMesh& L = sheet_mesh(s);
    CompMesh& U = sheet_mesh(s + 1);
    // The lower surface goes first, and the upper one is then measured against its new nodes and
    // reduced scales.
    int splits = close_scales(L, s, U, s + 1, evaluator, rate, "D1.REG");
    splits += close_scales(U, s + 1, L, s, evaluator, rate, "D2.REG");
    return splits;
}

int DomainSpec::close_scales(CompMesh& M, int sheet, const CompMesh& other, int other_sheet, Evaluator& evaluator,
                             double rate, const char* region_label) {
    const Domain& own = sheet_domains[sheet];
    const Domain& far = sheet_domains[other_sheet];
    const int l = std::min(sheet, other_sheet);
    const Domain& layer = layer_domains[l];
    const double tolerance = bounds.fuzz;
    // Built once per call; the other mesh does not change while this one is refined.
    NearestNodes nearest(other);
    for (int i = 1; i <= M.nnodes; ++i) {
        // Edge and joint nodes are left out; for an interior node nbdid is the region whose
        // surface it lies on.
        if (!(M.nodeflags[i] & NodeFlag::LIVE) || M.nodekind[i] != NodeKind::Interior) continue;
        DPoint3& p = M.pos[i];
        const int r = M.nbdid[i];
        p.z = height_at(own, r, p.x, p.y, evaluator);
        const int k = far.find_region(p.x, p.y);
        // A plan point outside the other surface has nothing to be close to.
        if (k <= 0) continue;
        const double other_z = height_at(far, k, p.x, p.y, evaluator);
        // Ordered by surface number, not by height, so that a negative gap reveals a crossing.
        const double lower_z = sheet < other_sheet ? p.z : other_z;
        const double upper_z = sheet < other_sheet ? other_z : p.z;
        // Pinched layer regions may have no thickness, so an inversion there is not reported.
        if (upper_z < lower_z - tolerance) {
            const int y = layer.find_region(p.x, p.y);
            if (y > 0 && layer.regions[y].kind != pinchedreg)
                report_crossing(l, i, p, lower_z, upper_z, r, y, layer.regions[y].kind, region_label, far, k);
        }
        if (!M.scaled) continue;
        // A node farther than scale / rate cannot lower the scale.
        const int o = nearest.find(p, rate > 0 ? M.nodescale[i] / rate : 1e300);
        // With rate 0.25, a node of scale 2 at distance 4 from one of scale 0.5 drops to 4 * 0.25
        // + 0.5 = 1.5.
        if (o > 0)
            M.nodescale[i] = std::min(M.nodescale[i], distance(p, other.pos[o]) * rate + (other.scaled ? other.nodescale[o] : 0));
    }
    int splits = 0;
    // Fixed before the loop, so cells added by splits wait for the next pass, when their nodes
    // have been compared with the other surface.
    const int cells = M.ncells;
    for (int c = 1; c <= cells; ++c) {
        if (!(M.cellflags[c] & CellFlag::LIVE) || !M.scaled) continue;
        const double m = (M.nodescale[M.nodix(c, 1)] + M.nodescale[M.nodix(c, 2)] + M.nodescale[M.nodix(c, 3)]) / 3;
        if (plan_area(M, c) > kSplitArea * m * m) {
            M.split_cell(c);
            ++splits;
        }
    }
    return splits;
}

void DomainSpec::report_crossing(int l, int node, const DPoint3& p, double lower_z, double upper_z, int region,
                                 int layer_region, int kind, const char* region_label, const Domain& far, int far_region) {
    // The details go to the thread's error file if there is one; cross_layers is called either
    // way.
    if (FILE* file = thread_error_file(owner)) {
        std::fprintf(file, "NODE %d (%g,%g,%g) Z2=%g DZ=%g\n", node, p.x, p.y, lower_z, upper_z, upper_z - lower_z);
        std::fprintf(file, "%s=%d DLAYER.REG=%d DLAYER.KIND=%d\n", region_label, region, layer_region, kind);
        std::fprintf(file, "FUZZ=%g\n", bounds.fuzz);
        std::fputs("SHEETFUN\n", file);
        if (far_region <= far.sheetreg.count() && far.sheetreg[far_region]) Tree::print_tree(far.sheetreg[far_region], file, "");
    }
    cross_layers(l, DPoint3{p.x, p.y, lower_z}, "are crossed", nullptr);
}

// ---- the surface mesh of one sheet ----

void CompMesh::grid_surface(int surface, Evaluator& evaluator) {
    TRACE_OWNED("CompMesh::grid_surface", thread);
    PDEData* job = run();
    Modifier analysis(nullptr, 0, 0);
    // A surface domain carries its surface's name.
    const BString& name = domain && domain->sheet_name.length() > 0 ? domain->sheet_name : domain->name;
    std::string title = name.length() > 0 ? format_text("Surface %d '%s' Mesh", surface, name.c_str())
                                          : format_text("Surface %d Mesh", surface);
    // The surface functions and gradients are evaluated hundreds of times per triangle;
    // they stay as they are until the mesh is made.
    PlainFormulaTable compiled;
    for (int r = 1; r <= domain->sheetreg.count(); ++r) compiled.add(domain->sheetreg[r]);
    for (int r = 1; r <= domain->gradsheet.count(); ++r) compiled.add_vector(domain->gradsheet[r]);
    // Holds for the rest of the function and so covers newmesh2. It is declared after the table
    // and therefore destroyed before it.
    PlainFormulaScope fast(evaluator, compiled);
    if (!newmesh2(0, title.c_str(), 1, false, surface, evaluator)) parse_error("Mesh Generation Failed");
    // The domain's box grows to the real nodes; newmesh3 then adds it to the bounds of the whole
    // layered domain.
    for (int i = 1; i <= nnodes; ++i)
        if (nodeflags[i] & NodeFlag::LIVE) domain->bounds.add_point(pos[i]);
    domain->bounds.update();
    if (job) DoPlot::status_mesh(*job, *this, 3, title.c_str(), 0, 0, domain->regions.count(), 0, true);
    const bool review = job && job->domain_review;
    if (review || compmesh_debug) {
        title += "\n";
        if (FILE* file = thread_error_file(thread))
            std::fprintf(file, "GRID_SURFACE Domainonly=%d db=%d\n", review ? 1 : 0, compmesh_debug);
        pause_quit(title.c_str(), 1);
    }
}

// Builds the nodes of edge e from an edge of the surface below, keeping x and y so that the two
// line up in plan, and moving z onto this surface. The ends are this mesh's own joint nodes.
void CompMesh::copy_enodelist(int e, const CompMesh& lower, int row, PlanEvaluator& evaluator) {
    const Edge& edge = domain->edges[e];
    // The larger number picks a real region when the other side is 0: left 0 and right 3 gives 3.
    const int r = std::max(edge.leftregion, edge.rightregion);
    LVector& list = enodelist[e];
    list.resize(0);
    list.push(jnodelist[edge.j1][1]);
    // A row outside the lower mesh leaves the edge as one segment between its two joints.
    if (row >= 1 && row <= lower.enodelist.length()) {
        const LVector& from = lower.enodelist[row];
        for (int k = 2; k < from.length(); ++k) {
            const int b = from[k];
            DPoint3 p = lower.pos[b];
            p.z = newton_height(*domain, r, p, evaluator);
            const int m = new_node(p, e);
            nodekind[m] = NodeKind::Edge;
            nbdid[m] = e;
            if (scaled) nodescale[m] = lower.scaled ? lower.nodescale[b] : 0;
            list.push(m);
        }
    }
    list.push(jnodelist[edge.j2][1]);
}

// Puts the edge nodes numbered after first back on their curve, since a split may place them off
// it. The node is projected onto the edge in plan, then z is taken from the surface at the new
// point, so the order of the two matters.
void CompMesh::fix_boundaries(int first, PlanEvaluator& evaluator) {
    for (int n = first + 1; n <= nnodes; ++n) {
        if (nodekind[n] != NodeKind::Edge) continue;
        const int e = nbdid[n];
        if (e < 1 || e > domain->edges.count()) continue;
        const Edge& edge = domain->edges[e];
        DPoint2 at{pos[n].x, pos[n].y};
        edge.project_point(at, &evaluator);
        // An edge without regions passes 0, for which height_at gives height 0.
        const int r = edge.regions.length() > 0 ? edge.regions[1] : 0;
        pos[n] = DPoint3{at.x, at.y, height_at(*domain, r, at.x, at.y, evaluator)};
    }
}
