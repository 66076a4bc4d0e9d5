// The boundary-path methods of the parse state: logging edges into paths and labels
// with the current conditions and spacings, LIST segments, fillets and bevels, and
// periodic maps.
#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/tree.h"

namespace {

// Set numbers kept on edges and joints index this one table, so equal sets share a number and a
// stored number means nothing without it.
BCSetTable& bc_table(PDEParserData& d) { return d.ctx->record().problem.bc_sets; }

// The per-variable BCs given merged into an existing set: the set of both, or the
// BC conflict at the place when they give one variable two conditions.
int merged_set(PDEParserData& d, int existing, const NVector& given, NVector& working, const TextLoc& loc) {
    // Number 0 stands for no conditions. With existing 0 and given set 5 the answer is 5, with
    // existing 5 and nothing given it stays 5, and only two different nonzero numbers reach the
    // merge.
    BCSetTable& table = bc_table(d);
    int added = table.intern(given);
    if (existing == 0 || added == 0 || added == existing) return existing ? existing : added;
    // The merge is done in a copy because other edges may hold the same set number, and changing
    // the stored set would change their conditions too. Interning the result gives the union its
    // own number.
    working.assign(table.set(existing));
    if (int v = table.merge(working, added)) d.run_domain().bc_conflict(v, loc);
    return table.intern(working);
}

// The capacity for n entries: the vectors below grow by one entry per edge logged, so
// their room grows by the containers' step rather than to the exact count each time.
template <class V>
int room_for(const V& v, int n) {
    // The larger of the two is needed because a list may lag by more than one step, for instance
    // when many edges were logged since it was last sized.
    return v.capacity() >= n ? v.capacity() : std::max(n, container::grown_capacity(v.capacity(), "edge lists"));
}

// Grows a per-edge vector of one surface to the edge count, new entries zero.
template <class V>
void grow_to(V& v, int n) {
    // Lists count from 1 and are never shortened: at length 3 with n = 5, entries 4 and 5 are
    // cleared and 1 to 3 keep their values. The zeros matter, since merged_set reads an entry as
    // the existing set and takes 0 as none.
    int old = v.length();
    if (old >= n) return;
    v.resize(n, room_for(v, n));
    for (int i = old + 1; i <= n; ++i) v[i] = 0;
}

// The counterpart of grow_to for lists of lists: each new inner list is set to length 0, so the
// first push lands in its first place.
void grow_lists(NVector2& lists, int n) {
    int old = lists.length();
    if (old >= n) return;
    lists.Resize(n, room_for(lists, n));
    for (int i = old + 1; i <= n; ++i) lists[i].resize(0);
}

// One surface's per-edge vectors of a nested list, made as long as the surfaces.
template <class Nested>
void size_surfaces(Nested& per_surface, int surfaces) {
    // Only ever lengthens, so what earlier edges stored for the surfaces is kept.
    if (per_surface.length() < surfaces) per_surface.Resize(surfaces, surfaces);
}

// The constant elements of a list of trees, or "A Constant value is required" at the
// name's place.
void constant_elements(PDEParserData& d, const TreeVector& trees, const TextLoc& loc, DVector& numbers) {
    numbers.resize(trees.count(), trees.count());
    for (int i = 1; i <= trees.count(); ++i) {
        double value = 0;
        // The null test comes first, so an empty element is reported as not constant and never
        // reaches if_constant.
        if (!trees[i] || !d.if_constant(trees[i], value)) loc.parse_error("A Constant value is required");
        numbers[i] = value;
    }
}

}  // namespace

