// Evaluator: the value of an analysed expression tree at one point of the mesh. Every
// number the solver, the plots and the exports compute from a formula comes out of one.
// It is bound to a run context (PDEData), a mesh through the Element it owns (which
// holds the current cell), a solution set and a time.
//
// Evaluators are never made per use: every thread that evaluates owns one
// EvaluatorPool of ten, built when the thread starts, and takes and gives them back in
// strict stack order, so that nested work (an EVAL at another point) takes the next:
//
//     EvaluatorScope taken(thread_index);          // gives it back on every exit
//     Evaluator& e = taken.get();
//     e.attach_mesh(mesh);
//     e.set_solution(&set, time);
//     double v = e.eval_root(tree);
//
// An evaluator belongs to the thread that took it; nothing in it is locked. The trees it
// reads are shared by every worker: the only writes to shared state are the check flag of
// a conditional and the run's discontinuity-reported flag, both atomic and one-way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/work_pools.h"
#include "baselib/numerics/points.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/locator.h"

class BString;
class BitVector;
class CoreMesh;
struct Fit;
struct FitOutcome;
class ParameterList;
class PDEData;
class PlainFormulaTable;
class SolutionSet;
class Table;
struct DComplex;
struct RanTable;
struct ThreadContext;
struct Tree;

// What the integration loops keep of one quadrature point beside its Locator, under the
// same number.
struct PointWeights {
    double weight = 0;      // the rule weight times the measure of the cell, side or leg there
    DPoint3 normal;         // side points: the weighted normal; leg points: the weighted tangent
    // Volume points: the test functions, plain (the basis values), the streamline term
    // (zero until upwinding fills it) and weighted (their sum).
    DVector plain;
    DVector upwind;
    DVector weighted;
};

class Evaluator : public PlanEvaluator {
public:
    static constexpr int kPoolSize = 10;
    static constexpr int kMaxCallDepth = 10;          // nested calls of descriptor functions
    static constexpr int kTolerablePowers = 5;        // fractional powers of negatives passed as 0
    static constexpr int kSidePointLists = 4;
    static constexpr int kLegPointLists = 6;
    static constexpr int kWorkStackStart = 50;
    static constexpr int kSubexpressionStep = 16;
    // Status bits, set for whoever wants them; the evaluator never reads them.
    static constexpr uint8_t kTinyDivisor = 1;        // a quotient got the substitute value
    static constexpr uint8_t kNegativeRoot = 2;       // a square root of a negative number

    // Every container empty, no run, the current locator the element's own.
    Evaluator();
    ~Evaluator() override;
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    // ---- binding ----

    // Binds to a run (null for none): clears the status bits and the point counts,
    // takes the run's time and current solution set, grows the work stacks to 50, and
    // clears the region set, error root and tangent list.
    void attach(PDEData* run);
    void set_solution(SolutionSet* set, double at_time);
    void attach_mesh(CoreMesh& mesh);
    // Forgets the current cell: field values then need a cell loaded first.
    void unload_cell();

    // ---- the pool of the calling thread ----

    // The next evaluator of the calling thread's pool ("Too many Evaluators" when all ten
    // are in use), stamped with the thread and its fractional-power count at 0. It keeps
    // its previous binding.
    static Evaluator& get_evaluator(int thread_index);
    static Evaluator& get_bound_evaluator(CoreMesh* mesh, SolutionSet* set, int thread_index, double at_time);
    // Gives the evaluator back; it must be the topmost one taken, else the release is
    // logged and "Illegal Release of Evaluator" raised.
    static void release_evaluator(Evaluator& evaluator);

    // The value of a tree without a cell, on the calling thread's pool, for a region:
    // the constants of the parse and the analysis.
    static double evaluate_without_cell(const Tree* tree, int region);

    // ---- scalar evaluation ----

