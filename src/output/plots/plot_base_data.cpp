// PlotBase: plot data on a plot mesh. Each plot node is evaluated once, in the
// computational cell its plot cell was cut from, at its REFPOS pulled a little towards
// the cell's vertices so that the value is taken inside that cell: duplicated interface
// nodes keep their own side's value. Also the lattice mesh of a matrix plot and the
// axis labels.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/containers/complex_number.h"
#include "baselib/containers/dense_matrix.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_vector.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/array_values.h"
#include "solve/formulation/cell_ranges.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kCheckInterval = 4096;
constexpr double kCentroidPull = 0.001;        // weight of each vertex in the sample point
// The empty data range, held in single precision.
const double kNoData = static_cast<double>(1e37f);

void load_cell(Evaluator& e, CoreMesh& mesh, int c) {
    mesh.load_element(e.element, c);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
}

const Tree* region_form(const TreeVector& forms, int region) {
    if (forms.count() == 0) return nullptr;
    return forms[std::clamp(region, 1, forms.count())];
}

// The extremes: the maximum first, then the minimum; of equal values the first keeps
// its place.
void note_extremes(PlotRange& range, double value, const DPoint3& at) {
    if (value > range.data_max) {
        range.data_max = value;
        range.max_at = {at.x, at.y};
    }
    if (value < range.data_min) {
        range.data_min = value;
        range.min_at = {at.x, at.y};
    }
}

// An evaluation failure inside a data loop: logged with the trees being evaluated, then
// raised again at the formula.
[[noreturn]] void report_data_error(const RTException& x, Evaluator& e, int16_t thread, const char* heading) {
    const char* message = x.message() ? x.message() : "";
    const Tree* root = e.error_root ? e.error_root : e.current_node;
    if (FILE* file = find_thread_context(thread)->error_file) {
        std::fprintf(file, heading, message);
        if (root) Tree::print_tree(root, file, "");
        if (e.error_root && e.current_node && e.current_node != e.error_root)
            Tree::print_tree(e.current_node, file, "IN CONTEXT");
    }
    if (root) tree_parse_error(root, message);
    throw x;
}

// Per plot cell, the corners (bit k for corner k) whose node no earlier cell has, in the
// order the cells are taken: the cell where each node's value is evaluated. Only the
// cells taken count.
template <class Taken>
std::vector<uint8_t> first_met_corners(const PlotMesh& plot, int corners, Taken taken) {
    std::vector<uint8_t> firsts(static_cast<size_t>(plot.ncells) + 1, 0);
    std::vector<bool> met(static_cast<size_t>(plot.nnodes) + 1, false);
    for (int i = 1; i <= plot.ncells; ++i) {
        if (!taken(i)) continue;
        for (int k = 1; k <= corners; ++k) {
            const size_t n = static_cast<size_t>(plot.nodix(i, k));
            if (met[n]) continue;
            met[n] = true;
            firsts[static_cast<size_t>(i)] |= static_cast<uint8_t>(1u << k);
        }
    }
    return firsts;
}

}  // namespace

