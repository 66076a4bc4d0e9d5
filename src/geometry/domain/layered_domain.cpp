/*
 * Builds the plane domains of a layered 3D problem, one for each surface and one for each layer
 * between two surfaces, out of a common plan. sheet_funs comes first and makes the domains with
 * the surface trees of each region; domain_inclusions then selects what surface k and layer k-1
 * contain, and domain_surface copies that selection, analyses it, sets the heights and marks
 * bifurcated and merged regions. Copied regions keep their plan number in base, which links them
 * across domains. The heights also grow the plan's own bounds, from which sheet_continuity takes
 * its tolerance, so that check belongs after all surfaces are built.
 */
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_lookups.h"
#include "geometry/domain/plan_evaluator.h"
#include "language/expressions/modifier.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "solve/formulation/bc_sets.h"

namespace {

// A tree slot that frees what it holds unless the tree is taken out.
struct HeldTree {
    explicit HeldTree(Tree* tree) : t(tree) {}
    HeldTree(const HeldTree&) = delete;
    HeldTree& operator=(const HeldTree&) = delete;
    ~HeldTree() {
        if (t) Free_Tree(&t);
    }
    Tree* get() const { return t; }
    Tree* operator->() const { return t; }
    Tree* release() {
        Tree* taken = t;
        t = nullptr;
        return taken;
    }
    // Open to callers because sheet_funs hands the slot itself to the in-place passes.
    Tree* t;
};

// Recognises only a literal zero; a null tree, or an expression that merely evaluates to zero,
// gives false.
bool is_constant_zero(const Tree* t) {
    return t && (t->op == ops::realzero || (t->op == ops::realval && t->val == 0));
}

// Appends every number of the other list that the list does not hold yet.
void merge_spaces(NVector& spaces, const NVector& more) {
    for (int i = 1; i <= more.length(); ++i) spaces.find_or_push(more[i]);
}

// A copy map as the periodic pairs take it: old number -> new number, 0 for an entity
// not copied.
NVector renumbering(const LVector& map) {
    NVector numbers;
    numbers.resize(map.length(), 0);
    // Periodic pairs hold 16-bit numbers, so a copy's numbers must not exceed 65535.
    for (int i = 1; i <= map.length(); ++i) numbers[i] = static_cast<uint16_t>(map[i]);
    return numbers;
}

// Keeps the analysis object's region and inlining switch, restored when the scope ends.
class AnalysisRegionScope {
public:
    explicit AnalysisRegionScope(Modifier& analysis)
        : analysis_(analysis), region_(analysis.region), inline_functions_(analysis.inlinefuncs) {}
    AnalysisRegionScope(const AnalysisRegionScope&) = delete;
    AnalysisRegionScope& operator=(const AnalysisRegionScope&) = delete;
    ~AnalysisRegionScope() {
        analysis_.region = region_;
        analysis_.inlinefuncs = inline_functions_;
    }

private:
    Modifier& analysis_;
    int32_t region_;
    uint8_t inline_functions_;
};

// Element i of a nested list, or null when the list does not reach it.
template <class Nested>
const auto* row_of(const Nested& lists, int i) {
    // Callers treat null as an empty row, so the per-layer and per-region lists may be shorter
    // than the number of layers or regions. The pointer leads into the list itself and must not
    // outlive a resize.
    return i >= 1 && i <= lists.length() ? &lists[i] : nullptr;
}

}  // namespace

// axial starts at 0, and sheet_funs copies it into each surface domain it makes; a later change
// does not reach the domains already made.
DomainSpec::DomainSpec(PDEData* run_context) : Domain(run_context) {
    axial = 0;
    voidregs.set_name("voidregs");
    bifurcregs.set_name("bifurcregs");
    mergeregs.set_name("mergeregs");
    sheetjointmap.set_name("sheetjointmap");
    sheetedgemap.set_name("sheetedgemap");
    sheetloopmap.set_name("sheetloopmap");
    sheetfacemap.set_name("sheetfacemap");
    layeregmap.set_name("layeregmap");
    edgefacemap.set_name("edgefacemap");
    layermap.set_name("layermap");
    sheetmap.set_name("sheetmap");
    regspaces.set_name("regspaces");
    layerspaces.set_name("layerspaces");
    sheetspaces.set_name("sheetspaces");
    layerregspaces.set_name("layerregspaces");
    sheetregspaces.set_name("sheetregspaces");
    layeredgespaces.set_name("layeredgespaces");
    sheetedgespaces.set_name("sheetedgespaces");
    sheetbc.set_name("sheetbc");
    sheetregbc.set_name("sheetregbc");
    layeredgebc.set_name("layeredgebc");
    sheetedgebc.set_name("sheetedgebc");
    bmerge.set_name("bmerge");
    reginactive.set_name("reginactive");
    regexplicit.set_name("regexplicit");
    layerreginactive.set_name("layerreginactive");
    layerregexplicit.set_name("layerregexplicit");
    layerregpurge.set_name("layerregpurge");
    layerreginsert.set_name("layerreginsert");
    layerregsplit.set_name("layerregsplit");
    layerregswap.set_name("layerregswap");
    layerregrecenter.set_name("layerregrecenter");
}

