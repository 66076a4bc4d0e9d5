// Formulas: the analysed formulas of a run. The analysis stage (Control::do_analyze)
// calls analyze_eq, which turns the parsed trees of the descriptor (definitions,
// equations, boundary conditions, initial values, FIT and integral records, plots) into
// the trees the evaluator, the assembly and the residual read: parameters inlined per
// region, vector operators expanded, equations split into operator, source and time
// parts with their Galerkin forms and Jacobians, common subexpressions linked.
//
// The record works on what the parse left in the run's parse link: the equation list,
// the BC tables and the initial values of the ParsedProblem, the parameter list and the
// FIT records of the DefinitionRecord. It owns the analysed initial values and what the
// analysis writes for the solver (the common-subexpression table, the FIT reference
// lists, the coupling matrix, the point-equation count).
//
// The sign road, written once. An equation's tree is its left side minus its right
// side. Split by dependence it is P + S, P the terms on the unknowns and S the rest:
//
//     source         = integral((-S) * w)              (the only negation of S)
//     space_galerkin = integral(V * w) - sum_k integral(F_k * dw/dx_k)
//     surface_galerkin = sum_k boundary_integral(F_k * n_k * w)
//
// where integration by parts of P collects the terms d(F_k)/dx_k into the flux F and
// leaves the rest V. The residual of an element is space_galerkin - source plus what
// the boundary contributes. NATURAL(u) = g therefore sets the outward flux F.n of the
// equation as written: for -div(k*grad(u)) = f the flux is F = -k*grad(u), and the
// natural value is -k*du/dn; for div(k*grad(u)) + f = 0 it is +k*du/dn.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/pointer_vector.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree_vector.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/run_analysis.h"

class BCSetTable;
struct BoundaryCondition;
struct Parameter;
class DefinitionRecord;
class Domain;
class EquationList;
class FitList;
class Metric;
class ParameterList;
class PDEData;
class Plot;
struct Fit;
struct ParsedProblem;
struct ParseRecord;
struct Tree;

// What analysing one field equation in one region produced, before the trees are
// linked and stored: kept per equation so that regions whose inlined tree is the same
// share one analysis.
struct FieldForms {
    int order = 0;
    Tree* galerkin = nullptr;
    Tree* surface = nullptr;
    TreeVector jacobian;            // by variable
    TreeVector surface_jacobian;
    LVector jacobian_complexity;
    LVector surface_jacobian_complexity;
    Tree* upwind_velocity = nullptr;
    Tree* upwind_diffusion = nullptr;
    bool upwind = false;
    bool nonlinear = false;
    bool point_equation_kept = true;
    FieldForms() = default;
    FieldForms(const FieldForms&) = delete;
    FieldForms& operator=(const FieldForms&) = delete;
    ~FieldForms();
};

// What the conditional check of an equation reports through: the run's job log, the
// job thread's debug file, the REPORT_DISCONTINUITIES selector and the program's dialog.
class RunReporter : public ConditionalReporter {
public:
    explicit RunReporter(Formulas& formulas) : formulas_(formulas) {}
    void log_line(const char* text) override;
    FILE* debug_file() override;
    bool report_discontinuities() const override;
    bool ask_continue(const char* question) override;
    BString variable_name(int variable) const override;

private:
    Formulas& formulas_;
};

class Formulas {
public:
    // Per-region forms of one field equation analysed so far, by the hash of the
    // prepared space part: a region whose space part is the same tree as an earlier
    // one's takes copies of that region's results.
    struct FormsMemo {
        struct Entry {
            Tree* key = nullptr;
            FieldForms* forms = nullptr;
        };
        std::unordered_multimap<uint64_t, Entry> entries;
        void clear();
        ~FormsMemo() { clear(); }
    };

    // Formulas::construct: empty analysed tables over the run's parse records; creates
    // the analysis object used for parameter locking.
    explicit Formulas(PDEData& run);
    // Formulas::destruct: the analysed trees and tables; the parse records stay with the
    // parse link.
    ~Formulas();
    Formulas(const Formulas&) = delete;
    Formulas& operator=(const Formulas&) = delete;

