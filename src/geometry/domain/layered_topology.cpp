// The 3D topology of a layered domain: the stack of analysed surface and layer domains
// becomes one 3D Domain, surface by surface from the bottom. Each surface gives its
// joints, edges, loops and patches (one face per ordinary region); from the second
// surface on, the layer below gets its vertical edges, sidewalls (one face per live
// layer edge) and bricks (one 3D region per ordinary layer region). Where two
// neighbouring surfaces coincide (merged regions and edges) their joints and edges are
// shared, so that no wall of no height is made. Then the links between joints, edges,
// faces and regions, the live entities, the conditions, the materials, the periodicity
// and the active variables.
//
// The cross-surface maps hold 16-bit numbers: no entity of the 3D domain may be
// numbered above 65535, and the build refuses a domain that would be.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/domain/layered_lookups.h"
#include "geometry/domain/plan_evaluator.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/modifier.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "geometry/domain/reconnect_ops.h"
#include "solve/formulation/bc_sets.h"

namespace {

constexpr int kMapLimit = 65535;          // the largest number a 16-bit map holds
constexpr int kReplicaSamples = 31;       // points compared along a shared edge
constexpr double kProbeFraction = 0.001;  // of an edge's length, beside its midpoint
constexpr double kFullTurnShare = 0.999;  // of a full turn: the surface that closes a revolution

// Refuses an entity number the 16-bit maps cannot hold: the user's domain is too large,
// not a fault of the build.
int checked_number(int number, const char* what) {
    // The limit itself still passes: 65535 is returned and 65536 is refused. The number comes back
    // unchanged, so the check can wrap the call that makes the entity; the entity therefore
    // already exists when it is refused.
    if (number > kMapLimit)
        fatal_error(format_text("The 3D domain has more than %d %s: its surfaces and layers cannot be mapped",
                                kMapLimit, what)
                        .c_str());
    return number;
}

// A map of n entries, all 0.
void zeroed(NVector& map, int n) {
    // Maps are one-based. A 0 means that the entity has no counterpart in the 3D domain, so each
    // map is cleared before it is filled.
    map.resize(n, 0);
    for (int i = 1; i <= n; ++i) map[i] = 0;
}

// The check comes before the cast, which keeps only the low 16 bits: 65537 would be stored as 1
// and point at another entity, and 65536 as 0, which readers take for an entity without a
// counterpart.
void store(NVector& map, int i, int value, const char* what) {
    map[i] = static_cast<uint16_t>(checked_number(value, what));
}

// An index outside the map reads as 0, the same as an entry that was not mapped, so callers have
// one value to test.
int entry(const NVector& map, int i) { return i >= 1 && i <= map.length() ? map[i] : 0; }

// Edge and loop numbers carry their direction as a sign while the maps are indexed by the
// magnitude. Callers split off the sign, look up the magnitude and put the sign back; 0 counts as
// positive.
int sign_of(int n) { return n < 0 ? -1 : 1; }

// The rewrite of a wall's function about the rotation axis: about x the plan's second
// coordinate is the radius, about y its first.
int axiface_type(uint8_t axis) { return axis == 'x' ? 1 : axis == 'y' ? 2 : 0; }

// Both ends of the bottom edge lie at other angles than those of the top edge: the wall
// between them turns about the axis.
bool ends_turn(const Domain& D, int bottom, int top) {
    // The angles are in orig.z, since pos holds the point placed in space. If the two surfaces
    // share one end, its angles are equal and the answer is false.
    const Edge& below = D.edges[bottom];
    const Edge& above = D.edges[top];
    return D.joints[below.j1].orig.z != D.joints[above.j1].orig.z &&
           D.joints[below.j2].orig.z != D.joints[above.j2].orig.z;
}

// Each spacing is entered once, so merging the same list again through another face or region
// changes nothing.
void merge_spaces(NVector& spaces, const NVector& more) {
    for (int i = 1; i <= more.length(); ++i) spaces.find_or_push(more[i]);
}

// A table of settings may be shorter than the number of surfaces, layers or regions; a missing row
// gives null, which callers take as nothing set. The pointer looks into the list itself, so it
// must not be kept across a resize.
template <class Nested>
const auto* row_of(const Nested& lists, int i) {
    return i >= 1 && i <= lists.length() ? &lists[i] : nullptr;
}

void merge_row(NVector& spaces, const NVector2& rows, int i) {
    if (const NVector* row = row_of(rows, i)) merge_spaces(spaces, *row);
}

void merge_row(NVector& spaces, const NVector3& rows, int i, int j) {
    if (const NVector2* outer = row_of(rows, i)) merge_row(spaces, *outer, j);
}

bool has_table_surface(const Domain& d) {
    for (int i = 1; i <= d.tablesurface.length(); ++i)
        if (d.tablesurface[i]) return true;
    return false;
}

// The stored surface expression has the opposite sign of the height: a value of -2.5 gives 2.5.
// Taking it from 0.0 also turns a zero value into plain zero, not negative zero.
double surface_height(const Domain& surface, int r, const DPoint2& point, PlanEvaluator& evaluator) {
    return 0.0 - evaluator.eval_root_p2(surface.sheetreg[r], point);
}

// The first region of an edge's list, else a side of it; 0 without any.
int first_region(const Edge& e) {
    if (!e.regions.empty()) return e.regions[1];
    return e.leftregion ? e.leftregion : e.rightregion;
}

}  // namespace

// ---- the whole build ----

int DomainSpec::combine_sets(int a, int b) {
    // Set 0 is the neutral element, and a set combined with itself is itself. Only two different
    // sets that are both nonzero need the run's table, so a build without one fails only when
    // there is really something to combine.
    if (a == 0 || a == b) return b;
    if (b == 0) return a;
    BCSetTable* table = run_formulas().bc_sets;
    if (!table) exec_error("Combining boundary-condition sets needs the run's table of sets");
    return table->combine(a, b);
}