// The added fields are members declared after the Domain part: they are released in
// reverse order before it, and the two domain lists destroy their domains.
DomainSpec::~DomainSpec() = default;

bool DomainSpec::listed(const LVector2& lists, int layer, int r) {
    const LVector* row = row_of(lists, layer);
    return row && row->find(r) != 0;
}

// The tree holds F with the surface at z = -F, so a tree that evaluates to -2.5 gives a height of
// 2.5. The region number r is the surface's own, not the plan's, once include_region has moved the
// trees.
double DomainSpec::height(const Domain& surface, int r, const DPoint2& point, PlanEvaluator& evaluator) {
    // 0 - F rather than -F: a surface at height 0 reports 0, not -0.
    return 0.0 - evaluator.eval_root_p2(surface.sheetreg[r], point);
}

// ---- surface functions ----

const Tree* DomainSpec::surface_formula(int k) const { return k >= 1 && k <= sheetfuns.count() ? sheetfuns[k] : nullptr; }

int DomainSpec::coinciding_surface(int k, int r) const {
    // A region merged in several layers in a row keeps the function of the lowest
    // surface of the run: stopping one surface down would give the merged layers above
    // it the thickness between two different formulas.
    while (k > 1 && listed(mergeregs, k - 1, r)) --k;
    // With region r merged in layers 2 and 3 but not in layer 1, surface 4 steps down to 3 and
    // then to 2 and takes the function of surface 2.
    return k;
}

