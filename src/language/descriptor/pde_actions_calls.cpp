// The reduce actions of function calls, JUMP, SIZEOF and CONST: calls of the built-in
// functions with none to four arguments (some of them names of regions or surfaces),
// calls of user functions, the FIT, integral and extreme records that many built-ins
// stand for, and the boundary positions of XBOUNDARY, YBOUNDARY and ZBOUNDARY.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <cmath>

#include "language/expressions/modifier.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/tree_builders.h"

using namespace pde_actions;

namespace {

// Multiplying by this turns degrees into radians: 90 * (pi / 180) = 1.5708.
constexpr double kDegreesToRadians = 3.141592653589793 / 180.0;
constexpr int kSpaceDimensions3 = 3;

const char* const kAtan2Notice =
    "In Version 7, the result range for the \"ATAN2\" function \nwas changed to (-pi,pi) instead of (0,2*pi) as in version 6\nto conform to customary usage.\nUse ATAN2PI() to recover old usage.\n(this warning will not be "
    "repeated)";

// What one call reduction works on. The right side alternates values and punctuation: v[0] is the
// function name, v[2], v[4], v[6] and v[8] are the arguments, and the value after the last
// argument closes the call. v[0] is also where the result goes, so the entry and op are read from
// it first.
struct Call {
    PDEParser& parser;
    PDEValue* v;
    IDRecord* entry;
    int op;

