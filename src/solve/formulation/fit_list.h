// Fit and FitList: the stored-value records behind FIT, SAVE, LUMP, RESOLVE, the
// integrals, the extremes, VAL, EDGE_DISTANCE, JACOBIAN and the boundary positions.
// The descriptor's function calls intern one record per distinct use; the expression
// leaf that stands for the use carries the record's kind (its operator code) and its
// index. The formulation fills the analysed trees and the domain selection, and the
// evaluation of the records keeps their values.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "baselib/containers/bit_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "language/expressions/tree_vector.h"

class Domain;
class Evaluator;
class PDEData;
struct FitSystem;
struct FitSideIndex;
struct Tree;

// What one computation of an integral, extremum or VAL yields: the value, where an
// extremum lies and when, VAL's cell and the derivative sums. A record that reads a
// function's arguments is computed into an outcome of the evaluator's own, never into
// the shared record.
struct FitOutcome {
    double value = 0;
    double time = 0;                // of a time extremum
    DPoint3 spot;                   // of a global extremum
    int32_t cell = 0;               // VAL's cell
    DVector2 jacobian_sums;         // per variable: one entry, or VAL's basis array
    DVector coordinate_sums;        // up to seven coordinate and time derivatives
};

// One side of one cell, as the EDGE_DISTANCE table lists them: a pair rather than a
// packed code, so that any cell count the mesh allows fits.
struct CellSide {
    int32_t cell = 0;
    int32_t side = 0;
    bool reversed = false;      // the side runs against the path
};

struct Fit {
    Fit() = default;
    // Frees the key trees and the analysed trees.
    ~Fit();
    Fit(const Fit&) = delete;
    Fit& operator=(const Fit&) = delete;

    // ---- identity and key, set at interning ----
    int32_t index = 0;
    int32_t kind = 0;                   // operator code of the leaf that refers to the record
    Tree* expression = nullptr;         // owned
    Tree* second = nullptr;             // FIT's smoothing weight, VAL's point, a pair's second operand; owned
    int32_t parameter = 0;              // a numeric parameter (the basis order of SAVE)
    double number = 0;                  // a numeric value
    int32_t selector = 0;               // region, layer or surface number given as a number
    char selector_letter = 0;           // 'R', 'L' or 'S' when the selector is one, else 0
    BStringVector names;                // selector names
    std::vector<uint8_t> names_used;    // 1-based, one per name
    TextLoc selector_place;             // the selector in the descriptor
    uint8_t uses_arguments = 0;         // the expression refers to a user function's arguments
    int32_t variables[2] = {};          // u and v of a JACOBIAN record

    // ---- analysis, filled by the formulation ----
    // Stores the derivative the differentiator found for a region: by a coordinate or
    // time (selector 1 to 6) among the coordinate terms (slot = selector), by variable v
    // (selector -v) among the Jacobian terms, each row sized to the variables given.
    // Takes the tree; an earlier one in the slot is freed.
    void store_derivative(int region, int selector, Tree* derivative, int variables);
    // Forgets what an earlier analysis built: trees, dependencies, selections.
    void reset_analysis();

    // ---- domain selection (fit_selection.cpp) ----
    // The regions a volume record covers: the region its selector names, or all
    // regions. An empty selection asks whether to go on ("Abort" stops the analysis).
    void select_volume_regions(const Domain& domain);
    // The boundary segments of a 2D boundary record: those of the path (or feature) it
    // names, else every segment; with a region, only the segments bordering it.
    void select_boundary_2d(const Domain& domain);
    // The faces of a 3D surface or position record and the brick each counts with: the
    // patches of the surface it names (of a region, a layer, above or below), the
    // sidewalls of a path, the faces that bound a region, or every outer face. A name
    // left over is an error; an empty set of faces, then of bricks, asks whether to go
    // on.
    void select_surfaces(const Domain& domain);
    // The edges of a 3D path record: the path it names (on a surface when one is
    // named), with a region only the edges bordering its brick. "No Boundary Specified
    // for Boundary integral" without a path.
    void select_boundary_3d(const Domain& domain);
    // A selector name that no resolver took raises "The Selector \"%s\" is Undefined"
    // at the selector.
    void check_names_used() const;