void DomainSpec::sheet_funs(Modifier& analysis, const SurfaceSelectors& selectors) {
    TRACE_OWNED("DomainSpec::sheet_funs", owner);
    // Region and inlining switch change for each region below; the scope puts them back even when
    // a parse error leaves the method.
    AnalysisRegionScope restore(analysis);
    const int n = sheetnames.length();
    const int R = regions.count();
    const ParameterList* parameters = analysis.context() ? analysis.context()->parameters() : nullptr;
    for (int k = 1; k <= n; ++k) {
        // The new domain's number is expected to equal k, since later methods index sheet_domains
        // by surface, so the list has to be empty on entry.
        Domain& X = sheet_domains[sheet_domains.add_domain(run)];
        X.sheetreg.resize(R, 0);
        X.gradsheet.resize(R, 0);
        X.curvsheet.resize(R, 0);
        X.tablesurface.resize(R, 0);
        X.sheet = k;
        const Tree* formula = surface_formula(k);
        X.sheet_fn = Tree::copy_tree(formula);
        X.sheet_name = sheetnames[k];
        // The name is that of the layer above the surface, so the top surface gets none.
        if (k < n && k <= layernames.length()) X.layer_name = layernames[k];
        if (k <= sheetlocs.length()) X.sheet_loc = sheetlocs[k];
        X.axial = axial;
        // Layer k-1 lies below surface k, so three surfaces make two layer domains.
        if (k > 1) layer_domains.add_domain(run);

        // The trees below are built with a region set but no layer, so a parameter that varies by
        // layer is refused here. The error is placed at the formula if it knows its position,
        // otherwise at the surface.
        if (parameters && formula) {
            NVector refs;
            collect_param_refs(*parameters, formula, refs);
            for (int i = 1; i <= refs.length(); ++i) {
                if (!(*parameters)[refs[i]].has_layer_overrides) continue;
                const TextLoc& place = formula->where ? *formula->where : X.sheet_loc;
                place.parse_error("Layer-dependent surface definition is illegal");
            }
        }

        int tables = 0;
        for (int i = 1; i <= R; ++i) {
            const Tree* source = surface_formula(coinciding_surface(k, i));
            analysis.region = i;
            analysis.inlinefuncs = 1;
            // The passes that follow rewrite the tree, while other regions and surfaces still need
            // the formula, so each region works on a copy of its own.
            HeldTree f(Tree::copy_tree(source));
            analysis.copy_params_in_place(f.t);
            uint8_t changed = 0;
            analysis.simplify_in_place(f.t, changed);
            analysis.classify_rhs(f.get());
            analysis.classify_value(f.get(), vclass::Scalar);
            if (const Table* table = analysis.find_table(f.get())) {
                // Marks the region as defined by a table. If several regions have tables,
                // sheet_table ends up as the one of the highest region number.
                X.tablesurface[i] = 1;
                X.sheet_table = table;
                ++tables;
            }
            // Derived from the simplified function, and the curvature in turn from the gradient,
            // so this order is fixed. All three trees stay in holders until they are stored, and
            // an error on the way frees them.
            HeldTree gradient(analysis.gradient3(f.get()));
            HeldTree curvature(analysis.curvature3(gradient.get()));
            // One component that is not a literal zero, in any region of any surface, marks the
            // whole specification as curved; nothing here takes the mark back.
            for (int c = 1; c <= 3; ++c)
                if (!is_constant_zero(curvature->leaf(c))) curved = 1;
            if (selectors.common_subexpressions) {
                Tree::link_common(f.get(), *selectors.common_subexpressions);
                Tree::link_common(gradient.get(), *selectors.common_subexpressions);
                Tree::link_common(curvature.get(), *selectors.common_subexpressions);
            }
            // Classification is repeated after the linking, and now covers the gradient and the
            // curvature as well.
            for (Tree* t : {f.get(), gradient.get(), curvature.get()}) {
                analysis.classify_rhs(t);
                analysis.classify_value(t, vclass::Scalar);
            }
            X.sheetreg.replace(i, f.release());
            X.gradsheet.replace(i, gradient.release());
            X.curvsheet.replace(i, curvature.release());
        }
        // The surface takes the regular-mesh choice only if every region's function has a table:
        // with three regions and two tables it does not. The test on R keeps a plan without
        // regions from passing as 0 == 0.
        if (R > 0 && tables == R) X.regular = selectors.regular_mesh;
    }
}

// ---- what each surface and layer contains ----

void DomainSpec::mark_edge(Domain& target, int edge) const {
    // The edge number may carry a direction sign; the selection holds plain numbers. The end
    // joints come along because domain_copy needs both of them in its joint map.
    const Edge& e = edges[std::abs(edge)];
    target.sel_edges.find_or_push(std::abs(edge));
    target.sel_joints.find_or_push(e.j1);
    target.sel_joints.find_or_push(e.j2);
}

// Collects the plan joints, edges and loops that go into one domain, each once. The flag arrays
// answer whether a number is already held without searching the list; they are sized from the plan
// at construction, so the plan must not grow while a selection is in use. The order of first
// arrival becomes the numbering of the copies.
struct DomainSpec::Selection {
    Selection(Domain& domain, const Domain& plan)
        : target(domain), joints(plan.joints.count() + 1), edges(plan.edges.count() + 1), loops(plan.loops.count() + 1) {
        target.sel_joints.resize(0);
        target.sel_edges.resize(0);
        target.sel_loops.resize(0);
    }
    void add_joint(int j) { add(target.sel_joints, joints, j); }
    void add_edge(int e) { add(target.sel_edges, edges, e); }
    void add_loop(int l) { add(target.sel_loops, loops, l); }

    Domain& target;

private:
    static void add(LVector& list, std::vector<uint8_t>& held, int n) {
        if (held[n]) return;
        held[n] = 1;
        list.push(n);
    }
    std::vector<uint8_t> joints, edges, loops;
};

