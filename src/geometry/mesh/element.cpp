// The Element: binding to a mesh, the geometry of the loaded cell and its measure, the
// print, the element lists, and the start-up tables of the cell measures.
#include "geometry/mesh/element.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/basis_tabulation.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/mesh_messages.h"

namespace {

// Binds an Element to a mesh's bases, copies one cell's positions into per-axis coefficient
// arrays, and maps reference points into space by summing basis values against those arrays. Calls
// have an order: attach sizes the arrays, the cell's index lists are then filled, load_geometry
// copies positions and bulges, and mapping and measuring read what it left. Mapping goes through
// the scratch vector xvalues, filled by direct evaluation or from shared tables when these serve
// the cell's factors. Curved measures integrate with element_rules, so the start-up tables must be
// built before them.
template <class Vector>
void fit(Vector& v, int n) {
    if (v.length() != n) v.resize(n);
}

void fit_matrix(DMatrix& m, int rows, int columns) {
    if (m.rows() != rows || m.columns() != columns) m.Resize(rows, columns, rows);
}

// The cell-measure rule of each geometry basis: kind and point count.
struct MeasureRule {
    int basis;
    int kind;
    int count;
};
// cell_area reads only the curved triangle and tetrahedron entries; lines, tri3 and tet4 are
// measured there by closed formulas.
constexpr MeasureRule kMeasureRules[] = {
    {basis_id::line2, QuadratureRule::kLine, 2},         {basis_id::line3, QuadratureRule::kLine, 3},
    {basis_id::line4, QuadratureRule::kLine, 5},         {basis_id::tri3, QuadratureRule::kTriangle, 3},
    {basis_id::tri6, QuadratureRule::kTriangle, 4},      {basis_id::tri9, QuadratureRule::kTriangle, 4},
    {basis_id::tri10, QuadratureRule::kTriangle, 4},     {basis_id::tet4, QuadratureRule::kTetrahedron, 5},
    {basis_id::tet10, QuadratureRule::kTetrahedron, 5},  {basis_id::tet20, QuadratureRule::kTetrahedron, 5},
};

}  // namespace

QuadratureRule element_rules[kBasisKinds][kBasisKinds];

// ---- lifecycle ----

Element::Element() { construct(); }

Element::~Element() = default;

void Element::construct() {
    enabor.set_name("enabor");
    enodix.set_name("enodix");
    esidix.set_name("esidix");
    elegix.set_name("elegix");
    ecofix.set_name("ecofix");
    pos.set_name("pos");
    bulge.set_name("bulge");
    xslice.set_name("xslice");
    yslice.set_name("yslice");
    zslice.set_name("zslice");
    values.set_name("values");
    tslice.set_name("tslice");
    xvalues.set_name("xvalues");
    newton_matrix.set_name("newton_matrix");
    node_basis.set_name("node_basis");
    rhs.set_name("rhs");
    rhs_matrix.set_name("rhs_matrix");
    solution.set_name("solution");
    pivots.set_name("pivots");
    pivot_scale.set_name("pivot_scale");
    all_dofs.set_name("all_dofs");
    // The no_basis entry stands in for null, so that code such as print, which reads ubasis->name,
    // has a descriptor before any attach.
    ubasis = xbasis = vbasis = &basis_descs[basis_id::no_basis];
    mesh = nullptr;
    cell = region = 0;
    attached = false;
    // The embedded Locator belongs to this Element from the start, so that a search can
    // be handed it before any mesh is attached.
    locator.attach(*this);
}

void Element::construct_on_mesh(CoreMesh& m) {
    construct();
    attach(m);
}