// D must come in without joints, edges, loops or regions. The formulas and the run may be absent
// in part: each use below has a fallback, except where two different condition sets must be
// combined.
void DomainSpec::build_3d_domain(Domain& D, PlanEvaluator& evaluator) {
    TRACE_OWNED("DomainSpec::build_3d_domain", owner);
    const DomainFormulas formulas = run_formulas();
    Modifier analysis(formulas.analysis, 0, 0);
    // These two members carry the run's settings to the methods called below, which take no
    // formulas of their own.
    reconnect_regions_ = formulas.region_reconnect;
    metric_ = formulas.metric;
    // The look-ups serve this build only: they hold the lists of its domains.
    struct LookupScope {
        // The destructor also runs when an error leaves the build half way, so no look-ups stay
        // behind that refer to this build's domains. Methods that test lookups_ fall back on plain
        // searches without them.
        std::unique_ptr<LayeredLookups>& held;
        ~LookupScope() { held.reset(); }
    } scope{lookups_};
    lookups_ = std::make_unique<LayeredLookups>();
    const int n = sheet_domains.count();
    // Each map gets one row per surface. There is one layer fewer than surfaces, so this build
    // fills only rows 1 to n - 1 of layeregmap and edgefacemap.
    for (NVector2* map : {&sheetjointmap, &sheetedgemap, &sheetloopmap, &sheetfacemap, &layeregmap, &edgefacemap})
        map->resize_all(n, 0);

    // Without a run, or with a grid number of 0 or less, 1 is used, which keeps the divisions
    // below defined and lets a cell be as large as the whole range.
    const int ngrid = run && run->ngrid > 0 ? run->ngrid : 1;
    min_feature = bounds.shortseg;
    max_cell = bounds.max_range / ngrid;
    // The 3D domain starts without entities: it is made fresh for the build.
    if (D.joints.count() || D.edges.count() || D.loops.count() || D.regions.count())
        exec_error("The 3D domain must be empty before the layered build");
    D.faces.destruct();
    D.dim = 3;
    D.aspect = run ? run->aspect : aspect;
    // This is only a starting value: sidewalls lowers it when a vertical edge turns out shorter,
    // as in a thin layer.
    D.min_feature = D.bounds.shortseg;
    D.max_cell = D.bounds.max_range / ngrid;
    // The periodic maps are copied with empty renumberings, as the map numbers on the surface
    // joints and edges, and zperiodic itself, are used on D's list as they stand.
    D.plist.copy_plist(plist, false, empty_renumbering, empty_renumbering, empty_renumbering);
    D.curved = curved;
    D.sheetfuns.copy(sheetfuns);

    // The order matters. Edges look up their ends in the joint map, loops look up the edge map,
    // patches the loop map, and the links need the patches. A layer can only be closed once both
    // its surfaces are mapped, so layer k - 1 follows surface k; its bricks then look up the walls
    // made just before.
    for (int k = 1; k <= n; ++k) {
        surface_joints(D, k);
        surface_edges(D, k, evaluator);
        surface_loops(D, k);
        surface_patches(D, k);
        link_surface_edges(D, k);
        if (k >= 2) {
            sidewalls(D, k - 1, analysis);
            find_bricks(D, k - 1);
            link_face_regions(D);
            if (run) run->checkpoint();
        }
    }
    // The fixed points are added before the live entities are settled, which keeps them by their
    // flag alone: they have no region to keep them alive.
    isolated_fixed_points(D);
    // This completes the region lists of the joints, from which settle_live_entities then decides
    // which joints are alive.
    settle_edge_regions(D);
    settle_live_entities(D);

    // An empty table stands in when the run has none. It is declared at this level because the
    // reference below is used until map_jumps3.
    BCSetTable none;
    BCSetTable& table = formulas.bc_sets ? *formulas.bc_sets : none;
    D.edge_bcs(table, formulas.variables);
    D.joint_bcs(table, formulas.variables);
    if (formulas.definitions) {
        D.sort_materials(formulas.definitions->parameters);
    } else {
        ParameterList no_parameters;
        D.sort_materials(no_parameters);
    }
    // This sets the final offset in the z map and enters the face pairs, so it comes before the
    // calls that work on the periodic maps and faces.
    if (zperiodic) domain_zperiodicity(D);
    D.get_periodic_transforms(3, evaluator);
    D.periodic_faces();
    D.map_jumps3(table, &sheetlocs);
    active_variables(D, formulas.variables);
    // This must follow settle_live_entities, which drops region numbers that cannot be looked up
    // and clears the alive flag that is tested here.
    vertical_edge_spacings(D);
}

// ---- one surface ----

void DomainSpec::surface_joints(Domain& D, int k) {
    Domain& S = sheet_domains[k];
    NVector& map = sheetjointmap[k];
    zeroed(map, S.joints.count());
    const Metric* metric = metric_;
    for (int j = 1; j <= S.joints.count(); ++j) {
        Joint& joint = S.joints[j];
        DPoint3 point = joint.pos;
        if (axial) {
            // The heights of an axial extrusion are angles: the largest one is the
            // plan's sweep, and the joint is placed in space.
            if (joint.pos.z > max_sweep) max_sweep = joint.pos.z;
            // A temporary joint does the conversion, so the surface's own joint keeps its angle,
            // and the search below compares points in space.
            Joint placed;
            placed.axis = joint.axis;
            placed.orig = joint.pos;
            placed.to_cartesian(metric);
            point = placed.pos;
        }
        // The search covers the whole of D, not just the surface below: the surface that closes a
        // full revolution can so find the joints of the first one. Only if no joint lies there is
        // a declared merge tried, and only then is a joint made.
        int J = lookups_->find_joint(D.joints, point, D.bounds.lock);
        if (!J) J = test_merge_joint(k, j);
        if (!J) {
            J = checked_number(D.joints.new_joint(point, joint.axis), "joints");
            Joint& made = D.joints[J];
            made.base = joint.base;
            if (axial) {
                // The new joint was made at the point in space; orig keeps the plan position with
                // its angle, which ends_turn and the crossing test in sidewalls read later.
                made.orig = joint.pos;
                made.to_cartesian(metric);
            }
        }
        store(map, j, J, "joints");
        Joint& J3 = D.joints[J];
        // On a shared joint the place and flags of the latest surface stand, while sheets collects
        // the surfaces that meet there.
        J3.loc = joint.loc;
        J3.flags = joint.flags;
        J3.sheets.find_or_push(static_cast<uint16_t>(k));
        D.bounds.add_point(J3.pos);
    }
    D.bounds.update();
    // The images need the finished map, so they are added in a second pass. A joint shared by
    // several surfaces gathers the images from each of them.
    for (int j = 1; j <= S.joints.count(); ++j) {
        const Joint& joint = S.joints[j];
        if (!joint.pmaster[0]) continue;
        Joint& J3 = D.joints[map[j]];
        J3.add_image(joint.pmaster[0]);
        J3.add_image(joint.pmaster[1]);
    }
}

void DomainSpec::surface_edges(Domain& D, int k, PlanEvaluator& evaluator) {
    Domain& S = sheet_domains[k];
    NVector& map = sheetedgemap[k];
    const NVector& joint_map = sheetjointmap[k];
    zeroed(map, S.edges.count());
    for (int e = 1; e <= S.edges.count(); ++e) {
        Edge& edge = S.edges[e];
        const int J1 = joint_map[edge.j1], J2 = joint_map[edge.j2];
        // The bottom surface has nothing beneath it to share with. For the others, a nonzero
        // result is an edge that D already has, and no copy is made.
        int E = k == 1 ? 0 : find_edge_replica(k, e, evaluator);
        if (!E) E = checked_number(Edge::copy_edge(D.edges, edge, J1, J2), "edges");
        store(map, e, E, "edges");
        Edge& E3 = D.edges[E];
        E3.sheet = k;
        E3.j1 = J1;
        E3.j2 = J2;
        // The two end joints learn of the edge here. A shared edge comes by a second time and must
        // not be listed twice.
        for (int J : {J1, J2})
            if (!D.joints[J].edges.find(E)) D.joints[J].edges.insert_sorted(E);
        for (int l : edge.bloops) E3.bloops.find_or_push(l);
        // The copied list holds region numbers of the surface, not of D, so it is emptied. On a
        // shared edge this also drops the bricks of the layer below; link_face_regions brings them
        // back from the faces, which is why it goes over all edges after each layer.
        E3.regions.resize(0);
    }
    for (int e = 1; e <= S.edges.count(); ++e)
        if (S.edges[e].pmaster[0]) D.edges[map[e]].add_image(S.edges[e].pmaster[0]);
}

