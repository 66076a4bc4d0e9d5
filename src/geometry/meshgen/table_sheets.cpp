// REGULAR_MESH: every surface of a layered domain re-expressed as a linear table on one
// common rectilinear grid, so that all surfaces are meshed on the same plan grid. The
// grid takes the coordinates of the surfaces' own linear tables inside the plan's box,
// wide gaps filled to the NGRID spacing and crowded values dropped; each surface's
// heights on it become a new table of the run, which its regions' surface functions
// then look up.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/meshgen/table_grid.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/table.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "run/front_end.h"
#include "run/pde_data.h"

namespace {

constexpr double kGapShare = 1.2;      // of the base spacing: a wider gap gets values inside
constexpr double kCrowdShare = 0.1;    // of the base spacing: a value this close to the last kept goes
constexpr double kProbeShare = 0.01;   // of the local grid step: the offset of a region look-up

// The step from value i to the next one, or to the previous one at the last.
double local_step(const DVector& axis, int i) {
    const int n = axis.length();
    if (n < 2) return 0;
    return i < n ? axis[i + 1] - axis[i] : axis[n] - axis[n - 1];
}

DVector to_axis(const std::vector<double>& values, const char* name) {
    DVector axis(static_cast<int>(values.size()), name);
    for (size_t i = 0; i < values.size(); ++i) axis[static_cast<int>(i) + 1] = values[i];
    return axis;
}

bool linear_table(const Table& table) { return !table.spline_flag && table.interpolation != nullptr; }

}  // namespace

namespace table_grid {

void insert_value(std::vector<double>& values, double v) {
    auto at = std::lower_bound(values.begin(), values.end(), v);
    if (at == values.end() || *at != v) values.insert(at, v);
}

void fill_gaps(std::vector<double>& values, double step) {
    if (values.empty()) return;
    const std::vector<double> given = values;
    values.clear();
    const double gap = kGapShare * step;
    for (size_t i = 0; i + 1 < given.size(); ++i) {
        const double a = given[i], b = given[i + 1];
        values.push_back(a);
        if (!(b - a > gap)) continue;
        const int k = static_cast<int>((b - a) / gap);
        for (int m = 1; m <= k; ++m) values.push_back(a + m * (b - a) / (k + 1));
    }
    values.push_back(given.back());
}

void thin_out(std::vector<double>& values, double step) {
    if (values.size() < 2) return;
    const std::vector<double> given = values;
    values.clear();
    double kept = given.front();
    values.push_back(kept);
    const double crowd = kCrowdShare * step;
    for (size_t i = 1; i + 1 < given.size(); ++i) {
        if (!(given[i + 1] - kept > crowd)) continue;
        kept = given[i];
        values.push_back(kept);
    }
    values.push_back(given.back());
}

}  // namespace table_grid

void DomainSpec::table_sheets(PlanEvaluator& evaluator, Modifier& analysis) {
    TRACE_OWNED("DomainSpec::table_sheets", owner);
    const DRect3& B = bounds.box;
    const int ngrid = run && run->ngrid > 0 ? run->ngrid : 10;
    const double dx = (B.x1 - B.x0) / std::max(ngrid, run ? run->ngridx : 0);
    const double dy = (B.y1 - B.y0) / std::max(ngrid, run ? run->ngridy : 0);
    std::vector<double> xc{B.x0, B.x1}, yc{B.y0, B.y1};
    const int n = sheet_domains.count();
    for (int s = 1; s <= n; ++s) {
        const Table* table = sheet_domains[s].sheet_table;
        if (!table) continue;
        if (!linear_table(*table)) {
            Dialog::askok("Warning", "NOT A LINEAR TABLE!");
            continue;
        }
        for (int a = 1; a <= table->dimension && a <= Table::kAxes; ++a) {
            const int coordinate = table->dependency[a - 1];
            if (coordinate != 1 && coordinate != 2) continue;
            const double lo = coordinate == 1 ? B.x0 : B.y0, hi = coordinate == 1 ? B.x1 : B.y1;
            for (double v : table->coordinates[a])
                if (v > lo && v < hi) table_grid::insert_value(coordinate == 1 ? xc : yc, v);
        }
    }
    table_grid::fill_gaps(xc, dx);
    table_grid::fill_gaps(yc, dy);
    table_grid::thin_out(xc, dx);
    table_grid::thin_out(yc, dy);
    const DVector X = to_axis(xc, "xc"), Y = to_axis(yc, "yc");
    for (int s = 1; s <= n; ++s) grid_heights(s, X, Y, evaluator);
    tie_grid_heights();
    for (int s = 1; s <= n; ++s) table_surface_functions(s, analysis);
}