    // The value at the current point; null gives 0.
    double eval(const Tree* node);
    // The top-level entry: the node becomes the error root, and a fatal signal during the
    // evaluation becomes an error of category 1.
    double eval_root(const Tree* node);
    // eval_root at (x, y, 0), the point not located in the mesh.
    double eval_root_p2(const Tree* node, const DPoint2& point) override;
    // eval_root_p2 at each of count points, the values in that order: one entry for them
    // all, for callers that sample a surface at many points (a size query's curvature
    // probes), where the entry costs as much as a small tree.
    void eval_root_p2_each(const Tree* node, const DPoint2* points, double* values, int count);
    // eval_root at a point localised in the current cell.
    double eval_root_p3(const Tree* node, const DPoint3& point) override;
    // eval_root_p3 at each of count points, as eval_root_p2_each.
    void eval_root_p3_each(const Tree* node, const DPoint3* points, double* values, int count);
    double eval_unop(const Tree* node, double x);
    double eval_binop(const Tree* node, double left, double right);
    double check_powerop(double base, double power);
    // The value of definition number (region 0) at the current point; a staged
    // definition gives the current stage's value. Numbers below 1 give 0. The tree
    // evaluated goes to evaluated when asked, for the place of an error.
    double eval_param(int number, const Tree** evaluated = nullptr);
    // The value of an expression at another point (an evalop node).
    double evalat(const Tree* node);
    // The text of a string leaf, or of the branch of a conditional its condition picks.
    const BString* stringeval(const Tree* node);

    // ---- leaves ----

    double eval_leafop(const Tree* leaf);
    // The value of a table-axis key: 0, x, y, z, the time, a variable, a definition.
    double coord_key(int key);
    // The coordinates of a point expression (n of them, the rest 0).
    void eval_point(DPoint3& out, const Tree* node, int n);
    // The place of movable point `number` when a mesh node carries it: the node's
    // coordinates (n of them) and true; false for a point at no joint.
    bool movable_point_node(DPoint3& out, const ParameterList* list, int number, int n) const;
    // Validates a stale FIT or integral record now, on a second evaluator of the thread
    // bound to the run's mesh with this one's solution, time and call arguments. A worker
    // thread refuses: its records were validated before the pool started.
    void refresh_fit(int record);
    // The value of a record's leaf at the current point (fit_values.cpp).
    double fit_leaf(const Tree* leaf);
    // XBOUNDARY or YBOUNDARY at the leaf's point, or at the current one.
    double boundary_position_leaf(const Tree* node);

    // ---- quadrature points, test functions and integrals (evaluator_points.cpp) ----
    // A cell's loops need, in this order: the cell loaded into the element, its
    // coefficients (load_slices), the volume points, the side or leg points where those
    // are integrated, and the upwind arrays when the equation asks for them.

    // The cell's coefficients from the bound solution set, once per cell and set.
    void load_slices();
    // The cell rule's points, weights, basis values and test functions; the element's
    // area becomes their total weight ("Quadrature has not been initialized!" without
    // a rule).
    void volume_weights();
    // The side rule's points on every side of the cell, side s opposite vertex s.
    void surface_weights();
    // The leg rule's points on leg 1 to 6 of a tetrahedron.
    void leg_weights(int leg);
    // The weighted outward normal and the weight of one side point.
    void surfw(Locator& point, PointWeights& weights, int side, int dimension, double rule_weight);
    // The test functions an integral node selects at the current point: a basis
    // gradient (s1 = 1 to 3), or by its index the plain, upwind or weighted array.
    void galerkin_weights(DVector& out, const Tree* node);
    // Streamline upwinding of every volume point from the mean velocity over the
    // cell's vertices and the diffusivity along it.
    void upwind_weights(const Tree* diffusion, const Tree* velocity, bool use_time_step, double factor);
    // The upwind coefficient of diffusivity D, speed f, cell size h and time step dt
    // (0: none).
    static double alpha_opt(double diffusivity, double speed, double size, double time_step);
    // The cell's extent along a unit direction: the largest projection of an edge.
    double vsize(const DPoint3& direction) const;
    // Sums over the loaded points; weighted ones are the integrals.
    double vol_integrate(const Tree* tree, bool weighted);
    void square_integrate(double& sum, double& sum_of_squares, const Tree* tree);
    double side_integrate(const Tree* tree, int side, bool weighted);
    double leg_integrate(const Tree* tree, int leg, bool weighted);
    // Sets the tangent sign of a side or leg (exactly one of them nonzero) from the
    // tangent orientation list and from the direction of its boundary edge; returns the
    // product of the side's direction with the edge's direction there.
    double tangent_setup(int side, int leg);

