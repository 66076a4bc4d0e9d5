// ParseContext: what the descriptor front end needs of the run context of the job it
// parses for. The run context implements it (tests give their own); the parse state
// writes what it builds straight into it, so that nothing is handed over when the
// parse ends. The record ParseRecord holds the run's fields that only the front end
// writes; the services reach the run's coordinate system, evaluator, selectors and
// front end, which live in the layers above.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/text_loc.h"
#include "geometry/domain/reconnect_ops.h"
#include "language/descriptor/parsed_problem.h"
#include "language/expressions/tree_vector.h"
#include "language/expressions/variable_lists.h"

class AnalysisContext;
class PlanEvaluator;
class RunLink;
class DefinitionRecord;
class DomainSpec;
class PlotLink;
class IDRecord;
class SymTable;
class SymTableNest;
struct Tree;

// The TIME paragraph.
struct ParsedTimeRange {
    double start = 0;
    double end = 0;
    bool end_given = false;         // a TO clause gave the end, which may be 0
    double by = 0;                  // the BY step
    double halt = 0;                // HALT value
    double limit = 0;               // LIMIT value
    Tree* halt_condition = nullptr; // HALT comparison; the run's, freed with it
    DVector critical;               // CRITICAL times in the order written
};

// The problem-wide mesh reconnection settings of RECONNECT lists.
struct ReconnectSettings {
    // A RECONNECT list was read: a moving mesh is reconnected instead of regridded, and
    // the regions and layers carry their own switches.
    bool enabled = false;
    bool on[reconnect_op::count + 1] = {};   // by reconnect_op code
    LVector order;                  // reconnect_op codes in the order the refiner applies them
};

// The variable record of one variable number.
struct ParsedVariable {
    int32_t partner_base = 0;       // the real part's number of a complex pair
    int32_t partner = 0;            // the imaginary part's number, on the real part
    int32_t component = 0;          // component index of a vector's component
    bool complex = false;
    bool time_dependent = false;    // an equation of the variable holds a time derivative
    uint8_t inherited[2] = {};      // the two settings a part or component takes from the one before
};

// The run-context fields the front end writes.
struct ParseRecord {
    // ---- time and stages ----
    bool time_dependent = false;
    bool stage_dependent = false;
    bool staged_time = false;        // stage-dependent and time-dependent together
    int32_t declared_stages = 0;     // the stage count the descriptor declares
    int32_t staged_values = 0;       // the stage count found in STAGED values
    ParsedTimeRange time;

    // ---- coded text ----
    bool reading_coded = false;
    bool has_coded = false;          // the descriptor holds coded text: none of it may be shown

    // ---- coordinate system ----
    char axis = 0;                   // 0, 'x' or 'y': the cylinder axis
    int32_t dimension = 0;           // the problem's dimension
    int32_t domain_dimension = 0;
    TextLoc coordinates_place;       // the COORDINATES statement

    // ---- variables ----
    NamedVarList named_variables;    // kind 1 variable, 2 global variable
    int32_t variable_count = 0;
    int32_t global_count = 0;
    int32_t last_variable = 0;       // the number declared last
    BStringVector variable_names;    // by variable number
    std::vector<ParsedVariable> variables;   // by variable number, element 0 unused
    BVector gvaractive;              // sized to the global variable count

    // ---- extrusion ----
    int32_t layer_count = 0;         // layers of the extrusion named so far
    int32_t closing_surface = 0;     // the rotation surface that closes a full revolution
    bool surface_functions = false;  // surfaces given by SURFACE statements
    ReconnectSettings reconnect;

    // ---- equations, initial values, loops, optimiser, END ----
    ParsedProblem problem;

