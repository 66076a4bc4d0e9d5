// The FIT and integral records of an analysed descriptor on a mesh of its domain. The
// job runs through the real parse, domain and analysis stages (analysis_fixture.h); in
// the solution stage the test builds, in place of the mesh generator this build does not
// have, a structured triangle mesh of a quadrilateral domain whose nodes carry the
// domain's joints and edges as the generator's would, and evaluates the descriptor's
// definitions through the records their leaves refer to.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <strings.h>
#include <functional>
#include <string>

#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/analysis_fixture.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/solution_set.h"

namespace fit_fixture {

constexpr double kOnDomain = 1e-9;   // a node this close to a joint or an edge lies on it

// The joint at p, or 0.
inline int joint_at(const Domain& domain, const DPoint3& p) {
    for (int j = 1; j <= domain.joints.count(); ++j) {
        const Joint& joint = domain.joints[j];
        if (joint.alive && std::hypot(joint.pos.x - p.x, joint.pos.y - p.y) < kOnDomain) return j;
    }
    return 0;
}

// The straight edge through p between its joints, or 0.
inline int edge_at(const Domain& domain, const DPoint3& p) {
    for (int e = 1; e <= domain.edges.count(); ++e) {
        if (!domain.edges.valid(e)) continue;
        const Edge& edge = domain.edges[e];
        if (!(edge.flags & edge_alive)) continue;
        const DPoint3& a = domain.joints[edge.j1].pos;
        const DPoint3& b = domain.joints[edge.j2].pos;
        double dx = b.x - a.x, dy = b.y - a.y;
        double length = std::hypot(dx, dy);
        double across = ((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
        double along = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length;
        if (std::fabs(across) < kOnDomain && along > 0 && along < length) return e;
    }
    return 0;
}

// The bilinear image of an nx by ny grid of the quadrilateral (corners counter-clockwise
// from the first), two counter-clockwise triangles a square, each in the region that
// holds its centre; nodes on the domain's joints and edges are marked as theirs. The
// run's mesh, numbered at the order, with u (variable 1) sized to it and the rules of
// the solution stage.
inline CompMesh& quad_mesh(PDEData& run, const std::array<DPoint3, 4>& corner, int nx, int ny, int order) {
    init_mesh_tables_once();
    Domain& domain = *run.plain_domain;
    CompMesh& mesh = *run.comp_mesh;
    mesh.domain = &domain;
    mesh.select_basis(2, order, 0);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            double s = static_cast<double>(i) / nx, t = static_cast<double>(j) / ny;
            auto mix = [&](double c0, double c1, double c2, double c3) {
                return (1 - s) * (1 - t) * c0 + s * (1 - t) * c1 + s * t * c2 + (1 - s) * t * c3;
            };
            DPoint3 p{mix(corner[0].x, corner[1].x, corner[2].x, corner[3].x),
                      mix(corner[0].y, corner[1].y, corner[2].y, corner[3].y), 0};
            int n = mesh.new_node(p, 0);
            if (int joint = joint_at(domain, p)) {
                mesh.nodekind[n] = NodeKind::Joint;
                mesh.nbdid[n] = joint;
            } else if (int edge = edge_at(domain, p)) {
                mesh.nodekind[n] = NodeKind::Edge;
                mesh.nbdid[n] = edge;
            }
        }
    auto centre_region = [&](int a, int b, int c) {
        const DPoint3 &p = mesh.pos[a], &q = mesh.pos[b], &r = mesh.pos[c];
        return domain.find_region((p.x + q.x + r.x) / 3, (p.y + q.y + r.y) / 3);
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            int a = j * (nx + 1) + i + 1, b = a + 1, c = a + nx + 1, d = c + 1;
            mesh.new_cell2d(a, b, c, centre_region(a, b, c));
            mesh.new_cell2d(c, b, d, centre_region(c, b, d));
        }
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
    mesh.set_basis(2, order, 0);
    mesh.build_coefficients();
    if (run.uset->values.length() < 1) run.uset->size(1, 0, false, nullptr);
    run.uset->values[1].resize(mesh.meshdof, 0);
    run.uset->values[1].fill(0);
    run.order = order;
    Control::set_quadratures(run);
    return mesh;
}

// u takes f at the reference position of every dof (its interpolant).
inline void interpolate_u(PDEData& run, const std::function<double(const DPoint3&)>& f) {
    CompMesh& mesh = *run.comp_mesh;
    Element& element = mesh.scratch_element();
    DVector nodal;
    DVector& u = run.uset->values[1];
    for (int c = 1; c <= mesh.ncells; ++c) {
        mesh.load_element(element, c);
        nodal.resize(element.ndof);
        for (int j = 1; j <= element.ndof; ++j) {
            element.locator.at_reference(mesh.dof_coefficient(j, c).coord);
            nodal[j] = f(element.locator.point);
        }
        element.get_tslice(nodal);
        for (int j = 1; j <= element.ndof; ++j) u[element.ecofix[j]] = element.tslice[j];
    }
}

// The descriptor's definition of the name, its parsed tree.
inline const Tree* definition(PDEData& run, const char* name) {
    const ParameterList& list = run.parse_link->definitions()->parameters;
    for (int k = 1; k <= list.count(); ++k)
        if (strcasecmp(list[k].name(), name) == 0) return list.get(k, 0);
    ADD_FAILURE() << "no definition " << name;
    return nullptr;
}

// An evaluator of the job thread bound to the run, its mesh and its current solution.
class BoundEvaluator {
public:
    explicit BoundEvaluator(PDEData& run) : taken_(run.slot_index), e(taken_.get()) {
        e.attach(&run);
        e.attach_mesh(*run.comp_mesh);
        e.set_solution(run.uset.get(), run.time);
    }
    ~BoundEvaluator() { e.attach(nullptr); }

private:
    EvaluatorScope taken_;

public:
    Evaluator& e;
};

// The value of a definition as a formula of the run reads it: its record leaves
// validated on demand.
inline double value_of(PDEData& run, const char* name) {
    BoundEvaluator bound(run);
    bound.e.unload_cell();
    return bound.e.eval_root(definition(run, name));
}

// The look of a test, with what it raises reported as a failure of the test.
inline std::function<void(PDEData&)> reported(std::function<void(PDEData&)> look) {
    return [look](PDEData& run) {
        try {
            look(run);
        } catch (const RTException& e) {
            ADD_FAILURE() << "raised: " << (e.message() ? e.message() : "");
        }
    };
}

// The records of the run, 1 to count.
inline FitList& fits(PDEData& run) { return run.formulas->fits; }

// The records' numbers, 1 to count.
inline NVector all_records(PDEData& run) {
    NVector list;
    for (int k = 1; k <= fits(run).count(); ++k) list.push(static_cast<uint16_t>(k));
    return list;
}

}  // namespace fit_fixture
