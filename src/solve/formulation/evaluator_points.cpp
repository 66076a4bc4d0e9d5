// The quadrature points of the current cell: the volume points with their weights and
// test functions (plain, streamline upwind part, weighted), the points of each side with
// the weighted outward normal, and the points of a tetrahedron's legs with the weighted
// tangent. Every integral of the solver is a sum over one of these lists; the plain
// integrals of an expression over the cell, a side or a leg are here too, with the
// orientation of boundary tangents that side and leg integrals use.
#include <cmath>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/basis_tabulation.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/evaluator_work.h"

using evaluator_work::PointLoop;
using evaluator_work::TangentScope;

namespace {

constexpr const char* kNoQuadrature = "Quadrature has not been initialized!";
constexpr double kSmallestSpeed = static_cast<double>(1e-37f);   // the single-precision 1e-37
constexpr double kUpwindOnly = 10;       // f h above this times |D|: the limit form of alpha
constexpr double kSeriesPeclet = 0.1;    // cell Peclet numbers below this: the series form

// The rule of a run, or an empty one without a run.
const QuadratureRule& rule_of(const PDEData* run, QuadratureRule PDEData::*which) {
    static const QuadratureRule kNone;
    return run ? run->*which : kNone;
}

int checked_count(const QuadratureRule& rule) {
    if (rule.count() == 0) fatal_error(kNoQuadrature);
    return rule.count();
}

// A point list and its weights grown to n points, each Locator bound to the element.
void size_points(LocatorList& list, std::vector<PointWeights>& weights, int n, Element& element) {
    list.resize(n, 0);
    if (static_cast<int>(weights.size()) < n + 1) weights.resize(n + 1);
    for (int i = 1; i <= n; ++i) list[i].attach(element);
}

// Column k (0 to 3) of the cell map's Jacobian: vertex k + 1 minus the last vertex on a
// straight cell.
DPoint3 column(const Locator& at, int k) { return DPoint3{at.jac[0][k], at.jac[1][k], at.jac[2][k]}; }

// The vertex positions a table of local vertices names, as cell edges.
DPoint3 edge(const Element& e, int from, int to) { return point_math::sub(e.pos[to], e.pos[from]); }

}  // namespace

// ---- loading ----

void Evaluator::load_slices() {
    if (solution) gather(*solution);
}

namespace {

// The Jacobian of a tetrahedron takes vertex 4 as the dependent one, which turns the
// sign of its determinant against the mesh's own volume (positive for every cell the
// mesher makes, vertex 4 above the counter-clockwise face 1, 2, 3): the weights and
// normals of a 3D cell take the mesh's sign, as its measure does.
double orientation(const Element& element) { return element.dim == 3 ? -1.0 : 1.0; }

}  // namespace

void Evaluator::volume_weights() {
    const QuadratureRule& rule = rule_of(run, &PDEData::cell_rule);
    int n = checked_count(rule);
    size_points(volume_points, volume_data, n, element);
    volume_count = static_cast<uint8_t>(n);
    element.area = 0;
    const PointTables tables = element.rule_tables(rule, kCellPlace);
    for (int i = 1; i <= n; ++i) {
        Locator& at = volume_points[i];
        PointWeights& w = volume_data[i];
        if (i == 1)
            at.at_point(tables, i, rule.points[i].coord);
        else
            at.at_point(tables, i, rule.points[i].coord, volume_points[1]);
        w.weight = rule.weights[i] * at.measure * orientation(element);
        element.area += w.weight;
        w.plain.assign(at.b);
        w.weighted.assign(at.b);
        if (w.upwind.length() != at.b.length()) w.upwind.resize(at.b.length());
        w.upwind.fill(0);
    }
}

