// The region and boundary-condition methods of the parse state: the head of
// BOUNDARIES, regions, and the current BCs of every variable on every surface.
//
// Each BC statement becomes a condition of the run's BC table; the current BC of a
// variable is that condition's index. The BC sets keep indices in 16 bits, so a
// descriptor (a REPEAT loop over many segments, as a rule) that gives more than
// 65535 conditions is refused at the statement that passes the limit.
#include <algorithm>
#include <array>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"

namespace {

constexpr int kMaxBCIndex = 65535;   // the largest index a BC set can hold
constexpr int kPointLevel = 3;       // the level key of point conditions

// Grows the vector to n entries, the new ones 0.
template <class V>
void zero_grow(V& v, int n) {
    int old = v.length();
    if (old >= n) return;
    v.resize(n, n);
    for (int i = old + 1; i <= n; ++i) v[i] = 0;
}

// Grows a nested vector to n rows; rows added are empty.
template <class N>
void grow_rows(N& rows, int n) {
    if (rows.length() < n) rows.Resize(n, 0);
}

// Row i of a per-surface table, checked.
NVector& row(NVector2& table, int i) {
    if (i < 1 || i > table.length()) index_error(i, table.length(), "BC table", "surface");
    return table[i];
}

// Gives the slot itself, so a caller can assign to it. Both numbers count from 1; a variable 0
// raises here, which is why applybc and pointbc turn back early for a variable record with index
// 0.
uint16_t& entry(NVector2& table, int i, int v) {
    NVector& r = row(table, i);
    if (v < 1 || v > r.length()) index_error(v, r.length(), "BC table", "variable");
    return r[v];
}

// The index must fit a BC set.
void check_index(int b, const TextLoc& loc) {
    // 65535 passes and 65536 raises. The test has to come before the index is narrowed to 16 bits,
    // where 65536 would become 0, the value of a cleared entry.
    if (b > kMaxBCIndex) loc.parse_error("Too many boundary conditions\n(at most 65535 can be given)");
}

// The condition of the tree with the keys in the run's table: an equal one found, or
// the tree added. A tree that is not taken over is freed.
int intern_condition(BCExprList& list, Tree* tree, int kind, int variable, int level) {
    // The pointer comparison tells whether the list kept this very tree or answered with an equal
    // one. The test for 0 stands first so that list[0] is not read. The caller gives the tree up
    // in both cases and must not use it after the call.
    int n = list.find_or_add(tree, kind, variable, level);
    if (n == 0 || list[n].tree != tree) Free_Tree(&tree);
    return n;
}

// A new condition for a point: never shared.
int new_point_condition(BCExprList& list, Tree* tree, int kind, int variable) {
    int n = list.append();
    list.set_item(n, tree, kind, variable, kPointLevel);
    return n;
}

// A value of the wrong class, refused at its own place when it has one.
[[noreturn]] void refuse_value(const Tree* tree, const TextLoc& loc, const char* message) {
    if (tree && tree->where) tree_node_error(tree, message);
    loc.parse_error(message);
}

Tree* component(int op, Tree* value) { return value ? tree_build::unary(op, value) : nullptr; }
Tree* copy_of(const Tree* t) { return t ? Tree::copy_tree(t) : nullptr; }

// The per-layer switch vectors of the reconnection operations, by reconnect_op code
// from 1.
std::array<BVector2*, reconnect_op::count> reconnect_switches(DomainSpec& domain) {
    // The list below goes by position, so it fits these code numbers alone; a renumbering stops
    // the build here. Code 1 lands in element 0, so nextregion indexes with code - 1.
    static_assert(reconnect_op::swap == 1 && reconnect_op::split == 2 && reconnect_op::insert == 3 &&
                  reconnect_op::purge == 4 && reconnect_op::recenter == 5);
    return {&domain.layerregswap, &domain.layerregsplit, &domain.layerreginsert, &domain.layerregpurge,
            &domain.layerregrecenter};
}

bool is_variable_kind(int kind) {
    return kind == idkind::Variable || kind == idkind::ComplexVariable || kind == idkind::VectorVariable;
}

}  // namespace

DomainSpec& PDEParserData::run_domain() const {
    DomainSpec* domain = ctx ? ctx->domain_spec() : nullptr;
    if (!domain) exec_error("The run keeps no domain for its BOUNDARIES and EXTRUSION sections");
    return *domain;
}