void DomainSpec::surface_loops(Domain& D, int k) {
    Domain& S = sheet_domains[k];
    NVector& map = sheetloopmap[k];
    zeroed(map, S.loops.count());
    for (int l = 1; l <= S.loops.count(); ++l) {
        const int L3 = checked_number(D.loops.copy_loop(S.loops[l]), "loops");
        store(map, l, L3, "loops");
        LVector& loop_edges = D.loops[L3].edges;
        // The copied loop still holds the surface's edge numbers. Each is replaced by the 3D
        // number with its direction kept: if edge 7 became 42, then -7 becomes -42.
        for (int m = 1; m <= loop_edges.length(); ++m) {
            const int e = loop_edges[m];
            loop_edges[m] = sign_of(e) * sheetedgemap[k][std::abs(e)];
        }
    }
}

void DomainSpec::surface_patches(Domain& D, int k) {
    Domain& S = sheet_domains[k];
    const int n = sheet_domains.count();
    NVector& map = sheetfacemap[k];
    zeroed(map, S.regions.count());
    for (int r = 1; r <= S.regions.count(); ++r) {
        const Region& region = S.regions[r];
        // Regions of another kind get no patch and keep a 0 in the map, which the later passes
        // test before they index the faces.
        if (region.kind != includereg) continue;
        const int f = checked_number(D.faces.new_face(face_patch), "faces");
        store(map, r, f, "faces");
        Face& face = D.faces[f];
        const int base = region.base;
        face.sheet_region = r;
        face.base = base;
        // For a patch this is the number of its surface, while sidewalls stores the number of the
        // layer in the same field.
        face.layer = k;
        merge_row(face.spaces, sheetspaces, k);
        merge_row(face.spaces, regspaces, base);
        // A patch bounds the layer beneath it and the layer above it, so it takes the spacings of
        // both. The bottom surface has no layer beneath and the top one has none above. These
        // tables are indexed by base, not by r.
        if (k != 1) merge_row(face.spaces, layerregspaces, k - 1, base);
        if (k != n) merge_row(face.spaces, layerregspaces, k, base);
        merge_row(face.spaces, sheetregspaces, k, base);
        if (r <= S.sheetreg.count()) {
            // The face gets copies of the two trees, and the surface domain keeps its own.
            face.surface_fn = Tree::copy_tree(S.sheetreg[r]);
            face.gradient_fn = Tree::copy_tree(S.gradsheet[r]);
        }
        // A surface with a constant gradient is a plane, so only a gradient that is not a constant
        // expression makes the patch curved. Without a gradient the patch counts as flat.
        face.curve = face.gradient_fn && face.gradient_fn->rhsclass != Constex ? 1 : 0;
        // The set for the whole surface comes first and the set for this region on this surface is
        // combined into it; either may be 0.
        int set = combine_sets(0, entry(sheetbc, k));
        if (const NVector* row = row_of(sheetregbc, k)) set = combine_sets(set, entry(*row, base));
        face.bcset = set;
        for (int l : region.loops) face.loops.push(sign_of(l) * sheetloopmap[k][std::abs(l)]);
        if (run) run->checkpoint();
    }
}

void DomainSpec::link_surface_edges(Domain& D, int k) {
    Domain& S = sheet_domains[k];
    for (int e = 1; e <= S.edges.count(); ++e) {
        const Edge& edge = S.edges[e];
        Edge& E3 = D.edges[sheetedgemap[k][e]];
        E3.j1 = sheetjointmap[k][edge.j1];
        E3.j2 = sheetjointmap[k][edge.j2];
        // An edge is curved in space for either of two reasons: its plan shape is not a line, or,
        // further down, a patch it borders is curved, which bends even a straight plan edge.
        if (E3.shape != shape_line) E3.flags |= edge_curve;
        // The surface's own edge is read here, because the list on the 3D edge was emptied by
        // surface_edges.
        for (int r : edge.regions) {
            const int f = entry(sheetfacemap[k], r);
            if (!f) continue;
            E3.faces.find_or_push(f);
            D.joints[E3.j1].faces.find_or_push(f);
            D.joints[E3.j2].faces.find_or_push(f);
            if (D.faces[f].curve) E3.flags |= edge_curve;
        }
    }
}

// An edge and its two joints border whatever regions lie on either side of their faces. A side of
// 0 is the outside. Entries are made only once, so the repeated pass after each layer adds just
// what is new.
void DomainSpec::link_face_regions(Domain& D) {
    for (int e = 1; e <= D.edges.count(); ++e) {
        Edge& edge = D.edges[e];
        for (int f : edge.faces) {
            const Face& face = D.faces[f];
            for (int r : {face.lreg, face.rreg}) {
                if (r <= 0) continue;
                edge.regions.find_or_push(r);
                D.joints[edge.j1].regions.find_or_push(r);
                D.joints[edge.j2].regions.find_or_push(r);
            }
        }
    }
}

// ---- after the last surface ----

void DomainSpec::isolated_fixed_points(Domain& D) {
    // These joints are those of the specification itself, not of a surface. Each gets a new 3D
    // joint without edges or faces, whose only flag is the one that keeps it alive.
    for (int j = 1; j <= joints.count(); ++j) {
        const Joint& joint = joints[j];
        if (!(joint.flags & joint_fixpoint3)) continue;
        const int J = checked_number(D.joints.new_joint(joint.pos, joint.axis), "joints");
        D.joints[J].flags = joint_fixpoint3;
        D.joints[J].base = joint.base;
        D.joints[J].loc = joint.loc;
    }
}

void DomainSpec::settle_edge_regions(Domain& D) {
    LVector common;
    for (int e = 1; e <= D.edges.count(); ++e) {
        Edge& edge = D.edges[e];
        Joint& a = D.joints[edge.j1];
        Joint& b = D.joints[edge.j2];
        // The edge's regions are first given to both joints, then the edge takes the regions its
        // joints have in common, so it can gain regions but loses none. With edge {2}, first joint
        // {2, 3, 5} and second joint {3}, the second becomes {2, 3} and the edge ends with 2 and
        // 3.
        a.regions.merge_nonzero(edge.regions);
        b.regions.merge_nonzero(edge.regions);
        common.resize(0);
        for (int r : a.regions)
            if (b.regions.find(r)) common.push(r);
        edge.regions.assign(common);
    }
}

void DomainSpec::settle_live_entities(Domain& D) {
    for (int j = 1; j <= D.joints.count(); ++j) {
        Joint& joint = D.joints[j];
        // A fixed point lives without any region, and its list is then not looked at. For other
        // joints the test also raises an error on a region number that D does not have.
        joint.alive = (joint.flags & joint_fixpoint3) || test_reglist(D, joint.regions, "Joint", j, joint.loc) ? 1 : 0;
    }
    // Void bricks have another kind, so a face between a void and the outside is not alive.
    auto ordinary = [&D](int r) { return r > 0 && r <= D.regions.count() && D.regions[r].kind == includereg; };
    for (int f = 1; f <= D.faces.count(); ++f) {
        Face& face = D.faces[f];
        face.alive = ordinary(face.lreg) || ordinary(face.rreg) ? 1 : 0;
    }
    LVector kept;
    for (int e = 1; e <= D.edges.count(); ++e) {
        Edge& edge = D.edges[e];
        kept.resize(0);
        // Numbers that name no region of D are dropped, so that later passes can index D.regions
        // straight from this list.
        for (int r : edge.regions)
            if (r > 0 && r <= D.regions.count()) kept.push(r);
        edge.regions.assign(kept);
        // A dead edge stays dead. A live one needs a live face or a fixed point at its first
        // joint, so the loop over the faces must come before this one.
        if (!(edge.flags & edge_alive)) continue;
        bool live = (D.joints[edge.j1].flags & joint_fixpoint) != 0;
        for (int f : edge.faces) live = live || D.faces[f].alive;
        if (!live) edge.flags &= ~static_cast<uint32_t>(edge_alive);
    }
}

