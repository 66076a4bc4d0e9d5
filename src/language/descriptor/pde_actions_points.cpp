// The reduce actions of points and point functions: points written as coordinate
// lists, in parentheses or as names of points defined in DEFINITIONS; constant points
// reduced to numbers for the boundary and surface clauses; CENTER clauses; VAL, EVAL
// and LOOKUP at a point, DISTANCE, and the components of a named point.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include "baselib/runtime/text_loc.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/pde_action_support.h"
#include "geometry/domain/layered_domain.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/table.h"
#include "language/expressions/tree_builders.h"

using namespace pde_actions;

namespace {

int dimension_of(PDEParserData& d) {
    d.build_coords();
    return d.ctx->record().dimension;
}

// A written point of one to three coordinates (null trees are missing ones), its node
// at the place of the last coordinate.
void written_point(PDEValue& out, Tree* x, Tree* y, Tree* z, int coordinates, const TextLoc& last) {
    Tree* p = node_at(ops::pointval, last);
    p->left = x;
    p->right = y ? y : tree_build::leaf_op(ops::realzero);
    p->extra = z ? z : tree_build::leaf_op(ops::realzero);
    p->valclass = vclass::Point;
    out.tree = p;
    out.flag = static_cast<uint8_t>(coordinates);
    out.count = 0;
}

void one_coordinate(PDEParserData& d, const TextLoc& loc) {
    if (dimension_of(d) > 1) loc.parse_error("Geometry is not 1D");
}
void two_coordinates(PDEParserData& d, const TextLoc& loc) {
    if (dimension_of(d) < 2) loc.parse_error("Geometry is only 1D");
}

// The named point's definition: a copy, made a movepoint of its parameter when the
// point is movable.
Tree* named_point_tree(PDEParserData& d, const IDRecord* e) {
    DefinitionRecord& defs = definitions_of(d);
    Tree* t = Tree::copy_tree(defs.parameters.get(e->index, 0));
    if (t && defs.parameters[e->index].movable_point) {
        Tree::free_leaves(t);
        Tree::set_op_index(t, ops::movepoint, e->index);
        t->valclass = vclass::Point;
    }
    return t;
}

void read_named_point(PDEParserData& d, PDEValue& v) {
    const IDRecord* e = v.id;
    if (!e) exec_error("Parser sees no point name");
    v.tree = named_point_tree(d, e);
    v.count = e->index;
    v.flag = static_cast<uint8_t>(e->size);
}

// The coordinates of a point reduced to numbers into pair and number2; the value
// keeps its tree. A movable point is reduced from its definition.
void reduce_point(PDEParserData& d, PDEValue& v) {
    const Tree* source = v.tree;
    if (source && source->op == ops::movepoint) source = definitions_of(d).parameters.get(source->index, 0);
    if (!source || source->op != ops::pointval) v.loc.parse_error("A Constant value is required");
    double c[3] = {};
    for (int k = 1; k <= 3; ++k) {
        Tree* leaf = Tree::copy_tree(source->leaf(k));
        if (!leaf) continue;
        try {
            c[k - 1] = d.stageize(leaf, v.loc);
        } catch (...) {
            Free_Tree(&leaf);
            throw;
        }
    }
    v.pair = DPoint2{c[0], c[1]};
    v.number2 = c[2];
}

// ---- written points ----

void bare_point1(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    one_coordinate(d, v[0].loc);
    written_point(v[0], take_tree(v[0]), nullptr, nullptr, 1, v[0].loc);
}

void bare_point2(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    two_coordinates(d, v[0].loc);
    Tree* x = take_tree(v[0]);
    written_point(v[0], x, take_tree(v[1]), nullptr, 2, v[1].loc);
}

void bare_point3(PDEParser&, PDEValue* v, int) {
    Tree* x = take_tree(v[0]);
    written_point(v[0], x, take_tree(v[1]), take_tree(v[2]), 3, v[2].loc);
}

// ( x [, y [, z]] ): the point's place starts at the parenthesis.
void parenthesised(PDEValue* v, int coordinates) {
    PDEValue& point = v[1];
    Tree* y = coordinates >= 2 ? take_tree(v[2]) : nullptr;
    Tree* z = coordinates >= 3 ? take_tree(v[3]) : nullptr;
    const TextLoc last = v[coordinates].loc;
    Tree* x = take_tree(point);
    written_point(point, x, y, z, coordinates, last);
    point.loc.file = v[0].loc.file;
    point.loc.start_line = v[0].loc.start_line;
    point.loc.start_column = v[0].loc.start_column;
    v[0].move_from(point);
}

void point_def1(PDEParser& parser, PDEValue* v, int) {
    one_coordinate(data_of(parser), v[1].loc);
    parenthesised(v, 1);
}
void point_def2(PDEParser& parser, PDEValue* v, int) {
    two_coordinates(data_of(parser), v[1].loc);
    parenthesised(v, 2);
}
void point_def3(PDEParser&, PDEValue* v, int) { parenthesised(v, 3); }

// ---- named and constant points ----

void named_point(PDEParser& parser, PDEValue* v, int) { read_named_point(data_of(parser), v[0]); }

void parenthesised_named_point(PDEParser& parser, PDEValue* v, int) {
    read_named_point(data_of(parser), v[1]);
    v[1].loc.file = v[0].loc.file;
    v[1].loc.start_line = v[0].loc.start_line;
    v[1].loc.start_column = v[0].loc.start_column;
    v[0].move_from(v[1]);
}

void constant_point(PDEParser& parser, PDEValue* v, int) { reduce_point(data_of(parser), v[0]); }

void center_bare(PDEParser& parser, PDEValue* v, int n) {
    v[0].move_from(v[n]);
    reduce_point(data_of(parser), v[0]);
}

void center_named(PDEParser& parser, PDEValue* v, int n) {
    PDEParserData& d = data_of(parser);
    const IDRecord* e = v[n].id;
    if (!e) exec_error("Parser sees no point name");
    TextLoc loc = v[n].loc;
    v[0].tree = Tree::copy_tree(e->value);
    v[0].loc = loc;
    v[0].count = e->index;
    v[0].flag = static_cast<uint8_t>(e->size);
    reduce_point(d, v[0]);
}

// ---- arc heads: RADIUS, ROTATE and the centre or radius of an ARC ----

// RADIUS r and ROTATE a: the constant in number, the place from the keyword on.
void arc_number(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    move_keeping_start(v[0], v[1]);
    v[0].number = d.stageize(v[0]);
}

// ARC ( RADIUS r ): the radius in number, the place from the ARC keyword on.
void radius_head(PDEParser& parser, PDEValue* v, int) {
    move_keeping_start(v[0], v[2]);
    data_of(parser).run_domain().curved = 1;
}

// ARC ( CENTER c [ROTATE a] ): the centre in pair and the rotation in number (0
// without ROTATE), the place from the ARC keyword on.
void centre_head(PDEParser& parser, PDEValue* v, int tilt) {
    double rotation = tilt ? v[tilt].number : 0;
    move_keeping_start(v[0], v[2]);
    Free_Tree(&v[0].tree);   // the centre is kept as numbers
    v[0].number = rotation;
    data_of(parser).run_domain().curved = 1;
}

// ---- VAL, EVAL and LOOKUP ----

enum class PointForm { val, eval, lookup };

PointForm form_of(const PDEValue& keyword) {
    BString text(keyword.text);
    text.upper();
    if (text == "EVAL") return PointForm::eval;
    if (text == "LOOKUP") return PointForm::lookup;
    return PointForm::val;
}

Tree* simplified(PDEParserData& d, Tree* tree) {
    uint8_t changed = 0;
    return d.analyzer->simplify(tree, changed);
}

Tree* eval_node(Tree* expression, Tree* point, const TextLoc& loc) {
    Tree* t = node_at(ops::evalop, loc);
    t->left = expression;
    t->right = point;
    return t;
}

// VAL of the expression at the constant point: one fit entry per distinct pair. The
// expression is taken.
Tree* val_node(PDEParserData& d, Tree* expression, const TextLoc& expression_loc, PDEValue& point,
               const TextLoc& keyword_loc) {
    tree_build::Held held(expression);
    if (d.analyzer->find_op(expression, ops::fargop)) expression_loc.parse_error("Use EVAL here");
    reduce_point(d, point);
    Free_Tree(&point.tree);
    d.analyzer->region = d.curregion;
    d.analyzer->classify_rhs(expression);
    d.analyzer->classify_value(expression, vclass::Scalar);
    uint8_t rhs = expression->rhsclass, value = expression->valclass;
    Tree* at = Tree::allocate();
    at->init_point_at(DPoint3{point.pair.x, point.pair.y, point.number2}, place_of(point.loc));
    FitList& fits = definitions_of(d).fits;
    int n = fits.find_pair(held.release(), at, ops::valop);
    fits[n].selector_place = expression_loc;
    Tree* t = named_at(ops::valop, n, nullptr, keyword_loc);
    t->rhsclass = rhs;
    t->valclass = value;
    return t;
}

// LOOKUP of a table at the constant point, evaluated now. The expression is taken.
Tree* lookup_node(PDEParserData& d, Tree* expression, const TextLoc& expression_loc, PDEValue& point,
                  const TextLoc& keyword_loc) {
    Tree* inlined = d.analyzer->copy_params(expression);
    tree_build::Held held(inlined);
    if (!tree_build::is(inlined, ops::tableval)) expression_loc.parse_error("LOOKUP must reference a TABLE");
    reduce_point(d, point);
    Free_Tree(&point.tree);
    const ParameterTables* tables = definitions_of(d).parameters.tables();
    if (!tables) keyword_loc.parse_error("Data tables are not available in this build");
    const Table* table = tables->table(inlined->index);
    if (!table) keyword_loc.parse_error("LOOKUP must reference a TABLE");
    // The look-up moves the table's search position only; its data stay as they are.
    double value = const_cast<Table*>(table)->lookup(DPoint3{point.pair.x, point.pair.y, point.number2}, 0, 0);
    return real_at(value, keyword_loc);
}

void value_at_written_point(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    PointForm form = form_of(v[0]);
    Tree* expression = simplified(d, take_tree(v[2]));
    const TextLoc keyword = v[0].loc;
    switch (form) {
        case PointForm::val: v[0].tree = val_node(d, expression, v[2].loc, v[4], keyword); return;
        case PointForm::eval: v[0].tree = eval_node(expression, take_tree(v[4]), keyword); return;
        case PointForm::lookup: v[0].tree = lookup_node(d, expression, v[2].loc, v[4], keyword); return;
    }
}

void value_at_named_point(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    Tree* expression = simplified(d, take_tree(v[2]));
    const IDRecord* e = v[4].id;
    if (!e) {
        Free_Tree(&expression);
        exec_error("Parser sees no point name");
    }
    const TextLoc keyword = v[0].loc;
    if (form_of(v[0]) == PointForm::val) {
        v[4].tree = Tree::copy_tree(e->value);
        v[0].tree = val_node(d, expression, v[2].loc, v[4], keyword);
        return;
    }
    tree_build::Held held(expression);
    Tree* point = named_point_tree(d, e);
    v[0].tree = eval_node(held.release(), point, keyword);
}

// ---- DISTANCE and components ----

void distance(PDEParser&, PDEValue* v, int) {
    Tree* a = take_tree(v[2]);
    Tree* difference = node_at(ops::subop, v[0].loc);
    difference->left = a;
    difference->right = take_tree(v[4]);
    Tree* length = node_at(ops::vecleng, v[0].loc);
    length->left = difference;
    length->bitflags |= tree_flag::DONTSIMPLIFY;
    v[0].tree = length;
}

void point_component(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    const IDRecord* f = v[0].id;
    int op = f ? f->index : 0;
    int component = op == ops::vxcomp ? 1 : op == ops::vycomp ? 2 : op == ops::vzcomp ? 3 : 0;
    if (component == 0) v[2].loc.parse_error("Illegal Argument");
    read_named_point(d, v[2]);
    if (v[2].count <= 0) {
        Free_Tree(&v[2].tree);
        v[2].loc.parse_error("Unlabeled point name");
    }
    Tree* t = named_at(ops::nodexyz, component, &f->name(), v[0].loc);
    t->left = take_tree(v[2]);
    t->kdat = v[2].count;
    t->nleaf = 1;
    v[0].tree = t;
}

}  // namespace