    // ---- the driver (analysis_driver.cpp) ----

    // The whole analysis, in the stage order of the run; returns 1.
    int analyze_eq();
    void build_equations(bool listing);
    void set_nonlinear(Equation& equation);
    void set_nonlinear_variable(int variable);

    // ---- parameters (formulas.cpp) ----

    void lock_params();
    // A new tree: the definition copied, inlined, expanded and classified for the
    // analysis region of the locking object.
    Tree* expand_param(const Tree* tree, int region);
    // Whether the tree is constant, and its value; adds its parameters to the used set.
    bool if_constant(Tree* tree, double& value);
    void lock_array_param(int number);
    void lock_matrix_param(int number);
    void tag_movable_points();

    // ---- Galerkin, time and Jacobian forms (galerkin_forms.cpp) ----

    // The Galerkin forms of a part (consumed) for the equation's variable: returns the
    // highest space order. Results: volume form, surface form, the upwind integral (null
    // without UPWIND) and copies of the parts by order (null when absent or zero).
    struct Galerkins {
        Tree* volume = nullptr;
        Tree* surface = nullptr;
        Tree* upwind = nullptr;
        Tree* part[3] = {};         // second, first and zero order
        ~Galerkins();
    };
    int build_galerkins(const Equation& equation, Tree* tree, Galerkins& out, Modifier& analyzer);
    // The space forms of an equation in a region: the space part is consumed.
    void field_equation(Equation& equation, Tree* space, int region, FormsMemo& memo);
    void build_timedep(Equation& equation, Tree* time, int region);
    void build_upwind(const Equation& equation, const Tree* zero, const Tree* first, const Tree* second, int region,
                      FieldForms& forms);
    void lagrangianize(Equation& equation, const Tree* time, int region);
    Tree* find_time_derivatives(Tree* tree, Modifier& analyzer);
    Tree* mesh_advection(const Tree* derivative, Modifier& analyzer);
    // The 3D cylindrical rewrite of derivatives by R and PHI; the number of rewrites.
    int axialize_deriv(Tree*& tree, Modifier& analyzer);

    // ---- boundary, constraint, global, initial formulas (other_formulas.cpp) ----

    void build_bcs(bool listing);
    void build_constraints(bool listing);
    void build_globals(bool listing);
    void global_timedep(Equation& equation, Tree* time, int global, bool listing, Modifier& analyzer);
    void build_init(TreeVector& initial, TreeVector2& analysed, NVector& fit_list, const char* label,
                    bool listing);

    // ---- FIT records and plots (fit_formulas.cpp) ----

    void build_fits(bool listing);
    void cse_fits();
    void build_plots(bool listing);
    void tag_movable_atpoints(Plot& plot);

    // ---- listings (analysis_listings.cpp) ----

    void write_listing_header(FILE* file) const;
    void summarize_equations(FILE* file) const;
    void summarize_bcs(FILE* file) const;
    void summarize_plots(FILE* file) const;
    void summarize_fits(FILE* file) const;
    void dbeqn(FILE* file, int variable, int region, int column, const Tree* tree, const char* label) const;
    // A tree in a summary row: an empty row for a coded descriptor, the sideways dump
    // under FULLTREES, else " : " and the tree in descriptor notation.
    void print_summary_tree(FILE* file, const Tree* tree) const;

    // ---- what the run reads ----

    int field_count() const;
    int global_count() const;
    int variable_count() const { return field_count() + global_count(); }
    int region_count() const;
    // The region takes part in the analysis: ordinary and not void in its layer.
    bool region_active(int region) const;
    bool variable_active(int variable, int region) const;
    const char* variable_name(int variable) const;
    // Links the tree's common subexpressions into the run's table when CSE is on.
    void link(Tree*& tree);
    // The calling thread's debug file of the job, or null.
    FILE* debug_file() const;
    bool coded() const;
    bool timing() const;
    void timing_line(const char* format, int64_t started) const;