// The bases come first because dim and ndof are taken from them and every size below follows from
// those two.
void Element::attach(CoreMesh& m) {
    mesh = &m;
    ubasis = m.ubasis;
    xbasis = m.xbasis;
    ndof = ubasis->ndof;
    fit(ecofix, ndof);
    dim = ubasis->dim;
    // linear_basis is indexed by dimension; a dim above 3 falls back to entry 0.
    vbasis = &basis_descs[linear_basis[dim <= 3 ? dim : 0]];
    ncurved = 0;
    curved = xbasis->ord > 1;
    if (curved) {
        // A line has no bulge slots even when its geometry basis is of higher order, so
        // geometry_basis then answers vbasis.
        ncurved = dim == 2 ? 3 : dim == 3 ? 6 : 0;
        fit(bulge, ncurved);
    }
    // The slices are sized for the mesh's full geometry basis; load_geometry sets xndof again for
    // the basis it fills.
    xndof = xbasis->ndof;
    fit(enodix, dim + 1);
    fit(esidix, dim + 1);
    if (dim == 3) fit(elegix, 6);
    fit(enabor, dim + 1);
    fit(pos, dim + 1);
    fit(xslice, xndof);
    fit(yslice, xndof);
    fit(zslice, xndof);
    fit_matrix(newton_matrix, dim + 1, dim + 1);
    cell = region = 0;
    sarea = area = 0;
    locator.attach(*this);
    // The cached gathers compare only the source's address. Without this, a vector gathered under
    // the former mesh or basis would be taken as current and its old coefficients kept.
    clear_sources();
    attached = true;
    axis = static_cast<char>(m.axis);
}

// The mesh and basis pointers stay set, but the arrays behind them are released, so attach must
// run again before the next cell is loaded.
void Element::destruct() {
    for (LVector* v : {&enabor, &enodix, &esidix, &elegix, &ecofix, &pivots, &all_dofs}) v->release();
    for (DVector* v : {&xslice, &yslice, &zslice, &tslice, &xvalues, &rhs, &solution, &pivot_scale}) v->release();
    pos.release();
    bulge.release();
    values.Release(true);
    for (DMatrix* m : {&newton_matrix, &node_basis, &rhs_matrix}) m->Release();
    locator.free();
    attached = false;
}

// ---- geometry ----

const BasisDesc& Element::geometry_basis() const { return curved && ncurved > 0 ? *xbasis : *vbasis; }

void Element::load_geometry() {
    xndof = curved ? xbasis->ndof : vbasis->ndof;
    for (int i = 1; i <= dim + 1; ++i) {
        int n = enodix[i];
        // A slot without a node is skipped and keeps the position it held before.
        if (n <= 0) continue;
        const DPoint3& where = mesh->pos[n];
        pos[i] = where;
        xslice[i] = where.x;
        yslice[i] = where.y;
        zslice[i] = where.z;
    }
    // Clears what an earlier cell left beyond the vertices. Where no bulges are copied below, the
    // zero edge coefficients leave the map straight.
    for (int i = dim + 2; i <= xndof; ++i) xslice[i] = yslice[i] = zslice[i] = 0;
    if (curved && ncurved > 0 && mesh->curved) {
        const LVector& edges = dim == 2 ? esidix : elegix;
        for (int k = 1; k <= ncurved; ++k) {
            int e = edges[k];
            // An edge the mesh does not list is straight.
            DPoint3 g = e > 0 && e <= mesh->bulge.length() ? mesh->bulge[e] : DPoint3{};
            bulge[k] = g;
            // Edge coefficients follow the dim + 1 vertex coefficients: side 1 of a triangle goes
            // to slot 4, and legs 1 to 6 of a tetrahedron go to slots 5 to 10. Slots beyond these
            // stay 0.
            xslice[dim + 1 + k] = g.x;
            yslice[dim + 1 + k] = g.y;
            zslice[dim + 1 + k] = g.z;
        }
    }
    // `center` still belongs to the previous cell; centroid() computes it again on demand.
    centroid_ready = false;
}

double Element::straight_measure() {
    using namespace point_math;
    switch (dim) {
        case 1: sarea = distance(pos[1], pos[2]); break;
        case 2: sarea = pos[1].triangle_area_3d(pos[2], pos[3]); break;
        // A sixth of the triple product of the edges from vertex 1. Vertices (0,0,0), (1,0,0),
        // (0,1,0), (0,0,1) give 1/6; swapping two of them gives -1/6.
        case 3: sarea = dot(sub(pos[4], pos[1]), cross(sub(pos[2], pos[1]), sub(pos[3], pos[1]))) / 6; break;
        default: sarea = 0; break;
    }
    return sarea;
}

// Evaluates the geometry basis directly, with the Element's own edge factors, and overwrites
// xvalues. It needs no tables, which makes it the fallback when none serve the cell.
void Element::map_point(DPoint3& out, const double coords[4]) {
    const BasisDesc& basis = geometry_basis();
    BasisPoint at;
    for (int k = 0; k < 4; ++k) at.coord[k] = coords[k];
    for (int k = 0; k < 6; ++k) at.factor[k] = factors[k];
    basis_values(xvalues, basis, at);
    map_values(out, basis);
}