    void* owner = nullptr;              // the run context, set again before each validation
    TreeVector regional;                // analysed expression by region, null where excluded
    TreeVector2 jacobian_terms;         // by region, by variable
    uint8_t has_jacobian = 0;
    static constexpr int kCoordinateTerms = 7;
    TreeVector2 coordinate_terms;       // by region, up to seven derivative trees
    LVector dependencies;               // the records the analysed trees use
    LVector dependent_variables;        // the variables they use
    int32_t level = 1;                  // 1, 3 on moving meshes, raised to the trees' class
    uint8_t solution_dependent = 0;     // a coordinate, variable or time reference; TIMEMIN/MAX
    int32_t basis = 0;                  // the mesh basis a FIT record projects onto

    // ---- domain selection, filled by the selectors ----
    BitVector selected_regions;         // 2D regions, or the bricks in 3D
    BitVector selected_faces;           // 3D domain faces
    BitVector selected_boundaries;      // boundary segments (2D) or edges (3D)
    BitVector inner_boundaries;         // selected segments with the same region on both sides
    const LVector* path = nullptr;      // the selected boundary path's segment list, or null

    // ---- values ----
    uint8_t valid = 0;
    double value = 0;
    double extreme_time = 0;            // when a time extremum was reached
    double previous_integrand = 0;      // TIME_INTEGRAL's integrand at its last update
    double update_time = 0;             // and the time of that update
    uint8_t time_started = 0;           // TIME_INTEGRAL has an integrand from an earlier step
    DPoint3 spot;                       // where a global extremum lies
    DVector vector;                     // FIT and SAVE coefficients, LUMP cell values
    int32_t basis_stamp = 0;            // the mesh basis the vector belongs to
    int32_t located_cell = 0;           // VAL's cell
    int32_t warnings = 0;               // curved-boundary warnings given
    DVector2 jacobian_sums;             // the derivative sums of the last computation
    DVector coordinate_sums;
    DVector distances;                  // EDGE_DISTANCE: the distance at the end of each side
    std::vector<CellSide> distance_sides;   // and that side, in path order
    std::unordered_map<int64_t, int32_t> distance_positions;   // cell and side -> table entry
    // The boundary sides of XBOUNDARY and YBOUNDARY by coordinate, built on first use
    // for the mesh it stamps (under the lock) and dropped when the mesh changes.
    std::shared_ptr<const FitSideIndex> position_index;
    std::mutex position_lock;

    // ---- validation (fit_values.cpp) ----
    // Recomputes the record by its kind, its dependencies first.
    void validate_fit(PDEData& run, Evaluator& evaluator);
    // Validates the stale records of the list that read no function arguments.
    static void validate_fits(PDEData& run, const NVector& list, Evaluator& evaluator, bool progress);
    // Marks stale the records of level L or above and the solution-dependent ones; with
    // changed given, only those among them that use a changed variable.
    static void invalidate_fits(PDEData& run, int level, const NVector* changed);
    // After a time step from t0 to t1: the time extrema and TIME_INTEGRALs of the list.
    static void advance_time_integrals(PDEData& run, const NVector& list, Evaluator& evaluator, double t0,
                                       double t1);
    // Stores an outcome in the record.
    void keep(FitOutcome& outcome);