void DomainSpec::include_region(Selection& selection, int r) {
    Domain& target = selection.target;
    // The region is copied at once, while its loops, edges and joints are only selected. Its loop
    // list keeps plan numbers until domain_copy translates them.
    int j = target.regions.copy_region(regions[r]);
    target.regions[j].base = r;
    // The surface trees sit in the slot of the plan region; they follow its new number.
    if (j != r && r <= target.sheetreg.count()) {
        // If only regions 1 and 3 are on the surface, region 3 becomes number 2 and its trees move
        // from slot 3 to slot 2. Regions arrive in ascending order, so j never exceeds r and no
        // tree still to be moved is overwritten. The old slot is cleared so that a tree has one
        // owner.
        for (TreeVector* trees : {&target.sheetreg, &target.gradsheet, &target.curvsheet}) {
            trees->replace(j, (*trees)[r]);
            (*trees)[r] = nullptr;
        }
        target.tablesurface[j] = target.tablesurface[r];
        target.tablesurface[r] = 0;
    }
    const LVector& region_loops = regions[r].loops;
    for (int i = 1; i <= region_loops.length(); ++i) {
        int loop = std::abs(region_loops[i]);
        selection.add_loop(loop);
        const LVector& loop_edges = loops[loop].edges;
        for (int m = 1; m <= loop_edges.length(); ++m) {
            const Edge& e = edges[std::abs(loop_edges[m])];
            selection.add_edge(std::abs(loop_edges[m]));
            selection.add_joint(e.j1);
            selection.add_joint(e.j2);
        }
    }
}

void DomainSpec::include_fixed_points(Selection& surface, Selection* layer, PlanEvaluator& evaluator) {
    Domain& X = surface.target;
    for (int j = 1; j <= joints.count(); ++j) {
        Joint& joint = joints[j];
        // A plain fixed point goes into the surface and the layer below it, whatever its height.
        if (joint.flags & joint_fixpoint) {
            surface.add_joint(j);
            if (layer) layer->add_joint(j);
        }
        if (!(joint.flags & joint_fixpoint3)) continue;
        DPoint2 at{joint.pos.x, joint.pos.y};
        int plan_region = find_region(at);
        int r = 0;
        // find_region answers in plan numbers, but the surface trees are already in the surface's
        // numbering, so the region is looked up again through base. This requires all regions to
        // have been included first.
        for (int i = 1; i <= X.regions.count() && !r; ++i)
            if (X.regions[i].base == plan_region) r = i;
        if (!r || r > X.sheetreg.count() || !X.sheetreg[r]) continue;   // not on this surface
        if (std::fabs(height(X, r, at, evaluator) - joint.pos.z) < bounds.fuzz) {
            surface.add_joint(j);
            // Clearing the flag on the plan joint gives the point to the first surface that passes
            // through it; later surfaces pass over it. Those still flagged after the last surface
            // lie on none of them.
            joint.flags &= ~static_cast<uint32_t>(joint_fixpoint3);
        }
    }
}

void DomainSpec::domain_inclusions(int k, PlanEvaluator& evaluator) {
    TRACE_OWNED("DomainSpec::domain_inclusions", owner);
    Domain& X = sheet_domains[k];
    Domain* Y = k > 1 ? &layer_domains[k - 1] : nullptr;
    X.dim = 2;
    if (Y) Y->dim = 2;
    Selection surface(X, *this);
    std::optional<Selection> layer;
    if (Y) layer.emplace(*Y, *this);
    for (int r = 1; r <= regions.count(); ++r) {
        const BitVector* layers = row_of(layermap, r);
        const BitVector* sheets = row_of(sheetmap, r);
        // A region present only in layer 2 is above surface 2 and below surface 3, so both
        // surfaces include it, and the layer domain receives it when k is 3. A region listed for
        // the surface alone enters no layer.
        bool below = k >= 2 && layers && layers->test(k - 1);
        bool above = layers && layers->test(k);
        bool on = sheets && sheets->test(k);
        if (!(below || above || on)) continue;
        include_region(surface, r);
        if (below) include_region(*layer, r);
    }
    // Must come after the region loop, since it needs the surface's regions and their moved trees.
    include_fixed_points(surface, layer ? &*layer : nullptr, evaluator);
}

void DomainSpec::mix_domains(int) {}

// ---- copying the selection ----

