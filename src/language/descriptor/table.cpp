/*
 * Turns the coordinates and values of a table into something that can be evaluated, and evaluates
 * it. modify records the modifier and its arguments, then either builds a spline or hands over to
 * remodify, which rebuilds the linear record from the raw arrays. lookup picks between the two
 * results by spline_flag, so a modifier must have been applied before it gives anything but 0.
 * TableList owns the tables and the argument trees they point to, and its restage runs remodify
 * again when those arguments may have new values. Indices into the vectors and the list start at
 * 1.
 */
#include "language/descriptor/table.h"

#include <algorithm>
#include <cmath>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/parse_context.h"
#include "language/expressions/tree.h"

namespace {

constexpr int kCubic = 3;
// SMOOTH: successive over-relaxation with factor 1.8, until the relative change of a
// sweep falls below 1e-6 or after 1000 sweeps.
constexpr double kRelaxation = 1.8;
constexpr double kSmoothTolerance = 1e-6;
// Reaching this limit is not an error: the last sweep's values are kept.
constexpr int kMaxSweeps = 1000;

// The weights of the two neighbours in the three-point second difference at a point
// with spacings h- below and h+ above, times lambda: lambda * d2s ~ a-(s- - s) + a+(s+ - s).
// A zero spacing (a repeated coordinate) gives no second difference there.
struct Weights {
    // Both stay 0 when there is no second difference, so the weights can be added into a sum or a
    // denominator without a test.
    double below = 0;
    double above = 0;
    bool used() const { return below != 0 || above != 0; }
};

// Needs a neighbour on both sides, so i must be an inner index. With spacings 1 below and 3 above
// and lambda 2, a is 4 / 4 = 1 and the weights are 1 and 1/3: the nearer neighbour pulls harder.
Weights second_difference(const DVector& axis, int i, double lambda) {
    double hm = axis[i] - axis[i - 1];
    double hp = axis[i + 1] - axis[i];
    if (!(hm > 0 && hp > 0) || lambda == 0) return {};
    double a = 2 * lambda / (hm + hp);
    return {a / hm, a / hp};
}

// Steps past the solved value g on purpose to speed convergence: from s = 1 with g = 2 the result
// is -0.8 + 3.6 = 2.8.
double relaxed(double s, double g) { return (1 - kRelaxation) * s + kRelaxation * g; }

bool strictly_increasing(const DVector& axis) {
    // The negated test also rejects a NaN coordinate, for which every comparison is false. An axis
    // of one point passes, so a caller that needs two must check the length itself.
    for (int i = 2; i <= axis.length(); ++i)
        if (!(axis[i] > axis[i - 1])) return false;
    return true;
}

}  // namespace

// ---- Table ----

Table::Table() { coordinates.Resize(kAxes, 0); }

Table::~Table() { TRACE("Table::~Table"); }

// The range tests come before the indexing, so a bad axis number gives 0 and never reaches
// coordinates.
int Table::points(int axis) const {
    return axis >= 1 && axis <= dimension && axis <= kAxes ? coordinates[axis].length() : 0;
}

// The dimension and coordinates must be set first, as they give the sizes. Values already stored
// are lost.
void Table::size_values() {
    int ni = points(1), nj = points(2), nk = points(3);
    switch (dimension) {
    case 1:
        values1.resize(ni, 0);
        values1.fill(0);
        break;
    case 2:
        values2.resize_all(nj, ni);
        values2.fill_all(0.0);
        break;
    case 3:
        values3.Resize(nk, 0);
        for (int k = 1; k <= nk; ++k) {
            values3[k].resize_all(nj, ni);
            values3[k].fill_all(0.0);
        }
        break;
    default: break;
    }
}

// A missing tree gives the caller's default and literals are read straight from the node; other
// trees go through the run, so their value can differ from one stage to the next.
double Table::argument(const Tree* tree, double missing, ParseContext& run) const {
    if (!tree) return missing;
    if (tree->op == ops::realzero) return 0;
    if (tree->op == ops::realval) return tree->val;
    double value = 0;
    if (!run.evaluate_constant(tree, 0, value)) place.parse_error("A Constant value is required");
    return value;
}

