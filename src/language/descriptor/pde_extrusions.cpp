// The extrusion methods of the parse state: the surfaces and layers of a layered 3D
// domain, the surfaces a large rotation step needs in between, angle conversion
// between degrees and radians, the start of an extrusion, and the mesh reconnection
// options of RECONNECT lists.
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/domain/reconnect_ops.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"

namespace {

using tree_build::Held;

constexpr int kLayerGrowth = 8;
constexpr int kSurfaceGrowth = 16;
constexpr double kFullTurn = 2 * std::numbers::pi;
// A rotation angle may exceed a full turn by rounding only; a surface this close to
// a full turn closes the revolution.
constexpr double kLargestAngle = 1.001 * kFullTurn;
constexpr double kClosingAngle = 0.999 * kFullTurn;
// A rotation step of half a turn or more is divided into steps of at most 0.9 pi.
constexpr double kLargestStep = std::numbers::pi;
constexpr double kInsertedStep = 0.9 * std::numbers::pi;
constexpr const char* kInsertedName = "fake0";   // its last character becomes the step's digit
constexpr int kExtrusionCoordinate = 3;

std::shared_ptr<const TextLoc> place_of(const TextLoc& loc) { return std::make_shared<const TextLoc>(loc); }

// The surface formula coordinate - value (the value taken over) at the place.
Tree* surface_formula(Tree* value, const TextLoc& loc) {
    Tree* formula = tree_build::sub(tree_build::coordinate(kExtrusionCoordinate), value);
    formula->where = place_of(loc);
    return formula;
}

// Runs a step that may replace the root on the held tree's slot; the tree stays held
// (and is freed) when the step raises.
template <class Step>
void on_slot(Held& held, Step step) {
    Tree* slot = held.release();
    struct Back {
        Held& held;
        Tree*& slot;
        ~Back() { held.reset(slot); }
    } back{held, slot};
    step(slot);
}

// Clears the angle marks of every node of the tree.
void clear_angle_marks(Tree* t) {
    if (!t) return;
    t->bitflags = static_cast<uint8_t>(t->bitflags & ~(tree_flag::DEGREES | tree_flag::RADIANS));
    for (int k = 1; k <= t->nleaf; ++k) clear_angle_marks(t->leaf(k));
}

template <class List>
void grow_when_full(List& list, int length, int capacity, int growth) {
    if (length >= capacity) list.resize(length, capacity + growth);
}

// The operation code of a RECONNECT word; 0 for other words.
int operation_code(const BString& word) {
    for (int code = 1; code <= reconnect_op::count; ++code)
        if (std::strcmp(word.c_str(), reconnect_op::kWords[code]) == 0) return code;
    return 0;
}

// The switch vector of one operation in a layered domain.
BVector2& layer_switches(DomainSpec& domain, int code) {
    switch (code) {
        case reconnect_op::swap: return domain.layerregswap;
        case reconnect_op::split: return domain.layerregsplit;
        case reconnect_op::insert: return domain.layerreginsert;
        case reconnect_op::purge: return domain.layerregpurge;
        default: return domain.layerregrecenter;
    }
}

// The switch of a region in a layer, the vectors grown to hold it.
uint8_t& layer_switch(DomainSpec& domain, int code, int layer, int region) {
    BVector2& rows = layer_switches(domain, code);
    if (rows.length() < layer) rows.Resize(layer, layer);
    BVector& row = rows[layer];
    if (row.length() < region) row.resize(region, region);
    return row[region];
}

// The problem-wide switch on; its code joins the order list, again when repeated.
void turn_on(ReconnectSettings& settings, int code) {
    settings.on[code] = true;
    settings.order.push(code);
}

// The problem-wide switch on; its code joins the order list unless already there.
void turn_on_once(ReconnectSettings& settings, int code) {
    settings.on[code] = true;
    if (settings.order.find(code) == 0) settings.order.push(code);
}

}  // namespace

// ---- surfaces and layers ----

void PDEParserData::addlayer(const BString& name) {
    DomainSpec& domain = run_domain();
    BStringVector& names = domain.layernames;
    grow_when_full(names, names.length(), names.capacity(), kLayerGrowth);
    names.push(name);
    ctx->record().layer_count = names.length();
}