void Element::map_tabulated(DPoint3& out, const BasisTabulation& geometry, int i) {
    geometry.copy_values(xvalues, i, factors);
    map_values(out, geometry.basis());
}

// The point the geometry basis's values in xvalues give.
void Element::map_values(DPoint3& out, const BasisDesc& basis) {
    // The sum starts from zero, so `out` may hold anything on entry. On a line with x slices 0 and
    // 4, the values 0.25 and 0.75 give x = 3.
    out = DPoint3{};
    for (int i = 1; i <= basis.ndof; ++i) {
        out.x += xvalues[i] * xslice[i];
        out.y += xvalues[i] * yslice[i];
        out.z += xvalues[i] * zslice[i];
    }
}

// Both tables or neither: if one is missing or was built for other factors, the pair comes back
// empty, so a caller need test only one of the pointers.
PointTables Element::served(const BasisTabulation* geometry, const BasisTabulation* basis) const {
    if (!geometry || !basis || !geometry->serves(factors) || !basis->serves(factors)) return PointTables{};
    return PointTables{geometry, basis};
}

PointTables Element::rule_tables(const QuadratureRule& rule, int place) const {
    return served(rule_tabulation(geometry_basis(), rule, place), rule_tabulation(*ubasis, rule, place));
}

PointTables Element::node_tables() const {
    // Both tables are taken at the dof positions of ubasis, the geometry one too, so that row i
    // means the same point in each.
    return served(node_tabulation(geometry_basis(), *ubasis), node_tabulation(*ubasis, *ubasis));
}

PointTables Element::centroid_tables() const {
    return served(centroid_tabulation(geometry_basis()), centroid_tabulation(*ubasis));
}

void Element::centroid() {
    // Computed at most once per loaded cell; load_geometry clears the flag.
    if (centroid_ready) return;
    const PointTables tables = centroid_tables();
    if (tables.geometry)
        map_tabulated(center, *tables.geometry, 1);
    else
        map_point(center, ref_centroids[dim].coord);
    centroid_ready = true;
}

// By the geometry basis: the straight length of a line (a curved line is measured
// straight), the area of a straight triangle (signed in the x-y plane unless the hint
// asks for space), quadrature of the Jacobian over a curved triangle or tetrahedron, and
// the signed volume of a straight tetrahedron, which is left in sarea only.
double Element::cell_area(int dimension_hint) {
    // Cleared first because the tet4 case returns before the assignment at the end: such a cell
    // leaves area at 0 and its volume in sarea.
    area = 0;
    double result = 0;
    // The choice goes by the mesh's geometry basis, not geometry_basis(), so a cell of a tri6 mesh
    // is integrated even when all its bulges are zero.
    switch (xbasis->id) {
        case basis_id::line2:
        case basis_id::line3: result = point_math::distance(pos[1], pos[2]); break;
        case basis_id::tri3:
            // In a planar mesh a hint of 2 or less takes the signed formula: (0,0), (1,0), (0,1)
            // give 0.5, and the reverse order -0.5. A hint of 3 takes the unsigned area in space.
            // The cast is needed because std::max wants both arguments of one type.
            if (std::max(dimension_hint, static_cast<int>(dim)) == 2)
                result = 0.5 * ((pos[2].x - pos[1].x) * (pos[3].y - pos[1].y) -
                                (pos[2].y - pos[1].y) * (pos[3].x - pos[1].x));
            else
                result = pos[1].triangle_area_3d(pos[2], pos[3]);
            break;
        case basis_id::tri6:
        case basis_id::tri9:
        case basis_id::tri10:
        case basis_id::tet10:
        case basis_id::tet20: {
            const QuadratureRule& rule = element_rules[0][xbasis->id];
            for (int i = 1; i <= rule.count(); ++i) {
                // at_reference must come before the read of locator.measure, which it sets for
                // this point. The locator is left at the last quadrature point.
                locator.at_reference(rule.points[i].coord);
                result += rule.weights[i] * locator.measure;
            }
            // The tetrahedron's Jacobian takes its fourth vertex as the dependent one,
            // which turns the sign of the volume by the first vertex that a straight
            // cell gives: a curved cell is measured with the sign of its straight form,
            // so that one cell is upright or inverted whatever its geometry.
            if (dim == 3) result = -result;
            break;
        }
        case basis_id::tet4: return straight_measure();
        default:
            exec_error(mesh_messages::compose(find_thread_context(-1),
                                              format_text("CELL_AREA: BAD egbasis=%p", static_cast<const void*>(xbasis))));
    }
    area = result;
    return result;
}

