// The scalar records: volume and boundary integrals, the EDGE_DISTANCE table, the global
// and time extrema, VAL and the boundary positions. Each walks the cells the record's
// selection admits and evaluates the record's regional trees with the evaluator it is
// given, which brings the mesh, the solution and the time.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "geometry/mesh/local_numbering.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "run/front_end.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/evaluator_work.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/fit_support.h"
#include "solve/solver/solution_set.h"

namespace {

using evaluator_work::PointLoop;
using evaluator_work::TangentScope;
namespace ln = local_numbering;

constexpr int kPollEvery = 256;             // cells between interrupt polls
constexpr double kNoExtreme = 1e300;        // the start of a global extremum
constexpr double kFindTolerance = 0.01;     // VAL's point search
constexpr double kOutsideLimit = -0.1;      // VAL: the nearest cell's coordinate beyond which it fails

void poll(Evaluator& e, int c) {
    if (c % kPollEvery == 0 && e.run) e.run->test_interrupt(e.thread_index);
}

// The accumulators of an outcome, each back to a single 0.
void reset_sums(const Fit& fit, FitOutcome& out) {
    out.value = 0;
    int variables = 0;
    for (int r = 1; r <= fit.jacobian_terms.count(); ++r)
        variables = std::max(variables, fit.jacobian_terms[r].count());
    out.jacobian_sums.Resize(variables, variables);
    for (int v = 1; v <= variables; ++v) {
        out.jacobian_sums[v].resize(1);
        out.jacobian_sums[v][1] = 0;
    }
    out.coordinate_sums.resize(Fit::kCoordinateTerms);
    out.coordinate_sums.fill(0);
}

// The cell with its coefficients, ready for its points.
void load_cell(Evaluator& e, CoreMesh& mesh, int c) {
    mesh.load_element(e.element, c);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
}

// The Jacobian and coordinate terms of the region integrated like the value.
template <class Integrate>
void add_derivative_sums(const Fit& fit, int region, FitOutcome& out, Integrate integrate) {
    if (fit.has_jacobian && region <= fit.jacobian_terms.count()) {
        const TreeVector& terms = fit.jacobian_terms[region];
        for (int v = 1; v <= terms.count() && v <= out.jacobian_sums.length(); ++v)
            if (fit_support::present(terms[v])) out.jacobian_sums[v][1] += integrate(terms[v]);
    }
    if (region <= fit.coordinate_terms.count()) {
        const TreeVector& terms = fit.coordinate_terms[region];
        for (int k = 1; k <= terms.count() && k <= Fit::kCoordinateTerms; ++k)
            if (fit_support::present(terms[k])) out.coordinate_sums[k] += integrate(terms[k]);
    }
}

// A second evaluator of the calling thread on the same mesh, solution and time, for the
// cell across a contact side; given back when the scope ends.
class PartnerScope {
public:
    explicit PartnerScope(Evaluator& e) : taken_(e.thread_index), partner_(taken_.get()) {
        partner_.attach(e.run);
        if (e.element.mesh) partner_.attach_mesh(*e.element.mesh);
        partner_.set_solution(e.solution, e.time);
        partner_.tangent_orientation = e.tangent_orientation;
    }
    Evaluator& get() { return partner_; }

private:
    EvaluatorScope taken_;
    Evaluator& partner_;
};

// The evaluator's record path for tangential components, for the scope.
class PathScope {
public:
    PathScope(Evaluator& e, const LVector* path) : e_(e), was_(e.tangent_orientation) {
        if (path) e.tangent_orientation = path;
    }
    ~PathScope() { e_.tangent_orientation = was_; }

private:
    Evaluator& e_;
    const LVector* was_;
};

// The side of cell p that faces cell c across a contact link, or 0.
int facing_side(const CoreMesh& mesh, int p, int c) {
    for (int k = 1; k <= mesh.dim + 1; ++k)
        if (mesh.nabor(p, k) == -c) return k;
    return 0;
}

// Side k of the evaluator's cell integrated with every point linked to the partner's
// point at the same physical position, so that a jump reads the other side of the
// contact wherever the two cells' local numbering puts their points.
double linked_side_integral(Evaluator& e, Evaluator& partner, const Tree* tree, int k, int partner_side) {
    TangentScope tangent(e, k, 0);
    PointLoop loop(e, tree);
    Locator* was = e.jump_partner;
    double sum = 0;
    for (int j = 1; j <= e.side_count; ++j) {
        loop.visit(e.side_points[k], e.side_data[k], j);
        e.jump_partner = fit_support::nearest_point(partner.side_points[partner_side], partner.side_count,
                                                    e.side_points[k][j].point);
        sum += e.side_data[k][j].weight * e.eval(tree);
    }
    e.jump_partner = was;
    return sum;
}

}  // namespace

