// The reduce actions of BOUNDARIES, regions, loops and point boundary conditions:
// the head of the paragraph, REGION, FEATURE and EXCLUDE blocks with their LAYER and
// SURFACE blocks, each path from START to its last point with its labels, NODE POINT
// declarations, point conditions, MESH_SPACING and MESH_DENSITY, and the TO and CLOSE
// ends of segments. They drive the parse state's region, BC and path methods and write
// into the run's domain.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <algorithm>

#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/tree_builders.h"
#include "solve/formulation/bc_sets.h"

using namespace pde_actions;

namespace {

constexpr int kAlignMeshCount = 4;   // left in the value of ALIGN_MESH
constexpr int kMesherCount = 3;      // left in the value of a spacing statement

ParseRecord& record_of(PDEParserData& d) { return d.ctx->record(); }

template <class N>
void grow_rows(N& rows, int n) {
    if (rows.length() < n) rows.Resize(n, 0);
}

// The end of a segment's value: its range runs from the left side's start to the
// point's end.
void extend_to(PDEValue& to, const PDEValue& point) {
    to.loc.end_line = point.loc.end_line;
    to.loc.end_column = point.loc.end_column;
}

// A constant point's joint: an existing one within the merging distance, else new.
// Only the point's numbers are kept: its tree is freed.
int point_joint(PDEParserData& d, PDEValue& point) {
    Free_Tree(&point.tree);
    d.check_joint(point.pair.x, point.pair.y, point.loc);
    DomainSpec& domain = d.run_domain();
    int joint = domain.joints.add_joint(DPoint3{point.pair.x, point.pair.y, 0}, domain.bounds, d.axis);
    domain.joints[joint].loc = point.loc;
    return joint;
}

// ---- the paragraph ----

// 192: BOUNDARIES.
void boundaries_head(PDEParser& parser, PDEValue* v, int) { data_of(parser).boundstart(v[0]); }

// 190: the surface BCs of the head become those every region starts from.
void boundaries_head_end(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    for (int i = 1; i <= d.curdurfbcid.length() && i <= d.gsurfbcid.length(); ++i)
        d.gsurfbcid[i].assign(d.curdurfbcid[i]);
}

// 191: the end of a region.
void region_end(PDEParser& parser, PDEValue* v, int) { data_of(parser).endregion(v[1]); }

// 18: the end of the paragraph: fillets and bevels are replaced by their curves.
void paragraph_end(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    if (!d.boundaries) return;
    d.run_domain().filletize();
}

// ---- region tags ----

void region_tag(PDEParser& parser, PDEValue* v, int kind, bool limited) {
    PDEParserData& d = data_of(parser);
    int region = d.nextregion(kind, v[0]);
    v[0].count = region;
    d.started = false;
    if (!limited) return;
    DomainSpec& domain = d.run_domain();
    domain.layermap[region].clear_all();
    domain.sheetmap[region].clear_all();
}

void region_plain(PDEParser& p, PDEValue* v, int) { region_tag(p, v, PDEParserData::kRegionKind, false); }
void region_feature(PDEParser& p, PDEValue* v, int) { region_tag(p, v, PDEParserData::kFeatureKind, false); }
void region_exclude(PDEParser& p, PDEValue* v, int) { region_tag(p, v, PDEParserData::kExcludeKind, false); }
void limited_plain(PDEParser& p, PDEValue* v, int) { region_tag(p, v, PDEParserData::kRegionKind, true); }
void limited_feature(PDEParser& p, PDEValue* v, int) { region_tag(p, v, PDEParserData::kFeatureKind, true); }
void limited_exclude(PDEParser& p, PDEValue* v, int) { region_tag(p, v, PDEParserData::kExcludeKind, true); }

// 200: the region's tag number.
void region_number(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.run_domain().regions[d.curregion].tag = v[1].count;
}

// 201: the region's name.
void region_name(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.uniquename(v[1].text, v[1].loc);
    DomainSpec& domain = d.run_domain();
    domain.regions[d.curregion].name = v[1].text;
    while (domain.regionnames.length() < d.curregion) domain.regionnames.push_text("");
    domain.regionnames[d.curregion] = v[1].text;
}

// ---- LAYER and SURFACE blocks ----

void enter_layer(PDEParserData& d, int layer) {
    d.curlayer = layer;
    d.cursurface = 0;
    d.bclevel = 1;
    if (d.curregion > 0) d.run_domain().layermap[d.curregion].set(layer);
}

void enter_surface(PDEParserData& d, int surface) {
    d.cursurface = surface;
    d.curlayer = 0;
    d.bclevel = d.curloop > 0 ? 2 : 1;
    if (d.curregion > 0) d.run_domain().sheetmap[d.curregion].set(surface);
}

int surface_count(PDEParserData& d) { return d.run_domain().sheetnames.length(); }

// 204: LAYER n, 0 < n < the number of surfaces.
void layer_number(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int n = v[1].count;
    if (n <= 0 || n >= surface_count(d)) v[1].loc.parse_error("Bad Layer Number");
    enter_layer(d, n);
}

// 205: LAYER "name".
void layer_named(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int n = d.run_domain().find_layer_name(v[1].text);
    if (n == 0) v[1].loc.parse_error("Unknown Layer Name");
    enter_layer(d, n);
}

// 206: SURFACE n, 0 < n <= the number of surfaces.
void surface_number(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int n = v[1].count;
    if (n <= 0 || n > surface_count(d)) v[1].loc.parse_error("Bad Layer Number");
    enter_surface(d, n);
}

// 207: SURFACE "name".
void surface_named(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int n = d.run_domain().find_sheet_name(v[1].text);
    if (n == 0) v[1].loc.parse_error("Unknown Surface Name");
    enter_surface(d, n);
}

// The per-layer region list for the current layer.
LVector& layer_list(LVector2& lists, int layer) {
    grow_rows(lists, layer);
    return lists[layer];
}

// 202: VOID: the region is absent from the layer.
void layer_void(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    if (d.curlayer <= 0 || d.curregion <= 0) return;
    layer_list(d.run_domain().voidregs, d.curlayer).push(d.curregion);
}

// 203: MERGE: the layer has no thickness in the region.
void layer_merge(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    if (d.curlayer <= 0 || d.curregion <= 0) return;
    DomainSpec& domain = d.run_domain();
    layer_list(domain.mergeregs, d.curlayer).push(d.curregion);
    layer_list(domain.voidregs, d.curlayer).push(d.curregion);
    domain.has_merges = 1;
}

// 92: ALIGN_MESH: the region's cells in the layer are aligned with the surface below.
void align_mesh(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (d.curlayer > 0 && d.curregion > 0) layer_list(d.run_domain().bifurcregs, d.curlayer).push(d.curregion);
    v[0].count = kAlignMeshCount;
}

// ---- paths ----

// 219, 220: START [name] point.
void start_path(PDEParserData& d, PDEValue& left, PDEValue& point) {
    if (point.number2 != 0) point.loc.parse_error("Region definitions must be 2d!\n(in projection plane)");
    DomainSpec& domain = d.run_domain();
    d.curloop = domain.loops.new_loop();
    int joint = point_joint(d, point);
    d.loopstart = joint;
    d.curjoint = joint;
    left.count = joint;
    d.closed = false;
    d.curlayer = 0;
    d.cursurface = 0;
    d.bclevel = 0;
    d.started = true;
    d.segname = BString();
    if (d.feature && d.curregion > 0) {
        d.segname = domain.regions[d.curregion].name;
        domain.loops[d.curloop].name = d.segname;
    }
    // A path starts without conditions.
    int variables = d.curbcid.length() > 0 ? d.curbcid[1].length() : 0;
    for (int variable = 1; variable <= variables; ++variable) d.setbc(variable, 0, point.loc);
}

void start_plain(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    start_path(d, v[0], v[1]);
    extend_to(v[0], v[1]);
}

void start_named(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    start_path(d, v[0], v[2]);
    d.segname = v[1].text;
    d.run_domain().loops[d.curloop].name = v[1].text;
    d.closed = false;
    extend_to(v[0], v[2]);
}

// 213, and 422 for a segment under a periodic clause: a LAYER, SURFACE or periodic
// clause applies to the one segment after it. The segment's own tree (a CURVE's
// equation, kept for its later TO points) ends with it.
void segment_done(PDEParser& parser, PDEValue* v, int) {
    Free_Tree(&v[1].tree);
    PDEParserData& d = data_of(parser);
    d.curlayer = 0;
    d.cursurface = 0;
    d.curperiodic = 0;
    d.bclevel = 0;
}

// 193: the end of a path.
void path_done(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    DomainSpec& domain = d.run_domain();
    if (d.curloop > 0 && d.curregion > 0) domain.regions[d.curregion].loops.find_or_push(d.curloop);
    if (d.curjoint > 0) d.apply_pointbcs(d.curjoint);
    for (int i = 1; i <= d.labels.length(); ++i)
        if (i <= d.labelopen.length() && d.labelopen[i]) d.end_loopalias(d.labels[i], d.token_loc());
}

// 214, 215: LABEL and ENDLABEL.
void label_open(PDEParser& parser, PDEValue* v, int) {
    data_of(parser).start_loopalias(v[2].text, v[2].loc);
    v[2].text = BString();
}
void label_close(PDEParser& parser, PDEValue* v, int) {
    data_of(parser).end_loopalias(v[2].text, v[2].loc);
    v[2].text = BString();
}

// 289: TO point.
void to_point(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    v[0].count = point_joint(d, v[1]);
    extend_to(v[0], v[1]);
}

// 290: CLOSE: back to the path's start.
void to_close(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    if (record_of(d).dimension == 1) v[0].loc.parse_error("1D Layout should not retrace to start.");
    v[0].count = d.loopstart;
    d.closed = true;
}

// ---- node points and point conditions ----

// 217: NODE POINT point.
void node_point(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int joint = point_joint(d, v[2]);
    Joint& j = d.run_domain().joints[joint];
    j.flags |= v[2].flag == 3 ? joint_fixpoint3 : joint_fixpoint;
    // A point of three coordinates is a node inside a layer, at its own height.
    if (v[2].flag == 3) j.pos.z = j.orig.z = v[2].number2;
    d.loopstart = joint;
    d.curloop = 0;
    d.closed = false;
    v[0].count = joint;
    v[0].flag = v[2].flag;
}

// 218: FIXED POINT.
void fixed_point(PDEParser&, PDEValue* v, int) { v[0].loc.parse_error("FIXED POINT has been renamed NODE POINT"); }

// 216: the point conditions of a node point.
void node_point_conditions(PDEParser& parser, PDEValue* v, int) { data_of(parser).apply_pointbcs(v[0].count); }

// 232 to 235: POINT kind(v) = value.
void point_condition(PDEParser& parser, PDEValue* v, int kind) {
    PDEParserData& d = data_of(parser);
    d.forcevar(v[3]);
    d.pointbc(kind, v[3].id, take_tree(v[6]));
}
void point_value(PDEParser& p, PDEValue* v, int) { point_condition(p, v, bc_kind::point_value); }
void point_load(PDEParser& p, PDEValue* v, int) { point_condition(p, v, bc_kind::point_load); }
void point_velocity(PDEParser& p, PDEValue* v, int) { point_condition(p, v, bc_kind::point_velocity); }
void point_contact(PDEParser& p, PDEValue* v, int) {
    point_condition(p, v, bc_kind::jump);
    record_of(data_of(p)).contact_conditions = true;
}

// 236: POINT PERIODIC(x) or POINT ANTIPERIODIC(x): the current joint is the image of
// the point x, with every variable continued into itself, negated when antiperiodic.
void point_periodic(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    tree_build::Held image(take_tree(v[3]));
    d.clear_bc(d.nsurfaces);
    DomainSpec& domain = d.run_domain();
    int number = domain.plist.one_more();
    Periodic& map = domain.plist[number];
    map.joint_map = 1;
    map.jointpairs.add(d.curjoint, 0);
    domain.joints[d.curjoint].add_image(number);
    const TextLoc& place = v[1].loc;
    BStringVector& names = d.ctx->coordinate_names();
    // One leaf per space dimension: the image's first coordinate, the others kept.
    int dimension = std::clamp(record_of(d).dimension, 1, 3);
    Tree* mapping = node_at(ops::vector, place);
    mapping->left = image.release();
    if (dimension >= 2) mapping->right = named_at(ops::coordop, 2, &names[2], place);
    if (dimension >= 3) mapping->extra = named_at(ops::coordop, 3, &names[3], place);
    mapping->nleaf = static_cast<uint8_t>(dimension);
    mapping->valclass = vclass::Vector;
    map.pmap = mapping;
    int variables = record_of(d).variable_count;
    map.varmap.resize(variables, variables);
    map.perwate.resize(variables, variables);
    map.mapped.resize(variables, variables);
    for (int i = 1; i <= variables; ++i) {
        map.varmap[i] = static_cast<uint16_t>(i);
        map.perwate[i] = v[1].number;
        map.mapped[i] = 0;
    }
}

// ---- mesh spacing ----

// 238, 239: MESH_SPACING = value and MESH_DENSITY = value (the reciprocal spacing).
void spacing(PDEParserData& d, PDEValue* v, Tree* tree) {
    ParseRecord& r = record_of(d);
    double value = 0;
    if (!d.if_constant(tree, value)) value = 0;
    int b = r.spacing_trees.push(tree);
    r.spacing_values.push(value);
    r.spacing_regions.push(d.curregion);
    r.spacing_loops.push(d.curloop);
    r.spacing_layers.push(d.curlayer);
    r.spacing_surfaces.push(d.cursurface);
    DomainSpec& domain = d.run_domain();
    uint16_t entry = static_cast<uint16_t>(b);
    if (d.curregion > 0 && d.curloop > 0) {
        if (d.curlayer >= 1)
            d.layerspace[d.curlayer] = b;
        else if (d.cursurface >= 1)
            d.sheetspace[d.cursurface] = b;
        else
            d.curspace = b;
    } else if (d.curregion > 0) {
        if (d.curlayer > 0) {
            NVector2& lists = domain.layerregspaces[d.curlayer];
            grow_rows(lists, d.curregion);
            lists[d.curregion].find_or_push(entry);
        } else if (d.cursurface >= 1) {
            NVector2& lists = domain.sheetregspaces[d.cursurface];
            grow_rows(lists, d.curregion);
            lists[d.curregion].find_or_push(entry);
        } else {
            grow_rows(domain.regspaces, d.curregion);
            domain.regspaces[d.curregion].find_or_push(entry);
            domain.regions[d.curregion].spaces.find_or_push(entry);
        }
    } else if (d.curlayer > 0) {
        grow_rows(domain.layerspaces, d.curlayer);
        domain.layerspaces[d.curlayer].find_or_push(entry);
    } else if (d.cursurface > 0) {
        grow_rows(domain.sheetspaces, d.cursurface);
        domain.sheetspaces[d.cursurface].find_or_push(entry);
    } else {
        domain.mesh_spacing = b;
    }
    v[0].count = kMesherCount;
}

void mesh_spacing(PDEParser& parser, PDEValue* v, int) { spacing(data_of(parser), v, take_tree(v[2])); }
void mesh_density(PDEParser& parser, PDEValue* v, int) {
    spacing(data_of(parser), v, tree_build::unary(ops::recipop, take_tree(v[2])));
}

}  // namespace