void Evaluator::surface_weights() {
    const QuadratureRule& rule = rule_of(run, &PDEData::side_rule);
    int n = checked_count(rule);
    int dimension = element.dim;
    side_count = static_cast<uint8_t>(n);
    for (int s = 1; s <= dimension + 1 && s <= kSidePointLists; ++s) {
        size_points(side_points[s], side_data[s], n, element);
        const PointTables tables = element.rule_tables(rule, side_place(s));
        for (int j = 1; j <= n; ++j) {
            double coords[4];
            place_rule_point(coords, rule, j, side_place(s), dimension);
            Locator& at = side_points[s][j];
            // A straight cell has one map at every point: the first side point's.
            if (s == 1 && j == 1)
                at.at_point(tables, j, coords);
            else
                at.at_point(tables, j, coords, side_points[1][1]);
            surfw(at, side_data[s][j], s, dimension, rule.weights[j]);
            at.side = static_cast<uint8_t>(s);
        }
    }
}

void Evaluator::leg_weights(int leg) {
    const QuadratureRule& rule = rule_of(run, &PDEData::leg_rule);
    int n = checked_count(rule);
    if (leg < 1 || leg > kLegPointLists) exec_error("Illegal leg number");
    size_points(leg_points[leg], leg_data[leg], n, element);
    leg_count = static_cast<uint8_t>(n);
    const PointTables tables = element.rule_tables(rule, leg_place(leg));
    for (int j = 1; j <= n; ++j) {
        double coords[4];
        place_rule_point(coords, rule, j, leg_place(leg), element.dim);
        Locator& at = leg_points[leg][j];
        at.at_point(tables, j, coords);
        using point_math::sub;
        const DPoint3 tangents[7] = {DPoint3{},           sub(column(at, 2), column(at, 1)),
                                     sub(column(at, 0), column(at, 2)), sub(column(at, 1), column(at, 0)),
                                     column(at, 0),        column(at, 1),
                                     column(at, 2)};
        PointWeights& w = leg_data[leg][j];
        w.normal = point_math::scaled(tangents[leg], rule.weights[j]);
        w.weight = point_math::norm(tangents[leg]) * rule.weights[j];
        at.leg = static_cast<uint8_t>(leg);
    }
}

// In 2D the normal is the side's edge, taken in the cell's vertex order (side s from
// vertex s + 1 to vertex s + 2), turned clockwise: outward on a counter-clockwise cell.
// In 3D it is half the cross product of the face's edges from its second vertex to its
// first and third (the face tables' order turned), which points out of a cell of the
// mesh's positive volume, the same for all four faces.
void Evaluator::surfw(Locator& at, PointWeights& w, int side, int dimension, double rule_weight) {
    using point_math::sub;
    DPoint3 normal;
    switch (dimension) {
        case 1:
            w.normal = DPoint3{rule_weight, 0, 0};
            w.weight = rule_weight;
            return;
        case 2: {
            const DPoint3 edges[4] = {DPoint3{}, point_math::scaled(column(at, 1), -1), column(at, 0),
                                      sub(column(at, 1), column(at, 0))};
            const DPoint3& e = edges[side];
            normal = DPoint3{e.y, -e.x, 0};
            break;
        }
        case 3: {
            // Edge vectors from vertex 4, which the Jacobian columns give for vertices 1 to 3.
            auto from_last = [&](int v) { return v == 4 ? DPoint3{} : column(at, v - 1); };
            const int* f = local_numbering::kTetFace[side];
            DPoint3 a = from_last(f[0]);
            normal = point_math::scaled(point_math::cross(sub(from_last(f[2]), a), sub(from_last(f[1]), a)), 0.5);
            break;
        }
        default: exec_error("Illegal");
    }
    w.normal = point_math::scaled(normal, rule_weight);
    double length = point_math::norm(w.normal);
    w.weight = rule_weight < 0 ? -length : length;
}

// ---- test functions ----