void install_point_actions(PDEActionTable& table) {
    table.set(270, arc_number);
    table.set(271, arc_number);
    table.set(272, radius_head);
    table.set(273, [](PDEParser& p, PDEValue* v, int) { centre_head(p, v, 0); });
    table.set(274, [](PDEParser& p, PDEValue* v, int) { centre_head(p, v, 3); });
    table.set(275, [](PDEParser& p, PDEValue* v, int) { centre_head(p, v, 4); });
    table.set(276, [](PDEParser& p, PDEValue* v, int) { center_bare(p, v, 1); });
    table.set(277, [](PDEParser& p, PDEValue* v, int) { center_bare(p, v, 2); });
    table.set(278, [](PDEParser& p, PDEValue* v, int) { center_named(p, v, 1); });
    table.set(279, [](PDEParser& p, PDEValue* v, int) { center_named(p, v, 2); });
    table.set(280, point_def2);
    table.set(281, point_def3);
    table.set(282, point_def1);
    table.set(283, named_point);
    table.set(284, parenthesised_named_point);
    table.set(285, constant_point);
    table.set(286, bare_point3);
    table.set(287, bare_point2);
    table.set(288, bare_point1);
    table.set(438, point_component);
    table.set(452, value_at_written_point);
    table.set(453, value_at_named_point);
    table.set(456, distance);
}