    // ---- basis arrays (evaluator_basis.cpp) ----
    // A basis array holds an expression's derivative with respect to each coefficient
    // of the cell: length n, or 1 for one value applied to every basis function, or 0,
    // which counts as zero.

    // The basis values (no selector) or their derivatives along s1, s2, s3.
    void basis_array(DVector& out, int s1, int s2, int s3);
    void eval_ba(DVector& out, const Tree* node);
    void ba_binop(DVector& out, int op, const Tree* node);
    void vscalar_ba(DVector& out, const Tree* node);
    // The integral over the cell of the inner expression's basis array.
    void unweighted_integral(DVector& out, const Tree* node);

    // ---- Galerkin vectors and Jacobians (evaluator_galerkin.cpp) ----
    // Rows are test functions and columns trial functions: n x n, or n x 1 for the
    // coupling to a global unknown.

    void eval_vg(DVector& out, const Tree* tree);
    void vol_galerkin(DVector& out, const Tree* tree);
    double eval_sg(const Tree* tree);
    void surf_galerkin(DVector& out, const Tree* tree, int side);
    void leg_galerkin(DVector& out, const Tree* tree, int leg);
    // m(i, j) = column[i] * row[j].
    void colrow(DMatrix& m, const DVector& column, const DVector& row);
    void eval_vj(DMatrix& out, const Tree* tree);
    void add_integral_jacobian(DMatrix& out, const Tree* integral, double sign);
    void vol_jacobian(DMatrix& m, const Tree* tree);
    void field_global_jacobian(DMatrix& m, const Tree* tree);
    void eval_sj(DVector& out, const Tree* tree);
    void surf_jacobian(DMatrix& m, const Tree* tree, int side);
    void leg_jacobian(DMatrix& m, const Tree* tree, int leg);
    // The row of a global equation over the cell's coefficients; the region set stays.
    void global_field_jacobian(DVector& out, const Tree* tree, const BitVector* regions);
    // m_c(i, j) = the integral of G_i d(phi_j)/dc for each coordinate c asked for.
    void motion_jacobian(DMatrix& mx, bool use_x, DMatrix& my, bool use_y, DMatrix& mz, bool use_z, const Tree* tree);

    // ---- vector and complex values (evaluator_vector.cpp) ----
    // The value kinds returned: 0 scalar (in x), 1 vector, 2 complex, 8 point.

    int eval_vec(DPoint3& out, const Tree* node);
    int eval_vec_root(DPoint3& out, const Tree* node);
    // eval_vec_root at a point localised in the current cell.
    int eval_vec_root_p(DPoint3& out, const Tree* node, const DPoint3& point);
    // A vector operator in scalar context (components, lengths, products, NORMAL and
    // TANGENTIAL).
    double vscalar(const Tree* node);
    int eval_complex(DComplex& out, const Tree* node);
    void eval_complex_root(DComplex& out, const Tree* node);
    // The height of the analytic cylinder surface, or its derivatives.
    double zcylinder(const Tree* node);

    // ---- tables and TRANSFER values (evaluator_tables.cpp) ----

