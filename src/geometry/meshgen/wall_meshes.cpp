// The triangle meshes of the sidewalls of a layer: each live wall gets a mesh of its
// own whose boundary is the volume nodes already on the wall's bottom, top and vertical
// edges. The layer's front then takes these meshes, with the two surface meshes, as the
// shell of each region.
//
// The plane front orients its corners and triangles in the plan (x, y), so the wall is
// laid flat for it: every node is taken to its coordinates along the wall's two axes
// (the horizontal one across the mean normal, and z), the front grows there with its
// plan mapping, and the nodes go back, the boundary nodes to their volume positions and
// the new ones onto the wall's surface. The cell sizes are evaluated where the flat
// points stand on the wall. A plane wall that leans (the end of a revolution) is laid
// flat in its own plane; a curved wall of a revolution is unrolled about the axis.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/plane_front.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {

constexpr double kDefaultAspect = 2;   // ASPECT unset
constexpr double kLevelShare = 1e-6;   // a normal this close to z: the wall lies level

void add_spaces(NVector& to, const NVector& from) {
    for (int i = 1; i <= from.length(); ++i)
        if (from[i] != 0) to.find_or_push(from[i]);
}

// The wall's frame: across (horizontal, in the wall), up (z on an upright wall, else the
// wall's steepest direction) and the unit normal. A curved wall of a revolution (a
// cylinder or cone about the axis) is unrolled instead of projected: a point's
// coordinate across is its arc about the axis from the wall's middle, at its own
// radius, and its coordinate up is taken where the point turns back to the middle. A
// projection would crowd the nodes towards the ends of a wall that turns through a
// large angle (to half their spacing at 60 degrees) and the front would grow slivers
// there.
struct WallFrame {
    DPoint3 origin, across, up{0, 0, 1}, normal;
    bool unrolled = false;
    DPoint3 axis, middle;   // unrolled: the axis direction and the middle's radial one

    void set_axes(const DPoint3& unit_normal) {
        normal = unit_normal;
        across = cross(up, normal);
        if (normal.z == 0) return;
        // A wall of a revolution leans or lies flat: an orthonormal frame in its plane.
        if (!(norm(across) > kLevelShare)) across = cross(DPoint3{0, 1, 0}, normal);
        across = point_math::scaled(across, 1 / norm(across));
        up = cross(normal, across);
    }
    // A wall whose normal has a part across the axis is curved about it; a wall whose
    // normal runs along the axis is a plane, which the projection lays flat exactly.
    // The middle points away from the axis, whichever way the wall faces (the inner
    // wall of a ring faces the axis).
    void set_revolution(const DPoint3& unit_axis, const DPoint3& on_wall) {
        const DPoint3 radial = sub(normal, point_math::scaled(unit_axis, dot(normal, unit_axis)));
        if (!(norm(radial) > kLevelShare)) return;
        unrolled = true;
        axis = unit_axis;
        middle = point_math::scaled(radial, 1 / norm(radial));
        if (dot(radial_part(on_wall), middle) < 0) middle = point_math::scaled(middle, -1);
        across = cross(axis, middle);
        up = cross(normal, across);
        up = point_math::scaled(up, 1 / norm(up));
    }
    void set_origin(const DPoint3& p) { origin = unrolled ? turned_back(p) : p; }

    DPoint3 flat(const DPoint3& p) const {
        if (!unrolled) {
            const DPoint3 d = sub(p, origin);
            return DPoint3{dot(d, across), dot(d, up), 0};
        }
        const DPoint3 h = radial_part(p);
        const double angle = std::atan2(dot(h, across), dot(h, middle));
        return DPoint3{norm(h) * angle, dot(sub(turned_back(p), origin), up), 0};
    }
    DPoint3 standing(const DPoint3& q) const {
        if (!unrolled) return add(origin, add(point_math::scaled(across, q.x), point_math::scaled(up, q.y)));
        // Up the middle half plane, then about the axis by the arc at that radius.
        const DPoint3 back = add(origin, point_math::scaled(up, q.y));
        const DPoint3 h = radial_part(back);
        const double radius = norm(h);
        if (!(radius > 0)) return back;
        const double angle = q.x / radius;
        const DPoint3 turned = add(point_math::scaled(middle, radius * std::cos(angle)),
                                   point_math::scaled(across, radius * std::sin(angle)));
        return add(sub(back, h), turned);
    }

private:
    DPoint3 radial_part(const DPoint3& p) const { return sub(p, point_math::scaled(axis, dot(p, axis))); }
    // The point turned about the axis into the half plane of the wall's middle.
    DPoint3 turned_back(const DPoint3& p) const {
        const DPoint3 h = radial_part(p);
        return add(sub(p, h), point_math::scaled(middle, norm(h)));
    }
};

// The sizing features of a wall laid flat, evaluated where each flat point stands on
// the wall (on a revolution with its radius and angle about the axis).
class StandingSizes : public PlanEvaluator {
public:
    StandingSizes(Evaluator& evaluator, const WallFrame& frame, int axis)
        : evaluator_(evaluator), frame_(frame), axis_(axis) {}
    double eval_root_p2(const Tree* tree, const DPoint2& point) override {
        return eval_root_p3(tree, DPoint3{point.x, point.y, 0});
    }
    double eval_root_p3(const Tree* tree, const DPoint3& point) override {
        const DPoint3 standing = frame_.standing(point);
        if (axis_ && evaluator_.locator) evaluator_.locator->at_point_about_axis(standing, axis_);
        return evaluator_.eval_root_p3(tree, standing);
    }

private:
    Evaluator& evaluator_;
    const WallFrame& frame_;
    int axis_;
};