void Evaluator::galerkin_weights(DVector& out, const Tree* node) {
    int axis = node->dc1;
    if (axis != 0) {
        if (axis > 3) exec_error("Illegal Coord");
        if (!locator->gradients_ready) locator->eval_gradients();
        const DVector* gradients[4] = {nullptr, &locator->bx, &locator->by, &locator->bz};
        out.assign(*gradients[axis]);
        return;
    }
    if (!current_point) {
        // Outside a loop there are only the basis values and no upwinding.
        if (node->index == BaseWate || node->index == SumWate) {
            if (!locator->basis_ready) locator->eval_basis();
            out.assign(locator->b);
        } else if (node->index == UpWate) {
            out.resize(0);
        }
        return;
    }
    switch (node->index) {
        case BaseWate: out.assign(current_point->plain); return;
        case UpWate: out.assign(current_point->upwind); return;
        case SumWate: out.assign(current_point->weighted); return;
        default: return;
    }
}

// ---- streamline upwinding ----

void Evaluator::upwind_weights(const Tree* diffusion, const Tree* velocity, bool use_time_step, double factor) {
    if (!velocity) return;
    int dimension = element.dim;
    locator = &element.locator;
    DPoint3 mean;
    // The vertices are the first dofs' positions.
    const PointTables vertices = element.node_tables();
    for (int k = 1; k <= dimension + 1; ++k) {
        locator->at_point(vertices, k, ref_vertices[k].coord);
        DPoint3 v;
        eval_vec(v, velocity);
        mean = point_math::add(mean, v);
    }
    mean = point_math::scaled(mean, 1.0 / (dimension + 1));
    double speed = point_math::norm(mean);
    if (speed == 0) return;
    DPoint3 direction = point_math::scaled(mean, 1 / speed);
    double size = vsize(direction);
    // The diffusivity where the vertex loop ended, along the flow.
    DPoint3 d;
    eval_vec(d, diffusion);
    double diffusivity = point_math::dot(d, direction);
    double step = use_time_step && run ? run->deltat : 0;
    double alpha = alpha_opt(diffusivity, speed, size, step);
    double upfactor = run ? run->upfactor : 1.0;
    double tau = factor * 0.5 * upfactor * size * alpha / speed / dimension;
    const double v[3] = {mean.x, mean.y, mean.z};
    for (int i = 1; i <= volume_count; ++i) {
        Locator& at = volume_points[i];
        PointWeights& w = volume_data[i];
        at.eval_gradients();
        const DVector* gradients[3] = {&at.bx, &at.by, &at.bz};
        int n = w.plain.length();
        for (int j = 1; j <= n; ++j) {
            double streamline = 0;
            for (int c = 0; c < dimension && c < 3; ++c) streamline += v[c] * (*gradients[c])[j];
            w.upwind[j] = tau * streamline;
            w.weighted[j] = w.plain[j] + w.upwind[j];
        }
    }
    locator = &element.locator;
}

double Evaluator::alpha_opt(double diffusivity, double speed, double size, double time_step) {
    if (!(size > 0 && speed > kSmallestSpeed)) return 0;
    double d = std::fabs(diffusivity);
    double alpha;
    if (speed * size > kUpwindOnly * d) {
        alpha = 1 - 2 * d / (speed * size);
    } else {
        double g = std::fabs(0.5 * speed * size / diffusivity);
        if (g < kSeriesPeclet) {
            alpha = g / 3 * (1 - g * g / 15);
        } else {
            double e = std::exp(2 * g);
            alpha = (e + 1) / (e - 1) - 1 / g;
        }
    }
    if (time_step > 0) alpha = std::fmin(alpha, speed * time_step / size);
    return alpha;
}

double Evaluator::vsize(const DPoint3& u) const {
    const Element& e = element;
    switch (e.dim) {
        case 1: return std::fabs(e.pos[2].x - e.pos[1].x);
        case 2: case 3: {
            double largest = 0;
            int vertices = e.dim + 1;
            for (int a = 1; a < vertices; ++a)
                for (int b = a + 1; b <= vertices; ++b)
                    largest = std::fmax(largest, std::fabs(point_math::dot(edge(e, a, b), u)));
            return largest;
        }
        default: return 0;
    }
}