    // ---- BOUNDARIES: regions, conditions and mesh spacings ----
    int32_t highest_region = 0;      // the highest region number made
    bool contact_conditions = false; // a CONTACT condition is given
    bool explicit_variables = false; // an EXPLICIT condition or equation is given
    bool inactive_variables = false; // some variable is INACTIVE in some region
    BVector velocity_conditions;     // per variable: a VELOCITY condition moves its mesh
    TreeVector gexpliciteq;          // per global variable (its position among the globals)
    // The MESH_SPACING and MESH_DENSITY entries: the spacing tree, its value when it is
    // constant (else 0), and the region, loop, layer and surface it was given in.
    TreeVector spacing_trees;
    DVector spacing_values;
    LVector spacing_regions;
    LVector spacing_loops;
    LVector spacing_layers;
    LVector spacing_surfaces;
};

class ParseContext {
public:
    virtual ~ParseContext() = default;

    virtual ParseRecord& record() = 0;
    // The run's nest of symbol tables; its outermost table is the global one.
    virtual SymTableNest& symbol_nest() = 0;
    // Entries 1 to 3 the space coordinates, 4 and 5 R and PHI, 6 time.
    virtual BStringVector& coordinate_names() = 0;
    // The analysis context the parse state's analysis object reads (may be null).
    virtual AnalysisContext* const* analysis_context() = 0;
    virtual int thread_index() const = 0;
    virtual int stage_number() const = 0;
    // The folder of the script: include names are resolved against it.
    virtual BString script_folder() const = 0;

    // ---- coordinate system ----
    virtual bool coordinates_in_place() const = 0;
    // The dimension of the named system with the given names, 0 for no system.
    virtual int select_coordinates(const BString& keyword, const BStringVector& given) = 0;
    // Registers the coordinates in the global table (the default system when none was
    // selected); given_count names were given with the keyword.
    virtual void build_coordinates(int given_count) = 0;
    virtual int coordinate_dimension() const = 0;
    // 1 X or 2 Y for a cylindrical system, else 0.
    virtual int cylinder_axis() const = 0;
    virtual void define_time() = 0;

    // ---- values ----
    // The value of a constant tree for the region; false when it has none.
    virtual bool evaluate_constant(const Tree* tree, int region, double& value) = 0;
    // The error limits ERRLIM (0), XERRLIM (1) and TERRLIM (2), brought up to date
    // with the selectors for 1 and 2.
    virtual double error_limit(int which) = 0;
    // A parameter for a predefined definition (R, THETA) with its tree for all
    // regions; its number.
    virtual int add_parameter(IDRecord* entry, Tree* definition) = 0;
    // The tree depends on the stage through a definition it refers to, or refers to a
    // parameter the optimiser holds.
    virtual bool depends_on_stage(const Tree* tree) const = 0;

    // ---- domain and front end ----
    // The name is that of a loop, region, layer or extrusion surface of the domain.
    virtual bool domain_name_in_use(const BString& name) const = 0;
    // The run's domain, which the BOUNDARIES and EXTRUSION actions fill; made on the
    // first request. Null in a run that keeps none.
    virtual DomainSpec* domain_spec() { return nullptr; }
    // The evaluator through which the BOUNDARIES actions trace implicit curves; null
    // for the evaluator of the run that owns the domain.
    virtual PlanEvaluator* plan_evaluator() { return nullptr; }
    // ASK USER: the number entry of the front end on the main thread (task 48), which
    // writes the entered number into the value. The batch program's entry leaves the
    // value as it is, which this default does too.
    virtual void ask_number(double& value, const BString& prompt) {
        (void)value;
        (void)prompt;
    }

    // The desktop program saves an include file open and changed in an editor.
    virtual void check_save(const BString& path) { (void)path; }
    // The job's selectors, BATCH list and front-end questions (null: no job).
    virtual RunLink* run_link() { return nullptr; }
    // The run's plot lists for the PLOTS, MONITORS and HISTORIES actions (null: none).
    virtual PlotLink* plot_link() { return nullptr; }

    // ---- definitions ----
    // What the definition actions write (parameters, FIT records, functions, title);
    // null in a run that keeps none.
    virtual DefinitionRecord* definitions() { return nullptr; }
};