void install_region_actions(PDEActionTable& table) {
    table.set(18, paragraph_end);
    table.set(92, align_mesh);
    table.set(190, boundaries_head_end);
    table.set(191, region_end);
    table.set(192, boundaries_head);
    table.set(193, path_done);
    table.set(194, region_plain);
    table.set(195, region_feature);
    table.set(196, region_exclude);
    table.set(197, limited_plain);
    table.set(198, limited_feature);
    table.set(199, limited_exclude);
    table.set(200, region_number);
    table.set(201, region_name);
    table.set(202, layer_void);
    table.set(203, layer_merge);
    table.set(204, layer_number);
    table.set(205, layer_named);
    table.set(206, surface_number);
    table.set(207, surface_named);
    table.set(213, segment_done);
    table.set(214, label_open);
    table.set(215, label_close);
    table.set(216, node_point_conditions);
    table.set(217, node_point);
    table.set(218, fixed_point);
    table.set(219, start_plain);
    table.set(220, start_named);
    table.set(232, point_value);
    table.set(233, point_load);
    table.set(234, point_velocity);
    table.set(235, point_contact);
    table.set(236, point_periodic);
    table.set(238, mesh_spacing);
    table.set(239, mesh_density);
    table.set(289, to_point);
    table.set(290, to_close);
}