// The region that holds a grid point, looked up a little inside the grid cell beyond it;
// on the upper or right border of the plan, where that cell lies outside, a little
// inside one of the other cells at the point. A region whose surface is not the
// surface's own formula (merged in the layer below) keeps its height up to the border.
namespace {
int grid_region(const Domain& S, const DPoint2& at, double dx, double dy) {
    for (const DPoint2& side : {DPoint2{1, 1}, DPoint2{-1, 1}, DPoint2{1, -1}, DPoint2{-1, -1}})
        if (const int r = S.find_region(at.x + side.x * dx, at.y + side.y * dy)) return r;
    return 0;
}
}  // namespace

// Surface s's heights at the grid points, each from the region that holds the point
// (found a little inside the grid cell beyond it), else from the surface's formula.
void DomainSpec::grid_heights(int s, const DVector& X, const DVector& Y, PlanEvaluator& evaluator) {
    Domain& S = sheet_domains[s];
    S.regular = 1;
    DLinearTable& block = S.surface_block;
    block.dimension = 2;
    block.X.assign(X);
    block.Y.assign(Y);
    block.X.set_name("xc");
    block.Y.set_name("yc");
    block.set_sizes(X.length(), Y.length(), 0);
    block.F2.set_name("f2");
    for (int j = 1; j <= Y.length(); ++j)
        for (int i = 1; i <= X.length(); ++i) {
            const DPoint2 at{X[i], Y[j]};
            const int r = grid_region(S, at, kProbeShare * local_step(X, i), kProbeShare * local_step(Y, j));
            const Tree* F = r >= 1 && r <= S.sheetreg.count() && S.sheetreg[r] ? S.sheetreg[r] : S.sheet_fn;
            block.F2[j][i] = F ? 0.0 - evaluator.eval_root_p2(F, at) : 0;
        }
}

// From the second surface up, a grid height less than gridlock above the surface below
// (or under it) becomes that surface's height: no surface lies below the one under it,
// and surfaces closer than gridlock coincide exactly.
void DomainSpec::tie_grid_heights() {
    const double lock = bounds.gridlock;
    for (int s = 2; s <= sheet_domains.count(); ++s) {
        const DVector2& below = sheet_domains[s - 1].surface_block.F2;
        DVector2& here = sheet_domains[s].surface_block.F2;
        for (int j = 1; j <= here.length() && j <= below.length(); ++j)
            for (int i = 1; i <= here[j].length() && i <= below[j].length(); ++i)
                if (here[j][i] < below[j][i] + lock) here[j][i] = below[j][i];
    }
}

// A new linear table of the run, "<script>_sheet<s>.tbl" over x and y, holds surface s's
// grid; every region's surface function becomes z minus its value.
void DomainSpec::table_surface_functions(int s, Modifier& analysis) {
    Domain& S = sheet_domains[s];
    if (!run || !run->parser_data) exec_error("Table surfaces need the run's table list");
    TableList& tables = run->parser_data->table_list();
    const std::string name = format_text("%s_sheet%d.tbl", run->script_name.c_str(), s);
    Table* table = tables.add(BString(name.c_str()));
    const DLinearTable& block = S.surface_block;
    table->dimension = 2;
    table->dependency[0] = 1;
    table->dependency[1] = 2;
    table->coordinates[1].assign(block.X);
    table->coordinates[2].assign(block.Y);
    table->size_values();
    for (int j = 1; j <= block.Y.length(); ++j) table->values2[j].assign(block.F2[j]);
    table->interpolation = std::make_unique<DLinearTable>();
    table->interpolation->copy(block);
    S.sheet_table = table;
    for (int r = 1; r <= S.sheetreg.count(); ++r) {
        if (!S.sheetreg[r]) continue;
        Tree* F = tree_build::sub(tree_build::coordinate(3), Tree::new_node_index(nullptr, ops::tableval, table->index));
        analysis.classify_rhs(F);
        analysis.classify_value(F, vclass::Scalar);
        S.sheetreg.replace(r, F);
        if (r <= S.tablesurface.length()) S.tablesurface[r] = 1;
    }
}
