// PlotMesh: construction, the entity operations that keep the reference arrays in step,
// the split hooks, the element loader, the reports, trimming, material replication and
// the integral of nodal values.
#include "output/plots/plot_mesh.h"

#include <algorithm>
#include <cmath>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

// Resizes only when the length differs or the capacity falls short, so it can run after each new
// cell or node at little cost.
template <class Vector>
void fit(Vector& v, const char* name, int count, int capacity) {
    v.set_name(name);
    if (v.length() != count || v.capacity() < capacity) v.resize(count, capacity);
}

}  // namespace

PlotMesh::PlotMesh(const std::unique_ptr<PDEData>* run_context, int dimension, Domain* plot_domain)
    : CoreMesh(run_context) {
    REFPOS.set_name("REFPOS");
    REFCELL.set_name("REFCELL");
    refside.set_name("refside");
    runmark.set_name("runmark");
    KMAP.set_name("KMAP");
    RMAP.set_name("RMAP");
    domain = plot_domain;
    // A mesh can be built without a run; debug_level then keeps the value it had.
    if (PDEData* r = run()) debug_level = static_cast<uint8_t>(r->getdbflag("PLOTMESH"));
    coremesh_debug = debug_level;
    select_basis(dimension, 1, 1);
    mesh_kind = kMeshKind;
}

PlotMesh::~PlotMesh() = default;

// ---- reference arrays ----

void PlotMesh::size_reference_cells(int count, int capacity) {
    fit(REFCELL, "REFCELL", count, capacity);
    fit(refside, "refside", count, capacity);
}

void PlotMesh::size_reference_nodes(int count, int capacity) {
    fit(REFPOS, "REFPOS", count, capacity);
    // KMAP and RMAP are kept in step just while DOKMAP is set. The node operations below test the
    // same flag before they touch a row, since without it the rows may not exist.
    if (!DOKMAP) return;
    fit(KMAP, "KMAP", count, capacity);
    fit(RMAP, "RMAP", count, capacity);
}

void PlotMesh::more_cells(int n, int reserve) {
    CoreMesh::more_cells(n, reserve);
    // The base call comes first because ncells and maxcells, which size the arrays here, are its
    // results.
    size_reference_cells(ncells, maxcells);
}

void PlotMesh::more_nodes(int n, int reserve) {
    CoreMesh::more_nodes(n, reserve);
    size_reference_nodes(nnodes, maxnodes);
}

int PlotMesh::new_cell(int region) {
    int c = CoreMesh::new_cell(region);
    // The row must exist before it is written. The reference stays 0 until a split or a copy
    // carries one over.
    size_reference_cells(ncells, maxcells);
    REFCELL[c] = 0;
    refside[c] = 0;
    return c;
}

int PlotMesh::new_node(const DPoint3& where, int bdid) {
    int n = CoreMesh::new_node(where, bdid);
    size_reference_nodes(nnodes, maxnodes);
    // The reference starts as the creation point; a later change of pos alone leaves it as it is.
    REFPOS[n] = where;
    if (DOKMAP) KMAP[n] = RMAP[n] = 0;
    return n;
}

void PlotMesh::copy_cell(int dst, int src) {
    CoreMesh::copy_cell(dst, src);
    carry_reference(dst, src);
}

void PlotMesh::copy_node(int dst, int src) {
    CoreMesh::copy_node(dst, src);
    REFPOS[dst] = REFPOS[src];
    if (!DOKMAP) return;
    KMAP[dst] = KMAP[src];
    RMAP[dst] = RMAP[src];
}

void PlotMesh::carry_reference(int to, int from) {
    REFCELL[to] = REFCELL[from];
    refside[to] = refside[from];
}

bool PlotMesh::cell_compress(int options) {
    TRACE_OWNED("PlotMesh::cell_compress", thread);
    bool moved = CoreMesh::cell_compress(options);
    // The rows are cut to the new count only after the base has finished moving cells.
    size_reference_cells(ncells, maxcells);
    return moved;
}

bool PlotMesh::node_compress(int options) {
    TRACE_OWNED("PlotMesh::node_compress", thread);
    bool moved = CoreMesh::node_compress(options);
    size_reference_nodes(nnodes, maxnodes);
    return moved;
}

// ---- split hooks ----

void PlotMesh::fix_split1(int a, int b) {
    // Both halves refer to the same reference cell and side, and a's second vertex takes its
    // present position as its reference.
    carry_reference(b, a);
    int n = nodix(a, 2);
    REFPOS[n] = pos[n];
}

