/*
 * Builds, stores and reports the faces of a 3D domain, above all the expression trees for a
 * sidewall's implicit function F and its gradient. edge_face_function turns the plan curve of an
 * edge into F, and settle_functions simplifies and classifies both trees, then hands them to the
 * face. axiface_function reworks an F already stored there, so it has to run after
 * edge_face_function. DomainFaceList creates the faces and numbers them by position; a copied face
 * gets its source's attributes but no trees.
 */
#include "geometry/domain/faces.h"

#include <memory>

#include "baselib/containers/pointer_vector.h"
#include "baselib/runtime/error_raisers.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/edges.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"

namespace {

constexpr int kAxialCoordinate = 4;   // the radius of the cylindrical systems

Tree* real_node(double value) {
    Tree* t = Tree::allocate();
    t->init_real(value);
    return t;
}

Tree* coordinate_node(int n) {
    Tree* t = Tree::allocate();
    t->CoordTag(n);
    return t;
}

Tree* binary(int op, Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a, op);
    t->right = b;
    return t;
}

Tree* squared(Tree* a) { return Tree::new_node_index(a, ops::intpower, 2); }

// (coordinate n - centre), squared and weighted.
Tree* weighted_square(double weight, Tree* offset) { return binary(ops::mulop, real_node(weight), squared(offset)); }

Tree* offset_from(int n, double centre) { return binary(ops::subop, coordinate_node(n), real_node(centre)); }

// F of a line: a x + b y + c with the line's unit normal and offset.
Tree* line_function(const LineRecord& line) {
    // With a unit normal F is the signed distance from the line: for nx=0.6, ny=0.8, c=-5 it is 0
    // at (3,4) and 5 at (6,8). Coordinate 3 does not occur, so F stays constant up the sidewall.
    Tree* ax = binary(ops::mulop, real_node(line.nx), coordinate_node(1));
    Tree* by = binary(ops::mulop, real_node(line.ny), coordinate_node(2));
    return binary(ops::addop, binary(ops::addop, ax, by), real_node(line.c));
}

// F of an arc or elliptic arc: (B/2A) u^2 + (A/2B) v^2 - AB/2, zero on the ellipse and
// half of r^2 - R^2 on a circle. u and v are the offsets from the centre in the
// ellipse's own frame, so that a tilted ellipse is zero on its own curve too.
Tree* arc_function(const ArcRecord& arc) {
    const double A = arc.rx, B = arc.ry;
    Tree* u = nullptr;
    Tree* v = nullptr;
    if (arc.tilt == 0) {
        u = offset_from(1, arc.cx);
        v = offset_from(2, arc.cy);
    } else {
        // The offsets turned by -tilt.
        const double c = arc.tilt_cos, s = arc.tilt_sin;
        // Each use of an offset builds its own nodes, so no node ends up with two parents in a
        // tree that is later rewritten in place and freed.
        u = binary(ops::addop, binary(ops::mulop, real_node(c), offset_from(1, arc.cx)),
                   binary(ops::mulop, real_node(s), offset_from(2, arc.cy)));
        v = binary(ops::subop, binary(ops::mulop, real_node(c), offset_from(2, arc.cy)),
                   binary(ops::mulop, real_node(s), offset_from(1, arc.cx)));
    }
    // For A=3, B=2 the weights are 1/3 and 3/4: the point u=3, v=0 gives 3 + 0 - 3 = 0, and u=0,
    // v=2 gives 0 + 3 - 3 = 0.
    Tree* sum = binary(ops::addop, weighted_square(B / (2 * A), u), weighted_square(A / (2 * B), v));
    Tree* f = binary(ops::subop, sum, real_node(A * B / 2));
    // A negative sweep reverses the sign of F and so the direction of its gradient; the zero curve
    // stays where it is.
    if (arc.sweep < 0) f = Tree::new_node(f, ops::negateop);
    return f;
}

Tree* spline_node(int op, const CubicRecord& cubic) {
    Tree* t = Tree::allocate();
    t->init(op);
    // The node keeps the address of the edge's record, not a copy, so that record must stay in
    // place while the node is in use.
    t->cubicp = const_cast<CubicRecord*>(&cubic);
    return t;
}

void free_tree(Tree*& t) {
    if (t) Free_Tree(&t);
}

}  // namespace

Face::~Face() {
    free_tree(surface_fn);
    free_tree(gradient_fn);
    delete mesh;
}

int Face::add_region(int region) {
    // Both sides are checked for the region before a free one is filled, so a region already on
    // rreg is not entered again on lreg. From empty sides, adding 5, 7, 5, 9 returns -1, 1, -1, 0.
    if (region == lreg) return -1;
    if (region == rreg) return 1;
    if (lreg == 0) {
        lreg = region;
        return -1;
    }
    if (rreg == 0) {
        rreg = region;
        return 1;
    }
    return 0;
}

// Takes ownership of both trees. They must not be the ones still held in surface_fn and
// gradient_fn, because those are freed here before the new ones are stored.
void Face::settle_functions(Tree* f, Tree* gradient, Modifier& analysis) {
    uint8_t changed = 0;
    analysis.simplify_in_place(f, changed);
    analysis.simplify_in_place(gradient, changed);
    analysis.classify_rhs(f);
    analysis.classify_value(f, vclass::Scalar);
    const int gradient_class = analysis.classify_rhs(gradient);
    analysis.classify_value(gradient, vclass::Scalar);
    free_tree(surface_fn);
    free_tree(gradient_fn);
    surface_fn = f;
    gradient_fn = gradient;
    // A line's gradient (nx, ny, 0) is constant and leaves curve 0; an arc's varies with position
    // and sets it.
    curve = gradient_class == Coordex ? 1 : 0;
}