    PDEData& owner;
    int16_t thread_index = 0;
    ParameterList& parameters;
    EquationList& equations;
    TreeVector& initial_values;
    TreeVector& initial_rates;
    TreeVector2 initial_value_forms;    // [variable][region]
    TreeVector2 initial_rate_forms;
    BCSetTable& bc_tables;
    FitList& fits;
    ParsedProblem& problem;
    ParseRecord& record;
    DefinitionRecord& definitions;

    // The analysis context the stages' analysis objects are bound to, and the object
    // that locks the parameters.
    RunAnalysis analysis;
    AnalysisContext* analysis_pointer = &analysis;
    Modifier locker;

    // ---- what the analysis writes for the solver ----
    PVector cse_table;                  // the common-subexpression table
    int32_t cse_count = 0;
    NVector equation_fits;              // FIT records used by the equations
    NVector initial_fits;               // by the initial values
    NVector rate_fits;                  // by the initial rates
    NVector bc_fits;                    // by the boundary conditions
    BVector2 coupling;                  // [v][i]: v's equation depends on variable i
    int32_t point_equations = 0;
    // Per plot: the node count of each analysed expression by region, and whether the
    // plot's parameters have region overrides.
    std::vector<std::vector<std::vector<int>>> plot_complexity;
    std::vector<bool> plot_regional;
    // Per FIT record and region: the node count recorded at analysis.
    std::vector<std::vector<int>> fit_complexity;

    Domain* domain() const;
    // An ordinary region: its kind is not excluded, feature, void or pinched.
    bool ordinary_region(int region) const;
    // The region's label as messages show it ("Region 2", "Region 2('left')").
    std::string region_text(int region) const;

private:
    void order_parameters();
    void write_unused_parameters(FILE* file) const;
    void analyse_field_equation(Equation& equation, bool listing);
    bool analyse_region(Equation& equation, int region, FormsMemo& memo);
    void size_equation(Equation& equation);
    void analyse_space(Equation& equation, Tree* space, int region, FieldForms& forms);
    void store_forms(Equation& equation, int region, const FieldForms& forms);
    void strip_region(Equation& equation, int region, Modifier& analyzer);
    void link_region(Equation& equation, int region);
    void build_source(Equation& equation, int region, Tree* rest, Modifier& analyzer);
    Tree* prepare_operator(Equation& equation, int region, Tree* op, Modifier& analyzer);
    Tree* finish_form(Tree* form, Modifier& analyzer);
    bool lagrangian(const Equation& equation) const;
    bool axial() const;
    Tree* motion_convert(Tree* tree, Modifier& analyzer) const;
    void analyse_bc(int number);
    void analyse_bc_slot(int number, int slot, Modifier& analyzer);
    void gather_bc_regions(int number);
    Tree* surface_weight(const Tree* place) const;
    Tree* point_weight(const Tree* place) const;
    Tree* residual_form(const BoundaryCondition& condition, Tree* formula, Modifier& analyzer);
    void flag_equation_regions(Equation& equation);
    void analyse_global(Equation& equation, FILE* listing);
    void global_jacobians(Equation& equation, FILE* listing);
    void analyse_fit(int number, bool listing);
    void select_fit(Fit& fit);
    Tree* fit_region_form(Fit& fit, int region);
    void analyse_plot(Plot& plot);
    Tree* plot_form(const Tree* tree, int region, bool link_it);
    void lock_elements(Parameter& parameter, TreeVector& elements, int region);
    Tree* prepare(Tree* tree, int region, Modifier& analyzer);
    // Summary rows of one field or global equation.
    void summarize_field(FILE* file, const Equation& equation, int position, int width) const;
    void summarize_global(FILE* file, const Equation& equation, int position, int width) const;
    void term_row(FILE* file, int width, const char* label, int base, const Tree* tree) const;
    void jacobian_row(FILE* file, int width, int variable, const char* label, int base, const Tree* tree) const;
};