bool Element::contains(const DPoint3& point, double tolerance) {
    // This moves the embedded locator to the point, so anything evaluated there earlier is
    // replaced.
    locator.localize(point);
    const double c[4] = {locator.p, locator.q, locator.r, locator.s};
    // Tests the dim + 1 coordinates in use, p, q and r for a triangle. The comparison is strict:
    // with tolerance 0 a point exactly on an edge is outside. Written as a negated "greater than",
    // it also rejects a NaN coordinate.
    for (int k = 0; k <= dim; ++k)
        if (!(c[k] > -tolerance)) return false;
    return true;
}

// ---- print ----

void Element::print(FILE* file, const char* title, bool with_values) const {
    std::fprintf(file, "%s ELEMENT %s CELL %d REGION %d NCOF=%d XDOF=%d NDIM=%d CURVED=%d SAREA=%g AXIAL=%c\n",
                 title ? title : "", ubasis->name, cell, region, ndof, xndof, dim, curved ? 1 : 0, sarea,
                 axis ? axis : '0');
    // The length check keeps an Element whose arrays are not sized yet printable.
    for (int i = 1; i <= dim + 1 && i <= pos.length(); ++i)
        std::fprintf(file, "[%d] Node %d (%g,%g,%g)\n", i, enodix[i], pos[i].x, pos[i].y, pos[i].z);
    if (curved) {
        const LVector& edges = dim == 2 ? esidix : elegix;
        const char* label = dim == 2 ? "[%d] Side %d bulge(%g,%g,%g)\n" : "[%d] Leg %d bulge(%g,%g,%g)\n";
        for (int k = 1; k <= ncurved && k <= edges.length(); ++k)
            std::fprintf(file, label, k, edges[k], bulge[k].x, bulge[k].y, bulge[k].z);
    }
    constexpr int kWidth = 6;
    constexpr int kPerLine = 10;
    enabor.print_row(file, "NAB", kWidth, kPerLine);
    enodix.print_row(file, "NOD", kWidth, kPerLine);
    esidix.print_row(file, "SID", kWidth, kPerLine);
    elegix.print_row(file, "LEG", kWidth, kPerLine);
    ecofix.print_row(file, "COF", kWidth, kPerLine);
    if (with_values) values.print(file, "CSLICES", kWidth, kPerLine);
}

// ---- ElementList ----

void ElementList::resize(int count, int capacity) {
    // The list never shrinks here: a smaller count only lowers count_, and the Elements beyond it
    // stay for later use. With capacity 4, resize(6, 5) moves four Elements and makes two.
    int needed = std::max(count, capacity);
    if (needed > capacity_) {
        // One extra entry, since slot 0 is unused.
        auto grown = std::make_unique<std::unique_ptr<Element>[]>(needed + 1);
        // Only the owning pointers move. Each Element keeps its address, which its embedded
        // Locator was attached to and which outside references may hold.
        for (int i = 1; i <= capacity_; ++i) grown[i] = std::move(entries_[i]);
        for (int i = capacity_ + 1; i <= needed; ++i) grown[i] = std::make_unique<Element>();
        entries_ = std::move(grown);
        capacity_ = needed;
    }
    count_ = count;
}

void ElementList::destruct() {
    // Runs to the capacity, not the count, because Elements beyond the count own storage too.
    for (int i = 1; i <= capacity_; ++i)
        if (entries_[i]) entries_[i]->destruct();
    entries_.reset();
    count_ = capacity_ = 0;
}

// ---- start-up tables ----

void init_element_tables() {
    TRACE("init_element_tables");
    for (const MeasureRule& rule : kMeasureRules) element_rules[0][rule.basis].select(rule.kind, rule.count);
}

void init_mesh_tables_once() {
    static std::once_flag once;
    // Threads that arrive during the first call wait until the tables are complete. If building
    // throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        init_basis_tables();
        init_element_tables();
    });
}