// K inherits from J when both exist; no reference position is set in this hook.
void PlotMesh::fix_split3(int J, const int*, const int*, int, int K, int, int) {
    if (J > 0 && K > 0) carry_reference(K, J);
}

double PlotMesh::fix_split2(int a, const int* ra, int d, const int* /*rd*/, int e, int b) {
    carry_reference(b, a);
    // The second pair is optional: when d or e is not positive, there is nothing to carry.
    if (d > 0 && e > 0) carry_reference(e, d);
    // The new node is a's vertex at the split side's end (split_cell2 put it there).
    int n = nodix(a, ra[3]);
    REFPOS[n] = pos[n];
    return 0;
}

void PlotMesh::after_cell_splits(const LVector2& children) {
    for (int p = 1; p <= children.length(); ++p) {
        const LVector& row = children[p];
        for (int k = 1; k <= row.length(); ++k) {
            int child = row[k];
            if (child <= 0) continue;
            // A child inherits p's reference, not the number p itself. If p refers to cell 7, its
            // children refer to 7 too, so repeated splits still lead back to the same reference
            // cell.
            carry_reference(child, p);
            for (int v = 1; v <= dim + 1; ++v) {
                int n = nodix(child, v);
                // This resets each vertex the child has, not just the new ones, so the reference
                // positions around a split cell become the present ones.
                if (n > 0) REFPOS[n] = pos[n];
            }
        }
    }
}

// ---- elements and the run ----

void PlotMesh::load_element(Element& element, int c) {
    // An element set up for another basis is attached to this mesh before the base fills it.
    if (element.ubasis != ubasis) element.attach(*this);
    CoreMesh::load_element(element, c);
    if (c <= 0) return;
    // A plot mesh has no coefficients: the value of a cell node sits at the node's number.
    int n = std::min(element.ecofix.length(), element.enodix.length());
    for (int k = 1; k <= n; ++k) element.ecofix[k] = element.enodix[k];
    element.clear_sources();
}

void PlotMesh::pause_quit(const char* message, int code) {
    if (PDEData* r = run()) r->pause_quit(message, code != 0);
}

// The nodes 's ids must agree and neither node may be interior: ids 3 and 3 give 3, while 3 and 4
// give 0.
int PlotMesh::shared_boundary(int a, int b) const {
    if (nodekind[a] == NodeKind::Interior || nodekind[b] == NodeKind::Interior) return 0;
    return nbdid[a] == nbdid[b] ? nbdid[a] : 0;
}

int PlotMesh::shared_boundary3(int a, int b, int c) const {
    if (nodekind[a] == NodeKind::Interior || nodekind[b] == NodeKind::Interior) return 0;
    return nbdid[a] == nbdid[b] && nbdid[b] == nbdid[c] ? nbdid[a] : 0;
}

// ---- reports ----

void PlotMesh::mesh_summary(FILE* file, const char* title) {
    CoreMesh::mesh_summary(file, title);
    std::fprintf(file, "REFPOS[%d] REFCELL[%d] DOKMAP=%d KMAP[%d] RMAP[%d]\n", REFPOS.length(), REFCELL.length(),
                 DOKMAP, KMAP.length(), RMAP.length());
}

// The header call returns 9, the width of its text; a row returns 0. Reference cell 12 with side 3
// prints as 12.3, and a cell beyond the arrays prints as 0.0.
int PlotMesh::print_cell_extra(FILE* file, int c, bool header) {
    if (header) {
        std::fprintf(file, "| RefC.S ");
        return 9;
    }
    int cell = c <= REFCELL.length() ? REFCELL[c] : 0;
    int side = c <= refside.length() ? refside[c] : 0;
    std::fprintf(file, " | %3d.%1d", cell, side);
    return 0;
}

int PlotMesh::print_node_extra(FILE* file, int n, bool header) {
    if (header) {
        std::fprintf(file, "|   Ref Pos  %*s", coordinate_count * 11 - 11, " ");
        // Eleven columns for each coordinate and two more for the bar: three coordinates give 35,
        // the same as 13 + 11 + 11 in a row.
        return coordinate_count * 11 + 2;
    }
    if (n > REFPOS.length()) return 0;
    BString number;
    const DPoint3& p = REFPOS[n];
    format_number_default(number, p.x);
    std::fprintf(file, "| %10s ", number.c_str());
    int columns = 13;
    if (coordinate_count >= 2) {
        format_number_default(number, p.y);
        std::fprintf(file, "%10s ", number.c_str());
        columns += 11;
    }
    if (coordinate_count >= 3) {
        format_number_default(number, p.z);
        std::fprintf(file, "%10s ", number.c_str());
        columns += 11;
    }
    return columns;
}

