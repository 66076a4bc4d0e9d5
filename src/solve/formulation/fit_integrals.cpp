// The scalar records: volume and boundary integrals, the EDGE_DISTANCE table, the global
// and time extrema, VAL and the boundary positions. Each walks the cells the record's
// selection admits and evaluates the record's regional trees with the evaluator it is
// given, which brings the mesh, the solution and the time.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "geometry/mesh/local_numbering.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "run/front_end.h"
#include "run/pde_data.h"
#include "solve/formulation/cell_ranges.h"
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
constexpr int kFacesPerCell = 4;            // of a tetrahedron
constexpr int kLegsPerCell = 6;
constexpr double kFaceTolerance = -0.001;   // a boundary position's point may lie this far outside a face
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

// The sums an integral takes, each a slot of a cell's row: the value first, then each
// Jacobian and coordinate term that some region has. A cell adds its row into the sums
// of the outcome, 0 in the slots of terms its region lacks; the sums, which start at 0,
// are the same for it.
class IntegralTerms {
public:
    IntegralTerms(const Fit& fit, const FitOutcome& out) {
        for (int r = 1; fit.has_jacobian && r <= fit.jacobian_terms.count(); ++r)
            for (int v = 1; v <= fit.jacobian_terms[r].count() && v <= out.jacobian_sums.length(); ++v)
                if (fit_support::present(fit.jacobian_terms[r][v])) note(jacobian_, v);
        for (int r = 1; r <= fit.coordinate_terms.count(); ++r)
            for (int k = 1; k <= fit.coordinate_terms[r].count() && k <= Fit::kCoordinateTerms; ++k)
                if (fit_support::present(fit.coordinate_terms[r][k])) note(coordinate_, k);
    }
    size_t width() const { return 1 + jacobian_.size() + coordinate_.size(); }

    // The derivative slots of a row of the region (after the value): the integral of each
    // of its terms.
    template <class Integrate>
    void integrate_terms(const Fit& fit, int region, double* row, Integrate integrate) const {
        size_t slot = 1;
        for (int v : jacobian_) row[slot++] = integral(term(fit.jacobian_terms, region, v), integrate);
        for (int k : coordinate_) row[slot++] = integral(term(fit.coordinate_terms, region, k), integrate);
    }
    void add(const double* row, FitOutcome& out) const {
        out.value += row[0];
        size_t slot = 1;
        for (int v : jacobian_) out.jacobian_sums[v][1] += row[slot++];
        for (int k : coordinate_) out.coordinate_sums[k] += row[slot++];
    }

private:
    static void note(std::vector<int>& list, int n) {
        if (std::find(list.begin(), list.end(), n) != list.end()) return;
        list.insert(std::upper_bound(list.begin(), list.end(), n), n);
    }
    template <class Integrate>
    static double integral(const Tree* t, Integrate& integrate) { return t ? integrate(t) : 0.0; }
    // The region's term, null where it has none.
    static const Tree* term(const TreeVector2& terms, int region, int n) {
        if (region < 1 || region > terms.count() || n > terms[region].count()) return nullptr;
        const Tree* t = terms[region][n];
        return fit_support::present(t) ? t : nullptr;
    }

    std::vector<int> jacobian_, coordinate_;
};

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

// The selected sides a range of cells met, in cell order and side by side: each side's
// cell, local side and row of sums (the value and the derivative terms, weighted).
struct SideRows {
    std::vector<int> cells, sides;
    std::vector<double> values;
};