int PDEParserData::addsheet(Tree* surface, const BString& name, const TextLoc& loc) {
    TRACE("PDEParserData::addsheet");
    Held held(surface);
    DomainSpec& domain = run_domain();
    if (domain.layernames.length() < domain.sheetnames.length()) addlayer(BString());
    int count = domain.sheetnames.length();
    grow_when_full(domain.sheetnames, count, domain.sheetnames.capacity(), kSurfaceGrowth);
    if (domain.sheetfuns.count() >= domain.sheetfuns.capacity())
        domain.sheetfuns.resize(domain.sheetfuns.count(), domain.sheetfuns.capacity() + kSurfaceGrowth);
    grow_when_full(domain.sheetlocs, domain.sheetlocs.length(), domain.sheetlocs.capacity(), kSurfaceGrowth);
    if (analyzer->find_op(surface, ops::stageparam) || analyzer->find_op(surface, ops::stageval) ||
        ctx->depends_on_stage(surface))
        ctx->record().stage_dependent = true;
    domain.sheetnames.push(name);
    domain.sheetfuns.push(held.release());
    domain.sheetlocs.push(loc);
    domain.has_sheets = 1;
    return domain.sheetnames.length();
}

// The surfaces put in between take the numeric angles of their steps: the tree and the
// listed angle of a surface always agree, also when the step does not start at 0.
int PDEParserData::rotated_surface(Tree* surface, Tree* angle, const BString& name, const TextLoc& loc) {
    TRACE("PDEParserData::rotated_surface");
    Held held_surface(surface);
    Held held_angle(angle);
    uint8_t changed = 0;
    on_slot(held_surface, [&](Tree*& slot) { analyzer->simplify_in_place(slot, changed); });
    double b = 0;
    on_slot(held_angle, [&](Tree*& slot) {
        analyzer->simplify_in_place(slot, changed);
        b = constize(slot, loc, true);
    });
    if (!(std::fabs(b) <= kLargestAngle))
        loc.parse_error("Angle too large.\nProvide angle in radians or use a RADIANS conversion.");
    DomainSpec& domain = run_domain();
    DVector& angles = domain.axiangle;
    double c = angles.length() > 0 ? angles[angles.length()] : 0;
    if (b - c >= kLargestStep) {
        int steps = static_cast<int>(std::floor((b - c) / kInsertedStep));
        for (int i = 1; i <= steps; ++i) {
            double step_angle = c + (b - c) * (static_cast<double>(i) / (steps + 1));
            angles.push(step_angle);
            BString step_name(kInsertedName);
            step_name.at(step_name.length()) = static_cast<char>('0' + i);
            addsheet(surface_formula(tree_build::real(step_angle), loc), step_name, loc);
            int layers = domain.layernames.length();
            addlayer(layers > 0 ? BString(domain.layernames[layers]) : BString());
        }
    }
    angles.push(b);
    int number = addsheet(held_surface.release(), name, loc);
    if (b > kClosingAngle) ctx->record().closing_surface = number;
    return number;
}

int PDEParserData::add_surface(const BString& name, PDEValue& value, const TextLoc& loc) {
    if (!value.tree) exec_error("A surface without a value");
    if (axis) convert_angle(value, tree_flag::RADIANS, tree_flag::DEGREES);
    Tree* angle = axis ? Tree::copy_tree(value.tree) : nullptr;
    Tree* formula = surface_formula(value.tree, value.loc);
    value.tree = nullptr;
    return axis ? rotated_surface(formula, angle, name, loc) : addsheet(formula, name, loc);
}

void PDEParserData::surface_value(const BString& name, PDEValue& value) {
    TextLoc loc = value.loc;
    add_surface(name, value, loc);
    addlayer(name);
}

// ---- angles ----

// Marks propagate upwards, so the marks below a converted value are cleared: its value
// is in the target unit now, and a conversion around it (TODEGREES(TORADIANS(45)))
// must see that unit alone.
void PDEParserData::convert_angle(PDEValue& value, int target, int default_mark) {
    TRACE("PDEParserData::convert_angle");
    if (!value.tree) return;
    const int saved_region = analyzer->region;
    const uint8_t saved_inlining = analyzer->inlinefuncs;
    analyzer->region = 0;
    analyzer->inlinefuncs = 1;
    struct Restore {
        Modifier& m;
        int region;
        uint8_t inlining;
        ~Restore() {
            m.region = region;
            m.inlinefuncs = inlining;
        }
    } restore{*analyzer, saved_region, saved_inlining};
    analyzer->copy_params_in_place(value.tree);
    const int both = tree_flag::DEGREES | tree_flag::RADIANS;
    int marks = Tree::mark_angles(value.tree) & both;
    if (marks == 0) {
        value.tree->bitflags = static_cast<uint8_t>(value.tree->bitflags | default_mark);
        marks = default_mark;
    }
    if (marks & target) return;
    double factor = target == tree_flag::RADIANS ? std::numbers::pi / 180 : 180 / std::numbers::pi;
    clear_angle_marks(value.tree);
    Tree* product = tree_build::mul(value.tree, tree_build::real(factor));
    product->bitflags = static_cast<uint8_t>((product->bitflags & ~both) | target);
    value.tree = product;
}