// Writes to the calling thread's error file and does nothing without one. It reads three nodes of
// the cell, so the cell needs at least that many.
void PlotMesh::report_push(int cell, const DPoint3& point, int number, const double values[3]) {
    FILE* file = find_thread_context(-1)->error_file;
    if (!file) return;
    std::fprintf(file, "Push point %d (%g,%g)\n", number, point.x, point.y);
    print_cell(file, cell, -1);
    for (int k = 1; k <= 3; ++k) print_node_ref(file, nodix(cell, k));
    std::fprintf(file, "U=%g,%g,%g\n", values[0], values[1], values[2]);
}

void dump_points(FILE* file, const char* title, const DPoint2Vector& points) {
    std::fprintf(file, "\n        %s\n", title);
    BString x, y;
    for (int i = 1; i <= points.length(); ++i) {
        format_number(x, 12, false, false, points[i].x);
        format_number(y, 12, false, false, points[i].y);
        std::fprintf(file, "%s  %s\n", x.c_str(), y.c_str());
    }
}

// ---- trimming ----

void PlotMesh::trimbox(const DRect2& box) {
    TRACE_OWNED("PlotMesh::trimbox", thread);
    // The test below knows three corners joined by straight sides, so a mesh whose basis has more
    // than three functions is left whole.
    if (xbasis->ndof > 3) return;
    const int count = ncells;
    for (int c = 1; c <= count; ++c) {
        if (!(cellflags[c] & CellFlag::LIVE)) continue;
        DPoint2 corner[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const DPoint3& p = pos[nodix(c, k + 1)];
            corner[k] = {p.x, p.y};
            inside = inside && box.contains(p);
        }
        if (inside) continue;
        bool touches = false;
        for (int k = 0; k < 3 && !touches; ++k) {
            DPoint2 out0, out1;
            // A result of 4 counts as a side that misses the box. One side that meets it keeps the
            // whole cell; nothing is cut at the box edge, so the trimmed mesh can reach beyond it.
            touches = box.clip_segment(out0, out1, corner[k], corner[(k + 1) % 3]) != 4;
        }
        if (!touches) expunge(c);
    }
}

// ---- material replication ----

void PlotMesh::replicate2(const CoreMesh* source) {
    TRACE_OWNED("PlotMesh::replicate2", thread);
    // source serves only as a condition here: without it, or without its domain, no node is split.
    if (!source || !source->domain) return;
    LVector materials;
    for (int c = 1; c <= ncells; ++c)
        if ((cellflags[c] & CellFlag::LIVE) && materials.find(cellmat[c]) == 0) materials.push(cellmat[c]);
    if (materials.length() < 2) return;
    LVector copies;
    copies.set_name("copies");
    // The count is fixed before the loop because splitting appends nodes, and the copies must not
    // be visited in turn.
    const int count = nnodes;
    for (int n = 1; n <= count; ++n)
        if (nodeflags[n] & NodeFlag::LIVE) split_node_by_material(n, copies);
    // This waits until all nodes are split. Whether two cells still share an edge depends on both
    // of its ends, and the second end may be split much later than the first.
    for (int i = 1; i <= copies.length(); ++i) negate_interface_links(copies[i]);
}

// The cells of node n around its ring that are not of the first cell's material move to
// new copies of n, one copy per run of equal material.
void PlotMesh::split_node_by_material(int n, LVector& copies) {
    int end_link = 0;
    if (order_node_cells(n, end_link) == 1) check_node_ring(n, cellmat);
    LVector cells;
    // The loop walks this separate list, so taking cells away from n below does not disturb it.
    get_nodecells(cells, n);
    if (cells.length() < 2) return;
    // The first cell's material keeps n. For a ring of materials 1, 1, 2, 2, 3, the third and
    // fourth cells move to one copy and the fifth to another.
    const int m0 = cellmat[cells[1]];
    int copy = 0;
    int previous = m0;
    for (int k = 2; k <= cells.length(); ++k) {
        int c = cells[k];
        if (cellmat[c] == m0) continue;
        if (cellmat[c] != previous || copy == 0) {
            copy = new_node(pos[n], nbdid[n]);
            nodekind[copy] = nodekind[n];
            // new_node has set the reference to the current position; the copy needs n's own
            // reference, which differs once the mesh has moved.
            REFPOS[copy] = REFPOS[n];
            copies.push(copy);
        }
        previous = cellmat[c];
        // These three calls belong together: they keep the cell lists of both nodes in agreement
        // with the vertices of c.
        new_nodecell(copy, c);
        remove_nodecell(n, c);
        replace_cell_node(c, n, copy);
    }
}