void DomainSpec::active_variables(Domain& D, int variables) {
    const int layers = layer_domains.count();
    for (int b = 1; b <= D.regions.count(); ++b) {
        Region& brick = D.regions[b];
        const int r = brick.base, L = brick.layer;
        brick.bytes.resize(variables, 0);
        // The bytes are indexed by variable: 1 is active, 0 inactive, 2 explicit. Later marks
        // overwrite earlier ones, so a variable that is listed both as inactive and as explicit
        // ends as 2.
        for (int v = 1; v <= variables; ++v) brick.bytes[v] = 1;
        auto mark = [&](const LVector* list, uint8_t value) {
            if (!list) return;
            // Variable numbers outside 1 to variables are passed over, as the byte list has no
            // place for them.
            for (int v : *list)
                if (v >= 1 && v <= variables) brick.bytes[v] = value;
        };
        mark(row_of(reginactive, r), 0);
        if (L >= 1 && L <= layers) {
            if (const LVector2* row = row_of(layerreginactive, L)) mark(row_of(*row, r), 0);
        }
        mark(row_of(regexplicit, r), 2);
        if (L >= 1 && L <= layers) {
            if (const LVector2* row = row_of(layerregexplicit, L)) mark(row_of(*row, r), 2);
        }
    }
    D.fill_varactive(false);
}

void DomainSpec::vertical_edge_spacings(Domain& D) {
    for (int L = 1; L <= layer_domains.count(); ++L) {
        const LVector& vertical = layer_domains[L].vedge;
        for (int v : vertical) {
            // A 0 stands for a plan joint whose two surfaces share one 3D joint, or which has no
            // match on one of them: there is no vertical edge to give spacings to.
            if (v <= 0) continue;
            Edge& edge = D.edges[v];
            if (!(edge.flags & edge_alive)) continue;
            // A vertical edge takes the spacings of the bricks and faces around it, on top of the
            // general one it got when it was made.
            for (int r : edge.regions) merge_spaces(edge.spaces, D.regions[r].spaces);
            for (int f : edge.faces) merge_spaces(edge.spaces, D.faces[f].spaces);
        }
    }
}

// ---- shared joints and edges ----

int DomainSpec::test_merge_joint(int k, int j) {
    // The result is a 3D joint number, or 0 for no merge. The merge tables are indexed by the
    // layer between the two surfaces, k - 1.
    if (!has_merges || k < 2) return 0;
    Domain& S = sheet_domains[k];
    Joint& joint = S.joints[j];
    const LVector* merged = row_of(mergeregs, k - 1);
    const NVector* merged_edges = row_of(bmerge, k - 1);
    bool shared = false;
    // The joint is shared if it borders a region that the layer declares merged, or, in the next
    // loop, if it ends an edge declared merged there.
    for (int q : joint.regions)
        if (merged && merged->find(S.regions[q].base)) shared = true;
    for (int e : joint.edges)
        for (int b : S.edges[e].bases)
            if (merged_edges && entry(*merged_edges, b)) shared = true;
    if (!shared) return 0;
    const Domain& below = sheet_domains[k - 1];
    const int m = match_joint(below.joints, joint);
    if (!m) return 0;
    // The surface's joint is moved onto the joint below, so that later uses of the surface see the
    // merged position. Look-ups already made for these joints would still answer for the old
    // position and are dropped.
    joint.pos = below.joints[m].pos;
    if (lookups_) lookups_->forget(S.joints);
    return sheetjointmap[k - 1][m];
}

// A merge declared in the specification is enough: either a base of the lower edge is marked as
// merged, or the upper edge borders a merged region. No heights are compared.
bool DomainSpec::edge_merged_below(int k, const Edge& lower, const Domain& S, const Edge& upper) const {
    if (const NVector* merged_edges = row_of(bmerge, k - 1))
        for (int b : lower.bases)
            if (entry(*merged_edges, b)) return true;
    if (const LVector* merged = row_of(mergeregs, k - 1))
        for (int r : upper.regions)
            if (merged->find(S.regions[r].base)) return true;
    return false;
}

bool DomainSpec::sample_replica(int k, const Edge& lower, const Edge& upper, PlanEvaluator& evaluator,
                                const char* second_text) {
    const Domain& below = sheet_domains[k - 1];
    const Domain& S = sheet_domains[k];
    // The heights come from a region's surface expression, so without a region on both edges there
    // is nothing to compare and the edges count as separate.
    const int r_lower = first_region(lower), r_upper = first_region(upper);
    if (!r_lower || !r_upper) return false;
    const double tolerance = bounds.gridlock;
    const bool tables = has_table_surface(below) || has_table_surface(S);
    bool within = true;
    bool was_within = false;
    for (int i = 1; i <= kReplicaSamples; ++i) {
        DPoint2 p;
        // The samples are evenly spaced along the length and leave out both ends: an edge of
        // length 16 is sampled at 0.5, 1.0 and so on up to 15.5.
        upper.point_at_length(p, i * upper.length / (kReplicaSamples + 1), &evaluator);
        const double d = surface_height(S, r_upper, p, evaluator) - surface_height(below, r_lower, p, evaluator);
        const bool close = std::fabs(d) <= tolerance;
        const DPoint3 at{p.x, p.y, 0};
        // The difference is the upper height less the lower one. A value below minus the tolerance
        // means that the upper surface has passed beneath the lower one, while a positive value is
        // simply the layer's thickness.
        if (d < -tolerance) cross_layers(k - 1, at, "are crossed", second_text);
        // Two surfaces must coincide along the whole edge or nowhere on it. A change between
        // neighbouring samples is reported, unless a table surface is involved. The first sample
        // has no predecessor and is not compared.
        if (i >= 2 && close != was_within && !tables) cross_layers(k - 1, at, "merge mid-segment", second_text);
        was_within = close;
        within = within && close;
    }
    // Only an edge with all its samples within the tolerance is shared; one sample apart is enough
    // to keep two edges.
    return within;
}

bool DomainSpec::closes_revolution(int k) const {
    // The limit is 0.999 of 2 pi, about 6.2769, so a full turn typed as 6.28 still closes the
    // revolution while 6.27 does not.
    return axial && k <= axiangle.length() && axiangle[k] > kFullTurnShare * 2 * std::numbers::pi;
}