void Face::edge_face_function(const Edge& edge, Modifier& analysis) {
    Tree* f = nullptr;
    Tree* gradient = nullptr;
    switch (edge.shape) {
        case shape_line: f = line_function(edge.line); break;
        case shape_arc:
        case shape_erc: f = arc_function(edge.arc); break;
        case shape_cubic:
            f = spline_node(ops::cubicf, edge.cubic);
            gradient = spline_node(ops::cubicg, edge.cubic);
            break;
        case shape_implicit: {
            // The face frees its trees, so the edge's expressions are copied and the edge keeps
            // its own.
            f = Tree::copy_tree(edge.curve.f_simplified);
            gradient = Tree::allocate();
            gradient->init_vector(Tree::copy_tree(edge.curve.dfdx), Tree::copy_tree(edge.curve.dfdy), real_node(0));
            break;
        }
        default: exec_error("Illegal Boundary Shape");
    }
    // Only lines and arcs get here without a gradient; the spline and implicit cases supplied
    // theirs above.
    if (!gradient) gradient = analysis.gradient3(f);
    settle_functions(f, gradient, analysis);
}

void Face::axiface_function(int type, Modifier& analysis) {
    const int replaced = type == 1 ? 2 : type == 2 ? 1 : 0;
    Tree* f = surface_fn;
    // Detached so that settle_functions does not free the tree it is about to store again.
    surface_fn = nullptr;
    // With type 1, a line F of y - 3 becomes coordinate 4 minus 3, a cylinder of radius 3. Any
    // type other than 1 or 2 leaves the coordinates alone, but the gradient is still rebuilt.
    if (replaced) {
        Tree* radius = coordinate_node(kAxialCoordinate);
        analysis.replace_opix(f, ops::coordop, replaced, radius);
        Free_Tree(&radius);
    }
    uint8_t changed = 0;
    analysis.simplify_in_place(f, changed);
    settle_functions(f, analysis.gradient3(f), analysis);
    PVector common;
    // Comes last because settle_functions rewrites and replaces the gradient.
    Tree::link_common(gradient_fn, common);
}

namespace {

// The list counts from 1; entries 3, -5, 8 print as "3,-5,8) " after the opening, and an empty
// list prints nothing, not even the opening.
void print_list(FILE* file, const char* opening, const auto& list) {
    if (list.empty()) return;
    std::fprintf(file, "%s%d", opening, static_cast<int>(list[1]));
    for (int i = 2; i <= list.length(); ++i) std::fprintf(file, ",%d", static_cast<int>(list[i]));
    std::fputs(") ", file);
}

}  // namespace

void Face::print(FILE* file, const Domain& domain) const {
    std::fprintf(file, "%dD Face %5d  ", domain.dim, number);
    std::fprintf(file, "BCSET=%d ", bcset);
    switch (shape) {
        case face_patch: std::fprintf(file, "(Bface %2d) (surface %2d)", base, layer); break;
        case face_sidewall: std::fprintf(file, "(Bedge %2d) (layer %4d)", base, layer); break;
        case face_named: std::fprintf(file, "(%s)", name.c_str()); break;
        default: std::fprintf(file, "(?%d?)", shape); break;
    }
    std::fprintf(file, " (regions=%d,%d) ", lreg, rreg);
    print_list(file, " (loops=", loops);
    print_list(file, " (bloops=", bloops);
    print_list(file, " (fspaces=", spaces);
    if (!name.empty()) std::fprintf(file, " (name=%s)", name.c_str());
    if (pmaster > 0) {
        std::fprintf(file, " pmaster=%d(%d)", domain.periodic_master(pmaster, domain_face, number), pmaster);
        domain.print_periodic_map(file, pmaster);
    }
    if (image > 0) std::fprintf(file, " pimage=%d(%d)", image, image_pair);
    if (jump) std::fputs(" jump", file);
    if (curve) std::fputs(" curve", file);
    if (merge > 0) std::fprintf(file, "(MERGE %d)", merge);
    if (!alive) std::fputs("DEAD", file);
    std::fputc('\n', file);
}

int DomainFaceList::new_face(int shape) {
    auto face = std::make_unique<Face>();
    // Read before the append, so the first face gets 1 and the number matches the position that
    // append returns.
    face->number = list_.count() + 1;
    face->shape = shape;
    face->alive = 1;
    face->curve = 0;
    return list_.append(std::move(face));
}

// A Face cannot be copied whole because it owns its trees and mesh, so the fields are carried over
// singly. The copy's function pointers stay null, and curve repeats the source's flag until
// settle_functions sets it anew.
int DomainFaceList::copy_face(const Face& source) {
    const int number = new_face(source.shape);
    Face& copy = list_.at(number);
    copy.bcset = source.bcset;
    copy.lreg = source.lreg;
    copy.rreg = source.rreg;
    copy.curve = source.curve;
    copy.jump = source.jump;
    for (int i = 0; i < Face::kExtraReals; ++i) copy.extra_reals[i] = source.extra_reals[i];
    copy.name = source.name;
    copy.pmaster = source.pmaster;
    copy.image = source.image;
    copy.base = source.base;
    copy.layer = source.layer;
    return number;
}