void Table::modify(int code, Tree* first, Tree* second, ParseContext& run) {
    TRACE("Table::modify");
    if (code != table_modifier::none && code != table_modifier::smooth && code != table_modifier::block &&
        code != table_modifier::spline)
        place.parse_error("Illegal table modifier");
    // A target that no DATA block filled (or a tabulation of more than three axes)
    // has nothing to interpolate.
    if (dimension < 1 || dimension > kAxes)
        place.parse_error(format_text("Table <%s> Has NO DATA", name.c_str()).c_str());
    // Kept because remodify chooses its work by this code, also at later stages when modify is not
    // called.
    modifier = code;
    if (code == table_modifier::spline) {
        spline_flag = true;
        make_spline();
        return;
    }
    // Must be cleared before remodify, which returns at once for a spline table and would leave
    // the linear record unbuilt.
    spline_flag = false;
    if (code == table_modifier::smooth) {
        smoothing[0] = first;
        smoothing[1] = second;
    } else if (code == table_modifier::block) {
        fraction = first;
    }
    remodify(run);
}

void Table::remodify(ParseContext& run) {
    TRACE("Table::remodify");
    if (spline_flag) return;
    // The record is created once and reused at later stages, so its dimension and hints are set
    // afresh before each rebuild.
    if (!interpolation) interpolation = std::make_unique<DLinearTable>();
    interpolation->dimension = dimension;
    interpolation->hint_x = interpolation->hint_y = interpolation->hint_z = 0;
    switch (modifier) {
    case table_modifier::smooth: smooth(run); break;
    case table_modifier::block: block_table(run); break;
    default: copy_data(); break;
    }
}

void Table::copy_data() {
    DLinearTable& t = *interpolation;
    t.X.assign(coordinates[1]);
    if (dimension == 1) t.F1.assign(values1);
    if (dimension >= 2) t.Y.assign(coordinates[2]);
    if (dimension == 2) t.F2.assign(values2);
    if (dimension == 3) {
        t.Z.assign(coordinates[3]);
        t.F3.assign(values3);
    }
}

// ---- SMOOTH ----

void Table::smooth(ParseContext& run) {
    if (dimension == 3) place.parse_error("3D Table smoothing is not implemented.");
    // The copy does three jobs: it is the starting guess of the sweeps, it supplies the end or
    // corner values that they leave alone, and it is the finished result when the distances are
    // zero.
    copy_data();
    double dx = argument(smoothing[0], 0, run);
    double dy = dimension == 2 ? argument(smoothing[1], 0, run) : 0;
    double lambda_x = dx * dx, lambda_y = dy * dy;
    // Tests the squares, not the distances: 1e200 is finite but its square overflows. Squaring
    // also makes the sign of a distance irrelevant.
    if (!std::isfinite(lambda_x) || !std::isfinite(lambda_y))
        place.parse_error("SMOOTH distances must be finite numbers");
    if (dimension == 1 && dx == 0) return;
    if (dimension == 2 && dx == 0 && dy == 0) return;
    if (dimension == 1)
        smooth_1d(lambda_x);
    else
        smooth_2d(lambda_x, lambda_y);
}

// Every value but the two ends solves s - lambda s'' = r.
void Table::smooth_1d(double lambda) {
    const DVector& x = coordinates[1];
    const DVector& r = values1;
    DVector& s = interpolation->F1;
    int n = x.length();
    double data = 0;
    for (int i = 1; i <= n; ++i) data += r[i] * r[i];
    // All-zero data smooth to zero: the values stay as copied.
    if (data == 0 || n < 3) return;
    // The sweep works in place, so s[i - 1] is already this sweep's value while s[i + 1] is still
    // the last one's. r stays the raw data throughout. For values 0, 3, 0 at unit spacing and
    // lambda 1 both weights are 1 and g = 3 / 3 = 1; the middle value goes from 3 to -2.4 + 1.8 =
    // -0.6, then to 2.28, and closes in on 1.
    for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
        double change = 0;
        for (int i = 2; i <= n - 1; ++i) {
            Weights w = second_difference(x, i, lambda);
            if (!w.used()) continue;
            double g = (r[i] + w.below * s[i - 1] + w.above * s[i + 1]) / (1 + w.below + w.above);
            double next = relaxed(s[i], g);
            change += (next - s[i]) * (next - s[i]);
            s[i] = next;
        }
        // The change is measured against the size of the raw data, a fixed divisor that the
        // earlier return guarantees is not zero.
        if (std::sqrt(change / data) < kSmoothTolerance) return;
    }
}