void Fit::volume_integral(Evaluator& e, FitOutcome& out) const {
    reset_sums(*this, out);
    CoreMesh& mesh = *e.element.mesh;
    for (int c = 1; c <= mesh.ncells; ++c) {
        poll(e, c);
        if (!fit_support::takes_part(*this, mesh, c)) continue;
        load_cell(e, mesh, c);
        e.volume_weights();
        int region = mesh.cellreg[c];
        out.value += e.vol_integrate(fit_support::region_form(*this, region), true);
        add_derivative_sums(*this, region, out, [&](const Tree* t) { return e.vol_integrate(t, true); });
    }
}

void Fit::boundary_integral_2d(Evaluator& e, FitOutcome& out, bool with_distances) {
    reset_sums(*this, out);
    CoreMesh& mesh = *e.element.mesh;
    PartnerScope partner_scope(e);
    Evaluator& partner = partner_scope.get();
    PathScope path_scope(e, path);
    fit_support::SideSums sides;
    for (int c = 1; c <= mesh.ncells; ++c) {
        poll(e, c);
        if (!fit_support::takes_part(*this, mesh, c) || !mesh.validsides) continue;
        bool loaded = false;
        int region = mesh.cellreg[c];
        const Tree* tree = fit_support::region_form(*this, region);
        for (int k = 1; k <= 3; ++k) {
            int s = mesh.sidix(c, k);
            int id = s > 0 ? mesh.sbdid[s] : 0;
            if (id <= 0 || id > selected_boundaries.length() || !selected_boundaries.test(id)) continue;
            if (!loaded) {
                load_cell(e, mesh, c);
                e.surface_weights();
                loaded = true;
            }
            int across = mesh.nabor(c, k);
            int other = std::abs(across);
            // A side between two cells that both take part is half of each one's.
            double weight = other > 0 && fit_support::takes_part(*this, mesh, other) ? 0.5 : 1.0;
            double integral = 0;
            int partner_side = across < 0 ? facing_side(mesh, other, c) : 0;
            if (partner_side > 0) {
                load_cell(partner, mesh, other);
                partner.surface_weights();
                integral = linked_side_integral(e, partner, tree, k, partner_side);
            } else {
                integral = e.side_integrate(tree, k, true);
            }
            out.value += weight * integral;
            add_derivative_sums(*this, region, out,
                                [&](const Tree* t) { return weight * e.side_integrate(t, k, true); });
            if (with_distances) {
                int p, q;
                mesh.cell_side_vertices(p, q, c, k);
                sides.add(p, q, {weight * integral, c, k});
            }
        }
    }
    if (with_distances) fit_support::distance_table(*this, *e.element.mesh, sides, out);
}

void Fit::extremum(Evaluator& e, FitOutcome& out) const {
    if (kind == ops::timemin || kind == ops::timemax) {
        double v = e.eval_root(fit_support::region_form(*this, 0));
        bool lower = kind == ops::timemin;
        out.value = value;
        out.time = extreme_time;
        if (lower ? v < value : v > value) {
            out.value = v;
            out.time = e.time;
        }
        return;
    }
    bool lower = kind == ops::globalmin;
    double best = lower ? kNoExtreme : -kNoExtreme;
    DPoint3 spot_found{0, 0, 0};
    CoreMesh& core = *e.element.mesh;
    auto* mesh = dynamic_cast<CompMesh*>(&core);
    for (int c = 1; c <= core.ncells; ++c) {
        poll(e, c);
        if (!fit_support::takes_part(*this, core, c)) continue;
        load_cell(e, core, c);
        const Tree* tree = fit_support::region_form(*this, core.cellreg[c]);
        for (int j = 1; j <= e.element.ndof; ++j) {
            const double* coords = mesh ? mesh->dof_coefficient(j, c).coord : (*core.ubasis->nodes)[j].coord;
            e.element.locator.at_reference(coords);
            if (second) {
                double keep = e.eval_root(second);
                if (keep == 0) continue;
            }
            double v = e.eval_root(tree);
            if (lower ? v < best : v > best) {
                best = v;
                spot_found = e.element.locator.point;
            }
        }
    }
    out.value = best;
    out.spot = spot_found;
}