int DomainSpec::find_edge_replica(int k, int e, PlanEvaluator& evaluator) {
    const Domain& below = sheet_domains[k - 1];
    Domain& S = sheet_domains[k];
    Edge& E = S.edges[e];
    const int A = sheetjointmap[k][E.j1], B = sheetjointmap[k][E.j2];
    // Sharing is possible only where both ends are already shared, so the surface's joints must be
    // mapped before its edges are looked at.
    if (const int f = replica_below(k, A, B)) {
        const Edge& F = below.edges[f];
        const int candidate = sheetedgemap[k - 1][f];
        int result = 0;
        if (edge_merged_below(k, F, S, E)) {
            result = candidate;
        } else {
            const int r_lower = first_region(F), r_upper = first_region(E);
            const bool compare = !(axial && F.shape == E.shape);
            // The same expression on both sides gives the same heights at each point, so sampling
            // is not needed. An axial build skips this test for edges of the same shape and goes
            // straight to the samples.
            if (compare && r_lower && r_upper && Tree::same_tree(below.sheetreg[r_lower], S.sheetreg[r_upper]))
                result = candidate;
            else
                result = sample_replica(k, F, E, evaluator, nullptr) ? candidate : 0;
        }
        // The outcome is kept on the surface's edge, 0 included, for the test of merged edges in
        // brick_sidewalls.
        E.merge = result;
        return result;
    }
    // The surface that closes a full revolution lies on the first one: its edge is the
    // first surface's edge of the same shape between the same joints.
    if (closes_revolution(k)) {
        const Domain& first = sheet_domains[1];
        for (int f = 1; f <= first.edges.count(); ++f) {
            const Edge& F = first.edges[f];
            if (F.shape == E.shape && F.j1 == E.j1 && F.j2 == E.j2) return sheetedgemap[1][f];
        }
    }
    // Apart from that, an edge over the same plan joints of the surface below is
    // compared only to report where the two cross or meet.
    const int base1 = S.joints[E.j1].base, base2 = S.joints[E.j2].base;
    // The result is dropped on purpose: the ends are not shared here, so the edge cannot be
    // either. The call serves only for the reports that the sampling makes.
    auto compare = [&](const Edge& F) {
        sample_replica(k, F, E, evaluator, "You should split this region into merged and unmerged subregions");
    };
    if (lookups_) {
        if (const std::vector<int>* pieces = lookups_->plan_joint_edges(below, base1, base2))
            for (int f : *pieces) compare(below.edges[f]);
        return 0;
    }
    for (int f = 1; f <= below.edges.count(); ++f) {
        const Edge& F = below.edges[f];
        if (!(F.flags & edge_alive)) continue;
        const int b1 = below.joints[F.j1].base, b2 = below.joints[F.j2].base;
        // The plan joints may come in either order, as the two surfaces may run the same edge in
        // opposite directions.
        if (!((b1 == base1 && b2 == base2) || (b1 == base2 && b2 == base1))) continue;
        compare(F);
    }
    return 0;
}

int DomainSpec::replica_below(int k, int A, int B) {
    const Domain& below = sheet_domains[k - 1];
    if (lookups_) return lookups_->mapped_edge(below, sheetjointmap[k - 1], A, B);
    for (int f = 1; f <= below.edges.count(); ++f) {
        const Edge& F = below.edges[f];
        // The direction counts in this search: an edge that runs from B to A is not a replica of
        // one that runs from A to B.
        if ((F.flags & edge_alive) && sheetjointmap[k - 1][F.j1] == A && sheetjointmap[k - 1][F.j2] == B) return f;
    }
    return 0;
}

bool DomainSpec::test_reglist(const Domain& D, const LVector& list, const char* kind, int number,
                              const TextLoc& place) const {
    // The search stops at the first ordinary region, so numbers after it are not checked. Entries
    // of 0 or less are passed over.
    for (int r : list) {
        if (r > D.regions.count())
            place.parse_error(format_text("%s %d has referenced an illegal Region number.\nThis may indicate improper "
                                          "overlaying of regions.",
                                          kind, number)
                                  .c_str());
        if (r >= 1 && D.regions[r].kind == includereg) return true;
    }
    return false;
}

// ---- vertical edges and sidewalls ----

void DomainSpec::sidewalls(Domain& D, int L, Modifier& analysis) {
    TRACE_OWNED("DomainSpec::sidewalls", owner);
    Domain& Sb = sheet_domains[L];
    Domain& St = sheet_domains[L + 1];
    Domain& Y = layer_domains[L];
    const Metric* metric = metric_;
    Y.vedge.resize(Y.joints.count(), 0);
    // The zeros stand for a joint without a vertical edge and an edge without a wall. Both are
    // normal results, and the later passes test for them.
    for (int j = 1; j <= Y.joints.count(); ++j) Y.vedge[j] = 0;
    Y.vface.resize(Y.edges.count(), 0);
    for (int e = 1; e <= Y.edges.count(); ++e) Y.vface[e] = 0;
    zeroed(edgefacemap[L], Y.edges.count());

    for (int j = 1; j <= Y.joints.count(); ++j) {
        const int b = match_joint(Sb.joints, Y.joints[j]);
        const int t = match_joint(St.joints, Y.joints[j]);
        // A plan joint may be missing on one of the surfaces, and where both surfaces share the 3D
        // joint the edge would have no length. In both cases the entry stays 0.
        if (!b || !t) continue;
        const int B = sheetjointmap[L][b], T = sheetjointmap[L + 1][t];
        if (B == T) continue;
        // Angles may wrap, so an axial top counts as crossed only if it lies more than a full turn
        // behind. From a bottom at 6.0, a top at 0.5 becomes 6.78 and passes, while a top at -1.0
        // becomes 5.28 and is crossed.
        const bool crossed = axial ? St.joints[t].orig.z + 2 * M_PI < Sb.joints[b].orig.z
                                   : D.joints[T].pos.z < D.joints[B].pos.z;
        if (crossed) cross_layers(L, D.joints[B].pos, "are crossed", nullptr);
        // D may already have this edge, so it is looked for first. Off the axis of an axial build
        // the edge is an arc, otherwise a straight line.
        int V = lookups_->vertical_edge(D, B, T, D.joints[B].axis ? shape_arc3 : shape_vline);
        if (!V) V = Edge::new_vline_edge(D.edges, B, T, &D.bounds, "", metric);
        V = checked_number(std::abs(V), "edges");
        Y.vedge[j] = V;
        Edge& edge = D.edges[V];
        edge.layer = L;
        D.joints[B].edges.find_or_push(V);
        D.joints[T].edges.find_or_push(V);
        edge.add_image(St.joints[t].pmaster[0]);
        edge.add_image(St.joints[t].pmaster[1]);
        if (mesh_spacing > 0) edge.spaces.find_or_push(static_cast<uint16_t>(mesh_spacing));
        if (edge.length < D.min_feature) D.min_feature = edge.length;
    }
    for (int t = 1; t <= St.joints.count(); ++t) {
        const Joint& top = St.joints[t];
        if (!top.pmaster[0]) continue;
        const int j = match_joint(Y.joints, top);
        const int V = j ? Y.vedge[j] : 0;
        if (V <= 0) continue;
        D.edges[V].add_image(top.pmaster[0]);
        D.edges[V].add_image(top.pmaster[1]);
    }

    LVector bottom, top;
    for (int e = 1; e <= Y.edges.count(); ++e) {
        const Edge& edge = Y.edges[e];
        if (!(edge.flags & edge_alive)) continue;
        // A failed trace raises an error in failed_sidewall, so from here on both chains hold at
        // least one piece and their first entries can be read.
        if (!list_fragments(bottom, Sb, Y, e, "D1")) failed_sidewall(L, L, e);
        if (!list_fragments(top, St, Y, e, "D2")) failed_sidewall(L, L + 1, e);
        const int Eb = sheetedgemap[L][std::abs(bottom[1])];
        const int Et = sheetedgemap[L + 1][std::abs(top[1])];
        // If both chains start with the same 3D edge, the surfaces coincide here and the wall
        // would have no height. Its conditions are not lost: they go to the shared edge.
        if (Eb == Et) {
            D.edges[Eb].bcset = combine_sets(D.edges[Eb].bcset, edge.bcset);
            continue;
        }
        const int f = checked_number(D.faces.new_face(face_sidewall), "faces");
        Face& face = D.faces[f];
        face.curve = (edge.flags & edge_curve) ? 1 : 0;
        face.layer = L;
        face.base = edge.bases.empty() ? e : edge.bases[1];
        face.pmaster = edge.pmaster[0];
        face.bloops.assign(edge.bloops);
        // Both sides start as outside. brick_sidewalls enters the bricks once find_bricks has
        // numbered them.
        face.lreg = face.rreg = 0;
        // The function is first built from the plan edge. The axial rewrite below works on that
        // function, so it has to come second.
        face.edge_face_function(edge, analysis);
        if (axial && ends_turn(D, Eb, Et)) {
            // A wall swept about the axis is a surface of revolution over the edge: its
            // function takes the distance from the axis in place of the plan's radius.
            face.axiface_function(axiface_type(axial), analysis);
            face.curve = 1;
        }
        if (mesh_spacing > 0) face.spaces.find_or_push(static_cast<uint16_t>(mesh_spacing));
        merge_row(face.spaces, layerspaces, L);
        for (int b : edge.bases) merge_row(face.spaces, layeredgespaces, L, b);
        Y.vface[e] = f;
        store(edgefacemap[L], e, f, "faces");
        face.bcset = edge.bcset;
        face_tags(D, Sb, bottom, sheetedgemap[L], f);
        face_tags(D, St, top, sheetedgemap[L + 1], f);
        const int V1 = Y.vedge[edge.j1], V2 = Y.vedge[edge.j2];
        // An end where the surfaces meet has no vertical edge, and its entry is 0.
        for (int V : {V1, V2})
            if (V > 0) D.edges[V].faces.find_or_push(f);

        const int loop = checked_number(D.loops.new_loop(), "loops");
        // The loop runs along the bottom, up at the second joint, back along the top and down at
        // the first. With bottom edge 3, top edge 8 and vertical edges 20 and 21, it is 3, 21, -8,
        // -20. The top is taken from its last piece to its first with each sign turned, or the
        // loop would not close.
        for (int d : bottom) D.loops.add_edge(loop, sign_of(d) * sheetedgemap[L][std::abs(d)]);
        D.loops.add_edge(loop, V2);
        for (int i = top.length(); i >= 1; --i) D.loops.add_edge(loop, -sign_of(top[i]) * sheetedgemap[L + 1][std::abs(top[i])]);
        D.loops.add_edge(loop, -V1);
        face.loops.push(loop);
    }
}