// The selected boundary sides of cell c (which takes part) into the rows, the evaluator
// loaded with the cell and its surface points at the first; partner is for the cell
// across a contact side.
void boundary_sides(const Fit& fit, Evaluator& e, Evaluator& partner, int c, const IntegralTerms& terms,
                    SideRows& rows) {
    CoreMesh& mesh = *e.element.mesh;
    bool loaded = false;
    const int region = mesh.cellreg[c];
    const Tree* tree = fit_support::region_form(fit, region);
    const size_t width = terms.width();
    for (int k = 1; k <= 3; ++k) {
        const int s = mesh.sidix(c, k);
        const int id = s > 0 ? mesh.sbdid[s] : 0;
        if (id <= 0 || id > fit.selected_boundaries.length() || !fit.selected_boundaries.test(id)) continue;
        if (!loaded) {
            load_cell(e, mesh, c);
            e.surface_weights();
            loaded = true;
        }
        const int across = mesh.nabor(c, k);
        const int other = std::abs(across);
        // A side between two cells that both take part is half of each one's.
        const double weight = other > 0 && fit_support::takes_part(fit, mesh, other) ? 0.5 : 1.0;
        double integral = 0;
        const int partner_side = across < 0 ? facing_side(mesh, other, c) : 0;
        if (partner_side > 0) {
            load_cell(partner, mesh, other);
            partner.surface_weights();
            integral = linked_side_integral(e, partner, tree, k, partner_side);
        } else {
            integral = e.side_integrate(tree, k, true);
        }
        rows.cells.push_back(c);
        rows.sides.push_back(k);
        rows.values.resize(rows.values.size() + width, 0.0);
        double* row = &rows.values[rows.values.size() - width];
        row[0] = weight * integral;
        terms.integrate_terms(fit, region, row, [&](const Tree* t) { return weight * e.side_integrate(t, k, true); });
    }
}

// The selected faces of cell c (which takes part), weighted, added into the cell's row:
// half where the cell across the face (a contact partner too) takes part as well, since
// that cell adds the other half.
void surface_sides(const Fit& fit, Evaluator& e, int c, const IntegralTerms& terms, double* row,
                   std::vector<double>& side_row) {
    CoreMesh& mesh = *e.element.mesh;
    bool loaded = false;
    const int region = mesh.cellreg[c];
    const Tree* tree = fit_support::region_form(fit, region);
    for (int k = 1; k <= kFacesPerCell; ++k) {
        const int s = mesh.sidix(c, k);
        const int id = s > 0 ? mesh.sbdid[s] : 0;
        if (id <= 0 || !fit.selected_faces.test(id)) continue;
        if (!loaded) {
            load_cell(e, mesh, c);
            e.surface_weights();
            loaded = true;
        }
        const int other = std::abs(mesh.nabor(c, k));
        const double weight = other > 0 && fit_support::takes_part(fit, mesh, other) ? 0.5 : 1.0;
        std::fill(side_row.begin(), side_row.end(), 0.0);
        side_row[0] = weight * e.side_integrate(tree, k, true);
        terms.integrate_terms(fit, region, side_row.data(),
                              [&](const Tree* t) { return weight * e.side_integrate(t, k, true); });
        for (size_t i = 0; i < side_row.size(); ++i) row[i] += side_row[i];
    }
}

// The barycentric weights of (u, v) in the triangle of the corners projected onto the
// coordinates a and b; false for a triangle seen edge-on.
bool projected_weights(const double (&corner)[3][3], int a, int b, double u, double v, double (&weights)[3]) {
    const double ax = corner[1][a] - corner[0][a], ay = corner[1][b] - corner[0][b];
    const double bx = corner[2][a] - corner[0][a], by = corner[2][b] - corner[0][b];
    const double det = ax * by - ay * bx;
    if (det == 0) return false;
    const double px = u - corner[0][a], py = v - corner[0][b];
    weights[1] = (px * by - py * bx) / det;
    weights[2] = (ax * py - ay * px) / det;
    weights[0] = 1 - weights[1] - weights[2];
    return true;
}

// A leg on a domain edge of the record's path.
bool selected_leg(const Fit& fit, const CoreMesh& mesh, int l) {
    if (mesh.legkind[l] != NodeKind::Edge) return false;
    const int e = mesh.lbdid[l];
    return e > 0 && fit.selected_boundaries.test(e);
}

}  // namespace

