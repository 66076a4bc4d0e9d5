// AnalysisContext: what the analysis object (Modifier) reads of the run context it is
// bound to. The run context of a job implements it; the expression code sees nothing
// else of the run. A Modifier without a bound context reads every switch as off, which
// is the state of a descriptor whose SELECT section names none of them, and finds no
// parameters.
//
// The services after the three switches belong to later stages of the run (FIT
// records, TRANSFER data, the descriptor symbol table). Their defaults raise "... is not
// available in this build" as internal errors, so an expression that needs one fails
// plainly until the run context answers it; constants are evaluated by the evaluator.
#pragma once

#include <cstdint>

class BString;
class ParameterList;
struct CoordinateMetric;
struct Tree;

// An entry of the global scope of the descriptor's symbol table.
struct GlobalSymbol {
    int32_t kind = 0;                 // the entry's kind
    int32_t index = 0;                // the number of the named thing in its own list
    const BString* name = nullptr;    // the entry's name, owned by the table
};

class AnalysisContext {
public:
    virtual ~AnalysisContext() = default;
    // SELECT DONTSIMPLIFY: the simplifier returns every tree unchanged.
    virtual bool dont_simplify() const = 0;
    // SELECT DOMULMUL: sums and differences of products factor out a common factor.
    virtual bool do_mulmul() const = 0;
    // SELECT DODIVDIV: sums and differences of quotients over one denominator are
    // put over it.
    virtual bool do_divdiv() const = 0;

    // ---- what the classifier and the inliner read ----

    // The run's parameter list (its DEFINITIONS); null while the run has none.
    // Classifying writes classes into the definitions, so the list is not const.
    virtual ParameterList* parameters() const { return nullptr; }
    // Space dimensions of the problem, 1 to 3; 0 before the coordinates are set.
    virtual int space_dimensions() const { return 0; }
    // The stage being run: 1 and up in a staged run, 0 or less otherwise.
    virtual int current_stage() const { return 0; }
    // The volume Jacobian depends on the unknowns (a moving mesh).
    virtual bool jacobian_depends_on_unknowns() const { return false; }
    // The eigenvalue of the run is complex.
    virtual bool complex_eigenvalue() const { return false; }
    // Whether field `field` of TRANSFER file `file` varies over the domain; true for
    // every field when the process-wide switch that treats all transfer data so is set.
    virtual bool transfer_field_varies(int file, int field) const;
    // FIT, integral or extremum record n: its own expression tree, and its defining
    // tree for a region and layer (the generic tree when there is none of its own;
    // null when the record has no tree).
    virtual Tree* fit_expression(int record) const;
    virtual Tree* fit_region_tree(int record, int region, int layer) const;
    // The scalar value of a constant tree for the region given, without a cell: by
    // default through the evaluator of the calling thread (constant_tree_evaluator).
    virtual double evaluate(const Tree* tree, int region) const;
    // The evaluator's flag for values that cannot be evaluated yet.
    virtual bool evaluation_pending() const { return false; }
    // Looks a name up in the global scope of the symbol table; false when absent.
    virtual bool find_global_symbol(const char* name, GlobalSymbol& entry) const;

    // ---- what the vector operators, the differentiator and the rewrites read ----

    // The coordinate system of the run; null for a run without one, which is Cartesian.
    virtual const CoordinateMetric* coordinate_metric() const { return nullptr; }
    // The problem is a single surface embedded in 3D.
    virtual bool embedded_surface() const { return false; }
    // The basis number of field variable v (the index of its febasis node).
    virtual int variable_basis(int variable) const;
    // The basis number that a table argument's derivative by a variable stands for.
    virtual int current_basis() const;
    // The per-variable flag that makes a table argument's derivative by v equal to 1.
    virtual bool table_argument_unit(int variable) const;
    // The formula builder is building constraints or global equations, and the
    // derivative of an integral is an integral of the derivative.
    virtual bool integral_expansion() const { return false; }
    // Whether integral record n covers region r.
    virtual bool integral_covers_region(int record, int region) const;
    // Stores the derivative of FIT, VAL or integral record n for a region: by a
    // coordinate or time (selector 1 to 6) into its coordinate-derivative slots, by a
    // variable (selector -v) into its Jacobian slots. Takes the tree.
    virtual void store_fit_derivative(int record, int region, int selector, Tree* derivative) const;
    // The rotation axis of a domain built by rotation (1 X, 2 Y), 0 when none.
    virtual int rotation_axis() const { return 0; }
};

// The context of a Modifier bound to no run: every switch off, nothing available.
const AnalysisContext& no_run_context();

// The value of a constant tree for a region on the calling thread's evaluator pool,
// installed by the evaluator with the first pool it builds; null in a program without one.
extern double (*constant_tree_evaluator)(const Tree* tree, int region);