// Files a newly made edge under everything currently in force. The sign of the number is its
// direction of travel, so the record is found by the absolute value while loops get the signed
// number. With one surface, conditions and spacings go on the edge itself; with more, they go into
// tables of the domain indexed by surface and then by edge number.
void PDEParserData::log_seg(int edge, const TextLoc& loc) {
    TRACE("PDEParserData::log_seg");
    DomainSpec& domain = run_domain();
    Edge& e = domain.edges[std::abs(edge)];
    // Links both ways: the loop lists the signed edge, and the edge lists the loop. A loop number
    // of 0 or less means there is none to join.
    auto join = [&](int loop) {
        if (loop <= 0) return;
        domain.loops.add_edge(loop, edge);
        e.bloops.push_nonzero(loop);
    };
    join(curloop);
    // A closed label stays in the lists with labelopen 0, so the flag must be tested. An edge
    // logged inside a path with two labels open joins three loops: the path and both labels.
    for (int i = 1; i <= labels.length(); ++i)
        if (i <= labelopen.length() && labelopen[i]) join(labelloops[i]);
    if (feature) e.flags |= edge_feature;
    e.loc = loc;
    // The end joints carry the image as well as the edge.
    if (curperiodic > 0) {
        e.add_image(curperiodic);
        domain.joints[e.j1].add_image(curperiodic);
        domain.joints[e.j2].add_image(curperiodic);
    }
    NVector working;
    if (nsurfaces <= 1) {
        e.sheet = 1;
        if (curbcid.length() >= 1) e.bcset = merged_set(*this, e.bcset, curbcid[1], working, loc);
        if (curspace > 0) e.spaces.push(static_cast<uint16_t>(curspace));
        return;
    }
    // The tables are stretched to the full edge count, because edges logged earlier may not have
    // reached these surfaces' lists.
    int n = domain.edges.count();
    for (NVector3* lists : {&domain.layeredgespaces, &domain.sheetedgespaces}) size_surfaces(*lists, nsurfaces);
    for (NVector2* sets : {&domain.layeredgebc, &domain.sheetedgebc, &domain.bmerge}) size_surfaces(*sets, nsurfaces);
    int number = e.number;
    for (int i = 1; i <= nsurfaces; ++i) {
        grow_lists(domain.layeredgespaces[i], n);
        grow_lists(domain.sheetedgespaces[i], n);
        // A surface's own spacing wins over the general one, and 0 or a missing entry means none
        // of its own. With curspace 4 and layerspace holding 0 and 7, surface 1 gets 4, surface 2
        // gets 7 and surface 3 gets 4; with curspace 0, surfaces 1 and 3 get nothing.
        int layer = i <= layerspace.length() ? layerspace[i] : 0;
        int sheet = i <= sheetspace.length() ? sheetspace[i] : 0;
        if (int s = layer ? layer : curspace) domain.layeredgespaces[i][number].push(static_cast<uint16_t>(s));
        if (int s = sheet ? sheet : curspace) domain.sheetedgespaces[i][number].push(static_cast<uint16_t>(s));
        // Growing must come before the merge, which reads this edge's entry as the existing set.
        grow_to(domain.layeredgebc[i], n);
        if (i <= curbcid.length())
            domain.layeredgebc[i][number] = static_cast<uint16_t>(
                merged_set(*this, domain.layeredgebc[i][number], curbcid[i], working, loc));
        grow_to(domain.sheetedgebc[i], n);
        // Sheets take conditions only from cursheetbcid; unlike spacings, there is no fallback to
        // the general list.
        if (i <= cursheetbcid.length())
            domain.sheetedgebc[i][number] = static_cast<uint16_t>(
                merged_set(*this, domain.sheetedgebc[i][number], cursheetbcid[i], working, loc));
        // Only the room is made here: new entries are 0 and none is set.
        grow_to(domain.bmerge[i], n);
    }
}

// Opens a label as a loop of its own, which log_seg then fills beside the current path. Closed
// labels are searched too, so a name stays taken after its label ends.
void PDEParserData::start_loopalias(const BString& name, const TextLoc& loc) {
    for (int i = 1; i <= labels.length(); ++i)
        if (labels[i] == name) loc.parse_error("Duplicate Label");
    DomainSpec& domain = run_domain();
    int loop = domain.loops.new_loop();
    domain.loops[loop].name = name;
    // labels, labelloops and labelopen are parallel lists and must be pushed together, or an index
    // found in one would point at another label's entry in the others.
    labels.push_text(name.c_str());
    labelloops.push(static_cast<uint16_t>(loop));
    labelopen.push(1);
}

// Labels are found by name, so they may close in any order and may overlap. The entry is kept and
// only its flag drops, which stops log_seg from adding further edges.
void PDEParserData::end_loopalias(const BString& name, const TextLoc& loc) {
    for (int i = 1; i <= labels.length(); ++i) {
        if (labels[i] != name) continue;
        labelopen[i] = 0;
        return;
    }
    loc.parse_error("Label does not exist");
}