void Fit::volume_integral(Evaluator& e, FitOutcome& out) const {
    reset_sums(*this, out);
    CoreMesh& mesh = *e.element.mesh;
    const IntegralTerms terms(*this, out);
    const size_t width = terms.width();
    std::vector<double> per_cell(width * (static_cast<size_t>(mesh.ncells) + 1), 0.0);
    cell_ranges::run(e, mesh, mesh.ncells, "volume_integral", [&](Evaluator& w, int first, int last, int) {
        for (int c = first; c <= last; ++c) {
            poll(w, c);
            if (!fit_support::takes_part(*this, mesh, c)) continue;
            load_cell(w, mesh, c);
            w.volume_weights();
            const int region = mesh.cellreg[c];
            double* row = &per_cell[width * static_cast<size_t>(c)];
            row[0] = w.vol_integrate(fit_support::region_form(*this, region), true);
            terms.integrate_terms(*this, region, row, [&](const Tree* t) { return w.vol_integrate(t, true); });
        }
    });
    for (int c = 1; c <= mesh.ncells; ++c) terms.add(&per_cell[width * static_cast<size_t>(c)], out);
}

void Fit::boundary_integral_2d(Evaluator& e, FitOutcome& out, bool with_distances) {
    reset_sums(*this, out);
    CoreMesh& mesh = *e.element.mesh;
    const IntegralTerms terms(*this, out);
    const size_t width = terms.width();
    std::vector<SideRows> staged(static_cast<size_t>(cell_ranges::stage_count(mesh.ncells)));
    cell_ranges::run(e, mesh, mesh.ncells, "boundary_integral", [&](Evaluator& w, int first, int last, int stage) {
        PartnerScope partner_scope(w);
        PathScope path_scope(w, path);
        SideRows& rows = staged[static_cast<size_t>(stage)];
        for (int c = first; c <= last; ++c) {
            poll(w, c);
            if (fit_support::takes_part(*this, mesh, c) && mesh.validsides)
                boundary_sides(*this, w, partner_scope.get(), c, terms, rows);
        }
    });
    fit_support::SideSums sides;
    for (const SideRows& rows : staged)
        for (size_t i = 0; i < rows.cells.size(); ++i) {
            const double* row = &rows.values[width * i];
            terms.add(row, out);
            if (!with_distances) continue;
            const int c = rows.cells[i], k = rows.sides[i];
            int p, q;
            mesh.cell_side_vertices(p, q, c, k);
            sides.add(p, q, {row[0], c, k});
        }
    if (with_distances) fit_support::distance_table(*this, *e.element.mesh, sides, out);
}

void Fit::surface_integral(Evaluator& e, FitOutcome& out) const {
    reset_sums(*this, out);
    CoreMesh& mesh = *e.element.mesh;
    if (!mesh.validsides) return;
    const IntegralTerms terms(*this, out);
    const size_t width = terms.width();
    std::vector<double> per_cell(width * (static_cast<size_t>(mesh.ncells) + 1), 0.0);
    cell_ranges::run(e, mesh, mesh.ncells, "surface_integral", [&](Evaluator& w, int first, int last, int) {
        std::vector<double> side_row(width);
        for (int c = first; c <= last; ++c) {
            poll(w, c);
            if (!fit_support::takes_part(*this, mesh, c)) continue;
            double* row = &per_cell[width * static_cast<size_t>(c)];
            surface_sides(*this, w, c, terms, row, side_row);
        }
    });
    for (int c = 1; c <= mesh.ncells; ++c) terms.add(&per_cell[width * static_cast<size_t>(c)], out);
}