// Links from the cells of a node copy to cells that do not share the edge any more
// become negative on both sides: those cells lie across the material interface.
void PlotMesh::negate_interface_links(int copy) {
    LVector cells;
    get_nodecells(cells, copy);
    for (int i = 1; i <= cells.length(); ++i) {
        int c = cells[i];
        int slot = node_slot(c, copy);
        for (int k = 1; k <= 3; ++k) {
            if (k == slot) continue;   // the side opposite the copy does not touch it
            int d = nabor(c, k);
            // Zero or less means no neighbour to treat, or a link already negated from the other
            // side or from another copy.
            if (d <= 0) continue;
            int p = 0, q = 0;
            cell_side_vertices(p, q, c, k);
            // A neighbour that still has both ends of the side lies in the same part. Otherwise
            // the link is turned round: if cells 5 and 8 were neighbours, 5 now holds -8 and 8
            // holds -5, so the partner's number can still be read.
            if (node_slot(d, p) > 0 && node_slot(d, q) > 0) continue;
            nabor(c, k) = -d;
            int back = nabor_slot(d, c);
            if (back > 0) nabor(d, back) = -c;
        }
    }
}

// ---- integral ----

double PlotMesh::integrate_nodal(const DVector& values, const DVector& weights) const {
    const bool weighted = weights.length() > 0;
    // The weight is interpolated at the same sample point as the values; an empty weight vector
    // counts as 1 everywhere.
    auto weight_at = [&](const double* lambda, const int* nodes, int count) {
        if (!weighted) return 1.0;
        double w = 0;
        for (int k = 0; k < count; ++k) w += lambda[k] * weights[nodes[k]];
        return w;
    };
    double total = 0;
    if (dim == 1) {
        // The two-point Gauss rule is exact up to degree three, which covers the product of two
        // linear interpolants. For length 2 and end values 1 and 3, the samples add up to 4, and 2
        // * 0.5 * 4 gives 4.
        static constexpr double kGauss[2][2] = {{0.21132486540518713, 0.7886751345948129},
                                                {0.7886751345948129, 0.21132486540518713}};
        for (int c = 1; c <= ncells; ++c) {
            const int nodes[2] = {nodix(c, 1), nodix(c, 2)};
            if (nodes[0] <= 0 || nodes[1] <= 0) continue;   // a row cleared by deletion
            // Lengths and areas come from the reference positions, so a displaced mesh is
            // integrated over its reference shape.
            const DPoint3& a = REFPOS[nodes[0]];
            const DPoint3& b = REFPOS[nodes[1]];
            double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
            double sum = 0;
            for (const auto& lambda : kGauss)
                sum += (lambda[0] * values[nodes[0]] + lambda[1] * values[nodes[1]]) * weight_at(lambda, nodes, 2);
            total += length * 0.5 * sum;
        }
        return total;
    }
    if (dim == 2) {
        // Three interior points of equal weight are exact for quadratics, so for value times
        // weight as well. With area 0.5 and vertex values 0, 0 and 3, the samples are 2, 0.5 and
        // 0.5, and 0.5 * 3 / 3 gives 0.5.
        static constexpr double kSamples[3][3] = {
            {1.0 / 6, 1.0 / 6, 2.0 / 3}, {2.0 / 3, 1.0 / 6, 1.0 / 6}, {1.0 / 6, 2.0 / 3, 1.0 / 6}};
        for (int c = 1; c <= ncells; ++c) {
            const int nodes[3] = {nodix(c, 1), nodix(c, 2), nodix(c, 3)};
            if (nodes[0] <= 0 || nodes[1] <= 0 || nodes[2] <= 0) continue;
            double area = REFPOS[nodes[0]].triangle_area_3d(REFPOS[nodes[1]], REFPOS[nodes[2]]);
            double sum = 0;
            for (const auto& lambda : kSamples) {
                double v = lambda[0] * values[nodes[0]] + lambda[1] * values[nodes[1]] + lambda[2] * values[nodes[2]];
                sum += v * weight_at(lambda, nodes, 3);
            }
            total += area * sum / 3;
        }
        return total;
    }
    // Other dimensions have no rule here and give 0.
    return 0;
}