// The signed area of the closed polygon of the list's nodes in the plan.
double plan_area(const CompMesh& mesh, const LDVector& border) {
    double area = 0;
    const int n = border.count();
    for (int i = 1; i <= n; ++i) {
        const DPoint3& a = mesh.pos[border.first(i)];
        const DPoint3& b = mesh.pos[border.first(i % n + 1)];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

}  // namespace

double DomainSpec::avg_normal(DPoint3& sum, const Tree* gradient, const DPoint3& point, Evaluator& evaluator) {
    DPoint3 g{};
    if (gradient) evaluator.eval_vec_root_p(g, gradient, point);
    sum = add(sum, g);
    return sum.z;
}

int DomainSpec::mesh_face(int f, CompMesh& volume, Evaluator& evaluator) {
    TRACE_OWNED("DomainSpec::mesh_face", owner);
    Domain& D = *volume.domain;
    Face& face = D.faces[f];
    CompMesh& mesh = *face.mesh;
    const double aspect = run && run->aspect > 0 ? run->aspect : kDefaultAspect;
    const double fuzz = bounds.fuzz > 0 ? bounds.fuzz : 1e-9 * bounds.max_range;
    NodeFront2d front(volume.context, &mesh, nullptr, max_cell, aspect);
    mesh.axis = volume.axis;
    evaluator.attach_mesh(volume);
    mesh.borders.Resize(1, 1);
    mesh.default_spacing = max_cell;
    front.region = 1;
    front.front->region = 1;
    front.features.assign(face.spaces);
    for (int r : {face.lreg, face.rreg})
        if (r > 0 && r <= D.regions.count()) add_spaces(front.features, D.regions[r].spaces);
    LDVector& border = mesh.borders[1];
    front.largest_border_scale = 0;
    DPoint3 normal{};
    for (int loop : face.loops)
        for (int signed_edge : D.loops[loop].edges) {
            const int e = std::abs(signed_edge);
            const LVector& nodes = volume.enodelist[e];
            for (int k = 1; k <= nodes.length(); ++k) {
                const int n = signed_edge > 0 ? nodes[k] : nodes[nodes.length() + 1 - k];
                const int m = mesh.make_node(volume.pos[n], mesh.nnodes, fuzz);
                const double scale = volume.nodescale[n];
                mesh.nodescale[m] = scale;
                mesh.nodekind[m] = volume.nodekind[n];
                mesh.nbdid[m] = volume.nbdid[n];
                border.find_or_push(m, scale);
                front.largest_border_scale = std::max(front.largest_border_scale, scale);
            }
            const Edge& edge = D.edges[e];
            for (int j : {edge.j1, edge.j2}) {
                // The walls of a revolution read the point's radius and angle about the axis.
                if (axial && evaluator.locator) evaluator.locator->at_point_about_axis(D.joints[j].pos, axial);
                avg_normal(normal, face.gradient_fn, D.joints[j].pos, evaluator);
            }
        }
    const int count = border.count();
    if (count < 3 || !(norm(normal) > 0)) return 0;
    WallFrame frame;
    frame.set_axes(point_math::scaled(normal, 1 / norm(normal)));
    if (axial == 'x' || axial == 'y')
        frame.set_revolution(axial == 'x' ? DPoint3{1, 0, 0} : DPoint3{0, 1, 0}, mesh.pos[border.first(1)]);
    frame.set_origin(mesh.pos[border.first(1)]);
    std::vector<DPoint3> standing(mesh.nnodes + 1);
    for (int m = 1; m <= mesh.nnodes; ++m) {
        standing[m] = mesh.pos[m];
        mesh.pos[m] = frame.flat(mesh.pos[m]);
    }
    // The front keeps its region on the left, counter-clockwise about the wall's
    // normal: a loop that turns the other way is activated from its end.
    const bool forward = plan_area(mesh, border) >= 0;
    for (int i = 1; i <= count; ++i) {
        const int a = border.first(i), b = border.first(i % count + 1);
        if (forward) front.activate(a, b, 0, fuzz);
        else front.activate(b, a, 0, fuzz);
    }
    StandingSizes sizes(evaluator, frame, axial);
    front.size_evaluator = &sizes;
    for (int i = 1; i <= count; ++i) {
        const int m = border.first(i);
        mesh.nodescale[m] = mesh.bspace_feature(mesh.pos[m], border, front.features, sizes, nullptr);
    }
    bool closed = front.bifurcate(evaluator);
    if (closed) {
        front.front->resolve_nabors1();
        const std::string label = format_text("FACE %d", f);
        closed = front.growfront2(label.c_str(), 1, evaluator);
    }
    if (closed) {
        mesh.resolve_nabors2();
        mesh.check_mesh("MESH_FACE", 9);
        for (int c = 1; c <= mesh.ncells; ++c) mesh.cellreg[c] = 1;
    }
    for (int m = 1; m <= mesh.nnodes; ++m) {
        if (m < static_cast<int>(standing.size())) {
            mesh.pos[m] = standing[m];
            continue;
        }
        mesh.pos[m] = frame.standing(mesh.pos[m]);
        if (face.surface_fn && face.gradient_fn)
            D.push_to_surface(mesh.pos[m], face.surface_fn, face.gradient_fn, evaluator, mesh.nodescale[m]);
    }
    return closed ? 1 : 0;
}