void DomainSpec::domain_copy(Domain& target, int layer, int sheet) {
    TRACE_OWNED("DomainSpec::domain_copy", owner);
    // Joints, edges, loops and regions are handled in this order because each step translates its
    // numbers through the map made by the one before.
    LVector joint_map(joints.count());
    for (int i = 1; i <= target.sel_joints.length(); ++i) {
        int j = target.sel_joints[i];
        int copy = target.joints.copy_joint(joints[j]);
        // Replaces the base that copy_joint took over, so the copy points directly to its plan
        // joint.
        target.joints[copy].base = j;
        joint_map[j] = copy;
    }

    LVector edge_map(edges.count());
    for (int i = 1; i <= target.sel_edges.length(); ++i) {
        int e = target.sel_edges[i];
        const Edge& source = edges[e];
        Edge& copy = target.edges[Edge::copy_edge(target.edges, source, joint_map[source.j1], joint_map[source.j2])];
        edge_map[e] = copy.number;
        // Adds what was specified for the whole layer or surface first, then what was given for
        // this edge in it. Boundary sets are combined with the one the edge brought from the plan
        // instead of replacing it.
        auto take_over = [&](const NVector2& spaces, const NVector3& edge_spaces, const NVector2& edge_bc, int at) {
            if (const NVector* s = row_of(spaces, at)) merge_spaces(copy.spaces, *s);
            if (const NVector2* row = row_of(edge_spaces, at))
                if (const NVector* s = row_of(*row, e)) merge_spaces(copy.spaces, *s);
            if (const NVector* row = row_of(edge_bc, at))
                if (e <= row->length()) copy.bcset = combine_sets(copy.bcset, (*row)[e]);
        };
        if (layer > 0) take_over(layerspaces, layeredgespaces, layeredgebc, layer);
        if (sheet > 0) take_over(sheetspaces, sheetedgespaces, sheetedgebc, sheet);
    }

    LVector loop_map(loops.count());
    for (int i = 1; i <= target.sel_loops.length(); ++i) {
        int l = target.sel_loops[i];
        Loop& copy = target.loops[target.loops.copy_loop(loops[l])];
        copy.word = l;
        copy.sheet = sheet;
        loop_map[l] = copy.number;
        for (int m = 1; m <= copy.edges.length(); ++m) {
            int e = copy.edges[m];
            int mapped = edge_map[std::abs(e)];
            // The sign is the direction in which the loop runs along the edge and must survive: -7
            // becomes -3 when plan edge 7 was copied as edge 3.
            copy.edges[m] = e < 0 ? -mapped : mapped;
            target.edges[mapped].bloops.find_or_push(l);
        }
    }

    // These lists still hold plan loops from include_region. A second run on the same target would
    // translate numbers already translated, so a selection is copied only once.
    for (int r = 1; r <= target.regions.count(); ++r) {
        LVector& region_loops = target.regions[r].loops;
        for (int m = 1; m <= region_loops.length(); ++m) {
            int l = region_loops[m];
            int mapped = loop_map[std::abs(l)];
            region_loops[m] = l < 0 ? -mapped : mapped;
        }
    }

    target.plist.copy_plist(plist, false, renumbering(joint_map), renumbering(edge_map), empty_renumbering);
    // Gives the copy the plan's tolerances as they stand now; heights found afterwards grow the
    // plan's bounds, not these.
    target.bounds = bounds;
    target.exclude_regions.assign(exclude_regions);
}

// ---- building one surface ----

void DomainSpec::domain_surface(int k, PlanEvaluator& evaluator) {
    TRACE_OWNED("DomainSpec::domain_surface", owner);
    Domain& X = sheet_domains[k];
    // Surface 1 has no layer below it. For the others the layer is finished before the surface,
    // and domain_inclusions must have run for this k.
    if (k > 1) {
        Domain& Y = layer_domains[k - 1];
        const BString& layer_name = k - 1 <= layernames.length() ? layernames[k - 1] : BString();
        domain_copy(Y, k - 1, 0);
        show_dbdomain(Y, "Raw Layer", k - 1, layer_name, false);
        Y.domain_analysis2(evaluator);
        // The layer's and the surface's image edges take their nodes from their masters.
        if (Y.plist.count() > 0) Y.periodic_edges();
        show_dbdomain(Y, "Layer", k - 1, layer_name, true);
    }
    domain_copy(X, 0, k);
    show_dbdomain(X, "Raw Surface", k, X.sheet_name, false);
    X.domain_analysis2(evaluator);
    if (X.plist.count() > 0) X.periodic_edges();
    show_dbdomain(X, "Surface", k, X.sheet_name, true);
    // Comes after the analysis because copied joints start with empty region lists, and
    // set_heights passes over a joint without regions.
    set_heights(k, evaluator);
    mark_surface_regions(k);
}