void PDEParserData::check_joint(double x, double y, const TextLoc& loc) {
    // The mesh squares lengths and multiplies coordinates: beyond this size those
    // products overflow, and the domain would be meshed into nothing.
    constexpr double kLargestCoordinate = 1e150;
    // Written as a negated "within range" so that NaN, for which every comparison is false, is
    // rejected too. A coordinate at the limit squares to 1e300, still below the largest double of
    // about 1.8e308.
    if (!(std::fabs(x) <= kLargestCoordinate && std::fabs(y) <= kLargestCoordinate))
        loc.parse_error("Point coordinate out of range (at most 1e150 in size)");
    // Only the plane cylindrical systems have a radius among the path's coordinates.
    if (ctx->record().dimension != 2) return;
    // The radius is the coordinate across the axis: y when the axis is x, x when it is y. Any
    // other axis gives 0 and passes, as does a point on the axis itself.
    double radius = axis == 'x' ? y : axis == 'y' ? x : 0;
    if (radius < 0) loc.parse_error("Negative Radius is Illegal in Cylindrical Geometry.");
}

// Draws straight edges from the current joint through the points in turn, leaving curjoint at the
// last one. Both vectors must have the same length, which the two callers check.
void PDEParserData::list_chain(const DVector& xs, const DVector& ys, const TextLoc& loc, bool keep_list) {
    DomainSpec& domain = run_domain();
    // The starting joint goes in first, so each call adds one more joint than edges: three new
    // points give four joints and three edges.
    if (keep_list) listjoints.push(curjoint);
    for (int k = 1; k <= xs.length(); ++k) {
        check_joint(xs[k], ys[k], loc);
        int j = domain.joints.add_joint(DPoint3{xs[k], ys[k], 0}, domain.bounds, axis);
        // A point that resolves to the current joint is skipped, so a repeated point makes no edge
        // from a joint to itself.
        if (j == curjoint) continue;
        if (keep_list) listjoints.push(j);
        domain.joints[j].loc = loc;
        int e = Edge::make_line_edge(domain.edges, curjoint, j, &domain.bounds, segname.c_str());
        log_seg(e, loc);
        if (keep_list) listedges.push(e);
        curjoint = j;
    }
}

void PDEParserData::bdryarray(PDEValue& xs, PDEValue& ys, bool keep_list) {
    TRACE("PDEParserData::bdryarray");
    DefinitionRecord* defs = ctx->definitions();
    for (PDEValue* name : {&xs, &ys})
        if (!name->id || name->id->kind != idkind::ArrayName || !defs) name->loc.parse_error("Array Required");
    const TreeVector& x_elements = defs->parameters[xs.id->index].elements;
    const TreeVector& y_elements = defs->parameters[ys.id->index].elements;
    if (x_elements.count() != y_elements.count()) ys.loc.parse_error("ARRAY lengths don't match");
    // Both lists are evaluated before the domain is touched, so a non-constant element stops the
    // work before any joint or edge is made.
    DVector x, y;
    constant_elements(*this, x_elements, xs.loc, x);
    constant_elements(*this, y_elements, ys.loc, y);
    Bounds& bounds = run_domain().bounds;
    // The bounds take in the whole list before list_chain makes its first joint, because add_joint
    // and make_line_edge are both handed them.
    for (int k = 1; k <= x.length(); ++k) {
        bounds.add_xy(x[k], y[k]);
        bounds.set_fuzz();
    }
    list_chain(x, y, ys.loc, keep_list);
}

// Takes x from the first row and y from the second, one column per point, so a matrix of two rows
// and four columns gives four points.
void PDEParserData::bdrymatrix(PDEValue& matrix, bool keep_list) {
    TRACE("PDEParserData::bdrymatrix");
    DefinitionRecord* defs = ctx->definitions();
    if (!matrix.id || matrix.id->kind != idkind::MatrixName || !defs) matrix.loc.parse_error("Matrix Required");
    const TreeVector2& rows = defs->parameters[matrix.id->index].matrix;
    if (rows.count() != 2) matrix.loc.parse_error("Position Matrix must have two rows");
    if (rows[1].count() != rows[2].count()) matrix.loc.parse_error("ARRAY lengths don't match");
    DVector x, y;
    constant_elements(*this, rows[1], matrix.loc, x);
    constant_elements(*this, rows[2], matrix.loc, y);
    Bounds& bounds = run_domain().bounds;
    for (int k = 1; k <= x.length(); ++k) bounds.add_xy(x[k], y[k]);
    list_chain(x, y, matrix.loc, keep_list);
}