// A value moves along the first axis when it is inside that axis, along the second
// when it is inside the second: inner points both ways, the first and last rows along
// the first axis, the first and last columns along the second; corners keep their data.
void Table::smooth_2d(double lambda_x, double lambda_y) {
    const DVector& x = coordinates[1];
    const DVector& y = coordinates[2];
    const DVector2& r = values2;
    DVector2& s = interpolation->F2;
    int ni = x.length(), nj = y.length();
    double data = 0;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) data += r[j][i] * r[j][i];
    if (data == 0) return;
    for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
        double change = 0;
        for (int j = 1; j <= nj; ++j) {
            bool inner_j = j > 1 && j < nj;
            Weights wy = inner_j ? second_difference(y, j, lambda_y) : Weights{};
            for (int i = 1; i <= ni; ++i) {
                Weights wx = i > 1 && i < ni ? second_difference(x, i, lambda_x) : Weights{};
                // Corners end here, as do points whose directions both have a zero distance or a
                // repeated coordinate. One usable direction is enough to go on.
                if (!wx.used() && !wy.used()) continue;
                double sum = r[j][i];
                // The used() tests also guard the indexing: weights are non-zero only at inner
                // positions, so the neighbours on both sides exist.
                if (wx.used()) sum += wx.below * s[j][i - 1] + wx.above * s[j][i + 1];
                if (wy.used()) sum += wy.below * s[j - 1][i] + wy.above * s[j + 1][i];
                double g = sum / (1 + wx.below + wx.above + wy.below + wy.above);
                double next = relaxed(s[j][i], g);
                change += (next - s[j][i]) * (next - s[j][i]);
                s[j][i] = next;
            }
        }
        if (std::sqrt(change / data) < kSmoothTolerance) return;
    }
}

// ---- BLOCK ----

// Each value holds from just after its coordinate to just before the next one, with
// ramps of half-width h = f/2 times the smaller neighbouring gap between them.
void Table::block_table(ParseContext& run) {
    if (dimension != 1) place.parse_error("Only 1D Tables can be BLOCKed");
    // The negated range test below rejects a NaN fraction as well.
    double f = argument(fraction, kDefaultBlock, run);
    // A fraction outside 0..1 would fold the axis back on itself.
    if (!(f >= 0 && f <= 1)) place.parse_error("The BLOCK fraction must lie between 0 and 1");
    const DVector& x = coordinates[1];
    const DVector& v = values1;
    int n = x.length();
    if (n < 2) place.parse_error("Only tables of two or more points can be BLOCKed");
    DLinearTable& t = *interpolation;
    // One point for the first coordinate and two for each of the others make 2n - 1. For x = 0, 1,
    // 3 with values 10, 20, 30 and fraction 0.1 the points are (0, 10), (0.95, 10), (1.05, 20),
    // (2.9, 20), (3.1, 30).
    t.X.resize(0, 2 * n - 1);
    t.F1.resize(0, 2 * n - 1);
    auto put = [&t](double at, double value) {
        t.X.push(at);
        t.F1.push(value);
    };
    put(x[1], v[1]);
    for (int i = 2; i <= n - 1; ++i) {
        // Taking the smaller gap keeps neighbouring ramps apart: two ramps sharing a gap use at
        // most f times that gap together, so with f up to 1 the new axis never runs backwards. At
        // f = 0 both points share one coordinate and the ramp becomes a jump.
        double h = f / 2 * std::min(x[i] - x[i - 1], x[i + 1] - x[i]);
        put(x[i] - h, v[i - 1]);
        put(x[i] + h, v[i]);
    }
    // The last point has a gap on one side only, and its ramp ends h beyond the original axis.
    double h = f / 2 * (x[n] - x[n - 1]);
    put(x[n] - h, v[n - 1]);
    put(x[n] + h, v[n]);
}

// ---- SPLINE ----

void Table::make_spline() {
    if (dimension == 3) parse_error("3D Spline Tables are not supported");
    // The cubic through the points needs distinct sites on every axis.
    for (int axis = 1; axis <= dimension; ++axis)
        if (points(axis) < 2 || !strictly_increasing(coordinates[axis]))
            place.parse_error("SPLINE Table coordinates must be strictly increasing");
    if (dimension == 1) {
        spline1 = std::make_unique<dnurbspline>();
        spline1->interp1(coordinates[1], values1, kCubic, false);
        return;
    }
    // The patch takes its data by first-axis point, each over the second axis.
    int ni = points(1), nj = points(2);
    DVector2 data;
    data.resize_all(ni, nj);
    // values2 is stored by second-axis point, [j][i], so it is transposed here.
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) data[i][j] = values2[j][i];
    spline2 = std::make_unique<dnurbpatch>();
    spline2->interp(coordinates[1], coordinates[2], data, kCubic, false);
}

// ---- look-up ----

double Table::lookup(const DPoint3& point, int s1, int s2) {
    LookupRange ignored;
    return lookup(point, s1, s2, ignored);
}