// ---- the start of an extrusion ----

void PDEParserData::extrux(int periodicity, PDEValue& keyword) {
    TRACE("PDEParserData::extrux");
    build_coords();
    if (ctx->record().dimension != 3) keyword.loc.parse_error("Illegal in 2D Geometry");
    DomainSpec& domain = run_domain();
    domain.sheetnames.release(true);
    domain.sheetfuns.release(true);
    domain.sheetlocs.release();
    domain.axiangle.release();
    domain.layernames.release(true);
    domain.voidregs.Release(true);
    domain.bifurcregs.Release(true);
    domain.mergeregs.Release(true);
    domain.dim = 3;
    ctx->record().layer_count = 0;
    ctx->record().closing_surface = 0;
    if (periodicity == 0) return;
    Tree* image_z = tree_build::sub(tree_build::coordinate(kExtrusionCoordinate), tree_build::real(0));
    curperiodic = new_periodic(tree_build::coordinate(1), tree_build::coordinate(2), image_z, keyword.loc, periodicity);
    // The bottom and top surfaces are paired by the layered domain, not with the
    // boundary's edges.
    domain.plist[curperiodic].skip = 1;
    domain.zperiodic = curperiodic;
}

// ---- mesh reconnection ----

void PDEParserData::default_reconnect() {
    ReconnectSettings& settings = ctx->record().reconnect;
    const bool three_d = ctx->record().dimension == 3;
    turn_on(settings, reconnect_op::purge);
    turn_on(settings, reconnect_op::swap);
    settings.on[reconnect_op::split] = three_d;
    if (three_d) settings.order.push(reconnect_op::split);
    settings.on[reconnect_op::insert] = !three_d;
    if (!three_d) settings.order.push(reconnect_op::insert);
    settings.on[reconnect_op::recenter] = false;
    reconnectall = false;
}

// Inside a region the problem-wide switches that ON turns on join the order list
// unless already there, as the words do, so that a region's own switches always have
// operations to run.
void PDEParserData::reconnect_option(const BString& word, const TextLoc& loc) {
    TRACE("PDEParserData::reconnect_option");
    ReconnectSettings& settings = ctx->record().reconnect;
    const int code = operation_code(word);
    const bool on_words = word == "ON" || word == "ALL";
    const bool off_word = word == "OFF";
    if (code == 0 && !on_words && !off_word) loc.parse_error("Unknown RECONNECT option");
    if (curregion == 0) {
        if (code != 0) {
            turn_on(settings, code);
        } else if (off_word) {
            for (int k = 1; k <= reconnect_op::count; ++k) settings.on[k] = false;
        } else if (ctx->coordinates_in_place()) {
            default_reconnect();
        } else {
            reconnectall = true;
        }
        return;
    }
    DomainSpec& domain = run_domain();
    if (!domain.regions.valid(curregion)) exec_error("RECONNECT in a region the domain does not hold");
    uint8_t* region_switches = domain.regions[curregion].reconnect;
    auto target = [&](int k) -> uint8_t& {
        return curlayer > 0 ? layer_switch(domain, k, curlayer, curregion) : region_switches[k];
    };
    if (code != 0) {
        turn_on_once(settings, code);
        target(code) = 1;
        return;
    }
    if (off_word) {
        for (int k = 1; k <= reconnect_op::count; ++k) target(k) = 0;
        return;
    }
    const bool three_d = ctx->record().dimension == 3;
    turn_on_once(settings, reconnect_op::swap);
    turn_on_once(settings, reconnect_op::purge);
    if (three_d) turn_on_once(settings, reconnect_op::split);
    else settings.on[reconnect_op::split] = false;
    if (!three_d) turn_on_once(settings, reconnect_op::insert);
    else settings.on[reconnect_op::insert] = false;
    target(reconnect_op::purge) = 1;
    target(reconnect_op::swap) = 1;
    target(reconnect_op::split) = three_d;
    target(reconnect_op::insert) = !three_d;
    target(reconnect_op::recenter) = 0;
}