    // The TABLE value (or derivative) at the point, or at the table's own keys when
    // none is given.
    double eval_table(const Tree* node, const DPoint3* point);
    // t[i] (t[i, j], t[i, j, k]): the data entry at the indexes.
    double table_entry(const Tree* node);
    double eval_transfer(const Tree* node, bool pull_to_centre);

    // ---- errors ----

    // The trace, the message, the node ("EVALUATING: ") and the error root ("IN
    // CONTEXT: ") to the thread's error file; with raise the message is then raised as a
    // parse error at the error root (the whole formula), or at the node without one.
    void report_error(const Tree* node, const char* message, bool raise);
    [[noreturn]] void raise_error(const Tree* node, const char* message);
    [[noreturn]] void illegal_operator(const Tree* node);
    [[noreturn]] void invalid_fit_reference(const Tree* node);
    // Counts one more fractional power of a negative number; raises after the fifth.
    void fractional_power(const Tree* node, double power, double base);
    // The once-a-run warning of a discontinuous conditional in a Jacobian: logged, and
    // asked when the job may ask; a no stops the evaluation with the warning.
    void discontinuity_warning(const Tree* node, double first, double second);
    // The same warning for basis arrays, with the two arrays.
    void array_discontinuity_warning(const DVector& then_array, const DVector& else_array, const Tree* node);
    // Two basis arrays of different lengths: both written out, then "Vector Size
    // Mismatch." raised.
    [[noreturn]] void vector_mismatch(const Tree* node, const DVector& left, const DVector& right);
    [[noreturn]] void vector_length_mismatch(const Tree* node, const DVector& array, int test_length);

    // ---- the record ----
    int16_t thread_index = 0;
    uint8_t status = 0;
    DVector2 argument_frames;       // frame k: the arguments of the k-th nested call
    NVector call_stack;             // function numbers of the active calls, innermost last
    PDEData* run = nullptr;
    // The quadrature points of the integration loops: the volume, per side and per leg.
    LocatorList volume_points;
    LocatorList side_points[kSidePointLists + 1];
    LocatorList leg_points[kLegPointLists + 1];
    uint8_t volume_count = 0;
    uint8_t side_count = 0;
    uint8_t leg_count = 0;
    uint8_t point_index = 0;
    double time = 0;
    SolutionSet* solution = nullptr;
    const BitVector* region_set = nullptr;
    Element element;
    Locator* locator = nullptr;     // the element's own, or a point list entry in a loop
    // The locator across the current side from the current one, linked by the side loops.
    Locator* jump_partner = nullptr;
    // Work vectors and matrices lent in stack order by the integration loops.
    DVectorV work_vectors;
    int work_vectors_used = 0;
    DMatrixV work_matrices;
    int work_matrices_used = 0;
    DVector subexpressions;         // common-subexpression values by number
    DVector sum_values;             // the SUM index values by slot
    BVector sum_active;             // whether the SUM of a slot is being evaluated
    const Tree* error_root = nullptr;
    const Tree* current_node = nullptr;
    int fractional_powers = 0;
    bool sum_probe = false;         // a SUM index read outside its SUM is 1
    const LVector* tangent_orientation = nullptr;
    double tangent_sign = 1.0;
    bool missing_argument = false;  // an argument was read while no call was active
    // The weights of the points, numbered as the point lists (entry 0 unused).
    std::vector<PointWeights> volume_data;
    std::vector<PointWeights> side_data[kSidePointLists + 1];
    std::vector<PointWeights> leg_data[kLegPointLists + 1];
    // The weights of the point a loop is evaluating; null outside the loops, where
    // integral nodes have no weight.
    const PointWeights* current_point = nullptr;
    DPoint3Vector vector_subexpressions;   // vector and complex subexpression values by number
    DVector2 array_subexpressions;         // basis-array subexpression values by number
    // Compiled forms of trees the root entries take their values from, lent by a
    // PlainFormulaScope (plain_formula.h); null for none.
    const PlainFormulaTable* plain_formulas = nullptr;

private:
    double eval_node(const Tree* node);
    double eval_integral(const Tree* node);
    double eval_complex_part(const Tree* node);
    double eval_special(const Tree* node);
    double eval_ifthen(const Tree* node);
    double eval_blend(const Tree* node);
    double eval_fuzz(const Tree* node);
    double eval_fuzz_slope(const Tree* node);
    double eval_floor(const Tree* node);
    double eval_ceiling(const Tree* node);
    double eval_pulse(const Tree* node, double left, double right);
    double eval_call(const Tree* node);
    double eval_argument(const Tree* leaf);
    double eval_sum(const Tree* node);
    double eval_subdef(const Tree* node);
    double eval_nodexyz(const Tree* node);
    // The value of a compiled tree at the current point, or false when the tree has no
    // compiled form or its form refuses the point.
    bool plain_value(const Tree* node, double& value) const;
    double divide(const Tree* node, double left, double right);
    double fractional_power_value(double base, double power);