// range is written only when the point falls outside, so a caller that reuses one must reset it
// before each call. A mixed derivative of a linear table is given as 0.
double Table::lookup(const DPoint3& point, int s1, int s2, LookupRange& range) {
    if (s1 > dimension || s2 > dimension) return 0;   // no variation along a missing axis
    if (spline_flag) return spline_lookup(point, s1, s2, range);
    if (!interpolation) return 0;
    DLinearTable& t = *interpolation;
    DLinearTable::Search search;
    double value = s1 == 0    ? t.evaluate(point, search)
                   : s2 == 0  ? t.derivative(point, s1, search)
                   : s1 == s2 ? t.curvature(point, s1, search)
                              : 0;
    if (search.range_flags) range = LookupRange{1, point};
    return value;
}

double Table::spline_lookup(const DPoint3& point, int s1, int s2, LookupRange& range) {
    if (dimension == 1 && spline1) {
        int order = s1 == 0 ? 0 : (s2 != 0 ? 2 : 1);
        double t = point.x;
        DVector result;
        spline1->eval(result, t, order);
        // eval may move t, so a difference from the requested coordinate marks a point outside.
        if (t != point.x) range = LookupRange{1, point};   // the spline clamps to its ends
        return result[1];
    }
    if (dimension == 2 && spline2) {
        // Counts how often each axis is differentiated. The higher count r sizes the derivative
        // table, which must hold orders 0 to r in both directions.
        int ou = (s1 == 1) + (s2 == 1);
        int ov = (s1 == 2) + (s2 == 2);
        int r = std::max(ou, ov);
        double u = point.x, v = point.y;
        const DVector& su = coordinates[1];
        const DVector& sv = coordinates[2];
        if (u < su[1] || u > su[su.length()] || v < sv[1] || v > sv[sv.length()]) range = LookupRange{1, point};
        if (r == 0) {
            DVector result;
            result.resize(1, 0);
            spline2->surface.eval_net(result, spline2->net, u, v);
            return result[1];
        }
        DTensor3 table;
        spline2->surface.derivs_net(table, spline2->net, u, v, r);
        // The table is read row by row, r + 1 entries to a row, with the first-axis order choosing
        // the row. The mixed derivative has ou = ov = 1 and r = 1, hence entry 1 * 2 + 1 + 1 = 4;
        // the second derivative along the first axis has ou = r = 2, hence entry 2 * 3 + 0 + 1 =
        // 7.
        return table(ou * (r + 1) + ov + 1, 1);
    }
    rt_uncle("3D Spline not implemented");
}

// ---- TableList ----

TableList::~TableList() {
    // The tables go first because they hold plain pointers to the trees released next.
    Table::destruct(*this);
    kept_.release(true);
}

Tree* TableList::keep(Tree* tree) {
    if (tree) kept_.push(tree);
    return tree;
}

void Table::destruct(TableList& list) {
    TRACE("Table::destruct");
    for (int n = list.count_; n >= 1; --n) list.items_[n].reset();
    list.items_.reset();
    // With count and capacity back at 0, a later add allocates a new array instead of writing to
    // the one just freed.
    list.count_ = 0;
    list.capacity_ = 0;
}

Table* TableList::add(const BString& name) {
    TRACE("TableList::add");
    if (count_ >= capacity_) {
        int capacity = capacity_ + kGrowth;
        // One slot more than the capacity, since slot 0 stays empty. Only the owning pointers move
        // to the new array, so Table pointers returned earlier remain valid.
        auto items = std::make_unique<std::unique_ptr<Table>[]>(capacity + 1);
        for (int n = 1; n <= count_; ++n) items[n] = std::move(items_[n]);
        items_ = std::move(items);
        capacity_ = capacity;
    }
    auto table = std::make_unique<Table>();
    table->index = ++count_;
    table->name = name;
    items_[count_] = std::move(table);
    return items_[count_].get();
}

void TableList::restage(ParseContext& run) {
    TRACE("TableList::restage");
    for (int n = 1; n <= count_; ++n) {
        Table& t = *items_[n];
        // Only these two modifiers take arguments; rebuilding a plain or SPLINE table would give
        // the same result.
        if (t.staged && (t.modifier == table_modifier::smooth || t.modifier == table_modifier::block)) t.remodify(run);
    }
}

// Raises an index error for a bad number, where table() returns null for the caller to test.
Table& TableList::operator[](int n) {
    if (n < 1 || n > count_) index_error(n, count_, "TableList", nullptr);
    return *items_[n];
}

const Table* TableList::table(int n) const { return n >= 1 && n <= count_ ? items_[n].get() : nullptr; }

int TableList::argument_code(int table, int k) const {
    // this-> is needed because the parameter hides the method of the same name. k counts from 1
    // while dependency is a plain array from 0; an unknown table or axis gives 0, the code for no
    // dependency.
    const Table* t = this->table(table);
    return t && k >= 1 && k <= Table::kAxes ? t->dependency[k - 1] : 0;
}