void DomainSpec::failed_sidewall(int layer, int surface, int segment) {
    const std::string message =
        format_text("Failed Tracing Boundary of Sidewall\non Layer %d Surface %d Segment %d\n", layer, surface, segment);
    // The thread context, its error file and the run may each be absent; the error raised at the
    // end depends on none of them.
    ThreadContext* context = find_thread_context(owner);
    if (context && context->error_file) print_domain(context->error_file, message.c_str(), "");
    if (run) run->pause_quit(message.c_str(), false);
    exec_error(message.c_str());
}

bool DomainSpec::list_fragments(LVector& fragments, const Domain& surface, const Domain& layer, int e,
                                const char* /*list_name*/) const {
    const Edge& edge = layer.edges[e];
    LVector candidates;
    if (lookups_) {
        lookups_->fragment_candidates(surface, edge, candidates);
    } else {
        for (int c = 1; c <= surface.edges.count(); ++c) {
            const Edge& piece = surface.edges[c];
            if (!(piece.flags & edge_alive)) continue;
            bool holds_all = true;
            // A surface may cut one layer edge into several pieces. A live piece is a candidate if
            // it descends from all the bases of the layer edge; a layer edge without bases
            // therefore accepts each live piece.
            for (int b : edge.bases) holds_all = holds_all && piece.bases.find(b) != 0;
            if (holds_all) candidates.push(c);
        }
    }
    const int from = match_joint(surface.joints, layer.joints[edge.j1]);
    const int to = match_joint(surface.joints, layer.joints[edge.j2]);
    fragments.resize(0);
    // The old content is cleared before this return, so a failure never leaves the chain of an
    // earlier edge in the list.
    if (!from || !to) return false;
    return wander(fragments, from, to, surface, candidates);
}

// A depth-first search chains pieces until one ends at the target, with a minus for a piece run
// backwards. Going from joint 1 to 3 with piece 4 from 1 to 2 and piece 5 from 3 to 2, the path
// becomes 4, -5.
bool DomainSpec::wander(LVector& path, int from, int to, const Domain& surface, const LVector& candidates) const {
    for (int c : candidates) {
        // A piece already on the path, in either direction, is not used again, which is what ends
        // the recursion when pieces form a ring.
        if (path.find(c) || path.find(-c)) continue;
        const Edge& piece = surface.edges[c];
        if (piece.j1 == from) {
            path.push(c);
            if (piece.j2 == to || wander(path, piece.j2, to, surface, candidates)) return true;
            // The branch led nowhere, so its piece is taken off again: a failed call returns the
            // path as it got it.
            path.resize(path.length() - 1);
        }
        if (piece.j2 == from) {
            path.push(-c);
            if (piece.j1 == to || wander(path, piece.j1, to, surface, candidates)) return true;
            path.resize(path.length() - 1);
        }
    }
    return false;
}

void DomainSpec::face_tags(Domain& D, const Domain&, const LVector& chain, const NVector& edge_map, int f) const {
    // The face is entered on the pieces of the chain and on their end joints. The map must be that
    // of the surface the chain was traced on, as the chain holds that surface's numbers.
    for (int d : chain) {
        Edge& edge = D.edges[edge_map[std::abs(d)]];
        edge.faces.find_or_push(f);
        D.joints[edge.j1].faces.find_or_push(f);
        D.joints[edge.j2].faces.find_or_push(f);
    }
}

// ---- bricks ----