// ---- integrals ----

double Evaluator::vol_integrate(const Tree* tree, bool weighted) {
    PointLoop loop(*this, tree);
    double sum = 0;
    for (int i = 1; i <= volume_count; ++i) {
        loop.visit(volume_points, volume_data, i);
        double value = eval(tree);
        sum += weighted ? volume_data[i].weight * value : value;
    }
    return sum;
}

void Evaluator::square_integrate(double& sum, double& sum_of_squares, const Tree* tree) {
    PointLoop loop(*this, tree);
    sum = sum_of_squares = 0;
    for (int i = 1; i <= volume_count; ++i) {
        loop.visit(volume_points, volume_data, i);
        double value = eval(tree);
        double w = volume_data[i].weight;
        sum += w * value;
        sum_of_squares += w * value * value;
    }
}

double Evaluator::side_integrate(const Tree* tree, int side, bool weighted) {
    if (side < 1 || side > kSidePointLists) exec_error("Illegal side number");
    TangentScope tangent(*this, side, 0);
    PointLoop loop(*this, tree);
    double sum = 0;
    for (int j = 1; j <= side_count; ++j) {
        loop.visit(side_points[side], side_data[side], j);
        double value = eval(tree);
        sum += weighted ? side_data[side][j].weight * value : value;
    }
    return sum;
}

double Evaluator::leg_integrate(const Tree* tree, int leg, bool weighted) {
    if (leg < 1 || leg > kLegPointLists) exec_error("Illegal leg number");
    TangentScope tangent(*this, 0, leg);
    PointLoop loop(*this, tree);
    double sum = 0;
    for (int j = 1; j <= leg_count; ++j) {
        loop.visit(leg_points[leg], leg_data[leg], j);
        double value = eval(tree);
        sum += weighted ? leg_data[leg][j].weight * value : value;
    }
    return sum;
}

// ---- tangent orientation ----

// The direction of a boundary edge at a side is the order in which the edge's node list
// (joint 1 to joint 2) passes the side's two nodes: the chord between the edge's end
// joints would point the wrong way on an arc of more than half a turn and has no length
// on a closed piece. A side whose nodes do not follow each other in the list gives 0,
// and so does a face of a tetrahedron, which lies on a boundary surface, not an edge.
double Evaluator::tangent_setup(int side, int leg) {
    const CoreMesh* mesh = element.mesh;
    int cell = element.cell;
    if (!mesh || cell < 1) return 0;
    int boundary = 0;
    const int* ends = nullptr;
    if (side != 0) {
        boundary = mesh->cell_side_bdid(cell, side);
        if (element.dim == 2) ends = local_numbering::kTriangleSide[side];
    } else {
        int l = mesh->legix(cell, leg);
        boundary = l > 0 ? mesh->lbdid[l] : 0;
        ends = local_numbering::kTetLeg[leg];
    }
    if (tangent_orientation)
        for (int entry : *tangent_orientation)
            if (std::abs(entry) == std::abs(boundary) && boundary != 0) {
                tangent_sign = entry < 1 ? -1.0 : 1.0;
                break;
            }
    int first = ends ? element.enodix[ends[0]] : 0;
    int second = ends ? element.enodix[ends[1]] : 0;
    double product = 0;
    const auto* comp = dynamic_cast<const CompMesh*>(mesh);
    if (comp && boundary > 0 && boundary <= comp->enodelist.length() && first > 0) {
        const LVector& nodes = comp->enodelist[boundary];
        double length2 = point_math::norm2(point_math::sub(mesh->pos[second], mesh->pos[first]));
        for (int i = 1; i < nodes.length(); ++i) {
            if (nodes[i] == first && nodes[i + 1] == second) product = length2;
            if (nodes[i] == second && nodes[i + 1] == first) product = -length2;
            if (product != 0) break;
        }
    }
    if (product < 0) tangent_sign = -tangent_sign;
    return product;
}