void DomainSpec::set_heights(int k, PlanEvaluator& evaluator) {
    TRACE_OWNED("DomainSpec::set_heights", owner);
    Domain& X = sheet_domains[k];
    // Merging is listed by layer, and the layer that matters for surface k is the one below it,
    // k-1.
    const LVector* merged = k >= 2 ? row_of(mergeregs, k - 1) : nullptr;
    if (merged && merged->length() == 0) merged = nullptr;

    // With merged regions each joint also adds its position to a per-region sum; the
    // height at each region's centroid then grows the plan's bounds.
    std::vector<DPoint2> sums(X.regions.count() + 1, DPoint2{0, 0});
    std::vector<int> counts(X.regions.count() + 1, 0);
    for (int j = 1; j <= X.joints.count(); ++j) {
        Joint& joint = X.joints[j];
        if (!joint.alive || joint.regions.length() == 0) continue;
        int r = joint.regions[1];
        if (merged) {
            for (int i = 1; i <= joint.regions.length(); ++i) {
                int q = joint.regions[i];
                // The merge lists hold plan numbers, hence base, while merge_region keeps the
                // surface's own number. If several regions at the joint are merged, the last one
                // sets the height.
                if (merged->find(X.regions[q].base)) {
                    r = q;
                    joint.merge_region = q;
                }
                sums[r].x += joint.pos.x;
                sums[r].y += joint.pos.y;
                ++counts[r];
            }
        }
        joint.pos.z = height(X, r, {joint.pos.x, joint.pos.y}, evaluator);
        // In an axial problem match_joint compares orig and Joint::to_cartesian computes pos from
        // it, so the new height has to be stored there too.
        if (X.axial) joint.orig = joint.pos;
        bounds.add_point(joint.pos);
    }
    for (int r = 1; r <= X.regions.count(); ++r) {
        if (counts[r] == 0) continue;   // no joint of the region: no point to add
        DPoint2 centroid{sums[r].x / counts[r], sums[r].y / counts[r]};
        bounds.add_xyz(centroid.x, centroid.y, height(X, r, centroid, evaluator));
    }

    for (int i = 1; i <= X.edges.count(); ++i) {
        Edge& e = X.edges[i];
        if (!(e.flags & edge_alive)) continue;
        DPoint2 mid = e.mid_curve_point();
        e.midpoint = DPoint3{mid.x, mid.y, 0};
        double heights[2] = {0, 0};
        int sides = 0;
        // Region 0 means there is nothing on that side. The midpoint keeps the height of the last
        // side evaluated, and only an edge with regions on both sides can be tested for a jump.
        for (int r : {e.leftregion, e.rightregion}) {
            if (r == 0) continue;
            heights[sides++] = e.midpoint.z = height(X, r, mid, evaluator);
            bounds.add_point(e.midpoint);
        }
        if (sides == 2 && std::fabs(heights[0] - heights[1]) > bounds.fuzz) discontinuous(k, e.midpoint, heights[0]);
        if (e.shape == shape_arc || e.shape == shape_erc) e.arc.cz = e.midpoint.z;
    }
}

void DomainSpec::mark_surface_regions(int k) {
    if (k <= 1) return;
    const LVector* bifurcated = row_of(bifurcregs, k - 1);
    const LVector* merged = row_of(mergeregs, k - 1);
    bool any = bifurcate_all || (bifurcated && bifurcated->length() > 0) || (merged && merged->length() > 0);
    if (!any) return;
    Domain& X = sheet_domains[k];
    const Domain& below = sheet_domains[k - 1];
    const Domain& Y = layer_domains[k - 1];
    for (int i = 1; i <= X.regions.count(); ++i) {
        const Region& region = X.regions[i];
        // A region is marked only if it is of the included kind and is also found on the surface
        // below and in the layer between, so that it spans the whole layer.
        if (region.kind != includereg) continue;
        if (!match_region(below.regions, region) || !match_region(Y.regions, region)) continue;
        // The specification lists plan numbers, so the search uses base; the mark records the
        // number within this surface.
        if (bifurcate_all || (bifurcated && bifurcated->find(region.base))) X.bifurc_regions.find_or_push(i);
        if (merged && merged->find(region.base)) X.merged_regions.find_or_push(i);
    }
}

// ---- continuity ----