void DomainSpec::find_bricks(Domain& D, int L) {
    TRACE_OWNED("DomainSpec::find_bricks", owner);
    Domain& Sb = sheet_domains[L];
    Domain& St = sheet_domains[L + 1];
    Domain& Y = layer_domains[L];
    zeroed(layeregmap[L], Y.regions.count());
    for (int r = 1; r <= Y.regions.count(); ++r) {
        Region& region = Y.regions[r];
        if (region.kind != includereg) continue;
        const int base = region.base;
        const int b = checked_number(D.regions.new_region(includereg, base, L), "regions");
        store(layeregmap[L], r, b, "regions");
        Region& brick = D.regions[b];
        if (base >= 1 && base <= regionnames.length()) brick.name = regionnames[base];
        brick.tag = region.tag;
        brick.loc = region.loc;
        // A void still gets a brick with a number and a list of faces, but its faces do not name
        // it as a side. They see a void as they see the outside.
        const bool is_void = listed(voidregs, L, base);
        if (is_void) {
            brick.kind = voidreg;
            brick.inactive = 1;
            region.inactive = 1;
        }
        if (int m = match_region(Sb.regions, region)) {
            const int f = entry(sheetfacemap[L], m);
            if (f) {
                // The sign tells the side throughout: -f for a face that has the brick as rreg,
                // here the patch under it, and +f for one that has it as lreg, the patch on top.
                // enter_wall keeps to the same rule.
                brick.faces.find_or_push(-f);
                if (!is_void) D.faces[f].rreg = b;
            }
        }
        if (int m = match_region(St.regions, region)) {
            const int f = entry(sheetfacemap[L + 1], m);
            if (f) {
                brick.faces.find_or_push(f);
                if (!is_void) D.faces[f].lreg = b;
            }
        }
        if (mesh_spacing > 0) brick.spaces.find_or_push(static_cast<uint16_t>(mesh_spacing));
        merge_row(brick.spaces, layerspaces, L);
        merge_row(brick.spaces, regspaces, base);
        merge_row(brick.spaces, layerregspaces, L, base);
        if (reconnect_regions_) layer_reconnect_switches(brick, L, base);
    }
    // match_region gives one patch for each brick, so further patches over or under the same brick
    // are found by probing. This needs the finished layeregmap and therefore stands after the
    // loop.
    face_patches(D, L, L);
    face_patches(D, L + 1, L);
    brick_sidewalls(D, L);
}

void DomainSpec::layer_reconnect_switches(Region& brick, int L, int base) const {
    const std::pair<int, const BVector2*> switches[] = {{reconnect_op::split, &layerregsplit},
                                                        {reconnect_op::swap, &layerregswap},
                                                        {reconnect_op::insert, &layerreginsert},
                                                        {reconnect_op::purge, &layerregpurge},
                                                        {reconnect_op::recenter, &layerregrecenter}};
    for (const auto& [op, rows] : switches) {
        const BVector* row = row_of(*rows, L);
        // A missing row, or a region beyond the end of its row, switches the operation off.
        brick.reconnect[op] = row && base >= 1 && base <= row->length() ? (*row)[base] : 0;
    }
}

void DomainSpec::brick_sidewalls(Domain& D, int L) {
    Domain& Sb = sheet_domains[L];
    Domain& St = sheet_domains[L + 1];
    Domain& Y = layer_domains[L];
    for (int e = 1; e <= Y.edges.count(); ++e) {
        const Edge& edge = Y.edges[e];
        if (!(edge.flags & edge_alive)) continue;
        const int a = match_joint(Sb.joints, Y.joints[edge.j1]), b = match_joint(Sb.joints, Y.joints[edge.j2]);
        const int c = match_joint(St.joints, Y.joints[edge.j1]), d = match_joint(St.joints, Y.joints[edge.j2]);
        // Without all four corners there is no complete wall to look for, and an edge merged
        // between the two surfaces got none.
        if (!a || !b || !c || !d || same_indexed_edge(Sb, a, b, St, c, d)) continue;
        const int corners[4] = {sheetjointmap[L][a], sheetjointmap[L][b], sheetjointmap[L + 1][c],
                                sheetjointmap[L + 1][d]};
        // Only a wall over a layer edge between the same two joints touches all four
        // corners: the walls of the edges at the first joint are the ones to look at.
        for (int c : Y.joints[edge.j1].edges) {
            const Edge& other = Y.edges[c];
            const bool same_ends = (other.j1 == edge.j1 && other.j2 == edge.j2) || (other.j1 == edge.j2 && other.j2 == edge.j1);
            const int f = same_ends && c <= Y.vface.length() ? Y.vface[c] : 0;
            if (f <= 0) continue;
            Face& face = D.faces[f];
            if (face.loops.length() > 1) exec_error("Multi-loop Sidewall");
            if (face.loops.empty() || !loop_touches(D, face.loops[1], corners)) continue;
            // The brick on the left of the plan edge becomes the wall's lreg and the one on the
            // right its rreg. A side without a brick maps to 0, which enter_wall ignores.
            enter_wall(D, f, entry(layeregmap[L], edge.leftregion), 1, corners);
            enter_wall(D, f, entry(layeregmap[L], edge.rightregion), -1, corners);
        }
    }
}

bool DomainSpec::loop_touches(const Domain& D, int loop, const int (&corners)[4]) {
    // Each corner must be an end of some edge in the loop. Where the wall closes to a point, two
    // corners are the same joint, and the test is merely repeated.
    for (int J : corners) {
        bool found = false;
        for (int e : D.loops[loop].edges) {
            const Edge& edge = D.edges[std::abs(e)];
            found = found || edge.j1 == J || edge.j2 == J;
        }
        if (!found) return false;
    }
    return true;
}

void DomainSpec::enter_wall(Domain& D, int f, int brick, int side, const int (&corners)[4]) {
    if (brick <= 0) return;
    Region& region = D.regions[brick];
    Face& face = D.faces[f];
    region.faces.find_or_push(side * f);
    // A void brick lists the wall but is not entered as a side of it, in line with the patches in
    // find_bricks. Its number does go to the corner joints.
    if (region.kind != voidreg) (side > 0 ? face.lreg : face.rreg) = brick;
    for (int J : corners) D.joints[J].regions.find_or_push(brick);
    merge_spaces(face.spaces, region.spaces);
}

void DomainSpec::face_patches(Domain& D, int k, int L) {
    Domain& S = sheet_domains[k];
    Domain& Y = layer_domains[L];
    for (int r = 1; r <= S.regions.count(); ++r) {
        const int f = entry(sheetfacemap[k], r);
        if (!f) continue;
        for (int l : S.regions[r].loops)
            for (int e : S.loops[std::abs(l)].edges) {
                const Edge& edge = S.edges[std::abs(e)];
                const Joint& a = edge.joint1();
                const Joint& b = edge.joint2();
                // This is the chord turned a quarter to the left: from (0, 0) to (2, 0) it gives
                // (0, 2), scaled to (0, 1). An edge that closes on itself has no chord, keeps a
                // zero normal and is probed at its midpoint.
                DPoint2 normal{a.pos.y - b.pos.y, b.pos.x - a.pos.x};
                const double size = std::hypot(normal.x, normal.y);
                if (size > 0) normal = {normal.x / size, normal.y / size};
                const DPoint2 mid = edge.mid_curve_point();
                const double reach = kProbeFraction * edge.length;
                // Both sides are tried and only a probe that falls inside region r counts, so the
                // result does not depend on the direction of the loop. For an edge of length 2 the
                // probe lies 0.002 from the midpoint.
                for (double s : {1.0, -1.0}) {
                    const DPoint2 probe{mid.x + s * reach * normal.x, mid.y + s * reach * normal.y};
                    if (lookups_->find_region(S, probe) != r) continue;
                    const int R = lookups_->find_region(Y, probe);
                    const int brick = R > 0 ? entry(layeregmap[L], R) : 0;
                    // Void bricks are left out, which keeps them off the faces as in find_bricks.
                    if (brick <= 0 || D.regions[brick].kind != includereg) continue;
                    const Edge& E3 = D.edges[sheetedgemap[k][std::abs(e)]];
                    for (int J : {E3.j1, E3.j2}) {
                        D.joints[J].regions.find_or_push(brick);
                        D.joints[J].faces.find_or_push(f);
                    }
                    // When the surface has the layer's own number it lies under the brick;
                    // otherwise it is the surface on top, with the sides and the sign turned.
                    if (k == L) {
                        D.regions[brick].faces.find_or_push(-f);
                        D.faces[f].rreg = brick;
                    } else {
                        D.regions[brick].faces.find_or_push(f);
                        D.faces[f].lreg = brick;
                    }
                }
            }
    }
}