// Sizes the per-surface tables before the first region and clears the current BCs. nextregion,
// setbc and endregion index these rows up to nsurfaces, so they depend on this call.
void PDEParserData::boundstart(PDEValue& boundaries) {
    TRACE("PDEParserData::boundstart");
    build_coords();
    ParseRecord& r = ctx->record();
    DomainSpec& domain = run_domain();
    if (domain.dim == 0) domain.dim = static_cast<int8_t>(r.dimension);
    // Without surfaces from an extrusion, one zero formula takes their place, so nsurfaces is at
    // least 1 and the per-surface loops need no separate 2D form.
    if (domain.sheetfuns.count() == 0) domain.sheetfuns.push(tree_build::leaf_op(ops::realzero));
    nsurfaces = domain.sheetfuns.count();
    if (r.dimension == 3 && nsurfaces < 2)
        boundaries.loc.parse_error("3D Requires at least two surfaces\nin the EXTRUSION section");
    int variables = r.named_variables.count();
    zero_grow(mergbcid, nsurfaces);
    // Each table has one row for a surface and one column for a named variable, with 0 for no
    // condition. The columns are counted at this moment; entry raises for a variable numbered
    // beyond them.
    for (NVector2* table : {&curbcid, &curpvalid, &curdurfbcid, &gsurfbcid, &cursheetbcid}) {
        table->resize_all(nsurfaces, variables);
        for (int i = 1; i <= nsurfaces; ++i) (*table)[i].fill(0);
    }
    zero_grow(layerspace, nsurfaces);
    zero_grow(sheetspace, nsurfaces);
    domain.layerspaces.resize_all(nsurfaces, 0);
    domain.sheetspaces.resize_all(nsurfaces, 0);
    zero_grow(domain.sheetbc, nsurfaces);
    grow_rows(domain.regspaces, nsurfaces);
    for (NVector3* table : {&domain.layerregspaces, &domain.sheetregspaces, &domain.layeredgespaces,
                            &domain.sheetedgespaces})
        grow_rows(*table, nsurfaces);
    for (NVector2* table : {&domain.sheetregbc, &domain.layeredgebc, &domain.sheetedgebc, &domain.bmerge})
        grow_rows(*table, nsurfaces);
    grow_rows(domain.layerreginactive, nsurfaces);
    grow_rows(domain.layerregexplicit, nsurfaces);
    if (r.reconnect.enabled)
        for (BVector2* switches : reconnect_switches(domain)) grow_rows(*switches, nsurfaces);
    curregion = 0;
    analyzer->region = 0;
    curloop = 0;
    curspace = 0;
    section = pde_section::boundaries;
    // The parameter hides the member of the same name, hence this->. endup refuses a descriptor
    // that ends without this flag.
    this->boundaries = true;
}

int PDEParserData::nextregion(int kind, PDEValue& tag) {
    TRACE("PDEParserData::nextregion");
    ParseRecord& r = ctx->record();
    DomainSpec& domain = run_domain();
    int region = domain.regions.new_region(kind, 0, 1);
    curregion = region;
    r.highest_region = std::max(r.highest_region, region);
    Region& record = domain.regions[region];
    record.loc = tag.loc;
    analyzer->region = region;
    if (kind == kExcludeKind) domain.exclude_regions.push(region);
    feature = kind == kFeatureKind;
    clear_bc(nsurfaces);
    cursurface = 0;
    curlayer = 0;
    curloop = 0;

    // A region lies in every layer and on every surface until a LIMITED tag says not.
    for (BitVector2* map : {&domain.layermap, &domain.sheetmap}) {
        // The layer map gets as many bits as there are surfaces, one more than there are layers.
        // With 3 surfaces bits 1 to 3 are set, and endregion asks for layers 1 and 2 alone.
        grow_rows(*map, region);
        (*map)[region].resize(nsurfaces, nsurfaces);
        (*map)[region].clear_all();
        (*map)[region].set_range(1, nsurfaces);
    }
    while (domain.regionnames.length() < region) domain.regionnames.push_text("");
    grow_rows(domain.regspaces, region);
    for (int i = 1; i <= nsurfaces; ++i) {
        grow_rows(domain.layerregspaces[i], region);
        grow_rows(domain.sheetregspaces[i], region);
        zero_grow(domain.sheetregbc[i], region);
        grow_rows(domain.layerreginactive[i], region);
        grow_rows(domain.layerregexplicit[i], region);
    }
    grow_rows(domain.reginactive, region);
    grow_rows(domain.regexplicit, region);
    if (domain.mesh_spacing > 0) record.spaces.push(static_cast<uint16_t>(domain.mesh_spacing));
    int variables = r.named_variables.count();
    record.bytes.resize(variables, variables);
    record.bytes.fill(1);

    // The problem-wide reconnection switches are the region's own until it sets them.
    if (r.reconnect.enabled) {
        auto switches = reconnect_switches(domain);
        for (int code = 1; code <= reconnect_op::count; ++code) {
            uint8_t on = r.reconnect.on[code] ? 1 : 0;
            record.reconnect[code] = on;
            // Codes start at 1 and the array at 0: split, code 2, is switches[1].
            BVector2& rows = *switches[code - 1];
            grow_rows(rows, nsurfaces);
            for (int i = 1; i <= nsurfaces; ++i) {
                zero_grow(rows[i], region);
                rows[i][region] = on;
            }
        }
    }
    return region;
}