    // ---- leaves (evaluator_leaves.cpp) ----
    static bool needs_cell(int op);
    bool has_cell() const { return element.attached && element.cell > 0; }
    double coordinate(int number) const;
    double field_value(const Tree* leaf);
    double rate_value(const Tree* leaf);
    double old_field_value(const Tree* leaf);
    double power_component(const Tree* leaf);
    double global_value(const Tree* leaf, bool rate);
    double jump_value(const Tree* leaf);
    double parameter_value(const Tree* leaf, int number);
    double array_variable(const Tree* node, double x);
    double array_global(const Tree* node, double x);
    double array_element(const Tree* node, double x);
    double matrix_element(const Tree* node, double row, double column);
    double scale_size();
    // SPACE_ERROR: the current cell's error of the last measure, combined (index 0) or
    // of the variable; 0 for a cell the measure has not seen.
    double cell_error(const Tree* leaf);
    double normal_component(const Tree* leaf, int axis);
    double tangent_component(const Tree* leaf, int axis);
    double eigenvalue(bool imaginary) const;
    double sum_variable(const Tree* leaf);
    bool variable_active(int variable, bool strict) const;
    const SolutionSet& current_set(const Tree* leaf) const;
    const LVector& coefficient_counts(int variables);
    void gather(const SolutionSet& set);
    void gather_one(const DVector& vector, int variable);
    double interpolate(const Tree* leaf, const DVector& local);
    const ParameterList* parameters() const;
    RanTable& random_table() const;

    LVector counts_;                // coefficients per cell of each variable, for the gathers

    // ---- basis arrays (evaluator_basis.cpp) ----
    void third_derivatives(DVector& out, int kind);
    // The Euclidean length of the basis array of a febasis leaf.
    double basis_length(const Tree* leaf);
    void ba_leaf(DVector& out, const Tree* node);
    void ba_unary(DVector& out, const Tree* node);
    double single_binop(const Tree* node, int op, double left, double right);
    double ba_divide(const Tree* node, double left, double right);
    void vector_components(const Tree* node, const Tree* vec, DVector* parts[3], int count);
    void vscalar_ba_1d(DVector& out, const Tree* node);
    void vscalar_ba_2d(DVector& out, const Tree* node);
    void vscalar_ba_3d(DVector& out, const Tree* node);
    void ba_special(DVector& out, const Tree* node);
    void ba_ifthen(DVector& out, const Tree* node);
    void ba_blend(DVector& out, const Tree* node);
    void ba_fuzz_slope(DVector& out, const Tree* node);
    void ba_floor(DVector& out, const Tree* node);
    void ba_sum(DVector& out, const Tree* node);
    void ba_subdef(DVector& out, const Tree* node);