bool PlotBase::build_contour_data(DVector& data, PlotRange& range, const TreeVector& forms, Evaluator& e,
                                  bool with_weights, bool keep_range) {
    TRACE_OWNED("PlotBase::build_contour_data", thread);
    thread = static_cast<int16_t>(current_thread_index(-1));
    if (!keep_range) {
        range.data_min = kNoData;
        range.data_max = -kNoData;
    }
    if (matrixgrid) {
        DMatrix matrix;
        Matrices::eval_matrix(e, matrix, forms.count() > 0 ? forms[1] : nullptr);
        const int m = matrix.rows(), n = matrix.columns();
        data.resize(m * n, m * n);
        if (m < 2 || n < 2) return false;
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= n; ++j) {
                const double v = matrix(i, j);
                data[(i - 1) * n + j] = v;
                range.data_min = std::min(range.data_min, v);
                range.data_max = std::max(range.data_max, v);
            }
        build_matrixgrid(*pdelink->comp_mesh, m, n, e);
        return true;
    }
    PlotMesh& plot = *pmesh;
    CoreMesh& mesh = refmesh ? static_cast<CoreMesh&>(*refmesh) : static_cast<CoreMesh&>(*pdelink->comp_mesh);
    data.resize(plot.nnodes, plot.nnodes);
    const bool surface_weights = with_weights && onsurface > 0;
    if (with_weights) {
        surfweight.resize(plot.nnodes, plot.nnodes);
        surfweight.fill(1);
    }
    const int corners = plot.xbasis->ndof;
    // A row cleared by deletion has no nodes.
    const std::vector<uint8_t> firsts =
        first_met_corners(plot, corners, [&](int i) { return plot.REFCELL[i] != 0 && plot.nodix(i, 1) > 0; });
    // The nodes' values on the job's workers, each node in the first cell that has it.
    cell_ranges::run(e, mesh, plot.ncells, "contour data", [&](Evaluator& w, int first, int last, int) {
        try {
            for (int i = first; i <= last; ++i) {
                if (pdelink && i % kCheckInterval == 0) pdelink->checkpoint();
                const int c = plot.REFCELL[i];
                if (c == 0) exec_error("Invalid Plot Cell Map");
                if (plot.nodix(i, 1) <= 0) continue;   // a row cleared by deletion
                const Tree* form = region_form(forms, mesh.cellreg[c]);
                if (form && form->valclass != vclass::Scalar) tree_parse_error(form, "Invalid Plot Data");
                const unsigned corners_met = firsts[static_cast<size_t>(i)];
                if (corners_met == 0) continue;
                load_cell(w, mesh, c);
                DPoint3 pull;
                for (int k = 1; k <= corners; ++k) {
                    const DPoint3& r = plot.REFPOS[plot.nodix(i, k)];
                    pull = {pull.x + r.x, pull.y + r.y, pull.z + r.z};
                }
                const double scale = 1 + kCentroidPull * corners;
                for (int k = 1; k <= corners; ++k) {
                    if (!(corners_met & (1u << k))) continue;
                    const int n = plot.nodix(i, k);
                    const DPoint3& r = plot.REFPOS[n];
                    w.element.locator.localize({(r.x + kCentroidPull * pull.x) / scale,
                                                (r.y + kCentroidPull * pull.y) / scale,
                                                (r.z + kCentroidPull * pull.z) / scale});
                    if (oncutplane) w.element.locator.set_normal(cutplane.N);
                    data[n] = w.eval_root(form);
                    if (surface_weights) surfweight[n] = surface_weight(mesh, c);
                }
            }
        } catch (const RTException& x) {
            report_data_error(x, w, thread, "BUILD_CONTOUR_DATA: %s\nEVALUATING");
        }
    });
    // The extremes in the order the nodes were met.
    for (int i = 1; i <= plot.ncells; ++i)
        for (int k = 1; k <= corners; ++k)
            if (firsts[static_cast<size_t>(i)] & (1u << k)) {
                const int n = plot.nodix(i, k);
                note_extremes(range, data[n], plot.pos[n]);
            }
    return true;
}