// Splits the current corner in two and joins the halves with a new edge that carries the kind flag
// and the size. Later segments start from the copy, since curjoint moves to it.
void PDEParserData::bevlet(int kind_bit, const TextLoc& loc, double size) {
    TRACE("PDEParserData::bevlet");
    if (inspline) loc.parse_error("Illegal in Spline");
    DomainSpec& domain = run_domain();
    int corner = curjoint;
    int copy = domain.joints.copy_joint(domain.joints[corner]);
    // At the loop's start the path's first edge already leaves this corner, so it has to be moved
    // to the copy by hand. Elsewhere the next segment picks up the copy through curjoint.
    if (corner == loopstart) {
        int attached = 0;
        // Edge ends are counted, not edges, over the whole domain. The two expected are the end of
        // the last edge and the start of the first; a third would leave it unclear which edge to
        // move.
        for (int i = 1; i <= domain.edges.count(); ++i)
            attached += (domain.edges[i].j1 == corner) + (domain.edges[i].j2 == corner);
        if (attached != 2) {
            domain.joints[corner].print_joint(log_stream(), domain);
            loc.parse_error("Fillet or Bevel can be applied\nonly to joints with two attached edges");
        }
        const LVector& path = domain.loops[curloop].edges;
        int first = path.length() ? path[1] : 0;
        if (first == 0) loc.parse_error("Joint List inconsistency at Fillet");
        Edge& start = domain.edges[std::abs(first)];
        // The joint the path's first edge starts from, by its direction of travel.
        int& start_joint = first > 0 ? start.j1 : start.j2;
        if (start_joint != corner) loc.parse_error("Joint List inconsistency at Fillet");
        start_joint = copy;
    }
    // The references into the edge list are finished with before this call adds to it; from here
    // on the edge is reached by number.
    int e = Edge::new_edge(domain.edges, corner, copy, segname.c_str());
    log_seg(e, loc);
    domain.edges[e].flags |= static_cast<uint32_t>(kind_bit);
    domain.edges[e].arc.rx = size;
    curjoint = copy;
    NVector working;
    if (curbcid.length() >= 1)
        domain.joints[corner].bcset = merged_set(*this, domain.joints[corner].bcset, curbcid[1], working, loc);
}

// Takes ownership of the three trees: they are freed if clearing the conditions fails, freed if
// beyond the dimension, and otherwise hung on the mapping node. Returns the new map's number in
// plist.
int PDEParserData::new_periodic(Tree* x, Tree* y, Tree* z, const TextLoc& loc, int factor) {
    TRACE("PDEParserData::new_periodic");
    Tree* leaves[3] = {x, y, z};
    try {
        clear_bc(nsurfaces);
    } catch (...) {
        for (Tree*& t : leaves) Free_Tree(&t);
        throw;
    }
    int dimension = ctx->record().dimension;
    // In two dimensions only the z tree is dropped; in three the loop does not run.
    for (int k = std::max(dimension, 0); k < 3; ++k) Free_Tree(&leaves[k]);
    DomainSpec& domain = run_domain();
    int number = domain.plist.one_more();
    Periodic& map = domain.plist[number];
    Tree* mapping = Tree::allocate();
    mapping->init_at(ops::vector, std::make_shared<const TextLoc>(loc));
    mapping->left = leaves[0];
    mapping->right = leaves[1];
    mapping->extra = leaves[2];
    mapping->nleaf = static_cast<uint8_t>(std::min(std::max(dimension, 1), 3));
    mapping->valclass = vclass::Vector;
    map.pmap = mapping;
    // Each variable starts mapped to itself with the same weight: three variables and a factor of
    // -1 give varmap 1, 2, 3 and perwate -1, -1, -1.
    int variables = ctx->record().variable_count;
    map.varmap.resize(variables, variables);
    map.perwate.resize(variables, variables);
    map.mapped.resize(variables, variables);
    for (int i = 1; i <= variables; ++i) {
        map.varmap[i] = static_cast<uint16_t>(i);
        map.perwate[i] = factor;
        map.mapped[i] = 0;
    }
    return number;
}