    // ---- Galerkin vectors and Jacobians (evaluator_galerkin.cpp) ----
    void combine(DVector& out, const DVector& b, double sign, const Tree* node);
    void boundary_galerkin(DVector& out, const Tree* tree, LocatorList& points, const std::vector<PointWeights>& weights,
                           int count, int side, int leg);
    void boundary_jacobian(DMatrix& m, const Tree* tree, LocatorList& points, const std::vector<PointWeights>& weights,
                           int count, int side, int leg);
    [[noreturn]] void jacobian_size_mismatch(const Tree* tree, const DMatrix& m, const DMatrix& w);

    // ---- vector and complex values (evaluator_vector.cpp) ----
    int vector_node(DPoint3& out, const Tree* node);
    int vector_binop(DPoint3& out, const Tree* node);
    int vector_group(DPoint3& out, const Tree* node);
    int vector_special(DPoint3& out, const Tree* node);
    void store_vector(int slot, const DPoint3& value);
    // The coordinates of the problem: the parse's, else the mesh's.
    int problem_dimension() const;
    double component(const Tree* argument, int k);
    DPoint3 vector_argument(const Tree* node, const Tree* argument, bool point_too);
    double vscalar_1d(const Tree* node);
    double vscalar_2d(const Tree* node);
    double vscalar_3d(const Tree* node);
    double first_component(const Tree* node, const Tree* argument);
    void complex_binop(DComplex& out, const Tree* node);
    void complex_group(DComplex& out, const Tree* node);
    int complex_special(DComplex& out, const Tree* node);

    // ---- tables (evaluator_tables.cpp) ----
    Table& table_record(const Tree* node);

    // ---- records (fit_values.cpp) ----
    void bind_helper(Evaluator& helper) const;
    // The leaf's record, refreshed when asked and stale; one that reads call arguments is
    // computed into own. own also receives the record's stored values otherwise.
    const Fit& fit_in_use(const Tree* leaf, FitOutcome& own, bool refresh);
    const Fit& valid_record(const Tree* leaf);
    double projected_value(const Tree* leaf);
    double val_value(const Tree* leaf);
    double edge_distance(const Tree* leaf);

    // ---- errors (evaluator.cpp) ----
    void warn_discontinuity(const Tree* node, const std::string& values);
};

// EvaluatorPool: the ten evaluators of one thread, taken and given back in stack order,
// reached through the thread's context. Bound to a run, its evaluators are attached to
// it and the run's name tables serve the thread's tree printers.
struct EvaluatorPool {
    PDEData* run = nullptr;
    int top = 0;                    // evaluators in use
    std::unique_ptr<Evaluator> evaluators[Evaluator::kPoolSize + 1];   // 1 to 10

    EvaluatorPool();
    ~EvaluatorPool();
    EvaluatorPool(const EvaluatorPool&) = delete;
    EvaluatorPool& operator=(const EvaluatorPool&) = delete;

    void fill();
    void free_all();
    // Binds the pool to a run (null: none): top 0, every evaluator attached to it.
    void bind(PDEData* run);
    // Gives the evaluator back ("Illegal Release of Evaluator" out of order); without
    // raise an illegal release is only logged.
    void pop_ev(Evaluator& evaluator, bool raise);

    // The pool of a thread context, built when the thread has none.
    static EvaluatorPool& of_context(ThreadContext* context);
    // Frees a context's pool.
    static void release(ThreadContext* context);
};

// EvaluatorScope: an evaluator taken from the calling thread's pool for one scope and
// given back when the scope ends, an error included.
class EvaluatorScope {
public:
    explicit EvaluatorScope(int thread_index);
    ~EvaluatorScope() noexcept(false);
    EvaluatorScope(const EvaluatorScope&) = delete;
    EvaluatorScope& operator=(const EvaluatorScope&) = delete;
    Evaluator& get() const { return evaluator_; }

private:
    Evaluator& evaluator_;
    int unwinding_;
};

namespace Control {
// Selects the run's cell, side and leg rules for the problem's dimension and basis
// order, at the start of the solution stage.
void set_quadratures(PDEData& run);
}  // namespace Control