void PlotBase::build_matrixgrid(CompMesh& mesh, int m, int n, Evaluator& e) {
    TRACE_OWNED("PlotBase::build_matrixgrid", thread);
    refmesh = &mesh;
    pmesh = make_stage<PlotMesh>(mesh.context, 2, mesh.domain);
    PlotMesh& plot = *pmesh;
    plot.thread = thread;
    auto lay = [&](DVector& values, const Tree* tree, int count, BString& label, const char* fixed) {
        if (tree) {
            arrays::eval_array(e, values, tree);
            return;
        }
        values.resize(count, count);
        for (int i = 1; i <= count; ++i) values[i] = i;
        label.assign_text(fixed, 0);
    };
    lay(gridxvals, xtree, m, axlabel, "Index 1");
    lay(gridyvals, ytree, n, aylabel, "Index 2");
    // The lattice must carry the matrix's values one to one.
    if (gridxvals.length() != m)
        place.parse_error(format_text("VS array of %d values against a matrix of %d rows", gridxvals.length(), m).c_str());
    if (gridyvals.length() != n)
        place.parse_error(
            format_text("VS array of %d values against a matrix of %d columns", gridyvals.length(), n).c_str());
    const int M = gridxvals.length(), N = gridyvals.length();
    zoombox.x0 = *std::min_element(&gridxvals[1], &gridxvals[1] + M);
    zoombox.x1 = *std::max_element(&gridxvals[1], &gridxvals[1] + M);
    zoombox.y0 = *std::min_element(&gridyvals[1], &gridyvals[1] + N);
    zoombox.y1 = *std::max_element(&gridyvals[1], &gridyvals[1] + N);
    zoombox.z0 = zoombox.z1 = 0;
    plot.more_nodes(0, M * N);
    plot.more_cells(0, 2 * (M - 1) * (N - 1));
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) {
            const int f = plot.new_node({gridxvals[i], gridyvals[j], 0}, 0);
            if (i < 2) continue;
            if (j > 1) add_lattice_cell(plot, f - 1, f, f - N);
            if (j < N) add_lattice_cell(plot, f - N, f, f - N + 1);
        }
    for (int v = 1; v <= plot.nnodes; ++v) plot.naborize2(v);
}

void PlotBase::add_lattice_cell(PlotMesh& plot, int a, int b, int c) {
    const int cell = plot.new_cell(1);
    plot.set_cell_nodes3(cell, a, b, c);
    plot.new_nodecells(a, {cell});
    plot.new_nodecells(b, {cell});
    plot.new_nodecells(c, {cell});
}

bool PlotBase::build_vector_data(CompMesh& mesh, DPoint2Vector& data, PlotRange& range, const TreeVector& forms,
                                 Evaluator& e) {
    TRACE_OWNED("PlotBase::build_vector_data", thread);
    thread = static_cast<int16_t>(current_thread_index(-1));
    range.data_min = kNoData;
    range.data_max = -kNoData;
    PlotMesh& plot = *pmesh;
    data.resize(plot.nnodes, plot.nnodes);
    const int corners = plot.dim + 1;
    const std::vector<uint8_t> firsts =
        first_met_corners(plot, corners, [&](int i) { return (plot.cellflags[i] & CellFlag::LIVE) != 0; });
    // The nodes' values on the job's workers, each node in the first cell that has it; a
    // node whose form keeps the last value takes it below, in the order the nodes are met.
    std::vector<uint8_t> keeps(static_cast<size_t>(plot.nnodes) + 1, 0);
    cell_ranges::run(e, mesh, plot.ncells, "vector data", [&](Evaluator& w, int first, int last, int) {
        try {
            for (int i = first; i <= last; ++i) {
                if (pdelink && i % kCheckInterval == 0) pdelink->checkpoint();
                const unsigned corners_met = firsts[static_cast<size_t>(i)];
                if (corners_met == 0) continue;
                load_cell(w, mesh, plot.REFCELL[i]);
                const Tree* form = region_form(forms, w.element.region);
                const bool keep = !form || (form->op != ops::nullvector && form->op != ops::vector &&
                                            form->op != ops::complexval);
                for (int k = 1; k <= corners; ++k) {
                    if (!(corners_met & (1u << k))) continue;
                    const int n = plot.nodix(i, k);
                    keeps[static_cast<size_t>(n)] = keep;
                    if (keep) continue;
                    w.element.locator.localize(plot.REFPOS[n]);
                    if (oncutplane) w.element.locator.set_normal(cutplane.N);
                    // A vector of three components lies in space: the arrow is its
                    // projection into the plot plane.
                    if (oncutplane && mesh.dim == 3 && form->op == ops::vector && form->extra) {
                        for (const Tree* part : {form->left, form->right, form->extra})
                            if (part && part->valclass != vclass::Scalar)
                                tree_parse_error(form, "Vector components must be scalar");
                        DPoint3 v;
                        w.eval_vec_root(v, form);
                        project(data[n], v);
                    } else {
                        data[n] = vector_value(form, w, DPoint2{});
                    }
                }
            }
        } catch (const RTException& x) {
            report_data_error(x, w, thread, "BUILD_VECTOR_DATA: %s\nEVALUATING");
        }
    });
    DPoint2 value;
    for (int i = 1; i <= plot.ncells; ++i)
        for (int k = 1; k <= corners; ++k) {
            if (!(firsts[static_cast<size_t>(i)] & (1u << k))) continue;
            const int n = plot.nodix(i, k);
            if (keeps[static_cast<size_t>(n)]) data[n] = value;
            value = data[n];
            note_extremes(range, std::hypot(value.x, value.y), plot.pos[n]);
        }
    return true;
}

