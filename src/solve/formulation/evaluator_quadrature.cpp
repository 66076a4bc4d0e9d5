// The run's quadrature rules: a cell rule, a side rule and (in 3D) a leg rule, chosen
// when the solution stage starts from the problem's dimension and basis order.
#include "baselib/runtime/trace_stack.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/quadrature_rules.h"

namespace {

constexpr int kOrders = 4;   // basis orders 0 to 3; a run never asks for order 0

// Points of the cell rule by dimension (row 0 unused) and order.
constexpr int kCellPoints[4][kOrders] = {
    {0, 0, 0, 0},
    {0, 5, 5, 5},     // line
    {0, 4, 7, 13},    // triangle
    {0, 5, 15, 15},   // tetrahedron
};
// Points of the side rule by the side's dimension and order: points, the sides of 2D
// cells and the legs of 3D cells, the faces of 3D cells.
constexpr int kSidePoints[3][kOrders] = {
    {0, 2, 3, 5},
    {0, 3, 3, 4},
    {0, 4, 7, 7},
};

int clamped(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void Control::set_quadratures(PDEData& run) {
    TRACE("Control::set_quadratures");
    int dimension = run.parse_link ? clamped(run.parse_link->coordinate_dimension(), 1, 3) : 1;
    int order = clamped(run.order, 0, kOrders - 1);
    run.cell_rule.select(dimension, kCellPoints[dimension][order]);
    run.side_rule.select(dimension - 1, kSidePoints[dimension - 1][order]);
    if (dimension == 3) run.leg_rule.select(QuadratureRule::kLine, kSidePoints[1][order]);
}