void PDEParserData::clear_bc(int surfaces) {
    int n = std::min(surfaces, curbcid.length());
    for (int i = 1; i <= n; ++i) {
        curbcid[i].fill(0);
        // This table does not start from 0 but from the conditions in gsurfbcid, so these hold in
        // the new region until setbc replaces them, one variable at a time.
        curdurfbcid[i].assign(gsurfbcid[i]);
        cursheetbcid[i].fill(0);
    }
    bcset = false;
    curspace = 0;
    layerspace.fill(0);
    sheetspace.fill(0);
}

// Files one condition for one variable in the table that the current position selects. A chosen
// surface comes first, even when a layer is set as well; without one, the condition belongs to the
// path, in one layer or in all. A later statement for the same variable and place replaces the
// earlier one.
void PDEParserData::setbc(int variable, int bc_index, const TextLoc& loc) {
    check_index(bc_index, loc);
    uint16_t b = static_cast<uint16_t>(bc_index);
    if (cursurface > 0) {
        entry(curloop > 0 ? cursheetbcid : curdurfbcid, cursurface, variable) = b;
        return;
    }
    if (curloop == 0) loc.parse_error("Boundary conditions must be placed\ninside the boundary path\n(after START)");
    bcset = true;
    if (curlayer > 0) {
        entry(curbcid, curlayer, variable) = b;
        return;
    }
    // No layer is chosen, so the condition goes to every row: with 3 surfaces, index 12 for
    // variable 2 is written to [1][2], [2][2] and [3][2]. With layer 2 chosen, the branch above
    // writes [2][2] alone.
    for (int i = 1; i <= nsurfaces; ++i) entry(curbcid, i, variable) = b;
}

// Splits the value by the kind of the variable, turns the parts into conditions and makes them
// current through setbc. The tree is taken over; held owns it until release passes it on.
void PDEParserData::applybc(int kind, IDRecord* e, Tree* tree, const TextLoc& loc) {
    TRACE("PDEParserData::applybc");
    tree_build::Held held(tree);
    if (!e || (is_variable_kind(e->kind) && e->index == 0)) return;
    int valclass = vclass::Scalar;
    // A missing value keeps the class Scalar. It is therefore accepted for a plain variable, with
    // a null tree, and refused for a complex or vector variable.
    if (tree) {
        analyzer->classify_value(tree, vclass::Scalar);
        valclass = tree->valclass;
    }
    BCExprList& list = ctx->record().problem.bc_sets.conditions();
    int v = e->index;
    switch (e->kind) {
        case idkind::ComplexVariable: {
            if (valclass != vclass::Complex) {
                refuse_value(tree, loc, "Complex value required");
            }
            // The copy is made before the real part is interned, because intern_condition frees
            // the original when an equal condition exists. A complex variable takes two numbers:
            // with index 4 the real part goes to variable 4 and the imaginary part to 5.
            Tree* imaginary = component(ops::imagpart, copy_of(tree));
            int re = intern_condition(list, component(ops::realpart, held.release()), kind, v, bclevel);
            int im = intern_condition(list, imaginary, kind, v + 1, bclevel);
            setbc(v, re, loc);
            setbc(v + 1, im, loc);
            return;
        }
        case idkind::VectorVariable: {
            if (valclass != vclass::Vector) {
                refuse_value(tree, loc, "Vector value required");
            }
            Tree* value = held.release();
            bool first = true;
            for (int i = 1; i <= 3; ++i) {
                // component_flags holds the variable number of each component, 0 for one that is
                // absent. With 2, 0, 3 in slots 1 to 3, variable 2 gets the operator compops[0]
                // and variable 3 gets compops[2].
                int c = e->component_flags[i];
                if (c == 0) continue;
                Tree* part = component(compops[i - 1], first ? value : copy_of(value));
                first = false;
                setbc(c, intern_condition(list, part, kind, c, bclevel), loc);
            }
            // With no component present nothing has taken the released value over, so it is freed
            // here.
            if (first) Free_Tree(&value);
            return;
        }
        case idkind::Variable: {
            if (valclass != vclass::Scalar) {
                refuse_value(tree, loc, "Scalar value required");
            }
            setbc(v, intern_condition(list, held.release(), kind, v, bclevel), loc);
            return;
        }
        default: loc.parse_error("Cannot generate BC for this variable type");
    }
}

