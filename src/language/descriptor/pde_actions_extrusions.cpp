// The reduce actions of the EXTRUSION paragraph, extrusion surfaces and layers, and
// the surface functions PLANE, SPHERE and CYLINDER that make a surface's height from
// constant points. The surfaces and layers go into the run's layered domain through
// the extrusion methods of the parse state (pde_extrusions.cpp).
#include <cmath>

#include "baselib/numerics/planes.h"
#include "baselib/numerics/point_math.h"
#include "geometry/domain/layered_domain.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"
#include "language/expressions/tree_builders.h"

namespace {

using pde_actions::data_of;
using pde_actions::place_of;
using point_math::norm;
using point_math::sub;
namespace tb = tree_build;

// Below this fraction of the product of its two sides' lengths a triangle of three
// points is taken as a line, and a unit normal below it in z as horizontal.
constexpr double kFlatness = 1e-12;

// The three numbers of a constant point.
DPoint3 point_of(const PDEValue& v) { return DPoint3{v.pair.x, v.pair.y, v.number2}; }

// 17: the end of the paragraph.
void end_extrusion(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    DomainSpec& domain = d.run_domain();
    int surfaces = domain.sheetfuns.count();
    domain.voidregs.Resize(surfaces, surfaces);
    domain.bifurcregs.Resize(surfaces, surfaces);
    domain.mergeregs.Resize(surfaces, surfaces);
    domain.axial = static_cast<uint8_t>(d.axis);
    if (d.axis) domain.curved = 1;
}

// 180, 181: EXTRUSION and ROTATION. A rotation is the extrusion of the 3D cylindrical
// systems; in their 2D forms the extrusion is refused as 2D.
void extrusion_keyword(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.build_coords();
    if (d.axis && d.ctx->record().dimension == 3) v[0].loc.parse_error("XCYLINDER3 or YCYLINDER3 require ROTATION");
}
void rotation_keyword(PDEParser& parser, PDEValue* v, int) {
    if (!data_of(parser).axis) v[0].loc.parse_error("Rotation allowed only in XCYLINDER3 or YCYLINDER3");
}

// 177 to 179: plain, PERIODIC and ANTIPERIODIC extrusions; 176: the end of the tag
// and its maps.
void plain_extrusion(PDEParser& parser, PDEValue* v, int) { data_of(parser).extrux(0, v[0]); }
void periodic_extrusion(PDEParser& parser, PDEValue* v, int) { data_of(parser).extrux(1, v[1]); }
void antiperiodic_extrusion(PDEParser& parser, PDEValue* v, int) { data_of(parser).extrux(-1, v[1]); }
void end_extrusion_tag(PDEParser& parser, PDEValue*, int) { data_of(parser).curperiodic = 0; }

// 173 to 175: the surfaces of a value list; the identifier before "=" is not examined.
void first_listed_surface(PDEParser& parser, PDEValue* v, int) { data_of(parser).surface_value(BString(), v[3]); }
void next_listed_surface(PDEParser& parser, PDEValue* v, int) { data_of(parser).surface_value(BString(), v[1]); }
void named_listed_surface(PDEParser& parser, PDEValue* v, int) { data_of(parser).surface_value(v[1].text, v[2]); }

// 183, 184: SURFACE statements; 182: LAYER "name" between them.
void surface_statement(PDEParser& parser, PDEValue* v, int) {
    data_of(parser).add_surface(BString(), v[3], v[0].loc);
}
void named_surface_statement(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.uniquename(v[1].text, v[1].loc);
    d.add_surface(v[1].text, v[4], v[0].loc);
}
void layer_statement(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.uniquename(v[1].text, v[1].loc);
    d.addlayer(v[1].text);
}

// 172: the surface-statement form of the paragraph curves the mesh to the surfaces.
void surface_paragraph(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    if (RunLink* link = d.ctx->run_link()) {
        link->selectors().curvegrid = 1;
        link->selectors().curveall = 1;
    }
    d.ctx->record().surface_functions = true;
}

// 185: PLANE through three points: z(x, y) = D/Nz - x Nx/Nz - y Ny/Nz.
void plane_surface(PDEParser& parser, PDEValue* v, int) {
    (void)parser;
    const DPoint3 a = point_of(v[2]), b = point_of(v[4]), c = point_of(v[6]);
    Plane plane;
    bool valid = plane.from_points(a, b, c);
    double sides = norm(sub(b, a)) * norm(sub(c, a));
    if (!valid || !(plane.A > kFlatness * sides) || !(std::fabs(plane.N.z) > kFlatness))
        v[0].loc.parse_error("PLANE Declaration is Invalid.\nPlane is vertical or points are co-linear.");
    const double nz = plane.N.z;
    Tree* height = tb::add(tb::add(tb::real(plane.D0 / nz), tb::mul(tb::coordinate(1), tb::real(-plane.N.x / nz))),
                           tb::mul(tb::coordinate(2), tb::real(-plane.N.y / nz)));
    height->where = place_of(v[0].loc);
    for (int k : {2, 4, 6}) Free_Tree(&v[k].tree);
    v[0].tree = height;
}

// The square of (coordinate - centre).
Tree* squared_offset(int coordinate, double centre) {
    return tb::unary(ops::square, tb::sub(tb::coordinate(coordinate), tb::real(centre)));
}

// 186: SPHERE: the upper cap z = cz + sqrt(max(R^2 - ((x - cx)^2 + (y - cy)^2), 0)),
// clamped to the centre's height outside the sphere's outline.
void sphere_surface(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.run_domain().curved = 1;
    double radius = d.constize(v[3], false);
    if (radius == 0) v[3].loc.parse_error("SPHERE declaration is Invalid.\nRadius is zero.");
    const DPoint3 centre = point_of(v[2]);
    Tree* spread = tb::add(squared_offset(1, centre.x), squared_offset(2, centre.y));
    Tree* cap = tb::binary(ops::maxop, tb::sub(tb::real(radius * radius), spread), tb::real(0));
    Tree* height = tb::add(tb::real(centre.z), tb::unary(ops::sqrt, cap));
    height->where = place_of(v[0].loc);
    Free_Tree(&v[2].tree);
    v[0].tree = height;
}

// 187: CYLINDER about the axis through two points, as data for the surface builder:
// the first point, the horizontal unit direction of the axis, and (R, its rise per
// horizontal length, its length per horizontal length signed as R). An axis with no
// horizontal length has no height over the plane.
void cylinder_surface(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.run_domain().curved = 1;
    double radius = d.constize(v[5], false);
    if (radius == 0) v[5].loc.parse_error("CYLINDER declaration is Invalid.\nRadius is zero.");
    const DPoint3 p1 = point_of(v[2]), p2 = point_of(v[4]);
    const DPoint3 axis = sub(p2, p1);
    const double length = norm(axis);
    const double across = std::hypot(axis.x, axis.y);
    if (!(across > kFlatness * length))
        v[0].loc.parse_error("CYLINDER declaration is Invalid.\nThe axis is vertical.");
    const DPoint3 direction{axis.x / across, axis.y / across, 0};
    const DPoint3 data{radius, axis.z / across, std::copysign(length / across, radius)};
    auto place = place_of(v[2].loc);
    Tree* cylinder = pde_actions::node_at(ops::cylspec, v[0].loc);
    const DPoint3* points[] = {&p1, &direction, &data};
    for (int k = 1; k <= 3; ++k) {
        Tree* point = Tree::allocate();
        point->init_point_at(*points[k - 1], place);
        cylinder->leaf(k) = point;
    }
    Free_Tree(&v[2].tree);
    Free_Tree(&v[4].tree);
    v[0].tree = cylinder;
}

}  // namespace

void install_extrusion_actions(PDEActionTable& table) {
    table.set(17, end_extrusion);
    table.set(172, surface_paragraph);
    table.set(173, first_listed_surface);
    table.set(174, next_listed_surface);
    table.set(175, named_listed_surface);
    table.set(176, end_extrusion_tag);
    table.set(177, plain_extrusion);
    table.set(178, periodic_extrusion);
    table.set(179, antiperiodic_extrusion);
    table.set(180, extrusion_keyword);
    table.set(181, rotation_keyword);
    table.set(182, layer_statement);
    table.set(183, surface_statement);
    table.set(184, named_surface_statement);
    table.set(185, plane_surface);
    table.set(186, sphere_surface);
    table.set(187, cylinder_surface);
}