    // ---- integrals, extrema, VAL and boundary positions (fit_integrals.cpp) ----
    // Each computes into the outcome from the evaluator's mesh, solution and time.
    void volume_integral(Evaluator& evaluator, FitOutcome& out) const;
    // With distances, also the EDGE_DISTANCE table along the record's path (into the
    // record: such a record reads no arguments).
    void boundary_integral_2d(Evaluator& evaluator, FitOutcome& out, bool distances);
    // Over the selected faces of the selected bricks (3D); a face between two cells
    // that take part is half of each one's.
    void surface_integral(Evaluator& evaluator, FitOutcome& out) const;
    // Along the legs of the selected edges (3D), each leg once.
    void boundary_integral_3d(Evaluator& evaluator, FitOutcome& out) const;
    void extremum(Evaluator& evaluator, FitOutcome& out) const;
    void evalat(Evaluator& evaluator, FitOutcome& out) const;
    // XBOUNDARY, YBOUNDARY and ZBOUNDARY at the point: the first selected side (face in
    // 3D) that spans it.
    double boundary_position(Evaluator& evaluator, const DPoint3& point);
    // The 3D form of boundary_position: over the selected faces.
    double face_position(Evaluator& evaluator, const DPoint3& point);
    // The warning that a position in a curved cell ignores the curvature; counted.
    void curved_boundary_warning(char letter);

    // ---- FIT, SAVE and LUMP (fit_solution.cpp) ----
    // The fit matrix over the coefficients of a region (0: all cells), with the
    // smoothing of weight w when given; v > 0 keeps to the cells where v is active.
    static void fit_matrix(PDEData& run, FitSystem& system, int region, const Tree* weight, Evaluator& evaluator,
                           int variable, bool boundary);
    // The fit of the trees (one, or one per region) into result, indexed by coefficient.
    static void fit(PDEData& run, FitSystem& system, DVector& result, int region, Evaluator& evaluator,
                    const TreeVector& trees, int variable, bool impose, const Tree* place);
    void do_save(DVector& result, Evaluator& evaluator) const;
    void lump_cells(DVector& result, Evaluator& evaluator) const;
};

class FitList {
public:
    static constexpr int kGrowth = 16;   // slots added when the array is full

    FitList() = default;
    ~FitList() { destroy(); }
    FitList(const FitList&) = delete;
    FitList& operator=(const FitList&) = delete;

    // Destroys every record and the array.
    void destroy();
    // Appends an empty record, which knows its index; its index.
    int grow();

    // Each look-up returns the index of the last record equal in its key, or appends a
    // record holding the key (the other key fields zero). The list takes over the
    // trees it is given: a match frees them.
    int find_numbered(Tree* expression, int parameter, int kind, double number);
    int find_named(Tree* expression, int selector, const BString& name, int kind);
    int find_named_list(Tree* expression, int selector, const BStringVector& names, int kind);
    int find_pair(Tree* expression, Tree* second, int kind);

    // Closes the list of record numbers under dependency: the records each listed one
    // uses are appended, each once, the appended ones taken in turn.
    void add_dependencies(NVector& list) const;
    // The records the equations use may not include a TIME_INTEGRAL: "Implicit
    // dependences of variables\nin TIME_INTEGRALs are illegal.\nUse a GLOBAL VARIABLE."
    // at its expression.
    void check_time_integrals(const NVector& list) const;

    // The expression to evaluate for a region: the record's own for region 0, beyond
    // the regional trees or where the region has none; else the region's tree, or its
    // Jacobian term for the variable when one is asked for and exists.
    const Tree* region_tree(int index, int region, int variable) const;

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    // Record 1 to count; "Index Error" outside.
    Fit& operator[](int index);
    const Fit& operator[](int index) const;

private:
    // The last record of the kind over an expression of the same shape accepted by the
    // test, or 0: only the records of its bucket are tried.
    template <class Match>
    int last_matching(int kind, const Tree* expression, Match match);
    int add(Tree* expression, Tree* second, int kind);
    // Files the records made since the last look-up (however they were made) in the
    // buckets of their kind and expression shape.
    void index_new_records();
    // The bucket of a kind and an expression: equal trees, in any order of commuting
    // operands, fall into one bucket.
    static uint64_t bucket_key(int kind, const Tree* expression);

    std::unordered_map<uint64_t, std::vector<int32_t>> buckets_;   // record numbers, ascending
    int32_t indexed_ = 0;               // records filed in the buckets
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<std::unique_ptr<Fit>[]> items_;   // 1-based; new slots are null
};