// Collects the conditions of a point in row 1 of curpvalid until apply_pointbcs gives them to a
// joint. Unlike applybc, it does not depend on the current surface, layer or loop.
void PDEParserData::pointbc(int kind, IDRecord* e, Tree* tree) {
    TRACE("PDEParserData::pointbc");
    tree_build::Held held(tree);
    if (!e || (is_variable_kind(e->kind) && e->index == 0)) return;
    BCExprList& list = ctx->record().problem.bc_sets.conditions();
    TextLoc loc = tree && tree->where ? *tree->where : token_loc();
    auto store = [&](int variable, Tree* value) {
        int n = new_point_condition(list, value, kind, variable);
        check_index(n, loc);
        entry(curpvalid, 1, variable) = static_cast<uint16_t>(n);
    };
    int v = e->index;
    switch (e->kind) {
        case idkind::ComplexVariable: {
            Tree* imaginary = component(ops::imagpart, copy_of(tree));
            store(v, component(ops::realpart, held.release()));
            store(v + 1, imaginary);
            break;
        }
        case idkind::VectorVariable: {
            Tree* value = held.release();
            bool first = true;
            for (int i = 1; i <= 3; ++i) {
                int c = e->component_flags[i];
                if (c == 0) continue;
                store(c, component(compops[i - 1], first ? value : copy_of(value)));
                first = false;
            }
            if (first) Free_Tree(&value);
            break;
        }
        case idkind::Variable: store(v, held.release()); break;
        default: break;
    }
    ++pointbcs;
}

// Gives the collected point conditions to the joint as one interned set and then clears them, so
// that the next point starts empty. With nothing collected the joint keeps the set it has.
void PDEParserData::apply_pointbcs(int joint) {
    if (pointbcs <= 0) return;
    DomainSpec& domain = run_domain();
    domain.joints[joint].bcset = ctx->record().problem.bc_sets.intern(row(curpvalid, 1));
    for (int i = 1; i <= curpvalid.length(); ++i) curpvalid[i].fill(0);
    pointbcs = 0;
}

// Files the surface conditions as they stand when the region closes, so the last statement for a
// variable counts. Then an included region is checked for a value of each forward definition
// wherever it exists.
void PDEParserData::endregion(PDEValue& region) {
    TRACE("PDEParserData::endregion");
    (void)region;
    ParseRecord& r = ctx->record();
    DomainSpec& domain = run_domain();
    BCSetTable& sets = r.problem.bc_sets;
    zero_grow(domain.sheetbc, nsurfaces);
    for (int i = 1; i <= nsurfaces; ++i) {
        zero_grow(domain.sheetregbc[i], curregion);
        domain.sheetregbc[i][curregion] = static_cast<uint16_t>(sets.intern(row(curdurfbcid, i)));
    }
    const Region& record = domain.regions[curregion];
    if (record.kind != includereg) return;
    DefinitionRecord* defs = ctx->definitions();
    if (!defs) return;
    const ParameterList& params = defs->parameters;
    auto undefined = [](const Tree* t) { return !t || t->op == ops::undef; };
    for (int p : defs->forward) {
        if (nsurfaces <= 1) {
            if (undefined(params.get_at(p, curregion, 0)))
                record.loc.parse_error(format_text("%s is undefined in region %d\nProvide a definition in that region,or declare a default value in Definitions",
                                                   params[p].name(), curregion)
                                           .c_str());
            continue;
        }
        for (int layer = 1; layer < nsurfaces; ++layer) {
            if (!domain.layermap[curregion].test(layer)) continue;
            bool left_out = false;
            // A region listed in voidregs or mergeregs for this layer needs no value there. The
            // lists may have fewer rows than there are layers, so the length is tested before a
            // row is read.
            for (const LVector2* lists : {&domain.voidregs, &domain.mergeregs})
                if (layer <= lists->length() && (*lists)[layer].find(curregion)) left_out = true;
            if (left_out || !undefined(params.get_at(p, curregion, layer))) continue;
            BString label;
            domain.region_label(label, curregion, layer);
            record.loc.parse_error(format_text("%s is undefined in %s\nProvide a definition in that region/layer,or declare a default value in Definitions",
                                               params[p].name(), label.c_str())
                                       .c_str());
        }
    }
}