void Fit::evalat(Evaluator& e, FitOutcome& out) const {
    reset_sums(*this, out);
    if (!second || second->op != ops::pointval)
        tree_node_error(second ? second : expression, "Coordinate Point Expected");
    CoreMesh& mesh = *e.element.mesh;
    e.unload_cell();
    e.locator = &e.element.locator;
    DPoint3 point{0, 0, 0};
    point.x = e.eval_root(second->left);
    if (mesh.dim >= 2) point.y = e.eval_root(second->right);
    if (mesh.dim == 3) point.z = e.eval_root(second->extra);
    Finder& finder = mesh.finder();
    Finder::build_finder(finder, mesh, "validate_fits");
    int c = finder.find_cell(e.element.locator, point, true, 0, 0, kFindTolerance);
    out.cell = 0;
    if (c == 0) return;
    int cell = std::abs(c);
    load_cell(e, mesh, cell);
    e.element.locator.localize(point);
    if (c < 0 && e.element.locator.min_coordinate(mesh.dim) < kOutsideLimit) {
        std::string message =
            format_text("Evaluation point(%g,%g,%g) is outside domain", point.x, point.y, point.z);
        tree_node_error(expression, message.c_str());
    }
    out.cell = cell;
    int region = mesh.cellreg[cell];
    out.value = e.eval_root(fit_support::region_form(*this, region));
    if (has_jacobian && region <= jacobian_terms.count()) {
        const TreeVector& terms = jacobian_terms[region];
        int fields = e.solution ? e.solution->values.length() : 0;
        for (int v = 1; v <= terms.count() && v <= out.jacobian_sums.length(); ++v) {
            if (!fit_support::present(terms[v])) continue;
            DVector& sum = out.jacobian_sums[v];
            if (v > fields) {
                sum.resize(1);
                sum[1] = e.eval_root(terms[v]);
            } else {
                e.eval_ba(sum, terms[v]);
            }
        }
    }
    if (region <= coordinate_terms.count()) {
        const TreeVector& terms = coordinate_terms[region];
        for (int k = 1; k <= terms.count() && k < Fit::kCoordinateTerms; ++k)
            if (fit_support::present(terms[k])) out.coordinate_sums[k] = e.eval_root(terms[k]);
    }
}

double Fit::boundary_position(Evaluator& e, const DPoint3& point) {
    CoreMesh* mesh = e.element.mesh;
    if (!mesh || mesh->dim == 1) return 0;
    if (mesh->dim == 3) exec_error("Boundary positions of 3D domains are not available in this build.");
    if (kind == ops::bzposop) return 0;
    std::shared_ptr<const FitSideIndex> index = fit_support::side_index(*this, *mesh);
    bool along_x = kind == ops::bxposop;
    double given = along_x ? point.y : point.x;
    const FitSideIndex::Side* side = index->first_spanning(given);
    if (!side) return 0;
    const DPoint3& q = side->q;
    const DPoint3& r = side->r;
    double result = 0;
    if (along_x)
        result = q.y == r.y ? q.x : q.x + (r.x - q.x) * (given - q.y) / (r.y - q.y);
    else
        result = q.x == r.x ? q.y : q.y + (r.y - q.y) * (given - q.x) / (r.x - q.x);
    if (side->curved && warnings == 0) curved_boundary_warning(along_x ? 'X' : 'Y');
    return result;
}

void Fit::curved_boundary_warning(char letter) {
    std::string message = format_text("%cBOUNDARY may be inexact in curved cells.\nCell curvature is ignored.", letter);
    if (auto* run = static_cast<PDEData*>(owner)) run->log_line(message.c_str());
    Dialog::pause_quit("Warning", message.c_str());
    ++warnings;
}