bool DomainSpec::same_edge(const Domain& Sb, int a, int b, const Domain& St, int c, int d) {
    auto merge_of = [](const Domain& S, int from, int to) {
        // The edge must run from the first joint to the second. The -1 for no such edge cannot
        // pass the test for a positive number below.
        for (int e = 1; e <= S.edges.count(); ++e)
            if (S.edges[e].j1 == from && S.edges[e].j2 == to) return S.edges[e].merge;
        return -1;
    };
    const int lower = merge_of(Sb, a, b), upper = merge_of(St, c, d);
    // Two edges with a merge number of 0 are not merged with each other, so equality alone is not
    // enough.
    return lower > 0 && lower == upper;
}

bool DomainSpec::same_indexed_edge(const Domain& Sb, int a, int b, const Domain& St, int c, int d) const {
    if (!lookups_) return same_edge(Sb, a, b, St, c, d);
    const int below = lookups_->directed_edge(Sb, a, b), above = lookups_->directed_edge(St, c, d);
    // These values follow the rule of same_edge, with the edges taken from the look-ups instead of
    // a scan over the whole surface.
    const int lower = below ? Sb.edges[below].merge : -1, upper = above ? St.edges[above].merge : -1;
    return lower > 0 && lower == upper;
}

// ---- periodicity in z ----

namespace {

constexpr const char* kMeshesDiffer = "Periodic top and bottom surface meshes don't match!\nTry a larger NGRID.";

// The top surface's joints and edges carry the z-periodic map, which takes them down
// onto the bottom: the mapping's third component is z - c as the extrusion clause makes
// it, and c becomes the offset of the top above the bottom.
void set_z_offset(Periodic& map, double offset) {
    Tree* image_z = map.pmap ? map.pmap->leaf(3) : nullptr;
    // Only a subtraction with a plain number on its right is changed. A zero has its own node kind
    // and must be accepted too; a mapping of any other form is left as it is.
    if (image_z && image_z->op == ops::subop && image_z->right &&
        (image_z->right->op == ops::realval || image_z->right->op == ops::realzero))
        image_z->right->init_real(offset);
}

}  // namespace

void DomainSpec::zperiodic_mismatch(const std::string& message) const {
    ThreadContext* context = find_thread_context(owner);
    if (context && context->error_file) std::fputs(message.c_str(), context->error_file);
    top_surface_place().parse_error(message.c_str());
}

const TextLoc& DomainSpec::top_surface_place() const {
    // The function returns a reference, so the empty place used when the top surface has none must
    // outlive the call.
    static const TextLoc nowhere;
    const int n = sheet_domains.count();
    return n >= 1 && n <= sheetlocs.length() ? sheetlocs[n] : nowhere;
}

void DomainSpec::domain_zperiodicity(Domain& D) {
    TRACE_OWNED("DomainSpec::domain_zperiodicity", owner);
    const int P = zperiodic, n = sheet_domains.count();
    // Without a valid map number or a second surface, nothing is paired.
    if (P < 1 || P > D.plist.count() || n < 2) return;
    if (sheetfacemap[n].length() != sheetfacemap[1].length()) top_surface_place().parse_error(kMeshesDiffer);
    const Domain& top = sheet_domains[n];
    const Domain& bottom = sheet_domains[1];
    // The offset is measured at the first joint of each surface: with the top at 5 and the bottom
    // at 2 it is 3, and z - 3 takes 5 to 2. One joint speaks for the whole surface, so the two
    // must be equally far apart throughout.
    if (top.joints.count() > 0 && bottom.joints.count() > 0)
        set_z_offset(D.plist[P], top.joints[1].pos.z - bottom.joints[1].pos.z);
    for (int r = 1; r <= top.regions.count(); ++r) {
        if (top.regions[r].kind != includereg) continue;
        const int ft = entry(sheetfacemap[n], r), fb = entry(sheetfacemap[1], r);
        // Regions are paired by number, and a pair needs a patch on both surfaces, as 0 is no face
        // that could be looked up.
        if (!ft || !fb) top_surface_place().parse_error(kMeshesDiffer);
        Face& upper = D.faces[ft];
        Face& lower = D.faces[fb];
        // Equal numbers alone do not prove a pair: both regions must also come from the same
        // region of the specification.
        if (upper.base != lower.base)
            zperiodic_mismatch(format_text("Periodic top and bottom surfaces don't match!\nBottom region %d derives from "
                                           "specification region %d\nTop region %d derives from specification region "
                                           "%d\n",
                                           r, lower.base, r, upper.base));
        // The link is made both ways: the top face names the map that takes it down, and the
        // bottom face names the top one as its image under that map.
        upper.pmaster = P;
        lower.image = ft;
        lower.image_pair = P;
        D.plist[P].facepairs.add(fb, ft);
        if (upper.loops.length() != lower.loops.length()) top_surface_place().parse_error(kMeshesDiffer);
        for (int l = 1; l <= upper.loops.length(); ++l) pair_zperiodic_loops(D, lower.loops[l], upper.loops[l]);
    }
}

void DomainSpec::pair_zperiodic_loops(Domain& D, int bottom_loop, int top_loop) {
    const LVector& lower = D.loops[std::abs(bottom_loop)].edges;
    const LVector& upper = D.loops[std::abs(top_loop)].edges;
    // Loops paired by position must pair their edges by position too: a different
    // count means the two surfaces were cut differently.
    if (lower.length() != upper.length()) top_surface_place().parse_error(kMeshesDiffer);
    const int P = zperiodic;
    for (int i = 1; i <= lower.length(); ++i) {
        const int eb = std::abs(lower[i]), et = std::abs(upper[i]);
        Edge& below = D.edges[eb];
        Edge& above = D.edges[et];
        // An edge without bases counts as base 0, so it can only be paired with another such edge.
        const int base_b = below.bases.empty() ? 0 : below.bases[1];
        const int base_t = above.bases.empty() ? 0 : above.bases[1];
        if (base_b != base_t)
            zperiodic_mismatch(format_text("Periodic top and bottom surfaces don't match!\nBottom edge %d derives from "
                                           "specification edge %d\nTop edge %d derives from specification edge %d",
                                           eb, base_b, et, base_t));
        above.add_image(P);
        below.flags |= edge_periodic;
        below.pimage = et;
        below.pimage_map = P;
        D.joints[above.j1].add_image(P);
        D.joints[above.j2].add_image(P);
        // Ends are paired first with first and second with second, so two paired edges must run in
        // the same direction.
        D.joints[below.j1].pimage = above.j1;
        D.joints[below.j1].pimage_map = P;
        D.joints[below.j2].pimage = above.j2;
        D.joints[below.j2].pimage_map = P;
    }
}