void Fit::boundary_integral_3d(Evaluator& e, FitOutcome& out) const {
    reset_sums(*this, out);
    CoreMesh& mesh = *e.element.mesh;
    if (!mesh.validlegs) return;
    const IntegralTerms terms(*this, out);
    std::vector<double> row(terms.width());
    std::vector<bool> done(static_cast<size_t>(mesh.nlegs) + 1, false);
    PathScope path_scope(e, path);
    for (int c = 1; c <= mesh.ncells; ++c) {
        poll(e, c);
        if (!fit_support::takes_part(*this, mesh, c)) continue;
        bool loaded = false;
        const int region = mesh.cellreg[c];
        for (int k = 1; k <= kLegsPerCell; ++k) {
            const int l = mesh.legix(c, k);
            if (l <= 0 || done[static_cast<size_t>(l)] || !selected_leg(*this, mesh, l)) continue;
            if (!loaded) {
                load_cell(e, mesh, c);
                loaded = true;
            }
            // Each leg counts once, whole, from the first cell that reaches it: an
            // edge shared by several selected bricks is still one length of path.
            e.leg_weights(k);
            row[0] = e.leg_integrate(fit_support::region_form(*this, region), k, true);
            terms.integrate_terms(*this, region, row.data(), [&](const Tree* t) { return e.leg_integrate(t, k, true); });
            terms.add(row.data(), out);
            done[static_cast<size_t>(l)] = true;
        }
    }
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
    const bool lower = kind == ops::globalmin;
    CoreMesh& core = *e.element.mesh;
    auto* mesh = dynamic_cast<CompMesh*>(&core);
    // The extreme of each range, the first of equal values keeping its place; the ranges'
    // extremes taken in cell order the same way give the first extreme of the mesh.
    struct Extreme {
        double value;
        DPoint3 spot{0, 0, 0};
    };
    std::vector<Extreme> staged(static_cast<size_t>(cell_ranges::stage_count(core.ncells)),
                                Extreme{lower ? kNoExtreme : -kNoExtreme});
    auto better = [lower](double v, double best) { return lower ? v < best : v > best; };
    cell_ranges::run(e, core, core.ncells, "extremum", [&](Evaluator& w, int first, int last, int stage) {
        Extreme& found = staged[static_cast<size_t>(stage)];
        for (int c = first; c <= last; ++c) {
            poll(w, c);
            if (!fit_support::takes_part(*this, core, c)) continue;
            load_cell(w, core, c);
            const Tree* tree = fit_support::region_form(*this, core.cellreg[c]);
            for (int j = 1; j <= w.element.ndof; ++j) {
                const double* coords = mesh ? mesh->dof_coefficient(j, c).coord : (*core.ubasis->nodes)[j].coord;
                w.element.locator.at_reference(coords);
                if (second && w.eval_root(second) == 0) continue;
                const double v = w.eval_root(tree);
                if (better(v, found.value)) found = {v, w.element.locator.point};
            }
        }
    });
    Extreme best = staged.front();
    for (const Extreme& found : staged)
        if (better(found.value, best.value)) best = found;
    out.value = best.value;
    out.spot = best.spot;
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
    if (mesh->dim == 3) return face_position(e, point);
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

// The third coordinate of the first selected face whose projection onto the plane of
// the two given coordinates holds the point, interpolated linearly over its corners.
double Fit::face_position(Evaluator& e, const DPoint3& point) {
    CoreMesh& mesh = *e.element.mesh;
    const int axis = kind == ops::bxposop ? 0 : kind == ops::byposop ? 1 : 2;
    const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
    const double p[3] = {point.x, point.y, point.z};
    for (int c = 1; c <= mesh.ncells; ++c) {
        poll(e, c);
        if (!fit_support::takes_part(*this, mesh, c) || !mesh.validsides) continue;
        for (int k = 1; k <= kFacesPerCell; ++k) {
            const int s = mesh.sidix(c, k);
            const int id = s > 0 ? mesh.sbdid[s] : 0;
            if (id <= 0 || !selected_faces.test(id)) continue;
            double corner[3][3];
            for (int v = 0; v < 3; ++v) {
                const DPoint3& q = mesh.pos[mesh.nodix(c, ln::kTetFace[k][v])];
                corner[v][0] = q.x, corner[v][1] = q.y, corner[v][2] = q.z;
            }
            double weights[3];
            if (!projected_weights(corner, a, b, p[a], p[b], weights)) continue;
            if (std::min({weights[0], weights[1], weights[2]}) <= kFaceTolerance) continue;
            const double result = weights[0] * corner[0][axis] + weights[1] * corner[1][axis] + weights[2] * corner[2][axis];
            if ((mesh.sideflags[s] & SideFlag::WARPED) && warnings == 0) curved_boundary_warning(static_cast<char>('X' + axis));
            return result;
        }
    }
    return 0;
}

void Fit::curved_boundary_warning(char letter) {
    std::string message = format_text("%cBOUNDARY may be inexact in curved cells.\nCell curvature is ignored.", letter);
    if (auto* run = static_cast<PDEData*>(owner)) run->log_line(message.c_str());
    Dialog::pause_quit("Warning", message.c_str());
    ++warnings;
}