    PDEParserData& data() const { return parser.data(); }
    DefinitionRecord& record() const { return definitions_of(parser); }
    const TextLoc& name_place() const { return v[0].loc; }
    int dimension() const { return data().ctx->record().dimension; }
};

// A built-in form meets a user function only when the lexer classed the name wrongly.
Call call_of(PDEParser& parser, PDEValue* v, const char* form) {
    // The entry's index is read as an op below. For a user function the same field is the
    // function's number (see user_call_end), so letting one through would select an unrelated
    // case. Both tests raise internal errors rather than parse errors.
    IDRecord* e = v[0].id;
    if (!e) exec_error(format_text("Parser sees no function in %s", form).c_str());
    if (e->kind == idkind::FunctionParameter) exec_error(format_text("Parser sees user function in %s", form).c_str());
    return Call{parser, v, e, e->index};
}

void check_count(const Call& c, int count, const TextLoc& place) {
    // The mask holds the accepted argument counts, so one name may take several forms, such as an
    // integral with or without a region. This has to pass before the op is looked at, because the
    // switches that follow assume an accepted count.
    if (!(c.entry->arg_mask & argmask::for_count(count))) c.data().wrong_argument_count(place);
}

// The usual node: the function's op over the arguments, at the name.
Tree* usual_node(const Call& c, int op, Tree* a, Tree* b, Tree* e, int count) {
    // The second argument of named_at fills the node's index, so an ordinary function node carries
    // its op there too. Callers that need the index for something else, such as the order of a
    // Bessel function, overwrite it afterwards.
    Tree* t = named_at(op, op, &c.entry->name(), c.name_place());
    t->left = a;
    t->right = b;
    t->extra = e;
    // nleaf tells how many of the three child slots are in use; it must agree with the trees
    // passed in, with null for the unused ones.
    t->nleaf = static_cast<uint8_t>(count);
    return t;
}

Tree* record_leaf(const Call& c, int op, int record) {
    // The leaf has no children: its index is the number of the record that holds the expression,
    // and its op says what is wanted from that record.
    Tree* t = named_at(op, record, &c.entry->name(), c.name_place());
    return t;
}

// The argument times the coordinate system's volume factor.
Tree* with_volume_factor(const Call& c, Tree* a) {
    const Tree* factor = c.record().volume_factor;
    // Without a factor the argument comes back unchanged. Otherwise a copy of the factor goes into
    // the product, because the original stays in the definitions and serves later integrals. With
    // a factor r, the integrand f becomes f * r.
    if (!factor) return a;
    return tree_build::mul(a, Tree::copy_tree(factor));
}

// A region number given as an argument: the value of its constant tree.
int region_number(const Call& c, PDEValue& argument) {
    // The value is truncated toward zero, so 2.9 selects region 2. A tree that does not reduce to
    // a constant cannot serve as a region number.
    double n = c.data().constize(argument, false);
    return static_cast<int>(std::trunc(n));
}

// An integral or extreme record over a region (or layer, surface) number and the
// names given, made by the parse state's integral records; the leaf of leaf_op that
// refers to it, named by the function.
Tree* selected_record(const Call& c, int kind, int leaf_op, Tree* a, int selector, char letter,
                      const BStringVector& names, const TextLoc& place) {
    PDEParserData& d = c.data();
    // The place of the integrand is taken from v[2], so this helper suits the forms whose first
    // argument is the expression.
    const TextLoc& at = c.v[2].loc;   // the integrand
    PDEValue made;
    int n = 0;
    // The number of names picks the maker. With no name the numeric selector stands alone; with
    // one name both the name and the selector are passed, which the boundary integral with a name
    // and a number relies on. Names count from 1, and the default case reads three, so a caller
    // must not pass more than that.
    switch (names.length()) {
        case 0: n = d.make_integral_is(made, a, at, selector, nullptr, kind, place); break;
        case 1: n = d.make_integral_is(made, a, at, selector, &names[1], kind, place); break;
        case 2: n = d.make_integral_ss(made, a, at, names[1], names[2], kind, place); break;
        default: n = d.make_integral_sss(made, a, at, names[1], names[2], names[3], kind, place); break;
    }
    Fit& fit = c.record().fits[n];
    // A letter already on the record is kept; the caller's letter fills in just where there is
    // none.
    if (!fit.selector_letter) fit.selector_letter = letter;
    Tree* leaf = made.tree;
    // The leaf is detached from the local value, since it is handed to the caller and must not
    // remain tied to a value that ends with this function.
    made.tree = nullptr;
    // The record's kind and the leaf's op may differ: a gminspot leaf refers to a record of kind
    // globalmin. The record says what is computed, the leaf which part of the result is read.
    Tree::set_op(leaf, leaf_op);
    // The leaf keeps the address of the entry's name, not its text, so the symbol entry has to
    // outlive the tree.
    leaf->refname = &c.entry->name();
    return leaf;
}

Tree* region_record(const Call& c, int kind, int leaf_op, Tree* a, int region, char letter, const TextLoc& place) {
    BStringVector none;
    none.create(0, 0);
    // Region 0 stands for no selection, as the one-argument integrals pass it, and then the letter
    // is dropped as well. A nonzero number keeps its letter, 'R' for a region or 'S' for a
    // surface.
    return selected_record(c, kind, leaf_op, a, region, region ? letter : 0, none, place);
}

Tree* named_record(const Call& c, int kind, int leaf_op, Tree* a, std::initializer_list<const BString*> names,
                   char letter, const TextLoc& place) {
    // The names go into the list in the order written, so the first string of the call becomes
    // names[1] in selected_record. The numeric selector is 0 here, because the names do the
    // selecting.
    BStringVector list;
    list.create(0, static_cast<int>(names.size()));
    for (const BString* name : names) list.push(*name);
    return selected_record(c, kind, leaf_op, a, 0, letter, list, place);
}

// The leaf's index is its record number, so this must follow the making of the leaf. The number is
// appended as it is, without a look for an earlier equal one.
void accumulate_in_time(const Call& c, const Tree* leaf) { c.record().time_accumulated.push_back(leaf->index); }

// The argument read as an angle in radians.
Tree* in_radians(Tree* a) {
    // The marks returned for the whole argument decide the branch. If degrees occur, the argument
    // is multiplied by the conversion constant and the new product is flagged as radians, not the
    // argument below it, which is still in degrees: 90 becomes 90 * 0.0174533 = 1.5708. Otherwise
    // the argument itself is flagged and no node is added.
    int marks = Tree::mark_angles(a);
    if (marks & tree_flag::DEGREES) {
        Tree* t = tree_build::mul(a, tree_build::real(kDegreesToRadians, a));
        t->bitflags = static_cast<uint8_t>(t->bitflags | tree_flag::RADIANS);
        return t;
    }
    a->bitflags = static_cast<uint8_t>(a->bitflags | tree_flag::RADIANS);
    return a;
}

int value_class(const Call& c, Tree* a) { return c.data().analyzer->classify_value(a, vclass::Scalar); }

// A null tree counts as no variable, so a caller may test an argument that carries no tree and
// read its index after the test.
bool is_variable(const Tree* t) { return t && t->op == ops::varble; }

// ---- boundary positions ----

Tree* zero_at(const TextLoc& place) {
    // This is the realzero op, distinct from an ordinary constant made with real_at. In the
    // boundary positions it marks a coordinate that the script did not give.
    Tree* t = node_at(ops::realzero, place);
    t->val = 0;
    return t;
}

// A point of three coordinates at the place.
Tree* point_of(Tree* x, Tree* y, Tree* z, const TextLoc& place) {
    // The coordinates sit in the order left, right, extra for x, y, z, and the node takes over the
    // three trees. Pass a new zero_at leaf for each missing coordinate; one leaf must not hang in
    // two slots.
    Tree* p = node_at(ops::pointval, place);
    p->left = x;
    p->right = y;
    p->extra = z;
    return p;
}

// XBOUNDARY, YBOUNDARY, ZBOUNDARY of a named boundary, at the point (null: a
// realzero leaf, the current point).
void boundary_position(const Call& c, PDEValue& name, Tree* point) {
    if (!point) point = zero_at(name.loc);
    // The op tells make_posop which of the three boundary functions is meant. It receives v[0]
    // itself, so the callers return right after this without setting a tree of their own.
    c.data().make_posop(c.v[0], &c.entry->name(), name, c.record().fits, point, c.op);
}

// ---- no arguments ----

void call0(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall0");
    check_count(c, 0, c.name_place());
    switch (c.op) {
        case ops::errorval:
        case ops::timerror:
            // Without an argument there is no record to refer to, so the index is 0. The
            // one-argument form in call1 names a variable instead.
            v[0].tree = record_leaf(c, c.op, 0);
            if (c.op == ops::errorval) c.record().uses_errors = true;
            return;
        case ops::Edgedistop: {
            // The distance needs no expression from the script, so the constant 1 stands in its
            // place and selector 0 means no named boundary. The form with a name, in call_string,
            // also uses 1 but looks its record up by that name.
            int n = c.record().fits.find_numbered(real_at(1, c.name_place()), 0, ops::Edgedistop, 0);
            v[0].tree = record_leaf(c, ops::Edgedistop, n);
            return;
        }
        default: v[0].tree = nullptr; return;
    }
}

// ---- one argument ----

void call1(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall1");
    check_count(c, 1, c.name_place());
    DefinitionRecord& r = c.record();
    Tree* a = take_tree(v[2]);
    // The holder owns the argument from here on, so a parse error raised in one of the cases below
    // does not leak it. Cases that keep the tree call release; the plain pointer a is for looking
    // at it before that.
    tree_build::Held held(a);
    Tree*& out = v[0].tree;
    switch (c.op) {
        // With one argument the function becomes eifun. The two-argument form in call2 keeps
        // expint and stores its order in the index.
        case ops::expint: out = usual_node(c, ops::eifun, held.release(), nullptr, nullptr, 1); return;
        case ops::upfactor:
            if (c.data().section != pde_section::equations) c.name_place().parse_error("ALLOWED ONLY IN EQUATIONS");
            out = real_at(0, c.name_place());
            Tree::make_real(out, 0);
            return;
        // The second expression of the pair is null here; call2 passes the script's second
        // argument in that place.
        case ops::fitfun: out = record_leaf(c, ops::fitfun, r.fits.find_pair(held.release(), nullptr, ops::fitfun)); return;
        case ops::SAVE: case ops::LUMP: case ops::globalmin: case ops::globalmax:
            // The order is the script's current polynomial order. SAVE with a second argument, in
            // call2, gives its own order instead.
            out = record_leaf(c, c.op, r.fits.find_numbered(held.release(), r.polynomial_order, c.op, 0));
            return;
        case ops::gminspot: case ops::gmaxspot: {
            // The position of an extreme is read from a record of the extreme's own kind, while
            // the leaf keeps the spot op. dc1 takes the number stored in the function's entry,
            // which lets several names share one op and still differ.
            int kind = c.op == ops::gminspot ? ops::globalmin : ops::globalmax;
            out = record_leaf(c, c.op, r.fits.find_numbered(held.release(), 0, kind, 0));
            out->dc1 = c.entry->deriv1;
            return;
        }
        case ops::timemin: case ops::timemax:
            out = record_leaf(c, c.op, r.fits.find_pair(held.release(), nullptr, c.op));
            // The value builds up over time, so its record number also goes into the
            // time-accumulated list. The spot forms and the time integral below do the same.
            accumulate_in_time(c, out);
            return;
        case ops::tminspot: case ops::tmaxspot: {
            int kind = c.op == ops::tminspot ? ops::timemin : ops::timemax;
            out = record_leaf(c, c.op, r.fits.find_pair(held.release(), nullptr, kind));
            out->dc1 = c.entry->deriv1;
            accumulate_in_time(c, out);
            return;
        }
        // An area integral is recorded as a volume integral of the bare argument. volint, in the
        // next case, differs just in multiplying by the volume factor first: with a factor r,
        // areaint records f and volint records f * r.
        case ops::areaint: out = region_record(c, ops::volint, ops::volint, held.release(), 0, 0, v[2].loc); return;
        case ops::volint:
            out = region_record(c, ops::volint, ops::volint, with_volume_factor(c, held.release()), 0, 0, v[2].loc);
            return;
        case ops::surfint: {
            // A surface integral is a true surface record in 3D. In fewer dimensions the surface
            // is a boundary curve, so the record becomes a bdryint, still with the volume factor.
            // A bdryint written in the script, below, leaves the factor out.
            int kind = c.dimension() == kSpaceDimensions3 ? ops::surfint : ops::bdryint;
            out = region_record(c, kind, kind, with_volume_factor(c, held.release()), 0, 0, v[2].loc);
            return;
        }
        case ops::bdryint: out = region_record(c, ops::bdryint, ops::bdryint, held.release(), 0, 0, v[2].loc); return;
        case ops::timeint:
            out = region_record(c, ops::timeint, ops::timeint, held.release(), 0, 0, v[2].loc);
            accumulate_in_time(c, out);
            return;
        case ops::errorval: case ops::timerror:
            if (!is_variable(a)) v[2].loc.parse_error("Variable Name required");
            // The variable's own leaf is turned into the error leaf by changing its op. Its index
            // stays, so it still refers to the same variable and no new node is needed.
            Tree::set_op(a, c.op);
            if (c.op == ops::errorval) r.uses_errors = true;
            out = held.release();
            return;
        case ops::asinop: case ops::acosop: case ops::atanop: case ops::sinop: case ops::cosop: case ops::tanop:
        case ops::cotop:
            out = usual_node(c, c.op, in_radians(held.release()), nullptr, nullptr, 1);
            return;
        case ops::deriv:
            out = usual_node(c, c.op, held.release(), nullptr, nullptr, 1);
            // dc1 and dc2 come from the name's entry, which says what the function differentiates
            // by; the op is the same deriv for the whole group of names.
            out->dc1 = c.entry->deriv1;
            out->dc2 = c.entry->deriv2;
            // A derivative by time makes the problem time dependent, so this is noted with the
            // place of the name, and the flag of the equation being read is raised too.
            if (c.entry->deriv1 == kTimeCoordinate) {
                c.data().set_timedep(c.name_place());
                c.data().eqtimedep = true;
            }
            return;
        case ops::cexpop: case ops::cargop: case ops::conjg: case ops::clogop:
            // The class is found while the holder still owns the argument, so the error path frees
            // it. Two separate arguments in place of a complex one are taken by call2, which uses
            // other ops.
            if (value_class(c, a) != vclass::Complex) v[2].loc.parse_error("Complex argument required");
            out = usual_node(c, c.op, held.release(), nullptr, nullptr, 1);
            out->refname = nullptr;
            return;
        case ops::vecleng: {
            // The magnitude of a scalar is its absolute value, of a complex value its modulus.
            int k = value_class(c, a);
            if (k != vclass::Scalar && k != vclass::Complex && k != vclass::Vector)
                v[2].loc.parse_error("Illegal argument type");
            int op = k == vclass::Scalar ? ops::abs : k == vclass::Complex ? ops::cabsop : ops::vecleng;
            out = usual_node(c, op, held.release(), nullptr, nullptr, 1);
            out->refname = nullptr;
            return;
        }
        case ops::bzposop: {
            // ZBOUNDARY of a surface given by its number.
            if (c.dimension() != kSpaceDimensions3) c.name_place().parse_error("Allowed in 3D only");
            double surface = c.data().constize(a, v[2].loc, true);
            // The surface number is the record's selector and a realzero leaf its expression. The
            // place and the letter 'S' are stored with the record to say where the number was
            // written and that it counts surfaces.
            int n = r.fits.find_numbered(zero_at(v[2].loc), 0, ops::bzposop, surface);
            r.fits[n].selector_place = v[2].loc;
            r.fits[n].selector_letter = 'S';
            out = node_at(ops::bzposop, v[2].loc);
            out->index = n;
            // A second realzero leaf is made for the node, because the first was given to the
            // record. Here it means the current point.
            out->left = zero_at(v[2].loc);
            return;
        }
        default: out = usual_node(c, c.op, held.release(), nullptr, nullptr, 1); return;
    }
}

void call_string(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall1");
    check_count(c, 1, c.name_place());
    // Same record as in call0, with the constant 1 as its expression, but found by the boundary's
    // name. The place of the string is stored with it.
    if (c.op == ops::Edgedistop) {
        Tree* one = real_at(1, v[2].loc);
        int n = c.record().fits.find_named(one, 0, v[2].text, ops::Edgedistop);
        c.record().fits[n].selector_place = v[2].loc;
        v[0].tree = record_leaf(c, ops::Edgedistop, n);
        return;
    }
    if (c.op == ops::bxposop || c.op == ops::byposop || c.op == ops::bzposop) {
        // With a name alone there are no coordinates, so the null point makes boundary_position
        // use the current one.
        boundary_position(c, v[2], nullptr);
        return;
    }
    v[2].loc.parse_error("Illegal Function Call");
}

// ---- two arguments ----

// The range notice of ATAN2 is shown once; the parse goes on.
void atan2_notice(const Call& c) {
    ParseNotices* notices = c.record().notices;
    // With no notice object the call passes silently. The notice is not an error, so the tree
    // already built in v[0] stands.
    if (notices && !notices->atan2_noticed()) notices->show_atan2_notice(kAtan2Notice);
}

void call2(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall2");
    check_count(c, 2, c.name_place());
    DefinitionRecord& r = c.record();
    Tree*& out = v[0].tree;
    // Such a function works on one vector, so its components are packed into a vector node and the
    // call is built with one leaf. The count check above has already been made against the two
    // arguments as written.
    if (c.entry->vector_args) {
        Tree* vec = node_at(ops::vector, v[2].loc);
        vec->left = take_tree(v[2]);
        vec->right = take_tree(v[4]);
        vec->nleaf = 2;
        out = usual_node(c, c.op, vec, nullptr, nullptr, 1);
        return;
    }
    switch (c.op) {
        case ops::fitfun:
            out = record_leaf(c, ops::fitfun, r.fits.find_pair(take_tree(v[2]), take_tree(v[4]), ops::fitfun));
            return;
        case ops::SAVE: {
            // The order is read before the expression is taken out of v[2], so an error in it
            // leaves the expression with its value. The other cases that begin with a constant
            // follow the same order.
            int order = region_number(c, v[4]);
            out = record_leaf(c, ops::SAVE, r.fits.find_numbered(take_tree(v[2]), order, ops::SAVE, 0));
            return;
        }
        case ops::globalmin: case ops::globalmax: case ops::gminspot: case ops::gmaxspot: {
            int region = region_number(c, v[4]);
            int kind = c.op == ops::gminspot ? ops::globalmin : c.op == ops::gmaxspot ? ops::globalmax : c.op;
            out = region_record(c, kind, c.op, take_tree(v[2]), region, 'R', v[4].loc);
            // The op differs from the record's kind just for the two spot functions, and those
            // need dc1 to tell which name was used.
            if (c.op != kind) out->dc1 = c.entry->deriv1;
            return;
        }
        case ops::areaint: case ops::volint: case ops::surfint: case ops::bdryint: {
            // In 3D a region number alone does not describe a curve, so this form is refused;
            // call_argument_string_argument takes a name together with a number.
            if (c.op == ops::bdryint && c.dimension() == kSpaceDimensions3) v[2].loc.parse_error("Allowed in 2D Only");
            int region = region_number(c, v[4]);
            Tree* a = take_tree(v[2]);
            // The same mapping as in call1, now with a selector: areaint becomes a volint without
            // the factor. The letter says what the number counts: in 3D a surfint over number 2
            // means surface 2, in 2D it is a bdryint for region 2.
            int kind = c.op == ops::areaint ? ops::volint : c.op;
            char letter = 'R';
            if (c.op == ops::volint || c.op == ops::surfint) a = with_volume_factor(c, a);
            if (c.op == ops::surfint) {
                bool space = c.dimension() == kSpaceDimensions3;
                kind = space ? ops::surfint : ops::bdryint;
                letter = space ? 'S' : 'R';
            }
            out = region_record(c, kind, kind, a, region, letter, v[4].loc);
            return;
        }
        case ops::jelem: {
            Tree* a = v[2].tree;
            Tree* b = v[4].tree;
            // The error is placed at the first argument that is not a variable: if the first one
            // is, the fault must lie with the second.
            if (!is_variable(a) || !is_variable(b))
                (is_variable(a) ? v[4].loc : v[2].loc).parse_error("The name of a VARIABLE is required");
            // Both variable numbers are read before the second tree is freed and the first handed
            // to the record. For variables 1 and 3 the record gets variables {1, 3}, and its
            // number joins the list of jacobians.
            int u = a->index, w = b->index;
            Free_Tree(&v[4].tree);
            int n = r.fits.find_numbered(take_tree(v[2]), w, ops::jelem, 0);
            r.fits[n].variables[0] = u;
            r.fits[n].variables[1] = w;
            r.jacobians.push_back(n);
            out = record_leaf(c, ops::jelem, n);
            return;
        }
        case ops::besjop: case ops::besyop: case ops::besiop: case ops::beskop: case ops::expint: {
            // The first argument is the order and must be constant; it is truncated to an integer
            // and kept in the index, replacing the op that usual_node put there. The node has one
            // leaf, the second argument: order 1 at r gives index 1 with r on the left.
            int order = static_cast<int>(std::trunc(c.data().constize(v[2], false)));
            out = usual_node(c, c.op, take_tree(v[4]), nullptr, nullptr, 1);
            out->index = order;
            return;
        }
        case ops::gamma: out = usual_node(c, ops::gammai, take_tree(v[2]), take_tree(v[4]), nullptr, 2); return;
        case ops::deriv: {
            if (!is_variable(v[4].tree)) v[2].loc.parse_error("The name of a VARIABLE is required");
            int u = v[4].tree->index;
            // The node keeps the variable's number in du1 and not its tree, so the tree is freed
            // once the number is read. du1 has eight bits.
            Free_Tree(&v[4].tree);
            out = usual_node(c, ops::deriv, take_tree(v[2]), nullptr, nullptr, 1);
            out->du1 = static_cast<uint8_t>(u);
            return;
        }
        case ops::cexpop: case ops::cargop: case ops::clogop: case ops::cabsop: case ops::csqrtop: {
            // Two arguments stand where the plain op takes one complex value, so each op is
            // exchanged for its two-argument counterpart. No class check is made here, unlike the
            // one-argument forms of call1.
            int op = c.op == ops::cexpop ? ops::cexpop2
                     : c.op == ops::cargop ? ops::cargop2
                     : c.op == ops::clogop ? ops::clog2
                     : c.op == ops::cabsop ? ops::cabs2
                     : ops::csqrtop2;
            out = usual_node(c, op, take_tree(v[2]), take_tree(v[4]), nullptr, 2);
            return;
        }
        case ops::evalop: {
            uint8_t changed = 0;
            // The expression is simplified before it is tied to a point. The call needs a variable
            // for its change mark, which is not used afterwards.
            Tree* a = c.data().analyzer->simplify(take_tree(v[2]), changed);
            Tree* p = node_at(ops::pointval, v[4].loc);
            p->left = take_tree(v[4]);
            // Coordinates that the script leaves out are 0: one coordinate x gives the point (x,
            // 0, 0). call3 and call4 fill in the second and third.
            p->right = tree_build::real(0);
            p->extra = tree_build::real(0);
            out = usual_node(c, ops::evalop, a, p, nullptr, 2);
            return;
        }
        default:
            out = usual_node(c, c.op, take_tree(v[2]), take_tree(v[4]), nullptr, 2);
            if (c.op == ops::atan2op) atan2_notice(c);
            return;
    }
}

void call_argument_string(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall2s");
    check_count(c, 2, c.name_place());
    const TextLoc& close = v[5].loc;
    // The tree is still registered in v[2] during the switch, so the cases that raise leave it
    // with its value. It is detached after the switch, when nothing but the record can receive it.
    Tree* a = v[2].tree;
    int kind = c.op;
    int leaf = c.op;
    switch (c.op) {
        case ops::globalmin: case ops::globalmax: break;
        // For a spot function the kind changes and the leaf op stays. For areaint and a surfint
        // below 3D both change, because those are the same integral under another op.
        case ops::gminspot: kind = ops::globalmin; break;
        case ops::gmaxspot: kind = ops::globalmax; break;
        case ops::areaint: kind = leaf = ops::volint; break;
        case ops::volint: a = with_volume_factor(c, a); break;
        case ops::surfint:
            a = with_volume_factor(c, a);
            if (c.dimension() != kSpaceDimensions3) kind = leaf = ops::bdryint;
            break;
        case ops::bdryint:
            if (c.dimension() == kSpaceDimensions3) v[2].loc.parse_error("A Surface Specification is Required");
            break;
        // parse_error raises and does not come back, so this case does not run on into the
        // default.
        case ops::vncomp: case ops::vtcomp: v[4].loc.parse_error("String Parameter is Illegal");
        default: close.parse_error("ILLEGAL FUNCTION IN FCALL2s !");
    }
    v[2].tree = nullptr;
    v[0].tree = named_record(c, kind, leaf, a, {&v[4].text}, 0, v[4].loc);
    // The leaf op, not the kind, is tested: the kind is globalmin or globalmax for the plain
    // extremes too, which carry no dc1.
    if (leaf == ops::gminspot || leaf == ops::gmaxspot) v[0].tree->dc1 = c.entry->deriv1;
}

void call_string_argument(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall2si");
    check_count(c, 2, v[5].loc);
    // XBOUNDARY(name, y) at (boundary, y), YBOUNDARY(name, x) at (x, boundary).
    if (c.op == ops::bxposop || c.op == ops::byposop) {
        const TextLoc& at = v[4].loc;
        Tree* a = take_tree(v[4]);
        // The coordinate being asked for stays a realzero leaf, and the given one goes to the
        // other axis: bxposop with 5 makes the point (0, 5, 0), byposop with 5 makes (5, 0, 0).
        Tree* point = c.op == ops::bxposop ? point_of(zero_at(at), a, zero_at(at), at)
                                           : point_of(a, zero_at(at), zero_at(at), at);
        boundary_position(c, v[2], point);
        return;
    }
    // bzposop ends here as well, since a position in z takes two coordinates;
    // call_string_arguments handles that form.
    v[4].loc.parse_error("Illegal Function Call");
}

// ---- three arguments ----

void call3(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall3");
    check_count(c, 3, c.name_place());
    Tree*& out = v[0].tree;
    if (c.entry->vector_args) {
        // As in call2, with the third component in the extra slot of the vector.
        Tree* vec = node_at(ops::vector, v[2].loc);
        vec->left = take_tree(v[2]);
        vec->right = take_tree(v[4]);
        vec->extra = take_tree(v[6]);
        out = usual_node(c, c.op, vec, nullptr, nullptr, 1);
        return;
    }
    switch (c.op) {
        case ops::minop: case ops::maxop: {
            // The op takes two leaves, so three arguments are nested from the right: the minimum
            // of 5, 2, 7 becomes min(5, min(2, 7)) = 2.
            Tree* inner = usual_node(c, c.op, take_tree(v[4]), take_tree(v[6]), nullptr, 2);
            out = usual_node(c, c.op, take_tree(v[2]), inner, nullptr, 2);
            return;
        }
        case ops::floorop: case ops::ceilop:
            out = usual_node(c, c.op, take_tree(v[2]), take_tree(v[4]), take_tree(v[6]), 3);
            // usual_node left the op in the index; for this three-argument form it has to be 0.
            out->index = 0;
            return;
        case ops::evalop: {
            uint8_t changed = 0;
            Tree* a = c.data().analyzer->simplify(take_tree(v[2]), changed);
            Tree* p = node_at(ops::pointval, v[6].loc);
            p->left = take_tree(v[4]);
            p->right = take_tree(v[6]);
            p->extra = tree_build::real(0);
            out = usual_node(c, ops::evalop, a, p, nullptr, 2);
            return;
        }
        case ops::globalmin: case ops::globalmax: case ops::gminspot: case ops::gmaxspot:
            // These cases have no break because parse_error raises. Extremes and integrals select
            // by names, not by two further expressions, so each group gets its own message.
            v[7].loc.parse_error("Illegal min/max form");
        case ops::areaint: case ops::volint: case ops::surfint: case ops::bdryint:
            v[7].loc.parse_error("Illegal Integral form: Name Required");
        default: v[7].loc.parse_error("ILLEGAL FUNCTION IN FCALL3 !");
    }
}

void call_argument_strings(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall3ss");
    check_count(c, 3, v[7].loc);
    Tree* a = v[2].tree;
    int kind = c.op;
    int leaf = c.op;
    // The same kinds and leaf ops as in call_argument_string, but two names follow the expression.
    // A bdryint is accepted here in 3D too, since the second name supplies what one name could
    // not.
    switch (c.op) {
        case ops::gminspot: kind = ops::globalmin; break;
        case ops::gmaxspot: kind = ops::globalmax; break;
        case ops::globalmin: case ops::globalmax: case ops::bdryint: break;
        case ops::volint: a = with_volume_factor(c, a); break;
        case ops::surfint:
            a = with_volume_factor(c, a);
            if (c.dimension() != kSpaceDimensions3) kind = leaf = ops::bdryint;
            break;
        case ops::areaint: case ops::vncomp: c.data().wrong_argument_count(v[7].loc);
        default: v[7].loc.parse_error("ILLEGAL FUNCTION IN FCALL3s !");
    }
    v[2].tree = nullptr;
    // The strings keep their order, v[4] then v[6], and two names lead selected_record to
    // make_integral_ss.
    v[0].tree = named_record(c, kind, leaf, a, {&v[4].text, &v[6].text}, 0, v[4].loc);
    if (leaf == ops::gminspot || leaf == ops::gmaxspot) v[0].tree->dc1 = c.entry->deriv1;
}

void call_argument_string_argument(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall3si");
    check_count(c, 3, v[7].loc);
    if (c.op == ops::bdryint) {
        // The number is evaluated before v[2] gives up its tree. It counts surfaces in 3D and
        // regions otherwise, which the letter records.
        int selector = region_number(c, v[6]);
        char letter = c.dimension() == kSpaceDimensions3 ? 'S' : 'R';
        BStringVector names;
        names.create(0, 1);
        names.push(v[4].text);
        // The one form that passes a name and a number together, so it calls selected_record
        // directly; region_record and named_record each supply just one of them.
        v[0].tree = selected_record(c, ops::bdryint, ops::bdryint, take_tree(v[2]), selector, letter, names, v[4].loc);
        return;
    }
    if (c.op == ops::areaint || c.op == ops::volint || c.op == ops::surfint)
        v[7].loc.parse_error("Illegal Integral form: Name Required");
    v[7].loc.parse_error("ILLEGAL FUNCTION IN FCALL3si !");
}

void call_arguments_string(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall3is");
    check_count(c, 3, v[7].loc);
    // No function accepts this form; the branches differ in their message. The range test depends
    // on the integral ops being numbered together, from areaint to bdryint, so an op placed
    // between them would get the integral message.
    if (c.op >= ops::areaint && c.op <= ops::bdryint)
        v[7].loc.parse_error("Illegal Integral form:\n Region or Surface Name Required.");
    v[7].loc.parse_error("ILLEGAL FUNCTION IN FCALL3is !");
}

void call_string_arguments(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall3");
    check_count(c, 3, v[7].loc);
    // The named boundary's coordinate at the point of the two others.
    if (c.op == ops::bxposop || c.op == ops::byposop || c.op == ops::bzposop) {
        const TextLoc& at = v[6].loc;
        Tree* a = take_tree(v[4]);
        Tree* b = take_tree(v[6]);
        // The axis being asked for holds the realzero leaf and the two values fill the rest in
        // order. With values 3 and 4, bxposop gives (0, 3, 4), byposop (3, 0, 4) and bzposop (3,
        // 4, 0).
        Tree* point = c.op == ops::bxposop   ? point_of(zero_at(at), a, b, at)
                      : c.op == ops::byposop ? point_of(a, zero_at(at), b, at)
                                             : point_of(a, b, zero_at(at), at);
        boundary_position(c, v[2], point);
        return;
    }
    v[4].loc.parse_error("Illegal Function Call");
}

// ---- four arguments ----

void call4(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall4");
    check_count(c, 4, v[9].loc);
    Tree*& out = v[0].tree;
    switch (c.op) {
        case ops::minop: case ops::maxop: {
            // Four arguments are paired, not chained: the maximum of 1, 8, 3, 6 becomes max(max(1,
            // 8), max(3, 6)) = max(8, 6) = 8.
            Tree* first = usual_node(c, c.op, take_tree(v[2]), take_tree(v[4]), nullptr, 2);
            Tree* second = usual_node(c, c.op, take_tree(v[6]), take_tree(v[8]), nullptr, 2);
            out = usual_node(c, c.op, first, second, nullptr, 2);
            return;
        }
        case ops::swageif: case ops::rampif: {
            // The first argument divided by the fourth, the width, becomes a fuzzop node whose
            // index tells swageif (1) from rampif (0). It hangs in the extra slot, with the two
            // alternatives on the left and right. An expression of 2 with width 4 hands the fuzzop
            // 2 / 4.
            Tree* fuzz = node_at(ops::fuzzop, v[2].loc);
            fuzz->index = c.op == ops::swageif ? 1 : 0;
            fuzz->left = tree_build::quo(take_tree(v[2]), take_tree(v[8]));
            out = usual_node(c, c.op, take_tree(v[4]), take_tree(v[6]), fuzz, 3);
            return;
        }
        case ops::evalop: {
            uint8_t changed = 0;
            Tree* a = c.data().analyzer->simplify(take_tree(v[2]), changed);
            Tree* p = node_at(ops::pointval, v[8].loc);
            p->left = take_tree(v[4]);
            p->right = take_tree(v[6]);
            p->extra = take_tree(v[8]);
            out = usual_node(c, ops::evalop, a, p, nullptr, 2);
            return;
        }
        default: v[9].loc.parse_error("Undecipherable Input");
    }
}

void call_argument_three_strings(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall4sss");
    check_count(c, 4, v[9].loc);
    if (c.op != ops::surfint && c.op != ops::bdryint) v[6].loc.parse_error("Illegal Function Call");
    // Past this test the problem is in 3D, so a surfint needs no change to a bdryint as in the
    // forms with fewer names.
    if (c.dimension() != kSpaceDimensions3) v[2].loc.parse_error("Allowed in 3D Only");
    Tree* a = take_tree(v[2]);
    if (c.op == ops::surfint) a = with_volume_factor(c, a);
    v[0].tree = named_record(c, c.op, c.op, a, {&v[4].text, &v[6].text, &v[8].text}, 0, v[4].loc);
}

void call_arguments_two_strings(PDEParser& parser, PDEValue* v, int) {
    Call c = call_of(parser, v, "fcall4iss");
    check_count(c, 4, v[9].loc);
    // Both ways out raise; a surfint just gets a message of its own.
    if (c.op == ops::surfint) v[9].loc.parse_error("Illegal Integral form");
    v[6].loc.parse_error("Illegal Function Call");
}

// ---- user functions ----

// A link of the argument chain holding the argument; the last link has one leaf in
// use, so that nothing fills its empty slot.
Tree* chain_link(PDEValue& argument) {
    Tree* link = node_at(ops::argchain, argument.loc);
    link->left = take_tree(argument);
    link->nleaf = 1;
    return link;
}

void user_call_first(PDEParser&, PDEValue* v, int) {
    IDRecord* e = v[0].id;
    // The node's index is the function's number and its left child the first link of the argument
    // chain. v[0] keeps its id for user_call_end and counts the arguments as they come.
    Tree* t = named_at(ops::function, e->index, &e->name(), v[0].loc);
    t->left = chain_link(v[2]);
    v[0].tree = t;
    v[0].count = 1;
}

void user_call_next(PDEParser&, PDEValue* v, int) {
    // The chain starts at the left child, which user_call_first has set, so the walk has a link to
    // begin with.
    Tree* last = v[0].tree->left;
    while (last->right) last = last->right;
    last->right = chain_link(v[2]);
    // The former last link now has two leaves in use. For f(a, b, c) the links end up with nleaf
    // 2, 2 and 1, and the count is 3.
    last->nleaf = 2;
    ++v[0].count;
}

void user_call_end(PDEParser& parser, PDEValue* v, int) {
    IDRecord* e = v[0].id;
    UserFunction* f = definitions_of(parser).function(e->index);
    // The definition's own argument list decides; where the definitions give no function for the
    // number, the count in the entry's deriv1 is used instead. Too many arguments are noticed here
    // as well, since the chain grows without a limit.
    int expected = f ? static_cast<int>(f->arguments.size()) : e->deriv1;
    if (v[0].count != expected) {
        // The half-accepted call is freed before the error is raised, together with its argument
        // chain.
        Free_Tree(&v[0].tree);
        v[1].loc.parse_error("Wrong number of arguments");
    }
}

// ---- special forms ----

void jump(PDEParser&, PDEValue* v, int) {
    Tree* x = v[2].tree;
    if (!is_variable(x) || !x->refname) v[2].loc.parse_error("Variable Name Required");
    // The node takes the variable's number and name, not the name of the function, so it refers to
    // the variable directly. Both are read before the variable's leaf is freed below.
    Tree* t = named_at(ops::jump, x->index, x->refname, v[0].loc);
    // The classes are set here outright: a jump is a scalar that depends on a variable.
    t->rhsclass = Varex;
    t->valclass = vclass::Scalar;
    Free_Tree(&v[2].tree);
    v[0].tree = t;
}

void size_of(PDEParser& parser, PDEValue* v, int) {
    IDRecord* e = v[2].id;
    double size = 0;
    if (!e || (e->kind != idkind::ArrayName && e->kind != idkind::MatrixName)) v[2].loc.parse_error("Illegal Argument");
    ParameterList& list = definitions_of(parser).parameters;
    // Parameters count from 1. An index outside the list leaves the size at 0 instead of raising
    // an error.
    if (e->index >= 1 && e->index <= list.count()) {
        const Parameter& p = list[e->index];
        // A matrix reports its number of rows: one of 3 rows and 5 columns gives 3. The size
        // becomes a plain number at this point of the script, so later changes to the definition
        // do not alter it.
        size = e->kind == idkind::ArrayName ? p.elements.count() : p.matrix.count();
    }
    v[0].tree = real_at(size, v[3].loc);
}

void constant(PDEParser& parser, PDEValue* v, int) {
    // The expression is evaluated now and a number takes its place; one that is not constant fails
    // in constize.
    double x = data_of(parser).constize(v[2], false);
    v[0].tree = real_at(x, v[3].loc);
}

}  // namespace

void install_call_actions(PDEActionTable& table) {
    // The numbers are those the grammar's productions name, so a routine and its production must
    // change together. Their order here does not matter, but the table takes one routine for a
    // number.
    table.set(435, call0);
    table.set(436, call1);
    table.set(437, call_string);
    table.set(439, call2);
    table.set(440, call_argument_string);
    table.set(445, call_string_argument);
    table.set(441, call3);
    table.set(442, call_argument_strings);
    table.set(444, call_argument_string_argument);
    table.set(443, call_arguments_string);
    table.set(446, call_string_arguments);
    table.set(449, call4);
    table.set(447, call_argument_three_strings);
    table.set(448, call_arguments_two_strings);
    table.set(460, user_call_first);
    table.set(461, user_call_next);
    table.set(451, user_call_end);
    table.set(432, jump);
    table.set(433, size_of);
    table.set(434, constant);
}