void DomainSpec::sheet_continuity(PlanEvaluator& evaluator) {
    TRACE_OWNED("DomainSpec::sheet_continuity", owner);
    // Scales with the height of the whole problem, unlike the edge test in set_heights, which uses
    // the plan's fuzz.
    double tolerance = kContinuityFraction * bounds.range.z;
    for (int k = 1; k <= sheet_domains.count(); ++k) {
        Domain& X = sheet_domains[k];
        for (int j = 1; j <= X.joints.count(); ++j) {
            const Joint& joint = X.joints[j];
            // A joint with a merge_region is exempt: a merged region takes the function of a lower
            // surface, so its height may differ from its neighbours'.
            if (!joint.alive || joint.merge_region != 0) continue;
            for (int i = 1; i <= joint.regions.length(); ++i) {
                double h = height(X, joint.regions[i], {joint.pos.x, joint.pos.y}, evaluator);
                if (std::fabs(h - joint.pos.z) > tolerance) discontinuous(k, joint.pos, h);
            }
        }
    }
}

// ---- matching ----

int DomainSpec::match_joint(const JointList& list, const Joint& joint) const {
    if (lookups_) return lookups_->match_joint(list, joint, bounds.fuzz, axial);
    const DPoint3& p = axial ? joint.orig : joint.pos;
    for (int i = 1; i <= list.count(); ++i) {
        const DPoint3& q = axial ? list[i].orig : list[i].pos;
        // Distance is measured in the plane only, so joints on surfaces of different height match
        // when they lie above each other. The comparison is strict: a fuzz of 0 matches nothing.
        if (std::hypot(q.x - p.x, q.y - p.y) < bounds.fuzz) return i;
    }
    return 0;
}

int DomainSpec::match_edge(const EdgeList& list, const JointList& list_joints, const Edge& edge,
                           const JointList& edge_joints) const {
    // list_joints must be the joint list that the edges of list refer to. Direction counts: an
    // edge from 2 to 5 does not match one from 5 to 2.
    int first = match_joint(list_joints, edge_joints[edge.j1]);
    int second = match_joint(list_joints, edge_joints[edge.j2]);
    if (!first || !second) return 0;
    for (int i = 1; i <= list.count(); ++i)
        if (list[i].j1 == first && list[i].j2 == second) return i;
    return 0;
}

int DomainSpec::match_region(const RegionList& list, const Region& region) const {
    // Compares plan numbers, not geometry, which works between surface and layer domains because
    // include_region sets base in both.
    for (int i = 1; i <= list.count(); ++i)
        if (list[i].base == region.base) return i;
    return 0;
}

// ---- reports ----

void DomainSpec::pause(const char* message) {
    if (run) {
        // Control can come back from here, so callers must be able to go on after a report;
        // without a run the exception below ends the work.
        run->pause_quit(message, false);
        return;
    }
    // As a silent run stops: a run error with the message.
    throw RTException(message, stop_exec);
}

void DomainSpec::discontinuous(int sheet, const DPoint3& point, double other_height) {
    TRACE_OWNED("DomainSpec::discontinuous", owner);
    // The height stored in the point is printed first, then the other one: 1.5 against 1.2 is
    // reported as Z=1.5 <> 1.2, Err=0.3.
    std::string message = format_text("Surface %d is discontinuous at (%g,%g) Z=%g <> %g, Err=%g\n", sheet, point.x,
                                      point.y, point.z, other_height, std::fabs(point.z - other_height));
    ThreadContext* context = find_thread_context(owner);
    if (context && context->error_file) {
        std::fputs(message.c_str(), context->error_file);
        if (context->trace) context->trace->print_chain(context->error_file, kTraceDepth);
    }
    if (run && run->status_drawing) show_sheets(point);
    // Comes last, because it may throw and the message has to be in the error file by then.
    pause(message.c_str());
}

void DomainSpec::cross_layers(int k, const DPoint3& point, const char* text, const char* second_text) {
    TRACE_OWNED("DomainSpec::cross_layers", owner);
    std::string message = second_text
                              ? format_text("Surfaces %d and %d %s at (%g,%g)\n%s\n", k, k + 1, text, point.x, point.y,
                                            second_text)
                              : format_text("Surfaces %d and %d %s at (%g,%g)\n", k, k + 1, text, point.x, point.y);
    // Layer k lies between surfaces k and k+1, so the point is shown in that layer's domain. With
    // drawing on, the display takes the place of the pause.
    if (run && run->status_drawing) {
        layer_domains[k].show_point(point, "X", message.c_str());
        return;
    }
    pause(message.c_str());
}