// The area of a piece of the surface over its plan area, from the normal of the last
// face of cell c on the surface; 1e6 for a face standing nearly upright.
double PlotBase::surface_weight(const CoreMesh& mesh, int c) const {
    static constexpr int kFace[5][3] = {{0, 0, 0}, {2, 4, 3}, {1, 3, 4}, {1, 4, 2}, {1, 2, 3}};
    int face = 0;
    for (int k = 1; k <= 4; ++k) {
        const int s = mesh.validsides ? mesh.sidix(c, k) : 0;
        if (s > 0 && plotfaces.find(mesh.sbdid[s]) > 0) face = k;
    }
    if (face == 0) fatal_error("Bad Evaluation Side");
    const DPoint3& a = mesh.pos[mesh.nodix(c, kFace[face][0])];
    const DPoint3& b = mesh.pos[mesh.nodix(c, kFace[face][1])];
    const DPoint3& d = mesh.pos[mesh.nodix(c, kFace[face][2])];
    const DPoint3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{d.x - a.x, d.y - a.y, d.z - a.z};
    const DPoint3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const double length2 = n.x * n.x + n.y * n.y + n.z * n.z;
    if (n.z * n.z <= 1e-6 * length2) return 1e6;
    return std::sqrt(length2 / (n.z * n.z));
}

// The vector form at the located point; a form of another operator keeps the last value.
DPoint2 PlotBase::vector_value(const Tree* form, Evaluator& e, DPoint2 last) {
    if (!form) return last;
    if (form->op == ops::nullvector) return {0, 0};
    if (form->op != ops::vector && form->op != ops::complexval) return last;
    if ((form->left && form->left->valclass != vclass::Scalar) || (form->right && form->right->valclass != vclass::Scalar))
        tree_parse_error(form, "Vector components must be scalar");
    if (form->op == ops::vector) {
        DPoint3 v;
        e.eval_vec_root(v, form);
        return {v.x, v.y};
    }
    DComplex z;
    e.eval_complex_root(z, form);
    return {z.re, z.im};
}

void PlotBase::fix_labels() {
    TRACE_OWNED("PlotBase::fix_labels", thread);
    if (fromto || onloop > 0 || !pdelink) return;
    const int dimension = pdelink->parse_link ? pdelink->parse_link->coordinate_dimension() : 2;
    const BStringVector& names = pdelink->coordinate_names;
    if (dimension != 2 && oncutplane) {
        auto combine = [&](BString& label, int first) {
            std::string text;
            for (int k = 0; k < 3; ++k) {
                const double c = pmatrix[first + k];
                if (std::fabs(c) <= 1e-5) continue;
                if (!text.empty()) text += "+";
                if (std::fabs(c - 1) > 1e-5) {
                    BString number;
                    format_number_alt(number, c);
                    text += std::string(number.c_str()) + "*";
                }
                text += names[k + 1].c_str();
            }
            label.assign_text(text.c_str(), 0);
        };
        combine(axlabel, 1);
        combine(aylabel, 4);
        return;
    }
    axlabel.assign(names[1]);
    aylabel.assign(names[2]);
}
